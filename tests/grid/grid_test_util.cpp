/*
 * Checks the grid held in the globals grid_sizes and grid once its geometry is built. One pass
 * over the active cells compares each face with the neighbour's view of it, tests that the cell
 * closes, and tallies areas and face owners. The tallies are judged after the pass, since a face's
 * owner may be the cell on either side.
 */
#include "grid/grid_test_util.h"

#include <cmath>
#include <vector>

namespace vrx::test {

void expect_geometry_invariants(double domain_area) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  const int nc = gs.NCELLS;
  double area = 0.0;
  // One counter per cell and face slot, ghost cells included, stored flat with faces counted from
  // 1: with NMAXFACES 4, face 3 of cell 2 is at 2 * 4 + 3 - 1 = 10.
  std::vector<int> owned(static_cast<std::size_t>(gs.NMAXFACES) * (gs.NCELLS_D + 1), 0);
  auto own = [&](int k, int i) -> int& { return owned[static_cast<std::size_t>(i) * gs.NMAXFACES + k - 1]; };
  for (int i = 1; i <= nc; ++i) {
    area += g.areap(i);
    double sx = 0, sy = 0, perim = 0;
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int j = g.cell2cell(k, i);
      // Fatal, because j indexes the arrays below; a failure returns from the function and later
      // cells go unchecked.
      ASSERT_GE(j, 1) << "cell " << i << " face " << k;
      ASSERT_LE(j, gs.NCELLS_D);
      sx += g.dsx(k, i);
      sy += g.dsy(k, i);
      perim += g.ds(k, i);
      EXPECT_NEAR(std::hypot(g.fnx(k, i), g.fny(k, i)), 1.0, 1e-5);
      EXPECT_NEAR(g.rnx(k, i) + g.rpx(k, i), g.rx(k, i), 1e-4 * (1 + std::fabs(g.rx(k, i))));
      EXPECT_NEAR(g.rny(k, i) + g.rpy(k, i), g.ry(k, i), 1e-4 * (1 + std::fabs(g.ry(k, i))));
      const int kb = g.FACE_BACK(k, i);
      ASSERT_GE(kb, 1);
      EXPECT_EQ(g.cell2cell(kb, j), i) << "cell " << i << " face " << k;
      if (j > nc && gs.NCELLS_POLY > 0) {
        // A mesh's mirrored ghost splits its face vector into normal and
        // along-face parts too, and reaches its active cell's face point.
        const float tol = 1e-4f * (1 + std::fabs(g.rx(k, i)) + std::fabs(g.ry(k, i)));
        EXPECT_NEAR(g.rnx(kb, j) + g.rpx(kb, j), g.rx(kb, j), tol) << "ghost " << j;
        EXPECT_NEAR(g.rny(kb, j) + g.rpy(kb, j), g.ry(kb, j), tol) << "ghost " << j;
        EXPECT_NEAR(g.x(j) + g.rx(kb, j), g.x(i) + g.rx(k, i), tol) << "ghost " << j;
        EXPECT_NEAR(g.y(j) + g.ry(kb, j), g.y(i) + g.ry(k, i), tol) << "ghost " << j;
      } else if (j <= nc) {
        EXPECT_FLOAT_EQ(g.ds(kb, j), g.ds(k, i)) << "cell " << i << " face " << k;
        EXPECT_NEAR(g.fnx(kb, j), -g.fnx(k, i), 1e-6);
        EXPECT_NEAR(g.fny(kb, j), -g.fny(k, i), 1e-6);
        EXPECT_NEAR(g.dcc(kb, j), g.dcc(k, i), 1e-5 * g.dcc(k, i));
      }
      EXPECT_GT(g.dn(k, i), 0.0f);
    }
    EXPECT_NEAR(sx, 0.0, 1e-5 * perim) << "cell " << i;
    EXPECT_NEAR(sy, 0.0, 1e-5 * perim) << "cell " << i;
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
      const int k = g.FACE_OWN_LIST(m, i);
      ++own(k, i);
      const int j = g.cell2cell(k, i);
      // An owned face also counts for the active cell across it, so 0 means no owner and 2 that
      // both sides claim it.
      if (j <= nc) ++own(g.FACE_BACK(k, i), j);
    }
  }
  EXPECT_NEAR(area, domain_area, 1e-5 * domain_area);
  for (int i = 1; i <= nc; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) EXPECT_EQ(own(k, i), 1) << "cell " << i << " face " << k;
}

}  // namespace vrx::test
