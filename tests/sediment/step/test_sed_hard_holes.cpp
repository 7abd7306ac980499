// A closed basin whose hard bottom is given at the bed everywhere but at the
// 15 nodes of a sand patch, which hold no data (-999): there the bed may be
// worn down without limit, and the elements that mix data and no-data nodes
// take the mean of their data, a hard bottom at the bed. Stirred by a strong
// wind that turns about every 7.5 minutes, on a mesh of alternating
// triangles and an irregular mesh, at short and long steps and with the bed
// sped up or not: the bed change (over the morphological factor) and the
// suspended sand add up to the nothing the basin started with at every
// report. Beside the exposed hard bottom the exchange with the bed lagged
// the water by an iteration, the iterations stopped above their tolerance
// and sand was made in jumps where the wind turned.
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
namespace sed_hard_holes {

constexpr int kNx = 40, kNy = 4;
constexpr double kDx = 50.0, kDepth = 1.0;
constexpr double kPatchWest = 950.0, kPatchEast = 1050.0;
constexpr float kNoData = -999.0f;

bool in_patch(double x) { return x > kPatchWest - 1.0e-6 && x < kPatchEast + 1.0e-6; }

double hash01(int i, int j, double a, double b) {
  const double s = std::sin(a * i + b * j) * 43758.5453;
  return s - std::floor(s);
}

// The basin as a mesh of triangles, two to a square: the diagonals
// alternating, or (irregular) the inner nodes moved by up to 15 m and the
// diagonals chosen at random. The hard bottom at each node: no data in the
// patch, the bed's depth elsewhere.
std::string mesh_basin(bool irregular, std::vector<float>& hard) {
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
      hard.push_back(in_patch(kDx * i) ? kNoData : static_cast<float>(kDepth));
    }
  auto node = [](int i, int j) { return i + (kNx + 1) * j; };
  std::ostringstream m;
  m.precision(10);
  m << "MESH2D\n";
  for (std::size_t k = 0; k < nx.size(); ++k) m << "ND " << k + 1 << " " << nx[k] << " " << ny[k] << " " << kDepth << "\n";
  int e = 0;
  auto tri = [&](int a, int b, int c) {
    m << "E3T " << ++e << " " << a + 1 << " " << b + 1 << " " << c + 1 << " 1\n";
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

class SedimentHardBottomHoles : public ::testing::TestWithParam<const char*> {};

TEST_P(SedimentHardBottomHoles, SandIsNeitherMadeNorLost) {
  const std::string kind = GetParam();  // Alternating, Irregular
  // The sand made came in jumps from 2.7 hours on.
  const double hours = 3.0;
  const std::string dir = test::make_temp_dir("sed_hard_holes");
  std::vector<float> hard;
  test::write_file(dir + "/basin.2dm", mesh_basin(kind == "Irregular", hard));
  const std::string grid_card = "GRID_FILE basin.2dm\n";
  {
    test::H5Fixture f(dir + "/hard.h5");
    f.dataset("Bed/Hard", 1, {0.0}, {hard}, {});
  }
  test::write_turning_wind(dir, hours, 0.125);
  for (int dt : {30, 300})
    for (double morph : {1.0, 10.0}) {
      const std::string name = "dt" + std::to_string(dt) + "_m" + std::to_string(int(morph));
      std::ostringstream c;
      c << grid_card << "HYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << hours
        << " hrs\nDURATION_RAMP 0.25 hrs\nMANNINGS_N_CONSTANT 0.025\n"
        << "WIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n"
        << "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\nMORPH_ACCEL_FACTOR " << morph
        << "\nHARDBOTTOM_DATASET hard.h5 \"Bed/Hard\"\nGLOBAL_SEDIMENT_BALANCE ON\nEND_PARAMETERS\n";
      test::write_file(dir + "/" + name + ".vxcards", c.str());
      const auto r = test::run_case(dir, name, 1);
      ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      // Each report's net line: its balance is the sand made or lost (m3 of
      // solid sand); the scale is the bed's erosion and deposition summed
      // over every step of the run (the cumulative line), over the factor.
      std::vector<double> made;
      std::string cumulative;
      for (const std::string& l : test::lines_of(r.out)) {
        if (l.rfind(" Net           ", 0) == 0) made.push_back(test::balance_field(l, 4));
        if (l.rfind(" Cumulative    ", 0) == 0) cumulative = l;
      }
      ASSERT_GT(made.size(), 30u) << name;
      ASSERT_FALSE(cumulative.empty()) << name;
      const double gross = (test::balance_field(cumulative, 3) - test::balance_field(cumulative, 2)) / morph;
      double worst = 0.0;
      for (double m : made) worst = std::max(worst, std::fabs(m));
      std::printf("sand basin with no-data hard bottom, %s %s: %zu reports, worst %.2e m3 of %.3e m3 moved (%.1e)\n",
                  kind.c_str(), name.c_str(), made.size(), worst, gross, worst / gross);
      EXPECT_GT(gross, 1.0) << name;
      EXPECT_LE(worst, 1.0e-5 * gross) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, SedimentHardBottomHoles, ::testing::Values("Alternating", "Irregular"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace sed_hard_holes
}  // namespace vrx
