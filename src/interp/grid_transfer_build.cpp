// Builders of the coefficients between the flow grid and the wave lattice.
//
// Each stage takes the lowest-numbered source that passes its test. Bucket
// grids over padded source boxes hand the candidates out in ascending number
// (flow to lattice); the lattice's ascending coordinates give the candidates
// by binary search (lattice to flow). The tests themselves are the plain
// single-precision expressions, so the result equals a scan over all sources.
#include "interp/grid_transfer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "grid/geometry.h"
#include "interp/boundary_interp.h"
#include "interp/bucket_grid.h"

namespace vrx {

using interp_detail::BucketGrid;
using interp_detail::carry_between_frames;
using interp_detail::transfer_distance;

namespace {

// Starting distance and search limit of the nearest-source searches: far above any distance
// between grid coordinates, yet finite in single precision.
constexpr float kFar = 1.0e20f;

// Padding of a box so that it holds every point a single-precision test near
// the box can accept.
inline float transfer_pad(float lo, float hi, float rel) {
  // With lo 1000, hi 1010 and rel 1e-3 the pad is 0.01 + 0.0101, about 0.02. The middle term grows
  // with the coordinate because float rounding does; the last keeps the pad above zero at the
  // origin.
  return rel * (hi - lo) + 1.0e-5f * std::max(std::fabs(lo), std::fabs(hi)) + 1.0e-30f;
}

// Tolerance handed to the nearest searches, scaled to the largest absolute coordinate among the
// grid's corners and the point. At a coordinate of 50000 it is 0.5.
float transfer_search_slack(const BucketGrid& g, float x, float y) {
  const float m = std::max({std::fabs(g.x0()), std::fabs(g.y0()),
                            std::fabs(g.x0() + g.nx() * g.bw()),
                            std::fabs(g.y0() + g.ny() * g.bh()), std::fabs(x), std::fabs(y)});
  return 1.0e-5f * m;
}

void check_dext(float dext) {
  // The negated comparison turns away NaN as well as zero and negative values; the taper divides
  // by dext.
  if (!(dext > 0.0f))
    DIAG_ERROR("Interpolation extrapolation distance must be positive",
               "dext = " + free_real(dext));
}

void progress_line(double pct) {
  std::cout << "  Percent complete: " << fmt_F(pct, 6, 2) << '\n' << std::flush;
}

// Runs body(k) for k = 1..n in parallel, in blocks that end at the multiples
// of `every`; after each such block the calling thread prints the progress.
template <class F>
void build_with_progress(long n, long every, bool closing, F&& body) {
  // With n = 120000 and every = 50000 the blocks are 1..50000, 50001..100000 and 100001..120000,
  // with lines at 41.67 and 83.33 percent. The parallel loop ends before a line is printed, so the
  // output is not interleaved. The body runs concurrently for different k and must write only to
  // what belongs to its own k.
  for (long s = 1; s <= n;) {
    const long e = std::min(n, (s / every + 1) * every);
#pragma omp parallel for schedule(dynamic, 256) if (e - s >= 1024)
    for (long k = s; k <= e; ++k) body(k);
    if (e % every == 0) progress_line(100.0 * static_cast<double>(e) / static_cast<double>(n));
    s = e + 1;
  }
  if (closing) progress_line(100.0);
}

// Each centre enters as a box of zero size, its lower and upper bounds being the same vector. Such
// a grid serves nearest searches, not tests of which box holds a point.
BucketGrid transfer_point_grid(int n, const std::vector<float>& x, const std::vector<float>& y) {
  BucketGrid g;
  g.build(n, x, x, y, y);
  return g;
}

// idx needs one row more than wgt because its first row holds the kind. nmin is the largest fixed
// stencil of the caller, 4 for blocks of cells and 3 for triangles. The builders write their
// columns without any further bounds check, so this has to run first.
void check_sizes(const Array2<int>& idx, const Array2<float>& wgt, long npts, int nmin) {
  if (static_cast<long>(idx.n2()) != npts || static_cast<long>(wgt.n2()) != npts ||
      idx.n1() != wgt.n1() + 1 || static_cast<int>(wgt.n1()) < nmin)
    DIAG_ERROR("Interpolation coefficient arrays do not fit the lattice",
               "slots " + free_int(static_cast<long long>(wgt.n1())) + ", points " +
                   free_int(npts));
}

// Lattice points in the flow grid's frame, p = i + nx (j-1).
void lattice_in_flow_frame(int nx, int ny, double x0w, double y0w, float angw,
                           const Array1<float>& xw, const Array1<float>& yw, double x0f,
                           double y0f, float angf, std::vector<float>& px,
                           std::vector<float>& py) {
  const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  px.resize(n);
  py.resize(n);
#pragma omp parallel for schedule(static) if (n >= 4096)
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      // This index starts at 0, while the builders number the lattice points from 1 and therefore
      // read px[p - 1]. With nx = 10, point (3, 2) is stored at 12 and is p = 13.
      const std::size_t p = static_cast<std::size_t>(j - 1) * nx + (i - 1);
      carry_between_frames(x0w, y0w, angw, x0f, y0f, angf, xw(i), yw(j), px[p], py[p]);
    }
}

// The centres of c, E, NE and N span a rectangle: the bilinear weights of a
// block are exact only then. Where cells of two sizes meet, the four centres
// form a skewed quadrilateral; its points go to the triangle stage.
bool is_rectangle(const Array1<float>& x, const Array1<float>& y, const Array1<float>& dxc,
                  const Array1<float>& dyc, int c, int e, int ne, int n) {
  // Where a cell of height 10 meets cells of height 5, the centres across the face differ by 2.5
  // in y, far above a tolerance of at most 0.01, and the block is refused.
  const float tx = 1.0e-3f * std::min(std::fabs(dxc(c)), std::fabs(dxc(e)));
  const float ty = 1.0e-3f * std::min(std::fabs(dyc(c)), std::fabs(dyc(n)));
  return std::fabs(x(n) - x(c)) <= tx && std::fabs(x(ne) - x(e)) <= tx &&
         std::fabs(y(e) - y(c)) <= ty && std::fabs(y(ne) - y(n)) <= ty;
}

// Number of faces of cell c that point in direction dir; the callers use 1 for north and 2 for
// east. A count above one means that several neighbours share that side. Faces count whether or
// not there is a cell behind them, so callers test c2c separately.
int transfer_count_dir(const Array2<int>& fdir, const Array1<int>& nfc, int nmaxf, int c, int dir) {
  int n = 0;
  for (int k = 1; k <= std::min(nfc(c), nmaxf); ++k)
    if (fdir(k, c) == dir) ++n;
  return n;
}

// The fan triangle of cell c (c and two of its neighbours in turn) that
// holds the point (px, py): true with the two neighbours in tp, tq.
bool fan_triangle(int c, float px, float py, const Array1<float>& x, const Array1<float>& y,
                  const Array1<int>& nfc, const Array2<int>& c2c, int nmaxf, int na, int& tp,
                  int& tq) {
  // The pairs follow the face list and close the ring: four faces give (1,2), (2,3), (3,4) and
  // (4,1). This covers the surroundings of the cell only if the faces are listed in order around
  // it. The first triangle that holds the point wins.
  const int nf = std::min(nfc(c), nmaxf);
  for (int k = 1; k <= nf; ++k) {
    const int pp = c2c(k, c), qq = c2c(k < nf ? k + 1 : 1, c);
    // A face without a neighbour or with a ghost cell behind it drops both pairs it belongs to, so
    // the triangles span active cells only.
    if (pp < 1 || qq < 1 || pp > na || qq > na) continue;
    const float xt[3] = {x(c), x(pp), x(qq)}, yt[3] = {y(c), y(pp), y(qq)};
    if (GEO_PT_IN_TRI(px, py, xt, yt)) {
      // Set only on success, so a caller that tries several cells in turn is left with the pair of
      // the cell that was accepted.
      tp = pp;
      tq = qq;
      return true;
    }
  }
  return false;
}

// Point p takes the triangle (c, tp, tq) with its barycentric weights.
void store_triangle(int p, int c, int tp, int tq, float px, float py, const Array1<float>& x,
                    const Array1<float>& y, Array2<int>& idx, Array2<float>& wgt) {
  // The vertices are listed in the same order as in idx below, c, tp, tq, so that w[m] belongs to
  // the cell in idx(m + 2, p). A change of order in one place must be made in the other.
  const float xt[3] = {x(c), x(tp), x(tq)}, yt[3] = {y(c), y(tp), y(tq)};
  float w[3];
  INTERP_COEF_TRI(px, py, xt, yt, w);
  idx(1, p) = 3;
  idx(2, p) = c;
  idx(3, p) = tp;
  idx(4, p) = tq;
  for (int m = 0; m < 3; ++m) wgt(m + 1, p) = w[m];
}

}  // namespace

// ---- rectangular cells to the lattice -------------------------------------------

void INTERP_COEF_PTS(int ncells, int ncellsd, int nmaxf, double x0f, double y0f, float angf,
                     const Array1<float>& x, const Array1<float>& y, const Array1<float>& dxc,
                     const Array1<float>& dyc, const Array2<int>& c2c, const Array2<int>& fdir,
                     const Array1<int>& nfc, int nx, int ny, double x0w, double y0w, float angw,
                     const Array1<float>& xw, const Array1<float>& yw, float dext,
                     const Array1<int>& on_string, Array2<int>& idx, Array2<float>& wgt) {
  // All bucket grids and the point coordinates are prepared before the parallel run at the end.
  // Each lattice point then goes through four stages, coincident centre, block, triangle and
  // extrapolation, and returns from the first that accepts it. It writes only its own column of
  // idx and wgt, so the threads need no locks.
  check_dext(dext);
  const long npts = static_cast<long>(std::max(nx, 0)) * std::max(ny, 0);
  check_sizes(idx, wgt, npts, 4);
  // Cells 1..na are active; na + 1..ncellsd are the ghost cells, which are used only in the last
  // stage.
  const int na = std::clamp(ncells, 0, ncellsd);
  const std::size_t nas = static_cast<std::size_t>(na);
  std::vector<float> px, py;
  lattice_in_flow_frame(nx, ny, x0w, y0w, angw, xw, yw, x0f, y0f, angf, px, py);

  // Block corners: one north and one east face; the east neighbour has one
  // north face with a cell behind it; the four cells are active.
  std::vector<char> corner(nas + 1, 0);
  for (int c = 1; c <= na; ++c) {
    // A single north and a single east face let the code read slot 1 of c2c as the north neighbour
    // and slot 2 as the east one. The block boxes and the block stage repeat that reading without
    // checking it again.
    if (transfer_count_dir(fdir, nfc, nmaxf, c, 1) != 1 || transfer_count_dir(fdir, nfc, nmaxf, c, 2) != 1) continue;
    if (nmaxf < 2) continue;
    const int e = c2c(2, c);
    if (e < 1 || e > ncellsd || transfer_count_dir(fdir, nfc, nmaxf, e, 1) != 1 || !(c2c(1, e) > 0))
      continue;
    const int n = c2c(1, c), ne = c2c(1, e);
    // The east neighbour was allowed to be a ghost cell up to here. All four cells of a block
    // receive weights, so each must be active.
    if (n < 1 || n > na || e > na || ne > na) continue;
    if (!is_rectangle(x, y, dxc, dyc, c, e, ne, n)) continue;
    corner[c] = 1;
  }

  // Candidate boxes: centres (coincident stage), blocks, cell boxes.
  std::vector<float> a(nas, NAN), b(nas, NAN), cc(nas, NAN), d(nas, NAN);
  for (int c = 1; c <= na; ++c) {
    // The half widths equal the tolerance of the coincidence test, one hundredth of the cell size.
    // The box must not be smaller than the test, since a point outside it is never offered to the
    // test. A cell 10 wide at x = 500 gets 0.1 plus a pad of about 0.005.
    const float hx = 0.01f * std::fabs(dxc(c)), hy = 0.01f * std::fabs(dyc(c));
    const float qx = transfer_pad(x(c) - hx, x(c) + hx, 1.0e-3f), qy = transfer_pad(y(c) - hy, y(c) + hy, 1.0e-3f);
    a[c - 1] = x(c) - hx - qx;
    b[c - 1] = x(c) + hx + qx;
    cc[c - 1] = y(c) - hy - qy;
    d[c - 1] = y(c) + hy + qy;
  }
  BucketGrid coincident;
  coincident.build(na, a, b, cc, d);
  // Only the lower x bounds are reset; b, cc and d still hold the coincidence boxes. A NaN in a is
  // thus the only sign that a cell heads no block. The block stage does not look at corner, so it
  // relies on such cells not being offered.
  std::fill(a.begin(), a.end(), NAN);
  for (int c = 1; c <= na; ++c) {
    if (!corner[c]) continue;
    const int n = c2c(1, c), e = c2c(2, c);
    // Cells c, e and n are enough to bound the block, as is_rectangle has already placed the
    // fourth centre at the opposite corner within its tolerance.
    const float x1 = std::min(x(c), x(e)), x2 = std::max(x(c), x(e));
    const float y1 = std::min(y(c), y(n)), y2 = std::max(y(c), y(n));
    a[c - 1] = x1 - transfer_pad(x1, x2, 1.0e-4f);
    b[c - 1] = x2 + transfer_pad(x1, x2, 1.0e-4f);
    cc[c - 1] = y1 - transfer_pad(y1, y2, 1.0e-4f);
    d[c - 1] = y2 + transfer_pad(y1, y2, 1.0e-4f);
  }
  BucketGrid blocks;
  blocks.build(na, a, b, cc, d);
  for (int c = 1; c <= na; ++c) {
    // The 1e-5 is the same allowance as in the cell box test of the triangle stage. Both must
    // change together, or the grid would hold back points that the test accepts.
    const float rx = 0.5f * (std::fabs(dxc(c)) + 1.0e-5f), ry = 0.5f * (std::fabs(dyc(c)) + 1.0e-5f);
    const float qx = transfer_pad(x(c) - rx, x(c) + rx, 1.0e-4f), qy = transfer_pad(y(c) - ry, y(c) + ry, 1.0e-4f);
    a[c - 1] = x(c) - rx - qx;
    b[c - 1] = x(c) + rx + qx;
    cc[c - 1] = y(c) - ry - qy;
    d[c - 1] = y(c) + ry + qy;
  }
  BucketGrid boxes;
  boxes.build(na, a, b, cc, d);
  std::vector<float> cx(nas), cy(nas);
  for (int c = 1; c <= na; ++c) {
    cx[c - 1] = x(c);
    cy[c - 1] = y(c);
  }
  BucketGrid centres = transfer_point_grid(na, cx, cy);
  // The ghost cells have a grid of their own numbered from 1, so a hit g stands for cell na + g.
  // With 900 active cells, hit 7 is cell 907.
  const int ng = std::max(ncellsd - na, 0);
  std::vector<float> gx(static_cast<std::size_t>(ng)), gy(static_cast<std::size_t>(ng));
  for (int g = 1; g <= ng; ++g) {
    gx[g - 1] = x(na + g);
    gy[g - 1] = y(na + g);
  }
  BucketGrid ghosts = transfer_point_grid(ng, gx, gy);

  // Clearing everything first means that the stages fill only the slots they use and the rest of a
  // column stays zero.
  std::fill(idx.data(), idx.data() + idx.n1() * idx.n2(), 0);
  std::fill(wgt.data(), wgt.data() + wgt.n1() * wgt.n2(), 0.0f);

  // Running number k = (i-1) ny + j, lattice point p = i + nx (j-1).
  auto point = [&](long k) {
    // The running number goes fastest along j, the storage number p fastest along i. With nx = 4
    // and ny = 5, k = 7 is i = 2, j = 2 and lands in column p = 6. Mixing the two up would write
    // coefficients to another point's column.
    const int i = static_cast<int>((k - 1) / ny) + 1, j = static_cast<int>((k - 1) % ny) + 1;
    const std::size_t p = static_cast<std::size_t>(j - 1) * nx + i;
    const float xl = px[p - 1], yl = py[p - 1];
    // 1. Coincident with a cell centre.
    const int c1 = coincident.first(xl, yl, [&](int c) {
      return std::fabs(x(c) - xl) <= 0.01f * dxc(c) && std::fabs(y(c) - yl) <= 0.01f * dyc(c);
    });
    if (c1 > 0) {
      idx(1, p) = 1;
      idx(2, p) = c1;
      wgt(1, p) = 1.0f;
      return;
    }
    // 2. In the block of a corner cell.
    const int c2 = blocks.first(xl, yl, [&](int c) {
      const int n = c2c(1, c), e = c2c(2, c);
      // The bounds are inclusive on all sides, so a point on the edge between two blocks passes
      // for both and goes to the block with the lower cell number.
      return x(c) <= xl && xl <= x(e) && y(c) <= yl && yl <= y(n);
    });
    if (c2 > 0) {
      const int n = c2c(1, c2), e = c2c(2, c2), ne = c2c(1, e);
      // The weights follow the order c2, e, ne, n of idx. With fa = 0.25 and fb = 0.5 they are
      // 0.375, 0.125, 0.125 and 0.375, which sum to 1.
      const float fa = std::clamp((xl - x(c2)) / (x(e) - x(c2)), 0.0f, 1.0f);
      const float fb = std::clamp((yl - y(c2)) / (y(n) - y(c2)), 0.0f, 1.0f);
      idx(1, p) = 4;
      idx(2, p) = c2;
      idx(3, p) = e;
      idx(4, p) = ne;
      idx(5, p) = n;
      wgt(1, p) = (1.0f - fa) * (1.0f - fb);
      wgt(2, p) = fa * (1.0f - fb);
      wgt(3, p) = fa * fb;
      wgt(4, p) = (1.0f - fa) * fb;
      return;
    }
    // 3. A fan triangle of a cell whose box holds the point.
    int tp = 0, tq = 0;
    const int c3 = boxes.first(xl, yl, [&](int c) {
      // The fans of neighbouring cells overlap. Asking first that the point lies in the cell's own
      // box ties it to the fan around that cell, instead of to a lower-numbered neighbour whose
      // fan reaches over.
      if (!(2.0f * std::fabs(x(c) - xl) <= dxc(c) + 1.0e-5f) ||
          !(2.0f * std::fabs(y(c) - yl) <= dyc(c) + 1.0e-5f))
        return false;
      return fan_triangle(c, xl, yl, x, y, nfc, c2c, nmaxf, na, tp, tq);
    });
    if (c3 > 0) {
      store_triangle(p, c3, tp, tq, xl, yl, x, y, idx, wgt);
      return;
    }
    // 4. Outside: the nearest active cell when it lies on a boundary cell
    // string, else the nearest ghost cell.
    float dn = kFar;
    const int c4 = centres.nearest(
        xl, yl, transfer_search_slack(centres, xl, yl), kFar,
        [&](int c) { return transfer_distance(x(c) - xl, y(c) - yl); }, dn);
    // Only the single nearest active cell is asked; a string cell slightly farther away does not
    // count. The size test keeps the access in range when on_string is shorter than the cell list.
    if (c4 > 0 && c4 <= static_cast<int>(on_string.size()) && on_string(c4) == 1) {
      idx(1, p) = 0;
      idx(2, p) = c4;
      // With dext = 100 a cell 25 away gives 0.5 + 0.5 cos(pi/4), about 0.85, and one 50 away
      // gives 0.5.
      wgt(1, p) = INTERP_TAPER_WEIGHT(dn, dext);
      return;
    }
    float dg = kFar;
    const int g4 = ghosts.nearest(
        xl, yl, transfer_search_slack(ghosts, xl, yl), kFar,
        [&](int g) { return transfer_distance(x(na + g) - xl, y(na + g) - yl); }, dg);
    idx(1, p) = -1;
    // Cell 0 means that no ghost cell was found. It is never used as an index by the operators,
    // because they skip points of kind -1.
    idx(2, p) = g4 > 0 ? na + g4 : 0;
    wgt(1, p) = INTERP_TAPER_WEIGHT(dg, dext);
  };
  build_with_progress(npts, 50000, true, point);
}

// ---- polygon cells to the lattice -------------------------------------------------

void INTERP_COEF_POLY(float xi, float yi, int nmax, int np, const float* xp, const float* yp,
                      float* w) {
  float xmin = xp[0], xmax = xp[0], ymin = yp[0], ymax = yp[0];
  for (int k = 1; k < np; ++k) {
    xmin = std::min(xmin, xp[k]);
    xmax = std::max(xmax, xp[k]);
    ymin = std::min(ymin, yp[k]);
    ymax = std::max(ymax, yp[k]);
  }
  // Scaling each direction by its own extent keeps a long, thin polygon from being weighted by its
  // long side alone. The point is scaled the same way as the vertices.
  const float sx = xmax - xmin, sy = ymax - ymin;
  const float ui = (xi - xmin) / sx, vi = (yi - ymin) / sy;
  for (int k = 0; k < nmax; ++k) w[k] = 0.0f;
  float raw = 0.0f;
  for (int k = 0; k < np; ++k) {
    const float du = (xp[k] - xmin) / sx - ui, dv = (yp[k] - ymin) / sy - vi;
    // The floor avoids a division by zero when the point sits on a vertex, which then takes nearly
    // all the weight. Scaled distances of 0.5, 1 and 1 give raw values 2, 1 and 1 and final
    // weights 0.5, 0.25 and 0.25.
    const float dk = std::max(std::sqrt(du * du + dv * dv), 1.0e-6f);
    w[k] = 1.0f / dk;
    raw += w[k];
  }
  float wsum = 0.0f;
  for (int k = 0; k < np; ++k) {
    w[k] /= raw;
    wsum += w[k];
  }
  // Written as a negation so that a NaN sum is reported too. That happens when all vertices share
  // one x or one y, where the scaling above becomes 0/0.
  if (!(std::fabs(wsum - 1.0f) <= 1.0e-4f)) {
    auto list = [&](const float* v) {
      std::string s;
      for (int k = 0; k < np; ++k) s += " " + free_real(v[k]);
      return s;
    };
    DIAG_ERROR("Problem calculating polygon interpolation coefficients",
               "w(1:np) =" + list(w), "wsum = " + free_real(wsum), "xp(1:np) =" + list(xp),
               "yp(1:np) =" + list(yp), "xi = " + free_real(xi), "yi = " + free_real(yi));
  }
}

// Works like INTERP_COEF_PTS, with grids built first and then independent points that stop at the
// first stage accepting them, but finds its stencils through cell and node connectivity instead of
// face directions. The mesh angle is taken as 0. Ghost cells take no part: a point that no stage
// holds gets kind 0 with the nearest active cell.
void INTERP_COEF_POLY2CART(int ncells, int ncellsd, int nmaxf, double x0f, double y0f,
                           const Array1<float>& x, const Array1<float>& y,
                           const Array1<int>& ncface, const Array2<int>& cell2cell, int nnodes,
                           const Array1<int>& nncell, const Array2<int>& node2cell,
                           float area_min, int nx, int ny, double x0w, double y0w, float angw,
                           const Array1<float>& xw, const Array1<float>& yw, float dext,
                           Array2<int>& idx, Array2<float>& wgt) {
  check_dext(dext);
  const long npts = static_cast<long>(std::max(nx, 0)) * std::max(ny, 0);
  check_sizes(idx, wgt, npts, 3);
  const int nmaxn = static_cast<int>(wgt.n1());
  const int na = std::clamp(ncells, 0, ncellsd);
  const std::size_t nas = static_cast<std::size_t>(na);
  std::vector<float> px, py;
  lattice_in_flow_frame(nx, ny, x0w, y0w, angw, xw, yw, x0f, y0f, 0.0f, px, py);
  // An area_min of 25 gives a tolerance of 0.5. With 0 or less the tolerance is 0, and the strict
  // comparison in the matching stage then accepts no point, not even one exactly on a centre.
  const float tol = 0.1f * std::sqrt(std::max(area_min, 0.0f));

  // Matching boxes, fan boxes (a cell and its active neighbours), node
  // polygon boxes and the centres.
  std::vector<float> a(nas, NAN), b(nas, NAN), c(nas, NAN), d(nas, NAN);
  for (int k = 1; k <= na; ++k) {
    const float q = tol + transfer_pad(x(k), x(k), 0.0f) + transfer_pad(y(k), y(k), 0.0f);
    a[k - 1] = x(k) - q;
    b[k - 1] = x(k) + q;
    c[k - 1] = y(k) - q;
    d[k - 1] = y(k) + q;
  }
  BucketGrid matching;
  matching.build(na, a, b, c, d);
  for (int k = 1; k <= na; ++k) {
    // Every fan triangle has its corners among the cell and its active neighbours, so the box
    // around these centres holds the whole fan.
    float x1 = x(k), x2 = x(k), y1 = y(k), y2 = y(k);
    for (int f = 1; f <= std::min(ncface(k), nmaxf); ++f) {
      const int p = cell2cell(f, k);
      if (p < 1 || p > na) continue;
      x1 = std::min(x1, x(p));
      x2 = std::max(x2, x(p));
      y1 = std::min(y1, y(p));
      y2 = std::max(y2, y(p));
    }
    const float ext = std::max(x2 - x1, y2 - y1);
    // The margin comes from the longer side in both directions, so a fan whose centres lie almost
    // in a row still gets a box of some width.
    const float qx = transfer_pad(x1, x2, 0.0f) + 0.01f * ext, qy = transfer_pad(y1, y2, 0.0f) + 0.01f * ext;
    a[k - 1] = x1 - qx;
    b[k - 1] = x2 + qx;
    c[k - 1] = y1 - qy;
    d[k - 1] = y2 + qy;
  }
  BucketGrid fans;
  fans.build(na, a, b, c, d);
  const std::size_t nns = static_cast<std::size_t>(std::max(nnodes, 0));
  // na_ holds the lower x bounds of the node boxes and is unrelated to the cell count na.
  std::vector<float> na_(nns, NAN), nb(nns, NAN), nc(nns, NAN), nd(nns, NAN);
  for (int n = 1; n <= nnodes; ++n) {
    float x1 = INFINITY, x2 = -INFINITY, y1 = INFINITY, y2 = -INFINITY;
    int kept = 0;
    for (int m = 1; m <= std::min(nncell(n), static_cast<int>(node2cell.n1())); ++m) {
      const int k = node2cell(m, n);
      if (k < 1 || k > na) continue;
      ++kept;
      x1 = std::min(x1, x(k));
      x2 = std::max(x2, x(k));
      y1 = std::min(y1, y(k));
      y2 = std::max(y2, y(k));
    }
    // Fewer than three active cells span no polygon. The box stays NaN, as for the cells without a
    // block on rectangular grids.
    if (kept < 3) continue;
    const float ext = std::max(x2 - x1, y2 - y1);
    const float qx = transfer_pad(x1, x2, 0.0f) + 0.01f * ext, qy = transfer_pad(y1, y2, 0.0f) + 0.01f * ext;
    na_[n - 1] = x1 - qx;
    nb[n - 1] = x2 + qx;
    nc[n - 1] = y1 - qy;
    nd[n - 1] = y2 + qy;
  }
  BucketGrid polygons;
  polygons.build(nnodes, na_, nb, nc, nd);
  std::vector<float> cx(nas), cy(nas);
  for (int k = 1; k <= na; ++k) {
    cx[k - 1] = x(k);
    cy[k - 1] = y(k);
  }
  BucketGrid centres = transfer_point_grid(na, cx, cy);

  std::fill(idx.data(), idx.data() + idx.n1() * idx.n2(), 0);
  std::fill(wgt.data(), wgt.data() + wgt.n1() * wgt.n2(), 0.0f);
  // Indexed by the running number m, not by the column p; the tally and the coverage file below
  // count in the same way. Each entry is a separate byte object, so threads can write neighbouring
  // entries at once.
  std::vector<signed char> status(static_cast<std::size_t>(npts), 0);

  auto point = [&](long m) {
    const int i = static_cast<int>((m - 1) / ny) + 1, j = static_cast<int>((m - 1) % ny) + 1;
    const std::size_t p = static_cast<std::size_t>(j - 1) * nx + i;
    const float gx = px[p - 1], gy = py[p - 1];
    const int k1 = matching.first(gx, gy, [&](int k) {
      return std::fabs(x(k) - gx) < tol && std::fabs(y(k) - gy) < tol;
    });
    if (k1 > 0) {
      idx(1, p) = 1;
      idx(2, p) = k1;
      wgt(1, p) = 1.0f;
      status[m - 1] = 1;
      return;
    }
    int tp = 0, tq = 0;
    // Unlike on rectangular grids, no cell box is tested first: the lowest-numbered cell with a
    // fan triangle around the point takes it.
    const int k2 = fans.first(gx, gy, [&](int k) {
      return fan_triangle(k, gx, gy, x, y, ncface, cell2cell, nmaxf, na, tp, tq);
    });
    if (k2 > 0) {
      store_triangle(p, k2, tp, tq, gx, gy, x, y, idx, wgt);
      status[m - 1] = 2;
      return;
    }
    std::vector<int> cells;
    std::vector<float> xs, ys;
    auto gather = [&](int n) {
      cells.clear();
      xs.clear();
      ys.clear();
      for (int q = 1; q <= std::min(nncell(n), static_cast<int>(node2cell.n1())); ++q) {
        const int k = node2cell(q, n);
        if (k < 1 || k > na) continue;
        cells.push_back(k);
        xs.push_back(x(k));
        ys.push_back(y(k));
      }
    };
    const int n3 = polygons.first(gx, gy, [&](int n) {
      gather(n);
      // A polygon with more cells than wgt has rows would not fit in the column, so the node is
      // passed over and the point may still fall to another one.
      if (cells.size() < 3 || static_cast<int>(cells.size()) > nmaxn) return false;
      // Only copies are sorted for the containment test. xs and ys must stay in the order of
      // cells, because the weights computed from them are stored against cells[v]; the distance
      // weights themselves do not depend on the order of the vertices.
      std::vector<float> sx = xs, sy = ys;
      GEO_POLY_SORT(sx, sy);
      return GEO_PT_IN_POLY(gx, gy, sx, sy);
    });
    if (n3 > 0) {
      // Filled again for the accepted node, so the buffers do not depend on which candidate was
      // tested last.
      gather(n3);
      const int np = static_cast<int>(cells.size());
      std::vector<float> w(static_cast<std::size_t>(nmaxn));
      INTERP_COEF_POLY(gx, gy, nmaxn, np, xs.data(), ys.data(), w.data());
      idx(1, p) = np;
      for (int v = 0; v < np; ++v) {
        idx(v + 2, p) = cells[v];
        wgt(v + 1, p) = w[v];
      }
      status[m - 1] = 3;
      return;
    }
    // Extrapolated: the nearest cell with its taper, as kind 0 so that the
    // operators' keep, taper and blend rules apply as on rectangular grids.
    float dn = kFar;
    const int k4 = centres.nearest(
        gx, gy, transfer_search_slack(centres, gx, gy), kFar,
        [&](int k) { return transfer_distance(x(k) - gx, y(k) - gy); }, dn);
    idx(1, p) = 0;
    idx(2, p) = k4;
    wgt(1, p) = INTERP_TAPER_WEIGHT(dn, dext);
    status[m - 1] = 4;
  };

  std::cout << " Percent   Matching  Interp.    Interp.   \n"
            << " Complete   Points   Triangles  Polygons  Extrap.\n";
  long counts[5] = {0, 0, 0, 0, 0};
  auto table_line = [&](double pct) {
    std::cout << fmt_F(pct, 7, 2) << fmt_I(counts[1], 10) << fmt_I(counts[2], 10)
              << fmt_I(counts[3], 10) << fmt_I(counts[4], 10) << '\n'
              << std::flush;
  };
  const long every = 5000;
  for (long s = 1; s <= npts;) {
    // The blocks end just before a multiple of 5000: 1..4999, 5000..9999 and so on. A table line
    // is printed before the block that starts at the multiple and shows the counts collected up to
    // then.
    const long e = std::min(npts, (s / every + 1) * every - 1);
    if (s % every == 0) table_line(static_cast<float>(s * 100) / static_cast<float>(npts));
#pragma omp parallel for schedule(dynamic, 64) if (e - s >= 256)
    for (long m = s; m <= e; ++m) point(m);
    // Counted by the calling thread after the parallel loop, so the counters need no protection.
    for (long m = s; m <= e; ++m) ++counts[status[m - 1]];
    s = e + 1;
  }
  table_line(100.0);

  // Every point's position and status, for a look at the coverage.
  std::ofstream dbg("Poly2cart.xyz");
  if (!dbg) {
    // The coefficients are complete by now, so a file that cannot be opened costs only the
    // coverage output.
    DIAG_WARNING("Could not write the coverage file Poly2cart.xyz");
    return;
  }
  const double t = interp_detail::transfer_angle(angw);
  const double cs = std::cos(t), sn = std::sin(t);
  char line[96];
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) {
      const long m = static_cast<long>(i - 1) * ny + j;
      // Positions are formed in double precision in the global frame. Ten significant digits keep
      // the centimetres of a coordinate such as 5800000.12, which needs nine.
      std::snprintf(line, sizeof line, " %.10g %.10g %d\n", x0w + xw(i) * cs - yw(j) * sn,
                    y0w + xw(i) * sn + yw(j) * cs, static_cast<int>(status[m - 1]));
      dbg << line;
    }
}

// ---- lattice to flow cells --------------------------------------------------------

namespace {

// View of the lattice for one build. The arrays are held by reference and must outlive it. hx and
// hy bound the search window in the half-cell stage, where each point's own width then decides.
struct Lattice {
  int nx, ny;
  const Array1<float>& xw;
  const Array1<float>& yw;
  const Array1<float>& dxw;
  const Array1<float>& dyw;
  float hx, hy;  // largest half box widths
};

// 0-based position of the first coordinate >= v.
inline int lower(const Array1<float>& c, int n, float v) {
  // This equals the number of coordinates below v and needs them ascending. For 0, 10, 20 it gives
  // 1 at v = 10, 2 at v = 12 and 3 at v = 25. Counted from 1, the first point at or above v is
  // therefore the result plus one, which may be n + 1.
  return static_cast<int>(std::lower_bound(c.data(), c.data() + n, v) - c.data());
}

// Coefficients of one cell at (xl, yl) in the lattice frame.
void cart2tel_cell(const Lattice& L, float xl, float yl, float dext, int& ci, int& cj, float w[4]) {
  const int nx = L.nx, ny = L.ny;
  const Array1<float>& xw = L.xw;
  const Array1<float>& yw = L.yw;
  w[0] = w[1] = w[2] = w[3] = 0.0f;
  // 1. A point within 1 mm: the candidates lie in a narrow window.
  {
    // The window is wider than the 1 mm limit and grows with the coordinate, so that the distance
    // test decides and not rounding at the window's edge.
    const float eps = 0.002f + 1.0e-5f * std::max(std::fabs(xl), std::fabs(yl));
    const int i0 = lower(xw, nx, xl - eps), i1 = lower(xw, nx, xl + eps);
    const int j0 = lower(yw, ny, yl - eps), j1 = lower(yw, ny, yl + eps);
    for (int i = i0 + 1; i <= std::min(i1 + 1, nx); ++i)
      for (int j = j0 + 1; j <= std::min(j1 + 1, ny); ++j)
        if (transfer_distance(xl - xw(i), yl - yw(j)) < 0.001f) {
          ci = i;
          cj = j;
          w[0] = 1.0f;
          return;
        }
  }
  // 2. The first lattice cell holding the point.
  {
    // A point on a shared line goes to the lower cell: with lines at 0, 10, 20 and xl = 10 the
    // result is i = 1 and a = 1. The lower limit of 1 serves a point exactly on the first line,
    // for which the search returns 0.
    const int i = std::max(lower(xw, nx, xl), 1);  // first i with xw(i+1) >= xl
    const int j = std::max(lower(yw, ny, yl), 1);
    if (i <= nx - 1 && j <= ny - 1 && xw(i) <= xl && xl <= xw(i + 1) && yw(j) <= yl &&
        yl <= yw(j + 1)) {
      const float a = std::clamp((xl - xw(i)) / (xw(i + 1) - xw(i)), 0.0f, 1.0f);
      const float b = std::clamp((yl - yw(j)) / (yw(j + 1) - yw(j)), 0.0f, 1.0f);
      ci = i;
      cj = j;
      w[0] = (1.0f - a) * (1.0f - b);
      w[1] = a * (1.0f - b);
      w[2] = a * b;
      w[3] = (1.0f - a) * b;
      return;
    }
  }
  // 3. The box of a point (the lattice's outer half cells).
  {
    // With columns at 0, 10, 20 and widths of 10, a point at xl = 23 belongs to column 3, as 2 * 3
    // <= 10. It takes that lattice point's full weight, without taper. Columns and rows can be
    // searched separately because the lattice is rectilinear.
    const float ex = L.hx * 1.001f + 1.0e-5f * std::fabs(xl) + 1.0e-6f;
    const float ey = L.hy * 1.001f + 1.0e-5f * std::fabs(yl) + 1.0e-6f;
    int bi = 0, bj = 0;
    for (int i = lower(xw, nx, xl - ex) + 1; i <= nx && xw(i) <= xl + ex; ++i)
      if (2.0f * std::fabs(xl - xw(i)) <= L.dxw(i)) { bi = i; break; }
    if (bi > 0)
      for (int j = lower(yw, ny, yl - ey) + 1; j <= ny && yw(j) <= yl + ey; ++j)
        if (2.0f * std::fabs(yl - yw(j)) <= L.dyw(j)) { bj = j; break; }
    if (bi > 0 && bj > 0) {
      ci = bi;
      cj = bj;
      w[0] = 1.0f;
      return;
    }
  }
  // 4. Outside: the nearest edge point, in the order column 1, column nx,
  // then rows 1 and ny pairwise along i; the first of equals wins.
  float best = 1.0e25f;
  long bestpos = 0;
  int bi = 0, bj = 0;
  // pos is the rank of the edge point in the full scan order, so equal distances resolve the same
  // way although only a few points are offered. With nx = 3 and ny = 4, point (1,2) has rank 2,
  // (3,2) rank 6, (2,1) rank 11 and (2,4) rank 12.
  auto offer = [&](int i, int j, long pos) {
    const float dd = transfer_distance(xl - xw(i), yl - yw(j));
    if (dd < best || (dd == best && pos < bestpos)) {
      best = dd;
      bestpos = pos;
      bi = i;
      bj = j;
    }
  };
  // Along one edge the distance varies with a single coordinate, so the nearest point lies next to
  // the cell's own position and two places either side suffice. Beyond the last row jc is ny + 1,
  // and the window still holds the last two rows.
  const int jc = lower(yw, ny, yl) + 1, ic = lower(xw, nx, xl) + 1;
  for (int j = std::max(jc - 2, 1); j <= std::min(jc + 2, ny); ++j) {
    offer(1, j, j);
    offer(nx, j, static_cast<long>(ny) + j);
  }
  for (int i = std::max(ic - 2, 1); i <= std::min(ic + 2, nx); ++i) {
    offer(i, 1, 2L * ny + 2L * (i - 1) + 1);
    offer(i, ny, 2L * ny + 2L * (i - 1) + 2);
  }
  // The negative signs mark a cell outside the lattice. Indices start at 1, so the sign is always
  // distinct.
  ci = -bi;
  cj = -bj;
  w[0] = INTERP_TAPER_WEIGHT(best, dext);
}

// Common body of the two public lattice-to-flow builders, which differ in the flow grid's angle
// and in their progress lines. It sizes ij and wgt itself, carries each cell centre into the
// lattice frame and leaves the choice of stencil to cart2tel_cell.
void transfer_cart2tel(int nx, int ny, double x0w, double y0w, float angw, const Array1<float>& xw,
              const Array1<float>& yw, const Array1<float>& dxw, const Array1<float>& dyw,
              int ntgt, int ntgtd, double x0f, double y0f, float angf, const Array1<float>& x,
              const Array1<float>& y, float dext, Array2<int>& ij, Array2<float>& wgt,
              long every, bool closing) {
  check_dext(dext);
  if (nx < 2 || ny < 2)
    DIAG_ERROR("The wave grid needs at least two columns and two rows",
               "columns " + free_int(nx) + ", rows " + free_int(ny));
  // Cells beyond ntgt, up to ntgtd, get columns too but are not computed: their indices and
  // weights stay zero.
  const int nd = std::max(ntgtd, 0), nt = std::clamp(ntgt, 0, nd);
  ij.assign(2, static_cast<std::size_t>(nd), 0);
  wgt.assign(4, static_cast<std::size_t>(nd), 0.0f);
  float hx = 0.0f, hy = 0.0f;
  for (int i = 1; i <= nx; ++i) hx = std::max(hx, 0.5f * dxw(i));
  for (int j = 1; j <= ny; ++j) hy = std::max(hy, 0.5f * dyw(j));
  const Lattice L{nx, ny, xw, yw, dxw, dyw, hx, hy};
  auto cell = [&](long c) {
    float xl, yl;
    carry_between_frames(x0f, y0f, angf, x0w, y0w, angw, x(c), y(c), xl, yl);
    int ci = 0, cj = 0;
    float w[4];
    cart2tel_cell(L, xl, yl, dext, ci, cj, w);
    ij(1, c) = ci;
    ij(2, c) = cj;
    for (int m = 0; m < 4; ++m) wgt(m + 1, c) = w[m];
  };
  // Without target cells the closing line is suppressed here, since build_with_progress would
  // print 100 percent even for an empty run.
  build_with_progress(nt, every, closing && nt > 0, cell);
}

}  // namespace

void INTERP_COEF_CART2TEL(int nx, int ny, double x0w, double y0w, float angw,
                          const Array1<float>& xw, const Array1<float>& yw,
                          const Array1<float>& dxw, const Array1<float>& dyw, int ntgt,
                          int ntgtd, double x0f, double y0f, float angf, const Array1<float>& x,
                          const Array1<float>& y, float dext, Array2<int>& ij,
                          Array2<float>& wgt) {
  transfer_cart2tel(nx, ny, x0w, y0w, angw, xw, yw, dxw, dyw, ntgt, ntgtd, x0f, y0f, angf, x, y, dext, ij,
           wgt, 10000, true);
}

// ntgtd comes before ntgt here, the reverse of INTERP_COEF_CART2TEL. Both are plain integers, so a
// swapped call compiles without complaint.
void INTERP_COEF_CART2TEL_EXT(int nx, int ny, double x0w, double y0w, float angw,
                              const Array1<float>& xw, const Array1<float>& yw,
                              const Array1<float>& dxw, const Array1<float>& dyw, int ntgtd,
                              int ntgt, double x0f, double y0f, const Array1<float>& x,
                              const Array1<float>& y, float dext, Array2<int>& ij,
                              Array2<float>& wgt) {
  transfer_cart2tel(nx, ny, x0w, y0w, angw, xw, yw, dxw, dyw, ntgt, ntgtd, x0f, y0f, 0.0f, x, y, dext, ij,
           wgt, 2000, false);
}

}  // namespace vrx
