// Bed change of a bed of several size classes. In every wet cell the bed
// change of each class and the new fractions of the mixing layer are solved
// together: each class deposits at its adaptation rate towards a capacity
// proportional to its new fraction at the surface, and the mixing layer
// keeps its class balance while its bottom exchanges material with layer 2.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"
#include "sediment/sed_water.h"
#include "sediment/sediment.h"

namespace vrx {

namespace {
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index
constexpr int kSortParCells = 1000;
constexpr float kFractionFloor = 1.0e-20f;

// The cell passes below are written once for a cell (float) and for four
// cells at a time (the compiler's vectors: the same operations lane by lane,
// so the groups of four and the cells after them give the same bits).
using V4 = float __attribute__((vector_size(16)));
using V4i = int __attribute__((vector_size(16)));
inline float ld(const float* a, float) { return *a; }
inline V4 ld(const float* a, V4) {
  V4 v;
  std::memcpy(&v, a, sizeof v);
  return v;
}
inline void st(float* a, float v) { *a = v; }
inline void st(float* a, V4 v) { std::memcpy(a, &v, sizeof v); }
inline bool dry(const int* w, float) { return *w == 0; }
inline auto dry(const int* w, V4) {
  V4i v;
  std::memcpy(&v, w, sizeof v);
  return v == V4i{};
}

// The columns of class k and the cell vectors that the passes read and write.
struct SortPass {
  const float *delta, *delta1, *dzb, *alphat, *q1, *q2, *cp, *sb, *ct, *p0, *dzw;
  const int* iwet;
  float *ex, *D, *N, *Q, *P, *sn, *sq, *sum, *dzk;
  float T, R, a;  // accelerated step, bulk density, settling velocity
};

// First pass, cell i (lanes i..): the exchange composition, and D, N, Q of
// the class with their shares N/D, Q/D summed over the classes.
template <class L>
inline void sort_first(const SortPass& s, int i) {
  const L d = ld(s.delta + i, L{}), d1 = ld(s.delta1 + i, L{});
  // The exchange composition follows the rise of the bottom of the mixing
  // layer with the bed change of the previous iteration, E = dzb - delta +
  // delta1: material leaves the mixing layer downwards when it rises (its
  // old composition), layer 2's material enters when it sinks.
  const L E = ld(s.dzb + i, L{}) - d + d1;
  const L q1 = ld(s.q1 + i, L{}), cp = ld(s.cp + i, L{});
  const L ps = E >= L{} ? q1 : ld(s.q2 + i, L{});
  st(s.ex + i, dry(s.iwet + i, L{}) ? ld(s.ex + i, L{}) : ps);
  const L a = ld(s.alphat + i, L{}) * s.a;
  // The capacity per unit fraction is the potential capacity, also where
  // the class has vanished from the surface; the capacity of the old
  // surface and of the exchanged material are formed as Ctkstar is, so a
  // cell at capacity deposits exactly 0.
  const L Dk = s.T * a * cp + s.R * d;
  const L Nv = s.T * (ld(s.sb + i, L{}) * d + a * (ld(s.ct + i, L{}) * d - (cp * q1) * d1 - (cp * ps) * (d - d1)));
  const L Qv = ps * s.T * a * cp;
  st(s.D + i, Dk);
  st(s.N + i, Nv);
  st(s.Q + i, Qv);
  st(s.sn + i, ld(s.sn + i, L{}) + Nv / Dk);
  st(s.sq + i, ld(s.sq + i, L{}) + Qv / Dk);
}

// Second pass, cell i (lanes i..): the class's bed change and its new
// fraction before scaling, summed over the classes.
template <class L>
inline void sort_second(const SortPass& s, int i) {
  const L d = ld(s.delta + i, L{}), d1 = ld(s.delta1 + i, L{}), dz = ld(s.dzw + i, L{});
  const L dk = (ld(s.Q + i, L{}) * dz + ld(s.N + i, L{})) / ld(s.D + i, L{});
  st(s.dzk + i, dry(s.iwet + i, L{}) ? L{} : dk);
  // New fraction less the fraction at entry, relaxed by one half: a mixing
  // layer that neither changed nor exchanged keeps its fractions exactly.
  const L p0 = ld(s.p0 + i, L{});
  const L dp = (ld(s.q1 + i, L{}) * d1 + dk - ld(s.ex + i, L{}) * (dz - d + d1) - p0 * d) / d;
  L pr = p0 + 0.5f * dp;
  // A class driven out of the surface keeps a trace; NaN never stays.
  const L floor = L{} + kFractionFloor;
  pr = pr >= floor ? pr : floor;
  st(s.P + i, pr);
  st(s.sum + i, ld(s.sum + i, L{}) + pr);
}

// A pass over cells 0..n-1 of a parallel region: groups of four, then the
// cells after the last group.
template <void (*Four)(const SortPass&, int), void (*One)(const SortPass&, int)>
inline void sort_pass(const SortPass& s, int n) {
#pragma omp for schedule(static)
  for (int b = 0; b < n / 4; ++b) Four(s, 4 * b);
#pragma omp for schedule(static)
  for (int i = n / 4 * 4; i < n; ++i) One(s, i);
}

}  // namespace

void SED_BED_WORK_RESET() { sed_bed_work = SED_BED_WORK{}; }

void BEDCHANGESORT() {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const int n = grid_sizes.NCELLS, ns = p.nsed;
  if (ns <= 0 || n <= 0 || c.pbk.size() < 2) return;
  const float T = p.MORPH_ACCEL_FACTOR * flow_clock.HYDRO_TIMESTEP;
  const float R = p.SEDIMENT_DENSITY * p.ONE_MINUS_POROSITY;
  const uz nd = U(grid_sizes.NCELLS_D);
  if (c.dzbk.n1() != nd || c.dzbk.n2() != U(ns)) c.dzbk.assign(nd, U(ns), 0.0f);
  if (c.pbkex.n1() != nd || c.pbkex.n2() != U(ns)) c.pbkex = c.pbk1;
  // The cells are taken a class at a time, so that each pass runs along
  // contiguous columns, four cells at a time (sort_pass).
  // Work: D, N, Q and the unscaled new fraction of every (cell, class), and
  // per cell the sums over the classes of N/D and Q/D, the bed change and
  // the sum of the new fractions.
  const uz N1 = U(n), per = N1 * U(ns);
  std::vector<float>& work = sed_bed_work.sort;
  if (work.size() < 4 * per + 4 * N1) work.assign(4 * per + 4 * N1, 0.0f);
  float* const Dw = work.data();
  float* const Nw = Dw + per;
  float* const Qw = Nw + per;
  float* const Pw = Qw + per;
  float* const sn = Pw + per;
  float* const sq = sn + N1;
  float* const dzw = sq + N1;
  float* const sum = dzw + N1;
  const float* ws = sed_class.wsfall.data();
  const float* alphat = c.alphat.data();
  const int* iwet = flow.iwet.data();
  const float* delta = c.db.data();    // the mixing layer's thickness: column 1
  const float* delta1 = c.db1.data();
  float* dzb = c.dzb.data();
  Array2<float>& pbk = c.pbk[0];
  const Array2<float>& pbk2 = c.pbk[1];
  auto col = [](auto& a, int k) { return a.data() + (U(k) - 1) * a.n1(); };
  float perr = p.pbk_err;
#pragma omp parallel if (n > kSortParCells)
  {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) sn[i] = sq[i] = sum[i] = 0.0f;
    for (int k = 1; k <= ns; ++k) {
      const uz o = (U(k) - 1) * N1;
      const SortPass sp{delta, delta1, dzb, alphat, col(c.pbk1, k), col(pbk2, k), col(c.CtstarP, k),
                        col(c.Sb, k), col(c.Ctk, k), nullptr, nullptr, iwet, col(c.pbkex, k), Dw + o, Nw + o,
                        Qw + o, nullptr, sn, sq, nullptr, nullptr, T, R, ws[k - 1]};
      sort_pass<sort_first<V4>, sort_first<float>>(sp, n);
    }
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      dzw[i] = sn[i] / (1.0f - sq[i]);
      dzb[i] = iwet[i] == 0 ? 0.0f : dzw[i];
    }
    for (int k = 1; k <= ns; ++k) {
      const uz o = (U(k) - 1) * N1;
      const SortPass sp{delta, delta1, nullptr, nullptr, col(c.pbk1, k), nullptr, nullptr, nullptr, nullptr,
                        col(pbk, k), dzw, iwet, col(c.pbkex, k), Dw + o, Nw + o, Qw + o, Pw + o, nullptr,
                        nullptr, sum, col(c.dzbk, k), T, R, 0.0f};
      sort_pass<sort_second<V4>, sort_second<float>>(sp, n);
    }
    // The fractions scaled to sum to 1, and the largest change of a cell.
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) sn[i] = 0.0f;
    for (int k = 1; k <= ns; ++k) {
      float* pk = col(pbk, k);
      const float* P = Pw + (U(k) - 1) * N1;
#pragma omp for schedule(static)
      for (int i = 0; i < n; ++i) {
        const float pr = P[i] / sum[i];
        sn[i] = std::fmax(sn[i], std::fabs(pr - pk[i]));
        pk[i] = iwet[i] == 0 ? pk[i] : pr;
      }
    }
#pragma omp for schedule(static) reduction(max : perr)
    for (int i = 0; i < n; ++i)
      if (iwet[i] != 0) perr = std::fmax(perr, sn[i]);
    // A cell that falls dry within the step: the sand of its water settles
    // on its bed, each class as its load, and joins the mixing layer, whose
    // bottom passes material to layer 2 as in a wet cell (its old surface
    // where the bottom rises, layer 2's where it sinks).
    const int* iwet1 = flow.iwet1.size() >= U(n) ? flow.iwet1.data() : nullptr;
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      if (iwet[i] != 0 || iwet1 == nullptr || iwet1[i] == 0) continue;
      const uz I = U(i + 1);
      float dz = 0.0f;
      for (int k = 1; k <= ns; ++k) {
        c.dzbk(I, U(k)) = p.MORPH_ACCEL_FACTOR * sed_settling_load(I, U(k)) / R;
        dz += c.dzbk(I, U(k));
      }
      dzb[i] = dz;
      const float d = delta[i], d1 = delta1[i], E = dz - d + d1;
      float total = 0.0f;
      for (int k = 1; k <= ns; ++k) {
        const float q1 = c.pbk1(I, U(k));
        const float ex = E >= 0.0f ? q1 : pbk2(I, U(k));
        c.pbkex(I, U(k)) = ex;
        const float pr = (q1 * d1 + c.dzbk(I, U(k)) - ex * E) / d;
        pbk(I, U(k)) = pr >= kFractionFloor ? pr : kFractionFloor;
        total += pbk(I, U(k));
      }
      for (int k = 1; k <= ns; ++k) pbk(I, U(k)) /= total;
    }
  }
  p.pbk_err = perr;
}

void BEDCHANGESORT_CLOSE() {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const int n = grid_sizes.NCELLS, ns = p.nsed;
  if (ns <= 0 || n <= 0 || c.dzbk.n1() < U(n) || c.dzbk.n2() < U(ns)) return;
  // The sorting gives each class the change of a capacity at its new
  // fraction, the water took it at the fraction of the iteration before:
  // the two agree once the fractions have settled.
  const float T = p.MORPH_ACCEL_FACTOR * flow_clock.HYDRO_TIMESTEP;
  const float R = p.SEDIMENT_DENSITY * p.ONE_MINUS_POROSITY;
  const int* iwet = flow.iwet.data();
  // What the under-relaxed solves left unbalanced (SED_STEP_STATE).
  const Array2<float>& rr = sed_step.unrelaxed;
  const bool kept = rr.n1() >= U(n) && rr.n2() >= U(ns);
#pragma omp parallel for schedule(static) if (n > kSortParCells)
  for (int i = 1; i <= n; ++i) {
    if (iwet[i - 1] == 0) continue;
    const uz I = U(i);
    const float lost = std::max(sed_water_unheld(I), 0.0f);
    float dz = 0.0f;
    for (int k = 1; k <= ns; ++k) {
      const uz K = U(k);
      const float a = c.alphat(I) * sed_class.wsfall(K);
      const float left = kept ? rr(I, K) / grid.areap(I) : 0.0f;
      c.dzbk(I, K) = T * (a * (c.Ctk(I, K) - c.Ctkstar(I, K)) + c.Sb(I, K) - left) / R +
                     p.MORPH_ACCEL_FACTOR * lost * c.Ctk(I, K) / R;
      dz += c.dzbk(I, K);
    }
    c.dzb(I) = dz;
  }
}

}  // namespace vrx
