// Failed solves: systems without a sound solution (a NaN source, a zero
// diagonal, an infinite boundary value, a singular or indefinite matrix)
// are reported through FLOW_STATUS by every solver type, never as a success
// with a phi that is not finite or whose residual ran away.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "solvers/solver_routines.h"
#include "solvers/solver_test_grids.h"

namespace vrx::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class SolverFailures : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
  void TearDown() override { diag_settings.debug_mode = false; }
};

bool all_finite(const TestSystem& s) {
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    if (!std::isfinite(s.phi(i))) return false;
  return true;
}

// RMS of su - A phi of an unrelaxed system (ap = sum acoef - sp).
double rms_residual(const TestSystem& s) {
  double sum = 0.0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    double ap = -s.sp(i);
    for (int k = 1; k <= grid.ncface(i); ++k) ap += s.acoef(k, i);
    double r = s.su0(i) - ap * s.phi(i);
    for (int k = 1; k <= grid.ncface(i); ++k)
      r += static_cast<double>(s.acoef(k, i)) * s.phi(grid.cell2cell(k, i));
    sum += r * r;
  }
  return std::sqrt(sum / grid_sizes.NCELLS);
}

// Diffusion closed on every side (no coupling to the ghost cells, no sink):
// the matrix is singular, constants are its null space, and the uniform
// part of the source has no solution.
TestSystem singular_system() {
  TestSystem s = assemble([](int, int, int c) { return c > grid_sizes.NCELLS ? 0.0f : 1.0f; },
                          [](int) { return 0.0f; });
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) s.su0(i) += 0.01f;
  s.su = s.su0;
  return s;
}

// A source stronger than the coupling: an indefinite matrix on which the
// iterations diverge.
TestSystem indefinite_system() {
  return assemble([](int, int, int) { return 1.0f; }, [](int) { return 3.9f; });
}

struct BadInput {
  const char* name;
  void (*spoil)(TestSystem&);
};

const BadInput kBadInputs[] = {
    {"NaN source", [](TestSystem& s) { s.su0(77) = kNaN; }},
    {"infinite source", [](TestSystem& s) { s.su0(5) = -kInf; }},
    {"zero diagonal",
     [](TestSystem& s) {
       for (int k = 1; k <= 4; ++k) s.acoef(k, 200) = 0.0f;
       s.sp(200) = 0.0f;
     }},
    {"NaN coefficient", [](TestSystem& s) { s.acoef(2, 31) = kNaN; }},
};

// A bad diagonal or source fails the solve before any solver runs: phi is
// left as it was, finite.
TEST_F(SolverFailures, BadDiagonalOrSourceFailsWithoutRunningTheSolver) {
  for (const BadInput& bad : kBadInputs)
    for (int type = 0; type <= 8; ++type)
      for (int ieq : {1, 2}) {
        SCOPED_TRACE(std::string(bad.name) + " type " + std::to_string(type) + " ieq " +
                     std::to_string(ieq));
        make_cartesian_grid(30, 20);
        use_solver(type);
        TestSystem s = ieq == 1 ? diffusion_system() : convection_system();
        bad.spoil(s);
        s.reset_source();
        for (int i = 1; i <= grid_sizes.NCELLS; ++i) s.phi(i) = 0.25f;
        SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
        EXPECT_EQ(solver.FLOW_STATUS, 0);
        EXPECT_EQ(solver.iterations_done, 0);
        for (int i = 1; i <= grid_sizes.NCELLS; ++i) ASSERT_EQ(s.phi(i), 0.25f) << "cell " << i;
        // The next sound system succeeds again.
        TestSystem ok = ieq == 1 ? diffusion_system() : convection_system();
        SOLVE(ok.acoef, ok.su, ok.sp, ok.res, ok.phi, ieq, ok.iwet);
        EXPECT_EQ(solver.FLOW_STATUS, 1);
      }
}

// An infinite boundary value reaches phi through the solver: whatever the
// solver leaves, a phi that is not finite is a failed solve.
TEST_F(SolverFailures, NonFinitePhiAfterTheSolverFails) {
  for (int type = 1; type <= 8; ++type)
    for (int ieq : {1, 2}) {
      SCOPED_TRACE("type " + std::to_string(type) + " ieq " + std::to_string(ieq));
      make_cartesian_grid(30, 20);
      use_solver(type);
      TestSystem s = ieq == 1 ? diffusion_system() : convection_system();
      s.phi(grid_sizes.NCELLS + 3) = kInf;  // a ghost cell
      SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
      EXPECT_EQ(solver.FLOW_STATUS, 0);
    }
}

TEST_F(SolverFailures, DebugModeReportsAnInfinitePhi) {
  make_cartesian_grid(30, 20);
  use_solver(1);
  diag_settings.debug_mode = true;
  TestSystem s = diffusion_system();
  s.phi(grid_sizes.NCELLS + 1) = kInf;  // the ghost south of cell 1
  testing::internal::CaptureStdout();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(solver.FLOW_STATUS, 0);
  EXPECT_NE(out.find(" isnan(phi(i))\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR in solving the pressure equation\n  Cell: 1\n"), std::string::npos)
      << out;
}

// Repeated solves of a singular system, as the outer iterations of a flow
// step make them: phi stays finite, and a solve reported as a success has a
// residual at most ten times the one it started from. BiCGSTAB under HYBRID
// (20 iterations) drives phi along the null space to about 1e7, where the
// rounding of A phi alone is a hundred times the residual on entry: its
// first pressure solve fails.
TEST_F(SolverFailures, SingularSystemNeverRunsAwayAsASuccess) {
  {
    make_cartesian_grid(30, 20);
    use_solver(5);
    TestSystem s = singular_system();
    SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
    EXPECT_EQ(solver.FLOW_STATUS, 0);
  }
  for (int type = 0; type <= 8; ++type)
    for (int ieq : {1, 2}) {
      SCOPED_TRACE("type " + std::to_string(type) + " ieq " + std::to_string(ieq));
      make_cartesian_grid(30, 20);
      use_solver(type);
      solver.RELAX_FACTORS[ieq] = 1.0f;  // no relaxation to regularise it
      TestSystem s = singular_system();
      for (int c = 0; c < 10; ++c) {
        s.reset_source();
        const double before = rms_residual(s);
        SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
        ASSERT_TRUE(all_finite(s)) << "call " << c;
        if (solver.FLOW_STATUS == 0) break;
        ASSERT_LE(rms_residual(s), 10.0 * std::max(before, 1.0e-6)) << "call " << c;
      }
    }
}

// Relaxation sweeps diverge on an indefinite system: the Gauss-Seidel
// family, HYBRID's Gauss-Seidel branch included, stops with the failure
// status. Every other solver may solve such a system, but never reports a
// success whose phi is not finite or whose residual grew tenfold.
TEST_F(SolverFailures, DivergenceIsAFailedSolve) {
  for (int type = 1; type <= 8; ++type)
    for (int ieq : {1, 2}) {
      SCOPED_TRACE("type " + std::to_string(type) + " ieq " + std::to_string(ieq));
      make_cartesian_grid(30, 20);
      use_solver(type);
      solver.RELAX_FACTORS[ieq] = 1.0f;
      TestSystem s = indefinite_system();
      bool failed = false;
      for (int c = 0; c < 5 && !failed; ++c) {
        s.reset_source();
        const double before = rms_residual(s);
        SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
        failed = solver.FLOW_STATUS == 0;
        if (!failed) {
          ASSERT_TRUE(all_finite(s)) << "call " << c;
          ASSERT_LE(rms_residual(s), 10.0 * std::max(before, 1.0e-6)) << "call " << c;
        }
      }
      const bool relaxation = type == 1 || type == 2 || (type == 5 && ieq == 2);
      if (relaxation) {
        EXPECT_TRUE(failed);
      }
    }
}

}  // namespace
}  // namespace vrx::test
