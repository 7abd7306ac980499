// Hiding and exposure drivers: varsigma (cell, class) of the mixing layer by
// the law of HIDING_EXPOSURE_FORMULA, limited to [HIDING_EXPOSURE_MINIMUM,
// HIDING_EXPOSURE_MAXIMUM] (a factor that is not a number takes the maximum).
#include <omp.h>

#include <algorithm>
#include <vector>

#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_formulas.h"

namespace vrx {

namespace {

constexpr int kHidingParWork = 2000;
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

// A ratio law of the class diameter over the mean diameter of the mixing layer.
template <float (*Law)(float, float)>
void ratio_law() {
  const int n = grid_sizes.NCELLS, nsed = sed_params.nsed;
  const float lo = sed_params.HIDING_EXPOSURE_MINIMUM, hi = sed_params.HIDING_EXPOSURE_MAXIMUM;
  const Array2<float>& f = sed_cell.pbk.at(0);
  const Array1<float>& d = sed_class.diam;
#pragma omp parallel for schedule(static) if (n * nsed > kHidingParWork)
  for (int i = 1; i <= n; ++i) {
    float dm = 0.0f;
    for (int j = 1; j <= nsed; ++j) dm += f(U(i), U(j)) * d(U(j));
    for (int k = 1; k <= nsed; ++k) sed_cell.varsigma(U(i), U(k)) = sed_clamp(Law(d(U(k)), dm), lo, hi);
  }
}

}  // namespace

void HIDEXPEGIAZAROFF() { ratio_law<HIDEXP_EGIAZAROFF_FN>(); }
void HIDEXPASHIDAMICHIUE() { ratio_law<HIDEXP_ASHIDAMICHIUE_FN>(); }
void HIDEXPHAYASHI() { ratio_law<HIDEXP_HAYASHI_FN>(); }

void HIDEXPPARKER() {
  const int n = grid_sizes.NCELLS, nsed = sed_params.nsed;
  const float lo = sed_params.HIDING_EXPOSURE_MINIMUM, hi = sed_params.HIDING_EXPOSURE_MAXIMUM;
  const float m = sed_params.HIDING_EXPOSURE_COEFFICIENT;
#pragma omp parallel for schedule(static) if (n * nsed > kHidingParWork)
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= nsed; ++k)
      sed_cell.varsigma(U(i), U(k)) =
          sed_clamp(HIDEXP_PARKER_FN(sed_class.diam(U(k)), sed_cell.d50(U(i)), m), lo, hi);
}

void HIDEXPWU() {
  const int n = grid_sizes.NCELLS, nsed = sed_params.nsed;
  const float lo = sed_params.HIDING_EXPOSURE_MINIMUM, hi = sed_params.HIDING_EXPOSURE_MAXIMUM;
  const float m = sed_params.HIDING_EXPOSURE_COEFFICIENT;
  const Array2<float>& f = sed_cell.pbk.at(0);
  const float* d = sed_class.diam.data();
  const bool par = n * nsed * nsed > kHidingParWork;
  std::vector<float>& work = sed_cell.hide_work;
  const uz need = static_cast<uz>(std::max(omp_get_max_threads(), 1)) * static_cast<uz>(nsed);
  if (work.size() < need) work.assign(need, 0.0f);
#pragma omp parallel if (par)
  {
    float* fk = work.data() + static_cast<uz>(omp_get_thread_num()) * static_cast<uz>(nsed);
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= nsed; ++j) fk[j - 1] = f(U(i), U(j));
      for (int k = 1; k <= nsed; ++k) sed_cell.varsigma(U(i), U(k)) = sed_clamp(HIDEXP_WU_FN(nsed, d, k, fk, m), lo, hi);
    }
  }
}

void SED_HIDING() {
  switch (sed_params.HIDING_EXPOSURE_FORMULA) {
    case HIDEXP_EGIAZAROFF: HIDEXPEGIAZAROFF(); break;
    case HIDEXP_PARKER: HIDEXPPARKER(); break;
    case HIDEXP_WU: HIDEXPWU(); break;
    case HIDEXP_ASHIDA_MICHIUE: HIDEXPASHIDAMICHIUE(); break;
    case HIDEXP_HAYASHI: HIDEXPHAYASHI(); break;
    default: {
      // No law: the neutral factor, set afresh so a slope factor never accumulates.
      const int n = grid_sizes.NCELLS, nsed = sed_params.nsed;
      for (int k = 1; k <= nsed; ++k)
        for (int i = 1; i <= n; ++i) sed_cell.varsigma(U(i), U(k)) = 1.0f;
    }
  }
}

}  // namespace vrx
