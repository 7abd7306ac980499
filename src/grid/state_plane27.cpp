// The State Plane zones of 1927 through GCTP's projection routines.
#include "grid/state_plane27.h"

#include <algorithm>
#include <cmath>

// GCTP's projection routines, as declared in <gctp/proj.h> (not included:
// it also declares helpers that clash with the C library). Angles in
// radians, longitudes east-positive, lengths in metres.
extern "C" {
long tmforint(double r_maj, double r_min, double scale_fact, double center_lon, double center_lat,
              double false_east, double false_north);
long tmfor(double lon, double lat, double* x, double* y);
long tminvint(double r_maj, double r_min, double scale_fact, double center_lon, double center_lat,
              double false_east, double false_north);
long tminv(double x, double y, double* lon, double* lat);
long lamccforint(double r_maj, double r_min, double lat1, double lat2, double c_lon, double c_lat,
                 double false_east, double false_north);
long lamccfor(double lon, double lat, double* x, double* y);
long lamccinvint(double r_maj, double r_min, double lat1, double lat2, double c_lon, double c_lat,
                 double false_east, double false_north);
long lamccinv(double x, double y, double* lon, double* lat);
long omerforint(double r_maj, double r_min, double scale_fact, double azimuth, double lon_orig,
                double lat_orig, double false_east, double false_north, double lon1, double lat1,
                double lon2, double lat2, long mode);
long omerfor(double lon, double lat, double* x, double* y);
long omerinvint(double r_maj, double r_min, double scale_fact, double azimuth, double lon_orig,
                double lat_orig, double false_east, double false_north, double lon1, double lat1,
                double lon2, double lat2, long mode);
long omerinv(double x, double y, double* lon, double* lat);
long polyforint(double r_maj, double r_min, double center_lon, double center_lat, double false_east,
                double false_north);
long polyfor(double lon, double lat, double* x, double* y);
long polyinvint(double r_maj, double r_min, double center_lon, double center_lat, double false_east,
                double false_north);
long polyinv(double x, double y, double* lon, double* lat);
}

namespace vrx {

namespace {

constexpr double kPi27 = 3.141592653589793;
constexpr double kRadPerDeg27 = kPi27 / 180.0;
// Clarke 1866 (m).
constexpr double kClarkeA = 6378206.4, kClarkeB = 6356583.8;
// GCTP's oblique Mercator given by its centre and the azimuth of its
// initial line (not by two points on the line).
constexpr long kOblAzimuth = 1;

// Distance along the initial line of an oblique zone from its natural
// origin (where the line crosses the equator of the aposphere) to its centre.
// GCTP measures that coordinate from the centre; the zone's false easting
// and northing stand at the natural origin.
double oblique_centre_offset(double a, double b, const double* c) {
  const double e2 = 1.0 - (b * b) / (a * a);
  const double phic = c[0] * kRadPerDeg27, alphac = c[5] * kRadPerDeg27;
  const double sp = std::sin(phic), cp = std::cos(phic);
  const double B = std::sqrt(1.0 + e2 * std::pow(cp, 4) / (1.0 - e2));
  const double A = a * B * c[4] * std::sqrt(1.0 - e2) / (1.0 - e2 * sp * sp);
  const double D = B * std::sqrt(1.0 - e2) / (cp * std::sqrt(1.0 - e2 * sp * sp));
  const double D2 = std::max(D * D, 1.0);
  return std::copysign(A / B * std::atan(std::sqrt(D2 - 1.0) / std::cos(alphac)), phic);
}

// Sets up GCTP's routine of a zone in one direction.
long zone_setup(const STPLANE27_ZONE& z, bool forward) {
  const double a = kClarkeA * z.axis_scale, b = kClarkeB * z.axis_scale;
  const double* c = z.c;
  switch (z.kind) {
    case 'T':
      return (forward ? tmforint : tminvint)(a, b, c[4], c[1] * kRadPerDeg27, c[0] * kRadPerDeg27, c[6], c[7]);
    case 'L':
      return (forward ? lamccforint : lamccinvint)(a, b, c[2] * kRadPerDeg27, c[3] * kRadPerDeg27, c[1] * kRadPerDeg27,
                                                   c[0] * kRadPerDeg27, c[6], c[7]);
    case 'O': {
      const double uc = oblique_centre_offset(a, b, c), al = c[5] * kRadPerDeg27;
      return (forward ? omerforint : omerinvint)(a, b, c[4], al, c[1] * kRadPerDeg27, c[0] * kRadPerDeg27,
                                                 c[6] + uc * std::sin(al), c[7] + uc * std::cos(al), 0.0,
                                                 0.0, 0.0, 0.0, kOblAzimuth);
    }
    case 'P':
      return (forward ? polyforint : polyinvint)(a, b, c[1] * kRadPerDeg27, c[0] * kRadPerDeg27, c[6], c[7]);
    default: return -1;
  }
}

}  // namespace

const STPLANE27_ZONE* STPLANE27_ZONE_ENTRY(int code) {
  for (const auto& z : STPLANE27_ZONE_TABLE)
    if (z.code == code) return &z;
  return nullptr;
}

bool STPLANE27_FORWARD(const STPLANE27_ZONE& z, double lon, double lat, double& easting,
                       double& northing) {
  if (!(std::fabs(lat) <= 90.0) || !std::isfinite(lon) || zone_setup(z, true) != 0) return false;
  double x = 0.0, y = 0.0;
  long st = -1;
  switch (z.kind) {
    case 'T': st = tmfor(lon * kRadPerDeg27, lat * kRadPerDeg27, &x, &y); break;
    case 'L': st = lamccfor(lon * kRadPerDeg27, lat * kRadPerDeg27, &x, &y); break;
    case 'O': st = omerfor(lon * kRadPerDeg27, lat * kRadPerDeg27, &x, &y); break;
    case 'P': st = polyfor(lon * kRadPerDeg27, lat * kRadPerDeg27, &x, &y); break;
    default: break;
  }
  if (st != 0 || !std::isfinite(x) || !std::isfinite(y)) return false;
  easting = x;
  northing = y;
  return true;
}

bool STPLANE27_INVERSE(const STPLANE27_ZONE& z, double easting, double northing, double& lon,
                       double& lat) {
  if (!std::isfinite(easting) || !std::isfinite(northing) || zone_setup(z, false) != 0) return false;
  double lo = 0.0, la = 0.0;
  long st = -1;
  switch (z.kind) {
    case 'T': st = tminv(easting, northing, &lo, &la); break;
    case 'L': st = lamccinv(easting, northing, &lo, &la); break;
    case 'O': st = omerinv(easting, northing, &lo, &la); break;
    case 'P': st = polyinv(easting, northing, &lo, &la); break;
    default: break;
  }
  if (st != 0 || !std::isfinite(lo) || !std::isfinite(la) || std::fabs(la) > 0.5 * kPi27) return false;
  // The inverse series run a few millimetres off the forward projection at a
  // zone's edge: Newton steps on the forward projection make the two agree.
  double g[2] = {lo / kRadPerDeg27, la / kRadPerDeg27};
  constexpr double h = 1e-6;  // degrees, about 0.1 m
  for (int it = 0; it < 3; ++it) {
    double x = 0, y = 0, xl = 0, yl = 0, xp = 0, yp = 0;
    if (!STPLANE27_FORWARD(z, g[0], g[1], x, y) || !STPLANE27_FORWARD(z, g[0] + h, g[1], xl, yl) ||
        !STPLANE27_FORWARD(z, g[0], g[1] + h, xp, yp))
      return false;
    const double j11 = (xl - x) / h, j21 = (yl - y) / h, j12 = (xp - x) / h, j22 = (yp - y) / h;
    const double det = j11 * j22 - j12 * j21;
    if (!(std::fabs(det) > 0.0)) return false;
    const double rx = easting - x, ry = northing - y;
    g[0] += (j22 * rx - j12 * ry) / det;
    g[1] += (j11 * ry - j21 * rx) / det;
    if (std::hypot(rx, ry) < 1e-7) break;
  }
  if (!std::isfinite(g[0]) || !(std::fabs(g[1]) <= 90.0)) return false;
  lon = g[0];
  lat = g[1];
  return true;
}

}  // namespace vrx
