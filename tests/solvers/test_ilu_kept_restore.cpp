// Kept incomplete factors rebuilt from their matrices, as a run continued
// from a hot-start file rebuilds them: the same factors, so that the solves
// after the restart are the uninterrupted run's bit for bit, at one thread
// and several.
#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "solvers/solver_routines.h"
#include "solvers/solver_test_grids.h"

namespace vrx::test {
namespace {

class IluKeptRestore : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
  void TearDown() override { omp_set_num_threads(1); }
};

TestSystem graded_system(float f) {
  return assemble(
      [=](int, int i, int c) {
        const float nx = grid.x(c) - grid.x(i), ny = grid.y(c) - grid.y(i);
        const float w = (2.0f * nx + 1.0f * ny) / std::sqrt(nx * nx + ny * ny);
        return (1.0f + f * static_cast<float>(i % 7)) * (0.5f + std::max(0.0f, -w));
      },
      [=](int i) { return -0.2f * (1.0f + f * static_cast<float>(i % 5)); });
}

void solve_from_rest(TestSystem& s, int ieq) {
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) s.phi(i) = 0.0f;
  s.reset_source();
  SOLVE(s.acoef, s.su, s.sp, s.res, s.phi, ieq, s.iwet);
}

// Equations 1 and 2 solve a first pair of systems (each factorises and
// keeps its factors); then, with or without a restart between, a second
// pair that differs a little (each reuses its kept factors). The restart
// keeps only what a hot-start file stores: the kept matrices, their
// iteration counts and flags; the solver is set up anew and its factors
// rebuilt from them.
std::vector<float> second_solves(bool restart) {
  make_triangle_grid(18, 14);
  use_solver(4);
  TestSystem first[2] = {graded_system(0.0f), graded_system(0.2f)};
  for (int e = 1; e <= 2; ++e) solve_from_rest(first[e - 1], e);
  if (restart) {
    std::vector<ILU_KEPT> stored;
    for (const ILU_KEPT& k : solver.ilu_kept) {
      ILU_KEPT s;
      s.valid = k.valid;
      s.iterations = k.iterations;
      if (k.valid) s.acoef = k.acoef, s.ap = k.ap;
      stored.push_back(s);
    }
    use_solver(4);
    SOLVER_INIT();
    for (std::size_t e = 0; e < stored.size(); ++e) solver.ilu_kept[e] = stored[e];
    SOLVER_KEPT_RESTORE();
  }
  const long before = solver.factorisations;
  std::vector<float> phi;
  TestSystem second[2] = {graded_system(0.001f), graded_system(0.201f)};
  for (int e = 1; e <= 2; ++e) {
    solve_from_rest(second[e - 1], e);
    EXPECT_EQ(solver.FLOW_STATUS, 1);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) phi.push_back(second[e - 1].phi(i));
  }
  EXPECT_EQ(solver.factorisations, before) << "the second solves reuse the kept factors";
  return phi;
}

TEST_F(IluKeptRestore, ContinuedSolvesAreTheUninterruptedOnes) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    omp_set_num_threads(threads);
    const std::vector<float> whole = second_solves(false);
    const std::vector<float> continued = second_solves(true);
    ASSERT_EQ(whole.size(), continued.size());
    std::size_t differ = 0;
    for (std::size_t q = 0; q < whole.size(); ++q) differ += whole[q] != continued[q];
    EXPECT_EQ(differ, 0u);
  }
}

// Kept matrices of another grid's size are not factorised: the equation
// factorises anew at its next solve.
TEST_F(IluKeptRestore, MatricesOfAnotherSizeAreDropped) {
  make_triangle_grid(8, 6);
  use_solver(4);
  solver.ilu_kept[2].valid = true;
  solver.ilu_kept[2].acoef.assign(10, 1.0f);
  solver.ilu_kept[2].ap.assign(4, 3.0f);
  const long before = solver.factorisations;
  SOLVER_KEPT_RESTORE();
  EXPECT_FALSE(solver.ilu_kept[2].valid);
  EXPECT_EQ(solver.factorisations, before);
  TestSystem s = graded_system(0.0f);
  solve_from_rest(s, 2);
  EXPECT_EQ(solver.FLOW_STATUS, 1);
  EXPECT_EQ(solver.factorisations, before + 1);
}

}  // namespace
}  // namespace vrx::test
