// Whole implicit flow steps (clock advance, FLOW_IMP, FLOW_UPDATE) on an
// n x n closed Cartesian basin of 10 m cells, 10 m deep, with moving water:
// the surface starts tilted by 0.1 m across the basin. Default settings
// (GMRES, exponential scheme, subgrid eddy viscosity). Arguments: n, thread
// count. Reported: items = cell-steps (us per cell per step = 1e6 / rate),
// outer iterations per step. VRX_BENCH_STEP_FACTORS=0: every step
// factorises anew at its first solves.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_threads.h"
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
#include "solvers/solver_routines.h"

namespace {

using namespace vrx;

// A step moves the water on: each call starts from the basin as set up.
void BM_FlowStep(benchmark::State& st) {
  bench::state_set_up_per_call();
  bench::tilted_basin_setup(static_cast<int>(st.range(0)), "flow_step");
  vrx::bench::threads(st, static_cast<int>(st.range(1)));
  const char* no_reuse = std::getenv("VRX_BENCH_NO_REUSE");
  if (no_reuse && *no_reuse && *no_reuse != '0') solver.ilu_reuse = -1.0f;
  // VRX_BENCH_STEP_FACTORS=0: each step starts without the factors the step
  // before kept (they serve the outer iterations of one step only).
  const char* step_factors = std::getenv("VRX_BENCH_STEP_FACTORS");
  const bool forget = step_factors && *step_factors == '0';
  // VRX_BENCH_PIPELINE: 1 the pipelined triangular recurrences always, -1 never.
  if (const char* pl = std::getenv("VRX_BENCH_PIPELINE")) solver.ilu.pipeline = std::atoi(pl);
  long iters = 0, steps = 0;
  const long fact0 = solver.factorisations;
  const auto its0 = solver.iterations_total;
  for (auto _ : st) {
    if (forget) SOLVER_FORGET_FACTORS();
    bench::basin_flow_step();
    iters += std::min(flow_clock.FLOW_ITER, flow_settings.HYDRO_MAX_ITERATIONS);
    ++steps;
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
  st.counters["outer_iterations_per_step"] = steps ? double(iters) / steps : 0.0;
  for (int e = 1; e <= 3; ++e)
    st.counters[std::string("solver_its_") + "puv"[e - 1]] =
        steps ? double(solver.iterations_total[e] - its0[e]) / steps : 0.0;
  const int nc = grid_sizes.NCELLS;
  if (solver.ilu.iluidx.size() > static_cast<std::size_t>(nc))
    st.counters["factor_entries_per_row"] = double(solver.ilu.iluidx(nc + 1) - nc - 2) / nc;
  st.counters["factorisations_per_step"] =
      steps ? double(solver.factorisations - fact0) / steps : 0.0;
}

// The triangular solve of the incomplete factors left by the first flow step
// from the basin's set-up (those of the equation solved last, normally the
// pressure correction) on the n x n basin. Arguments: n, thread count.
// Reported: items = rows, bytes = the factors' values, columns and row starts
// read once.
void BM_IluTriSolve(benchmark::State& st) {
  vrx::bench::threads(st, static_cast<int>(st.range(1)));
  if (bench::case_starts(st, "IluTriSolve", 2)) {
    bench::tilted_basin_setup(static_cast<int>(st.range(0)), "flow_step");
    bench::basin_flow_step();
  }
  if (const char* pl = std::getenv("VRX_BENCH_PIPELINE")) solver.ilu.pipeline = std::atoi(pl);
  const int n = grid_sizes.NCELLS;
  std::vector<float> y(static_cast<std::size_t>(n)), x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = std::sin(0.001f * i);
  for (auto _ : st) {
    ILU_TRISOLVE(n, y.data(), x.data());
    benchmark::DoNotOptimize(x.data());
  }
  const double entries = solver.ilu.iluidx(n + 1) - n - 2;
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * n);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * (entries * 8.0 + n * 16.0)));
  st.counters["equation"] = solver.ilu_owner;
  st.counters["factor_entries_per_row"] = entries / n;
}

}  // namespace

BENCHMARK(BM_IluTriSolve)
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({1000, 4})
    ->Args({1000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_FlowStep)
    ->Args({200, 1})
    ->Args({200, 2})
    ->Args({200, 8})
    ->Args({1000, 1})
    ->Args({1000, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

