// Boundaries at a raised datum: a run nested in a parent simulation, or a
// beach between cross-shore boundaries, raised by 1,000 m above its datum
// (its bed, its starting level and the levels its boundaries are given
// alike), gives the answers of the run at the datum. A parent's levels are
// taken to the run's reference height before they are interpolated to the
// boundary, and the boundary's series file gives them back above the
// user's datum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/nest_test_util.h"
#include "readers/h5_fixture.h"
#include "readers/readers.h"
#include "support/case_files.h"

namespace vrx::test {
namespace raised_boundaries {

constexpr double kG = static_cast<double>(9.81f);  // the model's gravity

// What a run's hot-start file keeps: each cell's level in 8 bytes above the
// user's datum, its current and its wet flag.
struct End {
  RunResult r;
  std::vector<double> level;
  std::vector<float> vel, wet;
};
End end_of(const std::string& dir, const std::string& name, std::size_t n) {
  End e;
  const std::string hs = dir + "/" + name + "_hs.h5";
  const std::vector<double> p8 = restart_array<double>(hs, "Restart/Level/p8");
  const std::vector<double> datum = restart_array<double>(hs, "Restart/Level/datum");
  if (p8.size() >= n && datum.size() == 1)
    for (std::size_t i = 0; i < n; ++i) e.level.push_back(p8[i] / kG + datum[0]);
  const Solution v = read_solution(hs, "Datasets/Current_Velocity");
  if (!v.times.empty() && v.ncells >= n) e.vel.assign(v.values.begin(), v.values.begin() + 2 * static_cast<long>(n));
  const Solution w = read_solution(hs, "Datasets/Wet");
  if (!w.times.empty() && w.ncells >= n) e.wet.assign(w.values.begin(), w.values.begin() + static_cast<long>(n));
  return e;
}
std::string tail(const RunResult& r) { return r.out.substr(r.out.size() > 2500 ? r.out.size() - 2500 : 0); }

// The child: a channel of 40 x 4 cells of 25 m from (100, 100), its bed
// rising from 2 m below the datum at the west to 0.5 m above it at the east,
// where the tide floods and bares a beach. The parent: 12 x 4 cells of 100 m
// from the origin, its level a tide of 0.4 m about the datum over 1.5 h with
// a slope along x, its current following the tide.
constexpr int kNx = 40, kNy = 4, kPnx = 12, kPny = 4;
constexpr double kDx = 25.0, kPdx = 100.0, kX0 = 100.0, kHours = 1.5;
double child_bed(int ix) { return -2.0 + 2.5 * ix / 39.0; }
double tide(double t) { return 0.4 * std::sin(2.0 * std::numbers::pi * t / 1.5); }

// The child's grid raised by `raise`, its beds written to the last digit.
std::string child_grid(double raise) {
  std::ostringstream s;
  s.precision(17);
  s << "GRID_VERSION 1.0\nGRID_ANGLE 0 'deg'\nGRID_ORIGIN_X " << kX0 << " 'm'\nGRID_ORIGIN_Y " << kX0
    << " 'm'\nGRID_NUMBER_CELLS_X " << kNx << "\nGRID_NUMBER_CELLS_Y " << kNy << "\nGRID_RESOLUTION_X " << kDx
    << " m\nGRID_RESOLUTION_Y " << kDx << " m\nGRID_DEPTHS_BEGIN\n";
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) s << -(raise + child_bed(ix)) << "\n";
  s << "GRID_DEPTHS_END\n";
  return s.str();
}

// Levels of the child's boundary series file: (record, cell).
Array2<float> series_levels(const std::string& file) {
  std::string kw, nm;
  int nc = 0, nr = 0;
  double ref = 0.0;
  Array1<float> t;
  Array2<float> v;
  SERIES_TSD_READ(file, kw, nm, nc, nr, ref, t, v);
  return v;
}

TEST(RaisedBoundaries, NestedRunRaisedGivesTheAnswersAtTheDatum) {
  const std::string dir = make_temp_dir("nest_raised");
  std::vector<float> ci, cj;
  for (int i = 1; i <= kPnx; ++i) ci.push_back(static_cast<float>(i * kPdx));
  for (int j = 1; j <= kPny; ++j) cj.push_back(static_cast<float>(j * kPdx));
  write_file(dir + "/child.bid", bid_text({column_ids(kNx, kNy, 0)}));
  std::vector<double> times;
  for (int k = 0; k <= 8; ++k) times.push_back(0.25 * k);
  constexpr std::size_t n = kNx * kNy;

  End base;
  Array2<float> base_series;
  for (double raise : {0.0, 1000.0}) {
    const std::string name = "r" + std::to_string(static_cast<int>(raise));
    const std::string p = name + "_p";
    write_parent_grid(dir + "/" + p + "_grid.h5", ci, cj, std::vector<int>(kPnx * kPny, 1));
    write_file(dir + "/" + p + ".vxcards",
               "GRID_FILE " + p + "_grid.h5\nGRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n"
               "STARTING_DATE_TIME 2015-01-01 00:00:00\nEND_PARAMETERS\n");
    write_parent_wse(dir + "/" + p + "_wse.h5", "Simulation/Water_Elevation", kPnx * kPny, times,
                     [raise](int i, double t) {
                       const double x = ((i - 1) % kPnx + 0.5) * kPdx;
                       return static_cast<float>(raise + tide(t) - 2.0e-5 * x);
                     });
    write_parent_vel(
        dir + "/" + p + "_vel.h5", "Simulation/Current_Velocity", kPnx * kPny, times,
        [](int, double t) { return static_cast<float>(0.05 * std::cos(2.0 * std::numbers::pi * t / 1.5)); },
        [](int, double) { return 0.0f; });
    write_file(dir + "/" + name + ".cart", child_grid(raise));
    {
      H5Fixture f(dir + "/" + name + "_ic.h5");
      f.dataset("Datasets/Water_Elevation", 1, {0.0}, {std::vector<float>(n, static_cast<float>(raise))}, {});
      f.dataset("Datasets/Current_Velocity", 2, {0.0}, {std::vector<float>(2 * n, 0.0f)}, {});
    }
    // The run `run` of the child from its start (or from the hot-start file
    // `from`) to `hours`.
    auto cards = [&](const std::string& run, double hours, const std::string& from) {
      std::ostringstream c;
      c << "GRID_FILE " << name << ".cart\nHYDRO_TIMESTEP 30 sec\nDURATION_RUN " << hours
        << " hrs\nDURATION_RAMP 0.25 hrs\nSTARTING_DATE_TIME 2015-01-01 00:00:00\nMANNINGS_N_CONSTANT 0.025\n"
        << "NUM_THREADS 1\nINITIAL_STARTUP_FILE " << (from.empty() ? name + "_ic.h5" : from) << "\nHOT_START_TIME "
        << hours << " hrs\nHOT_START_OUTPUT_FILE " << run << "_hs.h5\n"
        << "BOUNDARY_BEGIN\n  CELLSTRING child.bid 1\n  WSE_BEGIN\n    WSE_NEST\n    WSE_OUTPUT ON\n  WSE_END\n"
        << "  VEL_BEGIN\n    VEL_NEST\n  VEL_END\n  PARENT_BEGIN\n    CONTROL_FILE " << p
        << ".vxcards\n  PARENT_END\nBOUNDARY_END\nEND_PARAMETERS\n";
      write_file(dir + "/" + run + ".vxcards", c.str());
    };
    cards(name, kHours, "");
    End e;
    e.r = run_case(dir, name, 1);
    ASSERT_EQ(e.r.exit_code, 0) << name << "\n" << tail(e.r);
    const End got = end_of(dir, name, n);
    e.level = got.level, e.vel = got.vel, e.wet = got.wet;
    ASSERT_EQ(e.level.size(), n) << name;
    ASSERT_EQ(e.vel.size(), 2 * n) << name;
    ASSERT_EQ(e.wet.size(), n) << name;
    // The boundary's series gives the parent's levels above the user's datum.
    const Array2<float> series = series_levels(dir + "/Nest_bnd_wse1.tsd");
    ASSERT_GE(series.n1(), 4u) << name;
    double water = 0.0, lowest = 1e9;
    int wet = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double d = e.level[k] - raise - child_bed(static_cast<int>(k % kNx));
      water += kDx * kDx * std::max(d, 0.0);
      lowest = std::min(lowest, d);
      wet += e.wet[k] > 0.5f;
    }
    std::printf("nested child raised %g m: %.3f m^3 held, %d cells wet, first boundary level %.5f m\n", raise, water,
                wet, series(1, 2));
    EXPECT_GE(lowest, -1.0e-5) << name << ": a cell below its bed";
    if (raise == 0.0) {
      base = e;
      base_series = series;
      base.r.out.clear();
      EXPECT_LT(wet, static_cast<int>(n)) << "the beach stands bare at the end";
      continue;
    }
    // Continued from its hot-start file half way, the raised run ends as the
    // run taken whole, bit for bit.
    cards("first", 0.5 * kHours, "");
    cards("second", kHours, "first_hs.h5");
    ASSERT_EQ(run_case(dir, "first", 1).exit_code, 0);
    const RunResult second = run_case(dir, "second", 1);
    ASSERT_EQ(second.exit_code, 0) << tail(second);
    EXPECT_EQ(restart_array<double>(dir + "/second_hs.h5", "Restart/Level/p8"),
              restart_array<double>(dir + "/" + name + "_hs.h5", "Restart/Level/p8"));
    for (std::size_t i = 1; i <= std::min(series.n1(), base_series.n1()); ++i)
      for (int m = 1; m <= kNy; ++m)
        EXPECT_NEAR(series(i, m) - raise, base_series(i, m), 1.0e-4) << "record " << i << " cell " << m;
    // Levels, currents and wet cells as at the datum.
    double dl = 0.0, dv = 0.0, base_water = 0.0;
    int dwet = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double bd = base.level[k] - child_bed(static_cast<int>(k % kNx));
      base_water += kDx * kDx * std::max(bd, 0.0);
      dwet += (e.wet[k] > 0.5f) != (base.wet[k] > 0.5f);
      if (e.wet[k] < 0.5f || base.wet[k] < 0.5f) continue;
      dl = std::max(dl, std::fabs(e.level[k] - raise - base.level[k]));
      dv = std::max({dv, double(std::fabs(e.vel[2 * k] - base.vel[2 * k])),
                     double(std::fabs(e.vel[2 * k + 1] - base.vel[2 * k + 1]))});
    }
    std::printf("  raised - datum: levels %.2e m, currents %.2e m/s, water %.3e m^3, %d cells wet in one only\n", dl,
                dv, water - base_water, dwet);
    EXPECT_LE(dl, 1.0e-3) << name;
    EXPECT_LE(dv, 1.0e-3) << name;
    EXPECT_NEAR(water, base_water, 1.0e-4 * base_water) << name;
    EXPECT_LE(dwet, kNy) << name;
  }
}

// A beach of 24 x 6 cells of 20 m, its bed rising from 3 m below the datum
// at its sea (a level held at the datum) to 0.5 m above it, between two
// cross-shore boundaries, under a wind of 15 m/s from the south-west for an
// hour: the wind sets up the water along the beach and drives a current
// along it through the cross-shore boundaries.
TEST(RaisedBoundaries, BeachBetweenCrossShoreBoundariesRaised) {
  constexpr int nx = 24, ny = 6;
  constexpr double dx = 20.0;
  constexpr std::size_t n = nx * ny;
  auto bed = [](int ix) { return -3.0 + 3.5 * ix / 23.0; };
  const std::string dir = make_temp_dir("xshore_raised");
  std::vector<int> south, north;
  for (int ix = 0; ix < nx; ++ix) south.push_back(ix + 1), north.push_back(ix + 1 + nx * (ny - 1));
  write_file(dir + "/beach.bid", bid_text({column_ids(nx, ny, 0), south, north}));
  write_file(dir + "/speed.xys", "XYS 1 2 speed\n0 15.0\n1000 15.0\n");
  write_file(dir + "/dir.xys", "XYS 1 2 dir\n0 225\n1000 225\n");
  End base;
  double base_water = 0.0;
  for (double raise : {0.0, 1000.0}) {
    const std::string name = "r" + std::to_string(static_cast<int>(raise));
    std::ostringstream g;
    g.precision(17);
    g << "GRID_VERSION 1.0\nGRID_ANGLE 0 'deg'\nGRID_ORIGIN_X 0 'm'\nGRID_ORIGIN_Y 0 'm'\nGRID_NUMBER_CELLS_X " << nx
      << "\nGRID_NUMBER_CELLS_Y " << ny << "\nGRID_RESOLUTION_X " << dx << " m\nGRID_RESOLUTION_Y " << dx
      << " m\nGRID_DEPTHS_BEGIN\n";
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = 0; ix < nx; ++ix) g << -(raise + bed(ix)) << "\n";
    g << "GRID_DEPTHS_END\n";
    write_file(dir + "/" + name + ".cart", g.str());
    {
      std::vector<float> eta;
      for (std::size_t k = 0; k < n; ++k) eta.push_back(static_cast<float>(raise + std::max(0.0, bed(k % nx))));
      H5Fixture f(dir + "/" + name + "_ic.h5");
      f.dataset("Datasets/Water_Elevation", 1, {0.0}, {eta}, {});
      f.dataset("Datasets/Current_Velocity", 2, {0.0}, {std::vector<float>(2 * n, 0.0f)}, {});
    }
    // The run `run` from the start (or from the hot-start file `from`) to
    // `hours`.
    auto cards = [&](const std::string& run, double hours, const std::string& from) {
      std::ostringstream c;
      c.precision(17);
      c << "GRID_FILE " << name << ".cart\nHYDRO_TIMESTEP 30 sec\nDURATION_RUN " << hours
        << " hrs\nDURATION_RAMP 0.25 hrs\nMANNINGS_N_CONSTANT 0.025\nNUM_THREADS 1\nWIND_SPEED_CURVE speed.xys\n"
        << "WIND_DIRECTION_CURVE dir.xys\nINITIAL_STARTUP_FILE " << (from.empty() ? name + "_ic.h5" : from)
        << "\nHOT_START_TIME " << hours << " hrs\nHOT_START_OUTPUT_FILE " << run
        << "_hs.h5\nBOUNDARY_BEGIN\n  CELLSTRING beach.bid 1\n  WSE_BEGIN\n    WSE_CONSTANT " << raise
        << "\n  WSE_END\nBOUNDARY_END\nCROSS_SHORE_CELLSTRING beach.bid 2\nCROSS_SHORE_CELLSTRING beach.bid 3\n"
        << "END_PARAMETERS\n";
      write_file(dir + "/" + run + ".vxcards", c.str());
    };
    cards(name, 1.0, "");
    End e;
    e.r = run_case(dir, name, 1);
    ASSERT_EQ(e.r.exit_code, 0) << name << "\n" << tail(e.r);
    const End got = end_of(dir, name, n);
    e.level = got.level, e.vel = got.vel, e.wet = got.wet;
    ASSERT_EQ(e.level.size(), n) << name;
    ASSERT_EQ(e.vel.size(), 2 * n) << name;
    ASSERT_EQ(e.wet.size(), n) << name;
    double water = 0.0, along = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      water += dx * dx * std::max(e.level[k] - raise - bed(static_cast<int>(k % nx)), 0.0);
      along = std::max(along, double(std::fabs(e.vel[2 * k + 1])));
    }
    std::printf("beach raised %g m: %.3f m^3 held, strongest current along the beach %.4f m/s\n", raise, water, along);
    if (raise == 0.0) {
      EXPECT_GT(along, 0.01) << "the wind drives a current along the beach";
      base = e;
      base_water = water;
      continue;
    }
    double dl = 0.0, dv = 0.0;
    int dwet = 0;
    for (std::size_t k = 0; k < n; ++k) {
      dwet += (e.wet[k] > 0.5f) != (base.wet[k] > 0.5f);
      if (e.wet[k] < 0.5f || base.wet[k] < 0.5f) continue;
      dl = std::max(dl, std::fabs(e.level[k] - raise - base.level[k]));
      dv = std::max({dv, double(std::fabs(e.vel[2 * k] - base.vel[2 * k])),
                     double(std::fabs(e.vel[2 * k + 1] - base.vel[2 * k + 1]))});
    }
    std::printf("  raised - datum: levels %.2e m, currents %.2e m/s, water %.3e m^3, %d cells wet in one only\n", dl,
                dv, water - base_water, dwet);
    EXPECT_LE(dl, 1.0e-3) << name;
    EXPECT_LE(dv, 1.0e-3) << name;
    EXPECT_NEAR(water, base_water, 1.0e-4 * base_water) << name;
    EXPECT_LE(dwet, ny) << name;
    // Continued from its hot-start file half way (the cross-shore strings'
    // levels with it), the raised run ends as the run taken whole.
    cards("first", 0.5, "");
    cards("second", 1.0, "first_hs.h5");
    ASSERT_EQ(run_case(dir, "first", 1).exit_code, 0);
    const RunResult second = run_case(dir, "second", 1);
    ASSERT_EQ(second.exit_code, 0) << tail(second);
    EXPECT_EQ(restart_array<double>(dir + "/second_hs.h5", "Restart/Level/p8"),
              restart_array<double>(dir + "/" + name + "_hs.h5", "Restart/Level/p8"));
  }
}

}  // namespace raised_boundaries
}  // namespace vrx::test
