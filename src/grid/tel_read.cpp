// Telescoping grid file: rectangular cells of several sizes, each listing
// its centre, size, depth and up to two neighbours per side.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/grid_text.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"

namespace vrx {

namespace {

// Stored in a cell's slot in place of a neighbour number. The file's own numbers are checked to
// lie in 0..nfull before the code is written, so the two cannot be confused.
constexpr int kGhostCode = -99;
// Half-size ghost centre offsets per slot, in cell sizes (dx, dy).
constexpr float kHalfX[9] = {0, -0.25f, 0.25f, 0.75f, 0.75f, 0.25f, -0.25f, -0.75f, -0.75f};
// Slots run clockwise from the left half of the top side: 1-2 top (+y), 3-4 right (+x), 5-6
// bottom, 7-8 left. An offset of 0.75 puts the inner edge of a half-size ghost at 0.75 - 0.25 =
// 0.5, exactly on the cell's own edge.
constexpr float kHalfY[9] = {0, 0.75f, 0.75f, 0.25f, -0.25f, -0.75f, -0.75f, -0.25f, 0.25f};
// Full-size ghost shift per side, in cell sizes.
constexpr float kFullX[5] = {0, 0.0f, 1.0f, 0.0f, -1.0f};
constexpr float kFullY[5] = {0, 1.0f, 0.0f, -1.0f, 0.0f};

// A cell as read, with centre, size and depth still in the file's sense (positive down, -999 for
// inactive). Side s owns slots 2s-1 and 2s; a slot holds a 1-based file cell number, 0 for none
// or, after the first pass, kGhostCode.
struct TelCell {
  float x, y, dx, dy, depth;
  int slot[9];  // 1..8
  long line;
};

[[noreturn]] void tel_fault(const std::string& what, const std::string& file, long line) {
  DIAG_ERROR("Problem reading telescoping file", "  " + what, "  File: " + file,
             "  Line: " + free_int(line));
}

// Two active cells that cover the same ground would count its water twice:
// a sweep across x keeps the y-extents of the cells it stands in, which
// must not overlap (cells that only touch are neighbours). Edges are moved
// in by a thousandth of the cell's size, so that rounding of the centres
// never makes neighbours overlap.
void check_overlaps(const std::vector<TelCell>& cells, const std::string& file) {
  struct Event {
    double x;
    bool opens;
    int cell;
  };
  // Each active cell gives two events, so the sweep costs a sort plus map lookups instead of a
  // comparison of every pair.
  std::vector<Event> ev;
  const auto active = [&](const TelCell& c) { return std::fabs(c.depth + 999.0f) > 1.0e-15f && c.dx > 0.0f && c.dy > 0.0f; };
  const auto lo = [](float centre, float size) { return double(centre) - 0.499 * double(size); };
  const auto hi = [](float centre, float size) { return double(centre) + 0.499 * double(size); };
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const TelCell& c = cells[k];
    if (!active(c)) continue;
    ev.push_back({lo(c.x, c.dx), true, static_cast<int>(k)});
    ev.push_back({hi(c.x, c.dx), false, static_cast<int>(k)});
  }
  // Closings before openings at one x: cells that meet there do not overlap.
  std::sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
    return a.x < b.x || (a.x == b.x && !a.opens && b.opens);
  });
  // The y-extents held here never overlap one another, because an overlapping cell stops the run
  // before it is added. That is why looking at the two entries around a new cell is enough.
  std::map<double, int> open;  // lower y edge -> cell (0-based)
  for (const Event& e : ev) {
    const TelCell& c = cells[static_cast<std::size_t>(e.cell)];
    const double y0 = lo(c.y, c.dy), y1 = hi(c.y, c.dy);
    if (!e.opens) {
      // The key is found by exact comparison; this works because y0 is recomputed from the same
      // floats as when the cell was opened.
      auto it = open.find(y0);
      if (it != open.end() && it->second == e.cell) open.erase(it);
      continue;
    }
    // The first open cell starting at or above y0 collides if it starts below y1. An equal lower
    // edge is caught here too, so the emplace below never meets an existing key.
    auto next = open.lower_bound(y0);
    int other = -1;
    if (next != open.end() && next->first < y1) other = next->second;
    // The nearest cell starting below y0 collides if its top reaches past y0. Cells lower still
    // end before that one starts.
    if (other < 0 && next != open.begin()) {
      auto prev = std::prev(next);
      const TelCell& p = cells[static_cast<std::size_t>(prev->second)];
      if (hi(p.y, p.dy) > y0) other = prev->second;
    }
    if (other >= 0)
      tel_fault("Cells " + free_int(other + 1) + " and " + free_int(e.cell + 1) +
                    " overlap (they cover the same ground)",
                file, c.line);
    open.emplace(y0, e.cell);
  }
}

}  // namespace

// Reads all records first, since neighbours may be named before they appear, then makes two
// passes: the first numbers active cells and counts ghosts so the arrays can be sized, the second
// fills them. Results go to the global grid_sizes and grid.
void GRID_TEL_READ() {
  GRID_SIZES& gs = grid_sizes;
  GRID_ARRAYS& g = grid;
  const GRID_SETTINGS& st = grid_settings;
  gs.NMAXFACES = 6;
  gs.NMAXFACES_HALF = 4;
  const std::string& file = st.tel_file;
  gridtext::LineFile in(file, "TELESCOPING");
  if (!in.ok()) DIAG_ERROR("Could not open telescoping file: " + file, file_open_problem(file));

  std::string line;
  // The first line is a heading and its content is not used.
  if (!in.next(line)) tel_fault("The file is empty", file, in.line_number());
  std::vector<std::string> v;
  // Only the fourth value, the cell count, is kept; the other three must merely be readable
  // numbers.
  if (!in.record(4, v)) tel_fault("Missing the record with the number of cells", file, in.line_number());
  int nfull = 0;
  {
    float r;
    for (int m = 0; m < 3; ++m)
      if (!parse_float(v[m], r)) tel_fault("Unreadable value \"" + v[m] + "\"", file, in.line_number());
    if (!parse_int(v[3], nfull) || nfull < 0)
      tel_fault("Invalid number of cells \"" + v[3] + "\"", file, in.line_number());
  }

  std::vector<TelCell> cells;
  for (int n = 1; n <= nfull; ++n) {
    if (!in.record(14, v))
      tel_fault("The file ends before cell " + free_int(n) + " of " + free_int(nfull), file,
                in.line_number());
    TelCell c{};
    c.line = in.line_number();
    int id;
    // Record layout: id, x, y, dx, dy, eight neighbour slots, depth. Slot s is v[4 + s], so slot 1
    // is v[5] and slot 8 is v[12]. Cells are numbered by their position in the file.
    bool ok = parse_int(v[0], id) && parse_float(v[1], c.x) && parse_float(v[2], c.y) &&
              parse_float(v[3], c.dx) && parse_float(v[4], c.dy) && parse_float(v[13], c.depth);
    for (int s = 1; s <= 8 && ok; ++s) ok = parse_int(v[4 + s], c.slot[s]);
    if (!ok) tel_fault("Unreadable value in the record of cell " + free_int(n), file, c.line);
    VALUE_RANGE_CHECK(c.depth, gridtext::kGridDepth, file, "depth of cell " + free_int(n), c.line);
    VALUE_RANGE_CHECK(c.dx, gridtext::kCellWidth, file, "size of cell " + free_int(n), c.line);
    VALUE_RANGE_CHECK(c.dy, gridtext::kCellWidth, file, "size of cell " + free_int(n), c.line);
    for (int s = 1; s <= 8; ++s)
      if (c.slot[s] < 0 || c.slot[s] > nfull)
        tel_fault("Cell " + free_int(n) + " names neighbour " + free_int(c.slot[s]) +
                      ", not a cell of the file",
                  file, c.line);
    for (int s = 1; s <= 8; ++s)
      if (c.slot[s] == n) tel_fault("Cell " + free_int(n) + " names itself as a neighbour", file, c.line);
    cells.push_back(c);
  }
  gs.NCELLS_FULL = nfull;

  // The test f >= 1 must come first: it keeps 0 and kGhostCode from being used as an index.
  auto is_active = [&](int f) { return f >= 1 && std::fabs(cells[f - 1].depth + 999.0f) > 1.0e-15f; };

  // First pass: active numbering and ghost codes for sides without an active
  // neighbour.
  g.CELL_FULL2ACT.assign(nfull, 0);
  int nact = 0, nghost = 0;
  for (int n = 1; n <= nfull; ++n) {
    if (!is_active(n)) continue;
    g.CELL_FULL2ACT(n) = ++nact;
    TelCell& c = cells[n - 1];
    if (!(c.dx > 0.0f) || !(c.dy > 0.0f))
      tel_fault("Cell " + free_int(n) + " has a size that is not positive", file, c.line);
    for (int side = 1; side <= 4; ++side) {
      int& a = c.slot[2 * side - 1];
      int& b = c.slot[2 * side];
      const bool a_act = is_active(a), b_act = is_active(b);
      // No active neighbour on the side: one full-size ghost in the first slot covers it. If just
      // one of two named neighbours is inactive, only its slot becomes a ghost; an active
      // neighbour paired with 0 fills the side alone.
      if (!a_act && !b_act) {
        a = kGhostCode;
        b = 0;
        ++nghost;
      } else if (a_act && !b_act && b != 0) {
        b = kGhostCode;
        ++nghost;
      } else if (!a_act && a != 0 && b_act) {
        a = kGhostCode;
        ++nghost;
      }
    }
  }
  gs.NCELLS = nact;
  // Ghosts are numbered after the active cells, nact+1 to nd, so an index above nact always means
  // a ghost.
  gs.NCELLS_D = nact + nghost;
  const int nd = gs.NCELLS_D;

  g.CELL_ACT2FULL.assign(nd, 0);
  g.ncface.assign(nd, 0);
  g.cell2cell.assign(6, nd, 0);
  g.FACE_DIR.assign(6, nd, 0);
  g.zb.assign(nd, 0.0f);
  g.zbk.assign(6, nd, 0.0f);
  g.x.assign(nd, 0.0f);
  g.y.assign(nd, 0.0f);
  g.CELL_DX.assign(nd, 0.0f);
  g.CELL_DY.assign(nd, 0.0f);
  g.CELL_I.clear();
  g.CELL_J.clear();

  // Second pass: faces in slot order, ghost cells as their codes come.
  int gid = nact;
  for (int n = 1; n <= nfull; ++n) {
    const int k = g.CELL_FULL2ACT(n);
    if (k == 0) continue;
    const TelCell& c = cells[n - 1];
    int nf = 0;
    // Ghost codes count as faces as well. More than 6 would overrun the six rows of cell2cell and
    // FACE_DIR.
    for (int s = 1; s <= 8; ++s) nf += c.slot[s] != 0;
    if (nf > 6)
      tel_fault("Cell " + free_int(n) + " has " + free_int(nf) +
                    " faces; a cell may have at most 6 (two sides with two neighbours)",
                file, c.line);
    g.x(k) = c.x;
    g.y(k) = c.y;
    g.CELL_DX(k) = c.dx;
    g.CELL_DY(k) = c.dy;
    // Depth is positive down, bed elevation positive up: depth 5 gives zb -5.
    g.zb(k) = -c.depth;
    g.CELL_ACT2FULL(k) = n;
    int f = 0;
    for (int s = 1; s <= 8; ++s) {
      const int side = (s + 1) / 2;
      if (c.slot[s] == 0) continue;
      ++f;
      g.FACE_DIR(f, k) = side;
      if (c.slot[s] != kGhostCode) {
        // Never 0 here, as the first pass replaced every inactive neighbour.
        g.cell2cell(f, k) = g.CELL_FULL2ACT(c.slot[s]);
        continue;
      }
      const int tg = ++gid;
      if (tg > nd)
        tel_fault("Cell " + free_int(g.CELL_ACT2FULL(k)) + ": its neighbours do not match the cells around it",
                  file, c.line);
      g.cell2cell(f, k) = tg;
      g.ncface(tg) = 4;
      g.zb(tg) = g.zb(k);
      g.cell2cell(SIDE_OPPOSITE[side], tg) = k;  // back through the opposite side
      const int other = (s % 2 == 1) ? c.slot[s + 1] : c.slot[s - 1];
      // An active partner slot means the ghost fills half the side. Example: a 20 by 20 cell at
      // (100, 50) with a ghost in slot 3 and an active slot 4 gets a 10 by 10 ghost at (115, 55);
      // a full-size one on that side would be 20 by 20 at (120, 50).
      if (other > 0 && is_active(other)) {
        g.CELL_DX(tg) = 0.5f * c.dx;
        g.CELL_DY(tg) = 0.5f * c.dy;
        g.x(tg) = c.x + kHalfX[s] * c.dx;
        g.y(tg) = c.y + kHalfY[s] * c.dy;
      } else {
        g.CELL_DX(tg) = c.dx;
        g.CELL_DY(tg) = c.dy;
        g.x(tg) = c.x + kFullX[side] * c.dx;
        g.y(tg) = c.y + kFullY[side] * c.dy;
      }
    }
    g.ncface(k) = f;
  }
  if (gid != nd) DIAG_ERROR("Problem reading telescoping file", "  The neighbours of the cells do not agree", "  File: " + file);
  check_overlaps(cells, file);

  // A cell none of whose faces leads to an active cell is isolated.
  const double a = static_cast<double>(st.GRID_ROTATION) * (3.141592653589793 / 180.0);
  for (int k = 1; k <= nact; ++k) {
    bool isolated = true;
    for (int f = 1; f <= g.ncface(k); ++f) isolated = isolated && g.cell2cell(f, k) > nact;
    if (!isolated) continue;
    const double xl = g.x(k), yl = g.y(k);
    // Cell centres are local to the grid, so they are rotated and shifted to the origin for the
    // message. With a rotation of 90 degrees, local (100, 0) lies 100 above the origin in y.
    const double xg = st.GRID_ORIGIN_X + xl * std::cos(a) - yl * std::sin(a);
    const double yg = st.GRID_ORIGIN_Y + xl * std::sin(a) + yl * std::cos(a);
    DIAG_ERROR("Invalid ocean cell ", "  id=" + fmt_I(g.CELL_ACT2FULL(k), 6),
               "   Coordinates: " + free_double(xg) + " " + free_double(yg),
               "  An active cell with no active neighbour",
               "  File: " + file + ", line " + std::to_string(cells[g.CELL_ACT2FULL(k) - 1].line));
  }
}

}  // namespace vrx
