// Whole runs of the program on bad input inside blocks and series, each on a
// small basin in a fresh folder. A card a block does not read is warned with
// its line and counted at the end of the run; a word value outside its list,
// a list longer than its count, a series line or date that cannot mean what
// it says, or an element the mesh cannot hold stops with exit status 1,
// naming the card or file and its line. No case crashes, hangs or reaches
// "Model is divergent".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_files.h"

namespace vrx::bad_input_blocks {
namespace {

constexpr int kNx = 6, kNy = 4;  // 24 cells of 50 m, 5 m deep

// Lines 1-4 of every control file; the case's cards begin on line 5.
const std::string kBase =
    "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n";

// A boundary block on the west column (its lines 5 and 6), then `inside`,
// then its end card.
std::string boundary(const std::string& inside) {
  return "BOUNDARY_BEGIN\n  CELLSTRING west.bid 1\n" + inside + "BOUNDARY_END\n";
}
const std::string kLevel = "  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\n";

void write_fixtures(const std::string& dir) {
  test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, 50.0, 5.0));
  test::write_file(dir + "/west.bid", test::bid_text({test::column_ids(kNx, kNy, 0)}));
  test::write_file(dir + "/late.xys", "XYS 1 2 level\n0.05 0.0\n1.0 0.0\n");
  test::write_file(dir + "/split.xys", "XYS 1 3 level\n0.0 0.0 109\n1.0 0.0\n2.0 0.0\n");
  test::write_file(dir + "/june31.tsd", "TIME_SERIES \"level\" 2 2 \"06/31/2015 00:00:00\"\n0.0 0.0\n1.0 0.0\n");
  test::write_file(dir + "/feb30.tsd", "TIME_SERIES \"level\" 2 2 \"02/30/2015 00:00:00\"\n0.0 0.0\n1.0 0.0\n");
  test::write_file(dir + "/h2459.tsd", "TIME_SERIES \"level\" 2 2 \"06/01/2015 24:59:00\"\n0.0 0.0\n1.0 0.0\n");
  // A fleet file of a 3 x 3 met grid over the basin whose one record lies a
  // day after the run's start.
  std::string fleet = "2015010200\n";
  for (int k = 0; k < 9; ++k) fleet += "10.0\n";
  for (int k = 0; k < 9; ++k) fleet += "240.0\n";
  test::write_file(dir + "/late.flt", fleet);
  // Two squares of 100 m, 5 m deep (depths positive down), with a node
  // string along their west side.
  test::write_file(dir + "/ns.2dm", "MESH2D\nND 1 0 0 5\nND 2 100 0 5\nND 3 200 0 5\nND 4 0 100 5\nND 5 100 100 5\n"
                                    "ND 6 200 100 5\nE4Q 1 1 2 5 4 1\nE4Q 2 2 3 6 5 1\nNS 1 -4\n");
  // Two linear triangles and one six-node triangle.
  test::write_file(dir + "/e6t.2dm",
                   "MESH2D\nND 1 0 0 -5\nND 2 100 0 -5\nND 3 100 100 -5\nND 4 0 100 -5\nND 5 50 0 -5\n"
                   "ND 6 50 50 -5\nE3T 1 1 2 3 1\nE3T 2 1 3 4 1\nE6T 3 1 5 2 6 3 6 1\n");
}

struct Case {
  const char* tag;
  std::string cards;                  // after the basin's cards (bare: the whole file)
  std::vector<std::string> expected;  // each on the screen and in the diagnostic file
  int exit_code;
  bool bare = false;
};

TEST(BadInputBlocks, BlockCardsSeriesAndMeshesStopOrWarnNamingTheirInput) {
  const std::string at = "Control file: bad.vxcards, line ";
  const std::vector<Case> cases = {
      // Cards a block does not read: warned with their line, the block read
      // on, and counted with the top level's at the end of the run.
      {"flux_unit_misspelt",
       boundary("  FLUX_BEGIN\n    FLUX_VALUE 0.1 m^3/s/cell\n    FLUX_UNIT m^3/s\n  FLUX_END\n"),
       {"WARNING: FLUX_UNIT not found in block FLUX_BEGIN: line 9 of bad.vxcards",
        "1 card of the control file was not read by any part of the program:\n  FLUX_UNIT (line 9)"},
       0},
      {"wse_offset_misspelt", boundary("  WSE_BEGIN\n    WSE_CONSTANT 0.0\n    WSE_OFSET 0.1\n  WSE_END\n"),
       {"WARNING: WSE_OFSET not found in block WSE_BEGIN: line 9 of bad.vxcards", "WSE_OFSET (line 9)"},
       0},
      {"boundary_card_misspelt", boundary("  NAEM west\n" + kLevel),
       {"WARNING: NAEM not found in block BOUNDARY_BEGIN: line 7 of bad.vxcards", "NAEM (line 7)"},
       0},
      {"save_point_card_misspelt",
       "SAVE_POINT_BEGIN\n  NAME pier\n  CELL 5\n  COORDINATES 25.0 25.0\n  GROUP HYDRO\nSAVE_POINT_END\n",
       {"WARNING: GROUP not found in block SAVE_POINT_BEGIN: line 9 of bad.vxcards", "GROUP (line 9)"},
       0},
      {"series_begins_after_start", boundary("  WSE_BEGIN\n    WSE_CURVE late.xys\n  WSE_END\n"),
       {"WARNING: Boundary series begins after the start of the run",
        "The first value is held from the start of the run until then"},
       0},
      // Word values outside their lists stop, naming the words allowed.
      {"gate_schedule_word",
       "TIDE_GATE_BEGIN\n NUMBER_TIDE_GATE 1\n NUM_CELL_TIDE_GATE 1\n CELLS 8\n DISTRIBUTION_COEFFICIENT 1\n"
       " ORIENTATION 2\n FLOW_COEFFICIENT 1 1\n OPEN_HEIGHT 1\n BOTTOM_ELEVATION -3\n METH 1\n SCHEDULE_BEGIN\n"
       "  OPERATION_TYPE REGULER\n SCHEDULE_END\nTIDE_GATE_END\n",
       {"OPERATION_TYPE \"REGULER\" is not one of the words allowed: REGULAR, DESIGNATED, EBB, OPEN", at + "16"},
       1},
      {"culvert_type_word", "CULVERT_BEGIN\n NUMBER_CULVERTS 1\n TYPE TRIANGULAR\nCULVERT_END\n",
       {"TYPE \"TRIANGULAR\" is not one of the words allowed: CIRCULAR, BOX, RECTANGULAR", at + "7"},
       1},
      {"culvert_flap_word", "CULVERT_BEGIN\n NUMBER_CULVERTS 1\n FLAP_GATE YES\nCULVERT_END\n",
       {"FLAP_GATE \"YES\" is not one of the words allowed: ON, OFF", at + "7"},
       1},
      {"wse_interpolation_word",
       boundary("  WSE_BEGIN\n    WSE_CONSTANT 0.0\n    INTERPOLATION_METHOD SPLINE\n  WSE_END\n"),
       {"INTERPOLATION_METHOD \"SPLINE\" is not one of the words allowed", at + "9"},
       1},
      // A list longer than its count is not one the count describes.
      {"culvert_cells_beyond_count", "CULVERT_BEGIN\n NUMBER_CULVERTS 1\n CELLS 2 3 4 5\nCULVERT_END\n",
       {"2 values more than NUMBER_CULVERTS gives", at + "7"},
       1},
      {"weir_cells_beyond_count",
       "WEIR_BEGIN\n NUMBER_WEIRS 1\n NUM_CELL_WEIRS 1\n CELLS 8 9\nWEIR_END\n",
       {"1 value more than NUM_CELL_WEIRS gives", at + "8"},
       1},
      // An observation list holds cell ids only.
      {"observation_cell_word", "ELEV_OBS_CELLS_BEGIN\n3\nten\nELEV_OBS_CELLS_END\n",
       {"\"ten\" is not a cell id", at + "7"},
       1},
      // Constituent blocks: a harmonic without its word, a block with no
      // constituent, and a tide beside a water-level series.
      {"harmonic_without_word",
       boundary("  WSE_BEGIN\n    WSE_CONSTITUENTS HARMONIC\n  WSE_END\n  HARMONIC_CONSTITUENTS_BEGIN\n"
                "    28.98 0.5 0.0\n  HARMONIC_CONSTITUENTS_END\n"),
       {"A harmonic line begins with its word HARMONIC", at + "11"},
       1},
      {"tidal_block_empty",
       boundary("  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n  TIDAL_CONSTITUENTS_BEGIN\n"
                "    AMPLITUDE_UNITS m\n  TIDAL_CONSTITUENTS_END\n"),
       {"Boundary block TIDAL_CONSTITUENTS_BEGIN without constituents", "begins at line 10"},
       1},
      {"curve_and_tide",
       boundary("  WSE_BEGIN\n    WSE_CURVE late.xys\n  WSE_END\n  TIDAL_CONSTITUENTS_BEGIN\n"
                "    CONSTITUENT M2 0.5 0.0\n  TIDAL_CONSTITUENTS_END\n"),
       {"Invalid boundary definition", "water-level sub-block (line 7)", "constituent sub-block (line 10)"},
       1},
      // Series files: numbers that split a pair, dates that do not exist.
      {"xys_split_pair", boundary("  WSE_BEGIN\n    WSE_CURVE split.xys\n  WSE_END\n"),
       {"Problem reading data in XYS file:", "split.xys", "3 numbers that do not make whole pairs",
        "at line           2"},
       1},
      {"tsd_june_31", boundary("  WSE_BEGIN\n    WSE_CURVE june31.tsd\n  WSE_END\n"),
       {"Problem reading header in TSD file:", "june31.tsd", "do not exist: 06/31/2015 00:00:00",
        "at line           1"},
       1},
      {"tsd_february_30", boundary("  WSE_BEGIN\n    WSE_CURVE feb30.tsd\n  WSE_END\n"),
       {"Problem reading header in TSD file:", "month or day out of range"},
       1},
      {"tsd_24_59", boundary("  WSE_BEGIN\n    WSE_CURVE h2459.tsd\n  WSE_END\n"),
       {"Problem reading header in TSD file:", "hour, minute or second out of range"},
       1},
      // Output time lists: an increment of 0 or less gives no range.
      {"time_list_zero_increment", "TIME_LIST_1 1 0.0 1.0 0\nWSE_OUT_TIMES_LIST 1\n",
       {"The increment of range 1 must be greater than 0", at + "5"},
       1},
      {"time_list_negative_increment", "TIME_LIST_1 1 0.0 1.0 -0.25\nWSE_OUT_TIMES_LIST 1\n",
       {"The increment of range 1 must be greater than 0", at + "5"},
       1},
      // A wind file whose records all lie after the run gives it no wind.
      {"fleet_after_the_run",
       "STARTING_DATE_TIME 2015-01-01 00:00:00\nWIND_FLEET_FILE late.flt\n"
       "WIND_PRESSURE_GRID_PARAM 3 3 1000 -500 1000 1000\n",
       {"The fleet wind file begins after the end of the run", "late.flt, record ending at line 19"},
       1},
      // Every block card holds the values it takes: the values after them
      // would be dropped without a word.
      {"observation_line_of_three_ids", "ELEV_OBS_CELLS_BEGIN\n3 4 5\nELEV_OBS_CELLS_END\n",
       {"2 values more than a line of this block takes (0): one cell id a line", at + "6"},
       1},
      {"save_point_groups_unquoted",
       "SAVE_POINT_BEGIN\n  NAME pier\n  CELL 5\n  COORDINATES 25.0 25.0\n  GROUPS HYDRO WAVEZ\nSAVE_POINT_END\n",
       {"1 value more than GROUPS takes (1): several groups stand in one value, in quotes", at + "9"},
       1},
      {"save_point_two_cells",
       "SAVE_POINT_BEGIN\n  NAME pier\n  CELL 5 6\n  COORDINATES 25.0 25.0\n  GROUPS HYDRO\nSAVE_POINT_END\n",
       {"1 value more than CELL takes (1)", at + "7"},
       1},
      {"flux_value_extra", boundary("  FLUX_BEGIN\n    FLUX_VALUE 0.1 m^3/s/cell 7\n  FLUX_END\n"),
       {"1 value more than FLUX_VALUE takes (2)", at + "8"},
       1},
      {"constituent_extra",
       boundary("  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n  TIDAL_CONSTITUENTS_BEGIN\n"
                "    CONSTITUENT M2 0.5 0.0 30.0\n  TIDAL_CONSTITUENTS_END\n"),
       {"1 value more than CONSTITUENT takes (3)", at + "11"},
       1},
      {"station_coordinates_extra",
       "MET_STATION_BEGIN\n  NAME S\n  MET_FILE S\n  COORDINATES 25.0 25.0 7.0\nMET_STATION_END\n",
       {"1 value more than COORDINATES takes (2): x and y", at + "8"},
       1},
      {"gate_start_time_extra",
       "TIDE_GATE_BEGIN\n NUMBER_TIDE_GATE 1\n NUM_CELL_TIDE_GATE 1\n CELLS 8\n DISTRIBUTION_COEFFICIENT 1\n"
       " ORIENTATION 2\n FLOW_COEFFICIENT 1 1\n OPEN_HEIGHT 1\n BOTTOM_ELEVATION -3\n METH 1\n SCHEDULE_BEGIN\n"
       "  OPERATION_TYPE REGULAR\n  NUM_CONTROL_ELEMENT 1\n  REG_START_TIME 0.0 1.0\n SCHEDULE_END\nTIDE_GATE_END\n",
       {"1 value more than REG_START_TIME takes (1)", at + "18"},
       1},
      {"projection_zone_extra",
       "HORIZONTAL_PROJECTION_BEGIN\n  DATUM LOCAL\n  ZONE 18 19\nHORIZONTAL_PROJECTION_END\n",
       {"1 value more than a line of this block takes (1)", at + "7"},
       1},
      {"fractions_beyond_count",
       "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 2 0.1 0.4\nBED_LAYER_BEGIN\n  LAYER_ID 1\n"
       "  THICKNESS_CONSTANT 0.3\n  SIZE_CLASS_FRACTIONS 2 0.5 0.5 0.2\nBED_LAYER_END\n",
       {"The count gives 2 fractions, but 1 value follows them", at + "10"},
       1},
      {"grain_sizes_beyond_count", "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 2 0.1 0.4 0.8\n",
       {"The count gives 2 size classes, but 1 value follows them", at + "6"},
       1},
      {"cohesive_parameters_beyond_count",
       "CALC_SEDIMENT_TRANSPORT ON\nCOHESIVE_SEDIMENT 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n",
       {"1 value more than the switch and its 19 parameters gives", at + "6"},
       1},
      {"cohesive_switch_2", "CALC_SEDIMENT_TRANSPORT ON\nCOHESIVE_SEDIMENT 2\n",
       {"COHESIVE_SEDIMENT is 2: it takes 0 (off) or 1 (on, its parameters following)", at + "6"},
       1},
      // Words and orders that would run another model than the one asked for.
      {"transport_formulation_unknown", "CALC_SEDIMENT_TRANSPORT ON\nSED_TRAN_FORMULATION BAGNOLD\n",
       {"SED_TRAN_FORMULATION \"BAGNOLD\" is not one of the words allowed", at + "6"},
       1},
      {"grain_sizes_descending", "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 2 0.4 0.1\n",
       {"The sizes must be given from the finest to the coarsest: 0.1 mm follows 0.4 mm", at + "6"},
       1},
      {"class_limits_descending", "CALC_SEDIMENT_TRANSPORT ON\nSEDIMENT_SIZE_CLASS_LIMITS 3 0.1 0.4 0.2\n",
       {"The sizes must be given from the finest to the coarsest: 0.2 mm follows 0.4 mm", at + "6"},
       1},
      {"tidal_station_latitude_beyond_the_pole",
       boundary("  TIDAL_STATION_BEGIN\n    NAME abc\n    LATITUDE 200\n  TIDAL_STATION_END\n"),
       {"Value out of range for card: LATITUDE", "station latitude (deg)", at + "9"},
       1},
      // A block not ended: the cards after it would be read as its own.
      {"met_station_not_ended", "MET_STATION_BEGIN\n  NAME S\n  MET_FILE S\nHYDRO_OUTPUT_INTERVAL 1 hrs\n",
       {"Met station block not ended: MET_STATION_BEGIN", "Found HYDRO_OUTPUT_INTERVAL at line 8",
        "Block MET_STATION_BEGIN begins at line 5"},
       1},
      {"met_station_at_the_end_of_the_file",
       "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nMET_STATION_BEGIN\n  NAME S\n",
       {"Met station block not ended: MET_STATION_BEGIN", "The control file ends before its end card MET_STATION_END"},
       1,
       true},
      {"bed_layer_not_ended",
       "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 2 0.1 0.4\nBED_LAYER_BEGIN\n  LAYER_ID 1\n"
       "  THICKNESS_CONSTANT 0.3\nBED_LAYER_BEGIN\n  LAYER_ID 2\nBED_LAYER_END\n",
       {"Bed-layer block not ended: BED_LAYER_BEGIN", "Found BED_LAYER_BEGIN at line 10"},
       1},
      // Size-class blocks are numbered from the finest class: a class finer
      // than one before it is warned, since the fractions follow that order.
      {"size_classes_coarse_first",
       "CALC_SEDIMENT_TRANSPORT ON\nSEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.5 mm\nSEDIMENT_SIZE_CLASS_END\n"
       "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.2 mm\nSEDIMENT_SIZE_CLASS_END\nBED_LAYER_BEGIN\n  LAYER_ID 1\n"
       "  THICKNESS_CONSTANT 0.3\n  SIZE_CLASS_FRACTIONS 2 0.3 0.7\nBED_LAYER_END\n",
       {"WARNING: Size class of the block at line 9 (0.2 mm) is finer than a class given before it",
        "it becomes class 1, and the lists of fractions of the bed layers follow that order"},
       0},
      // A card given twice in a block whose cards stand once: warned with
      // both lines, the later taken.
      {"save_point_name_twice",
       "SAVE_POINT_BEGIN\n  NAME pier\n  NAME jetty\n  CELL 5\n  COORDINATES 25.0 25.0\n  GROUPS HYDRO\n"
       "SAVE_POINT_END\n",
       {"WARNING: NAME given twice in block SAVE_POINT_BEGIN: lines 6 and 7 of bad.vxcards",
        "The card of line 7 is taken"},
       0},
      {"flux_value_twice",
       boundary("  FLUX_BEGIN\n    FLUX_VALUE 0.1 m^3/s/cell\n    FLUX_VALUE 0.2 m^3/s/cell\n  FLUX_END\n"),
       {"WARNING: FLUX_VALUE given twice in block FLUX_BEGIN: lines 8 and 9 of bad.vxcards"},
       0},
      {"projection_zone_twice",
       "HORIZONTAL_PROJECTION_BEGIN\n  DATUM LOCAL\n  ZONE 0\n  ZONE 0\nHORIZONTAL_PROJECTION_END\n",
       {"WARNING: ZONE given twice in block HORIZONTAL_PROJECTION_BEGIN: lines 7 and 8 of bad.vxcards"},
       0},
      {"met_station_latitude_twice",
       "STARTING_DATE_TIME 2015-01-01 00:00:00\nMET_STATION_BEGIN\n  NAME S\n  MET_FILE S\n  COORDINATES 25 25\n"
       "  WIND_FACTOR 1.0\n  WIND_FACTOR 0.9\nMET_STATION_END\n",
       {"WARNING: WIND_FACTOR given twice in block MET_STATION_BEGIN: lines 10 and 11 of bad.vxcards"},
       1},
      // A boundary on a mesh names a node string, not a cell string.
      {"mesh_boundary_by_cellstring",
       "GRID_FILE ns.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\nBOUNDARY_BEGIN\n"
       "  CELLSTRING ns.2dm 1\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n",
       {"Only nodestrings allowed in *.2dm files", "NODESTRING ns.2dm <number>"},
       1,
       true},
      {"mesh_boundary_by_nodestring",
       "GRID_FILE ns.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\nBOUNDARY_BEGIN\n"
       "  NODESTRING ns.2dm 1\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n",
       {"END OF SIMULATION"},
       0,
       true},
      // A mesh element of a kind the model does not hold.
      {"mesh_e6t", "GRID_FILE e6t.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\nEND_PARAMETERS\n",
       {"Element type E6T is not supported", "e6t.2dm", "Line: 10"},
       1,
       true},
  };

  const std::string dir = test::make_temp_dir("bad_blocks");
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
    }
    const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
    for (const std::string& e : c.expected) EXPECT_NE(diag.find(e), std::string::npos) << e << "\n" << diag;
  }
}

}  // namespace
}  // namespace vrx::bad_input_blocks
