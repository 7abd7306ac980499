// A closed n x n Cartesian basin of 10 m cells for the flow benchmarks: the
// grid file is written, read through the grid reader and deleted, and the
// flow, friction and interpolation modules are set up afresh as a run sets
// them up (ponding on, every ghost face a wall). The caller sets the water
// and what else its hot path needs. The grid as read is kept, and a later
// set-up of the same basin starts from a copy of it: benchmarks that change
// the bed or anything else of the grid leave the next case none of it.
#pragma once
#include <cstdio>
#include <fstream>
#include <string>

#include "base/arrays.h"
#include "base/diag.h"
#include "bench_case.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "solvers/solve.h"

namespace vrx::bench {

// The grid of the last basin read, as the reader and GEO_INIT left it.
struct BasinGrid {
  std::string key;
  GRID_SIZES sizes;
  GRID_SETTINGS settings;
  GRID_ARRAYS arrays;
};
inline BasinGrid& basin_grid() {
  static BasinGrid g;
  return g;
}

// depth(ix, n): still-water depth of column ix (0-based) of n.
template <class Depth>
void basin_setup(int n, const std::string& tag, Depth depth, float dt, float duration_hours) {
  diag_file_data.diag_file = "";
  BasinGrid& kept = basin_grid();
  const std::string path = "/tmp/bench_" + tag + "_" + std::to_string(n) + ".cart";
  if (kept.key == path) {
    grid_sizes = kept.sizes;
    grid_settings = kept.settings;
    grid = kept.arrays;
  } else {
    kept = BasinGrid{};
    std::ofstream s(path);
    s << "GRID_VERSION 1.0\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0.0 'm'\nGRID_ORIGIN_Y 0.0 'm'\n"
      << "GRID_NUMBER_CELLS_X " << n << "\nGRID_NUMBER_CELLS_Y " << n << "\n"
      << "GRID_RESOLUTION_X 10.0 m\nGRID_RESOLUTION_Y 10.0 m\nGRID_DEPTHS_BEGIN\n";
    for (int iy = 0; iy < n; ++iy)
      for (int ix = 0; ix < n; ++ix) s << depth(ix, n) << "\n";
    s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
    for (long i = 0; i < static_cast<long>(n) * n; ++i) s << "1\n";
    s << "GRID_ACTIVITY_END\n";
    s.close();
    GRID_DEFAULTS();
    grid_settings.grid_file = path;
    grid_settings.MESH_TYPE = MESH_CARTESIAN;
    GRID_CART_READ();
    GEO_INIT();
    std::remove(path.c_str());
    kept.key = path;
    kept.sizes = grid_sizes;
    kept.settings = grid_settings;
    kept.arrays = grid;
  }
  SOLVER_DEFAULTS();
  FLOW_DEFAULTS();
  FRIC_DEFAULTS();
  DER_DEFAULTS();
  flow_hooks = FLOW_HOOKS{};
  flow_settings.WATER_PONDING = true;
  flow_clock.HYDRO_TIMESTEP = dt;
  flow_clock.DT_CUR = flow_clock.DT_BASE = dt;
  flow_clock.timestep_given = flow_clock.duration_given = true;
  flow_clock.DURATION_RUN = duration_hours;
  flow.allocated = false;
  SOLVER_INIT();
  INTERP_DEFAULTS();
  INTERP_INIT();
  Array1<int> ghost_free(static_cast<std::size_t>(grid_sizes.NCELLS_D), 1);
  WALL_FACES_BUILD(ghost_free);
  FLOW_INIT();
}

// The basin of 10 m depth with moving water, ready for a flow step: the
// surface starts tilted by 0.1 m across the basin (low in the west), and the
// bed gradients, face values and the step's work areas, gradients,
// convective fluxes, friction and eddy viscosity are set up as before a
// first step.
inline void tilted_basin_setup(int n, const std::string& tag) {
  basin_setup(n, tag, [](int, int) { return 10.0f; }, 10.0f, 1000.0f);
  flow_step_hooks = FLOW_STEP_HOOKS{};
  DER_SETUP(flow.iwet, flow_settings.SKEWNESS_CORRECTION);
  FRIC_INIT();
  const float L = 10.0f * n;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    const float eta = 0.1f * (grid.x(i) / L - 0.5f);
    flow.p(i) = flow_settings.GRAVITY * eta;
    flow.h(i) = eta - grid.zb(i);
  }
  flow.p1 = flow.p;
  flow.h1 = flow.h;
  FLOW_WETDRY(0);
  flow.iwet1 = flow.iwet;
  DER_REFRESH(flow.iwet);
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  grid.dzbx.assign(nd, 0.0f);
  grid.dzby.assign(nd, 0.0f);
  grid.zbk.assign(static_cast<std::size_t>(grid_sizes.NMAXFACES), nd, 0.0f);
  DER_GRAD_EVAL_SETTLED(DER_OP_BED, grid.zb, grid.dzbx, grid.dzby);
  INTERP_SCAL_CELL2FACE(grid.zb, 0, grid.zbk, flow.iwet, false, &grid.dzbx, &grid.dzby);
  FLOW_STEP_WORK_INIT();
  FLOW_GRAD_INTERP();
  FLOW_CONVFLUX();
  FRIC_EVAL();
  FLOW_EDDYVIS();
}

// The sloping beach of the set-up and output benchmarks: 4.5 m deep in the
// west, dry land in the east (about 10 % of the cells).
inline float beach_depth(int ix, int n) { return 4.5f - 5.0f * ix / n; }

// One whole implicit flow step on the basin: the clock advanced by a step,
// FLOW_IMP, FLOW_UPDATE.
inline void basin_flow_step() {
  FLOW_CLOCK& c = flow_clock;
  c.FLOW_STEP += 1;
  c.TIME_SEC8 += c.DT_CUR;
  c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
  c.TIME_ORDER = 1;
  FLOW_IMP();
  FLOW_UPDATE();
}

}  // namespace vrx::bench
