// Shared by the solver sources: 0-based views of the grid connectivity and
// the work vectors.
#pragma once
#include <cmath>

#include "grid/grid_data.h"
#include "solvers/solve.h"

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

// Makes sure the work vectors match the current grid (allocates only when
// the grid sizes changed since the last call).
void solver_prepare();

inline bool finite(float x) { return std::isfinite(x); }

}  // namespace vrx::solver_detail
