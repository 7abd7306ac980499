// Plane-geometry helpers: polygon cell metrics, areas, containment tests,
// angular vertex sort and segment crossing.
#include "grid/geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace vrx {

namespace {

// Takes half the cross product after moving the points' lower-left corner to the origin. The
// result is never negative, whatever the vertex order, and the containment tests below rely on
// that when they add up pieces. For (100,200), (104,200), (100,203) the shifted points are (0,0),
// (4,0), (0,3) and the area is 0.5 * 4 * 3 = 6.
float shifted_tri_area(float x1, float y1, float x2, float y2, float x3, float y3) {
  const float xm = std::min({x1, x2, x3});
  const float ym = std::min({y1, y2, y3});
  x1 -= xm; x2 -= xm; x3 -= xm;
  y1 -= ym; y2 -= ym; y3 -= ym;
  return 0.5f * std::fabs(x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
}

}  // namespace

float GEO_TRI_AREA(const float xt[3], const float yt[3]) {
  return shifted_tri_area(xt[0], yt[0], xt[1], yt[1], xt[2], yt[2]);
}

// The vertices must follow the perimeter, so that 0-2 and 1-3 are the diagonals. For the unit
// square the two products are 1 and 1, which gives 0.5 * 2 = 1.
float GEO_QUAD_AREA(const float xq[4], const float yq[4]) {
  // By the diagonals; differences need no shift.
  return 0.5f * std::fabs((xq[0] - xq[2]) * (yq[1] - yq[3]) + (xq[1] - xq[3]) * (yq[2] - yq[0]));
}

float GEO_POLY_AREA(std::span<const float> x, std::span<const float> y) {
  const std::size_t n = x.size();
  if (n < 1) return 0.0f;
  const float xm = *std::min_element(x.begin(), x.end());
  const float ym = *std::min_element(y.begin(), y.begin() + n);
  float s = 0.0f;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t k1 = (k + 1) % n;
    s += (x[k] - xm) * (y[k1] - ym) - (x[k1] - xm) * (y[k] - ym);
  }
  return 0.5f * std::fabs(s);
}

// The three triangles that join the point to the sides add up to the triangle's own area when the
// point is inside or on a side, and to more when it is outside. A caller that passes an area must
// pass that of this same triangle, since the sum is compared with it.
bool GEO_PT_IN_TRI(float px, float py, const float xt[3], const float yt[3], float area) {
  const float a = area >= 0.0f ? area : GEO_TRI_AREA(xt, yt);
  if (a <= 1.0e-15f) return false;
  const float s = shifted_tri_area(px, py, xt[1], yt[1], xt[2], yt[2]) +
                  shifted_tri_area(px, py, xt[0], yt[0], xt[2], yt[2]) +
                  shifted_tri_area(px, py, xt[0], yt[0], xt[1], yt[1]);
  // The tolerance is relative, so a point a hair outside a side still counts as inside.
  return std::fabs(s - a) / a <= 1.0e-4f;
}

bool GEO_PT_IN_QUAD(float px, float py, const float xq[4], const float yq[4], float area) {
  const float d = area >= 0.0f ? area : GEO_QUAD_AREA(xq, yq);
  // Written as a negation so that a NaN area is rejected along with zero.
  if (!(d > 0.0f)) return false;
  float s = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const int k1 = (k + 1) % 4;
    s += shifted_tri_area(px, py, xq[k], yq[k], xq[k1], yq[k1]);
  }
  return std::fabs(s - d) < 0.001f * d;
}

bool GEO_PT_IN_POLY_AREA(float px, float py, std::span<const float> x, std::span<const float> y,
                         float area) {
  const std::size_t n = x.size();
  if (n < 1) return false;
  const float a = area >= 0.0f ? area : GEO_POLY_AREA(x, y);
  if (!(a > 0.0f)) return false;
  float total = 0.0f, e = 0.0f;
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t j1 = (j + 1) % n;
    total += shifted_tri_area(px, py, x[j], y[j], x[j1], y[j1]);
    e = (total - a) / a;
    // The terms are never negative, so the running total cannot come back down and the loop may
    // stop early. The limit is looser than the final one: a full sum 0.3 % too large gets past
    // here but fails the 0.1 % test below.
    if (e > 0.005f) return false;
  }
  return std::fabs(e) < 0.001f;
}

bool GEO_PT_IN_POLY(float px, float py, std::span<const float> x, std::span<const float> y) {
  const std::size_t n = x.size();
  bool inside = false;
  for (std::size_t a = 0; a < n; ++a) {
    const std::size_t b = (a + 1) % n;
    // Each side owns its lower end but not its upper one, so a ray through a vertex is not counted
    // twice where the outline passes upward or downward. Horizontal sides never qualify, which
    // keeps the division below away from zero.
    if ((py >= y[a] && py < y[b]) || (py >= y[b] && py < y[a])) {
      const float xcross = x[a] + (py - y[a]) * (x[b] - x[a]) / (y[b] - y[a]);
      if (px < xcross) inside = !inside;
    }
  }
  return inside;
}

// With x as the first argument of atan2 the angle runs clockwise from the +y axis. The unit square
// comes out as (0,0), (0,1), (1,1), (1,0), an order for which GEO_POLY_METRICS reports a negative
// signed area.
void GEO_POLY_SORT(std::span<float> x, std::span<float> y) {
  const std::size_t n = x.size();
  if (n < 2) return;
  float xm = 0.0f, ym = 0.0f;
  for (std::size_t k = 0; k < n; ++k) {
    xm += x[k];
    ym += y[k];
  }
  xm /= static_cast<float>(n);
  ym /= static_cast<float>(n);
  // The copies are needed because x and y are overwritten while the sorted order is still being
  // read.
  std::vector<float> ang(n), xs(x.begin(), x.end()), ys(y.begin(), y.begin() + n);
  for (std::size_t k = 0; k < n; ++k) ang[k] = std::atan2(x[k] - xm, y[k] - ym);
  std::vector<std::size_t> idx(n);
  std::iota(idx.begin(), idx.end(), 0);
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return ang[a] < ang[b]; });
  for (std::size_t k = 0; k < n; ++k) {
    x[k] = xs[idx[k]];
    y[k] = ys[idx[k]];
  }
}

void GEO_SEG_INTERSECT(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                       float y4, float& xi, float& yi, int& flag) {
  // Parametric form: P = P1 + t (P2 - P1) = P3 + u (P4 - P3). Working in
  // double keeps axis-parallel segments exact.
  const double d1x = double(x2) - x1, d1y = double(y2) - y1;
  const double d2x = double(x4) - x3, d2y = double(y4) - y3;
  const double m = d1x * d2y - d1y * d2x;
  const double scale = std::hypot(d1x, d1y) * std::hypot(d2x, d2y);
  // m / scale is the sine of the angle between the segments, so the test does not depend on their
  // lengths. A segment of zero length also ends here, with flag -1.
  if (!(std::fabs(m) > 1.0e-7 * scale)) {
    xi = yi = 0.0f;
    flag = -1;
    return;
  }
  const double ex = double(x3) - x1, ey = double(y3) - y1;
  const double t = (ex * d2y - ey * d2x) / m;
  const double u = (ex * d1y - ey * d1x) / m;
  xi = static_cast<float>(x1 + t * d1x);
  yi = static_cast<float>(y1 + t * d1y);
  constexpr double eps = 1.0e-6;
  // The margin is a fraction of each segment's length, so segments that merely touch at an end get
  // flag 1.
  flag = (t > eps && t < 1.0 - eps && u > eps && u < 1.0 - eps) ? 0 : 1;
}

void GEO_POLY_METRICS(std::span<const float> x, std::span<const float> y, float& area,
                      float& xc, float& yc, std::span<POLY_FACE> faces, float* signed_area) {
  const std::size_t n = x.size();
  area = xc = yc = 0.0f;
  if (signed_area) *signed_area = 0.0f;
  if (n < 1) return;
  const float xmin = *std::min_element(x.begin(), x.end());
  const float ymin = *std::min_element(y.begin(), y.begin() + n);
  // Shifted copies of the vertices (cells have a handful of them).
  float xsb[16], ysb[16];
  // These stay empty for up to 16 vertices, so the usual cell costs no heap allocation.
  std::vector<float> xsv, ysv;
  float* xs = xsb;
  float* ys = ysb;
  if (n > 16) {
    xsv.resize(n);
    ysv.resize(n);
    xs = xsv.data();
    ys = ysv.data();
  }
  for (std::size_t k = 0; k < n; ++k) {
    xs[k] = x[k] - xmin;
    ys[k] = y[k] - ymin;
  }
  float a2 = 0.0f, sx = 0.0f, sy = 0.0f;
  // w is twice the signed area of the triangle formed by the shifted origin and one side; the
  // centroid is the area-weighted mean of those triangles' centroids. A 2 by 1 rectangle gives a2
  // = 4, sx = 12 and sy = 6, hence a = 2 and a centroid at (1, 0.5).
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t k1 = (k + 1) % n;
    const float w = xs[k] * ys[k1] - xs[k1] * ys[k];
    a2 += w;
    sx += (xs[k] + xs[k1]) * w;
    sy += (ys[k] + ys[k1]) * w;
  }
  const float a = 0.5f * a2;
  // A zero area leaves no finite centroid; GEO_STENCIL tests the returned area before it uses xc
  // and yc.
  const float xcs = sx / (6.0f * a);  // centroid, shifted frame
  const float ycs = sy / (6.0f * a);
  area = std::fabs(a);
  xc = xmin + xcs;
  yc = ymin + ycs;
  if (signed_area) *signed_area = a;
  // Anticlockwise vertices have the outside on the right of each face.
  const float orient = a >= 0.0f ? 1.0f : -1.0f;
  const std::span<const float> xsp(xs, n), ysp(ys, n);
  for (std::size_t k = 0; k < n && k < faces.size(); ++k) {
    const std::size_t k1 = (k + 1) % n;
    POLY_FACE& f = faces[k];
    const float mx = 0.5f * (xs[k] + xs[k1]), my = 0.5f * (ys[k] + ys[k1]);
    const float dx = xs[k1] - xs[k], dy = ys[k1] - ys[k];
    f.ds = std::sqrt(dx * dx + dy * dy);
    // A repeated vertex makes a side of zero length: its normal stays zero and the whole of r then
    // counts as tangential.
    if (f.ds > 0.0f) {
      f.fnx = orient * dy / f.ds;
      f.fny = -orient * dx / f.ds;
    } else {
      f.fnx = f.fny = 0.0f;
    }
    f.dsx = f.ds * f.fnx;
    f.dsy = f.ds * f.fny;
    f.rx = mx - xcs;
    f.ry = my - ycs;
    const float rn = f.fnx * f.rx + f.fny * f.ry;
    f.rnx = rn * f.fnx;
    f.rny = rn * f.fny;
    f.rpx = f.rx - f.rnx;
    f.rpy = f.ry - f.rny;
    // Keep the tangential offset inside the cell: clip it where the segment
    // from the face midpoint to centroid + rp leaves the cell.
    const float px = xcs + f.rpx, py = ycs + f.rpy;
    // This point equals the face midpoint minus rn, so the segment tested below runs along the
    // face's normal.
    if (!GEO_PT_IN_POLY(px, py, xsp, ysp)) {
      for (std::size_t j = 0; j < n; ++j) {
        if (j == k) continue;
        const std::size_t j1 = (j + 1) % n;
        float xi, yi;
        int flag;
        GEO_SEG_INTERSECT(mx, my, px, py, xs[j1], ys[j1], xs[j], ys[j], xi, yi, flag);
        if (flag == 0) {
          // Both parts change together, so that rn + rp still equals r: (mx - xi) + (xi - xcs) =
          // mx - xcs.
          f.rpx = xi - xcs;
          f.rpy = yi - ycs;
          f.rnx = mx - xi;
          f.rny = my - yi;
          break;
        }
      }
    }
  }
}

}  // namespace vrx
