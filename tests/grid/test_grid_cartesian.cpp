// Cartesian grids: the ".cart" reader, active and ghost cells, the grid
// summary and the "_grid.cart" copy.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "grid/grid_test_util.h"
#include "base/text_format.h"

namespace vrx::test {
namespace {

// A .cart text from column widths, row heights, depths and (optionally)
// activity values.
std::string cart(const std::string& widths_x, const std::string& widths_y, int ni, int nj,
                 const std::string& depths, const std::string& activity = "") {
  std::string s = "GRID_NUMBER_CELLS_X " + std::to_string(ni) + "\nGRID_NUMBER_CELLS_Y " +
                  std::to_string(nj) + "\nGRID_RESOLUTION_X_BEGIN\n" + widths_x +
                  "GRID_RESOLUTION_X_END\nGRID_RESOLUTION_Y_BEGIN\n" + widths_y +
                  "GRID_RESOLUTION_Y_END\nGRID_DEPTHS_BEGIN\n" + depths + "\nGRID_DEPTHS_END\n";
  if (!activity.empty()) s += "GRID_ACTIVITY_BEGIN\n" + activity + "\nGRID_ACTIVITY_END\n";
  return s;
}

using CartesianGrid = GridTest;

TEST_F(CartesianGrid, AllActiveGridNumbersGhostsFaceByFace) {
  read_cart(cart("10\n10\n10\n", "10\n10\n", 3, 2, "1 2 3 4 5 6"));
  const GRID_ARRAYS& g = grid;
  EXPECT_EQ(grid_sizes.NCELLS, 6);
  EXPECT_EQ(grid_sizes.NCELLS_D, 16);
  EXPECT_EQ(grid_sizes.NCELLS_FULL, 6);
  EXPECT_EQ(grid_sizes.NMAXFACES, 4);
  // Cell 1 (column 1, row 1): east and north neighbours 2 and 4, ghosts on
  // its south and west faces, numbered 7 and 8 in face order.
  EXPECT_EQ(g.cell2cell(1, 1), 4);
  EXPECT_EQ(g.cell2cell(2, 1), 2);
  EXPECT_EQ(g.cell2cell(3, 1), 7);
  EXPECT_EQ(g.cell2cell(4, 1), 8);
  EXPECT_FLOAT_EQ(g.y(7), -5.0f);
  EXPECT_FLOAT_EQ(g.x(8), -5.0f);
  EXPECT_EQ(g.cell2cell(1, 7), 1);  // the ghost leads back on the opposite face
  EXPECT_EQ(g.cell2cell(2, 8), 1);
  EXPECT_EQ(g.cell2cell(3, 7) + g.cell2cell(2, 7) + g.cell2cell(4, 7), 0);
  EXPECT_FLOAT_EQ(g.zb(1), -1.0f);
  EXPECT_FLOAT_EQ(g.zb(7), -1.0f);
  EXPECT_EQ(g.CELL_I(6), 3);
  EXPECT_EQ(g.CELL_J(6), 2);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) EXPECT_EQ(g.ncface(i), 4);
  EXPECT_EQ(g.FACE_DIR(3, 5), 3);
  EXPECT_EQ(g.FACE_DIR(3, 9), 0);
}

TEST_F(CartesianGrid, ColumnWidthsSetCentresAndAnInactiveColumnSplitsTheGrid) {
  read_cart(cart("10\n20\n30\n", "5\n5\n", 3, 2, "1 -999 3 4 -999 6", "1 0 1 1 0 1"));
  const GRID_ARRAYS& g = grid;
  EXPECT_EQ(grid_sizes.NCELLS, 4);
  EXPECT_EQ(g.CELL_FULL2ACT(2), 0);
  EXPECT_EQ(g.CELL_FULL2ACT(5), 0);
  EXPECT_EQ(g.CELL_FULL2ACT(3), 2);
  EXPECT_FLOAT_EQ(g.x(1), 5.0f);
  EXPECT_FLOAT_EQ(g.x(2), 45.0f);
  EXPECT_FLOAT_EQ(g.CELL_DX(2), 30.0f);
  // Both cells beside the inactive column get a ghost toward it.
  EXPECT_GT(g.cell2cell(2, 1), grid_sizes.NCELLS);
  EXPECT_GT(g.cell2cell(4, 2), grid_sizes.NCELLS);
  EXPECT_FLOAT_EQ(g.x(g.cell2cell(4, 2)), 15.0f);  // a copy of the 30 m cell, shifted
  EXPECT_FLOAT_EQ(g.x(g.cell2cell(4, 1)), -5.0f);
  EXPECT_EQ(g.cell2cell(1, 1), 3);
}

TEST_F(CartesianGrid, TypesAboveZeroAreActive) {
  read_cart(cart("1\n1\n", "1\n", 2, 1, "1 1", "2 1"));
  EXPECT_EQ(grid_sizes.NCELLS, 2);  // two cells side by side are not isolated
}

TEST_F(CartesianGrid, IsolatedCellStopsTheRunWithItsColumnAndRow) {
  EXPECT_FATAL(read_cart(cart("1\n1\n1\n", "1\n1\n", 3, 2, "1 1 1 1 1 1", "1 0 1 0 0 0")),
               "Invalid ocean cell at:\ni=     1 j=     1\n.*\n  Grid file: .*g.cart");
  // An activity of -1 is inactive, and its neighbour is named with the file.
  EXPECT_FATAL(read_cart(cart("1\n1\n1\n", "1\n1\n", 3, 2, "1 1 1 1 1 1", "1 -1 1 0 0 0")),
               "Invalid ocean cell at:\ni=     1 j=     1\n.*\n  Grid file: .*g.cart");
}

// The same 3 x 2 grid (widths 10 10 20, heights 5 5, cells 2 and 5
// inactive) in every form the reader takes.
TEST_F(CartesianGrid, EveryFormOfTheFileGivesTheSameGrid) {
  const std::string blocks =
      "GRID_NUMBER_CELLS_X 3\nGRID_NUMBER_CELLS_Y 2\n";
  const std::string forms[] = {
      // Resolution blocks, activity block, comments and unknown words.
      "! a comment\n# another\nGRID_VERSION 1.0\nGRID_TYPE RECTILINEAR\nGRID_ANGLE 30\n" + blocks +
          "GRID_RESOLUTION_X_BEGIN\n10\n10\n20\nGRID_RESOLUTION_X_END\nGRID_RESOLUTION_Y_BEGIN\n5\n5\n"
          "GRID_RESOLUTION_Y_END\nGRID_DEPTHS_BEGIN\n1 2 3\n4 5 6\nGRID_DEPTHS_END\n"
          "GRID_ACTIVITY_BEGIN\n1 0 1 1 0 1\nGRID_ACTIVITY_END\n",
      // Coordinates on one line; activity from depths of -999.
      blocks + "GRID_ANGLE 30 deg\nGRID_COORDS_I_BEGIN\n10 20 40\nEND\nGRID_COORDSJ_BEGIN\n5 10\n"
               "END\nGRID_DEPTHS_BEGIN\n1 -999 3 4 -999.0 6\nGRID_DEPTHS_END\n",
      // The one-line regular form is not regular here, so mix: x block, y line.
      blocks + "GRID_ANGLE 0.5235988 rad\nGRID_RESOLUTION_Y 5 m\nGRID_COORDSI_BEGIN\n10,20,\n40\nX\n"
               "GRID_DEPTHS_BEGIN\n1 2 3 4 5 6\nGRID_DEPTHS_END\nGRID_ACTIVE_BEGIN\n1 0 1 1 0 1\nE\n",
  };
  for (const std::string& text : forms) {
    GRID_DEFAULTS();
    read_cart(text);
    const GRID_ARRAYS& g = grid;
    ASSERT_EQ(grid_sizes.NCELLS, 4) << text;
    EXPECT_NEAR(grid_settings.GRID_ROTATION, 330.0f, 1e-3) << text;
    const float xs[4] = {5, 30, 5, 30};
    for (int k = 1; k <= 4; ++k) {
      EXPECT_FLOAT_EQ(g.x(k), xs[k - 1]) << text;
      EXPECT_FLOAT_EQ(g.y(k), k <= 2 ? 2.5f : 7.5f) << text;
    }
    EXPECT_FLOAT_EQ(g.CART_COORDS_I(2), 20.0f);
    EXPECT_EQ(g.CELL_ACT2FULL(2), 3);
  }
}

TEST_F(CartesianGrid, FileFaultsAreFatalAndNamed) {
  struct Case {
    std::string text, message;
  };
  const std::string sizes = "GRID_NUMBER_CELLS_X 2\nGRID_NUMBER_CELLS_Y 1\n";
  const std::string xy = "GRID_RESOLUTION_X_BEGIN\n1\n1\nE\nGRID_RESOLUTION_Y_BEGIN\n1\nE\n";
  const Case cases[] = {
      {"GRID_NUMBER_CELLS_X 2\nGRID_DEPTHS_BEGIN\n1 1\nE\nGRID_NUMBER_CELLS_Y 1\n" + xy,
       "GRID_DEPTHS_BEGIN comes before the number of cells"},
      {sizes + xy, "without water depths"},
      {sizes + xy + "GRID_DEPTHS_BEGIN\n1 1\nE\nGRID_DEPTHS_BEGIN\n1 1\nE\n", "given twice"},
      {sizes + "GRID_RESOLUTION_Y_BEGIN\n1\nE\nGRID_DEPTHS_BEGIN\n1 1\nE\n", "column widths"},
      {sizes + xy + "GRID_DEPTHS_BEGIN\n1 deep\nE\n", "Problem reading water depths"},
      {sizes + xy + "GRID_DEPTHS_BEGIN\n1 1\nE\nGRID_ACTIVITY_BEGIN\n1\n", "Problem reading cell activity"},
      {sizes + "GRID_RESOLUTION_X_BEGIN\n1\nwide\nE\n", "Problem reading grid resolution in x-direction"},
      {sizes + "GRID_RESOLUTION_X_BEGIN\n1\n0\nE\nGRID_RESOLUTION_Y_BEGIN\n1\nE\nGRID_DEPTHS_BEGIN\n1 1\nE\n",
       "Column 2 has no positive width"},
      {"GRID_NUMBER_CELLS_X two\n", "number of cells in x-direction"},
      {sizes + xy + "GRID_DEPTHS_BEGIN\n1 1 1\nE\n", "Problem reading water depths\n  More values than the number of cells"},
      {sizes + "GRID_RESOLUTION_X_BEGIN\n1\n1\n1\nE\n", "Problem reading grid resolution in x-direction\n  More values"},
      {sizes + "GRID_ANGLE\n", "Missing Card Value"},
      // The count of cells must fit the model's 4-byte cell numbers: refused
      // at the line that makes it too large, before any block is read.
      {"GRID_NUMBER_CELLS_X 50000\nGRID_NUMBER_CELLS_Y 50000\nGRID_DEPTHS_BEGIN\n1\nE\n",
       "Grid file: 50000 x 50000 cells are more than the model can number.*\n  File: .*g.cart, line +2"},
      // A units word the line does not know: named with the line, in the
      // diagnostic file too.
      {"GRID_ANGLE 30 furlongs\n", "Unknown \"from\" unit type: furlongs\n  GRID_ANGLE 30 furlongs\n  File: .*g.cart, line +1"},
      {sizes + "GRID_RESOLUTION_Y 1e-30\n",
       "Problem reading grid resolution in y-direction\n  GRID_RESOLUTION_Y 1e-30\n  The width must be at least 1e-6 m\n  File: .*g.cart, line +3"},
  };
  for (const Case& c : cases)
    EXPECT_FATAL(read_cart(c.text), c.message) << c.text;
  grid_settings.grid_file = dir + "/missing.cart";
  EXPECT_FATAL(GRID_CART_READ(), "Grid file: .*missing.cart\n  not found.");
  // A width block's count the file cannot hold ends at the file's end, never
  // sizes the array (2e9 widths would take 8 GB; the child may use 256 MB more).
  EXPECT_FATAL((limit_address_space(std::size_t{256} << 20),
                read_cart("GRID_NUMBER_CELLS_X 2000000000\nGRID_RESOLUTION_X_BEGIN\n1\n1\n")),
               "Problem reading grid resolution in x-direction\n  File: .*g.cart, line +4");
}

TEST_F(CartesianGrid, UnknownGridExtensionIsFatalAndCaseDoesNotMatter) {
  grid_settings.grid_file = put("g.grd", "");
  EXPECT_FATAL(GRID_READ(), "Unsupported grid file extension: grd");
  grid_settings.grid_file = put("G.CART", cart("1\n1\n", "1\n", 2, 1, "1 1"));
  GRID_READ();
  EXPECT_EQ(grid_sizes.NCELLS, 2);
}

TEST_F(CartesianGrid, SummaryAndAsciiCopyOfARotatedGrid) {
  cards("GRID_FILE g.cart\nGRID_ANGLE 30\nGRID_ORIGIN_X 100\nGRID_ORIGIN_Y 200 m\n");
  put("g.cart", cart("10\n10\n10\n", "10\n10\n", 3, 2, "1 2 3\n4 5 6"));
  GRID_READ();
  GEO_INIT();
  grid_output.ascii_input = true;
  GRID_SUMMARY();
  const std::string expected_summary =
      "\n"
      "Grid\n"
      "  Grid File:                    g.cart\n"
      "  Depth Dataset:\n"
      "  Orientation:                  330.000 deg\n"
      "  x-Origin:                          100.000 m\n"
      "  y-Origin:                          200.000 m\n"
      "  Average Latitude:              0.00 deg\n"
      "  Total cells:                      16\n"
      "  Active cells:                      6\n"
      "  Telescoping:                  OFF\n"
      "  Horizontal Projection\n"
      "    Coordinate System:          LOCAL\n"
      "    Units:                      METERS\n"
      "Writing ASCII grid file\n";
  EXPECT_EQ(diag_text(), expected_summary);
  const std::string copy = read_file(dir + "/case_grid.cart");
  EXPECT_EQ(copy, read_file(std::string(VRX_TEST_DATA) + "/grid_rotated_3x2.cart"));

  // Reading the copy back gives the same grid and the same copy.
  const Array1<float> x = grid.x, y = grid.y, zb = grid.zb;
  const Array2<int> c2c = grid.cell2cell;
  GRID_DEFAULTS();
  grid_settings.grid_file = put("again.cart", copy);
  GRID_READ();
  GEO_INIT();
  EXPECT_EQ(grid.x.vec(), x.vec());
  EXPECT_EQ(grid.y.vec(), y.vec());
  EXPECT_EQ(grid.zb.vec(), zb.vec());
  EXPECT_EQ(std::vector<int>(grid.cell2cell.data(), grid.cell2cell.data() + 64),
            std::vector<int>(c2c.data(), c2c.data() + 64));
  GRID_CART_WRITE(dir + "/again_grid.cart");
  EXPECT_EQ(read_file(dir + "/again_grid.cart"), copy);
}

TEST_F(CartesianGrid, CopyKeepsAnInactiveColumnOfAnotherWidth) {
  // The active cells are all 10 m wide, the inactive middle column 20 m: a
  // single-width copy would move the third column, so the copy lists widths.
  read_cart(cart("10\n20\n10\n", "5\n5\n", 3, 2, "1.5 -999 3.25 4 -999 6"));
  GEO_INIT();
  GRID_CART_WRITE(dir + "/out.cart");
  const std::string copy = read_file(dir + "/out.cart");
  EXPECT_EQ(copy, read_file(std::string(VRX_TEST_DATA) + "/grid_inactive_column.cart"));
  const float x3 = grid.x(2);
  GRID_DEFAULTS();
  read_cart(copy);
  EXPECT_FLOAT_EQ(grid.x(2), x3);
  EXPECT_FLOAT_EQ(grid.x(2), 35.0f);
}

TEST_F(CartesianGrid, SummaryOfAProjectedGridShowsDatumAndZoneAndNoCopyWhenSwitchedOff) {
  read_cart(cart("1\n1\n", "1\n", 2, 1, "1 1"));
  grid_settings.GRID_PROJ.system = PROJ_UTM;
  grid_settings.GRID_PROJ.datum = PROJ_NAD83;
  grid_settings.GRID_PROJ.zone = 18;
  GRID_SUMMARY();
  const std::string text = diag_text();
  EXPECT_NE(text.find("    Coordinate System:          UTM\n"
                      "    Datum:                      NAD83\n"
                      "    Zone:                         18\n"
                      "    Units:                      METERS\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Writing ASCII grid file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "/case_grid.cart"));
}

TEST_F(CartesianGrid, GridInProjectedCoordinatesKeepsItsMillimetresThroughTheCopy) {
  cards("GRID_FILE g.cart\nGRID_ANGLE 30.123457\nGRID_ORIGIN_X 500000.123\n"
        "GRID_ORIGIN_Y 4400000.456 m\n");
  EXPECT_EQ(grid_settings.GRID_ORIGIN_X, 500000.123);
  EXPECT_EQ(grid_settings.GRID_ORIGIN_Y, 4400000.456);
  put("g.cart", cart("10.25\n10.25\n10.25\n", "12.5\n7.75\n", 3, 2, "1 2 3\n4 5 6"));
  GRID_READ();
  GEO_INIT();
  // Global centres: the 8-byte origin plus the rotated local offsets.
  const double a = (360.0 - grid_settings.GRID_ROTATION) * 3.141592653589793 / 180.0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    const double x = grid.x(i), y = grid.y(i);
    EXPECT_NEAR(grid.xglob(i), 500000.123 + x * std::cos(a) + y * std::sin(a), 1e-6) << i;
    EXPECT_NEAR(grid.yglob(i), 4400000.456 - x * std::sin(a) + y * std::cos(a), 1e-6) << i;
  }
  // The copy writes the origin and angle with the digits they need; values
  // that four decimals hold keep the usual form.
  GRID_CART_WRITE(dir + "/copy.cart");
  const std::string copy = read_file(dir + "/copy.cart");
  EXPECT_NE(copy.find("GRID_ORIGIN_X           5.00000123E+05 'm'\n"
                      "GRID_ORIGIN_Y           4.400000456E+06 'm'\n"),
            std::string::npos)
      << copy;
  EXPECT_NE(copy.find("\n   1.0250E+01\n   1.0250E+01\n"), std::string::npos) << copy;
  const float rotation = grid_settings.GRID_ROTATION;
  const auto xg = grid.xglob, yg = grid.yglob;
  GRID_DEFAULTS();
  read_cart(copy);
  GEO_INIT();
  EXPECT_EQ(grid_settings.GRID_ORIGIN_X, 500000.123);
  EXPECT_EQ(grid_settings.GRID_ORIGIN_Y, 4400000.456);
  EXPECT_EQ(grid_settings.GRID_ROTATION, rotation);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    EXPECT_NEAR(grid.xglob(i), xg(i), 1e-3) << i;
    EXPECT_NEAR(grid.yglob(i), yg(i), 1e-3) << i;
  }

  // An origin in feet is converted in full precision.
  cards("GRID_ORIGIN_X 1640419.9 ft\n");
  EXPECT_NEAR(grid_settings.GRID_ORIGIN_X, 1640419.9 * 0.3048, 1e-9);
}

}  // namespace
}  // namespace vrx::test
