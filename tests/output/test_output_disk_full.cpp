// Runs whose disk fills up: the run stops with status 1 and a message naming
// the file, and the records written before stay readable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// Seventy-three records of levels and velocities of a tidal run with
// wetting and drying (some 150 KB).
const std::string kCards =
    "VRX_VERSION 5.0\nDURATION_RUN 6 hrs\nNUM_THREADS 1\n"
    "TIME_LIST_1 1 0 100 0.0833333333\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n";

std::string make_run(const std::string& tag) { return test::tidal_flat_run(tag, kCards); }

// Compares the records of the stopped run in `dir` with the whole run's: every
// record present is the whole run's record exactly; prints "OK n" with the
// number of records kept.
std::string check_script(const std::string& whole) {
  return R"(
import h5py, numpy as np, sys
kept = []
for name, ds in (('flat_wse.h5', 'Water_Elevation'), ('flat_vel.h5', 'Current_Velocity')):
    a = h5py.File(')" + whole + R"(/' + name, 'r')['Simulation/' + ds]
    try:
        b = h5py.File(name, 'r')['Simulation/' + ds]
    except (OSError, KeyError):
        continue  # a file not yet created when the disk filled
    n = len(b['Times'])
    assert n <= len(a['Times']), (name, n)
    assert np.array_equal(a['Times'][:n], b['Times'][:]), name
    assert np.array_equal(a['Values'][:n], b['Values'][:]), name
    kept.append((n, len(a['Times'])))
short = [n for n, m in kept if n < m]
assert short, kept  # the run stopped before the end of a file
print('OK', sum(n for n, m in kept))
)";
}

// A file system of 160 KB (a tmpfs mounted in a user namespace, where the
// machine allows one): the run stops at the first record that does not fit.
TEST(DiskFull, TheRunStopsAndKeepsTheRecordsWrittenBefore) {
  const std::string whole = make_run("full_whole");
  auto r = test::run_command(std::string(VRX2D_EXE) + " flat.vxcards", whole);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string src = make_run("full_src");
  const std::string mnt = test::make_temp_dir("full_mnt");
  test::write_file(src + "/check.py", check_script(whole));
  if (test::run_command("unshare -rm true").exit_code != 0) GTEST_SKIP() << "no user namespaces here";
  r = test::run_command("unshare -rm sh -c 'mount -t tmpfs -o size=160k tmpfs " + mnt + " && cp " + src +
                        "/* " + mnt + "/ && cd " + mnt + " && " + VRX2D_EXE +
                        " flat.vxcards; echo \"exit=$?\"; /usr/bin/python3 check.py 2>&1; cat VRX_DIAG.txt'");
  EXPECT_NE(r.out.find("exit=1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ERROR: Could not write a time step of dataset: Simulation/"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The disk may be full"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OK "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("OK 0"), std::string::npos) << r.out;
}

// The file-size limit of the process (`ulimit -f`, in blocks of 512 bytes): the run does not die
// of the signal; it names the file and ends with status 1 before a step
// that would pass the limit, and every file it leaves is readable, with the
// records written before.
TEST(DiskFull, TheFileSizeLimitEndsTheRunCleanly) {
  const std::string whole = make_run("fsize_whole");
  ASSERT_EQ(test::run_command(std::string(VRX2D_EXE) + " flat.vxcards", whole).exit_code, 0);
  for (const char* trap : {"", "trap '' XFSZ; "}) {
    const std::string dir = make_run("fsize");
    const auto r = test::run_command(std::string("ulimit -f 200; ") + trap + VRX2D_EXE + " flat.vxcards", dir);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("File: flat_vel.h5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The file reached the process's file-size limit (ulimit -f: 102400 bytes)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("The disk may be full"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
    test::write_file(dir + "/check.py", check_script(whole));
    const auto py = test::run_command("/usr/bin/python3 check.py 2>&1", dir);
    EXPECT_NE(py.out.find("OK "), std::string::npos) << py.out;
    EXPECT_EQ(test::run_command("h5ls -r flat_vel.h5 > /dev/null && h5ls -r flat_wse.h5 > /dev/null", dir).exit_code, 0);
  }
}

// A hot-start file that cannot be written, at its datasets or at the raw
// flow state after them: the run names the file and ends with status 1,
// never in a crash inside HDF5's shutdown.
TEST(DiskFull, AHotStartFileThatCannotBeWrittenEndsTheRunCleanly) {
  for (const int kb : {80, 160}) {
    const std::string dir = test::tidal_flat_run(
        "hsfull", "DURATION_RUN 0.5 hrs\nHOT_START_TIME 0.5 hrs\nNUM_THREADS 1\n");
    const auto r = test::run_flat(dir, "ulimit -f " + std::to_string(kb) + "; trap '' XFSZ; ");
    EXPECT_EQ(r.exit_code, 1) << kb << " KB\n" << r.out;
    EXPECT_NE(r.out.find("Hot_Start.h5.tmp"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The file reached the process's file-size limit"), std::string::npos) << r.out;
    // The run's first hot-start file: there is no earlier one to keep.
    EXPECT_EQ(r.out.find("previous hot-start file"), std::string::npos) << r.out;
    // A temporary file left behind is readable.
    if (std::filesystem::exists(dir + "/Hot_Start.h5.tmp")) {
      EXPECT_EQ(test::run_command("h5ls -r Hot_Start.h5.tmp > /dev/null", dir).exit_code, 0) << kb << " KB";
    }
  }
}

// The diagnostic file that cannot take a report stops the run.
TEST(DiskFull, TheDiagnosticFileThatCannotBeWrittenStopsTheRun) {
  const std::string dir = make_run("diagfull");
  const auto r = test::run_command(std::string("ulimit -f 8; trap '' XFSZ; ") + VRX2D_EXE + " flat.vxcards", dir);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Could not write the diagnostic file: VRX_DIAG.txt"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The file reached the process's file-size limit (ulimit -f: 4096 bytes)"), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace vrx
