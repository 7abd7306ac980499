// The small interpolation kernels: linear between two points, interval and
// weights in an ascending table, the parabola through three points and the
// inverse-distance weights of a quadrilateral.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interp/boundary_interp.h"
#include "support/test_support.h"

namespace vrx {
namespace {

TEST(CoefKernels, LinearBetweenTwoPointsHeldOutside) {
  struct Case {
    float x1, x2, y1, y2, xi, expect;
  } cases[] = {
      {0, 2, 1, 5, 1.0f, 3.0f},       // middle
      {0, 2, 1, 5, 0.5f, 2.0f},       // a quarter
      {0, 2, 1, 5, -3.0f, 1.0f},      // below: the first value
      {0, 2, 1, 5, 7.0f, 5.0f},       // above: the last
      {10, 20, -4, 4, 17.5f, 2.0f},   // away from the origin
      {2, 0, 1, 5, 0.5f, 4.0f},       // points in falling order
  };
  for (const Case& c : cases) {
    const float xp[2] = {c.x1, c.x2}, yp[2] = {c.y1, c.y2};
    EXPECT_FLOAT_EQ(INTERP_LINEAR2(xp, yp, c.xi), c.expect) << c.xi;
  }
}

TEST(CoefKernels, IntervalAndWeightsInAnAscendingTable) {
  const std::vector<float> xp = {0, 1, 3, 6, 10};
  struct Case {
    int start;
    float xi;
    int i;
    float w1, w2;
  } cases[] = {
      {3, -1.0f, 1, 1, 0},    // below the table: first interval, no search
      {1, 12.0f, 4, 0, 1},    // above it: last interval
      {1, 0.5f, 1, 0.5f, 0.5f},
      {1, 8.0f, 4, 0.5f, 0.5f},   // forward from the first interval
      {4, 2.5f, 2, 0.25f, 0.75f}, // backward from the last
      {2, 3.0f, 2, 0, 1},         // a knot ends the interval it closes
      {0, 4.5f, 3, 0.5f, 0.5f},   // a start below the table's intervals
      {9, 0.25f, 1, 0.75f, 0.25f},  // and above them
      {3, 10.0f, 4, 0, 1},
  };
  for (const Case& c : cases) {
    int i = c.start;
    float w1 = -1, w2 = -1;
    INTERP_LINEAR_FIT(xp, c.xi, i, w1, w2);
    EXPECT_EQ(i, c.i) << c.xi;
    EXPECT_FLOAT_EQ(w1, c.w1) << c.xi;
    EXPECT_FLOAT_EQ(w2, c.w2) << c.xi;
    EXPECT_FLOAT_EQ(w1 + w2, 1.0f);
  }
  // No interval holds a value that is not a number.
  int i = 1;
  float w1, w2;
  EXPECT_FATAL(INTERP_LINEAR_FIT(xp, std::nanf(""), i, w1, w2), "Problem calculating starting location");
  const std::vector<float> one = {4};
  EXPECT_FATAL(INTERP_LINEAR_FIT(one, 4.0f, i, w1, w2), "Problem calculating starting location");
}

TEST(CoefKernels, ParabolaThroughThreePoints) {
  struct Case {
    float a, b, c;  // y = a + b x + c x^2
    float x1, x2, x3;
  } cases[] = {
      {1, 0, 0, 0, 1, 2},       // constant
      {-2, 3, 0, -1, 0.5f, 4},  // straight line, uneven spacing
      {0.5f, -1, 2, 1, 2, 5},   // parabola
      {10, 0, -0.25f, -6, -1, 3},
  };
  for (const Case& k : cases) {
    auto y = [&k](float x) { return k.a + k.b * x + k.c * x * x; };
    const float xp[3] = {k.x1, k.x2, k.x3}, yp[3] = {y(k.x1), y(k.x2), y(k.x3)};
    for (int s = 0; s <= 8; ++s) {
      const float xi = k.x1 + (k.x3 - k.x1) * s / 8.0f;
      EXPECT_NEAR(INTERP_QUADRATIC3(xp, yp, xi), y(xi), 1e-4f * (1 + std::fabs(y(xi)))) << xi;
    }
    EXPECT_EQ(INTERP_QUADRATIC3(xp, yp, k.x1 - 1), yp[0]);  // held outside
    EXPECT_EQ(INTERP_QUADRATIC3(xp, yp, k.x3 + 1), yp[2]);
  }
}

TEST(CoefKernels, QuadrilateralCornerWeights) {
  const float xq[4] = {100, 104, 104, 100}, yq[4] = {50, 50, 52, 52};  // 4 m by 2 m
  struct Case {
    float xi, yi;
    float w[4];
  } cases[] = {
      {102, 51, {0.25f, 0.25f, 0.25f, 0.25f}},  // the centre
      {100, 50, {1, 0, 0, 0}},                  // on a corner (distance 1e-6)
      {104, 52, {0, 0, 1, 0}},
      {102, 50, {}},  // the south edge's middle, below
  };
  // Scaled distances 0.5 to the south corners and sqrt(1.25) to the north ones.
  const float s = 2 / 0.5f + 2 / std::sqrt(1.25f);
  cases[3].w[0] = cases[3].w[1] = (1 / 0.5f) / s;
  cases[3].w[2] = cases[3].w[3] = (1 / std::sqrt(1.25f)) / s;
  for (const Case& c : cases) {
    float w[4];
    INTERP_COEF_QUAD(c.xi, c.yi, xq, yq, w);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(w[k], c.w[k], 1e-5f) << c.xi << " " << c.yi << " corner " << k;
  }
  const float xl[4] = {1, 1, 1, 1}, yl[4] = {0, 1, 2, 3};  // corners on one line
  float w[4];
  EXPECT_FATAL(INTERP_COEF_QUAD(1.0f, 1.5f, xl, yl, w), "Problem calculating quadrilateral");
}

}  // namespace
}  // namespace vrx
