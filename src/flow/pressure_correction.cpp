// The pressure correction of one outer iteration of the implicit step: the
// closed-basin boundary passes of the correction, its coefficients and
// sources, the corrections of pressure, velocity and face fluxes (PVFC),
// the balance of closed basins, the faces across bed steps and the refresh
// of level gradients and face depths.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "discretisation/defcor.h"
#include "discretisation/discretisation.h"
#include "discretisation/face_flux.h"
#include "discretisation/face_operators.h"
#include "discretisation/schemes.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "solvers/solve.h"
#include "solvers/vector_kernels.h"

namespace vrx {

namespace {
inline void call_momentum_hook(void (*hook)()) {
  if (hook) hook();
}

// Whether every active cell has the largest number of faces (see
// FLOW_FACES_FILL_ARRAYS), looked up once a step by FLOW_IMP.
bool faces_fill_arrays() {
  if (flow_step_work.faces_fill >= 0) return flow_step_work.faces_fill == 1;
  return FLOW_FACES_FILL_ARRAYS();
}
}  // namespace

// A dry cell takes no part in the flow: its pressure correction is zero, so
// its level, and with it the water it holds, stays as it is until the cell
// is opened again. Its faces already carry zero coefficients.
void BOUND_PP_DRY() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  PARALLEL_REGION(n >= kParallelMinCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      if (f.iwet(i) != 0) continue;
      // Most faces of a dry cell hold 0 already: only the others are
      // written (a test per face in place of a call to clear a few bytes).
      float* a = &f.acoef(1, i);
      for (int k = 0; k < g.ncface(i); ++k)
        if (std::bit_cast<std::uint32_t>(a[k]) != 0u) a[k] = 0.0f;
      f.sp(i) = -1.0f;
      f.su(i) = 0.0f;
    }
  });
}

void BOUND_PP() {
  BOUND_PP_DRY();
  call_momentum_hook(flow_step_hooks.BOUND_PP_RECORDS);
}

void FLOW_FLUX_BOUNDARY_CHECK(int id, float qspec, float qcalc) {
  if (!(std::fabs(qcalc - qspec) > 0.001f * std::fabs(qspec))) return;
  DIAG_WARNING("Problem distributing flow at flux boundary ",
               "  Flux Boundary:   " + free_int(id),
               "  Specified Flux:  " + free_real(qspec) + " m^3/s",
               "  Calculated Flux: " + free_real(qcalc) + " m^3/s");
}

// ---- pressure correction ----------------------------------------------------------
namespace {
// The rows of a face array that a pass steps over from cell to cell: NF when
// every face array it reads has NF rows (see face_rows_fixed), else the
// array's own.
template <int NF, class T>
std::size_t face_rows(const Array2<T>& a) {
  return NF > 0 ? static_cast<std::size_t>(NF) : a.n1();
}

// Whether every active cell has nf faces and each face array of the
// pressure-correction passes nf rows: those passes then run with a fixed
// face count (their arithmetic and its order unchanged).
bool face_rows_fixed(int nf) {
  const std::size_t w = static_cast<std::size_t>(nf);
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  for (const std::size_t r : {f.acoef.n1(), f.hk.n1(), f.flux.n1(), g.cell2cell.n1(), g.FACE_BACK.n1(),
                              g.FACE_OWN_LIST.n1(), g.ds.n1(), g.dn.n1(),
                              interp_lib.FACE_WEIGHTS.n1()})
    if (r != w) return false;
  return grid_sizes.NMAXFACES == nf && faces_fill_arrays();
}
// 3 or 4 where face_rows_fixed holds for that count, else 0.
int fixed_face_count() {
  if (face_rows_fixed(3)) return 3;
  if (face_rows_fixed(4)) return 4;
  return 0;
}

// Runs pass.template operator()<NF, Flag>() for the face count nf of
// fixed_face_count and the given flag: the passes of fixed shape and their
// variants, picked once a call.
template <class Pass>
void by_face_shape(int nf, bool flag, Pass&& pass) {
  auto with = [&]<int NF>() {
    if (flag) pass.template operator()<NF, true>();
    else pass.template operator()<NF, false>();
  };
  if (nf == 3) with.template operator()<3>();
  else if (nf == 4) with.template operator()<4>();
  else with.template operator()<0>();
}

// The correction's cell coefficients (dcoef, anbap), the hat velocities,
// and the face coefficients of the wet faces between wet cells (each face
// by its owner, written on both sides). SkewInto: on a mesh of polygons
// alone (every face of every cell owned by a polygon, no joint cells) the
// skewness terms into each cell of the correction's source are formed with
// the face's coefficient, as the skewness pass forms them from it, into
// the work block W (both sides of every face, 0 where a face has none).
template <int NF, bool SkewInto>
void pp_coefficients() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const float alpha_u = solver.RELAX_FACTORS[2];
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
    const int nc = n;
    const float au = alpha_u;
    const int *wet = f.iwet.data(), *ncf = g.ncface.data(), *own_count = g.FACE_OWN_COUNT.data();
    const int *own = g.FACE_OWN_LIST.data(), *c2c = g.cell2cell.data(), *back = g.FACE_BACK.data();
    const float *area = g.areap.data(), *sp = f.sp.data(), *u = f.u.data(), *v = f.v.data();
    const float *h = f.h.data(), *dpx = f.dpx.data(), *dpy = f.dpy.data();
    const float *hk = f.hk.data(), *ds = g.ds.data(), *dn = g.dn.data();
    const float* fw = interp_lib.FACE_WEIGHTS.data();
    float *acoef = f.acoef.data(), *dcoef = f.dcoef.data(), *anbap = f.anbap.data();
    float *uhat = f.uhat.data(), *vhat = f.vhat.data();
    const std::size_t sa = face_rows<NF>(f.acoef), sh = face_rows<NF>(f.hk), sc = face_rows<NF>(g.cell2cell);
    const std::size_t sb = face_rows<NF>(g.FACE_BACK), so = face_rows<NF>(g.FACE_OWN_LIST);
    const std::size_t ss = face_rows<NF>(g.ds), sn = face_rows<NF>(g.dn);
    const std::size_t sw = face_rows<NF>(interp_lib.FACE_WEIGHTS);
    const float *gx = f.dppx.data(), *gy = f.dppy.data(), *rpx = g.rpx.data(), *rpy = g.rpy.data();
    float* W = flow_step_work.W.data();
    const std::size_t sr = face_rows<NF>(g.rpx), sk = face_rows<NF>(flow_step_work.W);
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      const std::size_t c = static_cast<std::size_t>(i - 1);
      const float A = FACE_SUM(acoef + c * sa, NF > 0 ? NF : ncf[c]);
      const float apm = std::max(A - sp[c], 1.0e-6f);
      const float d = static_cast<float>(wet[c]) * au / apm;
      dcoef[c] = area[c] * d;
      anbap[c] = A * d;
      const float w = static_cast<float>(wet[c]);
      uhat[c] = w * (u[c] + dcoef[c] * h[c] * dpx[c]);
      vhat[c] = w * (v[c] + dcoef[c] * h[c] * dpy[c]);
    }
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      const std::size_t c = static_cast<std::size_t>(i - 1);
      const int wi = wet[c];
      for (int m = 0; m < own_count[c]; ++m) {
        const std::size_t k = static_cast<std::size_t>(own[c * so + m] - 1);
        const int J = c2c[c * sc + k];
        const std::size_t cj = static_cast<std::size_t>(J - 1);
        float a = 0.0f;
        if (wi * wet[cj] != 0) {
          const float hkk = hk[c * sh + k];
          if (J > nc) {
            a = dcoef[c] * hkk * hkk * ds[c * ss + k] / (1.0f - anbap[c]) / dn[c * sn + k];
          } else {
            const float w = fw[c * sw + k];
            a = hkk * hkk * ds[c * ss + k] * (w * dcoef[cj] + (1.0f - w) * dcoef[c]) /
                (1.0f - w * anbap[cj] - (1.0f - w) * anbap[c]) / dn[c * sn + k];
          }
        }
        const std::size_t kb = static_cast<std::size_t>(back[c * sb + k] - 1);
        acoef[c * sa + k] = a;
        acoef[cj * sa + kb] = a;
        if constexpr (SkewInto) {
          if (wi * wet[cj] != 0 && J <= nc) {
            const std::size_t x = c * sr + k, xb = cj * sr + kb;
            const float t = a * (gx[cj] * rpx[xb] + gy[cj] * rpy[xb] - gx[c] * rpx[x] - gy[c] * rpy[x]);
            W[c * sk + k] = t;
            W[cj * sk + kb] = -t;
          } else {
            W[c * sk + k] = 0.0f;
            W[cj * sk + kb] = 0.0f;
          }
        }
      }
    }
  });
}

// The share of the skewness terms of the previous correction that the
// correction's source and its face-flux update take (pp_sources, PVFC): a
// deferred term, explicit in the previous correction's gradients, the same
// in the source and in the fluxes, so that the corrected fluxes close each
// cell's continuity as the correction's equation does.
constexpr float kSkewShare = 0.2f;
// The share of the terms in W that the face-flux update takes: kSkewShare
// of the previous correction's, or the whole of the correction's own once
// FLOW_PP_SKEW_RESOLVE has put them in W and in the source.
float flux_skew_share = kSkewShare;

// The depth, in drying depths, below which a face leaning far off the line
// between the centres holds its level difference's correction within the
// difference (FLOW_IMP_FLUX_SKEW): the banks of a closed channel on
// parallelograms of 15 to 29 degrees flood without a stop at 10 (0.5 m at
// the usual drying depth), and stop at 2.9 h at 5.
constexpr float kLeanHeldDepths = 10.0f;

// The correction's sources: the time term less the sum of the face fluxes,
// and with the skewness correction kSkewShare of the sum of its face terms
// on the joint and polygon cells (NF as in pp_coefficients). SkewInto: the
// face terms stand in W already (pp_coefficients<NF, true>), and each
// cell's source takes them in the same pass.
template <int NF, bool SkewInto>
void pp_sources() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const float tnew = flow_clock.TIME_ORDER == 2 ? flow_clock.TIME_COEF_NEW : 1.0f;
  const int* ncf = g.ncface.data();
  if constexpr (SkewInto) {
    PARALLEL_REGION(n >= kParallelMinVector, [&] {
      const int nc = n;
      const float tn = tnew;
      const float *sp0 = f.sp0pp.data(), *su0 = f.su0pp.data(), *p = f.p.data(), *flux = f.flux.data();
      const float* w = flow_step_work.W.data();
      float *sp = f.sp.data(), *su = f.su.data();
      const std::size_t sf = face_rows<NF>(f.flux), sw = face_rows<NF>(flow_step_work.W);
#pragma omp for schedule(static)
      for (int i = 1; i <= nc; ++i) {
        const std::size_t c = static_cast<std::size_t>(i - 1);
        const int nk = NF > 0 ? NF : ncf[c];
        sp[c] = sp0[c];
        const float F = FACE_SUM(flux + c * sf, nk);
        float s = tn * sp[c] * p[c] + su0[c] - F;
        s += kSkewShare * FACE_SUM(w + c * sw, nk);
        su[c] = s;
      }
    });
    return;
  }
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
    const int nc = n;
    const float tn = tnew;
    const float *sp0 = f.sp0pp.data(), *su0 = f.su0pp.data(), *p = f.p.data(), *flux = f.flux.data();
    float *sp = f.sp.data(), *su = f.su.data();
    const std::size_t sf = face_rows<NF>(f.flux);
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      const std::size_t c = static_cast<std::size_t>(i - 1);
      sp[c] = sp0[c];
      const float F = FACE_SUM(flux + c * sf, NF > 0 ? NF : ncf[c]);
      su[c] = tn * sp[c] * p[c] + su0[c] - F;
    }
  });
  if (!flow_settings.SKEWNESS_CORRECTION) return;

  // Skewness correction: acoef times the difference of the two cells'
  // correction gradients extrapolated along the face offsets.
  FLOW_STEP_WORK_INIT();
  Array2<float>& W = flow_step_work.W;
  assert(W.n1() == f.acoef.n1());
  const int nj = grid_sizes.NCELLS_JOINT, npoly = grid_sizes.NCELLS_POLY;
  PARALLEL_REGION(nj + npoly >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int j = 1; j <= nj; ++j) {
      const int c = g.CELL_JOINT_IDS(j);
      for (int k = 1; k <= g.ncface(c); ++k) W(k, c) = 0.0f;
    }
    // The polygons are the cells 1..npoly: their faces are one block, zeroed
    // at once (the slots past a cell's last face included: only this pass
    // reads them, and only up to the last face).
    float* w = W.data();
    const long nwpoly = static_cast<long>(npoly) * static_cast<long>(W.n1());
#pragma omp for schedule(static)
    for (long x = 0; x < nwpoly; ++x) w[x] = 0.0f;
    SKEW_FACE_CORRECTIONS<true>(f.iwet, f.acoef, f.dppx, f.dppy, true, [w](std::size_t x, std::size_t xb, float c) {
      w[x] = c;
      w[xb] = -c;
    });
#pragma omp for schedule(static)
    for (int j = 1; j <= nj; ++j) {
      const int c = g.CELL_JOINT_IDS(j);
      f.su(c) += kSkewShare * FACE_SUM(&W(1, c), g.ncface(c));
    }
    float* su = f.su.data();
    const std::size_t sw = face_rows<NF>(W);
#pragma omp for schedule(static)
    for (int c = 0; c < npoly; ++c)
      su[c] += kSkewShare * FACE_SUM(w + static_cast<std::size_t>(c) * sw, NF > 0 ? NF : ncf[c]);
  });
}
}  // namespace

void COEFSOURCESINK_PP() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int nf = fixed_face_count();
  // On a mesh of polygons alone the skewness terms of the source are formed
  // with the face coefficients (nothing between the two passes changes a
  // coefficient or the correction's gradients).
  FLOW_STEP_WORK_INIT();
  const std::size_t na = f.acoef.n1();
  const bool into = flow_settings.SKEWNESS_CORRECTION && grid_sizes.NCELLS_JOINT == 0 &&
                    grid_sizes.NCELLS_POLY == grid_sizes.NCELLS && g.rpx.n1() == na && g.rpy.n1() == na &&
                    flow_step_work.W.n1() == na;
  by_face_shape(nf, into, []<int NF, bool S>() { pp_coefficients<NF, S>(); });

  FACE_FLUX_FIELDS ff{f.iwet, f.p,  f.h,     f.u,      f.v,      f.dux,    f.duy,
                      f.dvx,  f.dvy, f.dpx,  f.dpy,    f.dcoef,  f.uhat,   f.vhat,
                      f.hk,   f.duhatx, f.duhaty, f.dvhatx, f.dvhaty, f.ddcoefx, f.ddcoefy,
                      f.flux};
  ff.lean_held_depth = kLeanHeldDepths * flow_settings.DRYING_DEPTH;
  if (flow_settings.SKEWNESS_CORRECTION)
    FLOW_IMP_FLUX_SKEW(ff);
  else
    FLOW_IMP_FLUX_NOSKEW(ff);
  call_momentum_hook(flow_step_hooks.BOUND_FLUX_FACES);

  by_face_shape(nf, into, []<int NF, bool S>() { pp_sources<NF, S>(); });
  flux_skew_share = kSkewShare;
}

namespace {
// Levels, pressure corrections and depths of the cells 0..nd-1 after the
// correction, in a loop the compiler may run in vector lanes: no array is
// another. Work-sharing, called inside a parallel region.
void level_updates(int nd, float alpha_p, float beta, float mind, float gi, const float* __restrict zb,
                   float* __restrict p, float* __restrict pp, float* __restrict h) {
#pragma omp for schedule(static)
  for (int i = 0; i < nd; ++i) {
    p[i] += alpha_p * pp[i];
    pp[i] = beta * pp[i];
    h[i] = std::max(mind, p[i] * gi - zb[i]);
  }
}

// The corrections of the velocities of the wet cells, of the fluxes of
// their owned faces towards wet cells (each face written on both sides),
// and of the levels and depths (NF as in pp_coefficients).
//
// The velocities take the gradient of the new correction. A face's flux
// takes the correction's own operator: its coefficient times the
// difference of the two cells' corrections, and with the skewness
// correction the deferred skewness term that the correction's source held
// (kSkewShare of the face's term in the work block W, formed from the
// previous correction's gradients by pp_sources or pp_coefficients). The
// corrected fluxes then close each cell's continuity to the solve's own
// tolerance: the salinity and sediment carried by them keep their mass.
// Moved by the full skewness term of the new correction's gradients, which
// the source did not hold, the fluxes of a skewed mesh at long steps missed
// each cell's continuity by a large share of what the face coefficients
// carry. SkewPolygons: the polygon cells' faces (all cells 1..npoly, no
// joint cells) take the deferred term in the same pass.
template <int NF, bool SkewPolygons>
void pvfc_corrections() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  const float alpha_p = solver.RELAX_FACTORS[8];
  const float beta = flow_settings.PRESSURE_CORRECTION_FACTOR;
  const float mind = flow_settings.MIN_DEPTH, gi = flow_settings.gravinv;
  const bool skew = flow_settings.SKEWNESS_CORRECTION;
  const int npoly = grid_sizes.NCELLS_POLY;
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
    const int nc = n, np = npoly;
    const int *wet = f.iwet.data(), *own_count = g.FACE_OWN_COUNT.data(), *own = g.FACE_OWN_LIST.data();
    const int *c2c = g.cell2cell.data(), *back = g.FACE_BACK.data();
    const float *h = f.h.data(), *dcoef = f.dcoef.data(), *anbap = f.anbap.data();
    const float *dppx = f.dppx.data(), *dppy = f.dppy.data(), *pp = f.pp.data(), *acoef = f.acoef.data();
    const float* skw = flow_step_work.W.data();
    const float share = flux_skew_share;
    float *u = f.u.data(), *v = f.v.data(), *flux = f.flux.data();
    const std::size_t so = face_rows<NF>(g.FACE_OWN_LIST), sc = face_rows<NF>(g.cell2cell);
    const std::size_t sb = face_rows<NF>(g.FACE_BACK), sa = face_rows<NF>(f.acoef);
    const std::size_t sf = face_rows<NF>(f.flux), sw = face_rows<NF>(flow_step_work.W);
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i) {
      const std::size_t c = static_cast<std::size_t>(i - 1);
      if (wet[c] == 0) continue;
      const float fc = h[c] * dcoef[c] / (1.0f - anbap[c]);
      u[c] -= fc * dppx[c];
      v[c] -= fc * dppy[c];
      if constexpr (SkewPolygons) {
        const bool skewed = i <= np;
        for (int m = 0; m < own_count[c]; ++m) {
          const std::size_t k = static_cast<std::size_t>(own[c * so + m] - 1);
          const int J = c2c[c * sc + k];
          const std::size_t cj = static_cast<std::size_t>(J - 1);
          if (wet[cj] == 0) continue;
          const std::size_t kb = static_cast<std::size_t>(back[c * sb + k] - 1);
          float q = flux[c * sf + k];
          q -= acoef[c * sa + k] * (pp[cj] - pp[c]);
          // W holds the term into cell i; out of it, its negative.
          if (skewed && J <= nc) q -= share * skw[c * sw + k];
          flux[c * sf + k] = q;
          flux[cj * sf + kb] = -q;
        }
      } else {
        for (int m = 0; m < own_count[c]; ++m) {
          const std::size_t k = static_cast<std::size_t>(own[c * so + m] - 1);
          const int J = c2c[c * sc + k];
          const std::size_t cj = static_cast<std::size_t>(J - 1);
          if (wet[cj] == 0) continue;
          float& q = flux[c * sf + k];
          q -= acoef[c * sa + k] * (pp[cj] - pp[c]);
          flux[cj * sf + static_cast<std::size_t>(back[c * sb + k] - 1)] = -q;
        }
      }
    }
    if (skew && !SkewPolygons) {
      // The faces the source's skewness pass visited (joint cells' ghost
      // faces included), each with the term that pass left in W.
      SKEW_FACE_CORRECTIONS(f.iwet, f.acoef, f.dppx, f.dppy, true, [flux, skw, share](std::size_t x, std::size_t xb, float) {
        flux[x] -= share * skw[x];
        flux[xb] = -flux[x];
      });
    }
    level_updates(nd, alpha_p, beta, mind, gi, g.zb.data(), f.p.data(), f.pp.data(), f.h.data());
  });
}

// The highest bed of each cell's neighbours within the grid (no higher
// than minus infinity for a cell without any), kept from one correction to
// the next with the beds and faces it was taken from, and taken again
// whenever a bed has moved (sediment, dredging) or the grid is another: a
// cell whose water stands a minimum depth above it has no step wall.
// Within a step the grid and the beds stand (FLOW_STEP_WORK::step_epoch):
// the beds and faces are compared once a step, not at every correction.
struct NeighbourTopBeds {
  std::vector<float> bed, top;
  std::vector<int> faces;
  long epoch = -1;  // the step epoch in which they were last found the same
};
NeighbourTopBeds neighbour_top_beds;

const float* neighbour_top_beds_now() {
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const std::size_t un = static_cast<std::size_t>(n), nf = g.cell2cell.n1() * un;
  NeighbourTopBeds& t = neighbour_top_beds;
  if (g.zb.size() < un || g.cell2cell.n2() < un || g.ncface.size() < un) return nullptr;
  const float* zb = g.zb.data();
  const int* c2c = g.cell2cell.data();
  const long epoch = flow_step_work.faces_fill >= 0 ? flow_step_work.step_epoch : -1;
  if (epoch >= 0 && t.epoch == epoch && t.bed.size() == un && t.faces.size() == nf + un)
    return t.top.data();
  const bool kept = t.bed.size() == un && t.faces.size() == nf + un &&
                    std::memcmp(t.bed.data(), zb, un * sizeof(float)) == 0 &&
                    std::memcmp(t.faces.data(), c2c, nf * sizeof(int)) == 0 &&
                    std::memcmp(t.faces.data() + nf, g.ncface.data(), un * sizeof(int)) == 0;
  t.epoch = epoch;
  if (kept) return t.top.data();
  t.bed.assign(zb, zb + un);
  t.faces.assign(c2c, c2c + nf);
  t.faces.insert(t.faces.end(), g.ncface.data(), g.ncface.data() + un);
  t.top.assign(un, -std::numeric_limits<float>::infinity());
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int J = g.cell2cell(k, i);
      float& m = t.top[static_cast<std::size_t>(i - 1)];
      if (J >= 1 && J <= n) m = std::max(m, g.zb(J));
    }
  return t.top.data();
}

// The correction's gradient that moves a cell's velocity, with the faces to
// a step the cell's water does not drown as walls (see STEP_FACE): a
// correction of the level on the ledge above moves no water of the cell
// below. The gradient operator's weight of such a neighbour is taken off
// the cell's own value instead, as behind a wall, by the share of the step
// that is free.
[[gnu::noinline]] void step_walls_of_cell(int i, float ei, float md, float gi, float grav) {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const DER_OP_TYPE& op = DER_OP_FLOW;
  const int n = grid_sizes.NCELLS;
  const float zi = g.zb(i);
  float ax = 0.0f, ay = 0.0f;
  for (int k = 1; k <= g.ncface(i); ++k) {
    const int J = g.cell2cell(k, i);
    // A neighbour whose bed the cell's water overtops by a minimum depth
    // is no wall, whether it is higher or lower: tested first, as it holds
    // for nearly every face under water and does not go either way with
    // the beds' order from face to face.
    if (J > n || ei - g.zb(J) >= md || f.iwet(J) != 1 || g.zb(J) <= zi) continue;
    const float wall = 1.0f - STEP_FACE(0.0f, 0.0f, ei, f.p(J) * gi, zi, g.zb(J), grav, md).drowned;
    if (wall == 0.0f) continue;
    const float d = wall * (f.pp(i) - f.pp(J));
    for (int m = 1; m <= op.ncx(i); ++m)
      if (op.icx(m, i) == J) ax += op.wcx(m, i) * d;
    for (int m = 1; m <= op.ncy(i); ++m)
      if (op.icy(m, i) == J) ay += op.wcy(m, i) * d;
  }
  f.dppx(i) += ax;
  f.dppy(i) += ay;
}
// The step walls of every wet cell. A cell whose water stands a minimum
// depth above the highest of its neighbours' beds has no such face, as
// nearly every cell under water: the cells are taken in blocks, each first
// asked without a branch (in vector lanes) whether any of its wet cells
// may have a step wall.
constexpr int kStepWallBlock = 32;
void step_walls_in_correction_gradient() {
  const DER_OP_TYPE& op = DER_OP_FLOW;
  const int n = grid_sizes.NCELLS;
  if (op.ncx.size() < static_cast<std::size_t>(n) || op.ncy.size() < static_cast<std::size_t>(n)) return;
  const float* top = neighbour_top_beds_now();
  const int blocks = (n + kStepWallBlock - 1) / kStepWallBlock;
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
    // Local copies, read once: the pass of a cell stores floats.
    const int nc = n, nb = blocks;
    const float md = flow_settings.MIN_DEPTH, gi = flow_settings.gravinv, grav = flow_settings.GRAVITY;
    const int* wet = flow.iwet.data();
    const float* p = flow.p.data();
    const float* up = top;
#pragma omp for schedule(static)
    for (int b = 0; b < nb; ++b) {
      const int first = b * kStepWallBlock, last = std::min(first + kStepWallBlock, nc);
      if (up != nullptr) {
        int any = 0;
        for (int c = first; c < last; ++c) any |= (wet[c] == 1) & !(p[c] * gi - up[c] >= md);
        if (any == 0) continue;
      }
      for (int c = first; c < last; ++c) {
        if (wet[c] != 1) continue;
        const float ei = p[c] * gi;
        if (up != nullptr && ei - up[c] >= md) continue;
        step_walls_of_cell(c + 1, ei, md, gi, grav);
      }
    }
  });
}

// The correction's gradient from the correction as the solver left it: a
// dry cell's correction stays zero whatever the solver left, walls and
// boundaries take their ghosts, free steps stand as walls.
void correction_gradient() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i)
      if (f.iwet(i) == 0) f.pp(i) = 0.0f;
  });
  for (int w = 1; w <= wall_faces.nwallfaces; ++w) {
    const int c = wall_faces.wall_cell(w);
    f.pp(g.cell2cell(wall_faces.wall_face(w), c)) = f.pp(c);
  }
  call_momentum_hook(flow_step_hooks.BOUND_PVFC_GHOSTS);
  DER_GRAD_EVAL_FRESH(DER_OP_FLOW, der_settings.SLOPE_LIMITER, f.pp, f.dppx, f.dppy);
  step_walls_in_correction_gradient();
}

}  // namespace

void PVFC() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  // A dry cell's level stays exactly as it is, whatever the solver left.
  correction_gradient();

  assert(f.flux.n1() == f.acoef.n1());
  const int nf = fixed_face_count();
  // Without joint cells the skewness correction runs in the pass of the
  // face corrections.
  const bool fused = flow_settings.SKEWNESS_CORRECTION && grid_sizes.NCELLS_JOINT == 0 &&
                     g.rpx.n1() == f.acoef.n1() && g.rpy.n1() == f.acoef.n1();
  by_face_shape(nf, fused, []<int NF, bool S>() { pvfc_corrections<NF, S>(); });
  for (int w = 1; w <= wall_faces.nwallfaces; ++w) {
    const int c = wall_faces.wall_cell(w);
    f.p(g.cell2cell(wall_faces.wall_face(w), c)) = f.p(c);
  }
  call_momentum_hook(flow_step_hooks.BOUND_PVFC_LEVELS);
}

// ---- the correction with its own skewness terms ----------------------------------
// On a mesh the correction's equation holds of each face's flux only the
// part along the line between the two centres (its coefficient times the
// difference of the two corrections); the part that the faces' offsets
// add, the difference of the two cells' correction gradients moved along
// the face (W), enters it only as kSkewShare of the previous correction's,
// and the next iteration's fluxes then find the rest. Where a step is long
// beside the time a gravity wave takes to cross a cell, the face
// coefficients outweigh the cells' storage by orders of magnitude (the
// sill basins' channel of 20 m cells 2 m deep at 450 s steps: 10^4; the
// river delta and Galveston Bay at their 60 s steps: 3), the equation is
// nearly that of a basin without storage, and the part left out is as large
// as a good share of what it moves: on an irregular triangle mesh, whose
// faces lie up to 70 degrees off that line, each outer iteration closed in
// on the step by 0.49 where a grid of squares closes by 0.34, and the sill
// basins ended 18 % of their steps at the iteration limit at 1800 s (cut
// to 450 and 225 s), the same triangles with alternating diagonals, their
// faces square to the line between the centres, 11 %. There the
// correction is solved again with the skewness terms of its own gradient
// in full, in place of the previous correction's share, and the face-flux
// update takes the same terms, so the corrected fluxes close each cell's
// continuity as before: 13 % of the steps at the limit, at about the
// same CPU (fewer iterations and fewer cut steps). Where the storage holds
// more of the correction the terms are a smaller part of it; solved again
// there, the river delta's steps took no fewer iterations and 75 % more CPU
// at 60 s, and 2 % fewer iterations and 13 % more CPU at 600 s (a ratio of
// 120-140), and such steps are left as they were. The same ratio of the wet
// cells' face coefficients to their storage decides for the whole
// iteration, from sums in fixed blocks (the same at every thread count);
// the sill basins' steps of 112 s and more stand above it (2,700 and up).
constexpr double kSkewResolveRatio = 1000.0;

namespace {
// The wet cells' correction face coefficients over their storage (the
// negative of the correction's sp), summed over the active cells.
// NF > 0: every active cell has NF faces (the face sums then have a fixed
// count); 0: each cell's own count.
template <int NF>
double correction_faces_over_storage() {
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const int *wet = f.iwet.data(), *ncf = g.ncface.data();
  const float *a = f.acoef.data(), *sp = f.sp.data();
  const std::size_t sa = f.acoef.n1();
  double faces = 0.0, storage = 0.0;
  solver_sum2(n, faces, storage, [=](int i, double& x, double& y) {
    if (wet[i] != 1) return;
    x += FACE_SUM(a + static_cast<std::size_t>(i) * sa, NF > 0 ? NF : ncf[i]);
    y -= sp[i];
  });
  return faces > 0.0 && storage > 0.0 ? faces / storage : 0.0;
}
double correction_faces_over_storage() {
  if (grid_sizes.NMAXFACES == 3 && faces_fill_arrays()) return correction_faces_over_storage<3>();
  return correction_faces_over_storage<0>();
}
}  // namespace

bool FLOW_PP_SKEW_RESOLVE() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const GRID_SIZES& gs = grid_sizes;
  const int np = gs.NCELLS_POLY;
  FLOW_STEP_WORK_INIT();
  Array2<float>& W = flow_step_work.W;
  if (!flow_settings.SKEWNESS_CORRECTION || np == 0 || gs.NCELLS_JOINT != 0 || W.n1() != f.acoef.n1() ||
      g.rpx.n1() != f.acoef.n1() || g.rpy.n1() != f.acoef.n1())
    return false;
  if (!(correction_faces_over_storage() > kSkewResolveRatio)) return false;
  // The correction's gradient as PVFC forms it (which forms it again from
  // the same values when the solve below has left them as they are).
  correction_gradient();
  // The source's share of the previous correction's terms out, the
  // correction's own terms in, whole (the polygons are the cells 1..np).
  std::vector<float>& kept = flow_step_work.skew_sums;
  kept.resize(static_cast<std::size_t>(np));
  float* w = W.data();
  const std::size_t sw = W.n1();
  const int* ncf = g.ncface.data();
  PARALLEL_REGION(np >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int c = 0; c < np; ++c) {
      float* wc = w + static_cast<std::size_t>(c) * sw;
      kept[static_cast<std::size_t>(c)] = kSkewShare * FACE_SUM(wc, ncf[c]);
      for (std::size_t k = 0; k < sw; ++k) wc[k] = 0.0f;
    }
    SKEW_FACE_CORRECTIONS<true>(f.iwet, f.acoef, f.dppx, f.dppy, true, [w](std::size_t x, std::size_t xb, float t) {
      w[x] = t;
      w[xb] = -t;
    });
    float* su = f.su.data();
#pragma omp for schedule(static)
    for (int c = 0; c < np; ++c)
      su[c] += FACE_SUM(w + static_cast<std::size_t>(c) * sw, ncf[c]) - kept[static_cast<std::size_t>(c)];
  });
  flux_skew_share = 1.0f;
  // Solved from the correction found (the residual of the iteration stays
  // that of the first solve: the imbalance the iteration started from).
  const float residual = solver.SOLVER_RESIDUALS[1];
  std::vector<float>& resid = flow_step_work.skew_resid;
  resid.assign(f.RESID_P.data(), f.RESID_P.data() + f.RESID_P.size());
  SOLVE(f.acoef, f.su, f.sp, f.RESID_P, f.pp, 1, f.iwet);
  solver.SOLVER_RESIDUALS[1] = residual;
  std::copy(resid.begin(), resid.end(), f.RESID_P.data());
  if (solver.FLOW_STATUS != 0) FLOW_PP_BASIN_BALANCE();
  return true;
}

// ---- the water balance of each body of water -------------------------------------
// At long steps the storage term of the pressure correction, the cell's area
// over g dt, is small beside its face coefficients (a 20 m cell 2 m deep at
// a step of 600 s: 0.07 against some 900 a face), and the correction's
// equation is nearly that of a basin without storage: a level raised or
// lowered alike over a whole body of water changes no face flux and is
// held by the storage term alone. An iterative solve carries such a change
// across a long basin only slowly, and its residual, each row's imbalance
// over the row's large diagonal, is already small: a river's water added at
// one end of a closed channel then stayed in the face fluxes while the
// level did not rise, step after step. The one level common to all the
// cells of a body of water that makes the body's imbalances sum to zero (a
// correction of the solve's solution on the space of levels constant over
// each body) closes the body's water balance in every outer iteration, and
// leaves to the solve the variations within it, which it handles well.
void FLOW_PP_BASINS() {
  FLOW_STEP_WORK& w = flow_step_work;
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const std::size_t un = static_cast<std::size_t>(std::max(n, 0));
  if (w.basin.size() != un) {
    w.basin.assign(un, 0);
    w.basin_queue.assign(un, 0);
    w.cell_r.assign(un, 0.0);
    w.cell_d.assign(un, 0.0);
  }
  std::fill(w.basin.begin(), w.basin.end(), 0);
  w.rim.clear();
  int nb = 0;
  for (int s = 1; s <= n; ++s) {
    if (f.iwet(s) != 1 || w.basin[static_cast<std::size_t>(s - 1)] != 0) continue;
    ++nb;
    std::size_t head = 0, tail = 0;
    w.basin[static_cast<std::size_t>(s - 1)] = nb;
    w.basin_queue[tail++] = s;
    while (head < tail) {
      const int c = w.basin_queue[head++];
      for (int k = 1; k <= g.ncface(c); ++k) {
        const int j = g.cell2cell(k, c);
        if (j < 1 || j > n) continue;
        int& b = w.basin[static_cast<std::size_t>(j - 1)];
        if (f.iwet(j) != 1) {
          // A dry cell beside the body, listed once (marked -1).
          if (b == 0) {
            b = -1;
            w.rim.push_back(j);
          }
          continue;
        }
        if (b != 0) continue;
        b = nb;
        w.basin_queue[tail++] = j;
      }
    }
  }
  for (int j : w.rim) w.basin[static_cast<std::size_t>(j - 1)] = 0;
  w.nbasins = nb;
  // Sized for the most bodies a grid can hold, once.
  if (w.basin_r.size() < static_cast<std::size_t>(nb) + 1) {
    w.basin_r.assign(un + 1, 0.0);
    w.basin_d.assign(un + 1, 0.0);
    w.linked_at.assign(un + 1, -1);
  }
}

namespace {
// A dry cell beside a body that the correction couples to its neighbours:
// its row holds coefficients (a dry cell's are cleared, BOUND_PP_DRY; a
// METH 1 weir or gate cell joins the correction as a node).
bool rim_node(int c) {
  if (flow.iwet(c) == 1) return false;
  for (int k = 1; k <= grid.ncface(c); ++k)
    if (flow.acoef(k, c) != 0.0f) return true;
  return false;
}

// The bodies' common levels where dry cells still couple bodies: a METH 1
// weir or gate cell holds no water and joins the correction as a node
// between the reaches on its two sides. Each body's balance counts the
// coefficients of its faces to such a node with its own storage, as if the
// node's level stood still; beside a drowned weir (a derivative of several
// m^2/s a cell against a reach's storage of 1 or 2 m^2/s at an hour's step)
// the common level of each reach then took a hundredth of its imbalance per
// iteration, the reaches' levels stood still while the weir passed its
// water, and a step that met its residuals made most of the water the
// boundaries moved. The nodes are eliminated (each takes the mean of its
// bodies' levels weighted by its coefficients) and the bodies they join
// solve for their common levels together. R and D are the bodies' sums,
// the lifts written over R; false when no node couples any body.
bool linked_body_levels(double* R, const double* D) {
  FLOW_STEP_WORK& w = flow_step_work;
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const float relax = solver.RELAX_FACTORS[1];
  const bool back = g.FACE_BACK.n2() > 0;
  const int* body = w.basin.data();
  // A node's terms: its diagonal, its residual and its coefficient sums.
  auto node = [&](int c, double& ap, double& r) {
    double sum_a = 0.0, nbr = 0.0;
    for (int k = 1; k <= g.ncface(c); ++k) {
      const double a = f.acoef(k, c);
      sum_a += a;
      nbr += a * f.pp(g.cell2cell(k, c));
    }
    ap = (sum_a - f.sp(c)) / relax;
    r = f.su(c) - ap * f.pp(c) + nbr;
  };
  w.linked.clear();
  for (int c : w.rim) {
    if (!rim_node(c)) continue;
    for (int k = 1; k <= g.ncface(c); ++k) {
      const int j = g.cell2cell(k, c);
      if (j > n || f.acoef(k, c) == 0.0f) continue;
      const int b = body[j - 1];
      if (b == 0 || w.linked_at[static_cast<std::size_t>(b)] >= 0) continue;
      w.linked_at[static_cast<std::size_t>(b)] = static_cast<int>(w.linked.size());
      w.linked.push_back(b);
    }
  }
  const std::size_t m = w.linked.size();
  if (m == 0) return false;
  w.linked_m.assign(m * m, 0.0);
  w.linked_r.assign(m, 0.0);
  double* M = w.linked_m.data();
  double* rhs = w.linked_r.data();
  for (std::size_t i = 0; i < m; ++i) {
    M[i * m + i] = D[w.linked[i]];
    rhs[i] = R[w.linked[i]];
  }
  // Node c: ap_c L_c - sum_b w_cb L_b = r_c, and body b's balance holds
  // - v_bc L_c, with w_cb and v_bc the coefficients of the faces between
  // them on the node's side and on the body's.
  for (int c : w.rim) {
    if (!rim_node(c)) continue;
    double ap, r;
    node(c, ap, r);
    if (!(ap > 0.0)) continue;
    for (int k = 1; k <= g.ncface(c); ++k) {
      const int j = g.cell2cell(k, c);
      if (j > n || body[j - 1] == 0) continue;
      const std::size_t i = static_cast<std::size_t>(w.linked_at[static_cast<std::size_t>(body[j - 1])]);
      const double v = back ? f.acoef(g.FACE_BACK(k, c), j) : f.acoef(k, c);
      rhs[i] += v * r / ap;
      for (int l = 1; l <= g.ncface(c); ++l) {
        const int J = g.cell2cell(l, c);
        if (J > n || body[J - 1] == 0) continue;
        const std::size_t i2 = static_cast<std::size_t>(w.linked_at[static_cast<std::size_t>(body[J - 1])]);
        M[i * m + i2] -= v * f.acoef(l, c) / ap;
      }
    }
  }
  // Gaussian elimination (the system is diagonally dominant by the bodies'
  // storage: no pivoting).
  for (std::size_t i = 0; i < m; ++i) {
    const double piv = M[i * m + i];
    if (!(piv > 0.0)) return false;
    for (std::size_t r2 = i + 1; r2 < m; ++r2) {
      const double fct = M[r2 * m + i] / piv;
      if (fct == 0.0) continue;
      for (std::size_t col = i; col < m; ++col) M[r2 * m + col] -= fct * M[i * m + col];
      rhs[r2] -= fct * rhs[i];
    }
  }
  for (std::size_t i = m; i-- > 0;) {
    double s = rhs[i];
    for (std::size_t col = i + 1; col < m; ++col) s -= M[i * m + col] * rhs[col];
    rhs[i] = s / M[i * m + i];
  }
  // The lifts: the linked bodies' from the system, the others' their own;
  // each node's from its bodies' lifts.
  for (int b = 1; b <= w.nbasins; ++b)
    R[b] = D[b] > 0.0 ? R[b] / D[b] : 0.0;
  for (std::size_t i = 0; i < m; ++i) R[w.linked[i]] = rhs[i];
  for (int c : w.rim) {
    if (!rim_node(c)) continue;
    double ap, r;
    node(c, ap, r);
    if (!(ap > 0.0)) continue;
    double s = r;
    for (int k = 1; k <= g.ncface(c); ++k) {
      const int j = g.cell2cell(k, c);
      if (j <= n && body[j - 1] != 0) s += f.acoef(k, c) * R[body[j - 1]];
    }
    f.pp(c) += static_cast<float>(s / ap);
  }
  for (int b : w.linked) w.linked_at[static_cast<std::size_t>(b)] = -1;
  return true;
}
}  // namespace

void FLOW_PP_BASIN_BALANCE() {
  FLOW_STEP_WORK& w = flow_step_work;
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const int nb = w.nbasins;
  if (nb <= 0 || w.basin.size() != static_cast<std::size_t>(n)) return;
  // The dry cells that the correction still couples to the bodies (a
  // structure cell passing water).
  bool nodes = false;
  for (int c : w.rim)
    if (rim_node(c)) {
      nodes = true;
      break;
    }
  // The system as the solver took it (su relaxed in place, the diagonal
  // divided by the relaxation).
  const float relax = solver.RELAX_FACTORS[1];
  const int* body = w.basin.data();
  const int *wet = f.iwet.data(), *ncf = g.ncface.data(), *c2c = g.cell2cell.data();
  const float *a = f.acoef.data(), *sp = f.sp.data(), *su = f.su.data(), *pp = f.pp.data();
  const std::size_t sa = f.acoef.n1(), sc = g.cell2cell.n1();
  double* cr = w.cell_r.data();
  double* cd = w.cell_d.data();
  // Each wet cell's imbalance r (source less diagonal term plus neighbour
  // terms) and its share d of the body's diagonal excess: its storage and
  // the coefficients of its faces to cells outside the body (open
  // boundaries), by which a common level c changes r by -c d.
  auto terms = [=](int c, double& r, double& d) {
    const int b = body[c];
    r = 0.0, d = 0.0;
    if (b == 0 || wet[c] != 1) return;
    double sum_a = 0.0, nbr = 0.0, out = 0.0;
    for (int k = 0; k < ncf[c]; ++k) {
      const double ak = a[c * sa + k];
      const int j = c2c[c * sc + k] - 1;
      sum_a += ak;
      nbr += ak * pp[j];
      if (j >= n || body[j] != b) out += ak;
    }
    const double ap = (sum_a - sp[c]) / relax;
    r = su[c] - ap * pp[c] + nbr;
    d = ap - (sum_a - out);
  };
  if (nb == 1 && !nodes) {
    double R = 0.0, D = 0.0;
    solver_sum2<SumOrder::in_order>(n, R, D, [=](int c, double& s1, double& s2) {
      double r, d;
      terms(c, r, d);
      s1 += r;
      s2 += d;
    }, kParallelMinHeavyCells);
    if (!(D > 0.0)) return;
    const float lift = static_cast<float>(R / D);
    float* p = f.pp.data();
    PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
      for (int c = 0; c < n; ++c)
        if (body[c] == 1) p[c] += lift;
    });
    return;
  }
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int c = 0; c < n; ++c) terms(c, cr[c], cd[c]);
  });
  // The bodies' sums in cell order: the same at every thread count.
  double* R = w.basin_r.data();
  double* D = w.basin_d.data();
  std::fill(R, R + nb + 1, 0.0);
  std::fill(D, D + nb + 1, 0.0);
  for (int c = 0; c < n; ++c) {
    R[body[c]] += cr[c];
    D[body[c]] += cd[c];
  }
  // Where dry cells still couple bodies, the lifts R / D solve with them.
  if (nodes && linked_body_levels(R, D)) {
    float* p = f.pp.data();
    for (int c = 0; c < n; ++c)
      if (body[c] != 0) p[c] += static_cast<float>(R[body[c]]);
    return;
  }
  float* p = f.pp.data();
  for (int c = 0; c < n; ++c) {
    const int b = body[c];
    if (b != 0 && D[b] > 0.0) p[c] += static_cast<float>(R[b] / D[b]);
  }
}

// ---- each cell's water at the end of a step ---------------------------------------
namespace {
// A tenth of a millimetre of a cell's water: what the corrections leave
// below it (and the rounding of its levels and fluxes) goes into the level.
constexpr double kCellWaterFloor = 1.0e-4;  // m
// Corrections of levels and fluxes together that a step's end takes at
// most: each leaves a thousandth of what it starts from, or what the
// solve's count of cycles leaves.
constexpr int kCloseCorrections = 3;

// The cells whose water passes through their faces alone, by cell (from
// 0): a weir's, a tide gate's or a culvert end's cell, and the wet
// neighbours of a weir or a gate, exchange water outside the face fluxes
// (the structure's discharge stands in the continuity's source) and are
// left out.
void face_water_cells(std::vector<char>& plain) {
  const int n = grid_sizes.NCELLS;
  plain.assign(static_cast<std::size_t>(std::max(n, 0)), 1);
  if (!flow_hooks.STRUCT_COPY_VALUES || n <= 0) return;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, n));
  const Array1<int> every(nd, 1);
  Array1<int> held(nd, 0);
  flow_hooks.STRUCT_COPY_VALUES(every, held);
  for (int i = 1; i <= n; ++i) plain[static_cast<std::size_t>(i - 1)] = held(i) == 0;
}

// Cell i's water over the step: what its level change stores (the pores'
// share of its area in a rubble mound) and its faces carry out, m^3 (its
// miss); the storage of a unit of p in the step's time scheme (m^3); and
// the rounding of its levels and fluxes with a tenth of a millimetre of its
// water (its floor).
struct CellWater {
  double miss = 0.0, per_p = 0.0, rounding = 0.0, floor = 0.0;
};
// The terms of cell_water that do not change from cell to cell, read once
// for a pass over the cells.
struct CellWaterTerms {
  const float *area, *share, *flux, *p, *p1, *p2;
  const double *p8, *p81;
  const int* ncface;
  std::size_t sflux, n8, n81;
  bool three;
  double gi;
  float dt, cnew, cold, colder;
  CellWaterTerms(const float* water_share) {
    const FLOW_STATE& f = flow;
    const GRID_ARRAYS& g = grid;
    const FLOW_CLOCK& c = flow_clock;
    area = g.areap.data();
    share = water_share;
    flux = f.flux.data();
    sflux = f.flux.n1();
    ncface = g.ncface.data();
    p = f.p.data();
    p1 = f.p1.data();
    p2 = f.p2.data();
    p8 = f.p8.data();
    p81 = f.p81.data();
    n8 = f.p8.size();
    n81 = f.p81.size();
    three = c.TIME_ORDER == 2 && f.h2.size() == f.h1.size() && !f.h2.empty();
    gi = 1.0 / static_cast<double>(flow_settings.GRAVITY);
    dt = c.HYDRO_TIMESTEP;
    cnew = c.TIME_COEF_NEW;
    cold = c.TIME_COEF_OLD;
    colder = c.TIME_COEF_OLDER;
  }
  // The 8-byte level (FLOW_P8) of cell i from its 4-byte level and its
  // 8-byte copy of n entries.
  static double level8(const float* p4, const double* p8, std::size_t n, int i) {
    const std::size_t c = static_cast<std::size_t>(i - 1);
    if (static_cast<std::size_t>(i) > n) return p4[c];
    const double d = p8[c];
    return static_cast<float>(d) == p4[c] ? d : static_cast<double>(p4[c]);
  }
  CellWater operator()(int i) const {
    const std::size_t r = static_cast<std::size_t>(i - 1);
    const double A = area[r] * (share ? share[r] : 1.0f);
    const float* fk = flux + r * sflux;
    double q = 0.0, qa = 0.0;
    for (int k = 0, nk = ncface[r]; k < nk; ++k) {
      q += fk[k];
      qa += std::fabs(fk[k]);
    }
    const double now = level8(p, p8, n8, i), before = level8(p1, p81, n81, i);
    const double dp = three ? cnew * now - cold * before + colder * p2[r] : now - before;
    CellWater w;
    w.per_p = A * gi * (three ? cnew : 1.0);
    w.miss = A * gi * dp + dt * q;
    const double eps = std::numeric_limits<float>::epsilon();
    w.rounding = (A * gi * (std::fabs(p[r]) + std::fabs(p1[r])) + dt * qa) * eps;
    w.floor = w.rounding + A * kCellWaterFloor;
    return w;
  }
};
}  // namespace

CELL_WATER_LEFT FLOW_CELL_WATER_CLOSE() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  CELL_WATER_LEFT left;
  if (n <= 0) return left;
  const float gi = flow_settings.gravinv, md = flow_settings.MIN_DEPTH;
  const double dt = flow_clock.HYDRO_TIMESTEP;
  const Array1<float>* ws = flow_step_hooks.water_share;
  const float* share = ws && ws->size() >= static_cast<std::size_t>(n) ? ws->data() : nullptr;
  std::vector<char> plain;
  face_water_cells(plain);
  const int* wet = f.iwet.data();
  auto counted = [&plain, wet](int i) { return plain[static_cast<std::size_t>(i - 1)] != 0 && wet[i - 1] == 1; };
  const CellWaterTerms cell_water(share);
  // Where any cell misses more than the rounding of its level and fluxes,
  // the correction's equations are solved again for what the cells miss,
  // the fluxes as they stand: a correction d of p moves a cell's storage by
  // its storage per unit of p and its faces' fluxes by their coefficients
  // times the difference of the two cells' d, so that the levels stay as
  // smooth as a correction makes them. An open boundary's face takes the
  // share of the row's diagonal that the boundary's terms put there (a
  // level's, a pump's): its ghost's level held, the face's flux moves with
  // its cell's d alone. Put into each level alone, even misses below a
  // tenth of a millimetre left the levels rough: the salt front of a beach
  // continued from a hot-start file without its stored state stood 0.47 ppt
  // from the uninterrupted run's after 2 h (0.01 ppt solved, as without the
  // closing). A second and a third correction follow where a cell still
  // misses more than a tenth of a millimetre (the solve stops at a
  // thousandth of its starting residual, or at its count of cycles).
  std::vector<double> open_share;
  // The last correction (its share that starts the next step's solve) and
  // its solve's residuals, written out, are kept as the iterations left them.
  std::vector<float> kept_pp, kept_res;
  bool solved_any = false;
  const std::array<float, 6> residuals = solver.SOLVER_RESIDUALS;
  const int status = solver.FLOW_STATUS;
  // Each counted cell's water as the first look found it, while that look
  // has found no cell to correct: with nothing solved, the last pass reads
  // these (a cell's water reads its own level and faces alone, and that
  // pass changes each level after reading its cell).
  static std::vector<CellWater> first;
  first.resize(static_cast<std::size_t>(n));
  bool first_whole = false;
  for (int round = 0; round < kCloseCorrections; ++round) {
    bool open = false;
    for (int i = 1; i <= n && !open; ++i)
      if (counted(i)) {
        const CellWater w = cell_water(i);
        if (round == 0) first[static_cast<std::size_t>(i - 1)] = w;
        open = std::fabs(w.miss) > (round == 0 ? w.rounding : w.floor);
      }
    first_whole = round == 0 && !open;
    if (!open) break;
    if (!solved_any) {
      kept_pp.assign(f.pp.data(), f.pp.data() + f.pp.size());
      kept_res.assign(f.RESID_P.data(), f.RESID_P.data() + f.RESID_P.size());
      open_share.assign(static_cast<std::size_t>(n), 0.0);
      for (int i = 1; i <= n; ++i) {
        if (f.iwet(i) != 1) continue;
        bool ghost = false;
        for (int k = 1; k <= g.ncface(i); ++k) {
          const int J = g.cell2cell(k, i);
          ghost = ghost || (J > n && f.iwet(J) != 0);
        }
        if (ghost) open_share[static_cast<std::size_t>(i - 1)] = std::max(0.0, double(f.sp0pp(i)) - f.sp(i));
      }
    }
    solved_any = true;
    for (int i = 1; i <= n; ++i) {
      const std::size_t c = static_cast<std::size_t>(i - 1);
      f.pp(i) = 0.0f;
      if (f.iwet(i) != 1) {
        f.su(i) = 0.0f;
        f.sp(i) = -1.0f;
        continue;
      }
      const CellWater w = cell_water(i);
      f.su(i) = counted(i) ? static_cast<float>(-w.miss / dt) : 0.0f;
      f.sp(i) = static_cast<float>(-w.per_p / dt - open_share[c]);
    }
    SOLVE(f.acoef, f.su, f.sp, f.RESID_P, f.pp, 1, f.iwet);
    if (solver.FLOW_STATUS == 0) break;
    FLOW_PP_BASIN_BALANCE();
    // Levels and the fluxes of the faces of wet cells (each face by its
    // owner, written on both sides); a ghost's correction is nil.
    for (int i = 1; i <= n; ++i) {
      if (f.iwet(i) != 1) continue;
      const float di = f.pp(i);
      double ghosts = 0.0;
      for (int k = 1; k <= g.ncface(i); ++k) {
        const int J = g.cell2cell(k, i);
        if (J > n) {
          if (f.iwet(J) != 0) ghosts += 1.0;
          continue;
        }
        if (f.iwet(J) != 1 || J < i) continue;
        const float q = f.flux(k, i) - f.acoef(k, i) * (f.pp(J) - di);
        f.flux(k, i) = q;
        f.flux(g.FACE_BACK(k, i), J) = -q;
      }
      const double b = open_share[static_cast<std::size_t>(i - 1)];
      if (b > 0.0 && ghosts > 0.0)
        for (int k = 1; k <= g.ncface(i); ++k) {
          const int J = g.cell2cell(k, i);
          if (J <= n || f.iwet(J) == 0) continue;
          const float q = static_cast<float>(f.flux(k, i) + b * di / ghosts);
          f.flux(k, i) = q;
          f.flux(g.FACE_BACK(k, i), J) = -q;
        }
    }
    for (int i = 1; i <= n; ++i) {
      if (f.iwet(i) != 1) continue;
      f.p(i) += f.pp(i);
      f.h(i) = std::max(md, f.p(i) * gi - g.zb(i));
      f.pp(i) = 0.0f;
    }
  }
  solver.SOLVER_RESIDUALS = residuals;
  solver.FLOW_STATUS = status;
  if (solved_any) {
    std::copy(kept_pp.begin(), kept_pp.end(), f.pp.data());
    std::copy(kept_res.begin(), kept_res.end(), f.RESID_P.data());
  }
  // What is left within a cell's floor goes into its level; a miss beyond
  // it (a solve that failed) is returned.
  for (int i = 1; i <= n; ++i) {
    if (!counted(i)) continue;
    const CellWater w = first_whole ? first[static_cast<std::size_t>(i - 1)] : cell_water(i);
    if (w.miss == 0.0 || !(w.per_p > 0.0)) continue;
    if (std::fabs(w.miss) > w.floor) {
      left.sum += std::fabs(w.miss);
      if (std::fabs(w.miss) > std::fabs(left.most)) left.most = w.miss, left.at = i;
      continue;
    }
    FLOW_P_ADD(i, -w.miss / w.per_p);
    f.h(i) = std::max(md, f.p(i) * gi - g.zb(i));
  }
  // The ghosts behind the walls and the flux boundaries take their cells'
  // levels, as after every correction (PVFC).
  for (int w = 1; w <= wall_faces.nwallfaces; ++w) {
    const int c = wall_faces.wall_cell(w);
    f.p(g.cell2cell(wall_faces.wall_face(w), c)) = f.p(c);
  }
  call_momentum_hook(flow_step_hooks.BOUND_PVFC_LEVELS);
  return left;
}

// ---- gradient refresh -----------------------------------------------------------
namespace {
// No water crosses a wall, so next to it the forcing across the wall (wind
// stress, wave radiation stress, Coriolis of the current along it) is held
// by the slope of the level alone: g d eta / d n equals that forcing. A
// wall face of a mesh cell takes the cell's level (moved along the face by
// the skewness correction) raised by that slope over the distance from the
// centre to the face; with the level itself (zero slope) a cell beside the
// wall would feel only part of a set-up against it and keep a current that
// the face fluxes do not carry. The slope follows the forcing alone, not
// the level, so the wall exchanges no energy with a gravity wave, and a
// corner triangle's two walls fix its gradient. Faces to dry cells of the
// mesh (a front) keep the cell's level.
template <int NF>
void wall_levels_balance_forcing() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int np = grid_sizes.NCELLS_POLY, n = grid_sizes.NCELLS;
  const FLOW_WIND_STRESS ws = flow_hooks.wind_stress ? flow_hooks.wind_stress() : FLOW_WIND_STRESS{};
  const bool wind = ws.uniform || (ws.taux && ws.tauy);
  FLOW_WAVE_FIELDS wv{};
  if (flow_waves_present() && flow_hooks.wave_fields) wv = flow_hooks.wave_fields();
  const bool has_fcor = f.fcor.size() == f.u.size();
  PARALLEL_REGION(np >= kParallelMinHeavyCells, [&] {
    const int nc = n;
    const int *wet = f.iwet.data(), *c2c = g.cell2cell.data(), *ncf = g.ncface.data();
    const std::size_t sc = face_rows<NF>(g.cell2cell);
#pragma omp for schedule(static)
    for (int i = 1; i <= np; ++i) {
      const std::size_t c = static_cast<std::size_t>(i - 1);
      if (wet[c] == 0) continue;
      bool wall = false;
      const int nk = NF > 0 ? NF : ncf[c];
      for (int k = 0; k < nk; ++k) {
        const int J = c2c[c * sc + static_cast<std::size_t>(k)];
        wall = wall || (J > nc && wet[J - 1] == 0);
      }
      if (!wall) continue;
      // The forcing per unit mass (m/s^2).
      float sx = 0.0f, sy = 0.0f;
      if (wind) {
        sx += ws.uniform ? ws.taux0 : ws.taux[i - 1];
        sy += ws.uniform ? ws.tauy0 : ws.tauy[i - 1];
      }
      if (wv.wavestrx) sx += wv.wavestrx[i - 1];
      if (wv.wavestry) sy += wv.wavestry[i - 1];
      const float fc = has_fcor ? f.fcor(i) : 0.0f;
      const float ax = sx / f.h(i) + fc * f.v(i), ay = sy / f.h(i) - fc * f.u(i);
      if (ax == 0.0f && ay == 0.0f) continue;
      for (int k = 1; k <= g.ncface(i); ++k) {
        const int J = g.cell2cell(k, i);
        if (J <= n || f.iwet(J) != 0) continue;
        const float nx = g.fnx(k, i), ny = g.fny(k, i);
        const float v = f.pk(k, i) + (ax * nx + ay * ny) * (g.rx(k, i) * nx + g.ry(k, i) * ny);
        f.pk(k, i) = v;
        f.pk(g.FACE_BACK(k, i), J) = v;
      }
    }
  });
}

// A free step's depth relaxed between outer iterations: from iteration
// kStepDepthRelaxFrom of a step on, a face takes kStepDepthRelax of its new
// limited depth and keeps the rest of the iteration before. Over a free step
// the face's depth is the ledge's own water above the crest, so the outflow
// grows with the ledge's level through the depth as well as through the
// level gradient, and the correction, which sees only the gradient,
// overshoots: on a lip cell of 100 m^2 a 10 m face swung the cell between 9
// and 56 mm from one iteration to the next, no shorter step helping (14 s as
// 1800 s). The first iterations take the depth whole, so that steps that
// settle quickly settle as fast as before. Relaxed, the depth settles to the
// same limit, and where it has not by the last iteration the fluxes still
// close each cell's water with the depths they were given.
//
// On a mesh the face's depth is also the depth of the pressure force on the
// cell's water column (face_depths_and_level_gradients), so a free step's
// whole depth drives the ledge's outflow and the force that pushes it
// together, and the overshoot of the first iterations grows from one to the
// next: a river of 10 m^3/s over 1 m bed steps on a triangle mesh of
// alternating diagonals, its water 0.1 m deep on the brinks, grew its
// residuals 10 to 40 times over the first five iterations of an 18.75 s
// step, which then ran to the iteration limit or failed, and the run went
// back and forth between steps of 9.4 and 18.75 s (the flow cost benchmark's
// cascade: 47 of 1,846 steps at the limit in 8 hours, 12 outer iterations a
// step). There the relaxation starts at kMeshStepDepthRelaxFrom. A grid of
// squares or a telescoping grid pushes the column with the cell's depth and
// keeps kStepDepthRelaxFrom.
constexpr int kStepDepthRelaxFrom = 5;
constexpr int kMeshStepDepthRelaxFrom = 4;
constexpr float kStepDepthRelax = 0.3f;
// The step rule of a face that may be free, its depth relaxed (`relax`)
// against the one before where the step is not drowned.
inline StepFace step_face_relaxed(float hk, float pk, float ei, float ej, float zi, float zj, float grav, float md,
                                  bool relax, float hk_before) {
  StepFace sf = STEP_FACE(hk, pk, ei, ej, zi, zj, grav, md);
  if (relax && sf.drowned < 1.0f) sf.hk = kStepDepthRelax * sf.hk + (1.0f - kStepDepthRelax) * hk_before;
  return sf;
}
// The face depths and the level gradients of the cells from the face
// levels (see FLOW_GRAD_INTERP_STEP), cell by cell, on a mesh (Mesh) or a
// Cartesian or telescoping grid. NF > 0: every active cell has NF faces and
// every face array NF rows (a mesh of triangles alone), so the face loop has
// a fixed count; 0: each cell's own count. The arithmetic and its order are
// the same either way.
//
// A face between cells of different beds is a step (STEP_FACE), and the
// rule changes nothing where the lower of the two levels stands a minimum
// depth above the higher of the two beds, as it does on nearly every face of
// a mesh under water. A cell whose lowest level round it (its own and its
// neighbours') stands a minimum depth above the highest bed round it has
// every face so drowned, as the lower level of each face is no lower and its
// higher bed no higher. `Steps` false works the cell out without the rule,
// keeping the lowest level and the highest bed as it reads its neighbours
// (two operations a face on values it reads anyway), and holds the faces'
// depths until it has found the cell so drowned; where it has not, or where
// the cell's own water is thinner than a minimum depth, it returns false
// with the depths from before still in place. `Steps` true then puts every
// face of the cell to the rule, which leaves the drowned faces as they are
// and relaxes a free step's depth against the one before. The answers are
// the same to the bit either way.
constexpr int kCellFacesHeld = 8;  // the most faces of a cell whose depths the quick pass holds
struct FaceDepthPass {
  int nc;
  float md, rg, grav;
  bool relax;
  const float *p, *zb, *h, *area;
  const int* ncface;
  float *dpx, *dpy;
  // Face arrays: the first of cell 1's row and the row's length.
  const float *pk, *zbk, *dsx, *dsy;
  const int* c2c;
  float* hk;
  std::size_t spk, szbk, sdsx, sdsy, sc2c, shk;

  template <bool Mesh, int NF, bool Steps>
  [[gnu::always_inline]] inline bool cell(int i) const {
    // With a fixed count every face array has rows of NF.
    const std::size_t r = static_cast<std::size_t>(i - 1), nf = static_cast<std::size_t>(NF);
    const float* pkr = pk + r * (NF > 0 ? nf : spk);
    const float* zbkr = zbk + r * (NF > 0 ? nf : szbk);
    const float* dsxr = dsx + r * (NF > 0 ? nf : sdsx);
    const float* dsyr = dsy + r * (NF > 0 ? nf : sdsy);
    const int* c2cr = c2c + r * (NF > 0 ? nf : sc2c);
    float* hkr = hk + r * (NF > 0 ? nf : shk);
    float gx = 0.0f, gy = 0.0f;
    const float pi = p[i - 1], hi = h[i - 1], zi = zb[i - 1];
    const float ei = pi * rg, di = ei - zi;
    const int nk = NF > 0 ? NF : ncface[i - 1];
    static_assert(NF <= kCellFacesHeld);
    // A cell whose own water is thinner than a minimum depth (dry land, a
    // front, flats) has a face that may be a free step: put to the rule at
    // once.
    if constexpr (!Steps)
      if (!(di >= md) || (NF == 0 && nk > kCellFacesHeld)) return false;
    [[maybe_unused]] float low = ei, crest = zi;
    [[maybe_unused]] float held[Steps ? 1 : (NF > 0 ? NF : kCellFacesHeld)];
    for (int k = 0; k < nk; ++k) {
      const float pkk = pkr[k];
      // The face depth between the cell and its neighbour (FACE_DEPTH):
      // between thin cells it shrinks with the deeper of them.
      const int J = c2cr[k];
      const float ej = J <= nc ? p[J - 1] * rg : ei, zj = J <= nc ? zb[J - 1] : zi;
      const float dj = J <= nc ? ej - zj : di;
      const float thick = J <= nc ? std::max(di, dj) : md;
      const float deep = std::max(md, pkk * rg - zbkr[k]);
      float hkk = FACE_DEPTH(thick, deep, md), seen = pkk;
      if constexpr (Steps) {
        // Each level over each bed, so that no branch asks which bed is the
        // higher: the least of the four is the lower level over the higher bed.
        const float drown = std::min(std::min(di, dj), std::min(ei - zj, ej - zi));
        if (J <= nc && !(drown >= md)) {
          const StepFace sf = step_face_relaxed(hkk, pkk, ei, ej, zi, zj, grav, md, relax, hkr[k]);
          hkk = sf.hk;
          seen = sf.seen;
        }
        hkr[k] = hkk;
      } else {
        low = std::min(low, ej);
        crest = std::max(crest, zj);
        held[k] = hkk;
      }
      // Next to thin water (a front, flats falling dry) the face takes the
      // cell's own depth: the face depth of deep water beside thin would
      // push a column the thin cell does not hold. The change is spread over
      // one more minimum depth, again without a jump.
      if constexpr (Mesh) {
        const float share = std::clamp(std::min(di, dj) / md - 1.0f, 0.0f, 1.0f);
        const float hf = hi + share * (hkk - hi);
        gx += dsxr[k] * hf * (seen - pi);
        gy += dsyr[k] * hf * (seen - pi);
      } else {
        gx += dsxr[k] * seen;
        gy += dsyr[k] * seen;
      }
    }
    const float a = Mesh ? area[i - 1] * hi : area[i - 1];
    dpx[i - 1] = gx / a;
    dpy[i - 1] = gy / a;
    if constexpr (!Steps) {
      if (!(low - crest >= md)) return false;
      for (int k = 0; k < nk; ++k) hkr[k] = held[k];
    }
    return true;
  }
};
// Cells with a face that may be a free step worked out again, every face
// put to the rule; kept out of the loop of drowned cells, which it would
// otherwise crowd, and taken several at a time (dry land and its edges).
constexpr int kStepCellsHeld = 64;
// A cell of such a pass as it was last worked out within the step (a fixed
// face count): what it read that may change within a step (its level and
// depth, its face levels and depths, its neighbours' levels) and the
// gradient it gave. `key` is the step's and the relaxation's where the
// face depths it wrote were those it read (a fixed point of the rule), -1
// elsewhere. Dry land far from the water reads the same values iteration
// after iteration: it is then left as it stands, its gradient put back,
// which is what working it out again gives, bit for bit.
template <int NF>
struct HeldDepths {
  long key = -1;
  float p, h, pk[NF], pj[NF], hk[NF], dpx, dpy;
};
inline bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
template <bool Mesh, int NF>
[[gnu::noinline]] void face_depths_with_steps(const FaceDepthPass& pass, const int* cells, int count,
                                              HeldDepths<(NF > 0 ? NF : 1)>* memo, long key) {
  for (int c = 0; c < count; ++c) {
    const int i = cells[c];
    if constexpr (NF > 0) {
      if (memo) {
        const std::size_t r = static_cast<std::size_t>(i - 1);
        HeldDepths<NF>& m = memo[r];
        const float* pkr = pass.pk + r * NF;
        const int* c2cr = pass.c2c + r * NF;
        float* hkr = pass.hk + r * NF;
        float pj[NF];
        for (int k = 0; k < NF; ++k) pj[k] = c2cr[k] <= pass.nc ? pass.p[c2cr[k] - 1] : 0.0f;
        bool same = m.key == key && same_bits(m.p, pass.p[r]) && same_bits(m.h, pass.h[r]);
        for (int k = 0; k < NF; ++k)
          same = same && same_bits(m.pk[k], pkr[k]) && same_bits(m.hk[k], hkr[k]) && same_bits(m.pj[k], pj[k]);
        if (same) {
          pass.dpx[r] = m.dpx;
          pass.dpy[r] = m.dpy;
          continue;
        }
        m.p = pass.p[r];
        m.h = pass.h[r];
        for (int k = 0; k < NF; ++k) m.pk[k] = pkr[k], m.pj[k] = pj[k], m.hk[k] = hkr[k];
        pass.cell<Mesh, NF, true>(i);
        m.dpx = pass.dpx[r];
        m.dpy = pass.dpy[r];
        bool fixed = true;
        for (int k = 0; k < NF; ++k) fixed = fixed && same_bits(m.hk[k], hkr[k]);
        m.key = fixed ? key : -1;
        continue;
      }
    }
    pass.cell<Mesh, NF, true>(i);
  }
}
// The kept cells of the passes of a fixed face count.
template <int NF>
std::vector<HeldDepths<NF>>& held_depths() {
  static std::vector<HeldDepths<NF>> memo;
  return memo;
}
template <bool Mesh, int NF>
void face_depths_and_level_gradients(bool relax) {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  // Within a step, with a fixed face count, the cells of dry land are kept
  // from one iteration to the next (HeldDepths).
  constexpr int kMemoFaces = NF > 0 ? NF : 1;
  HeldDepths<kMemoFaces>* memo = nullptr;
  long key = -1;
  if (NF > 0 && flow_step_work.faces_fill >= 0 && n > 0) {
    std::vector<HeldDepths<kMemoFaces>>& kept = held_depths<kMemoFaces>();
    if (kept.size() != static_cast<std::size_t>(n)) kept.assign(static_cast<std::size_t>(n), HeldDepths<kMemoFaces>{});
    memo = kept.data();
    key = 2 * flow_step_work.step_epoch + (relax ? 1 : 0);
  }
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
    // A local copy: the stores to hk and dpx must not make the compiler read
    // these again for every face.
    const FaceDepthPass pass{n,
                             flow_settings.MIN_DEPTH,
                             flow_settings.gravinv,
                             flow_settings.GRAVITY,
                             relax,
                             f.p.data(),
                             g.zb.data(),
                             f.h.data(),
                             g.areap.data(),
                             g.ncface.data(),
                             f.dpx.data(),
                             f.dpy.data(),
                             f.pk.data(),
                             g.zbk.data(),
                             g.dsx.data(),
                             g.dsy.data(),
                             g.cell2cell.data(),
                             f.hk.data(),
                             f.pk.n1(),
                             g.zbk.n1(),
                             g.dsx.n1(),
                             g.dsy.n1(),
                             g.cell2cell.n1(),
                             f.hk.n1()};
    // The cells this thread found not drowned, still to be worked out.
    int held[kStepCellsHeld];
    int nheld = 0;
#pragma omp for schedule(static) nowait
    for (int i = 1; i <= pass.nc; ++i) {
      if (pass.cell<Mesh, NF, false>(i)) [[likely]]
        continue;
      held[nheld++] = i;
      if (nheld == kStepCellsHeld) {
        face_depths_with_steps<Mesh, NF>(pass, held, nheld, memo, key);
        nheld = 0;
      }
    }
    face_depths_with_steps<Mesh, NF>(pass, held, nheld, memo, key);
  });
}

// Whether every active cell has n faces and each face array the
// face-depth pass reads or writes n rows.
bool face_depth_arrays_fixed(int n) {
  const std::size_t w = static_cast<std::size_t>(n);
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  return grid_sizes.NMAXFACES == n && faces_fill_arrays() && f.pk.n1() == w && g.zbk.n1() == w &&
         g.dsx.n1() == w && g.dsy.n1() == w && g.cell2cell.n1() == w && f.hk.n1() == w;
}

// The face levels, the level gradients formed from them, the face depths
// and the velocity gradients: one round of their reconstruction. A face's
// level is taken from each side moved along the face by the gradient the
// last round left (the skewness correction), and the gradient is then
// formed from those face levels (FLOW_GRAD_INTERP_STEP).
void grad_interp_round(bool with_gradients, bool relax) {
  FLOW_STATE& f = flow;
  const int lim = der_settings.SLOPE_LIMITER;
  const bool skew = flow_settings.SKEWNESS_CORRECTION;
  DER_GRADVEC_EVAL(DER_OP_FLOW, lim, f.u, f.v, f.dux, f.duy, f.dvx, f.dvy);
  if (with_gradients) {
    if (lim != 0) DER_GRAD_LIMIT(f.p, lim, f.dpx, f.dpy);
    INTERP_SCAL_CELL2FACE(f.p, 1, f.pk, f.iwet, skew, &f.dpx, &f.dpy);
  } else {
    INTERP_SCAL_CELL2FACE(f.p, 1, f.pk, f.iwet, skew);
  }
  if (grid_sizes.NCELLS_POLY != 0) {
    if (grid_sizes.NCELLS_POLY == grid_sizes.NCELLS && fixed_face_count() == 3)
      wall_levels_balance_forcing<3>();
    else
      wall_levels_balance_forcing<0>();
  }
  // The level gradient that drives the momentum of a cell is the pressure
  // force on its water column over its depth: the faces' depths times the
  // departure of the face levels from the cell's level, summed round the
  // cell. The continuity flux carries the same face depths, so the pair
  // exchanges the energy of a gravity wave between level and current without
  // gain or loss where the depth changes from cell to cell; the cell depth
  // times the bare gradient of the face levels would not, and over a steep
  // bed a wave mode gains energy that only the damping of long steps hides.
  // Over a flat bed and for water at rest both give the same. On Cartesian
  // and telescoping grids the cell depth stays.
  if (grid_sizes.NCELLS_POLY == 0 && face_depth_arrays_fixed(4))
    face_depths_and_level_gradients<false, 4>(relax);
  else if (grid_sizes.NCELLS_POLY == 0)
    face_depths_and_level_gradients<false, 0>(relax);
  else if (face_depth_arrays_fixed(3))
    face_depths_and_level_gradients<true, 3>(relax);
  else
    face_depths_and_level_gradients<true, 0>(relax);
}

// On a mesh whose faces lie off the line between the cell centres, from
// this outer iteration of a step on, the reconstruction of the face levels
// and gradients takes one round more than the iteration's own. A face's
// level is moved along it by the gradient of the last round, and the
// gradient is formed from those face levels: one round an outer iteration
// closes in on the reconstructed gradient only as fast as the faces' offsets
// allow, by 0.6-0.8 a round on faces 45-70 degrees off that line, and the
// step's residuals (the level gradient drives the momentum and the
// skewness term of the continuity fluxes) fell no faster: the sill basins
// on an irregular triangle mesh ended 58 of 311 steps at the iteration
// limit at 300 s steps, 84 of 255 at 1800 s (a grid of squares 21 of 313
// and 18 of 167); with the round 18 of 311 and 44 of 254. A step that
// converges within this many iterations (the shared meshes' steps take 7-8)
// has no lag left worth a round: rounds from the sixth iteration on (7 of
// 294 and 46 of 254) gave the river delta its answers at 8 % more CPU, and
// rounds from the third left the benchmark's cascade over dry bed steps
// more steps at the limit still.
constexpr int kLevelRoundFrom = 10;

// The face depths of the iteration before, kept across the extra round and
// put back: the iteration's own round relaxes a free step's depth against
// them.
std::vector<float> hk_before_round;
}  // namespace

void FLOW_GRAD_INTERP_STEP(bool with_gradients) {
  FLOW_STATE& f = flow;
  const int it = flow_clock.FLOW_ITER;
  if (with_gradients && it >= kLevelRoundFrom && grid_sizes.NCELLS_POLY != 0 && flow_settings.SKEWNESS_CORRECTION) {
    hk_before_round.assign(f.hk.data(), f.hk.data() + f.hk.n1() * f.hk.n2());
    grad_interp_round(true, false);
    std::copy(hk_before_round.begin(), hk_before_round.end(), f.hk.data());
  }
  const int relax_from = grid_sizes.NCELLS_POLY != 0 ? kMeshStepDepthRelaxFrom : kStepDepthRelaxFrom;
  grad_interp_round(with_gradients, with_gradients && it >= relax_from);
  call_momentum_hook(flow_step_hooks.BOUND_SUMP_FACES);
}

void FLOW_GRAD_INTERP() { FLOW_GRAD_INTERP_STEP(true); }

}  // namespace vrx
