// A channel fed by a clear-water river: the sand the flow takes up near the
// river does not leave through the river's inflow face uncounted. The run's
// own cumulative sediment balance closes, with the channel bare and with a
// sill just downstream of the river, where the water carries the most sand
// next to the inflow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace clear_river_tests {

// 25 x 3 cells of 20 m, 2 m deep (the sill: column 1, 1 m deep); 20 m^3/s
// of clear water from the west, the level held at 0 at the east; 0.2 mm
// sand, one hour.
TEST(ClearWaterRiver, InflowFacePassesNoSandOut) {
  const int nx = 25, ny = 3;
  struct Case {
    const char* tag;
    int sill;  // column of the sill, -1: none
  };
  for (const Case c : {Case{"bare", -1}, Case{"sill", 1}}) {
    const std::string dir = test::make_temp_dir(std::string("clear_river_") + c.tag);
    test::write_file(dir + "/chan.cart",
                     test::cart_text(nx, ny, 20.0, [&](int ix, int) { return ix == c.sill ? 1.0 : 2.0; }));
    test::write_file(dir + "/chan.bid",
                     test::bid_text({test::column_ids(nx, ny, 0), test::column_ids(nx, ny, nx - 1)}));
    test::write_file(dir + "/chan.vxcards",
                     "GRID_FILE chan.cart\nHYDRO_TIMESTEP 30 sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0.1 hrs\n"
                     "MANNINGS_N_CONSTANT 0.02\nSTARTING_DATE_TIME 2015-01-01 00:00:00\n"
                     "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\nSEDIMENT_INFLOW_BC CLEAR_WATER\n"
                     "GLOBAL_SEDIMENT_BALANCE ON\n"
                     "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 20.0 m^3/s/boundary\n"
                     "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n"
                     "    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n");
    const test::RunResult r = test::run_case(dir, "chan", 1);
    ASSERT_EQ(r.exit_code, 0) << c.tag << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    // The last cumulative line: storage, net efflux, erosion, deposition,
    // balance, % error.
    std::string last;
    for (const std::string& line : test::lines_of(r.out))
      if (line.rfind(" Cumulative    ", 0) == 0) last = line;
    ASSERT_EQ(last.size(), 75u) << c.tag;
    const auto field = [&](int f) { return std::stod(last.substr(std::size_t(15 + 10 * f), 10)); };
    const double erosion = -field(2), balance = field(4);
    EXPECT_GT(erosion, 1e-3) << c.tag;  // the clear water took sand up
    EXPECT_LT(std::fabs(balance), 1e-5 * erosion) << c.tag;
    std::printf("clear-water river, %s: eroded %.3e m^3, out at the east %.3e m^3, balance %.2e m^3 (%.1e of the "
                "erosion)\n",
                c.tag, erosion, field(1), balance, std::fabs(balance) / erosion);
  }
}

}  // namespace clear_river_tests
}  // namespace vrx
