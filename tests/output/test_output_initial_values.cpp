// An initial-condition file with a value that is not a finite number (NaN
// or infinite) in any field stops the run, naming the file and the
// dataset, instead of carrying the value through every step; so does a
// water level beyond any that water can stand at.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <string>

#include "output/tidal_flat.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

TEST(InitialConditionValues, NonFiniteValueInAnyFieldStopsTheRun) {
  const std::string cards =
      "NUM_THREADS 1\nCALC_SALINITY ON\nSALINITY_IC 30\nSALT_OUT_TIMES_LIST 1\nTIME_LIST_1 1 0 1 0.25\n"
      "WSE_OUT_TIMES_LIST 1\n";
  // The tidal flat, its boundary in an XMDF cell string carrying sea water.
  auto make = [&cards](const std::string& tag, const std::string& more) {
    const std::string dir = test::tidal_flat_run(tag, "");
    std::string text = test::tidal_flat_cards();
    const std::string bid = "CELLSTRING flat.bid 1";
    text.replace(text.find(bid), bid.size(), "CELLSTRING flat_bnd.h5 \"Cellstrings/Cellstring (1)\"");
    test::write_file(dir + "/flat.vxcards", text + cards + more + "END_PARAMETERS\n");
    const hid_t f = test::h5_create_xmdf(dir + "/flat_bnd.h5");
    const hid_t g = test::h5_group(f, "Cellstrings/Cellstring (1)");
    test::h5_ints(g, "Cells", {1, 21, 41});
    test::h5_floats(g, "Sal_Times", {0.0f, 1000.0f});
    test::h5_floats(g, "Salinity", {30.0f, 30.0f});
    H5Gclose(g);
    H5Fclose(f);
    return dir;
  };
  const std::string src = make("ic_src", "DURATION_RUN 0.25 hrs\nHOT_START_TIME 0.25 hrs\n");
  ASSERT_EQ(test::run_flat(src).exit_code, 0);
  struct Case {
    const char* dataset;
    const char* value;
    const char* expected = "Initial condition value that is not a finite number";
  };
  // A level no water can stand at (1e30 m) is refused like a NaN.
  for (const Case& c : {Case{"Salinity", "np.nan"}, Case{"Water_Elevation", "np.inf"},
                        Case{"Water_Pressure", "np.nan"}, Case{"Current_Velocity", "-np.inf"},
                        Case{"Wet", "np.nan"}, Case{"Flux2", "np.inf"},
                        Case{"Water_Elevation", "1e30", "Initial water level beyond 10 km from the datum"}}) {
    const std::string dir = make("ic_bad", "DURATION_RUN 0.5 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n");
    ASSERT_EQ(test::run_command("cp " + src + "/Hot_Start.h5 " + dir + "/").exit_code, 0);
    test::write_file(dir + "/spoil.py", std::string(R"(
import h5py, numpy as np
v = h5py.File('Hot_Start.h5', 'r+')['Datasets/)") + c.dataset + R"(/Values']
a = v[()]
a[-1].reshape(a.shape[1], -1)[7, 0] = )" + c.value + R"(
v[...] = a
print('SPOILT')
)");
    ASSERT_NE(test::run_command("/usr/bin/python3 spoil.py 2>&1", dir).out.find("SPOILT"), std::string::npos);
    const auto r = test::run_flat(dir);
    EXPECT_EQ(r.exit_code, 1) << c.dataset << "\n" << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("File: Hot_Start.h5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Cell 8"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Dataset: Datasets/" + std::string(c.dataset)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("START OF SIMULATION"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vrx
