// ILU-preconditioned Krylov solvers on the general cell stencil: BiCGSTAB and
// GMRES restarted after every 3 Arnoldi steps, both preconditioned from the
// right. Products with the matrix and residuals are formed directly from ap,
// acoef and cell2cell; the sparse-row copy only feeds the factorisation.
#include <cmath>

#include "solvers/solver_internal.h"
#include "solvers/solver_routines.h"
#include "solvers/vector_kernels.h"

namespace vrx {

namespace {

using solver_detail::finite;
using solver_detail::GridView;
using solver_detail::neighbour_sum;
using solver_detail::work;
using solver_detail::zero_all;

// (A x)(i) = ap(i) x(i) - sum_k acoef(k,i) x(cell2cell(k,i)); x has zero ghosts.
inline float apply(const GridView& g, const float* a, const float* ap, const float* x, int i) {
  return ap[i] * x[i] - neighbour_sum(g, a, x, i);
}

// su(i) - ap(i) phi(i) + sum_k acoef(k,i) phi(cell2cell(k,i)).
inline float residual(const GridView& g, const float* a, const float* ap, const float* su,
                      const float* phi, int i) {
  return su[i] - ap[i] * phi[i] + neighbour_sum(g, a, phi, i);
}

}  // namespace

bool PBICGSTAB(int iters, const Array2<float>& acoef, const Array1<float>& ap,
               const Array1<float>& su, Array1<float>& phi) {
  CSR_PREPARE();
  const GridView g = solver_detail::grid_view();
  const int n = g.n;
  const float* a = acoef.data();
  const float* app = ap.data();
  const float* s = su.data();
  float* ph = phi.data();
  float* y = work(0);
  float* r = work(1);
  float* rhat = work(2);
  float* p = work(3);
  float* v = work(4);
  float* t = work(5);
  solver.iterations_done = 0;

  // The residual is that of the system as given: a cell decoupled from the
  // others with a zero residual (a dry cell) keeps its phi exactly.
  const float res0 = solver_sum(n, [=](int i) {
    const float ri = residual(g, a, app, s, ph, i);
    r[i] = ri;
    rhat[i] = ri;
    p[i] = v[i] = t[i] = 0.0f;
    return std::fabs(ri);
  });
  COEF2CSR_BICG(acoef, ap);
  int ierr = 0;
  ILUTP(n, ierr);
  zero_all(g.nd, y);
  if (iters <= 0 || res0 == 0.0f) return true;  // nothing to do for an exact phi

  float rhoold = 1.0f, alpha = 1.0f, omega = 1.0f;
  for (int it = 1;; ++it) {
    const float rho = ADBK(n, r, rhat);
    const float beta = (alpha * rho) / (rhoold * omega + 1.0e-15f);
    if (!finite(beta)) return false;  // breakdown
    rhoold = rho;
#pragma omp parallel for simd schedule(static)
    for (int i = 0; i < n; ++i) p[i] = r[i] + beta * (p[i] - omega * v[i]);
    ILU_TRISOLVE(n, p, y);
    const float sigma = solver_sum(n, [=](int i) {
      const float vi = apply(g, a, app, y, i);
      v[i] = vi;
      return rhat[i] * vi;
    });
    alpha = rho / sigma;
    if (!finite(alpha)) return false;  // breakdown: rhat . v is 0
#pragma omp parallel for simd schedule(static)
    for (int i = 0; i < n; ++i) {
      ph[i] += alpha * y[i];
      r[i] -= alpha * v[i];
    }
    ILU_TRISOLVE(n, r, y);
    float ts = 0.0f, tt = 0.0f;
    solver_sum2(n, ts, tt, [=](int i, float& s1, float& s2) {
      const float ti = apply(g, a, app, y, i);
      t[i] = ti;
      s1 += r[i] * ti;
      s2 += ti * ti;
    });
    omega = ts / std::max(tt, 1.0e-15f);
    solver.iterations_done = it;
    if (!finite(omega)) return false;  // breakdown
    const float res = solver_sum(n, [=](int i) {
      r[i] -= omega * t[i];
      ph[i] += omega * y[i];
      return std::fabs(r[i]);
    });
    if (res / res0 < 0.001f) return true;
    if (it >= iters) return true;
  }
}

bool PGMRES(int iters, const Array2<float>& acoef, const Array1<float>& ap,
            const Array1<float>& su, Array1<float>& phi) {
  CSR_PREPARE();
  const GridView g = solver_detail::grid_view();
  const int n = g.n;
  const float* a = acoef.data();
  const float* app = ap.data();
  const float* s = su.data();
  float* ph = phi.data();
  float* w = work(0);
  float* vv[4] = {work(1), work(2), work(3), work(4)};
  solver.iterations_done = 0;

  zero_all(g.nd, w);
  COEF2CSR(acoef, ap);
  int ierr = 0;
  ILUTP(n, ierr);
  if (iters <= 0) return true;

  constexpr int kRestart = 3;
  float hh[kRestart + 1][kRestart] = {};  // hh[row][column], 0-based
  float c[kRestart] = {}, sn[kRestart] = {}, rs[kRestart + 1] = {};
  float eps1 = 0.0f;
  for (int cycle = 1;; ++cycle) {
    float* v1 = vv[0];
    const float rr = solver_sum(n, [=](int i) {
      const float ri = residual(g, a, app, s, ph, i);
      v1[i] = ri;
      return ri * ri;
    });
    float ro = std::sqrt(rr + 1.0e-15f);
    if (cycle == 1) eps1 = 0.001f * ro;
    AESMAK(n, 1.0f / (ro + 1.0e-15f), v1);
    rs[0] = ro;

    int i = 0;  // Arnoldi steps done
    for (;;) {
      ++i;
      ILU_TRISOLVE(n, vv[i - 1], w);
      float* vn = vv[i];
#pragma omp parallel for schedule(static)
      for (int q = 0; q < n; ++q) vn[q] = apply(g, a, app, w, q);
      for (int j = 1; j <= i; ++j) {
        const float t = ADBK(n, vv[j - 1], vn);
        hh[j - 1][i - 1] = t;
        AESMBPAK(n, -t, vv[j - 1], vn);
      }
      const float t = std::sqrt(ADAK(n, vn) + 1.0e-15f);
      hh[i][i - 1] = t;
      AESMAK(n, 1.0f / std::max(t, 1.0e-15f), vn);
      for (int k = 2; k <= i; ++k) {
        const float tk = hh[k - 2][i - 1];
        hh[k - 2][i - 1] = c[k - 2] * tk + sn[k - 2] * hh[k - 1][i - 1];
        hh[k - 1][i - 1] = -sn[k - 2] * tk + c[k - 2] * hh[k - 1][i - 1];
      }
      float gam = std::sqrt(hh[i - 1][i - 1] * hh[i - 1][i - 1] + hh[i][i - 1] * hh[i][i - 1]);
      if (gam == 0.0f) gam = 1.0e-15f;
      c[i - 1] = hh[i - 1][i - 1] / gam;
      sn[i - 1] = hh[i][i - 1] / gam;
      rs[i] = -sn[i - 1] * rs[i - 1];
      rs[i - 1] = c[i - 1] * rs[i - 1];
      hh[i - 1][i - 1] = c[i - 1] * hh[i - 1][i - 1] + sn[i - 1] * hh[i][i - 1];
      ro = std::fabs(rs[i]);
      if (!(i < kRestart && ro > eps1)) break;
    }

    // Least-squares solution of the upper triangular system. A zero or
    // non-finite result is a breakdown: phi keeps the last finite iterate.
    for (int k = i; k >= 1; --k) {
      float sum = rs[k - 1];
      for (int j = k + 1; j <= i; ++j) sum -= hh[k - 1][j - 1] * rs[j - 1];
      if (hh[k - 1][k - 1] == 0.0f) return false;
      rs[k - 1] = sum / hh[k - 1][k - 1];
      if (!finite(rs[k - 1])) return false;
    }
    const float r0 = rs[0], r1 = rs[1], r2 = rs[2];
    const float* b0 = vv[0];
    const float* b1 = vv[1];
    const float* b2 = vv[2];
#pragma omp parallel for schedule(static)
    for (int q = 0; q < n; ++q) {
      float wq = r0 * b0[q];
      if (i > 1) wq += r1 * b1[q];
      if (i > 2) wq += r2 * b2[q];
      w[q] = wq;
    }
    ILU_TRISOLVE(n, w, w);
    AEAPBK(n, ph, w);
    solver.iterations_done = cycle;
    if (ro <= eps1) return true;
    if (cycle >= iters) return true;
  }
}

}  // namespace vrx
