// A closed basin whose east end rises to a dry flat, under a wind of 25 m/s
// that turns every half hour: the wind's setup floods the flat and drains it
// again, at steps long enough that the flat empties within one step, its
// water running from cell to cell towards the deep water. Each cell's level
// must hold the water its face fluxes carried over the step (nothing enters
// or leaves: no boundary, no source), also where a step ends at its
// iteration limit; no wet cell may end below its bed; the basin keeps its
// water.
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
namespace cell_water {

namespace ch = channel;

constexpr double kGravity = 9.81;

// 1 m deep over the west half, the bed rising from there to 0.3 m above the
// level of 0 at the east end: the last ninth of the basin is dry at rest.
double flat_depth(double x, double) { return x <= 600.0 ? 1.0 : 1.0 - 1.3 * (x - 600.0) / 600.0; }

struct Case {
  ch::Kind kind;
  double dt;           // s
  double hours;        // the run's length
  int max_iterations;  // HYDRO_MAX_ITERATIONS (0: the default)
};

std::string name_of(const Case& c) {
  std::ostringstream s;
  s << ch::kind_name(c.kind) << "_dt" << c.dt << "_it" << c.max_iterations;
  return s.str();
}

// The last step's water of each cell is read from the hot-start file written
// at the run's end: its level and the level it started from, its faces'
// fluxes. Held to 8 outer iterations every step ends at its limit, on every
// grid kind: the last step's cells stood up to 18 m^3 (1.8 mm of level) apart
// from their fluxes on the telescoping grid, 12 m^3 (1.9 mm) on the irregular
// mesh, unwarned: the basin's sums balance, the faces between cells
// cancelling. At the default limit the alternating mesh's last step to 1.5 h
// (cut to 450 s) ended at its limit 12.5 m^3 (1.5 mm) apart.
TEST(CellWater, EachCellHoldsWhatItsFacesCarryWhereAWindDrainsAFlat) {
  const Case cases[] = {
      {ch::Kind::Alternating, 900.0, 1.5, 0}, {ch::Kind::Alternating, 900.0, 0.5, 8},
      {ch::Kind::Cartesian, 900.0, 0.5, 8},   {ch::Kind::Telescoping, 900.0, 0.5, 8},
      {ch::Kind::Irregular, 900.0, 0.5, 8},   {ch::Kind::Irregular, 300.0, 0.5, 4},
  };
  for (const Case& c : cases) {
    const std::string name = name_of(c);
    SCOPED_TRACE(name);
    const std::string dir = make_temp_dir("cell_water");
    const ch::Grid g = ch::write_channel(dir, c.kind, flat_depth);
    write_turning_wind(dir, c.hours, 0.5);
    std::ostringstream k;
    k << g.card << "HYDRO_TIMESTEP " << c.dt << " sec\nDURATION_RUN " << c.hours
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\nWIND_SPEED_CURVE speed.xys\n"
      << "WIND_DIRECTION_CURVE dir.xys\nHOT_START_TIME " << c.hours << " hrs\nHOT_START_OUTPUT_FILE hs.h5\n";
    if (c.max_iterations > 0) k << "HYDRO_MAX_ITERATIONS " << c.max_iterations << "\n";
    k << "END_PARAMETERS\n";
    write_file(dir + "/" + name + ".vxcards", k.str());
    const auto r = run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const auto w = r.out.find("Water balance of step");
    EXPECT_EQ(w, std::string::npos) << r.out.substr(w == std::string::npos ? 0 : w, 300);
    const std::vector<double> dts = ch::steps_taken(r.out);
    ASSERT_FALSE(dts.empty());
    const double dt = dts.back();

    // The end state: levels, the levels the last step started from, wet
    // flags and face fluxes (faces by rows of the cells' columns, ghost
    // cells' columns after the cells').
    const std::string hs = dir + "/hs.h5";
    const auto p = restart_array<float>(hs, "Restart/Flow/p");
    const auto p1 = restart_array<float>(hs, "Restart/Flow/p1");
    const auto wet = restart_array<int>(hs, "Restart/Flow/iwet");
    const auto flux = restart_array<float>(hs, "Restart/Flow/flux");
    const std::size_t n = g.area.size() - 1;
    ASSERT_GE(p.size(), n);
    ASSERT_EQ(p1.size(), p.size());
    ASSERT_EQ(wet.size(), p.size());
    ASSERT_EQ(flux.size() % p.size(), 0u);
    const std::size_t faces = flux.size() / p.size();
    double volume = 0.0, start = 0.0, water = 0.0, below = 0.0, missed = 0.0, most = 0.0;
    int cells_below = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double A = g.area[i + 1], bed = g.bed[i + 1];
      start += A * std::max(0.0, -bed);
      volume += A * (1.0 - bed);
      const double d = p[i] / kGravity - bed;
      water += A * d;
      if (wet[i] == 1 && d < -1.0e-6) ++cells_below, below += A * d;
      double q = 0.0;
      for (std::size_t f = 0; f < faces; ++f) q += flux[i * faces + f];
      // Over the cell's area: the level the miss stands for (m).
      const double miss = ((double(p[i]) - p1[i]) / kGravity + dt * q / A);
      missed += std::fabs(miss) * A;
      most = std::max(most, std::fabs(miss));
    }
    std::printf("cell water, %s: %zu steps (the last %g s), cells miss %.3g m^3 (%.3g m at most), %d wet cells "
                "%.3g m^3 below their beds, %.3g m^3 gained\n",
                name.c_str(), dts.size(), dt, missed, most, cells_below, -below, water - start);
    // A level is held to its rounding (4-byte values of g times the level:
    // some 1e-6 m), and the fluxes' rounding over the step beside it.
    EXPECT_LE(most, 1.0e-5) << "m of a cell's level apart from its fluxes";
    EXPECT_EQ(cells_below, 0) << -below << " m^3 below the beds";
    EXPECT_LE(std::fabs(water - start), 1.0e-7 * volume) << "m^3 of " << volume;
  }
}

}  // namespace cell_water
}  // namespace vrx::test
