// Thread policy: a short spin before sleeping, the default thread count from
// the cores available and the size of the work, and a team that gives way
// to other programs' work on this process's cores.
#include "base/threads.h"
#include "base/files.h"

#include <omp.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace vrx {

namespace {

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

}  // namespace

int THREADS_AVAILABLE() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) return std::max(1, CPU_COUNT(&mask));
  return std::max(1, omp_get_num_procs());
}

void THREAD_WAIT_POLICY_SET() {
  if (env_set("OMP_WAIT_POLICY") || env_set("GOMP_SPINCOUNT")) return;
  setenv("GOMP_SPINCOUNT", std::to_string(kSpinCount).c_str(), 1);
}

CORE_TIMES THREAD_CORE_TIMES(const std::string& stat_text, const std::vector<int>& cores) {
  CORE_TIMES t;
  std::istringstream in(stat_text);
  std::string line;
  while (std::getline(in, line)) {
    // Per-core lines only ("cpu3 ..."; the machine's sum is "cpu ...").
    if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream f(line.substr(3));
    int core = -1;
    if (!(f >> core) || std::find(cores.begin(), cores.end(), core) == cores.end()) continue;
    // user nice system idle iowait irq softirq steal (guest time is within user)
    double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int n = 0;
    while (n < 8 && (f >> v[n])) ++n;
    if (n < 4) continue;
    const double idle = v[3] + v[4];
    double all = 0.0;
    for (int k = 0; k < n; ++k) all += v[k];
    t.busy += all - idle;
    t.total += all;
    t.cores += 1;
  }
  return t;
}

double THREAD_OTHERS_BUSY(const CORE_TIMES& before, const CORE_TIMES& after, double own_ticks) {
  if (after.cores == 0 || after.cores != before.cores) return 0.0;
  const double per_core = (after.total - before.total) / after.cores;
  if (!(per_core > 0.0)) return 0.0;
  return std::max(0.0, (after.busy - before.busy - own_ticks) / per_core);
}

std::vector<int> THREAD_OWN_CORES() {
  std::vector<int> cores;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &mask)) cores.push_back(c);
  return cores;
}

namespace {

// A reading of this process's own cores and of its CPU time.
struct CoreReading {
  bool ok = false;
  CORE_TIMES times;
  double own_cpu = 0.0;  // seconds
};

CoreReading read_own_cores(const std::vector<int>& cores) {
  CoreReading r;
  INPUT_FILE f("/proc/stat", "the system's processor times", input_bytes::small_text);
  if (!f.is_open()) return r;
  std::ostringstream text;
  text << f.rdbuf();
  r.times = THREAD_CORE_TIMES(text.str(), cores);
  timespec ts{};
  if (r.times.cores == 0 || clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return r;
  r.own_cpu = static_cast<double>(ts.tv_sec) + 1.0e-9 * static_cast<double>(ts.tv_nsec);
  r.ok = true;
  return r;
}

double ticks_per_second() {
  const long t = sysconf(_SC_CLK_TCK);
  return t > 0 ? static_cast<double>(t) : 100.0;
}

double others_between(const CoreReading& a, const CoreReading& b) {
  return THREAD_OTHERS_BUSY(a.times, b.times, (b.own_cpu - a.own_cpu) * ticks_per_second());
}

// The kernel counts the cores' time in ticks of 10 ms: a reading over a
// tenth of a second places other programs' work within a few tenths of a
// core.
constexpr double kSampleSeconds = 0.1;

}  // namespace

double THREAD_OTHERS_ON_OWN_CORES() {
  const std::vector<int> cores = THREAD_OWN_CORES();
  const CoreReading a = read_own_cores(cores);
  if (!a.ok) return -1.0;
  std::this_thread::sleep_for(std::chrono::duration<double>(kSampleSeconds));
  const CoreReading b = read_own_cores(cores);
  if (!b.ok) return -1.0;
  return others_between(a, b);
}

int THREAD_TEAM_FOR_LOAD(int cores, double others, int max_threads) {
  const int busy = others > 0.0 ? static_cast<int>(std::floor(others + 0.5)) : 0;
  return std::max(1, std::min(max_threads, cores - busy));
}

int THREADS_FREE() {
  const int cores = THREADS_AVAILABLE();
  return THREAD_TEAM_FOR_LOAD(cores, std::max(0.0, THREAD_OTHERS_ON_OWN_CORES()), cores);
}

namespace {

struct TeamState {
  bool follows = false;
  bool started = false;
  int max_threads = 0;
  double last_change = 0.0;
  std::vector<int> cores;  // this process's own cores
  CoreReading last;        // the latest reading of them
  double last_time = 0.0;  // when it was taken (wall seconds)
  double others = 0.0;     // other programs' work on them, in cores
  double start_others = -1.0, start_time = 0.0;  // the sample of THREAD_TEAM_START
  int team = 0, lowest = 0, highest = 0;
};
TeamState team_state;

double wall_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void THREAD_TEAM_FOLLOWS_LOAD(bool on) {
  team_state = TeamState{};
  team_state.follows = on;
}

int THREAD_TEAM_START(int wanted) {
  wanted = std::max(1, wanted);
  if (!team_state.follows || wanted == 1) return wanted;
  const double o = THREAD_OTHERS_ON_OWN_CORES();
  team_state.start_others = o;
  team_state.start_time = wall_now();
  return THREAD_TEAM_FOR_LOAD(THREADS_AVAILABLE(), std::max(0.0, o), wanted);
}

int THREAD_TEAM_ADAPT(int max_threads) {
  TeamState& s = team_state;
  if (!s.follows) return omp_get_max_threads();
  max_threads = std::max(1, max_threads);
  const double now = wall_now();
  if (!s.started || max_threads != s.max_threads) {
    s.max_threads = max_threads;
    s.started = true;
    s.cores = THREAD_OWN_CORES();
    // The start-up's sample where it is recent; none for a one-thread run.
    if (max_threads == 1)
      s.others = 0.0;
    else if (s.start_others >= 0.0 && now - s.start_time < 1.0)
      s.others = s.start_others;
    else
      s.others = std::max(0.0, THREAD_OTHERS_ON_OWN_CORES());
    s.last = read_own_cores(s.cores);
    s.last_time = s.last_change = wall_now();
    s.team = s.lowest = s.highest = THREAD_TEAM_FOR_LOAD(THREADS_AVAILABLE(), s.others, max_threads);
    omp_set_num_threads(s.team);
    return s.team;
  }
  if (max_threads == 1 && s.team == 1) return 1;
  if (now - s.last_time >= kSampleSeconds) {
    const CoreReading r = read_own_cores(s.cores);
    if (r.ok && s.last.ok) {
      // Readings weighted over about half a second of wall time.
      const double w = std::min(1.0, (now - s.last_time) / 0.5);
      s.others += w * (others_between(s.last, r) - s.others);
    }
    s.last = r;
    s.last_time = now;
  }
  if (now - s.last_change >= 1.0) {
    const int want = THREAD_TEAM_FOR_LOAD(THREADS_AVAILABLE(), s.others, max_threads);
    if (want != s.team) {
      omp_set_num_threads(want);
      s.team = want;
      s.lowest = std::min(s.lowest, want);
      s.highest = std::max(s.highest, want);
    }
    s.last_change = now;
  }
  return s.team;
}

int THREAD_TEAM_LOWEST() { return team_state.lowest; }
int THREAD_TEAM_HIGHEST() { return team_state.highest; }

THREAD_CHOICE THREAD_COUNT_CHOOSE(int card, long work_cells) {
  const int avail = THREADS_AVAILABLE();
  THREAD_CHOICE c;
  if (card > 0) {
    c.count = std::min(card, avail);
    c.reason = "thread card";
  } else if (env_set("OMP_NUM_THREADS")) {
    c.count = std::max(1, omp_get_max_threads());
    c.reason = "OMP_NUM_THREADS";
  } else {
    const long by_work = std::max(1L, work_cells / kCellsPerThread);
    c.count = static_cast<int>(std::min<long>(avail, by_work));
    c.reason = c.count < avail ? "grid size (" + std::to_string(work_cells) + " cells)"
                               : "cores available";
  }
  return c;
}

namespace {

// The decision of THREAD_RUN_CHOOSE until the flow's initialisation takes it.
struct RunChoice {
  bool made = false;
  int card = 0;
  long cells = 0;
  THREAD_CHOICE choice;
  int team = 0;
};
RunChoice run_choice;

THREAD_CHOICE run_decide(int card, long work_cells, int& team) {
  THREAD_CHOICE c = THREAD_COUNT_CHOOSE(card, work_cells);
  team = THREAD_TEAM_START(c.count);
  omp_set_num_threads(team);
  c.team = team;
  return c;
}

}  // namespace

THREAD_CHOICE THREAD_RUN_CHOOSE(int card, long work_cells) {
  RunChoice r;
  r.choice = run_decide(card, work_cells, r.team);
  r.made = true;
  r.card = card;
  r.cells = work_cells;
  run_choice = r;
  return r.choice;
}

THREAD_CHOICE THREAD_RUN_CHOICE(int card, long work_cells) {
  int team = 0;
  if (!run_choice.made || run_choice.card != card || run_choice.cells != work_cells) {
    run_choice = RunChoice{};
    return run_decide(card, work_cells, team);
  }
  const RunChoice r = run_choice;
  run_choice = RunChoice{};
  omp_set_num_threads(r.team);
  return r.choice;
}

}  // namespace vrx
