// Dredging input and set-up: the operation blocks as records, bad input
// stopping with the file and line, the cell lists and limit depths built
// from the area datasets, the set-up report and the CSV header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "dredging/dredge_test_util.h"
#include "dredging/dredging.h"
#include "grid/grid_data.h"

namespace vrx {
namespace {

using test::DredgeTest;

// Card text becomes operation records in the global dredge_data, and the set-up tests take those
// records on through DREDGE_INIT, which reads the area datasets and fills cell lists, limit depths
// and converted units. DREDGE_SETUP_WRITE then reports the result, so the order is grid and
// datasets, cards, DREDGE_INIT, report. Operations, areas and cells count from 1 through round
// brackets, while AREA_FILE and AREA_PATH count from 0 through square ones. Tests that read
// several texts assign a new DREDGE_DATA before each and fetch the record again afterwards.
const DREDGE_OP_TYPE& op1() { return dredge_op(1); }

TEST_F(DredgeTest, OperationBlocksBecomeRecords) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"an empty block has the new-record values",
       "DREDGE_OPERATION_BEGIN\nDREDGE_OPERATION_END\n",
       [] {
         EXPECT_TRUE(dredge_data.dredging);
         ASSERT_EQ(dredge_data.ndredge_operations, 1);
         const DREDGE_OP_TYPE& o = op1();
         EXPECT_EQ(o.NAME, "no_name");
         EXPECT_FALSE(o.ACTIVE);
         EXPECT_EQ(o.NUM_AREAS, 0);
         EXPECT_EQ(o.TRIGGER_METHOD, 1);
         EXPECT_EQ(o.START_METHOD, 1);
         EXPECT_EQ(o.START_CELL, 1);
         EXPECT_EQ(o.SOURCE_INDEX, 1);
         EXPECT_EQ(o.DISTRIBUTION, 1);
         EXPECT_EQ(o.DREDGE_RATE, 0.0f);
         // The placement arrays hold one element of starting values even though NUM_AREAS is 0, so
         // their size must not be taken for the number of areas.
         ASSERT_EQ(o.PLACEMENT_METHOD.size(), 1u);
         EXPECT_EQ(o.PLACEMENT_METHOD(1), 1);
         EXPECT_EQ(o.AREA_START_CELL(1), 1);
         EXPECT_EQ(o.THICKNESS_LIMIT(1), -999.0f);
         EXPECT_EQ(o.DEPTH_LIMIT(1), -999.0f);
         EXPECT_EQ(o.DISTRIBUTION_PERCENTAGE(1), -999.0f);
         EXPECT_EQ(o.AREA_LIMIT_DEPTH(1, 1), -999.0f);
         EXPECT_EQ(dredge_data.DREDGE_UPDATE_INTERVAL, 5.0f);
       }},
      {"three placement blocks give three areas; the next operation starts again",
       "DREDGE_UPDATE_INTERVAL 10 min\n"
       "DREDGE_OPERATION_BEGIN\n NAME \"Outer channel reach with a name longer than 32\"\n"
       " PLACEMENT_BEGIN\n  AREA a.h5 \"Datasets/A1\"\n  DEPTH_LIMIT 2 m\n PLACEMENT_END\n"
       " PLACEMENT_BEGIN\n  PLACEMENT_METHOD CELL\n  START_CELL 7\n  THICKNESS_LIMIT 100 cm\n PLACEMENT_END\n"
       " PLACEMENT_BEGIN\n  DISTRIBUTION_PERCENTAGE 25\n PLACEMENT_END\n"
       "DREDGE_OPERATION_END\n"
       "DREDGE_OPERATION_BEGIN\n PLACEMENT_BEGIN\n PLACEMENT_END\nDREDGE_OPERATION_END\n",
       [] {
         ASSERT_EQ(dredge_data.ndredge_operations, 2);
         const DREDGE_OP_TYPE& o = op1();
         // A name is cut at 32 characters, and the blank that happens to be the 32nd is kept, not
         // trimmed.
         EXPECT_EQ(o.NAME, "Outer channel reach with a name ");
         EXPECT_EQ(o.NAME.size(), 32u);
         EXPECT_EQ(o.NUM_AREAS, 3);
         EXPECT_EQ(o.AREA_FILE[0], "a.h5");
         EXPECT_EQ(o.AREA_PATH[0], "Datasets/A1");
         EXPECT_EQ(o.DEPTH_LIMIT(1), 2.0f);
         EXPECT_EQ(o.PLACEMENT_METHOD(2), 2);
         EXPECT_EQ(o.AREA_START_CELL(2), 7);
         // Lengths are stored in metres, so 100 cm becomes 1.0.
         EXPECT_FLOAT_EQ(o.THICKNESS_LIMIT(2), 1.0f);
         // Area 2 does not take over the 2 m limit of area 1: a new placement block begins from
         // the starting values. The same holds for the method of area 3, which is 1 although area
         // 2 chose CELL.
         EXPECT_EQ(o.DEPTH_LIMIT(2), -999.0f);
         EXPECT_EQ(o.DISTRIBUTION_PERCENTAGE(3), 25.0f);
         EXPECT_EQ(o.PLACEMENT_METHOD(3), 1);
         EXPECT_EQ(dredge_op(2).NUM_AREAS, 1);
         // The interval stays in minutes until DREDGE_INIT turns it into seconds.
         EXPECT_EQ(dredge_data.DREDGE_UPDATE_INTERVAL, 10.0f);
       }},
      {"PERCENT: TRIGGER_DEPTH then TRIGGER_PERCENT gives the percent method",
       "DREDGE_OPERATION_BEGIN\n DREDGE_BEGIN\n  TRIGGER_METHOD PERCENT\n  TRIGGER_DEPTH 5\n"
       "  TRIGGER_PERCENT 50\n DREDGE_END\nDREDGE_OPERATION_END\n",
       [] {
         // The value cards set the stored method themselves, and the later one decides:
         // TRIGGER_PERCENT last gives 3, while TRIGGER_DEPTH last gives 1, as the next case shows.
         EXPECT_EQ(op1().TRIGGER_METHOD, 3);
         EXPECT_EQ(op1().TRIGGER_DEPTH, 5.0f);
         EXPECT_EQ(op1().TRIGGER_PERCENT, 50.0f);
       }},
      {"the reverse order leaves the depth method",
       "DREDGE_OPERATION_BEGIN\n DREDGE_BEGIN\n  TRIGGER_METHOD PERCENTAGE\n  TRIGGER_PERCENT 50\n"
       "  TRIGGER_DEPTH 5\n DREDGE_END\nDREDGE_OPERATION_END\n",
       [] { EXPECT_EQ(op1().TRIGGER_METHOD, 1); }},
      {"time periods in hours; a second card replaces the first",
       "DREDGE_OPERATION_BEGIN\n DREDGE_BEGIN\n  TRIGGER_METHOD TIME_PERIODS\n"
       "  TRIGGER_TIME_PERIODS 1 3 4\n  TRIGGER_TIME_PERIODS 2 0 6 24 30\n DREDGE_END\nDREDGE_OPERATION_END\n",
       [] {
         const DREDGE_OP_TYPE& o = op1();
         EXPECT_EQ(o.TRIGGER_METHOD, 4);
         // The first number on the card is the count of pairs that follow. Nothing of the earlier
         // card's single period from 3 to 4 may remain.
         ASSERT_EQ(o.NUM_PERIODS, 2);
         EXPECT_EQ(o.PERIOD_START(1), 0.0f);
         EXPECT_EQ(o.PERIOD_END(1), 6.0f);
         EXPECT_EQ(o.PERIOD_START(2), 24.0f);
         EXPECT_EQ(o.PERIOD_END(2), 30.0f);
       }},
      {"time periods in days",
       "DREDGE_OPERATION_BEGIN\n DREDGE_BEGIN\n  TRIGGER_METHOD TIME_PERIODS\n"
       "  TRIGGER_TIME_PERIODS 2 0 6 24 30 days\n DREDGE_END\nDREDGE_OPERATION_END\n",
       [] {
         // One unit word at the end applies to all the times on the card, and they are stored in
         // hours: 6 days is 144, 24 days is 576 and 30 days is 720.
         EXPECT_FLOAT_EQ(op1().PERIOD_END(1), 144.0f);
         EXPECT_FLOAT_EQ(op1().PERIOD_START(2), 576.0f);
         EXPECT_FLOAT_EQ(op1().PERIOD_END(2), 720.0f);
       }},
      {"the method word carries over to the next operation",
       "DREDGE_OPERATION_BEGIN\n DREDGE_BEGIN\n  TRIGGER_METHOD VOLUME\n DREDGE_END\nDREDGE_OPERATION_END\n"
       "DREDGE_OPERATION_BEGIN\n DREDGE_BEGIN\n  TRIGGER_VOLUME 2000\n  START_METHOD CELL\n  START_CELL 12\n"
       "  DREDGE_RATE 86400\n  DISTRIBUTION PERCENT\n  DEPTH_DATASET s.h5 \"Datasets/S\"\n DREDGE_END\n"
       "DREDGE_OPERATION_END\n",
       [] {
         const DREDGE_OP_TYPE& o = dredge_op(2);
         // The second block has no TRIGGER_METHOD card; its TRIGGER_VOLUME is accepted because
         // VOLUME from the first block is still the current method word.
         EXPECT_EQ(o.TRIGGER_METHOD, 2);
         EXPECT_EQ(o.TRIGGER_VOLUME, 2000.0f);
         EXPECT_EQ(o.START_METHOD, 2);
         EXPECT_EQ(o.START_CELL, 12);
         EXPECT_EQ(o.DREDGE_RATE, 86400.0f);
         EXPECT_EQ(o.DISTRIBUTION, 2);
         EXPECT_EQ(o.SOURCE_FILE, "s.h5");
         EXPECT_EQ(o.SOURCE_PATH, "Datasets/S");
       }},
      {"a comment uses one of the 20 reads, a blank line none: DREDGE_END past them goes to the operation",
       "DREDGE_OPERATION_BEGIN\n DREDGE_BEGIN\n" + std::string(19, '\n') + "  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n"
       "  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n  ! c\n"
       "  DREDGE_RATE 10\n  DREDGE_RATE 20\n DREDGE_END\n NAME late\nDREDGE_OPERATION_END\nDREDGE_UPDATE_INTERVAL 7\n",
       [] {
         // The 19 comments and DREDGE_RATE 10 use up the 20 reads, while the 19 blank lines cost
         // nothing. DREDGE_RATE 20 therefore reaches the operation reader, which does not store
         // it, and the rate stays 10.
         EXPECT_EQ(op1().DREDGE_RATE, 10.0f);
         EXPECT_EQ(op1().NAME, "late");
         // This card follows the operation, so its value shows that the stray DREDGE_END did not
         // close the operation early or upset the outer card loop.
         EXPECT_EQ(dredge_data.DREDGE_UPDATE_INTERVAL, 7.0f);
       }},
      {"lower-case cards are not dredging cards",
       "DREDGE_OPERATION_BEGIN\n name x\n DREDGE_BEGIN\n  dredge_rate 5\n DREDGE_END\nDREDGE_OPERATION_END\n",
       [] {
         // The unknown words are passed over without a stop, and the record keeps its starting
         // values.
         EXPECT_EQ(op1().NAME, "no_name");
         EXPECT_EQ(op1().DREDGE_RATE, 0.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case with no operations, so that op1() is the first operation of this text and
    // not one left by the case before.
    dredge_data = DREDGE_DATA{};
    cards(c.text);
    c.check();
  }
}

// Bad input stops the run with a message that names the card line or the
// dataset; stdin is at its end, so nothing waits.
TEST_F(DredgeTest, BadInputStopsNamingTheLineOrDataset) {
  const std::string op = "DREDGE_OPERATION_BEGIN\n DREDGE_BEGIN\n";
  const std::string end = " DREDGE_END\nDREDGE_OPERATION_END\n";
  struct Case {
    std::string text;
    const char* regex;
  };
  const std::vector<Case> cases = {
      {op + "  TRIGGER_METHOD TIME_PERIODS\n  TRIGGER_TIME_PERIODS 2 0 6 24\n" + end,
       "Expected 2 pairs of start and end times.*case.vxcards, line 4"},
      {op + "  DISTRIBUTION EVEN\n" + end, "DISTRIBUTION CARD INPUT NOT RECOGNIZED.*DISTRIBUTION EVEN.*line 3"},
      {op + "  START_METHOD DEEP\n" + end, "DREDGING_METHOD CARD INPUT NOT RECOGNIZED.*START_METHOD DEEP.*line 3"},
      {"DREDGE_OPERATION_BEGIN\n PLACEMENT_BEGIN\n  PLACEMENT_METHOD SPREAD\n",
       "PLACEMENT_METHOD CARD INPUT NOT RECOGNIZED.*line 3"},
      {op + "  TRIGGER_METHOD DEPTH\n  START_METHOD SHALLOW\n  TRIGGER_DEPTH 4\n" + end,
       "Incorrect Card entered for Trigger method: SHALLOW.*line 5"},
      {op + "  START_CELL\n" + end, "Missing Card Value.*line 3"},
      {op + "  DREDGE_RATE fast\n" + end, "not a number.*line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FATAL(cards(c.text), c.regex);
  }
}

// A 4 x 3 grid of 10 m cells, depth 2 + ix m; cell (3, 2) (full id 12) is
// inactive where asked.
class DredgeSetUp : public DredgeTest {
 protected:
  // Row iy = 0 holds full ids 1 to 4, row 1 holds 5 to 8 and row 2 holds 9 to 12; the expected
  // cell lists below follow from this. Without a hole the empty function leaves the activity block
  // out of the grid text.
  void grid4x3(bool hole = false) {
    make_grid(4, 3, 10.0, [](int ix, int) { return 2.0 + ix; },
              hole ? std::function<bool(int, int)>([](int ix, int iy) { return !(ix == 3 && iy == 2); })
                   : std::function<bool(int, int)>());
  }
  // The dredge text goes inside the DREDGE block and the placement text after it, and each must
  // end with a newline or be empty. The source cards are fixed, so a test has to write
  // Datasets/Source into areas.h5 before it calls DREDGE_INIT.
  static std::string op_text(const std::string& dredge, const std::string& placement) {
    return "DREDGE_UPDATE_INTERVAL 5\nDREDGE_OPERATION_BEGIN\n NAME \"Harbour entrance\"\n DREDGE_BEGIN\n"
           "  DEPTH_DATASET areas.h5 \"Datasets/Source\"\n  DREDGE_RATE 86400\n" +
           dredge + " DREDGE_END\n" + placement + "DREDGE_OPERATION_END\n";
  }
};

TEST_F(DredgeSetUp, SourceListsFromDatasetsWithEitherOutsideValue) {
  grid4x3();
  // Marks the whole middle row, ids 5 to 8, and the first cell of the top row, id 9.
  auto in = [](int ix, int iy) { return iy == 1 || (ix == 0 && iy == 2); };
  // A cell belongs to an area only when its value is above 0, so both fillers must give the same
  // list.
  for (float outside : {-999.0f, 0.0f}) {
    SCOPED_TRACE(outside);
    std::vector<float> src = test::area_values(4, 3, in, 6.0f, outside);
    // One value that differs shows that each depth is taken from its own cell and not from the
    // area as a whole.
    src[5] = 7.5f;  // full id 6
    test::write_area_datasets(dir + "/areas.h5", {{"Datasets/Source", src}});
    // DREDGE_INIT refuses to run twice on the same data, so the second pass needs new records.
    dredge_data = DREDGE_DATA{};
    cards(op_text("", ""));
    DREDGE_INIT();
    const DREDGE_OP_TYPE& o = op1();
    EXPECT_EQ(o.SOURCE_CELLS.vec(), (std::vector<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(o.SOURCE_DEPTH.vec(), (std::vector<float>{6.0f, 7.5f, 6.0f, 6.0f, 6.0f}));
    // The card gives a volume per day: 86400 / 86400 s is 1 per second. The interval of 5 minutes
    // likewise becomes 300 s.
    EXPECT_FLOAT_EQ(o.DREDGE_RATE, 1.0f);
    EXPECT_FLOAT_EQ(dredge_data.DREDGE_UPDATE_INTERVAL, 300.0f);
    // The set-up keeps a copy of the bed as it stands at the start, cell for cell.
    EXPECT_EQ(bathy_update.zb0.vec(), grid.zb.vec());
    // Emptied so that the next pass checks a copy made by its own DREDGE_INIT and not the one from
    // this pass.
    bathy_update = BATHY_UPDATE_DATA{};
  }
}

TEST_F(DredgeSetUp, CellStartPutsTheStartCellFirstWithItsDepth) {
  grid4x3();
  std::vector<float> src = test::area_values(4, 3, [](int, int iy) { return iy == 1; }, 6.0f);
  // The start cell and the farthest cell get depths of their own, so a reordering that moved the
  // ids without their depths would show.
  src[6] = 9.0f;  // full id 7, the start cell
  src[4] = 4.0f;  // full id 5, farthest
  test::write_area_datasets(dir + "/areas.h5", {{"Datasets/Source", src}});
  cards(op_text("  START_METHOD CELL\n  START_CELL 7\n", ""));
  DREDGE_INIT();
  const DREDGE_OP_TYPE& o = op1();
  EXPECT_EQ(o.START_CELL, 7);
  ASSERT_EQ(o.NCELLS_SOURCE, 4);
  // The list runs outwards from the start cell: 7 comes first and 5, at 20 m, last. Cells 6 and 8
  // are both 10 m away, so their order is left unchecked.
  EXPECT_EQ(o.SOURCE_CELLS(1), 7);
  EXPECT_EQ(o.SOURCE_DEPTH(1), 9.0f);
  EXPECT_EQ(o.SOURCE_CELLS(4), 5);
  EXPECT_EQ(o.SOURCE_DEPTH(4), 4.0f);
  // A second initialisation would convert the rate again.
  EXPECT_FATAL(DREDGE_INIT(), "already initialised");
}

TEST_F(DredgeSetUp, LimitDepthIsTheStricterOfTheGivenLimits) {
  // Cell 1 is the source and cell 2 the placement area, both with the bed at 10 m depth.
  make_grid(2, 1, 10.0, [](int, int) { return 10.0; });
  test::write_area_datasets(dir + "/areas.h5", {{"Datasets/Source", {1.0f, -999.0f}},
                                                {"Datasets/A", {-999.0f, 1.0f}}});
  struct Case {
    const char* limits;
    float want;
  };
  // A thickness of 1 m on a bed at 10 m allows filling up to a depth of 9 m. When both limits are
  // given the larger depth wins, because it stops the fill sooner: 2 and 9 give 9, while 9.5 and 9
  // give 9.5. With no limit the value stays -999.
  for (const Case& c : {Case{"  DEPTH_LIMIT 2\n", 2.0f}, Case{"  THICKNESS_LIMIT 1\n", 9.0f},
                        Case{"  DEPTH_LIMIT 2\n  THICKNESS_LIMIT 1\n", 9.0f},
                        Case{"  DEPTH_LIMIT 9.5\n  THICKNESS_LIMIT 1\n", 9.5f}, Case{"", -999.0f}}) {
    SCOPED_TRACE(c.limits);
    dredge_data = DREDGE_DATA{};
    cards(op_text("", std::string(" PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/A\"\n") + c.limits +
                          " PLACEMENT_END\n"));
    DREDGE_INIT();
    EXPECT_EQ(op1().AREA_CELLS(1, 1), 2);
    EXPECT_EQ(op1().AREA_LIMIT_DEPTH(1, 1), c.want);
    // One cell of 10 m by 10 m.
    EXPECT_FLOAT_EQ(op1().AREA_SIZE(1), 100.0f);
  }
}

TEST_F(DredgeSetUp, InactiveCellsAndBadDatasetsAndStartCells) {
  grid4x3(true);
  std::vector<float> src = test::area_values(4, 3, [](int, int iy) { return iy == 2; }, 6.0f);
  test::write_area_datasets(dir + "/areas.h5", {{"Datasets/Source", src}});
  // Marked cells on the inactive cell are left out with one warning.
  cards(op_text("", ""));
  DREDGE_INIT();
  // The dataset marks ids 9 to 12, and without the inactive id 12 three are left.
  EXPECT_EQ(op1().NCELLS_SOURCE, 3);
  EXPECT_NE(diag().find("marks 1 inactive cells"), std::string::npos);
  struct Case {
    std::string text;
    const char* regex;
  };
  // Cell 12 exists but is inactive, while 13 is past the end of the 4 x 3 grid, and the two get
  // different messages. A split by percent needs a share for each area; here the shares are still
  // at the unset value -999.
  const std::vector<Case> cases = {
      {op_text("  START_METHOD CELL\n  START_CELL 12\n", ""),
       "Invalid START_CELL of dredge operation 1 \\(Harbour entrance\\): cell 12.*not an active cell"},
      {op_text("  START_METHOD CELL\n  START_CELL 13\n", ""), "cell 13.*Cell ids run from 1 to 12"},
      {op_text("", " PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/Missing\"\n PLACEMENT_END\n"),
       "Could not read the dataset of placement area 1 of dredge operation 1.*Could not open the dataset.*"
       "File: areas.h5.*Path: Datasets/Missing"},
      {op_text("", " PLACEMENT_BEGIN\n PLACEMENT_END\n"), "placement area 1.*No dataset file was given"},
      {op_text("  DISTRIBUTION PERCENT\n", " PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/Source\"\n PLACEMENT_END\n"
                                           " PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/Source\"\n PLACEMENT_END\n"),
       "Placement area 1 of dredge operation 1 \\(Harbour entrance\\) has no DISTRIBUTION_PERCENTAGE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dredge_data = DREDGE_DATA{};
    cards(c.text);
    // The cards are read outside the expected stop, so the text itself has to be acceptable and
    // the failure has to come from the set-up.
    EXPECT_FATAL(DREDGE_INIT(), c.regex);
  }
}

TEST_F(DredgeSetUp, ReportAndLogHeader) {
  grid4x3();
  // The source is ids 1 and 2 with depths 6 and 7. Area A1 is the top row, ids 9 to 12, and A2 is
  // ids 7 and 8, which contains its start cell 8.
  auto src = test::area_values(4, 3, [](int ix, int iy) { return iy == 0 && ix < 2; }, 6.0f);
  src[1] = 7.0f;
  test::write_area_datasets(dir + "/areas.h5",
                            {{"Datasets/Source", src},
                             {"Datasets/A1", test::area_values(4, 3, [](int, int iy) { return iy == 2; }, 1.0f)},
                             {"Datasets/A2", test::area_values(4, 3, [](int ix, int iy) { return iy == 1 && ix > 1; }, 1.0f)}});
  // The two areas differ in method and in kind of limit, so one report covers both forms; their
  // shares of 60 and 40 add up to 100.
  cards(op_text("  TRIGGER_METHOD DEPTH\n  TRIGGER_DEPTH 4.5\n  DISTRIBUTION PERCENT\n",
                " PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/A1\"\n  DEPTH_LIMIT 1.5\n"
                "  DISTRIBUTION_PERCENTAGE 60\n PLACEMENT_END\n"
                " PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/A2\"\n  PLACEMENT_METHOD CELL\n  START_CELL 8\n"
                "  THICKNESS_LIMIT 0.5\n  DISTRIBUTION_PERCENTAGE 40\n PLACEMENT_END\n"));
  DREDGE_INIT();
  DREDGE_SETUP_WRITE();
  // The whole text is compared, so a change of spacing or number format in the report also needs a
  // new reference file.
  EXPECT_EQ(test::read_file(dir + "/dredge_module_setup.txt"),
            test::read_file(std::string(VRX_TEST_DATA) + "/dredging/dredge_module_setup_two_areas.txt"));
  const auto log = test::lines_of(test::read_file(dir + "/DredgeDetailsOpNum_1.csv"));
  // No dredging step has run yet, so the log holds its header line and nothing more.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], dredge_csv_header(2));
  const std::string base = dredge_csv_header(1);
  EXPECT_EQ(base.size(), 144u);
  // Columns for single areas appear only from two areas on: 0 and 1 give the same base header, and
  // 3 adds a pair of columns for each area after a blank and a comma.
  EXPECT_EQ(dredge_csv_header(0), base);
  EXPECT_EQ(dredge_csv_header(3), base + " ,VolPA_1,TotVolPA_1,VolPA_2,TotVolPA_2,VolPA_3,TotVolPA_3");
  // Area numbers of two digits are written whole.
  EXPECT_NE(dredge_csv_header(12).find(",VolPA_12,TotVolPA_12"), std::string::npos);
}

// An operation whose source area marks no cell would never dredge: the run
// stops naming the dataset.
TEST_F(DredgeSetUp, EmptySourceAreaStops) {
  grid4x3();
  // One value for each of the 12 cells, none of them above 0.
  test::write_area_datasets(dir + "/areas.h5", {{"Datasets/Source", std::vector<float>(12, -999.0f)}});
  cards(op_text("", ""));
  // The message repeats the file name and path as the card gave them, so the user can find the
  // entry to change.
  EXPECT_FATAL(DREDGE_INIT(),
               "The source area dataset of dredge operation 1 \\(Harbour entrance\\) marks no active cell\n"
               "  A cell belongs to the area when its value is above 0.\n  File: areas.h5\n  Path: Datasets/Source");
}

}  // namespace
}  // namespace vrx
