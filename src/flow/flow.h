// The hydrodynamics area. The equations it solves, term by term, and the
// routine that assembles each term: src/flow/FLOW.md.
//
// The flow settings and clock, the flow state, and
// the set-up half of the flow model (cards, defaults, initialisation,
// settings summary), wetting and drying, eddy viscosity and the end-of-step
// level shift. Friction is in flow/friction.h, the quasi-3D profile routines
// in flow/quasi3d.h.
//
// Life of the area in a flow run: FLOW_DEFAULTS, FLOW_HYDRO_CARDS for every
// card, FLOW_INIT (after the grid, the solver set-up and the boundary set-up,
// which builds WALL_FACES), FLOW_SUMMARY; then every step FLOW_WETDRY,
// FRIC_EVAL, FLOW_EDDYVIS (the implicit step), FLOW_UPDATE; FLOW_DEALLOC at
// the end.
//
// Services of higher areas (boundaries, structures, waves, wind) are reached
// through FLOW_HOOKS, which the top area fills (src/program/area_hooks.cpp);
// an empty hook does nothing.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"
#include "base/threads.h"
#include "discretisation/face_operators.h"
#include "discretisation/schemes.h"

namespace vrx {

// Scalar settings of the flow model. Names of settings set by a card are the
// card's name. The solver settings (type, iteration counts, relaxation
// factors, SOR constant) live in the solvers' SOLVER_DATA; the hydrodynamic
// cards and FLOW_INIT write them there.
struct FLOW_SETTINGS {
  float GRAVITY = 9.81f;
  float gravinv = 1.0f / 9.81f;      // derived
  float gravsqrt = 3.1320919f;       // sqrt(9.81), derived
  int DENSITY_SOURCE = 2;            // 0 given by card (salinity solved), 2 from T and S
  float WATER_DENSITY = 1025.0f;     // kg/m^3
  float WATER_TEMPERATURE = 15.0f;   // deg C
  int VISCOSITY_SOURCE = 2;          // 0 given by card, 2 from T and S
  float WATER_VISCOSITY_KINEMATIC = 1.1812e-6f;  // m^2/s
  float WATER_SALINITY = 35.0f;      // ppt
  bool WATER_PONDING = false;
  // The switch as the control file gave it: a run whose first wet/dry pass
  // leaves no cell wet turns ponding on whatever the card said.
  bool WATER_PONDING_CARD = false;
  bool NARROW_CHANNELS = false;
  float MIN_DEPTH = 0.05f;
  float DRYING_DEPTH = 0.05f;
  float DRYING_DEPTH_ONE_CELL = 0.25f;
  float DRYING_DEPTH_TWO_CELL = 0.1f;
  bool WAVE_FLUX = false;
  bool ROLLER_MASS_FLUX = false;     // roller mass-flux switch (read by the coupling)
  bool VOLUME_CORRECTION = false;
  bool WATER_BALANCE = false;
  bool CROSS_DIFFUSION = false;
  int TURBULENCE_MODEL = 5;          // 0 CONSTANT .. 5 SUBGRID
  float EDDY_VISCOSITY_CONSTANT = 1.0e-6f;
  float EDDY_VISCOSITY_BOTTOM = 0.0667f;
  float EDDY_VISCOSITY_HORIZONTAL = 0.2f;
  float EDDY_VISCOSITY_WAVE = 0.5f;
  float EDDY_VISCOSITY_BREAKING = 0.1f;
  float EDDY_VISCOSITY_MAX = 20.0f;
  float SUBGRID_COEF = 0.0f;         // derived: mean cell area * horizontal coefficient^2
  float SUBGRID_COEF2 = 0.0f;        // derived: SUBGRID_COEF^2
  int CORIOLIS_APPROXIMATION = 1;    // 1 f-plane, 2 beta-plane
  float CORIOLIS_F0 = 0.0f;
  float CORIOLIS_BETA = 0.0f;
  int SOLUTION_SCHEME = 0;           // 0 implicit, 1 explicit, 2 semi-implicit
  bool SKEWNESS_CORRECTION = true;
  bool VARIABLE_TIMESTEP = true;
  bool PREDICTOR_CORRECTOR = false;
  int ADVECTION_SCHEME_CODE = 4;     // index into ADVECTION_SCHEME_NAMES
  int HYDRO_MAX_ITERATIONS = 0;      // 0: not given, filled by FLOW_INIT
  int HYDRO_MAX_ITERATIONS_BASE = 0;
  int ITER_PRINT_INTERVAL = 10;
  float IMPLICIT_WEIGHTING_FACTOR = -1.0f;  // -1: not given
  float PRESSURE_MAX_RESIDUAL = 0.001f;
  float PRESSURE_TARGET_RESIDUAL = 1.0e-4f;
  float PRESSURE_MIN_RESIDUAL = 1.0e-8f;
  float PRESSURE_RATIO_LIMIT = 0.5f;
  float VELOCITY_MAX_RESIDUAL = 0.01f;
  float VELOCITY_TARGET_RESIDUAL = 0.001f;
  float VELOCITY_MIN_RESIDUAL = 1.0e-7f;
  float VELOCITY_RATIO_LIMIT = 1.0f;
  float PRESSURE_CORRECTION_FACTOR = 0.2f;
  float WSE_MAX = 196.2f;            // kinematic pressure, GRAVITY * 20 m
  float VELOCITY_MAX = 10.0f;
  int EXPLICIT_ORDER = 1;
  int RIEMANN_SOLVER = 2;
  int NUM_THREADS = 0;               // 0: no card; FLOW_INIT sets the count used
  int MAX_THREADS = 0;
  std::string THREADS_REASON;        // why NUM_THREADS is what it is (summary)
  int THREADS_TEAM = 0;              // threads the run starts with: NUM_THREADS, fewer
                                     // where other programs hold this process's cores
  int SPIN_UP_ITERATIONS = 0;
  int MAKE_FLOW_1D = 0;
  // The model-parameter file (card PARAMS_FILE) is run_files.mp_file: the
  // dataset cards of every area read it as their default file.
};
inline FLOW_SETTINGS flow_settings;

// The scalars of time stepping.
struct FLOW_CLOCK {
  float HYDRO_TIMESTEP = 0;     // current time step, s
  double DT_CUR = 0;            // the same, 8-byte
  double DT_BASE = 0;           // base time step, s
  float DT_PREV = 0;            // time step of the previous step, s
  int DT_LEVEL = 0;             // time-step reduction level
  int STEPS_AT_DT = 0;          // steps since the time step last changed
  float TIME_START = 0;         // model time at the start of the run, s
  float TIME_SEC = 0;           // model time, s
  double TIME_SEC8 = 0;         // the same, 8-byte
  float TIME_HOURS = 0;         // model time, h
  float DURATION_RUN = 0;       // run length, h
  float TIME_END = 0;           // end time, s
  float DURATION_RAMP = 0;      // ramp length, h
  float RAMP_FACTOR = 0;        // 0..1
  int RAMP_STEPS = 0;           // ramp length in whole steps
  int FLOW_STEP = 0;            // time-step counter
  int PROGRESS_INTERVAL = 20;   // steps between progress reports
  int TIME_ORDER = 1;           // 1 two time levels, 2 three
  float TIME_COEF_NEW = 0, TIME_COEF_OLD = 0, TIME_COEF_OLDER = 0;
  int START_YEAR = 0, START_MONTH = 0, START_DAY = 0;
  int START_HOUR = 0, START_MINUTE = 0, START_SECOND = 0;
  int START_JDAY = 0;
  double START_SERIAL_DAY = 0;  // fractional serial day of the start
  double START_HOURS = 0;       // 24 * START_SERIAL_DAY
  double START_YEAR_HOURS = 0;  // 24 * serial day of 1 January of START_YEAR
  double START_HOUR_OF_YEAR = 0;
  int FLOW_ITER = 0;            // current outer iteration
  int FLOW_STATUS = 1;          // 1 go on, 2 converged, 3 accepted but reduce, 0 failed
  std::array<float, 6> RES_NORM{0, 1e10f, 1e10f, 1e10f, 1e10f, 1e10f};  // (1..5)
  bool timestep_given = false;  // a HYDRO_TIMESTEP card was read
  bool duration_given = false;  // a DURATION_RUN card was read
  std::size_t duration_line = 0;  // its line in the control file (for messages)
};
inline FLOW_CLOCK flow_clock;

// The ramp factor at the clock's time. The boundaries and the forcing are
// ramped over DURATION_RAMP, which set-up raises to at least one step; a
// ramp no longer than the base step (none asked for) is complete at the end
// of the first step, however that step is cut, so a first step redone
// shorter and the steps after it take the full forcing, as the step taken
// whole does.
float FLOW_RAMP_NOW(const FLOW_CLOCK& c);

// The flow solution and the work arrays of the implicit step. Cell arrays
// have extent NCELLS_D, face arrays (NMAXFACES, NCELLS_D). Arrays whose
// existence depends on a setting are empty otherwise: the implicit-scheme
// arrays (SOLUTION_SCHEME 0), u2..h2 (TIME_ORDER 2), dwall (mixing length).
// Previous levels are arrays of their own.
struct FLOW_STATE {
  Array1<int> iwet, iwet1, iwetedge;
  Array2<float> flux, flux1;
  Array1<float> p, p1;
  // The levels p and p1 in 8 bytes, of which p and p1 are the roundings.
  // The end of a step makes each cell's level hold what its face fluxes
  // carried (FLOW_CELL_WATER_CLOSE) here: a change smaller than the last
  // place of a 4-byte level, where a cell fills slowly or the steps are
  // short, adds up and is not rounded away. Where a 4-byte level is set
  // directly (the outer iterations' corrections among them) the 8-byte one
  // no longer rounds to it and the 4-byte value counts (FLOW_P8).
  Array1<double> p8, p81;
  Array2<float> pk;
  Array1<float> dpx, dpy, eta, uv, h, h1;
  Array2<float> hk;
  Array1<float> u, u1, dux, duy, v, v1, dvx, dvy, su, sv, sp;
  // The fields the outer iterations carry on from their last values, as the
  // step started from them (kept once a step, as FLOW_IMP starts it): a step
  // redone shorter, or taken again with its front held, starts from them
  // again, not from its failed attempt's. The gradients of a skewed mesh are
  // reconstructed from their last values, the face levels take the level
  // gradients of the iteration before, and a free step's face depth is
  // relaxed against its last.
  Array1<float> dux1, duy1, dvx1, dvy1, dpx1, dpy1;
  Array2<float> pk1, hk1;
  // implicit scheme
  Array2<float> acoef;
  Array1<float> spu, spv, su0u, su0v, su0pp, sp0uv, sp0pp, pp, dppx, dppy, anbap, dcoef;
  Array1<float> ddcoefx, ddcoefy, uhat, duhatx, duhaty, vhat, dvhatx, dvhaty;
  // Likewise the gradients of the face-flux coefficient and of the hat
  // velocities (reconstructed from their last values on a mesh of
  // quadrilaterals and triangles).
  Array1<float> ddcoefx1, ddcoefy1, duhatx1, duhaty1, dvhatx1, dvhaty1;
  Array1<float> RESID_P, RESID_U, RESID_V;
  // three time levels
  Array1<float> u2, v2, p2, h2;
  Array1<float> vis;
  Array2<float> viskflow, visk;
  // As the step started (the viscosity of a cell the pass does not reach
  // stays as the last iteration left it): see dux1.
  Array1<float> vis1;
  Array2<float> viskflow1, visk1;
  Array1<float> dwall;  // distance to the nearest dry cell (mixing length)
  Array1<float> us, vs;
  Array1<float> fcor;   // Coriolis parameter, created by FLOW_INIT
  // Work storage of the wet/dry pass and the eddy viscosity (no allocation
  // inside a step): a flag and a value per cell, a list of cells.
  Array1<int> work_flag;
  Array1<float> work_cell;
  std::vector<int> work_list;
  // The dry cells beside a wet one (the only cells an opening within a step
  // can reach), in ascending order, and the wet flags they were found from
  // (FLOW_OPEN_HELD_CELLS finds them again when a flag has moved).
  std::vector<int> open_candidates, open_candidates_wet;
  // The distance (m) the leading edge of thin water running onto dry land
  // has covered since it entered its cell (FLOW_FRONT_RUN); 0 elsewhere.
  Array1<float> front_run;
  // Bucket index of the dry cells for the wall-distance search.
  struct WallSearch {
    std::vector<int> start, cells;  // cells of bucket b at cells[start[b]..start[b+1])
    std::vector<float> hmax;        // largest half width in each bucket
    std::vector<int> first_ring;    // rings around a bucket that hold no dry cell
  } wall_search;
  bool allocated = false;
};
inline FLOW_STATE flow;

// The 8-byte level of cell i: p8 where it rounds to p, else p (set
// directly since). FLOW_P_ADD adds d to it and rounds p from the sum.
inline double FLOW_P8(const Array1<float>& p, const Array1<double>& p8, std::size_t i) {
  if (i > p8.size()) return p(i);
  const double d = p8(i);
  return static_cast<float>(d) == p(i) ? d : static_cast<double>(p(i));
}
// The 8-byte change of cell i's level over the step, p - p1.
inline double FLOW_P_CHANGE(std::size_t i) {
  const FLOW_STATE& f = flow;
  return FLOW_P8(f.p, f.p8, i) - FLOW_P8(f.p1, f.p81, i);
}
inline void FLOW_P_ADD(std::size_t i, double d) {
  FLOW_STATE& f = flow;
  const double v = FLOW_P8(f.p, f.p8, i) + d;
  f.p(i) = static_cast<float>(v);
  if (i <= f.p8.size()) f.p8(i) = v;
}

// The closed-boundary (wall) face list: the faces of active cells whose
// neighbour is a ghost cell that no boundary cell string uses, ordered by
// cell and face. Built by the boundary set-up (WALL_FACES_BUILD), read by the
// wet/dry pass.
struct WALL_FACES {
  int nwallfaces = 0;
  Array1<int> wall_cell, wall_face;
};
inline WALL_FACES wall_faces;

// Lists every face (c, k) of an active cell c whose neighbour n is a ghost
// cell with ghost_free(n) = 1 (ghost_free has extent NCELLS_D; the boundary
// set-up clears the ghosts of its cell strings).
void WALL_FACES_BUILD(const Array1<int>& ghost_free);

// Wave fields on the flow grid (cell arrays of NCELLS_D values) as the
// coupling provides them; read only when waves are present.
struct FLOW_WAVE_FIELDS {
  const float* Whgt = nullptr;     // wave height, m
  const float* Wper = nullptr;     // period, s
  const float* Wang = nullptr;     // direction, radians
  const float* Worb = nullptr;     // bottom orbital velocity (QUAD), m/s
  const float* Worbrep = nullptr;  // representative bottom orbital velocity, m/s
  const float* wdiss = nullptr;    // energy dissipation
  const float* wunitx = nullptr;   // direction unit vector
  const float* wunity = nullptr;
  const float* Wlen = nullptr;     // wave length, m
  const float* Er = nullptr;       // roller energy (null without a roller)
  float roller_alpha = 0.0f;       // roller efficiency coefficient
  float roller_beta = 0.0f;        // roller dissipation coefficient
  // Wave forcing per unit water density (m^2/s^2), x and y; null reads as 0.
  const float* wavestrx = nullptr;
  const float* wavestry = nullptr;
};

// The Eulerian wind stress of the step (kinematic, m^2/s^2) that
// FLOW_SRCSNK_STATIC adds times the cell area: the uniform values of the
// wind curves, else the per-cell arrays (NCELLS_D); neither without wind or
// in a Lagrangian wind frame (whose drag acts in every outer iteration).
struct FLOW_WIND_STRESS {
  bool uniform = false;
  float taux0 = 0.0f, tauy0 = 0.0f;
  const float* taux = nullptr;
  const float* tauy = nullptr;
};

// Services of higher areas that the flow model calls at run time.
struct FLOW_HOOKS {
  // Run mode of the coupling (1 wave alone, 2 flow alone, 3 and up: waves).
  int (*run_mode)() = nullptr;
  FLOW_WAVE_FIELDS (*wave_fields)() = nullptr;
  // Sets the flags of the tide-gate and weir cells.
  void (*STRUCT_WETDRY)() = nullptr;
  // Marks in dst the structure cells (dst = src) and the wet neighbours of
  // tide gates and weirs (dst = 1).
  void (*STRUCT_COPY_VALUES)(const Array1<int>& src, Array1<int>& dst) = nullptr;
  // Keeps the structures' state that the outer iterations carry on (the
  // culverts' discharges) as a step starts; takes it back for a step taken
  // again from its start.
  void (*STRUCT_STEP_KEEP)() = nullptr;
  void (*STRUCT_STEP_RESTORE)() = nullptr;
  // Sets visk to 0 on every face of every rubble-mound cell.
  void (*STRUCT_EDDYVIS)() = nullptr;
  // Copies a cell field of every boundary cell into the ghost behind its
  // boundary face.
  void (*BOUND_GHOST_COPY)(Array1<float>& field) = nullptr;
  // Seeds of the ponding flood fill: for every boundary cell string cell c
  // and its ghost g, W(c) = iwet(c) and W(g) = iwet(g).
  void (*BOUND_POND_SEEDS)(const Array1<int>& iwet, Array1<int>& W) = nullptr;
  // Sets iwet = 1 on the cells of every flux boundary that brings water in
  // this step, and on their ghosts, so that the inflow reaches dry cells;
  // and on a pump's cells that hold water beside a wet cell.
  void (*BOUND_WET_INFLOW)(Array1<int>& iwet) = nullptr;
  // The Eulerian wind stress of the step, as the wind area evaluated it at
  // the step's start.
  FLOW_WIND_STRESS (*wind_stress)() = nullptr;
  // Adds the wind stress of cell i to the surface stress (tsx, tsy).
  void (*WIND_SURFACE_STRESS)(int i, float& tsx, float& tsy) = nullptr;
  // The wind drag factor of cell i (0 without wind).
  float (*WIND_DRAG_FACTOR)(int i) = nullptr;
};
inline FLOW_HOOKS flow_hooks;

// Run mode through the hook (2, flow alone, without one); waves are present
// from run mode 3 on.
int flow_run_mode();
bool flow_waves_present();

// Names of the turbulence models by TURBULENCE_MODEL (0..5); the names of
// the convection schemes are the discretisation's ADVECTION_SCHEME_NAMES.
extern const std::array<const char*, 6> TURBULENCE_MODEL_NAMES;

// ---- entry points of the run control --------------------------------------
void FLOW_DEFAULTS();
void FLOW_HYDRO_CARDS(std::string_view card, bool& found);
// Every name of the hydrodynamic card table, in table order.
std::vector<std::string> flow_hydro_card_names();
void FLOW_INIT();
void FLOW_SUMMARY();

// Creates the flow arrays for the grid sizes and settings (every cell wet,
// every field 0, dwall 1e8); FLOW_DEALLOC releases them.
void FLOW_ALLOC();
void FLOW_DEALLOC();

// Salinity (ppt, kept within 0..42) at which the sea-water density at
// temperature T equals rho; reached is false when rho lies outside the
// densities of that range.
float FLOW_SALINITY_FROM_DENSITY(float T, float rho, bool& reached);

// ---- wetting and drying -----------------------------------------------------
// Thin water (THIN_WATER, discretisation/face_operators.h: no deeper than
// the minimum depth) takes its velocity from the water that flows into it
// (VELFACE_ETA), its faces carry what it holds (FACE_DEPTH), and the stop
// test of the outer iterations weighs its momentum rows by their depth
// (FLOW_IMP). Water thinner than kFilmFraction of the minimum depth counts
// as none (FLOW_WETDRY).
// Depths and wet flags from the water level (mode 0; mode 1 dries only),
// closed boundaries, structures, narrow channels, ponding, edge flags, newly
// wetted cells, wall distance, closed faces.
void FLOW_WETDRY(int mode);
// Dries wet cells that no open boundary or structure reaches.
void FLOW_POND();
// Distance from every active cell to the nearest dry cell (active or ghost)
// less half that cell's nominal width; 1e6 with no dry cell. The pruned
// search gives bitwise the result of the plain search over all pairs.
void FLOW_WETDRY_AUX(Array1<float>& dwall);
void FLOW_WETDRY_AUX_BRUTE(Array1<float>& dwall);
// The form of the pass with the closed-face rebuild of faces that changed
// state; no caller.
void FLOW_WETDRY0();
// At the end of a step: a wet cell the step drained below its bed gave
// away water it did not hold. Its outflows to the cells around it and
// through open boundaries (a pump) are cut back until its level stands at
// its bed, and those cells keep that much less (the water of every cell and
// face stays balanced; a boundary delivers that much less); a cell that this
// takes below its bed in turn is taken again. Returns the volume (m^3) put
// back.
double FLOW_DRAINED_CELLS();
// After the step-constant terms: a cell wet now and dry at the previous level
// takes its momentum storage at least from the depth its wet neighbours'
// levels give it, so a newly opened cell has the inertia of the water about
// to fill it.
void FLOW_NEWLY_WET_INERTIA();
// At the end of a step: the distance the leading edge of thin water (wet,
// thinner than the drying depth, still filling) has run into its cell, at
// the speed of the water, is added to flow.front_run; elsewhere it is 0.
// The edge opens the dry cell beyond only once it has crossed its own.
void FLOW_FRONT_RUN();
// Within a step: dry cells holding no more than a film whose bed the level
// of a wet neighbour overtops by more than the drying depth are opened to
// the flow
// (a flood at a long step is not held to a cell a step), where the
// neighbour's water can cross `ring` cells within the step (its speed and
// long-wave speed times the step), unless a structure holds them or the
// narrow-channel rule would dry them again. Returns the number of cells
// opened.
int FLOW_OPEN_HELD_CELLS(int ring);

// ---- eddy viscosity and the end of a step ---------------------------------
void FLOW_EDDYVIS();
void FLOW_UPDATE();

}  // namespace vrx
