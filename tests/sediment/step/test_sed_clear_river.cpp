// A channel fed by a river. With clear water: the sand the flow takes up
// near the river does not leave through the river's inflow face uncounted.
// With the river bringing sand at capacity: the report counts the sand the
// concentration equation passes through the open boundary faces, with the
// faces' discharges, and not the boundary cells' u h, which at an inflow
// face falls short of the river's discharge. In both, the run's own
// cumulative sediment balance closes, with the channel bare and with a sill
// or a hump in it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace clear_river_tests {

// The cumulative line of a channel run's last report: storage, net efflux,
// erosion, deposition, balance, % error.
struct Cumulative {
  double storage = 0.0, efflux = 0.0, erosion = 0.0, deposition = 0.0, balance = 0.0;
  // Deposition - erosion + |storage| + |efflux|: the sand moved.
  double moved() const { return deposition - erosion + std::fabs(storage) + std::fabs(efflux); }
};

// Runs a channel of nx x ny cells of dx m (depth(ix, iy)) with a flow-rate
// boundary on the west column and the level held at 0 on the east column,
// and returns its last cumulative balance line.
Cumulative run_channel(const std::string& tag, int nx, int ny, double dx,
                       const std::function<double(int, int)>& depth, const std::string& cards) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/chan.cart", test::cart_text(nx, ny, dx, depth));
  test::write_file(dir + "/chan.bid",
                   test::bid_text({test::column_ids(nx, ny, 0), test::column_ids(nx, ny, nx - 1)}));
  test::write_file(dir + "/chan.vxcards", "GRID_FILE chan.cart\n" + cards +
                                              "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\n"
                                              "GLOBAL_SEDIMENT_BALANCE ON\nEND_PARAMETERS\n");
  const test::RunResult r = test::run_case(dir, "chan", 1);
  EXPECT_EQ(r.exit_code, 0) << tag << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  std::string last;
  for (const std::string& line : test::lines_of(r.out))
    if (line.rfind(" Cumulative    ", 0) == 0) last = line;
  EXPECT_EQ(last.size(), 75u) << tag;
  if (last.size() != 75u) return {};
  const auto field = [&](int f) { return std::stod(last.substr(std::size_t(15 + 10 * f), 10)); };
  return {field(0), field(1), field(2), field(3), field(4)};
}

std::string boundaries(double discharge) {
  return "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE " + std::to_string(discharge) +
         " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n"
         "    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\n";
}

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
    const Cumulative b = run_channel(
        std::string("clear_river_") + c.tag, nx, ny, 20.0, [&](int ix, int) { return ix == c.sill ? 1.0 : 2.0; },
        "HYDRO_TIMESTEP 30 sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0.1 hrs\nMANNINGS_N_CONSTANT 0.02\n"
        "STARTING_DATE_TIME 2015-01-01 00:00:00\nSEDIMENT_INFLOW_BC CLEAR_WATER\n" +
            boundaries(20.0));
    const double erosion = -b.erosion;
    EXPECT_GT(erosion, 1e-3) << c.tag;  // the clear water took sand up
    EXPECT_LT(std::fabs(b.balance), 1e-5 * erosion) << c.tag;
    std::printf("clear-water river, %s: eroded %.3e m^3, out at the east %.3e m^3, balance %.2e m^3 (%.1e of the "
                "erosion)\n",
                c.tag, erosion, b.efflux, b.balance, std::fabs(b.balance) / erosion);
  }
}

// 12 x 2 cells of 50 m, 2 m deep (the hump: columns 4 to 7, 1.4 m deep);
// 200 m^3/s from the west bringing sand at capacity, the level held at 0 at
// the east; 0.2 mm sand, 60 s steps, 12 minutes. The cells' u h at the
// inflow face is a few per cent short of the face's discharge: counted with it,
// the balance was off by 0.2 to 0.7 % of the sand moved.
TEST(RiverAtCapacity, BalanceCountsWhatTheBoundaryFacesPass) {
  const int nx = 12, ny = 2;
  struct Case {
    const char* tag;
    int hump0, hump1;  // columns of the hump (none: hump0 > hump1)
  };
  for (const Case c : {Case{"bare", 1, 0}, Case{"hump", 4, 7}}) {
    const Cumulative b = run_channel(
        std::string("river_capacity_") + c.tag, nx, ny, 50.0,
        [&](int ix, int) { return ix >= c.hump0 && ix <= c.hump1 ? 1.4 : 2.0; },
        "HYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.2 hrs\nDURATION_RAMP 0.1 hrs\nMANNINGS_N_CONSTANT 0.025\n" +
            boundaries(200.0));
    EXPECT_GT(b.moved(), 10.0) << c.tag;
    EXPECT_LT(std::fabs(b.balance), 1e-5 * b.moved()) << c.tag;
    std::printf("river at capacity, %s: sand moved %.3e m^3, net efflux %.3e m^3, balance %.2e m^3 (%.1e of it)\n",
                c.tag, b.moved(), b.efflux, b.balance, std::fabs(b.balance) / b.moved());
  }
}

}  // namespace clear_river_tests
}  // namespace vrx
