// Whole runs of the program on a shared machine: each case runs vrx2d at one
// thread, at eight threads and with the default thread count (no thread
// card), at rest and beside eight busy processes that the benchmark starts
// before the run and stops after it.
//
// Cases (first argument):
//   0  beach fixture: 100 x 10 cells of 50 m, bed from -5 m to +1 m (a dry
//      beach), lake at rest, 60 steps of 60 s
//   1  basin: 100 x 100 cells of 50 m, 10 m deep, an M2 tide of 0.5 m on the
//      west side, 30 steps of 60 s
//   2  wave beach: the wave model alone on 201 x 50 cells of 2.5 m, a plane
//      beach from 10 m to 0.5 m, 20 frequencies
// Second argument: threads (the NUM_THREADS card, or the wave option iproc;
// 0 = no card, the program's default). Third: busy processes beside the run.
//
// Counters: s_per_step (flow runs: wall seconds per flow step), steps. A run
// is cut after VRX_BENCH_LIMIT seconds (default 120); a cut run reports the
// steps it made and cut = 1. VRX_BENCH_EXE runs another build of the program
// (for example one built from an earlier commit) on the same cases.
//
//   bench_thread_policy --benchmark_counters_tabular=true
//   VRX_BENCH_EXE=/path/to/old/vrx2d bench_thread_policy --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"

namespace {

namespace fs = std::filesystem;
using vrx::bench::read_file;
using vrx::bench::run_program;
using vrx::bench::RunOutcome;
using vrx::bench::start_busy;
using vrx::bench::stop_busy;

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream f(p);
  f << text;
}

std::string cart_header(int nx, int ny, double dx) {
  std::ostringstream g;
  g << "GRID_TYPE REGULAR\nGRID_ORIGIN_X 0.0 m\nGRID_ORIGIN_Y 0.0 m\n"
    << "GRID_NUMBER_CELLS_X " << nx << "\nGRID_NUMBER_CELLS_Y " << ny << "\n"
    << "GRID_RESOLUTION_X " << dx << " m\nGRID_RESOLUTION_Y " << dx << " m\nGRID_DEPTHS_BEGIN\n";
  return g.str();
}

std::string thread_card(int threads) {
  return threads > 0 ? "NUM_THREADS " + std::to_string(threads) + "\n" : "";
}

// Writes the files of a case into dir; returns the program's argument.
std::string write_case(int which, int threads, const fs::path& dir) {
  if (which == 0) {
    const int nx = 100, ny = 10;
    std::ostringstream g;
    g << cart_header(nx, ny, 50.0);
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = 0; ix < nx; ++ix) g << 5.0 - 6.0 * (ix + 0.5) / nx << "\n";
    g << "GRID_DEPTHS_END\n";
    write_file(dir / "lake.cart", g.str());
    write_file(dir / "lake.vxcards", "GRID_FILE lake.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 1.0 hrs\n" +
                                         thread_card(threads) + "END_PARAMETERS\n");
    return "lake.vxcards";
  }
  if (which == 1) {
    const int n = 100;
    std::ostringstream g;
    g << cart_header(n, n, 50.0);
    for (int c = 0; c < n * n; ++c) g << "10.0\n";
    g << "GRID_DEPTHS_END\n";
    write_file(dir / "basin.cart", g.str());
    std::ostringstream b;
    b << "1\n" << n << "\n";
    for (int iy = 0; iy < n; ++iy) b << 1 + n * iy << " ";
    b << "\n";
    write_file(dir / "basin.bid", b.str());
    write_file(dir / "basin.vxcards",
               "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.5 hrs\n"
               "DURATION_RAMP 0.25 hrs\nSTARTING_DATE_TIME 2015-01-01 00:00:00\n"
               "MANNINGS_N_CONSTANT 0.02\n" +
                   thread_card(threads) +
                   "BOUNDARY_BEGIN\n  CELLSTRING basin.bid 1\n  WSE_BEGIN\n"
                   "    WSE_CONSTITUENTS TIDAL\n  WSE_END\n  TIDAL_CONSTITUENTS_BEGIN\n"
                   "    CONSTITUENT M2 0.5 0.0\n  TIDAL_CONSTITUENTS_END\nBOUNDARY_END\n"
                   "END_PARAMETERS\n");
    return "basin.vxcards";
  }
  // The wave beach.
  const int ni = 201, nj = 50, nf = 20, nd = 35;
  std::ostringstream d;
  d << ni << " " << nj << " 2.5\n";
  char buf[32];
  for (int j = nj; j >= 1; --j) {
    for (int i = 1; i <= ni; ++i) {
      std::snprintf(buf, sizeof buf, " %6.2f", 10.0 - (i - 1) * 9.5 / (ni - 1));
      d << buf;
    }
    d << "\n";
  }
  write_file(dir / "case.dep", d.str());
  std::ostringstream s;
  s << nf << " " << nd << "\n";
  for (int i = 0; i < nf; ++i) {
    std::snprintf(buf, sizeof buf, " %6.3f", 0.06 + 0.006 * i);
    s << buf;
  }
  s << "\n1 0.0 0.0 0.1 0.0\n";
  for (int i = 0; i < nf; ++i) {
    const double fr = 0.06 + 0.006 * i;
    for (int k = 1; k <= nd; ++k) {
      const double th = k * M_PI / (nd + 1) - M_PI / 2;
      const double c = std::max(0.0, std::cos(th));
      std::snprintf(buf, sizeof buf, " %8.5f",
                    2.0 * std::exp(-std::pow((fr - 0.1) / 0.02, 2)) * std::pow(c, 10));
      s << buf;
    }
    s << "\n";
  }
  write_file(dir / "case.eng", s.str());
  write_file(dir / "case.opt", "0 0 1 2 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 " +
                                   std::to_string(threads) + " 0 0\n");
  write_file(dir / "case.sim",
             "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\nWAVE  wavfld\n");
  return "case.sim";
}

// Flow steps finished: "ntime=" lines less the steps redone with a shorter
// time step.
int flow_steps(const std::string& out) {
  int n = 0;
  for (std::size_t p = out.find("ntime="); p != std::string::npos; p = out.find("ntime=", p + 1))
    ++n;
  for (std::size_t p = out.find("Time Step Reduced"); p != std::string::npos;
       p = out.find("Time Step Reduced", p + 1))
    --n;
  return n;
}

void BM_ProgramRun(benchmark::State& st) {
  const int which = static_cast<int>(st.range(0));
  const int threads = static_cast<int>(st.range(1));
  const int busy = static_cast<int>(st.range(2));
  const char* env_exe = std::getenv("VRX_BENCH_EXE");
  const std::string exe = env_exe && *env_exe ? env_exe : VRX2D_EXE;
  const char* env_limit = std::getenv("VRX_BENCH_LIMIT");
  const double limit = env_limit && *env_limit ? std::atof(env_limit) : 120.0;
  const fs::path dir = fs::temp_directory_path() /
                       ("vrx_bench_threads_" + std::to_string(getpid()) + "_" +
                        std::to_string(which) + "_" + std::to_string(threads));
  fs::create_directories(dir);
  const std::string arg = write_case(which, threads, dir);
  double steps = 0.0, seconds = 0.0;
  bool cut = false;
  for (auto _ : st) {
    const std::vector<pid_t> pids = start_busy(busy);
    if (busy > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const RunOutcome r = run_program(exe, arg, dir, limit);
    stop_busy(pids);
    st.SetIterationTime(r.seconds);
    if (!r.cut && r.exit_code != 0) {
      st.SkipWithError(("the run failed: " + read_file(dir / "out.txt").substr(0, 400)).c_str());
      break;
    }
    seconds += r.seconds;
    cut = cut || r.cut;
    if (which != 2) steps += flow_steps(read_file(dir / "out.txt"));
  }
  if (which != 2) {
    st.counters["steps"] = steps / static_cast<double>(st.iterations());
    st.counters["s_per_step"] = steps > 0 ? seconds / steps : 0.0;
  }
  st.counters["cut"] = cut ? 1.0 : 0.0;
  fs::remove_all(dir);
}

void args(benchmark::internal::Benchmark* b) {
  for (int busy : {0, 8})
    for (int which : {0, 1, 2})
      for (int threads : {1, 8, 0}) {
        if (which == 2 && threads == 0) continue;  // the wave option's default is one thread
        b->Args({which, threads, busy});
      }
}

BENCHMARK(BM_ProgramRun)
    ->Apply(args)
    ->ArgNames({"case", "threads", "busy"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

