// The wave forcing fitted to the flow's present depth and wet cells at every
// flow step, the wave mass flux (Stokes transport) on the wave grid after a
// wave run, and the centre spans of the wave grid that its differences use.
#include <algorithm>
#include <cmath>

#include "base/threads.h"
#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "coupling/wave_formulas.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "wave/wave_grid_data.h"
#include "wave/wave_solver.h"

namespace vrx {

void WAVE_WETDRY() {
  const int mode = steering.run_mode;
  if (mode != 3 && mode != 4) return;
  WAVE_FORCING& w = wave_forcing;
  FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  const float g = flow_settings.GRAVITY, rho = flow_settings.WATER_DENSITY;
  const float twopi = 6.2831855f;
  const bool flux = flow_settings.WAVE_FLUX;
  const bool rol = roller_data.roller_on && flow_settings.ROLLER_MASS_FLUX &&
                   w.roller.size() >= static_cast<std::size_t>(n);
#pragma omp parallel if (n >= kParallelMinHeavyCells)
  {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      const float h = f.h(i);
      // The blend floors the period at 1 s; a period of 0 or not a number
      // from elsewhere counts as 1 s rather than an infinite frequency.
      const float T = w.Wper(i) > 0.0f ? w.Wper(i) : 1.0f;
      float H = std::min(w.Whgt(i), 0.88f * h);
      float cp, cg, sig, k;
      WAVE_DISPERSION(w.Wang(i), h, f.u(i), f.v(i), twopi / T, cp, cg, sig, k);
      const float m = static_cast<float>(f.iwet(i));
      w.wavestrx(i) *= m;
      w.wavestry(i) *= m;
      H *= m;
      w.Whgt(i) = H;
      w.Wlen(i) = twopi / k;
      w.Worb(i) = WAVE_ORBVEL_MONO(h, H, T, w.Wlen(i));
      w.Worbrep(i) = WAVE_TANH_PARAM(g, h, H, T);
    }
    if (flux) {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        const float T = w.Wper(i) > 0.0f ? w.Wper(i) : 1.0f;
        const float c = w.Wlen(i) / T;
        const float m = static_cast<float>(f.iwet(i));
        const float H = w.Whgt(i);
        float q;
        if (rol) {
          w.roller(i) = m * w.roller(i);
          q = m * (g / 16.0f * H * H + w.roller(i) / rho) / (f.h(i) * c);
        } else {
          q = m * (g / 16.0f) * H * H / (f.h(i) * c);
        }
        f.us(i) = w.wunitx(i) * q;
        f.vs(i) = w.wunity(i) * q;
      }
    }
  }
  if (sed_params.sedtrans) {
#pragma omp parallel for schedule(static) if (n >= kParallelMinVector)
    for (int i = 1; i <= n; ++i) w.Wwet(i) = std::max(w.Wwet(i), static_cast<float>(f.iwet(i)));
  }
}

void WAVE_SPANS() {
  const STEERING_DATA& s = steering;
  const STEERING_WAVE_ARRAYS& a = steering_wave;
  WAVE_GRID_SPANS& sp = wave_spans;
  auto spans = [](const Array1<float>& c, int n, Array1<float>& d) {
    d.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
    if (n < 2 || c.size() < static_cast<std::size_t>(n)) return;
    for (int i = 2; i <= n - 1; ++i) d(i) = c(i + 1) - c(i - 1);
    d(1) = c(2) - c(1);
    d(n) = c(n) - c(n - 1);
  };
  spans(a.wg_xc, s.wave_nx, sp.dx);
  spans(a.wg_yc, s.wave_ny, sp.dy);
}

void WAVE_MASS_FLUX() {
  const STEERING_DATA& s = steering;
  STEERING_WAVE_ARRAYS& a = steering_wave;
  const WAVE_GRID_SPANS& sp = wave_spans;
  const int nx = s.wave_nx, ny = s.wave_ny;
  if (nx <= 0 || ny <= 0) return;
  const float g = flow_settings.GRAVITY, rho = flow_settings.WATER_DENSITY;
  Array2<float> tuu(nx, ny, 0.0f), tvv(nx, ny, 0.0f), tuv(nx, ny, 0.0f);
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) {
      const float D = a.wg_h(i, j), H = a.wg_hgt(i, j);
      if (D < 0.01f || H < 1.0e-4f) continue;
      const float ex = a.wg_dirx(i, j), ey = a.wg_diry(i, j);
      const float th = std::atan2(ey, ex);
      const float omega = 6.2831855f / a.wg_per(i, j);
      float cp, cg, sig, k;
      WAVE_DISPERSION(th, D, a.wg_u(i, j), a.wg_v(i, j), omega, cp, cg, sig, k);
      const float E = rho * g * H * H / 16.0f;
      const float c = (6.2831855f / k) / a.wg_per(i, j);
      const float us = E * ex / (rho * c * D), vs = E * ey / (rho * c * D);
      tuu(i, j) = D * us * us;
      tvv(i, j) = D * vs * vs;
      tuv(i, j) = D * us * vs;
    }
  if (nx < 3 || ny < 3) return;
  if (sp.dx.size() != static_cast<std::size_t>(nx) || sp.dy.size() != static_cast<std::size_t>(ny))
    return;
  // The forcing lies along the axes of the grid the wave model solved on,
  // turned by quarter turns against the wave grid's own axes, in which the
  // divergence is formed: the correction is turned back into the forcing's
  // axes (exact quarter turns).
  const int irot = wave.irot & 3;
  const int cq[4] = {1, 0, -1, 0}, sq[4] = {0, -1, 0, 1};
  const float cr = static_cast<float>(cq[irot]), sr = static_cast<float>(sq[irot]);
  for (int j = 2; j <= ny - 1; ++j)
    for (int i = 2; i <= nx - 1; ++i) {
      const float dfx = (tuu(i + 1, j) - tuu(i - 1, j)) / sp.dx(i) +
                        (tuv(i, j + 1) - tuv(i, j - 1)) / sp.dy(j);
      const float dfy = (tuv(i + 1, j) - tuv(i - 1, j)) / sp.dx(i) +
                        (tvv(i, j + 1) - tvv(i, j - 1)) / sp.dy(j);
      if (irot == 0) {
        a.wg_strx(i, j) = a.wg_strx(i, j) - dfx;
        a.wg_stry(i, j) = a.wg_stry(i, j) - dfy;
      } else {
        a.wg_strx(i, j) = a.wg_strx(i, j) - (cr * dfx - sr * dfy);
        a.wg_stry(i, j) = a.wg_stry(i, j) - (sr * dfx + cr * dfy);
      }
    }
}

}  // namespace vrx
