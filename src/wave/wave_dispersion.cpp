// Wave-current dispersion relation.
//
// The Doppler-shifted linear relation (omega - k Un)^2 = g k tanh(k h) is
// solved by Newton steps from an explicit still-water first guess; each step
// evaluates tanh(kh) and its derivative at the current k, so the converged k
// satisfies the exact relation and sigma = omega - k Un. In still water the
// first guess stands (sigma = sqrt(g k0 tanh(k0 h)), within 0.1 % of omega).
// Weak or crossing currents, failed iterations and blocking currents fall
// back to the still-water values with sigma = omega.
#include <cmath>

#include "wave/wave_column.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {
constexpr float kGravity = 9.806f;  // this relation's own gravity
}

void wave_first_guess(float h, float omega, float& kh0, float& k0) {
  const float x = omega * std::sqrt(h / kGravity);
  kh0 = x * x / std::pow(1.0f - std::exp(-std::pow(x, 2.5f)), 0.4f);
  k0 = kh0 / h;
}

void wave_dispersion_from(float theta, float h, float u, float v, float omega, float kh0, float k0,
                          float& cp, float& cg, float& sigma, float& k) {
  const float speed = std::sqrt(u * u + v * v);
  bool good = true;
  float kk = k0;
  if (speed >= 0.01f) {
    const float cth = std::cos(theta - std::atan2(v, u));
    if (std::fabs(cth) >= 0.5f) {
      const float un = u * std::cos(theta) + v * std::sin(theta);
      good = false;
      for (int it = 0; it < 40; ++it) {
        const float kh = std::fmin(kk * h, 10.0f);
        const float tf = std::tanh(kh);
        const float ch = std::cosh(kh);
        const float a = kk * un - omega;
        const float f = a * a - kGravity * kk * tf;
        const float fp = 2.0f * a * un - kGravity * tf - kGravity * kk * h / (ch * ch);
        if (std::fabs(fp) < 1e-10f) break;
        const float kn = kk - f / fp;
        if (std::fabs(kn - kk) / kn < 1e-5f) {
          kk = kn;
          good = true;
          break;
        }
        if (std::fabs(kn * h) >= 30.0f || kn * h <= 0.0f) break;
        kk = kn;
      }
    }
  }
  if (good && kk >= 1e-5f) {
    const float kh = kk * h;
    const float s = std::sqrt(kGravity * kk * std::tanh(std::fmin(kh, 10.0f)));
    const float c = s / kk;
    // the kh of the numerator is not capped: sinh of the capped 2kh keeps
    // growing slower, so deep components get a group speed just above c/2
    const float g = c * (0.5f + kh / std::sinh(std::fmin(2.0f * kh, 10.0f)));
    const float un = (u == 0.0f && v == 0.0f) ? 0.0f : u * std::cos(theta) + v * std::sin(theta);
    if (g + un > 0.0f) {
      sigma = s;
      k = kk;
      cp = c;
      cg = g;
      return;
    }
  }
  sigma = omega;
  k = k0;
  cp = omega / k0;
  cg = cp * (0.5f + kh0 / std::sinh(std::fmin(2.0f * kh0, 10.0f)));
}

void WAVE_DISPERSION(float theta, float h, float u, float v, float omega, float& cp, float& cg,
                     float& sigma, float& k) {
  float kh0, k0;
  wave_first_guess(h, omega, kh0, k0);
  wave_dispersion_from(theta, h, u, v, omega, kh0, k0, cp, cg, sigma, k);
}

}  // namespace vrx
