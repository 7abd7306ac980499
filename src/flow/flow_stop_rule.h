// The stopping rule of the flow step's outer iteration as a decision on
// figures alone: FLOW_CONV_CHECK gathers from the step the residuals it
// judges, the step's norms, the rounding floors and the residuals reckoned
// for the state the step keeps; flow_stop_rule turns them into the step's
// status and the debug code of the decision. The rule, rule by rule, is
// documented at flow_stop_rule (flow_imp.cpp) and in src/flow/FLOW.md.
#pragma once
#include <array>
#include <limits>

#include "flow/flow.h"
#include "flow/flow_imp.h"

namespace vrx {

struct FLOW_STOP_FIGURES {
  static constexpr float kNone = std::numeric_limits<float>::infinity();
  int it = 0;  // the outer iteration, from 1
  // This iteration's residuals as the test judges them: the solver's for
  // the pressure correction, U and V weighted for thin water
  // (flow_momentum_residuals).
  float rp = 0.0f, ru = 0.0f, rv = 0.0f;
  // The step's norms: its second iteration's residuals (p, U, V).
  float norm_p = 1.0f, norm_u = 1.0f, norm_v = 1.0f;
  RESIDUAL_FLOORS floors;  // the residuals below which an iteration gains nothing more
  // The residuals reckoned for the state the step keeps (one contraction on
  // from the state the residuals measure); none until reckoned.
  float kept_p = kNone, kept_u = kNone, kept_v = kNone;
  // The U and V residuals judged in the iteration before, for the test of
  // residuals that have stopped falling; none where that test is off.
  float last_u = kNone, last_v = kNone;
  // The residuals (p, U, V) at the last check of their drop (the step's
  // norms until the first), for the test of residuals that barely fall late
  // in a step; off where drop_test is false.
  bool drop_test = false;
  float prev_p = kNone, prev_u = kNone, prev_v = kNone;
  // Debug mode only: the step's extremes, held to the cards' limits.
  const FLOW_STEP_MAXIMA* extremes = nullptr;
  // The step's iteration limit (0: the cards'), moved on where cells opened
  // within the step, and the iteration up to which it may not end after
  // such an opening (0: none).
  int limit = 0;
  int settled_after = 0;
};

struct FLOW_STOP_DECISION {
  int status = 1;  // 1 go on, 2 converged, 3 accept and shorten the next step, 0 failed
  int code = 0;    // the debug code of the rule that decided (0 none)
  float ratio_p = 0.0f, ratio_v = 0.0f;  // residuals over the step's norms
  std::array<float, 4> values{};         // the figures of the debug line
  int nvalues = 0;
  // This iteration's residuals become the base of the next drop check.
  bool take_prev = false;
};

FLOW_STOP_DECISION flow_stop_rule(const FLOW_STOP_FIGURES& f, const FLOW_SETTINGS& s);

}  // namespace vrx
