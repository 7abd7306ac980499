// The sparse-row pattern, the incomplete LU factorisation with column
// pivoting, and the Krylov solvers' breakdown handling.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "solvers/solver_routines.h"
#include "solvers/solver_test_grids.h"
#include "solvers/vector_kernels.h"

namespace vrx::test {
namespace {

class SparseKrylov : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
};

// A grid of n cells without geometry: cell i has the listed neighbours.
void make_listed_grid(int n, int nd, int nmf, const std::vector<std::vector<int>>& nbrs) {
  reset_grid(n, nd, nmf);
  for (std::size_t i = 0; i < nbrs.size(); ++i) {
    grid.ncface(i + 1) = static_cast<int>(nbrs[i].size());
    for (std::size_t k = 0; k < nbrs[i].size(); ++k) grid.cell2cell(k + 1, i + 1) = nbrs[i][k];
  }
}

std::vector<int> row_columns(int i) {
  std::vector<int> cols;
  for (int q = solver.csr.csrstart(i); q < solver.csr.csrstart(i + 1); ++q)
    cols.push_back(solver.csr.csrcol(q));
  return cols;
}

TEST_F(SparseKrylov, PatternRowsListColumnsInAscendingOrder) {
  std::vector<std::vector<int>> nbrs(60);
  nbrs[34] = {57, 12, 30, 41};  // cell 35
  nbrs[0] = {2, 61};            // cell 1: an upper neighbour and a ghost
  nbrs[59] = {59, 62};          // cell 60: a lower neighbour and a ghost
  nbrs[9] = {61, 62};           // cell 10: ghosts only
  make_listed_grid(60, 62, 4, nbrs);
  use_solver(4);
  EXPECT_EQ(row_columns(35), (std::vector<int>{12, 30, 35, 41, 57}));
  EXPECT_EQ(row_columns(1), (std::vector<int>{1, 2}));
  EXPECT_EQ(row_columns(60), (std::vector<int>{59, 60}));
  EXPECT_EQ(row_columns(10), (std::vector<int>{10}));
  EXPECT_EQ(row_columns(11), (std::vector<int>{11}));
  const CSR_MATRIX& m = solver.csr;
  EXPECT_EQ(m.csrnlow(35), 2);
  EXPECT_EQ(m.csrnupp(35), 2);
  // Face k of row 35 maps to the entry of its neighbour; 0 to the diagonal.
  const int base = m.csrstart(35);
  EXPECT_EQ(m.csrentry(1, 35), base + 2);
  EXPECT_EQ(m.csrentry(1 + 1, 35), base + 4);  // face 1 -> 57
  EXPECT_EQ(m.csrentry(2 + 1, 35), base + 0);  // face 2 -> 12
  EXPECT_EQ(m.csrentry(3 + 1, 35), base + 1);  // face 3 -> 30
  EXPECT_EQ(m.csrentry(4 + 1, 35), base + 3);  // face 4 -> 41
  for (int i = 1; i <= 60; ++i)
    ASSERT_EQ(m.csrstart(i + 1), m.csrstart(i) + m.csrnlow(i) + 1 + m.csrnupp(i));
  Array1<int> diag;
  CSR_PATTERN_SETUP3(diag);
  for (int i = 1; i <= 60; ++i) ASSERT_EQ(diag(i), m.csrentry(1, i));
  const Array2<int> entry = m.csrentry;
  solver.csr.csrentry.assign(5, 60, 0);
  CSR_PATTERN_SETUP2();
  for (int i = 1; i <= 60; ++i)
    for (int k = 1; k <= 5; ++k) ASSERT_EQ(solver.csr.csrentry(k, i), entry(k, i));
}

TEST_F(SparseKrylov, ValueCopiesAgree) {
  make_cartesian_grid(30, 20);
  use_solver(4);
  TestSystem s = convection_system();
  Array1<float> ap(grid_sizes.NCELLS);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) ap(i) = 3.0f + static_cast<float>(i);
  COEF2CSR(s.acoef, ap);
  const Array1<float> par = solver.csr.csrval;
  solver.csr.csrval.assign(par.size(), -1.0f);
  COEF2CSR_BICG(s.acoef, ap);
  for (std::size_t q = 1; q < static_cast<std::size_t>(solver.csr.csrstart(grid_sizes.NCELLS + 1));
       ++q)
    ASSERT_EQ(par(q), solver.csr.csrval(q));
  // The matrix times phi equals ap phi - sum acoef phi over the active cells.
  Array1<float> x(grid_sizes.NCELLS_D), y(grid_sizes.NCELLS);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) x(i) = std::sin(0.1f * i);
  CEAAMBK(grid_sizes.NCELLS, solver.csr.csrval.data(), solver.csr.csrcol.data(),
          solver.csr.csrstart.data(), x.data(), y.data());
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    float r = ap(i) * x(i);
    for (int k = 1; k <= 4; ++k) r -= s.acoef(k, i) * x(grid.cell2cell(k, i));
    ASSERT_NEAR(y(i), r, 1e-5f * (std::fabs(r) + ap(i)));
  }
}

TEST(SparseKrylovDeathTest, NeighbourAcrossTwoFacesIsRefused) {
  diag_to_temp();
  make_listed_grid(3, 3, 4, {{2, 2, 3}, {1}, {1}});
  SOLVER_DEFAULTS();
  EXPECT_FATAL(SOLVER_INIT(), "ERROR: Cell 1 meets cell 2 across two faces");
}

TEST_F(SparseKrylov, PartialSortSelectsTheLargest) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f);
  for (int n : {1, 2, 5, 17, 40}) {
    for (int ncut = 0; ncut <= n + 1; ++ncut) {
      std::vector<float> a(n);
      std::vector<int> ind(n);
      for (int j = 0; j < n; ++j) {
        a[j] = u(rng);
        ind[j] = j;
      }
      const std::vector<float> a0 = a;
      ILU_PARTIAL_SORT(a.data(), ind.data(), n, ncut);
      for (int j = 0; j < n; ++j) ASSERT_EQ(a[j], a0[ind[j]]);
      if (ncut < 1 || ncut > n) {
        ASSERT_EQ(a, a0);
        continue;
      }
      for (int k = 0; k < n; ++k) {
        if (k < ncut - 1) {
          ASSERT_GE(std::fabs(a[k]), std::fabs(a[ncut - 1]));
        } else if (k > ncut - 1) {
          ASSERT_LE(std::fabs(a[k]), std::fabs(a[ncut - 1]));
        }
      }
    }
  }
}

TEST_F(SparseKrylov, DiagonalMatrixHasNoOffDiagonalFactors) {
  make_cartesian_grid(6, 5);
  use_solver(4);
  TestSystem s = assemble([](int, int, int) { return 0.0f; },
                          [](int i) { return -2.0f - static_cast<float>(i); });
  factorise(s);
  const int n = grid_sizes.NCELLS;
  for (int i = 1; i <= n + 1; ++i) ASSERT_EQ(solver.ilu.iluidx(i), n + 2);
  Array1<float> y(n), x(n);
  for (int i = 1; i <= n; ++i) y(i) = static_cast<float>(i);
  ILU_TRISOLVE(n, y.data(), x.data());
  for (int i = 1; i <= n; ++i) ASSERT_EQ(x(i), y(i) * (1.0f / solver.ap(i)));
  EXPECT_FALSE(solver.ilu.permuted);
}

// A 6 x 5 system with one row whose east coupling is more than twice its
// diagonal, which makes the factorisation exchange columns.
TestSystem column_exchange_system() {
  const int strong = 2 * 6 + 3;
  return assemble(
      [=](int k, int i, int) { return i == strong && k == 2 ? 10.0f : 1.0f; },
      [=](int i) { return i == strong ? 8.0f : -0.5f; });
}

TEST_F(SparseKrylov, ColumnExchangeStaysWithTheFactors) {
  make_cartesian_grid(6, 5);
  use_solver(4);
  solver.ILU_FILL = 35;
  solver.ILU_DROPTOL = 0.0f;  // complete LU: the factors reproduce the matrix
  TestSystem s = column_exchange_system();
  const Array1<int> cols = solver.csr.csrcol;
  factorise(s);
  EXPECT_TRUE(solver.ilu.permuted);
  for (std::size_t q = 1; q <= cols.size(); ++q) ASSERT_EQ(solver.csr.csrcol(q), cols(q));
  EXPECT_LT(preconditioner_error(s), 1e-5f);
  // A second factorisation of the same matrix gives the same factors.
  const Array1<float> val = solver.ilu.iluval;
  const Array1<int> idx = solver.ilu.iluidx;
  factorise(s);
  for (int q = 1; q < solver.ilu.iluidx(grid_sizes.NCELLS + 1); ++q) {
    ASSERT_EQ(solver.ilu.iluval(q), val(q));
    ASSERT_EQ(solver.ilu.iluidx(q), idx(q));
  }
}

TEST_F(SparseKrylov, KrylovSolversConvergeAfterAColumnExchange) {
  for (int type : {3, 4}) {
    SCOPED_TRACE("type " + std::to_string(type));
    make_cartesian_grid(6, 5);
    use_solver(type);
    TestSystem s = column_exchange_system();
    EXPECT_LT(solve_until(s, 1, 1.0e-3f, 50), 1.0e-3f);
    EXPECT_TRUE(solver.ilu.permuted);
    EXPECT_EQ(solver.FLOW_STATUS, 1);
  }
}

// The factorisation and the triangular solves run as pipelines over blocks
// of rows on several threads; factors and solutions are bitwise those of one
// thread, also when a column exchange makes the rows after it be redone.
TEST_F(SparseKrylov, PipelinedFactorsAndSolvesEqualTheSerialOnes) {
  struct Case {
    const char* name;
    int fill;
    std::function<void()> grid;
    std::function<TestSystem()> system;
  };
  const int strong = 9 * 20 + 7;  // a cell whose east coupling exceeds its diagonal
  const std::vector<Case> cases = {
      {"diffusion", 8, [] { make_cartesian_grid(40, 30); }, diffusion_system},
      {"convection, fill 35", 35, [] { make_cartesian_grid(40, 30); }, convection_system},
      {"triangle mesh", 8, [] { make_triangle_grid(14, 11); }, convection_system},
      {"column exchange", 8, [] { make_cartesian_grid(20, 16); },
       [=] {
         return assemble([=](int k, int i, int) { return i == strong && k == 2 ? 10.0f : 1.0f; },
                         [=](int i) { return i == strong ? 8.0f : -0.5f; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array1<float> val[2], sol[2];
    Array1<int> idx[2], ust[2];
    bool permuted[2] = {};
    for (int run = 0; run < 2; ++run) {
      with_threads(run == 0 ? 1 : 4, [&] {
        c.grid();
        use_solver(4);
        solver.ILU_FILL = c.fill;
        solver.ilu.min_block = 1;  // blocks of one bandwidth: many blocks per thread
        solver.ilu.pipeline = 1;   // pipelined whatever the timings say
        TestSystem s = c.system();
        factorise(s);
        const int n = grid_sizes.NCELLS;
        val[run] = solver.ilu.iluval;
        idx[run] = solver.ilu.iluidx;
        ust[run] = solver.ilu.iluustart;
        permuted[run] = solver.ilu.permuted;
        sol[run].assign(n);
        for (int i = 1; i <= n; ++i) sol[run](i) = std::cos(0.3f * i);
        ILU_TRISOLVE(n, sol[run].data(), sol[run].data());
      });
    }
    const int n = grid_sizes.NCELLS;
    EXPECT_EQ(permuted[0], permuted[1]);
    EXPECT_EQ(permuted[0], std::string(c.name) == "column exchange");
    ASSERT_EQ(idx[0](n + 1), idx[1](n + 1));
    for (int q = 1; q < idx[0](n + 1); ++q) {
      ASSERT_EQ(val[0](q), val[1](q)) << "position " << q;
      ASSERT_EQ(idx[0](q), idx[1](q)) << "position " << q;
    }
    for (int i = 1; i <= n; ++i) {
      ASSERT_EQ(ust[0](i), ust[1](i)) << "row " << i;
      ASSERT_EQ(sol[0](i), sol[1](i)) << "row " << i;
    }
  }
}

// A momentum matrix larger than the block size is factorised in fixed
// blocks of rows, solved on several threads: the solves converge, and their
// results are bitwise the same on 1, 2 and 8 threads, also with a column
// exchange inside a block. The pressure correction keeps one block.
TEST_F(SparseKrylov, BlockFactorsGiveTheSameSolvesOnAnyThreadCount) {
  const int strong = 9 * 40 + 7;  // a cell whose east coupling exceeds its diagonal
  const std::vector<std::pair<const char*, std::function<TestSystem()>>> cases = {
      {"convection", convection_system},
      {"column exchange",
       [=] {
         return assemble([=](int k, int i, int) { return i == strong && k == 2 ? 10.0f : 1.0f; },
                         [=](int i) { return i == strong ? 8.0f : -0.5f; });
       }},
  };
  for (const auto& [name, system] : cases) {
    SCOPED_TRACE(name);
    std::vector<Array1<float>> phi;
    for (int nt : {1, 2, 8}) {
      with_threads(nt, [&] {
        make_cartesian_grid(40, 30);
        use_solver(4);
        solver.ilu.block_rows = 100;  // 12 blocks
        solver.RELAX_FACTORS[2] = 1.0f;
        TestSystem s = system();
        EXPECT_LT(solve_until(s, 2, 1.0e-4f, 40), 1.0e-3f);
        EXPECT_EQ(solver.FLOW_STATUS, 1);
        if (std::string(name) == "column exchange") {
          EXPECT_TRUE(solver.ilu.permuted);
        }
        phi.push_back(s.phi);
        // No factor entry couples two blocks; those of the same matrix as a
        // pressure correction do.
        auto crossing = [] {
          int count = 0;
          for (int i = 1; i <= grid_sizes.NCELLS; ++i)
            for (int q = solver.ilu.iluidx(i); q < solver.ilu.iluidx(i + 1); ++q)
              count += (solver.ilu.iluidx(q) - 1) / 100 != (i - 1) / 100;
          return count;
        };
        EXPECT_EQ(crossing(), 0);
        for (int i = 1; i <= grid_sizes.NCELLS; ++i) s.phi(i) = 0.0f;
        s.reset_source();
        SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
        EXPECT_GT(crossing(), 0);
      });
    }
    const int n = grid_sizes.NCELLS;
    for (std::size_t r = 1; r < phi.size(); ++r)
      for (int i = 1; i <= n; ++i) ASSERT_EQ(phi[r](i), phi[0](i)) << "run " << r << " cell " << i;
  }
}

// The triangular solve reads the factors' columns as 2-byte offsets from
// their rows where they fit. On a ring of 40,000 cells the factors of the
// last rows reach back to the first ones, beyond any 2-byte offset: the
// solve reads the full columns and still inverts the factors.
TEST_F(SparseKrylov, TriangularSolveInvertsFactorsOfAnyBandwidth) {
  const int n = 40000;
  std::vector<std::vector<int>> ring(n);
  for (int i = 1; i <= n; ++i) ring[i - 1] = {i == 1 ? n : i - 1, i == n ? 1 : i + 1};
  make_listed_grid(n, n, 2, ring);
  use_solver(4);
  Array2<float> acoef(2, n);
  Array1<float> su(n), sp(n), res(n), phi(n);
  Array1<int> iwet(n);
  for (int i = 1; i <= n; ++i) {
    acoef(1, i) = 1.0f + 0.5f * std::sin(0.1f * i);
    acoef(2, i) = 1.0f;
    sp(i) = -1.0f;
    iwet(i) = 1;
  }
  solver.SOLVER_TYPE = 0;  // only the diagonal of the system
  SOLVE(acoef, su, sp, res, phi, 1, iwet);
  COEF2CSR(acoef, solver.ap);
  int ierr = -1;
  ILUTP(n, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_FALSE(solver.ilu.permuted);
  const Array1<float>& val = solver.ilu.iluval;
  const Array1<int>& idx = solver.ilu.iluidx;
  const Array1<int>& us = solver.ilu.iluustart;
  int reach = 0;
  for (int i = 1; i <= n; ++i)
    for (int p = idx(i); p < idx(i + 1); ++p) reach = std::max(reach, std::abs(idx(p) - i));
  ASSERT_GT(reach, 32767);
  std::vector<float> y(n), x(n);
  for (int i = 0; i < n; ++i) y[i] = std::cos(0.37f * i);
  ILU_TRISOLVE(n, y.data(), x.data());
  // L U x, from the stored factors: w = U x, then L w (L with a unit diagonal).
  std::vector<double> w(n + 1);
  for (int i = 1; i <= n; ++i) {
    double t = x[i - 1] / static_cast<double>(val(i));
    for (int p = us(i); p < idx(i + 1); ++p) t += static_cast<double>(val(p)) * x[idx(p) - 1];
    w[i] = t;
  }
  for (int i = 1; i <= n; ++i) {
    double t = w[i];
    for (int p = idx(i); p < us(i); ++p) t += static_cast<double>(val(p)) * w[idx(p)];
    ASSERT_NEAR(t, y[i - 1], 1e-4) << "row " << i;
  }
}

TEST_F(SparseKrylov, LargeFillDoesNotOverflowTheFactorStorage) {
  make_cartesian_grid(30, 30);
  use_solver(3);  // fill 35
  solver.ILU_DROPTOL = 0.0f;
  TestSystem s = convection_system();
  factorise(s);
  const int stored = solver.ilu.iluidx(grid_sizes.NCELLS + 1) - 1;
  EXPECT_GT(stored, 40 * grid_sizes.NCELLS_D);  // more than the fixed 40 per cell
  EXPECT_LE(static_cast<std::size_t>(stored), solver.ilu.iluval.size());
  EXPECT_LT(preconditioner_error(s), 1e-3f);
  for (int c = 0; c < 5; ++c) {
    s.reset_source();
    SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  }
  EXPECT_LT(max_rel_error(s), 1e-4f);
}

TEST_F(SparseKrylov, IncompleteFactorWithoutFillIsExactOnAChain) {
  make_cartesian_grid(25, 1);  // a tridiagonal matrix
  use_solver(4);
  TestSystem s = convection_system();
  const int type = solver.SOLVER_TYPE;
  solver.SOLVER_TYPE = 0;
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  solver.SOLVER_TYPE = type;
  COEF2CSR(s.acoef, solver.ap);
  ILU0(grid_sizes.NCELLS);
  EXPECT_LT(preconditioner_error(s), 1e-5f);
}

TEST_F(SparseKrylov, ExactPhiIsLeftUnchanged) {
  // Integer values: the residual is exactly 0. Neither GMRES nor BiCGSTAB
  // runs a cycle: a lake at rest costs one residual.
  make_cartesian_grid(8, 6);
  use_solver(0);
  TestSystem s = assemble([](int, int, int) { return 1.0f; }, [](int) { return -1.0f; });
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) s.phi(i) = static_cast<float>(i % 7);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    float nb = 0.0f;
    for (int k = 1; k <= 4; ++k) nb += s.phi(grid.cell2cell(k, i));
    s.su(i) = 5.0f * s.phi(i) - nb;
  }
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  EXPECT_EQ(solver.SOLVER_RESIDUALS[1], 0.0f);
  const Array1<float> phi0 = s.phi;
  Array1<float> phi = phi0;
  EXPECT_TRUE(PGMRES(4, s.acoef, solver.ap, s.su, phi));
  EXPECT_EQ(solver.iterations_done, 0);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) ASSERT_EQ(phi(i), phi0(i));
  EXPECT_TRUE(PBICGSTAB(4, s.acoef, solver.ap, s.su, phi));
  EXPECT_EQ(solver.iterations_done, 0);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) ASSERT_EQ(phi(i), phi0(i));
}

// The Krylov solvers judge a residual by its own size: a system whose
// residual is a billion times smaller (a velocity solve near rest, in m/s
// times m^2/s) is solved as well as the same system at full size. A norm
// guarded by adding a constant of 1e-15 to its square once made the first
// GMRES correction a dozen times too large there, and the solve grew the
// residual it was meant to shrink.
TEST_F(SparseKrylov, TinyResidualsAreSolvedAsWellAsLargeOnes) {
  for (int type : {3, 4}) {
    float err[2] = {};
    for (int k = 0; k < 2; ++k) {
      const float scale = k == 0 ? 1.0f : 1.0e-9f;
      SCOPED_TRACE("type " + std::to_string(type) + " scale " + std::to_string(scale));
      make_cartesian_grid(30, 20);
      use_solver(type);
      TestSystem s = convection_system();
      for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) s.phi(i) *= scale;
      for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
        s.su0(i) *= scale;
        s.exact(i) *= scale;
      }
      s.reset_source();
      const float e0 = max_rel_error(s);
      SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
      EXPECT_EQ(solver.FLOW_STATUS, 1);
      err[k] = max_rel_error(s) / e0;
    }
    EXPECT_LT(err[0], 0.01f) << "type " << type;
    EXPECT_NEAR(err[1], err[0], 0.01f * err[0] + 1.0e-6f) << "type " << type;
  }
}

TEST_F(SparseKrylov, BiCgStabBreakdownStopsWithTheLastIterate) {
  // Two cells, A = [[1, -2], [0, 1]], preconditioner reduced to the identity
  // by a large drop tolerance, residual (1, 1): the first search direction
  // gives rhat . A p = 0.
  make_listed_grid(2, 2, 1, {{2}, {1}});
  SOLVER_DEFAULTS();
  solver.SOLVER_TYPE = 3;
  SOLVER_FILL_ITERATIONS();
  SOLVER_INIT();
  solver.ILU_DROPTOL = 2.0f;
  Array2<float> acoef(1, 2);
  acoef(1, 1) = 2.0f;
  acoef(1, 2) = 0.0f;
  Array1<float> su(2), sp(2), res(2), phi(2);
  Array1<int> iwet(2, 1);
  sp(1) = 1.0f;   // ap = 2 - 1 = 1
  sp(2) = -1.0f;  // ap = 0 + 1 = 1
  su(1) = 1.0f;
  su(2) = 1.0f;
  SOLVE(acoef, su, sp, res, phi, 1, iwet);
  EXPECT_EQ(solver.FLOW_STATUS, 0);
  EXPECT_EQ(phi(1), 0.0f);
  EXPECT_EQ(phi(2), 0.0f);
}

TEST_F(SparseKrylov, NonFiniteCoefficientsFailWithoutSpreadingIntoPhi) {
  for (int type : {3, 4, 8}) {
    SCOPED_TRACE("type " + std::to_string(type));
    make_cartesian_grid(10, 8);
    use_solver(type);
    TestSystem s = convection_system();
    s.acoef(2, 23) = std::numeric_limits<float>::quiet_NaN();
    SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 2, s.iwet);
    EXPECT_EQ(solver.FLOW_STATUS, 0);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) ASSERT_TRUE(std::isfinite(s.phi(i)));
  }
}

}  // namespace
}  // namespace vrx::test
