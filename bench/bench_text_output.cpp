// The text outputs on a grid of 200 x 200 cells of 10 m, 200 records.
//
// BM_TextRecordsGrowth: the writers themselves, in this process, on one
// thread: each record a super-file step of the water level and of the
// currents and a zone of the Tecplot history, at one record a minute.
// Counters (CPU seconds of the process): first50_s and last50_s, records
// 1-50 and 151-200; growth = last50_s / first50_s (1 when a record costs the
// same whatever the files already hold).
//
// BM_TextOutputRun: whole runs of the program: a lake at rest, 10 m deep,
// steps of 60 s, the water level and the currents written every minute for
// 200 minutes, one thread; once with the super files and the Tecplot files
// on (the XMDF files too, which every run writes) and once with the XMDF
// files only. Counters: text_cpu_s, xmdf_cpu_s (user and system seconds of
// the two runs) and ratio = text_cpu_s / xmdf_cpu_s.
// VRX_BENCH_EXE runs another build of the program (a reference build for
// the figures before a change); VRX_BENCH_LIMIT cuts a run after that many
// seconds (default 1800).
//
//   bench_text_output --benchmark_counters_tabular=true
//   VRX_BENCH_EXE=/path/to/old/vrx2d bench_text_output --benchmark_filter=Run
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_basin.h"
#include "bench_process.h"
#include "bench_threads.h"
#include "flow/flow.h"
#include "output/hotstart.h"
#include "output/output.h"

namespace {

namespace fs = std::filesystem;
using namespace vrx;

constexpr int kCells = 200;
constexpr int kRecords = 200;

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_TextRecordsGrowth(benchmark::State& st) {
  bench::state_set_up_per_call();
  bench::basin_setup(kCells, "text_output", [](int, int) { return 10.0f; }, 60.0f, 4.0f);
  bench::threads(st, 1);
  const int nd = grid_sizes.NCELLS_D;
  for (int i = 1; i <= nd; ++i) {
    flow.eta(i) = 1e-3f * static_cast<float>(i % 101);
    flow.u(i) = 0.3f + 1e-4f * static_cast<float>(i % 97);
    flow.v(i) = -0.1f + 1e-4f * static_cast<float>(i % 89);
  }
  const fs::path dir = fs::temp_directory_path() / ("vrx_bench_text_records_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string prefix = (dir / "lake").string();
  double first = 0.0, last = 0.0;
  for (auto _ : st) {
    OUT_DEFAULTS();
    HOTSTART_DEFAULTS();
    OUT_ASCII_RESET();
    OUT_TECPLOT_RESET();
    out_settings.tecplot_his = prefix + "_tecplot.his";
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    OUT_SUPER_CREATE(prefix);
    double block = process_cpu_seconds();
    for (int k = 1; k <= kRecords; ++k) {
      flow_clock.TIME_SEC = 60.0f * static_cast<float>(k);
      flow_clock.TIME_SEC8 = flow_clock.TIME_SEC;
      flow_clock.TIME_HOURS = flow_clock.TIME_SEC / 3600.0f;
      OUT_ASCII_SCAL(prefix, "Water_Elevation", "eta", flow.eta);
      OUT_ASCII_VEC(prefix, "Current_Velocity", "vel", flow.u, flow.v);
      OUT_TECPLOT_HIS();
      if (k % 50 == 0) {
        const double now = process_cpu_seconds();
        if (k == 50) first = now - block;
        if (k == kRecords) last = now - block;
        block = now;
      }
    }
    st.SetIterationTime(first + last);
  }
  st.counters["first50_s"] = first;
  st.counters["last50_s"] = last;
  st.counters["growth"] = first > 0.0 ? last / first : 0.0;
  fs::remove_all(dir);
}

void write_lake(const fs::path& dir, bool text) {
  {
    std::ofstream s(dir / "lake.cart");
    s << "GRID_VERSION 1.0\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0.0 'm'\nGRID_ORIGIN_Y 0.0 'm'\n"
      << "GRID_NUMBER_CELLS_X " << kCells << "\nGRID_NUMBER_CELLS_Y " << kCells << "\n"
      << "GRID_RESOLUTION_X 10.0 m\nGRID_RESOLUTION_Y 10.0 m\nGRID_DEPTHS_BEGIN\n";
    for (long i = 0; i < static_cast<long>(kCells) * kCells; ++i) s << "10.0\n";
    s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
    for (long i = 0; i < static_cast<long>(kCells) * kCells; ++i) s << "1\n";
    s << "GRID_ACTIVITY_END\n";
  }
  std::ofstream s(dir / "lake.vxcards");
  s << "VRX_VERSION 5.0\nGRID_FILE lake.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN " << kRecords
    << " min\nDURATION_RAMP 0.0 hrs\nMANNINGS_N_CONSTANT 0.025\nNUM_THREADS 1\n"
    << "TIME_LIST_1 1 1 " << kRecords << " 1 min\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n";
  if (text) s << "GLOBAL_SUPER_FILES ON\nGLOBAL_TECPLOT_FILES ON\n";
  s << "END_PARAMETERS\n";
}

void BM_TextOutputRun(benchmark::State& st) {
  const std::string exe = bench::env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : bench::env("VRX_BENCH_EXE");
  const double limit =
      bench::env("VRX_BENCH_LIMIT").empty() ? 1800.0 : std::atof(bench::env("VRX_BENCH_LIMIT").c_str());
  double cpu[2] = {0.0, 0.0}, wall = 0.0;
  for (auto _ : st) {
    wall = 0.0;
    for (int text = 0; text < 2; ++text) {
      const fs::path dir = fs::temp_directory_path() /
                           ("vrx_bench_text_run_" + std::to_string(getpid()) + "_" + std::to_string(text));
      fs::remove_all(dir);
      fs::create_directories(dir);
      write_lake(dir, text == 1);
      const bench::RunOutcome r = bench::run_program(exe, "lake.vxcards", dir, limit);
      if (r.cut || r.exit_code != 0) {
        st.SkipWithError(("the run failed: " + bench::read_file(dir / "out.txt").substr(0, 600)).c_str());
        fs::remove_all(dir);
        return;
      }
      cpu[text] = r.cpu_seconds;
      wall += r.seconds;
      fs::remove_all(dir);
    }
    st.SetIterationTime(wall);
  }
  st.counters["text_cpu_s"] = cpu[1];
  st.counters["xmdf_cpu_s"] = cpu[0];
  st.counters["ratio"] = cpu[0] > 0.0 ? cpu[1] / cpu[0] : 0.0;
}

}  // namespace

BENCHMARK(BM_TextRecordsGrowth)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TextOutputRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
