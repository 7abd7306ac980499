// Active cells, ghost cells and four-face connectivity of a Cartesian grid,
// shared by the XMDF and the ASCII Cartesian readers.
#include <string>

#include "grid/grid.h"
#include "base/diag.h"
#include "base/text_format.h"

namespace vrx {

// The coordinates are the far edges of the columns and rows measured from 0, so each must exceed
// the one before it and the first must exceed 0. Edges of 10, 25, 25 stop the run at column 3. The
// comparison is negated so that a NaN edge fails too.
void GRID_CART_CHECK_EDGES(const std::string& head_x, const std::string& head_y) {
  const std::string where = "  Grid file: " + grid_settings.grid_file;
  auto check = [&](const Array1<float>& edge, const std::string& head, const char* what,
                   const char* size) {
    for (int i = 1; i <= static_cast<int>(edge.size()); ++i)
      if (!(edge(i) > (i == 1 ? 0.0f : edge(i - 1))))
        DIAG_ERROR(head, "  " + std::string(what) + " " + free_int(i) + " has no positive " + size,
                   where);
  };
  check(grid.CART_COORDS_I, head_x, "Column", "width");
  check(grid.CART_COORDS_J, head_y, "Row", "height");
}

// Numbers the active cells 1 to NCELLS and puts the ghosts behind them up to NCELLS_D, so an id
// above NCELLS marks a ghost. CART_TYPES and CART_DEPTHS are used up here: both must be filled
// again before another call, or the size check stops the run.
void GRID_CART_SETUP() {
  GRID_SIZES& gs = grid_sizes;
  GRID_SETTINGS& st = grid_settings;
  GRID_ARRAYS& g = grid;
  gs.NMAXFACES = 4;
  gs.NMAXFACES_HALF = 2;
  const int ni = st.NCELLS_X, nj = st.NCELLS_Y;
  if (ni <= 0 || nj <= 0)
    DIAG_ERROR("Grid structure is not understood by this code",
               "  Cells in x: " + free_int(ni) + "  Cells in y: " + free_int(nj));
  // Multiplied in 8 bytes, so that the limit is tested before the count is narrowed to int.
  const long long nfull = static_cast<long long>(ni) * nj;
  if (nfull > 2147483647LL) DIAG_ERROR("Grid structure is not understood by this code");
  gs.NCELLS_FULL = static_cast<int>(nfull);
  if (static_cast<int>(g.CART_COORDS_I.size()) != ni ||
      static_cast<int>(g.CART_COORDS_J.size()) != nj ||
      static_cast<long long>(g.CART_TYPES.size()) != nfull ||
      static_cast<long long>(g.CART_DEPTHS.size()) != nfull)
    DIAG_ERROR("Grid structure is not understood by this code");

  // With ni = 5, cell (2, 3) has full id 2 + 5 * 2 = 12.
  auto full_id = [ni](int i, int j) { return i + ni * (j - 1); };
  // The range tests come first, so a position outside the grid counts as inactive and never
  // indexes CART_TYPES.
  auto active = [&](int i, int j) {
    return i >= 1 && i <= ni && j >= 1 && j <= nj && g.CART_TYPES(full_id(i, j)) > 0;
  };

  // Count active cells and their boundary faces.
  int nact = 0, nghost = 0;
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) {
      if (!active(i, j)) continue;
      ++nact;
      // Ghosts are counted per face, not per inactive cell: a land cell between two active ones
      // gives two. The arrays below are sized by this count, so it must match the ghosts numbered
      // later.
      nghost += !active(i, j + 1) + !active(i + 1, j) + !active(i, j - 1) + !active(i - 1, j);
    }
  gs.NCELLS = nact;
  gs.NCELLS_D = nact + nghost;
  const int nd = gs.NCELLS_D;

  // Inactive cells keep the 0, which the id maps read as "no active cell".
  g.CELL_FULL2ACT.assign(gs.NCELLS_FULL, 0);
  g.CELL_ACT2FULL.assign(nd, 0);
  g.CELL_I.assign(nd, 0);
  g.CELL_J.assign(nd, 0);
  g.zb.assign(nd, 0.0f);
  g.zbk.assign(4, nd, 0.0f);
  g.x.assign(nd, 0.0f);
  g.y.assign(nd, 0.0f);
  g.CELL_DX.assign(nd, 0.0f);
  g.CELL_DY.assign(nd, 0.0f);

  // Active ids follow the full-grid order (columns fastest).
  int k = 0;
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) {
      const int f = full_id(i, j);
      if (!active(i, j)) continue;
      ++k;
      g.CELL_FULL2ACT(f) = k;
      g.CELL_ACT2FULL(k) = f;
      g.CELL_I(k) = i;
      g.CELL_J(k) = j;
      g.zb(k) = -g.CART_DEPTHS(f);
      // Widths are recovered from the edges: edges 10 and 25 give column 2 a width of 15 and a
      // centre at 25 - 7.5 = 17.5.
      g.CELL_DX(k) = i == 1 ? g.CART_COORDS_I(1) : g.CART_COORDS_I(i) - g.CART_COORDS_I(i - 1);
      g.CELL_DY(k) = j == 1 ? g.CART_COORDS_J(1) : g.CART_COORDS_J(j) - g.CART_COORDS_J(j - 1);
      g.x(k) = g.CART_COORDS_I(i) - 0.5f * g.CELL_DX(k);
      g.y(k) = g.CART_COORDS_J(j) - 0.5f * g.CELL_DY(k);
    }

  // Neighbours among the active cells.
  g.cell2cell.assign(4, nd, 0);
  for (int c = 1; c <= nact; ++c) {
    const int i = g.CELL_I(c), j = g.CELL_J(c);
    // Faces are numbered 1 for +y, 2 for +x, 3 for -y and 4 for -x. A face left at 0 has no active
    // neighbour, and the ghost loop looks for that 0.
    if (active(i, j + 1)) g.cell2cell(1, c) = g.CELL_FULL2ACT(full_id(i, j + 1));
    if (active(i + 1, j)) g.cell2cell(2, c) = g.CELL_FULL2ACT(full_id(i + 1, j));
    if (active(i, j - 1)) g.cell2cell(3, c) = g.CELL_FULL2ACT(full_id(i, j - 1));
    if (active(i - 1, j)) g.cell2cell(4, c) = g.CELL_FULL2ACT(full_id(i - 1, j));
  }
  // The lambda active reads CART_TYPES, so it must not be called below this point.
  g.CART_TYPES.clear();
  g.CART_DEPTHS.clear();

  // One ghost cell beyond each boundary face: a copy of the cell shifted by
  // one cell size across the face.
  int gid = nact;
  for (int c = 1; c <= nact; ++c)
    for (int f = 1; f <= 4; ++f) {
      if (g.cell2cell(f, c) != 0) continue;
      ++gid;
      g.CELL_DX(gid) = g.CELL_DX(c);
      g.CELL_DY(gid) = g.CELL_DY(c);
      g.zb(gid) = g.zb(c);
      g.x(gid) = g.x(c);
      g.y(gid) = g.y(c);
      switch (f) {
        case 1: g.y(gid) += g.CELL_DY(c); break;
        case 2: g.x(gid) += g.CELL_DX(c); break;
        case 3: g.y(gid) -= g.CELL_DY(c); break;
        default: g.x(gid) -= g.CELL_DX(c); break;
      }
      g.cell2cell(f, c) = gid;
      // A ghost is linked back only to its own cell; its other three entries stay 0 although
      // ncface is 4 for ghosts too.
      g.cell2cell(SIDE_OPPOSITE[f], gid) = c;
    }

  g.ncface.assign(nd, 4);
  g.FACE_DIR.assign(4, nd, 0);
  for (int c = 1; c <= nact; ++c)
    for (int f = 1; f <= 4; ++f) g.FACE_DIR(f, c) = f;

  // A cell whose four neighbours are all ghosts has nothing to exchange with.
  for (int c = 1; c <= nact; ++c) {
    bool isolated = true;
    // Ghost ids lie above nact, so the test works only after the ghosts are linked.
    for (int f = 1; f <= 4; ++f) isolated = isolated && g.cell2cell(f, c) > nact;
    if (isolated)
      DIAG_ERROR("Invalid ocean cell at:",
                 "i=" + fmt_I(g.CELL_I(c), 6) + " j=" + fmt_I(g.CELL_J(c), 6),
                 "  An active cell with no active neighbour (check the activity and depths)",
                 "  Grid file: " + grid_settings.grid_file);
  }
}

}  // namespace vrx
