// The point relaxation family and the five-point solvers called directly:
// exact sequential sweeps with one thread, sweep counts, early stops.
#include <gtest/gtest.h>

#include <string>

#include "solvers/solver_routines.h"
#include "solvers/solver_test_grids.h"

namespace vrx::test {
namespace {

// The fixture builds a convection system on a 30 by 20 grid and runs SOLVE once, because the
// solver routines called directly need the relaxed diagonal that SOLVE leaves in solver.ap. Tests
// then pass coefficients, diagonal, source and a phi straight to each routine, and judge it by the
// phi it returns, by solver.iterations_done or by its work arrays. Grid and solver are global
// state: a test that makes its own grid or system must call use_solver and SOLVE again before it
// reads solver.ap.
class StencilSolvers : public ::testing::Test {
 protected:
  void SetUp() override {
    diag_to_temp();
    make_cartesian_grid(30, 20);
    use_solver(0);
    sys = convection_system();
    // Relaxed diagonal of the system (relax 1 for code 1).
    SOLVE(sys.acoef, sys.su, sys.sp, sys.res, sys.phi, 1, sys.iwet);
    ap = solver.ap;
  }
  TestSystem sys;
  Array1<float> ap;
};

// Lexicographic Gauss-Seidel / SOR sweeps written out plainly; the point
// update multiplies by the reciprocal of the diagonal.
void reference_sweep(const TestSystem& s, const Array1<float>& ap, Array1<float>& phi,
                     bool descending, float omega) {
  const int n = grid_sizes.NCELLS;
  for (int j = 0; j < n; ++j) {
    // With n = 600 the descending order visits 600, 599, ..., 1 and the ascending order 1, 2, ...,
    // 600.
    const int i = descending ? n - j : j + 1;
    float sum = 0.0f;
    // Reads phi in place, so neighbours already visited in this sweep contribute their new values.
    // Ghost neighbours are read too but never written, as i stays within 1..n.
    for (int k = 1; k <= grid.ncface(i); ++k) sum += s.acoef(k, i) * phi(grid.cell2cell(k, i));
    // The tests compare exactly, and dividing by ap(i) directly could round differently in the
    // last bit.
    const float v = (sum + s.su(i)) * (1.0f / ap(i));
    // Over-relaxation steps past v: with omega 1.8, an old value of 2 and v = 3 give -0.8 * 2 +
    // 1.8 * 3 = 3.8.
    phi(i) = omega == 1.0f ? v : (1.0f - omega) * phi(i) + omega * v;
  }
}

void expect_same_field(const Array1<float>& a, const Array1<float>& b) {
  // Exact comparison, where a NaN on either side fails. A failed ASSERT_EQ leaves only this
  // helper, so the calling test carries on.
  for (std::size_t i = 1; i <= a.size(); ++i) ASSERT_EQ(a(i), b(i)) << "cell " << i;
}

TEST_F(StencilSolvers, OneThreadSweepsAreTheSequentialMethod) {
  struct Case {
    const char* name;
    int n;
    int sweeps;       // reference sweeps
    bool symmetric;
    float omega;
  };
  // For the symmetric routines n counts single passes and sweeps counts forward and backward
  // pairs, so 5 gives 2 pairs and 1 gives none, leaving phi as it was.
  const Case cases[] = {
      {"GAUSS_SEIDEL 7", 7, 7, false, 1.0f},  {"GAUSS_SEIDEL_SOR 5", 5, 5, false, 1.8f},
      {"GAUSS_SEIDEL_SOR omega 1", 6, 6, false, 1.0f}, {"SOLV_SGS 5", 5, 2, true, 1.0f},
      {"SOLV_SGS 1", 1, 0, true, 1.0f},      {"SOLV_SSOR 6", 6, 3, true, 1.5f},
      {"GAUSS_SEIDEL 0", 0, 0, false, 1.0f}, {"SOLV_GS 4", 4, 4, false, 1.0f},
      {"SOLV_SOR 3", 3, 3, false, 1.3f},
  };
  with_threads(1, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Array1<float> ref = sys.phi, got = sys.phi;
      for (int s = 0; s < c.sweeps; ++s) {
        reference_sweep(sys, ap, ref, false, c.omega);
        if (c.symmetric) reference_sweep(sys, ap, ref, true, c.omega);
      }
      const std::string name = c.name;
      // The longer name has to be tested first, since "GAUSS_SEIDEL" is also a prefix of
      // "GAUSS_SEIDEL_SOR" and would send the omega 1.8 case to the routine without omega.
      if (name.rfind("GAUSS_SEIDEL_SOR", 0) == 0)
        GAUSS_SEIDEL_SOR(c.n, c.omega, sys.acoef, ap, sys.su, got);
      else if (name.rfind("GAUSS_SEIDEL", 0) == 0)
        GAUSS_SEIDEL(c.n, sys.acoef, ap, sys.su, got);
      else if (name.rfind("SOLV_SGS", 0) == 0)
        SOLV_SGS(c.n, sys.acoef, ap, sys.su, got);
      else if (name.rfind("SOLV_SSOR", 0) == 0)
        SOLV_SSOR(c.n, c.omega, sys.acoef, ap, sys.su, got);
      else if (name.rfind("SOLV_GS", 0) == 0)
        SOLV_GS(c.n, sys.acoef, ap, sys.su, got);
      else
        SOLV_SOR(c.n, c.omega, sys.acoef, ap, sys.su, got);
      expect_same_field(got, ref);  // ghost entries included
    }
  });
}

TEST_F(StencilSolvers, GrowingFactorSsorConverges) {
  Array1<float> phi = sys.phi;
  with_threads(1, [&] {
    // phi carries over from call to call, 4000 iterations in all, while iterations_done is
    // expected to hold the last call's 100 only.
    for (int c = 0; c < 40; ++c) SOLV_SSORAC(100, sys.acoef, ap, sys.su, phi);
  });
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) ASSERT_NEAR(phi(i), sys.exact(i), 1e-3f);
  EXPECT_EQ(solver.iterations_done, 100);
}

TEST_F(StencilSolvers, IsolatedCellTakesItsBoundaryValueInTheFirstSweep) {
  // A 1 x 1 grid: the single cell's four neighbours are all ghost cells.
  make_cartesian_grid(1, 1);
  use_solver(0);
  TestSystem s = diffusion_system();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  Array1<float> phi = s.phi;
  GAUSS_SEIDEL(1, s.acoef, solver.ap, s.su, phi);
  float sum = s.su(1);
  // Ghost values do not change during a sweep, so the starting s.phi supplies the same neighbours
  // the solver saw. That is also why three more sweeps must reproduce the first result.
  for (int k = 1; k <= 4; ++k) sum += s.acoef(k, 1) * s.phi(grid.cell2cell(k, 1));
  EXPECT_EQ(phi(1), sum / solver.ap(1));
  const float after1 = phi(1);
  GAUSS_SEIDEL(3, s.acoef, solver.ap, s.su, phi);
  EXPECT_EQ(phi(1), after1);
}

TEST_F(StencilSolvers, FivePointSolversStopEarlyOnAnExactPhi) {
  struct Case {
    const char* name;
    int n;
    int iterations;  // iterations run
  };
  // SIP5 and ICCG5 may stop only after more than n/2 iterations; ICCGSTAB5
  // tests from the first.
  const Case cases[] = {{"SIP5", 10, 6}, {"SIP5", 1, 1}, {"ICCG5", 10, 6}, {"ICCGSTAB5", 10, 1}};
  // For n = 10 the first count above n/2 = 5 is 6; for n = 1 the half rounds down to 0, so the
  // single iteration is enough.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " n " + std::to_string(c.n));
    // Integer values and coefficients: phi solves the system exactly.
    TestSystem s = assemble([](int, int, int) { return 1.0f; }, [](int) { return -1.0f; });
    // Ghost cells are filled as well, because the source below sums over all four neighbours.
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) s.phi(i) = static_cast<float>(i % 5);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      float nb = 0.0f;
      for (int k = 1; k <= 4; ++k) nb += s.phi(grid.cell2cell(k, i));
      // The diagonal is four unit couplings plus 1 from sp. A cell of value 3 with neighbours 2,
      // 4, 3 and 3 gets 15 - 12 = 3, all exact in float, so no rounding residual can delay the
      // stop.
      s.su(i) = 5.0f * s.phi(i) - nb;
    }
    use_solver(0);
    SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
    // Taken after SOLVE, so the comparison covers only the direct solver call.
    const Array1<float> before = s.phi;
    const std::string name = c.name;
    bool ok;
    if (name == "SIP5")
      ok = SIP5(c.n, s.acoef, solver.ap, s.su, s.phi);
    else if (name == "ICCG5")
      ok = ICCG5(c.n, s.acoef, solver.ap, s.su, s.phi);
    else
      ok = ICCGSTAB5(c.n, s.acoef, solver.ap, s.su, s.phi);
    EXPECT_TRUE(ok);
    EXPECT_EQ(solver.iterations_done, c.iterations);
    expect_same_field(s.phi, before);
  }
}

TEST_F(StencilSolvers, ZeroIterationsLeavePhiUnchanged) {
  for (int which = 0; which < 5; ++which) {
    SCOPED_TRACE("solver " + std::to_string(which));
    Array1<float> phi = sys.phi;
    switch (which) {
      case 0: SIP5(0, sys.acoef, ap, sys.su, phi); break;
      // A negative count must behave like zero: phi untouched and iterations_done at 0.
      case 1: ICCG5(-2, sys.acoef, ap, sys.su, phi); break;
      case 2: ICCGSTAB5(0, sys.acoef, ap, sys.su, phi); break;
      case 3: PBICGSTAB(0, sys.acoef, ap, sys.su, phi); break;
      default: PGMRES(0, sys.acoef, ap, sys.su, phi); break;
    }
    expect_same_field(phi, sys.phi);
    EXPECT_EQ(solver.iterations_done, 0);
  }
}

TEST_F(StencilSolvers, DiagonalSystemIsSolvedInTheFirstIteration) {
  // No coupling between active cells, zero ghost couplings: every
  // preconditioner is exact.
  TestSystem s = assemble([](int, int, int) { return 0.0f; },
                          [](int i) { return -1.0f - 0.01f * static_cast<float>(i % 7); });
  use_solver(0);
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  const Array1<float> start = s.phi;
  struct Case {
    const char* name;
    int iterations;
  };
  // ICCG5 needs 6 iterations although the first already solves the system, because with n = 10 it
  // may not stop before passing n/2. The others test from the start.
  for (const Case c : {Case{"ICCG5", 6}, Case{"ICCGSTAB5", 1}, Case{"PGMRES", 1},
                       Case{"PBICGSTAB", 1}}) {
    SCOPED_TRACE(c.name);
    Array1<float> phi = start;
    const std::string name = c.name;
    if (name == "ICCG5")
      ICCG5(10, s.acoef, solver.ap, s.su, phi);
    else if (name == "ICCGSTAB5")
      ICCGSTAB5(10, s.acoef, solver.ap, s.su, phi);
    else if (name == "PGMRES")
      PGMRES(10, s.acoef, solver.ap, s.su, phi);
    else
      PBICGSTAB(10, s.acoef, solver.ap, s.su, phi);
    EXPECT_EQ(solver.iterations_done, c.iterations);
    // The tolerance is relative to each cell's exact value.
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      ASSERT_NEAR(phi(i), s.exact(i), 1e-5f * std::fabs(s.exact(i)));
  }
}

TEST_F(StencilSolvers, SipFactorsOfACellWithOnlyGhostNeighbours) {
  // With one cell, the factors reduce to l3 = -a3, l4 = -a4, rp = 1/ap,
  // u2 = -a2/ap, u1 = -a1/ap; one iteration then solves the system exactly.
  make_cartesian_grid(1, 1);
  use_solver(0);
  TestSystem s = convection_system();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  SIP5(1, s.acoef, solver.ap, s.su, s.phi);
  EXPECT_EQ(solver.work[0](1), -s.acoef(3, 1));
  EXPECT_EQ(solver.work[1](1), -s.acoef(4, 1));
  EXPECT_EQ(solver.work[2](1), 1.0f / solver.ap(1));
  // Multiplies by the stored reciprocal, as the factorisation does, so that the exact comparison
  // holds. Slot 3 belongs to a1 and slot 4 to a2.
  EXPECT_EQ(solver.work[3](1), -s.acoef(1, 1) * solver.work[2](1));
  EXPECT_EQ(solver.work[4](1), -s.acoef(2, 1) * solver.work[2](1));
  EXPECT_NEAR(s.phi(1), s.exact(1), 1e-6f);
}

}  // namespace
}  // namespace vrx::test
