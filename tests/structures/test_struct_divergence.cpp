// A run that diverges names what lies near the cell it reports, so that a
// user knows where to look: a structure, an open boundary, a wet/dry front.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "salinity/sal_test_util.h"

namespace vrx {
namespace {

// An 8 x 3 channel of 10 m cells, 2 m deep, with 30 m^3/s from its west
// column (cells 1 9 17); residual limits no step can meet and a fixed step
// make the first step fail. `dry` cells stand above the water.
test::RunResult diverge(const std::string& tag, const std::string& extra, const std::vector<int>& dry) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/c.cart", test::cart_text(8, 3, 10.0, [&](int ix, int iy) {
                     const int id = ix + 1 + 8 * iy;
                     for (int d : dry)
                       if (d == id) return -0.5;
                     return 2.0;
                   }));
  test::write_file(dir + "/c.bid", test::bid_text({{1, 9, 17}}));
  test::write_file(dir + "/c.vxcards",
                   "GRID_FILE c.cart\nHYDRO_TIMESTEP 10 sec\nDURATION_RUN 0.1 hrs\nDURATION_RAMP 0.0 hrs\n"
                   "VARIABLE_TIMESTEP OFF\nHYDRO_MAX_ITERATIONS 6\nPRESSURE_MAX_RESIDUAL 1e-20\n"
                   "PRESSURE_TARGET_RESIDUAL 1e-20\nPRESSURE_MIN_RESIDUAL 1e-20\nVELOCITY_MAX_RESIDUAL 1e-20\n"
                   "VELOCITY_TARGET_RESIDUAL 1e-20\nVELOCITY_MIN_RESIDUAL 1e-20\n"
                   "BOUNDARY_BEGIN\n  CELLSTRING c.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 30.0 m^3/s/boundary\n"
                   "  FLUX_END\nBOUNDARY_END\n" +
                       extra + "END_PARAMETERS\n");
  return test::run_command("OMP_NUM_THREADS=1 " + std::string(VRX2D_EXE) + " c.vxcards", dir);
}

TEST(StructureDivergence, TheReportNamesWhatIsNearItsCell) {
  struct Case {
    const char* tag;
    std::string extra;
    std::vector<int> dry;
    std::string near;  // the "Near cell" line, a regular expression
  } cases[] = {
      // A weir across column 2: the fastest cell lies within two cells of it.
      {"div_weir", "WEIR 1 3 2 10 18 1 1 1 2 1 0.5 0.5 -1.0 1\n", {},
       R"(  Near cell [0-9]+: weir 1 \(cell (2|10|18), [0-2] cells? away\))"},
      // Without it, the inflow's own cells.
      {"div_inflow", "", {}, R"(  Near cell [0-9]+: flux boundary 1 of c\.bid \(cell (1|9|17), [0-2] cells? away\))"},
      // A dry cell beside the inflow: a wet/dry front.
      {"div_front", "", {3}, R"(  Near cell [0-9]+: .*a wet/dry front \(dry cell 3, [0-2] cells? away\))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const auto r = diverge(c.tag, c.extra, c.dry);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: Model is divergent"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.near))) << r.out.substr(r.out.size() > 1200 ? r.out.size() - 1200 : 0);
  }
}

}  // namespace
}  // namespace vrx
