// Transfers between the flow grid and a rotated wave lattice: a linear field
// comes through exactly where the stencils interpolate, the taper falls to
// one half at half the extrapolation distance, the operators' outside rules,
// and every builder equals a plain scan over all sources (bitwise, at one and
// at several threads).
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "grid/geometry.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/boundary_interp.h"
#include "interp/grid_transfer.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

using interp_detail::carry_between_frames;
using interp_detail::transfer_distance;

// ---- flow grids ---------------------------------------------------------------------

void reset_grid() {
  // The grid, its sizes and its settings are process-wide globals, so each loader calls this first
  // and TearDown calls it last; otherwise arrays of one grid would still be there when the next
  // one is read.
  GRID_DEFAULTS();
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
}

// nx by ny cells of dx metres at `angle` degrees (the grid card's angle) and
// the origin (x0, y0); `active(i, j)` (0-based) false leaves a cell out.
void load_cart(const std::string& dir, int nx, int ny, float dx, float angle, double x0,
               double y0, const std::function<bool(int, int)>& active) {
  reset_grid();
  std::ostringstream s;
  s.precision(10);
  s << "GRID_VERSION 1.0\nGRID_MODIFICATION_NUMBER 0\n"
    << "GRID_ANGLE " << angle << " 'deg'\nGRID_ORIGIN_X " << x0 << " 'm'\nGRID_ORIGIN_Y " << y0
    << " 'm'\nGRID_NUMBER_CELLS_X " << nx << "\nGRID_NUMBER_CELLS_Y " << ny
    << "\nGRID_RESOLUTION_X " << dx << " m\nGRID_RESOLUTION_Y " << dx << " m\n"
    << "GRID_DEPTHS_BEGIN\n";
  for (int k = 0; k < nx * ny; ++k) s << "3.0\n";
  s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
  // Flags go out row by row with i running fastest. A cell given 0 here leaves a hole or notch
  // whose rim cells then count as grid edge.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) s << (active(i, j) ? 1 : 0) << "\n";
  s << "GRID_ACTIVITY_END\n";
  // The file must be written and the settings filled in before the reader runs, and GEO_INIT
  // follows because it needs the loaded cells.
  grid_settings.grid_file = dir + "/g.cart";
  write_file(grid_settings.grid_file, s.str());
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  GRID_CART_READ();
  GEO_INIT();
}

// A coarse nc by mc grid of 2h cells whose block [ia, ib] x [ja, jb]
// (0-based) is split into four h cells each: a telescoping grid with
// transitions on all four sides of the fine block.
void load_tel(const std::string& dir, int nc, int mc, float h, int ia, int ib, int ja, int jb,
              double x0, double y0, float rotation) {
  reset_grid();
  // A square cell by its centre and side length, in the grid's own unrotated frame.
  struct C { float x, y, s; };
  std::vector<C> cells;
  for (int j = 0; j < mc; ++j)
    for (int i = 0; i < nc; ++i) {
      // Lower left corner of the coarse cell; a fine or a coarse centre is measured from it.
      const float xs = 2 * h * i, ys = 2 * h * j;
      if (i >= ia && i <= ib && j >= ja && j <= jb) {
        // q % 2 picks the column and q / 2 the row of the quarter. With h = 10 the four centres
        // lie 5 or 15 m from the corner in x and y, each cell 10 m wide.
        for (int q = 0; q < 4; ++q)
          cells.push_back({xs + h * (q % 2) + 0.5f * h, ys + h * static_cast<float>(q / 2) + 0.5f * h, h});
      } else {
        cells.push_back({xs + h, ys + h, 2 * h});
      }
    }
  // Neighbours across each side, in the file's slot order.
  auto touching = [&](const C& a, int side, std::vector<int>& out) {
    // Sides are numbered 1 north, 2 east, 3 south, 4 west. The result holds 1-based cell numbers,
    // as the file wants them, and is cleared first because the caller reuses one vector for all
    // sides.
    out.clear();
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const C& b = cells[k];
      // Two cells share a side when their centres are half the sum of their sizes apart across it:
      // 15 m for a 20 m cell beside a 10 m one.
      const float gap = 0.5f * (a.s + b.s);
      bool on = false;
      if (side == 1 || side == 3) {
        const float dy = side == 1 ? b.y - a.y : a.y - b.y;
        // Along the side the offset must stay below half the larger size. For a 20 m cell the two
        // fine neighbours sit 5 m off centre and pass, while the next one at 15 m fails, as does a
        // cell that only touches at a corner. The 1e-3 margins absorb float rounding.
        on = std::fabs(dy - gap) < 1e-3f && std::fabs(b.x - a.x) < 0.5f * std::max(a.s, b.s) - 1e-3f;
      } else {
        const float ddx = side == 2 ? b.x - a.x : a.x - b.x;
        on = std::fabs(ddx - gap) < 1e-3f && std::fabs(b.y - a.y) < 0.5f * std::max(a.s, b.s) - 1e-3f;
      }
      if (on) out.push_back(static_cast<int>(k) + 1);
    }
    // north: west then east; east: north then south; south: east then west;
    // west: south then north.
    std::sort(out.begin(), out.end(), [&](int p, int q) {
      // The entries are 1-based numbers, hence the step back by one. Taken over the four sides,
      // the orders run clockwise round the cell.
      const C& u = cells[p - 1];
      const C& v = cells[q - 1];
      switch (side) {
        case 1: return u.x < v.x;
        case 2: return u.y > v.y;
        case 3: return u.x > v.x;
        default: return u.y < v.y;
      }
    });
  };
  std::ostringstream s;
  s << "generated telescoping grid\n0.0 0.0 0.0 " << cells.size() << "\n";
  std::vector<int> nb;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const C& c = cells[k];
    s << k + 1 << " " << c.x << " " << c.y << " " << c.s << " " << c.s;
    for (int side = 1; side <= 4; ++side) {
      touching(c, side, nb);
      // Each side has two slots, and zero fills an empty one. Two are enough because sizes differ
      // by a factor of two at most, so a coarse side meets at most two fine cells.
      s << "  " << (nb.size() > 0 ? nb[0] : 0) << " " << (nb.size() > 1 ? nb[1] : 0);
    }
    s << "  3.0\n";
  }
  grid_settings.tel_file = dir + "/g.tel";
  write_file(grid_settings.tel_file, s.str());
  grid_settings.MESH_TYPE = MESH_TELESCOPING;
  // Position and rotation are given through the settings; the cell records above start near zero
  // in the unrotated frame.
  grid_settings.GRID_ORIGIN_X = x0;
  grid_settings.GRID_ORIGIN_Y = y0;
  grid_settings.GRID_ROTATION = rotation;
  GRID_TEL_READ();
  GEO_INIT();
}

// A mesh of n by m squares of 10 m in UTM-sized coordinates: quadrilaterals
// in the west half, two triangles per square in the east half, the interior
// nodes shifted a little.
void load_2dm(const std::string& dir, int n, int m) {
  reset_grid();
  std::ostringstream s;
  // Northings near 4200000 need seven digits before the point, so the default six would round away
  // both the node spacing and the small shifts.
  s.precision(12);
  s << "MESH2D\n";
  // Nodes are numbered from 1 along rows of n + 1. With n = 10, node (0, 0) is 1 and node (0, 1)
  // is 12.
  auto id = [&](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i) {
      // Nodes on the rim stay put, which keeps the outline an exact n by m rectangle of 10 m
      // squares.
      const bool inner = i > 0 && i < n && j > 0 && j < m;
      // The shift is at most 1.5 m each way against a spacing of 10 m: enough to make the cells
      // irregular, too little to turn an element over.
      const double dxn = inner ? 1.5 * std::sin(1.3 * i + 0.7 * j) : 0.0;
      const double dyn = inner ? 1.5 * std::cos(0.9 * i - 1.1 * j) : 0.0;
      s << "ND " << id(i, j) << " " << 500000.0 + 10.0 * i + dxn << " " << 4200000.0 + 10.0 * j + dyn
        << " 3.0\n";
    }
  int e = 0;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      // For n = 10 and m = 8 this gives 40 quadrilaterals and 80 triangles. Nodes are listed
      // anticlockwise, and both triangles of a square share its diagonal from lower left to upper
      // right.
      if (i < n / 2) {
        s << "E4Q " << ++e << " " << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1)
          << " " << id(i, j + 1) << " 1\n";
      } else {
        s << "E3T " << ++e << " " << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1)
          << " 1\n";
        s << "E3T " << ++e << " " << id(i, j) << " " << id(i + 1, j + 1) << " " << id(i, j + 1)
          << " 1\n";
      }
    }
  grid_settings.grid_file = dir + "/g.2dm";
  write_file(grid_settings.grid_file, s.str());
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_2DM_READ();
  GEO_INIT();
}

// ---- wave lattice --------------------------------------------------------------------

struct WaveLattice {
  // A rectangular lattice in its own frame: 1-based centres xc, yc and box widths dx, dy, measured
  // from the corner (x0, y0) in global coordinates and turned by ang degrees.
  int nx = 0, ny = 0;
  double x0 = 0, y0 = 0;
  float ang = 0;
  Array1<float> xc, yc, dx, dy;
};

// Uneven columns and rows (widths d, 1.25 d alternating) from (x0, y0).
WaveLattice lattice(int nx, int ny, float d, double x0, double y0, float ang) {
  WaveLattice L;
  L.nx = nx;
  L.ny = ny;
  L.x0 = x0;
  L.y0 = y0;
  L.ang = ang;
  L.dx.assign(nx);
  L.dy.assign(ny);
  L.xc.assign(nx);
  L.yc.assign(ny);
  // Odd columns are d wide and even ones 1.25 d, while the rows alternate the other way round, so
  // a mix-up of the two axes shows up in the results.
  for (int i = 1; i <= nx; ++i) L.dx(i) = i % 2 ? d : 1.25f * d;
  for (int j = 1; j <= ny; ++j) L.dy(j) = j % 2 ? 1.25f * d : d;
  // The first centre lies half a width inside, which makes the origin the lattice's outer corner.
  // Later centres advance by half of both widths: with d = 7, xc(1) is 3.5 and xc(2) is 3.5 + 0.5
  // * (7 + 8.75) = 11.375.
  L.xc(1) = 0.5f * L.dx(1);
  for (int i = 1; i < nx; ++i) L.xc(i + 1) = L.xc(i) + 0.5f * (L.dx(i) + L.dx(i + 1));
  L.yc(1) = 0.5f * L.dy(1);
  for (int j = 1; j < ny; ++j) L.yc(j + 1) = L.yc(j) + 0.5f * (L.dy(j) + L.dy(j + 1));
  return L;
}

// Global position of lattice point (i, j) and of flow cell c, relative to
// the flow origin (the linear field is taken there, so its values stay of
// the order of the grid's size).
void lattice_point(const WaveLattice& L, int i, int j, double& X, double& Y) {
  // The angle comes from the transfer code's own conversion, so the expected positions use the
  // same angle as the builders. The origins are subtracted in double before anything is narrowed,
  // since floats near 4200000 are half a metre apart.
  const double t = interp_detail::transfer_angle(L.ang);
  X = L.x0 - grid_settings.GRID_ORIGIN_X + std::cos(t) * L.xc(i) - std::sin(t) * L.yc(j);
  Y = L.y0 - grid_settings.GRID_ORIGIN_Y + std::sin(t) * L.xc(i) + std::cos(t) * L.yc(j);
}
void cell_point(int c, double& X, double& Y) {
  X = grid.xglob(c) - grid_settings.GRID_ORIGIN_X;
  Y = grid.yglob(c) - grid_settings.GRID_ORIGIN_Y;
}
bool interior(int c) {
  // Active cells are numbered 1 to NCELLS and ghosts from NCELLS + 1 to NCELLS_D, so a neighbour
  // number above NCELLS means that the cell lies on an edge.
  for (int k = 1; k <= grid.ncface(c); ++k)
    if (grid.cell2cell(k, c) > grid_sizes.NCELLS) return false;
  return true;
}
// Weights that sum to one and reproduce the target's position give this field back without error,
// which is what makes it a test of the stencils. At X = 10, Y = 20 it is 7 - 6 + 5 = 6.
double linear(double X, double Y) { return 0.7 * X - 0.3 * Y + 5.0; }

// The active cells of the grid's open edges: here every active cell with a
// ghost neighbour west of x = west_limit (in the grid's frame).
Array1<int> west_strings(float west_limit) {
  // One flag per cell, ghosts included, though ghosts keep 0. The limit is compared with the
  // active cell's own x, so a limit of 1e9 marks every active cell beside a ghost, on whichever
  // edge.
  Array1<int> s(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0);
  for (int c = 1; c <= grid_sizes.NCELLS; ++c)
    for (int k = 1; k <= grid.ncface(c); ++k)
      if (grid.cell2cell(k, c) > grid_sizes.NCELLS && grid.x(c) < west_limit) s(c) = 1;
  return s;
}

// Shared by both directions with different layouts. Flow to wave: idx(1, p) is the kind, the cell
// numbers follow, and wgt(m, p) belongs to idx(m + 1, p). Wave to flow: idx holds the lattice pair
// (i, j) of cell c, negative when outside, and wgt its four corner weights.
struct Coefs {
  Array2<int> idx;
  Array2<float> wgt;
};

Coefs build_flwav(const WaveLattice& L, float dext, const Array1<int>& strings) {
  const GRID_SIZES& gs = grid_sizes;
  Coefs k;
  const std::size_t np = static_cast<std::size_t>(L.nx) * L.ny;
  // One row more than the weights, because the first holds the kind. The columns are lattice
  // points numbered p = (j - 1) * nx + i.
  k.idx.assign(gs.NMAXNODES + 1, np, 0);
  k.wgt.assign(gs.NMAXNODES, np, 0.0f);
  // The builder's progress output is swallowed to keep the test log readable. Each capture has to
  // be closed by GetCapturedStdout before another may begin.
  testing::internal::CaptureStdout();
  // NCELLS_SIMPLE tells the cell-based grids from the polygon mesh. The mesh builder takes neither
  // a rotation nor the boundary strings, so on a mesh the strings argument has no effect.
  if (gs.NCELLS_SIMPLE > 0) {
    INTERP_COEF_PTS(gs.NCELLS, gs.NCELLS_D, gs.NMAXFACES, grid_settings.GRID_ORIGIN_X,
                    grid_settings.GRID_ORIGIN_Y, grid_settings.GRID_ROTATION, grid.x, grid.y,
                    grid.CELL_DX, grid.CELL_DY, grid.cell2cell, grid.FACE_DIR, grid.ncface, L.nx,
                    L.ny, L.x0, L.y0, L.ang, L.xc, L.yc, dext, strings, k.idx, k.wgt);
  } else {
    INTERP_COEF_POLY2CART(gs.NCELLS, gs.NCELLS_D, gs.NMAXFACES, grid_settings.GRID_ORIGIN_X,
                          grid_settings.GRID_ORIGIN_Y, grid.x, grid.y, grid.ncface,
                          grid.cell2cell, gs.NNODES, grid.nncell, grid.node2cell,
                          grid_settings.AREA_MIN, L.nx, L.ny, L.x0, L.y0, L.ang, L.xc, L.yc, dext,
                          k.idx, k.wgt);
  }
  testing::internal::GetCapturedStdout();
  return k;
}

Coefs build_wavfl(const WaveLattice& L, float dext) {
  const GRID_SIZES& gs = grid_sizes;
  // Both arrays go in unsized and the builder has to size them. The comparison with ref_cart2tel
  // expects 2 and 4 rows by NCELLS_D columns, as ghost cells are targets too.
  Coefs k;
  testing::internal::CaptureStdout();
  if (gs.NCELLS_SIMPLE > 0)
    INTERP_COEF_CART2TEL(L.nx, L.ny, L.x0, L.y0, L.ang, L.xc, L.yc, L.dx, L.dy, gs.NCELLS_D,
                         gs.NCELLS_D, grid_settings.GRID_ORIGIN_X, grid_settings.GRID_ORIGIN_Y,
                         grid_settings.GRID_ROTATION, grid.x, grid.y, dext, k.idx, k.wgt);
  else
    INTERP_COEF_CART2TEL_EXT(L.nx, L.ny, L.x0, L.y0, L.ang, L.xc, L.yc, L.dx, L.dy, gs.NCELLS_D,
                             gs.NCELLS_D, grid_settings.GRID_ORIGIN_X, grid_settings.GRID_ORIGIN_Y,
                             grid.x, grid.y, dext, k.idx, k.wgt);
  testing::internal::GetCapturedStdout();
  return k;
}

// ---- references: every stage as a scan over all sources -------------------------------

void ref_pts(const WaveLattice& L, float dext, const Array1<int>& on_string, Coefs& k) {
  // Tries four stages for each lattice point in a fixed order: matching centre, block of four
  // centres, triangle of centres, then extrapolation. The first hit wins, and within a stage the
  // lowest cell number, so a faster search has to keep the same order to match it bit for bit.
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  const int na = gs.NCELLS, nm = gs.NMAXFACES;
  // Number of neighbours of cell c in one direction; two of them mean a finer cell size on that
  // side.
  auto ndir = [&](int c, int dir) {
    int n = 0;
    for (int f = 1; f <= g.ncface(c); ++f) n += g.FACE_DIR(f, c) == dir;
    return n;
  };
  // Marks the cells that can be the lower left corner of a block of four centres. It does not
  // depend on the target point, so it is worked out once.
  std::vector<char> corner(static_cast<std::size_t>(na) + 1, 0);
  for (int c = 1; c <= na; ++c) {
    if (ndir(c, 1) != 1 || ndir(c, 2) != 1) continue;
    // With exactly one face to the north in slot 1, the east neighbour is in slot 2. That is why
    // the single-neighbour test has to come first.
    const int e = g.cell2cell(2, c);
    corner[c] = e != 0 && ndir(e, 1) == 1 && g.cell2cell(1, e) > 0;
    if (!corner[c]) continue;
    // A block is a rectangle of centres (not so where cell sizes change).
    const int n = g.cell2cell(1, c), ne = g.cell2cell(1, e);
    // The tolerance is a thousandth of the smaller cell, 1 cm for 10 m cells. Beside a change of
    // cell size the centres are shifted by metres, so the bilinear formula, which needs a
    // rectangle, is not used there.
    const float tx = 1.0e-3f * std::min(g.CELL_DX(c), g.CELL_DX(e));
    const float ty = 1.0e-3f * std::min(g.CELL_DY(c), g.CELL_DY(n));
    corner[c] = std::fabs(g.x(n) - g.x(c)) <= tx && std::fabs(g.x(ne) - g.x(e)) <= tx &&
                std::fabs(g.y(e) - g.y(c)) <= ty && std::fabs(g.y(ne) - g.y(n)) <= ty;
  }
  const std::size_t np = static_cast<std::size_t>(L.nx) * L.ny;
  k.idx.assign(gs.NMAXNODES + 1, np, 0);
  k.wgt.assign(gs.NMAXNODES, np, 0.0f);
  for (int i = 1; i <= L.nx; ++i)
    for (int j = 1; j <= L.ny; ++j) {
      const std::size_t p = static_cast<std::size_t>(j - 1) * L.nx + i;
      float xl, yl;
      // Brings the lattice point into the flow grid's own rotated frame, where cell sides run
      // along x and y and plain box tests work.
      carry_between_frames(L.x0, L.y0, L.ang, grid_settings.GRID_ORIGIN_X,
                           grid_settings.GRID_ORIGIN_Y, grid_settings.GRID_ROTATION, L.xc(i),
                           L.yc(j), xl, yl);
      bool done = false;
      // A point within one hundredth of the cell size of a centre, 0.1 m for a 10 m cell, takes
      // that cell alone.
      for (int c = 1; c <= na && !done; ++c)
        if (std::fabs(g.x(c) - xl) <= 0.01f * g.CELL_DX(c) &&
            std::fabs(g.y(c) - yl) <= 0.01f * g.CELL_DY(c)) {
          k.idx(1, p) = 1;
          k.idx(2, p) = c;
          k.wgt(1, p) = 1.0f;
          done = true;
        }
      for (int c = 1; c <= na && !done; ++c) {
        if (!corner[c]) continue;
        const int n = g.cell2cell(1, c), e = g.cell2cell(2, c), ne = g.cell2cell(1, e);
        // A corner may have been marked with ghosts among its neighbours; a block counts only if
        // all four cells are active.
        if (n > na || e > na || ne > na) continue;
        // The bounds are closed, so a point on the line between two blocks fits both and goes to
        // the lower cell number.
        if (!(g.x(c) <= xl && xl <= g.x(e) && g.y(c) <= yl && yl <= g.y(n))) continue;
        const float a = std::clamp((xl - g.x(c)) / (g.x(e) - g.x(c)), 0.0f, 1.0f);
        const float b = std::clamp((yl - g.y(c)) / (g.y(n) - g.y(c)), 0.0f, 1.0f);
        const int cells[4] = {c, e, ne, n};
        // Bilinear weights in the order c, e, ne, n, anticlockwise from the lower left. With a =
        // 0.25 and b = 0.5 they are 0.375, 0.125, 0.125 and 0.375, which sum to one.
        const float w[4] = {(1 - a) * (1 - b), a * (1 - b), a * b, (1 - a) * b};
        k.idx(1, p) = 4;
        for (int m = 0; m < 4; ++m) {
          k.idx(m + 2, p) = cells[m];
          k.wgt(m + 1, p) = w[m];
        }
        done = true;
      }
      for (int c = 1; c <= na && !done; ++c) {
        // Only the cell whose box holds the point may offer triangles. The slack of 1e-5 stops a
        // point on a shared side from falling between both cells through rounding.
        if (!(2.0f * std::fabs(g.x(c) - xl) <= g.CELL_DX(c) + 1.0e-5f) ||
            !(2.0f * std::fabs(g.y(c) - yl) <= g.CELL_DY(c) + 1.0e-5f))
          continue;
        const int nf = std::min(g.ncface(c), nm);
        for (int f = 1; f <= nf && !done; ++f) {
          // Each pair of successive neighbours forms a triangle with the cell's centre, and the
          // last pairs with the first: four faces give 1-2, 2-3, 3-4 and 4-1. Pairs with a missing
          // or ghost neighbour are skipped.
          const int pp = g.cell2cell(f, c), qq = g.cell2cell(f < nf ? f + 1 : 1, c);
          if (pp < 1 || qq < 1 || pp > na || qq > na) continue;
          const float xt[3] = {g.x(c), g.x(pp), g.x(qq)}, yt[3] = {g.y(c), g.y(pp), g.y(qq)};
          if (!GEO_PT_IN_TRI(xl, yl, xt, yt)) continue;
          float w[3];
          INTERP_COEF_TRI(xl, yl, xt, yt, w);
          k.idx(1, p) = 3;
          k.idx(2, p) = c;
          k.idx(3, p) = pp;
          k.idx(4, p) = qq;
          for (int m = 0; m < 3; ++m) k.wgt(m + 1, p) = w[m];
          done = true;
        }
      }
      if (done) continue;
      // Nothing encloses the point, so the nearest active cell is sought. The strict comparison
      // below keeps the lowest number among equal distances.
      float dmin = 1.0e20f;
      int cmin = 0;
      for (int c = 1; c <= na; ++c) {
        const float d = transfer_distance(g.x(c) - xl, g.y(c) - yl);
        if (d < dmin) { dmin = d; cmin = c; }
      }
      // Beyond an open boundary the point leans on the nearest active cell with a tapered weight,
      // kind 0. Beyond any other edge it falls through to the ghost search.
      if (cmin > 0 && on_string(cmin) == 1) {
        k.idx(1, p) = 0;
        k.idx(2, p) = cmin;
        k.wgt(1, p) = INTERP_TAPER_WEIGHT(dmin, dext);
        continue;
      }
      // The search starts afresh because the weight must come from the ghost's distance. Kind -1
      // leaves the target unchanged in the operators, but its cell and weight are still filled in
      // for the bitwise comparison.
      dmin = 1.0e20f;
      cmin = 0;
      for (int c = na + 1; c <= gs.NCELLS_D; ++c) {
        const float d = transfer_distance(g.x(c) - xl, g.y(c) - yl);
        if (d < dmin) { dmin = d; cmin = c; }
      }
      k.idx(1, p) = -1;
      k.idx(2, p) = cmin;
      k.wgt(1, p) = INTERP_TAPER_WEIGHT(dmin, dext);
    }
}

void ref_poly2cart(const WaveLattice& L, float dext, Coefs& k) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  const int na = gs.NCELLS;
  // A mesh cell has no single width, so the matching distance is a tenth of the side of a square
  // of area AREA_MIN: an area of 50 gives about 0.71.
  const float tol = 0.1f * std::sqrt(grid_settings.AREA_MIN);
  const std::size_t np = static_cast<std::size_t>(L.nx) * L.ny;
  k.idx.assign(gs.NMAXNODES + 1, np, 0);
  k.wgt.assign(gs.NMAXNODES, np, 0.0f);
  for (int i = 1; i <= L.nx; ++i)
    for (int j = 1; j <= L.ny; ++j) {
      const std::size_t p = static_cast<std::size_t>(j - 1) * L.nx + i;
      float gx, gy;
      // The flow angle is zero here because mesh coordinates are only shifted by the origin, never
      // turned.
      carry_between_frames(L.x0, L.y0, L.ang, grid_settings.GRID_ORIGIN_X,
                           grid_settings.GRID_ORIGIN_Y, 0.0f, L.xc(i), L.yc(j), gx, gy);
      bool done = false;
      for (int c = 1; c <= na && !done; ++c)
        if (std::fabs(g.x(c) - gx) < tol && std::fabs(g.y(c) - gy) < tol) {
          k.idx(1, p) = 1;
          k.idx(2, p) = c;
          k.wgt(1, p) = 1.0f;
          done = true;
        }
      // Unlike in ref_pts no box test comes first, so every cell may offer its triangles. Where
      // triangles overlap, the lowest cell and then the lowest face decides.
      for (int c = 1; c <= na && !done; ++c) {
        const int nf = g.ncface(c);
        for (int f = 1; f <= nf && !done; ++f) {
          const int pp = g.cell2cell(f, c), qq = g.cell2cell(f < nf ? f + 1 : 1, c);
          if (pp > na || qq > na || pp < 1 || qq < 1) continue;
          const float xt[3] = {g.x(c), g.x(pp), g.x(qq)}, yt[3] = {g.y(c), g.y(pp), g.y(qq)};
          if (!GEO_PT_IN_TRI(gx, gy, xt, yt)) continue;
          float w[3];
          INTERP_COEF_TRI(gx, gy, xt, yt, w);
          k.idx(1, p) = 3;
          k.idx(2, p) = c;
          k.idx(3, p) = pp;
          k.idx(4, p) = qq;
          for (int m = 0; m < 3; ++m) k.wgt(m + 1, p) = w[m];
          done = true;
        }
      }
      // Gaps left between the triangles are covered by polygons through the active centres round
      // each node, tried in node order.
      for (int n = 1; n <= gs.NNODES && !done; ++n) {
        std::vector<int> cells;
        std::vector<float> xs, ys;
        for (int q = 1; q <= g.nncell(n); ++q) {
          const int c = g.node2cell(q, n);
          if (c < 1 || c > na) continue;
          cells.push_back(c);
          xs.push_back(g.x(c));
          ys.push_back(g.y(c));
        }
        // Next to an edge the ghosts drop out, and fewer than three centres span no area.
        if (cells.size() < 3) continue;
        // The inside test needs the corners in order round the polygon, so it gets sorted copies.
        // The weights are computed from the unsorted lists, which keeps w[v] with cells[v].
        std::vector<float> sx = xs, sy = ys;
        GEO_POLY_SORT(sx, sy);
        if (!GEO_PT_IN_POLY(gx, gy, sx, sy)) continue;
        std::vector<float> w(static_cast<std::size_t>(gs.NMAXNODES));
        INTERP_COEF_POLY(gx, gy, gs.NMAXNODES, static_cast<int>(cells.size()), xs.data(),
                         ys.data(), w.data());
        // The kind is the number of cells used, which also tells the operator how many slots to
        // read.
        k.idx(1, p) = static_cast<int>(cells.size());
        for (std::size_t v = 0; v < cells.size(); ++v) {
          k.idx(static_cast<int>(v) + 2, p) = cells[v];
          k.wgt(static_cast<int>(v) + 1, p) = w[v];
        }
        done = true;
      }
      if (done) continue;
      // A mesh has no boundary strings and no kind -1: every remaining point takes the nearest
      // active cell with the taper.
      float dmin = 1.0e20f;
      int cmin = 0;
      for (int c = 1; c <= na; ++c) {
        const float d = transfer_distance(g.x(c) - gx, g.y(c) - gy);
        if (d < dmin) { dmin = d; cmin = c; }
      }
      k.idx(1, p) = 0;
      k.idx(2, p) = cmin;
      k.wgt(1, p) = INTERP_TAPER_WEIGHT(dmin, dext);
    }
}

void ref_cart2tel(const WaveLattice& L, float dext, Coefs& k) {
  const GRID_SIZES& gs = grid_sizes;
  const int nd = gs.NCELLS_D, nx = L.nx, ny = L.ny;
  // A mesh is not rotated, so its angle must be zero whatever the settings hold.
  const float angf = gs.NCELLS_SIMPLE > 0 ? grid_settings.GRID_ROTATION : 0.0f;
  k.idx.assign(2, static_cast<std::size_t>(nd), 0);
  k.wgt.assign(4, static_cast<std::size_t>(nd), 0.0f);
  for (int c = 1; c <= nd; ++c) {
    float xl, yl;
    carry_between_frames(grid_settings.GRID_ORIGIN_X, grid_settings.GRID_ORIGIN_Y, angf, L.x0,
                         L.y0, L.ang, grid.x(c), grid.y(c), xl, yl);
    // The weights follow the corners (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1), the same
    // anticlockwise order as the blocks of flow cells.
    auto set = [&](int i, int j, float w1, float w2, float w3, float w4) {
      k.idx(1, c) = i;
      k.idx(2, c) = j;
      k.wgt(1, c) = w1;
      k.wgt(2, c) = w2;
      k.wgt(3, c) = w3;
      k.wgt(4, c) = w4;
    };
    bool done = false;
    // Here the matching distance is an absolute 0.001 and does not grow with the box size.
    for (int i = 1; i <= nx && !done; ++i)
      for (int j = 1; j <= ny && !done; ++j)
        if (transfer_distance(xl - L.xc(i), yl - L.yc(j)) < 0.001f) {
          set(i, j, 1, 0, 0, 0);
          done = true;
        }
    for (int i = 1; i < nx && !done; ++i)
      for (int j = 1; j < ny && !done; ++j)
        if (L.xc(i) <= xl && xl <= L.xc(i + 1) && L.yc(j) <= yl && yl <= L.yc(j + 1)) {
          const float a = std::clamp((xl - L.xc(i)) / (L.xc(i + 1) - L.xc(i)), 0.0f, 1.0f);
          const float b = std::clamp((yl - L.yc(j)) / (L.yc(j + 1) - L.yc(j)), 0.0f, 1.0f);
          set(i, j, (1 - a) * (1 - b), a * (1 - b), a * b, (1 - a) * b);
          done = true;
        }
    // Points past the outermost centres but still within a lattice box reach this stage. They take
    // that box's value with full weight, so nothing is tapered until the box edge is passed.
    for (int i = 1; i <= nx && !done; ++i)
      for (int j = 1; j <= ny && !done; ++j)
        if (2.0f * std::fabs(xl - L.xc(i)) <= L.dx(i) && 2.0f * std::fabs(yl - L.yc(j)) <= L.dy(j)) {
          set(i, j, 1, 0, 0, 0);
          done = true;
        }
    if (done) continue;
    // For a point outside every box the nearest centre lies on the rim of the lattice, so the rim
    // alone is searched.
    float dmin = 1.0e25f;
    int bi = 0, bj = 0;
    auto offer = [&](int i, int j) {
      const float d = transfer_distance(xl - L.xc(i), yl - L.yc(j));
      if (d < dmin) { dmin = d; bi = i; bj = j; }
    };
    // With the strict comparison in offer, the order of these loops decides ties: first column,
    // last column, then bottom and top row by column. Corners are offered twice, which changes
    // nothing.
    for (int j = 1; j <= ny; ++j) offer(1, j);
    for (int j = 1; j <= ny; ++j) offer(nx, j);
    for (int i = 1; i <= nx; ++i) {
      offer(i, 1);
      offer(i, ny);
    }
    set(-bi, -bj, INTERP_TAPER_WEIGHT(dmin, dext), 0, 0, 0);
  }
}

template <class T>
void expect_bitwise(const Array2<T>& a, const Array2<T>& b, const std::string& what) {
  ASSERT_EQ(a.n1(), b.n1()) << what;
  ASSERT_EQ(a.n2(), b.n2()) << what;
  // Compares bytes, so +0 and -0 count as different while NaNs with the same bits count as equal.
  // After five reported differences the rest are passed over silently, as the test has failed by
  // then.
  int bad = 0;
  for (std::size_t p = 1; p <= a.n2(); ++p)
    for (std::size_t m = 1; m <= a.n1(); ++m)
      if (std::memcmp(&a(m, p), &b(m, p), sizeof(T)) != 0 && ++bad <= 5)
        ADD_FAILURE() << what << " differs at slot " << m << " of target " << p << ": "
                      << a(m, p) << " vs " << b(m, p);
}

// ---- the grids of the tests -----------------------------------------------------------

enum class GridKind { cart, tel, mesh };
struct GridCase {
  GridKind kind;
  const char* name;
};
const GridCase kGrids[] = {{GridKind::cart, "cart"}, {GridKind::tel, "tel"}, {GridKind::mesh, "2dm"}};

// Loads the grid and a lattice at 10 degrees that covers part of it and
// reaches beyond its edges.
WaveLattice load_case(const std::string& dir, GridKind kind) {
  switch (kind) {
    case GridKind::cart: {
      // 24 x 16 cells of 10 m at 30 degrees, origin (1000, 2000), a notch.
      load_cart(dir, 24, 16, 10.0f, 30.0f, 1000.0, 2000.0,
                [](int i, int j) { return !(i >= 10 && i <= 12 && j >= 6 && j <= 8); });
      // With d = 7 the lattice measures 236.25 by 173.25 m against 240 by 160 m of grid. The
      // shifted corner and the 20 degrees between the frames put part of each outside the other.
      return lattice(30, 22, 7.0f, 1000.0 + 20.0, 2000.0 - 130.0, 10.0f);
    }
    case GridKind::tel:
      // Nine of the 80 coarse cells are split, giving 71 + 36 = 107 cells with size changes well
      // inside the lattice.
      load_tel(dir, 10, 8, 10.0f, 3, 5, 2, 4, 3000.0, 4000.0, 20.0f);
      return lattice(26, 22, 7.5f, 3000.0 - 10.0, 4000.0 - 5.0, 10.0f);
    case GridKind::mesh:
    default:
      load_2dm(dir, 10, 8);
      return lattice(20, 16, 5.3f, 500000.0 + 3.0, 4200000.0 - 6.0, 10.0f);
  }
}

class GridTransfer : public testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("transfer");
    // Relative file names resolve here, so the tests leave no output in the directory they were
    // started from.
    ASSERT_EQ(::chdir(dir.c_str()), 0);  // the mesh builder writes Poly2cart.xyz here
  }
  void TearDown() override {
    reset_grid();
    // The thread count outlives a test, so one that sets it must not slow or alter those that
    // follow.
    omp_set_num_threads(omp_get_num_procs());
  }
  std::string dir;
};

// ---- tests ----------------------------------------------------------------------------

// A linear field aX + bY carried to the lattice (copy rule) is exact wherever
// the stencil interpolates (a matched point takes its cell's value), and back to the flow cells inside the lattice.
TEST_F(GridTransfer, LinearFieldIsExactBothWays) {
  for (const GridCase& gc : kGrids) {
    SCOPED_TRACE(gc.name);
    const WaveLattice L = load_case(dir, gc.kind);
    const int nd = grid_sizes.NCELLS_D;
    // With every edge cell on a string, the points beyond the edges are tapered from active cells
    // instead of being handed to ghosts.
    const Array1<int> strings = west_strings(1.0e9f);
    const Coefs fw = build_flwav(L, 15.0f, strings);
    Array1<float> phi(static_cast<std::size_t>(nd));
    // All cells are wet, so neither the fill value nor a reweighting over wet cells can disturb
    // the field.
    Array1<int> wet(static_cast<std::size_t>(nd), 1);
    for (int c = 1; c <= nd; ++c) {
      double X, Y;
      cell_point(c, X, Y);
      phi(c) = static_cast<float>(linear(X, Y));
    }
    Array2<float> out(L.nx, L.ny, -5.0f);
    INTERP_SCAL_TEL2CART(phi, wet, fw.idx, fw.wgt, out, -999.0f, 3);
    // Slots 1, 3 and 4 count the kinds of the same number, slot 0 counts kind 0 and slot 5 kind
    // -1.
    int kinds[6] = {0, 0, 0, 0, 0, 0}, poly = 0;
    for (int j = 1; j <= L.ny; ++j)
      for (int i = 1; i <= L.nx; ++i) {
        const std::size_t p = static_cast<std::size_t>(j - 1) * L.nx + i;
        const int k = fw.idx(1, p);
        if (k == 1) {
          // A point within the matching tolerance of a centre takes its value.
          EXPECT_EQ(out(i, j), phi(fw.idx(2, p))) << "point " << i << "," << j;
          ++kinds[1];
        } else if (k == 3 || k == 4) {
          double X, Y;
          lattice_point(L, i, j, X, Y);
          // The tolerance is relative with a floor of 1e-4: a value of 150 may be off by 0.015,
          // which leaves room for float weights and coordinates.
          const double want = linear(X, Y);
          EXPECT_NEAR(out(i, j), want, 1.0e-4 * std::max(1.0, std::fabs(want)))
              << "point " << i << "," << j << " kind " << k;
          ++kinds[k];
        } else if (k > 4) {
          ++poly;  // node polygons: inverse distance, exact for a constant only
        } else {
          ++kinds[k + 1 == 0 ? 5 : 0];
          // Extrapolated points lie in no interior cell (edge cells' outer
          // halves lie beyond every block and triangle of centres).
          float xl, yl;
          carry_between_frames(L.x0, L.y0, L.ang, grid_settings.GRID_ORIGIN_X,
                               grid_settings.GRID_ORIGIN_Y,
                               grid_sizes.NCELLS_SIMPLE > 0 ? grid_settings.GRID_ROTATION : 0.0f,
                               L.xc(i), L.yc(j), xl, yl);
          if (gc.kind != GridKind::mesh) {
            // Boxes are shrunk to 0.99 of their size so that rounding at a shared side cannot trip
            // the check. The mesh is left out because its cells are not boxes.
            for (int c = 1; c <= grid_sizes.NCELLS; ++c)
              EXPECT_FALSE(interior(c) &&
                           2.0f * std::fabs(grid.x(c) - xl) < 0.99f * grid.CELL_DX(c) &&
                           2.0f * std::fabs(grid.y(c) - yl) < 0.99f * grid.CELL_DY(c))
                  << "point " << i << "," << j << " in cell " << c << " has kind " << k;
          }
        }
      }
    EXPECT_GT(kinds[1] + kinds[3] + kinds[4], L.nx * L.ny / 4);
    // On the cart grid the triangles come from the corners of the notch, where one cell of a block
    // is missing and the other three remain. This guards against the case dropping out unnoticed.
    EXPECT_GT(kinds[3], 0);
    if (gc.kind != GridKind::mesh) {
      EXPECT_GT(kinds[4], 0);
    }

    // Lattice to flow.
    const Coefs wf = build_wavfl(L, 20.0f);
    Array2<float> wphi(L.nx, L.ny);
    Array2<int> mask(L.nx, L.ny, 1);
    for (int j = 1; j <= L.ny; ++j)
      for (int i = 1; i <= L.nx; ++i) {
        double X, Y;
        lattice_point(L, i, j, X, Y);
        wphi(i, j) = static_cast<float>(linear(X, Y));
      }
    Array1<float> back(static_cast<std::size_t>(nd), 0.0f);
    INTERP_SCAL_CART2TEL(wphi, mask, wf.idx, wf.wgt, nd, back, -999.0f, 1);
    int inside = 0;
    for (int c = 1; c <= nd; ++c) {
      const int i = wf.idx(1, c), j = wf.idx(2, c);
      // A pair below 1 marks a cell outside the lattice, whose value is extrapolated and need not
      // follow the field.
      if (i < 1 || j < 1) continue;
      // Interior: inside the lattice's outermost points (the half boxes
      // beyond them take their nearest point's value).
      float xl, yl;
      carry_between_frames(grid_settings.GRID_ORIGIN_X, grid_settings.GRID_ORIGIN_Y,
                           grid_sizes.NCELLS_SIMPLE > 0 ? grid_settings.GRID_ROTATION : 0.0f,
                           L.x0, L.y0, L.ang, grid.x(c), grid.y(c), xl, yl);
      if (xl < L.xc(1) || xl > L.xc(L.nx) || yl < L.yc(1) || yl > L.yc(L.ny)) continue;
      double X, Y;
      cell_point(c, X, Y);
      const double want = linear(X, Y);
      EXPECT_NEAR(back(c), want, 1.0e-4 * std::max(1.0, std::fabs(want))) << "cell " << c;
      ++inside;
    }
    EXPECT_GT(inside, nd / 5);
    EXPECT_LT(inside, nd);  // some cells lie outside the lattice
  }
}

// Outside the grid the weight is the taper of the distance: one half at half
// the extrapolation distance, on every grid and in both directions.
TEST_F(GridTransfer, TaperIsOneHalfAtHalfTheDistance) {
  for (const GridCase& gc : kGrids) {
    SCOPED_TRACE(gc.name);
    const WaveLattice L = load_case(dir, gc.kind);
    const Array1<int> strings = west_strings(1.0e9f);
    // An extrapolated lattice point and its distance, as the builder measures it.
    const Coefs first = build_flwav(L, 100.0f, strings);
    // A weight clearly below one guarantees a distance large enough to measure, so doubling it
    // gives a meaningful extrapolation distance.
    std::size_t p0 = 0;
    for (std::size_t p = 1; p <= first.idx.n2() && p0 == 0; ++p)
      if (first.idx(1, p) == 0 && first.wgt(1, p) < 0.99f) p0 = p;
    ASSERT_GT(p0, 0u);
    // Undoes p = (j - 1) * nx + i: with nx = 30, p = 65 gives i = 5 and j = 3.
    const int i0 = static_cast<int>((p0 - 1) % L.nx) + 1, j0 = static_cast<int>((p0 - 1) / L.nx) + 1;
    const int c = first.idx(2, p0);
    const float angf = grid_sizes.NCELLS_SIMPLE > 0 ? grid_settings.GRID_ROTATION : 0.0f;
    float xl, yl;
    carry_between_frames(L.x0, L.y0, L.ang, grid_settings.GRID_ORIGIN_X,
                         grid_settings.GRID_ORIGIN_Y, angf, L.xc(i0), L.yc(j0), xl, yl);
    // Recomputed with the builder's own functions and argument order, so that 2 d differs from the
    // builder's doubled distance by no more than rounding.
    const float d = transfer_distance(grid.x(c) - xl, grid.y(c) - yl);
    const Coefs half = build_flwav(L, 2.0f * d, strings);
    // The extrapolation distance may change the weight but neither the kind nor the source cell.
    EXPECT_EQ(half.idx(1, p0), 0);
    EXPECT_NEAR(half.wgt(1, p0), 0.5f, 1.0e-6f);
    // Now the point lies at twice the extrapolation distance, where the taper has to be exactly
    // zero, not just small.
    const Coefs far = build_flwav(L, 0.5f * d, strings);
    EXPECT_EQ(far.wgt(1, p0), 0.0f);

    const Coefs wf1 = build_wavfl(L, 100.0f);
    int c0 = 0;
    for (int k = 1; k <= grid_sizes.NCELLS_D && c0 == 0; ++k)
      if (wf1.idx(1, k) < 0 && wf1.wgt(1, k) < 0.99f) c0 = k;
    ASSERT_GT(c0, 0);
    carry_between_frames(grid_settings.GRID_ORIGIN_X, grid_settings.GRID_ORIGIN_Y, angf, L.x0,
                         L.y0, L.ang, grid.x(c0), grid.y(c0), xl, yl);
    // The stored pair is negative for an outside cell, so the signs are turned back before the
    // nearest lattice point is looked up.
    const float dc = transfer_distance(xl - L.xc(-wf1.idx(1, c0)), yl - L.yc(-wf1.idx(2, c0)));
    const Coefs wf2 = build_wavfl(L, 2.0f * dc);
    EXPECT_LT(wf2.idx(1, c0), 0);
    EXPECT_NEAR(wf2.wgt(1, c0), 0.5f, 1.0e-6f);
  }
}

// The builders equal the scans over all sources bit for bit, whatever the
// thread count.
TEST_F(GridTransfer, BuildersEqualTheFullScanAtAnyThreadCount) {
  for (const GridCase& gc : kGrids) {
    SCOPED_TRACE(gc.name);
    const WaveLattice L = load_case(dir, gc.kind);
    // Only the cells of the west edge lie on an open boundary: points beyond
    // the other edges find ghost cells (kind -1).
    const Array1<int> strings = west_strings(25.0f);
    Coefs rf, rw;
    if (grid_sizes.NCELLS_SIMPLE > 0) {
      ref_pts(L, 12.0f, strings, rf);
    } else {
      ref_poly2cart(L, 12.0f, rf);
    }
    // The references do not depend on the thread count, so one scan serves both runs below.
    ref_cart2tel(L, 9.0f, rw);
    bool kinds[3] = {false, false, false};
    // Kinds -1 and 0 land in slots 0 and 1. The checks that follow make sure both outside branches
    // really occur; a mesh has kind 0 alone.
    for (std::size_t p = 1; p <= rf.idx.n2(); ++p)
      if (rf.idx(1, p) <= 0) kinds[rf.idx(1, p) + 1] = true;
    EXPECT_TRUE(kinds[1]);
    if (gc.kind != GridKind::mesh) {
      EXPECT_TRUE(kinds[0]);
    }
    // Four threads split the targets differently from one, so a result that depended on the order
    // of work or on shared scratch data would differ in its bits.
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      omp_set_num_threads(threads);
      const Coefs f = build_flwav(L, 12.0f, strings);
      expect_bitwise(f.idx, rf.idx, "flow-to-wave idx");
      expect_bitwise(f.wgt, rf.wgt, "flow-to-wave wgt");
      const Coefs w = build_wavfl(L, 9.0f);
      expect_bitwise(w.idx, rw.idx, "wave-to-flow ij");
      expect_bitwise(w.wgt, rw.wgt, "wave-to-flow wgt");
    }
  }
}

// The operators' outside rules on hand-made coefficients: kind 0 by rule,
// a dry source, kind -1, and the wet-weighted mean of a block.
TEST_F(GridTransfer, OperatorRulesOnOnePoint) {
  // Three flow cells: 1 wet (value 10), 2 dry (value 20), 3 wet (value 30).
  Array1<float> phi(3);
  phi(1) = 10.0f;
  phi(2) = 20.0f;
  phi(3) = 30.0f;
  Array1<int> wet(3, 1);
  wet(2) = 0;
  // One target with up to two source cells. A c2 of 0 means no second cell, rule is the operators'
  // last argument, and want is the value expected afterwards.
  struct Case {
    int kind, c1, c2;
    float w1, w2;
    int rule;
    float want;
  };
  // Target value on entry: 4.
  const Case cases[] = {
      {0, 1, 0, 0.25f, 0, 0, 4.0f},           // keep
      {0, 1, 0, 0.25f, 0, 1, 2.5f},           // taper
      {0, 1, 0, 0.25f, 0, 2, 0.75f * 4 + 2.5f},  // blend
      {0, 1, 0, 0.0f, 0, 2, 4.0f},            // blend with weight 0 keeps
      {0, 1, 0, 1.0f, 0, 2, 10.0f},           // blend with weight 1 copies
      {0, 1, 0, 0.25f, 0, 3, 10.0f},          // copy
      {0, 2, 0, 0.25f, 0, 3, -999.0f},        // dry source
      {0, 2, 0, 0.25f, 0, 0, 4.0f},           // keep ignores the dry source
      {-1, 3, 0, 1.0f, 0, 3, 4.0f},           // kind -1 never changes
      {2, 1, 3, 0.25f, 0.75f, 0, 25.0f},      // weighted mean of wet cells
      {2, 1, 2, 0.25f, 0.75f, 0, 10.0f},      // the dry cell drops out
      {1, 2, 0, 1.0f, 0, 3, -999.0f},         // no wet cell: fill
  };
  for (const Case& c : cases) {
    // Five index rows: the kind and up to four cells. Slots not set below stay zero.
    Array2<int> idx(5, 1, 0);
    Array2<float> wgt(4, 1, 0.0f);
    idx(1, 1) = c.kind;
    idx(2, 1) = c.c1;
    idx(3, 1) = c.c2;
    wgt(1, 1) = c.w1;
    wgt(2, 1) = c.w2;
    Array2<float> out(1, 1, 4.0f), vout(1, 1, 4.0f);
    // For cells 1 and 3 the mean is 0.25 * 10 + 0.75 * 30 = 25. With the dry cell 2 in place of 3
    // the sum is divided by the wet weight alone, 2.5 / 0.25 = 10, so a dry cell does not pull the
    // value down.
    INTERP_SCAL_TEL2CART(phi, wet, idx, wgt, out, -999.0f, c.rule);
    EXPECT_FLOAT_EQ(out(1, 1), c.want) << "kind " << c.kind << " rule " << c.rule;
    Array2<float> uout(1, 1, 4.0f);
    // The same field is given as both components, so each must come out equal to the scalar
    // result.
    INTERP_VEC_TEL2CART(phi, phi, wet, idx, wgt, uout, vout, -999.0f, c.rule);
    EXPECT_FLOAT_EQ(uout(1, 1), c.want);
    EXPECT_FLOAT_EQ(vout(1, 1), c.want);

    // The same on the lattice-to-flow side: a 2 x 2 lattice whose mask plays
    // the dry cell; kind 0 becomes a negative pair, kind > 0 the block (1, 1).
    Array2<float> lat(2, 2);
    Array2<int> mask(2, 2, 1);
    // corner order (1,1), (2,1), (2,2), (1,2) carries the cells 1, 2, 3, 1
    lat(1, 1) = 10.0f;
    lat(2, 1) = 20.0f;
    lat(2, 2) = 30.0f;
    lat(1, 2) = 10.0f;
    // Point (2, 1) stands for the dry cell 2; masking it must have the same effect as wet(2) = 0.
    mask(2, 1) = 0;
    Array2<int> ij(2, 1, 0);
    Array2<float> w4(4, 1, 0.0f);
    if (c.kind == 0) {
      // Lattice points for cells 1, 2 and 3, with slot 0 as padding for the 1-based cell numbers.
      // Cell 2 becomes the pair (-2, -1), which the operator must turn back before it looks at the
      // mask.
      const int pi[4] = {0, 1, 2, 2}, pj[4] = {0, 1, 1, 2};
      ij(1, 1) = -pi[c.c1];
      ij(2, 1) = -pj[c.c1];
      w4(1, 1) = c.w1;
    } else if (c.kind < 0) {
      ij(1, 1) = 0;  // neither inside nor outside: kept
      ij(2, 1) = 0;
    } else {
      ij(1, 1) = 1;
      ij(2, 1) = 1;
      // Puts each weight in the slot of its cell's corner. Cells 1 and 3 with 0.25 and 0.75 fill
      // slots 1 and 3, so the block mean is 25, as on the other side.
      const int corner[4] = {0, 1, 2, 3};  // cells 1, 2, 3 at corners 1, 2, 3
      w4(corner[c.c1 - 1] + 1, 1) = c.w1;
      if (c.c2 > 0) w4(corner[c.c2 - 1] + 1, 1) = c.w2;
    }
    Array1<float> fo(1, 4.0f);
    INTERP_SCAL_CART2TEL(lat, mask, ij, w4, 1, fo, -999.0f, c.rule);
    EXPECT_FLOAT_EQ(fo(1), c.want) << "lattice side, kind " << c.kind << " rule " << c.rule;
  }
}

// The mesh builder's progress table and its coverage file.
TEST_F(GridTransfer, MeshBuilderReportsItsCoverage) {
  load_2dm(dir, 10, 8);
  // The lattice spans 123.75 m each way from 5 m outside the mesh's corner, while the mesh is 100
  // by 80 m. Its fine spacing is what lets all four kinds of point turn up.
  const WaveLattice L = lattice(100, 100, 1.1f, 500000.0 - 5.0, 4200000.0 - 5.0, 0.0f);
  const GRID_SIZES& gs = grid_sizes;
  Array2<int> idx(gs.NMAXNODES + 1, 10000, 0);
  Array2<float> wgt(gs.NMAXNODES, 10000, 0.0f);
  // The builder is called directly here because build_flwav would throw its output away.
  testing::internal::CaptureStdout();
  INTERP_COEF_POLY2CART(gs.NCELLS, gs.NCELLS_D, gs.NMAXFACES, grid_settings.GRID_ORIGIN_X,
                        grid_settings.GRID_ORIGIN_Y, grid.x, grid.y, grid.ncface, grid.cell2cell,
                        gs.NNODES, grid.nncell, grid.node2cell, grid_settings.AREA_MIN, L.nx,
                        L.ny, L.x0, L.y0, L.ang, L.xc, L.yc, 5.0f, idx, wgt);
  const std::vector<std::string> out = lines_of(testing::internal::GetCapturedStdout());
  // Two heading lines, a line at one half, one at the end, and a closing line with the totals.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], " Percent   Matching  Interp.    Interp.   ");
  EXPECT_EQ(out[1], " Complete   Points   Triangles  Polygons  Extrap.");
  EXPECT_EQ(out[2].substr(0, 7), "  50.00");
  EXPECT_EQ(out[3].substr(0, 7), " 100.00");
  EXPECT_EQ(out[4].substr(0, 7), " 100.00");
  // The name is relative to the working directory, which SetUp moved to dir. The file has one line
  // per lattice point: x, y and a status.
  const std::vector<std::string> xyz = lines_of(read_file(dir + "/Poly2cart.xyz"));
  ASSERT_EQ(xyz.size(), 10000u);
  long counts[5] = {0, 0, 0, 0, 0};
  for (const std::string& l : xyz) {
    std::istringstream s(l);
    double x, y;
    int st = 0;
    s >> x >> y >> st;
    // Has to come before the count, since the status is used as an index into counts. Slot 0 stays
    // unused.
    ASSERT_TRUE(st >= 1 && st <= 4) << l;
    ++counts[st];
  }
  for (int st = 1; st <= 4; ++st) EXPECT_GT(counts[st], 0) << "status " << st;
  // The closing line counts every point once.
  std::istringstream last(out[4]);
  // The columns follow the heading: percent, matching points, triangles, polygons, extrapolated.
  // They match statuses 1 to 4 in that order, so the table and the file check each other.
  double pct;
  long m, t, q, e;
  last >> pct >> m >> t >> q >> e;
  EXPECT_EQ(m, counts[1]);
  EXPECT_EQ(t, counts[2]);
  EXPECT_EQ(q, counts[3]);
  EXPECT_EQ(e, counts[4]);
}

}  // namespace
}  // namespace vrx::test
