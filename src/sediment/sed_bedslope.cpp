// Bed-slope effects: the Dey factor on the threshold of motion, the Bailard
// correction of the capacity, and the down-slope diffusion of bed load, the
// source Sb of the bed change.
//
// The slopes of a cell are taken along the current, s_par = grad zb . U/|U|
// (positive where the bed rises in the direction of flow), and across it,
// s_perp = (u dzb/dy - v dzb/dx)/|U|.
#include <cmath>
#include <cstring>
#include <vector>

#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_formulas.h"
#include "sediment/sediment.h"

namespace vrx {

namespace {
constexpr int kSlopeParCells = 2000;
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

using V4 = float __attribute__((vector_size(16)));

// The bed-load coefficient g qf of four faces: qf the weighted harmonic mean
// 1 / ((1 - w)/qp + w/qn) of the rates of the face's two cells where both
// exceed 1e-10, else 0; g the face's wetted width. (The mean is formed for
// every lane, from rates replaced by 1 where there is none, so that the
// lanes need no branch.)
inline V4 face_coefficient(V4 qp, V4 qn, V4 wf, V4 g) {
  const V4 lo = {1.0e-10f, 1.0e-10f, 1.0e-10f, 1.0e-10f}, one = {1.0f, 1.0f, 1.0f, 1.0f}, zero = {};
  const auto both = (qp > lo) & (qn > lo);
  const V4 p = both ? qp : one, q = both ? qn : one;
  const V4 hm = one / ((one - wf) / p + wf / q);
  return g * (both ? hm : zero);
}

// The owned-face list of BEDSLOPE and D over each cell's area, the same for
// every class (sed_bed_work.slope_*).
void build_face_list(int n, int nf, const Array2<float>& w, float D) {
  SED_BED_WORK& wk = sed_bed_work;
  wk.slope_p.clear();
  wk.slope_q.clear();
  wk.slope_own.clear();
  wk.slope_back.clear();
  wk.slope_w.clear();
  wk.slope_g.clear();
  for (int p = 1; p <= n; ++p)
    for (int j = 1; j <= grid.FACE_OWN_COUNT(U(p)); ++j) {
      const int f = grid.FACE_OWN_LIST(U(j), U(p));
      const int q = grid.cell2cell(U(f), U(p));
      wk.slope_p.push_back(p - 1);
      wk.slope_q.push_back(q - 1);
      wk.slope_own.push_back((p - 1) * nf + f - 1);
      wk.slope_back.push_back(q <= n ? (q - 1) * nf + grid.FACE_BACK(U(f), U(p)) - 1 : -1);
      wk.slope_w.push_back(w(U(f), U(p)));
      wk.slope_g.push_back(static_cast<float>(flow.iwet(U(p)) * flow.iwet(U(q))) * grid.dsxy(U(f), U(p)));
    }
  wk.slope_a.resize(wk.slope_p.size());
  wk.slope_r.resize(U(n));
  for (int p = 1; p <= n; ++p) wk.slope_r[U(p) - 1] = D / grid.areap(U(p));
}

}  // namespace

void BEDSLOPECOR_DEY() {
  const int n = grid_sizes.NCELLS, nsed = sed_params.nsed;
  const float tr = sed_params.REPOSE_ANGLE;  // tangent of the angle of repose after the set-up
  const float lo = sed_params.HIDING_EXPOSURE_MINIMUM, hi = sed_params.HIDING_EXPOSURE_MAXIMUM;
#pragma omp parallel for schedule(static) if (n > kSlopeParCells)
  for (int i = 1; i <= n; ++i) {
    const float uv = flow.uv(U(i));
    if (!(uv > 0.0001f)) continue;
    const float mag = std::fmax(uv, 0.00001f), u = flow.u(U(i)), v = flow.v(U(i));
    const float gx = grid.dzbx(U(i)), gy = grid.dzby(U(i));
    const float f = BEDSLOPE_DEY_FN((gx * u + gy * v) / mag, (u * gy - gx * v) / mag, tr);
    for (int k = 1; k <= nsed; ++k)
      sed_cell.varsigma(U(i), U(k)) = sed_clamp(sed_cell.varsigma(U(i), U(k)) * f, lo, hi);
  }
}

void BEDSLOPECOR_BAILARD() {
  const int n = grid_sizes.NCELLS, nsed = sed_params.nsed;
  const float cb = sed_params.BEDSLOPE_BEDLOAD_COEFFICIENT, cs = sed_params.BEDSLOPE_SUSPENDED_COEFFICIENT;
#pragma omp parallel for schedule(static) if (n * nsed > kSlopeParCells)
  for (int i = 1; i <= n; ++i) {
    const float uv = flow.uv(U(i));
    if (!(uv > 0.0001f)) continue;
    const float s = (grid.dzbx(U(i)) * flow.u(U(i)) + grid.dzby(U(i)) * flow.v(U(i))) / uv;
    const float fb = 1.0f - cb * s, gs = fric.uelwc(U(i)) * cs * s;
    for (int k = 1; k <= nsed; ++k) {
      const float cp = sed_cell.CtstarP(U(i), U(k));
      if (!(cp >= 0.00001f)) continue;
      const float r = sed_cell.rsk(U(i), U(k));
      // Neither part turns negative on a slope steeper than the formula holds for.
      const float csus = sed_floor((1.0f - gs / sed_class.wsfall(U(k))) * r * cp, 0.0f);
      const float cbed = sed_floor((1.0f - r) * fb * cp, 0.0f);
      sed_cell.CtstarP(U(i), U(k)) = cbed + csus;
      sed_cell.rsk(U(i), U(k)) = csus / std::fmax(cbed + csus, 0.000001f);
    }
  }
}

void BEDSLOPE() {
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D, nsed = sed_params.nsed;
  const int nf = grid_sizes.NMAXFACES;
  const float D = sed_params.BEDSLOPE_DIFFUSION_COEFFICIENT;
  SED_CELL_DATA& c = sed_cell;
  Array2<float>& a = flow.acoef;  // face coefficients of the class in hand
  if (a.n1() != static_cast<uz>(nf) || a.n2() != static_cast<uz>(nd)) a.assign(U(nf), U(nd), 0.0f);
  const Array2<float>& w = interp_lib.FACE_WEIGHTS;
  const bool par = n > kSlopeParCells;
  // The owned faces in one list (each face once, from the cell that owns
  // it): its two cells, the slots of its coefficient seen from each (-1: a
  // ghost has none), its weight and its wetted width. The classes share the
  // list; each class's rates then run along it. It follows the grid and the
  // wet cells alone: the iterations of a step form it once.
  SED_BED_WORK& wk = sed_bed_work;
  if (!(sed_step.keep_faces && wk.slope_kept)) build_face_list(n, nf, w, D);
  wk.slope_kept = sed_step.keep_faces;
  const int nfl = static_cast<int>(wk.slope_p.size());
  const int* fp = wk.slope_p.data();
  const int* fq = wk.slope_q.data();
  const int* own = wk.slope_own.data();
  const int* back = wk.slope_back.data();
  const float* fw = wk.slope_w.data();
  const float* fg = wk.slope_g.data();
  float* fa = wk.slope_a.data();
  const float* rp = wk.slope_r.data();
  float* ad = a.data();
  const float* h = flow.h.data();
  const float* uv = flow.uv.data();
  for (int k = 1; k <= nsed; ++k) {
    float* qb = c.qbk.data() + (U(k) - 1) * c.qbk.n1();
    const float* rs = c.rsk.data() + (U(k) - 1) * c.rsk.n1();
    const float* ct = c.Ctk.data() + (U(k) - 1) * c.Ctk.n1();
#pragma omp parallel if (par)
    {
      // Bed-load rate of every active cell.
#pragma omp for schedule(static)
      for (int i = 0; i < n; ++i) qb[i] = h[i] * uv[i] * (1.0f - rs[i]) * ct[i];
      // (the implicit barrier: every rate is known before a face uses it)
      // Face coefficients from the weighted harmonic mean of the two rates,
      // four faces at a time (the compiler's vectors: the same operations
      // lane by lane), the faces after the last group of four one by one.
#pragma omp for schedule(static)
      for (int b = 0; b < nfl / 4; ++b) {
        const int j = 4 * b;
        const V4 qp = {qb[fp[j]], qb[fp[j + 1]], qb[fp[j + 2]], qb[fp[j + 3]]};
        const V4 qn = {qb[fq[j]], qb[fq[j + 1]], qb[fq[j + 2]], qb[fq[j + 3]]};
        V4 wf, g;
        std::memcpy(&wf, fw + j, sizeof wf);
        std::memcpy(&g, fg + j, sizeof g);
        const V4 af = face_coefficient(qp, qn, wf, g);
        std::memcpy(fa + j, &af, sizeof af);
      }
#pragma omp for schedule(static)
      for (int j = nfl / 4 * 4; j < nfl; ++j) {
        const V4 qp = {qb[fp[j]]}, qn = {qb[fq[j]]}, wf = {fw[j]}, g = {fg[j]};
        fa[j] = face_coefficient(qp, qn, wf, g)[0];
      }
      // Each owned face writes both of its slots.
#pragma omp for schedule(static)
      for (int j = 0; j < nfl; ++j) {
        ad[own[j]] = fa[j];
        if (back[j] >= 0) ad[back[j]] = fa[j];
      }
    }
    // No bed-slope flux through an open boundary.
    for (const CELLSTRING_TYPE& s : bnd.cellstrings)
      for (int j = 1; j <= s.ncells; ++j) a(U(s.faces(U(j))), U(s.cells(U(j)))) = 0.0f;
    // An exposed hard bottom gives nothing down-slope and exchanges nothing
    // with an exposed neighbour.
    if (!c.hardbot.empty())
      for (const int p : c.hardbot_id) {
        if (!(c.hardbot(U(p)) >= grid.zb(U(p)))) continue;
        for (int f = 1; f <= grid.ncface(U(p)); ++f) {
          const int q = grid.cell2cell(U(f), U(p));
          if (c.hardbot(U(q)) >= grid.zb(U(q)) || grid.zb(U(p)) > grid.zb(U(q))) {
            a(U(f), U(p)) = 0.0f;
            if (q <= n) a(U(grid.FACE_BACK(U(f), U(p))), U(q)) = 0.0f;
          }
        }
      }
    // Net down-slope inflow per unit area.
#pragma omp parallel for schedule(static) if (par)
    for (int p = 1; p <= n; ++p) {
      // sum of a_f zb1(N) - (sum of a_f) zb1(P), summed as differences so
      // that what one cell gains its neighbour loses to the last bit
      float sum = 0.0f;
      const float zp = c.zb1(U(p));
      for (int f = 1; f <= grid.ncface(U(p)); ++f)
        sum += a(U(f), U(p)) * (c.zb1(U(grid.cell2cell(U(f), U(p)))) - zp);
      c.Sb(U(p), U(k)) = rp[p - 1] * sum;
    }
  }
}

}  // namespace vrx
