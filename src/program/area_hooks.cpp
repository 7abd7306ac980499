// Every hook through which a lower area reaches the areas above it, filled
// in one place. A lower area calls a hook where it needs a service of an
// area it may not include; an area switched on by its cards checks at its
// set-up that the hooks it calls are filled.
#include "program/area_hooks.h"

#include "boundary/bound_eval.h"
#include "boundary/bound_terms.h"
#include "coupling/coupling.h"
#include "dredging/dredging.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "grid/grid_inputs.h"
#include "met/met.h"
#include "output/hotstart.h"
#include "program/output_hooks.h"
#include "program/solver_dump.h"
#include "readers/readers.h"
#include "salinity/salinity.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_init.h"
#include "sediment/sediment.h"
#include "structures/structures.h"

namespace vrx {

namespace {

void flow_clock_now(float& hours, float& ramp) {
  hours = flow_clock.TIME_HOURS;
  ramp = flow_clock.RAMP_FACTOR;
}

int run_mode_of_steering() { return steering.run_mode; }

// The structures' transport terms on the salinity and sediment arrays.
void struct_bound_sal() {
  STRUCT_BOUND_SAL(salinity.sal, salinity.susal, salinity.susalinc, flow.sp, flow.acoef);
}
void struct_sal_links() { STRUCT_SAL_LINKS(salinity.salinc, flow.su); }
// The structure or else the open boundary that holds active cell i.
std::string cell_owner(int i) {
  std::string s = STRUCT_CELL_OWNER(i);
  return s.empty() ? BOUND_CELL_OWNER(i) : s;
}
void struct_hardbottom() { STRUCT_HARDBOTTOM(sed_cell.hardbot); }
void struct_sed_terms(int k) {
  STRUCT_SED_TERMS(sed_cell.Ctk, sed_cell.rsk, k, flow.su, flow.sp, flow.acoef);
}
void struct_sed_zero() {
  if (sed_params.nsed > 1) STRUCT_SED_ZERO(sed_cell.dzb, &sed_cell.dzbk, SED_COMPOSITION_HOLD);
  else STRUCT_SED_ZERO(sed_cell.dzb, nullptr);
}

// The grid: the dataset reader of the input readers and the flow clock.
void grid_hooks_install() {
  grid_hooks = GRID_HOOKS{};
  grid_hooks.dataset_scal_step_read = DATASET_XMDF_SCAL_STEP_READ;
  grid_hooks.flow_clock = flow_clock_now;
}

// The flow's set-up and wet/dry: run mode, wave fields, the open boundaries'
// ghost cells and ponding, the structures' cells, the wind's surface stress.
void flow_hooks_install() {
  flow_hooks = FLOW_HOOKS{};
  flow_hooks.run_mode = run_mode_of_steering;
  flow_hooks.wave_fields = coupling_wave_fields;
  flow_hooks.BOUND_GHOST_COPY = BOUND_GHOST_COPY;
  flow_hooks.BOUND_POND_SEEDS = BOUND_POND_SEEDS;
  flow_hooks.BOUND_WET_INFLOW = BOUND_WET_INFLOW;
  // Hydraulic structures: wet flags and ponding seeds of their cells, no
  // turbulent viscosity at rubble mounds, the culverts' discharges a step
  // starts from (kept, and taken back for a step taken again).
  flow_hooks.STRUCT_WETDRY = STRUCT_WETDRY;
  flow_hooks.STRUCT_COPY_VALUES = STRUCT_COPY_VALUES;
  flow_hooks.STRUCT_EDDYVIS = STRUCT_EDDYVIS;
  flow_hooks.STRUCT_STEP_KEEP = STRUCT_STEP_KEEP;
  flow_hooks.STRUCT_STEP_RESTORE = STRUCT_STEP_RESTORE;
  flow_hooks.wind_stress = MET_EULERIAN_STRESS;
  flow_hooks.WIND_SURFACE_STRESS = MET_SURFACE_STRESS;
  flow_hooks.WIND_DRAG_FACTOR = MET_DRAG_FACTOR;
}

// The implicit step: the open boundaries, structures, vegetation, wind and
// pressure, waves, the levels of salinity and sediment, and the fields of a
// failed step.
void flow_step_hooks_install() {
  flow_step_hooks = FLOW_STEP_HOOKS{};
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
  flow_step_hooks.BOUND_SUMP_FACES = BOUND_SUMP_FACES;
  flow_step_hooks.BOUND_FLUX_REPORT = BOUND_FLUX_REPORT;
  flow_step_hooks.BOUND_OUTFLOW = BOUND_OUTFLOW;
  // Structures: the step record of a completed step; vegetation drag
  // beside the momentum forcing.
  flow_step_hooks.STRUCT_STEP_OUTPUT = STRUCT_STEP_OUTPUT;
  flow_step_hooks.STRUCT_SOLID_STORAGE = STRUCT_SOLID_STORAGE;
  flow_step_hooks.water_share = &structures.water_share;
  // What holds a cell, for the report of a divergent run.
  flow_step_hooks.CELL_OWNER = cell_owner;
  flow_step_hooks.VEG_DRAG = VEG_DRAG_STEP;
  // Wind, atmospheric pressure, precipitation and evaporation.
  flow_step_hooks.MET_EVAL = MET_EVAL;
  flow_step_hooks.WIND_LAGRANGIAN_UPDATE = WIND_LAGRANGIAN_UPDATE;
  flow_step_hooks.COEF_UV_FORCING = MET_COEF_UV_FORCING;
  flow_step_hooks.PRECIP_EVAP = MET_PRECIP_EVAP;
  // The wave forcing at the step's wet cells.
  flow_step_hooks.WAVE_WETDRY = WAVE_WETDRY;
  // Salinity levels: shifted at the end of a step, restored for a redone one.
  flow_step_hooks.SAL_UPDATE = SAL_UPDATE;
  flow_step_hooks.SAL_RESTORE = SAL_RESTORE;
  // Sediment levels (concentrations, correction factors, bed) likewise.
  flow_step_hooks.SED_UPDATE = SED_UPDATE;
  flow_step_hooks.SED_RESTORE = SED_RESTORE;
  flow_step_hooks.DEBUG_DUMP = DEBUG_DUMP;  // the fields of a failed step, in debug mode
}

// The open boundaries' momentum and pressure terms: the structures'
// discharges and their terms in every outer iteration.
void bound_terms_hooks_install() {
  bound_terms_hooks = BOUND_TERMS_HOOKS{};
  bound_terms_hooks.STRUCT_FLUX = STRUCT_FLUX;
  bound_terms_hooks.STRUCT_BOUND_UV = STRUCT_BOUND_UV;
  bound_terms_hooks.STRUCT_BOUND_PP = STRUCT_BOUND_PP;
}

// Salinity and sediment: the structures' terms, and the gate sills as hard
// bottom.
void transport_hooks_install() {
  sal_hooks = SAL_HOOKS{};
  sal_hooks.STRUCT_BOUND_SAL = struct_bound_sal;
  sal_hooks.STRUCT_SAL_LINKS = struct_sal_links;
  sal_hooks.water_share = &structures.water_share;
  sed_hooks = SED_HOOKS{};
  sed_hooks.STRUCT_HARDBOTTOM = struct_hardbottom;
  sed_hooks.STRUCT_SED_TERMS = struct_sed_terms;
  sed_hooks.STRUCT_SED_ZERO = struct_sed_zero;
  sed_hooks.water_share = &structures.water_share;
}

}  // namespace

void OUT_HOOKS_INSTALL() {
  namespace o = output_hooks;
  out_hooks = OUT_HOOKS{};
  out_hooks.group_served = o::group_served;
  out_hooks.field = o::field;
  out_hooks.met_sources = o::met_sources;
  out_hooks.waves_inline = o::waves_inline;
  out_hooks.roller_on = o::roller_on;
  out_hooks.class_field = o::class_field;
  out_hooks.sed_info = o::sed_info;
  out_hooks.layer_fractions = o::layer_fractions;
  out_hooks.hs_state = o::hs_state;
  out_hooks.percentile = o::percentile;
  out_hooks.any_percentile = SEDPERCENTILE;
  out_hooks.sed_capacities = SED_HOTSTART_CAPACITIES;
  out_hooks.sed_totals = o::sed_totals;
  out_hooks.restart_write = DREDGE_RESTART_WRITE;
  out_hooks.restart_read = DREDGE_RESTART_READ;
  out_hooks.sed_carried = o::sed_carried;
  out_hooks.sed_carried_taken = o::sed_carried_taken;
  out_hooks.sed_balance_carried = o::sed_balance_carried;
  out_hooks.sed_balance_anew = o::sed_balance_anew;
  out_hooks.coupling_carried = o::coupling_carried;
  out_hooks.struct_carried = o::struct_carried;
  out_hooks.wave_bed_carried = o::wave_bed_carried;
}

void AREA_HOOKS_INSTALL() {
  grid_hooks_install();
  flow_hooks_install();
  flow_step_hooks_install();
  bound_terms_hooks_install();
  transport_hooks_install();
  OUT_HOOKS_INSTALL();
}

}  // namespace vrx
