// How many steps end at the iteration limit where wet/dry fronts move
// through a whole run, on several kinds of grid and step lengths. Each case
// is written afresh into a scratch folder by tools/drying_cases.py (which
// says what each holds) and run once at one thread (OMP_NUM_THREADS=1 in
// the program's environment; the control file is left as the tool writes
// it); its figures are read from the program's diagnostic file
// VRX_DIAG.txt and its screen output.
//
// Cases (by name):
//   sill/KIND/dt:DT[/draw:D]  two basins parted by a sill under a tide, the
//       west one a flat that floods and drains twice a day, for 24 h at
//       steps of DT s (tools/drying_cases.py --sill KIND DT 24 D DIR). KIND
//       cart the Cartesian grid of 20 m squares, tel the telescoping grid
//       (the sill's columns split in 10 m cells), alt right triangles with
//       alternating diagonals, irr triangles whose inner nodes are moved by
//       up to 5 m each way and whose diagonals are drawn at random, draw D
//       seeding both. cart, tel and alt at 300, 1800 and 3600 s; irr draws
//       0-4 at 1800 s, 0-2 at 3600 s and 0-1 at 300 s.
//   cascade/KIND/dt:DT  a river rising and falling twice a day over six dry
//       bed steps, the level held at datum at the east end, a whole day
//       (tools/drying_cases.py --cascade KIND DT 24 DIR): alt and cart at
//       300 and 1800 s.
//
// Counters (from the end report "Steps at the iteration limit: N of M
// (S % of the simulated time)"):
//   steps                  M, the steps the run took;
//   at_limit               N, of them the steps kept at the iteration limit;
//   at_limit_share         N / M;
//   time_at_limit_share    S / 100, the share of the simulated time those
//                          steps span (0 where N is 0; the program prints it
//                          to 0.1 %);
//   above_targets          K of "Steps kept at the iteration limit above
//                          their residual targets: K of M" (0 where the
//                          report has no such line): steps whose equations
//                          were not solved;
//   cpu                    user and system seconds of the run;
//   failed                 step attempts that failed, or ended at the
//                          iteration limit above their targets, and were
//                          redone shorter: diagnostic lines "ntime= K,
//                          dt= ..." whose step number K repeats at a
//                          shorter step;
//   held                   attempts taken again at the same length with
//                          their flood front held (K repeating at the same
//                          step);
//   not_closed             "Water balance of step K not closed" warnings on
//                          the screen.
// The benchmark's time is the run's wall time. A run that ends with a
// nonzero exit status, or runs past VRX_BENCH_LIMIT seconds (default 600),
// is reported as an error with the tail of its screen output.
//
// Environment: VRX_BENCH_EXE runs another build of the program under test.
// VRX_BENCH_REF_EXE also runs that reference program on the same case (in
// its own folder, after the test run) and gives the same counters with the
// prefix ref_. A reference whose end report gives no share of the
// simulated time (builds before the share was reported) gets no
// ref_time_at_limit_share where its N is above 0; one whose report lacks
// the line altogether gets no ref_at_limit, and its ref_steps counts the
// distinct step numbers of its "ntime=" lines. A reference run that fails
// gives ref_exit (its exit status, -1 when cut) with its screen's tail on
// standard error, and no other ref_ counters; the test's counters stand.
// VRX_BENCH_KEEP=1 keeps the scratch folders (named on standard error).
// VRX_BENCH_CARDS adds its cards (one a line) before END_PARAMETERS of every
// case's control file, the reference's too: VRX_BENCH_CARDS='HYDRO_MAX_ITERATIONS 30'
// runs the cases with 30 outer iterations a step.
//
// At the end the irregular draws' sums at each step are written to standard
// error: steps at the limit of steps taken, and the mean share of time.
//
// Not run by ctest (as no benchmark is): 23 runs of 1-20 s each.
//
//   build/release/bench/bench_front_convergence --benchmark_counters_tabular=true
//   build/release/bench/bench_front_convergence --benchmark_filter=sill/irr/dt:1800
//   VRX_BENCH_REF_EXE=/path/to/reference/vrx2d build/release/bench/bench_front_convergence --benchmark_filter=cascade
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"

namespace {

namespace fs = std::filesystem;
using vrx::bench::env;
using vrx::bench::read_file;

// What a run's diagnostic file and screen tell of its steps.
struct Figures {
  bool report = false;     // the end report's line was found
  bool share = false;      // ... with its share of the simulated time
  double steps = 0.0, at_limit = 0.0, time_share = 0.0, above_targets = 0.0;
  double failed = 0.0, held = 0.0, not_closed = 0.0;
};

// The last `n` characters of text.
std::string tail(const std::string& text, std::size_t n = 800) {
  return text.size() > n ? "..." + text.substr(text.size() - n) : text;
}

// The counts of a run from its diagnostic file `diag` and screen `screen`.
Figures figures_of(const std::string& diag, const std::string& screen) {
  Figures f;
  const std::string head = "Steps at the iteration limit:";
  const std::string& with_report = diag.find(head) != std::string::npos ? diag : screen;
  if (const auto at = with_report.rfind(head); at != std::string::npos) {
    const std::string line = with_report.substr(at + head.size(), with_report.find('\n', at) - at - head.size());
    long n = 0, m = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), " %ld of %ld%n", &n, &m, &used) == 2) {
      f.report = true;
      f.at_limit = static_cast<double>(n);
      f.steps = static_cast<double>(m);
      double s = 0.0;
      if (std::sscanf(line.c_str() + used, " (%lf %%", &s) == 1) {
        f.share = true;
        f.time_share = s / 100.0;
      } else if (n == 0) {
        f.share = true;  // no step at the limit spans no time
      }
    }
  }
  const std::string kept = "Steps kept at the iteration limit above their residual targets:";
  if (const auto at = with_report.rfind(kept); at != std::string::npos)
    f.above_targets = std::atof(with_report.c_str() + at + kept.size());
  // Step attempts: "ntime=  K,  dt=  DT, time= T", one per attempt; a
  // step's number repeats when it is taken again.
  std::istringstream in(diag);
  std::string line;
  std::set<long> seen;
  long last_step = -1;
  double last_dt = 0.0;
  while (std::getline(in, line)) {
    const auto at = line.find("ntime=");
    if (at == std::string::npos) continue;
    long k = 0;
    double dt = 0.0;
    if (std::sscanf(line.c_str() + at, "ntime= %ld, dt= %lf", &k, &dt) != 2) continue;
    if (!seen.insert(k).second && k == last_step) {
      if (dt < last_dt) f.failed += 1.0;
      else f.held += 1.0;
    }
    last_step = k;
    last_dt = dt;
  }
  if (!f.report) f.steps = static_cast<double>(seen.size());
  std::istringstream s(screen);
  while (std::getline(s, line))
    if (line.find("not closed") != std::string::npos) f.not_closed += 1.0;
  return f;
}

// Writes the case into dir with tools/drying_cases.py (its arguments
// `args`, the folder last); false with the reason in `why` when it failed.
bool write_case(const std::vector<std::string>& args, const fs::path& dir, std::string& why) {
  fs::create_directories(dir);
  const std::string tool = (fs::path(VRX_SOURCE_DIR) / "tools" / "drying_cases.py").string();
  const vrx::bench::RunOutcome o = vrx::bench::run_child(dir, 120.0, [&] {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    const std::string where = dir.string();
    argv.push_back(const_cast<char*>(where.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    return 127;
  });
  if (o.exit_code == 0) return true;
  why = tool + " failed (status " + std::to_string(o.exit_code) + "): " + tail(read_file(dir / "out.txt"));
  return false;
}

// One run of exe on control file `cards` in dir at one thread.
vrx::bench::RunOutcome run_one_thread(const std::string& exe, const std::string& cards, const fs::path& dir,
                                      double limit) {
  return vrx::bench::run_child(dir, limit, [&] {
    // The program chooses its own wait policy unless the user chose one
    // for the benchmark too (as run_program).
    if (getenv("VRX_BENCH_WAIT_POLICY") != nullptr) {
      unsetenv("GOMP_SPINCOUNT");
      unsetenv("VRX_BENCH_WAIT_POLICY");
    }
    setenv("OMP_NUM_THREADS", "1", 1);
    execl(exe.c_str(), exe.c_str(), cards.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
}

void set_counters(benchmark::State& st, const std::string& prefix, const Figures& f, double cpu) {
  st.counters[prefix + "steps"] = f.steps;
  if (f.report) {
    st.counters[prefix + "at_limit"] = f.at_limit;
    st.counters[prefix + "at_limit_share"] = f.steps > 0.0 ? f.at_limit / f.steps : 0.0;
    if (f.share) st.counters[prefix + "time_at_limit_share"] = f.time_share;
    st.counters[prefix + "above_targets"] = f.above_targets;
  }
  st.counters[prefix + "cpu"] = cpu;
  st.counters[prefix + "failed"] = f.failed;
  st.counters[prefix + "held"] = f.held;
  st.counters[prefix + "not_closed"] = f.not_closed;
}

// The irregular draws' sums at each step length, written at the end.
struct DrawSums {
  struct Sum {
    double at_limit = 0.0, steps = 0.0, time_share = 0.0;
    int runs = 0;
  };
  std::map<long, Sum> by_dt;
  ~DrawSums() {
    for (const auto& [dt, s] : by_dt)
      std::fprintf(stderr, "sill/irr/dt:%ld, %d draws: %.0f of %.0f steps at the iteration limit (%.1f %%), "
                   "mean share of time %.1f %%\n", dt, s.runs, s.at_limit, s.steps,
                   s.steps > 0.0 ? 100.0 * s.at_limit / s.steps : 0.0, 100.0 * s.time_share / s.runs);
  }
};
DrawSums draw_sums;

// Adds `extra` before the END_PARAMETERS line of the control file `path`;
// false where the file has none.
bool add_cards(const fs::path& path, const std::string& extra) {
  std::string text = read_file(path);
  const auto at = text.rfind("END_PARAMETERS");
  if (at == std::string::npos) return false;
  text.insert(at, extra.back() == '\n' ? extra : extra + "\n");
  std::ofstream(path) << text;
  return true;
}

// One case: `args` for tools/drying_cases.py (less the folder), its control
// file `cards`.
void run_case(benchmark::State& st, const std::string& name, const std::vector<std::string>& args,
              const std::string& cards, bool irregular, long dt) {
  const std::string exe = env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : env("VRX_BENCH_EXE");
  const std::string ref_exe = env("VRX_BENCH_REF_EXE");
  const double limit = env("VRX_BENCH_LIMIT").empty() ? 600.0 : std::atof(env("VRX_BENCH_LIMIT").c_str());
  std::string folder = name;
  for (char& c : folder)
    if (c == '/' || c == ':') c = '_';
  const fs::path base = fs::temp_directory_path() / ("vrx_bench_front_" + std::to_string(getpid()) + "_" + folder);
  const fs::path dir_test = base / "test", dir_ref = base / "reference";
  fs::remove_all(base);
  const bool keep = env("VRX_BENCH_KEEP") == "1";
  auto done = [&] {
    if (keep) std::fprintf(stderr, "%s: run folders kept in %s\n", name.c_str(), base.c_str());
    else fs::remove_all(base);
  };
  std::string why;
  if (!write_case(args, dir_test, why) || (!ref_exe.empty() && !write_case(args, dir_ref, why))) {
    st.SkipWithError(why.c_str());
    done();
    return;
  }
  if (const std::string extra = env("VRX_BENCH_CARDS"); !extra.empty())
    for (const fs::path& d : {dir_test, dir_ref})
      if ((d == dir_test || !ref_exe.empty()) && !add_cards(d / cards, extra)) {
        st.SkipWithError(("no END_PARAMETERS in " + (d / cards).string()).c_str());
        done();
        return;
      }
  for (auto _ : st) {
    const vrx::bench::RunOutcome o = run_one_thread(exe, cards, dir_test, limit);
    if (o.cut || o.exit_code != 0) {
      std::ostringstream after;
      after << " cut after " << limit << " s";
      why = exe + (o.cut ? after.str()
                         : " ended with status " + std::to_string(o.exit_code)) +
            ": " + tail(read_file(dir_test / "out.txt"));
      st.SkipWithError(why.c_str());
      done();
      return;
    }
    st.SetIterationTime(o.seconds);
    const Figures f = figures_of(read_file(dir_test / "VRX_DIAG.txt"), read_file(dir_test / "out.txt"));
    set_counters(st, "", f, o.cpu_seconds);
    if (irregular) {
      DrawSums::Sum& s = draw_sums.by_dt[dt];
      s.at_limit += f.at_limit;
      s.steps += f.steps;
      s.time_share += f.time_share;
      s.runs += 1;
    }
    if (!ref_exe.empty()) {
      const vrx::bench::RunOutcome r = run_one_thread(ref_exe, cards, dir_ref, limit);
      if (r.cut || r.exit_code != 0) {
        st.counters["ref_exit"] = r.cut ? -1.0 : r.exit_code;
        std::fprintf(stderr, "%s: the reference %s %s: %s\n", name.c_str(), ref_exe.c_str(),
                     r.cut ? "was cut" : ("ended with status " + std::to_string(r.exit_code)).c_str(),
                     tail(read_file(dir_ref / "out.txt")).c_str());
      } else {
        set_counters(st, "ref_",
                     figures_of(read_file(dir_ref / "VRX_DIAG.txt"), read_file(dir_ref / "out.txt")),
                     r.cpu_seconds);
      }
    }
  }
  done();
}

void add(const std::string& name, std::vector<std::string> args, const std::string& cards, bool irregular,
         long dt) {
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) { run_case(st, name, args, cards, irregular, dt); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
}

[[maybe_unused]] const bool registered = [] {
  for (const char* kind : {"cart", "tel", "alt"})
    for (long dt : {300L, 1800L, 3600L})
      add(std::string("sill/") + kind + "/dt:" + std::to_string(dt),
          {"--sill", kind, std::to_string(dt), "24", "0"}, "sill.vxcards", false, dt);
  const std::pair<long, int> irregular[] = {{1800, 5}, {3600, 3}, {300, 2}};  // step, draws
  for (const auto& [dt, draws] : irregular)
    for (int d = 0; d < draws; ++d)
      add("sill/irr/dt:" + std::to_string(dt) + "/draw:" + std::to_string(d),
          {"--sill", "irr", std::to_string(dt), "24", std::to_string(d)}, "sill.vxcards", true, dt);
  for (const char* kind : {"alt", "cart"})
    for (long dt : {300L, 1800L})
      add(std::string("cascade/") + kind + "/dt:" + std::to_string(dt),
          {"--cascade", kind, std::to_string(dt), "24"}, "cascade.vxcards", false, dt);
  return true;
}();

}  // namespace
