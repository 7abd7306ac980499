// The flow state to the wave grid before a wave run.
//
// Each field goes through the flow-to-wave operator into a work field that
// starts as "untouched" (NaN): afterwards a wave cell is untouched (outside
// the stencil's reach), filled (its stencil holds no wet flow cell) or holds
// a flow value. A filled cell is dry for this wave run: its water level is
// the still water's (STEERING_STILL_LEVEL) or, where that would cover it,
// its bed's; its current 0, and its depth is not written, so no fill value
// ever enters the arithmetic or reaches the wave model. An untouched cell takes what the rule gives
// without a flow value: the still water (rule 1) or that plus the tide
// difference (rule 3), current 0, the start-up depth.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "coupling/coupling.h"
#include "grid/grid_data.h"
#include "grid/grid_inputs.h"
#include "grid/level_datum.h"
#include "interp/grid_transfer.h"
#include "wave/wave_grid_data.h"
#include "wave/wave_model.h"

namespace vrx {

namespace {

constexpr float kFill = -999.0f;

inline bool untouched(float v) { return std::isnan(v); }
inline bool filled(float v) { return v == kFill; }

}  // namespace

void SETWAVE() {
  const STEERING_DATA& s = steering;
  STEERING_WAVE_ARRAYS& a = steering_wave;
  WAVE_FORCING& f = wave_forcing;
  const int nx = s.wave_nx, ny = s.wave_ny, nd = grid_sizes.NCELLS_D;
  const long nw = static_cast<long>(nx) * ny;
  const float dry = flow_settings.DRYING_DEPTH;
  const Array1<int>& iwet = flow.iwet;
  screen_line("");
  screen_line(" Starting flow-to-wave interpolation");

  // Wet share of each wave cell's stencil since the last wave run.
  Array2<float> W(nx, ny, 1.0f);
  INTERP_SCAL_TEL2CART(f.Wwet, iwet, a.flwav_idx, a.flwav_w, W, kFill, 0);
  // Cells made dry by a filled field.
  Array2<char> gone(nx, ny, 0);
  Array1<float> F(static_cast<std::size_t>(nd), 0.0f);

  // Bed: rule 1 the flow's depth, rule 3 the depth of the time-varying
  // bathymetry at the flow's time (the flow's depth without one), both
  // blended with the start-up depth in the band beyond the flow grid; rule
  // 2 the start-up depth less the flow bed's rise since the start.
  const int zr = s.zb_rule;
  if (zr >= 1 && zr <= 3 && a.wg_dep0.n1() == static_cast<std::size_t>(nx)) {
    const bool change = zr == 2;
    const bool have_zb0 = bathy_update.zb0.size() == grid.zb.size();
    if (zr == 3 && bathy_update.bupd_on && have_zb0) {
      GEO_BATHY_UPDATE(std::span<float>(F.data(), F.size()), 1);
    } else {
      for (int c = 1; c <= nd; ++c)
        F(c) = change ? grid.zb(c) - (have_zb0 ? bathy_update.zb0(c) : grid.zb(c)) : -grid.zb(c);
    }
    Array2<float> T = change ? Array2<float>(nx, ny, NAN) : a.wg_dep0;
    INTERP_SCAL_TEL2CART(F, iwet, a.flwav_idx, a.flwav_w, T, kFill, change ? 1 : 2);
#pragma omp parallel for schedule(static) if (nw >= kParallelMinCells)
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) {
        const float t = T(i, j), d0 = a.wg_dep0(i, j);
        if (filled(t)) {
          a.wg_dep(i, j) = d0;
          gone(i, j) = 1;
        } else if (change) {
          a.wg_dep(i, j) = untouched(t) ? d0 : d0 - t;
        } else {
          a.wg_dep(i, j) = t;
        }
      }
  }

  // Water level.
  const int wr = s.wse_rule;
  const float tide = s.tide_wave_time - s.tide_flow_time;
  // Levels are held above the flow's reference height: the user's datum
  // is LEVEL_IN(0). A cell outside the flow's reach, and a dry one, stands
  // in the still water (STEERING_STILL_LEVEL; the first wave run's without
  // a wet cell).
  const float still = STEERING_STILL_LEVEL(&iwet, wave_settings.rest_level);
  if (wr == 0) {
    DIAG_MESSAGE("   wse(wave_time,wave_grid) = 0.0 m");
    std::fill(a.wg_eta.data(), a.wg_eta.data() + nw, LEVEL_IN(0.0));
  } else if (wr == 2) {
    std::fill(a.wg_eta.data(), a.wg_eta.data() + nw, s.tide_wave_time);
  } else {
    const bool with_tide = wr != 1;
    if (with_tide) {
      DIAG_MESSAGE("   wse(wave_time,wave_grid) = wse(flow_time,flow_grid)",
                   "            + tide(wave_time) - tide(flow_time)",
                   free_line("   tide(flow_time) = " + free_real(s.tide_flow_time) +
                             " tide(wave_time) = " + free_real(s.tide_wave_time) + " m"));
    } else {
      DIAG_MESSAGE("   wse(wave_time,wave_grid) = wse(flow_time,flow_grid)");
    }
    Array2<float> T(nx, ny, NAN);
    INTERP_SCAL_TEL2CART(flow.p, iwet, a.flwav_idx, a.flwav_w, T, kFill, 3);
    const float rg = flow_settings.gravinv;
    const float off = with_tide ? tide : 0.0f;
#pragma omp parallel for schedule(static) if (nw >= kParallelMinCells)
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) {
        const float t = T(i, j);
        if (filled(t)) {
          gone(i, j) = 1;
          a.wg_eta(i, j) = still;
        } else {
          a.wg_eta(i, j) = (untouched(t) ? still : t * rg) + off;
        }
      }
  }

  // Current, turned from the flow grid's axes into the wave grid's.
  const int vr = s.vel_rule;
  if (vr == 0) {
    DIAG_MESSAGE("   vel(wave_time,wave_grid)=0.0");
    std::fill(a.wg_u.data(), a.wg_u.data() + nw, 0.0f);
    std::fill(a.wg_v.data(), a.wg_v.data() + nw, 0.0f);
  } else if (vr == 1) {
    DIAG_MESSAGE("   vel(wave_time,wave_grid)=vel(flow_time,flow_grid)");
    const bool flux = flow.us.size() == static_cast<std::size_t>(nd) &&
                      flow.vs.size() == static_cast<std::size_t>(nd);
#pragma omp parallel for schedule(static) if (nd >= kParallelMinCells)
    for (int c = 1; c <= nd; ++c) {
      f.ucur(c) = flow.u(c) - (flux ? flow.us(c) : 0.0f);
      f.vcur(c) = flow.v(c) - (flux ? flow.vs(c) : 0.0f);
    }
    Array2<float> U(nx, ny, NAN), V(nx, ny, NAN);
    INTERP_VEC_TEL2CART(f.ucur, f.vcur, iwet, a.flwav_idx, a.flwav_w, U, V, kFill, 1);
    const float th = (grid_settings.GRID_ROTATION - s.wave_angle) * 0.0174532924f;
    const float ct = std::cos(th), st = std::sin(th);
#pragma omp parallel for schedule(static) if (nw >= kParallelMinCells)
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) {
        const float u = U(i, j), v = V(i, j);
        if (filled(u) || filled(v)) {
          gone(i, j) = 1;
          a.wg_u(i, j) = a.wg_v(i, j) = 0.0f;
        } else if (untouched(u) || untouched(v)) {
          a.wg_u(i, j) = a.wg_v(i, j) = 0.0f;
        } else {
          a.wg_u(i, j) = ct * u - st * v;
          a.wg_v(i, j) = st * u + ct * v;
        }
      }
  }

  // Dry cells, and what the wave model receives: a dry cell's level is
  // the still water's where that stands below its bed, else its bed's (no
  // water over it).
  WAVE_GRID_DATA& wv = wave;
  const bool to_model = wv.eta.n1() == static_cast<std::size_t>(nx) &&
                        wv.eta.n2() == static_cast<std::size_t>(ny);
  const bool bed_to_model = to_model && wv.dep0.n1() == static_cast<std::size_t>(nx);
#pragma omp parallel for schedule(static) if (nw >= kParallelMinCells)
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      const float d = a.wg_dep(i, j), e = a.wg_eta(i, j);
      float P = W(i, j);
      if (gone(i, j) || d + e < dry || P < 0.001f) {
        a.wg_h(i, j) = 1.0e-5f;
        a.wg_eta(i, j) = std::min(still, -(bed_to_model ? wv.dep0(i, j) : d));
        a.wg_u(i, j) = a.wg_v(i, j) = 0.0f;
        P = 0.0f;
      } else {
        a.wg_h(i, j) = d + e;
      }
      if (to_model) {
        wv.eta(i, j) = a.wg_eta(i, j);
        wv.ucur0(i, j) = a.wg_u(i, j);
        wv.vcur0(i, j) = a.wg_v(i, j);
      }
      if (bed_to_model && zr > 0 && P > 0.95f) wv.dep0(i, j) = d;
    }
  screen_line(" Flow-to-wave interpolation complete");
  screen_line("");
}

}  // namespace vrx
