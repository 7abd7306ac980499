// The files a run writes held at set-up against each other and against
// the files it reads, with the undo journals of its HDF5 files among them:
// a clash stops the run naming both, before anything is written or
// deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

const std::string kGuardOutput =
    "VRX_VERSION 5.0\nNUM_THREADS 1\nTIME_LIST_1 1 0 100 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n";

std::string guard_tail(const std::string& s) { return s.substr(s.size() > 4000 ? s.size() - 4000 : 0); }

void expect_stop(const test::RunResult& r, const std::vector<std::string>& words) {
  EXPECT_NE(r.exit_code, 0) << guard_tail(r.out);
  for (const std::string& w : words) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << guard_tail(r.out);
}

// Two outputs of one name: the hot-start file named as the water-level
// solution file or as a save-point file. Neither run writes anything.
TEST(RunFilesGuard, NoTwoOutputsAreOneFile) {
  struct Case {
    const char* name;
    std::string cards;
    const char* file;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"hot start over the solution file", "HOT_START_OUTPUT_FILE flat_wse.h5\nAUTO_HOT_START_INTERVAL 0.25\n",
       "flat_wse.h5", {"Two files the run would write are one", "flat_wse.h5", "HOT_START_OUTPUT_FILE", "output group"}},
      {"hot start over a save point",
       "HOT_START_OUTPUT_FILE flat_eta.sp\nAUTO_HOT_START_INTERVAL 0.25\nSAVE_POINT East 7 650.0 50.0 HYDRO\n"
       "HYDRO_OUTPUT_INTERVAL 0.25\n",
       "flat_eta.sp", {"Two files the run would write are one", "flat_eta.sp", "HOT_START_OUTPUT_FILE", "SAVE_POINT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::tidal_flat_run("guard_outputs", kGuardOutput + "DURATION_RUN 0.5 hrs\n" + c.cards);
    expect_stop(test::run_flat(dir), c.words);
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + c.file));
    EXPECT_FALSE(std::filesystem::exists(dir + "/flat_vel.h5"));
  }
}

// What lies at the name of an output's journal, and journals beside the
// files a run reads: a text file where the solution file's journal goes
// is kept and stops the run; an input named as an output's journal is an
// input written over; a journal beside the file the run continues from
// says the file is not whole: the run stops naming both and changes
// neither.
TEST(RunFilesGuard, JournalsBesideInputsAndOutputs) {
  const std::string first = test::tidal_flat_run("guard_journal_first", kGuardOutput + "DURATION_RUN 0.25 hrs\n"
                                                                                     "HOT_START_TIME 0.25 hrs\n");
  ASSERT_EQ(test::run_flat(first).exit_code, 0);
  ASSERT_TRUE(std::filesystem::exists(first + "/Hot_Start.h5"));

  // A text file, an empty file and a few bytes that begin as a journal.
  for (const std::string& text : {std::string("notes of the run\n"), std::string(), std::string("VRXUN")}) {
    SCOPED_TRACE("file of " + std::to_string(text.size()) + " bytes at the journal's name");
    const std::string dir = test::tidal_flat_run("guard_journal_text", kGuardOutput + "DURATION_RUN 0.5 hrs\n");
    test::write_file(dir + "/flat_wse.h5.undo", text);
    expect_stop(test::run_flat(dir), {"not an undo journal", "flat_wse.h5.undo", "output group"});
    ASSERT_TRUE(std::filesystem::exists(dir + "/flat_wse.h5.undo"));
    EXPECT_EQ(test::read_file(dir + "/flat_wse.h5.undo"), text);
    EXPECT_FALSE(std::filesystem::exists(dir + "/flat_wse.h5"));
  }
  {
    SCOPED_TRACE("input named as an output's journal");
    const std::string dir = test::tidal_flat_run(
        "guard_journal_input", kGuardOutput + "DURATION_RUN 0.5 hrs\nINITIAL_CONDITION_FILE flat_wse.h5.undo\n");
    std::filesystem::copy_file(first + "/Hot_Start.h5", dir + "/flat_wse.h5.undo");
    const std::string before = test::read_file(dir + "/flat_wse.h5.undo");
    expect_stop(test::run_flat(dir), {"flat_wse.h5.undo", "INITIAL_CONDITION_FILE", "the undo journal of"});
    EXPECT_EQ(test::read_file(dir + "/flat_wse.h5.undo"), before);
  }
  {
    SCOPED_TRACE("journal beside the file the run continues from");
    const std::string dir = test::tidal_flat_run(
        "guard_journal_ic", kGuardOutput + "DURATION_RUN 0.5 hrs\nINITIAL_CONDITION_FILE start.h5 Datasets/\n");
    std::filesystem::copy_file(first + "/Hot_Start.h5", dir + "/start.h5");
    std::string journal = "VRXUNDO2";
    journal.append(88, '\0');
    test::write_file(dir + "/start.h5.undo", journal);
    const auto size = std::filesystem::file_size(dir + "/start.h5");
    expect_stop(test::run_flat(dir), {"has an undo journal beside it", "start.h5.undo", "INITIAL_CONDITION_FILE"});
    EXPECT_EQ(std::filesystem::file_size(dir + "/start.h5"), size);
    EXPECT_EQ(test::read_file(dir + "/start.h5.undo"), journal);
    EXPECT_FALSE(std::filesystem::exists(dir + "/flat_wse.h5"));
  }
  {
    SCOPED_TRACE("hot-start file cut short");
    const std::string dir = test::tidal_flat_run(
        "guard_journal_cut", kGuardOutput + "DURATION_RUN 0.5 hrs\nAUTO_HOT_START_INTERVAL 0.25\n"
                                           "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n");
    std::filesystem::copy_file(first + "/Hot_Start.h5", dir + "/Hot_Start.h5");
    std::filesystem::resize_file(dir + "/Hot_Start.h5", 2000);
    expect_stop(test::run_flat(dir), {"not a whole HDF5 file", "Hot_Start.h5", "cut short"});
    EXPECT_EQ(std::filesystem::file_size(dir + "/Hot_Start.h5"), 2000u);
  }
}

}  // namespace
}  // namespace vrx
