// Rivers over dry land on meshes of parallelograms sheared off square, in
// whole runs of the program. Every face of such a mesh leans far off the
// line between its two centres, and the correction of a face's level
// difference for the centres' offsets along it outweighed the difference
// itself for any error in the cells' gradients: beside thin water the
// gradients stirred from one outer iteration to the next and the runs below
// were stopped as divergent. Each must now run to its end with its water
// kept.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "flow/channel_grids.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

// The cumulative error of a run's water balance, in per cent of the water
// moved (NaN where the run gives none).
double cumulative_water_error(const std::string& out) {
  const std::string key = "Cumulative Water Percent Mass Error:";
  const auto at = out.rfind(key);
  return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + key.size()));
}

// Each mesh written by tools/drying_cases.py (tests/data/sheared):
//   steps_shear28  the steady cascade (--steady shear 300 2 108690): a
//       river of 20 m^3/s spreading over six dry bed steps of 1 m down a
//       channel of 60 x 4 cells of 20 m to a level held at datum;
//       parallelograms of 27.9 degrees. At 300 s steps the thin sheet of
//       water on the first step stirred from one outer iteration to the
//       next; the run was stopped as divergent at its 15th step (0.03 h,
//       steps cut to 2.3 s).
//   banks_shear25  the banks channel (--banks shear 300 3.5 15): a river of
//       10 m^3/s rising over the two rows of banks (0.3 to 1.5 m above
//       datum) of a closed channel 2 m deep; parallelograms of 25.0
//       degrees. Stopped as divergent at 3.22 h at 300 s steps and at
//       2.13 h at 60 s steps, where the flood reaches the banks.
TEST(ShearedMeshes, RiversOverDryLandRunToTheirEnd) {
  struct Case {
    const char* mesh;
    const char* boundaries;  // the boundary blocks; the mesh is "case.2dm"
    const char* friction;
    int dt;
    double hours;
  };
  const char* steps =
      "BOUNDARY_BEGIN\n  NAME river\n  NODESTRING case.2dm 1\n  FLUX_BEGIN\n    FLUX_VALUE 20.0 m^3/s/boundary\n"
      "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  NAME sea\n  NODESTRING case.2dm 2\n  WSE_BEGIN\n"
      "    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\n";
  const char* banks =
      "BOUNDARY_BEGIN\n  NAME river\n  NODESTRING case.2dm 1\n  FLUX_BEGIN\n    FLUX_VALUE 10.0 m^3/s/boundary\n"
      "  FLUX_END\nBOUNDARY_END\n";
  const Case cases[] = {
      {"steps_shear28.2dm", steps, "MANNINGS_N_CONSTANT 0.02\n", 300, 2.0},
      {"banks_shear25.2dm", banks, "MANNINGS_N_CONSTANT 0.025\n", 300, 3.5},
      {"banks_shear25.2dm", banks, "MANNINGS_N_CONSTANT 0.025\n", 60, 2.5},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.mesh) + " at " + std::to_string(c.dt) + " s";
    SCOPED_TRACE(name);
    const std::string dir = make_temp_dir("sheared_" + std::to_string(c.dt) + "_" + c.mesh);
    std::filesystem::copy_file(std::string(VRX_TEST_DATA) + "/sheared/" + c.mesh, dir + "/case.2dm");
    write_file(dir + "/case.vxcards", "VRX_VERSION 5.0\nGRID_FILE case.2dm\nHYDRO_TIMESTEP " +
                                          std::to_string(c.dt) + " sec\nDURATION_RUN " + std::to_string(c.hours) +
                                          " hrs\nDURATION_RAMP 0 hrs\n" + c.friction + "WATER_BALANCE ON\n" +
                                          c.boundaries + "END_PARAMETERS\n");
    const auto r = run_case(dir, "case", 1);
    ASSERT_EQ(r.exit_code, 0) << tail(r.out);
    EXPECT_EQ(r.out.find("Model is divergent"), std::string::npos);
    EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos);
    EXPECT_GE(channel::steps_taken(r.out).size(), static_cast<std::size_t>(std::lround(c.hours * 3600.0 / c.dt)));
    EXPECT_LT(std::fabs(cumulative_water_error(r.out)), 1.0e-3) << tail(r.out);
    EXPECT_EQ(r.out.find("Water balance of step"), std::string::npos);
  }
}

}  // namespace
}  // namespace vrx::test
