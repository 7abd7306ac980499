// The hooks through which the flow model reaches the areas above it: the
// set-up's services (run mode, wave fields) and the implicit step's table.
// Areas not built yet leave their hooks empty (no structures).
#include <algorithm>

#include "boundary/bound_eval.h"
#include "boundary/bound_terms.h"
#include "coupling/coupling.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "output/output.h"
#include "program/stubs.h"

namespace vrx {

namespace {

int run_mode_of_steering() { return steering.run_mode; }

}  // namespace

void FLOW_HOOKS_INSTALL() {
  flow_hooks = FLOW_HOOKS{};
  flow_hooks.run_mode = run_mode_of_steering;
  flow_hooks.wave_fields = coupling_wave_fields;
  flow_hooks.BOUND_GHOST_COPY = BOUND_GHOST_COPY;
  flow_hooks.BOUND_POND_SEEDS = BOUND_POND_SEEDS;
  flow_hooks.BOUND_WET_INFLOW = BOUND_WET_INFLOW;
  // The implicit step: every structure, met, wave and sediment hook stays
  // empty until its area is built.
  flow_step_hooks = FLOW_STEP_HOOKS{};
  // Salinity levels: shifted at the end of a step, restored for a redone one.
  flow_step_hooks.SAL_UPDATE = SAL_UPDATE;
  flow_step_hooks.SAL_RESTORE = SAL_RESTORE;
  // Sediment levels (concentrations, correction factors, bed) likewise.
  flow_step_hooks.SED_UPDATE = SED_UPDATE;
  flow_step_hooks.SED_RESTORE = SED_RESTORE;
  // The structures' salinity terms (none until structures are built).
  sal_hooks = SAL_HOOKS{};
  // The open boundaries: forcing at the step's time, then their terms in
  // every outer iteration.
  flow_step_hooks.BOUND_EVAL = BOUND_EVAL;
  flow_step_hooks.BOUND_FLUX_DISTRIB = BOUND_FLUX_DISTRIB;
  flow_step_hooks.BOUND_FLUX_FACES = BOUND_FLUX_FACES;
  flow_step_hooks.BOUND_UV_RECORDS = BOUND_UV_RECORDS;
  flow_step_hooks.BOUND_UV_AFTER = BOUND_UV_AFTER;
  flow_step_hooks.BOUND_PP_RECORDS = BOUND_PP_RECORDS;
  flow_step_hooks.BOUND_PVFC_GHOSTS = BOUND_PVFC_GHOSTS;
  flow_step_hooks.BOUND_PVFC_LEVELS = BOUND_PVFC_LEVELS;
  flow_step_hooks.BOUND_FLUX_REPORT = BOUND_FLUX_REPORT;
  flow_step_hooks.BOUND_OUTFLOW = BOUND_OUTFLOW;
  flow_step_hooks.DEBUG_DUMP = DEBUG_DUMP;  // the fields of a failed step, in debug mode
  // Wind, atmospheric pressure, precipitation and evaporation.
  MET_CONNECT();
}

}  // namespace vrx
