// Seaward boundary spectrum: the working input spectrum laid on every row of
// the first column, scaled per row and, with ibnd 2, turned per row by a
// (fractional) number of direction bins; and the per-row start values of
// the march.
#include <cmath>
#include <vector>

#include "wave/wave_column.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

// Turns the directional distribution e(1..nd) by s bins towards higher bins
// (lower when s < 0). Whole bins move without loss, energy pushed past an
// edge piling up in the edge bin; the fraction spreads a part |q| of every
// bin into its neighbour, and the part leaving the half plane is lost.
void turn_bins(float* e, int nd, float s, float* scratch) {
  const int whole = static_cast<int>(s);  // truncated towards zero
  if (whole != 0) {
    for (int m = 1; m <= nd; ++m) scratch[m] = 0.0f;
    for (int m = 1; m <= nd; ++m) scratch[clampi(m + whole, 1, nd)] += e[m];
    for (int m = 1; m <= nd; ++m) e[m] = scratch[m];
  }
  const float q = s - static_cast<float>(whole);
  if (std::fabs(q) < 0.01f) return;
  const float r = 1.0f - std::fabs(q);
  if (q > 0.0f) {
    for (int m = nd; m > 1; --m) e[m] = r * e[m] + q * e[m - 1];
    e[1] = r * e[1];
  } else {
    for (int m = 1; m < nd; ++m) e[m] = r * e[m] - q * e[m + 1];
    e[nd] = r * e[nd];
  }
}

}  // namespace

void WAVE_BOUNDARY_SPECTRUM() {
  WAVE_GRID_DATA& w = wave;
  wave_solver_shape();
  const int nj = w.NJ, nf = w.nfw, nd = w.ndw;
  w.xstep = dxcol(1);
  // A row seeded by a wind of its own takes its seed's shape.
  const bool shaped = static_cast<int>(w.rowshape.n1()) >= nf && static_cast<int>(w.rowshape.n2()) >= nj;
  if (nf >= 1 && nj >= 1)
    for (int m = 1; m <= nd; ++m)
      for (int f = 1; f <= nf; ++f)
        for (int j = 1; j <= nj; ++j) {
          float e = w.rowfac(j) * w.spectrum(f, m);
          if (shaped) e *= w.rowshape(f, j);
          spec_col(j, f, m) = e;
          spec_prev(j, f, m) = e;
        }
  if (w.ibnd == 2) {
    float e[WAVE_MAX_DIR + 2], scratch[WAVE_MAX_DIR + 2];
    for (int j = 1; j <= nj; ++j) {
      const float s = w.rowshift(j);
      if (std::fabs(s) < 0.01f) continue;
      for (int f = 1; f <= nf; ++f) {
        for (int m = 1; m <= nd; ++m) e[m] = spec_col(j, f, m);
        turn_bins(e, nd, s, scratch);
        for (int m = 1; m <= nd; ++m) spec_col(j, f, m) = spec_prev(j, f, m) = e[m];
      }
    }
  }
  for (int j = 1; j <= nj; ++j) {
    // a row seeded by its own wind starts at the height of its seed
    const float h = w.rowseed(j) > 0.0f ? w.hs_in * std::sqrt(w.rowfac(j)) : w.hs_in;
    w.hcol_row[j] = h;
    w.dirrow(j) = w.dir_bnd;
    const float a = h / w.hfac;
    w.erow_prev[j] = a * a;
  }
}

}  // namespace vrx
