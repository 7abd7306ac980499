// A step that opens dry cells at its start drives its first iteration with
// face levels, level gradients and face depths formed with those cells open.
// Taken as the last step left them, with the faces to the cells closed, the
// wet water beside them felt no fall towards them while the faces' fluxes
// took the whole fall, and the correction that took those fluxes back threw
// the wet water away from the opened cells: a pool on a mesh of triangles
// opening the shelf beside it at 450 s steps took 26 m/s in its iterations
// and failed, and the step was redone at 225 s.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "flow/flow_imp.h"
#include "flow/step_test_util.h"
#include "grid/grid_data.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

// The wet flags as the step's first iteration starts.
std::vector<int> flags_at_start;
void record_flags() { flags_at_start.assign(flow.iwet.data(), flow.iwet.data() + grid_sizes.NCELLS); }

// A channel of 8 x 2 squares of 20 m cut into triangles (the diagonals
// either way, the inner nodes moved by up to 5 m): a pool whose bed lies at
// datum in its west 40 m, a flat shelf 0.07 m above it beyond.
std::string pool_and_shelf() {
  constexpr int nx = 8, ny = 2;
  auto node = [](int i, int j) { return 1 + i + (nx + 1) * j; };
  std::ostringstream m;
  m << "MESH2D\n";
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      const bool inner = i > 0 && i < nx && j > 0 && j < ny;
      const double x = 20.0 * i + (inner ? 5.0 * std::sin(3.7 * i + 1.3 * j) : 0.0);
      const double y = 20.0 * j + (inner ? 5.0 * std::cos(2.9 * i + 0.7 * j) : 0.0);
      m << "ND " << node(i, j) << " " << x << " " << y << " " << (i <= 2 ? 0.0 : -0.07) << "\n";
    }
  int e = 0;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      const bool up = (ix * 7 + iy * 3) % 5 < 2;
      const int t[2][3] = {{a, b, up ? c : d}, {up ? a : b, c, d}};
      for (const auto& tri : t) m << "E3T " << ++e << " " << tri[0] << " " << tri[1] << " " << tri[2] << " 1\n";
    }
  return m.str();
}

class FrontOpened : public StepTest {
 protected:
  void TearDown() override {
    flags_at_start.clear();
    StepTest::TearDown();
  }
};

TEST_F(FrontOpened, AStepThatOpensAShelfAtItsStartIsTakenAtItsLength) {
  const std::string dir = make_temp_dir("front_opened");
  write_file(dir + "/shelf.2dm", pool_and_shelf());
  grid_settings.grid_file = dir + "/shelf.2dm";
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_2DM_READ();
  GEO_INIT();
  testing::internal::CaptureStdout();
  // The pool stands 0.10 m above datum, too low to open the shelf (the
  // drying depth above the shelf's bed is 0.12 m); the shelf is dry land.
  auto pool = [](int i) { return grid.zb(i) < 0.069f; };
  start("HYDRO_TIMESTEP 450\nDURATION_RUN 1\nMANNINGS_N_CONSTANT 0.02\n",
        [&](int i) { return pool(i) ? 0.10f : grid.zb(i); });
  int pool_cells = 0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    pool_cells += pool(i);
    ASSERT_EQ(flow.iwet(i), pool(i) ? 1 : 0) << "cell " << i;
  }
  ASSERT_GE(pool_cells, 4);
  // As a step would leave it that raised the pool to 0.16 m with the shelf
  // still dry (a river filling it): the shelf beside it opens at the next
  // step's start.
  const float g = flow_settings.GRAVITY;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    if (pool(i)) {
      flow.p(i) = flow.p1(i) = 0.16f * g;
      flow.h(i) = flow.h1(i) = 0.16f - grid.zb(i);
    }
  FLOW_GRAD_INTERP();
  const double water = total_volume();
  flow_step_hooks.MET_EVAL = record_flags;
  step();
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_EQ(flags_at_start.size(), static_cast<std::size_t>(grid_sizes.NCELLS));
  int opened = 0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) opened += !pool(i) && flags_at_start[i - 1] == 1;
  EXPECT_GE(opened, 2);
  EXPECT_EQ(log.find("Time Step Reduced"), std::string::npos) << log;
  EXPECT_EQ(flow_clock.TIME_SEC8, 450.0);
  EXPECT_NEAR(total_volume(), water, 1e-4 * water);
}

}  // namespace
}  // namespace vrx::test
