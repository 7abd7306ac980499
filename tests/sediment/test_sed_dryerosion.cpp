// Erosion shared with the steep dry bank: the examples of one and two steep
// dry neighbours, a gentle neighbour taken with weight 0, neighbours too
// gentle to be taken, a dry cell between two eroding wet cells that takes
// both shares, and the summary lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/bedproc_fixture.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"

namespace vrx::test {
namespace {

using uz = std::size_t;
using DryErosion = BedProc;

struct Cell {
  bool wet;
  float zb1;  // bed at the start of the step
  float dzb;  // bed change of the step
};
struct DryCase {
  const char* name;
  std::vector<Cell> row;   // a row of 10 m cells (100 m^2)
  std::vector<float> want; // dzb after the call
  int reduced, dry;        // the summary's counts (0: no summary)
};

TEST_F(DryErosion, ErosionIsSharedWithTheSteepBank) {
  // Beds: the wet cell at -3 m eroding by 0.1 m; a bank 6 m higher over
  // the 10 m centre distance has slope 0.61, one 1.1 m higher 0.12, one
  // 0.4 m higher 0.03.
  const DryCase cases[] = {
      {"one steep dry neighbour", {{true, -3.0f, -0.1f}, {false, 2.9f, 0.0f}}, {-0.05f, -0.05f}, 1, 1},
      {"two steep dry neighbours",
       {{false, 2.9f, 0.0f}, {true, -3.0f, -0.1f}, {false, 2.9f, 0.0f}},
       {-0.025f, -0.05f, -0.025f},
       1,
       2},
      {"a steep and a gentle dry neighbour",
       {{false, 2.9f, 0.0f}, {true, -3.0f, -0.1f}, {false, -2.0f, 0.0f}},
       {-0.025f, -0.075f, 0.0f},
       1,
       2},
      {"neighbours too gentle or wet",
       {{false, -2.7f, 0.0f}, {true, -3.0f, -0.1f}, {true, 5.0f, 0.0f}},
       {0.0f, -0.1f, 0.0f},
       0,
       0},
      {"a bank between two eroding cells takes both shares",
       {{true, -3.0f, -0.1f}, {false, 2.9f, 0.0f}, {true, -3.0f, -0.1f}},
       {-0.05f, -0.1f, -0.05f},
       2,
       1},
  };
  for (const DryCase& cs : cases) {
    SCOPED_TRACE(cs.name);
    SetUp();
    const int n = int(cs.row.size());
    make_cart(n, 1, 10.0f, [&](int ix, int) { return -(cs.row[uz(ix)].zb1 + cs.row[uz(ix)].dzb); });
    state(1);
    for (int ix = 0; ix < n; ++ix) {
      const int i = cell(ix, 0);
      flow.iwet(uz(i)) = cs.row[uz(ix)].wet ? 1 : 0;
      sed_cell.zb1(uz(i)) = cs.row[uz(ix)].zb1;
      sed_cell.dzb(uz(i)) = cs.row[uz(ix)].dzb;
    }
    double before = 0.0;
    for (int i = 1; i <= n; ++i) before += double(sed_cell.dzb(uz(i))) * grid.areap(uz(i));
    SED_DRYEROSION_REDIST();
    double after = 0.0;
    for (int ix = 0; ix < n; ++ix) {
      const int i = cell(ix, 0);
      EXPECT_NEAR(sed_cell.dzb(uz(i)), cs.want[uz(ix)], 1e-7f) << "cell " << ix + 1;
      EXPECT_NEAR(grid.zb(uz(i)), sed_cell.zb1(uz(i)) + sed_cell.dzb(uz(i)), 1e-6f);
      after += double(sed_cell.dzb(uz(i))) * grid.areap(uz(i));
    }
    // The eroded volume is moved, never lost.
    EXPECT_NEAR(after, before, 1e-5);
    const auto lines = diag_lines();
    if (cs.reduced == 0) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "  Erosion of dry cells:");
    EXPECT_EQ(lines[1], "    Number of wet cells with reduced erosion: " + std::string(5, ' ') + std::to_string(cs.reduced));
    EXPECT_EQ(lines[2], "    Number of dry cells with erosion:         " + std::string(5, ' ') + std::to_string(cs.dry));
  }
  // The closing line of the last case: the most negative bank change.
  EXPECT_EQ(diag_lines()[3], "    Maximum erosion of dry cell:                 -1.00E-01 m");
}

}  // namespace
}  // namespace vrx::test
