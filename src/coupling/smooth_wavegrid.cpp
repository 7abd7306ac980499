/*
 * Smooths a wave-grid field in place and, separately, clears an array of NaNs. Each smoothing pass
 * reads only the previous pass's values, so cell order and thread count don't alter the result.
 * The two functions share no state, but a NaN left in a field spreads to neighbours with every
 * pass.
 */
#include "coupling/smooth_wavegrid.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/threads.h"

namespace vrx {

void SMOOTH_WAVEGRID_SCAL(Array2<float>& phi, int npass, int method, const Array2<float>& depth,
                          float dry_depth) {
  if (npass <= 0 || (method != 0 && method != 1)) return;
  const int nx = static_cast<int>(phi.n1()), ny = static_cast<int>(phi.n2());
  if (nx <= 0 || ny <= 0) return;
  Array2<float> tmp(phi.n1(), phi.n2(), 0.0f);
  const bool depth_aware = method == 1;
  auto wet = [&](int i, int j) { return depth(i, j) > dry_depth; };
  for (int p = 0; p < npass; ++p) {
#pragma omp parallel if (nx * ny >= kParallelMinCells)
    {
#pragma omp for schedule(static)
      for (int i = 1; i <= nx; ++i) {
        const int im = std::max(i - 1, 1), ip = std::min(i + 1, nx);
        for (int j = 1; j <= ny; ++j) {
          const int jm = std::max(j - 1, 1), jp = std::min(j + 1, ny);
          const float own = phi(i, j);
          if (!depth_aware) {
            tmp(i, j) = (2.0f * own + phi(im, j) + phi(ip, j) + phi(i, jm) + phi(i, jp)) / 6.0f;
          } else if (wet(i, j)) {
            // Substituting own keeps the weights summing to 1: own 3 with one wet neighbour of 9
            // and three dry gives 1 + 1.5 + 1.5 = 4.
            auto q = [&](int a, int b) { return wet(a, b) ? phi(a, b) : own; };
            tmp(i, j) = own / 3.0f + q(im, j) / 6.0f + q(ip, j) / 6.0f + q(i, jm) / 6.0f +
                        q(i, jp) / 6.0f;
          }
        }
      }
#pragma omp for schedule(static)
      // The preceding loop's implicit barrier ensures tmp is complete before phi changes. Dry
      // cells are skipped because their tmp is still 0.
      for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
          if (!depth_aware || wet(i, j)) phi(i, j) = tmp(i, j);
    }
  }
}

void WAVE_DEBUG_ARRAY_WRITE(Array2<float>& a, std::string_view name, int& status) {
  status = 0;
  const int n = static_cast<int>(a.n1()), m = static_cast<int>(a.n2());
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j) {
      if (!std::isnan(a(i, j))) continue;
      status = -1;
      DIAG_MESSAGE(std::string(name) + "(" + fmt_I(i, 5) + fmt_I(j, 5) + ")=" +
                   fmt_F(a(i, j), 12, 5));
      // Zeroed after the message, which prints the value found.
      a(i, j) = 0.0f;
    }
}

}  // namespace vrx
