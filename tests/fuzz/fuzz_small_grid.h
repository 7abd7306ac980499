// The 4 x 3 grid of 10 m cells, 3 m deep, that the harnesses of inputs laid
// on a grid stand on: written once, set up for every input as a run sets it
// up (geometry, solver, flow arrays, every cell wet).
#pragma once
#include <string>

#include "flow/flow.h"
#include "fuzz/fuzz_common.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "solvers/solve.h"

namespace vrx::fuzz {

inline void write_small_grid() {
  const std::string cart = "GRID_VERSION 1.0\nGRID_NUMBER_CELLS_X 4\nGRID_NUMBER_CELLS_Y 3\n"
                           "GRID_RESOLUTION_X 10\nGRID_RESOLUTION_Y 10\nGRID_DEPTHS_BEGIN\n"
                           "3 3 3 3 3 3 3 3 3 3 3 3\nGRID_DEPTHS_END\n";
  put(reinterpret_cast<const uint8_t*>(cart.data()), cart.size(), "g.cart");
}

inline void small_grid() {
  GRID_DEFAULTS();
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
  grid_settings.grid_file = "g.cart";
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  GRID_CART_READ();
  GEO_INIT();
  SOLVER_FILL_ITERATIONS();
  SOLVER_INIT();
  flow_settings = FLOW_SETTINGS{};
  flow = FLOW_STATE{};
  FLOW_ALLOC();
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    flow.iwet(i) = 1;
    flow.h(i) = -grid.zb(i);
  }
}

}  // namespace vrx::fuzz

// The set-up of a harness on the small grid: the common set-up and the grid
// file written once.
#define VRX_FUZZ_SMALL_GRID_SETUP                              \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {         \
    vrx::fuzz::setup();                                        \
    vrx::fuzz::write_small_grid();                             \
    return 0;                                                  \
  }
