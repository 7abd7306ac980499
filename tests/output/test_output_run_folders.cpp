// Every folder a run writes in is held by its run lock, not only its control
// file's: a second run whose files lie in a folder another run writes in
// (a shared OUTPUT_PATH, a hot-start file over the other run's solution
// file) stops at its set-up naming that run, and the first run's records
// stay whole. And every file a run writes is in the list held against what
// it reads and writes: the temporaries of the hot-start files, the caches of
// the grid transfers, the lock files and the wave model's cycle counters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

// Two days of the tidal flat at 30 s steps: several seconds of work.
const std::string kTwoDays = "NUM_THREADS 1\nDURATION_RUN 48 hrs\nHYDRO_TIMESTEP 30 sec\nTIME_LIST_1 1 0 48 0.5\n"
                          "WSE_OUT_TIMES_LIST 1\n";

std::string folders_tail(const std::string& s) { return s.substr(s.size() > 4000 ? s.size() - 4000 : 0); }

// The tidal flat's files in `dir`, with the given cards.
void folder_flat(const std::string& dir, const std::string& cards) {
  fs::create_directories(dir);
  test::write_file(dir + "/flat.cart", test::tidal_flat_cart());
  test::write_file(dir + "/flat.bid", test::tidal_flat_bid());
  test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() + cards + "END_PARAMETERS\n");
}

// Run A writes its solution file into ../shared/. While it runs, run B1
// with the same OUTPUT_PATH and run B2 whose hot-start file is A's solution
// file start in folders of their own: each stops at once, naming A's lock,
// A's process and control file and the file it would have written there. A
// ends as if alone: its records in order and once each.
TEST(RunFolders, ASecondRunWritingInAFolderOfARunningRunStops) {
  const std::string top = test::make_temp_dir("run_folders");
  fs::create_directories(top + "/shared");
  folder_flat(top + "/A", kTwoDays + "OUTPUT_PATH ../shared/\n");
  folder_flat(top + "/B1", kTwoDays + "OUTPUT_PATH ../shared/\n");
  folder_flat(top + "/B2", "NUM_THREADS 1\nDURATION_RUN 1 hrs\nAUTO_HOT_START_INTERVAL 0.5\n"
                       "HOT_START_OUTPUT_FILE ../shared/flat_sol.h5\n");
  const std::string exe = VRX2D_EXE;
  const auto r = test::run_command(
      "(cd A && " + exe + " flat.vxcards > run.txt 2>&1 < /dev/null; echo \"A=$?\" >> run.txt) & "
      "for i in $(seq 1 200); do grep -q 'ntime=' A/run.txt 2>/dev/null && break; sleep 0.05; done; "
      "(cd B1 && " + exe + " flat.vxcards < /dev/null > run.txt 2>&1; echo \"B1=$?\"); "
      "(cd B2 && " + exe + " flat.vxcards < /dev/null > run.txt 2>&1; echo \"B2=$?\"); "
      "wait; tail -1 A/run.txt",
      top);
  EXPECT_NE(r.out.find("A=0"), std::string::npos) << r.out << folders_tail(test::read_file(top + "/A/run.txt"));
  const std::string control_a = fs::canonical(top + "/A/flat.vxcards").string();
  for (const auto& [run, written] :
       {std::pair{"B1", "the solution file of the output groups: ../shared/flat_sol.h5"},
        std::pair{"B2", "the hot-start file (HOT_START_OUTPUT_FILE, or Hot_Start.h5 by default): "
                        "../shared/flat_sol.h5"}}) {
    SCOPED_TRACE(run);
    const std::string out = test::read_file(top + "/" + run + "/run.txt");
    EXPECT_NE(r.out.find(std::string(run) + "=1"), std::string::npos) << r.out;
    for (const std::string& w : {std::string("ERROR: Another run is writing in a folder this run writes in: ../shared/"),
                                 std::string("Its lock: ../shared/VRX_RUN.lock (process "),
                                 ", started with " + control_a + ")",
                                 "This run would write there: " + std::string(written)})
      EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << folders_tail(out);
    EXPECT_FALSE(fs::exists(top + "/" + run + "/Hot_Start.h5"));
  }
  test::write_file(top + "/check.py", R"(
import h5py, numpy as np
t = h5py.File('shared/flat_sol.h5', 'r')['Simulation/Water_Elevation/Times'][:]
assert len(t) == 97 and np.all(np.diff(t) > 0), t
print('OK')
)");
  EXPECT_NE(test::run_command("/usr/bin/python3 check.py 2>&1", top).out.find("OK"), std::string::npos);
  // The lock of the shared folder is left empty by A, as its own.
  EXPECT_EQ(fs::file_size(top + "/shared/VRX_RUN.lock"), 0u);
}

// A copy of the coupled beach example, run for one hour.
std::string beach_hour(const std::string& tag) {
  const std::string dir = test::make_temp_dir(tag);
  for (const auto& e : fs::directory_iterator(fs::path(VRX_SOURCE_DIR) / "examples" / "beach"))
    fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
  std::string cards = test::read_file(dir + "/beach.vxcards");
  const std::size_t p = cards.find("DURATION_RUN");
  cards.replace(p, cards.find('\n', p) - p, "DURATION_RUN 1.0 hrs");
  test::write_file(dir + "/beach.vxcards", cards);
  return dir;
}

void beach_card(const std::string& dir, const std::string& card) {
  std::string cards = test::read_file(dir + "/beach.vxcards");
  cards.insert(cards.find("END_PARAMETERS"), card + "\n");
  test::write_file(dir + "/beach.vxcards", cards);
}

// Inputs and outputs at the names of the files the run writes of itself: each
// stops the coupled run at its set-up naming both, before the flow writes
// anything, and the file at that name keeps its bytes.
TEST(RunFileClashes, EveryFileTheRunWritesIsInTheList) {
  struct Case {
    const char* name;
    std::string file;   // the file a user gave the name
    std::string setup;  // "SPECTR" renames the spectrum file; else a card
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"spectrum at the signal stop's temporary", "beach_Stop_Hot_Start.h5.tmp", "SPECTR",
       {"A file the run would write is one it reads: beach_Stop_Hot_Start.h5.tmp",
        "Read as:    line SPECTR of the wave simulation file beach.sim",
        "Written as: the hot-start file of a run stopped by a signal, as it is written"}},
      {"spectrum at that temporary's journal", "beach_Stop_Hot_Start.h5.tmp.undo", "SPECTR",
       {"A file the run would write is one it reads: beach_Stop_Hot_Start.h5.tmp.undo",
        "Written as: the undo journal of the hot-start file of a run stopped by a signal, as it is written"}},
      {"hot start over the flow-to-wave cache", "Intpcoef_flwav.bin", "HOT_START_OUTPUT_FILE Intpcoef_flwav.bin",
       {"Two files the run would write are one: Intpcoef_flwav.bin",
        "Written as: the cache of the flow-to-wave grid transfer (Intpcoef_flwav.bin)"}},
      {"hot start over the cache's temporary", "Intpcoef_wavfl.bin.part",
       "HOT_START_OUTPUT_FILE Intpcoef_wavfl.bin.part",
       {"Two files the run would write are one: Intpcoef_wavfl.bin.part",
        "the cache of the wave-to-flow grid transfer (Intpcoef_wavfl.bin), as it is written"}},
      {"hot start over the run lock", "VRX_RUN.lock", "HOT_START_OUTPUT_FILE VRX_RUN.lock",
       {"Two files the run would write are one: VRX_RUN.lock", "Written as: the run lock of the folder ./"}},
      {"wave wind file named like its counter", "wind1.dat", "WIND",
       {"A file of the wave model is named like one of its cycle counters: wind1.dat",
        "line 6 (WIND) of the wave simulation file beach.sim", "wind cycle counter (in the working folder)"}},
      {"hot start over the wind counter", "wind1.dat", "HOT_START_OUTPUT_FILE wind1.dat",
       {"Two files the run would write are one: wind1.dat",
        "Written as: the wave model's wind cycle counter wind1.dat (in the working folder)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = beach_hour("run_clashes");
    std::string sim = test::read_file(dir + "/beach.sim");
    if (c.setup == "SPECTR") {
      fs::rename(dir + "/beach.eng", dir + "/" + c.file);
      sim.replace(sim.find("beach.eng"), 9, c.file);
    } else if (c.setup == "WIND") {
      test::write_file(dir + "/wind1.dat", "240 12\n");
      sim += "WIND  wind1.dat\n";
    } else {
      beach_card(dir, c.setup);
      if (c.file == "wind1.dat") {
        test::write_file(dir + "/gusts.dat", "240 12\n");
        sim += "WIND  gusts.dat\n";
      }
    }
    test::write_file(dir + "/beach.sim", sim);
    const bool existed = fs::exists(dir + "/" + c.file);
    const std::string before = existed ? test::read_file(dir + "/" + c.file) : std::string();
    const test::RunResult r = test::run_command(std::string(VRX2D_EXE) + " beach.vxcards < /dev/null", dir);
    EXPECT_EQ(r.exit_code, 1) << folders_tail(r.out);
    for (const std::string& w : c.words) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << folders_tail(r.out);
    // The clash is found before the run takes any lock: it makes no lock
    // file either.
    EXPECT_EQ(fs::exists(dir + "/" + c.file), existed);
    if (existed) {
      EXPECT_EQ(test::read_file(dir + "/" + c.file), before);
    }
    EXPECT_FALSE(fs::exists(dir + "/beach_wse.h5"));
  }
}

}  // namespace
}  // namespace vrx
