// What the stopping rule's reckoning of the kept state saves: the flow
// step's test judges the state that leaves an outer iteration (the
// residuals one contraction on from those the iteration measured, row by
// row for U and V) rather than the state that entered it. A mesh case is
// run twice by the program's own entry, each run in a child process of its
// own: as the program runs it, and with the reckoning off (the test judges
// the residuals as they stand). Each run takes the case's own length, or
// VRX_BENCH_HOURS simulated hours, at one thread.
//
// Cases (argument): 0 the river delta (bench/cases/rivers, 12,766
// triangles, a floodplain that wets once the river has ramped in; 24 h), 1
// Galveston Bay (bench/cases/galveston, 23,653 triangles, tidal flats; 24
// h), 2 the quarter annulus (bench/cases/quarter-annulus, 96 triangles, a
// tide in deep water; 120 h of 30 s steps). VRX_BENCH_CASES=dir takes the
// case folders from dir instead.
//
// Counters: steps; outer and outer_plain (outer iterations per step with
// the reckoning and without it); extra_pct (the outer iterations the runs
// without the reckoning take more, in percent); at_cap and at_cap_plain
// (steps that ran to the iteration limit); cpu_per_hour and
// cpu_per_hour_plain (user and system seconds per simulated hour).
//
//   bench_stop_rule --benchmark_counters_tabular=true
//   VRX_BENCH_HOURS=6 bench_stop_rule --benchmark_filter='case:0'
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bench_process.h"
#include "flow/flow_imp.h"
#include "program/main_program.h"

#ifndef VRX_SOURCE_DIR
#define VRX_SOURCE_DIR "."
#endif

namespace {

namespace fs = std::filesystem;
using vrx::bench::diag_step_lines;
using vrx::bench::env;
using vrx::bench::read_file;

// The case's own run length in hours (its DURATION_RUN card, in hours).
double hours_of(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string key;
    double value = 0.0;
    if ((l >> key >> value) && key == "DURATION_RUN") return value;
  }
  return 24.0;
}

// The control file of the case with the run's length, its output at the end
// of the run only, and one thread.
std::string cards_of(const std::string& text, double hours) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = line.substr(0, line.find_first_of(" \t"));
    if (key == "DURATION_RUN" || key == "NUM_THREADS" || key == "TIME_LIST_1") continue;
    if (key == "END_PARAMETERS")
      out << "DURATION_RUN " << hours << " hrs\nTIME_LIST_1 1 " << hours << " " << hours
          << " 1.0 hrs\nNUM_THREADS 1\n";
    out << line << "\n";
  }
  return out.str();
}

struct Run {
  double cpu_seconds = 0.0, steps = 0.0, iterations = 0.0, at_cap = 0.0;
  int exit_code = -1;
};

// The program run on the control file in dir, in a child process (every
// run starts from the program's own initial state), with the stop test's
// reckoning of the kept state on or off.
Run run_case(const fs::path& dir, const std::string& cards, bool judge_kept_state) {
  fs::remove(dir / "VRX_DIAG.txt");
  const pid_t p = fork();
  if (p == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    vrx::flow_conv.judge_kept_state = judge_kept_state;
    std::string a0 = "vrx2d", a1 = cards;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    const int rc = vrx::MAIN__(2, argv);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(rc);
  }
  Run r;
  int status = 0;
  struct rusage ru {};
  if (p < 0 || wait4(p, &status, 0, &ru) != p) return r;
  r.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  diag_step_lines(read_file(dir / "VRX_DIAG.txt"), r.steps, r.iterations, r.at_cap);
  return r;
}

void BM_StopRule(benchmark::State& st) {
  struct Case {
    const char* folder;
    const char* stem;  // of the mesh and control files
  };
  const Case cases[] = {{"rivers", "rivers"}, {"galveston", "galveston"}, {"quarter-annulus", "qa"}};
  const Case& c = cases[st.range(0)];
  const std::string stem = c.stem, mesh = stem + ".2dm", cards = stem + ".vxcards";
  const fs::path root = env("VRX_BENCH_CASES").empty() ? fs::path(VRX_SOURCE_DIR) / "bench" / "cases"
                                                       : fs::path(env("VRX_BENCH_CASES"));
  const fs::path src = root / c.folder;
  if (!fs::exists(src / mesh) || !fs::exists(src / cards)) {
    st.SkipWithError(("no " + std::string(c.folder) + " case at " + src.string()).c_str());
    return;
  }
  const std::string text = read_file(src / cards);
  const double hours =
      env("VRX_BENCH_HOURS").empty() ? hours_of(text) : std::atof(env("VRX_BENCH_HOURS").c_str());
  const fs::path dir =
      fs::temp_directory_path() / ("vrx_bench_stop_rule_" + std::to_string(getpid()) + "_" + stem);
  fs::create_directories(dir);
  fs::copy_file(src / mesh, dir / mesh, fs::copy_options::overwrite_existing);
  std::ofstream(dir / cards) << cards_of(text, hours);
  Run kept, plain;
  for (auto _ : st) {
    const auto t0 = std::chrono::steady_clock::now();
    kept = run_case(dir, cards, true);
    st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    plain = run_case(dir, cards, false);
    for (const Run* r : {&kept, &plain})
      if (r->exit_code != 0) {
        st.SkipWithError(("the run failed: " + read_file(dir / "out.txt").substr(0, 600)).c_str());
        fs::remove_all(dir);
        return;
      }
  }
  auto per_step = [](const Run& r) { return r.steps > 0 ? r.iterations / r.steps : 0.0; };
  st.counters["steps"] = kept.steps;
  st.counters["outer"] = per_step(kept);
  st.counters["outer_plain"] = per_step(plain);
  st.counters["extra_pct"] = per_step(kept) > 0 ? 100.0 * (per_step(plain) / per_step(kept) - 1.0) : 0.0;
  st.counters["at_cap"] = kept.at_cap;
  st.counters["at_cap_plain"] = plain.at_cap;
  st.counters["cpu_per_hour"] = kept.cpu_seconds / hours;
  st.counters["cpu_per_hour_plain"] = plain.cpu_seconds / hours;
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_StopRule)
    ->ArgName("case")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
