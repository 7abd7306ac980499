// The names the cards give to files and folders, on the tidal flat: a name
// cut at a space not in quotes stops the run naming the card and its line
// (a quoted name with spaces runs), and a relative name, bare or with
// folders, lies in the control file's folder whatever folder the run is
// started from: nothing is read from or written into the working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

// A few steps of the flat, its levels written at the end.
const std::string kShortRun =
    "VRX_VERSION 5.0\nNUM_THREADS 1\nDURATION_RUN 0.25 hrs\nTIME_LIST_1 1 0 0.25 0.25\nWSE_OUT_TIMES_LIST 1\n";

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
  return s;
}

// The flat's cards with the grid card's line given, then `cards` (from line
// 15 on: the base cards take 14 lines).
std::string flat_cards(const std::string& grid_line, const std::string& cards) {
  std::string base = test::tidal_flat_cards();
  base.replace(0, base.find('\n'), grid_line);
  return base + cards + kShortRun + "END_PARAMETERS\n";
}

TEST(CardFileNames, AFileNameCutAtASpaceStopsAndAQuotedOneRuns) {
  struct Case {
    const char* card;
    std::string grid_line;  // line 1
    std::string card_line;  // line 15 when given
    std::size_t line;
    std::string made;       // the file or folder a quoted name makes
  };
  const std::string grid = "GRID_FILE flat.cart";
  const Case cases[] = {
      {"DIAGNOSTIC_FILE", grid, "DIAGNOSTIC_FILE my run.txt", 15, "my run.txt"},
      {"HOT_START_OUTPUT_FILE", grid, "HOT_START_OUTPUT_FILE my hs.h5\nHOT_START_TIME 0.25 hrs", 15, "my hs.h5"},
      {"OUTPUT_PATH", grid, "OUTPUT_PATH out extra/", 15, "out extra/flat_wse.h5"},
      {"GRID_FILE", "GRID_FILE my flat.cart", "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    const std::string dir = test::make_temp_dir("file_names_space");
    test::write_file(dir + "/flat.cart", test::tidal_flat_cart());
    test::write_file(dir + "/my flat.cart", test::tidal_flat_cart());
    test::write_file(dir + "/flat.bid", test::tidal_flat_bid());
    fs::create_directories(dir + "/out extra");
    const std::string card_lines = c.card_line.empty() ? std::string() : c.card_line + "\n";
    test::write_file(dir + "/flat.vxcards", flat_cards(c.grid_line, card_lines));
    const std::set<std::string> before = names_in(dir);

    // Unquoted: the run stops at the card, named with its line, and no file
    // of the cut name ("my", "outflat_wse.h5") is made.
    test::RunResult r = test::run_flat(dir);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    const std::string echoed = c.card_line.empty() ? c.grid_line : c.card_line.substr(0, c.card_line.find('\n'));
    EXPECT_NE(r.out.find("Invalid Card Specification:\n" + echoed + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("written in double quotes: " + std::string(c.card) + " \""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("flat.vxcards, line " + std::to_string(c.line)), std::string::npos) << r.out;
    for (const std::string& n : names_in(dir))
      EXPECT_TRUE(before.count(n) || n == "VRX_DIAG.txt" || n == "VRX_RUN.lock") << "made: " << n;

    // Quoted: the name holds its space and the run writes there.
    if (c.made.empty()) {
      test::write_file(dir + "/flat.vxcards", flat_cards("GRID_FILE \"my flat.cart\"", card_lines));
      fs::remove(dir + "/flat.cart");  // the grid is read from the quoted name alone
    } else {
      std::string quoted = c.card_line;
      const std::size_t at = quoted.find(" my") != std::string::npos ? quoted.find(" my") : quoted.find(" out");
      const std::size_t end = quoted.find('\n') == std::string::npos ? quoted.size() : quoted.find('\n');
      quoted = quoted.substr(0, at + 1) + "\"" + quoted.substr(at + 1, end - at - 1) + "\"" + quoted.substr(end);
      test::write_file(dir + "/flat.vxcards", flat_cards(grid, quoted + "\n"));
    }
    r = test::run_flat(dir);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    if (!c.made.empty()) {
      EXPECT_TRUE(fs::exists(dir + "/" + c.made)) << r.out;
    }
    EXPECT_FALSE(fs::exists(dir + "/my")) << r.out;
  }
}

// The guide's channel (docs/cards/) with `block` before END_PARAMETERS; the
// spectrum file of the guide beside its simulation file.
void write_channel(const std::string& dir, const std::string& block) {
  const fs::path docs = fs::path(VRX_SOURCE_DIR) / "docs";
  for (const auto& e : fs::directory_iterator(docs / "cards"))
    fs::copy_file(e.path(), fs::path(dir) / e.path().filename(), fs::copy_options::overwrite_existing);
  const std::string guide = test::read_file((docs / "cards.md").string());
  const std::size_t eng = guide.find('\n', guide.find("```eng")) + 1;
  test::write_file(dir + "/channel.eng", guide.substr(eng, guide.find("```", eng) - eng));
  std::string cards = test::read_file(dir + "/channel.vxcards");
  cards.insert(cards.rfind("END_PARAMETERS"), block);
  test::write_file(dir + "/channel.vxcards", cards);
}

// The file-name cards of the wind, met-station and wave areas on the guide's
// channel, each with its name cut at a space: the run stops at the card,
// naming it and its line, whether or not a file of the cut name ("my",
// "myh2015.txt", "my.sim") is there, and the line the stop shows, put in the
// control file as shown, runs with the named file.
TEST(CardFileNames, EveryAreasFileNameCutAtASpaceStopsAndTheLineShownRuns) {
  struct Case {
    const char* card;
    std::string block;  // the cut line first
    std::size_t line;   // the cut line's, in the control file
    std::vector<std::pair<std::string, std::string>> named, decoys;  // file, made from
    std::string shown;
  };
  // The base control file holds 16 lines before END_PARAMETERS.
  const Case cases[] = {
      {"WIND_SPEED_CURVE", "WIND_SPEED_CURVE my speed.xys\nWIND_DIRECTION_CURVE wind_dir.xys\n", 17,
       {{"my speed.xys", "wind_speed.xys"}}, {{"my", "wind_speed.xys"}, {"myh2015.txt", "pierh2015.txt"}},
       "WIND_SPEED_CURVE \"my speed.xys\""},
      {"WIND_DIRECTION_CURVE", "WIND_DIRECTION_CURVE my dir.xys\nWIND_SPEED_CURVE wind_speed.xys\n", 17,
       {{"my dir.xys", "wind_dir.xys"}}, {{"my", "wind_dir.xys"}}, "WIND_DIRECTION_CURVE \"my dir.xys\""},
      {"MET_FILE", "  MET_FILE my pier\n  COORDINATES 200.0 40.0\nMET_STATION_END\n", 18,
       {{"my pierh2015.txt", "pierh2015.txt"}}, {{"myh2015.txt", "pierh2015.txt"}}, "MET_FILE \"my pier\""},
      {"WAVE_SIM_FILE", "WAVE_SIM_FILE my waves.sim\nSTEERING_INTERVAL 0.25 hrs\n", 17,
       {{"my waves.sim", "channel.sim"}}, {{"my.sim", "channel.sim"}}, "WAVE_SIM_FILE \"my waves.sim\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    const std::string dir = test::make_temp_dir("file_names_areas");
    const std::string opening = std::string(c.card) == "MET_FILE" ? "MET_STATION_BEGIN\n" : "";
    write_channel(dir, opening + c.block);
    for (const auto& [file, from] : c.named) fs::copy_file(dir + "/" + from, dir + "/" + file);
    const std::string cut = c.block.substr(0, c.block.find('\n'));
    for (const bool decoys : {false, true}) {
      SCOPED_TRACE(decoys ? "a file of the cut name there" : "no file of the cut name");
      if (decoys)
        for (const auto& [file, from] : c.decoys) fs::copy_file(dir + "/" + from, dir + "/" + file);
      const test::RunResult r = test::run_command(std::string(VRX2D_EXE) + " channel.vxcards", dir);
      EXPECT_EQ(r.exit_code, 1) << test::tail(r.out);
      EXPECT_NE(r.out.find("Invalid Card Specification:\n" + cut + "\n"), std::string::npos) << test::tail(r.out);
      EXPECT_NE(r.out.find("written in double quotes: " + c.shown + "\n"), std::string::npos) << test::tail(r.out);
      EXPECT_NE(r.out.find("channel.vxcards, line " + std::to_string(c.line)), std::string::npos)
          << test::tail(r.out);
    }
    // The line as shown, the decoys still there.
    std::string cards = test::read_file(dir + "/channel.vxcards");
    cards.replace(cards.find(cut), cut.size(), c.shown);
    test::write_file(dir + "/channel.vxcards", cards);
    const test::RunResult r = test::run_command("OMP_WAIT_POLICY=passive " + std::string(VRX2D_EXE) +
                                                " channel.vxcards", dir);
    EXPECT_EQ(r.exit_code, 0) << test::tail(r.out);
    if (std::string(c.card) == "WAVE_SIM_FILE") {
      // The guide's one spectrum drives the first wave run; the later ones
      // are calm, with a warning that names the simulation file read.
      EXPECT_NE(r.out.find("of the wave simulation file my waves.sim, itself named by WAVE_SIM_FILE, line 17"),
                std::string::npos)
          << test::tail(r.out);
    } else {
      EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << test::tail(r.out);
    }
  }
}

// `vrx2d case/flat.vxcards` from the folder above: the grid and the cell
// string in case/g/, the report, the hot start and the levels under case/;
// the working folder's own sub/run.log is left as it was, and nothing is
// made there.
TEST(CardFileNames, NamesWithFoldersCountFromTheControlFilesFolder) {
  const std::string top = test::make_temp_dir("file_names_folders");
  for (const char* d : {"/case/g", "/case/sub", "/case/out", "/sub"}) fs::create_directories(top + d);
  test::write_file(top + "/case/g/flat.cart", test::tidal_flat_cart());
  test::write_file(top + "/case/g/flat.bid", test::tidal_flat_bid());
  const std::string decoy = "an earlier note, not this run's report\n";
  test::write_file(top + "/sub/run.log", decoy);
  std::string cards = flat_cards("GRID_FILE g/flat.cart",
                                 "DIAGNOSTIC_FILE sub/run.log\nHOT_START_OUTPUT_FILE sub/hs.h5\n"
                                 "HOT_START_TIME 0.25 hrs\nOUTPUT_PATH out/\n");
  cards.replace(cards.find("CELLSTRING flat.bid"), 19, "CELLSTRING g/flat.bid");
  test::write_file(top + "/case/flat.vxcards", cards);

  const test::RunResult r = test::run_command(std::string(VRX2D_EXE) + " case/flat.vxcards", top);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(test::read_file(top + "/case/sub/run.log").find("VRX2D"), std::string::npos);
  EXPECT_TRUE(fs::exists(top + "/case/sub/hs.h5"));
  EXPECT_TRUE(fs::exists(top + "/case/out/flat_wse.h5"));
  EXPECT_EQ(names_in(top), (std::set<std::string>{"case", "sub"}));
  EXPECT_EQ(names_in(top + "/sub"), (std::set<std::string>{"run.log"}));
  EXPECT_EQ(test::read_file(top + "/sub/run.log"), decoy);
}

// A file the run starts from that is a folder is named by the card the
// control file gives, with its line.
TEST(CardFileNames, TheStartFileIsNamedByItsCardAndLine) {
  for (const char* value : {"start", "start.h5"}) {
    SCOPED_TRACE(value);
    const std::string dir = test::make_temp_dir("file_names_start");
    test::write_file(dir + "/flat.cart", test::tidal_flat_cart());
    test::write_file(dir + "/flat.bid", test::tidal_flat_bid());
    fs::create_directories(dir + "/" + value);
    test::write_file(dir + "/flat.vxcards", flat_cards("GRID_FILE flat.cart",
                                                       "INITIAL_STARTUP_FILE " + std::string(value) + "\n"));
    const test::RunResult r = test::run_flat(dir);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("Named by: INITIAL_STARTUP_FILE, line 15 of"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("It is a folder, not a file"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("INITIAL_CONDITION_FILE"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vrx
