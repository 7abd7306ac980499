// Cross-diffusion of the depth-integrated lateral stresses.
//
// The lateral stress of the depth-averaged momentum equations is
//   Txx = vis h 2 du/dx,  Txy = vis h (du/dy + dv/dx),  Tyy = vis h 2 dv/dy.
// The implicit face coefficients of the momentum equations take
// div(vis h grad u) and div(vis h grad v); what they leave out is
//   x: d/dx(vis h du/dx) + d/dy(vis h dv/dx)
//   y: d/dx(vis h du/dy) + d/dy(vis h dv/dy)
// which this routine adds, times the cell area, to the explicit sources su
// and sv of the wet cells, with the derivatives of the flow's gradient
// operator. Ghost cells carry the products of the active cell they lie
// beyond (no change of stress across a boundary).
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

// The four products vis h du/dx, vis h dv/dx, vis h du/dy, vis h dv/dy on
// the cells with ghosts; kept between steps (sized once).
struct CROSSDIFF_WORK {
  Array1<float> txx, tyx, txy, tyy;
};
CROSSDIFF_WORK& work() {
  static CROSSDIFF_WORK w;  // scratch only: every call overwrites it before reading
  return w;
}

}  // namespace

void FLOW_CROSSDIFF() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  CROSSDIFF_WORK& w = work();
  if (static_cast<int>(w.txx.size()) != nd) {
    for (Array1<float>* a : {&w.txx, &w.tyx, &w.txy, &w.tyy}) a->assign(static_cast<std::size_t>(nd), 0.0f);
  }
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      const float vh = f.vis(i) * f.h(i);
      w.txx(i) = vh * f.dux(i);
      w.tyx(i) = vh * f.dvx(i);
      w.txy(i) = vh * f.duy(i);
      w.tyy(i) = vh * f.dvy(i);
    }
  });
  for (int i = 1; i <= nc; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int j = g.cell2cell(k, i);
      if (j <= nc) continue;
      w.txx(j) = w.txx(i);
      w.tyx(j) = w.tyx(i);
      w.txy(j) = w.txy(i);
      w.tyy(j) = w.tyy(i);
    }
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      if (f.iwet(i) != 1) continue;
      const float a = g.areap(i);
      f.su(i) += a * (DER_DX_CELL(DER_OP_FLOW, i, w.txx) + DER_DY_CELL(DER_OP_FLOW, i, w.tyx));
      f.sv(i) += a * (DER_DX_CELL(DER_OP_FLOW, i, w.txy) + DER_DY_CELL(DER_OP_FLOW, i, w.tyy));
    }
  });
}

}  // namespace vrx
