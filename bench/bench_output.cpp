// Hot paths of the output side on n x n basins of 10 m cells: the flow
// statistics update of every step (every flow field, 10^5 and 10^6 cells,
// 1 and 8 threads; rates in cells per second, ns per cell = 1e9 / rate) and
// one output step of the water-level and velocity groups on 10^6 cells
// (with and without compression); the block plot file of 10^6 cells, in
// bytes written per second, at 1 and 8 threads.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_threads.h"
#include "base/diag.h"
#include "bench_basin.h"
#include "base/run_files.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "output/hotstart.h"
#include "output/output.h"
#include "output/stats.h"
#include "solvers/solve.h"

namespace {

using namespace vrx;

// The basin with moving water and the statistics and output modules set up,
// afresh for every case (`name` and its first `nargs` arguments).
void basin(benchmark::State& st, const char* name, int nargs, int n) {
  if (!bench::case_starts(st, name, nargs)) return;
  bench::basin_setup(n, "output", bench::beach_depth, 60.0f, 1.0f);
  DER_SETUP(flow.iwet, true);
  const int nd = grid_sizes.NCELLS_D;
  for (int i = 1; i <= nd; ++i) {
    flow.u(i) = 0.3f + 1e-4f * (i % 97);
    flow.v(i) = -0.1f + 1e-4f * (i % 89);
    flow.uv(i) = 0.4f;
    flow.dux(i) = 1e-4f * (i % 7);
    flow.duy(i) = 2e-4f * (i % 5);
    flow.dvx(i) = -1e-4f * (i % 3);
    flow.dvy(i) = 3e-5f * (i % 11);
  }
  run_files.flow_path = "/tmp/";
  run_files.flow_base = "bench_output";
  OUT_DEFAULTS();
  HOTSTART_DEFAULTS();
  STAT_DEFAULTS();
  stat_settings.rec[1] = STAT_RECORD{true, 0, 0.0f, 1.0e9f, 60.0f};
  STAT_INIT();
  flow_clock.TIME_SEC8 = 1.0;  // inside the window, never a write time
}

void BM_StatUpdate(benchmark::State& st) {
  basin(st, __func__, 2, static_cast<int>(st.range(0)));
  vrx::bench::threads(st, static_cast<int>(st.range(1)));
  for (auto _ : st) {
    STAT_UDATE_FLOW();
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

void BM_OutputStepWseVel(benchmark::State& st) {
  basin(st, __func__, 1, 1000);
  vrx::bench::threads(st, 8);
  out_settings.xmdf_compression = static_cast<int>(st.range(0));
  for (int k : {1, 2}) {
    out_times.group[k].on = true;
    out_times.group[k].file = "/tmp/bench_output_" + std::to_string(k) + ".h5";
  }
  double t = 0.0;
  for (auto _ : st) {
    st.PauseTiming();
    for (int k : {1, 2}) {
      std::remove(out_times.group[k].file.c_str());
      out_times.group[k].times = {t};
      out_times.group[k].cur = 1;
      out_times.group[k].written = 0;
      out_times.group[k].true_step = -1;
    }
    flow_clock.TIME_HOURS = static_cast<float>(t);
    st.ResumeTiming();
    bool announced = true;
    OUT_XMDF_GLOBAL(announced);
  }
  for (int k : {1, 2}) std::remove(out_times.group[k].file.c_str());
}

void BM_PlotBlockFile(benchmark::State& st) {
  basin(st, __func__, 1, 1000);
  vrx::bench::threads(st, static_cast<int>(st.range(0)));
  out_settings.tecplot_dat = "/tmp/bench_output_plot.dat";
  std::uintmax_t bytes = 0;
  for (auto _ : st) {
    OUT_TECPLOT_DAT();
    bytes += std::filesystem::file_size(out_settings.tecplot_dat);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  std::remove(out_settings.tecplot_dat.c_str());
}

}  // namespace

BENCHMARK(BM_StatUpdate)->Args({316, 1})->Args({316, 8})->Args({1000, 1})->Args({1000, 8})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OutputStepWseVel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK(BM_PlotBlockFile)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

