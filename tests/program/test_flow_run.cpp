// Flow run set-up and driver: card chain order, card loop, time loop with
// time-step halving and restoring, progress reports and the run reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "coupling/steering.h"
#include "grid/grid_data.h"
#include "base/cards.h"
#include "base/diag.h"
#include "program/card_chain.h"
#include "program/flow_run.h"
#include "program/flow_setup.h"
#include "program/area_hooks.h"
#include "program/output_hooks.h"
#include "program/program_areas.h"
#include "base/run_files.h"
#include "solvers/solve.h"
#include "dredging/dredging.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// Matches whole lines exactly, leading spaces included, so a count of 1 proves both the layout of
// a line and that it is not printed twice.
long count_lines(const std::vector<std::string>& lines, const std::string& l) {
  return std::count(lines.begin(), lines.end(), l);
}

// The phases are compared as whole vectors, so a moved entry fails as surely as a missing or an
// added one. A new part of the program has to be entered here in each phase it joins, at the place
// where the chain calls it.
TEST(CardChain, PhasesFollowTheSetUpOrder) {
  const std::vector<ChainEntry> defaults = {
      GRID_DEFAULTS,   FLOW_DEFAULTS,  SOLVER_DEFAULTS,   FRIC_DEFAULTS,
      BOUND_DEFAULTS,  STRUCT_DEFAULTS, HOTSTART_DEFAULTS, SED_DEFAULTS,
      SAL_DEFAULTS,    DREDGE_DEFAULTS, WIND_DEFAULTS,  ROLLER_DEFAULTS,   OUT_DEFAULTS,
      STAT_DEFAULTS,   DER_DEFAULTS,   DIAG_DEFAULTS,     WAVE_CONST_DEFAULTS};
  // The order differs from phase to phase and is not to be copied across: STAT comes before DER in
  // the defaults, but DER_CARDS before STAT_CARDS here.
  const std::vector<ChainCards> readers = {
      STEERING_CARDS_SKIP, GRID_CARDS, FLOW_HYDRO_CARDS, BOUND_CARDS,  STRUCT_CARDS, FRIC_CARDS,
      HOTSTART_CARDS,      SED_CARDS,  SAL_CARDS,        DREDGE_CARDS, WIND_CARDS,   ROLLER_CARDS, OUT_CARDS,
      DIAG_CARDS,          WAVE_CONST_CARDS, DER_CARDS,  STAT_CARDS};
  // FLOW_INIT comes before FRIC_INIT, the same order that the dry basin test below follows when it
  // calls the two by hand.
  const std::vector<ChainEntry> init = {
      GEO_INIT,  BOUND_INIT, STRUCT_INIT,  SOLVER_INIT,    FLOW_INIT,    INTERP_INIT,
      DER_SETUP_STEP, FRIC_INIT,  WIND_INIT,    SED_INIT,  DREDGE_SETUP_STEP,  SAL_INIT,     OUT_FILES_INIT,
      OBSCELL_INIT, SAVEPT_INIT, STAT_INIT};
  const std::vector<ChainEntry> summaries = {
      RUN_SETTINGS_SUMMARY, DIAG_SUMMARY, GRID_SUMMARY, FLOW_SUMMARY,  BOUND_SUMMARY,
      STRUCT_SUMMARY,       FRIC_SUMMARY, WIND_SUMMARY, SED_SUMMARY,   SAL_SUMMARY,
      OUT_SUMMARY,          STAT_SUMMARY, ROLLER_SUMMARY, HOTSTART_SUMMARY};
  EXPECT_EQ(chain_phase(ChainPhase::Defaults), defaults);
  EXPECT_EQ(chain_readers(), readers);
  EXPECT_EQ(chain_phase(ChainPhase::Init), init);
  EXPECT_EQ(chain_phase(ChainPhase::Summary), summaries);
}

// The whole program on a control file with comments, unknown cards, the
// version card and cards after END_PARAMETERS.
TEST(FlowSetUp, ControlFileEndToEnd) {
  const std::string dir = test::make_temp_dir("flow_setup");
  // A closed basin of 2 x 2 cells, 5 m deep, as an ASCII Cartesian grid.
  test::write_file(dir + "/basin.cart",
                   "GRID_TYPE                REGULAR\n"
                   "GRID_VERSION              1.0\n"
                   "GRID_MODIFICATION_NUMBER       0\n"
                   "GRID_ANGLE              0.0000E+00 'deg'\n"
                   "GRID_ORIGIN_X           0.0000E+00 'm'\n"
                   "GRID_ORIGIN_Y           0.0000E+00 'm'\n"
                   "GRID_NUMBER_CELLS_X       2\n"
                   "GRID_NUMBER_CELLS_Y       2\n"
                   "GRID_RESOLUTION_X       2.0000E+01 m\n"
                   "GRID_RESOLUTION_Y       2.0000E+01 m\n"
                   "GRID_DEPTHS_BEGIN\n   5.0\n   5.0\n   5.0\n   5.0\nGRID_DEPTHS_END\n"
                   "GRID_ACTIVITY_BEGIN\n    1\n    1\n    1\n    1\nGRID_ACTIVITY_END\n");
  test::write_file(dir + "/m.vxcards",
                   "! a comment line\n"
                   "GRID_FILE basin.cart\n"
                   "# another comment with a card name: FOO_CARD 1\n"
                   "FOO_CARD 1\n"
                   "\n"
                   "HYDRO_TIMESTEP 600 sec\n"
                   "BAZ_CARD 2 ! comment\n"
                   "VRX_VERSION 5.0\n"
                   "DURATION_RUN 1.0 hrs\n"
                   "END_PARAMETERS\n"
                   "BAR_CARD 2\n");
  const auto r = test::run_command(std::string(VRX2D_EXE) + " m.vxcards", dir);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const auto diag = test::lines_of(test::read_file(dir + "/VRX_DIAG.txt"));
  // Each unknown card: a warning with its line; the end of the run counts them.
  EXPECT_EQ(count_lines(diag, "WARNING: FOO_CARD not found: line 4 of m.vxcards"), 1);
  EXPECT_EQ(count_lines(diag, "WARNING: BAZ_CARD not found: line 7 of m.vxcards"), 1);
  long not_found = 0;
  for (const auto& l : diag) not_found += l.find(" not found") != std::string::npos;
  EXPECT_EQ(not_found, 2);
  EXPECT_EQ(count_lines(diag, "WARNING: 2 cards of the control file were not read by any part of the program:"), 1);
  EXPECT_EQ(count_lines(diag, "  FOO_CARD (line 4), BAZ_CARD (line 7)"), 1);
  // A card after END_PARAMETERS is not read, and the run says so.
  EXPECT_EQ(count_lines(diag, "WARNING: Cards after END_PARAMETERS (line 10 of m.vxcards) are not read:"), 1);
  EXPECT_EQ(count_lines(diag, "  BAR_CARD (line 11)"), 1);
  EXPECT_EQ(count_lines(diag, "Input Version:                  5.00"), 1);
  EXPECT_EQ(count_lines(diag, "  START OF SIMULATION"), 1);
  EXPECT_EQ(count_lines(diag, "  END OF SIMULATION"), 1);
  // The positions, not just the counts, matter: the start banner must precede the end banner, and
  // the speed line is searched from the end banner on, so one printed earlier does not satisfy the
  // check.
  const auto start = std::find(diag.begin(), diag.end(), "  START OF SIMULATION");
  const auto end = std::find(diag.begin(), diag.end(), "  END OF SIMULATION");
  EXPECT_LT(start, end);
  EXPECT_NE(std::find_if(end, diag.end(),
                         [](const std::string& l) {
                           return l.rfind("  - Computational Speed: ", 0) == 0;
                         }),
            diag.end());
  // The screen shows the same reports after the set-up's progress lines.
  EXPECT_NE(r.out.find(" Setting Module Defaults"), std::string::npos);
  EXPECT_NE(r.out.find(" Reading VRX-Flow Card File: m.vxcards"), std::string::npos);
  EXPECT_NE(r.out.find("WARNING: FOO_CARD not found: line 4"), std::string::npos);
}

TEST(FlowSetUp, RunsThatAskForWavesStopWithoutTheirInputs) {
  const std::string dir = test::make_temp_dir("coupled");
  test::write_file(dir + "/basin.cart",
                   "GRID_TYPE REGULAR\nGRID_ORIGIN_X 0.0 m\nGRID_ORIGIN_Y 0.0 m\n"
                   "GRID_NUMBER_CELLS_X 2\nGRID_NUMBER_CELLS_Y 2\n"
                   "GRID_RESOLUTION_X 20.0 m\nGRID_RESOLUTION_Y 20.0 m\n"
                   "GRID_DEPTHS_BEGIN\n5.0\n5.0\n5.0\n5.0\nGRID_DEPTHS_END\n");
  const std::string common = "GRID_FILE basin.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RUN 1.0 hrs\n";
  // The file exists but holds nothing, so the stop comes from its content and not from a failure
  // to open it. The dataset file g.h5, by contrast, is not made at all.
  test::write_file(dir + "/w.sim", "");
  test::write_file(dir + "/sim.vxcards", common + "WAVE_SIM_FILE w.sim\nEND_PARAMETERS\n");
  test::write_file(dir + "/ds.vxcards", common + "WAVE_HEIGHT_DATASET g.h5 Datasets/Hs\nEND_PARAMETERS\n");
  test::write_file(dir + "/m.vxcards", common + "END_PARAMETERS\n");
  // An inline wave model starts: an empty sim file stops it, named. Wave datasets are not read yet.
  const struct {
    const char* args;
    const char* message;
  } cases[] = {{"sim.vxcards", "Wave simulation file w.sim is empty"},
               {"ds.vxcards", "ERROR: Could not open file:\ng.h5"},
               {"m.vxcards w.sim 2", "Wave simulation file w.sim is empty"}};
  for (const auto& c : cases) {
    const auto r = test::run_command(std::string(VRX2D_EXE) + " " + c.args, dir);
    EXPECT_EQ(r.exit_code, 1) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    // A run that stops in its set-up must not look finished: the end banner may not appear beside
    // the error.
    EXPECT_EQ(r.out.find("END OF SIMULATION"), std::string::npos) << c.args;
  }
}

TEST(FlowSetUp, InputVersionAndBadValue) {
  // With two version cards the first one counts: 3.7 is kept and the later 9 is ignored. The
  // unrelated card ahead of them shows that the reader searches past other cards.
  control_set_text("FOO 1\nVRX_VERSION 3.7\nVRX_VERSION 9\n");
  FLOW_READ_INPUT_VERSION();
  EXPECT_FLOAT_EQ(run_files.input_version, 3.7f);
  // The 3.7 of the call before is still in run_files here, so a result of 0 shows that the reader
  // clears the version when the card is absent instead of leaving the old value.
  control_set_text("FOO 1\n");
  FLOW_READ_INPUT_VERSION();
  EXPECT_EQ(run_files.input_version, 0.0f);
  control_set_text("VRX_VERSION five\n");
  EXPECT_FATAL(FLOW_READ_INPUT_VERSION(), "VRX_VERSION needs a number");
}

// Builds the smallest grid state by hand, without a grid file, and calls the set-up steps
// directly. With the bed above the water in every cell, the first quantities must find the basin
// dry and switch ponding on by themselves.
TEST(FlowSetUp, StartFromDryBasinTurnsPondingOn) {
  grid_sizes = GRID_SIZES{};
  // Three cells, but arrays for five: the fields below are sized by NCELLS_D, so each assign has
  // to use 5. Raising one number without the others would leave arrays too short for the loops
  // over cells.
  grid_sizes.NCELLS = 3;
  grid_sizes.NCELLS_D = 5;
  grid.zb.assign(5, 1.0f);  // bed above the water everywhere
  grid.ncface.assign(5, 0);
  grid.cell2cell.assign(4, 5, 0);
  grid.areap.assign(5, 1.0f);  // the water-level gradient divides by the area
  grid.FACE_OWN_COUNT.assign(5, 0);
  FLOW_DEFAULTS();
  HOTSTART_DEFAULTS();
  // These values take the place of the time cards, with the flags that mark them as given. They
  // are set after FLOW_DEFAULTS, so that the defaults do not replace them, and before FLOW_INIT,
  // which works from them.
  flow_clock.HYDRO_TIMESTEP = 60.0f;
  flow_clock.DURATION_RUN = 1.0f;
  flow_clock.timestep_given = flow_clock.duration_given = true;
  FLOW_INIT();
  FRIC_DEFAULTS();
  FRIC_INIT();
  FLOW_FIRST_QUANTITIES();
  EXPECT_TRUE(flow_settings.WATER_PONDING);
  // Cell indices start at 1 and run over all five entries, the two beyond NCELLS included. The old
  // wet flag must equal the new one, and a level is 0 in a wet cell and -999 in a dry one.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(flow.iwet1(i), flow.iwet(i));
    EXPECT_EQ(flow.eta(i), flow.iwet(i) == 1 ? 0.0f : -999.0f);
  }
  EXPECT_EQ(grid.zbk.n2(), 5u);  // face bed elevations have their storage
  // The grid and flow state is global and outlives the test, so the storage is released and the
  // sizes are cleared for the tests that run after this one in the same process.
  FLOW_DEALLOC();
  grid_sizes = GRID_SIZES{};
}

// ---- time loop -------------------------------------------------------------

struct LoopRecord {
  std::vector<double> dt;         // time step of each step
  std::vector<int> status_steps;  // steps that end with status 3
  int outputs = 0;
};
// Global because fake_imp and count_output take no arguments and have no other way to reach it.
// SetUp replaces it with an empty record before each test; a test fills status_steps before it
// calls run().
LoopRecord rec;

// Takes the place of the solver in the time loop. It notes the step length in use before the loop
// can change it, then reports status 3 for the steps the test has listed and 1 for the others.
// FLOW_STEP already counts the current step here, so the first step is 1.
void fake_imp() {
  FLOW_CLOCK& c = flow_clock;
  rec.dt.push_back(c.DT_CUR);
  const int step = c.FLOW_STEP;
  c.FLOW_STATUS =
      std::find(rec.status_steps.begin(), rec.status_steps.end(), step) != rec.status_steps.end()
          ? 3
          : 1;
  solver.SOLVER_RESIDUALS[1] = 0.0f;  // converged well: restoring is allowed
}
void no_op() {}
void count_output() { ++rec.outputs; }

// The entries go by position: the second is the fake solver, the seventh counts outputs and the
// last is the program's own FLOW_UPDATE. A call added to or moved within the type needs the same
// change here, or a fake lands in the wrong slot.
const FLOW_STEP_CALLS_TYPE kTestCalls = {no_op,        fake_imp, no_op,  no_op,        no_op,
                                         no_op,        count_output, no_op, FLOW_UPDATE};

// Runs the real time loop on an empty grid with the fake calls, so a test sees only the handling
// of time, step length and output. The base case is an hour in steps of 60 s; tests alter the
// clock after SetUp and before run().
class TimeLoop : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::make_temp_dir("time_loop");
    // Redirected before anything is reported, so that the reports go into this test's own folder
    // and run() reads back only what this test wrote.
    diag_file_data.diag_file = dir_ + "/VRX_DIAG.txt";
    STEERING_DEFAULTS();
    FLOW_DEFAULTS();
    HOTSTART_DEFAULTS();
    SED_DEFAULTS();
    SAL_DEFAULTS();
    SOLVER_DEFAULTS();
    grid_sizes = GRID_SIZES{};
    FLOW_CLOCK& c = flow_clock;
    // Set after the defaults and before FLOW_INIT: 1 hour at 60 s gives the 60 steps that the
    // tests count on. The step length is held three times, as the input value and as the current
    // and base steps, and the three have to agree.
    c.HYDRO_TIMESTEP = 60.0f;
    c.DT_CUR = c.DT_BASE = 60.0;
    c.DURATION_RUN = 1.0f;
    c.timestep_given = c.duration_given = true;
    FLOW_INIT();
    rec = LoopRecord{};
    RUN_START_REPORT();
  }
  void TearDown() override {
    FLOW_DEALLOC();
    diag_file_data.diag_file = "VRX_DIAG.txt";
  }
  // Returns the diagnostic file, which also holds the start report written by SetUp. The screen
  // text, handed back only when asked for, covers the loop alone, since the capture starts here.
  std::string run(std::string* screen = nullptr) {
    testing::internal::CaptureStdout();
    FLOW_TIME_LOOP(kTestCalls);
    const std::string out = testing::internal::GetCapturedStdout();
    if (screen) *screen = out;
    return test::read_file(dir_ + "/VRX_DIAG.txt");
  }
  std::string dir_;
};

TEST_F(TimeLoop, OneHourInSixtySteps) {
  std::string screen;
  const auto diag = test::lines_of(run(&screen));
  EXPECT_EQ(flow_clock.FLOW_STEP, 60);
  // An exact comparison is right because sixty additions of 60 carry no rounding in 8 bytes.
  EXPECT_EQ(flow_clock.TIME_SEC8, 3600.0);
  EXPECT_EQ(rec.outputs, 60);
  // Progress at steps 11, 20, 40 and 60, with the time before each step.
  std::vector<std::string> times;
  for (const auto& l : diag)
    if (l.rfind("Elapsed Simulation Time:", 0) == 0) times.push_back(l);
  EXPECT_EQ(times, (std::vector<std::string>{"Elapsed Simulation Time:  10 min,   0.000 s",
                                             "Elapsed Simulation Time:  19 min,   0.000 s",
                                             "Elapsed Simulation Time:  39 min,   0.000 s",
                                             "Elapsed Simulation Time:  59 min,   0.000 s"}));
  EXPECT_EQ(screen.find("Time Step Reduced"), std::string::npos);
  // The ramp has reached 1 after one step (its length is at least one step).
  EXPECT_FLOAT_EQ(flow_clock.RAMP_FACTOR, 1.0f);
}

TEST_F(TimeLoop, SlowStepsHalveDownToTheLimitAndRestore) {
  // Five slow steps give only four reductions. Steps 5 to 8 halve 60 to 30, 15, 7.5 and 3.75 s;
  // step 9 is slow as well, but 3.75 s is the limit and stays.
  rec.status_steps = {5, 6, 7, 8, 9};
  std::string screen;
  run(&screen);
  std::size_t reduced = 0;
  for (std::size_t p = screen.find(" Time Step Reduced"); p != std::string::npos;
       p = screen.find(" Time Step Reduced", p + 1))
    ++reduced;
  EXPECT_EQ(reduced, 4u);
  ASSERT_GE(rec.dt.size(), 10u);
  // Index 4 is step 5, the first slow one, which still runs at 60 s because a reduction acts from
  // the next step on. Step 10 starts at 356.25 s, which is 47.5 steps of 7.5 s, so it has to stay
  // at 3.75 s; it ends at 360 s, where 7.5 s fits again.
  EXPECT_EQ(std::vector<double>(rec.dt.begin() + 4, rec.dt.begin() + 10),
            (std::vector<double>{60, 30, 15, 7.5, 3.75, 3.75}));
  // Restoring doubles the step only on the coarser step's grid, back to the
  // base step, and the run ends exactly at the end time.
  double t = 0;
  // Here t is the time at the start of step k. The step lengths are 60 halved a few times, exact
  // in binary, so the remainder can be compared with 0 without a tolerance.
  for (std::size_t k = 0; k < rec.dt.size(); ++k) {
    if (k > 0 && rec.dt[k] > rec.dt[k - 1]) {
      EXPECT_EQ(rec.dt[k], 2 * rec.dt[k - 1]);
      EXPECT_EQ(std::fmod(t, rec.dt[k]), 0.0) << "restored off the grid at t = " << t;
    }
    t += rec.dt[k];
  }
  EXPECT_EQ(rec.dt.back(), 60.0);
  EXPECT_EQ(flow_clock.TIME_SEC8, 3600.0);
  // Level 0 means that every halving has been undone, in agreement with the last step being 60 s.
  EXPECT_EQ(flow_clock.DT_LEVEL, 0);
}

TEST_F(TimeLoop, NoStepWhenTheRunHasNoLength) {
  // FLOW_INIT has already run, so the end time is changed directly. The loop has to test it before
  // the first step, not after.
  flow_clock.TIME_END = 0.0f;
  run();
  EXPECT_EQ(flow_clock.FLOW_STEP, 0);
  EXPECT_EQ(rec.outputs, 0);
}

TEST_F(TimeLoop, EndTimeOffTheStepGridAndSinglePrecisionTimes) {
  // 0.1 s is not exact in binary: ten thousand steps sum to a hair above
  // 1000 s. The end test in 8 bytes with a tolerance takes exactly the steps
  // the run needs, neither one short nor one more.
  flow_clock.DT_CUR = flow_clock.DT_BASE = 0.1;
  flow_clock.HYDRO_TIMESTEP = 0.1f;
  flow_clock.TIME_END = 1000.0f;
  // Far more than the 10000 steps of this run, so the interval does not come round and the output
  // stays short.
  flow_clock.PROGRESS_INTERVAL = 1000000;
  run();
  EXPECT_EQ(flow_clock.FLOW_STEP, 10000);
  EXPECT_NEAR(flow_clock.TIME_SEC8, 1000.0, 1e-6);
}

TEST_F(TimeLoop, HotStartSuppressesOutputUpToItsTime) {
  // Step 30 ends exactly at 1800 s, which is 0.5 h, and counts as already written. Steps 31 to 60
  // write, which makes 30 outputs.
  hotstart.last_output_time = 0.5f;  // hours
  run();
  EXPECT_EQ(rec.outputs, 30);  // steps ending after 0.5 h only
}

TEST_F(TimeLoop, ZeroTimeStepIsRefused) {
  // With a step of zero the time would never reach the end, so the loop must stop with an error
  // instead of running on forever.
  flow_clock.DT_CUR = 0.0;
  EXPECT_FATAL(FLOW_TIME_LOOP(kTestCalls), "Invalid time step");
}

TEST(RunReports, SettingsSummaryByRunMode) {
  const std::string dir = test::make_temp_dir("settings_summary");
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  STEERING_DEFAULTS();
  // Starts from an empty record, since earlier tests in this process may have left a version or a
  // path behind and the text below is compared as a whole.
  run_files = RUN_FILES{};
  run_files.flow_path = "runs/";
  run_files.control_file = "runs/bay.vxcards";
  run_files.input_version = 3.8f;
  steering.run_mode = 2;
  testing::internal::CaptureStdout();
  RUN_SETTINGS_SUMMARY();
  const std::string mode2 = testing::internal::GetCapturedStdout();
  EXPECT_EQ(mode2,
            "\nVRX-Flow Path:                  runs/\n"
            "VRX-Flow Card File:             bay.vxcards\n"
            "Input Version:                  3.80\n");
  steering.run_mode = 3;
  steering.sim_file = "bay.sim";
  steering.wave_path = "runs/";
  // Held in seconds and reported in hours: 10800 / 3600 = 3.000.
  steering.steering_interval = 10800.0f;
  steering.wse_rule = 3;
  steering.vel_rule = 7;  // no line for an unknown rule
  steering.zb_rule = 0;
  testing::internal::CaptureStdout();
  RUN_SETTINGS_SUMMARY();
  const auto mode3 = test::lines_of(testing::internal::GetCapturedStdout());
  EXPECT_EQ(count_lines(mode3, "Steering Interval:              3.000 hrs"), 1);
  EXPECT_EQ(count_lines(mode3, "VRX-Wave Sim File:              bay.sim"), 1);
  EXPECT_EQ(count_lines(mode3, "             + tide(wave_time) - tide(flow_time)"), 1);
  EXPECT_EQ(count_lines(mode3, "      zb(wave_grid) = zb(wave_grid)"), 1);
  // The unknown velocity rule prints nothing under its heading, so the next heading must follow on
  // the very next line.
  const auto vel = std::find(mode3.begin(), mode3.end(), "    Current Velocities:");
  ASSERT_NE(vel, mode3.end());
  EXPECT_EQ(*(vel + 1), "    Bed Elevation:");
  steering.run_mode = 4;
  steering.dset_height = "waves.h5/Datasets/Height";
  testing::internal::CaptureStdout();
  RUN_SETTINGS_SUMMARY();
  const auto mode4 = test::lines_of(testing::internal::GetCapturedStdout());
  EXPECT_EQ(count_lines(mode4, "Wave Height Dataset:            waves.h5/Datasets/Height"), 1);
  // The file it is read from: none holds the path, so the one on its card.
  steering.dset_height_file = "waves.h5";
  testing::internal::CaptureStdout();
  RUN_SETTINGS_SUMMARY();
  EXPECT_EQ(count_lines(test::lines_of(testing::internal::GetCapturedStdout()),
                        "  From File:                    runs/waves.h5"),
            1);
  EXPECT_EQ(count_lines(mode4, "Radiation Stress Dataset:"), 1);
  // The diagnostic file holds the same text as the screen.
  EXPECT_NE(test::read_file(dir + "/VRX_DIAG.txt").find(mode2), std::string::npos);
  // The path and the steering settings are global; without this, later tests would write their
  // reports into this test's folder or run in mode 4.
  diag_file_data.diag_file = "VRX_DIAG.txt";
  STEERING_DEFAULTS();
}

TEST(RunReports, EndReportOfAWaveAloneRunHasNoSpeed) {
  const std::string dir = test::make_temp_dir("end_report");
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  STEERING_DEFAULTS();
  steering.flow_present = false;
  testing::internal::CaptureStdout();
  RUN_START_REPORT();
  RUN_END_REPORT();
  const auto out = test::lines_of(testing::internal::GetCapturedStdout());
  EXPECT_EQ(count_lines(out, "  END OF SIMULATION"), 1);
  for (const auto& l : out) EXPECT_EQ(l.find("Computational Speed"), std::string::npos);
  // The start and end reports together print two banners in each width. The match is on whole
  // lines, so the 25 asterisks are not found inside the rows of 33.
  EXPECT_EQ(count_lines(out, std::string(33, '*')), 2);
  EXPECT_EQ(count_lines(out, std::string(25, '*')), 2);
  diag_file_data.diag_file = "VRX_DIAG.txt";
}

// A small grid runs days in a fraction of a second: the end report still
// gives the speed as a number, its field widened, not a row of asterisks.
TEST(RunReports, EndReportGivesAFastRunsSpeedAsANumber) {
  const std::string dir = test::make_temp_dir("end_speed");
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  STEERING_DEFAULTS();
  steering.flow_present = true;
  // The clock is set to zero before the start report and moved on only after it, so the whole
  // 3.0e7 s count as simulated between the two reports.
  flow_clock.TIME_SEC8 = 0.0;
  testing::internal::CaptureStdout();
  RUN_START_REPORT();
  flow_clock.TIME_SEC8 = 3.0e7;  // about a year, simulated in the few milliseconds below
  // Gives the run a measurable elapsed time, since the speed is simulated time over elapsed time
  // and must not be divided by nearly nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  RUN_END_REPORT();
  const auto out = test::lines_of(testing::internal::GetCapturedStdout());
  const std::string key = "  - Computational Speed: ";
  const auto line = std::find_if(out.begin(), out.end(), [&](const std::string& l) { return l.rfind(key, 0) == 0; });
  ASSERT_NE(line, out.end());
  EXPECT_EQ(line->find('*'), std::string::npos) << *line;
  // The conversion skips leading blanks and stops at the first character that is not part of the
  // number, so text after the speed does no harm. The bound is loose because the elapsed time
  // varies from machine to machine.
  EXPECT_GT(std::stod(line->substr(key.size())), 1.0e5) << *line;
  flow_clock.TIME_SEC8 = 0.0;
  STEERING_DEFAULTS();
  diag_file_data.diag_file = "VRX_DIAG.txt";
}

}  // namespace
}  // namespace vrx
