// Wave-induced transport: a strip with waves along it whose transport rate
// falls to zero deposits where the transport converges and keeps the mass
// that crosses its ends; faces parallel to the waves, to dry cells and
// between exposed hard bottoms carry nothing; the rate follows the surface
// fraction; the report above a bed source of 50; results independent of
// the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/bedproc_fixture.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

using uz = std::size_t;
using WaveTransport = BedProc;

std::vector<float> wave_x, wave_y;
FLOW_WAVE_FIELDS waves() {
  FLOW_WAVE_FIELDS f;
  f.wunitx = wave_x.data();
  f.wunity = wave_y.data();
  return f;
}
int run_mode_3() { return 3; }

// Waves of direction (wx, wy) on every cell.
void set_waves(float wx, float wy) {
  wave_x.assign(uz(grid_sizes.NCELLS_D), wx);
  wave_y.assign(uz(grid_sizes.NCELLS_D), wy);
  flow_hooks.wave_fields = waves;
  flow_hooks.run_mode = run_mode_3;
  sed_params.WAVE_INDUCED_SED_TRANS = true;
}

// A cell string of one cell and its boundary face.
void open_boundary(int cell, int face) {
  CELLSTRING_TYPE s;
  s.ncells = 1;
  s.cells.assign(1, cell);
  s.faces.assign(1, face);
  bnd.cellstrings.push_back(s);
  bnd.ncellstrings = int(bnd.cellstrings.size());
}

// 1 x 20 cells of 10 m, waves along +x, the rate q over cells 1-9 falling to
// 0 over cells 10-15, the west end open: the bed rises where the transport
// converges, and the bed source over the strip adds up to what enters at
// the west end.
TEST_F(WaveTransport, ConvergingTransportDeposits) {
  make_cart(20, 1, 10.0f, [](int, int) { return 3.0f; });
  state(1);
  set_waves(1.0f, 0.0f);
  sed_params.BEDSLOPE_DIFFUSION = false;
  const float q = 0.02f;
  auto Q = [&](int ix) { return ix < 9 ? q : (ix < 15 ? q * (1.0f - float(ix - 8) / 6.0f) : 0.0f); };
  for (int ix = 0; ix < 20; ++ix) sed_cell.QwsP(uz(cell(ix, 0)), 1) = Q(ix);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) sed_cell.Sb(uz(i), 1) = 7.0f;  // cleared first
  open_boundary(cell(0, 0), 4);
  SED_WAVE_TRANSPORT();
  double total = 0.0;
  for (int ix = 0; ix < 20; ++ix) {
    const int i = cell(ix, 0);
    const float sb = sed_cell.Sb(uz(i), 1);
    if (ix >= 9 && ix <= 14) {
      EXPECT_GT(sb, 0.0f) << "cell " << ix + 1;
      EXPECT_NEAR(sb, (Q(ix - 1) - Q(ix)) * 10.0f / 100.0f, 1e-9f);
    } else {
      EXPECT_EQ(sb, 0.0f) << "cell " << ix + 1;
    }
    total += double(grid.areap(uz(i))) * sb;
    // Faces along the waves (north and south) carry nothing.
    EXPECT_EQ(flow.acoef(1, uz(i)), 0.0f);
    EXPECT_EQ(flow.acoef(3, uz(i)), 0.0f);
  }
  // What enters through the open west end (10 m face, rate q) less what
  // leaves at the east end (rate 0).
  EXPECT_NEAR(total, 10.0 * q, 1e-7);
  EXPECT_EQ(sed_cell.Qws(uz(grid.cell2cell(4, uz(cell(0, 0)))), 1), q);
}

// Which faces carry wave transport, on three cells in a row with waves
// along +x and the same rate everywhere.
TEST_F(WaveTransport, FacesThatCarryNothing) {
  struct Case {
    const char* name;
    int dry;                // cell (1-3) dry, 0 none
    float hard[3];          // hard bottom relative to the bed (0 exposed), or none
    float depth[3];
    bool open12, open23;    // faces 1-2 and 2-3 carry transport
  };
  const float none = -1.0f;
  const Case cases[] = {
      {"all wet, erodible", 0, {none, none, none}, {3, 3, 3}, true, true},
      {"middle cell dry", 2, {none, none, none}, {3, 3, 3}, false, false},
      {"two exposed hard bottoms", 0, {0, 0, none}, {3, 3, 3}, false, true},
      // Depth 4, 3, 2: a lower erodible cell west, a higher one east.
      {"exposed hard bottom between a lower and a higher cell", 0, {none, 0, none}, {4, 3, 2}, false, true},
      {"exposed hard bottom below higher erodible cells", 0, {none, 0, none}, {2, 3, 2}, true, true},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    SetUp();
    make_cart(3, 1, 10.0f, [&](int ix, int) { return cs.depth[ix]; });
    state(1);
    set_waves(1.0f, 0.0f);
    for (int ix = 0; ix < 3; ++ix) {
      const int i = cell(ix, 0);
      sed_cell.QwsP(uz(i), 1) = 0.01f;
      if (cs.hard[ix] >= 0.0f) {
        sed_cell.hardbot(uz(i)) = grid.zb(uz(i)) - cs.hard[ix];
        sed_cell.hardbot_id.push_back(i);
      }
      if (cs.dry == ix + 1) flow.iwet(uz(i)) = 0;
    }
    SED_WAVE_TRANSPORT();
    const int a = cell(0, 0), b = cell(1, 0), c = cell(2, 0);
    EXPECT_EQ(flow.acoef(2, uz(a)) != 0.0f, cs.open12);
    EXPECT_EQ(flow.acoef(4, uz(b)) != 0.0f, cs.open12);
    EXPECT_EQ(flow.acoef(2, uz(b)) != 0.0f, cs.open23);
    EXPECT_EQ(flow.acoef(4, uz(c)) != 0.0f, cs.open23);
    if (cs.open12) {
      EXPECT_EQ(flow.acoef(2, uz(a)), 10.0f);
    }
    // The ghost beyond cell 1 keeps no coefficient of its own.
    const int g = grid.cell2cell(4, uz(a));
    EXPECT_EQ(flow.acoef(1, uz(g)), 0.0f);
  }
}

// The actual rate is the surface fraction times the potential rate.
TEST_F(WaveTransport, RateFollowsTheSurfaceFraction) {
  make_cart(2, 2, 10.0f, [](int, int) { return 3.0f; });
  state(2);
  set_waves(0.6f, 0.8f);
  for (int i = 1; i <= 4; ++i) {
    sed_cell.pbk[0](uz(i), 1) = 0.1f * float(i);
    sed_cell.pbk[0](uz(i), 2) = 1.0f - 0.1f * float(i);
    sed_cell.QwsP(uz(i), 1) = 0.3f;
    sed_cell.QwsP(uz(i), 2) = -0.7f * float(i);
  }
  SED_WAVE_TRANSPORT();
  for (int i = 1; i <= 4; ++i)
    for (int k = 1; k <= 2; ++k)
      EXPECT_EQ(sed_cell.Qws(uz(i), uz(k)), sed_cell.pbk[0](uz(i), uz(k)) * sed_cell.QwsP(uz(i), uz(k)));

  // A bed of one grain size keeps no fraction tables: the rate is the
  // potential rate.
  SetUp();
  make_cart(2, 2, 10.0f, [](int, int) { return 3.0f; });
  state(1);
  set_waves(0.6f, 0.8f);
  sed_cell.pbk.clear();
  for (int i = 1; i <= 4; ++i) sed_cell.QwsP(uz(i), 1) = 0.01f * float(i);
  SED_WAVE_TRANSPORT();
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(sed_cell.Qws(uz(i), 1), 0.01f * float(i));
}

// A bed source of exactly 50 prints nothing; above 50 the five records.
TEST_F(WaveTransport, ReportAboveFifty) {
  for (const float sb : {50.0f, 50.5f}) {
    SetUp();
    make_cart(2, 1, 10.0f, [](int, int) { return 3.0f; });
    state(1);
    set_waves(1.0f, 0.0f);
    sed_params.BEDSLOPE_DIFFUSION = true;  // Sb kept from the bed-slope term
    sed_cell.Sb(1, 1) = sb;
    sed_cell.Ctk(1, 1) = 1.5f;
    sed_cell.Ctkstar(1, 1) = 2.5f;
    testing::internal::CaptureStdout();
    SED_WAVE_TRANSPORT();
    const std::string out = testing::internal::GetCapturedStdout();
    if (sb == 50.0f) {
      EXPECT_EQ(out, "");
    } else {
      const auto lines = lines_of(out);
      ASSERT_EQ(lines.size(), 5u) << out;
      EXPECT_EQ(lines[0], " acoef(k,i)  0.0 10.0 0.0 -10.0");
      EXPECT_EQ(lines[1], " pbk(i,ks,1) 1.0");
      EXPECT_EQ(lines[2], " Qws(i,ks) 0.0");
      EXPECT_EQ(lines[3], " Ctk(i,ks) 1.5");
      EXPECT_EQ(lines[4], " Ctkstar(i,ks) 2.5");
    }
  }
}

TEST_F(WaveTransport, ResultsDoNotDependOnTheThreadCount) {
  auto run = [&](int threads) {
    SetUp();
    make_cart(60, 60, 5.0f, [](int ix, int iy) { return 1.0f + 0.1f * float(ix) + 0.01f * float(iy); });
    state(3);
    set_waves(0.0f, 0.0f);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> U01(0.0f, 1.0f);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      const float a = 6.283f * U01(rng);
      wave_x[uz(i - 1)] = std::cos(a);
      wave_y[uz(i - 1)] = std::sin(a);
      for (int k = 1; k <= 3; ++k) sed_cell.QwsP(uz(i), uz(k)) = 0.01f * (U01(rng) - 0.3f);
      flow.iwet(uz(i)) = i % 23 == 0 ? 0 : 1;
    }
    open_boundary(cell(0, 5), 4);
    Threads t(threads);
    SED_WAVE_TRANSPORT();
    std::vector<float> out(sed_cell.Sb.data(), sed_cell.Sb.data() + sed_cell.Sb.n1() * sed_cell.Sb.n2());
    out.insert(out.end(), flow.acoef.data(), flow.acoef.data() + flow.acoef.n1() * flow.acoef.n2());
    out.insert(out.end(), sed_cell.Qws.data(), sed_cell.Qws.data() + sed_cell.Qws.n1() * sed_cell.Qws.n2());
    return out;
  };
  const auto one = run(1);
  for (int threads : {2, 8}) EXPECT_TRUE(one == run(threads)) << threads << " threads";
}

}  // namespace
}  // namespace vrx::test
