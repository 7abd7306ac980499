// Salt through a culvert in a channel fed by a fresh river: the channel's
// salt stays what it was while the salinity front passes the culvert. And
// the largest bed change of a step holds for the bed a user sees in the
// cells of a rubble mound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "structures/struct_test_util.h"

namespace vrx {
namespace culvert_mound_tests {

// 20 x 3 cells of 40 m, 2 m deep, cut by a bank of land (column 9, 2 m
// above datum) that a box culvert passes (bay end: column 8, middle row;
// sea end: column 10). A fresh river of 1.5 m^3/s enters the west column;
// the east reach is closed, so all the river passes the culvert. Columns 0
// to 7 start fresh, the culvert's bay end and all east of it at 30 ppt: the
// bay end freshens as the river water comes through it.
const int kNx = 20, kNy = 3, kBank = 9;
const double kDx = 40.0, kDepth = 2.0;

TEST(CulvertSalt, ChannelFedByAFreshRiverKeepsItsSalt) {
  const std::string dir = test::make_temp_dir("culvert_salt");
  test::write_file(dir + "/chan.cart",
                   test::cart_text(kNx, kNy, kDx, [](int ix, int) { return ix == kBank ? -kDepth : kDepth; }));
  test::write_boundary_h5(dir + "/bnd.h5",
                          {{"Cellstrings/River", test::column_ids(kNx, kNy, 0), {0.0f, 100.0f}, {0.0f, 0.0f}}});
  std::vector<float> eta(kNx * kNy, 0.0f), sal(kNx * kNy, 30.0f);
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < 8; ++ix) sal[ix + kNx * iy] = 0.0f;
  test::write_initial_levels(dir, eta, sal);
  const int bay = 8 + 1 + kNx, sea = 10 + 1 + kNx;
  std::ostringstream c;
  c << "GRID_FILE chan.cart\nHYDRO_TIMESTEP 30 sec\nDURATION_RUN 3 hrs\nDURATION_RAMP 0 hrs\n"
    << "MANNINGS_N_CONSTANT 0.02\nSTARTING_DATE_TIME 2015-01-01 00:00:00\n"
    << "INITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\nCALC_SALINITY ON\n"
    << "TIME_LIST_1 1 0 3 0.25\nWSE_OUT_TIMES_LIST 1\nSALT_OUT_TIMES_LIST 1\n"
    << "CULVERT_BEGIN\n  NUMBER_CULVERTS 1\n  CELLS " << bay << " " << sea
    << "\n  WIDTH 2.0\n  HEIGHT 1.0\n  LENGTH 40.0\n  INVERT_ELEVATIONS -2 -2\n  OUTFLOW_ANGLES 0 180\nCULVERT_END\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"Cellstrings/River\"\n  FLUX_BEGIN\n"
    << "    FLUX_VALUE 1.5 m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  test::write_file(dir + "/chan.vxcards", c.str());
  const test::RunResult r = test::run_case(dir, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  const test::Solution z = test::read_solution(dir + "/chan_sol.h5", "Simulation/Water_Elevation");
  const test::Solution s = test::read_solution(dir + "/chan_sol.h5", "Simulation/Salinity");
  ASSERT_EQ(z.times.size(), 13u);
  ASSERT_EQ(s.times.size(), 13u);
  const auto salt = [&](std::size_t t) {
    double v = 0.0;
    for (int id = 1; id <= kNx * kNy; ++id)
      if ((id - 1) % kNx != kBank) v += kDx * kDx * (z.at(t, id) + kDepth) * s.at(t, id);
    return v;
  };
  const double s0 = salt(0);
  double worst = 0.0;
  for (std::size_t t = 1; t < s.times.size(); ++t) worst = std::max(worst, std::fabs(salt(t) - s0) / s0);
  EXPECT_LT(worst, 1e-5);
  // The front passed the culvert: its bay end freshened, and the fresh
  // water that came through it freshened the sea end.
  EXPECT_LT(s.at(12, bay), 10.0);
  EXPECT_LT(s.at(12, sea), 29.0);
  EXPECT_GT(z.at(12, sea), 0.1);  // the river's water came through
  std::printf("culvert salt: largest change of the channel's salt %.2e; bay end 30 -> %.2f, sea end 30 -> %.2f ppt\n",
              worst, s.at(12, bay), s.at(12, sea));
}

// A channel of 16 x 3 cells of 40 m, 2 m deep, its water running at 1 m/s
// from a clear-water river of 240 m^3/s to a level held at the east end,
// over 0.2 mm sand; a rubble mound of coarse rock (porosity 0.2) on columns
// 7 and 8. The sand adapts slowly (1000 s), so the water stays well below
// its capacity and every step would erode more than the largest bed change
// of a step (1e-5 m) allows: no cell's bed, the mound's with it, sinks by
// more than that in a step (the change between the outputs of two steps
// after the flow has settled).
TEST(MoundBed, OneStepErodesNoMoreThanTheLargestBedChange) {
  const int nx = 16, ny = 3;
  const double limit = 1e-5;
  const std::string dir = test::make_temp_dir("mound_bed");
  test::write_file(dir + "/chan.cart", test::cart_text(nx, ny, 40.0, 2.0));
  test::write_file(dir + "/chan.bid", test::bid_text({test::column_ids(nx, ny, 0), test::column_ids(nx, ny, nx - 1)}));
  {
    test::H5Fixture f(dir + "/ic.h5");
    std::vector<float> zero(nx * ny, 0.0f), uv;
    for (int i = 0; i < nx * ny; ++i) uv.insert(uv.end(), {1.0f, 0.0f});
    f.dataset("Datasets/Water_Elevation", 1, {0.0}, {zero}, {});
    f.dataset("Datasets/Current_Velocity", 2, {0.0}, {uv}, {});
    f.dataset("Datasets/Concentration", 1, {0.0}, {zero}, {});
  }
  std::vector<int> mound;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix : {7, 8}) mound.push_back(ix + 1 + nx * iy);
  std::ostringstream c;
  c << "GRID_FILE chan.cart\nHYDRO_TIMESTEP 36 sec\nDURATION_RUN 0.2 hrs\nDURATION_RAMP 0 hrs\n"
    << "MANNINGS_N_CONSTANT 0.02\nSTARTING_DATE_TIME 2015-01-01 00:00:00\n"
    << "INITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\nTIME_LIST_1 1 0.19 0.2 0.01\nMORPH_OUT_TIMES_LIST 1\n"
    << "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\nADAPTATION_TIME_TOTAL 1000 s\n"
    << "SEDIMENT_INFLOW_BC CLEAR_WATER\nBED_CHANGE_MAX " << limit << "\nRUBBLE_MOUND 1 " << mound.size();
  for (int id : mound) c << " " << id;
  c << " 20.0 0.2 3\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 240.0 m^3/s/boundary\n  FLUX_END\n"
    << "BOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\n"
    << "BOUNDARY_END\nEND_PARAMETERS\n";
  test::write_file(dir + "/chan.vxcards", c.str());
  const test::RunResult r = test::run_case(dir, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  const test::Solution dz = test::read_solution(dir + "/chan_sol.h5", "Simulation/Morphology_Change");
  ASSERT_EQ(dz.times.size(), 2u);
  double in_mound = 0.0, outside = 0.0;
  for (int id = 1; id <= nx * ny; ++id) {
    const bool m = std::find(mound.begin(), mound.end(), id) != mound.end();
    double& v = m ? in_mound : outside;
    v = std::max(v, static_cast<double>(dz.at(0, id)) - dz.at(1, id));
  }
  // The mound eroded near the limit, and no cell past it (the rounding of
  // the 4-byte beds aside).
  EXPECT_LE(in_mound, limit * 1.001);
  EXPECT_LE(outside, limit * 1.001);
  EXPECT_GT(in_mound, 0.5 * limit);
  std::printf("one step: deepest erosion %.4e m in the mound, %.4e m outside it (limit %.1e)\n", in_mound, outside,
              limit);
}

}  // namespace culvert_mound_tests
}  // namespace vrx
