/*
 * Brings a flow run to the state just before its first step, then advances it by whole steps.
 * start() sets the water surface first, then wet/dry flags, bed at the faces, gradients, fluxes,
 * friction and viscosity, each from what came before. step() moves the global clock before
 * solving, and the volume sums read the resulting pressures.
 */
#include "flow/step_test_util.h"

#include <omp.h>

#include <cmath>

#include "discretisation/discretisation.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx::test {

void StepTest::TearDown() {
  flow_step_hooks = FLOW_STEP_HOOKS{};
  flow_conv = FLOW_CONV_DATA{};
  flow_step_maxima = FLOW_STEP_MAXIMA{};
  water_balance_totals = WATER_BALANCE_TOTALS{};
  flow_step_work = FLOW_STEP_WORK{};
  flow_clock = FLOW_CLOCK{};
  diag_settings = DIAG_SETTINGS{};
  FlowTest::TearDown();
}

void StepTest::start(const std::string& text, const std::function<float(int)>& eta0) {
  // One thread unless the cards ask for more: the machine may be shared.
  omp_set_num_threads(1);
  init(text);
  DER_SETUP(flow.iwet, flow_settings.SKEWNESS_CORRECTION);
  FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  const float g = flow_settings.GRAVITY;
  if (eta0) {
    for (int i = 1; i <= n; ++i) {
      f.p(i) = g * eta0(i);
      f.h(i) = std::max(flow_settings.MIN_DEPTH, eta0(i) - grid.zb(i));
    }
    // The earlier time levels get the same surface, so the first step sees no change in time that
    // never happened. p2 and h2 are filled only when they are allocated.
    f.p1 = f.p;
    f.h1 = f.h;
    if (!f.p2.empty()) {
      f.p2 = f.p;
      f.h2 = f.h;
    }
  }
  // The first quantities of the run, as the program's set-up computes them.
  FLOW_WETDRY(0);
  // If the first pass leaves no active cell wet, ponding is switched on, whatever the cards said,
  // and the pass is repeated.
  bool all_dry = true;
  for (int i = 1; i <= n && all_dry; ++i) all_dry = f.iwet(i) != 1;
  if (all_dry) {
    flow_settings.WATER_PONDING = true;
    FLOW_WETDRY(0);
  }
  f.iwet1 = f.iwet;
  DER_REFRESH(f.iwet);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
    f.eta(i) = f.iwet(i) == 1 ? f.p(i) * flow_settings.gravinv : -999.0f;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  const std::size_t nf = static_cast<std::size_t>(grid_sizes.NMAXFACES);
  grid.dzbx.assign(nd, 0.0f);
  grid.dzby.assign(nd, 0.0f);
  grid.zbk.assign(nf, nd, 0.0f);
  DER_GRAD_EVAL_SETTLED(DER_OP_BED, grid.zb, grid.dzbx, grid.dzby);
  INTERP_SCAL_CELL2FACE(grid.zb, 0, grid.zbk, f.iwet, flow_settings.SKEWNESS_CORRECTION,
                        &grid.dzbx, &grid.dzby);
  FLOW_STEP_WORK_INIT();
  FLOW_GRAD_INTERP();
  FLOW_CONVFLUX();
  FRIC_EVAL();
  FLOW_EDDYVIS();
}

void StepTest::step() {
  FLOW_CLOCK& c = flow_clock;
  c.FLOW_STEP += 1;
  c.TIME_SEC8 += c.DT_CUR;
  c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
  c.TIME_HOURS = static_cast<float>(c.TIME_SEC8 / 3600.0);
  // Second order needs an earlier step of equal length: step 1, or a 60 s step after one of 30 s,
  // takes order 1.
  c.TIME_ORDER = (c.FLOW_STEP > 1 && flow_settings.IMPLICIT_WEIGHTING_FACTOR > 1.0e-4f &&
                  std::fabs(c.HYDRO_TIMESTEP - c.DT_PREV) < 1.0e-4f)
                     ? 2
                     : 1;
  FLOW_IMP();
  FLOW_UPDATE();
}

void StepTest::run_until(double t_end, const std::function<void()>& each) {
  // The margin of a thousandth of a step absorbs rounding in the summed time: with 60 s steps and
  // t_end 600, the loop ends once the clock reaches 599.94 and takes no extra step.
  while (flow_clock.TIME_SEC8 < t_end - 1.0e-3 * flow_clock.DT_CUR) {
    step();
    if (each) each();
  }
}

double StepTest::wet_volume() {
  double v = 0.0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    if (flow.iwet(i) == 1)
      v += double(grid.areap(i)) * (double(flow.p(i)) / flow_settings.GRAVITY - grid.zb(i));
  return v;
}

double StepTest::total_volume() {
  double v = 0.0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    const double d = double(flow.p(i)) / flow_settings.GRAVITY - grid.zb(i);
    v += double(grid.areap(i)) * d;
  }
  return v;
}

}  // namespace vrx::test
