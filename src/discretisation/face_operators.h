// Face operators of the pressure correction: the depth a face carries, and
// the skewness correction of the faces of joint (telescoping) and polygon
// cells.
#pragma once
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "base/arrays.h"
#include "grid/grid_data.h"

namespace vrx {

// Thin water: a depth no greater than the minimum depth.
constexpr bool THIN_WATER(float depth, float min_depth) { return depth <= min_depth; }

// Water thinner than this share of the minimum depth counts as none: it
// neither keeps a cell wet nor opens a neighbour, and a face between thin
// cells is never shallower (a film still moves the water it holds).
constexpr float kFilmFraction = 1.0e-3f;

// The depth a face carries: `deep` (the water above the face's bed, at least
// the minimum depth) where the deeper of its two cells (`thick`) is not thin
// water; between two thin cells it shrinks with their water, down to the
// film depth. Thin water carries what it holds, not what the minimum depth
// would, and the depth changes without a jump as the water crosses the
// minimum depth, so that a cell whose level sits at that depth does not see
// its faces open and close from one outer iteration to the next.
inline float FACE_DEPTH(float thick, float deep, float min_depth) {
  return THIN_WATER(thick, min_depth) ? std::max(deep * (thick / min_depth), kFilmFraction * min_depth)
                                      : deep;
}

// The sum of a cell's nc face values a[0..nc-1] in face order, as a loop
// over the faces adds them (from 0, so a sum of -0 is +0); triangles and
// quadrilaterals without a loop.
inline float FACE_SUM(const float* a, int nc) {
  float s = 0.0f;
  switch (nc) {
    case 3:
      s += a[0];
      s += a[1];
      s += a[2];
      return s;
    case 4:
      s += a[0];
      s += a[1];
      s += a[2];
      s += a[3];
      return s;
    default:
      for (int k = 0; k < nc; ++k) s += a[k];
      return s;
  }
}

// The skewness correction of the pressure-correction fluxes: on every owned
// face of a wet joint or polygon cell towards a wet cell, acoef times the
// difference of the two cells' correction gradients (gx, gy) extrapolated
// along the face offsets (rpx, rpy). A joint cell's x faces take the y
// offsets and its y faces the x offsets, from whichever side has one. Calls
// face(x, xb, c) for each such face: x the place of face k of cell i in the
// face arrays, xb that of the same face seen from the neighbour j (face b),
// c the correction (see Into below). Every face array the correction reads
// or face writes has the rows of acoef (the grid's face count). Joint cells
// reach their ghost neighbours too when joint_ghosts is set.
//
// Work-sharing loops without a region of their own: called inside a
// parallel region every thread takes its share, outside it one thread does
// the whole. Each face is visited by its owner only.
//
// Into selects the sign of c: false, the correction of the flux out of i
// (the face-flux update); true, the correction into i (the pressure
// equation's source). Each sign keeps its own order of operations, so both
// users round as they always have.
template <bool Into = false, class Face>
void SKEW_FACE_CORRECTIONS(const Array1<int>& iwet, const Array2<float>& acoef, const Array1<float>& gx,
                           const Array1<float>& gy, bool joint_ghosts, Face&& face) {
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS, nj = grid_sizes.NCELLS_JOINT, npoly = grid_sizes.NCELLS_POLY;
  const std::size_t s = acoef.n1();
  assert(g.rpx.n1() == s && g.rpy.n1() == s && g.cell2cell.n1() == s && g.FACE_BACK.n1() == s &&
         g.FACE_OWN_LIST.n1() == s);
  // Cell i (from 1) at i - 1 of the cell arrays, its face k (from 1) at
  // (i - 1) s + k - 1 of the face arrays.
  const int *wet = iwet.data(), *c2c = g.cell2cell.data(), *back = g.FACE_BACK.data();
  const float *a = acoef.data(), *rpx = g.rpx.data(), *rpy = g.rpy.data();
  const float *gxc = gx.data(), *gyc = gy.data();
  auto at = [s](int k, int i) { return static_cast<std::size_t>(i - 1) * s + static_cast<std::size_t>(k - 1); };
#pragma omp for schedule(static)
  for (int j = 1; j <= nj; ++j) {
    const int l = g.CELL_JOINT_IDS(j);
    if (wet[l - 1] == 0) continue;
    for (int pass = 0; pass < 2; ++pass) {
      const bool xfaces = pass == 0;
      const int cnt = xfaces ? g.FACE_OWN_COUNT_X(l) : g.FACE_OWN_COUNT_Y(l);
      for (int q = 1; q <= cnt; ++q) {
        const int m = xfaces ? g.FACE_OWN_LIST_X(q, l) : g.FACE_OWN_LIST_Y(q, l);
        const std::size_t x = at(m, l);
        const int o = c2c[x];
        if ((!joint_ghosts && o > n) || wet[o - 1] == 0) continue;
        const int b = back[x];
        const std::size_t xb = at(b, o);
        const float* r = xfaces ? rpy : rpx;
        const float* dp = xfaces ? gyc : gxc;
        if (std::fabs(r[x]) > 1.0e-6f) {
          if constexpr (Into) face(x, xb, -(dp[l - 1] * a[x] * r[x]));
          else face(x, xb, r[x] * dp[l - 1] * a[x]);
        } else if (std::fabs(r[xb]) > 1.0e-6f) {
          if constexpr (Into) face(x, xb, a[x] * dp[o - 1] * r[xb]);
          else face(x, xb, -(r[xb] * a[x] * dp[o - 1]));
        }
      }
    }
  }
  const int *own_count = g.FACE_OWN_COUNT.data(), *own = g.FACE_OWN_LIST.data();
#pragma omp for schedule(static)
  for (int i = 1; i <= npoly; ++i) {
    if (wet[i - 1] == 0) continue;
    const std::size_t c = static_cast<std::size_t>(i - 1);
    const float gxi = gxc[c], gyi = gyc[c];
    for (int q = 0; q < own_count[c]; ++q) {
      const std::size_t x = c * s + static_cast<std::size_t>(own[c * s + q] - 1);
      const int u = c2c[x];
      if (u > n || wet[u - 1] == 0) continue;
      const std::size_t xb = at(back[x], u);
      const float gxu = gxc[u - 1], gyu = gyc[u - 1];
      if constexpr (Into)
        face(x, xb, a[x] * (gxu * rpx[xb] + gyu * rpy[xb] - gxi * rpx[x] - gyi * rpy[x]));
      else
        face(x, xb, a[x] * (gxi * rpx[x] + gyi * rpy[x] - gxu * rpx[xb] - gyu * rpy[xb]));
    }
  }
}

}  // namespace vrx
