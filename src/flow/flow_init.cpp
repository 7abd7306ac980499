// Hydrodynamic initialisation: from the settings of the defaults and the
// control file to the state of the first time step.
#include <algorithm>
#include <cmath>
#include <string>

#include <omp.h>

#include "base/cards.h"
#include "base/diag.h"
#include "base/special_functions.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "base/time.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "grid/grid_inputs.h"
#include "solvers/solve.h"

namespace vrx {

float FLOW_SALINITY_FROM_DENSITY(float T, float rho, bool& reached) {
  constexpr float smin = 0.0f, smax = 42.0f;
  const float rho_min = PHYS_DENSITY_UNESCO(T, smin);
  const float rho_max = PHYS_DENSITY_UNESCO(T, smax);
  reached = rho >= rho_min && rho <= rho_max;
  if (!reached) return rho < rho_min ? smin : smax;
  // Secant search from 25 and 35 ppt, kept inside the range.
  float s0 = 25.0f, s1 = 35.0f;
  float r0 = rho - PHYS_DENSITY_UNESCO(T, s0);
  float r1 = rho - PHYS_DENSITY_UNESCO(T, s1);
  for (int it = 0; it < 100; ++it) {
    if (r1 == r0) break;
    const float s2 = std::clamp(s1 - r1 * (s1 - s0) / (r1 - r0), smin, smax);
    const float r2 = rho - PHYS_DENSITY_UNESCO(T, s2);
    const bool done = std::fabs(s2 - s1) < 0.001f || std::fabs(r2) < 0.001f;
    s0 = s1;
    r0 = r1;
    s1 = s2;
    r1 = r2;
    if (done) break;
  }
  return s1;
}

namespace {

[[noreturn]] void missing_card(const char* card, const char* what) {
  DIAG_ERROR(std::string("Missing card: ") + card, std::string("  ") + what,
             "  Check VRX-Flow Card File: " + control.path);
}

// Outer iterations per step when no card gives them.
int default_outer_iterations(int type, int ncells) {
  switch (type) {
    case 1:
    case 2: return 30 + ncells / 5000;
    case 0: return 0;
    default: return 20 + ncells / 10000;
  }
}

void water_properties() {
  FLOW_SETTINGS& s = flow_settings;
  if (s.DENSITY_SOURCE == 2) {
    s.WATER_DENSITY = PHYS_DENSITY_UNESCO(s.WATER_TEMPERATURE, s.WATER_SALINITY);
  } else if (s.DENSITY_SOURCE == 0) {
    bool reached = true;
    s.WATER_SALINITY = FLOW_SALINITY_FROM_DENSITY(s.WATER_TEMPERATURE, s.WATER_DENSITY, reached);
    if (!reached)
      DIAG_WARNING("Water density " + fmt_F(s.WATER_DENSITY, 9, 2) +
                       " kg/m^3 is outside the densities of sea water",
                   "  at " + fmt_F(s.WATER_TEMPERATURE, 6, 2) + " deg C with salinity 0 to 42 ppt",
                   "  Salinity set to " + fmt_F(s.WATER_SALINITY, 6, 2) + " ppt");
  }
  if (s.VISCOSITY_SOURCE == 2)
    s.WATER_VISCOSITY_KINEMATIC =
        PHYS_VISC_DYNAMIC(s.WATER_TEMPERATURE, s.WATER_SALINITY) / s.WATER_DENSITY;
}

// Per-cell latitudes (CELL_LATITUDES) replace the grid's average latitude
// by their mean over the active cells; a dataset that cannot be read keeps
// the average latitude (the grid reports it).
void mean_latitude() {
  const std::string& path = grid_settings.lat_path;
  if (path.empty() || path == "NONE") return;
  const int n = grid_sizes.NCELLS;
  Array1<float> lat(static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0)), 0.0f);
  if (!GEO_READ_LATS(lat) || n < 1) return;
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += lat(i);
  grid_settings.avg_latitude = static_cast<float>(sum / n);
}

void coriolis() {
  FLOW_SETTINGS& s = flow_settings;
  const int n = grid_sizes.NCELLS;
  const int nd = std::max(grid_sizes.NCELLS_D, 0);
  const float lat = grid_settings.avg_latitude;
  s.CORIOLIS_F0 = 0.00014544411f * std::sin(lat * 0.017453292f);
  flow.fcor.assign(static_cast<std::size_t>(nd), s.CORIOLIS_F0);
  if (s.CORIOLIS_APPROXIMATION != 2) return;
  s.CORIOLIS_BETA = 0.00014544411f * std::cos(lat * 0.017453292f) / 6371000.0f;
  const bool global_y = grid_sizes.NCELLS_POLY == 0 && grid_sizes.NCELLS_SIMPLE > 0 &&
                        grid.yglob.size() >= static_cast<std::size_t>(nd);
  if (!global_y && grid.y.size() < static_cast<std::size_t>(nd)) return;
  if (n < 1) return;
  auto Y = [&](int i) { return global_y ? grid.yglob(i) : static_cast<double>(grid.y(i)); };
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += Y(i);
  const double ymean = sum / n;
  for (int i = 1; i <= nd; ++i)
    flow.fcor(i) = static_cast<float>(Y(i) - ymean) * s.CORIOLIS_BETA + s.CORIOLIS_F0;
}

float mean_cell_area() {
  const int n = grid_sizes.NCELLS;
  if (n < 1 || grid.areap.size() < static_cast<std::size_t>(n)) return grid_settings.AREA_MEAN;
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += grid.areap(i);
  return static_cast<float>(sum / n);
}

void solver_choices() {
  FLOW_SETTINGS& s = flow_settings;
  const int before = solver.SOLVER_TYPE;
  if (solver.SOLVER_TYPE == 0) {
    DIAG_WARNING("Matrix solver ADI is not available for the flow model",
                 "  Matrix solver changed to GMRES");
    solver.SOLVER_TYPE = 4;
  }
  if (grid_sizes.NCELLS_JOINT > 0 && (solver.SOLVER_TYPE == 6 || solver.SOLVER_TYPE == 7))
    solver.SOLVER_TYPE = 4;
  // The solver set-up ran before: redo it for the new type.
  if (solver.SOLVER_TYPE != before && grid_sizes.NCELLS > 0) SOLVER_INIT();
  SOLVER_FILL_ITERATIONS();
  if (s.HYDRO_MAX_ITERATIONS_BASE == 0)
    s.HYDRO_MAX_ITERATIONS = default_outer_iterations(solver.SOLVER_TYPE, grid_sizes.NCELLS);
  s.HYDRO_MAX_ITERATIONS_BASE = s.HYDRO_MAX_ITERATIONS;
  for (int e = 1; e <= 5; ++e) {
    flow_clock.RES_NORM[e] = 1.0e10f;
    solver.SOLVER_RESIDUALS[e] = 0.0f;
  }
}

}  // namespace

void FLOW_INIT() {
  FLOW_SETTINGS& s = flow_settings;
  FLOW_CLOCK& c = flow_clock;
  if (!c.timestep_given) missing_card("HYDRO_TIMESTEP", "The control file must give the time step");
  if (!c.duration_given) missing_card("DURATION_RUN", "The control file must give the run duration");
  // A run shorter than one time step would end before its first step.
  if (3600.0f * c.DURATION_RUN < c.HYDRO_TIMESTEP)
    DIAG_ERROR("Invalid value for card: DURATION_RUN",
               "  The run (" + free_real(3600.0f * c.DURATION_RUN) + " s) is shorter than one time step (" +
                   free_real(c.HYDRO_TIMESTEP) + " s)",
               "  Control file: " + control.path + ", line " + std::to_string(c.duration_line));
  if (s.SOLUTION_SCHEME != 0)
    DIAG_ERROR("Invalid value for card: SOLUTION_SCHEME",
               "  Only the IMPLICIT solution scheme is available");

  // 1-3 constants and water properties
  s.gravinv = 1.0f / s.GRAVITY;
  s.gravsqrt = std::sqrt(s.GRAVITY);
  water_properties();

  // 4 ramp: at least one time step
  c.RAMP_FACTOR = 1.0f;
  c.DURATION_RAMP = std::max(c.DURATION_RAMP, c.HYDRO_TIMESTEP / 3600.0f);
  c.RAMP_STEPS = static_cast<int>(c.DURATION_RAMP * 3600.0f / c.HYDRO_TIMESTEP);
  // 5 clock (a continued run takes the step control from its hot-start file)
  flow_conv.limit_excess = FLOW_CONV_DATA::kNoLimitExcess;
  flow_conv.back_to_level = -1;
  flow_conv.hold_level = -1;
  flow_conv.hold_steps = 0;
  c.TIME_SEC = c.TIME_START;
  c.TIME_SEC8 = c.TIME_START;
  c.TIME_HOURS = c.TIME_START / 3600.0f;
  c.TIME_END = 3600.0f * c.DURATION_RUN;
  c.DT_LEVEL = 0;
  c.FLOW_STEP = 0;
  c.STEPS_AT_DT = 0;
  if (c.RAMP_STEPS > 1) c.RAMP_FACTOR = time_ramp(c.TIME_HOURS, c.DURATION_RAMP);
  // 6 time levels
  c.TIME_ORDER = (s.IMPLICIT_WEIGHTING_FACTOR > 1.0e-4f && s.SOLUTION_SCHEME == 0) ? 2 : 1;
  c.PROGRESS_INTERVAL = s.SOLUTION_SCHEME == 0 ? 20 : 4000;

  // 7 arrays
  FLOW_ALLOC();

  // 8 drying depths
  s.WATER_PONDING_CARD = s.WATER_PONDING;
  if (grid_sizes.NCELLS_POLY > 0) s.NARROW_CHANNELS = true;
  if (!s.NARROW_CHANNELS) {
    s.DRYING_DEPTH_ONE_CELL = 5.0f * s.DRYING_DEPTH;
    s.DRYING_DEPTH_TWO_CELL = 2.0f * s.DRYING_DEPTH;
  }
  s.MIN_DEPTH = s.DRYING_DEPTH;

  // 9 first wet/dry pass; 10-11 previous levels
  FLOW_WETDRY(0);
  FLOW_STATE& f = flow;
  f.u1 = f.u;
  f.v1 = f.v;
  f.p1 = f.p;
  f.h1 = f.h;
  if (c.TIME_ORDER == 2) {
    f.u2 = f.u1;
    f.v2 = f.v1;
    f.p2 = f.p1;
    f.h2 = f.h1;
    const float w = s.IMPLICIT_WEIGHTING_FACTOR;
    c.TIME_COEF_NEW = 1.0f + 0.5f * w;
    c.TIME_COEF_OLD = 1.0f + w;
    c.TIME_COEF_OLDER = 0.5f * w;
  }

  // 12-14 mean latitude and Coriolis
  mean_latitude();
  coriolis();

  // 15-17 turbulence and convection choices
  s.SUBGRID_COEF = mean_cell_area() * s.EDDY_VISCOSITY_HORIZONTAL * s.EDDY_VISCOSITY_HORIZONTAL;
  s.SUBGRID_COEF2 = s.SUBGRID_COEF * s.SUBGRID_COEF;
  if (s.TURBULENCE_MODEL >= 3 && s.EDDY_VISCOSITY_HORIZONTAL < 1.0e-6f) s.TURBULENCE_MODEL = 2;
  if (s.EDDY_VISCOSITY_CONSTANT < 1.0e-6f && s.TURBULENCE_MODEL == 0 &&
      s.ADVECTION_SCHEME_CODE >= 2 && s.ADVECTION_SCHEME_CODE <= 4)
    s.ADVECTION_SCHEME_CODE = 1;

  // 18-20 solver type and iteration counts
  solver_choices();

  // 21 threads: a thread card (or OMP_NUM_THREADS) sets the count; without
  // one, the cores this process may use, capped by the size of the grid. The
  // set-up decided count and team when it had read the grid, before its
  // first parallel loop; they are kept.
  s.MAX_THREADS = THREADS_AVAILABLE();
  const THREAD_CHOICE tc = THREAD_RUN_CHOICE(s.NUM_THREADS, grid_sizes.NCELLS);
  s.NUM_THREADS = tc.count;
  s.THREADS_TEAM = tc.team > 0 ? tc.team : tc.count;
  s.THREADS_REASON = tc.reason;

  // 22 skewness correction only where cells are not simple
  if (grid_sizes.NCELLS_JOINT == 0 && grid_sizes.NCELLS_POLY == 0) s.SKEWNESS_CORRECTION = false;
}

}  // namespace vrx
