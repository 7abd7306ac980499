// Gradient evaluation with an operator, the reconstruction correction of
// method 2, and the single-cell derivatives and curvature.
#include <algorithm>
#include <cmath>
#include <vector>

#include "discretisation/discretisation.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

inline float stencil_sum(int n, const int* ic, const float* w, const float* phi) {
  float s = 0.0f;
  for (int j = 0; j < n; ++j) s += w[j] * phi[ic[j] - 1];
  return s;
}

// Four float lanes (GCC vector extension): lane-wise products and sums
// round as the scalar ones do.
using V4 = float __attribute__((vector_size(16)));

// Reconstruction correction of a pair (gx, gy) read from its saved copies
// (cx, cy).
struct ReconPair {
  float* gx;
  float* gy;
  const float* cx;
  const float* cy;
};

// How a pass adds the method-2 reconstruction: none, the mesh form (irx and
// iry one list, the direct terms too) or the cross terms of other grids.
enum class Recon { kNone, kDirect, kCross };

// Reconstruction sums of cell c (0-based) of kF pairs, each pair's sums in
// the order of its own single-pair pass.
template <Recon kR, int kF>
inline void recon_sums(const DER_OP_TYPE& op, const ReconPair* p, int c, float (&sx)[kF],
                       float (&sy)[kF]) {
  const std::size_t o = static_cast<std::size_t>(c) * op.iry.n1();
  const int* nry = op.nry.data();
  const int* iry = op.iry.data();
  const float* wryx = op.wryx.data();
  const float* wrxy = op.wrxy.data();
  if constexpr (kR == Recon::kDirect && kF == 2) {
    // As below, the four sums in the lanes of one vector (y then x of each
    // pair), each lane's products added in the same order.
    const float* wryy = op.wryy.data();
    const float* wrxx = op.wrxx.data();
    V4 acc = {sy[0], sx[0], sy[1], sx[1]};
    for (int j = 0; j < nry[c]; ++j) {
      const int n = iry[o + j] - 1;
      const float yx = wryx[o + j], yy = wryy[o + j], xx = wrxx[o + j], xy = wrxy[o + j];
      const float a0 = p[0].cx[n], b0 = p[0].cy[n], a1 = p[1].cx[n], b1 = p[1].cy[n];
      const V4 wa = {yx, xx, yx, xx}, va = {a0, a0, a1, a1};
      const V4 wb = {yy, xy, yy, xy}, vb = {b0, b0, b1, b1};
      acc += wa * va;
      acc += wb * vb;
    }
    sy[0] = acc[0];
    sx[0] = acc[1];
    sy[1] = acc[2];
    sx[1] = acc[3];
  } else if constexpr (kR == Recon::kDirect) {
    // On meshes irx and iry are one list: each saved pair read once.
    const float* wryy = op.wryy.data();
    const float* wrxx = op.wrxx.data();
    for (int j = 0; j < nry[c]; ++j) {
      const int n = iry[o + j] - 1;
      const float yx = wryx[o + j], yy = wryy[o + j], xx = wrxx[o + j], xy = wrxy[o + j];
      for (int q = 0; q < kF; ++q) {
        const float a = p[q].cx[n], b = p[q].cy[n];
        sy[q] += yx * a;
        sy[q] += yy * b;
        sx[q] += xx * a;
        sx[q] += xy * b;
      }
    }
  } else if constexpr (kR == Recon::kCross) {
    const int* nrx = op.nrx.data();
    const int* irx = op.irx.data();
    for (int j = 0; j < nry[c]; ++j) {
      const int n = iry[o + j] - 1;
      const float w1 = wryx[o + j];
      for (int q = 0; q < kF; ++q) sy[q] += w1 * p[q].cx[n];
    }
    for (int j = 0; j < nrx[c]; ++j) {
      const int n = irx[o + j] - 1;
      const float w2 = wrxy[o + j];
      for (int q = 0; q < kF; ++q) sx[q] += w2 * p[q].cy[n];
    }
  }
}

// Plain gradients of kF fields at cells 1..NCELLS, in one pass over the
// stencils; each field's sums run in stencil order. With a reconstruction
// (kR) the same pass adds each pair's correction from its saved copies, as
// a pass of its own after the plain one would: the plain sum stored, the
// correction's own sum added to it.
template <int kF, Recon kR = Recon::kNone>
void plain_fields(const DER_OP_TYPE& op, const float* const* f, float* const* gx,
                  float* const* gy, const ReconPair* pr = nullptr) {
  const int nc = grid_sizes.NCELLS, ns = op.nsten;
  if (op.ncx.size() < static_cast<std::size_t>(nc)) {
    // An operator that was never built has no stencils: zero gradients.
    for (int q = 0; q < kF; ++q)
      for (int i = 0; i < nc; ++i) gx[q][i] = gy[q][i] = 0.0f;
    return;
  }
  const int* ncx = op.ncx.data();
  const int* ncy = op.ncy.data();
  const int* icx = op.icx.data();
  const int* icy = op.icy.data();
  const float* wcx = op.wcx.data();
  const float* wcy = op.wcy.data();
  const char* shared = op.xy_shared.size() >= static_cast<std::size_t>(nc) ? op.xy_shared.data() : nullptr;
  const float* fl[kF];
  float* gxl[kF];
  float* gyl[kF];
  for (int q = 0; q < kF; ++q) {
    fl[q] = f[q];
    gxl[q] = gx[q];
    gyl[q] = gy[q];
  }
  ReconPair p[kR == Recon::kNone ? 1 : kF] = {};
  if constexpr (kR != Recon::kNone)
    for (int q = 0; q < kF; ++q) p[q] = pr[q];
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < nc; ++i) {
      const std::size_t o = static_cast<std::size_t>(i) * ns;
      float sx[kF] = {}, sy[kF] = {};
      if (kF == 2 && shared != nullptr && shared[i]) {
        // The four sums side by side in the lanes of one vector (y then x
        // of each field): each lane adds the same products in the same
        // order as a sum of its own.
        V4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int j = 0; j < ncx[i]; ++j) {
          const int c = icx[o + j] - 1;
          const float wx = wcx[o + j], wy = wcy[o + j];
          const float a = fl[0][c], b = fl[kF - 1][c];
          const V4 w = {wy, wx, wy, wx};
          const V4 v = {a, a, b, b};
          acc += w * v;
        }
        sy[0] = acc[0];
        sx[0] = acc[1];
        sy[kF - 1] = acc[2];
        sx[kF - 1] = acc[3];
      } else if (shared != nullptr && shared[i]) {
        // One list: each value read once for both sums.
        for (int j = 0; j < ncx[i]; ++j) {
          const int c = icx[o + j] - 1;
          const float wx = wcx[o + j], wy = wcy[o + j];
          for (int q = 0; q < kF; ++q) {
            const float v = fl[q][c];
            sy[q] += wy * v;
            sx[q] += wx * v;
          }
        }
      } else {
        for (int j = 0; j < ncy[i]; ++j) {
          const int c = icy[o + j] - 1;
          const float w = wcy[o + j];
          for (int q = 0; q < kF; ++q) sy[q] += w * fl[q][c];
        }
        for (int j = 0; j < ncx[i]; ++j) {
          const int c = icx[o + j] - 1;
          const float w = wcx[o + j];
          for (int q = 0; q < kF; ++q) sx[q] += w * fl[q][c];
        }
      }
      if constexpr (kR == Recon::kNone) {
        for (int q = 0; q < kF; ++q) {
          gxl[q][i] = sx[q];
          gyl[q][i] = sy[q];
        }
      } else {
        float rx[kF] = {}, ry[kF] = {};
        recon_sums<kR, kF>(op, p, i, rx, ry);
        for (int q = 0; q < kF; ++q) {
          gxl[q][i] = sx[q] + rx[q];
          gyl[q][i] = sy[q] + ry[q];
        }
      }
    }
  });
}

// Whether method 2 has a correction to add anywhere. Without a single
// reconstruction stencil every cell would add an empty sum, +0, to a plain
// sum that itself started from +0 and so is never -0: the gradient stays as
// it is, bit for bit, and neither the pass nor its saved copies are needed.
// Evaluations that let the reconstruction of method 2 settle from a zero
// estimate: each pass shrinks what is left of the estimate's error by the
// faces' offsets over the centres' spacing, a few tenths on irregular
// triangles.
constexpr int kSettlePasses = 10;
// A gradient of a new field has settled when a pass changes it by no more
// than this share of its largest component: what is left then moves the
// velocities and fluxes of an outer iteration by far less than the
// iteration's own fall of its residuals. On a mesh of well-shaped
// triangles two or three passes reach it.
constexpr float kFreshSettled = 1.0e-2f;

bool reconstructs(const DER_OP_TYPE& op) {
  return op.imethod == DER_CBGGCR && !op.nrx.empty() && op.recon_cells > 0;
}

// Saves the previous gradient of every cell: a reconstruction stencil may
// name any cell, so every value it reads must be a saved one.
void save(const Array1<float>& a, Array1<float>& copy) {
  const std::size_t n = std::min(a.size(), copy.size());
  const float* s = a.data();
  float* d = copy.data();
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  });
}

// Reconstruction correction of kPairs pairs from their saved copies, in one
// pass over the stencils, at the joint cells.
template <bool kDirect, int kPairs>
void recon_cells(const DER_OP_TYPE& op, const ReconPair* pr, bool joint_only) {
  const GRID_SIZES& gs = grid_sizes;
  ReconPair p[kPairs];
  for (int q = 0; q < kPairs; ++q) p[q] = pr[q];
  auto cell = [&](int c) {  // 0-based cell
    float sx[kPairs] = {}, sy[kPairs] = {};
    recon_sums<kDirect ? Recon::kDirect : Recon::kCross, kPairs>(op, p, c, sx, sy);
    for (int q = 0; q < kPairs; ++q) {
      p[q].gx[c] += sx[q];
      p[q].gy[c] += sy[q];
    }
  };
  if (joint_only) {
    const int nj = gs.NCELLS_JOINT;
    const int* ids = grid.CELL_JOINT_IDS.data();
    PARALLEL_REGION(nj > kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (int m = 0; m < nj; ++m) cell(ids[m] - 1);
    });
  } else {
    // Cells without an offset across any face have empty stencils.
    const int nc = gs.NCELLS;
    PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (int c = 0; c < nc; ++c) cell(c);
    });
  }
}

template <int kPairs>
void recon_pairs(const DER_OP_TYPE& op, const ReconPair* pr, bool joint_only) {
  if (grid_sizes.NCELLS_POLY > 0)
    recon_cells<true, kPairs>(op, pr, joint_only);
  else
    recon_cells<false, kPairs>(op, pr, joint_only);
}

void recon(const DER_OP_TYPE& op, Array1<float>& gx, Array1<float>& gy, const Array1<float>& cx,
           const Array1<float>& cy, bool joint_only) {
  const ReconPair pr[1] = {{gx.data(), gy.data(), cx.data(), cy.data()}};
  recon_pairs<1>(op, pr, joint_only);
}

// Gradients of kF fields, with the reconstruction of each pair from its
// saved copies when `pr` is given: in the plain pass itself once the
// operator's stencils exist.
template <int kF>
void eval_fields(const DER_OP_TYPE& op, const float* const* f, float* const* gx, float* const* gy,
                 const ReconPair* pr) {
  if (pr == nullptr) {
    plain_fields<kF>(op, f, gx, gy);
  } else if (op.ncx.size() < static_cast<std::size_t>(grid_sizes.NCELLS)) {
    plain_fields<kF>(op, f, gx, gy);
    recon_pairs<kF>(op, pr, false);
  } else if (grid_sizes.NCELLS_POLY > 0) {
    plain_fields<kF, Recon::kDirect>(op, f, gx, gy, pr);
  } else {
    plain_fields<kF, Recon::kCross>(op, f, gx, gy, pr);
  }
}

// Whether any cell the reconstruction of cell c (0-based) reads moved in
// the last pass.
template <Recon kR>
inline bool stencil_moved(const DER_OP_TYPE& op, int c, const unsigned char* moved) {
  const std::size_t o = static_cast<std::size_t>(c) * op.iry.n1();
  const int* iry = op.iry.data() + o;
  unsigned char any = 0;
  for (int j = 0, n = op.nry.data()[c]; j < n; ++j) any |= moved[iry[j] - 1];
  if constexpr (kR == Recon::kCross) {
    const int* irx = op.irx.data() + o;
    for (int j = 0, n = op.nrx.data()[c]; j < n; ++j) any |= moved[irx[j] - 1];
  }
  return any != 0;
}

// A settling pass of DER_GRAD_EVAL_FRESH: the estimate (nx, ny) of cells
// 0..nc-1 is the Green-Gauss sum (px, py) and the reconstruction of the
// estimate before it (ox, oy), as in a pass of DER_GRAD_EVAL. A cell none
// of whose stencil's cells moved in the last pass (`was`) would take the
// same sums again and keeps its estimate: where the correction is zero, as
// over dry land, or has settled to the last bit. The stencils are asked only
// where `ask` (where few cells stood still, as on a small mesh under water,
// asking costs more than it spares). Sets `now` to the cells that moved in
// this pass and `still` to the count of the others; returns the largest
// change of a component, `size` the largest component (maxima and a count:
// the same at every thread count).
template <Recon kR>
float settle_pass(const DER_OP_TYPE& op, int nc, const float* px, const float* py, const float* ox,
                  const float* oy, float* nx, float* ny, const unsigned char* was,
                  unsigned char* now, bool ask, float& size, int& still) {
  const ReconPair pr[1] = {{nx, ny, ox, oy}};
  float change = 0.0f, top = 0.0f;
  int kept = 0;
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static) reduction(max : change, top) reduction(+ : kept)
    for (int i = 0; i < nc; ++i) {
      float gx = ox[i], gy = oy[i];
      if (!ask || stencil_moved<kR>(op, i, was)) {
        float rx[1] = {}, ry[1] = {};
        recon_sums<kR, 1>(op, pr, i, rx, ry);
        gx = px[i] + rx[0];
        gy = py[i] + ry[0];
      }
      nx[i] = gx;
      ny[i] = gy;
      now[i] = (gx != ox[i]) | (gy != oy[i]);
      kept += now[i] == 0;
      change = std::max({change, std::fabs(gx - ox[i]), std::fabs(gy - oy[i])});
      top = std::max({top, std::fabs(gx), std::fabs(gy)});
    }
  });
  size = top;
  still = kept;
  return change;
}

// The settling pass of a mesh (as settle_pass<Recon::kDirect>), four cells
// at a time in the lanes of vectors, from the stencils packed by blocks of
// four (DER_OP_TYPE::rb_ids): each lane adds the same products in the same
// order as the cell's own sums, and a padded entry adds a product of a zero
// weight, which leaves a sum begun at +0 as it is; the estimates are the same
// bit for bit, four chains of sums running at once. A block is taken again
// where any of its cells' stencils moved (`ask`): a cell whose stencil stood
// still takes again the sums that made its estimate, the same to the bit.
// The cells past the last whole block are taken one by one.
float settle_pass_blocks(const DER_OP_TYPE& op, int nc, const float* px, const float* py,
                         const float* ox, const float* oy, float* nx, float* ny,
                         const unsigned char* was, unsigned char* now, bool ask, float& size,
                         int& still) {
  using V4i = int __attribute__((vector_size(16)));
  float change = 0.0f, top = 0.0f;
  int kept = 0;
  const int nblocks = nc / 4;
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
    // Local copies, read once.
    const int ns = op.nstenr;
    const int* const ids = op.rb_ids.data();
    const float* const wts = op.rb_w.data();
    const int* const len = op.rb_len.data();
    const float* const gx0 = ox;
    const float* const gy0 = oy;
    const float* const bx = px;
    const float* const by = py;
    float* const gx1 = nx;
    float* const gy1 = ny;
    const unsigned char* const w = was;
    unsigned char* const m = now;
    const bool asking = ask;
    const V4i magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    V4 ch = {0.0f, 0.0f, 0.0f, 0.0f}, tp = ch;
    int kp = 0;
    auto load = [](const float* f) {
      V4 v;
      __builtin_memcpy(&v, f, sizeof v);
      return v;
    };
#pragma omp for schedule(static)
    for (int b = 0; b < nblocks; ++b) {
      const int c = 4 * b;
      const int* const id = ids + static_cast<std::size_t>(b) * ns * 4;
      const float* const wt = wts + static_cast<std::size_t>(b) * ns * 16;
      const int l = len[b];
      const V4 ax = load(gx0 + c), ay = load(gy0 + c);
      V4 gx = ax, gy = ay;
      bool need = true;
      if (asking) {
        unsigned char any = 0;
        for (int j = 0; j < 4 * l; ++j) any |= w[id[j]];
        need = any != 0;
      }
      if (need) {
        V4 sx = {0.0f, 0.0f, 0.0f, 0.0f}, sy = sx;
        int j = 0;
        if (l > 0 && id[0] == c && id[1] == c + 1 && id[2] == c + 2 && id[3] == c + 3) {
          // The cells' own estimates, first in every mesh stencil, read as
          // they lie.
          sy += load(wt) * ax;
          sy += load(wt + 4) * ay;
          sx += load(wt + 8) * ax;
          sx += load(wt + 12) * ay;
          j = 1;
        }
        for (; j < l; ++j) {
          const int* const k = id + 4 * j;
          const float* const q = wt + 16 * j;
          const V4 a = {gx0[k[0]], gx0[k[1]], gx0[k[2]], gx0[k[3]]};
          const V4 e = {gy0[k[0]], gy0[k[1]], gy0[k[2]], gy0[k[3]]};
          sy += load(q) * a;
          sy += load(q + 4) * e;
          sx += load(q + 8) * a;
          sx += load(q + 12) * e;
        }
        gx = load(bx + c) + sx;
        gy = load(by + c) + sy;
      }
      __builtin_memcpy(gx1 + c, &gx, sizeof gx);
      __builtin_memcpy(gy1 + c, &gy, sizeof gy);
      const V4i moved = (gx != ax) | (gy != ay);
      for (int q = 0; q < 4; ++q) {
        m[c + q] = moved[q] != 0;
        kp += moved[q] == 0;
      }
      const V4 dx = (V4)((V4i)(gx - ax) & magnitude), dy = (V4)((V4i)(gy - ay) & magnitude);
      const V4 sx = (V4)((V4i)gx & magnitude), sy = (V4)((V4i)gy & magnitude);
      ch = ch < dx ? dx : ch;
      ch = ch < dy ? dy : ch;
      tp = tp < sx ? sx : tp;
      tp = tp < sy ? sy : tp;
    }
    float chs = std::max(std::max(ch[0], ch[1]), std::max(ch[2], ch[3]));
    float tps = std::max(std::max(tp[0], tp[1]), std::max(tp[2], tp[3]));
#pragma omp single
    {
      // The cells past the last whole block, one by one.
      for (int i = 4 * nblocks; i < nc; ++i) {
        float gx = gx0[i], gy = gy0[i];
        if (!asking || stencil_moved<Recon::kDirect>(op, i, w)) {
          const ReconPair pr[1] = {{gx1, gy1, gx0, gy0}};
          float rx[1] = {}, ry[1] = {};
          recon_sums<Recon::kDirect, 1>(op, pr, i, rx, ry);
          gx = bx[i] + rx[0];
          gy = by[i] + ry[0];
        }
        gx1[i] = gx;
        gy1[i] = gy;
        m[i] = (gx != gx0[i]) | (gy != gy0[i]);
        kp += m[i] == 0;
        chs = std::max({chs, std::fabs(gx - gx0[i]), std::fabs(gy - gy0[i])});
        tps = std::max({tps, std::fabs(gx), std::fabs(gy)});
      }
    }
#pragma omp critical(vrx_settle_pass_blocks)
    {
      change = std::max(change, chs);
      top = std::max(top, tps);
      kept += kp;
    }
  });
  size = top;
  still = kept;
  return change;
}

// The first estimate of DER_GRAD_EVAL_FRESH on a mesh: the Green-Gauss sums
// of phi at cells 0..nc-1, four cells at a time from the packed stencils
// (DER_OP_TYPE::rg_ids; each lane's sums in its cell's own order, a padded
// entry adding a product of a zero weight), stored both as the sums (px, py)
// and as the estimate (gx, gy). Sets `moved` where the estimate is not zero
// and `still` to the count of the others; `size` the largest component.
void first_estimate_blocks(const DER_OP_TYPE& op, int nc, const float* phi, float* px, float* py,
                           float* gx, float* gy, unsigned char* moved, float& size, int& still) {
  using V4i = int __attribute__((vector_size(16)));
  float top = 0.0f;
  int kept = 0;
  const int nblocks = nc / 4;
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
    const int ng = 2 * op.nsten;
    const int* const ids = op.rg_ids.data();
    const float* const wts = op.rg_w.data();
    const int* const len = op.rg_len.data();
    const float* const f = phi;
    float* const sx0 = px;
    float* const sy0 = py;
    float* const gx0 = gx;
    float* const gy0 = gy;
    unsigned char* const m = moved;
    const V4i magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    const V4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    V4 tp = zero;
    int kp = 0;
    auto load = [](const float* p) {
      V4 v;
      __builtin_memcpy(&v, p, sizeof v);
      return v;
    };
#pragma omp for schedule(static)
    for (int b = 0; b < nblocks; ++b) {
      const int c = 4 * b;
      const int* const id = ids + static_cast<std::size_t>(b) * ng * 4;
      const float* const wt = wts + static_cast<std::size_t>(b) * ng * 8;
      V4 sx = zero, sy = zero;
      int j = 0;
      const int l = len[b];
      if (l > 0 && id[0] == c && id[1] == c + 1 && id[2] == c + 2 && id[3] == c + 3) {
        // The cells' own values, first in most stencils, read as they lie.
        const V4 v = load(f + c);
        sy += load(wt + 4) * v;
        sx += load(wt) * v;
        j = 1;
      }
      for (; j < l; ++j) {
        const int* const k = id + 4 * j;
        const V4 v = {f[k[0]], f[k[1]], f[k[2]], f[k[3]]};
        sy += load(wt + 8 * j + 4) * v;
        sx += load(wt + 8 * j) * v;
      }
      __builtin_memcpy(sx0 + c, &sx, sizeof sx);
      __builtin_memcpy(sy0 + c, &sy, sizeof sy);
      __builtin_memcpy(gx0 + c, &sx, sizeof sx);
      __builtin_memcpy(gy0 + c, &sy, sizeof sy);
      const V4i on = (sx != zero) | (sy != zero);
      for (int q = 0; q < 4; ++q) {
        m[c + q] = on[q] != 0;
        kp += on[q] == 0;
      }
      const V4 ax = (V4)((V4i)sx & magnitude), ay = (V4)((V4i)sy & magnitude);
      tp = tp < ax ? ax : tp;
      tp = tp < ay ? ay : tp;
    }
    float tps = std::max(std::max(tp[0], tp[1]), std::max(tp[2], tp[3]));
#pragma omp single
    {
      // The cells past the last whole block, one by one, as plain_fields
      // takes them.
      const std::size_t ns = op.nsten;
      for (int i = 4 * nblocks; i < nc; ++i) {
        const std::size_t o = static_cast<std::size_t>(i) * ns;
        float sx = 0.0f, sy = 0.0f;
        if (op.xy_shared.data()[i]) {
          for (int j = 0; j < op.ncx.data()[i]; ++j) {
            const float v = f[op.icx.data()[o + j] - 1];
            sy += op.wcy.data()[o + j] * v;
            sx += op.wcx.data()[o + j] * v;
          }
        } else {
          for (int j = 0; j < op.ncy.data()[i]; ++j) sy += op.wcy.data()[o + j] * f[op.icy.data()[o + j] - 1];
          for (int j = 0; j < op.ncx.data()[i]; ++j) sx += op.wcx.data()[o + j] * f[op.icx.data()[o + j] - 1];
        }
        sx0[i] = gx0[i] = sx;
        sy0[i] = gy0[i] = sy;
        m[i] = (sx != 0.0f) | (sy != 0.0f);
        kp += m[i] == 0;
        tps = std::max({tps, std::fabs(sx), std::fabs(sy)});
      }
    }
#pragma omp critical(vrx_first_estimate_blocks)
    {
      top = std::max(top, tps);
      kept += kp;
    }
  });
  size = top;
  still = kept;
}

// The cells that moved in the last settling pass and in this one
// (DER_GRAD_EVAL_FRESH), ghost cells never.
std::vector<unsigned char> settle_moved[2];

}  // namespace

void DER_GRAD_EVAL(const DER_OP_TYPE& op, int ilim, const Array1<float>& phi,
                   Array1<float>& dphidx, Array1<float>& dphidy) {
  DER_LIB& d = der_lib;
  const bool rc = reconstructs(op);
  if (rc) {
    DER_WORK_INIT();
    save(dphidx, d.copy1);
    save(dphidy, d.copy2);
  }
  {
    const float* f[1] = {phi.data()};
    float* gx[1] = {dphidx.data()};
    float* gy[1] = {dphidy.data()};
    const ReconPair pr[1] = {{dphidx.data(), dphidy.data(), d.copy1.data(), d.copy2.data()}};
    eval_fields<1>(op, f, gx, gy, rc ? pr : nullptr);
  }
  DER_GRAD_LIMIT(phi, ilim, dphidx, dphidy);
}

void DER_GRADVEC_EVAL(const DER_OP_TYPE& op, int ilim, const Array1<float>& u,
                      const Array1<float>& v, Array1<float>& dux, Array1<float>& duy,
                      Array1<float>& dvx, Array1<float>& dvy) {
  DER_LIB& d = der_lib;
  const bool rc = reconstructs(op);
  if (rc) {
    DER_WORK_INIT();
    save(dux, d.copy1);
    save(duy, d.copy2);
    save(dvx, d.copy3);
    save(dvy, d.copy4);
  }
  {
    const float* f[2] = {u.data(), v.data()};
    float* gx[2] = {dux.data(), dvx.data()};
    float* gy[2] = {duy.data(), dvy.data()};
    const ReconPair pr[2] = {{dux.data(), duy.data(), d.copy1.data(), d.copy2.data()},
                             {dvx.data(), dvy.data(), d.copy3.data(), d.copy4.data()}};
    eval_fields<2>(op, f, gx, gy, rc ? pr : nullptr);
  }
  DER_GRADVEC_LIMIT(u, v, ilim, dux, duy, dvx, dvy);
}

void DER_GRADVEC_SCAL_EVAL(const DER_OP_TYPE& op, int ilim, const Array1<float>& u,
                           const Array1<float>& v, const Array1<float>& w, Array1<float>& dux,
                           Array1<float>& duy, Array1<float>& dvx, Array1<float>& dvy,
                           Array1<float>& dwx, Array1<float>& dwy) {
  DER_LIB& d = der_lib;
  const bool rc = reconstructs(op);
  if (rc) {
    DER_WORK_INIT();
    save(dux, d.copy1);
    save(duy, d.copy2);
    save(dvx, d.copy3);
    save(dvy, d.copy4);
    save(dwx, d.copy5);
    save(dwy, d.copy6);
  }
  {
    const float* f[3] = {u.data(), v.data(), w.data()};
    float* gx[3] = {dux.data(), dvx.data(), dwx.data()};
    float* gy[3] = {duy.data(), dvy.data(), dwy.data()};
    const ReconPair pr[3] = {{dux.data(), duy.data(), d.copy1.data(), d.copy2.data()},
                             {dvx.data(), dvy.data(), d.copy3.data(), d.copy4.data()},
                             {dwx.data(), dwy.data(), d.copy5.data(), d.copy6.data()}};
    eval_fields<3>(op, f, gx, gy, rc ? pr : nullptr);
  }
  DER_GRADVEC_LIMIT(u, v, ilim, dux, duy, dvx, dvy);
  DER_GRAD_LIMIT(w, ilim, dwx, dwy);
}

// Each pass corrects with the previous pass's gradient; on telescoping grids
// and meshes ten passes bring a linear field's gradient to single precision.
void DER_GRAD_EVAL_SETTLED(const DER_OP_TYPE& op, const Array1<float>& phi,
                           Array1<float>& dphidx, Array1<float>& dphidy) {
  const int passes = op.imethod == DER_CBGGCR ? kSettlePasses : 1;
  for (int n = 0; n < passes; ++n) DER_GRAD_EVAL(op, 0, phi, dphidx, dphidy);
}

// Each reconstruction pass corrects the Green-Gauss gradient by the offsets
// of the face midpoints from the line between the centres, read from the
// estimate before it. Taken from the gradient of another field (the last
// outer iteration's correction, whose pattern has nothing to do with this
// one's), the one pass of DER_GRAD_EVAL left that field's gradient in the
// new one, scaled by the offsets: on a mesh of irregular triangles some
// tenths of it. The velocities and the fluxes of each outer iteration took
// that error, which the next iteration had to undo, and the outer
// iterations of such a mesh fell by a factor of about 0.9 an iteration in
// place of 0.6, most steps ending at the iteration limit.
//
// The estimates are those of DER_GRAD_EVAL repeated from a zero first
// estimate, bit for bit, at a fraction of the work: the Green-Gauss sums do
// not change from pass to pass and are taken once (the first estimate,
// the reconstruction of a zero one adding nothing); each further pass adds
// the reconstruction of the estimate before it to them, the two estimates
// held in turn in the gradient arrays and in the saved copies instead of
// copied, and measures its own change as it goes. A cell whose stencil's
// estimates did not move in the pass before is left as it stands, its sums
// being the same: the correction is zero over dry land and settles to the
// last bit over much of a large mesh (on a river delta three cells in four
// of the passes, on a tidal bay two in five).
void DER_GRAD_EVAL_FRESH(const DER_OP_TYPE& op, int ilim, const Array1<float>& phi,
                         Array1<float>& dphidx, Array1<float>& dphidy) {
  if (!reconstructs(op)) {
    DER_GRAD_EVAL(op, ilim, phi, dphidx, dphidy);
    return;
  }
  DER_WORK_INIT();
  DER_LIB& d = der_lib;
  const int nc = std::min({static_cast<std::size_t>(grid_sizes.NCELLS), dphidx.size(), dphidy.size()});
  // The Green-Gauss sums (copy3, copy4), the first estimate, in the
  // gradient arrays too.
  float* px = d.copy3.data();
  float* py = d.copy4.data();
  const bool mesh = grid_sizes.NCELLS_POLY > 0;
  // Meshes whose stencils are packed take the passes four cells at a time.
  const std::size_t nblocks = static_cast<std::size_t>(nc / 4);
  const bool blocks = mesh && op.rb_len.size() >= nblocks && op.rg_len.size() >= nblocks &&
                      op.rb_ids.size() >= nblocks * op.nstenr * 4 &&
                      op.rb_w.size() >= nblocks * op.nstenr * 16 &&
                      op.rg_ids.size() >= nblocks * op.nsten * 8 &&
                      op.rg_w.size() >= nblocks * op.nsten * 16 &&
                      op.xy_shared.size() >= static_cast<std::size_t>(nc);
  // A reconstruction stencil may name any cell, a ghost one too: the ghost
  // entries of both estimates are zero, as a zero first estimate left them.
  float* a[2] = {dphidx.data(), d.copy1.data()};
  float* b[2] = {dphidy.data(), d.copy2.data()};
  const std::size_t na = std::min(dphidx.size(), d.copy1.size()), nb = std::min(dphidy.size(), d.copy2.size());
  const std::size_t nd = std::max(d.copy1.size(), static_cast<std::size_t>(nc));
  for (std::vector<unsigned char>& m : settle_moved) {
    if (m.size() != nd) m.assign(nd, 0);
    std::fill(m.begin() + nc, m.end(), 0);
  }
  unsigned char* moved[2] = {settle_moved[0].data(), settle_moved[1].data()};
  float size = 0.0f;
  int still = 0;  // cells that stood still in the last pass
  if (blocks) {
    first_estimate_blocks(op, nc, phi.data(), px, py, a[0], b[0], moved[0], size, still);
  } else {
    const float* f[1] = {phi.data()};
    float* gx[1] = {px};
    float* gy[1] = {py};
    plain_fields<1>(op, f, gx, gy);
    PARALLEL_REGION(na >= kParallelMinVector, [&] {
#pragma omp for schedule(static) reduction(max : size) reduction(+ : still)
      for (int i = 0; i < nc; ++i) {
        a[0][i] = px[i];
        b[0][i] = py[i];
        moved[0][i] = (px[i] != 0.0f) | (py[i] != 0.0f);
        still += moved[0][i] == 0;
        size = std::max({size, std::fabs(px[i]), std::fabs(py[i])});
      }
    });
  }
  for (std::size_t i = static_cast<std::size_t>(nc); i < na; ++i) a[0][i] = a[1][i] = 0.0f;
  for (std::size_t i = static_cast<std::size_t>(nc); i < nb; ++i) b[0][i] = b[1][i] = 0.0f;
  // The first estimate changed the zero one by its own size: settled only
  // where it is zero everywhere.
  int at = 0;  // the estimate last made: 0 the gradient arrays, 1 the copies
  if (size > 0.0f) {
    for (int pass = 2; pass <= kSettlePasses; ++pass) {
      const float* ox = a[at];
      const float* oy = b[at];
      float* nx = a[1 - at];
      float* ny = b[1 - at];
      const unsigned char* was = moved[at];
      unsigned char* now = moved[1 - at];
      const bool ask = 4 * still >= nc;
      const float change =
          blocks ? settle_pass_blocks(op, nc, px, py, ox, oy, nx, ny, was, now, ask, size, still)
          : mesh ? settle_pass<Recon::kDirect>(op, nc, px, py, ox, oy, nx, ny, was, now, ask, size, still)
               : settle_pass<Recon::kCross>(op, nc, px, py, ox, oy, nx, ny, was, now, ask, size, still);
      at = 1 - at;
      if (change <= kFreshSettled * size) break;
    }
  }
  if (at == 1) {
    PARALLEL_REGION(nc >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
      for (int i = 0; i < nc; ++i) {
        a[0][i] = a[1][i];
        b[0][i] = b[1][i];
      }
    });
  }
  DER_GRAD_LIMIT(phi, ilim, dphidx, dphidy);
}

// On a mesh the same as DER_GRAD_EVAL; on other grids the joint cells only,
// without limiting (the only cells whose gradient the skew correction reads).
void DER_GRAD_EVAL_RECON(const DER_OP_TYPE& op, int ilim, const Array1<float>& phi,
                         Array1<float>& dphidx, Array1<float>& dphidy) {
  const GRID_SIZES& gs = grid_sizes;
  if (gs.NCELLS_POLY >= 1) {
    DER_GRAD_EVAL(op, ilim, phi, dphidx, dphidy);
    return;
  }
  DER_LIB& d = der_lib;
  const bool rc = op.imethod == DER_CBGGCR && !op.nrx.empty();
  if (rc) {
    DER_WORK_INIT();
    save(dphidx, d.copy1);
    save(dphidy, d.copy2);
  }
  for (int m = 1; m <= gs.NCELLS_JOINT; ++m) {
    const int c = grid.CELL_JOINT_IDS(m);
    float sx = 0.0f, sy = 0.0f;
    for (int j = 1; j <= op.ncx(c); ++j) sx += op.wcx(j, c) * phi(op.icx(j, c));
    for (int j = 1; j <= op.ncy(c); ++j) sy += op.wcy(j, c) * phi(op.icy(j, c));
    dphidx(c) = sx;
    dphidy(c) = sy;
  }
  if (rc) recon(op, dphidx, dphidy, d.copy1, d.copy2, true);
}

void DER_GRADVEC_EVAL_RECON(const DER_OP_TYPE& op, int ilim, const Array1<float>& u,
                            const Array1<float>& v, Array1<float>& dux, Array1<float>& duy,
                            Array1<float>& dvx, Array1<float>& dvy) {
  DER_GRADVEC_EVAL(op, ilim, u, v, dux, duy, dvx, dvy);
}

float DER_DX_CELL(const DER_OP_TYPE& op, int i, const Array1<float>& phi) {
  float s = 0.0f;
  for (int j = 1; j <= op.ncx(i); ++j) s += op.wcx(j, i) * phi(op.icx(j, i));
  return s;
}

float DER_DY_CELL(const DER_OP_TYPE& op, int i, const Array1<float>& phi) {
  float s = 0.0f;
  for (int j = 1; j <= op.ncy(i); ++j) s += op.wcy(j, i) * phi(op.icy(j, i));
  return s;
}

void DER_GRAD_CELL(const DER_OP_TYPE& op, int i, const Array1<float>& phi, float& gx,
                   float& gy) {
  gx = DER_DX_CELL(op, i, phi);
  gy = DER_DY_CELL(op, i, phi);
}

void DER_GRADPAIR_EVAL(const DER_OP_TYPE& op, int i, const Array1<float>& fx,
                       const Array1<float>& fy, float& fxx, float& fyy) {
  fxx = DER_DX_CELL(op, i, fx);
  fyy = DER_DY_CELL(op, i, fy);
}

void CURVXY(const DER_OP_TYPE& op, const Array1<float>& fx, const Array1<float>& fy,
            Array1<float>& fxx, Array1<float>& fyy) {
  const int nc = grid_sizes.NCELLS;
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      fxx(i) = DER_DX_CELL(op, i, fx);
      fyy(i) = DER_DY_CELL(op, i, fy);
    }
  });
}

float DER_DN_FACE(int i, int k, const Array1<float>& phi, const Array1<float>& dphidx,
                  const Array1<float>& dphidy) {
  const GRID_ARRAYS& g = grid;
  const int n = g.cell2cell(k, i);
  float d = phi(n) - phi(i);
  if (n <= grid_sizes.NCELLS) {
    const int b = g.FACE_BACK(k, i);
    d = d - g.rpx(k, i) * dphidx(i) - g.rpy(k, i) * dphidy(i) + g.rpx(b, n) * dphidx(n) +
        g.rpy(b, n) * dphidy(n);
  }
  return d / g.dn(k, i);
}

}  // namespace vrx
