// Smoothing passes over the flow grid.
#include "base/arrays.h"
#include "grid/grid_data.h"
#include "interp/interp_met.h"

namespace vrx {

namespace {

// Each pass reads the fields only from f, writes the means to w and then copies w back, so every
// cell averages values of the previous pass and the result does not depend on the thread schedule.
// All K components share one neighbour search and one count. Cells beyond NCELLS are neither read
// as neighbours nor changed.
template <int K>
void smooth(Array1<float>* f[K], int passes, const Array1<int>& iwet, Array1<float>* w[K]) {
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  for (int k = 0; k < K; ++k)
    if (w[k]->size() != static_cast<std::size_t>(nd)) w[k]->assign(static_cast<std::size_t>(nd), 0.0f);
  const GRID_ARRAYS& g = grid;
  for (int p = 0; p < passes; ++p) {
#pragma omp parallel for schedule(static) if (n > 20000)
    for (int i = 1; i <= n; ++i) {
      float s[K];
      for (int k = 0; k < K; ++k) s[k] = (*f[k])(i);
      // Any nonzero iwet lets a cell be smoothed, but a neighbour counts only with exactly 1. A
      // cell of 1 with wet neighbours 4 and 7 becomes (1 + 4 + 7) / 3 = 4; with iwet 0 it keeps
      // its value.
      if (iwet(i) != 0) {
        int cnt = 1;
        for (int m = 1; m <= g.ncface(i); ++m) {
          const int j = g.cell2cell(m, i);
          if (j < 1 || j > n || iwet(j) != 1) continue;
          for (int k = 0; k < K; ++k) s[k] += (*f[k])(j);
          ++cnt;
        }
        for (int k = 0; k < K; ++k) s[k] /= static_cast<float>(cnt);
      }
      for (int k = 0; k < K; ++k) (*w[k])(i) = s[k];
    }
#pragma omp parallel for schedule(static) if (n > 20000)
    for (int i = 1; i <= n; ++i)
      for (int k = 0; k < K; ++k) (*f[k])(i) = (*w[k])(i);
  }
}

}  // namespace

void SMOOTH_FLOWGRID_SCAL(Array1<float>& a, int passes, const Array1<int>& iwet, Array1<float>& work) {
  Array1<float>* f[1] = {&a};
  Array1<float>* w[1] = {&work};
  smooth<1>(f, passes, iwet, w);
}

void SMOOTH_FLOWGRID_VEC(Array1<float>& a, Array1<float>& b, int passes, const Array1<int>& iwet,
                         Array1<float>& work_a, Array1<float>& work_b) {
  Array1<float>* f[2] = {&a, &b};
  Array1<float>* w[2] = {&work_a, &work_b};
  smooth<2>(f, passes, iwet, w);
}

}  // namespace vrx
