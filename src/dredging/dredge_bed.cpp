// The bed-dependent fields after dredging and placement changed the bed:
// slopes, face beds, total depths under the unchanged water level, the
// suspended concentrations (the suspended mass per unit area is kept) and
// the sediment step's bed changes (cleared), then the ghost beds.
#include <algorithm>

#include "base/threads.h"
#include "boundary/bound_terms.h"
#include "discretisation/discretisation.h"
#include "dredging/dredging.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"

namespace vrx {

void DREDGE_IMPLICIT_UPDATE() {
  GRID_ARRAYS& g = grid;
  DER_GRAD_EVAL(DER_OP_BED, 0, g.zb, g.dzbx, g.dzby);
  INTERP_SCAL_CELL2FACE(g.zb, 0, g.zbk, flow.iwet, flow_settings.SKEWNESS_CORRECTION, &g.dzbx, &g.dzby);

  const int n = grid_sizes.NCELLS;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  // The sediment arrays exist only in a run with sediment transport.
  SED_CELL_DATA& s = sed_cell;
  const int nsed = sed_params.nsed;
  const bool conc = sed_params.sedtrans && nsed > 0 && s.Ctk.n1() == nd && s.Ctk.n2() >= static_cast<std::size_t>(nsed);
  const bool bedchange = sed_params.sedtrans && s.dzb.size() == nd;
  const bool bedchange_k = bedchange && nsed > 0 && s.dzbk.n1() == nd && s.dzbk.n2() >= static_cast<std::size_t>(nsed);

  const float hmin = flow_settings.MIN_DEPTH, gravity = flow_settings.GRAVITY;
  float* h = flow.h.data();
  const float* p = flow.p.data();
  const float* zb = g.zb.data();
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int i = 0; i < n; ++i) {
    const float h_old = h[i];
    const float h_new = std::max(hmin, p[i] / gravity - zb[i]);
    h[i] = h_new;
    if (conc && h_new > 2.0f * hmin && h_old > 2.0f * hmin) {
      const float r = h_old / h_new;
      for (int k = 1; k <= nsed; ++k) s.Ctk(static_cast<std::size_t>(i + 1), static_cast<std::size_t>(k)) *= r;
    }
  }
  if (bedchange) {
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
    for (int i = 1; i <= n; ++i) {
      s.dzb(static_cast<std::size_t>(i)) = 0.0f;
      if (bedchange_k)
        for (int k = 1; k <= nsed; ++k) s.dzbk(static_cast<std::size_t>(i), static_cast<std::size_t>(k)) = 0.0f;
    }
    SED_BOUND_BEDCOPY();
  } else {
    BOUND_GHOST_COPY(g.zb);
  }
}

}  // namespace vrx
