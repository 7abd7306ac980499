// Stand-ins for the hydrodynamics area (src/flow), which replaces this file
// with the flow and friction cards, defaults, initialisation, summaries and
// the implicit time step. Until then a flow run reads its time step, run
// length and ramp, allocates the flow arrays and steps a still basin, so the
// set-up and the time loop can be run and watched.
#include <algorithm>
#include <cmath>

#include "grid/grid_data.h"
#include "grid/grid_inputs.h"
#include "base/cards.h"
#include "base/diag.h"
#include "program/stubs.h"
#include "base/text_format.h"
#include "base/time.h"
#include "base/tokens.h"
#include "solvers/solve.h"

namespace vrx {

void FLOW_DEFAULTS() {
  flow_settings = FLOW_SETTINGS{};
  flow_clock = FLOW_CLOCK{};
}

void FLOW_HYDRO_CARDS(std::string_view card, bool& found) {
  found = true;
  FLOW_CLOCK& c = flow_clock;
  float v = 0.0f;
  int status = 0;
  if (card == "HYDRO_TIMESTEP") {
    CARD_VALUE_UNITS("sec", "sec", v, status);
    if (v < 1.0e-6f) DIAG_ERROR("Invalid time step: ", free_real(v), card_where());
    c.HYDRO_TIMESTEP = c.DT_PREV = v;
    c.DT_CUR = c.DT_BASE = v;
  } else if (card == "DURATION_RUN" || card == "SIMULATION_DURATION") {
    CARD_VALUE_UNITS("hrs", "hrs", v, status);
    c.DURATION_RUN = v;
  } else if (card == "DURATION_RAMP" || card == "RAMP_DURATION") {
    // A bare number is in days; the ramp is kept in hours.
    CARD_VALUE_UNITS("days", "hrs", v, status);
    c.DURATION_RAMP = v;
  } else if (card == "PRESSURE_TARGET_RESIDUAL") {
    TokenReader r(card_line());
    std::string name;
    r.next(name);
    if (r.next(v) != 0) CARD_VALUE_FATAL(card_line(), "  Card value is not a number", card_where());
    flow_settings.PRESSURE_TARGET_RESIDUAL = v;
  } else {
    found = false;
  }
}

void FRIC_DEFAULTS() {}
void FRIC_CARDS(std::string_view, bool& found) { found = false; }

void FLOW_INIT() {
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  const std::size_t nf = static_cast<std::size_t>(std::max(grid_sizes.NMAXFACES, 1));
  FLOW_STATE& f = flow;
  f.iwet.assign(nd, 0);
  f.iwet1.assign(nd, 0);
  for (Array1<float>* a : {&f.u, &f.v, &f.uv, &f.u1, &f.v1, &f.p, &f.pp, &f.h, &f.h1, &f.su,
                           &f.sp, &f.vis, &f.dpx, &f.dpy, &f.dppx, &f.dppy, &f.dux, &f.duy,
                           &f.dvx, &f.dvy, &f.us, &f.vs, &f.eta})
    a->assign(nd, 0.0f);
  for (Array2<float>* a : {&f.flux, &f.acoef, &f.hk, &f.visk}) a->assign(nf, nd, 0.0f);
  fric.cfrict.assign(nd, 0.0f);
  fric.uelwc.assign(nd, 0.0f);

  FLOW_CLOCK& c = flow_clock;
  flow_settings.gravinv = 1.0f / flow_settings.gravity;
  c.TIME_SEC = c.TIME_START;
  c.TIME_SEC8 = c.TIME_START;
  c.TIME_HOURS = c.TIME_START / 3600.0f;
  c.TIME_END = 3600.0f * c.DURATION_RUN;
  c.DURATION_RAMP = std::max(c.DURATION_RAMP, c.HYDRO_TIMESTEP / 3600.0f);
  c.RAMP_FACTOR = 0.0f;
  c.FLOW_STEP = 0;
  c.DT_LEVEL = 0;
  c.STEPS_AT_DT = 0;
  c.TIME_ORDER = 1;

  // Per-cell latitudes (CELL_LATITUDES) replace the average latitude, from
  // which the Coriolis parameter comes, by their mean over the active cells.
  const std::string& lat_path = grid_settings.lat_path;
  if (!lat_path.empty() && lat_path != "NONE") {
    Array1<float> CELL_LAT(nd, 0.0f);
    if (GEO_READ_LATS(CELL_LAT)) {
      double sum = 0.0;
      const int nc = grid_sizes.NCELLS;
      for (int i = 1; i <= nc; ++i) sum += CELL_LAT(i);
      if (nc > 0) grid_settings.avg_latitude = static_cast<float>(sum / nc);
    }
  }
}

void FRIC_INIT() {}
void FLOW_SUMMARY() {}
void FRIC_SUMMARY() {}

void FLOW_WETDRY(int) {
  const std::size_t n = std::min({flow.iwet.size(), flow.p.size(), grid.zb.size()});
  for (std::size_t i = 1; i <= n; ++i)
    flow.iwet(i) = (flow_settings.WATER_PONDING || flow.p(i) * flow_settings.gravinv > grid.zb(i));
}

void FLOW_GRAD_INTERP() {}
void FLOW_CONVFLUX() {}
void FRIC_EVAL() {}
void FLOW_EDDYVIS() {}

void FLOW_IMP() {
  flow_clock.FLOW_ITER = 1;
  flow_clock.FLOW_STATUS = 1;
  solver.SOLVER_RESIDUALS[1] = 0.0f;
}

void FLOW_UPDATE() {
  flow_clock.DT_PREV = flow_clock.HYDRO_TIMESTEP;
  flow.iwet1 = flow.iwet;
}

void FLOW_DEALLOC() {
  flow = FLOW_STATE{};
  fric = FRICTION_STATE{};
}

}  // namespace vrx
