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

// Probes of every solver type on a singular and on an indefinite system,
// ten successive calls as the outer iterations of a flow step make them
// (phi carried over, the source reset): a call is a success exactly when
// the true residual did not grow. A call that grew it, by any factor, is a
// failure (a phi that is not finite included).
TEST_F(SolverFailures, SuccessMeansTheResidualDidNotGrow) {
  struct Probe {
    const char* name;
    TestSystem (*make)();
  };
  const Probe probes[] = {{"singular", singular_system}, {"indefinite", indefinite_system}};
  for (const Probe& probe : probes)
    for (int type = 0; type <= 8; ++type)
      for (int ieq : {1, 2}) {
        SCOPED_TRACE(std::string(probe.name) + " type " + std::to_string(type) + " ieq " +
                     std::to_string(ieq));
        make_cartesian_grid(30, 20);
        use_solver(type);
        solver.RELAX_FACTORS[ieq] = 1.0f;  // no relaxation to regularise it
        TestSystem s = probe.make();
        int grew = 0, fell = 0;
        for (int c = 0; c < 10; ++c) {
          s.reset_source();
          const double before = rms_residual(s);
          SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
          const double after = rms_residual(s);
          if (solver.FLOW_STATUS == 1) {
            ASSERT_TRUE(all_finite(s)) << "call " << c;
          }
          if (!(after <= 1.001 * before + 1.0e-9)) {
            ++grew;
            EXPECT_EQ(solver.FLOW_STATUS, 0) << "call " << c << ": " << before << " -> " << after;
          } else if (after < 0.999 * before) {
            ++fell;
            EXPECT_EQ(solver.FLOW_STATUS, 1) << "call " << c << ": " << before << " -> " << after;
          }
        }
        // The relaxation sweeps and SIP cannot solve these systems: their
        // residual grows, and the probe saw it.
        if (probe.make == indefinite_system && (type == 1 || type == 2 || type == 6)) {
          EXPECT_GT(grew, 0);
        }
        if (type == 0) {
          EXPECT_EQ(grew + fell, 0);  // no solver: phi as it was
        }
      }
}

// Gauss-Seidel on a mildly indefinite system: the first call lowers the
// residual, every later one grows it about threefold, far less than
// tenfold. Each growing call fails at once, not only once the growth has
// added up to ten.
TEST_F(SolverFailures, SlowGrowthFailsAtTheFirstCallThatGrows) {
  make_cartesian_grid(30, 20);
  use_solver(1);
  solver.SOLVER_ITERATIONS[2] = 30;
  solver.RELAX_FACTORS[2] = 1.0f;
  TestSystem s = assemble([](int, int, int) { return 1.0f; }, [](int) { return 0.1f; });
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE("call " + std::to_string(c));
    s.reset_source();
    const double before = rms_residual(s);
    SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 2, s.iwet);
    const double ratio = rms_residual(s) / before;
    if (c == 0) {
      EXPECT_LT(ratio, 1.0);
      EXPECT_EQ(solver.FLOW_STATUS, 1);
    } else {
      EXPECT_GT(ratio, 1.5);
      EXPECT_LT(ratio, 10.0);
      EXPECT_EQ(solver.FLOW_STATUS, 0);
    }
  }
}

// A phi already at the rounding floor of its residual (a lake at rest with
// large values of phi) is a success for every solver type, whatever the
// last bits of the residual do.
TEST_F(SolverFailures, ResidualAtTheRoundingFloorIsASuccess) {
  for (int type = 0; type <= 8; ++type)
    for (int ieq : {1, 2}) {
      SCOPED_TRACE("type " + std::to_string(type) + " ieq " + std::to_string(ieq));
      make_cartesian_grid(30, 20);
      use_solver(type);
      TestSystem s = diffusion_system();
      // A level of 98.1 everywhere, ghost cells included, and the source of
      // the exact solution: the residual is the rounding of 4-byte sums.
      for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) s.phi(i) = 98.1f + 1.0e-5f * (i % 3);
      for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
        double ap = -s.sp(i), nb = 0.0;
        for (int k = 1; k <= 4; ++k) {
          ap += s.acoef(k, i);
          nb += static_cast<double>(s.acoef(k, i)) * s.phi(grid.cell2cell(k, i));
        }
        s.su0(i) = static_cast<float>(ap * s.phi(i) - nb);
      }
      s.reset_source();
      SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
      EXPECT_EQ(solver.FLOW_STATUS, 1);
      EXPECT_LT(solver.SOLVER_RESIDUALS[ieq], 1.0e-5f);
    }
}

}  // namespace
}  // namespace vrx::test
