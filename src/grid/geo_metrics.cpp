// Cell and face metrics of Cartesian and telescoping grids. Every face is a
// straight piece of a cell side parallel to a grid axis: it has the direction
// of its side and the length of the smaller of the two cells along that side.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/projection.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "base/threads.h"

namespace vrx {

namespace {

bool is_x_side(int dir) { return dir == 2 || dir == 4; }

}  // namespace

void GEO_METRICS() {
  GRID_SIZES& gs = grid_sizes;
  GRID_SETTINGS& st = grid_settings;
  GRID_ARRAYS& g = grid;
  // The grid's metrics are lengths in metres: coordinates in feet or
  // degrees would give cells of the wrong size.
  if (st.GRID_PROJ.units != PROJ_METERS)
    DIAG_ERROR("Input horizontal units must be meters",
               "  The grid's projection is " + PROJ_NAME(PROJ_SYSTEM_NAMES, st.GRID_PROJ.system) + " zone " +
                   std::to_string(st.GRID_PROJ.zone) + " in " + PROJ_NAME(PROJ_UNIT_NAMES, st.GRID_PROJ.units),
               "  Grid file: " + (st.MESH_TYPE == MESH_TELESCOPING ? st.tel_file : st.grid_file),
               "  Give the grid in METERS (UNITS of its HORIZONTAL_PROJECTION block, or of the grid file's own",
               "  projection) with its coordinates in metres.");
  const int nc = gs.NCELLS, nd = gs.NCELLS_D, nf = gs.NMAXFACES, nh = gs.NMAXFACES_HALF;

  g.areap.assign(nd, 0.0f);
#pragma omp parallel for schedule(static) if (nd >= kParallelMinCells)
  for (int i = 1; i <= nd; ++i) g.areap(i) = g.CELL_DX(i) * g.CELL_DY(i);

  // Backward connectivity: the face of the neighbour that leads back; a
  // ghost has its back face on the opposite side.
  g.FACE_BACK.assign(nf, nd, 0);
  for (int i = 1; i <= nc; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int j = g.cell2cell(k, i);
      const int dir = g.FACE_DIR(k, i);
      int back = 0;
      if (j >= 1 && j <= nc) {
        for (int m = 1; m <= g.ncface(j); ++m)
          if (g.cell2cell(m, j) == i) back = m;
      } else if (j > nc && j <= nd && dir >= 1 && dir <= 4) {
        back = SIDE_OPPOSITE[dir];
      }
      if (back == 0)
        DIAG_ERROR("Problem is calculating backwards cell to cell connectivity",
                   "  Cell: " + free_int(g.CELL_ACT2FULL(i)), "  Face: " + free_int(k),
                   "  Neighbor: " + (j >= 1 && j <= nc ? free_int(g.CELL_ACT2FULL(j))
                                                        : std::string("none")));
      g.FACE_BACK(k, i) = back;
    }

  // Face lengths and centre distances.
  g.ds.assign(nf, nd, 0.0f);
  g.dcc.assign(nf, nd, 0.0f);
#pragma omp parallel for schedule(static) if (nc >= kParallelMinHeavyCells)
  for (int i = 1; i <= nc; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int j = g.cell2cell(k, i);
      const int dir = g.FACE_DIR(k, i);
      float len = 0.0f;
      if (dir == 1 || dir == 3) len = std::min(g.CELL_DX(i), g.CELL_DX(j));
      if (dir == 2 || dir == 4) len = std::min(g.CELL_DY(i), g.CELL_DY(j));
      if (!(len >= 1.0e-20f))
        DIAG_ERROR("Problem in calculating cell face length at: ",
                   "  Cell: " + free_int(g.CELL_ACT2FULL(i)), "  Face: " + free_int(k),
                   "  Neighbor: " + (j <= nc ? free_int(g.CELL_ACT2FULL(j))
                                             : "ghost cell beyond this face"),
                   "  Grid file: " + grid_settings.grid_file + " (a column or row width too small)");
      g.ds(k, i) = len;
      const float ddx = g.x(i) - g.x(j), ddy = g.y(i) - g.y(j);
      g.dcc(k, i) = std::sqrt(ddx * ddx + ddy * ddy);
    }

  // Simple and joint cells: both cells of a face across which the sizes
  // along the side differ by more than 20 % are joint.
  std::vector<char> joint(nd + 1, 0);
  for (int i = 1; i <= nc; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int j = g.cell2cell(k, i);
      if (j > nc) continue;
      const float ratio = is_x_side(g.FACE_DIR(k, i)) ? g.CELL_DY(i) / g.CELL_DY(j)
                                                       : g.CELL_DX(i) / g.CELL_DX(j);
      if (ratio > 1.2f || ratio < 0.8f) joint[i] = joint[j] = 1;
    }
  int njoint = 0;
  for (int i = 1; i <= nc; ++i) njoint += joint[i];
  gs.NCELLS_JOINT = njoint;
  gs.NCELLS_SIMPLE = nc - njoint;
  g.CELL_SIMPLE_IDS.assign(gs.NCELLS_SIMPLE, 0);
  g.CELL_JOINT_IDS.assign(gs.NCELLS_JOINT, 0);
  int ns = 0, nj = 0;
  for (int i = 1; i <= nc; ++i) {
    if (joint[i]) g.CELL_JOINT_IDS(++nj) = i;
    else g.CELL_SIMPLE_IDS(++ns) = i;
  }
  if (ns != gs.NCELLS_SIMPLE || nj != gs.NCELLS_JOINT || ns + nj != nc)
    DIAG_ERROR("Problem simple and joint cells", "  Simple cells: " + free_int(ns),
               "  Joint cells: " + free_int(nj), "  Total cells: " + free_int(nc));

  // Owned faces, and among them those on x sides and on y sides.
  GEO_OWN_FACES();
  g.FACE_OWN_COUNT_X.assign(nd, 0);
  g.FACE_OWN_COUNT_Y.assign(nd, 0);
  g.FACE_OWN_LIST_X.assign(nh, nd, 0);
  g.FACE_OWN_LIST_Y.assign(nh, nd, 0);
  for (int i = 1; i <= nc; ++i)
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
      const int k = g.FACE_OWN_LIST(m, i);
      if (is_x_side(g.FACE_DIR(k, i))) g.FACE_OWN_LIST_X(++g.FACE_OWN_COUNT_X(i), i) = k;
      else g.FACE_OWN_LIST_Y(++g.FACE_OWN_COUNT_Y(i), i) = k;
    }

  // Normals, centre distances and the vector from the centre to the face
  // midpoint. The face is the smaller cell's whole side, so its midpoint is
  // level with the smaller cell's centre: the tangential offset is the
  // neighbour's offset when the neighbour is the smaller cell, and 0 on the
  // smaller cell's own side.
  for (Array2<float>* a : {&g.fnx, &g.fny, &g.dn, &g.rx, &g.ry, &g.rpx, &g.rpy, &g.rnx, &g.rny,
                           &g.dnx, &g.dny, &g.dsx, &g.dsy, &g.dsxy})
    a->assign(nf, nd, 0.0f);
#pragma omp parallel for schedule(static) if (nc >= kParallelMinHeavyCells)
  for (int i = 1; i <= nc; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int j = g.cell2cell(k, i);
      const float offx = g.CELL_DX(j) < g.CELL_DX(i) ? g.x(j) - g.x(i) : 0.0f;
      const float offy = g.CELL_DY(j) < g.CELL_DY(i) ? g.y(j) - g.y(i) : 0.0f;
      switch (g.FACE_DIR(k, i)) {
        case 1:
          g.fnx(k, i) = 0.0f; g.fny(k, i) = 1.0f;
          g.dn(k, i) = std::fabs(g.y(j) - g.y(i));
          g.rx(k, i) = offx; g.ry(k, i) = 0.5f * g.CELL_DY(i);
          break;
        case 2:
          g.fnx(k, i) = 1.0f; g.fny(k, i) = 0.0f;
          g.dn(k, i) = std::fabs(g.x(j) - g.x(i));
          g.rx(k, i) = 0.5f * g.CELL_DX(i); g.ry(k, i) = offy;
          break;
        case 3:
          g.fnx(k, i) = 0.0f; g.fny(k, i) = -1.0f;
          g.dn(k, i) = std::fabs(g.y(j) - g.y(i));
          g.rx(k, i) = offx; g.ry(k, i) = -0.5f * g.CELL_DY(i);
          break;
        case 4:
          g.fnx(k, i) = -1.0f; g.fny(k, i) = 0.0f;
          g.dn(k, i) = std::fabs(g.x(j) - g.x(i));
          g.rx(k, i) = -0.5f * g.CELL_DX(i); g.ry(k, i) = offy;
          break;
        default:
          DIAG_ERROR("Problem calculating unit vectors for Cartesian grid");
      }
      const float fx = g.fnx(k, i), fy = g.fny(k, i);
      g.dnx(k, i) = fx * g.dn(k, i);
      g.dny(k, i) = fy * g.dn(k, i);
      g.rnx(k, i) = std::fabs(g.rx(k, i)) * fx;
      g.rny(k, i) = std::fabs(g.ry(k, i)) * fy;
      g.dsx(k, i) = fx * g.ds(k, i);
      g.dsy(k, i) = fy * g.ds(k, i);
      g.dsxy(k, i) = g.ds(k, i) / g.dn(k, i);
      g.rpx(k, i) = g.rx(k, i) - g.rnx(k, i);
      g.rpy(k, i) = g.ry(k, i) - g.rny(k, i);
    }

  // Global coordinates of every centre, ghosts included: the 8-byte origin
  // plus the rotated local position.
  g.xglob.assign(nd, 0.0);
  g.yglob.assign(nd, 0.0);
  const double theta = static_cast<double>(st.GRID_ROTATION) * (3.141592653589793 / 180.0);
  const double s = std::sin(theta), c = std::cos(theta);
#pragma omp parallel for schedule(static) if (nd >= kParallelMinCells)
  for (int i = 1; i <= nd; ++i) {
    const double xl = g.x(i), yl = g.y(i);
    g.xglob(i) = st.GRID_ORIGIN_X + (xl * c - yl * s);
    g.yglob(i) = st.GRID_ORIGIN_Y + (xl * s + yl * c);
  }

  g.dzbx.assign(nd, 0.0f);
  g.dzby.assign(nd, 0.0f);
}

}  // namespace vrx
