/*
 * Wave formulas for a single point: wave number and length on a current, near-bed orbital
 * velocity, breaking, and cnoidal wave shape. The number, length and JONSWAP functions share one
 * Newton solver, while the monochromatic and breaking functions need a length worked out
 * beforehand, as WAVE_CONST_ORBITAL does. The cnoidal routine iterates on its own length. No state
 * is kept between calls. Depth and period act as divisors, so callers screen out dry cells first.
 */
#include "coupling/wave_formulas.h"

#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "flow/flow.h"

namespace vrx {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// g k tanh(kh) = (w - k U)^2 by Newton's method from an explicit still-water
// estimate; a step that leaves 1e-6..1e6 (wave blocking) gives 2 k0.
float wave_number_solve(float w, float theta, float h, float u, float v, float tol) {
  const float g = flow_settings.GRAVITY;
  const float x = w * std::sqrt(h / g);
  // Tends to w / sqrt(g h) in shallow water and to w * w / g in deep water.
  const float k0 = x * x / (h * std::pow(1.0f - std::exp(-std::pow(x, 2.4908f)), 0.4015f));
  const float U = u * std::cos(theta) + v * std::sin(theta);
  const float s0 = w - k0 * U;
  // One damped fixed-point step brings the current into the start value before Newton begins.
  float k = 0.3f * k0 + 0.7f * s0 * s0 / (g * std::tanh(k0 * h));
  float kn = k;
  for (int it = 0; it < 6; ++it) {
    const float tk = std::tanh(k * h);
    const float s = w - U * k;
    const float F = g * k * tk - s * s;
    const float dF = 2.0f * U * s + g * (tk + (1.0f - tk * tk) * k * h);
    kn = k - F / dF;
    if (kn < 1e-6f || kn > 1e6f) return 2.0f * k0;
    // A NaN gets past the range test above because its comparisons are false.
    if (std::isnan(kn)) {
      DIAG_MESSAGE("ERROR: Calculated NaN value for wk in wavenumber", "wa= " + std::to_string(w),
                   "wd= " + std::to_string(theta), "h= " + std::to_string(h),
                   "u= " + std::to_string(u), "v= " + std::to_string(v));
      return k0;
    }
    if (std::fabs(kn - k) < tol) return kn;
    k = kn;
  }
  // After six steps the last iterate is returned even if it has not met tol, an absolute change in
  // k.
  return kn;
}

}  // namespace

float WAVE_ORBVEL_MONO(float h, float H, float T, float L) {
  // The caps keep the result bounded: in 2 m of water a 3 m wave counts as 1.56 m, and a period
  // below 2 s counts as 2 s.
  const float kh = std::fmin(kTwoPi * h / L, 10.0f);
  return kPi * std::fmin(H, 0.78f * h) / (std::fmax(T, 2.0f) * std::sinh(kh));
}

float WAVE_TANH_PARAM(float g, float h, float H, float T) {
  const float tn = std::sqrt(h / g);
  return 0.19f * H * (1.0f + std::tanh(1.34f - 7.76f * tn / T)) / tn;
}

float WAVE_NUMBER_CURRENT(float w, float theta, float h, float u, float v, float tol) {
  return wave_number_solve(w, theta, h, u, v, tol);
}

float WAVE_LENGTH_CURRENT(float w, float theta, float h, float u, float v, float tol) {
  return kTwoPi / wave_number_solve(w, theta, h, u, v, tol);
}

void WAVE_BREAK_FRACTION(float h, float Hrms, float L, float gamma, float& Qb) {
  const float k = kTwoPi / L;
  // The limiting height tends to gamma * h in shallow water; Qb is the Rayleigh share of waves
  // above it, about 0.37 when Hrms equals hb.
  const float hb = (0.88f / k) * std::tanh(gamma * k * h / 0.88f);
  const float r = hb / Hrms;
  Qb = std::exp(-r * r);
}

void WAVE_ORBVEL_JONSWAP(float Hs, float Tp, float theta, float gamma, float h, float u, float v,
                         float& Urms, float* Tu) {
  const float fp = 1.0f / Tp;
  const float A = 0.20519374f * Hs * Hs * fp * fp * fp * fp;
  float m0 = 0.0f, m1 = 0.0f;
  // 97 frequencies from 0.2 fp to 5 fp, spaced 0.05 fp; the integration below relies on that
  // spacing.
  for (int i = 0; i <= 96; ++i) {
    const float r = 0.2f + 0.05f * static_cast<float>(i);
    const float f = r * fp;
    const float w = kTwoPi * f;
    const float k = wave_number_solve(w, theta, h, u, v, 0.001f);
    // Twice the squared JONSWAP peak width: 0.07 up to the peak, 0.09 above it.
    const float two_w2 = r <= 1.0f ? 0.0098f : 0.0162f;
    const float S = A * std::pow(f, -5.0f) * std::exp(-1.25f / (r * r * r * r)) *
                    std::pow(gamma, std::exp(-(r - 1.0f) * (r - 1.0f) / two_w2));
    const float a = kTwoPi * f / std::sinh(k * h);
    const float su = a * a * S;
    m0 += su;
    m1 += f * su;
  }
  // The factor 2 turns the velocity variance into the amplitude of an equivalent sine wave. The
  // spacing cancels in Tu, so m0 and m1 stay plain sums.
  Urms = std::sqrt(2.0f * m0 * 0.05f * fp);
  if (Tu) *Tu = m0 / m1;
}

float WAVE_BREAK_DISS_C(float h, float H, float T, float L) {
  // Tends to 0.78 h in shallow water and to 0.14 L in deep water.
  const float hm = 0.14f * L * std::tanh((0.78f / 0.88f) * kTwoPi * h / L);
  const float hrms = H / std::sqrt(2.0f);
  const float x = hrms * hrms / (hm * hm);
  const float qb = std::exp((0.9698f * x - 1.0f) / (0.6574f * x));
  // Dissipation starts abruptly, at x of about 0.70, where Hrms is some 0.84 of hm.
  if (qb < 0.5f) return 0.0f;
  return 0.25f * qb * flow_settings.WATER_DENSITY * flow_settings.GRAVITY * hm * hm / T;
}

namespace {

// Second-degree polynomial approximations of the complete elliptic
// integrals of the first (K) and second (E) kind in the complementary
// parameter m1 = 1 - m, and dK/dm1.
float ellip_k(float m1) {
  return 1.3862944f + 0.1119723f * m1 + 0.0725296f * m1 * m1 -
         (0.5f + 0.1213478f * m1 + 0.0288729f * m1 * m1) * std::log(m1);
}
float ellip_e(float m1) {
  return 1.0f + 0.4630151f * m1 + 0.1077812f * m1 * m1 -
         (0.2452727f * m1 + 0.0412496f * m1 * m1) * std::log(m1);
}
// Term-by-term derivative of ellip_k, so the coefficients of both must change together.
float ellip_k_slope(float m1) {
  return 0.1119723f + 2.0f * 0.0725296f * m1 - (0.1213478f + 2.0f * 0.0288729f * m1) * std::log(m1) -
         (0.5f + 0.1213478f * m1 + 0.0288729f * m1 * m1) / m1;
}

}  // namespace

void WAVE_CNOIDAL_M(float H, float h, float T, float& Ur, float& L, float& c, float& eta2) {
  const float g = flow_settings.GRAVITY;
  const float L0 = T * std::sqrt(g * h);
  const float h3 = h * h * h;
  L = std::sqrt(1.0f + H / h) * L0;
  Ur = H * L * L / h3;
  // Start value from K = ln 4 - ln(m1) / 2, which holds for long waves; an Ur below about 10.2
  // starts at the cap of 1.
  float m1 = std::fmin(std::exp(2.0f * (1.3862944f - std::sqrt(0.1875f * Ur))), 1.0f);
  float m = 1.0f - m1, K = ellip_k(m1), E = ellip_e(m1);
  for (int it = 1; it <= 10; ++it) {
    // Newton step on (1 - m1) - 3 Ur / (16 K^2) = 0 at the present Ursell number.
    const float Kp = ellip_k(m1);
    const float G = (1.0f - m1) - 0.1875f * Ur / (Kp * Kp);
    const float dG = -1.0f + 0.375f * Ur * ellip_k_slope(m1) / (Kp * Kp * Kp);
    m1 = std::fmin(m1 - G / dG, 1.0f);
    m = 1.0f - m1;
    K = ellip_k(m1);
    E = ellip_e(m1);
    const float v = (H / h) * (2.0f / m - 1.0f - 3.0f * E / (m * K));
    L = std::sqrt(1.0f + v) * L0;
    const float ur_prev = Ur;
    Ur = H * L * L / h3;
    screen_line(free_line("i = " + free_int(it) + ", em1 = " + free_real(m1) + ", Ur = " + free_real(Ur)));
    // Each pass makes one Newton step, then renews L and Ur, so the test is on Ur settling within
    // 0.1 percent.
    if (std::fabs(ur_prev - Ur) / std::fabs(Ur) <= 0.001f) break;
  }
  c = L / T;
  const float ek = E / K;
  const float a = 1.0f - m - ek;
  // Mean square surface elevation over H squared, capped at the sine wave's 1/8.
  eta2 = std::fmin((((3.0f * m - 5.0f) * m + 2.0f + (4.0f * m - 2.0f) * ek) / 3.0f - a * a) / (m * m), 0.125f);
}

}  // namespace vrx
