// Slope-limiter functions. The ratio family scales a centred gradient by a
// function of the ratio r of forward to backward slopes (0 at r <= 0, 1 at
// r = 1, never above 1); the bound family returns the factor that keeps an
// extrapolation y (the allowed change over the extrapolated change) in bounds.
#pragma once
#include <algorithm>

namespace vrx {

inline float SLOPELIM_MINMOD(float r) {
  const float rp = std::max(r, 0.0f);
  const float b = 2.0f / (1.0f + rp);
  return std::min(rp * b, b);
}
inline float SLOPELIM_VAN_LEER(float r) {
  const float rp = std::max(r, 0.0f);
  return 4.0f * rp / ((1.0f + rp) * (1.0f + rp));
}
inline float SLOPELIM_VAN_ALBADA(float r) {
  const float rp = std::max(r, 0.0f);
  return 2.0f * rp / (rp * rp + 1.0f);
}
inline float SLOPELIM_MUSCL(float r) {
  const float rp = std::max(r, 0.0f);
  const float b = 4.0f / (1.0f + rp);
  return std::min(rp * b, std::min(b, 1.0f));
}
inline float SLOPELIM_MIN1(float y) { return std::max(0.0f, std::min(1.0f, y)); }
inline float SLOPELIM_SMOOTH(float y) {
  return std::max(0.0f, ((2.0f + y) * y + 0.001f) / (y * y + y + 2.001f));
}

}  // namespace vrx
