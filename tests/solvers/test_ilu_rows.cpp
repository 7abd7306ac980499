// The rows of the incomplete factorisation: rows longer than the working
// room of a row, factors written in place on one thread or through row
// slots on several, solves pipelined over factors made on one thread, and
// the test for changed rows that decides whether kept factors serve again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solvers/solver_routines.h"
#include "solvers/solver_test_grids.h"

namespace vrx::test {
namespace {

class IluRows : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
};

// The factors of ILU_FACTORS, for bitwise comparison.
struct FactorCopy {
  std::vector<float> val;
  std::vector<int> idx, ustart;
  bool permuted = false;
};

FactorCopy factor_copy() {
  const int n = grid_sizes.NCELLS;
  const ILU_FACTORS& f = solver.ilu;
  FactorCopy r;
  const int end = f.iluidx(n + 1);
  r.val.assign(f.iluval.data(), f.iluval.data() + end - 1);
  r.idx.assign(f.iluidx.data(), f.iluidx.data() + end - 1);
  r.ustart.assign(f.iluustart.data(), f.iluustart.data() + n);
  r.permuted = f.permuted;
  return r;
}

// A complete factorisation of a 100-cell-wide grid: rows of up to 100 L and
// 100 U entries, beyond the room the working row starts with, which grows
// while U entries are already in it. The factors reproduce the matrix, and
// are bitwise the same written in place on one thread and through the row
// slots of the pipelined factorisation on four, also with a column exchange.
TEST_F(IluRows, RowsLongerThanTheWorkingRoomFactoriseExactly) {
  const int strong = 5 * 100 + 42;  // a cell whose east coupling exceeds its diagonal
  struct Case {
    const char* name;
    TestSystem (*system)();
    bool exchange;
  };
  const std::vector<Case> cases = {
      {"convection", convection_system, false},
      {"column exchange",
       [] {
         return assemble([](int k, int i, int) { return i == strong && k == 2 ? 10.0f : 1.0f; },
                         [](int i) { return i == strong ? 8.0f : -0.5f; });
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FactorCopy> runs;
    for (int nt : {1, 4}) {
      with_threads(nt, [&] {
        make_cartesian_grid(100, 9);
        use_solver(4);
        solver.ILU_FILL = 150;
        solver.ILU_DROPTOL = 0.0f;
        solver.ilu.min_block = 1;
        solver.ilu.pipeline = 1;  // pipelined wherever there are threads for it
        TestSystem s = c.system();
        factorise(s);
        EXPECT_EQ(solver.ilu.permuted, c.exchange);
        EXPECT_LT(preconditioner_error(s), 1e-4f);
        runs.push_back(factor_copy());
      });
    }
    int longest = 0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      longest = std::max(longest, runs[0].ustart[i - 1] - runs[0].idx[i - 1]);
    EXPECT_GT(longest, 64);
    ASSERT_EQ(runs[0].val.size(), runs[1].val.size());
    for (std::size_t q = 0; q < runs[0].val.size(); ++q) {
      ASSERT_EQ(runs[0].val[q], runs[1].val[q]) << "position " << q + 1;
      ASSERT_EQ(runs[0].idx[q], runs[1].idx[q]) << "position " << q + 1;
    }
    EXPECT_EQ(runs[0].ustart, runs[1].ustart);
  }
}

// Factors made on one thread (in place) and then used by a pipelined
// triangular solve on four threads: the rows each sweep waits for are found
// for them then, and the solve is bitwise the one-thread solve.
TEST_F(IluRows, PipelinedSolveWithFactorsMadeOnOneThread) {
  const int strong = 9 * 30 + 4;
  struct Case {
    const char* name;
    void (*grid)();
    TestSystem (*system)();
  };
  const std::vector<Case> cases = {
      {"convection", [] { make_cartesian_grid(30, 24); }, convection_system},
      {"triangle mesh", [] { make_triangle_grid(16, 12); }, convection_system},
      {"column exchange", [] { make_cartesian_grid(30, 24); },
       [] {
         return assemble([](int k, int i, int) { return i == strong && k == 2 ? 10.0f : 1.0f; },
                         [](int i) { return i == strong ? 8.0f : -0.5f; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.grid();
    use_solver(4);
    solver.ilu.min_block = 1;
    solver.ilu.pipeline = 1;
    TestSystem s = c.system();
    with_threads(1, [&] { factorise(s); });
    const int n = grid_sizes.NCELLS;
    std::vector<float> y(n);
    for (int i = 0; i < n; ++i) y[i] = std::cos(0.3f * static_cast<float>(i));
    std::vector<float> x1(n), x4(n);
    with_threads(1, [&] { ILU_TRISOLVE(n, y.data(), x1.data()); });
    with_threads(4, [&] { ILU_TRISOLVE(n, y.data(), x4.data()); });
    for (int i = 0; i < n; ++i) ASSERT_EQ(x1[i], x4[i]) << "row " << i + 1;
  }
}

// A chain of 60 cells with nmf face slots, cell i joined to i-1 and i+1 and
// to i+7 where it has room: cells with fewer faces than slots, and ghosts
// at the ends.
void make_chain_grid(int nmf) {
  const int n = 60;
  reset_grid(n, n + 2, nmf);
  auto link = [](int i, int j) {
    const int k = ++grid.ncface(i);
    grid.cell2cell(k, i) = j;
  };
  for (int i = 1; i <= n; ++i) {
    link(i, i > 1 ? i - 1 : n + 1);
    if (nmf >= 2) link(i, i < n ? i + 1 : n + 2);
  }
  for (int i = 1; i + 7 <= n; i += 3)
    if (grid.ncface(i) < nmf && grid.ncface(i + 7) < nmf) {
      link(i, i + 7);
      link(i + 7, i);
    }
}

// The kept factors serve again while no row of the matrix changed by more
// than the reuse tolerance relative to the sum of its magnitudes; on grids
// of 3, 4 and 5 face slots, whatever an unused face slot holds.
TEST_F(IluRows, KeptFactorsServeWhileEveryRowIsClose) {
  struct Change {
    const char* name;
    void (*apply)(Array2<float>& a, Array1<float>& ap, int cell_with_room);
    bool factorises;
  };
  // Row 31: ap 10, coefficients 1 (sum of magnitudes 10 + faces).
  const std::vector<Change> changes = {
      {"none", [](Array2<float>&, Array1<float>&, int) {}, false},
      {"one coefficient 0.5 larger", [](Array2<float>& a, Array1<float>&, int) { a(1, 31) += 0.5f; },
       false},
      {"one coefficient 2 larger", [](Array2<float>& a, Array1<float>&, int) { a(1, 31) += 2.0f; },
       true},
      {"diagonal 3 smaller", [](Array2<float>&, Array1<float>& ap, int) { ap(31) -= 3.0f; }, true},
      {"not a number in an unused face slot",
       [](Array2<float>& a, Array1<float>&, int c) {
         a(static_cast<std::size_t>(grid.ncface(c) + 1), static_cast<std::size_t>(c)) =
             std::numeric_limits<float>::quiet_NaN();
       },
       false},
      {"not a number in a coefficient",
       [](Array2<float>& a, Array1<float>&, int) {
         a(1, 31) = std::numeric_limits<float>::quiet_NaN();
       },
       true},
  };
  for (int nmf : {3, 4, 5}) {
    for (const Change& ch : changes) {
      SCOPED_TRACE("slots " + std::to_string(nmf) + ", " + ch.name);
      make_chain_grid(nmf);
      use_solver(4);
      const int n = grid_sizes.NCELLS;
      Array2<float> a(static_cast<std::size_t>(nmf), static_cast<std::size_t>(n), 0.0f);
      Array1<float> ap(static_cast<std::size_t>(n), 10.0f);
      int room = 0;  // a cell with an unused face slot
      for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= grid.ncface(i); ++k) a(k, i) = 1.0f;
        if (grid.ncface(i) < nmf && room == 0) room = i;
      }
      ASSERT_GT(room, 0);
      solver.equation = 2;
      ASSERT_TRUE(ILU_PREPARE(n, a, ap));
      ch.apply(a, ap, room);
      EXPECT_EQ(ILU_PREPARE(n, a, ap), ch.factorises);
    }
  }
}

}  // namespace
}  // namespace vrx::test
