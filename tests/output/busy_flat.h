// The tidal flat (tidal_flat.h) with every kind of record a run writes:
// salinity, dredging (a source cut in the channel, its spoil placed up the
// flat), two weirs and two gates (one of each computed per cell and one
// from the face fluxes: the records fort.107, fort.207, fort.108 and
// fort.208), flow and salinity statistics, observation cells, save points,
// and a hot start every quarter hour.
#pragma once
#include <string>
#include <vector>

#include "output/tidal_flat.h"
#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {

inline std::string busy_flat_cards() {
  return "VRX_VERSION 5.0\nNUM_THREADS 1\nTIME_LIST_1 1 0 100 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
         "CALC_SALINITY ON\nSALINITY_IC 30\nSALT_OUT_TIMES_LIST 1\n"
         "FLOW_STATISTICS 0 1 0.25 hrs\nSALINITY_STATISTICS 0 1 0.25 hrs\nTIME_SERIES_INCREMENT 600\n"
         "ELEV_OBS_CELLS_BEGIN\n  5\n  17\nELEV_OBS_CELLS_END\n"
         "SAVE_POINT East 7 650.0 50.0 HYDRO\nHYDRO_OUTPUT_INTERVAL 0.25\n"
         "WEIR_BEGIN\n  NUMBER_WEIRS 2\n  NUM_CELL_WEIRS 2 1\n  CELLS 8 28 48\n  DISTRIBUTION_COEFFICIENT 1 1 1\n"
         "  ORIENTATION 2 2\n  TYPE 1 1\n  FLOW_COEFFICIENT 1 1 1 1\n  CREST_ELEVATION -0.3 -0.3\n  METH 1 2\n"
         "WEIR_END\n"
         "TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 2\n  NUM_CELL_TIDE_GATE 2 1\n  CELLS 12 32 52\n"
         "  DISTRIBUTION_COEFFICIENT 1 1 1\n  ORIENTATION 2 2\n  FLOW_COEFFICIENT 0.6 0.6 0.6 0.6\n"
         "  OPEN_HEIGHT 0.8 0.8\n  BOTTOM_ELEVATION -1.2 -1.2\n  METH 1 2\n  SCHEDULE_BEGIN\n"
         "    OPERATION_TYPE REG REG\n    NUM_CONTROL_ELEMENT 3 3\n"
         "    REG_START_TIME 0.1\n    REG_OPEN_FREQUENCY 0.4\n    REG_OPEN_DURATION 0.2\n"
         "    REG_START_TIME 0.2\n    REG_OPEN_FREQUENCY 0.5\n    REG_OPEN_DURATION 0.1\n"
         "  SCHEDULE_END\nTIDE_GATE_END\n"
         "DREDGE_UPDATE_INTERVAL 10\n"
         "DREDGE_OPERATION_BEGIN\n  NAME \"Channel cut\"\n  DREDGE_BEGIN\n"
         "    DEPTH_DATASET areas.h5 \"Datasets/Source\"\n    START_METHOD SHALLOW\n    DREDGE_RATE 8640\n"
         "    TRIGGER_METHOD DEPTH\n    TRIGGER_DEPTH 2.8 m\n    DISTRIBUTION SEQUENTIAL\n  DREDGE_END\n"
         "  PLACEMENT_BEGIN\n    AREA areas.h5 \"Datasets/Spoil\"\n    PLACEMENT_METHOD UNIFORM\n"
         "    DISTRIBUTION_PERCENTAGE 100\n  PLACEMENT_END\nDREDGE_OPERATION_END\n"
         "AUTO_HOT_START_INTERVAL 0.25\n";
}

// The whole control file, `cards` added after the fixture's: the open
// boundary's cell string comes from an XMDF file that gives its salinity.
inline std::string busy_flat_control(const std::string& cards) {
  std::string text = tidal_flat_cards();
  text.replace(text.find("flat.bid 1"), 10, "flat_bnd.h5 \"Cellstrings/Cellstring (1)\"");
  return text + busy_flat_cards() + cards + "END_PARAMETERS\n";
}

// A fresh folder with the run's files; `cards` added after the fixture's.
inline std::string busy_flat_run(const std::string& tag, const std::string& cards) {
  const std::string dir = tidal_flat_run(tag, "");
  write_file(dir + "/flat.vxcards", busy_flat_control(cards));
  const hid_t bnd = h5_create_xmdf(dir + "/flat_bnd.h5");
  const hid_t g = h5_group(bnd, "Cellstrings/Cellstring (1)");
  h5_ints(g, "Cells", {1, 21, 41});
  h5_floats(g, "Sal_Times", {0.0f, 1000.0f});
  h5_floats(g, "Salinity", {35.0f, 35.0f});
  H5Gclose(g);
  H5Fclose(bnd);
  // The source: columns 3 to 5 of the channel, dredged to 3 m; the spoil
  // area: column 10.
  std::vector<float> source(60, -999.0f), spoil(60, 0.0f);
  for (int j = 0; j < 3; ++j) {
    for (int i = 2; i <= 4; ++i) source[static_cast<std::size_t>(i + 20 * j)] = 3.0f;
    spoil[static_cast<std::size_t>(9 + 20 * j)] = 1.0f;
  }
  H5Fixture f(dir + "/areas.h5");
  f.dataset("Datasets/Source", 1, {0.0}, {source}, H5Fixture::DatasetOptions{});
  f.dataset("Datasets/Spoil", 1, {0.0}, {spoil}, H5Fixture::DatasetOptions{});
  return dir;
}

}  // namespace vrx::test
