// Face weights and cell-to-face interpolation.
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {

void INTERP_DEFAULTS() {
  interp_lib.FACE_WEIGHTS.clear();
  interp_lib.LEANING_FACES.clear();
  interp_lib.NODE_WEIGHTS.clear();
  interp_lib.NODE_LO.clear();
  interp_lib.NODE_HI.clear();
  interp_lib.ALL_WET.clear();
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
  INTERP_LEANING_FACES();
}

void INTERP_LEANING_FACES() {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  std::vector<std::pair<int, int>>& lean = interp_lib.LEANING_FACES;
  lean.clear();
  if (g.rpx.empty() || g.rpy.empty() || g.dn.empty()) return;
  for (int i = 1; i <= gs.NCELLS_POLY; ++i)
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
      const int k = g.FACE_OWN_LIST(m, i);
      const int n = g.cell2cell(k, i), b = g.FACE_BACK(k, i);
      const float tx = g.rpx(b, n) - g.rpx(k, i), ty = g.rpy(b, n) - g.rpy(k, i);
      if (n <= gs.NCELLS && tx * tx + ty * ty > 4.0f * g.dn(k, i) * g.dn(k, i)) lean.emplace_back(i, k);
    }
}

namespace {

inline float clampv(float v, float a, float b) {
  return std::min(std::max(v, std::min(a, b)), std::max(a, b));
}

// Raw views of a (n1, ncells) array: entry (k, i) at (i - 1) * n1 + k - 1.
template <class T>
struct Cols {
  T* p;
  std::size_t n1;
  explicit Cols(Array2<std::remove_const_t<T>>& a) : p(a.data()), n1(a.n1()) {}
  explicit Cols(const Array2<std::remove_const_t<T>>& a) : p(a.data()), n1(a.n1()) {}
  T* col(int i) const { return p + static_cast<std::size_t>(i - 1) * n1; }  // col(i)[k - 1]
  // The same with the first extent every face array shares (checked first).
  T* col(int i, std::size_t nf) const { return p + static_cast<std::size_t>(i - 1) * nf; }
};

// Wet flags of every cell for a call without flags (sized on the calling
// thread before any loop reads them).
const int* wet_or_all(const int* wet, int ncells_d) {
  if (wet != nullptr) return wet;
  std::vector<int>& all = interp_lib.ALL_WET;
  if (all.size() < static_cast<std::size_t>(ncells_d)) all.assign(ncells_d, 1);
  return all.data();
}

// The range of the wet active cells' values around every node, filled on
// the calling thread's team by node, so every node's entry is written by one
// thread.

void fill_node_range(const Array1<float>& phi, const int* wet, int nnodes) {
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  interp_lib.NODE_LO.resize(static_cast<std::size_t>(nnodes) + 1);
  interp_lib.NODE_HI.resize(static_cast<std::size_t>(nnodes) + 1);
  float* nlo = interp_lib.NODE_LO.data();
  float* nhi = interp_lib.NODE_HI.data();
  const int* nn = g.nncell.data();
  const Cols<const int> n2c(g.node2cell);
  const float* ph = phi.data();
  PARALLEL_REGION(nnodes >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int nd = 1; nd <= nnodes; ++nd) {
      float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
      const int* cells = n2c.col(nd);
      for (int r = 1; r <= nn[nd - 1]; ++r) {
        const int c = cells[r - 1];
        if (c > nc || wet[c - 1] != 1) continue;
        lo = std::min(lo, ph[c - 1]);
        hi = std::max(hi, ph[c - 1]);
      }
      nlo[nd] = lo;
      nhi[nd] = hi;
    }
  });
}

// The offset along a wall's or a front's face by which the wet cell's level
// is moved there; true where the cell's offset was clipped. A cell's offset
// to a face is the tangential part of the vector from its centre to the
// face's midpoint, but where the centre moved by it would leave the cell (a
// parallelogram leaning far off square, a sliver triangle) the geometry
// clips it at the cell's edge, and what it keeps then points across the
// face as well as along it. Moved by that offset, a wall's level took part
// of the cell's gradient across the wall, the gradient formed from that
// level took it back, and the wall's face depth, taken from the same level,
// grew with it: on a sheared channel of 25.7 degree parallelograms the thin
// water beside its wall lifted the wall's face level from 0.09 m to 4.6 m
// within one step's outer iterations. Only the part along the face is kept;
// an offset that already lies along the face is left to the bit.
inline bool offset_along_face(float& ax, float& ay, float nx, float ny) {
  const float across = ax * nx + ay * ny;
  if (std::fabs(across) > 1e-3f * (std::fabs(ax) + std::fabs(ay))) {
    ax -= across * nx;
    ay -= across * ny;
    return true;
  }
  return false;
}

// One face rule, chosen once outside the face loop. With kPoly (every cell a
// polygon, the skewness correction on, gradients given) each face's value is
// moved along the face as it is made, by the rule INTERP_SCAL_CELL2FACE
// describes for polygons; `ranged` holds the wet faces within the node ranges.
// Rules 0 and 2 correct every face from both sides whatever the wet flags.
template <int M, bool kPoly, bool kShared>
void method_pass(const Array1<float>& phi, Array2<float>& phik, const int* wet,
                 const Array1<float>* gxa, const Array1<float>* gya, bool ranged) {
  constexpr bool kTwoSided = M == 0 || M == 2;
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  const int* own_count = g.FACE_OWN_COUNT.data();
  const int* ncface = g.ncface.data();
  const Cols<const int> own(g.FACE_OWN_LIST), c2c(g.cell2cell), back(g.FACE_BACK), c2n(g.cell2node);
  const Cols<const float> fw(interp_lib.FACE_WEIGHTS), rx(g.rx), ry(g.ry), rpx(g.rpx), rpy(g.rpy);
  const Cols<const float> fnx(g.fnx), fny(g.fny);
  const Cols<float> pk(phik);
  const float* ph = phi.data();
  const float* gx = gxa ? gxa->data() : nullptr;
  const float* gy = gya ? gya->data() : nullptr;
  const float* nlo = interp_lib.NODE_LO.data();
  const float* nhi = interp_lib.NODE_HI.data();
  auto W = [wet](int c) { return wet[c - 1] == 1; };
  // With kShared one column offset per cell serves every face array.
  const std::size_t nf = fw.n1;
  auto C = [nf](const auto& a, int i) { return kShared ? a.col(i, nf) : a.col(i); };
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      const int* ol = C(own, i);
      const int* ci = C(c2c, i);
      const int* bi = C(back, i);
      const float* fwi = C(fw, i);
      float* pki = C(pk, i);
      const float pi = ph[i - 1];
      for (int m = 1; m <= own_count[i - 1]; ++m) {
        const int k = ol[m - 1];
        const int n = ci[k - 1], b = bi[k - 1];
        const float w = fwi[k - 1];
        const float pn = ph[n - 1];
        if constexpr (M == 1 && kPoly) {
          // The same rule with each wet/dry case apart: only a face between
          // two wet cells reads its weights' interpolation and node ranges.
          const bool wi = W(i), wn = W(n);
          float v;
          if (wi && wn) {
            const float L = (1.0f - w) * pi + w * pn;
            const float ai = C(rpx, i)[k - 1], bi2 = C(rpy, i)[k - 1];
            const float an = C(rpx, n)[b - 1], bn = C(rpy, n)[b - 1];
            float lo = std::min(pi, pn), hi = std::max(pi, pn);
            if (ranged) {
              const int a = C(c2n, i)[k - 1], e = C(c2n, i)[k == ncface[i - 1] ? 0 : k];
              lo = std::min({lo, nlo[a], nlo[e]});
              hi = std::max({hi, nhi[a], nhi[e]});
            }
            v = std::clamp(L + (1.0f - w) * (gx[i - 1] * ai + gy[i - 1] * bi2) +
                               w * (gx[n - 1] * an + gy[n - 1] * bn),
                           lo, hi);
          } else if (wi || (wn && n <= nc)) {
            // A wall's face: the wet side's level moved along the face. A
            // front's face keeps the wet side's level, but where the cell's
            // offset to it was clipped it is moved along the face as a
            // wall's. Either held within the levels of the wet cells around
            // the face's two nodes.
            const int c = wi ? i : n, kc = wi ? k : b;
            const float pc = wi ? pi : pn;
            float ax = C(rpx, c)[kc - 1], ay = C(rpy, c)[kc - 1];
            const bool clipped = offset_along_face(ax, ay, C(fnx, c)[kc - 1], C(fny, c)[kc - 1]);
            v = pc + gx[c - 1] * ax + gy[c - 1] * ay;
            if (n <= nc && !clipped) {
              v = pc;
            } else if (ranged) {
              const int a = C(c2n, i)[k - 1], e = C(c2n, i)[k == ncface[i - 1] ? 0 : k];
              v = std::clamp(v, std::min({pc, nlo[a], nlo[e]}), std::max({pc, nhi[a], nhi[e]}));
            }
          } else if (wn) {
            v = pn;
          } else {
            v = 0.5f * (pi + pn);
          }
          pki[k - 1] = v;
          C(pk, n)[b - 1] = v;
          continue;
        }
        const float L = (1.0f - w) * pi + w * pn;
        float v = L;
        if constexpr (M == 1) {
          const bool wi = W(i), wn = W(n);
          v = wi && wn ? L : wi ? pi : wn ? pn : 0.5f * (pi + pn);
        } else if constexpr (M == 2) {
          if (n > nc && !W(n)) v = pi;
        } else if constexpr (M == 3) {
          if (!(W(i) && W(n))) v = 0.0f;
        } else if constexpr (M == -1) {
          const bool wi = W(i), wn = W(n);
          const float ei = pi + gx[i - 1] * C(rx, i)[k - 1] + gy[i - 1] * C(ry, i)[k - 1];
          const float en = pn + gx[n - 1] * C(rx, n)[b - 1] + gy[n - 1] * C(ry, n)[b - 1];
          if (wi && wn) v = clampv((1.0f - w) * ei + w * en, pi, pn);
          else if (wi) v = ei;
          else if (wn) v = en;
          else v = 0.5f * (pi + pn);
        }
        if constexpr (kPoly) {
          const bool wi = kTwoSided || W(i), wn = kTwoSided || W(n);
          const float ai = C(rpx, i)[k - 1], bi2 = C(rpy, i)[k - 1];
          const float an = C(rpx, n)[b - 1], bn = C(rpy, n)[b - 1];
          if (wi && wn) {
            float lo = std::min(pi, pn), hi = std::max(pi, pn);
            if (ranged) {
              const int a = C(c2n, i)[k - 1], e = C(c2n, i)[k == ncface[i - 1] ? 0 : k];
              lo = std::min({lo, nlo[a], nlo[e]});
              hi = std::max({hi, nhi[a], nhi[e]});
            }
            v = std::clamp(v + (1.0f - w) * (gx[i - 1] * ai + gy[i - 1] * bi2) +
                               w * (gx[n - 1] * an + gy[n - 1] * bn),
                           lo, hi);
          } else if (wi && M != 3)
            v = v + gx[i - 1] * ai + gy[i - 1] * bi2;
          else if (wn && M != 3)
            v = v + gx[n - 1] * an + gy[n - 1] * bn;
        }
        pki[k - 1] = v;
        C(pk, n)[b - 1] = v;
      }
    }
  });
}

template <bool kPoly, bool kShared>
void method_dispatch(int method, const Array1<float>& phi, Array2<float>& phik, const int* wet,
                     const Array1<float>* gx, const Array1<float>* gy, bool ranged) {
  switch (method) {
    case 0: method_pass<0, kPoly, kShared>(phi, phik, wet, gx, gy, ranged); break;
    case 1: method_pass<1, kPoly, kShared>(phi, phik, wet, gx, gy, ranged); break;
    case 2: method_pass<2, kPoly, kShared>(phi, phik, wet, gx, gy, ranged); break;
    case 3: method_pass<3, kPoly, kShared>(phi, phik, wet, gx, gy, ranged); break;
    case -1:
      if (gx != nullptr && gy != nullptr)
        method_pass<-1, kPoly, kShared>(phi, phik, wet, gx, gy, ranged);
      break;
    default: break;
  }
}

// Whether every face array a pass reads has the first extent of the face
// weights (as the grid makes them: NMAXFACES).
bool face_arrays_shared(const Array2<float>& phik) {
  const GRID_ARRAYS& g = grid;
  const std::size_t nf = interp_lib.FACE_WEIGHTS.n1();
  auto ok = [nf](const auto& a) { return a.empty() || a.n1() == nf; };
  return ok(phik) && ok(g.FACE_OWN_LIST) && ok(g.cell2cell) && ok(g.FACE_BACK) && ok(g.cell2node) &&
         ok(g.rx) && ok(g.ry) && ok(g.rpx) && ok(g.rpy) && ok(g.fnx) && ok(g.fny);
}

template <bool kPoly>
void method_dispatch(int method, const Array1<float>& phi, Array2<float>& phik, const int* wet,
                     const Array1<float>* gx, const Array1<float>* gy, bool ranged) {
  if (face_arrays_shared(phik))
    method_dispatch<kPoly, true>(method, phi, phik, wet, gx, gy, ranged);
  else
    method_dispatch<kPoly, false>(method, phi, phik, wet, gx, gy, ranged);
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
  const int* wet = wet_or_all(
      iwet.size() >= static_cast<std::size_t>(gs.NCELLS_D) ? iwet.data() : nullptr, gs.NCELLS_D);
  const bool grads = dphidx != nullptr && dphidy != nullptr;
  auto W = [wet](int c) { return wet[c - 1] == 1; };

  // Polygons. Methods 0 and 2 carry no wet/dry rule: their faces always take
  // the two-sided correction. Methods 1 and -1 returned the wet side's value
  // at a wet/dry face (a dry cell, or the dry ghost behind a wall), so only
  // that side is moved along the face, as a mirror across the face would
  // give it; method 3 keeps its 0 there. The level (method 1) is moved so
  // along a wall's face, held within the levels of the wet cells around the
  // face's two nodes, and only by the part of the cell's offset along the
  // face (offset_along_face): a face to a dry cell of the mesh (a front)
  // keeps the wet cell's level, except where the cell's offset to it was
  // clipped, where it is moved and held as a wall's. Kept at the cell's level
  // on a face leaning far off the line between the centres, the front left
  // the level gradient a share mostly across that line: on a channel of
  // parallelograms of 25.7 degrees a level falling along the channel gave the
  // cells along a front a gradient across it as large as that fall (almost
  // twice on parallelograms of 15 degrees), driving their water against the
  // wall. Moved along it by the cell's gradient, which
  // that face value helps to form, a front's face fed the gradient back into
  // itself, unbounded (the faces between wet cells are held within the
  // levels around them, below): on a mesh of 15 degree triangles a river
  // rising over the banks of a closed channel stirred the front's levels
  // from one outer iteration to the next at every length of step (the
  // pressure correction's residual up tenfold within a step of 2.3 s), and
  // the run stopped as divergent at 2.0 h; every draw of that mesh that so
  // stopped runs its 6 h with the front's faces at the cell's level (and
  // with those faces held within the levels around them where they are
  // moved). The wet side's value is not carried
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
  const bool poly = skew && grads && np > 0;
  // The range of the wet cells around each node, once per node.
  const int nnodes = !poly || two_sided ? 0 : gs.NNODES;
  if (nnodes > 0) fill_node_range(phi, wet, nnodes);
  const bool ranged = nnodes > 0;

  // A grid of polygons only: each face is made and corrected in one pass.
  if (poly && np >= nc && method >= -1 && method <= 3) {
    method_dispatch<true>(method, phi, phik, wet, dphidx, dphidy, ranged);
    return;
  }
  method_dispatch<false>(method, phi, phik, wet, dphidx, dphidy, ranged);
  if (!skew || !grads) return;
  const Array1<float>& gx = *dphidx;
  const Array1<float>& gy = *dphidy;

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

  // Polygons among other cells: a pass of their own over the faces made above.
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
        if (ranged) {
          const int a = g.cell2node(k, i), e = g.cell2node(k % g.ncface(i) + 1, i);
          lo = std::min({lo, interp_lib.NODE_LO[a], interp_lib.NODE_LO[e]});
          hi = std::max({hi, interp_lib.NODE_HI[a], interp_lib.NODE_HI[e]});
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
