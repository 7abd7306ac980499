// The run's files held against each other before anything is written: a
// diagnostic or hot-start file named like any file the run writes or reads
// (by its name, "./", a symbolic or a hard link), in a run that would run
// and in one stopped by a bad card, leaves every file of the folder byte for
// byte as it was, its report on the screen alone; another run's lock file is
// never written; a bare diagnostic file goes beside the control file; a
// DIAGNOSTIC_FILE card that does not hold writes nothing; and a run killed
// where a file begun as "<file>.part" had been linked to its name runs again
// exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

std::string tail_of(const std::string& s) { return s.substr(s.size() > 2500 ? s.size() - 2500 : 0); }

// The channel of the cards guide with a met station, a tidal station of
// the station database on its west column, save points, observation cells
// and a hot-start file.
const std::string kBlocks =
    "HOT_START_TIME 0.5 hrs\n"
    "MET_STATION_BEGIN\n  NAME pier\n  MET_FILE pier\n  COORDINATES 200.0 40.0\nMET_STATION_END\n"
    "WIND_OUT_TIMES_LIST 1\n"
    "BOUNDARY_BEGIN\n  CELLSTRING channel.bid 1\n  TIDAL_STATION_BEGIN\n    STATION_ID 8\n"
    "  TIDAL_STATION_END\nBOUNDARY_END\n"
    "SAVE_POINT mid 50 190.0 50.0 HYDRO\nHYDRO_OUTPUT_INTERVAL 60 sec\n"
    "TIME_SERIES_INCREMENT 60.0\nELEV_OBS_CELLS_BEGIN\n  50\nELEV_OBS_CELLS_END\n";

// The guide's control file with `cards` before END_PARAMETERS.
std::string channel_cards(const std::string& dir, const std::string& cards) {
  std::string text = test::read_file(dir + "/base.vxcards");
  text.insert(text.rfind("END_PARAMETERS"), cards);
  return text;
}

// A folder of the channel run, run once: its results, the inputs it read
// and its report.
std::string channel_run(const std::string& tag) {
  const std::string dir = test::make_temp_dir(tag);
  for (const auto& e : fs::directory_iterator(fs::path(VRX_SOURCE_DIR) / "docs" / "cards"))
    fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
  fs::copy_file(fs::path(VRX_TEST_DATA) / "bnd_stations.txt", dir + "/station_database.txt");
  fs::rename(dir + "/channel.vxcards", dir + "/base.vxcards");
  test::write_file(dir + "/base.vxcards", channel_cards(dir, kBlocks));
  fs::copy_file(dir + "/base.vxcards", dir + "/channel.vxcards");
  const auto r = test::run_command(std::string(VRX2D_EXE) + " channel.vxcards < /dev/null", dir);
  EXPECT_EQ(r.exit_code, 0) << tail_of(r.out);
  return dir;
}

// Every entry of a folder (not its subfolders): a file's bytes, a link's
// target.
std::map<std::string, std::string> folder_state(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) m[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) m[name] = test::read_file(e.path().string());
  }
  return m;
}

// What differs between two states of a folder, as one line a name.
std::string state_changes(const std::map<std::string, std::string>& was,
                          const std::map<std::string, std::string>& now) {
  std::string d;
  for (const auto& [name, text] : was) {
    const auto it = now.find(name);
    if (it == now.end()) d += "removed: " + name + "\n";
    else if (it->second != text) d += "changed: " + name + "\n";
  }
  for (const auto& [name, text] : now)
    if (!was.count(name)) d += "new: " + name + "\n";
  return d;
}

// Each file a run of the channel writes or reads, named by a
// DIAGNOSTIC_FILE or HOT_START_OUTPUT_FILE card as it is ("x"), as "./x",
// by a symbolic link to it and (where it is there) by a hard link, in a run
// that would run and in one stopped by a bad card after the card: the run
// stops, and every file of the folder stays as it was; the report is on the
// screen, and only a run stopped by the bad card writes its own
// diagnostic file (the hot-start cases' "own.txt").
void files_named_by(const std::string& card, const std::vector<std::string>& names) {
  const std::string dir = channel_run("guard_" + card);
  for (const std::string& n : names) {
    fs::create_symlink(n, dir + "/sl_" + n);
    if (fs::exists(dir + "/" + n)) fs::create_hard_link(dir + "/" + n, dir + "/hl_" + n);
  }
  const bool hot = card == "HOT_START_OUTPUT_FILE";
  auto was = folder_state(dir);
  was.erase("channel.vxcards");
  for (const std::string& n : names)
    for (const std::string& spelt : {n, "./" + n, "sl_" + n, "hl_" + n}) {
      if (spelt.rfind("hl_", 0) == 0 && !fs::exists(dir + "/" + n)) continue;
      for (const bool bad_card : {false, true}) {
        SCOPED_TRACE(card + " " + spelt + (bad_card ? ", then a bad card" : ""));
        std::string cards = card + " " + spelt + "\n";
        if (hot) cards += "DIAGNOSTIC_FILE own.txt\n";
        if (bad_card) cards += "MANNINGS_N_CONSTANT -5\n";
        test::write_file(dir + "/channel.vxcards", channel_cards(dir, cards));
        const auto r = test::run_command(std::string(VRX2D_EXE) + " channel.vxcards < /dev/null", dir);
        EXPECT_EQ(r.exit_code, 1) << tail_of(r.out);
        EXPECT_NE(r.out.find("ERROR: "), std::string::npos) << tail_of(r.out);
        auto now = folder_state(dir);
        now.erase("channel.vxcards");
        if (hot && bad_card) {
          EXPECT_NE(now["own.txt"].find("MANNINGS_N_CONSTANT -5"), std::string::npos);
          now.erase("own.txt");
          fs::remove(dir + "/own.txt");
        }
        EXPECT_EQ(state_changes(was, now), "") << tail_of(r.out);
        for (const auto& [name, text] : now)  // each case from the same start
          if (!was.count(name)) fs::remove(dir + "/" + name);
      }
    }
}

// The channel run's outputs, the names of their temporaries and journals,
// its inputs (the met station's yearly file and the tidal station database
// among them, which no card names) and the folder's lock file.
const std::vector<std::string> kOutputs = {"channel_wse.h5", "channel_vel.h5", "channel_met.h5",
                                           "channel_eta.txt", "channel.spx", "channel_eta.sp",
                                           "channel_wse.h5.undo", "channel_Stop_Hot_Start.h5"};
const std::vector<std::string> kInputs = {"channel.cart", "channel.bid", "pierh2015.txt", "station_database.txt",
                                          "VRX_RUN.lock"};

TEST(RunFileGuard, EveryFileOfTheRunAsTheDiagnosticFile) {
  std::vector<std::string> names = kOutputs;
  names.insert(names.end(), {"Hot_Start.h5", "Hot_Start.h5.tmp"});
  names.insert(names.end(), kInputs.begin(), kInputs.end());
  files_named_by("DIAGNOSTIC_FILE", names);
}

TEST(RunFileGuard, EveryFileOfTheRunAsTheHotStartFile) {
  std::vector<std::string> names = kOutputs;
  names.insert(names.end(), kInputs.begin(), kInputs.end());
  files_named_by("HOT_START_OUTPUT_FILE", names);
}

// A run going on in A/; a run from B/ whose diagnostic file is A's lock
// file (as written, by a symbolic and by a hard link): refused with A's lock as it was; a second
// copy of A's run is then refused too, naming A's run.
TEST(RunFileGuard, AnotherRunsLockIsNeverTheDiagnosticFile) {
  const std::string top = test::make_temp_dir("guard_lock");
  const std::string a = top + "/A", b = top + "/B";
  for (const std::string& d : {a, b}) {
    fs::create_directories(d);
    for (const char* f : {"channel.cart", "channel.bid", "channel.vxcards"})
      fs::copy_file(fs::path(VRX_SOURCE_DIR) / "docs" / "cards" / f, d + "/" + f);
  }
  std::string long_run = test::read_file(a + "/channel.vxcards");
  const std::size_t p = long_run.find("DURATION_RUN");
  long_run.replace(p, long_run.find('\n', p) - p, "DURATION_RUN 2000 hrs");
  test::write_file(a + "/channel.vxcards", long_run);
  fs::copy_file(b + "/channel.vxcards", b + "/short.vxcards");
  fs::create_symlink("../A/VRX_RUN.lock", b + "/lock_link");
  const std::string exe = VRX2D_EXE;
  const auto r = test::run_command(
      "cd A && " + exe + " channel.vxcards > run.out 2>&1 < /dev/null & first=$!; "
      "for i in $(seq 1 400); do grep -q 'ntime=' A/run.out 2>/dev/null && break; sleep 0.05; done; "
      "cp A/VRX_RUN.lock lock.before; ln A/VRX_RUN.lock B/hard_link; "
      "for d in ../A/VRX_RUN.lock lock_link hard_link; do "
      "  sed \"s|^END_PARAMETERS|DIAGNOSTIC_FILE $d\\nEND_PARAMETERS|\" B/short.vxcards > B/channel.vxcards; "
      "  (cd B && timeout 60 " + exe + " channel.vxcards > run_$(basename $d).out 2>&1 < /dev/null; echo \"b_$d=$?\"); "
      "  cmp lock.before A/VRX_RUN.lock && echo \"same_$d\"; "
      "done; "
      "(cd A && timeout 60 " + exe + " channel.vxcards > second.out 2>&1 < /dev/null; echo \"second=$?\"); "
      "kill -TERM $first; wait $first; echo \"first=$?\"",
      top);
  for (const char* w : {"b_../A/VRX_RUN.lock=1", "same_../A/VRX_RUN.lock", "b_lock_link=1", "same_lock_link",
                        "b_hard_link=1", "same_hard_link", "second=1", "first=143"})
    EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out << test::read_file(a + "/second.out");
  EXPECT_GT(fs::file_size(top + "/lock.before"), 0u);
  const std::string second = test::read_file(a + "/second.out");
  EXPECT_NE(second.find("Another run is writing in a folder this run writes in"), std::string::npos) << second;
  EXPECT_FALSE(fs::exists(b + "/VRX_DIAG.txt"));
}

// Cards of the diagnostic file that do not hold, and a bare name from
// another folder: run from the folder above the control file's.
TEST(RunFileGuard, TheDiagnosticFileCard) {
  struct Case {
    const char* name;
    std::string cards;
    int exit_code;
    std::string screen;                   // on the screen
    std::map<std::string, std::string> after;  // files (from the working folder) and a text they hold
  };
  const std::string kept = "notes kept\n";
  const std::vector<Case> cases = {
      {"a bare name lies beside the control file", "DIAGNOSTIC_FILE notes.txt\n", 0, "END OF SIMULATION",
       {{"notes.txt", kept}, {"sub/notes.txt", "END OF SIMULATION"}}},
      {"two cards, the last that does not hold", "DIAGNOSTIC_FILE keep.txt\nDIAGNOSTIC_FILE .\n", 1,
       "Could not open the diagnostic file", {{"sub/keep.txt", kept}}},
      {"two cards, a bad card between them", "DIAGNOSTIC_FILE keep.txt\nMANNINGS_N_CONSTANT -5\n"
       "DIAGNOSTIC_FILE last.txt\n", 1, "MANNINGS_N_CONSTANT -5", {{"sub/keep.txt", kept}, {"sub/last.txt", "-5"}}},
      {"an empty name", "DIAGNOSTIC_FILE \"\"\n", 1, "The diagnostic file's name is empty", {}},
      {"an empty name in single quotes", "DIAGNOSTIC_FILE ''\n", 1, "The diagnostic file's name is empty", {}},
      {"a link to nothing", "DIAGNOSTIC_FILE nowhere.txt\n", 1, "It is a link to a file that is not there: gone/diag.txt",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = test::make_temp_dir("guard_card");
    fs::create_directories(top + "/sub");
    for (const char* f : {"channel.cart", "channel.bid", "channel.vxcards"})
      fs::copy_file(fs::path(VRX_SOURCE_DIR) / "docs" / "cards" / f, top + "/sub/" + f);
    for (const char* f : {"notes.txt", "sub/keep.txt"}) test::write_file(top + "/" + f, kept);
    fs::create_symlink("gone/diag.txt", top + "/sub/nowhere.txt");
    std::string text = test::read_file(top + "/sub/channel.vxcards");
    text.insert(text.rfind("END_PARAMETERS"), c.cards);
    test::write_file(top + "/sub/channel.vxcards", text);
    const auto r = test::run_command(std::string(VRX2D_EXE) + " sub/channel.vxcards < /dev/null", top);
    EXPECT_EQ(r.exit_code, c.exit_code) << tail_of(r.out);
    EXPECT_NE(r.out.find(c.screen), std::string::npos) << tail_of(r.out);
    for (const auto& [f, has] : c.after)
      EXPECT_NE(test::read_file(top + "/" + f).find(has), std::string::npos) << f;
    // No report anywhere else.
    EXPECT_EQ(test::read_file(top + "/notes.txt"), kept);
    for (const char* f : {"VRX_DIAG.txt", "sub/VRX_DIAG.txt", "sub/gone"}) EXPECT_FALSE(fs::exists(top + "/" + f)) << f;
    if (c.exit_code == 1) {
      EXPECT_FALSE(fs::exists(top + "/sub/channel_wse.h5"));
    }
  }
}

// /proc hidden (a file system mounted over it in a user namespace): new
// files and journals are begun as "<name>.part" and linked to their names.
// A run killed just after such a link, before the ".part" is removed (the
// two names of one file), runs again (in the ordinary file system) to the
// uninterrupted run's files and leaves no ".part".
TEST(RunFileGuard, AKillBetweenTheLinkAndTheRemovalOfAPart) {
  if (test::run_command("unshare -rm true").exit_code != 0) GTEST_SKIP() << "no user namespaces here";
  if (test::run_command("strace -qq -o /dev/null true").exit_code != 0) GTEST_SKIP() << "no strace here";
  const std::string cards = "VRX_VERSION 5.0\nNUM_THREADS 1\nDURATION_RUN 1 hrs\nTIME_LIST_1 1 0 100 0.25\n"
                            "WSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nAUTO_HOT_START_INTERVAL 0.5\n";
  const std::string whole = test::tidal_flat_run("guard_part_whole", cards);
  ASSERT_EQ(test::run_flat(whole).exit_code, 0);
  const std::string hidden = "unshare -rm sh -c 'mount -t tmpfs none /proc && " + std::string(VRX2D_EXE) +
                             " flat.vxcards < /dev/null; echo \"exit=$?\"'";
  // The file's ".part" is removed a first time before it is made, then
  // after its link; a journal's as well, after the writer's clearing of a
  // stale one.
  struct Kill {
    std::string part;
    int when;
    std::string linked_to;
  };
  const std::vector<Kill> kills = {
      {"flat_wse.h5.part", 2, "flat_wse.h5"},          {"flat_vel.h5.part", 2, "flat_vel.h5"},
      {"Hot_Start.h5.tmp.part", 2, "Hot_Start.h5.tmp"}, {"flat_wse.h5.undo.part", 3, "flat_wse.h5.undo"},
      {"flat_vel.h5.undo.part", 3, "flat_vel.h5.undo"},
  };
  for (const Kill& k : kills) {
    SCOPED_TRACE(k.part + " " + std::to_string(k.when));
    const std::string dir = test::tidal_flat_run("guard_part", cards);
    // The path as the program names it (from its working folder).
    const auto r = test::run_command("strace -f -qq -o /dev/null -P " + k.part +
                                         " -e trace=unlink -e inject=unlink:signal=KILL:when=" +
                                         std::to_string(k.when) + " " + hidden,
                                     dir);
    EXPECT_NE(r.out.find("exit=137"), std::string::npos) << tail_of(r.out);
    // Killed where the ".part" is a second name of its file.
    struct stat p {}, f {};
    ASSERT_EQ(::stat((dir + "/" + k.part).c_str(), &p), 0);
    ASSERT_EQ(::stat((dir + "/" + k.linked_to).c_str(), &f), 0);
    EXPECT_EQ(p.st_ino, f.st_ino);
    {
      const auto a = test::run_command(std::string(VRX2D_EXE) + " flat.vxcards < /dev/null; echo \"exit=$?\"", dir);
      EXPECT_NE(a.out.find("exit=0"), std::string::npos) << tail_of(a.out);
      for (const char* f : {"flat_wse.h5", "flat_vel.h5", "Hot_Start.h5"}) {
        const auto d = test::run_command("h5diff " + whole + "/" + f + " " + dir + "/" + f + " 2>&1; echo \"h5diff=$?\"");
        EXPECT_NE(d.out.find("h5diff=0"), std::string::npos) << f << "\n" << d.out.substr(0, 1500);
      }
      for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().extension(), ".part") << e.path();
    }
  }
}

}  // namespace
}  // namespace vrx
