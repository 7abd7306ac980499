// Thread policy of the run, for machines shared with other work.
//
// - Waiting threads sleep: the program asks the parallel run-time for
//   passive waiting unless the user chose a policy (OMP_WAIT_POLICY or
//   GOMP_SPINCOUNT in the environment). A spinning thread burns a core that
//   another job, or a descheduled thread of this run, needs.
// - The default thread count is the number of cores this process may run on
//   (its affinity mask), capped by the work: a grid too small to gain from
//   more threads does not take them. A thread card, or OMP_NUM_THREADS,
//   rules when given.
// - A parallel region costs microseconds (a wake-up of every thread and a
//   barrier), so a loop over little work runs on one thread: each kind of
//   loop has its break-even length below, measured by bench_thread_policy
//   and bench_vector_kernels.
#pragma once
#include <string>

namespace vrx {

// Work below which one kind of loop runs on one thread (OpenMP `if` clause).
// Level-1 vector kernels (a few bytes of memory traffic per element).
constexpr int kParallelMinVector = 32768;
// Cell loops with a light body (a stencil sum, a copy with a test).
constexpr int kParallelMinCells = 4096;
// Cell loops with a heavy body (coefficients, friction, transport formulas).
constexpr int kParallelMinHeavyCells = 1024;
// Cells each thread of the default thread count has at least.
constexpr int kCellsPerThread = 2500;

// Cores in this process's affinity mask (at least 1).
int THREADS_AVAILABLE();

// The passive wait policy: when neither OMP_WAIT_POLICY nor GOMP_SPINCOUNT
// is set, sets OMP_WAIT_POLICY=PASSIVE and starts the program anew (the
// run-time reads its policy once, before main runs). Call first in main,
// before any parallel region; returns when nothing is to change, or when the
// restart failed (the run then goes on with the run-time's default).
void THREAD_WAIT_POLICY_START(char** argv);

struct THREAD_CHOICE {
  int count = 1;       // threads of the parallel loops
  std::string reason;  // why, for the settings summary
};

// The thread count of a run: the card's value when card > 0 (capped by the
// cores available), else OMP_NUM_THREADS when set (the run-time's own
// count), else the cores available capped by work_cells / kCellsPerThread.
THREAD_CHOICE THREAD_COUNT_CHOOSE(int card, long work_cells);

}  // namespace vrx
