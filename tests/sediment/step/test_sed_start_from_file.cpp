// A run started from a file that lacks the stored sediment state (a
// hot-start file without its "Restart" group, or a file of levels and
// currents only) begins with a transport state consistent with its starting
// flow: the first step moves what a step of a running model moves, and no
// sand is made or lost at the start.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

const int kStartNx = 30, kStartNy = 2;
const double kStartDx = 50.0;

// The 1.5 km river channel of the continuation tests: 2 m deep with a hump
// 1.4 m deep over cells 12-19, 200 m^3/s in at the west end, the level held
// at the east end, sand of 0.2 mm entering at capacity.
std::string river_dir(const std::string& tag, const std::string& cards) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/chan.cart", test::cart_text(kStartNx, kStartNy, kStartDx, [](int ix, int) {
                     return ix >= 12 && ix < 20 ? 1.4 : 2.0;
                   }));
  test::write_file(dir + "/chan.bid", test::bid_text({test::column_ids(kStartNx, kStartNy, 0),
                                                      test::column_ids(kStartNx, kStartNy, kStartNx - 1)}));
  test::write_file(dir + "/chan.vxcards",
                   "GRID_FILE chan.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RAMP 0.1 hrs\n"
                   "MANNINGS_N_CONSTANT 0.025\nCALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\n"
                   "TIME_LIST_1 1 0 2 0.5\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nMORPH_OUT_TIMES_LIST 1\n" +
                       cards +
                       "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 200.0 m^3/s/boundary\n"
                       "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n"
                       "    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n");
  return dir;
}

// A copy of a hot-start file without its stored state.
void copy_without_restart(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to);
  const hid_t f = H5Fopen(to.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  ASSERT_GE(f, 0);
  ASSERT_GE(H5Ldelete(f, "Restart", H5P_DEFAULT), 0);
  H5Fclose(f);
}

// A file of the levels and currents of the last output of a run.
void write_levels_and_currents(const std::string& sol, const std::string& to) {
  const test::Solution eta = test::read_solution(sol, "Simulation/Water_Elevation");
  const test::Solution vel = test::read_solution(sol, "Simulation/Current_Velocity");
  ASSERT_FALSE(eta.times.empty());
  ASSERT_FALSE(vel.times.empty());
  const std::size_t n = eta.ncells, t = eta.times.size() - 1, tv = vel.times.size() - 1;
  test::H5Fixture f(to);
  f.dataset("Datasets/Water_Elevation", 1, {eta.times[t]},
            {std::vector<float>(eta.values.begin() + long(t * n), eta.values.begin() + long((t + 1) * n))}, {});
  f.dataset("Datasets/Current_Velocity", 2, {vel.times[tv]},
            {std::vector<float>(vel.values.begin() + long(tv * n * 2), vel.values.begin() + long((tv + 1) * n * 2))},
            {});
}

// The bed volume above datum (m^3) of output step t.
double bed_volume(const test::Solution& depth, std::size_t t) {
  double v = 0.0;
  for (int i = 1; i <= int(depth.ncells); ++i) v -= kStartDx * kStartDx * depth.at(t, i);
  return v;
}

// Stopped at 0.5 h and started again from its file without the stored
// state, the river channel changes its bed over the next hour as the
// uninterrupted run does, within 10 %; the same from a file of levels and
// currents only (its bed the grid's).
TEST(SedimentStartFromFile, RiverChannelChangesItsBedAsTheUninterruptedRun) {
  const std::string whole = river_dir("sedsf_whole", "DURATION_RUN 1.5 hrs\n");
  auto r = test::run_case(whole, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string part = river_dir("sedsf_part", "DURATION_RUN 0.5 hrs\nHOT_START_TIME 0.5 hrs\n");
  r = test::run_case(part, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const test::Solution w = test::read_solution(whole + "/chan_sol.h5", "Simulation/Depth");
  const test::Solution p = test::read_solution(part + "/chan_sol.h5", "Simulation/Depth");
  ASSERT_EQ(w.times.size(), 4u);
  ASSERT_EQ(p.times.back(), 0.5);
  const double want = bed_volume(w, 3) - bed_volume(w, 1);
  ASSERT_GT(std::fabs(want), 0.1) << "m^3 the uninterrupted run's bed changes in the hour";
  for (const bool levels_only : {false, true}) {
    SCOPED_TRACE(levels_only ? "a file of levels and currents" : "a hot-start file without its stored state");
    const std::string cont =
        river_dir("sedsf_cont", "DURATION_RUN 1.5 hrs\nINITIAL_CONDITION_FILE start.h5 Datasets/\n");
    if (levels_only) write_levels_and_currents(part + "/chan_sol.h5", cont + "/start.h5");
    else copy_without_restart(part + "/Hot_Start.h5", cont + "/start.h5");
    r = test::run_case(cont, "chan", 1);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const test::Solution c = test::read_solution(cont + "/chan_sol.h5", "Simulation/Depth");
    ASSERT_FALSE(c.times.empty());
    ASSERT_EQ(c.times.back(), 1.5);
    // The bed the run started from: the first run's, or the grid's.
    const double start = levels_only ? bed_volume(w, 0) : bed_volume(p, p.times.size() - 1);
    const double got = bed_volume(c, c.times.size() - 1) - start;
    EXPECT_NEAR(got, want, 0.1 * std::fabs(want)) << "m^3 of bed change in the hour";
  }
}

// A closed basin 2 km x 100 m, 1.5 m deep, its level tilted by +-1 m at the
// start, sloshing sand about.
std::string closed_basin_dir(const std::string& tag, const std::string& cards) {
  const int nx = 40, ny = 2;
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/basin.cart", test::cart_text(nx, ny, kStartDx, 1.5));
  {
    test::H5Fixture f(dir + "/ic.h5");
    std::vector<float> eta, uv(2 * nx * ny, 0.0f);
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = 0; ix < nx; ++ix) eta.push_back(static_cast<float>(1.0 * (2.0 * (ix + 0.5) / nx - 1.0)));
    f.dataset("Datasets/Water_Elevation", 1, {0.0}, {eta}, {});
    f.dataset("Datasets/Current_Velocity", 2, {0.0}, {uv}, {});
  }
  test::write_file(dir + "/basin.vxcards",
                   "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\n"
                   "WATER_PONDING ON\nCALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\n"
                   "GLOBAL_SEDIMENT_BALANCE ON\nTIME_LIST_1 1 0 2 0.25\nMORPH_OUT_TIMES_LIST 1\n" +
                       cards + "END_PARAMETERS\n");
  return dir;
}

// Stopped at 0.25 h and started again from its file without the stored
// state, the closed basin keeps its sand: over the next half hour its bed
// gains what the uninterrupted run's gains, within 1e-5, and its first step
// moves what the uninterrupted run's step at that time moves.
TEST(SedimentStartFromFile, ClosedBasinKeepsItsSand) {
  const std::string ic = "INITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\n";
  const std::string whole = closed_basin_dir("sedsf_basin0", "DURATION_RUN 0.75 hrs\n" + ic);
  const auto rw = test::run_case(whole, "basin", 1);
  ASSERT_EQ(rw.exit_code, 0) << rw.out;
  const std::string first = closed_basin_dir("sedsf_basin1", "DURATION_RUN 0.25 hrs\nHOT_START_TIME 0.25 hrs\n" + ic);
  auto r = test::run_case(first, "basin", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string cont =
      closed_basin_dir("sedsf_basin2", "DURATION_RUN 0.75 hrs\nINITIAL_CONDITION_FILE start.h5 Datasets/\n");
  copy_without_restart(first + "/Hot_Start.h5", cont + "/start.h5");
  const auto rc = test::run_case(cont, "basin", 1);
  ASSERT_EQ(rc.exit_code, 0) << rc.out;
  // The sand the bed gained from the restart to the end, against the
  // uninterrupted run's over the same half hour: what the start made or lost
  // would show as the difference (the suspended loads at the end are equal).
  const test::Solution dw = test::read_solution(whole + "/basin_sol.h5", "Simulation/Morphology_Change");
  const test::Solution dc = test::read_solution(cont + "/basin_sol.h5", "Simulation/Morphology_Change");
  ASSERT_EQ(dw.times.size(), 4u);
  ASSERT_EQ(dc.times.size(), 3u);
  ASSERT_EQ(dc.times.front(), 0.25);
  auto bed = [](const test::Solution& d, std::size_t t) {
    double v = 0.0;
    for (int i = 1; i <= int(d.ncells); ++i) v += d.at(t, i);
    return v * kStartDx * kStartDx * (1.0 - 0.4);
  };
  const double want = bed(dw, 3) - bed(dw, 1), got = bed(dc, 2) - bed(dc, 0);
  ASSERT_GT(std::fabs(want), 1.0) << "m^3 into the bed";
  EXPECT_NEAR(got, want, 1.0e-5 * std::fabs(want));
  // The first step of the continued run is the uninterrupted run's 16th.
  auto current = [](const std::string& out, int step) {
    int k = 0;
    for (const std::string& l : test::lines_of(out))
      if (l.rfind(" Current       ", 0) == 0 && ++k == step) return l.substr(0, 55);
    return std::string();
  };
  EXPECT_EQ(current(rc.out, 1), current(rw.out, 16));
}

}  // namespace
}  // namespace vrx
