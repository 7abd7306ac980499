// Text input and output of the wave driver on a 2500 x 2500 grid: parsing
// the depth file and one current field, writing one wave-field record, and
// the per-pass preparation of the local grid (rotation, conditioning,
// structure refresh and node depths, cell classification, node currents).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "coupling/steering.h"
#include "wave/wave_driver.h"

namespace {

constexpr int N = 2500;

std::string folder() {
  static std::string d = [] {
    std::string p = std::filesystem::temp_directory_path() / ("vrx_bench_wave_io_" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return d;
}

// A depth file of N x N cells sloping towards the far side, and a current
// file of one field, written once.
void write_inputs() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string d = folder();
  std::FILE* f = std::fopen((d + "/dep.in").c_str(), "w");
  std::fprintf(f, "%d %d 10.0\n", N, N);
  for (int j = N; j >= 1; --j) {
    for (int i = 1; i <= N; ++i) std::fprintf(f, " %.3f", 20.0 - 0.007 * i + 0.0001 * j);
    std::fputc('\n', f);
  }
  std::fclose(f);
  f = std::fopen((d + "/current.in").c_str(), "w");
  std::fprintf(f, "%d %d\n1\n", N, N);
  for (int j = N; j >= 1; --j) {
    for (int i = 1; i <= N; ++i) std::fprintf(f, " %.3f %.3f", 0.1 + 0.00001 * i, -0.05);
    std::fputc('\n', f);
  }
  std::fclose(f);
}

void read_depth() {
  vrx::wave_units.dep.open(folder() + "/dep.in");
  vrx::WAVE_DEPTH_HEADER();
  vrx::WAVE_DEPTH_READ();
}

void quiet_stdout(bool on) {
  static int saved = -1;
  std::fflush(stdout);
  if (on) {
    saved = dup(1);
    std::FILE* n = std::freopen("/dev/null", "w", stdout);
    (void)n;
  } else if (saved >= 0) {
    dup2(saved, 1);
    close(saved);
    saved = -1;
  }
}

void BM_ParseDepthFile(benchmark::State& state) {
  write_inputs();
  vrx::steering.run_mode = 1;
  const auto bytes = std::filesystem::file_size(folder() + "/dep.in");
  quiet_stdout(true);
  for (auto _ : state) {
    // The grid's storage is laid out once per run; only the parse is timed.
    state.PauseTiming();
    vrx::WAVE_DRIVER_DEFAULTS();
    vrx::wave_units.dep.open(folder() + "/dep.in");
    vrx::WAVE_DEPTH_HEADER();
    state.ResumeTiming();
    vrx::WAVE_DEPTH_READ();
    benchmark::DoNotOptimize(vrx::wave.dep(N, N));
  }
  quiet_stdout(false);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ParseDepthFile)->Unit(benchmark::kMillisecond)->Iterations(2);

// Laying out the data set of a 2500 x 2500 grid (once per run).
void BM_AllocateGrid(benchmark::State& state) {
  for (auto _ : state) {
    vrx::WAVE_DRIVER_DEFAULTS();
    vrx::WAVE_GRID_ALLOCATE(N, N);
    benchmark::DoNotOptimize(vrx::wave.dep(N, N));
  }
}
BENCHMARK(BM_AllocateGrid)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ParseCurrentField(benchmark::State& state) {
  write_inputs();
  vrx::steering.run_mode = 1;
  vrx::WAVE_DRIVER_DEFAULTS();
  quiet_stdout(true);
  read_depth();
  vrx::WAVE_GRID_DATA& w = vrx::wave;
  w.files[2] = folder() + "/current.in";
  w.icur = 2;  // the file is opened again for every pass
  w.itms = 1;
  vrx::wave_build_local(0);
  const auto bytes = std::filesystem::file_size(w.files[2]);
  for (auto _ : state) {
    vrx::WAVE_PASS_FIELDS();
    w.icur = 2;
    benchmark::DoNotOptimize(w.ucur(N, N));
  }
  quiet_stdout(false);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ParseCurrentField)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WriteWaveFieldRecord(benchmark::State& state) {
  write_inputs();
  vrx::steering.run_mode = 1;
  vrx::WAVE_DRIVER_DEFAULTS();
  quiet_stdout(true);
  read_depth();
  vrx::WAVE_GRID_DATA& w = vrx::wave;
  vrx::wave_build_local(0);
  w.nis = w.njs = N;
  for (std::size_t i = 1; i <= w.ivar2.size(); ++i) w.ivar2(i) = 1;
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) {
      w.hs_fld(i, j) = 0.5f + 0.0001f * i;
      w.tp_fld(i, j) = 8.0f;
      w.dir_fld(i, j) = 10.0f;
    }
  const std::string out = folder() + "/wavfld";
  for (auto _ : state) {
    w.wfx(1, 1) = 0;
    vrx::wave_units.wavfld.open(out, false);
    vrx::WAVE_OUT_ASCII();
    vrx::wave_units.wavfld.close();
  }
  quiet_stdout(false);
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(out)) * state.iterations());
}
BENCHMARK(BM_WriteWaveFieldRecord)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PassPreparation(benchmark::State& state) {
  write_inputs();
  vrx::steering.run_mode = 1;
  vrx::WAVE_DRIVER_DEFAULTS();
  quiet_stdout(true);
  read_depth();
  vrx::WAVE_GRID_DATA& w = vrx::wave;
  w.hs_in = 1.0f;
  w.dmin1 = 20.0f;
  int irot = 0;
  for (auto _ : state) {
    w.ipass = 0;
    vrx::WAVE_PASS_RESET();
    vrx::wave_build_local(irot);
    vrx::WAVE_DEPTH_CONDITION();
    vrx::WAVE_STRUCTURE_REFRESH();
    vrx::WAVE_CLASSIFY();
    vrx::wave_node_currents();
    benchmark::DoNotOptimize(w.dnode(2, 2));
    irot = (irot + 1) % 4;
  }
  quiet_stdout(false);
}
BENCHMARK(BM_PassPreparation)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

