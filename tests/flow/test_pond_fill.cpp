// Ponding without WATER_PONDING: the water connected to a seed through wet
// cells stays wet, whatever way the connection winds through the cell
// numbering, and every other wet cell dries.
#include <set>
#include <utility>

#include "flow/flow_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

class PondFill : public FlowTest {};

// A serpentine of wet cells on a 12 x 8 basin that runs east, back west,
// east again and back west (each leg reached only from the end of the one
// before), and a pond of three wet cells in the north-west corner that
// touches the serpentine nowhere.
std::set<std::pair<int, int>> serpentine() {
  std::set<std::pair<int, int>> s;
  for (int ix = 0; ix <= 10; ++ix) s.insert({ix, 0});
  for (int iy = 0; iy <= 2; ++iy) s.insert({10, iy});
  for (int ix = 1; ix <= 10; ++ix) s.insert({ix, 2});
  for (int iy = 2; iy <= 4; ++iy) s.insert({1, iy});
  for (int ix = 1; ix <= 10; ++ix) s.insert({ix, 4});
  for (int iy = 4; iy <= 6; ++iy) s.insert({10, iy});
  for (int ix = 3; ix <= 10; ++ix) s.insert({ix, 6});
  return s;
}
const std::set<std::pair<int, int>> kPond = {{0, 6}, {0, 7}, {1, 7}};

int seed_id = 0;  // the active cell the boundary seeds

TEST_F(PondFill, KeepsTheWaterConnectedToTheSeedsAlongAnyPath) {
  struct Case {
    std::pair<int, int> seed;
    bool serpentine_wet, pond_wet;
  };
  const Case cases[] = {
      {{0, 0}, true, false},   // the serpentine's west end
      {{3, 6}, true, false},   // its far end: the fill runs the other way
      {{6, 2}, true, false},   // its middle
      {{0, 7}, false, true},   // the pond
      {{11, 3}, false, false}  // a dry cell: seeds nothing
  };
  make_basin(12, 8, 10.0f, [](int, int) { return 2.0f; });
  testing::internal::CaptureStdout();
  init();
  testing::internal::GetCapturedStdout();
  const auto path = serpentine();
  flow_hooks.BOUND_POND_SEEDS = [](const Array1<int>& iwet, Array1<int>& W) {
    W(seed_id) = iwet(seed_id);
  };
  for (const Case& k : cases) {
    seed_id = cell(k.seed.first, k.seed.second);
    for (int ix = 0; ix < 12; ++ix)
      for (int iy = 0; iy < 8; ++iy)
        flow.iwet(cell(ix, iy)) = path.count({ix, iy}) || kPond.count({ix, iy}) ? 1 : 0;
    FLOW_POND();
    for (int ix = 0; ix < 12; ++ix)
      for (int iy = 0; iy < 8; ++iy) {
        const bool on_path = path.count({ix, iy}) > 0, in_pond = kPond.count({ix, iy}) > 0;
        const int want = (on_path && k.serpentine_wet) || (in_pond && k.pond_wet) ? 1 : 0;
        EXPECT_EQ(flow.iwet(cell(ix, iy)), want)
            << "seed (" << k.seed.first << ", " << k.seed.second << "), cell (" << ix << ", " << iy << ")";
      }
  }
  flow_hooks.BOUND_POND_SEEDS = nullptr;
}

// A channel of eight 20 m cells: dry land (columns 0-2), a brink (column
// 3, its bed 0.9 m above datum) whose sheet has just been flagged dry, a
// pool 0.17 m deep on a bed at datum (columns 4-5), a dry cell (column 6)
// and the boundary's cell (column 7). The brink poured the river into the
// pool at the end of the last step: the pool is no pond, and stays wet with
// its sheet flagged dry (dried, a ledge of the cascade of the flow cost
// benchmark, 80 triangles of 0.1-0.19 m, went dry and wet step after step).
// Water that no brink pours in is a pond as before: a pool the dried cell
// did not feed, one it fed from below the pool's level (a film draining in
// across a flat), and one beside a cell that was dry already.
TEST_F(PondFill, KeepsAPoolARiverPoursOverABrink) {
  struct Case {
    const char* what;
    float feed;          // m^3/s from the brink into the pool at the last step's end
    int brink_was_wet;   // the brink's flag at the last step's end
    float pool_level;    // m above datum
    bool pool_wet;
  };
  const Case cases[] = {
      {"fed over the brink", 0.5f, 1, 0.17f, true},
      {"not fed", 0.0f, 1, 0.17f, false},
      {"fed from below its level", 0.5f, 1, 1.0f, false},
      {"beside a cell dry before", 0.5f, 0, 0.17f, false},
  };
  make_basin(8, 1, 20.0f, [](int ix, int) { return ix < 3 ? -1.0f : ix == 3 ? -0.9f : ix < 6 ? 0.0f : 1.0f; });
  testing::internal::CaptureStdout();
  init();
  testing::internal::GetCapturedStdout();
  ASSERT_GE(flow.iwet1.size(), static_cast<std::size_t>(grid_sizes.NCELLS));
  seed_id = cell(7, 0);
  flow_hooks.BOUND_POND_SEEDS = [](const Array1<int>& iwet, Array1<int>& W) { W(seed_id) = iwet(seed_id); };
  const float g = flow_settings.GRAVITY;
  const int brink = cell(3, 0), pool = cell(4, 0);
  int kin = 0, kout = 0;  // the face of the pool to the brink, and back
  for (int k = 1; k <= grid.ncface(pool); ++k)
    if (grid.cell2cell(k, pool) == brink) kin = k;
  for (int k = 1; k <= grid.ncface(brink); ++k)
    if (grid.cell2cell(k, brink) == pool) kout = k;
  ASSERT_GT(kin, 0);
  ASSERT_GT(kout, 0);
  for (const Case& c : cases) {
    for (int ix = 0; ix < 8; ++ix) {
      const int i = cell(ix, 0);
      flow.iwet(i) = ix == 4 || ix == 5 || ix == 7 ? 1 : 0;
      flow.iwet1(i) = ix == 3 ? c.brink_was_wet : flow.iwet(i);
      for (int k = 1; k <= grid.ncface(i); ++k) flow.flux(k, i) = 0.0f;
      flow.p(i) = g * (ix == 3 ? 0.92f : ix == 4 || ix == 5 ? c.pool_level : ix == 7 ? 0.0f : grid.zb(i));
    }
    flow.flux(kin, pool) = -c.feed;
    flow.flux(kout, brink) = c.feed;
    FLOW_POND();
    EXPECT_EQ(flow.iwet(pool), c.pool_wet ? 1 : 0) << c.what;
    EXPECT_EQ(flow.iwet(cell(5, 0)), c.pool_wet ? 1 : 0) << c.what;
    EXPECT_EQ(flow.iwet(brink), 0) << c.what;
    EXPECT_EQ(flow.iwet(cell(7, 0)), 1) << c.what;
  }
  flow_hooks.BOUND_POND_SEEDS = nullptr;
}

}  // namespace
}  // namespace vrx::test
