// Precipitation and evaporation: the net rate P - E (m/h, ramped) falls on
// every cell as a rise of the kinematic pressure p = g eta; wet cells take
// the new level and depth at once, dry cells keep their depth (their p is
// only the level they would stand at).
#include <algorithm>

#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"

namespace vrx {

void FLOW_RAINEVAP() {
  float P = 0.0f, E = 0.0f;
  if (!flow_step_hooks.PRECIP_EVAP || !flow_step_hooks.PRECIP_EVAP(P, E)) return;
  FLOW_STATE& f = flow;
  const FLOW_SETTINGS& s = flow_settings;
  const FLOW_CLOCK& c = flow_clock;
  const float dp = s.GRAVITY * c.RAMP_FACTOR * (P - E) * c.HYDRO_TIMESTEP / 3600.0f;
  const int nd = grid_sizes.NCELLS_D;
  const float gi = s.gravinv, mind = s.MIN_DEPTH;
  PARALLEL_REGION(nd >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nd; ++i) {
      FLOW_P_ADD(i, dp);
      if (f.iwet(i) == 1) {
        f.eta(i) = f.p(i) * gi;
        f.h(i) = std::max(mind, f.eta(i) - grid.zb(i));
      }
    }
  });
}

}  // namespace vrx
