// The default thread count on real meshes: a mesh case run by the program at
// one thread, at two, and with no thread card (the default the program
// chooses by the size of the grid), each cut to VRX_BENCH_HOURS simulated
// hours (default 3). The default must never take more wall time than one
// thread, nor more than 1.2 times its CPU time without a 1.2-fold wall gain.
//
// Cases (first argument): 0 the river delta (bench/cases/rivers, 12,766
// triangles, most of them a floodplain that is dry at the start), 1 Galveston
// Bay (bench/cases/galveston, 23,653 triangles). VRX_BENCH_CASES=dir takes
// both case folders from dir instead. Second argument: threads (the
// NUM_THREADS card; 0 for none).
//
// Counters: cells (triangles of the mesh), team (threads the run used, from
// its settings summary), steps, outer (outer iterations per step),
// s_per_hour (wall seconds per simulated hour) and cpu_per_hour (user and
// system seconds of the run per simulated hour). Compare the rows of one
// case: wall and CPU of the default against one thread.
//
// VRX_BENCH_EXE runs another build of the program; VRX_BENCH_LIMIT cuts a
// run after that many seconds (default 3600).
//
//   bench_thread_default --benchmark_counters_tabular=true
//   VRX_BENCH_HOURS=1 bench_thread_default --benchmark_filter='case:0/'
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_process.h"

namespace {

namespace fs = std::filesystem;
using vrx::bench::case_cards;
using vrx::bench::env;
using vrx::bench::read_file;
using vrx::bench::diag_step_lines;
using vrx::bench::run_program;
using vrx::bench::RunOutcome;

// Elements of a 2dm mesh.
int mesh_cells(const fs::path& mesh) {
  std::ifstream f(mesh);
  std::string line;
  int n = 0;
  while (std::getline(f, line))
    if (line.rfind("E3T", 0) == 0 || line.rfind("E4Q", 0) == 0) ++n;
  return n;
}

// "    Number of Threads used:     2" of the settings summary; 0 without.
int team_of(const std::string& out) {
  const std::string key = "Number of Threads used:";
  const auto at = out.find(key);
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + key.size());
}

void BM_ThreadDefault(benchmark::State& st) {
  const int which = static_cast<int>(st.range(0));
  const int threads = static_cast<int>(st.range(1));
  const std::string name = which == 0 ? "rivers" : "galveston";
  const fs::path root = env("VRX_BENCH_CASES").empty() ? fs::path(VRX_SOURCE_DIR) / "bench" / "cases"
                                                       : fs::path(env("VRX_BENCH_CASES"));
  const fs::path src = root / name;
  if (!fs::exists(src / (name + ".2dm")) || !fs::exists(src / (name + ".vxcards"))) {
    st.SkipWithError(("no " + name + " case at " + src.string()).c_str());
    return;
  }
  const std::string exe = env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : env("VRX_BENCH_EXE");
  const double limit = env("VRX_BENCH_LIMIT").empty() ? 3600.0 : std::atof(env("VRX_BENCH_LIMIT").c_str());
  const double hours = env("VRX_BENCH_HOURS").empty() ? 3.0 : std::atof(env("VRX_BENCH_HOURS").c_str());
  const fs::path dir = fs::temp_directory_path() / ("vrx_bench_thread_default_" + std::to_string(getpid()) +
                                                    "_" + name + "_" + std::to_string(threads));
  fs::create_directories(dir);
  fs::copy_file(src / (name + ".2dm"), dir / (name + ".2dm"), fs::copy_options::overwrite_existing);
  std::ofstream(dir / (name + ".vxcards")) << case_cards(read_file(src / (name + ".vxcards")), hours, threads);
  double seconds = 0.0, cpu = 0.0, steps = 0.0, iterations = 0.0, at_cap = 0.0;
  int team = 0;
  bool cut = false;
  for (auto _ : st) {
    fs::remove(dir / "VRX_DIAG.txt");
    const RunOutcome r = run_program(exe, name + ".vxcards", dir, limit);
    st.SetIterationTime(r.seconds);
    const std::string out = read_file(dir / "out.txt");
    if (!r.cut && r.exit_code != 0) {
      st.SkipWithError(("the run failed: " + out.substr(0, 600)).c_str());
      fs::remove_all(dir);
      return;
    }
    seconds += r.seconds;
    cpu += r.cpu_seconds;
    cut = cut || r.cut;
    team = team_of(out);
    diag_step_lines(read_file(dir / "VRX_DIAG.txt"), steps, iterations, at_cap);
  }
  const double runs = static_cast<double>(st.iterations());
  st.counters["cells"] = mesh_cells(src / (name + ".2dm"));
  st.counters["team"] = team;
  st.counters["steps"] = steps / runs;
  st.counters["outer"] = steps > 0 ? iterations / steps : 0.0;
  st.counters["s_per_hour"] = cut ? 0.0 : seconds / runs / hours;
  st.counters["cpu_per_hour"] = cut ? 0.0 : cpu / runs / hours;
  st.counters["cut"] = cut ? 1.0 : 0.0;
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_ThreadDefault)
    ->ArgNames({"case", "threads"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
