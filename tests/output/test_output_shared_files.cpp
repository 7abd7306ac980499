// Runs that share files and folders: a continuation whose hot-start file
// another run keeps replacing reads one whole file, and runs whose files
// lie in one folder hold only the files they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

const std::string kFlatOut = "NUM_THREADS 1\nTIME_LIST_1 1 0 100 0.5\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n";

// The continuation starts from HS.h5 while a second process renames, again
// and again, the hot-start files of 1 h and of 3 h of the same run into
// place at that name (as a spin-up writing its hot-start files does), each
// open of HS.h5 held back by strace so that renames fall between the
// reads. Taken from one file, either one, the run ends exactly where the
// uninterrupted run ends; a start read partly from each (levels of one
// tide, wet flags and currents of the other) does not.
TEST(SharedHotStart, AFileRenamedIntoPlaceBetweenTheReadsIsNeverMixed) {
  if (test::run_command("strace -qq -o /dev/null true").exit_code != 0) GTEST_SKIP() << "no strace here";
  const std::string whole = test::tidal_flat_run("shared_hs_whole", kFlatOut + "DURATION_RUN 4 hrs\n");
  const std::string one = test::tidal_flat_run("shared_hs_1", kFlatOut + "DURATION_RUN 1 hrs\nHOT_START_TIME 1 hrs\n");
  const std::string three = test::tidal_flat_run("shared_hs_3", kFlatOut + "DURATION_RUN 3 hrs\nHOT_START_TIME 3 hrs\n");
  for (const std::string& d : {whole, one, three}) {
    const auto r = test::run_flat(d);
    ASSERT_EQ(r.exit_code, 0) << d << "\n" << r.out;
  }
  test::write_file(whole + "/last.py", R"(
import h5py, numpy as np, sys
a = h5py.File(sys.argv[1] + '/flat_sol.h5', 'r'); b = h5py.File('flat_sol.h5', 'r')
for k in ('Water_Elevation', 'Current_Velocity'):
    x = a['Simulation/' + k + '/Values'][-1]; y = b['Simulation/' + k + '/Values'][-1]
    if not np.array_equal(x, y): print('DIFF', k, np.abs(x - y).max())
print('DONE')
)");
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    const std::string cont =
        test::tidal_flat_run("shared_hs_cont", kFlatOut + "DURATION_RUN 4 hrs\nINITIAL_STARTUP_FILE HS.h5\n");
    fs::copy_file(one + "/Hot_Start.h5", cont + "/A.h5");
    fs::copy_file(three + "/Hot_Start.h5", cont + "/B.h5");
    fs::copy_file(cont + "/A.h5", cont + "/HS.h5");
    const auto r = test::run_command(
        "(while [ ! -e stop ]; do cp A.h5 x.tmp; mv x.tmp HS.h5; sleep 0.03; cp B.h5 x.tmp; mv x.tmp HS.h5; "
        "sleep 0.03; done) & "
        "strace -f -qq -o /dev/null -P HS.h5 -e trace=openat -e inject=openat:delay_exit=150000 " +
            std::string(VRX2D_EXE) + " flat.vxcards < /dev/null > run.txt 2>&1; echo \"cont=$?\"; touch stop; wait",
        cont);
    ASSERT_NE(r.out.find("cont=0"), std::string::npos) << r.out << test::read_file(cont + "/run.txt");
    const auto c = test::run_command("/usr/bin/python3 " + whole + "/last.py " + whole + " 2>&1", cont);
    EXPECT_NE(c.out.find("DONE"), std::string::npos) << c.out;
    EXPECT_EQ(c.out.find("DIFF"), std::string::npos) << c.out;
  }
}

}  // namespace
}  // namespace vrx
