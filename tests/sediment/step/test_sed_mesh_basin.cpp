// A closed basin whose sand lies in one patch, a hard bottom elsewhere,
// stirred by a strong wind that turns about every 7.5 minutes, the bed sped
// up tenfold: on a Cartesian grid, a mesh of alternating triangles and an
// irregular mesh (nodes moved, diagonals at random), with the skewness
// correction on and off, the bed change (over the morphological factor) and
// the suspended sand add up to the nothing the basin started with.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace sed_mesh_basin {

constexpr int kNx = 40, kNy = 4;
constexpr double kDx = 50.0, kDepth = 1.0, kSand = 0.5;
constexpr double kPatchWest = 900.0, kPatchEast = 1100.0;
constexpr double kMorph = 10.0, kRho = 2650.0, kSolid = 0.6;

struct Cell {
  double area = 0.0, depth = 0.0;
};

bool in_patch(double x) { return x > kPatchWest - 1.0e-6 && x < kPatchEast + 1.0e-6; }

// A pseudo-random number in [0, 1) of a node or square.
double hash01(int i, int j, double a, double b) {
  const double s = std::sin(a * i + b * j) * 43758.5453;
  return s - std::floor(s);
}

// The basin as a mesh of triangles, two to a square: the diagonals
// alternating, or (irregular) the inner nodes moved by up to 15 m and the
// diagonals chosen at random. The hard bottom's depth at each node: the
// sand's below the patch, the bed's elsewhere.
std::string mesh_basin(bool irregular, std::vector<Cell>& cells, std::vector<float>& hard) {
  std::vector<double> nx, ny;
  for (int j = 0; j <= kNy; ++j)
    for (int i = 0; i <= kNx; ++i) {
      double x = kDx * i, y = kDx * j;
      if (irregular && j > 0 && j < kNy && i > 0 && i < kNx) {
        x += 15.0 * (2.0 * hash01(i, j, 12.9898, 78.233) - 1.0);
        y += 15.0 * (2.0 * hash01(i, j, 39.346, 11.135) - 1.0);
      }
      nx.push_back(x);
      ny.push_back(y);
      hard.push_back(static_cast<float>(in_patch(x) ? kDepth + kSand : kDepth));
    }
  auto node = [](int i, int j) { return i + (kNx + 1) * j; };
  std::ostringstream m;
  m.precision(10);
  m << "MESH2D\n";
  for (std::size_t k = 0; k < nx.size(); ++k) m << "ND " << k + 1 << " " << nx[k] << " " << ny[k] << " " << kDepth << "\n";
  int e = 0;
  auto tri = [&](int a, int b, int c) {
    m << "E3T " << ++e << " " << a + 1 << " " << b + 1 << " " << c + 1 << " 1\n";
    cells.push_back({0.5 * std::fabs((nx[b] - nx[a]) * (ny[c] - ny[a]) - (nx[c] - nx[a]) * (ny[b] - ny[a])), kDepth});
  };
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      const bool rising = irregular ? hash01(ix, iy, 93.989, 67.345) < 0.5 : (ix + iy) % 2 == 0;
      if (rising) {
        tri(a, b, c);
        tri(a, c, d);
      } else {
        tri(a, b, d);
        tri(b, c, d);
      }
    }
  return m.str();
}

struct Grid {
  const char* name;
  int kind;  // 0 Cartesian, 1 alternating triangles, 2 irregular triangles
};

class SedimentMeshBasin : public ::testing::TestWithParam<Grid> {};

// Sand moves from the first half hour on, when the wind has come up: a
// cloud of it borders clear water on every side, and a correction that
// turns the concentration below zero there makes sand.
TEST_P(SedimentMeshBasin, BedAndSuspendedSandAddUpToNothingMade) {
  const Grid& g = GetParam();
  const double hours = 0.5;
  const std::string dir = test::make_temp_dir("sed_mesh_basin");
  std::vector<Cell> cells;
  std::vector<float> hard;
  std::string grid_card;
  if (g.kind == 0) {
    test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, kDx, kDepth));
    for (int iy = 0; iy < kNy; ++iy)
      for (int ix = 0; ix < kNx; ++ix) {
        cells.push_back({kDx * kDx, kDepth});
        hard.push_back(static_cast<float>(in_patch(kDx * (ix + 0.5)) ? kDepth + kSand : kDepth));
      }
    grid_card = "GRID_FILE basin.cart\n";
  } else {
    test::write_file(dir + "/basin.2dm", mesh_basin(g.kind == 2, cells, hard));
    grid_card = "GRID_FILE basin.2dm\n";
  }
  {
    test::H5Fixture f(dir + "/hard.h5");
    f.dataset("Bed/Hard", 1, {0.0}, {hard}, {});
  }
  test::write_turning_wind(dir, hours, 0.125);
  // The default scheme, whose skewness correction follows the card, and a
  // bounded one, whose gradient form took the skewness terms either way.
  for (const char* scheme : {"EXPONENTIAL", "HLPA"})
    for (const char* skew : {"ON", "OFF"}) {
      if (g.kind == 0 && std::string(skew) == "OFF") continue;  // no skewed face to correct
      const std::string name = std::string(scheme) + "_skew" + skew;
      std::ostringstream c;
      c << grid_card << "HYDRO_TIMESTEP 30 sec\nDURATION_RUN " << hours
        << " hrs\nDURATION_RAMP 0.25 hrs\nMANNINGS_N_CONSTANT 0.025\nADVECTION_SCHEME " << scheme
        << "\nSKEWNESS_CORRECTION " << skew << "\nWIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n"
        << "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\nMORPH_ACCEL_FACTOR " << kMorph
        << "\nHARDBOTTOM_DATASET hard.h5 \"Bed/Hard\"\nGLOBAL_SEDIMENT_BALANCE ON\n"
        << "HOT_START_TIME " << hours << " hrs\nHOT_START_OUTPUT_FILE " << name << "_hs.h5\nEND_PARAMETERS\n";
      test::write_file(dir + "/" + name + ".vxcards", c.str());
      const auto r = test::run_case(dir, name, 1);
      ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      // The cells' suspended sand and bed change at the end, from the
      // hot-start file (the outputs of a mesh are its nodes').
      const std::string hs = dir + "/" + name + "_hs.h5";
      const auto h = test::restart_array<float>(hs, "Restart/Flow/h");
      const auto Ct = test::restart_array<float>(hs, "Restart/Sediment/Ctk");
      const auto bt = test::restart_array<float>(hs, "Restart/Sediment/btk");
      const auto zb = test::restart_array<float>(hs, "Restart/Sediment/zb");
      const auto carry = test::restart_array<double>(hs, "Restart/Sediment/zb_carry");
      const std::size_t n = cells.size();
      ASSERT_GE(h.size(), n) << name;
      ASSERT_GE(Ct.size(), n) << name;
      ASSERT_GE(bt.size(), n) << name;
      ASSERT_GE(zb.size(), n) << name;
      ASSERT_GE(carry.size(), n) << name;
      double susp = 0.0, bed = 0.0, gross = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double dz = double(zb[i]) + carry[i] + cells[i].depth;
        susp += cells[i].area * h[i] * Ct[i] / bt[i];
        bed += cells[i].area * kRho * kSolid * dz / kMorph;
        gross += cells[i].area * kRho * kSolid * std::fabs(dz) / kMorph;
      }
      std::printf("sand basin, %s %s: suspended %.1f kg, bed %.1f kg, made %.3f kg of %.0f kg (%.1e)\n", g.name,
                  name.c_str(), susp, bed, susp + bed, gross, (susp + bed) / gross);
      EXPECT_GT(gross, 1.0e4) << name;
      EXPECT_LE(std::fabs(susp + bed), 1.0e-5 * gross) << name;
      // The report's last net line says as much: its balance, the bed's
      // change over the morphological factor and the sand in suspension
      // (written to three figures).
      std::string net;
      for (const std::string& l : test::lines_of(r.out))
        if (l.rfind(" Net           ", 0) == 0) net = l;
      ASSERT_FALSE(net.empty()) << name;
      const double reported = test::balance_field(net, 4) * kRho;
      EXPECT_NEAR(reported, susp + bed, 1.0e-5 * gross + 5.0e-3 * std::fabs(reported)) << name << "\n" << net;
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, SedimentMeshBasin,
                         ::testing::Values(Grid{"Cartesian", 0}, Grid{"Alternating", 1}, Grid{"Irregular", 2}),
                         [](const ::testing::TestParamInfo<Grid>& i) { return std::string(i.param.name); });

}  // namespace sed_mesh_basin
}  // namespace vrx
