// The services through which the output area reaches the areas above it:
// which groups the run computes, their fields, the sediment state of a
// hot-start file and the coupling's.
#include "program/output_hooks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "coupling/steering.h"
#include "dredging/dredging.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "met/met.h"
#include "salinity/salinity.h"
#include "sediment/sed_balance.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_init.h"
#include "sediment/sediment.h"
#include "structures/structures.h"

namespace vrx {

namespace output_hooks {

namespace {

Array1<float>* writable(Array1<float>& a) { return a.empty() ? nullptr : &a; }
Array2<float>* writable(Array2<float>& a) { return a.empty() ? nullptr : &a; }

}  // namespace

// Sediment (with the bed composition of several size classes), salinity,
// their transport-rate list, waves and wind are served when the run has
// them. The sediment-fraction group has no datasets: it stays off.
bool group_served(int k) {
  switch (k) {
    case G_SED: return sed_params.sedtrans;
    // The bed moves with sediment transport and with dredging.
    case G_MORPH: return sed_params.sedtrans || dredge_data.dredging;
    case G_BEDCOMP: return sed_params.sedtrans && sed_params.nsed > 1;
    case G_SALT: return salinity.saltrans;
    case G_TRANS: return sed_params.sedtrans || salinity.saltrans;
    case G_WAVE: return steering.run_mode >= 3 || steering.const_wave_on;
    case G_MET: {
      const WIND_FORCING& w = wind_forcing;
      return w.WIND_CURVE_ON || w.WIND_FIELD_ON || w.METSTA_WIND_ON;
    }
    default: return false;
  }
}

const Array1<float>* present(const Array1<float>& a) { return a.size() > 0 ? &a : nullptr; }

const Array1<float>* field(OutField f) {
  const WAVE_FORCING& wf = wave_forcing;
  const WIND_FORCING& w = wind_forcing;
  switch (f) {
    case OutField::Salinity: return present(salinity.sal);
    case OutField::WaveHeight: return present(wf.Whgt);
    case OutField::WavePeriod: return present(wf.Wper);
    case OutField::WaveLength: return present(wf.Wlen);
    case OutField::WaveDirX: return present(wf.wunitx);
    case OutField::WaveDirY: return present(wf.wunity);
    case OutField::WaveStrX: return present(wf.wavestrx);
    case OutField::WaveStrY: return present(wf.wavestry);
    case OutField::WaveOrbVel: return present(wf.Worb);
    case OutField::WaveDiss: return present(wf.wdiss);
    case OutField::WaveBreak: return present(wf.wbrk);
    case OutField::WaveAngle: return present(wf.Wang);
    case OutField::WindX: return present(w.uwind);
    case OutField::WindY: return present(w.vwind);
    case OutField::WindStressX: return met_output_stress(false);
    case OutField::WindStressY: return met_output_stress(true);
    case OutField::AtmPressure: return present(w.pressatm);
    case OutField::AtmPressureGradX:
    case OutField::AtmPressureGradY: {
      const Array1<float>& g = f == OutField::AtmPressureGradX ? w.dpatmx : w.dpatmy;
      if (g.size() > 0 || !w.PRES_CURVE_ON || w.pressatm.size() == 0) return present(g);
      // A pressure curve gives every cell one pressure: its gradient is zero.
      Array1<float>& zero = output_hooks_data.uniform_gradient;
      if (zero.size() != w.pressatm.size()) zero.assign(w.pressatm.size(), 0.0f);
      return &zero;
    }
    case OutField::SedConc: return present(sed_cell.Ct);
    case OutField::SedCapacity: return present(sed_cell.Ctstar);
    case OutField::SedTransX: return present(sed_cell.qtx);
    case OutField::SedTransY: return present(sed_cell.qty);
    case OutField::SedFracSusp: return present(sed_cell.rs);
    case OutField::SedAlphat: return present(sed_cell.alphat);
    case OutField::SedConcRes: return present(sed_cell.Ctres);
    case OutField::SedD50: return present(sed_cell.d50);
    case OutField::SedD90: return present(sed_cell.d90);
    case OutField::SedAdaptLenSusp: return present(sed_cell.vLsus);
    case OutField::SedAdaptLenTotal: return present(sed_cell.vLtot);
    case OutField::Roller: return present(wf.roller);
    case OutField::RollerStressX: return present(roller_flow.rollstrx);
    case OutField::RollerStressY: return present(roller_flow.rollstry);
    case OutField::RollerDiss: return present(roller_flow.rolldiss);
    case OutField::SalinityResidual: return present(salinity.rsal);
    case OutField::BedRemainder: {
      const Array1<double>& c = sed_step.zb_carry;
      if (!sed_params.sedtrans || c.size() == 0) return nullptr;
      Array1<float>& rem = output_hooks_data.bed_remainder;
      rem.assign(c.size(), 0.0f);
      for (std::size_t i = 1; i <= c.size(); ++i) rem(i) = static_cast<float>(c(i));
      return &rem;
    }
  }
  return nullptr;
}

OUT_MET_SOURCES met_sources() {
  const WIND_FORCING& w = wind_forcing;
  OUT_MET_SOURCES s;
  // One wind for every reader: the curve's when one is on.
  s.wind_fields = w.WIND_FIELD_ON && !w.WIND_CURVE_ON;
  s.met_stations = w.METSTA_WIND_ON && !w.WIND_CURVE_ON;
  s.stress_file = w.WIND_FIELD_ON && w.MET_FILE_TYPE == 7;
  s.wind_curve = w.WIND_CURVE_ON;
  s.curve_u = w.WIND_CONST_U;
  s.curve_v = w.WIND_CONST_V;
  s.curve_taux = w.WIND_CONST_TAUX;
  s.curve_tauy = w.WIND_CONST_TAUY;
  s.pressure_fields = w.PRES_FIELD_ON;
  s.pressure_curve = w.PRES_CURVE_ON;
  return s;
}

const Array2<float>* class_field(OutClassField f) {
  const Array2<float>* a = nullptr;
  switch (f) {
    case OutClassField::Conc: a = &sed_cell.Ctk; break;
    case OutClassField::Capacity: a = &sed_cell.Ctkstar; break;
    case OutClassField::LayerThickness: a = &sed_cell.db; break;
    case OutClassField::WaveSedTrans: a = &sed_cell.Qws; break;
    case OutClassField::TotalLoadCorr: a = &sed_cell.btk; break;
    case OutClassField::SuspLoadCorr: a = &sed_cell.bsk; break;
  }
  return a && !a->empty() ? a : nullptr;
}

OUT_SED_INFO sed_info() {
  OUT_SED_INFO s;
  s.nsed = sed_params.nsed;
  s.nlay = sed_params.nlay;
  s.exner = sed_params.SED_TRAN_FORMULATION == 3;
  s.d16_d50_d84 = sed_params.layer1_input == 2;
  return s;
}

const Array2<float>* layer_fractions(int layer) {
  if (layer < 1 || layer > static_cast<int>(sed_cell.pbk.size())) return nullptr;
  const Array2<float>& a = sed_cell.pbk[static_cast<std::size_t>(layer - 1)];
  return a.empty() ? nullptr : &a;
}

OUT_HS_STATE hs_state() {
  OUT_HS_STATE s;
  if (salinity.saltrans) {
    s.sal = writable(salinity.sal);
    s.sal1 = writable(salinity.sal1);
    s.sal2 = writable(salinity.sal2);
    for (SAL_BC_TYPE& b : salinity.SAL_BC_LIST) s.sal_start.push_back(&b.sal_start);
  }
  if (sed_params.sedtrans) {
    SED_CELL_DATA& c = sed_cell;
    s.conc = writable(c.Ctk);
    s.conc1 = writable(c.Ctk1);
    s.conc_eq = writable(c.Ctkstar);
    s.thickness = writable(c.db);
    s.thickness1 = writable(c.db1);
    s.fractions = &c.pbk;
    s.fractions1 = writable(c.pbk1);
    s.zb1 = writable(c.zb1);
    s.max_thickness = sed_params.dbmax;
    s.mix_thickness = sed_params.dbmix;
    s.capacity = writable(c.CtstarP);
    s.diam = writable(sed_class.diam);
    s.bounds = writable(sed_class.bounds);
    s.logbounds = &sed_class.logdiamlim;
    s.d50 = writable(c.d50);
    s.d90 = writable(c.d90);
    s.sigma1 = sed_params.layer1_sigma;
  }
  return s;
}

bool percentile(int p, Array1<float>& d) {
  const auto& list = SED_PARAMS::pcents;
  for (std::size_t j = 0; j < list.size(); ++j)
    if (list[j] == p) {
      if (!sed_params.pcents_used[j]) return false;
      SEDPERCENTILE(p, d);
      return true;
    }
  return false;
}

// The sediment state of an exact continuation: every per-cell and
// per-(cell, class) field of the sediment area with its earlier levels, the
// bed composition, the bed with its slopes and rounding remainders, the
// grain sizes the friction reads and whether the bed was moving.
std::vector<OUT_RAW_ARRAY> sed_carried() {
  std::vector<OUT_RAW_ARRAY> v;
  SED_CELL_DATA& c = sed_cell;
  auto add1 = [&v](const std::string& name, Array1<float>& a) {
    if (!a.empty()) v.push_back({name, a.data(), nullptr, nullptr, a.size()});
  };
  auto add2 = [&v](const std::string& name, Array2<float>& a) {
    if (!a.empty()) v.push_back({name, a.data(), nullptr, nullptr, a.n1() * a.n2()});
  };
  auto addd = [&v](const std::string& name, Array1<double>& a) {
    if (!a.empty()) v.push_back({name, nullptr, nullptr, a.data(), a.size()});
  };
  add1("d50", c.d50), add1("d90", c.d90), add1("Ct", c.Ct), add1("Ctstar", c.Ctstar), add1("rs", c.rs);
  add1("qtx", c.qtx), add1("qty", c.qty), add1("Ctkres", c.Ctkres), add1("Ctres", c.Ctres), add1("dzb", c.dzb);
  add1("zb1", c.zb1), add1("alphat", c.alphat), add1("vLtot", c.vLtot), add1("vLbed", c.vLbed);
  add1("vLsus", c.vLsus), add1("wscell", c.wscell);
  add2("Ctk", c.Ctk), add2("Ctk1", c.Ctk1), add2("Ctk2", c.Ctk2), add2("Ctkstar", c.Ctkstar);
  add2("CtstarP", c.CtstarP), add2("rsk", c.rsk), add2("epsvk", c.epsvk), add2("Crefk", c.Crefk);
  add2("dCtkx", c.dCtkx), add2("dCtky", c.dCtky), add2("btk", c.btk), add2("btk1", c.btk1), add2("btk2", c.btk2);
  add2("bsk", c.bsk), add2("ubk", c.ubk), add2("Sb", c.Sb), add2("qbk", c.qbk), add2("varsigma", c.varsigma);
  add2("Qws", c.Qws), add2("QwsP", c.QwsP), add2("dzbk", c.dzbk), add2("pbk1", c.pbk1), add2("pbkex", c.pbkex);
  add2("db", c.db), add2("db1", c.db1);
  for (std::size_t l = 0; l < c.pbk.size(); ++l) add2("pbk_layer" + std::to_string(l + 1), c.pbk[l]);
  addd("zb_carry", sed_step.zb_carry), addd("zb_carry1", sed_step.zb_carry1);
  add1("zb", grid.zb), add1("dzbx", grid.dzbx), add1("dzby", grid.dzby);
  add1("fric_d50", fric_sed.d50), add1("fric_d90", fric_sed.d90);
  // The friction of the flow step's end, before the bed moved under it.
  FRICTION_STATE& fr = fric;
  add1("coefman", fr.coefman), add1("cfrict", fr.cfrict), add1("z0", fr.z0), add1("uelwc", fr.uelwc);
  add1("taub", fr.taub), add1("ustar", fr.ustar), add1("spfric", fr.spfric), add1("bsfactor", fr.bsfactor);
  add1("ksripple", fr.ksripple), add1("ksmegaripple", fr.ksmegaripple), add1("ksdune", fr.ksdune);
  add1("ksgrain", fr.ksgrain), add1("kstransport", fr.kstransport);
  int& morph = output_hooks_data.morph_active;
  morph = sed_params.MORPH_ACTIVE ? 1 : 0;
  v.push_back({"morph_active", nullptr, &morph, nullptr, 1});
  return v;
}
void sed_carried_taken() {
  sed_params.MORPH_ACTIVE = output_hooks_data.morph_active != 0;
  fric_sed.morph_active = sed_params.MORPH_ACTIVE;
}

// A start from a file without the stored sediment state: the first step
// takes the load it starts from as h Ctk / btk1, so the total-load
// correction of the step before the first is that of the starting flow (its
// friction formed by the set-up), as a running model's is the flow's at the
// end of the step before; the set-up's constant would put sand into the bed
// or take it out of nothing. The factors are formed as a step forms them;
// every other array is put back as it was (the first step forms it anew).
void sed_start_correction() {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  if (!p.sedtrans || (p.TOTAL_LOAD_CORR_METHOD != 1 && p.TOTAL_LOAD_CORR_METHOD != 2)) return;
  if (c.btk.empty() || c.btk1.n1() != c.btk.n1() || c.btk1.n2() != c.btk.n2()) return;
  const std::vector<OUT_RAW_ARRAY> carried = sed_carried();
  const OUT_RAW_KEPT kept = OUT_RAW_KEEP(carried);
  SED_HIDING();
  SED_CAPACITY();
  if (p.TRANSPORT_FORMULA != SED_LUNDTOVA) std::fill_n(c.epsvk.data(), c.epsvk.n1() * c.epsvk.n2(), 0.0f);
  if (p.TOTAL_LOAD_CORR_METHOD == 1) BTKLOGEXP();
  else BTKLOGROUSE();
  const Array2<float> start = c.btk;
  OUT_RAW_PUT_BACK(carried, kept);
  c.btk1 = start;
  if (c.btk2.n1() == start.n1() && c.btk2.n2() == start.n2()) c.btk2 = start;
}

// What the sediment balance report of a continued run goes on from: the
// cumulative records (eight doubles each, all classes first) and the bed
// its net line compares with.
std::vector<OUT_RAW_ARRAY> sed_balance_carried() {
  if (!sed_params.sedtrans || !sed_params.GLOBAL_SEDIMENT_BALANCE) return {};
  SED_BALANCE_CARRY_PREPARE();
  std::vector<OUT_RAW_ARRAY> v;
  v.push_back({"cumulative", nullptr, nullptr, &sedbal.cum.data()->storage, 8 * sedbal.cum.size()});
  v.push_back({"zb_start", nullptr, nullptr, sedbal.zb_start.data(), sedbal.zb_start.size()});
  return v;
}
void sed_balance_anew() {
  if (sed_params.sedtrans && sed_params.GLOBAL_SEDIMENT_BALANCE) SED_BALANCE_START_ANEW();
}

// The totals of a sediment state the set-up has fully sized.
void sed_totals() {
  const SED_CELL_DATA& c = sed_cell;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  for (const Array1<float>* a : {&c.Ct, &c.Ctstar, &c.rs, &c.qtx, &c.qty, &c.dzb})
    if (a->size() < nd) return;
  for (const Array2<float>* a : {&c.Ctk, &c.Ctkstar, &c.rsk, &c.dCtkx, &c.dCtky, &c.btk})
    if (a->n1() < nd) return;
  SED_TOTAL();
}

bool waves_inline() { return steering.wave_present && steering.run_mode == 3; }

bool roller_on() { return roller_data.roller_on; }

}  // namespace output_hooks

bool coupling_carries_state() {
  const STEERING_DATA& s = steering;
  return s.wave_present && !s.const_wave_on && (s.run_mode == 3 || s.run_mode == 4);
}

std::vector<OUT_RAW_ARRAY> coupling_raw(const std::vector<STEERING_RAW>& list) {
  std::vector<OUT_RAW_ARRAY> v;
  for (const STEERING_RAW& a : list) v.push_back({a.name, a.f, a.i, nullptr, a.n});
  return v;
}

namespace output_hooks {

// The coupling's counter, clock and fields, for the hot-start file.
std::vector<OUT_RAW_ARRAY> coupling_carried() {
  if (!coupling_carries_state()) return {};
  std::vector<OUT_RAW_ARRAY> v = coupling_raw(STEERING_CARRIED_CLOCK());
  for (OUT_RAW_ARRAY& a : coupling_raw(STEERING_CARRIED_FIELDS())) v.push_back(std::move(a));
  return v;
}

// The structures' discharges and gate states, for the hot-start file.
std::vector<OUT_RAW_ARRAY> struct_carried() {
  std::vector<OUT_RAW_ARRAY> v;
  for (const STRUCT_RAW& a : STRUCT_CARRIED()) v.push_back({a.name, a.f, a.i, nullptr, a.n});
  return v;
}

// The wave grid's depths that a moving bed overwrites, for the hot-start file.
std::vector<OUT_RAW_ARRAY> wave_bed_carried() {
  if (!coupling_carries_state()) return {};
  return coupling_raw(STEERING_CARRIED_BED());
}

}  // namespace output_hooks

}  // namespace vrx
