// Wetting and drying that keep their water: dam breaks onto a dry and onto a
// wet bed against their analytic fronts, and a planar oscillation in a
// parabolic basin whose shores wet and dry every period.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flow/step_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

constexpr double kWetPi = 3.14159265358979323846;
constexpr double kG = 9.81;

// A channel 2000 m long of 20 m cells, three rows wide, flat bed 10 m below
// datum, the dam at x = 1000 m. No bed friction (the analytic solutions are
// frictionless: with a Manning n of 0.005 the thin water at the tip of a
// front onto a dry bed slows faster than gravity accelerates it) and 1 s
// steps (a front moving some 20 m/s crosses a cell a step); onto the dry bed
// the steps that fail to converge are redone shorter, and that run ends at
// 1/8 s steps.
class DamBreak : public StepTest {
 public:
  static constexpr int nx = 100, ny = 3;
  static constexpr float dx = 20.0f, depth = 10.0f, dam = 1000.0f;
  void go(float downstream_depth) {
    make_basin(nx, ny, dx, [](int, int) { return depth; });
    start("HYDRO_TIMESTEP 1\nDURATION_RUN 1\nMANNINGS_N_CONSTANT 0\nUSE_WALL_FRICTION_TERMS OFF\n",
          [downstream_depth](int i) { return grid.x(i) < dam ? 0.0f : downstream_depth - depth; });
    testing::internal::CaptureStdout();
    v0 = total_volume();
    run_until(40.0);
    testing::internal::GetCapturedStdout();
  }
  // Mean depth of column ix.
  static double column_depth(int ix) {
    double s = 0.0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      if (static_cast<int>(grid.x(i) / dx) == ix) s += flow.p(i) / kG - grid.zb(i);
    return s / ny;
  }
  double v0 = 0.0;
};

// Onto a dry bed the front runs at 2 sqrt(g h0) (Ritter): 1792 m at 40 s.
// The dry half starts with no water and gains only what flows in. Ritter's
// depth falls to the drying depth at (2 sqrt(g h0) - 3 sqrt(g d)) t = 1708 m,
// so the front gets near the analytic one only where water thinner than the
// drying depth moves on (1480 m while cells opened only beside water of the
// drying depth and thin water stood still). Thin water opens the next cell
// once its edge has crossed its own, at the speed of the water: no water
// stands beyond the exact front (films opening a cell a step reached 1820
// m), and at these steps (sqrt(g h0) dt / dx = 0.5) the water behind the
// front, and with it the front, lags the exact rarefaction: 1580 m.
TEST_F(DamBreak, DryBedFrontAndVolume) {
  go(0.0f);
  const double drift = (total_volume() - v0) / v0;
  // The front: the farthest column holding more than a millimetre.
  int front = 0;
  for (int ix = 0; ix < nx; ++ix)
    if (column_depth(ix) > 1.0e-3) front = ix;
  const double xf = (front + 1) * dx, want = dam + 2.0 * std::sqrt(kG * depth) * 40.0;
  double edge = 0.0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    if (flow.iwet(i) == 1) edge = std::max(edge, double(grid.x(i)) + 0.5 * dx);
  std::printf("dry-bed dam break: front %.0f m (Ritter %.0f m), wet to %.0f m, volume drift %.3g\n", xf, want,
              edge, drift);
  EXPECT_LT(std::fabs(drift), 1e-6);
  EXPECT_LE(edge, want + dx);
  EXPECT_GE(xf - dam, 0.75 * (2.0 * std::sqrt(kG * depth) - 3.0 * std::sqrt(kG * 0.05)) * 40.0);
  // The dry half never holds the reservoir's level.
  EXPECT_LT(column_depth(nx - 5), 1.0e-3);
}

// Onto 1 m of water (Stoker) the bore runs at the speed S of the shock
// joining the rarefaction's middle state h2, u2 = 2 (sqrt(g h0) - sqrt(g h2))
// to the still water h1: S = h2 u2 / (h2 - h1) and
// h2 u2 (u2 - S) + g h2^2 / 2 = g h1^2 / 2.
TEST_F(DamBreak, WetBedBoreAndVolume) {
  const double h0 = depth, h1 = 1.0;
  go(static_cast<float>(h1));
  auto shock = [&](double h2, double& S) {
    const double u2 = 2.0 * (std::sqrt(kG * h0) - std::sqrt(kG * h2));
    S = h2 * u2 / (h2 - h1);
    return h2 * u2 * (u2 - S) + 0.5 * kG * (h2 * h2 - h1 * h1);
  };
  double lo = h1 + 1e-6, hi = h0, S = 0.0;
  for (int it = 0; it < 200; ++it) {
    const double mid = 0.5 * (lo + hi);
    (shock(mid, S) > 0.0 ? hi : lo) = mid;
  }
  const double h2 = 0.5 * (lo + hi);
  shock(h2, S);
  // The bore: the farthest column deeper than halfway from h1 to h2.
  int bore = 0;
  for (int ix = 0; ix < nx; ++ix)
    if (column_depth(ix) > 0.5 * (h1 + h2)) bore = ix;
  const double xb = (bore + 1) * dx, want = dam + S * 40.0;
  const double drift = (total_volume() - v0) / v0;
  std::printf("wet-bed dam break: h2 %.3f m, bore %.0f m (Stoker %.0f m), volume drift %.3g\n", h2, xb,
              want, drift);
  EXPECT_LE(std::fabs(xb - want), 2.0 * dx);
  EXPECT_LT(std::fabs(drift), 1e-6);
}

// A channel across a parabolic basin, bed -h0 (1 - x^2 / a^2), with the
// planar surface (s h0 / a^2)(2 x - s) at rest: the surface tilts to and fro
// with period 2 pi a / sqrt(2 g h0), wetting and drying both shores. Over
// three periods the water of all cells stays as it was.
TEST_F(StepTest, ParabolicBasinKeepsItsVolumeOverThreePeriods) {
  const double h0 = 10.0, a = 3000.0, s = 500.0;
  const int nx = 48, ny = 3;
  const float dx = 150.0f;
  const double x0 = 0.5 * nx * dx;
  make_basin(nx, ny, dx, [&](int ix, int) {
    const double x = (ix + 0.5) * dx - x0;
    return static_cast<float>(h0 * (1.0 - x * x / (a * a)));
  });
  start("HYDRO_TIMESTEP 20\nDURATION_RUN 1\nMANNINGS_N_CONSTANT 0.005\nUSE_WALL_FRICTION_TERMS OFF\n",
        [&](int i) {
          const double x = grid.x(i) - x0;
          return static_cast<float>(s * h0 / (a * a) * (2.0 * x - s));
        });
  const int n = grid_sizes.NCELLS;
  const double v0 = total_volume();
  const double T = 2.0 * kWetPi * a / std::sqrt(2.0 * kG * h0);
  int changes = 0;
  std::vector<int> before(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) before[static_cast<std::size_t>(i)] = flow.iwet(i);
  testing::internal::CaptureStdout();
  run_until(3.0 * T, [&] {
    for (int i = 1; i <= n; ++i) {
      changes += flow.iwet(i) != before[static_cast<std::size_t>(i)];
      before[static_cast<std::size_t>(i)] = flow.iwet(i);
    }
  });
  testing::internal::GetCapturedStdout();
  const double drift = (total_volume() - v0) / v0;
  std::printf("parabolic basin: volume drift %.3g over three periods, wet/dry changes %d\n", drift,
              changes);
  EXPECT_GT(changes, 0);
  EXPECT_LT(std::fabs(drift), 1e-6);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// With ponding off, water that no open boundary reaches leaves the
// computation but keeps its volume: its level stays as it was while it is cut
// off, and it rejoins with that level when it is reached again. The basin:
// sea (bed -5 m, level 0) in columns 0-4, a ridge (bed +1 m) in columns 5-6
// and a lagoon (bed -2 m, level 0.5 m) in columns 7-11; the west column
// stands for the open boundary, and the lagoon is reached once `joined`.
bool joined = false;
void seeds(const Array1<int>& iwet, Array1<int>& W) {
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    if (grid.x(i) < 100.0f || (joined && grid.x(i) > 700.0f)) W(i) = iwet(i);
}

TEST_F(StepTest, PondedWaterKeepsItsVolumeAndRejoins) {
  make_basin(12, 3, 100.0f, [](int ix, int) { return ix < 5 ? 5.0f : ix < 7 ? -1.0f : 2.0f; });
  joined = false;
  flow_hooks.BOUND_POND_SEEDS = seeds;
  start("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nWATER_PONDING OFF\n",
        [](int i) { return grid.x(i) > 700.0f ? 0.5f : 0.0f; });
  const int n = grid_sizes.NCELLS;
  const double v0 = total_volume();
  auto lagoon = [&](int want_wet) {
    for (int i = 1; i <= n; ++i)
      if (grid.x(i) > 700.0f) {
        EXPECT_EQ(flow.iwet(i), want_wet) << i;
        EXPECT_FLOAT_EQ(flow.p(i) / flow_settings.GRAVITY, 0.5f) << i;
      }
  };
  testing::internal::CaptureStdout();
  run_until(600.0);
  lagoon(0);
  joined = true;
  run_until(1200.0);
  testing::internal::GetCapturedStdout();
  lagoon(1);
  EXPECT_LT(std::fabs(total_volume() - v0) / v0, 1e-6);
}

}  // namespace
}  // namespace vrx::test
