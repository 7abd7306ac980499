// The sediment step of one grain size (0.2 mm, VAN_RIJN) on an n x n closed
// Cartesian basin of 10 m cells with water 2 m deep turning in a gyre of
// about 0.5 m/s, beside the flow step on the basin (10 m deep, the surface
// tilted by 0.1 m, one flow step run). Arguments: n, thread count. Reported: items = cell-steps
// (us per cell per step = 1e6 / rate), outer iterations per step; the parts
// of one outer iteration (assembly, SOLVE, gradients) timed on their own.
// Run: ./build/release/bench/bench_sediment_step > /dev/null --benchmark_out=sed.json
//      (the step's report lines go to the screen).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <string>

#include "bench_threads.h"
#include "base/diag.h"
#include "bench_basin.h"
#include "boundary/bound_terms.h"
#include "boundary/boundary_data.h"
#include "coupling/steering.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "program/area_hooks.h"
#include "sediment/sed_data.h"
#include "sediment/sediment.h"
#include "solvers/solve.h"

namespace {

using namespace vrx;

// The basin after one flow step; with sediment, the gyre and the sediment
// set-up on top. Set up at every call (the bed as read included), so that
// each case measures from the same state whatever ran before it.
void basin(int n, bool sediment) {
  bench::state_set_up_per_call();
  bench::tilted_basin_setup(n, "sed_step");
  // No open boundary, structure, wind or waves: the flow step runs with the
  // hooks of the areas above it empty, whatever case ran before (the basin
  // set-up empties the flow's and the step's tables, this the boundary
  // terms').
  bound_terms_hooks = BOUND_TERMS_HOOKS{};
  FLOW_CLOCK& c = flow_clock;
  c.FLOW_STEP = 1;
  c.TIME_SEC8 += c.DT_CUR;
  c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
  c.TIME_HOURS = static_cast<float>(c.TIME_SEC8 / 3600.0);
  c.TIME_ORDER = 1;
  c.RAMP_FACTOR = 1.0f;
  FLOW_IMP();
  if (!sediment) return;
  // The water of the sediment step turns in a gyre of about 0.5 m/s (face
  // fluxes from a stream function at the corners, so that every cell keeps
  // its volume), 2 m deep.
  const float L = 10.0f * n;
  const double A = 0.5 * 2.0 * L / 3.14159265;
  auto psi = [&](int jx, int jy) {
    return static_cast<float>(A * std::sin(3.14159265 * jx / n) * std::sin(3.14159265 * jy / n));
  };
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    const int ix = grid.CELL_I(static_cast<std::size_t>(i)) - 1, iy = grid.CELL_J(static_cast<std::size_t>(i)) - 1;
    float fe = 0, fw = 0, fn = 0, fs = 0;
    for (int k = 1; k <= grid.ncface(i); ++k) {
      float F = 0.0f;
      switch (grid.FACE_DIR(k, i)) {
        case 1: F = fn = -(psi(ix + 1, iy + 1) - psi(ix, iy + 1)); break;
        case 2: F = fe = psi(ix + 1, iy + 1) - psi(ix + 1, iy); break;
        case 3: F = fs = psi(ix + 1, iy) - psi(ix, iy); break;
        default: F = fw = -(psi(ix, iy + 1) - psi(ix, iy)); break;
      }
      flow.flux(k, i) = F;
      flow.hk(k, i) = 2.0f;
    }
    flow.h(i) = flow.h1(i) = 2.0f;
    flow.u(i) = 0.5f * (fe - fw) / 20.0f;
    flow.v(i) = 0.5f * (fn - fs) / 20.0f;
    flow.uv(i) = std::hypot(flow.u(i), flow.v(i));
  }
  FRIC_EVAL();
  // One grain size of 0.2 mm.
  bnd = BOUNDARY_DATA{};
  SED_DEFAULTS();
  sed_params.sedtrans = true;
  sed_params.TRANSPORT_FORMULA = SED_VANRIJN;
  sed_params.nsed = 1;
  sed_params.nlay = 1;
  sed_params.CONSTANT_GRAIN_SIZE_GIVEN = true;
  sed_sizeclasses.assign(1, SED_SIZECLASS_TYPE{});
  sed_sizeclasses[0].diameter = 0.2f;
  sed_layers.assign(1, SED_BEDLAYER_TYPE{});
  // The sediment is connected to the step as the program connects it (its
  // hooks to the structures and the step's level shifts), in a run of flow
  // alone: no wave fields.
  steering.run_mode = 2;
  AREA_HOOKS_INSTALL();
  SED_INIT();
}

void setup(benchmark::State& st, bool sediment = true) {
  basin(static_cast<int>(st.range(0)), sediment);
  vrx::bench::threads(st, static_cast<int>(st.range(1)));
}

void BM_SedimentStep(benchmark::State& st) {
  setup(st);
  long iters = 0, steps = 0;
  for (auto _ : st) {
    sed_cell.Ctk = sed_cell.Ctk1;
    grid.zb.vec() = sed_cell.zb1.vec();
    SED_IMP();
    iters += sed_step.iterations;
    ++steps;
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
  st.counters["outer_iterations_per_step"] = steps ? double(iters) / steps : 0.0;
}

// The flow step on the same grid, for comparison.
void BM_FlowStepSameBasin(benchmark::State& st) {
  setup(st, false);
  for (auto _ : st) {
    flow.u = flow.u1;
    flow.v = flow.v1;
    flow.p = flow.p1;
    FLOW_IMP();
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

void BM_SedimentAssembly(benchmark::State& st) {
  setup(st);
  SED_STEP_PREPARE();
  for (auto _ : st) COEFFSOURCESINK_C(flow_settings.ADVECTION_SCHEME_CODE, 1);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

void BM_SedimentSolve(benchmark::State& st) {
  setup(st);
  SED_STEP_PREPARE();
  COEFFSOURCESINK_C(flow_settings.ADVECTION_SCHEME_CODE, 1);
  const Array1<float> su = flow.su, phi = sed_step.phi;
  for (auto _ : st) {
    flow.su = su;
    sed_step.phi = phi;
    SOLVE(flow.acoef, flow.su, flow.sp, sed_step.res, sed_step.phi, 4, flow.iwet);
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

void BM_SedimentGradients(benchmark::State& st) {
  setup(st);
  for (auto _ : st) DER_GRAD_EVAL(DER_OP_FLOW, der_settings.SLOPE_LIMITER, sed_step.phi, sed_step.gx, sed_step.gy);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

}  // namespace

#define SED_ARGS(n) ->Args({n, 1})->Args({n, 8})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_SedimentStep) SED_ARGS(200)->Iterations(5);
BENCHMARK(BM_FlowStepSameBasin) SED_ARGS(200)->Iterations(5);
BENCHMARK(BM_SedimentStep) SED_ARGS(1000)->Iterations(2);
BENCHMARK(BM_FlowStepSameBasin) SED_ARGS(1000)->Iterations(2);
BENCHMARK(BM_SedimentAssembly) SED_ARGS(1000)->Iterations(5);
BENCHMARK(BM_SedimentSolve) SED_ARGS(1000)->Iterations(5);
BENCHMARK(BM_SedimentGradients) SED_ARGS(1000)->Iterations(5);

