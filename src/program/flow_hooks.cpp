// The hooks through which the flow model reaches the areas above it: the
// set-up's services (run mode, wave fields) and the implicit step's table.
// Areas not built yet leave their hooks empty.
#include <algorithm>

#include "boundary/bound_eval.h"
#include "boundary/bound_terms.h"
#include "coupling/coupling.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "output/output.h"
#include "program/stubs.h"
#include "salinity/salinity.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"
#include "sediment/sed_init.h"
#include "structures/structures.h"

namespace vrx {

namespace {

int run_mode_of_steering() { return steering.run_mode; }

// The structures' transport terms on the salinity and sediment arrays.
void struct_bound_sal() {
  STRUCT_BOUND_SAL(salinity.sal, salinity.susal, salinity.susalinc, flow.sp, flow.acoef);
}
void struct_hardbottom() { STRUCT_HARDBOTTOM(sed_cell.hardbot); }
void struct_sed_terms(int k) {
  STRUCT_SED_TERMS(sed_cell.Ctk, sed_cell.rsk, k, flow.su, flow.sp, flow.acoef);
}
void struct_sed_zero() {
  if (sed_params.nsed > 1) STRUCT_SED_ZERO(sed_cell.dzb, &sed_cell.dzbk, SED_COMPOSITION_HOLD);
  else STRUCT_SED_ZERO(sed_cell.dzb, nullptr);
}

}  // namespace

void FLOW_HOOKS_INSTALL() {
  flow_hooks = FLOW_HOOKS{};
  flow_hooks.run_mode = run_mode_of_steering;
  flow_hooks.wave_fields = coupling_wave_fields;
  flow_hooks.BOUND_GHOST_COPY = BOUND_GHOST_COPY;
  flow_hooks.BOUND_POND_SEEDS = BOUND_POND_SEEDS;
  flow_hooks.BOUND_WET_INFLOW = BOUND_WET_INFLOW;
  // Hydraulic structures: wet flags and ponding seeds of their cells, no
  // turbulent viscosity at rubble mounds.
  flow_hooks.STRUCT_WETDRY = STRUCT_WETDRY;
  flow_hooks.STRUCT_COPY_VALUES = STRUCT_COPY_VALUES;
  flow_hooks.STRUCT_EDDYVIS = STRUCT_EDDYVIS;
  // The implicit step: every met, wave and sediment hook stays empty until
  // its area is built.
  flow_step_hooks = FLOW_STEP_HOOKS{};
  // Structures: discharges and their terms in every outer iteration, the
  // face velocities and the step record of a completed step; vegetation
  // drag beside the momentum forcing.
  bound_terms_hooks = BOUND_TERMS_HOOKS{};
  bound_terms_hooks.STRUCT_FLUX = STRUCT_FLUX;
  bound_terms_hooks.STRUCT_BOUND_UV = STRUCT_BOUND_UV;
  bound_terms_hooks.STRUCT_BOUND_PP = STRUCT_BOUND_PP;
  flow_step_hooks.STRUCT_VELFACE = STRUCT_VELFACE;
  flow_step_hooks.STRUCT_STEP_OUTPUT = STRUCT_STEP_OUTPUT;
  flow_step_hooks.VEG_DRAG = VEG_DRAG_STEP;
  // Salinity levels: shifted at the end of a step, restored for a redone one.
  flow_step_hooks.SAL_UPDATE = SAL_UPDATE;
  flow_step_hooks.SAL_RESTORE = SAL_RESTORE;
  // Sediment levels (concentrations, correction factors, bed) likewise.
  flow_step_hooks.SED_UPDATE = SED_UPDATE;
  flow_step_hooks.SED_RESTORE = SED_RESTORE;
  // The structures' salinity and sediment terms and the gate sills as hard
  // bottom.
  sal_hooks = SAL_HOOKS{};
  sal_hooks.STRUCT_BOUND_SAL = struct_bound_sal;
  sed_hooks = SED_HOOKS{};
  sed_hooks.STRUCT_HARDBOTTOM = struct_hardbottom;
  sed_hooks.STRUCT_SED_TERMS = struct_sed_terms;
  sed_hooks.STRUCT_SED_ZERO = struct_sed_zero;
  // The open boundaries: forcing at the step's time, then their terms in
  // every outer iteration.
  // The wave forcing at the step's wet cells.
  flow_step_hooks.WAVE_WETDRY = WAVE_WETDRY;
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
