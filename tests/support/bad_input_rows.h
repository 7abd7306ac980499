// The check every whole-program bad-input row makes.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vrx::test {

// Runs "bad.vxcards" in `dir` bounded (see run_bounded) and expects a stop:
// exit status 1, every text of `expected` on the screen, the first of them
// in the diagnostic file too, and never "Model is divergent" (a bad input
// is named at set-up, not found by the solver). `also_absent`, when given,
// must not appear on the screen either.
inline void expect_bad_input_stops(const std::string& dir, const std::vector<std::string>& expected,
                                   const std::string& also_absent = "") {
  const RunResult r = run_bounded("bad.vxcards", dir);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  for (const std::string& e : expected) EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
  EXPECT_EQ(r.out.find("Model is divergent"), std::string::npos) << r.out;
  if (!also_absent.empty()) {
    EXPECT_EQ(r.out.find(also_absent), std::string::npos) << r.out;
  }
  const std::string diag = read_file(dir + "/VRX_DIAG.txt");
  if (!expected.empty()) {
    EXPECT_NE(diag.find(expected.front()), std::string::npos) << diag;
  }
}

// One row of a bad-input table: the cards that follow the table's base
// cards (or, when `bare`, the whole control file) and what the stop must say.
struct BadInputCase {
  const char* tag;
  std::string cards;                  // after the base cards (bare: the whole file)
  std::vector<std::string> expected;  // each on the screen; the first also in the diagnostic file
  bool bare = false;
};

// Runs the rows one after the other in `dir`, which holds every fixture they
// name, as "bad.vxcards"; each must stop as expect_bad_input_stops says.
inline void run_bad_input_cases(const std::string& dir, const std::string& base,
                                const std::vector<BadInputCase>& cases, const std::string& also_absent = "") {
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.tag);
    write_file(dir + "/bad.vxcards", c.bare ? c.cards : base + c.cards + "END_PARAMETERS\n");
    expect_bad_input_stops(dir, c.expected, also_absent);
  }
}

}  // namespace vrx::test
