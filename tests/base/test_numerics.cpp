// Numerical toolkit: special functions, water properties, LU, secant search,
// Lagrange interpolation and NaN tests, checked against analytic values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/numerics.h"
#include "base/special_functions.h"

namespace vrx {
namespace {

// Checks the numerical routines against values known independently: closed forms, tabulated
// constants, std::erf, or a system built from a chosen solution. Scalar functions and Lagrange
// weights run as tables of cases through one loop, while the tests of routines that overwrite
// their arguments set those up again for each scenario. Indices that cross the interface (sort
// permutation, pivot rows, start index of the Lagrange window) count from one, and matrices are
// stored by columns. Many outputs start at values the routine must replace, so an argument left
// unwritten shows up as a failure.
struct AnalyticCase {
  const char* what;
  // Called in the loop, not while the table is built. It returns double, so a case can scale a
  // float result before the comparison.
  std::function<double()> value;
  double expected;
  // Absolute, not relative; 0.0 demands the exact value. Cases of very small or large size
  // therefore scale both sides: E1(15) times 1e8 is about 1.92, for which 1e-5 is a meaningful
  // bound.
  double tol;
};

TEST(Numerics, AnalyticValues) {
  const double pi = 3.14159265358979;
  const std::vector<AnalyticCase> cases = {
      {"erf(0.5)", [] { return MATH_ERF(0.5f); }, 0.5204999, 2e-4},
      {"erf(1)", [] { return MATH_ERF(1.0f); }, 0.8427008, 2e-4},
      {"erf(2)", [] { return MATH_ERF(2.0f); }, 0.9953223, 2e-4},
      {"erf(-1) is odd", [] { return MATH_ERF(-1.0f); }, -0.8427008, 2e-4},
      {"erf(-5) saturates", [] { return MATH_ERF(-5.0f); }, -1.0, 1e-6},
      {"erf(0)", [] { return MATH_ERF(0.0f); }, 0.0, 0.0},
      {"erf(4)", [] { return MATH_ERF(4.0f); }, 1.0, 0.0},
      {"inverse erf(0.5)", [] { return MATH_ERF_INVERSE(0.5f); }, 0.4769363, 2e-3},
      {"inverse erf(-0.5)", [] { return MATH_ERF_INVERSE(-0.5f); }, -0.4769363, 2e-3},
      {"E1(1)", [] { return MATH_EXPINT_E1(1.0f).real(); }, 0.2193839, 1e-6},
      {"E1(0.1)", [] { return MATH_EXPINT_E1(0.1f).real(); }, 1.8229240, 1e-5},
      {"E1(15) continued fraction", [] { return MATH_EXPINT_E1(15.0f).real() * 1e8; },
       1.9186279e-8 * 1e8, 1e-5},
      {"E1(-1) imaginary part", [] { return MATH_EXPINT_E1(-1.0f).imag(); }, -pi, 1e-6},
      {"E1(-1) real part = -Ei(1)", [] { return MATH_EXPINT_E1(-1.0f).real(); }, -1.8951178,
       1e-5},
      {"Ei(1)", [] { return MATH_EXPINT_EI(1.0f); }, 1.8951178, 1e-5},
      {"Ei(50) asymptotic", [] { return MATH_EXPINT_EI(50.0f) / 1.0e20; }, 1.0585637e20 / 1.0e20,
       1e-5},
      {"Ei(-1) = -E1(1)", [] { return MATH_EXPINT_EI(-1.0f); }, -0.2193839, 1e-6},
      {"Ei(-30) = -E1(30)", [] { return MATH_EXPINT_EI(-30.0f) * 1e15; }, -3.0215520e-15 * 1e15,
       1e-5},
      {"Ei(0)", [] { return MATH_EXPINT_EI(0.0f); }, -1.0e25, 1e18},
      {"ln Gamma(5) = ln 24", [] { return MATH_LOG_GAMMA(5.0f); }, std::log(24.0), 1e-5},
      {"ln Gamma(0.5) = ln sqrt(pi)", [] { return MATH_LOG_GAMMA(0.5f); }, 0.5723649, 1e-5},
      {"B(2,3) = 1/12", [] { return MATH_BETA(2.0f, 3.0f); }, 1.0 / 12.0, 1e-5},
      {"log-normal density at exp(mu)", [] { return MATH_LOGNORMAL_PDF(1.0f, 0.0f, 1.0f); },
       1.0 / std::sqrt(2.0 * pi), 1e-6},
      {"log-normal median", [] { return MATH_LOGNORMAL_PERCENTILE(0.5f, 0.7f, 0.3f); },
       std::exp(0.7), 1e-6},
      {"Coriolis at 30 deg", [] { return PHYS_CORIOLIS(30.0f); }, 0.5 * 1.4544411e-4, 1e-10},
      {"EOS-80 density 25 C 35 psu", [] { return PHYS_DENSITY_UNESCO(25.0f, 35.0f); }, 1023.343,
       0.01},
      {"EOS-80 density of pure water at 0 C", [] { return PHYS_DENSITY_UNESCO(0.0f, 0.0f); },
       999.8426, 1e-4},
      {"salinity-search density 25 C 35 psu",
       [] { return PHYS_DENSITY_UNESCO_S(25.0f, 35.0f); }, 1023.343, 0.01},
      {"linear density 0 C 35 psu", [] { return PHYS_DENSITY_LINEAR(0.0f, 35.0f); }, 1028.14,
       1e-3},
      {"Eckart density 25 C 35 psu", [] { return PHYS_DENSITY_ECKART(25.0f, 35.0f); }, 1023.3,
       0.5},
      {"kinematic viscosity 20 C", [] { return PHYS_VISC_KINEMATIC(20.0f); }, 1.00429e-6, 1e-9},
      {"dynamic viscosity 20 C fresh", [] { return PHYS_VISC_DYNAMIC(20.0f, 0.0f); }, 1.002e-3,
       2e-5},
      // Solid-body rotation u = -w y, v = w x seen at (5, 0): curvature 1/5.
      {"streamline curvature of solid-body rotation",
       [] {
         const float w = 0.3f, u = 0.0f, v = 5.0f * w;
         // Here v = 1.5 and the squared speed is 2.25; -w is du/dy and w is dv/dx. The curvature
         // is v^2 * w / speed^3 = 2.25 * 0.3 / 3.375 = 0.2.
         return PHYS_STREAMLINE_CURV(u, v, u * u + v * v, 0.0f, -w, w, 0.0f);
       },
       0.2, 1e-5},
      {"streamline curvature at rest",
       [] { return PHYS_STREAMLINE_CURV(0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f); }, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    // The cases share this one line, so the label is what tells which of them failed.
    EXPECT_NEAR(c.value(), c.expected, c.tol) << c.what;
  }
}

TEST(Numerics, ErfIsOddOverTheWholeRange) {
  for (float x = 0.05f; x < 6.0f; x += 0.05f) {
    const float e = MATH_ERF(x);
    // Exact equality: the negative side must be the mirrored positive result, not a separate
    // approximation that is merely close.
    EXPECT_EQ(MATH_ERF(-x), -e) << x;
    EXPECT_NEAR(e, std::erf(x), 2e-4) << x;
    // The tolerance above would accept 1.0001, so the upper bound of erf needs its own check.
    EXPECT_LE(e, 1.0f);
  }
}

TEST(Numerics, ExponentialIntegralsAgreeAcrossBranches) {
  // E1 on both sides of the switch from series to continued fraction at
  // |z| = 10 and deep in the series where its terms cancel.
  const std::vector<std::pair<float, double>> e1 = {
      {5.0f, 1.14829559e-3}, {7.0f, 1.15481732e-4}, {9.99f, 4.20261948e-6},
      {10.01f, 4.11181778e-6}, {-15.0f, -234955.852}, {-19.9f, -23301480.2}};
  // The values run from about 4e-6 to 2e7 in size, so the ratio to the reference is tested, which
  // makes 1e-5 a relative error. For negative x both are negative and the ratio is still 1.
  for (const auto& [x, v] : e1) EXPECT_NEAR(MATH_EXPINT_E1(x).real() / v, 1.0, 1e-5) << x;
  std::complex<float> z0;
  // E1 is singular at zero; the routine answers with a large finite number instead of an infinity.
  MATH_EXPINT_E1_COMPLEX({0.0f, 0.0f}, z0);
  EXPECT_EQ(z0.real(), 1.0e30f);
  // E1(i y) has real part -Ci(y): Ci(1) = 0.3374039.
  std::complex<float> ei;
  MATH_EXPINT_E1_COMPLEX({0.0f, 1.0f}, ei);
  EXPECT_NEAR(ei.real(), -0.3374039, 1e-5);
  // Ei is continuous through the change of method at 40.
  EXPECT_NEAR(MATH_EXPINT_EI(39.999f) / MATH_EXPINT_EI(40.001f), std::exp(-0.002), 1e-3);
}

TEST(Numerics, SortIndexKeepsPermutation) {
  std::vector<float> v = {3.0f, 1.0f, 2.0f, 1.0f, -5.0f};
  std::vector<int> perm(v.size());
  // Sorts v in place and fills perm with the original positions counted from one: -5 stood fifth,
  // so perm[0] is 5.
  MATH_SORT_INDEX(v, perm);
  EXPECT_EQ(v, (std::vector<float>{-5.0f, 1.0f, 1.0f, 2.0f, 3.0f}));
  const std::vector<float> orig = {3.0f, 1.0f, 2.0f, 1.0f, -5.0f};
  // Holds for either order of the two equal 1.0 entries, so the test does not require a stable
  // sort.
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(orig[perm[i] - 1], v[i]);
  EXPECT_EQ(perm[0], 5);
  // An empty series gives 0 rather than the NaN of 0/0.
  EXPECT_EQ(MATH_MEAN(std::vector<float>{}), 0.0f);
  EXPECT_FLOAT_EQ(MATH_MEAN(orig), 0.4f);
}

TEST(Numerics, CoriolisBetaPlane) {
  const std::vector<float> y = {0.0f, 1000.0f, -1000.0f};
  std::vector<float> f(3);
  PHYS_CORIOLIS_BETA(y, 0.0f, 45.0f, f);
  // The slope of f with y is 2 * Omega * cos(latitude) / earth radius, about 1.6e-11 per metre, so
  // 1000 m changes f by about 1.6e-8. Neighbouring floats near f = 1e-4 lie 7e-12 apart, which is
  // why the differences below are held to 1e-11 and no tighter.
  const double beta = 1.4544411e-4 * std::cos(0.017453292 * 45.0) / 6371000.0;
  EXPECT_NEAR(f[0], PHYS_CORIOLIS(45.0f), 1e-10);
  EXPECT_NEAR(f[1] - f[0], 1000.0 * beta, 1e-11);
  EXPECT_NEAR(f[0] - f[2], 1000.0 * beta, 1e-11);
}

// LU with pivoting: 2x2 case that pivots, a 4x4 system against its known
// solution, a zero row and a vanishing pivot.
TEST(Numerics, LuDecomposeAndSubstitute) {
  {
    std::vector<float> a = {2.0f, 4.0f, 1.0f, 3.0f};  // [[2,1],[4,3]] by columns
    std::vector<int> indx(2);
    // A value the routine does not use for success, so the check for 0 proves that status was
    // written.
    int status = 7;
    LU_DECOMPOSE(2, a, indx, status);
    EXPECT_EQ(status, 0);
    // Each row is weighed by its largest entry: 2/2 and 4/4 tie at 1, and the tie goes to the
    // later row, hence pivot row 2.
    EXPECT_EQ(indx[0], 2);
    std::vector<float> b = {3.0f, 7.0f};
    // Uses the factors and pivots left in a and indx, and overwrites b with the solution. With x =
    // (1, 1) the right-hand side is 2 + 1 = 3 and 4 + 3 = 7.
    LU_SUBSTITUTE(2, a, indx, b);
    EXPECT_NEAR(b[0], 1.0f, 1e-6);
    EXPECT_NEAR(b[1], 1.0f, 1e-6);
  }
  {
    // A x = b for x = (1, -2, 3, 0.5); leading zero in b exercises the skip.
    const float A[4][4] = {{0, 2, -1, 4}, {3, 1, 0, 2}, {1, -3, 2, 1}, {2, 0, 5, -1}};
    const float x[4] = {1, -2, 3, 0.5f};
    std::vector<float> a(16), b(4, 0.0f);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        // Column storage: row i of column j sits at j * 4 + i. A[0][0] is zero, so the elimination
        // cannot start without exchanging rows.
        a[j * 4 + i] = A[i][j];
        b[i] += A[i][j] * x[j];
      }
    std::vector<int> indx(4);
    int status = 0;
    LU_DECOMPOSE(4, a, indx, status);
    // ASSERT leaves the test here, since substituting with a failed decomposition would only add
    // misleading errors.
    ASSERT_EQ(status, 0);
    LU_SUBSTITUTE(4, a, indx, b);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], x[i], 1e-5) << i;
  }
  {
    std::vector<float> a = {1.0f, 0.0f, 2.0f, 0.0f};  // second row zero
    const auto before = a;
    std::vector<int> indx(2);
    int status = 0;
    LU_DECOMPOSE(2, a, indx, status);
    EXPECT_EQ(status, -1);
    // The singular matrix is reported before any element is changed.
    EXPECT_EQ(a, before);
  }
  {
    // Rows (2e-3, 1e-3) and (1e-3, 5e-4 + ulp): the scaled pivots tie, the
    // later row leads, and the second pivot cancels to a tiny negative
    // value, which is replaced by -1e-8, keeping its sign.
    std::vector<float> a = {2e-3f, 1e-3f, 1e-3f, std::nextafter(5e-4f, 1.0f)};
    std::vector<int> indx(2);
    int status = 0;
    LU_DECOMPOSE(2, a, indx, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(indx[0], 2);
    // The last diagonal element by columns. Its cancelled value is 1e-3 - 2 * (5e-4 + ulp), about
    // -1.2e-10, smaller in size than 1e-8.
    EXPECT_EQ(a[3], -1.0e-8f);
  }
}

// The search holds p fixed and varies x until the function meets the target.
float linear_fn(float p, float x) { return p * x + 1.0f; }
float flat_fn(float, float) { return 2.0f; }

TEST(Numerics, SecantSearch) {
  {
    // The salinity of sea water of 1025 kg/m^3 at 20 C, as the flow model
    // finds it: start points 25 and 35, tolerances 0.001, at most 100 steps.
    std::array<float, 3> x = {25.0f, 35.0f, 0.0f};
    std::array<float, 2> r{};
    // Variables, not constants, because the search overwrites them: xtol returns the last step,
    // ftol the size of the residual and maxit the count of steps.
    float xtol = 0.001f, ftol = 0.001f;
    int maxit = 100;
    ROOT_SECANT(PHYS_DENSITY_UNESCO_S, 1025.0f, 20.0f, x, r, xtol, ftol, maxit);
    EXPECT_LE(maxit, 10);
    EXPECT_LT(std::fabs(PHYS_DENSITY_UNESCO_S(20.0f, x[2]) - 1025.0f), 1e-3);
    EXPECT_GT(x[2], 30.0f);
    EXPECT_LT(x[2], 36.0f);
  }
  {
    // A linear function: exact root at the first step, residual 0.
    std::array<float, 3> x = {0.0f, 1.0f, 0.0f};
    std::array<float, 2> r{};
    float xtol = 1e-6f, ftol = 1e-6f;
    int maxit = 50;
    ROOT_SECANT(linear_fn, 5.0f, 2.0f, x, r, xtol, ftol, maxit);
    // The residuals at 0 and 1 are -4 and -2, so the secant through them meets zero at x = 2.
    EXPECT_EQ(maxit, 1);
    EXPECT_FLOAT_EQ(x[2], 2.0f);
    EXPECT_EQ(ftol, 0.0f);
  }
  {
    // Equal residuals: no division by zero, the search stops at once.
    std::array<float, 3> x = {0.0f, 1.0f, -7.0f};
    std::array<float, 2> r{};
    float xtol = 1e-6f, ftol = 1e-6f;
    int maxit = 50;
    ROOT_SECANT(flat_fn, 5.0f, 0.0f, x, r, xtol, ftol, maxit);
    EXPECT_EQ(maxit, 1);
    // With no slope to follow, the second start point is returned: its step is 0 and its residual
    // |2 - 5| = 3.
    EXPECT_EQ(x[2], 1.0f);
    EXPECT_EQ(ftol, 3.0f);
    EXPECT_EQ(xtol, 0.0f);
  }
  {
    // No iterations allowed.
    std::array<float, 3> x = {0.0f, 1.0f, -7.0f};
    std::array<float, 2> r{};
    float xtol = 1e-6f, ftol = 1e-6f;
    int maxit = 0;
    ROOT_SECANT(linear_fn, 5.0f, 2.0f, x, r, xtol, ftol, maxit);
    // The count comes back as 1 although no step was allowed. The result slot keeps its old -7,
    // and ftol is the residual at x = 1, |3 - 5| = 2.
    EXPECT_EQ(maxit, 1);
    EXPECT_EQ(x[2], -7.0f);
    EXPECT_EQ(ftol, 2.0f);
  }
}

// One call of plagr_fit: the requested order, start index, number of weights and position go in;
// the order used, the first table point of the window and the weights are expected back.
struct LagrangeCase {
  const char* what;
  int mreq, ilo_in, nw;
  float xi;
  int m, ilo;
  std::vector<float> w;
};

TEST(Numerics, LagrangeWeights) {
  const std::vector<float> x = {0.0f, 1.0f, 2.0f, 3.0f};
  // The order used is the least of the request, the weights less one and the table points less
  // one: 9 with 8 weights and 4 points gives 3. Outside the table the end value is kept, not
  // extrapolated, so -1.0 puts all weight on the first point.
  const std::vector<LagrangeCase> cases = {
      {"linear inside", 1, 1, 2, 1.5f, 1, 2, {0.5f, 0.5f}},
      {"below the table", 1, 1, 2, -1.0f, 1, 1, {1.0f, 0.0f}},
      {"above the table", 1, 1, 2, 4.0f, 1, 3, {0.0f, 1.0f}},
      {"quadratic at the last point", 2, 1, 3, 3.0f, 2, 2, {0.0f, 0.0f, 1.0f}},
      {"order limited by the weights", 5, 1, 2, 0.25f, 1, 1, {0.75f, 0.25f}},
      {"order limited by the table", 9, 1, 8, 1.0f, 3, 1,
       {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
      {"stale start index beyond the table", 1, 9, 2, 0.5f, 1, 1, {0.5f, 0.5f}},
      {"start index above xi steps back", 1, 3, 2, 0.5f, 1, 1, {0.5f, 0.5f}},
      {"bisection when no start index", 1, 0, 2, 2.25f, 1, 3, {0.75f, 0.25f}},
      {"order 0 between table points", 0, 1, 1, 1.7f, 0, 2, {1.0f}},
      {"order 0 at the last point", 0, 2, 1, 3.0f, 0, 4, {1.0f}},
  };
  for (const auto& c : cases) {
    // The -1 fill exposes weights left unset; those beyond the order used must come back as 0.
    std::vector<float> w(c.nw, -1.0f);
    int m = -5, ilo = c.ilo_in;
    testing::internal::CaptureStdout();
    plagr_fit(x, c.xi, w, c.mreq, m, ilo);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m, c.m) << c.what;
    EXPECT_EQ(ilo, c.ilo) << c.what;
    for (int j = 0; j < c.nw; ++j) EXPECT_NEAR(w[j], c.w[j], 1e-6) << c.what << " w" << j + 1;
    EXPECT_EQ(out, "") << c.what;  // none of these needs the warned search
  }
}

TEST(Numerics, LagrangeInterpolatesQuadraticExactly) {
  const std::vector<float> x = {0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.5f};
  std::vector<float> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i] * x[i];
  std::vector<float> w(3);
  // ilo is carried from one call to the next, so each search starts from the window of the
  // previous position.
  int m = 0, ilo = 1;
  for (float xi : {1.3f, 0.1f, 2.7f, 4.4f, 0.7f}) {  // forward and backward walks
    plagr_fit(x, xi, w, 2, m, ilo);
    EXPECT_EQ(m, 2);
    // Three points determine a parabola, so whichever window is chosen the result must equal xi
    // squared.
    EXPECT_NEAR(plagr_eval(y, w, m, ilo), xi * xi, 1e-5) << xi;
  }
}

TEST(Numerics, LagrangeWarnsWhenTheStartIndexFails) {
  // A table that is not ascending defeats the start index: the search warns
  // and falls back to bisection, and the weights still sum to one.
  const std::vector<float> x = {0.0f, 3.0f, 1.0f, 4.0f};
  std::vector<float> w(3);
  int m = 0, ilo = 2;
  testing::internal::CaptureStdout();
  plagr_fit(x, 2.0f, w, 2, m, ilo);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Problem calculating starting location in plagr_fit"),
            std::string::npos);
  EXPECT_NE(out.find("  Using Bisection search"), std::string::npos);
  EXPECT_EQ(ilo, 1);
  EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-5);
}

TEST(Numerics, ForchheimerAndNanTests) {
  float a = 0, b = 0;
  FORCHHEIMER_POWER_LAW(0.25f, 0.4f, a, b);
  // The 8.0 is 0.25^-1.5 written out.
  EXPECT_NEAR(a, 0.00333 * 8.0 * std::pow(0.4, 0.06), 1e-7);
  EXPECT_NEAR(b, 0.194 * std::pow(0.25, -1.265) * std::pow(0.4, -1.14), 1e-4);
  FORCHHEIMER_POROSITY_LAW(1e-6f, 9.81f, 0.5f, 0.4f, a, b);
  // Here 0.6 is 1 - 0.4 and 0.25 is 0.5 squared; in the next check 0.064 is 0.4 cubed.
  EXPECT_NEAR(a, 255.0 * 1e-6 * 0.6 / (std::pow(0.4, 3.7) * 9.81 * 0.25), 1e-9);
  EXPECT_NEAR(b, 2.0 * 0.6 / (9.81 * 0.064 * 0.5), 1e-4);

  const float zero = 0.0f;
  const float qnan = zero / zero;
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(is_nan(qnan));
  EXPECT_TRUE(ISNAN_B(qnan));
  EXPECT_TRUE(ISNAN_DP(std::numeric_limits<double>::quiet_NaN()));
  // Infinity shares the all-ones exponent of a NaN and differs in its mantissa, so a test of the
  // exponent alone would fail here.
  EXPECT_FALSE(is_nan(inf));
  EXPECT_FALSE(ISNAN_B(-inf));
  EXPECT_FALSE(ISNAN_DP(1.0));
}

}  // namespace
}  // namespace vrx
