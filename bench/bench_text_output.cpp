// The text outputs of a whole run, by the program: a lake at rest on a
// Cartesian grid of 200 x 200 cells of 10 m, 10 m deep, steps of 60 s, the
// water level and the currents written every minute. Each case runs the
// lake for 50, 150 and 200 minutes (50, 150 and 200 records) twice: with the
// super files and the Tecplot files on (and the XMDF files, which every run
// writes), and with the XMDF files only; one thread.
//
// Counters (CPU seconds, user and system, of the program's runs):
//   text_cpu_s, xmdf_cpu_s   the run of 200 records with the text outputs on
//                            and with the XMDF files only
//   ratio                    text_cpu_s / xmdf_cpu_s
//   first50_s, last50_s      what the text outputs add to records 1-50 and to
//                            records 151-200: (text - xmdf) of 50 records, and
//                            the growth of (text - xmdf) from 150 to 200
//   growth                   last50_s / first50_s (1 when a record costs the
//                            same whatever the files already hold)
//
// VRX_BENCH_EXE runs another build of the program (a reference build for the
// figures before a change); VRX_BENCH_LIMIT cuts a run after that many
// seconds (default 1800).
//
//   bench_text_output --benchmark_counters_tabular=true
//   VRX_BENCH_EXE=/path/to/old/vrx2d bench_text_output --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_process.h"

namespace {

namespace fs = std::filesystem;
using vrx::bench::env;
using vrx::bench::read_file;
using vrx::bench::run_program;
using vrx::bench::RunOutcome;

constexpr int kCells = 200;

void write_grid(const fs::path& dir) {
  std::ofstream s(dir / "lake.cart");
  s << "GRID_VERSION 1.0\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0.0 'm'\nGRID_ORIGIN_Y 0.0 'm'\n"
    << "GRID_NUMBER_CELLS_X " << kCells << "\nGRID_NUMBER_CELLS_Y " << kCells << "\n"
    << "GRID_RESOLUTION_X 10.0 m\nGRID_RESOLUTION_Y 10.0 m\nGRID_DEPTHS_BEGIN\n";
  for (long i = 0; i < static_cast<long>(kCells) * kCells; ++i) s << "10.0\n";
  s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
  for (long i = 0; i < static_cast<long>(kCells) * kCells; ++i) s << "1\n";
  s << "GRID_ACTIVITY_END\n";
}

void write_cards(const fs::path& dir, int minutes, bool text) {
  std::ofstream s(dir / "lake.vxcards");
  s << "VRX_VERSION 5.0\nGRID_FILE lake.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN " << minutes
    << " min\nDURATION_RAMP 0.0 hrs\nMANNINGS_N_CONSTANT 0.025\nNUM_THREADS 1\n"
    << "TIME_LIST_1 1 1 " << minutes << " 1 min\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n";
  if (text) s << "GLOBAL_SUPER_FILES ON\nGLOBAL_TECPLOT_FILES ON\n";
  s << "END_PARAMETERS\n";
}

void BM_TextOutputRecords(benchmark::State& st) {
  const std::string exe = env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : env("VRX_BENCH_EXE");
  const double limit = env("VRX_BENCH_LIMIT").empty() ? 1800.0 : std::atof(env("VRX_BENCH_LIMIT").c_str());
  const fs::path dir = fs::temp_directory_path() / ("vrx_bench_text_" + std::to_string(getpid()));
  fs::create_directories(dir);
  write_grid(dir);
  // CPU seconds of a run of `minutes` records, with the text outputs or not;
  // each run in a folder cleared of the last one's outputs.
  bool failed = false;
  auto cpu = [&](int minutes, bool text) {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != "lake.cart") fs::remove_all(e.path());
    write_cards(dir, minutes, text);
    const RunOutcome r = run_program(exe, "lake.vxcards", dir, limit);
    if (r.cut || r.exit_code != 0) {
      if (!failed) st.SkipWithError(("the run failed: " + read_file(dir / "out.txt").substr(0, 600)).c_str());
      failed = true;
    }
    return r.cpu_seconds;
  };
  double text200 = 0.0, xmdf200 = 0.0, first = 0.0, last = 0.0, wall = 0.0;
  for (auto _ : st) {
    const auto t0 = std::chrono::steady_clock::now();
    const double t50 = cpu(50, true), x50 = cpu(50, false);
    const double t150 = cpu(150, true), x150 = cpu(150, false);
    text200 = cpu(200, true);
    xmdf200 = cpu(200, false);
    first = t50 - x50;
    last = (text200 - xmdf200) - (t150 - x150);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    st.SetIterationTime(wall);
    if (failed) break;
  }
  st.counters["text_cpu_s"] = text200;
  st.counters["xmdf_cpu_s"] = xmdf200;
  st.counters["ratio"] = xmdf200 > 0.0 ? text200 / xmdf200 : 0.0;
  st.counters["first50_s"] = first;
  st.counters["last50_s"] = last;
  st.counters["growth"] = first > 0.0 ? last / first : 0.0;
  fs::remove_all(dir);
}

BENCHMARK(BM_TextOutputRecords)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
