// The implicit step: the sequence of one time step with its outer
// iterations, the convergence test, the step reduction and the per-step
// reports.
#include "flow/flow_imp.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/time.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "flow/flow_stop_rule.h"
#include "flow/step_control.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "interp/interp.h"
#include "solvers/solve.h"
#include "solvers/vector_kernels.h"

namespace vrx {

namespace {

inline void call(void (*hook)()) {
  if (hook) hook();
}

// Appends one line to the diagnostic file only.
void diag_file_line(const std::string& line) {
  if (diag_file_data.diag_file.empty()) return;
  std::ofstream out(diag_file_data.diag_file, std::ios::app);
  if (out) out << rtrim(line) << '\n';
}

void debug_dump() { call(flow_step_hooks.DEBUG_DUMP); }

// The run cannot go on: say when, and where the solution went wrong (the
// first cell whose level or velocity is not a number, else the cells of the
// largest level and speeds), in full-grid ids.
// What lies within two rings of cells of active cell `at`: the structures
// and open boundaries that hold a cell there (through the CELL_OWNER hook)
// and the dry cells of a wet/dry front, each once at its nearest distance.
std::string near_cell_report(int at) {
  const int n = grid_sizes.NCELLS;
  if (at < 1 || at > n) return "";
  auto full = [](int i) {
    return grid.CELL_ACT2FULL.size() >= static_cast<std::size_t>(i) && i >= 1 ? grid.CELL_ACT2FULL(i) : i;
  };
  constexpr int kRings = 2;
  std::vector<int> ring{at}, seen{at};
  std::vector<std::string> found;
  std::string front;
  auto away = [](int d) { return d == 0 ? std::string("at the cell") : std::to_string(d) + (d == 1 ? " cell away" : " cells away"); };
  for (int d = 0; d <= kRings && !ring.empty(); ++d) {
    std::vector<int> next;
    for (const int c : ring) {
      const std::string owner = flow_step_hooks.CELL_OWNER ? flow_step_hooks.CELL_OWNER(c) : std::string();
      if (!owner.empty()) {
        const std::string item = owner + " (cell " + std::to_string(full(c)) + ", ";
        bool dup = false;
        for (const auto& f : found) dup = dup || f.rfind(owner + " (", 0) == 0;
        if (!dup) found.push_back(item + away(d) + ")");
      } else if (front.empty() && flow.iwet(c) == 0) {
        front = "a wet/dry front (dry cell " + std::to_string(full(c)) + ", " + away(d) + ")";
      }
      for (int k = 1; k <= grid.ncface(c); ++k) {
        const int nb = grid.cell2cell(k, c);
        if (nb < 1 || nb > n || std::find(seen.begin(), seen.end(), nb) != seen.end()) continue;
        seen.push_back(nb);
        next.push_back(nb);
      }
    }
    ring.swap(next);
  }
  if (!front.empty()) found.push_back(front);
  if (found.empty()) return "  Near cell " + std::to_string(full(at)) + ": no structure, open boundary or dry cell";
  std::string line = "  Near cell " + std::to_string(full(at)) + ": ";
  for (std::size_t i = 0; i < found.size(); ++i) line += (i ? "; " : "") + found[i];
  return line;
}

[[noreturn]] void model_divergent() {
  const FLOW_STATE& f = flow;
  const FLOW_CLOCK& c = flow_clock;
  const int n = grid_sizes.NCELLS;
  auto full = [](int i) {
    return grid.CELL_ACT2FULL.size() >= static_cast<std::size_t>(i) && i >= 1 ? grid.CELL_ACT2FULL(i) : i;
  };
  std::string where;
  int at = 0;  // the active cell the report points to
  for (int i = 1; i <= n && where.empty(); ++i)
    if (!std::isfinite(f.p(i)) || !std::isfinite(f.u(i)) || !std::isfinite(f.v(i))) {
      where = "  First cell without a finite solution: " + std::to_string(full(i));
      at = i;
    }
  // A solve that fails leaves the fields at the last iterate: the cell whose
  // equation holds a coefficient or source that is not a number is where the
  // step went wrong (a forcing beyond reason shows there first).
  auto finite_at = [&](const Array1<float>& a, int i) {
    return a.size() < static_cast<std::size_t>(i) || std::isfinite(a(i));
  };
  for (int i = 1; i <= n && where.empty(); ++i) {
    bool ok = finite_at(f.su, i) && finite_at(f.sv, i) && finite_at(f.sp, i) &&
              finite_at(f.spu, i) && finite_at(f.spv, i);
    if (f.acoef.n2() >= static_cast<std::size_t>(i))
      for (std::size_t k = 1; k <= f.acoef.n1() && ok; ++k) ok = std::isfinite(f.acoef(k, i));
    if (!ok) {
      where = "  First cell whose momentum or continuity equation is not finite: " +
              std::to_string(full(i));
      at = i;
    }
  }
  if (where.empty()) {
    FLOW_STEP_STAT(0);
    const FLOW_STEP_MAXIMA& m = flow_step_maxima;
    where = "  Largest level " + free_real(static_cast<float>(LEVEL_OUT(m.p * flow_settings.gravinv))) +
            " m at cell " + std::to_string(m.cell_p) + ", largest u " + free_real(m.u) + " m/s at cell " +
            std::to_string(m.cell_u) + ", largest v " + free_real(m.v) + " m/s at cell " +
            std::to_string(m.cell_v);
    // The report points to the fastest wet cell.
    float fastest = -1.0f;
    for (int i = 1; i <= n; ++i) {
      if (f.iwet(i) != 1) continue;
      const float sp = std::max(std::fabs(f.u(i)), std::fabs(f.v(i)));
      if (sp > fastest) fastest = sp, at = i;
    }
  }
  DIAG_ERROR("Model is divergent",
             "  Step " + std::to_string(c.FLOW_STEP) + " at " + free_real(c.TIME_HOURS) + " hours",
             where, near_cell_report(at), "  Please check model setup and restart run");
}

void code_line(int code, int it, const std::vector<float>& values) {
  std::string s = fmt_I(code, 3) + " " + fmt_I(it, 5);
  for (float v : values) s += "   " + fmt_E(v, 12, 5);
  DIAG_MESSAGE(s);
}

}  // namespace

std::string flow_residual_line(int it) {
  const auto& r = solver.SOLVER_RESIDUALS;
  return " " + fmt_I(it, 8) + "   " + fmt_E(r[1], 12, 4) + "   " + fmt_E(r[2], 12, 4) + "   " +
         fmt_E(r[3], 12, 4);
}

// ---- the stopping rule of the outer iteration -----------------------------------
// One outer iteration solves U and V momentum with the current levels and
// then corrects levels, velocities and fluxes by the pressure correction.
// Its residuals (root mean square over the cells of each row's imbalance
// over its diagonal) are the change of the unknown that the equations still
// ask of a cell: m/s for U and V, kinematic pressure p (g times the level)
// for the pressure correction. The pressure correction's is judged as the
// solver computed it; those of U and V with the rows of thin water weighted
// by the depth their faces carry (flow_momentum_residuals). The rule, first
// match decides (flow_stop_rule):
//  1. failed, at any iteration, when a residual is beyond any flow the model
//     is made for (kDivergentResidual);
//  2. never ended within the first kIterationsBeforeJudging iterations;
//  3. debug mode only: failed when a residual stays above kDebugResidual or
//     the step's extremes pass the cards' VELOCITY_MAX or WSE_MAX;
//  4. failed when the residuals have grown against the step's norms (its
//     second iteration's residuals, taken no smaller than the cards'
//     targets) to kDivergentRatio times the cards' ratio limits while the
//     pressure correction is above its target (code 2);
//  5. at the iteration limit, failed when the residuals have not fallen by
//     the cards' ratio limits and the pressure correction is above its
//     maximum residual (code 4); accepted above its target (failed with a
//     fixed step) when they have not fallen by a
//     kSlowRatioShare-th of those ratios and it is above its target (12);
//  6. converged when every residual is at or below its card's minimum
//     residual (code 5);
//  7. converged when every residual is at or below its card's target and
//     the residuals reckoned for the state the step keeps are at or below
//     their rounding floors (code 14; flow_residual_floors,
//     momentum_residuals_ahead);
//  8. converged when every residual is at or below its card's target, the
//     U and V residuals have stopped falling (down by less than their
//     rounding floor since the last iteration, or up) and every residual is
//     near its floor: within the geometric mean of the floor and the card's
//     target (code 15);
//  9. at the iteration limit, failed when a residual is above its card's
//     maximum (code 8), accepted above its target (failed with a fixed
//     step) when above its target (code 13), else accepted;
// 10. past half the iteration limit, at every second iteration: converged
//     when no residual has risen and each has fallen by no more than its
//     card's minimum residual since the last such check (code 9);
// 11. otherwise the iterations go on.
// A step to be accepted above its targets (codes 12 and 13) is redone at
// half its length by FLOW_IMP while the halving helps (kCutGain), judged on
// the step's own attempts, and kept where it does not; a halving that fails
// takes the step back to the length at the limit, kept there.
namespace {

// Openings of overtopped dry cells within a step, each one more cell along
// the front: a flood rising over a plain at 0.3 m/s crosses nine 10 m cells
// in a 300 s step. The bound keeps a step from iterating without end.
constexpr int kOpenRounds = 20;
// Cells are opened within the iterations from the third on, once the first
// two have carried the step's new forcing through U, V and p: an opening
// then costs the iterations its new cells need, not a step's iterations
// again from the first (opened only once the iterations had settled, and
// the step iterated again from its first iteration, a river's sheet onto a
// dry flat that the front reopened step after step cost twice the outer
// iterations and the CPU of the same run with its fronts opened only at a
// step's start). After an opening the step does not end within kSettle
// iterations (the opened cells' rows, their faces' fluxes and the levels
// they correct pass through U, V and p in turn); its norms become at least
// the residuals of the two iterations after it (the water that fills the
// opened cells is a correction as large as the step's own), and its limit
// at least the cards' limit of iterations beyond it.
constexpr int kOpenFrom = 3;
constexpr int kSettle = 3;

// Above 5 the equations ask on average for a current of 5 m/s, or half a
// metre of level, of one iteration: no flow the model is made for lies
// there, and the iterations have left the step's solution.
constexpr float kDivergentResidual = 5.0f;
// The first iterations carry the step's new forcing, its wetting and drying
// and the boundaries' new values through U, V and p in turn: the residuals
// fall fast and unevenly and tell nothing yet of where they will settle,
// and the step's norms are taken only at the second.
constexpr int kIterationsBeforeJudging = 5;
// Residuals ten times the cards' ratio limit of the step's norms have grown
// by an order of magnitude within the step: the iterations move away from
// its solution.
constexpr float kDivergentRatio = 10.0f;
// At the iteration limit, residuals that still stand above a fifth of the
// cards' ratio limit of the norms have fallen too slowly for the step's
// length: the next step is shortened.
constexpr float kSlowRatioShare = 5.0f;
// Debug mode: after the first iterations no residual of a sound set-up
// stays above 0.1 m/s (or a centimetre of level).
constexpr float kDebugResidual = 0.1f;
// The norms are kept above 0 so that a residual of 0 divides to 0.
constexpr float kNormFloor = 1.0e-15f;
// Units in the last place of a field that its equations' residuals reach
// at best in 4-byte arithmetic: a cell's balance sums a handful of terms
// (one a face, the time and friction terms), each rounded to about one
// unit in the last place of the field it acts on.
constexpr double kResidualNoiseUlps = 8.0;

}  // namespace

// The residuals of 4-byte equations stop falling at a floor set by rounding:
// the terms of a cell's balance are summed to about one unit in the last
// place of the field they act on, so outer iterations past that point only
// stir the noise. A residual counts as converged at the largest of: the
// minimum residual of its card; the starting residual of the step (that of
// its first outer iteration: the old state in the new step's equations,
// before any iteration has reduced it; see flow_momentum_residuals for the
// rows of U and V that start elsewhere) reduced by the ratio of the minimum
// to the target residual (the same drop that the cards ask of a step that
// starts at the target); and a few units in the last place of the field's
// root-mean-square magnitude over the wet cells: the water-level pressure p
// for the pressure correction; for the two velocity components the current
// speed together with the velocity that one unit in the last place of p
// gives over a time step across a cell (p dt / cell size: the pressure
// gradient carries the rounding of p into the momentum balance). The sums
// run in fixed blocks, so the decision is the same at every thread count.
RESIDUAL_FLOORS flow_residual_floors() {
  const FLOW_SETTINGS& s = flow_settings;
  const FLOW_CLOCK& c = flow_clock;
  const FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  const float* p = &f.p(1);
  const float* u = &f.u(1);
  const float* v = &f.v(1);
  const int* wet = &f.iwet(1);
  const float* area = &grid.areap(1);
  const double dt = c.HYDRO_TIMESTEP;
  double p2 = 0.0, s2 = 0.0, nwet = 0.0;
  solver_sum3(n, p2, s2, nwet, [=](int i, double& a, double& b, double& c) {
    const double w = wet[i] == 1 ? 1.0 : 0.0;
    const double pi = p[i], dp = area[i] > 0.0f ? pi * dt / std::sqrt(double(area[i])) : 0.0;
    a += w * pi * pi;
    b += w * (static_cast<double>(u[i]) * u[i] + static_cast<double>(v[i]) * v[i] + dp * dp);
    c += w;
  });
  const double ulp = kResidualNoiseUlps * std::numeric_limits<float>::epsilon();
  const double pmag = nwet > 0.0 ? std::sqrt(p2 / nwet) : 0.0;
  const double smag = nwet > 0.0 ? std::sqrt(s2 / nwet) : 0.0;
  auto relative = [](float first, float min, float target) {
    return target > 0.0f ? first * (min / target) : 0.0f;
  };
  const std::array<float, 6>& first = flow_conv.RES_FIRST;
  RESIDUAL_FLOORS fl;
  fl.p = std::max({s.PRESSURE_MIN_RESIDUAL,
                   relative(first[1], s.PRESSURE_MIN_RESIDUAL, s.PRESSURE_TARGET_RESIDUAL),
                   static_cast<float>(ulp * pmag)});
  fl.vel = std::max({s.VELOCITY_MIN_RESIDUAL,
                     relative(std::max(first[2], first[3]), s.VELOCITY_MIN_RESIDUAL,
                              s.VELOCITY_TARGET_RESIDUAL),
                     static_cast<float>(ulp * smag)});
  return fl;
}

namespace {
// The rows of U and V as the convergence test weighs them: the depths as the
// cell's depth h is taken from the levels.
struct MomentumRows {
  int n = 0;
  float mind = 0.0f, gi = 0.0f;
  const float* p = nullptr;
  const float* zb = nullptr;
  const int* wet = nullptr;
  const int* nf = nullptr;
  const int* c2c = nullptr;
  long nmf = 0;
  float depth(int i) const { return p[i] * gi - zb[i]; }
  double weight(int i) const {
    if (wet[i] != 1) return 0.0;
    float d = depth(i);
    for (int k = 0; k < nf[i] && THIN_WATER(d, mind); ++k) {
      const int j = c2c[i * nmf + k] - 1;
      if (wet[j] == 1) d = std::max(d, j < n ? depth(j) : mind);
    }
    return THIN_WATER(d, mind) ? std::clamp(double(d) / mind, 0.0, 1.0) : 1.0;
  }
};

MomentumRows momentum_rows() {
  MomentumRows m;
  m.n = grid_sizes.NCELLS;
  m.mind = flow_settings.MIN_DEPTH;
  m.gi = flow_settings.gravinv;
  m.p = &flow.p(1);
  m.zb = &grid.zb(1);
  m.wet = &flow.iwet(1);
  m.nf = grid.ncface.data();
  m.c2c = grid.cell2cell.data();
  m.nmf = grid_sizes.NMAXFACES;
  return m;
}

// The U and V residuals that the state leaving this iteration is reckoned
// to have: each row's residual reduced by the ratio at which that row's own
// residual has contracted, the larger of its last two ratios (a row that
// fell sharply after a slow fall is credited only with the slow one; one
// that did not fall, with nothing). In water no deeper than the minimum
// depth a row whose residual has changed sign in either of the last two
// iterations is credited with nothing: there each iteration overshoots the
// velocity of the last (the residuals alternate and shrink by only about a
// half an iteration on a wetting floodplain), and such films must meet the
// test by their own residual, or the step ends with shoreline velocities
// that send the next steps' wetting another way. Nothing is credited in the
// first two iterations of a step (ru and rv, this iteration's weighted
// residuals, stand). The rows are reckoned in the pass of
// flow_momentum_residuals over them (row_ahead).
inline float row_ahead(float r, float r1, float r2, bool thin) {
  if (thin && !(r * r1 > 0.0f && r1 * r2 > 0.0f)) return r;
  const float q1 = std::fabs(r) < std::fabs(r1) ? std::fabs(r / r1) : 1.0f;
  const float q2 = std::fabs(r1) < std::fabs(r2) ? std::fabs(r1 / r2) : 1.0f;
  return r * std::max(q1, q2);
}

std::array<float, 2> momentum_residuals_ahead(float ru, float rv) {
  const FLOW_CONV_DATA& cd = flow_conv;
  if (!cd.ahead_kept) return {ru, rv};
  return cd.res_ahead;
}
}  // namespace

// A wet cell whose water is no deeper than the minimum depth carries no
// velocity of its own out of the step: at its end the cell takes the
// velocity of the water flowing in, or none (VELFACE_ETA). Its momentum row
// is solved with the others, but where the water is that thin the bed
// friction far outweighs the water's inertia and the outer iterations close
// in on its velocity slowly, by a factor of about 0.45 an iteration with the
// sign flipping each time; late in a step the U and V residuals of a
// floodplain or of tidal flats lie almost wholly in rows of water a few
// millimetres deep. What such a velocity does within the step is move water
// through the cell's faces, at the depth of those faces: a face between two
// cells of thin water is as deep as the deeper of them (in minimum depths),
// a face to deeper water is at least the minimum depth deep (the face depths
// of FLOW_GRAD_INTERP_STEP). The square of a row's residual therefore counts
// with the weight of the deepest water among the cell and its wet
// neighbours over the minimum depth (an open-boundary ghost counting as the
// minimum depth), at most 1 and none where all of it lies at or below the
// bed: a film on a floodplain does not hold a step that the water around it
// has finished, while thin water at the edge of deep water, which the deep
// side's face depth drains or fills, is held to the same test as that water.
// The sums run over all cells, as the solver's do (the same scale), in fixed
// blocks: the same at every thread count.
//
// The step's starting U and V residuals (the base of the drop that
// FLOW_CONV_CHECK asks of a step) are those of the old state in the new
// equations, row by row where the old state is the row's own: a cell that
// ended the last step no deeper than the minimum depth left it with the
// velocity of its inflow or none, and a cell that has just wetted starts
// from its neighbours' velocity, neither the one its momentum row balances.
// Their first residuals hold mostly that (on a wetting floodplain thirty
// times and more the whole second residual): the drop measured from them
// ends the step while the films still move at velocities the step has not
// found. Such rows count in the starting residual with their second
// iteration's residual, the first that measures their own balance; the
// others with their first.
void flow_momentum_residuals() {
  const FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  FLOW_CONV_DATA& cd = flow_conv;
  cd.rows_kept = false;
  cd.ahead_kept = false;
  if (n <= 0 || f.RESID_U.size() < static_cast<std::size_t>(n) ||
      f.RESID_V.size() < static_cast<std::size_t>(n))
    return;
  const MomentumRows m = momentum_rows();
  const float* ru = &f.RESID_U(1);
  const float* rv = &f.RESID_V(1);
  // The rows' residuals of this and the last two iterations, for the test of
  // the state the step keeps (momentum_residuals_ahead), reckoned in the
  // same pass once three are held.
  const int it = flow_clock.FLOW_ITER;
  for (auto* h : {&cd.row_u, &cd.row_v}) {
    std::swap((*h)[2], (*h)[1]);
    std::swap((*h)[1], (*h)[0]);
    (*h)[0].resize(static_cast<std::size_t>(n));
  }
  cd.rows_held = it == 1 ? 1 : std::min(cd.rows_held + 1, 3);
  bool ahead = cd.rows_held >= 3;
  for (const auto* h : {&cd.row_u, &cd.row_v})
    for (const std::vector<float>& a : *h) ahead = ahead && a.size() == static_cast<std::size_t>(n);
  float* u0 = cd.row_u[0].data();
  float* v0 = cd.row_v[0].data();
  double su = 0.0, sv = 0.0, au = 0.0, av = 0.0;
  if (ahead) {
    const float* u1 = cd.row_u[1].data();
    const float* u2 = cd.row_u[2].data();
    const float* v1 = cd.row_v[1].data();
    const float* v2 = cd.row_v[2].data();
    solver_sum4(n, su, sv, au, av, [=](int i, double& a, double& b, double& c, double& d) {
      const double w = m.weight(i);
      const bool thin = THIN_WATER(m.depth(i), m.mind);
      u0[i] = ru[i];
      v0[i] = rv[i];
      a += w * ru[i] * ru[i];
      b += w * rv[i] * rv[i];
      // The weight as a row keeps it, in 4 bytes.
      const double wk = static_cast<float>(w);
      const double xu = row_ahead(ru[i], u1[i], u2[i], thin), xv = row_ahead(rv[i], v1[i], v2[i], thin);
      c += wk * xu * xu;
      d += wk * xv * xv;
    });
  } else if ((it == 1 || it == 2) && f.h1.size() >= static_cast<std::size_t>(n)) {
    // The rows that start from their own state count in the step's starting
    // residual at the first iteration, the others at the second.
    const float* h1 = &f.h1(1);
    const bool own = it == 1;
    solver_sum4(n, su, sv, au, av, [=](int i, double& a, double& b, double& c, double& d) {
      const double w = m.weight(i);
      u0[i] = ru[i];
      v0[i] = rv[i];
      a += w * ru[i] * ru[i];
      b += w * rv[i] * rv[i];
      const double s = (m.wet[i] == 1 && !THIN_WATER(h1[i], m.mind)) == own ? w : 0.0;
      c += s * ru[i] * ru[i];
      d += s * rv[i] * rv[i];
    });
    if (own) {
      cd.start_u2 = au;
      cd.start_v2 = av;
    } else {
      cd.RES_FIRST[2] = static_cast<float>(std::sqrt((cd.start_u2 + au) / n));
      cd.RES_FIRST[3] = static_cast<float>(std::sqrt((cd.start_v2 + av) / n));
    }
    au = av = 0.0;
  } else {
    solver_sum2(n, su, sv, [=](int i, double& a, double& b) {
      const double w = m.weight(i);
      u0[i] = ru[i];
      v0[i] = rv[i];
      a += w * ru[i] * ru[i];
      b += w * rv[i] * rv[i];
    });
  }
  cd.res_uv = {static_cast<float>(std::sqrt(su / n)), static_cast<float>(std::sqrt(sv / n))};
  cd.ahead_kept = ahead;
  cd.res_ahead = {static_cast<float>(std::sqrt(au / n)), static_cast<float>(std::sqrt(av / n))};
  cd.rows_kept = true;
}

FLOW_STOP_DECISION flow_stop_rule(const FLOW_STOP_FIGURES& f, const FLOW_SETTINGS& s) {
  FLOW_STOP_DECISION d;
  const int it = f.it, itmax = f.limit > 0 ? f.limit : s.HYDRO_MAX_ITERATIONS;
  const float rp = f.rp, rvel = std::max(f.ru, f.rv), rmax = std::max(rp, rvel);
  auto decide = [&d](int status, int code, std::initializer_list<float> values) {
    d.status = status;
    d.code = code;
    for (float v : values) d.values[static_cast<std::size_t>(d.nvalues++)] = v;
    return d;
  };
  if (rmax > kDivergentResidual) return decide(0, 0, {});
  if (it <= kIterationsBeforeJudging) return decide(1, 0, {});
  if (const FLOW_STEP_MAXIMA* m = f.extremes) {
    // The limit is a level above the user's datum, as the card gives it; the
    // largest level is held above the run's reference height.
    const double level = static_cast<double>(m->p) + static_cast<double>(s.GRAVITY) * level_datum.z;
    if (rmax > kDebugResidual || std::fabs(m->u) > s.VELOCITY_MAX ||
        std::fabs(m->v) > s.VELOCITY_MAX || std::fabs(level) > s.WSE_MAX)
      return decide(0, 0, {});
  }
  d.ratio_p = rp / f.norm_p;
  d.ratio_v = std::max(f.ru / f.norm_u, f.rv / f.norm_v);
  const float RP = d.ratio_p, RV = d.ratio_v;
  const float limit_p = s.PRESSURE_RATIO_LIMIT, limit_v = s.VELOCITY_RATIO_LIMIT;
  // Growth towards divergence is measured from norms no smaller than the
  // cards' targets. A short step's norms shrink with its length (it moves
  // the levels and currents little), while what a wet/dry front stirs in the
  // cells beside it does not: measured from the norms alone, a residual of a
  // few targets beside the front of a river rising over a mesh's banks read
  // as growth by an order of magnitude at 37.5 s and shorter steps, each
  // failed step was cut again to norms smaller still, and the run was
  // stopped as divergent at 2.3 s steps of a 300 s base.
  const float GP = rp / std::max(f.norm_p, s.PRESSURE_TARGET_RESIDUAL);
  const float GV = std::max(f.ru / std::max(f.norm_u, s.VELOCITY_TARGET_RESIDUAL),
                            f.rv / std::max(f.norm_v, s.VELOCITY_TARGET_RESIDUAL));
  if ((GP >= kDivergentRatio * limit_p || GV >= kDivergentRatio * limit_v) && rp > s.PRESSURE_TARGET_RESIDUAL)
    return decide(0, 2, {RP, RV, rp});
  const int reduce = s.VARIABLE_TIMESTEP ? 3 : 0;
  if (it == itmax) {
    if ((RP >= limit_p || RV >= limit_v) && rp > s.PRESSURE_MAX_RESIDUAL)
      return decide(0, 4, {RP, RV, rp});
    if ((RP >= limit_p / kSlowRatioShare || RV >= limit_v / kSlowRatioShare) &&
        rp > s.PRESSURE_TARGET_RESIDUAL)
      return decide(reduce, 12, {RP, RV, rp});
  }
  if (it <= f.settled_after) return decide(1, 0, {});
  if (rp <= s.PRESSURE_MIN_RESIDUAL && rvel <= s.VELOCITY_MIN_RESIDUAL)
    return decide(2, 5, {rp, rvel});
  const RESIDUAL_FLOORS& fl = f.floors;
  if (rp <= s.PRESSURE_TARGET_RESIDUAL && rvel <= s.VELOCITY_TARGET_RESIDUAL &&
      f.kept_p <= fl.p && f.kept_u <= fl.vel && f.kept_v <= fl.vel)
    return decide(2, 14, {rp, rvel, fl.p, fl.vel});
  // Momentum residuals that have stopped falling near their floors: the
  // iterations only stir the rounding noise of the fields (on a beach under
  // waves many steps would otherwise run to the iteration limit). Near is
  // within the geometric
  // mean of the floor and the card's target (a residual that stalls farther
  // up goes on to the iteration limit); the pressure correction is held to
  // its own such bound.
  if (rp <= s.PRESSURE_TARGET_RESIDUAL && rvel <= s.VELOCITY_TARGET_RESIDUAL) {
    const float near_p = std::sqrt(fl.p * s.PRESSURE_TARGET_RESIDUAL);
    const float near_v = std::sqrt(fl.vel * s.VELOCITY_TARGET_RESIDUAL);
    const bool stalled = f.ru >= f.last_u - fl.vel && f.rv >= f.last_v - fl.vel;
    if (stalled && rp <= near_p && rvel <= near_v) return decide(2, 15, {rp, rvel, fl.p, fl.vel});
  }
  if (it == itmax) {
    if (rp > s.PRESSURE_MAX_RESIDUAL || rvel > s.VELOCITY_MAX_RESIDUAL)
      return decide(0, 8, {rp, rvel});
    if (rp > s.PRESSURE_TARGET_RESIDUAL || rvel > s.VELOCITY_TARGET_RESIDUAL)
      return decide(reduce, 13, {RP, RV, rp, rvel});
  }
  // Late in a step (past half the limit, checked every second iteration so
  // that the alternation of thin-water rows cancels), residuals that fall by
  // no more than the cards' minimum residuals over two iterations will not
  // reach the floors before the limit: the step ends where it stands.
  if (!f.drop_test || it <= itmax / 2 || it % 2 == 1) return decide(1, 0, {});
  const float drop_p = f.prev_p - rp, drop_v = std::max(f.prev_u, f.prev_v) - rvel;
  if (drop_p < 0.0f || drop_v < 0.0f) return decide(1, 0, {});
  if (drop_p <= s.PRESSURE_MIN_RESIDUAL && drop_v <= s.VELOCITY_MIN_RESIDUAL)
    return decide(2, 9, {drop_p, drop_v, rp, rvel});
  d.take_prev = true;
  return decide(1, 0, {});
}

namespace {
// The water of the step as its levels and face fluxes hold it: the change of
// storage (from the levels, the solid part of rubble mounds left out), the
// net efflux through all faces (the faces between cells cancel, those to the
// open boundaries remain), the gross exchange through the open boundaries,
// and the gross change of storage of the cells, each in m^3 over the step.
struct STEP_WATER {
  double storage = 0.0, efflux = 0.0, exchange = 0.0, moved = 0.0, rounding = 0.0;
};

// A depth of water below which a step's balance is not judged: a
// tenth of a millimetre over the wet cells, below any level a user
// reads, far above the rounding of a step's fluxes.
constexpr double kWaterFloor = 1.0e-4;

STEP_WATER step_water() {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const FLOW_CLOCK& c = flow_clock;
  const int n = grid_sizes.NCELLS;
  const double dt = c.HYDRO_TIMESTEP;
  const bool three = c.TIME_ORDER == 2 && f.h2.size() == f.h1.size() && !f.h2.empty();
  const double gi = 1.0 / static_cast<double>(flow_settings.GRAVITY);
  const double tn = c.TIME_COEF_NEW, to = c.TIME_COEF_OLD, too = c.TIME_COEF_OLDER;
  STEP_WATER w;
  for (int i = 1; i <= n; ++i) {
    const double A = g.areap(i);
    const double ds = three ? A * gi * (tn * FLOW_P8(f.p, f.p8, i) - to * FLOW_P8(f.p1, f.p81, i) + too * f.p2(i))
                            : A * gi * FLOW_P_CHANGE(i);
    w.storage += ds;
    w.moved += std::fabs(ds);
    // Each level is held to a unit in its last place; a wet cell's water to
    // a tenth of a millimetre (kWaterFloor) besides.
    w.rounding += A * gi * (std::fabs(f.p(i)) + std::fabs(f.p1(i))) * std::numeric_limits<float>::epsilon();
    if (f.iwet(i) == 1) w.rounding += A * kWaterFloor;
    double q = 0.0;
    for (int k = 1; k <= g.ncface(i); ++k) {
      q += f.flux(k, i);
      if (g.cell2cell(k, i) > n) w.exchange += dt * std::fabs(static_cast<double>(f.flux(k, i)));
    }
    w.efflux += dt * q;
  }
  // Rubble mounds hold water in their pores only.
  if (flow_step_hooks.STRUCT_SOLID_STORAGE) w.storage -= flow_step_hooks.STRUCT_SOLID_STORAGE();
  w.moved += w.exchange;
  return w;
}

// A step closes its water balance when its storage change and its net
// efflux cancel to a hundredth of the water it moved (the cells' gross
// change of storage and the exchange through the open boundaries), or to
// the rounding of its levels and a tenth of a millimetre of its water. A
// step whose pressure residual has stopped falling may be far from that:
// its rows' imbalances, each over a large diagonal at a long step, look
// small while a river's whole inflow is missing.
constexpr double kWaterShare = 1.0e-2;

double step_water_missing() {
  const STEP_WATER w = step_water();
  const double miss = w.storage + w.efflux;
  return std::fabs(miss) <= kWaterShare * w.moved + w.rounding ? 0.0 : -miss;
}
}  // namespace

void FLOW_CONV_CHECK() {
  FLOW_CLOCK& c = flow_clock;
  FLOW_CONV_DATA& d = flow_conv;
  const FLOW_SETTINGS& s = flow_settings;
  const int it = c.FLOW_ITER;
  // The residuals judged: the pressure correction's as the solver computed
  // it; U and V weighted for thin water where flow_momentum_residuals has
  // reckoned them this iteration, else the solver's.
  std::array<float, 6> r = solver.SOLVER_RESIDUALS;
  const bool rows_kept = d.rows_kept;
  d.rows_kept = false;
  if (rows_kept) r[2] = d.res_uv[0], r[3] = d.res_uv[1];
  const std::array<float, 6> last = d.RES_LAST, last2 = d.RES_LAST2;
  d.RES_LAST2 = d.RES_LAST;
  d.RES_LAST = r;
  if (it == 1) d.RES_FIRST = r;
  // The norms of a step are those of its second iteration.
  if (it == 1 || it == 2) {
    for (int e = 1; e <= 3; ++e) c.RES_NORM[e] = std::max(r[e], kNormFloor);
    d.RES_PREV = c.RES_NORM;
  } else if (d.norms_from > 0 && (it == d.norms_from + 1 || it == d.norms_from + 2)) {
    for (int e = 1; e <= 3; ++e) c.RES_NORM[e] = std::max(c.RES_NORM[e], r[e]);
    d.RES_PREV = c.RES_NORM;
  }

  FLOW_STOP_FIGURES f;
  f.it = it;
  f.rp = r[1], f.ru = r[2], f.rv = r[3];
  f.norm_p = c.RES_NORM[1], f.norm_u = c.RES_NORM[2], f.norm_v = c.RES_NORM[3];
  f.extremes = diag_settings.debug_mode ? &flow_step_maxima : nullptr;
  f.drop_test = d.end_slow_steps;
  f.limit = d.iteration_limit > 0 ? d.iteration_limit : s.HYDRO_MAX_ITERATIONS;
  f.settled_after = d.settled_after;
  f.prev_p = d.RES_PREV[1], f.prev_u = d.RES_PREV[2], f.prev_v = d.RES_PREV[3];
  // The floors and the kept state's residuals take a pass over the cells:
  // reckoned only where the rule asks for them.
  if (it > kIterationsBeforeJudging && f.rp <= s.PRESSURE_TARGET_RESIDUAL &&
      std::max(f.ru, f.rv) <= s.VELOCITY_TARGET_RESIDUAL) {
    f.floors = flow_residual_floors();
    // The residuals of an iteration are those of the state that entered it
    // (the equations' imbalance before its solves); the step keeps the
    // state that left it, which the iteration has brought closer by the
    // ratio at which the residuals contract. For U and V that is reckoned
    // row by row (momentum_residuals_ahead); for the pressure correction,
    // whose residual is the mass imbalance of the whole predicted field, as
    // the larger of its last two ratios (at most 1), so a residual that
    // falls unevenly is credited only with its slower fall.
    if (d.end_stalled_steps) f.last_u = last[2], f.last_v = last[3];
    f.kept_p = f.rp, f.kept_u = f.ru, f.kept_v = f.rv;
    if (d.judge_kept_state) {
      const float r1 = last[1], r2 = last2[1];
      const float q1 = r1 > 0.0f ? f.rp / r1 : 1.0f, q2 = r2 > 0.0f ? r1 / r2 : 1.0f;
      f.kept_p = f.rp * std::min(1.0f, std::max(q1, q2));
      if (rows_kept) {
        const std::array<float, 2> kept_uv = momentum_residuals_ahead(f.ru, f.rv);
        f.kept_u = kept_uv[0], f.kept_v = kept_uv[1];
      }
    }
  }
  const FLOW_STOP_DECISION dec = flow_stop_rule(f, s);
  if (dec.take_prev) d.RES_PREV = r;
  // A step that ends, converged or at the iteration limit, with its water
  // balance not closed is counted with the steps at the limit and named in
  // a warning with the water it misses (FLOW_IMP).
  d.water_missing = 0.0;
  if (dec.status == 2 || (it >= f.limit && dec.status != 0)) d.water_missing = step_water_missing();
  c.FLOW_STATUS = dec.status;
  d.last_code = dec.code;
  d.RES_RATIO_P = dec.ratio_p, d.RES_RATIO_V = dec.ratio_v;
  if (dec.code != 0 && diag_settings.debug_mode)
    code_line(dec.code, it, {dec.values.begin(), dec.values.begin() + dec.nvalues});
}

// ---- step reduction --------------------------------------------------------------
// The step's length: step_control.cpp.
void FLOW_DIVERGENT_STOP() {
  debug_dump();
  model_divergent();
}

namespace {
// How many times the residuals an iteration left stand above their cards'
// targets (the largest of p, U and V).
float target_excess(const std::array<float, 6>& r, const FLOW_SETTINGS& s) {
  return std::max(r[1] / std::max(s.PRESSURE_TARGET_RESIDUAL, kNormFloor),
                  std::max(r[2], r[3]) / std::max(s.VELOCITY_TARGET_RESIDUAL, kNormFloor));
}
}  // namespace

namespace {
// The fields the outer iterations carry on from their last values, each with
// the copy of the step's start (FLOW_STATE): the gradients, face levels and
// face depths, which the friction and the viscosity read, and the
// viscosities.
template <class F>
void carried_faces(F&& each) {
  FLOW_STATE& f = flow;
  each(f.dux, f.dux1), each(f.duy, f.duy1), each(f.dvx, f.dvx1), each(f.dvy, f.dvy1);
  each(f.dpx, f.dpx1), each(f.dpy, f.dpy1);
  each(f.ddcoefx, f.ddcoefx1), each(f.ddcoefy, f.ddcoefy1);
  each(f.duhatx, f.duhatx1), each(f.duhaty, f.duhaty1), each(f.dvhatx, f.dvhatx1), each(f.dvhaty, f.dvhaty1);
  each(f.pk, f.pk1), each(f.hk, f.hk1);
}
template <class F>
void carried_viscosities(F&& each) {
  FLOW_STATE& f = flow;
  each(f.vis, f.vis1), each(f.visk, f.visk1), each(f.viskflow, f.viskflow1);
}

std::size_t values_of(const Array1<float>& a) { return a.size(); }
std::size_t values_of(const Array2<float>& a) { return a.n1() * a.n2(); }

// A field of another extent (an array the settings leave empty) is left.
template <class A>
void copy_field(const A& from, A& to) {
  const std::size_t n = values_of(from);
  if (n == 0 || n != values_of(to)) return;
  const float* src = from.data();
  float* dst = to.data();
  const long m = static_cast<long>(n);
  PARALLEL_REGION(m >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (long i = 0; i < m; ++i) dst[i] = src[i];
  });
}

// Keeps the carried fields as the step starts, once a step.
void keep_step_start() {
  auto keep = [](const auto& now, auto& start) { copy_field(now, start); };
  carried_faces(keep);
  carried_viscosities(keep);
}
}  // namespace

void FLOW_RESTORE_STEP_START() {
  FLOW_STATE& f = flow;
  // The bed may be put back with the rest (SED_RESTORE): what the passes
  // kept of the attempt is of another bed.
  ++flow_step_work.step_epoch;
  const int nd = grid_sizes.NCELLS_D;
  const int nf = grid_sizes.NMAXFACES;
  PARALLEL_REGION(nd >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nd; ++i) {
      f.u(i) = f.u1(i);
      f.v(i) = f.v1(i);
      f.p(i) = f.p1(i);
      if (!f.p8.empty()) f.p8(i) = f.p81(i);
      f.h(i) = f.h1(i);
      f.iwet(i) = f.iwet1(i);
      for (int k = 1; k <= nf; ++k) f.flux(k, i) = f.flux1(k, i);
      f.pp(i) = 0.0f;
      f.dppx(i) = 0.0f;
      f.dppy(i) = 0.0f;
    }
  });
  call(flow_step_hooks.SED_RESTORE);
  call(flow_step_hooks.SAL_RESTORE);
  FLOW_WETDRY(0);
  // The gradient operator follows the restored wet flags.
  DER_REFRESH(f.iwet);
  call(flow_step_hooks.BOUND_FLUX_FACES);
  // The discharges the pass above moved on from the failed attempt's are
  // those the step started from.
  call(flow_hooks.STRUCT_STEP_RESTORE);
  FLOW_GRAD_INTERP_STEP(false);
  // The gradients, face levels and face depths the pass above formed again
  // from the failed attempt's last values are those the step started from;
  // so are the viscosities after their pass (a cell it does not reach keeps
  // its last value).
  auto restore = [](auto& now, const auto& start) { copy_field(start, now); };
  carried_faces(restore);
  FRIC_EVAL();
  FLOW_EDDYVIS();
  carried_viscosities(restore);
}

// ---- the step ---------------------------------------------------------------------
namespace {
// Whether the wet flags of the step differ from those of the last step, which
// its face levels, level gradients and face depths were formed with. Taken
// as the last step left them, the face to a cell opened at the step's start
// was still closed: the wet neighbour's face level there was its own and
// its momentum felt no fall towards the cell, while the face's flux took
// the whole fall between the two levels, and the correction that took that
// flux back moved the neighbour's velocity by as much away from the cell.
// On the sill basins' irregular triangle mesh at 450 s steps a wet triangle
// beside reopened ones at x = 52 m took 12 m/s in 12 cm of water in the
// first iteration, and the step's next iterations swung about it.
bool wet_flags_moved() {
  const FLOW_STATE& f = flow;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  if (f.iwet1.size() < nd || f.iwet.size() < nd) return false;
  return !std::equal(f.iwet.data(), f.iwet.data() + nd, f.iwet1.data());
}
}  // namespace

void FLOW_IMP() {
  FLOW_CLOCK& c = flow_clock;
  FLOW_STATE& f = flow;
  const FLOW_SETTINGS& s = flow_settings;
  const FLOW_STEP_HOOKS& hk = flow_step_hooks;
  const bool debug = diag_settings.debug_mode;
  const int every = std::max(s.ITER_PRINT_INTERVAL, 1);
  FLOW_STEP_WORK_INIT();
  // The cells' face counts stand through the step: the passes of its outer
  // iterations ask for their shape once (cleared again however the step is
  // left).
  struct FacesFillKept {
    FacesFillKept() {
      flow_step_work.faces_fill = FLOW_FACES_FILL_ARRAYS() ? 1 : 0;
      ++flow_step_work.step_epoch;
    }
    ~FacesFillKept() { flow_step_work.faces_fill = -1; }
    FacesFillKept(const FacesFillKept&) = delete;
    FacesFillKept& operator=(const FacesFillKept&) = delete;
  } const faces_fill_kept;

  SOLVER_NEW_STEP();
  keep_step_start();
  call(flow_hooks.STRUCT_STEP_KEEP);
  // The step is taken again at its length with the front held where it
  // stood at the start (no cells opened within it).
  bool held = false;
  // The step's length is judged on its own attempts (step_control.cpp).
  STEP_CONTROL_BEGIN();
  for (;;) {  // a failed step is redone here with a shorter step
    call(hk.BOUND_EVAL);
    FLOW_WETDRY(0);
    DER_REFRESH(f.iwet);
    FLOW_PP_BASINS();
    if (flow_waves_present()) call(hk.WAVE_WETDRY);
    // The face levels, level gradients and face depths the first iteration
    // drives the momentum with were formed with the wet cells of the last
    // step: where the step opened or dried a cell they are formed again.
    if (wet_flags_moved()) {
      c.FLOW_ITER = 1;
      FLOW_GRAD_INTERP_STEP(true);
    }
    call(hk.MET_EVAL);
    DIAG_MESSAGE("",
                 "ntime=" + fmt_I(c.FLOW_STEP, 8) + ",  dt=" + fmt_F(c.HYDRO_TIMESTEP, 8, 3) +
                     ", time=" + fmt_E(c.TIME_SEC, 12, 5),
                 " Flow: iter    p_res          U_res          V_res");
    FLOW_SRCSNK_STATIC();
    FLOW_NEWLY_WET_INERTIA();
    c.FLOW_ITER = 1;
    c.FLOW_STATUS = 1;
    bool redo = false;
    // How the attempt ended where it is not kept as it stands, and its
    // residuals' excess over their targets at the limit.
    ATTEMPT_END end = ATTEMPT_END::grew;
    float excess = 0.0f;
    int last_it = 0;
    int rounds = 0;  // openings of cells within the step
    // Cells opened within the step join the iterations where they stand
    // (kOpenFrom, kSettle).
    FLOW_CONV_DATA& cd = flow_conv;
    cd.iteration_limit = s.HYDRO_MAX_ITERATIONS;
    cd.settled_after = 0;
    cd.norms_from = 0;
    for (int it = 1; it <= cd.iteration_limit; ++it) {
      c.FLOW_ITER = it;
      last_it = it;
      call(hk.BOUND_FLUX_DISTRIB);
      call(hk.WIND_LAGRANGIAN_UPDATE);
      COEFFSOURCESINK_UV(s.ADVECTION_SCHEME_CODE);
      FLOW_DEFCOR_UV(s.ADVECTION_SCHEME_CODE);
      if (s.CROSS_DIFFUSION) FLOW_CROSSDIFF();
      BOUND_UV();
      if (debug) FLOW_DRY_COEF_CHECK();

      bool solved = true;
      SOLVE(f.acoef, f.su, f.spu, f.RESID_U, f.u, 2, f.iwet);
      solved = solver.FLOW_STATUS != 0;
      if (solved) {
        SOLVE(f.acoef, f.sv, f.spv, f.RESID_V, f.v, 3, f.iwet);
        solved = solver.FLOW_STATUS != 0;
      }
      if (solved) {
        flow_momentum_residuals();
        COEFSOURCESINK_PP();
        BOUND_PP();
        if (debug) FLOW_NAN_CHECK(1);
        SOLVE(f.acoef, f.su, f.sp, f.RESID_P, f.pp, 1, f.iwet);
        solved = solver.FLOW_STATUS != 0;
        if (solved) FLOW_PP_BASIN_BALANCE();
        if (solved && FLOW_PP_SKEW_RESOLVE()) solved = solver.FLOW_STATUS != 0;
      }
      if (!solved) {
        c.FLOW_STATUS = 0;
        if (s.VARIABLE_TIMESTEP || (rounds > 0 && !held)) {
          redo = true;
          break;
        }
        if (it % every != 0) DIAG_MESSAGE(flow_residual_line(it));
        FLOW_STEP_STAT(1);
        debug_dump();
        model_divergent();
      }
      PVFC();
      FLOW_GRAD_INTERP_STEP(true);
      call(hk.BOUND_FLUX_DISTRIB);
      call(hk.BOUND_FLUX_FACES);
      FRIC_EVAL();
      FLOW_EDDYVIS();
      if (debug) FLOW_STEP_STAT(0);
      if (it == 2) screen_line(flow_residual_line(1));
      if (it % every == 0) screen_line(flow_residual_line(it));
      FLOW_CONV_CHECK();
      // Dry land under a wet neighbour's level would hold the flood to a
      // cell a step: from the kOpenFrom-th iteration on the overtopped cells
      // are opened, one more cell along the front at each opening, and the
      // iterations go on from where they stand.
      if (c.FLOW_STATUS != 0 && it >= kOpenFrom && !held && rounds < kOpenRounds &&
          FLOW_OPEN_HELD_CELLS(rounds + 1) > 0) {
        ++rounds;
        DER_REFRESH(f.iwet);
        FLOW_PP_BASINS();
        if (flow_waves_present()) call(hk.WAVE_WETDRY);
        FLOW_GRAD_INTERP_STEP(true);
        call(hk.BOUND_FLUX_FACES);
        FRIC_EVAL();
        FLOW_EDDYVIS();
        cd.water_missing = 0.0;
        c.FLOW_STATUS = 1;
        cd.settled_after = it + kSettle;
        cd.norms_from = it;
        cd.iteration_limit = std::max(cd.iteration_limit, it + s.HYDRO_MAX_ITERATIONS);
        continue;
      }
      const int st = c.FLOW_STATUS;
      if (st == 2) {
        cd.limit_excess = FLOW_CONV_DATA::kNoLimitExcess;
        if (it % every != 0 && !debug) screen_line(flow_residual_line(it));
        diag_file_line(flow_residual_line(it));
        break;
      }
      if (st == 0) {
        if (it % every != 0) screen_line(flow_residual_line(it));
        diag_file_line(flow_residual_line(it));
        FLOW_STEP_STAT(1);
        debug_dump();
        if (!s.VARIABLE_TIMESTEP && !(rounds > 0 && !held)) model_divergent();
        // Failed at the limit (residuals that have not fallen by their
        // ratio limits, or above a card's maximum) is an attempt at the
        // limit; failed before it, the iterations grew away.
        if (cd.last_code == 4 || cd.last_code == 8) {
          end = ATTEMPT_END::failed_at_limit;
          excess = target_excess(cd.RES_LAST, s);
        }
        redo = true;
        break;
      }
      if (it == cd.iteration_limit) {
        if (it % every != 0) screen_line(flow_residual_line(it));
        diag_file_line(flow_residual_line(it));
        // Residuals still above their targets at the limit: the step's
        // equations are not solved; the step control says whether it is
        // taken again shorter or kept.
        if (st == 3) {
          end = ATTEMPT_END::at_limit;
          excess = target_excess(cd.RES_LAST, s);
          redo = true;
          break;
        }
        c.FLOW_ITER = it + 1;
        ++flow_conv.steps_at_cap;
        flow_conv.time_at_cap += c.DT_CUR;
      }
    }
    if (redo && c.FLOW_STATUS == 0 && rounds > 0 && !held && !(s.VARIABLE_TIMESTEP && STEP_SHORTER_LEFT())) {
      // The iterations failed once cells had been opened within the step
      // (dry land beside a deep pile of water, a dam break within the
      // step) and no shorter step is left (a fixed step, or the cuts at
      // their shortest): the step is taken again at its length, its front
      // held as it stood at the start, as the step settled before it opened
      // them. Held at any length, a long step piled the water it brought
      // into the cells at its front: a river of 1 m^3/s onto the dry top
      // step of a cascade on an irregular mesh held the whole 3600 s of its
      // water in the four triangles along its side, 4.1 to 5.9 m deep, and
      // the next step, opening the dry cells beside them, corrected their
      // levels by metres in its first iteration at every cut down to 3.5 s
      // ("Model is divergent" at 1.0 h). Redone shorter, as any failed step,
      // the step brings less water to its front and opens it in smaller
      // steps.
      SOLVER_FORGET_FACTORS();
      FLOW_RESTORE_STEP_START();
      held = true;
      ++flow_conv.steps_held;
      continue;
    }
    if (redo) {
      const STEP_NEXT next = STEP_CONTROL_JUDGE(end, excess);
      if (next != STEP_NEXT::keep) {
        if (c.FLOW_STATUS == 3) FLOW_STEP_STAT(1);
        STEP_CONTROL_TAKE(next);
        held = false;
        continue;
      }
      // Kept at the limit above its targets: counted, and the run goes on.
      c.FLOW_STATUS = 1;
      ++cd.steps_above_targets;
      c.FLOW_ITER = last_it + 1;
      ++flow_conv.steps_at_cap;
      flow_conv.time_at_cap += c.DT_CUR;
    }
    break;
  }
  STEP_CONTROL_END(c.FLOW_STATUS == 2);

  // End of the step: each cell's level made to hold what its face fluxes
  // carried (the sums over the grid see only the open boundaries, the faces
  // between cells cancelling), and what a step still misses named.
  ++flow_conv.steps_done;
  const CELL_WATER_LEFT left = FLOW_CELL_WATER_CLOSE();
  if (flow_conv.water_missing != 0.0 || left.sum != 0.0) {
    if (c.FLOW_ITER <= flow_conv.iteration_limit) {
      ++flow_conv.steps_at_cap;
      flow_conv.time_at_cap += c.DT_CUR;
    }
    std::vector<std::string> lines;
    if (flow_conv.water_missing != 0.0)
      lines.push_back("  The step misses " + fmt_E(flow_conv.water_missing, 10, 3) +
                      " m^3 of the water its boundaries and sources bring");
    if (left.sum != 0.0) {
      const int at = left.at;
      const bool mapped = at >= 1 && grid.CELL_ACT2FULL.size() >= static_cast<std::size_t>(at);
      const int full = mapped ? grid.CELL_ACT2FULL(at) : at;
      lines.push_back("  Its cells' levels miss " + fmt_E(left.sum, 10, 3) +
                      " m^3 of the water their face fluxes carry (" + fmt_E(left.most, 10, 3) + " m^3 at cell " +
                      std::to_string(full) + ")");
    }
    const std::string head = "Water balance of step " + std::to_string(c.FLOW_STEP) + " not closed";
    if (lines.size() == 1)
      DIAG_WARNING(head, lines[0]);
    else
      DIAG_WARNING(head, lines[0], lines[1]);
    flow_conv.water_missing = 0.0;
  }
  flow_conv.iteration_limit = flow_conv.settled_after = flow_conv.norms_from = 0;
  FLOW_DRAINED_CELLS();
  FLOW_RAINEVAP();
  VELFACE_ETA();
  FLOW_FRONT_RUN();
  FRIC_EVAL();
  call(hk.STRUCT_STEP_OUTPUT);
  FLOW_STEP_STAT(1);
  if (s.WATER_BALANCE) FLOW_WATER_BALANCE();
}

// ---- debug checks -------------------------------------------------------------------
void FLOW_DRY_COEF_CHECK() {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  bool bad = false;
  auto dump = [](int i, int ieq) {
    if (solver.solver_dump) solver.solver_dump(i, ieq);
  };
  for (int i = 1; i <= n; ++i) {
    if (std::isnan(f.su(i))) {
      DIAG_WARNING("Source term su(i) = NaN", "for U velocity component"), dump(i, 2), bad = true;
    }
    if (std::isnan(f.sv(i))) {
      DIAG_WARNING("Source term sv(i) = NaN", "for V velocity component"), dump(i, 3), bad = true;
    }
    if (std::isnan(f.spu(i))) {
      DIAG_WARNING("Source term spu(i) = NaN", "for U velocity component"), dump(i, 2), bad = true;
    }
    if (std::isnan(f.spv(i))) {
      DIAG_WARNING("Source term spv(i) = NaN", "for V velocity component"), dump(i, 3), bad = true;
    }
    for (int k = 1; k <= g.ncface(i); ++k) {
      if (std::isnan(f.acoef(k, i))) {
        DIAG_WARNING("Coefficient term acoef(k,i) = NaN", "for velocity fields");
        dump(i, 2);
        bad = true;
      }
      if (f.iwet(i) * f.iwet(g.cell2cell(k, i)) == 0) {
        if (std::fabs(f.flux(k, i)) > 1.0e-15f) {
          DIAG_WARNING("Non-zero flux between at dry boundary");
          dump(i, 2);
          bad = true;
        }
        if (std::fabs(f.acoef(k, i)) >= 1.0e-15f) {
          DIAG_WARNING("Non-zero coefficient at dry boundary for velocity fields");
          dump(i, 2);
          bad = true;
        }
      }
    }
  }
  solver.FLOW_STATUS = bad ? 0 : 1;
  if (bad) debug_dump();
}

bool FLOW_NAN_CHECK(int ieq) {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  bool bad = false, dumped = false;
  auto report = [&](const char* text, int i) {
    screen_line(free_line(text));
    if (solver.solver_dump) solver.solver_dump(i, ieq);
    bad = true;
  };
  for (int i = 1; i <= n; ++i) {
    if (std::isnan(f.su(i))) report("su(i)=NaN", i);
    if (std::isnan(f.sp(i))) report("sp(i)=NaN", i);
    for (int k = 1; k <= g.ncface(i); ++k)
      if (std::isnan(f.acoef(k, i))) report("acoef(k,i)=NaN", i);
    if (bad && !dumped) {
      debug_dump();
      dumped = true;
    }
  }
  solver.FLOW_STATUS = bad ? 0 : 1;
  return !bad;
}

// ---- per-step reports ---------------------------------------------------------------
void FLOW_STEP_STAT(int print) {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const float dt = flow_clock.HYDRO_TIMESTEP, grav = flow_settings.GRAVITY;
  const bool regular = grid_sizes.NCELLS_SIMPLE >= 1 && g.CELL_DX.size() >= static_cast<std::size_t>(n);
  FLOW_STEP_MAXIMA m;
  m.cell_u = m.cell_v = m.cell_p = m.cell_cr = 1;
  // A candidate replaces a maximum when larger, or as large at a lower cell:
  // the result is the same at every thread count.
  auto better = [](float a, int ia, float b, int ib) { return a > b || (a == b && ia < ib); };
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
    FLOW_STEP_MAXIMA t;
    t.cell_u = t.cell_v = t.cell_p = t.cell_cr = 0;
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      if (f.iwet(i) != 1) continue;
      const float au = std::fabs(f.u(i)), av = std::fabs(f.v(i)), ap = std::fabs(f.p(i));
      const float cw = std::sqrt(grav * f.h(i));
      const float lx = regular ? g.CELL_DX(i) : std::sqrt(g.areap(i));
      const float ly = regular ? g.CELL_DY(i) : std::sqrt(g.areap(i));
      const float cr = dt * std::max((au + cw) / lx, (av + cw) / ly);
      if (t.cell_u == 0 || au > std::fabs(t.u)) t.u = f.u(i), t.cell_u = i;
      if (t.cell_v == 0 || av > std::fabs(t.v)) t.v = f.v(i), t.cell_v = i;
      if (t.cell_p == 0 || ap > std::fabs(t.p)) t.p = f.p(i), t.cell_p = i;
      if (t.cell_cr == 0 || cr > t.cr) t.cr = cr, t.cell_cr = i;
    }
#pragma omp critical(flow_step_stat)
    {
      if (t.cell_u != 0 && better(std::fabs(t.u), t.cell_u, std::fabs(m.u), m.cell_u))
        m.u = t.u, m.cell_u = t.cell_u;
      if (t.cell_v != 0 && better(std::fabs(t.v), t.cell_v, std::fabs(m.v), m.cell_v))
        m.v = t.v, m.cell_v = t.cell_v;
      if (t.cell_p != 0 && better(std::fabs(t.p), t.cell_p, std::fabs(m.p), m.cell_p))
        m.p = t.p, m.cell_p = t.cell_p;
      if (t.cell_cr != 0 && better(t.cr, t.cell_cr, m.cr, m.cell_cr))
        m.cr = t.cr, m.cell_cr = t.cell_cr;
    }
  });
  if (!g.CELL_ACT2FULL.empty()) {
    auto full = [&](int& c) {
      if (c >= 1 && static_cast<std::size_t>(c) <= g.CELL_ACT2FULL.size() && g.CELL_ACT2FULL(c) > 0)
        c = g.CELL_ACT2FULL(c);
    };
    full(m.cell_u);
    full(m.cell_v);
    full(m.cell_p);
    full(m.cell_cr);
  }
  flow_step_maxima = m;
  if (print == 0) return;
  const float level = static_cast<float>(LEVEL_OUT(m.p * flow_settings.gravinv));  // above the datum
  std::string line = "  WSE(" + fmt_I(m.cell_p, 6) + ")=" + fmt_F(level, 9, 4) + ", U(" + fmt_I(m.cell_u, 6) +
                     ")=" + fmt_F(m.u, 7, 3) + ", V(" + fmt_I(m.cell_v, 6) + ")=" + fmt_F(m.v, 7, 3);
  if (flow_settings.SOLUTION_SCHEME != 0)
    line += ", CR(" + fmt_I(m.cell_cr, 6) + ")=" + fmt_F(m.cr, 6, 3);
  DIAG_MESSAGE(line);
}

void FLOW_WATER_BALANCE() {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const FLOW_CLOCK& c = flow_clock;
  const int n = grid_sizes.NCELLS;
  const float dt = c.HYDRO_TIMESTEP;
  const bool three = c.TIME_ORDER == 2 && f.h2.size() == f.h1.size() && !f.h2.empty();
  float P = 0.0f, E = 0.0f;
  const bool rain = flow_step_hooks.PRECIP_EVAP && flow_step_hooks.PRECIP_EVAP(P, E);
  const float r = c.RAMP_FACTOR;
  double S = 0.0, Qa = 0.0, Qg = 0.0, Pr = 0.0, Ev = 0.0;
  const double gi = 1.0 / static_cast<double>(flow_settings.GRAVITY);
  for (int i = 1; i <= n; ++i) {
    const double A = g.areap(i);
    // The storage change from the levels: the depth h is floored at the
    // minimum depth, which a cell holding less water would misstate.
    S += three ? A * gi * (c.TIME_COEF_NEW * FLOW_P8(f.p, f.p8, i) - c.TIME_COEF_OLD * FLOW_P8(f.p1, f.p81, i) +
                           c.TIME_COEF_OLDER * f.p2(i))
               : A * gi * FLOW_P_CHANGE(i);
    double q = 0.0;
    for (int k = 1; k <= g.ncface(i); ++k) {
      q += f.flux(k, i);
      // Faces to ghost cells carry the exchange with the open boundaries.
      if (g.cell2cell(k, i) > n) Qg += dt * std::fabs(static_cast<double>(f.flux(k, i)));
    }
    Qa += dt * q;
    // Rain and evaporation change the depth of the wet cells only.
    if (rain && f.iwet(i) == 1) {
      Ev += A * (-E * dt * r / 3600.0);
      Pr += A * (P * dt * r / 3600.0);
    }
  }
  // Rubble mounds hold water in their pores only.
  if (flow_step_hooks.STRUCT_SOLID_STORAGE) S -= flow_step_hooks.STRUCT_SOLID_STORAGE();
  const double Qb = flow_step_hooks.BOUND_OUTFLOW ? dt * flow_step_hooks.BOUND_OUTFLOW() : 0.0;
  WATER_BALANCE_TOTALS& t = water_balance_totals;
  t.storage += static_cast<float>(S);
  t.outflow_bound += static_cast<float>(Qb);
  t.outflow_all += static_cast<float>(Qa);
  if (rain) {
    t.precip += static_cast<float>(Pr);
    t.evap += static_cast<float>(Ev);
  }
  t.storage_max = std::max(t.storage_max, std::fabs(t.storage));
  t.exchange_gross += Qg;
  // Evaporation is negative as summed: water gained is S + Qb = Pr + Ev.
  const double B = S + Qb - Pr - Ev, Ba = S + Qa - Pr - Ev;
  const double Bc = double(t.storage) + t.outflow_bound - t.precip - t.evap;
  const double Bca = double(t.storage) + t.outflow_all - t.precip - t.evap;
  // The errors are measured against the water that moved: the change of
  // storage, the gross exchange through the open boundaries (inflow and
  // outflow both count, so a balanced through-flow is no zero divisor) and
  // the rain and evaporation.
  const double pc = 100.0 * B / std::max(std::fabs(S) + Qg + Pr - Ev, 1.0e-10);
  const double pcc =
      100.0 * Bc / std::max(std::max(static_cast<double>(t.storage_max), t.exchange_gross), 1.0e-10);
  auto row = [](const char* head, double a, double b, double e, double p, double bal) {
    return std::string(head) + " " + fmt_E(a, 10, 3) + "  " + fmt_E(b, 10, 3) + "  " +
           fmt_E(e, 10, 3) + "    " + fmt_E(p, 10, 3) + "  " + fmt_E(bal, 10, 3);
  };
  DIAG_MESSAGE(" ", "              Storage, Net Efflux, Evaporation, Precipitation, Balance    ",
               row(" Current   ", S, Qa, Ev, Pr, Ba),
               row(" Cumulative", t.storage, t.outflow_bound, t.evap, t.precip, Bc),
               row(" Cumulative", t.storage, t.outflow_all, t.evap, t.precip, Bca),
               " Current Water Percent Mass Error:  " + fmt_E(pc, 10, 3),
               " Cumulative Water Percent Mass Error:  " + fmt_E(pcc, 10, 3));
  t.undelivered += t.undelivered_step;
  if (t.undelivered > 0.0)
    DIAG_MESSAGE(" Boundary Inflow Not Delivered:  " + fmt_E(t.undelivered_step, 10, 3) +
                 " m^3 this step, " + fmt_E(t.undelivered, 10, 3) + " m^3 in all");
  t.undelivered_step = 0.0;
}

void FLOW_VOLRES(Array1<float>& res) {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const FLOW_CLOCK& c = flow_clock;
  const int n = grid_sizes.NCELLS;
  const float dt = c.HYDRO_TIMESTEP;
  const bool three = c.TIME_ORDER == 2 && f.h2.size() == f.h1.size() && !f.h2.empty();
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      const float A = g.areap(i);
      float q = 0.0f;
      for (int k = 1; k <= g.ncface(i); ++k) q += f.flux(k, i);
      res(i) = (three ? A * (c.TIME_COEF_NEW * f.h(i) - c.TIME_COEF_OLD * f.h1(i) +
                             c.TIME_COEF_OLDER * f.h2(i))
                      : A * (f.h(i) - f.h1(i))) +
               dt * q;
    }
  });
  float P = 0.0f, E = 0.0f;
  if (flow_step_hooks.PRECIP_EVAP && flow_step_hooks.PRECIP_EVAP(P, E)) {
    const float r = c.RAMP_FACTOR;
    PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) res(i) -= g.areap(i) * (P - E) * r * dt / 3600.0f;
    });
  }
}

}  // namespace vrx
