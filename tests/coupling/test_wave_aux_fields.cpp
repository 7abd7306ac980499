// Wave-grid fields the coupling forms by itself: radiation-stress forcing,
// dissipation from the energy flux, the breaking dissipation of flow cells
// and the dispersion solver that reports wave blocking.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "coupling/coupling.h"
#include "coupling/wave_formulas.h"
#include "grid/grid_data.h"
#include "support/test_support.h"
#include "wave/wave_solver.h"

namespace vrx {
namespace {

TEST(WaveNumberSolver, TableOfCases) {
  struct Case {
    const char* what;
    float theta, h, u, v, T;
  } cases[] = {
      {"still water, 8 s in 5 m", 0.3f, 5.0f, 0.0f, 0.0f, 8.0f},
      {"deep water, kh above 10", 0.0f, 50.0f, 0.0f, 0.0f, 3.0f},
      {"following current", 0.0f, 5.0f, 0.5f, 0.0f, 8.0f},
      {"opposing oblique current", 0.5f, 4.0f, -0.4f, -0.3f, 6.0f},
  };
  for (const Case& c : cases) {
    const float omega = 6.2831855f / c.T;
    float cp, cg, sigma, k;
    wavenumber(c.theta, c.h, c.u, c.v, omega, cp, cg, sigma, k);
    const float U = c.u * std::cos(c.theta) + c.v * std::sin(c.theta);
    // The dispersion relation of the relative frequency holds.
    EXPECT_NEAR(sigma * sigma, 9.806f * k * std::tanh(k * c.h), 2e-3f * sigma * sigma) << c.what;
    EXPECT_FLOAT_EQ(sigma, omega - U * k) << c.what;
    EXPECT_FLOAT_EQ(cp, sigma / k) << c.what;
    EXPECT_FLOAT_EQ(cg, cp * (0.5f + k * c.h / std::sinh(2.0f * std::min(k * c.h, 10.0f))))
        << c.what;
    if (U == 0.0f) {
      EXPECT_FLOAT_EQ(sigma, omega) << c.what;
    }
  }
}

TEST(WaveNumberSolver, BlockedWaveWarnsAndNotANumberStops) {
  // A 3 s wave against a 3 m/s current cannot travel.
  const float omega = 6.2831855f / 3.0f, h = 10.0f;
  float cp, cg, sigma, k;
  testing::internal::CaptureStdout();
  wavenumber(0.0f, h, -3.0f, 0.0f, omega, cp, cg, sigma, k);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Wave blocking detected in wavenumber\nwa="), std::string::npos) << out;
  const float x = omega * std::sqrt(h / 9.806f);
  const float k0 = x * x / (h * std::pow(1.0f - std::exp(-std::pow(x, 2.4908f)), 0.4015f));
  EXPECT_FLOAT_EQ(k, 2.5f * k0);
  EXPECT_FLOAT_EQ(sigma, omega + 3.0f * k);
  EXPECT_FATAL(wavenumber(0.0f, std::nanf(""), 0.0f, 0.0f, omega, cp, cg, sigma, k),
               "Calculated NaN value for wk in wavenumber\nwa=.*\nwd=.*\nh=.*\nu=.*\nv=");
}

// A wave grid of 6 x 4 cells of 10 m, 4 m deep, waves of 8 s along the first
// axis with height H(i).
void wave_grid(float (*height)(int)) {
  STEERING_DEFAULTS();
  flow_settings = FLOW_SETTINGS{};
  const int nx = 6, ny = 4;
  steering.wave_nx = nx;
  steering.wave_ny = ny;
  STEERING_WAVE_ARRAYS& a = steering_wave;
  a = STEERING_WAVE_ARRAYS{};
  for (Array2<float>* f : {&a.wg_h, &a.wg_u, &a.wg_v, &a.wg_hgt, &a.wg_per, &a.wg_dirx, &a.wg_diry,
                           &a.wg_strx, &a.wg_stry, &a.wg_diss, &a.wg_brk})
    f->assign(nx, ny, 0.0f);
  a.wg_xc.assign(nx, 0.0f);
  a.wg_yc.assign(ny, 0.0f);
  for (int i = 1; i <= nx; ++i) a.wg_xc(i) = 10.0f * i - 5.0f;
  for (int j = 1; j <= ny; ++j) a.wg_yc(j) = 10.0f * j - 5.0f;
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) {
      a.wg_h(i, j) = 4.0f;
      a.wg_hgt(i, j) = height(i);
      a.wg_per(i, j) = 8.0f;
      a.wg_dirx(i, j) = 1.0f;
      a.wg_strx(i, j) = a.wg_stry(i, j) = 5.0f;
      a.wg_diss(i, j) = 0.5f;
    }
  WAVE_SPANS();
}

// Sxx and the energy flux of a wave of height H along the first axis.
void along_x(float H, float& sxx, float& flux) {
  float cp, cg, sig, k;
  WAVE_DISPERSION(0.0f, 4.0f, 0.0f, 0.0f, 6.2831855f / 8.0f, cp, cg, sig, k);
  const float kh = k * 4.0f;
  const float n = 0.5f + kh / std::sinh(2.0f * kh);
  const float E = flow_settings.WATER_DENSITY * flow_settings.GRAVITY * H * H / 16.0f;
  sxx = E * (2.0f * n - 0.5f);
  flux = (6.2831855f / k) / 8.0f * n * E;
}

TEST(WaveGridFields, RadiationStressForcingAndDissipation) {
  // Uniform waves: no forcing anywhere, the edges included; no dissipation
  // beyond what there was where the waves break, none where they do not.
  wave_grid([](int) { return 1.0f; });
  STEERING_WAVE_ARRAYS& a = steering_wave;
  for (int j = 1; j <= 4; ++j) a.wg_brk(3, j) = 1.0f;
  WAVE_RAD_STRESS();
  WAVE_DISSIPATION();
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 4; ++j) {
      EXPECT_EQ(a.wg_strx(i, j), 0.0f);
      EXPECT_EQ(a.wg_stry(i, j), 0.0f);
      EXPECT_EQ(a.wg_diss(i, j), i == 3 ? 0.5f : 0.0f);
    }
  // Heights falling shoreward: a shoreward push, centred inside, one-sided
  // at the edges; the dissipation takes the flux's decay where waves break.
  auto falling = [](int i) { return 1.2f - 0.1f * static_cast<float>(i); };
  wave_grid(falling);
  for (int j = 1; j <= 4; ++j) a.wg_brk(4, j) = a.wg_brk(6, j) = 1.0f;
  WAVE_RAD_STRESS();
  WAVE_DISSIPATION();
  float s[7], f[7];
  for (int i = 1; i <= 6; ++i) along_x(falling(i), s[i], f[i]);
  const float rho = flow_settings.WATER_DENSITY;
  for (int j = 1; j <= 4; ++j) {
    EXPECT_NEAR(a.wg_strx(3, j), -(s[4] - s[2]) / 20.0f / rho, 1e-8f);
    EXPECT_NEAR(a.wg_strx(1, j), -(s[2] - s[1]) / 10.0f / rho, 1e-8f);
    EXPECT_NEAR(a.wg_strx(6, j), -(s[6] - s[5]) / 10.0f / rho, 1e-8f);
    EXPECT_GT(a.wg_strx(3, j), 0.0f);
    EXPECT_EQ(a.wg_stry(3, j), 0.0f);
    EXPECT_NEAR(a.wg_diss(4, j), std::max(0.5f, (f[3] - f[5]) / 20.0f), 1e-4f);
    EXPECT_NEAR(a.wg_diss(6, j), std::max(0.5f, (f[5] - f[6]) / 10.0f), 1e-4f);
    EXPECT_EQ(a.wg_diss(5, j), 0.0f);
  }
  EXPECT_GT(a.wg_diss(4, 1), 0.5f);
  steering_wave = STEERING_WAVE_ARRAYS{};
  wave_spans = WAVE_GRID_SPANS{};
}

TEST(WaveGridFields, BreakingDissipationOfFlowCells) {
  grid_sizes = GRID_SIZES{};
  grid_sizes.NCELLS = 3;
  flow_clock = FLOW_CLOCK{};
  Array1<float> H(3, 0.0f), T(3, 8.0f), th(3, 0.2f), h(3, 0.0f), u(3, 0.0f), v(3, 0.0f), D1(3, -9.0f),
      D2(3, -9.0f);
  // Broken, breaking and unbroken waves.
  const float heights[3] = {1.0f, 1.0f, 0.2f}, depths[3] = {0.8f, 1.5f, 8.0f};
  for (int i = 1; i <= 3; ++i) H(i) = heights[i - 1], h(i) = depths[i - 1];
  for (float ramp : {1.0f, 0.5f}) {
    flow_clock.RAMP_FACTOR = ramp;
    WAVE_BREAK_DISS_CELLS(H, T, th, h, u, v, D1, D2);
    const float s = std::sqrt(2.0f * ramp);
    for (int i = 1; i <= 3; ++i) {
      const float k = WAVE_NUMBER_CURRENT(6.2831855f / 8.0f, 0.2f, h(i), 0.0f, 0.0f);
      float q, d, rate;
      int flag;
      WAVE_BREAK_DISS_A(WAVE_BREAKER_HEIGHT(h(i), 0.0f, k), H(i) / s, 0.125f, q, d, flag, rate);
      EXPECT_NEAR(D1(i), d, 1e-6f * std::fabs(d) + 1e-12f) << i << " ramp " << ramp;
      EXPECT_NEAR(D2(i), rate, 1e-6f * std::fabs(rate) + 1e-12f) << i;
    }
    EXPECT_LT(D1(1), D1(3));  // the broken wave loses more (dissipation <= 0)
  }
  grid_sizes = GRID_SIZES{};
}

}  // namespace
}  // namespace vrx
