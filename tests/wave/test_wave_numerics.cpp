// Building blocks of the wave solver: dispersion, breaking, boundary
// spectrum, the column system and its three solvers, and the auxiliary
// helpers (error function, file names, flux divergence).
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "wave/wave_driver.h"
#include "wave_numerics_fixture.h"

namespace vrx {
namespace {

// the routines run serially here, in the first work area
const WaveWork ww{};

constexpr double kG = 9.806;

// exact root of omega^2 = g k tanh(k h) by bisection in double
double exact_k(double omega, double h) {
  double lo = 1e-8, hi = 100.0;
  for (int it = 0; it < 200; ++it) {
    const double k = 0.5 * (lo + hi);
    if (kG * k * std::tanh(k * h) > omega * omega) hi = k; else lo = k;
  }
  return 0.5 * (lo + hi);
}

TEST(WaveDispersion, StillWaterMatchesLinearTheory) {
  for (float h : {0.5f, 5.0f, 50.0f})
    for (float t : {4.0f, 8.0f, 16.0f}) {
      const float omega = 2.0f * 3.14159265f / t;
      float cp, cg, s, k;
      WAVE_DISPERSION(0.3f, h, 0.0f, 0.0f, omega, cp, cg, s, k);
      const double ke = exact_k(omega, h);
      EXPECT_NEAR(k / ke, 1.0, 1e-5) << "h " << h << " T " << t;
      EXPECT_NEAR(s / omega, 1.0, 1e-5) << "h " << h << " T " << t;
      const double kh = ke * h;
      if (kh <= 5.0) {
        const double n = 0.5 * (1.0 + 2.0 * kh / std::sinh(2.0 * kh));
        EXPECT_NEAR(cg / cp / n, 1.0, 1e-4) << "h " << h << " T " << t;
      }
      EXPECT_NEAR(cp, omega / ke, 1e-5 * cp) << "h " << h << " T " << t;
    }
}

// exact root of (omega - k un)^2 = g k tanh(k h) on the branch omega - k un > 0
// (the smallest such k), by a scan and bisection in double
double exact_k_current(double omega, double h, double un) {
  auto f = [&](double k) { return std::sqrt(kG * k * std::tanh(k * h)) - (omega - k * un); };
  double lo = 1e-8, hi = lo;
  while (f(hi) < 0.0) {
    lo = hi;
    hi = hi * 1.01 + 1e-4;
  }
  for (int it = 0; it < 200; ++it) {
    const double k = 0.5 * (lo + hi);
    (f(k) > 0.0 ? hi : lo) = k;
  }
  return 0.5 * (lo + hi);
}

TEST(WaveDispersion, CurrentSatisfiesTheExactRelation) {
  struct Case {
    float T, h, u;
  };
  const Case cases[] = {{8, 3, -1},    {8, 3, 1},     {8, 3, -0.5f}, {8, 3, 1.5f},  {8, 10, -1.5f},
                        {8, 10, 0.5f}, {8, 50, -1},   {8, 50, 1},    {12, 5, -1.5f}, {12, 5, 1},
                        {12, 20, -0.5f}, {5, 2, -1}, {5, 2, 1.5f},  {5, 30, -1.5f}, {16, 8, -1}};
  for (const Case& c : cases)
    for (float theta : {0.0f, 0.4f}) {
      const float omega = 2.0f * 3.14159265f / c.T;
      float cp, cg, s, k;
      WAVE_DISPERSION(theta, c.h, c.u, 0.0f, omega, cp, cg, s, k);
      const double un = c.u * std::cos(theta);
      const double ke = exact_k_current(omega, c.h, un);
      EXPECT_NEAR(k / ke, 1.0, 1e-5) << "T " << c.T << " h " << c.h << " U " << c.u << " theta " << theta;
      EXPECT_NEAR(s / (omega - ke * un), 1.0, 1e-5) << "T " << c.T << " h " << c.h << " U " << c.u;
      // a following current lengthens the waves, an opposing one shortens them
      float cp0, cg0, s0, k0;
      WAVE_DISPERSION(theta, c.h, 0.0f, 0.0f, omega, cp0, cg0, s0, k0);
      if (c.u > 0) EXPECT_LT(k, k0); else EXPECT_GT(k, k0);
    }
}

TEST(WaveDispersion, OpposingCurrentNearBlockingFindsTheForwardRoot) {
  // close to blocking the two roots of the relation lie near each other;
  // the one taken carries energy forward against the current
  struct Case {
    float T, h, u;
  };
  const Case cases[] = {{8, 3, -2.4f}, {8, 3, -2.5f}, {8, 3, -2.55f}, {8, 3, -2.6f}, {8, 3, -2.63f},
                        {5, 2, -1.6f}, {5, 2, -1.8f}, {12, 5, -3.3f}, {8, 20, -2.4f}, {8, 20, -3.0f}, {4, 50, -1.4f}};
  for (const Case& c : cases) {
    const float omega = 2.0f * 3.14159265f / c.T;
    float cp, cg, s, k;
    WAVE_DISPERSION(0.0f, c.h, c.u, 0.0f, omega, cp, cg, s, k);
    const double ke = exact_k_current(omega, c.h, c.u);
    EXPECT_NEAR(k / ke, 1.0, 1e-4) << "T " << c.T << " h " << c.h << " U " << c.u;
    EXPECT_NEAR(s / (omega - ke * c.u), 1.0, 1e-4) << "T " << c.T << " h " << c.h << " U " << c.u;
    EXPECT_GT(cg + c.u, 0.0f) << "T " << c.T << " h " << c.h << " U " << c.u;
  }
  // T 8 s in 3 m of water against 2.55 m/s
  float cp, cg, s, k;
  WAVE_DISPERSION(0.0f, 3.0f, -2.55f, 0.0f, 2.0f * 3.14159265f / 8.0f, cp, cg, s, k);
  EXPECT_NEAR(k, 0.396f, 0.0005f);
}

TEST(WaveDispersion, BlockingCurrentFallsBackToStillWater) {
  const float omega = 2.0f * 3.14159265f / 8.0f;
  float cp, cg, s, k, cp0, cg0, s0, k0;
  WAVE_DISPERSION(0.0f, 10.0f, -6.0f, 0.0f, omega, cp, cg, s, k);
  WAVE_DISPERSION(0.0f, 10.0f, 0.0f, 0.0f, omega, cp0, cg0, s0, k0);
  EXPECT_EQ(s, omega);
  EXPECT_EQ(k, k0);
  EXPECT_NEAR(k / exact_k(omega, 10.0), 1.0, 1e-5);
}

TEST(WaveDispersion, EveryAngleBetweenCurrentAndWavesShiftsThem) {
  // the current turned from along the waves through across them to against
  // them: the Doppler shift follows the current's component along the waves
  // at every angle, the crossing ones included
  struct Case {
    float T, h, U;
  };
  const Case cases[] = {{8, 5, 1}, {8, 10, 1.5f}, {5, 3, 1}, {12, 20, 0.8f}, {4, 50, 0.5f}};
  const float theta = 0.3f;
  for (const Case& c : cases)
    for (float deg : {0.0f, 30.0f, 59.0f, 61.0f, 75.0f, 89.0f, 90.0f, 91.0f, 105.0f, 119.0f, 121.0f, 150.0f,
                      180.0f, 240.0f, 300.0f}) {
      const float a = deg * 3.14159265f / 180.0f;
      const float u = c.U * std::cos(theta + a), v = c.U * std::sin(theta + a);
      const float omega = 2.0f * 3.14159265f / c.T;
      float cp, cg, s, k;
      WAVE_DISPERSION(theta, c.h, u, v, omega, cp, cg, s, k);
      const double un = u * std::cos(theta) + v * std::sin(theta);
      const double ke = exact_k_current(omega, c.h, un);
      EXPECT_NEAR(k / ke, 1.0, 1e-5) << "T " << c.T << " h " << c.h << " U " << c.U << " at " << deg << " deg";
      EXPECT_NEAR(s / (omega - ke * un), 1.0, 1e-5)
          << "T " << c.T << " h " << c.h << " U " << c.U << " at " << deg << " deg";
      EXPECT_NEAR(cp, s / k, 1e-5 * cp);
    }
}

TEST(WaveBreaking, BuildingBlocks) {
  float q = -1, d, rate;
  int flag;
  WAVE_BREAK_DISS_A(1.0f, 1.0f, 0.1f, q, d, flag, rate);
  EXPECT_FLOAT_EQ(q, 1.0f);
  EXPECT_NEAR(d, -0.24525f, 1e-6f);
  EXPECT_NEAR(rate, 0.2f, 1e-6f);
  EXPECT_EQ(flag, 1);
  // far below the breaker height nothing breaks
  WAVE_BREAK_DISS_A(1.0f, 0.2f, 0.1f, q, d, flag, rate);
  EXPECT_EQ(q, 0.0f);
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(rate, 0.0f);
  EXPECT_EQ(flag, 0);
  // the error-function fraction: H = Hb breaks part of the waves
  WAVE_BREAK_DISS_B(2.0f, 1.0f, 1.0f, 0.1f, q, d, flag, rate);
  EXPECT_GT(q, 0.02f);
  EXPECT_LT(q, 1.0f);
  EXPECT_LT(d, 0.0f);
  // breaker index about 0.9 h in shallow water, capped by the wave length in deep
  const float hb = WAVE_BREAKER_HEIGHT(1.0f, 0.0f, 0.3f);
  EXPECT_NEAR(hb, 0.88f / 0.3f * std::tanh(0.64f * 0.3f / 0.88f), 1e-6f);
  EXPECT_LT(WAVE_BREAKER_HEIGHT(100.0f, 0.0f, 0.1f), 0.88f / 0.1f + 1e-4f);
}

TEST(WaveBreaking, DefaultFormulaNeedsAGentleShoalingSlope) {
  test::WaveCase c;
  test::wave_setup_case(c);
  WAVE_GRID_DATA& w = wave;
  wave_solver_shape();
  w.xstep = 10.0f;
  w.hpk_row[1] = 1.0f;
  w.cpk_row[1] = 3.0f;
  w.lpk_row[1] = 25.0f;
  w.sigpk_row[1] = 0.8f;
  w.hcol_row[1] = 2.0f;  // far above the breaker height of 1 m of water
  float b;
  for (float s : {-0.01f, 0.0f, 0.04f, 0.05f}) {
    w.slope_row[1] = s;
    WAVE_BREAK_HB_DEEP(ww, b, 1, 2, 1, 1, 0.0f, 0.0f);
    EXPECT_EQ(b, 0.0f) << "slope " << s;
  }
  w.slope_row[1] = 0.02f;
  WAVE_BREAK_HB_DEEP(ww, b, 1, 2, 1, 1, 0.0f, 0.0f);
  EXPECT_GT(b, 0.0f);
  EXPECT_TRUE(std::isfinite(b));
  // every wave above the breaker height: all break within the step, no 0/0
  w.hcol_row[1] = 1e6f;
  WAVE_BREAK_HB_DEEP(ww, b, 1, 2, 1, 1, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(b, 3.0f / 10.0f);
  // a calm row gives no breaking from the bore formula (no 0/0)
  w.hcol_row[1] = 0.0f;
  WAVE_BREAK_BORE(ww, b, 1, 2, 1, 1);
  EXPECT_EQ(b, 0.0f);
}

TEST(WaveBoundary, RowsTurnedByWholeAndFractionalBins) {
  test::WaveCase c;
  c.nj = 4;
  c.ndir = 3;
  test::wave_setup_case(c);
  WAVE_GRID_DATA& w = wave;
  w.nfw = 1;
  w.spectrum(1, 1) = 1.0f;
  w.spectrum(1, 2) = 2.0f;
  w.spectrum(1, 3) = 3.0f;
  w.ibnd = 2;
  const float shifts[4] = {1.0f, 0.5f, -1.5f, 0.005f};
  const float expect[4][3] = {{0, 1, 5}, {0.5f, 1.5f, 2.5f}, {3, 1.5f, 0}, {1, 2, 3}};
  for (int j = 1; j <= 4; ++j) w.rowshift(j) = shifts[j - 1];
  WAVE_BOUNDARY_SPECTRUM();
  for (int j = 1; j <= 4; ++j)
    for (int m = 1; m <= 3; ++m) {
      EXPECT_FLOAT_EQ(spec_col(j, 1, m), expect[j - 1][m - 1]) << "row " << j << " bin " << m;
      EXPECT_EQ(spec_prev(j, 1, m), spec_col(j, 1, m));
    }
  EXPECT_FLOAT_EQ(w.erow_prev[2], (w.hs_in / 4) * (w.hs_in / 4));
  EXPECT_EQ(w.xstep, c.dx);
}

// ---- Solvers ----

// A 4-cell by 5-direction system with lateral, directional and link
// couplings, strongly diagonal; the dense solution for comparison.
struct SmallSystem {
  int lo = 3, hi = 6, nd = 5, n = 20;
  std::vector<double> dense;  // n x n
  std::vector<double> x;      // solution
};

SmallSystem make_system() {
  SmallSystem s;
  WAVE_GRID_DATA& w = wave;
  test::WaveCase c;
  c.nj = 8;
  c.ndir = 5;
  test::wave_setup_case(c);
  wave_solver_shape();
  const int n = s.n, nd = s.nd;
  s.dense.assign(n * n, 0.0);
  for (int p = 1; p <= n; ++p) {
    const int cell = (p - 1) / nd, m = (p - 1) % nd + 1;
    for (int k = 1; k <= 5; ++k) {
      ww.wave_wcoef(k, p) = 0.0f;
      ww.wave_wcol(k, p) = 0;
    }
    ww.wave_wcoef(1, p) = 2.0f + 0.1f * m;
    ww.wave_wcol(1, p) = p;
    if (cell > 0) { ww.wave_wcoef(2, p) = -0.3f; ww.wave_wcol(2, p) = p - nd; }
    if (cell < 3) { ww.wave_wcoef(3, p) = -0.25f; ww.wave_wcol(3, p) = p + nd; }
    if (m > 1) { ww.wave_wcoef(4, p) = -0.2f; ww.wave_wcol(4, p) = p - 1; }
    if (m < nd) { ww.wave_wcoef(5, p) = -0.15f; ww.wave_wcol(5, p) = p + 1; }
    w.wrhs[p] = 1.0f + 0.05f * p;
  }
  // lateral boundary links: the first cell reflects into the last direction
  // of itself, the last cell keeps a link beyond the stretch (absent)
  ww.wave_wcoef(2, 1) = -0.3f;
  ww.wave_wcol(2, 1) = 5;
  ww.wave_wcoef(3, 18) = -0.3f;
  ww.wave_wcol(3, 18) = 18 + nd;
  for (int p = 1; p <= n; ++p)
    for (int k = 1; k <= 5; ++k) {
      const int q = ww.wave_wcol(k, p);
      if (q >= 1 && q <= n) s.dense[(p - 1) * n + (q - 1)] += ww.wave_wcoef(k, p);
    }
  // Gaussian elimination
  std::vector<double> a = s.dense, b(n);
  for (int p = 1; p <= n; ++p) b[p - 1] = w.wrhs[p];
  for (int col = 0; col < n; ++col)
    for (int r = col + 1; r < n; ++r) {
      const double f = a[r * n + col] / a[col * n + col];
      for (int k = col; k < n; ++k) a[r * n + k] -= f * a[col * n + k];
      b[r] -= f * b[col];
    }
  s.x.assign(n, 0.0);
  for (int r = n - 1; r >= 0; --r) {
    double t = b[r];
    for (int k = r + 1; k < n; ++k) t -= a[r * n + k] * s.x[k];
    s.x[r] = t / a[r * n + r];
  }
  // stale values beyond the system must not matter
  for (int p = n + 1; p <= n + nd; ++p) w.wsol[p] = 1e6f;
  return s;
}

void expect_solution(const SmallSystem& s, double tol, const char* what) {
  for (int p = 1; p <= s.n; ++p) {
    const int j = s.lo + (p - 1) / s.nd, m = (p - 1) % s.nd + 1;
    EXPECT_NEAR(ww.wave_wdir(j, m) / s.x[p - 1], 1.0, tol) << what << " row " << p;
  }
}

TEST(WaveSolvers, AgreeWithDenseSolve) {
  for (float dx : {10.0f, 0.5f}) {
    const double tol = dx <= 0.5f ? 1e-5 : 1e-3;
    SmallSystem s = make_system();
    wave.dx = dx;
    std::vector<float> first;
    for (int threads : {1, 4}) {
      omp_set_num_threads(threads);
      make_system();
      wave.dx = dx;
      int ierr = 0;
      GSR(ww, 7, s.lo, s.hi, s.n, ierr);
      EXPECT_EQ(ierr, 0);
      expect_solution(s, tol, "GSR");
      std::vector<float> got;
      for (int p = 1; p <= s.n; ++p) got.push_back(wave.wsol[p]);
      if (first.empty()) first = got; else EXPECT_EQ(first, got) << "GSR depends on the threads";
    }
    omp_set_num_threads(1);
    make_system();
    wave.dx = dx;
    int ierr = 0;
    GSM(ww, 7, s.lo, s.hi, s.n, ierr);
    EXPECT_EQ(ierr, 0);
    expect_solution(s, tol, "GSM");
    make_system();
    wave.dx = dx;
    ADI(ww, 7, s.lo, s.hi, s.n, ierr);
    EXPECT_EQ(ierr, 0);
    expect_solution(s, tol, "ADI");
  }
}

TEST(WaveSolvers, LargeSystemIsThreadIndependent) {
  // 200 cells by 35 directions: many GSR blocks
  WAVE_GRID_DATA& w = wave;
  test::WaveCase c;
  c.nj = 200;
  test::wave_setup_case(c);
  wave_solver_shape();
  const int nd = 35, n = 200 * nd;
  auto build = [&]() {
    for (int p = 1; p <= n; ++p) {
      const int cell = (p - 1) / nd, m = (p - 1) % nd + 1;
      ww.wave_wcoef(1, p) = 1.0f;
      ww.wave_wcol(1, p) = p;
      ww.wave_wcoef(2, p) = cell > 0 ? -0.3f : 0.0f;
      ww.wave_wcol(2, p) = p - nd;
      ww.wave_wcoef(3, p) = -0.3f;
      ww.wave_wcol(3, p) = p + nd;
      ww.wave_wcoef(4, p) = m > 1 ? -0.15f : 0.0f;
      ww.wave_wcol(4, p) = m > 1 ? p - 1 : 0;
      ww.wave_wcoef(5, p) = m < nd ? -0.15f : 0.0f;
      ww.wave_wcol(5, p) = m < nd ? p + 1 : 0;
      w.wrhs[p] = 1.0f + (p % 7) * 0.1f;
    }
  };
  std::vector<float> ref;
  for (int threads : {1, 3, 8}) {
    omp_set_num_threads(threads);
    build();
    int ierr = 0;
    GSR(ww, 1, 1, 200, n, ierr);
    EXPECT_EQ(ierr, 0);
    std::vector<float> got(w.wsol.begin() + 1, w.wsol.begin() + 1 + n);
    if (ref.empty()) ref = got; else EXPECT_EQ(ref, got) << threads << " threads";
  }
  omp_set_num_threads(1);
}

TEST(WaveSolvers, IterationLimitLeavesWdir) {
  // two strongly coupled rows: the sweeps contract by 0.9999, far too slowly
  // for the fine-grid tolerance within its 10,000 sweeps
  WAVE_GRID_DATA& w = wave;
  test::WaveCase c;
  c.nj = 4;
  c.ndir = 1;
  test::wave_setup_case(c);
  wave_solver_shape();
  w.dx = 0.5f;
  auto build = [&]() {
    for (int p = 1; p <= 2; ++p) {
      for (int k = 1; k <= 5; ++k) { ww.wave_wcoef(k, p) = 0.0f; ww.wave_wcol(k, p) = 0; }
      ww.wave_wcoef(1, p) = 1.0f;
      ww.wave_wcol(1, p) = p;
      w.wrhs[p] = 0.01f;
    }
    ww.wave_wcoef(3, 1) = -0.99995f;
    ww.wave_wcol(3, 1) = 2;
    ww.wave_wcoef(2, 2) = -0.99995f;
    ww.wave_wcol(2, 2) = 1;
    ww.wave_wdir(1, 1) = 7.0f;
    ww.wave_wdir(2, 1) = 8.0f;
  };
  for (auto solver : {&GSR, &GSM}) {
    build();
    int ierr = 0;
    testing::internal::CaptureStdout();
    solver(ww, 5, 1, 2, 2, ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ierr, 2);
    EXPECT_NE(out.find("TYPE 2:"), std::string::npos) << out;
    EXPECT_EQ(ww.wave_wdir(1, 1), 7.0f);
    EXPECT_EQ(ww.wave_wdir(2, 1), 8.0f);
  }
  // a diagonal slot naming another row fails after one sweep
  build();
  ww.wave_wcol(1, 2) = 1;
  int ierr = 0;
  testing::internal::CaptureStdout();
  GSR(ww, 5, 1, 2, 2, ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("GSR TYPE 1:"), std::string::npos);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ww.wave_wdir(1, 1), 7.0f);
}

TEST(WaveColumnSystem, FlatBedWithoutCurrentOrDiffraction) {
  test::WaveCase c;
  c.ni = 6;
  c.nj = 6;
  c.ndir = 7;
  test::wave_setup_case(c);
  WAVE_GRID_DATA& w = wave;
  WAVE_BOUNDARY_SPECTRUM();
  w.xstep = c.dx;
  const int i = 3, js = 1, je = 6, ifr = 3, nd = 7;
  for (int j = 1; j <= 6; ++j) {  // the upstream column's results
    w.tp_fld(i - 1, j) = c.period;
    w.hs_fld(i - 1, j) = c.hs;
  }
  WAVE_KINEMATICS(ww, i, js, je, ifr);
  for (int j = js; j <= je; ++j)
    for (int m = 1; m <= nd; ++m) ww.wave_wdir(j, m) = 0.01f * m + 0.001f * j;
  WAVE_CORNER_KINEMATICS(ww, i, js, je, w.freqw[ifr]);
  int n = 0;
  WAVE_COLUMN_ASSEMBLE(ww, i, js, je, n, w.freqw[ifr], w.dfreq[ifr], ifr, 1);
  ASSERT_EQ(n, 6 * nd);
  const int mc = 4;  // the bin along the march
  for (int r = 1; r <= 6; ++r)
    for (int m = 1; m <= nd; ++m) {
      const int p = (r - 1) * nd + m;
      // no refraction and no directional diffusion on a flat bed
      EXPECT_EQ(ww.wave_wcoef(4, p), 0.0f);
      EXPECT_EQ(ww.wave_wcoef(5, p), 0.0f);
      if (m == mc) {
        EXPECT_EQ(ww.wave_wcoef(2, p), 0.0f);
        EXPECT_EQ(ww.wave_wcoef(3, p), 0.0f);
        // the row is diagonal: N CgL / CgR, here N since the bed is flat
        const float cgl = (ww.cg_corner(r - 1, 1, m) + ww.cg_corner(r, 1, m)) / 2;
        const float cgr = (ww.cg_corner(r - 1, 2, m) + ww.cg_corner(r, 2, m)) / 2;
        EXPECT_FLOAT_EQ(w.wrhs[p] / ww.wave_wcoef(1, p), ww.wave_wdir(r, m) * cgl / cgr);
      }
    }
}

TEST(WaveColumnSystem, MarchingDirectionBinSurvivesRounding) {
  // (pi/2 - dth)/dth + 1.5 is an exact integer for odd bin counts
  for (int nd : {5, 7, 35, 49}) {
    test::wave_set_bins(nd);
    EXPECT_EQ(wave_dir_bin(0.0f), (nd + 1) / 2) << nd << " bins";
    EXPECT_EQ(wave_dir_bin(-2.0f), 1);
    EXPECT_EQ(wave_dir_bin(2.0f), nd);
  }
}

TEST(WaveRadiationStress, ColumnSumsAndFluxSmoothing) {
  test::WaveCase c;
  c.ni = 4;
  c.nj = 6;
  c.ndir = 5;
  test::wave_setup_case(c);
  WAVE_GRID_DATA& w = wave;
  wave_solver_shape();
  const int i = 2, mc = 3;  // bin 3 runs along the march
  w.costh[mc] = 1.0f;
  w.sinth[mc] = 0.0f;
  const float k = 0.1f, e = 0.02f;
  for (int j = 0; j < w.col_ld; ++j)
    for (int f = 1; f <= w.nfw; ++f)
      for (int m = 1; m <= w.ndw; ++m) {
        spec_col(j, f, m) = 0.0f;
        wk(j, f, m) = k;
      }
  for (int j = 1; j <= c.nj; ++j) spec_col(j, 3, mc) = e * j;
  w.dtot(i, 4) = 0.001f;  // too shallow for stresses
  WAVE_COLUMN_RADSTRESS(i);
  for (int j : {2, 3, 5}) {
    const float hb = (dep_at(i, j - 1) + w.dtot(i, j) + dep_at(i, j + 1)) / 3.0f;
    const float n = 0.5f * (1.0f + 2.0f * k * hb / std::sinh(std::min(10.0f, 2.0f * k * hb)));
    EXPECT_FLOAT_EQ(w.wsxx(i, j), 9.806f * e * j * (2.0f * n - 0.5f)) << j;
    EXPECT_FLOAT_EQ(w.wsyy(i, j), 9.806f * e * j * (n - 0.5f)) << j;
    EXPECT_EQ(w.wsxy(i, j), 0.0f);
  }
  EXPECT_EQ(w.wsxx(i, 4), 0.0f);
  EXPECT_EQ(w.wsxx(i, 1), w.wsxx(i, 2));
  EXPECT_EQ(w.wsxx(i, 6), w.wsxx(i, 5));
  // the backward sweep adds its stresses: a dry row keeps what it held
  w.wsxx(i, 4) = 7.0f;
  w.ibwd_run = 1;
  WAVE_COLUMN_RADSTRESS(i);
  w.ibwd_run = 0;
  EXPECT_EQ(w.wsxx(i, 4), 7.0f);
  // the flux of rows 2..nj-1 is smoothed over three rows from a copy
  w.dtot(i, 4) = 10.0f;
  WAVE_FLUX_SPECTRAL(i);
  std::vector<float> raw(c.nj + 1);
  for (int j = 2; j <= c.nj - 1; ++j) {
    const float g = w.pi * w.freqw[3] * (1.0f + 2.0f * k * 10.0f / std::sinh(std::min(10.0f, 2.0f * k * 10.0f))) / k;
    raw[j] = e * j * g;
  }
  EXPECT_FLOAT_EQ(w.eflux_x(i, 2), (2.0f * raw[2] + raw[3]) / 3.0f);
  EXPECT_FLOAT_EQ(w.eflux_x(i, 3), (raw[2] + raw[3] + raw[4]) / 3.0f);
  EXPECT_FLOAT_EQ(w.eflux_x(i, c.nj - 1), (raw[c.nj - 2] + 2.0f * raw[c.nj - 1]) / 3.0f);
  EXPECT_EQ(w.eflux_x(i, 1), w.eflux_x(i, 2));
  // the bulk flux of a cell without a period is zero, not a division by zero
  w.tp_fld(i, 3) = 0.0f;
  w.hs_fld(i, 3) = 1.0f;
  WAVE_FLUX_BULK(i);
  EXPECT_TRUE(std::isfinite(w.eflux_x(i, 3)));
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

TEST(WaveAux, ErrorFunctionPathsAndElapsedTime) {
  EXPECT_EQ(WAVE_ERF(0.0f), 0.0f);
  EXPECT_EQ(WAVE_ERF(3.01f), 1.0f);
  EXPECT_EQ(WAVE_ERF(40.0f), 1.0f);
  for (float x : {0.1f, 0.5f, 1.0f, 2.0f}) EXPECT_NEAR(WAVE_ERF(x), std::erf(x), 2e-4f) << x;
  struct PathCase {
    const char *path, *dir, *name;
  };
  for (const PathCase& p : {PathCase{"c:\\runs\\bay\\case.sim", "c:\\runs\\bay\\", "case.sim"},
                            PathCase{"runs/bay/", "runs/bay/", ""},
                            PathCase{"  case.sim   ", "", "case.sim"}}) {
    EXPECT_EQ(WAVE_PATH_DIR(p.path), p.dir) << p.path;
    EXPECT_EQ(WAVE_PATH_NAME(p.path), p.name) << p.path;
  }
  EXPECT_EQ(WAVE_PATH_JOIN("runs/bay/   ", "  case.sim  "), "runs/bay/case.sim");
  EXPECT_EQ(WAVE_PATH_JOIN("", "   case.sim"), "case.sim");
  const std::string full(180, 'a');
  EXPECT_EQ(WAVE_PATH_JOIN(full, "case.sim"), full);
  EXPECT_EQ(WAVE_PATH_JOIN(std::string(178, 'a'), "bcd").size(), 180u);
  EXPECT_EQ(wave_elapsed_line(10.0f, 10.0f + 3600.0f + 120.0f + 5.5f), " CPU-TIME=    1h 2m 5.5000000s");
}

TEST(WaveAux, FluxDivergenceIsTheConvergingFlux) {
  // a flux falling along the march in the upper rows (the waves lose
  // energy) and rising in the lower rows: dissipation g dF/dx above, none below
  test::WaveCase c;
  c.ni = 8;
  c.nj = 9;
  test::wave_setup_case(c);
  WAVE_GRID_DATA& w = wave;
  for (Array2<float>* a : {&w.eflux_x, &w.eflux_y}) a->assign(c.ni, c.nj, 0.0f);
  for (int i = 1; i <= c.ni; ++i)
    for (int j = 1; j <= c.nj; ++j) w.eflux_x(i, j) = (j >= 5 ? -0.5f : 0.5f) * c.dx * i;
  WAVE_FLUX_DIVERGENCE();
  for (int i = 1; i <= c.ni; ++i) {
    for (int j : {7, 8, 9}) EXPECT_FLOAT_EQ(w.dbrk_fld(i, j), -0.5f * w.grav) << i << "," << j;
    for (int j : {1, 2, 3}) EXPECT_EQ(w.dbrk_fld(i, j), 0.0f) << i << "," << j;
  }
}

}  // namespace
}  // namespace vrx
