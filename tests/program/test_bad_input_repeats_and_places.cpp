// Whole runs of the program on a small basin in a fresh folder, for input that
// was taken without a word: a card given twice in a structure, dredge or
// observation-cell block (warned with both lines, the later taken), a tide
// gate's designated schedule longer than its count or written a pair to two
// lines, save points off the grid or on a cell the grid does not have, a cell
// string on a mesh, a met station's file of short or unreadable lines or
// directions beyond a turn or two, and a station far outside its grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"

namespace vrx::bad_repeats_places {
namespace {

constexpr int kNx = 6, kNy = 4;  // 24 cells of 50 m, 5 m deep

// Lines 1-5 of every control file; the case's cards begin on line 6.
const std::string kBase = "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n"
                          "STARTING_DATE_TIME 2015-06-01 00:00:00\n";
std::string at(int line) { return "Control file: bad.vxcards, line " + std::to_string(line); }

// The basin in UTM zone 15 (NAD83), its cards in place of the first line.
const std::string kUtmBase =
    "GRID_FILE utm.cart\nHORIZONTAL_PROJECTION_BEGIN\nDATUM NAD83\nCOORDINATE_SYSTEM UTM\nZONE 15\nUNITS METERS\n"
    "HORIZONTAL_PROJECTION_END\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n"
    "STARTING_DATE_TIME 2015-06-01 00:00:00\n";

void write_fixtures(const std::string& dir) {
  test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, 50.0, 5.0));
  test::write_file(dir + "/utm.cart", test::cart_text(kNx, kNy, 50.0, 5.0, 0.0, 500000.0, 2990000.0));
  {
    test::H5Fixture f(dir + "/data.h5");
    std::vector<float> one(kNx * kNy, 1.0f), column(kNx * kNy, 0.0f);
    for (int id : test::column_ids(kNx, kNy, 3)) column[id - 1] = 1.0f;
    f.dataset("Datasets/One", 1, {0.0}, {one}, test::H5Fixture::DatasetOptions{});
    f.dataset("Datasets/Column", 1, {0.0}, {column}, test::H5Fixture::DatasetOptions{});
  }
  // Two squares of 100 m with a node string along their west side, and a
  // cell string of their two elements.
  test::write_file(dir + "/ns.2dm", "MESH2D\nND 1 0 0 5\nND 2 100 0 5\nND 3 200 0 5\nND 4 0 100 5\nND 5 100 100 5\n"
                                    "ND 6 200 100 5\nE4Q 1 1 2 5 4 1\nE4Q 2 2 3 6 5 1\nNS 1 -4\n");
  hid_t b = test::h5_create_xmdf(dir + "/cells.h5");
  hid_t g = test::h5_group(b, "West");
  test::h5_ints(g, "Cells", {1, 2});
  H5Gclose(g);
  H5Fclose(b);
  // Met stations' yearly files: one record a line, in the seven columns of
  // the guide; then one line short of the speed, and a direction of 1e30.
  const std::string head = "#YY  MM DD hh mm WDIR WSPD\n#yr  mo dy hr mn degT m/s\n";
  const std::string rows = "2015 05 31 23 00 240 8.0\n2015 06 01 00 00 240 8.0\n2015 06 01 01 00 250 9.0\n";
  test::write_file(dir + "/Ph2015.txt", head + rows);
  test::write_file(dir + "/Sh2015.txt", head + "2015 05 31 23 00 240 8.0\n2015 06 01 00 00 240\n"
                                               "2015 06 01 01 00 250 9.0\n2015 06 01 02 00 250 9.0\n");
  test::write_file(dir + "/Dh2015.txt", head + "2015 05 31 23 00 240 8.0\n2015 06 01 00 00 1e30 8.0\n"
                                               "2015 06 01 01 00 250 9.0\n");
}

// A weir across column 2 of the basin, `inside` before its end card (lines
// 6-13, then 14 on).
std::string weir(const std::string& inside) {
  return "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS 4\n  CELLS 3 9 15 21\n  DISTRIBUTION_COEFFICIENT 1 1 1 1\n"
         "  ORIENTATION 2\n  TYPE 1\n  FLOW_COEFFICIENT 1 1\n" +
         inside + "WEIR_END\n";
}

// A tide gate across column 2 (lines 6-15), then its schedule block (line 16
// on: the card of `schedule` first stands on line 17).
std::string gate(const std::string& cards, const std::string& schedule) {
  return "TIDE_GATE_BEGIN\n NUMBER_TIDE_GATE 1\n NUM_CELL_TIDE_GATE 4\n CELLS 3 9 15 21\n"
         " DISTRIBUTION_COEFFICIENT 1 1 1 1\n ORIENTATION 2\n FLOW_COEFFICIENT 0.6 0.6\n" +
         cards + " BOTTOM_ELEVATION -3\n METH 1\n SCHEDULE_BEGIN\n" + schedule + " SCHEDULE_END\nTIDE_GATE_END\n";
}

// A dredge operation on the basin (source and placement: every cell), with
// `op` after its name (line 8), `source` after the trigger (line 14) and
// `place` after the placement area (line 18).
std::string dredge(const std::string& op, const std::string& source, const std::string& place) {
  return "DREDGE_UPDATE_INTERVAL 10\nDREDGE_OPERATION_BEGIN\n  NAME cut\n" + op +
         "  DREDGE_BEGIN\n    DEPTH_DATASET data.h5 \"Datasets/One\"\n"
         "    START_METHOD SHALLOW\n    DREDGE_RATE 864\n    TRIGGER_METHOD DEPTH\n    TRIGGER_DEPTH 4 m\n" +
         source + "    DISTRIBUTION SEQUENTIAL\n  DREDGE_END\n  PLACEMENT_BEGIN\n    AREA data.h5 \"Datasets/One\"\n" +
         place + "    PLACEMENT_METHOD UNIFORM\n    DISTRIBUTION_PERCENTAGE 100\n  PLACEMENT_END\n"
         "DREDGE_OPERATION_END\n";
}

std::string save_point(const std::string& cell, const std::string& xy) {
  return "SAVE_POINT_BEGIN\n  NAME pier\n  CELL " + cell + "\n  COORDINATES " + xy +
         "\n  GROUPS HYDRO\nSAVE_POINT_END\n";
}

std::string station(const std::string& file, const std::string& place) {
  return "MET_STATION_BEGIN\n  NAME S\n  MET_FILE " + file + "\n" + place + "MET_STATION_END\n";
}

struct Case {
  const char* tag;
  std::string cards;                  // after the base cards (bare: the whole file)
  std::vector<std::string> expected;  // each on the screen and in the diagnostic file
  int exit_code;
  bool bare = false;
};

TEST(BadInputRepeatsAndPlaces, RepeatedCardsWarnAndPlacesOffTheGridStopNamingTheirInput) {
  const std::string twice = " given twice in block ";
  const std::string later = "The card of line ";
  const std::vector<Case> cases = {
      // A card given again in a structure block: both lines, the later taken.
      {"weir_crest_twice", weir("  CREST_ELEVATION -1.0\n  CREST_ELEVATION 0.5\n  METH 1\n"),
       {"WARNING: CREST_ELEVATION" + twice + "WEIR_BEGIN: lines 14 and 15 of bad.vxcards",
        later + "15 is taken where the block keeps one value; the card of line 14 is ignored."},
       0},
      {"gate_open_height_twice",
       gate(" OPEN_HEIGHT 1.0\n OPEN_HEIGHT 0.2\n", "  OPERATION_TYPE OPEN\n  NUM_CONTROL_ELEMENT 0\n"),
       {"WARNING: OPEN_HEIGHT" + twice + "TIDE_GATE_BEGIN: lines 13 and 14 of bad.vxcards"},
       0},
      {"gate_schedule_type_twice",
       gate(" OPEN_HEIGHT 1.0\n", "  OPERATION_TYPE DESIGNATED\n  OPERATION_TYPE OPEN\n  NUM_CONTROL_ELEMENT 0\n"),
       {"WARNING: OPERATION_TYPE" + twice + "SCHEDULE_BEGIN: lines 17 and 18 of bad.vxcards"},
       0},
      {"mound_diameter_twice",
       "RUBBLE_MOUND_BEGIN\n  RUBBLE_MOUND_DATASET data.h5 \"Datasets/Column\"\n  ROCK_DIAMETER_CONSTANT 1.0\n"
       "  STRUCTURE_POROSITY_CONSTANT 0.4\n  ROCK_DIAMETER_CONSTANT 0.01\n  STRUCTURE_BASE_DEPTH_CONSTANT 2.0\n"
       "  FORCHHEIMER_COEFF_METHOD 3\nRUBBLE_MOUND_END\n",
       {"WARNING: ROCK_DIAMETER_CONSTANT" + twice + "RUBBLE_MOUND_BEGIN: lines 8 and 10 of bad.vxcards"},
       0},
      // ... in each block of a dredge operation.
      {"dredge_name_twice", dredge("  NAME channel\n", "", ""),
       {"WARNING: NAME" + twice + "DREDGE_OPERATION_BEGIN: lines 8 and 9 of bad.vxcards"},
       0},
      {"dredge_rate_twice", dredge("", "    DREDGE_RATE 86400\n", ""),
       {"WARNING: DREDGE_RATE" + twice + "DREDGE_BEGIN: lines 12 and 15 of bad.vxcards",
        later + "15 is taken"},
       0},
      {"dredge_trigger_depth_twice", dredge("", "    TRIGGER_DEPTH 2 m\n", ""),
       {"WARNING: TRIGGER_DEPTH" + twice + "DREDGE_BEGIN: lines 14 and 15 of bad.vxcards"},
       0},
      {"placement_percentage_twice", dredge("", "", "    DISTRIBUTION_PERCENTAGE 50\n"),
       {"WARNING: DISTRIBUTION_PERCENTAGE" + twice + "PLACEMENT_BEGIN: lines 19 and 21 of bad.vxcards"},
       0},
      // An observation list names each cell once.
      {"observation_cell_twice", "ELEV_OBS_CELLS_BEGIN\n3\n9\n3\nELEV_OBS_CELLS_END\n",
       {"WARNING: 3" + twice + "ELEV_OBS_CELLS_BEGIN: lines 7 and 9 of bad.vxcards",
        "The cell is observed twice: its values stand in two columns of each file."},
       0},
      // A designated schedule holds as many values as its count gives, all
      // the start times on one card and all the durations on the next.
      {"designated_windows_beyond_count",
       gate(" OPEN_HEIGHT 1.0\n",
            "  OPERATION_TYPE DESIGNATED\n  NUM_CONTROL_ELEMENT 2\n  DES_START_TIME 0.25 1.0\n"
            "  DES_OPEN_DURATION 0.25 0.5\n"),
       {"Invalid Card Specification:", "DES_START_TIME 0.25 1.0", "1 value more than NUM_CONTROL_ELEMENT gives",
        at(19)},
       1},
      {"designated_pair_a_line",
       gate(" OPEN_HEIGHT 1.0\n",
            "  OPERATION_TYPE DESIGNATED\n  NUM_CONTROL_ELEMENT 4\n  DES_START_TIME 0.25\n  DES_OPEN_DURATION 0.25\n"
            "  DES_START_TIME 1.0\n  DES_OPEN_DURATION 0.5\n"),
       {"The values of DES_START_TIME end before the card DES_OPEN_DURATION of line 20: one card holds the "
        "values of every structure of the block in turn. Wanted: DES_START_TIME (2 start times, one for each "
        "opening that NUM_CONTROL_ELEMENT gives the gate, all on this card).",
        at(20)},
       1},
      // Save points off the grid, or on a cell it does not have; CELL 0
      // gives none, the coordinates placing the point.
      {"save_point_cell_999", save_point("999", "75.0 75.0"),
       {"Save point \"pier\": cell 999 is not a cell of the grid", "Its cells are 1 to 24",
        "Control file: bad.vxcards, block beginning at line 6"},
       1},
      {"save_point_cell_negative", save_point("-1", "75.0 75.0"),
       {"Invalid Card Specification:", "Cell -1 is not a cell of the grid: ids count from 1", at(8)},
       1},
      {"save_point_off_the_grid", save_point("0", "5000.0 5000.0"),
       {"Save point \"pier\" lies off the grid: 5000", "The grid's active cells cover local x 0", "to 300",
        "Control file: bad.vxcards, block beginning at line 6"},
       1},
      {"save_point_card_cell_999", "SAVE_POINT pier 999 75.0 75.0 HYDRO\n",
       {"Save point \"pier\": cell 999 is not a cell of the grid", at(6)},
       1},
      {"save_point_card_off_the_grid", "SAVE_POINT pier 0 -100.0 75.0 HYDRO\n",
       {"Save point \"pier\" lies off the grid: -100", at(6)},
       1},
      // A mesh names its boundaries by node strings.
      {"mesh_boundary_by_xmdf_cellstring",
       "GRID_FILE ns.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\nBOUNDARY_BEGIN\n"
       "  CELLSTRING cells.h5 West\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n",
       {"A cell string names cells of a Cartesian or telescoping grid: the grid is a mesh (ns.2dm)",
        "NODESTRING ns.2dm <number>"},
       1,
       true},
      // A met station's file: one record a line, each of at least seven
      // values, its direction within a turn or two.
      {"station_line_short", station("S", "  COORDINATES 75 75\n"),
       {"Invalid line in Met Station File: ", "Sh2015.txt, line 4",
        "The line holds 6 values; a record holds at least 7"},
       1},
      {"station_direction_huge", station("D", "  COORDINATES 75 75\n"),
       {"Value out of range in file: ", "direction (deg)", "Dh2015.txt, Met Station File wind direction, line 4"},
       1},
      // A station given east-positive, where the card reads the longitude
      // positive west: 92.95 E lies half the world away from zone 15.
      {"station_far_outside_the_zone", kUtmBase + station("P", "  LATITUDE_LONGITUDE 27.1 -92.95\n") +
                                           "END_PARAMETERS\n",
       {"WARNING: Met station S stands ", " km from the grid", "Its coordinates in the grid's frame: ",
        "Its coordinates in the grid's frame: -35068288 132857041 m",
        "Given at latitude 27.1, longitude 92.95 E", "Block of line 12 of bad.vxcards"},
       0,
       true},
  };

  const std::string dir = test::make_temp_dir("bad_repeats_places");
  write_fixtures(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    test::write_file(dir + "/bad.vxcards", c.bare ? c.cards : kBase + c.cards + "END_PARAMETERS\n");
    std::string cmd = "OMP_WAIT_POLICY=passive OMP_NUM_THREADS=1 timeout 60 ";
    cmd += VRX2D_EXE;
    cmd += " bad.vxcards";
    const auto r = test::run_command(cmd, dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    for (const std::string& e : c.expected) EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
    EXPECT_EQ(r.out.find("Model is divergent"), std::string::npos) << r.out;
    if (c.exit_code != 0) {
      EXPECT_EQ(r.out.find("START OF SIMULATION"), std::string::npos);
    } else {
      EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
    }
    const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
    for (const std::string& e : c.expected) EXPECT_NE(diag.find(e), std::string::npos) << e << "\n" << diag;
  }
}

// The station files of the guide's layout, seven columns a record, give the
// run every record: a wind turning from 90 to 0 degrees over the first hour
// stands at 0 degrees at hour 1, as the file says, and the run warns of
// nothing.
TEST(BadInputRepeatsAndPlaces, StationFileOfSevenColumnsGivesEveryRecord) {
  const std::string dir = test::make_temp_dir("station_seven");
  write_fixtures(dir);
  test::write_file(dir + "/Th2015.txt", "#YY  MM DD hh mm WDIR WSPD\n#yr  mo dy hr mn degT m/s\n"
                                        "2015 06 01 00 00 90 5.0\n2015 06 01 01 00 0 10.0\n"
                                        "2015 06 01 02 00 0 10.0\n2015 06 01 03 00 90 5.0\n");
  test::write_file(dir + "/t.vxcards", "GRID_FILE basin.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RUN 2 hrs\n"
                                       "NUM_THREADS 1\nSTARTING_DATE_TIME 2015-06-01 00:00:00\n"
                                       "DURATION_RAMP 0.5 hrs\n" +
                                           station("T", "  COORDINATES 75 75\n") +
                                           "TIME_LIST_1 1 0.0 2.0 1.0\nWIND_OUT_TIMES_LIST 1\nEND_PARAMETERS\n");
  const auto r = test::run_case(dir, "t", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  const test::Solution w = test::read_solution(dir + "/t_sol.h5", "Simulation/Wind_Velocity");
  ASSERT_EQ(w.times.size(), 3u);
  ASSERT_EQ(w.ncomp, 2u);
  // From the north at 10 m/s: the wind blows towards -y.
  EXPECT_NEAR(w.at(1, 1, 0), 0.0f, 1e-3f);
  EXPECT_NEAR(w.at(1, 1, 1), -10.0f, 1e-3f);
}

}  // namespace
}  // namespace vrx::bad_repeats_places
