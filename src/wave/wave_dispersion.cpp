// Wave-current dispersion relation.
//
// The Doppler-shifted linear relation (omega - k Un)^2 = g k tanh(k h) is
// solved by Newton steps from an explicit still-water first guess
// (kh = x^2 / (1 - exp(-x^2.5))^0.4, x = omega sqrt(h/g), within 0.8 % of the
// root). Each step evaluates tanh(kh) and its derivative at the current k,
// so the converged k satisfies the exact relation and sigma = omega - k Un.
// Un is the current along the wave direction, whatever the angle between
// them: a current across the waves has a small Un and shifts them little.
// Still water (or a current below 1 cm/s) takes the same steps with Un = 0,
// so k is the root of omega^2 = g k tanh(k h) and sigma = omega. Failed
// iterations and blocking currents fall back to the still-water root with
// sigma = omega.
#include <cmath>

#include "wave/wave_column.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {
constexpr float kGravity = 9.806f;  // this relation's own gravity

// Newton iteration for the root of (omega - k un)^2 = g k tanh(k h) from kk.
// tanh(kh) and 1/cosh^2(kh) come from one exponential. Returns false when
// the iteration fails (flat derivative, wave number out of range, no
// convergence in 40 steps).
bool newton_root(float h, float un, float omega, float& kk) {
  for (int it = 0; it < 40; ++it) {
    const float kh = std::fmin(kk * h, 10.0f);
    const float e = std::exp(-2.0f * kh);
    const float tf = (1.0f - e) / (1.0f + e);
    const float sech2 = 4.0f * e / ((1.0f + e) * (1.0f + e));
    const float a = kk * un - omega;
    const float f = a * a - kGravity * kk * tf;
    const float fp = 2.0f * a * un - kGravity * tf - kGravity * kk * h * sech2;
    if (std::fabs(fp) < 1e-10f) return false;
    const float kn = kk - f / fp;
    if (std::fabs(kn - kk) / kn < 1e-5f) {
      kk = kn;
      return true;
    }
    if (std::fabs(kn * h) >= 30.0f || kn * h <= 0.0f) return false;
    kk = kn;
  }
  return false;
}
}  // namespace

void wave_first_guess(float h, float omega, float& kh0, float& k0) {
  const float x = omega * std::sqrt(h / kGravity);
  kh0 = x * x / std::pow(1.0f - std::exp(-std::pow(x, 2.5f)), 0.4f);
  k0 = kh0 / h;
}

void wave_dispersion_from(float theta, float h, float u, float v, float omega, float kh0, float k0,
                          float& cp, float& cg, float& sigma, float& k) {
  const float speed = std::sqrt(u * u + v * v);
  const float un = speed >= 0.01f ? u * std::cos(theta) + v * std::sin(theta) : 0.0f;
  float kk = k0;
  if (newton_root(h, un, omega, kk) && kk >= 1e-5f) {
    const float kh = kk * h;
    const float s = std::sqrt(kGravity * kk * std::tanh(std::fmin(kh, 10.0f)));
    const float c = s / kk;
    // the kh of the numerator is not capped: sinh of the capped 2kh keeps
    // growing slower, so deep components get a group speed just above c/2
    const float g = c * (0.5f + kh / std::sinh(std::fmin(2.0f * kh, 10.0f)));
    if (g + un > 0.0f) {
      sigma = s;
      k = kk;
      cp = c;
      cg = g;
      return;
    }
  }
  // the still-water root; the first guess only if even that fails
  float ks = k0, khs = kh0;
  if (un != 0.0f && newton_root(h, 0.0f, omega, ks) && ks >= 1e-5f)
    khs = ks * h;
  else
    ks = k0;
  sigma = omega;
  k = ks;
  cp = omega / ks;
  cg = cp * (0.5f + khs / std::sinh(std::fmin(2.0f * khs, 10.0f)));
}

void WAVE_DISPERSION(float theta, float h, float u, float v, float omega, float& cp, float& cg,
                     float& sigma, float& k) {
  float kh0, k0;
  wave_first_guess(h, omega, kh0, k0);
  wave_dispersion_from(theta, h, u, v, omega, kh0, k0, cp, cg, sigma, k);
}

}  // namespace vrx
