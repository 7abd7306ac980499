// Runs side by side: runs started from control files of one folder, each
// writing its own hot-start and diagnostic file, hold only the files they
// write (by their exact names) and all run as they run alone; a run whose
// control folder cannot be written runs when its cards send every file it
// writes elsewhere, and a run that stops before it holds its files leaves
// its report in the diagnostic file it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

// Twelve steps of the tidal flat, its levels written every half hour and
// its hot-start file at the end.
const std::string kShortRun =
    "NUM_THREADS 1\nDURATION_RUN 1 hrs\nTIME_LIST_1 1 0 1 0.5\nWSE_OUT_TIMES_LIST 1\nHOT_START_TIME 1 hrs\n";

// The grid and cell string of the tidal flat in `dir`, with the control
// file `control` of the given cards.
void sharing_flat(const std::string& dir, const std::string& control, const std::string& cards) {
  fs::create_directories(dir);
  if (!fs::exists(dir + "/flat.cart")) {
    test::write_file(dir + "/flat.cart", test::tidal_flat_cart());
    test::write_file(dir + "/flat.bid", test::tidal_flat_bid());
  }
  test::write_file(dir + "/" + control, test::tidal_flat_cards() + cards + "END_PARAMETERS\n");
}

// The control file c<k>.vxcards: its own hot-start and diagnostic file.
void sharing_control(const std::string& dir, int k) {
  const std::string c = "c" + std::to_string(k);
  sharing_flat(dir, c + ".vxcards",
               kShortRun + "HOT_START_OUTPUT_FILE " + c + "_hot.h5\nDIAGNOSTIC_FILE " + c + "_diag.txt\n");
}

// The runs c1 .. cn of the folder started at one moment (each waits for the
// file "go"), then waited for; prints "c<k>=<status>" for each.
std::string sharing_together(int n) {
  std::string s;
  for (int k = 1; k <= n; ++k) {
    const std::string c = "c" + std::to_string(k);
    s += "(while [ ! -e go ]; do sleep 0.005; done; " + std::string(VRX2D_EXE) + " " + c + ".vxcards > " + c +
         ".out 2>&1 < /dev/null; echo \"" + c + "=$?\") & ";
  }
  return s + "sleep 0.3; touch go; wait";
}

// Two and six runs from control files of one folder, started together, each
// with its own hot-start and diagnostic file and its own solution file: all
// run to their end, each file equal to the file of the run alone (the runs
// differ only in their files' names), each diagnostic file its own run's
// whole report (the banner first), and nothing else is written in the
// folder.
TEST(RunsInOneControlFolder, AllRunAndEqualTheirSoloRuns) {
  const std::string solo = test::make_temp_dir("sharing_solo");
  sharing_control(solo, 1);
  const auto alone = test::run_command(std::string(VRX2D_EXE) + " c1.vxcards < /dev/null", solo);
  ASSERT_EQ(alone.exit_code, 0) << alone.out;
  test::write_file(solo + "/same.py", R"(
import h5py, numpy as np, sys
def items(path):
    out = {}
    h5py.File(path, 'r').visititems(lambda k, v: out.__setitem__(k, v[()]) if isinstance(v, h5py.Dataset) else None)
    return out
for k in range(1, int(sys.argv[1]) + 1):
    for f in ('_hot.h5', '_sol.h5'):
        a, b = items('c%d' % k + f), items(sys.argv[2] + '/c1' + f)
        if sorted(a) != sorted(b): print('DIFF', k, f, 'datasets', sorted(set(a) ^ set(b)))
        for name in a:
            if name in b and not np.array_equal(a[name], b[name]): print('DIFF', k, f, name)
print('DONE')
)");
  const std::string stars = " " + std::string(58, '*') + "\n";
  for (const int n : {2, 6}) {
    SCOPED_TRACE(n);
    const std::string dir = test::make_temp_dir("sharing_runs");
    for (int k = 1; k <= n; ++k) sharing_control(dir, k);
    const auto r = test::run_command(sharing_together(n), dir);
    for (int k = 1; k <= n; ++k) {
      const std::string c = "c" + std::to_string(k);
      EXPECT_NE(r.out.find(c + "=0"), std::string::npos) << r.out << test::read_file(dir + "/" + c + ".out");
      const std::string diag = test::read_file(dir + "/" + c + "_diag.txt");
      EXPECT_EQ(diag.rfind("\n" + stars, 0), 0u) << c << "\n" << diag.substr(0, 300);
      EXPECT_NE(diag.find("VRX-Flow Card File:             " + c + ".vxcards"), std::string::npos) << c;
      EXPECT_NE(diag.find("END OF SIMULATION"), std::string::npos) << c;
    }
    const auto same = test::run_command("/usr/bin/python3 " + solo + "/same.py " + std::to_string(n) + " " + solo + " 2>&1", dir);
    EXPECT_NE(same.out.find("DONE"), std::string::npos) << same.out;
    EXPECT_EQ(same.out.find("DIFF"), std::string::npos) << same.out;
    // What the runs leave: their own files and the emptied lock file.
    EXPECT_FALSE(fs::exists(dir + "/VRX_DIAG.txt"));
    EXPECT_EQ(fs::file_size(dir + "/VRX_RUN.lock"), 0u);
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string f = e.path().filename().string();
      const bool known = f == "flat.cart" || f == "flat.bid" || f == "go" || f == "VRX_RUN.lock" ||
                         (f.size() > 2 && f[0] == 'c' && f[1] >= '1' && f[1] <= '0' + n &&
                          (f.substr(2) == ".vxcards" || f.substr(2) == ".out" || f.substr(2) == "_hot.h5" ||
                           f.substr(2) == "_sol.h5" || f.substr(2) == "_diag.txt"));
      EXPECT_TRUE(known) << f;
    }
  }
}

// A long run from A/ writing `first` as its hot-start file in shared/, and,
// while it runs, a short run from B/ writing `second` there; then the long
// run is stopped. Files of two names never keep each other out, however the
// names are made; one file is written by one run only.
TEST(RunLockNames, OnlyRunsWritingOneFileRefuseEachOther) {
  struct Case {
    const char* name;
    std::string first, second;
    bool second_runs;
  };
  const std::vector<Case> cases = {
      // Names whose locks once fell on one byte of the lock file.
      {"names that once shared a lock", "run015393_hot.h5", "run018638_hot.h5", true},
      {"names that differ in their last letter", "run_hot_a.h5", "run_hot_b.h5", true},
      {"one name", "run_hot.h5", "run_hot.h5", false},
  };
  const std::string exe = VRX2D_EXE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = test::make_temp_dir("sharing_names");
    fs::create_directories(top + "/shared");
    sharing_flat(top + "/A", "flat.vxcards",
                 "NUM_THREADS 1\nDURATION_RUN 48 hrs\nHYDRO_TIMESTEP 30 sec\nHOT_START_TIME 48 hrs\n"
                 "HOT_START_OUTPUT_FILE ../shared/" + c.first + "\n");
    sharing_flat(top + "/B", "flat.vxcards", kShortRun + "HOT_START_OUTPUT_FILE ../shared/" + c.second + "\n");
    const auto r = test::run_command(
        "cd A && " + exe + " flat.vxcards > run.out 2>&1 < /dev/null & first=$!; "
        "for i in $(seq 1 400); do grep -q 'ntime=' A/run.out 2>/dev/null && break; sleep 0.05; done; "
        "(cd B && " + exe + " flat.vxcards > run.out 2>&1 < /dev/null; echo \"second=$?\"); kill -TERM $first; "
        "wait $first; echo \"first=$?\"",
        top);
    const std::string out = test::read_file(top + "/B/run.out");
    // The first run goes on until it is stopped, whatever the second does.
    EXPECT_NE(r.out.find("first=143"), std::string::npos) << r.out << test::read_file(top + "/A/run.out");
    if (c.second_runs) {
      EXPECT_NE(r.out.find("second=0"), std::string::npos) << r.out << out;
      EXPECT_TRUE(fs::exists(top + "/shared/" + c.second));
    } else {
      EXPECT_NE(r.out.find("second=1"), std::string::npos) << r.out << out;
      for (const std::string& w :
           {std::string("ERROR: Another run is writing in a folder this run writes in: ../shared/ ("),
            std::string("Its lock: ../shared/VRX_RUN.lock (process "),
            ", started with " + fs::canonical(top + "/A/flat.vxcards").string(),
            "This run would write there: the hot-start file (HOT_START_OUTPUT_FILE, or Hot_Start.h5 by default): "
            "../shared/" + c.second})
        EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out;
      // The refused run's report is in its own diagnostic file.
      EXPECT_NE(test::read_file(top + "/B/VRX_DIAG.txt").find("Another run is writing"), std::string::npos);
    }
    EXPECT_EQ(fs::file_size(top + "/shared/VRX_RUN.lock"), 0u);
  }
}

// A control folder that takes no files: a run whose cards put every file it
// writes (solution, hot-start and diagnostic files) elsewhere runs and
// makes nothing there, one that stops at a card leaves its report, the
// banner first, in the diagnostic file its cards name, and one whose
// diagnostic file would lie there stops naming the folder and why. The
// folder is mounted read-only in a user namespace (where the machine
// allows one): permissions do not stop a root user.
TEST(RunsInOneControlFolder, AControlFolderThatCannotBeWritten) {
  struct Case {
    const char* name;
    std::string cards;
    bool read_only;                       // else the folder's lock file is a folder
    int exit_code;
    std::vector<std::string> screen;      // on the screen
    std::vector<std::string> diag;        // in out/c_diag.txt (none: not written)
  };
  // Relative names count from the control file's folder, ro/.
  const std::string elsewhere =
      "HOT_START_OUTPUT_FILE ../out/c_hot.h5\nDIAGNOSTIC_FILE ../out/c_diag.txt\nOUTPUT_PATH ../out/\n";
  const std::vector<Case> cases = {
      {"every file elsewhere", kShortRun + elsewhere, true, 0, {"END OF SIMULATION"},
       {"VRX2D Nearshore Flow and Wave Simulator", "END OF SIMULATION"}},
      {"a card that stops the run", "MANNINGS_N_CONSTANT abc\n" + kShortRun + elsewhere, true, 1,
       {"ERROR: Invalid Card Specification:"},
       {"VRX2D Nearshore Flow and Wave Simulator", "ERROR: Invalid Card Specification:", "MANNINGS_N_CONSTANT abc",
        "Card value is not a number"}},
      {"the diagnostic file beside the control file", kShortRun + "HOT_START_OUTPUT_FILE ../out/c_hot.h5\nOUTPUT_PATH ../out/\n",
       true, 1,
       {"ERROR: A folder this run writes in cannot be written: ro/ (", "/ro)", "Read-only file system",
        "This run would write there: the diagnostic file (DIAGNOSTIC_FILE, or VRX_DIAG.txt by default): "
        "ro/VRX_DIAG.txt"},
       {}},
      {"a folder where the lock file should be", kShortRun, false, 1,
       {"ERROR: A folder this run writes in cannot be written: ro/ (", "/ro)", "Is a directory"}, {}},
  };
  const bool namespaces = test::run_command("unshare -rm true").exit_code == 0;
  int skipped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.read_only && !namespaces) {
      ++skipped;
      continue;
    }
    const std::string top = test::make_temp_dir("sharing_ro");
    fs::create_directories(top + "/out");
    sharing_flat(top + "/ro", "c.vxcards", c.cards);
    if (!c.read_only) fs::create_directories(top + "/ro/VRX_RUN.lock");
    const std::string run = std::string(VRX2D_EXE) + " ro/c.vxcards < /dev/null; echo \"exit=$?\"";
    const auto r = test::run_command(
        c.read_only ? "unshare -rm sh -c 'mount --bind ro ro && mount -o remount,ro,bind ro && " + run + "'" : run, top);
    EXPECT_NE(r.out.find("exit=" + std::to_string(c.exit_code)), std::string::npos) << r.out;
    for (const std::string& w : c.screen) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
    if (c.diag.empty()) {
      EXPECT_FALSE(fs::exists(top + "/out/c_diag.txt"));
    } else {
      const std::string diag = test::read_file(top + "/out/c_diag.txt");
      for (const std::string& w : c.diag) EXPECT_NE(diag.find(w), std::string::npos) << w << "\n" << diag;
    }
    std::vector<std::string> in_ro;
    for (const auto& e : fs::directory_iterator(top + "/ro")) in_ro.push_back(e.path().filename().string());
    EXPECT_EQ(in_ro.size(), c.read_only ? 3u : 4u) << r.out;
  }
  if (skipped > 0) GTEST_SKIP() << "no user namespaces here: " << skipped << " read-only cases not run";
}

}  // namespace
}  // namespace vrx
