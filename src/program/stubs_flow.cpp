// Stand-ins for the implicit hydrodynamic step (gradient refresh, first face
// fluxes and the step itself), which the flow area does not provide yet, and
// the hooks through which the flow area reaches the areas above it. Until
// the step exists a flow run keeps the still state of the set-up, so the
// set-up and the time loop can be run and watched.
#include <algorithm>

#include "base/diag.h"
#include "coupling/steering.h"
#include "grid/grid_data.h"
#include "program/stubs.h"
#include "solvers/solve.h"

namespace vrx {

void FLOW_GRAD_INTERP() {}
void FLOW_CONVFLUX() {}

void FLOW_IMP() {
  flow_clock.FLOW_ITER = 1;
  flow_clock.FLOW_STATUS = 1;
  solver.SOLVER_RESIDUALS[1] = 0.0f;
}

namespace {

int run_mode_of_steering() { return steering.run_mode; }

// The coupling is not built: the wave fields are zero.
FLOW_WAVE_FIELDS zero_wave_fields() {
  WAVE_FORCING& w = wave_forcing;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  for (Array1<float>* a : {&w.Whgt, &w.Wper, &w.Wlen, &w.wavestrx, &w.wavestry, &w.wunitx,
                           &w.wunity, &w.Worb, &w.Worbrep})
    if (a->size() != nd) a->assign(nd, 0.0f);
  FLOW_WAVE_FIELDS f;
  f.Whgt = w.Whgt.data();
  f.Wper = w.Wper.data();
  f.Wang = w.wunitx.data();  // zero direction
  f.Worb = w.Worb.data();
  f.Worbrep = w.Worbrep.data();
  f.wdiss = w.wavestrx.data();  // zero dissipation
  return f;
}

}  // namespace

void FLOW_HOOKS_INSTALL() {
  flow_hooks = FLOW_HOOKS{};
  flow_hooks.run_mode = run_mode_of_steering;
  flow_hooks.wave_fields = zero_wave_fields;
  // Structures and boundary cell strings are not built: their hooks stay
  // empty (no structure cells, no open boundary ghosts).
}

}  // namespace vrx
