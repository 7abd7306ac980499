// Every solver type through SOLVE on manufactured systems: convergence to the
// known solution, untouched ghost values, a dry cell held, thread-count
// independence, and the replacement of five-point types on other grids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "solvers/solver_routines.h"
#include "solvers/solver_test_grids.h"

namespace vrx::test {
namespace {

class SolverTypes : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
};

struct ManufacturedCase {
  int type;
  bool convection;  // the non-symmetric system
  int ieq;
};

std::string case_name(const ManufacturedCase& c) {
  return "type " + std::to_string(c.type) + (c.convection ? " convection" : " diffusion") +
         " ieq " + std::to_string(c.ieq);
}

TEST_F(SolverTypes, ManufacturedSolutionsOnCartesianGrid) {
  std::vector<ManufacturedCase> cases;
  for (int type = 1; type <= 8; ++type) {
    cases.push_back({type, false, 1});  // pressure-correction-like
    cases.push_back({type, false, 5});
    cases.push_back({type, true, 2});   // momentum-like, relaxed
    cases.push_back({type, true, 4});
  }
  for (const auto& c : cases) {
    // ICCG5 (types 7 and 8 with ieq 1) is for the symmetric system only.
    if (c.convection && c.ieq == 1 && c.type >= 7) continue;
    SCOPED_TRACE(case_name(c));
    make_cartesian_grid(30, 20);
    use_solver(c.type);
    TestSystem s = c.convection ? convection_system() : diffusion_system();
    const Array1<float> phi0 = s.phi;
    const float err = solve_until(s, c.ieq, 1.0e-3f, 300);
    EXPECT_LT(err, 1.0e-3f);
    EXPECT_EQ(solver.FLOW_STATUS, 1);
    EXPECT_EQ(solver.SOLVER_TYPE, c.type);
    for (int i = grid_sizes.NCELLS + 1; i <= grid_sizes.NCELLS_D; ++i)
      ASSERT_EQ(std::memcmp(&s.phi(i), &phi0(i), sizeof(float)), 0) << "ghost " << i;
  }
}

TEST_F(SolverTypes, DryCellIsHeld) {
  // A dry cell as the momentum equations leave it: no coefficients to or
  // from it, su = 0, sp = -1, so its phi stays at 0.
  for (int type = 1; type <= 8; ++type) {
    SCOPED_TRACE("type " + std::to_string(type));
    make_cartesian_grid(30, 20);
    use_solver(type);
    TestSystem s = diffusion_system();
    const int dry = 10 * 30 + 12;
    for (int k = 1; k <= 4; ++k) {
      const int nb = grid.cell2cell(k, dry);
      s.acoef(k, dry) = 0.0f;
      for (int kk = 1; kk <= 4; ++kk)
        if (grid.cell2cell(kk, nb) == dry) s.acoef(kk, nb) = 0.0f;
    }
    s.su0(dry) = 0.0f;
    s.sp(dry) = -1.0f;
    s.iwet(dry) = 0;
    for (int c = 0; c < 20; ++c) {
      s.reset_source();
      SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 2, s.iwet);
      ASSERT_EQ(s.phi(dry), 0.0f);
      ASSERT_EQ(s.res(dry), 0.0f);
    }
  }
}

TEST_F(SolverTypes, TypeZeroAndUnknownTypesLeavePhiUnchanged) {
  for (int type : {0, 9, -1}) {
    SCOPED_TRACE("type " + std::to_string(type));
    make_cartesian_grid(30, 20);
    use_solver(type);
    solver.SOLVER_ITERATIONS = {0, 10, 10, 10, 10, 10};
    TestSystem s = convection_system();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) s.phi(i) = 0.5f;
    const Array1<float> phi0 = s.phi;
    SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 2, s.iwet);
    EXPECT_EQ(solver.FLOW_STATUS, 1);
    EXPECT_GT(solver.SOLVER_RESIDUALS[2], 0.0f);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      ASSERT_EQ(s.phi(i), phi0(i));
      // su relaxed with relax = 0.8: su + 0.2 ap phi, ap = ap0 / 0.8.
      double ap0 = -s.sp(i);
      for (int k = 1; k <= 4; ++k) ap0 += s.acoef(k, i);
      const double expect = s.su0(i) + 0.2 * (ap0 / 0.8) * 0.5;
      ASSERT_NEAR(s.su(i), expect, 1e-5 * std::max(1.0, std::fabs(expect)));
    }
  }
}

TEST_F(SolverTypes, MeshSolvesWithGeneralStencilSolvers) {
  for (int type = 1; type <= 5; ++type) {
    for (bool conv : {false, true}) {
      SCOPED_TRACE("type " + std::to_string(type) + (conv ? " convection" : " diffusion"));
      make_triangle_grid(12, 9);
      use_solver(type);
      TestSystem s = conv ? convection_system() : diffusion_system();
      EXPECT_LT(solve_until(s, conv ? 2 : 1, 1.0e-3f, 300), 1.0e-3f);
      EXPECT_EQ(solver.SOLVER_TYPE, type);
    }
  }
}

TEST_F(SolverTypes, FivePointTypesOnOtherGridsFallBackToGmres) {
  // A triangle mesh, a Cartesian grid whose numbering breaks the slot order,
  // and a grid with room for six faces (a telescoping layout).
  const std::vector<std::string> grids = {"mesh", "renumbered", "six faces"};
  for (const auto& kind : grids) {
    for (int type = 6; type <= 8; ++type) {
      SCOPED_TRACE(kind + " type " + std::to_string(type));
      if (kind == "mesh") {
        make_triangle_grid(12, 9);
      } else {
        make_cartesian_grid(30, 20);
        if (kind == "renumbered") {
          // Exchange the ids of two interior cells.
          const int a = 5 * 30 + 7, b = 14 * 30 + 20;
          auto swap_id = [&](int c) { return c == a ? b : c == b ? a : c; };
          Array2<int> c2c(4, grid_sizes.NCELLS_D, 0);
          for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
            for (int k = 1; k <= 4; ++k) c2c(k, i) = swap_id(grid.cell2cell(k, swap_id(i)));
          grid.cell2cell = c2c;
          std::swap(grid.x(a), grid.x(b));
          std::swap(grid.y(a), grid.y(b));
        } else {
          Array2<int> c2c(6, grid_sizes.NCELLS_D, 0);
          for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
            for (int k = 1; k <= 4; ++k) c2c(k, i) = grid.cell2cell(k, i);
          // One cell with a fifth face, as a coarse cell beside two fine ones.
          const int a = 8 * 30 + 10, b = a + 31;
          c2c(5, a) = b;
          c2c(5, b) = a;
          grid.ncface(a) = grid.ncface(b) = 5;
          grid.cell2cell = c2c;
          grid_sizes.NMAXFACES = 6;
          grid_sizes.NCELLS_JOINT = 2;
        }
      }
      testing::internal::CaptureStdout();
      use_solver(type);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(solver.SOLVER_TYPE, 4);
      EXPECT_NE(out.find("WARNING: Matrix solver " + solver.SOLVER_NAMES[type] +
                         " needs the five-point stencil of a Cartesian grid"),
                std::string::npos)
          << out;
      EXPECT_NE(out.find("  Matrix solver changed to GMRES"), std::string::npos);
      TestSystem s = diffusion_system();
      EXPECT_LT(solve_until(s, 1, 1.0e-3f, 300), 1.0e-3f);
    }
  }
}

TEST_F(SolverTypes, FivePointTypeChosenAfterStartUpFallsBackAtTheSolve) {
  make_triangle_grid(6, 5);
  use_solver(4);
  solver.SOLVER_TYPE = 6;
  TestSystem s = diffusion_system();
  testing::internal::CaptureStdout();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, 1, s.iwet);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(solver.SOLVER_TYPE, 4);
  EXPECT_NE(out.find("WARNING: Matrix solver SIP"), std::string::npos);
  EXPECT_GT(solver.iterations_done, 0);
}

TEST_F(SolverTypes, FivePointGridPredicate) {
  make_cartesian_grid(7, 4);
  EXPECT_TRUE(SOLVER_FIVE_POINT_GRID());
  grid.ncface(3) = 3;  // a cell with three faces
  EXPECT_FALSE(SOLVER_FIVE_POINT_GRID());
  make_cartesian_grid(7, 4);
  std::swap(grid.cell2cell(1, 9), grid.cell2cell(3, 9));  // north in the south slot
  EXPECT_FALSE(SOLVER_FIVE_POINT_GRID());
  make_triangle_grid(3, 3);
  EXPECT_FALSE(SOLVER_FIVE_POINT_GRID());
}

// Solutions with 1 and 4 threads: identical for the solvers whose result does
// not depend on the update order, equal to rounding for the relaxation ones.
TEST_F(SolverTypes, ThreadCountIndependence) {
  for (int type = 1; type <= 8; ++type) {
    for (int ieq : {1, 2}) {
      SCOPED_TRACE("type " + std::to_string(type) + " ieq " + std::to_string(ieq));
      Array1<float> result[2];
      float resid[2] = {};
      for (int run = 0; run < 2; ++run) {
        with_threads(run == 0 ? 1 : 4, [&] {
          const bool ordered = type == 1 || type == 2 || type == 5;
          if (ordered)
            make_cartesian_grid(30, 20);
          else
            make_cartesian_grid(90, 60);  // several blocks of every sum
          use_solver(type);
          TestSystem s = ieq == 1 ? diffusion_system() : convection_system();
          for (int c = 0; c < (ordered ? 40 : 3); ++c) {
            s.reset_source();
            SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
          }
          result[run] = s.phi;
          resid[run] = solver.SOLVER_RESIDUALS[ieq];
        });
      }
      if (!(type == 1 || type == 2 || type == 5)) {
        EXPECT_EQ(resid[0], resid[1]);
        for (int i = 1; i <= grid_sizes.NCELLS; ++i)
          ASSERT_EQ(result[0](i), result[1](i)) << "cell " << i;
      } else {
        // The relaxation sweeps see a neighbour of another thread's block
        // either before or after its update: compare converged solutions.
        for (int i = 1; i <= grid_sizes.NCELLS; ++i)
          ASSERT_NEAR(result[0](i), result[1](i), 2e-4f * std::fabs(result[0](i)))
              << "cell " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vrx::test
