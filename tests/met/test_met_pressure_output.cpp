// The met group's pressure datasets under a pressure curve: the curve gives
// every cell one pressure, so its gradient is written, and zero, at every
// output time beside the pressure itself.
#include <gtest/gtest.h>

#include <string>

#include "support/case_files.h"

namespace vrx {
namespace {

TEST(MetPressureOutput, APressureCurveWritesItsPressureAndAZeroGradient) {
  const std::string dir = test::make_temp_dir("pgrad_curve");
  test::write_file(dir + "/basin.cart", test::cart_text(6, 3, 100.0, 3.0));
  test::write_file(dir + "/p.xys", "XYS 1 2 pressure\n0 101000\n10 101200\n");
  test::write_file(dir + "/ws.xys", "XYS 1 2 speed\n0 5\n10 5\n");
  test::write_file(dir + "/wd.xys", "XYS 1 2 dir\n0 270\n10 270\n");
  test::write_file(dir + "/b.vxcards",
                   "VRX_VERSION 5.0\nGRID_FILE basin.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 1 hrs\n"
                   "DURATION_RAMP 0.5 hrs\nNUM_THREADS 1\nTIME_LIST_1 1 0 1 0.5\nWIND_OUT_TIMES_LIST 1\n"
                   "WIND_SPEED_CURVE ws.xys\nWIND_DIRECTION_CURVE wd.xys\n"
                   "AMBIENT_ATM_PRESSURE 1013.25\nATM_PRESSURE_CURVE p.xys\n"
                   "ATM_PRESS_OUTPUT ON\nATM_PRESS_GRAD_OUTPUT ON\nEND_PARAMETERS\n");
  const auto r = test::run_case(dir, "b", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string met = dir + "/b_met.h5";
  const test::Solution p = test::read_solution(met, "Simulation/Atm_Pressure");
  ASSERT_EQ(p.times, (std::vector<double>{0.0, 0.5, 1.0}));
  // After the ramp the cells hold the curve's pressure at 1 h.
  EXPECT_NEAR(p.at(2, 1), 101020.0f, 1.0f);
  for (const char* name : {"Simulation/Atm_Pressure_GradX", "Simulation/Atm_Pressure_GradY"}) {
    const test::Solution g = test::read_solution(met, name);
    ASSERT_EQ(g.times, p.times) << name;
    ASSERT_EQ(g.values.size(), 3u * 18u) << name;
    for (float v : g.values) EXPECT_EQ(v, 0.0f) << name;
  }
}

}  // namespace
}  // namespace vrx
