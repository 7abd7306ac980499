// The sediment formula kernels: pure functions of 4-byte reals in SI units
// (m, s, kg, Pa), evaluated per cell and size class by the drivers of
// sed_drivers.h and once per class by the sediment set-up.
//
//   grain        D*, fall velocities, critical Shields parameters
//   capacity     Soulsby-van Rijn, van Rijn (2007, simplified), Watanabe,
//                LUND-TOVA and Wu; each gives a bed load qb and a suspended
//                load qs, volumetric per unit width (m^2/s)
//   hiding       the factor xi of a class in a mixture (> 1 hidden, < 1 exposed)
//   adaptation   coefficients and times of non-equilibrium transport
//   bed slope    the Dey factor on the threshold of motion
//   correction   the bed-load velocity of the total-load correction
//
// Clamps take the upper bound first and the lower bound second, so a value
// that is not a number lands on the upper bound (sed_clamp); floors map NaN to
// the floor (sed_floor). std::min/std::max are never used on such values.
#pragma once
#include <cmath>
#include <numbers>

namespace vrx {

// x limited to [lo, hi], the upper bound first: NaN gives hi.
inline float sed_clamp(float x, float lo, float hi) {
  const float y = x < hi ? x : hi;
  return y > lo ? y : lo;
}
// x raised to at least lo: NaN gives lo.
inline float sed_floor(float x, float lo) { return x > lo ? x : lo; }
// x limited to at most hi: NaN gives hi.
inline float sed_cap(float x, float hi) { return x < hi ? x : hi; }

// ---- grain ------------------------------------------------------------------
// Dimensionless grain diameter d ((s - 1) g / nu^2)^(1/3).
inline float SED_DSTAR(float g, float nu, float s, float d) { return std::cbrt((s - 1.0f) * g / (nu * nu)) * d; }
// Soulsby (1997) settling velocity with the hindering factor (1 - cv)^4.7.
inline float FALLVEL_SOULSBY(float nu, float d, float dstar, float cv) {
  return nu / d * (std::sqrt(107.3296f + 1.049f * std::pow(1.0f - cv, 4.7f) * dstar * dstar * dstar) - 10.36f);
}
// Wu and Wang (2006) settling velocity with the Corey shape factor sp.
inline float FALLVEL_WU(float nu, float sp, float d, float dstar) {
  const float M = 53.5f * std::exp(-0.65f * sp), N = 5.65f * std::exp(-2.5f * sp), n = 0.7f + 0.9f * sp;
  const float t = std::pow(1.333333f * N / (M * M) * dstar * dstar * dstar, 1.0f / n);
  return M * nu / (N * d) * std::pow(std::sqrt(0.25f + t) - 0.5f, n);
}
// Soulsby-Whitehouse critical Shields parameter.
inline float SHIELDSCR_SOULSBY(float dstar) {
  return 0.3f / (1.0f + 1.2f * dstar) + 0.055f * (1.0f - std::exp(-0.02f * dstar));
}
// Wu critical Shields parameter, piecewise in D* (each range from its lower end).
inline float SHIELDSCR_WU(float dstar) {
  if (dstar < 1.5f) return 0.126f * std::pow(dstar, -0.44f);
  if (dstar < 10.0f) return 0.131f * std::pow(dstar, -0.55f);
  if (dstar < 20.0f) return 0.0685f * std::pow(dstar, -0.27f);
  if (dstar < 40.0f) return 0.0173f * std::pow(dstar, 0.19f);
  if (dstar < 150.0f) return 0.0115f * std::pow(dstar, 0.3f);
  return 0.052f;  // also a D* that is not a number
}
// Van Rijn settling velocity: Stokes, the transitional form, the coarse form
// (a diameter at or below 6.5e-5 m takes the coarse form).
float FALLVEL_VANRIJN(float g, float nu, float s, float d);
float FALLVEL_ZHANG(float g, float nu, float s, float d);
float FALLVEL_RUBEY(float g, float nu, float s, float d);
// Bed porosity of grains of diameter x (mm).
float SED_POROSITY_WU(float x);
// Critical slope function of angles a, b (radians) and coefficients c, e.
float CRIT_SLOPE_FN(float a, float b, float c, float e);
// Critical depth-averaged velocities (Soulsby; van Rijn) and the critical
// orbital velocity of van Rijn.
float UCRIT_SOULSBY(float g, float h, float s, float d, float dstar);
float UCRIT_VANRIJN(float h, float d50, float d90);
float UCRIT_WAVE_VANRIJN(float g, float T, float s, float d);

// ---- capacity ---------------------------------------------------------------
struct SED_LOADS {
  float qb = 0.0f;  // bed load, m^2/s
  float qs = 0.0f;  // suspended load, m^2/s
};

// Critical depth-averaged current speed of van Rijn (d50 below 0.5 mm: the
// fine form).
inline float sed_ucrit_current(float h, float d50, float d90) {
  return d50 < 0.0005f ? 0.19f * std::pow(d50, 0.1f) * std::log10(4.0f * h / d90)
                       : 8.5f * std::pow(d50, 0.6f) * std::log10(4.0f * h / d90);
}

// Soulsby-van Rijn with waves (Cd the drag coefficient, urms the rms orbital
// velocity) and with a current alone.
inline SED_LOADS SVR_WAVECUR_FN(float g, float h, float U, float cd, float urms, float s, float d50, float d90,
                                float dstar, float xi) {
  const float ucr = std::sqrt(xi) * sed_ucrit_current(h, d50, d90);
  const float ue = std::sqrt(U * U + 0.018f / cd * urms * urms);
  if (ucr >= ue) return {};
  const float A = std::pow((ue - ucr) / std::sqrt((s - 1.0f) * g * d50), 2.4f);
  return {0.005f * U * h * std::pow(d50 / h, 1.2f) * A, 0.012f * U * d50 * std::pow(dstar, -0.6f) * A};
}
inline SED_LOADS SVR_CUR_FN(float g, float h, float U, float s, float d50, float d90, float dstar, float xi) {
  const float ucr = std::sqrt(xi) * sed_ucrit_current(h, d50, d90);
  if (ucr >= U) return {};
  const float A = std::pow((U - ucr) / std::sqrt((s - 1.0f) * g * d50), 2.4f);
  return {0.005f * U * h * std::pow(d50 / h, 1.2f) * A, 0.012f * U * d50 * std::pow(dstar, -0.6f) * A};
}
inline SED_LOADS sed_vr07_loads(float g, float h, float U, float s, float d50, float dstar, float ue, float ucr) {
  const float me = (ue - ucr) / std::sqrt((s - 1.0f) * g * d50);
  return {0.015f * U * h * std::pow(d50 / h, 1.2f) * std::pow(me, 1.5f),
          0.012f * U * d50 * std::pow(me, 2.4f) * std::pow(dstar, -0.6f)};
}
// Van Rijn (2007) simplified, waves (uw orbital velocity, T period) and current.
inline SED_LOADS VR07_WAVECUR_FN(float g, float h, float U, float uw, float T, float s, float d50, float d90,
                                 float dstar, float xi) {
  const float ucrc = sed_ucrit_current(h, d50, d90);
  const float sg = (s - 1.0f) * g;
  const float ucrw = d50 < 0.0005f
                         ? 0.24f * std::pow(sg, 0.66f) * std::pow(d50, 0.33f) * std::pow(T, 0.33f)
                         : 0.95f * std::pow(sg, 0.57f) * std::pow(d50, 0.43f) * std::pow(T, 0.14f);
  const float beta = U / std::fmax(U + uw, 1.0e-6f);
  const float ucr = std::sqrt(xi) * (beta * ucrc + (1.0f - beta) * ucrw);
  const float ue = U + 0.4f * uw;
  if (ucr + 1.0e-6f >= ue) return {};
  return sed_vr07_loads(g, h, U, s, d50, dstar, ue, ucr);
}
inline SED_LOADS VR07_CUR_FN(float g, float h, float U, float s, float d50, float d90, float dstar, float xi) {
  const float ucr = std::sqrt(xi) * sed_ucrit_current(h, d50, d90);
  if (ucr >= U) return {};
  return sed_vr07_loads(g, h, U, s, d50, dstar, U, ucr);
}
// Maximum bed stress of waves (uw, T) at angle phi to a current of stress tauc.
inline float WATANABE_WAVESHEAR_FN(float rhow, float d50, float tauc, float phi, float uw, float T) {
  const float A = uw * T / (2.0f * std::numbers::pi_v<float>);
  const float r = std::fmax(A / (2.5f * d50), 1.0f);
  const float fw = std::exp(5.5f * std::pow(r, -0.2f) - 6.3f);
  const float tauw = 0.5f * rhow * fw * uw * uw;
  const float a = tauc + tauw * std::cos(phi), b = tauw * std::sin(phi);
  return std::sqrt(a * a + b * b);
}
// Watanabe total-load rate a' (tau - taucr xi) U, a' = A / (rho_w g).
inline float WATANABE_FN(float U, float tau, float taucr, float xi, float aprime) {
  return aprime * std::fmax(0.0f, tau - taucr * xi) * U;
}
// Ackers-White total load (no run calls it).
float ACKERS_WHITE_FN(float g, float k, float h, float U, float ustar, float s, float dstar, float d, float f,
                      float x);

// Wu, Wang and Jia (2000). tck is the critical stress of the class with its
// hiding factor, r the grain over the total Manning coefficient.
inline SED_LOADS WU_CUR_FN(float g, float U, float taub, float r, float tck, float s, float d, float ws) {
  const float qstar = std::sqrt((s - 1.0f) * g * d * d * d);
  return {0.0053f * qstar * std::pow(std::fmax(0.0f, std::pow(r, 1.5f) * taub / tck - 1.0f), 2.2f),
          2.62e-5f * qstar * std::pow(std::fmax(0.0f, taub / tck - 1.0f) * U / ws, 1.74f)};
}
// The wave form's stresses of a cell: crest and trough stresses of grain
// friction, their directions to the current, the mean stress with ripples.
struct WU_WAVE_STRESSES {
  float tcwc = 0, tcwt = 0, ac = 0, at = 0, taucwm = 0;
};
WU_WAVE_STRESSES WU_WAVE_STRESSES_FN(float rhow, float U, float uw, float T, float phi, float d50, float d90, float r,
                                     float cfrict);
inline SED_LOADS WU_WAVECUR_FN(float g, float U, const WU_WAVE_STRESSES& t, float tck, float s, float d, float ws) {
  const float qstar = std::sqrt((s - 1.0f) * g * d * d * d);
  const float qc = 0.0053f * 0.5f * std::pow(std::fmax(0.0f, t.tcwc / tck - 1.0f), 2.2f);
  const float qt = 0.0053f * 0.5f * std::pow(std::fmax(0.0f, t.tcwt / tck - 1.0f), 2.2f);
  float phib = std::sqrt(std::fmax(0.0f, qc * qc + qt * qt + 2.0f * qc * qt * std::cos(t.ac + t.at)));
  if (std::isnan(phib)) phib = 0.0f;
  return {phib * qstar, 2.62e-5f * qstar * std::pow(std::fmax(0.0f, t.taucwm / tck - 1.0f) * U / ws, 1.74f)};
}

// LUND-TOVA (Camenen and Larson): the stresses of a cell.
struct LT_STRESSES {
  float tauc = 0, tauwm = 0, tauw = 0, taucwm = 0, taucw = 0;  // total
  float taucp = 0, taucwmp = 0, taucwp = 0;                    // skin
  float fc = 0, fw = 0, fcw = 0;
};
LT_STRESSES LUNDTOVA_STRESSES(float g, float h, float U, float uw, float T, float phi, float rhos, float rhow,
                              float d50);
struct LT_SUSPENDED {
  float qs = 0;   // suspended load, m^2/s
  float eps = 0;  // vertical sediment mixing coefficient, m^2/s (at least 1e-6)
  float cR = 0;   // reference concentration (volume fraction)
};
LT_SUSPENDED LUNDTOVA_SUSPENDED(float g, float h, float U, float uw, float rhos, float rhow, float d, float ws,
                                float dstar, const LT_STRESSES& t, float db, float taucr);
float LUNDTOVA_BEDLOAD(float g, float rhos, float rhow, float taucp, float taucwmp, float taucwp, float taucr);
struct LT_UNDERTOW {
  float qus = 0, qrs = 0, qub = 0;  // undertow suspended, roller suspended, undertow bed load
};
// H wave height, L wave length, qb the breaking fraction, cR and eps those
// of the suspended load. roller < 0: the return flow of the breaking
// fraction; otherwise the given roller term.
LT_UNDERTOW LUNDTOVA_UNDERTOW(float h, float H, float T, float L, float qbreak, float rhos, float rhow, float d,
                              float ws, float fc, float taucr, float taucwmp, float taucwp, float cR, float eps,
                              float roller = -1.0f);
float LUNDTOVA_ASYMMETRY(float g, float h, float hrms, float T, float uwr, float rhos, float rhow, float d, float fw,
                         float taucr, float taucwmp, float taucwp);
// Wave-asymmetry coefficient of the fits in x = Hrms g T^2 / h^2.
float LUNDTOVA_ASYM_COEF(float x);
// Fraction of breaking waves exp(-(Hb/H)^2), Hb = (0.88/k) tanh(gamma k h / 0.88).
float LT_BREAK_FRACTION(float h, float H, float L, float gamma);
// The polynomial fit of the fraction of breaking waves (no run calls it).
float LUNDTOVA_BREAK_FIT(float p, float q, float r);

// ---- hiding and exposure ----------------------------------------------------
inline float HIDEXP_EGIAZAROFF_FN(float dk, float dm) {
  const float t = 1.278753f / std::log10(19.0f * dk / dm);
  return t * t;
}
// Ashida-Michiue: the Egiazaroff form from r = 0.4 on, 0.843 / r below.
inline float HIDEXP_ASHIDAMICHIUE_FN(float dk, float dm) {
  const float r = dk / dm;
  return r >= 0.4f ? HIDEXP_EGIAZAROFF_FN(dk, dm) : 0.843f / r;
}
// Hayashi: (log 8 / log(8 r))^2 from r = 1 on, 1 / r below.
inline float HIDEXP_HAYASHI_FN(float dk, float dm) {
  const float r = dk / dm;
  if (r < 1.0f) return 1.0f / r;
  const float t = 0.90309f / std::log10(8.0f * r);
  return t * t;
}
inline float HIDEXP_PARKER_FN(float dk, float dref, float m) { return std::pow(dref / dk, m); }
// Wu, Wang and Jia (2000): the hidden over the exposed probability of class
// k among the n classes d with fractions f, to the power m.
inline float HIDEXP_WU_FN(int n, const float* d, int k, const float* f, float m) {
  float ph = 0.0f, pe = 0.0f;
  const float dk = d[k - 1];
  for (int j = 0; j < n; ++j) {
    const float w = f[j] / (dk + d[j]);
    ph += w * d[j];
    pe += w * dk;
  }
  return std::pow(ph / pe, m);
}

// ---- adaptation -------------------------------------------------------------
// Armanini and Di Silvio, clamped to [0.1, 30] (not a number: 30).
inline float ADAPTCOEF_ARMANINI_FN(float sqrtg, float h, float d90, float ws, float ustar) {
  const float cz = 18.0f * std::log(4.0f * h / d90);
  const float r = 33.0f * h / std::exp(0.4f * cz / sqrtg + 1.0f) / h;
  const float a = 1.0f / (r + (1.0f - r) * std::exp(-1.5f * std::pow(r, -0.1667f) * ws / ustar));
  return sed_clamp(a, 0.1f, 30.0f);
}
inline float ADAPTCOEF_LIN_FN(float ws, float ustar) {
  return sed_clamp(3.25f + 0.55f * std::log(ws / (0.4f * ustar)), 0.1f, 30.0f);
}
// Galappatti adaptation time, at least 0.2 s (not a number: 0.2 s).
inline float ADAPTTIME_GALLAPPATTI_FN(float h, float uv, float ws, float ustar) {
  const float c = ustar / uv, w = ws / ustar;
  const float e = ((326.832f * std::pow(c, 2.2047f) - 0.2f + (1.547f - 20.12f * c) * w) * w +
                   (0.1385f * std::log(c) - 6.4061f)) * w + (0.5467f * c + 2.1963f);
  return sed_floor(std::exp(e) * h / ustar, 0.2f);
}

// ---- bed slope --------------------------------------------------------------
// Dey factor on the threshold of motion for the slope s_par along the current
// (positive up-slope) and s_perp across it, tr the tangent of the angle of
// repose. Both bases are kept at 0.01 or more: past the angle of repose the
// factor stays finite and positive.
inline float BEDSLOPE_DEY_FN(float spar, float sperp, float tr) {
  const float a = sed_floor(1.0f + spar / tr, 0.01f);
  const float b = sed_floor(1.0f - std::fabs(sperp) / tr, 0.01f);
  return std::pow(a, 0.75f) * std::pow(b, 0.37f);
}

// ---- total-load correction --------------------------------------------------
// Bed-load velocity 1.64 sqrt((s - 1) g d T), transport stage T = tau_p/tau_cr - 1
// raised to at least 1e-15.
inline float SED_BEDLOAD_VELOCITY(float g, float taup, float taucr, float s, float d) {
  const float T = sed_floor(taup / taucr - 1.0f, 1.0e-15f);
  return 1.64f * std::sqrt((s - 1.0f) * g * d * T);
}
// Total-load correction of a continuous exponential profile over a
// logarithmic velocity profile (x = z0/h, A = h ws / eps), limited to [0.1, 1].
float BTK_EXP_CLOSED_FORM(float x, float A);

}  // namespace vrx
