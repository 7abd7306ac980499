// A tidal run with wetting and drying continued from its hot-start file
// goes on exactly as the uninterrupted run: its solution, statistics, plot
// history and observation-cell files are the uninterrupted run's.
#include <gtest/gtest.h>

#include <string>

#include "output/tidal_flat.h"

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

INSTANTIATE_TEST_SUITE_P(Threads, Continuation, ::testing::Values(1, 4));

}  // namespace
}  // namespace vrx
