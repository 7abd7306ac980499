// Small in-memory grids and manufactured linear systems for the solver tests.
#pragma once
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "grid/grid_data.h"
#include "base/arrays.h"
#include "base/diag.h"
#include "solvers/solve.h"
#include "solvers/solver_routines.h"
#include "support/test_support.h"

namespace vrx::test {

// An empty grid of n active cells, nd cells with the ghosts and nmf face
// slots: no faces, no geometry.
inline void reset_grid(int n, int nd, int nmf) {
  grid_sizes = GRID_SIZES{};
  grid = GRID_ARRAYS{};
  grid_sizes.NCELLS = grid_sizes.NCELLS_FULL = n;
  grid_sizes.NCELLS_D = nd;
  grid_sizes.NMAXFACES = nmf;
  grid.cell2cell.assign(nmf, nd, 0);
  grid.ncface.assign(nd, 0);
}

// Cartesian nx by ny grid of unit cells numbered by id: id[iy*nx + ix] is
// the active id of cell (ix, iy), 0 for land (no cell). Slots 1 north,
// 2 east, 3 south, 4 west; one ghost cell beyond every face towards land or
// beyond the grid, its centre mirrored across the face, numbered on after
// the active cells in the order of the cells and their slots.
inline void make_cartesian_grid(int nx, int ny, const std::vector<int>& id) {
  auto at = [&](int ix, int iy) {
    return ix >= 0 && ix < nx && iy >= 0 && iy < ny ? id[static_cast<std::size_t>(iy * nx + ix)] : 0;
  };
  const int dx[4] = {0, 1, 0, -1}, dy[4] = {1, 0, -1, 0};
  int n = 0, ghosts = 0;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      if (at(ix, iy) == 0) continue;
      ++n;
      for (int k = 0; k < 4; ++k) ghosts += at(ix + dx[k], iy + dy[k]) == 0;
    }
  const int nd = n + ghosts;
  reset_grid(n, nd, 4);
  grid_sizes.NCELLS_SIMPLE = n;
  grid.x.assign(nd, 0.0f);
  grid.y.assign(nd, 0.0f);
  grid.CELL_ACT2FULL.assign(n, 0);
  int g = n;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const int c = at(ix, iy);
      if (c == 0) continue;
      grid.x(c) = ix + 0.5f;
      grid.y(c) = iy + 0.5f;
      grid.ncface(c) = 4;
      grid.CELL_ACT2FULL(c) = c;
      for (int k = 0; k < 4; ++k) {
        const int jx = ix + dx[k], jy = iy + dy[k];
        const int nb = at(jx, jy);
        if (nb > 0) {
          grid.cell2cell(k + 1, c) = nb;
        } else {
          ++g;
          grid.cell2cell(k + 1, c) = g;
          grid.ncface(g) = 1;
          grid.cell2cell(1, g) = c;
          grid.x(g) = jx + 0.5f;
          grid.y(g) = jy + 0.5f;
        }
      }
    }
}

// The whole nx by ny grid numbered row by row: cell (ix, iy) is active id
// iy*nx + ix + 1.
inline void make_cartesian_grid(int nx, int ny) {
  std::vector<int> id(static_cast<std::size_t>(nx * ny));
  std::iota(id.begin(), id.end(), 1);
  make_cartesian_grid(nx, ny, id);
}

// The same grid split into triangles (every square into two), a mesh with
// three faces per cell; ghost cells beyond the outer faces.
inline void make_triangle_grid(int nx, int ny) {
  const int n = 2 * nx * ny;
  const int nd = n + 2 * nx + 2 * ny;
  reset_grid(n, nd, 3);
  grid_sizes.NCELLS_POLY = n;
  grid.x.assign(nd, 0.0f);
  grid.y.assign(nd, 0.0f);
  // Lower-right triangle L(ix,iy): faces south, east, diagonal.
  // Upper-left triangle U(ix,iy): faces north, west, diagonal.
  auto L = [&](int ix, int iy) { return 2 * (iy * nx + ix) + 1; };
  auto U = [&](int ix, int iy) { return 2 * (iy * nx + ix) + 2; };
  int g = n;
  auto ghost = [&](int cell, float gx, float gy) {
    ++g;
    grid.ncface(g) = 1;
    grid.cell2cell(1, g) = cell;
    grid.x(g) = gx;
    grid.y(g) = gy;
    return g;
  };
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const int l = L(ix, iy), u = U(ix, iy);
      grid.ncface(l) = grid.ncface(u) = 3;
      grid.x(l) = ix + 2.0f / 3.0f;
      grid.y(l) = iy + 1.0f / 3.0f;
      grid.x(u) = ix + 1.0f / 3.0f;
      grid.y(u) = iy + 2.0f / 3.0f;
      grid.cell2cell(1, l) = iy > 0 ? U(ix, iy - 1) : ghost(l, ix + 2.0f / 3.0f, iy - 1.0f / 3.0f);
      grid.cell2cell(2, l) =
          ix < nx - 1 ? U(ix + 1, iy) : ghost(l, ix + 4.0f / 3.0f, iy + 1.0f / 3.0f);
      grid.cell2cell(3, l) = u;
      grid.cell2cell(1, u) =
          iy < ny - 1 ? L(ix, iy + 1) : ghost(u, ix + 1.0f / 3.0f, iy + 4.0f / 3.0f);
      grid.cell2cell(2, u) = ix > 0 ? L(ix - 1, iy) : ghost(u, ix - 1.0f / 3.0f, iy + 2.0f / 3.0f);
      grid.cell2cell(3, u) = l;
    }
}

// A linear system in the front end's convention with a known solution.
struct TestSystem {
  Array2<float> acoef;
  Array1<float> su, sp, res, phi, exact;
  Array1<int> iwet;
  Array1<float> su0;  // the assembled source, before any relaxation
  void reset_source() { su = su0; }
};

inline float manufactured_phi(float x, float y) {
  return 1.0f + std::sin(0.21f * x) * std::cos(0.17f * y) + 0.05f * x;
}

// Assembles a system on the current grid: face coefficient coef(k, i, nb)
// and sink sp(i); su follows from the exact solution so that it solves the
// discrete system; ghost values of phi are the exact values; phi starts at 0.
inline TestSystem assemble(const std::function<float(int, int, int)>& coef,
                           const std::function<float(int)>& sink) {
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D, nmf = grid_sizes.NMAXFACES;
  TestSystem s;
  s.acoef.assign(nmf, nd, 0.0f);
  s.su.assign(nd, 0.0f);
  s.sp.assign(nd, 0.0f);
  s.res.assign(nd, 0.0f);
  s.phi.assign(nd, 0.0f);
  s.exact.assign(nd, 0.0f);
  s.iwet.assign(nd, 1);
  for (int i = 1; i <= nd; ++i) s.exact(i) = manufactured_phi(grid.x(i), grid.y(i));
  for (int i = n + 1; i <= nd; ++i) s.phi(i) = s.exact(i);
  for (int i = 1; i <= n; ++i) {
    double ap = 0.0, nb = 0.0;
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const int c = grid.cell2cell(k, i);
      s.acoef(k, i) = coef(k, i, c);
      ap += s.acoef(k, i);
      nb += static_cast<double>(s.acoef(k, i)) * s.exact(c);
    }
    s.sp(i) = sink(i);
    ap -= s.sp(i);
    s.su(i) = static_cast<float>(ap * s.exact(i) - nb);
  }
  s.su0 = s.su;
  return s;
}

// Symmetric diffusion with a weak sink.
inline TestSystem diffusion_system() {
  return assemble([](int, int, int) { return 1.0f; }, [](int) { return -0.01f; });
}

// Non-symmetric upwind convection-diffusion: velocity (2, 1) through unit
// faces, diffusion 0.5. The outward flux of a face is the velocity component
// along its outward normal, estimated from the centres of the two cells.
inline TestSystem convection_system() {
  return assemble(
      [](int, int i, int c) {
        const float nx = grid.x(c) - grid.x(i), ny = grid.y(c) - grid.y(i);
        const float len = std::sqrt(nx * nx + ny * ny);
        const float f = (2.0f * nx + 1.0f * ny) / len;
        return 0.5f + std::max(0.0f, -f);
      },
      [](int) { return 0.0f; });
}

inline float max_rel_error(const TestSystem& s) {
  float e = 0.0f, m = 0.0f;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    e = std::max(e, std::fabs(s.phi(i) - s.exact(i)));
    m = std::max(m, std::fabs(s.exact(i)));
  }
  return e / m;
}

// Repeated solves from the assembled source until the relative error is below
// tol or `calls` solves were made; returns the error reached.
inline float solve_until(TestSystem& s, int ieq, float tol, int calls) {
  float err = max_rel_error(s);
  for (int c = 0; c < calls && err >= tol; ++c) {
    s.reset_source();
    SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
    err = max_rel_error(s);
  }
  return err;
}

// Solver settings for a test: defaults, the given type, default counts.
inline void use_solver(int type) {
  SOLVER_DEFAULTS();
  solver.SOLVER_TYPE = type;
  SOLVER_FILL_ITERATIONS();
  SOLVER_INIT();
}

// Redirects the diagnostic file of the run to a fresh temporary directory
// and runs the parallel loops on two threads (tests about the thread count
// set their own), so that test processes run side by side do not swamp the
// machine's cores.
inline void diag_to_temp() {
  diag_file_data.diag_file = make_temp_dir("solvers") + "/VRX_DIAG.txt";
  diag_settings.debug_mode = false;
  omp_set_num_threads(2);
}

// Runs f with the given number of threads and restores the previous count.
template <class F>
void with_threads(int nt, F&& f) {
  const int old = omp_get_max_threads();
  omp_set_num_threads(nt);
  f();
  omp_set_num_threads(old);
}

// Relaxes the system through the front end (no solver) so that solver.ap and
// the sparse-row values belong to it, and factorises it.
inline void factorise(TestSystem& s) {
  const int type = solver.SOLVER_TYPE;
  solver.SOLVER_TYPE = 0;
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  solver.SOLVER_TYPE = type;
  COEF2CSR(s.acoef, solver.ap);
  int ierr = -1;
  ILUTP(grid_sizes.NCELLS, ierr);
  EXPECT_EQ(ierr, 0);
}

// max |x - (LU)^-1 A x| / max |x| for a smooth x.
inline float preconditioner_error(const TestSystem& s) {
  const int n = grid_sizes.NCELLS;
  Array1<float> x(grid_sizes.NCELLS_D), ax(n);
  for (int i = 1; i <= n; ++i) x(i) = 1.0f + std::sin(0.37f * i);
  for (int i = 1; i <= n; ++i) {
    float r = solver.ap(i) * x(i);
    for (int k = 1; k <= grid.ncface(i); ++k) r -= s.acoef(k, i) * x(grid.cell2cell(k, i));
    ax(i) = r;
  }
  ILU_TRISOLVE(n, ax.data(), ax.data());
  float e = 0.0f;
  for (int i = 1; i <= n; ++i) e = std::max(e, std::fabs(ax(i) - x(i)));
  return e / 2.0f;
}

}  // namespace vrx::test
