// Quasi-3D velocity profiles and the vertical eddy viscosity.
#include "flow/quasi3d.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "flow/flow.h"
#include "flow/friction.h"

namespace vrx {

// Builds the vertical velocity profile of one cell from its depth-averaged flow, along with the
// surface shear velocity and vertical viscosity behind it. The settings live in the shared q3d,
// filled by the defaults routine and the card reader and read by all the rest. Defaults must come
// before the cards, since they reset the whole struct and would wipe values already read. For a
// cell with breaking waves the profile routine gets the surface stress first, then the viscosity
// from it, then a quadratic shape; other wet cells get a logarithmic or power-law shape, or none.
// Each shape is scaled to keep the depth-averaged velocity.
void Q3D_DEFAULTS() {
  Q3D_SETTINGS& s = q3d;
  s = Q3D_SETTINGS{};
  s.QUASI3D_TO_FLOW = true;
  s.WAVE_CUR_DEV_INTER_FACTOR = 0.5f;
  s.WAVE_EFFECTIVE_VELOCITY = 1;
  s.STREAMWISE_PROFILE = 1;
  s.EDDY_VISCOSITY_VERTICAL_BASE = 1.0e-4f;
  s.EDDY_VISCOSITY_VERTICAL_SHEAR = 0.067f;
  s.EDDY_VISCOSITY_VERTICAL_EFFICIENCY = 0.5f;
  s.EDDY_VISCOSITY_VERTICAL_SLOPE_BASE = 0.05f;
  s.EDDY_VISCOSITY_VERTICAL_SLOPE_COEF = 0.0085f;
  s.VERTICAL_GRID_NUMBER = 50;
  s.QUASI3D_LAYERS = 3;
}

namespace {

bool is_one_of(std::string_view c, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (c == n) return true;
  return false;
}

// The position in the list becomes the stored setting, so the order of the words must match the
// codes listed beside the fields of Q3D_SETTINGS; -1 means no match.
int word_index(const std::string& w, std::initializer_list<const char*> words) {
  int k = 0;
  for (const char* x : words) {
    if (w == x) return k;
    ++k;
  }
  return -1;
}

}  // namespace

// Sets found to true up front and clears it only in the last branch, when no card name matches.
// The value comes from card_line(), so that must still hold the same card as the argument.
void Q3D_CARDS(std::string_view card, bool& found) {
  found = true;
  Q3D_SETTINGS& s = q3d;
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name, word;
  // Steps over the card's own name so that the next read yields its value.
  r.next(name);
  auto real = [&](float& v) {
    const int st = r.next(v);
    CARD_VALUE_STATUS(st);
  };
  auto integer = [&](int& v) {
    const int st = r.next(v);
    CARD_VALUE_STATUS(st);
  };
  auto onoff = [&](bool& b) {
    int status = 0;
    CARD_ONOFF(b, status);
  };
  auto choice = [&](int& v, std::initializer_list<const char*> words) {
    r.next(word);
    const int k = word_index(word, words);
    // An unknown word leaves the setting as it was; SURFACE on WAVE_EFFECTIVE_VELOCITY stores 2.
    if (k >= 0) v = k;
  };
  if (is_one_of(card, {"QUASI3D_MODE", "Q3D_MODE"})) onoff(s.QUASI3D_MODE);
  else if (card == "QUASI3D_TO_FLOW") onoff(s.QUASI3D_TO_FLOW);
  else if (is_one_of(card, {"QUASI3D_WAVE_CURRENT", "QUASI3D_WAVE_CURRENT_INTERACTION", "WAVE_CUR_DEV_INTER"}))
    onoff(s.QUASI3D_WAVE_CURRENT);
  else if (card == "WAVE_CUR_DEV_INTER_FACTOR") {
    real(s.WAVE_CUR_DEV_INTER_FACTOR);
    // A positive factor also switches the interaction on, but a zero factor does not switch it
    // off.
    if (s.WAVE_CUR_DEV_INTER_FACTOR > 0.0f) s.QUASI3D_WAVE_CURRENT = true;
  } else if (card == "WAVE_EFFECTIVE_VELOCITY")
    choice(s.WAVE_EFFECTIVE_VELOCITY, {"NONE", "MEAN", "SURFACE", "WEIGHTED"});
  else if (card == "STREAMWISE_PROFILE") choice(s.STREAMWISE_PROFILE, {"NONE", "LOG", "POWER"});
  else if (card == "TRANSVERSE_PROFILE") choice(s.TRANSVERSE_PROFILE, {"NONE", "LINEAR"});
  else if (card == "SURFZONE_PROFILE") choice(s.SURFZONE_PROFILE, {"NONE", "QUAD", "LOG"});
  else if (is_one_of(card, {"EDDY_VISCOSITY_VERTICAL_SLOPE", "EDDY_VISCOSITY_VERTICAL_SLOPE_BASE"}))
    real(s.EDDY_VISCOSITY_VERTICAL_SLOPE_BASE);
  else if (is_one_of(card, {"EDDY_VISCOSITY_VERTICAL_SLOPE_COEF", "EDDY_VISCOSITY_VERTICAL_SLOPE_COEFF"}))
    real(s.EDDY_VISCOSITY_VERTICAL_SLOPE_COEF);
  else if (card == "EDDY_VISCOSITY_VERTICAL_SHEAR") real(s.EDDY_VISCOSITY_VERTICAL_SHEAR);
  else if (card == "EDDY_VISCOSITY_VERTICAL_CELERITY") real(s.EDDY_VISCOSITY_VERTICAL_CELERITY);
  else if (is_one_of(card, {"EDDY_VISCOSITY_VERTICAL_BASE", "EDDY_VISCOSITY_VERTICAL_CONSTANT",
                            "EDDY_VISCOSITY_VERTICAL_BACKGROUND"}))
    real(s.EDDY_VISCOSITY_VERTICAL_BASE);
  else if (is_one_of(card, {"EDDY_VISCOSITY_VERTICAL_EFFICIENCY", "EDDY_VISCOSITY_VERTICAL_EFF"}))
    real(s.EDDY_VISCOSITY_VERTICAL_EFFICIENCY);
  else if (is_one_of(card, {"VERTICAL_GRID_NUMBER", "VERTICAL_GRID_NUMBER_STATION",
                            "STATION_VERTICAL_GRID_NUMBER", "SAVEPOINT_VERTICAL_GRID_NUMBER"}))
    integer(s.VERTICAL_GRID_NUMBER);
  else if (is_one_of(card, {"VERTICAL_GRID_NUMBER_LAYERS", "GLOBAL_VERTICAL_GRID_NUMBER",
                            "VERTICAL_LAYERS_NUMBER", "QUASI3D_LAYERS"}))
    integer(s.QUASI3D_LAYERS);
  else
    found = false;
}

void Q3D_SUMMARY() {
  if (!q3d.QUASI3D_MODE) return;
  const Q3D_SETTINGS& s = q3d;
  DIAG_MESSAGE("  Quasi-3D Mode:                  ON  (BETA)");
  DIAG_MESSAGE(std::string("    Q3D to 2DH Interaction:       ") + (s.QUASI3D_TO_FLOW ? "ON" : "OFF"));
  DIAG_MESSAGE(std::string("    Wave-Current Interaction:     ") + (s.QUASI3D_WAVE_CURRENT ? "ON" : "OFF"));
  DIAG_MESSAGE("    Vertical Viscosity Base:      " + fmt_E(s.EDDY_VISCOSITY_VERTICAL_BASE, 10, 3));
  DIAG_MESSAGE("    Vertical Viscosity Shear:     " + fmt_F(s.EDDY_VISCOSITY_VERTICAL_SHEAR, 8, 4));
}

void Q3D_SURFACE_SHEAR_VELOCITY(int i, float& tsx, float& tsy, float& us_s) {
  tsx = 0.0f;
  tsy = 0.0f;
  const float g = flow_settings.GRAVITY, rho = flow_settings.WATER_DENSITY;
  if (flow_waves_present() && flow_hooks.wave_fields) {
    const FLOW_WAVE_FIELDS w = flow_hooks.wave_fields();
    if (w.Whgt && w.wdiss && w.wunitx && w.wunity) {
      const float h = flow.h(i);
      // Root-mean-square amplitude of a sinusoidal wave relative to depth: a 2 m height in 5 m of
      // water gives 0.707 / 5 = 0.141.
      const float a = (w.Whgt[i - 1] * 0.5f / 1.4142135f) / h;
      const float c = std::sqrt(g * h);
      const float er = w.Er ? w.Er[i - 1] : 0.0f;
      // The roller_alpha share of the forcing comes from the roller energy and the rest directly
      // from wdiss; dividing by the shallow-water celerity c turns the energy loss into a stress.
      const float S = q3d.EDDY_VISCOSITY_VERTICAL_EFFICIENCY *
                      (g * w.roller_alpha * w.roller_beta * er + (1.0f - w.roller_alpha) * w.wdiss[i - 1]) / c;
      tsx = w.wunitx[i - 1] * S * a;
      tsy = w.wunity[i - 1] * S * a;
    }
  }
  // The hook receives the stress with the wave part already in it, so it has to run after the wave
  // block and before us_s is taken.
  if (flow_hooks.WIND_SURFACE_STRESS) flow_hooks.WIND_SURFACE_STRESS(i, tsx, tsy);
  // Square root of stress magnitude over density: 0.1 N/m2 at 1000 kg/m3 gives 0.01 m/s.
  us_s = std::sqrt(std::sqrt(tsx * tsx + tsy * tsy) / rho);
}

float Q3D_VERTICAL_VISCOSITY(float h, float tb, float us_s) {
  const Q3D_SETTINGS& s = q3d;
  return s.EDDY_VISCOSITY_VERTICAL_BASE +
         h * (s.EDDY_VISCOSITY_VERTICAL_CELERITY * std::sqrt(flow_settings.GRAVITY * h) +
              s.EDDY_VISCOSITY_VERTICAL_SHEAR * (tb + us_s));
}

void Q3D_CELL_PROFILE(int i, std::span<const float> z, int& type, Q3D_PROFILE_OUT& out,
                      std::span<float> uprof, std::span<float> vprof) {
  // The shortest span bounds every loop below; entries past it are left unwritten.
  const std::size_t nz = std::min({z.size(), uprof.size(), vprof.size()});
  if (flow.iwet(i) == 0) {
    std::fill(uprof.begin(), uprof.begin() + nz, 0.0f);
    std::fill(vprof.begin(), vprof.begin() + nz, 0.0f);
    return;
  }
  out = Q3D_PROFILE_OUT{};
  // Stays 0, with uprof and vprof unwritten, if neither the surf-zone branch nor a streamwise
  // shape applies.
  type = 0;
  const float h = flow.h(i), rho = flow_settings.WATER_DENSITY;
  out.du = flow.u(i) - flow.us(i);
  out.dv = flow.v(i) - flow.vs(i);
  // The floor keeps the division defined in still water, where both stress components then come
  // out zero.
  const float m = std::max(std::sqrt(out.du * out.du + out.dv * out.dv), 1.0e-8f);
  const float taub = fric.taub(i);
  out.tbx = taub * out.du / m;
  out.tby = taub * out.dv / m;
  if (flow_hooks.WIND_DRAG_FACTOR) out.wind_drag = flow_hooks.WIND_DRAG_FACTOR(i);
  // Relative height, 0 at the bed and 1 at the surface; points above the water take the surface
  // value.
  auto sigma = [&](std::size_t k) { return std::clamp(z[k] / h, 0.0f, 1.0f); };

  FLOW_WAVE_FIELDS w;
  if (flow_waves_present() && flow_hooks.wave_fields) w = flow_hooks.wave_fields();
  if (w.wdiss) {
    if (fric.FLOW_BBL_STREAMING && w.Worbrep && w.Wper && w.wunitx && w.wunity && w.Wlen) {
      const float st = FRIC_WAVE_BED_LOSS(rho, fric.z0(i), w.Worbrep[i - 1], w.Wper[i - 1], w.Wlen[i - 1]);
      out.tbx -= st * w.wunitx[i - 1];
      out.tby -= st * w.wunity[i - 1];
    }
    // Above this dissipation the surf-zone shape replaces the streamwise one, and the early return
    // leaves z0_ratio at 0.
    if (w.wdiss[i - 1] > 0.001f) {
      float us_s = 0.0f;
      Q3D_SURFACE_SHEAR_VELOCITY(i, out.tsx, out.tsy, us_s);
      out.nu = Q3D_VERTICAL_VISCOSITY(h, taub, us_s);
      // Only the divisor is floored; out.nu reports the value as computed.
      const float nu = std::max(out.nu, 1.0e-8f);
      // Quadratic shape of a constant viscosity (the logarithmic surf-zone
      // shape uses the same depth mean).
      type = q3d.SURFZONE_PROFILE == 1 ? 3 : 4;
      // With constant viscosity and a stress varying linearly from bed to surface, integrating the
      // shear gives a quadratic in s: b carries the bed stress and a half the difference between
      // surface and bed.
      const float ax = (out.tsx - out.tbx) * h / (2.0f * rho * nu), bx = out.tbx * h / (rho * nu);
      const float ay = (out.tsy - out.tby) * h / (2.0f * rho * nu), by = out.tby * h / (rho * nu);
      // Only the x coefficients are reported.
      out.coef_a = ax;
      out.coef_b = bx;
      for (std::size_t k = 0; k < nz; ++k) {
        const float s = sigma(k);
        // 1/3 and 1/2 are the depth means of s squared and s, so the added terms average to zero
        // and the mean stays du.
        uprof[k] = out.du + ax * (s * s - 1.0f / 3.0f) + bx * (s - 0.5f);
        vprof[k] = out.dv + ay * (s * s - 1.0f / 3.0f) + by * (s - 0.5f);
      }
      return;
    }
  }
  out.z0_ratio = FRIC_Z0_RATIO(fric.uelwc(i), flow.uv(i), fric.cfrict(i));
  if (q3d.STREAMWISE_PROFILE == 1) {
    // Logarithmic profile with depth mean (du, dv).
    type = 1;
    const float z0 = out.z0_ratio;
    // Depth mean of ln(s / z0), leaving out a small term of order z0. For z0 = 0.001 it is 5.908,
    // so the surface factor is 6.908 / 5.908 = 1.17.
    const float mean = std::log(1.0f / z0) - 1.0f;
    for (std::size_t k = 0; k < nz; ++k) {
      // Raising s to at least z0 makes the logarithm, and so the velocity, zero at and below the
      // roughness height.
      const float f = std::log(std::max(sigma(k), z0) / z0) / mean;
      uprof[k] = out.du * f;
      vprof[k] = out.dv * f;
    }
  } else if (q3d.STREAMWISE_PROFILE == 2) {
    // Power-law profile with the exponent of the drag, depth mean (du, dv).
    type = 2;
    // A drag coefficient of 0.0025 gives p = 0.05 / 0.4 = 0.125; the floor keeps p above zero, so
    // the velocity still vanishes at the bed.
    const float p = std::sqrt(std::max(fric.cfrict(i), 1.0e-6f)) / 0.4f;
    for (std::size_t k = 0; k < nz; ++k) {
      // The depth mean of s^p is 1 / (1 + p), which the leading factor cancels.
      const float f = (1.0f + p) * std::pow(sigma(k), p);
      uprof[k] = out.du * f;
      vprof[k] = out.dv * f;
    }
  }
}

}  // namespace vrx
