// Gravity waves on the quarter annulus of triangles whose depth grows as the
// square of the radius (3 m at the inner arc, 19 m at the outer): closed by
// walls, without friction, advection or mixing, an initial hump of water
// must only lose energy under the implicit step, however short the step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "flow/flow_imp.h"
#include "flow/step_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

// Energy of the water over the wet cells: kinetic h |u|^2 / 2 plus
// potential g eta^2 / 2, per unit density, summed with the cell areas.
double wave_energy() {
  const double g = flow_settings.GRAVITY;
  double e = 0.0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    if (flow.iwet(i) != 1) continue;
    const double eta = flow.p(i) / g, h = eta - grid.zb(i);
    const double u = flow.u(i), v = flow.v(i);
    e += grid.areap(i) * 0.5 * (h * (u * u + v * v) + g * eta * eta);
  }
  return e;
}

// A hump of 0.3 m in the middle of the outer part sloshes round the basin.
// The backward step damps every wave; the share it takes falls with the
// step. A discretisation that does not give back what it takes between
// level and current (depth changing from cell to cell, faces off the line
// between the centres) gains energy in one mode, which the damping of long
// steps covers and short steps do not: the energy then climbs again after
// its first fall.
TEST_F(StepTest, QuarterAnnulusWaveEnergyOnlyFallsAtShortSteps) {
  const int dt = 15;
  grid_settings.grid_file = std::string(VRX_TEST_DATA) + "/quarter_annulus.2dm";
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_2DM_READ();
  GEO_INIT();
  testing::internal::CaptureStdout();
  start("HYDRO_TIMESTEP " + std::to_string(dt) +
            "\nDURATION_RUN 10\nUSE_ADVECTION_TERMS OFF\nUSE_MIXING_TERMS OFF\n"
            "MANNINGS_N_CONSTANT 0\nUSE_WALL_FRICTION_TERMS OFF\n",
        [](int i) {
          const double dx = grid.x(i) - 90000.0, dy = grid.y(i) - 90000.0;
          return static_cast<float>(0.3 * std::exp(-(dx * dx + dy * dy) / (2.0 * 25000.0 * 25000.0)));
        });
  ASSERT_TRUE(flow_settings.SKEWNESS_CORRECTION);
  const double e0 = wave_energy();
  double emin = e0, rise = 0.0;
  run_until(6.0 * 3600.0, [&] {
    const double e = wave_energy();
    emin = std::min(emin, e);
    rise = std::max(rise, e / emin - 1.0);
  });
  testing::internal::GetCapturedStdout();
  const double e1 = wave_energy();
  std::printf("quarter annulus, %d s steps: energy after 6 h %.3g of the start, largest rise %.3g\n",
              dt, e1 / e0, rise);
  EXPECT_LT(e1, e0);
  // The energy counted with cell depths and cell velocities is not exactly
  // the one the step keeps: it may swing by a little as the wave moves.
  EXPECT_LT(rise, 0.02);
}

}  // namespace
}  // namespace vrx::test
