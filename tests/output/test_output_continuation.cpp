// A tidal run with wetting and drying continued from its hot-start file
// goes on exactly as the uninterrupted run: its solution, statistics, plot
// history and observation-cell files are the uninterrupted run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "flow/channel_grids.h"
#include "output/tidal_flat.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

const std::string kOutput =
    "VRX_VERSION 3.7\nTIME_LIST_1 1 0 100 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
    "FLOW_STATISTICS 0 0.5 0.25 hrs\nGLOBAL_TECPLOT_FILES ON\n"
    "TIME_SERIES_INCREMENT 600\nELEV_OBS_CELLS_BEGIN\n  5\n  17\n  38\nELEV_OBS_CELLS_END\n";

class Continuation : public ::testing::TestWithParam<int> {};

TEST_P(Continuation, EqualsTheUninterruptedRunBitForBit) {
  const std::string threads = "NUM_THREADS " + std::to_string(GetParam()) + "\n";
  const std::string whole = test::tidal_flat_run("cont_whole", kOutput + threads + "DURATION_RUN 1 hrs\n");
  auto r = test::run_flat(whole);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string part =
      test::tidal_flat_run("cont_part", kOutput + threads + "DURATION_RUN 0.5 hrs\nHOT_START_TIME 0.5 hrs\n");
  r = test::run_flat(part);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string cont = test::make_temp_dir("cont_cont");
  ASSERT_EQ(test::run_command("cp " + part + "/flat* " + part + "/Hot_Start.h5 " + cont + "/").exit_code, 0);
  test::write_file(cont + "/flat.vxcards", test::tidal_flat_cards() + kOutput + threads +
                                               "DURATION_RUN 1 hrs\nHOT_START_TIME 0.5 hrs\n"
                                               "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\nEND_PARAMETERS\n");
  r = test::run_flat(cont);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  test::write_file(cont + "/check.py", R"(
import h5py, numpy as np
def walk(name, out):
    f = h5py.File(name, 'r')
    def take(k, v):
        if isinstance(v, h5py.Dataset): out[k] = v[()]
    f.visititems(take)
    return out
for name in ('flat_sol.h5', 'flat_stat.h5'):
    a = walk(')" + whole + R"(/' + name, {})
    b = walk(name, {})
    assert sorted(a) == sorted(b), (name, sorted(set(a) ^ set(b)))
    for k in a:
        if k.endswith('Reftime') or k.endswith('Date'): continue
        if not np.array_equal(a[k], b[k]):
            d = np.abs(np.asarray(a[k], float) - np.asarray(b[k], float))
            print('DIFF', name, k, np.asarray(a[k]).shape, np.asarray(b[k]).shape, d.max() if d.size else '')
# The tide dries and floods cells after the restart.
v = h5py.File('flat_sol.h5', 'r')['Simulation/Water_Elevation/Values'][:]
n = (v == -999).sum(axis=1)
assert len(set(n[2:])) > 1 and 0 < n.min() and n.max() < v.shape[1], n
print('DONE')
)");
  r = test::run_command("/usr/bin/python3 check.py 2>&1", cont);
  EXPECT_NE(r.out.find("DONE"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("DIFF"), std::string::npos) << r.out;
  for (const char* f : {"/flat_tecplot.his", "/flat_eta.txt", "/flat_u.txt"})
    EXPECT_EQ(test::read_file(whole + f), test::read_file(cont + f)) << f;
}

// A hot start written before the first run's last output: the continued run
// writes again only after that output, and the observation-cell files keep
// the first run's rows up to it, so no row is lost.
TEST(ContinuedObservationCells, FromAnEarlierHotStartKeepTheRowsUpToTheLastOutput) {
  const std::string whole = test::tidal_flat_run("contobs_whole", kOutput + "DURATION_RUN 1 hrs\n");
  auto r = test::run_flat(whole);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string cont =
      test::tidal_flat_run("contobs_part", kOutput + "DURATION_RUN 0.75 hrs\nHOT_START_TIME 0.5 hrs\n");
  r = test::run_flat(cont);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  test::write_file(cont + "/flat.vxcards", test::tidal_flat_cards() + kOutput +
                                               "DURATION_RUN 1 hrs\nHOT_START_TIME 0.5 hrs\n"
                                               "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\nEND_PARAMETERS\n");
  r = test::run_flat(cont);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (const char* f : {"/flat_eta.txt", "/flat_u.txt"})
    EXPECT_EQ(test::read_file(whole + f), test::read_file(cont + f)) << f;
}

// A river of 1 m^3/s running down a staircase of dry beds (2.0 m above datum
// at the west, falling by 0.4 m each 200 m) towards a pool 1 m deep on the
// lowest step (bed 1 m below datum) at the east end of the closed channel,
// level 0 at the start: the pool is cut off from the river until the river's
// water reaches it in the second hour. A run continued from the state of its
// first hour holds the uninterrupted run's wet flags and levels exactly, whether
// water cut off from the boundaries is let stand (ponding on) or, with no
// cell wet at the start, the run had to let it stand.
struct PoolRow {
  const char* name;
  const char* ponding;  // the card's value, empty for none (the default)
  double end_hours;     // the two runs' end, when they write their state
};

class ContinuedPool : public ::testing::TestWithParam<PoolRow> {};

TEST_P(ContinuedPool, KeepsTheUninterruptedRunsWetFlagsAndLevels) {
  const PoolRow row = GetParam();
  const std::string dir = test::make_temp_dir(std::string("cont_pool_") + row.name);
  const auto bed = [](double x) {
    const int step = std::min(5, static_cast<int>(x / 200.0));
    return step < 5 ? 2.0 - 0.4 * step : -1.0;
  };
  const test::channel::Grid g =
      test::channel::write_channel(dir, test::channel::Kind::Cartesian, [&](double x, double) { return -bed(x); });
  const std::size_t n = g.area.size() - 1;
  auto cards = [&](double hours, const std::string& more) {
    std::ostringstream c;
    c << g.card << "HYDRO_TIMESTEP 300 sec\nDURATION_RUN " << hours
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\n";
    if (*row.ponding) c << "WATER_PONDING " << row.ponding << "\n";
    c << "HOT_START_TIME " << hours << " hrs\n" << more << "BOUNDARY_BEGIN\n  " << g.west
      << "\n  FLUX_BEGIN\n    FLUX_VALUE 1.0 m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
    return c.str();
  };
  const struct {
    const char* run;
    double hours;
    std::string more;
  } runs[] = {{"first", 1.0, "HOT_START_OUTPUT_FILE hs_first.h5\n"},
              {"whole", row.end_hours, "HOT_START_OUTPUT_FILE hs_whole.h5\n"},
              {"cont", row.end_hours, "HOT_START_OUTPUT_FILE hs_cont.h5\nINITIAL_STARTUP_FILE hs_first.h5\n"}};
  for (const auto& r : runs) {
    test::write_file(dir + "/" + r.run + ".vxcards", cards(r.hours, r.more));
    const auto res = test::run_case(dir, r.run, 1);
    ASSERT_EQ(res.exit_code, 0) << r.run << "\n" << res.out.substr(res.out.size() > 3000 ? res.out.size() - 3000 : 0);
  }
  const test::channel::State whole = test::channel::read_hot_start(dir + "/hs_whole.h5", n);
  const test::channel::State cont = test::channel::read_hot_start(dir + "/hs_cont.h5", n);
  ASSERT_EQ(whole.wet.size(), n + 1);
  ASSERT_EQ(cont.wet.size(), n + 1);
  int pool_wet = 0, differ = 0;
  double worst = 0.0;
  for (std::size_t i = 1; i <= n; ++i) {
    if (g.bed[i] < 0.0) pool_wet += whole.wet[i];
    differ += whole.wet[i] != cont.wet[i];
    worst = std::max(worst, std::fabs(whole.level[i] - cont.level[i]));
  }
  std::printf("%s: %d cells' wet flags differ, levels by up to %.2e m\n", row.name, differ, worst);
  // The pool's water stands wet in the uninterrupted run.
  EXPECT_GT(pool_wet, 0) << row.name;
  EXPECT_EQ(differ, 0) << row.name << ": cells whose wet flag differs";
  // The continued run's state is the uninterrupted run's, bit for bit.
  EXPECT_EQ(worst, 0.0) << row.name << ": largest level difference, m";
}

INSTANTIATE_TEST_SUITE_P(Ponding, ContinuedPool,
                         ::testing::Values(PoolRow{"off_before_arrival", "OFF", 1.25},
                                           PoolRow{"off_after_arrival", "OFF", 2.5},
                                           PoolRow{"default", "", 1.25},
                                           PoolRow{"on", "ON", 2.5}),
                         [](const ::testing::TestParamInfo<PoolRow>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(Threads, Continuation, ::testing::Values(1, 4));

}  // namespace
}  // namespace vrx
