// Thread policy of the run, for machines shared with other work.
//
// - Waiting threads spin briefly, then sleep: the program asks the parallel
//   run-time for a short spin (kSpinCount pauses, a quarter of a millisecond
//   or so, well below a scheduler's time slice) unless the user chose a
//   policy (OMP_WAIT_POLICY or GOMP_SPINCOUNT in the environment). Sleeping
//   at once makes every parallel region pay a wake-up of each thread (50-130
//   us on a virtual machine, more than most loops of a small grid take);
//   spinning long burns a core another job needs. The gaps between the
//   parallel loops of a step are mostly shorter than the spin, so a thread
//   rarely sleeps within a step.
// - The team follows the cores other programs leave free: on a machine
//   crowded with other work a thread without a core of its own stalls every
//   barrier of the step, so between steps the team shrinks to the cores not
//   held by other programs' runnable tasks, and grows back (never above the
//   chosen count) when they are released.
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

// Pauses a waiting thread spins before it sleeps (25-60 ns each on current
// x86 cores).
constexpr int kSpinCount = 10000;

// Cores in this process's affinity mask (at least 1).
int THREADS_AVAILABLE();

// The short-spin wait policy: when neither OMP_WAIT_POLICY nor
// GOMP_SPINCOUNT is set, sets GOMP_SPINCOUNT=kSpinCount and starts the
// program anew (the run-time reads its policy once, before main runs). Call
// first in main, before any parallel region; returns when nothing is to
// change, or when the restart failed (the run then goes on with the
// run-time's default).
void THREAD_WAIT_POLICY_START(char** argv);

// Tasks ready to run on the whole machine, from the kernel's load line
// ("0.52 0.58 0.59 3/467 12345": 3); -1 when the line has no such field.
int THREAD_RUNNABLE_FROM_LOADAVG(const std::string& line);
// Whether a task's stat line ("pid (name) S ...") shows it running or ready.
bool THREAD_TASK_RUNNABLE(const std::string& stat_line);

// Runnable tasks of other programs just now (the machine's less this
// process's own); -1 when the system does not tell.
int THREAD_OTHERS_RUNNABLE();

// Cores of the affinity mask other programs leave free, from a few samples
// over some milliseconds (at least 1).
int THREADS_FREE();

// The team for `cores` cores of which other programs hold `others` (a
// mean over recent samples): the free cores, between 1 and max_threads.
int THREAD_TEAM_FOR_LOAD(int cores, double others, int max_threads);

// Whether the team follows the load of the machine: on in the program (set
// by main), off by default, so that a caller that sets the thread count
// itself keeps it.
void THREAD_TEAM_FOLLOWS_LOAD(bool on);
// The team for a run that asks for `wanted` threads: the free cores when
// the team follows the load, else `wanted`.
int THREAD_TEAM_START(int wanted);

// Between steps: the team of the parallel loops follows the cores other
// programs leave free, up to max_threads (a new max_threads starts anew).
// Samples at most every 50 ms of wall time and changes the team at most
// every second. Returns the team. Does nothing unless the team follows the
// load.
int THREAD_TEAM_ADAPT(int max_threads);
// Smallest and largest team THREAD_TEAM_ADAPT has set (0 before any call).
int THREAD_TEAM_LOWEST();
int THREAD_TEAM_HIGHEST();

struct THREAD_CHOICE {
  int count = 1;       // threads of the parallel loops
  std::string reason;  // why, for the settings summary
};

// The thread count of a run: the card's value when card > 0 (capped by the
// cores available), else OMP_NUM_THREADS when set (the run-time's own
// count), else the cores available capped by work_cells / kCellsPerThread.
THREAD_CHOICE THREAD_COUNT_CHOOSE(int card, long work_cells);

// The thread count and team of a run, decided once: as soon as the size of
// the grid is known, before the first parallel loop of the set-up (the
// geometry's), so that every loop of the set-up runs on the team the flow
// runs on. THREAD_COUNT_CHOOSE gives the count, THREAD_TEAM_START the team
// for the load of the machine, which becomes the team of every parallel
// loop that follows. Returns the count and its reason.
THREAD_CHOICE THREAD_RUN_CHOOSE(int card, long work_cells);
// The flow's initialisation takes the decision made for this card and grid
// size (once; its team set again) without sampling the load anew; with
// none made, it decides as THREAD_RUN_CHOOSE does.
THREAD_CHOICE THREAD_RUN_CHOICE(int card, long work_cells);

}  // namespace vrx
