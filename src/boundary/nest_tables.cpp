// Interpolation tables of nested boundaries from the parent grid.
#include "boundary/nest_tables.h"

#include <algorithm>

#include "grid/grid_data.h"
#include "grid/projection.h"
#include "interp/boundary_interp.h"

namespace vrx {

namespace {

bool same_projection(const PROJECTION_TYPE& a, const PROJECTION_TYPE& b) {
  const bool local_a = a.datum == PROJ_LOCAL_DATUM || a.system == PROJ_LOCAL_SYSTEM;
  const bool local_b = b.datum == PROJ_LOCAL_DATUM || b.system == PROJ_LOCAL_SYSTEM;
  if (local_a || local_b) return local_a == local_b;
  return a.datum == b.datum && a.system == b.system && a.zone == b.zone && a.units == b.units;
}

}  // namespace

void NEST_TABLE_CELLS(const BC_PARENT_TYPE& p, int n, const Array1<double>& x, const Array1<double>& y,
                      float dmax, Array2<int>& idx, Array2<float>& wgt) {
  const int np = p.npcells, nf = p.maxfaces;
  // Active cells first (in the parent's order), inactive ones after them:
  // the recipe builder takes cells above its active count for ghosts, which
  // it never uses as hosts, block corners or triangle corners.
  Array1<int> to_new(static_cast<std::size_t>(np), 0), to_old(static_cast<std::size_t>(np), 0);
  int nact = 0;
  for (int k = 1; k <= np; ++k)
    if (p.celltype(k) == 1) to_old(to_new(k) = ++nact) = k;
  int m = nact;
  for (int k = 1; k <= np; ++k)
    if (p.celltype(k) != 1) to_old(to_new(k) = ++m) = k;

  const auto un = static_cast<std::size_t>(np), uf = static_cast<std::size_t>(nf);
  Array1<float> xc(un), yc(un), dxc(un), dyc(un);
  Array2<int> c2c(uf, un, 0), fdir(uf, un, 0);
  Array1<int> nfc(un, 0);
  for (int k = 1; k <= np; ++k) {
    const int j = to_new(k);
    xc(j) = static_cast<float>(p.x(k));
    yc(j) = static_cast<float>(p.y(k));
    dxc(j) = p.dx(k);
    dyc(j) = p.dy(k);
    nfc(j) = p.ncface(k);
    for (int s = 1; s <= nf; ++s) {
      const int c = p.cell2cell(s, k);
      c2c(s, j) = c > 0 ? to_new(c) : 0;
      fdir(s, j) = p.facedir(s, k);
    }
  }

  // Targets in the parent's projection: the parent's frame (origin, angle)
  // is given there.
  Array1<double> xt = x, yt = y;
  if (n > 0 && !same_projection(grid_settings.GRID_PROJ, p.proj))
    PROJ_CONVERT(grid_settings.GRID_PROJ, p.proj, n, xt.data(), yt.data());

  idx.assign(5, static_cast<std::size_t>(std::max(n, 0)), 0);
  wgt.assign(4, static_cast<std::size_t>(std::max(n, 0)), 0.0f);
  INTERP_COEF_TRI2CELL(nact, np, nf, p.xorigin, p.yorigin, p.gridangle, xc, yc, dxc, dyc, c2c, fdir, nfc, n, xt,
                       yt, dmax, idx, wgt);
  for (int k = 1; k <= n; ++k)
    for (int i = 2; i <= 5; ++i)
      if (idx(i, k) > 0) idx(i, k) = to_old(idx(i, k));
}

void NEST_TABLE_MESH(const BC_PARENT_TYPE& p, int n, const Array1<double>& x, const Array1<double>& y,
                     float dmax, Array2<int>& idx, Array2<float>& wgt) {
  idx.assign(4, static_cast<std::size_t>(std::max(n, 0)), 0);
  wgt.assign(3, static_cast<std::size_t>(std::max(n, 0)), 0.0f);
  INTERP_COEF_TRI2PTS(p.nelem, p.npcells, p.x, p.y, p.elem2node, n, x, y, dmax, idx, wgt);
}

}  // namespace vrx
