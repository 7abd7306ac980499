// A closed basin of triangles under a steady wind: the level that the wind
// sets up must give every cell the level gradient that holds the wind (the
// cells beside the walls with the slope that the wind holds across them),
// so that the water comes to rest. On triangles whose diagonals alternate
// from square to square that takes the full skewness correction at faces
// whose two centres lie on one contour of the level.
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
// deep, each square cut into two triangles by a diagonal that turns from
// one square to the next, as a checkerboard.
std::string alternating_mesh(int nx, int ny, double dx, double depth) {
  std::ostringstream m;
  m << "MESH2D\n";
  auto node = [nx](int i, int j) { return 1 + i + (nx + 1) * j; };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) m << "ND " << node(i, j) << " " << dx * i << " " << dx * j << " " << depth << "\n";
  int e = 0;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      if ((ix + iy) % 2 == 0) {
        m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      } else {
        m << "E3T " << ++e << " " << a << " " << b << " " << d << " 1\n";
        m << "E3T " << ++e << " " << b << " " << c << " " << d << " 1\n";
      }
    }
  return m.str();
}

// The same squares, each cut into four triangles about a node at its
// centre (numbered after the corner nodes).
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

class MeshBasinTest : public StepTest {
 protected:
  void read_mesh(int nx, int ny, double dx, double depth) {
    write_file(dir + "/basin.2dm", alternating_mesh(nx, ny, dx, depth));
    grid_settings.grid_file = dir + "/basin.2dm";
    grid_settings.MESH_TYPE = MESH_2DM;
    GRID_2DM_READ();
    GEO_INIT();
  }
};

// A level tilted in x, in y and in both: the level gradient that drives
// the momentum of each cell, as the step refreshes it, is the tilt in every
// cell whose faces all lead to cells of the basin. (Bounded by the two
// cells of a face, the value at a face whose centres lie on one contour of
// the level lost its correction, and the gradient turned by a third of the
// tilt from one triangle to the next.) Without a forcing across the walls
// the level at a wall has no slope across it: the cells beside a wall are
// left to the run below.
TEST_F(MeshBasinTest, LinearLevelGivesItsOwnGradientInEveryCell) {
  struct Tilt {
    double sx, sy;
  };
  for (const Tilt t : {Tilt{2.0e-5, 0.0}, Tilt{0.0, 2.0e-5}, Tilt{1.5e-5, -1.0e-5}}) {
    SCOPED_TRACE("tilt " + std::to_string(t.sx) + " " + std::to_string(t.sy));
    read_mesh(12, 8, 20.0, 3.0);
    start("HYDRO_TIMESTEP 60\nDURATION_RUN 1\n", [&](int i) {
      return static_cast<float>(t.sx * (grid.x(i) - 120.0) + t.sy * (grid.y(i) - 80.0));
    });
    // The face values are refreshed from the previous gradients: a few
    // refreshes settle them.
    for (int r = 0; r < 30; ++r) FLOW_GRAD_INTERP();
    const double g = flow_settings.GRAVITY;
    double worst = 0.0;
    int at = 0, interior = 0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      bool inside = true;
      for (int k = 1; k <= grid.ncface(i); ++k) inside = inside && grid.cell2cell(k, i) <= grid_sizes.NCELLS;
      if (!inside) continue;
      ++interior;
      const double e = std::hypot(flow.dpx(i) / g - t.sx, flow.dpy(i) / g - t.sy);
      if (e > worst) {
        worst = e;
        at = i;
      }
    }
    EXPECT_EQ(interior, 2 * 12 * 8 - 2 * (12 + 8));
    EXPECT_LT(worst, 1.0e-2 * std::hypot(t.sx, t.sy))
        << "cell " << at << " at " << grid.x(at) << " " << grid.y(at) << ": " << flow.dpx(at) / g << " "
        << flow.dpy(at) / g;
    TearDown();
    SetUp();
  }
}

// The basin of 600 x 400 m, 3 m deep, in 1,200 triangles of alternating
// diagonals and in 2,400 about centre nodes, under 15 m/s of wind along x
// or against y for 2 hours: the level comes to a steady tilt, the same down
// at the upwind wall as up at the downwind one, and the water comes to
// rest, beside the walls and in the corners too (at one thread and at three
// alike). With the level of the cell at a wall, the cells beside the walls
// kept up to 0.014 m/s; with the face corrections lost between triangles of
// alternating diagonals, every cell kept a few mm/s.
TEST(MeshBasinRun, WindSetUpComesToRest) {
  const int nx = 30, ny = 20;
  struct Wind {
    bool alternating;  // the layout of the triangles
    const char* from;  // direction the wind comes from, degrees
    double ex, ey;     // the way it blows
    std::vector<int> threads;
  };
  const Wind winds[] = {{true, "270", 1.0, 0.0, {1, 3}}, {false, "0", 0.0, -1.0, {3}}};
  for (const Wind& wind : winds) {
    SCOPED_TRACE(std::string(wind.alternating ? "alternating diagonals" : "centre nodes") + ", wind from " +
                 wind.from);
    const int nodes = (nx + 1) * (ny + 1) + (wind.alternating ? 0 : nx * ny);
    const std::string d = make_temp_dir("mesh_basin");
    write_file(d + "/basin.2dm",
               wind.alternating ? alternating_mesh(nx, ny, 20.0, 3.0) : centred_mesh(nx, ny, 20.0, 3.0));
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
      std::printf("basin of %s, wind from %s at %d threads: set-up %.4f / %.4f m; mean current %.2g m/s, "
                  "largest %.2g m/s at node %d\n",
                  wind.alternating ? "alternating diagonals" : "centre nodes", wind.from, threads, up_hi, down_lo,
                  mean, top, at);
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

// A basin of 6 x 3 squares of 50 m, each cut by its rising diagonal, whose
// square (2, 1) has its corners moved as far as a jitter of 0.35 of a square
// moves them: the north-east corner lies just inside the line between the
// south-east and north-west ones, so the square is no longer convex. Cut by
// its other diagonal (folded), the triangle of that corner is turned over
// onto its neighbour: elements 17 and 18 overlap by 10.5 m2.
std::string basin_with_moved_square(bool folded) {
  const int nx = 6, ny = 3;
  const double dx = 50.0;
  auto node = [](int i, int j) { return 1 + i + (nx + 1) * j; };
  std::ostringstream m;
  m.precision(10);
  m << "MESH2D\n";
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      double x = dx * i, y = dx * j;
      if (i == 2 && j == 1) x += 15.3007, y += 13.6972;
      if (i == 3 && j == 1) x += 14.0826, y += 14.1145;
      if (i == 3 && j == 2) x -= 9.4206, y -= 13.0496;
      if (i == 2 && j == 2) x += 13.2789, y += 14.3706;
      m << "ND " << node(i, j) << " " << x << " " << y << " 3\n";
    }
  int e = 0;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      if (folded && ix == 2 && iy == 1) {
        m << "E3T " << ++e << " " << a << " " << b << " " << d << " 1\n";
        m << "E3T " << ++e << " " << b << " " << c << " " << d << " 1\n";
      } else {
        m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      }
    }
  return m.str();
}

// A closed basin 3 m deep under a wind of 25 m/s from the west, then from the
// east. With the moved square cut along the diagonal through its inner
// corner the mesh is valid and the run goes on, the water in the basin. Cut
// along the other one, the turned-over triangle was read as a cell of 10.5
// m2 whose faces point into its neighbour and whose water was counted twice:
// the level there grew until the run stopped as divergent (8.9 m after 1.1 h
// in a basin of 40 x 6 such squares). The mesh is refused as it is read,
// with the element and its line.
TEST(MeshBasinRun, FoldedElementIsRefusedAsReadAndTheSquareCutRightRuns) {
  for (const bool folded : {true, false}) {
    SCOPED_TRACE(folded ? "folded" : "cut along the inner corner");
    const std::string d = make_temp_dir("mesh_fold");
    write_file(d + "/basin.2dm", basin_with_moved_square(folded));
    write_turning_wind(d, 1.0, 0.1);
    write_file(d + "/basin.vxcards",
               "GRID_FILE basin.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.2 hrs\nDURATION_RAMP 0.02 hrs\n"
               "MANNINGS_N_CONSTANT 0.025\nWIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n"
               "TIME_LIST_1 1 0.2 0.2 1.0\nWSE_OUT_TIMES_LIST 1\nNUM_THREADS 1\nEND_PARAMETERS\n");
    const RunResult r = run_case(d, "basin", 1);
    const std::string tail = r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    if (folded) {
      EXPECT_NE(r.exit_code, 0) << tail;
      EXPECT_NE(r.out.find("Element 18 is folded over element 17"), std::string::npos) << tail;
      EXPECT_NE(r.out.find("nodes 11 and 17"), std::string::npos) << tail;
      EXPECT_NE(r.out.find("File: basin.2dm\n  Line: 47"), std::string::npos) << tail;
      EXPECT_EQ(r.out.find("divergent"), std::string::npos) << tail;
      continue;
    }
    ASSERT_EQ(r.exit_code, 0) << tail;
    const Solution eta = read_solution(d + "/basin_sol.h5", "Simulation/Water_Elevation");
    ASSERT_EQ(eta.times.size(), 1u);
    for (std::size_t c = 1; c <= eta.ncells; ++c) {
      EXPECT_TRUE(std::isfinite(eta.at(0, static_cast<int>(c)))) << "node " << c;
      EXPECT_LT(std::fabs(eta.at(0, static_cast<int>(c))), 0.05) << "node " << c;
    }
  }
}

}  // namespace
}  // namespace vrx::test
