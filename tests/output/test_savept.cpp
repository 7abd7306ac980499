// Save points find their cells by global coordinates on every grid kind.
#include <gtest/gtest.h>

#include <string>

#include "flow/flow_test_util.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "output/hotstart.h"
#include "output/savept.h"

namespace vrx::test {
namespace {

using SavePoints = FlowTest;

// A mesh in projected coordinates far from (0, 0): its local centres are
// measured from the lower-left node, so a point given in the mesh's own
// (global) coordinates must be compared with the global centres.
TEST_F(SavePoints, PointsOnAMeshFarFromTheOriginLandInTheirElements) {
  const double X0 = 512345.0, Y0 = 4123456.0;
  auto nd = [&](int id, double x, double y) {
    return "ND " + std::to_string(id) + " " + std::to_string(X0 + x) + " " + std::to_string(Y0 + y) + " 5.0\n";
  };
  std::string m = "MESH2D\n";
  m += nd(1, 0, 0) + nd(2, 100, 0) + nd(3, 200, 0) + nd(4, 0, 100) + nd(5, 40, 50) + nd(6, 200, 100) +
       nd(7, 0, 200) + nd(8, 100, 200) + nd(9, 200, 200);
  m += "E4Q 1 1 2 5 4 1\nE4Q 2 4 7 8 5 1\nE3T 3 2 3 6 1\nE3T 4 2 6 5 1\nE3T 5 5 6 9 1\nE3T 6 5 9 8 1\n";
  grid_settings.grid_file = dir + "/far.2dm";
  write_file(grid_settings.grid_file, m);
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_READ();
  GEO_INIT();
  ASSERT_EQ(grid_sizes.NCELLS, 6);
  cards("HYDRO_TIMESTEP 60\nDURATION_RUN 1\n");
  SAVEPT_DEFAULTS();
  hotstart.coldstart = true;
  // Near the centroids of elements 5 (146.7, 116.7) and 1 (35, 37.5).
  SAVEPT_ADD("east", 0, X0 + 150.0, Y0 + 115.0, {"HYDRO"});
  SAVEPT_ADD("south-west", 0, X0 + 30.0, Y0 + 35.0, {"HYDRO"});
  SAVEPT_INIT();
  ASSERT_EQ(savepts.group[1].cells.size(), 2u);
  EXPECT_EQ(savepts.group[1].cells[0], 5);
  EXPECT_EQ(savepts.group[1].cells[1], 1);
}

}  // namespace
}  // namespace vrx::test
