// Set-up of the card-defined boundary kinds: flux, tidal/harmonic/station,
// single water level, multiple water level, multiple water level and
// velocity, and cross-shore. Each runs on one record right after its cell
// string has been read; the curves are read, conditioned (order cap, moving
// averages in time and along the string, units) and never changed again.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/series.h"
#include "base/text_format.h"
#include "boundary/bound_eval.h"
#include "boundary/boundary.h"
#include "boundary/boundary_internal.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"

namespace vrx {

namespace {

std::string id_line(const BND_HEAD& r) {
  return "  Boundary ID: " + std::to_string(r.idnum) + "  File: " + r.bidfile;
}

// An order capped against a curve of npts points, at least 1.
int capped_order(int order, int npts) { return std::max(1, std::min(order, npts - 1)); }

std::span<float> all(Array1<float>& a) { return {a.data(), a.size()}; }

// Moving average in time of each cell's column of a (times, cells) array.
void smooth_columns(int passes, int& width, Array2<float>& a) {
  const std::size_t nt = a.n1();
  for (std::size_t j = 1; j <= a.n2(); ++j)
    MOVING_AVERAGE(passes, width, std::span<float>(&a(1, j), nt));
}

// Moving average along the string of each time's row of a (times, cells) array.
void smooth_rows(int passes, int& width, Array2<float>& a) {
  const std::size_t nc = a.n2();
  std::vector<float> row(nc);
  for (std::size_t t = 1; t <= a.n1(); ++t) {
    for (std::size_t j = 1; j <= nc; ++j) row[j - 1] = a(t, j);
    MOVING_AVERAGE(passes, width, row);
    for (std::size_t j = 1; j <= nc; ++j) a(t, j) = row[j - 1];
  }
}

// Offsets of each cell's level from the gradients, measured from the
// reference cell.
void gradient_offsets(const BND_HEAD& r, float gx, float gy, Array1<float>& adj) {
  if (r.ncells < 1) return;
  const int ref = r.cells(bound_mid(r.ncells));
  const float xr = grid.x(ref), yr = grid.y(ref);
  for (int j = 1; j <= r.ncells; ++j) {
    const int c = r.cells(j);
    adj(j) = gx * (grid.x(c) - xr) + gy * (grid.y(c) - yr);
  }
}

double run_start_day() { return flow_clock.START_SERIAL_DAY; }

// A series that begins after the start of the run is held at its first
// value until then, and one that ends before the end of the run at its last
// value from then on; the user is told which file and when it begins or
// ends.
void warn_short_series(const std::string& file, const std::string& path, const Array1<float>& times,
                       int ntimes) {
  if (ntimes < 1 || static_cast<std::size_t>(ntimes) > times.size()) return;
  std::string where = "  File: " + file;
  if (!rtrim(path).empty()) where += "  Path: " + path;
  const float first = times(1), start = flow_clock.TIME_START / 3600.0f;
  if (first > start)
    DIAG_WARNING("Boundary series begins after the start of the run", where,
                 "  Series begins at " + free_real(first) + " h; run starts at " + free_real(start) + " h",
                 "  The first value is held from the start of the run until then");
  const float last = times(ntimes), end = flow_clock.DURATION_RUN;
  if (!(last < end)) return;
  DIAG_WARNING("Boundary series ends before the end of the run", where,
               "  Series ends at " + free_real(last) + " h; run ends at " + free_real(end) + " h",
               "  The last value is held to the end of the run");
}

}  // namespace

void BOUND_FLUX_INIT(BC_FLUX_TYPE& r) {
  if (r.ncells >= 1) {
    const int m = bound_mid(r.ncells);
    const int c = r.cells(m), f = r.faces(m);
    // The inward normal of the string: the faces' inward normals weighted by
    // their lengths (the mean normal where the string turns).
    double nx = 0.0, ny = 0.0;
    for (int j = 1; j <= r.ncells; ++j) {
      const int cj = r.cells(j), fj = r.faces(j);
      nx -= static_cast<double>(grid.ds(fj, cj)) * grid.fnx(fj, cj);
      ny -= static_cast<double>(grid.ds(fj, cj)) * grid.fny(fj, cj);
    }
    const double len = std::hypot(nx, ny);
    if (r.angle < -900.0f) {
      if (r.idtype == 1) {
        // The inward normal of the middle cell's boundary face.
        r.angle = 90.0f * static_cast<float>(4 - grid.FACE_DIR(f, c));
      } else if (len > 0.0) {
        // A mesh's node string: the string's inward normal. The direction
        // from a face to its cell's centre leans with the cell's shape (26.6
        // degrees off the normal in a right triangle whose leg lies on the
        // boundary) and would turn the river as it enters.
        r.angle = static_cast<float>(std::atan2(ny, nx) * 57.29577951308232);
      } else {
        r.angle = std::atan2(grid.ry(f, c), grid.rx(f, c)) * 57.295776f - 180.0f;
      }
    }
    // The flow is delivered along the direction through the faces; a
    // direction along the boundary carries (almost) nothing through them and
    // would need unbounded velocities.
    if (len > 0.0) {
      const double a = static_cast<double>(r.angle) * BND_D2R;
      const double cosang = (std::cos(a) * nx + std::sin(a) * ny) / len;
      if (std::fabs(cosang) < std::sin(5.0 * 3.14159265358979 / 180.0))
        DIAG_ERROR("Flux boundary direction is within 5 degrees of the boundary",
                   id_line(r),
                   "  Direction: " + fmt_F(r.angle, 9, 2) + " deg;  inward normal: " +
                       fmt_F(std::atan2(ny, nx) * 57.29577951308232, 9, 2) + " deg");
    }
  }
  const float factor = BOUND_FLUX_UNIT_FACTOR(r.iunits, r.ncells);
  if (r.iqtype == 1) {
    r.qconst *= factor;
  } else if (r.iqtype == 2) {
    BOUND_FLUX_SERIES_READ(r.qfile, r.qpath, run_start_day(), r.ntimes, r.times, r.qcurve);
    r.nti = capped_order(r.nti, r.ntimes);
    if (r.ntsi > 0 && r.ntsw > 0) MOVING_AVERAGE(r.ntsi, r.ntsw, all(r.qcurve));
    for (float& q : r.qcurve.vec()) q *= factor;
    warn_short_series(r.qfile, r.qpath, r.times, r.ntimes);
  } else if (r.iqtype == 3) {
    BOUND_FLUX_SERIES_READ(r.qfile, r.qpath, run_start_day(), r.nstage, r.stage, r.qstage);
  }
  r.qbnd = 0.0f;
}

void BOUND_TIDAL_INIT(BC_TIDAL_TYPE& r) {
  const std::size_t n = static_cast<std::size_t>(r.ncells);
  if (r.ncells < 3) r.wsecorr = false;
  r.wsebnd0.assign(n, 0.0f);
  r.wsebnd.assign(n, 0.0f);
  r.wseadj.assign(n, 0.0f);
  if (r.wsecorr) r.wsebndc.assign(n, 0.0f);
  else r.wsebndc.clear();
  r.lag.assign(n, static_cast<std::size_t>(std::max(r.ntc, 0)), 0.0f);
  if (r.ncells < 1) return;
  gradient_offsets(r, r.dwsex, r.dwsey, r.wseadj);
  if (r.angle < -900.0f) return;

  // Phase lag of an incident tide: the time a long wave needs to travel the
  // cell's distance from the reference cell along the incident direction.
  float hsum = 0.0f;
  for (int j = 1; j <= r.ncells; ++j) hsum += LEVEL_IN(r.wseoffset) - grid.zb(r.cells(j));
  const float hmean = hsum / static_cast<float>(r.ncells);
  if (!(hmean > 0.0f))
    DIAG_ERROR("Tidal boundary with an incident direction has no mean water depth", id_line(r),
               "  Mean still-water depth: " + fmt_F(hmean, 10, 3) + " m");
  const int ref = r.cells(bound_mid(r.ncells));
  const float xr = grid.x(ref), yr = grid.y(ref);
  const float sn = std::sin(r.angle), cs = std::cos(r.angle);
  const float w = std::sqrt(flow_settings.GRAVITY * hmean);
  for (int j = 1; j <= r.ncells; ++j) {
    const int c = r.cells(j);
    const float tau = ((grid.x(c) - xr) * cs + (grid.y(c) - yr) * sn) / w;
    for (int k = 1; k <= r.ntc; ++k) r.lag(j, k) = r.speed(k) * tau / 3600.0f;
  }
}

void BOUND_WSE_INIT(BC_WSE_TYPE& r) {
  const std::size_t n = static_cast<std::size_t>(r.ncells);
  if (r.ncells < 3) r.wsecorr = false;
  if (!rtrim(r.wsefile).empty()) {
    BOUND_WSE_SERIES_READ(r.wsefile, r.wsepath, run_start_day(), r.ntimes, r.times, r.wsevals);
    r.nti = capped_order(r.nti, r.ntimes);
    if (r.ntsi > 0 && r.ntsw > 0) MOVING_AVERAGE(r.ntsi, r.ntsw, all(r.wsevals));
    warn_short_series(r.wsefile, r.wsepath, r.times, r.ntimes);
  }
  r.wsebnd0.assign(n, 0.0f);
  r.wsebnd.assign(n, 0.0f);
  r.wseadj.assign(n, 0.0f);
  if (r.wsecorr) r.wsebndc.assign(n, 0.0f);
  else r.wsebndc.clear();
  if (std::fabs(r.dwsex) > 1.0e-20f || std::fabs(r.dwsey) > 1.0e-20f)
    gradient_offsets(r, r.dwsex, r.dwsey, r.wseadj);
}

void BOUND_MULTIWSE_INIT(BC_MULTIWSE_TYPE& r) {
  const std::size_t n = static_cast<std::size_t>(r.ncells);
  BOUND_MULTIWSE_READ(r.wsefile, r.wsepath, r.ncells, r.cells, run_start_day(), r.ntimes, r.times,
                      r.wsevals);
  if (r.nssi > 0 && r.nssw > 2) smooth_rows(r.nssi, r.nssw, r.wsevals);
  if (r.ntsi > 0 && r.ntsw > 0) smooth_columns(r.ntsi, r.ntsw, r.wsevals);
  warn_short_series(r.wsefile, r.wsepath, r.times, r.ntimes);
  r.wsebnd.assign(n, 0.0f);
  r.wsebnd0.assign(n, 0.0f);
}

void BOUND_MULTIWSEVEL_INIT(BC_MULTIWSEVEL_TYPE& r) {
  const std::size_t n = static_cast<std::size_t>(r.ncells);
  BOUND_MULTIWSE_READ(r.wsefile, r.wsepath, r.ncells, r.cells, run_start_day(), r.ntimes, r.times,
                      r.wsevals);
  BOUND_MULTIWSEVEL_READ(r.velfile, r.velpath, r.ncells, r.cells, run_start_day(), r.nveltimes,
                         r.veltimes, r.uvals, r.vvals);
  if (r.nssi > 0 && r.nssw > 2) smooth_rows(r.nssi, r.nssw, r.wsevals);
  if (r.nssivel > 0 && r.nsswvel > 2) {
    // Each time's u row, then its v row, with one width.
    smooth_rows(r.nssivel, r.nsswvel, r.uvals);
    smooth_rows(r.nssivel, r.nsswvel, r.vvals);
  }
  if (r.ntsi > 0 && r.ntsw > 0) smooth_columns(r.ntsi, r.ntsw, r.wsevals);
  if (r.ntsivel > 0 && r.ntswvel > 0) {
    smooth_columns(r.ntsivel, r.ntswvel, r.uvals);
    smooth_columns(r.ntsivel, r.ntswvel, r.vvals);
  }
  warn_short_series(r.wsefile, r.wsepath, r.times, r.ntimes);
  warn_short_series(r.velfile, r.velpath, r.veltimes, r.nveltimes);
  r.wsebnd.assign(n, 0.0f);
  r.wsebnd0.assign(n, 0.0f);
  r.ubnd.assign(n, 0.0f);
  r.ubnd0.assign(n, 0.0f);
  r.vbnd.assign(n, 0.0f);
  r.vbnd0.assign(n, 0.0f);
}

void BOUND_XSHORE_INIT(BC_XSHORE_TYPE& r) {
  if (r.ncells < 2)
    DIAG_ERROR("Cross-shore boundary needs at least 2 cells", id_line(r),
               "  Cells: " + std::to_string(r.ncells));
  // The string begins at its deeper end.
  if (grid.zb(r.cells(1)) > grid.zb(r.cells(r.ncells))) {
    std::reverse(r.cells.data(), r.cells.data() + r.ncells);
    std::reverse(r.faces.data(), r.faces.data() + r.ncells);
  }
  const std::size_t n = static_cast<std::size_t>(r.ncells);
  r.wsebnd.assign(n, 0.0f);
  r.ubnd.assign(n, 0.0f);
  r.vbnd.assign(n, 0.0f);
}

}  // namespace vrx
