// Special functions and physical properties of water, in 4-byte reals.
#include "base/special_functions.h"

#include <cmath>
#include <limits>

namespace vrx {

namespace {
constexpr float kSqrt2Pi = 2.5066283f;
constexpr float kSqrtPi = 1.7724539f;
constexpr float kEuler = 0.5772157f;
constexpr float kTwoOmega = 1.4544411e-4f;  // twice the Earth's rotation rate, 1/s
constexpr float kEarthRadius = 6371000.0f;  // m
constexpr float kDeg2Rad = 0.017453292f;
constexpr float kPi = 3.1415927f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float sgn(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// The inverse error function by the closed form with a = 0.140012;
// 4.546894 is 2/(pi a).
float erf_inverse(float x) {
  const float L = std::log(1.0f - x * x);
  const float A = 4.546894f + L / 2.0f;
  return sgn(x) * std::sqrt(std::sqrt(A * A - L / 0.140012f) - A);
}

// Density of pure water in the EOS-80 form; c3 is the T^3 coefficient, which
// the two density routines write with different numbers of digits.
float density_eos80(float T, float S, float c3) {
  const float rhow = 999.8426f + 0.06793952f * T - 0.00909529f * T * T + c3 * T * T * T -
                     1.120083e-6f * T * T * T * T + 6.536332e-9f * T * T * T * T * T;
  const float a = 0.824493f - 0.0040899f * T + 7.6438e-5f * T * T - 8.2467e-7f * T * T * T +
                  5.3875e-9f * T * T * T * T;
  const float b = -0.00572466f + 1.0227e-4f * T - 1.6546e-6f * T * T;
  const float c = 4.8314e-4f;
  return rhow + a * S + b * S * std::sqrt(S) + c * S * S;
}
}  // namespace

float MATH_LOGNORMAL_PDF(float x, float mu, float s) {
  if (x <= 0.0f) return 0.0f;  // no probability at or below zero
  const float z = (std::log(x) - mu) / s;
  return std::exp(-0.5f * z * z) / (x * s * kSqrt2Pi);
}

float MATH_ERF_INVERSE(float x) { return erf_inverse(x); }

float MATH_LOGNORMAL_PERCENTILE(float p, float mu, float s) {
  const float e = erf_inverse(1.0f - 2.0f * p);
  return std::exp(mu - 1.4142135f * s * e);
}

float MATH_ERF(float x) {
  // The function is odd: the alternating series is summed for |x| only, since
  // for large negative x its terms cancel to nothing in single precision.
  if (x == 0.0f) return 0.0f;
  if (x < 0.0f) return -MATH_ERF(-x);
  if (x > 3.0f) return 1.0f;
  const float b = 2.0f * x / kSqrtPi;
  const float tol = 0.0001f / b;
  float sum = 1.0f, term = 1.0f;
  for (int i = 1; i <= 40; ++i) {
    term = -term * x * x * static_cast<float>(2 * i - 1) / static_cast<float>(i * (2 * i + 1));
    if (std::fabs(term) <= tol) break;
    sum += term;
  }
  return std::fmin(1.0f, sum * b);
}

float MATH_EXPINT_EI(float x) {
  if (x == 0.0f) return -1.0e25f;
  if (x < 0.0f) {
    // Ei(x) = -E1(-x) for x < 0; E1 switches to its continued fraction where
    // the alternating series would lose all precision.
    return -MATH_EXPINT_E1(-x).real();
  }
  if (x <= 40.0f) {
    float r = 1.0f, s = 1.0f;
    for (int k = 1; k <= 100; ++k) {
      const float kp1 = static_cast<float>(k + 1);
      r = r * x * static_cast<float>(k) / (kp1 * kp1);
      s += r;
      if (std::fabs(r / s) <= 1.0e-15f) break;
    }
    return kEuler + x * s + std::log(x);
  }
  float r = 1.0f, s = 1.0f;
  for (int k = 1; k <= 20; ++k) {
    r = r * static_cast<float>(k) / x;
    s += r;
  }
  return std::exp(x) / x * s;
}

float MATH_LOG_GAMMA(float x) {
  if (!(x > 0.0f)) return kNaN;
  const float ser = 1.0f + 76.18009f / (x + 1.0f) - 86.50532f / (x + 2.0f) +
                    24.0141f / (x + 3.0f) - 1.2317395f / (x + 4.0f) +
                    0.001208651f / (x + 5.0f) - 5.395239e-6f / (x + 6.0f);
  return (x + 0.5f) * std::log(x + 5.5f) - (x + 5.5f) + std::log(kSqrt2Pi * ser / x);
}

float MATH_BETA(float a, float b) {
  return std::exp(MATH_LOG_GAMMA(a) + MATH_LOG_GAMMA(b) - MATH_LOG_GAMMA(a + b));
}

void MATH_EXPINT_E1_COMPLEX(std::complex<float> z, std::complex<float>& e1) {
  using cf = std::complex<float>;
  using cd = std::complex<double>;
  const float x = z.real();
  const double a0 = std::abs(cd(z));
  if (a0 == 0.0) {
    e1 = cf(1.0e30f, 0.0f);
    return;
  }
  if (a0 <= 10.0 || (x < 0.0f && a0 < 20.0)) {
    // Power series. Its terms grow to about e^|z| / |z| before they fall,
    // while E1 itself decays like e^-|z|, so the sum is carried in 8-byte
    // arithmetic to a relative 1e-15: in 4 bytes, or stopped at 1e-6 of the
    // sum, nothing of the result would survive the cancellation for |z|
    // beyond about 5.
    const cd zd(z);
    cd c(1.0, 0.0), r(1.0, 0.0);
    for (int k = 1; k <= 150; ++k) {
      const double kp1 = static_cast<double>(k + 1);
      r = -r * static_cast<double>(k) * zd / (kp1 * kp1);
      c += r;
      if (std::abs(r) <= 1.0e-15 * std::abs(c)) break;
    }
    // Euler's constant to full precision: the result is a small difference
    // of numbers near ln|z|, so its 4-byte rounding would dominate.
    e1 = cf(-0.57721566490153286 - std::log(zd) + zd * c);
    return;
  }
  // Continued fraction; each quotient in 8-byte complex arithmetic, rounded
  // to 4 bytes.
  cf t(0.0f, 0.0f);
  for (int k = 120; k >= 1; --k) {
    const double kd = k;
    const cf q1 = cf(kd / cd(z + t));
    t = cf(kd / cd(cf(1.0f, 0.0f) + q1));
  }
  e1 = std::exp(-z) / (z + t);
  if (x <= 0.0f && z.imag() == 0.0f) e1 -= cf(0.0f, kPi);
}

std::complex<float> MATH_EXPINT_E1(float x) {
  std::complex<float> e1;
  MATH_EXPINT_E1_COMPLEX(std::complex<float>(x, 0.0f), e1);
  return e1;
}

void MATH_SORT_INDEX(std::span<float> values, std::span<int> perm) {
  const std::size_t n = values.size();
  const bool want_perm = perm.size() >= n && !perm.empty();
  for (std::size_t i = 0; i < n && want_perm; ++i) perm[i] = static_cast<int>(i + 1);
  if (n < 2) return;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    float vmin = std::numeric_limits<float>::infinity();
    std::size_t imin = i;
    for (std::size_t j = i; j < n; ++j) {
      if (values[j] < vmin) {
        vmin = values[j];
        imin = j;
      }
    }
    if (imin != i) {
      std::swap(values[i], values[imin]);
      if (want_perm) std::swap(perm[i], perm[imin]);
    }
  }
}

float MATH_MEAN(std::span<const float> values) {
  if (values.empty()) return 0.0f;
  float s = 0.0f;
  for (float v : values) s += v;
  return s / static_cast<float>(values.size());
}

float PHYS_CORIOLIS(float latitude) { return kTwoOmega * std::sin(kDeg2Rad * latitude); }

void PHYS_CORIOLIS_BETA(std::span<const float> y, float y0, float latitude, std::span<float> f) {
  const float phi = kDeg2Rad * latitude;
  const float f0 = kTwoOmega * std::sin(phi);
  const float beta = kTwoOmega * std::cos(phi) / kEarthRadius;
  const std::size_t n = f.size() < y.size() ? f.size() : y.size();
  for (std::size_t i = 0; i < n; ++i) f[i] = f0 + beta * (y[i] - y0);
}

float PHYS_VISC_KINEMATIC(float T) {
  return 1.0e-6f * (1.793f - 0.06149f * T + 0.001519f * T * T - 2.436e-5f * T * T * T +
                    1.773e-7f * T * T * T * T);
}

float PHYS_VISC_DYNAMIC(float T, float S) {
  return 0.001802863f - 6.1086e-5f * T + 1.31419e-6f * T * T - 1.35576e-8f * T * T * T +
         2.15123e-6f * S + 3.59406e-11f * S * S;
}

float PHYS_DENSITY_LINEAR(float T, float S) {
  return 1028.14f - 0.0735f * T - 0.00469f * T * T + (0.802f - 0.002f * T) * (S - 35.0f);
}

float PHYS_DENSITY_UNESCO(float T, float S) { return density_eos80(T, S, 1.00168e-4f); }

float PHYS_DENSITY_UNESCO_S(float T, float S) { return density_eos80(T, S, 1.001685e-4f); }

float PHYS_DENSITY_ECKART(float T, float S) {
  const float P0 = 5890.0f + 38.0f * T - 0.375f * T * T + 3.0f * S;
  const float lambda = 1779.5f + 11.25f * T - 0.0745f * T * T - (3.8f + 0.01f * T) * S;
  return 1000.0f * P0 / (lambda + 0.698f * P0);
}

float PHYS_STREAMLINE_CURV(float u, float v, float q2, float ux, float uy, float vx, float vy) {
  const float q = std::fmax(q2, 1.0e-6f);
  return (u * u * vx + u * v * (vy - ux) - v * v * uy) / std::pow(q, 1.5f);
}

}  // namespace vrx
