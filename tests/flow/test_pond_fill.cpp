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

}  // namespace
}  // namespace vrx::test
