// A pump whose cells the last step left thinner than the drying depth: the
// water that runs into them within the step is there to be drawn. The flat
// channel 0.5 m deep, closed but for a pump on its east column asking more
// than reaches it, drains its east cells to a few centimetres at the end of
// one step; in the next, water from the rest of the channel flows in and
// leaves them wet again. Each step the pump draws what reached its cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "flow/channel_grids.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

using channel::Kind;

constexpr double kDepth = 0.5;

struct PumpRun {
  std::vector<double> drawn;  // m^3 each step
  double total = 0.0;         // m^3
  double lowest = 0.0;        // the lowest cell's depth at the end (m)
  double lost = 0.0;          // the water the channel lost (m^3)
  bool ok = false;
};

// The net outflow of each step: the second figure of every step's balance
// row "Current" (after the change of storage).
std::vector<double> step_outflows(const std::string& out) {
  std::vector<double> v;
  const std::string head = "Storage, Net Efflux";
  for (std::size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    const std::size_t row = out.find(" Current ", at);
    if (row == std::string::npos) break;
    char* end = nullptr;
    std::strtod(out.c_str() + row + 9, &end);
    v.push_back(std::strtod(end, nullptr));
  }
  return v;
}

PumpRun run_pump(Kind kind, int dt, double hours, double pump, double manning = 0.02) {
  PumpRun p;
  const std::string name = std::string(channel::kind_name(kind)) + "_dt" + std::to_string(dt);
  const std::string dir = make_temp_dir("pump_inflow");
  char n[32];
  std::snprintf(n, sizeof n, "%g", manning);
  const channel::Grid g = channel::write_channel(dir, kind, [](double, double) { return kDepth; });
  std::ostringstream c;
  c << g.card << "HYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << hours
    << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT " << n << "\nWATER_BALANCE ON\nHOT_START_TIME " << hours
    << " hrs\nBOUNDARY_BEGIN\n  " << g.east << "\n  FLUX_BEGIN\n    FLUX_VALUE " << -pump
    << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  write_file(dir + "/" + name + ".vxcards", c.str());
  const auto r = run_case(dir, name, 1);
  if (r.exit_code != 0) {
    ADD_FAILURE() << name << " exit " << r.exit_code << "\n" << tail(r.out);
    return p;
  }
  const channel::State s = channel::read_hot_start(dir + "/Hot_Start.h5", g.area.size() - 1);
  if (s.level.size() != g.area.size()) {
    ADD_FAILURE() << name << ": no hot start";
    return p;
  }
  p.drawn = step_outflows(r.out);
  double water = 0.0;
  for (std::size_t i = 1; i < g.area.size(); ++i) {
    const double d = s.level[i] - g.bed[i];
    water += g.area[i] * d;
    p.lowest = std::min(p.lowest, d);
  }
  for (const double q : p.drawn) p.total += q;
  p.lost = kDepth * g.total_area() - water;
  p.ok = true;
  EXPECT_EQ(r.out.find("Water balance of step"), std::string::npos) << name << "\n" << tail(r.out);
  return p;
}

// Each case runs a pump of 20 and one of 50 m^3/s: a long step, over which
// the east cells drain and fill again, and a short one.
TEST(PumpDrawsWhatFlowsIn, EveryStepDraws) {
  struct Case {
    Kind kind;
    int dt;
    double hours;
  };
  const Case cases[] = {{Kind::Cartesian, 1800, 2.0},
                        {Kind::Telescoping, 1800, 2.0},
                        {Kind::Cartesian, 300, 1.0},
                        {Kind::Alternating, 300, 1.0}};
  for (const Case& k : cases) {
    const std::string name = std::string(channel::kind_name(k.kind)) + "_dt" + std::to_string(k.dt);
    const PumpRun small = run_pump(k.kind, k.dt, k.hours, 20.0);
    const PumpRun large = run_pump(k.kind, k.dt, k.hours, 50.0);
    if (!small.ok || !large.ok) continue;
    for (const PumpRun* p : {&small, &large}) {
      std::printf("%s %s:", name.c_str(), p == &small ? "20" : "50");
      for (const double q : p->drawn) std::printf(" %.0f", q);
      std::printf(" | %.0f m^3 drawn, %.0f lost, lowest %.4f m\n", p->total, p->lost, p->lowest);
      // A step the iterations shorten is taken as several: at least the
      // steps asked are there.
      EXPECT_GE(p->drawn.size(), static_cast<std::size_t>(k.hours * 3600.0 / k.dt + 0.5)) << name;
      for (std::size_t s = 0; s < p->drawn.size(); ++s) EXPECT_GT(p->drawn[s], 0.0) << name << " step " << s + 1;
      EXPECT_GE(p->lowest, -1.0e-3) << name;
      EXPECT_NEAR(p->total, p->lost, 1.0e-3 * p->lost) << name;
    }
  }
}

// Once both pumps ask more than reaches them, a larger one draws no less
// than a smaller: it holds its cells thinner, but the water falling into
// them does not fall off with them, and the channel drains on to the pump,
// its last step drawing, after its cells fell below the drying depth. 2 h
// of a pump of 20 and one of 50 m^3/s on each grid kind at short and long
// steps.
TEST(PumpDrawsWhatFlowsIn, LargerPumpDrawsNoLess) {
  struct Case {
    Kind kind;
    int dt;
  };
  const Case cases[] = {{Kind::Cartesian, 300},
                        {Kind::Telescoping, 1800},
                        {Kind::Alternating, 60},
                        {Kind::Irregular, 60},
                        {Kind::Irregular, 300}};
  for (const Case& k : cases) {
    const std::string name = std::string(channel::kind_name(k.kind)) + "_dt" + std::to_string(k.dt);
    const PumpRun small = run_pump(k.kind, k.dt, 2.0, 20.0);
    const PumpRun large = run_pump(k.kind, k.dt, 2.0, 50.0);
    if (!small.ok || !large.ok) continue;
    if (small.drawn.empty() || large.drawn.empty()) {
      ADD_FAILURE() << name << ": no water balance";
      continue;
    }
    std::printf("%s: 20 m^3/s draws %.0f m^3 (%.0f in the last step), 50 m^3/s %.0f (%.0f)\n", name.c_str(),
                small.total, small.drawn.back(), large.total, large.drawn.back());
    EXPECT_GE(large.total, small.total) << name;
    for (const PumpRun* p : {&small, &large}) {
      EXPECT_GT(p->drawn.back(), 0.0) << name;
      EXPECT_GE(p->lowest, -1.0e-3) << name;
      EXPECT_NEAR(p->total, p->lost, 1.0e-3 * p->lost) << name;
    }
  }
}

// The figures of the README: both pumps for 2 h on every grid kind at every
// step length, with a Manning n of 0.02 and of 0.025 (run with
// --gtest_also_run_disabled_tests).
TEST(PumpDrawsWhatFlowsIn, DISABLED_TwoHourTable) {
  const double water = kDepth * channel::kNx * channel::kNy * channel::kDx * channel::kDx;
  for (const double n : {0.02, 0.025})
    for (const Kind kind : {Kind::Cartesian, Kind::Telescoping, Kind::Alternating, Kind::Irregular})
      for (const int dt : {60, 300, 1800, 3600}) {
        const PumpRun a = run_pump(kind, dt, 2.0, 20.0, n);
        const PumpRun b = run_pump(kind, dt, 2.0, 50.0, n);
        std::printf("n %.3f %-12s %4d s: 20 m^3/s %6.0f m^3, 50 m^3/s %6.0f m^3 (%+.2f %%); left %6.0f and %6.0f m^3\n",
                    n, channel::kind_name(kind), dt, a.total, b.total, 100.0 * (b.total - a.total) / a.total,
                    water - a.lost, water - b.lost);
      }
}

}  // namespace
}  // namespace vrx::test
