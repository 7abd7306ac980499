// Whole runs of the program on a small basin in a fresh folder, for the number
// cards of the sediment, salinity, output, met and dredging inputs, for the
// errors of the sediment blocks, and for grid depths and wind speeds no real
// case holds in an XMDF grid, a single met file, a fleet file and an
// Oceanweather file.
// Every case stops with exit status 1, within its time limit, naming the card
// and its line, or the file and where in it; none crashes, hangs or ends in
// "Model is divergent".
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/bad_input_rows.h"
#include "support/case_files.h"
#include "xmdf/xmdf_interface.h"

// A namespace of its own: the test programs compile their files together.
namespace vrx::bad_rows_more {
namespace {

constexpr int kNx = 6, kNy = 4;  // 24 cells of 50 m, 5 m deep

const std::string kBase =
    "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n";  // lines 1-4
std::string at(int line) { return "Control file: bad.vxcards, line " + std::to_string(line); }

// An XMDF grid of the basin's size whose depth dataset holds `bad` in cell 3,
// its columns `width` wide.
void write_xmdf_grid(const std::string& path, float bad, float width = 50.0f) {
  std::vector<float> ci, cj, depths(kNx * kNy, 5.0f);
  for (int i = 1; i <= kNx; ++i) ci.push_back(width * static_cast<float>(i));
  for (int j = 1; j <= kNy; ++j) cj.push_back(50.0f * static_cast<float>(j));
  depths[2] = bad;
  const std::vector<int> types(kNx * kNy, 1);
  int ierr = 0;
  hid_t f = -1, gg = -1, props = -1, dset = -1;
  XMDF_LIB_INIT(ierr);
  ASSERT_GE(XMDF_FILE_CREATE(path, f, true, ierr), 0);
  ASSERT_GE(XMDF_GRID_GROUP_CREATE(f, "Grid", gg, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_FLOAT(gg, "CoordsI", kNx, ci, -1, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_FLOAT(gg, "CoordsJ", kNy, cj, -1, ierr), 0);
  ASSERT_GE(XMDF_PROPS_GROUP_CREATE(gg, props, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_INT(props, "CellTypes", kNx * kNy, types, -1, ierr), 0);
  ASSERT_GE(XMDF_SCALAR_DSET_CREATE(gg, "Datasets/Depth", "m", "Hours", -1, dset, ierr), 0);
  ASSERT_GE(XMDF_SCALAR_STEP_WRITE(dset, 0.0, kNx * kNy, depths, ierr), 0);
  XMDF_GROUP_CLOSE(dset, ierr);
  XMDF_GROUP_CLOSE(props, ierr);
  XMDF_GROUP_CLOSE(gg, ierr);
  XMDF_FILE_CLOSE(f, ierr);
}

// Every file the cases read, written into `dir`.
void write_fixtures(const std::string& dir) {
  test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, 50.0, 5.0));
  // The same basin in UTM zone 15, under the Oceanweather grid below.
  test::write_file(dir + "/utm.cart", test::cart_text(kNx, kNy, 50.0, 5.0, 0.0, 500000.0, 3000000.0));
  write_xmdf_grid(dir + "/nan_grid.h5", std::numeric_limits<float>::quiet_NaN());
  write_xmdf_grid(dir + "/huge_grid.h5", 1.0e30f);
  write_xmdf_grid(dir + "/wide_grid.h5", 5.0f, 1.0e28f);
  // A single met file of a 3 x 3 grid over the basin: u, v and pressure a
  // line; the eighth point of the first record blows at 250 m/s.
  std::string single;
  for (int k = 1; k <= 18; ++k) single += (k == 8 ? "250.0 0.0 101325\n" : "5.0 0.0 101325\n");
  test::write_file(dir + "/fast_single.txt", single);
  // A fleet file of the same grid: speeds, then directions, one a line; the
  // fifth speed of the first record is 250 m/s.
  std::string fleet;
  for (const char* date : {"2015010100", "2015010300"}) {
    fleet += std::string(date) + "\n";
    for (int k = 1; k <= 9; ++k) fleet += (k == 5 && fleet.size() < 80 ? "250.0\n" : "5.0\n");
    for (int k = 1; k <= 9; ++k) fleet += "270.0\n";
  }
  test::write_file(dir + "/fast_fleet.txt", fleet);
  // An Oceanweather file of 7 latitudes by 6 longitudes: u for every point,
  // then v; one u of the first record is 250 m/s.
  std::ostringstream ow;
  ow << "Oceanweather WIN/PRE Format\n";
  for (const char* date : {"201501010000", "201501030000"}) {
    ow << "iLat=   7iLong=   6DX=0.1000DY=0.1000SWLat=26.80000SWLon=-93.2000DT=" << date << "\n";
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k < 42; ++k) ow << (c == 0 && k == 20 ? "250.0" : "5.0") << (k % 8 == 7 ? "\n" : " ");
      ow << "\n";
    }
  }
  test::write_file(dir + "/fast_ow.win", ow.str());
  // Series of a water-level boundary on the west column: a TSD table whose
  // header counts -3 rows, and an XYS file holding a second curve after the
  // two points its header counts.
  test::write_file(dir + "/west.bid", test::bid_text({test::column_ids(kNx, kNy, 0)}));
  test::write_file(dir + "/negative.tsd",
                   "TIME_SERIES \"level\" 2 -3 \"01/01/2015 00:00:00\"\n0.0 0.0\n1.0 0.0\n2.0 0.0\n");
  test::write_file(dir + "/second.xys", "XYS 1 2 level\n0.0 0.0\n1.0 0.0\nXYS 2 2 other\n0.0 1.0\n1.0 1.0\n");
}

using Case = test::BadInputCase;

void run_cases(const std::string& group, const std::vector<Case>& cases) {
  const std::string dir = test::make_temp_dir("rows_more_" + group);
  write_fixtures(dir);
  test::run_bad_input_cases(dir, kBase, cases);
}

// Numbers no physical case holds on the cards of each area: each stops naming
// the card, its line and what the number should be.
TEST(BadInputRowsMore, CardValuesOutsideTheirRangeStopNamingTheCard) {
  const std::string dredge_op = "DREDGE_OPERATION_BEGIN\n  NAME cut\n  DREDGE_BEGIN\n";
  run_cases("Cards", {
      {"sediment_scale_factor_huge", "BED_LOAD_SCALE_FACTOR 1e30\n",
       {"Value out of range for card: BED_LOAD_SCALE_FACTOR", "transport scale factor", at(5)}},
      {"sediment_grain_size_huge", "SEDIMENT_GRAIN_SIZE 1e7 mm\n",
       {"Value out of range for card: SEDIMENT_GRAIN_SIZE", "grain size (mm)", at(5)}},
      {"sediment_class_fall_velocity_huge",
       "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.2 mm\n  FALL_VELOCITY 500\nSEDIMENT_SIZE_CLASS_END\n",
       {"Value out of range for card: FALL_VELOCITY", "fall velocity (m/s)", at(7)}},
      {"water_salinity_huge", "WATER_SALINITY 1e30\n",
       {"Value out of range for card: WATER_SALINITY", "salinity (ppt)", at(5)}},
      {"output_interval_huge", "HYDRO_OUTPUT_INTERVAL 1e30 hrs\n",
       {"Value out of range for card: HYDRO_OUTPUT_INTERVAL", "output interval (sec)", at(5)}},
      {"statistics_negative", "FLOW_STATISTICS -5 1 0.5 hrs\n",
       {"Value out of range for card: FLOW_STATISTICS", "statistics time (sec)", at(5)}},
      {"atmospheric_pressure_zero", "ATMOSPHERIC_PRESSURE 0 mb\n",
       {"Value out of range for card: ATMOSPHERIC_PRESSURE", "atmospheric pressure (Pa)", at(5)}},
      {"rain_huge", "RAIN_VALUE 1e6\n", {"Value out of range for card: RAIN_VALUE", "rain rate (m/hr)", at(5)}},
      {"observation_increment_negative", "TIME_SERIES_INCREMENT -600\n",
       {"Value out of range for card: TIME_SERIES_INCREMENT", "observation increment (sec)", at(5)}},
      {"save_point_far", "SAVE_POINT_BEGIN\n  NAME p\n  COORDINATES 1e30 50\nSAVE_POINT_END\n",
       {"Value out of range for card: COORDINATES", "save point coordinate (m)", at(7)}},
      {"station_latitude_beyond_the_pole",
       "MET_STATION_BEGIN\n  NAME S\n  MET_FILE S\n  LATITUDE 95\nMET_STATION_END\n",
       {"Value out of range for card: LATITUDE", "latitude (deg)", at(8)}},
      {"station_wind_factor_huge",
       "MET_STATION_BEGIN\n  NAME S\n  MET_FILE S\n  WIND_FACTOR 1e30\nMET_STATION_END\n",
       {"Value out of range for card: WIND_FACTOR", "wind speed factor", at(8)}},
      {"dredge_interval_huge", "DREDGE_UPDATE_INTERVAL 1e30\n",
       {"Value out of range for card: DREDGE_UPDATE_INTERVAL", "dredge update interval (minutes)", at(5)}},
      {"dredge_trigger_depth_far_above_the_datum",
       dredge_op + "    TRIGGER_METHOD DEPTH\n    TRIGGER_DEPTH -2e5 m\n  DREDGE_END\nDREDGE_OPERATION_END\n",
       {"Value out of range for card: TRIGGER_DEPTH", "trigger depth, positive below the datum (m)", at(9)}},
      {"dredge_trigger_percent_huge",
       dredge_op + "    TRIGGER_METHOD PERCENT\n    TRIGGER_PERCENT 1e30\n  DREDGE_END\nDREDGE_OPERATION_END\n",
       {"Value out of range for card: TRIGGER_PERCENT", "trigger percentage", at(9)}},
  });
}

// Errors of the sediment blocks name the card and its line.
TEST(BadInputRowsMore, SedimentBlockErrorsNameTheCardAndItsLine) {
  run_cases("SedBlocks", {
      {"layer_number_zero", "BED_LAYER_BEGIN\n  LAYER 0\nBED_LAYER_END\n",
       {"Bed layer numbers begin at 1", "Card: LAYER 0", at(6)}},
      {"fraction_count_wrong",
       "SEDIMENT_SIZE_CLASS_DIAMETERS 2 0.2 0.4\nBED_LAYER_BEGIN\n  FRACTIONS 3 0.5 0.3 0.2\nBED_LAYER_END\n",
       {"Number of sediment classes is defined incorrectly", "The list gives 3 fractions for 2 size classes",
        "Card: FRACTIONS 3 0.5 0.3 0.2", at(7)}},
      {"class_without_size", "SEDIMENT_SIZE_CLASS_BEGIN\n  NAME fines\nSEDIMENT_SIZE_CLASS_END\n",
       {"No characteristic grain size specified for sediment size class", at(5),
        "Card: SEDIMENT_SIZE_CLASS_BEGIN: the class has no DIAMETER or DIAMETER_LIMITS card"}},
  });
}

// Inputs that were taken without a word: a TSD row count below 0 (0 has the
// rows counted), a curve after the points an XYS header counts, a grain size
// given twice, and words that merely begin like a formula's name. Each stops
// naming the file and its line, or the card and its line.
TEST(BadInputRowsMore, InputsTakenWithoutAWordStopNamingTheirLine) {
  const auto wse = [](const std::string& file) {
    return "BOUNDARY_BEGIN\n  CELLSTRING west.bid 1\n  WSE_BEGIN\n    WSE_CURVE " + file +
           "\n  WSE_END\nBOUNDARY_END\n";
  };
  const std::string sed = "CALC_SEDIMENT_TRANSPORT ON\n";  // line 5
  run_cases("Silent", {
      {"tsd_negative_row_count", wse("negative.tsd"),
       {"Problem reading header in TSD file:", "negative.tsd", "The number of rows must not be negative: -3",
        "at line           1"}},
      {"xys_second_curve", wse("second.xys"),
       {"Problem reading data in XYS file:", "second.xys", "\"XYS\" follows the 2 points that the header (line 1) counts",
        "at line           4"}},
      {"grain_sizes_repeated", sed + "MULTIPLE_GRAIN_SIZES 3 0.1 0.2 0.2\n",
       {"MULTIPLE_GRAIN_SIZES 3 0.1 0.2 0.2", "0.2 mm is given twice (values 2 and 3)", at(6)}},
      {"transport_formula_prefix", sed + "TRANSPORT_FORMULA SOULSBYX\n",
       {"Invalid value for card: TRANSPORT_FORMULA", "\"SOULSBYX\" is no formula's name", at(6)}},
      {"transport_model_prefix", sed + "SED_TRAN_FORMULATION WATER\n",
       {"SED_TRAN_FORMULATION \"WATER\" is not one of the words allowed", at(6)}},
      {"fall_velocity_formula_prefix", sed + "SEDIMENT_FALL_VELOCITY_FORMULA SOULSBYX\n",
       {"Unknown fall-velocity formula \"SOULSBYX\": SOULSBY or WU", at(6)}},
  });
}

// Depths and wind speeds no real case holds, in files: each stops naming the
// file and where in it.
TEST(BadInputRowsMore, FileValuesOutsideTheirRangeStopNamingTheFile) {
  const auto xmdf_grid = [](const std::string& file) {
    return "GRID_FILE " + file + "\nBATHYMETRY_DATASET " + file +
           " Grid/Datasets/Depth\nGRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n"
           "HYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\nEND_PARAMETERS\n";
  };
  const std::string utm =
      "GRID_FILE utm.cart\nHORIZONTAL_PROJECTION_BEGIN\nDATUM NAD83\nCOORDINATE_SYSTEM UTM\nZONE 15\n"
      "UNITS METERS\nHORIZONTAL_PROJECTION_END\nSTARTING_DATE_TIME 2015-01-01 00:00:00\n"
      "HYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n";
  run_cases("Files", {
      {"xmdf_grid_depth_nan", xmdf_grid("nan_grid.h5"),
       {"Value out of range in file: ", "nan_grid.h5", "Grid/Datasets/Depth, cell 3"}, true},
      {"xmdf_grid_depth_huge", xmdf_grid("huge_grid.h5"),
       {"Value out of range in file: ", "huge_grid.h5", "Grid/Datasets/Depth, cell 3", "depth within 100 km"}, true},
      {"single_file_wind_fast",
       "WIND_PRESSURE_SINGLE_FILE fast_single.txt\nWIND_PRESSURE_GRID_PARAM 3 3 300 -50 200 200\n"
       "WIND_PRESSURE_TIME_INCREMENT 1 hrs\n",
       {"Value out of range in file: ", "fast_single.txt", "wind speed", "single-file wind record ending, line 9"}},
      {"fleet_wind_fast",
       "STARTING_DATE_TIME 2015-01-01 00:00:00\nWIND_FLEET_FILE fast_fleet.txt\n"
       "WIND_PRESSURE_GRID_PARAM 3 3 300 -50 200 200\n",
       {"Value out of range in file: ", "fast_fleet.txt", "wind speed", "fleet wind speed, line 6"}},
      {"oceanweather_wind_fast", utm + "OCEANWEATHER_WIND_FILE fast_ow.win\nEND_PARAMETERS\n",
       {"Value out of range in file: ", "fast_ow.win", "wind speed", "Oceanweather wind record ending, line "},
       true},
      {"xmdf_grid_columns_wide", xmdf_grid("wide_grid.h5"),
       {"Value out of range in file: ", "wide_grid.h5", "cell width (m)", "CoordsI, value 1"}, true},
  });
}

// Coordinates that cannot be placed on the grid: the stop names what was
// converted and the block or card that gave it.
TEST(BadInputRowsMore, ProjectionStopsNameWhatTheyConvert) {
  const auto grid = [](const std::string& file, const std::string& datum, const std::string& system, int zone,
                       const std::string& units) {
    return "GRID_FILE " + file + "\nHORIZONTAL_PROJECTION_BEGIN\nDATUM " + datum + "\nCOORDINATE_SYSTEM " + system +
           "\nZONE " + std::to_string(zone) + "\nUNITS " + units +
           "\nHORIZONTAL_PROJECTION_END\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n";
  };
  const std::string station =  // lines 11-16 after a grid with its block
      "MET_STATION_BEGIN\n  NAME Pier\n  MET_FILE pier.txt\n  LATITUDE -33.9\n  LONGITUDE 93.2\nMET_STATION_END\n"
      "END_PARAMETERS\n";
  const std::string converting = "Converting: the latitude and longitude of met station Pier (block of line ";
  run_cases("Projections", {
      {"station_south_of_a_northern_utm_grid", grid("utm.cart", "NAD83", "UTM", 15, "METERS") + station,
       {"lies south of the equator", "AVERAGE_LATITUDE", converting + "11 of bad.vxcards)"}, true},
      {"station_south_of_a_northern_utm_grid_nad27", grid("utm.cart", "NAD27", "UTM", 15, "METERS") + station,
       {"lies south of the equator", converting + "11 of bad.vxcards)"}, true},
      {"station_on_local_coordinates", kBase + station,
       {"Cannot convert from", "LOCAL", converting + "5 of bad.vxcards)"}, true},
      {"state_plane_zone_unknown", grid("basin.cart", "NAD27", "STATE_PLANE", 3105, "METERS") + station,
       {"Unknown NAD27 State Plane zone: 3105", converting + "11 of bad.vxcards)"}, true},
      {"grid_in_feet", grid("basin.cart", "NAD83", "STATE_PLANE", 3104, "US_FEET") + "END_PARAMETERS\n",
       {"Input horizontal units must be meters", "STATE_PLANE zone 3104 in US_FEET", "Grid file: basin.cart"},
       true},
  });
}

}  // namespace
}  // namespace vrx::bad_rows_more
