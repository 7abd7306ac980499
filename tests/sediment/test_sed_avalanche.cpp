// Avalanching: the two-cell slide with its messages, partial relaxation at
// the sweep limit, the hard bottom, ghost faces, the per-class changes, and
// a conical pit of 45-degree flanks relaxed to the angle of repose on a
// Cartesian grid, a telescoping grid with a 2:1 patch across the pit and a
// mesh of triangles: no face stays steep, the bed volume is kept, the bed
// away from the pit does not move, and the thread count changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "grid/grid_data.h"
#include "sediment/bedproc_fixture.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"

namespace vrx::test {
namespace {

using uz = std::size_t;
using Avalanche = BedProc;

float critical(float degrees) { return std::tan(degrees * 0.01745329f); }

// The two-cell slide: beds -2 m (west) and 0 (east), 1 m cells, 45 degrees,
// full relaxation. One sweep brings the face to the critical slope, the
// second finds nothing.
TEST_F(Avalanche, TwoCellsSlideToTheCriticalSlope) {
  make_cart(2, 1, 1.0f, [](int ix, int) { return ix == 0 ? 2.0f : 0.0f; });
  state(1);
  sed_params.REPOSE_ANGLE = critical(45.0f);
  sed_params.AVALANCHE_RELAX = 1.0f;
  AVALANCHE();
  const int w = cell(0, 0), e = cell(1, 0);
  EXPECT_NEAR(grid.zb(uz(w)), -1.5f, 1e-6f);
  EXPECT_NEAR(grid.zb(uz(e)), -0.5f, 1e-6f);
  EXPECT_NEAR(sed_cell.dzb(uz(w)), 0.5f, 1e-6f);
  EXPECT_NEAR(sed_cell.dzb(uz(e)), -0.5f, 1e-6f);
  // With one class the per-class change is not touched.
  EXPECT_EQ(sed_cell.dzbk(uz(w), 1), 0.0f);
  const std::vector<std::string> want = {" Avalanching:  Iteration    Number",
                                         "                   1           1",
                                         "                   2           0", "   dzbav(     1) =   0.50000"};
  EXPECT_EQ(diag_lines(), want);
}

// Relaxation 0.1 with a limit of 5 sweeps stops at the limit with the partial
// relaxation of five sweeps and no line after the loop; a limit of 0 does
// nothing.
TEST_F(Avalanche, SweepLimitKeepsThePartialRelaxation) {
  make_cart(2, 1, 1.0f, [](int ix, int) { return ix == 0 ? 2.0f : 0.0f; });
  state(1);
  const float sc = critical(45.0f);
  sed_params.REPOSE_ANGLE = sc;
  sed_params.AVALANCHE_RELAX = 0.1f;
  sed_params.AVALANCHE_MAX_ITERATIONS = 5;
  AVALANCHE();
  // Each sweep takes a tenth of the slope's excess: s <- s - 0.1 (s - Sc).
  float s = 2.0f;
  for (int n = 0; n < 5; ++n) s -= 0.1f * (s - sc);
  const int w = cell(0, 0), e = cell(1, 0);
  EXPECT_NEAR(grid.zb(uz(e)) - grid.zb(uz(w)), s, 1e-5f);
  EXPECT_NEAR(grid.zb(uz(e)) + grid.zb(uz(w)), -2.0f, 1e-6f);
  const auto lines = diag_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "                   1           1");
  EXPECT_EQ(lines[2].substr(0, 9), "   dzbav(");

  SetUp();
  make_cart(2, 1, 1.0f, [](int ix, int) { return ix == 0 ? 2.0f : 0.0f; });
  state(1);
  sed_params.REPOSE_ANGLE = sc;
  sed_params.AVALANCHE_MAX_ITERATIONS = 0;
  AVALANCHE();
  EXPECT_EQ(grid.zb(uz(cell(1, 0))), 0.0f);
  EXPECT_EQ(diag_text(), "");
}

// A steep face whose upper cell lies at its hard bottom stays; with the
// hard bottom just below, the face relaxes in full, even below the hard
// bottom. A bed with no steep face returns at once, silent.
TEST_F(Avalanche, HardBottomAndGentleSlopes) {
  struct Case {
    const char* name;
    float hardbot_east;   // hard bottom of the upper (east) cell
    float east_bed;       // depth of the east cell
    bool moves;
  };
  const Case cases[] = {
      {"upper cell at its hard bottom", 0.0f, 0.0f, false},
      {"hard bottom just below", -0.01f, 0.0f, true},
      {"slope below the critical slope", -999.0f, 1.5f, false},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    SetUp();
    make_cart(2, 1, 1.0f, [&](int ix, int) { return ix == 0 ? 2.0f : cs.east_bed; });
    state(1);
    sed_params.REPOSE_ANGLE = critical(45.0f);
    sed_params.AVALANCHE_RELAX = 1.0f;
    const int e = cell(1, 0);
    if (cs.hardbot_east > -999.0f) sed_cell.hardbot(uz(e)) = cs.hardbot_east;
    AVALANCHE();
    if (cs.moves) {
      EXPECT_NEAR(grid.zb(uz(e)), -0.5f, 1e-6f);
      EXPECT_LT(grid.zb(uz(e)), cs.hardbot_east);
    } else {
      EXPECT_EQ(grid.zb(uz(e)), -cs.east_bed);
      EXPECT_EQ(sed_cell.dzb(uz(e)), 0.0f);
      EXPECT_EQ(diag_text(), "");
    }
  }
}

// A ghost cell far above its boundary cell is never a partner.
TEST_F(Avalanche, GhostFacesNeverRelax) {
  make_cart(2, 1, 1.0f, [](int, int) { return 2.0f; });
  state(1);
  sed_params.REPOSE_ANGLE = critical(32.0f);
  for (int g = grid_sizes.NCELLS + 1; g <= grid_sizes.NCELLS_D; ++g) grid.zb(uz(g)) = 50.0f;
  AVALANCHE();
  EXPECT_EQ(grid.zb(1), -2.0f);
  EXPECT_EQ(grid.zb(2), -2.0f);
  EXPECT_EQ(diag_text(), "");
}

// With several classes each class takes its surface fraction of the change.
TEST_F(Avalanche, ClassChangesAddUpToTheAvalancheChange) {
  make_cart(3, 1, 1.0f, [](int ix, int) { return ix == 0 ? 3.0f : (ix == 1 ? 1.0f : 0.0f); });
  state(3);
  const float p[3] = {0.2f, 0.3f, 0.5f};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) sed_cell.pbk[0](uz(i), uz(k)) = p[k - 1];
  sed_params.REPOSE_ANGLE = critical(32.0f);
  sed_params.AVALANCHE_RELAX = 0.5f;
  AVALANCHE();
  for (int i = 1; i <= 3; ++i) {
    const float dz = sed_cell.dzb(uz(i));
    EXPECT_NE(dz, 0.0f);
    float s = 0.0f;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_FLOAT_EQ(sed_cell.dzbk(uz(i), uz(k)), p[k - 1] * dz);
      s += sed_cell.dzbk(uz(i), uz(k));
    }
    EXPECT_NEAR(s, dz, 1e-6f);
  }
}

// ---- the conical pit ----------------------------------------------------------

// Depth (positive down) of a flat bed at -2 m with a pit of 45-degree flanks,
// 5 m deep, centred at (xc, yc).
float pit_depth(float x, float y, float xc, float yc) {
  const float r = std::hypot(x - xc, y - yc);
  return 2.0f + std::max(0.0f, 5.0f - r);
}

// A ".tel" text of a square of side L: 2 m cells west of x = L/2, 1 m cells
// east of it (a 2:1 patch across the pit at the centre).
std::string pit_tel(float L) {
  struct R {
    float x0, y0, s;
  };
  std::vector<R> cells;
  for (float y = 0; y < L; y += 2.0f)
    for (float x = 0; x < L / 2; x += 2.0f) cells.push_back({x, y, 2.0f});
  for (float y = 0; y < L; y += 1.0f)
    for (float x = L / 2; x < L; x += 1.0f) cells.push_back({x, y, 1.0f});
  auto overlap = [](float a0, float a1, float b0, float b1) { return std::min(a1, b1) - std::max(a0, b0) > 1e-3f; };
  std::ostringstream s;
  s << "Telescoping pit\n0.0 0.0 0.0 " << cells.size() << "\n";
  for (uz i = 0; i < cells.size(); ++i) {
    const R& c = cells[i];
    std::vector<std::pair<float, int>> side[4];  // N, E, S, W with their sort keys
    for (uz j = 0; j < cells.size(); ++j) {
      const R& o = cells[j];
      const int id = int(j) + 1;
      if (std::fabs(o.y0 - (c.y0 + c.s)) < 1e-3f && overlap(o.x0, o.x0 + o.s, c.x0, c.x0 + c.s))
        side[0].push_back({o.x0, id});  // north: west then east
      if (std::fabs(o.x0 - (c.x0 + c.s)) < 1e-3f && overlap(o.y0, o.y0 + o.s, c.y0, c.y0 + c.s))
        side[1].push_back({-o.y0, id});  // east: north then south
      if (std::fabs(o.y0 + o.s - c.y0) < 1e-3f && overlap(o.x0, o.x0 + o.s, c.x0, c.x0 + c.s))
        side[2].push_back({-o.x0, id});  // south: east then west
      if (std::fabs(o.x0 + o.s - c.x0) < 1e-3f && overlap(o.y0, o.y0 + o.s, c.y0, c.y0 + c.s))
        side[3].push_back({o.y0, id});  // west: south then north
    }
    const float xc = c.x0 + c.s / 2, yc = c.y0 + c.s / 2;
    s << i + 1 << " " << xc << " " << yc << " " << c.s << " " << c.s;
    for (auto& v : side) {
      std::sort(v.begin(), v.end());
      s << "   " << (v.size() > 0 ? v[0].second : 0) << " " << (v.size() > 1 ? v[1].second : 0);
    }
    s << "   " << pit_depth(xc, yc, L / 2, L / 2) << "\n";
  }
  return s.str();
}

// A ".2dm" text of a square of side L, 1 m squares cut into two triangles.
std::string pit_2dm(int L) {
  std::ostringstream m;
  m << "MESH2D\n";
  const int nn = L + 1;
  auto node = [&](int ix, int iy) { return 1 + ix + nn * iy; };
  for (int iy = 0; iy < nn; ++iy)
    for (int ix = 0; ix < nn; ++ix)
      m << "ND " << node(ix, iy) << " " << ix << " " << iy << " "
        << pit_depth(float(ix), float(iy), L / 2.0f, L / 2.0f) << "\n";
  int e = 0;
  for (int iy = 0; iy < L; ++iy)
    for (int ix = 0; ix < L; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
      m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
    }
  return m.str();
}

struct PitResult {
  float steepest = 0.0f;      // largest slope across a face between active cells
  double net = 0.0, moved = 0.0;  // sum of area times change, and half its absolute sum
  float far_change = 0.0f;    // largest change beyond 12 m of the centre
};

PitResult relax_pit(float xc, float yc) {
  sed_params.REPOSE_ANGLE = critical(32.0f);
  sed_params.AVALANCHE_RELAX = 0.5f;
  sed_params.AVALANCHE_MAX_ITERATIONS = 1000;
  const int n = grid_sizes.NCELLS;
  const std::vector<float> z0(grid.zb.data(), grid.zb.data() + n);
  AVALANCHE();
  PitResult r;
  for (int i = 1; i <= n; ++i) {
    const double dz = double(grid.zb(uz(i))) - z0[uz(i - 1)];
    r.net += double(grid.areap(uz(i))) * dz;
    r.moved += 0.5 * std::fabs(double(grid.areap(uz(i))) * dz);
    EXPECT_EQ(sed_cell.dzb(uz(i)), grid.zb(uz(i)) - z0[uz(i - 1)]) << "cell " << i;
    if (std::hypot(grid.x(uz(i)) - xc, grid.y(uz(i)) - yc) > 12.0f)
      r.far_change = std::max(r.far_change, float(std::fabs(dz)));
    for (int k = 1; k <= grid.ncface(uz(i)); ++k) {
      const int j = grid.cell2cell(uz(k), uz(i));
      if (j > n) continue;
      r.steepest = std::max(r.steepest, std::fabs(grid.zb(uz(j)) - grid.zb(uz(i))) / grid.dcc(uz(k), uz(i)));
    }
  }
  std::printf("pit: net volume %.3e m3 of %.3e m3 moved (%.2e)\n", r.net, r.moved, r.net / r.moved);
  return r;
}

TEST_F(Avalanche, ConicalPitRelaxesToReposeOnACartesianGrid) {
  make_cart(30, 30, 1.0f, [](int ix, int iy) { return pit_depth(ix + 0.5f, iy + 0.5f, 15.0f, 15.0f); });
  state(1);
  const PitResult r = relax_pit(15.0f, 15.0f);
  EXPECT_LE(r.steepest, critical(32.0f) + 1e-4f);
  EXPECT_GT(r.moved, 5.0);
  EXPECT_LE(std::fabs(r.net), 1e-6 * r.moved) << "net " << r.net << " moved " << r.moved;
  EXPECT_EQ(r.far_change, 0.0f);
  // The run stopped before its limit: a closing count of 0.
  const auto lines = diag_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.end()[-2].substr(lines.end()[-2].size() - 9), "        0");
}

TEST_F(Avalanche, ConicalPitRelaxesToReposeOnAMeshOfTriangles) {
  make_2dm(pit_2dm(30));
  state(1);
  const PitResult r = relax_pit(15.0f, 15.0f);
  EXPECT_LE(r.steepest, critical(32.0f) + 1e-4f);
  EXPECT_GT(r.moved, 5.0);
  EXPECT_LE(std::fabs(r.net), 1e-6 * r.moved) << "net " << r.net << " moved " << r.moved;
  EXPECT_EQ(r.far_change, 0.0f);
}

// Joint cells along the 2:1 line exchange by area; regular neighbours of
// equal size by the regular rule. The volume error is reported, not held
// to a bound.
TEST_F(Avalanche, ConicalPitRelaxesToReposeOnATelescopingGrid) {
  make_tel(pit_tel(32.0f));
  ASSERT_GT(grid_sizes.NCELLS_JOINT, 0);
  state(1);
  const PitResult r = relax_pit(16.0f, 16.0f);
  EXPECT_LE(r.steepest, critical(32.0f) + 1e-4f);
  EXPECT_GT(r.moved, 5.0);
  EXPECT_EQ(r.far_change, 0.0f);
}

TEST_F(Avalanche, ResultsDoNotDependOnTheThreadCount) {
  auto run = [&](int threads) {
    SetUp();
    make_cart(60, 60, 1.0f, [](int ix, int iy) {
      return pit_depth(ix + 0.5f, iy + 0.5f, 20.0f, 25.0f) + pit_depth(ix + 0.5f, iy + 0.5f, 42.0f, 35.0f) - 2.0f;
    });
    state(2);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      sed_cell.pbk[0](uz(i), 1) = 0.3f;
      sed_cell.pbk[0](uz(i), 2) = 0.7f;
    }
    Threads t(threads);
    relax_pit(30.0f, 30.0f);
    std::vector<float> out = grid.zb.vec();
    out.insert(out.end(), sed_cell.dzbk.data(), sed_cell.dzbk.data() + sed_cell.dzbk.n1() * sed_cell.dzbk.n2());
    return std::make_pair(out, diag_text());
  };
  const auto one = run(1);
  for (int threads : {2, 8}) {
    const auto many = run(threads);
    EXPECT_TRUE(one.first == many.first) << threads << " threads";
    EXPECT_EQ(one.second, many.second);
  }
}

}  // namespace
}  // namespace vrx::test
