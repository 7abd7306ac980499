// The solvers' passes over a Cartesian grid of five-point cells, and the
// state that whole flow steps on it leave behind.
//
// BM_FlowStepState: the flow steps of bench_flow_step (an n x n closed
// basin, the surface tilted, GMRES) from the basin's set-up; reported is a
// hash of the bits of the levels and velocities after the steps
// (state_hash), so that two builds can be set against each other bit for
// bit on a grid of five-point cells. Arguments: n, thread count, steps.
//
// BM_GmresFivePoint: one GMRES solve (SOLVE with its default iterations)
// from phi = 0 of a five-point system of bench_grid.h (pressure-like or
// convection-diffusion) on the n x n grid, the factors formed anew each
// time; reported: the hash of the solution's bits (phi_hash). Arguments: n,
// pressure (1) or convection (0), thread count.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <string>

#include "bench_basin.h"
#include "bench_grid.h"
#include "bench_threads.h"
#include "base/diag.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "solvers/solve.h"
#include "solvers/solver_routines.h"

namespace {

using namespace vrx;

// FNV-1a over the bits of the active cells' values; a double holds the
// 32-bit hash exactly.
void hash_bits(std::uint32_t& h, const Array1<float>& x, int n) {
  for (int i = 1; i <= n; ++i) {
    std::uint32_t b = std::bit_cast<std::uint32_t>(x(i));
    for (int k = 0; k < 4; ++k) {
      h = (h ^ (b & 0xffu)) * 16777619u;
      b >>= 8;
    }
  }
}

void BM_FlowStepState(benchmark::State& st) {
  const int steps = static_cast<int>(st.range(2));
  std::uint32_t h = 2166136261u;
  for (auto _ : st) {
    bench::state_set_up_per_call();
    bench::tilted_basin_setup(static_cast<int>(st.range(0)), "five_point_state");
    vrx::bench::threads(st, static_cast<int>(st.range(1)));
    for (int s = 0; s < steps; ++s) bench::basin_flow_step();
    h = 2166136261u;
    const int n = grid_sizes.NCELLS;
    hash_bits(h, flow.p, n);
    hash_bits(h, flow.u, n);
    hash_bits(h, flow.v, n);
  }
  st.counters["state_hash"] = static_cast<double>(h);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * steps * grid_sizes.NCELLS);
}

void BM_GmresFivePoint(benchmark::State& st) {
  const int nx = static_cast<int>(st.range(0));
  const bool pressure = st.range(1) != 0;
  vrx::bench::threads(st, static_cast<int>(st.range(2)));
  diag_file_data.diag_file = "/dev/null";
  bench::make_grid(nx, nx);
  SOLVER_DEFAULTS();
  solver.SOLVER_TYPE = 4;
  SOLVER_FILL_ITERATIONS();
  SOLVER_INIT();
  bench::BenchSystem sys = bench::make_system(nx, pressure);
  const int ieq = pressure ? 1 : 2;
  std::uint32_t h = 2166136261u;
  for (auto _ : st) {
    st.PauseTiming();
    SOLVER_FORGET_FACTORS();
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      sys.phi(i) = 0.0f;
      sys.su(i) = sys.su0(i);
    }
    st.ResumeTiming();
    SOLVE(sys.acoef, sys.su, sys.sp, sys.res, sys.phi, ieq, sys.iwet);
    benchmark::DoNotOptimize(sys.phi.data());
  }
  hash_bits(h, sys.phi, grid_sizes.NCELLS);
  st.counters["phi_hash"] = static_cast<double>(h);
  st.counters["iterations"] = solver.iterations_done;
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

}  // namespace

BENCHMARK(BM_FlowStepState)
    ->Args({200, 1, 3})
    ->Args({200, 3, 3})
    ->Args({1000, 1, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK(BM_GmresFivePoint)
    ->Args({1000, 1, 1})
    ->Args({1000, 0, 1})
    ->Args({1000, 1, 4})
    ->Args({1000, 0, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
