// A closed basin whose east end rises to a dry flat, its sand stirred by a
// wind of 25 m/s that turns every half hour: the front of the wind's setup
// floods the flat and drains it again, and cells wet and fall dry within
// steps, their water a film thinner than the flow's least depth. Nothing
// enters or leaves, so the bed change (over the morphological factor) and
// the suspended sand add up to the sand in suspension at the start (none)
// at every step, on every grid kind, at a short and at long steps, with one
// size and three size classes, with and without the morphological factor.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "flow/channel_grids.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace sed_flat_front {

namespace ch = test::channel;

constexpr double kRho = 2650.0, kSolid = 0.6, kGravity = 9.81, kHours = 2.0;

// 1 m deep over the west half, the bed rising from there to 0.3 m above the
// level of 0 at the east end: the last ninth of the basin is dry at rest.
double depth(double x, double) { return x <= 600.0 ? 1.0 : 1.0 - 1.3 * (x - 600.0) / 600.0; }

struct Case {
  ch::Kind kind;
  double dt;     // s
  int classes;   // 1 or 3
  double morph;  // MORPH_ACCEL_FACTOR
};

std::string name_of(const Case& c) {
  std::ostringstream s;
  s << ch::kind_name(c.kind) << "_dt" << c.dt << "_k" << c.classes << "_M" << c.morph;
  return s.str();
}

TEST(SedimentFlatFront, SandIsKeptWhereTheWindFloodsAndDrainsAFlat) {
  const Case cases[] = {
      {ch::Kind::Cartesian, 10.0, 1, 10.0},   {ch::Kind::Cartesian, 10.0, 1, 1.0},
      {ch::Kind::Cartesian, 300.0, 3, 10.0},  {ch::Kind::Cartesian, 900.0, 1, 10.0},
      {ch::Kind::Telescoping, 10.0, 3, 1.0},  {ch::Kind::Telescoping, 300.0, 1, 10.0},
      {ch::Kind::Alternating, 10.0, 1, 10.0}, {ch::Kind::Alternating, 900.0, 3, 10.0},
      {ch::Kind::Irregular, 10.0, 3, 10.0},   {ch::Kind::Irregular, 300.0, 1, 1.0},
  };
  const std::string graded =
      "MULTIPLE_GRAIN_SIZES 3 0.1 0.2 0.4\nBED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n"
      "  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\n";
  for (const Case& c : cases) {
    const std::string name = name_of(c);
    SCOPED_TRACE(name);
    const std::string dir = test::make_temp_dir("sed_flat_front");
    const ch::Grid g = ch::write_channel(dir, c.kind, depth);
    // A wind from the west, then from the east, turning every half hour.
    test::write_turning_wind(dir, kHours, 0.5);
    std::ostringstream k;
    k << g.card << "HYDRO_TIMESTEP " << c.dt << " sec\nDURATION_RUN " << kHours
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\n"
      << "WIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\nCALC_SEDIMENT_TRANSPORT ON\n"
      << (c.classes == 1 ? std::string("CONSTANT_GRAIN_SIZE 0.2 mm\n") : graded) << "MORPH_ACCEL_FACTOR " << c.morph
      << "\nGLOBAL_SEDIMENT_BALANCE ON\nHOT_START_TIME " << kHours << " hrs\nHOT_START_OUTPUT_FILE hs.h5\n"
      << "END_PARAMETERS\n";
    test::write_file(dir + "/" + name + ".vxcards", k.str());
    const auto r = test::run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);

    // Every step's net line: the sand made (its balance) against the
    // largest load in suspension, m^3 of solid sand.
    double made = 0.0, largest = 0.0, moved = 0.0;
    std::size_t reports = 0;
    for (const std::string& l : test::lines_of(r.out)) {
      if (l.rfind(" Net           ", 0) != 0) continue;
      ++reports;
      made = std::max(made, std::fabs(test::balance_field(l, 4)));
      largest = std::max(largest, test::balance_field(l, 0));
      moved = std::max(moved, test::balance_field(l, 3) - test::balance_field(l, 2));
    }
    EXPECT_GE(reports, static_cast<std::size_t>(std::lround(kHours * 3600.0 / c.dt)));
    EXPECT_GT(largest, 1.0e-2) << "m^3 in suspension";
    EXPECT_GT(moved, 1.0e-1) << "m^3 through the bed";
    EXPECT_LE(made, 1.0e-3 * largest) << "m^3 made, of " << largest << " m^3 in suspension at most";
    EXPECT_EQ(r.out.find("WARNING: The sediment balance misses"), std::string::npos);

    // The end state, from the hot-start file: the load of the water the
    // wet cells' levels stand above their beds, and the bed against the bed
    // the run started from, kg.
    const std::string hs = dir + "/hs.h5";
    const auto p = test::restart_array<float>(hs, "Restart/Flow/p");
    const auto wet = test::restart_array<int>(hs, "Restart/Flow/iwet");
    const auto Ct = test::restart_array<float>(hs, "Restart/Sediment/Ctk");
    const auto bt = test::restart_array<float>(hs, "Restart/Sediment/btk");
    const auto zb = test::restart_array<float>(hs, "Restart/Sediment/zb");
    const auto carry = test::restart_array<double>(hs, "Restart/Sediment/zb_carry");
    const std::size_t n = g.area.size() - 1;
    ASSERT_GE(p.size(), n);
    ASSERT_GE(wet.size(), n);
    ASSERT_GE(zb.size(), n);
    ASSERT_GE(carry.size(), n);
    ASSERT_GE(Ct.size(), n * c.classes);
    ASSERT_GE(bt.size(), n * c.classes);
    const std::size_t nd = Ct.size() / c.classes;  // cells and ghosts
    double susp = 0.0, bed = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double A = g.area[i + 1];
      const double water = wet[i] ? std::max(p[i] / kGravity - zb[i], 0.0) : 0.0;
      for (int q = 0; q < c.classes; ++q) susp += A * water * Ct[i + q * nd] / bt[i + q * nd];
      bed += A * kRho * kSolid * (double(zb[i]) + carry[i] - g.bed[i + 1]) / c.morph;
    }
    std::printf("flat front, %s: %zu steps, at most %.3g m^3 suspended, %.3g m^3 made; at the end "
                "suspended %.1f kg, bed %.1f kg\n",
                name.c_str(), reports, largest, made, susp, bed);
    EXPECT_LE(std::fabs(susp + bed), 1.0e-3 * largest * kRho) << "kg made at the end";
  }
}

}  // namespace sed_flat_front
}  // namespace vrx
