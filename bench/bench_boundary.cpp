// Time per level of a nested boundary's parent window: one parent solution
// level of 10^6 points read from an XMDF file and the window moved on by one
// level (order 1 and 3).
//   bench_boundary --benchmark_filter=BM_ParentWindowLevel
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/diag.h"
#include "boundary/boundary.h"
#include "xmdf/xmdf_interface.h"

namespace vrx::bench {
namespace {

constexpr int kPoints = 1000000;
constexpr int kLevels = 12;

// A parent solution of kLevels hourly levels of kPoints water levels.
// A file removed when the benchmark ends.
struct RemovedAtExit {
  std::string path;
  ~RemovedAtExit() { std::remove(path.c_str()); }
};

const std::string& parent_file() {
  static const std::string path = [] {
    std::string p = "/tmp/vrx_bench_parent_" + std::to_string(::getpid()) + ".h5";
    int ierr = 0;
    hid_t f = -1, d = -1;
    XMDF_FILE_CREATE(p, f, true, ierr);
    XMDF_SCALAR_DSET_CREATE(f, "Datasets/Water Elevation", "m", "Hours", -1, d, ierr);
    std::vector<float> v(kPoints);
    for (int k = 0; k < kLevels; ++k) {
      for (int i = 0; i < kPoints; ++i) v[i] = 0.001f * static_cast<float>(i % 1000) + static_cast<float>(k);
      XMDF_SCALAR_STEP_WRITE(d, static_cast<double>(k), kPoints, v, ierr);
    }
    XMDF_GROUP_CLOSE(d, ierr);
    XMDF_FILE_CLOSE(f, ierr);
    static const RemovedAtExit removed{p};
    return p;
  }();
  return path;
}

void BM_ParentWindowLevel(benchmark::State& st) {
  diag_file_data.diag_file = "/dev/null";
  BC_PARENT_TYPE p;
  p.npcells = kPoints;
  p.nti = static_cast<int>(st.range(0));
  p.timefac = 1.0f;
  p.starthrs = 0.0f;
  p.wsefile = parent_file();
  p.wsepath = "Datasets/Water Elevation";
  // Filled at the last time before the window first moves, so that every
  // hour after it reads one level.
  const float t0 = static_cast<float>(std::max(p.nti, 2) - 2);
  float t = t0;
  BOUND_WSE_FILE_READ(p, t);
  long levels = 0;
  for (auto _ : st) {
    // Each iteration moves the window on by one level.
    if (p.irecwse >= kLevels) {
      st.PauseTiming();
      p.irecwse = 0;
      t = t0;
      BOUND_WSE_FILE_READ(p, t);
      st.ResumeTiming();
    }
    t += 1.0f;
    const int before = p.irecwse;
    BOUND_WSE_FILE_READ(p, t);
    levels += p.irecwse - before;
    benchmark::DoNotOptimize(p.wsevals.data());
  }
  st.counters["levels_per_iteration"] = static_cast<double>(levels) / static_cast<double>(st.iterations());
  st.SetItemsProcessed(st.iterations());
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(kPoints) * 4);
}
BENCHMARK(BM_ParentWindowLevel)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vrx::bench
