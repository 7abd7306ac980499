// The dredging update routine by routine: the worked examples of dredging
// and placement, the update interval, the distribution rules with their
// volume balance, the trigger periods, the CSV rows, the bed follow-up and
// the hard bottom, and the Shell passes with equal keys.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "base/threads.h"
#include "dredging/dredge_test_util.h"
#include "dredging/dredging.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"

namespace vrx {
namespace {

// One row of 10 m cells (plan area 100 m^2) at the given depths; operation 1
// dredges the cells marked in `source` (value: dredge depth) and places in
// the areas of `areas` (one dataset per area, > 0 marks a cell), with the
// extra dredge and placement cards given.
class DredgeUpdate : public test::DredgeTest {
 protected:
  void setup(const std::vector<double>& depths, const std::vector<float>& source,
             const std::vector<std::vector<float>>& areas, const std::string& dredge_cards,
             const std::vector<std::string>& placement_cards = {}) {
    make_grid(static_cast<int>(depths.size()), 1, 10.0, [&](int ix, int) { return depths[std::size_t(ix)]; });
    std::map<std::string, std::vector<float>> sets = {{"Datasets/Source", source}};
    std::string text =
        "DREDGE_UPDATE_INTERVAL 5\nDREDGE_OPERATION_BEGIN\n DREDGE_BEGIN\n"
        "  DEPTH_DATASET areas.h5 \"Datasets/Source\"\n  DREDGE_RATE 86400\n" +
        dredge_cards + " DREDGE_END\n";
    for (std::size_t j = 0; j < areas.size(); ++j) {
      const std::string path = "Datasets/A" + std::to_string(j + 1);
      sets[path] = areas[j];
      text += " PLACEMENT_BEGIN\n  AREA areas.h5 \"" + path + "\"\n" +
              (j < placement_cards.size() ? placement_cards[j] : std::string()) + " PLACEMENT_END\n";
    }
    text += "DREDGE_OPERATION_END\n";
    test::write_area_datasets(dir + "/areas.h5", sets);
    cards(text);
    DREDGE_INIT();
  }
  static double depth(int c) { return -grid.zb(std::size_t(c)); }
  std::vector<std::vector<std::string>> rows() const {
    std::vector<std::vector<std::string>> r;
    const auto lines = test::lines_of(test::read_file(dir + "/DredgeDetailsOpNum_1.csv"));
    for (std::size_t i = 1; i < lines.size(); ++i) r.push_back(test::csv_fields(lines[i]));
    return r;
  }
  static double value(const std::vector<std::string>& row, int col) { return std::stod(row.at(std::size_t(col))); }
};

const std::vector<float> kNone = {};

TEST_F(DredgeUpdate, ShallowLowersTheShallowestCellsTogether) {
  setup({2, 3, 5, 8}, {6, 6, 6, -999}, {}, "");
  dredge_data.DREDGE_ELAPSED_TIME = 250.0f;
  DREDGE_SOURCE(1);
  EXPECT_NEAR(depth(1), 3.75, 1e-6);
  EXPECT_NEAR(depth(2), 3.75, 1e-6);
  EXPECT_EQ(depth(3), 5.0);
  EXPECT_EQ(depth(4), 8.0);
  EXPECT_FLOAT_EQ(dredge_op(1).DREDGED_VOL, 250.0f);
  EXPECT_FLOAT_EQ(dredge_op(1).TOTAL_DREDGED_VOL, 250.0f);
  // 4 + 3 + 1 m over 100 m^2 each lie above the dredge depth.
  EXPECT_FLOAT_EQ(dredge_volume(1, DV_REMAINING), 800.0f);
  EXPECT_FLOAT_EQ(dredge_volume(1, DV_TO_DREDGE), 250.0f);
  // More than it takes to reach the deepest cell: all end level, below it.
  dredge_data.DREDGE_ELAPSED_TIME = 400.0f;
  DREDGE_SOURCE(1);
  for (int c = 1; c <= 3; ++c) EXPECT_NEAR(depth(c), 5.0 + 150.0 / 300.0, 1e-5) << c;
  EXPECT_FLOAT_EQ(dredge_op(1).TOTAL_DREDGED_VOL, 650.0f);
  // Never more than the source holds above its dredge depths.
  dredge_data.DREDGE_ELAPSED_TIME = 1000.0f;
  DREDGE_SOURCE(1);
  for (int c = 1; c <= 3; ++c) EXPECT_NEAR(depth(c), 6.0, 1e-5) << c;
  EXPECT_NEAR(dredge_op(1).DREDGED_VOL, 150.0f, 1e-3);
  EXPECT_NEAR(dredge_op(1).TOTAL_DREDGED_VOL, 800.0f, 1e-3);
}

TEST_F(DredgeUpdate, CellMarchCompletesCellsInOrderAndStops) {
  setup({2, 3, 5}, {6, 6, 6}, {}, "  START_METHOD CELL\n  START_CELL 1\n");
  DREDGE_OP_TYPE& op = dredge_op(1);
  op.ACTIVE = true;
  // Room of the first cell exactly: it is completed, the next update starts
  // at the second.
  dredge_data.DREDGE_ELAPSED_TIME = 400.0f;
  DREDGE_SOURCE(1);
  EXPECT_EQ(depth(1), 6.0);
  EXPECT_EQ(depth(2), 3.0);
  EXPECT_EQ(op.SOURCE_INDEX, 2);
  EXPECT_TRUE(op.ACTIVE);
  // Part of the second cell.
  dredge_data.DREDGE_ELAPSED_TIME = 100.0f;
  DREDGE_SOURCE(1);
  EXPECT_NEAR(depth(2), 4.0, 1e-6);
  EXPECT_EQ(op.SOURCE_INDEX, 2);
  // More than is left: the last cell is completed, the operation stops and
  // the march returns to the start.
  dredge_data.DREDGE_ELAPSED_TIME = 1000.0f;
  DREDGE_SOURCE(1);
  EXPECT_NEAR(depth(2), 6.0, 1e-6);
  EXPECT_NEAR(depth(3), 6.0, 1e-6);
  EXPECT_FLOAT_EQ(op.DREDGED_VOL, 300.0f);
  EXPECT_FLOAT_EQ(op.TOTAL_DREDGED_VOL, 800.0f);
  EXPECT_FALSE(op.ACTIVE);
  EXPECT_EQ(op.SOURCE_INDEX, 1);
}

TEST_F(DredgeUpdate, UniformAndCellPlacementWithinLimits) {
  setup({1, 4, 5, 6}, {6, -999, -999, -999}, {{-999, 1, 1, 1}}, "", {"  DEPTH_LIMIT 2\n"});
  float placed = 0, excess = 0;
  // A layer of 0.5 m over the three cells.
  DREDGE_PLACE(1, 1, 150.0f, placed, excess);
  EXPECT_NEAR(depth(2), 3.5, 1e-6);
  EXPECT_NEAR(depth(3), 4.5, 1e-6);
  EXPECT_NEAR(depth(4), 5.5, 1e-6);
  EXPECT_FLOAT_EQ(placed, 150.0f);
  EXPECT_EQ(excess, 0.0f);
  // With a limit of 3.2 m the shallowest cell is capped and the rest spread.
  for (int c = 2; c <= 4; ++c) grid.zb(std::size_t(c)) = -static_cast<float>(c + 2);
  DREDGE_OP_TYPE& op = dredge_op(1);
  for (int i = 1; i <= 3; ++i) op.AREA_LIMIT_DEPTH(1, std::size_t(i)) = 3.2f;
  DREDGE_PLACE(1, 1, 300.0f, placed, excess);
  EXPECT_NEAR(depth(2), 3.2, 1e-5);
  EXPECT_NEAR(depth(3), 3.9, 1e-5);
  EXPECT_NEAR(depth(4), 4.9, 1e-5);
  EXPECT_NEAR(placed, 300.0f, 1e-3);
  // More than the capacity: every cell at its limit, the rest is excess.
  DREDGE_PLACE(1, 1, 1000.0f, placed, excess);
  for (int c = 2; c <= 4; ++c) EXPECT_NEAR(depth(c), 3.2, 1e-5) << c;
  EXPECT_NEAR(placed, 70.0f + 170.0f, 1e-3);
  EXPECT_NEAR(placed + excess, 1000.0f, 1e-3);
  // Full: nothing placed, the bed unchanged.
  const std::vector<float> zb = grid.zb.vec();
  DREDGE_PLACE(1, 1, 10.0f, placed, excess);
  EXPECT_EQ(placed, 0.0f);
  EXPECT_EQ(excess, 10.0f);
  EXPECT_EQ(grid.zb.vec(), zb);

  // CELL: the cells in list order up to their limits; past the last one the
  // area takes nothing more.
  for (int c = 2; c <= 4; ++c) grid.zb(std::size_t(c)) = -static_cast<float>(c + 2);
  for (int i = 1; i <= 3; ++i) op.AREA_LIMIT_DEPTH(1, std::size_t(i)) = 2.0f;
  op.PLACEMENT_METHOD(1) = 2;
  op.AREA_INDEX(1) = 1;
  DREDGE_PLACE(1, 1, 200.0f, placed, excess);  // exactly the first cell's room
  EXPECT_NEAR(depth(2), 2.0, 1e-6);
  EXPECT_EQ(depth(3), 5.0);
  EXPECT_EQ(op.AREA_INDEX(1), 2);
  DREDGE_PLACE(1, 1, 1000.0f, placed, excess);
  EXPECT_NEAR(placed, 700.0f, 1e-3);
  EXPECT_NEAR(excess, 300.0f, 1e-3);
  EXPECT_EQ(op.AREA_INDEX(1), 4);
  DREDGE_PLACE(1, 1, 50.0f, placed, excess);
  EXPECT_EQ(placed, 0.0f);
  EXPECT_EQ(excess, 50.0f);
}

TEST_F(DredgeUpdate, UpdatesFollowTheAccumulatedSteps) {
  // 1800 m^3 above the dredge depth; the trigger holds only at the start,
  // the operation goes on while material remains.
  setup({2, 8}, {20, -999}, {{-999, 1}}, "  TRIGGER_METHOD DEPTH\n  TRIGGER_DEPTH 5\n");
  flow_clock.DT_CUR = 120.0;
  std::vector<int> update_steps;
  for (int step = 1; step <= 9; ++step) {
    flow_clock.TIME_HOURS = static_cast<float>(step * 120.0 / 3600.0);
    if (DREDGE_STEP()) update_steps.push_back(step);
  }
  EXPECT_EQ(update_steps, (std::vector<int>{3, 6, 9}));
  const auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  for (const auto& row : r) {
    ASSERT_EQ(row.size(), 9u);  // one placement area: time and eight volumes
    // The levelled depth is held in single precision.
    EXPECT_NEAR(value(row, 1), 360.0, 1e-3);
    EXPECT_TRUE(row[1].size() == 15 && row[1].rfind("  0.3", 0) == 0 && row[1].substr(11) == "E+03") << row[1];
  }
  EXPECT_NEAR(value(r[2], 4), 1080.0, 1e-2);
  EXPECT_NEAR(value(r[2], 5), 1080.0, 1e-2);
  EXPECT_NEAR(value(r[2], 8), 1800.0 - 720.0, 1e-2);
}

TEST_F(DredgeUpdate, DistributionsBalanceDredgedPlacedAndExcess) {
  // Source: one cell 2 m deep, dredge depth 10 m. Area 1 takes 30 m^3 (a
  // 0.3 m rise), area 2 50 m^3, area 3 any amount.
  const std::vector<std::vector<float>> areas = {{-999, 1, -999, -999}, {-999, -999, 1, -999}, {-999, -999, -999, 1}};
  struct Case {
    const char* distribution;
    int nareas;
    std::vector<std::string> placement;
    float placed, excess;
    std::vector<float> per_area;
  };
  const std::vector<Case> cases = {
      {"SEQUENTIAL", 2, {"  DEPTH_LIMIT 4.7\n", "  DEPTH_LIMIT 4.5\n"}, 80.0f, 20.0f, {30.0f, 50.0f}},
      {"PERCENT", 3,
       {"  DEPTH_LIMIT 4.7\n  DISTRIBUTION_PERCENTAGE 50\n", "  DISTRIBUTION_PERCENTAGE 25\n",
        "  DISTRIBUTION_PERCENTAGE 25\n"},
       100.0f, 0.0f, {30.0f, 35.0f, 35.0f}},
      {"PERCENT", 2, {"  DEPTH_LIMIT 4.7\n  DISTRIBUTION_PERCENTAGE 60\n", "  DEPTH_LIMIT 4.5\n  DISTRIBUTION_PERCENTAGE 40\n"},
       80.0f, 20.0f, {30.0f, 50.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.distribution) + " " + std::to_string(c.nareas));
    TearDown();
    SetUp();
    setup({2, 5, 5, 5}, {10, -999, -999, -999},
          std::vector<std::vector<float>>(areas.begin(), areas.begin() + c.nareas),
          std::string("  TRIGGER_METHOD DEPTH\n  TRIGGER_DEPTH 5\n  DISTRIBUTION ") + c.distribution + "\n",
          c.placement);
    dredge_data.DREDGE_ELAPSED_TIME = 100.0f;
    DREDGE_UPDATE();
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 9u + 2u * std::size_t(c.nareas));
    EXPECT_NEAR(value(r[0], 1), 100.0, 1e-4);
    EXPECT_NEAR(value(r[0], 2), c.placed, 1e-3);
    EXPECT_NEAR(value(r[0], 3), c.excess, 1e-3);
    EXPECT_NEAR(value(r[0], 2) + value(r[0], 3), value(r[0], 1), 1e-4);
    for (int j = 0; j < c.nareas; ++j) {
      EXPECT_NEAR(value(r[0], 9 + 2 * j), c.per_area[std::size_t(j)], 1e-3) << j;
      EXPECT_NEAR(value(r[0], 10 + 2 * j), c.per_area[std::size_t(j)], 1e-3) << j;
    }
  }
}

TEST_F(DredgeUpdate, TimePeriodsSwitchTheOperation) {
  setup({2, 8}, {6, -999}, {},
        "  TRIGGER_METHOD TIME_PERIODS\n  TRIGGER_TIME_PERIODS 2 2 4 6 8\n");
  dredge_data.DREDGE_ELAPSED_TIME = 10.0f;
  for (float t : {3.0f, 5.0f, 6.0f, 7.0f, 8.0f}) {
    flow_clock.TIME_HOURS = t;
    DREDGE_UPDATE();
  }
  const auto r = rows();
  ASSERT_EQ(r.size(), 5u);
  ASSERT_EQ(r[0].size(), 9u);  // no placement area: no area columns
  const std::vector<bool> dredged = {true, false, true, true, false};
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(value(r[i], 1) > 0.0, dredged[i]) << "t = " << value(r[i], 0);
    // Without a placement area everything dredged is excess.
    EXPECT_EQ(value(r[i], 3), value(r[i], 1));
  }
  // The period test alone: between periods and after the last one the
  // operation is switched off; inside a period it is left as it was.
  DREDGE_OP_TYPE& op = dredge_op(1);
  struct Case {
    float t;
    bool before, after;
  };
  for (const Case& c : {Case{5.0f, true, false}, Case{8.0f, true, false}, Case{6.0f, true, true},
                        Case{3.0f, false, false}}) {
    flow_clock.TIME_HOURS = c.t;
    op.ACTIVE = c.before;
    DREDGE_PERIOD_CHECK(1);
    EXPECT_EQ(op.ACTIVE, c.after) << c.t;
  }
}

TEST_F(DredgeUpdate, BedFollowUpKeepsSuspendedMassAndLevel) {
  make_grid(3, 3, 10.0, [](int, int) { return 2.0; });
  const std::size_t nd = std::size_t(grid_sizes.NCELLS_D);
  for (std::size_t i = 1; i <= nd; ++i) {
    flow.p(i) = flow_settings.GRAVITY * 1.0f;  // level 1 m
    flow.h(i) = 3.0f;
  }
  sed_params.sedtrans = true;
  sed_params.nsed = 2;
  sed_cell.Ctk.assign(nd, 2, 1.0f);
  sed_cell.dzb.assign(nd, 0.3f);
  sed_cell.dzbk.assign(nd, 2, 0.1f);
  grid.zb(5) = -3.0f;   // dredged 1 m
  grid.zb(1) = 0.99f;   // filled nearly to the water level
  DREDGE_IMPLICIT_UPDATE();
  EXPECT_FLOAT_EQ(flow.h(5), 4.0f);
  EXPECT_FLOAT_EQ(sed_cell.Ctk(5, 1), 0.75f);
  EXPECT_FLOAT_EQ(sed_cell.Ctk(5, 2), 0.75f);
  EXPECT_EQ(flow.h(1), flow_settings.MIN_DEPTH);
  EXPECT_EQ(sed_cell.Ctk(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(flow.h(2), 3.0f);
  EXPECT_EQ(sed_cell.Ctk(2, 1), 1.0f);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    EXPECT_EQ(sed_cell.dzb(std::size_t(i)), 0.0f);
    EXPECT_EQ(sed_cell.dzbk(std::size_t(i), 2), 0.0f);
  }
  // The face beds and slopes follow the new bed: the faces of the dredged
  // cell lie between -3 and the neighbours' -2.
  for (int k = 1; k <= grid.ncface(5); ++k)
    if (grid.cell2cell(std::size_t(k), 5) <= grid_sizes.NCELLS) {
      EXPECT_FLOAT_EQ(grid.zbk(std::size_t(k), 5), -2.5f);
    }
  EXPECT_FLOAT_EQ(grid.dzbx(5), 0.0f);
  EXPECT_LT(grid.dzbx(4), 0.0f);
  EXPECT_GT(grid.dzbx(6), 0.0f);

  // Without sediment transport the depths follow and nothing else is needed.
  sed_params = SED_PARAMS{};
  sed_cell = SED_CELL_DATA{};
  grid.zb(5) = -2.0f;
  DREDGE_IMPLICIT_UPDATE();
  EXPECT_FLOAT_EQ(flow.h(5), 3.0f);
}

// The follow-up loops run on several threads on a large grid: the same
// depths and concentrations as on one.
TEST_F(DredgeUpdate, BedFollowUpIsTheSameOnOneAndSeveralThreads) {
  make_grid(70, 70, 10.0, [](int ix, int iy) { return 2.0 + 0.01 * ix + 0.02 * iy; });
  ASSERT_GE(grid_sizes.NCELLS, kParallelMinCells);
  const std::size_t nd = std::size_t(grid_sizes.NCELLS_D);
  sed_params.sedtrans = true;
  sed_params.nsed = 3;
  std::vector<std::vector<float>> h, c;
  const int threads_before = omp_get_max_threads();
  for (int threads : {1, 4}) {
    for (std::size_t i = 1; i <= nd; ++i) {
      flow.p(i) = flow_settings.GRAVITY * 0.3f;
      flow.h(i) = 0.3f - grid.zb(i);
    }
    sed_cell.Ctk.assign(nd, 3, 0.7f);
    sed_cell.dzb.assign(nd, 0.1f);
    sed_cell.dzbk.assign(nd, 3, 0.1f);
    std::vector<float> zb = grid.zb.vec();
    for (int i = 1; i <= grid_sizes.NCELLS; i += 7) grid.zb(std::size_t(i)) -= 0.37f;
    omp_set_num_threads(threads);
    DREDGE_IMPLICIT_UPDATE();
    h.push_back(flow.h.vec());
    c.push_back(std::vector<float>(sed_cell.Ctk.data(), sed_cell.Ctk.data() + nd * 3));
    grid.zb.vec() = zb;
  }
  omp_set_num_threads(threads_before);
  EXPECT_EQ(h[0], h[1]);
  EXPECT_EQ(c[0], c[1]);
}

TEST_F(DredgeUpdate, HardBottomGoesDownWithTheDredgedBed) {
  make_grid(3, 1, 10.0, [](int, int) { return 2.0; });
  const std::size_t nd = std::size_t(grid_sizes.NCELLS_D);
  sed_cell.hardbot.assign(nd, -std::numeric_limits<float>::infinity());
  sed_cell.hardbot(1) = sed_cell.hardbot(2) = -2.5f;
  sed_cell.hardbot_id = {1, 2};
  sed_cell.hardbot_elev = {-2.5f, -2.5f};
  grid.zb(1) = -3.0f;  // dredged 0.5 m below its hard bottom
  DREDGE_HARDBOTTOM_UPDATE();
  EXPECT_EQ(sed_cell.hardbot_elev, (std::vector<float>{-3.0f, -2.5f}));
  EXPECT_EQ(sed_cell.hardbot(1), -3.0f);
  EXPECT_EQ(sed_cell.hardbot(2), -2.5f);
  EXPECT_EQ(sed_cell.hardbot(3), -std::numeric_limits<float>::infinity());
}

// Equal keys may change places in a pass with a gap above 1: the order is
// that of the Shell passes, not of a stable sort.
TEST(DredgeSort, EqualKeysKeepTheOrderOfTheShellPasses) {
  std::vector<float> keys = {1, 1, 0, 0, 0};
  std::vector<int> ids = {1, 2, 3, 4, 5};
  DREDGE_SORT_CELLS(keys.data(), ids.data(), 5);
  EXPECT_EQ(ids, (std::vector<int>{5, 3, 4, 2, 1}));
  EXPECT_EQ(keys, (std::vector<float>{0, 0, 0, 1, 1}));
  std::vector<double> dkeys = {1, 1, 0, 0, 0};
  ids = {1, 2, 3, 4, 5};
  DREDGE_SORT(dkeys.data(), ids.data(), 5);
  EXPECT_EQ(ids, (std::vector<int>{5, 3, 4, 2, 1}));
  // The key being moved is held in single precision.
  dkeys = {0.1, 0.0};
  DREDGE_SORT(dkeys.data(), ids.data(), 2);
  EXPECT_EQ(dkeys[0], 0.0);
  EXPECT_EQ(dkeys[1], 0.1);
  dkeys = {0.2, 0.1};
  DREDGE_SORT(dkeys.data(), ids.data(), 2);
  EXPECT_EQ(dkeys[0], static_cast<double>(0.1f));
}

}  // namespace
}  // namespace vrx
