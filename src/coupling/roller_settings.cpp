// The roller's settings: defaults, cards, summary, the check of the run mode
// and the set-up of its spans and fields on the wave grid.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

bool is_any(std::string_view c, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), c) != names.end();
}

// The value after the card name, as a free-format read takes it.
std::string card_word() {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name, v;
  r.next(name);
  if (r.next(v) != 0) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
  return v;
}

float card_real(const VALUE_RANGE* range = nullptr) {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name;
  float v = 0.0f;
  r.next(name);
  const int st = r.next(v);
  CARD_VALUE_STATUS(st);
  if (range) CARD_RANGE_CHECK(v, *range);
  return v;
}

// The physical ranges of the roller's coefficients: the efficiency is the
// share of the breaking dissipation that feeds the roller.
constexpr VALUE_RANGE kRollerDiss{0.0, 10.0, "roller dissipation coefficient"};
constexpr VALUE_RANGE kRollerEfficiency{0.0, 1.0, "roller efficiency (a share from 0 to 1)"};
constexpr VALUE_RANGE kRollerTolerance{0.0, 1.0e6, "roller norm tolerance"};

// LAX... is Lax-Wendroff, UPWIND2... or SOU... second-order upwind, any
// other word first-order upwind; compared as written.
int scheme_of(std::string_view w) {
  if (w.substr(0, 3) == "LAX") return 2;
  if (w.substr(0, 7) == "UPWIND2" || w.substr(0, 3) == "SOU") return 3;
  return 1;
}

// Centred and forward spans of one axis from its cell centres.
void spans(const Array1<float>& xc, int n, float width, Array1<float>& dc, Array1<float>& df) {
  dc.assign(n, 0.0f);
  df.assign(n, 0.0f);
  if (n < 2) {
    // A single column has no second centre: its own width serves as both.
    if (n == 1) dc(1) = df(1) = width;
    return;
  }
  dc(1) = xc(2) - xc(1);
  dc(n) = xc(n) - xc(n - 1);
  for (int i = 2; i < n; ++i) dc(i) = xc(i + 1) - xc(i - 1);
  for (int i = 1; i < n; ++i) df(i) = xc(i + 1) - xc(i);
  df(n) = df(n - 1);
}

}  // namespace

void ROLLER_DEFAULTS() { roller_data = ROLLER_DATA{}; }

void ROLLER_CARDS(std::string_view c, bool& found) {
  ROLLER_DATA& r = roller_data;
  found = true;
  if (is_any(c, {"CALC_ROLLER", "SURFACE_ROLLER", "ROLLER"})) {
    // An unreadable switch has been reported by the reader; the card is
    // still this area's.
    int status = 0;
    CARD_ONOFF(r.roller_on, status);
  } else if (is_any(c, {"ROLLER_DISSIPATION_COEFFICIENT", "ROLLER_DISSIPATION_COEF"})) {
    r.roller_diss_coef = card_real(&kRollerDiss);
  } else if (is_any(c, {"ROLLER_EFFICIENCY_COEFFICIENT", "ROLLER_EFFICIENCY_COEF"})) {
    r.roller_efficiency = card_real(&kRollerEfficiency);
  } else if (c == "ROLLER_NORM_TOLERANCE") {
    r.roller_tol = card_real(&kRollerTolerance);
  } else if (is_any(c, {"ROLLER_SCHEME", "ROLLER_TRANSPORT_SCHEME", "ROLLER_ADVECTION_SCHEME"})) {
    r.roller_scheme = scheme_of(card_word());
  } else if (is_any(c, {"ROLLER_COURANT", "ROLLER_COURANT_NUMBER"})) {
    // At most 1, then at least 0.01 (a NaN ends as 0.01 too).
    const float v = card_real();
    const float hi = v > 1.0f ? 1.0f : v;
    r.roller_courant = hi >= 0.01f ? hi : 0.01f;
  } else {
    found = false;
  }
}

void ROLLER_SUMMARY() {
  const ROLLER_DATA& r = roller_data;
  if (!r.roller_on) {
    DIAG_MESSAGE("", "Roller Model:                   OFF");
    return;
  }
  const char* scheme = r.roller_scheme == 1   ? "UPWIND1"
                       : r.roller_scheme == 2 ? "LAX"
                                              : "UPWIND2";
  DIAG_MESSAGE("", "Roller Model:                   ON",
               std::string("  Mass Flux:                    ") +
                   (flow_settings.ROLLER_MASS_FLUX ? "ON" : "OFF"),
               "  Dissipation Coefficient:     " + fmt_F(r.roller_diss_coef, 6, 2),
               "  Wave Breaking Efficiency:    " + fmt_F(r.roller_efficiency, 6, 2),
               "  Courant Number:              " + fmt_F(r.roller_courant, 6, 2),
               std::string("  Transport Scheme:             ") + scheme);
}

void ROLLER_RUN_MODE_CHECK() {
  const STEERING_DATA& s = steering;
  if (s.run_mode == 3 && !s.const_wave_on) return;
  ROLLER_DATA& r = roller_data;
  bool& mass_flux = flow_settings.ROLLER_MASS_FLUX;
  if (r.roller_on && mass_flux)
    DIAG_WARNING("Roller model needs inline wave runs - roller turned off",
                 "  Ignoring roller mass flux.");
  else if (r.roller_on)
    DIAG_WARNING("Roller model needs inline wave runs - roller turned off");
  else if (mass_flux)
    DIAG_WARNING("Roller mass flux needs inline wave runs and the roller model",
                 "  Ignoring roller mass flux.");
  r.roller_on = false;
  mass_flux = false;
}

void ROLLER_INIT() {
  ROLLER_DATA& r = roller_data;
  const STEERING_DATA& s = steering;
  const STEERING_WAVE_ARRAYS& a = steering_wave;
  const int nx = s.wave_nx, ny = s.wave_ny;
  const float wx = a.wg_dx.empty() ? 1.0f : a.wg_dx(1), wy = a.wg_dy.empty() ? 1.0f : a.wg_dy(1);
  spans(a.wg_xc, nx, wx, r.roller_dxc, r.roller_dxf);
  spans(a.wg_yc, ny, wy, r.roller_dyc, r.roller_dyf);
  bool& mass_flux = flow_settings.ROLLER_MASS_FLUX;
  if (mass_flux && !r.roller_on)
    DIAG_WARNING("Roller mass flux turned on but roller model turned off",
                 "  Ignoring roller mass flux.");
  if (!r.roller_on) {
    mass_flux = false;
    return;
  }
  for (Array2<float>* f : {&r.roller_energy, &r.roller_strx, &r.roller_stry, &r.roller_diss})
    f->assign(nx, ny, 0.0f);
  const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  ROLLER_WORK& w = r.work;
  for (std::vector<float>* f : {&w.E, &w.D, &w.Q, &w.cel, &w.cx, &w.cy}) f->assign(n, 0.0f);
  w.active.assign(n, 0);
  // The roller's stresses and dissipation on the flow cells, for the output.
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  for (Array1<float>* f : {&roller_flow.rollstrx, &roller_flow.rollstry, &roller_flow.rolldiss})
    f->assign(nd, 0.0f);
}

}  // namespace vrx
