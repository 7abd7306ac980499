// Galveston Bay and its shelf under eight tidal constituents (a user's mesh
// of 23,653 triangles with wide flats that dry), run by the program from the
// case folder: the mesh and control file are copied into a scratch folder,
// the run is cut to VRX_BENCH_HOURS simulated hours (default 24, the case's
// own length) and given the NUM_THREADS card of the argument.
//
// The case folder is VRX_GALVESTON_CASE, by default bench/cases/galveston of
// the source tree. Without it the benchmark is skipped with a message.
//
// Argument: threads (the NUM_THREADS card).
// Counters: steps (step attempts), outer (outer iterations per step, from
// the residual line that the diagnostic file receives per step), at_cap
// (steps that ran to the iteration limit), s_per_day (wall seconds per
// simulated day) and cpu_per_day (user and system seconds of the run per
// simulated day: the figure to compare on a machine shared with other work).
// VRX_BENCH_EXE runs another build of the program; VRX_BENCH_LIMIT cuts a
// run after that many seconds (default 7200).
//
//   bench_galveston --benchmark_counters_tabular=true
//   VRX_BENCH_HOURS=3 bench_galveston --benchmark_filter=threads:1/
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
using vrx::bench::env;
using vrx::bench::read_file;
using vrx::bench::run_program;
using vrx::bench::RunOutcome;
using vrx::bench::diag_step_lines;

// The control file of the case with the run's length and thread count.
std::string cards_of(const std::string& text, double hours, int threads) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = line.substr(0, line.find_first_of(" \t"));
    if (key == "DURATION_RUN" || key == "NUM_THREADS") continue;
    if (key == "END_PARAMETERS")
      out << "DURATION_RUN " << hours << " hrs\nNUM_THREADS " << threads << "\n";
    out << line << "\n";
  }
  return out.str();
}

void BM_Galveston(benchmark::State& st) {
  const int threads = static_cast<int>(st.range(0));
  const fs::path src = env("VRX_GALVESTON_CASE").empty()
                           ? fs::path(VRX_SOURCE_DIR) / "bench" / "cases" / "galveston"
                           : fs::path(env("VRX_GALVESTON_CASE"));
  if (!fs::exists(src / "galveston.2dm") || !fs::exists(src / "galveston.vxcards")) {
    st.SkipWithError(("no galveston case at " + src.string() +
                      " (set VRX_GALVESTON_CASE to the folder of galveston.2dm)").c_str());
    return;
  }
  const std::string exe = env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : env("VRX_BENCH_EXE");
  const double limit = env("VRX_BENCH_LIMIT").empty() ? 7200.0 : std::atof(env("VRX_BENCH_LIMIT").c_str());
  const double hours = env("VRX_BENCH_HOURS").empty() ? 24.0 : std::atof(env("VRX_BENCH_HOURS").c_str());
  const fs::path dir = fs::temp_directory_path() /
                       ("vrx_bench_galveston_" + std::to_string(getpid()) + "_" + std::to_string(threads));
  fs::create_directories(dir);
  fs::copy_file(src / "galveston.2dm", dir / "galveston.2dm", fs::copy_options::overwrite_existing);
  std::ofstream(dir / "galveston.vxcards") << cards_of(read_file(src / "galveston.vxcards"), hours, threads);
  double seconds = 0.0, cpu = 0.0, steps = 0.0, iterations = 0.0, at_cap = 0.0;
  bool cut = false;
  for (auto _ : st) {
    fs::remove(dir / "VRX_DIAG.txt");
    const RunOutcome r = run_program(exe, "galveston.vxcards", dir, limit);
    st.SetIterationTime(r.seconds);
    if (!r.cut && r.exit_code != 0) {
      st.SkipWithError(("the run failed: " + read_file(dir / "out.txt").substr(0, 600)).c_str());
      fs::remove_all(dir);
      return;
    }
    seconds += r.seconds;
    cpu += r.cpu_seconds;
    cut = cut || r.cut;
    diag_step_lines(read_file(dir / "VRX_DIAG.txt"), steps, iterations, at_cap);
  }
  const double runs = static_cast<double>(st.iterations());
  const double days = hours / 24.0;
  st.counters["steps"] = steps / runs;
  st.counters["outer"] = steps > 0 ? iterations / steps : 0.0;
  st.counters["at_cap"] = at_cap / runs;
  st.counters["s_per_day"] = cut ? 0.0 : seconds / runs / days;
  st.counters["cpu_per_day"] = cut ? 0.0 : cpu / runs / days;
  st.counters["cut"] = cut ? 1.0 : 0.0;
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_Galveston)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
