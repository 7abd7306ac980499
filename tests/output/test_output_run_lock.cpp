// Two runs in one folder: the second stops at once, naming the lock of the
// run that writes there, and touches none of its files; a run killed
// leaves no lock behind.
#include <gtest/gtest.h>

#include <string>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// Two days of the tidal flat at 30 s steps: several seconds of work.
const std::string kLong = "NUM_THREADS 1\nDURATION_RUN 48 hrs\nHYDRO_TIMESTEP 30 sec\nTIME_LIST_1 1 0 48 0.5\n"
                          "WSE_OUT_TIMES_LIST 1\n";

TEST(RunLock, ASecondRunInABusyFolderStopsAtOnce) {
  const std::string dir = test::tidal_flat_run("lock", kLong);
  const std::string exe = VRX2D_EXE;
  // The first run in the background; the second once the first has begun
  // its steps; then the first is waited for.
  const auto r = test::run_command(
      "(" + exe + " flat.vxcards > first.txt 2>&1 < /dev/null; echo \"first=$?\" >> first.txt) & "
      "for i in $(seq 1 200); do grep -q 'ntime=' first.txt 2>/dev/null && break; sleep 0.05; done; " +
          exe + " flat.vxcards < /dev/null; echo \"second=$?\"; wait; cat first.txt | tail -3",
      dir);
  EXPECT_NE(r.out.find("second=1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ERROR: Another run is writing in a folder this run writes in: ./ ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Its lock: VRX_RUN.lock (process "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("first=0"), std::string::npos) << r.out;
  // The first run's records, in order and once each; its diagnostic file
  // holds nothing of the second.
  const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
  EXPECT_EQ(diag.find("Another run"), std::string::npos);
  EXPECT_NE(diag.find("END OF SIMULATION"), std::string::npos);
  test::write_file(dir + "/check.py", R"(
import h5py, numpy as np
t = h5py.File('flat_sol.h5', 'r')['Simulation/Water_Elevation/Times'][:]
assert len(t) == 97 and np.all(np.diff(t) > 0), t
print('OK')
)");
  EXPECT_NE(test::run_command("/usr/bin/python3 check.py 2>&1", dir).out.find("OK"), std::string::npos);
}

TEST(RunLock, AKilledRunLeavesNoLock) {
  const std::string dir = test::tidal_flat_run("lock_kill", kLong);
  const std::string exe = VRX2D_EXE;
  const auto r = test::run_command(
      exe + " flat.vxcards > first.txt 2>&1 < /dev/null & pid=$!; "
      "for i in $(seq 1 200); do grep -q 'ntime=' first.txt 2>/dev/null && break; sleep 0.05; done; "
      "kill -9 $pid; wait $pid; echo \"killed=$?\"; "
      "sed -i 's/DURATION_RUN 48 hrs/DURATION_RUN 0.5 hrs/' flat.vxcards; " +
          exe + " flat.vxcards < /dev/null > second.txt 2>&1; echo \"second=$?\"",
      dir);
  EXPECT_NE(r.out.find("killed=137"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("second=0"), std::string::npos) << r.out << test::read_file(dir + "/second.txt");
}

}  // namespace
}  // namespace vrx
