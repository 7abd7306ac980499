// The variable step's rules, driven through the step control's own calls on
// a small basin whose clock the test sets: the verdict on each attempt of a
// step (kept, halved, or taken again at the length of its attempt at the
// iteration limit) and the clock each verdict leaves, and, over runs of
// steps, the length each step is kept at: the return to a length after a
// halving that did not help, the stay at a shorter length after one that
// did, and the way back one length at a time.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "flow/flow_imp.h"
#include "flow/step_control.h"
#include "flow/step_test_util.h"
#include "solvers/solve.h"
#include "support/test_support.h"

namespace vrx::test::step_control {

constexpr double kBase = 1800.0;  // s, the base step; its shortest cut is 3.5 s (level 9)

constexpr ATTEMPT_END C = ATTEMPT_END::converged, L = ATTEMPT_END::at_limit, F = ATTEMPT_END::failed_at_limit,
                      G = ATTEMPT_END::grew;
constexpr STEP_NEXT K = STEP_NEXT::keep, H = STEP_NEXT::halve, R = STEP_NEXT::retake;

const char* verdict_name(STEP_NEXT v) { return v == K ? "keep" : v == H ? "halve" : "retake"; }

class StepControl : public StepTest {
 public:
  void SetUp() override {
    StepTest::SetUp();
    make_basin(4, 3, 10.0f, [](int, int) { return 2.0f; });
    start("HYDRO_TIMESTEP 1800 sec\nDURATION_RUN 1000 hrs\nDURATION_RAMP 0 hrs\n");
    flow_conv = FLOW_CONV_DATA{};
  }
  // The clock of a step from t0 to t0 plus the base step halved `level`
  // times, `steps` steps at that length, at three time levels.
  static void clock_at(int level, double t0, int steps = 5) {
    FLOW_CLOCK& c = flow_clock;
    c.DT_BASE = kBase;
    c.TIME_START = 0.0f;
    c.DT_LEVEL = level;
    c.DT_CUR = kBase / static_cast<double>(1LL << level);
    c.HYDRO_TIMESTEP = static_cast<float>(c.DT_CUR);
    c.TIME_SEC8 = t0 + c.DT_CUR;
    c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
    c.TIME_HOURS = c.TIME_SEC / 3600.0f;
    c.TIME_ORDER = 2;
    c.STEPS_AT_DT = steps;
  }
};

// ---- the attempts of one step ---------------------------------------------------

struct Attempt {
  ATTEMPT_END end;
  float excess;    // times above the residual targets (attempts at the limit)
  STEP_NEXT next;  // the verdict
  int level;       // the level the verdict leaves the clock at
};
struct StepRow {
  const char* name;
  int from;  // the step's first level
  std::vector<Attempt> attempts;
  int back_to = -1;         // the level the run goes back to once on its grid (-1: none)
  int back_before = -1;     // that level as the step starts (a halving of an earlier step)
};

// Each attempt is judged and its verdict carried out; the clock it leaves
// is checked: halved, the step runs from its start at half the length at
// two time levels; taken again, it runs at the length, time order and
// count of steps of its attempt at the limit, and says so.
TEST_F(StepControl, EachAttemptOfAStep) {
  const StepRow rows[] = {
      // The first attempt at the limit is always halved, however far above
      // its targets; converged, the attempt is the step.
      {"first_at_limit", 0, {{L, 10, H, 1}, {C, 0, K, 1}}},
      {"first_failure_at_limit", 0, {{F, 1000, H, 1}, {C, 0, K, 1}}},
      // Accepted at the limit, a later attempt is halved while it is under
      // half the excess of the one before.
      {"accepted_under_half", 0, {{L, 10, H, 1}, {L, 4.9f, H, 2}, {L, 2.4f, H, 3}, {C, 0, K, 3}}},
      // At half (or more, and no larger) the halving did not help: the
      // attempt at hand is the step, and the run goes back to the longer
      // length on its grid.
      {"accepted_at_half_kept", 0, {{L, 10, H, 1}, {L, 5, K, 1}}, 0},
      {"accepted_no_larger_kept", 2, {{L, 10, H, 3}, {L, 10, K, 3}}, 2},
      // Failed at the limit, a later attempt is halved while no larger.
      {"failure_no_larger", 0, {{F, 12, H, 1}, {F, 11, H, 2}, {F, 6, H, 3}, {C, 0, K, 3}}},
      // Further above its targets than the attempt at the limit halved:
      // the step is taken again at that attempt's length and kept there,
      // however the retaken attempt ends.
      {"failure_larger_retaken", 0, {{F, 12, H, 1}, {F, 15, R, 0}, {F, 15, K, 0}}},
      {"accepted_larger_retaken", 0, {{L, 10, H, 1}, {L, 15, R, 0}, {L, 10, K, 0}}},
      {"accepted_then_failed_larger_retaken", 0, {{L, 10, H, 1}, {F, 10.5f, R, 0}, {L, 10, K, 0}}},
      // A halving that grew after an attempt at the limit: retaken at the
      // last attempt at the limit's length.
      {"grew_after_limit_retaken", 0, {{L, 10, H, 1}, {G, 0, R, 0}, {L, 10, K, 0}}},
      {"grew_after_two_halvings", 0, {{L, 10, H, 1}, {L, 4, H, 2}, {G, 0, R, 1}, {F, 4, K, 1}}},
      // Grown with no attempt at the limit behind it: halved, and again.
      {"grew_halved", 0, {{G, 0, H, 1}, {G, 0, H, 2}, {C, 0, K, 2}}},
      {"grew_then_limit", 0, {{G, 0, H, 1}, {L, 10, H, 2}, {G, 0, R, 1}, {L, 10, K, 1}}},
      // Taken again once a step: after the retake, halvings that grow or
      // end at the limit worse are halved or kept, never restored again.
      {"retaken_once_grew", 0, {{L, 10, H, 1}, {G, 0, R, 0}, {G, 0, H, 1}, {L, 4, H, 2}, {G, 0, H, 3}, {C, 0, K, 3}}},
      {"retaken_once_worse", 0, {{L, 10, H, 1}, {G, 0, R, 0}, {G, 0, H, 1}, {L, 4, H, 2}, {L, 6, K, 2}}, 1},
      // At the level the run goes back from after a halving that did not
      // help, attempts at the limit are kept without a halving; one that
      // grows is halved.
      {"awaiting_return_kept", 1, {{L, 50, K, 1}}, 0, 0},
      {"awaiting_return_grew", 1, {{G, 0, H, 2}, {C, 0, K, 2}}, 0, 0},
      // No halving left: the attempt at the limit is kept (at 3.5 s); one
      // step longer, a halving that helps is halved once, and the shortest
      // attempt judged as any other.
      {"shortest_first_kept", 9, {{L, 10, K, 9}}},
      {"shortest_failure_kept", 9, {{F, 10, K, 9}}},
      {"shortest_helped_kept", 8, {{L, 10, H, 9}, {L, 1, K, 9}}, 8},
      {"shortest_worse_retaken", 8, {{L, 10, H, 9}, {L, 20, R, 8}, {L, 20, K, 8}}},
      {"shortest_grew_retaken", 8, {{F, 10, H, 9}, {G, 0, R, 8}, {F, 10, K, 8}}},
  };
  constexpr double t0 = 7200.0;
  for (const StepRow& row : rows) {
    clock_at(row.from, t0);
    flow_conv.back_to_level = row.back_before;
    STEP_CONTROL_BEGIN();
    // The clock of the attempts at the limit by level, as a retake should
    // set it again.
    struct Clock {
      int order, steps;
      double dt, t;
    };
    std::map<int, Clock> at_limit;
    for (std::size_t k = 0; k < row.attempts.size(); ++k) {
      const Attempt& a = row.attempts[k];
      const std::string where = std::string(row.name) + ", attempt " + std::to_string(k + 1);
      const FLOW_CLOCK& c = flow_clock;
      if (a.end == L || a.end == F) at_limit[c.DT_LEVEL] = {c.TIME_ORDER, c.STEPS_AT_DT, c.DT_CUR, c.TIME_SEC8};
      const STEP_NEXT next = STEP_CONTROL_JUDGE(a.end, a.excess);
      if (next != a.next) {
        ADD_FAILURE() << where << ": " << verdict_name(next) << ", not " << verdict_name(a.next);
        break;
      }
      testing::internal::CaptureStdout();
      STEP_CONTROL_TAKE(next);
      const std::string said = testing::internal::GetCapturedStdout();
      EXPECT_EQ(said.find("Time Step Reduced. Recalculating") != std::string::npos, next == H) << where;
      EXPECT_EQ(said.find("Time Step Restored. Recalculating") != std::string::npos, next == R) << where;
      EXPECT_EQ(c.DT_LEVEL, a.level) << where;
      const double dt = kBase / static_cast<double>(1LL << c.DT_LEVEL);
      EXPECT_DOUBLE_EQ(c.DT_CUR, dt) << where;
      EXPECT_FLOAT_EQ(c.HYDRO_TIMESTEP, static_cast<float>(dt)) << where;
      EXPECT_DOUBLE_EQ(c.TIME_SEC8, t0 + dt) << where;
      if (next == H) {
        EXPECT_EQ(c.TIME_ORDER, 1) << where;
        EXPECT_EQ(c.STEPS_AT_DT, 1) << where;
      } else if (next == R) {
        ASSERT_EQ(at_limit.count(a.level), 1u) << where << ": no attempt at the limit at that length";
        EXPECT_EQ(c.TIME_ORDER, at_limit[a.level].order) << where;
        EXPECT_EQ(c.STEPS_AT_DT, at_limit[a.level].steps) << where;
        EXPECT_DOUBLE_EQ(c.TIME_SEC8, at_limit[a.level].t) << where;
      }
    }
    EXPECT_EQ(flow_conv.back_to_level, row.back_to) << row.name;
    STEP_CONTROL_END(row.attempts.back().end == C);
  }
}

// Grown at the shortest step (3.5 s of a 1800 s base step), the run stops
// as divergent, however far above its targets the attempt was.
TEST_F(StepControl, GrownAtTheShortestStepStopsTheRun) {
  clock_at(9, 7200.0);
  STEP_CONTROL_BEGIN();
  ASSERT_EQ(STEP_CONTROL_JUDGE(G, 0.0f), H);
  EXPECT_FATAL(STEP_CONTROL_TAKE(H), "Model is divergent");
  // One length longer, the halving to 3.5 s is still taken.
  clock_at(8, 7200.0);
  STEP_CONTROL_BEGIN();
  ASSERT_EQ(STEP_CONTROL_JUDGE(G, 0.0f), H);
  testing::internal::CaptureStdout();
  STEP_CONTROL_TAKE(H);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(flow_clock.DT_LEVEL, 9);
  EXPECT_DOUBLE_EQ(flow_clock.DT_CUR, kBase / 512.0);
}

// ---- runs of steps -------------------------------------------------------------------

// A run of steps, each written as its attempts in turn: "c" converged, "l10"
// accepted at the limit 10 times above its targets, "f12" failed at the
// limit 12 times above them, "g" grown; the step's last pressure
// correction residual as a share of its target: "p/20" (a twentieth),
// "p/2" (a half), else a thousandth.
struct RunRow {
  const char* name;
  int from;   // the first step's level
  double t0;  // and its start (s)
  std::vector<std::string> steps;
  std::vector<int> levels;  // the level each step is kept at
};

class StepRun : public StepControl {
 public:
  // Runs the steps as the time loop does (the step judged on its attempts,
  // the next length, the clock moved on); the level each step was kept at.
  static std::vector<int> run(const RunRow& row) {
    FLOW_CLOCK& c = flow_clock;
    clock_at(row.from, row.t0, 1);
    c.TIME_ORDER = 1;
    std::vector<int> kept;
    const float target = flow_settings.PRESSURE_TARGET_RESIDUAL;
    for (const std::string& text : row.steps) {
      std::istringstream in(text);
      std::string tok;
      float p = target / 1000.0f;
      bool converged = false, done = false;
      STEP_CONTROL_BEGIN();
      testing::internal::CaptureStdout();
      while (in >> tok) {
        if (tok == "p/20" || tok == "p/2") {
          p = target / (tok == "p/2" ? 2.0f : 20.0f);
          continue;
        }
        EXPECT_FALSE(done) << row.name << ": step '" << text << "' kept before its attempt " << tok;
        if (done) break;
        const ATTEMPT_END end = tok[0] == 'c' ? C : tok[0] == 'l' ? L : tok[0] == 'f' ? F : G;
        const float excess = tok.size() > 1 ? std::stof(tok.substr(1)) : 0.0f;
        const STEP_NEXT next = STEP_CONTROL_JUDGE(end, excess);
        if (next == K) {
          converged = end == C;
          done = true;
        } else {
          STEP_CONTROL_TAKE(next);
        }
      }
      testing::internal::GetCapturedStdout();
      EXPECT_TRUE(done) << row.name << ": step '" << text << "' not kept";
      c.FLOW_STATUS = converged ? 2 : 1;
      STEP_CONTROL_END(converged);
      kept.push_back(c.DT_LEVEL);
      solver.SOLVER_RESIDUALS[1] = p;
      c.DT_PREV = c.HYDRO_TIMESTEP;
      STEP_LENGTH_NEXT();
      c.FLOW_STEP += 1;
      c.TIME_SEC8 += c.DT_CUR;
      c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
      c.TIME_HOURS = static_cast<float>(c.TIME_SEC8 / 3600.0);
    }
    return kept;
  }
};

std::vector<std::string> times(int n, const std::string& step) { return std::vector<std::string>(n, step); }
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<int> levels(int n, int level) { return std::vector<int>(n, level); }
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(StepRun, LengthOfEachStep) {
  // The stay after a halving that helped doubles each time the same length
  // is halved again within a stay's steps of going back: 2, 4, 8, 16, 32
  // steps, then no more. Each stay here is a halving and its steps at
  // 900 s, then one step at 1800 s.
  std::vector<std::string> doubling;
  std::vector<int> doubled;
  for (int stay : {2, 4, 8, 16, 32, 32}) {
    doubling = doubling + std::vector<std::string>{"l10 c"} + times(stay - 1, "c") + std::vector<std::string>{"c"};
    doubled = doubled + levels(stay, 1) + levels(1, 0);
  }
  const RunRow rows[] = {
      // Rule 5: back one length after two steps whose pressure correction
      // ended under a hundredth of its target, after four under a tenth,
      // never above a tenth; only where the clock is on the longer length's
      // grid.
      {"back_after_two", 1, 0.0, times(4, "c"), levels(2, 1) + levels(2, 0)},
      {"back_after_four", 1, 0.0, times(6, "c p/20"), levels(4, 1) + levels(2, 0)},
      {"stay_above_a_tenth", 1, 0.0, times(8, "c p/2"), levels(8, 1)},
      {"back_on_the_grid", 1, 900.0, times(4, "c"), levels(3, 1) + levels(1, 0)},
      {"back_one_length_at_a_time", 2, 0.0, times(8, "c"), levels(2, 2) + levels(3, 1) + levels(3, 0)},
      // Rule 4: after a halving that helped, the shorter length is held
      // two steps the first time, four the second (without the stay the
      // run went back after two); whatever ended the halved attempt.
      {"stay_after_limit", 0, 0.0, {"l10 c", "c", "c", "l10 c", "c", "c", "c", "c"},
       levels(2, 1) + levels(1, 0) + levels(4, 1) + levels(1, 0)},
      {"stay_after_failure", 0, 0.0, {"f12 c", "c", "c", "f12 c", "c", "c", "c", "c"},
       levels(2, 1) + levels(1, 0) + levels(4, 1) + levels(1, 0)},
      {"stay_after_growth", 0, 0.0, {"g c", "c", "c", "g c", "c", "c", "c", "c"},
       levels(2, 1) + levels(1, 0) + levels(4, 1) + levels(1, 0)},
      // As many steps converged at the longer length as the last stay end
      // it: after a stay of four, four steps at 1800 s, and the next
      // halving stays two; three steps, and it stays eight.
      {"stay_ended", 0, 0.0,
       std::vector<std::string>{"l10 c", "c", "c", "l10 c", "c", "c", "c"} + times(4, "c") +
           std::vector<std::string>{"l10 c", "c", "c"},
       levels(2, 1) + levels(1, 0) + levels(4, 1) + levels(4, 0) + levels(2, 1) + levels(1, 0)},
      {"stay_doubled_again", 0, 0.0,
       std::vector<std::string>{"l10 c", "c", "c", "l10 c", "c", "c", "c"} + times(3, "c") +
           std::vector<std::string>{"l10 c"} + times(8, "c"),
       levels(2, 1) + levels(1, 0) + levels(4, 1) + levels(3, 0) + levels(8, 1) + levels(1, 0)},
      {"stay_at_most_32", 0, 0.0, doubling, doubled},
      // Rule 3: a halving that did not help is kept at the halved length;
      // the steps after it at the limit are kept at that length without a
      // halving of their own, and the run goes back once the clock is on
      // the longer length's grid, whatever the residuals; there an attempt
      // at the limit is halved again.
      {"back_after_no_help", 0, 0.0, {"l10 l6 p/2", "l50 p/2", "c p/2", "l10 c"}, {1, 1, 0, 1}},
      // A step restored to its attempt at the limit is kept at its length,
      // and the next steps go on at it.
      {"restored_no_stay", 0, 0.0, {"l10 g l10", "c", "c"}, levels(3, 0)},
  };
  for (const RunRow& row : rows) {
    flow_conv = FLOW_CONV_DATA{};
    EXPECT_EQ(run(row), row.levels) << row.name;
  }
}

}  // namespace vrx::test::step_control
