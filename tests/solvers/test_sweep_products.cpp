// The product with the matrix formed inside the backward sweep of the
// triangular solve, row by row as soon as the sweep has finished the row and
// its neighbours: bit for bit the triangular solve followed by the product
// pass, on triangles and on Cartesian grids with land, at one thread and
// several, with signed zeros, NaN and a zero scale in the vectors; whole
// GMRES solves the same with it and without it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "solvers/solver_internal.h"
#include "solvers/solver_test_grids.h"

namespace vrx::test::sweep_products {
namespace {

bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Cartesian grid with a land strip whose width changes from row to row (the
// neighbours' offsets change from row to row), numbered row by row.
void make_land_grid(int nx, int ny) {
  std::vector<int> id(static_cast<std::size_t>(nx * ny), 0);
  int n = 0;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix)
      if (ix < nx - 1 - iy % 7) id[static_cast<std::size_t>(iy * nx + ix)] = ++n;
  make_cartesian_grid(nx, ny, id);
}

// Exchanges the ids of cells a and b (1-based), so that the numbering puts
// some neighbours far apart, as a user's mesh may.
void swap_cells(int a, int b) {
  const int nd = grid_sizes.NCELLS_D, nmf = grid_sizes.NMAXFACES;
  for (int i = 1; i <= nd; ++i)
    for (int k = 1; k <= nmf; ++k) {
      int& c = grid.cell2cell(k, i);
      c = c == a ? b : c == b ? a : c;
    }
  for (int k = 1; k <= nmf; ++k) std::swap(grid.cell2cell(k, a), grid.cell2cell(k, b));
  std::swap(grid.ncface(a), grid.ncface(b));
  std::swap(grid.x(a), grid.x(b));
  std::swap(grid.y(a), grid.y(b));
}

struct GridCase {
  const char* name;
  bool triangles;
  void (*make)();
};
// Some thousands of cells: several blocks of the sums.
const GridCase kGrids[] = {
    {"triangles", true, [] { make_triangle_grid(45, 40); }},
    {"triangles numbered far apart", true, [] {
       make_triangle_grid(45, 40);
       for (int c : {1, 200, 1100}) swap_cells(c, grid_sizes.NCELLS - c);
     }},
    {"Cartesian with land", false, [] { make_land_grid(83, 76); }},
    {"Cartesian by columns", false, [] {
       const int nx = 71, ny = 84;
       std::vector<int> id(static_cast<std::size_t>(nx * ny));
       for (int ix = 0, n = 0; ix < nx; ++ix)
         for (int iy = 0; iy < ny; ++iy) id[static_cast<std::size_t>(iy * nx + ix)] = ++n;
       make_cartesian_grid(nx, ny, id);
     }},
};

class SweepProducts : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
};

// The vector y to be solved for: values of every size and sign, with signed
// zeros and (where asked) a NaN among them.
std::vector<float> rhs(int nd, bool with_nan) {
  std::vector<float> y(static_cast<std::size_t>(nd));
  for (int i = 0; i < nd; ++i)
    y[static_cast<std::size_t>(i)] = std::ldexp(std::sin(0.37f * static_cast<float>(i) + 0.3f), i * 7 % 23 - 11);
  for (int i = 3; i < nd; i += 17) y[static_cast<std::size_t>(i)] = i % 2 ? -0.0f : 0.0f;
  if (with_nan) y[static_cast<std::size_t>(nd / 2)] = std::numeric_limits<float>::quiet_NaN();
  return y;
}

TEST_F(SweepProducts, AreTheTriangularSolveAndProductPassBitForBit) {
  struct Input {
    const char* name;
    float scale;
    bool nan;
    float ghost;  // x beyond the active cells
  };
  const Input kInputs[] = {
      {"scaled", 0.73f, false, 0.0f},
      {"negative scale, ghost values", -2.5f, false, 1.25f},
      {"zero scale", 0.0f, false, -0.0f},
      {"NaN", 1.0f, true, 0.0f},
  };
  for (const GridCase& gc : kGrids) {
    gc.make();
    use_solver(4);
    TestSystem sys = convection_system();
    factorise(sys);
    const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
    ASSERT_FALSE(solver.ilu.permuted) << gc.name;
    const solver_detail::GridView g = solver_detail::grid_view();
    const float* a = sys.acoef.data();
    const float* ap = solver.ap.data();
    for (const Input& in : kInputs) {
      for (int nt : {1, 3}) {
        SCOPED_TRACE(std::string(gc.name) + ", " + in.name + ", threads " + std::to_string(nt));
        with_threads(nt, [&] {
          // The plain passes: the triangular solve, then the product.
          std::vector<float> y_plain = rhs(nd, in.nan), x_plain(static_cast<std::size_t>(nd), in.ghost);
          std::vector<float> v_plain(static_cast<std::size_t>(n));
          ILU_TRISOLVE_SCALED(n, in.scale, y_plain.data(), x_plain.data());
          for (int q = 0; q < n; ++q)
            v_plain[static_cast<std::size_t>(q)] =
                ap[q] * x_plain[static_cast<std::size_t>(q)] - solver_detail::neighbour_sum(g, a, x_plain.data(), q);

          std::vector<float> y = rhs(nd, in.nan), x(static_cast<std::size_t>(nd), in.ghost);
          const float unset = 12345.0f;
          std::vector<float> v(static_cast<std::size_t>(n), unset);
          const bool fused =
              solver_detail::ilu_trisolve_scaled_product(n, in.scale, y.data(), x.data(), a, ap, v.data());
          // One thread sweeps in row order: on triangles the product comes
          // with it (on several it may or may not).
          if (!gc.triangles || nt == 1) {
            EXPECT_EQ(fused, gc.triangles);
          }
          int differ = 0, nan_rows = 0;
          for (int i = 0; i < nd; ++i) {
            const auto u = static_cast<std::size_t>(i);
            differ += !same_bits(x[u], x_plain[u]) || (i < n && !same_bits(y[u], y_plain[u]));
            if (i < n) {
              differ += !same_bits(v[u], fused ? v_plain[u] : unset);
              nan_rows += std::isnan(v_plain[u]);
            }
          }
          EXPECT_EQ(differ, 0);
          if (in.nan) {
            EXPECT_GT(nan_rows, 0);
          }
        });
      }
    }
  }
}

// The lag of the products behind the sweep on a grid of triangles: every
// row's active neighbours at most the lag below it, but for at most n/128
// rows (formed after the sweep), and no smaller lag would do. Other grids
// have none.
TEST_F(SweepProducts, LagCoversAllButTheRowsFormedAfterTheSweep) {
  for (const GridCase& gc : kGrids) {
    SCOPED_TRACE(gc.name);
    gc.make();
    use_solver(4);
    const int n = grid_sizes.NCELLS;
    if (!gc.triangles) {
      EXPECT_EQ(solver.product_lag, -1);
      continue;
    }
    const int lag = solver.product_lag;
    ASSERT_EQ(solver.product_late.size(), static_cast<std::size_t>(n));
    int late = 0, uncovered = 0, at_lag = 0, wrongly_late = 0;
    for (int q = 1; q <= n; ++q) {
      int dist = 0;
      for (int k = 1; k <= 3; ++k)
        if (grid.cell2cell(k, q) <= n) dist = std::max(dist, q - grid.cell2cell(k, q));
      const bool is_late = solver.product_late[static_cast<std::size_t>(q - 1)] != 0;
      late += is_late;
      uncovered += !is_late && dist > lag;
      wrongly_late += is_late && dist <= lag;
      at_lag += dist == lag;
    }
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(wrongly_late, 0);
    EXPECT_LE(late, n / 128);
    EXPECT_GT(at_lag, 0);
    if (std::string(gc.name) == "triangles numbered far apart") {
      EXPECT_GT(late, 0);
      EXPECT_LT(lag, n / 10);
    }
  }
  // Triangles among cells of other shapes.
  make_triangle_grid(6, 5);
  grid.ncface(7) = 2;
  use_solver(4);
  EXPECT_EQ(solver.product_lag, -1);
}

// Whole GMRES solves (restarting, with dry cells) with the products formed
// in the sweeps and in passes of their own.
TEST_F(SweepProducts, GmresSolvesAreTheSameWithThem) {
  struct Outcome {
    std::vector<float> phi, res;
    int iterations = 0, status = -1;
  };
  for (const GridCase& gc : kGrids) {
    for (int nt : {1, 3}) {
      SCOPED_TRACE(std::string(gc.name) + ", threads " + std::to_string(nt));
      with_threads(nt, [&] {
        gc.make();
        Outcome out[2];
        for (int plain = 0; plain < 2; ++plain) {
          use_solver(4);
          solver.ILU_FILL = 0;
          solver.ILU_DROPTOL = 0.5f;
          if (plain == 1) solver.product_lag = -1;
          TestSystem sys = convection_system();
          for (int i = 1; i <= grid_sizes.NCELLS; i += 5) sys.iwet(i) = 0;
          Outcome& o = out[plain];
          for (int pass = 0; pass < 2; ++pass) {
            sys.reset_source();
            SOLVE(sys.acoef, sys.su, sys.sp, sys.res, sys.phi, 2, sys.iwet);
            o.iterations += solver.iterations_done;
          }
          o.status = solver.FLOW_STATUS;
          for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
            o.phi.push_back(sys.phi(i));
            o.res.push_back(sys.res(i));
          }
        }
        EXPECT_EQ(out[0].status, 1);
        EXPECT_GT(out[0].iterations, 2);
        EXPECT_EQ(out[0].iterations, out[1].iterations);
        int differ = 0;
        for (std::size_t i = 0; i < out[0].phi.size(); ++i)
          differ += !same_bits(out[0].phi[i], out[1].phi[i]) || !same_bits(out[0].res[i], out[1].res[i]);
        EXPECT_EQ(differ, 0);
      });
    }
  }
}

}  // namespace
}  // namespace vrx::test::sweep_products
