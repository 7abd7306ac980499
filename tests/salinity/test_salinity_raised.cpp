// A closed basin wet everywhere and salty takes a fresh river: raised
// 1,000 m above its datum (bed and levels alike) it keeps the river's water
// and its salt as at the datum. Its levels held above the datum in 4 bytes,
// a step's rise was rounded to 60 micrometres, and the basin lost its river
// and a fifth of its salt with exit 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "salinity/sal_test_util.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace salinity_raised {

// The model's gravity, a 4-byte 9.81: its levels are kinematic pressures.
constexpr double kG = static_cast<double>(9.81f);

// 20 x 4 cells of 50 m, 2 m deep at 35 ppt; a river of 2 m^3/s (0 ppt) on
// the west side for an hour at 300 s steps.
TEST(SalinityRaised, WetSaltyBasinKeepsItsWaterAndSalt) {
  const std::string dir = make_temp_dir("raised_basin");
  constexpr int nx = 20, ny = 4;
  constexpr double dx = 50.0, depth = 2.0, river = 2.0, hours = 1.0;
  write_boundary_h5(dir + "/river.h5", {{"Cellstrings/River", column_ids(nx, ny, 0), {0.0f, 24.0f}, {0.0f, 0.0f}}});
  const double start = nx * ny * dx * dx * depth, brought = river * hours * 3600.0;
  double salt0 = 0.0;
  for (double raise : {0.0, 1000.0}) {
    const std::string name = "r" + std::to_string(static_cast<int>(raise));
    write_file(dir + "/" + name + ".cart", cart_text(nx, ny, dx, depth - raise));
    {
      H5Fixture f(dir + "/" + name + "_ic.h5");
      f.dataset("Datasets/Water_Elevation", 1, {0.0}, {std::vector<float>(nx * ny, static_cast<float>(raise))}, {});
      f.dataset("Datasets/Current_Velocity", 2, {0.0}, {std::vector<float>(2 * nx * ny, 0.0f)}, {});
      f.dataset("Datasets/Salinity", 1, {0.0}, {std::vector<float>(nx * ny, 35.0f)}, {});
    }
    std::ostringstream c;
    c << "GRID_FILE " << name << ".cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN " << hours
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\nINITIAL_STARTUP_FILE " << name
      << "_ic.h5\nCALC_SALINITY ON\nSALINITY_IC_DATASET " << name
      << "_ic.h5 \"Datasets/Salinity\"\nHOT_START_TIME " << hours << " hrs\nHOT_START_OUTPUT_FILE "
      << name << "_hs.h5\nBOUNDARY_BEGIN\n  CELLSTRING river.h5 \"Cellstrings/River\"\n  FLUX_BEGIN\n    FLUX_VALUE "
      << river << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
    write_file(dir + "/" + name + ".vxcards", c.str());
    const RunResult r = run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 2500 ? r.out.size() - 2500 : 0);
    const std::string hs = dir + "/" + name + "_hs.h5";
    std::vector<double> p8 = restart_array<double>(hs, "Restart/Level/p8");
    std::vector<double> datum = restart_array<double>(hs, "Restart/Level/datum");
    if (p8.empty()) {
      // A file without the 8-byte levels: its 4-byte ones.
      for (float p : restart_array<float>(hs, "Restart/Flow/p")) p8.push_back(p);
      datum.assign(1, 0.0);
    }
    const std::vector<float> sal = restart_array<float>(hs, "Restart/Salinity/sal");
    ASSERT_GE(p8.size(), static_cast<std::size_t>(nx * ny)) << name;
    ASSERT_EQ(datum.size(), 1u) << name;
    ASSERT_GE(sal.size(), static_cast<std::size_t>(nx * ny)) << name;
    double water = 0.0, salt = 0.0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(nx * ny); ++k) {
      const double h = p8[k] / kG + datum[0] - (raise - depth);
      water += dx * dx * h;
      salt += dx * dx * h * sal[k];
    }
    std::printf("salty basin raised %g m: %.6f of %.0f m^3 brought held, salt %.9e\n", raise, water - start, brought,
                salt);
    EXPECT_NEAR(water - start, brought, 1.0e-6 * brought) << name;
    EXPECT_GT(salt, 0.99 * 35.0 * start) << name;
    if (raise == 0.0) salt0 = salt;
    else EXPECT_NEAR(salt, salt0, 1.0e-6 * salt0) << name;
  }
}

}  // namespace salinity_raised
}  // namespace vrx::test
