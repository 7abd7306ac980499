// The implicit hydrodynamic step: FLOW_IMP with its outer iterations of U
// and V momentum and pressure correction, the convergence test, the step
// reduction, the end-of-step updates and the per-step reports, and the
// closed-basin boundary terms (the dry-cell pass of the pressure correction
// and the wet/dry and wall-friction pass of the momentum equations).
//
// The areas above the flow model (boundary records, structures, wind and
// pressure, waves, output, sediment, salinity) are reached through
// FLOW_STEP_HOOKS, which the top area fills (src/program/area_hooks.cpp); an
// empty hook does nothing. The equations of the step: src/flow/FLOW.md.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "discretisation/face_operators.h"

namespace vrx {

// Services of higher areas called by the implicit step, in the places where
// the step calls them.
struct FLOW_STEP_HOOKS {
  void (*BOUND_EVAL)() = nullptr;           // boundary forcing at the current time
  void (*BOUND_FLUX_DISTRIB)() = nullptr;   // spread each flux boundary's flow over its cells
  void (*BOUND_FLUX_FACES)() = nullptr;     // flux and cross-shore values at their faces
  void (*BOUND_UV_RECORDS)() = nullptr;     // per-record momentum terms (before the wet/dry pass)
  void (*BOUND_UV_AFTER)() = nullptr;       // cross-shore profile and terms, structure terms
  void (*BOUND_PP_RECORDS)() = nullptr;     // per-record pressure-correction terms, structures
  void (*BOUND_PVFC_GHOSTS)() = nullptr;    // pp of flux and cross-shore ghosts (before gradients)
  void (*BOUND_PVFC_LEVELS)() = nullptr;    // p and h of flux and cross-shore ghosts
  void (*BOUND_SUMP_FACES)() = nullptr;     // depths of the faces into a pump's cells (after FACE_DEPTH)
  void (*BOUND_FLUX_REPORT)() = nullptr;    // compares flux-boundary flows (FLOW_FLUX_BOUNDARY_CHECK)
  double (*BOUND_OUTFLOW)() = nullptr;      // sum of flux over every boundary cell-string face
  void (*WAVE_WETDRY)() = nullptr;          // wave forcing at wet/dry cells
  void (*MET_EVAL)() = nullptr;             // wind and pressure curves, fields, stations
  void (*WIND_LAGRANGIAN_UPDATE)() = nullptr;
  void (*COEF_UV_FORCING)() = nullptr;      // Lagrangian wind and pressure gradient into su, sv, sp
  void (*VEG_DRAG)() = nullptr;             // vegetation drag into sp (both velocity components)
  // Precipitation and evaporation rates (m/h); false when they are off.
  bool (*PRECIP_EVAP)(float& P, float& E) = nullptr;
  void (*STRUCT_STEP_OUTPUT)() = nullptr;
  // The storage change of the step (m^3) held by the rock of rubble mounds,
  // which the water balance takes off the change of the cells' levels.
  double (*STRUCT_SOLID_STORAGE)() = nullptr;
  // The share of each cell's area that holds water (the pores of a rubble
  // mound, 1 elsewhere; NCELLS_D values, or empty without structures).
  const Array1<float>* water_share = nullptr;
  // What holds active cell i, a structure or an open boundary ("weir 1",
  // "flux boundary 2 of channel.bid"); empty when nothing does. Read by the
  // report of a divergent run.
  std::string (*CELL_OWNER)(int i) = nullptr;
  void (*DEBUG_DUMP)() = nullptr;
  void (*SED_RESTORE)() = nullptr;          // previous level of the sediment model
  void (*SED_UPDATE)() = nullptr;           // sediment level shift, end of FLOW_UPDATE
  void (*SAL_RESTORE)() = nullptr;          // previous level of the salinity
  void (*SAL_UPDATE)() = nullptr;           // salinity level shift, end of FLOW_UPDATE
};
inline FLOW_STEP_HOOKS flow_step_hooks;

// Bookkeeping of the convergence test, kept between calls.
struct FLOW_CONV_DATA {
  float RES_RATIO_P = 0, RES_RATIO_V = 0;
  std::array<float, 6> RES_PREV{};  // residuals at the last check of their drop (1..3)
  // This iteration's U and V residuals weighted for thin water, which the
  // test judges (flow_momentum_residuals); the solver's stay its own.
  std::array<float, 2> res_uv{};
  std::array<float, 6> RES_LAST{};   // residuals judged in the previous iteration (1..5)
  std::array<float, 6> RES_LAST2{};  // and of the one before it
  // Row residuals of U and V: this iteration's, the last's, the one before.
  std::array<std::vector<float>, 3> row_u, row_v;
  bool rows_kept = false;            // row_u and row_v hold this iteration's residuals
  int rows_held = 0;                 // iterations of the step they hold (at most 3)
  // The U and V residuals reckoned for the state that leaves this iteration
  // (momentum_residuals_ahead), while ahead_kept; formed in the pass of
  // flow_momentum_residuals once three iterations' rows are held.
  std::array<float, 2> res_ahead{};
  bool ahead_kept = false;
  std::array<float, 6> RES_FIRST{};  // the step's starting residuals (1..5)
  double start_u2 = 0, start_v2 = 0;  // the U and V sums of squares of the rows that start from their own state
  int last_code = 0;                 // debug code of the last decision (0 none)
  // The water (m^3) that a step kept at the iteration limit misses of what
  // its boundaries and sources bring (0 when its balance closes).
  double water_missing = 0.0;
  long steps_done = 0;               // steps of the run completed
  long steps_at_cap = 0;             // of them, steps that ran to the iteration limit
  double time_at_cap = 0.0;          // the simulated time (s) those steps spanned
  long steps_held = 0;               // of the steps, those taken again with their front held
  long steps_above_targets = 0;      // of the steps at the limit, those kept above their residual targets
  // How many times the residuals of the step's last attempt that ran to the
  // iteration limit above its targets stood above them (kNoLimitExcess:
  // none); a step at the limit is redone shorter only where the halving
  // takes half of it off (FLOW_IMP). Each step starts without one.
  static constexpr float kNoLimitExcess = std::numeric_limits<float>::max();
  float limit_excess = kNoLimitExcess;
  // The level (halvings of the base step) a step at the limit was halved
  // from where the halving did not help (-1: none): the run goes on at the
  // halved length, its steps at the limit kept without a halving of their
  // own, until its clock is back on that level's grid, where the steps
  // return to it (FLOW_STEP_ADVANCE). The hot-start file keeps it.
  int back_to_level = -1;
  // The level a step at the limit was halved from where the halving helped
  // (-1: none), and how many steps the run stays at a shorter length before
  // it goes back to it (FLOW_STEP_ADVANCE). Each time the length it goes
  // back to ends at the limit and is halved again, the stay doubles, up to
  // kHoldMost steps; a step at that length that converges lets the run go
  // back as before. The hot-start file keeps both.
  static constexpr int kHoldFirst = 2, kHoldMost = 32;
  int hold_level = -1;
  int hold_steps = 0;
  // The step's iteration limit, moved on as cells open within it (0: the
  // cards'), and the iteration up to which it may not end after the last
  // such opening (FLOW_IMP).
  int iteration_limit = 0;
  int settled_after = 0;
  int norms_from = 0;
  // The test judges the state the step keeps, one contraction on from the
  // one its residuals measure (off: the residuals as they stand, to measure
  // what the reckoning saves: bench/bench_stop_rule.cpp).
  bool judge_kept_state = true;
  // Residuals that have stopped falling near their floors end the step (off:
  // the step goes on to the floors or the limit, to measure what the rule
  // saves: bench/bench_stop_rule.cpp).
  bool end_stalled_steps = true;
  // Residuals that barely fall over two iterations late in a step end it
  // (off likewise, for the benchmark).
  bool end_slow_steps = true;
};
inline FLOW_CONV_DATA flow_conv;

// Step extremes of the wet cells (FLOW_STEP_STAT).
struct FLOW_STEP_MAXIMA {
  int cell_u = 1, cell_v = 1, cell_p = 1, cell_cr = 1;
  float u = 0, v = 0, p = 0, cr = 0;
};
inline FLOW_STEP_MAXIMA flow_step_maxima;

// Cumulative volumes since the start of the run, m^3.
struct WATER_BALANCE_TOTALS {
  float storage = 0, outflow_bound = 0, outflow_all = 0, precip = 0, evap = 0;
  float storage_max = 0;
  double exchange_gross = 0;  // inflow plus outflow through open boundaries, m^3
  // Inflow that flux boundaries were given but could not deliver, m^3: of
  // the current step (added by the boundary check, cleared by the report)
  // and of the run.
  double undelivered_step = 0, undelivered = 0;
};
inline WATER_BALANCE_TOTALS water_balance_totals;

// What Manning's law gave each active cell at its last conversion: the n
// and the capped depth it read (their bits) with the drag coefficient and
// the log law's depth ratio (friction_eval.cpp).
struct MANNING_KEPT {
  std::uint32_t g = 0;  // gravity's bits
  std::vector<std::uint32_t> n, x;
  std::vector<float> cd, ratio;
  std::vector<unsigned char> set;
};

// The inputs and result of the last pass of the constant viscosity to the
// faces (eddy_viscosity.cpp): the cells' values and wet flags, the faces'
// values, and the grid and structures' pass it ran with.
struct FACE_VISCOSITY_KEPT {
  const float* weights = nullptr;
  std::size_t nweights = 0;
  int ncells = 0, ncells_d = 0;
  void (*structures)() = nullptr;
  std::vector<float> vis, visk;
  std::vector<int> wet;
};

// The cells' viscosities as the last pass of the constant viscosity found
// them (eddy_viscosity.cpp), with the inputs it read: the constant, the
// wet flags (and edge flags of a Cartesian grid), the grid and the
// boundaries' ghost copy it ran with; `fixed` when the pass left the
// viscosities as it found them.
struct CELL_VISCOSITY_KEPT {
  std::uint32_t c0 = 0;
  const float* weights = nullptr;
  std::size_t nweights = 0;
  int ncells = 0, ncells_d = 0;
  void (*ghost_copy)(Array1<float>&) = nullptr;
  std::vector<float> vis;
  std::vector<int> wet, edge;
  bool fixed = false;
};

// Work storage of the step, sized once for the grid (no allocation inside a
// step): the face work array of the skewness correction; what the friction
// and face viscosity passes keep between outer iterations.
struct FLOW_STEP_WORK {
  Array2<float> W;
  MANNING_KEPT manning;
  FACE_VISCOSITY_KEPT face_viscosity;
  CELL_VISCOSITY_KEPT cell_viscosity;
  // Within a step (set by FLOW_IMP, which clears it again on leaving): 1
  // when every active cell has the largest number of faces, 0 when not;
  // -1 outside a step, where each pass looks at the cells itself.
  int faces_fill = -1;
  // Counts the steps FLOW_IMP has entered and the attempts it has put back
  // to the step's start: what a pass keeps of a cell within a step (the
  // face depths of dry land) is known to be of the step's grid and bed
  // while this count stands and faces_fill is set. It goes on counting from
  // one run to the next in a process (FLOW_DEFAULTS), so that what a pass
  // kept in the last step of one run is never taken for a step of the next,
  // whose grid or beds may differ.
  long step_epoch = 0;
  // The wet cells joined face to face into bodies of water (FLOW_PP_BASINS):
  // each active cell's body, from 1 (0 dry), and their number; per body the
  // sums of the balance of the pressure correction (FLOW_PP_BASIN_BALANCE);
  // per cell its residual and its storage and boundary share.
  std::vector<int> basin, basin_queue;
  int nbasins = 0;
  std::vector<double> basin_r, basin_d;
  std::vector<double> cell_r, cell_d;
  // The dry cells beside a body (each once), of which those the correction
  // still couples to the bodies (a structure cell passing water between two
  // reaches) join their bodies' balance; the bodies they join, by body their
  // place in that list (-1 none), and the small system of their levels.
  std::vector<int> rim, linked, linked_at;
  std::vector<double> linked_m, linked_r;
  // The second solve of the correction (FLOW_PP_SKEW_RESOLVE): each
  // polygon's share of the previous correction's skewness terms, and the
  // first solve's residuals.
  std::vector<float> skew_sums, skew_resid;
};
inline FLOW_STEP_WORK flow_step_work;

// Sizes the step's work storage (called by the set-up; the step calls it
// too, which does nothing once sized).
void FLOW_STEP_WORK_INIT();
// Joins the wet cells of the step face to face into bodies of water.
void FLOW_PP_BASINS();
// Adds to the pressure correction of each body of water the one level that
// closes the body's water balance in the correction's equation.
void FLOW_PP_BASIN_BALANCE();
// On a mesh at steps long beside a gravity wave's crossing of a cell, the
// correction just solved is solved again with the skewness terms of its own
// gradient in its source and its face-flux update; whether it was (the
// solver's status then tells whether the solve held).
bool FLOW_PP_SKEW_RESOLVE();
// Whether every active cell has the largest number of faces (a mesh of
// triangles alone, a Cartesian grid without telescoping), looked up in the
// cells' face counts.
bool FLOW_FACES_FILL_ARRAYS();

// ---- the step -----------------------------------------------------------------
void FLOW_IMP();
// The residuals below which an outer iteration gains nothing more: p for
// the pressure correction, vel for each velocity component.
struct RESIDUAL_FLOORS {
  float p = 0.0f, vel = 0.0f;
};
RESIDUAL_FLOORS flow_residual_floors();
// The U and V residuals that the convergence test judges, into
// flow_conv.res_uv (the solver's, solver.SOLVER_RESIDUALS[2] and [3], stay
// its own): the rows of wet cells, those of water thinner than the minimum
// depth weighted by the share of the minimum depth that the deepest water
// among the cell and its wet neighbours reaches (the depth its faces carry).
void flow_momentum_residuals();
void FLOW_CONV_CHECK();
// What the cells' levels still miss of their face fluxes' water once
// FLOW_CELL_WATER_CLOSE has closed them: the sum over the cells (m^3), the
// most of one cell (signed: water the level holds beyond its fluxes) and
// that cell (0 when every cell closes to its rounding).
struct CELL_WATER_LEFT {
  double sum = 0.0, most = 0.0;
  int at = 0;
};
// At the end of a step every cell whose water passes through its faces
// alone is made to hold what its face fluxes carried. The solve of the last
// correction leaves each cell's level apart from its fluxes by what it did
// not solve (a thousandth of its starting residual, or what its count of
// cycles leaves): where a cell misses more than its rounding and a tenth of
// a millimetre, the correction's equations are solved again for the cells'
// misses, the fluxes as they stand, and levels and fluxes move together;
// what is left then goes into the levels.
CELL_WATER_LEFT FLOW_CELL_WATER_CLOSE();
// The step taken again at half its length from its start (step_control.cpp);
// at the shortest step the run stops as divergent.
void FLOW_RECALCULATE();
// The run stopped as divergent: the debug dump, then the report of when
// and where the solution went wrong.
[[noreturn]] void FLOW_DIVERGENT_STOP();
// The state of the step's start restored (levels, currents, fluxes, wet
// flags, the sediment and salinity), the step-start terms formed again.
void FLOW_RESTORE_STEP_START();
// Residual line of iteration it with the current solver residuals.
std::string flow_residual_line(int it);

// ---- parts of one outer iteration -------------------------------------------
void FLOW_SRCSNK_STATIC();
void COEFFSOURCESINK_UV(int scheme_code);
// Deferred correction of the convection scheme for the velocity pair.
void FLOW_DEFCOR_UV(int scheme_code);
void COEFSOURCESINK_PP();
void PVFC();
// Velocity gradients, face pressure, water-level gradient and face depths.
// with_gradients: the face pressure takes the skewness passes with the
// (limited) water-level gradient.
void FLOW_GRAD_INTERP_STEP(bool with_gradients);
void FLOW_GRAD_INTERP();
void FLOW_CONVFLUX();
void VELFACE_ETA();

// ---- closed-basin boundary terms --------------------------------------------
// Dry cells of the pressure correction take the level of their wet
// neighbours; a dry cell without active neighbours keeps its level.
void BOUND_PP_DRY();
// Splits sp into spu and spv, adds wall friction at faces to dry cells and
// turns the equations of dry cells into u = v = 0.
void BOUND_UV_WETDRY();
void BOUND_UV();
void BOUND_PP();
// The flux-boundary check of one record: warns when the calculated inflow
// differs from the specified one by more than 0.1 percent of it.
void FLOW_FLUX_BOUNDARY_CHECK(int id, float qspec, float qcalc);

// ---- debug checks and reports -------------------------------------------------
void FLOW_DRY_COEF_CHECK();
// True when su, sp and acoef of equation ieq are free of NaN.
bool FLOW_NAN_CHECK(int ieq);
void FLOW_STEP_STAT(int print);
// Precipitation minus evaporation of the step (when the meteorological hook
// gives rates) raises p on every cell and level and depth on wet cells.
void FLOW_RAINEVAP();
// Cross-diffusion of the lateral stresses (EDDY_VISCOSITY_CROSS_DIFFUSION):
// the parts of div(vis h (grad U + grad U^T)) that the implicit face
// coefficients, which take div(vis h grad U), leave out, added to su, sv.
void FLOW_CROSSDIFF();
void FLOW_WATER_BALANCE();
void FLOW_VOLRES(Array1<float>& res);

// A face between two cells of different beds is a step: water crosses it
// only above the higher bed, the crest. The face's depth from its own bed,
// halfway down the step, holds wherever the lower-bed cell's water stands
// a minimum depth or more above the crest (a slope under water, a drowned
// sill, a shore under set-up): the step is drowned and nothing changes.
// Where the lower water stands below the crest (a basin fallen away from a
// sill, a river below its dry bank) that depth would drain a column the
// cell on the ledge does not hold and take it below its bed: the step is
// free, and the face carries no more than the water of the higher level
// above the crest (at least a film), the lower cell's level-pressure at the
// face is its own (the water on the ledge stands on the crest, not on its
// column), and the ledge's water is driven to the brink by no more than its
// own depth over the crest. Between the two, while the lower water rises
// through the first minimum depth above the crest, the face goes over from
// the free step to the drowned one by the share `drowned` (0 to 1), so that
// neither its depth nor its level jumps from one outer iteration to the
// next. Levels here are in metres, `pk` and `seen` in units of the
// water-level pressure (g eta).
//
// Most faces of a mesh join cells of different beds, and nearly all of them
// lie under water: the first test finds such a face drowned from the lower
// of the two levels over the higher of the two beds, without asking which
// cell is the lower one (a branch that goes either way from face to face),
// and gives the same answer as the full rule, as the lower-bed cell's level
// is no lower than the lower level.
struct StepFace {
  float hk, seen, drowned;
};
inline StepFace STEP_FACE(float hk, float pk, float eta_i, float eta_j, float zb_i, float zb_j, float grav,
                          float min_depth) {
  if (std::min(eta_i, eta_j) - std::max(zb_i, zb_j) >= min_depth) return {hk, pk, 1.0f};
  if (zb_i == zb_j) return {hk, pk, 1.0f};
  const bool below = zb_i < zb_j;
  const float crest = below ? zb_j : zb_i;
  const float low = (below ? eta_i : eta_j) - crest;
  if (low >= min_depth) return {hk, pk, 1.0f};
  const float over = std::max(std::max(eta_i, eta_j) - crest, kFilmFraction * min_depth);
  const float s = std::max(low, 0.0f) / min_depth;
  const float free = std::min(hk, over + std::max(low, 0.0f));
  const float level = below ? grav * eta_i : std::max(pk, grav * crest);
  return {free + s * (hk - free), level + s * (pk - level), s};
}

}  // namespace vrx
