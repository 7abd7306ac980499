// The hooks through which the flow model reaches the areas above it: the
// set-up's services (run mode, wave fields) and the implicit step's table.
// Areas not built yet leave their hooks empty (no structures, no wind,
// pressure, rain or waves).
#include <algorithm>

#include "boundary/bound_eval.h"
#include "coupling/steering.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "output/output.h"
#include "program/stubs.h"

namespace vrx {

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
  flow_hooks.BOUND_POND_SEEDS = BOUND_POND_SEEDS;
  // The implicit step: every structure, met, wave, sediment and salinity
  // hook stays empty until its area is built.
  flow_step_hooks = FLOW_STEP_HOOKS{};
  flow_step_hooks.BOUND_EVAL = BOUND_EVAL;
  flow_step_hooks.DEBUG_DUMP = DEBUG_DUMP;  // the fields of a failed step, in debug mode
}

}  // namespace vrx
