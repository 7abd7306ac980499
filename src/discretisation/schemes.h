// Convection-scheme functions.
//
// Base coefficient functions turn the diffusive conductance D and the volume
// flux F of a face (both m^3/s, F positive out of the cell being assembled)
// into the implicit neighbour coefficient of that face. Normalised-variable
// (NVD) functions map the normalised variable x of a face to the factor psi
// of (linear - upwind) that the deferred corrections add; psi 0 is upwind,
// 1 linear. Each is a small functor type, so that a loop templated on it
// inlines the call; the SCHEME_* and NVD_* free functions call the functors.
//
// Choosing one outside the face loop:
//   with_base_scheme(code, momentum, [&](auto base) { ...loop using base(D, F)... });
//   with_nvd(code, [&](auto nvd) { ... });
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace vrx {

// Names of ADVECTION_SCHEME_CODE 0..18.
inline const std::array<std::string, 19> ADVECTION_SCHEME_NAMES = {
    "NONE",  "UPWIND", "HYBRID", "POWERLAW", "EXPONENTIAL", "HLPA",  "GAMMA",
    "CUBISTA", "ALVSMART", "HOAB", "MINMOD", "MUSCL", "CHARM", "HCUS", "HQUICK",
    "OSPRE", "KOREN", "VAN_ALBADA", "SMART"};

struct SchemeNone {
  float operator()(float, float) const { return 0.0f; }
};
struct SchemeUpwind {
  float operator()(float D, float F) const { return D + std::max(0.0f, -F); }
};
struct SchemeHybrid {
  float operator()(float D, float F) const {
    return D * std::max(0.0f, 1.0f - 0.5f * std::fabs(F) / std::max(D, 1.0e-6f)) +
           std::max(0.0f, -F);
  }
};
struct SchemePowerlaw {
  float operator()(float D, float F) const {
    const float c = std::fabs(F) / std::max({D, std::fabs(F), 1.0e-6f});
    const float c2 = c * c;
    return D * (1.0f - c2 * c2 * c) + std::max(0.0f, -F);
  }
};
// c / (exp(c) - 1), the Bernoulli function, which tends to 1 as c -> 0: a
// face with almost no flux keeps its diffusive coupling D. Here c = |F| / D
// is capped at 1, where the function's series in c (Bernoulli numbers)
// truncated after c^10 is exact to 1e-9, below the rounding of a 4-byte real:
// a few multiplications in place of a call to the exponential.
struct SchemeExponential {
  float operator()(float D, float F) const {
    const float c = std::fabs(F) / std::max({D, std::fabs(F), 1.0e-6f});
    const float c2 = c * c;
    const float even =
        c2 * (1.0f / 12.0f +
              c2 * (-1.0f / 720.0f +
                    c2 * (1.0f / 30240.0f + c2 * (-1.0f / 1209600.0f + c2 * (1.0f / 47900160.0f)))));
    const float f = (1.0f + even) - 0.5f * c;
    return D * f + std::max(0.0f, -F);
  }
};

inline float SCHEME_NONE(float D, float F) { return SchemeNone{}(D, F); }
inline float SCHEME_UPWIND(float D, float F) { return SchemeUpwind{}(D, F); }
inline float SCHEME_HYBRID(float D, float F) { return SchemeHybrid{}(D, F); }
inline float SCHEME_POWERLAW(float D, float F) { return SchemePowerlaw{}(D, F); }
inline float SCHEME_EXPONENTIAL(float D, float F) { return SchemeExponential{}(D, F); }

// Base function of a scheme code: 2, 3, 4 hybrid, power law, exponential;
// 0 none for momentum (upwind for sediment and salinity); every other code
// upwind (the higher-order schemes are upwind plus a deferred correction).
template <class Fn>
decltype(auto) with_base_scheme(int code, bool momentum, Fn&& fn) {
  switch (code) {
    case 0: return momentum ? fn(SchemeNone{}) : fn(SchemeUpwind{});
    case 2: return fn(SchemeHybrid{});
    case 3: return fn(SchemePowerlaw{});
    case 4: return fn(SchemeExponential{});
    default: return fn(SchemeUpwind{});
  }
}

// NVD functions: intervals open below and closed above; 0 outside (0, 1].
struct NvdGamma {
  float operator()(float x) const {
    if (x > 0.0f && x <= 0.5f) return 2.0f * x;
    if (x > 0.5f && x <= 1.0f) return 1.0f;
    return 0.0f;
  }
};
struct NvdCubista {
  float operator()(float x) const {
    if (x > 0.0f && x <= 0.375f) return 1.5f * x / (1.0f - x);
    if (x > 0.375f && x <= 0.75f) return (3.0f - 2.0f * x) / (4.0f - 4.0f * x);
    if (x > 0.75f && x <= 1.0f) return 1.5f;
    return 0.0f;
  }
};
struct NvdAlvsmart {
  float operator()(float x) const {
    if (x > 0.0f && x <= 0.25f) return 2.5f * x / (1.0f - x);
    if (x > 0.25f && x <= 0.75f) return (3.0f - 2.0f * x) / (4.0f - 4.0f * x);
    if (x > 0.75f && x <= 1.0f) return 1.5f;
    return 0.0f;
  }
};
struct NvdHoab {
  float operator()(float x) const {
    if (x > 0.0f && x <= 0.1667f) return 5.0f * x / (1.0f - x);
    if (x > 0.1667f && x <= 0.5f) return 1.0f;
    if (x > 0.5f && x <= 0.75f) return 0.5f / (1.0f - x);
    if (x > 0.75f && x <= 1.0f) return 2.0f;
    return 0.0f;
  }
};

inline float NVD_GAMMA(float x) { return NvdGamma{}(x); }
inline float NVD_CUBISTA(float x) { return NvdCubista{}(x); }
inline float NVD_ALVSMART(float x) { return NvdAlvsmart{}(x); }
inline float NVD_HOAB(float x) { return NvdHoab{}(x); }

using NVD_FUNCTION = float (*)(float);

// NVD function of scheme codes 6..9 (nullptr for other codes).
inline NVD_FUNCTION nvd_of_scheme(int code) {
  switch (code) {
    case 6: return NVD_GAMMA;
    case 7: return NVD_CUBISTA;
    case 8: return NVD_ALVSMART;
    case 9: return NVD_HOAB;
    default: return nullptr;
  }
}

// Calls fn with the functor of one of the four NVD functions (any other
// function is called through its pointer).
template <class Fn>
void with_nvd(NVD_FUNCTION nvd, Fn&& fn) {
  if (nvd == NVD_GAMMA) fn(NvdGamma{});
  else if (nvd == NVD_CUBISTA) fn(NvdCubista{});
  else if (nvd == NVD_ALVSMART) fn(NvdAlvsmart{});
  else if (nvd == NVD_HOAB) fn(NvdHoab{});
  else fn(nvd);
}

// TVD limiter functions of the slope ratio r (offered; no scheme uses them).
inline float TVD_SUPERBEE(float r) { return std::max({0.0f, std::min(1.0f, 2.0f * r), std::min(r, 2.0f)}); }
inline float TVD_MINMOD(float r) { return std::max(0.0f, std::min(1.0f, r)); }
inline float TVD_CLIP2(float r) { return std::max(0.0f, std::min(2.0f, r)); }
inline float TVD_VANLEER(float r) { return (r + std::fabs(r)) / (1.0f + std::fabs(r)); }
inline float TVD_CHARM(float r) { return r > 0.0f ? r * (3.0f * r + 1.0f) / ((r + 1.0f) * (r + 1.0f)) : 0.0f; }
inline float TVD_HCUS(float r) { return 1.5f * (r + std::fabs(r)) / (r + 2.0f); }
inline float TVD_HQUICK(float r) { return 2.0f * (r + std::fabs(r)) / (r + 3.0f); }
inline float TVD_OSPRE(float r) { return 1.5f * (r * r + r) / (r * r + r + 1.0f); }
inline float TVD_KOREN(float r) {
  return std::max(0.0f, std::min({2.0f * r, 0.3333333f * r + 0.6666667f, 2.0f}));
}
inline float TVD_VANALBADA(float r) { return (r * r + r) / (r * r + 1.0f); }
inline float TVD_SMART(float r) { return std::max(0.0f, std::min({2.0f * r, 0.75f * r + 0.25f, 4.0f})); }

// Two-slope limiters of slopes a and b (offered; no scheme uses them).
inline float slope2_sign(float a) { return a < 0.0f ? -1.0f : 1.0f; }
inline float SLOPE2_MINMOD(float a, float b) {
  return a * b < 1.0e-15f ? 0.0f : slope2_sign(a) * std::min(std::fabs(a), std::fabs(b));
}
inline float SLOPE2_AVERAGE(float a, float b) { return 0.5f * (a + b); }
inline float SLOPE2_HARMONIC(float a, float b) { return a * b < 1.0e-15f ? 0.0f : 2.0f * a * b / (a + b); }
inline float SLOPE2_VANALBADA(float a, float b) {
  return (a * (b * b + 1.0e-15f) + b * (a * a + 1.0e-15f)) / (a * a + b * b + 2.0e-15f);
}
inline float SLOPE2_MC(float a, float b) {
  if (a * b < 1.0e-15f) return 0.0f;
  return slope2_sign(a) *
         std::min({2.0f * std::fabs(a), 2.0f * std::fabs(b), 0.5f * (std::fabs(a) + std::fabs(b))});
}

// Shallow-water face fluxes (advective parts; offered, no run uses them).
// Left state (hL, zL, uL, vL), right state likewise, unit normal (nx, ny)
// from left to right; flux = (mass, x momentum, y momentum). g is gravity;
// `dry` the depth at or below which HLL takes a side as dry, `wet_min` the
// depth from which HLLC takes a side as wet.
void RIEMANN_HLL(float hL, float hR, float zL, float zR, float uL, float uR, float vL, float vR,
                 float nx, float ny, float flux[3], float g, float dry);
void RIEMANN_HLLC(float hL, float hR, float zL, float zR, float uL, float uR, float vL, float vR,
                  float nx, float ny, float flux[3], float g, float wet_min);
// Roe's flux; zero when both depths are 0.
void RIEMANN_ROE(float hL, float hR, float zL, float zR, float uL, float uR, float vL, float vR,
                 float nx, float ny, float flux[3], float g);

}  // namespace vrx
