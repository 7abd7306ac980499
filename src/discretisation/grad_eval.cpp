// Gradient evaluation with an operator, the reconstruction correction of
// method 2, and the single-cell derivatives and curvature.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

template <int kF>
bool fields_blocks(const DER_OP_TYPE& op, const float* const* f, float* const* gx, float* const* gy,
                   const ReconPair* pr);

// Gradients of kF fields, with the reconstruction of each pair from its
// saved copies when `pr` is given: in the plain pass itself once the
// operator's stencils exist; on a mesh whose stencils are packed, four
// cells at a time.
template <int kF>
void eval_fields(const DER_OP_TYPE& op, const float* const* f, float* const* gx, float* const* gy,
                 const ReconPair* pr) {
  if (pr != nullptr && grid_sizes.NCELLS_POLY > 0 && fields_blocks<kF>(op, f, gx, gy, pr)) return;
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

using V4i = int __attribute__((vector_size(16)));

inline V4 load4(const float* p) {
  V4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, V4 v) { __builtin_memcpy(p, &v, sizeof v); }
inline V4 magnitude(V4 v) {
  const V4i m = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  return (V4)((V4i)v & m);
}
inline V4 vmax(V4 a, V4 b) { return a < b ? b : a; }
using U4 = unsigned char __attribute__((vector_size(4)));
// Stores the four lanes of a mask (-1 or 0) as flags 1 or 0 and counts the
// lanes at 0 into `zeros`.
inline void flags4(unsigned char* f, V4i mask, V4i& zeros) {
  const V4i one = mask & 1;
#if defined(__SSE2__)
  // Narrowed by two saturating packs (0 and 1 pass unchanged): the element
  // by element conversion takes each lane out on its own.
  const __m128i w = _mm_packs_epi32(reinterpret_cast<__m128i>(one), reinterpret_cast<__m128i>(one));
  const int b = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
#else
  const U4 b = __builtin_convertvector(one, U4);
#endif
  __builtin_memcpy(f, &b, sizeof b);
  zeros += 1 - one;
}
// The indices c..c+3 of the cells of the block of four from c.
inline V4i cells_from(int c) { return V4i{c, c + 1, c + 2, c + 3}; }
// Whether the first entry of a packed stencil block of four cells (ids, four
// a row) names the block's cells themselves (`cells`, cells_from), in order:
// all four lanes asked at once.
inline bool own_cells_first(const int* id, V4i cells) {
  V4i v;
  __builtin_memcpy(&v, id, sizeof v);
  const V4i same = v == cells;
#if defined(__SSE2__)
  return _mm_movemask_ps(reinterpret_cast<__m128>(same)) == 0xf;
#else
  return (same[0] & same[1] & same[2] & same[3]) != 0;
#endif
}
inline int lanes_sum(V4i v) { return v[0] + v[1] + v[2] + v[3]; }
inline float lanes_max(V4 v) { return std::max(std::max(v[0], v[1]), std::max(v[2], v[3])); }

// What a range of cells of a settling pass leaves: the largest change of a
// component, the largest component and the count of cells that stood
// still; maxima and a count, the same however the cells are shared out.
struct PassSums {
  float change = 0.0f, top = 0.0f;
  int still = 0;
  void add(const PassSums& o) {
    change = std::max(change, o.change);
    top = std::max(top, o.top);
    still += o.still;
  }
};

// Runs kernel(first, last) over blocks 0..nblocks-1, shared out among the
// team where the pass is worth one (`worth`) and run directly otherwise:
// on a small mesh a pass takes less time than the run-time's work-sharing
// calls would.
template <class Kernel>
PassSums over_blocks(int nblocks, bool worth, Kernel&& kernel) {
  if (!worth || (omp_get_level() == 0 && omp_get_max_threads() == 1)) return kernel(0, nblocks);
  PassSums all;
  PARALLEL_REGION(worth, [&] {
    const int nt = omp_get_num_threads(), t = omp_get_thread_num();
    const int first = static_cast<int>(static_cast<long long>(nblocks) * t / nt);
    const int last = static_cast<int>(static_cast<long long>(nblocks) * (t + 1) / nt);
    const PassSums mine = kernel(first, last);
#pragma omp critical(vrx_grad_eval_over_blocks)
    all.add(mine);
  });
  return all;
}

// The x and y lanes of the estimates of four cells held as pairs (x, y),
// cell after cell, in lo (the first two cells) and hi.
// The pairs at p and q side by side, each read as one.
inline V4 pairs2(const float* p, const float* q) {
  using V2 = float __attribute__((vector_size(8)));
  V2 a, b;
  __builtin_memcpy(&a, p, sizeof a);
  __builtin_memcpy(&b, q, sizeof b);
  return __builtin_shufflevector(a, b, 0, 1, 2, 3);
}
inline V4 xs_of(V4 lo, V4 hi) { return __builtin_shuffle(lo, hi, V4i{0, 2, 4, 6}); }
inline V4 ys_of(V4 lo, V4 hi) { return __builtin_shuffle(lo, hi, V4i{1, 3, 5, 7}); }

// The settling pass of a mesh (as settle_pass<Recon::kDirect>), four cells
// at a time in the lanes of vectors, from the stencils packed by blocks of
// four (DER_OP_TYPE::rb_ids): each lane adds the same products in the same
// order as the cell's own sums, and a padded entry adds a product of a zero
// weight, which leaves a sum begun at +0 as it is; the estimates are the same
// bit for bit, four chains of sums running at once. The estimates are held
// as pairs (x, y), cell after cell (o the last, e the new), so that a
// neighbour's pair is read at once. A block is taken again where any of its
// cells' stencils moved (`ask`): a cell whose stencil stood still takes
// again the sums that made its estimate, the same to the bit. The cells
// past the last whole block are taken one by one.
float settle_pass_blocks(const DER_OP_TYPE& op, int nc, const float* px, const float* py,
                         const float* o, float* e, const unsigned char* was, unsigned char* now,
                         bool ask, float& size, int& still) {
  const int nblocks = nc / 4;
  auto kernel = [&op, px, py, o, e, was, now, ask](int first, int last) {
    // Held in locals: the flags are stored a byte at a time, and a byte store
    // may change, as far as the compiler knows, what the closure holds.
    const float* const px_ = px;
    const float* const py_ = py;
    const float* const o_ = o;
    float* const e_ = e;
    const unsigned char* const was_ = was;
    unsigned char* const now_ = now;
    const bool ask_ = ask;
    const int ns = op.nstenr;
    const int* const ids = op.rb_ids.data();
    const float* const wts = op.rb_w.data();
    const int* const len = op.rb_len.data();
    V4 ch = {0.0f, 0.0f, 0.0f, 0.0f}, tp = ch;
    V4i kept = {0, 0, 0, 0};
    // The block's cells, moved on by four a block.
    V4i cells = cells_from(4 * first);
    for (int b = first; b < last; ++b, cells += 4) {
      const int c = 4 * b;
      const int* const id = ids + static_cast<std::size_t>(b) * ns * 4;
      const float* const wt = wts + static_cast<std::size_t>(b) * ns * 16;
      const int l = len[b];
      const V4 lo = load4(o_ + 2 * c), hi = load4(o_ + 2 * c + 4);
      const V4 ax = xs_of(lo, hi), ay = ys_of(lo, hi);
      V4 gx = ax, gy = ay;
      bool need = true;
      if (ask_) {
        unsigned char any = 0;
        for (int j = 0; j < 4 * l; ++j) any |= was_[id[j]];
        need = any != 0;
      }
      if (need) {
        V4 sx = {0.0f, 0.0f, 0.0f, 0.0f}, sy = sx;
        int j = 0;
        if (l > 0 && own_cells_first(id, cells)) {
          // The cells' own estimates, first in every mesh stencil, read as
          // they lie.
          sy += load4(wt) * ax;
          sy += load4(wt + 4) * ay;
          sx += load4(wt + 8) * ax;
          sx += load4(wt + 12) * ay;
          j = 1;
        }
        for (; j < l; ++j) {
          const int* const k = id + 4 * j;
          const float* const q = wt + 16 * j;
          // Each cell's pair addressed from its index widened as it is read.
          const float* p0 = o_ + 2 * static_cast<std::ptrdiff_t>(k[0]);
          const float* p1 = o_ + 2 * static_cast<std::ptrdiff_t>(k[1]);
          const float* p2 = o_ + 2 * static_cast<std::ptrdiff_t>(k[2]);
          const float* p3 = o_ + 2 * static_cast<std::ptrdiff_t>(k[3]);
          const V4 q01 = pairs2(p0, p1), q23 = pairs2(p2, p3);
          const V4 a = xs_of(q01, q23), v = ys_of(q01, q23);
          sy += load4(q) * a;
          sy += load4(q + 4) * v;
          sx += load4(q + 8) * a;
          sx += load4(q + 12) * v;
        }
        gx = load4(px_ + c) + sx;
        gy = load4(py_ + c) + sy;
      }
      store4(e_ + 2 * c, __builtin_shuffle(gx, gy, V4i{0, 4, 1, 5}));
      store4(e_ + 2 * c + 4, __builtin_shuffle(gx, gy, V4i{2, 6, 3, 7}));
      flags4(now_ + c, (gx != ax) | (gy != ay), kept);
      ch = vmax(ch, vmax(magnitude(gx - ax), magnitude(gy - ay)));
      tp = vmax(tp, vmax(magnitude(gx), magnitude(gy)));
    }
    PassSums r;
    r.change = lanes_max(ch);
    r.top = lanes_max(tp);
    r.still = lanes_sum(kept);
    return r;
  };
  PassSums all = over_blocks(nblocks, nc >= kParallelMinHeavyCells, kernel);
  // The cells past the last whole block, one by one, their sums in the
  // order of recon_sums.
  const std::size_t ns = op.iry.n1();
  const int* nry = op.nry.data();
  const int* iry = op.iry.data();
  const float* wryx = op.wryx.data();
  const float* wryy = op.wryy.data();
  const float* wrxx = op.wrxx.data();
  const float* wrxy = op.wrxy.data();
  for (int i = 4 * nblocks; i < nc; ++i) {
    const float ox = o[2 * i], oy = o[2 * i + 1];
    float gx = ox, gy = oy;
    if (!ask || stencil_moved<Recon::kDirect>(op, i, was)) {
      const std::size_t r = static_cast<std::size_t>(i) * ns;
      float sx = 0.0f, sy = 0.0f;
      for (int j = 0; j < nry[i]; ++j) {
        const int n = iry[r + j] - 1;
        const float a = o[2 * n], v = o[2 * n + 1];
        sy += wryx[r + j] * a;
        sy += wryy[r + j] * v;
        sx += wrxx[r + j] * a;
        sx += wrxy[r + j] * v;
      }
      gx = px[i] + sx;
      gy = py[i] + sy;
    }
    e[2 * i] = gx;
    e[2 * i + 1] = gy;
    now[i] = (gx != ox) | (gy != oy);
    all.still += now[i] == 0;
    all.change = std::max({all.change, std::fabs(gx - ox), std::fabs(gy - oy)});
    all.top = std::max({all.top, std::fabs(gx), std::fabs(gy)});
  }
  size = all.top;
  still = all.still;
  return all.change;
}

// The Green-Gauss sums of kF fields at cell i, one cell alone, in the order
// plain_fields adds them: the cells past the last whole block of four of
// the packed passes.
template <int kF>
inline void tail_sums(const DER_OP_TYPE& op, int i, const float* const* fl, float (&sx)[kF], float (&sy)[kF]) {
  const std::size_t o = static_cast<std::size_t>(i) * op.nsten;
  const int nx = op.ncx.data()[i], ny = op.ncy.data()[i];
  const int* icx = op.icx.data() + o;
  const int* icy = op.icy.data() + o;
  const float* wcx = op.wcx.data() + o;
  const float* wcy = op.wcy.data() + o;
  if (op.xy_shared.data()[i]) {
    for (int j = 0; j < nx; ++j)
      for (int q = 0; q < kF; ++q) {
        const float v = fl[q][icx[j] - 1];
        sy[q] += wcy[j] * v;
        sx[q] += wcx[j] * v;
      }
  } else {
    for (int j = 0; j < ny; ++j)
      for (int q = 0; q < kF; ++q) sy[q] += wcy[j] * fl[q][icy[j] - 1];
    for (int j = 0; j < nx; ++j)
      for (int q = 0; q < kF; ++q) sx[q] += wcx[j] * fl[q][icx[j] - 1];
  }
}

// The first estimate of DER_GRAD_EVAL_FRESH on a mesh: the Green-Gauss sums
// of phi at cells 0..nc-1, four cells at a time from the packed stencils
// (DER_OP_TYPE::rg_ids; each lane's sums in its cell's own order, a padded
// entry adding a product of a zero weight), stored both as the sums (px, py)
// and as the estimate e (pairs x, y, cell after cell). Sets `moved` where
// the estimate is not zero and `still` to the count of the others; `size`
// the largest component.
void first_estimate_blocks(const DER_OP_TYPE& op, int nc, const float* phi, float* px, float* py,
                           float* e, unsigned char* moved, float& size, int& still) {
  const int nblocks = nc / 4;
  auto kernel = [&op, phi, px, py, e, moved](int first, int last) {
    // Held in locals: the flags are stored a byte at a time, and a byte store
    // may change, as far as the compiler knows, what the closure holds.
    const float* const phi_ = phi;
    float* const px_ = px;
    float* const py_ = py;
    float* const e_ = e;
    unsigned char* const moved_ = moved;
    const int ng = 2 * op.nsten;
    const int* const ids = op.rg_ids.data();
    const float* const wts = op.rg_w.data();
    const int* const len = op.rg_len.data();
    const V4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    V4 tp = zero;
    V4i kept = {0, 0, 0, 0};
    // The block's cells, moved_ on by four a block.
    V4i cells = cells_from(4 * first);
    for (int b = first; b < last; ++b, cells += 4) {
      const int c = 4 * b;
      const int* const id = ids + static_cast<std::size_t>(b) * ng * 4;
      const float* const wt = wts + static_cast<std::size_t>(b) * ng * 8;
      V4 sx = zero, sy = zero;
      int j = 0;
      const int l = len[b];
      if (l > 0 && own_cells_first(id, cells)) {
        // The cells' own values, first in most stencils, read as they lie.
        const V4 v = load4(phi_ + c);
        sy += load4(wt + 4) * v;
        sx += load4(wt) * v;
        j = 1;
      }
      for (; j < l; ++j) {
        const int* const k = id + 4 * j;
        const V4 v = {phi_[k[0]], phi_[k[1]], phi_[k[2]], phi_[k[3]]};
        sy += load4(wt + 8 * j + 4) * v;
        sx += load4(wt + 8 * j) * v;
      }
      store4(px_ + c, sx);
      store4(py_ + c, sy);
      store4(e_ + 2 * c, __builtin_shuffle(sx, sy, V4i{0, 4, 1, 5}));
      store4(e_ + 2 * c + 4, __builtin_shuffle(sx, sy, V4i{2, 6, 3, 7}));
      flags4(moved_ + c, (sx != zero) | (sy != zero), kept);
      tp = vmax(tp, vmax(magnitude(sx), magnitude(sy)));
    }
    PassSums r;
    r.top = lanes_max(tp);
    r.still = lanes_sum(kept);
    return r;
  };
  PassSums all = over_blocks(nblocks, nc >= kParallelMinHeavyCells, kernel);
  // The cells past the last whole block, one by one, as plain_fields takes
  // them.
  const float* const one[1] = {phi};
  for (int i = 4 * nblocks; i < nc; ++i) {
    float gx[1] = {}, gy[1] = {};
    tail_sums<1>(op, i, one, gx, gy);
    const float sx = gx[0], sy = gy[0];
    px[i] = e[2 * i] = sx;
    py[i] = e[2 * i + 1] = sy;
    moved[i] = (sx != 0.0f) | (sy != 0.0f);
    all.still += moved[i] == 0;
    all.top = std::max({all.top, std::fabs(sx), std::fabs(sy)});
  }
  size = all.top;
  still = all.still;
}

// Whether the stencils of op are packed for the first nc / 4 blocks of four
// cells (DER_OP_TYPE::rb_ids, rg_ids).
bool packed(const DER_OP_TYPE& op, int nc) {
  const std::size_t nblocks = static_cast<std::size_t>(nc / 4);
  return op.rb_len.size() >= nblocks && op.rg_len.size() >= nblocks &&
         op.rb_ids.size() >= nblocks * op.nstenr * 4 && op.rb_w.size() >= nblocks * op.nstenr * 16 &&
         op.rg_ids.size() >= nblocks * op.nsten * 8 && op.rg_w.size() >= nblocks * op.nsten * 16 &&
         op.xy_shared.size() >= static_cast<std::size_t>(nc) && op.ncx.size() >= static_cast<std::size_t>(nc);
}

// The gradients of kF fields with the reconstruction of each pair from its
// saved copies (plain_fields<kF, Recon::kDirect>) on a mesh, four cells at a
// time from the packed stencils: each lane takes its cell's Green-Gauss sums
// and reconstruction sums in their own order, a padded entry adding a product
// of a zero weight; the same gradients, bit for bit. False where the stencils
// are not packed.
template <int kF>
bool fields_blocks(const DER_OP_TYPE& op, const float* const* f, float* const* gx, float* const* gy,
                   const ReconPair* pr) {
  const int nc = grid_sizes.NCELLS;
  if (!packed(op, nc)) return false;
  const int nblocks = nc / 4;
  const float* fl[kF];
  float* gxl[kF];
  float* gyl[kF];
  ReconPair p[kF];
  for (int q = 0; q < kF; ++q) {
    fl[q] = f[q];
    gxl[q] = gx[q];
    gyl[q] = gy[q];
    p[q] = pr[q];
  }
  auto kernel = [&op, &fl, &gxl, &gyl, &p](int first, int last) {
    const int ng = 2 * op.nsten, nr = op.nstenr;
    const int* const gids = op.rg_ids.data();
    const float* const gw = op.rg_w.data();
    const int* const glen = op.rg_len.data();
    const int* const rids = op.rb_ids.data();
    const float* const rw = op.rb_w.data();
    const int* const rlen = op.rb_len.data();
    const V4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    // The block's cells, moved on by four a block.
    V4i cells = cells_from(4 * first);
    for (int b = first; b < last; ++b, cells += 4) {
      const int c = 4 * b;
      V4 sx[kF], sy[kF], rx[kF], ry[kF];
      for (int q = 0; q < kF; ++q) sx[q] = sy[q] = rx[q] = ry[q] = zero;
      {
        const int* const id = gids + static_cast<std::size_t>(b) * ng * 4;
        const float* const wt = gw + static_cast<std::size_t>(b) * ng * 8;
        int j = 0;
        const int l = glen[b];
        if (l > 0 && own_cells_first(id, cells)) {
          const V4 wx = load4(wt), wy = load4(wt + 4);
          for (int q = 0; q < kF; ++q) {
            const V4 v = load4(fl[q] + c);
            sy[q] += wy * v;
            sx[q] += wx * v;
          }
          j = 1;
        }
        for (; j < l; ++j) {
          const int* const k = id + 4 * j;
          const V4 wx = load4(wt + 8 * j), wy = load4(wt + 8 * j + 4);
          for (int q = 0; q < kF; ++q) {
            const float* const v0 = fl[q];
            const V4 v = {v0[k[0]], v0[k[1]], v0[k[2]], v0[k[3]]};
            sy[q] += wy * v;
            sx[q] += wx * v;
          }
        }
      }
      {
        const int* const id = rids + static_cast<std::size_t>(b) * nr * 4;
        const float* const wt = rw + static_cast<std::size_t>(b) * nr * 16;
        const int l = rlen[b];
        for (int j = 0; j < l; ++j) {
          const int* const k = id + 4 * j;
          const float* const w = wt + 16 * j;
          const V4 yx = load4(w), yy = load4(w + 4), xx = load4(w + 8), xy = load4(w + 12);
          for (int q = 0; q < kF; ++q) {
            const float* const cx = p[q].cx;
            const float* const cy = p[q].cy;
            const V4 a = {cx[k[0]], cx[k[1]], cx[k[2]], cx[k[3]]};
            const V4 e = {cy[k[0]], cy[k[1]], cy[k[2]], cy[k[3]]};
            ry[q] += yx * a;
            ry[q] += yy * e;
            rx[q] += xx * a;
            rx[q] += xy * e;
          }
        }
      }
      for (int q = 0; q < kF; ++q) {
        store4(gxl[q] + c, sx[q] + rx[q]);
        store4(gyl[q] + c, sy[q] + ry[q]);
      }
    }
    return PassSums{};
  };
  over_blocks(nblocks, nc >= kParallelMinHeavyCells, kernel);
  // The cells past the last whole block, one by one, as plain_fields takes
  // them.
  for (int i = 4 * nblocks; i < nc; ++i) {
    float sx[kF] = {}, sy[kF] = {};
    tail_sums<kF>(op, i, fl, sx, sy);
    float rx[kF] = {}, ry[kF] = {};
    recon_sums<Recon::kDirect, kF>(op, p, i, rx, ry);
    for (int q = 0; q < kF; ++q) {
      gxl[q][i] = sx[q] + rx[q];
      gyl[q][i] = sy[q] + ry[q];
    }
  }
  return true;
}

// The cells that moved in the last settling pass and in this one
// (DER_GRAD_EVAL_FRESH), ghost cells never.
std::vector<unsigned char> settle_moved[2];
// The estimates of the settling passes on a mesh whose stencils are packed,
// as pairs (x, y), cell after cell (DER_GRAD_EVAL_FRESH).
std::vector<float> settle_pairs[2];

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
// of the passes, on a tidal bay two in five). On a mesh whose stencils are
// packed the passes take four cells at a time (first_estimate_blocks,
// settle_pass_blocks), the estimates held as pairs in their own arrays.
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
  const bool blocks = mesh && packed(op, nc);
  // A reconstruction stencil may name any cell, a ghost one too: the ghost
  // entries of both estimates are zero, as a zero first estimate left them.
  float* a[2] = {dphidx.data(), d.copy1.data()};
  float* b[2] = {dphidy.data(), d.copy2.data()};
  const std::size_t na = std::min(dphidx.size(), d.copy1.size()), nb = std::min(dphidy.size(), d.copy2.size());
  const std::size_t nd = std::max({d.copy1.size(), static_cast<std::size_t>(nc), static_cast<std::size_t>(op.ncells)});
  for (std::vector<unsigned char>& m : settle_moved) {
    if (m.size() != nd) m.assign(nd, 0);
    std::fill(m.begin() + nc, m.end(), 0);
  }
  unsigned char* moved[2] = {settle_moved[0].data(), settle_moved[1].data()};
  float size = 0.0f;
  int still = 0;  // cells that stood still in the last pass
  int at = 0;     // the estimate last made
  if (blocks) {
    // The estimates as pairs (x, y), cell after cell, in turn.
    for (std::vector<float>& e : settle_pairs) {
      if (e.size() != 2 * nd) e.assign(2 * nd, 0.0f);
      std::fill(e.begin() + 2 * static_cast<std::size_t>(nc), e.end(), 0.0f);
    }
    float* e[2] = {settle_pairs[0].data(), settle_pairs[1].data()};
    first_estimate_blocks(op, nc, phi.data(), px, py, e[0], moved[0], size, still);
    // The first estimate changed the zero one by its own size: settled
    // only where it is zero everywhere.
    if (size > 0.0f) {
      for (int pass = 2; pass <= kSettlePasses; ++pass) {
        const bool ask = 4 * still >= nc;
        const float change =
            settle_pass_blocks(op, nc, px, py, e[at], e[1 - at], moved[at], moved[1 - at], ask, size, still);
        at = 1 - at;
        if (change <= kFreshSettled * size) break;
      }
    }
    const float* r = e[at];
    float* gx = a[0];
    float* gy = b[0];
    PARALLEL_REGION(nc >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
      for (int i = 0; i < nc; ++i) {
        gx[i] = r[2 * i];
        gy[i] = r[2 * i + 1];
      }
    });
    for (std::size_t i = static_cast<std::size_t>(nc); i < na; ++i) a[0][i] = 0.0f;
    for (std::size_t i = static_cast<std::size_t>(nc); i < nb; ++i) b[0][i] = 0.0f;
    DER_GRAD_LIMIT(phi, ilim, dphidx, dphidy);
    return;
  }
  {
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
  // where it is zero everywhere (at: 0 the gradient arrays, 1 the copies).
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
          mesh ? settle_pass<Recon::kDirect>(op, nc, px, py, ox, oy, nx, ny, was, now, ask, size, still)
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
