// Hot paths of the flow set-up half, on a 1000 x 1000 basin of 10 m cells
// with a beach sloping up to land in the east (about 10 % dry): the wet/dry
// pass (both narrow-channel forms), friction (current only and one fitted
// wave-current model), eddy viscosity (SUBGRID and MIXING-LENGTH) and the
// level shift; the wall distance of the mixing length, pruned against the
// plain search, on a 200 x 200 basin. Arguments: the thread count.
// Rates are reported as cells per second; ns per cell = 1e9 / rate.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_threads.h"
#include "base/diag.h"
#include "bench_basin.h"
#include "base/run_files.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "interp/interp.h"
#include "solvers/solve.h"

namespace {

using namespace vrx;

std::vector<float> wave_h, wave_orb, wave_per, wave_dir, wave_diss;

// An n x n basin through the grid reader, the flow and friction modules set
// up as a run would: afresh for every case (`name` and the thread count), so
// that no case measures what an earlier one left.
void basin(benchmark::State& st, const std::string& name, int n) {
  if (!bench::case_starts(st, name, 1)) return;
  bench::basin_setup(n, "flow", bench::beach_depth, 60.0f, 1.0f);
  FRIC_INIT();
  const int nd = grid_sizes.NCELLS_D;
  for (int i = 1; i <= nd; ++i) {
    flow.u(i) = 0.3f + 1e-4f * (i % 97);
    flow.v(i) = -0.1f + 1e-4f * (i % 89);
    flow.dux(i) = 1e-4f * (i % 7);
    flow.duy(i) = 2e-4f * (i % 5);
    flow.dvx(i) = -1e-4f * (i % 3);
    flow.dvy(i) = 3e-5f * (i % 11);
  }
  flow.dwall.assign(static_cast<std::size_t>(nd), 1.0e8f);
  FRIC_EVAL();
  wave_h.assign(nd, 1.0f);
  wave_orb.assign(nd, 0.4f);
  wave_per.assign(nd, 8.0f);
  wave_dir.assign(nd, 0.3f);
  wave_diss.assign(nd, 20.0f);
}

void set_threads(benchmark::State& st) { vrx::bench::threads(st, static_cast<int>(st.range(0))); }
void per_cell(benchmark::State& st) {
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

void BM_WetDry(benchmark::State& st, bool narrow) {
  basin(st, std::string(__func__) + std::to_string(narrow), 1000);
  set_threads(st);
  flow_settings.NARROW_CHANNELS = narrow;
  flow_settings.TURBULENCE_MODEL = 5;
  for (auto _ : st) FLOW_WETDRY(0);
  per_cell(st);
}
void BM_WetDryNarrowOff(benchmark::State& st) { BM_WetDry(st, false); }
void BM_WetDryNarrowOn(benchmark::State& st) { BM_WetDry(st, true); }

void BM_FricEval(benchmark::State& st, int model) {
  basin(st, std::string(__func__) + std::to_string(model), 1000);
  set_threads(st);
  if (model > 0) {
    flow_hooks.run_mode = [] { return 3; };
    flow_hooks.wave_fields = [] {
      FLOW_WAVE_FIELDS f;
      f.Whgt = wave_h.data();
      f.Worb = f.Worbrep = wave_orb.data();
      f.Wper = wave_per.data();
      f.Wang = wave_dir.data();
      f.wdiss = wave_diss.data();
      return f;
    };
    fric.WAVECURRENT_MODEL = model;
    FRIC_COEF_SET();
  }
  for (auto _ : st) FRIC_EVAL();
  flow_hooks.run_mode = nullptr;
  flow_hooks.wave_fields = nullptr;
  per_cell(st);
}
void BM_FricEvalCurrentOnly(benchmark::State& st) { BM_FricEval(st, 0); }
void BM_FricEvalWaveCurrentF84(benchmark::State& st) { BM_FricEval(st, 5); }

void BM_EddyVis(benchmark::State& st, int model) {
  basin(st, std::string(__func__) + std::to_string(model), 1000);
  set_threads(st);
  flow_settings.TURBULENCE_MODEL = model;
  if (model == 4) FLOW_WETDRY_AUX(flow.dwall);
  for (auto _ : st) FLOW_EDDYVIS();
  flow_settings.TURBULENCE_MODEL = 5;
  per_cell(st);
}
void BM_EddyVisSubgrid(benchmark::State& st) { BM_EddyVis(st, 5); }
void BM_EddyVisMixingLength(benchmark::State& st) { BM_EddyVis(st, 4); }

void BM_FlowUpdate(benchmark::State& st) {
  basin(st, __func__, 1000);
  set_threads(st);
  for (auto _ : st) FLOW_UPDATE();
  per_cell(st);
}

void BM_WallDistance(benchmark::State& st, bool pruned) {
  basin(st, std::string(__func__) + std::to_string(pruned), 200);
  set_threads(st);
  for (auto _ : st) {
    if (pruned) FLOW_WETDRY_AUX(flow.dwall);
    else FLOW_WETDRY_AUX_BRUTE(flow.dwall);
  }
  per_cell(st);
}
void BM_WallDistancePruned(benchmark::State& st) { BM_WallDistance(st, true); }
void BM_WallDistanceBrute(benchmark::State& st) { BM_WallDistance(st, false); }

BENCHMARK(BM_WetDryNarrowOff)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WetDryNarrowOn)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FricEvalCurrentOnly)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FricEvalWaveCurrentF84)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EddyVisSubgrid)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EddyVisMixingLength)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlowUpdate)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WallDistancePruned)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WallDistanceBrute)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

