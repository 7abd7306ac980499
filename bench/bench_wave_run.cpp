// The cost of a whole wave-alone run of the program against an earlier
// build of it (VRX_BENCH_REF_EXE), run by run: a basin of 201 x 21 cells of
// 100 m, 10 m deep, a calm boundary (a spectrum of zeros, the record's wind
// calm) and a WIND field of one record, 25 frequencies by 35 directions.
// Fields (argument): 0 a uniform 20 m/s along x, 1 calm but one cell of
// 20 m/s (column 50, row 11), 2 a uniform 10 m/s but for its last row, of
// 20 m/s (each boundary row seeded by its own wind). Each round runs the two programs back to back,
// the earlier one first in odd rounds and second in even ones; reported are
// the median CPU time of each program and the median, least and largest
// ratio (this program over the earlier one) of the rounds' pairs. With
// VRX_BENCH_REF_EXE the same program as VRX_BENCH_EXE, the ratios show the
// machine's noise alone. Pin the benchmark to one core (taskset -c N).
//
//   VRX_BENCH_REF_EXE=<earlier vrx2d> bench_wave_run --benchmark_counters_tabular=true
//   VRX_BENCH_ROUNDS=n      pairs per field (default 7)
//   VRX_BENCH_EXE=<vrx2d>   another build of the program under test
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"

namespace vrx::bench {
namespace {

namespace fs = std::filesystem;
constexpr int kNi = 201, kNj = 21, kNf = 25, kNd = 35;

void write_case(int field, const fs::path& dir) {
  std::ofstream(dir / "case.sim") << "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\n"
                                     "WAVE  wavfld\nWIND  case.wnd\n";
  std::ofstream(dir / "case.opt") << "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 0 0 0 0 0 0 0 0 1 0 0\n";
  std::ostringstream d;
  d << kNi << " " << kNj << " 100.0\n";
  for (int j = 0; j < kNj; ++j) {
    for (int i = 0; i < kNi; ++i) d << " 10.0";
    d << "\n";
  }
  std::ofstream(dir / "case.dep") << d.str();
  // A calm spectrum: the record's wind calm and every density zero.
  std::ostringstream e;
  e << kNf << " " << kNd << "\n";
  for (int i = 0; i < kNf; ++i) e << " " << 0.04 + 0.02 * i;
  e << "\n1 0.0 0.0 0.1 0.0\n";
  for (int i = 0; i < kNf; ++i) {
    for (int k = 0; k < kNd; ++k) e << " 0.0";
    e << "\n";
  }
  std::ofstream(dir / "case.eng") << e.str();
  // The field, last row first.
  std::ostringstream w;
  w << kNi << " " << kNj << "\n1\n";
  for (int j = kNj; j >= 1; --j) {
    for (int i = 1; i <= kNi; ++i) {
      const bool windy = field == 0 || (i == 50 && j == 11) || (field == 2 && j == kNj);
      w << " " << (windy ? 20.0 : field == 2 ? 10.0 : 0.0) << " 0.0";
    }
    w << "\n";
  }
  std::ofstream(dir / "case.wnd") << w.str();
}

void BM_WaveRunPairs(benchmark::State& st) {
  const int field = static_cast<int>(st.range(0));
  const std::string exe = env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : env("VRX_BENCH_EXE");
  const std::string ref = env("VRX_BENCH_REF_EXE");
  if (ref.empty()) {
    st.SkipWithError("VRX_BENCH_REF_EXE names no earlier program");
    return;
  }
  const int rounds = env("VRX_BENCH_ROUNDS").empty() ? 7 : std::max(1, std::atoi(env("VRX_BENCH_ROUNDS").c_str()));
  const fs::path dir =
      fs::temp_directory_path() / ("vrx_bench_waverun_" + std::to_string(getpid()) + "_" + std::to_string(field));
  fs::create_directories(dir);
  write_case(field, dir);
  setenv("OMP_NUM_THREADS", "1", 1);
  std::vector<double> cpu_new, cpu_ref, ratio;
  for (auto _ : st) {
    double total = 0.0;
    for (int r = 0; r < rounds; ++r) {
      double cpu[2];
      for (int k = 0; k < 2; ++k) {
        const bool is_ref = (k == 0) == (r % 2 == 0);
        const RunOutcome o = run_program(is_ref ? ref : exe, "case.sim", dir, 600.0);
        if (o.cut || o.exit_code != 0) {
          st.SkipWithError(("the run of " + std::string(is_ref ? ref : exe) + " failed").c_str());
          fs::remove_all(dir);
          return;
        }
        cpu[is_ref ? 1 : 0] = o.cpu_seconds;
        total += o.seconds;
      }
      cpu_new.push_back(cpu[0]);
      cpu_ref.push_back(cpu[1]);
      ratio.push_back(cpu[0] / cpu[1]);
    }
    st.SetIterationTime(total);
  }
  st.counters["cpu"] = median_of(cpu_new);
  st.counters["ref_cpu"] = median_of(cpu_ref);
  st.counters["ratio"] = median_of(ratio);
  st.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
  st.counters["ratio_max"] = *std::max_element(ratio.begin(), ratio.end());
  fs::remove_all(dir);
}

BENCHMARK(BM_WaveRunPairs)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vrx::bench
