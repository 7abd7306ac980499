// Constant waves: one height, period and direction over the whole flow grid.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "coupling/coupling.h"
#include "coupling/wave_formulas.h"
#include "base/cards.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

constexpr float kDeg2Rad = 0.017453292f;
// Below this depth a cell has no wave length of its own: 10 m and no orbital
// motion.
constexpr float kMinDepth = 0.01f;

// The physical ranges of the constant-wave cards (m, s, degrees): a period
// of 0 would give waves of no length.
constexpr VALUE_RANGE kConstHeight{0.0, 100.0, "wave height (m)"};
constexpr VALUE_RANGE kConstPeriod{0.01, 1000.0, "wave period (s)"};
constexpr VALUE_RANGE kConstDirection{-360.0, 360.0, "wave direction (deg)"};

bool wave_const_is_any(std::string_view c, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), c) != names.end();
}

}  // namespace

void WAVE_CONST_DEFAULTS() {
  STEERING_DATA& s = steering;
  s.const_wave_on = false;
  s.const_wave_height = 0.08f;
  s.const_wave_period = 1.5f;
  s.const_wave_direction = 0.0f;
}

void WAVE_CONST_CARDS(std::string_view c, bool& found) {
  STEERING_DATA& s = steering;
  int status = 0;
  found = true;
  if (wave_const_is_any(c, {"CONSTANT_WAVE_HEIGHT", "WAVE_HEIGHT_CONSTANT",
                 "SIGNIFICANT_WAVE_HEIGHT_CONSTANT"})) {
    CARD_VALUE_UNITS("m", "m", s.const_wave_height, status, &kConstHeight);
  } else if (wave_const_is_any(c, {"CONSTANT_WAVE_PERIOD", "WAVE_PERIOD_CONSTANT",
                        "PEAK_WAVE_PERIOD_CONSTANT"})) {
    CARD_VALUE_UNITS("s", "s", s.const_wave_period, status, &kConstPeriod);
  } else if (wave_const_is_any(c, {"CONSTANT_WAVE_DIRECTION", "WAVE_DIRECTION_CONSTANT",
                        "MEAN_WAVE_DIRECTION_CONSTANT"})) {
    CARD_VALUE_UNITS("deg", "deg", s.const_wave_direction, status, &kConstDirection);
  } else {
    found = false;
    return;
  }
  s.const_wave_on = true;
}

void WAVE_CONST_SUMMARY() {
  const STEERING_DATA& s = steering;
  if (!s.const_wave_on) return;
  DIAG_MESSAGE("", "Constant Waves:",
               "  Significant wave height:   " + fmt_F(s.const_wave_height, 8, 2) + " m",
               "  Peak wave period:          " + fmt_F(s.const_wave_period, 8, 2) + " s",
               "  Mean wave direction:       " + fmt_F(s.const_wave_direction, 8, 2) + " deg");
}

void WAVE_CONST_FIELDS() {
  STEERING_DATA& s = steering;
  s.run_mode = 5;
  WAVE_FORCING_ALLOC();
  WAVE_FORCING& w = wave_forcing;
  // The direction in the flow grid's axes: the same angle turns the unit
  // vector and rides in Wang, so friction, output and wave length agree.
  // The angle is wrapped to (-180, 180] degrees.
  float d = std::fmod(s.const_wave_direction - grid_settings.GRID_ROTATION, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  const float a = d * kDeg2Rad;
  const float ca = std::cos(a), sa = std::sin(a);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    w.Whgt(i) = s.const_wave_height;
    w.Wper(i) = s.const_wave_period;
    w.Wang(i) = a;
    w.wunitx(i) = ca;
    w.wunity(i) = sa;
    w.wdiss(i) = 0.0f;
    w.wbrk(i) = 0.0f;
    w.wavestrx(i) = 0.0f;
    w.wavestry(i) = 0.0f;
    w.roller(i) = 0.0f;
  }
  WAVE_CONST_ORBITAL();
}

void WAVE_CONST_ORBITAL() {
  const STEERING_DATA& s = steering;
  WAVE_FORCING& w = wave_forcing;
  const float g = flow_settings.GRAVITY;
  const float omega = 6.2831855f / s.const_wave_period;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    w.Worbrep(i) = 0.0f;
    w.Worb(i) = 0.0f;
    w.Wlen(i) = 10.0f;
    const float h = flow.h(i);
    if (!(s.const_wave_height > 0.0f) || !(h > kMinDepth)) continue;
    w.Wlen(i) = WAVE_LENGTH_CURRENT(omega, w.Wang(i), h, flow.u(i), flow.v(i), 0.001f);
    w.Worb(i) = WAVE_ORBVEL_MONO(h, w.Whgt(i), w.Wper(i), w.Wlen(i));
    w.Worbrep(i) = WAVE_TANH_PARAM(g, h, w.Whgt(i), w.Wper(i));
  }
}

}  // namespace vrx
