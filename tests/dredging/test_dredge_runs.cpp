// Dredging in runs: the module driven as a run drives it (the set-up from a
// control file and grid on disk, then the time loop calling the dredging
// step after every flow step), checked for the volume balance; and the
// program itself with a dredging block.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "coupling/steering.h"
#include "dredging/dredge_test_util.h"
#include "dredging/dredging.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "program/flow_run.h"
#include "program/flow_setup.h"

namespace vrx {
namespace {

// A 20 x 20 basin of 10 m cells, bed at -2 m: a 4 x 4 source area dredged
// to 5 m (4800 m^3 above it), placement area 1 (3 x 3) and area 2 (6 x 6)
// with their beds at -8 m, area 1 with a thickness limit of 1 m.
constexpr int kN = 20;
bool in_source(int ix, int iy) { return ix >= 2 && ix <= 5 && iy >= 2 && iy <= 5; }
bool in_area1(int ix, int iy) { return ix >= 12 && ix <= 14 && iy >= 2 && iy <= 4; }
bool in_area2(int ix, int iy) { return ix >= 10 && ix <= 15 && iy >= 10 && iy <= 15; }
int full_id(int ix, int iy) { return ix + 1 + kN * iy; }

void write_basin(const std::string& dir, const std::string& distribution, const std::string& extra = "") {
  test::write_file(dir + "/basin.cart", test::dredge_cart_text(kN, kN, 10.0, [](int ix, int iy) {
                     return in_area1(ix, iy) || in_area2(ix, iy) ? 8.0 : 2.0;
                   }));
  test::write_area_datasets(dir + "/areas.h5",
                            {{"Datasets/Source", test::area_values(kN, kN, in_source, 5.0f)},
                             {"Datasets/Area1", test::area_values(kN, kN, in_area1, 1.0f, 0.0f)},
                             {"Datasets/Area2", test::area_values(kN, kN, in_area2, 1.0f)}});
  std::ostringstream c;
  c << "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 3 hrs\nDURATION_RAMP 0.5 hrs\n"
    << "MANNINGS_N_CONSTANT 0.025\n" << extra
    << "DREDGE_UPDATE_INTERVAL 10\n"
    << "DREDGE_OPERATION_BEGIN\n  NAME \"Basin cut\"\n  DREDGE_BEGIN\n"
    << "    DEPTH_DATASET areas.h5 \"Datasets/Source\"\n    START_METHOD SHALLOW\n    DREDGE_RATE 86400\n"
    << "    TRIGGER_METHOD DEPTH\n    TRIGGER_DEPTH 4 m\n    DISTRIBUTION " << distribution << "\n  DREDGE_END\n"
    << "  PLACEMENT_BEGIN\n    AREA areas.h5 \"Datasets/Area1\"\n    PLACEMENT_METHOD UNIFORM\n"
    << "    THICKNESS_LIMIT 1 m\n    DISTRIBUTION_PERCENTAGE 60\n  PLACEMENT_END\n"
    << "  PLACEMENT_BEGIN\n    AREA areas.h5 \"Datasets/Area2\"\n    PLACEMENT_METHOD UNIFORM\n"
    << "    DISTRIBUTION_PERCENTAGE 40\n  PLACEMENT_END\nDREDGE_OPERATION_END\nEND_PARAMETERS\n";
  test::write_file(dir + "/case.vxcards", c.str());
}

void no_op() {}
int g_updates = 0;
void dredge_after_step() {
  if (DREDGE_STEP()) {
    ++g_updates;
    DREDGE_IMPLICIT_UPDATE();
  }
}
const FLOW_STEP_CALLS_TYPE kHarnessCalls = {no_op, FLOW_IMP, no_op, no_op, dredge_after_step,
                                            no_op, no_op,    no_op, FLOW_UPDATE};

using DredgeRun = test::DredgeTest;

TEST_F(DredgeRun, SourceVolumeEqualsPlacedPlusExcess) {
  for (const std::string distribution : {"SEQUENTIAL", "PERCENT"}) {
    SCOPED_TRACE(distribution);
    TearDown();
    SetUp();
    write_basin(dir, distribution);
    // A flow-only run, as the command line with a control file sets it.
    steering.flow_present = true;
    steering.wave_present = false;
    steering.run_mode = 2;
    FLOW_SETUP();
    const std::vector<float> zb0 = grid.zb.vec();
    EXPECT_EQ(bathy_update.zb0.vec(), zb0);
    g_updates = 0;
    RUN_START_REPORT();
    FLOW_TIME_LOOP(kHarnessCalls);
    EXPECT_EQ(g_updates, 18);

    const auto cell = [](int ix, int iy) { return static_cast<std::size_t>(grid.CELL_FULL2ACT(std::size_t(full_id(ix, iy)))); };
    double removed = 0.0, gained1 = 0.0, gained2 = 0.0;
    for (int iy = 0; iy < kN; ++iy)
      for (int ix = 0; ix < kN; ++ix) {
        const std::size_t c = cell(ix, iy);
        const double dz = double(grid.zb(c)) - double(zb0[c - 1]);
        const double a = grid.areap(c);
        if (in_source(ix, iy)) {
          removed -= dz * a;
          EXPECT_NEAR(grid.zb(c), -5.0f, 1e-5);
        } else if (in_area1(ix, iy)) {
          gained1 += dz * a;
          EXPECT_NEAR(grid.zb(c), -7.0f, 1e-5);
        } else if (in_area2(ix, iy)) {
          gained2 += dz * a;
        } else {
          EXPECT_EQ(grid.zb(c), zb0[c - 1]) << ix << " " << iy;
        }
      }
    EXPECT_NEAR(removed, 4800.0, 4800.0 * 1e-5);
    EXPECT_NEAR(gained1, 900.0, 900.0 * 1e-5);
    EXPECT_NEAR(gained1 + gained2, removed, removed * 1e-5);
    // The water stays at rest: the bed moved under a still surface.
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      ASSERT_NEAR(flow.p(std::size_t(i)) / flow_settings.GRAVITY, 0.0f, 1e-3) << i;

    const auto lines = test::lines_of(test::read_file(dir + "/DredgeDetailsOpNum_1.csv"));
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], dredge_csv_header(2));
    double tot_d = 0, tot_p = 0, tot_e = 0, tot1 = 0, tot2 = 0, remaining = 4800.0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      const auto f = test::csv_fields(lines[i]);
      ASSERT_EQ(f.size(), 13u);
      EXPECT_EQ(lines[i].back() != ' ', true);
      std::vector<double> v;
      for (const auto& s : f) v.push_back(std::stod(s));
      EXPECT_NEAR(v[0], double(i) / 6.0, 1e-5);
      // Each update takes the rate times the elapsed time, or what is left.
      EXPECT_NEAR(v[1], std::min(600.0, remaining), 600.0 * 1e-5);
      EXPECT_NEAR(v[7], remaining, 4800.0 * 1e-5);
      EXPECT_NEAR(v[8], remaining, 4800.0 * 1e-5);
      remaining -= v[1];
      EXPECT_NEAR(v[1], v[2] + v[3], 600.0 * 1e-5);
      tot_d += v[1];
      tot_p += v[2];
      tot_e += v[3];
      // An update without dredging repeats the last placement of each area.
      if (v[1] > 0.0) {
        tot1 += v[9];
        tot2 += v[11];
      }
      EXPECT_NEAR(v[4], tot_d, tot_d * 1e-5 + 1e-6);
      EXPECT_NEAR(v[5], tot_p, tot_p * 1e-5 + 1e-6);
      EXPECT_NEAR(v[6], tot_e, 4800.0 * 1e-5);
      EXPECT_NEAR(v[10], tot1, tot1 * 1e-5 + 1e-6);
      EXPECT_NEAR(v[12], tot2, tot2 * 1e-5 + 1e-6);
      if (i == lines.size() - 1) {
        EXPECT_NEAR(v[4], removed, removed * 1e-5);
        EXPECT_NEAR(v[10], gained1, 900.0 * 1e-5);
        EXPECT_NEAR(v[12], gained2, gained2 * 1e-5);
      }
    }
    // Both areas together had room for everything: the excess is rounding.
    EXPECT_NEAR(tot_e, 0.0, 4800.0 * 1e-5);
    FLOW_RUN_END();
  }
  steering = STEERING_DATA{};
}

test::RunResult run_basin(const std::string& dir) {
  return test::run_command("OMP_WAIT_POLICY=passive OMP_NUM_THREADS=2 " + std::string(VRX2D_EXE) + " case.vxcards",
                           dir);
}

// The last step of the "Depth" dataset of a solution file.
std::vector<float> last_depths(const std::string& file) {
  std::vector<float> out;
  hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (f < 0) return out;
  hid_t d = H5Dopen2(f, "Simulation/Depth/Values", H5P_DEFAULT);
  if (d >= 0) {
    hid_t s = H5Dget_space(d);
    hsize_t dims[2] = {0, 0};
    H5Sget_simple_extent_dims(s, dims, nullptr);
    std::vector<float> v(dims[0] * dims[1]);
    H5Dread(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
    out.assign(v.end() - static_cast<long>(dims[1]), v.end());
    H5Sclose(s);
    H5Dclose(d);
  }
  H5Fclose(f);
  return out;
}

// The program with a dredging block and sediment transport off: the report
// and the log in the run's folder, the dredged and filled bed in the
// solution file; a run continued from its hot-start file in the middle of
// the dredging logs the rows of the uninterrupted run and ends on its bed.
TEST(DredgeProgram, RunWritesReportLogAndBedAndContinuesFromHotStart) {
  const std::string output = "TIME_LIST_1 1 3 3 1.0\nMORPH_OUT_TIMES_LIST 1\n";
  const std::string whole = test::make_temp_dir("dredge_whole");
  write_basin(whole, "SEQUENTIAL", output);
  auto r = run_basin(whole);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  const auto rep = test::lines_of(test::read_file(whole + "/dredge_module_setup.txt"));
  EXPECT_NE(std::find(rep.begin(), rep.end(), "Number of Source Area Cells =     16"), rep.end());
  EXPECT_NE(std::find(rep.begin(), rep.end(), "Dredge Rate (m3/sec) =       1.0000"), rep.end());
  const auto log = test::lines_of(test::read_file(whole + "/DredgeDetailsOpNum_1.csv"));
  ASSERT_EQ(log.size(), 19u);
  EXPECT_NEAR(std::stod(test::csv_fields(log.back())[4]), 4800.0, 4800.0 * 1e-5);
  const std::vector<float> bed = last_depths(whole + "/case_sol.h5");
  ASSERT_EQ(bed.size(), std::size_t(kN * kN));
  EXPECT_NEAR(bed[std::size_t(full_id(3, 3) - 1)], 5.0f, 1e-5);
  EXPECT_NEAR(bed[std::size_t(full_id(13, 3) - 1)], 7.0f, 1e-5);
  EXPECT_LT(bed[std::size_t(full_id(12, 12) - 1)], 8.0f);
  EXPECT_EQ(bed[std::size_t(full_id(0, 0) - 1)], 2.0f);

  // Stopped at 1.25 h, half-way between two updates, and continued.
  const std::string part = test::make_temp_dir("dredge_part");
  write_basin(part, "SEQUENTIAL", "HOT_START_TIME 1.25 hrs\n");
  test::write_file(part + "/case.vxcards",
                   std::regex_replace(test::read_file(part + "/case.vxcards"), std::regex("DURATION_RUN 3 hrs"),
                                      "DURATION_RUN 1.25 hrs"));
  r = run_basin(part);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  const std::string cont = test::make_temp_dir("dredge_cont");
  write_basin(cont, "SEQUENTIAL", output + "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n");
  ASSERT_EQ(test::run_command("cp " + part + "/Hot_Start.h5 " + cont + "/").exit_code, 0);
  r = run_basin(cont);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  const auto first = test::lines_of(test::read_file(part + "/DredgeDetailsOpNum_1.csv"));
  const auto rest = test::lines_of(test::read_file(cont + "/DredgeDetailsOpNum_1.csv"));
  ASSERT_EQ(first.size(), 8u);   // header and the updates of 0.17 .. 1.17 h
  ASSERT_EQ(rest.size(), 12u);   // header and the updates of 1.33 .. 3 h
  for (std::size_t i = 1; i < first.size(); ++i) EXPECT_EQ(first[i], log[i]) << i;
  for (std::size_t i = 1; i < rest.size(); ++i) EXPECT_EQ(rest[i], log[i + 7]) << i;
  EXPECT_EQ(last_depths(cont + "/case_sol.h5"), bed);
}

// A run stopped after its hot start (at 2 h, the hot start at 1.25 h) and
// continued in its own folder: the dredging log goes on in the first run's
// file, cut back to the hot start's time, and ends as the uninterrupted
// run's, line for line.
TEST(DredgeProgram, ContinuedInItsFolderTheLogIsTheUninterruptedRunsLog) {
  const std::string whole = test::make_temp_dir("dredge_log_whole");
  write_basin(whole, "SEQUENTIAL");
  auto r = run_basin(whole);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  const std::string dir = test::make_temp_dir("dredge_log_cont");
  write_basin(dir, "SEQUENTIAL", "HOT_START_TIME 1.25 hrs\n");
  const std::string cards = test::read_file(dir + "/case.vxcards");
  test::write_file(dir + "/case.vxcards", std::regex_replace(cards, std::regex("DURATION_RUN 3 hrs"), "DURATION_RUN 2 hrs"));
  r = run_basin(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  ASSERT_EQ(test::lines_of(test::read_file(dir + "/DredgeDetailsOpNum_1.csv")).size(), 13u);
  test::write_file(dir + "/case.vxcards",
                   std::regex_replace(cards, std::regex("HOT_START_TIME 1.25 hrs"),
                                      "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/"));
  r = run_basin(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  EXPECT_EQ(test::read_file(dir + "/DredgeDetailsOpNum_1.csv"), test::read_file(whole + "/DredgeDetailsOpNum_1.csv"));
}

// Two weirs and two gates across the basin, one of each computed per cell
// (METH 1) and one from the face fluxes (METH 2): the four structure
// records fort.107, fort.207, fort.108 and fort.208.
const char* kBasinStructures =
    "WEIR_BEGIN\n  NUMBER_WEIRS 2\n  NUM_CELL_WEIRS 2 2\n  CELLS 129 149 169 189\n"
    "  DISTRIBUTION_COEFFICIENT 1 1 1 1\n  ORIENTATION 2 2\n  TYPE 1 1\n  FLOW_COEFFICIENT 1 1 1 1\n"
    "  CREST_ELEVATION -1.5 -1.5\n  METH 1 2\nWEIR_END\n"
    "TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 2\n  NUM_CELL_TIDE_GATE 2 2\n  CELLS 131 151 171 191\n"
    "  DISTRIBUTION_COEFFICIENT 1 1 1 1\n  ORIENTATION 2 2\n  FLOW_COEFFICIENT 0.6 0.6 0.6 0.6\n"
    "  OPEN_HEIGHT 0.8 0.8\n  BOTTOM_ELEVATION -1.8 -1.8\n  METH 1 2\n  SCHEDULE_BEGIN\n"
    "    OPERATION_TYPE REG REG\n    NUM_CONTROL_ELEMENT 3 3\n"
    "    REG_START_TIME 0.1\n    REG_OPEN_FREQUENCY 0.4\n    REG_OPEN_DURATION 0.2\n"
    "    REG_START_TIME 0.2\n    REG_OPEN_FREQUENCY 0.5\n    REG_OPEN_DURATION 0.1\n"
    "  SCHEDULE_END\nTIDE_GATE_END\n";

// A run started from a folder other than its control file's writes every
// record beside its control file (none where it was started), and a run
// continued from a third folder finds them there and goes on in them: the
// dredging log and the four structure records end as the uninterrupted
// run's, line for line.
TEST(DredgeProgram, StartedFromAnotherFolderItsRecordsGoBesideTheControlFile) {
  const char* records[] = {"dredge_module_setup.txt", "DredgeDetailsOpNum_1.csv", "fort.107", "fort.207",
                           "fort.108", "fort.208"};
  const std::string whole = test::make_temp_dir("dredge_where_whole");
  write_basin(whole, "SEQUENTIAL", kBasinStructures);
  auto r = run_basin(whole);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  const std::string top = test::make_temp_dir("dredge_where");
  for (const char* d : {"/case", "/first", "/second"}) std::filesystem::create_directories(top + d);
  write_basin(top + "/case", "SEQUENTIAL", std::string(kBasinStructures) + "HOT_START_TIME 1.25 hrs\n");
  const std::string cards = test::read_file(top + "/case/case.vxcards");
  test::write_file(top + "/case/case.vxcards",
                   std::regex_replace(cards, std::regex("DURATION_RUN 3 hrs"), "DURATION_RUN 2 hrs"));
  const std::string exe = "OMP_WAIT_POLICY=passive OMP_NUM_THREADS=2 " + std::string(VRX2D_EXE) + " ../case/case.vxcards";
  r = test::run_command(exe, top + "/first");
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  for (const char* f : records) {
    EXPECT_TRUE(std::filesystem::exists(top + "/case/" + f)) << f;
    EXPECT_FALSE(std::filesystem::exists(top + "/first/" + f)) << f;
  }
  test::write_file(top + "/case/case.vxcards",
                   std::regex_replace(cards, std::regex("HOT_START_TIME 1.25 hrs"),
                                      "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/"));
  r = test::run_command(exe, top + "/second");
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  for (const char* f : records) {
    EXPECT_FALSE(std::filesystem::exists(top + "/second/" + f)) << f;
    if (std::string(f) != records[0]) {
      EXPECT_EQ(test::read_file(top + "/case/" + f), test::read_file(whole + "/" + f)) << f;
    }
  }
}

// The basin as a mesh of triangles: each 10 m square of the grid split into
// two, elements numbered square by square, node depths 8 m on the placement
// areas' squares and 2 m elsewhere; the area datasets hold one value per
// element.
void write_mesh_basin(const std::string& dir, bool node_values = false) {
  std::ostringstream m;
  m << "MESH2D\n";
  auto node = [](int i, int j) { return 1 + i + (kN + 1) * j; };
  auto deep = [](int i, int j) {
    return (i >= 12 && i <= 15 && j >= 2 && j <= 5) || (i >= 10 && i <= 16 && j >= 10 && j <= 16);
  };
  for (int j = 0; j <= kN; ++j)
    for (int i = 0; i <= kN; ++i) m << "ND " << node(i, j) << " " << 10 * i << " " << 10 * j << " " << (deep(i, j) ? 8 : 2) << "\n";
  int e = 0;
  for (int iy = 0; iy < kN; ++iy)
    for (int ix = 0; ix < kN; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
      m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
    }
  test::write_file(dir + "/basin.2dm", m.str());
  auto per_element = [](const std::vector<float>& squares) {
    std::vector<float> v;
    for (float x : squares) v.insert(v.end(), {x, x});
    return v;
  };
  std::vector<float> source = per_element(test::area_values(kN, kN, in_source, 5.0f));
  if (node_values) source = test::area_values(kN + 1, kN + 1, in_source, 5.0f);
  test::write_area_datasets(dir + "/areas.h5",
                            {{"Datasets/Source", source},
                             {"Datasets/Area1", per_element(test::area_values(kN, kN, in_area1, 1.0f, 0.0f))},
                             {"Datasets/Area2", per_element(test::area_values(kN, kN, in_area2, 1.0f))}});
  write_basin(dir, "SEQUENTIAL", "TIME_LIST_1 1 3 3 1.0\nMORPH_OUT_TIMES_LIST 1\n");
  const std::string cards = test::read_file(dir + "/case.vxcards");
  test::write_file(dir + "/case.vxcards", std::regex_replace(cards, std::regex("basin.cart"), "basin.2dm"));
  // write_basin wrote the grid's datasets; the mesh's replace them.
  test::write_area_datasets(dir + "/areas.h5",
                            {{"Datasets/Source", source},
                             {"Datasets/Area1", per_element(test::area_values(kN, kN, in_area1, 1.0f, 0.0f))},
                             {"Datasets/Area2", per_element(test::area_values(kN, kN, in_area2, 1.0f))}});
}

// The basin on a triangle mesh dredges and places the volumes of the grid:
// 4800 m^3 out of the source (dredged to 5 m), 900 m^3 into area 1 (its
// 1 m thickness limit), the rest into area 2, update by update as the log
// of the grid's run shows them. A source dataset of node values stops.
TEST(DredgeProgram, TriangleMeshGivesTheVolumesOfTheGrid) {
  const std::string grid_dir = test::make_temp_dir("dredge_grid");
  write_basin(grid_dir, "SEQUENTIAL", "TIME_LIST_1 1 3 3 1.0\nMORPH_OUT_TIMES_LIST 1\n");
  auto r = run_basin(grid_dir);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  const std::string mesh_dir = test::make_temp_dir("dredge_mesh");
  write_mesh_basin(mesh_dir);
  r = run_basin(mesh_dir);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
  const auto rep = test::lines_of(test::read_file(mesh_dir + "/dredge_module_setup.txt"));
  EXPECT_NE(std::find(rep.begin(), rep.end(), "Number of Source Area Cells =     32"), rep.end());
  const auto on_grid = test::lines_of(test::read_file(grid_dir + "/DredgeDetailsOpNum_1.csv"));
  const auto on_mesh = test::lines_of(test::read_file(mesh_dir + "/DredgeDetailsOpNum_1.csv"));
  ASSERT_EQ(on_mesh.size(), on_grid.size());
  ASSERT_EQ(on_mesh.size(), 19u);
  for (std::size_t i = 1; i < on_mesh.size(); ++i) {
    const auto g = test::csv_fields(on_grid[i]), m = test::csv_fields(on_mesh[i]);
    ASSERT_EQ(m.size(), g.size());
    for (std::size_t k = 0; k < m.size(); ++k)
      EXPECT_NEAR(std::stod(m[k]), std::stod(g[k]), 4800.0 * 1e-5) << "update " << i << " column " << k + 1;
  }
  const auto last = test::csv_fields(on_mesh.back());
  EXPECT_NEAR(std::stod(last[4]), 4800.0, 4800.0 * 1e-5);
  EXPECT_NEAR(std::stod(last[10]), 900.0, 900.0 * 1e-5);
  EXPECT_NEAR(std::stod(last[12]), 3900.0, 3900.0 * 1e-5);
  // The written beds (at the nodes): inside the source 5 m, inside area 1
  // raised to 7 m, far from both as they were.
  const std::vector<float> bed = last_depths(mesh_dir + "/case_sol.h5");
  ASSERT_EQ(bed.size(), std::size_t((kN + 1) * (kN + 1)));
  auto node = [](int i, int j) { return std::size_t(i + (kN + 1) * j); };
  EXPECT_NEAR(bed[node(4, 4)], 5.0f, 1e-5);
  EXPECT_NEAR(bed[node(13, 3)], 7.0f, 1e-5);
  EXPECT_EQ(bed[node(0, 20)], 2.0f);

  const std::string nodes_dir = test::make_temp_dir("dredge_nodes");
  write_mesh_basin(nodes_dir, true);
  r = run_basin(nodes_dir);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.out.find("Could not read the source area dataset of dredge operation 1 (Basin cut)\n"
                       "  The dataset holds 441 values per time step; the grid has 800 cells\n"
                       "  File: areas.h5\n  Path: Datasets/Source"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace vrx
