// Spatially constant wind and pressure from curves, and the met stations.
//
// A wind series (speed and direction, the direction the wind comes from in
// degrees clockwise from north) becomes x and y components at 10 m on the
// grid's axes once, when it is read; every step interpolates it in time.
// A pressure curve raises the water-level boundaries by the inverse
// barometer; a uniform pressure has no gradient. Station winds are spread to
// the cells by inverse-distance weights computed once.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/numerics.h"
#include "base/series.h"
#include "base/text_format.h"
#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "met/met.h"
#include "readers/readers.h"

namespace vrx {

namespace {

constexpr double kD2R = 0.0174532924;

std::string control_dir() { return FILE_DIR(control.path); }

// A file named without a folder is looked for beside the control file.
std::string resolved(const std::string& file) {
  std::string dir, base, ext;
  FILE_SPLIT_PATH(file, dir, base, ext);
  if (dir.empty() && !control_dir().empty() && !file_exists(file)) return control_dir() + file;
  return file;
}

void require_file(const std::string& file, std::string_view message) {
  if (!input_check(file, "a wind or pressure card of the MET block", input_bytes::dataset))
    DIAG_ERROR(std::string(message) + file);
}

std::string with_separator(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

void check_increasing(const std::vector<float>& t, const std::string& file) {
  for (std::size_t k = 1; k < t.size(); ++k)
    if (!(t[k] > t[k - 1]))
      DIAG_ERROR("Times do not increase in the series of: " + file,
                 "  Point " + free_int(static_cast<long long>(k + 1)) + ": " + free_real(t[k]) +
                     " h after " + free_real(t[k - 1]) + " h");
}

double run_start_day() { return flow_clock.START_SERIAL_DAY; }
double run_end_day() { return run_start_day() + flow_clock.DURATION_RUN / 24.0; }

// Every speed of a wind series a number within reason (no wind at 10 m comes
// near MET_WIND_SPEED_MAX), every direction a number within a turn or two.
void check_speeds(const std::vector<float>& t, const std::vector<float>& spd, const std::vector<float>& dir,
                  const std::string& file, const std::string& dir_file) {
  for (std::size_t k = 0; k < spd.size(); ++k) {
    const bool nan_dir = k < dir.size() && !std::isfinite(dir[k]);
    const bool bad_dir = k < dir.size() && !(dir[k] >= DIRECTION_RANGE.lo && dir[k] <= DIRECTION_RANGE.hi);
    if (spd[k] >= MET_WIND_SPEED_RANGE.lo && spd[k] <= MET_WIND_SPEED_RANGE.hi && !bad_dir) continue;
    DIAG_ERROR(nan_dir   ? "Wind direction is not a number in: " + dir_file
               : bad_dir ? "Wind direction outside " + free_real(static_cast<float>(DIRECTION_RANGE.lo)) + " to " +
                               free_real(static_cast<float>(DIRECTION_RANGE.hi)) + " degrees in: " + dir_file
                         : "Wind speed below 0 or beyond " + free_real(MET_WIND_SPEED_MAX) + " m/s in: " + file,
               "  Point " + free_int(static_cast<long long>(k) + 1) + " at " +
                   free_real(k < t.size() ? t[k] : 0.0f) + " hours: speed " + free_real(spd[k]) +
                   " m/s, direction " + free_real(k < dir.size() ? dir[k] : 0.0f));
  }
}

// Series of speed and direction from one of the curve formats, chosen by
// the extension of file: "h5" (group path second), "tsd", "xys" (direction
// file second), "txt" (a station text file; second is the station folder)
// or none (a station name; second is the folder).
void read_wind_series(const std::string& file_in, const std::string& second,
                      std::vector<float>& t, std::vector<float>& spd, std::vector<float>& dir,
                      const std::string& what, const std::string& named_by = {}) {
  std::string folder, base, ext;
  FILE_SPLIT_PATH(file_in, folder, base, ext);
  const std::string e = str_lower(ext);
  t.clear();
  spd.clear();
  dir.clear();
  auto copy = [](const Array1<float>& a, int n, std::vector<float>& v) {
    v.assign(a.data(), a.data() + std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), a.size()));
  };
  // A speed curve needs its directions and a direction curve its speeds:
  // the one without the other would be looked for under an empty name.
  if (file_in.empty()) {
    if (str_lower(FILE_EXT(second)).rfind("xys", 0) == 0)
      DIAG_ERROR("The " + what + " has directions but no speeds", "  Direction curve: " + second,
                 "  Give the speeds with WIND_SPEED_CURVE");
    DIAG_ERROR("The " + what + " names no file of wind records");
  }
  if (e.rfind("xys", 0) == 0 && second.empty())
    DIAG_ERROR("The " + what + " has speeds but no directions", "  Speed curve: " + file_in,
               "  Give the directions with WIND_DIRECTION_CURVE");
  if (ext.empty() || e.rfind("txt", 0) == 0) {
    std::string station = ext.empty() ? file_in : base;
    std::string sdir = second;
    if (!ext.empty()) {
      station = station.substr(0, station.find('h'));
      if (sdir.empty()) sdir = folder;
    }
    // A station named with its folder from the root is read as written.
    const std::string folder_of = file_name_absolute(station) ? std::string()
                                  : with_separator(sdir.empty() ? control_dir() : sdir);
    int n = 0;
    MET_STATION_FILE_READ(station, folder_of, run_start_day(), run_end_day(), n, t, spd, dir, nullptr, named_by);
    return;
  }
  const std::string file = resolved(file_in);
  std::string dir_file = file;  // the file of the directions
  require_file(file, "Could not find file: ");
  if (e.rfind("h5", 0) == 0) {
    Array1<float> a;
    int n = 0;
    SERIES_XMDF_READ(file, second, "Times", n, a);
    copy(a, n, t);
    SERIES_XMDF_READ(file, second, "Magnitude", n, a);
    copy(a, n, spd);
    SERIES_XMDF_READ(file, second, "Direction", n, a);
    copy(a, n, dir);
    if (spd.size() != t.size() || dir.size() != t.size())
      DIAG_ERROR("Wind dataset arrays differ in length: " + file, "  Path: " + second);
  } else if (e.rfind("tsd", 0) == 0) {
    std::string kw, name;
    int nc = 0, nr = 0;
    double ref = 0.0;
    Array1<float> times;
    Array2<float> vals;
    SERIES_TSD_READ(file, kw, name, nc, nr, ref, times, vals, "WIND_CURVE");
    if (nc < 2) DIAG_ERROR("Wind TSD file needs speed and direction columns: " + file);
    const double shift = 24.0 * (ref - run_start_day());
    for (int i = 1; i <= nr; ++i) {
      t.push_back(static_cast<float>(times(i) / 3600.0 + shift));
      spd.push_back(vals(i, 1));
      dir.push_back(vals(i, 2));
    }
  } else if (e.rfind("xys", 0) == 0) {
    const std::string dfile = resolved(second);
    require_file(dfile, "Could not find file: ");
    dir_file = dfile;
    int n1 = 0, n2 = 0;
    Array1<float> x1, y1, x2, y2;
    SERIES_XYS_READ(file, n1, x1, y1, "WIND_SPEED_CURVE");
    SERIES_XYS_READ(dfile, n2, x2, y2, "WIND_DIRECTION_CURVE");
    if (n1 != n2)
      DIAG_ERROR("Time series length in wind speed and direction ", "  files do not match",
                 "  Speed: " + file + " (" + free_int(n1) + " points)",
                 "  Direction: " + dfile + " (" + free_int(n2) + " points)");
    copy(x2, n2, t);
    copy(y1, n1, spd);
    copy(y2, n2, dir);
  } else {
    DIAG_ERROR("Invalid file format for " + what + ": " + file_in,
               "  Use an XMDF (.h5), TSD, XYS or met-station (.txt) file");
  }
  check_increasing(t, file);
  check_speeds(t, spd, dir, file, dir_file);
}

// Speed and direction to x and y components at 10 m on the grid's axes.
void to_components(std::vector<float>& spd, std::vector<float>& dir, float factor) {
  const float A = 180.0f + grid_settings.GRID_ROTATION;
  for (std::size_t i = 0; i < spd.size(); ++i) {
    const float s = spd[i] * factor;
    const float a = static_cast<float>((dir[i] + A) * kD2R);
    spd[i] = s * std::sin(a);
    dir[i] = s * std::cos(a);
  }
}

// Order-3 interpolation in time (first and last values outside the curve),
// held within the two values that bracket the time: a cubic through a step
// in the curve (a wind that drops to calm) would swing far beyond it.
float curve_at(const std::vector<float>& t, const std::vector<float>& y, int& index, float th,
               std::array<float, 4>& w, int& m) {
  int ilo = index;
  plagr_fit(std::span<const float>(t), th, std::span<float>(w), 3, m, ilo);
  index = ilo;
  return plagr_eval_within(std::span<const float>(t), std::span<const float>(y), std::span<const float>(w), m,
                           ilo, th);
}

float hours_now() { return flow_clock.TIME_HOURS; }

// A station far beyond the grid (a position in the wrong zone or hemisphere,
// a longitude given east-positive where the card reads it positive west)
// would lend its wind to every cell all the same: warned, with where it stands.
void warn_far_stations() {
  constexpr double kFarMetres = 1.0e6;
  const auto metres = [](double v) { return free_int(std::llround(v)); };
  const int n = grid_sizes.NCELLS;
  if (n < 1 || met_stations.empty()) return;
  double x0 = grid.xglob(1), x1 = x0, y0 = grid.yglob(1), y1 = y0;
  for (int i = 2; i <= n; ++i) {
    x0 = std::min(x0, grid.xglob(i)), x1 = std::max(x1, grid.xglob(i));
    y0 = std::min(y0, grid.yglob(i)), y1 = std::max(y1, grid.yglob(i));
  }
  for (const MET_STATION_TYPE& s : met_stations) {
    const double dx = std::max({x0 - s.xsta, 0.0, s.xsta - x1}), dy = std::max({y0 - s.ysta, 0.0, s.ysta - y1});
    const double d = std::hypot(dx, dy);
    if (!(d > kFarMetres)) continue;
    const std::string label = s.staname.empty() ? std::string("(unnamed)") : s.staname;
    std::string given;
    if (s.geographic)
      given = "  Given at latitude " + free_real(static_cast<float>(s.latsta)) + ", longitude " +
              free_real(static_cast<float>(std::fabs(s.lonsta))) +
              (s.lonsta < 0.0 ? " W" : " E") + " (LATITUDE_LONGITUDE and LONGITUDE read the longitude positive west)";
    DIAG_WARNING("Met station " + label + " stands " + free_int(std::llround(d / 1000.0)) + " km from the grid",
                 "  Its coordinates in the grid's frame: " + metres(s.xsta) + " " + metres(s.ysta) + " m",
                 "  The grid's cell centres lie within x " + metres(x0) + " to " + metres(x1) + ", y " + metres(y0) +
                     " to " + metres(y1) + " m",
                 given.empty() ? "  Given by COORDINATES" : given,
                 "  Block of line " + free_int(s.block_line) + " of " + control.path);
  }
}

}  // namespace

void WIND_CURVE_READ() {
  WIND_FORCING& w = wind_forcing;
  read_wind_series(w.WIND_FILE_NAME, w.WIND_FILE_PATH, w.WIND_CURVE_TIME, w.WIND_CURVE_U,
                   w.WIND_CURVE_V, "wind curve");
  w.WIND_CURVE_NPTS = static_cast<int>(w.WIND_CURVE_TIME.size());
  if (w.WIND_CURVE_NPTS < 1) DIAG_ERROR("Wind curve holds no points: " + w.WIND_FILE_NAME);
  to_components(w.WIND_CURVE_U, w.WIND_CURVE_V,
                w.WIND_SPEED_FACTOR * WIND_HEIGHT_FACTOR(w.WIND_ANEMOMETER_HEIGHT));
  w.WIND_CURVE_INDEX = 1;
}

void ATMPRES_CURVE_READ() {
  WIND_FORCING& w = wind_forcing;
  std::string dir, base, ext;
  FILE_SPLIT_PATH(w.PRES_FILE_NAME, dir, base, ext);
  if (dir.empty() && !control_dir().empty()) w.PRES_FILE_NAME = control_dir() + w.PRES_FILE_NAME;
  require_file(w.PRES_FILE_NAME, "Could not find atmospheric pressure curve file: ");
  const std::string e = str_lower(ext);
  w.PRES_CURVE_TIME.clear();
  w.PRES_CURVE_VALUE.clear();
  if (e.rfind("tsd", 0) == 0) {
    std::string kw, name;
    int nc = 0, nr = 0;
    double ref = 0.0;
    Array1<float> times;
    Array2<float> vals;
    SERIES_TSD_READ(w.PRES_FILE_NAME, kw, name, nc, nr, ref, times, vals, "PRESSURE_INPUT_CURVE");
    const double shift = 24.0 * (ref - run_start_day());
    for (int i = 1; i <= nr; ++i) {
      w.PRES_CURVE_TIME.push_back(static_cast<float>(times(i) / 3600.0 + shift));
      w.PRES_CURVE_VALUE.push_back(vals(i, 1));
    }
  } else if (e.rfind("xys", 0) == 0) {
    int n = 0;
    Array1<float> x, y;
    SERIES_XYS_READ(w.PRES_FILE_NAME, n, x, y, "PRESSURE_INPUT_CURVE");
    for (int i = 1; i <= n; ++i) {
      w.PRES_CURVE_TIME.push_back(x(i));
      w.PRES_CURVE_VALUE.push_back(y(i));
    }
  } else {
    DIAG_ERROR("Invalid file format for pressure curve", "  " + w.PRES_FILE_NAME);
  }
  w.PRES_CURVE_NPTS = static_cast<int>(w.PRES_CURVE_TIME.size());
  if (w.PRES_CURVE_NPTS < 1) DIAG_ERROR("Pressure curve holds no points: " + w.PRES_FILE_NAME);
  check_increasing(w.PRES_CURVE_TIME, w.PRES_FILE_NAME);
  w.PRES_CURVE_INDEX = 1;
}

void WIND_CURVE_EVAL() {
  WIND_FORCING& w = wind_forcing;
  std::array<float, 4> wt{};
  int m = 0;
  const float th = hours_now();
  int idx = w.WIND_CURVE_INDEX;
  w.WIND_CONST_U = curve_at(w.WIND_CURVE_TIME, w.WIND_CURVE_U, idx, th, wt, m);
  w.WIND_CONST_V = plagr_eval_within(std::span<const float>(w.WIND_CURVE_TIME), std::span<const float>(w.WIND_CURVE_V),
                                     std::span<const float>(wt), m, idx, th);
  w.WIND_CURVE_INDEX = idx;
  if (w.WIND_LAGRANGIAN == 0) {
    float tx = 0, ty = 0;
    wind_stress(w.WIND_CONST_U, w.WIND_CONST_V, tx, ty);
    w.WIND_CONST_TAUX = flow_clock.RAMP_FACTOR * tx;
    w.WIND_CONST_TAUY = flow_clock.RAMP_FACTOR * ty;
  }
}

void ATMPRES_CURVE_EVAL() {
  WIND_FORCING& w = wind_forcing;
  std::array<float, 4> wt{};
  int m = 0;
  w.PRES_CONST = curve_at(w.PRES_CURVE_TIME, w.PRES_CURVE_VALUE, w.PRES_CURVE_INDEX, hours_now(), wt, m);
  const FLOW_SETTINGS& s = flow_settings;
  const float d = flow_clock.RAMP_FACTOR * (w.ATM_PRESSURE_AMBIENT - w.PRES_CONST) /
                  (s.WATER_DENSITY * s.GRAVITY);
  w.PRES_OFFSET = d;
  if (!w.PRES_FIELD_ON && w.pressatm.size() > 0) {
    const float p = w.ATM_PRESSURE_AMBIENT - flow_clock.RAMP_FACTOR * (w.ATM_PRESSURE_AMBIENT - w.PRES_CONST);
    std::fill(w.pressatm.data(), w.pressatm.data() + w.pressatm.size(), p);
  }
  // Astronomical tides (constituents, tidal stations, tidal databases) and
  // single water-level series feel the inverse barometer; measured multiple
  // levels and nested levels already carry it.
  BOUNDARY_DATA& b = bnd;
  auto raise = [d](auto& records) {
    for (auto& r : records)
      for (std::size_t j = 1; j <= r.wsebnd.size(); ++j) r.wsebnd(j) += d;
  };
  raise(b.bctidal);
  raise(b.bcwse);
  raise(b.bctdbwse);
}

// ---- met stations -------------------------------------------------------------------
void METSTA_INIT() {
  WIND_FORCING& w = wind_forcing;
  for (const MET_STATION_TYPE& s : met_stations)
    if (s.pressure)
      DIAG_ERROR("Met-station pressure is not supported",
                 "  Station: " + (s.staname.empty() ? std::string("(unnamed)") : s.staname),
                 "  Control file: " + control.path + ", line " + free_int(s.block_line));
  // Stations given by latitude and longitude are converted to the grid's
  // projection; the others stand in the grid's projection already, or in
  // the projection of the block when one was given.
  PROJECTION_TYPE geo = w.WIND_PROJECTION;
  geo.system = PROJ_GEOGRAPHIC;
  geo.units = PROJ_DEGREES;
  geo.zone = 0;
  geo.datum = grid_settings.GRID_PROJ.datum;
  for (MET_STATION_TYPE& s : met_stations) {
    if (!s.geographic) continue;
    double x = s.lonsta, y = s.latsta;
    const std::string subject = "the latitude and longitude of met station " +
                                (s.staname.empty() ? std::string("(unnamed)") : s.staname) + " (block of line " +
                                free_int(s.block_line) + " of " + control.path + ") to the grid's projection";
    PROJ_CONVERT(geo, grid_settings.GRID_PROJ, 1, &x, &y, subject);
    s.xsta = x;
    s.ysta = y;
  }
  warn_far_stations();
  // The folder of the station files a wind curve's card names: a wind curve
  // of a station's files gives it; a curve of another kind names a direction
  // file, a dataset path or nothing there, which is no folder of stations.
  std::string curve_folder = w.WIND_FILE_PATH;
  if (w.WIND_CURVE_ON) {
    const std::string e = str_lower(FILE_EXT(w.WIND_FILE_NAME));
    if (w.WIND_FILE_NAME.empty() || (!e.empty() && e.rfind("txt", 0) != 0)) curve_folder.clear();
  }
  for (MET_STATION_TYPE& s : met_stations) {
    const std::string label = s.staname.empty() ? s.stafile : s.staname;
    std::string folder, base, ext;
    FILE_SPLIT_PATH(s.stafile, folder, base, ext);
    std::string file = s.stafile, second = s.stapath;
    if (base.empty() || s.stafile.empty()) {
      // No file: the station's own name is the stem of its yearly files.
      file = s.staname;
      if (second.empty()) second = curve_folder;
    } else if (ext.empty()) {
      if (second.empty()) second = curve_folder;
    }
    const std::string named_by = s.file_card.empty() ? std::string()
                                 : "  Named by: " + s.file_card + ", line " + free_int(s.file_line) + " of " +
                                       control.path;
    if (!ext.empty() && !base.empty()) {
      file = resolved(s.stafile);
      if (!file_exists(file)) {
        if (named_by.empty()) DIAG_ERROR("Could not Find Meteorological File: " + file);
        DIAG_ERROR("Could not Find Meteorological File: " + file, named_by);
      }
    }
    read_wind_series(file, second, s.timesta, s.spdsta, s.dirsta, "met station " + label, named_by);
    s.ntimes = static_cast<int>(s.timesta.size());
    if (s.ntimes < 1)
      DIAG_ERROR("No valid data found for Met Station: " + label, "  File: " + file,
                 " Remove station or replace with another");
    for (int k = 0; k < s.ntimes; ++k)
      if (s.spdsta[k] < -90.0f || s.dirsta[k] < -900.0f) s.spdsta[k] = 0.0f;
    to_components(s.spdsta, s.dirsta, WIND_HEIGHT_FACTOR(s.anemheight) * s.windfactor);
    if (s.smoothiter > 0 && s.smoothwidth > 1) {
      int wd = s.smoothwidth;
      MOVING_AVERAGE(s.smoothiter, wd, std::span<float>(s.spdsta));
      wd = s.smoothwidth;
      MOVING_AVERAGE(s.smoothiter, wd, std::span<float>(s.dirsta));
    }
    s.itime = 1;
  }
  const int n = grid_sizes.NCELLS, ns = static_cast<int>(met_stations.size());
  if (w.METSTA_INTERP_METHOD == 1) {
    w.METSTA_WEIGHT.assign(static_cast<std::size_t>(ns), static_cast<std::size_t>(std::max(n, 0)));
#pragma omp parallel for schedule(static) if (n > 2000)
    for (int i = 1; i <= n; ++i) {
      double sum = 0.0;
      for (int k = 1; k <= ns; ++k) {
        const MET_STATION_TYPE& s = met_stations[static_cast<std::size_t>(k - 1)];
        const double dx = s.xsta - grid.xglob(i), dy = s.ysta - grid.yglob(i);
        const double d = std::sqrt(dx * dx + 1.0e-15 + dy * dy);
        const double wk = std::pow(d, -static_cast<double>(s.power));
        w.METSTA_WEIGHT(k, i) = static_cast<float>(wk);
        sum += wk;
      }
      for (int k = 1; k <= ns; ++k)
        w.METSTA_WEIGHT(k, i) = static_cast<float>(w.METSTA_WEIGHT(k, i) / sum);
    }
  } else {
    Array2<double> pts(2, static_cast<std::size_t>(ns));
    for (int k = 1; k <= ns; ++k) {
      pts(1, k) = met_stations[static_cast<std::size_t>(k - 1)].xsta;
      pts(2, k) = met_stations[static_cast<std::size_t>(k - 1)].ysta;
    }
    RBF_ALLOC(w.METSTA_RBF, 2, ns);
    const float shape = 2.0f;
    RBF_SETUP(w.METSTA_RBF, pts, "multiquadric", &shape);
    const int nd = grid_sizes.NCELLS_D;
    w.metsta_targets.assign(2, static_cast<std::size_t>(nd));
    for (int i = 1; i <= nd; ++i) {
      w.metsta_targets(1, i) = grid.xglob(i);
      w.metsta_targets(2, i) = grid.yglob(i);
    }
    w.metsta_values.assign(static_cast<std::size_t>(ns));
    w.metsta_out.assign(static_cast<std::size_t>(nd));
  }
}

void METSTA_EVAL() {
  WIND_FORCING& w = wind_forcing;
  const float th = hours_now(), r = flow_clock.RAMP_FACTOR;
  for (MET_STATION_TYPE& s : met_stations) {
    std::array<float, 3> wt{};
    int m = 0, ilo = s.itime;
    plagr_fit(std::span<const float>(s.timesta), th, std::span<float>(wt), 1, m, ilo);
    s.itime = ilo;
    s.unow = r * plagr_eval(std::span<const float>(s.spdsta), std::span<const float>(wt), m, ilo);
    s.vnow = r * plagr_eval(std::span<const float>(s.dirsta), std::span<const float>(wt), m, ilo);
  }
  const int n = grid_sizes.NCELLS, ns = static_cast<int>(met_stations.size());
  if (w.METSTA_INTERP_METHOD == 1) {
    const MET_STATION_TYPE* st = met_stations.data();
#pragma omp parallel for schedule(static) if (n * ns > 20000)
    for (int i = 1; i <= n; ++i) {
      float u = 0.0f, v = 0.0f;
      for (int k = 1; k <= ns; ++k) {
        const float wk = w.METSTA_WEIGHT(k, i);
        u += wk * st[k - 1].unow;
        v += wk * st[k - 1].vnow;
      }
      w.uwind(i) = u;
      w.vwind(i) = v;
    }
  } else {
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 1; k <= ns; ++k)
        w.metsta_values(k) = pass == 0 ? met_stations[static_cast<std::size_t>(k - 1)].unow
                                       : met_stations[static_cast<std::size_t>(k - 1)].vnow;
      RBF_SOLVE(w.METSTA_RBF, w.metsta_values);
      RBF_INTERP(w.METSTA_RBF, n, w.metsta_targets, w.metsta_out);
      Array1<float>& dst = pass == 0 ? w.uwind : w.vwind;
      for (int i = 1; i <= n; ++i) dst(i) = w.metsta_out(i);
    }
  }
  if (w.WIND_LAGRANGIAN != 1) {
#pragma omp parallel for schedule(static) if (n > 5000)
    for (int i = 1; i <= n; ++i) wind_stress(w.uwind(i), w.vwind(i), w.tauwindx(i), w.tauwindy(i));
  }
}

}  // namespace vrx
