// The step's length. A variable step (VARIABLE_TIMESTEP) is judged on the
// attempts of the step itself, by these rules (FLOW.md, "The step's length"):
//  1. An attempt whose iterations grow away from its solution (or whose
//     solve fails) is taken again at half its length; where the step has an
//     attempt at the iteration limit behind it, the halving that grew did
//     not help, and the step is taken again at that attempt's length and
//     kept there ("Time Step Restored"), once a step. At the shortest step
//     the run stops as divergent.
//  2. An attempt at the iteration limit above its targets is halved while a
//     shorter step is left and the halving helps: the step's first such
//     attempt is always halved; a later one where it failed at the limit
//     (codes 4 and 8) and stands no higher above its targets than the one
//     before, or where it was accepted above them (codes 12 and 13) at less
//     than half (kCutGain) the excess of the one before.
//  3. A halving at the limit that did not help: the step keeps the better
//     of the two attempts, the one at hand where its excess is no larger,
//     else the longer one taken again (rule 1's retake); kept at the halved
//     length, the run goes back to the longer once its clock is on that
//     length's grid (back_to_level), its steps at the limit till then kept
//     without a halving of their own.
//  4. A step kept at a length shorter than the one it started from, having
//     converged there, holds the run at that length (hold_steps) before it
//     goes back to the one halved, whatever made the halving: two steps the
//     first time, twice as many each time the same length is halved again,
//     at most kHoldMost; as many steps converged in a row at that length, or
//     longer, as the last stay end it.
//  5. Otherwise a shortened run goes back one length at a time, after two
//     steps whose pressure correction ended below a hundredth of its target
//     (or four below a tenth), on the longer length's grid.
#include "flow/step_control.h"

#include <algorithm>
#include <cmath>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/time.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "solvers/solve.h"

namespace vrx {

namespace {
// A failed step is redone at half its length until it would be a 256th of
// the base step or kShortestStep, whichever is shorter: there the run stops
// as divergent. The step a front needs is set by the water and the cells it
// crosses, not by the base step: a surge down a 1 m bed step over a mesh's
// 20 m triangles converges at 4-7 s, and the run at 300 s steps cut that
// far and went on, while the same run at 1800 s steps was stopped at 14 s
// and a basin draining past a sill at 3600 s steps at 28 s.
constexpr double kShortestShare = 1.0 / 256.0;
constexpr double kShortestStep = 2.0;  // s

// A step kept at the iteration limit above its residual targets is redone
// at half its length only where the last halving took at least half of the
// residuals' excess over their targets off: the sill basins' fronts at
// 1800 s steps converge at 225-450 s, halving by halving, where a gate
// that opens and shuts with the turning flow leaves the same excess at
// every length.
constexpr float kCutGain = 0.5f;

// The step's own attempts: its last attempt at the iteration limit that was
// halved (its level, time order, steps at its length and excess; level -1:
// none), the level of the last attempt halved for any reason (-1: none),
// and whether the step has been taken again at the length at the limit
// (once a step) and whether the attempt running is that retake.
struct STEP_ATTEMPTS {
  int limit_level = -1, limit_time_order = 1, limit_steps_at_dt = 0;
  float limit_excess = 0.0f;
  int halved_level = -1;
  bool retaken = false, retaking = false;
};
STEP_ATTEMPTS attempts;

// The step's clock set for an attempt at `level` (the base step halved that
// many times), from the start of the attempt before.
void step_clock_at(int level) {
  FLOW_CLOCK& c = flow_clock;
  c.DT_LEVEL = level;
  const double dt = c.DT_BASE / static_cast<double>(1LL << std::min(c.DT_LEVEL, 62));
  const double t0 = std::max(static_cast<double>(c.TIME_START), c.TIME_SEC8 - c.DT_CUR);
  c.DT_CUR = dt;
  c.TIME_SEC8 = t0 + dt;
  c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
  c.HYDRO_TIMESTEP = static_cast<float>(dt);
  c.TIME_HOURS = c.TIME_SEC / 3600.0f;
  // The boundaries, wind and rain of the shorter step take the ramp of its
  // own end, as every step does: the factor of the failed step's later end
  // gave a step cut inside a ramp the full forcing, and the step after it
  // less again.
  c.RAMP_FACTOR = FLOW_RAMP_NOW(c);
}

// The step taken again at the length of its attempt at the limit.
void retake_at_limit() {
  FLOW_CLOCK& c = flow_clock;
  const STEP_ATTEMPTS& a = attempts;
  SOLVER_FORGET_FACTORS();
  step_clock_at(a.limit_level);
  c.TIME_ORDER = a.limit_time_order;
  c.STEPS_AT_DT = a.limit_steps_at_dt;
  screen_line("");
  screen_line(free_line("Time Step Restored. Recalculating ..."));
  FLOW_RESTORE_STEP_START();
  attempts.limit_level = -1;
}

// The verdicts that take the step again, each with what it records.
STEP_NEXT halving() {
  attempts.halved_level = flow_clock.DT_LEVEL;
  attempts.retaking = false;
  return STEP_NEXT::halve;
}
STEP_NEXT retake() {
  attempts.halved_level = -1;
  attempts.retaken = attempts.retaking = true;
  return STEP_NEXT::retake;
}

// True when t lies on the grid of multiples of the step c, within 0.01 s or
// 1 % of c, on either side of a multiple.
bool on_step_grid(double t, double c) {
  const double g = std::fmod(t + c, c);
  const double tol = std::max(0.01, 0.01 * c);
  return g < tol || c - g < tol;
}
}  // namespace

float FLOW_RAMP_NOW(const FLOW_CLOCK& c) {
  return c.DURATION_RAMP * 3600.0 > 1.001 * c.DT_BASE ? time_ramp(c.TIME_HOURS, c.DURATION_RAMP) : 1.0f;
}

bool STEP_SHORTER_LEFT() {
  const FLOW_CLOCK& c = flow_clock;
  const double next = c.DT_BASE / static_cast<double>(1LL << std::min(c.DT_LEVEL + 1, 62));
  return next > std::min(c.DT_BASE * kShortestShare, kShortestStep);
}

void FLOW_RECALCULATE() {
  FLOW_CLOCK& c = flow_clock;
  c.TIME_ORDER = 1;
  c.STEPS_AT_DT = 1;
  step_clock_at(c.DT_LEVEL + 1);
  if (static_cast<double>(c.HYDRO_TIMESTEP) <= std::min(c.DT_BASE * kShortestShare, kShortestStep))
    FLOW_DIVERGENT_STOP();
  screen_line("");
  screen_line(free_line("Time Step Reduced. Recalculating ..."));
  FLOW_RESTORE_STEP_START();
}

void STEP_CONTROL_BEGIN() {
  attempts = STEP_ATTEMPTS{};
  flow_conv.limit_excess = FLOW_CONV_DATA::kNoLimitExcess;
}

STEP_NEXT STEP_CONTROL_JUDGE(ATTEMPT_END end, float excess) {
  STEP_ATTEMPTS& a = attempts;
  const int level = flow_clock.DT_LEVEL;
  switch (end) {
    case ATTEMPT_END::converged:
      return STEP_NEXT::keep;
    case ATTEMPT_END::grew:
      return a.limit_level >= 0 && !a.retaken ? retake() : halving();
    case ATTEMPT_END::at_limit:
    case ATTEMPT_END::failed_at_limit:
      break;
  }
  flow_conv.limit_excess = excess;
  if (a.retaking || flow_conv.back_to_level >= 0) return STEP_NEXT::keep;
  const bool first = a.limit_level < 0;
  const float gain = end == ATTEMPT_END::failed_at_limit ? 1.0f : kCutGain;
  if ((first || excess < gain * a.limit_excess) && STEP_SHORTER_LEFT()) {
    a.limit_level = level;
    a.limit_time_order = flow_clock.TIME_ORDER;
    a.limit_steps_at_dt = flow_clock.STEPS_AT_DT;
    a.limit_excess = excess;
    return halving();
  }
  if (!first && excess > a.limit_excess && !a.retaken) return retake();
  if (!first) flow_conv.back_to_level = a.limit_level;
  return STEP_NEXT::keep;
}

void STEP_CONTROL_TAKE(STEP_NEXT next) {
  if (next == STEP_NEXT::retake) {
    retake_at_limit();
  } else if (next == STEP_NEXT::halve) {
    // The factors of the failed step's matrices serve no shorter step.
    SOLVER_FORGET_FACTORS();
    FLOW_RECALCULATE();
  }
}

void STEP_CONTROL_END(bool converged) {
  const FLOW_CLOCK& c = flow_clock;
  FLOW_CONV_DATA& cd = flow_conv;
  const int from = attempts.halved_level;
  attempts = STEP_ATTEMPTS{};
  if (!converged) return;
  if (from >= 0 && from < c.DT_LEVEL) {
    cd.hold_steps = cd.hold_level == from ? std::min(2 * cd.hold_steps, FLOW_CONV_DATA::kHoldMost)
                                          : FLOW_CONV_DATA::kHoldFirst;
    cd.hold_level = from;
  } else if (cd.hold_level >= 0 && c.DT_LEVEL <= cd.hold_level && c.STEPS_AT_DT >= cd.hold_steps) {
    cd.hold_level = -1;
    cd.hold_steps = 0;
  }
}

void STEP_LENGTH_NEXT() {
  FLOW_CLOCK& c = flow_clock;
  int& level = c.DT_LEVEL;
  int& steps = c.STEPS_AT_DT;
  int& back = flow_conv.back_to_level;
  if (back >= 0 && (back >= level || on_step_grid(c.TIME_SEC8, c.DT_BASE / std::ldexp(1.0, back)))) {
    // Rule 3: back at the length a halving that did not help was tried
    // from.
    if (back < level) {
      level = back;
      c.DT_CUR = c.DT_BASE / std::ldexp(1.0, level);
      c.HYDRO_TIMESTEP = static_cast<float>(c.DT_CUR);
      steps = 0;
    }
    back = -1;
  } else if (c.FLOW_STATUS == 3 && c.DT_CUR > 0.0 && c.DT_BASE / c.DT_CUR <= 10.0) {
    // A step accepted above its residual targets that no rule above judged
    // (a file of an older build) has the next one shortened.
    screen_line(free_line("Time Step Reduced"));
    level += 1;
    c.DT_CUR = c.DT_BASE / std::ldexp(1.0, level);
    c.HYDRO_TIMESTEP = static_cast<float>(c.DT_CUR);
    steps = 0;
  } else if (level > 0 && steps >= 2) {
    // Rules 4 and 5.
    const float res = solver.SOLVER_RESIDUALS[1];
    const float target = flow_settings.PRESSURE_TARGET_RESIDUAL;
    const bool held = level - 1 <= flow_conv.hold_level && steps < flow_conv.hold_steps;
    if (!held && (res < target / 100.0f || (steps >= 4 && res < target / 10.0f))) {
      const double coarser = c.DT_BASE / std::ldexp(1.0, level - 1);
      if (on_step_grid(c.TIME_SEC8, coarser)) {
        c.DT_CUR = coarser;
        c.HYDRO_TIMESTEP = static_cast<float>(coarser);
        level -= 1;
        steps = 0;
      }
    }
  }
  steps += 1;
}

}  // namespace vrx
