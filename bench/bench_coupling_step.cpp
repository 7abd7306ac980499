// The coupling's work at every flow step between steering steps on an
// n x n basin of 10 m cells (n = 1000: 10^6 flow cells): the blend in time
// of the last and next wave fields with the ramp (WAVE_BLEND_RAMP), then the
// waves at the flow's depth and wet cells (WAVE_WETDRY), with and without
// the wave mass-flux velocity. Arguments: n, thread count, wave flux (0/1),
// part (0 both, 1 WAVE_EVAL alone, 2 WAVE_WETDRY alone).
// Reported: items = cell-steps (ns per cell per step = 1e9 / rate) and the
// process CPU time per cell-step over all threads (cpu_ns_per_cell), which
// stays meaningful on a loaded machine. Compare with bench_flow_step's
// time per cell-step on the same basin.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <ctime>

#include "bench_threads.h"
#include "bench_basin.h"
#include "coupling/coupling.h"
#include "grid/grid_data.h"

namespace {

using namespace vrx;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The basin between two wave forcings, set up afresh for every case.
void setup(benchmark::State& st) {
  if (!bench::case_starts(st, "WaveEvalWetDry", 4)) return;
  bench::tilted_basin_setup(static_cast<int>(st.range(0)), "coupling_step");
  STEERING_DEFAULTS();
  steering.run_mode = 3;
  steering.wave_present = true;
  steering.last_steer_time = 3600.0f;
  steering.next_steer_time = 7200.0f;
  wave_forcing = WAVE_FORCING{};
  WAVE_FORCING_ALLOC();
  WAVE_FORCING& w = wave_forcing;
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    const float a = 0.3f + 1e-6f * static_cast<float>(i % 1000);
    w.Whgt_last(i) = 1.0f, w.Whgt_next(i) = 1.2f;
    w.Wper_last(i) = 8.0f, w.Wper_next(i) = 9.0f;
    w.wdiss_last(i) = 0.0f, w.wdiss_next(i) = 2.0f;
    w.wbrk_last(i) = 0.0f, w.wbrk_next(i) = 1.0f;
    w.wavestrx_last(i) = 1e-4f, w.wavestrx_next(i) = 2e-4f;
    w.wavestry_last(i) = 0.0f, w.wavestry_next(i) = 1e-5f;
    w.wunitx_last(i) = std::cos(a), w.wunity_last(i) = std::sin(a);
    w.wunitx_next(i) = std::cos(a + 0.1f), w.wunity_next(i) = std::sin(a + 0.1f);
  }
  FLOW_CLOCK& c = flow_clock;
  c.TIME_SEC8 = 5000.0;
  c.TIME_SEC = 5000.0f;
  c.RAMP_FACTOR = 0.8f;
}

void BM_WaveEvalWetDry(benchmark::State& st) {
  setup(st);
  vrx::bench::threads(st, static_cast<int>(st.range(1)));
  flow_settings.WAVE_FLUX = st.range(2) != 0;
  const int part = static_cast<int>(st.range(3));
  const double cpu0 = cpu_seconds();
  for (auto _ : st) {
    if (part != 2) WAVE_EVAL();
    if (part != 1) WAVE_WETDRY();
    benchmark::ClobberMemory();
  }
  const double cells = double(st.iterations()) * grid_sizes.NCELLS;
  st.SetItemsProcessed(static_cast<int64_t>(cells));
  st.counters["cpu_ns_per_cell"] = cells > 0 ? 1e9 * (cpu_seconds() - cpu0) / cells : 0.0;
}

}  // namespace

BENCHMARK(BM_WaveEvalWetDry)
    ->Args({1000, 1, 0, 0})
    ->Args({1000, 8, 0, 0})
    ->Args({1000, 1, 1, 0})
    ->Args({1000, 8, 1, 0})
    ->Args({1000, 1, 0, 1})
    ->Args({1000, 8, 0, 1})
    ->Args({1000, 1, 0, 2})
    ->Args({1000, 8, 0, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

