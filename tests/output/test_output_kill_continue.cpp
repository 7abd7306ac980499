// Runs killed (SIGKILL) at chosen write calls of their output, hot-start and
// record files, then continued from their last hot start: every output file
// of the continued run is the uninterrupted run's, dataset by dataset and
// line by line. The kills come from strace's fault injector
// (tests/output/kill_continue.py); they reach records written in part (a
// dataset's times without its values, a wave record half written, a line
// of a save point cut short), steps written after the last hot start
// (which the continued run writes again), the statistics written at the
// end of their window, and the hot-start file itself.
#include <gtest/gtest.h>

#include <string>

#include "output/busy_flat.h"
#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// Runs the kill script over the case folder; returns its output. `calls`
// the system calls killed at, `second` every how many trials a second kill
// stops the continuation while it restores its files (0 none).
std::string kill_and_continue(const std::string& dir, const std::string& control, int samples,
                              const std::string& focus, const std::string& calls = "write,pwrite64",
                              int second = 0, const std::string& window = "end") {
  return test::run_command("/usr/bin/python3 " + std::string(VRX_SOURCE_DIR) + "/tests/output/kill_continue.py " +
                               VRX2D_EXE + " " + dir + " " + control + " " + std::to_string(samples) + " '" +
                               focus + "' 2 " + calls + " " + std::to_string(second) + " " + window + " 2>&1")
      .out;
}

// Kill points a case samples: fewer in the sanitizer build, where each run
// takes several times as long and the memory checks need only a few paths
// through the recovery.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSampleDivisor = 2;
#else
constexpr int kSampleDivisor = 1;
#endif

void expect_whole(const std::string& out, int samples) {
  const std::string tail = out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
  ASSERT_NE(out.find("DONE"), std::string::npos) << tail;
  EXPECT_EQ(out.find("DIFF"), std::string::npos) << tail;
  // Every trial was killed (the kill points lie inside the run).
  const std::size_t k = out.find("KILLED ");
  ASSERT_NE(k, std::string::npos) << tail;
  int killed = -1, of = -2;
  ASSERT_EQ(std::sscanf(out.c_str() + k, "KILLED %d of %d", &killed, &of), 2) << tail;
  EXPECT_EQ(killed, of) << tail;
  EXPECT_GE(killed, samples) << tail;
}

// The tidal flat with sediment, flow and sediment statistics, observation
// cells, save points, a gate and a weir (their discharge records fort.107
// and fort.108), an output step and a hot start every quarter hour: killed
// in the last two quarters at the first, middle and last write to a file of
// each kind (a solution file, the statistics, a journal, a save point, an
// observation cell, a structure record, the hot start) and at writes
// between, and continued.
const std::string kEveryRecord =
      "VRX_VERSION 5.0\nNUM_THREADS 1\nDURATION_RUN 1.0 hrs\nTIME_LIST_1 1 0 100 0.25\nWSE_OUT_TIMES_LIST 1\n"
      "VEL_OUT_TIMES_LIST 1\nFLOW_STATISTICS 0 0.5 0.25 hrs\nTIME_SERIES_INCREMENT 600\n"
      "ELEV_OBS_CELLS_BEGIN\n  5\n  17\n  38\nELEV_OBS_CELLS_END\n"
      "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS 3\n  CELLS 8 28 48\n  DISTRIBUTION_COEFFICIENT 1 1 1\n"
      "  ORIENTATION 2\n  TYPE 1\n  FLOW_COEFFICIENT 1.0 1.0\n  CREST_ELEVATION 0.5\n  METH 1\nWEIR_END\n"
      "AUTO_HOT_START_INTERVAL 0.25\n"
      "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\nSED_OUT_TIMES_LIST 1\nMORPH_OUT_TIMES_LIST 1\n"
      "SEDIMENT_STATISTICS 0 0.5 0.25 hrs\nSAVE_POINT East 7 650.0 50.0 HYDRO SED MORPH\n"
      "HYDRO_OUTPUT_INTERVAL 0.25\nSEDIMENT_OUTPUT_INTERVAL 0.25\nMORPH_OUTPUT_INTERVAL 0.25\n"
      "TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 1\n  NUM_CELL_TIDE_GATE 3\n  CELLS 12 32 52\n"
      "  DISTRIBUTION_COEFFICIENT 1 1 1\n  ORIENTATION 2\n  FLOW_COEFFICIENT 0.6 0.6\n  OPEN_HEIGHT 0.8\n"
      "  BOTTOM_ELEVATION -1.2\n  METH 1\n  SCHEDULE_BEGIN\n    OPERATION_TYPE REG\n    NUM_CONTROL_ELEMENT 3\n"
      "    REG_START_TIME 0.1\n    REG_OPEN_FREQUENCY 0.4\n    REG_OPEN_DURATION 0.2\n  SCHEDULE_END\n"
      "TIDE_GATE_END\n";

TEST(KilledRuns, TidalFlatWithEveryTextAndXmdfRecord) {
  const std::string& cards = kEveryRecord;
  const std::string dir = test::tidal_flat_run("kill_flat", cards);
  test::write_file(dir + "/flat.vxcards.cont", test::tidal_flat_cards() + cards +
                                                   "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"
                                                   "END_PARAMETERS\n");
  const std::string out = kill_and_continue(
      dir, "flat.vxcards", 20 / kSampleDivisor, "_wse.h5$|_stat.h5$|_vel.h5.undo$|_eta.sp$|_eta.txt$|^fort.108$|Hot_Start.h5.tmp$");
  expect_whole(out, 8);
  // The kill points reach every kind of file the run writes.
  for (const char* f : {"flat_wse.h5", "flat_stat.h5", "flat_sed.h5", "flat_eta.sp", "flat_eta.txt", "fort.107",
                        "fort.108", "Hot_Start.h5.tmp"})
    EXPECT_NE(out.find(f), std::string::npos) << f << "\n" << out.substr(0, 2000);
}

// The tidal flat with the super files and the plot files (a history zone
// every 12th step), a hot start every quarter hour: killed in the last two
// quarters at writes to the dataset files and the history and at their
// cuts (each step appended where the dataset's closing line was), every
// third continuation killed again while it cuts them back to its start,
// and continued: every file is the uninterrupted run's.
TEST(KilledRuns, TheSuperFilesAndThePlotHistoryKilledAtTheirCuts) {
  const std::string cards =
      "VRX_VERSION 5.0\nNUM_THREADS 1\nDURATION_RUN 1.0 hrs\nTIME_LIST_1 1 0 100 0.25\nWSE_OUT_TIMES_LIST 1\n"
      "VEL_OUT_TIMES_LIST 1\nAUTO_HOT_START_INTERVAL 0.25\nGLOBAL_SUPER_FILES ON\nGLOBAL_TECPLOT_FILES ON\n";
  const std::string dir = test::tidal_flat_run("kill_super", cards);
  test::write_file(dir + "/flat.vxcards.cont", test::tidal_flat_cards() + cards +
                                                   "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"
                                                   "END_PARAMETERS\n");
  const int samples = 12 / kSampleDivisor;
  const std::string out = kill_and_continue(dir, "flat.vxcards", samples, "_eta.dat$|_vel.dat$|_tecplot.his$",
                                            "write,truncate", 3);
  expect_whole(out, samples);
  for (const char* f : {"flat_eta.dat", "flat_vel.dat", "flat_tecplot.his", "truncate:"})
    EXPECT_NE(out.find(f), std::string::npos) << f << "\n" << out.substr(0, 2000);
  EXPECT_NE(out.find("SECOND AT"), std::string::npos) << out.substr(0, 2000);
}

// A production run in a folder of its own that goes on from a spin-up's
// hot-start file, with every kind of record of the tidal flat (and, a
// second case, of the flat with salinity and dredging): killed at
// its start (the output files begun, their first datasets and lines, the
// files' journals, up to its first hot start) at the first, middle and last
// write to a file of each kind and at writes, cuts and removals between,
// and run again as it was (or continued from its own first hot start):
// every output file is the uninterrupted production run's.
TEST(KilledRuns, AProductionRunKilledAtItsStart) {
  const std::string spinup = test::tidal_flat_run(
      "kill_spinup", "VRX_VERSION 5.0\nNUM_THREADS 1\nDURATION_RUN 0.5 hrs\nHOT_START_TIME 0.5 hrs\n"
                     "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\n");
  ASSERT_EQ(test::run_flat(spinup).exit_code, 0);
  const std::string dir = test::tidal_flat_run(
      "kill_production", kEveryRecord + "INITIAL_CONDITION_FILE " + spinup + "/Hot_Start.h5 Datasets/\n");
  test::write_file(dir + "/flat.vxcards.cont", test::tidal_flat_cards() + kEveryRecord +
                                                   "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"
                                                   "END_PARAMETERS\n");
  const int samples = 24 / kSampleDivisor;
  const std::string out =
      kill_and_continue(dir, "flat.vxcards", samples,
                        "_wse.h5$|_vel.h5$|_sed.h5$|_morph.h5$|_stat.h5$|.undo$|_eta.sp$|_eta.txt$|^fort.10",
                        "write,pwrite64,ftruncate,unlink", 0, "start");
  expect_whole(out, samples);
  for (const char* f : {"flat_wse.h5", "flat_vel.h5", "flat_sed.h5", "flat_stat.h5", "flat_eta.sp", "flat_eta.txt",
                        "fort.107", "fort.108"})
    EXPECT_NE(out.find(f), std::string::npos) << f << "\n" << out.substr(0, 2000);

  // The flat with salinity, dredging and the four structure records, its
  // spin-up's hot-start file holding the statistics and dredging state.
  const std::string salt_spinup = test::busy_flat_run("kill_salt_spinup", "DURATION_RUN 0.5 hrs\n");
  ASSERT_EQ(test::run_flat(salt_spinup).exit_code, 0);
  const std::string production = "DURATION_RUN 1 hrs\nINITIAL_CONDITION_FILE " + salt_spinup + "/Hot_Start.h5 Datasets/\n";
  const std::string salt = test::busy_flat_run("kill_salt_production", production);
  test::write_file(salt + "/flat.vxcards.cont",
                   test::busy_flat_control("DURATION_RUN 1 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"));
  const std::string salt_out = kill_and_continue(
      salt, "flat.vxcards", samples,
      "_salt.h5$|.undo$|^DredgeDetailsOpNum_1.csv$|^fort.207$|^fort.208$|_uv.sp$|_eta.txt$",
      "write,pwrite64,ftruncate,unlink", 0, "start");
  expect_whole(salt_out, samples);
  for (const char* f : {"flat_salt.h5", "DredgeDetailsOpNum_1.csv", "fort.207", "fort.208", "flat_uv.sp"})
    EXPECT_NE(salt_out.find(f), std::string::npos) << f << "\n" << salt_out.substr(0, 2000);
}

// The example beach coupled with the wave model (a wave run every hour,
// its sand moving, its culvert, wind), with flow statistics and save points
// of the flow and the waves, a hot start every quarter hour: killed at the
// first, middle and last write of the wave run at 1 h and at writes
// between, and continued.
TEST(KilledRuns, CoupledBeachWithAWaveRun) {
  const std::string dir = test::make_temp_dir("kill_beach");
  const std::string src = std::string(VRX_SOURCE_DIR) + "/examples/beach";
  ASSERT_EQ(test::run_command("cp " + src + "/* " + dir + "/").exit_code, 0);
  std::string text = test::read_file(src + "/beach.vxcards");
  auto cut = [&text](const std::string& from) {
    const std::size_t a = text.find(from), b = text.find('\n', a);
    if (a != std::string::npos && b != std::string::npos) text.erase(a, b + 1 - a);
  };
  for (const char* card : {"DURATION_RUN", "AUTO_HOT_START_INTERVAL", "TIME_LIST_1", "END_PARAMETERS"}) cut(card);
  text += "DURATION_RUN 1.25 hrs\nAUTO_HOT_START_INTERVAL 0.25\nTIME_LIST_1 1 0.0 4.0 0.25\n"
          "FLOW_STATISTICS 0 1.25 0.25 hrs\nSAVE_POINT Surf 0 300.0 120.0 HYDRO WAVE\n"
          "HYDRO_OUTPUT_INTERVAL 0.25\nWAVE_OUTPUT_INTERVAL 0.25\n";
  test::write_file(dir + "/beach.vxcards", text + "END_PARAMETERS\n");
  test::write_file(dir + "/beach.vxcards.cont",
                   text + "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\nEND_PARAMETERS\n");
  const int samples = 8 / kSampleDivisor;
  const std::string out = kill_and_continue(dir, "beach.vxcards", samples, "wavfld_out.h5$");
  expect_whole(out, samples);
  EXPECT_NE(out.find("wavfld_out.h5"), std::string::npos) << out.substr(0, 2000);
}

// The flat with salinity, dredging, both weirs and both gates (the four
// structure records), flow and salinity statistics, observation cells and
// save points, a hot start every quarter hour: killed in the last two
// quarters at writes, at the cut of a file (ftruncate), at the hot-start
// file put in place (rename) and at a journal removed (unlink), up to the
// closing lines of the save points after the last hot start, which is the
// run's end (continued with no step left, the lines completed); every third
// continuation killed again while it puts its files back and cuts them
// (its journals applied, its files cut, its journals removed), and
// continued once more.
TEST(KilledRuns, SaltDredgingAndEveryStructureRecordKilledTwice) {
  const std::string dir = test::busy_flat_run("kill_busy", "DURATION_RUN 1 hrs\n");
  test::write_file(dir + "/flat.vxcards.cont",
                   test::busy_flat_control("DURATION_RUN 1 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"));
  const int samples = 16 / kSampleDivisor;
  const std::string out =
      kill_and_continue(dir, "flat.vxcards", samples,
                        "_salt.h5$|^DredgeDetailsOpNum_1.csv$|^fort.207$|^fort.208$|_stat.h5.undo$|_uv.sp$",
                        "write,pwrite64,ftruncate,rename,unlink", 3);
  expect_whole(out, samples);
  // Kills at each kind of call, and second kills that stopped the
  // continuation.
  const std::size_t p = out.find("POINTS ");
  ASSERT_NE(p, std::string::npos) << out.substr(0, 3000);
  const std::string points = out.substr(p, out.find('\n', p) - p);
  for (const char* call : {" rename:", " unlink:", " write:", " pwrite64:"})
    EXPECT_NE(points.find(call), std::string::npos) << call << "\n" << points;
  const std::size_t k = out.find("SECOND ");
  ASSERT_NE(k, std::string::npos) << out.substr(0, 3000);
  int second = -1, tried = -2;
  ASSERT_EQ(std::sscanf(out.c_str() + k, "SECOND %d of %d", &second, &tried), 2);
  EXPECT_GE(tried, samples / 3) << out.substr(0, 3000);
  EXPECT_EQ(second, tried) << out.substr(0, 3000);
  // The second kills reach the cuts of the files and the journals' removal.
  const std::string at = out.substr(out.find("SECOND AT"), out.find('\n', out.find("SECOND AT")) - out.find("SECOND AT"));
  EXPECT_NE(at.find("truncate:"), std::string::npos) << at;
  EXPECT_NE(at.find("unlink:"), std::string::npos) << at;
  for (const char* f : {"flat_salt.h5", "DredgeDetailsOpNum_1.csv", "fort.107", "fort.207", "fort.108", "fort.208",
                        "flat_uv.sp"})
    EXPECT_NE(out.find(f), std::string::npos) << f << "\n" << out.substr(0, 2000);
}

}  // namespace
}  // namespace vrx
