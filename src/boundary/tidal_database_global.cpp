// Global tidal databases: one longitude-latitude grid of amplitude (cm) and
// phase (degrees) per constituent, read in chunks of 30 columns per row.
//
// Points are given as longitude and latitude in degrees. Longitudes are
// wrapped into the grid's 360 degrees (a western point given as negative on
// a grid that starts at 0, or any point on FES2004, which starts at -360);
// the grid wraps around in longitude, not in latitude. A point beyond the
// rows of the grid is an error. Each point takes the bilinear mean of the
// complex values A e^{i phi} of its four surrounding grid points, land
// (undefined) points left out and the weights of the others renormalised; a
// point with no defined neighbour has no data (-999).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "boundary/tidal_database.h"
#include "readers/free_format.h"
#include "readers/readers_messages.h"

namespace vrx {

namespace {

constexpr float kNoData = -999.0f;

bool starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

std::string rtrim_copy(std::string_view s) { return std::string(rtrim(s)); }

std::string suffix_of(const std::string& name) {
  if (starts_with(name, "FES95")) return ".fes95.2";
  if (starts_with(name, "FES2004")) return "_fes2004.asc";
  return ".legi";
}

[[noreturn]] void grid_read_fail(const FreeFormatFile& f, std::string_view what) {
  DIAG_ERROR("Problem reading tidal database file: " + f.name(),
             "  Line: " + std::to_string(f.line_number()), "  Expected: " + std::string(what));
}

struct GlobalGrid {
  double lon0 = 0, lat0 = 0, dlon = 0, dlat = 0;
  int nlon = 0, nlat = 0;
  float undef = 0;
  std::vector<float> amp, pha;  // (nlon, nlat), longitude fastest
  float a(int i, int j) const { return amp[static_cast<std::size_t>(j - 1) * nlon + (i - 1)]; }
  float p(int i, int j) const { return pha[static_cast<std::size_t>(j - 1) * nlon + (i - 1)]; }
};

void read_grid(const std::string& file, bool fes2004, GlobalGrid& g) {
  FreeFormatFile f;
  if (!f.open(file, "TIDAL_DATABASE_BEGIN block (tidal database)", input_bytes::dataset)) DIAG_ERROR("Could not find tidal database file: " + file);
  double last = 0;
  float undefp = 0;
  f.begin();
  if (f.get(g.lon0) != 0 || f.get(last) != 0) grid_read_fail(f, "first and last longitude");
  f.begin();
  if (f.get(g.lat0) != 0 || f.get(last) != 0) grid_read_fail(f, "first and last latitude");
  f.begin();
  if (f.get(g.dlon) != 0 || f.get(g.dlat) != 0) grid_read_fail(f, "longitude and latitude steps");
  f.begin();
  if (f.get(g.nlon) != 0 || f.get(g.nlat) != 0) grid_read_fail(f, "numbers of longitudes and latitudes");
  f.begin();
  if (f.get(g.undef) != 0 || f.get(undefp) != 0) grid_read_fail(f, "undefined amplitude and phase");
  if (std::fabs(g.undef - undefp) > 1.0e-5f)
    DIAG_ERROR("FATAL ERROR: UNDEFa <> UNDEFp", "  Tidal Database File: " + file);
  if (!(g.dlon > 0) || !(g.dlat > 0) || g.nlon < 1 || g.nlat < 1)
    DIAG_ERROR("Invalid grid in tidal database file: " + file,
               "  Steps and counts must be positive");
  if (g.nlon % 30 != 0)
    DIAG_ERROR("Number of longitudes is not a multiple of 30 in tidal database file: " + file,
               "  Longitudes: " + std::to_string(g.nlon));
  if (fes2004) g.lon0 -= 360.0;
  // The grid grows row by row as it is read: counts from a damaged header
  // end at the file's end with its line, never size the arrays.
  g.amp.clear();
  g.pha.clear();
  for (int j = 1; j <= g.nlat; ++j) {
    for (int i = 1; i <= g.nlon - 1; i += 30) {
      const std::size_t at = g.amp.size();
      g.amp.resize(at + 30);
      g.pha.resize(at + 30);
      f.begin();
      if (f.get(std::span<float>(g.amp.data() + at, 30)) != 0) grid_read_fail(f, "30 amplitudes");
      f.begin();
      if (f.get(std::span<float>(g.pha.data() + at, 30)) != 0) grid_read_fail(f, "30 phases");
    }
    if (fes2004 && (!f.skip_line() || !f.skip_line())) grid_read_fail(f, "two lines after a row");
  }
}

// Grid points around the boundary, for a look at the database in debug mode.
void write_debug_files(const std::string& name, const std::string& con, const GlobalGrid& g,
                       int npts, const Array1<double>& x, const Array1<double>& y) {
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (int p = 1; p <= npts; ++p) {
    xmin = std::min(xmin, x(p)); xmax = std::max(xmax, x(p));
    ymin = std::min(ymin, y(p)); ymax = std::max(ymax, y(p));
  }
  if (npts < 1) return;
  auto trunc_int = [](double v) { return static_cast<int>(std::trunc(v)); };
  const int i0 = std::max(1, trunc_int((xmin - g.lon0) / g.dlon + 1) - 100);
  const int i1 = std::min(g.nlon, trunc_int((xmax - g.lon0) / g.dlon + 2) + 100);
  const int j0 = std::max(1, trunc_int((ymin - g.lat0) / g.dlat + 1) - 100);
  const int j1 = std::min(g.nlat, trunc_int((ymax - g.lat0) / g.dlat + 2) + 100);
  const std::string stem = rtrim_copy(name) + "_" + rtrim_copy(con.substr(0, 3));
  std::ofstream fa(stem + "_Amp.xyz", std::ios::trunc), fp(stem + "_Pha.xyz", std::ios::trunc);
  if (!fa || !fp) DIAG_ERROR("Could not open file for writing: " + stem + "_Amp.xyz");
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const double lon = g.lon0 + (i - 1) * g.dlon, lat = g.lat0 + (j - 1) * g.dlat;
      const std::string xy = fmt_F(lon, 9, 3) + fmt_F(lat, 9, 3);
      if (std::fabs(g.a(i, j) - g.undef) > 1.0e-4f) fa << xy << fmt_F(g.a(i, j), 9, 3) << '\n';
      if (std::fabs(g.p(i, j) - g.undef) > 1.0e-4f) fp << xy << fmt_F(g.p(i, j), 9, 3) << '\n';
    }
}

// Amplitude (m) and phase (degrees) of one point.
void interpolate(const GlobalGrid& g, const std::string& file, int p, double x, double y,
                 float& amp, float& phase) {
  // Column: the longitude wrapped into [lon0, lon0 + 360).
  double xr = std::fmod(x - g.lon0, 360.0);
  if (xr < 0) xr += 360.0;
  if (xr >= 360.0) xr -= 360.0;
  const bool global = std::fabs(g.nlon * g.dlon - 360.0) <= 1.0e-6 * 360.0;
  // Cells counted in 8-byte reals first: a point far off the grid (or a
  // grid of tiny steps) gives a count no integer holds.
  const double ci_real = std::floor(xr / g.dlon);
  int i = ci_real < g.nlon + 1.0 ? static_cast<int>(ci_real) + 1 : g.nlon + 2;
  double fx = (xr - (i - 1) * g.dlon) / g.dlon;
  if (global && i > g.nlon) { i = g.nlon; fx = 1.0; }  // rounding at the seam
  int i1 = i < g.nlon ? i + 1 : (global ? 1 : i);
  const bool lon_ok = i >= 1 && (i < g.nlon || global || (i == g.nlon && fx <= 1.0e-9));
  // Row: latitudes do not wrap.
  const double yr = (y - g.lat0) / g.dlat;
  const double cj_real = std::floor(yr);
  int j = cj_real >= -1.0 && cj_real < g.nlat + 1.0 ? static_cast<int>(cj_real) + 1 : 0;
  double fy = yr - (j - 1);
  if (j == g.nlat && fy <= 1.0e-9) { j = g.nlat - 1; fy = 1.0; }  // on the last row
  const bool lat_ok = j >= 1 && j + 1 <= g.nlat;
  if (!lon_ok || !lat_ok || !std::isfinite(x) || !std::isfinite(y)) {
    DIAG_ERROR(std::string(lat_ok ? "Longitude" : "Latitude") +
                   " of a boundary point outside the tidal database grid",
               "  Point: " + std::to_string(p) + "  Longitude: " + free_double(x) +
                   "  Latitude: " + free_double(y),
               "  Tidal Database File: " + file);
  }
  if (fx < 0) fx = 0;
  if (i1 == i) fx = 0;
  const int ci[4] = {i, i1, i1, i}, cj[4] = {j, j, j + 1, j + 1};
  float w[4] = {static_cast<float>((1 - fx) * (1 - fy)), static_cast<float>(fx * (1 - fy)),
                static_cast<float>(fx * fy), static_cast<float>((1 - fx) * fy)};
  float wsum = 0.0f;
  for (int k = 0; k < 4; ++k) {
    if (g.a(ci[k], cj[k]) == g.undef || g.p(ci[k], cj[k]) == g.undef) w[k] = 0.0f;
    wsum += w[k];
  }
  if (wsum <= 1.0e-10f) {  // no defined grid point around: no data here
    amp = phase = kNoData;
    return;
  }
  constexpr float d2r = 0.017453292f;
  float re = 0.0f, im = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const float wk = w[k] / wsum;
    if (wk == 0.0f) continue;
    re += wk * g.a(ci[k], cj[k]) * std::cos(g.p(ci[k], cj[k]) * d2r);
    im += wk * g.a(ci[k], cj[k]) * std::sin(g.p(ci[k], cj[k]) * d2r);
  }
  const float a = std::sqrt(re * re + im * im);
  float ph = 0.0f;
  if (a > 1.0e-6f) {
    ph = std::atan2(im, re) * 57.29578f;
    if (ph < 0.0f) ph += 360.0f;
    if (ph >= 360.0f) ph -= 360.0f;
  }
  amp = a / 100.0f;
  phase = ph;
}

}  // namespace

void TIDAL_DB_READ(const std::string& name, const std::string& path, int npts,
                   const Array1<double>& x, const Array1<double>& y, int con_req_count,
                   const Array1<std::string>& con_req_names, TDB_CONSTITUENTS& out) {
  std::vector<std::string> list;
  if (con_req_count <= 0) {
    if (starts_with(name, "FES95")) {
      list = {"M2", "S2", "N2", "K1", "O1", "2N2", "Q1", "K2"};
    } else if (starts_with(name, "FES2004")) {
      list = {"M2", "S2", "N2", "K1", "M4", "O1", "2N2", "S1", "MM", "MF", "Q1", "P1", "K2"};
    } else if (starts_with(name, "LEPROVOST")) {
      list = {"M2", "S2", "N2", "K1", "O1", "NU2", "MU2", "2N2", "Q1", "T2", "P1", "L2", "K2"};
    } else {
      DIAG_ERROR("Invalid Tidal Database Name ", "  Name: " + name);
    }
  } else {
    for (int k = 1; k <= con_req_count && k <= static_cast<int>(con_req_names.size()); ++k)
      list.push_back(con_req_names(k));
  }
  out.ncons = static_cast<int>(list.size());
  out.con_name.assign(list.size());
  for (std::size_t k = 0; k < list.size(); ++k) out.con_name(k + 1) = list[k];
  out.con_speed.assign(list.size(), -1.0f);
  const std::size_t n = static_cast<std::size_t>(std::max(npts, 0));
  out.con_amp.assign(n, list.size(), 0.0f);
  out.con_phase.assign(n, list.size(), 0.0f);
  out.con_u_amp.clear();
  out.con_u_phase.clear();
  out.con_v_amp.clear();
  out.con_v_phase.clear();
  TIDAL_DB_GLOBAL_READ(path, name, npts, x, y, out.ncons, out.con_name, out.con_amp,
                       out.con_phase);
}

void TIDAL_DB_GLOBAL_READ(const std::string& path, const std::string& name, int npts,
                          const Array1<double>& x, const Array1<double>& y, int ncons,
                          const Array1<std::string>& con_name, Array2<float>& con_amp,
                          Array2<float>& con_phase) {
  const std::string suffix = suffix_of(name);
  const bool fes2004 = starts_with(name, "FES2004");
  screen_line(free_line("Reading in Tidal Database File(s): "));
  for (int c = 1; c <= ncons; ++c) {
    const std::string file = rtrim_copy(path) + rtrim_copy(con_name(c).substr(0, 3)) + suffix;
    if (!reader_file_exists(file))
      DIAG_ERROR("Could not find tidal database file: " + file);
    screen_line(free_line("  " + file));
    GlobalGrid g;
    read_grid(file, fes2004, g);
    if (diag_settings.debug_mode) write_debug_files(name, con_name(c), g, npts, x, y);
    for (int p = 1; p <= npts; ++p) interpolate(g, file, p, x(p), y(p), con_amp(p, c), con_phase(p, c));
  }
}

}  // namespace vrx
