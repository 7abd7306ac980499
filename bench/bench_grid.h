// Cartesian grids and linear systems for the solver benchmarks.
#pragma once
#include <algorithm>
#include <cmath>

#include "grid/grid_data.h"
#include "base/arrays.h"

namespace vrx::bench {

// nx by ny unit cells, cell (ix, iy) = iy*nx + ix + 1, slots 1 north,
// 2 east, 3 south, 4 west, one ghost cell beyond every boundary face.
inline void make_grid(int nx, int ny) {
  grid_sizes = GRID_SIZES{};
  grid = GRID_ARRAYS{};
  const int n = nx * ny, nd = n + 2 * nx + 2 * ny;
  grid_sizes.NCELLS = grid_sizes.NCELLS_FULL = grid_sizes.NCELLS_SIMPLE = n;
  grid_sizes.NCELLS_D = nd;
  grid_sizes.NMAXFACES = 4;
  grid.cell2cell.assign(4, nd, 0);
  grid.ncface.assign(nd, 0);
  int g = n;
  const int dx[4] = {0, 1, 0, -1}, dy[4] = {1, 0, -1, 0};
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const int id = iy * nx + ix + 1;
      grid.ncface(id) = 4;
      for (int k = 0; k < 4; ++k) {
        const int jx = ix + dx[k], jy = iy + dy[k];
        if (jx >= 0 && jx < nx && jy >= 0 && jy < ny) {
          grid.cell2cell(k + 1, id) = jy * nx + jx + 1;
        } else {
          grid.cell2cell(k + 1, id) = ++g;
          grid.ncface(g) = 1;
          grid.cell2cell(1, g) = id;
        }
      }
    }
}

struct BenchSystem {
  Array2<float> acoef;
  Array1<float> su0, su, sp, res, phi;
  Array1<int> iwet;
};

// pressure = true: a symmetric five-point system with a weak storage term,
// like the pressure correction; otherwise upwind convection-diffusion with
// velocity (2, 1) and diffusion 0.5, like the momentum equations. The source
// is a smooth field; the ghost values are 0.
inline BenchSystem make_system(int nx, bool pressure) {
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  BenchSystem s;
  s.acoef.assign(4, nd, 0.0f);
  s.su0.assign(nd, 0.0f);
  s.sp.assign(nd, 0.0f);
  s.res.assign(nd, 0.0f);
  s.phi.assign(nd, 0.0f);
  s.iwet.assign(nd, 1);
  const float outflux[4] = {1.0f, 2.0f, -1.0f, -2.0f};  // velocity . outward normal
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= 4; ++k)
      s.acoef(k, i) = pressure ? 1.0f : 0.5f + std::max(0.0f, -outflux[k - 1]);
    s.sp(i) = pressure ? -0.01f : 0.0f;
    const int ix = (i - 1) % nx, iy = (i - 1) / nx;
    s.su0(i) = std::sin(0.01f * ix) * std::cos(0.013f * iy);
  }
  s.su = s.su0;
  return s;
}

}  // namespace vrx::bench
