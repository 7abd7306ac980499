// A small tidal run with wetting and drying for the end-to-end output tests:
// a channel of 20 x 3 cells of 100 m whose bed rises from 3 m of depth at
// its open west end to 1.5 m above the mean level at its east end, forced
// by M2 of 1 m, so that the cells of the east end fall dry and flood again
// every tide.
#pragma once
#include <string>

#include "support/test_support.h"

namespace vrx::test {

inline std::string tidal_flat_cart() {
  const int nx = 20, ny = 3;
  std::string s =
      "GRID_TYPE                REGULAR\nGRID_VERSION              1.0\n"
      "GRID_ANGLE              0.0 'deg'\nGRID_ORIGIN_X           0.0 'm'\nGRID_ORIGIN_Y           0.0 'm'\n"
      "GRID_NUMBER_CELLS_X      20\nGRID_NUMBER_CELLS_Y      3\n"
      "GRID_RESOLUTION_X       100.0 m\nGRID_RESOLUTION_Y       100.0 m\nGRID_DEPTHS_BEGIN\n";
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) s += "  " + std::to_string(3.0 - 4.5 * (i + 0.5) / nx) + "\n";
  s += "GRID_DEPTHS_END\n";
  return s;
}

// The west column's cells as one cell string.
inline std::string tidal_flat_bid() { return "1\n3\n1 21 41\n"; }

// The cards of the run, before the output and run-length cards.
inline std::string tidal_flat_cards() {
  return "GRID_FILE flat.cart\nHYDRO_TIMESTEP 300 sec\n"
         "STARTING_DATE_TIME 2020-01-02 06:00:00\nDURATION_RAMP 0.5 hrs\nMANNINGS_N_CONSTANT 0.025\n"
         "BOUNDARY_BEGIN\n  CELLSTRING flat.bid 1\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n"
         "  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT M2 1.0 0.0\n  TIDAL_CONSTITUENTS_END\n"
         "BOUNDARY_END\n";
}

// A fresh folder with the grid, the cell string and the control file of
// the run (the given cards added).
inline std::string tidal_flat_run(const std::string& tag, const std::string& cards) {
  const std::string dir = make_temp_dir(tag);
  write_file(dir + "/flat.cart", tidal_flat_cart());
  write_file(dir + "/flat.bid", tidal_flat_bid());
  write_file(dir + "/flat.vxcards", tidal_flat_cards() + cards + "END_PARAMETERS\n");
  return dir;
}

inline RunResult run_flat(const std::string& dir, const std::string& prefix = "") {
  return run_command(prefix + std::string(VRX2D_EXE) + " flat.vxcards", dir);
}

}  // namespace vrx::test
