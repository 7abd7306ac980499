// Thread policy of the run, for machines shared with other work.
//
// - Waiting threads spin briefly, then sleep: the program asks the parallel
//   run-time for a short spin (kSpinCount pauses, a quarter of a millisecond
//   or so, well below a scheduler's time slice) unless the user chose a
//   policy (OMP_WAIT_POLICY or GOMP_SPINCOUNT in the environment). The
//   program's initialiser sets it before the run-time reads its settings:
//   the run-time is linked into each program (CMakeLists.txt), where it
//   reads them in an initialiser that runs after the program's own. Sleeping
//   at once makes every parallel region pay a wake-up of each thread (50-130
//   us on a virtual machine, more than most loops of a small grid take);
//   spinning long burns a core another job needs. The gaps between the
//   parallel loops of a step are mostly shorter than the spin, so a thread
//   rarely sleeps within a step.
// - The team follows the cores other programs leave free: on a machine
//   crowded with other work a thread without a core of its own stalls every
//   barrier of the step, so between steps the team shrinks to the cores not
//   held by other programs, and grows back (never above the chosen count)
//   when they are released. Only this process's own cores count (its
//   affinity mask): their busy time less this process's CPU time is the
//   work of other programs on them; work on other cores takes nothing from
//   the team.
// - The default thread count is the number of cores this process may run on
//   (its affinity mask), capped by the work: a grid too small to gain from
//   more threads does not take them. A thread card, or OMP_NUM_THREADS,
//   rules when given.
// - A parallel region costs microseconds (a wake-up of every thread and a
//   barrier), so a loop over little work runs on one thread: each kind of
//   loop has its break-even length below, measured by bench_thread_policy
//   and bench_vector_kernels. A region that runs on one thread runs its body
//   directly (PARALLEL_REGION), without forming a team of one.
#pragma once
#include <omp.h>

#include <string>
#include <vector>

namespace vrx {

// Work below which one kind of loop runs on one thread (OpenMP `if` clause).
// Level-1 vector kernels (a few bytes of memory traffic per element).
constexpr int kParallelMinVector = 32768;
// Cell loops with a light body (a stencil sum, a copy with a test).
constexpr int kParallelMinCells = 4096;
// Cell loops with a heavy body (coefficients, friction, transport formulas).
constexpr int kParallelMinHeavyCells = 1024;
// Cells each thread of the default thread count has at least: a grid takes
// a second thread from 2 x 16,384 = 32,768 cells, where the solvers' vector
// kernels (kParallelMinVector) start to run on the team. Below it those
// kernels, a large share of a step, stay on one thread and the second
// thread mostly waits: on a 5,780-cell mesh two threads took 0.98-1.06 times
// the wall time of one for 1.7-1.8 times its CPU (bench_thread_default runs
// the 12,766-cell river delta and the 23,653-cell Galveston Bay at one, two
// and the default).
constexpr int kCellsPerThread = 16384;

// Pauses a waiting thread spins before it sleeps (25-60 ns each on current
// x86 cores).
constexpr int kSpinCount = 10000;

// Cores in this process's affinity mask (at least 1).
int THREADS_AVAILABLE();

// Runs body() as a parallel region when it is worth a team (`worth`, the
// loops' break-even test) and the team has more than one thread; else runs
// it directly on this thread, without forming a team of one (whose start and
// end would cost a system call for every loop of a one-thread run). The
// work-sharing constructs in body (omp for, single, barrier, reductions)
// bind to the team, or, run directly, to this thread alone, which does the
// whole work in the same order. Inside a team a body always goes through
// the run-time: its work-sharing must bind to a team of its own.
template <class Body>
void PARALLEL_REGION(bool worth, Body&& body) {
  if (omp_get_level() == 0 && (!worth || omp_get_max_threads() == 1)) {
    body();
    return;
  }
#pragma omp parallel if (worth)
  body();
}

// The same for a region of `threads` threads (a num_threads clause).
template <class Body>
void PARALLEL_REGION_OF(int threads, Body&& body) {
  if (omp_get_level() == 0 && threads <= 1) {
    body();
    return;
  }
#pragma omp parallel num_threads(threads)
  body();
}

// The short-spin wait policy: when neither OMP_WAIT_POLICY nor
// GOMP_SPINCOUNT is set, sets GOMP_SPINCOUNT=kSpinCount. Called by a
// program's initialiser (main.cpp), before the parallel run-time reads its
// settings; later it changes nothing for the run-time.
void THREAD_WAIT_POLICY_SET();

// Busy and total time of a set of cores, from the kernel's per-core time
// lines ("cpu3 user nice system idle iowait irq softirq steal ...", in
// clock ticks). Time stolen by the host counts as busy: the core was not
// this process's to use.
struct CORE_TIMES {
  double busy = 0.0, total = 0.0;  // summed over the cores found
  int cores = 0;                   // cores of the set found in the text
};
CORE_TIMES THREAD_CORE_TIMES(const std::string& stat_text, const std::vector<int>& cores);

// Cores' worth of other programs' work on a set of cores between two
// readings: their busy time less this process's CPU time in the interval
// (own_ticks, in the same clock ticks), per tick elapsed on a core; 0 when
// no time has passed.
double THREAD_OTHERS_BUSY(const CORE_TIMES& before, const CORE_TIMES& after, double own_ticks);

// Cores in this process's affinity mask, by number.
std::vector<int> THREAD_OWN_CORES();

// Cores' worth of other programs' work on this process's own cores over
// about a tenth of a second from now; -1 when the system does not tell.
double THREAD_OTHERS_ON_OWN_CORES();

// Cores of the affinity mask other programs leave free (at least 1).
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
  int team = 0;        // threads the run starts with (THREAD_RUN_CHOOSE: the
                       // free cores of the count; 0 before a run chooses)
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
