// The common main of every benchmark: the program's thread policy (see
// bench_threads.h), then Google Benchmark's own run. A benchmark that needs
// work after its runs (removing its files) registers it with std::atexit or
// a static object's destructor.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/threads.h"
#include "bench_threads.h"

namespace {

// Before the parallel run-time reads its settings, as in the program
// (src/program/main.cpp). A child program that a benchmark starts
// (bench_process.h) is told that the policy came from here, so that it
// chooses its own.
[[gnu::constructor(101)]] void wait_policy() {
  if (std::getenv("OMP_WAIT_POLICY") == nullptr && std::getenv("GOMP_SPINCOUNT") == nullptr)
    setenv("VRX_BENCH_WAIT_POLICY", "1", 1);
  vrx::THREAD_WAIT_POLICY_SET();
}

}  // namespace

int main(int argc, char** argv) {
  vrx::THREAD_TEAM_FOLLOWS_LOAD(true);
  // The default team of a benchmark that sets no thread count: the free
  // cores, as the program's default.
  vrx::bench::threads(vrx::THREADS_AVAILABLE());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
