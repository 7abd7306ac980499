// Approximate Riemann solvers of the shallow-water equations at one face.
#include <cmath>

#include "discretisation/schemes.h"

namespace vrx {

namespace {
// Values of each side as the solvers use them: velocity and discharge along the normal, wave
// speed, and flux of mass, x and y momentum. The momentum fluxes hold advection only, with no g *
// h * h / 2 term.
struct Sides {
  float unL, unR, qL, qR, cL, cR;
  float FL[3], FR[3];
};
// Depths must not be negative, or the square roots give NaN. The normal points from L to R, so a
// positive unL carries water out of L.
Sides sides(float hL, float hR, float uL, float uR, float vL, float vR, float nx, float ny,
            float g) {
  Sides s;
  s.unL = uL * nx + vL * ny;
  s.unR = uR * nx + vR * ny;
  s.qL = hL * s.unL;
  s.qR = hR * s.unR;
  s.cL = std::sqrt(g * hL);
  s.cR = std::sqrt(g * hR);
  s.FL[0] = s.qL; s.FL[1] = uL * s.qL; s.FL[2] = vL * s.qL;
  s.FR[0] = s.qR; s.FR[1] = uR * s.qR; s.FR[2] = vR * s.qR;
  return s;
}
void set(float flux[3], const float f[3]) {
  flux[0] = f[0]; flux[1] = f[1]; flux[2] = f[2];
}
}  // namespace

void RIEMANN_HLL(float hL, float hR, float zL, float zR, float uL, float uR, float vL, float vR,
                 float nx, float ny, float flux[3], float g, float dry) {
  const Sides s = sides(hL, hR, uL, uR, vL, vR, nx, ny, g);
  const float hm = 0.5f * (hL + hR);
  const bool wl = hL > dry, wr = hR > dry;
  float SL, SR;
  if (wl && wr) {
    // Depth estimate between the two waves. Converging flow raises it: depths 1 and 1, unL = 1,
    // unR = -1 and g = 9.81 give about 1.16, and the larger depth speeds up both outer waves.
    const float hs = hm - 0.25f * (s.unR - s.unL) * (hL + hR) / (s.cL + s.cR);
    SL = hs > hL ? s.unL - s.cL * std::sqrt(hm * hs / (hL * hL)) : s.unL - s.cL;
    SR = hs > hR ? s.unR + s.cR * std::sqrt(hm * hs / (hR * hR)) : s.unR + s.cR;
  } else if (wl) {
    SL = s.unL - s.cL;
    // Over a dry right side the wetting front runs at unL + 2 * cL, independent of the right
    // velocity.
    SR = s.unL + 2.0f * s.cL;
  } else if (wr) {
    SL = s.unR - 2.0f * s.cR;
    SR = s.unR + s.cR;
  } else {
    flux[0] = flux[1] = flux[2] = 0.0f;
    return;
  }
  if (SL >= 0.0f) {
    set(flux, s.FL);
  } else if (SR > 1.0e-10f) {
    // The mass jump uses z, not depth, so water at rest with equal z gives zero flux even where
    // the depths differ. SL < 0 < SR holds here, which keeps the divisor positive.
    const float J[3] = {zR - zL, nx * (s.qR - s.qL), ny * (s.qR - s.qL)};
    for (int m = 0; m < 3; ++m) flux[m] = (SR * s.FL[m] - SL * s.FR[m] + SL * SR * J[m]) / (SR - SL);
  } else {
    set(flux, s.FR);
  }
}

void RIEMANN_HLLC(float hL, float hR, float zL, float zR, float uL, float uR, float vL, float vR,
                  float nx, float ny, float flux[3], float g, float wet_min) {
  const Sides s = sides(hL, hR, uL, uR, vL, vR, nx, ny, g);
  const float cs = 0.5f * (s.cL + s.cR) + 0.25f * (s.unL - s.unR);
  const float us = 0.5f * (s.unL + s.unR) + s.cL - s.cR;
  // A depth equal to wet_min counts as wet here, whereas RIEMANN_HLL treats a depth equal to its
  // threshold as dry.
  const bool wl = hL >= wet_min, wr = hR >= wet_min;
  float SL, SR;
  if (wl && wr) {
    SL = std::min(s.unL - s.cL, us - cs);
    SR = std::max(s.unR + s.cR, us + cs);
  } else if (wl) {
    SL = s.unL - s.cL;
    SR = s.unL + 2.0f * s.cL;
  } else if (wr) {
    SL = s.unR - 2.0f * s.cR;
    SR = s.unR + s.cR;
  } else {
    flux[0] = flux[1] = flux[2] = 0.0f;
    return;
  }
  if (SL >= 0.0f) {
    set(flux, s.FL);
  } else if (us >= 0.0f) {
    // Ratio of middle to left depth: unL = 0, SL = -3 and us = 1 give 0.75. SL < 0 <= us rules out
    // a zero divisor.
    const float r = (SL - s.unL) / (SL - us);
    const float hs = hL * r;
    flux[0] = s.qL + SL * zL * (r - 1.0f);
    flux[1] = uL * s.qL + SL * nx * (us * hs - s.qL);
    flux[2] = vL * s.qL + SL * ny * (us * hs - s.qL);
  } else if (SR >= 0.0f) {
    // Mirror case: us < 0 <= SR keeps this divisor positive.
    const float r = (SR - s.unR) / (SR - us);
    const float hs = hR * r;
    flux[0] = s.qR + SR * zR * (r - 1.0f);
    flux[1] = uR * s.qR + SR * nx * (us * hs - s.qR);
    flux[2] = vR * s.qR + SR * ny * (us * hs - s.qR);
  } else {
    set(flux, s.FR);
  }
}

void RIEMANN_ROE(float hL, float hR, float zL, float zR, float uL, float uR, float vL, float vR,
                 float nx, float ny, float flux[3], float g) {
  // Two dry sides carry nothing (the averages below would divide by zero).
  if (hL <= 0.0f && hR <= 0.0f) {
    flux[0] = flux[1] = flux[2] = 0.0f;
    return;
  }
  const Sides s = sides(hL, hR, uL, uR, vL, vR, nx, ny, g);
  const float sL = std::sqrt(hL), sR = std::sqrt(hR);
  // Square-root weights: depths 4 and 1 weigh the velocities 2/3 and 1/3, and a dry side has no
  // weight.
  const float uh = (sL * uL + sR * uR) / (sL + sR), vh = (sL * vL + sR * vR) / (sL + sR);
  const float hh = sL * sR, ch = std::sqrt(0.5f * g * (hL + hR));
  const float unh = nx * uh + ny * vh;
  const float dz = zR - zL, dun = nx * (uR - uL) + ny * (vR - vL);
  const float dut = nx * (vR - vL) - ny * (uR - uL);
  // Strengths of the two gravity waves (a1, a3) and the shear wave (a2). With one side dry hh is
  // 0, leaving only dz / 2 in a1 and a3.
  const float a1 = 0.5f * (dz - hh * dun / ch), a2 = hh * dut, a3 = 0.5f * (dz + hh * dun / ch);
  const float l1 = std::fabs(unh - ch), l2 = std::fabs(unh), l3 = std::fabs(unh + ch);
  const float r1[3] = {1.0f, uh - ch * nx, vh - ch * ny};
  const float r2[3] = {0.0f, -ny, nx};
  const float r3[3] = {1.0f, uh + ch * nx, vh + ch * ny};
  for (int m = 0; m < 3; ++m)
    flux[m] = 0.5f * (s.FL[m] + s.FR[m]) - 0.5f * (l1 * a1 * r1[m] + l2 * a2 * r2[m] + l3 * a3 * r3[m]);
}

}  // namespace vrx
