// The implicit salinity step of one flow time step: the system of the step
// (time term, convection and diffusion through every face), its wet/dry,
// boundary and structure terms, then outer iterations of a deferred
// correction and a linear solve; the iteration report and the summary line.
//
// Cell equation (convention of SOLVE):
//   ap S(i) = sum_k acoef(k,i) S(cell2cell(k,i)) + su(i),  ap = sum_k acoef(k,i) - sp(i)
// with acoef(k,i) = fn(D, F) of the convection scheme, D = visk hk dsxy / Sc
// and F the face volume flux out of the cell: the flow's, with each wet
// cell's water balance closed (SAL_FLUX_CLOSE, sal_flux.cpp). The time term
// uses the water the cell held at the start of the step, its level above its
// bed (SAL_WATER), so that with the continuity of those fluxes sum(area h S)
// over every cell, wet and dry, is carried exactly from step to step, and a
// uniform field is an exact solution. The depth the flow gives a dry or thin
// cell is clamped at the least depth: taken as stored water, a cell that
// wet from dry land brought in salt it never held. In the cells of a rubble
// mound the water, and so the salt, fills only the pores: the time term
// takes the porosity times the area, as the flow's continuity does.
//
// The linear solves work on the change of salinity over the step, dS =
// S - S0 from the first guess S0: ap dS(i) = sum_k acoef dS(nb) + r0(i) +
// correction, with r0 the residual of the system at S0 formed term by term
// (time term c h1 (sal1 - S0), acoef (S0(nb) - S0(i)), inflow acoef (S_b -
// S0(i))). Formed in S itself, the residual of a cell is the small
// difference of su = c h1 sal1 and ap S, each some 10^4 times the residual
// the step needs; in 4-byte reals its rounding left up to 1e-6 of a cell's
// salt unsolved in every step, and a closed basin's salt drifted by a few
// 1e-6 over a couple of hundred steps. The change is solved to the
// tolerance of its own size, and the salt is carried to the rounding of
// the stored salinity.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "discretisation/defcor.h"
#include "discretisation/discretisation.h"
#include "discretisation/schemes.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "salinity/salinity.h"
#include "solvers/solve.h"

namespace vrx {

namespace {

// Appends one line to the diagnostic file only.
void diag_file_line(const std::string& line) {
  if (diag_file_data.diag_file.empty()) return;
  std::ofstream out(diag_file_data.diag_file, std::ios::app);
  if (out) out << rtrim(line) << '\n';
}

// Cells below this count assemble on one thread.
constexpr int kParallelCells = 4000;

// Each outer iteration takes this share of the change of a face's deferred
// correction since the last one. Taken whole, the limited corrections of
// HLPA and GAMMA on triangle meshes switch faces on and off from one
// iteration to the next and the iterations stall at residuals of 1e-2 ppt;
// relaxed, they go on converging. The first iteration takes the
// correction of the step's first guess whole.
constexpr float kCorrectionRelax = 0.7f;
// From this iteration on, a face whose correction swings back by more than
// half its last swing halves its share, down to kLeastRelax (the swings of
// the first iterations are those of the correction settling, which the
// full share damps fastest). On irregular triangles the far-upwind
// value of a face comes from its upwind cell's gradient, which that cell's
// own salinity moves several times over: a small rise of the cell turns
// its outflow face from the limiter's higher-order value to upwind, the
// next iteration's fall turns it back, and with the share of 0.7 the
// iterations settled into that swing for good (a basin of 2,000 x 300 m,
// one face swinging between 0 and 4.5 ppt m3/s, 1.5e-2 ppt after 200
// iterations). A smaller share damps the swing, and the face converges.
constexpr int kWatchFrom = 6;
constexpr float kLeastRelax = 0.7f / 8.0f;

// The face fluxes salinity is carried by: those SAL_FLUX_CLOSE made for the
// step, or the flow's where it made none.
const Array2<float>& carried_flux() {
  const Array2<float>& c = salinity.flux;
  const Array2<float>& f = flow.flux;
  return salinity.flux_closed && c.n1() == f.n1() && c.n2() == f.n2() ? c : f;
}

template <class Scheme>
void assemble(Scheme fn) {
  SALINITY_DATA& s = salinity;
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const FLOW_CLOCK& clk = flow_clock;
  const int n = grid_sizes.NCELLS;
  const float dt = clk.HYDRO_TIMESTEP;
  const float rsc = 1.0f / s.SALINITY_SCHMIDT_NUMBER;
  const bool three = clk.TIME_ORDER == 2 && !s.sal2.empty() && !f.h2.empty();
  const float cold = clk.TIME_COEF_OLD, colder = clk.TIME_COEF_OLDER;
  const Array2<float>& F = carried_flux();
  // The salt is stored in the water: in the pores of a rubble mound only.
  const Array1<float>* share = sal_hooks.water_share;
  const float* open = share && share->size() >= static_cast<std::size_t>(n) ? share->data() : nullptr;
  const SAL_HELD held1 = SAL_WATER(1), held2 = SAL_WATER(2);
#pragma omp parallel for schedule(static) if (n > kParallelCells)
  for (int i = 1; i <= n; ++i) {
    const float c = open ? g.areap(i) / dt * open[i - 1] : g.areap(i) / dt;
    const float S0 = s.sal(i);
    // The water the cell held at the start of the step (and a step earlier),
    // as the flow keeps it: a cell that wets from dry land held none, and
    // takes the salinity of the water that flows in.
    const float d1 = held1(i);
    if (three) {
      const float a = cold * c * d1, b = colder * c * held2(i);
      f.sp(i) = b - a;
      s.susal(i) = a * s.sal1(i) - b * s.sal2(i);
      s.susalinc(i) = a * (s.sal1(i) - S0) - b * (s.sal2(i) - S0);
    } else {
      f.sp(i) = -c * d1;
      s.susal(i) = c * d1 * s.sal1(i);
      s.susalinc(i) = c * d1 * (s.sal1(i) - S0);
    }
    for (int k = 1; k <= g.ncface(i); ++k) {
      const float D = f.viskflow(k, i) * rsc * f.hk(k, i) * g.dsxy(k, i);
      f.acoef(k, i) = fn(D, F(k, i));
    }
  }
}

// The deferred correction of the scheme code for one outer iteration. The
// correction for the offset of a face's centre from the line between the
// cells' centres (the skewness correction of telescoping grids and meshes)
// is explicit and unlimited: at long steps it made salinities beyond the
// range of the water's own and salt that no boundary brought. Salinity is
// carried without it, the bounded schemes' limited convection terms alone,
// their far-upwind values kept within each upwind cell's local range.
void deferred_correction(int code, bool all_simple) {
  SALINITY_DATA& s = salinity;
  FLOW_STATE& f = flow;
  const DEFCOR_FLOW fl{f.iwet, carried_flux(), f.acoef};
  if (code < 5 || code > 9) return;
  if (!all_simple) DER_GRAD_EVAL(DER_OP_FLOW, der_settings.SLOPE_LIMITER, s.sal, s.dsalx, s.dsaly);
  if (code == 5) {
    if (all_simple) DEFCORHLPA(fl, s.sal, f.su);
    else DEFCORHLPAGRAD(fl, s.sal, s.dsalx, s.dsaly, f.su, false, true);
  } else {
    const NVD_FUNCTION nvd = nvd_of_scheme(code);
    if (all_simple) DEFCORGAMMA(fl, nvd, s.sal, f.su);
    else DEFCORGAMMAGRAD(fl, nvd, s.sal, s.dsalx, s.dsaly, f.su, false, true);
  }
}

// A residual as the iteration lines write it (0.dddd form), without blanks.
std::string e_form(float v) {
  const std::string t = fmt_E0(v, 13, 4);
  return t.substr(std::min(t.find_first_not_of(' '), t.size()));
}

}  // namespace

std::string sal_iter_line(int it, float residual) {
  return fmt_X(4) + fmt_I(it, 10) + fmt_X(1) + fmt_E0(residual, 13, 4);
}

void COEFFSOURCESINK_SAL() {
  // Upwind serves NONE and every higher-order code, whose correction is
  // deferred.
  with_base_scheme(flow_settings.ADVECTION_SCHEME_CODE, false, [](auto fn) { assemble(fn); });
}

void BOUND_SAL() {
  SALINITY_DATA& s = salinity;
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;

  // Wet cells lose their coupling to dry neighbours (ghosts included). A dry
  // cell exchanges no water in the step (its faces are closed): the thin
  // water it holds keeps its salinity, and with it its salt. Taking its
  // neighbours' salinity instead changed the salt of that water at every
  // step, and salt came and went as the edge of a pool flipped between wet
  // and dry.
#pragma omp parallel for schedule(static) if (n > kParallelCells)
  for (int i = 1; i <= n; ++i) {
    const int nf = g.ncface(i);
    if (f.iwet(i) == 1) {
      for (int k = 1; k <= nf; ++k) f.acoef(k, i) *= static_cast<float>(f.iwet(g.cell2cell(k, i)));
    } else if (f.iwet(i) == 0) {
      for (int k = 1; k <= nf; ++k) f.acoef(k, i) = 0.0f;
      f.sp(i) = -1.0f;
      s.susal(i) = s.sal1(i);
      s.susalinc(i) = s.sal1(i) - s.sal(i);
    }
  }

  // Boundary faces: inflow brings the ramped boundary salinity, outflow
  // leaves with the cell's own (zero gradient); faces to ghost cells keep
  // the flow's fluxes. Serial: a cell may stand on several boundaries or
  // faces.
  const float r = flow_clock.RAMP_FACTOR;
  for (const SAL_BC_TYPE& b : s.SAL_BC_LIST) {
    for (int j = 1; j <= b.ncells; ++j) {
      const int i = b.cells(j), k = b.faces(j);
      const int gh = g.cell2cell(k, i);
      if (f.flux(k, i) < 0.0f) {
        const float S = r * b.sal_bc + (1.0f - r) * b.sal_start(j);
        s.sal(gh) = S;
        s.susal(i) += S * f.acoef(k, i);
        s.susalinc(i) += (S - s.sal(i)) * f.acoef(k, i);
        f.sp(i) -= f.acoef(k, i);
      } else {
        s.sal(gh) = s.sal(i);
      }
      f.acoef(k, i) = 0.0f;
    }
  }

  if (sal_hooks.STRUCT_BOUND_SAL) sal_hooks.STRUCT_BOUND_SAL();

  // A cell opened to the flow that held no water and that no water reaches
  // in the step has no equation: it holds no salt, and keeps its salinity.
#pragma omp parallel for schedule(static) if (n > kParallelCells)
  for (int i = 1; i <= n; ++i) {
    // The time term of a cell that held water makes its row's diagonal.
    if (f.iwet(i) != 1 || f.sp(i) < 0.0f) continue;
    float ap = -f.sp(i);
    for (int k = 1; k <= g.ncface(i); ++k) ap += f.acoef(k, i);
    if (ap > 0.0f) continue;
    for (int k = 1; k <= g.ncface(i); ++k) f.acoef(k, i) = 0.0f;
    f.sp(i) = -1.0f;
    s.susal(i) = s.sal1(i);
    s.susalinc(i) = s.sal1(i) - s.sal(i);
  }
}

void SAL_STATS_REPORT() {
  const SALINITY_DATA& s = salinity;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  double sum = 0.0;
  int count = 0, imax = 1, imin = 1;
  float vmax = -1.0e6f, vmin = 1.0e6f;
  for (int i = 1; i <= n; ++i) {
    if (flow.iwet(i) != 1) continue;
    const float v = s.sal(i);
    sum += v;
    ++count;
    if (v > vmax) vmax = v, imax = i;
    if (v < vmin) vmin = v, imin = i;
  }
  const double mean = sum / std::max(count, 1);
  auto full = [&](int i) { return g.CELL_ACT2FULL.empty() ? i : g.CELL_ACT2FULL(i); };
  const std::string line = "   salavg=" + fmt_F(mean, 6, 3) + ", salmax(" + fmt_I(full(imax), 6) + ")=" +
                           fmt_F(vmax, 6, 3) + ", salmin(" + fmt_I(full(imin), 6) + ")=" + fmt_F(vmin, 6, 3);
  DIAG_MESSAGE(line);
}

void SAL_IMP() {
  SALINITY_DATA& s = salinity;
  FLOW_STATE& f = flow;
  const int code = flow_settings.ADVECTION_SCHEME_CODE;
  const bool all_simple = grid_sizes.NCELLS_SIMPLE >= grid_sizes.NCELLS;
  const long nd = grid_sizes.NCELLS_D;

  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  SAL_BC_TIME_ADVANCE();
  for (Array1<float>* a : {&s.salbase, &s.salinc, &s.susalinc})
    if (a->size() != static_cast<std::size_t>(nd)) a->assign(static_cast<std::size_t>(nd), 0.0f);
  const std::size_t nmf = static_cast<std::size_t>(grid_sizes.NMAXFACES);
  for (Array2<float>* a : {&s.dcface, &s.dcgap, &s.dcshare})
    if (a->n1() != nmf || a->n2() != static_cast<std::size_t>(n)) a->assign(nmf, static_cast<std::size_t>(n), 0.0f);
  SAL_FLUX_CLOSE();
  COEFFSOURCESINK_SAL();
  BOUND_SAL();

  // The first guess and the source of the change: the residual of the
  // system at the first guess, its coupling terms added here as
  // differences of salinity.
  std::copy_n(s.sal.data(), nd, s.salbase.data());
  std::fill_n(s.salinc.data(), nd, 0.0f);
#pragma omp parallel for schedule(static) if (n > kParallelCells)
  for (int i = 1; i <= n; ++i) {
    float r = s.susalinc(i);
    const float S0 = s.sal(i);
    for (int k = 1; k <= g.ncface(i); ++k) r += f.acoef(k, i) * (s.sal(g.cell2cell(k, i)) - S0);
    s.susalinc(i) = r;
  }
  if (diag_settings.debug_mode) {
    std::copy_n(s.susal.data(), nd, f.su.data());
    FLOW_NAN_CHECK(5);
  }
  DIAG_MESSAGE(" Salinity: iter     Sal_res");

  float& res = solver.SOLVER_RESIDUALS[5];
  res = 100.0f;
  const int itmax = s.SALINITY_MAX_ITERATIONS;
  int last = 0;
  for (int j = 1; j <= itmax; ++j) {
    last = j;
    // The correction of this iteration, each face's relaxed towards the last
    // one's (the faces' own corrections, der_lib.work1, whose sum over a
    // cell's faces the source loses).
    std::fill_n(f.su.data(), nd, 0.0f);
    deferred_correction(code, all_simple);
    const bool first = j == 1;
    const bool faces = code >= 5 && code <= 9;
#pragma omp parallel for schedule(static) if (n > kParallelCells)
    for (int i = 1; i <= n; ++i) {
      float sum = 0.0f;
      for (int k = 1; faces && k <= g.ncface(i); ++k) {
        // Both sides of a face hold opposite values and take the same
        // share: the correction leaves one cell and enters the other.
        const float c = der_lib.work1(k, i), gap = c - s.dcface(k, i);
        float share = s.dcshare(k, i), d = c;
        if (first) {
          share = kCorrectionRelax;
        } else {
          const float last = s.dcgap(k, i);
          if (j >= kWatchFrom && gap * last < 0.0f && std::fabs(gap) > 0.5f * std::fabs(last))
            share = std::max(0.5f * share, kLeastRelax);
          d = s.dcface(k, i) + share * gap;
        }
        s.dcface(k, i) = d;
        s.dcgap(k, i) = first ? 0.0f : gap;
        s.dcshare(k, i) = share;
        sum += d;
      }
      f.su(i) = s.susalinc(i) - sum;
    }
    if (sal_hooks.STRUCT_SAL_LINKS) sal_hooks.STRUCT_SAL_LINKS();
    SOLVE(f.acoef, f.su, f.sp, s.rsal, s.salinc, 5, f.iwet);
#pragma omp parallel for schedule(static) if (n > kParallelCells)
    for (int i = 1; i <= n; ++i) s.sal(i) = s.salbase(i) + s.salinc(i);
    if (j == 1 || j % 10 == 0) screen_line(sal_iter_line(j, res));
    if (res < s.SAL_TOLERANCE && j > 5) break;
  }
  s.iterations = last;
  if (last > 0) {
    if (last % 10 != 0) screen_line(sal_iter_line(last, res));
    diag_file_line(sal_iter_line(last, res));
  }
  // A step whose iterations end at the limit above the tolerance is counted
  // and its residual kept for the end-of-run line; the first few are named
  // with the residual they reached, as the flow names its steps at the
  // limit, so that a run of such steps does not flood the log.
  ++s.steps_solved;
  if (last > 0 && !(res < s.SAL_TOLERANCE)) {
    ++s.steps_short;
    s.worst_short = std::max(s.worst_short, res);
    if (s.steps_short <= kSalNamedSteps) {
      const std::string detail = "  Residual " + e_form(res) + " ppt after " + std::to_string(last) +
                                 " iterations (tolerance " + e_form(s.SAL_TOLERANCE) +
                                 " ppt); steps of this run not converged: " + std::to_string(s.steps_short);
      if (s.steps_short < kSalNamedSteps)
        DIAG_WARNING("Salinity of step " + std::to_string(flow_clock.FLOW_STEP) + " not converged", detail);
      else
        DIAG_WARNING("Salinity of step " + std::to_string(flow_clock.FLOW_STEP) + " not converged", detail,
                     "  Later such steps are counted, and the count and the largest residual written at the "
                     "end of the run");
    }
  }
  SAL_STATS_REPORT();
}

void SAL_RUN_REPORT() {
  const SALINITY_DATA& s = salinity;
  if (!s.saltrans) return;
  std::string line = "  - Salinity steps not converged: " + std::to_string(s.steps_short) + " of " +
                     std::to_string(s.steps_solved);
  if (s.steps_short > 0)
    line += ", largest residual " + e_form(s.worst_short) + " ppt (tolerance " + e_form(s.SAL_TOLERANCE) + " ppt)";
  DIAG_MESSAGE(line);
}

void SAL_UPDATE() {
  SALINITY_DATA& s = salinity;
  if (!s.saltrans || s.sal.empty()) return;
  if (!s.sal2.empty()) s.sal2 = s.sal1;
  s.sal1 = s.sal;
}

void SAL_RESTORE() {
  SALINITY_DATA& s = salinity;
  if (!s.saltrans || s.sal1.empty()) return;
  s.sal = s.sal1;
}

}  // namespace vrx
