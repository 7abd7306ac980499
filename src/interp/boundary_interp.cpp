// Boundary-point recipes from a triangle mesh and from a parent grid of
// rectangular cells.
//
// Each rule is "the lowest-numbered source that passes the test". Bucket
// grids over padded source boxes hand candidates out in ascending number, so
// the first one passing is the one a scan over every source would find; the
// tests themselves are the plain single-precision expressions.
#include "interp/boundary_interp.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "grid/geometry.h"
#include "interp/bucket_grid.h"

namespace vrx {

using interp_detail::BucketGrid;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kNoSource = 1.0e20f;

// Distance as every rule compares it.
inline float point_distance(float dx, float dy) {
  return std::sqrt(dx * dx + dy * dy + 1.0e-15f);
}

void check_dmax(float dmax) {
  if (!(dmax > 0.0f))
    DIAG_ERROR("Interpolation taper distance must be positive", "dmax = " + free_real(dmax));
}

// Padding of a box so that it holds every point a single-precision test near
// the box can accept: `rel` of the box size plus a few units in the last
// place of the coordinates.
inline float pad(float lo, float hi, float rel) {
  return rel * (hi - lo) + 1.0e-5f * std::max(std::fabs(lo), std::fabs(hi)) + 1.0e-30f;
}

// Slack of the nearest-point search: bucket edges and coordinates rounded to
// single precision shift the distance bound by a few units in the last place.
float search_slack(const BucketGrid& g, float x, float y) {
  const float m = std::max({std::fabs(g.x0()), std::fabs(g.y0()),
                            std::fabs(g.x0() + g.nx() * g.bw()),
                            std::fabs(g.y0() + g.ny() * g.bh()), std::fabs(x), std::fabs(y)});
  return 1.0e-5f * m;
}

BucketGrid point_grid(int n, const std::vector<float>& x, const std::vector<float>& y) {
  BucketGrid g;
  g.build(n, x, x, y, y);
  return g;
}

// ---- triangle mesh ------------------------------------------------------------

struct MeshRecipe {
  int kind = 0;
  int node[3] = {0, 0, 0};
  float w[3] = {0, 0, 0};
};

// Recipes of targets given in the mesh frame. With `with_area` each element's
// area is computed once and handed to the containment test.
std::vector<MeshRecipe> mesh_recipes(int ne, int nn, const Array1<double>& xn,
                                     const Array1<double>& yn, const Array2<int>& elem,
                                     const std::vector<double>& xp, const std::vector<double>& yp,
                                     float dmax, bool with_area) {
  check_dmax(dmax);
  // Offsets from the centre of the nodes' bounding box.
  double xa = INFINITY, xb = -INFINITY, ya = INFINITY, yb = -INFINITY;
  for (int k = 1; k <= nn; ++k) {
    if (!std::isfinite(xn(k)) || !std::isfinite(yn(k))) continue;
    xa = std::min(xa, xn(k));
    xb = std::max(xb, xn(k));
    ya = std::min(ya, yn(k));
    yb = std::max(yb, yn(k));
  }
  const double ox = xa <= xb ? 0.5 * (xa + xb) : 0.0, oy = ya <= yb ? 0.5 * (ya + yb) : 0.0;
  std::vector<float> xl(static_cast<std::size_t>(nn)), yl(static_cast<std::size_t>(nn));
  for (int k = 1; k <= nn; ++k) {
    xl[k - 1] = static_cast<float>(xn(k) - ox);
    yl[k - 1] = static_cast<float>(yn(k) - oy);
  }
  // Element boxes, padded well beyond the containment test's tolerance (a
  // point it accepts lies within 1.5e-4 of the longest side of the triangle).
  const std::size_t nes = static_cast<std::size_t>(std::max(ne, 0));
  std::vector<float> bxa(nes, NAN), bxb(nes, NAN), bya(nes, NAN), byb(nes, NAN), area(nes, -1.0f);
  for (int e = 1; e <= ne; ++e) {
    float xt[3], yt[3];
    bool ok = true;
    for (int v = 0; v < 3; ++v) {
      const int n = elem(v + 1, e);
      if (n < 1 || n > nn) { ok = false; break; }
      xt[v] = xl[n - 1];
      yt[v] = yl[n - 1];
    }
    if (!ok) continue;
    float x1 = std::min({xt[0], xt[1], xt[2]}), x2 = std::max({xt[0], xt[1], xt[2]});
    float y1 = std::min({yt[0], yt[1], yt[2]}), y2 = std::max({yt[0], yt[1], yt[2]});
    const float ext = std::max(x2 - x1, y2 - y1);
    const float px = pad(x1, x2, 0.0f) + 0.01f * ext, py = pad(y1, y2, 0.0f) + 0.01f * ext;
    bxa[e - 1] = x1 - px;
    bxb[e - 1] = x2 + px;
    bya[e - 1] = y1 - py;
    byb[e - 1] = y2 + py;
    if (with_area) area[e - 1] = GEO_TRI_AREA(xt, yt);
  }
  BucketGrid elements;
  elements.build(ne, bxa, bxb, bya, byb);
  BucketGrid nodes = point_grid(nn, xl, yl);

  std::vector<MeshRecipe> out(xp.size());
  for (std::size_t t = 0; t < xp.size(); ++t) {
    const float px = static_cast<float>(xp[t] - ox), py = static_cast<float>(yp[t] - oy);
    MeshRecipe& r = out[t];
    float xt[3], yt[3];
    auto load = [&](int e) {
      for (int v = 0; v < 3; ++v) {
        xt[v] = xl[elem(v + 1, e) - 1];
        yt[v] = yl[elem(v + 1, e) - 1];
      }
    };
    const int e = elements.first(px, py, [&](int k) {
      load(k);
      return GEO_PT_IN_TRI(px, py, xt, yt, area[k - 1]);
    });
    if (e > 0) {
      load(e);
      r.kind = 3;
      for (int v = 0; v < 3; ++v) r.node[v] = elem(v + 1, e);
      INTERP_COEF_TRI(px, py, xt, yt, r.w);
      continue;
    }
    float d = kNoSource;
    const int k = nodes.nearest(px, py, search_slack(nodes, px, py), kNoSource,
                                [&](int n) { return point_distance(xl[n - 1] - px, yl[n - 1] - py); },
                                d);
    r.kind = 0;
    r.node[0] = k;
    r.w[0] = INTERP_TAPER_WEIGHT(d, dmax);
  }
  return out;
}

// ---- parent grid of rectangular cells ---------------------------------------------

struct ParentGrid {
  int nact, ntot, nfmax;
  const Array1<float>& xc;
  const Array1<float>& yc;
  const Array1<float>& dxc;
  const Array1<float>& dyc;
  const Array2<int>& c2c;
  const Array2<int>& fdir;
  const Array1<int>& nfc;
};

struct CellRecipe {
  int kind = 0;
  int cell[4] = {0, 0, 0, 0};
  float w[4] = {0, 0, 0, 0};
};

int faces_of(const ParentGrid& g, int i) { return std::clamp(g.nfc(i), 0, g.nfmax); }

int count_dir(const ParentGrid& g, int i, int dir) {
  int n = 0;
  for (int j = 1; j <= faces_of(g, i); ++j)
    if (g.fdir(j, i) == dir) ++n;
  return n;
}

// An anchor has one face towards north and one towards east, and its east
// neighbour has one face towards north with a neighbour behind it.
bool is_anchor(const ParentGrid& g, int i) {
  if (faces_of(g, i) < 2 || count_dir(g, i, 1) != 1 || count_dir(g, i, 2) != 1) return false;
  const int e = g.c2c(2, i);
  if (e < 1 || e > g.ntot || count_dir(g, e, 1) != 1) return false;
  return g.nfmax >= 1 && g.c2c(1, e) > 0;
}

std::vector<CellRecipe> parent_recipes(const ParentGrid& g, float angle,
                                       const std::vector<double>& gx,
                                       const std::vector<double>& gy, double x0, double y0,
                                       float dmax) {
  check_dmax(dmax);
  const int na = std::max(g.nact, 0);
  const std::size_t nas = static_cast<std::size_t>(na);
  // Cell centres, for coincidence and the nearest cell.
  std::vector<float> cx(nas), cy(nas);
  for (int i = 1; i <= na; ++i) {
    cx[i - 1] = g.xc(i);
    cy[i - 1] = g.yc(i);
  }
  BucketGrid centres = point_grid(na, cx, cy);
  // Blocks of the anchors whose four cells are active, with a positive span
  // (a block of zero width would give no weights).
  std::vector<float> ba(nas, NAN), bb(nas, NAN), bc(nas, NAN), bd(nas, NAN);
  for (int i = 1; i <= na; ++i) {
    if (!is_anchor(g, i)) continue;
    const int n = g.c2c(1, i), e = g.c2c(2, i), ne = g.c2c(1, e);
    if (n < 1 || n > na || e > na || ne > na) continue;
    if (!(g.xc(e) > g.xc(i)) || !(g.yc(n) > g.yc(i))) continue;
    ba[i - 1] = g.xc(i) - pad(g.xc(i), g.xc(e), 0.0f);
    bb[i - 1] = g.xc(e) + pad(g.xc(i), g.xc(e), 0.0f);
    bc[i - 1] = g.yc(i) - pad(g.yc(i), g.yc(n), 0.0f);
    bd[i - 1] = g.yc(n) + pad(g.yc(i), g.yc(n), 0.0f);
  }
  BucketGrid blocks;
  blocks.build(na, ba, bb, bc, bd);
  // Cell boxes of the host-cell test.
  std::vector<float> hx(nas), hy(nas);
  for (int i = 1; i <= na; ++i) {
    const float rx = 0.5f * (g.dxc(i) + 1.0e-5f), ry = 0.5f * (g.dyc(i) + 1.0e-5f);
    const float px = pad(g.xc(i) - rx, g.xc(i) + rx, 1.0e-4f);
    const float py = pad(g.yc(i) - ry, g.yc(i) + ry, 1.0e-4f);
    ba[i - 1] = g.xc(i) - rx - px;
    bb[i - 1] = g.xc(i) + rx + px;
    bc[i - 1] = g.yc(i) - ry - py;
    bd[i - 1] = g.yc(i) + ry + py;
  }
  BucketGrid boxes;
  boxes.build(na, ba, bb, bc, bd);

  const float theta = angle * kDegToRad;
  const double s = std::sin(theta), c = std::cos(theta);
  std::vector<CellRecipe> out(gx.size());
  for (std::size_t t = 0; t < gx.size(); ++t) {
    const double dx = gx[t] - x0, dy = gy[t] - y0;
    const float xl = static_cast<float>(dx * c + dy * s);
    const float yl = static_cast<float>(-dx * s + dy * c);
    CellRecipe& r = out[t];
    // 1. A cell centre within 0.001.
    const float h = 0.002f + 1.0e-5f * std::max(std::fabs(xl), std::fabs(yl));
    const int k1 = centres.lowest_in_box(xl - h, xl + h, yl - h, yl + h, [&](int i) {
      return point_distance(g.xc(i) - xl, g.yc(i) - yl) < 0.001f;
    });
    if (k1 > 0) {
      r.kind = 1;
      r.cell[0] = k1;
      r.w[0] = 1.0f;
      continue;
    }
    // 2. The block of an anchor.
    const int k2 = blocks.first(xl, yl, [&](int i) {
      const int n = g.c2c(1, i), e = g.c2c(2, i);
      return g.xc(i) <= xl + 1.0e-15f && g.yc(i) <= yl + 1.0e-15f && g.xc(e) >= xl - 1.0e-15f &&
             g.yc(n) >= yl - 1.0e-15f;
    });
    if (k2 > 0) {
      const int n = g.c2c(1, k2), e = g.c2c(2, k2), ne = g.c2c(1, e);
      const float a = (xl - g.xc(k2)) / (g.xc(e) - g.xc(k2));
      const float b = (yl - g.yc(k2)) / (g.yc(n) - g.yc(k2));
      r.kind = 4;
      r.cell[0] = k2; r.cell[1] = e; r.cell[2] = ne; r.cell[3] = n;
      r.w[0] = (1.0f - a) * (1.0f - b);
      r.w[1] = a * (1.0f - b);
      r.w[2] = a * b;
      r.w[3] = (1.0f - a) * b;
      continue;
    }
    // 3. The fan triangles of the first cell whose box holds the target.
    const int host = boxes.first(xl, yl, [&](int i) {
      return 2.0f * std::fabs(g.xc(i) - xl) <= g.dxc(i) + 1.0e-5f &&
             2.0f * std::fabs(g.yc(i) - yl) <= g.dyc(i) + 1.0e-5f;
    });
    if (host > 0) {
      const int nf = faces_of(g, host);
      bool found = false;
      for (int j = 1; j <= nf && !found; ++j) {
        const int p = g.c2c(j, host), q = g.c2c(j < nf ? j + 1 : 1, host);
        if (p < 1 || q < 1 || p > na || q > na) continue;
        const float xt[3] = {g.xc(host), g.xc(p), g.xc(q)};
        const float yt[3] = {g.yc(host), g.yc(p), g.yc(q)};
        if (!GEO_PT_IN_TRI(xl, yl, xt, yt)) continue;
        r.kind = 3;
        r.cell[0] = host; r.cell[1] = p; r.cell[2] = q;
        INTERP_COEF_TRI(xl, yl, xt, yt, r.w);
        found = true;
      }
      if (found) continue;
    }
    // 4. Outside: the nearest active cell with the taper weight.
    float d = kNoSource;
    const int k4 = centres.nearest(xl, yl, search_slack(centres, xl, yl), kNoSource,
                                   [&](int i) { return point_distance(g.xc(i) - xl, g.yc(i) - yl); },
                                   d);
    r.kind = 0;
    r.cell[0] = k4;
    r.w[0] = INTERP_TAPER_WEIGHT(d, dmax);
  }
  return out;
}

// Global centres of listed cells of a rotated grid.
void listed_centres(int ntc, double x0t, double y0t, float anglet, const Array1<float>& xtc,
                    const Array1<float>& ytc, int nlist, const Array1<int>& list,
                    std::vector<double>& gx, std::vector<double>& gy) {
  const float theta = anglet * kDegToRad;
  const double st = std::sin(theta), ct = std::cos(theta);
  gx.assign(static_cast<std::size_t>(std::max(nlist, 0)), NAN);
  gy.assign(gx.size(), NAN);
  for (int k = 1; k <= nlist; ++k) {
    const int m = list(k);
    if (m < 1 || m > ntc)
      DIAG_ERROR("Interpolation target cell out of range: " + free_int(m),
                 "List position: " + free_int(k));
    gx[k - 1] = x0t + xtc(m) * ct - ytc(m) * st;
    gy[k - 1] = y0t + xtc(m) * st + ytc(m) * ct;
  }
}

void write_cell_recipes(const std::vector<CellRecipe>& rec, Array2<int>& idx, Array2<float>& wgt) {
  idx.assign(5, rec.size(), 0);
  wgt.assign(4, rec.size(), 0.0f);
  for (std::size_t t = 0; t < rec.size(); ++t) {
    idx(1, t + 1) = rec[t].kind;
    for (int k = 0; k < 4; ++k) {
      idx(k + 2, t + 1) = rec[t].cell[k];
      wgt(k + 1, t + 1) = rec[t].w[k];
    }
  }
}

// The first n entries of a target array (the caller sized it to n).
std::vector<double> first_n(const Array1<double>& a, int n) {
  const std::size_t m = std::min(static_cast<std::size_t>(std::max(n, 0)), a.size());
  return std::vector<double>(a.data(), a.data() + m);
}

}  // namespace

float INTERP_TAPER_WEIGHT(float d, float dmax) {
  const double t = std::min(d, dmax) * std::numbers::pi / dmax;
  return 0.5f + 0.5f * std::cos(static_cast<float>(t));
}

void INTERP_COEF_TRI2PTS(int ne, int nn, const Array1<double>& xn, const Array1<double>& yn,
                         const Array2<int>& elem, int npts, const Array1<double>& xpt,
                         const Array1<double>& ypt, float dmax, Array2<int>& idx,
                         Array2<float>& wgt) {
  const auto rec = mesh_recipes(ne, nn, xn, yn, elem, first_n(xpt, npts), first_n(ypt, npts),
                                dmax, false);
  idx.assign(4, rec.size(), 0);
  wgt.assign(3, rec.size(), 0.0f);
  for (std::size_t t = 0; t < rec.size(); ++t) {
    idx(1, t + 1) = rec[t].kind;
    for (int k = 0; k < 3; ++k) {
      idx(k + 2, t + 1) = rec[t].node[k];
      wgt(k + 1, t + 1) = rec[t].w[k];
    }
  }
}

void INTERP_COEF_TRI2CELL(int nact, int ntot, int nfmax, double x0, double y0, float angle,
                          const Array1<float>& xc, const Array1<float>& yc,
                          const Array1<float>& dxc, const Array1<float>& dyc,
                          const Array2<int>& c2c, const Array2<int>& fdir,
                          const Array1<int>& nfc, int npts, const Array1<double>& xpt,
                          const Array1<double>& ypt, float dmax, Array2<int>& idx,
                          Array2<float>& wgt) {
  const ParentGrid g{nact, ntot, nfmax, xc, yc, dxc, dyc, c2c, fdir, nfc};
  write_cell_recipes(parent_recipes(g, angle, first_n(xpt, npts), first_n(ypt, npts), x0, y0, dmax),
                     idx, wgt);
}

void INTERP_COEF_TRI2CELL_LIST(int nact, int ntot, int nfmax, double x0, double y0, float angle,
                               const Array1<float>& xc, const Array1<float>& yc,
                               const Array1<float>& dxc, const Array1<float>& dyc,
                               const Array2<int>& c2c, const Array2<int>& fdir,
                               const Array1<int>& nfc, int ntc, double x0t, double y0t,
                               float anglet, const Array1<float>& xtc, const Array1<float>& ytc,
                               float dmax, int nlist, const Array1<int>& list, Array2<int>& idx,
                               Array2<float>& wgt) {
  std::vector<double> gx, gy;
  listed_centres(ntc, x0t, y0t, anglet, xtc, ytc, nlist, list, gx, gy);
  const ParentGrid g{nact, ntot, nfmax, xc, yc, dxc, dyc, c2c, fdir, nfc};
  write_cell_recipes(parent_recipes(g, angle, gx, gy, x0, y0, dmax), idx, wgt);
}

void INTERP_COEF_TRI2PTS_LIST(int ne, int nn, const Array1<double>& xn, const Array1<double>& yn,
                              const Array2<int>& elem, int ntc, double x0t, double y0t,
                              float anglet, const Array1<float>& xtc, const Array1<float>& ytc,
                              float dmax, int nlist, const Array1<int>& list, Array2<int>& idx,
                              Array2<float>& wgt) {
  std::vector<double> gx, gy;
  listed_centres(ntc, x0t, y0t, anglet, xtc, ytc, nlist, list, gx, gy);
  const auto rec = mesh_recipes(ne, nn, xn, yn, elem, gx, gy, dmax, true);
  std::vector<CellRecipe> cells(rec.size());
  for (std::size_t t = 0; t < rec.size(); ++t) {
    cells[t].kind = rec[t].kind;
    for (int k = 0; k < 3; ++k) {
      cells[t].cell[k] = rec[t].node[k];
      cells[t].w[k] = rec[t].w[k];
    }
  }
  write_cell_recipes(cells, idx, wgt);
}

}  // namespace vrx
