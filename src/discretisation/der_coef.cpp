// Coefficient builders of the gradient operators: cell-based Green-Gauss with
// its cell reconstruction, weighted least squares and finite differences.
//
// Every builder works cell by cell through work arrays whose entry 0 is the
// cell itself and whose other entries are its neighbours; the weights that
// survive the 1e-8 threshold become the cell's stencil, and the x and y
// stencils are shifted to sum to zero so that a constant field has no
// gradient.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "discretisation/discretisation.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {

namespace {

// The work arrays are indexed 0..n, and check_work_size stops at n >= 64, so every write below
// stays inside them. Raise this constant if cells can have more neighbours.
constexpr int kMaxWork = 64;  // candidate entries of one cell

// Number used in messages. It falls back to i itself when the map does not reach i or holds no
// positive entry for it.
int full_id(int i) {
  const Array1<int>& m = grid.CELL_ACT2FULL;
  return i >= 1 && static_cast<std::size_t>(i) <= m.size() && m(i) > 0 ? m(i) : i;
}

void check_work_size(int n) {
  if (n >= kMaxWork)
    DIAG_ERROR("Too many gradient stencil candidates per cell",
               "  Faces and extended neighbours: " + free_int(n));
}

// A neighbour takes part in the stencil when it is wet or wetness is ignored.
inline bool takes_part(const DER_OP_TYPE& op, int n) {
  return op.iwetdry == 0 || der_lib.wet_built(n) == 1;
}
inline bool cell_dry(const DER_OP_TYPE& op, int i) {
  return op.iwetdry == 1 && der_lib.wet_built(i) == 0;
}

// Spreads the leftover sum evenly over the stored weights: 0.5, -0.3, -0.1 sum to 0.1, so each
// loses 0.0333. The leftover comes from rounding and from weights dropped by the threshold. It
// walks a plain pointer, so a cell's weights must lie next to each other in storage.
void zero_sum(int count, float* w) {
  if (count <= 0) return;
  float s = 0.0f;
  for (int j = 0; j < count; ++j) s += w[j];
  const float c = s / static_cast<float>(count);
  for (int j = 0; j < count; ++j) w[j] -= c;
}

// n is the highest index of the work arrays, not their length. Compression comes first because
// zero_sum has to act on the weights that were kept, and x and y are balanced separately since
// their lists can differ in length.
void finish_stencil(DER_OP_TYPE& op, int i, int n, const float* wx, const float* wy,
                    const int* jx, const int* jy) {
  DER_COEF_COMPRESS(op, i, n, wx, wy, jx, jy);
  zero_sum(op.ncx(i), &op.wcx(1, i));
  zero_sum(op.ncy(i), &op.wcy(1, i));
}

std::string list_line(std::string_view label, const float* w, int n) {
  std::string s(label);
  for (int j = 0; j <= n; ++j) s += " " + free_real(w[j]);
  return s;
}

[[noreturn]] void overflow(int i, std::string_view what) {
  DIAG_ERROR("Gradient stencil is longer than its storage",
             "  Cell: " + free_int(full_id(i)), std::string("  Stencil: ") + std::string(what));
}

// Green-Gauss weights of one cell into wx, wy, jx, jy (entries 0..nf).
void cbgg_cell(const DER_OP_TYPE& op, int i, float* wx, float* wy, int* jx, int* jy) {
  const GRID_ARRAYS& g = grid;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  const int nf = grid_sizes.NMAXFACES;
  // Slots beyond the cell's own face count keep weight zero and the cell's own number, so the
  // compression drops them.
  for (int k = 0; k <= nf; ++k) {
    wx[k] = wy[k] = 0.0f;
    jx[k] = jy[k] = i;
  }
  for (int k = 1; k <= g.ncface(i); ++k) {
    const int n = g.cell2cell(k, i);
    jx[k] = jy[k] = n;
    if (takes_part(op, n)) {
      const float f = fw(k, i);
      wx[0] += g.dsx(k, i) * (1.0f - f);
      wy[0] += g.dsy(k, i) * (1.0f - f);
      wx[k] = g.dsx(k, i) * f;
      wy[k] = g.dsy(k, i) * f;
    } else {
      // A dry neighbour closes the face: it takes the cell's own value.
      wx[0] += g.dsx(k, i);
      wy[0] += g.dsy(k, i);
    }
  }
  const float a = g.areap(i);
  for (int k = 0; k <= nf; ++k) {
    wx[k] /= a;
    wy[k] /= a;
  }
}

}  // namespace

void DER_COEF_COMPRESS(DER_OP_TYPE& op, int i, int n, const float* wx, const float* wy,
                       const int* jx, const int* jy) {
  int cx = 0, cy = 0;
  for (int j = 0; j <= n; ++j) {
    // x and y are filtered separately, so the lists may differ: a face with dsx = 0 leaves its
    // neighbour out of the x list but can keep it in the y list.
    if (std::fabs(wx[j]) > 1.0e-8f) {
      // The count is raised and tested before the write, so a stencil that is too long stops the
      // run instead of spilling into the next cell's entries.
      if (++cx > op.nsten) overflow(i, "x");
      op.icx(cx, i) = jx[j];
      op.wcx(cx, i) = wx[j];
    }
    if (std::fabs(wy[j]) > 1.0e-8f) {
      if (++cy > op.nsten) overflow(i, "y");
      op.icy(cy, i) = jy[j];
      op.wcy(cy, i) = wy[j];
    }
  }
  op.ncx(i) = cx;
  op.ncy(i) = cy;
  // One list for both directions lets an evaluation read each cell once.
  bool shared = cx == cy;
  // The lists count as shared only when the same cells stand at the same positions. Two empty
  // lists also count as shared.
  for (int j = 1; shared && j <= cx; ++j) shared = op.icx(j, i) == op.icy(j, i);
  if (static_cast<std::size_t>(i) <= op.xy_shared.size()) op.xy_shared(i) = shared ? 1 : 0;
}

namespace {
// The Green-Gauss stencil of one cell.
void cbgg_build(DER_OP_TYPE& op, int i) {
  const int nf = grid_sizes.NMAXFACES;
  check_work_size(nf + 1);
  float wx[kMaxWork], wy[kMaxWork];
  int jx[kMaxWork], jy[kMaxWork];
  // A dry cell gets an empty stencil and so a zero gradient. Its xy_shared flag keeps its former
  // value, which does no harm because both counts are zero whichever way the flag is read.
  if (cell_dry(op, i)) {
    op.ncx(i) = op.ncy(i) = 0;
    return;
  }
  cbgg_cell(op, i, wx, wy, jx, jy);
  float sx = 0.0f, sy = 0.0f;
  for (int k = 0; k <= nf; ++k) {
    sx += wx[k];
    sy += wy[k];
  }
  // This test has to come before finish_stencil, whose zero_sum would hide the error. The sums
  // fail to vanish when the cell's face vectors do not close.
  if (std::fabs(sx) > 1.0e-5f || std::fabs(sy) > 1.0e-5f)
    DIAG_ERROR("Problem calculating gradient coefficients",
               free_line(free_int(i) + " " + free_real(sx) + " " + free_real(sy)),
               list_line("wcxt: ", wx, nf), list_line("wcyt: ", wy, nf));
  finish_stencil(op, i, nf, wx, wy, jx, jy);
}
}  // namespace

namespace {
// The packed copy of cell i's Green-Gauss stencil (DER_OP_TYPE::rg_ids),
// and the length of its block.
void pack_gg_cell(DER_OP_TYPE& op, int i) {
  // Cells are packed in blocks of four, one lane each: cell 6 is block 1, lane 1. A block has room
  // for 2 * nsten entries because a cell with different x and y lists stores them one after the
  // other.
  const int ng = 2 * op.nsten, b = (i - 1) / 4, l = (i - 1) % 4;
  if (static_cast<std::size_t>(b) >= op.rg_len.size()) return;
  // Each entry holds four zero-based ids, and eight weights with the four x weights before the
  // four y weights. For cell 6, j = 2 and ng = 10, e is 12, so the id goes to 49, wx to 97 and wy
  // to 101.
  auto put = [&](int j, int id, float wx, float wy) {
    const std::size_t e = static_cast<std::size_t>(b) * ng + j;
    op.rg_ids[e * 4 + l] = id;
    op.rg_w[e * 8 + l] = wx;
    op.rg_w[e * 8 + 4 + l] = wy;
  };
  int e = 0;
  // Shared lists need one entry per neighbour with both weights. Otherwise the y list comes first
  // with zero x weights, then the x list with zero y weights.
  if (op.xy_shared(i)) {
    for (int j = 1; j <= op.ncx(i); ++j) put(e++, op.icx(j, i) - 1, op.wcx(j, i), op.wcy(j, i));
  } else {
    for (int j = 1; j <= op.ncy(i); ++j) put(e++, op.icy(j, i) - 1, 0.0f, op.wcy(j, i));
    for (int j = 1; j <= op.ncx(i); ++j) put(e++, op.icx(j, i) - 1, op.wcx(j, i), 0.0f);
  }
  // Taken before the padding, which fills the remaining entries with the cell itself at weight
  // zero. Stale entries of a longer earlier stencil are overwritten that way.
  const int used = e;
  while (e < ng) put(e++, i - 1, 0.0f, 0.0f);
  // The block's length: the longest of its cells' packed stencils.
  int len = 0;
  // The other three lanes are measured again from their current counts, so the length can shrink
  // as well as grow when one cell is rebuilt. The upper bound covers a last block with fewer than
  // four cells.
  for (int c = 4 * b + 1; c <= std::min(4 * b + 4, static_cast<int>(op.ncx.size())); ++c)
    len = std::max(len, c == i ? used : (op.xy_shared(c) ? op.ncx(c) : op.ncx(c) + op.ncy(c)));
  op.rg_len[b] = len;
}
}  // namespace

void DER_COEF_CBGG(DER_OP_TYPE& op, int, int count, const Array1<int>& cells) {
  // The packed copy is allocated under these same two conditions in DER_OP_INIT, so the two places
  // must change together.
  const bool pack = grid_sizes.NCELLS_POLY > 0 && op.imethod == DER_CBGGCR;
  for (int m = 1; m <= count; ++m) {
    cbgg_build(op, cells(m));
    if (pack) pack_gg_cell(op, cells(m));
  }
}

// Cell reconstruction: the face value of the Green-Gauss sum is moved along
// the face by the cells' offsets (rpx, rpy) times their gradients; the
// weights of those gradients are stored here and applied by the evaluators.
namespace {
// The packed copy of cell i's mesh stencil (DER_OP_TYPE::rb_ids), and the
// length of its block.
void pack_recon_cell(DER_OP_TYPE& op, int i) {
  // Reads iry and nry for both directions. This holds on meshes, where DER_COEF_RECON writes
  // identical x and y lists.
  const int ns = op.nstenr, b = (i - 1) / 4, l = (i - 1) % 4;
  if (static_cast<std::size_t>(b) >= op.rb_len.size()) return;
  for (int j = 0; j < ns; ++j) {
    const std::size_t e = static_cast<std::size_t>(b) * ns + j;
    const bool in = j < op.nry(i);
    op.rb_ids[e * 4 + l] = in ? op.iry(j + 1, i) - 1 : i - 1;
    // The sixteen weights of an entry are four lanes each of yx, yy, xx and xy, in that order. The
    // first letter is the gradient component being corrected, the second the component the weight
    // multiplies.
    op.rb_w[e * 16 + l] = in ? op.wryx(j + 1, i) : 0.0f;
    op.rb_w[e * 16 + 4 + l] = in ? op.wryy(j + 1, i) : 0.0f;
    op.rb_w[e * 16 + 8 + l] = in ? op.wrxx(j + 1, i) : 0.0f;
    op.rb_w[e * 16 + 12 + l] = in ? op.wrxy(j + 1, i) : 0.0f;
  }
  int len = 0;
  for (int c = 4 * b + 1; c <= std::min(4 * b + 4, static_cast<int>(op.nry.size())); ++c) len = std::max(len, op.nry(c));
  op.rb_len[b] = len;
}
}  // namespace

void DER_COEF_RECON(DER_OP_TYPE& op, int, int count, const Array1<int>& cells) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  const int nf = gs.NMAXFACES, nc = gs.NCELLS;
  check_work_size(nf + 1);
  // Ghost neighbours, numbered above NCELLS, are left out here, although the Green-Gauss stencil
  // does read them.
  auto part = [&](int n) {
    return n <= nc && (op.iwetdry != 1 || der_lib.wet_built(n) != 0);
  };
  for (int m = 1; m <= count; ++m) {
    const int i = cells(m);
    // The packed copy must be cleared along with the counts, or a cell that has just dried would
    // keep its old correction there.
    if (cell_dry(op, i)) {
      op.nrx(i) = op.nry(i) = 0;
      if (gs.NCELLS_POLY > 0) pack_recon_cell(op, i);
      continue;
    }
    const float A = g.areap(i);
    if (gs.NCELLS_POLY > 0) {
      // Meshes: all four terms, the cell first, then every taking-part face.
      float xx = 0, xy = 0, yx = 0, yy = 0;
      // Entry 1 is reserved for the cell itself. Its weights gather contributions from all the
      // faces taking part, so they are stored after the loop.
      int e = 1;
      op.irx(1, i) = op.iry(1, i) = i;
      for (int k = 1; k <= g.ncface(i); ++k) {
        const int n = g.cell2cell(k, i);
        if (!part(n)) continue;
        // b is the same face as numbered by the neighbour, which makes rpx(b, n) the neighbour's
        // own offset to it.
        const int b = g.FACE_BACK(k, i);
        const float f = fw(k, i);
        xx += g.dsx(k, i) * (1.0f - f) * g.rpx(k, i) / A;
        xy += g.dsx(k, i) * (1.0f - f) * g.rpy(k, i) / A;
        yx += g.dsy(k, i) * (1.0f - f) * g.rpx(k, i) / A;
        yy += g.dsy(k, i) * (1.0f - f) * g.rpy(k, i) / A;
        if (++e > op.nstenr) overflow(i, "reconstruction");
        op.irx(e, i) = op.iry(e, i) = n;
        op.wrxx(e, i) = g.dsx(k, i) * f * g.rpx(b, n) / A;
        op.wrxy(e, i) = g.dsx(k, i) * f * g.rpy(b, n) / A;
        op.wryx(e, i) = g.dsy(k, i) * f * g.rpx(b, n) / A;
        op.wryy(e, i) = g.dsy(k, i) * f * g.rpy(b, n) / A;
      }
      op.wrxx(1, i) = xx;
      op.wrxy(1, i) = xy;
      op.wryx(1, i) = yx;
      op.wryy(1, i) = yy;
      op.nrx(i) = op.nry(i) = e;
      pack_recon_cell(op, i);
      continue;
    }
    // Telescoping grids: the cross terms over every x face (east, west) and
    // every y face (north, south) of the cell whose neighbour differs in
    // size along the face by 10 % or more.
    float xy[kMaxWork] = {}, yx[kMaxWork] = {};
    int id[kMaxWork];
    for (int k = 0; k <= nf; ++k) id[k] = i;
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int n = g.cell2cell(k, i);
      if (!part(n)) continue;
      const int dir = g.FACE_DIR(k, i), b = g.FACE_BACK(k, i);
      const float f = fw(k, i);
      if (dir == 2 || dir == 4) {
        // A skipped face leaves zero weight behind. Sizes 10 and 9.5 give 0.053 and are skipped;
        // 10 and 5 give 1 and are kept.
        if (std::fabs(g.CELL_DY(i) / g.CELL_DY(n) - 1.0f) < 0.1f) continue;
        xy[0] += (1.0f - f) * g.dsx(k, i) * g.rpy(k, i) / A;
        xy[k] = g.dsx(k, i) * f * g.rpy(b, n) / A;
      } else {
        if (std::fabs(g.CELL_DX(i) / g.CELL_DX(n) - 1.0f) < 0.1f) continue;
        yx[0] += (1.0f - f) * g.dsy(k, i) * g.rpx(k, i) / A;
        yx[k] = g.dsy(k, i) * f * g.rpx(b, n) / A;
      }
      id[k] = n;
    }
    // Unlike on meshes, the x and y lists are compressed separately here, so entry 1 need not be
    // the cell and irx and iry can differ.
    int cx = 0, cy = 0;
    for (int k = 0; k <= nf; ++k) {
      if (std::fabs(xy[k]) > 1.0e-8f) {
        if (++cx > op.nstenr) overflow(i, "reconstruction");
        op.irx(cx, i) = id[k];
        op.wrxy(cx, i) = xy[k];
      }
      if (std::fabs(yx[k]) > 1.0e-8f) {
        if (++cy > op.nstenr) overflow(i, "reconstruction");
        op.iry(cy, i) = id[k];
        op.wryx(cy, i) = yx[k];
      }
    }
    op.nrx(i) = cx;
    op.nry(i) = cy;
  }
  // Counted over the whole operator, because a refresh passes just the cells whose stencils
  // changed.
  int with = 0;
  for (std::size_t i = 1; i <= op.nrx.size(); ++i) with += op.nrx(i) > 0 || op.nry(i) > 0;
  op.recon_cells = with;
}

// Fits a plane through the cell's value by least squares, each neighbour weighted by 1 / d^p, and
// solves the 2 x 2 normal equations directly. With four neighbours at distance 10 and p = 1, a11 =
// a22 = 2 and det = 4, so the east weight is 0.1 / 4 * 2 * 1 = 0.05 and the west -0.05, the
// central difference.
void DER_COEF_CBWLS(DER_OP_TYPE& op, int, int count, const Array1<int>& cells) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  const int p = der_settings.idw_power;
  float wx[kMaxWork], wy[kMaxWork], w[kMaxWork], DX[kMaxWork], DY[kMaxWork];
  int jx[kMaxWork], jy[kMaxWork];
  bool use[kMaxWork];
  for (int m = 1; m <= count; ++m) {
    const int i = cells(m);
    if (cell_dry(op, i)) {
      op.ncx(i) = op.ncy(i) = 0;
      continue;
    }
    const int nface = g.ncface(i);
    const int next = gs.NCELLS_POLY > 0 ? g.ncext(i) : 0;
    const int ne = nface + next;
    check_work_size(ne + 1);
    jx[0] = jy[0] = i;
    float a11 = 0, a22 = 0, a12 = 0;
    for (int e = 1; e <= ne; ++e) {
      const int n = e <= nface ? g.cell2cell(e, i) : g.cell2ext(e - nface, i);
      jx[e] = jy[e] = n;
      use[e] = takes_part(op, n);
      // w, DX and DY stay unset for a skipped neighbour, so the weight loop below has to skip it
      // too.
      if (!use[e]) continue;
      const float dx = g.x(n) - g.x(i), dy = g.y(n) - g.y(i);
      const float d = std::sqrt(dx * dx + dy * dy);
      float dp = 1.0f;
      for (int q = 0; q < p; ++q) dp *= d;
      w[e] = 1.0f / dp;
      DX[e] = dx * w[e];
      DY[e] = dy * w[e];
      a11 += DX[e] * DX[e];
      a22 += DY[e] * DY[e];
      a12 += DX[e] * DY[e];
    }
    const float det = a11 * a22 - a12 * a12;
    // The determinant vanishes when the neighbours in use lie on one line, for example when just
    // the east and west ones are wet. cbgg_build then writes the complete stencil for this cell,
    // hence the continue.
    if (std::fabs(det) < 1.0e-10f) {
      DIAG_WARNING("Problem in Cell-based weighted least-squares method", "  Ill conditioned matrix",
                   "  Cell: " + free_int(full_id(i)), "  Calculating using CBGG");
      cbgg_build(op, i);
      continue;
    }
    for (int e = 0; e <= ne; ++e) wx[e] = wy[e] = 0.0f;
    for (int e = 1; e <= ne; ++e) {
      if (!use[e]) continue;
      wx[e] = w[e] / det * (a22 * DX[e] - a12 * DY[e]);
      wy[e] = w[e] / det * (a11 * DY[e] - a12 * DX[e]);
      // The cell's weight is minus the sum of the others, since the fit uses differences from the
      // cell's value.
      wx[0] -= wx[e];
      wy[0] -= wy[e];
    }
    float sx = 0, sy = 0, mx = 0, my = 0;
    for (int e = 0; e <= ne; ++e) {
      sx += wx[e];
      sy += wy[e];
      mx = std::max(mx, std::fabs(wx[e]));
      my = std::max(my, std::fabs(wy[e]));
    }
    // The sum is judged relative to the largest weight, so the test does not depend on cell size.
    // The check for a positive maximum avoids dividing by zero.
    if ((mx > 0.0f && std::fabs(sx / mx) > 1.0e-5f) || (my > 0.0f && std::fabs(sy / my) > 1.0e-5f)) {
      std::string all;
      for (int e = 0; e <= ne; ++e) all += " " + free_real(wx[e]);
      for (int e = 0; e <= ne; ++e) all += " " + free_real(wy[e]);
      DIAG_ERROR("Problem calculating gradient coefficients",
                 free_line(free_int(i) + " " + free_real(sx) + " " + free_real(sy)), all);
    }
    finish_stencil(op, i, ne, wx, wy, jx, jy);
  }
}

void DER_COEF_CBFD(DER_OP_TYPE& op, int, int count, const Array1<int>& cells) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  // The code below takes faces 1 to 4 as the single north, east, south and west neighbours, which
  // requires a grid of simple cells.
  if (gs.NCELLS_SIMPLE != gs.NCELLS || gs.NCELLS_POLY > 0)
    DIAG_ERROR("Cannot use CBFD scheme for Telescoping or Unstructured Grids");
  auto wet = [&](int n) { return der_lib.wet_built(n) == 1; };
  for (int m = 1; m <= count; ++m) {
    const int i = cells(m);
    if (cell_dry(op, i)) {
      op.ncx(i) = op.ncy(i) = 0;
      continue;
    }
    float wx[5] = {}, wy[5] = {};
    int id[5] = {i, g.cell2cell(1, i), g.cell2cell(2, i), g.cell2cell(3, i), g.cell2cell(4, i)};
    const int nN = id[1], nE = id[2], nS = id[3], nW = id[4];
    const bool all = op.iwetdry == 0;
    // Three-point difference for unequal spacing. With a = 10 and b = 20 the weights are 0.0667
    // east, -0.0167 west and -0.05 for the cell; for a field equal to x they give 0.667 + 0.333 =
    // 1.
    if (all || (wet(nE) && wet(nW))) {
      const float a = g.x(nE) - g.x(i), b = g.x(i) - g.x(nW);
      wx[2] = b / (a * (a + b));
      wx[4] = -a / (b * (a + b));
      wx[0] = -(wx[2] + wx[4]);
    } else if (wet(nE)) {
      wx[2] = 1.0f / (g.x(nE) - g.x(i));
      wx[0] = -wx[2];
    } else if (wet(nW)) {
      wx[0] = 1.0f / (g.x(i) - g.x(nW));
      wx[4] = -wx[0];
    }
    if (all || (wet(nN) && wet(nS))) {
      const float a = g.y(nN) - g.y(i), b = g.y(i) - g.y(nS);
      wy[1] = b / (a * (a + b));
      wy[3] = -a / (b * (a + b));
      wy[0] = -(wy[1] + wy[3]);
    } else if (wet(nN)) {
      wy[1] = 1.0f / (g.y(nN) - g.y(i));
      wy[0] = -wy[1];
    } else if (wet(nS)) {
      wy[0] = 1.0f / (g.y(i) - g.y(nS));
      wy[3] = -wy[0];
    }
    float sx = 0, sy = 0, mx = 0, my = 0;
    for (int e = 0; e <= 4; ++e) {
      sx += wx[e];
      sy += wy[e];
      mx = std::max(mx, std::fabs(wx[e]));
      my = std::max(my, std::fabs(wy[e]));
    }
    if ((mx > 0.0f && std::fabs(sx / mx) > 1.0e-5f) || (my > 0.0f && std::fabs(sy / my) > 1.0e-5f))
      DIAG_ERROR("Problem calculating gradient coefficients", free_line("Cell: " + free_int(i)),
                 free_line("sumwx,sumwy: " + free_real(sx) + " " + free_real(sy)),
                 list_line(" wcxt(0:ncface(i)):", wx, 4), list_line(" wcyt(0:ncface(i)):", wy, 4));
    // Both directions pass the same id list; the compression removes the zero-weight entries,
    // leaving x with east and west and y with north and south.
    finish_stencil(op, i, 4, wx, wy, id, id);
  }
}

}  // namespace vrx
