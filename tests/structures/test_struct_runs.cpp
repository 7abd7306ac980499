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
  float sal = -1.0f;  // salinity of both boundaries' series and at the start (none when negative)
};

test::BoundaryGroup bnd_group(int k, std::vector<int> cells, float sal) {
  test::BoundaryGroup b{"Cellstrings/Cellstring (" + std::to_string(k) + ")", std::move(cells), {}, {}, false, false};
  if (sal >= 0.0f) {
    b.times = {0.0f, 1000.0f};
    b.sals = {sal, sal};
    b.has_times = b.has_sal = true;
  }
  return b;
}

test::RunResult run_channel(const std::string& dir, const Channel& c, int threads = 1) {
  test::write_file(dir + "/chan.cart", test::cart_text(c.nx, c.ny, c.dx, [&](int, int) { return c.depth; }));
  test::write_boundary_h5(dir + "/chan_bnd.h5", {bnd_group(1, test::column_ids(c.nx, c.ny, 0), c.sal),
                                                 bnd_group(2, test::column_ids(c.nx, c.ny, c.nx - 1), c.sal)});
  std::vector<float> eta;
  for (int iy = 0; iy < c.ny; ++iy)
    for (int ix = 0; ix < c.nx; ++ix) eta.push_back(static_cast<float>(ix <= c.split ? c.up : c.tail));
  test::write_initial_levels(dir, eta, c.sal >= 0.0f ? std::vector<float>(eta.size(), c.sal) : std::vector<float>{});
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

// A drowned weir: with tail water over the crest the discharge follows
// C sqrt(g) H^1.5 (1 - exp(-8.5 D / H)) at the levels on its two sides.
TEST(StructureRuns, DrownedWeirFollowsItsSubmergenceLaw) {
  const std::string dir = test::make_temp_dir("weir_drowned");
  Channel c;
  c.tail = 0.4;
  c.up = 0.5;
  c.extra = weir_block(c, 6, 0.0, 0.544);
  const auto r = run_channel(dir, c);
  ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
  const auto rec = test::read_series(dir + "/fort.108");
  ASSERT_FALSE(rec.empty());
  const test::Solution s = test::read_solution(dir + "/chan_sol.h5", "Simulation/Water_Elevation");
  ASSERT_FALSE(s.times.empty());
  double law = 0.0;
  for (int iy = 0; iy < c.ny; ++iy) {
    const double up = s.at(s.times.size() - 1, 6 + c.nx * iy), down = s.at(s.times.size() - 1, 8 + c.nx * iy);
    const double H = up, D = up - down;
    law += 0.544 * std::sqrt(kG) * std::pow(H, 1.5) * (1.0 - std::exp(-8.5 * D / H)) * c.dx;
  }
  EXPECT_NEAR(rec.back().q, law, 0.02 * law);
  EXPECT_NEAR(rec.back().q, 50.0, 0.5);
  std::printf("drowned weir: Q %.3f m^3/s, law at the written levels %.3f\n", rec.back().q, law);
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

// Two 10 x 10 basins of 10 m cells west and east of a dry strip, each held
// at its level by a water-level boundary on its outer column, joined by the
// culvert of `block` from cell (9, 5) (bay) to cell (11, 5) (sea).
struct Basins {
  double west = 1.0, east = 0.5, depth = 1.0, hours = 0.5, dt = 10.0, ramp = 0.01;
  double strip_depth = -5.0;       // the strip between the basins (dry land above datum)
  bool west_boundary = true, east_boundary = true;  // false: that basin is closed
  std::string west_wse;            // the west boundary's WSE cards (default: WSE_CONSTANT west)
  std::string output = "";         // output time list (default: the end of the run)
  std::string block;
  std::string extra;               // further cards
  float sal = -1.0f;               // salinity of the boundaries' series (none when negative)
  std::vector<float> sal0;         // salinity at the start (full cells), when given
};
constexpr int kBasinNx = 21, kBasinNy = 10, kBay = 9 + 1 + kBasinNx * 5, kSea = 11 + 1 + kBasinNx * 5;

test::RunResult run_basins(const std::string& dir, const Basins& b) {
  test::write_file(dir + "/basins.cart", test::cart_text(kBasinNx, kBasinNy, 10.0, [&](int ix, int) {
                     return ix == 10 ? b.strip_depth : b.depth;
                   }));
  test::write_boundary_h5(dir + "/basins_bnd.h5",
                          {bnd_group(1, test::column_ids(kBasinNx, kBasinNy, 0), b.sal),
                           bnd_group(2, test::column_ids(kBasinNx, kBasinNy, kBasinNx - 1), b.sal)});
  std::vector<float> eta;
  for (int iy = 0; iy < kBasinNy; ++iy)
    for (int ix = 0; ix < kBasinNx; ++ix)
      eta.push_back(static_cast<float>(ix < 10 ? b.west : ix > 10 ? b.east : (b.strip_depth > 0.0 ? std::min(b.west, b.east) : -b.strip_depth)));
  test::write_initial_levels(dir, eta, b.sal0);
  std::ostringstream s;
  s << "GRID_FILE basins.cart\nHYDRO_TIMESTEP " << b.dt << " sec\nDURATION_RUN " << b.hours
    << " hrs\nDURATION_RAMP " << b.ramp << " hrs\nMANNINGS_N_CONSTANT 0.02\nSTARTING_DATE_TIME 2015-01-01 00:00:00\n"
    << "INITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\n";
  if (b.output.empty()) s << "TIME_LIST_1 1 " << b.hours << " " << b.hours << " 1.0\n";
  else s << b.output;
  s << "WSE_OUT_TIMES_LIST 1\n";
  s << b.extra;
  for (int k = 1; k <= 2; ++k) {
    if ((k == 1 && !b.west_boundary) || (k == 2 && !b.east_boundary)) continue;
    s << "BOUNDARY_BEGIN\n  CELLSTRING basins_bnd.h5 \"Cellstrings/Cellstring (" << k << ")\"\n";
    if (k == 1 && !b.west_wse.empty()) s << b.west_wse;
    else s << "  WSE_BEGIN\n    WSE_CONSTANT " << (k == 1 ? b.west : b.east) << "\n  WSE_END\n";
    s << "BOUNDARY_END\n";
  }
  s << b.block << "END_PARAMETERS\n";
  test::write_file(dir + "/basins.vxcards", s.str());
  return test::run_case(dir, "basins");
}

std::string box_culvert(const std::string& extra = "") {
  return "CULVERT_BEGIN\n  NUMBER_CULVERTS 1\n  CELLS " + std::to_string(kBay) + " " + std::to_string(kSea) +
         "\n  WIDTH 2.0\n  HEIGHT 1.0\n  LENGTH 20.0\n  INVERT_ELEVATIONS -3 -3\n  OUTFLOW_ANGLES 0 180\n" + extra +
         "CULVERT_END\n";
}

// Full flow: Q = A sqrt(2 g (level difference) / K) with K = 0.5 + 0.5 +
// 0.25 f L / R = 1.6, at the levels of the two end cells.
TEST(StructureRuns, CulvertDrainsOneBasinIntoTheOther) {
  const std::string dir = test::make_temp_dir("culvert");
  Basins b;
  b.block = box_culvert();
  const auto r = run_basins(dir, b);
  ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
  const auto q = test::culvert_flows(r.out, 1);
  ASSERT_FALSE(q.empty()) << tail_of(r.out);
  const test::Solution s = test::read_solution(dir + "/basins_sol.h5", "Simulation/Water_Elevation");
  ASSERT_FALSE(s.times.empty());
  const double d = s.at(s.times.size() - 1, kBay) - s.at(s.times.size() - 1, kSea);
  const double law = 2.0 * std::sqrt(2.0 * kG * d / 1.6);
  EXPECT_NEAR(q.back(), law, 0.02 * law);
  EXPECT_NEAR(q.back(), 4.952, 0.05 * 4.952);
  std::printf("culvert, full flow: Q %.4f m^3/s, law at the end cells %.4f (levels %.4f)\n", q.back(), law, d);
}

// Tail water below the outlet invert, 0.9 m over the inlet invert: the
// barrel runs at the critical discharge W sqrt(g) (2 H / 3)^1.5.
TEST(StructureRuns, CulvertWithAFreeOutletRunsCritical) {
  const std::string dir = test::make_temp_dir("culvert_crit");
  Basins b;
  b.west = -2.1;
  b.east = -3.5;
  b.depth = 5.0;
  b.block = box_culvert();
  const auto r = run_basins(dir, b);
  ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
  const auto q = test::culvert_flows(r.out, 1);
  ASSERT_FALSE(q.empty());
  const test::Solution s = test::read_solution(dir + "/basins_sol.h5", "Simulation/Water_Elevation");
  ASSERT_FALSE(s.times.empty());
  const double H = s.at(s.times.size() - 1, kBay) + 3.0;
  const double law = 2.0 * std::sqrt(kG) * std::pow(0.6666 * H, 1.5);
  EXPECT_NEAR(q.back(), law, 0.02 * law);
  EXPECT_NEAR(q.back(), 2.911, 0.05 * 2.911);
  std::printf("culvert, critical: Q %.4f m^3/s, law %.4f (head %.4f m)\n", q.back(), law, H);
}

// A flap gate stops the flow from the sea end to the bay end: the sea basin
// stands higher and every step's line shows 0.
TEST(StructureRuns, CulvertFlapGateStopsReverseFlow) {
  const std::string dir = test::make_temp_dir("culvert_flap");
  Basins b;
  b.west = 0.5;
  b.east = 1.0;
  b.hours = 0.1;
  b.block = box_culvert("  FLAP_GATE ON\n");
  const auto r = run_basins(dir, b);
  ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
  std::istringstream in(r.out);
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.rfind("   Culvert ", 0) == 0) {
      EXPECT_EQ(line, "   Culvert    1 Flow     0.00000 m^3/s");
      ++n;
    }
  EXPECT_EQ(n, 36);
}

// A METH 1 tide gate across the strip (sill -3 m, opening 1 m, coefficient
// 0.6) on the given schedule block.
std::string gate_block(const std::string& schedule, int meth = 1) {
  std::ostringstream s;
  s << "TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 1\n  NUM_CELL_TIDE_GATE " << kBasinNy << "\n  CELLS";
  for (int id : test::column_ids(kBasinNx, kBasinNy, 10)) s << " " << id;
  s << "\n  DISTRIBUTION_COEFFICIENT";
  for (int i = 0; i < kBasinNy; ++i) s << " 1.0";
  s << "\n  ORIENTATION 2\n  FLOW_COEFFICIENT 0.6 0.6\n  OPEN_HEIGHT 1.0\n  BOTTOM_ELEVATION -3.0\n  METH " << meth
    << "\n" << schedule << "TIDE_GATE_END\n";
  return s.str();
}

// An open gate between levels 1.0 and 0.8 m passes the orifice discharge
// C a sqrt(2 g (level difference)) per metre of gate.
TEST(StructureRuns, TideGatePassesTheOrificeDischarge) {
  const std::string dir = test::make_temp_dir("gate");
  Basins b;
  b.west = 1.0;
  b.east = 0.8;
  b.depth = 5.0;
  b.strip_depth = 5.0;
  b.block = gate_block("  SCHEDULE_BEGIN\n    OPERATION_TYPE OPEN\n    NUM_CONTROL_ELEMENT 0\n  SCHEDULE_END\n");
  const auto r = run_basins(dir, b);
  ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
  const auto rec = test::read_series(dir + "/fort.107");
  ASSERT_FALSE(rec.empty());
  const test::Solution s = test::read_solution(dir + "/basins_sol.h5", "Simulation/Water_Elevation");
  ASSERT_FALSE(s.times.empty());
  double law = 0.0;
  for (int iy = 0; iy < kBasinNy; ++iy) {
    const int w = 9 + 1 + kBasinNx * iy;
    const double d = s.at(s.times.size() - 1, w) - s.at(s.times.size() - 1, w + 2);
    law += 0.6 * 1.0 * std::sqrt(2.0 * kG * d) * 10.0;
  }
  EXPECT_NEAR(rec.back().q, law, 0.02 * law);
  std::printf("tide gate: Q %.3f m^3/s, orifice law at the neighbours' levels %.3f\n", rec.back().q, law);
}

// A regular gate (start 0, period 12 h, open 6 h) between a tidal basin and
// a closed one: no discharge while closed and the closed basin's volume
// holds; one record per completed step.
TEST(StructureRuns, TideGateFollowsItsRegularSchedule) {
  const std::string dir = test::make_temp_dir("gate_reg");
  Basins b;
  b.west = 0.0;
  b.east = 0.0;
  b.depth = 5.0;
  b.strip_depth = 5.0;
  b.hours = 24.0;
  b.dt = 300.0;
  b.ramp = 1.0;
  b.east_boundary = false;
  b.west_wse = "  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n"
               "  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT M2 0.5 90.0\n  TIDAL_CONSTITUENTS_END\n";
  b.output = "TIME_LIST_1 2 7 11 1.0 19 23 1.0\n";
  b.block = gate_block("  SCHEDULE_BEGIN\n    OPERATION_TYPE REGULAR\n    NUM_CONTROL_ELEMENT 3\n"
                       "    REG_START_TIME 0\n    REG_OPEN_FREQUENCY 12\n    REG_OPEN_DURATION 6\n  SCHEDULE_END\n");
  const auto r = run_basins(dir, b);
  ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
  const auto rec = test::read_series(dir + "/fort.107");
  // One record per completed step: the passes redone with a smaller step
  // write none.
  std::size_t passes = 0, redone = 0;
  for (std::size_t p = r.out.find("ntime="); p != std::string::npos; p = r.out.find("ntime=", p + 1)) ++passes;
  for (std::size_t p = r.out.find("Recalculating"); p != std::string::npos; p = r.out.find("Recalculating", p + 1))
    ++redone;
  EXPECT_EQ(rec.size(), passes - redone);
  EXPECT_GE(rec.size(), 288u);
  double qmax = 0.0;
  for (std::size_t i = 0; i < rec.size(); ++i) {
    const double t = rec[i].hours;
    if (i > 0) {
      EXPECT_GT(t, rec[i - 1].hours);
    }
    if ((t > 6.001 && t < 11.999) || (t > 18.001 && t < 23.999)) {
      EXPECT_EQ(rec[i].q, 0.0) << t;
    } else {
      qmax = std::max(qmax, std::fabs(rec[i].q));
    }
  }
  EXPECT_GT(qmax, 1.0);  // the gate works while open
  const test::Solution s = test::read_solution(dir + "/basins_sol.h5", "Simulation/Water_Elevation");
  ASSERT_EQ(s.times.size(), 10u);
  const auto volume = [&](std::size_t step) {
    double v = 0.0;
    for (int iy = 0; iy < kBasinNy; ++iy)
      for (int ix = 11; ix < kBasinNx; ++ix) v += 100.0 * (s.at(step, ix + 1 + kBasinNx * iy) + 5.0);
    return v;
  };
  for (std::size_t k : {1u, 2u, 3u, 4u}) EXPECT_NEAR(volume(k), volume(0), 1e-6 * volume(0)) << k;
  for (std::size_t k : {6u, 7u, 8u, 9u}) EXPECT_NEAR(volume(k), volume(5), 1e-6 * volume(5)) << k;
  EXPECT_GT(std::fabs(volume(5) - volume(0)), 1.0);  // the open window between moved water
}

// A rubble mound over columns first..last of a 5-cell-wide channel (Ward's
// coefficients for 1 m rock, porosity 0.4, base at the bed), from a dataset
// or from the one-line card; returns the steady levels (full cell order).
std::vector<float> mound_levels(const std::string& tag, bool from_dataset, int first, int last, Channel& c) {
  const std::string dir = test::make_temp_dir(tag);
  c.nx = last + 8;
  c.ny = 5;
  c.q_in = 5.0;
  c.tail = 0.0;
  c.up = 0.0;
  std::vector<int> cells;
  for (int iy = 0; iy < c.ny; ++iy)
    for (int ix = first; ix <= last; ++ix) cells.push_back(ix + 1 + c.nx * iy);
  if (from_dataset) {
    std::vector<float> sel(static_cast<std::size_t>(c.nx * c.ny), 0.0f);
    for (int id : cells) sel[id - 1] = 1.0f;
    test::write_scalar_dataset(dir + "/mound.h5", "Datasets/Mound", sel);
    c.extra = "RUBBLE_MOUND_BEGIN\n  RUBBLE_MOUND_DATASET mound.h5 \"Datasets/Mound\"\n"
              "  ROCK_DIAMETER_CONSTANT 1.0\n  STRUCTURE_POROSITY_CONSTANT 0.4\n"
              "  STRUCTURE_BASE_DEPTH_CONSTANT 2.0\n  FORCHHEIMER_COEFF_METHOD 3\nRUBBLE_MOUND_END\n";
  } else {
    std::ostringstream m;
    m << "RUBBLE_MOUND 1 " << cells.size();
    for (int id : cells) m << " " << id;
    m << " 1.0 0.4 3\n";
    c.extra = m.str();
  }
  const auto r = run_channel(dir, c);
  EXPECT_EQ(r.exit_code, 0) << tail_of(r.out);
  const test::Solution s = test::read_solution(dir + "/chan_sol.h5", "Simulation/Water_Elevation");
  if (s.times.empty()) return {};
  return std::vector<float>(s.values.end() - c.nx * c.ny, s.values.end());
}

// Inside a mound the level falls at the Forchheimer rate a u + b u^2 with
// u = Q / (B h), less the channel's own friction slope; the dataset block
// and the one-line card make the same mound. Over the whole mound, from the
// level upstream of every drag cell to the level downstream of them, the
// drop less the channel's friction is the drag of the n mound cells and of
// the half drag of the two neighbour cells, (a u + b u^2)(n + 1) dx: the
// face velocities at the mound's ends carry the drag of both cells, and the
// drag takes the speed of the flow through the rock.
TEST(StructureRuns, RubbleMoundDropsTheLevelByItsForchheimerDrag) {
  const double nu = 1.1812e-6, a = 360.0 * nu / kG, b = 10.44 / kG, B = 50.0, n = 0.02;
  Channel c1, c2, c3;
  const auto eta1 = mound_levels("mound_dataset", true, 6, 8, c1);
  const auto eta2 = mound_levels("mound_card", false, 6, 8, c2);
  ASSERT_FALSE(eta1.empty());
  ASSERT_EQ(eta1, eta2);
  const int first = 6, last = 14;
  const auto eta = mound_levels("mound_long", false, first, last, c3);
  ASSERT_FALSE(eta.empty());
  for (int iy = 0; iy < c3.ny; ++iy) {
    const auto at = [&](int ix) { return static_cast<double>(eta[ix + c3.nx * iy]); };
    for (int ix = first + 2; ix <= last - 2; ++ix) {
      const double h = at(ix) + 2.0, u = c3.q_in / (B * h);
      const double slope = (at(ix - 1) - at(ix + 1)) / (2.0 * c3.dx) - n * n * u * u / std::pow(h, 4.0 / 3.0);
      EXPECT_NEAR(slope, a * u + b * u * u, 0.03 * (a * u + b * u * u)) << "row " << iy << " column " << ix;
    }
  }
  for (auto* m : {&eta1, &eta}) {
    const int f = 6, l = m == &eta1 ? 8 : 14;
    const int nx = l + 8;
    const double dx = c3.dx;
    for (int iy = 0; iy < c3.ny; ++iy) {
      const auto at = [&](int ix) { return static_cast<double>((*m)[ix + nx * iy]); };
      double drag = 0.0, friction = 0.0;
      for (int ix = f - 2; ix <= l + 2; ++ix) {
        const double h = at(ix) + 2.0, u = 5.0 / (B * h);
        const bool end = ix == f - 2 || ix == l + 2, half = ix == f - 1 || ix == l + 1;
        if (!end) drag += (half ? 0.5 : 1.0) * (a * u + b * u * u) * dx;
        friction += (end ? 0.5 : 1.0) * n * n * u * u / std::pow(h, 4.0 / 3.0) * dx;
      }
      const double drop = at(f - 2) - at(l + 2) - friction;
      EXPECT_NEAR(drop, drag, 0.03 * drag) << l - f + 1 << " cells, row " << iy;
      if (iy == 2)
        std::printf("rubble mound of %d cells: drop less friction %.5f m, Forchheimer law %.5f m\n", l - f + 1, drop,
                    drag);
    }
  }
}

// Salt passes the structures in advective form: a uniform 30 ppt stays
// 30 ppt everywhere while a culvert and a weir carry water.
TEST(StructureRuns, UniformSalinityStaysUniformThroughStructures) {
  const std::string sal = "CALC_SALINITY ON\nSALINITY_IC 30\n";
  std::vector<test::RunResult> runs;
  {
    Basins b;
    b.sal = 30.0f;
    b.sal0.assign(kBasinNx * kBasinNy, 30.0f);
    b.extra = sal;
    b.block = box_culvert();
    runs.push_back(run_basins(test::make_temp_dir("sal_culvert"), b));
  }
  {
    Channel c;
    c.sal = 30.0f;
    c.hours = 0.5;
    c.extra = sal + weir_block(c, 6, 0.0, 0.544);
    runs.push_back(run_channel(test::make_temp_dir("sal_weir"), c));
  }
  for (const auto& r : runs) {
    ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
    int n = 0;
    for (const std::string& l : test::lines_of(r.out)) {
      if (l.find("salavg=") == std::string::npos) continue;
      ++n;
      EXPECT_NE(l.find("salavg=30.000"), std::string::npos) << l;
      EXPECT_NE(l.find(")=30.000, salmin("), std::string::npos) << l;
      EXPECT_EQ(l.substr(l.size() - 6), "30.000") << l;
    }
    EXPECT_GE(n, 100);
  }
}

// Two closed basins at 10 and 30 ppt, their levels 1.0 and 0.5 m, level out
// through a culvert: the salt they hold together stays.
TEST(StructureRuns, CulvertBetweenClosedBasinsKeepsTheSalt) {
  const std::string dir = test::make_temp_dir("sal_basins");
  std::vector<float> s0;
  for (int iy = 0; iy < kBasinNy; ++iy)
    for (int ix = 0; ix < kBasinNx; ++ix) s0.push_back(ix < 10 ? 10.0f : 30.0f);
  Basins b;
  b.sal0 = s0;
  b.west_boundary = b.east_boundary = false;
  b.hours = 1.0;
  b.output = "TIME_LIST_1 1 0 1 1.0\n";
  b.extra = "CALC_SALINITY ON\nSALT_OUT_TIMES_LIST 1\n";
  b.block = box_culvert();
  const auto r = run_basins(dir, b);
  ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
  const test::Solution eta = test::read_solution(dir + "/basins_sol.h5", "Simulation/Water_Elevation");
  const test::Solution sal = test::read_solution(dir + "/basins_sol.h5", "Simulation/Salinity");
  ASSERT_EQ(eta.times.size(), 2u);
  ASSERT_EQ(sal.times.size(), 2u);
  const auto salt = [&](std::size_t t, bool water = false) {
    double m = 0.0;
    for (int iy = 0; iy < kBasinNy; ++iy)
      for (int ix = 0; ix < kBasinNx; ++ix) {
        if (ix == 10) continue;
        const int id = ix + 1 + kBasinNx * iy;
        const double bed = (id == kBay || id == kSea) ? -3.0 : -1.0;
        m += 100.0 * (eta.at(t, id) - bed) * (water ? 1.0 : sal.at(t, id));
      }
    return m;
  };
  EXPECT_NEAR(salt(1), salt(0), 1e-3 * salt(0));
  EXPECT_LT(eta.at(1, kBay) - eta.at(1, kSea), 0.1);  // the basins levelled out
  EXPECT_LT(sal.at(1, kSea), 29.0);                   // the west basin's fresher water came through
  std::printf("closed basins: salt %.6g -> %.6g (relative change %.2e), water %.6g -> %.6g\n", salt(0), salt(1),
              (salt(1) - salt(0)) / salt(0), salt(0, true), salt(1, true));
}

// Vegetation over columns 5 to 9 of a channel 2 cells (20 m) wide, 2 m
// deep, carrying 20 m^3/s: the level falls over the reach by the drag
// 0.5 Cd D N h_v (h_v / h) u^2 of its stems, beyond the channel's own slope
// (the same channel with INCLUDE_VEGETATION OFF); OFF is the channel
// without vegetation cards.
TEST(StructureRuns, VegetationDragDropsTheLevelOverItsReach) {
  Channel c;
  c.ny = 2;
  c.q_in = 20.0;
  c.tail = 0.0;
  c.up = 0.0;
  c.hours = 0.5;
  const int first = 5, last = 9;
  std::vector<float> stems(static_cast<std::size_t>(c.nx * c.ny), 0.0f);
  for (int iy = 0; iy < c.ny; ++iy)
    for (int ix = first; ix <= last; ++ix) stems[ix + c.nx * iy] = 10.0f;
  std::vector<std::vector<float>> levels;
  for (const char* sw : {"ON", "OFF", ""}) {
    const std::string dir = test::make_temp_dir("veg");
    test::write_scalar_dataset(dir + "/veg.h5", "Datasets/Stems", stems);
    c.extra = *sw ? std::string("INCLUDE_VEGETATION ") + sw + "\nVEGETATION_STEM_DENSITY veg.h5 \"Datasets/Stems\"\n"
                  : std::string();
    const auto r = run_channel(dir, c);
    ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
    EXPECT_NE(r.out.find(std::string("Vegetation Flow Drag:           ") + (std::string(sw) == "ON" ? "ON" : "OFF")),
              std::string::npos);
    const test::Solution s = test::read_solution(dir + "/chan_sol.h5", "Simulation/Water_Elevation");
    ASSERT_FALSE(s.times.empty());
    levels.emplace_back(s.values.end() - c.nx * c.ny, s.values.end());
  }
  EXPECT_EQ(levels[1], levels[2]);
  const double K = 0.5 * 0.75 * 1.0 * 0.0064, B = 20.0;
  for (int iy = 0; iy < c.ny; ++iy) {
    const auto drop = [&](const std::vector<float>& e) {
      const auto at = [&](int ix) { return static_cast<double>(e[ix + c.nx * iy]); };
      return 0.5 * (at(first - 1) + at(first) - at(last) - at(last + 1));
    };
    double drag = 0.0;
    for (int ix = first; ix <= last; ++ix) {
      const double h = levels[0][ix + c.nx * iy] + 2.0, u = c.q_in / (B * h), hv = std::min(1.0, h);
      drag += K * hv * hv * 10.0 * u * u / (kG * h * h) * c.dx;
    }
    const double extra = drop(levels[0]) - drop(levels[1]);
    EXPECT_NEAR(extra, drag, 0.05 * drag) << "row " << iy;
    if (iy == 0) std::printf("vegetation: extra drop %.5f m, drag %.5f m\n", extra, drag);
  }
}

// The structures' results do not depend on the thread count.
TEST(StructureRuns, ResultsDoNotDependOnTheThreadCount) {
  std::vector<std::string> out;
  std::vector<std::vector<float>> levels;
  for (int threads : {1, 4}) {
    const std::string dir = test::make_temp_dir("struct_threads");
    Channel c;
    c.hours = 0.25;
    c.extra = weir_block(c, 6, 0.0, 0.544) + "CULVERT 1 3 43 2 0 2 1 -3 -3 20 0.5 0.5 0.5 0.5 0.04 0.02 0 180\n";
    const auto r = run_channel(dir, c, threads);
    ASSERT_EQ(r.exit_code, 0) << tail_of(r.out);
    out.push_back(test::read_file(dir + "/fort.108") + "\n" + std::to_string(test::culvert_flows(r.out, 1).size()));
    for (double q : test::culvert_flows(r.out, 1)) out.back() += " " + std::to_string(q);
    levels.push_back(test::read_solution(dir + "/chan_sol.h5", "Simulation/Water_Elevation").values);
  }
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(levels[0], levels[1]);
}

}  // namespace
}  // namespace vrx
