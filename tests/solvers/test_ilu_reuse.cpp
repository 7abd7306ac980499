// Incomplete factors kept between the solves of an equation: used again
// while the matrix changes little, factorised anew when a row changes much,
// when the settings or the grid change, or when the solver slows down; the
// equations keep their own factors; results do not depend on the threads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "solvers/solver_routines.h"
#include "solvers/solver_test_grids.h"

namespace vrx::test {
namespace {

class IluReuse : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
};

// Convection-diffusion with every coefficient and the sink of cell i scaled
// by scale(i); the exact solution stays the manufactured one.
TestSystem scaled_system(const std::function<float(int)>& scale) {
  return assemble(
      [=](int, int i, int c) {
        const float nx = grid.x(c) - grid.x(i), ny = grid.y(c) - grid.y(i);
        const float f = (2.0f * nx + 1.0f * ny) / std::sqrt(nx * nx + ny * ny);
        return scale(i) * (0.5f + std::max(0.0f, -f));
      },
      [=](int i) { return -0.2f * scale(i); });
}

// One solve of equation ieq from phi = 0 on the exact ghost values.
void solve_from_zero(TestSystem& s, int ieq) {
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) s.phi(i) = 0.0f;
  s.reset_source();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
}

TEST_F(IluReuse, SecondSolveFactorisesOnlyWhenTheMatrixOrItsSettingsChanged) {
  const int strong = 7 * 20 + 9;  // the cell whose row changes
  struct Case {
    const char* name;
    std::function<float(int)> scale;  // of the second system
    std::function<void()> between;    // done between the two solves
    bool factorises;
  };
  const auto one = [](int) { return 1.0f; };
  const auto none = [] {};
  const std::vector<Case> cases = {
      {"same matrix", one, none, false},
      {"every coefficient 5 % larger", [](int) { return 1.05f; }, none, false},
      {"one row 8 % larger", [=](int i) { return i == strong ? 1.08f : 1.0f; }, none, false},
      {"one row 50 % larger", [=](int i) { return i == strong ? 1.5f : 1.0f; }, none, true},
      {"one row a thousand times smaller", [=](int i) { return i == strong ? 1e-3f : 1.0f; },
       none, true},
      {"other fill", one, [] { solver.ILU_FILL = 5; }, true},
      {"other drop tolerance", one, [] { solver.ILU_DROPTOL = 0.01f; }, true},
      {"reuse off", one, [] { solver.ilu_reuse = -1.0f; }, true},
      {"grid set up again", one, [] { SOLVER_INIT(); }, true},
      {"a factorisation outside SOLVE", one,
       [] {
         int ierr = 0;
         ILUTP(grid_sizes.NCELLS, ierr);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_cartesian_grid(20, 15);
    use_solver(4);
    TestSystem s1 = scaled_system(one);
    solve_from_zero(s1, 1);
    ASSERT_EQ(solver.FLOW_STATUS, 1);
    c.between();
    const long before = solver.factorisations;
    TestSystem s2 = scaled_system(c.scale);
    const float err0 = max_rel_error(s2);  // phi = 0
    solve_from_zero(s2, 1);
    EXPECT_EQ(solver.factorisations - before, c.factorises ? 1 : 0);
    EXPECT_EQ(solver.FLOW_STATUS, 1);
    EXPECT_LT(max_rel_error(s2), 0.1f * err0);
  }
}

// Three equations solved in turn, as in the outer iterations of a flow
// step: each keeps its own factors, and the solves reach the accuracy they
// reach with a factorisation at every solve.
TEST_F(IluReuse, EquationsKeepTheirOwnFactors) {
  make_triangle_grid(16, 12);
  float err[2] = {};
  long facts[2] = {};
  for (int run = 0; run < 2; ++run) {
    use_solver(4);
    if (run == 1) solver.ilu_reuse = -1.0f;
    solver.RELAX_FACTORS[2] = solver.RELAX_FACTORS[3] = 1.0f;  // whole solves
    std::vector<TestSystem> sys = {scaled_system([](int) { return 1.0f; }),
                                   scaled_system([](int i) { return 1.0f + 0.001f * i; }),
                                   convection_system()};
    const long f0 = solver.factorisations;
    for (int it = 0; it < 6; ++it)
      for (int e = 1; e <= 3; ++e) {
        TestSystem& s = sys[static_cast<std::size_t>(e - 1)];
        solve_from_zero(s, e);
        ASSERT_EQ(solver.FLOW_STATUS, 1);
      }
    facts[run] = solver.factorisations - f0;
    for (const TestSystem& s : sys) err[run] = std::max(err[run], max_rel_error(s));
  }
  EXPECT_EQ(facts[0], 3);
  EXPECT_EQ(facts[1], 18);
  EXPECT_LT(err[0], 1e-2f);
  EXPECT_LT(err[1], 1e-2f);
}

// A solve with kept factors that needs more iterations than the first solve
// with them (one more when it converged), or that fails, retires them.
TEST_F(IluReuse, SlowOrFailedSolveRetiresTheFactors) {
  struct Case {
    int extra;  // iterations beyond those of the first solve
    bool converged, ok, kept;
  };
  const Case cases[] = {{0, true, true, true},  {1, true, true, true},
                        {2, true, true, false}, {0, false, true, true},
                        {1, false, true, false}, {0, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("extra " + std::to_string(c.extra) + (c.converged ? " converged" : "") +
                 (c.ok ? " ok" : " failed"));
    make_cartesian_grid(12, 10);
    use_solver(4);
    TestSystem s = convection_system();
    solve_from_zero(s, 2);
    solver.equation = 2;
    ILU_SOLVED(false, solver.ilu_kept[2].iterations + c.extra, c.converged, c.ok);
    solver.equation = 0;
    const long before = solver.factorisations;
    solve_from_zero(s, 2);
    EXPECT_EQ(solver.factorisations - before, c.kept ? 0 : 1);
  }
}

// The V-momentum equation (code 3) solves with the kept factors of the U
// equation (code 2) while its matrix is close to theirs, else with its own;
// a slow solve with the borrowed factors ends the borrowing until the next
// time step; no other pair of equations shares factors.
TEST_F(IluReuse, VMomentumUsesTheFactorsOfUWhileItsMatrixIsClose) {
  const int strong = 7 * 20 + 9;
  struct Case {
    const char* name;
    int first, second;                // equation codes, solved in this order
    std::function<float(int)> scale;  // of the second system
    bool slow;                        // the borrowed solve is reported slow
    int factorisations;               // of the second and a third solve
  };
  const auto one = [](int) { return 1.0f; };
  const std::vector<Case> cases = {
      {"V like U", 2, 3, one, false, 0},
      {"V 5 % larger", 2, 3, [](int) { return 1.05f; }, false, 0},
      {"V one row 50 % larger", 2, 3, [=](int i) { return i == strong ? 1.5f : 1.0f; }, false, 1},
      {"V slow with U's factors", 2, 3, one, true, 1},
      {"U after V", 3, 2, one, false, 1},
      {"pressure after U", 2, 1, one, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_cartesian_grid(20, 15);
    use_solver(4);
    solver.RELAX_FACTORS[2] = solver.RELAX_FACTORS[3] = 1.0f;  // whole solves
    TestSystem s1 = scaled_system(one);
    solve_from_zero(s1, c.first);
    ASSERT_EQ(solver.FLOW_STATUS, 1);
    const long before = solver.factorisations;
    TestSystem s2 = scaled_system(c.scale);
    const float err0 = max_rel_error(s2);
    solve_from_zero(s2, c.second);
    EXPECT_EQ(solver.FLOW_STATUS, 1);
    EXPECT_LT(max_rel_error(s2), 0.1f * err0);
    if (c.slow) {
      solver.equation = c.second;
      ILU_SOLVED(false, solver.ilu_kept[2].iterations + 2, true, true);
      solver.equation = 0;
    }
    solve_from_zero(s2, c.second);
    EXPECT_EQ(solver.factorisations - before, c.factorisations);
  }
  // A new time step lets V borrow again.
  make_cartesian_grid(20, 15);
  use_solver(4);
  TestSystem s = scaled_system(one);
  solve_from_zero(s, 2);
  solver.ilu_borrow_retired = true;
  SOLVER_FORGET_FACTORS();
  solve_from_zero(s, 2);
  const long before = solver.factorisations;
  solve_from_zero(s, 3);
  EXPECT_EQ(solver.factorisations - before, 0);
}

// The decisions to keep or refactorise are the same on any number of
// threads, and so are the solutions, bitwise.
TEST_F(IluReuse, SolutionsAndFactorisationsDoNotDependOnTheThreads) {
  std::vector<float> phi[2];
  long facts[2] = {};
  for (int run = 0; run < 2; ++run) {
    with_threads(run == 0 ? 1 : 4, [&] {
      make_cartesian_grid(64, 64);  // enough cells for the parallel loops
      use_solver(4);
      const long f0 = solver.factorisations;
      for (int it = 0; it < 4; ++it) {
        // The matrices drift a little from one outer iteration to the next,
        // one row a lot in the third.
        const float drift = 1.0f + 0.03f * it;
        for (int e = 1; e <= 2; ++e) {
          TestSystem s = scaled_system([=](int i) {
            return (it == 2 && i == 1234 ? 3.0f : drift) * (e == 1 ? 1.0f : 1.0f + 1e-4f * i);
          });
          solve_from_zero(s, e);
          for (int i = 1; i <= grid_sizes.NCELLS; ++i) phi[run].push_back(s.phi(i));
        }
      }
      facts[run] = solver.factorisations - f0;
    });
  }
  EXPECT_EQ(facts[0], facts[1]);
  EXPECT_GT(facts[0], 2);   // the changed row forces new factors
  EXPECT_LT(facts[0], 10);  // but not at every solve
  ASSERT_EQ(phi[0].size(), phi[1].size());
  for (std::size_t q = 0; q < phi[0].size(); ++q) ASSERT_EQ(phi[0][q], phi[1][q]) << q;
}

}  // namespace
}  // namespace vrx::test
