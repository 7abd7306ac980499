// Radial-basis-function interpolation of scattered met stations.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/diag.h"
#include "interp/interp_met.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

// Checks radial-basis-function interpolation from scattered stations to target points against
// fields whose answer is known beforehand. A case allocates an RBF_TYPE for its dimension and
// station count, sets it up from positions and a kernel name, solves for the weights of one set of
// station values, then evaluates at targets. Set-up depends on positions only, so one set-up can
// serve several solves, whereas interpolation uses the weights of the latest solve. Station sets
// that cannot carry the interpolant must stop the program before any solve. Station and target
// arrays are 1-based, with the coordinate as first index.
class RbfTest : public ::testing::Test {
 public:
  // The threadsafe style runs a death test's child by starting the test program afresh, so this
  // set-up runs again there before the fatal statement is reached.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir = make_temp_dir("rbf");
    // Resetting the global first keeps settings of an earlier test from leaking in; the path must
    // be assigned after it, or the reset would wipe it.
    diag_file_data = DIAG_FILE{};
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  }
  std::string dir;
};

// Positions (x, y) as a (2, n) array.
Array2<double> points(const std::vector<std::pair<double, double>>& p) {
  Array2<double> x(2, p.size());
  // The 0-based list index i becomes column i + 1, so the first pair is station 1.
  for (std::size_t i = 0; i < p.size(); ++i) {
    x(1, i + 1) = p[i].first;
    x(2, i + 1) = p[i].second;
  }
  return x;
}

// Stations in projected coordinates (tens of km apart, UTM-size origin).
const std::vector<std::pair<double, double>> kStations = {
    {512000.0, 4610000.0}, {538000.0, 4613000.0}, {521000.0, 4634000.0},
    {547000.0, 4629000.0}, {530000.0, 4621000.0}, {508000.0, 4627000.0}};

// Worked in double about a nearby centre and narrowed only at the end. At the first station: 3 +
// 0.0002 * (-8000) - 0.0001 * (-10000) = 2.4.
float plane(double x, double y) {
  return static_cast<float>(3.0 + 0.0002 * (x - 520000.0) - 0.0001 * (y - 4620000.0));
}

Array2<double> random_targets(int m, unsigned seed) {
  std::mt19937 gen(seed);
  // The rectangle reaches beyond the outermost stations, so targets also test extrapolation. A
  // given seed yields the same points on each call.
  std::uniform_real_distribution<double> ux(500000.0, 555000.0), uy(4600000.0, 4640000.0);
  Array2<double> y(2, m);
  for (int t = 1; t <= m; ++t) {
    y(1, t) = ux(gen);
    y(2, t) = uy(gen);
  }
  return y;
}

TEST_F(RbfTest, TheLinearKernelReproducesAPlane) {
  // Three stations are the fewest that fix a plane's three coefficients; with six the plane is
  // overdetermined and the kernel weights must still vanish.
  for (int n : {3, 6}) {
    SCOPED_TRACE(n);
    const std::vector<std::pair<double, double>> st(kStations.begin(), kStations.begin() + n);
    const Array2<double> x = points(st);
    RBF_TYPE rbf;
    RBF_ALLOC(rbf, 2, n);
    RBF_SETUP(rbf, x, "linear");
    Array1<float> values(n);
    for (int i = 1; i <= n; ++i) values(i) = plane(x(1, i), x(2, i));
    RBF_SOLVE(rbf, values);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(rbf.wts(i), 0.0, 1e-8);  // the plane alone
    const Array2<double> y = random_targets(100, 5);
    Array1<float> f(100);
    RBF_INTERP(rbf, 100, y, f);
    for (int t = 1; t <= 100; ++t) EXPECT_NEAR(f(t), plane(y(1, t), y(2, t)), 1e-4) << t;
  }
}

TEST_F(RbfTest, MultiquadricReturnsTheStationValuesAndASecondSolveEqualsAFreshBuild) {
  const Array2<double> x = points(kStations);
  const int n = static_cast<int>(kStations.size());
  const float shape = 2.0f;
  Array1<float> v1(n), v2(n);
  for (int i = 1; i <= n; ++i) {
    v1(i) = 5.0f + std::sin(0.7f * i);
    v2(i) = -2.0f + 0.3f * i * i;
  }
  RBF_TYPE rbf;
  RBF_ALLOC(rbf, 2, n);
  RBF_SETUP(rbf, x, "multiquadric", &shape);
  EXPECT_EQ(rbf.shape, 2.0f);
  RBF_SOLVE(rbf, v1);
  Array1<float> f(n);
  RBF_INTERP(rbf, n, x, f);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(f(i), v1(i), 1e-4) << i;
  // Solves again on the same set-up with new values; nothing of v1 may remain in the weights.
  RBF_SOLVE(rbf, v2);
  RBF_INTERP(rbf, n, x, f);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(f(i), v2(i), 1e-4) << i;

  RBF_TYPE fresh;
  RBF_ALLOC(fresh, 2, n);
  RBF_SETUP(fresh, x, "multiquadric", &shape);
  RBF_SOLVE(fresh, v2);
  // Compared bit for bit, not within a tolerance, so even a rounding-size trace of the first solve
  // would show.
  EXPECT_EQ(rbf.wts.vec(), fresh.wts.vec());
  const Array2<double> y = random_targets(50, 9);
  Array1<float> a(50), b(50);
  RBF_INTERP(rbf, 50, y, a);
  RBF_INTERP(fresh, 50, y, b);
  EXPECT_EQ(a.vec(), b.vec());
  // The caller's own kernel function gives the same values.
  RBF_INTERP_FUN(rbf, rbf_kernel("multiquadric"), 50, y, b);
  EXPECT_EQ(a.vec(), b.vec());
}

TEST_F(RbfTest, KernelsAreChosenByTheirLowerCaseNames) {
  struct Case {
    const char* name;
    float r, c, expect;
  };
  // With r = c = 2 the ratio r / c is 1, giving sqrt(1 + 1), 1 / (1 + 1) and exp(-0.5). The rows
  // with c = 0 belong to kernels that must not divide by c.
  const Case cases[] = {
      {"multiquadric", 0.0f, 2.0f, 1.0f},
      {"multiquadric", 2.0f, 2.0f, std::sqrt(2.0f)},
      {"invquadratic", 2.0f, 2.0f, 0.5f},
      {"invmultiquadric", 2.0f, 2.0f, 1.0f / std::sqrt(2.0f)},
      {"gaussian", 2.0f, 2.0f, std::exp(-0.5f)},
      {"cubic", 2.0f, 0.0f, 8.0f},
      {"thinplate", 2.0f, 0.0f, 4.0f * std::log(3.0f)},
      {"thinplatespline", 2.0f, 0.0f, 4.0f * std::log(2.0f)},
      {"thinplatespline", 0.0f, 0.0f, 0.0f},  // no undefined value at r = 0
      {"linear", 2.5f, 0.0f, 2.5f},
      {"spline", 2.5f, 0.0f, 2.5f},  // unknown names are linear
  };
  for (const Case& k : cases)
    EXPECT_FLOAT_EQ(rbf_kernel(k.name)(k.r, k.c), k.expect) << k.name << " r=" << k.r;

  // The set-up lower-cases the name; the kernels that ignore c get shape 0,
  // the others keep a given shape or get the mean spacing L n^(-1/2).
  const Array2<double> x = points({{0, 0}, {100, 0}, {0, 40}, {100, 40}});
  RBF_TYPE rbf;
  RBF_ALLOC(rbf, 2, 4);
  EXPECT_EQ(rbf.kernel, "multiquadric");
  EXPECT_EQ(rbf.shape, -999.0f);
  // The trailing blanks must go as well as the capital, or the name would match no kernel and fall
  // back to linear.
  RBF_SETUP(rbf, x, "Gaussian  ");
  EXPECT_EQ(rbf.kernel, "gaussian");
  // L is the larger extent, 100 and not 40, so the spacing is 100 * 4^(-1/2) = 50.
  EXPECT_FLOAT_EQ(rbf.shape, 50.0f);
  const float shape = 3.0f;
  // A second set-up on the same object replaces kernel and shape; the given 3 is dropped because
  // cubic ignores it.
  RBF_SETUP(rbf, x, "CUBIC", &shape);
  EXPECT_EQ(rbf.kernel, "cubic");
  EXPECT_EQ(rbf.shape, 0.0f);
  RBF_FREE(rbf);
  EXPECT_EQ(rbf.norder, 0);
  EXPECT_TRUE(rbf.amat.empty());
}

TEST_F(RbfTest, SmoothingRelaxesTheFitAtTheStations) {
  const Array2<double> x = points(kStations);
  const int n = static_cast<int>(kStations.size());
  Array1<float> v(n);
  // Alternating signs do not lie on a plane, so the weights are not zero and smoothing has
  // something to relax.
  for (int i = 1; i <= n; ++i) v(i) = (i % 2 == 0) ? 1.0f : -1.0f;
  const float smooth = 5000.0f;
  RBF_TYPE rbf;
  RBF_ALLOC(rbf, 2, n);
  RBF_SETUP(rbf, x, "linear", nullptr, &smooth);
  RBF_SOLVE(rbf, v);
  Array1<float> f(n);
  RBF_INTERP(rbf, n, x, f);
  // (Phi - s I) w + P p = v, so f = v + s w at the stations.
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(f(i), v(i) + smooth * rbf.wts(i), 1e-3) << i;
  // Excludes the trivial pass of the check above, where a zero weight would make f equal v
  // whatever the smoothing.
  EXPECT_GT(std::fabs(f(1) - v(1)), 1e-2);
}

TEST_F(RbfTest, StationSetsThatCannotCarryTheInterpolantAreFatal) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> st;
    const char* regex;
  };
  // Two stations cannot fix three plane coefficients, a repeated position gives two equal rows,
  // and in the last set y - x is 4100000 throughout, so the plane's tilt across that line is
  // undetermined.
  const Case cases[] = {
      {"two stations", {{512000, 4610000}, {538000, 4613000}},
       "Singular station interpolation system.*Stations: 2.*At least 3"},
      {"two at one position",
       {{512000, 4610000}, {538000, 4613000}, {521000, 4634000}, {538000, 4613000}},
       "Singular station interpolation system.*Stations: 4.*Stations 2 and 4 are at the same"},
      {"all on one line",
       {{500000, 4600000}, {510000, 4610000}, {530000, 4630000}, {545000, 4645000}},
       "Singular station interpolation system.*Stations: 4.*on one straight line"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Array2<double> x = points(k.st);
    const int n = static_cast<int>(k.st.size());
    // No solve is called here, so the stop has to come during allocation or set-up.
    EXPECT_FATAL(
        {
          RBF_TYPE rbf;
          RBF_ALLOC(rbf, 2, n);
          const float shape = 2.0f;
          RBF_SETUP(rbf, x, "multiquadric", &shape);
        },
        k.regex);
  }
  // Stations 0, 3, 6 on a line (one coordinate), linear kernel: the point
  // weights (1, -2, 1) / w meet the side conditions and see w^T Phi w = -12,
  // so the offset -2 (6 x -2 on w^T w) makes the whole system singular.
  EXPECT_FATAL(
      {
        Array2<double> x1(1, 3);
        x1(1, 1) = 0.0; x1(1, 2) = 3.0; x1(1, 3) = 6.0;
        RBF_TYPE rbf;
        RBF_ALLOC(rbf, 1, 3);
        const float smooth = -2.0f;
        RBF_SETUP(rbf, x1, "linear", nullptr, &smooth);
      },
      "Singular station interpolation system.*Stations: 3.*singular");
}

TEST_F(RbfTest, ManyStationsGiveTheSameFieldAtOneAndSeveralThreads) {
  // Above 500 stations and 500 targets both loops run in parallel.
  const int n = 520, m = 700;
  std::mt19937 gen(21);
  std::uniform_real_distribution<double> ux(500000.0, 560000.0), uy(4600000.0, 4650000.0);
  Array2<double> x(2, n);
  Array1<float> v(n);
  for (int i = 1; i <= n; ++i) {
    x(1, i) = ux(gen);
    x(2, i) = uy(gen);
    v(i) = static_cast<float>(std::sin(x(1, i) / 7000.0) + std::cos(x(2, i) / 9000.0));
  }
  const Array2<double> y = random_targets(m, 4);
  // Builds, solves and evaluates from scratch under the given thread count, then restores the
  // previous count so later tests are unaffected.
  auto run = [&](int threads, Array1<float>& f, std::vector<float>& amat) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    RBF_TYPE rbf;
    RBF_ALLOC(rbf, 2, n);
    RBF_SETUP(rbf, x, "multiquadric");
    // Copied before the solve, as set-up left it, and because rbf ends with this call. The side
    // length is norder, not n, since the system also holds the plane's terms.
    amat.assign(rbf.amat.data(), rbf.amat.data() + rbf.norder * rbf.norder);
    RBF_SOLVE(rbf, v);
    RBF_INTERP(rbf, m, y, f);
    omp_set_num_threads(saved);
  };
  Array1<float> f1(m), f4(m);
  std::vector<float> a1, a4;
  run(1, f1, a1);
  run(4, f4, a4);
  // Exact equality demands that the thread count change no rounding. Comparing the matrix
  // separately tells a difference in set-up from one in evaluation.
  EXPECT_EQ(a1, a4);
  EXPECT_EQ(f1.vec(), f4.vec());
}

}  // namespace
}  // namespace vrx::test
