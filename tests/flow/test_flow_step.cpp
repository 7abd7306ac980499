// The implicit step on closed basins: a lake at rest stays at rest, a seiche
// oscillates with the period of the long wave and keeps its water.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "flow/flow_imp.h"
#include "flow/step_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

class LakeAtRest : public StepTest, public ::testing::WithParamInterface<float> {};

// A basin whose bed rises from -5 m to +1 m along x (a dry beach), cold
// start at a flat level: after an hour of 60 s steps nothing moves.
TEST_P(LakeAtRest, CartesianBasinWithBeachStaysAtRest) {
  const float level = GetParam();
  const int nx = 30, ny = 10;
  make_basin(nx, ny, 100.0f, [&](int ix, int) { return 5.0f - 6.0f * (ix + 0.5f) / nx; });
  start("HYDRO_TIMESTEP 60\nDURATION_RUN 1\n", [&](int) { return level; });
  const int n = grid_sizes.NCELLS;
  std::vector<int> wet0(n + 1);
  for (int i = 1; i <= n; ++i) wet0[i] = flow.iwet(i);
  int nwet = 0, ndry = 0;
  for (int i = 1; i <= n; ++i) (wet0[i] ? nwet : ndry) += 1;
  ASSERT_GT(nwet, 0);
  ASSERT_GT(ndry, 0);
  // In debug mode the checks of the assembled equations find nothing.
  diag_settings.debug_mode = true;
  run_until(3600.0);
  EXPECT_EQ(flow_clock.FLOW_STEP, 60);
  for (int i = 1; i <= n; ++i) {
    ASSERT_FALSE(std::isnan(flow.u(i)) || std::isnan(flow.v(i)) || std::isnan(flow.p(i))) << i;
    EXPECT_LT(std::fabs(flow.u(i)), 1e-5f) << i;
    EXPECT_LT(std::fabs(flow.v(i)), 1e-5f) << i;
    EXPECT_EQ(flow.iwet(i), wet0[i]) << i;
    if (wet0[i]) {
      EXPECT_LT(std::fabs(flow.p(i) / flow_settings.GRAVITY - level), 1e-6f) << i;
    }
  }
  const std::string text = diag_text();
  EXPECT_EQ(text.find("WARNING"), std::string::npos);
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  EXPECT_NE(text.find("ntime=       1,  dt=  60.000, time= 6.00000E+01\n"
                      " Flow: iter    p_res          U_res          V_res\n"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Levels, LakeAtRest, ::testing::Values(0.0f, 0.5f));

// Zero crossings (linear interpolation between steps) of a time series.
std::vector<double> zero_crossings(const std::vector<double>& t, const std::vector<double>& y) {
  std::vector<double> z;
  for (std::size_t k = 1; k < y.size(); ++k)
    if ((y[k - 1] > 0.0) != (y[k] > 0.0))
      z.push_back(t[k - 1] + (t[k] - t[k - 1]) * y[k - 1] / (y[k - 1] - y[k]));
  return z;
}

class Seiche : public StepTest {
 public:
  static constexpr float L = 10000.0f, depth = 10.0f;
  // Runs the seiche (cells of dx metres, steps of dt seconds) for `periods`
  // periods; returns the period measured from the end cell's zero crossings
  // over the first three periods.
  double run(const std::string& extra, double periods, double* drift = nullptr,
             float dx = 50.0f, int dt = 10) {
    const int nx = static_cast<int>(L / dx), ny = 2;
    make_basin(nx, ny, dx, [](int, int) { return depth; });
    start("HYDRO_TIMESTEP " + std::to_string(dt) +
              "\nDURATION_RUN 10\nUSE_ADVECTION_TERMS OFF\nUSE_MIXING_TERMS OFF\n" + extra,
          [](int i) { return 0.01f * std::cos(kPi * grid.x(i) / L); });
    const int end = cell(0, 1);
    const double v0 = total_volume();
    double worst = 0.0;
    std::vector<double> t{0.0}, y{flow.p(end) / flow_settings.GRAVITY};
    const double T0 = 2.0 * L / std::sqrt(flow_settings.GRAVITY * depth);
    run_until(periods * T0, [&] {
      t.push_back(flow_clock.TIME_SEC8);
      y.push_back(flow.p(end) / flow_settings.GRAVITY);
      worst = std::max(worst, std::fabs(wet_volume() - v0) / v0);
    });
    if (drift) *drift = worst;
    std::printf("largest relative volume change %.3g\n", worst);
    const std::vector<double> z = zero_crossings(t, y);
    if (z.size() < 7) return 0.0;
    return (z[6] - z[0]) / 3.0;
  }
};

TEST_F(Seiche, PeriodOfTheLongWave) {
  const double T = run("", 3.3);
  std::printf("seiche period %.2f s\n", T);
  EXPECT_NEAR(T, 2019.3, 0.01 * 2019.3);
}

TEST_F(Seiche, PeriodWithThreeTimeLevels) {
  const double T = run("TEMPORAL_SCHEME THREE-LEVEL\n", 3.3);
  std::printf("seiche period, three time levels %.2f s\n", T);
  EXPECT_NEAR(T, 2019.3, 0.01 * 2019.3);
}

// Ten periods on 100 m cells with 20 s steps (the volume, not the period,
// is checked here).
TEST_F(Seiche, VolumeKeptOverTenPeriods) {
  double drift = 1.0;
  run("", 10.0, &drift, 100.0f, 20);
  EXPECT_LT(drift, 1e-6);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// A seiche over a sloping beach that wets and dries cells every period:
// every step keeps the water of the cells it solved for (its wet set), and
// cells that leave or enter the wet set keep the water they hold, so the
// water of all cells, wet and dry, stays as it was.
TEST_F(StepTest, BeachSeicheKeepsTheWaterOfItsWetCells) {
  const int nx = 100;
  const float L = 5000.0f;
  make_basin(nx, 2, 50.0f, [&](int ix, int) { return 10.0f - 11.0f * (ix + 0.5f) / nx; });
  start("HYDRO_TIMESTEP 10\nDURATION_RUN 1\nUSE_ADVECTION_TERMS OFF\nUSE_MIXING_TERMS OFF\n",
        [&](int i) { return 0.3f * std::cos(kPi * grid.x(i) / L); });
  const int n = grid_sizes.NCELLS;
  const double v0 = total_volume();
  std::vector<float> before(n + 1);
  std::vector<int> wet_before(n + 1);
  double moved = 0.0;
  int changes = 0;
  auto keep = [&] {
    for (int i = 1; i <= n; ++i) before[i] = flow.p(i), wet_before[i] = flow.iwet(i);
  };
  keep();
  run_until(3600.0, [&] {
    double s = 0.0;
    for (int i = 1; i <= n; ++i) {
      if (flow.iwet(i) != wet_before[i]) ++changes;
      if (flow.iwet(i) == 1) s += double(grid.areap(i)) * (double(flow.p(i)) - before[i]);
    }
    moved += std::fabs(s) / flow_settings.GRAVITY;
    keep();
  });
  const double drift = (total_volume() - v0) / v0;
  std::printf("beach seiche: volume drift %.3g, wet/dry changes %d, moved %.3g of V\n", drift,
              changes, moved / v0);
  EXPECT_GT(changes, 0);
  EXPECT_LT(moved, 1e-6 * v0);
  EXPECT_LT(std::fabs(drift), 1e-6);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// The seiche on a mesh of quadrilaterals (west half) and triangles (east
// half) of 100 m: the period within 2 percent of the long-wave period.
TEST_F(Seiche, PeriodOnAMeshOfTrianglesAndQuads) {
  const int nxn = 101, nyn = 3;
  std::ostringstream m;
  m << "MESH2D\n";
  auto node = [&](int ix, int iy) { return 1 + ix + nxn * iy; };
  for (int iy = 0; iy < nyn; ++iy)
    for (int ix = 0; ix < nxn; ++ix)
      m << "ND " << node(ix, iy) << " " << 100.0 * ix << " " << 100.0 * iy << " 10.0\n";
  int e = 0;
  for (int iy = 0; iy + 1 < nyn; ++iy)
    for (int ix = 0; ix + 1 < nxn; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      if (ix < 50) {
        m << "E4Q " << ++e << " " << a << " " << b << " " << c << " " << d << " 1\n";
      } else {
        m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      }
    }
  grid_settings.grid_file = dir + "/seiche.2dm";
  write_file(grid_settings.grid_file, m.str());
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_2DM_READ();
  GEO_INIT();
  testing::internal::CaptureStdout();
  start("HYDRO_TIMESTEP 10\nDURATION_RUN 10\nUSE_ADVECTION_TERMS OFF\nUSE_MIXING_TERMS OFF\n",
        [](int i) { return 0.01f * std::cos(static_cast<float>(kPi) * grid.x(i) / L); });
  // The westernmost cell: the smallest x.
  int end = 1;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    if (grid.x(i) < grid.x(end)) end = i;
  std::vector<double> t{0.0}, y{flow.p(end) / flow_settings.GRAVITY};
  const double T0 = 2.0 * L / std::sqrt(flow_settings.GRAVITY * depth);
  run_until(3.3 * T0, [&] {
    t.push_back(flow_clock.TIME_SEC8);
    y.push_back(flow.p(end) / flow_settings.GRAVITY);
  });
  testing::internal::GetCapturedStdout();
  const std::vector<double> z = zero_crossings(t, y);
  ASSERT_GE(z.size(), 7u);
  const double T = (z[6] - z[0]) / 3.0;
  std::printf("seiche period on the mesh %.2f s\n", T);
  EXPECT_NEAR(T, 2019.3, 0.02 * 2019.3);
}

}  // namespace
}  // namespace vrx::test
