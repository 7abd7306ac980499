// Runs of the program with structures, checked against the hydraulics of
// each kind: a broad-crested weir passing a channel's flow, a culvert
// draining one basin into another, a tide gate on its schedule, a rubble
// mound's Forchheimer head loss, vegetation drag over a reach, and the
// transport of salt through structures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "structures/struct_test_util.h"

namespace vrx {
namespace {

constexpr double kG = 9.81;

// A channel nx x ny of dx m cells, bed -2 m, with a flux boundary q_in
// (m^3/s) on its west column and a water level `tail` on its east column;
// `extra` holds the structure cards. Levels start at `up` west of column
// split and at `tail` east of it.
struct Channel {
  int nx = 15, ny = 10;
  double dx = 10.0, depth = 2.0;
  double q_in = 50.0, tail = -1.0, up = 0.44;
  int split = 6;
  double hours = 1.0, dt = 10.0;
  std::string extra;
  std::string manning = "0.02";
};

test::RunResult run_channel(const std::string& dir, const Channel& c, int threads = 1) {
  test::write_file(dir + "/chan.cart", test::cart_text(c.nx, c.ny, c.dx, [&](int, int) { return c.depth; }));
  test::write_boundary_h5(dir + "/chan_bnd.h5",
                          {{"Cellstrings/Cellstring (1)", test::column_ids(c.nx, c.ny, 0), {}, {}, false, false},
                           {"Cellstrings/Cellstring (2)", test::column_ids(c.nx, c.ny, c.nx - 1), {}, {}, false,
                            false}});
  std::vector<float> eta;
  for (int iy = 0; iy < c.ny; ++iy)
    for (int ix = 0; ix < c.nx; ++ix) eta.push_back(static_cast<float>(ix <= c.split ? c.up : c.tail));
  test::write_initial_levels(dir, eta);
  std::ostringstream s;
  s << "GRID_FILE chan.cart\nHYDRO_TIMESTEP " << c.dt << " sec\nDURATION_RUN " << c.hours
    << " hrs\nDURATION_RAMP 0.05 hrs\nMANNINGS_N_CONSTANT " << c.manning << "\n"
    << "INITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\n"
    << "TIME_LIST_1 1 " << c.hours << " " << c.hours << " 1.0\nWSE_OUT_TIMES_LIST 1\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING chan_bnd.h5 \"Cellstrings/Cellstring (1)\"\n  FLUX_BEGIN\n    FLUX_VALUE "
    << c.q_in << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING chan_bnd.h5 \"Cellstrings/Cellstring (2)\"\n  WSE_BEGIN\n    WSE_CONSTANT "
    << c.tail << "\n  WSE_END\nBOUNDARY_END\n"
    << c.extra << "END_PARAMETERS\n";
  test::write_file(dir + "/chan.vxcards", s.str());
  return test::run_case(dir, "chan", threads);
}

std::string tail_of(const std::string& out) { return out.substr(out.size() > 6000 ? out.size() - 6000 : 0); }

// The weir across column `col` of the channel, one cell per row.
std::string weir_block(const Channel& c, int col, double crest, double coef) {
  std::ostringstream s;
  s << "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS " << c.ny << "\n  CELLS";
  for (int id : test::column_ids(c.nx, c.ny, col)) s << " " << id;
  s << "\n  DISTRIBUTION_COEFFICIENT";
  for (int i = 0; i < c.ny; ++i) s << " 1.0";
  s << "\n  ORIENTATION 2\n  TYPE 1\n  FLOW_COEFFICIENT " << coef << " " << coef << "\n  CREST_ELEVATION " << crest
    << "\n  METH 1\nWEIR_END\n";
  return s.str();
}

// A free weir: the channel's 50 m^3/s pass it, and the water upstream stands
// at the head H of the broad-crested law q = C sqrt(g) H^1.5 over the crest.
TEST(StructureRuns, FreeWeirPassesTheChannelFlowAtItsHead) {
  const std::string dir = test::make_temp_dir("weir");
  Channel c;
  c.extra = weir_block(c, 6, 0.0, 0.544);
  const auto r = run_channel(dir, c);
  ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
  const auto rec = test::read_series(dir + "/fort.108");
  ASSERT_FALSE(rec.empty());
  EXPECT_NEAR(rec.back().q, 50.0, 0.5) << tail_of(r.out);
  const test::Solution s = test::read_solution(dir + "/chan_sol.h5", "Simulation/Water_Elevation");
  ASSERT_FALSE(s.times.empty());
  const double q = 50.0 / (c.ny * c.dx);
  const double H = std::pow(q / (0.544 * std::sqrt(kG)), 2.0 / 3.0);
  for (int iy = 0; iy < c.ny; ++iy)
    EXPECT_NEAR(s.at(s.times.size() - 1, 6 + c.nx * iy), H, 0.03 * H) << "row " << iy;
  std::printf("weir: Q %.3f m^3/s, upstream head %.4f m (law %.4f m)\n", rec.back().q,
              s.at(s.times.size() - 1, 6), H);
}

}  // namespace
}  // namespace vrx
