// Flow depths that follow a changed bed, with the unit discharges kept.
#include <algorithm>

#include "base/threads.h"
#include "grid/grid.h"
#include "grid/grid_inputs.h"

namespace vrx {

void GEO_FLOWDEPTH_UPDATE(const FLOWDEPTH_FIELDS& f, const std::function<void()>& bed_operators) {
  if (bed_operators) bed_operators();  // bed slopes and face beds from the new zb
  const int nc = grid_sizes.NCELLS;
  const float dry = f.DRYING_DEPTH, gi = f.gravinv;
  const float* zb = grid.zb.data();
  const float* p = f.p.data();
  float* h = f.h.data();
  float* u = f.u.data();
  float* v = f.v.data();
#pragma omp parallel for schedule(static) if (nc >= kParallelMinCells)
  for (int i = 0; i < nc; ++i) {
    const float h_old = h[i];
    const float h_new = p[i] * gi - zb[i];
    if (h_new < dry) {
      // A cell left below the drying depth does not carry its old discharge
      // (it would be multiplied by h_old / DRYING_DEPTH).
      h[i] = dry;
      u[i] = 0.0f;
      v[i] = 0.0f;
    } else {
      h[i] = h_new;
      const float s = h_old / h_new;
      u[i] *= s;
      v[i] *= s;
    }
  }
  const GRID_ARRAYS& g = grid;
  for (const CELLSTRING_VIEW& cs : grid_cellstrings.strings) {
    const std::size_t n = std::min(cs.cells.size(), cs.faces.size());
    for (std::size_t j = 0; j < n; ++j) {
      const int c = cs.cells[j], k = cs.faces[j];
      if (c < 1 || c > nc || k < 1 || k > grid_sizes.NMAXFACES) continue;
      const int gh = g.cell2cell(k, c);
      if (gh < 1 || gh > grid_sizes.NCELLS_D) continue;
      f.h(gh) = std::max(f.MIN_DEPTH, f.p(gh) * gi - g.zb(gh));
    }
  }
}

}  // namespace vrx
