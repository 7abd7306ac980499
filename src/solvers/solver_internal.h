// Shared by the solver sources: 0-based views of the grid connectivity and
// the work vectors.
#pragma once
#include <cmath>
#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "base/threads.h"
#include "grid/grid_data.h"
#include "solvers/solve.h"
#include "solvers/vector_kernels.h"

namespace vrx::solver_detail {

// The grid as the solvers see it. c2c[i*nmf + k] is cell2cell(k+1, i+1), a
// 1-based cell id; neighbour values are read at index id-1.
struct GridView {
  int n = 0;    // NCELLS
  int nd = 0;   // NCELLS_D
  int nmf = 0;  // NMAXFACES
  const int* c2c = nullptr;
  const int* nf = nullptr;
};

inline GridView grid_view() {
  GridView g;
  g.n = grid_sizes.NCELLS;
  g.nd = grid_sizes.NCELLS_D;
  g.nmf = grid_sizes.NMAXFACES;
  g.c2c = grid.cell2cell.data();
  g.nf = grid.ncface.data();
  return g;
}

// Work vector j of SOLVER_DATA (NCELLS_D entries, 0-based pointer).
inline float* work(int j) { return solver.work[j].data(); }
// The work vector that receives the plain residual on entry to SOLVE.
constexpr int kEntryResidualWork = 1;

// sum_k acoef(k,i) x(cell2cell(k,i)) over the faces of active cell i (0-based).
inline float neighbour_sum(const GridView& g, const float* a, const float* x, int i) {
  const long o = static_cast<long>(i) * g.nmf;
  float s = 0.0f;
  for (int k = 0; k < g.nf[i]; ++k) s += a[o + k] * x[g.c2c[o + k] - 1];
  return s;
}

// The same on a grid whose every active cell has exactly the four face slots
// of the five-point stencil (NMAXFACES = 4), from the neighbours' values x0..x3
// in face order: a fixed sum of four terms, in the order of neighbour_sum.
[[gnu::always_inline]] inline float neighbour_sum4(const float* a, int i, float x0, float x1, float x2,
                                                   float x3) {
  const long o = 4L * i;
  float s = 0.0f;
  s += a[o] * x0;
  s += a[o + 1] * x1;
  s += a[o + 2] * x2;
  s += a[o + 3] * x3;
  return s;
}

// The same with the neighbours read through cell2cell.
[[gnu::always_inline]] inline float neighbour_sum4(const int* c2c, const float* a, const float* x, int i) {
  const int* c = c2c + 4L * i;
  return neighbour_sum4(a, i, x[c[0] - 1], x[c[1] - 1], x[c[2] - 1], x[c[3] - 1]);
}

using vrx::FivePointRun;
// Splits the active cells of a grid of five-point cells into runs.
std::vector<FivePointRun> five_point_runs_of(const GridView& g);

// row(i, x0, x1, x2, x3) for the active cells i = lo .. hi-1 of a grid of
// five-point cells in order, xk the value of x at the neighbour in face slot
// k: in a run of cells with neighbours at fixed offsets read from the
// offsets (the rows then run in vector lanes), elsewhere through cell2cell.
// row writes element i of vectors of its own, which x is not.
template <class Row>
inline void five_point_rows(int lo, int hi, const int* c2c, const float* x, const Row& row) {
  const std::vector<FivePointRun>& runs = solver.five_point_runs;
  auto r = std::upper_bound(runs.begin(), runs.end(), lo,
                            [](int v, const FivePointRun& run) { return v < run.hi; });
  for (; r != runs.end() && r->lo < hi; ++r) {
    const int l = std::max(lo, r->lo), h = std::min(hi, r->hi);
    if (r->direct) {
      const int d0 = r->off[0], d1 = r->off[1], d2 = r->off[2], d3 = r->off[3];
#pragma omp simd
      for (int i = l; i < h; ++i) row(i, x[i + d0], x[i + d1], x[i + d2], x[i + d3]);
    } else {
      for (int i = l; i < h; ++i) {
        const int* c = c2c + 4L * i;
        row(i, x[c[0] - 1], x[c[1] - 1], x[c[2] - 1], x[c[3] - 1]);
      }
    }
  }
}

// The same on a grid of triangles, whose every active cell has exactly the
// three face slots (NMAXFACES = 3): a fixed sum of three terms, in the order
// of neighbour_sum.
inline float neighbour_sum3(const int* c2c, const float* a, const float* x, int i) {
  const long o = 3L * i;
  float s = 0.0f;
  s += a[o] * x[c2c[o] - 1];
  s += a[o + 1] * x[c2c[o + 1] - 1];
  s += a[o + 2] * x[c2c[o + 2] - 1];
  return s;
}

// Runs pass(faces, order) with faces(i) the face count of active cell i
// (0-based) and order the SumOrder (a std::integral_constant) its sums over
// the cells take. Where every active cell has NMAXFACES faces, faces is a
// constant and the loops over a row's faces have a fixed length. Each grid
// keeps the sums its passes have always formed: a grid of five-point cells
// sums in vector lanes; on a grid of triangles the fixed loop of three terms
// sums in index order, as the loop over any number of faces does (a
// reduction over a loop of variable length is not vectorised).
template <class Pass>
decltype(auto) with_faces(const GridView& g, Pass&& pass) {
  using Lanes = std::integral_constant<SumOrder, SumOrder::lanes>;
  using InOrder = std::integral_constant<SumOrder, SumOrder::in_order>;
  if (solver.four_faces && g.nmf == 4) return pass([](int) { return 4; }, Lanes{});
  if (solver.three_faces && g.nmf == 3) return pass([](int) { return 3; }, InOrder{});
  return pass([nf = g.nf](int i) { return nf[i]; }, Lanes{});
}

// Sets v(1..nd) to 0 in parallel.
inline void zero_all(int nd, float* v) {
  PARALLEL_REGION(nd >= kParallelMinVector, [&] {
#pragma omp for simd schedule(static)
    for (int i = 0; i < nd; ++i) v[i] = 0.0f;
  });
}

// Full-grid id of active cell i (1-based) for messages; i itself when the
// grid has no map for it.
inline int full_cell_id(int i) {
  if (i >= 1 && static_cast<std::size_t>(i) <= grid.CELL_ACT2FULL.size())
    return grid.CELL_ACT2FULL(i);
  return i;
}

// Makes sure the work vectors match the current grid (allocates only when
// the grid sizes changed since the last call).
void solver_prepare();

inline bool finite(float x) { return std::isfinite(x); }
inline bool finite(double x) { return std::isfinite(x); }

// A solve whose residual grows beyond this factor of its residual on entry
// is diverging: it stops early (and fails).
constexpr double kDivergenceRatio = 10.0;

// The residual su - A phi of a cell, formed in 4-byte reals, is uncertain by
// a few units in the last place of its largest terms (su, ap phi and the
// neighbour products): a residual below this many units of them is as close
// to the solution as 4-byte values of phi can come.
constexpr double kResidualFloorUlps = 8.0;

// Sums of squares over the active cells of the residual su - A phi and of
// its rounding floor (kResidualFloorUlps units of its largest terms).
void residual_and_floor_sq(const GridView& g, const float* a, const float* ap, const float* su,
                           const float* phi, double& res_sq, double& floor_sq);
// Whether every row's residual is within the rounding floor of its own
// terms. A sum over the grid at its floor may still hide rows far from
// their solution whose terms are small beside the others' (thin water, a
// small cell): the sum is dominated by the large rows.
bool rows_at_floor(const GridView& g, const float* a, const float* ap, const float* su,
                   const float* phi);
// The rounding floor (sum of squares) of the residual of the equation
// under way, from the sum of squares of its rows' term magnitudes.
double residual_floor_sq(double scale_sq);

// The outcome of a solve: its true residual (sum of squares) is at most the
// one on entry, entry_sq, or at the rounding floor of the system on entry,
// floor_sq. A residual that grew, or one that is not finite, is a failed
// solve. scratch: a vector of NCELLS entries the sum may overwrite.
bool residual_held(const GridView& g, const float* a, const float* ap, const float* su,
                   const float* phi, double entry_sq, double floor_sq, float* scratch);

}  // namespace vrx::solver_detail
