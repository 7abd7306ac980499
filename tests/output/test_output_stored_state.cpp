// Every group of a hot-start file's stored state is checked before the
// continued run takes any of it: a dataset its run wrote that is missing,
// shorter or not a finite number stops the run naming the dataset; a file
// of an earlier writer (no list of its stored state) that lacks a group
// goes on with a warning that says what starts anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/busy_flat.h"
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
    if (c.stops) {
      EXPECT_EQ(r.exit_code, 1) << tail;
      EXPECT_NE(r.out.find("ERROR: The hot-start file's stored state is damaged"), std::string::npos) << tail;
      EXPECT_EQ(r.out.find("START OF SIMULATION", r.out.find("Reading Hot Start File")), std::string::npos) << tail;
    } else {
      EXPECT_EQ(r.exit_code, 0) << tail;
    }
  }
}

}  // namespace
}  // namespace vrx
