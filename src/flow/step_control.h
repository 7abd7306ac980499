// The step's length: what a step does with an attempt whose outer
// iterations failed or ended at the iteration limit, and when the run goes
// back to a longer step. The rules are stated in FLOW.md ("The step's
// length"); the outer iterations (flow_imp.cpp) say only how an attempt
// ended.
#pragma once

namespace vrx {

// How an attempt of a step ended.
enum class ATTEMPT_END {
  converged,  // within its targets, or at the limit within them
  at_limit,   // accepted at the iteration limit above its targets
  failed_at_limit,  // at the limit, its residuals not fallen by their ratio limits or above a maximum
  grew,       // its residuals grew away from its solution, or a solve failed
};

// What the step does after an attempt.
enum class STEP_NEXT {
  keep,    // the attempt is the step
  halve,   // taken again at half the length
  retake,  // taken again at the length of its attempt at the limit, kept there
};

// A new step: none of its attempts judged yet.
void STEP_CONTROL_BEGIN();
// The verdict on an attempt of a variable step that ended as `end`, with
// `excess` the number of times its residuals stood above their targets (at
// the limit).
STEP_NEXT STEP_CONTROL_JUDGE(ATTEMPT_END end, float excess);
// A verdict carried out: the clock set for the next attempt, said on the
// screen, and the state of the step's start restored; halved to the
// shortest step, the run stops as divergent.
void STEP_CONTROL_TAKE(STEP_NEXT next);
// After the step's last attempt, `converged` whether it was kept converged:
// the stay at a shorter length it asks of the steps after it.
void STEP_CONTROL_END(bool converged);
// The next step's length, before the clock moves on to its end
// (FLOW_STEP_ADVANCE).
void STEP_LENGTH_NEXT();
// Whether the step, halved once more, would still be longer than the
// shortest step.
bool STEP_SHORTER_LEFT();

}  // namespace vrx
