// The cost of sediment transport in whole runs of the program: a 200 x 200
// Cartesian grid of 50 m cells, a bay shoaling from 10 m at the open west
// side to 1 m at the east, driven by an M2 tide of 1 m, run on one thread
// without sediment and with 0.2 mm sand (one class) or three classes of
// 0.1, 0.2 and 0.4 mm, back to back. Each run's wall time and CPU time are
// reported with its ratio to the run without sediment (the runs of one
// process are compared; run the three together).
//
//   bench_sediment_run --benchmark_counters_tabular=true
//   VRX_BENCH_HOURS=0.5 bench_sediment_run      (shorter runs)
//   bench_sediment_run --benchmark_filter=InTurn (the three in turn, ratios
//                                                 within each round)
//   VRX_BENCH_EXE=<other vrx2d> ...              (another build of the program)
//   VRX_BENCH_CASE=/tmp/sedrun bench_sediment_run --benchmark_filter=/1/
//                                                (write the case, no run)
//   VRX_BENCH_REF_EXE=<earlier vrx2d> bench_sediment_run --benchmark_filter=Pairs
//                                                (this program against an
//                                                 earlier one, run by run)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"

namespace vrx::bench {
namespace {

namespace fs = std::filesystem;
constexpr int kN = 200;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void write_case(int classes, double hours, const fs::path& dir) {
  std::ostringstream g;
  g << "GRID_VERSION 1.0\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0 'm'\nGRID_ORIGIN_Y 0 'm'\n"
    << "GRID_NUMBER_CELLS_X " << kN << "\nGRID_NUMBER_CELLS_Y " << kN
    << "\nGRID_RESOLUTION_X 50 m\nGRID_RESOLUTION_Y 50 m\nGRID_DEPTHS_BEGIN\n";
  for (int iy = 0; iy < kN; ++iy)
    for (int ix = 0; ix < kN; ++ix) g << 10.0 - 9.0 * (ix + 0.5) / kN << "\n";
  g << "GRID_DEPTHS_END\n";
  std::ofstream(dir / "bay.cart") << g.str();
  std::ostringstream b;
  b << "1\n" << kN << "\n";
  for (int iy = 0; iy < kN; ++iy) b << 1 + kN * iy << (iy + 1 < kN ? " " : "\n");
  std::ofstream(dir / "bay.bid") << b.str();
  std::ostringstream k;
  k << "GRID_FILE bay.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN " << hours
    << " hrs\nDURATION_RAMP 0.5 hrs\nSTARTING_DATE_TIME 2015-01-01 00:00:00\nMANNINGS_N_CONSTANT 0.025\n"
    << "NUM_THREADS 1\n";
  if (classes == 1) {
    k << "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\nTRANSPORT_FORMULA VAN_RIJN\n";
  } else if (classes == 3) {
    k << "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 3 0.1 0.2 0.4\nTRANSPORT_FORMULA VAN_RIJN\n"
         "SEDIMENT_SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYERS_MAX_NUMBER 5\n"
         "BED_LAYERS_CONSTANT_THICKNESS 0.5\n";
  }
  k << "BOUNDARY_BEGIN\n  CELLSTRING bay.bid 1\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n"
    << "  WSE_END\n  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT M2 1.0 0.0\n"
    << "  TIDAL_CONSTITUENTS_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  std::ofstream(dir / "bay.vxcards") << k.str();
}

// Wall seconds of the run without sediment, for the ratios.
std::map<std::string, double> g_plain;

void BM_SedimentRun(benchmark::State& st) {
  const int classes = static_cast<int>(st.range(0));
  const std::string exe = env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : env("VRX_BENCH_EXE");
  const double hours = env("VRX_BENCH_HOURS").empty() ? 2.0 : std::atof(env("VRX_BENCH_HOURS").c_str());
  if (!env("VRX_BENCH_CASE").empty()) {
    fs::create_directories(env("VRX_BENCH_CASE"));
    write_case(classes, hours, env("VRX_BENCH_CASE"));
    for (auto _ : st) st.SetIterationTime(0.0);
    return;
  }
  const fs::path dir =
      fs::temp_directory_path() / ("vrx_bench_sedrun_" + std::to_string(getpid()) + "_" + std::to_string(classes));
  fs::create_directories(dir);
  write_case(classes, hours, dir);
  setenv("OMP_NUM_THREADS", "1", 1);
  double seconds = 0.0, cpu = 0.0;
  for (auto _ : st) {
    const RunOutcome r = run_program(exe, "bay.vxcards", dir, 7200.0);
    st.SetIterationTime(r.seconds);
    if (r.cut || r.exit_code != 0) {
      std::ifstream in(dir / "out.txt");
      std::stringstream s;
      s << in.rdbuf();
      st.SkipWithError(("the run failed: " + s.str().substr(s.str().size() > 800 ? s.str().size() - 800 : 0)).c_str());
      fs::remove_all(dir);
      return;
    }
    seconds += r.seconds;
    cpu += r.cpu_seconds;
  }
  const double runs = static_cast<double>(st.iterations());
  st.counters["cells"] = kN * kN;
  st.counters["s_per_run"] = seconds / runs;
  st.counters["cpu_per_run"] = cpu / runs;
  if (classes == 0) g_plain[exe] = seconds / runs;
  if (classes > 0 && g_plain.count(exe)) st.counters["vs_no_sediment"] = seconds / runs / g_plain[exe];
  fs::remove_all(dir);
}

BENCHMARK(BM_SedimentRun)->Arg(0)->Arg(1)->Arg(3)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The three runs in turn (none, one class, three classes), a round at a
// time, with the ratios taken within each round: on a shared machine whose
// speed drifts, a ratio of runs made side by side holds where ratios of
// runs made minutes apart do not. Reports the median of each run's CPU time
// and of the two ratios over the rounds (VRX_BENCH_ROUNDS, default 3).
void BM_SedimentRunsInTurn(benchmark::State& st) {
  const std::string exe = env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : env("VRX_BENCH_EXE");
  const double hours = env("VRX_BENCH_HOURS").empty() ? 2.0 : std::atof(env("VRX_BENCH_HOURS").c_str());
  const int rounds = env("VRX_BENCH_ROUNDS").empty() ? 3 : std::max(1, std::atoi(env("VRX_BENCH_ROUNDS").c_str()));
  const int classes[3] = {0, 1, 3};
  fs::path dirs[3];
  for (int c = 0; c < 3; ++c) {
    dirs[c] = fs::temp_directory_path() /
              ("vrx_bench_sedturn_" + std::to_string(getpid()) + "_" + std::to_string(classes[c]));
    fs::create_directories(dirs[c]);
    write_case(classes[c], hours, dirs[c]);
  }
  setenv("OMP_NUM_THREADS", "1", 1);
  std::vector<double> cpu[3], ratio1, ratio3;
  for (auto _ : st) {
    double total = 0.0;
    for (int r = 0; r < rounds; ++r) {
      double c_round[3];
      for (int c = 0; c < 3; ++c) {
        const RunOutcome o = run_program(exe, "bay.vxcards", dirs[c], 7200.0);
        if (o.cut || o.exit_code != 0) {
          st.SkipWithError(("the run with " + std::to_string(classes[c]) + " classes failed").c_str());
          for (const fs::path& d : dirs) fs::remove_all(d);
          return;
        }
        c_round[c] = o.cpu_seconds;
        cpu[c].push_back(o.cpu_seconds);
        total += o.seconds;
      }
      ratio1.push_back(c_round[1] / c_round[0]);
      ratio3.push_back(c_round[2] / c_round[0]);
    }
    st.SetIterationTime(total);
  }
  st.counters["cpu_none"] = median_of(cpu[0]);
  st.counters["cpu_1class"] = median_of(cpu[1]);
  st.counters["cpu_3classes"] = median_of(cpu[2]);
  st.counters["ratio_1class"] = median_of(ratio1);
  st.counters["ratio_3classes"] = median_of(ratio3);
  st.counters["ratio_3classes_max"] = *std::max_element(ratio3.begin(), ratio3.end());
  st.counters["ratio_3classes_min"] = *std::min_element(ratio3.begin(), ratio3.end());
  for (const fs::path& d : dirs) fs::remove_all(d);
}

BENCHMARK(BM_SedimentRunsInTurn)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// This program against an earlier build of it (VRX_BENCH_REF_EXE), run by
// run: in each round the runs without sediment, with one class and with
// three classes, each by the two programs back to back, the earlier one
// first in odd rounds and second in even ones, so that a drift of the
// machine's speed and the order of a pair fall on both alike. Reports, per
// case, the median CPU time of each program and the median, least and
// largest ratio (this program over the earlier one) of the rounds' pairs.
// The runs without sediment are the control: what the flow alone changed,
// and what the machine's noise makes of a pair. With VRX_BENCH_REF_EXE the
// same program as VRX_BENCH_EXE, the ratios show the noise alone. Pin the
// benchmark to one core (taskset -c N) for steadier figures.
void BM_SedimentRunPairs(benchmark::State& st) {
  const std::string exe = env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : env("VRX_BENCH_EXE");
  const std::string ref = env("VRX_BENCH_REF_EXE");
  if (ref.empty()) {
    st.SkipWithError("VRX_BENCH_REF_EXE names no earlier program");
    return;
  }
  const double hours = env("VRX_BENCH_HOURS").empty() ? 2.0 : std::atof(env("VRX_BENCH_HOURS").c_str());
  const int rounds = env("VRX_BENCH_ROUNDS").empty() ? 5 : std::max(1, std::atoi(env("VRX_BENCH_ROUNDS").c_str()));
  const int classes[3] = {0, 1, 3};
  const char* const names[3] = {"none", "1class", "3classes"};
  fs::path dirs[3];
  for (int c = 0; c < 3; ++c) {
    dirs[c] = fs::temp_directory_path() /
              ("vrx_bench_sedpair_" + std::to_string(getpid()) + "_" + std::to_string(classes[c]));
    fs::create_directories(dirs[c]);
    write_case(classes[c], hours, dirs[c]);
  }
  setenv("OMP_NUM_THREADS", "1", 1);
  std::vector<double> cpu_new[3], cpu_ref[3], ratio[3];
  for (auto _ : st) {
    double total = 0.0;
    for (int r = 0; r < rounds; ++r)
      for (int c = 0; c < 3; ++c) {
        double cpu[2];
        for (int k = 0; k < 2; ++k) {
          const bool is_ref = (k == 0) == (r % 2 == 0);
          const RunOutcome o = run_program(is_ref ? ref : exe, "bay.vxcards", dirs[c], 7200.0);
          if (o.cut || o.exit_code != 0) {
            st.SkipWithError(("the run of " + std::string(is_ref ? ref : exe) + " with " +
                              std::to_string(classes[c]) + " classes failed").c_str());
            for (const fs::path& d : dirs) fs::remove_all(d);
            return;
          }
          cpu[is_ref ? 1 : 0] = o.cpu_seconds;
          total += o.seconds;
        }
        cpu_new[c].push_back(cpu[0]);
        cpu_ref[c].push_back(cpu[1]);
        ratio[c].push_back(cpu[0] / cpu[1]);
      }
    st.SetIterationTime(total);
  }
  for (int c = 0; c < 3; ++c) {
    const std::string n = names[c];
    st.counters["cpu_" + n] = median_of(cpu_new[c]);
    st.counters["ref_cpu_" + n] = median_of(cpu_ref[c]);
    st.counters["ratio_" + n] = median_of(ratio[c]);
    st.counters["ratio_" + n + "_min"] = *std::min_element(ratio[c].begin(), ratio[c].end());
    st.counters["ratio_" + n + "_max"] = *std::max_element(ratio[c].begin(), ratio[c].end());
  }
  for (const fs::path& d : dirs) fs::remove_all(d);
}

BENCHMARK(BM_SedimentRunPairs)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vrx::bench
