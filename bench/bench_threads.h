// The program's thread policy in the benchmarks, so that every figure a
// benchmark prints is one the program would reach on the same machine.
//
// Every benchmark links the common main (main.cpp), which before the
// parallel run-time reads its settings asks for the program's wait policy
// (a short spin, then sleep, as the program does) and lets the team give
// way to other programs' work. A benchmark that
// runs at a given thread count takes its team through threads(): the cores
// other programs leave free, up to the count asked for, as the program
// takes a thread card at start-up. The team taken is shown in the counter
// "team".
#pragma once
#include <benchmark/benchmark.h>
#include <omp.h>

#include "base/threads.h"

namespace vrx::bench {

// The team for a benchmark that asks for n threads; sets it for the
// parallel loops that follow.
inline int threads(int n) {
  const int team = THREAD_TEAM_START(n);
  omp_set_num_threads(team);
  return team;
}

// The same, showing the team in the benchmark's counters.
inline int threads(benchmark::State& st, int n) {
  const int team = threads(n);
  st.counters["team"] = team;
  return team;
}

}  // namespace vrx::bench
