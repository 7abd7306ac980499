// Forcing series of the boundary records: per-cell water levels and
// velocities, and the moving window of a parent simulation's solution.
//
// Every time held in a record is in hours on the run's clock. XMDF series
// hold hours already; TSD times are seconds after the file's reference date.
//
// Parent window (order m = nti): levels 1..m+1 are held; before each step the
// window moves on one level at a time while the model time has reached level
// max(m, 2), reading the next level of the parent's solution file each time.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "boundary/boundary.h"
#include "grid/grid_data.h"
#include "readers/readers.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

// An open fort.63 / fort.64 solution file of one parent.
struct PARENT_STREAM {
  FreeFormatFile f;
};

namespace {

// Scoped XMDF file and group of a series.
struct XmdfGroup {
  hid_t file = -1, group = -1;
  int ierr = 0;
  bool open(const std::string& f, const std::string& path) {
    if (XMDF_FILE_OPEN(f, file, true, ierr) < 0) return false;
    return XMDF_GROUP_OPEN(file, path, group, ierr) >= 0;
  }
  ~XmdfGroup() {
    if (group >= 0) XMDF_GROUP_CLOSE(group, ierr);
    if (file >= 0) XMDF_FILE_CLOSE(file, ierr);
  }
};

[[noreturn]] void series_open_failed(const std::string& file, const std::string& path) {
  DIAG_ERROR("Could not open boundary series: ", file, "  Path: " + path);
}

// A one-dimensional floating-point dataset `name` at `loc`, read whole;
// false when it is missing or not floating-point.
bool read_floats(hid_t loc, const std::string& name, std::vector<float>& v) {
  int ierr = 0, n = 0, type = 0;
  if (XMDF_PROP_COUNT(loc, name, n, ierr) < 0 || XMDF_PROP_TYPE(loc, name, type, ierr) < 0) return false;
  if (type != 2 && type != 3) return false;
  v.assign(static_cast<std::size_t>(n), 0.0f);
  return n == 0 || XMDF_PROP_READ_FLOAT(loc, name, n, v, ierr) >= 0;
}

[[noreturn]] void length_mismatch(const std::string& file, const std::string& path,
                                  const std::string& name) {
  DIAG_ERROR("Series length differs from its Times: " + name, "  File: " + file, "  Path: " + path);
}

// The full-grid id of the k-th boundary cell, as the per-cell dataset names hold it.
std::string cell_suffix(const Array1<int>& cells, int k) {
  return std::to_string(grid.CELL_ACT2FULL(cells(k)));
}

bool starts(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

// TSD times (seconds after the file's reference date) in hours on the run's clock.
void tsd_hours(Array1<float>& times, double reftime, double run_start_day) {
  const double shift = (reftime - run_start_day) * 24.0;
  for (std::size_t i = 1; i <= times.size(); ++i)
    times(i) = static_cast<float>(static_cast<double>(times(i)) / 3600.0 + shift);
}

// The times of an XMDF series must rise, as the text readers require of
// theirs: a repeat or a fall leaves no interval to interpolate in.
void check_xmdf_times(const std::string& file, const std::string& path, const Array1<float>& times) {
  for (std::size_t i = 1; i <= times.size(); ++i) {
    if (std::isfinite(times(i)) && (i == 1 || times(i) > times(i - 1))) continue;
    DIAG_ERROR("Boundary series times must rise: " + file, "  Path: " + path,
               "  Time " + free_int(static_cast<long long>(i)) + ": " + free_real(times(i)) +
                   (i > 1 ? " after " + free_real(times(i - 1)) : std::string()));
  }
}

// No water level stands 10 km from its datum: a level beyond that, or one
// that is not a number, is a damaged or mistyped value.
void check_levels(const std::string& file, const std::string& path, const Array1<float>& times,
                  const float* levels, std::size_t n, const std::string& column) {
  constexpr float kLevelMax = 1.0e4f;
  for (std::size_t i = 1; i <= n; ++i) {
    const float v = levels[i - 1];
    if (std::isfinite(v) && std::fabs(v) <= kLevelMax) continue;
    const std::string head = "Water level beyond " + free_real(kLevelMax) + " m or not a number: " + file;
    const std::string where = (path.empty() ? std::string() : "  Path: " + path) + column;
    const std::string point = "  Point " + free_int(static_cast<long long>(i)) + " at " +
                              free_real(i <= times.size() ? times(i) : 0.0f) + ": " + free_real(v);
    if (where.empty()) DIAG_ERROR(head, point);
    DIAG_ERROR(head, where, point);
  }
}

// The card of a boundary block that names a series file of this dataset.
std::string_view curve_card(std::string_view dataset) {
  return dataset == "Flow" ? "FLUX_CURVE (boundary block)" : "WSE_CURVE (boundary block)";
}

// One series of times and values: XMDF "Times" and `dataset`, XYS pairs, or
// the first value column of a TSD file.
void single_series(const std::string& file, const std::string& path, std::string_view dataset,
                   double run_start_day, int& n, Array1<float>& times, Array1<float>& values) {
  const std::string ext = FILE_EXT(file);
  if (starts(ext, "h5")) {
    int nt = 0;
    SERIES_XMDF_READ(file, path, "Times", nt, times);
    SERIES_XMDF_READ(file, path, dataset, n, values);
    if (nt != n) length_mismatch(file, path, std::string(dataset));
    check_xmdf_times(file, path, times);
  } else if (starts(ext, "xys")) {
    SERIES_XYS_READ(file, n, times, values, curve_card(dataset));
  } else if (starts(ext, "tsd")) {
    std::string keyword, name;
    int ncols = 0;
    double reftime = 0.0;
    Array2<float> table;
    SERIES_TSD_READ(file, keyword, name, ncols, n, reftime, times, table, curve_card(dataset));
    values.assign(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) values(i) = table(i, 1);
    tsd_hours(times, reftime, run_start_day);
  } else {
    DIAG_ERROR("Unsupported series file type: " + file);
  }
}

}  // namespace

void BOUND_FLUX_SERIES_READ(const std::string& file, const std::string& path, double run_start_day,
                            int& n, Array1<float>& times, Array1<float>& values) {
  single_series(file, path, "Flow", run_start_day, n, times, values);
  // No river carries 1e8 cubic metres (or feet) a second: a flux beyond that,
  // or one that is not a number, is a damaged or mistyped value.
  constexpr float kFluxMax = 1.0e8f;
  for (int i = 1; i <= n && i <= static_cast<int>(values.size()); ++i) {
    if (std::isfinite(values(i)) && std::fabs(values(i)) <= kFluxMax) continue;
    const std::string head = "Flux curve value beyond " + free_real(kFluxMax) + " or not a number: " + file;
    const std::string point = "  Point " + free_int(i) + " at " +
                              free_real(i <= static_cast<int>(times.size()) ? times(i) : 0.0f) + ": " +
                              free_real(values(i));
    if (path.empty()) DIAG_ERROR(head, point);
    DIAG_ERROR(head, "  Path: " + path, point);
  }
}

void BOUND_WSE_SERIES_READ(const std::string& file, const std::string& path, double run_start_day,
                           int& n, Array1<float>& times, Array1<float>& values) {
  single_series(file, path, "WaterLevel", run_start_day, n, times, values);
  check_levels(file, path, times, values.data(), std::min<std::size_t>(static_cast<std::size_t>(n), values.size()), "");
}

namespace {

// The per-cell columns of a TSD file: one per boundary cell (water levels),
// or two (velocity components).
void tsd_table(const std::string& file, double run_start_day, int& n, Array1<float>& times,
               Array2<float>& table, int& ncols) {
  std::string keyword, name;
  double reftime = 0.0;
  SERIES_TSD_READ(file, keyword, name, ncols, n, reftime, times, table, "WSE_CURVE (boundary block)");
  tsd_hours(times, reftime, run_start_day);
}

}  // namespace

// ---- per-cell series -----------------------------------------------------------------------

void BOUND_MULTIWSE_READ(const std::string& file, const std::string& path, int ncells,
                         const Array1<int>& cells, double run_start_day, int& n,
                         Array1<float>& times, Array2<float>& wse) {
  const std::string ext = FILE_EXT(file);
  if (starts(ext, "h5")) {
    XmdfGroup x;
    if (!x.open(file, path)) series_open_failed(file, path);
    std::vector<float> t;
    if (!read_floats(x.group, "Times", t)) INPUT_DSET_NOT_FOUND(file, path, "Times");
    n = static_cast<int>(t.size());
    times.assign(t.size());
    std::copy(t.begin(), t.end(), times.data());
    check_xmdf_times(file, path, times);
    wse.assign(static_cast<std::size_t>(n), static_cast<std::size_t>(ncells));
    hid_t g = -1;
    int ierr = 0;
    if (XMDF_GROUP_OPEN(x.group, "WSE", g, ierr) < 0) INPUT_DSET_NOT_FOUND(file, path, "WSE");
    std::vector<float> v;
    for (int k = 1; k <= ncells; ++k) {
      const std::string name = "WaterLevel_" + cell_suffix(cells, k);
      if (!read_floats(g, name, v)) {
        XMDF_GROUP_CLOSE(g, ierr);
        INPUT_DSET_NOT_FOUND(file, path, name);
      }
      if (static_cast<int>(v.size()) != n) {
        XMDF_GROUP_CLOSE(g, ierr);
        length_mismatch(file, path, "WSE/" + name);
      }
      std::copy(v.begin(), v.end(), &wse(1, k));
    }
    XMDF_GROUP_CLOSE(g, ierr);
  } else if (starts(ext, "tsd")) {
    int ncols = 0;
    tsd_table(file, run_start_day, n, times, wse, ncols);
    if (ncols != ncells)
      DIAG_ERROR("Problem reading multiple wse data",
                 "  Number of time-series curves must be equal to the number of boundary cells",
                 "  File: " + file, "  Curves: " + std::to_string(ncols) + ", boundary cells: " +
                                        std::to_string(ncells));
  } else {
    DIAG_ERROR("Unsupported series file type: " + file);
  }
  for (int k = 1; k <= ncells && n > 0; ++k)
    check_levels(file, path, times, &wse(1, k), static_cast<std::size_t>(n),
                 "  Boundary cell " + cell_suffix(cells, k));
}

void BOUND_MULTIWSEVEL_READ(const std::string& file, const std::string& path, int ncells,
                            const Array1<int>& cells, double run_start_day, int& n,
                            Array1<float>& times, Array2<float>& u, Array2<float>& v) {
  const std::string ext = FILE_EXT(file);
  if (starts(ext, "h5")) {
    XmdfGroup x;
    if (!x.open(file, path)) series_open_failed(file, path);
    std::vector<float> t;
    if (!read_floats(x.group, "Times", t)) INPUT_DSET_NOT_FOUND(file, path, "Times");
    n = static_cast<int>(t.size());
    times.assign(t.size());
    std::copy(t.begin(), t.end(), times.data());
    u.assign(static_cast<std::size_t>(n), static_cast<std::size_t>(ncells));
    v.assign(static_cast<std::size_t>(n), static_cast<std::size_t>(ncells));
    static constexpr const char* kSides[4] = {"Left", "Right", "Top", "Bottom"};
    hid_t side[4] = {-1, -1, -1, -1};
    int ierr = 0;
    auto close_sides = [&] {
      for (hid_t& s : side)
        if (s >= 0) XMDF_GROUP_CLOSE(s, ierr);
    };
    for (int s = 0; s < 4; ++s)
      if (XMDF_GROUP_OPEN(x.group, kSides[s], side[s], ierr) < 0) {
        close_sides();
        INPUT_DSET_NOT_FOUND(file, path, kSides[s]);
      }
    // The x-component is the mean of the left and right faces, the y-component
    // that of the top and bottom faces.
    std::vector<float> a, b;
    for (int k = 1; k <= ncells; ++k) {
      const std::string name = "Velocity_" + cell_suffix(cells, k);
      for (int pair = 0; pair < 2; ++pair) {
        Array2<float>& out = pair == 0 ? u : v;
        if (!read_floats(side[2 * pair], name, a)) {
          close_sides();
          if (pair == 0) INPUT_DSET_NOT_FOUND(file, path, std::string(kSides[0]) + "/" + name);
          DIAG_ERROR("Problem reading Multiple WSE-Vel BC", "  Dataset: " + std::string(kSides[2]) + "/" + name,
                     "  File: " + file, "  Path: " + path);
        }
        if (!read_floats(side[2 * pair + 1], name, b)) {
          close_sides();
          DIAG_ERROR("Problem reading Multiple WSE-Vel BC",
                     "  Dataset: " + std::string(kSides[2 * pair + 1]) + "/" + name, "  File: " + file,
                     "  Path: " + path);
        }
        if (static_cast<int>(a.size()) != n || static_cast<int>(b.size()) != n) {
          close_sides();
          length_mismatch(file, path, name);
        }
        for (int i = 1; i <= n; ++i) out(i, k) = (a[i - 1] + b[i - 1]) * 0.5f;
      }
    }
    close_sides();
  } else if (starts(ext, "tsd")) {
    int ncols = 0;
    Array2<float> table;
    tsd_table(file, run_start_day, n, times, table, ncols);
    if (ncols / 2 != ncells)
      DIAG_ERROR("Problem reading multiple velocity data",
                 "  Number of time-series curves must be equal to the number of boundary cells",
                 "  File: " + file, "  Curves: " + std::to_string(ncols) + ", boundary cells: " +
                                        std::to_string(ncells));
    u.assign(static_cast<std::size_t>(n), static_cast<std::size_t>(ncells));
    v.assign(static_cast<std::size_t>(n), static_cast<std::size_t>(ncells));
    for (int k = 1; k <= ncells; ++k)
      for (int i = 1; i <= n; ++i) {
        u(i, k) = table(i, 2 * k - 1);
        v(i, k) = table(i, 2 * k);
      }
  } else {
    DIAG_ERROR("Unsupported series file type: " + file);
  }
}

// ---- parent solutions -----------------------------------------------------------------------

void NEST_WSE_XMDF_READ(const std::string& file, const std::string& path, int n, int k, float& time,
                        std::span<float> values, int& status) {
  XmdfGroup x;
  int ierr = 0, nt = 0;
  if (!x.open(file, path) || XMDF_TIME_COUNT(x.group, nt, ierr) < 0) {
    status = ierr < 0 ? ierr : -1;
    return;
  }
  if (k < 1 || k > nt) {
    status = -999;
    return;
  }
  std::vector<double> t(static_cast<std::size_t>(nt));
  if (XMDF_TIMES_READ(x.group, nt, t, ierr) < 0 || XMDF_SCALAR_STEP_READ(x.group, k, n, values, ierr) < 0) {
    status = ierr < 0 ? ierr : -1;
    return;
  }
  time = static_cast<float>(t[k - 1]);
  status = 0;
}

void NEST_VEL_XMDF_READ(const std::string& file, const std::string& path, int n, int k, float& time,
                        std::span<float> u, std::span<float> v, int& status) {
  XmdfGroup x;
  int ierr = 0, nt = 0;
  if (!x.open(file, path) || XMDF_TIME_COUNT(x.group, nt, ierr) < 0) {
    status = ierr < 0 ? ierr : -1;
    return;
  }
  if (k < 1 || k > nt) {
    status = -999;
    return;
  }
  std::vector<double> t(static_cast<std::size_t>(nt));
  std::vector<float> uv(static_cast<std::size_t>(2 * n));
  if (XMDF_TIMES_READ(x.group, nt, t, ierr) < 0 ||
      XMDF_VECTOR_STEP_READ(x.group, k, n, 2, uv, ierr) < 0) {
    status = ierr < 0 ? ierr : -1;
    return;
  }
  for (int i = 0; i < n; ++i) {
    u[i] = uv[2 * i];
    v[i] = uv[2 * i + 1];
  }
  time = static_cast<float>(t[k - 1]);
  status = 0;
}

namespace {

// One of the two windows of a parent record.
struct ParentWindow {
  BC_PARENT_TYPE& p;
  bool vel;
  const std::string& file() const { return vel ? p.velfile : p.wsefile; }
  const std::string& path() const { return vel ? p.velpath : p.wsepath; }
  int& irec() { return vel ? p.irecvel : p.irecwse; }
  int order() const { return std::max(vel ? p.ntivel : p.nti, 1); }
  Array1<float>& times() { return vel ? p.veltimes : p.times; }
  std::shared_ptr<PARENT_STREAM>& stream() { return vel ? p.velstream : p.wsestream; }
  bool xmdf() const { return FILE_EXT(file()).rfind("h5", 0) == 0; }
  std::span<float> column(Array2<float>& a, int j) {
    return {a.data() + static_cast<std::size_t>(j - 1) * p.npcells, static_cast<std::size_t>(p.npcells)};
  }

  // Reads level irec() into slot j and converts its time.
  void read_level(int j) {
    float t = 0.0f;
    int status = 0;
    if (xmdf()) {
      if (vel)
        NEST_VEL_XMDF_READ(file(), path(), p.npcells, irec(), t, column(p.uvals, j), column(p.vvals, j), status);
      else
        NEST_WSE_XMDF_READ(file(), path(), p.npcells, irec(), t, column(p.wsevals, j), status);
      if (status < 0) INPUT_DSET_NOT_FOUND(file(), path(), vel ? "Current Velocity" : "Water Elevation");
    } else {
      read_fort_level(j, t);
    }
    times()(j) = t * p.timefac + p.starthrs;
  }

  void read_fort_level(int j, float& t);

  void advance(float time_hours) {
    const int m = order();
    if (irec() == 0) {
      const std::string ext = FILE_EXT(file());
      if (ext.rfind("h5", 0) != 0 && ext.rfind(vel ? "64" : "63", 0) != 0)
        DIAG_ERROR("Format not understood for file: ", file());
      times().assign(static_cast<std::size_t>(m + 1));
      const auto np = static_cast<std::size_t>(p.npcells);
      if (vel) {
        if (p.uvals.n1() != np || p.uvals.n2() != static_cast<std::size_t>(m + 1)) p.uvals.assign(np, m + 1);
        if (p.vvals.n1() != np || p.vvals.n2() != static_cast<std::size_t>(m + 1)) p.vvals.assign(np, m + 1);
      } else if (p.wsevals.n1() != np || p.wsevals.n2() != static_cast<std::size_t>(m + 1)) {
        p.wsevals.assign(np, m + 1);
      }
      if (!xmdf()) open_fort();
      for (int j = 1; j <= m + 1; ++j) {
        ++irec();
        read_level(j);
      }
    }
    const int k = std::max(m, 2);
    while (time_hours >= times()(k)) {
      ++irec();
      for (int j = 1; j <= m; ++j) times()(j) = times()(j + 1);
      Array2<float>* held[2] = {vel ? &p.uvals : &p.wsevals, vel ? &p.vvals : nullptr};
      for (Array2<float>* a : held) {
        if (!a) continue;
        auto from = column(*a, 2), to = column(*a, 1);
        std::copy(from.data(), from.data() + static_cast<std::size_t>(m) * p.npcells, to.data());
      }
      read_level(m + 1);
    }
  }

  void open_fort();
};

}  // namespace

// Each parent reads its own fort.63 / fort.64 file, open from its first level
// to the end of the run, past the file's two header lines.
void ParentWindow::open_fort() {
  auto s = std::make_shared<PARENT_STREAM>();
  if (!s->f.open(file(), "PARENT block (parent solution)", input_bytes::dataset)) DIAG_ERROR("Could not open parent solution file: ", file());
  for (int i = 0; i < 2; ++i)
    if (!s->f.skip_line()) DIAG_ERROR("Could not read the header of parent solution file: ", file());
  stream() = std::move(s);
}

void ParentWindow::read_fort_level(int j, float& t) {
  int status = 0;
  if (vel)
    ADCIRC_FORT64_READ(stream()->f, p.npcells, t, column(p.uvals, j), column(p.vvals, j), status);
  else
    ADCIRC_FORT63_READ(stream()->f, p.npcells, t, column(p.wsevals, j), status);
}

void BOUND_WSE_FILE_READ(BC_PARENT_TYPE& p, float time_hours) { ParentWindow{p, false}.advance(time_hours); }
void BOUND_VEL_FILE_READ(BC_PARENT_TYPE& p, float time_hours) { ParentWindow{p, true}.advance(time_hours); }

void BOUND_PARENT_STREAMS_CLOSE() {
  for (auto& p : bnd.bcparent) {
    p.wsestream.reset();
    p.velstream.reset();
  }
}

}  // namespace vrx
