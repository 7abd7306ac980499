// The sediment kernels against their published forms, evaluated here in
// double in the papers' own variables: Soulsby (1997), van Rijn (2007,
// simplified), Watanabe, Camenen and Larson (LUND-TOVA), Wu, Wang and Jia
// (2000); g = 9.81, nu = 1e-6, rho_w = 1025, rho_s = 2650 unless said.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sediment/sed_formulas.h"

namespace vrx {
namespace {

// The references work in double with s unrounded, while the kernels receive float arguments; the
// relative tolerances below have to absorb that difference.
constexpr double g = 9.81, nu = 1.0e-6, rw = 1025.0, rs = 2650.0, s = rs / rw;
const double kPi = std::numbers::pi;

// For d = 0.25 mm the cube root is about 24961, so D* is 6.240, the value tabulated in
// PublishedValues.
double dstar(double d) { return d * std::cbrt((s - 1) * g / (nu * nu)); }
// The constant 10.36 is subtracted after the square root, so the result tends to zero with the
// grain size. For d = 0.25 mm: sqrt(107.3 + 254.9) - 10.36 = 8.67, times nu / d = 0.004 gives
// 0.0347 m/s. d must be positive.
double ws_soulsby(double d) {
  const double D = dstar(d);
  return nu / d * (std::sqrt(10.36 * 10.36 + 1.049 * D * D * D) - 10.36);
}
double theta_soulsby(double D) { return 0.3 / (1 + 1.2 * D) + 0.055 * (1 - std::exp(-0.02 * D)); }
// One d stands for both the median and the coarse grain size, which is why the tests pass d twice
// to the kernels. The limit is strict: exactly 0.5 mm takes the coarse branch. For h = 5 m and d =
// 0.25 mm the result is about 0.41 m/s.
double ucr_vr(double h, double d) {
  return d < 5e-4 ? 0.19 * std::pow(d, 0.1) * std::log10(4 * h / d) : 8.5 * std::pow(d, 0.6) * std::log10(4 * h / d);
}
// Compares by ratio, because loads near 1e-5 would pass a loose absolute tolerance whatever their
// value. A zero reference cannot be a divisor, so there the kernel must return exactly zero.
void expect_rel(double got, double want, double tol, const char* what) {
  if (want == 0.0) EXPECT_EQ(got, 0.0) << what;
  else EXPECT_NEAR(got / want, 1.0, tol) << what << ": " << got << " vs " << want;
}

// A flow condition of the tables: depth, current, grain, orbital velocity,
// period, wave-current angle, hiding factor.
struct Cond {
  // SI units, with phi in radians. xi scales the critical stress, so it enters the critical
  // velocities as its square root; 1 leaves them unchanged.
  double h, U, d, uw, T, phi, xi;
};
// The rows put grains on both sides of 0.5 mm and include one without waves (uw = 0). In the last
// row, current only, the critical velocity is 0.363 * sqrt(0.5) = 0.26 m/s against a current of
// 0.2 m/s, so the zero-load branch is reached.
const std::vector<Cond> kConds = {
    {0.5, 0.4, 0.0002, 0.3, 6, 0.0, 1.0},  {1.0, 0.8, 0.00025, 0.0, 8, 0.5, 0.5},
    {2.0, 1.2, 0.0004, 0.6, 4, 1.2, 1.0},  {3.0, 1.5, 0.0006, 0.8, 10, 0.0, 2.0},
    {5.0, 1.0, 0.00025, 0.5, 8, 1.57, 1.0}, {7.5, 2.0, 0.001, 1.0, 12, 0.3, 0.8},
    {10.0, 0.6, 0.0003, 0.4, 9, 0.9, 1.5}, {4.0, 1.8, 0.0008, 0.2, 5, 1.57, 1.2},
    {1.5, 0.2, 0.0002, 1.0, 7, 0.0, 0.5}};

// Checks the grain kernels against fixed numbers, independently of the double functions above. For
// D* and the fall velocities the tolerance is half a unit of the last decimal given.
TEST(SedGrain, PublishedValues) {
  struct Row { float d, dstar, ws, theta, wswu; };
  for (const Row& r : {Row{0.2e-3f, 4.992f, 0.02531f, 0.0481f, 0.01933f}, Row{0.25e-3f, 6.240f, 0.03469f, 0.04180f, 0.02711f}}) {
    const float D = SED_DSTAR(9.81f, 1e-6f, 2650.0f / 1025.0f, r.d);
    EXPECT_NEAR(D, r.dstar, 0.0005f);
    EXPECT_NEAR(FALLVEL_SOULSBY(1e-6f, r.d, D, 0.0f), r.ws, 0.000005f);
    EXPECT_NEAR(SHIELDSCR_SOULSBY(D), r.theta, 0.00005f);
    EXPECT_NEAR(FALLVEL_WU(1e-6f, 0.7f, r.d, D), r.wswu, 0.000005f);
  }
  // With 0 as the fourth argument the kernel gives the plain law checked above; with 1 the fall
  // velocity must vanish exactly.
  EXPECT_EQ(FALLVEL_SOULSBY(1e-6f, 0.0002f, 5.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(SHIELDSCR_SOULSBY(0.0f), 0.3f);
  // Each range of the Wu critical Shields parameter starts at its lower end.
  EXPECT_NEAR(SHIELDSCR_WU(1.5f), 0.131 * std::pow(1.5, -0.55), 1e-6);  // 0.1048
  // Just under 1.5 the lower range still applies. The two laws differ there by about 0.0006
  // (0.1054 against 0.1048), far more than the tolerance, so taking the wrong range fails.
  EXPECT_NEAR(SHIELDSCR_WU(1.4999f), 0.126 * std::pow(1.4999, -0.44), 1e-6);
  EXPECT_NEAR(SHIELDSCR_WU(10.0f), 0.0685 * std::pow(10.0, -0.27), 1e-6);
  EXPECT_NEAR(SHIELDSCR_WU(20.0f), 0.0173 * std::pow(20.0, 0.19), 1e-6);
  EXPECT_NEAR(SHIELDSCR_WU(40.0f), 0.0115 * std::pow(40.0, 0.3), 1e-6);
  EXPECT_EQ(SHIELDSCR_WU(150.0f), 0.052f);
  // Ordered comparisons with NaN are false, so the result depends on how the range tests are
  // arranged. This fixes the outcome as the constant of the last range.
  EXPECT_EQ(SHIELDSCR_WU(NAN), 0.052f);
}

TEST(SedGrain, FormulasNoRunCalls) {
  const float sf = 2650.0f / 1025.0f;
  // The two van Rijn checks sit at the fine and coarse ends. Here 64e-10 is d squared and 18e-6 is
  // 18 nu, the viscous law; the 2 mm grain takes the square-root law.
  EXPECT_NEAR(FALLVEL_VANRIJN(9.81f, 1e-6f, sf, 8e-5f), (s - 1) * g * 64e-10 / 18e-6, 1e-6);
  EXPECT_NEAR(FALLVEL_VANRIJN(9.81f, 1e-6f, sf, 2e-3f), 1.1 * std::sqrt((s - 1) * g * 2e-3), 1e-5);
  const double a = 13.95 * nu / 2e-4;
  EXPECT_NEAR(FALLVEL_ZHANG(9.81f, 1e-6f, sf, 2e-4f), std::sqrt(a * a + 1.09 * (s - 1) * g * 2e-4) - a, 1e-6);
  // 8e-12 is the cube of the 2e-4 m grain size.
  const double q = 36 * nu * nu / ((s - 1) * g * 8e-12);
  EXPECT_NEAR(FALLVEL_RUBEY(9.81f, 1e-6f, sf, 2e-4f),
              (std::sqrt(0.66667 + q) - std::sqrt(q)) * std::sqrt((s - 1) * g * 2e-4), 1e-6);
  // This argument is in millimetres, unlike the metres used by the other grain kernels; 0.202 is
  // 0.2 + 0.002, and the porosity comes to about 0.424.
  EXPECT_NEAR(SED_POROSITY_WU(0.2f), 0.13 + 0.21 / std::pow(0.202, 0.21), 1e-6);
  EXPECT_NEAR(UCRIT_VANRIJN(5.0f, 0.0005f, 0.0005f), 8.5 * std::pow(0.0005, 0.6) * std::log10(4e4), 1e-6);
  const double D = dstar(2e-4);
  EXPECT_NEAR(UCRIT_SOULSBY(9.81f, 2.0f, sf, 2e-4f, static_cast<float>(D)),
              7 * std::pow(1e4, 1.0 / 7) * std::sqrt((s - 1) * g * 2e-4 * theta_soulsby(D)), 1e-5);
  EXPECT_NEAR(UCRIT_WAVE_VANRIJN(9.81f, 8.0f, sf, 2e-4f),
              0.24 * std::pow((s - 1) * g, 0.66) * std::pow(2e-4, 0.33) * std::pow(8.0, 0.33), 1e-5);
  EXPECT_NEAR(CRIT_SLOPE_FN(0.0f, 0.5f, 0.05f, 1.0f), 0.05, 1e-7);
  EXPECT_NEAR(LUNDTOVA_BREAK_FIT(1.0f, 0.5f, 1.0f), 0.25 * (1.2953117 * 0.25 - 0.40087873) + 0.028625855 +
                                                        0.9925638881 * std::pow(0.25, 3) - 1.420121016 * std::pow(0.25, 4) +
                                                        0.5046975858 * std::pow(0.25, 5), 1e-6);
  // At 0.3 the result must be exactly zero, so a cutoff decides here and not the polynomial
  // checked above.
  EXPECT_EQ(LUNDTOVA_BREAK_FIT(1.0f, 0.3f, 1.0f), 0.0f);
}

// Soulsby-van Rijn and van Rijn 2007 in double.
struct Loads { double qb, qs; };
// Both loads share the excess-velocity factor A. Waves raise only the effective velocity ue; the
// transporting velocity stays U. For h = 5 m, U = 1 m/s and d = 0.25 mm, A is (0.5935 /
// 0.06236)^2.4 = 223 and qb is 3.85e-5.
Loads svr(const Cond& c, bool wave) {
  const double Cd = std::pow(0.4 / (std::log(c.h / 0.0006) - 1), 2), urms = c.uw / std::sqrt(2.0);
  const double ue = wave ? std::sqrt(c.U * c.U + 0.018 / Cd * urms * urms) : c.U;
  const double ucr = std::sqrt(c.xi) * ucr_vr(c.h, c.d);
  // Leaving here keeps a negative base out of the fractional power, which would give NaN.
  if (ucr >= ue) return {0, 0};
  const double A = std::pow((ue - ucr) / std::sqrt((s - 1) * g * c.d), 2.4);
  return {0.005 * c.U * c.h * std::pow(c.d / c.h, 1.2) * A, 0.012 * c.U * c.d * std::pow(dstar(c.d), -0.6) * A};
}
// With waves, the critical velocity is a blend of the current and wave values weighted by U / (U +
// uw). At uw = 0 the weight is 1 and the wave form falls back to the current form. For current
// alone, qs is the same expression as in svr; only qb differs.
Loads vr07(const Cond& c, bool wave) {
  double ucr = ucr_vr(c.h, c.d), ue = c.U;
  if (wave) {
    const double ucw = c.d < 5e-4 ? 0.24 * std::pow((s - 1) * g, 0.66) * std::pow(c.d, 0.33) * std::pow(c.T, 0.33)
                                  : 0.95 * std::pow((s - 1) * g, 0.57) * std::pow(c.d, 0.43) * std::pow(c.T, 0.14);
    const double b = c.U / (c.U + c.uw);
    ucr = b * ucr + (1 - b) * ucw;
    ue = c.U + 0.4 * c.uw;
  }
  // Hiding is applied after the blend, so it scales the current and wave parts alike.
  ucr *= std::sqrt(c.xi);
  if (ucr >= ue) return {0, 0};
  const double me = (ue - ucr) / std::sqrt((s - 1) * g * c.d);
  return {0.015 * c.U * c.h * std::pow(c.d / c.h, 1.2) * std::pow(me, 1.5),
          0.012 * c.U * c.d * std::pow(me, 2.4) * std::pow(dstar(c.d), -0.6)};
}

TEST(SedCapacityKernels, SoulsbyAndVanRijnAgreeWithThePublishedForms) {
  for (const Cond& c : kConds) {
    const float D = static_cast<float>(dstar(c.d)), sf = static_cast<float>(s);
    const float h = float(c.h), U = float(c.U), d = float(c.d), xi = float(c.xi);
    // Must stay the same expression as Cd inside svr, since the kernel takes the drag coefficient
    // as an argument and the reference computes its own.
    const float Cd = float(std::pow(0.4 / (std::log(c.h / 0.0006) - 1), 2));
    for (bool wave : {false, true}) {
      const Loads a = svr(c, wave), b = vr07(c, wave);
      // This kernel takes the rms orbital velocity, hence the division by sqrt(2); the VR07 wave
      // kernel below takes the amplitude uw itself.
      const SED_LOADS p = wave ? SVR_WAVECUR_FN(9.81f, h, U, Cd, float(c.uw / std::sqrt(2.0)), sf, d, d, D, xi)
                               : SVR_CUR_FN(9.81f, h, U, sf, d, d, D, xi);
      const SED_LOADS q = wave ? VR07_WAVECUR_FN(9.81f, h, U, float(c.uw), float(c.T), sf, d, d, D, xi)
                               : VR07_CUR_FN(9.81f, h, U, sf, d, d, D, xi);
      expect_rel(p.qb, a.qb, 1e-4, "SVR qb");
      expect_rel(p.qs, a.qs, 1e-4, "SVR qs");
      expect_rel(q.qb, b.qb, 1e-4, "VR07 qb");
      expect_rel(q.qs, b.qs, 1e-4, "VR07 qs");
    }
  }
  // The reference case: h 5 m, U 1 m/s, d 0.25 mm, current.
  const float D = SED_DSTAR(9.81f, 1e-6f, 2650.0f / 1025.0f, 0.25e-3f);
  // Fixed numbers catch a mistake made alike in kernel and reference, which the comparison in the
  // loop could not show.
  const SED_LOADS v = VR07_CUR_FN(9.81f, 5.0f, 1.0f, 2650.0f / 1025.0f, 0.25e-3f, 0.25e-3f, D, 1.0f);
  EXPECT_NEAR(v.qb, 1.519e-5, 0.001e-5);
  EXPECT_NEAR(v.qs, 2.231e-4, 0.001e-4);
  const SED_LOADS w = SVR_CUR_FN(9.81f, 5.0f, 1.0f, 2650.0f / 1025.0f, 0.25e-3f, 0.25e-3f, D, 1.0f);
  EXPECT_NEAR(w.qb, 3.849e-5, 0.001e-5);
  // d50 of exactly 0.5 mm takes the coarse critical velocity.
  EXPECT_NEAR(sed_ucrit_current(5.0f, 0.0005f, 0.0005f), 8.5 * std::pow(0.0005, 0.6) * std::log10(4e4), 1e-6);
}

TEST(SedCapacityKernels, WatanabeAgreesWithThePublishedForm) {
  for (const Cond& c : kConds) {
    const double tauc = 1.0 + c.U;  // Pa
    // The lower limit of 1 matters for the row without waves: A = 0 would make the negative power
    // infinite and the wave stress infinity times zero. With r = 1 the friction factor is finite
    // and tw is 0.
    const double A = c.uw * c.T / (2 * kPi), r = std::max(A / (2.5 * c.d), 1.0);
    const double fw = std::exp(5.5 * std::pow(r, -0.2) - 6.3), tw = 0.5 * rw * fw * c.uw * c.uw;
    // The maximum stress is the length of the vector sum of the current stress and the wave stress
    // at angle phi.
    const double want = std::hypot(tauc + tw * std::cos(c.phi), tw * std::sin(c.phi));
    expect_rel(WATANABE_WAVESHEAR_FN(1025.0f, float(c.d), float(tauc), float(c.phi), float(c.uw), float(c.T)), want,
               1e-5, "tau max");
    const double tcr = 0.2 * c.xi;
    // The rate kernel is given the reference stress, not the kernel's own, so an error in one
    // kernel does not spread to the other check. The stress is at least 1.2 Pa and the threshold
    // at most 0.4 Pa, so each row yields transport.
    expect_rel(WATANABE_FN(float(c.U), float(want), 0.2f, float(c.xi), float(0.5 / (rw * g))),
               0.5 / (rw * g) * std::max(0.0, want - tcr) * c.U, 1e-5, "qt");
  }
}

// Wu, Wang and Jia (2000), current form, in double.
Loads wu_current(double h, double U, double d, double taub, double n, double xi) {
  (void)h;
  // qstar is the scale that turns the dimensionless rates into volume rates per unit width, and
  // tck is the critical stress with hiding included. The depth h does not enter.
  const double tck = xi * 0.03 * (rs - rw) * g * d, qstar = std::sqrt((s - 1) * g * d * d * d);
  const double r = std::pow(d, 1.0 / 6) / 20 / n;
  // Only the bed load uses the stress reduced by r^1.5, the grain share; the suspended load uses
  // the full bed stress. Clamping the excess at zero before the power avoids NaN below the
  // threshold.
  return {0.0053 * qstar * std::pow(std::max(0.0, std::pow(r, 1.5) * taub / tck - 1), 2.2),
          2.62e-5 * qstar * std::pow(std::max(0.0, taub / tck - 1) * U / ws_soulsby(d), 1.74)};
}

// LUND-TOVA (Camenen and Larson) in double: stresses, suspended and bed load.
struct LtRef { double qb, qs, eps, cR; };
// Works from roughness to friction factors, stresses, mixing and loads. Two stress sets are
// carried: the one with ripple roughness drives the suspended load, the primed one without ripples
// drives the bed load.
LtRef lundtova(double h, double U, double uw, double T, double phi, double d, double db) {
  const double sg = (s - 1) * g, aw = uw > 0 ? uw * T / (2 * kPi) : 0;
  double krw = 0;
  if (uw > 0) {
    const double psi = uw * uw / (sg * d);
    // These defaults hold from psi = 250 upwards, where the ripples are washed out: zero height
    // over a non-zero length gives zero roughness without dividing by zero.
    double eta = 0, lam = 1;
    if (psi <= 10) { eta = 0.22 * aw; lam = 1.25 * aw; }
    else if (psi < 250) { eta = 2.8e-13 * std::pow(250 - psi, 5) * aw; lam = 1.4e-6 * std::pow(250 - psi, 2.5) * aw; }
    krw = 7.5 * eta * eta / lam;
  }
  // The current ripple has length 1000 d and height one seventh of that, so krc is about 153 d, or
  // 0.038 m for 0.25 mm sand.
  const double lc = 1000 * d, krc = U > 0 ? 7.5 * (lc / 7) * (1.0 / 7) : 0;
  double ksw = 0, ksc = 0;
  if (uw > 0 && T > 0) {
    const double x = std::log(uw / (sg * T));
    const double E = x < -5 ? (0.03004 * x + 1.62956) * x + 0.58184
                     : x < -3 ? (0.1411 * x + 2.70983) * x + 3.23319
                              : ((2.43875 * x + 19.85308) * x + 56.02861) * x + 51.59618;
    ksw = std::exp(E) * aw;
  }
  // The limit on U keeps the logarithm below away from zero velocity; a slower current adds no
  // sheet-flow roughness.
  if (U > 0.001) {
    const double y = std::log(U * U / (sg * h));
    const double G = y < -4 ? (0.0083 * y + 1.269405) * y - 4.167248
                     : y < -1 ? (0.022333 * y + 1.376399) * y - 3.95803
                              : ((0.028461 * y + 0.086438) * y + 1.461098) * y - 3.907731;
    ksc = std::exp(G) * h;
  }
  const double ksg = 2 * d;
  // z0 is the roughness over 30. The cap of 0.3 also covers the singular point of the log law,
  // where z0 / h = 1/e makes the denominator zero.
  auto fcur = [h](double z0) { return std::min(2 * std::pow(0.4 / (1 + std::log(z0 / h)), 2), 0.3); };
  // The ratio is held at 1 or more, where the law gives 0.46, so the cap of 0.3 takes over for
  // ratios below about 1.55.
  auto fwav = [aw](double ks) { return std::min(std::exp(5.2 * std::pow(std::max(aw / ks, 1.0), -0.194) - 5.98), 0.3); };
  const double fc = fcur((krc + ksg + ksc) / 30), fcp = fcur((ksg + ksc) / 30);
  const double fw = aw > 0 ? fwav(krw + ksg + ksw) : 0, fwp = aw > 0 ? fwav(ksg + ksw) : 0;
  // The absolute value makes following and opposing waves give the same combined stress.
  const double c = std::fabs(std::cos(phi));
  auto comb = [c](double a, double b) { return std::sqrt(a * a + b * b + 2 * a * b * c); };
  const double tc = 0.5 * rw * fc * U * U, twm = 0.25 * rw * fw * uw * uw, tw = 2 * twm;
  const double tcp = 0.5 * rw * fcp * U * U, twmp = 0.25 * rw * fwp * uw * uw, twp = 2 * twmp;
  const double ws = ws_soulsby(d), D = dstar(d), tcr = theta_soulsby(D) * (rs - rw) * g * d;
  const double usc = std::sqrt(0.5 * fc * U * U), usw = std::sqrt(0.5 * fw * uw * uw);
  // The branches meet at ws = us: 3.5 + 0.4 equals 2.9 + 1 for the current, and 1.5 + 0.15 equals
  // 0.65 + 1 for waves. Changing one coefficient alone breaks this. Zero shear velocity returns
  // early because it would be a divisor.
  auto sig = [ws](double a, double b, double cc, double e, double us) {
    if (us == 0) return 0.0;
    return ws <= us ? a * std::pow(std::sin(kPi / 2 * ws / us), 2) + b : cc * std::pow(std::sin(kPi / 2 * us / ws), 2) + e;
  };
  double sc = sig(3.5, 0.4, 2.9, 1, usc), sw = sig(1.5, 0.15, 0.65, 1, usw);
  // With both current and waves present, each gets the same mean, weighted by its share of the
  // stress. With only one, the other's shear velocity is zero and it adds nothing to the mixing.
  if (tc > 0 && tw > 0) { const double X = tc / (tc + tw); sc = sw = X * sc + (1 - X) * sw; }
  const double kc = 0.4 * sc / 6, kw = 0.4 * sw / 9.42;
  // The floor on eps is needed because qs divides by it. The breaking dissipation db adds to the
  // mixing inside the cube root.
  const double eps = std::max(h * std::cbrt((kc * kc * kc * tc * usc + kw * kw * kw * tw * usw + 1e-6 * db) / rw), 1e-6);
  const double Ss = (rs - rw) * g * d, thcw = comb(tc, tw) / Ss, thcr = tcr / Ss;
  // The size of the concentration follows the mean wave stress twm, but the threshold term follows
  // the maximum tw. The cut at 0.2 thcr also keeps a zero stress out of the division.
  const double cR = thcw > 0.2 * thcr ? 0.0035 * std::exp(-0.3 * D) * comb(tc, twm) / Ss * std::exp(-4.5 * thcr / thcw) : 0;
  const double qs = cR * U * eps / ws * (1 - std::exp(-ws * h / eps));
  const double tcwp = comb(tcp, twp);
  const double qb = tcwp > 0.2 * tcr ? 12 * std::sqrt(tcp / rw) * comb(tcp, twmp) * std::exp(-4.5 * tcr / tcwp) / ((rs - rw) * g) : 0;
  return {qb, qs, eps, cR};
}

TEST(SedCapacityKernels, LundTovaAgreesWithThePublishedForm) {
  for (const Cond& c : kConds) {
    const double d = c.d, D = dstar(d), ws = ws_soulsby(d), tcr = theta_soulsby(D) * (rs - rw) * g * d;
    for (bool wave : {false, true}) {
      // Without waves the period of 10 s has no effect on the reference, as uw = 0 makes the
      // orbital excursion zero.
      const double uw = wave ? c.uw : 0, T = wave ? c.T : 10, phi = wave ? c.phi : 0, db = wave ? 50.0 : 0;
      const LtRef r = lundtova(c.h, c.U, uw, T, phi, d, db);
      // The stresses t feed both load kernels, so the load checks also cover the stress kernel;
      // grain quantities come from the reference.
      const LT_STRESSES t = LUNDTOVA_STRESSES(9.81f, float(c.h), float(c.U), float(uw), float(T), float(phi), 2650.0f,
                                              1025.0f, float(d));
      const LT_SUSPENDED q = LUNDTOVA_SUSPENDED(9.81f, float(c.h), float(c.U), float(uw), 2650.0f, 1025.0f, float(d),
                                                float(ws), float(D), t, float(db), float(tcr));
      expect_rel(q.qs, r.qs, 1e-4, "LT qs");
      expect_rel(q.eps, r.eps, 1e-4, "LT eps");
      expect_rel(LUNDTOVA_BEDLOAD(9.81f, 2650.0f, 1025.0f, t.taucp, t.taucwmp, t.taucwp, float(tcr)), r.qb, 1e-4, "LT qb");
    }
  }
  // This anchors the double reference itself. The current-only pass of the fifth table row has the
  // same input, so the loop ties the kernel to these numbers too.
  const LtRef ref = lundtova(5, 1, 0, 10, 0, 0.25e-3, 0);
  EXPECT_NEAR(ref.qb, 2.081e-5, 0.001e-5);
  EXPECT_NEAR(ref.qs, 4.806e-4, 0.001e-4);
  EXPECT_NEAR(ref.eps, 0.0522, 0.0001);
  // The asymmetry fits nearly meet at their switches.
  EXPECT_NEAR(LUNDTOVA_ASYM_COEF(289.9999f), 0.2452f, 0.0001f);
  // The jump at 290, from 0.2452 to 0.2446, is six times the tolerance, so the check also shows
  // which fit owns the switch point.
  EXPECT_NEAR(LUNDTOVA_ASYM_COEF(290.0f), 0.2446f, 0.0001f);
  EXPECT_NEAR(LUNDTOVA_ASYM_COEF(1999.99f), 0.2096f, 0.0001f);
  EXPECT_EQ(LUNDTOVA_ASYM_COEF(2000.0f), 0.21f);
}

TEST(SedCapacityKernels, LundTovaRipplesAndUndertow) {
  // A mobility number of exactly 10 takes the small-mobility ripple; 250 none.
  const float sg = (2650.0f / 1025.0f - 1.0f) * 9.81f, d = 0.0002f;
  // Velocities solved backwards from the mobility number uw^2 / (sg d). Zero current in the calls
  // below leaves only the wave friction to examine.
  const float uw10 = std::sqrt(10.0f * sg * d), uw250 = std::sqrt(250.0f * sg * d);
  const LT_STRESSES a = LUNDTOVA_STRESSES(9.81f, 2.0f, 0.0f, uw10, 8.0f, 0.0f, 2650.0f, 1025.0f, d);
  const LT_STRESSES b = LUNDTOVA_STRESSES(9.81f, 2.0f, 0.0f, uw250, 8.0f, 0.0f, 2650.0f, 1025.0f, d);
  // Ripple roughness 7.5 eta^2 / lam with eta = 0.22 aw and lam = 1.25 aw, reduced to one product.
  const double aw = uw10 * 8.0 / (2 * kPi), ks = 7.5 * 0.22 * aw * 0.22 / 1.25;
  const double x = std::log(uw10 / (sg * 8.0));
  const double ksw = std::exp(((2.43875 * x + 19.85308) * x + 56.02861) * x + 51.59618) * aw;
  const double E = x < -5 ? (0.03004 * x + 1.62956) * x + 0.58184 : (0.1411 * x + 2.70983) * x + 3.23319;
  // For this input x is about -6.56, so E takes its first expression and kswr is exp(E) * aw.
  const double kswr = x < -3 ? std::exp(E) * aw : ksw;
  EXPECT_NEAR(a.fw, std::min(std::exp(5.2 * std::pow(std::max(aw / (ks + 2 * d + kswr), 1.0), -0.194) - 5.98), 0.3), 1e-5);
  EXPECT_GT(b.fw, 0.0f);
  // A return flow just below 1e-4 m/s carries nothing.
  const LT_UNDERTOW u = LUNDTOVA_UNDERTOW(2.0f, 1e-4f, 8.0f, 30.0f, 0.0f, 2650.0f, 1025.0f, d, 0.02f, 0.01f, 0.2f, 1.0f,
                                          1.0f, 1e-3f, 0.01f);
  EXPECT_EQ(u.qus + u.qrs + u.qub, 0.0f);
}

// Wu, Wang and Jia (2000) with waves, in double: crest and trough stresses
// of the wave cycle for the bed load, a mean stress with ripples for the
// suspended load.
Loads wu_wave(double U, double uw, double T, double phi, double d, double d90, double r, double cf, double tck) {
  // The floor of 1 cm keeps the ripple and friction expressions finite for a row without waves.
  const double aw = std::max(0.01, uw * T / (2 * kPi));
  const double lam = aw / (1 + 0.00187 * (aw / d) * (1 - std::exp(-std::pow(2e-4 * aw / d, 1.5))));
  const double eta = 0.15 * lam * (1 - std::exp(-std::pow(5000 * d / aw, 3.5)));
  const double ksg = 3 * d90, ks = ksg + 12 * eta * eta / lam;
  r = std::min(r, 1.0);
  // X is the current's share of the squared velocity and blends the two friction factors; the tiny
  // term prevents 0/0 in still water.
  const double X = U * U / (U * U + 0.5 * uw * uw + 1e-15);
  const double uwh = std::sqrt(0.5 * uw * uw);  // equal half periods
  // Law of cosines for the crest, and for the trough with the wave direction reversed.
  const double ucwc = std::sqrt(uwh * uwh + U * U + 2 * U * uwh * std::cos(phi));
  const double ucwt = std::sqrt(uwh * uwh + U * U + 2 * U * uwh * std::cos(kPi - phi));
  const double fcw = X * 2 * std::pow(r, 1.5) * cf + (1 - X) * 0.237 * std::pow(aw / ksg, -0.52);
  const double tcwc = 0.5 * fcw * rw * ucwc * ucwc, tcwt = 0.5 * fcw * rw * ucwt * ucwt;
  auto angle = [U, uwh](double ucw) {  // angle opposite uwh in the triangle (U, uwh, ucw)
    // Half the perimeter, held at no less than either side, so that rounding in a flat triangle
    // cannot make the square root negative. U must be positive, as it is a divisor in the
    // half-angle formula.
    const double sc = std::max(0.5 * (uwh + U + ucw), std::max(ucw, U));
    return 2 * std::asin(std::min(1.0, std::sqrt((sc - U) * (sc - ucw) / (ucw * U))));
  };
  const double qc = 0.0053 * 0.5 * std::pow(std::max(0.0, tcwc / tck - 1), 2.2);
  const double qt = 0.0053 * 0.5 * std::pow(std::max(0.0, tcwt / tck - 1), 2.2);
  // Crest and trough rates add as vectors. With phi = 0, U = 0.4 and uwh = 0.21 both angles are 0
  // and the rates add; with U = 0.2 and uwh = 0.71 the trough flow reverses, its angle is pi and
  // the rates subtract.
  const double phib = std::sqrt(std::max(0.0, qc * qc + qt * qt + 2 * qc * qt * std::cos(angle(ucwc) + angle(ucwt))));
  const double tc = rw * cf * U * U, twm = 0.05925 * std::pow(aw / ks, -0.52) * rw * uw * uw;
  const double tcwm = std::sqrt(tc * tc + twm * twm + 2 * tc * twm * std::cos(phi));
  const double qstar = std::sqrt((s - 1) * g * d * d * d);
  return {phib * qstar, 2.62e-5 * qstar * std::pow(std::max(0.0, tcwm / tck - 1) * U / ws_soulsby(d), 1.74)};
}

TEST(SedCapacityKernels, WuAgreesWithThePublishedForm) {
  const float sf = static_cast<float>(s);
  for (const Cond& c : kConds) {
    const double tck = c.xi * 0.03 * (rs - rw) * g * c.d, taub = 1.2 * c.U * c.U + 0.5, n = 0.02;
    // r and cf are handed to both sides, so their own derivation is not tested here. r stays below
    // 1 throughout the table, at most 0.79 for the 1 mm grain.
    const double r = std::pow(c.d, 1.0 / 6) / 20 / n, ws = ws_soulsby(c.d), cf = 0.003;
    const Loads a = wu_current(c.h, c.U, c.d, taub, n, c.xi);
    const SED_LOADS p = WU_CUR_FN(9.81f, float(c.U), float(taub), float(r), float(tck), sf, float(c.d), float(ws));
    expect_rel(p.qb, a.qb, 2e-4, "Wu qb");
    expect_rel(p.qs, a.qs, 2e-4, "Wu qs");
    const Loads b = wu_wave(c.U, c.uw, c.T, c.phi, c.d, 2.5 * c.d, r, cf, tck);
    const WU_WAVE_STRESSES t = WU_WAVE_STRESSES_FN(1025.0f, float(c.U), float(c.uw), float(c.T), float(c.phi), float(c.d),
                                                   float(2.5 * c.d), float(r), float(cf));
    const SED_LOADS q = WU_WAVECUR_FN(9.81f, float(c.U), t, float(tck), sf, float(c.d), float(ws));
    expect_rel(q.qb, b.qb, 2e-4, "Wu wave qb");
    expect_rel(q.qs, b.qs, 2e-4, "Wu wave qs");
  }
}

TEST(SedCapacityKernels, WuCurrentReference) {
  // h 5 m, U 1 m/s, d 0.25 mm, taub 2 Pa, n 0.025: the published rates.
  const Loads w = wu_current(5, 1, 0.25e-3, 2.0, 0.025, 1.0);
  // Traced: r = 0.502, the reduced stress is 0.711 Pa against a critical 0.1196 Pa, the excess is
  // 4.95, and 4.95^2.2 = 33.7 times 0.0053 qstar gives 2.787e-6.
  EXPECT_NEAR(w.qb, 2.787e-6, 0.001e-6);
  EXPECT_NEAR(w.qs, 1.711e-5, 0.001e-5);
}

TEST(SedHiding, KernelsAndTheirContinuations) {
  // A class of the reference size is neither hidden nor exposed, so these factors must be 1.
  EXPECT_NEAR(HIDEXP_EGIAZAROFF_FN(0.3f, 0.3f), 1.0f, 1e-5f);
  EXPECT_NEAR(HIDEXP_ASHIDAMICHIUE_FN(0.3f, 0.3f), 1.0f, 1e-5f);
  EXPECT_NEAR(HIDEXP_HAYASHI_FN(0.3f, 0.3f), 1.0f, 1e-5f);
  EXPECT_NEAR(HIDEXP_PARKER_FN(0.3f, 0.3f, 0.6f), 1.0f, 1e-6f);
  EXPECT_NEAR(HIDEXP_PARKER_FN(0.6f, 0.3f, 0.6f), 0.660f, 0.0005f);
  // The ratio 1/19 makes the logarithm in the denominator zero. The kernel returns the non-finite
  // value as it is, without bounding it.
  EXPECT_FALSE(std::isfinite(HIDEXP_EGIAZAROFF_FN(1.0f, 19.0f)));
  // Fine classes are hidden (> 1) by the continuations, which meet the main branches.
  EXPECT_NEAR(HIDEXP_ASHIDAMICHIUE_FN(0.2f, 1.0f), 4.215f, 0.001f);
  EXPECT_NEAR(HIDEXP_ASHIDAMICHIUE_FN(0.39999f, 1.0f), HIDEXP_ASHIDAMICHIUE_FN(0.4f, 1.0f), 0.001f);
  EXPECT_NEAR(HIDEXP_HAYASHI_FN(0.5f, 1.0f), 2.0f, 1e-6f);
  EXPECT_NEAR(HIDEXP_HAYASHI_FN(0.99999f, 1.0f), HIDEXP_HAYASHI_FN(1.0f, 1.0f), 1e-4f);
  // Wu with one class present: (dj/dk)^m.
  const float d[3] = {0.1f, 0.2f, 0.4f}, f[3] = {0.0f, 1.0f, 0.0f};
  // k counts from 1 while the array starts at 0. With only the 0.2 class present, k = 1 gives
  // 2^0.6 = 1.52 (hidden) and k = 3 gives 0.5^0.6 = 0.66 (exposed).
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(HIDEXP_WU_FN(3, d, k, f, 0.6f), std::pow(0.2 / d[k - 1], 0.6), 1e-5);
  // Wu with a mixture, the published ratio of probabilities.
  const float fm[3] = {0.2f, 0.5f, 0.3f};
  double ph = 0, pe = 0;
  // ph and pe are the hiding and exposure probabilities of the first class; they sum to 1 because
  // the fractions do. Here they are 0.673 and 0.327.
  for (int j = 0; j < 3; ++j) { ph += fm[j] * d[j] / (d[0] + d[j]); pe += fm[j] * d[0] / (d[0] + d[j]); }
  EXPECT_NEAR(HIDEXP_WU_FN(3, d, 1, fm, 0.6f), std::pow(ph / pe, 0.6), 1e-5);
  // Clamp: upper bound first, so NaN takes the maximum.
  EXPECT_EQ(sed_clamp(NAN, 0.01f, 100.0f), 100.0f);
  EXPECT_EQ(sed_clamp(0.0f, 0.01f, 100.0f), 0.01f);
}

TEST(SedAdaptation, KernelsStayInTheirBounds) {
  const double sg = std::sqrt(g), h = 2, d90 = 5e-4, ws = 0.02, us = 0.05;
  const double cz = 18 * std::log(4 * h / d90), r = 33 / std::exp(0.4 * cz / sg + 1);
  const double a = 1 / (r + (1 - r) * std::exp(-1.5 * std::pow(r, -0.1667) * ws / us));
  EXPECT_NEAR(ADAPTCOEF_ARMANINI_FN(float(sg), 2.0f, 5e-4f, 0.02f, 0.05f), std::clamp(a, 0.1, 30.0), 1e-4 * a);
  // Zero depth must give the upper bound exactly, not a NaN from the logarithm.
  EXPECT_EQ(ADAPTCOEF_ARMANINI_FN(float(sg), 0.0f, 5e-4f, 0.02f, 0.05f), 30.0f);
  // The divisor 0.02 is 0.4 times the shear velocity 0.05, so the logarithm is zero and the result
  // is 3.25.
  EXPECT_NEAR(ADAPTCOEF_LIN_FN(0.02f, 0.05f), 3.25 + 0.55 * std::log(0.02 / 0.02), 1e-6);
  // The law itself would be about -8.9 here; the lower bound of 0.1 replaces it.
  EXPECT_EQ(ADAPTCOEF_LIN_FN(1e-9f, 10.0f), 0.1f);
  const double c = 0.05 / 1.0, w = 0.4;
  const double E = ((326.832 * std::pow(c, 2.2047) - 0.2 + (1.547 - 20.12 * c) * w) * w + (0.1385 * std::log(c) - 6.4061)) * w +
                   (0.5467 * c + 2.1963);
  // c is shear velocity over current and w is fall over shear velocity. E is about -0.43, so the
  // time is 0.65 * 2 / 0.05 = 26 s, well above the 0.2 s floor.
  EXPECT_NEAR(ADAPTTIME_GALLAPPATTI_FN(2.0f, 1.0f, 0.02f, 0.05f), std::max(std::exp(E) * 2 / 0.05, 0.2), 1e-3);
  // Still water would make c a division by zero; the floor is expected instead.
  EXPECT_EQ(ADAPTTIME_GALLAPPATTI_FN(2.0f, 0.0f, 0.02f, 0.05f), 0.2f);
}

TEST(SedBedSlope, DeyFactor) {
  const float tr = std::tan(32.0f * 0.01745329f);
  EXPECT_EQ(BEDSLOPE_DEY_FN(0.0f, 0.0f, tr), 1.0f);
  // A positive first slope raises the threshold, here to about 1.23 times the flat value; a
  // negative one or a cross slope lowers it.
  EXPECT_NEAR(BEDSLOPE_DEY_FN(0.2f, 0.0f, tr), std::pow(1 + 0.2 / tr, 0.75), 1e-5);
  EXPECT_GT(BEDSLOPE_DEY_FN(0.2f, 0.0f, tr), 1.0f);
  EXPECT_LT(BEDSLOPE_DEY_FN(-0.2f, 0.0f, tr), 1.0f);
  EXPECT_LT(BEDSLOPE_DEY_FN(0.0f, 0.2f, tr), 1.0f);
  // Past the angle of repose: finite and positive.
  for (float sl : {-1.0f, -5.0f}) {
    // With slope -1 the term 1 + sl / tr is already negative, and its fractional power would be
    // NaN without a bound.
    const float f = BEDSLOPE_DEY_FN(sl, 3.0f, tr);
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_GT(f, 0.0f);
  }
}

TEST(SedCorrection, BedLoadVelocityAndClosedForm) {
  // 3.0 is the excess 2.0 / 0.5 - 1. In the next check 0.1 / 0.5 is below the threshold, so the
  // velocity has to drop to practically nothing.
  EXPECT_NEAR(SED_BEDLOAD_VELOCITY(9.81f, 2.0f, 0.5f, 2.585f, 2e-4f), 1.64 * std::sqrt(1.585 * 9.81 * 2e-4 * 3.0), 1e-5);
  EXPECT_LT(SED_BEDLOAD_VELOCITY(9.81f, 0.1f, 0.5f, 2.585f, 2e-4f), 1e-8f);
  EXPECT_NEAR(BTK_EXP_CLOSED_FORM(1e-4f, 100.0f), 0.563f, 0.0005f);
}

}  // namespace
}  // namespace vrx
