// Whole runs of the program on inputs that were taken short or read wrongly
// without a word: gate schedules with fewer values than their counts, a
// card repeated gate by gate, a station file whose header lines are not the
// two a buoy's file has, a byte that shows as nothing, a grain-size dataset
// shorter than the grid. Each stops with exit status 1 naming the card and
// its line, or the file and where in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/bad_input_rows.h"
#include "support/case_files.h"

// A namespace of its own: the test programs compile their files together.
namespace vrx::bad_rows_short {
namespace {

constexpr int kNx = 6, kNy = 4;  // 24 cells of 50 m, 5 m deep

const std::string kBase = "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n"
                          "STARTING_DATE_TIME 2015-06-01 00:00:00\n";  // lines 1-5

// Every file the cases read, written into `dir`.
void write_fixtures(const std::string& dir) {
  test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, 50.0, 5.0));
  test::write_file(dir + "/west.bid", test::bid_text({test::column_ids(kNx, kNy, 0)}));
  // A curve with a delete byte on the line after its points.
  test::write_file(dir + "/ctrl.xys", "XYS 1 2 level\n0.0 0.0\n1.0 0.0\n\x7F\n");
  // A station file with one header line, its first record short of the speed.
  test::write_file(dir + "/Sh2015.txt", "YYYY MM DD hh mm WD WSPD\n2015 06 01 00 00 240\n2015 06 01 01 00 250 9.0\n"
                                        "2015 06 01 02 00 250 9.0\n");
  test::H5Fixture f(dir + "/data.h5");
  // Half the basin's cells of grain sizes (mm).
  f.dataset("Datasets/Short", 1, {0.0}, {std::vector<float>(kNx * kNy / 2, 0.2f)}, test::H5Fixture::DatasetOptions{});
}

// One tide gate on column 1, or two on columns 1 and 3 (lines 6-15,
// SCHEDULE_BEGIN on line 16, the schedule's cards from line 17 on);
// `orientation` replaces the gates' ORIENTATION line.
std::string gates(int n, const std::string& schedule, const std::string& orientation = "") {
  const bool two = n == 2;
  return std::string("TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE ") + (two ? "2" : "1") +
         "\n  NUM_CELL_TIDE_GATE " + (two ? "4 4" : "4") + "\n  CELLS 2 8 14 20" + (two ? " 4 10 16 22" : "") +
         "\n  DISTRIBUTION_COEFFICIENT 1 1 1 1" + (two ? " 1 1 1 1" : "") + "\n" +
         (orientation.empty() ? std::string("  ORIENTATION 2") + (two ? " 2" : "") + "\n" : orientation) +
         "  FLOW_COEFFICIENT 0.6 0.6" + (two ? " 0.6 0.6" : "") + "\n  OPEN_HEIGHT 1" + (two ? " 1" : "") +
         "\n  BOTTOM_ELEVATION -6" + (two ? " -6" : "") + "\n  METH 1" + (two ? " 1" : "") +
         "\n  SCHEDULE_BEGIN\n" + schedule + "  SCHEDULE_END\nTIDE_GATE_END\n";
}

std::string at(int line) { return "Control file: bad.vxcards, line " + std::to_string(line); }

void run_cases(const std::string& group, const std::vector<test::BadInputCase>& cases) {
  const std::string dir = test::make_temp_dir("rows_short_" + group);
  write_fixtures(dir);
  test::run_bad_input_cases(dir, kBase, cases);
}

// A schedule with fewer values than NUM_CONTROL_ELEMENT counts stops naming
// the gate, its count and the cards missing; a card given once per gate
// stops naming the card, not taking the next card's name for a value.
TEST(BadInputRowsTakenShort, GateSchedulesShortOfTheirCountsStop) {
  const std::string block_line = "Schedule block begins at line 16";
  const std::string regular = "    REG_START_TIME 0.0\n    REG_OPEN_FREQUENCY 12.0\n    REG_OPEN_DURATION 6.0\n";
  run_cases("Schedules", {
      {"regular_without_duration",
       gates(1, "    OPERATION_TYPE REGULAR\n    NUM_CONTROL_ELEMENT 3\n    REG_START_TIME 0.0\n"
                "    REG_OPEN_FREQUENCY 12.0\n"),
       {"Tide gate schedule: fewer values than NUM_CONTROL_ELEMENT counts",
        "NUM_CONTROL_ELEMENT gives tide gate 1 (REGULAR) 3 schedule values; missing: REG_OPEN_DURATION (value 3)",
        block_line}},
      {"designated_without_durations",
       gates(1, "    OPERATION_TYPE DESIGNATED\n    NUM_CONTROL_ELEMENT 4\n    DES_START_TIME 0.25 1.0\n"),
       {"Tide gate schedule: fewer values than NUM_CONTROL_ELEMENT counts",
        "tide gate 1 (DESIGNATED) 4 schedule values; missing: DES_OPEN_DURATION (value 2)", block_line}},
      {"designated_odd_count",
       gates(1, "    OPERATION_TYPE DESIGNATED\n    NUM_CONTROL_ELEMENT 3\n    DES_START_TIME 0.25 1.0\n"
                "    DES_OPEN_DURATION 0.25\n"),
       {"Tide gate schedule: a designated gate takes pairs of values",
        "tide gate 1 (DESIGNATED) 3 schedule values: a start time and an open duration for each opening",
        block_line}},
      {"second_gate_without_durations",
       gates(2, "    OPERATION_TYPE REGULAR DESIGNATED\n    NUM_CONTROL_ELEMENT 3 4\n" + regular +
                    "    DES_START_TIME 0.25 1.0\n"),
       {"Tide gate schedule: fewer values than NUM_CONTROL_ELEMENT counts",
        "tide gate 2 (DESIGNATED) 4 schedule values; missing: DES_OPEN_DURATION (value 2)"}},
      {"regular_cards_out_of_order",
       gates(1, "    OPERATION_TYPE REGULAR\n    NUM_CONTROL_ELEMENT 3\n    REG_START_TIME 0.0\n"
                "    REG_OPEN_DURATION 6.0\n    REG_OPEN_FREQUENCY 12.0\n"),
       {"Tide gate schedule: a value is given by the wrong card",
        "value 2 is given by REG_OPEN_DURATION, where REG_OPEN_FREQUENCY belongs"}},
      {"types_one_line_per_gate",
       gates(2, "    OPERATION_TYPE REGULAR\n    OPERATION_TYPE DESIGNATED\n    NUM_CONTROL_ELEMENT 3 4\n"),
       {"OPERATION_TYPE REGULAR\n  OPERATION_TYPE is given again on line 18 before its values are complete: one "
        "card holds the values of every structure of the block in turn",
        at(18)}},
      {"counts_one_line_per_gate",
       gates(2, "    OPERATION_TYPE REGULAR DESIGNATED\n    NUM_CONTROL_ELEMENT 3\n    NUM_CONTROL_ELEMENT 4\n"),
       {"NUM_CONTROL_ELEMENT is given again on line 19", at(19)}},
      {"orientation_for_one_of_two_gates",
       gates(2, "    OPERATION_TYPE OPEN OPEN\n    NUM_CONTROL_ELEMENT 0 0\n", "  ORIENTATION 2\n"),
       {"The values of ORIENTATION end before the card FLOW_COEFFICIENT of line 12: one card holds the values of "
        "every structure of the block in turn.",
        at(12)}},
  });
}

// A station file with one header line reads its first record as a record;
// a byte that shows as nothing is named by its code; a grain-size dataset
// shorter than the grid names both lengths.
TEST(BadInputRowsTakenShort, FilesReadByWhatTheyHoldStopNamingWhatIsWrong) {
  run_cases("Files", {
      {"station_one_header_line_short_record",
       "MET_STATION_BEGIN\n  NAME S\n  MET_FILE S\n  COORDINATES 75 75\nMET_STATION_END\n",
       {"Invalid line in Met Station File: ", "Sh2015.txt, line 2",
        "The line holds 6 values; a record holds at least 7"}},
      {"xys_invisible_byte",
       "BOUNDARY_BEGIN\n  CELLSTRING west.bid 1\n  WSE_BEGIN\n    WSE_CURVE ctrl.xys\n  WSE_END\nBOUNDARY_END\n",
       {"Problem reading data in XYS file:", "ctrl.xys", "\"<0x7F>\" follows the 2 points that the header (line 1) counts",
        "at line           4"}},
      {"d50_dataset_short", "CALC_SEDIMENT_TRANSPORT ON\nD50_DATASET data.h5 Datasets/Short\n",
       {"Grain-size dataset shorter than the grid: data.h5", "Path: Datasets/Short", "Values per time step: 12",
        "Grid cells: 24"}},
  });
}

// Files as other editors write them run as their plain forms do, with no
// warning: a control file that begins with a byte-order mark or ends in a DOS
// end-of-file byte, cards and curve lines that end in a no-break space, a
// curve that ends in an end-of-file byte, a station file with one header
// line (its first record read: a station without a record stops the run;
// its records reach past the run's end, which one that ends before it warns).
TEST(BadInputRowsTakenShort, FilesOfOtherEditorsRunAsTheirPlainForms) {
  const std::string dir = test::make_temp_dir("rows_short_editors");
  write_fixtures(dir);
  const std::string nbsp = "\xC2\xA0";
  test::write_file(dir + "/dos.xys", "XYS 1 2 level\r\n0.0 0.0" + nbsp + "\r\n1.0 0.0\xA0\r\n\x1A");
  test::write_file(dir + "/Oh2015.txt",
                   "YYYY MM DD hh mm WD WSPD\n2015 06 01 00 00 240 8.0\n2015 06 01 01 00 240 8.0\n");
  const std::string cards =
      "BOUNDARY_BEGIN\n  CELLSTRING west.bid 1\n  WSE_BEGIN\n    WSE_CURVE dos.xys" + nbsp +
      "\n  WSE_END\nBOUNDARY_END\nMET_STATION_BEGIN\n  NAME O\n  MET_FILE O\n  COORDINATES 75 75\nMET_STATION_END\n";
  const struct {
    const char* tag;
    std::string text;
  } files[] = {
      {"byte_order_mark", "\xEF\xBB\xBF" + kBase + cards + "END_PARAMETERS\n"},
      {"end_of_file_byte", kBase + cards + "END_PARAMETERS\n\x1A"},
      {"end_of_file_byte_on_the_last_line", kBase + cards + "END_PARAMETERS\x1A"},
      {"no_break_spaces", "GRID_FILE basin.cart" + nbsp + "\nHYDRO_TIMESTEP 60 sec" + nbsp + nbsp +
                              "\nDURATION_RUN 0.1 hrs\xA0\nNUM_THREADS 1\nSTARTING_DATE_TIME 2015-06-01 00:00:00" +
                              nbsp + "\n" + cards + "END_PARAMETERS" + nbsp + "\n"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.tag);
    test::write_file(dir + "/good.vxcards", f.text);
    const test::RunResult r = test::run_bounded("good.vxcards", dir);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vrx::bad_rows_short
