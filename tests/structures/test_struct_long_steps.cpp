// A weir at the long steps an implicit model is run for: a river over a
// free weir into a reach that a pump drains. At every step the run takes,
// the channel must hold the water it started with plus what the river
// brought less what the pump took: the weir moves water from one reach to
// the other and makes none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "flow/channel_grids.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

using channel::Kind;


// The ids of the cells of channel column ix (south to north) on the grid
// kinds of the channel: a column outside the telescoping grid's split
// columns 24-35 holds one cell a row.
std::vector<int> column_cells(Kind kind, int ix) {
  std::vector<int> ids;
  for (int iy = 0; iy < channel::kNy; ++iy) {
    if (kind == Kind::Cartesian) ids.push_back(1 + ix + channel::kNx * iy);
    else ids.push_back(1 + iy * (channel::kNx + 3 * 12) + (ix < 24 ? ix : ix + 3 * 12));
  }
  return ids;
}

std::string flux_block(const std::string& where, double q) {
  std::ostringstream s;
  s << "BOUNDARY_BEGIN\n  " << where << "\n  FLUX_BEGIN\n    FLUX_VALUE " << q
    << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
  return s.str();
}

// The water above the beds of a run's end state (m^3), the structure's
// cells left out (a weir cell passes water and holds none).
double water_held(const channel::Grid& g, const channel::State& s, const std::vector<int>& structure) {
  double v = 0.0;
  for (std::size_t i = 1; i < g.area.size(); ++i)
    if (std::find(structure.begin(), structure.end(), static_cast<int>(i)) == structure.end())
      v += g.area[i] * (s.level[i] - g.bed[i]);
  return v;
}

// The channel 1.5 m deep west of a weir across column 36 (crest 0.3 m
// below datum, METH 1) and 3 m deep east of it, at rest at datum; a river
// of 5 m^3/s on the west side and a pump of 8 m^3/s on the east side for
// 6 h. The upstream reach falls to the weir's head for the river, the
// downstream reach by about 1.4 m; the boundaries take 64,800 m^3.
TEST(WeirLongSteps, WeirKeepsTheWaterAtEveryStep) {
  constexpr int kWeirColumn = 36;
  constexpr double kRiver = 5.0, kPump = 8.0, kHours = 6.0, kCrest = -0.3;
  auto depth = [](double x, double) {
    const double col = x / channel::kDx;
    return col < kWeirColumn ? 1.5 : col < kWeirColumn + 1 ? -kCrest : 3.0;
  };
  struct Case {
    Kind kind;
    int dt;
  };
  const Case runs[] = {{Kind::Cartesian, 900},  {Kind::Cartesian, 1200},   {Kind::Cartesian, 1800},
                       {Kind::Cartesian, 3600}, {Kind::Telescoping, 1800}, {Kind::Telescoping, 3600}};
  for (const Case& run : runs) {
    const std::string name = std::string(channel::kind_name(run.kind)) + "_dt" + std::to_string(run.dt);
    const std::string dir = make_temp_dir("weir_long_steps");
    const channel::Grid g = channel::write_channel(dir, run.kind, depth);
    std::ostringstream weir;
    weir << "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS " << channel::kNy << "\n  CELLS";
    for (int id : column_cells(run.kind, kWeirColumn)) weir << " " << id;
    weir << "\n  DISTRIBUTION_COEFFICIENT";
    for (int i = 0; i < channel::kNy; ++i) weir << " 1.0";
    weir << "\n  ORIENTATION 2\n  TYPE 1\n  FLOW_COEFFICIENT 0.544 0.544\n  CREST_ELEVATION " << kCrest
         << "\n  METH 1\nWEIR_END\n";
    std::ostringstream c;
    c << g.card << "HYDRO_TIMESTEP " << run.dt << " sec\nDURATION_RUN " << kHours
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nHOT_START_TIME " << kHours << " hrs\n"
      << flux_block(g.west, kRiver) << flux_block(g.east, -kPump) << weir.str() << "END_PARAMETERS\n";
    write_file(dir + "/" + name + ".vxcards", c.str());
    const auto r = run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << tail(r.out);
    const channel::State s = channel::read_hot_start(dir + "/Hot_Start.h5", g.area.size() - 1);
    ASSERT_EQ(s.level.size(), g.area.size()) << name;
    channel::State start = s;
    std::fill(start.level.begin(), start.level.end(), 0.0);
    const double moved = (kRiver - kPump) * kHours * 3600.0;
    const std::vector<int> weir_cells = column_cells(run.kind, kWeirColumn);
    const double gained = water_held(g, s, weir_cells) - water_held(g, start, weir_cells);
    // The downstream reach's fall: its west end, beside the weir.
    const double fall = s.level[static_cast<std::size_t>(column_cells(run.kind, kWeirColumn + 1)[0])];
    std::printf("%s: %.1f m^3 kept of %.1f, downstream level %.3f m\n", name.c_str(), gained, moved, fall);
    EXPECT_NEAR(gained, moved, 1.0e-3 * std::fabs(moved)) << name << "\n" << tail(r.out);
    EXPECT_EQ(r.out.find("Water balance of step"), std::string::npos) << name << "\n" << tail(r.out);
  }
}

}  // namespace
}  // namespace vrx::test
