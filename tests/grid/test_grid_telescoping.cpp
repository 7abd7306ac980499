// Telescoping grids: cells with up to two neighbours per side, half-size
// ghost cells and the metrics across a change of cell size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "grid/grid_test_util.h"

namespace vrx::test {
namespace {

using TelescopingGrid = GridTest;

std::string two_level() { return read_file(std::string(VRX_TEST_DATA) + "/grid_two_level.tel"); }

TEST_F(TelescopingGrid, TwoLevelGridFacesFollowTheSlots) {
  read_tel(two_level());
  const GRID_ARRAYS& g = grid;
  EXPECT_EQ(grid_sizes.NCELLS, 7);
  EXPECT_EQ(grid_sizes.NMAXFACES, 6);
  EXPECT_EQ(grid_sizes.NMAXFACES_HALF, 4);
  // The coarse cells beside the refined quadrant have five faces.
  EXPECT_EQ(g.ncface(2), 5);
  EXPECT_EQ(g.ncface(3), 5);
  // Cell 2: north pair (4, 5), then ghosts east and south, then west cell 1.
  const int c2c[5] = {4, 5, 0, 0, 1};
  const int dir[5] = {1, 1, 2, 3, 4};
  for (int k = 1; k <= 5; ++k) {
    if (c2c[k - 1]) EXPECT_EQ(g.cell2cell(k, 2), c2c[k - 1]) << k;
    else EXPECT_GT(g.cell2cell(k, 2), 7) << k;
    EXPECT_EQ(g.FACE_DIR(k, 2), dir[k - 1]) << k;
  }
  // Full-size ghost of cell 2 on its east side.
  const int ge = g.cell2cell(3, 2);
  EXPECT_FLOAT_EQ(g.x(ge), 50.0f);
  EXPECT_FLOAT_EQ(g.y(ge), 10.0f);
  EXPECT_FLOAT_EQ(g.CELL_DX(ge), 20.0f);
  EXPECT_EQ(g.cell2cell(4, ge), 2);
  EXPECT_EQ(g.ncface(ge), 4);
  EXPECT_FLOAT_EQ(g.zb(ge), -6.0f);
  EXPECT_EQ(grid_sizes.NCELLS_D, 17);  // ten boundary faces
}

TEST_F(TelescopingGrid, InactiveFineCellLeavesAHalfSizeGhostWhereItWas) {
  std::string t = two_level();
  t.replace(t.find("   2.0\n"), 7, " -999.0\n");  // cell 5 (north-east of cell 2)
  read_tel(t);
  const GRID_ARRAYS& g = grid;
  EXPECT_EQ(grid_sizes.NCELLS, 6);
  EXPECT_EQ(g.CELL_FULL2ACT(5), 0);
  // Cell 2: north slot 1 active (4), slot 2 now a ghost at (x + dx/4, y + 3dy/4).
  ASSERT_EQ(g.ncface(2), 5);
  EXPECT_EQ(g.cell2cell(1, 2), 4);
  const int gh = g.cell2cell(2, 2);
  EXPECT_GT(gh, 6);
  EXPECT_FLOAT_EQ(g.x(gh), 35.0f);
  EXPECT_FLOAT_EQ(g.y(gh), 25.0f);
  EXPECT_FLOAT_EQ(g.CELL_DX(gh), 10.0f);
  EXPECT_EQ(g.cell2cell(3, gh), 2);
  // The inactive slot first, the active cell second: ghost first.
  GRID_DEFAULTS();
  std::string u = two_level();
  u.replace(u.find("   3.0\n"), 7, " -999.0\n");  // cell 4 (north-west of cell 2)
  read_tel(u);
  EXPECT_GT(grid.cell2cell(1, 2), grid_sizes.NCELLS);
  EXPECT_FLOAT_EQ(grid.x(grid.cell2cell(1, 2)), 25.0f);
  EXPECT_EQ(grid.cell2cell(2, 2), grid.CELL_FULL2ACT(5));
}

TEST_F(TelescopingGrid, MetricsAcrossTheRefinement) {
  read_tel(two_level());
  GEO_INIT();
  const GRID_ARRAYS& g = grid;
  expect_geometry_invariants(1600.0);
  EXPECT_EQ(grid_sizes.NCELLS_JOINT, 5);   // cells 2 and 3 and the fine cells 4, 5, 6
  EXPECT_EQ(grid_sizes.NCELLS_SIMPLE, 2);  // 1 and 7
  // Coarse cell 2, north faces: half its width each, the tangential offset
  // of the face midpoint is the fine cell's.
  EXPECT_FLOAT_EQ(g.ds(1, 2), 10.0f);
  EXPECT_FLOAT_EQ(g.rx(1, 2), -5.0f);
  EXPECT_FLOAT_EQ(g.rpx(1, 2), -5.0f);
  EXPECT_FLOAT_EQ(g.rx(2, 2), 5.0f);
  EXPECT_FLOAT_EQ(g.ry(1, 2), 10.0f);
  EXPECT_FLOAT_EQ(g.dn(1, 2), 15.0f);
  // Fine cell 4 sees the same face straight across from its centre.
  const int kb = g.FACE_BACK(1, 2);
  EXPECT_EQ(g.FACE_DIR(kb, 4), 3);
  EXPECT_FLOAT_EQ(g.rx(kb, 4), 0.0f);
  EXPECT_FLOAT_EQ(g.rpx(kb, 4), 0.0f);
  EXPECT_FLOAT_EQ(g.ry(kb, 4), -5.0f);
  // For every face: centre + r is the face midpoint, the middle of the
  // overlap of the two cells' sides.
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int j = g.cell2cell(k, i);
      const bool ns = g.FACE_DIR(k, i) == 1 || g.FACE_DIR(k, i) == 3;
      const float ci = ns ? g.x(i) : g.y(i), cj = ns ? g.x(j) : g.y(j);
      const float hi = 0.5f * (ns ? g.CELL_DX(i) : g.CELL_DY(i));
      const float hj = 0.5f * (ns ? g.CELL_DX(j) : g.CELL_DY(j));
      const float mid = 0.5f * (std::max(ci - hi, cj - hj) + std::min(ci + hi, cj + hj));
      EXPECT_FLOAT_EQ(ci + (ns ? g.rx(k, i) : g.ry(k, i)), mid) << "cell " << i << " face " << k;
    }
  // Owned faces: the interior face of cells 1 and 2 belongs to cell 1 only.
  auto owns = [&](int i, int k) {
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m)
      if (g.FACE_OWN_LIST(m, i) == k) return true;
    return false;
  };
  EXPECT_TRUE(owns(1, 2));
  EXPECT_FALSE(owns(2, 5));
  EXPECT_TRUE(owns(2, 3));  // a boundary face
  EXPECT_EQ(g.FACE_OWN_COUNT_X(2) + g.FACE_OWN_COUNT_Y(2), g.FACE_OWN_COUNT(2));
}

TEST_F(TelescopingGrid, CellWithOneActiveNeighbourAmongFiveFacesIsNotIsolated) {
  // Cell 1 (20 m) has three empty sides and a west side of an inactive and
  // an active fine cell: faces ghost, ghost, ghost, ghost, cell 3.
  read_tel("t\n0 0 0 3\n"
           "1 30 10 20 20  0 0  0 0  0 0  2 3  1.0\n"
           "2 15  5 10 10  0 0  1 0  0 0  0 0  -999\n"
           "3 15 15 10 10  0 0  1 0  0 0  0 0  1.0\n");
  EXPECT_EQ(grid_sizes.NCELLS, 2);
  EXPECT_EQ(grid.ncface(1), 5);
  EXPECT_EQ(grid.cell2cell(5, 1), 2);
  GEO_INIT();
  expect_geometry_invariants(500.0);
}

TEST_F(TelescopingGrid, InvalidFilesStopWithTheCellOrLine) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"t\n0 0 0 1\n1 5 5 10 10  0 0 0 0 0 0 0 0  1.0\n", "Invalid ocean cell\n  id=     1\n   Coordinates: 5.*\n.*\n  File: .*, line 3"},
      {"t\n0 0 0 2\n1 5 5 10 10  0 0 3 0 0 0 0 0  1.0\n2 15 5 10 10 0 0 0 0 0 0 1 0 1.0\n",
       "Cell 1 names neighbour 3, not a cell of the file\n  File: .*\n  Line: 3"},
      {"t\n0 0 0 2\n1 5 5 10 10  0 0 -99 0 0 0 0 0  1.0\n2 15 5 10 10 0 0 0 0 0 0 1 0 1.0\n",
       "Cell 1 names neighbour -99"},
      {"t\n0 0 0 2\n1 5 5 10 10  0 0 2 0 0 0 0 0  1.0\n", "The file ends before cell 2 of 2"},
      {"t\n0 0 0 1\n1 5 5 ten 10  0 0 0 0 0 0 0 0  1.0\n", "Unreadable value in the record of cell 1"},
      {"t\n0 0 0 8\n1 0 0 20 20  2 3 4 5 6 7 8 0  1.0\n" +
           std::string("2 0 0 1 1 0 0 0 0 0 0 1 0 1\n3 0 0 1 1 0 0 0 0 0 0 1 0 1\n"
                       "4 0 0 1 1 0 0 0 0 0 0 1 0 1\n5 0 0 1 1 0 0 0 0 0 0 1 0 1\n"
                       "6 0 0 1 1 0 0 0 0 0 0 1 0 1\n7 0 0 1 1 0 0 0 0 0 0 1 0 1\n"
                       "8 0 0 1 1 0 0 0 0 0 0 1 0 1\n"),
       "Cell 1 has 7 faces; a cell may have at most 6"},
  };
  for (const Case& c : cases) EXPECT_FATAL(read_tel(c.text), c.message) << c.text;
}

TEST_F(TelescopingGrid, ExistingTelescopingFileMakesTheGridTelescoping) {
  put("case.tel", two_level());
  cards("GRID_FILE other.h5\n");
  GRID_READ();
  EXPECT_EQ(grid_settings.MESH_TYPE, MESH_TELESCOPING);
  EXPECT_EQ(grid_sizes.NCELLS, 7);
  GEO_INIT();
  GRID_SUMMARY();
  const std::string text = diag_text();
  EXPECT_NE(text.find("  Grid File:                    other.h5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Telescoping:                  ON\n"
                      "  Regular cells:                    2\n"
                      "  Joint cells:                      5\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vrx::test
