// Every benchmark case measures from a state of its own: a figure must not
// depend on which cases ran before it, nor in what order.
//
// Google Benchmark calls the function of one case several times in a row
// (while it finds the iteration count, and once per repetition), then goes
// on to the next case. A benchmark whose timed work leaves its inputs as it
// found them sets its state up at the first call of each case
// (case_starts); one whose timed work moves the state on (a time step) sets
// it up at every call.
#pragma once
#include <benchmark/benchmark.h>

#include <string>

namespace vrx::bench {

// The case whose state is in memory ("" when none is known to be).
inline std::string& case_in_memory() {
  static std::string key;
  return key;
}

// True at the first call of the case `name` with the benchmark's first
// `nargs` arguments: the call after a call of any other case.
inline bool case_starts(const benchmark::State& st, const std::string& name, int nargs) {
  std::string key = name;
  for (int k = 0; k < nargs; ++k) key += "/" + std::to_string(st.range(k));
  if (key == case_in_memory()) return false;
  case_in_memory() = key;
  return true;
}

// For a benchmark that sets its state up at every call: what it leaves is
// no case's state.
inline void state_set_up_per_call() { case_in_memory().clear(); }

}  // namespace vrx::bench
