// The salinity area routine by routine: cards and summary through the card
// chain, the boundary series and their value in time, the boundary records
// built from the flow boundaries, and the wet/dry, boundary and coefficient
// terms of the salinity system on a 3 x 3 grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "program/card_chain.h"
#include "program/flow_setup.h"
#include "program/area_hooks.h"
#include "program/output_hooks.h"
#include "program/program_areas.h"
#include "salinity/sal_test_util.h"
#include "salinity/salinity.h"
#include "solvers/solve.h"
#include "support/run_dir.h"

namespace vrx {
namespace {

class SalinityUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir = test::make_temp_dir("salunit");
    test::run_in_dir(dir);
    CHAIN_DEFAULTS();
  }
  void TearDown() override {
    salinity = SALINITY_DATA{};
    bnd = BOUNDARY_DATA{};
    flow = FLOW_STATE{};
    grid = GRID_ARRAYS{};
    grid_sizes = GRID_SIZES{};
    diag_file_data = DIAG_FILE{};
  }
  // The card loop of the set-up over the text.
  void cards(const std::string& text) {
    CHAIN_DEFAULTS();
    control_set_text(text, run_files.control_file);
    FLOW_CARD_LOOP();
  }
  std::string diag() const { return test::read_file(diag_file_data.diag_file); }
  // A 3 x 3 Cartesian grid of 10 m cells, 2 m deep, with its flow arrays
  // (all wet) and salinity arrays; active ids 1..9 row by row from the
  // south-west corner.
  void grid3x3() {
    test::write_file(dir + "/g.cart", test::cart_text(3, 3, 10.0, [](int, int) { return 2.0; }));
    grid_settings.grid_file = dir + "/g.cart";
    grid_settings.MESH_TYPE = MESH_CARTESIAN;
    GRID_CART_READ();
    GEO_INIT();
    SOLVER_INIT();
    SOLVER_FILL_ITERATIONS();
    FLOW_ALLOC();
    const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
    for (Array1<float>* a : {&salinity.sal, &salinity.sal1, &salinity.dsalx, &salinity.dsaly, &salinity.susal,
                             &salinity.rsal, &salinity.salbase, &salinity.salinc, &salinity.susalinc})
      a->assign(nd, 0.0f);
  }
  int face_to(int c, int nb) const {
    for (int k = 1; k <= grid.ncface(c); ++k)
      if (grid.cell2cell(k, c) == nb) return k;
    return 0;
  }
  // The face of cell c whose neighbour is a ghost, in direction dir (1 N .. 4 W).
  int ghost_face(int c, int d) const {
    for (int k = 1; k <= grid.ncface(c); ++k)
      if (grid.FACE_DIR(k, c) == d && grid.cell2cell(k, c) > grid_sizes.NCELLS) return k;
    return 0;
  }
  std::string dir;
};

// The summary lines after the card loop, without the leading blank line.
std::vector<std::string> summary_after(const std::string& diag_text) {
  const auto all = test::lines_of(diag_text);
  std::vector<std::string> v;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].rfind("Salinity Transport:", 0) == 0) {
      EXPECT_GT(i, 0u);
      if (i > 0) {
        EXPECT_EQ(all[i - 1], "");
      }
      for (std::size_t j = i; j < all.size(); ++j) v.push_back(all[j]);
    }
  return v;
}

TEST_F(SalinityUnits, CardsAndSummaryThroughTheCardChain) {
  // No salinity card.
  cards("HYDRO_TIMESTEP 60\n");
  EXPECT_FALSE(salinity.saltrans);
  EXPECT_EQ(salinity.SAL_IC_KIND, 1);
  EXPECT_FLOAT_EQ(salinity.SAL_IC_VALUE, 35.0f);
  EXPECT_EQ(salinity.SAL_BC_COUNT, 0);
  SAL_SUMMARY();
  EXPECT_EQ(summary_after(diag()), std::vector<std::string>{"Salinity Transport:             OFF"});

  test::write_file(dir + "/ic.h5", "");
  struct Case {
    std::string text;
    bool on;
    int kind;
    float value, water;
    int maxit;
  } cases[] = {
      {"CALC_SALINITY ON\nSALINITY_IC 20\n", true, 1, 20.0f, 35.0f, 30},
      {"SALINITY_IC 30\nSALINITY_IC_DATASET ic.h5 Sal/IC\n", false, 2, 30.0f, 35.0f, 30},
      {"SALINITY_IC_DATASET ic.h5 Sal/IC\nSALINITY_IC_CONSTANT 30 ppt\n", false, 1, 30.0f, 35.0f, 30},
      {"SALINITY_IC_SCATTERSET pts.txt\nWATER_SALINITY 20\n", false, 3, 20.0f, 20.0f, 30},
      {"WATER_SALINITY 20\n", false, 1, 20.0f, 20.0f, 30},
      {"CALC_SALINITY ON\nSALINITY_MAX_ITER 12\nSALINITY_ASCII x\n", true, 1, 35.0f, 35.0f, 12},
      {"SALINITY_MAX_ITERATIONS 7\nCALC_SALINITY OFF\n", false, 1, 35.0f, 35.0f, 7},
  };
  for (const Case& c : cases) {
    cards(c.text);
    EXPECT_EQ(salinity.saltrans, c.on) << c.text;
    EXPECT_EQ(salinity.SAL_IC_KIND, c.kind) << c.text;
    EXPECT_FLOAT_EQ(salinity.SAL_IC_VALUE, c.value) << c.text;
    EXPECT_FLOAT_EQ(flow_settings.WATER_SALINITY, c.water) << c.text;
    EXPECT_EQ(salinity.SALINITY_MAX_ITERATIONS, c.maxit) << c.text;
  }
  // An unknown card reaches the end of the chain.
  EXPECT_NE(diag().find(" SALINITY_ASCII not found"), std::string::npos);

  test::write_file(diag_file_data.diag_file, "");
  cards("CALC_SALINITY ON\nSALINITY_IC 20\n");
  SAL_SUMMARY();
  const std::vector<std::string> want = {"Salinity Transport:             ON",
                                         "  Initial Salinity:             20.000",
                                         "  Salinity Max Iterations:       30"};
  EXPECT_EQ(summary_after(diag()), want);
  test::write_file(diag_file_data.diag_file, "");
  cards("CALC_SALINITY ON\nSALINITY_IC_DATASET ic.h5 Sal/IC\n");
  SAL_SUMMARY();
  const auto dataset = summary_after(diag());
  ASSERT_EQ(dataset.size(), 4u);
  EXPECT_EQ(dataset[1], "  Initial Condition File:       " + dir + "/ic.h5");
  EXPECT_EQ(dataset[2], "  Initial Condition Dataset:    Sal/IC");

  // Case-sensitive names: a lower-case card belongs to nobody.
  bool found = true;
  SAL_CARDS("salinity_max_iterations", found);
  EXPECT_FALSE(found);
}

TEST_F(SalinityUnits, BoundaryBlocksAndCellstringNames) {
  // A 3-line block: one record with the constant, the cursor on its end line.
  cards("SALINITY_BOUNDARY_BEGIN\n  SALINITY_CONSTANT 5.5\nSALINITY_BOUNDARY_END\nCALC_SALINITY ON\n");
  ASSERT_EQ(salinity.SAL_BC_COUNT, 1);
  ASSERT_EQ(salinity.SAL_BC_LIST.size(), 1u);
  EXPECT_FLOAT_EQ(salinity.SAL_BC_LIST[0].sal_bc, 5.5f);
  EXPECT_EQ(salinity.SAL_BC_LIST[0].ntimes, 0);
  EXPECT_EQ(salinity.SAL_BC_LIST[0].itime, 1);
  EXPECT_TRUE(salinity.saltrans);

  // Twelve lines after an unterminated block: 10 belong to it (comments and
  // unknown words too, each warned; blank lines do not count), 11 and 12
  // reach the chain.
  std::string block = "SALINITY_BOUNDARY_BEGIN\n! a comment\n\n";
  for (int i = 2; i <= 10; ++i) block += "WORD" + std::to_string(i) + "\n";
  cards(block + "LINE_ELEVEN 1\nLINE_TWELVE 2\n");
  EXPECT_EQ(salinity.SAL_BC_COUNT, 1);
  const std::string d = diag();
  EXPECT_NE(d.find(" LINE_ELEVEN not found"), std::string::npos);
  EXPECT_NE(d.find(" LINE_TWELVE not found"), std::string::npos);
  // The block's own unknown cards are warned as cards of the block.
  EXPECT_NE(d.find("WORD10 not found in block SALINITY_BOUNDARY_BEGIN: line 12"), std::string::npos) << d;

  // Cell-string names keep their own list and count.
  const std::string long_name(200, 'n');
  cards("SALINITY_CELLSTRING a first\nSALINITY_CELLSTRING b " + long_name +
        "\nSALINITY_BOUNDARY_BEGIN\nSALINITY_CONSTANT 1\nEND\nSALINITY_CELLSTRING c third\n");
  EXPECT_EQ(salinity.SAL_CELLSTRING_COUNT, 3);
  EXPECT_EQ(salinity.SAL_CELLSTRING_NAMES, (std::vector<std::string>{"first", long_name, "third"}));
  EXPECT_EQ(salinity.SAL_BC_COUNT, 1);
}

TEST_F(SalinityUnits, SeriesValueAtTheModelTime) {
  auto record = [](std::vector<float> t, std::vector<float> s) {
    SAL_BC_TYPE r;
    r.ntimes = static_cast<int>(t.size());
    r.sal_times.assign(t.size());
    r.sal_vals.assign(s.size());
    for (std::size_t i = 0; i < t.size(); ++i) r.sal_times(i + 1) = t[i], r.sal_vals(i + 1) = s[i];
    return r;
  };
  salinity.SAL_BC_LIST = {record({0, 1, 2}, {30, 32, 31}), record({1, 2}, {30, 32}), record({5}, {12}),
                          record({}, {})};
  salinity.SAL_BC_LIST[3].sal_bc = 7.0f;
  salinity.SAL_BC_COUNT = 4;
  struct Step {
    float t, sal, sal2, sal3;
    int itime;
  } steps[] = {{0.5f, 31.0f, 29.0f, 12.0f, 1}, {1.0f, 32.0f, 30.0f, 12.0f, 2},
               {1.5f, 31.5f, 31.0f, 12.0f, 2}, {2.5f, 31.0f, 32.0f, 12.0f, 2}};
  for (const Step& s : steps) {
    flow_clock.TIME_HOURS = s.t;
    SAL_BC_TIME_ADVANCE();
    const auto& L = salinity.SAL_BC_LIST;
    EXPECT_FLOAT_EQ(L[0].sal_bc, s.sal) << s.t;
    EXPECT_EQ(L[0].itime, s.itime) << s.t;
    EXPECT_FLOAT_EQ(L[1].sal_bc, s.sal2) << s.t;
    EXPECT_FLOAT_EQ(L[2].sal_bc, s.sal3) << s.t;
    EXPECT_FLOAT_EQ(L[3].sal_bc, 7.0f) << s.t;
  }
}

TEST_F(SalinityUnits, OneSalinityBoundaryPerFlowBoundaryFluxFirst) {
  test::write_boundary_h5(dir + "/b.h5", {{"A", {1}, {0.0f, 1.0f}, {10.0f, 20.0f}},
                                          {"B", {3}, {0.0f, 2.0f, 4.0f}, {1.0f, 2.0f, 3.0f}}});
  Array1<int> cells(1, 7), faces(1, 4);
  BOUND_WSE_ADD();
  BOUND_PARENT_ADD();
  BOUND_FLUX_ADD();
  auto fill = [&](BND_HEAD& r, const char* path, int c) {
    r.bidfile = dir + "/b.h5";
    r.bidpath = path;
    r.ncells = 1;
    r.cells.assign(1, c);
    r.faces.assign(1, 4);
  };
  fill(bnd.bcwse[0], "B", 3);
  fill(bnd.bcflux[0], "A", 1);
  // Records appended by a block before initialisation are replaced.
  SAL_BC_ADD();
  salinity.SAL_CELLSTRING_COUNT = 2;
  SAL_BC_INIT();
  ASSERT_EQ(salinity.SAL_BC_COUNT, 2);
  ASSERT_EQ(salinity.SAL_BC_LIST.size(), 2u);
  const SAL_BC_TYPE& f = salinity.SAL_BC_LIST[0];
  EXPECT_EQ(f.cells(1), 1);
  EXPECT_EQ(f.ntimes, 2);
  EXPECT_FLOAT_EQ(f.sal_vals(2), 20.0f);
  EXPECT_EQ(salinity.SAL_BC_LIST[1].ntimes, 3);
  EXPECT_EQ(salinity.SAL_BC_LIST[1].cells(1), 3);
  EXPECT_NE(diag().find("WARNING: Salinity boundary blocks and SALINITY_CELLSTRING cards are not used"),
            std::string::npos);
  // A parent boundary alone gives none.
  bnd = BOUNDARY_DATA{};
  BOUND_PARENT_ADD();
  SAL_BC_INIT();
  EXPECT_EQ(salinity.SAL_BC_COUNT, 0);
  EXPECT_TRUE(salinity.SAL_BC_LIST.empty());
}

// The initial field: a constant fills every cell, ghosts included, and the
// earlier levels (sal2 only with three time levels); a dataset lands on the
// active cells; the boundary cells' start salinity is the field's.
TEST_F(SalinityUnits, InitialFieldFillsTheLevelsAndTheBoundaryStart) {
  grid3x3();
  test::write_boundary_h5(dir + "/b.h5", {{"A", {4}, {0.0f, 1.0f}, {10.0f, 20.0f}}});
  std::vector<float> values(9);
  for (int i = 0; i < 9; ++i) values[static_cast<std::size_t>(i)] = 10.0f + static_cast<float>(i);
  test::write_scalar_dataset(dir + "/ic.h5", "Sal/IC", values);
  struct Case {
    int kind;
    float weight;  // implicit weighting factor: above 1e-4, three time levels
  } cases[] = {{1, 0.0f}, {1, 1.0f}, {2, 0.0f}};
  for (const Case& c : cases) {
    bnd = BOUNDARY_DATA{};
    BOUND_FLUX_ADD();
    BND_HEAD& r = bnd.bcflux[0];
    r.bidfile = dir + "/b.h5";
    r.bidpath = "A";
    r.ncells = 1;
    r.cells.assign(1, 4);
    r.faces.assign(1, ghost_face(4, 4));
    salinity.SAL_IC_KIND = c.kind;
    salinity.SAL_IC_VALUE = 35.0f;
    salinity.SAL_IC_FILE = dir + "/ic.h5";
    salinity.SAL_IC_PATH = "Sal/IC";
    flow_settings.SOLUTION_SCHEME = 0;
    flow_settings.IMPLICIT_WEIGHTING_FACTOR = c.weight;
    SAL_INIT();
    const SALINITY_DATA& s = salinity;
    const std::string what = "kind " + std::to_string(c.kind) + ", weight " + std::to_string(c.weight);
    const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
    ASSERT_EQ(s.sal.size(), static_cast<std::size_t>(nd)) << what;
    for (int i = 1; i <= nd; ++i) {
      const float want = c.kind == 1 ? 35.0f : i <= n ? values[static_cast<std::size_t>(i - 1)] : s.sal(i);
      EXPECT_EQ(s.sal(i), want) << what << ", cell " << i;
    }
    EXPECT_EQ(s.sal1.vec(), s.sal.vec()) << what;
    if (c.weight > 0.0f) {
      EXPECT_EQ(s.sal2.vec(), s.sal.vec()) << what;
    } else {
      EXPECT_TRUE(s.sal2.empty()) << what;
    }
    ASSERT_EQ(s.SAL_BC_LIST.size(), 1u) << what;
    EXPECT_EQ(s.SAL_BC_LIST[0].sal_start(1), c.kind == 1 ? 35.0f : 13.0f) << what;
  }
}

TEST_F(SalinityUnits, BadBoundarySeriesStopNamingFileAndPath) {
  test::write_boundary_h5(dir + "/b.h5",
                          {{"NoTimes", {1}, {}, {}, false, false},
                           {"Short", {1}, {0.0f, 1.0f, 2.0f}, {30.0f, 31.0f}},
                           {"NoValues", {1}, {0.0f, 1.0f}, {}, true, false},
                           {"Equal", {1}, {0.0f, 1.0f, 1.0f}, {1.0f, 2.0f, 3.0f}}});
  test::write_file(dir + "/b.bid", "1\n1\n1\n");
  Array1<int> cells(1, 1), faces(1, 4);
  struct Case {
    std::string file, path, message;
  } cases[] = {
      {dir + "/b.h5", "NoTimes", "ERROR: Salinity must be specified at multi-wse boundary conditions\n  File: "},
      {dir + "/b.h5", "Missing", "ERROR: Salinity must be specified at multi-wse boundary conditions\n  File: "},
      {dir + "/b.bid", "1", "ERROR: Salinity must be specified at multi-wse boundary conditions\n  File: "},
      {dir + "/b.h5", "Short", "ERROR: Salinity boundary values must match the series times\n  File: "},
      {dir + "/b.h5", "NoValues", "ERROR: Salinity boundary values must match the series times\n  File: "},
      {dir + "/b.h5", "Equal", "ERROR: Salinity boundary times must increase strictly\n  File: "},
  };
  for (const Case& c : cases) {
    int k = 0;
    EXPECT_FATAL(SAL_BC_XMDF_READ(c.file, c.path, 1, cells, faces, k),
                 c.message + ".*" + c.file.substr(c.file.rfind('/')) + "\n  Path: " + c.path)
        << c.path;
  }
  // A boundary without the series is told what its group needs and where
  // the guide shows it.
  {
    int k = 0;
    EXPECT_FATAL(SAL_BC_XMDF_READ(dir + "/b.bid", "1", 1, cells, faces, k),
                 "Path: 1\n  With CALC_SALINITY ON every open boundary takes its cell string from an XMDF\n"
                 "  file \\(.h5\\) whose cell-string group holds the datasets \"Sal_Times\" \\(hours\\)\n"
                 "  and \"Salinity\" \\(ppt\\), one value per time; see docs/salinity.md");
  }
  // An empty series is kept (boundary salinity 0) with a warning.
  test::write_boundary_h5(dir + "/e.h5", {{"Empty", {1}, {}, {}}});
  int k = 0;
  SAL_BC_XMDF_READ(dir + "/e.h5", "Empty", 1, cells, faces, k);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(salinity.SAL_BC_LIST.back().ntimes, 0);
  EXPECT_NE(diag().find("WARNING: Salinity boundary series is empty"), std::string::npos);
}

TEST_F(SalinityUnits, WetDryAndBoundaryTermsOfTheSystem) {
  grid3x3();
  FLOW_STATE& f = flow;
  SALINITY_DATA& s = salinity;
  const int n = grid_sizes.NCELLS;
  ASSERT_EQ(n, 9);
  // Every row starts as a fixed value (no coupling): sal = susal.
  const float start[10] = {0, 5, 10, 7, 20, 12, 30, 0, 0, 0};
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= grid.ncface(i); ++k) f.acoef(k, i) = 2.0f;
    f.sp(i) = -1.0f;
    s.susal(i) = start[i];
    s.sal(i) = s.sal1(i) = start[i];
  }
  // Cell 5 (12 ppt) dry between wet 2 (10), 4 (20), 6 (30) and dry 8; corners
  // 7, 9 dry.
  for (int i : {5, 7, 8, 9}) f.iwet(i) = 0;
  // Cell 1 lies on two boundaries (its south and west faces), both inflow;
  // cell 3 on one with zero flux, cell 2 on one with a NaN flux.
  const int s1 = ghost_face(1, 3), w1 = ghost_face(1, 4), s3 = ghost_face(3, 3), s2 = ghost_face(2, 3);
  ASSERT_TRUE(s1 && w1 && s3 && s2);
  f.flux(s1, 1) = -1.0f;
  f.flux(w1, 1) = -2.0f;
  f.flux(s3, 3) = 0.0f;
  f.flux(s2, 2) = std::numeric_limits<float>::quiet_NaN();
  auto rec = [](int c, int k, float bc, float st) {
    SAL_BC_TYPE r;
    r.ncells = 1;
    r.cells.assign(1, c);
    r.faces.assign(1, k);
    r.sal_bc = bc;
    r.sal_start.assign(1, st);
    return r;
  };
  s.SAL_BC_LIST = {rec(1, s1, 30.0f, 20.0f), rec(1, w1, 30.0f, 20.0f), rec(3, s3, 9.0f, 9.0f),
                   rec(2, s2, 9.0f, 9.0f)};
  s.SAL_BC_COUNT = 4;
  flow_clock.RAMP_FACTOR = 0.5f;
  BOUND_SAL();

  // Inflow at half ramp: 0.5 * 30 + 0.5 * 20 = 25 in both ghosts, and both
  // terms in the row of cell 1 (its ghost neighbours are wet here).
  EXPECT_FLOAT_EQ(s.sal(grid.cell2cell(s1, 1)), 25.0f);
  EXPECT_FLOAT_EQ(s.sal(grid.cell2cell(w1, 1)), 25.0f);
  EXPECT_FLOAT_EQ(s.susal(1), 5.0f + 2.0f * 25.0f + 2.0f * 25.0f);
  EXPECT_FLOAT_EQ(f.sp(1), -1.0f - 4.0f);
  EXPECT_FLOAT_EQ(f.acoef(s1, 1), 0.0f);
  EXPECT_FLOAT_EQ(f.acoef(w1, 1), 0.0f);
  // Zero and NaN fluxes are outflow: the ghost takes the cell's salinity.
  EXPECT_FLOAT_EQ(s.sal(grid.cell2cell(s3, 3)), 7.0f);
  EXPECT_FLOAT_EQ(s.sal(grid.cell2cell(s2, 2)), 10.0f);
  EXPECT_FLOAT_EQ(f.sp(3), -1.0f);
  // A wet cell keeps no coupling to its dry neighbour.
  EXPECT_FLOAT_EQ(f.acoef(face_to(4, 5), 4), 0.0f);
  EXPECT_FLOAT_EQ(f.acoef(face_to(4, 1), 4), 2.0f);
  // The dry cell exchanges nothing: no coupling to any neighbour, and the
  // thin water it holds keeps its salinity of the start of the step.
  EXPECT_FLOAT_EQ(f.acoef(face_to(5, 2), 5), 0.0f);
  EXPECT_FLOAT_EQ(f.acoef(face_to(5, 8), 5), 0.0f);
  EXPECT_FLOAT_EQ(s.susal(5), 12.0f);
  EXPECT_FLOAT_EQ(f.sp(5), -1.0f);
  // Solved (the wet rows fixed at their values), the dry cell keeps its own
  // salinity, not the mean of its wet neighbours (20).
  for (int i : {1, 2, 3, 4, 6}) {
    for (int k = 1; k <= grid.ncface(i); ++k) f.acoef(k, i) = 0.0f;
    f.sp(i) = -1.0f;
    s.susal(i) = start[i];
  }
  for (int it = 0; it < 60; ++it) {
    f.su = s.susal;
    SOLVE(f.acoef, f.su, f.sp, s.rsal, s.sal, 5, f.iwet);
  }
  EXPECT_NEAR(s.sal(5), 12.0f, 1e-4f);

  // A redone step starts again from the previous level.
  s.saltrans = true;
  SAL_RESTORE();
  for (int i = 1; i <= n; ++i) EXPECT_EQ(s.sal(i), s.sal1(i));
}

// Grids have no cell without an active neighbour; the row of such a cell is
// checked on the 3 x 3 grid with the centre's faces all led to a ghost.
TEST_F(SalinityUnits, IsolatedDryCellKeepsItsSalinity) {
  grid3x3();
  const int ghost = grid_sizes.NCELLS + 1;
  for (int k = 1; k <= grid.ncface(5); ++k) grid.cell2cell(k, 5) = ghost;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k) flow.acoef(k, i) = 3.0f;
  flow.iwet(5) = 0;
  salinity.sal(5) = salinity.sal1(5) = 12.5f;
  BOUND_SAL();
  for (int k = 1; k <= grid.ncface(5); ++k) EXPECT_EQ(flow.acoef(k, 5), 0.0f);
  EXPECT_EQ(flow.sp(5), -1.0f);
  EXPECT_EQ(salinity.susal(5), 12.5f);
}

TEST_F(SalinityUnits, DiffusionCoefficientsFollowTheSchmidtNumber) {
  grid3x3();
  FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  for (std::size_t j = 0; j < f.viskflow.n1() * f.viskflow.n2(); ++j) f.viskflow.data()[j] = 0.5f + 0.01f * j;
  for (std::size_t j = 0; j < f.hk.n1() * f.hk.n2(); ++j) f.hk.data()[j] = 2.0f;
  f.h1.assign(f.h1.size(), 2.0f);
  flow_clock.HYDRO_TIMESTEP = 60.0f;
  flow_clock.TIME_ORDER = 1;
  flow_settings.ADVECTION_SCHEME_CODE = 1;
  salinity.SALINITY_SCHMIDT_NUMBER = 1.0f;
  COEFFSOURCESINK_SAL();
  const Array2<float> a1 = f.acoef;
  EXPECT_FLOAT_EQ(f.sp(5), -100.0f / 60.0f * 2.0f);
  salinity.SALINITY_SCHMIDT_NUMBER = 2.0f;
  COEFFSOURCESINK_SAL();
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const float D1 = f.viskflow(k, i) * 2.0f * grid.dsxy(k, i);
      EXPECT_FLOAT_EQ(a1(k, i), D1) << i << " " << k;
      EXPECT_FLOAT_EQ(f.acoef(k, i), 0.5f * a1(k, i)) << i << " " << k;
    }
}


// The time term stores the water a cell held at the start of the step, its
// level above its bed, as the flow keeps its water: not the depth the flow
// clamps a dry or thin cell to. A cell that wets from dry land held none
// and stores no salt of its own, whatever salinity it was given; with no
// water coming in either, its row keeps its salinity.
TEST_F(SalinityUnits, TimeTermTakesTheWaterACellHeld) {
  grid3x3();
  FLOW_STATE& f = flow;
  SALINITY_DATA& s = salinity;
  const float g = flow_settings.GRAVITY, A = 100.0f, dt = 60.0f;
  flow_clock.HYDRO_TIMESTEP = dt;
  flow_clock.TIME_ORDER = 1;
  flow_settings.ADVECTION_SCHEME_CODE = 1;
  ASSERT_GE(f.p1.size(), f.p.size());
  struct Row {
    int cell;
    float level, h1, water;
  };
  // The bed stands 2 m below datum.
  const Row rows[] = {{5, 0.0f, 2.0f, 2.0f},     // deep water
                      {1, -1.98f, 0.05f, 0.02f},  // thin water under the clamp
                      {9, -2.0f, 0.05f, 0.0f},   // dry land just opened
                      {3, -2.5f, 0.05f, 0.0f}};  // a level below the bed holds nothing
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    f.p1(i) = f.p(i) = 0.0f;
    f.h1(i) = f.h(i) = 2.0f;
    f.iwet(i) = 1;
    s.sal(i) = s.sal1(i) = 35.0f;
  }
  for (const Row& r : rows) {
    f.p1(r.cell) = f.p(r.cell) = g * r.level;
    f.h1(r.cell) = f.h(r.cell) = r.h1;
  }
  COEFFSOURCESINK_SAL();
  for (const Row& r : rows) {
    EXPECT_NEAR(f.sp(r.cell), -A / dt * r.water, 1e-5f) << r.cell;
    EXPECT_NEAR(s.susal(r.cell), A / dt * r.water * 35.0f, 1e-4f) << r.cell;
  }
  // No face carries anything here (no viscosity, no flux): the cells that
  // held no water have no equation but their own salinity.
  BOUND_SAL();
  for (const Row& r : rows) {
    if (r.water > 0.0f) {
      EXPECT_NEAR(f.sp(r.cell), -A / dt * r.water, 1e-5f) << r.cell;
      continue;
    }
    EXPECT_EQ(f.sp(r.cell), -1.0f) << r.cell;
    EXPECT_EQ(s.susal(r.cell), 35.0f) << r.cell;
    for (int k = 1; k <= grid.ncface(r.cell); ++k) EXPECT_EQ(f.acoef(k, r.cell), 0.0f) << r.cell;
  }
}

// A step that never reaches its tolerance shows iterations 1, 10, 20 and 30
// once each on the screen and the last in the diagnostic file; with no wet
// cell the summary has mean 0 and its extremes do not fit their fields.
TEST_F(SalinityUnits, ReportOfAStepThatNeverConverges) {
  grid3x3();
  FLOW_STATE& f = flow;
  for (std::size_t j = 0; j < f.viskflow.n1() * f.viskflow.n2(); ++j) f.viskflow.data()[j] = 1.0f;
  for (std::size_t j = 0; j < f.hk.n1() * f.hk.n2(); ++j) f.hk.data()[j] = 2.0f;
  f.h1.assign(f.h1.size(), 2.0f);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) salinity.sal(i) = salinity.sal1(i) = static_cast<float>(i);
  flow_clock.HYDRO_TIMESTEP = 60.0f;
  flow_clock.TIME_ORDER = 1;
  salinity.SAL_TOLERANCE = 0.0f;
  testing::internal::CaptureStdout();
  SAL_IMP();
  const std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> iter;
  for (const std::string& l : test::lines_of(out))
    if (l.size() == 28 && l.rfind("    ", 0) == 0 && l.find('E') != std::string::npos) iter.push_back(l.substr(0, 14));
  EXPECT_EQ(iter, (std::vector<std::string>{"             1", "            10", "            20", "            30"}))
      << out;
  const auto d = test::lines_of(diag());
  int in_file = 0;
  for (const std::string& l : d)
    if (l.size() == 28 && l.rfind("    ", 0) == 0) {
      ++in_file;
      EXPECT_EQ(l.substr(0, 14), "            30");
    }
  EXPECT_EQ(in_file, 1);

  for (int i = 1; i <= grid_sizes.NCELLS; ++i) f.iwet(i) = 0;
  testing::internal::CaptureStdout();
  SAL_STATS_REPORT();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "   salavg= 0.000, salmax(     1)=******, salmin(     1)=******\n");
}

}  // namespace
}  // namespace vrx
