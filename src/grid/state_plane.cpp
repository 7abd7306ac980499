// State Plane 1983 conversions: Lambert conformal conic, transverse Mercator
// and oblique Mercator on GRS 80, zone lookup and zone constants.
#include "grid/state_plane.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/diag.h"

namespace vrx {

namespace {

// GRS 80.
constexpr double kSpcsPi = 3.141592653589793;
constexpr double kA = 6378137.0;
constexpr double kInvF = 298.257222101;
// First eccentricity squared. It equals f(2 - f) for f = 1/kInvF, so it must change together with
// kInvF: W and Q read this value, while the third flattening n in Grs80 is derived from kInvF.
constexpr double kE2 = 0.006694380022900787;
constexpr double kRad = 57.29577951308232;  // degrees per radian

struct Grs80 {
  double e, e2, ep2, n;
  Grs80() {
    e2 = kE2;
    e = std::sqrt(e2);
    ep2 = e2 / (1.0 - e2);
    const double f = 1.0 / kInvF;
    const double b = kA * (1.0 - f);
    n = (kA - b) / (kA + b);
  }
};
const Grs80& grs80() {
  // Built once, on the first call. The language makes that initialisation thread-safe, which
  // matters because PROJ_CONVERT_NAD83 converts points in a parallel loop.
  static const Grs80 g;  // constants of the ellipsoid, never changed
  return g;
}

// Divisor that turns the semi-major axis into radii at latitude phi (radians): kA / W(phi) is the
// radius of curvature in the prime vertical, and kA * cos(phi) / W(phi) the radius of the
// parallel.
double W(double phi) {
  const double s = std::sin(phi);
  return std::sqrt(1.0 - kE2 * s * s);
}
// Isometric latitude.
double Q(double phi) {
  // Zero at the equator, odd in phi, and infinite where the sine reaches 1 or -1, so the poles
  // yield no finite value.
  const double s = std::sin(phi), e = grs80().e;
  return 0.5 * (std::log((1.0 + s) / (1.0 - s)) - e * std::log((1.0 + e * s) / (1.0 - e * s)));
}
// Reduces an angle in radians to [-pi, pi). A difference of 350 degrees becomes 530, then 170
// after fmod, then -10. Callers can thus mix longitudes that differ by whole turns.
double wrap_pi(double d) {
  d = std::fmod(d + kSpcsPi, 2.0 * kSpcsPi);
  // fmod keeps the sign of its first argument, so a negative remainder is moved up by one turn
  // before pi is taken off.
  if (d < 0.0) d += 2.0 * kSpcsPi;
  return d - kSpcsPi;
}
// The zone table holds the scale reduction as a denominator: 10000 gives 1 - 1/10000 = 0.9999.
// Values of 1 or less mean no reduction, so a scale factor entered directly, such as 0.9999, would
// yield 1.0.
double scale_k0(double s) { return s > 1.0 ? 1.0 - 1.0 / s : 1.0; }

// Four-digit rendering of a zone code in the lookup messages.
std::string code4(int code) {
  char buf[32];
  if (code >= 0 && code <= 9999)
    std::snprintf(buf, sizeof buf, "%04d", code);
  else
    std::snprintf(buf, sizeof buf, "%d", code);
  return buf;
}

// sin 2x .. sin 8x series c[0..3] at x.
double sine_series(const double c[4], double x) {
  return c[0] * std::sin(2 * x) + c[1] * std::sin(4 * x) + c[2] * std::sin(6 * x) +
         c[3] * std::sin(8 * x);
}

}  // namespace

// Returns a pointer to the table entry itself, or nullptr. Code 0 means no zone and is refused
// before the search; with duplicate codes the first entry wins.
const STPLANE_ZONE* STPLANE_ZONE_ENTRY(int code) {
  if (code == 0) return nullptr;
  for (const auto& z : STPLANE_ZONE_TABLE)
    if (z.code == code) return &z;
  return nullptr;
}

// Reads the entry as central meridian (degrees west), false easting, northing of the origin, two
// standard parallels and latitude of the origin. The parallels must differ, since sinphi0 divides
// by the difference of their isometric latitudes.
void STPLANE_LAMBERT_CONST(const STPLANE_ZONE& z, STPLANE_LAMBERT& c) {
  const double phis = z.c[3] / kRad, phin = z.c[4] / kRad, phib = z.c[5] / kRad;
  c.lam0 = z.c[0] / kRad;
  c.E0 = z.c[1];
  c.Nb = z.c[2];
  c.sinphi0 = std::log(W(phin) * std::cos(phis) / (W(phis) * std::cos(phin))) / (Q(phin) - Q(phis));
  // K is the mapping radius of the equator, where Q is 0. Chosen this way, the scale in
  // STPLANE_LAMBERT_FWD comes out as exactly 1 on the parallel phis.
  c.K = kA * std::cos(phis) * std::exp(Q(phis) * c.sinphi0) / (W(phis) * c.sinphi0);
  c.Rb = c.K / std::exp(Q(phib) * c.sinphi0);
}

// The slots differ from the Lambert ones: c[2] is the latitude of the origin, c[3] the scale
// denominator and c[4] the false northing. U turns latitude into rectifying latitude and V turns
// it back, both as series in n cut off after the fourth power.
void STPLANE_TM_CONST(const STPLANE_ZONE& z, STPLANE_TM& c) {
  const double n = grs80().n, n2 = n * n, n3 = n2 * n, n4 = n2 * n2;
  c.lam0 = z.c[0] / kRad;
  c.E0 = z.c[1];
  c.N0 = z.c[4];
  c.k0 = scale_k0(z.c[3]);
  c.r = kA * (1 - n) * (1 - n2) * (1 + 9 * n2 / 4 + 225 * n4 / 64);
  c.U[0] = -3 * n / 2 + 9 * n3 / 16;
  c.U[1] = 15 * n2 / 16 - 15 * n4 / 32;
  c.U[2] = -35 * n3 / 48;
  c.U[3] = 315 * n4 / 512;
  c.V[0] = 3 * n / 2 - 27 * n3 / 32;
  c.V[1] = 21 * n2 / 16 - 55 * n4 / 32;
  c.V[2] = 151 * n3 / 96;
  c.V[3] = 1097 * n4 / 512;
  const double phi0 = z.c[2] / kRad;
  // Rectifying latitude of the origin; multiplied by r it is the meridian arc from the equator,
  // which both directions subtract or add.
  c.omega0 = phi0 + sine_series(c.U, phi0);
}

void STPLANE_OBLMERC_CONST(const STPLANE_ZONE& z, STPLANE_OBLMERC& c) {
  const Grs80& g = grs80();
  // The azimuth alpha is used as stored, in radians, whereas the longitude and latitude of the
  // centre are in degrees.
  const double lamc = z.c[0] / kRad, phic = z.c[4] / kRad, alpha = z.c[3];
  const double k0 = scale_k0(z.c[5]);
  const double cc = std::cos(phic), sc = std::sin(phic);
  c.E0 = z.c[1];
  c.N0 = z.c[2];
  c.B = std::sqrt(1.0 + g.ep2 * cc * cc * cc * cc);
  const double A = kA * c.B * std::sqrt(1.0 - g.e2) / (1.0 - g.e2 * sc * sc);
  const double D = std::sqrt(1.0 - g.e2) * c.B / (W(phic) * cc);
  const double F = std::log(D + std::sqrt(D * D - 1.0));
  // Fixes the constant so that B * Q(lat) + Hc equals F at the centre latitude.
  c.Hc = F - c.B * Q(phic);
  c.sinal = std::sin(alpha);
  c.cosal = std::cos(alpha);
  c.sing0 = c.sinal / D;
  c.cosg0 = std::sqrt(1.0 - c.sing0 * c.sing0);
  c.lam0 = lamc + std::asin(c.sing0 / c.cosg0 * std::sinh(F)) / c.B;
  c.Ap = k0 * A / c.B;
  c.k0A_a = k0 * A / kA;
  const double e2 = g.e2, e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2;
  const double P2 = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
  const double P4 = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
  const double P6 = 7 * e6 / 120 + 81 * e8 / 1120;
  const double P8 = 4279 * e8 / 161280;
  // The latitude series P2 sin 2x + P4 sin 4x + P6 sin 6x + P8 sin 8x is regrouped as sin x cos x
  // times a polynomial in cos² x. For example sin 4x = sin x cos x (8 cos² x - 4), which gives the
  // -4 P4 here and the 8 P4 in G[1].
  c.G[0] = 2 * P2 - 4 * P4 + 6 * P6 - 8 * P8;
  c.G[1] = 8 * P4 - 32 * P6 + 80 * P8;
  c.G[2] = 32 * P6 - 192 * P8;
  c.G[3] = 128 * P8;
}

void STPLANE_LAMBERT_FWD(const STPLANE_LAMBERT& c, double lat, double lonw, double& northing,
                         double& easting, double& gamma, double& k) {
  const double R = c.K / std::exp(Q(lat) * c.sinphi0);
  // The wrap must come before the product with sinphi0: a whole turn left in the longitude would
  // otherwise rotate the point by 360 * sinphi0 degrees on the cone. Longitudes are west-positive,
  // so gamma is positive east of the central meridian when sinphi0 is positive.
  gamma = wrap_pi(c.lam0 - lonw) * c.sinphi0;
  northing = c.Rb + c.Nb - R * std::cos(gamma);
  easting = c.E0 + R * std::sin(gamma);
  k = W(lat) * R * c.sinphi0 / (kA * std::cos(lat));
}

void STPLANE_LAMBERT_INV(const STPLANE_LAMBERT& c, double northing, double easting,
                         double& lat, double& lonw, double& gamma, double& k) {
  const double e = grs80().e, e2 = kE2;
  const double Rp = c.Rb - (northing - c.Nb);
  const double Ep = easting - c.E0;
  gamma = std::atan2(Ep, Rp);
  // Not wrapped, so the result can fall outside one turn; side_to_geo reduces it afterwards.
  lonw = c.lam0 - gamma / c.sinphi0;
  const double R = std::hypot(Rp, Ep);
  // Undoes R = K / exp(Q * sinphi0) to recover the isometric latitude.
  const double q = std::log(c.K / R) / c.sinphi0;
  // Newton iteration for x = sin(lat) from the isometric latitude, starting
  // from the sphere's solution.
  double x = std::tanh(q);
  for (int it = 0; it < 10; ++it) {
    const double f = 0.5 * (std::log((1 + x) / (1 - x)) - e * std::log((1 + e * x) / (1 - e * x))) - q;
    // The divisor is the derivative of the isometric latitude with respect to sin(lat). The limit
    // of ten passes ends the loop if rounding keeps the step above 1e-16.
    const double d = f / (1.0 / (1 - x * x) - e2 / (1 - e2 * x * x));
    x -= d;
    if (std::fabs(d) < 1e-16) break;
  }
  lat = std::asin(x);
  k = W(lat) * R * c.sinphi0 / (kA * std::cos(lat));
}

void STPLANE_TM_FWD(const STPLANE_TM& c, double lat, double lonw, double& northing,
                    double& easting, double& gamma, double& k) {
  const Grs80& g = grs80();
  const double co = std::cos(lat);
  // West-positive distance from the central meridian, scaled by cos(lat). Northing and scale use
  // even powers and easting and convergence odd ones; at L = 0 the easting is E0 and k is k0.
  const double L = wrap_pi(lonw - c.lam0) * co;
  const double t = std::tan(lat), t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
  const double eta2 = g.ep2 * co * co, eta4 = eta2 * eta2;
  const double N = kA / W(lat);
  const double L2 = L * L, L4 = L2 * L2, L6 = L4 * L2;
  const double S = c.r * (lat + sine_series(c.U, lat));
  const double S0 = c.r * c.omega0;
  northing = c.N0 + c.k0 * (S - S0 +
                            N * (t / 2) * L2 *
                                (1 + (5 - t2 + 9 * eta2 + 4 * eta4) * L2 / 12 +
                                 (61 - 58 * t2 + t4 + 270 * eta2 - 330 * t2 * eta2) * L4 / 360));
  easting = c.E0 - c.k0 * N * L *
                       (1 + (1 - t2 + eta2) * L2 / 6 +
                        (5 - 18 * t2 + t4 + 14 * eta2 - 58 * t2 * eta2) * L4 / 120 +
                        (61 - 479 * t2 + 179 * t4 - t6) * L6 / 5040);
  gamma = -t * L * (1 + (1 + 3 * eta2 + 2 * eta4) * L2 / 3 + (2 - t2) * L4 / 15);
  k = c.k0 * (1 + (1 + eta2) * L2 / 2 * (1 + (5 - 4 * t2 + eta2 * (9 - 24 * t2)) * L2 / 12));
}

void STPLANE_TM_INV(const STPLANE_TM& c, double northing, double easting, double& lat,
                    double& lonw, double& gamma, double& k) {
  const Grs80& g = grs80();
  const double omega = (northing - c.N0) / (c.k0 * c.r) + c.omega0;
  // Footpoint latitude, whose meridian arc matches the northing. The series V gives it directly,
  // without iteration, and the terms in D then correct for the distance from the central meridian.
  const double phif = omega + sine_series(c.V, omega);
  const double cf = std::cos(phif);
  const double t = std::tan(phif), t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
  const double eta2 = g.ep2 * cf * cf, eta4 = eta2 * eta2;
  const double D = (easting - c.E0) / (c.k0 * kA / W(phif));
  const double D2 = D * D, D4 = D2 * D2, D6 = D4 * D2;
  lat = phif - (t / 2) * (1 + eta2) * D2 *
                   (1 - (5 + 3 * t2 + eta2 - 9 * t2 * eta2 - 4 * eta4) * D2 / 12 +
                    (61 + 90 * t2 + 45 * t4 + 46 * eta2 - 252 * t2 * eta2 - 60 * t4 * eta2) * D4 / 360);
  // D is positive to the east, so it is subtracted from a west-positive longitude.
  lonw = c.lam0 - (D / cf) *
                      (1 - (1 + 2 * t2 + eta2) * D2 / 6 +
                       (5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) * D4 / 120 -
                       (61 + 662 * t2 + 1320 * t4 + 720 * t6) * D6 / 5040);
  // Convergence and scale at the computed point.
  const double co = std::cos(lat);
  const double tt = std::tan(lat), tt2 = tt * tt;
  const double e2p = g.ep2 * co * co;
  const double L = (lonw - c.lam0) * co, L2 = L * L, L4 = L2 * L2;
  gamma = -tt * L * (1 + (1 + 3 * e2p + 2 * e2p * e2p) * L2 / 3 + (2 - tt2) * L4 / 15);
  k = c.k0 * (1 + (1 + e2p) * L2 / 2 * (1 + (5 - 4 * tt2 + e2p * (9 - 24 * tt2)) * L2 / 12));
}

void STPLANE_OBLMERC_FWD(const STPLANE_OBLMERC& c, double lat, double lonw, double& northing,
                         double& easting, double& gamma, double& k) {
  const double Nq = c.B * Q(lat) + c.Hc;
  const double dl = c.B * wrap_pi(lonw - c.lam0);
  const double sd = std::sin(dl), cd = std::cos(dl);
  const double sh = std::sinh(Nq), ch = std::cosh(Nq);
  // u runs along the oblique central line and v across it, both in metres; the two lines after v
  // rotate them by the azimuth into northing and easting.
  const double u = c.Ap * std::atan2(sh * c.cosg0 - sd * c.sing0, cd);
  const double v = 0.5 * c.Ap *
                   std::log((ch - c.cosg0 * sd - sh * c.sing0) / (ch + c.cosg0 * sd + sh * c.sing0));
  northing = c.N0 + u * c.cosal - v * c.sinal;
  easting = c.E0 + v * c.cosal + u * c.sinal;
  gamma = std::atan((c.sing0 - sh * sd * c.cosg0) / (c.cosg0 * cd * ch)) - std::asin(c.sinal);
  k = W(lat) * c.k0A_a * std::cos(u / c.Ap) / (std::cos(lat) * cd);
}

void STPLANE_OBLMERC_INV(const STPLANE_OBLMERC& c, double northing, double easting,
                         double& lat, double& lonw, double& gamma, double& k) {
  const double dE = easting - c.E0, dN = northing - c.N0;
  // The transposed rotation of the forward case, divided by Ap at once, so u and v are
  // dimensionless here.
  const double v = (c.cosal * dE - c.sinal * dN) / c.Ap;
  const double u = (c.sinal * dE + c.cosal * dN) / c.Ap;
  const double shv = std::sinh(v), chv = std::cosh(v), su = std::sin(u);
  // The logarithm recovers B * Q(lat) + Hc; removing Hc and B leaves T = exp(Q(lat)). T = 1 gives
  // a conformal latitude chi of 0, the equator.
  const double T = std::exp((0.5 * std::log((chv - shv * c.sing0 + c.cosg0 * su) /
                                            (chv + shv * c.sing0 - c.cosg0 * su)) -
                             c.Hc) /
                            c.B);
  const double chi = 2.0 * std::atan((T - 1.0) / (T + 1.0));
  const double cx2 = std::cos(chi) * std::cos(chi);
  lat = chi + std::sin(chi) * std::cos(chi) *
                  (c.G[0] + cx2 * (c.G[1] + cx2 * (c.G[2] + cx2 * c.G[3])));
  lonw = c.lam0 - std::atan2(c.sing0 * su + c.cosg0 * shv, std::cos(u)) / c.B;
  double n2, e2;
  // Run only for gamma and k at the point found; the recomputed northing and easting are dropped.
  STPLANE_OBLMERC_FWD(c, lat, lonw, n2, e2, gamma, k);
}

// Fills just the constants that match kind. On false, fault holds the message and proj must not be
// used, since kind may already be set; on true, fault is left as it was.
bool STPLANE_ZONE_SETUP(int code, STPLANE_PROJ& proj, std::string& fault) {
  const STPLANE_ZONE* z = STPLANE_ZONE_ENTRY(code);
  if (!z) {
    fault = "IMPROPER STATE ZONE CODE-" + code4(code);
    return false;
  }
  proj.kind = z->kind;
  switch (z->kind) {
    case 'L': STPLANE_LAMBERT_CONST(*z, proj.lcc); return true;
    case 'T': STPLANE_TM_CONST(*z, proj.tm); return true;
    case 'O': STPLANE_OBLMERC_CONST(*z, proj.om); return true;
    default:
      fault = "THE ZONE CONSTANTS ARE NOT YET AVAILABLE FOR -" + code4(code);
      return false;
  }
}

// Angles are radians with west positive. Convergence and scale are computed but dropped, and a
// kind without a projection leaves both outputs unchanged.
void STPLANE_PROJ_FWD(const STPLANE_PROJ& p, double lat, double lonw, double& northing,
                      double& easting) {
  double gamma, k;
  switch (p.kind) {
    case 'L': STPLANE_LAMBERT_FWD(p.lcc, lat, lonw, northing, easting, gamma, k); break;
    case 'T': STPLANE_TM_FWD(p.tm, lat, lonw, northing, easting, gamma, k); break;
    case 'O': STPLANE_OBLMERC_FWD(p.om, lat, lonw, northing, easting, gamma, k); break;
    default: break;
  }
}

void STPLANE_PROJ_INV(const STPLANE_PROJ& p, double northing, double easting, double& lat,
                      double& lonw) {
  double gamma, k;
  switch (p.kind) {
    case 'L': STPLANE_LAMBERT_INV(p.lcc, northing, easting, lat, lonw, gamma, k); break;
    case 'T': STPLANE_TM_INV(p.tm, northing, easting, lat, lonw, gamma, k); break;
    case 'O': STPLANE_OBLMERC_INV(p.om, northing, easting, lat, lonw, gamma, k); break;
    default: break;
  }
}

namespace {

// Sets up the zones of a list in order (a 0 ends it) and hands each one that
// can convert to use; a code that cannot is reported on the screen and
// passed over. Returns the number of codes passed over.
template <class Use>
int each_zone(const std::array<int, 3>& zones, Use use) {
  int faults = 0;
  for (int code : zones) {
    // Codes after the first 0 are not looked at: {3104, 0, 3101} handles 3104 alone.
    if (code == 0) break;
    STPLANE_PROJ p;
    std::string fault;
    if (STPLANE_ZONE_SETUP(code, p, fault)) {
      use(p);
    } else {
      screen_line(fault);
      ++faults;
    }
  }
  return faults;
}

}  // namespace

bool STPLANE_FROM_GEO(double lon, double lat, const std::array<int, 3>& zones, int east,
                      double& northing, double& easting) {
  // An odd east marks lon as east-positive. 287 becomes 73 west, and -73 becomes 433, which the
  // forward projections wrap to the same meridian.
  const double lonw = (east & 1) ? 360.0 - lon : lon;
  bool done = false;
  each_zone(zones, [&](const STPLANE_PROJ& p) {
    // Each usable zone writes the same two outputs, so with several zones the last one remains. If
    // none is usable they keep their values and the function returns false.
    STPLANE_PROJ_FWD(p, lat / kRad, lonw / kRad, northing, easting);
    done = true;
  });
  return done;
}

bool STPLANE_TO_GEO(double northing, double easting, const std::array<int, 3>& zones,
                    double& lat, double& lon) {
  bool done = false;
  each_zone(zones, [&](const STPLANE_PROJ& p) {
    // As in STPLANE_FROM_GEO, the last usable zone remains. The angles are passed on as
    // STPLANE_PROJ_INV gives them: radians, west positive.
    STPLANE_PROJ_INV(p, northing, easting, lat, lon);
    done = true;
  });
  return done;
}

void STPLANE_ZONE_CHECK(const std::array<int, 3>& zones, int& status) {
  // The empty callback makes this a pure test of the codes, with faults still reported on the
  // screen. A list that starts with 0 gives status 0.
  status = each_zone(zones, [](const STPLANE_PROJ&) {}) > 0 ? -1 : 0;
}

}  // namespace vrx
