// Explicit smoothing passes of a cell field over the wet active cells: each
// wet cell takes the plain average of itself and its wet active neighbours.
// Every pass reads the field and writes a temporary, so the result does not
// depend on the thread count.
#include <vector>

#include "base/threads.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {

namespace {

// One pass over ncomp components (the same neighbours and weights for each).
template <int NC>
void smooth_pass(Array1<float>* const (&phi)[NC], std::vector<float>* const (&tmp)[NC],
                 const Array1<int>& iwet) {
  const int n = grid_sizes.NCELLS;
#pragma omp parallel if (n >= kParallelMinCells)
  {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      if (iwet(i) == 0) continue;
      float s[NC];
      for (int c = 0; c < NC; ++c) s[c] = (*phi[c])(i);
      float cnt = 1.0f;
      for (int k = 1; k <= grid.ncface(i); ++k) {
        const int j = grid.cell2cell(k, i);
        if (j <= n && iwet(j) == 1) {
          for (int c = 0; c < NC; ++c) s[c] += (*phi[c])(j);
          cnt += 1.0f;
        }
      }
      for (int c = 0; c < NC; ++c) (*tmp[c])[i - 1] = s[c] / cnt;
    }
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      if (iwet(i) == 0) continue;
      for (int c = 0; c < NC; ++c) (*phi[c])(i) = (*tmp[c])[i - 1];
    }
  }
}

}  // namespace

void SMOOTH_FLOWGRID_SCAL(Array1<float>& phi, int npass, const Array1<int>& iwet) {
  if (npass <= 0) return;
  std::vector<float> t(static_cast<std::size_t>(grid_sizes.NCELLS > 0 ? grid_sizes.NCELLS : 0));
  Array1<float>* const f[1] = {&phi};
  std::vector<float>* const w[1] = {&t};
  for (int p = 0; p < npass; ++p) smooth_pass<1>(f, w, iwet);
}

void SMOOTH_FLOWGRID_VEC(Array1<float>& u, Array1<float>& v, int npass, const Array1<int>& iwet) {
  if (npass <= 0) return;
  const std::size_t n = static_cast<std::size_t>(grid_sizes.NCELLS > 0 ? grid_sizes.NCELLS : 0);
  std::vector<float> tu(n), tv(n);
  Array1<float>* const f[2] = {&u, &v};
  std::vector<float>* const w[2] = {&tu, &tv};
  for (int p = 0; p < npass; ++p) smooth_pass<2>(f, w, iwet);
}

}  // namespace vrx
