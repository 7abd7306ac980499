// Whole runs on text files as other editors write them: white space of any
// kind and number between values, a byte-order mark, a DOS end-of-file byte
// after the last line; an end-of-file byte that text follows, and a station
// whose records end before the run does. Each on a basin of 6 x 4 cells.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/tokens.h"
#include "support/case_files.h"
#include "support/test_support.h"

// A namespace of its own: the test programs compile their files together.
namespace vrx::text_file_runs {
namespace {

const std::string kBase =
    "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 2 hrs\nNUM_THREADS 1\n"
    "STARTING_DATE_TIME 2015-06-01 00:00:00\n";
const std::string kStation = "MET_STATION_BEGIN\n  NAME S\n  MET_FILE S\n  COORDINATES 75 75\nMET_STATION_END\n";
const std::string kSalinity = "CALC_SALINITY ON\nSALINITY_IC_ASCII sal.txt\n";
// Three hourly records, the run's two hours and the hour before.
const std::string kRecords = "2015 06 01 00 00 240 8.0\n2015 06 01 01 00 240 9.0\n2015 06 01 02 00 250 9.0\n";
const std::string kPoints = "25 25 10\n275 175 30\n";

// Writes the files of a case (the basin's grid unless the case gives its own)
// and runs `cards` as run.vxcards.
test::RunResult run(const std::string& tag, const std::map<std::string, std::string>& files, const std::string& cards) {
  const std::string dir = test::make_temp_dir("text_runs_" + tag);
  test::write_file(dir + "/basin.cart", test::cart_text(6, 4, 50.0, 5.0));
  for (const auto& [name, text] : files) test::write_file(dir + "/" + name, text);
  test::write_file(dir + "/run.vxcards", cards);
  return test::run_bounded("run.vxcards", dir);
}

// Every white space separates, in any number, in every text file a run
// reads: Latin-1 and UTF-8 no-break spaces in a row, tabs, form feeds, a
// byte-order mark before a comment; no such file is refused or warned.
TEST(TextFileRuns, WhiteSpaceOfAnyKindAndNumberSeparates) {
  std::string nb_cart = test::cart_text(6, 4, 50.0, 5.0);
  nb_cart.replace(nb_cart.find("GRID_NUMBER_CELLS_X "), 20, "GRID_NUMBER_CELLS_X\xA0\xA0");
  nb_cart.replace(nb_cart.find("GRID_DEPTHS_BEGIN\n") + 18, 0, "\xA0\xA0");
  const std::string u8 = "\xC2\xA0\xC2\xA0";
  const struct {
    const char* tag;
    std::map<std::string, std::string> files;
    std::string cards;
  } cases[] = {
      {"control_file",
       {{"Sh2015.txt", kRecords}},
       "\xEF\xBB\xBF! a comment on the first line\n\f\nGRID_FILE\xA0\xA0" "basin.cart\nHYDRO_TIMESTEP\xA0\xA0" "60.0 "
       "sec\nDURATION_RUN" + u8 + "2\xE2\x80\x83\xE2\x80\x83hrs\nNUM_THREADS\t\f1\nSTARTING_DATE_TIME\xA0\xA0\xA0"
       "2015-06-01 00:00:00\n" + kStation + "END_PARAMETERS\xA0\xA0\n"},
      {"grid_file", {{"nb.cart", nb_cart}},
       "GRID_FILE nb.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 2 hrs\nNUM_THREADS 1\nEND_PARAMETERS\n"},
      {"station_file",
       {{"Sh2015.txt", "YYYY\xA0\xA0MM DD hh mm WD WSPD\n2015 06 01 00 00\xA0\xA0" "240 8.0\n2015" + u8 +
                           "06 01 01 00 240\t\f9.0\n2015 06 01 02 00 250 9.0\xA0\xA0\n"}},
       kBase + kStation + "END_PARAMETERS\n"},
      {"scatter_file", {{"sal.txt", "x\xA0\xA0y sal\n25\xA0\xA0" "25 10\n275" + u8 + "175\f30\n"}},
       kBase + kSalinity + "END_PARAMETERS\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const test::RunResult r = run(c.tag, c.files, c.cards);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
  }
}

// A DOS end-of-file byte ends a text only where nothing but white space
// follows it: a station file and a salinity scatter file that go on after
// one stop naming the file, the byte's line and the line of the text after
// it; the same files with only white space after it run without a word.
TEST(TextFileRuns, AnEndOfFileByteEndsTheFileOnlyBeforeWhiteSpace) {
  const std::string station = "YYYY MM DD hh mm WD WSPD\n2015 06 01 00 00 240 8.0\n";
  const std::string station_cards = kBase + kStation + "END_PARAMETERS\n";
  const std::string scatter_cards = kBase + kSalinity + "END_PARAMETERS\n";
  const struct {
    const char* tag;
    std::string file, text, cards, message;  // message empty: the run ends well
  } cases[] = {
      {"station_records_after", "Sh2015.txt",
       station + "\x1A\n2015 06 01 01 00 240 9.0\n2015 06 01 02 00 250 9.0\n", station_cards,
       "Line 3 holds an end-of-file byte (0x1A), and text follows it: line 4 begins \"2015 06 01 01 00 240 9.0\""},
      {"scatter_points_after", "sal.txt", "x y sal\n25 25 10\n\x1A\n275 175 30\n", scatter_cards,
       "Line 3 holds an end-of-file byte (0x1A), and text follows it: line 4 begins \"275 175 30\""},
      {"scatter_on_a_line", "sal.txt", "x y sal\n25 25 10\x1A 275 175 30\n", scatter_cards,
       "Line 2 holds an end-of-file byte (0x1A), and text follows it: line 2 begins \"275 175 30\""},
      {"station_at_the_end", "Sh2015.txt", "YYYY MM DD hh mm WD WSPD\n" + kRecords + "\x1A\r\n\x1A\x1A \n", station_cards,
       ""},
      {"scatter_at_the_end", "sal.txt", "x y sal\n" + kPoints + "\x1A", scatter_cards, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const test::RunResult r = run(c.tag, {{c.file, c.text}}, c.cards);
    if (c.message.empty()) {
      EXPECT_EQ(r.exit_code, 0) << r.out;
      EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << r.out;
    for (const std::string& part : {"ERROR: Cannot read input file: " + c.file, c.message})
      EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    EXPECT_EQ(r.out.find("START OF SIMULATION"), std::string::npos) << r.out;
  }
}

// A station whose records end before the run does holds its last wind to
// the end, as a boundary series does, and says so: the station, its file
// and when its records and the run end. Records that reach the end, or go
// on past it, are not warned.
TEST(TextFileRuns, AStationWhoseRecordsEndBeforeTheRunIsWarned) {
  const struct {
    const char* tag;
    std::string records;
    bool warned;
  } cases[] = {
      {"ends_at_hour_0", "2015 06 01 00 00 240 8.0\n", true},
      {"ends_with_the_run", kRecords, false},
      {"goes_on_past_it", "2015 06 01 00 00 240 8.0\n2015 06 01 05 00 240 8.0\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const test::RunResult r = run(c.tag, {{"Sh2015.txt", "YYYY MM DD hh mm WD WSPD\n" + c.records}},
                                  kBase + kStation + "END_PARAMETERS\n");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::string warning = "WARNING: Met station records end before the end of the run: S\n  File: Sh2015.txt\n"
                                "  Records end at 0.0 h; run ends at 2.0 h\n"
                                "  The last record's wind is held to the end of the run\n";
    EXPECT_EQ(r.out.find(c.warned ? warning : "Met station records end") != std::string::npos, c.warned) << r.out;
  }
}

}  // namespace
}  // namespace vrx::text_file_runs
