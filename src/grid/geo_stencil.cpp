// Geometry of a 2dm mesh: polygon metrics of every cell, mirrored ghost
// cells, centre distances, owned faces, the extended (node-only) stencil and
// the geometry dump.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "grid/geometry.h"
#include "grid/grid.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "base/threads.h"

namespace vrx {

void GEO_STENCIL() {
  GRID_SIZES& gs = grid_sizes;
  GRID_ARRAYS& g = grid;
  const int nc = gs.NCELLS, nd = gs.NCELLS_D, nf = gs.NMAXFACES;

  g.zb.assign(nd, 0.0f);
  g.zbk.assign(nf, nd, 0.0f);
  g.dzbx.assign(nd, 0.0f);
  g.dzby.assign(nd, 0.0f);
  g.x.assign(nd, 0.0f);
  g.y.assign(nd, 0.0f);
  g.areap.assign(nd, 0.0f);
  for (Array2<float>* a : {&g.fnx, &g.fny, &g.ds, &g.dsx, &g.dsy, &g.rx, &g.ry, &g.rnx, &g.rny,
                           &g.rpx, &g.rpy})
    a->assign(nf, nd, 0.0f);

  // Active cells: bed from the nodes, polygon metrics from the node
  // positions. Node coordinates are global (8-byte); each cell's metrics are
  // worked out on offsets from its first node, so that a mesh far from the
  // coordinate origin (projected coordinates) has the same areas, lengths
  // and normals as the same mesh at the origin. Centres are kept as offsets
  // from the grid origin.
  const double ox = grid_settings.GRID_ORIGIN_X, oy = grid_settings.GRID_ORIGIN_Y;
#pragma omp parallel for schedule(static) if (nc >= kParallelMinHeavyCells)
  for (int i = 1; i <= nc; ++i) {
    const int n = g.ncface(i);
    float xs[8], ys[8];
    POLY_FACE faces[8];
    float zsum = 0.0f;
    const double x0 = g.xnode(g.cell2node(1, i)), y0 = g.ynode(g.cell2node(1, i));
    for (int m = 1; m <= n; ++m) {
      const int nd_ = g.cell2node(m, i);
      zsum += g.zbnode(nd_);
      xs[m - 1] = static_cast<float>(g.xnode(nd_) - x0);
      ys[m - 1] = static_cast<float>(g.ynode(nd_) - y0);
    }
    g.zb(i) = zsum / static_cast<float>(n);
    float area, xc, yc;
    GEO_POLY_METRICS(std::span<const float>(xs, n), std::span<const float>(ys, n), area, xc, yc,
                     std::span<POLY_FACE>(faces, n));
    // A cell without area has no centroid: reject it by name.
    float bx0 = xs[0], bx1 = xs[0], by0 = ys[0], by1 = ys[0];
    for (int m = 1; m < n; ++m) {
      bx0 = std::min(bx0, xs[m]); bx1 = std::max(bx1, xs[m]);
      by0 = std::min(by0, ys[m]); by1 = std::max(by1, ys[m]);
    }
    const float diag2 = (bx1 - bx0) * (bx1 - bx0) + (by1 - by0) * (by1 - by0);
    if (!(area > 1.0e-7f * diag2))
      DIAG_ERROR("Cell of zero area in the mesh", "  Cell: " + free_int(i),
                 "  Its nodes lie on a line or far from each other", GRID_CELL_WHERE(i));
    xc = static_cast<float>((x0 - ox) + xc);
    yc = static_cast<float>((y0 - oy) + yc);
    g.areap(i) = area;
    g.x(i) = xc;
    g.y(i) = yc;
    for (int k = 1; k <= n; ++k) {
      const POLY_FACE& f = faces[k - 1];
      g.fnx(k, i) = f.fnx; g.fny(k, i) = f.fny;
      g.ds(k, i) = f.ds;
      g.dsx(k, i) = f.dsx; g.dsy(k, i) = f.dsy;
      g.rx(k, i) = f.rx; g.ry(k, i) = f.ry;
      g.rnx(k, i) = f.rnx; g.rny(k, i) = f.rny;
      g.rpx(k, i) = f.rpx; g.rpy(k, i) = f.rpy;
    }
  }

  // Ghost cells: the mirror image of their active cell across the face.
#pragma omp parallel for schedule(static) if (nd - nc >= kParallelMinCells)
  for (int t = nc + 1; t <= nd; ++t) {
    const int u = g.cell2cell(1, t), v = g.FACE_BACK(1, t);
    g.areap(t) = g.areap(u);
    g.zb(t) = g.zb(u);
    g.ds(1, t) = g.ds(v, u);
    g.x(t) = g.x(u) + 2.0f * g.rnx(v, u);
    g.y(t) = g.y(u) + 2.0f * g.rny(v, u);
    g.rx(1, t) = g.x(u) - g.x(t) + g.rx(v, u);
    g.ry(1, t) = g.y(u) - g.y(t) + g.ry(v, u);
    g.fnx(1, t) = -g.fnx(v, u); g.fny(1, t) = -g.fny(v, u);
    g.dsx(1, t) = -g.dsx(v, u); g.dsy(1, t) = -g.dsy(v, u);
    g.rnx(1, t) = -g.rnx(v, u); g.rny(1, t) = -g.rny(v, u);
    // The mirror keeps the offset along the face and turns the normal one.
    g.rpx(1, t) = g.rpx(v, u); g.rpy(1, t) = g.rpy(v, u);
  }

  // Distances through each face.
  for (Array2<float>* a : {&g.dcc, &g.dsxy, &g.dn, &g.dnx, &g.dny}) a->assign(nf, nd, 0.0f);
#pragma omp parallel for schedule(static) if (nd >= kParallelMinHeavyCells)
  for (int i = 1; i <= nd; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int j = g.cell2cell(k, i), kb = g.FACE_BACK(k, i);
      g.dn(k, i) = std::sqrt(g.rnx(k, i) * g.rnx(k, i) + g.rny(k, i) * g.rny(k, i)) +
                   std::sqrt(g.rnx(kb, j) * g.rnx(kb, j) + g.rny(kb, j) * g.rny(kb, j));
      const float ddx = g.x(i) - g.x(j), ddy = g.y(i) - g.y(j);
      g.dcc(k, i) = std::sqrt(ddx * ddx + ddy * ddy);
      g.dsxy(k, i) = g.ds(k, i) / g.dn(k, i);
      g.dnx(k, i) = g.fnx(k, i) * g.dn(k, i);
      g.dny(k, i) = g.fny(k, i) * g.dn(k, i);
    }

  // Every active cell is a polygon cell; global centres are the grid origin
  // plus the local ones (a mesh is not rotated).
  gs.NCELLS_POLY = nc;
  gs.NCELLS_SIMPLE = gs.NCELLS_JOINT = 0;
  g.CELL_SIMPLE_IDS.clear();
  g.CELL_JOINT_IDS.clear();
  g.xglob.assign(nd, 0.0);
  g.yglob.assign(nd, 0.0);
  for (int i = 1; i <= nd; ++i) {
    g.xglob(i) = ox + g.x(i);
    g.yglob(i) = oy + g.y(i);
  }

  GEO_OWN_FACES();

  // Extended stencil: cells that share a node but not a face, in the order
  // met (a cell met at two nodes is listed twice). The stencils are counted
  // first and NMAXEXT is sized from the mesh (at least 12), so that no cell's
  // stencil is cut.
  auto for_each_ext = [&](int i, auto&& take) {
    const int nn = i > nc ? (g.ncface(i) >= 1 ? 2 : 0) : g.ncface(i);
    // A ghost's extended cells come from the first node of its face only.
    const int nvisit = i > nc ? std::min(nn, 1) : nn;
    for (int m = 1; m <= nvisit; ++m) {
      const int node = g.cell2node(m, i);
      for (int l = 1; l <= g.nncell(node); ++l) {
        const int c = g.node2cell(l, node);
        if (c == i || c == 0) continue;
        bool face_nbr = false;
        for (int f = 1; f <= g.ncface(i); ++f) face_nbr = face_nbr || g.cell2cell(f, i) == c;
        if (!face_nbr) take(c);
      }
    }
  };
  g.ncext.assign(nd, 0);
  int maxext = 12;
  for (int i = 1; i <= nd; ++i) {
    int count = 0;
    for_each_ext(i, [&](int) { ++count; });
    maxext = std::max(maxext, count);
  }
  gs.NMAXEXT = maxext;
  g.cell2ext.assign(gs.NMAXEXT, nd, 0);
  for (int i = 1; i <= nd; ++i) for_each_ext(i, [&](int c) { g.cell2ext(++g.ncext(i), i) = c; });

  if (grid_output.geometry) GEO_WRITE_DUMP(grid_run_stem() + "_geo.txt");
}

void GEO_WRITE_DUMP(const std::string& path) {
  const GRID_ARRAYS& g = grid;
  std::ofstream out(path, std::ios::trunc);
  if (!out) DIAG_ERROR("Could not create the geometry file: " + path);
  out << free_line(free_int(grid_sizes.NCELLS_D) + " " + free_int(grid_sizes.NMAXFACES)) << '\n';
  auto e = [](float v) { return fmt_E(v, 12, 4); };
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    out << "     i,       x,          y,        areap,   ncface\n";
    out << fmt_I(i, 6) << e(g.x(i)) << e(g.y(i)) << e(g.areap(i)) << fmt_I(g.ncface(i), 4) << '\n';
    out << "         k, cell2cell,   fnx,      fny,        ds,        dsx,       dsy,      "
           "   rx,         ry,        rnx,        rny,        rpx,        rpy,         dsxy,       dn\n";
    for (int k = 1; k <= g.ncface(i); ++k) {
      out << fmt_X(8) << fmt_I(k, 2) << fmt_I(g.cell2cell(k, i), 8) << fmt_X(2)
          << fmt_F(g.fnx(k, i), 10, 5) << fmt_F(g.fny(k, i), 10, 5) << e(g.ds(k, i))
          << e(g.dsx(k, i)) << e(g.dsy(k, i)) << e(g.rx(k, i)) << e(g.ry(k, i)) << e(g.rnx(k, i))
          << e(g.rny(k, i)) << e(g.rpx(k, i)) << e(g.rpy(k, i)) << e(g.dsxy(k, i))
          << e(g.dn(k, i)) << '\n';
    }
  }
}

}  // namespace vrx
