// How fast a wet/dry front moves: no faster than its water can carry it at
// short steps, and not held back by long ones. A dam break over a dry bed
// against its exact front; a river running down a dry plain; a level rising
// at the low end of the same plain and flooding it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "flow/channel_grids.h"
#include "flow/step_test_util.h"
#include "grid/grid_data.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

constexpr double kG = 9.81;


// ---- dam break over a dry bed ----------------------------------------------------
// A channel of 10 m cells, three rows, flat bed 1 m below datum, 1 m of water
// west of the dam at x = 600 m, dry east of it, no friction. The exact
// (Ritter) solution: the front at x_f = dam + 2 sqrt(g h0) t; the depth
// falls to the drying depth d at dam + (2 sqrt(g h0) - 3 sqrt(g d)) t.
class DryBedDamBreak : public StepTest {
 public:
  static constexpr int nx = 160, ny = 3;
  static constexpr float dx = 10.0f, dam = 600.0f;
};

TEST_F(DryBedDamBreak, FrontNeitherOutrunsNorLagsTheExactOne) {
  struct Row {
    double dt, t_end;
  };
  for (const Row row : {Row{0.5, 120.0}}) {
    make_basin(nx, ny, dx, [](int, int) { return 1.0f; });
    std::ostringstream cards;
    cards << "HYDRO_TIMESTEP " << row.dt
          << "\nDURATION_RUN 1\nMANNINGS_N_CONSTANT 0\nUSE_WALL_FRICTION_TERMS OFF\n";
    start(cards.str(), [](int i) { return grid.x(i) < dam ? 0.0f : -1.0f; });
    const double c0 = std::sqrt(kG * 1.0), dry = flow_settings.DRYING_DEPTH;
    const double v0 = total_volume();
    // The farthest wet cell's east face, at every step; the worst excess over
    // the exact front.
    double reach = 0.0, worst = -1.0e9, worst_t = 0.0;
    testing::internal::CaptureStdout();
    run_until(row.t_end, [&] {
      reach = 0.0;
      for (int i = 1; i <= grid_sizes.NCELLS; ++i)
        if (flow.iwet(i) == 1) reach = std::max(reach, double(grid.x(i)) + 0.5 * dx - dam);
      const double over = reach - dx - 2.0 * c0 * flow_clock.TIME_SEC8;
      if (over > worst) worst = over, worst_t = flow_clock.TIME_SEC8;
    });
    testing::internal::GetCapturedStdout();
    const double front = 2.0 * c0 * row.t_end, at_dry = (2.0 * c0 - 3.0 * std::sqrt(kG * dry)) * row.t_end;
    const double drift = (total_volume() - v0) / v0;
    std::printf("dry-bed dam break, dt %.1f s: wet to %.0f m from the dam at %.0f s (exact front %.0f m, "
                "drying depth at %.0f m); worst lead over the exact front %.0f m at %.1f s; volume drift %.3g\n",
                row.dt, reach, row.t_end, front, at_dry, worst + dx, worst_t, drift);
    // No wet cell starts beyond the exact front, at any step (the front's
    // own cell aside: the first cell beyond the dam is overtopped at once).
    EXPECT_LE(worst, dx) << "dt " << row.dt;
    // The wet edge is within a tenth of the exact drying-depth point.
    EXPECT_GE(reach, 0.9 * at_dry) << "dt " << row.dt;
    EXPECT_LT(std::fabs(drift), 1.0e-6) << "dt " << row.dt;
    TearDown();
    SetUp();
  }
}

// At long steps the front is not held to a cell a step: after 150 s at 5 s
// steps the farthest wet cell reaches at least nine tenths of the exact
// solution's drying-depth point, 624 m from the dam (opened only at the
// start of each step it stood at 450 m, the depth at the dam 0.45 m), no wet
// cell stands beyond the exact front (its own cell aside), the water is
// kept and every step closes its balance.
TEST_F(DryBedDamBreak, LongStepsDoNotHoldTheFrontBack) {
  for (const double dt : {5.0}) {
    make_basin(nx, ny, dx, [](int, int) { return 1.0f; });
    std::ostringstream cards;
    cards << "HYDRO_TIMESTEP " << dt << "\nDURATION_RUN 1\nMANNINGS_N_CONSTANT 0\nUSE_WALL_FRICTION_TERMS OFF\n";
    start(cards.str(), [](int i) { return grid.x(i) < dam ? 0.0f : -1.0f; });
    constexpr double kEnd = 150.0;
    const double c0 = std::sqrt(kG * 1.0), dry = flow_settings.DRYING_DEPTH;
    const double v0 = total_volume();
    double reach = 0.0, worst = -1.0e9;
    testing::internal::CaptureStdout();
    run_until(kEnd, [&] {
      reach = 0.0;
      for (int i = 1; i <= grid_sizes.NCELLS; ++i)
        if (flow.iwet(i) == 1) reach = std::max(reach, double(grid.x(i)) + 0.5 * dx - dam);
      worst = std::max(worst, reach - dx - 2.0 * c0 * flow_clock.TIME_SEC8);
    });
    const std::string out = testing::internal::GetCapturedStdout();
    // The depth in the column just east of the dam (Ritter: 4/9 of h0).
    double at_dam = 0.0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      if (std::fabs(grid.x(i) - (dam + 0.5 * dx)) < 0.25 * dx) at_dam = flow.p(i) / kG - grid.zb(i);
    const double at_dry = (2.0 * c0 - 3.0 * std::sqrt(kG * dry)) * kEnd;
    const double drift = (total_volume() - v0) / v0;
    std::printf("dry-bed dam break, dt %.0f s: wet to %.0f m from the dam at %.0f s (drying depth at %.0f m, "
                "exact front %.0f m); depth at the dam %.3f m (exact %.3f); volume drift %.3g\n",
                dt, reach, kEnd, at_dry, 2.0 * c0 * kEnd, at_dam, 4.0 / 9.0,
                drift);
    EXPECT_GE(reach, 0.9 * at_dry) << "dt " << dt;
    EXPECT_LE(worst, dx) << "dt " << dt;
    EXPECT_LT(std::fabs(drift), 1.0e-6) << "dt " << dt;
    EXPECT_EQ(out.find("Water balance of step"), std::string::npos) << "dt " << dt;
    TearDown();
    SetUp();
  }
}

// ---- the dry plain ------------------------------------------------------------------
// 2,000 x 40 m (200 x 4 cells of 10 m), its bed falling eastward 1:2000 from
// 1.0 m above datum at the west wall to datum at the east end, dry at the
// start (level 0 below every bed), Manning's n 0.02.
constexpr int kNx = 200, kNy = 4;
constexpr double kDx = 10.0;
double plain_bed(int ix) { return 1.0 - (ix + 0.5) * kDx / 2000.0; }
int cell_id(int ix, int iy) { return ix + 1 + kNx * iy; }

struct PlainRun {
  test::Solution wse, vel;
  channel::State end;
  test::RunResult r;
};

// Writes and runs the plain at step dt for `hours`, its boundary block
// `boundary` (on plain.bid string 1: the west column; 2: the east column),
// levels and currents written every `every` seconds, the state kept at the
// end.
// The plain may be given fewer rows (`rows`) and another Manning's n.
PlainRun run_plain(const std::string& dir, const std::string& name, double dt, double hours, double every,
                   const std::string& boundary, int rows = kNy, double manning = 0.02) {
  write_file(dir + "/plain.cart", cart_text(kNx, rows, kDx, [](int ix, int) { return -plain_bed(ix); }));
  write_file(dir + "/plain.bid", bid_text({column_ids(kNx, rows, 0), column_ids(kNx, rows, kNx - 1)}));
  std::ostringstream c;
  c.precision(10);
  c << "GRID_FILE plain.cart\nHYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << hours
    << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT " << manning << "\nTIME_LIST_1 1 0 " << hours << " "
    << every / 3600.0 << "\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nHOT_START_TIME " << hours << " hrs\n"
    << boundary << "END_PARAMETERS\n";
  write_file(dir + "/" + name + ".vxcards", c.str());
  PlainRun p;
  p.r = run_case(dir, name, 1);
  if (p.r.exit_code != 0) return p;
  p.wse = read_solution(dir + "/" + name + "_sol.h5", "Simulation/Water_Elevation");
  p.vel = read_solution(dir + "/" + name + "_sol.h5", "Simulation/Current_Velocity");
  p.end = channel::read_hot_start(dir + "/Hot_Start.h5", static_cast<std::size_t>(kNx * rows));
  return p;
}

// The water of the plain's cells in the state kept at the end, wet or dry.
double plain_water(const channel::State& s) {
  double v = 0.0;
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) v += kDx * kDx * (s.level[cell_id(ix, iy)] - plain_bed(ix));
  return v;
}

// A river of 1 m^3/s enters at the west column and runs down the plain. At
// every output the farthest wet cell stands no farther from the west wall
// than the river's water could carry a disturbance: the distance covered at
// the largest |u| + sqrt(g h) of the wet cells (thin water written at rest),
// output by output (one cell's width given). Once the river has run 20
// minutes, at most 5 % of its water stands in cells written dry (thin
// water that ran ahead of the river and was left behind).
TEST(FrontSpeed, RiverDownADryPlainKeepsBehindItsWater) {
  constexpr double kRiver = 1.0, kHours = 1.0 / 3.0, kEvery = 20.0;
  for (const double dt : {1.0, 2.0}) {
    const std::string dir = make_temp_dir("front_river");
    const std::string name = "river" + std::to_string(static_cast<int>(dt));
    std::ostringstream b;
    b << "BOUNDARY_BEGIN\n  CELLSTRING plain.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
    const PlainRun p = run_plain(dir, name, dt, kHours, kEvery, b.str());
    ASSERT_EQ(p.r.exit_code, 0) << name << "\n" << tail(p.r.out);
    ASSERT_GE(p.wse.times.size(), 2u) << name;
    ASSERT_EQ(p.vel.times.size(), p.wse.times.size()) << name;
    ASSERT_EQ(p.end.level.size(), static_cast<std::size_t>(kNx * kNy + 1)) << name;
    double bound = kDx, speed_before = 0.0, worst = -1.0e9, worst_t = 0.0, edge = 0.0;
    for (std::size_t t = 0; t < p.wse.times.size(); ++t) {
      double speed = 0.0;
      edge = 0.0;
      for (int iy = 0; iy < kNy; ++iy)
        for (int ix = 0; ix < kNx; ++ix) {
          const float eta = p.wse.at(t, cell_id(ix, iy));
          if (eta == -999.0f) continue;
          edge = std::max(edge, (ix + 1) * kDx);
          const double h = std::max(0.0, eta - plain_bed(ix));
          const double u = p.vel.at(t, cell_id(ix, iy), 0), v = p.vel.at(t, cell_id(ix, iy), 1);
          speed = std::max(speed, std::hypot(u, v) + std::sqrt(kG * h));
        }
      if (t > 0) bound += std::max(speed, speed_before) * (p.wse.times[t] - p.wse.times[t - 1]) * 3600.0;
      speed_before = speed;
      if (edge - bound > worst) worst = edge - bound, worst_t = p.wse.times[t] * 3600.0;
    }
    // The water written wet at the end, and the water the river brought.
    const std::size_t last = p.wse.times.size() - 1;
    double wet = 0.0;
    for (int iy = 0; iy < kNy; ++iy)
      for (int ix = 0; ix < kNx; ++ix) {
        const float eta = p.wse.at(last, cell_id(ix, iy));
        if (eta != -999.0f) wet += kDx * kDx * (eta - plain_bed(ix));
      }
    const double brought = kRiver * kHours * 3600.0, held = plain_water(p.end);
    std::printf("river down a dry plain, dt %.0f s: wet edge %.0f m at %.0f s; worst lead over the reach of "
                "its water %.0f m at %.0f s; %.1f of %.1f m^3 held, %.1f m^3 (%.1f %%) in cells written dry\n",
                dt, edge, kHours * 3600.0, worst, worst_t, held, brought, held - wet,
                100.0 * (held - wet) / brought);
    EXPECT_LE(worst, kDx) << name;
    EXPECT_LE(held - wet, 0.05 * brought) << name;
  }
}

// A river of 0.025 m^3/s per metre of width runs down the dry plain (three
// rows, 30 m wide; Manning's n 0.025) to its closed east end at steps of a
// second and less. Its normal depth is 0.12 m, and the front of water
// deeper than 1 cm follows the 1-D solution, 350 m from the west wall at
// 1,200 s and 900 m at 3,600 s, within a fifth, as it does at longer steps;
// at no output to 4,000 s does more than 5 % of the river's water stand in
// cells written dry. A film just under the drying depth that passed its
// velocity on down a chain of films, untouched by friction, carried the
// whole river as a sheet at 0.51 m/s: 680 m at 1,200 s and the closed end
// by 3,600 s at 1 s steps, and once it reached the end whole columns fell
// dry holding 28 % of the river (92 % at 0.5 s steps).
TEST(FrontSpeed, RiverOntoADryPlainAtShortStepsFollowsItsWater) {
  constexpr int kRows = 3;
  constexpr double kRiver = 0.025 * kDx * kRows, kSeconds = 4000.0, kEvery = 100.0;
  struct Front {
    double t, at;
  };
  const Front fronts[] = {{1200.0, 350.0}, {3600.0, 900.0}};
  for (const double dt : {0.5, 1.0}) {
    const std::string dir = make_temp_dir("front_short_steps");
    const std::string name = "short" + std::to_string(static_cast<int>(10.0 * dt));
    std::ostringstream b;
    b << "BOUNDARY_BEGIN\n  CELLSTRING plain.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
    const PlainRun p = run_plain(dir, name, dt, kSeconds / 3600.0, kEvery, b.str(), kRows, 0.025);
    ASSERT_EQ(p.r.exit_code, 0) << name << "\n" << tail(p.r.out);
    ASSERT_GE(p.wse.times.size(), static_cast<std::size_t>(3600.0 / kEvery) + 1) << name;
    ASSERT_EQ(p.end.level.size(), static_cast<std::size_t>(kNx * kRows + 1)) << name;
    // The river's water the plain holds at the end, wet or dry: all it brought.
    double held = 0.0;
    for (int i = 1; i <= kNx * kRows; ++i) held += kDx * kDx * (p.end.level[i] - plain_bed((i - 1) % kNx));
    EXPECT_NEAR(held, kRiver * kSeconds, 1.0e-3 * kRiver * kSeconds) << name;
    double worst = 0.0, worst_t = 0.0;
    for (std::size_t t = 0; t < p.wse.times.size(); ++t) {
      const double s = p.wse.times[t] * 3600.0;
      double wet = 0.0, front = 0.0;
      for (int iy = 0; iy < kRows; ++iy)
        for (int ix = 0; ix < kNx; ++ix) {
          const float eta = p.wse.at(t, ix + 1 + kNx * iy);
          if (eta == -999.0f) continue;
          const double h = eta - plain_bed(ix);
          wet += kDx * kDx * h;
          if (h > 0.01) front = std::max(front, (ix + 1) * kDx);
        }
      const double hidden = s > 0.0 ? (kRiver * s - wet) / (kRiver * s) : 0.0;
      if (hidden > worst) worst = hidden, worst_t = s;
      for (const Front& f : fronts)
        if (std::fabs(s - f.t) < 1.0) {
          std::printf("river onto a dry plain, dt %.1f s: front %.0f m at %.0f s (1-D %.0f m)\n", dt, front, s, f.at);
          EXPECT_NEAR(front, f.at, 0.2 * f.at) << name << " at " << s << " s";
        }
    }
    std::printf("river onto a dry plain, dt %.1f s: at most %.1f %% of the river's water in cells written dry "
                "(%.0f s)\n",
                dt, 100.0 * worst, worst_t);
    EXPECT_LE(worst, 0.05) << name << " at " << worst_t << " s";
  }
}

// A level at the plain's east end rises 0.5 m/h from 0.1 m below datum for
// 2 h and floods the plain up its slope. The distance from the east end to
// the farthest wet cell after 2 h at long steps is within a tenth of that at
// 1 s steps (a front held to a cell a step flooded 990 m at 60 s steps and
// 650 m at 300 s, where 1 s steps flood 1,440 m); no step ends with its
// balance open, and no dry cell is left under a wet neighbour's level by
// more than the drying depth (held to a cell a step, the last wet cell
// stood 0.37 m above the bed of the dry cell beside it at 60 s steps).
TEST(FrontSpeed, FloodOverADryPlainIsNotHeldBackByLongSteps) {
  constexpr double kHours = 2.0;
  const std::string dir = make_temp_dir("front_flood");
  write_file(dir + "/rise.xys", "XYS 1 3 rise\n0 -0.1\n2 0.9\n10 0.9\n");
  const std::string boundary =
      "BOUNDARY_BEGIN\n  CELLSTRING plain.bid 2\n  WSE_BEGIN\n    WSE_CURVE rise.xys\n  WSE_END\nBOUNDARY_END\n";
  auto flooded = [&](double dt) {
    const std::string name = "flood" + std::to_string(static_cast<int>(dt));
    const PlainRun p = run_plain(dir, name, dt, kHours, kHours * 3600.0, boundary);
    EXPECT_EQ(p.r.exit_code, 0) << name << "\n" << tail(p.r.out);
    EXPECT_EQ(p.r.out.find("Water balance of step"), std::string::npos) << name;
    if (p.r.exit_code != 0 || p.wse.times.empty() || p.end.level.size() != kNx * kNy + 1u) return -1.0;
    const std::size_t last = p.wse.times.size() - 1;
    int west = kNx;
    double held_back = 0.0;
    for (int iy = 0; iy < kNy; ++iy)
      for (int ix = 0; ix < kNx; ++ix) {
        if (p.wse.at(last, cell_id(ix, iy)) != -999.0f) {
          west = std::min(west, ix);
        } else {
          for (const int nx : {ix - 1, ix + 1}) {
            if (nx < 0 || nx >= kNx || p.wse.at(last, cell_id(nx, iy)) == -999.0f) continue;
            held_back = std::max(held_back, p.wse.at(last, cell_id(nx, iy)) - plain_bed(ix));
          }
        }
      }
    std::printf("flood over a dry plain, dt %.0f s: %.0f m flooded; %.3f m of a wet level over a dry bed\n", dt,
                (kNx - west) * kDx, held_back);
    EXPECT_LE(held_back, 0.05) << name;
    return (kNx - west) * kDx;
  };
  const double ref = flooded(1.0);
  for (const double dt : {60.0, 300.0}) EXPECT_NEAR(flooded(dt), ref, 0.1 * ref) << "dt " << dt;
}

// A river of 1 m^3/s runs across the dry plain from its west end (the
// plain falling eastward, as above) at 120 s steps. Its wet edge at 30, 60
// and 90 minutes stands within a tenth of where it stands at 5 s steps
// (some 500, 930 and 1,380 m): held to a cell a step it reached 150, 300
// and 450 m, and never 1,000 m in 3 h.
TEST(FrontSpeed, RiverAcrossADryPlainIsNotHeldBackByLongSteps) {
  constexpr double kHours = 1.5, kEvery = 1800.0;
  const std::string dir = make_temp_dir("front_river_long");
  const std::string boundary =
      "BOUNDARY_BEGIN\n  CELLSTRING plain.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 1 m^3/s/boundary\n  FLUX_END\n"
      "BOUNDARY_END\n";
  // The farthest wet cell's east face at each output.
  auto edges = [&](double dt) {
    const std::string name = "crossing" + std::to_string(static_cast<int>(dt));
    const PlainRun p = run_plain(dir, name, dt, kHours, kEvery, boundary);
    EXPECT_EQ(p.r.exit_code, 0) << name << "\n" << tail(p.r.out);
    EXPECT_EQ(p.r.out.find("Water balance of step"), std::string::npos) << name;
    std::vector<double> e;
    for (std::size_t t = 0; t < p.wse.times.size(); ++t) {
      double edge = 0.0;
      for (int iy = 0; iy < kNy; ++iy)
        for (int ix = 0; ix < kNx; ++ix)
          if (p.wse.at(t, cell_id(ix, iy)) != -999.0f) edge = std::max(edge, (ix + 1) * kDx);
      e.push_back(edge);
    }
    return e;
  };
  const std::vector<double> ref = edges(5.0), got = edges(120.0);
  ASSERT_EQ(ref.size(), 4u);
  ASSERT_EQ(got.size(), ref.size());
  for (std::size_t t = 1; t < ref.size(); ++t) {
    std::printf("river across a dry plain after %.0f min: wet edge %.0f m at dt 120 s, %.0f m at dt 5 s\n",
                t * kEvery / 60.0, got[t], ref[t]);
    EXPECT_NEAR(got[t], ref[t], 0.1 * ref[t]) << "output " << t;
  }
}

}  // namespace
}  // namespace vrx::test
