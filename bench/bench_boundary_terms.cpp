// One step's boundary forcing and terms on a 1000 x 1000 Cartesian basin
// whose 4000 perimeter cells are open boundaries of mixed kinds: a flux
// boundary (west, 1000 cells), a tidal-database level-and-velocity boundary
// of 37 constituents with the wind-wave correction (east, 1000), a
// cross-shore boundary (north, 1000), a tidal boundary of 8 named
// constituents with the correction (south, 500) and a multiple level-and-
// velocity series boundary (south, 500).
//
// A step here is the forcing (BOUND_EVAL) and one outer iteration's boundary
// work: both flux distributions, the face fluxes, the momentum terms, the
// cross-shore current (29 sweeps), the pressure-correction terms, the ghost
// values around the correction and the ghost copy of the eddy viscosity.
//   BM_BoundaryRecords/threads  the boundary routines alone (serial by design)
//   BM_BoundaryPasses/threads   the same with the flow model's whole-grid
//                               dry-cell and wet/dry passes of BOUND_PP and
//                               BOUND_UV (parallel)
//   BM_BoundaryForcing/threads  the forcing (BOUND_EVAL) alone
// Reported: items = boundary cell-steps (ns per boundary cell per step =
// 1e9 / rate).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>

#include "bench_threads.h"
#include "bench_basin.h"
#include "boundary/bound_eval.h"
#include "boundary/bound_terms.h"
#include "boundary/boundary.h"
#include "flow/flow_imp.h"

namespace {

using namespace vrx;

constexpr int kN = 1000;

int active(int ix, int iy) { return grid.CELL_FULL2ACT(ix + 1 + kN * iy); }

template <class R>
void head(R& r, int side, int from, int count) {
  r.ncells = count;
  r.cells.assign(static_cast<std::size_t>(count));
  r.faces.assign(static_cast<std::size_t>(count));
  for (int m = 0; m < count; ++m) {
    const int s = from + m;
    const int c = side == 1 ? active(s, kN - 1) : side == 2 ? active(kN - 1, s) : side == 3 ? active(s, 0) : active(0, s);
    r.cells(static_cast<std::size_t>(m + 1)) = c;
    r.faces(static_cast<std::size_t>(m + 1)) = side;
  }
}

void per_cell(std::initializer_list<Array1<float>*> arrays, int n, float v) {
  for (Array1<float>* a : arrays) a->assign(static_cast<std::size_t>(n), v);
}

// The basin with its boundaries, set up afresh for every case (`name` and
// the thread count): a boundary pass writes the water it measures next.
void setup(benchmark::State& st, const std::string& name) {
  if (!bench::case_starts(st, name, 1)) return;
  bench::basin_setup(kN, "boundary_terms", [](int, int) { return 10.0f; }, 10.0f, 1000.0f);
  FRIC_INIT();
  FLOW_STATE& f = flow;
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    f.iwet(i) = 1;  // open-boundary ghosts are wet, as the wetting pass leaves them
    f.vis(i) = 0.5f;
    f.uv(i) = 0.2f;
    for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) {
      f.hk(k, i) = 10.0f;
      f.visk(k, i) = 0.5f;
    }
  }
  BOUND_DEFAULTS();
  BOUND_FLUX_ADD();
  BC_FLUX_TYPE& q = bnd.bcflux[0];
  head(q, 4, 0, kN);
  q.iqtype = 1;
  q.qconst = 500.0f;
  q.angle = 0.0f;

  BOUND_TDBWSEVEL_ADD();
  BC_TDBWSEVEL_TYPE& d = bnd.bctdbwsevel[0];
  head(d, 2, 0, kN);
  const int nc = 37;
  d.ntc = nc;
  for (Array2<float>* a : {&d.amp, &d.ampu, &d.ampv, &d.phase, &d.phaseu, &d.phasev})
    a->assign(static_cast<std::size_t>(kN), nc, 0.0f);
  for (int j = 1; j <= kN; ++j)
    for (int i = 1; i <= nc; ++i) {
      d.amp(j, i) = 0.02f * static_cast<float>(i % 5 + 1);
      d.ampu(j, i) = d.ampv(j, i) = 0.01f;
      d.phase(j, i) = d.phaseu(j, i) = d.phasev(j, i) = 0.1f * static_cast<float>(i) + 1e-4f * j;
    }
  per_cell({&d.fnodal, &d.eqarg, &d.speed}, nc, 1.0f);
  for (int i = 1; i <= nc; ++i) d.speed(i) = 0.1f + 0.02f * static_cast<float>(i);
  per_cell({&d.wsebnd0, &d.wsebnd, &d.wsebndc, &d.ubnd0, &d.ubnd, &d.vbnd0, &d.vbnd}, kN, 0.0f);
  d.wsecorr = true;

  BOUND_XSHORE_ADD();
  BC_XSHORE_TYPE& x = bnd.bcxshore[0];
  head(x, 1, 0, kN);
  per_cell({&x.wsebnd, &x.ubnd, &x.vbnd}, kN, 0.0f);

  BOUND_TIDAL_ADD();
  BC_TIDAL_TYPE& t = bnd.bctidal[0];
  head(t, 3, 0, kN / 2);
  t.ntc = 8;
  per_cell({&t.amp, &t.speed, &t.phase, &t.fnodal, &t.eqarg}, 8, 0.1f);
  per_cell({&t.wsebnd0, &t.wsebnd, &t.wseadj, &t.wsebndc}, kN / 2, 0.0f);

  BOUND_MULTIWSEVEL_ADD();
  BC_MULTIWSEVEL_TYPE& m = bnd.bcmultiwsevel[0];
  head(m, 3, kN / 2, kN / 2);
  m.ntimes = m.nveltimes = 3;
  m.times.assign(3);
  m.veltimes.assign(3);
  for (int k = 1; k <= 3; ++k) m.times(k) = m.veltimes(k) = static_cast<float>(k - 1);
  for (Array2<float>* a : {&m.wsevals, &m.uvals, &m.vvals}) a->assign(3, kN / 2, 0.1f);
  per_cell({&m.wsebnd0, &m.wsebnd, &m.ubnd0, &m.ubnd, &m.vbnd0, &m.vbnd}, kN / 2, 0.0f);

  // Registration and walls as the set-up leaves them.
  BOUND_CELLSTRINGS_REGISTER();
  BOUND_WALL_FACES();
  flow_clock.TIME_HOURS = 1.5f;
  flow_clock.RAMP_FACTOR = 1.0f;
  flow_clock.FLOW_ITER = 1;
}

int boundary_cells() {
  int n = 0;
  for (const auto& cs : bnd.cellstrings) n += cs.ncells;
  return n;
}

void step(bool whole_grid) {
  BOUND_EVAL();
  BOUND_FLUX_DISTRIB();
  if (whole_grid) {
    BOUND_UV();
  } else {
    BOUND_UV_RECORDS();
    BOUND_UV_AFTER();
  }
  BOUND_FLUX_FACES();
  if (whole_grid)
    BOUND_PP();
  else
    BOUND_PP_RECORDS();
  BOUND_PVFC_GHOSTS();
  BOUND_PVFC_LEVELS();
  BOUND_FLUX_DISTRIB();
  BOUND_FLUX_FACES();
  BOUND_GHOST_COPY(flow.vis);
}

void run(benchmark::State& st, bool whole_grid) {
  setup(st, whole_grid ? "BoundaryPasses" : "BoundaryRecords");
  vrx::bench::threads(st, static_cast<int>(st.range(0)));
  flow_step_hooks = FLOW_STEP_HOOKS{};
  flow_step_hooks.BOUND_UV_RECORDS = BOUND_UV_RECORDS;
  flow_step_hooks.BOUND_UV_AFTER = BOUND_UV_AFTER;
  flow_step_hooks.BOUND_PP_RECORDS = BOUND_PP_RECORDS;
  for (auto _ : st) {
    step(whole_grid);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * boundary_cells());
  st.counters["boundary_cells"] = boundary_cells();
}

void BM_BoundaryRecords(benchmark::State& st) { run(st, false); }
void BM_BoundaryForcing(benchmark::State& st) {
  setup(st, "BoundaryForcing");
  vrx::bench::threads(st, static_cast<int>(st.range(0)));
  for (auto _ : st) {
    BOUND_EVAL();
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * boundary_cells());
}
void BM_BoundaryPasses(benchmark::State& st) { run(st, true); }

}  // namespace

BENCHMARK(BM_BoundaryForcing)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BoundaryRecords)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BoundaryPasses)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
