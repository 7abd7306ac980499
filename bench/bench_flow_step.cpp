// Whole implicit flow steps (clock advance, FLOW_IMP, FLOW_UPDATE) on an
// n x n closed Cartesian basin of 10 m cells, 10 m deep, with moving water:
// the surface starts tilted by 0.1 m across the basin. Default settings
// (GMRES, exponential scheme, subgrid eddy viscosity). Arguments: n, thread
// count. Reported: items = cell-steps (us per cell per step = 1e6 / rate),
// outer iterations per step, and the time of the first step and the mean
// time of the steps after it (ms). VRX_BENCH_STEP_FACTORS=0: every step
// factorises anew at its first solves.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <immintrin.h>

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
  // The first step after the set-up also builds the incomplete factors and
  // touches their memory for the first time; the steps after it show what a
  // long run pays for each step.
  double first_s = 0.0, later_s = 0.0;
  for (auto _ : st) {
    const double t0 = omp_get_wtime();
    if (forget) SOLVER_FORGET_FACTORS();
    bench::basin_flow_step();
    (steps == 0 ? first_s : later_s) += omp_get_wtime() - t0;
    iters += std::min(flow_clock.FLOW_ITER, flow_settings.HYDRO_MAX_ITERATIONS);
    ++steps;
  }
  st.counters["first_step_ms"] = first_s * 1.0e3;
  if (steps > 1) st.counters["later_step_ms"] = later_s * 1.0e3 / double(steps - 1);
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

// A row's sum over positions b..e-1 as the solver forms it (even positions
// into one chain, odd into the other, the two added last), its products
// made by vector multiplies of gathered neighbours. Each lane pair of acc
// holds the two chains; lanes 2 and 3 are not used.
__attribute__((target("avx2"))) float row_sum_gathered(const float* val, const int* idx,
                                                        const float* xs, int b, int e) {
  __m128 acc = _mm_setzero_ps();
  int k = b;
  for (; k + 7 < e; k += 8) {
    const __m256i cols = _mm256_sub_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx + k - 1)), _mm256_set1_epi32(1));
    const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(val + k - 1), _mm256_i32gather_ps(xs, cols, 4));
    const __m128 lo = _mm256_castps256_ps128(p), hi = _mm256_extractf128_ps(p, 1);
    acc = _mm_add_ps(acc, lo);
    acc = _mm_add_ps(acc, _mm_movehl_ps(lo, lo));
    acc = _mm_add_ps(acc, hi);
    acc = _mm_add_ps(acc, _mm_movehl_ps(hi, hi));
  }
  if (k + 3 < e) {
    const __m128i cols = _mm_sub_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(idx + k - 1)), _mm_set1_epi32(1));
    const __m128 p = _mm_mul_ps(_mm_loadu_ps(val + k - 1), _mm_i32gather_ps(xs, cols, 4));
    acc = _mm_add_ps(acc, p);
    acc = _mm_add_ps(acc, _mm_movehl_ps(p, p));
    k += 4;
  }
  float s0 = _mm_cvtss_f32(acc), s1 = _mm_cvtss_f32(_mm_shuffle_ps(acc, acc, 1));
  for (; k + 1 < e; k += 2) {
    s0 += val[k - 1] * xs[idx[k - 1] - 1];
    s1 += val[k] * xs[idx[k] - 1];
  }
  if (k < e) s0 += val[k - 1] * xs[idx[k - 1] - 1];
  return s0 + s1;
}

// Both sweeps of the same triangular solve written out plainly, with the
// rows taken in another order: each row's own sum is that of the solver, so
// every order gives the same bits (checked: `same`). Argument 1 picks the
// order: 0 the plain one; 1 two rows at a time that do not depend on each
// other, from a cursor at the first row not done and a second cursor that
// runs ahead from the first row whose needs are all met; 2 pairs of grid
// lines, the second line `lag` (argument 2) cells behind the first; 3 the
// plain order with every row reading its neighbours from a copy of the
// result, which removes the chain from one row to the next (a bound on
// what any order could reach, not a solve: its `same` is 0); 4 the plain
// order with each row's products formed eight and four at a time from
// gathered neighbours (AVX2), then summed in the solver's two chains in
// their order, so that the bits are the solver's. Reported: order_ms, the
// time to find the order.
void BM_IluSweepOrder(benchmark::State& st) {
  vrx::bench::threads(st, 1);
  if (bench::case_starts(st, "IluTriSolve", 2)) {
    bench::tilted_basin_setup(static_cast<int>(st.range(0)), "flow_step");
    bench::basin_flow_step();
  }
  const int n = grid_sizes.NCELLS, nx = static_cast<int>(st.range(0));
  const int mode = static_cast<int>(st.range(1)), lag = static_cast<int>(st.range(2));
  const ILU_FACTORS& f = solver.ilu;
  const float* val = f.iluval.data();
  const int* idx = f.iluidx.data();
  const int* us = f.iluustart.data();
  std::vector<float> y(static_cast<std::size_t>(n)), x(y.size()), copy(y.size());
  for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = std::sin(0.001f * i);
  auto row_sum = [&](const float* xs, int b, int e) {
    float s0 = 0.0f, s1 = 0.0f;
    int k = b;
    for (; k + 1 < e; k += 2) {
      s0 += val[k - 1] * xs[idx[k - 1] - 1];
      s1 += val[k] * xs[idx[k] - 1];
    }
    if (k < e) s0 += val[k - 1] * xs[idx[k - 1] - 1];
    return s0 + s1;
  };
  float* xp = x.data();
  const float* from = mode == 3 ? copy.data() : xp;
  auto fwd = [&](int i) { xp[i] = y[static_cast<std::size_t>(i)] - row_sum(from, idx[i], us[i]); };
  auto bwd = [&](int i) { xp[i] = (xp[i] - row_sum(from, us[i], idx[i + 1])) * val[i]; };
  auto plain = [&] {
    for (int i = 0; i < n; ++i) fwd(i);
    for (int i = n - 1; i >= 0; --i) bwd(i);
  };
  auto gathered = [&] {
    for (int i = 0; i < n; ++i)
      xp[i] = y[static_cast<std::size_t>(i)] - row_sum_gathered(val, idx, xp, idx[i], us[i]);
    for (int i = n - 1; i >= 0; --i)
      xp[i] = (xp[i] - row_sum_gathered(val, idx, xp, us[i], idx[i + 1])) * val[i];
  };
  if (mode == 4 && !__builtin_cpu_supports("avx2")) {
    st.SkipWithError("order 4 needs a processor with AVX2");
    return;
  }
  plain();
  const std::vector<float> want = x;
  copy = x;
  // Order 1 in the numbering of a sweep (o: the o-th row the sweep reaches).
  auto two_cursors = [n](auto needs) {
    std::vector<unsigned char> done(static_cast<std::size_t>(n), 0);
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(n));
    auto ready = [&](int r) {
      bool ok = true;
      needs(r, [&](int d) { ok = ok && done[static_cast<std::size_t>(d)]; });
      return ok;
    };
    int a = 0, b = -1, next_look = 0;
    while (true) {
      while (a < n && done[static_cast<std::size_t>(a)]) ++a;
      if (a >= n) break;
      order.push_back(a);
      bool pair = false;
      if (b > a && b < n && !done[static_cast<std::size_t>(b)]) {
        pair = ready(b);
      } else if (a >= next_look) {
        b = -1;
        for (int r = a + 1; r < std::min(n, a + 16384) && !pair; ++r)
          if (!done[static_cast<std::size_t>(r)] && ready(r)) b = r, pair = true;
        if (!pair) next_look = a + 64;
      }
      if (pair) {
        order.push_back(b);
        done[static_cast<std::size_t>(b)] = 1;
        ++b;
      }
      done[static_cast<std::size_t>(a)] = 1;
      ++a;
    }
    return order;
  };
  std::vector<int> fo, bo;
  const double t0 = omp_get_wtime();
  if (mode == 1) {
    fo = two_cursors([&](int r, auto&& need) {
      for (int p = idx[r]; p < us[r]; ++p) need(idx[p - 1] - 1);
    });
    bo = two_cursors([&](int o, auto&& need) {
      const int r = n - 1 - o;
      for (int p = us[r]; p < idx[r + 1]; ++p) need(n - idx[p - 1]);
    });
  } else if (mode == 2) {
    for (int j = 0; j + 1 < n / nx; j += 2)
      for (int c = 0; c < nx + lag; ++c) {
        if (c < nx) fo.push_back(j * nx + c);
        if (c >= lag) fo.push_back((j + 1) * nx + c - lag);
      }
    bo = fo;
  }
  for (int& o : bo) o = n - 1 - o;
  st.counters["order_ms"] = (omp_get_wtime() - t0) * 1.0e3;
  if (mode == 2 && static_cast<int>(fo.size()) != n) {
    st.SkipWithError("order 2 needs an even number of grid lines");
    return;
  }
  for (auto _ : st) {
    if (mode == 1 || mode == 2) {
      for (int i : fo) fwd(i);
      for (int i : bo) bwd(i);
    } else if (mode == 4) {
      gathered();
    } else {
      plain();
    }
    benchmark::DoNotOptimize(xp);
  }
  st.counters["same"] = x == want;
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * n);
}

}  // namespace

BENCHMARK(BM_IluSweepOrder)
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({1000, 2, 16})
    ->Args({1000, 2, 64})
    ->Args({1000, 2, 300})
    ->Args({1000, 3, 0})
    ->Args({1000, 4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

