// Structures at a raised datum: the same channel with a weir, a culvert, a
// tide gate, a rubble mound or a pump, raised 1,000 and 3,000 m (bed,
// crests, inverts, sills, levels alike), passes the flow it passes at the
// datum, with its currents and its water, at short and long steps. And a
// dry basin filled by a level boundary raised 3,000 m fills as at the datum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "structures/struct_test_util.h"
#include "support/case_files.h"

namespace vrx::test {
namespace struct_raised {

constexpr double kG = static_cast<double>(9.81f);  // the model's gravity

// A channel of 30 x 2 cells of 20 m, its bed 2 m below the datum (column
// 15 a bank 3 m above it where `bank`), written to the last digit.
constexpr int kNx = 30, kNy = 2, kMid = 15;
constexpr double kDx = 20.0;
std::string grid(double raise, const std::function<double(int)>& bed) {
  std::ostringstream s;
  s.precision(17);
  s << "GRID_VERSION 1.0\nGRID_ANGLE 0 'deg'\nGRID_ORIGIN_X 0 'm'\nGRID_ORIGIN_Y 0 'm'\nGRID_NUMBER_CELLS_X " << kNx
    << "\nGRID_NUMBER_CELLS_Y " << kNy << "\nGRID_RESOLUTION_X " << kDx << " m\nGRID_RESOLUTION_Y " << kDx
    << " m\nGRID_DEPTHS_BEGIN\n";
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) s << -(raise + bed(ix)) << "\n";
  s << "GRID_DEPTHS_END\n";
  return s.str();
}

std::string ids(const std::vector<int>& v) {
  std::string s;
  for (int id : v) s += " " + std::to_string(id);
  return s;
}

// One structure's case: its block (given the height), whether column kMid
// is a bank, and whether the east end is a pump (else the sea's level).
struct Row {
  const char* name;
  std::function<std::string(double)> block;
  bool bank = false, pump = false;
};

std::vector<Row> rows() {
  const std::vector<int> mid = column_ids(kNx, kNy, kMid);
  auto z = [](double raise, double v) {
    std::ostringstream s;
    s.precision(17);
    s << raise + v;
    return s.str();
  };
  return {
      {"weir",
       [=](double r) {
         return "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS 2\n  CELLS" + ids(mid) +
                "\n  DISTRIBUTION_COEFFICIENT 1.0 1.0\n  ORIENTATION 2\n  TYPE 1\n  FLOW_COEFFICIENT 0.544 0.544\n"
                "  CREST_ELEVATION " + z(r, -0.25) + "\n  METH 1\nWEIR_END\n";
       }},
      {"culvert",
       [=](double r) {
         return "CULVERT_BEGIN\n  NUMBER_CULVERTS 1\n  CELLS " + std::to_string(kMid) + " " + std::to_string(kMid + 2) +
                "\n  WIDTH 2.0\n  HEIGHT 1.0\n  LENGTH 20.0\n  INVERT_ELEVATIONS " + z(r, -2.0) + " " + z(r, -2.0) +
                "\n  OUTFLOW_ANGLES 0 180\nCULVERT_END\n";
       },
       true},
      {"tide gate",
       [=](double r) {
         return "TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 1\n  NUM_CELL_TIDE_GATE 2\n  CELLS" + ids(mid) +
                "\n  DISTRIBUTION_COEFFICIENT 1.0 1.0\n  ORIENTATION 2\n  FLOW_COEFFICIENT 0.6 0.6\n  OPEN_HEIGHT 0.3\n"
                "  BOTTOM_ELEVATION " + z(r, -2.0) + "\n  METH 1\n  SCHEDULE_BEGIN\n    OPERATION_TYPE OPEN\n"
                "    NUM_CONTROL_ELEMENT 0\n  SCHEDULE_END\nTIDE_GATE_END\n";
       }},
      {"rubble mound",
       [=](double) {
         std::vector<int> cells = mid;
         for (int id : column_ids(kNx, kNy, kMid + 1)) cells.push_back(id);
         return "RUBBLE_MOUND 1 " + std::to_string(cells.size()) + ids(cells) + " 0.5 0.4 3\n";
       }},
      {"pump", [](double) { return std::string(); }, false, true},
  };
}

// What a run ends with: each cell's level (8 bytes, above the user's
// datum), current and wet flag, and the structure's last discharge.
struct End {
  RunResult r;
  std::vector<double> level;
  std::vector<float> vel, wet;
  double q = std::nan("");
};
std::string tail(const RunResult& r) { return r.out.substr(r.out.size() > 2500 ? r.out.size() - 2500 : 0); }

End run(const std::string& dir, const std::string& cards) {
  End e;
  write_file(dir + "/case.vxcards", cards + "HOT_START_OUTPUT_FILE case_hs.h5\nEND_PARAMETERS\n");
  e.r = run_case(dir, "case", 1);
  const std::string hs = dir + "/case_hs.h5";
  constexpr std::size_t n = kNx * kNy;
  const std::vector<double> p8 = restart_array<double>(hs, "Restart/Level/p8");
  const std::vector<double> datum = restart_array<double>(hs, "Restart/Level/datum");
  if (p8.size() >= n && datum.size() == 1)
    for (std::size_t i = 0; i < n; ++i) e.level.push_back(p8[i] / kG + datum[0]);
  const Solution v = read_solution(hs, "Datasets/Current_Velocity");
  if (!v.times.empty() && v.ncells >= n) e.vel.assign(v.values.begin(), v.values.begin() + 2 * static_cast<long>(n));
  const Solution w = read_solution(hs, "Datasets/Wet");
  if (!w.times.empty() && w.ncells >= n) e.wet.assign(w.values.begin(), w.values.begin() + static_cast<long>(n));
  for (const char* f : {"/fort.107", "/fort.108"}) {
    const auto rec = read_series(dir + f);
    if (!rec.empty()) e.q = rec.back().q;
  }
  const std::vector<double> culvert = culvert_flows(e.r.out, 1);
  if (!culvert.empty()) e.q = culvert.back();
  return e;
}

// A river of 1 m^3/s from the west, 2 m deep, through the structure at
// column 15 to the sea held at the datum (or drawn by a pump of 1.5 m^3/s
// at the east end), for an hour from rest at the datum's level.
TEST(StructRaised, StructuresRaisedPassTheFlowOfTheDatum) {
  constexpr std::size_t n = kNx * kNy;
  for (const Row& row : rows()) {
    for (int dt : {5, 300}) {
      End base;
      double base_water = 0.0;
      for (double raise : {0.0, 1000.0, 3000.0}) {
        const std::string tag = std::string(row.name) + ", raised " + std::to_string(static_cast<int>(raise)) +
                                " m, dt " + std::to_string(dt) + " s";
        SCOPED_TRACE(tag);
        const std::string dir = make_temp_dir("struct_raised");
        auto bed = [&](int ix) { return row.bank && ix == kMid ? 3.0 : -2.0; };
        write_file(dir + "/chan.cart", grid(raise, bed));
        write_file(dir + "/chan.bid", bid_text({column_ids(kNx, kNy, 0), column_ids(kNx, kNy, kNx - 1)}));
        write_initial_levels(dir, std::vector<float>(n, static_cast<float>(raise)));
        std::ostringstream c;
        c.precision(17);
        c << "GRID_FILE chan.cart\nHYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\n"
          << "MANNINGS_N_CONSTANT 0.02\nSTARTING_DATE_TIME 2015-01-01 00:00:00\n"
          << "INITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\nHOT_START_TIME 1 hrs\n"
          << "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 1.0 m^3/s/boundary\n  FLUX_END\n"
          << "BOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n";
        if (row.pump) c << "  FLUX_BEGIN\n    FLUX_VALUE -1.5 m^3/s/boundary\n  FLUX_END\n";
        else c << "  WSE_BEGIN\n    WSE_CONSTANT " << raise << "\n  WSE_END\n";
        c << "BOUNDARY_END\n" << row.block(raise);
        const End e = run(dir, c.str());
        ASSERT_EQ(e.r.exit_code, 0) << tail(e.r);
        ASSERT_EQ(e.level.size(), n);
        ASSERT_EQ(e.vel.size(), 2 * n);
        ASSERT_EQ(e.wet.size(), n);
        // Water held, over the cells that hold their own (not a weir's or a
        // gate's cell, nor the bank).
        double water = 0.0;
        auto own = [&](std::size_t k) { return static_cast<int>(k % kNx) != kMid; };
        for (std::size_t k = 0; k < n; ++k)
          if (own(k)) water += kDx * kDx * std::max(e.level[k] - raise - bed(static_cast<int>(k % kNx)), 0.0);
        if (raise == 0.0) {
          base = e;
          base_water = water;
          continue;
        }
        double dl = 0.0, dv = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
          if (!own(k) || e.wet[k] < 0.5f || base.wet[k] < 0.5f) continue;
          dl = std::max(dl, std::fabs(e.level[k] - raise - base.level[k]));
          dv = std::max({dv, double(std::fabs(e.vel[2 * k] - base.vel[2 * k])),
                         double(std::fabs(e.vel[2 * k + 1] - base.vel[2 * k + 1]))});
        }
        std::printf("%s: levels %.2e m, currents %.2e m/s, water %.3e m^3 (of %.0f), discharge %.5f (datum %.5f)\n",
                    tag.c_str(), dl, dv, water - base_water, base_water, e.q, base.q);
        EXPECT_LE(dl, 1.0e-3);
        EXPECT_LE(dv, 1.0e-3);
        EXPECT_NEAR(water, base_water, 1.0e-5 * base_water);
        if (!std::isnan(base.q)) {
          EXPECT_NEAR(e.q, base.q, 1.0e-3 * std::max(std::fabs(base.q), 1.0));
        }
      }
    }
  }
}

// A dry basin of 30 x 2 cells of 20 m, its bed rising from 0.2 to 0.77 m
// above the datum (on whole 1/1024 m, which a 4-byte value holds exactly up
// to 4,096 m), filled from a cold start by a level boundary at 1 m on
// its west side, for an hour.
TEST(StructRaised, DryBasinFilledByALevelBoundaryRaised) {
  constexpr std::size_t n = kNx * kNy;
  auto bed = [](int ix) { return (205.0 + 20.0 * ix) / 1024.0; };
  for (int dt : {5, 60, 300}) {
    for (double ramp : {0.0, 0.5}) {
      End base;
      double base_water = 0.0;
      for (double raise : {0.0, 1000.0, 3000.0}) {
        const std::string tag = "basin raised " + std::to_string(static_cast<int>(raise)) + " m, dt " +
                                std::to_string(dt) + " s, ramp " + std::to_string(ramp);
        SCOPED_TRACE(tag);
        const std::string dir = make_temp_dir("basin_raised");
        write_file(dir + "/basin.cart", grid(raise, bed));
        write_file(dir + "/basin.bid", bid_text({column_ids(kNx, kNy, 0)}));
        std::ostringstream c;
        c.precision(17);
        c << "GRID_FILE basin.cart\nHYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN 1 hrs\nDURATION_RAMP " << ramp
          << " hrs\nMANNINGS_N_CONSTANT 0.02\nSTARTING_DATE_TIME 2015-01-01 00:00:00\nHOT_START_TIME 1 hrs\n"
          << "BOUNDARY_BEGIN\n  CELLSTRING basin.bid 1\n  WSE_BEGIN\n    WSE_CONSTANT " << raise + 1.0
          << "\n  WSE_END\nBOUNDARY_END\n";
        const End e = run(dir, c.str());
        ASSERT_EQ(e.r.exit_code, 0) << tail(e.r);
        ASSERT_EQ(e.level.size(), n);
        ASSERT_EQ(e.vel.size(), 2 * n);
        double water = 0.0;
        int wet = 0;
        for (std::size_t k = 0; k < n; ++k) {
          water += kDx * kDx * std::max(e.level[k] - raise - bed(static_cast<int>(k % kNx)), 0.0);
          wet += e.wet[k] > 0.5f;
        }
        if (raise == 0.0) {
          base = e;
          base_water = water;
          std::printf("%s: %.3f m^3, %d wet\n", tag.c_str(), water, wet);
          continue;
        }
        double dl = 0.0, dv = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
          if (e.wet[k] < 0.5f || base.wet[k] < 0.5f) continue;
          dl = std::max(dl, std::fabs(e.level[k] - raise - base.level[k]));
          dv = std::max({dv, double(std::fabs(e.vel[2 * k] - base.vel[2 * k])),
                         double(std::fabs(e.vel[2 * k + 1] - base.vel[2 * k + 1]))});
        }
        std::printf("%s: levels %.2e m, currents %.2e m/s, water %.3e m^3 (of %.0f), %d wet\n", tag.c_str(), dl, dv,
                    water - base_water, base_water, wet);
        EXPECT_LE(dl, 1.0e-3);
        EXPECT_LE(dv, 1.0e-3);
        EXPECT_NEAR(water, base_water, 1.0e-5 * base_water);
      }
    }
  }
}

}  // namespace struct_raised
}  // namespace vrx::test
