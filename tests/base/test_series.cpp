// Series smoothing, vector averaging and rotation, principal-axis statistics.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "base/series.h"

namespace vrx {
namespace {

void expect_series(const std::vector<float>& got, const std::vector<float>& want,
                   const char* what, float tol = 1e-5f) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " " << i;
}

TEST(Series, ConvolutionFilters) {
  struct Case {
    const char* what;
    int passes, m;
    std::vector<float> y, want;
  };
  const std::vector<Case> cases = {
      {"box 3, spike in the middle", 1, 3, {0, 0, 3, 0, 0}, {0, 1, 1, 1, 0}},
      {"box 3, spike at the start (end renormalised)", 1, 3, {3, 0, 0}, {1.5f, 1, 0}},
      {"box 3, two passes", 2, 3, {0, 0, 3, 0, 0}, {0.5f, 2.0f / 3.0f, 1, 2.0f / 3.0f, 0.5f}},
      // Even width: the window reaches m/2 points forward and m/2 - 1 back.
      {"box 2 looks forward", 1, 2, {0, 4, 0, 0}, {2, 2, 0, 0}},
      {"zero passes", 0, 3, {1, 5, 2}, {1, 5, 2}},
      {"empty series", 1, 3, {}, {}},
      {"window wider than the series", 1, 7, {1, 2, 3}, {2, 2, 2}},
  };
  for (auto c : cases) {
    SERIES_SMOOTH(c.passes, c.m, c.y);
    expect_series(c.y, c.want, c.what);
  }
  // A kernel of one non-zero weight leaves the series as it is; so does a
  // window whose covered weights are all zero at the end.
  std::vector<float> y = {1, 7, -2, 4};
  SERIES_FILTER(std::vector<float>{0, 1, 0}, y);
  expect_series(y, {1, 7, -2, 4}, "single weight");
  SERIES_FILTER(std::vector<float>{1, 0, 0}, y);
  for (float v : y) EXPECT_TRUE(std::isfinite(v));
}

TEST(Series, MovingAverage) {
  struct Case {
    const char* what;
    int passes, width, width_out;
    std::vector<float> y, want;
  };
  const std::vector<Case> cases = {
      {"width 3", 1, 3, 3, {1, 2, 3, 4, 10}, {1, 2, 3, 17.0f / 3.0f, 10}},
      {"even width becomes odd", 1, 4, 5, {1, 2, 3, 4, 10}, {1, 2, 4, 17.0f / 3.0f, 10}},
      {"two passes", 2, 3, 3, {0, 0, 3, 0, 0}, {0, 2.0f / 3, 1, 2.0f / 3, 0}},
      // A window wider than the series narrows to fit and reads nothing
      // beyond it.
      {"width 9 on 4 values", 1, 9, 9, {1, 2, 4, 8}, {1, 7.0f / 3, 14.0f / 3, 8}},
      {"width 9 on 1 value", 1, 9, 9, {5}, {5}},
  };
  for (auto c : cases) {
    int w = c.width;
    MOVING_AVERAGE(c.passes, w, c.y);
    EXPECT_EQ(w, c.width_out) << c.what;
    expect_series(c.y, c.want, c.what);
  }
}

TEST(Series, SmoothMagnitudeDirection) {
  const float pi = 3.1415927f;
  // A constant series at 3.2 rad comes back at 3.2 - 2 pi, unchanged in size.
  std::vector<float> mag(5, 1.0f), dir(5, 3.2f);
  int w = 3;
  SERIES_SMOOTH_VEC(1, w, mag, dir);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(mag[i], 1.0f, 1e-6);
    EXPECT_NEAR(dir[i], 3.2f - 2.0f * pi, 1e-5);
  }
  // Directions on both sides of +-pi average through their components, not
  // to zero.
  std::vector<float> m2 = {1, 1, 1}, d2 = {pi - 0.1f, -pi + 0.1f, pi - 0.1f};
  w = 3;
  SERIES_SMOOTH_VEC(1, w, m2, d2);
  const double a = std::sin(0.1) / 3.0, b = -std::cos(0.1);
  EXPECT_NEAR(d2[1], std::atan2(a, b), 1e-5);
  EXPECT_NEAR(m2[1], std::hypot(a, b), 1e-5);
}

TEST(Series, VectorMeanDirection) {
  const float pi = 3.1415927f;
  float mm = 0, md = 0;
  VECTOR_MEAN_DIR(std::vector<float>{1, 1}, std::vector<float>{0.5f, -0.5f}, mm, md);
  EXPECT_NEAR(mm, std::cos(0.5f), 1e-6);
  EXPECT_NEAR(md, 0.0f, 1e-6);
  VECTOR_MEAN_DIR(std::vector<float>{2}, std::vector<float>{-pi / 2}, mm, md);
  EXPECT_NEAR(mm, 2.0f, 1e-6);
  EXPECT_NEAR(md, 1.5f * pi, 1e-5);
  VECTOR_MEAN_DIR(std::vector<float>{}, std::vector<float>{}, mm, md);
  EXPECT_EQ(mm, 0.0f);
  EXPECT_EQ(md, 0.0f);
}

TEST(Series, RotateVectorIsThreadIndependent) {
  {
    std::vector<float> u = {0}, v = {1};
    ROTATE_VECTOR(1, 90.0f, u, v);
    EXPECT_NEAR(u[0], 1.0f, 1e-6);
    EXPECT_NEAR(v[0], 0.0f, 1e-6);
    ROTATE_VECTOR(1, 0.00005f, u, v);  // below the threshold: untouched
    EXPECT_NEAR(u[0], 1.0f, 1e-6);
  }
  // A field large enough to run in parallel gives the same bits on 1 and 4
  // threads, and only the first n vectors turn.
  const int n = 20000;
  std::vector<float> u0(n + 3), v0(n + 3);
  for (int i = 0; i < n + 3; ++i) {
    u0[i] = std::sin(0.001f * i);
    v0[i] = std::cos(0.003f * i);
  }
  std::vector<std::vector<float>> us, vs;
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    auto u = u0, v = v0;
    ROTATE_VECTOR(n, 33.0f, u, v);
    us.push_back(u);
    vs.push_back(v);
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(us[0], us[1]);
  EXPECT_EQ(vs[0], vs[1]);
  for (int i = n; i < n + 3; ++i) EXPECT_EQ(us[0][i], u0[i]);
  const float len0 = std::hypot(u0[123], v0[123]), len1 = std::hypot(us[0][123], vs[0][123]);
  EXPECT_NEAR(len0, len1, 1e-6);
}

TEST(Series, PrincipalAxes) {
  float th, th2, mj, mn, corr;
  const std::vector<float> x = {0, 1, 2, 3, 4};
  std::vector<float> y(5);
  for (int i = 0; i < 5; ++i) y[i] = 2.0f * x[i];
  SERIES_STATS2(x, y, th, th2, mj, mn, corr);
  EXPECT_NEAR(th, std::atan2(4.0, -3.0) / 2.0, 1e-5);
  EXPECT_NEAR(th2, th + 3.1415927f, 1e-6);
  EXPECT_NEAR(mn, 0.0f, 1e-5);
  EXPECT_NEAR(mj, 2.5f * 5.0f, 1e-4);  // var(x) + var(y) = 2.5 + 10
  EXPECT_NEAR(corr, 1.0f, 1e-6);
  // One pair, and a constant series: no division by zero.
  SERIES_STATS2(std::vector<float>{1}, std::vector<float>{2}, th, th2, mj, mn, corr);
  EXPECT_EQ(corr, 0.0f);
  EXPECT_EQ(mj, 0.0f);
  SERIES_STATS2(x, std::vector<float>(5, 7.0f), th, th2, mj, mn, corr);
  EXPECT_EQ(corr, 0.0f);
  EXPECT_NEAR(mj, 2.5f, 1e-6);
  EXPECT_NEAR(th, 0.0f, 1e-6);
}

}  // namespace
}  // namespace vrx
