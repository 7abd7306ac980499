// The passes over a grid of five-point cells that read a cell's neighbours
// at fixed offsets from the cell: the runs of cells they take, and products,
// sums and whole solves bit for bit those of the passes that read every
// neighbour's id from cell2cell, at one thread and several. In-order sums
// whose terms are formed ahead a chunk at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "solvers/solver_internal.h"
#include "solvers/solver_test_grids.h"
#include "solvers/vector_kernels.h"

namespace vrx::test {
namespace {

using solver_detail::FivePointRun;

// Grids of five-point cells in three numberings: row by row; row by row
// with land cells left out (each row's active cells numbered on, so the
// offsets of the north and south neighbours change from row to row); and
// column by column.
enum class Numbering { rows, rows_with_land, columns };

void make_five_point_grid(int nx, int ny, Numbering numbering) {
  // Active id of column ix, row iy (0: land).
  std::vector<int> id(static_cast<std::size_t>(nx * ny), 0);
  auto at = [&](int ix, int iy) -> int& { return id[static_cast<std::size_t>(iy * nx + ix)]; };
  int n = 0;
  if (numbering == Numbering::columns) {
    for (int ix = 0; ix < nx; ++ix)
      for (int iy = 0; iy < ny; ++iy) at(ix, iy) = ++n;
  } else {
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = 0; ix < nx; ++ix) {
        // A land strip whose width changes from row to row.
        const bool land = numbering == Numbering::rows_with_land && ix >= nx - 1 - iy % 7;
        if (!land) at(ix, iy) = ++n;
      }
  }
  make_cartesian_grid(nx, ny, id);
}

struct GridCase {
  const char* name;
  int nx, ny;
  Numbering numbering;
};
// 6,000 cells or so: several blocks of the sums, passes on the team.
const GridCase kGrids[] = {
    {"rows", 80, 75, Numbering::rows},
    {"rows with land", 83, 76, Numbering::rows_with_land},
    {"columns", 71, 84, Numbering::columns},
};

// Values of every size and sign: any change in a sum's order shows.
float value(int i, int salt) {
  const float s = std::sin(0.37f * static_cast<float>(i) + static_cast<float>(salt));
  return std::ldexp(s, (i * 7 + salt) % 23 - 11);
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

class FivePointPasses : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
};

TEST_F(FivePointPasses, RunsCoverTheCellsAndReadTheNeighboursOfCell2Cell) {
  for (const GridCase& gc : kGrids) {
    SCOPED_TRACE(gc.name);
    make_five_point_grid(gc.nx, gc.ny, gc.numbering);
    use_solver(4);
    ASSERT_TRUE(solver.four_faces);
    const std::vector<FivePointRun>& runs = solver.five_point_runs;
    ASSERT_FALSE(runs.empty());
    const int n = grid_sizes.NCELLS;
    int next = 0, direct_cells = 0;
    for (const FivePointRun& r : runs) {
      EXPECT_EQ(r.lo, next);
      EXPECT_LT(r.lo, r.hi);
      next = r.hi;
      if (!r.direct) continue;
      direct_cells += r.hi - r.lo;
      for (int i = r.lo; i < r.hi; ++i)
        for (int k = 0; k < 4; ++k) ASSERT_EQ(grid.cell2cell(k + 1, i + 1) - 1, i + r.off[k]);
    }
    EXPECT_EQ(next, n);
    // Every cell away from the boundary and the land reads its neighbours
    // at offsets: on the plain grid the cells without a ghost neighbour.
    if (gc.numbering != Numbering::rows_with_land)
      EXPECT_EQ(direct_cells, (gc.nx - 2) * (gc.ny - 2));
    else
      EXPECT_GT(direct_cells, n / 2);
  }
}

TEST_F(FivePointPasses, ProductsAndSumsAreThoseOfTheCell2CellPass) {
  for (const GridCase& gc : kGrids) {
    make_five_point_grid(gc.nx, gc.ny, gc.numbering);
    use_solver(4);
    const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
    const int* c2c = grid.cell2cell.data();
    std::vector<float> a(4 * static_cast<std::size_t>(nd)), ap(nd), x(nd), u(nd);
    for (int i = 0; i < 4 * nd; ++i) a[i] = value(i, 1);
    for (int i = 0; i < nd; ++i) {
      ap[i] = 4.0f + value(i, 2);
      x[i] = value(i, 3);  // ghost values too: the boundary values of phi
      u[i] = value(i, 4);
    }
    const float* pa = a.data();
    const float* pap = ap.data();
    const float* px = x.data();
    const float* pu = u.data();
    for (int nt : {1, 3}) {
      SCOPED_TRACE(std::string(gc.name) + ", threads " + std::to_string(nt));
      with_threads(nt, [&] {
        // The product and its dot product with u, and a residual and its
        // sum of squares: through cell2cell, and from the offsets.
        std::vector<float> v_ref(n), v(n), r_ref(n), r(n);
        float* pv_ref = v_ref.data();
        float* pv = v.data();
        float* pr_ref = r_ref.data();
        float* pr = r.data();
        const double dot_ref = solver_sum(n, [=](int q) {
          const float vq = pap[q] * px[q] - solver_detail::neighbour_sum4(c2c, pa, px, q);
          pv_ref[q] = vq;
          return static_cast<double>(pu[q]) * vq;
        }, kParallelMinCells);
        const double dot = solver_sum_prepared(n, [=](int lo, int hi) {
          solver_detail::five_point_rows(lo, hi, c2c, px, [=](int q, float x0, float x1, float x2, float x3) {
            pv[q] = pap[q] * px[q] - solver_detail::neighbour_sum4(pa, q, x0, x1, x2, x3);
          });
        }, [=](int q) { return static_cast<double>(pu[q]) * pv[q]; }, kParallelMinCells);
        const double sq_ref = solver_sum(n, [=](int i) {
          const float ri = pu[i] - pap[i] * px[i] + solver_detail::neighbour_sum4(c2c, pa, px, i);
          pr_ref[i] = ri;
          return static_cast<double>(ri) * ri;
        }, kParallelMinCells);
        const double sq = solver_sum_prepared(n, [=](int lo, int hi) {
          solver_detail::five_point_rows(lo, hi, c2c, px, [=](int i, float x0, float x1, float x2, float x3) {
            pr[i] = pu[i] - pap[i] * px[i] + solver_detail::neighbour_sum4(pa, i, x0, x1, x2, x3);
          });
        }, [=](int i) { return static_cast<double>(pr[i]) * pr[i]; }, kParallelMinCells);
        EXPECT_EQ(dot, dot_ref);
        EXPECT_EQ(sq, sq_ref);
        int differ = 0;
        for (int i = 0; i < n; ++i)
          differ += !same_bits(v[i], v_ref[i]) || !same_bits(r[i], r_ref[i]);
        EXPECT_EQ(differ, 0);
      });
    }
  }
}

// The in-order sums whose terms are formed ahead a chunk at a time: the
// sums of one chain per sum over each block, added term after term, at any
// thread count, whatever the chunks' and blocks' boundaries.
TEST(InOrderSumsFormedAhead, AreTheWrittenOutSums) {
  auto term = [](int i, int k) { return std::ldexp(std::sin(1.3 * i + k), (i * 5 + k) % 37 - 18); };
  for (int n : {0, 1, 255, 257, 1029, 70001}) {
    double ref[3] = {0.0, 0.0, 0.0};
    const int bs = std::max(1024, (n + 1023) / 1024);
    for (int lo = 0; lo < n; lo += bs) {
      double c[3] = {0.0, 0.0, 0.0};
      for (int i = lo; i < std::min(n, lo + bs); ++i)
        for (int k = 0; k < 3; ++k) c[k] += term(i, k);
      for (int k = 0; k < 3; ++k) ref[k] += c[k];
    }
    for (int nt : {1, 3}) {
      SCOPED_TRACE("n " + std::to_string(n) + ", threads " + std::to_string(nt));
      with_threads(nt, [&] {
        double out[3] = {-1.0, -1.0, -1.0};
        int calls = 0;
        solver_sums_in_order<3>(n, out, [&](int lo, int hi, double (&t)[3][solver_detail::kSumChunk]) {
          EXPECT_LE(hi - lo, solver_detail::kSumChunk);
#pragma omp atomic
          ++calls;
          for (int i = lo; i < hi; ++i)
            for (int k = 0; k < 3; ++k) t[k][i - lo] = term(i, k);
        }, 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], ref[k]) << "sum " << k + 1;
        EXPECT_GE(calls, (n + solver_detail::kSumChunk - 1) / solver_detail::kSumChunk);
      });
    }
  }
}

// GMRES through the front end (its pass on entry, the solver, the check of
// the residual after it): the passes that read the neighbours at offsets
// give the solve of the fixed loops over each cell's four faces that read
// them from cell2cell.
TEST_F(FivePointPasses, GmresSolvesAreThoseOfTheCell2CellPasses) {
  struct Outcome {
    std::vector<float> phi, res, su, ap;
    double entry_sq = 0.0, entry_floor_sq = 0.0;
    float residual = 0.0f;
    int iterations = 0, status = -1;
  };
  for (const GridCase& gc : kGrids) {
    for (int nt : {1, 3}) {
      SCOPED_TRACE(std::string(gc.name) + ", threads " + std::to_string(nt));
      with_threads(nt, [&] {
        make_five_point_grid(gc.nx, gc.ny, gc.numbering);
        Outcome out[2];
        for (int via_c2c = 0; via_c2c < 2; ++via_c2c) {
          use_solver(4);
          // Weak factors: GMRES restarts, and a restart forms its residual
          // in a pass of its own.
          solver.ILU_FILL = 0;
          solver.ILU_DROPTOL = 0.5f;
          // Without runs: the fixed loop over each cell's four faces.
          if (via_c2c == 1) solver.five_point_runs.clear();
          TestSystem sys = convection_system();
          for (int i = 1; i <= grid_sizes.NCELLS; i += 5) sys.iwet(i) = 0;
          Outcome& o = out[via_c2c];
          // Two solves: the second from the first's phi.
          for (int pass = 0; pass < 2; ++pass) {
            sys.reset_source();
            SOLVE(sys.acoef, sys.su, sys.sp, sys.res, sys.phi, 2, sys.iwet);
            o.iterations += solver.iterations_done;
          }
          o.status = solver.FLOW_STATUS;
          o.entry_sq = solver.entry_res_sq;
          o.entry_floor_sq = solver.entry_floor_sq;
          o.residual = solver.SOLVER_RESIDUALS[2];
          for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
            o.phi.push_back(sys.phi(i));
            o.res.push_back(sys.res(i));
            o.su.push_back(sys.su(i));
            o.ap.push_back(solver.ap(i));
          }
        }
        EXPECT_EQ(out[0].status, 1);
        EXPECT_GT(out[0].iterations, 4);
        EXPECT_EQ(out[0].iterations, out[1].iterations);
        EXPECT_EQ(out[0].entry_sq, out[1].entry_sq);
        EXPECT_EQ(out[0].entry_floor_sq, out[1].entry_floor_sq);
        EXPECT_EQ(out[0].residual, out[1].residual);
        int differ = 0;
        for (std::size_t i = 0; i < out[0].phi.size(); ++i)
          differ += !same_bits(out[0].phi[i], out[1].phi[i]) || !same_bits(out[0].res[i], out[1].res[i]) ||
                    !same_bits(out[0].su[i], out[1].su[i]) || !same_bits(out[0].ap[i], out[1].ap[i]);
        EXPECT_EQ(differ, 0);
      });
    }
  }
}

}  // namespace
}  // namespace vrx::test
