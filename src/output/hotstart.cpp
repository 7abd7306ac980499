// Initial-condition and hot-start settings, the hot-start file, the
// initial-condition reader and the hot-start initialisation.
#include "output/hotstart.h"

#include <hdf5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/series_cut.h"
#include "base/text_format.h"
#include "base/time.h"
#include "base/tokens.h"
#include "boundary/bound_terms.h"
#include "boundary/boundary_data.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "interp/interp.h"
#include "output/output.h"
#include "output/savept.h"
#include "output/stats.h"
#include "readers/readers.h"
#include "solvers/solve.h"
#include "sediment/sed_grainsize.h"
#include "base/units.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Calls fn(cell, ghost) for every ghost cell beyond an active cell's face.
template <class Fn>
void each_ghost(Fn fn) {
  const int n = grid_sizes.NCELLS;
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k)
      if (const int g = grid.cell2cell(k, i); g > n && g <= grid_sizes.NCELLS_D) fn(i, g);
}

// The clock and step control that a continued run needs to take the very
// steps the first run would have taken.
constexpr const char* kClockPath = "Restart/Clock";
constexpr int kClockValues = 7;

// The flow state a step carries into the next, stored raw (ghost cells and
// faces included) so that a continued run takes bit for bit the steps the
// first run would have taken: both time levels of the three-level scheme,
// the face fluxes and depths, the gradients, the eddy viscosity, the
// deferred corrections and the wet flags, the face bed elevations fixed
// at the run's start, the friction's implicit coefficient and the
// cross-shore boundaries' velocity profiles.
constexpr const char* kStateGroup = "Restart/Flow/";
using StateArray = OUT_RAW_ARRAY;
std::vector<StateArray> carried_state() {
  FLOW_STATE& f = flow;
  std::vector<StateArray> v;
  auto add1 = [&v](const char* name, Array1<float>& a) { v.push_back({name, a.data(), nullptr, nullptr, a.size()}); };
  auto add2 = [&v](const char* name, Array2<float>& a) {
    v.push_back({name, a.data(), nullptr, nullptr, a.n1() * a.n2()});
  };
  auto addi = [&v](const char* name, Array1<int>& a) { v.push_back({name, nullptr, a.data(), nullptr, a.size()}); };
  addi("iwet", f.iwet), addi("iwet1", f.iwet1), addi("iwetedge", f.iwetedge);
  add2("flux", f.flux), add2("flux1", f.flux1), add2("pk", f.pk), add2("hk", f.hk), add2("acoef", f.acoef);
  add2("visk", f.visk), add2("viskflow", f.viskflow), add2("zbk", grid.zbk);
  add1("p", f.p), add1("p1", f.p1), add1("p2", f.p2), add1("h", f.h), add1("h1", f.h1), add1("h2", f.h2);
  add1("u", f.u), add1("u1", f.u1), add1("u2", f.u2), add1("v", f.v), add1("v1", f.v1), add1("v2", f.v2);
  add1("eta", f.eta), add1("uv", f.uv), add1("us", f.us), add1("vs", f.vs), add1("vis", f.vis);
  add1("dpx", f.dpx), add1("dpy", f.dpy), add1("dux", f.dux), add1("duy", f.duy), add1("dvx", f.dvx),
      add1("dvy", f.dvy);
  add1("su", f.su), add1("sv", f.sv), add1("sp", f.sp), add1("spu", f.spu), add1("spv", f.spv);
  add1("su0u", f.su0u), add1("su0v", f.su0v), add1("su0pp", f.su0pp), add1("sp0uv", f.sp0uv),
      add1("sp0pp", f.sp0pp);
  add1("pp", f.pp), add1("dppx", f.dppx), add1("dppy", f.dppy), add1("anbap", f.anbap), add1("dcoef", f.dcoef);
  add1("ddcoefx", f.ddcoefx), add1("ddcoefy", f.ddcoefy), add1("uhat", f.uhat), add1("duhatx", f.duhatx),
      add1("duhaty", f.duhaty), add1("vhat", f.vhat), add1("dvhatx", f.dvhatx), add1("dvhaty", f.dvhaty);
  add1("RESID_P", f.RESID_P), add1("RESID_U", f.RESID_U), add1("RESID_V", f.RESID_V), add1("dwall", f.dwall);
  // The bed friction's implicit coefficient of the last outer iteration: the
  // boundaries' wave mass-flux forcing reads it before the next step forms
  // its own.
  add1("spfric", fric.spfric);
  // The cross-shore boundaries' velocity profiles: each step relaxes them
  // from where the step before left them.
  for (std::size_t r = 0; r < bnd.bcxshore.size(); ++r) {
    const std::string tag = "xshore" + std::to_string(r + 1);
    BC_XSHORE_TYPE& x = bnd.bcxshore[r];
    v.push_back({tag + "_ubnd", x.ubnd.data(), nullptr, nullptr, x.ubnd.size()});
    v.push_back({tag + "_vbnd", x.vbnd.data(), nullptr, nullptr, x.vbnd.size()});
  }
  return v;
}

OUT_HS_STATE hs_state();

// The salinity levels a step carries into the next, stored raw beside the
// flow state (ghost cells included: on a grid of other than simple cells
// the salinity gradients read them): the field and its earlier levels as
// they stand before the update of the time levels. Empty when the run
// carries no salinity.
constexpr const char* kSalinityGroup = "Restart/Salinity/";
std::vector<StateArray> carried_salinity() {
  std::vector<StateArray> v;
  const OUT_HS_STATE st = hs_state();
  if (!st.sal) return v;
  auto add1 = [&v](const char* name, Array1<float>* a) {
    if (a && !a->empty()) v.push_back({name, a->data(), nullptr, nullptr, a->size()});
  };
  add1("sal", st.sal), add1("sal1", st.sal1), add1("sal2", st.sal2);
  return v;
}

// The salinity boundaries' ramp start values: inside the ramp each blends
// its salinity from that of its cells at the cold start, as the
// uninterrupted run does. A group of its own: a file of an earlier writer
// lacks it and the continuation blends from the file's salinity.
constexpr const char* kSalinityBoundaryGroup = "Restart/SalinityBoundary/";
std::vector<StateArray> carried_salinity_boundary() {
  std::vector<StateArray> v;
  const OUT_HS_STATE st = hs_state();
  if (!st.sal) return v;
  for (std::size_t r = 0; r < st.sal_start.size(); ++r) {
    Array1<float>* a = st.sal_start[r];
    if (a && !a->empty())
      v.push_back({"bc" + std::to_string(r + 1) + "_sal_start", a->data(), nullptr, nullptr, a->size()});
  }
  return v;
}

bool sediment_on();

// The sediment state a step carries into the next, raw, as it stands before
// the update of the time levels. Empty when the run carries no sediment.
constexpr const char* kSedimentGroup = "Restart/Sediment/";
std::vector<StateArray> carried_sediment() {
  if (!sediment_on() || !out_hooks.sed_carried) return {};
  return out_hooks.sed_carried();
}

// What the sediment balance report of a continued run goes on from. Empty
// when the run reports no balance.
constexpr const char* kSedimentBalanceGroup = "Restart/SedimentBalance/";
std::vector<StateArray> carried_sediment_balance() {
  if (!sediment_on() || !out_hooks.sed_balance_carried) return {};
  return out_hooks.sed_balance_carried();
}

// The boundaries' state beyond the flow: the cross-shore strings' levels,
// and every water-level record's start values, from which the ramp blends
// to the forcing (the cold start's levels: a continuation inside the ramp
// blends from them as the uninterrupted run does).
constexpr const char* kBoundaryGroup = "Restart/Boundary/";
std::vector<StateArray> carried_boundary() {
  std::vector<StateArray> v;
  auto add = [&v](const std::string& name, Array1<float>& a) {
    if (!a.empty()) v.push_back({name, a.data(), nullptr, nullptr, a.size()});
  };
  auto each = [&add](const char* kind, auto& records, auto fn) {
    for (std::size_t r = 0; r < records.size(); ++r) fn(std::string(kind) + std::to_string(r + 1) + "_", records[r]);
  };
  auto levels = [&add](const std::string& tag, auto& r) { add(tag + "wsebnd0", r.wsebnd0); };
  auto both = [&add](const std::string& tag, auto& r) {
    add(tag + "wsebnd0", r.wsebnd0), add(tag + "ubnd0", r.ubnd0), add(tag + "vbnd0", r.vbnd0);
  };
  each("xshore", bnd.bcxshore, [&add](const std::string& tag, BC_XSHORE_TYPE& r) { add(tag + "wsebnd", r.wsebnd); });
  each("tidal", bnd.bctidal, levels);
  each("wse", bnd.bcwse, levels);
  each("multiwse", bnd.bcmultiwse, levels);
  each("multiwsevel", bnd.bcmultiwsevel, both);
  each("nestwse", bnd.bcnestwse, levels);
  each("nestwsevel", bnd.bcnestwsevel, both);
  each("tdbwse", bnd.bctdbwse, levels);
  each("tdbwsevel", bnd.bctdbwsevel, both);
  return v;
}

// The step control's memory of the last step: the time step grows again
// only after steps whose solver residuals were small enough, and shrinks
// after a step that asked for it.
constexpr const char* kControlGroup = "Restart/Control/";
std::vector<StateArray> carried_control() {
  std::vector<StateArray> v;
  auto addf = [&v](const char* name, std::array<float, 6>& a) { v.push_back({name, a.data(), nullptr, nullptr, a.size()}); };
  addf("solver_residuals", solver.SOLVER_RESIDUALS), addf("res_norm", flow_clock.RES_NORM);
  FLOW_CONV_DATA& d = flow_conv;
  addf("res_last", d.RES_LAST), addf("res_last2", d.RES_LAST2);
  addf("res_first", d.RES_FIRST);
  v.push_back({"flow_status", nullptr, &flow_clock.FLOW_STATUS, nullptr, 1});
  v.push_back({"flow_iter", nullptr, &flow_clock.FLOW_ITER, nullptr, 1});
  v.push_back({"time_order", nullptr, &flow_clock.TIME_ORDER, nullptr, 1});
  return v;
}

// How far the last attempt kept at the iteration limit stood above its
// residual targets. Each step now judges its halvings on its own attempts
// and starts without it; the group is written and read as files of earlier
// builds hold it.
constexpr const char* kStepCutGroup = "Restart/StepCut/";
std::vector<StateArray> carried_step_cut() {
  return {{"limit_excess", &flow_conv.limit_excess, nullptr, nullptr, 1}};
}

// The length a halving that did not help was tried from, to which the steps
// return once the clock is back on its grid.
constexpr const char* kStepBackGroup = "Restart/StepBack/";
std::vector<StateArray> carried_step_back() {
  return {{"back_to_level", nullptr, &flow_conv.back_to_level, nullptr, 1}};
}

// The length whose attempt at the limit was last halved with help and the
// steps the run stays shorter before going back to it.
constexpr const char* kStepHoldGroup = "Restart/StepHold/";
std::vector<StateArray> carried_step_hold() {
  return {{"hold_level", nullptr, &flow_conv.hold_level, nullptr, 1},
          {"hold_steps", nullptr, &flow_conv.hold_steps, nullptr, 1}};
}

// Whether the run let water cut off from the boundaries stand though its
// control file did not ask it: a run whose first wet/dry pass left no cell
// wet does so for its whole length. A continued run cannot judge it from
// its start (by then the river's cells may be wet): without it, it would dry
// a pool the run kept wet.
constexpr const char* kPondingGroup = "Restart/Ponding/";
int ponding_forced = 0;
std::vector<StateArray> carried_ponding() { return {{"forced", nullptr, &ponding_forced, nullptr, 1}}; }

// How far the thin edge of each front has run into its cell: the edge opens
// the dry cell beyond only once it has crossed its own, so a continued run
// without it would hold its fronts back by up to a cell.
constexpr const char* kFrontGroup = "Restart/Fronts/";
std::vector<StateArray> carried_fronts() {
  if (flow.front_run.size() == 0) return {};
  return {{"front_run", flow.front_run.data(), nullptr, nullptr, flow.front_run.size()}};
}

// The levels in 8 bytes (FLOW_STATE::p8, p81): a continued run keeps the
// parts of its levels below the last place of the 4-byte ones. A file of
// an earlier writer lacks them; its 4-byte levels then stand.
constexpr const char* kLevelGroup = "Restart/Level/";
std::vector<StateArray> carried_levels() {
  FLOW_STATE& f = flow;
  if (f.p8.size() == 0 || f.p81.size() != f.p8.size() || f.p.size() != f.p8.size() || f.p1.size() != f.p8.size())
    return {};
  // Where a 4-byte level was set directly its 8-byte one takes it.
  for (std::size_t i = 1; i <= f.p8.size(); ++i) {
    f.p8(i) = FLOW_P8(f.p, f.p8, i);
    f.p81(i) = FLOW_P8(f.p1, f.p81, i);
  }
  return {{"p8", nullptr, nullptr, flow.p8.data(), flow.p8.size()},
          {"p81", nullptr, nullptr, flow.p81.data(), flow.p81.size()},
          {"datum", nullptr, nullptr, &level_datum.z, 1}};
}

// The structures' state and the wave grid's bed, raw; empty without them.
constexpr const char* kStructGroup = "Restart/Structures/";
std::vector<StateArray> carried_structures() {
  return out_hooks.struct_carried ? out_hooks.struct_carried() : std::vector<StateArray>{};
}
constexpr const char* kWaveBedGroup = "Restart/WaveBed/";
std::vector<StateArray> carried_wave_bed() {
  return out_hooks.wave_bed_carried ? out_hooks.wave_bed_carried() : std::vector<StateArray>{};
}

// The wave coupling's state, raw. Empty when the run has no wave forcing.
constexpr const char* kCouplingGroup = "Restart/Coupling/";
std::vector<StateArray> carried_coupling() {
  if (!out_hooks.coupling_carried) return {};
  return out_hooks.coupling_carried();
}

// The matrices of the solvers' kept incomplete factors and the iterations
// of their first solves: a continued run factorises them again and reuses
// the factors exactly where the first run did. "kept" holds for each
// equation its flag (1 valid) and iteration count; the matrices of the
// valid ones follow.
constexpr const char* kFactorsGroup = "Restart/Factors/";
constexpr std::size_t kKeptSlots = std::tuple_size_v<decltype(SOLVER_DATA::ilu_kept)>;
std::array<int, 2 * kKeptSlots> kept_flags{};
std::vector<StateArray> carried_factor_flags() {
  for (std::size_t e = 0; e < kKeptSlots; ++e) {
    kept_flags[2 * e] = solver.ilu_kept[e].valid ? 1 : 0;
    kept_flags[2 * e + 1] = solver.ilu_kept[e].iterations;
  }
  return {{"kept", nullptr, kept_flags.data(), nullptr, kept_flags.size()}};
}
std::vector<StateArray> carried_factor_matrices() {
  std::vector<StateArray> v;
  for (std::size_t e = 0; e < kKeptSlots; ++e) {
    if (!solver.ilu_kept[e].valid) continue;
    ILU_KEPT& k = solver.ilu_kept[e];
    const std::string tag = std::to_string(e);
    v.push_back({"acoef" + tag, k.acoef.data(), nullptr, nullptr, k.acoef.size()});
    v.push_back({"ap" + tag, k.ap.data(), nullptr, nullptr, k.ap.size()});
  }
  return v;
}

hid_t native_type(const StateArray& a) {
  return a.f ? H5T_NATIVE_FLOAT : a.i ? H5T_NATIVE_INT : H5T_NATIVE_DOUBLE;
}
void* values(const StateArray& a) {
  return a.f ? static_cast<void*>(a.f) : a.i ? static_cast<void*>(a.i) : static_cast<void*>(a.d);
}

bool state_write(hid_t fid, const char* group, const std::vector<StateArray>& arrays) {
  bool ok = true;
  const hid_t lcpl = H5Pcreate(H5P_LINK_CREATE);
  H5Pset_create_intermediate_group(lcpl, 1);
  for (const StateArray& a : arrays) {
    if (a.n == 0 || !ok) continue;
    const hsize_t dims[1] = {a.n};
    const hid_t space = H5Screate_simple(1, dims, nullptr);
    const std::string path = std::string(group) + a.name;
    const hid_t ftype = a.f ? H5T_IEEE_F32LE : a.i ? H5T_STD_I32LE : H5T_IEEE_F64LE;
    const hid_t ds = H5Dcreate2(fid, path.c_str(), ftype, space, lcpl, H5P_DEFAULT, H5P_DEFAULT);
    ok = ds >= 0 && H5Dwrite(ds, native_type(a), H5S_ALL, H5S_ALL, H5P_DEFAULT, values(a)) >= 0;
    if (ds >= 0) ok = H5Dclose(ds) >= 0 && ok;
    H5Sclose(space);
  }
  H5Pclose(lcpl);
  return ok;
}

// Layer and class tags of the bed datasets: " (l)" and "_kk".
std::string layer_tag(int l) { return " (" + std::to_string(l) + ")"; }
std::string class_tag(int k) { return (k < 10 ? "_0" : "_") + std::to_string(k); }

// One transported-state dataset of the hot-start file: the values of a
// field, or of one column of a (cell, column) field, on the active cells.
struct HS_DATASET {
  std::string name;
  const char* units;
  const Array1<float>* field = nullptr;
  const Array2<float>* table = nullptr;
  int col = 0;
  bool negate = false;  // the bed is stored as a depth, positive down
};

bool sediment_on() { return out_hooks.group_served && out_hooks.group_served(G_SED); }
bool salinity_on() { return out_hooks.group_served && out_hooks.group_served(G_SALT); }
// The bed moves without sediment transport too (dredging).
bool bed_moves() { return out_hooks.group_served && out_hooks.group_served(G_MORPH); }

// A bed moved without sediment transport (dredging) moves after the flow
// step formed its friction: the friction of the step's end and the bed's
// slopes, raw, so that a continued run goes on with them as the first run
// did rather than with a friction formed on the moved bed. Empty when the
// bed does not move so (the sediment's own state carries them).
constexpr const char* kBedFrictionGroup = "Restart/BedFriction/";
std::vector<StateArray> carried_bed_friction() {
  std::vector<StateArray> v;
  if (!bed_moves() || sediment_on()) return v;
  auto add1 = [&v](const char* name, Array1<float>& a) {
    if (!a.empty()) v.push_back({name, a.data(), nullptr, nullptr, a.size()});
  };
  FRICTION_STATE& fr = fric;
  add1("dzbx", grid.dzbx), add1("dzby", grid.dzby);
  add1("coefman", fr.coefman), add1("cfrict", fr.cfrict), add1("z0", fr.z0), add1("uelwc", fr.uelwc);
  add1("taub", fr.taub), add1("ustar", fr.ustar), add1("spfric", fr.spfric), add1("bsfactor", fr.bsfactor);
  add1("ksripple", fr.ksripple), add1("ksmegaripple", fr.ksmegaripple), add1("ksdune", fr.ksdune);
  add1("ksgrain", fr.ksgrain), add1("kstransport", fr.kstransport);
  return v;
}
// A moving bed held above a reference height other than the datum: "Depth"
// gives it below the user's datum to 4 bytes (60 micrometres at 1,000 m),
// so the bed itself is kept as held, for a continued run to go on from it.
// Empty at the datum, where "Depth" holds it exactly.
constexpr const char* kBedGroup = "Restart/Bed/";
std::vector<StateArray> carried_bed() {
  if (level_datum.z == 0.0 || !bed_moves() || grid.zb.size() < static_cast<std::size_t>(grid_sizes.NCELLS_D))
    return {};
  return {{"zb", grid.zb.data(), nullptr, nullptr, static_cast<std::size_t>(grid_sizes.NCELLS_D)}};
}
OUT_HS_STATE hs_state() { return out_hooks.hs_state ? out_hooks.hs_state() : OUT_HS_STATE{}; }
OUT_SED_INFO sed_info() { return out_hooks.sed_info ? out_hooks.sed_info() : OUT_SED_INFO{}; }

// The bed, sediment and salinity datasets, in writing order: the depth; the
// concentration (one class) or per class; per bed layer its thickness and
// the fraction of each class; the salinity.
std::vector<HS_DATASET> transported_datasets() {
  std::vector<HS_DATASET> rows;
  const OUT_HS_STATE st = hs_state();
  if (sediment_on()) {
    const OUT_SED_INFO info = sed_info();
    rows.push_back({"Depth", "m", &grid.zb, nullptr, 0, true});
    if (info.nsed == 1) {
      if (st.conc) rows.push_back({"Concentration", "kg/m^3", nullptr, st.conc, 1});
    } else {
      for (int k = 1; k <= info.nsed && st.conc; ++k)
        rows.push_back({"Concentration" + class_tag(k), "kg/m^3", nullptr, st.conc, k});
      for (int l = 1; l <= info.nlay; ++l) {
        if (st.thickness) rows.push_back({"Thickness" + layer_tag(l), "m", nullptr, st.thickness, l});
        if (!st.fractions || l > static_cast<int>(st.fractions->size())) continue;
        const Array2<float>* p = &(*st.fractions)[static_cast<std::size_t>(l - 1)];
        if (p->empty()) continue;
        for (int k = 1; k <= info.nsed; ++k)
          rows.push_back({"Fraction" + class_tag(k) + layer_tag(l), "none", nullptr, p, k});
      }
    }
  } else if (bed_moves()) {
    rows.push_back({"Depth", "m", &grid.zb, nullptr, 0, true});
  }
  if (salinity_on() && st.sal) rows.push_back({"Salinity", "ppt", st.sal});
  return rows;
}

}  // namespace

void HOTSTART_DEFAULTS() {
  HOTSTART_FILE_RELEASE();
  hotstart = HOTSTART_SETTINGS{};
  series_resume = SERIES_RESUME{};
  hotstart.hs_file = run_files.flow_path + "Hot_Start.h5";
}

void HOTSTART_CARDS(std::string_view card, bool& found) {
  found = true;
  HOTSTART_SETTINGS& h = hotstart;
  if (card == "INITIAL_STARTUP_FILE" || card == "INITIAL_CONDITION_FILE") {
    std::string file = h.ic_file, path = h.ic_path;
    CARD_DATASET(h.ic_file, run_files.flow_path, file, path);
    std::string d, b, e;
    FILE_SPLIT_PATH(path, d, b, e);
    if (file == h.ic_file && path != h.ic_path && e.empty()) {
      // A value without an extension names the file (and, as stored files
      // expect, the path too).
      file = path;
    }
    h.ic_file = file;
    h.ic_path = path;
    h.ic_card = std::string(card) + ", line " + std::to_string(card_line_number()) + " of " + control.path;
    const std::string u = upper(h.ic_file);
    if (u.rfind("DEFAULT", 0) == 0 || u.rfind("NONE", 0) == 0) {
      h.ic_file = "NONE";
      h.coldstart = true;
      series_resume.continued = false;
    } else {
      h.coldstart = false;
      series_resume.continued = true;
      // CARD_DATASET has placed a name with an extension; one without is
      // placed here, in the control file's folder when relative.
      if (file == path) h.ic_file = card_file_path(h.ic_file);
    }
  } else if (card == "INITIAL_CONDITION_TIME") {
    int st = 0;
    CARD_VALUE_UNITS("hrs", "hrs", h.ic_time, st);
    h.coldstart = false;
    series_resume.continued = true;
  } else if (card == "INITIAL_CONDITION_DATE_TIME") {
    int y = 0, mo = 0, d = 0, hh = 0, mi = 0, s = 0;
    CARD_DATETIME(y, mo, d, hh, mi, s);
    double day = 0.0;
    time_cal2dayfrac(y, mo, d, hh, mi, s, day);
    h.ic_time = static_cast<float>((day - flow_clock.START_SERIAL_DAY) * 24.0);
  } else if (card == "HOT_START_OUTPUT_FILE" || card == "HOT_START_FILE") {
    TokenReader r(card_line());
    std::string name, f;
    r.next(name);
    if (r.next(f) != 0) CARD_VALUE_FATAL(card_line(), "  Missing Card Value", card_where());
    CARD_FILE_NAME_END(2);
    h.hs_file = card_file_path(f);
  } else if (card == "HOT_START_TIME") {
    int st = 0;
    CARD_VALUE_UNITS("hrs", "hrs", h.hs_time, st);
    h.hs_time_given = true;
    h.hs_output = true;
  } else if (card == "AUTO_HOT_START_INTERVAL" || card == "HOT_START_INTERVAL" ||
             card == "HOT_START_OUTPUT_INTERVAL") {
    TokenReader r(card_line());
    std::string name;
    float v = 0.0f;
    r.next(name);
    if (r.next(v) != 0)
      DIAG_ERROR("Invalid Card Specification: " + std::string(rtrim(card_line())), "  Missing Card Value",
                 card_where());
    h.hs_interval = v;
    h.hs_recurring = true;
    h.hs_output = true;
    if (v <= 0.0f)
      DIAG_WARNING("Hot-start interval " + free_double(v) + " hrs is not positive:",
                   "  no recurring hot-start file is written.");
  } else {
    found = false;
  }
}

void HOTSTART_SUMMARY() {
  const HOTSTART_SETTINGS& h = hotstart;
  std::string text = "\nStart Mode:" + std::string(21, ' ') + (h.coldstart ? "COLD" : "HOT");
  if (h.hs_output) {
    text += "\nHot Start Output: ";
    text += "\n  File:" + std::string(25, ' ') + std::string(rtrim(h.hs_file));
    if (h.hs_time_given) text += "\n  Time:" + std::string(22, ' ') + fmt_F(h.hs_time, 10, 2) + " hrs";
    if (h.hs_recurring)
      text += "\n  Recurring Interval:" + std::string(10, ' ') + fmt_F(h.hs_interval, 6, 2) + " hrs";
  }
  DIAG_MESSAGE(text);
}

void HOTSTART_WRITE() {
  HOTSTART_SETTINGS& h = hotstart;
  const FLOW_CLOCK& c = flow_clock;
  const double t = c.TIME_SEC8 / 3600.0;
  // Due at the first step at or past the single time (once), and whenever
  // floor(t / interval) grows; both tests on the 8-byte clock.
  const double eps = 1.0e-3 / 3600.0;  // a millisecond
  bool due = false;
  if (h.hs_time_given && !h.hs_time_done && t + eps >= double(h.hs_time)) {
    h.hs_time_done = true;
    due = true;
  }
  if (h.hs_recurring && h.hs_interval > 0.0f) {
    const double slot = std::floor((t + eps) / double(h.hs_interval));
    if (h.hs_last_slot < 0.0) h.hs_last_slot = std::floor((c.TIME_START / 3600.0 + eps) / double(h.hs_interval));
    if (slot > h.hs_last_slot) {
      h.hs_last_slot = slot;
      due = true;
    }
  }
  if (!due) return;
  HOTSTART_FILE_WRITE(static_cast<float>(t));
}

namespace {

// The list of the stored state a hot-start file holds: one line "path n"
// per dataset under "Restart" (n its values), itself the dataset
// "Restart/Contents" of bytes. A reader checks each listed dataset before
// it takes any: a dataset missing or of another length is a damaged file,
// a group not listed is one the writing run did not carry.
constexpr const char* kContentsPath = "Restart/Contents";

herr_t list_dataset(hid_t root, const char* name, const H5O_info_t* info, void* data) {
  if (info->type != H5O_TYPE_DATASET) return 0;
  const hid_t ds = H5Dopen2(root, name, H5P_DEFAULT);
  if (ds < 0) return -1;
  const hid_t sp = H5Dget_space(ds);
  const hssize_t n = sp >= 0 ? H5Sget_simple_extent_npoints(sp) : -1;
  if (sp >= 0) H5Sclose(sp);
  H5Dclose(ds);
  if (n < 0) return -1;
  *static_cast<std::string*>(data) += "Restart/" + std::string(name) + " " + std::to_string(n) + "\n";
  return 0;
}

bool contents_write(hid_t fid) {
  const hid_t g = H5Gopen2(fid, "Restart", H5P_DEFAULT);
  if (g < 0) return false;
  std::string text;
  const bool listed = H5Ovisit(g, H5_INDEX_NAME, H5_ITER_INC, list_dataset, &text) >= 0;
  H5Gclose(g);
  if (!listed || text.empty()) return false;
  const hsize_t n = text.size();
  const hid_t space = H5Screate_simple(1, &n, nullptr);
  const hid_t ds = H5Dcreate2(fid, kContentsPath, H5T_STD_U8LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  bool ok = ds >= 0 && H5Dwrite(ds, H5T_NATIVE_UCHAR, H5S_ALL, H5S_ALL, H5P_DEFAULT, text.data()) >= 0;
  if (ds >= 0) ok = H5Dclose(ds) >= 0 && ok;
  H5Sclose(space);
  return ok;
}

}  // namespace

namespace {

// A file as INITIAL_STARTUP_FILE takes it: a relative name lies in the
// control file's folder, an absolute one as written.
std::string startup_name(const std::string& file) {
  const std::string& dir = run_files.flow_path;
  return !dir.empty() && file.rfind(dir, 0) == 0 ? file.substr(dir.size()) : file;
}

// What a run whose hot-start file could not be written continues from: the
// last hot-start file it wrote whole (one of an earlier time, or of the
// run's own times when the stop's file does not fit), else the file it
// started from, else nothing.
std::string where_to_continue() {
  const HOTSTART_SETTINGS& h = hotstart;
  if (!h.hs_kept.empty() && file_exists(h.hs_kept))
    return "  The hot-start file of " + free_real(h.hs_kept_time) + " hrs is kept: " + h.hs_kept +
           "\n  To continue from it: INITIAL_STARTUP_FILE " + startup_name(h.hs_kept);
  if (!h.coldstart && file_exists(h.ic_file))
    return "  No hot-start file of this run was written; the file it started from is kept: " + h.ic_file +
           "\n  To continue from it: INITIAL_STARTUP_FILE " + startup_name(h.ic_file);
  return "  No hot-start file of this run was written before: there is nothing to continue from.";
}

// Levels as the model holds them, given above the user's datum.
Array1<float> levels_given(const Array1<float>& v, float scale) {
  Array1<float> w = v;
  LEVELS_OUT(w, scale);
  return w;
}

}  // namespace

void HOTSTART_FILE_WRITE(float time_hours) {
  HOTSTART_SETTINGS& h = hotstart;
  const FLOW_CLOCK& c = flow_clock;
  DIAG_MESSAGE(" ", "Writing Hotstart File at: " + fmt_F(time_hours, 13, 4) + " hrs");
  const std::string tmp = h.hs_file + ".tmp";
  FILE_DELETE(tmp);
  // The file takes the room of the last one this run wrote: without it the
  // run stops here, saying which file it continues from, and not in the
  // middle of a dataset whose writer knows nothing of the files kept.
  if (!h.hs_kept.empty()) {
    std::error_code ec;
    const auto size = static_cast<long long>(std::filesystem::file_size(h.hs_kept, ec));
    if (!ec && !file_reserve_room(tmp, size))
      DIAG_ERROR("Could not write the hot-start file: " + tmp,
                 "  " + file_room_problem(tmp, size) + ": it takes some " + std::to_string(size) + " bytes",
                 where_to_continue());
  }
  const std::string p = std::string(rtrim(h.hs_path));
  // Levels above the user's datum.
  OUT_XMDF_SCAL(tmp, p, "Water_Pressure", levels_given(flow.p, flow_settings.GRAVITY), "m^2/s^2", time_hours, 1);
  OUT_XMDF_SCAL(tmp, p, "Water_Elevation", levels_given(flow.eta, 1.0f), "m", time_hours, 1);
  OUT_XMDF_VEC(tmp, p, "Current_Velocity", flow.u, flow.v, "m/s", time_hours, 1);
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  Array1<float> w(nd, 0.0f);
  for (const HS_DATASET& d : transported_datasets()) {
    const std::size_t nrows = d.field ? d.field->size() : d.table->n1();
    const std::size_t ncols = d.table ? d.table->n2() : 1;
    if (nrows < nd || d.col > static_cast<int>(ncols)) continue;  // a field the run has not sized
    for (std::size_t i = 1; i <= nd; ++i) {
      const float x = d.field ? (*d.field)(i) : (*d.table)(i, static_cast<std::size_t>(d.col));
      w(i) = d.negate ? DEPTH_GIVEN(x) : x;
    }
    OUT_XMDF_SCAL(tmp, p, d.name, w, d.units, time_hours, 1);
  }
  // What the next step reads and the set-up would re-derive differently.
  for (std::size_t i = 1; i <= nd && i <= flow.iwet.size(); ++i) w(i) = static_cast<float>(flow.iwet(i));
  OUT_XMDF_SCAL(tmp, p, "Wet", w, "none", time_hours, 1);
  if (flow.flux.n2() >= nd && nd > 0) {
    for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) {
      for (std::size_t i = 1; i <= nd; ++i) w(i) = flow.flux(k, i);
      OUT_XMDF_SCAL(tmp, p, "Flux" + std::to_string(k), w, "m^3/s", time_hours, 1);
    }
  }
  // The 8-byte clock and the step control, raw.
  const double clock[kClockValues] = {c.TIME_SEC8, c.DT_CUR, double(c.DT_LEVEL), double(c.STEPS_AT_DT),
                                      double(c.FLOW_STEP), double(c.DT_PREV), double(c.HYDRO_TIMESTEP)};
  bool ok = false;
  const hid_t fid = H5Fopen(tmp.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  if (fid >= 0) {
    const hid_t lcpl = H5Pcreate(H5P_LINK_CREATE);
    H5Pset_create_intermediate_group(lcpl, 1);
    const hsize_t dims[1] = {kClockValues};
    const hid_t space = H5Screate_simple(1, dims, nullptr);
    const hid_t ds = H5Dcreate2(fid, kClockPath, H5T_IEEE_F64LE, space, lcpl, H5P_DEFAULT, H5P_DEFAULT);
    ok = ds >= 0 && H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, clock) >= 0;
    if (ds >= 0) ok = H5Dclose(ds) >= 0 && ok;
    H5Sclose(space);
    H5Pclose(lcpl);
    ok = ok && state_write(fid, kStateGroup, carried_state());
    ok = ok && state_write(fid, kSalinityGroup, carried_salinity());
    ok = ok && state_write(fid, kSalinityBoundaryGroup, carried_salinity_boundary());
    ok = ok && state_write(fid, kSedimentGroup, carried_sediment());
    ok = ok && state_write(fid, kSedimentBalanceGroup, carried_sediment_balance());
    ok = ok && state_write(fid, kCouplingGroup, carried_coupling());
    ok = ok && state_write(fid, kControlGroup, carried_control());
    ok = ok && state_write(fid, kStepCutGroup, carried_step_cut());
    ok = ok && state_write(fid, kStepBackGroup, carried_step_back());
    ok = ok && state_write(fid, kStepHoldGroup, carried_step_hold());
    ponding_forced = flow_settings.WATER_PONDING && !flow_settings.WATER_PONDING_CARD ? 1 : 0;
    ok = ok && state_write(fid, kPondingGroup, carried_ponding());
    ok = ok && state_write(fid, kFrontGroup, carried_fronts());
    ok = ok && state_write(fid, kLevelGroup, carried_levels());
    ok = ok && state_write(fid, kBoundaryGroup, carried_boundary());
    ok = ok && state_write(fid, kStructGroup, carried_structures());
    ok = ok && state_write(fid, kWaveBedGroup, carried_wave_bed());
    ok = ok && state_write(fid, kBedFrictionGroup, carried_bed_friction());
    ok = ok && state_write(fid, kBedGroup, carried_bed());
    ok = ok && state_write(fid, kFactorsGroup, carried_factor_flags());
    ok = ok && state_write(fid, kFactorsGroup, carried_factor_matrices());
    ok = ok && STAT_STATE_WRITE(fid);
    ok = ok && (!out_hooks.restart_write || out_hooks.restart_write(static_cast<std::int64_t>(fid)));
    ok = ok && contents_write(fid);
    int ierr = 0;
    ok = XMDF_FILE_CLOSE(fid, ierr) >= 0 && ok;
  }
  if (!ok) {
    const std::string why = file_room_problem(tmp);
    FILE_DELETE(tmp);  // a file the library could not finish may not be readable
    DIAG_ERROR("Could not write the hot-start file: " + tmp, "  " + why, where_to_continue());
  }
  if (std::rename(tmp.c_str(), h.hs_file.c_str()) != 0)
    DIAG_ERROR("Could not replace the hot-start file: " + h.hs_file, "  The new state is in: " + tmp);
  h.hs_kept = h.hs_file;
  h.hs_kept_time = time_hours;
}

namespace {

// Every value of an initial-condition dataset is a finite number: a NaN or
// an infinity would run through every step unseen.
[[noreturn]] void nonfinite_fatal(float v, const std::string& file, const std::string& dataset, std::size_t cell) {
  DIAG_ERROR("Initial condition value that is not a finite number: " + free_real(v), "  File: " + file,
             "  Dataset: " + dataset, (grid_sizes.NCELLS_POLY > 0 ? "  Node " : "  Cell ") + std::to_string(cell));
}
// `per_cell` values of a cell follow each other; cells numbered from 1.
void check_finite(std::span<const float> v, int per_cell, const std::string& file, const std::string& dataset) {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!std::isfinite(v[i])) nonfinite_fatal(v[i], file, dataset, i / static_cast<std::size_t>(per_cell) + 1);
}

// No water level stands 10 km from its datum: a level beyond that in an
// initial-condition file is a wrong dataset or a wrong unit, and would only
// show as a divergent run. Dry cells hold -999.
void check_level(std::span<const float> v, const std::string& file, const std::string& dataset) {
  const std::string name = dataset.substr(dataset.find_last_of('/') + 1);
  if (name != "Water_Elevation" && name != "Water_Surface_Elevation" && name != "Water_Level" && name != "eta" &&
      name != "wse")
    return;
  constexpr float kLevelMax = 1.0e4f;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] != -999.0f && std::fabs(v[i]) > kLevelMax)
      DIAG_ERROR("Initial water level beyond 10 km from the datum: " + free_real(v[i]), "  File: " + file,
                 "  Dataset: " + dataset,
                 (grid_sizes.NCELLS_POLY > 0 ? "  Node " : "  Cell ") + std::to_string(i + 1));
}

// The stored state of an exact continuation: the group "Restart" of the
// file. A file without it (an initial condition, an earlier writer's
// hot-start file) is read from its datasets alone.
constexpr const char* kRestartGroup = "Restart";
bool file_holds(hid_t fid, const std::string& path) {
  // Each link of the path in turn: H5Lexists needs the groups above it.
  std::size_t at = 0;
  while (true) {
    const std::size_t slash = path.find('/', at);
    const std::string part = path.substr(0, slash);
    if (!part.empty() && H5Lexists(fid, part.c_str(), H5P_DEFAULT) <= 0) return false;
    if (slash == std::string::npos || slash + 1 >= path.size()) return true;
    at = slash + 1;
  }
}
bool stored_state_holds(hid_t fid, const char* group) {
  std::string g(group);
  while (!g.empty() && g.back() == '/') g.pop_back();
  return file_holds(fid, g);
}

// A hot-start file whose stored state is not whole: continuing from it
// would start from a state that no run had.
[[noreturn]] void damaged_state(const std::string& dataset, const std::string& problem) {
  DIAG_ERROR("The hot-start file's stored state is damaged: " + hotstart.ic_file, "  Dataset: " + dataset,
             "  " + problem,
             "  The file was cut short or changed after its run wrote it, or a run of another grid, other",
             "  boundaries or other structures wrote it. Continue from a whole hot-start file of this run.");
}

// The file the run continues from, opened once: every read of its stored
// state (the guards' checks, the levels and currents, the clock, the
// statistics, the stored state and the coupling's) takes this one open. A
// run writing its hot-start file at that name renames a newer file into
// place whole; read by name each time, the continued run would start from
// a mix of the two. -1 when it is not a file that opens as HDF5.
hid_t ic_held() {
  HOTSTART_SETTINGS& h = hotstart;
  if (h.ic_fid >= 0 && h.ic_fid_file == h.ic_file) return static_cast<hid_t>(h.ic_fid);
  HOTSTART_FILE_RELEASE();  // a file of another name
  if (h.coldstart || !file_exists(h.ic_file)) return -1;
  hid_t fid = -1;
  H5E_BEGIN_TRY { fid = H5Fopen(h.ic_file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT); }
  H5E_END_TRY;
  h.ic_fid = fid;
  h.ic_fid_file = h.ic_file;
  return fid;
}
bool is_ic_file(const std::string& file) { return !hotstart.coldstart && file == hotstart.ic_file; }

// The stored state against its list: every dataset the writing run
// listed is there with its length, and with `values` every value of its
// datasets of real numbers a finite number. 1 checked, 0 the file has no
// list (an earlier writer's).
int contents_check(hid_t fid, bool values) {
  if (!file_holds(fid, kContentsPath)) return 0;
  std::string text;
  {
    const hid_t ds = H5Dopen2(fid, kContentsPath, H5P_DEFAULT);
    const hid_t sp = ds >= 0 ? H5Dget_space(ds) : -1;
    const hssize_t n = sp >= 0 ? H5Sget_simple_extent_npoints(sp) : -1;
    if (sp >= 0) H5Sclose(sp);
    text.resize(n > 0 ? std::size_t(n) : 0);
    const bool ok = ds >= 0 && n > 0 && H5Dread(ds, H5T_NATIVE_UCHAR, H5S_ALL, H5S_ALL, H5P_DEFAULT, text.data()) >= 0;
    if (ds >= 0) H5Dclose(ds);
    if (!ok) damaged_state(kContentsPath, "The list of the stored state cannot be read.");
  }
  for (const std::string_view l : text_lines(text)) {
    const std::string line(l);
    const std::size_t blank = line.rfind(' ');
    if (blank == std::string::npos) damaged_state(kContentsPath, "A line of the list is not \"path count\": " + line);
    const std::string path = line.substr(0, blank);
    const long long want = std::atoll(line.c_str() + blank + 1);
    hid_t ds = -1;
    if (file_holds(fid, path)) {
      H5E_BEGIN_TRY { ds = H5Dopen2(fid, path.c_str(), H5P_DEFAULT); }
      H5E_END_TRY;
    }
    if (ds < 0) damaged_state(path, "The dataset is missing; the run that wrote the file wrote it.");
    const hid_t sp = H5Dget_space(ds);
    const hssize_t n = sp >= 0 ? H5Sget_simple_extent_npoints(sp) : -1;
    if (sp >= 0) H5Sclose(sp);
    const hid_t type = H5Dget_type(ds);
    const bool real = type >= 0 && H5Tget_class(type) == H5T_FLOAT;
    if (type >= 0) H5Tclose(type);
    std::vector<double> v(values && real && n == want && n > 0 ? std::size_t(n) : 0);
    const bool read = v.empty() || H5Dread(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()) >= 0;
    H5Dclose(ds);
    if (n != want)
      damaged_state(path, "It holds " + std::to_string(n) + " values; the run that wrote the file wrote " +
                              std::to_string(want) + ".");
    if (!read) damaged_state(path, "Its values cannot be read.");
    for (std::size_t k = 0; k < v.size(); ++k)
      if (!std::isfinite(v[k]))
        damaged_state(path, "Value " + std::to_string(k + 1) + " is not a finite number: " + free_double(v[k]) + ".");
  }
  return 1;
}

// Last step of a dataset mapped to the active cells. Returns false when the
// dataset is absent; time gets the step's time in hours.
bool read_last(hid_t fid, const std::string& path, bool vector, Array1<float>& a, Array1<float>* b,
               float& time, int& nsteps) {
  int ierr = 0;
  hid_t did = -1;
  H5E_BEGIN_TRY { XMDF_GROUP_OPEN(fid, path, did, ierr); }
  H5E_END_TRY;
  if (did < 0) return false;
  int nt = 0;
  if (XMDF_TIME_COUNT(did, nt, ierr) < 0 || nt < 1) {
    XMDF_GROUP_CLOSE(did, ierr);
    DIAG_ERROR("Could not read the times of dataset: " + path, "  File: " + hotstart.ic_file);
  }
  std::vector<double> times(static_cast<std::size_t>(nt));
  XMDF_TIMES_READ(did, nt, times, ierr);
  nsteps = nt;
  time = static_cast<float>(times.back());
  const int nfull = grid_sizes.NCELLS_FULL;
  std::vector<float> full(static_cast<std::size_t>(nfull) * (vector ? 2 : 1), -999.0f);
  const int st = vector ? XMDF_VECTOR_STEP_READ(did, nt, nfull, 2, full, ierr)
                        : XMDF_SCALAR_STEP_READ(did, nt, nfull, full, ierr);
  XMDF_GROUP_CLOSE(did, ierr);
  if (st < 0)
    DIAG_ERROR("Could not read the values of dataset: " + path, "  File: " + hotstart.ic_file,
               "  The dataset must hold one value per grid cell (" + std::to_string(nfull) + ")");
  check_finite(full, vector ? 2 : 1, hotstart.ic_file, path);
  if (!vector) check_level(full, hotstart.ic_file, path);
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  if (a.size() < nd) a.assign(nd, 0.0f);
  if (b && b->size() < nd) b->assign(nd, 0.0f);
  if (grid_sizes.NCELLS_POLY > 0) {
    if (vector) {
      Array2<float> uvn(2, static_cast<std::size_t>(nfull));
      std::copy(full.begin(), full.end(), uvn.data());
      INTERP_NODE2CELL_VEC(uvn, a, *b);
    } else {
      Array1<float> n(static_cast<std::size_t>(nfull));
      std::copy(full.begin(), full.end(), n.data());
      INTERP_NODE2CELL_SCAL(n, a);
    }
  } else if (vector) {
    GRID_FULL2ACT_VEC(full, std::span<float>(a.data(), a.size()), std::span<float>(b->data(), b->size()));
  } else {
    GRID_FULL2ACT_SCAL(full, std::span<float>(a.data(), a.size()));
  }
  return true;
}

void read_clock(hid_t fid, const std::string& file) {
  HOTSTART_SETTINGS& h = hotstart;
  h.clock_read = false;
  double v[kClockValues] = {};
  hid_t ds = -1;
  H5E_BEGIN_TRY { ds = H5Dopen2(fid, kClockPath, H5P_DEFAULT); }
  H5E_END_TRY;
  if (ds < 0 && file_holds(fid, kRestartGroup)) damaged_state(kClockPath, "The dataset is missing.");
  if (ds >= 0) {
    // The clock is read only when the file holds exactly its values: a
    // damaged extent would be read past the end of v.
    hid_t sp = H5Dget_space(ds);
    const hssize_t n = sp >= 0 ? H5Sget_simple_extent_npoints(sp) : -1;
    if (sp >= 0) H5Sclose(sp);
    if (n != kClockValues) {
      H5Dclose(ds);
      DIAG_ERROR("Damaged restart clock in the hot-start file: " + file,
                 "  Path: " + std::string(kClockPath),
                 "  Values: " + std::to_string(n) + " (" + std::to_string(kClockValues) + " expected)");
    }
    if (H5Dread(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v) >= 0) {
      for (int k = 0; k < kClockValues; ++k)
        if (!std::isfinite(v[k])) {
          H5Dclose(ds);
          damaged_state(kClockPath, "Value " + std::to_string(k + 1) + " is not a finite number: " +
                                        free_double(v[k]) + ".");
        }
      h.clock_read = true;
      h.clock_sec8 = v[0];
      h.dt_cur = v[1];
      h.dt_level = static_cast<int>(v[2]);
      h.steps_at_dt = static_cast<int>(v[3]);
      h.flow_step = static_cast<int>(v[4]);
      h.dt_prev = static_cast<float>(v[5]);
    }
    H5Dclose(ds);
  }
  h.stat_read = STAT_STATE_READ(fid);
  // A file of an exact continuation without the running statistics (its
  // run had none, or an earlier writer's): they start anew here.
  const bool stats_on = stat_settings.rec[1].on || stat_settings.rec[2].on || stat_settings.rec[3].on;
  if (!h.stat_read && stats_on && h.clock_read)
    DIAG_WARNING("The hot-start file holds no running statistics (Restart/Stat): " + file,
                 "  The statistics start anew at " + free_double(h.clock_sec8 / 3600.0) +
                     " hrs; they differ from those of an uninterrupted run.");
}

// Reads the last step of the first of the names found into column col of
// a (cell, column) field; returns the path read, or an empty text.
std::string read_column(hid_t fid, const std::string& ip, std::initializer_list<std::string> names,
                        Array2<float>* table, int col) {
  if (!table || col < 1 || static_cast<std::size_t>(col) > table->n2()) return {};
  Array1<float> w;
  float t = 0.0f;
  int nsteps = 0;
  for (const std::string& name : names) {
    if (!read_last(fid, ip + name, false, w, nullptr, t, nsteps)) continue;
    for (std::size_t i = 1; i <= w.size() && i <= table->n1(); ++i) (*table)(i, static_cast<std::size_t>(col)) = w(i);
    return ip + name;
  }
  return {};
}

// A dataset that opens and holds at least one step (a read of it would
// succeed); a dataset without times is no dataset here.
bool has_steps(hid_t fid, const std::string& path) {
  int ierr = 0, nt = 0;
  hid_t did = -1;
  H5E_BEGIN_TRY {
    if (XMDF_GROUP_OPEN(fid, path, did, ierr) >= 0) {
      if (XMDF_TIME_COUNT(did, nt, ierr) < 0) nt = 0;
      XMDF_GROUP_CLOSE(did, ierr);
    }
  }
  H5E_END_TRY;
  return did >= 0 && nt > 0;
}

// A copy of a field of metres in millimetres (the unit of the diameter
// datasets and of the fitted distributions).
Array1<float> in_mm(const Array1<float>* a, std::size_t n) {
  Array1<float> m(n, 0.0f);
  if (a)
    for (std::size_t i = 1; i <= n && i <= a->size(); ++i) m(i) = 1000.0f * (*a)(i);
  return m;
}

// Millimetres read back into a field of metres.
void to_metres(const Array1<float>& mm, Array1<float>* a) {
  if (!a) return;
  for (std::size_t i = 1; i <= mm.size() && i <= a->size(); ++i) (*a)(i) = 0.001f * mm(i);
}

// The bed composition from the grain-size datasets of the file: a
// log-normal distribution fitted to D35, D50 and D90, or centred on D50
// with the first layer's spread; the first layer's fractions then go to
// every layer. The datasets hold millimetres; the fit works on copies of
// the class diameters and bounds in millimetres.
void bed_from_grain_sizes(hid_t fid, const std::string& ip, const OUT_HS_STATE& st, const OUT_SED_INFO& info) {
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  const int n = info.nsed;
  float t = 0.0f;
  int nsteps = 0;
  Array1<float> d35, d50 = in_mm(st.d50, nd), d90 = in_mm(st.d90, nd);
  const bool d35_found = has_steps(fid, ip + "D35") && read_last(fid, ip + "D35", false, d35, nullptr, t, nsteps);
  bool fitted = false;
  Array2<float>* mix = st.fractions && !st.fractions->empty() ? &(*st.fractions)[0] : nullptr;
  const bool classes = mix && !mix->empty() && st.diam && st.bounds;
  const Array1<float> diam_mm = in_mm(st.diam, static_cast<std::size_t>(n));
  const Array1<float> bounds_mm = in_mm(st.bounds, static_cast<std::size_t>(n + 1));
  if (d35_found) {
    if (read_last(fid, ip + "D90", false, d90, nullptr, t, nsteps)) {
      DIAG_MESSAGE("Read D90 dataset: " + ip + "D90");
      to_metres(d90, st.d90);
    } else {
      DIAG_WARNING("Unable to find initial D90 dataset");
    }
    if (read_last(fid, ip + "D50", false, d50, nullptr, t, nsteps)) to_metres(d50, st.d50);
    else DIAG_WARNING("Unable to find initial D50 dataset");
    DIAG_MESSAGE("  Read initial D35, D50 and D90 datasets ",
                 "    Calculating bed composition based on D35, D50, and D90 datasets");
    if (classes) SED_FRAC_LOGNORMAL(n, diam_mm, bounds_mm, grid_sizes.NCELLS, d35, d50, d90, *mix);
    fitted = true;
  } else {
    DIAG_WARNING("Unable to find initial D35 dataset");
    if (read_last(fid, ip + "D50", false, d50, nullptr, t, nsteps)) {
      to_metres(d50, st.d50);
      DIAG_MESSAGE("Read D50 dataset ", "   Calculating bed composition based on D50 dataset and standard deviation");
      if (classes) SED_FRAC_D50SIGMA(n, diam_mm, bounds_mm, grid_sizes.NCELLS, d50, st.sigma1, *mix);
      fitted = true;
    } else {
      DIAG_WARNING("Unable to find initial D50 dataset");
    }
  }
  if (!fitted || !classes) return;
  for (std::size_t l = 1; l < st.fractions->size(); ++l) {
    Array2<float>& p = (*st.fractions)[l];
    if (p.n1() == mix->n1() && p.n2() == mix->n2()) p = *mix;
  }
}

// The bed of the active cells from the depths read. The file holds no ghost
// cells: the ghosts of the open boundaries take their cells' bed, as every
// step of a moving bed leaves them; the others keep the grid's.
// The depths are below the user's datum; a file that keeps the bed as its
// run held it (above the same reference height) gives it exactly.
int state_read(hid_t fid, const char* group, const std::vector<StateArray>& arrays);
void bed_of_depths(hid_t fid, const Array1<float>& depth) {
  const int n = std::min(grid_sizes.NCELLS, static_cast<int>(depth.size()));
  for (int i = 1; i <= n; ++i) grid.zb(i) = -DEPTH_IN(depth(i));
  BOUND_GHOST_COPY(grid.zb);
  const std::vector<StateArray> held = carried_bed();
  if (!held.empty() && state_read(fid, kBedGroup, held) < 0)
    DIAG_ERROR("Could not read the bed of the hot-start file: " + std::string(kBedGroup) + "zb",
               "  File: " + hotstart.ic_file);
}

// The bed and the sediment state: the depth, then the concentration of a
// single class, or the layer thicknesses, the layer compositions and the
// concentrations of several classes; every item the file lacks keeps the
// sediment set-up's values or falls back as the messages say.
void INITCOND_READ_SED(hid_t fid, const std::string& ip) {
  HOTSTART_SETTINGS& h = hotstart;
  const OUT_HS_STATE st = hs_state();
  const OUT_SED_INFO info = sed_info();
  const int nd = grid_sizes.NCELLS_D;
  Array1<float> w;
  float t = 0.0f;
  int nsteps = 0;
  if (read_last(fid, ip + "Depth", false, w, nullptr, t, nsteps)) {
    DIAG_MESSAGE("Read initial water depths: " + ip + "Depth");
    bed_of_depths(fid, w);
    if (st.zb1)
      for (int i = 1; i <= nd && i <= static_cast<int>(st.zb1->size()); ++i) (*st.zb1)(i) = grid.zb(i);
  } else {
    DIAG_WARNING("Unable to find depths ", "   Using grid depths as depths");
  }
  auto conc_missing = [&h](std::string_view first) {
    DIAG_WARNING(first, "   Setting initial sediment concentrations to equilibrium concentration");
    h.conc_missing = true;
  };
  if (info.nsed == 1) {
    const std::string path = read_column(fid, ip, {"Concentration"}, st.conc, 1);
    if (!path.empty()) DIAG_MESSAGE("Read sediment concentrations: " + path);
    else conc_missing("Unable to find initial sediment concentrations ");
    // The previous level starts equal to the state read, as with several
    // classes: the first step's storage is the load read.
    if (!path.empty() && st.conc1 && st.conc1->n1() == st.conc->n1() && st.conc1->n2() == st.conc->n2())
      *st.conc1 = *st.conc;
    return;
  }
  // Layer thicknesses.
  for (int l = 1; l <= info.nlay; ++l) {
    const std::string lt = "(" + std::to_string(l) + ")";
    const std::string path =
        read_column(fid, ip, {"Thickness" + lt, "Thickness " + lt, "Thickness_" + lt}, st.thickness, l);
    if (!path.empty()) {
      DIAG_MESSAGE("Read bed layer thickness: " + path);
      continue;
    }
    DIAG_WARNING("Unable to find initial bed layer thickness",
                 "  Setting thickness of layers to maximum thickness except for mixing layer thickness");
    if (st.thickness) {
      Array2<float>& db = *st.thickness;
      const std::size_t nl = std::min<std::size_t>(db.n2(), static_cast<std::size_t>(info.nlay));
      for (std::size_t i = 1; i <= db.n1(); ++i) {
        for (std::size_t m = 1; m <= nl; ++m) db(i, m) = st.max_thickness;
        if (nl >= 2) db(i, 2) = st.max_thickness - st.mix_thickness;
        if (nl >= 1) db(i, 1) = st.mix_thickness;
      }
    }
    break;
  }
  // Layer compositions. A missing one leaves the composition of the
  // sediment set-up in place.
  bool all_fractions = st.fractions != nullptr;
  for (int l = 1; l <= info.nlay && all_fractions; ++l) {
    if (l > static_cast<int>(st.fractions->size())) {
      all_fractions = false;
      break;
    }
    Array2<float>* p = &(*st.fractions)[static_cast<std::size_t>(l - 1)];
    for (int k = 1; k <= info.nsed; ++k) {
      const std::string lt = "(" + std::to_string(l) + ")";
      if (read_column(fid, ip, {"Fraction" + class_tag(k) + lt, "Fraction" + class_tag(k) + " " + lt}, p, k)
              .empty()) {
        all_fractions = false;
        break;
      }
    }
  }
  if (!all_fractions) {
    DIAG_WARNING("Problem reading bed composition", "  Setting the bed composition to the default values");
    bed_from_grain_sizes(fid, ip, st, info);
  }
  // Concentrations: a total split by the mixing layer's fractions, or per class.
  const Array2<float>* mix =
      st.fractions && !st.fractions->empty() && !(*st.fractions)[0].empty() ? &(*st.fractions)[0] : nullptr;
  if (st.conc && read_last(fid, ip + "Concentration", false, w, nullptr, t, nsteps)) {
    DIAG_MESSAGE(" Read sediment concentration: " + ip + "Concentration");
    Array2<float>& c = *st.conc;
    for (std::size_t k = 1; k <= c.n2() && k <= static_cast<std::size_t>(info.nsed); ++k)
      for (std::size_t i = 1; i <= c.n1() && i <= w.size(); ++i) {
        const float frac = mix && k <= mix->n2() && i <= mix->n1() ? (*mix)(i, k) : 0.0f;
        c(i, k) = w(i) * frac;
        if (st.conc_eq && i <= st.conc_eq->n1() && k <= st.conc_eq->n2()) (*st.conc_eq)(i, k) = c(i, k);
      }
  } else {
    for (int k = 1; k <= info.nsed; ++k) {
      if (!read_column(fid, ip, {"Concentration" + class_tag(k)}, st.conc, k).empty()) continue;
      conc_missing("Unable to find initial sediment concentrations");
      break;
    }
  }
  // The median and coarse grain sizes of the composition read.
  if (st.bounds && st.logbounds) {
    Array1<float>& lb = *st.logbounds;
    if (lb.size() != st.bounds->size()) lb.assign(st.bounds->size(), 0.0f);
    for (std::size_t k = 1; k <= lb.size(); ++k) lb(k) = std::log((*st.bounds)(k));
  }
  if (out_hooks.any_percentile) {
    if (st.d50) out_hooks.any_percentile(50, *st.d50);
    if (st.d90) out_hooks.any_percentile(90, *st.d90);
  }
  // The previous levels start equal to the state read.
  if (st.conc && st.conc1 && st.conc1->n1() == st.conc->n1() && st.conc1->n2() == st.conc->n2())
    *st.conc1 = *st.conc;
  if (mix && st.fractions1 && st.fractions1->n1() == mix->n1() && st.fractions1->n2() == mix->n2())
    *st.fractions1 = *mix;
  if (st.thickness && st.thickness1 && st.thickness1->n1() == st.thickness->n1() &&
      st.thickness1->n2() == st.thickness->n2())
    *st.thickness1 = *st.thickness;
}

namespace {

// Levels read above the user's datum, held above the run's reference
// height; a dry cell's -999 stays below every bed.
void levels_held(Array1<float>& eta) {
  if (level_datum.z == 0.0) return;
  for (std::size_t i = 1; i <= eta.size(); ++i) eta(i) = LEVEL_IN(eta(i));
}

// The physical ranges of an initial condition's values: no water level lies
// 10 km from the datum, and no water moves at 100 m/s.
constexpr VALUE_RANGE kIcLevel{-1.0e4, 1.0e4, "water level within 10 km of the datum (m)"};
constexpr VALUE_RANGE kIcVelocity{-100.0, 100.0, "velocity component below 100 m/s (m/s)"};

// The active cells' values of an initial condition against their range,
// named by the cells' full ids.
void ic_range_check(const Array1<float>& a, const VALUE_RANGE& r, const std::string& file, const std::string& dataset) {
  const int n = std::min(grid_sizes.NCELLS, static_cast<int>(a.size()));
  const Array1<int>& ids = grid.CELL_ACT2FULL;  // empty on a mesh: cells are their own ids
  for (int i = 1; i <= n; ++i)
    VALUE_RANGE_CHECK(a(i), r, file, dataset, i <= static_cast<int>(ids.size()) ? ids(i) : i, "cell");
}

}  // namespace

void INITCOND_READ_XMDF() {
  HOTSTART_SETTINGS& h = hotstart;
  FLOW_STATE& f = flow;
  const float g = flow_settings.GRAVITY, gi = flow_settings.gravinv;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  const hid_t fid = ic_held();
  if (fid < 0 || xfaFileIsXmdf(fid) != 1) DIAG_ERROR("Could not open file: ", h.ic_file, file_open_problem(h.ic_file));
  const std::string ip = std::string(rtrim(h.ic_path));
  DIAG_MESSAGE(" ", "*** Reading Hot Start File ***");
  // The stored state is whole before any of it is taken.
  if (file_holds(fid, kRestartGroup)) contents_check(fid, false);
  float t = -999.0f;
  int nsteps = 0;
  for (const char* name : {"Water_Elevation", "Water_Surface_Elevation", "Water_Level", "eta", "wse"}) {
    if (!read_last(fid, ip + name, false, f.eta, nullptr, t, nsteps)) continue;
    h.wse_read = true;
    ic_range_check(f.eta, kIcLevel, h.ic_file, ip + name);
    DIAG_MESSAGE("Read water level: " + ip + name);
    levels_held(f.eta);
    for (std::size_t i = 1; i <= nd; ++i) f.p(i) = g * f.eta(i);
    h.ic_time = t;
    if (nsteps > 1) DIAG_MESSAGE("Found multiple time steps in: " + h.ic_file, "  Using last time step");
    break;
  }
  if (read_last(fid, ip + "Water_Pressure", false, f.p, nullptr, t, nsteps)) {
    h.pres_read = true;
    DIAG_MESSAGE("Read water pressure: " + ip + "Water_Pressure", "   Water level calculated from water pressure");
    if (level_datum.z != 0.0)
      for (std::size_t i = 1; i <= nd; ++i) f.p(i) = static_cast<float>(f.p(i) - double(g) * level_datum.z);
    if (!h.wse_read)
      for (std::size_t i = 1; i <= nd; ++i) f.eta(i) = f.p(i) * gi;
    h.ic_time = t;
  }
  bool vel = false;
  if (read_last(fid, ip + "Current_Velocity", true, f.u, &f.v, t, nsteps)) {
    vel = true;
    ic_range_check(f.u, kIcVelocity, h.ic_file, ip + "Current_Velocity");
    ic_range_check(f.v, kIcVelocity, h.ic_file, ip + "Current_Velocity");
    DIAG_MESSAGE("Read current velocity: " + ip + "Current_Velocity");
    h.ic_time = t;
  } else if (read_last(fid, ip + "u", false, f.u, nullptr, t, nsteps) &&
             read_last(fid, ip + "v", false, f.v, nullptr, t, nsteps)) {
    vel = true;
    ic_range_check(f.u, kIcVelocity, h.ic_file, ip + "u");
    ic_range_check(f.v, kIcVelocity, h.ic_file, ip + "v");
    DIAG_MESSAGE("Read current velocity: " + ip + "v");
    h.ic_time = t;
  }
  if (!vel) {
    DIAG_WARNING("Unable to find current velocities ", "    Use one of the following paths and names: ",
                 "      \"Datasets\\Current_Velocity\" ", "      \"Datasets\\u\" ", "      \"Datasets\\v\" ",
                 "   Setting current velocities to zero");
    for (std::size_t i = 1; i <= nd; ++i) f.u(i) = f.v(i) = 0.0f;
  }
  Array1<float> w;
  h.wet_read = false;
  if (read_last(fid, ip + "Wet", false, w, nullptr, t, nsteps)) {
    h.wet_read = true;
    DIAG_MESSAGE(" " + std::string("  Read wet/dry states: ") + ip + "Wet");
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) f.iwet(i) = static_cast<int>(w(i));
  }
  h.flux_read = false;
  for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) {
    const std::string path = ip + "Flux" + std::to_string(k);
    if (!read_last(fid, path, false, w, nullptr, t, nsteps)) {
      h.flux_read = false;
      break;
    }
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) f.flux(k, i) = w(i);
    h.flux_read = true;
    DIAG_MESSAGE(" " + std::string("  Read cell-face fluxes: ") + path);
  }
  if (sediment_on()) {
    INITCOND_READ_SED(fid, ip);
  } else if (bed_moves()) {
    if (read_last(fid, ip + "Depth", false, w, nullptr, t, nsteps)) {
      DIAG_MESSAGE("Read initial water depths: " + ip + "Depth");
      bed_of_depths(fid, w);
    } else {
      DIAG_WARNING("Unable to find depths ", "   Using grid depths as depths");
    }
  }
  if (out_hooks.restart_read) out_hooks.restart_read(static_cast<std::int64_t>(fid));
  if (salinity_on()) {
    const OUT_HS_STATE st = hs_state();
    if (st.sal && read_last(fid, ip + "Salinity", false, w, nullptr, t, nsteps)) {
      DIAG_MESSAGE(" Read salinity concentrations: " + ip + "Salinity");
      for (std::size_t i = 1; i <= nd && i <= st.sal->size(); ++i) (*st.sal)(i) = w(i);
      // The ghost cells take their cells' salinity.
      Array1<float>& sal = *st.sal;
      if (sal.size() >= nd) each_ghost([&sal](int i, int g) { sal(g) = sal(i); });
    } else {
      DIAG_WARNING("Unable to find initial salinity concentrations", "   Setting salinity concentrations to zero");
      if (st.sal)
        for (std::size_t i = 1; i <= st.sal->size(); ++i) (*st.sal)(i) = 0.0f;
    }
  }
  // A file with a stored state was written whole by a run: the flow
  // datasets its writer always writes are all there, or the file is not
  // whole.
  if (file_holds(fid, kRestartGroup)) {
    std::vector<std::string> needed{ip + "Water_Pressure", ip + "Water_Elevation", ip + "Current_Velocity",
                                    ip + "Wet"};
    for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) needed.push_back(ip + "Flux" + std::to_string(k));
    for (const std::string& path : needed)
      if (!has_steps(fid, path)) damaged_state(path, "The dataset is missing or holds no time step.");
  }
  read_clock(fid, h.ic_file);
  // The whole stored state is read before any output file is cut or added
  // to: a value that is not a finite number, in any group the readers
  // above have not taken yet, stops the run with every file as it was.
  if (file_holds(fid, kRestartGroup)) contents_check(fid, true);

  // The run goes on from the file's time: every XMDF output file is cut
  // back to its last whole step at or before it (a run stopped after it
  // wrote steps the continued run writes again).
  if (h.clock_read) OUT_FILES_CUT(static_cast<float>(h.clock_sec8 / 3600.0));
  else if (h.ic_time > -1.0e-20f) OUT_FILES_CUT(h.ic_time);

  // Where each output group of the run being continued stands: the last
  // step its own file holds (a missing file holds none and is begun anew).
  // The last output time is the earliest of them over the groups whose
  // files hold steps (a run stopped in the middle of an output step wrote
  // that step to some datasets only; the others take it in the continued
  // run). Each dataset's own last time decides whether it takes the
  // start's time (OUT_HELD_READ).
  OUT_HELD_READ();
  h.last_output_time = -1.0f;
  h.group_last.assign(14, -1.0);
  const std::string& sol = out_times.group[G_WSE].file;
  if (!file_exists(sol)) DIAG_MESSAGE(" Solution file is missing", "  Will create new solution file");
  double last = 1.0e30;
  for (int k = 1; k <= 13; ++k) {
    if (!out_times.group[k].on) continue;
    const double l = OUT_HELD_EARLIEST(out_times.group[k].file);
    if (l >= 1.0e30) continue;
    h.group_last[std::size_t(k)] = l;
    last = std::min(last, l);
  }
  if (last < 1.0e30) h.last_output_time = static_cast<float>(last);
}

// Full-grid (or mesh-node) values to the active cells.
void full_to_cells(const std::vector<float>& full, Array1<float>& a) {
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  if (a.size() < nd) a.assign(nd, 0.0f);
  if (grid_sizes.NCELLS_POLY > 0) {
    Array1<float> n(full.size());
    std::copy(full.begin(), full.end(), n.data());
    INTERP_NODE2CELL_SCAL(n, a);
  } else {
    GRID_FULL2ACT_SCAL(full, std::span<float>(a.data(), a.size()));
  }
}

// A time of a dataset of the initial-condition file in hours; time units
// that are not a time stop the run naming the file and the dataset.
float hours_of(float t, const std::string& units, const std::string& file, const std::string& dataset) {
  if (auto p = unitconv_problem(units, "hrs"); !p.empty())
    DIAG_ERROR("Initial conditions with time units that are not a time: " + units, "  " + p[0],
               "  File: " + file + ", dataset " + dataset);
  float f = 1.0f, off = 0.0f;
  UNITCONV_FACTORS(units, "hrs", f, off);
  return t * f + off;
}

void flags_to_wet(const std::vector<int>& flags) {
  hotstart.wet_read = true;  // the flags decide which cells start dry
  std::vector<float> ff(flags.begin(), flags.end());
  Array1<float> w;
  full_to_cells(ff, w);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) flow.iwet(i) = static_cast<int>(w(i));
}

// An ASCII dataset file with a water level and velocities, last steps.
void INITCOND_READ_WSE_VEL() {
  HOTSTART_SETTINGS& h = hotstart;
  FLOW_STATE& f = flow;
  int ns = 0, nv = 0;
  std::vector<DATASET_ASCII_SCAL_TYPE> scal;
  std::vector<DATASET_ASCII_VEC_TYPE> vec;
  DATASET_ASCII_READ(h.ic_file, ns, scal, nv, vec, h.ic_card);
  const int nfull = grid_sizes.NCELLS_FULL;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  bool found_wse = false, found_vel = false;
  for (const auto& d : scal) {
    if (d.name != "Water_Elevation" && d.name != "Water_Surface_Elevation" && d.name != "Water_Level" &&
        d.name != "wse" && d.name != "WSE")
      continue;
    if (d.nd != nfull)
      DIAG_ERROR("Invalid initial conditions size", "  Size of dataset does not match grid.",
                 "  File: " + h.ic_file + ", dataset " + d.name + ": " + std::to_string(d.nd) +
                     " values, grid: " + std::to_string(nfull));
    if (d.ntimes < 1) continue;
    check_finite(d.vals[d.ntimes - 1], 1, h.ic_file, d.name);
    for (std::size_t i = 0; i < d.vals[d.ntimes - 1].size(); ++i)
      VALUE_RANGE_CHECK(d.vals[d.ntimes - 1][i], kIcLevel, h.ic_file, d.name, static_cast<long long>(i) + 1, "value");
    full_to_cells(d.vals[d.ntimes - 1], f.eta);
    levels_held(f.eta);
    if (d.istat == 1) flags_to_wet(d.stat[d.ntimes - 1]);
    for (std::size_t i = 1; i <= nd; ++i) f.p(i) = flow_settings.GRAVITY * f.eta(i);
    h.ic_time = hours_of(d.times[d.ntimes - 1], d.timeunits, h.ic_file, d.name);
    found_wse = true;
    break;
  }
  for (const auto& d : vec) {
    if (d.name != "Current_Velocity" && d.name != "Water_Velocity" &&
        d.name != "Depth-Averaged_Current_Velocity" && d.name != "Depth-Averaged_Velocity")
      continue;
    if (d.nd != nfull)
      DIAG_ERROR("Invalid initial conditions size", "  Size of dataset does not match grid",
                 "  File: " + h.ic_file + ", dataset " + d.name + ": " + std::to_string(d.nd) +
                     " values, grid: " + std::to_string(nfull));
    if (d.ntimes < 1) continue;
    std::vector<float> cx(static_cast<std::size_t>(nfull)), cy(static_cast<std::size_t>(nfull));
    for (int i = 1; i <= nfull; ++i) {
      cx[i - 1] = d.val(i, 1, d.ntimes);
      cy[i - 1] = d.val(i, 2, d.ntimes);
      for (const float c : {cx[i - 1], cy[i - 1]})
        if (!std::isfinite(c)) nonfinite_fatal(c, h.ic_file, d.name, static_cast<std::size_t>(i));
      for (const float c : {cx[i - 1], cy[i - 1]}) VALUE_RANGE_CHECK(c, kIcVelocity, h.ic_file, d.name, i, "value");
    }
    full_to_cells(cx, f.u);
    full_to_cells(cy, f.v);
    if (d.istat == 1) flags_to_wet(d.stat[d.ntimes - 1]);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      f.u(i) *= static_cast<float>(f.iwet(i));
      f.v(i) *= static_cast<float>(f.iwet(i));
    }
    h.ic_time = hours_of(d.times[d.ntimes - 1], d.timeunits, h.ic_file, d.name);
    found_vel = true;
    break;
  }
  // A missing dataset is warned, as the XMDF reader does.
  if (!found_wse)
    DIAG_WARNING("Unable to find the initial water level in: " + h.ic_file,
                 "    Use one of the dataset names Water_Elevation, Water_Surface_Elevation,",
                 "    Water_Level, wse or WSE");
  if (!found_vel) {
    DIAG_WARNING("Unable to find current velocities in: " + h.ic_file,
                 "    Use one of the dataset names Current_Velocity, Water_Velocity,",
                 "    Depth-Averaged_Current_Velocity or Depth-Averaged_Velocity",
                 "   Setting current velocities to zero");
    for (std::size_t i = 1; i <= nd; ++i) f.u(i) = f.v(i) = 0.0f;
  }
}

// A file without concentrations: the sediment starts at equilibrium with
// the hot-start state, each class carrying the potential capacity times its
// share of the mixing layer.
void HOTSTART_EQUILIBRIUM() {
  if (out_hooks.sed_capacities) out_hooks.sed_capacities();
  const OUT_HS_STATE st = hs_state();
  if (!st.capacity || !st.conc || !st.fractions || st.fractions->empty()) return;
  const Array2<float>& cap = *st.capacity;
  const Array2<float>& mix = (*st.fractions)[0];
  Array2<float>& c = *st.conc;
  const std::size_t nc = std::min({c.n1(), cap.n1(), mix.n1()});
  const std::size_t nk = std::min({c.n2(), cap.n2(), mix.n2()});
  for (std::size_t k = 1; k <= nk; ++k)
    for (std::size_t i = 1; i <= nc; ++i) {
      const float eq = cap(i, k) * mix(i, k);
      if (st.conc_eq && i <= st.conc_eq->n1() && k <= st.conc_eq->n2()) (*st.conc_eq)(i, k) = eq;
      c(i, k) = eq;
      if (st.conc1 && i <= st.conc1->n1() && k <= st.conc1->n2()) (*st.conc1)(i, k) = eq;
    }
  if (out_hooks.sed_totals) out_hooks.sed_totals();
}

// A start from concentrations read: the totals the outputs of the start
// time show, the concentration over the classes and the capacity of the
// starting flow (each class's potential capacity times its share of the
// mixing layer, as an equilibrium start forms it). Forming them writes
// state the first step reads before it forms it anew (the hiding factors,
// the suspended shares and their cell total, the class capacities), so
// every array a step carries into the next is put back as it was but the
// two totals, which a step only writes.
void HOTSTART_START_TOTALS() {
  if (!out_hooks.sed_carried || !out_hooks.sed_totals || !out_hooks.field) return;
  const Array1<float>* conc = out_hooks.field(OutField::SedConc);
  const Array1<float>* capacity = out_hooks.field(OutField::SedCapacity);
  if (!conc || !capacity) return;
  const std::vector<OUT_RAW_ARRAY> carried = out_hooks.sed_carried();
  const OUT_RAW_KEPT kept = OUT_RAW_KEEP(carried);
  if (out_hooks.sed_capacities) out_hooks.sed_capacities();
  const OUT_HS_STATE st = hs_state();
  if (st.capacity && st.conc_eq && st.fractions && !st.fractions->empty()) {
    const Array2<float>& cap = *st.capacity;
    const Array2<float>& mix = (*st.fractions)[0];
    Array2<float>& eq = *st.conc_eq;
    const std::size_t nc = std::min({eq.n1(), cap.n1(), mix.n1()});
    const std::size_t nk = std::min({eq.n2(), cap.n2(), mix.n2()});
    for (std::size_t k = 1; k <= nk; ++k)
      for (std::size_t i = 1; i <= nc; ++i) eq(i, k) = cap(i, k) * mix(i, k);
  }
  out_hooks.sed_totals();
  OUT_RAW_PUT_BACK(carried, kept, {conc->data(), capacity->data()});
}

}  // namespace

int HOTSTART_DATUM_PEEK(double& z) {
  const HOTSTART_SETTINGS& h = hotstart;
  if (h.coldstart || !file_exists(h.ic_file)) return 0;
  int r = 0;
  H5E_BEGIN_TRY {
    const hid_t fid = ic_held();
    if (fid >= 0 && file_holds(fid, kRestartGroup)) {
      r = -1;
      const std::string path = std::string(kLevelGroup) + "datum";
      const hid_t ds = file_holds(fid, path) ? H5Dopen2(fid, path.c_str(), H5P_DEFAULT) : -1;
      double v = 0.0;
      if (ds >= 0) {
        const hid_t sp = H5Dget_space(ds);
        if (H5Sget_simple_extent_npoints(sp) == 1 &&
            H5Dread(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &v) >= 0 && std::isfinite(v))
          z = v, r = 1;
        H5Sclose(sp);
        H5Dclose(ds);
      }
    }
  }
  H5E_END_TRY;
  return r;
}

bool HOTSTART_WATER_PEEK(double& mean) {
  const HOTSTART_SETTINGS& h = hotstart;
  if (h.coldstart || !file_exists(h.ic_file)) return false;
  bool got = false;
  H5E_BEGIN_TRY {
    const hid_t fid = ic_held();
    if (fid >= 0 && !file_holds(fid, kRestartGroup)) {
      const std::string ip = std::string(rtrim(h.ic_path));
      const int nfull = grid_sizes.NCELLS_FULL;
      for (const char* name : {"Water_Elevation", "Water_Surface_Elevation", "Water_Level", "eta", "wse"}) {
        int ierr = 0;
        hid_t did = -1;
        XMDF_GROUP_OPEN(fid, ip + name, did, ierr);
        if (did < 0) continue;
        int nt = 0;
        std::vector<float> v(static_cast<std::size_t>(std::max(nfull, 0)), -999.0f);
        const bool read = XMDF_TIME_COUNT(did, nt, ierr) >= 0 && nt >= 1 && nfull > 0 &&
                          XMDF_SCALAR_STEP_READ(did, nt, nfull, v, ierr) >= 0;
        XMDF_GROUP_CLOSE(did, ierr);
        if (!read) break;
        double sum = 0.0;
        long n = 0;
        for (const float x : v)
          if (x != -999.0f && std::isfinite(x)) sum += x, ++n;
        if (n > 0) mean = sum / static_cast<double>(n), got = true;
        break;
      }
    }
  }
  H5E_END_TRY;
  return got;
}

bool HOTSTART_FILE_IS_HOT_START(const std::string& file) {
  if (!file_exists(file)) return false;
  bool hot = false;
  H5E_BEGIN_TRY {
    const bool held = is_ic_file(file);
    const hid_t fid = held ? ic_held() : H5Fis_hdf5(file.c_str()) > 0 ? H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT) : -1;
    if (fid >= 0) {
      const std::string ip = std::string(rtrim(hotstart.ic_path));
      hot = file_holds(fid, kRestartGroup) || (file_holds(fid, ip + "Water_Pressure") && file_holds(fid, ip + "Wet"));
      if (!held) H5Fclose(fid);
    }
  }
  H5E_END_TRY;
  return hot;
}

int HOTSTART_FILE_STATE(const std::string& file) {
  if (!file_exists(file)) return 0;
  std::string dir, base, ext;
  FILE_SPLIT_PATH(file, dir, base, ext);
  if (ext.rfind("h5", 0) != 0) return 0;
  if (is_ic_file(file)) return ic_held() >= 0 ? 0 : -1;
  bool whole = false;
  H5E_BEGIN_TRY {
    if (H5Fis_hdf5(file.c_str()) > 0) {
      const hid_t fid = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
      whole = fid >= 0;
      if (fid >= 0) H5Fclose(fid);
    }
  }
  H5E_END_TRY;
  return whole ? 0 : -1;
}

void HOTSTART_FILE_RELEASE() {
  HOTSTART_SETTINGS& h = hotstart;
  if (h.ic_fid >= 0) {
    H5E_BEGIN_TRY { H5Fclose(static_cast<hid_t>(h.ic_fid)); }
    H5E_END_TRY;
  }
  h.ic_fid = -1;
  h.ic_fid_file.clear();
}

void INITCOND_READ() {
  HOTSTART_SETTINGS& h = hotstart;
  if (!input_check(h.ic_file, h.ic_card, input_bytes::dataset))
    DIAG_ERROR("Unable to find Initial Condition File: ", h.ic_file, "  Named by: " + h.ic_card);
  std::string dir, base, ext;
  FILE_SPLIT_PATH(h.ic_file, dir, base, ext);
  if (ext.rfind("h5", 0) == 0) {
    INITCOND_READ_XMDF();
    return;
  }
  if (H5Fis_hdf5(h.ic_file.c_str()) > 0)
    DIAG_ERROR("Initial Condition File " + h.ic_file + " is an HDF5 file:",
               "  rename it with the extension .h5");
  INITCOND_READ_WSE_VEL();
}

void HOTSTART_CLOCK() {
  HOTSTART_SETTINGS& h = hotstart;
  FLOW_CLOCK& c = flow_clock;
  float t = 0.0f;
  if (h.ic_time > -1.0e-20f) t = h.ic_time;
  else if (h.last_output_time > -1.0e-20f) t = h.last_output_time;
  c.TIME_HOURS = t;
  c.TIME_SEC = 3600.0f * t;
  c.TIME_SEC8 = 3600.0 * double(t);
  c.TIME_START = c.TIME_SEC;
  if (h.clock_read) {
    // The stored clock and step control, exactly.
    c.TIME_SEC8 = h.clock_sec8;
    c.TIME_SEC = static_cast<float>(h.clock_sec8);
    c.TIME_HOURS = static_cast<float>(h.clock_sec8 / 3600.0);
    c.TIME_START = c.TIME_SEC;
    c.DT_CUR = h.dt_cur;
    c.HYDRO_TIMESTEP = static_cast<float>(h.dt_cur);
    c.DT_LEVEL = h.dt_level;
    c.STEPS_AT_DT = h.steps_at_dt;
    c.FLOW_STEP = h.flow_step;
    c.DT_PREV = h.dt_prev;
  }
  c.RAMP_FACTOR = FLOW_RAMP_NOW(c);
}

void HOTSTART_INIT() {
  HOTSTART_SETTINGS& h = hotstart;
  FLOW_CLOCK& c = flow_clock;
  FLOW_STATE& f = flow;
  HOTSTART_CLOCK();
  h.start_time = c.TIME_HOURS;
  series_resume.hours = h.start_time;
  series_resume.seconds = c.TIME_SEC8;
  if (out_settings.savept_on) SAVEPT_RESUME(h.start_time);
  if (out_settings.super_files) OUT_ASCII_RESUME(h.start_time);
  if (out_settings.tecplot) OUT_TECPLOT_RESUME(h.start_time);
  // A hot-start time the first run already reached is not written again.
  if (h.hs_time_given && double(h.hs_time) <= c.TIME_SEC8 / 3600.0 + 1.0e-3 / 3600.0) h.hs_time_done = true;
  OUT_GROUPS_RESUME(c.TIME_SEC8 / 3600.0, h.group_last);
  c.RAMP_FACTOR = FLOW_RAMP_NOW(c);
  // The wind and pressure were evaluated in the set-up at the clock of hour
  // 0, before the clock came from the file: evaluated again at the file's
  // time, the start's records hold the forcing of that time, as the run that
  // wrote the file had it after its step to that time.
  if (flow_step_hooks.MET_EVAL) flow_step_hooks.MET_EVAL();
  DIAG_MESSAGE(" ", " " + std::string("  Hot Start Time:   ") + fmt_F(h.start_time, 10, 3) + " hours",
               " " + std::string("  Last Output Time: ") + fmt_F(h.last_output_time, 10, 3) + " hours");
  const float gi = flow_settings.gravinv, g = flow_settings.GRAVITY;
  const float dd = flow_settings.DRYING_DEPTH;
  const int n = grid_sizes.NCELLS;
  for (int i = 1; i <= n; ++i) {
    const float hh = f.p(i) * gi - grid.zb(i);
    const bool dry = h.wet_read ? f.iwet(i) != 1 : hh < dd + 1.0e-5f;
    if (dry) {
      f.h(i) = h.wet_read ? std::max(hh, dd) : dd;
      if (!h.wet_read) {
        f.u(i) = 0.0f;
        f.v(i) = 0.0f;
      }
      // A dry cell holds the water the file's level gives it above its bed,
      // none where that level is below its bed (dry land under the plane of
      // a tilted surface): its level is raised to the bed, never above it.
      // Written a film just under the drying depth, every dry cell of a
      // closed bowl held water the file did not give, that the level of the
      // rising side took up as it wetted them.
      if (!h.pres_read) f.p(i) = std::max(f.p(i), g * grid.zb(i));
      f.iwet(i) = 0;
      f.eta(i) = -999.0f;
    } else {
      f.h(i) = hh;
      f.eta(i) = f.p(i) * gi;
      f.iwet(i) = 1;
    }
    f.uv(i) = std::sqrt(f.u(i) * f.u(i) + f.v(i) * f.v(i));
  }
  // The file holds the active cells only: every ghost cell beyond the grid's
  // edge takes its cell's state (a cross-shore boundary's level and flow
  // start from the ghosts; left at the set-up's still water they would drive
  // a current along the boundary). A file with the stored state replaces
  // them after this.
  each_ghost([&f, dd](int i, int g) {
    f.p(g) = f.p(i);
    f.eta(g) = f.eta(i);
    f.h(g) = std::max(f.p(i) * flow_settings.gravinv - grid.zb(g), dd);
    f.u(g) = f.u(i);
    f.v(g) = f.v(i);
    f.uv(g) = f.uv(i);
    f.iwet(g) = f.iwet(i);
  });
  // A cross-shore boundary's alongshore current (the velocity its ghost
  // cells take) is relaxed each step from where the step before left it, so
  // it carries the run's past, which the file does not hold. Started from
  // rest it would hold back the current along the boundary for hours and
  // shift the salinity fronts that meet it; it starts from the current of
  // the cells inside the boundary, as the ghosts do.
  for (BC_XSHORE_TYPE& r : bnd.bcxshore) {
    const std::size_t m = std::min({r.cells.size(), r.ubnd.size(), r.vbnd.size()});
    for (std::size_t j = 1; j <= m; ++j) {
      const int c = r.cells(j);
      const float wet = f.iwet(c) != 0 ? 1.0f : 0.0f;
      r.ubnd(j) = wet * f.u(c);
      r.vbnd(j) = wet * f.v(c);
    }
  }
  FLOW_UPDATE();
  if (h.conc_missing && sediment_on()) HOTSTART_EQUILIBRIUM();
  else if (sediment_on()) HOTSTART_START_TOTALS();
  DIAG_MESSAGE("*** Hot Start Initialization Complete ***");
}


namespace {

// Reads the arrays of `group` when every one of them is in the file with
// the size this run gives it: 1 all read, 0 the group absent (nothing
// read), -1 a read that failed. A group the file holds is the writer's
// whole record of that state: an array of it that is missing, of another
// size or not a finite number stops the run naming it.
int state_read(hid_t fid, const char* group, const std::vector<StateArray>& arrays) {
  const bool held = stored_state_holds(fid, group);
  for (const StateArray& a : arrays) {
    if (a.n == 0) continue;
    const std::string path = std::string(group) + a.name;
    hid_t ds = -1;
    H5E_BEGIN_TRY { ds = H5Dopen2(fid, path.c_str(), H5P_DEFAULT); }
    H5E_END_TRY;
    if (ds < 0) {
      if (held) damaged_state(path, "The dataset is missing.");
      return 0;
    }
    const hid_t space = H5Dget_space(ds);
    hsize_t dims = 0;
    const int rank = H5Sget_simple_extent_ndims(space);
    const bool fits = rank == 1 && H5Sget_simple_extent_dims(space, &dims, nullptr) == 1 && dims == a.n;
    H5Sclose(space);
    H5Dclose(ds);
    if (!fits && held)
      damaged_state(path, rank == 1 ? "It holds " + std::to_string(dims) + " values; this run needs " +
                                          std::to_string(a.n) + "."
                                    : "It is not a list of values.");
    if (!fits) return 0;
  }
  for (const StateArray& a : arrays) {
    if (a.n == 0) continue;
    const std::string path = std::string(group) + a.name;
    const hid_t ds = H5Dopen2(fid, path.c_str(), H5P_DEFAULT);
    const bool ok = ds >= 0 && H5Dread(ds, native_type(a), H5S_ALL, H5S_ALL, H5P_DEFAULT, values(a)) >= 0;
    if (ds >= 0) H5Dclose(ds);
    if (!ok) return -1;
    for (std::size_t k = 0; k < a.n && !a.i; ++k) {
      const double x = a.f ? double(a.f[k]) : a.d[k];
      if (!std::isfinite(x))
        damaged_state(path, "Value " + std::to_string(k + 1) + " is not a finite number: " + free_double(x) + ".");
    }
  }
  return 1;
}

}  // namespace

int HOTSTART_COUPLING_READ(const std::vector<OUT_RAW_ARRAY>& arrays) {
  const HOTSTART_SETTINGS& h = hotstart;
  if (h.coldstart || !input_check(h.ic_file, h.ic_card, input_bytes::hdf5)) return 0;
  const hid_t fid = ic_held();
  if (fid < 0) return 0;
  const int st = state_read(fid, kCouplingGroup, arrays);
  if (st < 0) DIAG_ERROR("Could not read the wave coupling state of the hot-start file", "  File: " + h.ic_file);
  return st;
}

namespace {

// The kept matrices of the solvers (sized here after their flags) into
// ILU_KEPT; 1 read, 0 the file holds none (the solvers start without kept
// factors), -1 a read failed.
int kept_factors_read(hid_t fid) {
  for (ILU_KEPT& k : solver.ilu_kept) k.valid = false;
  const int r = state_read(fid, kFactorsGroup, carried_factor_flags());
  if (r != 1) return r;
  const auto na = static_cast<std::size_t>(std::max(grid_sizes.NCELLS, 0));
  const auto nf = static_cast<std::size_t>(std::max(grid_sizes.NMAXFACES, 0));
  for (std::size_t e = 0; e < kKeptSlots; ++e) {
    ILU_KEPT& k = solver.ilu_kept[e];
    k.valid = kept_flags[2 * e] == 1 && na > 0;
    k.iterations = kept_flags[2 * e + 1];
    if (!k.valid) continue;
    k.acoef.assign(na * nf, 0.0f);
    k.ap.assign(na, 0.0f);
  }
  const int m = state_read(fid, kFactorsGroup, carried_factor_matrices());
  if (m != 1)
    for (ILU_KEPT& k : solver.ilu_kept) k.valid = false;
  return m;
}

}  // namespace

namespace {

// The groups of the stored state that a file may lack (a file of an earlier
// writer, without the list of its stored state), each with what starts
// anew in the continued run. The structures, the wave coupling, the
// running statistics and the dredging say so each on their own.
struct STATE_GROUP_ROW {
  const char* group;
  bool (*carried)();
  const char* anew;
};
const STATE_GROUP_ROW kStateGroups[] = {
    {kStateGroup, [] { return true; },
     "the flow starts from the file's levels and velocities; the state below is not taken either"},
    {kSalinityGroup, [] { return !carried_salinity().empty(); }, "the salinity starts from the file's salinity dataset"},
    {kSalinityBoundaryGroup, [] { return !carried_salinity_boundary().empty(); },
     "the salinity boundaries blend from the file's salinity, not from that of the cold start"},
    {kSedimentGroup, [] { return !carried_sediment().empty(); },
     "the sediment starts from the file's concentrations and bed"},
    {kSedimentBalanceGroup, [] { return !carried_sediment_balance().empty(); },
     "the sediment balance report's lines start at this run's start"},
    {kControlGroup, [] { return true; }, "the time step's control starts without the last step's residuals"},
    {kStepCutGroup, [] { return true; },
     "a step at the iteration limit is cut as though no step before it had been kept there"},
    {kStepBackGroup, [] { return true; },
     "the steps go on at their length though a halving that did not help had shortened them"},
    {kStepHoldGroup, [] { return true; },
     "the steps go back to a length whose attempt at the iteration limit was halved without a stay"},
    {kPondingGroup, [] { return true; },
     "whether water cut off from the boundaries stands is judged anew from the file's state"},
    {kFrontGroup, [] { return !carried_fronts().empty(); },
     "the thin edges of the fronts start at the edges of their cells"},
    {kWaveBedGroup, [] { return !carried_wave_bed().empty(); }, "the wave grid's bed is taken from the set-up"},
    {kBedFrictionGroup, [] { return !carried_bed_friction().empty(); },
     "the bed friction and slopes are formed anew on the moved bed"},
    {kFactorsGroup, [] { return true; }, "the solvers form their kept factors anew"},
};

// One warning for a file of an earlier writer, with its list of contents
// or without: the groups it lacks and what starts anew.
void warn_lacked_groups(hid_t fid, const std::string& file, bool listed) {
  std::vector<std::string> lines;
  for (const STATE_GROUP_ROW& row : kStateGroups) {
    // A listed file without the sediment balance sums is told of them on
    // their own (its run may have kept no report).
    if (listed && std::string_view(row.group) == kSedimentBalanceGroup) continue;
    if (row.carried() && !stored_state_holds(fid, row.group))
      lines.push_back("  " + std::string(row.group) + ": " + row.anew + ".");
  }
  if (lines.empty()) return;
  lines.insert(lines.begin(), "The hot-start file lacks part of the stored state (" +
                                  std::string(listed ? "its writer, an earlier version or a run without them, "
                                                       "stored no such groups"
                                                     : "it has no list of its contents") +
                                  "): " + file);
  lines.push_back("  The continued run differs from an uninterrupted run.");
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  diag_warning_lines(std::span<const std::string_view>(views));
}

}  // namespace

bool HOTSTART_STATE_RESTORE() {
  HOTSTART_SETTINGS& h = hotstart;
  h.state_read = false;
  if (h.coldstart || !input_check(h.ic_file, h.ic_card, input_bytes::hdf5)) return false;
  const hid_t fid = ic_held();
  if (fid < 0) return false;
  // Every array present with this run's size, or none is taken (a file of
  // another grid or an older writer: the state read above stands). The
  // salinity levels likewise, when the flow state is taken (a file of a
  // run without salinity: the salinity starts from its dataset).
  const int flow_read = state_read(fid, kStateGroup, carried_state());
  // A file of an earlier writer lacks the groups of later ones, whether it
  // lists its contents or not.
  if (file_holds(fid, kRestartGroup)) warn_lacked_groups(fid, h.ic_file, file_holds(fid, kContentsPath));
  // The boundaries' start levels go with the flow state: without them the
  // ramp would blend from levels no run had.
  if (flow_read == 1 && !carried_boundary().empty() && !stored_state_holds(fid, kBoundaryGroup)) {
    DIAG_ERROR("The hot-start file holds the flow state but not the boundaries' state: " + h.ic_file,
               "  Dataset: " + std::string(kBoundaryGroup),
               "  The boundaries' start levels, from which their ramp blends, cannot be formed again.",
               "  Continue from a whole hot-start file of this run, or start from its levels with",
               "  INITIAL_STARTUP_FILE of a file without the group Restart.");
  }
  const int sal_read = flow_read == 1 ? state_read(fid, kSalinityGroup, carried_salinity()) : 0;
  // The sediment state likewise, unless the file lacks the concentrations
  // (the sediment then starts at equilibrium with the flow read).
  const std::vector<StateArray> sed = carried_sediment();
  const int sed_read = flow_read == 1 && !h.conc_missing && !sed.empty() ? state_read(fid, kSedimentGroup, sed) : 0;
  // The boundaries', structures' and wave bed's state likewise, each group
  // on its own (a file of an earlier writer lacks them: the set-up's stand).
  int other_read = 0;
  if (flow_read == 1)
    for (const auto& [group, arrays] : {std::pair{kControlGroup, carried_control()},
                                        std::pair{kStepCutGroup, carried_step_cut()},
                                        std::pair{kStepBackGroup, carried_step_back()},
                                        std::pair{kStepHoldGroup, carried_step_hold()},
                                        std::pair{kFrontGroup, carried_fronts()},
                                        std::pair{kLevelGroup, carried_levels()},
                                        std::pair{kBoundaryGroup, carried_boundary()},
                                        std::pair{kSalinityBoundaryGroup, carried_salinity_boundary()},
                                        std::pair{kStructGroup, carried_structures()},
                                        std::pair{kWaveBedGroup, carried_wave_bed()}})
      if (!arrays.empty()) {
        const int r = state_read(fid, group, arrays);
        other_read = std::min(other_read, r);
        // The structures' state changes what flows through them; a file
        // without it (its run had none, or an earlier writer's) starts them
        // from the set-up.
        if (r == 0 && std::string(group) == kStructGroup)
          DIAG_WARNING("The hot-start file holds no state of the structures (Restart/Structures): " + h.ic_file,
                       "  The gates, weirs and culverts start from their set-up state; their discharges",
                       "  differ from those of an uninterrupted run.");
      }
  // The run's ponding as it had it, in place of the set-up's judgement made
  // on the file's state (a file of an earlier writer: the set-up's stands).
  const int ponding_read = flow_read == 1 ? state_read(fid, kPondingGroup, carried_ponding()) : 0;
  if (ponding_read == 1)
    flow_settings.WATER_PONDING = flow_settings.WATER_PONDING_CARD || ponding_forced != 0;
  other_read = std::min(other_read, ponding_read);
  const std::vector<StateArray> bed_friction = carried_bed_friction();
  const int bed_friction_read =
      flow_read == 1 && !bed_friction.empty() ? state_read(fid, kBedFrictionGroup, bed_friction) : 0;
  other_read = std::min(other_read, bed_friction_read);
  const int factors_read = flow_read == 1 ? kept_factors_read(fid) : 0;
  other_read = std::min(other_read, factors_read);
  // The sediment balance report's sums, on their own (after the bed is
  // read): a file without them starts the report at this run's start.
  const std::vector<StateArray> balance = carried_sediment_balance();
  const int balance_read = balance.empty() ? 1 : state_read(fid, kSedimentBalanceGroup, balance);
  other_read = std::min(other_read, balance_read);
  // A file without its list of contents has said so with the other groups.
  const bool said = file_holds(fid, kRestartGroup) && !file_holds(fid, kContentsPath);
  if (balance_read == 0) {
    if (!said)
      DIAG_WARNING("The hot-start file holds no sediment balance sums (Restart/SedimentBalance): " + h.ic_file,
                   "  The sediment balance report's lines start at this run's start.");
    if (out_hooks.sed_balance_anew) out_hooks.sed_balance_anew();
  }
  if (factors_read == 1) SOLVER_KEPT_RESTORE();
  if (sed_read == 1 && out_hooks.sed_carried_taken) out_hooks.sed_carried_taken();
  if (flow_read < 0 || sal_read < 0 || sed_read < 0 || other_read < 0)
    DIAG_ERROR("Could not read the flow state of the hot-start file", "  File: " + h.ic_file);
  if (flow_read == 0) return false;
  // The first run went on from this state with the friction of the step's
  // end and the shift of the time levels. With sediment, or dredging, the
  // bed moved after that friction was formed: the file holds it as it was.
  DER_REFRESH(flow.iwet);
  if (sed_read != 1 && bed_friction_read != 1) FRIC_EVAL();
  FLOW_UPDATE();
  h.state_read = true;
  return true;
}

namespace {

std::pair<void*, std::size_t> raw_bytes(const OUT_RAW_ARRAY& a) {
  if (a.f) return {a.f, a.n * sizeof(float)};
  if (a.i) return {a.i, a.n * sizeof(int)};
  return {a.d, a.d ? a.n * sizeof(double) : 0};
}

}  // namespace

OUT_RAW_KEPT OUT_RAW_KEEP(const std::vector<OUT_RAW_ARRAY>& arrays) {
  OUT_RAW_KEPT kept(arrays.size());
  for (std::size_t j = 0; j < arrays.size(); ++j) {
    const auto [p, size] = raw_bytes(arrays[j]);
    kept[j].resize(size);
    if (size > 0) std::memcpy(kept[j].data(), p, size);
  }
  return kept;
}

void OUT_RAW_PUT_BACK(const std::vector<OUT_RAW_ARRAY>& arrays, const OUT_RAW_KEPT& kept,
                      std::initializer_list<const float*> skip) {
  for (std::size_t j = 0; j < arrays.size() && j < kept.size(); ++j) {
    const float* f = arrays[j].f;
    if (f && std::find(skip.begin(), skip.end(), f) != skip.end()) continue;
    const auto [p, size] = raw_bytes(arrays[j]);
    if (size > 0 && size == kept[j].size()) std::memcpy(p, kept[j].data(), size);
  }
}

}  // namespace vrx
