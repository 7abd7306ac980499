// Time per solve and per solver iteration of every solver type on a
// pressure-correction-like and a convection-diffusion five-point system,
// on 500 x 500 and 1000 x 1000 Cartesian grids, with 1 and all threads;
// the first (allocating) solve is not timed. The matrix stays the same, so
// the Krylov types keep the factors of that first solve: their timed solves
// do not factorise (VRX_BENCH_NO_REUSE=1 makes every solve factorise).
//   bench_solvers --benchmark_filter=BM_Solve/1000
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <string>

#include "bench_threads.h"
#include "bench_grid.h"
#include "base/diag.h"
#include "solvers/solve.h"

namespace vrx::bench {
namespace {

void BM_Solve(benchmark::State& st) {
  const int nx = static_cast<int>(st.range(0));
  const int type = static_cast<int>(st.range(1));
  const bool pressure = st.range(2) != 0;
  const int nt = static_cast<int>(st.range(3));
  vrx::bench::threads(st, nt);
  diag_file_data.diag_file = "/dev/null";
  make_grid(nx, nx);
  SOLVER_DEFAULTS();
  solver.SOLVER_TYPE = type;
  SOLVER_FILL_ITERATIONS();
  SOLVER_INIT();
  const char* no_reuse = std::getenv("VRX_BENCH_NO_REUSE");
  if (no_reuse && *no_reuse && *no_reuse != '0') solver.ilu_reuse = -1.0f;
  BenchSystem s = make_system(nx, pressure);
  const int ieq = pressure ? 1 : 2;
  const int n = grid_sizes.NCELLS;
  // One solve before the timing: the first solve of a run allocates the
  // factor storage, every later one reuses it.
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
  double its = 0.0;
  for (auto _ : st) {
    st.PauseTiming();
    s.su = s.su0;
    for (int i = 1; i <= n; ++i) s.phi(i) = 0.0f;
    st.ResumeTiming();
    SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
    its += solver.iterations_done;
  }
  st.counters["iters/solve"] = its / static_cast<double>(st.iterations());
  st.counters["time/iter"] =
      benchmark::Counter(its, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  st.SetLabel(solver.SOLVER_NAMES[solver.SOLVER_TYPE] + (pressure ? " pressure" : " convection") +
              " threads=" + std::to_string(nt));
}

void solve_args(benchmark::internal::Benchmark* b) {
  const int all = omp_get_max_threads();
  for (int nx : {500, 1000})
    for (int type = 1; type <= 8; ++type)
      for (int pressure : {1, 0})
        for (int nt : {1, all}) b->Args({nx, type, pressure, nt});
}

BENCHMARK(BM_Solve)->Apply(solve_args)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vrx::bench

