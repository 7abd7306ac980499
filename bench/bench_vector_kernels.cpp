// Bandwidth of the solvers' vector kernels, the matrix-vector product on the
// five-point stencil and the ILU triangular solve, against a plain triad of
// the same length (the bandwidth attainable at that working set) and a triad
// far larger than the caches (main memory).
//   bench_vector_kernels --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <omp.h>

#include <string>
#include <vector>

#include "bench_threads.h"
#include "bench_grid.h"
#include "base/diag.h"
#include "solvers/solve.h"
#include "solvers/solver_internal.h"
#include "solvers/solver_routines.h"
#include "solvers/vector_kernels.h"

namespace vrx::bench {
namespace {

struct Vectors {
  std::vector<float> x, y, z;
  explicit Vectors(int n) : x(n, 1.0f), y(n, 0.5f), z(n, 0.25f) {}
};

void finish(benchmark::State& st, double bytes_per_call, int nt) {
  st.SetBytesProcessed(static_cast<int64_t>(bytes_per_call * static_cast<double>(st.iterations())));
  st.SetLabel("threads=" + std::to_string(nt));
}

#define VRX_KERNEL_BENCH(NAME, BYTES, CALL)                  \
  void NAME(benchmark::State& st) {                          \
    const int n = static_cast<int>(st.range(0));             \
    const int nt = static_cast<int>(st.range(1));            \
    vrx::bench::threads(st, nt);                             \
    Vectors v(n);                                            \
    float sink = 0.0f;                                       \
    for (auto _ : st) {                                      \
      CALL;                                                  \
      benchmark::DoNotOptimize(sink);                        \
      benchmark::ClobberMemory();                            \
    }                                                        \
    finish(st, (BYTES) * static_cast<double>(n), nt);        \
  }

void triad(int n, float* a, const float* b, const float* c) {
#pragma omp parallel for simd schedule(static)
  for (int i = 0; i < n; ++i) a[i] = b[i] + 0.5f * c[i];
}

VRX_KERNEL_BENCH(BM_Triad, 12.0, triad(n, v.x.data(), v.y.data(), v.z.data()))
VRX_KERNEL_BENCH(BM_ADBK, 8.0, sink += ADBK(n, v.x.data(), v.y.data()))
VRX_KERNEL_BENCH(BM_ADAK, 4.0, sink += ADAK(n, v.x.data()))
VRX_KERNEL_BENCH(BM_AESMBPAK, 12.0, AESMBPAK(n, 1.0e-7f, v.y.data(), v.x.data()))
VRX_KERNEL_BENCH(BM_AEAPBK, 12.0, AEAPBK(n, v.x.data(), v.z.data()))
VRX_KERNEL_BENCH(BM_AESMAK, 8.0, AESMAK(n, 0.9999999f, v.x.data()))

// The operator product of the Krylov solvers, y = ap x - sum acoef x(nb),
// with the general neighbour sum (range(2) = 0) or the fixed four-term sum
// of five-point grids (1): reads acoef (16 B), cell2cell (16 B), ncface
// (general sum only), ap and x (4 B each) and writes y (4 B) per cell.
void BM_Matvec(benchmark::State& st) {
  const int nx = static_cast<int>(st.range(0));
  const int nt = static_cast<int>(st.range(1));
  vrx::bench::threads(st, nt);
  make_grid(nx, nx);
  BenchSystem s = make_system(nx, true);
  const solver_detail::GridView g = solver_detail::grid_view();
  const int n = g.n;
  std::vector<float> ap(n, 4.01f), x(g.nd, 1.0f), y(n);
  const float* a = s.acoef.data();
  const bool five = st.range(2) != 0;
  for (auto _ : st) {
    float* yy = y.data();
    const float* xx = x.data();
    const float* app = ap.data();
    if (five) {
#pragma omp parallel for schedule(static)
      for (int i = 0; i < n; ++i)
        yy[i] = app[i] * xx[i] - solver_detail::neighbour_sum4(g.c2c, a, xx, i);
    } else {
#pragma omp parallel for schedule(static)
      for (int i = 0; i < n; ++i) yy[i] = app[i] * xx[i] - solver_detail::neighbour_sum(g, a, xx, i);
    }
    benchmark::ClobberMemory();
  }
  finish(st, (five ? 44.0 : 48.0) * n, nt);
  st.SetLabel(std::string(five ? "five-point" : "general") + " threads=" + std::to_string(nt));
}

// One application of the ILU preconditioner (serial by nature): reads the
// factors (about 4 + 8 B per stored entry) and x, writes x.
void BM_IluTrisolve(benchmark::State& st) {
  const int nx = static_cast<int>(st.range(0));
  const int nt = static_cast<int>(st.range(1));
  vrx::bench::threads(st, nt);
  diag_file_data.diag_file = "/dev/null";
  make_grid(nx, nx);
  SOLVER_DEFAULTS();
  SOLVER_INIT();
  BenchSystem s = make_system(nx, true);
  const int n = grid_sizes.NCELLS;
  Array1<float> ap(n, 4.01f);
  COEF2CSR(s.acoef, ap);
  int ierr = 0;
  ILUTP(n, ierr);
  const double entries = solver.ilu.iluidx(n + 1) - 1;
  std::vector<float> x(n, 1.0f);
  for (auto _ : st) {
    ILU_TRISOLVE(n, x.data(), x.data());
    benchmark::ClobberMemory();
  }
  finish(st, 8.0 * entries + 12.0 * n, nt);
}

// The factorisation of the pressure-like (range(2) = 1) or the
// convection-diffusion system with the GMRES fill; the first (allocating)
// factorisation is not timed.
void ILUTP_time(benchmark::State& st) {
  const int nx = static_cast<int>(st.range(0));
  vrx::bench::threads(st, static_cast<int>(st.range(1)));
  const bool pressure = st.range(2) != 0;
  diag_file_data.diag_file = "/dev/null";
  make_grid(nx, nx);
  SOLVER_DEFAULTS();
  SOLVER_INIT();
  BenchSystem s = make_system(nx, pressure);
  Array1<float> ap(grid_sizes.NCELLS, pressure ? 4.01f : 5.5f);
  COEF2CSR(s.acoef, ap);
  int ierr = 0;
  ILUTP(grid_sizes.NCELLS, ierr);
  for (auto _ : st) ILUTP(grid_sizes.NCELLS, ierr);
  st.SetLabel(std::string(pressure ? "pressure" : "convection") +
              " threads=" + std::to_string(st.range(1)));
}

// The factorisation (range(3) = 0) or one application of the factors (1)
// of the pressure-like system with the pipelined loop forced (range(2) = 1)
// or the serial loop (-1), by thread count: the scaling of the pipelines.
void BM_IluPipeline(benchmark::State& st) {
  const int nx = static_cast<int>(st.range(0));
  const int nt = static_cast<int>(st.range(1));
  vrx::bench::threads(st, nt);
  diag_file_data.diag_file = "/dev/null";
  make_grid(nx, nx);
  SOLVER_DEFAULTS();
  SOLVER_INIT();
  solver.ilu.pipeline = static_cast<int>(st.range(2));
  const bool factorise = st.range(3) == 0;
  BenchSystem s = make_system(nx, true);
  const int n = grid_sizes.NCELLS;
  Array1<float> ap(n, 4.01f);
  COEF2CSR(s.acoef, ap);
  int ierr = 0;
  ILUTP(n, ierr);
  std::vector<float> x(n, 1.0f);
  for (auto _ : st) {
    if (factorise)
      ILUTP(n, ierr);
    else
      ILU_TRISOLVE(n, x.data(), x.data());
    benchmark::ClobberMemory();
  }
  st.SetLabel(std::string(factorise ? "ILUTP" : "ILU_TRISOLVE") +
              (st.range(2) > 0 ? " pipelined" : " serial") + " threads=" + std::to_string(nt));
}

void vec_args(benchmark::internal::Benchmark* b) {
  const int all = omp_get_max_threads();
  for (int n : {250000, 1000000, 32000000})
    for (int nt : {1, all}) b->Args({n, nt});
}
void grid_args(benchmark::internal::Benchmark* b) {
  const int all = omp_get_max_threads();
  for (int nx : {500, 1000})
    for (int nt : {1, all}) b->Args({nx, nt});
}
void grid_args_2(benchmark::internal::Benchmark* b) {
  const int all = omp_get_max_threads();
  for (int nx : {500, 1000})
    for (int nt : {1, all})
      for (int v : {1, 0}) b->Args({nx, nt, v});
}

BENCHMARK(BM_Triad)->Apply(vec_args)->UseRealTime();
BENCHMARK(BM_ADBK)->Apply(vec_args)->UseRealTime();
BENCHMARK(BM_ADAK)->Apply(vec_args)->UseRealTime();
BENCHMARK(BM_AESMBPAK)->Apply(vec_args)->UseRealTime();
BENCHMARK(BM_AEAPBK)->Apply(vec_args)->UseRealTime();
BENCHMARK(BM_AESMAK)->Apply(vec_args)->UseRealTime();
BENCHMARK(BM_Matvec)->Apply(grid_args_2)->UseRealTime();
BENCHMARK(BM_IluTrisolve)->Apply(grid_args)->UseRealTime();
BENCHMARK(BM_IluPipeline)
    ->Apply([](benchmark::internal::Benchmark* b) {
      const int all = omp_get_max_threads();
      for (int what : {0, 1})
        for (int mode : {1, -1})
          for (int nt : {1, 2, 4, all}) b->Args({1000, nt, mode, what});
    })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ILUTP_time)->Apply(grid_args_2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vrx::bench

