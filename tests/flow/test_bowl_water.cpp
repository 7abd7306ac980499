// A closed frictionless bowl whose water swings across it (a paraboloid bed,
// the water a disk shifted off centre under a plane surface, started from an
// initial-condition file of levels and currents): the water rises onto the
// dry side and leaves the other, and the bowl must hold the water the file
// gave it, on a Cartesian grid and on a mesh of triangles alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "flow/channel_grids.h"
#include "readers/h5_fixture.h"
#include "support/case_files.h"

namespace vrx::test {
namespace {

// The bowl meets datum at radius kA (m) and is kD deep at its centre: at rest
// its water would fill it to datum, a swing of period 2 pi kA / sqrt(2 g kD)
// = 1,418 s. The water starts as that disk shifted by kShift along x, under
// the plane surface that gives it. The grids span -kHalf..kHalf in x and y
// in squares of kDx.
constexpr double kA = 2000.0, kD = 4.0, kShift = 400.0, kHalf = 2500.0, kDx = 100.0;
constexpr int kN = 50;

double bed(double x, double y) { return -kD * (1.0 - (x * x + y * y) / (kA * kA)); }
double surface(double x) { return kD * (2.0 * kShift * x - kShift * kShift) / (kA * kA); }

struct Cells {
  std::vector<double> x, y, area;  // centre and area of each cell by id from 1
};

// The Cartesian grid of the bowl; the bed at each cell's centre.
Cells cartesian_bowl(const std::string& dir) {
  Cells c;
  c.x.push_back(0.0), c.y.push_back(0.0), c.area.push_back(0.0);
  for (int iy = 0; iy < kN; ++iy)
    for (int ix = 0; ix < kN; ++ix) {
      c.x.push_back(-kHalf + kDx * (ix + 0.5));
      c.y.push_back(-kHalf + kDx * (iy + 0.5));
      c.area.push_back(kDx * kDx);
    }
  write_file(dir + "/bowl.cart", cart_text(kN, kN, kDx, [&](int ix, int iy) {
               return -bed(-kHalf + kDx * (ix + 0.5), -kHalf + kDx * (iy + 0.5));
             }));
  return c;
}

// The same squares as a mesh, each cut into two triangles by a diagonal
// turning from square to square; the bed at the nodes, a cell's bed the
// mean of its three nodes'.
Cells mesh_bowl(const std::string& dir, std::vector<double>& beds) {
  Cells c;
  c.x.push_back(0.0), c.y.push_back(0.0), c.area.push_back(0.0);
  beds.assign(1, 0.0);
  std::ostringstream m;
  m << "MESH2D\n";
  m.precision(10);
  auto node = [](int i, int j) { return 1 + i + (kN + 1) * j; };
  for (int j = 0; j <= kN; ++j)
    for (int i = 0; i <= kN; ++i)
      m << "ND " << node(i, j) << " " << kDx * i << " " << kDx * j << " " << -bed(kDx * i - kHalf, kDx * j - kHalf)
        << "\n";
  int e = 0;
  auto tri = [&](int a, int b, int d) {
    m << "E3T " << ++e << " " << a << " " << b << " " << d << " 1\n";
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int k : {a, b, d}) {
      const double x = kDx * ((k - 1) % (kN + 1)) - kHalf, y = kDx * ((k - 1) / (kN + 1)) - kHalf;
      sx += x, sy += y, sz += bed(x, y);
    }
    c.x.push_back(sx / 3.0), c.y.push_back(sy / 3.0), c.area.push_back(0.5 * kDx * kDx);
    beds.push_back(sz / 3.0);
  };
  for (int iy = 0; iy < kN; ++iy)
    for (int ix = 0; ix < kN; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), d = node(ix + 1, iy + 1), f = node(ix, iy + 1);
      if ((ix + iy) % 2 == 0) {
        tri(a, b, d);
        tri(a, d, f);
      } else {
        tri(a, b, f);
        tri(b, d, f);
      }
    }
  write_file(dir + "/bowl.2dm", m.str());
  return c;
}

// A run of the bowl: its cells, the water the initial condition gave them
// and the state the run keeps at its end.
struct BowlRun {
  Cells c;
  std::vector<double> beds;  // by cell id from 1
  double start = 0.0;
  channel::State end;
  RunResult r;
};

// The bowl on a Cartesian grid or a mesh at step dt (s), started from the
// file's levels and run for `seconds`.
BowlRun run_bowl(const std::string& name, bool mesh, int dt, double seconds) {
  BowlRun b;
  const std::string dir = make_temp_dir("closed_bowl");
  b.c = mesh ? mesh_bowl(dir, b.beds) : cartesian_bowl(dir);
  if (!mesh)
    for (std::size_t i = 0; i < b.c.x.size(); ++i) b.beds.push_back(i == 0 ? 0.0 : bed(b.c.x[i], b.c.y[i]));
  const std::size_t n = b.c.x.size() - 1;
  std::vector<float> eta(n);
  for (std::size_t i = 1; i <= n; ++i) {
    eta[i - 1] = static_cast<float>(surface(b.c.x[i]));
    b.start += b.c.area[i] * std::max(0.0, static_cast<double>(eta[i - 1]) - b.beds[i]);
  }
  // A mesh's file holds the levels at its nodes: the cells take the mean
  // of their nodes', the plane's level at their centres.
  std::vector<float> file = eta;
  if (mesh) {
    file.clear();
    for (int j = 0; j <= kN; ++j)
      for (int i = 0; i <= kN; ++i) file.push_back(static_cast<float>(surface(kDx * i - kHalf)));
  }
  {
    H5Fixture f(dir + "/ic.h5");
    f.dataset("Datasets/Water_Elevation", 1, {0.0}, {file}, {});
    f.dataset("Datasets/Current_Velocity", 2, {0.0}, {std::vector<float>(2 * file.size(), 0.0f)}, {});
  }
  std::ostringstream cards;
  const double hours = seconds / 3600.0;
  cards.precision(10);
  cards << "GRID_FILE " << (mesh ? "bowl.2dm" : "bowl.cart") << "\nHYDRO_TIMESTEP " << dt
        << " sec\nDURATION_RUN " << hours << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.0\n"
        << "INITIAL_STARTUP_FILE ic.h5\nHOT_START_TIME " << hours << " hrs\nEND_PARAMETERS\n";
  write_file(dir + "/" + name + ".vxcards", cards.str());
  b.r = run_case(dir, name, 1);
  if (b.r.exit_code == 0) b.end = channel::read_hot_start(dir + "/Hot_Start.h5", n);
  return b;
}

std::string last_lines(const std::string& s) { return s.substr(s.size() > 3000 ? s.size() - 3000 : 0); }

// Run for 1,000 s (0.7 of the swing, while the rising side wets); the water
// the levels of the end state hold above the beds (dry cells too) against
// the water of the file's levels above the beds.
TEST(ClosedBowl, KeepsTheWaterOfItsInitialConditionThroughWettingAndDrying) {
  struct Case {
    bool mesh;
    int dt;
  };
  for (const Case run : {Case{false, 10}, Case{false, 30}, Case{false, 60}, Case{true, 30}}) {
    const std::string name = std::string(run.mesh ? "mesh" : "cartesian") + std::to_string(run.dt);
    SCOPED_TRACE(name);
    const BowlRun b = run_bowl(name, run.mesh, run.dt, 1000.0);
    ASSERT_EQ(b.r.exit_code, 0) << last_lines(b.r.out);
    EXPECT_EQ(b.r.out.find("WARNING"), std::string::npos) << name;
    const std::size_t n = b.c.x.size() - 1;
    ASSERT_EQ(b.end.level.size(), n + 1);
    double held = 0.0, wet_cells = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
      held += b.c.area[i] * (b.end.level[i] - b.beds[i]);
      wet_cells += b.end.wet[i] == 1 ? b.c.area[i] : 0.0;
    }
    std::printf("closed bowl, %s: %.1f m^3 of %.1f held (%.2e), %.0f %% of the grid wet\n", name.c_str(), held,
                b.start, held / b.start - 1.0, 100.0 * wet_cells / (4.0 * kHalf * kHalf));
    EXPECT_NEAR(held / b.start, 1.0, 1.0e-5);
  }
}

// After two and a half swings (3,545 s) the water has crossed the bowl and
// come back, wetting and drying a ring of cells each way. No cell the state
// flags dry holds more than the drying depth (0.05 m by default): water
// deeper than that is water that flows, and a cell written dry hides it
// from the map. The bowl keeps its water to 1e-7.
TEST(ClosedBowl, NoCellFlaggedDryHoldsMoreThanTheDryingDepth) {
  constexpr double kDrying = 0.05, kSwings = 2.5;
  const double period = 2.0 * 3.14159265358979 * kA / std::sqrt(2.0 * 9.81 * kD);
  struct Case {
    bool mesh;
    int dt;
  };
  for (const Case run : {Case{false, 30}, Case{true, 30}}) {
    const std::string name = std::string(run.mesh ? "mesh" : "cartesian") + std::to_string(run.dt);
    SCOPED_TRACE(name);
    const BowlRun b = run_bowl(name, run.mesh, run.dt, kSwings * period);
    ASSERT_EQ(b.r.exit_code, 0) << last_lines(b.r.out);
    const std::size_t n = b.c.x.size() - 1;
    ASSERT_EQ(b.end.level.size(), n + 1);
    double held = 0.0, deepest = 0.0;
    int over = 0;
    for (std::size_t i = 1; i <= n; ++i) {
      const double d = b.end.level[i] - b.beds[i];
      held += b.c.area[i] * d;
      if (b.end.wet[i] != 1 && d > kDrying + 1.0e-6) ++over, deepest = std::max(deepest, d);
    }
    std::printf("closed bowl, %s at %.1f swings: %d cells flagged dry deeper than the drying depth (deepest "
                "%.4f m); %.1f m^3 of %.1f held (%.2e)\n",
                name.c_str(), kSwings, over, deepest, held, b.start, held / b.start - 1.0);
    EXPECT_EQ(over, 0) << "deepest " << deepest;
    EXPECT_NEAR(held / b.start, 1.0, 1.0e-7);
  }
}

}  // namespace
}  // namespace vrx::test
