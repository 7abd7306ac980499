// A tidal inlet on a triangle mesh, run by the program: an open sea in the
// west, forced on its west edge by an M2 tide of 1 m, a barrier with one
// inlet, and a back bay whose bed rises to flats above the datum in the
// east, which dry at low water. 70 x 40 quads of 150 m, each split into two
// triangles, less the barrier: 5,540 cells. Time step 60 s, Manning's n
// 0.025, a ramp of 3 hours; one simulated day unless VRX_BENCH_DAYS says
// otherwise (the last M2 period of the run is analysed).
//
// Argument: threads (the NUM_THREADS card).
// Counters: cells, steps, outer (outer iterations per step, from the residual
// line that the diagnostic file receives per step), s_per_day (wall seconds
// per simulated day), cpu_per_day (user and system seconds of the run per
// simulated day: the figure to compare on a machine shared with other
// work), and per station (ocean, inlet, bay, flats) the M2
// amplitude (m) and phase (degrees) of the water level, fitted over the last
// M2 period.
//
// Comparing two builds: VRX_BENCH_SAVE=file writes the station series of the
// run; VRX_BENCH_REF=file compares the run with such a file and reports
// dA_mm (largest M2 amplitude difference, mm), dphi_deg (largest M2 phase
// difference, degrees) and dU_cms (largest difference of a current component
// at any station and output time, both runs wet, cm/s).
// VRX_BENCH_EXE runs another build of the program; VRX_BENCH_LIMIT cuts a
// run after that many seconds (default 3600). VRX_BENCH_CASE=dir writes the
// mesh and control file into dir and runs nothing, for a profiler run of
// the program there (vrx2d tidal.vxcards).
//
//   bench_tidal_inlet --benchmark_counters_tabular=true
//   VRX_BENCH_SAVE=/tmp/ref.txt bench_tidal_inlet --benchmark_filter=threads:1/
//   VRX_BENCH_REF=/tmp/ref.txt bench_tidal_inlet --benchmark_counters_tabular=true
//   VRX_BENCH_DAYS=0.0625 VRX_BENCH_CASE=/tmp/tidal bench_tidal_inlet --benchmark_filter=threads:1/
//   cd /tmp/tidal && valgrind --tool=callgrind vrx2d tidal.vxcards
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"

namespace {

namespace fs = std::filesystem;
using vrx::bench::read_file;
using vrx::bench::run_program;
using vrx::bench::RunOutcome;
using vrx::bench::diag_step_lines;

constexpr int kNx = 70, kNy = 40;
constexpr double kDx = 150.0;
constexpr int kBarrier0 = 28, kBarrier1 = 29;  // quad columns of the barrier
constexpr int kInlet0 = 17, kInlet1 = 22;      // quad rows of the inlet
constexpr double kM2Hours = 12.4206012;
constexpr int kStations = 4;
const char* const kStationNames[kStations] = {"ocean", "inlet", "bay", "flats"};
// Quad of each station (column, row).
constexpr int kStationQuad[kStations][2] = {{14, 20}, {28, 19}, {40, 20}, {58, 20}};

// Depth (positive down) at x: the sea shoals from 10 m to 6 m, the inlet is
// 6 m deep, the bay rises from 4 m to 1 m above the datum.
double depth_at(double x) {
  const double xb0 = kBarrier0 * kDx, xb1 = (kBarrier1 + 1) * kDx, xl = kNx * kDx;
  if (x < xb0) return 10.0 - 4.0 * x / xb0;
  if (x <= xb1) return 6.0;
  return 4.0 - 5.0 * (x - xb1) / (xl - xb1);
}

bool quad_present(int ix, int iy) {
  return !(ix >= kBarrier0 && ix <= kBarrier1 && (iy < kInlet0 || iy > kInlet1));
}

struct Case {
  int cells = 0;
  std::array<int, kStations> station_cell{};
};

// Writes the mesh and the control file into dir.
Case write_case(int threads, double days, const fs::path& dir) {
  Case c;
  const int nnx = kNx + 1, nny = kNy + 1;
  std::vector<int> id(static_cast<std::size_t>(nnx * nny), 0);
  auto nidx = [&](int ix, int iy) { return static_cast<std::size_t>(iy * nnx + ix); };
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix)
      if (quad_present(ix, iy))
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) id[nidx(ix + dx, iy + dy)] = 1;
  int nn = 0;
  std::ostringstream m;
  m << "MESH2D\nMESHNAME \"tidal inlet\"\n";
  char buf[128];
  for (int iy = 0; iy < nny; ++iy)
    for (int ix = 0; ix < nnx; ++ix)
      if (id[nidx(ix, iy)]) {
        id[nidx(ix, iy)] = ++nn;
        std::snprintf(buf, sizeof buf, "ND %d %.1f %.1f %.4f\n", nn, ix * kDx, iy * kDx, depth_at(ix * kDx));
        m << buf;
      }
  int ne = 0;
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      if (!quad_present(ix, iy)) continue;
      const int a = id[nidx(ix, iy)], b = id[nidx(ix + 1, iy)], d = id[nidx(ix + 1, iy + 1)],
                e = id[nidx(ix, iy + 1)];
      for (int s = 0; s < kStations; ++s)
        if (kStationQuad[s][0] == ix && kStationQuad[s][1] == iy) c.station_cell[s] = ne + 1;
      // Diagonals alternate so that the mesh has no preferred direction.
      if ((ix + iy) % 2 == 0) {
        m << "E3T " << ++ne << " " << a << " " << b << " " << d << " 1\n";
        m << "E3T " << ++ne << " " << a << " " << d << " " << e << " 1\n";
      } else {
        m << "E3T " << ++ne << " " << a << " " << b << " " << e << " 1\n";
        m << "E3T " << ++ne << " " << b << " " << d << " " << e << " 1\n";
      }
    }
  c.cells = ne;
  m << "NS";
  for (int iy = 0; iy < nny; ++iy) m << " " << (iy + 1 < nny ? 1 : -1) * id[nidx(0, iy)];
  m << " sea\n";
  std::ofstream(dir / "tidal.2dm") << m.str();

  std::ostringstream k;
  k << "GRID_FILE tidal.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN " << days * 24.0
    << " hrs\nDURATION_RAMP 3.0 hrs\nSTARTING_DATE_TIME 2015-01-01 00:00:00\n"
    << "MANNINGS_N_CONSTANT 0.025\nNUM_THREADS " << threads << "\nTIME_SERIES_INCREMENT 600\n"
    << "TIME_SERIES_OBS_CELLS_BEGIN\n";
  for (int s = 0; s < kStations; ++s) k << c.station_cell[s] << "\n";
  k << "TIME_SERIES_OBS_CELLS_END\n"
    << "BOUNDARY_BEGIN\n  NODESTRING tidal.2dm 1\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n"
    << "  WSE_END\n  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT M2 1.0 0.0\n"
    << "  TIDAL_CONSTITUENTS_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  std::ofstream(dir / "tidal.vxcards") << k.str();
  return c;
}

// Rows of an observation file: time in hours, then one value per station.
std::vector<std::vector<double>> rows_of(const fs::path& p) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(read_file(p));
  std::string line;
  while (std::getline(in, line)) {
    if (line.find('%') != std::string::npos) continue;
    std::istringstream l(line);
    std::vector<double> r;
    double v;
    while (l >> v) r.push_back(v);
    if (r.size() == kStations + 1) rows.push_back(r);
  }
  return rows;
}

struct Series {
  std::vector<std::vector<double>> eta, u, v;
};

// Least-squares fit of mean + M2 over the last M2 period to the wet samples
// of station s; amplitude (m) and phase (degrees).
void m2_fit(const std::vector<std::vector<double>>& eta, int s, double& amp, double& phase) {
  amp = phase = 0.0;
  if (eta.empty()) return;
  const double tend = eta.back()[0], w = 2.0 * M_PI / kM2Hours;
  double A[3][3] = {}, r[3] = {};
  for (const auto& row : eta) {
    if (row[0] < tend - kM2Hours || row[1 + s] < -900.0) continue;
    const double f[3] = {1.0, std::cos(w * row[0]), std::sin(w * row[0])};
    for (int i = 0; i < 3; ++i) {
      r[i] += f[i] * row[1 + s];
      for (int j = 0; j < 3; ++j) A[i][j] += f[i] * f[j];
    }
  }
  // Gaussian elimination of the 3 x 3 normal equations.
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(A[i][i]) < 1e-12) return;
    for (int j = i + 1; j < 3; ++j) {
      const double q = A[j][i] / A[i][i];
      for (int k = i; k < 3; ++k) A[j][k] -= q * A[i][k];
      r[j] -= q * r[i];
    }
  }
  double x[3];
  for (int i = 2; i >= 0; --i) {
    double t = r[i];
    for (int k = i + 1; k < 3; ++k) t -= A[i][k] * x[k];
    x[i] = t / A[i][i];
  }
  amp = std::hypot(x[1], x[2]);
  phase = std::atan2(x[2], x[1]) * 180.0 / M_PI;
}

void save_series(const std::string& file, const Series& s) {
  std::ofstream out(file);
  out.precision(9);
  for (const auto* t : {&s.eta, &s.u, &s.v}) {
    out << t->size() << "\n";
    for (const auto& row : *t) {
      for (double x : row) out << x << " ";
      out << "\n";
    }
  }
}

Series load_series(const std::string& file) {
  Series s;
  std::ifstream in(file);
  for (auto* t : {&s.eta, &s.u, &s.v}) {
    std::size_t n = 0;
    in >> n;
    t->assign(n, std::vector<double>(kStations + 1));
    for (auto& row : *t)
      for (double& x : row) in >> x;
  }
  return s;
}

void compare(benchmark::State& st, const Series& a, const Series& b) {
  double da = 0.0, dp = 0.0, du = 0.0;
  for (int s = 0; s < kStations; ++s) {
    double a1, p1, a2, p2;
    m2_fit(a.eta, s, a1, p1);
    m2_fit(b.eta, s, a2, p2);
    da = std::max(da, std::fabs(a1 - a2) * 1000.0);
    double d = std::fabs(p1 - p2);
    if (d > 180.0) d = 360.0 - d;
    dp = std::max(dp, d);
  }
  for (auto [x, y] : {std::pair{&a.u, &b.u}, std::pair{&a.v, &b.v}}) {
    const std::size_t n = std::min(x->size(), y->size());
    for (std::size_t r = 0; r < n; ++r)
      for (int s = 0; s < kStations; ++s) {
        if ((*x)[r][0] != (*y)[r][0]) continue;
        if (a.eta.size() > r && b.eta.size() > r && (a.eta[r][1 + s] < -900.0 || b.eta[r][1 + s] < -900.0))
          continue;
        du = std::max(du, std::fabs((*x)[r][1 + s] - (*y)[r][1 + s]) * 100.0);
      }
  }
  st.counters["dA_mm"] = da;
  st.counters["dphi_deg"] = dp;
  st.counters["dU_cms"] = du;
}

void BM_TidalInlet(benchmark::State& st) {
  const int threads = static_cast<int>(st.range(0));
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v && *v ? v : "");
  };
  const std::string exe = env("VRX_BENCH_EXE").empty() ? VRX2D_EXE : env("VRX_BENCH_EXE");
  const double limit = env("VRX_BENCH_LIMIT").empty() ? 3600.0 : std::atof(env("VRX_BENCH_LIMIT").c_str());
  const double days = env("VRX_BENCH_DAYS").empty() ? 1.0 : std::atof(env("VRX_BENCH_DAYS").c_str());
  if (!env("VRX_BENCH_CASE").empty()) {
    fs::create_directories(env("VRX_BENCH_CASE"));
    write_case(threads, days, env("VRX_BENCH_CASE"));
    for (auto _ : st) st.SetIterationTime(0.0);
    return;
  }
  const fs::path dir = fs::temp_directory_path() /
                       ("vrx_bench_tidal_" + std::to_string(getpid()) + "_" + std::to_string(threads));
  fs::create_directories(dir);
  const Case c = write_case(threads, days, dir);
  double seconds = 0.0, cpu = 0.0, steps = 0.0, iterations = 0.0;
  bool cut = false;
  for (auto _ : st) {
    fs::remove(dir / "VRX_DIAG.txt");
    const RunOutcome r = run_program(exe, "tidal.vxcards", dir, limit);
    st.SetIterationTime(r.seconds);
    if (!r.cut && r.exit_code != 0) {
      st.SkipWithError(("the run failed: " + read_file(dir / "out.txt").substr(0, 600)).c_str());
      fs::remove_all(dir);
      return;
    }
    seconds += r.seconds;
    cpu += r.cpu_seconds;
    cut = cut || r.cut;
    double capped = 0.0;
    diag_step_lines(read_file(dir / "VRX_DIAG.txt"), steps, iterations, capped);
  }
  const double runs = static_cast<double>(st.iterations());
  st.counters["cells"] = c.cells;
  st.counters["steps"] = steps / runs;
  st.counters["outer"] = steps > 0 ? iterations / steps : 0.0;
  st.counters["s_per_day"] = cut ? 0.0 : seconds / runs / days;
  st.counters["cpu_per_day"] = cut ? 0.0 : cpu / runs / days;
  st.counters["cut"] = cut ? 1.0 : 0.0;
  Series s;
  s.eta = rows_of(dir / "tidal_eta.txt");
  s.u = rows_of(dir / "tidal_u.txt");
  s.v = rows_of(dir / "tidal_v.txt");
  for (int k = 0; k < kStations; ++k) {
    double amp, ph;
    m2_fit(s.eta, k, amp, ph);
    st.counters[std::string("A_") + kStationNames[k]] = amp;
    st.counters[std::string("phi_") + kStationNames[k]] = ph;
  }
  if (!env("VRX_BENCH_SAVE").empty()) save_series(env("VRX_BENCH_SAVE"), s);
  if (!env("VRX_BENCH_REF").empty()) compare(st, s, load_series(env("VRX_BENCH_REF")));
  fs::remove_all(dir);
}

BENCHMARK(BM_TidalInlet)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

