// Runs whose disk fills up: the run stops with status 1 and a message naming
// the file, and the records written before stay readable.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace vrx {
namespace {

// A closed 10 x 10 basin, 20 m cells, 5 m deep, with a slope of the initial
// level so that the records differ from step to step.
std::string basin_cart() {
  std::string s =
      "GRID_TYPE                REGULAR\nGRID_VERSION              1.0\n"
      "GRID_ANGLE              0.0 'deg'\nGRID_ORIGIN_X           0.0 'm'\nGRID_ORIGIN_Y           0.0 'm'\n"
      "GRID_NUMBER_CELLS_X      10\nGRID_NUMBER_CELLS_Y      10\n"
      "GRID_RESOLUTION_X       20.0 m\nGRID_RESOLUTION_Y       20.0 m\nGRID_DEPTHS_BEGIN\n";
  for (int c = 0; c < 100; ++c) s += "   5.0\n";
  s += "GRID_DEPTHS_END\n";
  return s;
}

// Forty records of levels and velocities (some 200 KB) from a run of 40
// steps of 5 minutes.
const std::string kCards =
    "GRID_FILE basin.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 200 minutes\nVRX_VERSION 5.0\n"
    "STARTING_DATE_TIME 2020-01-02 06:00:00\nNUM_THREADS 1\n"
    "TIME_LIST_1 1 0 100 0.0833333333\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
    "WIND_SPEED_CONSTANT 20 m/s\nWIND_DIRECTION_CONSTANT 30 deg\nEND_PARAMETERS\n";

std::string make_run(const std::string& tag) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/basin.cart", basin_cart());
  test::write_file(dir + "/basin.vxcards", kCards);
  return dir;
}

// Compares the records of the stopped run in `dir` with the whole run's: every
// record present is the whole run's record exactly; prints "OK n" with the
// number of records kept.
std::string check_script(const std::string& whole) {
  return R"(
import h5py, numpy as np, sys
kept = []
for name, ds in (('basin_wse.h5', 'Water_Elevation'), ('basin_vel.h5', 'Current_Velocity')):
    a = h5py.File(')" + whole + R"(/' + name, 'r')['Simulation/' + ds]
    try:
        b = h5py.File(name, 'r')['Simulation/' + ds]
    except (OSError, KeyError):
        continue  # a file not yet created when the disk filled
    n = len(b['Times'])
    assert n < len(a['Times']), (name, n)
    assert np.array_equal(a['Times'][:n], b['Times'][:]), name
    assert np.array_equal(a['Values'][:n], b['Values'][:]), name
    kept.append(n)
print('OK', sum(kept))
)";
}

// A file system of 160 KB (a tmpfs mounted in a user namespace, where the
// machine allows one): the run stops at the first record that does not fit.
TEST(DiskFull, TheRunStopsAndKeepsTheRecordsWrittenBefore) {
  const std::string whole = make_run("full_whole");
  auto r = test::run_command(std::string(VRX2D_EXE) + " basin.vxcards", whole);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string src = make_run("full_src");
  const std::string mnt = test::make_temp_dir("full_mnt");
  test::write_file(src + "/check.py", check_script(whole));
  if (test::run_command("unshare -rm true").exit_code != 0) GTEST_SKIP() << "no user namespaces here";
  r = test::run_command("unshare -rm sh -c 'mount -t tmpfs -o size=160k tmpfs " + mnt + " && cp " + src +
                        "/* " + mnt + "/ && cd " + mnt + " && " + VRX2D_EXE +
                        " basin.vxcards; echo \"exit=$?\"; /usr/bin/python3 check.py 2>&1; cat VRX_DIAG.txt'");
  EXPECT_NE(r.out.find("exit=1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ERROR: Could not write a time step of dataset: Simulation/"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The disk may be full"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OK "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("OK 0"), std::string::npos) << r.out;
}

// A write refused in the middle of HDF5's own writing (the file-size limit
// of the process, the signal ignored): the run names the file and ends with
// status 1 instead of crashing in HDF5's shutdown; the other file keeps its
// records.
TEST(DiskFull, AWriteRefusedInsideHdf5EndsTheRunCleanly) {
  const std::string whole = make_run("fsize_whole");
  ASSERT_EQ(test::run_command(std::string(VRX2D_EXE) + " basin.vxcards", whole).exit_code, 0);
  const std::string dir = make_run("fsize");
  const auto r = test::run_command(std::string("ulimit -f 100; trap '' XFSZ; ") + VRX2D_EXE + " basin.vxcards", dir);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("File: basin_vel.h5"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The disk may be full"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
  test::write_file(dir + "/check.py", check_script(whole));
  const auto py = test::run_command("/usr/bin/python3 check.py 2>&1", dir);
  EXPECT_NE(py.out.find("OK "), std::string::npos) << py.out;
}

// The diagnostic file that cannot take a report stops the run.
TEST(DiskFull, TheDiagnosticFileThatCannotBeWrittenStopsTheRun) {
  const std::string dir = make_run("diagfull");
  const auto r = test::run_command(std::string("ulimit -f 8; trap '' XFSZ; ") + VRX2D_EXE + " basin.vxcards", dir);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Could not write the diagnostic file: VRX_DIAG.txt"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The disk may be full"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vrx
