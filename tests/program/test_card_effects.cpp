// Cards that name where other cards read: the model-parameter file is the
// default file of every dataset card that gives only a path.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <regex>
#include <string>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

#ifdef VRX2D_EXE

const char* kBasin =
    "GRID_TYPE REGULAR\nGRID_ORIGIN_X 0.0 m\nGRID_ORIGIN_Y 0.0 m\n"
    "GRID_NUMBER_CELLS_X 2\nGRID_NUMBER_CELLS_Y 2\n"
    "GRID_RESOLUTION_X 20.0 m\nGRID_RESOLUTION_Y 20.0 m\n"
    "GRID_DEPTHS_BEGIN\n5.0\n5.0\n5.0\n5.0\nGRID_DEPTHS_END\n";

// The cell latitudes "Lats" of a group "Geo", mean 40 degrees.
void write_lats(const std::string& file) {
  hid_t f = test::h5_create_xmdf(file);
  hid_t g = test::h5_group(f, "Geo");
  test::h5_floats(g, "Lats", {38.0f, 39.0f, 41.0f, 42.0f});
  H5Gclose(g);
  H5Fclose(f);
}

// CELL_LATITUDES with only a dataset path reads the latitudes from the file
// a PARAMS_FILE card named before it (without a directory: the control
// file's); without that card from "<control file>_mp.h5". The summary shows
// their mean as the average latitude.
TEST(CardEffects, ADatasetCardWithOnlyAPathReadsTheParamsFile) {
  struct Case {
    const char* cards;
    const char* lats_file;  // where the latitudes are written
    bool read;
  };
  const Case cases[] = {
      {"PARAMS_FILE geo.h5\nCELL_LATITUDES Geo/Lats\n", "geo.h5", true},
      {"CELL_LATITUDES Geo/Lats\n", "m_mp.h5", true},
      {"CELL_LATITUDES Geo/Lats\n", "geo.h5", false},
      // a file named by the dataset card itself wins
      {"PARAMS_FILE other.h5\nCELL_LATITUDES geo.h5 Geo/Lats\n", "geo.h5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cards);
    const std::string dir = test::make_temp_dir("params_file");
    test::write_file(dir + "/basin.cart", kBasin);
    write_lats(dir + "/" + c.lats_file);
    test::write_file(dir + "/m.vxcards", std::string("GRID_FILE basin.cart\nHYDRO_TIMESTEP 600 sec\n"
                                                     "DURATION_RUN 1.0 hrs\nAVERAGE_LATITUDE 10.0\n") +
                                             c.cards + "END_PARAMETERS\n");
    const auto r = test::run_command("OMP_NUM_THREADS=1 " + std::string(VRX2D_EXE) + " m.vxcards", dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::regex lat(c.read ? "Average Latitude: +40\\.000 deg" : "Average Latitude: +10\\.000 deg");
    EXPECT_TRUE(std::regex_search(r.out, lat)) << r.out;
    EXPECT_EQ(r.out.find("Could not read cell latitudes") == std::string::npos, c.read) << r.out;
    if (!c.read) {
      EXPECT_NE(r.out.find("File: m_mp.h5"), std::string::npos) << r.out;
    }
  }
}

#endif  // VRX2D_EXE

}  // namespace
}  // namespace vrx
