// Cartesian grids from XMDF grid files, written here through the project's
// XMDF library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/grid_test_util.h"
#include "xmdf/xmdf_interface.h"

namespace vrx::test {
namespace {

// An XMDF grid file: grid group "Grid" with CoordsI and CoordsJ, the cell
// types in "Grid/PROPERTIES" and the depths in "Grid/Datasets/Depth".
void write_xmdf_grid(const std::string& path, const std::vector<float>& ci, const std::vector<float>& cj,
                     const std::vector<int>& types, const std::vector<float>& depths) {
  int ierr = 0;
  hid_t f = -1, gg = -1, props = -1, dset = -1;
  XMDF_LIB_INIT(ierr);
  // A failed ASSERT returns from this helper alone and the calling test carries on, so the first
  // failure printed explains the later ones.
  ASSERT_GE(XMDF_FILE_CREATE(path, f, true, ierr), 0);
  ASSERT_GE(XMDF_GRID_GROUP_CREATE(f, "Grid", gg, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_FLOAT(gg, "CoordsI", static_cast<int>(ci.size()), ci, -1, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_FLOAT(gg, "CoordsJ", static_cast<int>(cj.size()), cj, -1, ierr), 0);
  ASSERT_GE(XMDF_PROPS_GROUP_CREATE(gg, props, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_INT(props, "CellTypes", static_cast<int>(types.size()), types, -1, ierr), 0);
  // The path is taken from the grid group gg, so the dataset ends up at Grid/Datasets/Depth, as
  // the cards name it. It gets a single step, at time 0.
  ASSERT_GE(XMDF_SCALAR_DSET_CREATE(gg, "Datasets/Depth", "m", "Hours", -1, dset, ierr), 0);
  ASSERT_GE(XMDF_SCALAR_STEP_WRITE(dset, 0.0, static_cast<int>(depths.size()), depths, ierr), 0);
  // Groups are closed before the file: HDF5 keeps a file open while ids of its objects remain
  // open, and the tests read it straight afterwards.
  XMDF_GROUP_CLOSE(dset, ierr);
  XMDF_GROUP_CLOSE(props, ierr);
  XMDF_GROUP_CLOSE(gg, ierr);
  XMDF_FILE_CLOSE(f, ierr);
}

using XmdfGrid = GridTest;

const char* kCards =
    "GRID_FILE g_grid.h5\nBATHYMETRY_DATASET g_grid.h5 Grid/Datasets/Depth\n"
    "GRID_CELL_TYPES Grid/PROPERTIES/CellTypes\nGRID_ANGLE 30\nGRID_ORIGIN_X 100\nGRID_ORIGIN_Y 200\n";

TEST_F(XmdfGrid, RotatedGridGivesTheSameCopyAsItsAsciiForm) {
  // The coordinates are the far edges of the cells, counted from 0: three columns and two rows of
  // 10 by 10 cells, 30 * 20 = 600 in area.
  write_xmdf_grid(dir + "/g_grid.h5", {10, 20, 30}, {10, 20}, {1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6});
  cards(kCards);
  GRID_READ();
  GEO_INIT();
  EXPECT_EQ(grid_sizes.NCELLS, 6);
  // Six cells plus one ghost for each of the 2 * (3 + 2) = 10 boundary faces.
  EXPECT_EQ(grid_sizes.NCELLS_D, 16);
  expect_geometry_invariants(600.0);
  grid_output.ascii_input = true;
  GRID_SUMMARY();
  EXPECT_NE(diag_text().find("  Grid File:                    g_grid.h5\n"
                             "  Depth Dataset:                Grid/Datasets/Depth\n"
                             "  Orientation:                  330.000 deg\n"),
            std::string::npos)
      << diag_text();
  EXPECT_EQ(read_file(dir + "/case_grid.cart"), read_file(std::string(VRX_TEST_DATA) + "/grid_rotated_3x2.cart"));
}

TEST_F(XmdfGrid, InactiveCellsAndStretchedColumns) {
  // Edges 10, 30 and 60 give columns 10, 20 and 30 wide; both rows are 5 high. The types run along
  // the first row, then the second: 0 and -1 take out both cells of the middle column, while type
  // 2 counts as active.
  write_xmdf_grid(dir + "/g_grid.h5", {10, 30, 60}, {5, 10}, {1, 0, 2, 1, -1, 1}, {1, -999, 3, 4, -999, 6});
  cards(kCards);
  GRID_READ();
  GEO_INIT();
  EXPECT_EQ(grid_sizes.NCELLS, 4);
  // Inactive cells get no number, so cell 2 is the third column of the first row, centred at (30 +
  // 60) / 2 = 45. The origin and angle cards do not enter x.
  EXPECT_FLOAT_EQ(grid.x(2), 45.0f);
  EXPECT_FLOAT_EQ(grid.zb(2), -3.0f);
  expect_geometry_invariants(600.0 - 20.0 * 10.0);
}

TEST_F(XmdfGrid, MissingPiecesAreNamed) {
  write_xmdf_grid(dir + "/g_grid.h5", {10, 20, 30}, {10, 20}, {1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6});
  // Two by two cells but six types and six depths: every piece is there, only the sizes disagree.
  write_xmdf_grid(dir + "/bad_grid.h5", {10, 20}, {10, 20}, {1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6});
  struct Case {
    std::string cards, message;
  };
  const Case cases[] = {
      {"GRID_FILE g_grid.h5\nBATHYMETRY_DATASET g Grid/Datasets/Depth\n",
       "GRID_CELL_TYPES card is missing\n  Grid file: .*g_grid.h5"},
      {"GRID_FILE g_grid.h5\nGRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n", "BATHYMETRY_DATASET card is missing"},
      {"GRID_FILE none_grid.h5\nBATHYMETRY_DATASET g Grid/Datasets/Depth\nGRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n",
       "Could not open grid file: .*none_grid.h5"},
      {"GRID_FILE g_grid.h5\nBATHYMETRY_DATASET g Grid/Datasets/Depth\nGRID_CELL_TYPES Other/PROPERTIES/CellTypes\n",
       "missing cell-type group\n  Path: Other/PROPERTIES/"},
      {"GRID_FILE g_grid.h5\nBATHYMETRY_DATASET g Grid/Datasets/Depth\nGRID_CELL_TYPES Grid/CellTypes\n",
       "missing property CellTypes\n  Path: Grid/CellTypes"},
      {"GRID_FILE g_grid.h5\nBATHYMETRY_DATASET g Grid/Datasets/Elevation\nGRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n",
       "missing depth dataset\n  Path: Grid/Datasets/Elevation"},
      {"GRID_FILE g_grid.h5\nBATHYMETRY_DATASET g Mesh/Datasets/Depth\nGRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n",
       "missing grid group\n  Path: Mesh/"},
      {"GRID_FILE bad_grid.h5\nBATHYMETRY_DATASET g Grid/Datasets/Depth\nGRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n",
       "Grid structure is not understood by this code"},
  };
  for (const Case& c : cases) {
    // Settings go back to their defaults before each case, so that a card left out is really
    // missing and not kept from the case before.
    GRID_DEFAULTS();
    cards(c.cards);
    EXPECT_FATAL(GRID_READ(), c.message) << c.cards;
  }
}

}  // namespace
}  // namespace vrx::test
