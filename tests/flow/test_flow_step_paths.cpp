// The implicit step's decisions and reports: the convergence test rules, the
// divergence stop, the step reduction, results at several thread counts,
// every convection scheme on Cartesian and telescoping grids, the water
// balance and the residual lines.
#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "flow/flow_imp.h"
#include "flow/flow_stop_rule.h"
#include "flow/step_test_util.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "solvers/solve.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

constexpr double kPathPi = 3.14159265358979323846;
const std::string kSeicheCards =
    "HYDRO_TIMESTEP 10\nDURATION_RUN 1\nUSE_ADVECTION_TERMS OFF\nUSE_MIXING_TERMS OFF\n";

// ---- convergence test ---------------------------------------------------------
struct ConvCase {
  const char* name;
  int it;
  float rp, ru, rv;
  bool variable;     // VARIABLE_TIMESTEP
  int status;        // expected status
  int code;          // expected debug code (0 none)
};

class ConvCheck : public StepTest {};

TEST_F(ConvCheck, RulesInOrder) {
  // Norms of the step (iteration 2): 1e-3 for the pressure correction, 1e-2
  // for U and V; 20 iterations.
  const ConvCase cases[] = {
      {"residual above 5 fails at any iteration", 3, 6.0f, 0, 0, true, 0, 0},
      {"iterations up to 5 never converge", 5, 0, 0, 0, true, 1, 0},
      {"ratio ten times the limit fails", 8, 0.06f, 1e-3f, 1e-3f, true, 0, 2},
      {"last iteration, ratio above limit and residual above max", 20, 2e-3f, 1e-3f, 1e-3f, true, 0, 4},
      {"last iteration, slow drop: reduce next step", 20, 5e-4f, 1e-3f, 1e-3f, true, 3, 12},
      {"the same without variable step fails", 20, 5e-4f, 1e-3f, 1e-3f, false, 0, 12},
      {"absolute minimum converges", 7, 1e-9f, 1e-8f, 1e-8f, true, 2, 5},
      {"last iteration above the maximum fails", 20, 1e-4f, 2e-2f, 1e-3f, true, 0, 8},
      {"last iteration above the target: reduce next step", 20, 5e-5f, 2e-3f, 1e-3f, true, 3, 13},
      {"first half goes on", 10, 1e-5f, 1e-5f, 1e-5f, true, 1, 0},
      {"odd iteration goes on", 13, 1e-5f, 1e-5f, 1e-5f, true, 1, 0},
  };
  make_basin(4, 3, 50.0f, [](int, int) { return 10.0f; });
  init(kSeicheCards + "HYDRO_MAX_ITERATIONS 20\n");
  diag_settings.debug_mode = true;
  for (const ConvCase& c : cases) {
    flow_settings.VARIABLE_TIMESTEP = c.variable;
    flow_clock.FLOW_ITER = 2;
    solver.SOLVER_RESIDUALS = {0, 1e-3f, 1e-2f, 1e-2f, 0, 0};
    FLOW_CONV_CHECK();
    flow_clock.FLOW_ITER = c.it;
    solver.SOLVER_RESIDUALS = {0, c.rp, c.ru, c.rv, 0, 0};
    FLOW_CONV_CHECK();
    EXPECT_EQ(flow_clock.FLOW_STATUS, c.status) << c.name;
    EXPECT_EQ(flow_conv.last_code, c.code) << c.name;
  }
}

// Residuals that have come down to the rounding floor converge the step
// before the absolute minimum residuals are met: the floor follows the
// field's magnitude (a level of 1 m: p = 9.81, about 9.3e-6 for the pressure
// correction; 9.81 dt / cell size = 1.96 m/s for the velocities, about
// 1.9e-6) or the drop from the step's first residuals (1e-4 of 1e-3 and of
// 1e-2 at rest), those of its first iteration, not the half as large ones
// of its second.
TEST_F(ConvCheck, ResidualsAtTheRoundingFloorConverge) {
  struct FloorCase {
    const char* name;
    float level;
    float rp, ru, rv;
    int status, code;
  };
  const FloorCase cases[] = {
      {"all at the floor of a 1 m level", 1.0f, 5e-6f, 1e-6f, 1e-6f, 2, 14},
      {"pressure above its floor goes on", 1.0f, 2e-5f, 1e-6f, 1e-6f, 1, 0},
      {"one velocity above its floor goes on", 1.0f, 5e-6f, 1e-6f, 5e-6f, 1, 0},
      {"at rest: dropped by 1e-4 of the first residuals", 0.0f, 8e-8f, 8e-7f, 8e-7f, 2, 14},
      {"at rest: a smaller drop goes on", 0.0f, 5e-8f, 5e-6f, 5e-7f, 1, 0},
  };
  make_basin(4, 3, 50.0f, [](int, int) { return 10.0f; });
  init(kSeicheCards + "HYDRO_MAX_ITERATIONS 20\n");
  for (const FloorCase& c : cases) {
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      flow.p(i) = 9.81f * c.level;
      flow.u(i) = flow.v(i) = 0.0f;
      flow.iwet(i) = 1;
    }
    flow_clock.FLOW_ITER = 1;
    solver.SOLVER_RESIDUALS = {0, 1e-3f, 1e-2f, 1e-2f, 0, 0};
    FLOW_CONV_CHECK();
    flow_clock.FLOW_ITER = 2;
    solver.SOLVER_RESIDUALS = {0, 5e-4f, 5e-3f, 5e-3f, 0, 0};
    FLOW_CONV_CHECK();
    flow_clock.FLOW_ITER = 7;
    solver.SOLVER_RESIDUALS = {0, c.rp, c.ru, c.rv, 0, 0};
    FLOW_CONV_CHECK();
    EXPECT_EQ(flow_clock.FLOW_STATUS, c.status) << c.name;
    EXPECT_EQ(flow_conv.last_code, c.code) << c.name;
  }
}

// The rule on its figures alone. The step's norms are 1e-3 (pressure
// correction) and 1e-2 (U and V), the rounding floors 1e-6 for both, the
// cards' defaults otherwise (targets 1e-4 and 1e-3, minimum residuals 1e-8
// and 1e-7) and a limit of 20 iterations. The state the step keeps must be
// at its floors: residuals that have stopped falling just above them go on
// (to the limit, where the step is accepted as it stands).
TEST(StopRule, DecidesOnItsFiguresAlone) {
  struct Case {
    const char* name;
    int it;
    float rp, ru, rv;              // the residuals judged
    float kept_p, kept_u, kept_v;  // and those reckoned for the state kept
    bool variable;                 // VARIABLE_TIMESTEP
    int status, code;
  };
  const float a = 1.1e-6f;  // just above the floors
  const Case cases[] = {
      {"kept state at its floors converges", 8, 5e-6f, 5e-6f, 5e-6f, 1e-6f, 1e-6f, 1e-6f, true, 2, 14},
      {"kept pressure above its floor goes on", 8, 5e-6f, 5e-6f, 5e-6f, 2e-6f, 1e-6f, 1e-6f, true, 1, 0},
      {"kept V above its floor goes on", 8, 5e-6f, 5e-6f, 5e-6f, 1e-6f, 1e-6f, 2e-6f, true, 1, 0},
      {"stalled just above the floors goes on", 12, a, a, a, a, a, a, true, 1, 0},
      {"the same at the limit is accepted", 20, a, a, a, a, a, a, true, 1, 0},
      {"U above its target goes on", 8, 5e-6f, 2e-3f, 5e-6f, 1e-6f, 1e-6f, 1e-6f, true, 1, 0},
      {"so at the limit: next step shorter", 20, 5e-6f, 2e-3f, 5e-6f, 1e-6f, 1e-6f, 1e-6f, true, 3, 13},
      {"a fixed step fails", 20, 5e-6f, 2e-3f, 5e-6f, 1e-6f, 1e-6f, 1e-6f, false, 0, 13},
      {"minimum residuals converge", 8, 1e-8f, 1e-7f, 1e-7f, 1e-7f, 1e-7f, 1e-7f, true, 2, 5},
      {"no step ends within five iterations", 5, 1e-9f, 1e-9f, 1e-9f, 0, 0, 0, true, 1, 0},
      {"a residual above 5 fails at once", 1, 1e-3f, 6.0f, 1e-3f, 1e-3f, 6.0f, 1e-3f, true, 0, 0},
  };
  FLOW_SETTINGS s;
  s.HYDRO_MAX_ITERATIONS = 20;
  for (const Case& c : cases) {
    s.VARIABLE_TIMESTEP = c.variable;
    FLOW_STOP_FIGURES f;
    f.it = c.it;
    f.rp = c.rp, f.ru = c.ru, f.rv = c.rv;
    f.norm_p = 1e-3f, f.norm_u = f.norm_v = 1e-2f;
    f.floors = {1e-6f, 1e-6f};
    f.kept_p = c.kept_p, f.kept_u = c.kept_u, f.kept_v = c.kept_v;
    const FLOW_STOP_DECISION d = flow_stop_rule(f, s);
    EXPECT_EQ(d.status, c.status) << c.name;
    EXPECT_EQ(d.code, c.code) << c.name;
  }
  // Debug mode holds the step's extremes to the cards' limits as well.
  FLOW_STOP_FIGURES f;
  f.it = 8;
  f.rp = f.ru = f.rv = 1e-5f;
  f.norm_p = 1e-3f, f.norm_u = f.norm_v = 1e-2f;
  FLOW_STEP_MAXIMA m;
  f.extremes = &m;
  EXPECT_EQ(flow_stop_rule(f, s).status, 1);
  m.v = -1.5f * s.VELOCITY_MAX;
  EXPECT_EQ(flow_stop_rule(f, s).status, 0);
  // The level limit is a level above the user's datum: a level 5 m above a
  // reference height of 1,000 m stands at 1,005 m.
  m.v = 0;
  const LEVEL_DATUM kept = level_datum;
  level_datum.z = 1000.0;
  m.p = 5.0f * s.GRAVITY;
  s.WSE_MAX = 1010.0f * s.GRAVITY;
  EXPECT_EQ(flow_stop_rule(f, s).status, 1);
  s.WSE_MAX = 1003.0f * s.GRAVITY;
  EXPECT_EQ(flow_stop_rule(f, s).status, 0);
  level_datum = kept;
}

// Momentum residuals that have stopped falling near their rounding floor end
// the step; a residual that still falls, or that stalls farther up, goes on.
// A level of 1 m at rest: floors 9.3e-6 (pressure correction) and 1.9e-6
// (velocities); near them is within 3.0e-5 and 4.3e-5 (the geometric means
// with the target residuals 1e-4 and 1e-3).
TEST_F(ConvCheck, StalledResidualsNearTheirFloorEndTheStep) {
  struct StallCase {
    const char* name;
    std::array<float, 3> before, now;  // rp, ru, rv at iterations 6 and 7
    int status, code;
  };
  const StallCase cases[] = {
      {"rising a little near the floor ends", {2e-5f, 1e-5f, 1e-5f}, {2e-5f, 1.05e-5f, 1e-5f}, 2, 15},
      {"flat near the floor ends", {2e-5f, 1e-5f, 1e-5f}, {2e-5f, 1e-5f, 1e-5f}, 2, 15},
      {"still falling goes on", {2e-5f, 2e-5f, 2e-5f}, {2e-5f, 1e-5f, 1e-5f}, 1, 0},
      {"stalled far above the floor goes on", {2e-5f, 1e-4f, 1e-4f}, {2e-5f, 1e-4f, 1e-4f}, 1, 0},
      {"pressure far above its floor goes on", {5e-5f, 1e-5f, 1e-5f}, {5e-5f, 1e-5f, 1e-5f}, 1, 0},
  };
  make_basin(4, 3, 50.0f, [](int, int) { return 10.0f; });
  init(kSeicheCards + "HYDRO_MAX_ITERATIONS 20\n");
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    flow.p(i) = 9.81f;
    flow.u(i) = flow.v(i) = 0.0f;
    flow.iwet(i) = 1;
  }
  for (const StallCase& c : cases) {
    flow_clock.FLOW_ITER = 2;
    solver.SOLVER_RESIDUALS = {0, 1e-3f, 1e-2f, 1e-2f, 0, 0};
    FLOW_CONV_CHECK();
    flow_clock.FLOW_ITER = 6;
    solver.SOLVER_RESIDUALS = {0, c.before[0], c.before[1], c.before[2], 0, 0};
    FLOW_CONV_CHECK();
    ASSERT_EQ(flow_clock.FLOW_STATUS, 1) << c.name;
    flow_clock.FLOW_ITER = 7;
    solver.SOLVER_RESIDUALS = {0, c.now[0], c.now[1], c.now[2], 0, 0};
    FLOW_CONV_CHECK();
    EXPECT_EQ(flow_clock.FLOW_STATUS, c.status) << c.name;
    EXPECT_EQ(flow_conv.last_code, c.code) << c.name;
  }
}

// Residuals that have stopped falling near their floors end the step (code
// 15); residuals that barely fall over two iterations past half the limit
// end it where it stands (code 9), checked at even iterations only. Floors
// 1e-6, targets 1e-4 and 1e-3, minimum residuals 1e-8 and 1e-7, limit 20.
TEST(StopRule, StalledAndBarelyFallingResiduals) {
  struct Case {
    const char* name;
    int it;
    float r;                        // every residual judged (p, U, V)
    float last;                     // U and V of the iteration before
    bool drop_test;
    float prev_p, prev_uv;          // at the last check of the drop
    int status, code;
  };
  const float a = 1.1e-6f, b = 5e-5f, none = FLOW_STOP_FIGURES::kNone;
  const Case cases[] = {
      {"stalled near the floors converges", 8, a, a, false, none, none, 2, 15},
      {"up since the last iteration converges", 8, a, 0.9f * a, false, none, none, 2, 15},
      {"still falling by more than a floor goes on", 8, a, 2.2e-6f, false, none, none, 1, 0},
      {"stalled far above the floors goes on", 8, b, b, false, none, none, 1, 0},
      {"barely falling late in the step converges", 12, b, none, true, b + 5e-9f, b + 5e-8f, 2, 9},
      {"the same at an odd iteration goes on", 13, b, none, true, b + 5e-9f, b + 5e-8f, 1, 0},
      {"the same before half the limit goes on", 10, b, none, true, b + 5e-9f, b + 5e-8f, 1, 0},
      {"falling by more than the minimum goes on", 12, b, none, true, b + 5e-9f, b + 5e-7f, 1, 0},
      {"a residual that has risen goes on", 12, b, none, true, b - 5e-9f, b + 5e-8f, 1, 0},
      {"without the drop test it goes on", 12, b, none, false, b + 5e-9f, b + 5e-8f, 1, 0},
  };
  FLOW_SETTINGS s;
  s.HYDRO_MAX_ITERATIONS = 20;
  for (const Case& c : cases) {
    FLOW_STOP_FIGURES f;
    f.it = c.it;
    f.rp = f.ru = f.rv = c.r;
    f.norm_p = 1e-3f, f.norm_u = f.norm_v = 1e-2f;
    f.floors = {1e-6f, 1e-6f};
    f.kept_p = f.kept_u = f.kept_v = c.r;
    f.last_u = f.last_v = c.last;
    f.drop_test = c.drop_test;
    f.prev_p = c.prev_p, f.prev_u = f.prev_v = c.prev_uv;
    const FLOW_STOP_DECISION d = flow_stop_rule(f, s);
    EXPECT_EQ(d.status, c.status) << c.name;
    EXPECT_EQ(d.code, c.code) << c.name;
    // A drop check that goes on makes this iteration the next one's base.
    EXPECT_EQ(d.take_prev, c.drop_test && c.status == 1 && c.it % 2 == 0 && c.it > 10 && c.prev_p >= c.r)
        << c.name;
  }
}

// An iteration's residuals measure the state that entered it; the step keeps
// the state that left it, one contraction further on, reckoned row by row
// for U and V. Every row's residual starts at 1e-2 (V: -0.5e-2) and the
// pressure correction's at 1e-3, so the floors are 1e-6 and 1e-7; falling by
// 4 an iteration they are still 2.4 times above them at iteration 7, where
// the kept state is below. Water at rest, deep but for two cells of half the
// minimum depth in some cases.
TEST_F(ConvCheck, TheKeptStateIsJudgedOneContractionAhead) {
  struct AheadCase {
    const char* name;
    bool thin;          // two cells of thin water
    bool alternate;     // every row's residual changes sign each iteration
    float late6, late7;  // ratios of iterations 6 and 7 (0.25 before)
    int status, code;   // at iteration 7
  };
  const AheadCase cases[] = {
      {"rows falling by 4 end the step", false, false, 0.25f, 0.25f, 2, 14},
      {"deep rows that alternate are credited as well", false, true, 0.25f, 0.25f, 2, 14},
      {"thin rows that fall steadily are credited", true, false, 0.25f, 0.25f, 2, 14},
      {"thin rows that alternate are not: the step goes on", true, true, 0.25f, 0.25f, 1, 0},
      {"a sharp drop after a slow fall earns the slow one's credit", false, false, 0.8f, 0.1f, 1, 0},
  };
  const float depth_of_thin = 0.025f;  // half the minimum depth
  for (const AheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool thin = c.thin;
    make_basin(4, 3, 50.0f, [thin, depth_of_thin](int ix, int iy) {
      return thin && iy == 1 && (ix == 1 || ix == 2) ? depth_of_thin : 10.0f;
    });
    init(kSeicheCards + "HYDRO_MAX_ITERATIONS 20\n");
    ASSERT_FLOAT_EQ(flow_settings.MIN_DEPTH, 2.0f * depth_of_thin);
    const int n = grid_sizes.NCELLS;
    for (int i = 1; i <= n; ++i) {
      flow.iwet(i) = 1;
      flow.p(i) = 0.0f;
      flow.u(i) = flow.v(i) = 0.0f;
      flow.h1(i) = 10.0f;
    }
    for (int i = n + 1; i <= grid_sizes.NCELLS_D; ++i) flow.iwet(i) = 0;
    float r = 1e-2f, rp = 1e-3f;
    for (int it = 1; it <= 7; ++it) {
      if (it > 1) {
        const float q = it == 6 ? c.late6 : it == 7 ? c.late7 : 0.25f;
        r *= q;
        rp *= q;
      }
      const float sign = c.alternate && it % 2 == 0 ? -1.0f : 1.0f;
      for (int i = 1; i <= n; ++i) {
        flow.RESID_U(i) = sign * r;
        flow.RESID_V(i) = -0.5f * sign * r;
      }
      flow_clock.FLOW_ITER = it;
      solver.SOLVER_RESIDUALS = {0, rp, 0, 0, 0, 0};
      flow_momentum_residuals();
      FLOW_CONV_CHECK();
      if (it < 7) {
        ASSERT_EQ(flow_clock.FLOW_STATUS, 1) << "iteration " << it;
      }
    }
    EXPECT_GT(flow_conv.res_uv[0], 2.0f * 1e-6f);
    EXPECT_EQ(flow_clock.FLOW_STATUS, c.status);
    EXPECT_EQ(flow_conv.last_code, c.code);
  }
}

// A step that does not converge within the iteration limit ends there and is
// counted; so is every step of the run. With a limit of 5 outer iterations
// no step converges (none does before its sixth iteration): every step is
// counted, as many as the residual lines of the diagnostic file that show
// the limit, and the simulated time they span is the whole run's.
TEST_F(ConvCheck, StepsAtTheIterationLimitAreCounted) {
  make_basin(40, 3, 50.0f, [](int, int) { return 10.0f; });
  start(kSeicheCards + "HYDRO_MAX_ITERATIONS 5\n",
        [](int i) { return 0.1f * std::cos(static_cast<float>(kPathPi) * grid.x(i) / 2000.0f); });
  flow_conv.steps_done = flow_conv.steps_at_cap = 0;
  flow_conv.time_at_cap = 0.0;
  testing::internal::CaptureStdout();
  run_until(300.0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(flow_conv.steps_done, 30);
  std::istringstream in(diag_text());
  std::string line;
  long capped = 0;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    int it;
    float a, b, c;
    std::string rest;
    if ((l >> it >> a >> b >> c) && !(l >> rest) && it == 5) ++capped;
  }
  EXPECT_EQ(capped, 30);
  EXPECT_EQ(flow_conv.steps_at_cap, capped);
  EXPECT_NEAR(flow_conv.time_at_cap, 300.0, 1e-9);
}

TEST_F(ConvCheck, DropTestAndDebugLines) {
  make_basin(4, 3, 50.0f, [](int, int) { return 10.0f; });
  init(kSeicheCards + "HYDRO_MAX_ITERATIONS 20\n");
  diag_settings.debug_mode = true;
  flow_clock.FLOW_ITER = 2;
  solver.SOLVER_RESIDUALS = {0, 1e-2f, 1e-2f, 1e-2f, 0, 0};
  FLOW_CONV_CHECK();
  // Iteration 12: drops of 9e-3 are large: go on, remember the residuals.
  flow_clock.FLOW_ITER = 12;
  solver.SOLVER_RESIDUALS = {0, 1e-3f, 1e-3f, 1e-3f, 0, 0};
  FLOW_CONV_CHECK();
  EXPECT_EQ(flow_clock.FLOW_STATUS, 1);
  EXPECT_FLOAT_EQ(flow_conv.RES_PREV[1], 1e-3f);
  // Iteration 14: no further drop: converged by the drop test (code 9).
  flow_clock.FLOW_ITER = 14;
  testing::internal::CaptureStdout();
  FLOW_CONV_CHECK();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(flow_clock.FLOW_STATUS, 2);
  EXPECT_EQ(flow_conv.last_code, 9);
  EXPECT_NE(out.find("  9    14    0.00000E+00    0.00000E+00    1.00000E-03    1.00000E-03"),
            std::string::npos)
      << out;
  // A rising residual: go on, the previous residuals stay.
  flow_clock.FLOW_ITER = 16;
  solver.SOLVER_RESIDUALS = {0, 2e-3f, 1e-3f, 1e-3f, 0, 0};
  FLOW_CONV_CHECK();
  EXPECT_EQ(flow_clock.FLOW_STATUS, 1);
  EXPECT_FLOAT_EQ(flow_conv.RES_PREV[1], 1e-3f);
}

// The momentum residuals the convergence test judges: the rows of wet cells;
// that of water thinner than the minimum depth weighted (in the sum of
// squares) by the deepest water among its cell and the wet neighbours over
// the minimum depth, the depth at which the cell's faces move water. Thin
// water beside deep water counts in full; a film among films by the deepest
// of them; a level at or below the bed counts nothing; a dry cell has no
// velocity and opens no face. The scale stays that of the solver: the root
// mean square over all cells.
TEST_F(ConvCheck, MomentumResidualsWeighThinWaterByTheDepthItsFacesCarry) {
  make_basin(4, 3, 50.0f, [](int, int) { return 10.0f; });
  init(kSeicheCards + "HYDRO_MAX_ITERATIONS 20\n");
  const int n = grid_sizes.NCELLS;
  const float mind = flow_settings.MIN_DEPTH;
  ASSERT_EQ(n, 12);
  // Cells 2 and 3 are neighbours, each with two more cells around it.
  auto neighbours = [](int a, int b) {
    for (int k = 1; k <= grid.ncface(a); ++k)
      if (grid.cell2cell(k, a) == b) return true;
    return false;
  };
  ASSERT_TRUE(neighbours(2, 3));
  struct Case {
    const char* name;
    float rest, depth2, depth3;  // water depths in minimum depths: the other cells, cells 2 and 3
    bool wet3;
    double weight;  // the weight of the rows of cells 2 and 3 together
  };
  const Case cases[] = {
      {"deep water: every row in full", 100.0f, 100.0f, 1.5f, true, 2.0},
      {"thin water beside deep water counts in full", 100.0f, 0.1f, 0.0f, true, 2.0},
      {"a film among films counts by the deepest of them", 0.05f, 0.1f, 0.2f, true, 0.4},
      {"levels at or below the bed count nothing", -0.5f, 0.0f, -0.5f, true, 0.0},
      {"a dry neighbour opens no face", 0.05f, 0.5f, 100.0f, false, 0.5},
  };
  for (const Case& c : cases) {
    for (int i = 1; i <= n; ++i) {
      const float d = mind * (i == 2 ? c.depth2 : i == 3 ? c.depth3 : c.rest);
      flow.iwet(i) = i == 3 && !c.wet3 ? 0 : 1;
      flow.p(i) = flow_settings.GRAVITY * (grid.zb(i) + d);
      // Only cells 2 and 3 hold residuals.
      const bool odd = i == 2 || i == 3;
      flow.RESID_U(i) = odd ? 1.0e-2f : 0.0f;
      flow.RESID_V(i) = odd ? -2.0e-2f : 0.0f;
    }
    // The ghosts behind the closed sides are dry.
    for (int i = n + 1; i <= grid_sizes.NCELLS_D; ++i) flow.iwet(i) = 0;
    solver.SOLVER_RESIDUALS = {0, 1e-3f, 1.0f, 1.0f, 0, 0};
    flow_momentum_residuals();
    const double ru = std::sqrt(c.weight * 1e-4 / n);
    const double rv = std::sqrt(c.weight * 4e-4 / n);
    EXPECT_NEAR(flow_conv.res_uv[0], ru, 1e-4 * ru + 1e-12) << c.name;
    EXPECT_NEAR(flow_conv.res_uv[1], rv, 1e-4 * rv + 1e-12) << c.name;
    // The solver's residuals stay as the solver computed them.
    EXPECT_EQ(solver.SOLVER_RESIDUALS, (std::array<float, 6>{0, 1e-3f, 1.0f, 1.0f, 0, 0})) << c.name;
  }
}

// The step's starting U and V residuals, the base of the drop that the cards
// ask of a step: the first iteration's rows where the old state is the row's
// own, the second iteration's rows of cells that ended the last step no
// deeper than the minimum depth (their velocity then was that of their
// inflow, or none) or that have just wetted. A dry cell counts nothing. Deep
// water everywhere now, so every wet row weighs 1.
TEST_F(ConvCheck, StartingResidualsTakeResetRowsFromTheSecondIteration) {
  make_basin(4, 3, 50.0f, [](int, int) { return 10.0f; });
  init(kSeicheCards + "HYDRO_MAX_ITERATIONS 20\n");
  const int n = grid_sizes.NCELLS;
  const float mind = flow_settings.MIN_DEPTH;
  ASSERT_EQ(n, 12);
  struct Case {
    const char* name;
    float h1_2, h1_3;  // depths at the end of the last step of cells 2 and 3, in minimum depths
    bool wet3;
    double first, second;  // rows of cells 2 and 3 counted at the first, at the second iteration
  };
  const Case cases[] = {
      {"every row from its own state: the first iteration", 100.0f, 1.01f, true, 2.0, 0.0},
      {"rows left at or below the minimum depth: the second", 1.0f, 0.5f, true, 0.0, 2.0},
      {"one of each", 0.0f, 100.0f, true, 1.0, 1.0},
      {"a dry cell counts nothing", 0.5f, 100.0f, false, 0.0, 1.0},
  };
  // Iteration 1: cells 2 and 3 far off (1 and -2), the others 1e-3 and -3e-3;
  // iteration 2: 1e-2 and -2e-2, the others 5e-4 and -1e-3.
  auto resid = [](int i, int it, float& u, float& v) {
    const bool odd = i == 2 || i == 3;
    u = it == 1 ? (odd ? 1.0f : 1e-3f) : (odd ? 1e-2f : 5e-4f);
    v = it == 1 ? (odd ? -2.0f : -3e-3f) : (odd ? -2e-2f : -1e-3f);
  };
  for (const Case& c : cases) {
    for (int i = 1; i <= n; ++i) {
      flow.iwet(i) = i == 3 && !c.wet3 ? 0 : 1;
      flow.p(i) = flow_settings.GRAVITY * (grid.zb(i) + 100.0f * mind);
      flow.h1(i) = mind * (i == 2 ? c.h1_2 : i == 3 ? c.h1_3 : 100.0f);
    }
    for (int i = n + 1; i <= grid_sizes.NCELLS_D; ++i) flow.iwet(i) = 0;
    for (int it = 1; it <= 2; ++it) {
      flow_clock.FLOW_ITER = it;
      for (int i = 1; i <= n; ++i) resid(i, it, flow.RESID_U(i), flow.RESID_V(i));
      solver.SOLVER_RESIDUALS = {0, 1e-3f, 1.0f, 1.0f, 0, 0};
      flow_momentum_residuals();
      FLOW_CONV_CHECK();
    }
    const double ru = std::sqrt((10 * 1e-6 + c.first * 1.0 + c.second * 1e-4) / n);
    const double rv = std::sqrt((10 * 9e-6 + c.first * 4.0 + c.second * 4e-4) / n);
    EXPECT_NEAR(flow_conv.RES_FIRST[2], ru, 1e-5 * ru) << c.name;
    EXPECT_NEAR(flow_conv.RES_FIRST[3], rv, 1e-5 * rv) << c.name;
    // The pressure correction's starting residual is its first iteration's.
    EXPECT_EQ(flow_conv.RES_FIRST[1], 1e-3f) << c.name;
  }
}

TEST_F(ConvCheck, ResidualLine) {
  solver.SOLVER_RESIDUALS = {0, 1.5e-3f, 2.25e-5f, 0.0f, 0, 0};
  EXPECT_EQ(flow_residual_line(12), "       12     1.5000E-03     2.2500E-05     0.0000E+00");
}

// ---- seiche runs ------------------------------------------------------------------
class SeicheRun : public StepTest {
 public:
  std::string base = kSeicheCards;
  // Bed depth (m, positive down) and initial level (m) of the telescoping
  // basin by x.
  std::function<float(float)> tel_depth = [](float) { return 10.0f; };
  std::function<float(float)> tel_level = [](float x) {
    return 0.01f * std::cos(static_cast<float>(kPathPi) * x / 10000.0f);
  };
  void cart(const std::string& extra) {
    make_basin(200, 3, 50.0f, [](int, int) { return 10.0f; });
    start(base + extra, [](int i) { return 0.01f * std::cos(kPathPi * grid.x(i) / 10000.0f); });
  }
  // A telescoping basin 10 km by 200 m: 100 m cells at both ends, 50 m
  // cells in the middle 2 km.
  void tel(const std::string& extra) {
    struct C { float x, y, dx; };
    std::vector<C> cells;
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 40; ++col) cells.push_back({50.0f + 100.0f * col, 50.0f + 100.0f * row, 100.0f});
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 40; ++col) cells.push_back({4025.0f + 50.0f * col, 25.0f + 50.0f * row, 50.0f});
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 40; ++col) cells.push_back({6050.0f + 100.0f * col, 50.0f + 100.0f * row, 100.0f});
    const int n = static_cast<int>(cells.size());
    // Neighbours of side s (0 N, 1 E, 2 S, 3 W), clockwise along the side.
    auto nbrs = [&](int a, int s) {
      std::vector<std::pair<float, int>> found;
      const C& c = cells[a];
      for (int b = 0; b < n; ++b) {
        if (b == a) continue;
        const C& d = cells[b];
        const float gapx = std::fabs(d.x - c.x) - 0.5f * (c.dx + d.dx);
        const float gapy = std::fabs(d.y - c.y) - 0.5f * (c.dx + d.dx);
        const bool touch_x = std::fabs(gapx) < 1e-3f && std::fabs(d.y - c.y) < 0.5f * (c.dx + d.dx) - 1e-3f;
        const bool touch_y = std::fabs(gapy) < 1e-3f && std::fabs(d.x - c.x) < 0.5f * (c.dx + d.dx) - 1e-3f;
        if (s == 0 && touch_y && d.y > c.y) found.push_back({d.x, b + 1});
        if (s == 2 && touch_y && d.y < c.y) found.push_back({-d.x, b + 1});
        if (s == 1 && touch_x && d.x > c.x) found.push_back({-d.y, b + 1});
        if (s == 3 && touch_x && d.x < c.x) found.push_back({d.y, b + 1});
      }
      std::sort(found.begin(), found.end());
      std::ostringstream o;
      o << "   " << (found.size() > 0 ? found[0].second : 0) << " "
        << (found.size() > 1 ? found[1].second : 0);
      return o.str();
    };
    std::ostringstream s;
    s << "Telescoping seiche basin\n0.0 0.0 0.0 " << n << "\n";
    for (int a = 0; a < n; ++a) {
      const C& c = cells[a];
      s << a + 1 << " " << c.x << " " << c.y << " " << c.dx << " " << c.dx;
      for (int side = 0; side < 4; ++side) s << nbrs(a, side);
      s << "   " << tel_depth(c.x) << "\n";
    }
    make_tel(s.str());
    start(base + extra, [&](int i) { return tel_level(grid.x(i)); });
  }
  bool finite() const {
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      if (!std::isfinite(flow.u(i)) || !std::isfinite(flow.v(i)) || !std::isfinite(flow.p(i)))
        return false;
    return true;
  }
};

TEST_F(SeicheRun, DivergentWithoutVariableStepStops) {
  const std::string cards =
      "HYDRO_MAX_ITERATIONS 6\nVARIABLE_TIMESTEP OFF\nPRESSURE_MAX_RESIDUAL 1e-20\n"
      "PRESSURE_TARGET_RESIDUAL 1e-20\nPRESSURE_MIN_RESIDUAL 1e-20\nVELOCITY_MAX_RESIDUAL 1e-20\n"
      "VELOCITY_TARGET_RESIDUAL 1e-20\nVELOCITY_MIN_RESIDUAL 1e-20\n";
  cart(cards);
  EXPECT_FATAL(step(),
               "ntime=       1,  dt=  10\\.000, time= 1\\.00000E\\+01\n Flow: iter.*\n"
               "        6 .*\n  WSE\\(.*\n\nERROR: Model is divergent\n  Step 1 at .* hours\n"
               "  Largest level .* m at cell [0-9]+, largest u .* at cell [0-9]+, largest v .* at cell [0-9]+\n"
               "  Near cell [0-9]+: .*\n"
               "  Please check model setup and restart run");
}

TEST_F(SeicheRun, StepReductionHalvesDownToTheLimit) {
  cart("HYDRO_TIMESTEP 1\n");
  const int g = grid_sizes.NCELLS + 1;  // a ghost cell
  flow.p1(g) = 7.0f;
  flow.p(g) = -3.0f;
  flow_clock.TIME_START = 0.0f;
  flow_clock.TIME_SEC8 = 1.0;
  testing::internal::CaptureStdout();
  for (int level = 1; level <= 7; ++level) {
    FLOW_RECALCULATE();
    EXPECT_EQ(flow_clock.HYDRO_TIMESTEP, 1.0f / float(1 << level));
    EXPECT_DOUBLE_EQ(flow_clock.TIME_SEC8, 1.0 / double(1 << level));  // starts at TIME_START
  }
  const std::string out = testing::internal::GetCapturedStdout();
  std::size_t count = 0;
  for (std::size_t at = out.find("Time Step Reduced. Recalculating ..."); at != std::string::npos;
       at = out.find("Time Step Reduced. Recalculating ...", at + 1))
    ++count;
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(flow.p(g), 7.0f);  // ghosts get their previous level back
  EXPECT_EQ(diag_text().find("Time Step Reduced"), std::string::npos);
  EXPECT_FATAL(FLOW_RECALCULATE(), "ERROR: Model is divergent\n  Step .*\n.*\n  Near cell .*\n  Please check model setup");
  // A solution that is not a number names its first cell.
  flow.u(3) = std::nanf("");
  EXPECT_FATAL(FLOW_RECALCULATE(), "ERROR: Model is divergent\n  Step .*\n  First cell without a finite solution: [0-9]+\n");
}

// A solve that fails on a forcing beyond reason leaves the solution finite:
// the report names the cell whose equation is not, not the first cell.
TEST_F(SeicheRun, DivergenceNamesTheCellWhoseEquationIsNotFinite) {
  cart("HYDRO_TIMESTEP 1\n");
  flow_clock.TIME_START = 0.0f;
  flow_clock.TIME_SEC8 = 1.0;
  testing::internal::CaptureStdout();
  for (int level = 1; level <= 7; ++level) FLOW_RECALCULATE();
  testing::internal::GetCapturedStdout();
  const int cell = 5;
  const std::string id = std::to_string(grid.CELL_ACT2FULL(cell));
  for (Array1<float>* a : {&flow.su, &flow.sp}) {
    const float keep = (*a)(cell);
    (*a)(cell) = a == &flow.su ? INFINITY : std::nanf("");
    EXPECT_FATAL(FLOW_RECALCULATE(), "ERROR: Model is divergent\n  Step .*\n"
                                     "  First cell whose momentum or continuity equation is not finite: " +
                                         id + "\n");
    (*a)(cell) = keep;
  }
}

// Runs five seiche steps at each thread count and compares the bits.
template <class Make>
void expect_same_bits_at_thread_counts(SeicheRun& t, Make make) {
  std::vector<std::vector<float>> ref;
  for (int threads : {1, 2, 4}) {
    make();
    omp_set_num_threads(threads);
    flow_settings.NUM_THREADS = threads;
    for (int s = 0; s < 5; ++s) t.step();
    std::vector<std::vector<float>> now;
    now.emplace_back(flow.u.data(), flow.u.data() + flow.u.size());
    now.emplace_back(flow.v.data(), flow.v.data() + flow.v.size());
    now.emplace_back(flow.p.data(), flow.p.data() + flow.p.size());
    now.emplace_back(flow.flux.data(), flow.flux.data() + flow.flux.n1() * flow.flux.n2());
    if (ref.empty()) {
      ref = now;
      continue;
    }
    for (std::size_t a = 0; a < ref.size(); ++a) {
      ASSERT_EQ(ref[a].size(), now[a].size());
      EXPECT_EQ(std::memcmp(ref[a].data(), now[a].data(), ref[a].size() * sizeof(float)), 0)
          << "array " << a << " at " << threads << " threads";
    }
    flow_clock = FLOW_CLOCK{};
  }
}

TEST_F(SeicheRun, SameBitsAtEveryThreadCount) {
  expect_same_bits_at_thread_counts(*this, [&] {
    flow_clock = FLOW_CLOCK{};
    cart("ADVECTION_SCHEME HYBRID\n");
  });
  expect_same_bits_at_thread_counts(*this, [&] {
    flow_clock = FLOW_CLOCK{};
    tel("ADVECTION_SCHEME GAMMA\n");
  });
}

TEST_F(SeicheRun, EveryConvectionSchemeOnCartesianAndTelescopingGrids) {
  for (int telescoping = 0; telescoping < 2; ++telescoping)
    for (int code = 0; code <= 18; ++code) {
      flow_clock = FLOW_CLOCK{};
      // Advection and mixing on (without mixing codes 2-4 fall back to upwind).
      base = "HYDRO_TIMESTEP 10\nDURATION_RUN 1\n";
      const std::string card = "ADVECTION_SCHEME " + ADVECTION_SCHEME_NAMES[code] + "\n";
      testing::internal::CaptureStdout();
      if (telescoping) tel(card); else cart(card);
      for (int s = 0; s < 3; ++s) step();
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(flow_settings.ADVECTION_SCHEME_CODE, code);
      EXPECT_TRUE(finite()) << ADVECTION_SCHEME_NAMES[code] << (telescoping ? " tel" : " cart");
      // The water moves.
      float umax = 0.0f;
      for (int i = 1; i <= grid_sizes.NCELLS; ++i) umax = std::max(umax, std::fabs(flow.u(i)));
      EXPECT_GT(umax, 1e-4f) << ADVECTION_SCHEME_NAMES[code];
    }
}

// A telescoping basin whose fine patch lies across the shoreline stays at
// rest at levels 0 and 0.5 m.
TEST_F(SeicheRun, TelescopingLakeWithBeachStaysAtRest) {
  for (float level : {0.0f, 0.5f}) {
    flow_clock = FLOW_CLOCK{};
    base = "HYDRO_TIMESTEP 60\nDURATION_RUN 1\n";
    tel_depth = [](float x) { return 5.0f - 10.0f * x / 10000.0f; };
    tel_level = [&](float) { return level; };
    tel("");
    ASSERT_GT(grid_sizes.NCELLS_JOINT, 0);
    const int n = grid_sizes.NCELLS;
    std::vector<int> wet0(n + 1);
    int ndry = 0;
    for (int i = 1; i <= n; ++i) wet0[i] = flow.iwet(i), ndry += 1 - flow.iwet(i);
    ASSERT_GT(ndry, 0);
    testing::internal::CaptureStdout();
    run_until(3600.0);
    testing::internal::GetCapturedStdout();
    for (int i = 1; i <= n; ++i) {
      ASSERT_TRUE(std::isfinite(flow.u(i)) && std::isfinite(flow.p(i))) << i;
      EXPECT_LT(std::fabs(flow.u(i)), 1e-5f) << i;
      EXPECT_LT(std::fabs(flow.v(i)), 1e-5f) << i;
      EXPECT_EQ(flow.iwet(i), wet0[i]) << i;
      if (wet0[i]) {
        EXPECT_LT(std::fabs(flow.p(i) / flow_settings.GRAVITY - level), 1e-6f) << i;
      }
    }
  }
}

// The flux-boundary check warns when the calculated inflow misses the
// specified one by more than 0.1 percent of it, also for a zero flow.
TEST_F(ConvCheck, FluxBoundaryCheck) {
  struct Case { float qspec, qcalc; bool warns; };
  const Case cases[] = {{100.0f, 100.05f, false}, {100.0f, 99.8f, true}, {-50.0f, -50.0f, false},
                        {0.0f, 0.0f, false},      {0.0f, 1e-3f, true}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    FLOW_FLUX_BOUNDARY_CHECK(7, c.qspec, c.qcalc);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("WARNING: Problem distributing flow at flux boundary") != std::string::npos,
              c.warns)
        << c.qspec << " " << c.qcalc << "\n" << out;
    if (c.warns) {
      EXPECT_NE(out.find("  Flux Boundary:   "), std::string::npos);
      EXPECT_NE(out.find("  Calculated Flux: "), std::string::npos);
    }
  }
}

// ---- water balance ----------------------------------------------------------------
bool evaporation_only(float& P, float& E) {
  P = 0.0f;
  E = 0.01f;
  return true;
}

TEST_F(SeicheRun, EvaporationAloneBalances) {
  make_basin(10, 4, 100.0f, [](int, int) { return 5.0f; });
  start("HYDRO_TIMESTEP 360\nDURATION_RUN 1\nWATER_BALANCE ON\n");
  flow_step_hooks.PRECIP_EVAP = evaporation_only;
  step();
  // 40 cells of 1e4 m^2 lose 0.001 m in a tenth of an hour: 400 m^3. The
  // balance is left with the rounding of 5 m depths held in 4-byte reals.
  const std::string text = diag_text();
  const std::string head =
      "              Storage, Net Efflux, Evaporation, Precipitation, Balance\n"
      " Current    -4.000E+02   0.000E+00  -4.000E+02     0.000E+00 ";
  const std::size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_LT(std::fabs(std::stod(text.substr(at + head.size(), 11))), 0.1);
  const std::string pc = " Current Water Percent Mass Error: ";
  const std::size_t at2 = text.find(pc);
  ASSERT_NE(at2, std::string::npos);
  EXPECT_LT(std::fabs(std::stod(text.substr(at2 + pc.size(), 11))), 0.01);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) EXPECT_NEAR(flow.p(i) / 9.81f, -0.001f, 1e-6f);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// A steady through-flow: 10 m^3/s enters each west boundary face and leaves
// by the east one; storage changes by 0.01 m^3 of rounding in one cell. The
// error is a share of the gross boundary exchange, so it stays near zero
// where a share of the (zero) net exchange would print -100 percent.
TEST_F(SeicheRun, BalancedThroughFlowHasNoMassError) {
  make_basin(10, 4, 100.0f, [](int, int) { return 5.0f; });
  start("HYDRO_TIMESTEP 360\nDURATION_RUN 1\nWATER_BALANCE ON\n");
  const int n = grid_sizes.NCELLS;
  for (int i = 1; i <= n; ++i) {
    flow.h1(i) = flow.h(i);
    for (int k = 1; k <= grid.ncface(i); ++k)
      flow.flux(k, i) = 10.0f * grid.fnx(k, i);  // east faces out, west faces in
  }
  flow.h(1) = flow.h1(1) + 1.0e-6f;
  FLOW_WATER_BALANCE();
  const std::string text = diag_text();
  for (const std::string pc : {" Current Water Percent Mass Error: ", " Cumulative Water Percent Mass Error: "}) {
    const std::size_t at = text.find(pc);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_LT(std::fabs(std::stod(text.substr(at + pc.size(), 11))), 1e-3) << text;
  }
}

}  // namespace
}  // namespace vrx::test
