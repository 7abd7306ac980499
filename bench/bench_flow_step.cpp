// Whole implicit flow steps (clock advance, FLOW_IMP, FLOW_UPDATE) on an
// n x n closed Cartesian basin of 10 m cells, 10 m deep, with moving water:
// the surface starts tilted by 0.1 m across the basin. Default settings
// (GMRES, exponential scheme, subgrid eddy viscosity). Arguments: n, thread
// count. Reported: items = cell-steps (us per cell per step = 1e6 / rate),
// outer iterations per step.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/diag.h"
#include "bench_basin.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "solvers/solve.h"

namespace {

using namespace vrx;

int current_n = 0;

void basin(int n) {
  if (current_n == n) return;
  current_n = n;
  bench::basin_setup(n, "flow_step", [](int, int) { return 10.0f; }, 10.0f, 1000.0f);
  flow_step_hooks = FLOW_STEP_HOOKS{};
  DER_SETUP(flow.iwet, flow_settings.SKEWNESS_CORRECTION);
  FRIC_INIT();
  const float L = 10.0f * n;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    const float eta = 0.1f * (grid.x(i) / L - 0.5f);
    flow.p(i) = flow_settings.GRAVITY * eta;
    flow.h(i) = eta - grid.zb(i);
  }
  flow.p1 = flow.p;
  flow.h1 = flow.h;
  FLOW_WETDRY(0);
  flow.iwet1 = flow.iwet;
  DER_REFRESH(flow.iwet);
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  grid.dzbx.assign(nd, 0.0f);
  grid.dzby.assign(nd, 0.0f);
  grid.zbk.assign(static_cast<std::size_t>(grid_sizes.NMAXFACES), nd, 0.0f);
  DER_GRAD_EVAL_SETTLED(DER_OP_BED, grid.zb, grid.dzbx, grid.dzby);
  INTERP_SCAL_CELL2FACE(grid.zb, 0, grid.zbk, flow.iwet, false, &grid.dzbx, &grid.dzby);
  FLOW_STEP_WORK_INIT();
  FLOW_GRAD_INTERP();
  FLOW_CONVFLUX();
  FRIC_EVAL();
  FLOW_EDDYVIS();
}

void BM_FlowStep(benchmark::State& st) {
  basin(static_cast<int>(st.range(0)));
  omp_set_num_threads(static_cast<int>(st.range(1)));
  const char* no_reuse = std::getenv("VRX_BENCH_NO_REUSE");
  if (no_reuse && *no_reuse && *no_reuse != '0') solver.ilu_reuse = -1.0f;
  long iters = 0, steps = 0;
  const long fact0 = solver.factorisations;
  const auto its0 = solver.iterations_total;
  for (auto _ : st) {
    FLOW_CLOCK& c = flow_clock;
    c.FLOW_STEP += 1;
    c.TIME_SEC8 += c.DT_CUR;
    c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
    c.TIME_ORDER = 1;
    FLOW_IMP();
    FLOW_UPDATE();
    iters += std::min(c.FLOW_ITER, flow_settings.HYDRO_MAX_ITERATIONS);
    ++steps;
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
  st.counters["outer_iterations_per_step"] = steps ? double(iters) / steps : 0.0;
  for (int e = 1; e <= 3; ++e)
    st.counters[std::string("solver_its_") + "puv"[e - 1]] =
        steps ? double(solver.iterations_total[e] - its0[e]) / steps : 0.0;
  st.counters["factorisations_per_step"] =
      steps ? double(solver.factorisations - fact0) / steps : 0.0;
}

}  // namespace

BENCHMARK(BM_FlowStep)
    ->Args({200, 1})
    ->Args({200, 2})
    ->Args({200, 8})
    ->Args({1000, 1})
    ->Args({1000, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK_MAIN();
