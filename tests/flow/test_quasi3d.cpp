// Quasi-3D routines under the settings of every run (all zero) and the
// profile shapes a quasi-3D mode would use.
#include <cmath>
#include <numeric>

#include "flow/flow_test_util.h"
#include "flow/quasi3d.h"

namespace vrx::test {
namespace {

class Quasi3D : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    q3d = Q3D_SETTINGS{};
    make_basin(3, 3, 10.0f, [](int, int) { return 2.0f; });
    testing::internal::CaptureStdout();
    init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nWATER_PONDING ON\n");
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    q3d = Q3D_SETTINGS{};
    FlowTest::TearDown();
  }
};

TEST_F(Quasi3D, RunSettingsGiveNoViscosityAndNoSurfaceStress) {
  for (float h : {0.1f, 2.0f, 30.0f}) EXPECT_EQ(Q3D_VERTICAL_VISCOSITY(h, 3.0f, 0.2f), 0.0f);
  float tsx = 1, tsy = 1, us = 1;
  Q3D_SURFACE_SHEAR_VELOCITY(5, tsx, tsy, us);
  EXPECT_EQ(tsx, 0.0f);
  EXPECT_EQ(tsy, 0.0f);
  EXPECT_EQ(us, 0.0f);
  // A constant wind stress of the wind area.
  flow_hooks.WIND_SURFACE_STRESS = [](int, float& x, float& y) {
    x += 0.3f;
    y += 0.4f;
  };
  Q3D_SURFACE_SHEAR_VELOCITY(5, tsx, tsy, us);
  EXPECT_FLOAT_EQ(us, std::sqrt(0.5f / flow_settings.WATER_DENSITY));
  // The defaults a quasi-3D mode would start from.
  Q3D_DEFAULTS();
  EXPECT_FLOAT_EQ(Q3D_VERTICAL_VISCOSITY(2.0f, 0.0f, 0.0f), 1.0e-4f);
  bool found = false;
  control_set_text("QUASI3D_LAYERS 5\n");
  Q3D_CARDS("QUASI3D_LAYERS", found);
  EXPECT_TRUE(found);
  EXPECT_EQ(q3d.QUASI3D_LAYERS, 5);
}

TEST_F(Quasi3D, CellProfiles) {
  const std::vector<float> z = {0.1f, 0.5f, 1.0f, 1.5f, 1.9f};
  std::vector<float> up(5, 9.0f), vp(5, 9.0f);
  Q3D_PROFILE_OUT out;
  out.nu = 7.0f;
  int type = 42;
  const int c = 5;
  flow.iwet(c) = 0;
  Q3D_CELL_PROFILE(c, z, type, out, up, vp);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(up[k] + vp[k], 0.0f);
  EXPECT_EQ(type, 42);
  EXPECT_EQ(out.nu, 7.0f);
  // With breaking waves: the quadratic surf-zone profile, depth mean (du, dv).
  flow.iwet(c) = 1;
  flow.u(c) = 0.4f;
  flow.v(c) = -0.2f;
  fric.taub(c) = 0.5f;
  q3d.SURFZONE_PROFILE = 1;
  q3d.EDDY_VISCOSITY_VERTICAL_BASE = 0.01f;
  static std::vector<float> diss, zero, ux;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  diss.assign(nd, 100.0f);
  zero.assign(nd, 0.0f);
  ux.assign(nd, 1.0f);
  flow_hooks.run_mode = [] { return 3; };
  flow_hooks.wave_fields = [] {
    FLOW_WAVE_FIELDS f;
    f.Whgt = ux.data();
    f.wdiss = diss.data();
    f.wunitx = ux.data();
    f.wunity = zero.data();
    return f;
  };
  const int n = 401;
  std::vector<float> zz(n), uu(n), vv(n);
  for (int k = 0; k < n; ++k) zz[k] = 2.0f * k / (n - 1);
  Q3D_CELL_PROFILE(c, zz, type, out, uu, vv);
  EXPECT_EQ(type, 3);
  // Trapezoidal depth means.
  double mu = 0, mv = 0;
  for (int k = 0; k < n; ++k) {
    const double w = (k == 0 || k == n - 1) ? 0.5 : 1.0;
    mu += w * uu[k];
    mv += w * vv[k];
  }
  mu /= n - 1;
  mv /= n - 1;
  EXPECT_NEAR(mu, 0.4, 1e-4);
  EXPECT_NEAR(mv, -0.2, 1e-4);
  EXPECT_NE(uu.front(), uu.back());  // sheared by the bed stress
}

}  // namespace
}  // namespace vrx::test
