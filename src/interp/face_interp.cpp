// Face weights and cell-to-face interpolation.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {

void INTERP_DEFAULTS() {
  interp_lib.FACE_WEIGHTS.clear();
  interp_lib.NODE_WEIGHTS.clear();
}

void INTERP_INIT() {
  INTERP_FACE_WEIGHTS();
  const GRID_SIZES& gs = grid_sizes;
  if (gs.NCELLS_POLY >= 1) {
    interp_lib.NODE_WEIGHTS.assign(gs.NMAXNODES, gs.NNODES, 0.0f);
    INTERP_NODE_WEIGHTS(gs.NNODES, grid.nncell, gs.NMAXNODES, grid.node2cell, gs.NCELLS,
                        grid.areap, interp_lib.NODE_WEIGHTS);
  }
}

// The weight is the share of the centre-to-centre distance on the cell's own
// side of the face: sizes across the face on Cartesian and telescoping
// cells, normal distances to the face on polygons.
void INTERP_FACE_WEIGHTS() {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  Array2<float>& w = interp_lib.FACE_WEIGHTS;
  w.assign(gs.NMAXFACES, gs.NCELLS_D, 0.0f);
  for (int m = 1; m <= gs.NCELLS_SIMPLE && gs.NCELLS_POLY == 0; ++m) {
    const int c = g.CELL_SIMPLE_IDS(m);
    for (int k = 1; k <= 4; ++k) {
      const int n = g.cell2cell(k, c);
      w(k, c) = (k == 1 || k == 3) ? g.CELL_DY(c) / (g.CELL_DY(c) + g.CELL_DY(n))
                                   : g.CELL_DX(c) / (g.CELL_DX(c) + g.CELL_DX(n));
    }
  }
  for (int m = 1; m <= gs.NCELLS_JOINT && gs.NCELLS_POLY == 0; ++m) {
    const int c = g.CELL_JOINT_IDS(m);
    for (int k = 1; k <= g.ncface(c); ++k) {
      const int n = g.cell2cell(k, c);
      const int dir = g.FACE_DIR(k, c);
      w(k, c) = (dir == 2 || dir == 4) ? g.CELL_DX(c) / (g.CELL_DX(c) + g.CELL_DX(n))
                                       : g.CELL_DY(c) / (g.CELL_DY(c) + g.CELL_DY(n));
    }
  }
  for (int i = 1; i <= gs.NCELLS_POLY; ++i)
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
      const int k = g.FACE_OWN_LIST(m, i);
      const int n = g.cell2cell(k, i), b = g.FACE_BACK(k, i);
      const float a = std::sqrt(g.rnx(k, i) * g.rnx(k, i) + g.rny(k, i) * g.rny(k, i));
      const float d = std::sqrt(g.rnx(b, n) * g.rnx(b, n) + g.rny(b, n) * g.rny(b, n));
      w(k, i) = a / (d + a);
      w(b, n) = 1.0f - w(k, i);
    }
}

namespace {

inline float clampv(float v, float a, float b) {
  return std::min(std::max(v, std::min(a, b)), std::max(a, b));
}

// One face rule, chosen once outside the face loop.
template <int M>
void method_pass(const Array1<float>& phi, Array2<float>& phik, const int* wet,
                 const Array1<float>* gx, const Array1<float>* gy) {
  const GRID_ARRAYS& g = grid;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  const int nc = grid_sizes.NCELLS;
  auto W = [wet](int c) { return wet == nullptr || wet[c - 1] == 1; };
#pragma omp parallel for schedule(static) if (nc >= kParallelMinHeavyCells)
  for (int i = 1; i <= nc; ++i)
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
      const int k = g.FACE_OWN_LIST(m, i);
      const int n = g.cell2cell(k, i), b = g.FACE_BACK(k, i);
      const float w = fw(k, i);
      const float L = (1.0f - w) * phi(i) + w * phi(n);
      float v = L;
      if constexpr (M == 1) {
        const bool wi = W(i), wn = W(n);
        v = wi && wn ? L : wi ? phi(i) : wn ? phi(n) : 0.5f * (phi(i) + phi(n));
      } else if constexpr (M == 2) {
        if (n > nc && !W(n)) v = phi(i);
      } else if constexpr (M == 3) {
        if (!(W(i) && W(n))) v = 0.0f;
      } else if constexpr (M == -1) {
        const bool wi = W(i), wn = W(n);
        const float ei = phi(i) + (*gx)(i) * g.rx(k, i) + (*gy)(i) * g.ry(k, i);
        const float en = phi(n) + (*gx)(n) * g.rx(b, n) + (*gy)(n) * g.ry(b, n);
        if (wi && wn) v = clampv((1.0f - w) * ei + w * en, phi(i), phi(n));
        else if (wi) v = ei;
        else if (wn) v = en;
        else v = 0.5f * (phi(i) + phi(n));
      }
      phik(k, i) = v;
      phik(b, n) = v;
    }
}

}  // namespace

void INTERP_SCAL_CELL2FACE(const Array1<float>& phi, int method, Array2<float>& phik,
                           const Array1<int>& iwet, bool skew, const Array1<float>* dphidx,
                           const Array1<float>* dphidy) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  // Before the weights exist (no grid initialised) there is nothing to do.
  if (fw.n2() < static_cast<std::size_t>(gs.NCELLS_D) || gs.NCELLS <= 0) return;
  const int* wet =
      iwet.size() >= static_cast<std::size_t>(gs.NCELLS_D) ? iwet.data() : nullptr;
  const bool grads = dphidx != nullptr && dphidy != nullptr;
  switch (method) {
    case 0: method_pass<0>(phi, phik, wet, dphidx, dphidy); break;
    case 1: method_pass<1>(phi, phik, wet, dphidx, dphidy); break;
    case 2: method_pass<2>(phi, phik, wet, dphidx, dphidy); break;
    case 3: method_pass<3>(phi, phik, wet, dphidx, dphidy); break;
    case -1:
      if (grads) method_pass<-1>(phi, phik, wet, dphidx, dphidy);
      break;
    default: break;
  }
  if (!skew || !grads) return;
  const Array1<float>& gx = *dphidx;
  const Array1<float>& gy = *dphidy;
  auto W = [wet](int c) { return wet == nullptr || wet[c - 1] == 1; };

  // Joint cells: the face lies off the line between the centres by the
  // tangential offsets; move each side's value along the face.
  const int nj = gs.NCELLS_POLY == 0 ? gs.NCELLS_JOINT : 0;
#pragma omp parallel for schedule(static) if (nj > kParallelMinHeavyCells)
  for (int m = 1; m <= nj; ++m) {
    const int c = g.CELL_JOINT_IDS(m);
    for (int q = 1; q <= g.FACE_OWN_COUNT(c); ++q) {
      const int k = g.FACE_OWN_LIST(q, c);
      const int n = g.cell2cell(k, c), b = g.FACE_BACK(k, c);
      const float w = fw(k, c);
      const float corr = std::fabs(g.fnx(k, c)) > 0.999f
                             ? (1.0f - w) * gy(c) * g.rpy(k, c) + w * gy(n) * g.rpy(b, n)
                             : (1.0f - w) * gx(c) * g.rpx(k, c) + w * gx(n) * g.rpx(b, n);
      const float v = clampv(phik(k, c) + corr, phi(c), phi(n));
      phik(k, c) = v;
      phik(b, n) = v;
    }
  }

  // Polygons. Methods 0 and 2 carry no wet/dry rule: their faces always take
  // the two-sided correction. Methods 1 and -1 returned the wet side's value
  // at a wet/dry face (a dry cell, or the dry ghost behind a wall), so only
  // that side is moved along the face, as a mirror across the face would
  // give it; method 3 keeps its 0 there. The wet side's value is not carried
  // across the face along its normal: the face value would then follow the
  // cell's own gradient, which the face values give back, and on a cell with
  // two such faces (a triangle in a corner of walls) one direction of that
  // gradient would be set by nothing but its last value and drift step by
  // step, driving a current of its own.
  //
  // Between two wet cells the corrected value is held within the values of
  // the wet cells around the face's two nodes (methods 1 and -1, the level):
  // no new extreme appears at a face, and a field that varies linearly keeps
  // its value at the face midpoint, which lies between the values at the two
  // nodes, each within the values of the cells around it. Held within the
  // two cells' values alone, a face whose two centres lie on one contour of
  // the field (the side of a square between two triangles of a checkerboard
  // of diagonals, both centres a third of the square from the same corner)
  // loses its whole correction, and the gradient of a tilted level turns by
  // a third of itself from one triangle to the next: under a steady set-up
  // the cells then keep a current. Methods 0 and 2 (the bed, taken at the
  // start and after bed changes) keep the two cells' range: the bed's face
  // values set the face depths, and no force balances its slope.
  const bool two_sided = method == 0 || method == 2;
  const int np = gs.NCELLS_POLY;
  const int nc = gs.NCELLS;
  // The range of the wet cells around each node, once per node.
  const int nnodes = two_sided || np == 0 ? 0 : gs.NNODES;
  std::vector<float> node_lo(static_cast<std::size_t>(nnodes) + 1, std::numeric_limits<float>::max());
  std::vector<float> node_hi(static_cast<std::size_t>(nnodes) + 1, std::numeric_limits<float>::lowest());
#pragma omp parallel for schedule(static) if (nnodes >= kParallelMinHeavyCells)
  for (int nd = 1; nd <= nnodes; ++nd)
    for (int r = 1; r <= g.nncell(nd); ++r) {
      const int c = g.node2cell(r, nd);
      if (c > nc || !W(c)) continue;
      node_lo[nd] = std::min(node_lo[nd], phi(c));
      node_hi[nd] = std::max(node_hi[nd], phi(c));
    }
#pragma omp parallel for schedule(static) if (np >= kParallelMinHeavyCells)
  for (int i = 1; i <= np; ++i)
    for (int q = 1; q <= g.FACE_OWN_COUNT(i); ++q) {
      const int k = g.FACE_OWN_LIST(q, i);
      const int n = g.cell2cell(k, i), b = g.FACE_BACK(k, i);
      const float w = fw(k, i);
      const bool wi = two_sided || W(i), wn = two_sided || W(n);
      float v = phik(k, i);
      if (wi && wn) {
        float lo = std::min(phi(i), phi(n)), hi = std::max(phi(i), phi(n));
        if (nnodes > 0) {
          const int a = g.cell2node(k, i), e = g.cell2node(k % g.ncface(i) + 1, i);
          lo = std::min({lo, node_lo[a], node_lo[e]});
          hi = std::max({hi, node_hi[a], node_hi[e]});
        }
        v = std::clamp(v + (1.0f - w) * (gx(i) * g.rpx(k, i) + gy(i) * g.rpy(k, i)) +
                           w * (gx(n) * g.rpx(b, n) + gy(n) * g.rpy(b, n)),
                       lo, hi);
      } else if (wi && method != 3)
        v = v + gx(i) * g.rpx(k, i) + gy(i) * g.rpy(k, i);
      else if (wn && method != 3)
        v = v + gx(n) * g.rpx(b, n) + gy(n) * g.rpy(b, n);
      phik(k, i) = v;
      phik(b, n) = v;
    }
}

}  // namespace vrx
