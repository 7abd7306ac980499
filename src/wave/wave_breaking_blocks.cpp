// Depth-induced breaking: the three building blocks that take plain values
// (breaker height and the two dissipation models). They serve the breaking
// formulas of the column system, the depth-limited cap of the column
// statistics and the flow side's per-cell breaking.
//
// The dissipation constants are formed with g = 9.81: 2.4525 = g/4 and
// 0.8154944 = 8/g.
#include <algorithm>
#include <cmath>

#include "base/special_functions.h"
#include "wave/wave_column.h"
#include "wave/wave_solver.h"

namespace vrx {

float WAVE_BREAKER_HEIGHT(float h, float /*slope, not used*/, float k) {
  const float gamma = std::max(0.64f, 0.76f * k * h + 0.29f);
  return 0.88f / std::max(k, 1e-6f) * std::tanh(gamma * k * h / 0.88f);
}

void WAVE_BREAK_DISS_A(float hb, float h, float fp, float& q, float& d, int& flag, float& rate) {
  if (h < 1e-4f) {  // no waves: nothing breaks; q keeps its value
    d = 0.0f;
    flag = 0;
    rate = 0.0f;
    return;
  }
  q = (h >= hb) ? 1.0f : 15.7053f * std::exp(-2.754f / std::pow(h / hb, 1.342f));
  if (q > 0.02f) {
    d = -2.4525f * fp * q * hb * hb;
    rate = -0.8154944f * d / (h * h);
    flag = 1;
  } else {
    q = d = rate = 0.0f;
    flag = 0;
  }
}

void WAVE_BREAK_DISS_B(float depth, float hb, float h, float fp, float& q, float& d, int& flag,
                       float& rate) {
  if (h < 1e-4f) {
    d = 0.0f;
    flag = 0;
    rate = 0.0f;
    return;
  }
  const float b = hb / h;
  q = 1.0f + 0.75225276f * (b * b * b + 1.5f * b) * std::exp(-b * b) - MATH_ERF(b);
  q = std::max(std::min(q, 1.0f), 0.0f);
  d = -2.601269f * fp * q * h * h * h / std::max(depth, 1e-4f);
  if (q > 0.02f) {
    rate = -0.8154944f * d / (h * h);
    flag = 1;
  } else {
    q = d = rate = 0.0f;
    flag = 0;
  }
}

// The two dissipation formulas switch breaking on where the fraction of
// breaking waves passes 0.02: below it the rate is 0, above it the rate
// starts at a finite value (0.04 fp (Hb/H)^2 with formula A). These give
// the root-mean-square height at that onset as a share of the breaker
// height.
float wave_break_onset_a() {
  // 15.7053 exp(-2.754 / x^1.342) = 0.02
  static const float x = static_cast<float>(std::pow(2.754 / std::log(15.7053 / 0.02), 1.0 / 1.342));
  return x;
}

float wave_break_onset_b() {
  // 1 + 0.75225276 (b^3 + 1.5 b) exp(-b^2) - erf(b) = 0.02, the fraction
  // falling with b = Hb/H: bisection on b, with the formula's own error
  // function
  static const float x = [] {
    auto q = [](double bd) {
      const float b = static_cast<float>(bd);
      return 1.0f + 0.75225276f * (b * b * b + 1.5f * b) * std::exp(-b * b) - MATH_ERF(b);
    };
    double lo = 0.1, hi = 10.0;
    for (int it = 0; it < 100; ++it) {
      const double b = 0.5 * (lo + hi);
      (q(b) > 0.02f ? lo : hi) = b;
    }
    return static_cast<float>(1.0 / (0.5 * (lo + hi)));
  }();
  return x;
}

float wave_exceedance(float x) {
  // fraction of a Rayleigh-like height distribution above the ratio x
  const float x2 = x * x;
  if (x2 > 25.0f) return 0.0f;
  const float a = 0.7853982f * x2;  // (pi/4) x^2
  return (1.0f + a) * std::exp(-a);
}

float wave_exceedance_rate(float hb, float delta, float h, float cpk, float xstep) {
  // breaking rate from the fraction of waves between the spread breaker
  // heights Hb - delta and Hb + delta over one step
  if (!(h > 0.0f)) return 0.0f;  // no waves, no breaking
  const float fplus = wave_exceedance(1.6f * (hb + delta) / h);
  const float fminus = wave_exceedance(1.6f * (hb - delta) / h);
  const float rest = 1.0f - fplus;
  // every wave is above the upper breaker height: all of them break within
  // the step (the quotient would be 0/0 or overflow)
  if (rest < 1e-6f) return cpk / xstep;
  return (fminus - fplus) / rest * cpk / xstep;
}

}  // namespace vrx
