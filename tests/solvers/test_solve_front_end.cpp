// The SOLVE front end: relaxation, the stored residual, the choice of solver
// under GAUSS-SEIDEL-SOR and HYBRID, the failure flag, the debug-mode NaN
// scan, and the solver settings' defaults and start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "solvers/solver_routines.h"
#include "solvers/solver_test_grids.h"

namespace vrx::test {
namespace {

class SolveFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
  void TearDown() override { diag_settings.debug_mode = false; }
};

// sqrt(sum (iwet relax r0 / ap0)^2 / NCELLS) in double precision.
double expected_residual(const TestSystem& s, const Array1<float>& phi, float relax) {
  double sum = 0.0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    double ap0 = -s.sp(i), r0 = s.su0(i) - 0.0;
    for (int k = 1; k <= grid.ncface(i); ++k) {
      ap0 += s.acoef(k, i);
      r0 += static_cast<double>(s.acoef(k, i)) * phi(grid.cell2cell(k, i));
    }
    r0 -= ap0 * phi(i);
    const double ri = s.iwet(i) * relax * r0 / ap0;
    sum += ri * ri;
  }
  return std::sqrt(sum / grid_sizes.NCELLS);
}

TEST_F(SolveFrontEnd, StoredResidualMatchesItsDefinition) {
  struct Case {
    const char* name;
    int ieq;
    float relax;
    int dry_cells;  // cells 1..dry_cells dry (-1: all)
    bool exact_phi;
  };
  const Case cases[] = {
      {"relax 1", 1, 1.0f, 0, false},      {"relax 0.8", 2, 0.8f, 0, false},
      {"a dry cell", 3, 0.8f, 1, false},   {"phi already exact", 1, 1.0f, 0, true},
      {"all cells dry", 5, 0.8f, -1, false}, {"relax 0.5 on code 4", 4, 0.5f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_cartesian_grid(30, 20);
    use_solver(0);  // no solver: phi stays as given
    solver.RELAX_FACTORS[c.ieq] = c.relax;
    TestSystem s = convection_system();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      s.phi(i) = c.exact_phi ? s.exact(i) : 0.3f + 0.001f * static_cast<float>(i % 17);
    const int ndry = c.dry_cells < 0 ? grid_sizes.NCELLS : c.dry_cells;
    for (int i = 1; i <= ndry; ++i) s.iwet(i) = 0;
    const Array1<float> phi = s.phi;
    SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, c.ieq, s.iwet);
    const double expect = expected_residual(s, phi, c.relax);
    if (c.exact_phi || c.dry_cells < 0)
      EXPECT_NEAR(solver.SOLVER_RESIDUALS[c.ieq], 0.0, c.exact_phi ? 1e-5 : 0.0);
    else
      EXPECT_NEAR(solver.SOLVER_RESIDUALS[c.ieq], expect, 1e-5 * expect);
    for (int i = 1; i <= ndry; ++i) ASSERT_EQ(s.res(i), 0.0f);
    if (c.relax == 1.0f) {
      for (int i = 1; i <= grid_sizes.NCELLS; ++i) ASSERT_EQ(s.su(i), s.su0(i));
    }
    EXPECT_EQ(solver.FLOW_STATUS, 1);
  }
}

TEST_F(SolveFrontEnd, ResidualIsThatOfTheSystemOnEntry) {
  // The residual is stored before the solver runs: a second identical call
  // from the solved phi reports the smaller residual of the solved state.
  make_cartesian_grid(30, 20);
  use_solver(4);
  TestSystem s = diffusion_system();
  const Array1<float> phi0 = s.phi;
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  EXPECT_NEAR(solver.SOLVER_RESIDUALS[1], expected_residual(s, phi0, 1.0f),
              1e-5 * expected_residual(s, phi0, 1.0f));
  const float first = solver.SOLVER_RESIDUALS[1];
  s.reset_source();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  EXPECT_LT(solver.SOLVER_RESIDUALS[1], 0.01f * first);
}

// One solve of the diffusion system from phi = 0 (or from the exact phi,
// whose residual is far below 0.001) under the given settings.
Array1<float> one_solve(int ieq, bool exact, const std::function<void()>& settings) {
  make_cartesian_grid(30, 20);
  use_solver(0);
  settings();
  TestSystem s = diffusion_system();
  if (exact)
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) s.phi(i) = s.exact(i);
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
  return s.phi;
}

// The same system relaxed by the front end (type 0 leaves phi), then a named
// solver called directly.
Array1<float> direct_solve(int ieq, bool exact, const std::function<void(TestSystem&)>& run) {
  make_cartesian_grid(30, 20);
  use_solver(0);
  TestSystem s = diffusion_system();
  if (exact)
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) s.phi(i) = s.exact(i);
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
  run(s);
  return s.phi;
}

void expect_same(const Array1<float>& a, const Array1<float>& b) {
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) ASSERT_EQ(a(i), b(i)) << "cell " << i;
}

TEST_F(SolveFrontEnd, GaussSeidelSorTypeChoosesBySolverResidual) {
  with_threads(1, [] {
    auto sgs = [](TestSystem& s) { SOLV_SGS(20, s.acoef, solver.ap, s.su, s.phi); };
    auto ssor = [](TestSystem& s) {
      SOLV_SSOR(20, solver.SOR_CONSTANT, s.acoef, solver.ap, s.su, s.phi);
    };
    struct Case {
      int ieq;
      bool exact;
      bool takes_ssor;
    };
    // Only the pressure correction with a residual on entry below 0.001
    // takes the over-relaxed form.
    for (const Case c : {Case{1, false, false}, Case{1, true, true}, Case{3, true, false},
                         Case{5, false, false}}) {
      SCOPED_TRACE("ieq " + std::to_string(c.ieq) + (c.exact ? " exact" : ""));
      const Array1<float> got = one_solve(c.ieq, c.exact, [&] {
        solver.SOLVER_TYPE = 2;
        solver.SOLVER_ITERATIONS[c.ieq] = 20;
        solver.SOLVER_RESIDUALS[1] = 1e-9f;  // overwritten first when ieq is 1
      });
      expect_same(got, direct_solve(c.ieq, c.exact, c.takes_ssor ? ssor : sgs));
    }
  });
}

TEST_F(SolveFrontEnd, HybridScalesIterationCountsInItsGaussSeidelBranch) {
  make_cartesian_grid(30, 20);
  use_solver(5);  // base counts 20, 5, 5, 3, 3
  TestSystem s = convection_system();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 2, s.iwet);
  EXPECT_EQ(solver.iterations_done, 20);  // 4 * base(2) Gauss-Seidel sweeps
  EXPECT_EQ(solver.SOLVER_ITERATIONS[2], 5);
  EXPECT_EQ(solver.SOLVER_ITERATIONS[4], 15);  // 3 * base(2), kept
  EXPECT_EQ(solver.SOLVER_ITERATIONS[5], 15);  // 3 * base(3), kept
  EXPECT_EQ(solver.SOLVER_ITERATIONS[1], 20);

  // The pressure correction with a large residual runs BiCGSTAB with its
  // unscaled count.
  TestSystem p = diffusion_system();
  SOLVE(p.acoef, p.su, p.sp, p.res, p.phi, 1, p.iwet);
  EXPECT_GT(solver.SOLVER_RESIDUALS[1], 1.0e-4f);
  EXPECT_LE(solver.iterations_done, 20);
  // A small pressure residual takes the Gauss-Seidel branch, SOR form.
  with_threads(1, [&] {
    TestSystem q = diffusion_system();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) q.phi(i) = q.exact(i);
    Array1<float> phi_sor = q.phi;
    SOLVE(q.acoef, q.su, q.sp, q.res, q.phi, 1, q.iwet);
    EXPECT_LT(solver.SOLVER_RESIDUALS[1], 1.0e-4f);
    EXPECT_EQ(solver.iterations_done, 80);  // 4 * base(1)
    TestSystem r = diffusion_system();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) r.phi(i) = r.exact(i);
    solver.SOLVER_TYPE = 0;
    SOLVE(r.acoef, r.su, r.sp, r.res, r.phi, 1, r.iwet);
    GAUSS_SEIDEL_SOR(80, solver.SOR_CONSTANT, r.acoef, solver.ap, r.su, r.phi);
    expect_same(q.phi, r.phi);
  });
}

TEST_F(SolveFrontEnd, DivergenceDetectedBySolverIsAFailedSolve) {
  // An indefinite system (a source stronger than the coupling) makes SIP and
  // ICCG diverge; the front end reports the failure.
  for (int type : {6, 7}) {
    SCOPED_TRACE("type " + std::to_string(type));
    make_cartesian_grid(30, 20);
    use_solver(type);
    TestSystem s = assemble([](int, int, int) { return 1.0f; }, [](int) { return 3.9f; });
    SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
    EXPECT_EQ(solver.FLOW_STATUS, 0);
    // A sound system afterwards succeeds again.
    TestSystem ok = diffusion_system();
    SOLVE(ok.acoef, ok.su, ok.sp, ok.res, ok.phi, 1, ok.iwet);
    EXPECT_EQ(solver.FLOW_STATUS, 1);
  }
}

TEST_F(SolveFrontEnd, DebugModeReportsTheFirstNanCell) {
  make_cartesian_grid(30, 20);
  use_solver(0);
  diag_settings.debug_mode = true;
  TestSystem s = diffusion_system();
  s.phi(3) = std::numeric_limits<float>::quiet_NaN();
  s.phi(9) = std::numeric_limits<float>::quiet_NaN();
  testing::internal::CaptureStdout();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 2, s.iwet);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(solver.FLOW_STATUS, 0);
  EXPECT_NE(out.find(" isnan(phi(i))\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("isnan", out.find("isnan") + 1), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR in solving the U-momentum equation\n  Cell: 3\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("Cell: 9"), std::string::npos);
  // The hook of the flow model replaces the brief report.
  static int hooked_cell = 0, hooked_eq = 0;
  solver.solver_dump = [](int i, int ieq) {
    hooked_cell = i;
    hooked_eq = ieq;
  };
  testing::internal::CaptureStdout();
  s.reset_source();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 5, s.iwet);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(hooked_cell, 3);
  EXPECT_EQ(hooked_eq, 5);
  // Outside debug mode a NaN phi fails the solve as well, without a report.
  diag_settings.debug_mode = false;
  testing::internal::CaptureStdout();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 2, s.iwet);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(solver.FLOW_STATUS, 0);
}

TEST_F(SolveFrontEnd, DefaultsAndIterationCounts) {
  solver.SOLVER_TYPE = 7;
  solver.SOLVER_ITERATIONS[1] = 99;
  SOLVER_DEFAULTS();
  EXPECT_EQ(solver.SOLVER_TYPE, 4);
  EXPECT_EQ(solver.FLOW_STATUS, 1);
  EXPECT_EQ(solver.ILU_FILL, 8);
  EXPECT_FLOAT_EQ(solver.ILU_DROPTOL, 0.001f);
  EXPECT_FLOAT_EQ(solver.ILU_PERMTOL, 0.5f);
  EXPECT_FLOAT_EQ(solver.SOR_CONSTANT, 1.8f);
  const float relax[11] = {0, 1.0f, 0.8f, 0.8f, 0.8f, 1.0f, 0.6f, 0.6f, 1.0f, 0.6f, 0.6f};
  for (int e = 1; e <= 10; ++e) EXPECT_FLOAT_EQ(solver.RELAX_FACTORS[e], relax[e]);
  const char* names[9] = {"ADI", "GAUSS-SEIDEL", "GAUSS-SEIDEL-SOR", "BICGSTAB", "GMRES",
                          "HYBRID", "SIP", "ICCG", "ICCGSTAB"};
  for (int t = 0; t < 9; ++t) EXPECT_EQ(solver.SOLVER_NAMES[t], names[t]);
  for (int e = 1; e <= 5; ++e) EXPECT_EQ(solver.SOLVER_ITERATIONS[e], 0);

  // Counts by solver type; a count given by a card is kept.
  solver.SOLVER_TYPE = 1;
  solver.SOLVER_ITERATIONS[4] = solver.SOLVER_ITERATIONS_BASE[4] = 12;
  SOLVER_FILL_ITERATIONS();
  const int expect[6] = {0, 100, 30, 30, 12, 15};
  for (int e = 1; e <= 5; ++e) {
    EXPECT_EQ(solver.SOLVER_ITERATIONS[e], expect[e]);
    EXPECT_EQ(solver.SOLVER_ITERATIONS_BASE[e], expect[e]);
  }
  EXPECT_EQ(SOLVER_DEFAULT_ITERATIONS(4, 1), 20);
  EXPECT_EQ(SOLVER_DEFAULT_ITERATIONS(3, 1), 15);
  EXPECT_EQ(SOLVER_DEFAULT_ITERATIONS(8, 5), 5);
}

TEST_F(SolveFrontEnd, InitBuildsSparseRowStorageForKrylovTypesOnly) {
  struct Case {
    int type;
    bool built;
    int fill;
  };
  for (const Case c : {Case{1, false, 8}, Case{2, false, 8}, Case{8, false, 8}, Case{3, true, 35},
                       Case{4, true, 8}, Case{5, true, 35}}) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    make_cartesian_grid(6, 5);
    SOLVER_DEFAULTS();
    solver.SOLVER_TYPE = c.type;
    SOLVER_INIT();
    EXPECT_EQ(solver.csr.built, c.built);
    EXPECT_EQ(solver.ILU_FILL, c.fill);
  }
  // SIP on a mesh becomes GMRES and gets its storage.
  make_triangle_grid(3, 3);
  SOLVER_DEFAULTS();
  solver.SOLVER_TYPE = 6;
  testing::internal::CaptureStdout();
  SOLVER_INIT();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(solver.SOLVER_TYPE, 4);
  EXPECT_TRUE(solver.csr.built);
}

TEST(SolveFrontEndDeathTest, ArraysThatDoNotMatchTheGridAreRefused) {
  diag_to_temp();
  make_cartesian_grid(6, 5);
  use_solver(4);
  TestSystem s = diffusion_system();
  Array1<float> short_phi(grid_sizes.NCELLS);  // no ghost entries
  EXPECT_FATAL(SOLVE(s.acoef, s.su, s.sp, s.res, short_phi, 1, s.iwet),
               "ERROR: SOLVE: arrays of the pressure equation do not match the grid");
  EXPECT_FATAL(SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 6, s.iwet),
               "ERROR: SOLVE: invalid equation code 6");
}

TEST_F(SolveFrontEnd, SolverBlockRecords) {
  struct Case {
    const char* text;
    int type;
    float relax, sor;
    int iters;
  };
  const Case cases[] = {
      {"MATRIX_SOLVER SIP\nRELAXATION 0.7\nSOR 1.5\nITERATIONS 12\nEND\n", 6, 0.7f, 1.5f, 12},
      {"! a comment\nSOLVER_TYPE ICCGSTAB\nSOLVER_END\nRELAXATION 0.1\n", 8, 1.0f, 1.8f, 0},
      {"SOLVER_TYPE NOT-A-SOLVER\nSUCCESSIVE_OVER_RELAXATION_CONSTANT 1.2\n", 4, 1.0f, 1.2f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    SOLVER_RECORD rec;
    SOLVER_BLOCK_READ(in, rec);
    EXPECT_EQ(rec.type, c.type);
    EXPECT_FLOAT_EQ(rec.relax, c.relax);
    EXPECT_FLOAT_EQ(rec.sor, c.sor);
    EXPECT_EQ(rec.iterations, c.iters);
    EXPECT_EQ(rec.iterations_base, c.iters);
  }
  // At most ten lines are read.
  std::string many;
  for (int i = 0; i < 10; ++i) many += "# line\n";
  many += "ITERATIONS 7\n";
  std::istringstream in(many);
  SOLVER_RECORD rec;
  SOLVER_BLOCK_READ(in, rec);
  EXPECT_EQ(rec.iterations, 0);
}

}  // namespace
}  // namespace vrx::test
