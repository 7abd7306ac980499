// Sediment inflow series: read at set-up from the groups of flux cell-string
// cards and of flow boundaries, with their bad forms stopped; evaluated every
// step in time with the ramp, held past their end, and delivered through the
// wet inflow faces; and in a whole run, the two rate lines of every step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/run_files.h"
#include "boundary/boundary_data.h"
#include "coupling/steering.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "flow/flow_imp.h"
#include "program/flow_run.h"
#include "program/flow_setup.h"
#include "sediment/sed_balance.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_inflow.h"
#include "sediment/sediment.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

using uz = std::size_t;

const int kInflowNx = 6, kInflowNy = 3;

// A 6 x 3 grid of 10 m cells, 2 m deep; full cell 1 (the south-west corner)
// inactive, so active ids run one behind the full ids.
std::string grid_text() {
  std::string s = test::cart_text(kInflowNx, kInflowNy, 10.0, 2.0);
  s += "GRID_ACTIVITY_BEGIN\n0\n";
  for (int i = 2; i <= kInflowNx * kInflowNy; ++i) s += "1\n";
  return s + "GRID_ACTIVITY_END\n";
}

// One group of a series file: times, the total or per-class rates, cells.
struct Group {
  std::string path;
  std::vector<float> times, total;
  std::vector<std::vector<float>> classes;
  std::vector<int> cells;
};

void write_series(const std::string& file, const std::vector<Group>& groups) {
  const hid_t f = test::h5_create_xmdf(file);
  for (const Group& g : groups) {
    const hid_t h = test::h5_group(f, g.path);
    if (!g.times.empty()) test::h5_floats(h, "Sed_Times", g.times);
    if (!g.total.empty()) test::h5_floats(h, "Sediment", g.total);
    for (std::size_t k = 0; k < g.classes.size(); ++k)
      if (!g.classes[k].empty()) test::h5_floats(h, "Sediment_" + std::to_string(k + 1), g.classes[k]);
    if (!g.cells.empty()) test::h5_ints(h, "Cells", g.cells);
    H5Gclose(h);
  }
  H5Fclose(f);
}

const char* kThreeClasses =
    "MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nBED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n"
    "  SIZE_CLASS_FRACTIONS 3 0.2 0.3 0.5\nBED_LAYER_END\n";

class SedInflow : public ::testing::Test {
 protected:
  std::string dir;
  void TearDown() override { diag_file_data = DIAG_FILE{}; }
  // Writes the case: the grid with a flow-rate boundary on the west column
  // (its group "Cellstrings/West" in bnd.h5, with the west group's series
  // when given) and a water-level boundary on the east column, the cards,
  // and the groups of flux.h5.
  void write_case(const Group& west, const std::string& cards, const std::vector<Group>& flux) {
    dir = test::make_temp_dir("sedinflow");
    test::write_file(dir + "/g.cart", grid_text());
    Group w = west;
    w.path = "Cellstrings/West";
    w.cells = {7, 13};
    Group e;
    e.path = "Cellstrings/East";
    e.cells = {6, 12, 18};
    write_series(dir + "/bnd.h5", {w, e});
    if (!flux.empty()) write_series(dir + "/flux.h5", flux);
    test::write_file(dir + "/case.vxcards",
                     "GRID_FILE g.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\n"
                     "MANNINGS_N_CONSTANT 0.025\nCALC_SEDIMENT_TRANSPORT ON\n" +
                         cards +
                         "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"Cellstrings/West\"\n  FLUX_BEGIN\n"
                         "    FLUX_VALUE 20.0 m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n"
                         "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"Cellstrings/East\"\n  WSE_BEGIN\n"
                         "    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n");
  }
  // The case set up in this process through the program's set-up; the
  // set-up's screen lines.
  std::string setup(const Group& west, const std::string& cards, const std::vector<Group>& flux = {}) {
    write_case(west, cards, flux);
    return setup_written();
  }
  // The case written in dir (case.vxcards) set up through the program's
  // set-up; the set-up's screen lines.
  std::string setup_written() {
    run_files = RUN_FILES{};
    run_files.flow_path = dir + "/";
    run_files.flow_base = "case";
    run_files.control_file = dir + "/case.vxcards";
    run_files.mp_file = dir + "/case_mp.h5";
    diag_file_data = DIAG_FILE{};
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
    STEERING_DEFAULTS();
    steering.run_mode = 2;
    // The class and layer records and the cell-string paths outlive the
    // settings' defaults.
    sed_layers.clear();
    sed_sizeclasses.clear();
    sed_params.SED_FLUX_PATHS.clear();
    sed_params.SED_SOURCE_PATHS.clear();
    testing::internal::CaptureStdout();
    FLOW_SETUP();
    return testing::internal::GetCapturedStdout();
  }
  // A flow along +x of unit discharge q through every x face, every cell wet.
  static void flow_along_x(float q) {
    FLOW_STATE& f = flow;
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      f.h(uz(i)) = 2.0f;
      f.iwet(uz(i)) = 1;
    }
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      f.u(uz(i)) = q / 2.0f;
      f.v(uz(i)) = 0.0f;
      f.uv(uz(i)) = q / 2.0f;
      for (int k = 1; k <= grid.ncface(uz(i)); ++k) f.flux(uz(k), uz(i)) = q * grid.dsx(uz(k), uz(i));
    }
  }
  // Runs SED_INFLOW_CHECK at time t with ramp r; its screen lines.
  static std::string check(float t, float r) {
    flow_clock.TIME_HOURS = t;
    flow_clock.RAMP_FACTOR = r;
    testing::internal::CaptureStdout();
    SED_INFLOW_CHECK();
    return testing::internal::GetCapturedStdout();
  }
  // Sediment delivered through the wet inflow faces of flux record r, kg/s
  // per class: the ghost's concentration times the inflow.
  static double delivered(int r, int k) {
    const SED_BC_TYPE& b = sed_bc.flux[uz(r - 1)];
    double q = 0.0;
    for (int j = 1; j <= b.ncells; ++j) {
      const uz i = uz(b.cells(uz(j))), m = uz(b.faces(uz(j)));
      const uz g = uz(grid.cell2cell(m, i));
      if (flow.flux(m, i) < 0.0f && flow.iwet(i) == 1)
        q += double(sed_cell.pbk[0](i, uz(k)) * sed_cell.CtstarP(g, uz(k))) * -flow.flux(m, i);
    }
    return q;
  }
};

// The number after a label in a line of the output.
double value_after(const std::string& out, const std::string& label, std::size_t from = 0) {
  const std::size_t at = out.find(label, from);
  return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + label.size()));
}

// Series of flow boundaries: a total gives kind 1, per-class datasets kind
// 2 (also where "Sediment" has the wrong length); the boundary's cells and
// faces are taken over.
TEST_F(SedInflow, FlowBoundaryGroupsGiveTheirSeries) {
  const std::vector<float> t5 = {0, 1, 2, 3, 4};
  setup({"", t5, {1, 2, 3, 4, 5}, {}, {}}, "CONSTANT_GRAIN_SIZE 0.2 mm\n");
  ASSERT_EQ(sed_params.SED_FLUX_COUNT, 1);
  ASSERT_EQ(sed_bc.flux.size(), 1u);
  const SED_BC_TYPE& r = sed_bc.flux[0];
  EXPECT_EQ(r.kind, SED_BC_FLUX_TOTAL);
  EXPECT_EQ(r.ntimes, 5);
  EXPECT_EQ(r.itime, 0);
  EXPECT_FLOAT_EQ(r.rates(5, 1), 5.0f);
  EXPECT_EQ(r.cells.vec(), bnd.bcflux[0].cells.vec());
  EXPECT_EQ(r.faces.vec(), bnd.bcflux[0].faces.vec());
  EXPECT_EQ(sed_params.SED_BOUND_COUNT, 1);
  EXPECT_EQ(sed_bc.rate.n1(), 1u);

  for (const std::vector<float>& total : {std::vector<float>{}, std::vector<float>{9, 9, 9, 9}}) {
    setup({"", t5, total, {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {3, 3, 3, 3, 4}}, {}}, kThreeClasses);
    ASSERT_EQ(sed_bc.flux.size(), 1u);
    EXPECT_EQ(sed_bc.flux[0].kind, SED_BC_FLUX_CLASSES);
    EXPECT_FLOAT_EQ(sed_bc.flux[0].rates(5, 3), 4.0f);
    EXPECT_FLOAT_EQ(sed_bc.flux[0].rates(1, 2), 2.0f);
  }
  // No series in either group: no record.
  setup({}, "CONSTANT_GRAIN_SIZE 0.2 mm\n");
  EXPECT_EQ(sed_params.SED_FLUX_COUNT, 0);
}

// A card entry's "Cells" are full-grid ids: on a grid whose first cell is
// inactive they land on the active cells one number lower, each with its
// face to the ghost on the east side (the corners too).
TEST_F(SedInflow, CardEntryCellsAreFullIdsWithTheirOpenFaces) {
  Group g{"Flux/East", {0, 10}, {1, 1}, {}, {6, 12, 18}};
  setup({}, "CONSTANT_GRAIN_SIZE 0.2 mm\nSEDIMENT_FLUX_CELLSTRING flux.h5 \"Flux/East\"\n", {g});
  ASSERT_EQ(sed_bc.flux.size(), 1u);
  const SED_BC_TYPE& r = sed_bc.flux[0];
  ASSERT_EQ(r.ncells, 3);
  for (int j = 1; j <= 3; ++j) {
    const int i = r.cells(uz(j)), k = r.faces(uz(j));
    EXPECT_EQ(grid.CELL_ACT2FULL(uz(i)), g.cells[uz(j - 1)]);
    EXPECT_EQ(i, g.cells[uz(j - 1)] - 1);
    EXPECT_GT(grid.cell2cell(uz(k), uz(i)), grid_sizes.NCELLS);
    EXPECT_FLOAT_EQ(grid.fnx(uz(k), uz(i)), 1.0f) << "cell " << g.cells[uz(j - 1)];
  }
  EXPECT_EQ(r.path, "Flux/East");
}

// Bad series and cells stop the run at set-up, exit status 1, with a message
// naming the file, the group and what is wrong.
TEST_F(SedInflow, BadSeriesStopTheSetUp) {
  const std::string one = "CONSTANT_GRAIN_SIZE 0.2 mm\n";
  const std::string card = "SEDIMENT_FLUX_CELLSTRING flux.h5 \"Flux/A\"\n";
  const struct {
    Group west;
    std::string cards;
    std::vector<Group> flux;
    std::string message;
  } cases[] = {
      // Class 2 of three missing.
      {{"", {0, 1}, {}, {{1, 1}, {}, {1, 1}}, {}}, kThreeClasses, {},
       "Invalid input format for sediment boundary condition[^\n]*\n  File: [^\n]*bnd.h5\n  Group: Cellstrings/West\n"
       "  Neither \"Sediment\" nor \"Sediment_2\""},
      {{"", {0, 1, 1}, {1, 1, 1}, {}, {}}, one, {}, "Times do not increase at sample 3"},
      {{"", {0}, {1}, {}, {}}, one, {}, "A series needs at least two times"},
      {{"", {0, 1}, {1, -2}, {}, {}}, one, {}, "\"Sediment\" at sample 2: -2.0 is not a rate of 0 kg/s or more"},
      {{"", {0, 1}, {}, {{1, 1}, {1, NAN}, {1, 1}}, {}}, kThreeClasses, {}, "\"Sediment_2\" at sample 2: NaN"},
      {{}, one + card, {{"Flux/A", {0, 1}, {1, 1}, {}, {1, 7}}}, "Cell 1 is inactive"},
      {{}, one + card, {{"Flux/A", {0, 1}, {1, 1}, {}, {7, 99}}}, "Cell 99 is not on the grid"},
      {{}, one + card, {{"Flux/A", {0, 1}, {1, 1}, {}, {8}}}, "Cell 8 has no open face"},
      {{}, one + card, {{"Flux/A", {}, {1, 1}, {}, {7}}}, "No \"Sed_Times\" in the group"},
      {{}, one + card, {{"Flux/A", {0, 1}, {1, 1}, {}, {}}}, "No \"Cells\" in the group"},
      {{}, one + card, {{"Flux/B", {0, 1}, {1, 1}, {}, {7}}}, "Group: Flux/A\n  The group does not open"},
      {{}, one + card, {}, "ERROR:  Could not find sediment boundary flux file: [^\n]*flux.h5"},
      {{}, one + "SEDIMENT_SOURCE_CELLSTRING flux.h5 \"Flux/A\"\n", {{"Flux/A", {0, 1}, {}, {}, {7}}},
       "Invalid input format for sediment source"},
  };
  for (const auto& c : cases) {
    write_case(c.west, c.cards, c.flux);
    const test::RunResult r = test::run_case(dir, "case", 1);
    EXPECT_EQ(r.exit_code, 1) << c.message << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.message))) << c.message << "\n" << r.out;
    EXPECT_EQ(r.out.find("START OF SIMULATION"), std::string::npos) << c.message;
  }
}

// Sources are read, and a warning says they act on nothing.
TEST_F(SedInflow, SourcesAreReadButNotApplied) {
  const std::string out = setup({}, "CONSTANT_GRAIN_SIZE 0.2 mm\nSEDIMENT_SOURCE_CELLSTRING flux.h5 \"Src/A\"\n",
                                {{"Src/A", {0, 1}, {}, {{1, 1}}, {8, 9}}});
  EXPECT_NE(out.find("WARNING: Sediment sources are read but not applied\n  Sources: 1\n"), std::string::npos) << out;
  ASSERT_EQ(sed_bc.source.size(), 1u);
  EXPECT_EQ(sed_bc.source[0].kind, SED_BC_SOURCE_CLASSES);
  EXPECT_EQ(sed_bc.source[0].cells(2), 8);
  EXPECT_EQ(sed_params.SED_FLUX_COUNT, 0);
  EXPECT_EQ(sed_params.SED_BOUND_COUNT, 1);
}

// The series 0, 10, 10 kg/s at 0, 1 and 10 h: at 0.5 h half of 10 times
// the ramp; at a sample time its value; past the end the last value, with
// one warning; the faces together deliver what the lines report.
TEST_F(SedInflow, SeriesFollowsTimeAndRampAndHoldsItsEnd) {
  setup({"", {0, 1, 10}, {0, 10, 10}, {}, {}}, "CONSTANT_GRAIN_SIZE 0.2 mm\n");
  flow_along_x(1.0f);
  const CELLSTRING_TYPE& west = bnd.cellstrings[0];
  flow.flux(uz(west.faces(2)), uz(west.cells(2))) *= 3.0f;  // uneven inflow
  const struct {
    float t, ramp, rate;
  } rows[] = {{0.5f, 0.6f, 3.0f}, {0.5f, 1.0f, 5.0f}, {1.0f, 1.0f, 10.0f}, {5.5f, 1.0f, 10.0f},
              {12.0f, 1.0f, 10.0f}, {13.0f, 1.0f, 10.0f}};
  std::string all;
  for (const auto& r : rows) {
    const std::string out = check(r.t, r.ramp);
    all += out;
    const double specified = value_after(out, "Specified Total Inflow Sediment Transport Rate: ");
    const double calc = value_after(out, "Calculated Total Inflow Sediment Transport Rate: ");
    EXPECT_NEAR(specified, r.rate, 1.0e-5 * r.rate) << r.t << out;
    EXPECT_NEAR(calc, specified, 1.0e-5 * specified) << r.t << out;
    EXPECT_NEAR(delivered(1, 1), r.rate, 1.0e-5 * r.rate) << r.t;
    EXPECT_NE(out.find(" kg/sec\n"), std::string::npos) << out;
  }
  std::size_t warnings = 0;
  for (std::size_t at = all.find("WARNING: Time outside the sediment inflow series"); at != std::string::npos;
       at = all.find("WARNING: Time outside the sediment inflow series", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << all;
  // The index only moves forward.
  EXPECT_EQ(sed_bc.flux[0].itime, 3);

  // No wet inflow face: nothing delivered, and the line says so.
  for (int j = 1; j <= west.ncells; ++j) flow.iwet(uz(west.cells(uz(j)))) = 0;
  const std::string dry = check(13.0f, 1.0f);
  EXPECT_EQ(value_after(dry, "Calculated Total Inflow Sediment Transport Rate: "), 0.0) << dry;
}

// A total over three classes is shared by the boundary cells' mean surface
// fractions; rates per class are taken as given.
TEST_F(SedInflow, ClassesShareATotalByTheSurfaceFractions) {
  setup({"", {0, 10}, {6, 6}, {}, {}}, kThreeClasses);
  flow_along_x(0.5f);
  const CELLSTRING_TYPE& west = bnd.cellstrings[0];
  sed_cell.pbk1(uz(west.cells(1)), 1) = 0.4f;
  sed_cell.pbk1(uz(west.cells(1)), 3) = 0.3f;  // (0.4, 0.3, 0.3) and (0.2, 0.3, 0.5)
  const std::string out = check(2.0f, 1.0f);
  const double share[] = {0.3, 0.3, 0.4};
  double sum = 0.0;
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(sed_bc.rate(1, uz(k)), 6.0 * share[k - 1], 1.0e-5) << k;
    EXPECT_NEAR(delivered(1, k), 6.0 * share[k - 1], 1.0e-5) << k;
    sum += delivered(1, k);
  }
  EXPECT_NEAR(value_after(out, "Calculated Total Inflow Sediment Transport Rate: "), sum, 1.0e-5);
}

// The balance of a step set by hand on the open grid, with a morphological
// factor of 10: sediment entering through the west boundary is a negative
// efflux, the bed terms count ten times and the balance takes a tenth of
// them; the table line for line, and a second call adds up.
TEST_F(SedInflow, BalanceOfAStepWithInflowAndAFactor) {
  setup({}, "CONSTANT_GRAIN_SIZE 0.2 mm\nMORPH_ACCEL_FACTOR 10\nGLOBAL_SEDIMENT_BALANCE ON\n");
  flow_along_x(1.0f);
  SED_CELL_DATA& c = sed_cell;
  flow_clock.HYDRO_TIMESTEP = 60.0f;
  flow_clock.TIME_ORDER = 1;
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    flow.h1(uz(i)) = 2.0f;
    c.Ctk(uz(i), 1) = c.Ctk1(uz(i), 1) = 0.0f;
    c.btk(uz(i), 1) = c.btk1(uz(i), 1) = 0.5f;
    c.dzb(uz(i)) = 0.0f;
  }
  // Cell 3 (full 4) holds 0.53 kg/m^3 more; cell 1 (full 2) lost 2^-12 m
  // of bed, cell 2 gained 2^-14 m; the west ghosts hold 0.265 kg/m^3.
  c.Ctk(3, 1) = 0.53f;
  const float down = -1.0f / 4096.0f, up = 1.0f / 16384.0f;
  c.dzb(1) = down;
  c.dzb(2) = up;
  grid.zb(1) += down;
  grid.zb(2) += up;
  const CELLSTRING_TYPE& west = bnd.cellstrings[0];
  for (int j = 1; j <= west.ncells; ++j)
    c.Ctk(uz(grid.cell2cell(uz(west.faces(uz(j))), uz(west.cells(uz(j))))), 1) = 0.265f;
  // The cells' centres move at 0.3 m/s while the faces pass 1 m^2/s: the
  // boundary term is what the faces pass, as the concentration solve forms it.
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) flow.u(uz(i)) = 0.3f;
  Array1<float> column(uz(grid_sizes.NCELLS_D), 0.0f);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) column(uz(i)) = c.Ctk(uz(i), 1);
  sed_step.efflux.assign(1, SED_BOUNDARY_EFFLUX(column));
  testing::internal::CaptureStdout();
  SED_BALANCE_REPORT();
  const std::string out = testing::internal::GetCapturedStdout();
  // Storage 100 m^2 2 m 0.53/0.5 / 2650 = 0.08 m^3; inflow through 2 faces
  // of 10 m passing 1 m^2/s, 60 s, 0.265 kg/m^3: 0.12 m^3; bed 100 m^2
  // 0.6 (-2^-12, 2^-14).
  const double bulk = sed_params.ONE_MINUS_POROSITY;  // 0.6 in 4 bytes
  const double ero = 100.0 * bulk * down, dep = 100.0 * bulk * up, bal = (ero + dep) / 10.0 - 0.12 + 0.08;
  const SED_BALANCE_TYPE& b = sedbal.cur[0];
  EXPECT_NEAR(b.storage, 0.08, 1.0e-8);
  EXPECT_NEAR(b.efflux, -0.12, 1.0e-8);
  EXPECT_DOUBLE_EQ(b.erosion, ero);
  EXPECT_DOUBLE_EQ(b.deposition, dep);
  EXPECT_NEAR(b.balance, bal, 1.0e-8);
  EXPECT_NEAR(b.error, 100.0 * bal / (dep - ero + 0.2), 1.0e-5);
  const std::vector<std::string> lines = {
      " Sediment Balance Volumes, m^3 (Including Morphologic Acceleration Factor)",
      "                 Storage, Net Efflux, Erosion, Deposition, Balance, % Error ",
      " Current         8.00E-02 -1.20E-01 -1.46E-02  3.66E-03 -4.11E-02 -1.88E+01",
      " Cumulative      8.00E-02 -1.20E-01 -1.46E-02  3.66E-03 -4.11E-02 -1.88E+01",
      " Net             8.00E-02 -1.20E-01 -1.46E-02  3.66E-03 -4.11E-02 -1.88E+01"};
  const auto got = test::lines_of(out);
  std::size_t at = 0;
  while (at < got.size() && got[at] != lines[0]) ++at;
  ASSERT_LE(at + lines.size(), got.size()) << out;
  for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(got[at + k], lines[k]) << out;
  EXPECT_NE(test::read_file(dir + "/VRX_DIAG.txt").find(lines[4]), std::string::npos);
  // A second step alike: the cumulative terms double, the net bed does not.
  testing::internal::CaptureStdout();
  SED_BALANCE_REPORT();
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(sedbal.cum[0].efflux, 2.0 * b.efflux);
  EXPECT_DOUBLE_EQ(sedbal.cum[0].erosion, 2.0 * ero);
  EXPECT_DOUBLE_EQ(sedbal.net[0].erosion, ero);
  EXPECT_NEAR(sedbal.net[0].balance, (ero + dep) / 10.0 - 0.24 + 0.08, 1.0e-7);
  // An outflow face passes its cell's concentration (the ghost's is not
  // read): 0.53 kg/m^3 in cell 5 (full 6), on the east boundary, leaves
  // with 10 m^3/s, as much as the west faces bring in.
  column(5) = 0.53f;
  for (int j = 1; j <= bnd.cellstrings[1].ncells; ++j)
    column(uz(grid.cell2cell(uz(bnd.cellstrings[1].faces(uz(j))), uz(bnd.cellstrings[1].cells(uz(j)))))) = 7.0f;
  EXPECT_NEAR(SED_BOUNDARY_EFFLUX(column), 0.0, 1.0e-8);
}

// Sand of every class in the model, kg: in suspension in the wet cells and
// in the bed above where it started (zb0, by cell), with the porosity.
double sand_in_the_model(const std::vector<float>& zb0) {
  const SED_PARAMS& p = sed_params;
  double m = 0.0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    const uz I = uz(i);
    const double a = grid.areap(I);
    m += a * (double(grid.zb(I)) - double(zb0[I - 1])) * p.SEDIMENT_DENSITY * p.ONE_MINUS_POROSITY /
         std::max(p.MORPH_ACCEL_FACTOR, 1.0f);
    if (flow.iwet(I) == 0) continue;
    for (int k = 1; k <= p.nsed; ++k)
      m += a * flow.h(I) * sed_cell.Ctk(I, uz(k)) / sed_cell.btk(I, uz(k));
  }
  return m;
}

void no_call() {}

// SEDIMENT_INFLOW_BC INFLOW_RATE brings its rate once, however many classes
// the bed has: a river of 5 m^3/s enters a channel of 16 x 2 cells of 40 m,
// 2 m deep, whose east half is a settling basin 8 m deep closed at its end,
// so that all the sand that enters stays, in the bed or in suspension. Over
// an hour of 60 s steps (or of 600 s) the sand in the model grows by
// 1 kg/s; a class absent from the bed's surface brings none. (Each class
// brought the whole rate: 2 and 3 kg/s with two and three classes.)
TEST_F(SedInflow, InflowRateBringsItsTotalOnceWhateverTheClasses) {
  const struct {
    const char* name;
    std::string bed;
    int dt;
    int absent;  // the class the bed lacks, 0: none
  } cases[] = {
      {"one size", "CONSTANT_GRAIN_SIZE 0.2 mm\n", 60, 0},
      {"two classes", "MULTIPLE_GRAIN_SIZES 2 0.1 0.3\nBED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n"
                      "  SIZE_CLASS_FRACTIONS 2 0.4 0.6\nBED_LAYER_END\n", 60, 0},
      {"three classes", kThreeClasses, 60, 0},
      {"three classes, dt 600", kThreeClasses, 600, 0},
      {"three classes, the coarse one absent",
       "MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nBED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n"
       "  SIZE_CLASS_FRACTIONS 3 0.5 0.5 0\nBED_LAYER_END\n", 60, 3},
  };
  const int nx = 16, ny = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir = test::make_temp_dir("sedinflow_rate");
    test::write_file(dir + "/g.cart", test::cart_text(nx, ny, 40.0, [](int ix, int) { return ix < 8 ? 2.0 : 8.0; }));
    test::write_file(dir + "/g.bid", test::bid_text({test::column_ids(nx, ny, 0)}));
    test::write_file(dir + "/case.vxcards",
                     "GRID_FILE g.cart\nHYDRO_TIMESTEP " + std::to_string(c.dt) +
                         " sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\n"
                         "CALC_SEDIMENT_TRANSPORT ON\n" +
                         c.bed +
                         "SEDIMENT_INFLOW_BC INFLOW_RATE\nSEDIMENT_INFLOW_TRANSPORT_RATE 1.0\n"
                         "BOUNDARY_BEGIN\n  CELLSTRING g.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 5.0 m^3/s/boundary\n"
                         "  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n");
    setup_written();
    const std::vector<float> zb0 = grid.zb.vec();
    const double before = sand_in_the_model(zb0);
    const FLOW_STEP_CALLS_TYPE calls = {no_call, FLOW_IMP, SED_IMP, no_call, no_call,
                                        no_call, no_call,  no_call, FLOW_UPDATE};
    testing::internal::CaptureStdout();
    RUN_START_REPORT();
    FLOW_TIME_LOOP(calls);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(flow_clock.TIME_HOURS, 1.0, 1.0e-4);
    const double in = sand_in_the_model(zb0) - before;
    EXPECT_NEAR(in / 3600.0, 1.0, 2.0e-3) << in << " kg in an hour";
    if (c.absent > 0) {
      // Of the class the bed lacks, no more than rounding's traces.
      float load = 0.0f, surface = 0.0f;
      for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
        load = std::max(load, sed_cell.Ctk(uz(i), uz(c.absent)));
        surface = std::max(surface, sed_cell.pbk[0](uz(i), uz(c.absent)));
      }
      EXPECT_LT(load, 1.0e-12f) << "kg/m^3";
      EXPECT_LT(surface, 1.0e-12f);
      std::printf("  the absent class: at most %.3g kg/m^3, a surface fraction of %.3g\n", load, surface);
    }
    std::printf("INFLOW_RATE 1 kg/s, %s: %.4f kg/s entered\n", c.name, in / 3600.0);
  }
}

// A whole run of 12 h on the series 0, 10, 10 kg/s at 0, 1 and 10 h: every
// step reports the specified and the delivered total alike, the rate holds
// at 10 after the series ends, with one warning.
TEST_F(SedInflow, RunReportsItsInflowEveryStep) {
  write_case({"", {0, 1, 10}, {0, 10, 10}, {}, {}}, "CONSTANT_GRAIN_SIZE 0.2 mm\n", {});
  std::string cards = test::read_file(dir + "/case.vxcards");
  cards.replace(cards.find("HYDRO_TIMESTEP 60 sec"), 21, "HYDRO_TIMESTEP 600 sec");
  cards.replace(cards.find("DURATION_RUN 1 hrs"), 18, "DURATION_RUN 12 hrs");
  test::write_file(dir + "/case.vxcards", cards);
  const test::RunResult r = test::run_case(dir, "case", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  const std::string specified = "Specified Total Inflow Sediment Transport Rate: ";
  const std::string calc = "Calculated Total Inflow Sediment Transport Rate: ";
  std::size_t steps = 0;
  double last = 0.0;
  for (std::size_t at = r.out.find(specified); at != std::string::npos; at = r.out.find(specified, at + 1)) {
    ++steps;
    last = value_after(r.out, specified, at);
    const std::size_t c = r.out.find(calc, at);
    ASSERT_NE(c, std::string::npos);
    EXPECT_NEAR(value_after(r.out, calc, c), last, 1.0e-5 * std::max(last, 1.0e-3)) << r.out.substr(at, 200);
  }
  EXPECT_EQ(steps, 72u);
  EXPECT_NEAR(last, 10.0, 1.0e-5);
  std::size_t warnings = 0;
  for (std::size_t at = r.out.find("WARNING: Time outside the sediment inflow series"); at != std::string::npos;
       at = r.out.find("WARNING: Time outside the sediment inflow series", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u);
  EXPECT_NE(test::read_file(dir + "/VRX_DIAG.txt").find(calc), std::string::npos);
}

}  // namespace
}  // namespace vrx
