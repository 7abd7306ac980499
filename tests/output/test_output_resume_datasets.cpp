// A continued run writes each output time once in every dataset, whatever
// the files' layout and wherever the run it continues stopped: each
// dataset's last time is read from that dataset, and a dataset not yet
// created holds none.
#include <gtest/gtest.h>

#include <string>

#include "output/busy_flat.h"
#include "output/tidal_flat.h"

namespace vrx {
namespace {

// Every dataset of the named files in `dir` against those of `whole`:
// prints "DIFF file dataset" for each difference and "DONE".
std::string compare_files(const std::string& dir, const std::string& whole, const std::string& names) {
  test::write_file(dir + "/compare.py", R"(
import h5py, numpy as np, os
def walk(name):
    out = {}
    f = h5py.File(name, 'r')
    def take(k, v):
        if isinstance(v, h5py.Dataset): out[k] = v[()]
    f.visititems(take)
    return out
for name in ()" + names + R"():
    a, b = walk(')" + whole + R"(/' + name), walk(name)
    if sorted(a) != sorted(b): print('DIFF', name, 'datasets', sorted(set(a) ^ set(b)))
    for k in a:
        if k in b and (np.asarray(a[k]).shape != np.asarray(b[k]).shape or not np.array_equal(a[k], b[k])):
            print('DIFF', name, k, np.asarray(a[k]).shape, np.asarray(b[k]).shape)
print('DONE')
)");
  return test::run_command("/usr/bin/python3 compare.py 2>&1", dir).out;
}

// Two groups of different time lists in one shared solution file (the
// layout of VRX_VERSION 3.7) and in a file each (5.0), continued from a
// hot start at 0.75 h, a time of the levels' list but not of the
// currents': the continued run's files are the uninterrupted run's, 0.75 h
// written once in every dataset.
TEST(ResumeDatasets, GroupsOfOtherTimesInOneFileOrInTheirOwn) {
  for (const char* version : {"3.7", "5.0"}) {
    SCOPED_TRACE(version);
    const std::string out = std::string("VRX_VERSION ") + version +
                            "\nNUM_THREADS 1\nTIME_LIST_1 1 0.0 1.0 0.25\nTIME_LIST_2 1 0.0 1.0 0.5\n"
                            "WSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 2\n";
    const std::string tag = std::string("resume_layout_") + (version[0] == '3' ? "shared" : "own");
    const std::string whole = test::tidal_flat_run(tag + "_whole", out + "DURATION_RUN 1 hrs\n");
    auto r = test::run_flat(whole);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string dir = test::tidal_flat_run(tag, out + "DURATION_RUN 0.75 hrs\nHOT_START_TIME 0.75 hrs\n");
    r = test::run_flat(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() + out +
                                                "DURATION_RUN 1 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"
                                                "END_PARAMETERS\n");
    r = test::run_flat(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string files = version[0] == '3' ? "'flat_sol.h5',": "'flat_wse.h5', 'flat_vel.h5'";
    const std::string cmp = compare_files(dir, whole, files);
    EXPECT_NE(cmp.find("DONE"), std::string::npos) << cmp;
    EXPECT_EQ(cmp.find("DIFF"), std::string::npos) << cmp;
  }
}

// A production run in a new folder started from a spin-up's hot-start file
// (../spinup/Hot_Start.h5), stopped at its start between the opens of a
// group's datasets (the first dataset written at the start's time, the
// others not yet created), its other XMDF files not yet begun and its
// observation files holding their header only: run again, every dataset
// holds the start's time once and every observation file its row, as in
// the production run that was not stopped.
TEST(ResumeDatasets, AProductionRunStoppedBetweenTheDatasetsOfItsStart) {
  const std::string sed = "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\nNUM_THREADS 1\n";
  const std::string out = "VRX_VERSION 5.0\nTIME_LIST_1 1 0.0 2.0 0.25\nWSE_OUT_TIMES_LIST 1\n"
                          "VEL_OUT_TIMES_LIST 1\nSED_OUT_TIMES_LIST 1\nTIME_SERIES_INCREMENT 900\n"
                          "ELEV_OBS_CELLS_BEGIN\n  5\n  17\nELEV_OBS_CELLS_END\n";
  const std::string base = test::make_temp_dir("resume_production");
  const std::string spinup = base + "/spinup", whole = base + "/whole", prod = base + "/prod";
  for (const std::string& d : {spinup, whole, prod}) {
    ASSERT_EQ(test::run_command("mkdir -p " + d).exit_code, 0);
    test::write_file(d + "/flat.cart", test::tidal_flat_cart());
    test::write_file(d + "/flat.bid", test::tidal_flat_bid());
  }
  test::write_file(spinup + "/flat.vxcards",
                   test::tidal_flat_cards() + sed + "DURATION_RUN 0.5 hrs\nHOT_START_TIME 0.5 hrs\nEND_PARAMETERS\n");
  auto r = test::run_flat(spinup);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  auto production = [&](const std::string& dir, const char* duration) {
    test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() + sed + out + "DURATION_RUN " + duration +
                                                " hrs\nINITIAL_CONDITION_FILE ../spinup/Hot_Start.h5 Datasets/\n"
                                                "END_PARAMETERS\n");
    return test::run_flat(dir);
  };
  r = production(whole, "1");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The stopped run: its start written (the run is as long as its start),
  // then every dataset of the sediment file but its first removed and the
  // other files removed.
  r = production(prod, "0.5");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  test::write_file(prod + "/stop.py", R"(
import h5py, os
f = h5py.File('flat_sed.h5', 'r+')
names = sorted(f['Simulation'])
assert len(names) > 2, names
for n in names[1:]: del f['Simulation/' + n]
f.close()
os.remove('flat_wse.h5'); os.remove('flat_vel.h5')
lines = open('flat_eta.txt').read().split('\n')
assert len(lines) > 2 and lines[0].startswith('%') and not lines[1].startswith('%'), lines
open('flat_eta.txt', 'w').write(lines[0] + '\n')
print('STOPPED', names[0])
)");
  r = test::run_command("/usr/bin/python3 stop.py 2>&1", prod);
  ASSERT_NE(r.out.find("STOPPED"), std::string::npos) << r.out;
  r = production(prod, "1");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string cmp = compare_files(prod, whole, "'flat_sed.h5', 'flat_wse.h5', 'flat_vel.h5'");
  EXPECT_NE(cmp.find("DONE"), std::string::npos) << cmp;
  EXPECT_EQ(cmp.find("DIFF"), std::string::npos) << cmp;
  EXPECT_EQ(test::read_file(prod + "/flat_eta.txt"), test::read_file(whole + "/flat_eta.txt"));
}

// The statistics of `dir` at 1.5 h against those of `wide`: "DIFF name" for
// each dataset whose values differ, then "DONE".
std::string last_statistics_differ(const std::string& dir, const std::string& wide) {
  test::write_file(dir + "/last.py", R"(
import h5py, numpy as np
a, b = h5py.File(')" + wide + R"(/flat_stat.h5', 'r')['Simulation'], h5py.File('flat_stat.h5', 'r')['Simulation']
assert sorted(a) == sorted(b), (sorted(a), sorted(b))
for n in sorted(a):
    ta, tb = a[n]['Times'][()], b[n]['Times'][()]
    assert abs(ta[-1] - 1.5) < 1e-6 and abs(tb[-1] - 1.5) < 1e-6, (n, ta, tb)
    if not np.array_equal(a[n]['Values'][-1], b[n]['Values'][-1]): print('DIFF', n)
print('DONE', len(a))
)");
  return test::run_command("/usr/bin/python3 last.py 2>&1", dir).out;
}

// A finished run extended as its end message advises: a longer run whose
// statistics window is widened to the new end, started from the hot-start
// file of the first run's end, where the first window closed. Its
// statistics at the new end are those of a run with the wide window from
// the start; a window that cannot go on from the stored sums (its start
// moved) is warned with its effect.
TEST(ResumeDatasets, AFinishedRunExtendedWithAWiderStatisticsWindow) {
  const std::string common = "VRX_VERSION 5.0\nNUM_THREADS 1\nCALC_SEDIMENT_TRANSPORT ON\n"
                             "CONSTANT_GRAIN_SIZE 0.2 mm\n";
  auto window = [](const char* from, const char* to) {
    return std::string("FLOW_STATISTICS ") + from + " " + to + " 0.25 hrs\nSEDIMENT_STATISTICS " + from + " " + to +
           " 0.25 hrs\n";
  };
  const std::string wide = test::tidal_flat_run("resume_stat_wide", common + window("0", "1.5") + "DURATION_RUN 1.5 hrs\n");
  auto r = test::run_flat(wide);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved);
    const std::string dir = test::tidal_flat_run(moved ? "resume_stat_moved" : "resume_stat_extended",
                                                 common + window("0", "1") + "DURATION_RUN 1 hrs\nHOT_START_TIME 1 hrs\n");
    r = test::run_flat(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() + common + window(moved ? "0.25" : "0", "1.5") +
                                                "DURATION_RUN 1.5 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"
                                                "END_PARAMETERS\n");
    r = test::run_flat(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string warned = "WARNING: The flow statistics' window differs from that of the run that wrote the hot-start file";
    if (moved) {
      EXPECT_NE(r.out.find(warned), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("WARNING: The sediment statistics' window differs"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("the values this run writes next cover the"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.out.find(warned), std::string::npos) << r.out;
    const std::string cmp = last_statistics_differ(dir, wide);
    EXPECT_NE(cmp.find("DONE"), std::string::npos) << cmp;
    EXPECT_EQ(cmp.find("DIFF"), std::string::npos) << cmp;
  }
  // The salinity statistics likewise (the flat with salinity, structures
  // and dredging, a hot start every quarter hour, the last at its end).
  const std::string wider = "FLOW_STATISTICS 0 1.5 0.25 hrs\nSALINITY_STATISTICS 0 1.5 0.25 hrs\nDURATION_RUN 1.5 hrs\n";
  const std::string salt_wide = test::busy_flat_run("resume_stat_salt_wide", wider);
  ASSERT_EQ(test::run_flat(salt_wide).exit_code, 0);
  const std::string salt = test::busy_flat_run("resume_stat_salt", "DURATION_RUN 1 hrs\n");
  ASSERT_EQ(test::run_flat(salt).exit_code, 0);
  test::write_file(salt + "/flat.vxcards",
                   test::busy_flat_control(wider + "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"));
  r = test::run_flat(salt);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("statistics' window differs"), std::string::npos) << r.out;
  const std::string cmp = last_statistics_differ(salt, salt_wide);
  EXPECT_NE(cmp.find("DONE"), std::string::npos) << cmp;
  EXPECT_EQ(cmp.find("DIFF"), std::string::npos) << cmp;
}

}  // namespace
}  // namespace vrx
