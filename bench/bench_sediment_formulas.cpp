// The per-step sediment formula drivers on a 1000 x 1000 basin (10^6 cells),
// with 1 and 5 size classes, in the current form (run mode 2) and the wave
// form (run mode 3). Each benchmark reports its wall time per cell and class
// (per_cell_class, in seconds with an SI prefix).
//   BM_Capacity/<formula 1..5>/<classes>/<waves>/<threads>
//   BM_Hiding/<law 1..5>/<classes>/<threads>
//   BM_Adapt/<total method 1 or 6>/<classes>/<threads>
//   BM_BtkLogExp/<classes>/<threads>
//   BM_BedSlope/<classes>/<threads>
//   BM_Percentile/<classes>/<threads>
//   bench_sediment_formulas --benchmark_filter='BM_Capacity/1/'
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "bench_case.h"
#include "bench_threads.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "boundary/boundary_data.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_formulas.h"

namespace vrx::bench {
namespace {

using uz = std::size_t;
// Times the sediment formula drivers on a synthetic basin held in the program's global state. For
// a new case, setup builds the grid, flow, friction, waves and size classes and installs hooks
// that return this file's run mode and wave arrays. The run helper then sets the thread count,
// makes one untimed call and times the others. Where a case selects a formula or method, its
// lambda writes the choice just before calling the driver, because setup puts the parameters back
// to their defaults.
constexpr int kSide = 1000;

std::vector<float> w_hgt, w_per, w_ang, w_orb, w_diss, w_len;
// A variable behind the hook, so that BM_Capacity can switch between modes 2 and 3 without
// installing another function.
int run_mode_value = 2;
int run_mode() { return run_mode_value; }
// The pointers count from 0, so cell i is at index i - 1. They refer to the vectors above, which
// must not be resized while a driver is using them.
FLOW_WAVE_FIELDS wave_fields() {
  FLOW_WAVE_FIELDS f;
  f.Whgt = w_hgt.data();
  f.Wper = w_per.data();
  f.Wang = w_ang.data();
  f.Worb = f.Worbrep = w_orb.data();
  f.wdiss = w_diss.data();
  f.Wlen = w_len.data();
  return f;
}

// A sloping basin with a varied current and waves; classes of 0.1 mm doubling.
// Set up afresh for every case (`name` and its first `nargs` arguments): a
// formula writes fields and settings that another one reads.
void setup(benchmark::State& st, const char* name, int nargs, int nsed) {
  // Every caller passes the full number of its arguments, the class count among them. That count
  // sizes the arrays below, so a case with another nsed must not reuse the old ones.
  if (!bench::case_starts(st, name, nargs)) return;
  const int nx = kSide, ny = kSide, n = nx * ny, nd = n + 2 * nx + 2 * ny;
  grid_sizes = GRID_SIZES{};
  grid = GRID_ARRAYS{};
  grid_sizes.NCELLS = grid_sizes.NCELLS_FULL = n;
  grid_sizes.NCELLS_D = nd;
  grid_sizes.NMAXFACES = 4;
  grid.cell2cell.assign(4, uz(nd), 0);
  grid.FACE_BACK.assign(4, uz(nd), 0);
  grid.ncface.assign(uz(nd), 0);
  grid.dsxy.assign(4, uz(nd), 1.0f);
  grid.areap.assign(uz(nd), 100.0f);
  grid.zb.assign(uz(nd), 0.0f);
  grid.dzbx.assign(uz(nd), 0.01f);
  grid.dzby.assign(uz(nd), 0.002f);
  int g = n;
  // Faces 1 to 4 look towards +y, +x, -y and -x; back holds the number of the opposite face, as
  // the neighbour sees it.
  const int ddx[4] = {0, 1, 0, -1}, ddy[4] = {1, 0, -1, 0}, back[4] = {3, 4, 1, 2};
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const int id = iy * nx + ix + 1;
      grid.ncface(uz(id)) = 4;
      grid.zb(uz(id)) = -10.0f + 0.01f * float(ix) + 0.5f * std::sin(0.05f * float(iy));
      for (int k = 0; k < 4; ++k) {
        const int jx = ix + ddx[k], jy = iy + ddy[k];
        grid.FACE_BACK(uz(k + 1), uz(id)) = back[k];
        if (jx >= 0 && jx < nx && jy >= 0 && jy < ny) {
          grid.cell2cell(uz(k + 1), uz(id)) = jy * nx + jx + 1;
        } else {
          // Each face on the rim gets its own ghost cell, numbered from n + 1, whose only face
          // leads back to the cell.
          grid.cell2cell(uz(k + 1), uz(id)) = ++g;
          grid.ncface(uz(g)) = 1;
          grid.cell2cell(1, uz(g)) = id;
        }
      }
    }
  grid.FACE_OWN_COUNT.assign(uz(nd), 0);
  grid.FACE_OWN_LIST.assign(4, uz(nd), 0);
  // Lists each face under exactly one cell. A cell owns its faces 1 and 2; faces 3 and 4 belong to
  // the neighbour unless that is a ghost, when the cell takes them too. An inner cell owns 2
  // faces, cell 1 owns 4, and the total is 2002000. The count is raised before it is used, which
  // gives a 1-based slot.
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 4; ++k)
      if (k <= 2 || grid.cell2cell(uz(k), uz(i)) > n) grid.FACE_OWN_LIST(uz(++grid.FACE_OWN_COUNT(uz(i))), uz(i)) = k;
  interp_lib.FACE_WEIGHTS.assign(4, uz(nd), 0.5f);
  bnd = BOUNDARY_DATA{};
  flow = FLOW_STATE{};
  flow.iwet.assign(uz(nd), 1);
  flow.h.assign(uz(nd), 5.0f);
  flow.u.assign(uz(nd), 1.0f);
  flow.v.assign(uz(nd), 0.1f);
  flow.uv.assign(uz(nd), 1.0f);
  fric = FRICTION_STATE{};
  fric.taub.assign(uz(nd), 2.0f);
  fric.cfrict.assign(uz(nd), 0.0025f);
  fric.coefman.assign(uz(nd), 0.025f);
  fric.uelwc.assign(uz(nd), 1.0f);
  fric.ustar.assign(uz(nd), 0.044f);
  for (auto* w : {&w_hgt, &w_per, &w_ang, &w_orb, &w_diss, &w_len}) w->assign(uz(nd), 0.0f);
  for (int i = 1; i <= n; ++i) {
    // Periods of 1009, 997 and 313 cells keep depth, speed and w_orb from repeating together.
    // Depth runs from 0.5 to just under 10, speed from 0.2 to just under 1.7.
    const float t = float(i % 1009) / 1009.0f;
    flow.h(uz(i)) = 0.5f + 9.5f * t;
    flow.uv(uz(i)) = flow.u(uz(i)) = 0.2f + 1.5f * float(i % 997) / 997.0f;
    // The factor 1.025 * 2.5 equals 1025 * 0.0025, a water density times the cfrict set above: a
    // speed of 1 gives 2.5625. A change to cfrict should be repeated here.
    fric.taub(uz(i)) = 1.025f * flow.uv(uz(i)) * flow.uv(uz(i)) * 2.5f;
    w_orb[uz(i - 1)] = 0.1f + 0.9f * float(i % 313) / 313.0f;
    w_hgt[uz(i - 1)] = 0.5f + 1.5f * t;
    w_per[uz(i - 1)] = 8.0f;
    w_len[uz(i - 1)] = 60.0f;
    w_ang[uz(i - 1)] = 0.001f * float(i % 3000);
    w_diss[uz(i - 1)] = 20.0f;
  }
  flow_settings = FLOW_SETTINGS{};
  flow_settings.WATER_VISCOSITY_KINEMATIC = 1e-6f;
  flow_hooks = FLOW_HOOKS{};
  flow_hooks.run_mode = run_mode;
  flow_hooks.wave_fields = wave_fields;
  SED_DEFAULTS();
  sed_params.sedtrans = true;
  sed_params.nsed = nsed;
  sed_params.singlesize = nsed == 1;
  sed_params.WAVE_INDUCED_SED_TRANS = true;
  sed_params.HIDING_EXPOSURE_COEFFICIENT = 0.6f;
  sed_params.REPOSE_ANGLE = std::tan(32.0f * 0.01745329f);
  // Evaluated for a size of 1, so the class loop gets dstar by multiplying by d. The viscosity
  // 1e-6 is the one in flow_settings and in the fall velocity call; the three have to agree.
  sed_params.DSTAR_FACTOR = SED_DSTAR(9.81f, 1e-6f, 2650.0f / 1025.0f, 1.0f);
  sed_class = SED_CLASS_DATA{};
  // A common fill of 0.7; the class loop then overwrites all of these but corey, which keeps it.
  for (Array1<float>* a : {&sed_class.diam, &sed_class.dstar, &sed_class.wsfall, &sed_class.taucr, &sed_class.corey})
    a->assign(uz(nsed), 0.7f);
  sed_class.bounds.assign(uz(nsed + 1), 0.0f);
  sed_class.logdiamlim.assign(uz(nsed + 1), 0.0f);
  for (int k = 1; k <= nsed + 1; ++k) {
    // nsed classes need nsed + 1 limits, each twice the one before: 0.07, 0.14, 0.28 mm and so on.
    sed_class.bounds(uz(k)) = 0.07e-3f * std::pow(2.0f, float(k - 1));
    sed_class.logdiamlim(uz(k)) = std::log(sed_class.bounds(uz(k)));
  }
  for (int k = 1; k <= nsed; ++k) {
    // The geometric mean of the two limits: the first class is sqrt(0.07 * 0.14) = 0.099 mm, the
    // second 0.198 mm.
    const float d = std::sqrt(sed_class.bounds(uz(k)) * sed_class.bounds(uz(k + 1)));
    sed_class.diam(uz(k)) = d;
    sed_class.dstar(uz(k)) = sed_params.DSTAR_FACTOR * d;
    sed_class.wsfall(uz(k)) = FALLVEL_SOULSBY(1e-6f, d, sed_class.dstar(uz(k)), 0.0f);
    // Turns the dimensionless threshold into a stress; 1625 is the density difference 2650 - 1025
    // used in the ratio above.
    sed_class.taucr(uz(k)) = SHIELDSCR_SOULSBY(sed_class.dstar(uz(k))) * 1625.0f * 9.81f * d;
  }
  sed_cell = SED_CELL_DATA{};
  SED_CELL_DATA& c = sed_cell;
  for (Array1<float>* a : {&c.d50, &c.d90, &c.dzb, &c.zb1, &c.alphat, &c.rs, &c.vLtot, &c.vLbed, &c.vLsus, &c.wscell})
    a->assign(uz(nd), 1.0f);
  // These sizes replace the fill of 1 from the loop above, which would mean grains of one metre.
  c.d50.vec().assign(uz(nd), 0.25e-3f);
  c.d90.vec().assign(uz(nd), 0.5e-3f);
  c.zb1.vec() = grid.zb.vec();
  for (Array2<float>* a : {&c.CtstarP, &c.rsk, &c.epsvk, &c.Crefk, &c.btk, &c.bsk, &c.ubk, &c.Sb, &c.qbk, &c.varsigma,
                           &c.Ctk, &c.QwsP})
    a->assign(uz(nd), uz(nsed), 0.5f);
  c.varsigma.assign(uz(nd), uz(nsed), 1.0f);
  // A single layer with equal shares, so the fractions add up to 1 for any nsed.
  c.pbk.assign(1, Array2<float>(uz(nd), uz(nsed), 1.0f / float(nsed)));
  flow.acoef.assign(4, uz(nd), 0.0f);
  BTK_TABLES_INIT(1);
}

template <class F>
void run(benchmark::State& st, const char* name, int nargs, int nsed, int threads, F f) {
  setup(st, name, nargs, nsed);
  vrx::bench::threads(st, threads);
  f();  // warm
  for (auto _ : st) f();
  // Time per cell and class, shown with its prefix (n for nanoseconds).
  st.counters["per_cell_class"] = benchmark::Counter(
      double(kSide) * kSide * nsed, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Capacity(benchmark::State& st) {
  const int nsed = int(st.range(1));
  run(st, "Capacity", 4, nsed, int(st.range(3)), [&] {
    // The third argument is a switch: 0 selects run mode 2, 1 selects run mode 3.
    run_mode_value = st.range(2) ? 3 : 2;
    sed_params.TRANSPORT_FORMULA = int(st.range(0));
    SED_CAPACITY();
  });
}
void BM_Hiding(benchmark::State& st) {
  run(st, "Hiding", 3, int(st.range(1)), int(st.range(2)), [&] {
    sed_params.HIDING_EXPOSURE_FORMULA = int(st.range(0));
    SED_HIDING();
  });
}
void BM_Adapt(benchmark::State& st) {
  run(st, "Adapt", 3, int(st.range(1)), int(st.range(2)), [&] {
    sed_params.ADAPTATION_METHOD_TOTAL = int(st.range(0));
    // The other two methods are held fixed, so the cases differ only in the total method.
    sed_params.ADAPTATION_METHOD_SUSPENDED = 6;
    sed_params.ADAPTATION_METHOD_BED = 5;
    ADAPTCOEF();
  });
}
void BM_BtkLogExp(benchmark::State& st) {
  run(st, "BtkLogExp", 2, int(st.range(0)), int(st.range(1)), [] { BTKLOGEXP(); });
}
void BM_BedSlope(benchmark::State& st) {
  run(st, "BedSlope", 2, int(st.range(0)), int(st.range(1)), [] { BEDSLOPE(); });
}
void BM_Percentile(benchmark::State& st) {
  // Declared outside the lambda because the cell count is known only after setup. The untimed
  // first call sizes it, and later calls find the size right and allocate nothing here.
  Array1<float> d;
  run(st, "Percentile", 2, int(st.range(0)), int(st.range(1)), [&] {
    if (d.size() != uz(grid_sizes.NCELLS_D)) d.assign(uz(grid_sizes.NCELLS_D), 0.0f);
    SEDPERCENTILE(50, d);
  });
}

// Every combination is run: 5 formulas, 2 class counts, 2 wave switches and 2 thread counts make
// 40 cases.
BENCHMARK(BM_Capacity)->ArgsProduct({{1, 2, 3, 4, 5}, {1, 5}, {0, 1}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Hiding)->ArgsProduct({{1, 2, 3, 4, 5}, {5}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Adapt)->ArgsProduct({{1, 6}, {1, 5}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BtkLogExp)->ArgsProduct({{1, 5}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BedSlope)->ArgsProduct({{1, 5}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Percentile)->ArgsProduct({{1, 5}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vrx::bench

