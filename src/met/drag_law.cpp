// The wind drag law, the anemometer height factor and the kinematic wind
// stress: small pure functions in single precision.
#include <algorithm>
#include <cmath>

#include "met/met.h"

namespace vrx {

// A logarithmic profile up to 30 m/s, then a linear fall to 0.0015: the
// two branches meet at 30 m/s (Cd about 0.00266 with kappa 0.4).
float WIND_DRAG_COEF(float U) {
  if (U <= 30.0f) {
    const float Ue = std::max(U, 0.01f);
    const float d = 14.56f - 2.0f * std::log(Ue);
    const float r = wind_forcing.WIND_DRAG_KAPPA / d;
    return r * r;
  }
  return std::max(0.0015f, 0.00386f - 4.0e-5f * U);
}

float WIND_HEIGHT_FACTOR(float z, float zref, float p) {
  return std::pow(zref / std::max(z, 0.01f), p);
}

float WIND_DRAG_FACTOR(float wx, float wy) {
  const float U = std::sqrt(wx * wx + wy * wy);
  return std::exp(1.0f - 0.4f / std::sqrt(WIND_DRAG_COEF(U)));
}

float WIND_DRAG_COEF_LOG2(float U, float b) {
  const float d = 16.11f - 0.5f * std::log(std::max(b, 0.001f)) - 2.48f * std::log(std::max(U, 0.01f));
  const float r = 0.4f / d;
  return r * r;
}

float WIND_DRAG_COEF_RAMP(float U, float U1, float U2, float C1, float C2) {
  if (U <= U1) return C1;
  if (U > U2) return C2;
  return C1 + (C2 - C1) * (U - U1) / (U2 - U1);
}

float WIND_DRAG_COEF_LIN1(float U) {
  return std::clamp((0.75f + 0.067f * U) * 0.001f, 0.00075f, 0.00264f);
}

float WIND_DRAG_COEF_LIN2(float U) {
  return std::clamp((0.49f + 0.065f * U) * 0.001f, 0.00075f, 0.00264f);
}

void wind_stress(float wx, float wy, float& tx, float& ty) {
  const float W = std::sqrt(wx * wx + wy * wy);
  const float c = wind_forcing.AIR_WATER_DENSITY_RATIO * W * WIND_DRAG_COEF(W);
  tx = c * wx;
  ty = c * wy;
}

}  // namespace vrx
