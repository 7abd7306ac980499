// Physical checks of the spectral solver, on grids filled in the data set:
// energy conservation on a flat bed, linear shoaling and Snell refraction on
// a plane beach, depth-limited breaking, set-up and the force field.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "wave/wave_march_steps.h"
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
  // the mean direction of a narrow spectrum follows Snell's law and the
  // energy flux towards the shore is kept, with bins of 5 and of 10 degrees;
  // the upwind march carries a cell's energy out through its shoreward face,
  // so the flux is formed with the model's group speed at that face's depth
  struct Bins {
    int ndir;
    double tol;
  };
  auto model_cg = [](float h) {
    float cp, cg, sg, k;
    WAVE_DISPERSION(0.0f, h, 0.0f, 0.0f, wave.twopi * wave.freqw[wave.ipkf], cp, cg, sg, k);
    return double(cg);
  };
  for (const Bins& b : {Bins{35, 0.3}, Bins{18, 0.6}}) {
    test::WaveCase c = beach(0.1f, 20.0f);
    c.ndir = b.ndir;
    test::wave_setup_case(c);
    test::wave_run_case();
    double c0, cg0;
    linear_speeds(8.0, 10.0, c0, cg0);
    const double s0 = std::sin(20.0 * M_PI / 180.0);
    const double flux0 = 0.01 * model_cg(10.0f) * std::cos(20.0 * M_PI / 180.0);
    int checked = 0;
    for (int i = 1; i <= c.ni; ++i) {
      const float h = wave.dtot(i, 25);
      if (h < 1.0f) continue;
      double cc, cg;
      linear_speeds(8.0, h, cc, cg);
      const double snell = std::asin(s0 * cc / c0) * 180.0 / M_PI;
      for (int j = c.nj / 3 + 1; j <= 2 * c.nj / 3; ++j) {
        ASSERT_NEAR(wave.dir_fld(i, j), snell, b.tol) << b.ndir << " bins, column " << i << " depth " << h;
        const double hs = wave.hs_fld(i, j);
        ASSERT_NEAR(hs * hs * model_cg(wave.dnode(i + 1, j)) * std::cos(wave.dir_fld(i, j) * M_PI / 180.0) / flux0, 1.0, 0.01)
            << b.ndir << " bins, column " << i << " depth " << h;
      }
      ++checked;
    }
    EXPECT_GT(checked, 150);
  }
}

TEST_F(WavePhysics, RefractionAndShoalingOverDeepWaterSteps) {
  // slopes in water deeper than 25 m, where the march passes several
  // columns with one solve: the direction follows Snell's law and the
  // height linear shoaling and refraction
  struct Slope {
    float h0, h1, dx, period;
    int ni;
  };
  for (const Slope& sl : {Slope{100.0f, 25.5f, 25.0f, 14.0f, 61}, Slope{60.0f, 25.5f, 5.0f, 8.0f, 141}}) {
    test::WaveCase c;
    c.ni = sl.ni;
    c.nj = 6;
    c.dx = c.dy = sl.dx;
    c.depth = [sl](int i, int) { return sl.h0 - (i - 1) * (sl.h0 - sl.h1) / (sl.ni - 1); };
    c.hs = 1.0f;
    c.period = sl.period;
    c.dir_deg = 30.0f;
    test::wave_setup_case(c);
    test::wave_run_case();
    double c0, cg0, c1, cg1;
    linear_speeds(sl.period, sl.h0, c0, cg0);
    linear_speeds(sl.period, sl.h1, c1, cg1);
    const double s1 = 0.5 * c1 / c0;
    const double snell = std::asin(s1) * 180.0 / M_PI;
    const double kskr = std::sqrt(cg0 / cg1 * std::cos(M_PI / 6) / std::sqrt(1.0 - s1 * s1));
    for (int j = 2; j <= c.nj - 1; ++j) {
      EXPECT_NEAR(wave.dir_fld(c.ni, j), snell, 0.5) << "from " << sl.h0 << " m, row " << j;
      EXPECT_NEAR(wave.hs_fld(c.ni, j) / wave.hs_fld(1, j), kskr, 0.02 * kskr) << "from " << sl.h0 << " m, row " << j;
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
  std::printf("H/h profile (row 25):%s; breaking from h = %.2f m\n", profile.c_str(), hbreak);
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

namespace vrx {
namespace {

TEST(WavePhysicsMore, SetupFollowsTheCrossShoreMomentumBalance) {
  // Hs 1 m at 8 s on a plane beach: the set-down before the break point and
  // the set-up in the surf zone are those of the momentum balance
  // d(eta)/dx = -dSxx/dx / (g (h + eta)), on the run's own heights by linear
  // theory and on its own radiation stresses; on a beach uniform along the
  // shore every row holds the same level, however few rows the grid has.
  // A 1:50 beach in 2.5 m cells by 50 rows, and a 1:100 beach from 10 m to
  // -2 m in 5 m cells by 10 and by 5 rows.
  struct Beach {
    float slope, dx;
    int ni, nj;
  };
  for (const Beach& b : {Beach{1.0f / 50.0f, 2.5f, 200, 50}, Beach{0.01f, 5.0f, 241, 10}, Beach{0.01f, 5.0f, 241, 5}}) {
    test::WaveCase c = beach(1.0f, 0.0f);
    c.ni = b.ni;
    c.nj = b.nj;
    c.dx = b.dx;
    c.depth = [b](int i, int) { return 10.0f - (i - 1) * b.dx * b.slope; };
    c.irs = 2;
    test::wave_setup_case(c);
    test::wave_run_case();
    const int j = c.nj / 2 + 1;
    const double g = 9.806;
    auto sxx = [&](int i) {
      double cc, cg;
      linear_speeds(8.0, wave.dtot(i, j), cc, cg);
      const double hs = wave.hs_fld(i, j);
      return g * hs * hs / 16.0 * (2.0 * cg / cc - 0.5);
    };
    std::vector<double> ref(c.ni + 1, 0.0), own(c.ni + 1, 0.0);
    int last = 1, at1m = 0, lowest = 1;
    for (int i = 2; i <= c.ni && wave.dtot(i, j) > 0.001f; ++i) {
      const double hm = 0.5 * (wave.dtot(i, j) + wave.dtot(i - 1, j));
      ref[i] = ref[i - 1] - (sxx(i) - sxx(i - 1)) / (g * (hm + ref[i - 1]));
      own[i] = own[i - 1] - (wave.wsxx(i, j) - wave.wsxx(i - 1, j)) / (g * (hm + own[i - 1]));
      last = i;
      if (at1m == 0 && wave.dtot(i, j) <= 1.0f) at1m = i;
      if (ref[i] < ref[lowest]) lowest = i;
    }
    ASSERT_GT(at1m, 0);
    ASSERT_GT(ref[last], 0.05);
    ASSERT_LT(ref[lowest], -0.005);
    for (int i : {lowest, at1m, last}) {
      EXPECT_NEAR(wave.setup_fld(i, j), ref[i], 0.1 * std::fabs(ref[i]))
          << "slope " << b.slope << ", " << c.nj << " rows: column " << i << ", depth " << wave.dtot(i, j);
      EXPECT_NEAR(wave.setup_fld(i, j), own[i], 0.01 * std::fabs(own[i]))
          << "slope " << b.slope << ", " << c.nj << " rows: column " << i << ", depth " << wave.dtot(i, j);
    }
    for (int i = 2; i <= last; ++i)
      for (int r = 1; r <= c.nj; ++r)
        ASSERT_NEAR(wave.setup_fld(i, r), wave.setup_fld(i, j), 1e-4 + 1e-3 * std::fabs(wave.setup_fld(i, j)))
            << "slope " << b.slope << ", " << c.nj << " rows: column " << i << ", row " << r;
  }
}

// force of the radiation-stress gradient as the centred differences give it
float force_x(int i, int j) {
  const WAVE_GRID_DATA& w = wave;
  const float dxx = (w.dxl(i - 1) + w.dxl(i + 1)) / 2 + w.dxl(i);
  const float dyy = (w.dyl(j - 1) + w.dyl(j + 1)) / 2 + w.dyl(j);
  return -((w.wsxx(i + 1, j) - w.wsxx(i - 1, j)) / dxx + (w.wsxy(i, j + 1) - w.wsxy(i, j - 1)) / dyy);
}

TEST(WavePhysicsMore, ForceOfUniformAndBreakingFields) {
  {
    test::WaveCase c;
    c.ni = 30;
    c.nj = 12;
    c.irs = 1;
    test::wave_setup_case(c);
    test::wave_run_case();
    for (int i = 2; i <= c.ni - 1; ++i)
      for (int j = 2; j <= c.nj - 1; ++j) {
        EXPECT_LT(std::fabs(wave.wfx(i, j)), 1e-7f) << i << "," << j;
        EXPECT_LT(std::fabs(wave.wfy(i, j)), 1e-7f) << i << "," << j;
      }
  }
  test::WaveCase c = beach(1.5f, 0.0f);
  c.irs = 1;
  test::wave_setup_case(c);
  test::wave_run_case();
  int checked = 0;
  for (int i = 2; i <= c.ni - 2; ++i)
    for (int j = 3; j <= c.nj - 2; ++j) {
      bool wet = true;
      for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) wet = wet && wave.dtot(i + a, j + b) > 0.0f;
      if (!wet) continue;
      ASSERT_FLOAT_EQ(wave.wfx(i, j), force_x(i, j)) << i << "," << j;
      ++checked;
    }
  EXPECT_GT(checked, 1000);
  // the first of two passes was solved on the grid turned through 180 degrees
  std::vector<float> fx, fy;
  for (int j = 1; j <= c.nj; ++j)
    for (int i = 1; i <= c.ni; ++i) {
      fx.push_back(wave.wfx(i, j));
      fy.push_back(wave.wfy(i, j));
    }
  wave.ipass = 1;
  WAVE_RADSTRESS_FORCE();
  for (int j = 1; j <= c.nj; ++j)
    for (int i = 1; i <= c.ni; ++i) {
      const std::size_t q = static_cast<std::size_t>(c.nj - j) * c.ni + (c.ni - i);
      ASSERT_EQ(wave.wfx(i, j), -fx[q]) << i << "," << j;
      ASSERT_EQ(wave.wfy(i, j), -fy[q]) << i << "," << j;
    }
  // the second pass adds its own force to the turned field
  const float first = wave.wfx(5, 5);
  wave.ipass = 2;
  WAVE_RADSTRESS_FORCE();
  EXPECT_FLOAT_EQ(wave.wfx(5, 5), first + fx[static_cast<std::size_t>(4) * c.ni + 4]);
}

TEST(WavePhysicsMore, BackwardReflectionFromAWall) {
  for (float coef : {1.0f, 0.5f}) {
    test::WaveCase c;
    c.ni = 30;
    c.nj = 12;
    test::wave_setup_case(c);
    WAVE_GRID_DATA& w = wave;
    w.ibwd = 1;
    w.nbr = c.nj;
    for (int j = 1; j <= c.nj; ++j) {
      w.ibr[j] = c.ni;
      w.jbr[j] = j;
      w.cbr[j] = coef;
      w.abr[j] = 0.0f;
    }
    test::wave_run_case();
    for (int j = 2; j <= c.nj - 1; ++j) {
      for (int i : {c.ni - 1, c.ni}) {
        EXPECT_NEAR(w.hb_fld(i, j) / w.hs_fld(i, j), coef, 0.05f * coef) << i << "," << j;
        EXPECT_NEAR(w.db_fld(i, j), 180.0f, 2.0f) << i << "," << j;
      }
    }
    // the sweep gives back what it mirrored
    EXPECT_EQ(w.ibwd, 1);
    EXPECT_EQ(w.ibwd_run, 0);
    for (int i = 1; i <= c.ni; ++i) EXPECT_EQ(w.dtot(i, 3), 10.0f);
    EXPECT_EQ(w.celltype(c.ni, 1), 2);
    EXPECT_EQ(w.celltype(2, 5), 1);
  }
}

TEST(WavePhysicsMore, ReflectedWavesKeepTheirEnergyWithoutWind) {
  // steep waves over a flat bed, a fully reflecting wall, no wind: neither
  // the forward nor the reflected waves lose energy on the way
  test::WaveCase c;
  c.ni = 40;
  c.nj = 6;
  c.depth = [](int, int) { return 5.0f; };
  c.hs = 1.0f;
  c.period = 6.0f;
  c.ndir = 7;
  test::wave_setup_case(c);
  WAVE_GRID_DATA& w = wave;
  w.ibwd = 1;
  w.nbr = c.nj;
  for (int j = 1; j <= c.nj; ++j) {
    w.ibr[j] = c.ni;
    w.jbr[j] = j;
    w.cbr[j] = 1.0f;
    w.abr[j] = 0.0f;
  }
  test::wave_run_case();
  for (int j = 2; j <= c.nj - 1; ++j) {
    EXPECT_NEAR(w.hs_fld(c.ni, j) / w.hs_fld(1, j), 1.0f, 0.01f) << "row " << j;
    EXPECT_NEAR(w.hb_fld(1, j) / w.hb_fld(c.ni, j), 1.0f, 0.01f) << "row " << j;
  }
}

TEST(WavePhysicsMore, PermeableBreakwaterRowTransmits) {
  test::WaveCase c;
  c.ni = 30;
  c.nj = 12;
  test::wave_setup_case(c);
  WAVE_GRID_DATA& w = wave;
  const int cb = 10;
  w.nbw = c.nj;
  for (int j = 1; j <= c.nj; ++j) {
    w.ibw[j] = cb;
    w.jbw[j] = j;
    w.kbw[j] = 7;
    w.vbw[j] = 10.0f;
    w.dbw[j] = 10.0f;
  }
  test::wave_run_case();
  for (int j = 2; j <= c.nj - 1; ++j) {
    const float hp = w.hs_fld(cb - 1, j);
    const float kt = std::clamp(0.64f * std::pow(hp / c.dx, 0.31f), 0.01f, 0.99f);
    EXPECT_NEAR(w.hs_fld(cb, j) / hp, kt, 0.02f * kt) << "row " << j;
    EXPECT_NEAR(w.hs_fld(cb + 5, j) / hp, kt, 0.02f * kt) << "row " << j;
  }
}

TEST(WavePhysicsMore, SeawardColumnSplitKeepsTheSpectrumOnEveryStretch) {
  test::WaveCase c;
  c.ni = 10;
  c.nj = 12;
  test::wave_setup_case(c);
  // a blocked cell splits the seaward column: the cell below it ends the
  // first stretch
  wave.celltype(1, 6) = -1;
  wave.celltype(1, 5) = 2;
  test::wave_run_case();
  for (int j = 1; j <= c.nj; ++j) {
    if (j == 6) continue;
    EXPECT_NEAR(wave.hs_fld(1, j), 1.0f, 1e-4f) << "row " << j;
  }
}

TEST(WavePhysicsMore, DeepWaterStepsInterpolateLinearly) {
  test::WaveCase c;
  c.ni = 40;
  c.nj = 6;
  c.dx = 20.0f;
  c.depth = [](int i, int) { return 60.0f - 0.05f * i; };
  c.ndir = 7;
  test::wave_setup_case(c);
  WAVE_BOUNDARY_SPECTRUM();
  // record the rows' energy of every column as the march leaves it
  int icap = 1;
  WAVE_SPECTRUM_SOLVE(icap);
  // the heights of the columns passed over lie on the line between the
  // solved ones: the second difference of the energy along the march is
  // zero inside each step of up to 250 m
  int straight = 0;
  for (int i = 2; i <= 10; ++i) {
    const double e0 = std::pow(wave.hs_fld(i - 1, 3), 2), e1 = std::pow(wave.hs_fld(i, 3), 2);
    const double e2 = std::pow(wave.hs_fld(i + 1, 3), 2);
    if (std::fabs(e2 - 2 * e1 + e0) < 1e-6 * e1) ++straight;
  }
  EXPECT_GT(straight, 5);
}


TEST(WavePhysicsMore, WallAheadDoesNotShoalTheLastWetCell) {
  // a flat basin ending in a quay (land at its stored depth below the
  // datum): without reflection the waves keep their height up to the wall
  for (float depth : {10.0f, 5.0f, 3.0f}) {
    test::WaveCase c;
    c.ni = 16;
    c.nj = 6;
    c.hs = 0.1f * depth;
    c.depth = [depth](int i, int) { return i <= 12 ? depth : -2.0002f; };
    test::wave_setup_case(c);
    test::wave_run_case();
    for (int j = 2; j <= c.nj - 1; ++j)
      EXPECT_NEAR(wave.hs_fld(12, j) / wave.hs_fld(11, j), 1.0f, 0.01f) << "depth " << depth << " row " << j;
  }
}

TEST(WavePhysicsMore, ResultsDoNotDependOnTheThreadCount) {
  // a broad spectrum on a breaking beach: every frequency and bin carries energy
  // without nonlinear transfer the frequencies run side by side; with it
  // the rows of a large stretch do (each column large enough for several
  // threads to take part)
  auto run = [](int threads, int nonln) {
    omp_set_num_threads(threads);
    test::WaveCase c;
    c.ni = 40;
    c.nj = 70;
    c.dx = 5.0f;
    c.depth = [](int i, int) { return 6.0f - (i - 1) * 0.08f; };
    c.hs = 1.2f;
    c.irs = 2;
    c.akap = 1.0f;
    test::wave_setup_case(c);
    WAVE_GRID_DATA& w = wave;
    w.nonln = nonln;
    w.wnd_spd = nonln ? 8.0f : 0.0f;
    w.fpm = 0.2f;
    for (int m = 1; m <= w.ndw; ++m) w.wsw[m] = 0.02f;
    float total = 0.0f;
    for (int f = 1; f <= w.nfw; ++f)
      for (int m = 1; m <= w.ndw; ++m) {
        const float cm = std::cos(w.theta[m] - 0.2f);
        w.spectrum(f, m) = (1.0f + f) * std::max(0.0f, cm) * std::max(0.0f, cm);
        total += w.spectrum(f, m);
      }
    for (int f = 1; f <= w.nfw; ++f)
      for (int m = 1; m <= w.ndw; ++m) w.spectrum(f, m) *= (1.2f / 4) * (1.2f / 4) / total;
    test::wave_run_case();
    std::vector<float> out;
    for (int j = 1; j <= c.nj; ++j)
      for (int i = 1; i <= c.ni; ++i)
        for (const Array2<float>* a : {&w.hs_fld, &w.tp_fld, &w.dir_fld, &w.wsxx, &w.wsxy, &w.wfx,
                                       &w.wfy, &w.setup_fld, &w.dbrk_fld})
          out.push_back((*a)(i, j));
    for (int j = 1; j <= c.nj; ++j)
      for (int i = 1; i <= c.ni; ++i) out.push_back(static_cast<float>(w.ibrk(i, j)));
    return out;
  };
  for (int nonln : {0, 1}) {
    const std::vector<float> one = run(1, nonln);
    const std::vector<float> four = run(4, nonln);
    omp_set_num_threads(1);
    ASSERT_EQ(one.size(), four.size());
    for (std::size_t q = 0; q < one.size(); ++q)
      ASSERT_EQ(one[q], four[q]) << "nonln " << nonln << " value " << q;
  }
}

TEST(WavePhysicsMore, BackwardWavesShareTheDepthWithTheForwardOnes) {
  // a wall in shallow water at the end of a slope: forward and backward
  // heights of each cell together stay within that cell's depth
  test::WaveCase c;
  c.ni = 60;
  c.nj = 10;
  c.dx = 5.0f;
  c.depth = [](int i, int) { return 4.0f - (i - 1) * 0.05f; };
  c.hs = 1.5f;  // higher than the water at the wall
  test::wave_setup_case(c);
  WAVE_GRID_DATA& w = wave;
  w.ibwd = 1;
  w.nbr = c.nj;
  for (int j = 1; j <= c.nj; ++j) {
    w.ibr[j] = c.ni;
    w.jbr[j] = j;
    w.cbr[j] = 1.0f;
    w.abr[j] = 0.0f;
  }
  test::wave_run_case();
  for (int j = 2; j <= c.nj - 1; ++j) {
    EXPECT_GT(w.hb_fld(c.ni, j), 0.1f) << "row " << j;
    for (int i = 1; i <= c.ni; ++i) {
      const float d = w.dtot(i, j), hf = w.hs_fld(i, j), hb = w.hb_fld(i, j);
      EXPECT_LE(hb * hb + hf * hf, d * d * 1.0001f) << i << "," << j;
    }
  }
}

// Every source term and solver on a beach with current, wind, mud and
// friction: the fields stay finite and the heights non-negative.
struct OptionCase {
  const char* name;
  int iwvbk, nonln, igrav, imud, isolv, windfield, irs, ibk, iroll;
  float wind, akap;
};

TEST(WavePhysicsMore, EveryOptionGivesFiniteFields) {
  const OptionCase cases[] = {
      {"default breaking, wind, nonlinear", 0, 1, 2, 0, 0, 0, 2, 2, 1, 12.0f, 1.0f},
      {"local breaker, wind field, mud", 1, 0, 1, -1, 0, 1, 1, 0, 0, 6.0f, 2.0f},
      {"bore, ADI", 3, 0, 0, 1, 1, 0, 2, 3, 0, 0.0f, 0.0f},
      {"error-function fraction, GSM", 4, 0, 2, 0, 2, 0, 2, 2, 2, 3.0f, 1.0f},
  };
  for (const OptionCase& oc : cases) {
    test::WaveCase c = beach(1.0f, 15.0f);
    c.ni = 80;
    c.nj = 16;
    c.iwvbk = oc.iwvbk;
    c.irs = oc.irs;
    c.akap = oc.akap;
    test::wave_setup_case(c);
    WAVE_GRID_DATA& w = wave;
    w.nonln = oc.nonln;
    w.igrav = oc.igrav;
    w.imud = oc.imud;
    w.isolv = oc.isolv;
    w.ibk = oc.ibk;
    w.iroll = oc.iroll;
    w.wnd_spd = oc.wind;
    w.wnd_dir = 0.3f;
    w.fpm = 0.15f;
    for (int m = 1; m <= w.ndw; ++m) w.wsw[m] = 0.05f;
    w.windflag = oc.windfield;
    for (int i = 1; i <= c.ni; ++i)
      for (int j = 1; j <= c.nj; ++j) {
        w.ucur(i, j) = 0.3f;
        w.vcur(i, j) = -0.1f;
        w.uwnd(i, j) = oc.wind * (0.8f + 0.01f * j);
        w.vwnd(i, j) = 0.2f * oc.wind;
        w.mud(i, j) = 0.001f;
        w.fric(i, j) = 0.1f;
      }
    for (int i = 1; i <= c.ni + 1; ++i)
      for (int j = 1; j <= c.nj + 1; ++j) {
        w.ucurn(i, j) = 0.3f;
        w.vcurn(i, j) = -0.1f;
      }
    testing::internal::CaptureStdout();
    test::wave_run_case();
    testing::internal::GetCapturedStdout();
    for (int i = 1; i <= c.ni; ++i)
      for (int j = 1; j <= c.nj; ++j) {
        ASSERT_TRUE(std::isfinite(w.hs_fld(i, j)) && w.hs_fld(i, j) >= 0.0f)
            << oc.name << " cell " << i << "," << j;
        ASSERT_TRUE(std::isfinite(w.dir_fld(i, j))) << oc.name;
        ASSERT_TRUE(std::isfinite(w.wfx(i, j)) && std::isfinite(w.wfy(i, j))) << oc.name;
        ASSERT_TRUE(std::isfinite(w.setup_fld(i, j))) << oc.name;
      }
    EXPECT_EQ(w.wnd_spd, oc.wind) << oc.name << ": the record's wind is kept";
    EXPECT_GT(w.hs_fld(10, 8), 0.1f) << oc.name;
  }
}

TEST(WavePhysicsMore, RunUpOnABeachThatReachesLand) {
  // a beach running dry before the last column, with the run-up cells the
  // driver finds on the land (automatic) or reads from the structure file
  for (int automatic : {1, 0}) {
    test::WaveCase c;
    c.ni = 60;
    c.nj = 12;
    c.dx = 5.0f;
    c.depth = [](int i, int) { return 3.0f - (i - 1) * 0.06f; };  // dry from column 51
    c.hs = 1.0f;
    c.irs = 2;
    test::wave_setup_case(c);
    WAVE_GRID_DATA& w = wave;
    w.irunup = automatic;
    w.nrun = 0;
    w.irun.assign(c.ni * c.nj + 1, 0);
    w.jrun.assign(c.ni * c.nj + 1, 0);
    w.zrun.assign(c.ni * c.nj + 1, 0.0f);
    for (int j = 1; j <= c.nj; ++j)
      for (int i = 1; i <= c.ni; ++i)
        if (w.dtot(i, j) >= -3.0f && w.dtot(i, j) < 0.05f) {
          ++w.nrun;
          w.irun[w.nrun] = i;
          w.jrun[w.nrun] = j;
          w.zrun[w.nrun] = -w.dtot(i, j);
        }
    ASSERT_GT(w.nrun, 0);
    test::wave_run_case();
    for (int i = 1; i <= c.ni; ++i)
      for (int j = 1; j <= c.nj; ++j) {
        ASSERT_TRUE(std::isfinite(w.dtot(i, j))) << i << "," << j;
        ASSERT_TRUE(std::isfinite(w.setup_fld(i, j))) << i << "," << j;
        ASSERT_TRUE(std::isfinite(w.hs_fld(i, j))) << i << "," << j;
      }
    // the waves reach up the beach: the first dry column got water
    EXPECT_GT(w.dtot(51, 6), 0.0f) << (automatic ? "automatic" : "structure file");
  }
}

TEST(WavePhysicsMore, ListedRunUpCellsHoldTheRunUpOverTheirCrest) {
  // listed run-up cells on the first dry column, each with its crest at its
  // own height above the water: 1 m waves with 0.1 m of set-up run up to
  // 0.89 m + 0.1 m, and the water on a cell is what stands over its crest; a
  // crest above the run-up is overtopped by a thin layer, thinner the
  // higher the crest stands
  struct Crest {
    float z, depth;
  };
  const Crest crests[] = {{0.2f, 0.79f}, {0.5f, 0.49f}, {0.9f, 0.09f},
                          {1.5f, 1.0f * 1.01f / 5.0f / 1.4f}, {3.0f, 1.0f * 1.01f / 5.0f / 2.9f}};
  test::WaveCase c;
  c.ni = 8;
  c.nj = 7;
  test::wave_setup_case(c);
  WAVE_GRID_DATA& w = wave;
  const int col = 4;
  w.nrun = 0;
  w.irun.assign(c.nj + 1, 0);
  w.jrun.assign(c.nj + 1, 0);
  w.zrun.assign(c.nj + 1, 0.0f);
  for (int j = 2; j <= 6; ++j) {
    const float z = crests[j - 2].z;
    ++w.nrun;
    w.irun[w.nrun] = col + 1;
    w.jrun[w.nrun] = j;
    w.zrun[w.nrun] = z;
    for (int i = col + 1; i <= c.ni; ++i) w.dtot(i, j) = -z;  // land at the crest's height
    w.hs_fld(col, j) = 1.0f;
    w.setup_fld(col, j) = 0.1f;
  }
  wave_runup_cells(col);
  for (int j = 2; j <= 6; ++j) {
    EXPECT_NEAR(w.dtot(col + 1, j), crests[j - 2].depth, 1e-4f) << "crest " << crests[j - 2].z << " m";
    EXPECT_LT(w.dtot(col + 1, j), 0.99f) << "no more water than the run-up itself";
  }
}

}  // namespace
}  // namespace vrx
