// The surface roller's solver on a 1000 x 1000 wave grid of 2 m cells over a
// plane beach (10 m deep offshore, dry beyond the shoreline), waves at 15
// degrees breaking over the landward half: ns per cell per sweep of the
// whole ROL_SOLVE call (its set-up, copies and stresses included), with the
// sweeps on the plain i-fastest fields and on the j-fastest copies.
// The tolerance is set so that every call stops at sweep 20.
//
//   ./bench/bench_roller
//   OMP_NUM_THREADS=1 ./bench/bench_roller
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "base/diag.h"
#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "wave/wave_grid_data.h"

namespace vrx::bench {
namespace {

constexpr int kN = 1000;

void setup(bool plain) {
  diag_file_data.diag_file.clear();
  STEERING_DEFAULTS();
  ROLLER_DEFAULTS();
  steering_wave = STEERING_WAVE_ARRAYS{};
  flow_settings = FLOW_SETTINGS{};
  wave = WAVE_GRID_DATA{};
  STEERING_DATA& s = steering;
  s.run_mode = 3;
  s.wave_nx = s.wave_ny = kN;
  s.steering_counter = 1;
  s.steering_interval = 3600.0f;
  STEERING_WAVE_ARRAYS& a = steering_wave;
  a.wg_dx.assign(kN, 2.0f);
  a.wg_dy.assign(kN, 2.0f);
  a.wg_xc.assign(kN, 0.0f);
  a.wg_yc.assign(kN, 0.0f);
  for (int i = 1; i <= kN; ++i) a.wg_xc(i) = a.wg_yc(i) = (i - 0.5f) * 2.0f;
  for (Array2<float>* f : {&a.wg_strx, &a.wg_stry, &a.wg_u, &a.wg_v, &a.wg_h, &a.wg_hgt, &a.wg_dirx,
                           &a.wg_diry, &a.wg_diss})
    f->assign(kN, kN, 0.0f);
  const float th = 15.0f * 0.0174532924f;
  for (int j = 1; j <= kN; ++j)
    for (int i = 1; i <= kN; ++i) {
      const float h = 10.0f - 0.011f * i;
      a.wg_h(i, j) = std::max(h, 0.0f);
      a.wg_hgt(i, j) = h > 0.0f ? std::min(1.5f, 0.78f * h) : 0.0f;
      a.wg_dirx(i, j) = std::cos(th);
      a.wg_diry(i, j) = std::sin(th);
      a.wg_diss(i, j) = i > kN / 2 && h > 0.0f ? 5.0f + 0.001f * (j % 17) : 0.0f;
    }
  ROLLER_DATA& r = roller_data;
  r.roller_on = true;
  r.roller_tol = 1.0e10f;
  r.sweep_plain = plain;
  ROLLER_INIT();
}

void BM_RollerSolve(benchmark::State& st) {
  const bool plain = st.range(0) == 0;
  setup(plain);
  std::fflush(stdout);
  std::cout.flush();
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  int sweeps = 0;
  const Array2<float> diss = steering_wave.wg_diss;
  double seconds = 0.0;
  for (auto _ : st) {
    const auto t0 = std::chrono::steady_clock::now();
    ROL_SOLVE();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sweeps += roller_data.last_sweeps;
    // The next call starts from the same state.
    st.PauseTiming();
    steering_wave.wg_strx.assign(kN, kN, 0.0f);
    steering_wave.wg_stry.assign(kN, kN, 0.0f);
    steering_wave.wg_diss = diss;
    st.ResumeTiming();
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  st.SetLabel(plain ? "plain i-fastest" : "j-fastest copies");
  st.counters["ns_per_cell_sweep"] = seconds * 1e9 / (static_cast<double>(sweeps) * kN * kN);
  ROLLER_DEFAULTS();
  steering_wave = STEERING_WAVE_ARRAYS{};
}

BENCHMARK(BM_RollerSolve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vrx::bench

