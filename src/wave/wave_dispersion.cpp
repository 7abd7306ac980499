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
// so k is the root of omega^2 = g k tanh(k h) and sigma = omega.
//
// Close to blocking an opposing current has two roots near each other, and
// Newton steps may land on the larger one, whose energy the current carries
// back (cg + Un < 0), or on a root of negative intrinsic frequency. The
// root is then found by bisection on the branch that carries energy
// forward. Only a current that blocks the waves (no such root) falls back
// to the still-water root with sigma = omega; the caller is told (the
// result is false), so that the march can take the blocked energy out
// where the current stops it instead of carrying it on.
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

// The root of sigma0(k) = omega - k un that carries energy forward, where
// sigma0(k) = sqrt(g k tanh(kh)) is the intrinsic frequency, found in
// double by bisection. G(k) = sigma0(k) + k un - omega starts at -omega and
// is concave (the group speed falls as k grows), so it has at most one
// rising root, below the wave number where cg(k) + un = 0. Returns false
// when the current blocks the waves (G stays below zero).
bool forward_root(float hf, float unf, float omegaf, float& k) {
  const double g = kGravity, h = hf, un = unf, omega = omegaf;
  auto sigma0 = [&](double q) { return std::sqrt(g * q * std::tanh(std::fmin(q * h, 20.0))); };
  auto G = [&](double q) { return sigma0(q) + q * un - omega; };
  auto cg = [&](double q) {
    const double kh = std::fmin(q * h, 20.0);
    return sigma0(q) / q * (0.5 + kh / std::sinh(2.0 * kh));
  };
  // an upper end where G has stopped rising (opposing) or is above zero
  double hi = omega * omega / g + omega / std::sqrt(g * h);  // above the still-water root
  if (un < 0.0) {
    if (std::sqrt(g * h) + un <= 0.0) return false;  // faster than the longest waves travel
    int n = 0;
    while (cg(hi) + un > 0.0 && n++ < 200) hi *= 2.0;
    double lo = 1e-12;
    for (int it = 0; it < 100; ++it) {
      const double mid = 0.5 * (lo + hi);
      (cg(mid) + un > 0.0 ? lo : hi) = mid;
    }
    if (G(lo) < 0.0) return false;
    hi = lo;
  } else {
    int n = 0;
    while (G(hi) < 0.0 && n++ < 200) hi *= 2.0;
  }
  double lo = 0.0;
  for (int it = 0; it < 100; ++it) {
    const double mid = 0.5 * (lo + hi);
    (G(mid) < 0.0 ? lo : hi) = mid;
  }
  k = static_cast<float>(0.5 * (lo + hi));
  // any depth: near blocking in deep water the forward root lies at up to
  // four times the still-water wave number, kh of 30 and more (T 3 s in
  // 20 m of water: kh 36 at blocking)
  return k * hf > 0.0f && std::isfinite(k);
}
}  // namespace

void wave_first_guess(float h, float omega, float& kh0, float& k0) {
  const float x = omega * std::sqrt(h / kGravity);
  kh0 = x * x / std::pow(1.0f - std::exp(-std::pow(x, 2.5f)), 0.4f);
  k0 = kh0 / h;
}

bool wave_dispersion_from(float theta, float h, float u, float v, float omega, float kh0, float k0,
                          float& cp, float& cg, float& sigma, float& k) {
  const float speed = std::sqrt(u * u + v * v);
  const float un = speed >= 0.01f ? u * std::cos(theta) + v * std::sin(theta) : 0.0f;
  // the waves at wave number kk, taken when they carry energy forward at a
  // positive intrinsic frequency
  auto take = [&](float kk) {
    if (kk < 1e-5f || omega - kk * un <= 0.0f) return false;
    const float kh = kk * h;
    const float s = std::sqrt(kGravity * kk * std::tanh(std::fmin(kh, 10.0f)));
    const float c = s / kk;
    // the kh of the numerator is not capped: sinh of the capped 2kh keeps
    // growing slower, so deep components get a group speed just above c/2
    const float g = c * (0.5f + kh / std::sinh(std::fmin(2.0f * kh, 10.0f)));
    if (g + un <= 0.0f) return false;
    sigma = s;
    k = kk;
    cp = c;
    cg = g;
    return true;
  };
  float kk = k0;
  if (newton_root(h, un, omega, kk) && take(kk)) return true;
  if (un != 0.0f && forward_root(h, un, omega, kk) && take(kk)) return true;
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
  return !(un < 0.0f);
}

void WAVE_DISPERSION(float theta, float h, float u, float v, float omega, float& cp, float& cg,
                     float& sigma, float& k) {
  float kh0, k0;
  wave_first_guess(h, omega, kh0, k0);
  wave_dispersion_from(theta, h, u, v, omega, kh0, k0, cp, cg, sigma, k);
}

}  // namespace vrx
