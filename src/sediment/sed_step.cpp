// The sediment time step: preparation (capacities and coefficients of the
// new flow, inflow conditions, switches), the outer iterations of the
// concentration equation coupled with the bed change, and the bed update
// with its reports. With several size classes the mixing layer follows the
// flow every step, the bed change sorts the surface (BEDCHANGESORT) and the
// layers below take up the movement of its bottom (BEDGRAD).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "discretisation/defcor.h"
#include "discretisation/discretisation.h"
#include "discretisation/schemes.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "interp/interp.h"
#include "sediment/sed_balance.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_init.h"
#include "sediment/sed_water.h"
#include "sediment/sediment.h"
#include "solvers/solve.h"

namespace vrx {

namespace {

using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

// Appends one line to the diagnostic file only.
void diag_file_line(const std::string& line) {
  if (diag_file_data.diag_file.empty()) return;
  std::ofstream out(diag_file_data.diag_file, std::ios::app);
  if (out) out << rtrim(line) << '\n';
}

int full_id(int i) {
  const Array1<int>& m = grid.CELL_ACT2FULL;
  return i >= 1 && U(i) <= m.size() && m(U(i)) > 0 ? m(U(i)) : i;
}

bool coupled_columns() { return sed_params.nsed > 1 && sed_params.SEDIMENT_COUPLING; }

// One class column of a (cell, class) table into a cell vector and back.
void column_out(const Array2<float>& a, int k, Array1<float>& v) {
  std::copy_n(a.data() + (U(k) - 1) * a.n1(), a.n1(), v.data());
}
void column_in(const Array1<float>& v, int k, Array2<float>& a) {
  std::copy_n(v.data(), a.n1(), a.data() + (U(k) - 1) * a.n1());
}

// The deferred correction of the convection scheme for the class in phi,
// with the gradients of its previous solve in gx, gy. The correction for
// the offset of a face's centre from the line between the cells' centres
// (the skewness terms of telescoping grids and meshes) is explicit and
// unlimited: where a cloud of sand borders clear water it made
// concentrations below zero, and the clamp at zero then made sand that no
// bed gave. The load is carried by the bounded schemes' limited convection
// terms alone, their far-upwind values kept within each upwind cell's local
// range, and by the upwind-based coefficients of the other schemes.
void deferred_correction(int code, bool all_simple) {
  SED_STEP_STATE& s = sed_step;
  FLOW_STATE& f = flow;
  const DEFCOR_FLOW fl{f.iwet, f.flux, f.acoef};
  if (code == 5) {
    if (all_simple) DEFCORHLPA(fl, s.phi, f.su);
    else DEFCORHLPAGRAD(fl, s.phi, s.gx, s.gy, f.su, false, true);
  } else if (code >= 6 && code <= 9) {
    const NVD_FUNCTION nvd = nvd_of_scheme(code);
    if (all_simple) DEFCORGAMMA(fl, nvd, s.phi, f.su);
    else DEFCORGAMMAGRAD(fl, nvd, s.phi, s.gx, s.gy, f.su, false, true);
  }
}

// Whether the iterations read the concentration gradients: the bounded
// schemes' corrections on a grid with cells other than simple ones do, and
// a gradient by reconstruction refines its previous estimate. Otherwise the
// gradients of the final concentrations are formed once, after the
// iterations (the same values: the gradient of a field is a function of it).
bool gradients_each_iteration() {
  const int code = flow_settings.ADVECTION_SCHEME_CODE;
  return (grid_sizes.NCELLS_SIMPLE < grid_sizes.NCELLS && code >= 5 && code <= 9) || DER_OP_FLOW.imethod == 2;
}

// The gradients of class k's concentration (phi and the gradients of the
// step's work as scratch).
void class_gradients(int k) {
  SED_CELL_DATA& c = sed_cell;
  SED_STEP_STATE& s = sed_step;
  column_out(c.Ctk, k, s.phi);
  column_out(c.dCtkx, k, s.gx);
  column_out(c.dCtky, k, s.gy);
  DER_GRAD_EVAL(DER_OP_FLOW, der_settings.SLOPE_LIMITER, s.phi, s.gx, s.gy);
  column_in(s.gx, k, c.dCtkx);
  column_in(s.gy, k, c.dCtky);
}

// The cell of the largest normalised residual of the last solve.
int worst_cell() {
  int cell = 1;
  float best = -1.0f;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    const float r = std::fabs(sed_step.res(U(i)));
    if (r > best || std::isnan(r)) {
      best = std::isnan(r) ? std::numeric_limits<float>::infinity() : r;
      cell = i;
      if (std::isnan(r)) break;
    }
  }
  return cell;
}

// The power of two that brings a class's system, whose load has fallen
// close to nothing, to terms of order one (1 for any other system). The
// solvers judge a residual against the rounding of a row's terms, relative
// to their size, and that holds while the products they form stay normal
// 4-byte reals: with denormals flushed to zero, a class whose loads are
// about 1e-35 kg/m3 (settled out, absent from the bed, a layer emptied)
// leaves its solves products of nothing, and a solve ended further from its
// solution than it started. Scaled by a power of two, its terms are exact
// multiples of the class's own, and its solve is the one of a load of
// order one; its result, scaled back, keeps what a 4-byte real can hold of
// the class's load and carries the rest as zero. The system's terms: the
// sources and loads of the cells and the loads of the ghosts their faces
// reach (a ghost behind a face without a coefficient is read by no row).
float small_system_scale(const Array2<float>& acoef, const Array1<float>& phi, const Array1<float>& su, int n) {
  // Below this the solves' products of the class's terms come near the
  // smallest normal 4-byte real (1.2e-38) within the precision they keep.
  constexpr float kSmallLoad = 0x1p-64f;
  const GRID_ARRAYS& g = grid;
  float m = 0.0f;
  int bad = 0;
#pragma omp parallel for schedule(static) reduction(max : m) reduction(| : bad) if (n > kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    float t = std::max(std::fabs(phi(U(i))), std::fabs(su(U(i))));
    bad |= !std::isfinite(phi(U(i))) | !std::isfinite(su(U(i)));
    for (int f = 1; f <= g.ncface(U(i)); ++f) {
      const int nb = g.cell2cell(U(f), U(i));
      if (nb > n && acoef(U(f), U(i)) != 0.0f) {
        t = std::max(t, std::fabs(phi(U(nb))));
        bad |= !std::isfinite(phi(U(nb)));
      }
    }
    m = std::max(m, t);
  }
  // A system of zeros (and of denormals, which the solves read as zeros)
  // is solved by phi = 0 as it stands; one that is not finite fails its
  // solve as it stands.
  if (bad != 0 || !(m < kSmallLoad) || !(m >= std::numeric_limits<float>::min())) return 1.0f;
  return std::ldexp(1.0f, -std::ilogb(m));
}

// Cells lo..hi of v as those of `from` times the power of two f; a value
// that would not be finite as zero (only a ghost read by no row can be one:
// the rows' own terms are finite and bounded by the scale).
void scaled_cells(const Array1<float>& from, Array1<float>& v, int lo, int hi, float f) {
#pragma omp parallel for schedule(static) if (hi - lo > kParallelMinCells)
  for (int i = lo; i <= hi; ++i) {
    const float x = from(U(i)) * f;
    v(U(i)) = std::isfinite(x) ? x : 0.0f;
  }
}

// Solves class k: assembly, correction, boundary links, structures, SOLVE,
// clamp, residual field, gradients (when the iterations read them). Returns
// the solve's residual.
float solve_class(int k) {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  SED_STEP_STATE& s = sed_step;
  FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  const int code = flow_settings.ADVECTION_SCHEME_CODE;
  const bool all_simple = grid_sizes.NCELLS_SIMPLE >= n;
  column_out(c.Ctk, k, s.phi);
  if (gradients_each_iteration()) {
    column_out(c.dCtkx, k, s.gx);
    column_out(c.dCtky, k, s.gy);
  }
  COEFFSOURCESINK_C(code, k);
  deferred_correction(code, all_simple);
  SED_CONC_BOUNDARY(k);
  if (sed_hooks.STRUCT_SED_TERMS) sed_hooks.STRUCT_SED_TERMS(k);
  if (diag_settings.debug_mode) FLOW_NAN_CHECK(4);
  if (s.kept.size() < U(k)) s.kept.resize(U(k));
  SOLVER_SWAP_KEPT(4, s.kept[U(k) - 1]);
  if (s.entry.size() != s.phi.size()) s.entry.assign(s.phi.size(), 0.0f);
  std::copy_n(s.phi.data(), s.phi.size(), s.entry.data());
  const int nd = static_cast<int>(s.phi.size());
  const float scale = small_system_scale(f.acoef, s.phi, f.su, n);
  if (scale != 1.0f) {
    scaled_cells(s.entry, s.phi, 1, nd, scale);
    scaled_cells(f.su, f.su, 1, n, scale);
  }
  SOLVE(f.acoef, f.su, f.sp, s.res, s.phi, 4, f.iwet);
  if (scale != 1.0f) {
    // Scaled back; the ghosts, which the solve only reads, as they were.
    const float back = 1.0f / scale;
    scaled_cells(s.phi, s.phi, 1, n, back);
    scaled_cells(s.entry, s.phi, n + 1, nd, 1.0f);
    scaled_cells(f.su, f.su, 1, n, back);
    scaled_cells(s.res, s.res, 1, n, back);
    solver.SOLVER_RESIDUALS[4] *= back;
  }
  SOLVER_SWAP_KEPT(4, s.kept[U(k) - 1]);
  {
    const uz nd = U(grid_sizes.NCELLS_D), ns = U(std::max(p.nsed, 1));
    if (s.unrelaxed.n1() != nd || s.unrelaxed.n2() != ns) s.unrelaxed.assign(nd, ns, 0.0f);
    const float keep = 1.0f - solver.RELAX_FACTORS[4];
    float* rr = s.unrelaxed.data() + (U(k) - 1) * nd;
    const bool sized = solver.ap.size() >= U(n);
#pragma omp parallel for schedule(static) if (n > kParallelMinCells)
    for (int i = 1; i <= n; ++i)
      rr[i - 1] = sized && f.iwet(U(i)) == 1 ? keep * solver.ap(U(i)) * (s.entry(U(i)) - s.phi(U(i))) : 0.0f;
  }
  if (solver.FLOW_STATUS == 0) {
    const int cell = worst_cell();
    if (solver.solver_dump) solver.solver_dump(cell, 4);
    if (flow_step_hooks.DEBUG_DUMP) {
      if (!gradients_each_iteration()) {
        // The dump shows the gradients of the concentrations it shows
        // (phi, the class's failed solve, is kept apart meanwhile).
        const Array1<float> failed = s.phi;
        for (int q = 1; q <= p.nsed; ++q) class_gradients(q);
        s.phi = failed;
      }
      flow_step_hooks.DEBUG_DUMP();
    }
    DIAG_ERROR("Sediment concentration could not be solved", "  Size class: " + free_int(k),
               "  Cell: " + free_int(full_id(cell)));
  }
  const float cmax = p.CONCENTRATION_CAPACITY_MAX;
  int nans = 0;
#pragma omp parallel for schedule(static) reduction(+ : nans) if (n > kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    float& v = s.phi(U(i));
    if (std::isnan(v)) {
      v = 0.0f;
      ++nans;
    } else {
      v = std::min(std::max(v, 0.0f), cmax);
    }
    c.Ctres(U(i)) = std::min(c.Ctres(U(i)), s.res(U(i)));
  }
  s.nan_clamped += nans;
  SED_EXCHANGE_LIMITED(k);
  // What this solve carried through the open boundaries: the last solve of
  // the step is the one the bed change follows.
  if (p.GLOBAL_SEDIMENT_BALANCE) {
    if (s.efflux.size() < U(k)) s.efflux.resize(U(k), 0.0);
    s.efflux[U(k) - 1] = SED_BOUNDARY_EFFLUX(s.phi);
  }
  column_in(s.phi, k, c.Ctk);
  if (gradients_each_iteration()) {
    DER_GRAD_EVAL(DER_OP_FLOW, der_settings.SLOPE_LIMITER, s.phi, s.gx, s.gy);
    column_in(s.gx, k, c.dCtkx);
    column_in(s.gy, k, c.dCtky);
  }
  std::copy_n(s.res.data(), s.res.size(), c.Ctkres.data());
  return solver.SOLVER_RESIDUALS[4];
}

// The cell listing after a large bed change (class ks).
void SED_CELL_DUMP(int i, int ks) {
  const SED_CELL_DATA& c = sed_cell;
  const FLOW_STATE& f = flow;
  const uz I = U(i), K = U(ks);
  auto line = [](const char* label, float v) { return free_line(std::string(label) + " " + free_real(v)); };
  // On a Cartesian grid the cell's column and row follow its number.
  if (grid_settings.MESH_TYPE == MESH_CARTESIAN && U(i) <= grid.CELL_I.size() && U(i) <= grid.CELL_J.size())
    DIAG_MESSAGE("", free_line("id = " + free_int(full_id(i)) + " ks = " + free_int(ks)),
                 free_line(" Column = " + free_int(grid.CELL_I(I)) + "  Row = " + free_int(grid.CELL_J(I))));
  else
    DIAG_MESSAGE("", free_line("id = " + free_int(full_id(i)) + " ks = " + free_int(ks)));
  DIAG_MESSAGE(
               line("Ctk1(i,ks) =", c.Ctk1(I, K)), line("Ctk(i,ks) =", c.Ctk(I, K)),
               line("Ctkstar(i,ks) =", c.Ctkstar(I, K)), line("CtstarP(i,ks) =", c.CtstarP(I, K)),
               line("pbk(i,ks,1) =", c.pbk[0](I, K)), line("Sb(i,ks) =", c.Sb(I, K)),
               line("alphat(i) =", c.alphat(I)), line("su(i) =", f.su(I)), line("sp(i) =", f.sp(I)),
               line("h(i) =", f.h(I)), line("eta(i) =", f.eta.empty() ? 0.0f : LEVEL_GIVEN(f.eta(I))),
               line("zb(i) =", static_cast<float>(LEVEL_OUT(grid.zb(I)))), line("dzb(i) =", c.dzb(I)), line("uv(i) =", f.uv(I)),
               line("u(i) =", f.u(I)), line("v(i) =", f.v(I)));
}

}  // namespace

std::string sed_header_line() {
  return coupled_columns() ? " Sediment: iter     Ctk_res       pbk_err" : " Sediment: iter      Ctk_res";
}

std::string sed_progress_line(int n, float ctk_res, float pbk_err) {
  std::string s = fmt_X(5) + fmt_I(n, 9) + fmt_X(1) + fmt_E(ctk_res, 13, 4) + fmt_X(1);
  if (coupled_columns()) s += fmt_E(pbk_err, 13, 4) + fmt_X(1);
  return s;
}

void SED_STEP_WORK_INIT() {
  SED_STEP_STATE& s = sed_step;
  SED_CELL_DATA& c = sed_cell;
  const uz nd = U(grid_sizes.NCELLS_D), nf = grid.cell2cell.n1();
  const uz ns = U(std::max(sed_params.nsed, 1));
  if (s.phi.size() != nd) {
    for (Array1<float>* a : {&s.phi, &s.res, &s.gx, &s.gy}) a->assign(nd, 0.0f);
    s.mark.assign(nd, 0);
    s.zb_carry.assign(nd, 0.0);
    s.zb_carry1.assign(nd, 0.0);
  }
  if (s.visk.n1() != nf || s.visk.n2() != nd) s.visk.assign(nf, nd, 0.0f);
  // The level before the previous one, when the flow keeps one.
  if (!flow.h2.empty()) {
    if (c.Ctk2.n1() != nd) c.Ctk2.assign(nd, ns, 0.0f);
    if (c.btk2.n1() != nd) c.btk2.assign(nd, ns, sed_params.TOTAL_LOAD_CORR_FACTOR_CONSTANT);
  }
}

void SED_STEP_PREPARE() {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  SED_STEP_STATE& s = sed_step;
  const FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS, ns = p.nsed;
  SED_STEP_WORK_INIT();
  sed_mark_structure_cells();
  // Each step's solves start from factors of that step's matrices.
  for (ILU_KEPT& q : s.kept) q.valid = false;
  SED_HIDING();
  if (p.BEDSLOPE_TRANSPORT_FORMULATION == 1) BEDSLOPECOR_DEY();
  SED_CAPACITY();
  // Vertical mixing of the formulas other than LUND-TOVA (which fills its
  // own): the quasi-3D eddy viscosity over the Schmidt number. Its
  // coefficients are zero in every run, so the mixing is zero.
  if (p.TRANSPORT_FORMULA != SED_LUNDTOVA)
    for (int k = 1; k <= ns; ++k) std::fill_n(c.epsvk.data() + (U(k) - 1) * c.epsvk.n1(), c.epsvk.n1(), 0.0f);
  // Face diffusivity of the concentration equation (its own array: the
  // flow's visk is what the next flow step's momentum assembly reads).
  const float rsc = 1.0f / p.SCHMIDT_NUMBER, c0 = p.SEDIMENT_CONSTANT_MIX_COEFFICIENT;
  const bool have_flow_visk = f.viskflow.n2() >= U(grid_sizes.NCELLS_D);
#pragma omp parallel for schedule(static) if (n > kParallelMinCells)
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= grid.ncface(U(i)); ++k)
      s.visk(U(k), U(i)) = (have_flow_visk ? f.viskflow(U(k), U(i)) * rsc : 0.0f) + c0;
  if (p.BEDSLOPE_TRANSPORT_FORMULATION == 2) BEDSLOPECOR_BAILARD();
  SED_INFLOW_CHECK();
  const float t = flow_clock.TIME_HOURS;
  p.MORPH_ACTIVE = p.MORPH_START_TIME <= t && p.MORPH_ACCEL_FACTOR >= 1.0e-6f;
  fric_sed.morph_active = p.MORPH_ACTIVE;
  // The surface composition changes only where the bed may change.
  s.composition_active = p.CALC_BED_COMPOSITION && p.BED_COMPOSITION_START_TIME <= t && p.MORPH_ACTIVE;
  ADAPTCOEF();
  if (p.TOTAL_LOAD_CORR_METHOD == 1) BTKLOGEXP();
  else if (p.TOTAL_LOAD_CORR_METHOD == 2) BTKLOGROUSE();
  if (!p.singlesize) MIXING_LAYER();
  screen_line(sed_header_line());
}

int SED_STEP_ITERATE() {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  SED_STEP_STATE& s = sed_step;
  const int itmax = p.SEDIMENT_MAX_ITERATIONS;
  float last_res = 0.0f, last_err = 0.0f;
  s.nan_clamped = 0;
  // The face coefficients of each class are formed in the first iteration.
  std::fill(s.faces_kept.begin(), s.faces_kept.end(), 0);
  s.dry_pairs_kept = false;
  sed_bed_work.slope_kept = false;
  s.keep_faces = true;
  struct KeepFacesEnd {
    ~KeepFacesEnd() { sed_step.keep_faces = sed_step.dry_pairs_kept = sed_bed_work.slope_kept = false; }
  } keep_faces_end;
  int it = 1;
  for (; it <= itmax; ++it) {
    s.Ctk_res = 0.0f;
    p.pbk_err = 0.0f;
    std::fill(c.Ctres.vec().begin(), c.Ctres.vec().end(), 0.0f);
    for (int k = 1; k <= p.nsed; ++k) s.Ctk_res = std::max(s.Ctk_res, solve_class(k));
    if (p.BEDSLOPE_DIFFUSION) BEDSLOPE();
    if (p.WAVE_INDUCED_SED_TRANS) SED_WAVE_TRANSPORT();
    if (p.singlesize) {
      BEDCHANGE();
    } else {
      p.pbk_err = 0.0f;
      BEDCHANGESORT();
    }
    if (sed_hooks.STRUCT_SED_ZERO) sed_hooks.STRUCT_SED_ZERO();
    if (it == 1 || it % 10 == 0) screen_line(sed_progress_line(it, s.Ctk_res, p.pbk_err));
    if (it >= itmax / 2 || s.Ctk_res < 1.0e-13f) {
      bool converged = false;
      if (p.singlesize) {
        const float d = std::fabs(s.Ctk_res - last_res);
        converged = s.Ctk_res <= p.SED_RESIDUAL_TOLERANCE || d <= 1.0e-8f ||
                    d / std::max(last_res, p.SED_RESIDUAL_TOLERANCE) <= 0.01f;
        if (!converged) last_res = s.Ctk_res;
      } else {
        // A fraction is a 4-byte real below 1, spaced 2^-24 apart there: once
        // the terms it is formed from have converged it can still flip by one
        // unit in its last place from one iteration to the next, so a
        // fraction tolerance finer than that spacing is met only by chance.
        constexpr float kFractionRounding = 0x1p-24f;
        converged = s.Ctk_res <= p.SED_RESIDUAL_TOLERANCE &&
                    p.pbk_err <= std::max(p.SED_FRACTION_TOLERANCE, kFractionRounding);
        if (!converged) {
          last_res = s.Ctk_res;
          last_err = p.pbk_err;
        }
      }
      if (converged) break;
    }
  }
  (void)last_err;
  if (!p.singlesize) BEDCHANGESORT_CLOSE();
  if (!gradients_each_iteration())
    for (int k = 1; k <= p.nsed; ++k) class_gradients(k);
  s.iterations = std::min(it, itmax);
  return it;
}

void SED_STEP_FINISH(int it) {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  SED_STEP_STATE& s = sed_step;
  FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS, itmax = p.SEDIMENT_MAX_ITERATIONS;
  solver.SOLVER_RESIDUALS[4] = s.Ctk_res;
  if (!p.singlesize) {
    if (s.composition_active) BEDGRAD();
    else if (!p.MORPH_ACTIVE) SED_COMPOSITION_FREEZE();
    SEDPERCENTILE(50, c.d50);
    SEDPERCENTILE(90, c.d90);
    fric_sed.d50 = c.d50;
    fric_sed.d90 = c.d90;
  }
  diag_file_line(sed_header_line());
  diag_file_line(sed_progress_line(s.iterations, s.Ctk_res, p.pbk_err));
  if (it % 10 != 0 && it < itmax - 1) screen_line(sed_progress_line(it, s.Ctk_res, p.pbk_err));
  if (s.nan_clamped > 0 && diag_settings.debug_mode)
    DIAG_WARNING("Sediment concentrations that were not a number set to 0",
                 "  Values: " + free_int(s.nan_clamped));
  if (p.MORPH_ACTIVE) {
    for (int i = 1; i <= n; ++i) {
      const float d = std::fabs(c.dzb(U(i)));
      if (f.iwet(U(i)) == 1 && (d > 0.5f * f.h(U(i)) || d > p.BED_CHANGE_MAX)) {
        DIAG_WARNING("Large bed change");
        SED_CELL_DUMP(i, 1);
      }
    }
    // The bed in 4 bytes, its rounding remainder carried on in 8 bytes, so
    // that changes below the spacing of a 4-byte bed add up.
#pragma omp parallel for schedule(static) if (n > kParallelMinCells)
    for (int i = 1; i <= n; ++i) {
      const double z = static_cast<double>(c.zb1(U(i))) + s.zb_carry1(U(i)) + static_cast<double>(c.dzb(U(i)));
      grid.zb(U(i)) = static_cast<float>(z);
      s.zb_carry(U(i)) = z - static_cast<double>(grid.zb(U(i)));
    }
    // Slopes steeper than the angle of repose relax over the new bed.
    if (p.USE_AVALANCHING) AVALANCHE();
    // The ghosts take the new bed before the slopes are formed, so that the
    // bed has no gradient across an open boundary in this step already.
    SED_BOUND_BEDCOPY();
    DER_GRAD_EVAL(DER_OP_BED, 0, grid.zb, grid.dzbx, grid.dzby);
    INTERP_SCAL_CELL2FACE(grid.zb, 0, grid.zbk, f.iwet, flow_settings.SKEWNESS_CORRECTION, &grid.dzbx, &grid.dzby);
    SED_CONCDEPTHCHANGE();
  } else {
#pragma omp parallel for schedule(static) if (n > kParallelMinCells)
    for (int i = 1; i <= n; ++i) c.dzb(U(i)) = 0.0f;
    std::fill_n(c.dzbk.data(), c.dzbk.n1() * c.dzbk.n2(), 0.0f);
  }
  SED_TOTAL();
  SED_STEP_STAT();
  if (p.GLOBAL_SEDIMENT_BALANCE && p.MORPH_ACTIVE) SED_BALANCE_REPORT();
  SED_BOUND_BEDCOPY();
}

void SED_IMP() {
  SED_STEP_PREPARE();
  const int it = SED_STEP_ITERATE();
  SED_STEP_FINISH(it);
}

void SED_TOTAL() {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  SED_STEP_STATE& s = sed_step;
  const FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS, ns = p.nsed;
  const float rsc = 1.0f / p.SCHMIDT_NUMBER, e = p.BEDSLOPE_DIFFUSION_COEFFICIENT;
  const bool have_vis = f.vis.size() >= U(grid_sizes.NCELLS_D);
  const bool have_flux = f.flux.n2() >= U(grid_sizes.NCELLS_D) && grid.rx.n2() >= U(grid_sizes.NCELLS_D);
  // The suspended load is held in the water, and the bed changes under it:
  // in the pores of a rubble mound only.
  const Array1<float>* share = sed_hooks.water_share;
  const float* open = share && share->size() >= U(n) ? share->data() : nullptr;
  double mass = 0.0, bed = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : mass, bed) if (n > kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    const uz I = U(i);
    float Ct = 0.0f, Cs = 0.0f, rc = 0.0f, gxs = 0.0f, gys = 0.0f, B = 0.0f;
    for (int k = 1; k <= ns; ++k) {
      const uz K = U(k);
      Ct += c.Ctk(I, K);
      Cs += c.Ctkstar(I, K);
      rc += c.rsk(I, K) * c.Ctk(I, K);
      gxs += c.rsk(I, K) * c.dCtkx(I, K);
      gys += c.rsk(I, K) * c.dCtky(I, K);
      B += c.qbk.empty() ? 0.0f : c.qbk(I, K);
    }
    c.Ct(I) = Ct;
    c.Ctstar(I) = Cs;
    c.rs(I) = rc / std::max(Ct, 1.0e-15f);
    const float D = f.h(I) * (have_vis ? f.vis(I) : 0.0f) * rsc;
    const float w = static_cast<float>(f.iwet(I));
    // The load is carried by the face fluxes of the concentration equation,
    // so the cell's unit discharge is taken from them (the moment of the
    // outward face fluxes about the centre, over the area) and not from the
    // centre's u h, which beside an open boundary does not carry what the
    // faces carry.
    float qwx = f.u(I) * f.h(I), qwy = f.v(I) * f.h(I);
    if (have_flux) {
      qwx = qwy = 0.0f;
      for (int m = 1; m <= grid.ncface(I); ++m) {
        qwx += f.flux(U(m), I) * grid.rx(U(m), I);
        qwy += f.flux(U(m), I) * grid.ry(U(m), I);
      }
      qwx /= grid.areap(I);
      qwy /= grid.areap(I);
    }
    c.qtx(I) = ((qwx * Ct - D * gxs) - grid.dzbx(I) * e * B) * w;
    c.qty(I) = ((qwy * Ct - D * gys) - grid.dzby(I) * e * B) * w;
    const double store = double(grid.areap(I)) * (open ? open[i - 1] : 1.0f);
    const double water = f.iwet(I) != 0 ? sed_water(f.h(I), f.p(I), grid.zb(I)) : 0.0f;
    for (int k = 1; k <= ns; ++k) mass += store * water * c.Ctk(I, U(k)) / c.btk(I, U(k));
    bed += store * c.dzb(I);
  }
  s.mass_susp = mass;
  s.bed_volume = bed;
}

void SED_STEP_STAT() {
  const SED_CELL_DATA& c = sed_cell;
  SED_STEP_STATE& s = sed_step;
  const int n = grid_sizes.NCELLS;
  float cmax = 0.0f, dmax = 0.0f;
  int icmax = 1, idmax = 1;
  // Serial scan: among equal extremes the first cell in cell order.
  for (int i = 1; i <= n; ++i) {
    if (flow.iwet(U(i)) != 1) continue;
    if (c.Ct(U(i)) > std::fabs(cmax)) {
      cmax = c.Ct(U(i));
      icmax = i;
    }
    if (std::fabs(c.dzb(U(i))) > std::fabs(dmax)) {
      dmax = c.dzb(U(i));
      idmax = i;
    }
  }
  s.Ct_max = cmax;
  s.Ct_cell = icmax;
  s.dzb_max = dmax;
  s.dzb_cell = idmax;
  auto id = [](int i) { return grid_sizes.NCELLS_SIMPLE > 0 ? full_id(i) : i; };
  std::string line = "   Ct(" + fmt_I(id(icmax), 6) + ")=" + fmt_F(cmax, 9, 5) + ", dzb(" + fmt_I(id(idmax), 6) +
                     ")=" + fmt_F(dmax, 9, 5);
  if (sed_params.nsed > 1) {
    int ipmax = 1;
    float dp = 0.0f;
    SED_FRACTION_CHANGE_MAX(ipmax, dp);
    line += ", dpbk(" + fmt_I(id(ipmax), 6) + ")=" + fmt_F(dp, 9, 5);
  }
  DIAG_MESSAGE(line);
}

void SED_UPDATE() {
  SED_CELL_DATA& c = sed_cell;
  SED_STEP_STATE& s = sed_step;
  if (!sed_params.sedtrans || c.Ctk.empty()) return;
  if (!c.Ctk2.empty()) c.Ctk2 = c.Ctk1;
  c.Ctk1 = c.Ctk;
  if (!c.btk2.empty()) c.btk2 = c.btk1;
  c.btk1 = c.btk;
  if (c.zb1.size() == grid.zb.size()) c.zb1.vec() = grid.zb.vec();
  if (s.zb_carry.size() == s.zb_carry1.size()) s.zb_carry1 = s.zb_carry;
  if (!sed_params.singlesize) SED_LAYERS_UPDATE();
}

void SED_RESTORE() {
  SED_CELL_DATA& c = sed_cell;
  SED_STEP_STATE& s = sed_step;
  if (!sed_params.sedtrans || c.Ctk1.empty()) return;
  c.Ctk = c.Ctk1;
  c.btk = c.btk1;
  if (!sed_params.singlesize) SED_LAYERS_RESTORE();
  if (c.zb1.size() != grid.zb.size() || c.zb1.vec() == grid.zb.vec()) return;
  grid.zb.vec() = c.zb1.vec();
  s.zb_carry = s.zb_carry1;
  DER_GRAD_EVAL(DER_OP_BED, 0, grid.zb, grid.dzbx, grid.dzby);
  INTERP_SCAL_CELL2FACE(grid.zb, 0, grid.zbk, flow.iwet, flow_settings.SKEWNESS_CORRECTION, &grid.dzbx, &grid.dzby);
}

}  // namespace vrx
