// Grid cards, defaults, Cartesian metrics and the full-to-active cell maps.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "grid/grid_test_util.h"

namespace vrx::test {
namespace {

using GridCards = GridTest;
using CartesianMetrics = GridTest;
using CellMaps = GridTest;

// The counts and mesh type are set to stale values first, so the zero and MESH_CARTESIAN checks
// can pass only if GRID_DEFAULTS overwrites them.
TEST_F(GridCards, DefaultsBeforeAnyGridIsRead) {
  grid_sizes.NCELLS = 9;
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_DEFAULTS();
  EXPECT_EQ(grid_sizes.NCELLS_FULL + grid_sizes.NCELLS + grid_sizes.NCELLS_D, 0);
  EXPECT_EQ(grid_sizes.NMAXFACES, 4);
  EXPECT_EQ(grid_sizes.NMAXFACES_HALF, 2);
  EXPECT_EQ(grid_sizes.NMAXNODES, 4);
  EXPECT_EQ(grid_settings.MESH_TYPE, MESH_CARTESIAN);
  EXPECT_EQ(grid_settings.grid_file, dir + "/case_grid.h5");
  EXPECT_EQ(grid_settings.tel_file, dir + "/case.tel");
  EXPECT_EQ(grid_settings.GRID_PROJ.system, PROJ_LOCAL_SYSTEM);
  EXPECT_EQ(grid_settings.GRID_PROJ.units, PROJ_METERS);
}

TEST_F(GridCards, CardsSetTheGridSettings) {
  struct Case {
    std::string line;
    int mesh_type;
    std::string grid_file;
  };
  const Case files[] = {
      {"GRID_FILE mesh.2DM", MESH_2DM, dir + "/mesh.2DM"},
      {"GRID_FILE mesh.2dmx", MESH_2DM, dir + "/mesh.2dmx"},
      {"GRID_FILE g.h5", MESH_CARTESIAN, dir + "/g.h5"},
      // A name with a folder lies in the control file's folder too.
      {"GRID_FILE \"my grids/g 1.cart\"", MESH_CARTESIAN, dir + "/my grids/g 1.cart"},
  };
  for (const Case& c : files) {
    // Each row starts from the defaults, so the MESH_2DM left by the .2dmx row cannot carry over
    // into the g.h5 row, which expects MESH_CARTESIAN.
    GRID_DEFAULTS();
    cards(c.line + "\n");
    EXPECT_EQ(grid_settings.MESH_TYPE, c.mesh_type) << c.line;
    EXPECT_EQ(grid_settings.grid_file, c.grid_file) << c.line;
  }
  GRID_DEFAULTS();
  cards("GRID_FILE /data/grids/g.h5\nTELESCOPING_FILE t.tel\nBATHYMETRY_DATASET g_grid.h5 Grid/Dataset/Depth\n"
        "GRID_CELL_TYPES Grid/PROPERTIES/CellTypes\nGRID_ANGLE 0.5 rad\nGRID_ORIGIN_X 1 km\n"
        "GRID_ORIGIN_Y 250\nAVERAGE_LATITUDE 35.5\nAVERAGE_LONGITUDE -75\nGRID_MODIFICATION_NUMBER 7\n"
        "BATHYMETRY_UPDATE_DATASET bed.h5 Datasets/Depth\n");
  const GRID_SETTINGS& st = grid_settings;
  // An absolute name is kept as given, while the relative t.tel below is joined to the control
  // file's folder.
  EXPECT_EQ(st.grid_file, "/data/grids/g.h5");
  EXPECT_EQ(st.tel_file, dir + "/t.tel");
  EXPECT_EQ(st.depth_path, "Grid/Dataset/Depth");
  EXPECT_EQ(st.celltypes_path, "Grid/PROPERTIES/CellTypes");
  // The stored rotation is 360 minus the card's angle in degrees: 0.5 rad is 28.6479 deg, which
  // gives about 331.352.
  EXPECT_NEAR(st.GRID_ROTATION, 360.0 - 28.6478898, 1e-3);
  EXPECT_FLOAT_EQ(st.GRID_ORIGIN_X, 1000.0f);
  EXPECT_FLOAT_EQ(st.GRID_ORIGIN_Y, 250.0f);
  EXPECT_FLOAT_EQ(st.avg_latitude, 35.5f);
  EXPECT_EQ(st.mod_number, 7);
  EXPECT_TRUE(bathy_update.bupd_on);
  EXPECT_EQ(bathy_update.bupd_path, "Datasets/Depth");
  // Starting from true shows that GRID_CARDS itself clears the flag for a card that is not a grid
  // card.
  bool found = true;
  control_set_text("HYDRO_TIMESTEP 60\n", run_files.control_file);
  GRID_CARDS("HYDRO_TIMESTEP", found);
  EXPECT_FALSE(found);
  EXPECT_FATAL(cards("GRID_ANGLE thirty\n"), "Invalid Card Specification");
}

TEST_F(GridCards, ProjectionBlocksFillTheGridProjection) {
  cards("HORIZONTAL_PROJECTION_BEGIN\nDATUM NAD83\nCOORDINATE_SYSTEM UTM\nZONE 18\nUNITS METERS\n"
        "HORIZONTAL_PROJECTION_END\nGRID_ANGLE 10\n");
  EXPECT_EQ(grid_settings.GRID_PROJ.system, PROJ_UTM);
  EXPECT_EQ(grid_settings.GRID_PROJ.datum, PROJ_NAD83);
  // GRID_ANGLE stands after the END line, so 360 - 10 = 350 also shows that reading goes on
  // normally once the projection block is closed.
  EXPECT_FLOAT_EQ(grid_settings.GRID_ROTATION, 350.0f);
}

// A uniform n x m grid of dx by dy cells, read as a .cart file.
void uniform_cart(GridTest& t, int ni, int nj, const std::string& dx, const std::string& dy) {
  std::string s = "GRID_NUMBER_CELLS_X " + std::to_string(ni) + "\nGRID_NUMBER_CELLS_Y " +
                  std::to_string(nj) + "\nGRID_RESOLUTION_X " + dx + "\nGRID_RESOLUTION_Y " + dy +
                  "\nGRID_DEPTHS_BEGIN\n";
  // The reader wants one depth per cell and stops on surplus values, so the loop writes exactly ni
  // * nj of them before the closing E.
  for (int c = 0; c < ni * nj; ++c) s += "2.0\n";
  s += "E\n";
  grid_settings.grid_file = t.dir + "/u.cart";
  write_file(grid_settings.grid_file, s);
  // Only the file is read here. Callers run GEO_INIT themselves, which lets a test change settings
  // between the two steps.
  GRID_CART_READ();
}

TEST_F(CartesianMetrics, UniformGridIsSimpleWithNoTangentialOffsets) {
  uniform_cart(*this, 4, 3, "10", "5");
  GEO_INIT();
  const GRID_ARRAYS& g = grid;
  expect_geometry_invariants(40.0 * 15.0);
  EXPECT_EQ(grid_sizes.NCELLS_SIMPLE, 12);
  EXPECT_EQ(grid_sizes.NCELLS_JOINT, 0);
  // Only the 12 active cells are checked; ghost cells are numbered from 13 on.
  for (int i = 1; i <= 12; ++i)
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(g.rpx(k, i), 0.0f);
      EXPECT_EQ(g.rpy(k, i), 0.0f);
    }
  EXPECT_FLOAT_EQ(g.dsxy(2, 1), 0.5f);  // east face: dy / dx
  EXPECT_FLOAT_EQ(g.dsxy(1, 1), 2.0f);  // north face: dx / dy
  // The centres of cells 1 and 2 lie at x = 5 and x = 15, hence 10.
  EXPECT_FLOAT_EQ(g.dn(2, 1), 10.0f);
  EXPECT_FLOAT_EQ(grid_settings.AREA_MEAN, 50.0f);
  EXPECT_EQ(grid_settings.GRID_HPROJ_TEXT, "\"LOCAL, LOCAL, ZONE    0, METERS\"");
  EXPECT_EQ(grid_settings.GRID_VPROJ_TEXT, "\"LOCAL, METERS\"");
  // Each interior face is owned by its lower id: cells 1 and 2 share face 2 of 1.
  EXPECT_EQ(g.FACE_OWN_COUNT(1), 4);
  // Cell 2 gives up its west face to cell 1 and keeps north, east and south. The south neighbour
  // is a ghost, whose id is higher than that of any active cell.
  EXPECT_EQ(g.FACE_OWN_COUNT(2), 3);
  // Of the two faces across x, only the east one (face 2) is left to cell 2, so its list has that
  // single entry.
  EXPECT_EQ(g.FACE_OWN_COUNT_X(2), 1);
  EXPECT_EQ(g.FACE_OWN_LIST_X(1, 2), 2);
}

TEST_F(CartesianMetrics, StretchedGridKeepsTheInvariantsAtAnyThreadCount) {
  // Coordinates are the far edges of columns and rows, counted from 0: the widths are 1, 1.1, 1.4,
  // 2.5 and 4 (sum 10), the heights 2, 1, 2 and 4 (sum 9). The -999 is the sixth depth, so it
  // falls on column 1, row 2, a cell 1 wide and 1 high.
  const std::string text =
      "GRID_NUMBER_CELLS_X 5\nGRID_NUMBER_CELLS_Y 4\nGRID_COORDS_I_BEGIN\n1 2.1 3.5 6 10\nE\n"
      "GRID_COORDS_J_BEGIN\n2 3 5 9\nE\nGRID_DEPTHS_BEGIN\n" +
      std::string("1 2 3 4 5 -999 1 1 1 1 2 2 2 2 2 3 3 3 3 3\n") + "E\n";
  std::vector<double> first;
  for (int threads : {1, 3}) {
    omp_set_num_threads(threads);
    GRID_DEFAULTS();
    grid_settings.GRID_ROTATION = 270.0f;  // GRID_ANGLE 90
    grid_settings.GRID_ORIGIN_X = 1000.0f;
    grid_settings.grid_file = put("s.cart", text);
    GRID_CART_READ();
    GEO_INIT();
    expect_geometry_invariants(10.0 * 9.0 - 1.0);  // less the inactive 1 x 1 cell
    std::vector<double> v(grid.xglob.vec().begin(), grid.xglob.vec().end());
    v.insert(v.end(), grid.dsxy.data(), grid.dsxy.data() + 4 * grid_sizes.NCELLS_D);
    // The one-thread pass is stored and the three-thread pass must equal it exactly, with no
    // tolerance, so a result that depends on the thread count fails here.
    if (first.empty()) first = v;
    else EXPECT_EQ(v, first);
  }
  // GRID_ANGLE 90 turns local +x onto global -y.
  EXPECT_NEAR(grid.xglob(1), 1000.0f + grid.y(1), 1e-3);
  // Cell 1 has its local centre at (0.5, 1.0), so with the x-origin at 1000 its global centre is
  // (1001, -0.5).
  EXPECT_NEAR(grid.yglob(1), -grid.x(1), 1e-3);
  EXPECT_EQ(grid_sizes.NCELLS_JOINT, 0);  // neighbours share a column or a row
}

TEST_F(CartesianMetrics, SizeRatioBandDecidesJointCells) {
  // The second column's edge at 2.2 or 2.25 makes it 1.2 or 1.25 wide beside a first column of
  // 1.0. The expected count is 0 or 2 because both cells at the face become joint together.
  for (const auto& [second, joint] : std::vector<std::pair<std::string, int>>{{"2.2", 0}, {"2.25", 2}}) {
    GRID_DEFAULTS();
    grid_settings.grid_file = put("r.cart", "GRID_NUMBER_CELLS_X 2\nGRID_NUMBER_CELLS_Y 1\nGRID_COORDS_I_BEGIN\n1 " +
                                                second + "\nE\nGRID_COORDS_J_BEGIN\n1\nE\nGRID_DEPTHS_BEGIN\n1 1\nE\n");
    GRID_CART_READ();
    // Sizes along the shared (east-west) side are the row heights: equal.
    GEO_INIT();
    EXPECT_EQ(grid_sizes.NCELLS_JOINT, 0);
    // Across a north-south face the column widths 1.0 and 1.2 / 1.25 count.
    GRID_DEFAULTS();
    grid_settings.grid_file = put("r2.cart", "GRID_NUMBER_CELLS_X 1\nGRID_NUMBER_CELLS_Y 2\nGRID_COORDS_I_BEGIN\n1\nE\n"
                                             "GRID_COORDS_J_BEGIN\n1 2\nE\nGRID_DEPTHS_BEGIN\n1 1\nE\n");
    GRID_CART_READ();
    // A .cart file gives one width for a whole column, so two stacked cells of different widths
    // cannot be written in it. The width is changed after the read and before GEO_INIT, which
    // derives the joint cells from it.
    grid.CELL_DX(2) = std::stof(second) - 1.0f;  // a wider second cell
    GEO_INIT();
    EXPECT_EQ(grid_sizes.NCELLS_JOINT, joint) << second;
  }
}

TEST_F(CartesianMetrics, HorizontalUnitsOtherThanMetresStop) {
  uniform_cart(*this, 2, 1, "1", "1");
  // The units are changed after the read because the check under test is made in GEO_INIT.
  grid_settings.GRID_PROJ.units = PROJ_FEET;
  EXPECT_FATAL(GEO_INIT(), "Input horizontal units must be meters");
}

// 3 x 2 grid with full cells 2 and 5 inactive.
void three_by_two(GridTest& t) {
  // The two -999 depths make cells 2 and 5 inactive, so full cells 1, 3, 4 and 6 become active
  // cells 1, 2, 3 and 4.
  grid_settings.grid_file = t.put("m.cart", "GRID_NUMBER_CELLS_X 3\nGRID_NUMBER_CELLS_Y 2\nGRID_RESOLUTION_X 1\n"
                                            "GRID_RESOLUTION_Y 1\nGRID_DEPTHS_BEGIN\n1 -999 3 4 -999 6\nE\n");
  GRID_CART_READ();
}

TEST_F(CellMaps, ActiveFieldsExpandToTheFullGridAndBack) {
  three_by_two(*this);
  ASSERT_EQ(grid_sizes.NCELLS, 4);
  // Active fields also have room for the ghost cells, so they are sized by NCELLS_D and not by the
  // 4 active cells.
  const int nd = grid_sizes.NCELLS_D;
  std::vector<float> act(nd, 0.0f);
  for (int a = 1; a <= 4; ++a) act[a - 1] = 10.0f * a;
  std::vector<float> full(6);
  GRID_ACT2FULL_SCAL(act, full, true);
  EXPECT_EQ(full, (std::vector<float>{10, -999, 20, 30, -999, 40}));
  std::vector<float> back(nd, 7.0f);
  GRID_FULL2ACT_SCAL(full, back);
  for (int a = 1; a <= 4; ++a) EXPECT_EQ(back[a - 1], act[a - 1]);
  for (int a = 5; a <= nd; ++a) EXPECT_EQ(back[a - 1], 7.0f);  // ghosts untouched
  // Only wet cells when asked.
  std::vector<int> wet(nd, 1);
  // Index 1 is active cell 2, which is full cell 3, so the third full value turns to -999 as if
  // the cell were inactive.
  wet[1] = 0;
  GRID_ACT2FULL_SCAL(act, full, false, wet);
  EXPECT_EQ(full, (std::vector<float>{10, -999, -999, 30, -999, 40}));
  // Vectors: (u, v) pairs per full cell.
  std::vector<float> u(nd, 0.0f), v(nd, 0.0f), w(12);
  // Full cell f takes w[2(f - 1)] for u and the next entry for v. Active cell 4 is full cell 6, so
  // its pair lands in w[10] and w[11].
  u[0] = 1; v[0] = 2; u[3] = 3; v[3] = 4;
  GRID_ACT2FULL_VEC(u, v, w, true);
  EXPECT_EQ(w[0], 1.0f);
  EXPECT_EQ(w[1], 2.0f);
  EXPECT_EQ(w[2], -999.0f);
  EXPECT_EQ(w[10], 3.0f);
  std::vector<float> u2(nd, 0.0f), v2(nd, 0.0f);
  GRID_FULL2ACT_VEC(w, u2, v2);
  EXPECT_EQ(u2[3], 3.0f);
  EXPECT_EQ(v2[3], 4.0f);
}

TEST_F(CellMaps, IdListsMapToActiveIdsAndAnInactiveCellStops) {
  three_by_two(*this);
  // The ids are replaced in place and keep their order: 4 becomes 3, 6 becomes 4 and 1 stays 1.
  std::vector<int> ids = {4, 6, 1};
  GRID_FULL2ACT_ID(ids);
  EXPECT_EQ(ids, (std::vector<int>{3, 4, 1}));
  std::vector<int> none;
  // An empty list must return without stopping the run.
  GRID_FULL2ACT_ID(none);
  // The text is matched as a regular expression, hence the escaped parentheses.
  const char* msg =
      "Problem mapping cell from full grid to active\n  Cell 2 is an inactive \\(land\\) cell of the grid\n"
      "  Check all cell references including cell strings and structures.";
  // The valid id 4 comes first, so the message must name the id that failed and not simply the
  // first in the list.
  std::vector<int> bad = {4, 2};
  EXPECT_FATAL(GRID_FULL2ACT_ID(bad), msg);
  std::vector<int> outside = {7};
  EXPECT_FATAL(GRID_FULL2ACT_ID(outside), "Problem mapping cell from full grid to active\n  Cell 7 is not a cell of the grid");
  // Ids start at 1, so 0 is reported as no cell of the grid, unlike the inactive cell 2.
  std::vector<int> zero = {0};
  EXPECT_FATAL(GRID_FULL2ACT_ID(zero), "  Cell 0 is not a cell of the grid");
  // A mesh has no full-grid ids: the message says so, not that a wet
  // element is land.
  grid_settings.MESH_TYPE = MESH_2DM;
  grid_settings.grid_file = "two.2dm";
  // A map of zeros looks like a grid of inactive cells, so the mesh type has to be tested before
  // the map's entry is taken to mean land.
  grid.CELL_FULL2ACT.assign(0);
  std::vector<int> element = {2};
  EXPECT_FATAL(GRID_FULL2ACT_ID(element, "CELLSTRING of a boundary block"),
               "Given by: CELLSTRING of a boundary block\n  Cell 2: the grid is a mesh \\(two.2dm\\), which has no "
               "full-grid cell ids");
}

}  // namespace
}  // namespace vrx::test
