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
    const std::string dir = make_temp_dir("closed_bowl");
    std::vector<double> beds;
    const Cells c = run.mesh ? mesh_bowl(dir, beds) : cartesian_bowl(dir);
    if (!run.mesh)
      for (std::size_t i = 0; i < c.x.size(); ++i) beds.push_back(i == 0 ? 0.0 : bed(c.x[i], c.y[i]));
    const std::size_t n = c.x.size() - 1;
    std::vector<float> eta(n);
    double start = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
      eta[i - 1] = static_cast<float>(surface(c.x[i]));
      start += c.area[i] * std::max(0.0, static_cast<double>(eta[i - 1]) - beds[i]);
    }
    // A mesh's file holds the levels at its nodes: the cells take the mean
    // of their nodes', the plane's level at their centres.
    std::vector<float> file = eta;
    if (run.mesh) {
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
    const double hours = 1000.0 / 3600.0;
    cards.precision(10);
    cards << "GRID_FILE " << (run.mesh ? "bowl.2dm" : "bowl.cart") << "\nHYDRO_TIMESTEP " << run.dt
          << " sec\nDURATION_RUN " << hours << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.0\n"
          << "INITIAL_STARTUP_FILE ic.h5\nHOT_START_TIME " << hours << " hrs\nEND_PARAMETERS\n";
    write_file(dir + "/" + name + ".vxcards", cards.str());
    const RunResult r = run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << name;
    const channel::State s = channel::read_hot_start(dir + "/Hot_Start.h5", n);
    ASSERT_EQ(s.level.size(), n + 1);
    double held = 0.0, wet_cells = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
      held += c.area[i] * (s.level[i] - beds[i]);
      wet_cells += s.wet[i] == 1 ? c.area[i] : 0.0;
    }
    std::printf("closed bowl, %s: %.1f m^3 of %.1f held (%.2e), %.0f %% of the grid wet\n", name.c_str(), held,
                start, held / start - 1.0, 100.0 * wet_cells / (4.0 * kHalf * kHalf));
    EXPECT_NEAR(held / start, 1.0, 1.0e-5);
  }
}

}  // namespace
}  // namespace vrx::test
