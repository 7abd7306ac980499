// Whole runs of the program on bad input, each on a small basin in a fresh
// folder: every case stops with exit status 1 before the simulation starts,
// with a message that names the card and its line, or the file and what is
// wrong in it, on the screen and in the diagnostic file. Outside the
// sanitizer build every run is held to 1 GB of address space, so a count
// that sizes an array before it is checked fails the case instead of taking
// the machine's memory.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/bad_input_rows.h"
#include "support/case_files.h"

namespace vrx {
namespace {

// The grid, the cell strings and the dataset lengths are built from these two sizes, but many
// texts below spell out what follows from them: ND 24 and NC 24 in ic.dat, "24 of its 24 cells",
// Cell 9 of deep.cart, weir cells 8 14 20. A change of either size has to be carried into those
// texts by hand.
constexpr int kNx = 6, kNy = 4;  // 24 cells of 50 m, 5 m deep
// A NaN compares false with every number, so a test such as value < 0 lets it through. That is why
// the datasets carry NaN and a negative value as separate cases.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const std::string kBase =
    "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n";  // lines 1-4
const std::string kSed = "CALC_SEDIMENT_TRANSPORT ON\n";                                  // line 5
const std::string kSal = "CALC_SALINITY ON\n";

// A scalar dataset of one time step, one value per cell of the basin.
void scalar(test::H5Fixture& f, const std::string& path, float v) {
  // The single time 0.0 pairs with a single list of 6 x 4 = 24 equal values. A fault put in this
  // way sits in every cell, which is why the messages expected for it name the first one, cell 1.
  f.dataset(path, 1, {0.0}, {std::vector<float>(kNx * kNy, v)}, test::H5Fixture::DatasetOptions{});
}

// Every file the cases read, written into `dir`.
void write_fixtures(const std::string& dir) {
  // Cells of 50 m and a uniform depth of 5 m. Cards that give coordinates have to agree with this
  // spacing: cell 5 of the save-point case and the station at 75 75 style of positions are
  // measured on it.
  test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, 50.0, 5.0));
  {
    // The inner block ends the fixture object's lifetime before the HDF5 calls for bnd.h5 begin.
    test::H5Fixture f(dir + "/data.h5");
    // Read as a grain size, a layer thickness, a Manning's n, a salinity and a dredge source, so
    // one dataset exercises the NaN check of five different cards.
    scalar(f, "Datasets/NaN", kNaN);
    // The expected message prints this value as -0.1, so the two must be changed together.
    scalar(f, "Datasets/Negative", -0.1f);
    // Serves as both the source and the placement area of dredge(), each covering all 24 cells.
    // The overlap of the two is what the placement_area_is_the_source case warns about.
    scalar(f, "Datasets/One", 1.0f);
    // Half the basin's cells: its first time step cannot be read as the basin's.
    f.dataset("Datasets/Short", 1, {0.0}, {std::vector<float>(kNx * kNy / 2, 30.0f)},
              test::H5Fixture::DatasetOptions{});
  }
  // Cell strings along the west edge whose salinity series hold NaN or inf.
  hid_t b = test::h5_create_xmdf(dir + "/bnd.h5");
  // Only the first element spells out its pair type; the list's type is deduced from it, and the
  // second element is converted to match.
  for (const auto& [name, value] : {std::pair<std::string, float>{"SalNaN", kNaN}, {"SalInf", kInf}}) {
    hid_t g = test::h5_group(b, name);
    // The ids of column 0, counted from zero, are the west edge: cells 1, 7, 13 and 19. They lie
    // on the basin's border, so the string can carry a boundary.
    test::h5_ints(g, "Cells", test::column_ids(kNx, kNy, 0));
    test::h5_floats(g, "Sal_Times", {0.0f, 1.0f});
    // The first value is a plain 30 and the second is the bad one. The cases expect "value 2", so
    // a check that looks at the start of the series alone would fail them.
    test::h5_floats(g, "Salinity", {30.0f, value});
    // With HDF5's default close setting a file stays open as long as an object in it is open, so
    // the group is released in each pass, before the file is closed below.
    H5Gclose(g);
  }
  H5Fclose(b);
  // The counts ND and NC agree with the 24 values appended below, and the dataset name is repeated
  // in the expected message. The unit word fortnights is the part that the hot_start_time_units
  // case expects to be refused.
  std::string ic = "DATASET\nOBJTYPE \"grid2d\"\nBEGSCL\nND 24\nNC 24\nNAME \"Water_Elevation\"\n"
                   "TIMEUNITS fortnights\nTS 0 1.0\n";
  // One value for each of the 24 cells, to match the counts in the header.
  for (int i = 0; i < kNx * kNy; ++i) ic += "0.0\n";
  test::write_file(dir + "/ic.dat", ic + "ENDDS\n");
  test::write_file(dir + "/neg.xys", "XYS 1 -3 speed\n");
  // The partner curve for the faulty wind-speed files, and the speed curve when the direction file
  // is the faulty one. It has to stay readable, or those cases would stop at the wrong file.
  test::write_file(dir + "/dir.xys", "XYS 1 2 dir\n0 0\n100 0\n");
  // Headers whose counts disagree with the pairs that follow, and a
  // direction no compass holds.
  test::write_file(dir + "/count0.xys", "XYS 1 0 speed\n0 5\n100 5\n");
  test::write_file(dir + "/count2of3.xys", "XYS 1 2 speed\n0 5\n50 5\n100 5\n");
  test::write_file(dir + "/joined.xys", "XYS 1 2 speed\n0 5 7 7\n100 5\n");
  // A finite number, so a test for NaN or infinity would not stop it; the range of -720 to 720
  // degrees has to.
  test::write_file(dir + "/dir_huge.xys", "XYS 1 2 dir\n0 1e30\n100 0\n");
  // Each size fills a field four characters wide, with the next label right behind it, so the
  // blanks must be kept. 4096 x 4096 is exactly 16777216 points, which is not more than the limit;
  // that file gets past the limit and is stopped because a record needs 2 x 16777216 = 33554432
  // values. 9999 x 9999 is 99980001 points and is stopped by the limit itself.
  for (const auto& [name, sizes] : {std::pair<std::string, std::string>{"ow0.win", "iLat=   0iLong=   6"},
                                    {"ow5.win", "iLat=   7iLong=  -5"},
                                    {"owbig.win", "iLat=4096iLong=4096"},
                                    {"owhuge.win", "iLat=9999iLong=9999"}})
    test::write_file(dir + "/" + name, "Oceanweather WIN/PRE Format\n" + sizes +
                                           "DX=0.1000DY=0.1000SWLat=26.80000SWLon=-93.2000DT=201501010000\n");
}

// The group must be one that write_fixtures puts into bnd.h5, since it supplies both the cells and
// the salinity series. The flux is a plain constant, so the series is what the expected messages
// are about. Placed after kSal, because the text does not switch salinity on.
std::string salinity_boundary(const std::string& group) {
  return "SALINITY_IC 20\nBOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"" + group +
         "\"\n  FLUX_BEGIN\n    FLUX_VALUE 10.0 m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
}

std::string dredge(const std::string& source, const std::string& rate, bool closed = true) {
  std::string s = "DREDGE_UPDATE_INTERVAL 10\nDREDGE_OPERATION_BEGIN\n  NAME cut\n  DREDGE_BEGIN\n"
                  "    DEPTH_DATASET data.h5 \"Datasets/" + source + "\"\n    START_METHOD SHALLOW\n"
                  "    DREDGE_RATE " + rate + "\n    TRIGGER_METHOD DEPTH\n    TRIGGER_DEPTH 4 m\n"
                  "    DISTRIBUTION SEQUENTIAL\n";
  if (!closed) return s;
  // The placement area is fixed to Datasets/One. With "One" as the source too, all 24 cells are
  // both source and placement.
  return s + "  DREDGE_END\n  PLACEMENT_BEGIN\n    AREA data.h5 \"Datasets/One\"\n"
             "    PLACEMENT_METHOD UNIFORM\n    DISTRIBUTION_PERCENTAGE 100\n  PLACEMENT_END\n"
             "DREDGE_OPERATION_END\n";
}

std::string graded_bed(const std::string& layer_cards) {
  return kSed + "MULTIPLE_GRAIN_SIZES 2 0.1 0.4\nBED_LAYER_BEGIN\n  LAYER_ID 1\n" + layer_cards +
         "BED_LAYER_END\n";
}

using Case = test::BadInputCase;

// Runs the cases one after the other in one folder that holds every
// fixture; each must stop as the case expects.
void run_cases(const std::string& group, const std::vector<Case>& cases,
               void (*more_fixtures)(const std::string& dir) = nullptr) {
  // The callers pass their test's own name as the group, which keeps the folders of the tests
  // apart by name.
  const std::string dir = test::make_temp_dir("bad_" + group);
  // Written once for the whole group. The cases run in this same folder, so a case must not depend
  // on a file being absent if an earlier one could have created it.
  write_fixtures(dir);
  // Null unless a group needs more files. It runs after the common fixtures, so it may add to them
  // but would overwrite a file of the same name.
  if (more_fixtures) more_fixtures(dir);
  test::run_bad_input_cases(dir, kBase, cases, "START OF SIMULATION");
}

const std::string at5 = "Control file: bad.vxcards, line 5", at6 = "Control file: bad.vxcards, line 6";

// The card chain: input that may be meant runs on with a warning that names
// its line and says what was taken; a continued run that would end before
// its first step stops at DURATION_RUN and its line. A stop ends with exit
// status 1 before the simulation starts; a warning with exit status 0 after
// the whole run. A hot-start file at 0.1 hours (written first) serves the
// continued runs.
TEST(BadInputRuns, CardChainWarnsOrStopsNamingTheLine) {
  // These cases have a loop of their own instead of run_cases, because most of them must run to
  // the end with exit status 0 and be judged by their warnings.
  struct ChainCase {
    const char* tag;
    std::string cards;                  // after the basin's cards (bare: the whole file)
    std::vector<std::string> expected;  // each on the screen and in the diagnostic file
    // Also decides whether the text END OF SIMULATION has to be present (0) or absent (1).
    int exit_code;
    // Last and false by default, so only the cases that give a whole control file need to state
    // it. Their line numbers count from 1 and not from 5.
    bool bare = false;
  };
  const std::string wse = "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"SalNaN\"\n  WSE_BEGIN\n    WSE_CONSTANT ";
  const std::string end_block = "\n  WSE_END\nBOUNDARY_END\n";
  // Where a card is given twice, the two values differ if the run prints them: 60 against 30
  // seconds, 0.0 against 0.5 m. The printed value then proves which card was used, beyond what the
  // warning claims.
  const std::vector<ChainCase> cases = {
      {"unknown_card", "HYDRO_TIMESTPE 30 sec\n",
       {"WARNING: HYDRO_TIMESTPE not found: line 5 of bad.vxcards", "it is ignored (is it misspelt?)",
        "WARNING: 1 card of the control file was not read by any part of the program:",
        "  HYDRO_TIMESTPE (line 5)"},
       0},
      {"time_step_twice", "HYDRO_TIMESTEP 30 sec\n",
       {"WARNING: HYDRO_TIMESTEP given twice, on lines 2 and 5 of bad.vxcards",
        "  The card of line 5 is taken; the card of line 2 is ignored.", "Hydrodynamic time step:       30.000 sec"},
       0},
      {"grid_file_twice", "GRID_FILE basin.cart\n",
       {"WARNING: GRID_FILE given twice, on lines 1 and 5 of bad.vxcards", "The card of line 5 is taken"}, 0},
      {"time_list_twice", "TIME_LIST_1 1 0.0 0.1 0.05\nTIME_LIST_1 1 0.0 0.1 0.1\n",
       {"WARNING: TIME_LIST_1 given twice, on lines 5 and 6 of bad.vxcards", "The card of line 6 is taken"}, 0},
      {"boundary_block_twice", wse + "0.0" + end_block + wse + "0.5" + end_block,
       {"WARNING: Boundary block given again for CELLSTRING bnd.h5 SalNaN, on lines 5 and 11 of bad.vxcards",
        "  The block of line 11 is taken; the block of line 5 is ignored.", "Water Level Value:        0.500 m"},
       0},
      {"cards_after_end",
       "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nEND_PARAMETERS\n! notes\n"
       "TIME_LIST_1 1 0.0 0.1 0.05\nWSE_OUT_TIMES_LIST 1\n",
       {"WARNING: Cards after END_PARAMETERS (line 4 of bad.vxcards) are not read:",
        "  TIME_LIST_1 (line 6), WSE_OUT_TIMES_LIST (line 7)"},
       0, true},
      {"no_end_parameters", "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\n",
       {"WARNING: The control file bad.vxcards ends without END_PARAMETERS (after line 3)",
        "if cards are missing, the file may have been cut short"},
       0, true},
      {"placement_area_is_the_source", dredge("One", "10"),
       {"WARNING: Placement area 1 of dredge operation 1 (cut) is its source area",
        "24 of its 24 cells are source cells: material dredged there is put back into the source."},
       0},
      {"duration_zero", "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0 hrs\nEND_PARAMETERS\n",
       {"ERROR: Invalid value for card: DURATION_RUN", "Value must be a duration above 0",
        "Control file: bad.vxcards, line 3"},
       1, true},
      {"continued_run_ends_before_its_start",
       "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.05 hrs\nINITIAL_STARTUP_FILE hs.h5\nEND_PARAMETERS\n",
       {"ERROR: Invalid value for card: DURATION_RUN",
        "The run ends at 0.0500 hrs, less than one time step after its start at 0.1000 hrs,",
        "the time of the hot-start file hs.h5", "Control file: bad.vxcards, line 3"},
       1, true},
      // A run stopped after its last hot start, written at its end: no step
      // is left, the records are completed, and the warning says how to run on.
      {"continued_run_ends_at_its_start", "INITIAL_STARTUP_FILE hs.h5\n",
       {"WARNING: The run ends at 0.1000 hrs, the time of the hot-start file hs.h5: no step is left",
        "Control file: bad.vxcards, line 3"},
       0},
  };
  // One folder for all the cases, because the continued runs need the hs.h5 that the first run
  // leaves in it.
  const std::string dir = test::make_temp_dir("bad_CardChainWarnsOrStopsNamingTheLine");
  write_fixtures(dir);
  // With one thread and a passive wait the runs do not spin on processors that other tests may
  // need. A run that hangs is ended after 60 seconds; timeout then reports 124, which matches
  // neither expected status.
  std::string cmd = "OMP_WAIT_POLICY=passive OMP_NUM_THREADS=1 timeout 60 ";
#ifdef VRX2D_EXE
  // The macro has to expand to a string literal holding the program's path. The guard lets the
  // file compile where the build does not define it.
  cmd += VRX2D_EXE;
#endif
  // The run lasts 0.1 hours, which is 360 s or six steps of 60 s, and the hot start is asked for
  // at that same time. A continued run therefore starts at 0.1 hours: a duration of 0.05 ends
  // before it and must stop, while the base duration of 0.1 leaves no step and must only warn.
  test::write_file(dir + "/first.vxcards", kBase + "HOT_START_TIME 0.1 hrs\nHOT_START_OUTPUT_FILE hs.h5\nEND_PARAMETERS\n");
  // ASSERT ends the test here if the first run fails, since without hs.h5 the continued cases
  // would fail for a reason of their own.
  ASSERT_EQ(test::run_command(cmd + " first.vxcards", dir).exit_code, 0);
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.tag);
    // A bare case is written exactly as it stands. The case without END_PARAMETERS depends on
    // that, as the line would otherwise be appended to it.
    test::write_file(dir + "/bad.vxcards", c.bare ? c.cards : kBase + c.cards + "END_PARAMETERS\n");
    const auto r = test::run_command(cmd + " bad.vxcards", dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    // Read inside the loop, right after this case's run, because the next run works in the same
    // folder under the same file name.
    const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
    // Both places are searched for each text, so a message that reaches only the screen or only
    // the file fails the case.
    for (const std::string& e : c.expected) {
      EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
      EXPECT_NE(diag.find(e), std::string::npos) << e << "\n" << diag;
    }
    // Compares two truths, so it works in both directions: a run expected to give 0 must have
    // reached its end, and one expected to stop must not print that it did.
    EXPECT_EQ(r.out.find("END OF SIMULATION") != std::string::npos, c.exit_code == 0) << r.out;
  }
}

// Counts that would size arrays: each stops at its card before anything is sized by it.
TEST(BadInputRuns, CountsAreCheckedBeforeTheyAreBelieved) {
  // 2000000000 still fits a signed 32-bit integer (at most 2147483647), so it reads as a number
  // and has to be refused for its size. Two weirs of that many cells add up to 4000000000, which
  // no longer fits, so a check made on a 32-bit sum could be passed by overflow. The time list
  // needs no large count: 1.0e9 hours at 0.001 gives about 1e12 times, far above the limit of
  // 10000000.
  run_cases("CountsAreCheckedBeforeTheyAreBelieved", {
      {"class_number_huge", kSed + "SEDIMENT_SIZE_CLASS_NUMBER 2000000000\n",
       {"SEDIMENT_SIZE_CLASS_NUMBER 2000000000", "Count of size classes 2000000000: must be at most 100", at6}},
      {"class_number_negative", kSed + "SEDIMENT_SIZE_CLASS_NUMBER -3\n",
       {"SEDIMENT_SIZE_CLASS_NUMBER -3", "Count of size classes -3: must be at least 1", at6}},
      {"grain_sizes_huge", kSed + "MULTIPLE_GRAIN_SIZES 2000000000 0.1\n",
       {"MULTIPLE_GRAIN_SIZES 2000000000 0.1", "Count of size classes 2000000000: must be at most 100", at6}},
      {"grain_sizes_short", kSed + "MULTIPLE_GRAIN_SIZES 3 0.1 0.2\n",
       {"Missing Card Value: 2 of 3 size classes given", at6}},
      {"layer_id_huge", kSed + "BED_LAYER_BEGIN\n  LAYER_ID 2000000000\nBED_LAYER_END\n",
       {"Bed layer number beyond what a run holds", "Bed layer: 2000000000",
        "Control file: bad.vxcards, line 7"}},
      {"layers_max_negative", kSed + "BED_LAYERS_MAX_NUMBER -1\n",
       {"Count of bed layers -1: must be at least 0", at6}},
      {"tide_gates_huge", "TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 2000000000\nTIDE_GATE_END\n",
       {"Count of NUMBER_TIDE_GATE 2000000000: more than the values the control file holds after this line",
        at6}},
      {"weir_cells_huge", "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS 2000000000\nWEIR_END\n",
       {"Count of NUM_CELL_WEIRS 2000000000: more than the values", "Control file: bad.vxcards, line 7"}},
      {"weir_cells_overflow", "WEIR_BEGIN\n  NUMBER_WEIRS 2\n  NUM_CELL_WEIRS 2000000000 2000000000\nWEIR_END\n",
       {"Count of NUM_CELL_WEIRS 2000000000: more than the values", "Control file: bad.vxcards, line 7"}},
      {"met_grid_huge", "WIND_PRESSURE_GRID_PARAM 2000000000 2000000000 0 0 1 1\n",
       {"WIND_PRESSURE_GRID_PARAM 2000000000 2000000000", "The wind grid has more than 16777216 points", at5}},
      {"met_grid_negative", "WIND_PRESSURE_GRID_PARAM -3 5 0 0 1 1\n",
       {"WIND_PRESSURE_GRID_PARAM -3 5", "The wind grid needs at least 2 points a side", at5}},
      {"time_series_huge", "TIME_SERIES_1 2000000000 0.5 1.0\n",
       {"Count of times 2000000000: more than the values", at5}},
      {"time_list_too_long", "TIME_LIST_1 1 0.0 1.0e9 0.001\n",
       {"The list gives more than 10000000 output times", at5}},
      {"tidal_database_constituents",
       "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"SalNaN\"\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n"
       "  TIDAL_DATABASE_BEGIN\n    CONSTITUENTS 2000000000 M2\n  TIDAL_DATABASE_END\nBOUNDARY_END\n",
       {"Count of constituents 2000000000: more than the values", "Control file: bad.vxcards, line 11"}},
      {"time_ranges_huge", "TIME_LIST_1 2000000000 0.0 12.0 0.5\n",
       {"Count of time ranges 2000000000: more than the values", at5}},
      {"time_periods_huge",
       "DREDGE_OPERATION_BEGIN\n  DREDGE_BEGIN\n    TRIGGER_METHOD TIME_PERIODS\n"
       "    TRIGGER_TIME_PERIODS 2000000000 0 1\n  DREDGE_END\nDREDGE_OPERATION_END\n",
       {"Count of time periods 2000000000: more than the values", "Control file: bad.vxcards, line 8"}},
  });
}

// Unit words that do not convert, and a control file that gives no grid.
TEST(BadInputRuns, UnitsAndAMissingGridNameTheirCard) {
  run_cases("UnitsAndAMissingGridNameTheirCard", {
      {"time_list_units", "TIME_LIST_1 0 0.0 12.0 0.5\n",
       {"Unit conversion error: Unknown \"from\" unit type: 0.0", "TIME_LIST_1 0 0.0 12.0 0.5", at5}},
      {"tidal_units",
       "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"SalNaN\"\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n"
       "  TIDAL_CONSTITUENTS_BEGIN\n    AMPLITUDE_UNITS fathoms\n    CONSTITUENT M2 0.5 0.0\n"
       "  TIDAL_CONSTITUENTS_END\nBOUNDARY_END\n",
       {"Unit conversion error: Unknown \"from\" unit type: fathoms", "Control file: bad.vxcards, line 11"}},
      {"hot_start_time_units", "INITIAL_STARTUP_FILE ic.dat\n",
       {"Initial conditions with time units that are not a time: fortnights",
        "Unit conversion error: Unknown \"from\" unit type: fortnights", "File: ic.dat, dataset Water_Elevation"}},
      {"empty_control_file", "", {"No grid is given: the control file has no GRID_FILE card"}, true},
  });
}

// Values that would run to a wrong result, or blocks the file ends inside.
TEST(BadInputRuns, ValuesThatWouldGiveAWrongResultStop) {
  // The fractions -1 and 2 add up to 1, so a check of the sum alone would accept them; each
  // fraction has to be tested. For blocks left open the expected line is the one where the block
  // begins, 6 for the size class and 8 for the dredge block, because the end that is missing has
  // no line of its own.
  run_cases("ValuesThatWouldGiveAWrongResultStop", {
      {"grain_size_negative", kSed + "CONSTANT_GRAIN_SIZE -0.2 mm\n",
       {"CONSTANT_GRAIN_SIZE -0.2 mm", "A grain size must not be negative", at6}},
      {"grain_list_negative", kSed + "MULTIPLE_GRAIN_SIZES 2 -0.1 0.2\n",
       {"A grain size must be greater than 0", at6}},
      {"class_diameter_negative", kSed + "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER -0.2 mm\nSEDIMENT_SIZE_CLASS_END\n",
       {"A grain size must not be negative", "Control file: bad.vxcards, line 7"}},
      {"d50_dataset_nan", kSed + "D50_DATASET data.h5 Datasets/NaN\n",
       {"Dataset value is not a grain size: NaN", "Path: Datasets/NaN", "Cell: 1"}},
      {"fraction_negative", graded_bed("  THICKNESS_CONSTANT 0.3\n  SIZE_CLASS_FRACTIONS 2 -1 2\n"),
       {"Sediment size class fractions must not be negative", "Control file: bad.vxcards, line 10"}},
      {"layer_thickness_nan",
       graded_bed("  THICKNESS_DATASET data.h5 Datasets/NaN\n  SIZE_CLASS_FRACTIONS 2 0.5 0.5\n"),
       {"Dataset value is not a bed layer thickness: NaN", "Path: Datasets/NaN", "Cell: 1"}},
      {"layer_thickness_negative",
       graded_bed("  THICKNESS_DATASET data.h5 Datasets/Negative\n  SIZE_CLASS_FRACTIONS 2 0.5 0.5\n"),
       {"Dataset value is not a bed layer thickness: -0.1", "A value must not be negative"}},
      {"size_class_block_open", kSed + "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.2 mm\n",
       {"Size-class block not closed: the control file ends before SEDIMENT_SIZE_CLASS_END", at6}},
      {"salinity_ic_nan", kSal + "SALINITY_IC_DATASET data.h5 Datasets/NaN\n",
       {"Salinity initial condition is not a number", "Path: Datasets/NaN", "Cell 1: NaN"}},
      {"salinity_boundary_nan", kSal + salinity_boundary("SalNaN"),
       {"Salinity boundary value is not a number", "Path: SalNaN", "Dataset: Salinity, value 2: NaN"}},
      {"salinity_boundary_inf", kSal + salinity_boundary("SalInf"),
       {"Salinity boundary value is not a number", "Path: SalInf", "Dataset: Salinity, value 2: Infinity"}},
      {"dredge_rate_negative", dredge("One", "-100"),
       {"DREDGE_RATE -100", "The dredge rate must be a number of 0 or more", "Control file: bad.vxcards, line 11"}},
      {"dredge_source_nan", dredge("NaN", "10"),
       {"Could not read the source area dataset of dredge operation 1 (cut)", "Cell 1 holds a value that is not a number",
        "Path: Datasets/NaN"}},
      {"dredge_block_open", dredge("One", "10", false),
       {"Dredge block not closed: the control file ends before DREDGE_END", "Control file: bad.vxcards, line 8"}},
      {"save_point_group_misspelt",
       "SAVE_POINT_BEGIN\n  NAME Pier\n  CELL 5\n  COORDINATES 25.0 25.0\n  GROUPS HYDRA\nSAVE_POINT_END\n",
       {"  GROUPS HYDRA", "Unknown save-point group: HYDRA", "Control file: bad.vxcards, line 9"}},
      {"save_point_line_group_misspelt", "SAVE_POINT Pier 5 25.0 25.0 HYDRO WAVVES\n",
       {"SAVE_POINT Pier 5 25.0 25.0 HYDRO WAVVES", "Unknown save-point group: WAVVES", at5}},
  });
}

// Files that do not hold what the cards ask for: the file, the line and the fault.
TEST(BadInputRuns, FilesThatDoNotHoldWhatTheCardsAskForStop) {
  // The wind cases give a speed and a direction curve together, with one of the two sound, so the
  // file named in the message shows which was refused. Datasets/Short holds 12 values for 24
  // cells. No fixture writes w.h5, and adding one would undo the last case. The wide gap in "at
  // line" belongs to the printed number and has to be kept.
  run_cases("FilesThatDoNotHoldWhatTheCardsAskForStop", {
      {"xys_count_negative", "WIND_SPEED_CURVE neg.xys\nWIND_DIRECTION_CURVE dir.xys\n",
       {"Problem reading header of XYS file:", "neg.xys", "The number of points must not be negative: -3",
        "at line           1"}},
      {"xys_count_zero_before_points", "WIND_SPEED_CURVE count0.xys\nWIND_DIRECTION_CURVE dir.xys\n",
       {"Problem reading data in XYS file:", "count0.xys",
        "The header (line 1) counts 0 points, but more values follow", "at line           2"}},
      {"xys_count_short_of_the_points", "WIND_SPEED_CURVE count2of3.xys\nWIND_DIRECTION_CURVE dir.xys\n",
       {"Problem reading data in XYS file:", "count2of3.xys",
        "The header (line 1) counts 2 points, but more values follow", "at line           4"}},
      {"xys_two_pairs_on_a_line", "WIND_SPEED_CURVE joined.xys\nWIND_DIRECTION_CURVE dir.xys\n",
       {"Problem reading data in XYS file:", "joined.xys",
        "The header (line 1) counts 2 points, but more values follow", "at line           3"}},
      {"wind_direction_huge", "WIND_SPEED_CURVE dir.xys\nWIND_DIRECTION_CURVE dir_huge.xys\n",
       {"Wind direction outside -720.0 to 720.0 degrees in:", "dir_huge.xys", "Point 1 at 0.0 hours"}},
      {"oceanweather_zero", "OCEANWEATHER_WIND_FILE ow0.win\n",
       {"Problem reading wind grid from Oceanweather file", "needs at least 2 points a side: 0 x 6",
        "ow0.win, line 2"}},
      {"oceanweather_negative", "OCEANWEATHER_WIND_FILE ow5.win\n",
       {"Problem reading wind grid from Oceanweather file", "needs at least 2 points a side: 7 x -5",
        "ow5.win, line 2"}},
      {"oceanweather_beyond_the_file", "OCEANWEATHER_WIND_FILE owbig.win\n",
       {"Problem reading wind grid from Oceanweather file",
        "A grid of 4096 x 4096 points needs 33554432 values a record; the file cannot hold one", "owbig.win, line 2"}},
      {"oceanweather_beyond_a_run", "OCEANWEATHER_WIND_FILE owhuge.win\n",
       {"Problem reading wind grid from Oceanweather file", "The grid has more than 16777216 points",
        "owhuge.win, line 2"}},
      {"salinity_ic_unreadable", kSal + "SALINITY_IC_DATASET data.h5 Datasets/Short\n",
       {"Could not read the salinity initial concentration dataset", "Path: Datasets/Short",
        "Check path for salinity initial concentration dataset", at6}},
      {"xmdf_file_missing", "WAVE_HEIGHT_DATASET w.h5 Datasets/Hs\n", {"Could not open file:", "w.h5", "No such file"}},
  });
}

// The wave model's options file: a point count the file cannot hold, in the
// tagged and in the fixed form, stops at its line before any list is sized.
TEST(BadInputRuns, WaveOptionCountsStopAtTheirLine) {
  // The fifth number of the fixed form is the count of selected points. -2147483648 is the lowest
  // 32-bit integer, and its size, 2147483648, does not fit that type: negating it there would
  // overflow. The expected message prints the full positive size, so the count has to be widened
  // before its sign is dropped.
  const struct {
    const char* tag;
    std::string options, expected;
  } cases[] = {
      {"tagged", "1 !iprp\n100000000 !kout\n 1 2\n",
       "Wave options file case.opt: line 2: the count of selected points (100000000) is more than the file holds"},
      {"fixed", "0 0 0 0 2000000000 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n",
       "Wave options file case.opt: line 1: the count of selected points (2000000000) is more than the file holds"},
      {"fixed_lowest", "0 0 0 0 -2147483648 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n",
       "Wave options file case.opt: line 1: the count of selected points (2147483648) is more than the file holds"},
  };
  // The files other than case.opt are the same in each pass, so a different outcome comes from the
  // options text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    // A folder for each case, so no output of an earlier wave run is present when the next one
    // starts.
    const std::string dir = test::make_temp_dir(std::string("badopt_") + c.tag);
    // Ties the other inputs together by name; the texts written below must use these same names.
    test::write_file(dir + "/case.sim", "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\n");
    // Four columns by three rows, so twelve depths follow the header.
    test::write_file(dir + "/case.dep", "4 3 10.0\n 5.0 5.0 5.0 5.0\n 5.0 5.0 5.0 5.0\n 5.0 5.0 5.0 5.0\n");
    // Two frequencies, 0.08 and 0.1, by 35 directions. The fourth number of the third line is the
    // peak frequency, here equal to the second of the two.
    std::string eng = "2 35\n 0.08 0.1\n1 0.0 0.0 0.1 0.0\n";
    for (int f = 0; f < 2; ++f) {
      // 35 values for each of the two frequencies, 70 in all, to agree with the header's counts.
      for (int d = 0; d < 35; ++d) eng += " 0.001";
      eng += "\n";
    }
    test::write_file(dir + "/case.eng", eng);
    test::write_file(dir + "/case.opt", c.options);
    std::string cmd = "OMP_WAIT_POLICY=passive OMP_NUM_THREADS=1 timeout 60 ";
#ifdef VRX2D_EXE
    cmd += VRX2D_EXE;
#endif
    cmd += " case.sim";
#if !defined(__SANITIZE_ADDRESS__)
    // The shell's limit is in units of 1024 bytes, so 1048576 is 1 GB. It has to come before the
    // program in the same shell command to apply to it. AddressSanitizer reserves far more address
    // space than this when a program starts, so its builds run without the limit.
    cmd = "ulimit -v 1048576; " + cmd;
#endif
    const auto r = test::run_command(cmd, dir);
    // A failed allocation that aborts the program, or a run ended by timeout, gives another status
    // than 1, so the exact value separates a reported stop from a crash.
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}


// ---- Input that ran to exit 0 with a wrong result, or stopped without naming its input ----

// The files of the group below: boundary strings and series, salinity
// series beyond any water, an empty dredge area, a grid with a depth beyond
// any bed, a mesh with a bow-tie quadrilateral and a folder named as a grid.
void wrong_result_fixtures(const std::string& dir) {
  // West column (cells 1, 7, 13, 19); a string across the basin's inside;
  // one cell listed twelve times.
  test::write_file(dir + "/w.bid", test::bid_text({test::column_ids(kNx, kNy, 0), {1, 8, 9, 19},
                                                   std::vector<int>(12, 1)}));
  test::write_file(dir + "/rep.xys", "XYS 1 3 wse\n0 0.1\n1 0.2\n1 0.3\n");
  test::write_file(dir + "/fall.tsd", "TIME_SERIES\n\"wse\" \"m\" 2 3 01/01/2020 00:00:00\n0 0.1\n7200 0.2\n3600 0.3\n");
  // The times rise as they should, so the series gets as far as the check of its levels, where 1e6
  // is above 10000 m.
  test::write_file(dir + "/high.xys", "XYS 1 2 wse\n0 1e6\n10 0.2\n");
  // A 3 x 3 grid passes the checks on its size. The blanks stand where a record's 18 values, two
  // for each point, would be; the case expects the message on the spacing, not the one on what the
  // file can hold.
  test::write_file(dir + "/owdx0.win", "Oceanweather WIN/PRE Format\niLat=   3iLong=   3DX=0.0000DY=0.1000"
                                       "SWLat=26.80000SWLon=-93.2000DT=201501010000\n" +
                                           std::string(200, ' ') + "\n");
  hid_t b = test::h5_create_xmdf(dir + "/salt.h5");
  // Both values are finite, so they pass the check for NaN and infinity that the groups of bnd.h5
  // meet and have to be stopped by the range of 0 to 500 ppt.
  for (const auto& [name, value] : {std::pair<std::string, float>{"SalNeg", -35.0f}, {"SalHuge", 1.0e9f}}) {
    hid_t g = test::h5_group(b, name);
    test::h5_ints(g, "Cells", test::column_ids(kNx, kNy, 0));
    test::h5_floats(g, "Sal_Times", {0.0f, 1.0f});
    // The first value lies within the range, so the message must name value 2.
    test::h5_floats(g, "Salinity", {30.0f, value});
    H5Gclose(g);
  }
  H5Fclose(b);
  {
    test::H5Fixture f(dir + "/area.h5");
    // All 24 cells hold -999, so the dataset has the right length and can be read, yet marks no
    // cell as part of the area.
    scalar(f, "Datasets/None", -999.0f);
  }
  // The indices count from zero, so i = 2, j = 1 is cell 1 x 6 + 2 + 1 = 9, the cell the message
  // names. 3.0e38 is just below the largest single-precision number, about 3.4e38, so it stays
  // finite there and only a limit on depth can catch it.
  test::write_file(dir + "/deep.cart", test::cart_text(kNx, kNy, 50.0, [](int i, int j) {
                     return i == 2 && j == 1 ? 3.0e38 : 5.0;
                   }));
  test::write_file(dir + "/bow.2dm", "MESH2D\nND 1 0 0 5\nND 2 100 0 5\nND 3 100 100 5\nND 4 0 100 5\n"
                                     "ND 5 200 0 5\nND 6 200 100 5\nE4Q 1 1 2 4 3 1\nE4Q 2 2 5 6 3 1\n");
  // A folder passes a test that the path exists, so the program has to tell it from a file.
  std::filesystem::create_directory(dir + "/folder.cart");
}

std::string string_block(int id, const std::string& body) {
  return "BOUNDARY_BEGIN\n  CELLSTRING w.bid " + std::to_string(id) + "\n" + body + "BOUNDARY_END\n";
}
// Uses the sound string 1, so the curve file is what the case tests.
std::string wse_curve(const std::string& file) {
  return string_block(1, "  WSE_BEGIN\n    WSE_CURVE " + file + "\n  WSE_END\n");
}
std::string weir(const std::string& cells, const std::string& type, const std::string& coef, bool meth = true) {
  return "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS 3\n  CELLS " + cells +
         "\n  DISTRIBUTION_COEFFICIENT 1 1 1\n  ORIENTATION 2\n  TYPE " + type + "\n  FLOW_COEFFICIENT " + coef +
         "\n  CREST_ELEVATION -3\n" + (meth ? "  METH 1\n" : "") + "WEIR_END\n";
}
// The text of salinity_boundary with salt.h5 as its file, where the series hold finite values
// beyond the range.
std::string salt_boundary(const std::string& group) {
  return "SALINITY_IC 20\nBOUNDARY_BEGIN\n  CELLSTRING salt.h5 \"" + group +
         "\"\n  FLUX_BEGIN\n    FLUX_VALUE 10.0 m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
}
// `s` with the first `a` made `b`, then the first `c` made `d`.
std::string replaced(std::string s, const std::string& a, const std::string& b, const std::string& c,
                     const std::string& d) {
  // Both searched texts must occur in s: a failed find gives npos, and replace then throws
  // std::out_of_range. The second search runs on the text as the first replacement left it.
  s.replace(s.find(a), a.size(), b);
  s.replace(s.find(c), c.size(), d);
  return s;
}
// A whole control file of five lines, so a case that uses it must be marked as one; otherwise the
// base cards would name basin.cart as well.
std::string bare(const std::string& grid) {
  return "GRID_FILE " + grid + "\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\nEND_PARAMETERS\n";
}

// Each stops at the card or file line that holds the fault; none reaches
// the simulation, so none can end in "Model is divergent".
TEST(BadInputRuns, InputThatWouldRunToAWrongResultStopsAtItsLine) {
  const std::string at7 = "Control file: bad.vxcards, line 7", at8 = "Control file: bad.vxcards, line 8";
  run_cases("InputThatWouldRunToAWrongResultStopsAtItsLine", {
      {"constituent_misspelt",
       string_block(1, "  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT ZZ9 0.3 0.0\n  TIDAL_CONSTITUENTS_END\n"),
       {"Unknown tidal constituent: ZZ9", "CONSTITUENT ZZ9 0.3 0.0", at8}},
      {"cell_string_inside", string_block(2, "  WSE_BEGIN\n    WSE_CONSTANT 0.1\n  WSE_END\n"),
       {"Cell string cell has no boundary face", "Cell: 8", "File: w.bid, boundary ID 2"}},
      {"cell_string_repeated", string_block(3, "  WSE_BEGIN\n    WSE_CONSTANT 0.1\n  WSE_END\n"),
       {"Cell string lists a cell 12 times in a row", "Cell: 1", "File: w.bid, boundary ID 3"}},
      {"series_time_repeated", wse_curve("rep.xys"),
       {"The times must rise: point 3 at 1.0 follows 1.0", "Problem reading data in XYS file:", "rep.xys",
        "at line           4"}},
      {"series_time_falling", wse_curve("fall.tsd"),
       {"The times must rise: point 3 at 3600.0 follows 7200.0", "fall.tsd", "at line           5"}},
      {"series_level_huge", wse_curve("high.xys"), {"Water level beyond 10000.0 m or not a number: high.xys", "Point 1"}},
      {"weir_cell_thrice", weir("12 12 12", "1", "0.5 0.5"),
       {"A cell stands twice in the structures' cell list: 12", at8}},
      {"weir_type_99", weir("8 14 20", "99", "0.5 0.5"), {"TYPE must be 1 or 2: 99", "Control file: bad.vxcards, line 11"}},
      {"weir_coefficient_negative", weir("8 14 20", "1", "-5 -5"),
       {"FLOW_COEFFICIENT must not be negative: -5.0", "Control file: bad.vxcards, line 12"}},
      {"weir_without_meth", weir("8 14 20", "1", "0.5 0.5", false),
       {"Weir block without METH", "Block begins at line 5", "Control file: bad.vxcards"}},
      {"wind_grid_zero_spacing", "WIND_PRESSURE_GRID_PARAM 3 3 10 0 0 0\n",
       {"The spacings between the wind grid's rows and columns must be greater than 0", at5}},
      {"oceanweather_zero_spacing", "OCEANWEATHER_WIND_FILE owdx0.win\n",
       {"Problem reading wind grid from Oceanweather file", "The spacings DX and DY must be greater than 0: 0.0, 0.1",
        "owdx0.win, line 2"}},
      {"manning_negative", "MANNINGS_N_CONSTANT -0.02\n", {"A Manning's n must be a number of 0 or more", at5}},
      {"manning_dataset_nan", "MANNINGS_N_DATASET data.h5 Datasets/NaN\n",
       {"Dataset value is not a Manning's n of 0 or more: NaN", "Path: Datasets/NaN", "Cell: 1"}},
      {"salinity_boundary_negative", kSal + salt_boundary("SalNeg"),
       {"Salinity boundary value must lie from 0 to 500.0 ppt", "Path: SalNeg", "value 2: -35.0"}},
      {"salinity_boundary_huge", kSal + salt_boundary("SalHuge"),
       {"Salinity boundary value must lie from 0 to 500.0 ppt", "Path: SalHuge", "value 2: 1e+09"}},
      {"ramp_huge", "DURATION_RAMP 1e30\n", {"Invalid value for card: DURATION_RAMP", at5}},
      {"dredge_interval_zero", "DREDGE_UPDATE_INTERVAL 0\n", {"The dredge update interval must be greater than 0", at5}},
      {"dredge_trigger_unknown",
       "DREDGE_OPERATION_BEGIN\n  DREDGE_BEGIN\n    TRIGGER_METHOD SOMETIMES\n  DREDGE_END\nDREDGE_OPERATION_END\n",
       {"Unknown trigger method: SOMETIMES", "Trigger methods: DEPTH, VOLUME, PERCENT, TIME_PERIODS", at7}},
      {"dredge_area_empty", replaced(dredge("One", "10"), "AREA data.h5", "AREA area.h5", "\"Datasets/One\"\n    PLACEMENT",
                                     "\"Datasets/None\"\n    PLACEMENT"),
       {"The dataset of placement area 1 of dredge operation 1 (cut) marks no active cell", "File: area.h5",
        "Path: Datasets/None"}},
      {"grid_angle_huge", "GRID_ANGLE 1e30\n", {"The grid angle must lie from -360 to 360 degrees", at5}},
      {"morph_accel_negative", kSed + "MORPH_ACCEL_FACTOR -10\n",
       {"Invalid value for morphologic acceleration factor", "MORPH_ACCEL_FACTOR -10", at6}},
      {"time_step_negative", "HYDRO_TIMESTEP -60\n",
       {"Invalid time step:", "HYDRO_TIMESTEP -60", "The time step must be greater than 0", at5}},
      {"fall_velocity_formula_unknown", kSed + "SEDIMENT_FALL_VELOCITY_FORMULA STOKES\n",
       {"Unknown fall-velocity formula \"STOKES\": SOULSBY or WU", at6}},
      {"bed_composition_unknown", kSed + "BED_COMPOSITION_INPUT OTHER\n",
       {"Unknown bed composition \"OTHER\"", at6}},
      {"parent_control_missing",
       string_block(1, "  WSE_BEGIN\n    WSE_NEST\n  WSE_END\n  PARENT_BEGIN\n    CONTROL_FILE gone.vxcards\n"
                       "  PARENT_END\n"),
       {"Could not find Parent Control File:", "gone.vxcards", "No such file"}},
      {"cart_depth_huge", bare("deep.cart"),
       {"Problem reading water depths", "Cell 9: 3e+38 is not a depth within 100 km of the datum",
        "File: deep.cart"}, true},
      {"mesh_bow_tie", bare("bow.2dm"),
       {"Element 1 is a quadrilateral whose edges cross", "File: bow.2dm", "Line: 8"}, true},
      {"grid_file_folder", bare("folder.cart"), {"Cannot read input file: folder.cart", "Named by: GRID_FILE", "It is a folder, not a file"}, true},
  }, wrong_result_fixtures);
}


// The wave model's own inputs: stops name the file and line; inputs that
// may be meant (a grid with no water, a seaward column of land, a peak
// outside the spectrum's frequencies) run with a warning that says what was
// taken.
TEST(BadInputRuns, WaveInputsStopOrWarnNamingTheirFile) {
  // The options of a run that works. The cases with a bad switch change one number of the 25: the
  // third, ibk, to 7 and the twenty-first, isolv, to 99.
  const std::string kOpt = "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n";
  // A grid that is under water everywhere, for the cases whose fault lies in another file.
  const std::string kDep = "4 3 10.0\n 5.0 5.0 5.0 5.0\n 5.0 5.0 5.0 5.0\n 5.0 5.0 5.0 5.0\n";
  const struct {
    const char* tag;
    std::string origin, options, depths, peak;
    // False leaves the SPECTR line out of case.sim; case.eng is still written, and the run must
    // stop all the same.
    bool spectrum_line;
    // The stops give 1 and the inputs that may be meant give 0, so a warning that turned into a
    // stop would fail here even with its text unchanged.
    int exit_code;
    std::string expected;
  } cases[] = {
      {"origin_nan", "NaN 0.0 0.0", kOpt, kDep, "0.1", true, 1,
       "ERROR: Wave simulation file case.sim: line 1: the grid's origin x, origin y and azimuth must be numbers: "
       "NaN 0.0 0.0"},
      {"options_random_bytes", "0.0 0.0 0.0", "\x01\x8f\xe3garbage zz\n", kDep, "0.1", true, 1,
       "ERROR: Wave options file case.opt: line 1: option iprp does not read as a whole number"},
      {"options_switch_out_of_range", "0.0 0.0 0.0",
       "0 0 7 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n", kDep, "0.1", true, 1,
       "ERROR: Wave options file case.opt: line 1: option ibk is 7; it must be 0 to 3"},
      {"options_solver_99", "0.0 0.0 0.0",
       "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 99 0 1 0 0\n", kDep, "0.1", true, 1,
       "ERROR: Wave options file case.opt: line 1: option isolv is 99; it must be 0 to 2"},
      {"no_spectrum_line", "0.0 0.0 0.0", kOpt, kDep, "0.1", false, 1,
       "the simulation file case.sim has no SPECTR line, and this is the default name"},
      {"depths_all_land", "0.0 0.0 0.0", kOpt,
       "4 3 10.0\n -1 -1 -1 -1\n -1 -1 -1 -1\n -1 -1 -1 -1\n", "0.1", true, 0,
       "WARNING: Wave depth file case.dep: no cell of the grid is under water (depth 0.01 m or more); the wave model "
       "gives no waves"},
      {"seaward_column_land", "0.0 0.0 0.0", kOpt, "4 3 10.0\n -1 5 5 5\n -1 5 5 5\n -1 5 5 5\n", "0.1", true, 0,
       "WARNING: Wave depth file case.dep: the seaward column (i = 1) is all land; no wave enters the grid there"},
      {"peak_outside_spectrum", "0.0 0.0 0.0", kOpt, kDep, "0.5", true, 0,
       "WARNING: Wave spectrum file case.eng: line 3: the peak frequency 0.5 Hz lies outside the spectrum's "
       "frequencies 0.08 to 0.1 Hz; the nearest frequency is taken as the peak bin"},
  };
  // Each case gets a full set of the four input files, with its fault put into one of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string dir = test::make_temp_dir(std::string("badwave_") + c.tag);
    test::write_file(dir + "/case.sim", "VRX       " + c.origin + "\nOPTS  case.opt\nDEP   case.dep\n" +
                                            (c.spectrum_line ? "SPECTR case.eng\n" : ""));
    test::write_file(dir + "/case.dep", c.depths);
    // The frequencies are 0.08 and 0.1, so a peak of 0.1 lies on the upper one and 0.5 lies
    // outside, which must give the warning.
    std::string eng = "2 35\n 0.08 0.1\n1 0.0 0.0 " + c.peak + " 0.0\n";
    for (int f = 0; f < 2; ++f) {
      // The counts in the header, 2 and 35, fix these loops; change them together.
      for (int d = 0; d < 35; ++d) eng += " 0.001";
      eng += "\n";
    }
    test::write_file(dir + "/case.eng", eng);
    test::write_file(dir + "/case.opt", c.options);
    std::string cmd = "OMP_WAIT_POLICY=passive OMP_NUM_THREADS=1 timeout 60 ";
#ifdef VRX2D_EXE
    cmd += VRX2D_EXE;
#endif
    cmd += " case.sim";
    // No limit on address space is set here, as these cases test values and not counts that size
    // an array.
    const auto r = test::run_command(cmd, dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    // Holds for the warned runs too: a grid of land or a peak outside the spectrum must finish
    // without the model diverging.
    EXPECT_EQ(r.out.find("Model is divergent"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vrx
