// Deferred corrections: far-upwind HLPA and normalised-variable forms,
// gradient (skewness) corrections and the gradient-based forms.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "discretisation/defcor.h"
#include "discretisation/discretisation.h"
#include "grid/grid.h"
#include "interp/interp.h"

namespace vrx {

namespace {

// One field of a correction: its values, gradients (gradient forms), its
// work array and its source.
struct Field {
  const float* q = nullptr;
  const float* gx = nullptr;
  const float* gy = nullptr;
  Array2<float>* work = nullptr;
  Array1<float>* s = nullptr;
};

template <int NF>
void clear_all(Field (&fd)[NF]) {
  const int* ncf = grid.ncface.data();
  const int nc = grid_sizes.NCELLS;
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i)
      for (int f = 0; f < NF; ++f) {
        float* w = fd[f].work->data() + static_cast<std::size_t>(i - 1) * fd[f].work->n1();
        for (int k = 0; k < ncf[i - 1]; ++k) w[k] = 0.0f;
      }
  });
}

// Every active cell is summed, so that a face corrected by either of its
// cells reaches both sources.
template <int NF>
void sum_all(Field (&fd)[NF]) {
  const int* ncf = grid.ncface.data();
  const int nc = grid_sizes.NCELLS;
  const float* wk[NF];
  float* src[NF];
  std::size_t n1[NF];
  for (int f = 0; f < NF; ++f) {
    wk[f] = fd[f].work->data();
    n1[f] = fd[f].work->n1();
    src[f] = fd[f].s->data();
  }
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i)
      for (int f = 0; f < NF; ++f) {
        const float* w = wk[f] + static_cast<std::size_t>(i - 1) * n1[f];
        float s = 0.0f;
        for (int k = 0; k < ncf[i - 1]; ++k) s += w[k];
        src[f][i - 1] -= s;
      }
  });
}

inline void store(Array2<float>& w, int k, int i, int kb, int n, float c) {
  w(k, i) = c;
  w(kb, n) = -c;
}

// ---- far-upwind forms (simple cells) -----------------------------------------
// HLPA = true: c = F x (dn - up); otherwise c = nvd(x) (linear - up) F.
template <int NF, bool HLPA, bool FAR_TEST, class Nvd>
void far_upwind_form(const DEFCOR_FLOW& fl, Nvd nvd, Field (&fd)[NF]) {
  const GRID_ARRAYS& g = grid;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  const int nc = grid_sizes.NCELLS;
  DER_WORK_INIT();
  clear_all(fd);
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      if (fl.iwet(i) == 0) continue;
      for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
        const int k = g.FACE_OWN_LIST(m, i);
        const int n = g.cell2cell(k, i);
        if (n > nc || fl.iwet(n) == 0) continue;
        const int kb = g.FACE_BACK(k, i);
        const float F = fl.flux(k, i);
        int up, dn, far;
        if (F >= 0.0f) {
          up = i; dn = n; far = g.cell2cell(SIDE_OPPOSITE[k], i);
        } else {
          up = n; dn = i; far = g.cell2cell(k, n);
        }
        if (FAR_TEST && (far > nc || fl.iwet(far) == 0)) continue;
        const float w = fw(k, i);
        for (int f = 0; f < NF; ++f) {
          const float* q = fd[f].q;
          const float den = q[dn - 1] - q[far - 1];
          if (!(std::fabs(den) > 1.0e-20f)) continue;
          const float x = (q[up - 1] - q[far - 1]) / den;
          if (!(x > 0.0f && x < 1.0f)) continue;
          float c;
          if constexpr (HLPA) {
            c = F * x * (q[dn - 1] - q[up - 1]);
          } else {
            const float L = (1.0f - w) * q[i - 1] + w * q[n - 1];
            c = nvd(x) * (L - q[up - 1]) * F;
          }
          store(*fd[f].work, k, i, kb, n, c);
        }
      }
    }
  });
  sum_all(fd);
}

// ---- gradient forms ------------------------------------------------------------
// Convection correction of one face from the upwind gradient's S = grad.d.
template <bool HLPA, class Nvd>
inline float convection(Nvd nvd, float F, float S, float qup, float qdn, float qi, float qnb,
                        float w) {
  if (!(std::fabs(S) > 1.0e-10f)) return 0.0f;
  const float r = 1.0f - 0.5f * (qdn - qup) / S;
  if (!(r > 0.0f && r < 1.0f)) return 0.0f;
  if constexpr (HLPA) {
    return F * (qdn - qup) * r;
  } else {
    const float L = w * qnb + (1.0f - w) * qi;
    return nvd(r) * (L - qup) * F;
  }
}

// Smallest and largest value of each wet cell and its wet active neighbours.
struct LocalRange {
  std::vector<float> lo, hi;
};

template <int NF>
void local_ranges(const DEFCOR_FLOW& fl, const Field (&fd)[NF], LocalRange (&rg)[NF]) {
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  for (int f = 0; f < NF; ++f) {
    rg[f].lo.assign(static_cast<std::size_t>(nc), 0.0f);
    rg[f].hi.assign(static_cast<std::size_t>(nc), 0.0f);
  }
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      if (fl.iwet(i) == 0) continue;
      for (int f = 0; f < NF; ++f) {
        const float* q = fd[f].q;
        float lo = q[i - 1], hi = q[i - 1];
        for (int k = 1; k <= g.ncface(i); ++k) {
          const int n = g.cell2cell(k, i);
          if (n > nc || fl.iwet(n) == 0) continue;
          lo = std::min(lo, q[n - 1]);
          hi = std::max(hi, q[n - 1]);
        }
        rg[f].lo[static_cast<std::size_t>(i - 1)] = lo;
        rg[f].hi[static_cast<std::size_t>(i - 1)] = hi;
      }
    }
  });
}

// The far-upwind value behind the face, qdn - 2 S, taken from the upwind
// cell's gradient, clipped to the range of that cell and its neighbours; S
// returned so that the clipped value is qdn - 2 S. A gradient that points
// across the face at another neighbour's slope (triangles) otherwise puts the
// far-upwind value beyond every value around a local extreme, and the limiter
// then takes the extreme for a monotone stretch and sharpens it further.
inline float bounded_slope(float S, float qdn, float lo, float hi) {
  const float far = std::clamp(qdn - 2.0f * S, lo, hi);
  return 0.5f * (qdn - far);
}

// uniform: every owned face of every cell takes the polygon rule (both skew
// terms, full vectors), as the single-pass form does.
// skew: the faces of joint and polygon cells take the skew terms (the face
// values moved along the faces by the cells' gradients); without them the
// correction is the limited convection term alone.
// bound_far: the far-upwind value is kept within the upwind cell's local
// range, so the limited correction makes no new extreme.
template <int NF, bool HLPA, class Nvd>
void gradient_form(const DEFCOR_FLOW& fl, Nvd nvd, Field (&fd)[NF], bool uniform = false, bool skew = true,
                   bool bound_far = false) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  const int nc = gs.NCELLS;
  DER_WORK_INIT();
  clear_all(fd);
  LocalRange rg[NF];
  if (bound_far) local_ranges(fl, fd, rg);
  // The upwind slope across a face, S = grad(up).d, bounded when asked.
  auto slope = [&](int f, int up, float S, float qdn) {
    if (!bound_far) return S;
    const std::size_t u = static_cast<std::size_t>(up - 1);
    return bounded_slope(S, qdn, rg[f].lo[u], rg[f].hi[u]);
  };

  // Simple (joint = false) and joint cells, x and y faces.
  auto xy_cell = [&](int i, bool joint) {
    if (fl.iwet(i) == 0) return;
    for (int axis = 0; axis < 2; ++axis) {
      const int cnt = axis == 0 ? g.FACE_OWN_COUNT_X(i) : g.FACE_OWN_COUNT_Y(i);
      for (int m = 1; m <= cnt; ++m) {
        const int k = axis == 0 ? g.FACE_OWN_LIST_X(m, i) : g.FACE_OWN_LIST_Y(m, i);
        const int nb = g.cell2cell(k, i);
        if (nb > nc || fl.iwet(nb) == 0) continue;
        const int kb = g.FACE_BACK(k, i);
        const float F = fl.flux(k, i), a = fl.acoef(k, i), w = fw(k, i);
        const bool own_up = F > 0.0f;
        const int up = own_up ? i : nb;
        const float d = axis == 0 ? (own_up ? g.dnx(k, i) : g.dnx(kb, nb))
                                  : (own_up ? g.dny(k, i) : g.dny(kb, nb));
        // Side of the skew term, chosen once for every field.
        int side = 0;
        float rp = 0.0f;
        if (joint && skew) {
          const float r = axis == 0 ? g.rpy(k, i) : g.rpx(k, i);
          const float rb = axis == 0 ? g.rpy(kb, nb) : g.rpx(kb, nb);
          if (std::fabs(r) > 1.0e-6f) { side = 1; rp = r; }
          else if (std::fabs(rb) > 1.0e-6f) { side = 2; rp = rb; }
        }
        for (int f = 0; f < NF; ++f) {
          const float* q = fd[f].q;
          const float* gn = axis == 0 ? fd[f].gx : fd[f].gy;  // along the normal
          const float* gt = axis == 0 ? fd[f].gy : fd[f].gx;  // along the face
          float qi = q[i - 1], qn = q[nb - 1], c = 0.0f;
          if (side == 1) {
            const float t = gt[i - 1] * rp;
            c = (a + F) * t;
            qi += t;
          } else if (side == 2) {
            const float t = gt[nb - 1] * rp;
            c = -a * t;
            qn += t;
          }
          const float qup = own_up ? qi : qn, qdn = own_up ? qn : qi;
          c += convection<HLPA>(nvd, F, slope(f, up, gn[up - 1] * d, qdn), qup, qdn, qi, qn, w);
          store(*fd[f].work, k, i, kb, nb, c);
        }
      }
    }
  };
  if (gs.NCELLS_POLY == 0 && !uniform) {
    const int ns = gs.NCELLS_SIMPLE, nj = gs.NCELLS_JOINT;
    PARALLEL_REGION(ns >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (int m = 1; m <= ns; ++m) xy_cell(g.CELL_SIMPLE_IDS(m), false);
    });
    PARALLEL_REGION(nj > kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (int m = 1; m <= nj; ++m) xy_cell(g.CELL_JOINT_IDS(m), true);
    });
  }

  const int np = uniform ? nc : gs.NCELLS_POLY;
  PARALLEL_REGION(np >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int j = 1; j <= np; ++j) {
      if (fl.iwet(j) == 0) continue;
      for (int m = 1; m <= g.FACE_OWN_COUNT(j); ++m) {
        const int k = g.FACE_OWN_LIST(m, j);
        const int nb = g.cell2cell(k, j);
        if (nb > nc || fl.iwet(nb) == 0) continue;
        const int kb = g.FACE_BACK(k, j);
        const float F = fl.flux(k, j), a = fl.acoef(k, j), w = fw(k, j);
        const bool own_up = F > 0.0f;
        const int up = own_up ? j : nb;
        const float dx = own_up ? g.dnx(k, j) : g.dnx(kb, nb);
        const float dy = own_up ? g.dny(k, j) : g.dny(kb, nb);
        for (int f = 0; f < NF; ++f) {
          const float* q = fd[f].q;
          const float* gx = fd[f].gx;
          const float* gy = fd[f].gy;
          const float sa = skew ? gx[j - 1] * g.rpx(k, j) + gy[j - 1] * g.rpy(k, j) : 0.0f;
          const float sb = skew ? gx[nb - 1] * g.rpx(kb, nb) + gy[nb - 1] * g.rpy(kb, nb) : 0.0f;
          float c = (a + F) * sa - a * sb;
          const float qi = q[j - 1] + sa, qn = q[nb - 1] + sb;
          const float qup = own_up ? qi : qn, qdn = own_up ? qn : qi;
          c += convection<HLPA>(nvd, F, slope(f, up, gx[up - 1] * dx + gy[up - 1] * dy, qdn), qup, qdn,
                                qi, qn, w);
          store(*fd[f].work, k, j, kb, nb, c);
        }
      }
    }
  });
  sum_all(fd);
}

// ---- skewness corrections ----------------------------------------------------
// The skewness correction of every face of the wet polygons 1..NCELLS, summed
// per cell into its source. A face between cells i and n is owned by one of
// them (FACE_OWN_LIST); its correction out of the owner o through its face
// ko, towards the other cell t through the back face kt, is
//   c = (acoef + flux)(ko, o) grad(o).rp(ko, o) - acoef(ko, o) grad(t).rp(kt, t),
// and the other cell takes -c. A face towards a ghost or a dry cell, and a
// dry cell itself, take none. Every face slot of the active cells is written
// once, without a clearing: a dry cell writes 0 in its whole column, a wet
// cell 0 at its faces towards a ghost or a dry cell, and the owner of a face
// between two wet cells makes c once and stores c and -c in the two columns.
// Then each wet cell sums its column in face order. A face that takes none
// adds +0 to a sum that starts at +0 and so is never -0: the sum is the one
// of its corrected faces alone.
template <int NF, bool kShared>
void para_polygons(const DEFCOR_FLOW& fl, Field (&fd)[NF]) {
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  // Raw columns: entry (k, i) of a face array at (i - 1) * n1 + k - 1; with
  // kShared one column offset per cell serves every face array.
  const std::size_t nf = g.cell2cell.n1();
  auto at = [nf](std::size_t n1, int k, int i) {
    return static_cast<std::size_t>(i - 1) * (kShared ? nf : n1) + (k - 1);
  };
  const int* ncf = g.ncface.data();
  const int* own_count = g.FACE_OWN_COUNT.data();
  const int* own = g.FACE_OWN_LIST.data();
  const std::size_t nown = g.FACE_OWN_LIST.n1();
  const int* c2c = g.cell2cell.data();
  const int* back = g.FACE_BACK.data();
  const std::size_t nc2c = g.cell2cell.n1(), nback = g.FACE_BACK.n1();
  const float* rpx = g.rpx.data();
  const float* rpy = g.rpy.data();
  const std::size_t nrx = g.rpx.n1(), nry = g.rpy.n1();
  const float* acoef = fl.acoef.data();
  const float* flux = fl.flux.data();
  const std::size_t na = fl.acoef.n1(), nfl = fl.flux.n1();
  const int* wet = fl.iwet.data();
  float* src[NF];
  float* wk[NF];
  std::size_t nw[NF];
  const float* gxs[NF];
  const float* gys[NF];
  for (int f = 0; f < NF; ++f) {
    src[f] = fd[f].s->data();
    wk[f] = fd[f].work->data();
    nw[f] = fd[f].work->n1();
    gxs[f] = fd[f].gx;
    gys[f] = fd[f].gy;
  }
  // Cell i's part of the stores; kN > 0: a cell of kN faces (triangles,
  // with the face loops unrolled), 0: any face count n.
  auto store_cell = [&]<int kN>(int i, int n) {
    if constexpr (kN > 0) n = kN;
    float* col[NF];
    for (int f = 0; f < NF; ++f) col[f] = wk[f] + at(nw[f], 1, i);
    if (wet[i - 1] == 0) {
      for (int f = 0; f < NF; ++f)
        for (int k = 0; k < n; ++k) col[f][k] = 0.0f;
      return;
    }
    // The faces the cell owns, one bit each.
    std::uint64_t owned = 0;
    const int* ol = own + static_cast<std::size_t>(i - 1) * nown;
    for (int m = 0; m < own_count[i - 1]; ++m) owned |= std::uint64_t{1} << (ol[m] - 1);
#pragma GCC unroll 4
    for (int k = 1; k <= n; ++k) {
      const int t = c2c[at(nc2c, k, i)];
      if (t > nc || wet[t - 1] == 0) {
        for (int f = 0; f < NF; ++f) col[f][k - 1] = 0.0f;
        continue;
      }
      if (((owned >> (k - 1)) & 1u) == 0) continue;  // stored by its owner
      const int kt = back[at(nback, k, i)];
      const float aown = acoef[at(na, k, i)] + flux[at(nfl, k, i)], anb = acoef[at(na, k, i)];
      const float ao = rpx[at(nrx, k, i)], bo = rpy[at(nry, k, i)];
      const float at_ = rpx[at(nrx, kt, t)], bt = rpy[at(nry, kt, t)];
      for (int f = 0; f < NF; ++f) {
        const float* gx = gxs[f];
        const float* gy = gys[f];
        const float c = aown * (gx[i - 1] * ao + gy[i - 1] * bo) - anb * (gx[t - 1] * at_ + gy[t - 1] * bt);
        col[f][k - 1] = c;
        wk[f][at(nw[f], kt, t)] = -c;
      }
    }
  };
  // Wet cell i's sums of its column, in face order.
  auto sum_cell = [&]<int kN>(int i, int n) {
    if constexpr (kN > 0) n = kN;
    for (int f = 0; f < NF; ++f) {
      const float* col = wk[f] + at(nw[f], 1, i);
      float s = 0.0f;
      for (int k = 0; k < n; ++k) s += col[k];
      src[f][i - 1] -= s;
    }
  };
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      const int n = ncf[i - 1];
      if (n == 3) store_cell.template operator()<3>(i, n);
      else store_cell.template operator()<0>(i, n);
    }
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      if (wet[i - 1] == 0) continue;
      const int n = ncf[i - 1];
      if (n == 3) sum_cell.template operator()<3>(i, n);
      else sum_cell.template operator()<0>(i, n);
    }
  });
}

template <int NF>
void para_form(const DEFCOR_FLOW& fl, Field (&fd)[NF]) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  const int nc = gs.NCELLS;
  const int np = gs.NCELLS_POLY;
  DER_WORK_INIT();
  // On a grid of polygons only, every face slot is written once by the
  // face's owner and each wet cell sums its faces' corrections in face
  // order: no clearing pass.
  // (The owned faces of a cell are one bit each in 64.)
  if (np > 0 && np >= nc && g.cell2cell.n1() <= 64) {
    const std::size_t nf = g.cell2cell.n1();
    auto ok = [nf](const auto& a) { return a.empty() || a.n1() == nf; };
    bool shared = ok(g.FACE_OWN_LIST) && ok(g.FACE_BACK) && ok(g.rpx) && ok(g.rpy) && ok(fl.acoef) && ok(fl.flux);
    for (int f = 0; f < NF; ++f) shared = shared && ok(*fd[f].work);
    if (shared)
      para_polygons<NF, true>(fl, fd);
    else
      para_polygons<NF, false>(fl, fd);
    return;
  }
  clear_all(fd);
  auto joint_cell = [&](int c) {
    if (fl.iwet(c) == 0) return;
    for (int axis = 0; axis < 2; ++axis) {
      const int cnt = axis == 0 ? g.FACE_OWN_COUNT_X(c) : g.FACE_OWN_COUNT_Y(c);
      for (int m = 1; m <= cnt; ++m) {
        const int k = axis == 0 ? g.FACE_OWN_LIST_X(m, c) : g.FACE_OWN_LIST_Y(m, c);
        const int n = g.cell2cell(k, c);
        if (n > nc || fl.iwet(n) == 0) continue;
        const int kb = g.FACE_BACK(k, c);
        const float aown = fl.acoef(k, c) + fl.flux(k, c), anb = fl.acoef(k, c);
        const float r = axis == 0 ? g.rpy(k, c) : g.rpx(k, c);
        const float rb = axis == 0 ? g.rpy(kb, n) : g.rpx(kb, n);
        for (int f = 0; f < NF; ++f) {
          const float* gt = axis == 0 ? fd[f].gy : fd[f].gx;
          float v = 0.0f;
          if (std::fabs(r) > 1.0e-6f) v = aown * gt[c - 1] * r;
          else if (std::fabs(rb) > 1.0e-6f) v = -anb * gt[n - 1] * rb;
          else continue;
          store(*fd[f].work, k, c, kb, n, v);
        }
      }
    }
  };
  if (gs.NCELLS_POLY == 0) {
    const int nj = gs.NCELLS_JOINT;
    PARALLEL_REGION(nj > kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (int m = 1; m <= nj; ++m) joint_cell(g.CELL_JOINT_IDS(m));
    });
  }
  PARALLEL_REGION(np >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= np; ++i) {
      if (fl.iwet(i) == 0) continue;
      for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
        const int k = g.FACE_OWN_LIST(m, i);
        const int n = g.cell2cell(k, i);
        if (n > nc || fl.iwet(n) == 0) continue;
        const int kb = g.FACE_BACK(k, i);
        const float aown = fl.acoef(k, i) + fl.flux(k, i), anb = fl.acoef(k, i);
        for (int f = 0; f < NF; ++f) {
          const float* gx = fd[f].gx;
          const float* gy = fd[f].gy;
          const float v = aown * (gx[i - 1] * g.rpx(k, i) + gy[i - 1] * g.rpy(k, i)) -
                          anb * (gx[n - 1] * g.rpx(kb, n) + gy[n - 1] * g.rpy(kb, n));
          store(*fd[f].work, k, i, kb, n, v);
        }
      }
    }
  });
  sum_all(fd);
}

Field field(const Array1<float>* q, const Array1<float>* gx, const Array1<float>* gy,
            Array2<float>& work, Array1<float>& s) {
  return Field{q ? q->data() : nullptr, gx ? gx->data() : nullptr, gy ? gy->data() : nullptr,
               &work, &s};
}

}  // namespace

void DEFCORHLPA(const DEFCOR_FLOW& fl, const Array1<float>& phi, Array1<float>& su) {
  Field fd[1] = {field(&phi, nullptr, nullptr, der_lib.work1, su)};
  far_upwind_form<1, true, false>(fl, NvdGamma{}, fd);
}

void DEFCORHLPAVEC(const DEFCOR_FLOW& fl, const Array1<float>& u, const Array1<float>& v,
                   Array1<float>& su, Array1<float>& sv) {
  Field fd[2] = {field(&u, nullptr, nullptr, der_lib.work1, su),
                 field(&v, nullptr, nullptr, der_lib.work2, sv)};
  far_upwind_form<2, true, true>(fl, NvdGamma{}, fd);
}

void DEFCORGAMMA(const DEFCOR_FLOW& fl, NVD_FUNCTION nvd, const Array1<float>& phi,
                 Array1<float>& su) {
  Field fd[1] = {field(&phi, nullptr, nullptr, der_lib.work1, su)};
  with_nvd(nvd, [&](auto f) { far_upwind_form<1, false, true>(fl, f, fd); });
}

void DEFCORGAMMAVEC(const DEFCOR_FLOW& fl, NVD_FUNCTION nvd, const Array1<float>& u,
                    const Array1<float>& v, Array1<float>& su, Array1<float>& sv) {
  Field fd[2] = {field(&u, nullptr, nullptr, der_lib.work1, su),
                 field(&v, nullptr, nullptr, der_lib.work2, sv)};
  with_nvd(nvd, [&](auto f) { far_upwind_form<2, false, false>(fl, f, fd); });
}

void DEFCORPARAGRAD(const DEFCOR_FLOW& fl, const Array1<float>& dphidx,
                    const Array1<float>& dphidy, Array1<float>& su) {
  Field fd[1] = {field(nullptr, &dphidx, &dphidy, der_lib.work1, su)};
  para_form<1>(fl, fd);
}

void DEFCORPARAGRADVEC(const DEFCOR_FLOW& fl, const Array1<float>& dux, const Array1<float>& duy,
                       const Array1<float>& dvx, const Array1<float>& dvy, Array1<float>& su,
                       Array1<float>& sv) {
  Field fd[2] = {field(nullptr, &dux, &duy, der_lib.work1, su),
                 field(nullptr, &dvx, &dvy, der_lib.work2, sv)};
  para_form<2>(fl, fd);
}

// The gradient arrays start at 0, so a method-2 reconstruction corrects
// with a zero previous gradient.
void DEFCORPARA(const DEFCOR_FLOW& fl, const Array1<float>& phi, Array1<float>& su) {
  DER_WORK_INIT();
  Array1<float>& gx = der_lib.copy3;
  Array1<float>& gy = der_lib.copy4;
  std::fill(gx.vec().begin(), gx.vec().end(), 0.0f);
  std::fill(gy.vec().begin(), gy.vec().end(), 0.0f);
  DER_GRAD_EVAL_RECON(DER_OP_FLOW, der_settings.SLOPE_LIMITER, phi, gx, gy);
  DEFCORPARAGRAD(fl, gx, gy, su);
}

void DEFCORHLPAGRAD(const DEFCOR_FLOW& fl, const Array1<float>& phi, const Array1<float>& dphidx,
                    const Array1<float>& dphidy, Array1<float>& su, bool skew_terms,
                    bool bound_far) {
  Field fd[1] = {field(&phi, &dphidx, &dphidy, der_lib.work1, su)};
  gradient_form<1, true>(fl, NvdGamma{}, fd, false, skew_terms, bound_far);
}

void DEFCORGAMMAGRAD(const DEFCOR_FLOW& fl, NVD_FUNCTION nvd, const Array1<float>& phi,
                     const Array1<float>& dphidx, const Array1<float>& dphidy,
                     Array1<float>& su, bool skew_terms, bool bound_far) {
  Field fd[1] = {field(&phi, &dphidx, &dphidy, der_lib.work1, su)};
  with_nvd(nvd, [&](auto f) { gradient_form<1, false>(fl, f, fd, false, skew_terms, bound_far); });
}

void DEFCORHLPAGRADVEC(const DEFCOR_FLOW& fl, const Array1<float>& u, const Array1<float>& v,
                       const Array1<float>& dux, const Array1<float>& duy,
                       const Array1<float>& dvx, const Array1<float>& dvy, Array1<float>& su,
                       Array1<float>& sv) {
  Field fd[2] = {field(&u, &dux, &duy, der_lib.work1, su), field(&v, &dvx, &dvy, der_lib.work2, sv)};
  gradient_form<2, true>(fl, NvdGamma{}, fd);
}

void DEFCORGAMMAGRADVEC(const DEFCOR_FLOW& fl, NVD_FUNCTION nvd, const Array1<float>& u,
                        const Array1<float>& v, const Array1<float>& dux,
                        const Array1<float>& duy, const Array1<float>& dvx,
                        const Array1<float>& dvy, Array1<float>& su, Array1<float>& sv) {
  Field fd[2] = {field(&u, &dux, &duy, der_lib.work1, su), field(&v, &dvx, &dvy, der_lib.work2, sv)};
  with_nvd(nvd, [&](auto f) { gradient_form<2, false>(fl, f, fd); });
}

// No table of far-upwind cells is filled for it, so every face takes the
// gradient form with both skew terms.
void DEFCORHLPAGRADVECNEW(const DEFCOR_FLOW& fl, const Array1<float>& u, const Array1<float>& v,
                          const Array1<float>& dux, const Array1<float>& duy,
                          const Array1<float>& dvx, const Array1<float>& dvy, Array1<float>& su,
                          Array1<float>& sv) {
  Field fd[2] = {field(&u, &dux, &duy, der_lib.work1, su), field(&v, &dvx, &dvy, der_lib.work2, sv)};
  gradient_form<2, true>(fl, NvdGamma{}, fd, true);
}

void DEFCORGAMMAGRADVECOLD(const DEFCOR_FLOW& fl, NVD_FUNCTION nvd, const Array1<float>& u,
                           const Array1<float>& v, const Array1<float>& dux,
                           const Array1<float>& duy, const Array1<float>& dvx,
                           const Array1<float>& dvy, Array1<float>& su, Array1<float>& sv) {
  DEFCORGAMMAGRADVEC(fl, nvd, u, v, dux, duy, dvx, dvy, su, sv);
}

}  // namespace vrx
