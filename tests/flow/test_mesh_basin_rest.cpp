// A closed basin of triangles under a steady wind: the level that the wind
// sets up against the walls must give the cells beside the walls the level
// gradient that holds the wind, so that the water comes to rest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "flow/flow_imp.h"
#include "flow/step_test_util.h"
#include "grid/grid_data.h"
#include "support/case_files.h"

namespace vrx::test {
namespace {

// The text of a .2dm mesh of nx by ny squares of dx metres, depth metres
// deep, each square cut into four triangles about a node at its centre
// (numbered after the corner nodes).
std::string centred_mesh(int nx, int ny, double dx, double depth) {
  std::ostringstream m;
  m << "MESH2D\n";
  auto node = [nx](int i, int j) { return 1 + i + (nx + 1) * j; };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) m << "ND " << node(i, j) << " " << dx * i << " " << dx * j << " " << depth << "\n";
  const int first_centre = (nx + 1) * (ny + 1) + 1;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix)
      m << "ND " << first_centre + ix + nx * iy << " " << dx * (ix + 0.5) << " " << dx * (iy + 0.5) << " " << depth << "\n";
  int e = 0;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      const int o = first_centre + ix + nx * iy;
      m << "E3T " << ++e << " " << a << " " << b << " " << o << " 1\n";
      m << "E3T " << ++e << " " << b << " " << c << " " << o << " 1\n";
      m << "E3T " << ++e << " " << c << " " << d << " " << o << " 1\n";
      m << "E3T " << ++e << " " << d << " " << a << " " << o << " 1\n";
    }
  return m.str();
}

// The basin of 600 x 400 m, 3 m deep, in 2,400 triangles about centre
// nodes, under 15 m/s of wind along x and against y for 2 hours: the level
// comes to a steady tilt, the same down at the upwind wall as up at the
// downwind one, and the water comes to rest, beside the walls and in the
// corners too (at one thread and at three alike). With the level of the
// cell at a wall, the nodes beside the walls kept up to 0.016 m/s.
TEST(MeshBasinRun, WindSetUpComesToRest) {
  const int nx = 30, ny = 20;
  struct Wind {
    const char* from;  // direction the wind comes from, degrees
    double ex, ey;     // the way it blows
    std::vector<int> threads;
  };
  const Wind winds[] = {{"270", 1.0, 0.0, {1, 3}}, {"0", 0.0, -1.0, {3}}};
  const int nodes = (nx + 1) * (ny + 1) + nx * ny;
  for (const Wind& wind : winds) {
    SCOPED_TRACE(std::string("wind from ") + wind.from);
    const std::string d = make_temp_dir("mesh_basin");
    write_file(d + "/basin.2dm", centred_mesh(nx, ny, 20.0, 3.0));
    write_file(d + "/speed.xys", "XYS 1 2 speed\n0 15.0\n1000 15.0\n");
    write_file(d + "/dir.xys", std::string("XYS 1 2 dir\n0 ") + wind.from + "\n1000 " + wind.from + "\n");
    std::vector<float> speeds[2];
    int run = 0;
    for (const int threads : wind.threads) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      write_file(d + "/basin.vxcards",
                 "GRID_FILE basin.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 2.0 hrs\nDURATION_RAMP 0.5 hrs\n"
                 "MANNINGS_N_CONSTANT 0.025\nWIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n"
                 "TIME_LIST_1 1 2.0 2.0 1.0\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nNUM_THREADS " +
                     std::to_string(threads) + "\nEND_PARAMETERS\n");
      const RunResult r = run_case(d, "basin", threads);
      ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      const Solution eta = read_solution(d + "/basin_sol.h5", "Simulation/Water_Elevation");
      const Solution vel = read_solution(d + "/basin_sol.h5", "Simulation/Current_Velocity");
      ASSERT_EQ(vel.times.size(), 1u);
      ASSERT_EQ(vel.ncells, static_cast<std::size_t>(nodes));
      // The set-up at the corner nodes of the upwind and downwind walls:
      // down upwind, up downwind, by as much.
      double up_hi = -1e9, down_lo = 1e9, reach_lo = 1e9, reach_hi = -1e9;
      for (int c = 1; c <= (nx + 1) * (ny + 1); ++c) {
        const double along = wind.ex * ((c - 1) % (nx + 1)) + wind.ey * ((c - 1) / (nx + 1));
        reach_lo = std::min(reach_lo, along);
        reach_hi = std::max(reach_hi, along);
      }
      for (int c = 1; c <= (nx + 1) * (ny + 1); ++c) {
        const double along = wind.ex * ((c - 1) % (nx + 1)) + wind.ey * ((c - 1) / (nx + 1));
        if (along == reach_lo) up_hi = std::max(up_hi, static_cast<double>(eta.at(0, c)));
        if (along == reach_hi) down_lo = std::min(down_lo, static_cast<double>(eta.at(0, c)));
      }
      EXPECT_LT(up_hi, -0.002);
      EXPECT_GT(down_lo, 0.002);
      EXPECT_NEAR(down_lo, -up_hi, 0.03 * down_lo);
      // At rest at every node.
      double sum = 0.0, top = 0.0;
      int at = 0;
      for (int c = 1; c <= nodes; ++c) {
        const double sp = std::hypot(vel.at(0, c, 0), vel.at(0, c, 1));
        speeds[run].push_back(static_cast<float>(sp));
        sum += sp;
        if (sp > top) {
          top = sp;
          at = c;
        }
      }
      const double mean = sum / nodes;
      std::printf("basin, wind from %s at %d threads: set-up %.4f / %.4f m; mean current %.2g m/s, "
                  "largest %.2g m/s at node %d\n",
                  wind.from, threads, up_hi, down_lo, mean, top, at);
      EXPECT_LT(mean, 5.0e-4);
      EXPECT_LT(top, 5.0e-3) << "node " << at;
      ++run;
    }
    if (run < 2) continue;
    ASSERT_EQ(speeds[0].size(), speeds[1].size());
    for (std::size_t c = 0; c < speeds[0].size(); ++c)
      EXPECT_NEAR(speeds[0][c], speeds[1][c], 1.0e-5) << "node " << c + 1;
  }
}

}  // namespace
}  // namespace vrx::test
