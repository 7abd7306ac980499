// Parallel regions of one thread without the parallel run-time.
//
// The compiler enters every parallel region through GOMP_parallel. The
// run-time starts a team there even when the region runs on one thread (a
// team of one, a false `if` clause) and ends it at a barrier that wakes
// waiting threads with a system call: a one-thread run would pay a call for
// every loop of a step. This definition takes the run-time's place in every
// program that links vrx_base: a region at the outermost level that would
// run on one thread runs its body here, as thread 0 of 1 (what the body
// sees in a team of one: the same work, in the same order); every other
// region goes on to the run-time's own entry.
#include <dlfcn.h>
#include <omp.h>

#include <cstdio>
#include <cstdlib>

namespace {

using RegionEntry = void (*)(void (*)(void*), void*, unsigned, unsigned);

RegionEntry runtime_entry() {
  void* sym = dlsym(RTLD_NEXT, "GOMP_parallel");
  if (sym == nullptr) {
    std::fputs("The parallel run-time's GOMP_parallel was not found\n", stderr);
    std::abort();
  }
  return reinterpret_cast<RegionEntry>(sym);
}

}  // namespace

// num_threads is the region's thread clause: 1 for a false `if` clause, 0
// for the team size in force.
extern "C" void GOMP_parallel(void (*fn)(void*), void* data, unsigned num_threads, unsigned flags) {
  if (omp_get_level() == 0 && (num_threads == 1 || (num_threads == 0 && omp_get_max_threads() == 1))) {
    fn(data);
    return;
  }
  static const RegionEntry runtime = runtime_entry();
  runtime(fn, data, num_threads, flags);
}
