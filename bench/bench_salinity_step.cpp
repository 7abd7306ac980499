// The salinity step on an n x n closed Cartesian basin of 10 m cells, 10 m
// deep, with moving water (the surface starts tilted by 0.1 m and one flow
// step has run) and a salt front (30 ppt in the west half, 10 ppt in the
// east). Arguments: n, thread count, ADVECTION_SCHEME code (4 EXPONENTIAL,
// 5 HLPA). Reported: items = cell-steps (us per cell per step = 1e6 / rate),
// outer iterations per step; the parts of the step (assembly, BOUND_SAL,
// deferred correction, one SOLVE) are timed on their own; the scatter-set
// first guess and point location with 1000 points.
// Run: ./build/release/bench/bench_salinity_step > /dev/null --benchmark_out=sal.json
//      (the step's report lines go to the screen).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_threads.h"
#include "base/diag.h"
#include "bench_basin.h"
#include "boundary/boundary_data.h"
#include "discretisation/defcor.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "salinity/salinity.h"
#include "solvers/solve.h"

namespace {

using namespace vrx;

// The basin after one flow step, with a salt front: set up at every call, so
// that each case measures from the same state whatever ran before it.
void basin(int n) {
  bench::state_set_up_per_call();
  bench::tilted_basin_setup(n, "sal_step");
  // One flow step: the water moves.
  FLOW_CLOCK& c = flow_clock;
  c.FLOW_STEP = 1;
  c.TIME_SEC8 += c.DT_CUR;
  c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
  c.TIME_ORDER = 1;
  c.RAMP_FACTOR = 1.0f;
  FLOW_IMP();
  // The salt front.
  const float L = 10.0f * n;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  SAL_DEFAULTS();
  bnd = BOUNDARY_DATA{};
  SALINITY_DATA& s = salinity;
  s.saltrans = true;
  for (Array1<float>* a : {&s.sal, &s.sal1, &s.dsalx, &s.dsaly, &s.susal, &s.rsal, &s.salbase, &s.salinc, &s.susalinc})
    a->assign(nd, 0.0f);
  for (std::size_t i = 1; i <= nd; ++i) s.sal(i) = grid.x(i) < 0.5f * L ? 30.0f : 10.0f;
  s.sal1 = s.sal;
}

void setup(benchmark::State& st) {
  basin(static_cast<int>(st.range(0)));
  vrx::bench::threads(st, static_cast<int>(st.range(1)));
  flow_settings.ADVECTION_SCHEME_CODE = static_cast<int>(st.range(2));
}

void BM_SalinityStep(benchmark::State& st) {
  setup(st);
  long iters = 0, steps = 0;
  for (auto _ : st) {
    salinity.sal = salinity.sal1;
    SAL_IMP();
    iters += salinity.iterations;
    ++steps;
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
  st.counters["outer_iterations_per_step"] = steps ? double(iters) / steps : 0.0;
}

void BM_SalinityAssembly(benchmark::State& st) {
  setup(st);
  for (auto _ : st) COEFFSOURCESINK_SAL();
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

void BM_SalinityBound(benchmark::State& st) {
  setup(st);
  COEFFSOURCESINK_SAL();
  for (auto _ : st) BOUND_SAL();
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

void BM_SalinityCorrection(benchmark::State& st) {
  setup(st);
  COEFFSOURCESINK_SAL();
  BOUND_SAL();
  const DEFCOR_FLOW fl{flow.iwet, flow.flux, flow.acoef};
  for (auto _ : st) {
    flow.su = salinity.susal;
    DEFCORHLPA(fl, salinity.sal, flow.su);
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

void BM_SalinitySolve(benchmark::State& st) {
  setup(st);
  COEFFSOURCESINK_SAL();
  BOUND_SAL();
  for (auto _ : st) {
    flow.su = salinity.susal;
    salinity.sal = salinity.sal1;
    SOLVE(flow.acoef, flow.su, flow.sp, salinity.rsal, salinity.sal, 5, flow.iwet);
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

// First guess and point location of a scatter set of 1000 points (no
// smoothing iterations).
void BM_SalinityScatterStart(benchmark::State& st) {
  basin(static_cast<int>(st.range(0)));
  vrx::bench::threads(st, static_cast<int>(st.range(1)));
  const std::string file = "/tmp/bench_sal_scatter.txt";
  {
    std::ofstream f(file);
    f << "x y sal\n";
    const float L = 10.0f * static_cast<float>(st.range(0));
    for (int k = 0; k < 1000; ++k)
      f << (k * 7919 % 1000 + 0.5f) * L / 1000.0f << " " << (k * 104729 % 1000 + 0.5f) * L / 1000.0f << " "
        << 10 + k % 20 << "\n";
  }
  salinity.SAL_IC_SCATTER_FILE = file;
  salinity.SALINITY_MAX_ITERATIONS = 0;
  for (auto _ : st) SAL_INIT_SCATTER();
  salinity.SALINITY_MAX_ITERATIONS = 30;
  std::remove(file.c_str());
}

}  // namespace

#define SAL_ARGS(n)                                                                                        \
  ->Args({n, 1, 4})->Args({n, 8, 4})->Args({n, 1, 5})->Args({n, 8, 5})->Unit(benchmark::kMillisecond)    \
      ->UseRealTime()
BENCHMARK(BM_SalinityStep) SAL_ARGS(200)->Iterations(5);
BENCHMARK(BM_SalinityStep) SAL_ARGS(1000)->Iterations(3);
BENCHMARK(BM_SalinityAssembly) SAL_ARGS(1000)->Iterations(5);
BENCHMARK(BM_SalinityBound) SAL_ARGS(1000)->Iterations(5);
BENCHMARK(BM_SalinityCorrection)->Args({1000, 1, 5})->Args({1000, 8, 5})->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(5);
BENCHMARK(BM_SalinitySolve) SAL_ARGS(1000)->Iterations(5);
BENCHMARK(BM_SalinityScatterStart)->Args({1000, 1})->Args({1000, 8})->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(1);

