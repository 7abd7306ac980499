// Wet/dry fronts on every grid kind, in whole runs of the program: a river
// rising onto dry banks, and a basin falling away from a sill that dries.
// Each run must reach its end, keep the water its boundaries bring and take,
// and never hold a wet cell whose level is below its bed (a cell above a
// falling basin keeps its own water, it does not take the basin's level).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "flow/channel_grids.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

using channel::Kind;

constexpr double kPi = 3.14159265358979323846;

struct Case {
  Kind kind;
  int dt;
  double hours = 0.0;  // the run's duration (h), where the rows give it
};

std::string name_of(const Case& r) { return std::string(channel::kind_name(r.kind)) + "_dt" + std::to_string(r.dt); }


// The control file of a channel run: its grid, step and duration, the state
// written at the end, and the boundary blocks.
std::string control(const channel::Grid& g, int dt, double hours, const std::string& boundaries) {
  std::ostringstream c;
  c << g.card << "HYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << hours
    << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nHOT_START_TIME " << hours << " hrs\n"
    << boundaries << "END_PARAMETERS\n";
  return c.str();
}

std::string flux_block(const std::string& where, const std::string& value) {
  return "BOUNDARY_BEGIN\n  " + where + "\n  FLUX_BEGIN\n    " + value + "\n  FLUX_END\nBOUNDARY_END\n";
}

// What the end state holds: the water above the beds (negative where a
// level stands below its bed), the water below the beds alone, the wet
// cell whose level stands lowest below its bed, and the deepest water of a
// cell flagged dry.
struct Held {
  double water = 0.0, below = 0.0, worst = 0.0, dry_deepest = 0.0;
  int worst_cell = 0, dry_cell = 0;
};
Held held(const channel::Grid& g, const channel::State& s) {
  Held h;
  for (std::size_t i = 1; i < g.area.size(); ++i) {
    const double d = s.level[i] - g.bed[i];
    h.water += g.area[i] * d;
    if (d < 0.0) h.below += g.area[i] * d;
    if (s.wet[i] == 1 && d < h.worst) h.worst = d, h.worst_cell = static_cast<int>(i);
    if (s.wet[i] != 1 && d > h.dry_deepest) h.dry_deepest = d, h.dry_cell = static_cast<int>(i);
  }
  return h;
}

// The water of the channel at rest at level 0 (dry land holds none).
double start_water(const channel::Grid& g) {
  double v = 0.0;
  for (std::size_t i = 1; i < g.area.size(); ++i) v += g.area[i] * std::max(0.0, -g.bed[i]);
  return v;
}

// Runs one case and checks its end: the run ends normally, the channel
// holds its start water plus what the boundaries brought (brought(steps),
// within a ten-thousandth of `moved`), no cell holds water below its bed,
// no wet cell has its level below its bed and no cell flagged dry holds
// more than the drying depth (0.05 m).
void check_run(const std::string& dir, const std::string& name, const channel::Grid& g,
               const std::function<double(const std::vector<double>&)>& brought, double moved) {
  const auto r = run_case(dir, name, 1);
  ASSERT_EQ(r.exit_code, 0) << name << "\n" << tail(r.out);
  const channel::State s = channel::read_hot_start(dir + "/Hot_Start.h5", g.area.size() - 1);
  ASSERT_EQ(s.level.size(), g.area.size()) << name;
  const std::vector<double> steps = channel::steps_taken(r.out);
  const Held h = held(g, s);
  const double v0 = start_water(g), want = brought(steps);
  std::printf("%s: %zu steps, %.1f m^3 held of %.1f, %.1f m^3 below the beds, lowest wet cell %d at %.3f m\n",
              name.c_str(), steps.size(), h.water - v0, want, h.below, h.worst_cell, h.worst);
  EXPECT_NEAR(h.water - v0, want, 1.0e-4 * moved) << name;
  EXPECT_GT(h.below, -1.0e-4 * moved) << name;
  EXPECT_GE(h.worst, -1.0e-4) << name << " cell " << h.worst_cell;
  EXPECT_LE(h.dry_deepest, 0.05 + 1.0e-6) << name << " cell " << h.dry_cell;
}

// The channel, 2 m deep, with its two north rows as banks rising from 0.3
// m above datum at their foot to 1.5 m at the north wall (dry at the
// start), a river of 10 m^3/s on the west side of the two channel rows:
// within 2 h the level rises onto the banks and floods their lower row.
TEST(DryingFronts, RiverRisesOntoDryBanks) {
  constexpr double kRiver = 10.0, kHours = 2.0;
  auto depth = [](double, double y) { return y < 40.0 ? 2.0 : -(0.3 + 1.2 * (y - 40.0) / 40.0); };
  for (const Case& run : {Case{Kind::Cartesian, 300}, Case{Kind::Irregular, 60}, Case{Kind::Irregular, 300}}) {
    const std::string name = name_of(run);
    const std::string dir = make_temp_dir("drying_banks");
    const channel::Grid g = channel::write_channel(dir, run.kind, depth, 2);
    std::ostringstream river;
    river << "FLUX_VALUE " << kRiver << " m^3/s/boundary";
    write_file(dir + "/" + name + ".vxcards", control(g, run.dt, kHours, flux_block(g.west, river.str())));
    const double brought = kRiver * kHours * 3600.0;
    check_run(dir, name, g, [&](const std::vector<double>&) { return brought; }, brought);
  }
}

// The channel, 2 m deep, with a sill in columns 28-31 0.3 m below datum, a
// river of 0.2 m^3/s on the west side and on each east cell a flux of
// -1 sin(2 pi t / 12 h) m^3/s: the east basin falls below the sill's crest
// after 2 h and 0.9 m below datum by 4 h, and the sill dries.
TEST(DryingFronts, BasinFallsAwayFromADryingSill) {
  constexpr double kRiver = 0.2, kPeriod = 12.0, kTide = 1.0;
  auto depth = [](double x, double) { return x >= 560.0 && x <= 640.0 ? 0.3 : 2.0; };
  // 3.5 h: until the sill has dried. The long steps on the split cells and
  // the meshes run on to 5 h: the sill's lip drains through the step for
  // hours after it has dried, and the outer iterations stalled there. The
  // meshes at 3600 s steps run to 6.5 h: the basin's draining past the dry
  // sill needs steps of 14 s between 4.4 and 5.9 h, and the cuts stopped at
  // a 256th of the base step, 28 s ("Model is divergent").
  const Case runs[] = {{Kind::Cartesian, 300, 3.5},   {Kind::Telescoping, 300, 3.5}, {Kind::Alternating, 300, 3.5},
                       {Kind::Irregular, 300, 3.5},   {Kind::Cartesian, 1800, 3.5},  {Kind::Telescoping, 1800, 5.0},
                       {Kind::Alternating, 1800, 5.0}, {Kind::Irregular, 1800, 5.0}, {Kind::Alternating, 3600, 6.5},
                       {Kind::Irregular, 3600, 6.5}};
  for (const Case& run : runs) {
    const double hours = run.hours;
    const std::string name = name_of(run);
    const std::string dir = make_temp_dir("drying_sill");
    const channel::Grid g = channel::write_channel(dir, run.kind, depth);
    std::ostringstream tide;
    tide.precision(10);
    // Every 5 minutes (hours, m^3/s a cell).
    const int points = static_cast<int>(12 * kPeriod) + 1;
    tide << "XYS 1 " << points << " tide\n";
    for (int k = 0; k < points; ++k)
      tide << k / 12.0 << " " << -kTide * std::sin(2.0 * kPi * k / (points - 1)) << "\n";
    write_file(dir + "/tide.xys", tide.str());
    std::ostringstream river;
    river << "FLUX_VALUE " << kRiver << " m^3/s/boundary";
    write_file(dir + "/" + name + ".vxcards",
               control(g, run.dt, hours,
                       flux_block(g.west, river.str()) +
                           flux_block(g.east, "FLUX_UNITS m^3/s/cell\n    FLUX_CURVE tide.xys")));
    // The east basin's four cells drain through each step the tide of the
    // step's end, as the curve gives it.
    auto brought = [&](const std::vector<double>& steps) {
      double t = 0.0, v = kRiver * hours * 3600.0;
      for (double dt : steps) {
        t += dt;
        const double at = t / 3600.0 * 12.0;
        const int k = std::min(static_cast<int>(at), points - 2);
        const double a = std::sin(2.0 * kPi * k / (points - 1)), b = std::sin(2.0 * kPi * (k + 1) / (points - 1));
        v -= 4.0 * dt * kTide * (a + (at - k) * (b - a));
      }
      return v;
    };
    // What the tide drains in the run: 4 cells x 1 m^3/s x (12 h / 2 pi)
    // (1 - cos(2 pi t / 12 h)).
    const double drained = 4.0 * kTide * kPeriod * 3600.0 / (2.0 * kPi) * (1.0 - std::cos(2.0 * kPi * hours / kPeriod));
    check_run(dir, name, g, brought, kRiver * hours * 3600.0 + drained);
  }
}

// The channel as six steps of 200 m falling 1 m each, their beds from 2.5
// m above datum down to 2.5 m below it, at rest at datum (the top three
// steps dry), and a river onto the dry top step at its west end, for 2 h.
// The cells a wet cell opens during a step start without water: their
// momentum took the inertia of that (no) water, and the deep water beside
// them filled them within one iteration however short the step (a river of
// 20 m^3/s: the first river cells held 3.75 m at 300 s, and the step that
// opened the cells beside them failed down to its shortest cut: "Model is
// divergent" at 0.08 h). On the alternating mesh at 1800 s steps the surge
// as the front drops off each step needs steps of 4-7 s, which the cuts of
// an 1800 s step, stopped at a 256th of it, never reached (0.65 h).
TEST(DryingFronts, RiverOntoADryStepOfACascade) {
  constexpr double kHours = 2.0;
  auto depth = [](double x, double) { return -(2.5 - std::min(5, static_cast<int>(x / 200.0))); };
  struct Run {
    Case c;
    double river;  // m^3/s
  };
  const Run runs[] = {{{Kind::Cartesian, 300}, 20.0},  {{Kind::Telescoping, 300}, 20.0}, {{Kind::Alternating, 300}, 20.0},
                      {{Kind::Alternating, 1800}, 10.0}, {{Kind::Irregular, 300}, 20.0}, {{Kind::Irregular, 1800}, 20.0}};
  for (const Run& run : runs) {
    std::ostringstream river;
    river << run.river;
    const std::string name = name_of(run.c) + "_q" + river.str();
    const std::string dir = make_temp_dir("drying_cascade");
    const channel::Grid g = channel::write_channel(dir, run.c.kind, depth);
    write_file(dir + "/" + name + ".vxcards",
               control(g, run.c.dt, kHours, flux_block(g.west, "FLUX_VALUE " + river.str() + " m^3/s/boundary")));
    const double brought = run.river * kHours * 3600.0;
    check_run(dir, name, g, [&](const std::vector<double>&) { return brought; }, brought);
  }
}

// The cascade's beds from 2 m above datum down to 3 m below it, at rest at
// datum, on irregular meshes of other draws, and a river onto the dry top
// step. 20 m^3/s on all four rows of the west side for an hour at 300 s
// steps stopped at 0.06 h ("Model is divergent" beside the front, the step
// cut to 2 s): the gradient of each outer iteration's pressure correction
// took the reconstruction of the last iteration's correction, and the steps
// at the front did not converge at any cut. 1 m^3/s at 1800 and 3600 s
// steps, onto the lowest row or the whole side, stopped at 0.25-1.0 h: the
// first step failed once it had opened the dry cells beside the river's,
// was taken again at its length with its front held, and held the river's
// water of the whole step in its first cells (4-6 m over the bed); the next
// step, opening the cells beside them, failed at every cut.
TEST(DryingFronts, RiverOntoTheDryTopStepOfIrregularCascades) {
  auto depth = [](double x, double) { return -(2.0 - std::min(5, static_cast<int>(x / 200.0))); };
  struct Run {
    int draw, rows, dt;
    double river, hours;  // m^3/s, h
  };
  const Run runs[] = {{6, channel::kNy, 300, 20.0, 1.0},
                      {0, 1, 1800, 1.0, 2.0},
                      {0, 1, 3600, 1.0, 2.0},
                      {2, channel::kNy, 3600, 1.0, 2.0}};
  for (const Run& run : runs) {
    std::ostringstream river;
    river << run.river;
    const std::string name = "Irregular_draw" + std::to_string(run.draw) + "_rows" + std::to_string(run.rows) + "_dt" +
                             std::to_string(run.dt) + "_q" + river.str();
    const std::string dir = make_temp_dir("drying_cascade_draws");
    const channel::Grid g = channel::write_channel(dir, Kind::Irregular, depth, run.rows, run.draw);
    write_file(dir + "/" + name + ".vxcards",
               control(g, run.dt, run.hours, flux_block(g.west, "FLUX_VALUE " + river.str() + " m^3/s/boundary")));
    const double brought = run.river * run.hours * 3600.0;
    check_run(dir, name, g, [&](const std::vector<double>&) { return brought; }, brought);
  }
}

// A river of 10 m^3/s rising over the banks of a closed channel (the banks
// channel of tools/drying_cases.py: 1,200 x 120 m, four rows 2 m deep, two
// rows of banks rising from 0.3 to 1.5 m above datum) on a triangle mesh
// whose smallest angle is 15.1 degrees (tests/data/banks_channel/
// banks_15deg.2dm, written by tools/drying_cases.py --banks irr 300 2.2
// 14). Moved along the face by the cell's gradient, the level of a face to
// a dry bank fed that gradient back into itself: the front's levels stirred
// from one outer iteration to the next at every length of step, and the
// run stopped as divergent at 2.07 h. It must run past the flooding of the
// banks with its water kept.
TEST(DryingFronts, RiverRisesOverBanksOfFifteenDegreeTriangles) {
  const std::string data = std::string(VRX_TEST_DATA) + "/banks_channel";
  const std::string dir = make_temp_dir("drying_banks_15deg");
  std::filesystem::copy_file(data + "/banks_15deg.2dm", dir + "/banks.2dm");
  write_file(dir + "/banks.vxcards",
             "VRX_VERSION 5.0\nGRID_FILE banks.2dm\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 2.2 hrs\n"
             "DURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\nWATER_BALANCE ON\nBOUNDARY_BEGIN\n  NAME river\n"
             "  NODESTRING banks.2dm 1\n  FLUX_BEGIN\n    FLUX_VALUE 10.0 m^3/s/boundary\n  FLUX_END\n"
             "BOUNDARY_END\nEND_PARAMETERS\n");
  const auto r = run_case(dir, "banks", 1);
  ASSERT_EQ(r.exit_code, 0) << tail(r.out);
  EXPECT_EQ(r.out.find("Model is divergent"), std::string::npos);
  EXPECT_GE(channel::steps_taken(r.out).size(), 26u);  // 2.2 h, at least at 300 s
  // The run's water: its cumulative error of the balance, in per cent of
  // the water moved.
  const std::string key = "Cumulative Water Percent Mass Error:";
  const auto at = r.out.rfind(key);
  ASSERT_NE(at, std::string::npos) << tail(r.out);
  EXPECT_LT(std::fabs(std::stod(r.out.substr(at + key.size()))), 1.0e-3);
}

// The sill basins (a flat, a sill and a deep basin filled and drained by a
// tidal flux, a river of 0.2 m^3/s) on meshes of parallelograms sheared off
// square (tests/data/sill_basins/sill_shear26.2dm and sill_shear20.2dm,
// written by tools/drying_cases.py --sill shear DT 3 DRAW, draws 3 and
// 562983: smallest angles 25.7 and 19.7 degrees). Each cell's offset to its
// faces along the channel is clipped; moved by it, the level of a wall's
// face beside the flat's thin water was carried across the wall, and the
// gradient formed from it grew within a step's outer iterations; a front's
// face kept at the cell's level gave the cells along the front a gradient
// across the channel. The runs stopped as divergent at 2.35 h and 1.93 h;
// they must run their 3 h with their water kept.
TEST(DryingFronts, SillBasinsOnShearedParallelograms) {
  struct Case {
    const char* mesh;
    int dt;
  };
  const Case cases[] = {{"sill_shear26.2dm", 60}, {"sill_shear20.2dm", 300}};
  for (const Case& c : cases) {
    const std::string data = std::string(VRX_TEST_DATA) + "/sill_basins";
    const std::string dir = make_temp_dir(std::string("drying_sill_shear_") + std::to_string(c.dt));
    std::filesystem::copy_file(data + "/" + c.mesh, dir + "/sill.2dm");
    std::filesystem::copy_file(data + "/tide.xys", dir + "/tide.xys");
    write_file(dir + "/sill.vxcards",
               "VRX_VERSION 5.0\nGRID_FILE sill.2dm\nHYDRO_TIMESTEP " + std::to_string(c.dt) +
                   " sec\nDURATION_RUN 3 hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nWATER_BALANCE ON\n"
                   "BOUNDARY_BEGIN\n  NAME river\n  NODESTRING sill.2dm 1\n  FLUX_BEGIN\n"
                   "    FLUX_VALUE 0.2 m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  NAME tide\n"
                   "  NODESTRING sill.2dm 2\n  FLUX_BEGIN\n    FLUX_UNITS m^3/s/boundary\n    FLUX_CURVE tide.xys\n"
                   "  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n");
    const auto r = run_case(dir, "sill", 1);
    ASSERT_EQ(r.exit_code, 0) << c.mesh << "\n" << tail(r.out);
    EXPECT_EQ(r.out.find("Model is divergent"), std::string::npos) << c.mesh;
    EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << c.mesh;
    EXPECT_GE(channel::steps_taken(r.out).size(), static_cast<std::size_t>(3 * 3600 / c.dt)) << c.mesh;
    const std::string key = "Cumulative Water Percent Mass Error:";
    const auto at = r.out.rfind(key);
    ASSERT_NE(at, std::string::npos) << tail(r.out);
    EXPECT_LT(std::fabs(std::stod(r.out.substr(at + key.size()))), 1.0e-3) << c.mesh;
  }
}

}  // namespace
}  // namespace vrx::test
