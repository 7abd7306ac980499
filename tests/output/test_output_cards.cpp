// Output and hot-start cards, time lists, the output-time test and the
// hot-start file's round trip of the flow state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "flow/flow.h"
#include "flow/flow_test_util.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "output/hotstart.h"
#include "output/output.h"
#include "readers/readers.h"
#include "base/time.h"
#include "output/stats.h"
#include <omp.h>
#include "support/test_support.h"

namespace vrx {
namespace {

// Offers every line of the text to the output and hot-start readers as the
// card loop does; returns the cards nobody owned.
std::vector<std::string> offer(const std::string& text) {
  control_set_text(text);
  std::vector<std::string> unowned;
  for (std::size_t i = 0; i < control.lines.size(); ++i) {
    control.cur = i;
    const std::string card = card_name_of(control.lines[i]);
    if (card.empty() || is_comment_token(card)) continue;
    bool found = false;
    OUT_CARDS(card, found);
    if (!found) {
      control.cur = i;
      HOTSTART_CARDS(card, found);
    }
    if (!found) {
      control.cur = i;
      STAT_CARDS(card, found);
    }
    if (!found) unowned.push_back(card);
    i = std::max(i, control.cur);
  }
  return unowned;
}

class OutputCards : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir = test::make_temp_dir("outcards");
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
    run_files = RUN_FILES{};
    run_files.flow_path = dir + "/";
    run_files.flow_base = "bay";
    grid_output = GRID_OUTPUT_SWITCHES{};
    OUT_DEFAULTS();
    HOTSTART_DEFAULTS();
    flow_clock = FLOW_CLOCK{};
    flow_settings = FLOW_SETTINGS{};
  }
  void TearDown() override { diag_file_data = DIAG_FILE{}; }
  std::string dir;
};

TEST_F(OutputCards, Defaults) {
  EXPECT_EQ(out_settings.sim_label, "Simulation");
  EXPECT_EQ(out_settings.out_path, dir + "/");
  EXPECT_TRUE(out_settings.global_xmdf);
  for (OutSwitch s : {SW_VEL_MAG, SW_CONC, SW_CAPAC, SW_MORPH}) EXPECT_TRUE(out_on(s)) << s;
  EXPECT_FALSE(out_on(SW_PRESSURE));
  EXPECT_EQ(hotstart.hs_file, dir + "/Hot_Start.h5");
  EXPECT_TRUE(hotstart.coldstart);
}

// Every card of the switch table sets its switch; no card name is owned twice.
TEST_F(OutputCards, EverySwitchCardSetsItsSwitch) {
  std::set<std::string_view> seen;
  for (const auto& row : out_switch_table()) {
    for (std::string_view c : row.cards) {
      EXPECT_TRUE(seen.insert(c).second) << c;
      OUT_DEFAULTS();
      const std::string word = row.default_on ? "OFF" : "ON";
      EXPECT_TRUE(offer(std::string(c) + " " + word + "\n").empty()) << c;
      EXPECT_EQ(out_on(row.sw), !row.default_on) << c;
    }
  }
  // Lower case is no card.
  EXPECT_EQ(offer("vel_mag_output ON\n"), std::vector<std::string>{"vel_mag_output"});
}

struct ListCase {
  const char* text;
  int list;
  std::vector<double> times;
};

TEST_F(OutputCards, TimeLists) {
  const std::vector<ListCase> cases = {
      {"TIME_LIST_1 1 0 24 6\n", 1, {0, 6, 12, 18, 24}},
      {"TIME_LIST_2 2 0 12 6 6 18 3\n", 2, {0, 6, 9, 12, 15, 18}},
      {"TIME_LIST_3 1 0 7200 3600 sec\n", 3, {0, 1, 2}},
      {"TIME_LIST_3 1 0 120 30 minutes\n", 3, {0, 0.5, 1, 1.5, 2}},
      {"TIME_LIST_4 1 5 5 0\n", 4, {5}},
      // Out of order: put in order (with a warning), repeats kept.
      {"TIME_SERIES_2 3 2 1 2\n", 2, {1, 2, 2}},
      {"TIME_SERIES_1 4 0.5 1.5\n 2.5\n3.5\n", 1, {0.5, 1.5, 2.5, 3.5}},
      {"TIME_LIST_1 1 0 1 0.25\n", 1, {0, 0.25, 0.5, 0.75, 1}},
  };
  for (const auto& c : cases) {
    OUT_DEFAULTS();
    EXPECT_TRUE(offer(c.text).empty()) << c.text;
    const auto& t = out_times.list[c.list].times;
    ASSERT_EQ(t.size(), c.times.size()) << c.text;
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.times[i], 1e-12) << c.text;
  }
}

TEST_F(OutputCards, CompressionLabelPathAndGridSwitches) {
  offer("XMDF_COMPRESSION ON\n");
  EXPECT_EQ(out_settings.xmdf_compression, 1);
  offer("XMDF_COMPRESSION on\n");  // unknown word: unchanged, warned
  EXPECT_EQ(out_settings.xmdf_compression, 1);
  offer("XMDF_COMPRESSION OFFSHORE\n");
  EXPECT_EQ(out_settings.xmdf_compression, 0);
  offer("SIMULATION_LABEL two words\nOUTPUT_PATH results/\n");
  EXPECT_EQ(out_settings.sim_label, "two");
  EXPECT_EQ(out_settings.out_path, dir + "/results/");  // in the control file's folder
  offer("SIMULATION_LABEL \"two words\"\n");
  EXPECT_EQ(out_settings.sim_label, "two words");
  offer("OUTPUT_ASCII_INPUT ON\nGEOMETRY_OUTPUT ON\nOUTPUT_CELL_TO_CELL ON\nCELL_TO_NODE_OUTPUT ON\n"
        "OUTPUT_NODE_TO_CELL ON\n");
  EXPECT_TRUE(grid_output.ascii_input && grid_output.geometry && grid_output.cell2cell &&
              grid_output.cell2node && grid_output.node2cell);
  offer("TIME_SERIES_INCREMENT 3600\nWSE_OUT_TIMES_LIST 2\nEDDY_VISCOSITY_OUT_TIMES_LIST 3\n");
  EXPECT_EQ(obscells.kind[1].increment, 3600.0f);
  EXPECT_EQ(out_times.group[G_WSE].list, 2);
  EXPECT_EQ(out_times.group[G_EDDY].list, 3);
}

TEST_F(OutputCards, ObservationBlocks) {
  // Ended by its END card, which the block uses up.
  EXPECT_TRUE(offer("ELEV_OBS_CELLS_BEGIN\n125\n310\nELEV_OBS_CELLS_END\n").empty());
  EXPECT_EQ(obscells.kind[1].cells, (std::vector<int>{125, 310}));
  EXPECT_TRUE(out_settings.obs_on);
  // Ended by a 0: the card loop reads that line.
  OUT_DEFAULTS();
  EXPECT_EQ(offer("FLOW_OBS_CELLS_BEGIN\n125\n310\n0\n"), std::vector<std::string>{"0"});
  EXPECT_EQ(obscells.kind[2].cells, (std::vector<int>{125, 310}));
  // Comment lines inside the list are passed over.
  OUT_DEFAULTS();
  EXPECT_TRUE(offer("BED_OBS_CELLS_BEGIN\n! cells\n125\nBED_OBS_CELLS_END\n").empty());
  EXPECT_EQ(obscells.kind[4].cells, (std::vector<int>{125}));
  EXPECT_TRUE(out_settings.obs_on);
}

TEST_F(OutputCards, HotStartCardsAndSummary) {
  offer("HOT_START_OUTPUT_FILE hs.h5\n");
  EXPECT_FALSE(hotstart.hs_output);
  EXPECT_EQ(hotstart.hs_file, dir + "/hs.h5");
  offer("HOT_START_TIME 12 hrs\nHOT_START_INTERVAL 6\n");
  EXPECT_TRUE(hotstart.hs_output && hotstart.hs_time_given && hotstart.hs_recurring);
  EXPECT_EQ(hotstart.hs_time, 12.0f);
  EXPECT_EQ(hotstart.hs_interval, 6.0f);
  offer("HOT_START_TIME 30 minutes\n");
  EXPECT_EQ(hotstart.hs_time, 0.5f);
  offer("INITIAL_CONDITION_FILE none\n");
  EXPECT_TRUE(hotstart.coldstart);
  EXPECT_EQ(hotstart.ic_file, "NONE");
  offer("INITIAL_CONDITION_TIME 36\n");
  EXPECT_FALSE(hotstart.coldstart);
  EXPECT_EQ(hotstart.ic_time, 36.0f);
  testing::internal::CaptureStdout();
  HOTSTART_SUMMARY();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Start Mode:" + std::string(21, ' ') + "HOT\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Time:" + std::string(22, ' ') + "      0.50 hrs"), std::string::npos) << out;
  EXPECT_NE(out.find("  Recurring Interval:" + std::string(10, ' ') + "  6.00 hrs"), std::string::npos) << out;
}

TEST_F(OutputCards, BadInputStopsNamingTheLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"TIME_LIST_1 1 5 1 1\n", "must not end before it starts"},
      {"TIME_LIST_1 2 0 1 1\n", "three numbers"},
      {"TIME_LIST_1\n", "Missing Card Value"},
      {"WSE_OUT_TIMES_LIST 7\n", "list number must be 0 to 4"},
      {"HOT_START_INTERVAL\n", "Invalid Card Specification"},
      {"TIME_SERIES_1 3 1 2\n", "control file ends"},
  };
  for (const auto& [text, msg] : cases) {
    EXPECT_FATAL(offer(text), msg) << text;
  }
  EXPECT_FATAL(offer("HOT_START_INTERVAL\n"), "Missing Card Value");
  EXPECT_FATAL(offer("\n\nTIME_LIST_2 1 5 1 1\n"), "line 3");
}

// The output-time test: the 30 s snap, a second writer of the same step, a
// listed time that no step meets, and the end of the list.
TEST_F(OutputCards, OutputTimeTest) {
  out_times.group[1].on = true;
  out_times.group[1].name = "WSE";
  out_times.group[1].times = {1.0, 2.0};
  FLOW_CLOCK& c = flow_clock;
  c.HYDRO_TIMESTEP = 30.0f;
  auto at = [&](double sec, int step) {
    c.TIME_SEC8 = sec;
    c.TIME_SEC = static_cast<float>(sec);
    c.TIME_HOURS = static_cast<float>(sec / 3600.0);
    c.FLOW_STEP = step;
  };
  at(3600.0 - 14.4, 1);
  EXPECT_FALSE(OUT_TIME_CHECK(1));
  at(3600.0 - 9.0, 2);
  EXPECT_TRUE(OUT_TIME_CHECK(1));
  EXPECT_EQ(c.TIME_HOURS, 1.0f);
  EXPECT_EQ(c.TIME_SEC, 3600.0f);
  EXPECT_TRUE(OUT_TIME_CHECK(1));  // the second writer of the step
  at(3600.0 + 21.0, 3);
  EXPECT_FALSE(OUT_TIME_CHECK(1));
  // 2.0 h is jumped over: written at the first step past it, once.
  at(7200.0 + 100.0, 4);
  EXPECT_TRUE(OUT_TIME_CHECK(1));
  EXPECT_FLOAT_EQ(c.TIME_HOURS, static_cast<float>(7300.0 / 3600.0));
  at(7200.0 + 130.0, 5);
  EXPECT_FALSE(OUT_TIME_CHECK(1));
  at(99999.0, 6);
  EXPECT_FALSE(OUT_TIME_CHECK(1));
  EXPECT_LE(out_times.group[1].cur, 3);
}

class HotStartFile : public test::FlowTest {};

// The hot-start file holds the flow state bit for bit: written, the state
// scrambled, read back and restored.
TEST_F(HotStartFile, RoundTripOfTheFlowStateIsExact) {
  make_basin(6, 5, 10.0f, [](int ix, int) { return ix == 5 ? -1.0f : 3.0f + 0.1f * ix; },
             [](int ix, int iy) { return !(ix == 0 && iy == 0); });
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 2\n");
  OUT_DEFAULTS();
  HOTSTART_DEFAULTS();
  hotstart.hs_file = dir + "/hs.h5";
  const int n = grid_sizes.NCELLS;
  FLOW_STATE& f = flow;
  for (int i = 1; i <= n; ++i) {
    f.eta(i) = f.iwet(i) == 1 ? 0.01f * std::sin(0.7f * i) : -999.0f;
    f.p(i) = f.iwet(i) == 1 ? flow_settings.GRAVITY * f.eta(i) : f.p(i);
    f.u(i) = 0.003f * std::cos(1.3f * i);
    f.v(i) = -0.002f * std::sin(0.3f * i);
    for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) f.flux(k, i) = 0.1f * k + 1.0e-3f * i;
  }
  FLOW_CLOCK& c = flow_clock;
  c.TIME_SEC8 = 3600.0 + 1.0e-7;
  c.DT_CUR = 30.0;
  c.HYDRO_TIMESTEP = 30.0f;
  c.DT_LEVEL = 1;
  c.STEPS_AT_DT = 3;
  c.FLOW_STEP = 77;
  c.DT_PREV = 60.0f;
  // Running statistics part-way through their window.
  STAT_DEFAULTS();
  stat_settings.rec[1] = STAT_RECORD{true, 5, 0.0f, 7200.0f, 60.0f};
  STAT_INIT();
  stat_settings.rec[1].count = 5;
  for (int k = 0; k < ST_COUNT; ++k)
    for (int i = 1; i <= n; ++i) stat_flow.f[k](i) = 0.5f * k + 1.0e-3f * i;
  stat_flow.wet_seen(3) = 1;
  const STAT_FLOW_FIELDS saved_stat = stat_flow;
  const FLOW_STATE saved = f;
  const FLOW_CLOCK saved_clock = c;
  HOTSTART_FILE_WRITE(1.0f);
  STAT_INIT();
  stat_settings.rec[1].count = 0;

  for (int i = 1; i <= n; ++i) {
    f.p(i) = f.eta(i) = f.u(i) = f.v(i) = 5.0f;
    f.iwet(i) = 1;
    for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) f.flux(k, i) = 0.0f;
  }
  c = FLOW_CLOCK{};
  c.DURATION_RAMP = saved_clock.DURATION_RAMP;
  hotstart.ic_file = hotstart.hs_file;
  hotstart.coldstart = false;
  INITCOND_READ();
  HOTSTART_INIT();
  EXPECT_TRUE(hotstart.wse_read && hotstart.pres_read && hotstart.flux_read && hotstart.clock_read &&
              hotstart.stat_read);
  EXPECT_EQ(stat_settings.rec[1].count, 5);
  for (int k = 0; k < ST_COUNT; ++k) EXPECT_EQ(stat_flow.f[k].data()[n - 1], saved_stat.f[k].data()[n - 1]) << k;
  EXPECT_EQ(stat_flow.wet_seen(3), 1);
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(f.p(i), saved.p(i)) << i;
    EXPECT_EQ(f.eta(i), saved.eta(i)) << i;
    EXPECT_EQ(f.u(i), saved.u(i)) << i;
    EXPECT_EQ(f.v(i), saved.v(i)) << i;
    EXPECT_EQ(f.iwet(i), saved.iwet(i)) << i;
    for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) EXPECT_EQ(f.flux(k, i), saved.flux(k, i));
  }
  EXPECT_EQ(c.TIME_SEC8, saved_clock.TIME_SEC8);
  EXPECT_EQ(c.DT_CUR, 30.0);
  EXPECT_EQ(c.DT_LEVEL, 1);
  EXPECT_EQ(c.STEPS_AT_DT, 3);
  EXPECT_EQ(c.FLOW_STEP, 77);
  // The initialisation ends with the end-of-step copy, as the first run's
  // step did after its write: the previous step is the current one.
  EXPECT_EQ(c.DT_PREV, 30.0f);
  // The file is replaced, not added to: one step per dataset.
  HOTSTART_FILE_WRITE(1.5f);
  const auto py = test::run_command(
      "/usr/bin/python3 -c \"import h5py; f=h5py.File('hs.h5','r'); "
      "print(list(f['Datasets'].keys()), f['Datasets/Water_Pressure/Times'][:])\"",
      dir);
  EXPECT_NE(py.out.find("[1.5]"), std::string::npos) << py.out;
  EXPECT_NE(py.out.find("'Water_Pressure'"), std::string::npos) << py.out;
}

TEST_F(HotStartFile, MissingOrMisnamedInitialConditionFiles) {
  make_basin(3, 3, 10.0f, [](int, int) { return 3.0f; });
  hotstart.ic_file = dir + "/absent.h5";
  EXPECT_FATAL(INITCOND_READ(), "Unable to find Initial Condition File");
  // An HDF5 file with an extension other than h5.
  hotstart.hs_file = dir + "/hs.h5";
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 2\n");
  HOTSTART_FILE_WRITE(0.0f);
  ASSERT_EQ(std::rename((dir + "/hs.h5").c_str(), (dir + "/hs.H5").c_str()), 0);
  hotstart.ic_file = dir + "/hs.H5";
  EXPECT_FATAL(INITCOND_READ(), "rename it with the extension .h5");
}

// An ASCII initial condition: the water level's status flags start their
// cells dry, and those cells' velocities are zero.
TEST_F(HotStartFile, AsciiInitialConditionWithStatusFlags) {
  make_basin(3, 2, 10.0f, [](int, int) { return 4.0f; });
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 2\n");
  OUT_DEFAULTS();
  HOTSTART_DEFAULTS();
  const std::string file = dir + "/ic.dat";
  test::write_file(file,
                   "DATASET\nOBJTYPE \"grid2d\"\n"
                   "BEGSCL\nND 6\nNC 6\nNAME \"Water_Elevation\"\nTIMEUNITS hours\n"
                   "TS 1 2.5\n1 0 1 1 1 1\n0.1 0.2 0.3 0.4 0.5 0.6\nENDDS\n"
                   "BEGVEC\nND 6\nNAME \"Current_Velocity\"\nTIMEUNITS seconds\nTS 0 9000.0\n"
                   "1 2 3 4 5 6 7 8 9 10 11 12\nENDDS\n");
  hotstart.ic_file = file;
  hotstart.coldstart = false;
  INITCOND_READ();
  HOTSTART_INIT();
  EXPECT_FLOAT_EQ(flow_clock.TIME_HOURS, 2.5f);
  const int a = cell(1, 0), b = cell(2, 1);
  EXPECT_EQ(flow.iwet(a), 0);
  EXPECT_EQ(flow.u(a), 0.0f);
  EXPECT_EQ(flow.v(a), 0.0f);
  EXPECT_EQ(flow.eta(a), -999.0f);
  EXPECT_EQ(flow.iwet(b), 1);
  EXPECT_FLOAT_EQ(flow.eta(b), 0.6f);
  EXPECT_EQ(flow.u(b), 11.0f);
  EXPECT_EQ(flow.v(b), 12.0f);
  // A dataset of the wrong size stops naming the file.
  test::write_file(file, "DATASET\nBEGSCL\nND 5\nNAME wse\nTS 0 0\n1 2 3 4 5\nENDDS\n");
  EXPECT_FATAL(INITCOND_READ(), "Invalid initial conditions size(.|\n)*ic.dat");
}

class ObservationCells : public test::FlowTest {};

// 300 cells: headers and rows of two lines (255 ids or values, then 45).
TEST_F(ObservationCells, HeadersAndRowsOfManyCells) {
  make_basin(20, 16, 10.0f, [](int, int) { return 3.0f; });
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 2\n");
  OUT_DEFAULTS();
  HOTSTART_DEFAULTS();
  std::string block = "TIME_SERIES_INCREMENT 30\nELEV_OBS_CELLS_BEGIN\n";
  for (int id = 1; id <= 300; ++id) block += std::to_string(id) + "\n";
  block += "ELEV_OBS_CELLS_END\n";
  EXPECT_TRUE(offer(block).empty());
  OBSCELL_INIT();
  EXPECT_EQ(obscells.kind[1].increment, 60.0f);  // raised to the time step
  // The basin's 3 m of water, wet: a cell's current is written as its own.
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    flow.iwet(i) = 1;
    flow.u(i) = 0.001f * i;
  }
  flow.u(300) = -1.5e-3f;
  flow_clock.TIME_SEC8 = 7200.0;
  flow_clock.TIME_HOURS = 2.0f;
  OBSCELL_WRITE();
  // A halved step, from 7200 to 7230 s, reaches no multiple of the
  // increment: no row.
  flow_clock.DT_CUR = 30.0;
  flow_clock.TIME_SEC8 = 7230.0;
  OBSCELL_WRITE();
  const auto lines = test::lines_of(test::read_file(dir + "/case_u.txt"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), 11u + 255u * 10u);
  EXPECT_EQ(lines[0].substr(0, 31), "% time(hrs)         1         2");
  EXPECT_EQ(lines[1].substr(0, 21), "% time(hrs)       256");
  EXPECT_EQ(lines[1].size(), 11u + 45u * 10u);
  EXPECT_EQ(lines[2].substr(0, 35), "     2.0000  1.0000E-03  2.0000E-03");
  EXPECT_EQ(lines[2].size(), 11u + 255u * 12u);
  EXPECT_EQ(lines[3].size(), 45u * 12u);
  EXPECT_EQ(lines[3].substr(lines[3].size() - 12), " -1.5000E-03");
  // Profile files carry their header only.
  EXPECT_EQ(test::lines_of(test::read_file(dir + "/case_velpro.txt")).size(), 2u);
}

TEST_F(ObservationCells, AnInactiveCellStopsNamingItsLine) {
  make_basin(3, 3, 10.0f, [](int, int) { return 3.0f; }, [](int ix, int iy) { return ix + iy > 0; });
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 2\n");
  OUT_DEFAULTS();
  HOTSTART_DEFAULTS();
  offer("FLOW_OBS_CELLS_BEGIN\n5\n1\nFLOW_OBS_CELLS_END\n");
  EXPECT_FATAL(OBSCELL_INIT(), "Observation cell 1 is not an active cell(.|\n)*line 3");
}

TEST_F(OutputCards, StatisticsCardsAndSummary) {
  STAT_DEFAULTS();
  EXPECT_TRUE(offer("FLOW_STATISTICS 1 2 0.25 days\n").empty());
  const STAT_RECORD& r = stat_settings.rec[1];
  EXPECT_EQ(r.start, 86400.0f);
  EXPECT_EQ(r.end, 172800.0f);
  EXPECT_EQ(r.interval, 21600.0f);
  testing::internal::CaptureStdout();
  STAT_SUMMARY();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\nFlow Statistics:                ON\n"
                     "  Starting at:                     24.00 hrs\n"
                     "  Ending at:                       48.00 hrs\n"
                     "  Duration:                        24.00 hrs\n"
                     "  Update Interval:                  6.00 hrs\n"),
            std::string::npos)
      << out;
}

// A TSD file from one create and three appends: header and three records.
TEST_F(OutputCards, TimeSeriesFileReadsBack) {
  const std::string f = dir + "/bnd.tsd";
  double day = 0.0;
  time_cal2dayfrac(2010, 1, 15, 0, 0, 0, day);
  OUT_TS_CREATE(f, "Boundary WSE", "Unassigned", 2, 0, day);
  const float v[3][2] = {{1.5f, -0.25f}, {1.6f, -0.3f}, {1.7f, -0.35f}};
  for (int r = 0; r < 3; ++r) OUT_TS_APPEND(f, 2, 3600.0f * (r + 1), v[r]);
  const auto lines = test::lines_of(test::read_file(f));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "\"Boundary WSE\"  \"Unassigned\"       3       0  \"01/15/2010 00:00:00\"");
  EXPECT_EQ(lines[2], "     3600.000      1.5000    -0.2500");
  EXPECT_EQ(lines[0], "TIME_SERIES");
  EXPECT_EQ(lines[4], "    10800.000      1.7000    -0.3500");
  EXPECT_FATAL(OUT_TS_APPEND(dir + "/absent.tsd", 1, 0.0f, v[0]), "Could not find output file");
}

// Two dumps of a flow-only run: the 20 flow datasets with two steps each;
// dry cells' water level becomes -999.
TEST_F(HotStartFile, DebugDumpsAppendOneStepEach) {
  make_basin(4, 3, 10.0f, [](int ix, int) { return ix == 3 ? -1.0f : 3.0f; });
  init("HYDRO_TIMESTEP 60\nDURATION_RUN 2\n");
  OUT_DEFAULTS();
  out_settings.diag_file = dir + "/case_diag.h5";
  DEBUG_DUMP();
  flow_clock.TIME_HOURS = 0.5f;
  DEBUG_DUMP();
  const int dry = cell(3, 0);
  EXPECT_EQ(flow.iwet(dry), 0);
  EXPECT_EQ(flow.eta(dry), -999.0f);
  const auto py = test::run_command(
      "/usr/bin/python3 -c \"import h5py; g=h5py.File('case_diag.h5','r')['Simulation_diag']; "
      "print(len(g.keys()), sorted(set(len(g[k]['Times']) for k in g)))\"",
      dir);
  EXPECT_NE(py.out.find("20 [2]"), std::string::npos) << py.out;
}

class Statistics : public test::FlowTest {
 protected:
  // Four updates over 0..3 h of a water level that rises and falls; cell
  // `dry` is never wet, cell `part` is wet in 3 of the 4 updates.
  void run_window(int threads) {
    omp_set_num_threads(threads);
    make_basin(6, 4, 10.0f, [](int, int) { return 3.0f; });
    init("HYDRO_TIMESTEP 3600\nDURATION_RUN 3\n");
    OUT_DEFAULTS();
    HOTSTART_DEFAULTS();
    STAT_DEFAULTS();
    offer("FLOW_STATISTICS 0 3 1 hrs\n");
    STAT_INIT();
    const float levels[4] = {0.1f, 0.3f, -0.2f, 0.05f};
    for (int s = 0; s < 4; ++s) {
      flow_clock.TIME_SEC8 = 3600.0 * s;
      flow_clock.TIME_SEC = static_cast<float>(3600.0 * s);
      flow_clock.TIME_HOURS = static_cast<float>(s);
      for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
        flow.eta(i) = levels[s] + 0.001f * i;
        flow.iwet(i) = 1;
        flow.u(i) = 0.1f * (s - 1.5f);
        flow.uv(i) = std::fabs(flow.u(i));
      }
      flow.iwet(dry) = 0;
      if (s == 2) flow.iwet(part) = 0;
      STAT_UPDATE();
    }
  }
  std::vector<std::vector<float>> read(const std::string& ds) {
    const auto r = test::run_command("/usr/bin/python3 -c \"import h5py; v=h5py.File('case_stat.h5','r')"
                                     "['Simulation/" + ds + "/Values'][-1]; print(' '.join(repr(float(x)) for x in v.flat))\"",
                                     dir);
    std::vector<std::vector<float>> out(1);
    std::istringstream in(r.out);
    for (float x; in >> x;) out[0].push_back(x);
    return out;
  }
  int dry = 5, part = 7;
};

TEST_F(Statistics, ExtremesAndMeansOfTheWindowAtOneAndFourThreads) {
  std::vector<std::vector<float>> first;
  for (int threads : {1, 4}) {
    run_window(threads);
    const auto mx = read("Water_Elevation_Max")[0], mn = read("Water_Elevation_Min")[0];
    const auto avg = read("Water_Elevation_Avg")[0], hp = read("Hydroperiod")[0];
    const auto mxt = read("Water_Elevation_Max_Time")[0], fr = read("Froude_Max_X")[0];
    ASSERT_EQ(mx.size(), 24u);
    const int c = 3;  // wet throughout; written at 3 h after three updates
    EXPECT_NEAR(mx[c - 1], 0.3f + 0.003f, 1e-6);
    EXPECT_NEAR(mn[c - 1], -0.2f + 0.003f, 1e-6);
    EXPECT_EQ(mxt[c - 1], 1.0f);
    EXPECT_NEAR(avg[c - 1], (0.3f - 0.2f + 0.05f) / 3.0f + 0.003f, 1e-6);
    EXPECT_EQ(hp[c - 1], 1.0f);
    EXPECT_NEAR(hp[part - 1], 2.0f / 3.0f, 1e-6);
    EXPECT_EQ(mx[dry - 1], -999.0f);
    EXPECT_EQ(mxt[dry - 1], -999.0f);
    // |u| counts: u is negative at 1 h.
    EXPECT_NEAR(fr[c - 1], 0.15f / std::sqrt(9.81f * flow.h(c)), 1e-5);
    if (first.empty()) first = {mx, mn, avg, hp, fr};
    else EXPECT_EQ(first, (std::vector<std::vector<float>>{mx, mn, avg, hp, fr}));
    TearDown();
    SetUp();
  }
}

// Two dumps of a two-cell mesh on a grid turned by 90 degrees: a new file for
// a dump far from the run's start, one "TS" block per dump, vectors in world
// axes, values that are not numbers as -999, and the bed and total depths in
// separate files.
TEST_F(OutputCards, DebugDumpAsciiFiles) {
  const GRID_SIZES sizes = grid_sizes;
  const GRID_SETTINGS settings = grid_settings;
  grid_sizes.NCELLS = grid_sizes.NCELLS_D = 2;
  grid_settings.GRID_ROTATION = 90.0f;
  grid.zb = Array1<float>(2, -3.0f);
  FLOW_STATE saved = flow;
  flow = FLOW_STATE{};
  flow.p = Array1<float>(2, 9.81f);
  flow.p(2) = std::nanf("");
  flow.h = Array1<float>(2, 4.0f);
  flow.u = Array1<float>(2, 1.0f);
  flow.v = Array1<float>(2, 0.0f);
  for (float hours : {0.5f, 0.75f}) {
    flow_clock.TIME_HOURS = hours;
    DEBUG_DUMP_ASCII();
  }
  const auto pres = test::lines_of(test::read_file(dir + "/bay_pres.dat"));
  ASSERT_EQ(pres.size(), 9u + 2u * 3u + 1u);
  EXPECT_EQ(pres[6], "NAME \"Pressure_Debug\"");
  EXPECT_EQ(pres[9], "TS 0       0.5000");
  EXPECT_EQ(pres[10], " 9.81000E+00");
  EXPECT_EQ(pres[11], "       -999.");
  EXPECT_EQ(pres[12], "TS 0       0.7500");
  EXPECT_EQ(pres.back(), "ENDDS");
  const auto depth = test::lines_of(test::read_file(dir + "/bay_depth.dat"));
  ASSERT_EQ(depth.size(), 16u);
  EXPECT_EQ(depth[6], "NAME \"Depth_Debug\"");
  EXPECT_EQ(depth[10], " 3.00000E+00");
  const auto totdep = test::lines_of(test::read_file(dir + "/bay_totdep.dat"));
  ASSERT_EQ(totdep.size(), 16u);
  EXPECT_EQ(totdep[6], "NAME \"Total_Depth_Debug\"");
  EXPECT_EQ(totdep[10], " 4.00000E+00");
  const auto vel = test::lines_of(test::read_file(dir + "/bay_vel.dat"));
  ASSERT_EQ(vel.size(), 16u);
  EXPECT_EQ(vel[2], "BEGVEC");
  std::istringstream row(vel[10]);
  double a = 0, b = 0;
  row >> a >> b;
  EXPECT_NEAR(a, 0.0, 1.0e-6);
  EXPECT_NEAR(b, 1.0, 1.0e-6);
  const auto sup = test::lines_of(test::read_file(dir + "/bay_sol.sup"));
  // Named as seen from the super file's own folder.
  EXPECT_EQ(std::count(sup.begin(), sup.end(), "DATA    \"bay_depth.dat\""), 1);
  EXPECT_EQ(std::count(sup.begin(), sup.end(), "DATA    \"bay_totdep.dat\""), 1);
  flow = std::move(saved);
  grid_sizes = sizes;
  grid_settings = settings;
  grid.zb = Array1<float>();
}

}  // namespace
}  // namespace vrx
