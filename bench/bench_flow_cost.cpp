// The flow step's cost on the shared meshes against a reference build of the
// program, at the same answers. A case is run for a simulated day at one
// thread by the program under test and by the reference program, back to
// back (test, reference, and again for each further pair), each in its own
// scratch folder; then the two runs' level and current outputs (every hour
// of the case's own output list) are compared node by node over the nodes
// wet in both (tools/compare_runs.py).
//
// The reference program is VRX_BENCH_REF_EXE (tools/bench_flow_cost.sh
// builds it from a given commit and runs this benchmark); without it the
// benchmark is skipped with a message. VRX_BENCH_EXE runs another build of
// the program under test; VRX_BENCH_HOURS cuts the runs to that many
// simulated hours (default 24; the quarter annulus 120); VRX_BENCH_PAIRS
// runs that many pairs (default 1; the CPU figures are the medians of the
// pairs' ratios);
// VRX_BENCH_CASES=dir takes the case folders from dir instead of
// bench/cases. VRX_BENCH_TOGETHER=1 runs the two programs of a pair at the
// same time instead of one after the other: on a machine that others load
// unevenly, both then meet the same load (it needs two free cores).
//
// Cases (argument): 0 the river delta (bench/cases/rivers, 12,766
// triangles, a floodplain that wets as the river ramps in), 1 Galveston Bay
// (bench/cases/galveston, 23,653 triangles, tidal flats under eight
// constituents), 2 the quarter annulus (bench/cases/quarter-annulus, 96
// triangles whose beds all differ, every face a drowned bed step, an M2
// tide at 30 s steps; run for its whole 120 hours unless VRX_BENCH_HOURS
// says otherwise, as a day of it takes a fraction of a second). Cases whose
// fronts move through the whole run (written by tools/drying_cases.py,
// which says what each holds): 3 and 4 two basins parted by a sill under a
// tide, the west one a flat that floods and drains, on a Cartesian and a
// telescoping grid at 300 s steps (bench/cases/sill-cartesian,
// sill-telescoping, a day); 5 a closed bowl whose water swings across it
// at 30 s steps (bench/cases/bowl, 2 hours); 6 a river rising and falling
// over dry bed steps on a mesh of alternating triangles at 300 s steps
// (bench/cases/cascade-alternating, its first 8 hours: the flood up and
// down again, where the front's surges off the steps cut the steps to
// 19 s). Every file of a case's folder
// is copied into the run folders.
//
// Counters: cpu_per_day and ref_cpu_per_day (user and system seconds per
// simulated day), cpu_ratio (test over reference, the median of the
// pairs), ratio_lo and ratio_hi (the lowest and highest of the pairs'
// ratios, their spread), outer and ref_outer (outer iterations per step taken, those of
// failed and retaken attempts included), at_cap and ref_at_cap (steps that
// ran to the iteration limit), held and ref_held (steps taken again with
// their flood front held), dlevel_mm (the
// largest level difference at any output and node, mm), dcurrent_mm_s and
// dspeed_mm_s (the largest difference of a current component and of the
// current speed, mm/s).
//
// The outer iterations are read from the residual line each step attempt
// writes to the diagnostic file, the iterations of the attempt as a whole.
// A build that counted its iterations again from 1 after opening cells
// within a step (d33d361 up to the change that opened them within the
// iterations) wrote only the last such count there: for it the figure
// falls short.
//
//   VRX_BENCH_REF_EXE=/path/to/reference/vrx2d bench_flow_cost --benchmark_counters_tabular=true
//   tools/bench_flow_cost.sh 8d98ad0
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"

namespace {

namespace fs = std::filesystem;
using vrx::bench::diag_step_lines;
using vrx::bench::env;
using vrx::bench::read_file;

// The control file of a case with its run length and one thread; its own
// output times stay.
std::string cards_of(const std::string& text, double hours) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = line.substr(0, line.find_first_of(" \t"));
    if (key == "DURATION_RUN" || key == "NUM_THREADS") continue;
    if (key == "END_PARAMETERS") out << "DURATION_RUN " << hours << " hrs\nNUM_THREADS 1\n";
    out << line << "\n";
  }
  return out.str();
}

struct Run {
  double cpu = 0.0, steps = 0.0, iterations = 0.0, at_cap = 0.0, held = 0.0;
};

// The figure after `head` on the first line of `text` that holds it; 0
// where none does.
double figure_after(const std::string& text, const std::string& head) {
  const auto at = text.find(head);
  return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + head.size());
}

// One run of exe in dir; false (with the reason in `why`) when it failed.
bool run_in(const std::string& exe, const fs::path& dir, const std::string& cards, Run& r,
            std::string& why) {
  fs::remove(dir / "VRX_DIAG.txt");
  const vrx::bench::RunOutcome o = vrx::bench::run_program(exe, cards, dir, 1.0e9);
  if (o.exit_code != 0) {
    why = exe + " failed: " + read_file(dir / "out.txt").substr(0, 600);
    return false;
  }
  r = Run{};
  r.cpu = o.cpu_seconds;
  const std::string diag = read_file(dir / "VRX_DIAG.txt");
  diag_step_lines(diag, r.steps, r.iterations, r.at_cap);
  // The steps the run took (its attempts where the end report is missing),
  // and those taken again with their front held, as its end report gives
  // them.
  if (const auto at = diag.find("Steps at the iteration limit:"); at != std::string::npos)
    r.steps = figure_after(diag.substr(at), " of ");
  r.held = figure_after(diag, "Steps taken again with their flood front held:");
  return true;
}

// The largest level (mm), current component and speed (cm/s) differences
// of the two runs, from the last line of tools/compare_runs.py; false when
// the comparison could not be made.
bool compare(const fs::path& run, const fs::path& ref, const std::string& stem, double& dl,
             double& dc, double& ds) {
  const std::string cmd = "'" + (fs::path(VRX_SOURCE_DIR) / "tools" / "compare_runs.py").string() +
                          "' '" + run.string() + "' '" + ref.string() + "' " + stem + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) text += buf;
  pclose(p);
  const std::string head = "largest over all output times:";
  const auto at = text.rfind(head);
  if (at == std::string::npos) return false;
  return std::sscanf(text.c_str() + at + head.size(), " level %lf mm, current %lf cm/s, speed %lf cm/s",
                     &dl, &dc, &ds) == 3;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

void BM_FlowCost(benchmark::State& st) {
  struct Case {
    const char *folder, *stem;
    double hours;
  };
  const Case cases[] = {{"rivers", "rivers", 24.0},
                        {"galveston", "galveston", 24.0},
                        {"quarter-annulus", "qa", 120.0},
                        {"sill-cartesian", "sill", 24.0},
                        {"sill-telescoping", "sill", 24.0},
                        {"bowl", "bowl", 2.0},
                        {"cascade-alternating", "cascade", 8.0}};
  const Case& c = cases[st.range(0)];
  const std::string stem = c.stem;
  const std::string ref_exe = env("VRX_BENCH_REF_EXE");
  if (ref_exe.empty() || !fs::exists(ref_exe)) {
    st.SkipWithError("no reference program: set VRX_BENCH_REF_EXE (tools/bench_flow_cost.sh builds one)");
    return;
  }
  const std::string exe = env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : env("VRX_BENCH_EXE");
  const fs::path root = env("VRX_BENCH_CASES").empty() ? fs::path(VRX_SOURCE_DIR) / "bench" / "cases"
                                                       : fs::path(env("VRX_BENCH_CASES"));
  const fs::path src = root / c.folder;
  const std::string cards = stem + ".vxcards";
  if (!fs::exists(src / cards)) {
    st.SkipWithError(("no " + stem + " case at " + src.string()).c_str());
    return;
  }
  const double hours = env("VRX_BENCH_HOURS").empty() ? c.hours : std::atof(env("VRX_BENCH_HOURS").c_str());
  const int pairs = std::max(1, env("VRX_BENCH_PAIRS").empty() ? 1 : std::atoi(env("VRX_BENCH_PAIRS").c_str()));
  const bool together = env("VRX_BENCH_TOGETHER") == "1";
  const fs::path base = fs::temp_directory_path() / ("vrx_bench_flow_cost_" + std::to_string(getpid()) + "_" + stem);
  const fs::path dir_test = base / "test", dir_ref = base / "reference";
  const std::string text = cards_of(read_file(src / cards), hours);
  for (const fs::path& d : {dir_test, dir_ref}) {
    fs::create_directories(d);
    for (const auto& e : fs::directory_iterator(src))
      if (e.is_regular_file() && e.path().filename() != cards)
        fs::copy_file(e.path(), d / e.path().filename(), fs::copy_options::overwrite_existing);
    std::ofstream(d / cards) << text;
  }
  Run test, ref;
  std::vector<double> ratios, cpu_test, cpu_ref;
  std::string why;
  for (auto _ : st) {
    for (int k = 0; k < pairs; ++k) {
      bool ok = true;
      if (together) {
        std::string why_ref;
        bool ok_ref = true;
        std::thread other([&] { ok_ref = run_in(ref_exe, dir_ref, cards, ref, why_ref); });
        ok = run_in(exe, dir_test, cards, test, why);
        other.join();
        if (ok && !ok_ref) {
          ok = false;
          why = why_ref;
        }
      } else {
        ok = run_in(exe, dir_test, cards, test, why) && run_in(ref_exe, dir_ref, cards, ref, why);
      }
      if (!ok) {
        st.SkipWithError(why.c_str());
        fs::remove_all(base);
        return;
      }
      cpu_test.push_back(test.cpu);
      cpu_ref.push_back(ref.cpu);
      ratios.push_back(ref.cpu > 0.0 ? test.cpu / ref.cpu : 0.0);
    }
    st.SetIterationTime(median(cpu_test));
  }
  double dl = -1.0, dc = -1.0, ds = -1.0;
  if (!compare(dir_test, dir_ref, stem, dl, dc, ds)) {
    st.SkipWithError("the outputs could not be compared (tools/compare_runs.py needs /usr/bin/python3 with h5py)");
    fs::remove_all(base);
    return;
  }
  const double days = hours / 24.0;
  auto per_step = [](const Run& r) { return r.steps > 0 ? r.iterations / r.steps : 0.0; };
  st.counters["cpu_per_day"] = median(cpu_test) / days;
  st.counters["ref_cpu_per_day"] = median(cpu_ref) / days;
  st.counters["cpu_ratio"] = median(ratios);
  st.counters["ratio_lo"] = *std::min_element(ratios.begin(), ratios.end());
  st.counters["ratio_hi"] = *std::max_element(ratios.begin(), ratios.end());
  st.counters["outer"] = per_step(test);
  st.counters["ref_outer"] = per_step(ref);
  st.counters["at_cap"] = test.at_cap;
  st.counters["ref_at_cap"] = ref.at_cap;
  st.counters["held"] = test.held;
  st.counters["ref_held"] = ref.held;
  st.counters["dlevel_mm"] = dl;
  st.counters["dcurrent_mm_s"] = 10.0 * dc;
  st.counters["dspeed_mm_s"] = 10.0 * ds;
  fs::remove_all(base);
}

}  // namespace

BENCHMARK(BM_FlowCost)->ArgName("case")->DenseRange(0, 6)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
