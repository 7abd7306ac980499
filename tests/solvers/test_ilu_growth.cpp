// The factor storage of a first factorisation, grown while its rows are
// stored; the test for changed rows on grids whose every cell has all its
// faces, where a far row may lie in any span of rows; and the triangular
// solve of a scaled vector.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "solvers/solver_routines.h"
#include "solvers/solver_test_grids.h"

namespace vrx::test {
namespace {

class IluGrowth : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
};

// The used part of the factors of ILU_FACTORS.
struct UsedFactors {
  std::vector<float> val;
  std::vector<int> idx, ustart;
};

UsedFactors used_factors() {
  const int n = grid_sizes.NCELLS;
  const ILU_FACTORS& f = solver.ilu;
  UsedFactors r;
  const int end = f.iluidx(n + 1);
  r.val.assign(f.iluval.data(), f.iluval.data() + end - 1);
  r.idx.assign(f.iluidx.data(), f.iluidx.data() + end - 1);
  r.ustart.assign(f.iluustart.data(), f.iluustart.data() + n);
  return r;
}

void expect_same(const UsedFactors& a, const UsedFactors& b) {
  ASSERT_EQ(a.val.size(), b.val.size());
  for (std::size_t q = 0; q < a.val.size(); ++q) {
    ASSERT_EQ(a.val[q], b.val[q]) << "position " << q + 1;
    ASSERT_EQ(a.idx[q], b.idx[q]) << "position " << q + 1;
  }
  EXPECT_EQ(a.ustart, b.ustart);
}

// The first complete factorisation of 2400 rows (rows of up to 120
// entries), written in place on one thread into empty storage that grows on
// the way, gives bitwise the factors written through the row slots on four
// threads and those of a second factorisation into the storage already
// there. Also when the first half of the rows, from which the room for the
// rest is judged, has no couplings and keeps nothing but diagonals.
TEST_F(IluGrowth, FirstFactorisationGrowsItsStorageWithoutLosingRows) {
  struct Case {
    const char* name;
    TestSystem (*system)();
  };
  const std::vector<Case> cases = {
      {"convection", convection_system},
      {"couplings only in the second half",
       [] {
         const int half = grid_sizes.NCELLS / 2;
         return assemble([half](int, int i, int) { return i <= half ? 0.0f : 1.0f; },
                         [](int) { return -0.01f; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UsedFactors> runs;
    for (int nt : {1, 4}) {
      with_threads(nt, [&] {
        make_cartesian_grid(60, 40);
        use_solver(4);
        solver.ILU_FILL = 150;
        solver.ILU_DROPTOL = 0.0f;
        solver.ilu.min_block = 1;
        solver.ilu.pipeline = 1;  // pipelined wherever there are threads for it
        ASSERT_EQ(solver.ilu.iluval.size(), 0u);  // nothing factorised yet
        TestSystem s = c.system();
        factorise(s);
        EXPECT_LT(preconditioner_error(s), 1e-4f);
        runs.push_back(used_factors());
        if (nt == 1) {
          factorise(s);
          runs.push_back(used_factors());
        }
      });
    }
    const UsedFactors& first = runs[0];
    int longest = 0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      longest = std::max(longest, first.ustart[i - 1] - first.idx[i - 1]);
    EXPECT_GT(longest, 50);
    for (std::size_t r = 1; r < runs.size(); ++r) {
      SCOPED_TRACE(r == 1 ? "again into the storage there" : "four threads");
      expect_same(first, runs[r]);
    }
  }
}

// On a triangle mesh and a Cartesian grid (every cell with all its faces)
// of 1200 cells, the kept factors serve again exactly while every row is
// within the reuse tolerance, wherever the far row lies: the first row, one
// in the middle, the last; on one thread and on four.
TEST_F(IluGrowth, FarRowIsFoundInAnySpanOfAFullGrid) {
  struct Change {
    const char* name;
    void (*apply)(Array2<float>& a, Array1<float>& ap, int row);
    bool factorises;
  };
  // Each row: ap 10, coefficients 1.
  const std::vector<Change> changes = {
      {"none", [](Array2<float>&, Array1<float>&, int) {}, false},
      {"one coefficient 0.5 larger", [](Array2<float>& a, Array1<float>&, int r) { a(2, r) += 0.5f; },
       false},
      {"one coefficient 2 larger", [](Array2<float>& a, Array1<float>&, int r) { a(2, r) += 2.0f; },
       true},
      {"diagonal 3 smaller", [](Array2<float>&, Array1<float>& ap, int r) { ap(r) -= 3.0f; }, true},
      {"not a number in the diagonal",
       [](Array2<float>&, Array1<float>& ap, int r) {
         ap(r) = std::numeric_limits<float>::quiet_NaN();
       },
       true},
  };
  struct Grid {
    const char* name;
    void (*make)();
  };
  const std::vector<Grid> grids = {
      {"triangles", [] { make_triangle_grid(30, 20); }},
      {"squares", [] { make_cartesian_grid(40, 30); }},
  };
  for (const Grid& g : grids) {
    for (int nt : {1, 4}) {
      with_threads(nt, [&] {
        g.make();
        use_solver(4);
        const int n = grid_sizes.NCELLS, nmf = grid_sizes.NMAXFACES;
        ASSERT_TRUE(solver.three_faces || solver.four_faces);
        for (int row : {1, n / 2 + 7, n}) {
          for (const Change& ch : changes) {
            SCOPED_TRACE(std::string(g.name) + ", " + std::to_string(nt) + " threads, row " +
                         std::to_string(row) + ", " + ch.name);
            Array2<float> a(static_cast<std::size_t>(nmf), static_cast<std::size_t>(n), 1.0f);
            Array1<float> ap(static_cast<std::size_t>(n), 10.0f);
            solver.equation = 2;
            ILU_PREPARE(n, a, ap);
            ASSERT_FALSE(ILU_PREPARE(n, a, ap));  // kept factors of the same matrix
            ch.apply(a, ap, row);
            EXPECT_EQ(ILU_PREPARE(n, a, ap), ch.factorises);
          }
        }
      });
    }
  }
}

// The scaled triangular solve is the plain one of s y, with y left scaled;
// a scale of 0 leaves exact zeros in y whatever it held (a non-finite
// value, a negative one), also on four threads with the sweeps pipelined.
TEST_F(IluGrowth, ScaledSolveIsThePlainSolveOfTheScaledVector) {
  for (int nt : {1, 4}) {
    with_threads(nt, [&] {
      make_cartesian_grid(60, 40);
      use_solver(4);
      solver.ilu.min_block = 1;
      solver.ilu.pipeline = 1;
      TestSystem sys = convection_system();
      factorise(sys);
      const int n = grid_sizes.NCELLS;
      for (float scale : {0.0f, -0.0f, 0.75f, -3.0f}) {
        SCOPED_TRACE(std::to_string(nt) + " threads, scale " + std::to_string(scale));
        std::vector<float> y(static_cast<std::size_t>(n)), x(y.size()), sy(y.size()),
            xr(y.size());
        for (int i = 0; i < n; ++i) y[i] = std::sin(0.3f * i) - 0.2f;
        y[5] = std::numeric_limits<float>::quiet_NaN();
        y[7] = std::numeric_limits<float>::infinity();
        for (int i = 0; i < n; ++i) sy[i] = scale == 0.0f ? 0.0f : scale * y[i];
        ILU_TRISOLVE(n, sy.data(), xr.data());
        ILU_TRISOLVE_SCALED(n, scale, y.data(), x.data());
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(std::signbit(y[i]), std::signbit(sy[i])) << "row " << i + 1;
          if (std::isnan(sy[i])) {
            ASSERT_TRUE(std::isnan(y[i])) << "row " << i + 1;
          } else {
            ASSERT_EQ(y[i], sy[i]) << "row " << i + 1;
          }
          ASSERT_EQ(std::bit_cast<std::uint32_t>(x[i]), std::bit_cast<std::uint32_t>(xr[i]))
              << "row " << i + 1;
        }
        if (scale == 0.0f) {
          for (int i = 0; i < n; ++i) ASSERT_EQ(x[i], 0.0f) << "row " << i + 1;
        }
      }
    });
  }
}

}  // namespace
}  // namespace vrx::test
