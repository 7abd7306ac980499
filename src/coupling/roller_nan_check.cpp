// Check of the wave forcing on the flow cells (a diagnostic beside the
// roller; no run calls it): the radiation stresses of linear wave theory,
//   Sxx = E (n (ux^2 + 1) - 1/2), Syy = E (n (uy^2 + 1) - 1/2), Sxy = E n ux uy,
// with E = g H^2 / 16 and n the ratio of group to phase speed, and the
// forcing as minus their divergence. A cell whose forcing is not a number
// or above 10 m^2/s^2 in magnitude is reported with its wave state.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "discretisation/discretisation.h"
#include "grid/grid_data.h"

namespace vrx {

int WAVE_NAN_CHECK() {
  const WAVE_FORCING& w = wave_forcing;
  const int na = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  const float g = flow_settings.GRAVITY;
  // Every cell, ghosts included, since the derivative operators read the
  // neighbours; a cell without a wave length counts as deep water.
  Array1<float> sxx(nd, 0.0f), sxy(nd, 0.0f), syy(nd, 0.0f);
  for (int i = 1; i <= nd; ++i) {
    const float L = w.Wlen(i);
    const float kh = L > 0.0f ? std::min(6.2831855f * flow.h(i) / L, 10.0f) : 10.0f;
    const float n = kh > 0.0f ? 0.5f + kh / std::sinh(2.0f * kh) : 1.0f;
    const float E = g / 16.0f * w.Whgt(i) * w.Whgt(i);
    const float ux = w.wunitx(i), uy = w.wunity(i);
    sxx(i) = E * (n * (ux * ux + 1.0f) - 0.5f);
    syy(i) = E * (n * (uy * uy + 1.0f) - 0.5f);
    sxy(i) = E * n * ux * uy;
  }
  int bad = 0;
  auto rec = [](const char* label, const std::string& v) { screen_line(free_line(label + v)); };
  for (int i = 1; i <= na; ++i) {
    const float fx = -(DER_DX_CELL(DER_OP_FLOW, i, sxx) + DER_DY_CELL(DER_OP_FLOW, i, sxy));
    const float fy = -(DER_DX_CELL(DER_OP_FLOW, i, sxy) + DER_DY_CELL(DER_OP_FLOW, i, syy));
    if (!(std::isnan(fx) || std::isnan(fy) || std::fabs(fx) > 10.0f || std::fabs(fy) > 10.0f))
      continue;
    ++bad;
    screen_line(free_line("ERROR: Found NaN"));
    rec("i:          ", free_int(i));
    rec("h(i):       ", free_real(flow.h(i)));
    rec("wavstrx(i): ", free_real(fx));
    rec("wavstry(i): ", free_real(fy));
    rec("whgt(i):    ", free_real(w.Whgt(i)));
    rec("wunitx(i):  ", free_real(w.wunitx(i)));
    rec("wunity(i):  ", free_real(w.wunity(i)));
    rec("wlen(i):    ", free_real(w.Wlen(i)));
    rec("wper(i):    ", free_real(w.Wper(i)));
    rec("Sxx(i):     ", free_real(sxx(i)));
    rec("Sxy(i):     ", free_real(sxy(i)));
    rec("Syy(i):     ", free_real(syy(i)));
  }
  return bad;
}

}  // namespace vrx
