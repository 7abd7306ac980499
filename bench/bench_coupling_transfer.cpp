// Transfers between the flow grid and a 1000 x 1000 wave lattice: the
// coefficient builders on a 10^6-cell Cartesian grid, a telescoping grid and
// a 2x10^5-cell mesh (seconds, 1 and 8 threads), the coefficient caches
// (write and read, MB/s) and the transfer operators (ns per wave cell).
//
//   ./bench/bench_coupling_transfer --benchmark_filter=Build
//   ./bench/bench_coupling_transfer --benchmark_filter='Cache|Apply'
#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_case.h"
#include "bench_threads.h"
#include "base/diag.h"
#include "boundary/boundary_data.h"
#include "coupling/coupling.h"
#include "coupling/steering_arrays.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/grid_transfer.h"
#include "wave/wave_grid_data.h"

namespace vrx::bench {
namespace {

// One scratch directory for the whole process, made at the first call. mkdtemp overwrites the X's
// of the template in place, so t holds the real name when it is returned.
const std::string& work_dir() {
  static const std::string d = [] {
    std::string t = (std::filesystem::temp_directory_path() / "vrx_bench_transfer_XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    return t;
  }();
  return d;
}

void write_text(const std::string& path, const std::string& text) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a reader opens it.
  std::ofstream(path) << text;
}

// Each loader starts here, so that no array, size or setting of the grid loaded before it carries
// over into the next one.
void reset_grid() {
  GRID_DEFAULTS();
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
}

// 1000 x 1000 cells of 10 m at 30 degrees.
void load_cart() {
  reset_grid();
  const int n = 1000;
  std::string s = "GRID_VERSION 1.0\nGRID_ANGLE 30 'deg'\nGRID_ORIGIN_X 400000 'm'\n"
                  "GRID_ORIGIN_Y 4500000 'm'\nGRID_NUMBER_CELLS_X 1000\n"
                  "GRID_NUMBER_CELLS_Y 1000\nGRID_RESOLUTION_X 10 m\nGRID_RESOLUTION_Y 10 m\n"
                  "GRID_DEPTHS_BEGIN\n";
  // A cell takes 4 bytes of depth ("3.0" and newline) and 2 of activity, 6 MB for 10^6 cells. The
  // 8 MB reserved also hold the header, so the string does not grow by copying.
  s.reserve(8 * n * n);
  for (int k = 0; k < n * n; ++k) s += "3.0\n";
  s += "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
  for (int k = 0; k < n * n; ++k) s += "1\n";
  s += "GRID_ACTIVITY_END\n";
  grid_settings.grid_file = work_dir() + "/g.cart";
  write_text(grid_settings.grid_file, s);
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  GRID_CART_READ();
  GEO_INIT();
}

// 400 x 400 coarse cells of 20 m with a 100 x 100 block split in four.
void load_tel() {
  reset_grid();
  // The refined block is 150 to 249 inclusive in both directions: 160000 - 10000 + 4 x 10000 =
  // 190000 cells.
  const int nc = 400, ia = 150, ib = 249;
  const float h = 10.0f;
  struct C { float x, y, s; };
  std::vector<C> cells;
  // Both maps hold 1-based cell numbers, 0 for none: coarse_id on the 400 x 400 coarse positions,
  // fine_id on the 800 x 800 fine ones. A position is covered by an entry in just one of them.
  std::vector<int> coarse_id(nc * nc, 0), fine_id(4 * nc * nc, 0);
  for (int j = 0; j < nc; ++j)
    for (int i = 0; i < nc; ++i) {
      if (i >= ia && i <= ib && j >= ia && j <= ib) {
        for (int q = 0; q < 4; ++q) {
          // q counts the quarters from the south-west: q % 2 steps east, q / 2 steps north. For i
          // = j = 150, q = 3 gives fi = fj = 301 and a centre at 3015 m.
          const int fi = 2 * i + q % 2, fj = 2 * j + q / 2;
          cells.push_back({h * fi + 0.5f * h, h * fj + 0.5f * h, h});
          // The number is the cell's place in the list, counted from 1. It must stay equal to the
          // k + 1 written with the cell below, because the neighbour columns refer to it.
          fine_id[fj * 2 * nc + fi] = static_cast<int>(cells.size());
        }
      } else {
        cells.push_back({2 * h * i + h, 2 * h * j + h, 2 * h});
        coarse_id[j * nc + i] = static_cast<int>(cells.size());
      }
    }
  // Positions off the grid give 0, which stands for no neighbour. Inside, the fine map is asked
  // first: (10, 11) has no fine cell and falls back to coarse (5, 5), number 5 x 400 + 5 + 1 =
  // 2006.
  auto id_at = [&](int fi, int fj) {  // cell covering fine position (fi, fj)
    if (fi < 0 || fj < 0 || fi >= 2 * nc || fj >= 2 * nc) return 0;
    const int f = fine_id[fj * 2 * nc + fi];
    return f ? f : coarse_id[(fj / 2) * nc + fi / 2];
  };
  std::ostringstream s;
  s << "bench telescoping grid\n0 0 0 " << cells.size() << "\n";
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const C& c = cells[k];
    // Fine position of the cell's south-west corner, rounded to nearest so that float error cannot
    // drop it by one. A coarse cell centred at 2990 m gives (2990 - 10) / 10 = 298, a fine one at
    // 3015 m gives 301.
    const int f0i = static_cast<int>(std::floor((c.x - 0.5f * c.s) / h + 0.5f));
    const int f0j = static_cast<int>(std::floor((c.y - 0.5f * c.s) / h + 0.5f));
    const int w = c.s > 1.5f * h ? 2 : 1;  // fine positions per side
    // pairs: north (west, east), east (north, south), south (east, west),
    // west (south, north); a pair holding one cell twice keeps one.
    int p[8] = {id_at(f0i, f0j + w), id_at(f0i + w - 1, f0j + w),
                id_at(f0i + w, f0j + w - 1), id_at(f0i + w, f0j),
                id_at(f0i + w - 1, f0j - 1), id_at(f0i, f0j - 1),
                id_at(f0i - 1, f0j), id_at(f0i - 1, f0j + w - 1)};
    // A coarse cell next to the refined block sees two different fine cells on that side and keeps
    // both. Next to a coarse cell both entries are the same, and for a fine cell both look at the
    // same position, so the second becomes 0.
    for (int q = 0; q < 8; q += 2)
      if (p[q + 1] == p[q]) p[q + 1] = 0;
    s << k + 1 << " " << c.x << " " << c.y << " " << c.s << " " << c.s;
    for (int q = 0; q < 8; ++q) s << " " << p[q];
    s << " 3.0\n";
  }
  grid_settings.tel_file = work_dir() + "/g.tel";
  write_text(grid_settings.tel_file, s.str());
  grid_settings.MESH_TYPE = MESH_TELESCOPING;
  // The header written above carries only zeros, so the position is set here. use_grid later
  // places the wave lattice relative to this origin.
  grid_settings.GRID_ORIGIN_X = 400000.0;
  grid_settings.GRID_ORIGIN_Y = 4500000.0;
  grid_settings.GRID_ROTATION = 330.0f;
  GRID_TEL_READ();
  GEO_INIT();
}

// 400 x 330 squares of 20 m: quadrilaterals in the west half, two triangles
// per square in the east half (about 2x10^5 cells).
void load_2dm() {
  reset_grid();
  // The cells come to 330 rows of 200 quadrilaterals and 400 triangles, 198000 in all, on 401 x
  // 331 nodes.
  const int n = 400, m = 330;
  std::ostringstream s;
  // With the default six digits a northing such as 4500023.4 would be written as 4.50002e+06,
  // which loses the node spacing and the shifts below.
  s.precision(12);
  s << "MESH2D\n";
  // Node numbers count from 1 along rows of n + 1 nodes, so id(0, 1) is 402. The elements below
  // use the same function and so agree with the ND lines.
  auto id = [&](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i) {
      // Only inner nodes are shifted, by at most 3 m in each direction, which makes the cells
      // irregular while the outline stays a straight rectangle. Nodes 20 m apart along a row stay
      // at least 14 m apart in x.
      const bool inner = i > 0 && i < n && j > 0 && j < m;
      s << "ND " << id(i, j) << " " << 400000.0 + 20.0 * i + (inner ? 3.0 * std::sin(1.3 * i + 0.7 * j) : 0.0)
        << " " << 4500000.0 + 20.0 * j + (inner ? 3.0 * std::cos(0.9 * i - 1.1 * j) : 0.0) << " 3.0\n";
    }
  int e = 0;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      if (i < n / 2) {
        s << "E4Q " << ++e << " " << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1)
          << " " << id(i, j + 1) << " 1\n";
      } else {
        // The square is cut along its south-west to north-east diagonal. Both triangles list their
        // nodes counter-clockwise, like the quadrilaterals.
        s << "E3T " << ++e << " " << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1) << " 1\n";
        s << "E3T " << ++e << " " << id(i, j) << " " << id(i + 1, j + 1) << " " << id(i, j + 1) << " 1\n";
      }
    }
  grid_settings.grid_file = work_dir() + "/g.2dm";
  write_text(grid_settings.grid_file, s.str());
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_2DM_READ();
  GEO_INIT();
}

// The flow grid of benchmark argument `kind` (0 cart, 1 tel, 2 2dm) with a
// 1000 x 1000 lattice at 10 degrees over it and its west edge open.
void use_grid(int kind) {
  static int loaded = -1;
  // A repeated call for the same kind also leaves the boundary, the lattice and the cache files
  // alone, so coefficients built earlier for this grid can be read back.
  if (loaded == kind) return;
  std::cout.setstate(std::ios::failbit);  // the readers' and builders' screen lines
  if (kind == 0) load_cart();
  else if (kind == 1) load_tel();
  else load_2dm();
  loaded = kind;
  bnd = BOUNDARY_DATA{};
  CELLSTRING_TYPE cs;
  for (int c = 1; c <= grid_sizes.NCELLS; ++c)
    if (grid.x(c) < 25.0f) {
      // The count is a field of its own and must stay equal to the length of the cell list.
      ++cs.ncells;
      cs.cells.vec().push_back(c);
    }
  bnd.cellstrings.push_back(cs);
  // The defaults come first; the lattice, angle and file names set below would otherwise be
  // overwritten.
  STEERING_DEFAULTS();
  STEERING_DATA& st = steering;
  STEERING_WAVE_ARRAYS& w = steering_wave;
  // 1000 lattice cells span 10500 m against the 10000 m side of the Cartesian grid, and 8500 m
  // against the 8000 m length of the other two.
  const float d = kind == 0 ? 10.5f : 8.5f;
  st.wave_nx = st.wave_ny = 1000;
  st.wave_x0 = grid_settings.GRID_ORIGIN_X - 50.0;
  st.wave_y0 = grid_settings.GRID_ORIGIN_Y - (kind == 0 ? 5000.0 : 50.0);
  st.wave_angle = 10.0f;
  w.wg_dx.assign(1000, d);
  w.wg_dy.assign(1000, d);
  w.wg_xc.assign(1000);
  w.wg_yc.assign(1000);
  // Cell centres along each axis, measured from the lattice corner: with d = 10.5 they run from
  // 5.25 to 10494.75 m.
  for (int i = 1; i <= 1000; ++i) w.wg_xc(i) = w.wg_yc(i) = d * (i - 0.5f);
  st.flwav_file = work_dir() + "/Intpcoef_flwav.bin";
  st.wavfl_file = work_dir() + "/Intpcoef_wavfl.bin";
  // The file names are the same for all three grids, so files left by the previous kind have to
  // go. BM_CacheRead builds a cache only where the file is missing.
  std::filesystem::remove(st.flwav_file);
  std::filesystem::remove(st.wavfl_file);
  // The stream must be usable again here: the benchmark's console report is normally written to
  // std::cout too, and would be swallowed while failbit is set.
  std::cout.clear();
  ::chdir(work_dir().c_str());
}

// Indexed by the first benchmark argument, so the order must follow the kinds of use_grid.
const char* kNames[] = {"cart", "tel", "2dm"};

void BM_BuildFlowToWave(benchmark::State& state) {
  use_grid(static_cast<int>(state.range(0)));
  vrx::bench::threads(state, static_cast<int>(state.range(1)));
  state.SetLabel(std::string(kNames[state.range(0)]) + " " + std::to_string(grid_sizes.NCELLS) + " cells");
  for (auto _ : state) {
    // With a matching file in place the call below would only read it. Removing it in each
    // iteration forces a full build, and the time includes writing the new file.
    std::filesystem::remove(steering.flwav_file);
    std::cout.setstate(std::ios::failbit);
    STEERING_INTPCOEF_FLWAV();
    std::cout.clear();
  }
}

void BM_BuildWaveToFlow(benchmark::State& state) {
  use_grid(static_cast<int>(state.range(0)));
  vrx::bench::threads(state, static_cast<int>(state.range(1)));
  state.SetLabel(std::string(kNames[state.range(0)]) + " " + std::to_string(grid_sizes.NCELLS) + " cells");
  for (auto _ : state) {
    // As in the flow-to-wave case, the cache has to be absent for a build to be measured.
    std::filesystem::remove(steering.wavfl_file);
    std::cout.setstate(std::ios::failbit);
    STEERING_INTPCOEF_WAVFL();
    std::cout.clear();
  }
}

// Reading both caches back (their writing is part of the builds above).
void BM_CacheRead(benchmark::State& state) {
  use_grid(0);
  vrx::bench::threads(state, 8);
  std::cout.setstate(std::ios::failbit);
  // After a change of grid both files are gone, so they are built here, outside the timed loop.
  // Their sizes can be taken only once both exist.
  if (!std::filesystem::exists(steering.flwav_file)) STEERING_INTPCOEF_FLWAV();
  if (!std::filesystem::exists(steering.wavfl_file)) STEERING_INTPCOEF_WAVFL();
  std::cout.clear();
  const double bytes = static_cast<double>(std::filesystem::file_size(steering.flwav_file) +
                                           std::filesystem::file_size(steering.wavfl_file));
  for (auto _ : state) {
    std::cout.setstate(std::ios::failbit);
    STEERING_INTPCOEF_FLWAV();  // a read: the header matches
    STEERING_INTPCOEF_WAVFL();
    std::cout.clear();
  }
  // The library multiplies the megabytes of one pass by the iterations and divides by the elapsed
  // time: 50 MB read in 0.1 s would show as 500.
  state.counters["MB/s"] = benchmark::Counter(bytes / 1.0e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Flow cells to the lattice (water level, rule 3) and back (wave height,
// rule 1); ns per wave cell.
void BM_ApplyOperators(benchmark::State& state) {
  use_grid(0);
  vrx::bench::threads(state, static_cast<int>(state.range(0)));
  std::cout.setstate(std::ios::failbit);
  // The operators take the coefficients from memory, so both sets are built or read before the
  // timing starts.
  STEERING_INTPCOEF_FLWAV();
  STEERING_INTPCOEF_WAVFL();
  std::cout.clear();
  const int nd = grid_sizes.NCELLS_D, nx = steering.wave_nx, ny = steering.wave_ny;
  Array1<float> phi(static_cast<std::size_t>(nd), 1.0f), back(static_cast<std::size_t>(nd), 0.0f);
  Array1<int> wet(static_cast<std::size_t>(nd), 1);
  for (int c = 1; c <= nd; ++c) phi(c) = 0.001f * grid.x(c);
  Array2<float> wave(nx, ny, 0.0f);
  Array2<int> mask(nx, ny, 1);
  for (auto _ : state) {
    // The lattice field written here is the input of the transfer back. The level and both masks
    // stay as they were, so every iteration does the same work.
    INTERP_SCAL_TEL2CART(phi, wet, steering_wave.flwav_idx, steering_wave.flwav_w, wave, -999.0f, 3);
    INTERP_SCAL_CART2TEL(wave, mask, wave_forcing.wavfl_ij, wave_forcing.wavfl_w, nd, back, -999.0f, 1);
    benchmark::DoNotOptimize(back.data());
  }
  // Inverting the rate turns it into time per cell. For 10^6 wave cells the value is 0.001; an
  // iteration of 5 ms gives a rate of 0.2, and its inverse is 5 ns. One iteration covers both
  // operators.
  state.counters["ns/wave cell"] = benchmark::Counter(
      1.0e-9 * nx * ny, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The coupling's two transfers on the Cartesian grid with default rules and
// smoothing: the flow state to the wave grid, the wave results back. The
// fields are set afresh for every case (`name` and the thread count): a
// transfer writes what the other reads. The grid, read once, is only read.
void prepare_transfers(benchmark::State& state, const char* name) {
  // Later calls of the same case return before use_grid and rely on the Cartesian grid and the
  // fields of the first call still being in memory.
  if (!bench::case_starts(state, name, 1)) return;
  use_grid(0);
  std::cout.setstate(std::ios::failbit);
  STEERING_INTPCOEF_FLWAV();
  STEERING_INTPCOEF_WAVFL();
  std::cout.clear();
  const int nd = grid_sizes.NCELLS_D, nx = steering.wave_nx, ny = steering.wave_ny;
  {
    flow.p.assign(nd, 0.0f);
    flow.u.assign(nd, 0.2f);
    flow.v.assign(nd, -0.1f);
    flow.us.assign(nd, 0.0f);
    flow.vs.assign(nd, 0.0f);
    flow.iwet.assign(nd, 1);
    // flow.p is gravity times the water level, so the level rises by 1 mm per metre of x: at x =
    // 5000 m it is 5 m and p is 49.05.
    for (int c = 1; c <= nd; ++c) flow.p(c) = 9.81f * 0.001f * grid.x(c);
  }
  STEERING_WAVE_ARRAYS& a = steering_wave;
  {
    STEERING_ALLOC_FLOW();
    // Copies, put back after the allocation. The lattice spacing and centres are set only when
    // use_grid changes grids, so nothing later would restore them.
    const Array1<float> xc = a.wg_xc, yc = a.wg_yc, dx = a.wg_dx, dy = a.wg_dy;
    STEERING_ALLOC_WAVE();
    a.wg_xc = xc;
    a.wg_yc = yc;
    a.wg_dx = dx;
    a.wg_dy = dy;
    // The flow-to-wave coefficients are carried over the allocation in the same way, which spares
    // a second read of their cache.
    const Array2<int> idx = a.flwav_idx;
    const Array2<float> w = a.flwav_w;
    STEERING_ALLOC_TOWAVE();
    a.flwav_idx = idx;
    a.flwav_w = w;
    a.wg_dep0.assign(nx, ny, 5.0f);
    a.wg_dep = a.wg_h = a.wg_dep0;
    std::cout.setstate(std::ios::failbit);
    STEERING_INTPCOEF_WAVFL();  // the forcing arrays were renewed
    std::cout.clear();
    wave.eta.assign(nx, ny, 0.0f);
    wave.ucur0.assign(nx, ny, 0.0f);
    wave.vcur0.assign(nx, ny, 0.0f);
    wave.dep0.assign(nx, ny, 5.0f);
    wave.irot = 0;
    wave.nis = nx;
    wave.njs = ny;
    for (Array2<float>* f : {&wave.hout_fld, &wave.tp_fld, &wave.dir_fld, &wave.dbrk_fld, &wave.wfx,
                             &wave.wfy})
      f->assign(nx, ny, 0.0f);
    wave.ibrk.assign(nx, ny, 0);
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) {
        wave.hout_fld(i, j) = 1.0f + 0.001f * i;
        wave.tp_fld(i, j) = 8.0f;
        wave.dir_fld(i, j) = 10.0f;
        wave.wfx(i, j) = 0.01f;
        wave.ibrk(i, j) = i > nx / 2;
        wave.dbrk_fld(i, j) = -0.01f;
      }
  }
  steering.zb_rule = 0;
  // The same rule that BM_ApplyOperators passes for the water level.
  steering.wse_rule = 3;
  steering.vel_rule = 1;
}

void BM_SetWave(benchmark::State& state) {
  prepare_transfers(state, "SetWave");
  vrx::bench::threads(state, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::cout.setstate(std::ios::failbit);
    SETWAVE();
    std::cout.clear();
  }
  state.counters["ns/wave cell"] = benchmark::Counter(
      1.0e-9 * steering.wave_nx * steering.wave_ny,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GetWave(benchmark::State& state) {
  // The case name differs from that of BM_SetWave, so the fields are set up anew even when the
  // thread count is the same.
  prepare_transfers(state, "GetWave");
  vrx::bench::threads(state, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::cout.setstate(std::ios::failbit);
    GETWAVE();
    std::cout.clear();
  }
  // The cost is divided by the lattice cells, not by the flow cells that receive the results, so
  // that it compares directly with BM_SetWave.
  state.counters["ns/wave cell"] = benchmark::Counter(
      1.0e-9 * steering.wave_nx * steering.wave_ny,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// The argument is the thread count. Wall-clock time is used because the CPU time of the calling
// thread does not show the work of the others.
BENCHMARK(BM_SetWave)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetWave)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
// Three grids by two thread counts make six cases of one build each. Loading the grid happens
// before the timed loop and is not counted.
BENCHMARK(BM_BuildFlowToWave)->ArgsProduct({{0, 1, 2}, {1, 8}})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BuildWaveToFlow)->ArgsProduct({{0, 1, 2}, {1, 8}})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CacheRead)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyOperators)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace vrx::bench

