// The bed layers below the mixing layer. Layer 2 takes up the movement of
// the mixing layer's bottom; when it grows beyond the largest layer
// thickness it is split and the two lowest layers merge, when it thins below
// the smallest it merges with layer 3 and the stack moves up, so every cell
// keeps the same number of layers. The bottom layer is an unlimited
// substrate: when the stack moves up over a thin bottom layer that layer is
// repeated.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"

namespace vrx {

namespace {
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index
constexpr int kGradParCells = 1000;
// Merges of an emptied layer 2 with the layers below, at most, in one step.
constexpr int kMaxRefills = 1000;

// A layer's class fractions scaled to sum to 1, the sum taken in 8-byte
// reals. Every mixing of two compositions in 4-byte reals leaves the sum a
// rounding off 1; unscaled, those roundings add up from step to step.
void to_unit_sum(float* a, int ns) {
  double s = 0.0;
  for (int k = 0; k < ns; ++k) s += a[k];
  if (s > 0.0)
    for (int k = 0; k < ns; ++k) a[k] = static_cast<float>(a[k] / s);
}
}  // namespace

void BEDGRAD() {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const int n = grid_sizes.NCELLS, ns = p.nsed, N = p.nlay;
  if (n <= 0 || ns <= 0 || N < 4 || c.pbk.size() < U(N)) return;
  const float Lmin = p.BED_LAYERS_MIN_THICKNESS, Lmax = p.dbmax;
  // Per thread: old and new thicknesses (N + 1 each, 1-based) and old and
  // new fractions (layer-major, N + 1 layers of ns classes).
  const uz per = 2 * U(N + 1) + 2 * U(N + 1) * U(ns);
  const int nth = omp_get_max_threads();
  std::vector<float>& work = sed_bed_work.grad;
  if (work.size() < per * U(nth)) work.assign(per * U(nth), 0.0f);
  const int* iwet = flow.iwet.data();
  // A cell that fell dry within the step took the sand its water held
  // (BEDCHANGESORT): its layers follow its bed as a wet cell's do.
  const int* iwet1 = flow.iwet1.size() >= U(n) ? flow.iwet1.data() : iwet;
  long long repeats = 0, refills = 0;
#pragma omp parallel if (n > kGradParCells)
  {
    float* t = work.data() + per * U(omp_get_thread_num());
    float* nt = t + (N + 1);
    float* f = nt + (N + 1);
    float* nf = f + U(N + 1) * U(ns);
    auto F = [&](float* a, int l) { return a + U(l) * U(ns); };
#pragma omp for schedule(static) reduction(+ : repeats, refills)
    for (int i = 1; i <= n; ++i) {
      if (iwet[i - 1] == 0 && iwet1[i - 1] == 0) {
        for (int l = 1; l <= N; ++l) c.db(U(i), U(l)) = c.db1(U(i), U(l));
        continue;
      }
      for (int l = 2; l <= N; ++l) {
        t[l] = c.db1(U(i), U(l));
        const Array2<float>& pl = c.pbk[U(l - 1)];
        float* fl = F(f, l);
        for (int k = 1; k <= ns; ++k) fl[k - 1] = pl(U(i), U(k));
      }
      const float E = c.dzb(U(i)) - c.db(U(i), 1) + c.db1(U(i), 1);
      // A step that would empty layer 2 merges the layers below into it
      // first (the stack moves up, the bottom layer repeated), so no layer
      // ends with no thickness.
      int merges = 0;
      while (!(t[2] + E > 0.0f) && merges < kMaxRefills) {
        const float tot = t[2] + t[3];
        if (tot > 0.0f) {
          float* f2 = F(f, 2);
          const float* f3 = F(f, 3);
          for (int k = 0; k < ns; ++k) f2[k] = (f2[k] * t[2] + f3[k] * t[3]) / tot;
          to_unit_sum(f2, ns);
        }
        t[2] = tot;
        for (int l = 3; l < N; ++l) {
          t[l] = t[l + 1];
          std::copy(F(f, l + 1), F(f, l + 1) + ns, F(f, l));
        }
        ++merges;
        if (!(t[N] > 0.0f)) break;
      }
      if (merges > 0) ++refills;
      // Layer 2 with the material that crossed the mixing layer's bottom.
      float d2 = t[2] + E;
      float* n2 = F(nf, 2);
      const float* f2 = F(f, 2);
      if (!(d2 > 0.0f)) {
        // No material left below the mixing layer at all: layer 2 keeps a
        // trace of its own composition.
        d2 = 1.0e-6f;
        std::copy(f2, f2 + ns, n2);
      } else {
        // Where the exchange took more of a class than layer 2 holds (a
        // merged layer, or a bed change that turned after the last sorting
        // iteration) the class ends at 0 and the rest is renormalised.
        for (int k = 1; k <= ns; ++k) {
          const float v = (c.pbkex(U(i), U(k)) * E + f2[k - 1] * t[2]) / d2;
          n2[k - 1] = v >= 0.0f ? v : 0.0f;
        }
        to_unit_sum(n2, ns);
      }
      nt[2] = d2;
      if (d2 >= Lmin && d2 <= Lmax) {
        for (int l = 3; l <= N; ++l) {
          nt[l] = t[l];
          std::copy(F(f, l), F(f, l) + ns, F(nf, l));
        }
      } else if (d2 > Lmax) {
        // Split layer 2; the two lowest layers merge and the layers between
        // move down by one.
        nt[N] = t[N] + t[N - 1];
        float* nN = F(nf, N);
        const float *fN = F(f, N), *fM = F(f, N - 1);
        for (int k = 0; k < ns; ++k) nN[k] = nt[N] > 0.0f ? (fM[k] * t[N - 1] + fN[k] * t[N]) / nt[N] : fN[k];
        to_unit_sum(nN, ns);
        for (int l = 4; l <= N - 1; ++l) {
          nt[l] = t[l - 1];
          std::copy(F(f, l - 1), F(f, l - 1) + ns, F(nf, l));
        }
        std::copy(n2, n2 + ns, F(nf, 3));
        if (E > Lmin) {
          nt[2] = E;
          nt[3] = t[2];
        } else {
          nt[2] = nt[3] = 0.5f * (t[2] + E);
        }
      } else {
        // Layer 2 merges with layer 3 and the stack moves up.
        const float m = d2 + t[3];
        const float* f3 = F(f, 3);
        for (int k = 0; k < ns; ++k) n2[k] = (f3[k] * t[3] + n2[k] * d2) / m;
        to_unit_sum(n2, ns);
        nt[2] = m;
        if (t[N] >= Lmax) {
          for (int l = 3; l <= N - 2; ++l) {
            nt[l] = t[l + 1];
            std::copy(F(f, l + 1), F(f, l + 1) + ns, F(nf, l));
          }
          nt[N - 1] = nt[N] = 0.5f * t[N];
          std::copy(F(f, N), F(f, N) + ns, F(nf, N - 1));
          std::copy(F(f, N), F(f, N) + ns, F(nf, N));
        } else {
          for (int l = 3; l <= N - 1; ++l) {
            nt[l] = t[l + 1];
            std::copy(F(f, l + 1), F(f, l + 1) + ns, F(nf, l));
          }
          nt[N] = t[N];
          std::copy(F(f, N), F(f, N) + ns, F(nf, N));
          ++repeats;
        }
      }
      for (int l = 2; l <= N; ++l) {
        c.db(U(i), U(l)) = nt[l];
        Array2<float>& pl = c.pbk[U(l - 1)];
        const float* fl = F(nf, l);
        for (int k = 1; k <= ns; ++k) pl(U(i), U(k)) = fl[k - 1];
      }
    }
  }
  sed_bed_work.bottom_repeats += repeats;
  sed_bed_work.layer2_refills += refills;
}

void SED_FRACTION_CHANGE_MAX(int& cell, float& d) {
  const SED_CELL_DATA& c = sed_cell;
  const int n = grid_sizes.NCELLS, ns = sed_params.nsed;
  cell = 1;
  d = 0.0f;
  if (c.pbk.empty() || c.pbk1.n2() < U(ns)) return;
  const int* iwet = flow.iwet.data();
  float best = 0.0f, bestd = 0.0f;
  int bestcell = 1;
#pragma omp parallel if (n > kGradParCells)
  {
    float tb = 0.0f, td = 0.0f;
    int tc = 0;
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      if (iwet[i - 1] == 0) continue;
      for (int k = 1; k <= ns; ++k) {
        const float v = c.pbk1(U(i), U(k)) - c.pbk[0](U(i), U(k));
        if (std::fabs(v) > tb) {
          tb = std::fabs(v);
          td = v;
          tc = i;
        }
      }
    }
#pragma omp critical(sed_fraction_change_max)
    if (tc > 0 && (tb > best || (tb == best && tc < bestcell))) {
      best = tb;
      bestd = td;
      bestcell = tc;
    }
  }
  cell = bestcell;
  d = bestd;
}

void SED_LAYERS_UPDATE() {
  SED_CELL_DATA& c = sed_cell;
  if (c.pbk.empty()) return;
  c.pbk1 = c.pbk[0];
  c.db1 = c.db;
}

void SED_LAYERS_RESTORE() {
  SED_CELL_DATA& c = sed_cell;
  if (c.pbk.empty()) return;
  c.pbk[0] = c.pbk1;
  c.db = c.db1;
}

void SED_COMPOSITION_HOLD(int cell) {
  SED_CELL_DATA& c = sed_cell;
  const int ns = sed_params.nsed;
  if (c.pbk.size() < 2 || cell < 1 || static_cast<std::size_t>(cell) > c.pbk[0].n1()) return;
  const std::size_t i = static_cast<std::size_t>(cell);
  Array2<float>& pbk = c.pbk[0];
  const float delta = c.db(i, 1), delta1 = c.db1(i, 1);
  // With the bed held the bottom of the mixing layer moves by its change of
  // thickness alone: it rises (surface material goes down) or sinks (layer
  // 2's material comes up).
  const Array2<float>& ex = delta1 - delta >= 0.0f ? c.pbk1 : c.pbk[1];
  const bool keep_ex = c.pbkex.n1() >= i;
  float sum = 0.0f;
  for (int k = 1; k <= ns; ++k) {
    const std::size_t K = static_cast<std::size_t>(k);
    if (keep_ex) c.pbkex(i, K) = ex(i, K);
    float q = c.pbk1(i, K);
    if (delta > 0.0f && delta != delta1) q = std::max((q * delta1 + ex(i, K) * (delta - delta1)) / delta, 1.0e-20f);
    pbk(i, K) = q;
    sum += q;
  }
  if (delta > 0.0f && delta != delta1 && sum > 0.0f)
    for (int k = 1; k <= ns; ++k) pbk(i, static_cast<std::size_t>(k)) /= sum;
}

void SED_COMPOSITION_FREEZE() {
  SED_CELL_DATA& c = sed_cell;
  if (!c.pbk.empty()) c.pbk[0] = c.pbk1;
}

}  // namespace vrx
