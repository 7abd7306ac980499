// The wave model's results to the next wave forcing on the flow cells.
//
// The wave model solves on its own grid turned by irot quarter turns (the
// seaward side first); its forcing components are along that turned grid's
// axes, while its direction field has already been turned back into the
// wave grid's own axes by the wave model's output. So the forcing is turned
// by GRID_ROTATION - wave angle + q (q the quarter turns) into the flow
// grid's axes, and the direction's unit vectors by GRID_ROTATION - wave angle
// alone.
#include <algorithm>
#include <cmath>
#include <span>

#include "base/diag.h"
#include "base/series.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "base/time.h"
#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "coupling/smooth_wavegrid.h"
#include "grid/grid_data.h"
#include "interp/grid_transfer.h"
#include "wave/wave_grid_data.h"

namespace vrx {

void SMOOTH_WAVEGRID_VEC(Array2<float>& fx, Array2<float>& fy, int npass) {
  const Array2<float> none;
  SMOOTH_WAVEGRID_SCAL(fx, npass, 0, none, 0.0f);
  SMOOTH_WAVEGRID_SCAL(fy, npass, 0, none, 0.0f);
}

void GETWAVE() {
  const STEERING_DATA& s = steering;
  STEERING_WAVE_ARRAYS& a = steering_wave;
  WAVE_FORCING& f = wave_forcing;
  const WAVE_GRID_DATA& wv = wave;
  const int nx = s.wave_nx, ny = s.wave_ny, nd = grid_sizes.NCELLS_D;
  const int irot = wv.irot & 3;
  screen_line(" Starting wave-to-flow interpolation");
  screen_line("  imod=" + fmt_I(irot, 3));
  const int code = static_cast<int>(wv.index_value);
  screen_line("  Wave index = " + fmt_I(code, 10));
  if (code > 10000000) {
    int yr, mo, dy, hr, mi, se;
    bool plain;
    time_code2cal(code, yr, mo, dy, hr, mi, se, plain);
    screen_line("  Wave date = " + fmt_I(yr, 4) + " " + fmt_I(mo, 2) + " " + fmt_I(dy, 2) + " " +
                fmt_I(hr, 2) + " " + fmt_I(mi, 2) + " " + fmt_I(se, 2));
  }

  // Results of the turned grid onto the wave grid, cell by cell.
  const float rho = flow_settings.WATER_DENSITY;
  const int nil = (irot & 1) ? ny : nx, njl = (irot & 1) ? nx : ny;
  const long nw = static_cast<long>(nx) * ny;
#pragma omp parallel for schedule(static) if (nw >= kParallelMinCells)
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) {
      int c, r;
      wave_local_of(irot, nil, njl, i, j, c, r);
      const float th = wv.dir_fld(c, r) * 0.0174532924f;
      const int b = wv.ibrk(c, r);
      a.wg_strx(i, j) = wv.wfx(c, r);
      a.wg_stry(i, j) = wv.wfy(c, r);
      a.wg_hgt(i, j) = wv.hout_fld(c, r);
      a.wg_per(i, j) = std::max(wv.tp_fld(c, r), 1.0f);
      a.wg_dirx(i, j) = std::cos(th);
      a.wg_diry(i, j) = std::sin(th);
      a.wg_brk(i, j) = static_cast<float>(std::max(b, 0));
      a.wg_diss(i, j) = -(wv.dbrk_fld(c, r) * rho * static_cast<float>(b));
    }

  // The waves' mass flux carries momentum of its own.
  if (flow_settings.WAVE_FLUX) WAVE_MASS_FLUX();

  // Breaking needs dissipation; dry wave cells count as breaking while the
  // mask is smoothed.
  const float dmin = s.wave_dry_threshold;
  for (long p = 0; p < nw; ++p)
    if (a.wg_diss.data()[p] <= dmin) a.wg_brk.data()[p] = 0.0f;
  const Array2<float> none;
  const float dry = flow_settings.DRYING_DEPTH;
  for (int pass = 0; pass < s.smooth_breaking; ++pass) {
    for (long p = 0; p < nw; ++p)
      if (a.wg_h.data()[p] <= dry) a.wg_brk.data()[p] = 1.0f;
    SMOOTH_WAVEGRID_SCAL(a.wg_brk, 1, 0, none, 0.0f);
  }
  if (s.smooth_diss > 0) SMOOTH_WAVEGRID_SCAL(a.wg_diss, s.smooth_diss, 0, none, 0.0f);
  if (s.smooth_stress > 0) SMOOTH_WAVEGRID_VEC(a.wg_strx, a.wg_stry, s.smooth_stress);
  for (long p = 0; p < nw; ++p) {
    a.wg_strx.data()[p] *= a.wg_brk.data()[p];
    a.wg_stry.data()[p] *= a.wg_brk.data()[p];
  }
  if (s.smooth_period > 0) SMOOTH_WAVEGRID_SCAL(a.wg_per, s.smooth_period, 0, none, 0.0f);
  // The roller's stresses and dissipation join the masked wave forcing.
  if (roller_data.roller_on) ROL_SOLVE();

  // To the flow cells.
  Array2<int>& mask = a.wg_mask;
  if (mask.n1() != static_cast<std::size_t>(nx) || mask.n2() != static_cast<std::size_t>(ny))
    mask.assign(nx, ny, 1);
  const Array2<int>& ij = f.wavfl_ij;
  const Array2<float>& w4 = f.wavfl_w;
  INTERP_VEC_CART2TEL(a.wg_strx, a.wg_stry, mask, ij, w4, nd, f.wavestrx_next, f.wavestry_next,
                      -999.0f, 1);
  INTERP_SCAL_CART2TEL(a.wg_hgt, mask, ij, w4, nd, f.Whgt_next, -999.0f, 1);
  INTERP_SCAL_CART2TEL(a.wg_per, mask, ij, w4, nd, f.Wper_next, -999.0f, 1);
  INTERP_VEC_CART2TEL(a.wg_dirx, a.wg_diry, mask, ij, w4, nd, f.wunitx_next, f.wunity_next,
                      -999.0f, 1);
  INTERP_SCAL_CART2TEL(a.wg_brk, mask, ij, w4, nd, f.wbrk_next, -999.0f, 1);
  INTERP_SCAL_CART2TEL(a.wg_diss, mask, ij, w4, nd, f.wdiss_next, -999.0f, 1);
  const int na = grid_sizes.NCELLS;
#pragma omp parallel for schedule(static) if (na >= kParallelMinCells)
  for (int c = 1; c <= na; ++c) {
    f.Whgt_next(c) = std::max(0.0f, f.Whgt_next(c));
    f.wbrk_next(c) = std::max(0.0f, f.wbrk_next(c));
    f.Wper_next(c) = std::max(1.0f, f.Wper_next(c));
  }
  const float q = irot == 1 ? -90.0f : irot == 2 ? -180.0f : irot == 3 ? 90.0f : 0.0f;
  const float phi = grid_settings.GRID_ROTATION - s.wave_angle;
  ROTATE_VECTOR(nd, phi + q, std::span<float>(f.wavestrx_next.vec()),
                std::span<float>(f.wavestry_next.vec()));
  ROTATE_VECTOR(nd, phi, std::span<float>(f.wunitx_next.vec()),
                std::span<float>(f.wunity_next.vec()));
  screen_line(" Wave-to-flow interpolation complete");
}

}  // namespace vrx
