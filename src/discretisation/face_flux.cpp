// Rhie-Chow face fluxes with and without the skewness correction.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "discretisation/discretisation.h"
#include "discretisation/face_flux.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {

namespace {

constexpr int kPar = kParallelMinHeavyCells;

// Visits every owned face of cell i that the cell list gives, computes F by
// `fn(k, j, kb, w)` unless a side is dry, and stores it on both sides.
template <class Fn>
inline void face(FACE_FLUX_FIELDS& f, int i, int k, Fn&& fn) {
  const GRID_ARRAYS& g = grid;
  const int j = g.cell2cell(k, i), kb = g.FACE_BACK(k, i);
  const float F = f.iwet(i) * f.iwet(j) == 0 ? 0.0f : fn(j, kb, interp_lib.FACE_WEIGHTS(k, i));
  f.flux(k, i) = F;
  f.flux(kb, j) = -F;
}

// Raw columns of the (face, cell) arrays the flux passes read, entry (k, i)
// at (i - 1) * n1 + k - 1 of each.
struct FaceCols {
  const GRID_ARRAYS& g = grid;
  const int* own_count = g.FACE_OWN_COUNT.data();
  const int* own = g.FACE_OWN_LIST.data();
  std::size_t nown = g.FACE_OWN_LIST.n1();
  const int* c2c = g.cell2cell.data();
  const int* back = g.FACE_BACK.data();
  std::size_t nc2c = g.cell2cell.n1(), nback = g.FACE_BACK.n1();
  static std::size_t at(std::size_t n1, int k, int i) {
    return static_cast<std::size_t>(i - 1) * n1 + (k - 1);
  }
};

// Raw columns of everything the hat-velocity flux passes read and write.
// With kShared one column offset per cell serves every face array.
template <bool kShared>
struct HatCols : FaceCols {
  explicit HatCols(FACE_FLUX_FIELDS& f)
      : hkp(f.hk.data()), nhk(f.hk.n1()), flux(f.flux.data()), nfl(f.flux.n1()), wet(f.iwet.data()),
        p(f.p.data()), dpx(f.dpx.data()), dpy(f.dpy.data()), uhat(f.uhat.data()), vhat(f.vhat.data()),
        dcoef(f.dcoef.data()) {}
  std::size_t ix(std::size_t n1, int k, int i) const {
    return static_cast<std::size_t>(i - 1) * (kShared ? nc2c : n1) + (k - 1);
  }
  const float* ds = g.ds.data();
  const float* dnn = g.dn.data();
  const float* fnx = g.fnx.data();
  const float* fny = g.fny.data();
  const float* rpx = g.rpx.data();
  const float* rpy = g.rpy.data();
  std::size_t nds = g.ds.n1(), ndn = g.dn.n1(), nfn = g.fnx.n1(), nfy = g.fny.n1(), nrx = g.rpx.n1(),
              nry = g.rpy.n1();
  const float* fw = interp_lib.FACE_WEIGHTS.data();
  std::size_t nfw = interp_lib.FACE_WEIGHTS.n1();
  const float* hkp;
  std::size_t nhk;
  float* flux;
  std::size_t nfl;
  const int* wet;
  const float *p, *dpx, *dpy, *uhat, *vhat, *dcoef;
};

// Runs face(c, i, k, j, kb, w, hk, A, dn, fx, fy) over every owned face of
// cells 1..n with both sides wet and stores the flux it returns on both
// sides (0 where a side is dry).
template <bool kShared, class Face>
void hat_faces(FACE_FLUX_FIELDS& f, int n, Face&& face) {
  const HatCols<kShared> c(f);
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      const std::size_t oi = static_cast<std::size_t>(i - 1) * c.nown;
      if (c.wet[i - 1] == 0) {
        // A dry cell's faces carry 0 (and -0 seen from the other side).
        for (int m = 0; m < c.own_count[i - 1]; ++m) {
          const int k = c.own[oi + m];
          const int j = c.c2c[c.ix(c.nc2c, k, i)], kb = c.back[c.ix(c.nback, k, i)];
          const float F = 0.0f;
          c.flux[c.ix(c.nfl, k, i)] = F;
          c.flux[c.ix(c.nfl, kb, j)] = -F;
        }
        continue;
      }
      for (int m = 0; m < c.own_count[i - 1]; ++m) {
        const int k = c.own[oi + m];
        const int j = c.c2c[c.ix(c.nc2c, k, i)], kb = c.back[c.ix(c.nback, k, i)];
        float F = 0.0f;
        if (c.wet[i - 1] * c.wet[j - 1] != 0) {
          const float w = c.fw[c.ix(c.nfw, k, i)];
          const float hk = c.hkp[c.ix(c.nhk, k, i)];
          const float A = c.ds[c.ix(c.nds, k, i)] * hk, dn = c.dnn[c.ix(c.ndn, k, i)];
          const float fx = c.fnx[c.ix(c.nfn, k, i)], fy = c.fny[c.ix(c.nfy, k, i)];
          F = face(c, i, k, j, kb, w, hk, A, dn, fx, fy);
        }
        c.flux[c.ix(c.nfl, k, i)] = F;
        c.flux[c.ix(c.nfl, kb, j)] = -F;
      }
    }
  });
}

// The no-skew form of the hat velocities over every owned face of cells
// 1..nc: a face with a dry side carries 0.
template <bool kShared>
void noskew_hat(FACE_FLUX_FIELDS& f) {
  const int nc = grid_sizes.NCELLS;
  hat_faces<kShared>(f, nc, [nc](const HatCols<kShared>& c, int i, int, int j, int, float w, float hk,
                                 float A, float dn, float fx, float fy) {
    const float dp = c.p[j - 1] - c.p[i - 1];
    auto W = [&](const float* a) { return w * a[j - 1] + (1.0f - w) * a[i - 1]; };
    if (j > nc) return A * (c.uhat[i - 1] * fx + c.vhat[i - 1] * fy - c.dcoef[i - 1] * hk * dp / dn);
    return A * (W(c.uhat) * fx + W(c.vhat) * fy - hk * W(c.dcoef) * dp / dn);
  });
}

// The skew form of the hat velocities on a grid's polygons (cells 1..np).
// The level difference is corrected for the offsets along the face; the
// velocities are not carried along it. Carried along the face, they add a
// centred term to the continuity flux that the momentum balance does not
// answer: it feeds a gravity-wave mode on a skewed mesh that only the damping
// of long steps holds down.
template <bool kShared>
void skew_hat_polygons(FACE_FLUX_FIELDS& f) {
  const int nc = grid_sizes.NCELLS, np = grid_sizes.NCELLS_POLY;
  hat_faces<kShared>(f, np, [nc](const HatCols<kShared>& c, int i, int k, int j, int kb, float w,
                                 float hk, float A, float dn, float fx, float fy) {
    const float* p = c.p;
    if (j > nc)
      return A * (c.uhat[i - 1] * fx + c.vhat[i - 1] * fy - c.dcoef[i - 1] * hk * (p[j - 1] - p[i - 1]) / dn);
    const float ai = c.rpx[c.ix(c.nrx, k, i)], bi = c.rpy[c.ix(c.nry, k, i)];
    const float aj = c.rpx[c.ix(c.nrx, kb, j)], bj = c.rpy[c.ix(c.nry, kb, j)];
    const float G = (p[j - 1] + c.dpx[j - 1] * aj + c.dpy[j - 1] * bj - p[i - 1] - c.dpx[i - 1] * ai -
                     c.dpy[i - 1] * bi) / dn;
    const float Df = w * c.dcoef[j - 1] + (1.0f - w) * c.dcoef[i - 1];
    return A * ((w * c.uhat[j - 1] + (1.0f - w) * c.uhat[i - 1]) * fx +
                (w * c.vhat[j - 1] + (1.0f - w) * c.vhat[i - 1]) * fy - hk * Df * G);
  });
}

// The faces whose line between the centres leans more than 63.4 degrees off
// the normal (interp_lib.LEANING_FACES) in shallow water (either cell less
// deep than lean_held_depth) again, the level difference's correction for
// the offsets along the face held within the difference itself. On such a
// face the correction, which the pressure correction leaves to the next
// outer iteration, outweighs the difference it corrects for any error in
// the cells' gradients more than twice (2.7 to 3.7 times on parallelograms
// of 20 to 15 degrees). In the shallow water beside a front those gradients
// stir from one iteration to the next, and those faces fed the stir: a
// river of 20 m^3/s spreading over dry bed steps on parallelograms of 28
// degrees was stopped as divergent at its 15th step (steps cut to 2.3 s),
// a river rising over the banks of a closed channel on every drawn angle of
// 15 to 40 degrees within 3 h, at every length of step. Deeper water, and
// faces leaning less, keep the whole correction, which a level tilted
// across the lean needs: held in deep water too, a basin of irregular
// triangles stirred by the wind ended 42 of its 120 steps at the iteration
// limit; held on faces leaning more than 45 degrees, a pool of irregular
// triangles opening a dry shelf had its step halved.
void leaning_faces_held(FACE_FLUX_FIELDS& f) {
  const std::vector<std::pair<int, int>>& lean = interp_lib.LEANING_FACES;
  const int nl = static_cast<int>(lean.size());
  const int np = grid_sizes.NCELLS_POLY;
  const GRID_ARRAYS& g = grid;
  PARALLEL_REGION(nl >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int q = 0; q < nl; ++q) {
      const int i = lean[q].first, k = lean[q].second;
      if (i > np || k > g.ncface(i)) continue;  // a list left by another grid
      const int j = g.cell2cell(k, i), kb = g.FACE_BACK(k, i);
      if (f.iwet(i) * f.iwet(j) == 0 || std::min(f.h(i), f.h(j)) >= f.lean_held_depth) continue;
      const float w = interp_lib.FACE_WEIGHTS(k, i), hk = f.hk(k, i);
      const float A = g.ds(k, i) * hk, dn = g.dn(k, i);
      const float dp = f.p(j) - f.p(i);
      const float held = std::fabs(dp);
      const float corr = std::clamp(f.dpx(j) * g.rpx(kb, j) + f.dpy(j) * g.rpy(kb, j) - f.dpx(i) * g.rpx(k, i) -
                                        f.dpy(i) * g.rpy(k, i),
                                    -held, held);
      const float G = (dp + corr) / dn;
      const float Df = w * f.dcoef(j) + (1.0f - w) * f.dcoef(i);
      const float F = A * ((w * f.uhat(j) + (1.0f - w) * f.uhat(i)) * g.fnx(k, i) +
                           (w * f.vhat(j) + (1.0f - w) * f.vhat(i)) * g.fny(k, i) - hk * Df * G);
      f.flux(k, i) = F;
      f.flux(kb, j) = -F;
    }
  });
}

// Whether every face array of the flux passes has the first extent of
// cell2cell (as the grid makes them: NMAXFACES).
bool face_arrays_shared(const FACE_FLUX_FIELDS& f) {
  const GRID_ARRAYS& g = grid;
  const std::size_t nf = g.cell2cell.n1();
  auto ok = [nf](const auto& a) { return a.empty() || a.n1() == nf; };
  return ok(g.FACE_OWN_LIST) && ok(g.FACE_BACK) && ok(g.ds) && ok(g.dn) && ok(g.fnx) && ok(g.fny) &&
         ok(g.rpx) && ok(g.rpy) && ok(interp_lib.FACE_WEIGHTS) && ok(f.hk) && ok(f.flux);
}

// Pass of the no-skew form (also the ghost rule of every form).
void noskew_all(FACE_FLUX_FIELDS& f, bool rc) {
  if (!rc) {
    if (face_arrays_shared(f)) noskew_hat<true>(f);
    else noskew_hat<false>(f);
    return;
  }
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  PARALLEL_REGION(nc >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= nc; ++i)
      for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
        const int k = g.FACE_OWN_LIST(m, i);
        face(f, i, k, [&](int j, int, float w) {
          const float A = g.ds(k, i) * f.hk(k, i), hk = f.hk(k, i), dn = g.dn(k, i);
          const float fx = g.fnx(k, i), fy = g.fny(k, i), dp = f.p(j) - f.p(i);
          auto W = [&](const Array1<float>& a) { return w * a(j) + (1.0f - w) * a(i); };
          if (!rc) {
            if (j > nc) return A * (f.uhat(i) * fx + f.vhat(i) * fy - f.dcoef(i) * hk * dp / dn);
            return A * (W(f.uhat) * fx + W(f.vhat) * fy - hk * W(f.dcoef) * dp / dn);
          }
          if (j > nc)
            return A * (f.u(i) * fx + f.v(i) * fy +
                        f.dcoef(i) * hk * ((f.dpx(i) * fx + f.dpy(i) * fy) - dp / dn));
          return A * (W(f.u) * fx + W(f.v) * fy +
                      hk * W(f.dcoef) * (W(f.dpx) * fx + W(f.dpy) * fy - dp / dn));
        });
      }
  });
}

void skew_passes(FACE_FLUX_FIELDS& f, bool rc) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  const int nc = gs.NCELLS;
  // The gradients of the hat velocities and of the coefficient serve the
  // joint cells and the polygons' corrected-velocity form only.
  if (gs.NCELLS_POLY == 0 || rc)
    DER_GRADVEC_SCAL_EVAL(DER_OP_FLOW, der_settings.SLOPE_LIMITER, f.uhat, f.vhat, f.dcoef, f.duhx,
                          f.duhy, f.dvhx, f.dvhy, f.dcoefx, f.dcoefy);

  // Simple and joint cells: x faces carry only the x normal, y faces only y.
  // A joint face's value is moved along the face on the one side whose
  // centre is offset from the face midpoint.
  auto xy_faces = [&](int i, bool joint) {
    for (int axis = 0; axis < 2; ++axis) {
      const int cnt = axis == 0 ? g.FACE_OWN_COUNT_X(i) : g.FACE_OWN_COUNT_Y(i);
      for (int m = 1; m <= cnt; ++m) {
        const int k = axis == 0 ? g.FACE_OWN_LIST_X(m, i) : g.FACE_OWN_LIST_Y(m, i);
        face(f, i, k, [&](int j, int kb, float w) {
          const float A = g.ds(k, i) * f.hk(k, i), hk = f.hk(k, i), dn = g.dn(k, i);
          const float fn = axis == 0 ? g.fnx(k, i) : g.fny(k, i), dp = f.p(j) - f.p(i);
          const Array1<float>& q = axis == 0 ? f.uhat : f.vhat;
          if (j > nc) return A * (q(i) * fn - f.dcoef(i) * hk * dp / dn);
          float Uf = w * q(j) + (1.0f - w) * q(i);
          float Df = w * f.dcoef(j) + (1.0f - w) * f.dcoef(i);
          float G = dp / dn;
          if (joint) {
            // Tangential offsets and the matching gradient components.
            const float r = axis == 0 ? g.rpy(k, i) : g.rpx(k, i);
            const float rb = axis == 0 ? g.rpy(kb, j) : g.rpx(kb, j);
            const Array1<float>& dq = axis == 0 ? f.duhy : f.dvhx;
            const Array1<float>& dd = axis == 0 ? f.dcoefy : f.dcoefx;
            const Array1<float>& dpt = axis == 0 ? f.dpy : f.dpx;
            if (std::fabs(r) > 1.0e-6f) {
              Uf = w * q(j) + (1.0f - w) * (q(i) + dq(i) * r);
              Df = w * f.dcoef(j) + (1.0f - w) * (f.dcoef(i) + dd(i) * r);
              G = (dp - dpt(i) * r) / dn;
            } else if (std::fabs(rb) > 1.0e-6f) {
              Uf = w * (q(j) + dq(j) * rb) + (1.0f - w) * q(i);
              Df = w * (f.dcoef(j) + dd(j) * rb) + (1.0f - w) * f.dcoef(i);
              G = (dp + dpt(j) * rb) / dn;
            }
          }
          return A * (Uf * fn - hk * Df * G);
        });
      }
    }
  };
  if (gs.NCELLS_POLY == 0) {
    const int ns = gs.NCELLS_SIMPLE, nj = gs.NCELLS_JOINT;
    PARALLEL_REGION(ns >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (int m = 1; m <= ns; ++m) xy_faces(g.CELL_SIMPLE_IDS(m), false);
    });
    PARALLEL_REGION(nj > kPar, [&] {
#pragma omp for schedule(static)
      for (int m = 1; m <= nj; ++m) xy_faces(g.CELL_JOINT_IDS(m), true);
    });
  }

  const int np = gs.NCELLS_POLY;
  if (!rc) {
    if (face_arrays_shared(f)) skew_hat_polygons<true>(f);
    else skew_hat_polygons<false>(f);
    if (!interp_lib.LEANING_FACES.empty() && f.lean_held_depth > 0.0f) leaning_faces_held(f);
    return;
  }
  PARALLEL_REGION(np >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= np; ++i)
      for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
        const int k = g.FACE_OWN_LIST(m, i);
        face(f, i, k, [&](int j, int kb, float w) {
          const float A = g.ds(k, i) * f.hk(k, i), hk = f.hk(k, i), dn = g.dn(k, i);
          const float fx = g.fnx(k, i), fy = g.fny(k, i);
          if (j > nc)
            return A * (f.uhat(i) * fx + f.vhat(i) * fy - f.dcoef(i) * hk * (f.p(j) - f.p(i)) / dn);
          const float ai = g.rpx(k, i), bi = g.rpy(k, i), aj = g.rpx(kb, j), bj = g.rpy(kb, j);
          const float G = (f.p(j) + f.dpx(j) * aj + f.dpy(j) * bj - f.p(i) - f.dpx(i) * ai -
                           f.dpy(i) * bi) / dn;
          const float Ui = f.u(i) + f.dux(i) * ai + f.duy(i) * bi;
          const float Uj = f.u(j) + f.dux(j) * aj + f.duy(j) * bj;
          const float Vi = f.v(i) + f.dvx(i) * ai + f.dvy(i) * bi;
          const float Vj = f.v(j) + f.dvx(j) * aj + f.dvy(j) * bj;
          const float Di = f.dcoef(i) + f.dcoefx(i) * ai + f.dcoefy(i) * bi;
          const float Dj = f.dcoef(j) + f.dcoefx(j) * aj + f.dcoefy(j) * bj;
          const float Df = w * Dj + (1.0f - w) * Di;
          const float Gc = (w * f.dpx(j) + (1.0f - w) * f.dpx(i)) * fx +
                           (w * f.dpy(j) + (1.0f - w) * f.dpy(i)) * fy;
          return A * ((w * Uj + (1.0f - w) * Ui) * fx + (w * Vj + (1.0f - w) * Vi) * fy +
                      hk * Df * (Gc - G));
        });
      }
  });
}

}  // namespace

void FLOW_IMP_FLUX_NOSKEW(FACE_FLUX_FIELDS& f) { noskew_all(f, false); }
void FLOW_IMP_FLUX_NOSKEW_RC(FACE_FLUX_FIELDS& f) { noskew_all(f, true); }
void FLOW_IMP_FLUX_SKEW(FACE_FLUX_FIELDS& f) { skew_passes(f, false); }
void FLOW_IMP_FLUX_SKEW_RC(FACE_FLUX_FIELDS& f) { skew_passes(f, true); }

}  // namespace vrx
