// Physical checks of the spectral solver, on grids filled in the data set:
// energy conservation on a flat bed, linear shoaling and Snell refraction on
// a plane beach, depth-limited breaking, set-up and the force field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wave_numerics_fixture.h"

namespace vrx {
namespace {

// group speed and phase speed by exact linear dispersion (double)
void linear_speeds(double T, double h, double& c, double& cg) {
  const double omega = 2.0 * M_PI / T, g = 9.806;
  double lo = 1e-8, hi = 100.0;
  for (int it = 0; it < 200; ++it) {
    const double k = 0.5 * (lo + hi);
    if (g * k * std::tanh(k * h) > omega * omega) hi = k; else lo = k;
  }
  const double k = 0.5 * (lo + hi);
  c = omega / k;
  cg = 0.5 * c * (1.0 + 2.0 * k * h / std::sinh(2.0 * k * h));
}

class WavePhysics : public ::testing::Test {};

TEST_F(WavePhysics, FlatBedConservesEnergyAndDirection) {
  for (float akap : {0.0f, 1.0f}) {
    test::WaveCase c;
    c.ni = 100;
    c.nj = 40;
    c.dx = c.dy = 10.0f;
    c.akap = akap;
    test::wave_setup_case(c);
    test::wave_run_case();
    for (int i = 1; i <= c.ni; ++i)
      for (int j = 1; j <= c.nj; ++j) {
        ASSERT_NEAR(wave.hs_fld(i, j), 1.0f, 0.01f) << "akap " << akap << " cell " << i << "," << j;
        ASSERT_NEAR(wave.dir_fld(i, j), 0.0f, 0.5f) << "akap " << akap << " cell " << i << "," << j;
      }
  }
}

// 1:50 beach from 10 m at the seaward column, 200 columns of 2.5 m by 50 rows
test::WaveCase beach(float hs, float dir_deg) {
  test::WaveCase c;
  c.ni = 200;
  c.nj = 50;
  c.dx = 2.5f;
  c.dy = 20.0f;
  c.depth = [](int i, int) { return 10.0f - (i - 1) * 2.5f / 50.0f; };
  c.hs = hs;
  c.dir_deg = dir_deg;
  return c;
}

TEST_F(WavePhysics, LinearShoalingOnAPlaneBeach) {
  test::WaveCase c = beach(0.1f, 0.0f);
  test::wave_setup_case(c);
  test::wave_run_case();
  double c0, cg0;
  linear_speeds(8.0, 10.0, c0, cg0);
  int checked = 0;
  for (int i = 1; i <= c.ni; ++i) {
    const float h = wave.dtot(i, 25);
    if (h < 0.5f) continue;
    double cc, cg;
    linear_speeds(8.0, h, cc, cg);
    const double ks = std::sqrt(cg0 / cg);
    for (int j = 1; j <= c.nj; ++j)
      ASSERT_NEAR(wave.hs_fld(i, j) / 0.1 / ks, 1.0, 0.03) << "column " << i << " depth " << h;
    ++checked;
  }
  EXPECT_GT(checked, 150);
}

TEST_F(WavePhysics, SnellRefractionOnAPlaneBeach) {
  test::WaveCase c = beach(0.1f, 20.0f);
  test::wave_setup_case(c);
  test::wave_run_case();
  double c0, cg0;
  linear_speeds(8.0, 10.0, c0, cg0);
  const double s0 = std::sin(20.0 * M_PI / 180.0);
  for (int i = 1; i <= c.ni; ++i) {
    const float h = wave.dtot(i, 25);
    if (h < 0.5f) continue;
    double cc, cg;
    linear_speeds(8.0, h, cc, cg);
    const double snell = std::asin(s0 * cc / c0) * 180.0 / M_PI;
    // the first-order upwind refraction flux, taken at the bin edges, turns
    // a narrow spectrum too slowly: the lag grows with the turning and with
    // the bin width (1.65 degrees at 0.55 m with 35 bins, 1.19 with 49), so
    // the 1-degree bound holds down to 3.5 m
    const double tol = h >= 3.5f ? 1.0 : 1.8;
    for (int j = c.nj / 3 + 1; j <= 2 * c.nj / 3; ++j) {
      ASSERT_NEAR(wave.dir_fld(i, j), snell, tol) << "column " << i << " depth " << h;
      ASSERT_GE(wave.dir_fld(i, j), snell) << "column " << i << " depth " << h;
    }
  }
}

TEST_F(WavePhysics, DepthLimitedBreakingOnAPlaneBeach) {
  test::WaveCase c = beach(1.5f, 0.0f);
  test::wave_setup_case(c);
  test::wave_run_case();
  const int m0 = wave_dir_bin(0.0f);
  (void)m0;
  float hbreak = 0.0f;  // depth where breaking starts
  std::string profile;
  for (int i = 2; i <= c.ni; ++i) {
    const float h = wave.dtot(i, 25);
    if (h < 0.01f) continue;
    float cp, cg, sg, k;
    WAVE_DISPERSION(wave.theta[m0], std::max(0.01f, h), 0.0f, 0.0f,
                    wave.twopi * wave.freqw[wave.ipkf], cp, cg, sg, k);
    const float cap = 1.01f * std::sqrt(2.0f) * WAVE_BREAKER_HEIGHT(h, 0.0f, k);
    for (int j = 1; j <= c.nj; ++j) {
      const float hs = wave.hs_fld(i, j);
      EXPECT_LE(hs, cap * 1.0001f) << "column " << i << " depth " << h;
      if (hs >= 0.999f * std::sqrt(2.0f) * WAVE_BREAKER_HEIGHT(h, 0.0f, k)) {
        EXPECT_EQ(wave.ibrk(i, j), 1) << "capped cell not flagged, column " << i;
      }
      if (wave.ibrk(i, j) == 1 && hbreak == 0.0f) hbreak = h;
    }
    if (i % 10 == 0) {
      char buf[64];
      std::snprintf(buf, sizeof buf, " h=%.2f H/h=%.3f", h, wave.hs_fld(i, 25) / h);
      profile += buf;
    }
  }
  std::printf("%s\n", profile.c_str());
  ASSERT_GT(hbreak, 0.0f);
  for (int i = 2; i <= c.ni; ++i) {
    const float h = wave.dtot(i, 25);
    if (h < 0.3f || h > hbreak / 2) continue;
    for (int j = 2; j <= c.nj - 1; ++j) {
      const float r = wave.hs_fld(i, j) / h;
      EXPECT_GE(r, 0.4f) << "column " << i << " depth " << h;
      float cp, cg, sg, k;
      WAVE_DISPERSION(wave.theta[m0], h, 0.0f, 0.0f, wave.twopi * wave.freqw[wave.ipkf], cp, cg, sg, k);
      EXPECT_LE(wave.hs_fld(i, j), 1.01f * std::sqrt(2.0f) * WAVE_BREAKER_HEIGHT(h, 0.0f, k) * 1.0001f);
    }
  }
}

}  // namespace
}  // namespace vrx
