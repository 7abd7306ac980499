// The undo journals a stopped run leaves: a disk that fills up as a journal
// is begun, or a kill while a journal is begun where the file system makes
// no unnamed files, never leaves at a journal's name a file without its
// whole header, and the run continued afterwards is the uninterrupted run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

std::string tail_of(const std::string& s) { return s.substr(s.size() > 3000 ? s.size() - 3000 : 0); }

// Every dataset of every HDF5 file of `a` equals the one of `b`'s; prints
// "SAME", or "DIFF" with what differs. And "SHORT <file>" for each journal
// left under b shorter than a journal's header.
const char* kCompare = R"(
import h5py, numpy as np, sys, os, glob
a, b = sys.argv[1], sys.argv[2]
for j in glob.glob(b + '/**/*.undo', recursive=True):
    if os.path.getsize(j) < 96: print('SHORT', j)
def walk(name):
    out = {}
    h5py.File(name, 'r').visititems(lambda k, v: out.__setitem__(k, v[()]) if isinstance(v, h5py.Dataset) else None)
    return out
names = sorted(os.path.basename(p) for p in glob.glob(a + '/out/*.h5'))
assert names, a
for n in names:
    x, y = walk(a + '/out/' + n), walk(b + '/out/' + n)
    for k in sorted(set(x) | set(y)):
        if k.endswith('Reftime'): continue
        if k not in x or k not in y or not np.array_equal(x[k], y[k]): print('DIFF', n, k)
print('SAME')
)";

// Beside the run's control file in `dir`, the same run continued from its
// hot-start file (".cont").
void add_continuation(const std::string& dir, const std::string& control) {
  std::string cards = test::read_file(dir + "/" + control);
  cards.insert(cards.find("END_PARAMETERS"), "INITIAL_STARTUP_FILE Hot_Start.h5\n");
  test::write_file(dir + "/" + control + ".cont", cards);
}

// The stopped run in `dir` continued from its hot-start file (or run again
// from its start when it wrote none) in the ordinary file system, then
// compared with `whole`.
void continue_and_compare(const std::string& dir, const std::string& control, const std::string& whole) {
  if (fs::exists(dir + "/Hot_Start.h5"))
    fs::copy_file(dir + "/" + control + ".cont", dir + "/" + control, fs::copy_options::overwrite_existing);
  test::write_file(dir + "/compare.py", kCompare);
  const auto c = test::run_command("/usr/bin/python3 compare.py " + dir + " " + dir + " 2>&1 | grep SHORT", dir);
  EXPECT_EQ(c.out, "") << "a journal without its whole header";
  const auto r = test::run_command(std::string(VRX2D_EXE) + " " + control + " < /dev/null", dir);
  ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
  const auto k = test::run_command("/usr/bin/python3 compare.py " + whole + " " + dir + " 2>&1", dir);
  EXPECT_NE(k.out.find("SAME"), std::string::npos) << k.out;
  EXPECT_EQ(k.out.find("DIFF"), std::string::npos) << k.out;
}

// The coupled beach example for one hour, its output groups in out/ and a
// hot start every half hour.
std::string beach_out(const std::string& tag) {
  const std::string dir = test::make_temp_dir(tag);
  for (const auto& e : fs::directory_iterator(fs::path(VRX_SOURCE_DIR) / "examples" / "beach"))
    fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
  std::string cards = test::read_file(dir + "/beach.vxcards");
  for (const auto& [card, value] : {std::pair{"DURATION_RUN", "DURATION_RUN 1.0 hrs"},
                                    std::pair{"AUTO_HOT_START_INTERVAL", "AUTO_HOT_START_INTERVAL 0.5"}}) {
    const std::size_t p = cards.find(card);
    cards.replace(p, cards.find('\n', p) - p, value);
  }
  cards.insert(cards.find("END_PARAMETERS"), "OUTPUT_PATH out/\n");
  test::write_file(dir + "/beach.vxcards", cards);
  fs::create_directories(dir + "/out");
  add_continuation(dir, "beach.vxcards");
  return dir;
}

// out/ on a file system of a few hundred KB (a tmpfs in a user namespace):
// the disk fills while the run begins the journal of a file there. The run
// stops, naming the disk; the folder moved to a roomy disk, the run
// continues to the uninterrupted run's files.
TEST(JournalStops, AFullDiskLeavesNoJournalWithoutItsHeader) {
  if (test::run_command("unshare -rm true").exit_code != 0) GTEST_SKIP() << "no user namespaces here";
  const std::string whole = beach_out("jfull_whole");
  ASSERT_EQ(test::run_command(std::string(VRX2D_EXE) + " beach.vxcards < /dev/null", whole).exit_code, 0);
  for (const int kb : {500, 800, 850}) {
    SCOPED_TRACE(kb);
    const std::string dir = beach_out("jfull_" + std::to_string(kb));
    const auto r = test::run_command(
        "unshare -rm sh -c 'mount -t tmpfs -o size=" + std::to_string(kb) +
            "k tmpfs out && " + VRX2D_EXE +
            " beach.vxcards < /dev/null; echo \"exit=$?\"; mkdir ../kept_" + std::to_string(kb) +
            " && cp -a out/. ../kept_" + std::to_string(kb) + "/'",
        dir);
    EXPECT_NE(r.out.find("exit=1"), std::string::npos) << tail_of(r.out);
    EXPECT_NE(r.out.find("The disk may be full"), std::string::npos) << tail_of(r.out);
    fs::remove_all(dir + "/out");
    fs::rename(dir + "/../kept_" + std::to_string(kb), dir + "/out");
    continue_and_compare(dir, "beach.vxcards", whole);
  }
}

// /proc hidden (a file system mounted over it in a user namespace): the
// program makes its new files and journals under names of their own and
// links them in. Killed at the header write of a journal of the solution
// file, or at a link of a journal or file into place, the run leaves no
// journal without its header, and continues exactly.
TEST(JournalStops, KilledWhereTheFileSystemMakesNoUnnamedFiles) {
  if (test::run_command("unshare -rm true").exit_code != 0) GTEST_SKIP() << "no user namespaces here";
  if (test::run_command("strace -qq -o /dev/null true").exit_code != 0) GTEST_SKIP() << "no strace here";
  const std::string cards = "VRX_VERSION 5.0\nNUM_THREADS 1\nDURATION_RUN 2 hrs\nTIME_LIST_1 1 0 100 0.25\n"
                            "WSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nAUTO_HOT_START_INTERVAL 0.5\n"
                            "OUTPUT_PATH out/\n";
  const auto flat = [&cards](const std::string& tag) {
    const std::string dir = test::tidal_flat_run(tag, cards);
    fs::create_directories(dir + "/out");
    add_continuation(dir, "flat.vxcards");
    return dir;
  };
  const std::string whole = flat("jproc_whole");
  ASSERT_EQ(test::run_flat(whole).exit_code, 0);
  const std::string hidden = "unshare -rm sh -c 'mount -t tmpfs none /proc && " + std::string(VRX2D_EXE) +
                             " flat.vxcards < /dev/null; echo \"exit=$?\"'";
  // The journals of both files of out/, at their first writes (the header);
  // and links into place, early and late in the run.
  std::vector<std::string> kills;
  for (const char* f : {"flat_wse.h5", "flat_vel.h5"})
    for (int k = 1; k <= 3; ++k)
      kills.push_back(std::string(f) + " -e trace=write -e inject=write:signal=KILL:when=" + std::to_string(k));
  for (const int k : {1, 2, 3, 4, 9, 20, 40})
    kills.push_back("-e trace=link -e inject=link:signal=KILL:when=" + std::to_string(k));
  for (std::string kill : kills) {
    SCOPED_TRACE(kill);
    const std::string dir = flat("jproc");
    // The journal of one file, at either of its names.
    if (kill.rfind("flat_", 0) == 0) {
      const std::string j = dir + "/out/" + kill.substr(0, kill.find(' ')) + ".undo";
      kill = "-P " + j + " -P " + j + ".part" + kill.substr(kill.find(' '));
    }
    const auto r = test::run_command("strace -f -qq -o /dev/null " + kill + " " + hidden, dir);
    EXPECT_NE(r.out.find("exit=137"), std::string::npos) << tail_of(r.out);
    continue_and_compare(dir, "flat.vxcards", whole);
  }
}

// A production run of the coupled beach in a folder of its own, going on
// from a spin-up's hot-start file, killed as it removes the journal of the
// wave file at the file's first close (the file whole, its journal still
// there): run again, it puts the file back before it decides whether to
// continue it, and its files are the uninterrupted production run's.
TEST(JournalStops, AProductionRunKilledAtItsWaveFilesFirstCloseRunsAgainExactly) {
  if (test::run_command("strace -qq -o /dev/null true").exit_code != 0) GTEST_SKIP() << "no strace here";
  const auto beach = [](const std::string& tag, const std::string& cards) {
    const std::string dir = test::make_temp_dir(tag);
    for (const auto& e : fs::directory_iterator(fs::path(VRX_SOURCE_DIR) / "examples" / "beach"))
      fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
    std::string text = test::read_file(dir + "/beach.vxcards");
    for (const char* card : {"DURATION_RUN", "AUTO_HOT_START_INTERVAL", "END_PARAMETERS"}) {
      const std::size_t a = text.find(card);
      text.erase(a, text.find('\n', a) + 1 - a);
    }
    test::write_file(dir + "/beach.vxcards", text + cards + "END_PARAMETERS\n");
    return dir;
  };
  const std::string spinup = beach("wfirst_spinup", "DURATION_RUN 1.0 hrs\nHOT_START_TIME 1.0 hrs\n");
  ASSERT_EQ(test::run_command(std::string(VRX2D_EXE) + " beach.vxcards < /dev/null", spinup).exit_code, 0);
  const std::string production = "DURATION_RUN 1.5 hrs\nINITIAL_CONDITION_FILE " + spinup + "/Hot_Start.h5 Datasets/\n";
  const std::string whole = beach("wfirst_whole", production);
  ASSERT_EQ(test::run_command(std::string(VRX2D_EXE) + " beach.vxcards < /dev/null", whole).exit_code, 0);
  const std::string dir = beach("wfirst_killed", production);
  const auto k = test::run_command("strace -f -qq -o /dev/null -P wavfld_out.h5.undo -e trace=unlink "
                                   "-e inject=unlink:signal=KILL:when=1 " +
                                       std::string(VRX2D_EXE) + " beach.vxcards < /dev/null > run.txt 2>&1; "
                                       "echo \"exit=$?\"",
                                   dir);
  ASSERT_NE(k.out.find("exit=137"), std::string::npos) << k.out;
  ASSERT_TRUE(fs::exists(dir + "/wavfld_out.h5.undo"));
  const auto r = test::run_command(std::string(VRX2D_EXE) + " beach.vxcards < /dev/null", dir);
  ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
  for (const char* f : {"wavfld_out.h5", "beach_wse.h5", "beach_vel.h5", "beach_wave.h5", "beach_sed.h5"}) {
    const auto d = test::run_command("h5diff " + whole + "/" + f + " " + dir + "/" + f + " 2>&1; echo \"h5diff=$?\"");
    EXPECT_NE(d.out.find("h5diff=0"), std::string::npos) << f << "\n" << d.out.substr(0, 2000);
  }
}

}  // namespace
}  // namespace vrx
