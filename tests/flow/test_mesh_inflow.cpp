// A river entering a mesh through a node string comes in along the string's
// inward normal: on a channel of right triangles whose legs lie on the
// boundary it runs straight down the channel at the velocity a grid gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

constexpr int kNx = 30, kNy = 4;  // squares of 20 m, each cut into two right triangles
constexpr double kDx = 20.0, kDepth = 2.0, kSpeed = 0.8;

TEST(MeshInflow, RiverOfANodeStringEntersAlongTheInwardNormal) {
  const std::string dir = test::make_temp_dir("mesh_inflow");
  std::ostringstream m;
  m << "MESH2D\n";
  auto node = [](int i, int j) { return 1 + i + (kNx + 1) * j; };
  for (int j = 0; j <= kNy; ++j)
    for (int i = 0; i <= kNx; ++i) m << "ND " << node(i, j) << " " << kDx * i << " " << kDx * j << " " << kDepth << "\n";
  int e = 0;
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
      m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
    }
  // West (inflow) and east (level) node strings.
  m << "NS";
  for (int j = 0; j <= kNy; ++j) m << " " << (j == kNy ? -node(0, j) : node(0, j));
  m << "\nNS";
  for (int j = 0; j <= kNy; ++j) m << " " << (j == kNy ? -node(kNx, j) : node(kNx, j));
  m << "\n";
  test::write_file(dir + "/chan.2dm", m.str());
  const double Q = kSpeed * kDepth * kDx * kNy;
  std::ostringstream s;
  s << "GRID_FILE chan.2dm\nHYDRO_TIMESTEP 30 sec\nDURATION_RUN 1.0 hrs\nDURATION_RAMP 0.25 hrs\n"
    << "MANNINGS_N_CONSTANT 0.025\nTIME_LIST_1 1 1.0 1.0 1.0\nVEL_OUT_TIMES_LIST 1\n"
    << "BOUNDARY_BEGIN\n  NODESTRING chan.2dm 1\n  FLUX_BEGIN\n    FLUX_VALUE " << Q
    << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n"
    << "BOUNDARY_BEGIN\n  NODESTRING chan.2dm 2\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\n"
    << "END_PARAMETERS\n";
  test::write_file(dir + "/chan.vxcards", s.str());
  const auto r = test::run_case(dir, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  // The summary gives the grid's direction, the inward normal.
  EXPECT_NE(r.out.find("Direction:                  90.000 deg"), std::string::npos)
      << r.out.substr(0, std::min<std::size_t>(r.out.size(), 8000));
  const test::Solution v = test::read_solution(dir + "/chan_sol.h5", "Simulation/Current_Velocity");
  ASSERT_EQ(v.times.size(), 1u);
  ASSERT_EQ(v.ncomp, 2u);
  // The nodes (the mesh's written points): no flow across the channel
  // anywhere, and away from the walls one speed across the width in every
  // column, the inflow's too, about the channel's mean speed.
  ASSERT_EQ(v.ncells, static_cast<std::size_t>((kNx + 1) * (kNy + 1)));
  double spread = 0.0, worst_v = 0.0, lo = 1e9, hi = -1e9;
  for (int i = 0; i <= kNx; ++i) {
    double a = 1e9, b = -1e9;
    for (int j = 0; j <= kNy; ++j) {
      const int c = 1 + i + (kNx + 1) * j;
      worst_v = std::max(worst_v, std::fabs(static_cast<double>(v.at(0, c, 1))));
      if (j == 0 || j == kNy) continue;
      a = std::min(a, static_cast<double>(v.at(0, c, 0)));
      b = std::max(b, static_cast<double>(v.at(0, c, 0)));
    }
    spread = std::max(spread, b - a);
    lo = std::min(lo, a);
    hi = std::max(hi, b);
  }
  EXPECT_LT(spread, 0.02);
  EXPECT_LT(worst_v, 0.02);
  EXPECT_GT(lo, 0.9 * kSpeed);  // the depth grows upstream by the friction slope
  EXPECT_LT(hi, 1.1 * kSpeed);
  std::printf("right triangles: speed along %.4f to %.4f m/s, largest spread across the width %.4f m/s, "
              "largest speed across %.4f m/s\n", lo, hi, spread, worst_v);
}

}  // namespace
}  // namespace vrx
