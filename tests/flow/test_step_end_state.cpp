// The state a step leaves for output, statistics and transport: a cell's wet
// flag and its water level agree after every step.
#include <gtest/gtest.h>

#include <cmath>

#include "flow/step_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

constexpr double kEndStatePi = 3.14159265358979323846;

// A seiche over a sloping beach drains cells to the minimum depth within a
// step (a metre of amplitude, 60 s steps): every cell flagged wet holds its level p/g, every other cell the dry
// fill -999, never the fill under a wet flag.
TEST_F(StepTest, WetFlagAndLevelAgreeAfterEveryStep) {
  const int nx = 100;
  const float L = 5000.0f;
  make_basin(nx, 2, 50.0f, [&](int ix, int) { return 10.0f - 11.0f * (ix + 0.5f) / nx; });
  start("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nUSE_ADVECTION_TERMS OFF\nUSE_MIXING_TERMS OFF\n",
        [&](int i) { return 1.0f * std::cos(kEndStatePi * grid.x(i) / L); });
  const int n = grid_sizes.NCELLS;
  int disagree = 0, wet_steps = 0, dry_steps = 0;
  run_until(1800.0, [&] {
    for (int i = 1; i <= n; ++i) {
      if (flow.iwet(i) == 1) {
        ++wet_steps;
        if (flow.eta(i) != flow.p(i) * flow_settings.gravinv) ++disagree;
      } else {
        ++dry_steps;
        if (flow.eta(i) != -999.0f) ++disagree;
      }
    }
  });
  EXPECT_GT(wet_steps, 0);
  EXPECT_GT(dry_steps, 0);
  EXPECT_EQ(disagree, 0);
}

}  // namespace
}  // namespace vrx::test
