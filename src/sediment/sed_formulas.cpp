// The larger sediment kernels: the LUND-TOVA stresses, loads and
// wave-induced rates, the grain formulas no run calls, and the closed form
// of the total-load correction.
#include "sediment/sed_formulas.h"

#include <cmath>
#include <complex>

#include "base/special_functions.h"

namespace vrx {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
// Current friction factor of a roughness length z0 over depth h, at most 0.3.
float lt_current_friction(float z0, float h) {
  // Only the square of t is used, so the negative logarithm of a small z0/h does no harm: z0/h =
  // 0.001 gives t = -0.068 and a factor of 0.0092. Near z0 = h/e the denominator passes through
  // zero, and the cap holds the result finite.
  const float t = 0.4f / (1.0f + std::log(z0 / h));
  return sed_cap(2.0f * t * t, 0.3f);
}
// Wave friction factor of orbital excursion aw over roughness ks, at most 0.3.
float lt_wave_friction(float aw, float ks) {
  // Holding aw/ks at 1 or more stops the power from growing for short excursions; at 1 the
  // exponential is 0.458, which the cap cuts to 0.3.
  return sed_cap(std::exp(5.2f * std::pow(std::fmax(aw / ks, 1.0f), -0.194f) - 5.98f), 0.3f);
}
// Length of the vector sum of a and b, with c the cosine of the angle between them.
float combine(float a, float b, float c) { return std::sqrt(a * a + b * b + 2.0f * a * b * c); }
}  // namespace

// ---- grain ------------------------------------------------------------------
float FALLVEL_VANRIJN(float g, float nu, float s, float d) {
  if (d > 6.5e-5f && d <= 1.0e-4f) return (s - 1.0f) * g * d * d / (18.0f * nu);
  if (d > 1.0e-4f && d <= 1.0e-3f)
    return 10.0f * (nu / d) * (std::sqrt(1.0f + 0.01f * (s - 1.0f) * g * d * d * d / (nu * nu)) - 1.0f);
  return 1.1f * std::sqrt((s - 1.0f) * g * d);
}
float FALLVEL_ZHANG(float g, float nu, float s, float d) {
  const float a = 13.95f * nu / d;
  // Positive root of w^2 + 2 a w = 1.09 (s - 1) g d; the viscous term a rules for fine grains and
  // fades for coarse ones.
  return std::sqrt(a * a + 1.09f * (s - 1.0f) * g * d) - a;
}
float FALLVEL_RUBEY(float g, float nu, float s, float d) {
  // q falls with d^3, so coarse grains tend to 0.816 sqrt((s - 1) g d) and fine ones to the Stokes
  // form (s - 1) g d^2 / (18 nu).
  const float q = 36.0f * nu * nu / ((s - 1.0f) * g * d * d * d);
  return (std::sqrt(0.66667f + q) - std::sqrt(q)) * std::sqrt((s - 1.0f) * g * d);
}
// The 0.002 offset keeps the power finite at x = 0; a grain of 1 mm gives 0.34.
float SED_POROSITY_WU(float x) { return 0.13f + 0.21f / std::pow(x + 0.002f, 0.21f); }
float CRIT_SLOPE_FN(float a, float b, float c, float e) {
  const float r = std::sin(a) / std::sin(b);
  // An angle a of zero gives c in either branch, so the two join there. Above zero the threshold
  // rises faster than linearly; below it, r is negative for a positive b and lowers c in
  // proportion.
  if (a > 0.0f) return c + e * r * (1.0f + 0.22f * std::pow(c / e, 0.15f) * std::exp(2.0f * r));
  return c + e * r;
}
float UCRIT_SOULSBY(float g, float h, float s, float d, float dstar) {
  // The root is the critical shear velocity from the Shields parameter; the 1/7 power law turns it
  // into a depth-averaged speed.
  return 7.0f * std::pow(h / d, 1.0f / 7.0f) * std::sqrt((s - 1.0f) * g * d * SHIELDSCR_SOULSBY(dstar));
}
float UCRIT_VANRIJN(float h, float d50, float d90) { return sed_ucrit_current(h, d50, d90); }
float UCRIT_WAVE_VANRIJN(float g, float T, float s, float d) {
  const float sg = (s - 1.0f) * g;
  // VR07_WAVECUR_FN carries the same two expressions inline, so a changed coefficient has to be
  // changed in both places.
  if (d < 0.0005f) return 0.24f * std::pow(sg, 0.66f) * std::pow(d, 0.33f) * std::pow(T, 0.33f);
  return 0.95f * std::pow(sg, 0.57f) * std::pow(d, 0.43f) * std::pow(T, 0.14f);
}

// ---- capacity ---------------------------------------------------------------
float ACKERS_WHITE_FN(float g, float k, float h, float U, float ustar, float s, float dstar, float d, float f,
                      float x) {
  float n, A, m, ca;
  // The two sets of coefficients nearly meet at D* = 60, where the fine branch gives n = 0.004, A
  // = 0.170, m = 1.78 and ca = 0.025.
  if (dstar < 60.0f) {
    const float L = std::log10(dstar);
    n = 1.0f - 0.56f * std::log10(std::fmax(dstar, 1.0f));
    A = 0.23f / std::sqrt(dstar) + 0.14f;
    m = 6.83f / dstar + 1.67f;
    ca = std::pow(10.0f, 2.79f * L - 0.98f * L * L - 3.46f);
  } else {
    n = 0.0f;
    A = 0.17f;
    m = 1.78f;
    ca = 0.025f;
  }
  const float F = x * std::pow(ustar, n) * std::pow(U / (std::sqrt(32.0f) * std::log10(10.0f * h / d)), 1.0f - n) /
                  std::sqrt((s - 1.0f) * g * d);
  // Below the threshold F < A the base is negative and a fractional power gives NaN; fmax drops
  // the NaN and returns 0, so no load results.
  const float G = std::fmax(0.0f, ca * std::pow(F / A - 1.0f, m));
  const float X = G * f * s * d / (h * std::pow(ustar / U, n));
  return X * k * g * h * U;
}

// Crest and trough stresses come from grain friction alone, and WU_WAVECUR_FN combines them with
// their angles into the bed load. The mean stress taucwm includes the ripple roughness and drives
// the suspended load there.
WU_WAVE_STRESSES WU_WAVE_STRESSES_FN(float rhow, float U, float uw, float T, float phi, float d50, float d90, float r,
                                     float cfrict) {
  // The floor of 0.01 m keeps the divisions by aw below finite when there are no waves.
  const float aw = std::fmax(0.01f, uw * T / (2.0f * kPi));
  // Ripples of the wave excursion over the grain.
  const float lam = aw / (1.0f + 0.00187f * (aw / d50) * (1.0f - std::exp(-std::pow(2.0e-4f * aw / d50, 1.5f))));
  const float eta = 0.15f * lam * (1.0f - std::exp(-std::pow(5000.0f * d50 / aw, 3.5f)));
  const float ksg = 3.0f * d90, ks = ksg + 12.0f * eta * eta / lam;
  r = sed_cap(r, 1.0f);
  // Weight of the current in the friction factor; the tiny term avoids 0/0 in still water, where X
  // becomes 0.
  const float X = U * U / (U * U + 0.5f * uw * uw + 1.0e-15f);
  // Equal half periods: crest and trough orbital velocities both about uw / sqrt 2.
  const float uwc2 = 0.5f * uw * uw * std::fabs(1.0f + std::sin(kPi) / (6.0f * kPi)), uwt2 = uwc2;
  const float uwc = std::sqrt(uwc2), uwt = std::sqrt(uwt2);
  const float ucwc2 = uwc2 + U * U + 2.0f * U * uwc * std::cos(phi);
  // cos(pi - phi) is -cos(phi), so the trough opposes what the crest adds: with phi = 0, U = 0.5
  // and uwc = 0.3 the squared speeds are 0.64 and 0.04.
  const float ucwt2 = uwt2 + U * U + 2.0f * U * uwt * std::cos(kPi - phi);
  // The factor 2 fits cfrict, used as rhow cfrict U^2 for tc, to the form 0.5 rhow f u^2 of the
  // half-cycle stresses.
  const float fcp = 2.0f * std::pow(r, 1.5f) * cfrict, fwp = 0.237f * std::pow(aw / ksg, -0.52f);
  const float fcw = X * fcp + (1.0f - X) * fwp;
  WU_WAVE_STRESSES t;
  t.tcwc = 0.5f * fcw * rhow * ucwc2;
  t.tcwt = 0.5f * fcw * rhow * ucwt2;
  // Angle of each half-cycle stress to the current, by the half-angle formula.
  auto half_angle = [U](float uwh, float ucw2) {
    const float ucw = std::sqrt(std::fmax(ucw2, 0.0f));
    // Half the perimeter of the triangle of wave, current and combined speed. Rounding could leave
    // it just below a side and the root negative, so it is raised to the longer of the two sides.
    // Speeds 0.3, 0.4 and 0.5 give sc = 0.6 and an angle of 0.64 rad, whose cosine is 0.4/0.5.
    const float sc = std::fmax(0.5f * (uwh + U + ucw), std::fmax(ucw, U));
    return 2.0f * std::asin(sed_cap(std::sqrt((sc - U) * (sc - ucw) / ((ucw + 1.0e-15f) * (U + 1.0e-15f))), 1.0f));
  };
  t.ac = half_angle(uwc, ucwc2);
  t.at = half_angle(uwt, ucwt2);
  const float tc = rhow * cfrict * U * U, twm = 0.05925f * std::pow(aw / ks, -0.52f) * rhow * uw * uw;
  t.taucwm = std::sqrt(tc * tc + twm * twm + 2.0f * tc * twm * std::cos(phi));
  return t;
}

// Ripple, grain and sheet-flow roughness add up to the total friction factors; the skin factors
// leave the ripples out. LUNDTOVA_SUSPENDED takes the whole result, while LUNDTOVA_BEDLOAD needs
// just the skin stresses.
LT_STRESSES LUNDTOVA_STRESSES(float g, float h, float U, float uw, float T, float phi, float rhos, float rhow,
                              float d50) {
  const float sg = (rhos / rhow - 1.0f) * g;
  const float aw = uw > 0.0f ? uw * T / (2.0f * kPi) : 0.0f;
  // Wave ripples from the mobility number; current ripples from the grain size.
  float krw = 0.0f;
  if (uw > 0.0f) {
    const float psi = uw * uw / (sg * d50);
    float eta = 0.0f, lambda = 0.0f;
    // Ripples keep full size up to psi = 10, shrink towards 250 and are gone beyond. The middle
    // fit gives 0.223 aw and 1.249 aw at psi = 10, close to the constants here.
    if (psi <= 10.0f) {
      eta = 0.22f * aw;
      lambda = 1.25f * aw;
    } else if (psi < 250.0f) {
      eta = 2.8e-13f * std::pow(250.0f - psi, 5.0f) * aw;
      lambda = 1.4e-6f * std::pow(250.0f - psi, 2.5f) * aw;
    }
    if (eta > 0.0f && lambda > 0.0f) krw = 7.5f * eta * (eta / lambda);
  }
  float krc = 0.0f;
  if (U > 0.0f) {
    const float lc = 1000.0f * d50, ec = lc / 7.0f;
    krc = 7.5f * ec * (ec / lc);
  }
  // Sheet-flow roughness of waves and current.
  float ksw = 0.0f;
  if (uw > 0.0f && T > 0.0f) {
    const float x = std::log(uw / (sg * T));
    float e;
    if (x < -5.0f) e = (0.03004f * x + 1.62956f) * x + 0.58184f;
    else if (x < -3.0f) e = (0.1411f * x + 2.70983f) * x + 3.23319f;
    else e = ((2.43875f * x + 19.85308f) * x + 56.02861f) * x + 51.59618f;
    // The fit e is the logarithm of roughness over orbital excursion; for the current below it is
    // that of roughness over depth.
    ksw = std::exp(e) * aw;
  }
  float ksc = 0.0f;
  if (U > 0.001f && h >= 0.001f) {
    const float y = std::log(U * U / (sg * h));
    float e;
    if (y < -4.0f) e = (0.0083f * y + 1.269405f) * y - 4.167248f;
    else if (y < -1.0f) e = (0.022333f * y + 1.376399f) * y - 3.95803f;
    else e = ((0.028461f * y + 0.086438f) * y + 1.461098f) * y - 3.907731f;
    ksc = std::exp(e) * h;
  }
  const float ksg = 2.0f * d50;
  LT_STRESSES t;
  float fcp = 0.0f, fwp = 0.0f;
  if (h > 0.0f) {
    t.fc = lt_current_friction((krc + ksg + ksc) / 30.0f, h);
    fcp = lt_current_friction((ksg + ksc) / 30.0f, h);
  }
  if (aw > 0.0f) {
    t.fw = lt_wave_friction(aw, krw + ksg + ksw);
    fwp = lt_wave_friction(aw, ksg + ksw);
  }
  const float X = U != 0.0f ? std::fabs(U) / (uw + std::fabs(U)) : 0.0f;
  t.fcw = (1.0f - X) * t.fw + X * t.fc;
  t.tauc = 0.5f * rhow * t.fc * U * U;
  // Mean over a wave cycle, half the peak stress tauw, as the mean of a squared sine is one half.
  t.tauwm = 0.25f * rhow * t.fw * uw * uw;
  t.tauw = 0.5f * rhow * t.fw * uw * uw;
  t.taucp = 0.5f * rhow * fcp * U * U;
  const float tauwmp = 0.25f * rhow * fwp * uw * uw, tauwp = 0.5f * rhow * fwp * uw * uw;
  // The wave stress reverses every half cycle, so waves at phi and at pi - phi count alike.
  const float c = std::fabs(std::cos(phi));
  t.taucwm = combine(t.tauc, t.tauwm, c);
  t.taucw = combine(t.tauc, t.tauw, c);
  t.taucwmp = combine(t.taucp, tauwmp, c);
  t.taucwp = combine(t.taucp, tauwp, c);
  return t;
}

LT_SUSPENDED LUNDTOVA_SUSPENDED(float g, float h, float U, float uw, float rhos, float rhow, float d, float ws,
                                float dstar, const LT_STRESSES& t, float db, float taucr) {
  const float usc = std::sqrt(0.5f * t.fc * U * U), usw = std::sqrt(0.5f * t.fw * uw * uw);
  const float hp = 0.5f * kPi;
  auto sine2 = [](float a) { const float s = std::sin(a); return s * s; };
  float sc = 0.0f, sw = 0.0f;
  // Dividing the smaller speed by the larger keeps the sine argument within a quarter turn. The
  // branches meet at ws = usc with 3.9, and those of the waves at ws = usw with 1.65.
  if (usc > 0.0f) sc = ws <= usc ? 3.5f * sine2(hp * ws / usc) + 0.4f : 2.9f * sine2(hp * usc / ws) + 1.0f;
  if (usw > 0.0f) sw = ws <= usw ? 1.5f * sine2(hp * ws / usw) + 0.15f : 0.65f * sine2(hp * usw / ws) + 1.0f;
  float kc = 0.4f * sc / 6.0f, kw = 0.4f * sw / 9.42f;
  // With both current and waves, one stress-weighted coefficient replaces the two separate ones.
  if (t.tauc > 0.0f && t.tauw > 0.0f) {
    const float X = t.tauc / (t.tauc + t.tauw);
    const float s = X * sc + (1.0f - X) * sw;
    kc = 0.4f * s / 6.0f;
    kw = 0.4f * s / 9.42f;
  }
  LT_SUSPENDED r;
  // Dissipation by current, waves and breaking (db) is summed before the cube root, so the parts
  // do not add linearly in eps.
  const float e3 = (kc * kc * kc * t.tauc * usc + kw * kw * kw * t.tauw * usw + 1.0e-6f * db) / rhow;
  r.eps = sed_floor(h * (e3 > 0.0f ? std::cbrt(e3) : 0.0f), 1.0e-6f);
  const float ss = (rhos - rhow) * g * d;
  const float thcr = taucr / ss, thcwm = t.taucwm / ss, thcw = t.taucw / ss;
  if (thcw > 0.2f * thcr) r.cR = 0.0035f * std::exp(-0.3f * dstar) * thcwm * std::exp(-4.5f * thcr / thcw);
  // Integral over the depth of the profile cR exp(-ws z / eps), times U. Under the threshold above
  // cR stays 0 and so does qs.
  if (h > 0.0f && r.eps > 0.0f && ws > 0.0f)
    r.qs = r.cR * U * (r.eps / ws) * (1.0f - std::exp(-ws * h / r.eps));
  return r;
}

float LUNDTOVA_BEDLOAD(float g, float rhos, float rhow, float taucp, float taucwmp, float taucwp, float taucr) {
  // At this limit the exponential below is already exp(-22.5), about 2e-10, so the cut causes no
  // visible jump. The negated test also returns 0 for NaN.
  if (!(taucwp > 0.2f * taucr)) return 0.0f;
  return 12.0f * std::sqrt(taucp / rhow) * taucwmp * std::exp(-4.5f * taucr / taucwp) / ((rhos - rhow) * g);
}

LT_UNDERTOW LUNDTOVA_UNDERTOW(float h, float H, float T, float L, float qbreak, float rhos, float rhow, float d,
                              float ws, float fc, float taucr, float taucwmp, float taucwp, float cR, float eps,
                              float roller) {
  const float hrms = H / std::numbers::sqrt2_v<float>;
  const float c = L / T, hu = h - 0.5f * hrms;
  const float extra = roller < 0.0f ? 0.0896f * c * (0.78f * h) * qbreak : 1.12f * roller;
  const float ur = (0.596448f * hrms * hrms / c + extra) / hu;
  LT_UNDERTOW r;
  // A weak, seaward-negative or NaN return flow leaves all three rates at zero.
  if (!(ur >= 1.0e-4f)) return r;
  const float e = std::exp(-hu * ws / eps);
  r.qus = ur * cR * (eps / ws) * (1.0f - e);
  // The undertow's discharge ur hu is spread over a layer of height hrms centred on hu, which
  // reaches up to h. The sinh term is the exact integral of the exponential profile over that
  // layer; capping its argument at 10 prevents overflow.
  r.qrs = (ur * hu / hrms) * cR * (eps / ws) * e * 2.0f * std::sinh(sed_cap(hrms * ws / (2.0f * eps), 10.0f));
  const float thp = taucwmp / ((rhos - rhow) * 9.81f * d);
  r.qub = 12.0f * std::sqrt(0.5f * fc) * d * ur * thp * std::exp(-4.5f * taucr / taucwp);
  return r;
}

float LUNDTOVA_ASYM_COEF(float x) {
  if (x < 290.0f) {
    // Scaling x keeps the fifth powers moderate in 4-byte reals. The pieces meet at about 0.245
    // for x = 290 and 0.21 for x = 2000.
    const float y = 0.1f * x, y4 = y * y * y * y;
    return ((2.8412385e-4f * y - 5.0567635e-3f) * y + 8.6494616e-8f * y4 + 4.6810836e-2f) * y + 4.9211383e-2f -
           7.9351275e-6f * y4;
  }
  if (x < 2000.0f) {
    const float y = 0.01f * x, y4 = y * y * y * y;
    return ((9.043785e-5f * y - 9.955405e-4f) * y + 5.6885128e-8f * y4 + 2.3223518e-3f) * y + 2.4426563e-1f -
           3.6777149e-6f * y4;
  }
  return 0.21f;
}

float LUNDTOVA_ASYMMETRY(float g, float h, float hrms, float T, float uwr, float rhos, float rhow, float d, float fw,
                         float taucr, float taucwmp, float taucwp) {
  const float ua = 2.0f * (1.0f - 0.4f * hrms / h) * uwr;
  const float a = LUNDTOVA_ASYM_COEF(hrms * g * T * T / (h * h));
  const float thp = taucwmp / ((rhos - rhow) * g * d);
  return 6.0f * std::sqrt(0.5f * fw) * d * ua * a * thp * std::exp(-4.5f * taucr / taucwp);
}

float LT_BREAK_FRACTION(float h, float H, float L, float gamma) {
  const float k = 2.0f * kPi / L;
  // In shallow water tanh is nearly its argument and hb tends to gamma h; in deep water it levels
  // off at 0.88/k. A wave with H = hb gives a fraction of exp(-1) = 0.37.
  const float hb = 0.88f / k * std::tanh(gamma * k * h / 0.88f);
  const float r = hb / H;
  return std::exp(-r * r);
}

float LUNDTOVA_BREAK_FIT(float p, float q, float r) {
  const float t = q / (r * p), a = t * t;
  // The polynomial gives about 0.0002 at a = 0.13 and 1.0002 at a = 1, so the constant ends join
  // it almost smoothly.
  if (a < 0.13f) return 0.0f;
  if (a >= 1.0f) return 1.0f;
  const float a2 = a * a;
  return (1.2953117f * a - 4.0087873e-1f) * a + 2.8625855e-2f + 0.9925638881f * a2 * a - 1.420121016f * a2 * a2 +
         0.5046975858f * a2 * a2 * a;
}

// ---- total-load correction --------------------------------------------------
float BTK_EXP_CLOSED_FORM(float x, float A) {
  const float b = std::log(1.0f / x), d = std::exp(30.0f * A * x), e = std::exp(A);
  const float e1a = MATH_EXPINT_E1(30.0f * A * x).real(), e1b = MATH_EXPINT_E1(A).real();
  // Mean of ln(z/z0) weighted by exp(-A z/h) from z = 30 z0 to the surface, over its depth mean b
  // - 1; 3.4011974 is ln 30, the logarithm at the lower limit. It needs A > 0 and 30 x < 1. For x
  // = 0.001 and A = 1 the result is about 0.98.
  const float v = d / ((b - 1.0f) * (1.0f - d / e)) * (e1a - e1b - b / e + 3.4011974f / d);
  return sed_clamp(v, 0.1f, 1.0f);
}

}  // namespace vrx
