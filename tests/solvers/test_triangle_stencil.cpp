// Sums formed in index order, and the passes over a grid of triangles, whose
// every cell has three faces: a loop of fixed length that must give the
// answers of the loop over any number of faces, bit for bit, at any thread
// count. The report of the first cell of a system that cannot be solved.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solvers/solver_test_grids.h"
#include "solvers/vector_kernels.h"

namespace vrx::test {
namespace {

// Terms of very different sizes and both signs: every change in the order
// of their sum shows in its last bits.
double term(int i) {
  return std::ldexp(std::sin(1.7 * i + 0.2), (i * 7) % 41 - 20);
}

// The in-order sums written out: blocks of max(1024, ceil(n / 1024)) terms;
// in each block the four quarter chains of solver_sum (or one chain per sum
// of solver_sum2 and solver_sum3), each added one term after the other; the
// block sums added in block order.
struct Reference {
  double one = 0.0;              // solver_sum
  double chain[3] = {0, 0, 0};   // solver_sum3: term, 2 term, term^2
};
Reference reference_sums(int n) {
  Reference r;
  if (n <= 0) return r;
  const int bs = std::max(1024, (n + 1023) / 1024);
  for (int lo = 0; lo < n; lo += bs) {
    const int hi = std::min(n, lo + bs), q = (hi - lo) / 4;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int j = 0; j < q; ++j) {
      s0 += term(lo + j);
      s1 += term(lo + q + j);
      s2 += term(lo + 2 * q + j);
      s3 += term(lo + 3 * q + j);
    }
    for (int i = lo + 4 * q; i < hi; ++i) s0 += term(i);
    r.one += (s0 + s1) + (s2 + s3);
    double c[3] = {0.0, 0.0, 0.0};
    for (int i = lo; i < hi; ++i) {
      c[0] += term(i);
      c[1] += 2.0 * term(i);
      c[2] += term(i) * term(i);
    }
    for (int k = 0; k < 3; ++k) r.chain[k] += c[k];
  }
  return r;
}

TEST(InOrderSums, AreTheWrittenOutSumsAtAnyThreadCount) {
  for (int n : {0, 1, 5, 1023, 1024, 1029, 70001}) {
    std::vector<double> t(static_cast<std::size_t>(std::max(n, 1)));
    for (int i = 0; i < n; ++i) t[static_cast<std::size_t>(i)] = term(i);
    const double* tp = t.data();
    const Reference ref = reference_sums(n);
    for (int nt : {1, 3}) {
      SCOPED_TRACE("n " + std::to_string(n) + ", threads " + std::to_string(nt));
      with_threads(nt, [&] {
        EXPECT_EQ(solver_sum<SumOrder::in_order>(n, [=](int i) { return tp[i]; }, 1), ref.one);
        double a = -1.0, b = -1.0;
        solver_sum2<SumOrder::in_order>(n, a, b, [=](int i, double& s1, double& s2) {
          s1 += tp[i];
          s2 += tp[i] * tp[i];
        }, 1);
        EXPECT_EQ(a, ref.chain[0]);
        EXPECT_EQ(b, ref.chain[2]);
        double c[3] = {-1.0, -1.0, -1.0};
        solver_sum3<SumOrder::in_order>(n, c[0], c[1], c[2],
                                        [=](int i, double& s1, double& s2, double& s3) {
          s1 += tp[i];
          s2 += 2.0 * tp[i];
          s3 += tp[i] * tp[i];
        }, 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(c[k], ref.chain[k]) << "sum " << k + 1;
      });
    }
  }
}

// Everything a solve leaves behind.
struct SolveOutcome {
  std::vector<float> phi, res, su, ap;
  float residual = 0.0f;
  double entry_sq = 0.0, entry_floor_sq = 0.0;  // sums of squares on entry to the last solve
  int iterations = 0, status = -1;
  long iterations_total = 0;
};

SolveOutcome solve_twice(TestSystem sys, int ieq) {
  const int n = grid_sizes.NCELLS;
  SolveOutcome o;
  // Two solves: the second starts from the first's phi with new factors or
  // the kept ones.
  for (int pass = 0; pass < 2; ++pass) {
    sys.reset_source();
    SOLVE(sys.acoef, sys.su, sys.sp, sys.res, sys.phi, ieq, sys.iwet);
    o.iterations += solver.iterations_done;
  }
  for (int i = 1; i <= n; ++i) {
    o.phi.push_back(sys.phi(i));
    o.res.push_back(sys.res(i));
    o.su.push_back(sys.su(i));
    o.ap.push_back(solver.ap(i));
  }
  o.residual = solver.SOLVER_RESIDUALS[static_cast<std::size_t>(ieq)];
  o.entry_sq = solver.entry_res_sq;
  o.entry_floor_sq = solver.entry_floor_sq;
  o.status = solver.FLOW_STATUS;
  o.iterations_total = solver.iterations_total[static_cast<std::size_t>(ieq)];
  return o;
}

void expect_same_bits(const std::vector<float>& a, const std::vector<float>& b,
                      const char* what) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    ASSERT_EQ(std::signbit(a[i]), std::signbit(b[i])) << what << " of cell " << i + 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    ASSERT_EQ(a[i], b[i]) << what << " of cell " << i + 1;
}

// Solves of SOLVE with the diagnostics in a temporary directory.
class SolvePasses : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
};

// SOLVE (its residual on entry, the solver, the check of the residual after
// it) on the fixed loop of three faces and on the loop over each cell's own
// face count: the same answers, bit for bit.
TEST_F(SolvePasses, FixedLoopOfThreeFacesGivesTheAnswersOfTheGeneralLoop) {
  struct Case {
    const char* name;
    int type;  // solver type
    int ieq;   // equation (relaxation 1 or 0.8)
    bool convection;
    int threads;
  };
  const Case cases[] = {
      {"GMRES pressure, diffusion", 4, 1, false, 1},
      {"GMRES U momentum, convection", 4, 2, true, 1},
      {"GMRES U momentum, convection, 3 threads", 4, 2, true, 3},
      {"BICGSTAB pressure, convection", 3, 1, true, 1},
      {"BICGSTAB V momentum, diffusion, 3 threads", 3, 3, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_threads(c.threads, [&] {
      make_triangle_grid(48, 45);  // 4,320 cells: stencil passes on the team
      SolveOutcome out[2];
      for (int general = 0; general < 2; ++general) {
        use_solver(c.type);
        ASSERT_TRUE(solver.three_faces);
        // The loop over each cell's face count, as on a mesh of mixed cells.
        if (general == 1) solver.three_faces = false;
        out[general] = solve_twice(c.convection ? convection_system() : diffusion_system(), c.ieq);
      }
      EXPECT_EQ(out[0].status, 1);
      EXPECT_GT(out[0].iterations, 0);
      EXPECT_EQ(out[0].status, out[1].status);
      EXPECT_EQ(out[0].iterations, out[1].iterations);
      EXPECT_EQ(out[0].iterations_total, out[1].iterations_total);
      EXPECT_EQ(out[0].residual, out[1].residual);
      EXPECT_EQ(out[0].entry_sq, out[1].entry_sq);
      EXPECT_EQ(out[0].entry_floor_sq, out[1].entry_floor_sq);
      expect_same_bits(out[0].phi, out[1].phi, "phi");
      expect_same_bits(out[0].res, out[1].res, "normalised residual");
      expect_same_bits(out[0].su, out[1].su, "relaxed source");
      expect_same_bits(out[0].ap, out[1].ap, "relaxed diagonal");
    });
  }
}

// Only a grid whose every active cell has three faces takes the fixed loop:
// one cell with two faces (a corner cut off), or face slots for quadrilaterals,
// keep the general loop.
TEST_F(SolvePasses, FixedLoopOnlyWhereEveryCellHasThreeFaces) {
  make_triangle_grid(6, 5);
  use_solver(4);
  EXPECT_TRUE(solver.three_faces);
  EXPECT_FALSE(solver.four_faces);

  make_triangle_grid(6, 5);
  grid.ncface(7) = 2;  // its third face slot is left out
  use_solver(4);
  EXPECT_FALSE(solver.three_faces);

  make_cartesian_grid(6, 5);
  use_solver(4);
  EXPECT_FALSE(solver.three_faces);
  EXPECT_TRUE(solver.four_faces);
}


// A zero diagonal or a source that is not finite fails the solve, and debug
// mode reports the first such cell of the grid, wherever the others are and
// on any number of threads (a grid large enough for the check to run on the
// team).
TEST_F(SolvePasses, DebugModeReportsTheFirstCellOfABadSystem) {
  struct Case {
    const char* name;
    std::vector<int> zero_diagonal, nan_source;
    int first;
  };
  const Case cases[] = {
      {"two zero diagonals", {30001, 20000}, {}, 20000},
      {"NaN sources", {}, {33999, 25000, 25001}, 25000},
      {"NaN source before a zero diagonal", {1025}, {1024}, 1024},
      {"the last cell", {34000}, {}, 34000},
  };
  for (const Case& c : cases)
    for (int nt : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(nt));
      with_threads(nt, [&] {
        make_cartesian_grid(200, 170);
        use_solver(4);
        diag_settings.debug_mode = true;
        TestSystem s = diffusion_system();
        for (int i : c.zero_diagonal) {
          for (int k = 1; k <= 4; ++k) s.acoef(k, i) = 0.0f;
          s.sp(i) = 0.0f;
        }
        for (int i : c.nan_source) s.su0(i) = std::nanf("");
        s.reset_source();
        testing::internal::CaptureStdout();
        SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
        const std::string out = testing::internal::GetCapturedStdout();
        diag_settings.debug_mode = false;
        EXPECT_EQ(solver.FLOW_STATUS, 0);
        EXPECT_NE(out.find("ERROR in solving the pressure equation\n  Cell: " +
                           std::to_string(c.first) + "\n"),
                  std::string::npos)
            << out;
      });
    }
}

}  // namespace
}  // namespace vrx::test
