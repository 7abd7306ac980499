// Explicit smoothing passes of a cell field over the wet active cells: each
// wet cell takes the plain average of itself and its wet active neighbours.
// Every pass reads the field and writes a temporary, so the result does not
// depend on the thread count. The wave coupling smooths its fields with it,
// the meteorological forcing its wind and pressure gradients.
#include <algorithm>

#include "base/threads.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {

namespace {

// npass passes over NC components (the same neighbours and weights for
// each), through temporaries of at least NCELLS values.
template <int NC>
void smooth_passes(Array1<float>* const (&phi)[NC], Array1<float>* const (&tmp)[NC], int npass,
                   const Array1<int>& iwet) {
  const int n = grid_sizes.NCELLS;
  const GRID_ARRAYS& g = grid;
  for (int p = 0; p < npass; ++p) {
#pragma omp parallel if (n >= kParallelMinCells)
    {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        if (iwet(i) == 0) continue;
        float s[NC];
        for (int c = 0; c < NC; ++c) s[c] = (*phi[c])(i);
        float cnt = 1.0f;
        for (int k = 1; k <= g.ncface(i); ++k) {
          // A face without a neighbour (0) or with a ghost beyond it adds
          // nothing.
          const int j = g.cell2cell(k, i);
          if (j >= 1 && j <= n && iwet(j) == 1) {
            for (int c = 0; c < NC; ++c) s[c] += (*phi[c])(j);
            cnt += 1.0f;
          }
        }
        for (int c = 0; c < NC; ++c) (*tmp[c])(i) = s[c] / cnt;
      }
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        if (iwet(i) == 0) continue;
        for (int c = 0; c < NC; ++c) (*phi[c])(i) = (*tmp[c])(i);
      }
    }
  }
}

void size_work(Array1<float>& w) {
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D > 0 ? grid_sizes.NCELLS_D : 0);
  const std::size_t n = static_cast<std::size_t>(grid_sizes.NCELLS > 0 ? grid_sizes.NCELLS : 0);
  if (w.size() < n || w.size() != nd) w.assign(std::max(nd, n), 0.0f);
}

}  // namespace

void SMOOTH_FLOWGRID_SCAL(Array1<float>& phi, int npass, const Array1<int>& iwet, Array1<float>& work) {
  if (npass <= 0) return;
  size_work(work);
  Array1<float>* const f[1] = {&phi};
  Array1<float>* const w[1] = {&work};
  smooth_passes<1>(f, w, npass, iwet);
}

void SMOOTH_FLOWGRID_VEC(Array1<float>& u, Array1<float>& v, int npass, const Array1<int>& iwet,
                         Array1<float>& work_u, Array1<float>& work_v) {
  if (npass <= 0) return;
  size_work(work_u);
  size_work(work_v);
  Array1<float>* const f[2] = {&u, &v};
  Array1<float>* const w[2] = {&work_u, &work_v};
  smooth_passes<2>(f, w, npass, iwet);
}

void SMOOTH_FLOWGRID_SCAL(Array1<float>& phi, int npass, const Array1<int>& iwet) {
  Array1<float> work;
  SMOOTH_FLOWGRID_SCAL(phi, npass, iwet, work);
}

void SMOOTH_FLOWGRID_VEC(Array1<float>& u, Array1<float>& v, int npass, const Array1<int>& iwet) {
  Array1<float> work_u, work_v;
  SMOOTH_FLOWGRID_VEC(u, v, npass, iwet, work_u, work_v);
}

}  // namespace vrx
