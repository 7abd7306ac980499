// The XMDF dataset writers, the output file set and the global XMDF output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <span>

#include "boundary/boundary.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/output_begin.h"
#include "base/run_files.h"
#include "base/special_functions.h"
#include "base/text_format.h"
#include "base/time.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "interp/interp.h"
#include "output/hotstart.h"
#include "output/output.h"
#include "output/stats.h"
#include "xmdf/xmdf.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

std::span<const float> span_of(const Array1<float>& a) { return {a.data(), a.size()}; }

// Field on the full grid (or the mesh nodes), -999 where no value is given.
void to_full_scal(const Array1<float>& v, std::vector<float>& full, int mask) {
  const int nfull = grid_sizes.NCELLS_FULL;
  full.assign(static_cast<std::size_t>(nfull), -999.0f);
  if (grid_sizes.NCELLS_POLY > 0) {
    Array1<float> nodes(static_cast<std::size_t>(nfull), -999.0f);
    INTERP_CELL2NODE_SCAL(v, nodes, mask == 1 ? 1 : 0, flow.iwet);
    std::copy(nodes.data(), nodes.data() + nfull, full.begin());
  } else {
    GRID_ACT2FULL_SCAL(span_of(v), full, mask == 1, std::span<const int>(flow.iwet.data(), flow.iwet.size()));
  }
}

void to_full_vec(const Array1<float>& vx, const Array1<float>& vy, std::vector<float>& full, int mask) {
  const int nfull = grid_sizes.NCELLS_FULL;
  full.assign(2 * static_cast<std::size_t>(nfull), -999.0f);
  if (grid_sizes.NCELLS_POLY > 0) {
    Array2<float> nodes(2, static_cast<std::size_t>(nfull), -999.0f);
    INTERP_CELL2NODE_VEC(vx, vy, nodes, mask == 1 ? 1 : 0, flow.iwet);
    std::copy(nodes.data(), nodes.data() + 2 * nfull, full.begin());
  } else {
    GRID_ACT2FULL_VEC(span_of(vx), span_of(vy), full, mask == 1,
                      std::span<const int>(flow.iwet.data(), flow.iwet.size()));
  }
}

std::string output_trimmed(std::string_view s) { return std::string(rtrim(s)); }

[[noreturn]] void xmdf_fatal(std::string_view what, const std::string& file, const std::string& path) {
  DIAG_ERROR(std::string(what) + path, "  File: " + file);
}

// A file held open while the datasets of one record go into it (a debug
// dump): opened at its first dataset, closed when the record ends.
struct HeldOpen {
  std::string file;
  hid_t fid = -1;
};

HeldOpen& held_open() {
  static HeldOpen h;
  return h;
}

// Opens (or creates) the file.
void open_file(const std::string& file, const std::string& path, bool vector, hid_t& fid) {
  int ierr = 0;
  if (!file_exists(file) || XMDF_FILE_OPEN(file, fid, false, ierr) < 0) {
    if (XMDF_FILE_CREATE(file, fid, false, ierr) < 0)
      xmdf_fatal(vector ? "Could not create vector dataset: " : "Could not create scalar dataset: ", file, path);
  }
}

// Closes the file unless it is held open; its status.
int close_file(hid_t fid) {
  int ierr = 0;
  if (fid == held_open().fid) return 0;
  return XMDF_FILE_CLOSE(fid, ierr);
}

// Opens the dataset in the open file; creates it with its reference time,
// null value and location when it is absent.
void open_dataset(const std::string& file, const std::string& path, std::string_view units, bool vector,
                  hid_t fid, hid_t& did) {
  int ierr = 0;
  if (XMDF_GROUP_OPEN(fid, path, did, ierr) >= 0) return;
  const int level = out_settings.xmdf_compression == 1 ? 1 : -1;
  const int st = vector ? XMDF_VECTOR_DSET_CREATE(fid, path, output_trimmed(units), "Hours", level, did, ierr)
                        : XMDF_SCALAR_DSET_CREATE(fid, path, output_trimmed(units), "Hours", level, did, ierr);
  if (st <= 0) {
    close_file(fid);
    xmdf_fatal(vector ? "Could not create vector dataset: " : "Could not create scalar dataset: ", file, path);
  }
  bool ok = XMDF_REFTIME_WRITE(did, out_settings.reftime, ierr) >= 0;
  hid_t props = -1;
  const float nullv = -999.0f;
  ok = ok && XMDF_PROPS_GROUP_CREATE(did, props, ierr) >= 0;
  ok = ok && XMDF_PROP_WRITE_FLOAT(props, "nullvalue", 1, std::span<const float>(&nullv, 1), -1, ierr) >= 0;
  if (props >= 0) XMDF_GROUP_CLOSE(props, ierr);
  if (vector)
    ok = ok && XMDF_LOCAL_COORDS_WRITE(did, ierr) >= 0 && XMDF_LOCATION_IJ_WRITE(did, 0, 0, ierr) >= 0;
  else
    ok = ok && XMDF_LOCATION_WRITE(did, 0, ierr) >= 0;
  if (!ok) {
    XMDF_GROUP_CLOSE(did, ierr);
    close_file(fid);
    xmdf_fatal("Could not write the attributes of dataset: ", file, path);
  }
}

[[noreturn]] void disk_full(const std::string& file, const std::string& path, long long bytes = 65536) {
  DIAG_ERROR("Could not write a time step of dataset: " + path, "  File: " + file,
             "  " + file_room_problem(file, bytes) + "; the steps written before this one are kept.");
}

// Reserves room for one more step beyond the end of an existing file before
// HDF5 writes into it (the file's size stays). On a full disk the run then
// stops with the file as its last complete step left it, not with a step
// half written over the file's own records.
void reserve_room(const std::string& file, const std::string& path, std::size_t values) {
  // The values, their chunk index and the time, minimum and maximum
  // entries: twice the values and 64 KB cover them with room to spare.
  const long long bytes = static_cast<long long>(8 * values + 65536);
  if (!file_reserve_room(file, bytes)) disk_full(file, path, bytes);
}

std::string held_key(const std::string& file, const std::string& path) { return file + "\n" + path; }

void write_step(const std::string& file, const std::string& path, std::string_view units, bool vector,
                float time_hours, const std::vector<float>& full) {
  // A time the dataset holds already (a continued run's start, written by
  // the run it continues) is not written twice.
  if (!out_settings.held_last.empty()) {
    const auto it = out_settings.held_last.find(held_key(file, path));
    if (it != out_settings.held_last.end()) {
      if (double(time_hours) <= it->second + 1.0e-6) return;
      out_settings.held_last.erase(it);
    }
  }
  if (out_settings.announce) OUT_ANNOUNCE(*out_settings.announce);
  hid_t fid = -1, did = -1;
  int ierr = 0;
  reserve_room(file, path, full.size());
  HeldOpen& held = held_open();
  if (held.file == file && held.fid >= 0) fid = held.fid;
  else open_file(file, path, vector, fid);
  if (held.file == file) held.fid = fid;
  open_dataset(file, path, units, vector, fid, did);
  const int n = grid_sizes.NCELLS_FULL;
  const int st = vector ? XMDF_VECTOR_STEP_WRITE(did, double(time_hours), n, 2, full, ierr)
                        : XMDF_SCALAR_STEP_WRITE(did, double(time_hours), n, full, ierr);
  const int gst = XMDF_GROUP_CLOSE(did, ierr);
  const int cst = close_file(fid);
  if (st < 0 || gst < 0 || cst < 0) {
    OUT_XMDF_RELEASE();
    disk_full(file, path);
  }
}

}  // namespace

void OUT_XMDF_HOLD(const std::string& file) {
  OUT_XMDF_RELEASE();
  held_open().file = output_trimmed(file);
}

void OUT_XMDF_RELEASE() {
  HeldOpen& held = held_open();
  const hid_t fid = held.fid;
  const std::string file = held.file;
  held = HeldOpen{};
  int ierr = 0;
  if (fid >= 0 && XMDF_FILE_CLOSE(fid, ierr) < 0)
    DIAG_ERROR("Could not write output file " + file, "  " + file_room_problem(file) + ".");
}

void OUT_XMDF_SCAL(const std::string& file, std::string_view group_path, std::string_view name,
                   const Array1<float>& values, std::string_view units, float time_hours, int mask) {
  std::vector<float> full;
  to_full_scal(values, full, mask);
  write_step(output_trimmed(file), output_trimmed(group_path) + output_trimmed(name), units, false, time_hours, full);
}

void OUT_XMDF_VEC(const std::string& file, std::string_view group_path, std::string_view name,
                  const Array1<float>& vx, const Array1<float>& vy, std::string_view units,
                  float time_hours, int mask) {
  std::vector<float> full;
  to_full_vec(vx, vy, full, mask);
  write_step(output_trimmed(file), output_trimmed(group_path) + output_trimmed(name), units, true, time_hours, full);
}

// The flow's own test of thin water, on the water the cell holds (its depth
// array holds the minimum depth for a film); the minimum depth is the drying
// depth.
bool OUT_CELL_FLOWS(int i) {
  return flow.iwet(i) == 1 && !THIN_WATER(flow.p(i) * flow_settings.gravinv - grid.zb(i), flow_settings.MIN_DEPTH);
}

namespace {

// The cells whose currents are written as their own (OUT_CELL_FLOWS), as a
// wet-flag array for the node transfer; ghosts keep their wet flag.
Array1<int> flowing_cells() {
  Array1<int> w = flow.iwet;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) w(i) = OUT_CELL_FLOWS(i) ? 1 : 0;
  return w;
}

// A mesh node left without a value by the transfer over the flowing cells
// that has a wet cell around it holds only films: at rest.
bool node_holds_film(int n) {
  for (int j = 1; j <= grid.nncell(n); ++j) {
    const int c = grid.node2cell(j, n);
    if (c >= 1 && c <= grid_sizes.NCELLS && flow.iwet(c) == 1) return true;
  }
  return false;
}

// Values of the flowing cells as they are, films at rest (0), on the full
// grid or the mesh nodes as OUT_XMDF_CURRENT describes.
void current_to_full(const Array1<float>& vx, const Array1<float>* vy, std::vector<float>& full) {
  const int nfull = grid_sizes.NCELLS_FULL;
  const std::size_t nv = vy ? 2 : 1;
  full.assign(nv * static_cast<std::size_t>(nfull), -999.0f);
  if (grid_sizes.NCELLS_POLY > 0) {
    const Array1<int> flows = flowing_cells();
    if (vy) {
      Array2<float> nodes(2, static_cast<std::size_t>(nfull), -999.0f);
      INTERP_CELL2NODE_VEC(vx, *vy, nodes, 0, flows);
      for (int n = 1; n <= grid_sizes.NNODES; ++n)
        if (nodes(1, n) == -999.0f && nodes(2, n) == -999.0f && node_holds_film(n)) nodes(1, n) = nodes(2, n) = 0.0f;
      std::copy(nodes.data(), nodes.data() + 2 * nfull, full.begin());
    } else {
      Array1<float> nodes(static_cast<std::size_t>(nfull), -999.0f);
      INTERP_CELL2NODE_SCAL(vx, nodes, 0, flows);
      for (int n = 1; n <= grid_sizes.NNODES; ++n)
        if (nodes(n) == -999.0f && node_holds_film(n)) nodes(n) = 0.0f;
      std::copy(nodes.data(), nodes.data() + nfull, full.begin());
    }
    return;
  }
  Array1<float> x = vx, y = vy ? *vy : Array1<float>();
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    if (!OUT_CELL_FLOWS(i)) {
      x(i) = 0.0f;
      if (vy) y(i) = 0.0f;
    }
  const std::span<const int> wet(flow.iwet.data(), flow.iwet.size());
  if (vy) GRID_ACT2FULL_VEC(span_of(x), span_of(y), full, false, wet);
  else GRID_ACT2FULL_SCAL(span_of(x), full, false, wet);
}

}  // namespace

void OUT_XMDF_CURRENT(const std::string& file, std::string_view group_path, std::string_view name,
                      const Array1<float>& vx, const Array1<float>& vy, std::string_view units,
                      float time_hours) {
  std::vector<float> full;
  current_to_full(vx, &vy, full);
  write_step(output_trimmed(file), output_trimmed(group_path) + output_trimmed(name), units, true, time_hours, full);
}

void OUT_XMDF_SPEED(const std::string& file, std::string_view group_path, std::string_view name,
                    const Array1<float>& speed, std::string_view units, float time_hours) {
  std::vector<float> full;
  current_to_full(speed, nullptr, full);
  write_step(output_trimmed(file), output_trimmed(group_path) + output_trimmed(name), units, false, time_hours, full);
}

namespace {

struct GroupDef {
  const char* name;
  const char* suffix;
};
constexpr GroupDef kGroups[14] = {{"", ""},
                                  {"WSE", "_wse.h5"},     {"VEL", "_vel.h5"},       {"EDDY", "_visc.h5"},
                                  {"SED", "_sed.h5"},     {"MORPH", "_morph.h5"},   {"SALT", "_salt.h5"},
                                  {"WAVE", "_wave.h5"},   {"MET", "_met.h5"},       {"TRANS", "_trans.h5"},
                                  {"BEDCOMP", "_bedcomp.h5"}, {"SEDFRAC", "_sedfrac.h5"},
                                  {"WAVEADV", "_wave.h5"}, {"FRIC", "_fric.h5"}};

void delete_stale(const std::string& f) {
  if (!file_exists(f)) return;
  if (std::remove(f.c_str()) != 0) DIAG_ERROR("Could not access output file " + f);
}

}  // namespace

void OUT_FILES_INIT() {
  OUT_SETTINGS& o = out_settings;
  const FLOW_CLOCK& c = flow_clock;
  int ierr = 0;
  XMDF_CAL_TO_JULIAN(true, c.START_YEAR, c.START_MONTH, c.START_DAY, c.START_HOUR, c.START_MINUTE,
                     c.START_SECOND, o.reftime, ierr);
  const std::string prefix = output_trimmed(o.out_path) + run_files.flow_base;
  o.tecplot_his = prefix + "_tecplot.his";
  o.tecplot_dat = prefix + "_tecplot.dat";
  o.sol_file = prefix + "_sol.h5";
  o.diag_file = prefix + "_diag.h5";
  grid_output.out_prefix = prefix;
  bound_output.out_prefix = prefix;
  for (int k = 1; k <= 13; ++k) {
    OUT_TIMELIST_TYPE& g = out_times.group[k];
    g.name = kGroups[k].name;
    g.file = run_files.input_version < 3.8f ? o.sol_file : prefix + kGroups[k].suffix;
    g.on = false;
    g.cur = 1;
  }
  // Outputs this run cannot serve: the predicted fields without a predictor
  // step, the groups of processes the run does not compute.
  if (!flow_settings.PREDICTOR_CORRECTOR) {
    o.sw[SW_PRED_WATER_DEPTH] = o.sw[SW_PRED_WATER_LEVEL] = o.sw[SW_PRED_CUR_VEL] = false;
  }
  // With waves, the wave-detail card asks for the detail fields of the wave
  // forcing; the roller's fields exist only when the roller runs.
  const bool waves = out_hooks.group_served && out_hooks.group_served(G_WAVE);
  if (waves && o.sw[SW_WAVE_DETAILS])
    for (OutSwitch sw : {SW_WAVE_DISS, SW_WAVE_BREAK_INDEX, SW_WAVE_RAD, SW_WAVE_FRAC_BREAK,
                         SW_WAVE_BOT_ORB_VEL, SW_WAVE_LENGTH, SW_ROLLER_ENERGY, SW_ROLLER_STRESS})
      o.sw[sw] = true;
  if (!out_hooks.roller_on || !out_hooks.roller_on())
    o.sw[SW_ROLLER_ENERGY] = o.sw[SW_ROLLER_STRESS] = o.sw[SW_ROLLER_DISSIPATION] = false;
  for (int k : {G_SED, G_BEDCOMP, G_SEDFRAC, G_SALT, G_TRANS, G_WAVE, G_WAVEADV, G_MET})
    if (!out_hooks.group_served || !out_hooks.group_served(k)) out_times.group[k].list = 0;
  // The bed moves with sediment transport, with dredging and with
  // bathymetry-update datasets.
  if (!bathy_update.bupd_on && (!out_hooks.group_served || !out_hooks.group_served(G_MORPH)))
    out_times.group[G_MORPH].list = 0;
  // Several size classes: the bed composition follows the morphology output
  // unless it has a list of its own. Without sediment the bed does not move.
  if (out_times.group[G_BEDCOMP].list == 0 && out_hooks.group_served && out_hooks.group_served(G_BEDCOMP))
    out_times.group[G_BEDCOMP].list = out_times.group[G_MORPH].list;
  // The morphology change is measured from the bed of the start of the run;
  // it exists where the bed moves, with sediment transport or under
  // bathymetry-update datasets.
  const bool sediment = out_hooks.group_served && out_hooks.group_served(G_SED);
  const bool bed_moves = sediment || bathy_update.bupd_on;
  if (!bed_moves) o.sw[SW_MORPH] = false;
  o.zb_start = bed_moves ? grid.zb : Array1<float>{};
  const OUT_MET_SOURCES met = out_hooks.met_sources ? out_hooks.met_sources() : OUT_MET_SOURCES{};
  if (!met.wind_fields && !met.met_stations && !met.wind_curve) {
    out_times.group[G_MET].list = 0;
    o.sw[SW_WIND_MAG] = o.sw[SW_WIND_STRESS] = o.sw[SW_WIND_STRESS_MAG] = false;
  }
  if (!met.pressure_fields && !met.pressure_curve) o.sw[SW_ATM_PRESS] = o.sw[SW_ATM_PRESS_GRAD] = false;
  if (flow_settings.SOLUTION_SCHEME != 0) o.sw[SW_PRESSURE_RESIDUALS] = o.sw[SW_VELOCITY_RESIDUALS] = false;
  if (!flow_settings.WAVE_FLUX)
    o.sw[SW_TOTAL_VEL] = o.sw[SW_TOTAL_VEL_MAG] = o.sw[SW_WAVE_VELOCITY] = o.sw[SW_WAVE_VELOCITY_MAG] = false;
  if (!o.sw[SW_TOTAL_VEL]) o.sw[SW_TOTAL_VEL_MAG] = false;
  // The bed stress and roughness follow the velocity output unless they have
  // a list of their own; with a list the roughness heights join them.
  OUT_TIMELIST_TYPE& fric_group = out_times.group[G_FRIC];
  if ((o.sw[SW_MEAN_BED_SHEAR_STRESS] || o.sw[SW_NORM_BED_ROUGH] || o.sw[SW_NORM_APP_ROUGH]) &&
      fric_group.list == 0) {
    fric_group.list = out_times.group[G_VEL].list;
    fric_group.file = out_times.group[G_VEL].file;
  }
  if (fric_group.list != 0)
    for (OutSwitch sw : {SW_ROUGHNESS_HEIGHT, SW_RIPPLE_ROUGHNESS, SW_MEGARIPPLE_ROUGHNESS, SW_DUNE_ROUGHNESS,
                         SW_GRAIN_ROUGHNESS, SW_TRANSPORT_ROUGHNESS, SW_MANNINGS})
      o.sw[sw] = true;

  for (int k = 1; k <= 13; ++k) {
    OUT_TIMELIST_TYPE& g = out_times.group[k];
    if (g.list < 1 || g.list > 4 || out_times.list[g.list].times.empty()) {
      g.on = false;
      g.times.clear();
      continue;
    }
    g.times = out_times.list[g.list].times;
    g.cur = 1;
    g.on = true;
    const int count = static_cast<int>(g.times.size());
    while (g.cur < count && double(c.TIME_HOURS) > g.times[g.cur - 1] + 0.0001) g.cur += 1;
    g.written = g.cur - 1;
    std::string dir, base, ext;
    FILE_SPLIT_PATH(g.file, dir, base, ext);
    if (dir.empty()) g.file = run_files.flow_path + g.file;
  }
  // The transport-rate list serves the sediment and salinity groups that
  // have no list of their own.
  if (out_times.group[G_TRANS].on)
    for (int k : {G_SED, G_SALT}) {
      OUT_TIMELIST_TYPE& g = out_times.group[k];
      if (g.list != 0 || !out_hooks.group_served || !out_hooks.group_served(k)) continue;
      const std::string name = g.name;
      g = out_times.group[G_TRANS];
      g.name = name;
    }
  // The wave details follow the wave group's times unless they have a list
  // of their own.
  if (out_times.group[G_WAVE].on && !out_times.group[G_WAVEADV].on && waves && o.sw[SW_WAVE_DETAILS]) {
    OUT_TIMELIST_TYPE& g = out_times.group[G_WAVEADV];
    const std::string name = g.name;
    g = out_times.group[G_WAVE];
    g.name = name;
  }
  // A cold start removes the earlier run's files and begins its own once
  // the set-up has read every input (OUTPUT_BEGIN).
  std::vector<std::string> stale;
  if (hotstart.coldstart) {
    stale.push_back(o.sol_file);
    for (int k = 1; k <= 13; ++k)
      if (out_times.group[k].on) stale.push_back(out_times.group[k].file);
    // The debug dump of failed steps: a continued run adds to it.
    stale.push_back(o.diag_file);
  }
  const float start_hours = c.TIME_HOURS;
  OUTPUT_BEGIN([stale, start_hours] {
    const OUT_SETTINGS& o = out_settings;
    for (const std::string& f : stale) delete_stale(f);
    if (o.super_files) {
      const std::string ascii = OUT_ASCII_PREFIX();
      OUT_SUPER_CREATE(ascii);
      OUT_XY_WRITE(ascii, run_files.flow_base);
      if (o.sw[SW_CELL_AREA]) OUT_ASCII_SCAL(ascii, "area", "area", grid.areap);
    }
    if (o.sw[SW_CELL_AREA])
      OUT_XMDF_SCAL(o.sol_file, o.sim_label + "/", "Cell_Area", grid.areap, "m^2", start_hours, 1);
  });
}

void OUT_FILES_CUT(double hours) {
  std::vector<std::string> files{out_settings.sol_file, out_settings.diag_file, stat_settings.file};
  for (int k = 1; k <= 13; ++k)
    if (out_times.group[k].on) files.push_back(out_times.group[k].file);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const std::string& f : files) {
    // A file begun by a write that a stop cut short goes with its journal:
    // it holds nothing whole, and the run begins it anew.
    xfaFileRecover(f);
    if (!file_exists(f)) continue;
    std::string problem;
    if (xfaFileStepsCut(f, hours, problem) < 0)
      DIAG_ERROR("Could not continue the output file " + f + ": " + problem,
                 "  A continued run cuts its output files back to the time it goes on from (" +
                     free_double(hours) + " hrs).",
                 "  Move the file away to begin it anew, or continue from the start of the run.");
  }
}

void OUT_GROUPS_RESUME(double hours, const std::vector<double>& last_of_group) {
  for (int k = 1; k <= 13; ++k) {
    OUT_TIMELIST_TYPE& g = out_times.group[k];
    if (!g.on) continue;
    // Each group from its own file: a time after the start that it holds is
    // not written again. The start's own time is due to every dataset that
    // lacks it (one created after the others, or a group sharing its file
    // with groups of other times): the writer skips it dataset by dataset.
    const double last = static_cast<std::size_t>(k) < last_of_group.size() ? last_of_group[std::size_t(k)] : -1.0;
    const int count = static_cast<int>(g.times.size());
    g.cur = 1;
    while (g.cur <= count &&
           (hours > g.times[g.cur - 1] + 0.0001 ||
            (hours < g.times[g.cur - 1] - 0.0001 && g.times[g.cur - 1] <= double(static_cast<float>(last)) + 1.0e-6)))
      g.cur += 1;
    g.written = g.cur - 1;
  }
}

void OUT_HELD_READ() {
  OUT_SETTINGS& o = out_settings;
  o.held_last.clear();
  std::vector<std::string> files{stat_settings.file};
  for (int k = 1; k <= 13; ++k)
    if (out_times.group[k].on) files.push_back(out_times.group[k].file);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  const std::string label = output_trimmed(o.sim_label);
  for (const std::string& file : files) {
    if (!file_exists(file)) continue;
    int ierr = 0;
    hid_t fid = -1, gid = -1;
    if (XMDF_FILE_OPEN(file, fid, true, ierr) < 0) continue;
    H5E_BEGIN_TRY { gid = H5Gopen2(fid, label.c_str(), H5P_DEFAULT); }
    H5E_END_TRY;
    if (gid >= 0) {
      std::vector<std::string> names;
      H5Literate(
          gid, H5_INDEX_NAME, H5_ITER_NATIVE, nullptr,
          [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
            static_cast<std::vector<std::string>*>(data)->push_back(name);
            return 0;
          },
          &names);
      for (const std::string& name : names) {
        int nt = 0;
        hid_t did = -1;
        H5E_BEGIN_TRY {
          if (XMDF_GROUP_OPEN(gid, name, did, ierr) >= 0 && XMDF_TIME_COUNT(did, nt, ierr) >= 0 && nt > 0) {
            std::vector<double> times(static_cast<std::size_t>(nt));
            if (XMDF_TIMES_READ(did, nt, times, ierr) >= 0) o.held_last[held_key(output_trimmed(file), label + "/" + name)] = times.back();
          }
          if (did >= 0) XMDF_GROUP_CLOSE(did, ierr);
        }
        H5E_END_TRY;
      }
      H5Gclose(gid);
    }
    XMDF_FILE_CLOSE(fid, ierr);
  }
}

double OUT_HELD_EARLIEST(const std::string& file) {
  double last = 1.0e30;
  const std::string prefix = held_key(output_trimmed(file), "");
  for (const auto& [key, t] : out_settings.held_last)
    if (key.starts_with(prefix)) last = std::min(last, t);
  return last;
}

void OUT_ANNOUNCE(bool& announced) {
  if (announced) return;
  announced = true;
  DIAG_MESSAGE(" ", " WRITING GLOBAL OUTPUT - " + output_trimmed(time_sec2str(flow_clock.TIME_SEC8)));
}

namespace {

// The values of one dataset at one output time: the model's own arrays, or
// arrays computed into the work arrays over the active cells 1..n.
struct OUT_VALUES {
  int n = 0;
  Array1<float> wx, wy;
  const Array1<float>* x = nullptr;
  const Array1<float>* y = nullptr;
};

// One row of a group's dataset table. The dataset is written when both
// switches are on (SW_COUNT: no switch) and the run computes its values
// (source true).
struct OUT_DATASET_ROW {
  const char* name;
  bool vector;
  const char* units;
  int mask;
  OutSwitch when, and_when;
  bool (*source)(OUT_VALUES& v);
};

const Array1<float>* xmdf_hook_field(OutField f) { return out_hooks.field ? out_hooks.field(f) : nullptr; }

bool sized(const Array1<float>* a, int n) { return a && a->size() >= static_cast<std::size_t>(n) && n > 0; }

// Points at one field of the areas above the output side.
template <OutField F>
bool from_hook(OUT_VALUES& v) {
  v.x = xmdf_hook_field(F);
  return sized(v.x, v.n);
}
template <OutField FX, OutField FY>
bool pair_from_hook(OUT_VALUES& v) {
  v.x = xmdf_hook_field(FX);
  v.y = xmdf_hook_field(FY);
  return sized(v.x, v.n) && sized(v.y, v.n);
}
// sqrt(x^2 + y^2) of a pair of fields.
template <OutField FX, OutField FY>
bool magnitude_from_hook(OUT_VALUES& v) {
  const Array1<float>* ax = xmdf_hook_field(FX);
  const Array1<float>* ay = xmdf_hook_field(FY);
  if (!sized(ax, v.n) || !sized(ay, v.n)) return false;
  for (int i = 1; i <= v.n; ++i) v.wx(i) = std::sqrt((*ax)(i) * (*ax)(i) + (*ay)(i) * (*ay)(i));
  v.x = &v.wx;
  return true;
}
bool friction_array(OUT_VALUES& v, const Array1<float>& a) {
  v.x = &a;
  return sized(v.x, v.n);
}

// q = the wave-induced transport summed over the size classes, into the
// work array wx; false when the run has no wave-induced transport.
bool wave_sed_sum(OUT_VALUES& v) {
  const Array2<float>* q = out_hooks.class_field ? out_hooks.class_field(OutClassField::WaveSedTrans) : nullptr;
  if (!q || q->n1() < static_cast<std::size_t>(v.n)) return false;
  for (int i = 1; i <= v.n; ++i) {
    float sum = 0.0f;
    for (std::size_t k = 1; k <= q->n2(); ++k) sum += (*q)(i, k);
    v.wx(i) = sum;
  }
  v.x = &v.wx;
  return true;
}

bool not_exner(OUT_VALUES&) {
  return !(out_hooks.sed_info && out_hooks.sed_info().exner);
}

// The sediment group's totals; the per-class datasets follow the two totals
// (written by write_sed).
constexpr OUT_DATASET_ROW kSedTotalRows[] = {
    {"Concentration", false, "kg/m^3", 0, SW_CONC, SW_COUNT, from_hook<OutField::SedConc>},
    {"Capacity", false, "kg/m^3", 0, SW_CAPAC, SW_COUNT,
     [](OUT_VALUES& v) { return not_exner(v) && from_hook<OutField::SedCapacity>(v); }},
};
constexpr OUT_DATASET_ROW kSedRows[] = {
    {"Total_Sediment_Transport", true, "kg/m/s", 0, SW_COUNT, SW_COUNT,
     pair_from_hook<OutField::SedTransX, OutField::SedTransY>},
    {"Fraction_Suspended", false, "none", 0, SW_FRAC_SUSP, SW_COUNT, from_hook<OutField::SedFracSusp>},
    {"Conc_Res", false, "-", 0, SW_COUNT, SW_COUNT,
     [](OUT_VALUES& v) { return diag_settings.debug_mode && from_hook<OutField::SedConcRes>(v); }},
    {"alphat", false, "", 0, SW_ADAPTATION_COEF_TOTAL, SW_COUNT, from_hook<OutField::SedAlphat>},
    {"Wave_Sed_Trans_Onshore", false, "m^2/s", 0, SW_COUNT, SW_COUNT, wave_sed_sum},
    {"Wave_Sed_Trans", true, "m^2/s", 0, SW_COUNT, SW_COUNT,
     [](OUT_VALUES& v) {
       const Array1<float>* ux = xmdf_hook_field(OutField::WaveDirX);
       const Array1<float>* uy = xmdf_hook_field(OutField::WaveDirY);
       if (!sized(ux, v.n) || !sized(uy, v.n) || !wave_sed_sum(v)) return false;
       for (int i = 1; i <= v.n; ++i) {
         v.wy(i) = v.wx(i) * (*uy)(i);
         v.wx(i) *= (*ux)(i);
       }
       v.y = &v.wy;
       return true;
     }},
};

// The morphology group: the depth, and the bed change since the start of
// the run.
constexpr OUT_DATASET_ROW kMorphRows[] = {
    {"Depth", false, "m", 1, SW_COUNT, SW_COUNT,
     [](OUT_VALUES& v) {
       if (!sized(&grid.zb, v.n)) return false;
       for (int i = 1; i <= v.n; ++i) v.wx(i) = DEPTH_GIVEN(grid.zb(i));
       v.x = &v.wx;
       return true;
     }},
    {"Morphology_Change", false, "m", 1, SW_MORPH, SW_COUNT,
     [](OUT_VALUES& v) {
       if (!OUT_MORPH_CHANGE(v.wx)) return false;
       v.x = &v.wx;
       return true;
     }},
};

// The salinity group.
constexpr OUT_DATASET_ROW kSaltRows[] = {
    {"Salinity", false, "ppt", 0, SW_COUNT, SW_COUNT, from_hook<OutField::Salinity>},
};

// The wave group, in writing order; the roller datasets when the surface
// roller runs.
constexpr OUT_DATASET_ROW kWaveRows[] = {
    {"Wave_Height", false, "m", 0, SW_COUNT, SW_COUNT, from_hook<OutField::WaveHeight>},
    {"Wave_Period", false, "s", 0, SW_COUNT, SW_COUNT, from_hook<OutField::WavePeriod>},
    {"Wave_Height_Vec", true, "m", 0, SW_COUNT, SW_COUNT,
     [](OUT_VALUES& v) {
       const Array1<float>* h = xmdf_hook_field(OutField::WaveHeight);
       const Array1<float>* ux = xmdf_hook_field(OutField::WaveDirX);
       const Array1<float>* uy = xmdf_hook_field(OutField::WaveDirY);
       if (!sized(h, v.n) || !sized(ux, v.n) || !sized(uy, v.n)) return false;
       for (int i = 1; i <= v.n; ++i) {
         v.wx(i) = (*h)(i) * (*ux)(i);
         v.wy(i) = (*h)(i) * (*uy)(i);
       }
       v.x = &v.wx;
       v.y = &v.wy;
       return true;
     }},
    {"Wave_Dissipation", false, "none", 0, SW_WAVE_DISS, SW_COUNT, from_hook<OutField::WaveDiss>},
    {"Wave_Breaking", false, "none", 0, SW_WAVE_BREAK_INDEX, SW_COUNT, from_hook<OutField::WaveBreak>},
    {"Wave_Rad_Str", true, "none", 0, SW_WAVE_RAD, SW_COUNT,
     pair_from_hook<OutField::WaveStrX, OutField::WaveStrY>},
    {"Wave_Rad_Str_Mag", false, "none", 0, SW_WAVE_RAD, SW_COUNT,
     magnitude_from_hook<OutField::WaveStrX, OutField::WaveStrY>},
    {"Wave_Bot_Orb_Vel", false, "m/s", 0, SW_WAVE_BOT_ORB_VEL, SW_COUNT, from_hook<OutField::WaveOrbVel>},
    {"Wave_Length", false, "m", 0, SW_WAVE_LENGTH, SW_COUNT, from_hook<OutField::WaveLength>},
    {"Wave_Flux_Velocity", true, "m/s", 0, SW_WAVE_VELOCITY, SW_COUNT,
     [](OUT_VALUES& v) {
       v.x = &flow.us;
       v.y = &flow.vs;
       return sized(v.x, v.n) && sized(v.y, v.n);
     }},
    {"Wave_Flux_Velocity_Magnitude", false, "m/s", 0, SW_WAVE_VELOCITY, SW_WAVE_VELOCITY_MAG,
     [](OUT_VALUES& v) {
       if (!sized(&flow.us, v.n) || !sized(&flow.vs, v.n)) return false;
       for (int i = 1; i <= v.n; ++i) v.wx(i) = std::sqrt(flow.us(i) * flow.us(i) + flow.vs(i) * flow.vs(i));
       v.x = &v.wx;
       return true;
     }},
    {"Roller_Energy", false, "", 0, SW_ROLLER_ENERGY, SW_COUNT,
     [](OUT_VALUES& v) {
       const Array1<float>* r = xmdf_hook_field(OutField::Roller);
       if (!sized(r, v.n)) return false;
       for (int i = 1; i <= v.n; ++i) v.wx(i) = 0.5f * (*r)(i);
       v.x = &v.wx;
       return true;
     }},
    {"Roller_Stress", true, "m/s", 0, SW_ROLLER_STRESS, SW_COUNT,
     pair_from_hook<OutField::RollerStressX, OutField::RollerStressY>},
    {"Roller_Dissipation", false, "", 0, SW_ROLLER_DISSIPATION, SW_COUNT, from_hook<OutField::RollerDiss>},
};

// The wind group when the wind comes from fields or met stations (mask 1).
constexpr OUT_DATASET_ROW kWindFieldRows[] = {
    {"Wind_Velocity", true, "m/s", 1, SW_COUNT, SW_COUNT, pair_from_hook<OutField::WindX, OutField::WindY>},
    {"Wind_Magnitude", false, "m/s", 1, SW_WIND_MAG, SW_COUNT,
     magnitude_from_hook<OutField::WindX, OutField::WindY>},
    {"Wind_Stress", true, "N/m^2", 1, SW_WIND_STRESS, SW_COUNT,
     pair_from_hook<OutField::WindStressX, OutField::WindStressY>},
    {"Wind_Stress_Magnitude", false, "N/m^2", 1, SW_WIND_STRESS_MAG, SW_COUNT,
     magnitude_from_hook<OutField::WindStressX, OutField::WindStressY>},
};
// The pressure datasets, after the wind in either case.
constexpr OUT_DATASET_ROW kPressureRows[] = {
    {"Atm_Pressure", false, "Pa", 1, SW_ATM_PRESS, SW_COUNT, from_hook<OutField::AtmPressure>},
    {"Atm_Pressure_GradX", false, "Pa/m", 1, SW_ATM_PRESS_GRAD, SW_COUNT, from_hook<OutField::AtmPressureGradX>},
    {"Atm_Pressure_GradY", false, "Pa/m", 1, SW_ATM_PRESS_GRAD, SW_COUNT, from_hook<OutField::AtmPressureGradY>},
};

// The bed stress and roughness group (mask 0). The bedform roughness heights
// exist only with the dynamic roughness method.
constexpr OUT_DATASET_ROW kFricRows[] = {
    {"Bed_Shear_Stress_Mean", false, "Pa", 0, SW_MEAN_BED_SHEAR_STRESS, SW_COUNT,
     [](OUT_VALUES& v) { return friction_array(v, fric.taub); }},
    {"Norm_App_Rough", false, "-", 0, SW_NORM_APP_ROUGH, SW_COUNT,
     [](OUT_VALUES& v) {
       if (!sized(&fric.uelwc, v.n) || !sized(&fric.cfrict, v.n)) return false;
       for (int i = 1; i <= v.n; ++i) v.wx(i) = FRIC_Z0_RATIO(fric.uelwc(i), flow.uv(i), fric.cfrict(i));
       v.x = &v.wx;
       return true;
     }},
    {"Norm_Rough", false, "-", 0, SW_NORM_BED_ROUGH, SW_COUNT,
     [](OUT_VALUES& v) {
       if (!sized(&fric.z0, v.n)) return false;
       // A dry cell (no depth) is masked by the writer; it gets 0 here.
       for (int i = 1; i <= v.n; ++i) v.wx(i) = flow.h(i) > 0.0f ? fric.z0(i) / flow.h(i) : 0.0f;
       v.x = &v.wx;
       return true;
     }},
    {"Roughness_Height_Total", false, "-", 0, SW_ROUGHNESS_HEIGHT, SW_COUNT,
     [](OUT_VALUES& v) {
       if (!sized(&fric.z0, v.n)) return false;
       for (int i = 1; i <= v.n; ++i) v.wx(i) = 30.0f * fric.z0(i);
       v.x = &v.wx;
       return true;
     }},
    {"Roughness_Height_Ripple", false, "-", 0, SW_RIPPLE_ROUGHNESS, SW_COUNT,
     [](OUT_VALUES& v) { return friction_array(v, fric.ksripple); }},
    {"Roughness_Height_Megaripple", false, "-", 0, SW_MEGARIPPLE_ROUGHNESS, SW_COUNT,
     [](OUT_VALUES& v) { return friction_array(v, fric.ksmegaripple); }},
    {"Roughness_Height_Dune", false, "-", 0, SW_DUNE_ROUGHNESS, SW_COUNT,
     [](OUT_VALUES& v) { return friction_array(v, fric.ksdune); }},
    {"Roughness_Height_Grain", false, "-", 0, SW_GRAIN_ROUGHNESS, SW_COUNT,
     [](OUT_VALUES& v) { return friction_array(v, fric.ksgrain); }},
    {"Roughness_Height_Transport_Current", false, "-", 0, SW_TRANSPORT_ROUGHNESS, SW_COUNT,
     [](OUT_VALUES& v) { return friction_array(v, fric.kstransport); }},
    {"Mannings_Coefficient", false, "-", 0, SW_MANNINGS, SW_COUNT,
     [](OUT_VALUES& v) { return friction_array(v, fric.coefman); }},
};

bool switch_on(OutSwitch s) { return s == SW_COUNT || out_on(s); }

void write_rows(std::span<const OUT_DATASET_ROW> rows, const std::string& file, const std::string& gp,
                OUT_VALUES& v) {
  const float t = flow_clock.TIME_HOURS;
  for (const OUT_DATASET_ROW& r : rows) {
    if (!switch_on(r.when) || !switch_on(r.and_when)) continue;
    v.x = v.y = nullptr;
    if (!r.source(v)) continue;
    if (r.vector)
      OUT_XMDF_VEC(file, gp, r.name, *v.x, *v.y, r.units, t, r.mask);
    else
      OUT_XMDF_SCAL(file, gp, r.name, *v.x, r.units, t, r.mask);
  }
}

// One class of a (cell, class) field into the work array; false when the
// field is absent or too small.
bool class_column(OutClassField f, int k, OUT_VALUES& v) {
  const Array2<float>* a = out_hooks.class_field ? out_hooks.class_field(f) : nullptr;
  if (!a || a->n1() < static_cast<std::size_t>(v.n) || a->n2() < static_cast<std::size_t>(k)) return false;
  for (int i = 1; i <= v.n; ++i) v.wx(i) = (*a)(i, k);
  v.x = &v.wx;
  return true;
}

// The sediment group: totals, then per size class its concentration and
// capacity (tag _01, _02, ...), then transport, suspended fraction, residual
// and adaptation coefficient.
void write_sed(const std::string& file, const std::string& gp, OUT_VALUES& v) {
  write_rows(kSedTotalRows, file, gp, v);
  if (out_on(SW_CONC_FRAC)) {
    const OUT_SED_INFO info = out_hooks.sed_info ? out_hooks.sed_info() : OUT_SED_INFO{};
    const float t = flow_clock.TIME_HOURS;
    for (int k = 1; k <= info.nsed; ++k) {
      const std::string tag = (k < 10 ? "_0" : "_") + std::to_string(k);
      if (class_column(OutClassField::Conc, k, v))
        OUT_XMDF_SCAL(file, gp, "Concentration" + tag, v.wx, "kg/m^3", t, 0);
      if (!info.exner && class_column(OutClassField::Capacity, k, v))
        OUT_XMDF_SCAL(file, gp, "Capacity" + tag, v.wx, "kg/m^3", t, 0);
    }
  }
  write_rows(kSedRows, file, gp, v);
}

// The bed-composition group (mask 1): the median grain size in mm, then per
// bed layer its thickness and the fractions of its size classes. A layer's
// tag is " (L)", a class's "_kk".
void write_bedcomp(const std::string& file, const std::string& gp, OUT_VALUES& v) {
  const float t = flow_clock.TIME_HOURS;
  if (const Array1<float>* d50 = xmdf_hook_field(OutField::SedD50); sized(d50, v.n)) {
    for (int i = 1; i <= v.n; ++i) v.wx(i) = 1000.0f * (*d50)(i);
    OUT_XMDF_SCAL(file, gp, "D50", v.wx, "mm", t, 1);
  }
  // The other percentiles in use, in list order, the 90th first; a name is
  // "D" and the percentile in two characters ("D 5", "D16").
  for (int p : {90, 5, 10, 16, 20, 30, 35, 40, 65, 75, 84, 95}) {
    if (!out_hooks.percentile || !out_hooks.percentile(p, v.wy)) continue;
    const Array1<float>* d = &v.wy;
    if (const Array1<float>* d90 = xmdf_hook_field(OutField::SedD90); p == 90 && sized(d90, v.n)) d = d90;
    for (int i = 1; i <= v.n; ++i) v.wx(i) = 1000.0f * (*d)(i);
    OUT_XMDF_SCAL(file, gp, std::string("D") + (p < 10 ? " " : "") + std::to_string(p), v.wx, "mm", t, 1);
  }
  if (!out_on(SW_THICKNESS) && !out_on(SW_BED_FRAC)) return;
  const OUT_SED_INFO info = out_hooks.sed_info ? out_hooks.sed_info() : OUT_SED_INFO{};
  for (int l = 1; l <= info.nlay; ++l) {
    const std::string ltag = " (" + std::to_string(l) + ")";
    if (out_on(SW_THICKNESS) && class_column(OutClassField::LayerThickness, l, v))
      OUT_XMDF_SCAL(file, gp, "Thickness" + ltag, v.wx, "m", t, 1);
    if (!out_on(SW_BED_FRAC)) continue;
    const Array2<float>* p = out_hooks.layer_fractions ? out_hooks.layer_fractions(l) : nullptr;
    if (!p || p->n1() < static_cast<std::size_t>(v.n)) continue;
    for (int k = 1; k <= info.nsed && k <= static_cast<int>(p->n2()); ++k) {
      for (int i = 1; i <= v.n; ++i) v.wx(i) = (*p)(i, k);
      OUT_XMDF_SCAL(file, gp, "Fraction" + std::string(k < 10 ? "_0" : "_") + std::to_string(k) + ltag, v.wx,
                    "none", t, 1);
    }
  }
}

// The wind group: field or station winds, else the curves' wind in every
// cell; then the pressure.
void write_met(const std::string& file, const std::string& gp, OUT_VALUES& v, bool& announced) {
  const OUT_MET_SOURCES met = out_hooks.met_sources ? out_hooks.met_sources() : OUT_MET_SOURCES{};
  const float t = flow_clock.TIME_HOURS;
  if (met.wind_fields || met.met_stations) {
    out_settings.announce = &announced;
    // A met file of wind stress holds no wind.
    write_rows(met.stress_file ? std::span<const OUT_DATASET_ROW>(kWindFieldRows).subspan(2)
                               : std::span<const OUT_DATASET_ROW>(kWindFieldRows),
               file, gp, v);
  } else if (met.wind_curve) {
    out_settings.announce = &announced;
    for (int i = 1; i <= v.n; ++i) {
      v.wx(i) = met.curve_u;
      v.wy(i) = met.curve_v;
    }
    OUT_XMDF_VEC(file, gp, "Wind_Velocity", v.wx, v.wy, "m/s", t, 1);
    const float mag = std::sqrt(met.curve_u * met.curve_u + met.curve_v * met.curve_v);
    for (int i = 1; i <= v.n; ++i) v.wx(i) = mag;
    OUT_XMDF_SCAL(file, gp, "Wind_Magnitude", v.wx, "m/s", t, 1);
  }
  write_rows(kPressureRows, file, gp, v);
}

}  // namespace

bool OUT_MORPH_CHANGE(Array1<float>& dzb) {
  const int n = grid_sizes.NCELLS;
  const Array1<float>& z0 = out_settings.zb_start;
  const std::size_t need = static_cast<std::size_t>(std::max(n, 0));
  if (n < 1 || z0.size() < need || grid.zb.size() < need || dzb.size() < need) return false;
  // The bed's rounding remainder belongs to its change: changes smaller than
  // the spacing of a 4-byte bed add up in it.
  const Array1<float>* rem = out_hooks.field ? out_hooks.field(OutField::BedRemainder) : nullptr;
  if (rem && rem->size() < need) rem = nullptr;
  for (int i = 1; i <= n; ++i) dzb(i) = (grid.zb(i) - z0(i)) + (rem ? (*rem)(i) : 0.0f);
  return true;
}

bool OUT_VOLUME_ERROR(Array1<float>& pct) {
  const FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  if (n < 1 || pct.size() < nd || f.h.size() < nd || f.h1.size() < nd || f.flux.n2() < nd ||
      grid.areap.size() < static_cast<std::size_t>(n))
    return false;
  FLOW_VOLRES(pct);
  // The step's volume residual as a percentage of the water the cell holds;
  // a cell without water holds no error (the writer masks it).
  for (int i = 1; i <= n; ++i) {
    const float vol = f.h(i) * grid.areap(i);
    pct(i) = vol > 0.0f ? 100.0f * pct(i) / vol : 0.0f;
  }
  return true;
}

bool OUT_VELOCITY_CURVATURES(Array1<float>& uxx, Array1<float>& uyy, Array1<float>& vxx, Array1<float>& vyy) {
  const FLOW_STATE& f = flow;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  const DER_OP_TYPE& op = DER_OP_FLOW;
  if (nd == 0 || op.ncx.size() < static_cast<std::size_t>(grid_sizes.NCELLS) || f.dux.size() < nd ||
      f.duy.size() < nd || f.dvx.size() < nd || f.dvy.size() < nd)
    return false;
  for (Array1<float>* a : {&uxx, &uyy, &vxx, &vyy})
    if (a->size() < nd) return false;
  CURVXY(op, f.dux, f.duy, uxx, uyy);
  CURVXY(op, f.dvx, f.dvy, vxx, vyy);
  return true;
}

bool OUT_STREAMWISE_CURVATURE(Array1<float>& curv) {
  const FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  if (n < 1 || curv.size() < nd || f.u.size() < nd || f.v.size() < nd || f.dux.size() < nd ||
      f.duy.size() < nd || f.dvx.size() < nd || f.dvy.size() < nd)
    return false;
  // The curvature of the current's streamlines: the wave mass flux is taken
  // off the velocity when the flow carries it. The curvature's denominator
  // is the cube of the current's speed, so the squared speed is passed.
  const bool wflux = flow_settings.WAVE_FLUX && f.us.size() >= nd && f.vs.size() >= nd;
  for (int i = 1; i <= n; ++i) {
    const float u = wflux ? f.u(i) - f.us(i) : f.u(i);
    const float v = wflux ? f.v(i) - f.vs(i) : f.v(i);
    curv(i) = PHYS_STREAMLINE_CURV(u, v, u * u + v * v, f.dux(i), f.duy(i), f.dvx(i), f.dvy(i));
  }
  return true;
}

void OUT_XMDF_GLOBAL(bool& announced) {
  const OUT_SETTINGS& o = out_settings;
  const std::string gp = output_trimmed(o.sim_label) + "/";
  FLOW_STATE& f = flow;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  const int n = grid_sizes.NCELLS;
  Array1<float> w1(nd, 0.0f), w2(nd, 0.0f), w3, w4;
  auto sized = [nd](const Array1<float>& a) { return a.size() >= nd && nd > 0; };
  // A group announces its output time at its first dataset written: a
  // continued run's start that every dataset holds already says nothing.
  struct AnnounceReset {
    ~AnnounceReset() { out_settings.announce = nullptr; }
  } announce_reset;

  if (OUT_TIME_CHECK(G_WSE)) {
    out_settings.announce = &announced;
    const std::string& file = out_times.group[G_WSE].file;
    const float t = flow_clock.TIME_HOURS;
    Array1<float> level = f.eta;
    LEVELS_OUT(level);
    OUT_XMDF_SCAL(file, gp, "Water_Elevation", level, "m", t, 0);
    if (out_on(SW_PRESSURE_RESIDUALS) && sized(f.RESID_P))
      OUT_XMDF_SCAL(file, gp, "Pres_Norm_Res", f.RESID_P, "none", t, 0);
    if (out_on(SW_PRESSURE)) {
      level = f.p;
      LEVELS_OUT(level, flow_settings.GRAVITY);
      OUT_XMDF_SCAL(file, gp, "Pressure", level, "m^2/s^2", t, 1);
    }
    if (out_on(SW_TOTAL_DEPTH)) OUT_XMDF_SCAL(file, gp, "Total_Water_Depth", f.h, "m", t, 0);
    if (out_on(SW_WATER_LEVEL_GRADIENT)) {
      for (int i = 1; i <= n; ++i) {
        w1(i) = f.dpx(i) * flow_settings.gravinv;
        w2(i) = f.dpy(i) * flow_settings.gravinv;
      }
      OUT_XMDF_SCAL(file, gp, "detax", w1, "none", t, 0);
      OUT_XMDF_SCAL(file, gp, "detay", w2, "none", t, 0);
    }
    if (out_on(SW_PRESSURE_GRADIENT)) {
      OUT_XMDF_SCAL(file, gp, "dpx", f.dpx, "none", t, 1);
      OUT_XMDF_SCAL(file, gp, "dpy", f.dpy, "none", t, 1);
    }
    if (out_on(SW_PRESSURE_CORRECTION) && sized(f.pp))
      OUT_XMDF_SCAL(file, gp, "Pressure_Correction", f.pp, "m^2/s^2", t, 1);
    if (out_on(SW_PRESSURE_CORRECTION_GRADIENT) && sized(f.dppx)) {
      OUT_XMDF_SCAL(file, gp, "dppx", f.dppx, "m/s^2", t, 1);
      OUT_XMDF_SCAL(file, gp, "dppy", f.dppy, "m/s^2", t, 1);
    }
    if (out_on(SW_VOL_RES) && OUT_VOLUME_ERROR(w1)) OUT_XMDF_SCAL(file, gp, "Vol_Per_Err", w1, "", t, 0);
  }
  if (OUT_TIME_CHECK(G_VEL)) {
    out_settings.announce = &announced;
    const std::string& file = out_times.group[G_VEL].file;
    const float t = flow_clock.TIME_HOURS;
    if (out_on(SW_VEL_MAG)) OUT_XMDF_SPEED(file, gp, "Current_Magnitude", f.uv, "m/s", t);
    const bool wflux = flow_settings.WAVE_FLUX && sized(f.us);
    if (wflux) {
      for (int i = 1; i <= n; ++i) {
        w1(i) = f.u(i) - f.us(i);
        w2(i) = f.v(i) - f.vs(i);
      }
      OUT_XMDF_CURRENT(file, gp, "Current_Velocity", w1, w2, "m/s", t);
      if (out_on(SW_TOTAL_VEL)) {
        OUT_XMDF_CURRENT(file, gp, "Total_Flux_Velocity", f.u, f.v, "m/s", t);
        if (out_on(SW_TOTAL_VEL_MAG)) {
          for (int i = 1; i <= n; ++i) w1(i) = std::sqrt(f.u(i) * f.u(i) + f.v(i) * f.v(i));
          OUT_XMDF_SPEED(file, gp, "Total_Flux_Velocity_Magnitude", w1, "m/s", t);
        }
      }
    } else {
      OUT_XMDF_CURRENT(file, gp, "Current_Velocity", f.u, f.v, "m/s", t);
    }
    if (out_on(SW_VELOCITY_GRADIENT)) {
      OUT_XMDF_SCAL(file, gp, "dux", f.dux, "none", t, 0);
      OUT_XMDF_SCAL(file, gp, "duy", f.duy, "none", t, 0);
      OUT_XMDF_SCAL(file, gp, "dvx", f.dvx, "none", t, 0);
      OUT_XMDF_SCAL(file, gp, "dvy", f.dvy, "none", t, 0);
    }
    if (out_on(SW_VELOCITY_CURVATURE)) {
      w3.assign(nd, 0.0f);
      w4.assign(nd, 0.0f);
      if (OUT_VELOCITY_CURVATURES(w1, w2, w3, w4)) {
        OUT_XMDF_SCAL(file, gp, "d2udx2", w1, "1/m/s", t, 0);
        OUT_XMDF_SCAL(file, gp, "d2udy2", w2, "1/m/s", t, 0);
        OUT_XMDF_SCAL(file, gp, "d2vdx2", w3, "1/m/s", t, 0);
        OUT_XMDF_SCAL(file, gp, "d2vdy2", w4, "1/m/s", t, 0);
      }
    }
    if (out_on(SW_STREAMWISE_CURVATURE) && OUT_STREAMWISE_CURVATURE(w1))
      OUT_XMDF_SCAL(file, gp, "Streamwise_Curvature", w1, "1/m", t, 0);
    if (out_on(SW_VELOCITY_RESIDUALS) && sized(f.RESID_U)) {
      OUT_XMDF_SCAL(file, gp, "Vx_Norm_Res", f.RESID_U, "none", t, 0);
      OUT_XMDF_SCAL(file, gp, "Vy_Norm_Res", f.RESID_V, "none", t, 0);
    }
  }
  if (OUT_TIME_CHECK(G_EDDY)) {
    out_settings.announce = &announced;
    OUT_XMDF_SCAL(out_times.group[G_EDDY].file, gp, "Eddy_Viscosity", f.vis, "m^2/s",
                  flow_clock.TIME_HOURS, 0);
  }
  OUT_VALUES vals;
  vals.n = n;
  vals.wx.assign(nd, 0.0f);
  vals.wy.assign(nd, 0.0f);
  if (OUT_TIME_CHECK(G_SED)) {
    out_settings.announce = &announced;
    write_sed(out_times.group[G_SED].file, gp, vals);
  }
  if (OUT_TIME_CHECK(G_MORPH)) {
    out_settings.announce = &announced;
    write_rows(kMorphRows, out_times.group[G_MORPH].file, gp, vals);
  }
  out_settings.announce = nullptr;
  if (OUT_TIME_CHECK(G_BEDCOMP)) write_bedcomp(out_times.group[G_BEDCOMP].file, gp, vals);
  if (OUT_TIME_CHECK(G_SALT)) write_rows(kSaltRows, out_times.group[G_SALT].file, gp, vals);
  out_settings.announce = nullptr;
  if (OUT_TIME_CHECK(G_WAVE)) {
    out_settings.announce = &announced;
    write_rows(kWaveRows, out_times.group[G_WAVE].file, gp, vals);
  }
  out_settings.announce = nullptr;
  if (OUT_TIME_CHECK(G_MET)) write_met(out_times.group[G_MET].file, gp, vals, announced);
  out_settings.announce = nullptr;
  if (OUT_TIME_CHECK(G_FRIC)) write_rows(kFricRows, out_times.group[G_FRIC].file, gp, vals);
}

void OUT_WRITE_STEP() {
  bool announced = false;
  if (out_settings.tecplot) {
    const int step = flow_clock.FLOW_STEP;
    if (step % 2 == 0) OUT_TECPLOT_DAT();
    if (step % 12 == 0) OUT_TECPLOT_HIS();
  }
  if (out_settings.global_xmdf) OUT_XMDF_GLOBAL(announced);
  if (out_settings.super_files) OUT_SUPER_ASCII(announced);
  // The list groups may have labelled their records with a listed time;
  // the outputs at fixed intervals, the statistics and the hot start carry
  // the step's own.
  OUT_CLOCK_OF_STEP();
  if (out_settings.obs_on) OBSCELL_WRITE();
  if (out_settings.savept_on) SAVEPT_WRITE();
  if (out_hooks.point_outputs) out_hooks.point_outputs();
}

void OUT_SUMMARY() {
  const OUT_SETTINGS& o = out_settings;
  auto name_of = [](const std::string& path) {
    std::string dir, base, ext;
    FILE_SPLIT_PATH(path, dir, base, ext);
    return ext.empty() ? base : base + "." + ext;
  };
  std::vector<std::string> lines;
  lines.emplace_back("");
  lines.emplace_back("Global Output");
  if (!output_trimmed(o.out_path).empty()) lines.push_back("  Output Path:                  " + output_trimmed(o.out_path));
  lines.push_back("  Simulation Label:             " + output_trimmed(o.sim_label));
  // A file line: the label in 31 characters, a blank and the file's name.
  auto file_line = [&](std::string_view label, int k) {
    std::string l = "  " + std::string(label);
    l.resize(31, ' ');
    lines.push_back(l + " " + name_of(out_times.group[k].file));
  };
  const auto& grp = out_times.group;
  file_line("Water Level File:", G_WSE);
  file_line("Current Velocity File:", G_VEL);
  if (grp[G_EDDY].on) file_line("Eddy Viscosity File:", G_EDDY);
  // The transport list serves the sediment and salinity groups without a
  // list of their own; a group with its own list has its own file.
  auto in_trans = [&](int k) { return grp[k].on && grp[G_TRANS].on && grp[k].file == grp[G_TRANS].file; };
  if (in_trans(G_SED) || in_trans(G_SALT)) file_line("Transport File:", G_TRANS);
  if (grp[G_SED].on && !in_trans(G_SED)) file_line("Sediment File:", G_SED);
  if (grp[G_SALT].on && !in_trans(G_SALT)) file_line("Salinity File:", G_SALT);
  if (grp[G_MORPH].on) file_line("Morphology Change File:", G_MORPH);
  if (grp[G_WAVE].on) file_line("Wave File:", G_WAVE);
  if (grp[G_MET].on) file_line("Meteorological File:", G_MET);
  if (grp[G_BEDCOMP].on) file_line("Bed Composition File:", G_BEDCOMP);
  if (grp[G_FRIC].on) file_line("Bed Friction/Roughness File:", G_FRIC);
  // Groups whose output times fall closer together than the step: each
  // step's state is written once, at its own time.
  std::string crowded;
  for (int k = 1; k <= 13; ++k)
    if (OUT_TIMES_CROWDED(k, double(flow_clock.HYDRO_TIMESTEP) / 3600.0))
      crowded += (crowded.empty() ? "" : ", ") + output_trimmed(grp[k].name);
  if (!crowded.empty()) {
    lines.push_back("  Output Times Within One Step: " + crowded);
    lines.emplace_back("    Each step's state is written once, at the step's own time.");
  }
  if (o.tecplot) lines.push_back("  Tecplot Snapshot File:        " + o.tecplot_dat);
  if (diag_settings.debug_mode) lines.push_back("  Diagnostic File:              " + o.diag_file);
  if (o.obs_on) {
    static const char* labels[5] = {"", "  Time series increment:     ", "  Flow rate increment:       ",
                                    "  Transport increment:       ", "  Bed increment:             "};
    lines.emplace_back("Observation Cells:              ON");
    for (int k = 1; k <= 4; ++k)
      if (obscells.kind[k].on) lines.push_back(labels[k] + fmt_F(obscells.kind[k].increment, 8, 2) + " sec");
  }
  if (o.savept_on) {
    lines.emplace_back("Save Points:                    ON");
    for (int g = 1; g <= 5; ++g) {
      const SAVEPT_GROUP& grp = savepts.group[g];
      if (!grp.on || grp.cells.empty()) continue;
      lines.push_back("  Group:                        " + grp.title);
      lines.push_back("  Number of variables:          " + fmt_I(static_cast<long long>(grp.series.size()), 2));
      lines.emplace_back("    Variable,   File,                                   Units");
      for (const auto& sr : grp.series)
        lines.push_back(fmt_X(4) + fmt_X(2) + fmt_A(sr.suffix, 10) + fmt_A(name_of(sr.file), 40) + "'" +
                        std::string(rtrim(sr.units)) + "'");
      lines.push_back("  Number of Points:            " + fmt_I(static_cast<long long>(grp.cells.size()), 4));
      lines.emplace_back("  Point ID, Point Name,          Cell ID,   X-Coordinate (m),  Y-Coordinate (m)");
      for (std::size_t p = 0; p < grp.cells.size(); ++p) {
        const int c = grp.cells[p];
        const int full = grid.CELL_ACT2FULL.size() >= static_cast<std::size_t>(c) && c >= 1 ? grid.CELL_ACT2FULL(c) : c;
        lines.push_back(fmt_X(2) + fmt_I(static_cast<long long>(p + 1), 6) + fmt_X(5) + fmt_A(grp.names[p], 20) +
                        fmt_I(full, 6) + fmt_F(grp.x[p], 12, 3) + fmt_X(7) + fmt_F(grp.y[p], 12, 3));
      }
    }
  }
  std::string text = lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) text += "\n" + lines[i];
  DIAG_MESSAGE(text);
}

}  // namespace vrx

namespace vrx {

std::vector<OUT_PLANNED_FILE> OUT_FILES_PLANNED() {
  const OUT_SETTINGS& o = out_settings;
  const std::string prefix = output_trimmed(o.out_path) + run_files.flow_base;
  auto in_folder = [](std::string f) {
    std::string dir, base, ext;
    FILE_SPLIT_PATH(f, dir, base, ext);
    return dir.empty() ? run_files.flow_path + f : f;
  };
  std::vector<OUT_PLANNED_FILE> v;
  // A cold start removes an earlier run's solution file and every run its
  // debug dump, whether or not this run writes them.
  // The solution file is written when a group's records or the cell areas
  // go into it.
  bool sol_written = o.sw[SW_CELL_AREA];
  for (int k = 1; k <= 13; ++k) {
    const int list = out_times.group[k].list;
    sol_written = sol_written || (run_files.input_version < 3.8f && list >= 1 && list <= 4 &&
                                  !out_times.list[list].times.empty());
  }
  v.push_back({in_folder(prefix + "_sol.h5"), "the solution file of the output groups", "solution", sol_written});
  for (int k = 1; k <= 13; ++k) {
    const int list = out_times.group[k].list;
    if (list < 1 || list > 4 || out_times.list[list].times.empty()) continue;
    const std::string file = run_files.input_version < 3.8f ? prefix + "_sol.h5" : prefix + kGroups[k].suffix;
    v.push_back({in_folder(file),
                 std::string("the ") + kGroups[k].name + " output group (its time list " + std::to_string(list) + ")",
                 "solution"});
  }
  // Written only where a step fails; after the files every run writes.
  v.push_back({in_folder(prefix + "_diag.h5"), "the debug dump of the output", ""});
  if (o.tecplot) {
    v.push_back({in_folder(prefix + "_tecplot.dat"),
                 "the plot files (GLOBAL_TECPLOT_FILES)", ""});
    v.push_back({in_folder(prefix + "_tecplot.his"), "the plot files (GLOBAL_TECPLOT_FILES)", ""});
  }
  if (o.super_files) {
    const std::string ascii = OUT_ASCII_PREFIX();
    v.push_back({ascii + "_sol.sup", "the super files (GLOBAL_SUPER_FILES)", ""});
    v.push_back({ascii + ".xy", "the super files (GLOBAL_SUPER_FILES)", ""});
  }
  return v;
}

}  // namespace vrx
