// UTM and UPS conversion on three ellipsoids.
#include "grid/utm.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/diag.h"

namespace vrx {

namespace {

// Converts between geographic degrees and grid metres, choosing transverse Mercator series or
// polar stereographic formulas. Both forward calls share forward_in and differ only in how they
// pick projection and hemisphere: one from the point, the other from the zone record. UTM_INVERSE
// reads the same record through its reference latitude 8 band - 80 and undoes the same offsets. A
// set of points that must convert back therefore needs one record, its meridian from
// UTM_ZONE_MERIDIAN, and UTM_FORWARD_ZONE. No state is kept between calls.
constexpr double kUtmPi = 3.141592653589793;
constexpr double kUtmDeg = kUtmPi / 180.0;
constexpr double kTmScale = 0.9996;   // central scale factor of UTM
constexpr double kUpsScale = 0.994;   // scale factor at the pole of UPS
constexpr double kFalseEasting = 500000.0;
constexpr double kFalseNorthingSouth = 10000000.0;
constexpr double kUpsFalseOrigin = 2000000.0;

struct Ellipsoid {
  double a, e2, e, ep2;
};

Ellipsoid ellipsoid_of(int code) {
  double a = 0.0, b = 0.0;
  switch (code) {
    case 1: a = 6378206.4; b = 6356583.8; break;
    case 2: a = 6378137.0; b = 6356752.3; break;
    case 3: a = 6378137.0; b = 6356752.31425; break;
    // Semi-major axis in metres, first eccentricity squared, first eccentricity and second
    // eccentricity squared. The polar formulas need e itself; the transverse Mercator series use
    // only the two squares.
    default: DIAG_ERROR("Unknown datum: " + std::to_string(code));
  }
  const double f = 1.0 - b / a;
  Ellipsoid el;
  el.a = a;
  el.e2 = 2.0 * f - f * f;
  el.e = std::sqrt(el.e2);
  el.ep2 = el.e2 / (1.0 - el.e2);
  return el;
}

// Longitude difference brought into [-pi, pi), so that east longitudes and
// zones either side of the antimeridian work.
double utm_wrap_pi(double d) {
  // fmod keeps the sign of its dividend, so a negative remainder needs one more turn. For
  // longitude -179 and meridian 177, d is -356 degrees: -176 after fmod, 184 after the added turn,
  // 4 on return, the short way across the antimeridian.
  d = std::fmod(d + kUtmPi, 2.0 * kUtmPi);
  if (d < 0.0) d += 2.0 * kUtmPi;
  return d - kUtmPi;
}

// sqrt((1+e)^(1+e) (1-e)^(1-e)), the polar stereographic normaliser.
double ups_c(const Ellipsoid& el) {
  return std::sqrt(std::pow(1.0 + el.e, 1.0 + el.e) * std::pow(1.0 - el.e, 1.0 - el.e));
}

// Polar stereographic radius of latitude phi >= 0 (the pole's side).
double ups_rho(const Ellipsoid& el, double phi) {
  const double s = std::sin(phi);
  const double es = el.e * s;
  // This is the square of the usual stereographic t, hence the full exponent e here and the square
  // root below. At the pole s is 1, so t and the radius are 0.
  const double t = (1.0 - s) / (1.0 + s) * std::pow((1.0 + es) / (1.0 - es), el.e);
  return 2.0 * el.a * kUpsScale * std::sqrt(t) / ups_c(el);
}

// Latitude (>= 0) from a polar stereographic radius: conformal latitude
// series, then fixed-point iteration to 1e-14.
double ups_latitude(const Ellipsoid& el, double rho) {
  // Inverts the last line of ups_rho, giving t unsquared; the iteration below accordingly uses the
  // exponent e / 2.
  const double t = rho * ups_c(el) / (2.0 * el.a * kUpsScale);
  const double chi = kUtmPi / 2.0 - 2.0 * std::atan(t);
  const double e2 = el.e2, e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2;
  double phi = chi + (e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360) * std::sin(2 * chi) +
               (7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520) * std::sin(4 * chi) +
               (7 * e6 / 120 + 81 * e8 / 1120) * std::sin(6 * chi) +
               (4279 * e8 / 161280) * std::sin(8 * chi);
  if (std::fabs(phi) <= 1e-14) return 0.0;
  // The series value is already close, so few passes are expected. The cap of 100 ends the loop
  // without an error, and the latest phi is returned either way.
  for (int it = 0; it < 100; ++it) {
    const double es = el.e * std::sin(phi);
    const double next =
        kUtmPi / 2.0 - 2.0 * std::atan(t * std::pow((1.0 - es) / (1.0 + es), el.e / 2.0));
    if (std::fabs(phi - next) <= 1e-14) break;
    phi = next;
  }
  return phi;
}

// Degrees, not radians: zone 1 gives -177, zone 31 gives 3, zone 60 gives 177.
double standard_meridian_deg(int number) { return (number - 1) * 6.0 - 177.0; }

}  // namespace

// Rounds to the nearest reference latitude, not down to a band edge: 50 gives 16.25, so band 16
// with reference latitude 48.
int UTM_BAND(double lat) { return static_cast<int>(std::lround((lat + 80.0) / 8.0)); }

void UTM_ZONE_GET(double lon, double lat, UTM_ZONE& zone, double& cm) {
  // Longitude into [-180, 180); 180 itself is the east edge of zone 60.
  double l = std::fmod(lon + 180.0, 360.0);
  if (l < 0.0) l += 360.0;
  l -= 180.0;
  // Longitude 10 gives 190 / 6 = 31.67, so zone 32. A tiny negative remainder above can round up
  // to 360 when the turn is added, which would yield 61; the next line holds it to 60.
  int number = static_cast<int>(std::floor((l + 180.0) / 6.0)) + 1;
  if (number > 60) number = 60;
  // The wrap has turned 180 into -180, which counts as zone 1, so the unwrapped input is tested
  // here.
  if (lon == 180.0) number = 60;
  // Irregular zones: south-west Norway belongs to 32V, Svalbard to the odd
  // zones 31X to 37X.
  if (lat >= 56.0 && lat < 64.0 && l >= 3.0 && l < 12.0) number = 32;
  if (lat >= 72.0 && lat < 84.0 && l >= 0.0 && l < 42.0) {
    // Zones 32, 34 and 36 are left out and their neighbours widened: longitude 10 at latitude 78
    // moves from zone 32 to 33, and its meridian from 9 to 15 degrees.
    if (l < 9.0) number = 31;
    else if (l < 21.0) number = 33;
    else if (l < 33.0) number = 35;
    else number = 37;
  }
  zone.number = number;
  zone.band = UTM_BAND(lat);
  cm = (lat < -80.0 || lat > 84.0) ? 0.0 : standard_meridian_deg(number) * kUtmDeg;
}

void UTM_ZONE_MERIDIAN(const UTM_ZONE& zone, double& cm, int& status) {
  // The number is checked before the band, so a polar record needs a number from 1 to 60 too,
  // although its meridian is 0 regardless.
  if (zone.number < 1 || zone.number > 60) {
    status = -1;
    return;
  }
  status = 0;
  const double phir = 8.0 * zone.band - 80.0;
  cm = (phir < -80.0 || phir > 84.0) ? 0.0 : standard_meridian_deg(zone.number) * kUtmDeg;
}

namespace {

// Forward conversion in a chosen area: polar (north or south) or transverse
// Mercator. south: 1 the southern area (false northing), 0 the northern one,
// -1 transverse Mercator with the false northing added to negative northings.
void forward_in(double lon, double lat, double& easting, double& northing, double cm, int code,
                bool polar, int south) {
  const Ellipsoid el = ellipsoid_of(code);
  const double phi = lat * kUtmDeg;
  const double dl = utm_wrap_pi(lon * kUtmDeg - cm);
  if (polar) {
    // ups_rho expects the pole on the positive side, so southern latitudes are mirrored. The
    // cosine term changes sign between the poles: along the central meridian, northing falls away
    // from the north pole and grows away from the south pole.
    const double rho = ups_rho(el, south == 1 ? -phi : phi);
    easting = kUpsFalseOrigin + rho * std::sin(dl);
    northing = south == 1 ? kUpsFalseOrigin + rho * std::cos(dl)
                          : kUpsFalseOrigin - rho * std::cos(dl);
    return;
  }
  const double e2 = el.e2, e4 = e2 * e2, e6 = e4 * e2, ep2 = el.ep2;
  const double s = std::sin(phi), c = std::cos(phi), t = std::tan(phi);
  const double N = el.a / std::sqrt(1.0 - e2 * s * s);
  const double T = t * t;
  const double C = ep2 * c * c;
  // The series run in powers of this scaled longitude difference, so they suit points near the
  // central meridian and lose accuracy far from it.
  const double A = dl * c;
  const double M = el.a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
                           (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
                           (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) -
                           (35 * e6 / 3072) * std::sin(6 * phi));
  const double A2 = A * A, A3 = A2 * A, A4 = A2 * A2, A5 = A4 * A, A6 = A4 * A2;
  double n = kTmScale * (M + N * t *
                                 (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A4 / 24 +
                                  (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A6 / 720));
  // With south == 1 the offset is added even to a positive northing: 50 000 m north of the equator
  // becomes 10 050 000, which UTM_INVERSE reduces again for a southern record. With 0, a point
  // south of the equator keeps its negative northing.
  if (south == 1 || (south == -1 && n < 0.0)) n += kFalseNorthingSouth;
  northing = n;
  easting = kTmScale * N *
                (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - 58 * ep2) * A5 / 120) +
            kFalseEasting;
}

}  // namespace

void UTM_FORWARD(double lon, double lat, double& easting, double& northing,
                 const UTM_ZONE& /*zone*/, double cm, int code) {
  const bool polar = lat > 84.0 || lat < -80.0;
  forward_in(lon, lat, easting, northing, cm, code, polar, polar ? (lat < 0.0 ? 1 : 0) : -1);
}

void UTM_FORWARD_ZONE(double lon, double lat, double& easting, double& northing,
                      const UTM_ZONE& zone, double cm, int code) {
  const double phir = 8.0 * zone.band - 80.0;
  forward_in(lon, lat, easting, northing, cm, code, phir > 84.0 || phir < -80.0,
             phir < 0.0 ? 1 : 0);
}

UTM_ZONE UTM_ZONE_OF_AREA(int number, double lat) {
  UTM_ZONE z;
  z.number = number;
  if (lat > 84.0) z.band = 21;        // reference latitude 88: north polar
  else if (lat < -80.0) z.band = -1;  // -88: south polar
  else if (lat < 0.0) z.band = std::clamp(UTM_BAND(lat), 0, 9);  // -80 to -8
  else z.band = std::clamp(UTM_BAND(lat), 10, 20);                // 0 to 80
  return z;
}

void UTM_INVERSE(double easting, double northing, double& lon, double& lat,
                 const UTM_ZONE& zone, int code) {
  const Ellipsoid el = ellipsoid_of(code);
  double cm = 0.0;
  int status = 0;
  UTM_ZONE_MERIDIAN(zone, cm, status);
  if (status != 0)
    DIAG_ERROR("Invalid grid zone format: " + std::to_string(zone.number) + " " +
                   std::to_string(zone.band),
               "Unable to translate UTM to LL");
  const double phir = 8.0 * zone.band - 80.0;
  double phi = 0.0, lam = 0.0;
  if (phir > 84.0 || phir < -80.0) {
    const double x = easting - kUpsFalseOrigin, y = northing - kUpsFalseOrigin;
    phi = ups_latitude(el, std::hypot(x, y));
    if (phir > 84.0) {
      // The arguments mirror forward_in, where x is rho sin and y is -rho cos in the north, +rho
      // cos in the south.
      lam = cm + std::atan2(x, -y);
    } else {
      phi = -phi;
      lam = cm + std::atan2(x, y);
    }
  } else {
    const double e2 = el.e2, e4 = e2 * e2, e6 = e4 * e2, ep2 = el.ep2;
    const double n = phir < 0.0 ? northing - kFalseNorthingSouth : northing;
    const double r = std::sqrt(1.0 - e2);
    const double e1 = (1.0 - r) / (1.0 + r);
    const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_2 * e1_2;
    // Divides the meridian arc by the radius of the equivalent sphere; the next series turns this
    // angle into phi1, the latitude on the central meridian with the same northing. The later
    // terms correct for the distance east or west.
    const double mu = n / kTmScale / (el.a * (1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256));
    const double phi1 = mu + (3 * e1 / 2 - 27 * e1_3 / 32) * std::sin(2 * mu) +
                        (21 * e1_2 / 16 - 55 * e1_4 / 32) * std::sin(4 * mu) +
                        (151 * e1_3 / 96) * std::sin(6 * mu) + (1097 * e1_4 / 512) * std::sin(8 * mu);
    const double s1 = std::sin(phi1), c1 = std::cos(phi1), t1 = std::tan(phi1);
    const double C1 = ep2 * c1 * c1;
    const double T1 = t1 * t1;
    const double w = 1.0 - e2 * s1 * s1;
    const double N1 = el.a / std::sqrt(w);
    const double R1 = el.a * (1.0 - e2) / (w * std::sqrt(w));
    const double D = (easting - kFalseEasting) / (kTmScale * N1);
    const double D2 = D * D, D3 = D2 * D, D4 = D2 * D2, D5 = D4 * D, D6 = D4 * D2;
    phi = phi1 - (N1 * t1 / R1) *
                     (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * ep2) * D4 / 24 +
                      (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * ep2 - 3 * C1 * C1) * D6 / 720);
    lam = cm + (D - (1 + 2 * T1 + C1) * D3 / 6 +
                (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * ep2 + 24 * T1 * T1) * D5 / 120) /
                   c1;
  }
  // The result lies in [-180, 180), so a longitude of exactly 180 comes back as -180.
  lon = utm_wrap_pi(lam) / kUtmDeg;
  lat = phi / kUtmDeg;
}

}  // namespace vrx
