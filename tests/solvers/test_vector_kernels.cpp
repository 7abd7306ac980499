// The parallel vector kernels: results, special cases, and sums that do not
// depend on the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solvers/solver_test_grids.h"
#include "solvers/vector_kernels.h"

namespace vrx::test {
namespace {

// Deterministic test data: a slow sine, offset and scaled. With scale 2 the first value is 2
// sin(0.3) + 0.01, about 0.601. The sine first changes sign near i = 2842, so only the long
// vectors hold both signs.
std::vector<float> ramp(int n, float scale) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = scale * std::sin(0.001f * i + 0.3f) + 0.01f;
  return v;
}

TEST(VectorKernels, ReductionsMatchDoublePrecisionSums) {
  for (int n : {0, 1, 4, 7, 1023, 1024, 1025, 200000}) {
    SCOPED_TRACE("n " + std::to_string(n));
    const auto x = ramp(n, 2.0f), y = ramp(n, -0.5f);
    double dxy = 0.0, dxx = 0.0, dabs = 0.0, mag = 0.0;
    for (int i = 0; i < n; ++i) {
      dxy += static_cast<double>(x[i]) * y[i];
      dxx += static_cast<double>(x[i]) * x[i];
      dabs += std::fabs(x[i]);
      mag += std::fabs(static_cast<double>(x[i]) * y[i]);
    }
    // The tolerance follows the sum of magnitudes because dxy itself is negative here (about 0.601
    // times -0.138 at i = 0) and would give a negative bound.
    EXPECT_NEAR(ADBK(n, x.data(), y.data()), dxy, 1e-5 * mag + 1e-30);
    EXPECT_NEAR(ADAK(n, x.data()), dxx, 1e-5 * dxx + 1e-30);
    EXPECT_NEAR(SUMABSK(n, x.data()), dabs, 1e-5 * dabs + 1e-30);
  }
  // Four products are summed serially, exactly as written.
  const float a[4] = {1.5f, -2.0f, 0.25f, 3.0f}, b[4] = {2.0f, 0.5f, 4.0f, -1.0f};
  // The running sum is 2, 3, then 0. Each step is exact in 4 bytes, so equality can be asked for.
  EXPECT_EQ(ADBK(4, a, b), ((1.5f * 2.0f + -2.0f * 0.5f) + 0.25f * 4.0f) + 3.0f * -1.0f);
}

TEST(VectorKernels, SumsKeepThePrecisionOfTheirTerms) {
  // Large terms that cancel around many small ones: a 4-byte accumulator
  // loses the small terms next to 1e8, an 8-byte one keeps them exactly.
  for (int n : {1002, 300002}) {
    SCOPED_TRACE("n " + std::to_string(n));
    std::vector<float> x(n, 1.0f), ones(n, 1.0f);
    x[0] = 1.0e8f;
    // The ones are added while the running sum stands near 1e8, where neighbouring floats are 8
    // apart. For n = 1002 the exact result is 1000.
    x[n - 1] = -1.0e8f;
    EXPECT_EQ(ADBK(n, x.data(), ones.data()), static_cast<double>(n - 2));
    EXPECT_EQ(SUMABSK(n, x.data()), 2.0e8 + (n - 2));
    // Squares cannot cancel, so one large term is enough: for n = 1002 the sum is 100001001, which
    // a float cannot hold.
    x[n - 1] = 1.0f;
    x[0] = 1.0e4f;  // squared 1e8
    EXPECT_EQ(ADAK(n, x.data()), 1.0e8 + (n - 1));
  }
}

TEST(VectorKernels, SumsAreTheSameForEveryThreadCount) {
  // None of the thread counts below divides this length evenly.
  const int n = 300001;
  const auto x = ramp(n, 3.0f), y = ramp(n, 1.7f);
  double ref_dot = 0.0, ref_sq = 0.0;
  with_threads(1, [&] {
    ref_dot = ADBK(n, x.data(), y.data());
    ref_sq = ADAK(n, x.data());
  });
  for (int nt : {2, 3, 4, 8}) {
    with_threads(nt, [&] {
      // Floating-point addition is not associative, so exact equality requires a grouping of the
      // terms that does not follow the number of threads.
      EXPECT_EQ(ADBK(n, x.data(), y.data()), ref_dot) << nt << " threads";
      EXPECT_EQ(ADAK(n, x.data()), ref_sq) << nt << " threads";
    });
  }
}

TEST(VectorKernels, UpdatesAndSpecialCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const int n = 2051;
  const auto b = ramp(n, 1.0f);
  auto a = ramp(n, 2.0f);
  const auto a0 = a;
  AESMBPAK(n, 0.5f, b.data(), a.data());
  // Halving is exact here, so only the addition rounds and a fused multiply-add gives the same
  // value.
  for (int i = 0; i < n; ++i) ASSERT_EQ(a[i], 0.5f * b[i] + a0[i]);
  a = a0;
  AEAPBK(n, a.data(), b.data());
  for (int i = 0; i < n; ++i) ASSERT_EQ(a[i], a0[i] + b[i]);
  a = a0;
  AESMAK(n, -3.0f, a.data());
  for (int i = 0; i < n; ++i) ASSERT_EQ(a[i], -3.0f * a0[i]);
  // A zero factor gives exact zeros, infinities and NaN included.
  std::vector<float> bad = {nan, inf, -inf, 1.0f};
  // A plain product would leave NaN, since 0 times NaN or infinity is NaN; the kernel has to treat
  // the zero factor apart.
  AESMAK(4, 0.0f, bad.data());
  for (float v : bad) EXPECT_EQ(v, 0.0f);
  bad = {nan, inf};
  std::vector<float> out(2, 5.0f);
  AESMBK(2, 0.0f, bad.data(), out.data());
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.0f}));
  std::vector<float> nans(10, nan);
  EXPECT_TRUE(std::isnan(ADAK(10, nans.data())));
  // n = 0 changes nothing.
  std::vector<float> one = {7.0f};
  // Handling even one element would turn 7 into 14 here, and the next call would double it.
  AEAPBK(0, one.data(), one.data());
  AESMAK(0, 2.0f, one.data());
  EXPECT_EQ(one[0], 7.0f);

  std::vector<float> c(n);
  CEAMBK(n, a0.data(), b.data(), c.data());
  for (int i = 0; i < n; ++i) ASSERT_EQ(c[i], a0[i] * b[i]);
  a = a0;
  // The in-place product must equal the one written to a separate array.
  AEAMBK(n, a.data(), b.data());
  EXPECT_EQ(a, c);
}

TEST(VectorKernels, ColumnCombination) {
  const int n = 100, m = 3;
  std::vector<float> B(n * m);
  // B is stored column by column, column j starting at j * n.
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) B[j * n + i] = static_cast<float>(i + 10 * j);
  const float c[3] = {2.0f, 0.0f, -1.0f};
  std::vector<float> a(n, 99.0f);
  AESUMBMCK(n, m, B.data(), c, a.data());
  // The middle column drops out, leaving i - 20; the 99 put in beforehand must be overwritten, not
  // added to.
  for (int i = 0; i < n; ++i) ASSERT_EQ(a[i], 2.0f * i - (i + 20.0f));
  const float c0[1] = {0.0f};
  // With its only coefficient zero, the call must still clear the values left by the previous one.
  AESUMBMCK(n, 1, B.data(), c0, a.data());
  for (int i = 0; i < n; ++i) ASSERT_EQ(a[i], 0.0f);
}

}  // namespace
}  // namespace vrx::test
