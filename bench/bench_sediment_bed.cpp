// The bed processes of a graded bed on a 1000 x 1000 basin (10^6 cells),
// 5 size classes and 5 bed layers, at a given thread count. Each benchmark
// reports its wall time per cell (per_cell, in seconds with an SI prefix).
//   BM_BedChangeSort/<threads>     one call (every cell wet)
//   BM_BedGrad/<threads>           one call, layer 2 split, merged or kept
//   BM_WaveTransport/<threads>     one call, waves in varied directions
//   BM_AvalancheSweep/<threads>    one sweep (AVALANCHE_MAX_ITERATIONS 1)
//                                  with about 10 % of the faces steep
//   bench_sediment_bed --benchmark_filter='BM_BedGrad'
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "bench_case.h"
#include "bench_threads.h"
#include "base/diag.h"
#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"

namespace vrx::bench {
namespace {

using uz = std::size_t;
// Builds a synthetic square basin in the program's global state and times four bed routines on it.
// The routines take no arguments, so setup must have filled the grid, flow, hooks and sediment
// data before the first call. The shared run helper then sets the thread count, makes one untimed
// call and times the rest, each call going on from the bed the last one left. The avalanche case
// has its own loop because it puts the starting bed back before every timed call.
constexpr int kSide = 1000, kClasses = 5, kLayers = 5;

std::vector<float> wave_x, wave_y;
// Hands out raw pointers, which count from 0: cell i is at index i - 1, unlike the 1-based arrays
// of the grid. The pointers are fetched anew at each call because setup may reallocate the
// vectors.
FLOW_WAVE_FIELDS waves() {
  FLOW_WAVE_FIELDS f;
  f.wunitx = wave_x.data();
  f.wunity = wave_y.data();
  return f;
}
int run_mode() { return 3; }
std::vector<float> zb_start;

// The bed and its sediment, set up afresh for every case (`name` and the
// thread count): a bed pass changes the bed the next one reads.
void setup(benchmark::State& st, const char* name) {
  // The benchmark library can enter a function more than once while it settles the iteration
  // count. When case_starts returns false, the bed stays as the earlier calls left it.
  if (!bench::case_starts(st, name, 1)) return;
  // One ghost cell is added per boundary face: 1000000 + 2000 + 2000 = 1004000 entries.
  const int nx = kSide, ny = kSide, n = nx * ny, nd = n + 2 * nx + 2 * ny;
  grid_sizes = GRID_SIZES{};
  grid = GRID_ARRAYS{};
  grid_sizes.NCELLS = grid_sizes.NCELLS_FULL = grid_sizes.NCELLS_SIMPLE = n;
  grid_sizes.NCELLS_D = nd;
  grid_sizes.NMAXFACES = 4;
  GRID_ARRAYS& g = grid;
  g.cell2cell.assign(4, uz(nd), 0);
  g.FACE_BACK.assign(4, uz(nd), 0);
  g.ncface.assign(uz(nd), 0);
  for (Array2<float>* a : {&g.ds, &g.dcc, &g.fnx, &g.fny}) a->assign(4, uz(nd), 0.0f);
  g.areap.assign(uz(nd), 100.0f);
  g.CELL_DX.assign(uz(nd), 10.0f);
  g.CELL_DY.assign(uz(nd), 10.0f);
  g.zb.assign(uz(nd), -5.0f);
  g.CELL_ACT2FULL.assign(uz(nd), 0);
  g.CELL_SIMPLE_IDS.assign(uz(n), 0);
  int gh = n;
  // Faces 1 to 4 look towards +y, +x, -y and -x. back gives the number of the same face seen from
  // the neighbour: face 1 of a cell is face 3 of the cell above it.
  const int ddx[4] = {0, 1, 0, -1}, ddy[4] = {1, 0, -1, 0}, back[4] = {3, 4, 1, 2};
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      // Ids start at 1 and run fastest in x: ix = 2, iy = 1 gives 1003.
      const int id = iy * nx + ix + 1;
      g.CELL_SIMPLE_IDS(uz(id)) = id;
      g.CELL_ACT2FULL(uz(id)) = id;
      g.ncface(uz(id)) = 4;
      // About one cell in twenty raised 8 m: its four faces are steep.
      g.zb(uz(id)) = -5.0f + 0.001f * float(ix) + (id % 20 == 0 ? 8.0f : 0.0f);
      for (int k = 0; k < 4; ++k) {
        const int jx = ix + ddx[k], jy = iy + ddy[k];
        g.FACE_BACK(uz(k + 1), uz(id)) = back[k];
        g.ds(uz(k + 1), uz(id)) = 10.0f;
        g.dcc(uz(k + 1), uz(id)) = 10.0f;
        g.fnx(uz(k + 1), uz(id)) = float(ddx[k]);
        g.fny(uz(k + 1), uz(id)) = float(ddy[k]);
        if (jx >= 0 && jx < nx && jy >= 0 && jy < ny) {
          g.cell2cell(uz(k + 1), uz(id)) = jy * nx + jx + 1;
        } else {
          // Ghosts are numbered after the real cells in the order they are met, and each has a
          // single face that points back to its cell. A corner cell gets two: cell 1 has ghost
          // 1000001 on face 3 and 1000002 on face 4.
          g.cell2cell(uz(k + 1), uz(id)) = ++gh;
          g.ncface(uz(gh)) = 1;
          g.cell2cell(1, uz(gh)) = id;
          g.FACE_BACK(1, uz(gh)) = k + 1;
        }
      }
    }
  g.FACE_OWN_COUNT.assign(uz(nd), 0);
  g.FACE_OWN_LIST.assign(4, uz(nd), 0);
  // Taken once the relief is complete; the avalanche loop restores the bed from this copy.
  zb_start = g.zb.vec();
  interp_lib.FACE_WEIGHTS.assign(4, uz(nd), 0.5f);
  bnd = BOUNDARY_DATA{};
  flow = FLOW_STATE{};
  flow.iwet.assign(uz(nd), 1);
  flow.acoef.assign(4, uz(nd), 0.0f);
  flow_clock.HYDRO_TIMESTEP = 10.0f;
  wave_x.assign(uz(nd), 0.0f);
  wave_y.assign(uz(nd), 0.0f);
  for (int i = 1; i <= n; ++i) {
    // The angle runs from 0 to 6.282 radians, almost a full circle, then starts again after 6283
    // cells.
    const float a = 0.001f * float(i % 6283);
    wave_x[uz(i - 1)] = std::cos(a);
    wave_y[uz(i - 1)] = std::sin(a);
  }
  flow_hooks = FLOW_HOOKS{};
  flow_hooks.wave_fields = waves;
  flow_hooks.run_mode = run_mode;
  SED_DEFAULTS();
  sed_params.sedtrans = true;
  sed_params.nsed = kClasses;
  sed_params.singlesize = false;
  sed_params.nlay = kLayers;
  sed_params.MORPH_ACCEL_FACTOR = 10.0f;
  sed_params.WAVE_INDUCED_SED_TRANS = true;
  sed_params.BEDSLOPE_DIFFUSION = false;
  // The limit is a slope of about 0.625. A step of 8 m between centres 10 m apart is 0.8, so it
  // exceeds the limit.
  sed_params.REPOSE_ANGLE = std::tan(32.0f * 0.01745329f);
  sed_params.AVALANCHE_RELAX = 0.5f;
  sed_params.AVALANCHE_MAX_ITERATIONS = 1;
  sed_class = SED_CLASS_DATA{};
  sed_class.wsfall.assign(uz(kClasses), 0.0f);
  for (int k = 1; k <= kClasses; ++k) sed_class.wsfall(uz(k)) = 0.005f * float(k);
  sed_cell = SED_CELL_DATA{};
  SED_CELL_DATA& c = sed_cell;
  c.dzb.assign(uz(nd), 0.0f);
  c.zb1.vec() = g.zb.vec();
  c.alphat.assign(uz(nd), 1.0f);
  // A hard bottom at minus infinity lies below every bed level.
  c.hardbot.assign(uz(nd), -INFINITY);
  for (Array2<float>* a : {&c.Ctk, &c.Ctkstar, &c.CtstarP, &c.Sb, &c.Qws, &c.QwsP, &c.dzbk, &c.pbkex})
    a->assign(uz(nd), uz(kClasses), 0.0f);
  // Five classes at 0.2 each, so the fractions in every cell and layer add up to 1.
  c.pbk.assign(uz(kLayers), Array2<float>(uz(nd), uz(kClasses), 0.2f));
  c.db.assign(uz(nd), uz(kLayers), 0.2f);
  for (int i = 1; i <= n; ++i) {
    const float t = float(i % 1009) / 1009.0f;
    for (int k = 1; k <= kClasses; ++k) {
      c.CtstarP(uz(i), uz(k)) = 0.5f + t;
      c.Ctkstar(uz(i), uz(k)) = 0.2f * c.CtstarP(uz(i), uz(k));
      // Ctk spans 0.06 to 0.34 while Ctkstar spans 0.1 to 0.3. The periods 997 and 1009 differ, so
      // cells fall on both sides of Ctkstar in changing combinations.
      c.Ctk(uz(i), uz(k)) = 0.2f * (0.3f + 1.4f * float(i % 997) / 997.0f);
      c.QwsP(uz(i), uz(k)) = 0.001f * (t - 0.4f);
    }
    c.db(uz(i), 1) = 0.01f + 0.01f * t;
    c.db(uz(i), 2) = 0.04f + 0.5f * t;  // below, within and above the layer-2 limits
    c.dzb(uz(i)) = 0.05f * (t - 0.5f);
  }
  c.pbk1 = c.pbk[0];
  // Must come before the next loop, which gives layer 1 a new thickness with a period of 1013.
  // Copied afterwards, db1 would equal db and layer 1 would show no change.
  c.db1 = c.db;
  for (int i = 1; i <= n; ++i) c.db(uz(i), 1) = 0.011f + 0.01f * float(i % 1013) / 1013.0f;
  c.pbkex = c.pbk1;
  diag_file_data.diag_file.clear();
}

template <class F>
void run(benchmark::State& st, const char* name, F f) {
  setup(st, name);
  vrx::bench::threads(st, int(st.range(0)));
  f();  // warm (sizes the work storage)
  for (auto _ : st) f();
  // The inverted rate is seconds per cell: a call of 50 ms over 1e6 cells reads as 50 ns. The
  // invariant flag multiplies the cell count by the iterations.
  st.counters["per_cell"] = benchmark::Counter(double(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

void BM_BedChangeSort(benchmark::State& st) {
  run(st, "BedChangeSort", [] {
    // Reset before every call, so that no value is carried over from the call before.
    sed_params.pbk_err = 0.0f;
    BEDCHANGESORT();
  });
}
void BM_BedGrad(benchmark::State& st) { run(st, "BedGrad", [] { BEDGRAD(); }); }
void BM_WaveTransport(benchmark::State& st) { run(st, "WaveTransport", [] { SED_WAVE_TRANSPORT(); }); }
void BM_AvalancheSweep(benchmark::State& st) {
  setup(st, "AvalancheSweep");
  vrx::bench::threads(st, int(st.range(0)));
  // The messages of every call go nowhere.
  std::ostringstream sink;
  // The old buffer has to be put back before sink goes out of scope, or std::cout would keep a
  // pointer to a destroyed buffer.
  auto* old = std::cout.rdbuf(sink.rdbuf());
  AVALANCHE();
  for (auto _ : st) {
    st.PauseTiming();
    // Restored with the clock stopped. Without this, each sweep would start from a bed the earlier
    // sweeps had already flattened, and the work per iteration would change.
    grid.zb.vec() = zb_start;
    sink.str("");
    st.ResumeTiming();
    AVALANCHE();
  }
  std::cout.rdbuf(old);
  st.counters["per_cell"] = benchmark::Counter(double(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

BENCHMARK(BM_BedChangeSort)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BedGrad)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveTransport)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AvalancheSweep)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vrx::bench

