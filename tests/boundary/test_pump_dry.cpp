// A pump that outlasts its water: a flux boundary drawing from cells whose
// bed stands above the rest of the channel. Once the level falls to those
// cells' bed the pump can take only what flows into them; it must not
// draw them below their bed, and the log says that it ran dry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "flow/channel_grids.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

using channel::Kind;


std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The channel 2 m deep, its east column's bed 0.575 m below datum, at rest
// at datum, with a pump of 4 m^3/s on the east side: the whole channel
// falls 0.575 m by 3.8 h, when the pump's cells reach their bed; the run
// goes on to 4.5 h.
TEST(PumpRunsDry, PumpDrawsNoCellBelowItsBed) {
  constexpr double kPump = 4.0, kHours = 4.5, kLedge = 0.575;
  auto depth = [](double x, double) {
    const double east = channel::kNx * channel::kDx - 0.5 * channel::kDx;
    return 2.0 - (2.0 - kLedge) * std::min(1.0, x / east);
  };
  struct Case {
    Kind kind;
    int dt;
  };
  const Case runs[] = {{Kind::Cartesian, 300}, {Kind::Telescoping, 300}, {Kind::Irregular, 60}};
  for (const Case& run : runs) {
    const std::string name = std::string(channel::kind_name(run.kind)) + "_dt" + std::to_string(run.dt);
    const std::string dir = make_temp_dir("pump_dry");
    const channel::Grid g = channel::write_channel(dir, run.kind, depth);
    std::ostringstream c;
    c << g.card << "HYDRO_TIMESTEP " << run.dt << " sec\nDURATION_RUN " << kHours
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nHOT_START_TIME " << kHours << " hrs\n"
      << "BOUNDARY_BEGIN\n  " << g.east << "\n  FLUX_BEGIN\n    FLUX_VALUE " << -kPump
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
    write_file(dir + "/" + name + ".vxcards", c.str());
    const auto r = run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << tail(r.out);
    const channel::State s = channel::read_hot_start(dir + "/Hot_Start.h5", g.area.size() - 1);
    ASSERT_EQ(s.level.size(), g.area.size()) << name;
    double worst = 0.0, below = 0.0, water = 0.0, start = 0.0;
    int worst_cell = 0;
    for (std::size_t i = 1; i < g.area.size(); ++i) {
      const double d = s.level[i] - g.bed[i];
      water += g.area[i] * d;
      start += g.area[i] * -g.bed[i];
      if (d < 0.0) below += g.area[i] * d;
      if (d < worst) worst = d, worst_cell = static_cast<int>(i);
    }
    std::printf("%s: %.1f m^3 pumped, %.1f m^3 below the beds, lowest cell %d at %.3f m\n", name.c_str(),
                start - water, below, worst_cell, worst);
    EXPECT_GE(worst, -1.0e-3) << name << " cell " << worst_cell;
    // The pump takes no more than it is set to.
    EXPECT_LE(start - water, kPump * kHours * 3600.0 * (1.0 + 1.0e-4)) << name;
    EXPECT_EQ(r.out.find("Water balance of step"), std::string::npos) << name << "\n" << tail(r.out);
    // The log names the first steps in which the pump ran dry, and the end
    // of the run counts them all.
    const std::size_t named = count_of(r.out, " ran dry in step ");
    EXPECT_GE(named, 1u) << name << "\n" << tail(r.out);
    EXPECT_LE(named, 3u) << name;
    EXPECT_NE(r.out.find("  - Steps flux boundary 2 ran dry: "), std::string::npos) << name << "\n" << tail(r.out);
  }
}

// A pump asking far more than reaches it: 20 m^3/s from the east column of
// the flat channel 0.5 m deep (48,000 m^3 in all) for 1 h. The cells by the
// pump hold a few centimetres within minutes; the pump draws what flows
// into them, and the run goes on at every step length on every grid kind.
// The water the pump's faces drew is the water the channel lost.
TEST(PumpRunsDry, PumpAskingMoreThanReachesItRunsOn) {
  constexpr double kPump = 20.0, kHours = 1.0, kDepth = 0.5;
  const Kind kinds[] = {Kind::Cartesian, Kind::Telescoping, Kind::Alternating, Kind::Irregular};
  for (const Kind kind : kinds)
    for (const int dt : {60, 300, 1800}) {
      const std::string name = std::string(channel::kind_name(kind)) + "_dt" + std::to_string(dt);
      const std::string dir = make_temp_dir("pump_asks_more");
      const channel::Grid g = channel::write_channel(dir, kind, [](double, double) { return kDepth; });
      std::ostringstream c;
      c << g.card << "HYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << kHours
        << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nWATER_BALANCE ON\nHOT_START_TIME " << kHours
        << " hrs\nBOUNDARY_BEGIN\n  " << g.east << "\n  FLUX_BEGIN\n    FLUX_VALUE " << -kPump
        << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
      write_file(dir + "/" + name + ".vxcards", c.str());
      const auto r = run_case(dir, name, 1);
      if (r.exit_code != 0) {
        ADD_FAILURE() << name << " exit " << r.exit_code << "\n" << tail(r.out);
        continue;
      }
      const channel::State s = channel::read_hot_start(dir + "/Hot_Start.h5", g.area.size() - 1);
      if (s.level.size() != g.area.size()) {
        ADD_FAILURE() << name << ": no hot start";
        continue;
      }
      double worst = 0.0, water = 0.0;
      int worst_cell = 0;
      for (std::size_t i = 1; i < g.area.size(); ++i) {
        const double d = s.level[i] - g.bed[i];
        water += g.area[i] * d;
        if (d < worst) worst = d, worst_cell = static_cast<int>(i);
      }
      const double lost = kDepth * g.total_area() - water;
      // The water the boundary faces carried out, summed over the steps: the
      // second figure of the last balance's first cumulative row (after the
      // change of storage).
      const std::string head = "Storage, Net Efflux";
      const std::size_t at = r.out.rfind(head);
      const std::size_t row = at == std::string::npos ? at : r.out.find(" Cumulative", at);
      if (row == std::string::npos) {
        ADD_FAILURE() << name << ": no water balance\n" << tail(r.out);
        continue;
      }
      char* end = nullptr;
      std::strtod(r.out.c_str() + row + 11, &end);
      const double drawn = std::strtod(end, nullptr);
      std::printf("%s: %.1f m^3 drawn, %.1f m^3 lost, lowest cell %d at %.4f m\n", name.c_str(), drawn, lost,
                  worst_cell, worst);
      EXPECT_GE(worst, -1.0e-3) << name << " cell " << worst_cell;
      EXPECT_NEAR(drawn, lost, 1.0e-3 * lost) << name;
      EXPECT_GT(drawn, 0.4 * kDepth * g.total_area()) << name;
      EXPECT_LE(drawn, kPump * kHours * 3600.0) << name;
      EXPECT_EQ(r.out.find("Water balance of step"), std::string::npos) << name << "\n" << tail(r.out);
      // The steps in which the pump got less than it asked are counted.
      EXPECT_NE(r.out.find("  - Steps flux boundary 2 ran dry: "), std::string::npos) << name << "\n"
                                                                                       << tail(r.out);
    }
}

}  // namespace
}  // namespace vrx::test
