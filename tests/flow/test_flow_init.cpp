// Hydrodynamic initialisation and the settings summaries: derived values,
// adjusted choices and default counts; the "Hydrodynamics" and friction
// blocks of a run; refused control files.
#include <omp.h>

#include <cmath>
#include <sstream>

#include "base/text_format.h"
#include "flow/flow_test_util.h"
#include "grid/grid_data.h"
#include "xmdf/xmdf_interface.h"

namespace vrx::test {
namespace {

// The tests in this fixture share the global settings, clock, grid and flow arrays. In the tests
// shown, the grid is made first and init then reads the cards and derives the settings.
class FlowInit : public FlowTest {};

// Builds a depth function for make_basin that ignores both cell indices. The depth is captured by
// value, so the returned function stays valid after flat returns.
auto flat = [](float d) { return [d](int, int) { return d; }; };

// Default iteration counts depend on the matrix solver and on the number of cells. Grids of 9999
// and 10000 cells lie on either side of a step in the default solver's count, 20 against 21.
TEST_F(FlowInit, IterationCountsBySolverAndGridSize) {
  make_basin(99, 101, 10.0f, flat(2.0f));  // 9999 cells
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nPRESSURE_ITERATIONS 50\n");
  EXPECT_EQ(grid_sizes.NCELLS, 9999);
  // The index runs from 1, so entry 0 is only a filler and is not compared. Entry 1 takes the 50
  // of the PRESSURE_ITERATIONS card, while the other entries are defaults.
  const int expected[6] = {0, 50, 5, 5, 3, 3};
  for (int e = 1; e <= 5; ++e) {
    EXPECT_EQ(solver.SOLVER_ITERATIONS[e], expected[e]) << e;
    // The base counts are kept beside the working counts and must start out equal to them.
    EXPECT_EQ(solver.SOLVER_ITERATIONS_BASE[e], expected[e]) << e;
  }
  EXPECT_EQ(flow_settings.HYDRO_MAX_ITERATIONS, 20);
  EXPECT_EQ(flow_settings.HYDRO_MAX_ITERATIONS_BASE, 20);

  // A second case inside one test needs fresh global state. Calling TearDown before SetUp keeps
  // the pairs balanced with the calls that GoogleTest itself makes around the test body.
  TearDown();
  SetUp();
  make_basin(100, 100, 10.0f, flat(2.0f));
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nMATRIX_SOLVER GAUSS-SEIDEL-SOR\n");
  EXPECT_EQ(flow_settings.HYDRO_MAX_ITERATIONS, 32);  // 30 + 10000/5000
  // No PRESSURE_ITERATIONS card is given here, so this is the default for the SOR solver, well
  // above the 20 of the default solver.
  EXPECT_EQ(solver.SOLVER_ITERATIONS[1], 80);
  TearDown();
  SetUp();
  make_basin(100, 100, 10.0f, flat(2.0f));
  init();
  EXPECT_EQ(flow_settings.HYDRO_MAX_ITERATIONS, 21);
}

TEST_F(FlowInit, DerivedSettingsOfTheDefaultRun) {
  make_basin(10, 10, 10.0f, flat(2.0f));
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nWATER_PONDING ON\n");
  const FLOW_SETTINGS& s = flow_settings;
  const FLOW_CLOCK& c = flow_clock;
  EXPECT_NEAR(s.WATER_DENSITY, 1025.97f, 0.005f);
  EXPECT_NEAR(s.WATER_VISCOSITY_KINEMATIC, 1.181e-6f, 0.0005e-6f);
  EXPECT_FLOAT_EQ(s.gravinv, 1.0f / 9.81f);
  // Without a DURATION_RAMP card the ramp lasts one step: 60 s / 3600 = 0.0167 hours. That gives
  // one ramp step and a factor that is already 1 at the start.
  EXPECT_FLOAT_EQ(c.DURATION_RAMP, 60.0f / 3600.0f);  // one time step
  EXPECT_EQ(c.RAMP_STEPS, 1);
  EXPECT_EQ(c.RAMP_FACTOR, 1.0f);
  EXPECT_EQ(c.TIME_ORDER, 1);
  // With a single old time level the arrays for the older level stay unallocated, and the wall
  // distance is not allocated for the default turbulence model either. Code that reads them must
  // first check the scheme or the model.
  EXPECT_TRUE(flow.u2.empty() && flow.h2.empty() && flow.dwall.empty());
  EXPECT_FALSE(s.SKEWNESS_CORRECTION);  // Cartesian grid
  // The one-cell and two-cell depths come out at 5 and 2 times the default drying depth of 0.05 m,
  // that is 0.25 m and 0.1 m.
  EXPECT_FLOAT_EQ(s.DRYING_DEPTH_ONE_CELL, 0.25f);
  EXPECT_FLOAT_EQ(s.DRYING_DEPTH_TWO_CELL, 0.1f);
  EXPECT_EQ(s.MIN_DEPTH, s.DRYING_DEPTH);
  EXPECT_FLOAT_EQ(s.SUBGRID_COEF, 4.0f);  // 100 m^2 * 0.2^2
  // The square of the coefficient above: 4 * 4 = 16.
  EXPECT_FLOAT_EQ(s.SUBGRID_COEF2, 16.0f);
  EXPECT_EQ(s.NUM_THREADS, omp_get_max_threads());
  EXPECT_EQ(s.MAX_THREADS, omp_get_num_procs());
  // Previous level and whole grid wet at a level of 0 over a 2 m bed.
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    EXPECT_EQ(flow.iwet(i), 1);
    EXPECT_FLOAT_EQ(flow.h(i), 2.0f);
    // Exact equality is meant: the old level has to start as the same numbers, or the first step
    // would see a change of depth that never happened.
    EXPECT_EQ(flow.h1(i), flow.h(i));
  }
  for (int j = 1; j <= wall_faces.nwallfaces; ++j)
    EXPECT_EQ(flow.iwet(grid.cell2cell(wall_faces.wall_face(j), wall_faces.wall_cell(j))), 0);
  // The only walls are the outer edges of the 10 by 10 basin: 4 sides * 10 faces = 40.
  EXPECT_EQ(wall_faces.nwallfaces, 40);
}

TEST_F(FlowInit, SettingsThatChangeOtherSettings) {
  // Each row pairs extra cards with a check to run after init. The checks capture nothing, because
  // they read the global settings directly.
  struct Row {
    const char* cards;
    std::function<void()> check;
  } rows[] = {
      {"TEMPORAL_SCHEME THREE-LEVEL\nDURATION_RAMP 1\n",
       [] {
         const FLOW_CLOCK& c = flow_clock;
         EXPECT_EQ(c.TIME_ORDER, 2);
         // The weights of the second-order backward difference. They cancel for a steady value,
         // 1.5 - 2.0 + 0.5 = 0, so a field at rest yields no time derivative.
         EXPECT_FLOAT_EQ(c.TIME_COEF_NEW, 1.5f);
         EXPECT_FLOAT_EQ(c.TIME_COEF_OLD, 2.0f);
         EXPECT_FLOAT_EQ(c.TIME_COEF_OLDER, 0.5f);
         // No earlier level exists at the start of a run, so the older level has to be a copy of
         // the old one before the three-level scheme can use it.
         EXPECT_EQ(flow.u2.vec(), flow.u1.vec());
         EXPECT_EQ(flow.h2.vec(), flow.h1.vec());
         EXPECT_EQ(flow.p2.vec(), flow.p1.vec());
         // DURATION_RAMP is given in days: 86400 s / 60 s = 1440 steps. With such a long ramp the
         // factor starts at 0, not at the 1 of a one-step ramp.
         EXPECT_EQ(c.RAMP_STEPS, 1440);
         EXPECT_EQ(c.RAMP_FACTOR, 0.0f);
       }},
      {"USE_MIXING_TERMS OFF\n",
       [] { EXPECT_EQ(flow_settings.ADVECTION_SCHEME_CODE, 1); }},
      {"USE_MIXING_TERMS OFF\nADVECTION_SCHEME HLPA\n",
       [] { EXPECT_EQ(flow_settings.ADVECTION_SCHEME_CODE, 5); }},
      {"TURBULENCE_MODEL SUBGRID-WU\nEDDY_VISCOSITY_HORIZONTAL 0\n",
       [] { EXPECT_EQ(flow_settings.TURBULENCE_MODEL, 2); }},
      {"MATRIX_SOLVER ADI\n",
       [] {
         // ADI does not survive as the solver type here. It ends as type 4, as do SIP on the
         // telescoping grid and ICCG on the mesh in later tests, and the iteration limit follows
         // the type finally chosen.
         EXPECT_EQ(solver.SOLVER_TYPE, 4);
         EXPECT_EQ(flow_settings.HYDRO_MAX_ITERATIONS, 20);
       }},
      {"NUM_THREADS 2\n", [] { EXPECT_EQ(omp_get_max_threads(), std::min(2, omp_get_num_procs())); }},
      {"DRYING_DEPTH 0.1\nDRYING_DEPTH_ONE_CELL 0.5\n",
       [] {
         // 0.5 is also 5 times the drying depth of 0.1 m, so the card agrees with the value
         // derived when narrow channels are off.
         EXPECT_FLOAT_EQ(flow_settings.DRYING_DEPTH_ONE_CELL, 0.5f);
         EXPECT_FLOAT_EQ(flow_settings.MIN_DEPTH, 0.1f);
       }},
      {"NARROW_CHANNELS ON\nDRYING_DEPTH_ONE_CELL 0.5\n",
       [] { EXPECT_FLOAT_EQ(flow_settings.DRYING_DEPTH_ONE_CELL, 0.5f); }},
      {"WATER_DENSITY 998\n",
       [] {
         // 998 kg/m^3 is lighter than fresh water at the default 15 degrees, so no salinity fits
         // it and the result is held at the lower limit of 0.
         EXPECT_EQ(flow_settings.WATER_SALINITY, 0.0f);
         // The viscosity is still derived from temperature and salinity, so a salinity held in
         // range must also leave it finite.
         EXPECT_TRUE(std::isfinite(flow_settings.WATER_VISCOSITY_KINEMATIC));
       }},
  };
  // Each row starts from fresh state, so the cards of one row cannot leak into the next.
  for (const auto& r : rows) {
    TearDown();
    SetUp();
    make_basin(4, 3, 10.0f, flat(2.0f));
    // GoogleTest allows one stdout capture at a time, so each capture must be closed by
    // GetCapturedStdout before the next one begins. Here the text is dropped, since only the
    // settings matter.
    testing::internal::CaptureStdout();
    init(std::string("HYDRO_TIMESTEP 60\nDURATION_RUN 1\n") + r.cards);
    testing::internal::GetCapturedStdout();
    // Adds the cards of the row to the message of a failed check. The trace lasts until the end of
    // the loop body, so it covers the check below.
    SCOPED_TRACE(r.cards);
    r.check();
  }
  // "DRYING_DEPTH_ONE_CELL" is replaced without narrow channels.
  TearDown();
  SetUp();
  make_basin(4, 3, 10.0f, flat(2.0f));
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nDRYING_DEPTH_ONE_CELL 0.5\n");
  // Same card as in the NARROW_CHANNELS row, but without that switch the value is derived again: 5
  // * 0.05 = 0.25 m.
  EXPECT_FLOAT_EQ(flow_settings.DRYING_DEPTH_ONE_CELL, 0.25f);
  // A density below fresh water warns and keeps the salinity in range.
  TearDown();
  SetUp();
  make_basin(4, 3, 10.0f, flat(2.0f));
  testing::internal::CaptureStdout();
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nWATER_DENSITY 998\n");
  const std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_NE(screen.find("outside the densities of sea water"), std::string::npos);
}

TEST_F(FlowInit, SalinityFromDensity) {
  // Starts as false, so the first call must set it to true and the second must clear it again.
  bool reached = false;
  EXPECT_NEAR(FLOW_SALINITY_FROM_DENSITY(15.0f, 1025.0f, reached), 33.74f, 0.01f);
  EXPECT_TRUE(reached);
  // No salinity in range gives 1100 kg/m^3 at 15 degrees. The upper limit of 42 is returned
  // exactly, and reached tells the caller that the density was not met.
  EXPECT_EQ(FLOW_SALINITY_FROM_DENSITY(15.0f, 1100.0f, reached), 42.0f);
  EXPECT_FALSE(reached);
}

TEST_F(FlowInit, MixingLengthWallDistanceArray) {
  make_basin(4, 3, 10.0f, flat(2.0f));
  cards("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nTURBULENCE_MODEL MIXING-LENGTH\n");
  // This test calls FLOW_ALLOC without going through init, so the time order that decides whether
  // the older level is allocated is set by hand first.
  flow_clock.TIME_ORDER = 1;
  FLOW_ALLOC();
  ASSERT_EQ(flow.dwall.size(), static_cast<std::size_t>(grid_sizes.NCELLS_D));
  // A very large distance stands for no wall nearby until real distances are filled in.
  for (float d : flow.dwall.vec()) EXPECT_EQ(d, 1.0e8f);
  EXPECT_TRUE(flow.u2.empty());
  // Straight after allocation the whole array is wet, including the cells beyond the walls. Those
  // are dry only after a full init, as the default run above shows.
  for (int v : flow.iwet.vec()) EXPECT_EQ(v, 1);
}

TEST_F(FlowInit, CoriolisBetaPlaneAtTheEquator) {
  make_basin(3, 3, 100.0f, flat(2.0f));
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nCORIOLIS_APPROXIMATION BETA\n");
  // The latitude is 0 here, so the sine in the central value vanishes and the cosine in the
  // gradient is 1. That leaves the plain quotient tested below.
  EXPECT_EQ(flow_settings.CORIOLIS_F0, 0.0f);
  EXPECT_FLOAT_EQ(flow_settings.CORIOLIS_BETA, 0.00014544411f / 6371000.0f);
  // Rows 100 m apart about the mean row.
  EXPECT_FLOAT_EQ(flow.fcor(cell(0, 2)), 100.0f * flow_settings.CORIOLIS_BETA);
  EXPECT_NEAR(flow.fcor(cell(2, 1)), 0.0f, 1e-12f);
  TearDown();
  SetUp();
  make_basin(3, 3, 100.0f, flat(2.0f));
  // Must be set before init, which derives the Coriolis values from it. At 30 degrees the sine is
  // 0.5, so F0 is half of 0.00014544411.
  grid_settings.avg_latitude = 30.0f;
  init();
  EXPECT_NEAR(flow_settings.CORIOLIS_F0, 7.2722e-5f, 1e-8f);
  // Without the BETA card the parameter is uniform, so exact equality with the central value holds
  // over the whole array.
  for (float f : flow.fcor.vec()) EXPECT_EQ(f, flow_settings.CORIOLIS_F0);
}

TEST_F(FlowInit, CellLatitudesGiveTheMeanLatitude) {
  make_basin(3, 3, 100.0f, flat(2.0f));
  const std::string file = dir + "/lat_mp.h5";
  {
    int ierr = 0;
    hid_t f = -1, g = -1, props = -1;
    ASSERT_GE(XMDF_FILE_CREATE(file, f, true, ierr), 0);
    ASSERT_GE(XMDF_GENERIC_GROUP_CREATE(f, "Grid", g, ierr), 0);
    ASSERT_GE(XMDF_PROPS_GROUP_CREATE(g, props, ierr), 0);
    // One latitude for each of the 3 * 3 cells. Their sum is 126, so the mean is 126 / 9 = 14
    // degrees.
    const std::vector<float> lats = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    ASSERT_GE(XMDF_PROP_WRITE_FLOAT(props, "Lats", 9, lats, -1, ierr), 0);
    // The groups are closed from the inside out and the file last, all before init opens the same
    // file for reading.
    XMDF_GROUP_CLOSE(props, ierr);
    XMDF_GROUP_CLOSE(g, ierr);
    XMDF_FILE_CLOSE(f, ierr);
  }
  grid_settings.lat_file = file;
  grid_settings.lat_path = "Grid/PROPERTIES/Lats";
  // A deliberately different value: the mean of the cell latitudes must replace it.
  grid_settings.avg_latitude = 45.0f;
  init();
  EXPECT_FLOAT_EQ(grid_settings.avg_latitude, 14.0f);
  EXPECT_FLOAT_EQ(flow_settings.CORIOLIS_F0, 0.00014544411f * std::sin(14.0f * 0.017453292f));
}

TEST_F(FlowInit, TelescopingKeepsSkewnessAndLeavesTheFivePointSolvers) {
  make_tel(read_file(std::string(VRX_TEST_DATA) + "/grid_two_level.tel"));
  // The case only means something if the grid really has joint cells, so an unsuitable grid file
  // stops the test here.
  ASSERT_GT(grid_sizes.NCELLS_JOINT, 0);
  testing::internal::CaptureStdout();
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nMATRIX_SOLVER SIP\n");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(flow_settings.SKEWNESS_CORRECTION);
  EXPECT_EQ(solver.SOLVER_TYPE, 4);
  EXPECT_EQ(solver.SOLVER_ITERATIONS[1], 20);
}

TEST_F(FlowInit, MeshesDryOnlyIsolatedCells) {
  grid_settings.grid_file = dir + "/m.2dm";
  write_file(grid_settings.grid_file, read_file(std::string(VRX_TEST_DATA) + "/grid_tri_quad.2dm"));
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_2DM_READ();
  // The geometry is built from the nodes and elements just read, so the order of these two calls
  // matters.
  GEO_INIT();
  ASSERT_GT(grid_sizes.NCELLS_POLY, 0);
  testing::internal::CaptureStdout();
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nMATRIX_SOLVER ICCG\n");
  testing::internal::GetCapturedStdout();
  // No card asks for narrow channels. Initialisation switches them on for a mesh of polygonal
  // cells.
  EXPECT_TRUE(flow_settings.NARROW_CHANNELS);
  EXPECT_TRUE(flow_settings.SKEWNESS_CORRECTION);
  EXPECT_EQ(solver.SOLVER_TYPE, 4);
  for (int v : flow.iwetedge.vec()) EXPECT_EQ(v, 0);
}

// The second argument of EXPECT_FATAL is a pattern for the message of the run that stops, so dots
// in file names are escaped.
TEST_F(FlowInit, RefusedSettings) {
  make_basin(3, 3, 10.0f, flat(2.0f));
  EXPECT_FATAL(init("DURATION_RUN 1\n"), "Missing card: HYDRO_TIMESTEP");
  EXPECT_FATAL(init("HYDRO_TIMESTEP 60\n"),
               "Missing card: DURATION_RUN\n.*\n  Check VRX-Flow Card File: .*\\.vxcards");
  // A run shorter than one step ends before it begins.
  EXPECT_FATAL(init("HYDRO_TIMESTEP 60\n\nDURATION_RUN 1e-30\n"),
               "Invalid value for card: DURATION_RUN\n  The run .* is shorter than one time step .*line 3");
  EXPECT_FATAL(init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nSOLUTION_SCHEME EXPLICIT\n"),
               "Invalid value for card: SOLUTION_SCHEME.*Only the IMPLICIT solution scheme");
  EXPECT_FATAL(init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nBOTTOM_ROUGHNESS_METHOD LINEAR_FRICTION_COEFFICIENT\n"),
               "Linear bottom friction must be spatially constant");
}

// ---- whole runs -------------------------------------------------------------

std::string basin_cart(int n) {
  std::ostringstream s;
  s << "GRID_VERSION 1.0\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0.0 'm'\nGRID_ORIGIN_Y 0.0 'm'\n"
    << "GRID_NUMBER_CELLS_X " << n << "\nGRID_NUMBER_CELLS_Y " << n << "\n"
    << "GRID_RESOLUTION_X 20.0 m\nGRID_RESOLUTION_Y 20.0 m\nGRID_DEPTHS_BEGIN\n";
  // One depth per cell, and below one activity flag per cell, so both blocks have n * n entries:
  // 100 for n = 10.
  for (int i = 0; i < n * n; ++i) s << "  5.0\n";
  s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
  for (int i = 0; i < n * n; ++i) s << "  1\n";
  s << "GRID_ACTIVITY_END\n";
  return s.str();
}

struct RunOut {
  int code;
  std::string out, diag;
};

// Runs the real program in a fresh directory and returns its exit code, screen output and
// diagnostic file. Cards under test go in extra_cards; base_cards is replaced only to leave out a
// required card.
RunOut run_basin(const std::string& extra_cards, const std::string& base_cards =
                  "HYDRO_TIMESTEP 600 sec\nDURATION_RUN 1.0 hrs\n") {
  const std::string dir = make_temp_dir("flow_run");
  write_file(dir + "/basin.cart", basin_cart(10));
  write_file(dir + "/basin.vxcards",
             "GRID_FILE basin.cart\n" + base_cards + extra_cards + "END_PARAMETERS\n");
  const auto r = run_command(std::string(VRX2D_EXE) + " basin.vxcards", dir);
  return {r.exit_code, r.out, read_file(dir + "/VRX_DIAG.txt")};
}

// Compares whole lines, so indentation, column padding and trailing text must match exactly.
bool has_line(const std::string& text, const std::string& line) {
  for (const auto& l : lines_of(text))
    if (l == line) return true;
  return false;
}

TEST(FlowRun, DefaultHydrodynamicsBlock) {
  const RunOut r = run_basin("");
  ASSERT_EQ(r.code, 0) << r.out;
  const auto lines = lines_of(r.diag);
  const auto first = std::find(lines.begin(), lines.end(), "Hydrodynamics");
  ASSERT_NE(first, lines.end());
  const std::string threads = fmt_I(omp_get_num_procs(), 3);
  // The block must match line by line, in this order. Derived entries follow from the base cards:
  // the ramp is one step, 600 s / 3600 = 0.167 hours.
  const std::vector<std::string> expected = {
      "Hydrodynamics",
      "  Water Properties:",
      "    Temperature:                15.00 deg C",
      "    Salinity:                   35.00 ppt",
      "      Note: Used for constant viscosity and density if not specified",
      "    Density:                    1025.97 kg/m^3",
      "    Kinematic Viscosity:        1.181E-06 m^2/s",
      "  Timing",
      "    Simulation Start Time:         0-00-00 00:00:00 UTC",
      "    Hydrodynamic time step:      600.000 sec",
      "         Note: Same time step for sediment, morphology change and salinity",
      "    Simulation Duration:          1.000 hours",
      "    Ramp Duration:               0.167 hours",
      "  Wetting and Drying",
      "    Drying Depth:               0.050 m",
      "    Water Ponding:              OFF",
      "    Narrow Channels:            OFF",
      "  Coriolis Approximation:       F-PLANE",
      "    Average Latitude:            0.000 deg",
      "    Constant Value:             0.000E+00 1/s",
      "  Turbulence Model:             SUBGRID",
      "    Coefficients",
      "    Constant:                   1.000E-06",
      "    Current Bottom Shear:       0.067",
      "    Current Horizontal Shear:   0.200",
      "  Numerical Methods",
      "    Solution Scheme:            IMPLICIT",
      "    Temporal Scheme:            TWO-LEVEL",
      "    Advection Scheme:           EXPONENTIAL",
      "    Matrix Solver:              GMRES",
      "    Maximum Solver Iterations:   20",
      "    Pressure Iterations:         20",
      "    Velocity Iterations:          5",
      "    Pressure Relaxation:         1.000",
      "    Velocity Relaxation:         0.800",
      "    Pressure Max Residual:       1.00E-03",
      "    Pressure Target Residual:    1.00E-04",
      "    Pressure Min Residual:       1.00E-08",
      "    Velocity Max Residual:       1.00E-02",
      "    Velocity Target Residual:    1.00E-03",
      "    Velocity Min Residual:       1.00E-07",
      "    Water Level Max:             20.000 m",
      "    Velocity Max:                10.000 m/s",
      "    Skewness Correction:        OFF",
      "    Slope Limiter:              NONE",
      "    Spatial Derivative Scheme:  CBGG",
      "    Maximum Number of Threads:  " + threads,
  };
  // The extra line is the one with the number of threads used, read below. Asserting the length
  // first keeps the indexing inside the file.
  ASSERT_GE(lines.end() - first, static_cast<long>(expected.size()) + 1);
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(first[k], expected[k]) << k;
  EXPECT_EQ(first[-1], "");
  // Only the start of this line is compared, because the number after it depends on the machine. A
  // result of 0 from rfind means the line begins with the text.
  EXPECT_EQ(first[expected.size()].rfind("    Number of Threads used:     ", 0), 0u);
  // The friction block of the defaults.
  for (const char* l : {"  Bottom and Wall Friction", "    Dynamic bottom friction:    ON",
                        "    Wave-ripple method:         VAN_RIJN",
                        "    Current-ripple method:      SOULSBY", "      Ripple:                   1.00000",
                        "    Wall Friction:              ON", "    Wall Friction Factor:        1.000",
                        "    Bed-slope Friction Factor:  OFF"})
    EXPECT_TRUE(has_line(r.diag, l)) << l;
}

TEST(FlowRun, CardVariantsInTheSummaries) {
  const RunOut r = run_basin(
      "WATER_DENSITY 1025\nDURATION_RAMP 1\nTEMPORAL_SCHEME THREE-LEVEL\n"
      "MATRIX_SOLVER GAUSS-SEIDEL-SOR\nTURBULENCE_MODEL FALCONER\nNUM_THREADS 1\n"
      "ROUGHNESS_HEIGHT_CONSTANT 0.05 m\nWALL_FRICTION_FACTOR 0.5\nSLOPE_LIMITER BJV\n");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string& d = r.diag;
  const auto at = d.find("    Salinity:                ");
  ASSERT_NE(at, std::string::npos);
  // The label is 29 characters long and the number fills the next 8 columns. stof skips the
  // leading blanks.
  EXPECT_NEAR(std::stof(d.substr(at + 29, 8)), 33.74f, 0.01f);
  // Two values are printed in other units than their cards: a ramp of 1 day appears as 24 hours
  // and a roughness of 0.05 m as 50 mm.
  for (const char* l : {"    Ramp Duration:              24.000 hours",
                        "    Temporal Scheme:            THREE-LEVEL",
                        "    Implicit Weighting Factor:  1.000",
                        "    Matrix Solver:              GAUSS-SEIDEL-SOR",
                        "    SOR Constant:               1.800",
                        "  Turbulence Model:             FALCONER",
                        "    Number of Threads used:       1",
                        "    Constant Roughness Height: 50.000 mm",
                        "    Wall Friction Factor:        0.500",
                        "    Slope Limiter:              BJV",
                        "    Spatial Derivative Scheme:  CBGG"})
    EXPECT_TRUE(has_line(d, l)) << l;
  // This line belongs to the default turbulence model and must vanish for FALCONER. The dynamic
  // friction line, ON in the default run, must vanish with a constant roughness height.
  EXPECT_FALSE(has_line(d, "    Current Bottom Shear:       0.067"));
  EXPECT_EQ(d.find("Dynamic bottom friction"), std::string::npos);
}

TEST(FlowRun, BadControlFilesStopNamingTheCard) {
  const std::pair<std::string, std::string> cases[] = {
      {"HYDRO_TIMESTEP 0\n", "ERROR: Invalid time step:"},
      {"VELOCITY_RELAXATION 0\n", "ERROR: Invalid value for card: VELOCITY_RELAXATION"},
      {"DRYING_DEPTH 0\n", "ERROR: Invalid value for card: DRYING_DEPTH"},
      {"SOLUTION_SCHEME EXPLICIT\n", "ERROR: Invalid value for card: SOLUTION_SCHEME"},
      {"BOTTOM_ROUGHNESS_METHOD XYZ\n", "ERROR: Invalid bottom roughness method"},
      {"RIPPPLE_METHOD XYZ\n", "ERROR: Invalid wave ripple method"},
      {"BOTTOM_ROUGHNESS_METHOD LINEAR_FRICTION_COEFFICIENT\n",
       "ERROR: Linear bottom friction must be spatially constant"},
      {"GRAVITY abc\n", "ERROR: Invalid Card Specification:"},
  };
  for (const auto& [cards, msg] : cases) {
    // Each case is a run of its own. It must both return a failure code and leave the message in
    // the diagnostic file.
    const RunOut r = run_basin(cards);
    EXPECT_NE(r.code, 0) << cards;
    EXPECT_NE(r.diag.find(msg), std::string::npos) << cards << r.diag;
  }
  // Replaces the base cards, so that the time step is really absent and not just overridden.
  const RunOut no_step = run_basin("", "DURATION_RUN 1.0 hrs\n");
  EXPECT_NE(no_step.code, 0);
  EXPECT_NE(no_step.diag.find("ERROR: Missing card: HYDRO_TIMESTEP"), std::string::npos);
  const RunOut no_run = run_basin("", "HYDRO_TIMESTEP 600 sec\n");
  EXPECT_NE(no_run.code, 0);
  EXPECT_NE(no_run.diag.find("ERROR: Missing card: DURATION_RUN"), std::string::npos);
  const RunOut gravity = run_basin("GRAVITY abc\n");
  EXPECT_NE(gravity.diag.find("GRAVITY abc"), std::string::npos);
  EXPECT_NE(gravity.diag.find("line 4"), std::string::npos);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

class FlowSummary : public FlowTest {};

TEST_F(FlowSummary, ConditionalLines) {
  // The present strings often span several lines, so they also fix which lines follow each other.
  // The absent strings are short, so that any form of the line is caught.
  struct Row {
    const char* cards;
    std::vector<const char*> present, absent;
  } rows[] = {
      {"HYDRO_TIMESTEP 0.5\nDURATION_RUN 1\n",
       {"    Solution Scheme:            IMPLICIT\n\n WARNING: Extremely small time step for implicit scheme\n"},
       {}},
      {"HYDRO_TIMESTEP 1\nDURATION_RUN 1\nWATER_DENSITY 1025\nWATER_VISCOSITY_KINEMATIC 1e-6\n",
       {"    Kinematic Viscosity:        1.000E-06 m^2/s\n"},
       {"Salinity:", "Extremely small"}},
      {"HYDRO_TIMESTEP 1\nDURATION_RUN 1\nNARROW_CHANNELS ON\nDRYING_DEPTH_ONE_CELL 0.5\n",
       {"    Narrow Channels:            ON\n    One-cell Drying Depth:    0.500 m\n"
        "    Two-cell Drying Depth:    0.100 m\n"},
       {}},
      {"HYDRO_TIMESTEP 1\nDURATION_RUN 1\nCORIOLIS_APPROXIMATION BETA\nMATRIX_SOLVER HYBRID\n",
       {"  Coriolis Approximation:       BETA-PLANE\n", "    Central Value:               0.000E+00 1/s\n",
        "    SOR Constant:               1.800\n"},
       {}},
      {"HYDRO_TIMESTEP 1\nDURATION_RUN 1\nTURBULENCE_MODEL PARABOLIC\nSTARTING_DATE_TIME 2010-01-15 06:30:00\n",
       {"    Current Bottom Shear:       0.067\n  Numerical Methods\n",
        "    Simulation Start Time:      2010-01-15 06:30:00 UTC\n"},
       {"Horizontal Shear"}},
  };
  // The first two rows bracket the time step warning: 0.5 s gives it, 1 s does not. The second row
  // also shows that the salinity line goes once both density and viscosity are given.
  for (const auto& r : rows) {
    TearDown();
    SetUp();
    make_basin(3, 3, 10.0f, [](int, int) { return 2.0f; });
    testing::internal::CaptureStdout();
    init(r.cards);
    testing::internal::GetCapturedStdout();
    // A second capture, so that the text searched holds only the summary and nothing that init
    // printed.
    testing::internal::CaptureStdout();
    FLOW_SUMMARY();
    const std::string s = testing::internal::GetCapturedStdout();
    for (const char* p : r.present) EXPECT_NE(s.find(p), std::string::npos) << r.cards << "|" << p << "\n" << s;
    for (const char* a : r.absent) EXPECT_EQ(s.find(a), std::string::npos) << r.cards << "|" << a;
  }
  // Waves: the wave lines.
  flow_hooks.run_mode = [] { return 3; };
  testing::internal::CaptureStdout();
  FLOW_SUMMARY();
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("  Wave Mass Flux:               OFF\n"), std::string::npos);
  EXPECT_NE(s.find("    Wave Bottom Shear:          0.500\n    Wave Breaking:              0.100\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vrx::test
