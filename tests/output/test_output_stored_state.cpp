// Every group of a hot-start file's stored state is checked before the
// continued run takes any of it: a dataset its run wrote that is missing,
// shorter or not a finite number, or a count of statistics updates out of
// its range, stops the run naming the dataset and the file; a file of an earlier writer
// (no list of its stored state, or a list without the groups of later
// writers) that lacks a group goes on with a warning
// that says what starts anew, except the boundaries' state, without which
// it stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/busy_flat.h"
#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

TEST(StoredState, EachGroupIsCheckedBeforeUse) {
  const std::string first = test::busy_flat_run("stored_first", "DURATION_RUN 0.5 hrs\n");
  auto r = test::run_flat(first);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  struct Case {
    const char* name;
    const char* change;  // Python on the open file f
    const char* named;   // in the message
    bool stops;
    std::vector<std::string> also{};  // more in the message
  };
  const std::vector<Case> cases = {
      {"statistics_nan", "f['Restart/Stat/F0'][3] = float('nan')", "Restart/Stat/F0", true},
      {"statistics_deleted", "del f['Restart/Stat']", "Dataset: Restart/Stat/", true},
      {"salinity_statistics_deleted", "del f['Restart/StatSalinity']", "Dataset: Restart/StatSalinity/", true},
      {"dredging_nan", "f['Restart/Dredging/State'][4] = float('nan')", "Restart/Dredging/State", true},
      {"dredging_short", "s = f['Restart/Dredging/State'][:-1]; del f['Restart/Dredging/State']; "
                         "f['Restart/Dredging/State'] = s", "Restart/Dredging/State", true},
      {"dredging_deleted", "del f['Restart/Dredging']", "Dataset: Restart/Dredging/State", true},
      {"structures_deleted", "del f['Restart/Structures']", "Dataset: Restart/Structures/", true},
      {"structures_nan", "f['Restart/Structures/' + list(f['Restart/Structures'])[0]][0] = float('nan')",
       "Dataset: Restart/Structures/", true},
      // Files of an earlier writer, without the list.
      {"earlier_no_statistics", "del f['Restart/Stat']; del f['Restart/StatSalinity']; del f['Restart/Contents']",
       "WARNING: The hot-start file holds no running statistics (Restart/Stat)", false},
      {"earlier_no_structures", "del f['Restart/Structures']; del f['Restart/Contents']",
       "WARNING: The hot-start file holds no state of the structures (Restart/Structures)", false},
      {"earlier_no_dredging", "del f['Restart/Dredging']; del f['Restart/Contents']",
       "WARNING: The initial-condition file holds no dredging state (Restart/Dredging/State)", false},
      // A count of updates out of its range, or not a whole number.
      {"count_negative", "f['Restart/Stat/Count'][0] = -30", "Restart/Stat/Count", true, {"It counts -30 updates"}},
      {"count_too_large", "f['Restart/StatSalinity/Count'][0] = 100000", "Restart/StatSalinity/Count", true,
       {"It counts 100000 updates"}},
      {"count_nan", "del f['Restart/Stat/Count']; f['Restart/Stat/Count'] = [float('nan')]", "Restart/Stat/Count",
       true, {"not a whole count"}},
      // Files of an earlier writer that lack groups without a warning of
      // their own: one warning names each group and what starts anew; the
      // boundaries' state, from which the ramp blends, is not formed anew.
      {"earlier_no_factors_salinity_boundary",
       "del f['Restart/Factors']; del f['Restart/SalinityBoundary']; del f['Restart/Contents']",
       "WARNING: The hot-start file lacks part of the stored state (it has no list of its contents)", false,
       {"  Restart/Factors/: the solvers form their kept factors anew.",
        "  Restart/SalinityBoundary/: the salinity boundaries blend from the file's salinity"}},
      // A file of an earlier writer with its list, one that wrote no
      // Restart/StepCut: the same warning, naming the file and the group.
      {"earlier_listed_no_step_cut",
       "import numpy as np; c = bytes(f['Restart/Contents'][()]).decode(); "
       "keep = '\\n'.join(l for l in c.split('\\n') if not l.startswith('Restart/StepCut')); "
       "del f['Restart/Contents']; del f['Restart/StepCut']; "
       "f['Restart/Contents'] = np.frombuffer(keep.encode(), dtype='u1')",
       "WARNING: The hot-start file lacks part of the stored state (its writer, an earlier version or a run "
       "without them, stored no such groups): ",
       false,
       {"Hot_Start.h5\n  Restart/StepCut/: "}},
      {"earlier_no_boundary", "del f['Restart/Boundary']; del f['Restart/Contents']",
       "ERROR: The hot-start file holds the flow state but not the boundaries' state", true,
       {"Dataset: Restart/Boundary/"}},
  };
  std::vector<std::string> dirs;
  std::string damage = "import h5py\n";
  for (const Case& c : cases) {
    const std::string dir = test::busy_flat_run(std::string("stored_") + c.name,
                                                "DURATION_RUN 0.75 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n");
    ASSERT_EQ(test::run_command("cp " + first + "/Hot_Start.h5 " + first + "/*.csv " + first + "/fort.* " + first +
                                "/flat_*.h5 " + dir + "/")
                  .exit_code,
              0);
    damage += "f = h5py.File('" + dir + "/Hot_Start.h5', 'r+')\n" + c.change + "\nf.close()\n";
    dirs.push_back(dir);
  }
  test::write_file(first + "/damage.py", damage);
  r = test::run_command("/usr/bin/python3 damage.py 2>&1", first);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    r = test::run_flat(dirs[k]);
    const std::string tail = r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_NE(r.out.find(c.named), std::string::npos) << tail;
    for (const std::string& more : c.also) EXPECT_NE(r.out.find(more), std::string::npos) << more << "\n" << tail;
    if (c.stops) {
      EXPECT_EQ(r.exit_code, 1) << tail;
      EXPECT_NE(r.out.find(std::string(c.name) == "earlier_no_boundary"
                               ? "ERROR: The hot-start file holds the flow state"
                               : "ERROR: The hot-start file's stored state is damaged"),
                std::string::npos)
          << tail;
      // Every damaged group names the file as well as its dataset.
      if (const std::size_t at = r.out.find("stored state is damaged: "); at != std::string::npos) {
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with("Hot_Start.h5")) << line;
      }
      EXPECT_EQ(r.out.find("START OF SIMULATION", r.out.find("Reading Hot Start File")), std::string::npos) << tail;
    } else {
      EXPECT_EQ(r.exit_code, 0) << tail;
    }
  }
}

// A hot start written at a dredging update (every 10 minutes: 0.5 h is
// one): the dredged bed moved after the step formed its friction, and the
// run continued from that hot start goes on with the friction and bed
// slopes of the first run, its levels and dredging log those of the
// uninterrupted run bit for bit.
TEST(StoredState, AContinuationAtADredgingUpdateIsTheUninterruptedRun) {
  const std::string whole = test::busy_flat_run("stored_dredge_whole", "DURATION_RUN 0.75 hrs\n");
  ASSERT_EQ(test::run_flat(whole).exit_code, 0);
  const std::string dir = test::busy_flat_run("stored_dredge", "DURATION_RUN 0.5 hrs\n");
  ASSERT_EQ(test::run_flat(dir).exit_code, 0);
  test::write_file(dir + "/flat.vxcards",
                   test::busy_flat_control("DURATION_RUN 0.75 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"));
  const auto r = test::run_flat(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  for (const char* f : {"DredgeDetailsOpNum_1.csv", "fort.108", "fort.208", "flat_eta.txt"})
    EXPECT_EQ(test::read_file(dir + "/" + f), test::read_file(whole + "/" + f)) << f;
  test::write_file(dir + "/same.py", "import h5py, numpy as np\n"
                                     "for n, d in (('flat_wse.h5', 'Water_Elevation'), ('flat_salt.h5', 'Salinity')):\n"
                                     "    a = h5py.File('" + whole + "/' + n, 'r')['Simulation/' + d + '/Values'][()]\n"
                                     "    b = h5py.File(n, 'r')['Simulation/' + d + '/Values'][()]\n"
                                     "    print(n, 'SAME' if np.array_equal(a, b) else 'DIFF')\n");
  const std::string out = test::run_command("/usr/bin/python3 same.py 2>&1", dir).out;
  EXPECT_EQ(out, "flat_wse.h5 SAME\nflat_salt.h5 SAME\n");
}

// A sediment run that keeps no sediment balance report, continued from a
// file of an earlier writer that lacks a group: the one warning names the
// lacking group, and no group the run does not keep (the balance sums).
TEST(StoredState, TheWarningOfAnEarlierFileNamesOnlyTheGroupsTheRunKeeps) {
  const std::string cards = "VRX_VERSION 5.0\nNUM_THREADS 1\nCALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\n";
  const std::string dir = test::tidal_flat_run("stored_groups", cards + "DURATION_RUN 0.5 hrs\nHOT_START_TIME 0.5 hrs\n");
  ASSERT_EQ(test::run_flat(dir).exit_code, 0);
  test::write_file(dir + "/older.py", "import h5py\nf = h5py.File('Hot_Start.h5', 'r+')\n"
                                      "del f['Restart/Factors']; del f['Restart/Contents']\n");
  ASSERT_EQ(test::run_command("/usr/bin/python3 older.py 2>&1", dir).exit_code, 0);
  test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() + cards +
                                              "DURATION_RUN 1 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"
                                              "END_PARAMETERS\n");
  const auto r = test::run_flat(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  EXPECT_NE(r.out.find("WARNING: The hot-start file lacks part of the stored state"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Restart/Factors/: the solvers form their kept factors anew."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Restart/SedimentBalance"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vrx
