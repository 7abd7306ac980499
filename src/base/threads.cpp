// Thread policy: passive waiting, and the default thread count from the
// cores available and the size of the work.
#include "base/threads.h"

#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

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
  if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Only reached when the restart failed: go on with the default policy.
  unsetenv("OMP_WAIT_POLICY");
}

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

}  // namespace vrx
