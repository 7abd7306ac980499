// Running statistics: cards, set-up, summary, the flow update and the
// statistics file.
#include "output/stats.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/output_begin.h"
#include "base/run_files.h"
#include "base/special_functions.h"
#include "base/threads.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "base/units.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "output/hotstart.h"
#include "output/output.h"

namespace vrx {

namespace {

// Keeps extremes and sums of flow, sediment, salinity and wave quantities over repeating time
// windows and writes them to an HDF5 file as each window closes. STAT_CARDS reads the windows into
// stat_settings.rec (0 global, 1 flow, 2 sediment, 3 salinity, 4 waves), and STAT_INIT settles
// them and sizes the fields. STAT_UPDATE then adds one step to each kind that is on; the closing
// step turns sums into means, writes and clears. STAT_STATE_WRITE and STAT_STATE_READ carry
// records 1 to 3 through a hot-start file, so reading must follow STAT_INIT.
struct FieldDef {
  StatField f;
  const char* name;
  const char* units;
  int vec_y;  // the y field of a vector, or -1
};
// The written datasets in order (a vector names its x field and its y field).
const FieldDef kWritten[] = {
    {ST_WSE_MAX, "Water_Elevation_Max", "m", -1}, {ST_WSE_MIN, "Water_Elevation_Min", "m", -1},
    {ST_WSE_MAX_TIME, "Water_Elevation_Max_Time", "hrs", -1},
    {ST_WSE_MIN_TIME, "Water_Elevation_Min_Time", "hrs", -1}, {ST_WSE_AVG, "Water_Elevation_Avg", "m", -1},
    {ST_HYDROPERIOD, "Hydroperiod", "none", -1}, {ST_WSE_GRAD_MAX, "Water_Elevation_Grad_Max_Mag", "none", -1},
    {ST_VEL_MAX_X, "Current_Velocity_Max", "m/s", ST_VEL_MAX_Y},
    {ST_VEL_MAX_MAG, "Current_Velocity_Max_Mag", "m/s", -1},
    {ST_VEL_MAX_TIME, "Current_Velocity_Max_Time", "hrs", -1},
    {ST_RES_X, "Current_Residual", "m/s", ST_RES_Y}, {ST_RES_MAG, "Current_Residual_Mag", "m/s", -1},
    {ST_CURVATURE, "Flow_Curvature", "1/m", -1}, {ST_CUR_GRAD_MAX, "Cur_Grad_Max_Mag", "1/s", -1},
    {ST_SMOOTHNESS, "Grid_Qual_Smoothness", "none", -1}, {ST_GQ_COURANT_X, "Grid_Qual_Courant_X", "none", -1},
    {ST_GQ_COURANT_Y, "Grid_Qual_Courant_Y", "none", -1}, {ST_GQ_FROUDE_X, "Grid_Qual_Froude_X", "none", -1},
    {ST_GQ_FROUDE_Y, "Grid_Qual_Froude_Y", "none", -1}, {ST_VX_RES_AVG, "Vx_Norm_Res_Avg", "none", -1},
    {ST_VY_RES_AVG, "Vy_Norm_Res_Avg", "none", -1}, {ST_P_RES_AVG, "Pres_Norm_Res_Avg", "none", -1},
    {ST_VX_RES_MAX, "Vx_Norm_Res_Max", "none", -1}, {ST_VY_RES_MAX, "Vy_Norm_Res_Max", "none", -1},
    {ST_P_RES_MAX, "Pres_Norm_Res_Max", "none", -1}, {ST_COURANT_X, "Courant_Max_X", "none", -1},
    {ST_COURANT_Y, "Courant_Max_Y", "none", -1}, {ST_FROUDE_X, "Froude_Max_X", "none", -1},
    {ST_FROUDE_Y, "Froude_Max_Y", "none", -1}, {ST_DUDX_MAX, "dudx_Max", "1/s", -1},
    {ST_DUDY_MAX, "dudy_Max", "1/s", -1}, {ST_DVDX_MAX, "dvdx_Max", "1/s", -1},
    {ST_DVDY_MAX, "dvdy_Max", "1/s", -1}};

constexpr float kMinStart = -1.0e20f;  // the running maximum's start

// Declared ahead of their bodies because STAT_STATE_READ hands them to window_continue.
void reset_sal_fields();
void reset_sed_fields();

// Covers the whole length of the arrays, beyond the active cells too. It runs at set-up and after
// each closed window.
void reset_flow_fields() {
  auto& F = stat_flow.f;
  const long n = static_cast<long>(F[0].size());
#pragma omp parallel for schedule(static) if (n >= kParallelMinVector)
  for (long i = 0; i < n; ++i) {
    // Smoothness depends on the grid alone and is computed once in STAT_INIT, so clearing it here
    // would lose it for the rest of the run.
    for (int k = 0; k < ST_COUNT; ++k)
      if (k != ST_SMOOTHNESS) F[k].data()[i] = 0.0f;
    // The extremes start far outside real levels so that the first wet value replaces both. A
    // maximum starting at 0 would hide a level that stays at -0.4 m.
    F[ST_WSE_MIN].data()[i] = 1.0e20f;
    F[ST_WSE_MAX].data()[i] = kMinStart;
    stat_flow.wet_seen.data()[i] = 0;
  }
}

// Gives each cell the largest jump in area around it, scaled by the root of the smaller area and
// by the distance between centres. A cell among neighbours of its own size gets 0.
void smoothness() {
  Array1<float>& s = stat_flow.f[ST_SMOOTHNESS];
  const int n = grid_sizes.NCELLS;
  auto dist = [](int a, int b) {
    const float dx = grid.x(a) - grid.x(b), dy = grid.y(a) - grid.y(b);
    return std::sqrt(dx * dx + dy * dy);
  };
  for (int i = 1; i <= n; ++i) {
    // The cell itself takes part in the search for the largest and smallest area, so both indexes
    // are valid even without a neighbour.
    int big = i, small = i;
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const int j = grid.cell2cell(k, i);
      // Neighbour ids outside 1 to n are not active cells and are passed over.
      if (j < 1 || j > n) continue;
      if (grid.areap(j) > grid.areap(big)) big = j;
      if (grid.areap(j) < grid.areap(small)) small = j;
    }
    float v = 0.0f;
    // The two cells may both be neighbours of i and lie on opposite sides of it. Areas of 400 and
    // 100 m2 with centres 15 m apart give 300 / 10 / 15 = 2. The test on big and small also avoids
    // a distance of 0.
    if (big != small && grid.areap(small) > 0.0f)
      v = (grid.areap(big) - grid.areap(small)) / std::sqrt(grid.areap(small)) / dist(big, small);
    // The second pass sets the cell against each neighbour in turn, since a smaller difference
    // over a shorter distance can give the larger value.
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const int j = grid.cell2cell(k, i);
      if (j < 1 || j > n) continue;
      const float amin = std::min(grid.areap(i), grid.areap(j));
      if (amin > 0.0f) v = std::max(v, std::fabs(grid.areap(i) - grid.areap(j)) / std::sqrt(amin) / dist(i, j));
    }
    s(i) = v;
  }
}

// The sums of kind k's window at its write, before they become means and
// are cleared.
double last_write_of(double start, double end, double t);

// Whether the step closes kind r's window: the first step at or past the
// window's start, and at or past each whole window length after it,
// whatever the step (a window of 2 h at steps of 700 s closes at 7,700 s).
bool window_closes(const STAT_RECORD& r) {
  // The window's length is its end less its start; r.interval plays no part in when it closes.
  return OUT_INTERVAL_DUE(double(r.start), double(r.end) - double(r.start));
}

// The sums of kind k's window at its write (the step's time), before they
// become means and are cleared; the kind's last write is the window's end
// it closed.
void close_window(int k, const Array1<float>* fields, int nf, int count, const Array1<int>* wet) {
  // Must be called before the caller scales or clears its fields, because the raw sums are what a
  // continued run with a wider window needs.
  STAT_CLOSED& c = stat_settings.closed[static_cast<std::size_t>(k)];
  const STAT_RECORD& r = stat_settings.rec[static_cast<std::size_t>(k)];
  c.at = flow_clock.TIME_SEC8;
  // The previous write is when this window opened. It has to be read before the last line of the
  // function replaces it.
  c.opened = stat_settings.last_write[static_cast<std::size_t>(k)];
  c.count = count;
  c.f.resize(static_cast<std::size_t>(nf));
  for (int j = 0; j < nf; ++j) {
    Array1<float>& to = c.f[static_cast<std::size_t>(j)];
    if (to.size() != fields[j].size()) to.assign(fields[j].size(), 0.0f);
    std::copy(fields[j].data(), fields[j].data() + fields[j].size(), to.data());
  }
  // Null for sediment and salinity, which keep no record of wet cells.
  if (wet) {
    if (c.wet.size() != wet->size()) c.wet.assign(wet->size(), 0);
    std::copy(wet->data(), wet->data() + wet->size(), c.wet.data());
  }
  stat_settings.last_write[static_cast<std::size_t>(k)] = last_write_of(double(r.start), double(r.end), c.at);
}

}  // namespace

namespace {
bool raw_write(hid_t f, const std::string& path, hid_t ftype, hid_t mtype, const void* data, hsize_t n) {
  const hid_t lcpl = H5Pcreate(H5P_LINK_CREATE);
  // Lets a path such as Restart/Stat/F0 be created without making its groups first.
  H5Pset_create_intermediate_group(lcpl, 1);
  const hid_t space = H5Screate_simple(1, &n, nullptr);
  const hid_t ds = H5Dcreate2(f, path.c_str(), ftype, space, lcpl, H5P_DEFAULT, H5P_DEFAULT);
  bool ok = ds >= 0 && H5Dwrite(ds, mtype, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0;
  // The close comes first in the condition so that it runs even after a failed write, and its own
  // failure counts as well.
  if (ds >= 0) ok = H5Dclose(ds) >= 0 && ok;
  H5Sclose(space);
  H5Pclose(lcpl);
  return ok;
}
bool raw_read(hid_t f, const std::string& path, hid_t mtype, void* data, hsize_t n) {
  hid_t ds = -1;
  // A missing dataset is an ordinary case here, so HDF5's own error report is held back and the
  // caller gets false.
  H5E_BEGIN_TRY { ds = H5Dopen2(f, path.c_str(), H5P_DEFAULT); }
  H5E_END_TRY;
  if (ds < 0) return false;
  const hid_t space = H5Dget_space(ds);
  hsize_t dims = 0;
  H5Sget_simple_extent_dims(space, &dims, nullptr);
  // The stored length must equal n, otherwise nothing is read. This keeps a file from another grid
  // from running past the end of the caller's array.
  const bool ok = dims == n && H5Dread(ds, mtype, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0;
  H5Sclose(space);
  H5Dclose(ds);
  return ok;
}

// A kind's window and last write, and its closed window's sums when the
// window closed at this time: a continued run with a wider window goes on
// from them.
bool window_write(hid_t f, const std::string& group, int k, int nf, bool wet) {
  // The window and its last write are stored whether or not the window has just closed, so that a
  // later run can compare them with its own.
  const STAT_RECORD& r = stat_settings.rec[static_cast<std::size_t>(k)];
  const double w[3] = {double(r.start), double(r.end), stat_settings.last_write[static_cast<std::size_t>(k)]};
  bool ok = raw_write(f, group + "Window", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, w, 3);
  const STAT_CLOSED& c = stat_settings.closed[static_cast<std::size_t>(k)];
  // The closed sums are stored just when the window closed at this very step. By then the running
  // sums have been cleared, so without them that window's content would be lost to a wider one.
  if (!ok || std::fabs(c.at - flow_clock.TIME_SEC8) > 1.0e-3 || c.f.size() != static_cast<std::size_t>(nf)) return ok;
  ok = raw_write(f, group + "Closed/Count", H5T_STD_I32LE, H5T_NATIVE_INT, &c.count, 1);
  ok = ok && raw_write(f, group + "Closed/Opened", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &c.opened, 1);
  for (int j = 0; j < nf && ok; ++j)
    ok = raw_write(f, group + "Closed/F" + std::to_string(j), H5T_IEEE_F32LE, H5T_NATIVE_FLOAT,
                   c.f[static_cast<std::size_t>(j)].data(), c.f[static_cast<std::size_t>(j)].size());
  if (wet && ok) ok = raw_write(f, group + "Closed/Wet", H5T_STD_I32LE, H5T_NATIVE_INT, c.wet.data(), c.wet.size());
  return ok;
}

// The last end at or before t of a window (start, end) repeated from its
// start (its start the first): the write a step at t has made last; -1
// when the window has not begun.
double last_write_of(double start, double end, double t) {
  // A thousandth of a second is allowed for rounding in the clock. A window without length gives
  // -1 too, which also avoids dividing by 0.
  if (t + 1.0e-3 < start || !(end > start)) return -1.0;
  const double len = end - start;
  // For a window of 3,600 to 10,800 s at t = 20,000 s, 16,400 / 7,200 holds 2 whole lengths, so
  // the last write was at 3,600 + 14,400 = 18,000 s. Before the first end the result is the start
  // itself.
  return start + std::floor((t - start + 1.0e-3) / len) * len;
}

// A continued run's statistics of kind k where its window differs from the
// one the hot-start file's run had: the running sums are this window's
// when both windows last wrote at the same time; a wider window that the
// file's run closed at the file's time goes on from the closed window's
// sums; a window not yet begun starts empty; otherwise the sums are kept
// and a warning says from when the window's values cover.
void window_continue(hid_t f, const std::string& group, int k, Array1<float>* fields, int nf, int& count,
                     Array1<int>* wet, void (*reset)(), const char* kind) {
  // Expects the running sums to be in `fields` and `count` already, as read from the file, and
  // leaves them alone unless this window needs others.
  STAT_RECORD& r = stat_settings.rec[static_cast<std::size_t>(k)];
  double& last = stat_settings.last_write[static_cast<std::size_t>(k)];
  // The hot-start file's own clock is preferred to the flow clock where it was read.
  const double t = hotstart.clock_read ? hotstart.clock_sec8 : flow_clock.TIME_SEC8;
  const double now = last_write_of(double(r.start), double(r.end), t);
  double w[3] = {0.0, 0.0, -1.0};
  if (!raw_read(f, group + "Window", H5T_NATIVE_DOUBLE, w, 3)) {  // an earlier writer: its window is this one
    last = now;
    return;
  }
  const double was = w[2];
  last = was;
  const bool same = std::fabs(w[0] - double(r.start)) < 1.0e-3 && std::fabs(w[1] - double(r.end)) < 1.0e-3;
  // With equal windows, or windows that last wrote at the same time, the sums cover the same span
  // and are kept as read.
  if (same || std::fabs(was - now) < 1.0e-3) return;
  if (now < 0.0) {  // this window begins later: nothing of it yet
    count = 0;
    reset();
    last = -1.0;
    return;
  }
  // Starting values that cannot pass the tests below if the reads do not fill them.
  double opened = -2.0;
  int closed = -1;
  // The file's window closed at its time: at the step (of the file's step
  // length) that reached its last end.
  const double step = hotstart.clock_read ? hotstart.dt_cur : flow_clock.DT_CUR;
  // The closed sums fit if they were gathered from this window's last write on. Take 0 to 3,600 s
  // in the file, 0 to 7,200 s here, and a file written at 10,800 s: the file's window has just
  // closed and opened at 7,200 s, which is also this window's last write, so its sums go on. The
  // count is held to the steps that run had taken.
  if (was <= t + 1.0e-3 && was > t - step - 1.0e-3 &&
      raw_read(f, group + "Closed/Opened", H5T_NATIVE_DOUBLE, &opened, 1) &&
      std::fabs(opened - now) < 1.0e-3 && raw_read(f, group + "Closed/Count", H5T_NATIVE_INT, &closed, 1) &&
      closed >= 0 && closed <= hotstart.flow_step + 1) {
    bool ok = true;
    for (int j = 0; j < nf && ok; ++j) {
      // Reads straight over the running fields. A failure part way leaves them mixed, which is why
      // it is treated as an error and not as a reason to fall back on the warning below.
      ok = raw_read(f, group + "Closed/F" + std::to_string(j), H5T_NATIVE_FLOAT, fields[j].data(), fields[j].size());
      for (std::size_t i = 0; ok && i < fields[j].size(); ++i) ok = std::isfinite(fields[j].data()[i]);
    }
    if (ok && wet) ok = raw_read(f, group + "Closed/Wet", H5T_NATIVE_INT, wet->data(), wet->size());
    if (!ok)
      DIAG_ERROR("The hot-start file's stored state is damaged: " + hotstart.ic_file, "  Group: " + group + "Closed",
                 "  Its sums do not fit this grid or are not finite numbers.",
                 "  The file was changed after its run wrote it. Continue from a whole hot-start file of this run.");
    count = closed;
    // The last write becomes this window's own, so the next close records the right opening time.
    last = now;
    return;
  }
  // Reached when neither set of sums matches this window. The run goes on with the stored sums,
  // and the message gives the time they really begin at.
  DIAG_WARNING(std::string("The ") + kind + " statistics' window differs from that of the run that wrote the hot-start file",
               "  File: " + hotstart.ic_file + "; window there " + free_double(w[0] / 3600.0) + " to " +
                   free_double(w[1] / 3600.0) + " hrs, here " + free_double(double(r.start) / 3600.0) + " to " +
                   free_double(double(r.end) / 3600.0) + " hrs.",
               "  The stored sums begin at " + (was < 0.0 ? std::string("the file's window start") : free_double(was / 3600.0) + " hrs") +
                   ", not at " + free_double(now / 3600.0) + " hrs: the values this run writes next cover the",
               "  time from " + (was < 0.0 ? free_double(w[0] / 3600.0) : free_double(was / 3600.0)) +
                   " hrs and differ from those of a run with this window from the start.");
}

}  // namespace

// Returns false as soon as a write fails and skips the rest. Wave statistics (record 4) are not
// stored.
bool STAT_STATE_WRITE(long long file) {
  const hid_t f = static_cast<hid_t>(file);
  bool ok = true;
  const STAT_RECORD& r = stat_settings.rec[1];
  if (r.on) {
    const int count = r.count;
    ok = raw_write(f, "Restart/Stat/Count", H5T_STD_I32LE, H5T_NATIVE_INT, &count, 1);
    const hsize_t n = stat_flow.f[0].size();
    // The dataset name is the field's position in the enumeration, and STAT_STATE_READ builds the
    // same names. Reordering the fields or adding one in the middle would make older files read
    // into the wrong ones.
    for (int k = 0; k < ST_COUNT && ok; ++k)
      ok = raw_write(f, "Restart/Stat/F" + std::to_string(k), H5T_IEEE_F32LE, H5T_NATIVE_FLOAT,
                     stat_flow.f[k].data(), n);
    ok = ok && raw_write(f, "Restart/Stat/Wet", H5T_STD_I32LE, H5T_NATIVE_INT, stat_flow.wet_seen.data(), n);
    ok = ok && window_write(f, "Restart/Stat/", 1, ST_COUNT, true);
  }
  const STAT_RECORD& rd = stat_settings.rec[2];
  if (rd.on && ok) {
    const int count = rd.count;
    ok = raw_write(f, "Restart/StatSediment/Count", H5T_STD_I32LE, H5T_NATIVE_INT, &count, 1);
    const hsize_t n = stat_sed.f[0].size();
    for (int k = 0; k < SD_COUNT && ok; ++k)
      ok = raw_write(f, "Restart/StatSediment/F" + std::to_string(k), H5T_IEEE_F32LE, H5T_NATIVE_FLOAT,
                     stat_sed.f[k].data(), n);
    ok = ok && window_write(f, "Restart/StatSediment/", 2, SD_COUNT, false);
  }
  const STAT_RECORD& rs = stat_settings.rec[3];
  if (rs.on && ok) {
    const int count = rs.count;
    ok = raw_write(f, "Restart/StatSalinity/Count", H5T_STD_I32LE, H5T_NATIVE_INT, &count, 1);
    const hsize_t n = stat_sal.f[0].size();
    for (int k = 0; k < SS_COUNT && ok; ++k)
      ok = raw_write(f, "Restart/StatSalinity/F" + std::to_string(k), H5T_IEEE_F32LE, H5T_NATIVE_FLOAT,
                     stat_sal.f[k].data(), n);
    ok = ok && window_write(f, "Restart/StatSalinity/", 3, SS_COUNT, false);
  }
  return ok;
}

// Returns true once the stored sums are in place, and false when no record among 1 to 3 is on or a
// count is absent; the fields then stay as STAT_INIT left them.
bool STAT_STATE_READ(long long file) {
  const hid_t f = static_cast<hid_t>(file);
  auto misfit = [](const char* group) {
    DIAG_ERROR("The running statistics of the hot-start file do not fit this grid: " + hotstart.ic_file,
               std::string("  Group: ") + group);
  };
  // A running statistic that is not a finite number would run into every
  // statistic after it.
  auto finite = [](const std::string& path, const Array1<float>& a) {
    const std::span<const float> v(a.data(), a.size());
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!std::isfinite(v[i]))
        DIAG_ERROR("The hot-start file's stored state is damaged: " + hotstart.ic_file, "  Dataset: " + path,
                   "  Value " + std::to_string(i + 1) + " is not a finite number: " + free_real(v[i]) + ".",
                   "  The file was changed after its run wrote it. Continue from a whole hot-start file of this run.");
  };
  // Every statistics record that is on must be in the file; a file without
  // them (another run's, an older writer's) leaves them all to start anew.
  STAT_RECORD& r = stat_settings.rec[1];
  STAT_RECORD& rs = stat_settings.rec[3];
  STAT_RECORD& rd = stat_settings.rec[2];
  if (!r.on && !rs.on && !rd.on) return false;
  int count = 0, count_sal = 0, count_sed = 0;
  // A count is the number of updates since the window's last write: a
  // whole number from 0 to the steps the run had taken, plus its start.
  const long long most = hotstart.clock_read ? static_cast<long long>(hotstart.flow_step) + 1 : -1;
  auto count_read = [f, most](const char* path, int& n) {
    hid_t ds = -1;
    H5E_BEGIN_TRY { ds = H5Dopen2(f, path, H5P_DEFAULT); }
    H5E_END_TRY;
    if (ds < 0) return false;
    const hid_t type = H5Dget_type(ds);
    // The stored type is tested first because HDF5 converts on reading: a stored 3.7 would arrive
    // as a whole 3 and pass unnoticed.
    const bool whole = type >= 0 && H5Tget_class(type) == H5T_INTEGER;
    if (type >= 0) H5Tclose(type);
    H5Dclose(ds);
    if (!whole) {
      double x = 0.0;
      // Read again as a real number so that the message can show what the file holds.
      const std::string shown = raw_read(f, path, H5T_NATIVE_DOUBLE, &x, 1) ? free_double(x) : "unreadable";
      DIAG_ERROR("The hot-start file's stored state is damaged: " + hotstart.ic_file,
                 "  Dataset: " + std::string(path), "  It holds " + shown + ", not a whole count of updates.",
                 "  The file was changed after its run wrote it. Continue from a whole hot-start file of this run.");
    }
    if (!raw_read(f, path, H5T_NATIVE_INT, &n, 1)) return false;
    if (n < 0 || (most >= 0 && n > most))
      DIAG_ERROR("The hot-start file's stored state is damaged: " + hotstart.ic_file,
                 "  Dataset: " + std::string(path),
                 "  It counts " + std::to_string(n) + " updates; the run that wrote it had taken " +
                     (most >= 0 ? std::to_string(most - 1) + " steps" : std::string("no step")) + ".",
                 "  The file was changed after its run wrote it. Continue from a whole hot-start file of this run.");
    return true;
  };
  // The counts of the kinds that are on are read before a field is touched, so leaving here cannot
  // mix stored sums with fresh ones.
  if (r.on && !count_read("Restart/Stat/Count", count)) return false;
  if (rs.on && !count_read("Restart/StatSalinity/Count", count_sal)) return false;
  if (rd.on && !count_read("Restart/StatSediment/Count", count_sed)) return false;
  if (r.on) {
    const hsize_t n = stat_flow.f[0].size();
    for (int k = 0; k < ST_COUNT; ++k)
      if (!raw_read(f, "Restart/Stat/F" + std::to_string(k), H5T_NATIVE_FLOAT, stat_flow.f[k].data(), n))
        misfit("Restart/Stat");
      else
        finite("Restart/Stat/F" + std::to_string(k), stat_flow.f[k]);
    if (!raw_read(f, "Restart/Stat/Wet", H5T_NATIVE_INT, stat_flow.wet_seen.data(), n)) misfit("Restart/Stat");
    // Comes after the fields are read, since it may replace or clear them, and before the count is
    // stored, since it may change that as well.
    window_continue(f, "Restart/Stat/", 1, stat_flow.f.data(), ST_COUNT, count, &stat_flow.wet_seen,
                    reset_flow_fields, "flow");
    r.count = count;
  }
  if (rs.on) {
    const hsize_t n = stat_sal.f[0].size();
    for (int k = 0; k < SS_COUNT; ++k)
      if (!raw_read(f, "Restart/StatSalinity/F" + std::to_string(k), H5T_NATIVE_FLOAT, stat_sal.f[k].data(), n))
        misfit("Restart/StatSalinity");
      else
        finite("Restart/StatSalinity/F" + std::to_string(k), stat_sal.f[k]);
    window_continue(f, "Restart/StatSalinity/", 3, stat_sal.f.data(), SS_COUNT, count_sal, nullptr, reset_sal_fields,
                    "salinity");
    rs.count = count_sal;
  }
  if (rd.on) {
    const hsize_t n = stat_sed.f[0].size();
    for (int k = 0; k < SD_COUNT; ++k)
      if (!raw_read(f, "Restart/StatSediment/F" + std::to_string(k), H5T_NATIVE_FLOAT, stat_sed.f[k].data(), n))
        misfit("Restart/StatSediment");
      else
        finite("Restart/StatSediment/F" + std::to_string(k), stat_sed.f[k]);
    window_continue(f, "Restart/StatSediment/", 2, stat_sed.f.data(), SD_COUNT, count_sed, nullptr, reset_sed_fields,
                    "sediment");
    rd.count = count_sed;
  }
  return true;
}

// A name without a folder of its own is put in the flow path. Both STAT_DEFAULTS and STAT_INIT
// call this, the second time with whatever output path has been set since.
std::string STAT_FILE_NAME() {
  const std::string f = std::string(rtrim(out_settings.out_path)) + run_files.flow_base + "_stat.h5";
  return FILE_DIR(f).empty() ? run_files.flow_path + f : f;
}

void STAT_DEFAULTS() {
  stat_settings = STAT_SETTINGS{};
  stat_settings.file = STAT_FILE_NAME();
  stat_flow = STAT_FLOW_FIELDS{};
  stat_wave = STAT_WAVE_FIELDS{};
}

// Sets `found` to false for a card that is not one of the statistics cards and leaves the records
// as they were.
void STAT_CARDS(std::string_view card, bool& found) {
  found = true;
  int k = -1;
  if (card == "GLOBAL_STATISTICS") k = 0;
  else if (card == "HYDRO_STATISTICS" || card == "FLOW_STATISTICS") k = 1;
  else if (card == "SEDIMENT_STATISTICS" || card == "SED_STATISTICS") k = 2;
  else if (card == "SALINITY_STATISTICS" || card == "SALT_STATISTICS") k = 3;
  else if (card == "WAVE_STATISTICS") k = 4;
  if (k < 0) {
    found = false;
    return;
  }
  STAT_RECORD& r = stat_settings.rec[k];
  TokenReader t(card_line());
  std::string name, units = "hrs";
  t.next(name);
  // Starts from the record's present values, so numbers the card leaves out are not read as zeros.
  float v[3] = {r.start, r.end, r.interval};
  int got = 0;
  while (got < 3 && t.next(v[got]) == 0) ++got;
  // A unit is looked for just after three numbers; without one the values count as hours. A card
  // with 0 24 1 thus gives 0, 86,400 and 3,600 s.
  if (got == 3) t.next(units);
  CARD_UNITS_CHECK(units, "sec");
  UNITCONV_VEC(units, "sec", 3, v);
  // The range is tested after conversion, in seconds, and just for the numbers the card gave.
  for (int k = 0; k < got; ++k) CARD_RANGE_CHECK(v[k], *out_card_range("STATISTICS"));
  r.start = v[0];
  r.end = v[1];
  r.interval = v[2];
  r.on = true;
}

// Runs after the cards and the output hooks are in place, since the kinds are switched on or off
// by what the run can serve.
void STAT_INIT() {
  STAT_SETTINGS& s = stat_settings;
  s.file = STAT_FILE_NAME();
  s.group_path = std::string(rtrim(out_settings.sim_label)) + "/";
  // The old file is removed on a cold start only, and not before the output begins; a continued
  // run adds to the file it finds.
  if (hotstart.coldstart) OUTPUT_BEGIN([f = s.file] { FILE_DELETE(f); });
  const double dt = flow_clock.DT_BASE > 0.0 ? flow_clock.DT_BASE : double(flow_clock.HYDRO_TIMESTEP);
  STAT_RECORD& g = s.rec[0];
  if (g.on) {
    // The global card switches flow statistics on outright. The other kinds follow it in their own
    // set-up, and only if their fields are there.
    s.rec[1].on = true;
    if (double(g.interval) < dt) g.interval = static_cast<float>(dt);
  }
  // These come before the flow record because the function returns early when flow statistics are
  // off or have no window.
  STAT_INIT_SED();
  STAT_INIT_SAL();
  STAT_INIT_WAVE();
  STAT_RECORD& f = s.rec[1];
  if (!f.on) return;
  // A negative end means the flow has no window of its own, so it takes the global start, end and
  // interval together.
  if (f.end < 0.0f) {
    f.start = g.start;
    f.end = g.end;
    f.interval = g.interval;
  } else if (double(f.interval) < dt) {
    f.interval = static_cast<float>(dt);
  }
  // Written as a negation so that an end that is not a number also switches the statistics off.
  if (!(f.end > f.start)) {
    DIAG_WARNING("Flow statistics switched off: their window is not defined",
                 "  Give FLOW_STATISTICS or GLOBAL_STATISTICS a start, an end after it and an interval.");
    f.on = false;
    return;
  }
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  for (auto& a : stat_flow.f) a.assign(nd, 0.0f);
  stat_flow.wet_seen.assign(nd, 0);
  reset_flow_fields();
  // Must follow the sizing above, which sets the field to 0; the later resets leave it in place.
  smoothness();
}

// Shows the settled windows in hours, so it belongs after STAT_INIT: before that a kind may still
// lack its window or be switched off later.
void STAT_SUMMARY() {
  static const char* names[5] = {"", "Flow", "Sediment", "Salinity", "Waves"};
  std::string text;
  for (int k = 1; k <= 4; ++k) {
    const STAT_RECORD& r = stat_settings.rec[k];
    if (!r.on) continue;
    text += std::string(text.empty() ? "" : "\n") + "\n" + names[k] + " Statistics:                ON";
    text += "\n  Starting at:                " + fmt_F(r.start / 3600.0f, 10, 2) + " hrs";
    text += "\n  Ending at:                  " + fmt_F(r.end / 3600.0f, 10, 2) + " hrs";
    text += "\n  Duration:                   " + fmt_F((r.end - r.start) / 3600.0f, 10, 2) + " hrs";
    text += "\n  Update Interval:            " + fmt_F(r.interval / 3600.0f, 10, 2) + " hrs";
  }
  if (!text.empty()) DIAG_MESSAGE(text);
}

// To be called once per step, after the step's fields are final: every call adds one to the counts
// the means are divided by.
void STAT_UPDATE() {
  if (stat_settings.rec[1].on) STAT_UDATE_FLOW();
  if (stat_settings.rec[2].on) STAT_UDATE_SED();
  if (stat_settings.rec[3].on) STAT_UDATE_SAL();
  if (stat_settings.rec[4].on) STAT_UPDATE_WAVE();
}

// The same update without output. A window that closes here is still averaged and cleared, so the
// counts go on as in a normal step, but nothing is added to the statistics file.
void STAT_UPDATE_RESUME() {
  if (stat_settings.rec[1].on) STAT_UDATE_FLOW(false);
  if (stat_settings.rec[2].on) STAT_UDATE_SED(false);
  if (stat_settings.rec[3].on) STAT_UDATE_SAL(false);
  if (stat_settings.rec[4].on) STAT_UPDATE_WAVE(false);
}

namespace {
void reset_sal_fields() {
  // The minimum starts high so that the first value replaces it. The maximum starts at 0, which
  // suits a quantity that is not negative.
  auto& F = stat_sal.f;
  for (int k = 0; k < SS_COUNT; ++k) std::fill(F[k].vec().begin(), F[k].vec().end(), k == SS_MIN ? 1.0e20f : 0.0f);
}
}  // namespace

namespace {
// Switches a kind of statistics on with the global record when its fields
// are served, off when they are not; takes the global window when the kind
// has none of its own and keeps its interval at least one step. Returns
// whether the kind is on (a window without length switches it off, warned).
bool stat_window_open(STAT_RECORD& r, const STAT_RECORD& g, bool served, const char* kind, const char* card) {
  // The second test overrides the first and the kind's own card: a kind whose fields are not
  // served is off even if the user asked for it, which keeps the updates from reading absent
  // fields.
  if (g.on && served) r.on = true;
  if (!served) r.on = false;
  if (!r.on) return false;
  const double dt = flow_clock.DT_BASE > 0.0 ? flow_clock.DT_BASE : double(flow_clock.HYDRO_TIMESTEP);
  // A negative end again stands for no window of its own. The global interval was raised to a step
  // by STAT_INIT, which is why that happens before the kinds are set up.
  if (r.end < 0.0f) {
    r.start = g.start;
    r.end = g.end;
    r.interval = g.interval;
  } else if (double(r.interval) < dt) {
    r.interval = static_cast<float>(dt);
  }
  if (!(r.end > r.start)) {
    DIAG_WARNING(std::string(kind) + " statistics switched off: their window is not defined",
                 std::string("  Give ") + card + " or GLOBAL_STATISTICS a start, an end after it and an interval.");
    r.on = false;
    return false;
  }
  return true;
}
}  // namespace

void STAT_INIT_SAL() {
  STAT_SETTINGS& s = stat_settings;
  STAT_RECORD& r = s.rec[3];
  const STAT_RECORD& g = s.rec[0];
  // The fields are asked for now, not just the group. STAT_UDATE_SAL calls the hook without
  // testing it and relies on this check.
  const bool served = out_hooks.group_served && out_hooks.group_served(G_SALT) && out_hooks.field &&
                      out_hooks.field(OutField::Salinity) && out_hooks.field(OutField::SalinityResidual);
  if (!stat_window_open(r, g, served, "Salinity", "SALINITY_STATISTICS")) return;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  for (auto& a : stat_sal.f) a.assign(nd, 0.0f);
  reset_sal_fields();
}

void STAT_UDATE_SAL(bool write) {
  STAT_RECORD& r = stat_settings.rec[3];
  const FLOW_CLOCK& c = flow_clock;
  if (double(r.start) > c.TIME_SEC8) return;
  const Array1<float>* sal = out_hooks.field(OutField::Salinity);
  const Array1<float>* res = out_hooks.field(OutField::SalinityResidual);
  // Leaves before the count goes up, so a step without fields does not weaken the mean.
  if (!sal || !res) return;
  r.count += 1;
  auto& F = stat_sal.f;
  const int n = grid_sizes.NCELLS;
  // Every active cell, wet or dry.
#pragma omp parallel for schedule(static) if (n > 4000)
  for (int i = 1; i <= n; ++i) {
    const float v = (*sal)(i);
    F[SS_MAX](i) = std::max(F[SS_MAX](i), v);
    F[SS_MIN](i) = std::min(F[SS_MIN](i), v);
    F[SS_AVG](i) += v;
    F[SS_NORM_RES](i) += (*res)(i);
  }
  if (!window_closes(r)) return;
  // Takes the sums as they are; after the loop below they are means and could not be added to.
  close_window(3, F.data(), SS_COUNT, r.count, nullptr);
  // The sums become means over the updates: 30, 32 and 34 ppt add up to 96, and 96 / 3 = 32.
  const float inv = 1.0f / static_cast<float>(std::max(r.count, 1));
#pragma omp parallel for schedule(static) if (n > 4000)
  for (int i = 1; i <= n; ++i) {
    F[SS_AVG](i) *= inv;
    F[SS_NORM_RES](i) *= inv;
  }
  if (write) {
    const float th = c.TIME_HOURS;
    DIAG_MESSAGE(" ", "Writing Salinity Statistics at: " + fmt_F(th, 7, 2) + " hrs", " ");
    const char* names[SS_COUNT] = {"Salinity_Max", "Salinity_Min", "Salinity_Avg", "Salinity_Norm_Res"};
    const char* units[SS_COUNT] = {"ppt", "ppt", "ppt", "none"};
    for (int k = 0; k < SS_COUNT; ++k)
      OUT_XMDF_SCAL(stat_settings.file, stat_settings.group_path, names[k], F[k], units[k], th, 1);
  }
  // The count and the fields must be cleared together, or the next window's means would be divided
  // by the wrong number.
  r.count = 0;
  reset_sal_fields();
}

namespace {
void reset_sed_fields() {
  for (auto& a : stat_sed.f) std::fill(a.vec().begin(), a.vec().end(), 0.0f);
}
}  // namespace

void STAT_INIT_SED() {
  STAT_SETTINGS& s = stat_settings;
  STAT_RECORD& r = s.rec[2];
  const STAT_RECORD& g = s.rec[0];
  // Both transport components and the concentration residual are needed, as STAT_UDATE_SED skips
  // its update if one is missing.
  const bool served = out_hooks.group_served && out_hooks.group_served(G_SED) && out_hooks.field &&
                      out_hooks.field(OutField::SedTransX) && out_hooks.field(OutField::SedTransY) &&
                      out_hooks.field(OutField::SedConcRes);
  if (!stat_window_open(r, g, served, "Sediment", "SEDIMENT_STATISTICS")) return;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  for (auto& a : stat_sed.f) a.assign(nd, 0.0f);
}

void STAT_UDATE_SED(bool write) {
  STAT_RECORD& r = stat_settings.rec[2];
  const FLOW_CLOCK& c = flow_clock;
  if (double(r.start) >= c.TIME_SEC8 + 1.0e-4) return;
  const Array1<float>* qx = out_hooks.field(OutField::SedTransX);
  const Array1<float>* qy = out_hooks.field(OutField::SedTransY);
  const Array1<float>* res = out_hooks.field(OutField::SedConcRes);
  if (!qx || !qy || !res) return;
  r.count += 1;
  auto& F = stat_sed.f;
  const FLOW_STATE& fl = flow;
  const int n = grid_sizes.NCELLS;
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    // A dry cell adds nothing, yet the step still counts in the divisor, so its means are over the
    // whole window and not over its wet time.
    if (fl.iwet(i) != 1) continue;
    const float x = (*qx)(i), y = (*qy)(i);
    // Compares magnitudes but keeps the sign: after 2, a value of -5 is stored as -5.
    if (std::fabs(x) > std::fabs(F[SD_MAX_X](i))) F[SD_MAX_X](i) = x;
    if (std::fabs(y) > std::fabs(F[SD_MAX_Y](i))) F[SD_MAX_Y](i) = y;
    F[SD_NET_X](i) += x;
    F[SD_NET_Y](i) += y;
    // Sums magnitudes, so opposite transports do not cancel. With x transports of 3 and -1 over
    // two updates the net mean is 1 and the gross mean 2.
    F[SD_GROSS](i) += std::sqrt(x * x + y * y);
    F[SD_RES](i) += (*res)(i);
  }
  if (!window_closes(r)) return;
  close_window(2, F.data(), SD_COUNT, r.count, nullptr);
  // The sums of the window to means over the updates taken, at every cell
  // (a dry update adds no transport): the net transport is the mean
  // transport vector, the gross its mean magnitude.
  const float inv = 1.0f / static_cast<float>(std::max(r.count, 1));
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    // The x and y extremes may come from different steps, so this can exceed any single transport:
    // 3 in x at one time and 4 in y at another give 5.
    F[SD_MAX_MAG](i) = std::sqrt(F[SD_MAX_X](i) * F[SD_MAX_X](i) + F[SD_MAX_Y](i) * F[SD_MAX_Y](i));
    F[SD_NET_X](i) *= inv;
    F[SD_NET_Y](i) *= inv;
    // Built from the components once they are means, so it is the size of the mean vector.
    F[SD_NET_MAG](i) = std::sqrt(F[SD_NET_X](i) * F[SD_NET_X](i) + F[SD_NET_Y](i) * F[SD_NET_Y](i));
    F[SD_GROSS](i) *= inv;
    F[SD_RES](i) *= inv;
  }
  if (write) {
    const float th = c.TIME_HOURS;
    const std::string& file = stat_settings.file;
    const std::string& gp = stat_settings.group_path;
    DIAG_MESSAGE(" ", "Writing Sediment Statistics at: " + fmt_F(th, 7, 2) + " hrs", " ");
    // A field of ones as long as the others, written beside them in the same group.
    const Array1<float> ones(F[SD_RES].size(), 1.0f);
    OUT_XMDF_SCAL(file, gp, "Ones", ones, "none", th, 1);
    OUT_XMDF_VEC(file, gp, "Sed_Transp_Max", F[SD_MAX_X], F[SD_MAX_Y], "kg/m/s", th, 1);
    OUT_XMDF_SCAL(file, gp, "Sed_Transp_Max_Mag", F[SD_MAX_MAG], "kg/m/s", th, 1);
    OUT_XMDF_VEC(file, gp, "Sed_Transp_Net", F[SD_NET_X], F[SD_NET_Y], "kg/m/s", th, 1);
    OUT_XMDF_SCAL(file, gp, "Sed_Transp_Net_Mag", F[SD_NET_MAG], "kg/m/s", th, 1);
    OUT_XMDF_SCAL(file, gp, "Sed_Transp_Gross_Mag", F[SD_GROSS], "kg/m/s", th, 1);
    OUT_XMDF_SCAL(file, gp, "Conc_Norm_Res_Avg", F[SD_RES], "none", th, 1);
  }
  r.count = 0;
  reset_sed_fields();
}

// Adds the step at every cell, then, if the window closes, forms the means, writes and clears.
// Each pass of the cell loop changes just its own cell, which lets the threads share it without
// locks.
void STAT_UDATE_FLOW(bool write) {
  STAT_RECORD& r = stat_settings.rec[1];
  const FLOW_CLOCK& c = flow_clock;
  if (double(r.start) > c.TIME_SEC8 + 1.0e-4) return;
  // Counts updates, not wet ones, so it is the same for the whole grid.
  r.count += 1;
  auto& F = stat_flow.f;
  const FLOW_STATE& fl = flow;
  const int n = grid_sizes.NCELLS;
  const float g = flow_settings.GRAVITY, gi = flow_settings.gravinv;
  const float th = c.TIME_HOURS, dt = c.HYDRO_TIMESTEP;
  const bool cart = grid_sizes.NCELLS_POLY == 0;
  // The residuals are optional: where their arrays do not cover the active cells, those fields
  // stay 0.
  const bool resid = fl.RESID_U.size() >= static_cast<std::size_t>(n) && n > 0;
  const bool der = DER_OP_FLOW.ncells >= n && n > 0;
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    const float h = fl.h(i), u = fl.u(i), v = fl.v(i);
    // The speed of a long wave, the root of g times h. It is 0 without water, and the divisions by
    // it below are guarded by that.
    const float cg = h > 0.0f ? std::sqrt(g * h) : 0.0f;
    // A wet cell's level; the dry fill never enters a mean or an extreme.
    if (fl.iwet(i) != 0 && fl.eta(i) != -999.0f) {
      const float eta = LEVEL_GIVEN(fl.eta(i));
      stat_flow.wet_seen(i) = 1;
      // The comparison is strict, so the time kept is that of the first step that reached the
      // extreme. In a new window the first wet level sets both the maximum and the minimum.
      if (eta > F[ST_WSE_MAX](i)) {
        F[ST_WSE_MAX](i) = eta;
        F[ST_WSE_MAX_TIME](i) = th;
      }
      if (eta < F[ST_WSE_MIN](i)) {
        F[ST_WSE_MIN](i) = eta;
        F[ST_WSE_MIN_TIME](i) = th;
      }
      F[ST_WSE_AVG](i) += eta;
      // Counts wet updates; divided by the number of updates it becomes the share of time under
      // water, such as 30 / 120 = 0.25.
      F[ST_HYDROPERIOD](i) += 1.0f;
      F[ST_WSE_GRAD_MAX](i) =
          std::max(F[ST_WSE_GRAD_MAX](i), std::sqrt(fl.dpx(i) * fl.dpx(i) + fl.dpy(i) * fl.dpy(i)) * gi);
      // A film below the drying depth is at rest as written (OUT_CELL_FLOWS):
      // its speed enters neither the largest speed nor the residual current.
      const bool own = OUT_CELL_FLOWS(i);
      const float speed = own ? fl.uv(i) : 0.0f;
      // Both components are stored with the largest speed, so they belong to one moment. The
      // sediment maxima, by contrast, are taken component by component.
      if (speed > F[ST_VEL_MAX_MAG](i)) {
        F[ST_VEL_MAX_MAG](i) = speed;
        F[ST_VEL_MAX_X](i) = u;
        F[ST_VEL_MAX_Y](i) = v;
        F[ST_VEL_MAX_TIME](i) = th;
      }
      F[ST_RES_X](i) += own ? u : 0.0f;
      F[ST_RES_Y](i) += own ? v : 0.0f;
      // The curvature divides by the cube of the speed: its square is passed.
      F[ST_CURVATURE](i) += PHYS_STREAMLINE_CURV(u, v, u * u + v * v, fl.dux(i), fl.duy(i), fl.dvx(i), fl.dvy(i));
      F[ST_CUR_GRAD_MAX](i) = std::max({F[ST_CUR_GRAD_MAX](i), std::sqrt(fl.dux(i) * fl.dux(i) + fl.duy(i) * fl.duy(i)),
                                        std::sqrt(fl.dvx(i) * fl.dvx(i) + fl.dvy(i) * fl.dvy(i))});
      if (resid) {
        F[ST_VX_RES_AVG](i) += fl.RESID_U(i);
        F[ST_VY_RES_AVG](i) += fl.RESID_V(i);
        F[ST_P_RES_AVG](i) += fl.RESID_P(i);
        F[ST_VX_RES_MAX](i) = std::max(F[ST_VX_RES_MAX](i), fl.RESID_U(i));
        F[ST_VY_RES_MAX](i) = std::max(F[ST_VY_RES_MAX](i), fl.RESID_V(i));
        F[ST_P_RES_MAX](i) = std::max(F[ST_P_RES_MAX](i), fl.RESID_P(i));
      }
      if (cg > 0.0f) {
        F[ST_FROUDE_X](i) = std::max(F[ST_FROUDE_X](i), std::fabs(u) / cg);
        F[ST_FROUDE_Y](i) = std::max(F[ST_FROUDE_Y](i), std::fabs(v) / cg);
      }
      if (der) {
        float a = 0.0f, b = 0.0f;
        DER_GRADPAIR_EVAL(DER_OP_FLOW, i, fl.dux, fl.duy, a, b);
        F[ST_DUDX_MAX](i) = std::max(F[ST_DUDX_MAX](i), a);
        F[ST_DUDY_MAX](i) = std::max(F[ST_DUDY_MAX](i), b);
        DER_GRADPAIR_EVAL(DER_OP_FLOW, i, fl.dvx, fl.dvy, a, b);
        F[ST_DVDX_MAX](i) = std::max(F[ST_DVDX_MAX](i), a);
        F[ST_DVDY_MAX](i) = std::max(F[ST_DVDY_MAX](i), b);
      }
    }
    // Only without a mesh, as the cell widths are used. It lies outside the wet test, so dry cells
    // take part with the depth and velocity they hold.
    if (cart && dt > 0.0f) {
      const float dx = grid.CELL_DX(i), dy = grid.CELL_DY(i);
      const float ax = std::fabs(u) + cg, ay = std::fabs(v) + cg;
      // Current plus wave speed, in cell widths per step. With u = 1 m/s, h = 10 m and g = 9.81
      // the speed is 10.9 m/s, and a step of 10 s over 200 m gives 0.545.
      F[ST_COURANT_X](i) = std::max(F[ST_COURANT_X](i), ax * dt / dx);
      F[ST_COURANT_Y](i) = std::max(F[ST_COURANT_Y](i), ay * dt / dy);
      // The inverse ratio, (200 / 10) / 10.9 = 1.83 for the same numbers. The guard is for a cell
      // with neither current nor depth.
      if (ax > 0.0f) F[ST_GQ_COURANT_X](i) = std::max(F[ST_GQ_COURANT_X](i), (dx / dt) / ax);
      if (ay > 0.0f) F[ST_GQ_COURANT_Y](i) = std::max(F[ST_GQ_COURANT_Y](i), (dy / dt) / ay);
      if (cg > 0.0f) {
        F[ST_GQ_FROUDE_X](i) = std::max(F[ST_GQ_FROUDE_X](i), std::fabs(u) * (dx / dt) / cg);
        F[ST_GQ_FROUDE_Y](i) = std::max(F[ST_GQ_FROUDE_Y](i), std::fabs(v) * (dy / dt) / cg);
      }
    }
  }
  // Write at the first step at or past the window's start and each whole
  // window length after it.
  if (!window_closes(r)) return;
  // Stored ahead of the scaling and of the -999 marks below, neither of which may enter sums that
  // a wider window goes on from.
  close_window(1, F.data(), ST_COUNT, r.count, &stat_flow.wet_seen);
  const float inv = 1.0f / static_cast<float>(std::max(r.count, 1));
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    // The list holds just the fields gathered as sums. An extreme must not be scaled, so a new
    // summed field has to be added here and an extreme must not be.
    for (StatField k : {ST_WSE_AVG, ST_HYDROPERIOD, ST_RES_X, ST_RES_Y, ST_CURVATURE, ST_VX_RES_AVG,
                        ST_VY_RES_AVG, ST_P_RES_AVG})
      F[k](i) *= inv;
    // The size of the mean vector, not the mean speed: a tide that runs evenly to and fro leaves
    // about 0.
    F[ST_RES_MAG](i) = std::sqrt(F[ST_RES_X](i) * F[ST_RES_X](i) + F[ST_RES_Y](i) * F[ST_RES_Y](i));
    if (!stat_flow.wet_seen(i)) {
      // Never wet in the window: no extremes.
      for (StatField k : {ST_WSE_MAX, ST_WSE_MIN, ST_WSE_MAX_TIME, ST_WSE_MIN_TIME}) F[k](i) = -999.0f;
    }
  }
  // The resumed update ends here with the window cleared in the same way as after a write.
  if (!write) {
    r.count = 0;
    reset_flow_fields();
    return;
  }
  DIAG_MESSAGE(" ", "Writing Flow Statistics at: " + fmt_F(c.TIME_HOURS, 7, 2) + " hrs", " ");
  for (const FieldDef& d : kWritten) {
    // A vector goes out as one dataset with its two fields; other entries have -1 here and go out
    // as scalars.
    if (d.vec_y >= 0)
      OUT_XMDF_VEC(stat_settings.file, stat_settings.group_path, d.name, F[d.f], F[d.vec_y], d.units, th, 1);
    else
      OUT_XMDF_SCAL(stat_settings.file, stat_settings.group_path, d.name, F[d.f], d.units, th, 1);
  }
  r.count = 0;
  reset_flow_fields();
}

namespace {
void reset_wave_fields() {
  // Zero suits the wave maxima as a start, as the fields hold maxima of heights, dissipation and
  // the Ursell number, and sums.
  auto& F = stat_wave.f;
  for (int k = 0; k < SWV_COUNT; ++k) std::fill(F[k].vec().begin(), F[k].vec().end(), 0.0f);
}
}  // namespace

void STAT_INIT_WAVE() {
  STAT_SETTINGS& s = stat_settings;
  STAT_RECORD& r = s.rec[4];
  const STAT_RECORD& g = s.rec[0];
  // Needs both waves in the run and the hook itself, since STAT_UPDATE_WAVE calls the hook without
  // testing it.
  const bool waves = flow_waves_present() && flow_hooks.wave_fields;
  if (g.on && waves) r.on = true;
  if (!waves) r.on = false;
  if (!r.on) return;
  const double dt = flow_clock.DT_BASE > 0.0 ? flow_clock.DT_BASE : double(flow_clock.HYDRO_TIMESTEP);
  // The rules differ a little from stat_window_open: here just a negative interval is replaced by
  // the step.
  if (r.interval < 0.0f) r.interval = static_cast<float>(dt);
  if (r.end < 0.0f) {
    r.start = g.start;
    r.end = g.end;
    r.interval = g.interval;
  }
  if (!(r.end > r.start)) {
    DIAG_WARNING("Wave statistics switched off: their window is not defined",
                 "  Give WAVE_STATISTICS or GLOBAL_STATISTICS a start, an end after it and an interval.");
    r.on = false;
    return;
  }
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  for (auto& a : stat_wave.f) a.assign(nd, 0.0f);
}

void STAT_UPDATE_WAVE(bool write) {
  STAT_RECORD& r = stat_settings.rec[4];
  const FLOW_CLOCK& c = flow_clock;
  if (double(r.start) > c.TIME_SEC8) return;
  const FLOW_WAVE_FIELDS w = flow_hooks.wave_fields();
  // If one of the six arrays is missing, the step is left out altogether and not counted.
  if (!w.Whgt || !w.Wper || !w.Wlen || !w.wdiss || !w.wunitx || !w.wunity) return;
  r.count += 1;
  auto& F = stat_wave.f;
  const FLOW_STATE& fl = flow;
  const int n = grid_sizes.NCELLS;
  // Wet cells only.
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    if (fl.iwet(i) == 0) continue;
    // The wave arrays are plain pointers counted from 0, the flow arrays count from 1, hence i - 1
    // beside i.
    const float H = w.Whgt[i - 1], L = w.Wlen[i - 1], h = fl.h(i);
    F[SWV_HGT_MAX](i) = std::max(F[SWV_HGT_MAX](i), H);
    F[SWV_BRK_MAX](i) = std::max(F[SWV_BRK_MAX](i), w.wdiss[i - 1]);
    // Height times length squared over depth cubed: a 1 m wave of 50 m length in 5 m of water
    // gives 2,500 / 125 = 20.
    F[SWV_URSELL_MAX](i) = std::max(F[SWV_URSELL_MAX](i), H * L * L / (h * h * h));
    // Heights are summed as vectors along the wave direction, for the mean vector formed at the
    // close.
    F[SWV_HGT_VX](i) += H * w.wunitx[i - 1];
    F[SWV_HGT_VY](i) += H * w.wunity[i - 1];
    F[SWV_PER_MEAN](i) += w.Wper[i - 1];
  }
  // No close_window follows here, unlike the other kinds, because wave sums are not stored for a
  // continued run.
  if (!window_closes(r)) return;
  const float inv = 1.0f / static_cast<float>(std::max(r.count, 1));
  // The sums to means over the updates taken, at every cell (a dry update
  // adds nothing), wet or dry at the write.
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    F[SWV_HGT_VX](i) *= inv;
    F[SWV_HGT_VY](i) *= inv;
    F[SWV_PER_MEAN](i) *= inv;
    // The length of the mean vector, so directions count: two 1 m waves from opposite sides give
    // 0, from the same side 1 m.
    F[SWV_HGT_MEAN](i) = std::sqrt(F[SWV_HGT_VX](i) * F[SWV_HGT_VX](i) + F[SWV_HGT_VY](i) * F[SWV_HGT_VY](i));
  }
  if (write) {
    const float th = c.TIME_HOURS;
    const std::string& file = stat_settings.file;
    const std::string& grp = stat_settings.group_path;
    DIAG_MESSAGE(" ", "Writing Wave Statistics at: " + fmt_F(th, 7, 2) + " hrs", " ");
    OUT_XMDF_SCAL(file, grp, "Wave_Height_Max", F[SWV_HGT_MAX], "m", th, 1);
    OUT_XMDF_SCAL(file, grp, "Wave_Breaking_Max", F[SWV_BRK_MAX], "none", th, 1);
    OUT_XMDF_SCAL(file, grp, "Ursell_Max", F[SWV_URSELL_MAX], "none", th, 1);
    OUT_XMDF_SCAL(file, grp, "Wave_Height_Mean", F[SWV_HGT_MEAN], "m", th, 1);
    OUT_XMDF_VEC(file, grp, "Wave_Height_Mean_Vec", F[SWV_HGT_VX], F[SWV_HGT_VY], "m", th, 1);
    OUT_XMDF_SCAL(file, grp, "Wave_Period_Mean", F[SWV_PER_MEAN], "sec", th, 1);
  }
  r.count = 0;
  reset_wave_fields();
}

}  // namespace vrx
