// Thread policy: a short spin before sleeping, the default thread count from
// the cores available and the size of the work, and a team that gives way
// to other programs' work.
#include "base/threads.h"

#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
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

void THREAD_WAIT_POLICY_START(char** argv) {
  if (env_set("OMP_WAIT_POLICY") || env_set("GOMP_SPINCOUNT")) return;
  if (argv == nullptr || argv[0] == nullptr) return;
  if (setenv("GOMP_SPINCOUNT", std::to_string(kSpinCount).c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Only reached when the restart failed: go on with the default policy.
  unsetenv("GOMP_SPINCOUNT");
}

int THREAD_RUNNABLE_FROM_LOADAVG(const std::string& line) {
  std::istringstream in(line);
  std::string field;
  for (int k = 0; k < 4; ++k)
    if (!(in >> field)) return -1;
  const auto slash = field.find('/');
  if (slash == std::string::npos || slash == 0) return -1;
  int n = 0;
  for (std::size_t i = 0; i < slash; ++i) {
    if (field[i] < '0' || field[i] > '9' || n > 100000000) return -1;
    n = 10 * n + (field[i] - '0');
  }
  return n;
}

bool THREAD_TASK_RUNNABLE(const std::string& stat_line) {
  // The name in parentheses may hold spaces and parentheses: the state is
  // the first field after the last ')'.
  const auto close = stat_line.rfind(')');
  if (close == std::string::npos) return false;
  std::size_t i = close + 1;
  while (i < stat_line.size() && stat_line[i] == ' ') ++i;
  return i < stat_line.size() && stat_line[i] == 'R';
}

int THREAD_OTHERS_RUNNABLE() {
  std::string line;
  {
    std::ifstream f("/proc/loadavg");
    if (!f || !std::getline(f, line)) return -1;
  }
  const int all = THREAD_RUNNABLE_FROM_LOADAVG(line);
  if (all < 0) return -1;
  int own = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream f(task.path() / "stat");
    std::string stat;
    if (f && std::getline(f, stat) && THREAD_TASK_RUNNABLE(stat)) ++own;
  }
  if (ec) return -1;
  // The kernel's count and the tasks' states are read a moment apart; the
  // reading thread itself is runnable in both.
  return std::max(0, all - std::max(own, 1));
}

int THREAD_TEAM_FOR_LOAD(int cores, double others, int max_threads) {
  const int busy = others > 0.0 ? static_cast<int>(std::floor(others + 0.5)) : 0;
  return std::max(1, std::min(max_threads, cores - busy));
}

namespace {

// Mean runnable tasks of other programs over a few samples a millisecond
// apart, so that a team does not follow one instant's count; -1 when the
// system does not tell.
double others_mean() {
  double sum = 0.0;
  constexpr int kSamples = 5;
  for (int k = 0; k < kSamples; ++k) {
    if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int o = THREAD_OTHERS_RUNNABLE();
    if (o < 0) return -1.0;
    sum += o;
  }
  return sum / kSamples;
}

}  // namespace

int THREADS_FREE() {
  const int cores = THREADS_AVAILABLE();
  return THREAD_TEAM_FOR_LOAD(cores, std::max(0.0, others_mean()), cores);
}

namespace {

struct TeamState {
  bool follows = false;
  bool started = false;
  int max_threads = 0;
  double last_sample = 0.0, last_change = 0.0;
  double others = 0.0;  // mean runnable tasks of other programs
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
  const double o = others_mean();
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
    // The start-up's sample where it is recent; none for a one-thread run.
    if (max_threads == 1)
      s.others = 0.0;
    else if (s.start_others >= 0.0 && now - s.start_time < 1.0)
      s.others = s.start_others;
    else
      s.others = std::max(0.0, others_mean());
    s.last_sample = s.last_change = now;
    s.team = s.lowest = s.highest = THREAD_TEAM_FOR_LOAD(THREADS_AVAILABLE(), s.others, max_threads);
    omp_set_num_threads(s.team);
    return s.team;
  }
  if (max_threads == 1 && s.team == 1) return 1;
  if (now - s.last_sample >= 0.05) {
    const int o = THREAD_OTHERS_RUNNABLE();
    if (o >= 0) {
      // Samples weighted over about half a second of wall time.
      const double w = std::min(1.0, (now - s.last_sample) / 0.5);
      s.others += w * (o - s.others);
    }
    s.last_sample = now;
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
  const THREAD_CHOICE c = THREAD_COUNT_CHOOSE(card, work_cells);
  team = THREAD_TEAM_START(c.count);
  omp_set_num_threads(team);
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
