// What the stopping rule's extra tests save. Beyond the floors of the
// rounding noise and the cards' residuals, the flow step's test (1) judges
// the state that leaves an outer iteration (the residuals one contraction on
// from those the iteration measured, row by row for U and V) rather than the
// state that entered it; (2) ends a step whose U and V residuals have
// stopped falling near their floors; (3) ends a step whose residuals barely
// fall over two iterations past half the iteration limit. A case is run
// twice by the program's own entry, each run in a child process of its own:
// as the program runs it, and with one of the three tests off. Each run
// takes the case's own length, or VRX_BENCH_HOURS simulated hours, at one
// thread.
//
// Cases (first argument): 0 the river delta (bench/cases/rivers, 12,766
// triangles, a floodplain that wets once the river has ramped in; 24 h), 1
// Galveston Bay (bench/cases/galveston, 23,653 triangles, tidal flats; 24
// h), 2 the quarter annulus (bench/cases/quarter-annulus, 96 triangles, a
// tide in deep water; 120 h of 30 s steps), 3 the beach of the examples
// (examples/beach, waves, sand, a culvert and wind; 4 h of 60 s steps).
// VRX_BENCH_CASES=dir takes the folders of cases 0-2 from dir instead.
// Test switched off (second argument): 0 the kept state, 1 stalled
// residuals, 2 barely falling residuals.
//
// Counters: steps; outer and outer_off (outer iterations per step with
// every test and with the one off); extra_pct (the outer iterations the runs
// without it take more, in percent); at_cap and at_cap_off (steps that ran
// to the iteration limit); cpu_per_hour and cpu_per_hour_off (user and
// system seconds per simulated hour).
//
//   bench_stop_rule --benchmark_counters_tabular=true
//   VRX_BENCH_HOURS=6 bench_stop_rule --benchmark_filter='case:0'
#include <benchmark/benchmark.h>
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

namespace {

namespace fs = std::filesystem;
using vrx::bench::case_cards;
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

struct Run {
  double cpu_seconds = 0.0, steps = 0.0, iterations = 0.0, at_cap = 0.0;
  int exit_code = -1;
};

// The program run on the control file in dir, in a child process (every
// run starts from the program's own initial state), with every stop test on
// or with test `off` (0-2) off.
Run run_case(const fs::path& dir, const std::string& cards, int off) {
  fs::remove(dir / "VRX_DIAG.txt");
  const vrx::bench::RunOutcome o = vrx::bench::run_child(dir, 1.0e9, [&] {
    vrx::flow_conv.judge_kept_state = off != 0;
    vrx::flow_conv.end_stalled_steps = off != 1;
    vrx::flow_conv.end_slow_steps = off != 2;
    std::string a0 = "vrx2d", a1 = cards;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    const int rc = vrx::MAIN__(2, argv);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    return rc;
  });
  Run r;
  r.cpu_seconds = o.cpu_seconds;
  r.exit_code = o.exit_code;
  diag_step_lines(read_file(dir / "VRX_DIAG.txt"), r.steps, r.iterations, r.at_cap);
  return r;
}

void BM_StopRule(benchmark::State& st) {
  struct Case {
    const char* folder;
    const char* stem;  // of the control file
    const char* mesh;  // the grid file
    bool example;      // under examples/, else bench/cases/
  };
  const Case cases[] = {{"rivers", "rivers", "rivers.2dm", false},
                        {"galveston", "galveston", "galveston.2dm", false},
                        {"quarter-annulus", "qa", "qa.2dm", false},
                        {"beach", "beach", "beach_grid.cart", true}};
  const Case& c = cases[st.range(0)];
  const int off = static_cast<int>(st.range(1));
  const std::string stem = c.stem, mesh = c.mesh, cards = stem + ".vxcards";
  const fs::path root = c.example                         ? fs::path(VRX_SOURCE_DIR) / "examples"
                        : env("VRX_BENCH_CASES").empty() ? fs::path(VRX_SOURCE_DIR) / "bench" / "cases"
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
  // The case's every input file (grid, cell strings, wave model's files,
  // curves); the control file as the runs take it.
  for (const fs::directory_entry& e : fs::directory_iterator(src))
    if (e.is_regular_file() && e.path().filename() != cards)
      fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
  std::ofstream(dir / cards) << case_cards(text, hours, 1);
  Run all_on, one_off;
  for (auto _ : st) {
    const auto t0 = std::chrono::steady_clock::now();
    all_on = run_case(dir, cards, -1);
    st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    one_off = run_case(dir, cards, off);
    for (const Run* r : {&all_on, &one_off})
      if (r->exit_code != 0) {
        st.SkipWithError(("the run failed: " + read_file(dir / "out.txt").substr(0, 600)).c_str());
        fs::remove_all(dir);
        return;
      }
  }
  auto per_step = [](const Run& r) { return r.steps > 0 ? r.iterations / r.steps : 0.0; };
  st.counters["steps"] = all_on.steps;
  st.counters["outer"] = per_step(all_on);
  st.counters["outer_off"] = per_step(one_off);
  st.counters["extra_pct"] = per_step(all_on) > 0 ? 100.0 * (per_step(one_off) / per_step(all_on) - 1.0) : 0.0;
  st.counters["at_cap"] = all_on.at_cap;
  st.counters["at_cap_off"] = one_off.at_cap;
  st.counters["cpu_per_hour"] = all_on.cpu_seconds / hours;
  st.counters["cpu_per_hour_off"] = one_off.cpu_seconds / hours;
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_StopRule)
    ->ArgNames({"case", "off"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
