// Wetting and drying on a 12 x 8 basin at water level 0: the drying depth,
// narrow channels in both forms, ponding, newly wetted cells, closed faces
// and the wall ghosts, mode 1, the cells opened within a step, and flags
// independent of the thread count.
#include <omp.h>

#include <functional>

#include "flow/flow_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

constexpr float kLand = -1.0f;

class WetDry : public FlowTest {
 protected:
  // depth(ix, iy) on a 12 x 8 grid of 10 m cells; cards after the required ones.
  void basin(const std::function<float(int, int)>& depth, const std::string& extra = "") {
    make_basin(12, 8, 10.0f, depth);
    testing::internal::CaptureStdout();
    init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\n" + extra);
    testing::internal::GetCapturedStdout();
  }
  // Runs a pass from the current level with every flux and face viscosity 1.
  void pass(int mode = 0) {
    std::fill(flow.flux.data(), flow.flux.data() + flow.flux.n1() * flow.flux.n2(), 1.0f);
    std::fill(flow.visk.data(), flow.visk.data() + flow.visk.n1() * flow.visk.n2(), 1.0f);
    FLOW_WETDRY(mode);
    check_closed_faces();
  }
  // After every pass: the wall ghosts are dry; faces with a dry side carry
  // no flux and no viscosity, on both sides.
  void check_closed_faces() {
    for (int j = 1; j <= wall_faces.nwallfaces; ++j)
      EXPECT_EQ(flow.iwet(grid.cell2cell(wall_faces.wall_face(j), wall_faces.wall_cell(j))), 0);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      for (int k = 1; k <= grid.ncface(i); ++k) {
        const int n = grid.cell2cell(k, i);
        const bool open = flow.iwet(i) == 1 && flow.iwet(n) == 1;
        EXPECT_EQ(flow.flux(k, i), open ? 1.0f : 0.0f) << i << " " << k;
        EXPECT_EQ(flow.visk(k, i), open ? 1.0f : 0.0f) << i << " " << k;
      }
  }
  int wet(int ix, int iy) { return flow.iwet(cell(ix, iy)); }
};

// Two deep areas joined by a one-cell channel along row 4 (columns 5, 6).
float channel(int ix, int iy) {
  if (ix <= 4 || ix >= 7) return 2.0f;
  return iy == 4 ? 0.2f : kLand;
}

// The channel's own water (0.2 m) is deeper than the drying depth: it flows
// whatever the channel's width. Land along the channel (0.03 m of water)
// that the deep areas' level, raised to 0.1 m, overtops by 0.13 m, less
// than the one-cell drying depth (0.25 m), dries without narrow channels.
TEST_F(WetDry, OneCellChannelDriesOnlyWithoutNarrowChannels) {
  auto shallow = [](int ix, int iy) { return ix <= 4 || ix >= 7 ? 2.0f : (iy == 4 ? 0.03f : kLand); };
  auto raise_deep_areas = [this] {
    for (int iy = 0; iy < 8; ++iy)
      for (int ix = 0; ix < 12; ++ix)
        if (ix <= 4 || ix >= 7) flow.p(cell(ix, iy)) = flow_settings.GRAVITY * 0.1f;
  };
  for (const bool narrow : {false, true}) {
    SCOPED_TRACE(narrow ? "narrow channels on" : "narrow channels off");
    basin(channel, narrow ? "WATER_PONDING ON\nNARROW_CHANNELS ON\n" : "WATER_PONDING ON\n");
    pass();
    EXPECT_EQ(wet(5, 4), 1);
    EXPECT_EQ(wet(6, 4), 1);
    TearDown();
    SetUp();
    basin(shallow, narrow ? "WATER_PONDING ON\nNARROW_CHANNELS ON\n" : "WATER_PONDING ON\n");
    raise_deep_areas();
    pass();
    EXPECT_EQ(wet(5, 4), narrow ? 1 : 0);
    EXPECT_EQ(wet(6, 4), narrow ? 1 : 0);
    EXPECT_EQ(wet(4, 4), 1);
    EXPECT_EQ(wet(7, 4), 1);
    TearDown();
    SetUp();
  }
}

TEST_F(WetDry, DepthAtTheDryingDepthIsWetAndDryCellsKeepTheMinimumDepth) {
  basin([](int ix, int iy) { return ix == 3 && iy == 3 ? 0.05f : (ix == 8 && iy == 2 ? kLand : 2.0f); },
        "WATER_PONDING ON\n");
  pass();
  EXPECT_EQ(wet(3, 3), 1);
  EXPECT_FLOAT_EQ(flow.h(cell(3, 3)), 0.05f);
  EXPECT_EQ(wet(8, 2), 0);
  EXPECT_EQ(flow.h(cell(8, 2)), flow_settings.MIN_DEPTH);
}

// A strip whose cells hold the drying depth or more of their own water
// flows however narrow it is: the north cells (0.08 m, less than the
// two-cell drying depth) and the south cells (0.2 m) stay wet.
TEST_F(WetDry, TwoCellStripHoldingTheDryingDepthStaysWet) {
  // An east-west strip on rows 3 (south) and 4 (north), land elsewhere.
  auto strip = [](float south, float north) {
    return [=](int, int iy) { return iy == 3 ? south : (iy == 4 ? north : kLand); };
  };
  basin(strip(0.2f, 0.08f), "WATER_PONDING ON\n");
  pass();
  for (int ix = 0; ix < 12; ++ix) {
    EXPECT_EQ(wet(ix, 4), 1) << ix;
    EXPECT_EQ(wet(ix, 3), 1) << ix;
  }
  TearDown();
  SetUp();
  basin(strip(0.08f, 0.2f), "WATER_PONDING ON\n");
  pass();
  for (int ix = 0; ix < 12; ++ix) {
    EXPECT_EQ(wet(ix, 4), 1) << ix;
    EXPECT_EQ(wet(ix, 3), 1) << ix;
  }
}

TEST_F(WetDry, NarrowChannelsOnKeepsCellsWithOneWetNeighbour) {
  // A dead end: one cell poking north out of a deep area, and one isolated cell.
  // Each holds 2 m of its own water: it stays wet, a dead end or an
  // isolated pool alike, with narrow channels on or off. A film of 0.03 m
  // in either place dries.
  for (const float own : {2.0f, 0.03f}) {
    auto cells = [own](int ix, int iy) {
      if (iy <= 2) return 2.0f;
      if ((ix == 5 && iy == 3) || (ix == 9 && iy == 6)) return own;
      return kLand;
    };
    const int expect = own >= 0.05f ? 1 : 0;
    basin(cells, "WATER_PONDING ON\nNARROW_CHANNELS ON\n");
    pass();
    EXPECT_EQ(wet(5, 3), expect) << own;
    EXPECT_EQ(wet(9, 6), expect) << own;
    TearDown();
    SetUp();
    basin(cells, "WATER_PONDING ON\n");
    pass();
    EXPECT_EQ(wet(5, 3), expect) << own;
    EXPECT_EQ(wet(9, 6), expect) << own;
    TearDown();
    SetUp();
  }
}

TEST_F(WetDry, PondingDriesWaterBodiesNoBoundaryReaches) {
  // Deep west part reached from a boundary string on the west edge; a pond
  // in the east behind a land column.
  auto depth = [](int ix, int) { return ix == 6 ? kLand : 2.0f; };
  flow_hooks.BOUND_POND_SEEDS = [](const Array1<int>& iwet, Array1<int>& W) {
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      if (grid.CELL_I(i) == 1) {
        W(i) = iwet(i);
        W(grid.cell2cell(4, i)) = iwet(grid.cell2cell(4, i));
      }
  };
  basin(depth);
  pass();
  EXPECT_EQ(wet(2, 3), 1);
  EXPECT_EQ(wet(9, 3), 0);
  flow_settings.WATER_PONDING = true;
  pass();
  EXPECT_EQ(wet(9, 3), 1);
  // Without any boundary every cell dries.
  flow_hooks.BOUND_POND_SEEDS = nullptr;
  flow_settings.WATER_PONDING = false;
  pass();
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) EXPECT_EQ(flow.iwet(i), 0);
}

TEST_F(WetDry, NewlyWettedCellTakesTheMeanOfItsNeighbours) {
  basin([](int, int) { return 2.0f; }, "WATER_PONDING ON\n");
  const int c = cell(5, 4);
  flow.iwet1.assign(flow.iwet1.size(), 1);
  flow.iwet1(c) = 0;
  flow.u(cell(5, 5)) = 1.0f;  // wet neighbours north and east
  flow.u(cell(6, 4)) = 0.5f;
  // The west and south neighbours are dry (bed above water) and hold zero.
  grid.zb(cell(4, 4)) = 1.0f;
  grid.zb(cell(5, 3)) = 1.0f;
  pass();
  EXPECT_EQ(wet(4, 4), 0);
  EXPECT_EQ(wet(5, 4), 1);
  // First sweep (1.5 / 2) / 1.25 = 0.6; the later sweeps see the same
  // neighbours again.
  EXPECT_FLOAT_EQ(flow.u(c), 0.6f);
  EXPECT_EQ(flow.iwetedge(c), 1);
}

TEST_F(WetDry, ModeOneOnlyDries) {
  basin([](int, int) { return 2.0f; }, "WATER_PONDING ON\n");
  flow.iwet(cell(3, 3)) = 0;
  pass(1);
  EXPECT_EQ(wet(3, 3), 0);
  EXPECT_EQ(wet(4, 3), 1);
  pass(0);
  EXPECT_EQ(wet(3, 3), 1);
}

TEST_F(WetDry, UncalledFormRebuildsOnlyFacesThatChangedState) {
  basin([](int ix, int) { return ix == 6 ? kLand : 2.0f; }, "WATER_PONDING ON\n");
  const int a = cell(5, 3), b = cell(6, 3);  // b: land in the land column
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    flow.u(i) = 0.5f;
    for (int k = 1; k <= grid.ncface(i); ++k) flow.hk(k, i) = 2.0f;
  }
  flow.iwet1.assign(flow.iwet1.size(), 1);
  flow.iwet1(b) = 0;  // b was dry, and now its bed comes under water
  grid.zb(b) = -2.0f;
  flow.flux(2, a) = 9.0f;
  flow.flux(2, cell(2, 3)) = 9.0f;  // a face that stays wet keeps its flux
  FLOW_WETDRY0();
  EXPECT_EQ(flow.iwet(b), 1);
  // Newly opened face: the face velocity times the face area.
  EXPECT_FLOAT_EQ(flow.u(b), 0.8f);  // (1.0 / 2 wet neighbours) / 1.25
  EXPECT_FLOAT_EQ(flow.flux(2, a), 0.5f * (0.5f + 0.8f) * 10.0f * 2.0f);
  EXPECT_EQ(flow.flux(4, b), -flow.flux(2, a));
  EXPECT_EQ(flow.flux(2, cell(2, 3)), 9.0f);
}

// Within a step only dry land is opened: the deep west basin's level tops
// the beds of column 5 by 0.2 m. Its cells holding nothing or a film open
// to the flow; those holding a sheet of 0.03 m, which the level tops by
// 0.17 m, wait for the next step's start.
TEST_F(WetDry, WithinAStepOnlyDryLandOpens) {
  basin([](int ix, int) { return ix <= 4 ? 2.0f : (ix == 5 ? 0.2f : kLand); },
        "WATER_PONDING ON\nNARROW_CHANNELS ON\n");
  const float g = flow_settings.GRAVITY;
  const float film = 0.5f * kFilmFraction * flow_settings.MIN_DEPTH;
  const struct {
    float water;
    int opened;
  } rows[] = {{0.0f, 1}, {film, 1}, {0.03f, 0}, {0.0f, 1}, {0.03f, 0}, {film, 1}, {0.03f, 0}, {0.0f, 1}};
  for (int iy = 0; iy < 8; ++iy) {
    const int c = cell(5, iy);
    flow.iwet(c) = 0;
    flow.p(c) = g * (grid.zb(c) + rows[iy].water);
  }
  EXPECT_EQ(FLOW_OPEN_HELD_CELLS(1), 5);
  for (int iy = 0; iy < 8; ++iy) EXPECT_EQ(wet(5, iy), rows[iy].opened) << iy;
}

// A flat drained within a step along a chain of cells, each emptying into
// the next towards the west, against the order in which the cells are
// numbered: the easternmost cell of row 4 ends the step 0.01 m below its
// bed, the ten cells west of it at their beds, each sending 1 m^3/s to its
// western neighbour over the 60 s step. Cutting each cell's outflow down to
// the water it held takes the next one below its bed in turn, eleven cells
// along; swept over the grid eight times, the first three stayed below
// their beds. Each face's flux stays the same on both sides, and the water
// the levels hold is the water they held.
TEST_F(WetDry, AChainOfDrainedCellsSettlesAlongTheChain) {
  basin([](int, int) { return 1.0f; });
  flow_clock.HYDRO_TIMESTEP = 60.0f;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) flow.iwet(i) = 1;
  const float g = flow_settings.GRAVITY;
  std::fill(flow.flux.data(), flow.flux.data() + flow.flux.n1() * flow.flux.n2(), 0.0f);
  const int iy = 4;
  for (int ix = 0; ix < 12; ++ix) {
    const int c = cell(ix, iy);
    // The westernmost cell holds its metre of water.
    flow.p(c) = ix == 0 ? 0.0f : g * (grid.zb(c) - (ix == 11 ? 0.01f : 0.0f));
    if (ix == 0) continue;
    for (int k = 1; k <= grid.ncface(c); ++k)
      if (grid.cell2cell(k, c) == cell(ix - 1, iy)) {
        flow.flux(k, c) = 1.0f;
        flow.flux(grid.FACE_BACK(k, c), cell(ix - 1, iy)) = -1.0f;
      }
  }
  auto water = [&] {
    double w = 0.0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) w += double(grid.areap(i)) * flow.p(i) / g;
    return w;
  };
  const double before = water();
  const double put_back = FLOW_DRAINED_CELLS();
  EXPECT_NEAR(put_back, 100.0 * 0.01 * 11, 1.0e-3) << "m^3";
  for (int ix = 0; ix < 12; ++ix) {
    const int c = cell(ix, iy);
    EXPECT_GE(flow.p(c) / g - grid.zb(c), -1.0e-6f) << ix;
    for (int k = 1; k <= grid.ncface(c); ++k) {
      const int J = grid.cell2cell(k, c);
      EXPECT_EQ(flow.flux(k, c), -flow.flux(grid.FACE_BACK(k, c), J)) << ix;
    }
  }
  EXPECT_NEAR(water(), before, 1.0e-3);
}

TEST_F(WetDry, FlagsDoNotDependOnTheThreadCount) {
  // A ragged shoreline with shallow and deep cells.
  auto depth = [](int ix, int iy) {
    const int h = (ix * 7 + iy * 13 + ix * iy) % 11;
    return h < 3 ? kLand : 0.03f * static_cast<float>(h);
  };
  for (const char* extra : {"WATER_PONDING ON\n", "WATER_PONDING ON\nNARROW_CHANNELS ON\n"}) {
    std::vector<int> reference;
    for (int threads : {1, 2, 8}) {
      TearDown();
      SetUp();
      omp_set_num_threads(threads);
      basin(depth, extra);
      pass();
      if (reference.empty()) reference = flow.iwet.vec();
      else EXPECT_EQ(flow.iwet.vec(), reference) << extra << threads;
    }
  }
}

}  // namespace
}  // namespace vrx::test
