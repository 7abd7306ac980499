// Solvers for the Cartesian five-point stencil: Stone's strongly implicit
// procedure (SIP5) and the incomplete-Cholesky preconditioned conjugate
// gradient and BiCGSTAB solvers (ICCG5, ICCGSTAB5).
//
// They use the face slots 1 north, 2 east, 3 south, 4 west of every cell,
// with the north and east neighbours numbered after the cell and the south
// and west ones before it (or ghost cells). The factorisations and the
// substitutions are recurrences over the cell order and run on one thread;
// residuals, products and updates are parallel loops. Work vectors have
// NCELLS_D entries whose ghost entries are 0, so a face to a ghost cell adds
// nothing to the factors, the substitutions or the products; the boundary
// values enter through the residual.
#include <algorithm>
#include <cmath>

#include "solvers/solver_internal.h"
#include "solvers/solver_routines.h"
#include "solvers/vector_kernels.h"

namespace vrx {

namespace {

using solver_detail::finite;
using solver_detail::GridView;
using solver_detail::work;
using solver_detail::zero_all;

// Neighbour ids (0-based) and coefficients of the four slots of cell i.
struct Slots {
  int c1, c2, c3, c4;
  float a1, a2, a3, a4;
};

inline Slots slots(const GridView& g, const float* a, int i) {
  const long o = static_cast<long>(i) * g.nmf;
  return Slots{g.c2c[o] - 1,     g.c2c[o + 1] - 1, g.c2c[o + 2] - 1, g.c2c[o + 3] - 1,
               a[o],             a[o + 1],         a[o + 2],         a[o + 3]};
}

// r = su - A phi over the four slots; returns the sum of r^2 (squares = true)
// or of |r|.
double residual5(const GridView& g, const float* a, const float* ap, const float* su,
                 const float* phi, float* r, bool squares) {
  return solver_sum(g.n, [=](int i) {
    const Slots s = slots(g, a, i);
    const float ri = s.a1 * phi[s.c1] + s.a2 * phi[s.c2] + s.a3 * phi[s.c3] + s.a4 * phi[s.c4] +
                     su[i] - ap[i] * phi[i];
    r[i] = ri;
    const double rd = ri;
    return squares ? rd * rd : std::fabs(rd);
  }, kParallelMinCells);
}

// out = A x over the four slots (x has zero ghost entries).
inline float apply5(const Slots& s, float api, const float* x, int i) {
  return api * x[i] - (s.a1 * x[s.c1] + s.a2 * x[s.c2] + s.a3 * x[s.c3] + s.a4 * x[s.c4]);
}

// z = M^-1 y with the incomplete-Cholesky pivots d (ghost entries of z and d 0).
void ic_solve(const GridView& g, const float* a, const float* d, const float* y, float* z,
              float mid_eps) {
  for (int i = 0; i < g.n; ++i) {
    const Slots s = slots(g, a, i);
    z[i] = (y[i] + s.a4 * z[s.c4] + s.a3 * z[s.c3]) * d[i];
  }
  const int n = g.n;
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) z[i] = z[i] / (d[i] + mid_eps);
  });
  for (int i = g.n - 1; i >= 0; --i) {
    const Slots s = slots(g, a, i);
    z[i] = (z[i] + s.a2 * z[s.c2] + s.a1 * z[s.c1]) * d[i];
  }
}

}  // namespace

bool SOLVER_FIVE_POINT_GRID() {
  const GridView g = solver_detail::grid_view();
  if (g.nmf < 4 || g.c2c == nullptr) return false;
  for (int i = 0; i < g.n; ++i) {
    if (g.nf[i] != 4) return false;
    const long o = static_cast<long>(i) * g.nmf;
    const int id = i + 1;
    for (int k = 0; k < 4; ++k) {
      const int c = g.c2c[o + k];
      if (c < 1 || c > g.nd) return false;
      if (c > g.n) continue;  // ghost cell
      if (k < 2 ? c <= id : c >= id) return false;
    }
  }
  return true;
}

bool SIP5(int n, const Array2<float>& acoef, const Array1<float>& ap, const Array1<float>& su,
          Array1<float>& phi) {
  const GridView g = solver_detail::grid_view();
  const float alpha = 0.92f;
  const float* a = acoef.data();
  const float* app = ap.data();
  const float* s = su.data();
  float* ph = phi.data();
  float* l3 = work(0);
  float* l4 = work(1);
  float* rp = work(2);
  float* u1 = work(3);
  float* u2 = work(4);
  float* corr = work(5);
  float* r = work(6);
  solver.iterations_done = 0;

  for (float* v : {l3, l4, rp, u1, u2, corr})
    for (int i = g.n; i < g.nd; ++i) v[i] = 0.0f;

  for (int i = 0; i < g.n; ++i) {
    const Slots c = slots(g, a, i);
    l3[i] = -c.a3 / (1.0f + alpha * u2[c.c3]);
    l4[i] = -c.a4 / (1.0f + alpha * u1[c.c4]);
    const float p1 = alpha * u2[c.c3] * l3[i];
    const float p2 = alpha * u1[c.c4] * l4[i];
    rp[i] = 1.0f / (app[i] + p1 + p2 - u1[c.c3] * l3[i] - u2[c.c4] * l4[i]);
    u2[i] = -(c.a2 + p1) * rp[i];
    u1[i] = -(c.a1 + p2) * rp[i];
  }

  const int half = n / 2;
  double res0 = 0.0;
  for (int it = 1; it <= n; ++it) {
    const double sum = residual5(g, a, app, s, ph, r, true);
    const double res = std::sqrt(sum / static_cast<double>(g.n));
    if (it == 1) res0 = res;
    for (int i = 0; i < g.n; ++i) {
      const Slots c = slots(g, a, i);
      corr[i] = (r[i] - l3[i] * corr[c.c3] - l4[i] * corr[c.c4]) * rp[i];
    }
    for (int i = g.n - 1; i >= 0; --i) {
      const Slots c = slots(g, a, i);
      corr[i] = corr[i] - u1[i] * corr[c.c1] - u2[i] * corr[c.c2];
    }
    const int nn = g.n;
    PARALLEL_REGION(nn >= kParallelMinVector, [&] {
#pragma omp for simd schedule(static)
      for (int i = 0; i < nn; ++i) ph[i] += corr[i];
    });
    solver.iterations_done = it;
    const double ratio = res / std::max(res0, 1.0e-6);
    if (it > half && ratio < 0.001) return true;
    if (!(ratio <= solver_detail::kDivergenceRatio)) return false;  // diverged (NaN included)
  }
  return true;
}

bool ICCG5(int n, const Array2<float>& acoef, const Array1<float>& ap, const Array1<float>& su,
           Array1<float>& phi) {
  const GridView g = solver_detail::grid_view();
  const float* a = acoef.data();
  const float* app = ap.data();
  const float* s = su.data();
  float* ph = phi.data();
  float* d = work(0);
  float* r = work(1);
  float* zk = work(2);
  float* p = work(3);
  solver.iterations_done = 0;

  zero_all(g.nd, d);
  zero_all(g.nd, zk);
  zero_all(g.nd, p);
  const double s0 = residual5(g, a, app, s, ph, r, false);
  for (int i = 0; i < g.n; ++i) {
    const Slots c = slots(g, a, i);
    d[i] = 1.0f / std::max(app[i] - c.a4 * c.a4 * d[c.c4] - c.a3 * c.a3 * d[c.c3], 0.001f);
  }

  const int half = n / 2;
  double s_old = 1.0e20;
  for (int it = 1; it <= n; ++it) {
    ic_solve(g, a, d, r, zk, 0.0f);
    const double sk = ADBK(g.n, r, zk);
    const float beta = static_cast<float>(sk / std::max(s_old, 1.0e-10));
    const int nn = g.n;
    PARALLEL_REGION(nn >= kParallelMinVector, [&] {
#pragma omp for simd schedule(static)
      for (int i = 0; i < nn; ++i) p[i] = zk[i] + beta * p[i];
    });
    const double pap = solver_sum(g.n, [=](int i) {
      const Slots c = slots(g, a, i);
      const float v = apply5(c, app[i], p, i);
      zk[i] = v;
      return static_cast<double>(p[i]) * v;
    }, kParallelMinCells);
    const float alpha = static_cast<float>(sk / std::max(pap, 1.0e-10));
    const double res = solver_sum(g.n, [=](int i) {
      ph[i] += alpha * p[i];
      r[i] -= alpha * zk[i];
      return std::fabs(static_cast<double>(r[i]));
    });
    solver.iterations_done = it;
    const double ratio = res / std::max(s0, 1.0e-10);
    if (it > half && ratio < 0.001) return true;
    if (!(ratio <= solver_detail::kDivergenceRatio)) return false;  // diverged (NaN included)
    s_old = sk;
  }
  return true;
}

bool ICCGSTAB5(int n, const Array2<float>& acoef, const Array1<float>& ap,
               const Array1<float>& su, Array1<float>& phi) {
  const GridView g = solver_detail::grid_view();
  const float* a = acoef.data();
  const float* app = ap.data();
  const float* s = su.data();
  float* ph = phi.data();
  float* d = work(0);
  float* r = work(1);
  float* rhat = work(2);
  float* p = work(3);
  float* v = work(4);
  float* zk = work(5);
  float* t = work(6);
  solver.iterations_done = 0;

  const double s0 = residual5(g, a, app, s, ph, r, false);
  zero_all(g.nd, d);
  for (int i = 0; i < g.n; ++i) {
    const Slots c = slots(g, a, i);
    const float piv = app[i] - c.a4 * c.a4 * d[c.c4] - c.a3 * c.a3 * d[c.c3];
    // A tiny or negative pivot would make the factor huge or change its
    // sign: floor it as ICCG5 does.
    d[i] = 1.0f / std::max(piv, 0.001f) + 1.0e-20f;
  }
  const int nd = g.nd;
  const int nn = g.n;
  PARALLEL_REGION(nd >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < nd; ++i) {
      rhat[i] = i < nn ? r[i] : 0.0f;
      p[i] = v[i] = zk[i] = t[i] = 0.0f;
    }
  });

  double alpha = 1.0, omega = 1.0, rho_old = 1.0;
  for (int it = 1; it <= n; ++it) {
    const double rho = ADBK(g.n, rhat, r);
    const double beta = (alpha * rho) / (rho_old * omega + 1.0e-20);
    const float bf = static_cast<float>(beta), of = static_cast<float>(omega);
    if (!finite(bf)) return false;  // breakdown
    PARALLEL_REGION(nn >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
      for (int i = 0; i < nn; ++i) p[i] = r[i] + bf * (p[i] - of * v[i]);
    });
    ic_solve(g, a, d, p, zk, 1.0e-20f);
    const double sig = solver_sum(g.n, [=](int i) {
      const float vi = apply5(slots(g, a, i), app[i], zk, i);
      v[i] = vi;
      return static_cast<double>(rhat[i]) * vi;
    }, kParallelMinCells);
    alpha = rho / (sig + 1.0e-20);
    const float af = static_cast<float>(alpha);
    if (!finite(af)) return false;  // breakdown
    PARALLEL_REGION(nn >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
      for (int i = 0; i < nn; ++i) {
        ph[i] += af * zk[i];
        r[i] -= af * v[i];
      }
    });
    ic_solve(g, a, d, r, zk, 1.0e-20f);
    double tr = 0.0, tt = 0.0;
    solver_sum2(g.n, tr, tt, [=](int i, double& s1, double& s2) {
      const float ti = apply5(slots(g, a, i), app[i], zk, i);
      t[i] = ti;
      s1 += static_cast<double>(ti) * r[i];
      s2 += static_cast<double>(ti) * ti;
    }, kParallelMinCells);
    omega = tr / (tt + 1.0e-20);
    const float omf = static_cast<float>(omega);
    solver.iterations_done = it;
    if (!finite(omf)) return false;  // breakdown
    const double res = solver_sum(g.n, [=](int i) {
      r[i] -= omf * t[i];
      ph[i] += omf * zk[i];
      return std::fabs(static_cast<double>(r[i]));
    });
    const double ratio = res / std::max(s0, 1.0e-10);
    if (ratio < 0.001) return true;
    if (!(ratio <= solver_detail::kDivergenceRatio)) return false;  // diverged (NaN included)
    rho_old = rho;
  }
  return true;
}

}  // namespace vrx
