#include <gtest/gtest.h>

#include "base/cards.h"
#include "base/diag.h"
#include "base/tokens.h"
#include "support/test_support.h"

using namespace vrx;

namespace {
// Points the diagnostic file into a fresh directory and returns that path.
std::string fresh_diag() {
  std::string dir = test::make_temp_dir("diag");
  diag_file_data = DIAG_FILE{};
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  return diag_file_data.diag_file;
}
void set_card(const std::string& line) { control_set_text(line + "\n"); }
}  // namespace

TEST(Diagnostics, RecordsOnScreenAndInFile) {
  std::string path = fresh_diag();
  testing::internal::CaptureStdout();
  DIAG_MESSAGE("one line   ");
  DIAG_WARNING("first", "  third  ");
  DIAG_MESSAGE("a", "   ", "b");
  std::string out = testing::internal::GetCapturedStdout();
  const std::string want = "one line\n\nWARNING: first\n  third\n\na\n\nb\n";
  EXPECT_EQ(out, want);
  EXPECT_EQ(test::read_file(path), want);
}

TEST(Diagnostics, HeldOpenFileStaysInUse) {
  std::string path = fresh_diag();
  diag_start_file();
  diag_hold_open(true);
  testing::internal::CaptureStdout();
  DIAG_MESSAGE("while held");
  testing::internal::GetCapturedStdout();
  diag_hold_open(false);
  DIAG_MESSAGE("after");
  EXPECT_EQ(test::read_file(path), "while held\nafter\n");
}

TEST(DiagnosticsDeathTest, FatalErrorWritesAndExitsNonZero) {
  std::string path = fresh_diag();
  EXPECT_FATAL(DIAG_ERROR("Something broke", "  detail"), "\nERROR: Something broke\n  detail\n  Press any key to continue.");
  // "Press any key" goes to the screen only, and no empty line ends the report.
  EXPECT_EQ(test::read_file(path), "\nERROR: Something broke\n  detail\n");
  EXPECT_FATAL(INPUT_DSET_NOT_FOUND("f.h5", "Datasets", "Depth"), "ERROR: Dataset not found:\nDepth\n   File:\nf.h5\n Path:\nDatasets");
}

TEST(Diagnostics, CardsAndSummary) {
  std::string path = fresh_diag();
  DIAG_DEFAULTS();
  bool found = false;
  testing::internal::CaptureStdout();
  set_card("DEBUG_MODE ON");
  DIAG_CARDS("DEBUG_MODE", found);
  EXPECT_TRUE(found && diag_settings.debug_mode);
  set_card("DIAGNOSTIC_MODE OFF");
  DIAG_CARDS("DIAGNOSTIC_MODE", found);
  EXPECT_FALSE(diag_settings.debug_mode);
  set_card("DIAGNOSTIC_LEVEL 3");
  DIAG_CARDS("DIAGNOSTIC_LEVEL", found);
  EXPECT_EQ(diag_settings.diag_level, 3);
  set_card("DIAGNOSTIC_LEVEL");  // a missing value is ignored
  DIAG_CARDS("DIAGNOSTIC_LEVEL", found);
  EXPECT_EQ(diag_settings.diag_level, 3);
  DIAG_CARDS("GRID_FILE", found);
  EXPECT_FALSE(found);
  DIAG_SUMMARY();
  diag_settings.debug_mode = true;
  DIAG_SUMMARY();
  std::string other = test::make_temp_dir("diag other") + "/my diag.txt";
  set_card("DIAGNOSTIC_FILE '" + other + "'");
  DIAG_CARDS("DIAGNOSTIC_FILE", found);
  DIAG_MESSAGE("to the new file");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(diag_file_data.diag_file, other);
  EXPECT_EQ(test::read_file(path), "\nDebug Mode:                     ON\n");
  EXPECT_EQ(test::read_file(other), "to the new file\n");
}

TEST(DiagnosticsDeathTest, UnwritableDiagnosticFileStopsAtTheCard) {
  std::string path = fresh_diag();
  control_set_text("DIAGNOSTIC_FILE /nonexistent-dir/diag.txt\n", "m.vxcards");
  bool found;
  EXPECT_FATAL(DIAG_CARDS("DIAGNOSTIC_FILE", found),
               "Could not open the diagnostic file:\n/nonexistent-dir/diag.txt");
  // A card that does not hold names no diagnostic file: the report stays
  // on the screen, and the file the run had kept so far is not written.
  EXPECT_EQ(test::read_file(path).find("/nonexistent-dir/diag.txt"), std::string::npos);
}

TEST(DiagnosticsDeathTest, DiagnosticFileCannotBeTheControlFile) {
  fresh_diag();
  std::string dir = test::make_temp_dir("diag_self");
  test::write_file(dir + "/m.vxcards", "DIAGNOSTIC_FILE m.vxcards\n");
  control_load(dir + "/m.vxcards");
  bool found;
  // The same file under another spelling of its path.
  control_set_text("DIAGNOSTIC_FILE " + dir + "/./m.vxcards\n", dir + "/m.vxcards");
  EXPECT_FATAL(DIAG_CARDS("DIAGNOSTIC_FILE", found), "diagnostic file cannot be the control file");
  EXPECT_EQ(test::read_file(dir + "/m.vxcards"), "DIAGNOSTIC_FILE m.vxcards\n");
}

TEST(Cards, ValueWithUnits) {
  fresh_diag();
  struct Case {
    const char* line;
    float want;
    int status;
  } cases[] = {
      {"HYDRO_TIMESTEP 2 min", 120, 0},
      {"HYDRO_TIMESTEP 30", 30, -1},             // default units
      {"HYDRO_TIMESTEP 30 ! half a minute", 30, 0},
      {"HYDRO_TIMESTEP 1.5,hrs", 5400, 0},
      {"HYDRO_TIMESTEP -9999 sec", -9999, 0},
      {"HYDRO_TIMESTEP -9999", -9999, -1},        // a value that is given is a value
      // White space of any kind and number between the card and its values.
      {"HYDRO_TIMESTEP\xA0\xA0" "30.0 sec", 30, 0},
      {"HYDRO_TIMESTEP\xC2\xA0\xC2\xA0" "30.0\xE2\x80\x83\xE2\x80\x83sec", 30, 0},
      {"\xEF\xBB\xBFHYDRO_TIMESTEP\t\f30.0\vsec\xA0", 30, 0},
  };
  for (auto c : cases) {
    set_card(c.line);
    float v = 0;
    int st = 99;
    CARD_VALUE_UNITS("sec", "s", v, st);
    EXPECT_FLOAT_EQ(v, c.want) << shown_text(c.line);
    EXPECT_EQ(st, c.status) << shown_text(c.line);
    EXPECT_EQ(card_name_of(c.line), "HYDRO_TIMESTEP") << shown_text(c.line);
  }
}

// A line that holds only white space or a comment names no card, whatever
// white space stands before it (a byte-order mark, a form feed).
TEST(Cards, LinesOfWhiteSpaceOrACommentNameNoCard) {
  for (const char* line : {"\xEF\xBB\xBF! a comment", "\f", "\xA0\xA0# note", " \v\t\xE2\x80\x83", "\xEF\xBB\xBF"}) {
    const std::string name = card_name_of(line);
    EXPECT_TRUE(name.empty() || is_comment_token(name)) << shown_text(line) << " -> " << shown_text(name);
  }
}

// Every report shows a byte that would show as nothing by its code, on the
// screen and in the diagnostic file alike: the echoed card line, a card not
// found, a block not ended, a fatal error.
TEST(Diagnostics, InvisibleBytesShowByTheirCodeInEveryReport) {
  const std::string path = fresh_diag();
  testing::internal::CaptureStdout();
  control_set_text("HYDRO\xA0\x01TIMESTEP 30\n");
  CARD_UNKNOWN("HYDRO\xA0\x01TIMESTEP");
  DIAG_MESSAGE("tab\there", "no-break\xC2\xA0space");
  screen_line("screen\x1A");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string want =
      "\nWARNING: HYDRO<0xA0><0x01>TIMESTEP not found: line 1 of test.vxcards\n"
      "  No part of the program reads this card: it is ignored (is it misspelt?).\n\n"
      "tab<0x09>here\nno-break<U+00A0>space\n";
  EXPECT_EQ(out, want + "screen<0x1A>\n");
  EXPECT_EQ(test::read_file(path), want);
  cards_unknown.cards.clear();
}

TEST(DiagnosticsDeathTest, AFatalReportShowsInvisibleBytesByTheirCode) {
  fresh_diag();
  control_set_text("BLOCK\xA0\x7F_BEGIN\n");
  const CARD_BLOCK b = card_block_start("Wind", "BLOCK\xA0\x7F_BEGIN", {"BLOCK_END"});
  EXPECT_FATAL(card_block_unended(b, "the end of the file"),
               "Wind block not ended: BLOCK<0xA0><0x7F>_BEGIN\n  Block begins at line 1");
  control_set_text("HYDRO_TIMESTEP\xA0\xA0x sec\n");
  float v = 0;
  int st = 0;
  EXPECT_FATAL(CARD_VALUE_UNITS("sec", "s", v, st),
               "Invalid Card Specification:\nHYDRO_TIMESTEP<0xA0><0xA0>x sec\n  Card value is not a number");
}

TEST(Cards, OnOffWords) {
  fresh_diag();
  struct Case {
    const char* word;
    bool start, want;
    int status;
  } cases[] = {{"ON", false, true, 0},    {"on", false, true, 0},   {"OFF", true, false, 0},
               {"Off", true, false, 0},   {"onward", false, true, 0}, {"YES", true, true, -2},
               {"", false, false, -2}};
  testing::internal::CaptureStdout();
  for (auto c : cases) {
    set_card(std::string("SOME_SWITCH ") + c.word);
    bool v = c.start;
    int st;
    CARD_ONOFF(v, st);
    EXPECT_EQ(v, c.want) << c.word;
    EXPECT_EQ(st, c.status) << c.word;
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Invalid value for card:\nSOME_SWITCH\n  Value must be either ON or OFF"),
            std::string::npos);
  EXPECT_NE(out.find("WARNING: Could not read VRX-Flow Control file card:"), std::string::npos);
}

TEST(Cards, DatasetsAndDates) {
  fresh_diag();
  std::string dir = test::make_temp_dir("cards");
  test::write_file(dir + "/sub/depth.h5", "");
  std::string file = "x", path = "old";
  set_card("BATHYMETRY_DATASET Datasets/Depth");
  CARD_DATASET("grid.h5", dir + "/", file, path);
  EXPECT_EQ(file, "grid.h5");
  EXPECT_EQ(path, "Datasets/Depth");
  set_card("BATHYMETRY_DATASET sub/depth.h5 \"Datasets/New Depth\"");
  CARD_DATASET("grid.h5", dir + "/", file, path);
  EXPECT_EQ(file, dir + "/sub/depth.h5");  // found through the control file's directory
  EXPECT_EQ(path, "Datasets/New Depth");

  int y, mo, d, h, mi, s;
  set_card("STARTING_DATE_TIME 2015-09-01 06:30:00");
  CARD_DATETIME(y, mo, d, h, mi, s);
  EXPECT_EQ(std::make_tuple(y, mo, d, h, mi, s), std::make_tuple(2015, 9, 1, 6, 30, 0));
}

TEST(CardsDeathTest, BadValuesStopWithFileAndLine) {
  fresh_diag();
  control_set_text("! comment\nHYDRO_TIMESTEP\n", "base/m.vxcards");
  control.cur = 1;
  float v;
  int st;
  EXPECT_FATAL(CARD_VALUE_UNITS("sec", "s", v, st), "Invalid Card Specification:\nHYDRO_TIMESTEP\n  Missing Card Value\n  Control file: "
              "base/m.vxcards, line 2");
  set_card("HYDRO_TIMESTEP abc sec");
  EXPECT_FATAL(CARD_VALUE_UNITS("sec", "s", v, st),
               "Invalid Card Specification:\nHYDRO_TIMESTEP abc sec\n  Card value is not a number");
  int y, mo, d, h, mi, s;
  set_card("STARTING_DATE_TIME 20150901 063000");
  EXPECT_FATAL(CARD_DATETIME(y, mo, d, h, mi, s), "Could not read date");
  set_card("STARTING_DATE_TIME 2015-09-01 0630");
  EXPECT_FATAL(CARD_DATETIME(y, mo, d, h, mi, s), "Could not read date");
  set_card("D-1 2015-09-01 06:30:00");  // too few characters before the first "-"
  EXPECT_FATAL(CARD_DATETIME(y, mo, d, h, mi, s), "Could not read date");
  // Dates that read but do not exist name the card.
  for (const char* bad : {"STARTING_DATE_TIME 2015-13-01 06:30:00", "STARTING_DATE_TIME 2015-02-29 06:30:00",
                          "STARTING_DATE_TIME 2015-04-31 06:30:00", "STARTING_DATE_TIME 2015-09-00 06:30:00",
                          "STARTING_DATE_TIME 2015-09-01 24:00:00", "STARTING_DATE_TIME 2015-09-01 06:60:00",
                          "STARTING_DATE_TIME 2015-09-01 06:30:75"}) {
    set_card(bad);
    EXPECT_FATAL(CARD_DATETIME(y, mo, d, h, mi, s),
                 std::string("Could not read date:\n") + bad + "\n.*out of range\n  Control file: ");
  }
  set_card("STARTING_DATE_TIME 2016-02-29 23:59:59");  // a leap day is a date
  CARD_DATETIME(y, mo, d, h, mi, s);
  EXPECT_EQ(std::make_tuple(mo, d, h), std::make_tuple(2, 29, 23));
  // A number too large for the model is not a number.
  set_card("HYDRO_TIMESTEP 1e40");
  EXPECT_FATAL(CARD_VALUE_UNITS("sec", "s", v, st),
               "Invalid Card Specification:\nHYDRO_TIMESTEP 1e40\n  Card value is not a number\n  Control file: ");
  // A units word that does not convert names the card and its line.
  control_set_text("\nGRID_ANGLE 30 furlongs\n", "base/m.vxcards");
  control.cur = 1;
  EXPECT_FATAL(CARD_VALUE_UNITS("deg", "deg", v, st),
               "Unknown \"from\" unit type: furlongs\n.*GRID_ANGLE 30 furlongs\n.*Unit conversion error.*\n"
               "  Control file: base/m.vxcards, line 2");
  std::string file, path;
  set_card("SOME_DATASET nowhere/x.h5 path");
  EXPECT_FATAL(CARD_DATASET("g.h5", "dir/", file, path), "Could not find file:\ndir/nowhere/x.h5");
  set_card("SOME_DATASET");
  EXPECT_FATAL(CARD_DATASET("g.h5", "dir/", file, path), "Could not read dataset card");
}
