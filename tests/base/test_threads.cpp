// The default thread count: a thread card or OMP_NUM_THREADS rules; without
// them the cores this process may use, capped by the size of the grid. The
// team gives way to other programs' work on this process's cores; a region
// of one thread runs without the parallel run-time.
#include <gtest/gtest.h>
#include <omp.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/threads.h"

namespace vrx {
namespace {

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ThreadPolicy, CountFromCardEnvironmentOrWork) {
  const int avail = THREADS_AVAILABLE();
  ASSERT_GE(avail, 1);
  {
    ScopedEnv env("OMP_NUM_THREADS", nullptr);
    // A card rules, capped by the cores available.
    THREAD_CHOICE c = THREAD_COUNT_CHOOSE(3, 100);
    EXPECT_EQ(c.count, std::min(3, avail));
    EXPECT_EQ(c.reason, "thread card");
    c = THREAD_COUNT_CHOOSE(1000, 100);
    EXPECT_EQ(c.count, avail);
    // Without one: a small grid takes one thread, a grid of two threads'
    // work two (where there are two cores), a large grid every core.
    c = THREAD_COUNT_CHOOSE(0, 1000);
    EXPECT_EQ(c.count, 1);
    if (avail > 1) {
      EXPECT_EQ(c.reason, "grid size (1000 cells)");
    }
    // Meshes of some thousands of cells gain nothing from a second thread.
    EXPECT_EQ(THREAD_COUNT_CHOOSE(0, 5780).count, 1);
    EXPECT_EQ(THREAD_COUNT_CHOOSE(0, 23653).count, 1);
    c = THREAD_COUNT_CHOOSE(0, 2 * kCellsPerThread + 1);
    EXPECT_EQ(c.count, std::min(2, avail));
    c = THREAD_COUNT_CHOOSE(0, 100000000L);
    EXPECT_EQ(c.count, avail);
    EXPECT_EQ(c.reason, "cores available");
  }
  {
    // OMP_NUM_THREADS is the run-time's own count (read when it started).
    ScopedEnv env("OMP_NUM_THREADS", "2");
    const THREAD_CHOICE c = THREAD_COUNT_CHOOSE(0, 1000);
    EXPECT_EQ(c.count, omp_get_max_threads());
    EXPECT_EQ(c.reason, "OMP_NUM_THREADS");
    EXPECT_EQ(THREAD_COUNT_CHOOSE(1, 1000).reason, "thread card");
  }
}

// Threads of a parallel region's team at the outermost level.
int team_of_a_region() {
  int n = 0;
#pragma omp parallel
  {
#pragma omp single
    n = omp_get_num_threads();
  }
  return n;
}

// The set-up decides the run's count and team as soon as it knows the size
// of the grid, before the geometry's loops: those of a small grid then run
// on the one thread the flow will use, not on the run-time's full count. The
// flow's initialisation keeps that decision, team included, whatever was set
// in between; a decision for another card or grid is not taken for its own.
TEST(ThreadPolicy, TheRunsTeamIsDecidedOnceBeforeTheSetUpsLoops) {
  ScopedEnv env("OMP_NUM_THREADS", nullptr);
  const int before = omp_get_max_threads(), avail = THREADS_AVAILABLE();
  const int full = std::max(2, avail);
  omp_set_num_threads(full);  // the run-time's count at start-up
  struct Case {
    int card;
    long cells;
    int count;
    std::string reason;
  } cases[] = {
      {0, 1000, 1, avail > 1 ? "grid size (1000 cells)" : "cores available"},
      {0, 2L * kCellsPerThread, std::min(2, avail),
       avail > 2 ? "grid size (" + std::to_string(2L * kCellsPerThread) + " cells)" : "cores available"},
      {0, 100000000L, avail, "cores available"},
      {1, 100000000L, 1, "thread card"},
      {3, 1000, std::min(3, avail), "thread card"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.card) + " card, " + std::to_string(c.cells) + " cells");
    omp_set_num_threads(full);
    const THREAD_CHOICE set_up = THREAD_RUN_CHOOSE(c.card, c.cells);
    EXPECT_EQ(set_up.count, c.count);
    EXPECT_EQ(set_up.reason, c.reason);
    // The set-up's loops run on the decided team from here on.
    EXPECT_EQ(omp_get_max_threads(), c.count);
    EXPECT_EQ(team_of_a_region(), c.count);
    omp_set_num_threads(full);  // anything in between
    const THREAD_CHOICE flow = THREAD_RUN_CHOICE(c.card, c.cells);
    EXPECT_EQ(flow.count, set_up.count);
    EXPECT_EQ(flow.reason, set_up.reason);
    EXPECT_EQ(omp_get_max_threads(), c.count);
  }
  // A decision for a small grid is not the one for a large grid.
  THREAD_RUN_CHOOSE(0, 1000);
  EXPECT_EQ(THREAD_RUN_CHOICE(0, 100000000L).count, avail);
  EXPECT_EQ(omp_get_max_threads(), avail);
  // With the team following the load, the flow keeps the set-up's team: the
  // load is sampled once.
  THREAD_TEAM_FOLLOWS_LOAD(true);
  THREAD_RUN_CHOOSE(0, 100000000L);
  const int team = omp_get_max_threads();
  omp_set_num_threads(full);
  EXPECT_EQ(THREAD_RUN_CHOICE(0, 100000000L).count, avail);
  EXPECT_EQ(omp_get_max_threads(), team);
  THREAD_TEAM_FOLLOWS_LOAD(false);
  omp_set_num_threads(before);
}

TEST(ThreadPolicy, WaitPolicyChosenByTheUserIsKept) {
  {
    // With a policy in the environment nothing changes.
    ScopedEnv env("OMP_WAIT_POLICY", "ACTIVE");
    ScopedEnv env2("GOMP_SPINCOUNT", nullptr);
    THREAD_WAIT_POLICY_SET();
    EXPECT_STREQ(std::getenv("OMP_WAIT_POLICY"), "ACTIVE");
    EXPECT_EQ(std::getenv("GOMP_SPINCOUNT"), nullptr);
  }
  {
    ScopedEnv env("OMP_WAIT_POLICY", nullptr);
    ScopedEnv env2("GOMP_SPINCOUNT", "1000");
    THREAD_WAIT_POLICY_SET();
    EXPECT_STREQ(std::getenv("GOMP_SPINCOUNT"), "1000");
    EXPECT_EQ(std::getenv("OMP_WAIT_POLICY"), nullptr);
  }
  // Without one: the short spin.
  ScopedEnv env("OMP_WAIT_POLICY", nullptr);
  ScopedEnv env2("GOMP_SPINCOUNT", nullptr);
  THREAD_WAIT_POLICY_SET();
  EXPECT_EQ(std::string(std::getenv("GOMP_SPINCOUNT")), std::to_string(kSpinCount));
}

// The kernel's per-core times for eight cores, in ticks; `own` cores run
// this process's threads only, `busy` cores other programs' work.
std::string core_times(int tick, const std::vector<int>& own, const std::vector<int>& busy,
                       int shared_core = -1) {
  std::string text = "cpu  " + std::to_string(8 * tick) + " 0 0 0 0 0 0 0 0 0\n";
  for (int c = 0; c < 8; ++c) {
    const bool on = std::find(own.begin(), own.end(), c) != own.end() ||
                    std::find(busy.begin(), busy.end(), c) != busy.end() || c == shared_core;
    // user nice system idle iowait irq softirq steal guest guest_nice
    const int user = on ? tick * 9 / 10 : 0, sys = on ? tick / 10 : 0;
    text += "cpu" + std::to_string(c) + " " + std::to_string(user) + " 0 " + std::to_string(sys) +
            " " + std::to_string(tick - user - sys) + " 0 0 0 0 0 0\n";
  }
  return text + "intr 12345 0 0\nctxt 999\nprocs_running 9\n";
}

TEST(ThreadPolicy, KernelLinesAndTheTeamForALoad) {
  // Busy time counts user, nice, system, interrupts and stolen time; idle
  // and waiting for input do not.
  const CORE_TIMES t = THREAD_CORE_TIMES(
      "cpu  9 9 9 9 9 9 9 9 0 0\ncpu0 10 1 2 100 3 4 5 6 0 0\ncpu1 7 0 0 13 0 0 0 0 0 0\n"
      "cpu2 50 50 0 0 0 0 0 0 0 0\ncpu12 1 0 0 0\ncpux 1 2 3 4\n",
      {0, 1, 12, 40});
  EXPECT_EQ(t.cores, 3);
  EXPECT_DOUBLE_EQ(t.busy, 10 + 1 + 2 + 4 + 5 + 6 + 7 + 1);
  EXPECT_DOUBLE_EQ(t.total, 131 + 20 + 1);
  EXPECT_EQ(THREAD_CORE_TIMES("no such lines\n", {0}).cores, 0);
  struct TeamCase {
    int cores;
    double others;
    int max, team;
  };
  for (const TeamCase& c : std::vector<TeamCase>{{8, 0.0, 8, 8},
                                                 {8, 0.4, 8, 8},
                                                 {8, 0.6, 8, 7},
                                                 {8, 3.0, 4, 4},
                                                 {8, 6.0, 4, 2},
                                                 {8, 8.0, 8, 1},
                                                 {8, 30.0, 8, 1},
                                                 {2, 1.0, 8, 1},
                                                 {1, 0.0, 1, 1}})
    EXPECT_EQ(THREAD_TEAM_FOR_LOAD(c.cores, c.others, c.max), c.team)
        << c.cores << " cores, " << c.others << " others, max " << c.max;
}

// A run asking for 3 threads, pinned to 3 cores while other programs keep
// the other 5 cores of the machine busy: their work is not on its cores, so
// it keeps its 3 threads. One other program on one of its cores takes one.
TEST(ThreadPolicy, APinnedRunKeepsItsTeamWhileOtherCoresAreBusy) {
  const std::vector<int> mine = {0, 1, 2};
  const CORE_TIMES before = THREAD_CORE_TIMES(core_times(1000, mine, {3, 4, 5, 6, 7}), mine);
  const CORE_TIMES after = THREAD_CORE_TIMES(core_times(1010, mine, {3, 4, 5, 6, 7}), mine);
  // Its own threads were busy on its three cores for the 10 ticks.
  double others = THREAD_OTHERS_BUSY(before, after, 3 * 10.0);
  EXPECT_NEAR(others, 0.0, 1e-12);
  EXPECT_EQ(THREAD_TEAM_FOR_LOAD(3, others, 3), 3);
  // Another program on core 1, where one of its threads ran half the time.
  others = THREAD_OTHERS_BUSY(before, after, 2.5 * 10.0);
  EXPECT_NEAR(others, 0.5, 1e-12);
  EXPECT_EQ(THREAD_TEAM_FOR_LOAD(3, others, 3), 2);
  // Its cores idle: nobody's work.
  const CORE_TIMES idle_before = THREAD_CORE_TIMES(core_times(1000, {}, {3, 4, 5, 6, 7}), mine);
  const CORE_TIMES idle_after = THREAD_CORE_TIMES(core_times(1010, {}, {3, 4, 5, 6, 7}), mine);
  EXPECT_NEAR(THREAD_OTHERS_BUSY(idle_before, idle_after, 0.0), 0.0, 1e-12);
  EXPECT_EQ(THREAD_OTHERS_BUSY(before, before, 0.0), 0.0);  // no time passed
}

// Child processes that stay runnable on every core: the free cores fall to
// one, and the team between steps follows them down.
TEST(ThreadPolicy, TheTeamGivesWayToOtherProgramsWork) {
  if (THREAD_OTHERS_ON_OWN_CORES() < 0) GTEST_SKIP() << "the system does not tell the cores' times";
  const int cores = THREADS_AVAILABLE();
  std::vector<pid_t> kids;
  for (int k = 0; k < cores + 1; ++k) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The child ends with the test process, whatever becomes of it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() == 1) _exit(0);
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid < 0) break;
    kids.push_back(pid);
  }
  const int before = omp_get_max_threads();
  const double others = THREAD_OTHERS_ON_OWN_CORES();
  const int free_cores = THREADS_FREE();
  // A caller that sets its own count keeps it; the program's team follows.
  const int kept = THREAD_TEAM_ADAPT(cores);
  THREAD_TEAM_FOLLOWS_LOAD(true);
  const int start = THREAD_TEAM_START(cores);
  const int team = THREAD_TEAM_ADAPT(cores);
  const int lowest = THREAD_TEAM_LOWEST(), now = omp_get_max_threads();
  THREAD_TEAM_FOLLOWS_LOAD(false);
  omp_set_num_threads(before);
  for (const pid_t pid : kids) kill(pid, SIGKILL);
  for (const pid_t pid : kids) waitpid(pid, nullptr, 0);
  ASSERT_EQ(static_cast<int>(kids.size()), cores + 1) << "fork failed";
  EXPECT_GE(others, cores - 0.5);
  EXPECT_EQ(free_cores, 1);
  EXPECT_EQ(kept, before);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(team, 1);
  EXPECT_EQ(now, 1);
  EXPECT_EQ(lowest, 1);
}

// A region that runs on one thread at the outermost level runs its body
// directly (no team: the level stays 0), and does the whole work as thread 0
// of 1: static and dynamic loops, reductions, single and barrier. A region
// nested in a team still gets a team of its own.
TEST(ThreadPolicy, OneThreadRegionsRunDirectly) {
  const int before = omp_get_max_threads();
  constexpr int n = 1000;
  for (const int team : {1, 2}) {
    for (const bool worth : {true, false}) {
      omp_set_num_threads(team);
      std::vector<int> hits(n, 0);
      long sum = 0;
      int level = -1, threads = 0, singles = 0;
      PARALLEL_REGION(worth, [&] {
#pragma omp single
        {
          level = omp_get_level();
          threads = omp_get_num_threads();
          ++singles;
        }
#pragma omp for schedule(static)
        for (int i = 0; i < n; ++i) ++hits[i];
#pragma omp for schedule(dynamic, 7) reduction(+ : sum)
        for (int i = 0; i < n; ++i) {
          ++hits[i];
          sum += i;
        }
#pragma omp barrier
      });
      const int expected = worth ? team : 1;
      EXPECT_EQ(level, expected == 1 ? 0 : 1) << "team " << team << ", worth " << worth;
      EXPECT_EQ(threads, expected);
      EXPECT_EQ(singles, 1);
      EXPECT_EQ(sum, n * (n - 1L) / 2);
      for (int i = 0; i < n; ++i) ASSERT_EQ(hits[i], 2) << "index " << i << ", team " << team;
    }
  }
  // A region of a given count: one thread runs directly.
  int level = -1, threads = 0;
  PARALLEL_REGION_OF(1, [&] { level = omp_get_level(); });
  EXPECT_EQ(level, 0);
  PARALLEL_REGION_OF(2, [&] {
#pragma omp single
    threads = omp_get_num_threads();
  });
  EXPECT_EQ(threads, 2);
  // Nested in a team of two: each inner region of one thread is a team of
  // its own, and covers its whole loop.
  omp_set_num_threads(2);
  std::vector<int> inner_hits(2 * n, 0);
  int inner_level = 0;
#pragma omp parallel num_threads(2)
  {
    const int outer = omp_get_thread_num();
    PARALLEL_REGION(false, [&] {
#pragma omp for schedule(static)
      for (int i = 0; i < n; ++i) {
        ++inner_hits[outer * n + i];
        if (i == 0 && outer == 0) inner_level = omp_get_level();
      }
    });
  }
  EXPECT_EQ(inner_level, 2);
  for (int i = 0; i < 2 * n; ++i) ASSERT_EQ(inner_hits[i], 1) << "index " << i;
  omp_set_num_threads(before);
}

}  // namespace
}  // namespace vrx
