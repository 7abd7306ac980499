// A river entering a closed channel delivers all of its water at every time
// step the flow takes: the channel's volume rises by what the river brings,
// on a Cartesian grid, on a telescoping grid and on a mesh, at steps from
// 60 s to 1200 s. At long steps the storage of the pressure correction is
// small beside its face coefficients, and a solve that cannot carry a level
// rise along the whole channel left the river's water in the face fluxes
// while the level stood still.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace river_arrives {

// A channel of 1,200 x 80 m, 2 m deep, closed but for a river of 10 m^3/s
// on its west side, run for 3 h: 108,000 m^3 arrive, the level rises by
// 1.125 m.
constexpr int kNx = 60, kNy = 4;
constexpr double kDx = 20.0, kDepth = 2.0, kRiver = 10.0, kHours = 3.0;
constexpr double kArea = kNx * kNy * kDx * kDx;

// The channel as a telescoping grid: cells of 20 m, those of columns 24-35
// (from 0) split in four cells of 10 m. Neighbours per side N, E, S, W, each
// side's pair clockwise around the cell. Returns the text and each cell's
// area by full id; west holds the full ids of the cells on the west side.
std::string tel_channel(std::vector<double>& area, std::vector<int>& west) {
  struct Cell {
    double x, y, d;
  };
  std::vector<Cell> cells;
  // Slots of 10 m: the cell that covers each.
  std::vector<int> slot(static_cast<std::size_t>(2 * kNx * 2 * kNy), 0);
  auto at = [&](int sx, int sy) -> int& { return slot[static_cast<std::size_t>(sy * 2 * kNx + sx)]; };
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      if (ix >= 24 && ix <= 35) {
        for (int fy = 0; fy < 2; ++fy)
          for (int fx = 0; fx < 2; ++fx) {
            cells.push_back({kDx * ix + 5.0 + 10.0 * fx, kDx * iy + 5.0 + 10.0 * fy, 10.0});
            at(2 * ix + fx, 2 * iy + fy) = static_cast<int>(cells.size());
          }
      } else {
        cells.push_back({kDx * ix + 10.0, kDx * iy + 10.0, 20.0});
        const int id = static_cast<int>(cells.size());
        for (int fy = 0; fy < 2; ++fy)
          for (int fx = 0; fx < 2; ++fx) at(2 * ix + fx, 2 * iy + fy) = id;
        if (ix == 0) west.push_back(id);
      }
    }
  std::ostringstream s;
  s << "Telescoping channel\n0.0 0.0 0.0 " << cells.size() << "\n";
  area.assign(cells.size() + 1, 0.0);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const Cell& k = cells[c];
    area[c + 1] = k.d * k.d;
    const int sx0 = static_cast<int>(std::lround((k.x - k.d / 2) / 10.0));
    const int sy0 = static_cast<int>(std::lround((k.y - k.d / 2) / 10.0));
    const int ns = static_cast<int>(std::lround(k.d / 10.0));
    // The neighbours along one side, in the order given by the slots.
    auto side = [&](std::vector<std::pair<int, int>> slots) {
      std::vector<int> ids;
      for (auto [sx, sy] : slots) {
        if (sx < 0 || sy < 0 || sx >= 2 * kNx || sy >= 2 * kNy) continue;
        const int id = at(sx, sy);
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
      ids.resize(2, 0);
      return ids;
    };
    std::vector<std::pair<int, int>> n, e, so, w;
    for (int j = 0; j < ns; ++j) {
      n.push_back({sx0 + j, sy0 + ns});
      e.push_back({sx0 + ns, sy0 + ns - 1 - j});
      so.push_back({sx0 + ns - 1 - j, sy0 - 1});
      w.push_back({sx0 - 1, sy0 + j});
    }
    s << c + 1 << " " << k.x << " " << k.y << " " << k.d << " " << k.d;
    for (const auto& sd : {n, e, so, w})
      for (int id : side(sd)) s << " " << id;
    s << " " << kDepth << "\n";
  }
  return s.str();
}

// The channel as a mesh of right triangles, two to a square of 20 m, the
// diagonals alternating; node string 1 on the west side.
std::string mesh_channel() {
  std::ostringstream m;
  m << "MESH2D\n";
  auto node = [](int i, int j) { return 1 + i + (kNx + 1) * j; };
  for (int j = 0; j <= kNy; ++j)
    for (int i = 0; i <= kNx; ++i) m << "ND " << node(i, j) << " " << kDx * i << " " << kDx * j << " " << kDepth << "\n";
  int e = 0;
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      if ((ix + iy) % 2 == 0) {
        m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      } else {
        m << "E3T " << ++e << " " << a << " " << b << " " << d << " 1\n";
        m << "E3T " << ++e << " " << b << " " << c << " " << d << " 1\n";
      }
    }
  m << "NS";
  for (int j = 0; j <= kNy; ++j) m << " " << (j == kNy ? -node(0, j) : node(0, j));
  m << "\n";
  return m.str();
}

// The water the channel holds above its start, from the levels written at
// the end of the run: cell levels by area, or on the mesh the nodes' levels
// by the share of the channel each node's trapezoid weight stands for (the
// level is all but flat across a channel this slow).
struct Grid {
  const char* name;
  std::string grid_card, boundary;
};

TEST(RiverArrives, EveryStepTakesTheRiversWater) {
  const std::string dir = test::make_temp_dir("river_arrives");
  test::write_file(dir + "/chan.cart", test::cart_text(kNx, kNy, kDx, kDepth));
  test::write_file(dir + "/chan.bid", test::bid_text({test::column_ids(kNx, kNy, 0)}));
  std::vector<double> tel_area;
  std::vector<int> tel_west;
  test::write_file(dir + "/chan.tel", tel_channel(tel_area, tel_west));
  test::write_file(dir + "/tel.bid", test::bid_text({tel_west}));
  test::write_file(dir + "/chan.2dm", mesh_channel());
  auto flux_block = [](const std::string& where) {
    std::ostringstream b;
    b << "BOUNDARY_BEGIN\n  " << where << "\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
    return b.str();
  };
  const Grid grids[3] = {{"cart", "GRID_FILE chan.cart\n", flux_block("CELLSTRING chan.bid 1")},
                         {"tel", "TELESCOPING chan.tel\n", flux_block("CELLSTRING tel.bid 1")},
                         {"mesh", "GRID_FILE chan.2dm\n", flux_block("NODESTRING chan.2dm 1")}};
  for (const Grid& g : grids)
    for (int dt : {60, 200, 300, 600, 1200}) {
      const std::string name = std::string(g.name) + std::to_string(dt);
      std::ostringstream c;
      c << g.grid_card << "HYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << kHours
        << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nTIME_LIST_1 1 " << kHours << " " << kHours
        << " 1.0\nWSE_OUT_TIMES_LIST 1\n"
        << g.boundary << "END_PARAMETERS\n";
      test::write_file(dir + "/" + name + ".vxcards", c.str());
      const auto r = test::run_case(dir, name, 1);
      ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      EXPECT_EQ(r.out.find("Water balance of step"), std::string::npos) << name;
      EXPECT_NE(r.out.find("Steps at the iteration limit: 0 of"), std::string::npos) << name;
      const test::Solution e = test::read_solution(dir + "/" + name + "_sol.h5", "Simulation/Water_Elevation");
      ASSERT_EQ(e.times.size(), 1u) << name;
      double held = 0.0;
      if (std::string(g.name) == "cart") {
        for (int id = 1; id <= kNx * kNy; ++id) held += kDx * kDx * e.at(0, id);
      } else if (std::string(g.name) == "tel") {
        ASSERT_EQ(e.ncells + 1, tel_area.size()) << name;
        for (std::size_t id = 1; id < tel_area.size(); ++id) held += tel_area[id] * e.at(0, static_cast<int>(id));
      } else {
        ASSERT_EQ(e.ncells, static_cast<std::size_t>((kNx + 1) * (kNy + 1))) << name;
        double wsum = 0.0, lsum = 0.0;
        for (int j = 0; j <= kNy; ++j)
          for (int i = 0; i <= kNx; ++i) {
            const double w = (i == 0 || i == kNx ? 0.5 : 1.0) * (j == 0 || j == kNy ? 0.5 : 1.0);
            wsum += w;
            lsum += w * e.at(0, 1 + i + (kNx + 1) * j);
          }
        held = kArea * lsum / wsum;
      }
      const double brought = kRiver * kHours * 3600.0;
      std::printf("river channel, %s, dt %d s: %.1f of %.1f m^3 arrived\n", g.name, dt, held, brought);
      EXPECT_GE(held, 0.999 * brought) << name;
      EXPECT_LE(held, 1.001 * brought) << name;
    }
}

// A step that ends with less water than its river brought is named with the
// water it misses and counted with the steps at the iteration limit: here
// the pressure correction moves the levels by a fifth of the correction the
// fluxes take, and six outer iterations at 600 s steps leave a share of each
// step's inflow out of the levels.
TEST(RiverArrives, StepShortOfItsWaterIsNamedAndCounted) {
  const std::string dir = test::make_temp_dir("river_short");
  test::write_file(dir + "/chan.cart", test::cart_text(kNx, kNy, kDx, kDepth));
  test::write_file(dir + "/chan.bid", test::bid_text({test::column_ids(kNx, kNy, 0)}));
  std::ostringstream c;
  c << "GRID_FILE chan.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\n"
    << "MANNINGS_N_CONSTANT 0.02\nPRESSURE_RELAXATION 0.2\nHYDRO_MAX_ITERATIONS 6\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
    << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  test::write_file(dir + "/chan.vxcards", c.str());
  const auto r = test::run_case(dir, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  const auto w = r.out.find("WARNING: Water balance of step 1 not closed");
  ASSERT_NE(w, std::string::npos) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  // The water it misses: a share of the 6,000 m^3 the river brought.
  const auto m = r.out.find("The step misses ", w);
  ASSERT_NE(m, std::string::npos);
  const double missed = std::stod(r.out.substr(m + 16));
  EXPECT_GT(missed, 10.0);
  EXPECT_LT(missed, 6000.0);
  EXPECT_NE(r.out.find("m^3 of the water its boundaries and sources bring", m), std::string::npos);
  // Counted in the summary.
  const auto s = r.out.find("Steps at the iteration limit: ");
  ASSERT_NE(s, std::string::npos);
  EXPECT_GT(std::stoi(r.out.substr(s + 30)), 0) << r.out.substr(s, 60);
}

}  // namespace river_arrives
}  // namespace vrx
