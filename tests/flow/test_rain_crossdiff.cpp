// Precipitation and evaporation of a step, and the cross-diffusion terms of
// the lateral stresses against a manufactured field.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "discretisation/discretisation.h"
#include "flow/flow_imp.h"
#include "flow/step_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

using RainEvap = StepTest;

bool net_rain(float& P, float& E) {
  P = 0.012f;  // m/h
  E = 0.004f;
  return true;
}

// p rises by g r (P - E) dt / 3600 on every cell, ghosts included; wet cells
// take the new level and depth, dry cells keep their depth.
TEST_F(RainEvap, NetRateRaisesPressureEverywhereAndLevelsOfWetCells) {
  make_basin(4, 3, 10.0f, [](int, int) { return 2.0f; });
  start("HYDRO_TIMESTEP 90\nDURATION_RUN 1\n");
  FLOW_STATE& f = flow;
  flow_clock.RAMP_FACTOR = 0.5f;
  const int dry = cell(2, 1), nd = grid_sizes.NCELLS_D;
  f.iwet(dry) = 0;
  const float hdry = f.h(dry) = 0.01f;
  const std::vector<float> p0 = f.p.vec();
  FLOW_RAINEVAP();  // no hook: nothing changes
  EXPECT_EQ(f.p.vec(), p0);
  flow_step_hooks.PRECIP_EVAP = net_rain;
  FLOW_RAINEVAP();
  const float dp = 9.81f * 0.5f * 0.008f * 90.0f / 3600.0f;
  for (int i = 1; i <= nd; ++i) EXPECT_FLOAT_EQ(f.p(i), p0[i - 1] + dp) << i;
  const int wet = cell(0, 0);
  EXPECT_FLOAT_EQ(f.eta(wet), f.p(wet) / 9.81f);
  EXPECT_FLOAT_EQ(f.h(wet), f.eta(wet) + 2.0f);
  EXPECT_EQ(f.h(dry), hdry);
}

using CrossDiffusion = StepTest;

// u = c x y, v = d x y with vis h = K uniform: the left-out stress terms are
// d/dy(K dv/dx) = K d in x and d/dx(K du/dy) = K c in y (the others vanish).
TEST_F(CrossDiffusion, AddsTheLeftOutStressTermsOnALinearShear) {
  make_basin(6, 5, 10.0f, [](int, int) { return 3.0f; });
  start("HYDRO_TIMESTEP 60\nDURATION_RUN 1\n");
  FLOW_STATE& f = flow;
  const float c = 2.0e-4f, d = -3.0e-4f, K = 1.5f * 3.0f;
  for (std::size_t i = 1; i <= f.dux.size() && i <= grid.x.size(); ++i) {
    const float x = grid.x(i), y = grid.y(i);
    f.vis(i) = 1.5f;
    f.h(i) = 3.0f;
    f.dux(i) = c * y;
    f.duy(i) = c * x;
    f.dvx(i) = d * y;
    f.dvy(i) = d * x;
    f.su(i) = f.sv(i) = 1.0f;
  }
  FLOW_CROSSDIFF();
  for (int ix = 1; ix <= 4; ++ix)
    for (int iy = 1; iy <= 3; ++iy) {
      const int i = cell(ix, iy);
      EXPECT_NEAR(f.su(i), 1.0f + grid.areap(i) * K * d, 1e-5f) << ix << " " << iy;
      EXPECT_NEAR(f.sv(i), 1.0f + grid.areap(i) * K * c, 1e-5f) << ix << " " << iy;
    }
  // A dry cell takes nothing.
  const int i = cell(2, 2);
  f.iwet(i) = 0;
  f.su(i) = 1.0f;
  FLOW_CROSSDIFF();
  EXPECT_EQ(f.su(i), 1.0f);
}

// The card switches the terms into the step: a seiche with a large constant
// viscosity moves differently with them, and identically without viscosity.
TEST_F(CrossDiffusion, CardSwitchesTheTermsIntoTheStep) {
  auto run = [&](const std::string& extra) {
    make_basin(12, 4, 50.0f, [](int, int) { return 4.0f; });
    start("HYDRO_TIMESTEP 30\nDURATION_RUN 1\n" + extra,
          [](int i) { return 0.2f * std::cos(3.14159265f * grid.x(i) / 600.0f); });
    for (int k = 0; k < 5; ++k) step();
    return flow.u.vec();
  };
  const std::string vis = "TURBULENCE_MODEL CONSTANT\nEDDY_VISCOSITY_CONSTANT 20\n";
  const auto off = run(vis);
  const auto on = run(vis + "EDDY_VISCOSITY_CROSS_DIFFUSION ON\n");
  double diff = 0.0;
  for (std::size_t i = 0; i < off.size(); ++i) diff = std::max(diff, double(std::fabs(off[i] - on[i])));
  EXPECT_GT(diff, 1e-5);
  const std::string none = "TURBULENCE_MODEL CONSTANT\nEDDY_VISCOSITY_CONSTANT 0\nUSE_ADVECTION_TERMS OFF\n";
  EXPECT_EQ(run(none), run(none + "EDDY_VISCOSITY_CROSS_DIFFUSION ON\n"));
}

}  // namespace
}  // namespace vrx::test
