// Bed change of a bed of several size classes. In every wet cell the bed
// change of each class and the new fractions of the mixing layer are solved
// together: each class deposits at its adaptation rate towards a capacity
// proportional to its new fraction at the surface, and the mixing layer
// keeps its class balance while its bottom exchanges material with layer 2.
#include <cmath>
#include <limits>
#include <vector>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"

namespace vrx {

namespace {
using uz = std::size_t;
inline uz U(int i) { return static_cast<uz>(i); }
constexpr int kParCells = 1000;
constexpr float kFractionFloor = 1.0e-20f;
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
  // contiguous columns and the compiler can form several cells at once.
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
#pragma omp parallel if (n > kParCells)
  {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) sn[i] = sq[i] = sum[i] = 0.0f;
    for (int k = 1; k <= ns; ++k) {
      // The exchange composition follows the rise of the bottom of the
      // mixing layer with the bed change of the previous iteration,
      // E = dzb - delta + delta1: material leaves the mixing layer
      // downwards when it rises (its old composition), layer 2's material
      // enters when it sinks.
      const float* q1 = col(c.pbk1, k);
      const float* q2 = col(pbk2, k);
      const float* cp = col(c.CtstarP, k);
      const float* sb = col(c.Sb, k);
      const float* ct = col(c.Ctk, k);
      float* ex = col(c.pbkex, k);
      float* D = Dw + (U(k) - 1) * N1;
      float* Nk = Nw + (U(k) - 1) * N1;
      float* Q = Qw + (U(k) - 1) * N1;
      const float wsk = ws[k - 1];
#pragma omp for schedule(static)
      for (int i = 0; i < n; ++i) {
        const float d = delta[i], d1 = delta1[i];
        const float E = dzb[i] - d + d1;
        const float ps = E >= 0.0f ? q1[i] : q2[i];
        ex[i] = iwet[i] == 0 ? ex[i] : ps;
        const float a = alphat[i] * wsk;
        // The capacity per unit fraction is the potential capacity, also
        // where the class has vanished from the surface; the capacity of
        // the old surface and of the exchanged material are formed as
        // Ctkstar is, so a cell at capacity deposits exactly 0.
        const float Dk = T * a * cp[i] + R * d;
        const float Nv = T * (sb[i] * d + a * (ct[i] * d - (cp[i] * q1[i]) * d1 - (cp[i] * ps) * (d - d1)));
        const float Qv = ps * T * a * cp[i];
        D[i] = Dk;
        Nk[i] = Nv;
        Q[i] = Qv;
        sn[i] += Nv / Dk;
        sq[i] += Qv / Dk;
      }
    }
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      dzw[i] = sn[i] / (1.0f - sq[i]);
      dzb[i] = iwet[i] == 0 ? 0.0f : dzw[i];
    }
    for (int k = 1; k <= ns; ++k) {
      const float* q1 = col(c.pbk1, k);
      const float* ex = col(c.pbkex, k);
      const float* p0 = col(pbk, k);
      float* dzk = col(c.dzbk, k);
      const float* D = Dw + (U(k) - 1) * N1;
      const float* Nk = Nw + (U(k) - 1) * N1;
      const float* Q = Qw + (U(k) - 1) * N1;
      float* P = Pw + (U(k) - 1) * N1;
#pragma omp for schedule(static)
      for (int i = 0; i < n; ++i) {
        const float d = delta[i], d1 = delta1[i], dz = dzw[i];
        const float dk = (Q[i] * dz + Nk[i]) / D[i];
        dzk[i] = iwet[i] == 0 ? 0.0f : dk;
        // New fraction less the fraction at entry, relaxed by one half: a
        // mixing layer that neither changed nor exchanged keeps its
        // fractions exactly.
        const float dp = (q1[i] * d1 + dk - ex[i] * (dz - d + d1) - p0[i] * d) / d;
        float pr = p0[i] + 0.5f * dp;
        // A class driven out of the surface keeps a trace; NaN never stays.
        pr = pr >= kFractionFloor ? pr : kFractionFloor;
        P[i] = pr;
        sum[i] += pr;
      }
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
  }
  p.pbk_err = perr;
}

}  // namespace vrx
