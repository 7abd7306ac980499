// Runs that share files and folders: a continuation whose hot-start file
// another run keeps replacing reads one whole file, and runs whose files
// lie in one folder hold only the files they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
        // (A sanitizer build's leak check does not work under a tracer.)
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P HS.h5 -e trace=openat "
        "-e inject=openat:delay_exit=150000 " +
            std::string(VRX2D_EXE) + " flat.vxcards < /dev/null > run.txt 2>&1; echo \"cont=$?\"; touch stop; wait",
        cont);
    ASSERT_NE(r.out.find("cont=0"), std::string::npos) << r.out << test::read_file(cont + "/run.txt");
    const auto c = test::run_command("/usr/bin/python3 " + whole + "/last.py " + whole + " 2>&1", cont);
    EXPECT_NE(c.out.find("DONE"), std::string::npos) << c.out;
    EXPECT_EQ(c.out.find("DIFF"), std::string::npos) << c.out;
  }
}

// The first of two runs started one after the other from one folder,
// waited for until it has begun its steps, then the second; both waited
// for. Prints "first=<status>" and "second=<status>".
std::string two_runs(const std::string& first, const std::string& second) {
  return "(" + first + " > first.txt 2>&1 < /dev/null; echo \"first=$?\" >> first.txt) & "
         "for i in $(seq 1 400); do grep -q 'ntime=' first.txt 2>/dev/null && break; sleep 0.05; done; " +
         second + " > second.txt 2>&1 < /dev/null; echo \"second=$?\"; wait; tail -1 first.txt";
}

// Two coupled runs, each a copy of the beach example in a folder of its
// own, started from one working folder: the wave model writes none of its
// files of a fixed name there with the example's options, so the runs
// share nothing, both end with status 0 and no lock file is left in the
// working folder.
TEST(SharedFolders, TwoCoupledRunsFromOneWorkingFolder) {
  const std::string top = test::make_temp_dir("shared_coupled");
  for (const char* run : {"A", "B"}) {
    const fs::path dir = fs::path(top) / run;
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(fs::path(VRX_SOURCE_DIR) / "examples" / "beach"))
      fs::copy_file(e.path(), dir / e.path().filename());
    std::string cards = test::read_file((dir / "beach.vxcards").string());
    const std::size_t p = cards.find("DURATION_RUN");
    cards.replace(p, cards.find('\n', p) - p, "DURATION_RUN 1.0 hrs");
    test::write_file((dir / "beach.vxcards").string(), cards);
  }
  fs::create_directories(top + "/work");
  const std::string exe = VRX2D_EXE;
  const auto r = test::run_command(two_runs(exe + " ../A/beach.vxcards", exe + " ../B/beach.vxcards"), top + "/work");
  EXPECT_NE(r.out.find("first=0"), std::string::npos) << r.out << test::read_file(top + "/work/first.txt");
  EXPECT_NE(r.out.find("second=0"), std::string::npos) << r.out << test::read_file(top + "/work/second.txt");
  EXPECT_FALSE(fs::exists(top + "/work/VRX_RUN.lock"));
  for (const char* run : {"A", "B"}) EXPECT_TRUE(fs::exists(top + "/" + run + "/wavfld_out.h5")) << run;
}

// Two runs writing their hot-start and diagnostic files, each of its own
// name, into one folder: both run to their end, each file whole.
TEST(SharedFolders, TwoRunsWritingDifferentFilesOfOneFolder) {
  const std::string top = test::make_temp_dir("shared_files");
  fs::create_directories(top + "/shared");
  for (const char* run : {"A", "B"}) {
    const std::string dir = top + "/" + run;
    fs::create_directories(dir);
    test::write_file(dir + "/flat.cart", test::tidal_flat_cart());
    test::write_file(dir + "/flat.bid", test::tidal_flat_bid());
    test::write_file(dir + "/flat.vxcards",
                     test::tidal_flat_cards() +
                         "NUM_THREADS 1\nDURATION_RUN 24 hrs\nHYDRO_TIMESTEP 30 sec\nAUTO_HOT_START_INTERVAL 6\n"
                         "HOT_START_OUTPUT_FILE ../shared/" + run + "_hot.h5\nDIAGNOSTIC_FILE ../shared/" + run +
                         "_diag.txt\nEND_PARAMETERS\n");
  }
  const std::string exe = VRX2D_EXE;
  const auto r = test::run_command(two_runs("(cd A && " + exe + " flat.vxcards)", "(cd B && " + exe + " flat.vxcards)"), top);
  EXPECT_NE(r.out.find("first=0"), std::string::npos) << r.out << test::read_file(top + "/first.txt");
  EXPECT_NE(r.out.find("second=0"), std::string::npos) << r.out << test::read_file(top + "/second.txt");
  for (const char* run : {"A", "B"}) {
    EXPECT_TRUE(fs::exists(top + "/shared/" + std::string(run) + "_hot.h5")) << run;
    EXPECT_NE(test::read_file(top + "/shared/" + std::string(run) + "_diag.txt").find("END OF SIMULATION"),
              std::string::npos)
        << run;
  }
  // The lock file of the shared folder is left empty by the two runs.
  EXPECT_EQ(fs::file_size(top + "/shared/VRX_RUN.lock"), 0u);
}

// Two runs of one OUTPUT_PATH that write their groups to files of their own
// ("<name>_wse.h5"): the second is refused naming a file both write, not
// the shared solution file "<name>_sol.h5" that it would only remove.
TEST(SharedFolders, TheRefusalNamesAFileBothRunsWrite) {
  const std::string top = test::make_temp_dir("shared_written");
  fs::create_directories(top + "/shared");
  for (const char* run : {"A", "B"}) {
    const std::string dir = top + "/" + run;
    fs::create_directories(dir);
    test::write_file(dir + "/flat.cart", test::tidal_flat_cart());
    test::write_file(dir + "/flat.bid", test::tidal_flat_bid());
    test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() +
                                                "VRX_VERSION 5.0\nNUM_THREADS 1\nDURATION_RUN 24 hrs\n"
                                                "HYDRO_TIMESTEP 30 sec\nTIME_LIST_1 1 0 48 0.5\nWSE_OUT_TIMES_LIST 1\n"
                                                "OUTPUT_PATH ../shared/\nEND_PARAMETERS\n");
  }
  const std::string exe = VRX2D_EXE;
  const auto r = test::run_command(two_runs("(cd A && " + exe + " flat.vxcards)", "(cd B && " + exe + " flat.vxcards)"), top);
  EXPECT_NE(r.out.find("first=0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("second=1"), std::string::npos) << r.out;
  const std::string out = test::read_file(top + "/second.txt");
  EXPECT_NE(out.find("ERROR: Another run is writing in a folder this run writes in: ../shared/"), std::string::npos)
      << out;
  EXPECT_NE(out.find("This run would write there: the WSE output group (its time list 1): ../shared/flat_wse.h5"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("flat_sol.h5"), std::string::npos) << out;
}

// An OUTPUT_PATH that cannot be written stops the run at its set-up,
// naming the folder and why, before the flow's first step: a folder that is
// not there, and one on a file system mounted read-only (in a user
// namespace, where the machine allows one).
TEST(SharedFolders, AnOutputFolderThatCannotBeWrittenStopsAtSetUp) {
  struct Case {
    const char* name;
    std::string prefix;  // what runs before the program
    std::vector<std::string> words;
  };
  const bool namespaces = test::run_command("unshare -rm true").exit_code == 0;
  const std::vector<Case> cases = {
      {"missing", "", {"ERROR: A folder this run writes in is not there: out/", "This run would write there: "}},
      {"read-only", "mkdir out && unshare -rm sh -c 'mount --bind out out && mount -o remount,ro,bind out && ",
       {"ERROR: A folder this run writes in cannot be written: out/", "Read-only file system",
        "This run would write there: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.prefix.empty() && !namespaces) continue;
    const std::string dir = test::tidal_flat_run("outpath", kFlatOut + "DURATION_RUN 1 hrs\nOUTPUT_PATH out/\n");
    const std::string run = std::string(VRX2D_EXE) + " flat.vxcards < /dev/null; echo \"exit=$?\"";
    const auto r = test::run_command(c.prefix.empty() ? run : c.prefix + run + "'", dir);
    EXPECT_NE(r.out.find("exit=1"), std::string::npos) << r.out;
    for (const std::string& w : c.words) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
    EXPECT_EQ(r.out.find("ntime="), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vrx
