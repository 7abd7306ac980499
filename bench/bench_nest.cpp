// Cost of a nested boundary at run time, per boundary cell: a step inside
// the record's window (time interpolation and the gap search along the
// string), and a step at which a parent level enters the window (its
// spatial interpolation to the cells as well). 4000 boundary cells on
// 4-point parent tables into a parent level of 10^6 points; every 50th cell
// has no parent data and is filled along the string.
//   bench_nest --benchmark_filter=BM_Nest
#include <benchmark/benchmark.h>

#include <string>

#include "base/diag.h"
#include "boundary/nest.h"
#include "flow/flow.h"

namespace vrx::bench {
namespace {

constexpr int kCells = 4000;
constexpr int kPoints = 1000000;

struct NestCase {
  int order;
  Array1<float> ptimes;
  Array2<float> plevels;
  Array1<int> cells;
  Array2<int> idx;
  Array2<float> wgt;
  Array1<float> times, wse;
  Array2<float> levels;
  bool started = false;

  explicit NestCase(int u) : order(u) {
    diag_file_data.diag_file = "/dev/null";
    ptimes.assign(static_cast<std::size_t>(u + 1), 0.0f);
    plevels.assign(kPoints, static_cast<std::size_t>(u + 1), 0.0f);
    for (int j = 1; j <= u + 1; ++j)
      for (int p = 1; p <= kPoints; ++p) plevels(p, j) = 0.001f * static_cast<float>(p % 1000) + j;
    cells.assign(kCells);
    idx.assign(5, kCells, 0);
    wgt.assign(4, kCells, 0.0f);
    for (int k = 1; k <= kCells; ++k) {
      cells(k) = k;
      if (k % 50 == 0) continue;  // no parent data
      idx(1, k) = 4;
      const int base = 250 * k;
      const int pts[4] = {base, base + 1, base + 1001, base + 1000};
      for (int i = 0; i < 4; ++i) {
        idx(i + 2, k) = pts[i];
        wgt(i + 1, k) = 0.25f;
      }
    }
    times.assign(static_cast<std::size_t>(u + 1), 0.0f);
    levels.assign(kCells, static_cast<std::size_t>(u + 1), 0.0f);
    wse.assign(kCells, 0.0f);
    flow.iwet.assign(kCells + 1, 1);
  }
  // The parent window holds levels at base, base + 1, ... hours.
  void parent_at(float base) {
    for (int j = 1; j <= order + 1; ++j) ptimes(j) = base + static_cast<float>(j - 1);
  }
  void step(float t) {
    flow_clock.TIME_HOURS = t;
    NEST_WSE_INTERP(order, ptimes, kPoints, plevels, kCells, cells, 4, idx, wgt, order, times, levels, wse, false,
                    "", started, "bench parent");
  }
};

// Steps inside the window: time interpolation and gap fill only.
void BM_NestStepInsideWindow(benchmark::State& st) {
  NestCase c(static_cast<int>(st.range(0)));
  c.parent_at(0.0f);
  c.step(0.25f);
  float t = 0.25f;
  for (auto _ : st) {
    t = t > 0.75f ? 0.25f : t + 0.01f;
    c.step(t);
    benchmark::DoNotOptimize(c.wse.data());
  }
  st.counters["ns_per_cell"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * kCells, benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
}

// Steps at which one parent level enters the window.
void BM_NestStepLevelEntry(benchmark::State& st) {
  NestCase c(static_cast<int>(st.range(0)));
  c.parent_at(0.0f);
  c.step(0.5f);
  float base = 0.0f;
  for (auto _ : st) {
    base += 1.0f;
    c.parent_at(base);
    c.step(base + static_cast<float>(std::max(c.order, 2)) - 1.5f);
    benchmark::DoNotOptimize(c.wse.data());
  }
  st.counters["ns_per_cell"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * kCells, benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
}

BENCHMARK(BM_NestStepInsideWindow)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NestStepLevelEntry)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vrx::bench

