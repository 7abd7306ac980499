/*
 * Checks how command-line arguments, typed answers and control-file cards become a run mode, file
 * names and steering settings. The RunArgs tests call RUN_ARGS inside the test process and then
 * read the globals steering, run_files and diag_file_data, so the checks on a call must come
 * before the next call overwrites them. The Program tests exist when VRX2D_EXE is defined; they
 * start that executable in a fresh folder and judge its exit status, its printed text and the
 * diagnostic file it leaves or does not leave.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "coupling/steering.h"
#include "base/diag.h"
#include "program/main_program.h"
#include "base/run_files.h"
#include "support/test_support.h"

using namespace vrx;

namespace {

// Input of one call: keyboard is the whole of standard input, one answer per newline, and argv
// holds the arguments after the program name, which run_args puts in front.
struct Args {
  std::string keyboard;
  std::vector<std::string> argv;
};

// Runs RUN_ARGS in-process with the given arguments and keyboard lines and
// returns what it printed (nothing is captured when capture is false, so a
// death test sees the messages).
std::string run_args(const Args& a, bool capture = true) {
  // Both globals outlive a call, and one test makes several calls; without this reset a setting
  // from the previous call could satisfy the checks on the next.
  STEERING_DEFAULTS();
  run_files = RUN_FILES{};
  std::vector<std::string> store = {"vrx2d"};
  store.insert(store.end(), a.argv.begin(), a.argv.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of store, so store must be complete before the first is
  // taken and must live until RUN_ARGS returns; a later insert could move the strings.
  for (auto& s : store) argv.push_back(s.data());
  std::istringstream in(a.keyboard);
  auto* old = std::cin.rdbuf(in.rdbuf());
  if (capture) testing::internal::CaptureStdout();
  RUN_ARGS(static_cast<int>(argv.size()), argv.data());
  // The buffer put into std::cin belongs to the local stream, so the old one must be back before
  // this function returns, or std::cin would keep a dangling pointer.
  std::cin.rdbuf(old);
  return capture ? testing::internal::GetCapturedStdout() : "";
}

class RunArgs : public testing::Test {
 protected:
  // Each test gets its own folder. The slash at the end of dir lets the tests join names by plain
  // concatenation, and the expected paths rely on it. The sim file is empty because choosing the
  // mode needs no content from it.
  void SetUp() override {
    dir = test::make_temp_dir("args") + "/";
    test::write_file(dir + "m.vxcards", "GRID_FILE m_grid.h5\nEND_PARAMETERS\n");
    test::write_file(dir + "w.vxcards", "! with waves\nWAVE_SIM_FILE waves/bay.dat\nEND_PARAMETERS\n");
    test::write_file(dir + "ds.vxcards",
                     "WAVE_SIM_FILE bay.sim\nWAVE_HEIGHT_DATASET g.h5 Datasets/Hs\n"
                     "STEERING_INTERVAL 30 minutes\nWAVE_WATER_LEVEL Tidal_only\n");
    test::write_file(dir + "run.sim", "");
  }
  std::string dir;
};

}  // namespace

TEST_F(RunArgs, ModesFromArguments) {
  run_args({"", {dir + "m.vxcards"}});
  EXPECT_EQ(steering.run_mode, 2);
  EXPECT_EQ(diag_file_data.diag_file, dir + "VRX_DIAG.txt");
  // The grid name comes from the card and is placed in the control file's folder; the names below
  // are built from the control file's own base name, m.
  EXPECT_EQ(run_files.grid_file, dir + "m_grid.h5");
  EXPECT_EQ(run_files.mp_file, dir + "m_mp.h5");
  EXPECT_EQ(run_files.tel_file, dir + "m.tel");
  EXPECT_EQ(run_files.control_file, dir + "m.vxcards");

  run_args({"", {dir + "w.vxcards"}});  // a sim-file card makes it coupled
  EXPECT_EQ(steering.run_mode, 3);
  // No interval card is given, so the default of 3 hours holds: 3 * 3600 = 10800 seconds.
  EXPECT_EQ(steering.steering_interval, 10800.0f);
  // The card says waves/bay.dat: its folder part goes to wave_path, and the extension of the name
  // becomes .sim.
  EXPECT_EQ(steering.sim_file, "bay.sim");
  EXPECT_EQ(steering.wave_path, dir + "waves/");  // in the control file's folder

  run_args({"", {dir + "ds.vxcards"}});  // the dataset card comes last: mode 4
  EXPECT_EQ(steering.run_mode, 4);
  // The unit on the card counts: 30 minutes * 60 = 1800 seconds.
  EXPECT_EQ(steering.steering_interval, 1800.0f);
  // The card carries two values, the file g.h5 and the path inside it; this field receives the
  // second.
  EXPECT_EQ(steering.dset_height, "Datasets/Hs");
  EXPECT_EQ(steering.wse_rule, 3);  // sixth character "_"

  run_args({"", {dir + "run.sim"}});
  EXPECT_EQ(steering.run_mode, 1);
  EXPECT_EQ(run_files.flow_base, "run");
  EXPECT_EQ(diag_file_data.diag_file, dir + "VRX_DIAG.txt");

  // The third argument is the interval in hours, 2 * 3600 = 7200 seconds. With the three rules
  // left out, they become 3, 1 and 1.
  run_args({"", {dir + "m.vxcards", dir + "run.sim", "2"}});
  EXPECT_EQ(steering.run_mode, 3);
  EXPECT_EQ(steering.steering_interval, 7200.0f);
  EXPECT_EQ(std::make_tuple(steering.wse_rule, steering.vel_rule, steering.zb_rule),
            std::make_tuple(3, 1, 1));
  run_args({"", {dir + "m.vxcards", dir + "run.sim", "2", "5", "7", "9"}});
  EXPECT_EQ(std::make_tuple(steering.wse_rule, steering.vel_rule, steering.zb_rule),
            std::make_tuple(5, 7, 9));  // used as given
}

TEST_F(RunArgs, ModesFromPrompts) {
  // A second answer that names no existing file counts as no second file, with the same result as
  // typing 0 below.
  std::string out = run_args({dir + "m.vxcards\nnone of these\n", {}});
  EXPECT_EQ(steering.run_mode, 2);
  EXPECT_NE(out.find(" Type name of VRX-Flow Card File or \n VRX-Wave Sim File and Press <RETURN>"),
            std::string::npos);
  EXPECT_NE(out.find(" or type 0 for none and Press <RETURN>"), std::string::npos);
  run_args({dir + "m.vxcards\n0\n", {}});
  EXPECT_EQ(steering.run_mode, 2);

  // The answers after the two files are the interval in hours, 1.5 * 3600 = 5400 seconds, then the
  // three rules: 7 is cut to 3, -2 is raised to 0, and 1 stays.
  out = run_args({dir + "m.vxcards\n" + dir + "run.sim\n1.5\n7\n-2\n1\n", {}});
  EXPECT_EQ(steering.run_mode, 3);
  EXPECT_EQ(steering.steering_interval, 5400.0f);
  EXPECT_EQ(std::make_tuple(steering.wse_rule, steering.vel_rule, steering.zb_rule),
            std::make_tuple(3, 0, 1));  // menu answers are clamped
  EXPECT_NE(out.find(" Type the steering interval\n in hours and Press <RETURN>"), std::string::npos);
  EXPECT_NE(out.find("  1 - zb(wave_time,wave_grid)=zb(flow_time,flow_grid)"), std::string::npos);

  // The files are typed in the opposite order; the run is still coupled, and the control file is
  // still the .vxcards one.
  run_args({dir + "run.sim\n" + dir + "m.vxcards\n2\n0\n1\n0\n", {}});
  EXPECT_EQ(steering.run_mode, 3);
  EXPECT_TRUE(steering.flow_present);
  EXPECT_EQ(run_files.control_file, dir + "m.vxcards");
}

TEST_F(RunArgs, SteeringCardsAfterAThousandLinesAreRead) {
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "FOO_CARD " + std::to_string(i) + "\n";
  test::write_file(dir + "long.vxcards", text + "WAVE_SIM_FILE bay.sim\nEND_PARAMETERS\n");
  run_args({"", {dir + "long.vxcards"}});
  EXPECT_EQ(steering.run_mode, 3);
  EXPECT_EQ(steering.sim_file, "bay.sim");
}

TEST_F(RunArgs, BadNamesAndIntervalsStop) {
  // The typed name "w" exists, but the file the run opens is "w.sim".
  test::write_file(dir + "w", "");
  // The second name gets the extension of the kind still lacking: .sim after a control file,
  // .vxcards after a sim file as in the next case.
  EXPECT_FATAL(run_args({dir + "m.vxcards\n" + dir + "w\n", {}}, false), "ERROR: " + dir + "w.sim does not exist");
  test::write_file(dir + "c", "");
  EXPECT_FATAL(run_args({dir + "run.sim\n" + dir + "c\n", {}}, false),
               "ERROR: " + dir + "c.vxcards does not exist");
  for (const char* h : {"0", "-2"})
    EXPECT_FATAL(run_args({"", {dir + "m.vxcards", dir + "run.sim", h}}, false),
                 std::string("Invalid steering interval on the command line: ") + h);
  test::write_file(dir + "zero.vxcards", "STEERING_INTERVAL 0 hrs\nEND_PARAMETERS\n");
  EXPECT_FATAL(run_args({"", {dir + "zero.vxcards"}}, false),
               "Invalid steering interval:\nSTEERING_INTERVAL 0 hrs\n.*\n  Control file: .*zero.vxcards, line 1");
}

#ifdef VRX2D_EXE
TEST(Program, PreScanErrorsWriteNoDiagnosticFile) {
  std::string dir = test::make_temp_dir("prescan");
  test::write_file(dir + "/d/m.vxcards", "STEERING_INTERVAL -1\nEND_PARAMETERS\n");
  // The control file lies in d while the run starts one level above, so both folders are checked
  // for a diagnostic file below.
  auto r = test::run_command(std::string(VRX2D_EXE) + " d/m.vxcards", dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Invalid steering interval"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/VRX_DIAG.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/d/VRX_DIAG.txt"));
}

TEST(Program, BadRunFilesStopNonZero) {
  std::string dir = test::make_temp_dir("prog");
  test::write_file(dir + "/d/m.vxcards", "END_PARAMETERS\n");
  test::write_file(dir + "/d/m.flp", "");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"d/m.VXCARDS", " File not found: d/m.VXCARDS\n Press any key to continue.\n"},
      {"d/m.vxcards2", " File not found: d/m.vxcards2\n"},
      {"d/none.vxcards", " ERROR: d/none.vxcards does not exist\n"},
      {"d/m.flp", "\"flp\" are not supported"},
      {"d/m.vxcards d/m.sim", " ERROR: d/m.sim does not exist\n"},
      {"d/m.vxcards x.sim abc", " ERROR: x.sim does not exist"},
  };
  // The flp file exists, so it is refused for its kind and not for being absent. In the last case
  // the missing x.sim is reported ahead of the bad interval abc.
  for (const auto& c : cases) {
    auto r = test::run_command(std::string(VRX2D_EXE) + " " + c.args, dir);
    EXPECT_EQ(r.exit_code, 1) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  // With both files now present, the same abc gets as far as the interval check.
  test::write_file(dir + "/d/m.sim", "");
  auto r = test::run_command(std::string(VRX2D_EXE) + " d/m.vxcards d/m.sim abc", dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Invalid steering interval on the command line: abc"), std::string::npos);
}

TEST(Program, BannerStartsANewDiagnosticFile) {
  std::string dir = test::make_temp_dir("banner");
  test::write_file(dir + "/d/m.vxcards", "END_PARAMETERS\n");
  test::write_file(dir + "/d/VRX_DIAG.txt", "left from an earlier run\n");
  auto r = test::run_command(std::string(VRX2D_EXE) + " d/m.vxcards", dir);
  std::string diag = test::read_file(dir + "/d/VRX_DIAG.txt");
  EXPECT_EQ(diag.find("left from"), std::string::npos);
  std::string stars = " " + std::string(58, '*') + "\n";
  // Searching backwards from position 0 can match at the start alone, so this means "begins with":
  // an empty line, then the row of 58 stars.
  ASSERT_EQ(diag.rfind("\n" + stars, 0), 0u) << diag;
  EXPECT_NE(diag.find("\n           VRX2D, Version  4.10.52 RELEASE\n"
                      "               Last updated - 09/01/2015\n"),
            std::string::npos);
  EXPECT_NE(diag.find(stars + "\n"), std::string::npos);
  // The screen shows the same banner first.
  EXPECT_EQ(r.out.substr(0, 200), diag.substr(0, 200));
}

// --help and --version answer on the screen and end with exit status 0,
// before any file is looked for; an option the program does not know stops
// with the ways to start a run.
TEST(Program, HelpAndVersionAnswerWithoutARun) {
  const std::string dir = test::make_temp_dir("help");
  const auto version = test::run_command(std::string(VRX2D_EXE) + " --version", dir);
  EXPECT_EQ(version.exit_code, 0);
  // Compared whole, so any extra line of output would fail the test.
  EXPECT_EQ(version.out, "VRX2D, Version 4.10.52 RELEASE (09/01/2015)\n");
  const auto help = test::run_command(std::string(VRX2D_EXE) + " --help", dir);
  EXPECT_EQ(help.exit_code, 0);
  for (const char* l : {"VRX2D, Version 4.10.52", "  vrx2d bay.vxcards ", "  vrx2d bay.vxcards bay.sim [H]",
                        "  vrx2d bay.sim ", "  vrx2d                            prompts for the files",
                        "docs/cards.md"})
    EXPECT_NE(help.out.find(l), std::string::npos) << l << "\n" << help.out;
  const auto bad = test::run_command(std::string(VRX2D_EXE) + " --hlep", dir);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.out.find("Unknown option: --hlep\nUsage:"), std::string::npos) << bad.out;
  // Nothing was started: no diagnostic file.
  EXPECT_FALSE(std::filesystem::exists(dir + "/VRX_DIAG.txt"));
}

// A run that continues from a hot-start file keeps the earlier run's
// diagnostic file and adds its own report below a line naming the file; a
// run of its own starts the file anew.
TEST(Program, AContinuedRunAddsItsReportToTheDiagnosticFile) {
  const std::string dir = test::make_temp_dir("diag_continued");
  test::write_file(dir + "/VRX_DIAG.txt", "report of the first run\n");
  test::write_file(dir + "/m.vxcards", "INITIAL_STARTUP_FILE hot.h5\nEND_PARAMETERS\n");
  test::run_command(std::string(VRX2D_EXE) + " m.vxcards", dir);  // stops: no grid, no file
  std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
  // The old report must still open the file, followed by an empty line and the rule that starts
  // the added part.
  EXPECT_EQ(diag.rfind("report of the first run\n\n====", 0), 0u) << diag;
  EXPECT_NE(diag.find(" Continued run: m.vxcards continues from hot.h5\n"), std::string::npos) << diag;
  // INITIAL_STARTUP_FILE NONE (any case) is a cold start, as is a hot-start card after END_PARAMETERS.
  for (const char* cards : {"INITIAL_STARTUP_FILE none\nEND_PARAMETERS\n",
                            "END_PARAMETERS\nINITIAL_STARTUP_FILE hot.h5\n"}) {
    // Written again for each case, because a cold start replaces the file and the next case needs
    // an old report to lose.
    test::write_file(dir + "/VRX_DIAG.txt", "report of the first run\n");
    test::write_file(dir + "/m.vxcards", cards);
    test::run_command(std::string(VRX2D_EXE) + " m.vxcards", dir);
    diag = test::read_file(dir + "/VRX_DIAG.txt");
    EXPECT_EQ(diag.find("report of the first run"), std::string::npos) << cards;
    EXPECT_EQ(diag.find("Continued run"), std::string::npos) << cards;
  }
}
#endif
