// Plane-geometry helpers: polygon metrics, areas, containment and crossings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "grid/geometry.h"

namespace vrx {
namespace {

struct Poly {
  std::vector<float> x, y;
  float area = 0, xc = 0, yc = 0;
  std::vector<POLY_FACE> f;
  explicit Poly(std::vector<float> xs, std::vector<float> ys) : x(std::move(xs)), y(std::move(ys)) {
    f.resize(x.size());
    GEO_POLY_METRICS(x, y, area, xc, yc, f);
  }
};

TEST(GeoPolyMetrics, UnitSquareEitherDirectionHasOutwardNormals) {
  Poly ccw({0, 1, 1, 0}, {0, 0, 1, 1});
  EXPECT_FLOAT_EQ(ccw.area, 1.0f);
  EXPECT_FLOAT_EQ(ccw.xc, 0.5f);
  EXPECT_FLOAT_EQ(ccw.yc, 0.5f);
  const float nx[4] = {0, 1, 0, -1}, ny[4] = {-1, 0, 1, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(ccw.f[k].fnx, nx[k]) << k;
    EXPECT_FLOAT_EQ(ccw.f[k].fny, ny[k]) << k;
    EXPECT_FLOAT_EQ(ccw.f[k].ds, 1.0f);
    EXPECT_FLOAT_EQ(ccw.f[k].rpx, 0.0f);
    EXPECT_FLOAT_EQ(ccw.f[k].rpy, 0.0f);
  }
  EXPECT_FLOAT_EQ(ccw.f[0].rx, 0.0f);
  EXPECT_FLOAT_EQ(ccw.f[0].ry, -0.5f);
  // Clockwise: the same cell, faces from (0,0) to (0,1) first.
  Poly cw({0, 0, 1, 1}, {0, 1, 1, 0});
  EXPECT_FLOAT_EQ(cw.area, 1.0f);
  const float cnx[4] = {-1, 0, 1, 0}, cny[4] = {0, 1, 0, -1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(cw.f[k].fnx, cnx[k]) << k;
    EXPECT_FLOAT_EQ(cw.f[k].fny, cny[k]) << k;
  }
}

TEST(GeoPolyMetrics, TriangleFaceSplitsIntoNormalAndTangentialParts) {
  Poly t({0, 2, 0}, {0, 0, 1});
  EXPECT_FLOAT_EQ(t.area, 1.0f);
  EXPECT_NEAR(t.xc, 2.0 / 3, 1e-6);
  EXPECT_NEAR(t.yc, 1.0 / 3, 1e-6);
  const POLY_FACE& f = t.f[1];  // (2,0) -> (0,1)
  EXPECT_NEAR(f.fnx, 1 / std::sqrt(5.0), 1e-6);
  EXPECT_NEAR(f.fny, 2 / std::sqrt(5.0), 1e-6);
  EXPECT_NEAR(f.rx, 1.0 / 3, 1e-6);
  EXPECT_NEAR(f.ry, 1.0 / 6, 1e-6);
  EXPECT_NEAR(f.rnx, 2.0 / 15, 1e-6);
  EXPECT_NEAR(f.rny, 4.0 / 15, 1e-6);
  EXPECT_NEAR(f.rpx, 0.2, 1e-6);
  EXPECT_NEAR(f.rpy, -0.1, 1e-6);
}

TEST(GeoPolyMetrics, TangentialOffsetOutsideTheCellIsClippedAtTheCrossedFace) {
  Poly t({0, 1, 1}, {0, 1, 3});
  EXPECT_NEAR(t.xc, 2.0 / 3, 1e-6);
  EXPECT_NEAR(t.yc, 4.0 / 3, 1e-6);
  const POLY_FACE& f = t.f[0];
  EXPECT_NEAR(f.fnx, 0.70711, 1e-5);
  EXPECT_NEAR(f.fny, -0.70711, 1e-5);
  EXPECT_NEAR(f.rpx, -0.41667, 1e-5);
  EXPECT_NEAR(f.rpy, -0.58333, 1e-5);
  EXPECT_NEAR(f.rnx, 0.25, 1e-5);
  EXPECT_NEAR(f.rny, -0.25, 1e-5);
}

TEST(GeoPolyMetrics, ClippingFindsAVerticalFace) {
  // For the face from (1,1) to (0,0) the centroid moved by rp lies left of
  // the vertical face x = 0; the segment from the face midpoint crosses that
  // face at (0, 1).
  Poly t({0, 0, 1}, {0, 4, 1});
  const POLY_FACE& f = t.f[2];
  EXPECT_NEAR(f.rpx, -1.0 / 3, 1e-5);
  EXPECT_NEAR(f.rpy, -2.0 / 3, 1e-5);
  EXPECT_NEAR(f.rnx, 0.5, 1e-5);
  EXPECT_NEAR(f.rny, -0.5, 1e-5);
}

// Convex and concave cells, either direction: closed (sum of ds n = 0),
// divergence of the position (sum of ds n.r = 2 area), outward normals.
TEST(GeoPolyMetrics, ClosedCellsAndDivergenceIdentityForConvexAndConcaveCells) {
  struct Case {
    const char* name;
    std::vector<float> x, y;
    float area, xc, yc;
  };
  const std::vector<Case> cases = {
      {"square", {0, 1, 1, 0}, {0, 0, 1, 1}, 1.0f, 0.5f, 0.5f},
      {"L-shape", {0, 3, 3, 1, 1, 0}, {0, 0, 1, 1, 3, 3}, 5.0f, 1.1f, 1.1f},
      {"L-shape clockwise", {0, 0, 1, 1, 3, 3}, {0, 3, 3, 1, 1, 0}, 5.0f, 1.1f, 1.1f},
      {"arrow quad", {0, 4, 0, 1}, {0, 2, 4, 2}, 6.0f, 5.0f / 3, 2.0f},
      {"map coordinates", {500000, 500010, 500010, 500000}, {4000000, 4000000, 4000020, 4000020},
       200.0f, 500005.0f, 4000010.0f},
  };
  for (const Case& c : cases) {
    Poly p(c.x, c.y);
    EXPECT_NEAR(p.area, c.area, 1e-4 * c.area) << c.name;
    EXPECT_NEAR(p.xc, c.xc, 1e-4 * (1 + std::fabs(c.xc))) << c.name;
    EXPECT_NEAR(p.yc, c.yc, 1e-4 * (1 + std::fabs(c.yc))) << c.name;
    double sx = 0, sy = 0, div = 0;
    const std::size_t n = c.x.size();
    for (std::size_t k = 0; k < n; ++k) {
      const POLY_FACE& f = p.f[k];
      sx += f.dsx;
      sy += f.dsy;
      div += f.ds * (f.fnx * f.rx + f.fny * f.ry);
      // Outward: a point just outside the face midpoint is outside the cell.
      const std::size_t k1 = (k + 1) % n;
      const float mx = 0.5f * (c.x[k] + c.x[k1]), my = 0.5f * (c.y[k] + c.y[k1]);
      const float eps = 1e-2f * std::sqrt(c.area);
      EXPECT_FALSE(GEO_PT_IN_POLY(mx + eps * f.fnx, my + eps * f.fny, c.x, c.y)) << c.name << " face " << k;
      EXPECT_TRUE(GEO_PT_IN_POLY(mx - eps * f.fnx, my - eps * f.fny, c.x, c.y)) << c.name << " face " << k;
    }
    EXPECT_NEAR(sx, 0.0, 1e-5) << c.name;
    EXPECT_NEAR(sy, 0.0, 1e-5) << c.name;
    EXPECT_NEAR(div, 2.0 * c.area, 1e-4 * c.area) << c.name;
  }
}

TEST(GeoAreas, TriangleQuadAndPolygon) {
  const float xt[3] = {0, 2, 0}, yt[3] = {0, 0, 1};
  EXPECT_FLOAT_EQ(GEO_TRI_AREA(xt, yt), 1.0f);
  const float xq[4] = {0, 2, 2, 0}, yq[4] = {0, 0, 3, 3};
  EXPECT_FLOAT_EQ(GEO_QUAD_AREA(xq, yq), 6.0f);
  std::vector<float> px = {0, 3, 3, 1, 1, 0}, py = {0, 0, 1, 1, 3, 3};
  EXPECT_FLOAT_EQ(GEO_POLY_AREA(px, py), 5.0f);
  EXPECT_FLOAT_EQ(GEO_POLY_AREA(std::vector<float>{}, std::vector<float>{}), 0.0f);
}

TEST(GeoContainment, TrianglesQuadsAndPolygons) {
  const float xt[3] = {0, 1, 0}, yt[3] = {0, 0, 1};
  EXPECT_TRUE(GEO_PT_IN_TRI(0, 0, xt, yt));          // a vertex
  EXPECT_TRUE(GEO_PT_IN_TRI(0.25f, 0.25f, xt, yt));
  EXPECT_FALSE(GEO_PT_IN_TRI(0.5f, -0.01f, xt, yt));
  const float xs[3] = {0, 1e-8f, 0}, ys[3] = {0, 0, 1e-8f};
  EXPECT_FALSE(GEO_PT_IN_TRI(0, 0, xs, ys));         // area 5e-17
  const float xq[4] = {0, 2, 2, 0}, yq[4] = {0, 0, 1, 1};
  EXPECT_TRUE(GEO_PT_IN_QUAD(1.0f, 0.5f, xq, yq));
  EXPECT_FALSE(GEO_PT_IN_QUAD(2.5f, 0.5f, xq, yq));
  // A polygon that is not star-shaped about its vertex mean: the test must
  // follow the vertices in their own order.
  std::vector<float> ux = {0, 5, 5, 4, 4, 1, 1, 0}, uy = {0, 0, 5, 5, 1, 1, 5, 5};  // a U
  EXPECT_FALSE(GEO_PT_IN_POLY(2.5f, 3.0f, ux, uy));  // inside the notch
  EXPECT_TRUE(GEO_PT_IN_POLY(0.5f, 3.0f, ux, uy));
  EXPECT_TRUE(GEO_PT_IN_POLY(2.5f, 0.5f, ux, uy));
  // The area test suits convex cells: a hexagon.
  std::vector<float> hx = {0, 2, 3, 2, 0, -1}, hy = {0, 0, 1, 2, 2, 1};
  EXPECT_TRUE(GEO_PT_IN_POLY_AREA(1.0f, 1.0f, hx, hy));
  EXPECT_TRUE(GEO_PT_IN_POLY_AREA(0.0f, 0.0f, hx, hy));
  EXPECT_FALSE(GEO_PT_IN_POLY_AREA(3.0f, 2.0f, hx, hy));
  EXPECT_FALSE(GEO_PT_IN_POLY(0, 0, std::vector<float>{}, std::vector<float>{}));
}

TEST(GeoPolySort, SortsByAngleFromNorthClockwise) {
  std::vector<float> x = {1, -1, 0, 0}, y = {0, 0, 1, -1};
  GEO_POLY_SORT(x, y);
  // atan2(dx, dy): west -pi/2, north 0, east pi/2, south pi.
  EXPECT_EQ(x, (std::vector<float>{-1, 0, 1, 0}));
  EXPECT_EQ(y, (std::vector<float>{0, 1, 0, -1}));
}

TEST(GeoSegIntersect, CrossingsEndsParallelAndAxisParallel) {
  struct Case {
    float s[8];
    int flag;
    float xi, yi;
  };
  const Case cases[] = {
      {{0, 0, 2, 2, 0, 2, 2, 0}, 0, 1, 1},
      {{0, 0, 2, 2, 3, 1, 5, -1}, 1, 2, 2},    // the lines meet at an end point
      {{0, 0, 2, 2, 1, 0, 3, 2}, -1, 0, 0},    // parallel
      {{0, 1, 4, 1, 2, 0, 2, 3}, 0, 2, 1},     // horizontal against vertical
      {{0, 0, 4, 2, 1, 0, 1, 5}, 0, 1, 0.5f},  // against a vertical segment
      {{0, 1, 3, 1, 1, 0, 2, 3}, 0, 4.0f / 3, 1},  // a horizontal segment
  };
  for (const Case& c : cases) {
    float xi = -7, yi = -7;
    int flag = 9;
    GEO_SEG_INTERSECT(c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.s[6], c.s[7], xi, yi, flag);
    EXPECT_EQ(flag, c.flag) << c.s[0] << "," << c.s[1] << " " << c.s[4] << "," << c.s[5];
    EXPECT_NEAR(xi, c.xi, 1e-6);
    EXPECT_NEAR(yi, c.yi, 1e-6);
  }
}

}  // namespace
}  // namespace vrx
