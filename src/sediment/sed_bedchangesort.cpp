// Bed change of a bed of several size classes. In every wet cell the bed
// change of each class and the new fractions of the mixing layer are solved
// together: each class deposits at its adaptation rate towards a capacity
// proportional to its new fraction at the surface, and the mixing layer
// keeps its class balance while its bottom exchanges material with layer 2.
#include <omp.h>

#include <cmath>
#include <limits>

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
  // Eight class vectors per thread: capacity per unit fraction, deposition
  // coefficient, D, N, Q, N/D, Q/D and the fractions at entry.
  const int nth = omp_get_max_threads();
  const uz per = 8 * U(ns);
  std::vector<float>& work = sed_bed_work.sort;
  if (work.size() < per * U(nth)) work.assign(per * U(nth), 0.0f);
  const uz nd = U(grid_sizes.NCELLS_D);
  if (c.dzbk.n1() != nd || c.dzbk.n2() != U(ns)) c.dzbk.assign(nd, U(ns), 0.0f);
  if (c.pbkex.n1() != nd || c.pbkex.n2() != U(ns)) c.pbkex = c.pbk1;
  const float* ws = sed_class.wsfall.data();
  const float* alphat = c.alphat.data();
  const float* dzb_in = c.dzb.data();
  const int* iwet = flow.iwet.data();
  Array2<float>& pbk = c.pbk[0];
  const Array2<float>& pbk2 = c.pbk[1];
  float perr = p.pbk_err;
#pragma omp parallel if (n > kParCells)
  {
    float* w = work.data() + per * U(omp_get_thread_num());
    float* cp = w;
    float* a = cp + ns;
    float* D = a + ns;
    float* N = D + ns;
    float* Q = N + ns;
    float* ND = Q + ns;
    float* QD = ND + ns;
    float* p0 = QD + ns;
#pragma omp for schedule(static) reduction(max : perr)
    for (int i = 1; i <= n; ++i) {
      if (iwet[i - 1] == 0) {
        c.dzb(U(i)) = 0.0f;
        for (int k = 1; k <= ns; ++k) c.dzbk(U(i), U(k)) = 0.0f;
        continue;
      }
      const float delta = c.db(U(i), 1), delta1 = c.db1(U(i), 1);
      // Rise of the bottom of the mixing layer with the bed change of the
      // previous iteration: material leaves the mixing layer downwards when
      // it rises, layer 2's material enters when it sinks.
      const float E = dzb_in[i - 1] - delta + delta1;
      const Array2<float>& ex = E >= 0.0f ? c.pbk1 : pbk2;
      const float at = alphat[i - 1];
      for (int k = 1; k <= ns; ++k) {
        const float ps = ex(U(i), U(k));
        c.pbkex(U(i), U(k)) = ps;
        // The capacity of the class per unit fraction: the potential
        // capacity, also where the class has vanished from the surface.
        cp[k - 1] = c.CtstarP(U(i), U(k));
        a[k - 1] = at * ws[k - 1];
        p0[k - 1] = pbk(U(i), U(k));
      }
      float sn = 0.0f, sq = 0.0f;
      for (int k = 1; k <= ns; ++k) {
        const float ps = c.pbkex(U(i), U(k)), q1 = c.pbk1(U(i), U(k));
        D[k - 1] = T * a[k - 1] * cp[k - 1] + R * delta;
        // The capacity of the old surface and of the exchanged material
        // formed as Ctkstar is, so a cell at capacity deposits exactly 0.
        N[k - 1] = T * (c.Sb(U(i), U(k)) * delta +
                        a[k - 1] * (c.Ctk(U(i), U(k)) * delta - (cp[k - 1] * q1) * delta1 -
                                    (cp[k - 1] * ps) * (delta - delta1)));
        Q[k - 1] = ps * T * a[k - 1] * cp[k - 1];
        ND[k - 1] = N[k - 1] / D[k - 1];
        QD[k - 1] = Q[k - 1] / D[k - 1];
        sn += ND[k - 1];
        sq += QD[k - 1];
      }
      const float dz = sn / (1.0f - sq);
      c.dzb(U(i)) = dz;
      float sum = 0.0f;
      for (int k = 1; k <= ns; ++k) {
        const float dzk = (Q[k - 1] * dz + N[k - 1]) / D[k - 1];
        c.dzbk(U(i), U(k)) = dzk;
        // New fraction less the fraction at entry, relaxed by one half: a
        // mixing layer that neither changed nor exchanged keeps its
        // fractions exactly.
        const float dp = (c.pbk1(U(i), U(k)) * delta1 + dzk - c.pbkex(U(i), U(k)) * (dz - delta + delta1) -
                          p0[k - 1] * delta) /
                         delta;
        float pr = p0[k - 1] + 0.5f * dp;
        // A class driven out of the surface keeps a trace; NaN never stays.
        if (!(pr >= kFractionFloor)) pr = kFractionFloor;
        pbk(U(i), U(k)) = pr;
        sum += pr;
      }
      float change = 0.0f;
      for (int k = 1; k <= ns; ++k) {
        const float pr = pbk(U(i), U(k)) / sum;
        pbk(U(i), U(k)) = pr;
        change = std::fmax(change, std::fabs(pr - p0[k - 1]));
      }
      perr = std::fmax(perr, change);
    }
  }
  p.pbk_err = perr;
}

}  // namespace vrx
