// A wave grid filled directly in the data set, as the driver hands it to the
// solver: depths, node depths, cell types, reflection lists, a narrow
// spectrum. Tests shape it, then call the solver's entry points.
#pragma once
#include <cmath>
#include <functional>
#include <vector>

#include "wave/wave_column.h"
#include "wave/wave_grid_data.h"
#include "wave/wave_solver.h"

namespace vrx::test {

struct WaveCase {
  int ni = 20, nj = 10;
  float dx = 10.0f, dy = 10.0f;
  std::function<float(int, int)> depth = [](int, int) { return 10.0f; };
  float hs = 1.0f;
  float period = 8.0f;
  float dir_deg = 0.0f;  // incident direction from the marching direction
  int ndir = 35;
  float akap = 0.0f;
  int iwvbk = 2;
  int irs = 0;
};

// Bin angles over the half plane, bin (ndir+1)/2 along the march.
inline void wave_set_bins(int ndir) {
  WAVE_GRID_DATA& w = wave;
  w.ndw = ndir;
  w.dth = w.pi / ndir;
  for (int m = 1; m <= ndir; ++m) {
    w.theta[m] = -w.pi2 + (m - 0.5f) * w.dth;
    w.costh[m] = std::cos(w.theta[m]);
    w.sinth[m] = std::sin(w.theta[m]);
  }
}

// Cell types, node depths and column minima as the driver derives them.
inline void wave_classify() {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ;
  for (int i = 1; i <= ni; ++i)
    for (int j = 1; j <= nj; ++j) w.celltype(i, j) = (j == 1 || j == nj) ? 2 : 1;
  for (int i = 1; i <= ni; ++i)
    for (int j = 1; j <= nj; ++j)
      if (w.dtot(i, j) <= 0.0f) w.celltype(i, j) = 0;
  for (int j = 2; j <= nj - 1; ++j)
    for (int i = 2; i <= ni; ++i) {
      if (w.dtot(i, j) <= 0.0f) continue;
      if (w.dtot(i, j - 1) <= 0.0f) w.celltype(i, j) = 4;
      if (w.dtot(i, j + 1) <= 0.0f) w.celltype(i, j) = 5;
      if (w.dtot(i - 1, j) <= 0.0f) {
        w.celltype(i, j) = 8;
        if (w.dtot(i, j - 1) <= 0.0f) w.celltype(i, j) = 6;
        if (w.dtot(i, j + 1) <= 0.0f) w.celltype(i, j) = 7;
      }
    }
  for (int i = 2; i <= ni; ++i)
    for (int j : {1, nj})
      if (w.dtot(i, j) > 0.0f && w.dtot(i - 1, j) <= 0.0f) w.celltype(i, j) = 9;
  auto d = [&](int i, int j) { return w.dtot(i, j); };
  wave_node_depths();
  for (int i = 1; i <= ni; ++i) {
    w.dcmin(i) = 999.0f;
    for (int j = 1; j <= nj; ++j) w.dcmin(i) = std::min(w.dcmin(i), d(i, j));
  }
  w.iopen = 1;
}

// Fills the data set for the case: grid, depths, a narrow spectrum whose
// energy sits in one frequency bin and (at most) two direction bins.
inline void wave_setup_case(const WaveCase& c) {
  WAVE_GRID_DEFAULTS();
  WAVE_GRID_DATA& w = wave;
  w.NI = c.ni;
  w.NJ = c.nj;
  WAVE_GRID_ALLOCATE(c.ni, c.nj);
  w.ni1 = c.ni + 1;
  w.nj1 = c.nj + 1;
  w.nis = c.ni;
  w.njs = c.nj;
  w.dx = c.dx;
  w.dy = c.dy;
  for (int i = 1; i <= static_cast<int>(w.dxl.size()); ++i) w.dxl(i) = c.dx;
  for (int j = 1; j <= static_cast<int>(w.dyl.size()); ++j) w.dyl(j) = c.dy;
  float dmax = 0.0f;
  for (int i = 1; i <= c.ni; ++i)
    for (int j = 1; j <= c.nj; ++j) {
      w.dtot(i, j) = c.depth(i, j);
      dmax = std::max(dmax, w.dtot(i, j));
    }
  w.dmax = dmax;
  w.dmax1 = 0.0f;
  for (int j = 1; j <= c.nj; ++j) w.dmax1 = std::max(w.dmax1, w.dtot(1, j));
  w.dmin1 = w.dtot(1, 1);
  for (int i = 1; i <= static_cast<int>(w.ivar2.size()); ++i) w.ivar2(i) = 1;
  wave_classify();
  // spectrum: five frequencies around the peak, energy in the peak bin only
  w.nfw = 5;
  const float fp = 1.0f / c.period;
  for (int f = 1; f <= 5; ++f) {
    w.freqw[f] = fp + (f - 3) * 0.01f;
    w.dfreq[f] = 0.01f;
  }
  w.ipkf = 3;
  wave_set_bins(c.ndir);
  w.nd = c.ndir;
  const float e = (c.hs / 4.0f) * (c.hs / 4.0f);
  // two bins share the energy so that the mean direction is the incident one
  const float a = c.dir_deg * w.deg2rad;
  const int mlo = wave_dir_bin(a) - (a < w.theta[wave_dir_bin(a)] ? 1 : 0);
  const int mhi = std::min(c.ndir, mlo + 1);
  // weights so that atan2 of the weighted sines and cosines gives a
  const float tl = w.theta[mlo], th = w.theta[mhi];
  float wh = mhi == mlo ? 0.0f : std::sin(a - tl) / (std::sin(a - tl) + std::sin(th - a));
  if (!(wh >= 0.0f && wh <= 1.0f)) wh = 0.0f;
  for (int f = 1; f <= 5; ++f)
    for (int m = 1; m <= c.ndir; ++m) w.spectrum(f, m) = 0.0f;
  w.spectrum(3, mlo) = e * (1.0f - wh);
  w.spectrum(3, mhi) += e * wh;
  w.hs_in = c.hs;
  w.TP = c.period;
  w.TS = c.period / 1.05f;
  w.wlen0s = 1.56f * w.TS * w.TS;
  w.dir_bnd = a;
  w.fp_in = fp;
  w.wnd_spd = 0.0f;
  w.wnd_dir = 0.0f;
  w.akap = c.akap;
  w.iwvbk = c.iwvbk;
  w.irs = c.irs;
  w.isolv = 0;
  w.ipass = 0;
  w.irot = 0;
  for (int j = 1; j <= c.nj; ++j) {
    w.rowfac(j) = 1.0f;
    w.rowhs(j) = c.hs;
    w.rowshift(j) = 0.0f;
  }
}

inline void wave_run_case() {
  WAVE_BOUNDARY_SPECTRUM();
  int icap = wave.iopen;
  WAVE_SPECTRUM_SOLVE(icap);
  if (wave.irs > 0) WAVE_RADSTRESS_FORCE();
}

}  // namespace vrx::test
