// Boundary-point recipes from a triangle mesh and from a parent grid of
// rectangular cells, checked on linear fields and against a plain scan over
// every source in number order (the reference the bucketed builders must
// equal bit for bit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "grid/geometry.h"
#include "interp/boundary_interp.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

// ---- references: every rule as a scan over all sources ----------------------------

float ref_dist(float dx, float dy) { return std::sqrt(dx * dx + dy * dy + 1.0e-15f); }
// Cosine ramp from 1 at distance 0 through 0.5 at dmax / 2 to 0 at dmax, held there by the min.
// The angle is formed in double and narrowed just before the cosine; this order of rounding
// matters because results are compared bit for bit.
float ref_taper(float d, float dmax) {
  const double t = std::min(d, dmax) * std::numbers::pi / dmax;
  return 0.5f + 0.5f * std::cos(static_cast<float>(t));
}

// Fills one recipe per target. Inside an element, idx(1, t) is 3, rows 2 to 4 hold its nodes and
// wgt their weights. Outside, idx(1, t) stays 0, idx(2, t) names the nearest node and wgt(1, t)
// holds its taper.
void ref_tri2pts(int ne, int nn, const Array1<double>& xn, const Array1<double>& yn,
                 const Array2<int>& elem, int npts, const Array1<double>& xpt,
                 const Array1<double>& ypt, float dmax, Array2<int>& idx, Array2<float>& wgt) {
  // The bounding box takes finite nodes only, so one NaN or infinite coordinate cannot spoil the
  // origin derived from it.
  double xa = INFINITY, xb = -INFINITY, ya = INFINITY, yb = -INFINITY;
  for (int k = 1; k <= nn; ++k) {
    if (!std::isfinite(xn(k)) || !std::isfinite(yn(k))) continue;
    xa = std::min(xa, xn(k)); xb = std::max(xb, xn(k));
    ya = std::min(ya, yn(k)); yb = std::max(yb, yn(k));
  }
  // The box centre becomes the local origin. If no finite node was found, xa is still above xb and
  // the origin falls back to 0.
  const double ox = xa <= xb ? 0.5 * (xa + xb) : 0.0, oy = ya <= yb ? 0.5 * (ya + yb) : 0.0;
  // Subtract in double, then narrow. A float near 4180000 has steps of 0.25, so narrowing map
  // coordinates first would lose the position within a cell.
  auto lx = [&](int k) { return static_cast<float>(xn(k) - ox); };
  auto ly = [&](int k) { return static_cast<float>(yn(k) - oy); };
  idx.assign(4, npts, 0);
  wgt.assign(3, npts, 0.0f);
  for (int t = 1; t <= npts; ++t) {
    const float px = static_cast<float>(xpt(t) - ox), py = static_cast<float>(ypt(t) - oy);
    bool inside = false;
    // Elements are tried in rising number and the loop ends at the first hit, so a target on a
    // shared edge or node goes to the lowest-numbered element.
    for (int e = 1; e <= ne && !inside; ++e) {
      bool ok = true;
      // An element naming a node outside 1..nn is skipped before its coordinates are read, which
      // keeps lx and ly within the arrays.
      for (int v = 1; v <= 3; ++v) ok = ok && elem(v, e) >= 1 && elem(v, e) <= nn;
      if (!ok) continue;
      const float xt[3] = {lx(elem(1, e)), lx(elem(2, e)), lx(elem(3, e))};
      const float yt[3] = {ly(elem(1, e)), ly(elem(2, e)), ly(elem(3, e))};
      if (!GEO_PT_IN_TRI(px, py, xt, yt)) continue;
      float w[3];
      INTERP_COEF_TRI(px, py, xt, yt, w);
      idx(1, t) = 3;
      for (int v = 1; v <= 3; ++v) {
        idx(v + 1, t) = elem(v, e);
        wgt(v, t) = w[v - 1];
      }
      inside = true;
    }
    if (inside) continue;
    // The strict comparison below leaves a tie with the lower node number and lets a NaN distance
    // lose. With no nodes, kb stays 0 and best stays 1e20, which the taper turns into weight 0 for
    // an ordinary dmax.
    float best = 1.0e20f;
    int kb = 0;
    for (int k = 1; k <= nn; ++k) {
      const float d = ref_dist(lx(k) - px, ly(k) - py);
      if (d < best) { best = d; kb = k; }
    }
    idx(2, t) = kb;
    wgt(1, t) = ref_taper(best, dmax);
  }
}

// Cells 1..nact are active and nact+1..ntot are ghosts. Centres are in a local frame with its
// origin at (x0, y0), turned by angle degrees. For face j of cell i, c2c(j, i) is the neighbour
// and fdir(j, i) the side: 1 north, 2 east, 3 south, 4 west. nfc(i) counts the faces in use.
struct Parent {
  int nact = 0, ntot = 0, nfmax = 4;
  double x0 = 0, y0 = 0;
  float angle = 0;
  Array1<float> xc, yc, dxc, dyc;
  Array2<int> c2c, fdir;
  Array1<int> nfc;
};

// Tries four rules in a fixed order, and the first that fits wins: a cell centre (count 1), a
// block of four centres (count 4), a triangle in the host cell's fan (count 3), then the tapered
// nearest active cell (count 0). Swapping the rules would change results, since a target on a
// centre also lies in a block.
void ref_tri2cell(const Parent& p, int npts, const Array1<double>& xpt, const Array1<double>& ypt,
                  float dmax, Array2<int>& idx, Array2<float>& wgt) {
  // theta is a float, so sine and cosine are computed in single precision and only then widened.
  // Computing them in double would change the last bits of the local coordinates.
  const float theta = p.angle * 0.017453292f;
  const double s = std::sin(theta), c = std::cos(theta);
  // Counts the faces of cell i on one side. A result of 2 means that side borders two cells, as
  // next to a finer level.
  auto ndir = [&](int i, int dir) {
    int n = 0;
    for (int j = 1; j <= p.nfc(i); ++j) n += p.fdir(j, i) == dir;
    return n;
  };
  // An anchor is the lower-left cell of a possible block: one north face, one east face, and an
  // east neighbour that itself has one north face. Rows 1 and 2 of c2c are then read as north and
  // east, so faces must be listed in that order.
  std::vector<bool> anchor(p.nact + 1, false);
  for (int i = 1; i <= p.nact; ++i) {
    if (p.nfc(i) < 1 || ndir(i, 1) != 1 || ndir(i, 2) != 1) continue;
    const int e = p.c2c(2, i);
    anchor[i] = e != 0 && ndir(e, 1) == 1 && p.c2c(1, e) > 0;
  }
  idx.assign(5, npts, 0);
  wgt.assign(4, npts, 0.0f);
  for (int t = 1; t <= npts; ++t) {
    const double dx = xpt(t) - p.x0, dy = ypt(t) - p.y0;
    // Rotates the global offset back into the parent's frame, narrowing only after the large
    // origin has been subtracted. At 90 degrees the offset (-10, 0) becomes local (0, 10).
    const float xl = static_cast<float>(dx * c + dy * s), yl = static_cast<float>(-dx * s + dy * c);
    bool done = false;
    for (int i = 1; i <= p.nact && !done; ++i) {
      // The small term inside ref_dist adds about 3e-8 at zero distance, well under this limit, so
      // an exact hit still counts as on the centre.
      if (ref_dist(p.xc(i) - xl, p.yc(i) - yl) < 0.001f) {
        idx(1, t) = 1; idx(2, t) = i; wgt(1, t) = 1.0f;
        done = true;
      }
    }
    for (int i = 1; i <= p.nact && !done; ++i) {
      if (!anchor[i]) continue;
      const int n = p.c2c(1, i), e = p.c2c(2, i), ne = p.c2c(1, e);
      // The four corners must be active cells. A ghost or a 0 among them rejects the block and
      // leaves the target to later rules.
      if (n < 1 || n > p.nact || e > p.nact || ne > p.nact) continue;
      // Both spans must be positive because they are divisors below. Writing the test as a negated
      // comparison also turns away NaN centres.
      if (!(p.xc(e) > p.xc(i)) || !(p.yc(n) > p.yc(i))) continue;
      if (p.xc(i) <= xl + 1.0e-15f && p.yc(i) <= yl + 1.0e-15f && p.xc(e) >= xl - 1.0e-15f &&
          p.yc(n) >= yl - 1.0e-15f) {
        // Bilinear weights, with a the fraction of the way east and b north. The corners run i, e,
        // ne, n, counter-clockwise from the lower left. For a = 0.25 and b = 0.5 the weights are
        // 0.375, 0.125, 0.125, 0.375, which sum to 1.
        const float a = (xl - p.xc(i)) / (p.xc(e) - p.xc(i));
        const float b = (yl - p.yc(i)) / (p.yc(n) - p.yc(i));
        idx(1, t) = 4; idx(2, t) = i; idx(3, t) = e; idx(4, t) = ne; idx(5, t) = n;
        wgt(1, t) = (1.0f - a) * (1.0f - b); wgt(2, t) = a * (1.0f - b);
        wgt(3, t) = a * b; wgt(4, t) = (1.0f - a) * b;
        done = true;
      }
    }
    for (int i = 1; i <= p.nact && !done; ++i) {
      // The host is the lowest-numbered active cell whose box holds the target. Doubling the
      // offset compares it with the full cell size, and the tolerance lets points on the box's
      // edge count.
      if (!(2.0f * std::fabs(p.xc(i) - xl) <= p.dxc(i) + 1.0e-5f &&
            2.0f * std::fabs(p.yc(i) - yl) <= p.dyc(i) + 1.0e-5f))
        continue;
      for (int j = 1; j <= p.nfc(i) && !done; ++j) {
        // Each fan triangle joins the host's centre to two neighbours on consecutive faces, and
        // the last face pairs with the first. Five faces give the pairs 1-2, 2-3, 3-4, 4-5 and
        // 5-1.
        const int a = p.c2c(j, i), b = p.c2c(j < p.nfc(i) ? j + 1 : 1, i);
        if (a < 1 || b < 1 || a > p.nact || b > p.nact) continue;
        const float xt[3] = {p.xc(i), p.xc(a), p.xc(b)}, yt[3] = {p.yc(i), p.yc(a), p.yc(b)};
        if (!GEO_PT_IN_TRI(xl, yl, xt, yt)) continue;
        float w[3];
        INTERP_COEF_TRI(xl, yl, xt, yt, w);
        idx(1, t) = 3; idx(2, t) = i; idx(3, t) = a; idx(4, t) = b;
        for (int k = 1; k <= 3; ++k) wgt(k, t) = w[k - 1];
        done = true;
      }
      break;  // only the first host cell is tried
    }
    if (done) continue;
    // Ghosts are left out of the nearest search, so the fallback cell is active, or 0 when the
    // parent has no active cells.
    float best = 1.0e20f;
    int kb = 0;
    for (int i = 1; i <= p.nact; ++i) {
      const float d = ref_dist(p.xc(i) - xl, p.yc(i) - yl);
      if (d < best) { best = d; kb = i; }
    }
    idx(2, t) = kb;
    wgt(1, t) = ref_taper(best, dmax);
  }
}

// ---- fixtures ------------------------------------------------------------------------

// A mesh of (mx+1) x (my+1) nodes at spacing h from (xo, yo), each square
// split along alternating diagonals; `jitter` moves inner nodes at random.
struct Mesh {
  int ne = 0, nn = 0;
  Array1<double> x, y;
  Array2<int> elem;
};

// jitter is a fraction of h. Nodes on the rim stay put, so the outline remains an exact rectangle
// and targets drawn within it are covered.
Mesh square_mesh(int mx, int my, double xo, double yo, double h, double jitter, unsigned seed) {
  Mesh m;
  m.nn = (mx + 1) * (my + 1);
  m.x.assign(m.nn);
  m.y.assign(m.nn);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-jitter, jitter);
  // Nodes are numbered from 1, row by row: on a 2 x 2 mesh, node(1, 1) is 1 * 3 + 1 + 1 = 5.
  auto node = [&](int i, int j) { return j * (mx + 1) + i + 1; };
  for (int j = 0; j <= my; ++j)
    for (int i = 0; i <= mx; ++i) {
      const bool inner = i > 0 && j > 0 && i < mx && j < my;
      m.x(node(i, j)) = xo + h * i + (inner ? u(rng) * h : 0.0);
      m.y(node(i, j)) = yo + h * j + (inner ? u(rng) * h : 0.0);
    }
  m.ne = 2 * mx * my;
  m.elem.assign(3, m.ne);
  int e = 0;
  for (int j = 0; j < my; ++j)
    for (int i = 0; i < mx; ++i) {
      const int a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1), d = node(i, j + 1);
      const bool flip = (i + j) % 2 == 1;
      ++e;
      // An unflipped square gives a-b-c and a-c-d, a flipped one a-b-d and b-c-d. Both splits keep
      // the nodes counter-clockwise.
      m.elem(1, e) = a; m.elem(2, e) = b; m.elem(3, e) = flip ? d : c;
      ++e;
      m.elem(1, e) = flip ? b : a; m.elem(2, e) = c; m.elem(3, e) = d;
    }
  return m;
}

// A Cartesian parent of mx x my cells of size h (centre of cell (1,1) at the
// local origin), `active(i, j)` choosing the cells; every face towards an
// inactive or missing cell gets its own ghost. Faces are N, E, S, W.
template <class A>
Parent cartesian_parent(int mx, int my, float h, double x0, double y0, float angle, A active) {
  Parent p;
  p.x0 = x0; p.y0 = y0; p.angle = angle;
  // The id table has a border one cell wide that stays 0, so neighbour lookups from the rim need
  // no range check and read as missing.
  std::vector<int> id((mx + 2) * (my + 2), 0);
  auto at = [&](int i, int j) -> int& { return id[j * (mx + 2) + i]; };
  for (int j = 1; j <= my; ++j)
    for (int i = 1; i <= mx; ++i)
      if (active(i, j)) at(i, j) = ++p.nact;
  // Ghosts are counted first because the arrays are sized once, before any cell is filled. A hole
  // between two active cells adds one ghost for each face looking into it, so several ghosts may
  // share a centre.
  int nghost = 0;
  for (int j = 1; j <= my; ++j)
    for (int i = 1; i <= mx; ++i)
      if (at(i, j) > 0)
        nghost += (at(i, j + 1) == 0) + (at(i + 1, j) == 0) + (at(i, j - 1) == 0) +
                  (at(i - 1, j) == 0);
  p.ntot = p.nact + nghost;
  p.xc.assign(p.ntot); p.yc.assign(p.ntot); p.dxc.assign(p.ntot, h); p.dyc.assign(p.ntot, h);
  p.c2c.assign(4, p.ntot, 0); p.fdir.assign(4, p.ntot, 0); p.nfc.assign(p.ntot, 0);
  int g = p.nact;
  const int di[4] = {0, 1, 0, -1}, dj[4] = {1, 0, -1, 0};
  for (int j = 1; j <= my; ++j)
    for (int i = 1; i <= mx; ++i) {
      const int c = at(i, j);
      if (c == 0) continue;
      p.xc(c) = h * (i - 1); p.yc(c) = h * (j - 1); p.nfc(c) = 4;
      for (int k = 0; k < 4; ++k) {
        int nb = at(i + di[k], j + dj[k]);
        if (nb == 0) {
          nb = ++g;
          p.xc(nb) = h * (i - 1 + di[k]); p.yc(nb) = h * (j - 1 + dj[k]);
          // The ghost's single face points back at its cell, in the opposite direction: for an
          // east ghost k is 1, and (1 + 2) % 4 + 1 = 4, west.
          p.nfc(nb) = 1; p.c2c(1, nb) = c; p.fdir(1, nb) = (k + 2) % 4 + 1;
        }
        p.c2c(k + 1, c) = nb;
        p.fdir(k + 1, c) = k + 1;
      }
    }
  return p;
}

// The target count comes from xt, so yt must be at least as long.
void parent_recipes(const Parent& p, const Array1<double>& xt, const Array1<double>& yt,
                    float dmax, Array2<int>& idx, Array2<float>& wgt) {
  INTERP_COEF_TRI2CELL(p.nact, p.ntot, p.nfmax, p.x0, p.y0, p.angle, p.xc, p.yc, p.dxc, p.dyc,
                       p.c2c, p.fdir, p.nfc, static_cast<int>(xt.size()), xt, yt, dmax, idx, wgt);
}

// Shapes are compared first, so memcmp reads the same number of bytes from both. Comparing bytes
// is stricter than ==: 0.0 and -0.0 differ.
template <class T>
bool bitwise_equal(const Array2<T>& a, const Array2<T>& b) {
  return a.n1() == b.n1() && a.n2() == b.n2() &&
         std::memcmp(a.data(), b.data(), a.n1() * a.n2() * sizeof(T)) == 0;
}

// Evaluates a recipe on a field given by source number. The loop length is idx(1, t), so an
// outside recipe with count 0 gives 0 and its tapered weight is not used.
template <class F>
double apply(const Array2<int>& idx, const Array2<float>& wgt, int t, F value) {
  double s = 0.0;
  for (int k = 1; k <= idx(1, t); ++k) s += wgt(k, t) * value(idx(k + 1, t));
  return s;
}

// ---- tests ----------------------------------------------------------------------------

TEST(BoundaryInterp, TriangleWeightsAreBarycentric) {
  const float xt[3] = {0, 2, 0}, yt[3] = {0, 0, 2};
  float w[3];
  INTERP_COEF_TRI(0.5f, 0.5f, xt, yt, w);
  EXPECT_FLOAT_EQ(w[0], 0.5f);
  EXPECT_FLOAT_EQ(w[1], 0.25f);
  EXPECT_FLOAT_EQ(w[2], 0.25f);
  const float xd[3] = {1, 1, 1}, yd[3] = {0, 1, 2};  // no area: impossible weights
  EXPECT_FATAL(INTERP_COEF_TRI(1.0f, 1.0f, xd, yd, w),
               "Problem calculating interpolation coefficients");
}

TEST(BoundaryInterp, MeshRecipesReproduceALinearField) {
  // A jittered mesh in map coordinates (UTM-like magnitudes).
  const Mesh m = square_mesh(6, 5, 512000.0, 4180000.0, 250.0, 0.2, 7);
  auto f = [](double x, double y) { return 3.0 + 2.0e-3 * (x - 512000.0) - 1.5e-3 * (y - 4180000.0); };
  std::mt19937 rng(3);
  // These ranges match the mesh exactly, 6 x 250 by 5 x 250, so each target should find an
  // element.
  std::uniform_real_distribution<double> ux(512000.0, 512000.0 + 1500.0), uy(4180000.0, 4181250.0);
  const int n = 200;
  Array1<double> xt(n), yt(n);
  for (int t = 1; t <= n; ++t) { xt(t) = ux(rng); yt(t) = uy(rng); }
  Array2<int> idx;
  Array2<float> wgt;
  INTERP_COEF_TRI2PTS(m.ne, m.nn, m.x, m.y, m.elem, n, xt, yt, 1.0e6f, idx, wgt);
  for (int t = 1; t <= n; ++t) {
    ASSERT_EQ(idx(1, t), 3) << "target " << t;
    const double v = apply(idx, wgt, t, [&](int k) { return f(m.x(k), m.y(k)); });
    EXPECT_NEAR(v, f(xt(t), yt(t)), 2.0e-4) << "target " << t;
  }
}

TEST(BoundaryInterp, MeshTargetsOnSharedNodesAndEdgesTakeTheLowestElement) {
  const Mesh m = square_mesh(2, 2, 0.0, 0.0, 10.0, 0.0, 1);
  // Node 5 (10, 10) is shared by elements 1, 2, 3, 6, 7, 8 ... the lowest wins.
  Array1<double> xt(2), yt(2);
  xt(1) = 10.0; yt(1) = 10.0;
  xt(2) = 15.0; yt(2) = 0.0;  // on the bottom edge of element 3 only
  Array2<int> idx;
  Array2<float> wgt;
  INTERP_COEF_TRI2PTS(m.ne, m.nn, m.x, m.y, m.elem, 2, xt, yt, 1.0e6f, idx, wgt);
  // The scan gives element 1 with nodes 1, 2 and 5, so the whole weight should sit in the third
  // slot.
  int lowest = 0;
  for (int e = 1; e <= m.ne && lowest == 0; ++e)
    for (int v = 1; v <= 3; ++v)
      if (m.elem(v, e) == 5) lowest = e;
  ASSERT_EQ(idx(1, 1), 3);
  EXPECT_EQ(idx(2, 1), m.elem(1, lowest));
  for (int v = 1; v <= 3; ++v)
    EXPECT_NEAR(wgt(v, 1), idx(v + 1, 1) == 5 ? 1.0f : 0.0f, 1.0e-6f);
  ASSERT_EQ(idx(1, 2), 3);
  // Element 3 has nodes 2, 3 and 5, and the target halves its bottom edge: 0.5 * 10 + 0.5 * 20 + 0
  // * 10 = 15.
  EXPECT_NEAR(apply(idx, wgt, 2, [&](int k) { return m.x(k); }), 15.0, 1.0e-5);
}

TEST(BoundaryInterp, OutsideMeshTargetsTaperWithDistance) {
  const Mesh m = square_mesh(2, 2, 0.0, 0.0, 10.0, 0.0, 1);
  const float dmax = 400.0f;
  // Nearest node of all three targets: node 3 at (20, 0).
  Array1<double> xt(3), yt(3);
  xt(1) = 20.0 + 0.25 * dmax; yt(1) = 0.0;
  xt(2) = 20.0 + dmax; yt(2) = 0.0;
  xt(3) = 20.0; yt(3) = -5.0 * dmax;
  Array2<int> idx;
  Array2<float> wgt;
  INTERP_COEF_TRI2PTS(m.ne, m.nn, m.x, m.y, m.elem, 3, xt, yt, dmax, idx, wgt);
  for (int t = 1; t <= 3; ++t) {
    EXPECT_EQ(idx(1, t), 0);
    EXPECT_EQ(idx(2, t), 3);
    EXPECT_EQ(idx(3, t), 0);
  }
  // A distance of 100 against 400 gives an angle of pi / 4, hence 0.5 + 0.5 * 0.7071 = 0.8536.
  EXPECT_NEAR(wgt(1, 1), 0.8536f, 1.0e-4f);
  EXPECT_EQ(wgt(1, 2), 0.0f);
  EXPECT_EQ(wgt(1, 3), 0.0f);
  // The database reader's taper distance keeps the full weight.
  INTERP_COEF_TRI2PTS(m.ne, m.nn, m.x, m.y, m.elem, 3, xt, yt, 1.0e20f, idx, wgt);
  // 2000 against 1e20 makes an angle so small that its cosine rounds to exactly 1, which allows an
  // exact comparison.
  EXPECT_EQ(wgt(1, 3), 1.0f);
  // No nodes at all: node 0, weight 0.
  Array1<double> none;
  Array2<int> noelem;
  INTERP_COEF_TRI2PTS(0, 0, none, none, noelem, 3, xt, yt, dmax, idx, wgt);
  EXPECT_EQ(idx(2, 1), 0);
  EXPECT_EQ(wgt(1, 1), 0.0f);
}

TEST(BoundaryInterp, ParentRotatedBy90DegreesReproducesALinearField) {
  const double x0 = 431000.0, y0 = 3720000.0;
  const Parent p = cartesian_parent(5, 4, 10.0f, x0, y0, 90.0f, [](int, int) { return true; });
  // The local x axis points north: global (x0, y0 + 10) is local (10, 0), the
  // centre of cell 2.
  Array1<double> xt(1, x0), yt(1, y0 + 10.0);
  Array2<int> idx;
  Array2<float> wgt;
  parent_recipes(p, xt, yt, 1.0e6f, idx, wgt);
  EXPECT_EQ(idx(1, 1), 1);
  EXPECT_EQ(idx(2, 1), 2);
  EXPECT_EQ(wgt(1, 1), 1.0f);

  auto gx = [&](int c) { return x0 - p.yc(c); };  // local (x, y) -> global (x0 - y, y0 + x)
  auto gy = [&](int c) { return y0 + p.xc(c); };
  auto f = [&](double x, double y) { return 1.0 + 0.02 * (x - x0) + 0.05 * (y - y0); };
  std::mt19937 rng(11);
  // The ranges span the centres of the 5 x 4 cells, not their outer halves, so each target lies in
  // a block of four active cells.
  std::uniform_real_distribution<double> ul(0.0, 40.0), uw(0.0, 30.0);
  const int n = 100;
  xt.assign(n);
  yt.assign(n);
  for (int t = 1; t <= n; ++t) {
    const double lx = ul(rng), ly = uw(rng);
    xt(t) = x0 - ly;
    yt(t) = y0 + lx;
  }
  parent_recipes(p, xt, yt, 1.0e6f, idx, wgt);
  for (int t = 1; t <= n; ++t) {
    ASSERT_EQ(idx(1, t), 4) << "target " << t;
    const double v = apply(idx, wgt, t, [&](int c) { return f(gx(c), gy(c)); });
    EXPECT_NEAR(v, f(xt(t), yt(t)), 1.0e-4) << "target " << t;
  }
}

TEST(BoundaryInterp, ParentFanTrianglesCoverATelescopingTransition) {
  // Cell 1 (20 x 20, centre (10, 10)) has two finer east neighbours 2 and 3
  // (10 x 10, centres (25, 5) and (25, 15)); ghosts 4.. close every other face.
  Parent p;
  p.nact = 3; p.ntot = 10; p.nfmax = 5; p.angle = 90.0f; p.x0 = 100.0; p.y0 = 200.0;
  p.xc.assign(p.ntot); p.yc.assign(p.ntot); p.dxc.assign(p.ntot, 10.0f); p.dyc.assign(p.ntot, 10.0f);
  p.c2c.assign(5, p.ntot, 0); p.fdir.assign(5, p.ntot, 0); p.nfc.assign(p.ntot, 0);
  p.xc(1) = 10; p.yc(1) = 10; p.dxc(1) = 20; p.dyc(1) = 20;
  p.xc(2) = 25; p.yc(2) = 5;
  p.xc(3) = 25; p.yc(3) = 15;
  auto faces = [&](int c, std::vector<std::pair<int, int>> f) {
    p.nfc(c) = static_cast<int>(f.size());
    for (std::size_t k = 0; k < f.size(); ++k) {
      p.c2c(k + 1, c) = f[k].first;
      p.fdir(k + 1, c) = f[k].second;
    }
  };
  // Cell 1's two east faces bar it from anchoring a block. Of its fan pairs only 2-3 has two
  // active cells, since the others involve a ghost.
  faces(1, {{4, 1}, {2, 2}, {3, 2}, {5, 3}, {6, 4}});
  faces(2, {{3, 1}, {7, 2}, {8, 3}, {1, 4}});
  faces(3, {{9, 1}, {10, 2}, {2, 3}, {1, 4}});
  auto f = [](double lx, double ly) { return 2.0 - 0.3 * lx + 0.7 * ly; };
  // Local targets: three inside the fan triangle (1, 2, 3), one in cell 1's
  // outer part (outside rule, nearest cell 1).
  const double loc[4][2] = {{20, 10}, {19, 9}, {15, 11}, {2, 18}};
  Array1<double> xt(4), yt(4);
  for (int t = 1; t <= 4; ++t) {
    xt(t) = p.x0 - loc[t - 1][1];
    yt(t) = p.y0 + loc[t - 1][0];
  }
  Array2<int> idx;
  Array2<float> wgt;
  parent_recipes(p, xt, yt, 1.0e6f, idx, wgt);
  for (int t = 1; t <= 3; ++t) {
    ASSERT_EQ(idx(1, t), 3) << "target " << t;
    EXPECT_EQ(idx(2, t), 1);
    EXPECT_EQ(idx(3, t), 2);
    EXPECT_EQ(idx(4, t), 3);
    // For the target (20, 10) the three weights are 1/3 each; the field is 6, -2 and 5 at the
    // cells, and the mean 3 equals 2 - 6 + 7.
    const double v = apply(idx, wgt, t, [&](int c) { return f(p.xc(c), p.yc(c)); });
    EXPECT_NEAR(v, f(loc[t - 1][0], loc[t - 1][1]), 1.0e-4) << "target " << t;
  }
  EXPECT_EQ(idx(1, 4), 0);
  EXPECT_EQ(idx(2, 4), 1);
  // A 0 in place of the neighbour 2 drops the triangles through it instead
  // of reading cell 0: the targets fall to the outside rule.
  p.c2c(2, 1) = 0;
  parent_recipes(p, xt, yt, 1.0e6f, idx, wgt);
  // Target 1 also touches the box of cell 2, whose wrapped pair 1-3 would still hold it. Count 0
  // therefore also checks that the search ends with the first host, cell 1.
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(idx(1, t), 0) << "target " << t;
}

TEST(BoundaryInterp, BucketedMeshRecipesEqualTheFullScan) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Mesh m = square_mesh(40, 30, -73.5, 40.25, 0.01, seed == 1 ? 0.0 : 0.3, seed);
    // A duplicate of node 7 (ties in the nearest search go to the lower number).
    m.nn += 1;
    m.x.vec().push_back(m.x(7));
    m.y.vec().push_back(m.y(7));
    if (seed == 3) {
      // One element over the whole mesh, numbered last: it takes only the
      // targets no other element holds.
      const double cx[3] = {-74.0, -72.5, -73.3}, cy[3] = {40.0, 40.1, 41.0};
      for (int v = 0; v < 3; ++v) { m.x.vec().push_back(cx[v]); m.y.vec().push_back(cy[v]); }
      Array2<int> e2(3, m.ne + 1);
      for (int e = 1; e <= m.ne; ++e)
        for (int v = 1; v <= 3; ++v) e2(v, e) = m.elem(v, e);
      m.ne += 1;
      // m.nn still holds the old count here, so m.nn + v numbers the three nodes just appended. It
      // must be raised only after this loop.
      for (int v = 1; v <= 3; ++v) e2(v, m.ne) = m.nn + v;
      m.nn += 3;
      m.elem = e2;
    }
    std::mt19937 rng(seed);
    // The ranges reach 0.1 past the mesh on each side, so random targets exercise both the element
    // search and the nearest-node search.
    std::uniform_real_distribution<double> ux(-73.6, -73.0), uy(40.15, 40.65), u01(0.0, 1.0);
    std::vector<double> tx, ty;
    for (int k = 0; k < 400; ++k) { tx.push_back(ux(rng)); ty.push_back(uy(rng)); }
    for (int k = 1; k <= m.nn; k += 13) { tx.push_back(m.x(k)); ty.push_back(m.y(k)); }
    for (int e = 1; e <= m.ne; e += 17) {  // on edges
      const double a = u01(rng);
      tx.push_back(a * m.x(m.elem(1, e)) + (1 - a) * m.x(m.elem(2, e)));
      ty.push_back(a * m.y(m.elem(1, e)) + (1 - a) * m.y(m.elem(2, e)));
    }
    tx.push_back(100.0); ty.push_back(-50.0);  // far away
    const int n = static_cast<int>(tx.size());
    Array1<double> xt(n), yt(n);
    for (int t = 1; t <= n; ++t) { xt(t) = tx[t - 1]; yt(t) = ty[t - 1]; }
    Array2<int> idx, ridx;
    Array2<float> wgt, rwgt;
    INTERP_COEF_TRI2PTS(m.ne, m.nn, m.x, m.y, m.elem, n, xt, yt, 0.05f, idx, wgt);
    ref_tri2pts(m.ne, m.nn, m.x, m.y, m.elem, n, xt, yt, 0.05f, ridx, rwgt);
    EXPECT_TRUE(bitwise_equal(idx, ridx)) << "seed " << seed;
    EXPECT_TRUE(bitwise_equal(wgt, rwgt)) << "seed " << seed;
    int inside = 0, outside = 0;
    for (int t = 1; t <= n; ++t) (idx(1, t) == 3 ? inside : outside)++;
    EXPECT_GT(inside, 100);
    // With seed 3 the large element takes in much of the surroundings, so only some outside target
    // is required; the far one at (100, -50) provides it.
    EXPECT_GT(outside, seed == 3 ? 0 : 50);
  }
}

TEST(BoundaryInterp, BucketedParentRecipesEqualTheFullScan) {
  for (unsigned seed : {1u, 2u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    std::vector<int> hole(60 * 40);
    for (auto& h : hole) h = u01(rng) < 0.15;
    const Parent p = cartesian_parent(60, 40, 5.0f, 620000.0, 4100000.0, 30.0f,
                                      [&](int i, int j) { return !hole[(j - 1) * 60 + i - 1]; });
    const float theta = p.angle * 0.017453292f;
    const double s = std::sin(theta), c = std::cos(theta);
    std::vector<double> tx, ty;
    // The inverse of the rotation in ref_tri2cell, built from the same float theta, so points
    // placed on local centres come back within the 0.001 limit of the centre rule.
    auto add_local = [&](double lx, double ly) {
      tx.push_back(p.x0 + lx * c - ly * s);
      ty.push_back(p.y0 + lx * s + ly * c);
    };
    std::uniform_real_distribution<double> ux(-20.0, 320.0), uy(-20.0, 220.0);
    for (int k = 0; k < 600; ++k) add_local(ux(rng), uy(rng));
    for (int i = 1; i <= p.nact; i += 37) add_local(p.xc(i), p.yc(i));           // centres
    // Half a cell east of a centre lies on the line joining two centres, the side shared by the
    // blocks above and below, where both builders must settle on the same one.
    for (int i = 1; i <= p.nact; i += 41) add_local(p.xc(i) + 2.5, p.yc(i));     // block lines
    for (int i = 1; i <= p.nact; i += 43) add_local(p.xc(i) + 2.5, p.yc(i) + 2.5);  // box corners
    const int n = static_cast<int>(tx.size());
    Array1<double> xt(n), yt(n);
    for (int t = 1; t <= n; ++t) { xt(t) = tx[t - 1]; yt(t) = ty[t - 1]; }
    Array2<int> idx, ridx;
    Array2<float> wgt, rwgt;
    parent_recipes(p, xt, yt, 30.0f, idx, wgt);
    ref_tri2cell(p, n, xt, yt, 30.0f, ridx, rwgt);
    EXPECT_TRUE(bitwise_equal(idx, ridx)) << "seed " << seed;
    EXPECT_TRUE(bitwise_equal(wgt, rwgt)) << "seed " << seed;
    // Indexed by the recipe's count. The minimums below make sure each of the four rules was
    // really exercised, so equality is not won on one easy case.
    int count[5] = {0, 0, 0, 0, 0};
    for (int t = 1; t <= n; ++t) count[idx(1, t)]++;
    EXPECT_GT(count[0], 20);
    EXPECT_GT(count[1], 10);
    EXPECT_GT(count[3], 10);
    EXPECT_GT(count[4], 100);
  }
}

TEST(BoundaryInterp, ListVariantsTreatTheListedCellsOfAnotherGrid) {
  // Target grid rotated by 45 degrees; its listed cells carried to the
  // global frame give the same recipes as the point builders.
  const Parent p = cartesian_parent(8, 8, 10.0f, 1000.0, 2000.0, 0.0f, [](int, int) { return true; });
  const Mesh m = square_mesh(8, 8, 1000.0, 2000.0, 10.0, 0.0, 1);
  const int ntc = 6;
  Array1<float> xtc(ntc), ytc(ntc);
  for (int k = 1; k <= ntc; ++k) { xtc(k) = 7.0f * k; ytc(k) = 3.0f * k - 9.0f; }
  Array1<int> list(3);
  // Out of order on purpose of coverage: column k of a list recipe belongs to cell list(k), not to
  // cell k.
  list(1) = 5; list(2) = 2; list(3) = 6;
  const float theta = 45.0f * 0.017453292f;
  const double st = std::sin(theta), ct = std::cos(theta);
  Array1<double> xt(3), yt(3);
  for (int k = 1; k <= 3; ++k) {
    // Rotates by 45 degrees and then shifts. Cell 5 at local (35, 6) lands near (1030.5, 2034.0),
    // inside both parent and mesh.
    xt(k) = 1010.0 + xtc(list(k)) * ct - ytc(list(k)) * st;
    yt(k) = 2005.0 + xtc(list(k)) * st + ytc(list(k)) * ct;
  }
  Array2<int> idx, lidx;
  Array2<float> wgt, lwgt;
  parent_recipes(p, xt, yt, 50.0f, idx, wgt);
  INTERP_COEF_TRI2CELL_LIST(p.nact, p.ntot, p.nfmax, p.x0, p.y0, p.angle, p.xc, p.yc, p.dxc,
                            p.dyc, p.c2c, p.fdir, p.nfc, ntc, 1010.0, 2005.0, 45.0f, xtc, ytc,
                            50.0f, 3, list, lidx, lwgt);
  EXPECT_TRUE(bitwise_equal(idx, lidx));
  EXPECT_TRUE(bitwise_equal(wgt, lwgt));

  INTERP_COEF_TRI2PTS(m.ne, m.nn, m.x, m.y, m.elem, 3, xt, yt, 50.0f, idx, wgt);
  INTERP_COEF_TRI2PTS_LIST(m.ne, m.nn, m.x, m.y, m.elem, ntc, 1010.0, 2005.0, 45.0f, xtc, ytc,
                           50.0f, 3, list, lidx, lwgt);
  // The list variant on a mesh returns five index rows and four weight rows, as for a cell parent,
  // where the point builder has four and three. The extra row must be 0, so the arrays are
  // compared entry by entry.
  ASSERT_EQ(lidx.n1(), 5u);
  for (int k = 1; k <= 3; ++k) {
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(lidx(s, k), idx(s, k));
    EXPECT_EQ(lidx(5, k), 0);
    for (int s = 1; s <= 3; ++s) EXPECT_NEAR(lwgt(s, k), wgt(s, k), 1.0e-6f);
    EXPECT_EQ(lwgt(4, k), 0.0f);
  }
}

}  // namespace
}  // namespace vrx::test
