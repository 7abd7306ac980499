// ILU-preconditioned Krylov solvers on the general cell stencil: BiCGSTAB and
// GMRES restarted after every 3 Arnoldi steps, both preconditioned from the
// right. Products with the matrix and residuals are formed directly from ap,
// acoef and cell2cell; the sparse-row copy only feeds the factorisation.
// Within SOLVE the factors of an equation are kept and used again while its
// matrix changes little (ILU_KEPT).
#include <algorithm>
#include <cmath>
#include <type_traits>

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

// The neighbour sums of the operator: the general cell stencil, or a fixed
// loop of four terms on a grid of five-point cells, or of three on a grid of
// triangles (the same sums). order: how the passes over the cells that form
// them sum their terms (with_faces keeps each grid's sums).
struct GeneralStencil {
  static constexpr SumOrder order = SumOrder::lanes;
  GridView g;
  float operator()(const float* a, const float* x, int i) const {
    return neighbour_sum(g, a, x, i);
  }
};
struct FivePointStencil {
  static constexpr SumOrder order = SumOrder::lanes;
  const int* c2c;
  float operator()(const float* a, const float* x, int i) const {
    return solver_detail::neighbour_sum4(c2c, a, x, i);
  }
};
struct TriangleStencil {
  static constexpr SumOrder order = SumOrder::in_order;
  const int* c2c;
  float operator()(const float* a, const float* x, int i) const {
    return solver_detail::neighbour_sum3(c2c, a, x, i);
  }
};

// v = A w over the active cells and the sum of u(i) v(i), the sum solver_sum
// forms in the pass that writes v.
template <class Stencil>
double product_dot(const Stencil& nb, int n, const float* a, const float* ap, const float* w,
                   float* v, const float* u) {
  if constexpr (std::is_same_v<Stencil, FivePointStencil>) {
    // Each block's products from the neighbour offsets, then its sum.
    const int* c2c = nb.c2c;
    if (!solver.five_point_runs.empty())
      return solver_sum_prepared(n, [=](int lo, int hi) {
        solver_detail::five_point_rows(lo, hi, c2c, w, [=](int q, float x0, float x1, float x2, float x3) {
          v[q] = ap[q] * w[q] - solver_detail::neighbour_sum4(a, q, x0, x1, x2, x3);
        });
      }, [=](int q) { return static_cast<double>(u[q]) * v[q]; }, kParallelMinCells);
  }
  return solver_sum<Stencil::order>(n, [=](int q) {
    const float vq = ap[q] * w[q] - nb(a, w, q);
    v[q] = vq;
    return static_cast<double>(u[q]) * vq;
  }, kParallelMinCells);
}

// r = su - A phi over the active cells and the sum of r(i)^2, the sum
// solver_sum forms in the pass that writes r.
template <class Stencil>
double residual_sq(const Stencil& nb, int n, const float* a, const float* ap, const float* su,
                   const float* phi, float* r) {
  if constexpr (std::is_same_v<Stencil, FivePointStencil>) {
    const int* c2c = nb.c2c;
    if (!solver.five_point_runs.empty())
      return solver_sum_prepared(n, [=](int lo, int hi) {
        solver_detail::five_point_rows(lo, hi, c2c, phi, [=](int i, float x0, float x1, float x2, float x3) {
          r[i] = su[i] - ap[i] * phi[i] + solver_detail::neighbour_sum4(a, i, x0, x1, x2, x3);
        });
      }, [=](int i) { return static_cast<double>(r[i]) * r[i]; }, kParallelMinCells);
  }
  return solver_sum<Stencil::order>(n, [=](int i) {
    const float ri = su[i] - ap[i] * phi[i] + nb(a, phi, i);
    r[i] = ri;
    return static_cast<double>(ri) * ri;
  }, kParallelMinCells);
}

// Runs body(stencil) with the stencil of the current grid.
template <class Body>
auto with_stencil(const GridView& g, Body&& body) {
  if (solver.four_faces && g.nmf == 4) return body(FivePointStencil{g.c2c});
  if (solver.three_faces && g.nmf == 3) return body(TriangleStencil{g.c2c});
  return body(GeneralStencil{g});
}

// The residual of the system on entry and its rounding floor: those SOLVE
// has formed for the same system and phi, or formed here when the solver is
// called by itself.
void entry_residual(const GridView& g, const float* a, const float* ap, const float* su,
                    const float* phi, double& res_sq, double& floor_sq) {
  if (solver.equation != 0) {
    res_sq = solver.entry_res_sq;
    floor_sq = solver.entry_floor_sq;
    return;
  }
  solver_detail::residual_and_floor_sq(g, a, ap, su, phi, res_sq, floor_sq);
}

template <class Stencil>
bool pbicgstab(const Stencil& nb, int iters, const Array2<float>& acoef, const Array1<float>& ap,
               const Array1<float>& su, Array1<float>& phi) {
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
  constexpr SumOrder order = Stencil::order;
  const double res0 = solver_sum<order>(n, [=](int i) {
    const float ri = s[i] - app[i] * ph[i] + nb(a, ph, i);
    r[i] = ri;
    rhat[i] = ri;
    p[i] = v[i] = t[i] = 0.0f;
    return std::fabs(static_cast<double>(ri));
  }, kParallelMinCells);
  zero_all(g.nd, y);
  if (iters <= 0 || res0 == 0.0) return true;  // nothing to do for an exact phi
  double rr0 = 0.0, floor_sq = 0.0;
  entry_residual(g, a, app, s, ph, rr0, floor_sq);
  if (finite(rr0) && rr0 <= floor_sq && solver_detail::rows_at_floor(g, a, app, s, ph))
    return true;  // already at the rounding floor
  const bool fresh = ILU_PREPARE(n, acoef, ap);
  bool converged = false;
  const bool ok = [&] {
    if (!finite(res0)) return false;

    double rhoold = 1.0, alpha = 1.0, omega = 1.0;
    for (int it = 1;; ++it) {
      const double rho = ADBK(n, r, rhat);
      // No absolute guards: residuals of a model's equations may be of any
      // size (1e-9 is common), and a constant added to rhoold omega or tt
      // would swamp them. A zero denominator is a breakdown, found below.
      const double beta = (alpha * rho) / (rhoold * omega);
      const float bf = static_cast<float>(beta), of = static_cast<float>(omega);
      if (!finite(bf)) return false;  // breakdown
      rhoold = rho;
      PARALLEL_REGION(n >= kParallelMinVector, [&] {
  #pragma omp for simd schedule(static)
        for (int i = 0; i < n; ++i) p[i] = r[i] + bf * (p[i] - of * v[i]);
      });
      ILU_TRISOLVE(n, p, y);
      const double sigma = solver_sum<order>(n, [=](int i) {
        const float vi = app[i] * y[i] - nb(a, y, i);
        v[i] = vi;
        return static_cast<double>(rhat[i]) * vi;
      }, kParallelMinCells);
      alpha = rho / sigma;
      const float af = static_cast<float>(alpha);
      if (!finite(af)) return false;  // breakdown: rhat . v is 0
      PARALLEL_REGION(n >= kParallelMinVector, [&] {
  #pragma omp for simd schedule(static)
        for (int i = 0; i < n; ++i) {
          ph[i] += af * y[i];
          r[i] -= af * v[i];
        }
      });
      ILU_TRISOLVE(n, r, y);
      double ts = 0.0, tt = 0.0;
      solver_sum2<order>(n, ts, tt, [=](int i, double& s1, double& s2) {
        const float ti = app[i] * y[i] - nb(a, y, i);
        t[i] = ti;
        s1 += static_cast<double>(r[i]) * ti;
        s2 += static_cast<double>(ti) * ti;
      }, kParallelMinCells);
      omega = tt > 0.0 ? ts / tt : 0.0;  // t = 0 only when r is 0
      const float omf = static_cast<float>(omega);
      solver.iterations_done = it;
      if (!finite(omf)) return false;  // breakdown
      const double res = solver_sum(n, [=](int i) {
        r[i] -= omf * t[i];
        ph[i] += omf * y[i];
        return std::fabs(static_cast<double>(r[i]));
      });
      // A residual far above the one on entry (a singular or indefinite
      // system) is a divergence, not a solve to go on with.
      if (!(res <= solver_detail::kDivergenceRatio * res0)) return false;
      converged = res / res0 < 0.001;
      if (converged || it >= iters) break;
    }
    // The updated residual can drift from the true one when phi runs away
    // along a null direction of a singular system: judge the true residual.
    const double true_res = solver_sum<order>(n, [=](int i) {
      return std::fabs(static_cast<double>(s[i] - app[i] * ph[i] + nb(a, ph, i)));
    }, kParallelMinCells);
    return true_res <= solver_detail::kDivergenceRatio * res0;
  }();
  ILU_SOLVED(fresh, solver.iterations_done, converged, ok);
  return ok;
}

template <class Stencil>
bool pgmres(const Stencil& nb, int iters, const Array2<float>& acoef, const Array1<float>& ap,
            const Array1<float>& su, Array1<float>& phi) {
  const GridView g = solver_detail::grid_view();
  const int n = g.n;
  const float* a = acoef.data();
  const float* app = ap.data();
  const float* s = su.data();
  float* ph = phi.data();
  float* vv[4] = {work(1), work(2), work(3), work(4)};
  // The preconditioned Arnoldi vectors z = M^-1 v are kept, so that the
  // correction of a cycle is their combination and needs no triangular
  // solve of its own. Beyond the active cells they hold zeros.
  float* zz[3] = {work(5), work(6), work(7)};
  solver.iterations_done = 0;

  for (float* z : zz) std::fill(z + n, z + g.nd, 0.0f);
  // A phi whose residual is already at the rounding floor (a lake at rest)
  // cannot be improved: no factorisation, no cycle.
  double floor_sq = 0.0, rr0 = 0.0;
  entry_residual(g, a, app, s, ph, rr0, floor_sq);
  if (finite(rr0) && rr0 <= floor_sq && solver_detail::rows_at_floor(g, a, app, s, ph)) return true;
  const bool fresh = ILU_PREPARE(n, acoef, ap);
  if (iters <= 0) return true;
  bool converged = false;
  const bool ok = [&] {
    constexpr int kRestart = 3;
    double hh[kRestart + 1][kRestart] = {};  // hh[row][column], 0-based
    double c[kRestart] = {}, sn[kRestart] = {}, rs[kRestart + 1] = {};
    double eps1 = 0.0, ro_first = 0.0;
    for (int cycle = 1;; ++cycle) {
      float* v1 = vv[0];
      // The first cycle starts from the residual on entry that SOLVE left
      // in v1 (the same sums as here); later ones form their own.
      const bool kept = cycle == 1 && solver.entry_residual_kept;
      static_assert(solver_detail::kEntryResidualWork == 1, "v1 is work vector 1");
      const double rr = kept ? rr0 : residual_sq(nb, n, a, app, s, ph, v1);
      solver.entry_residual_kept = false;
      // The norm of the residual as it is: a constant added to rr (a guard
      // against a zero residual, which the rounding floor has already caught)
      // would make ro too large for a small residual, and the correction built
      // on it as many times too large.
      double ro = std::sqrt(rr);
      if (!finite(ro)) return false;
      if (rr <= floor_sq && solver_detail::rows_at_floor(g, a, app, s, ph)) {  // down to the rounding floor
        converged = true;
        return true;
      }
      if (cycle == 1) {
        eps1 = 0.001 * ro;
        ro_first = ro;
      } else if (ro > solver_detail::kDivergenceRatio * ro_first) {
        return false;  // the true residual grew: a divergence
      }
      // v1 / ro, scaled in the pass of its triangular solve (as is every
      // new Arnoldi vector: a last one, unused, is never scaled).
      float scale = static_cast<float>(1.0 / ro);
      rs[0] = ro;

      int i = 0;  // Arnoldi steps done
      for (;;) {
        ++i;
        float* w = zz[i - 1];
        ILU_TRISOLVE_SCALED(n, scale, vv[i - 1], w);
        float* vn = vv[i];
        // Modified Gram-Schmidt, each pass fused with the next: the product
        // with the first vector in the pass of the operator, the product with
        // vector j+1 (and finally the norm) in the pass that removes vector j.
        // The sums are those of ADBK and ADAK, term for term.
        double dot = product_dot(nb, n, a, app, w, vn, vv[0]);
        double norm_sq = 0.0;
        for (int j = 1; j <= i; ++j) {
          hh[j - 1][i - 1] = dot;
          const float sj = static_cast<float>(-dot);
          const float* vj = vv[j - 1];
          if (j < i) {
            const float* vnext = vv[j];
            dot = solver_sum(n, [=](int q) {
              const float u = sj * vj[q] + vn[q];
              vn[q] = u;
              return static_cast<double>(vnext[q]) * u;
            });
          } else {
            norm_sq = solver_sum(n, [=](int q) {
              const float u = sj * vj[q] + vn[q];
              vn[q] = u;
              return static_cast<double>(u) * u;
            });
          }
        }
        // A zero new vector (the Krylov space holds the solution) ends the
        // steps: its rotation gives a zero residual estimate.
        const double t = std::sqrt(norm_sq);
        hh[i][i - 1] = t;
        scale = t > 0.0 ? static_cast<float>(1.0 / t) : 0.0f;
        for (int k = 2; k <= i; ++k) {
          const double tk = hh[k - 2][i - 1];
          hh[k - 2][i - 1] = c[k - 2] * tk + sn[k - 2] * hh[k - 1][i - 1];
          hh[k - 1][i - 1] = -sn[k - 2] * tk + c[k - 2] * hh[k - 1][i - 1];
        }
        double gam = std::sqrt(hh[i - 1][i - 1] * hh[i - 1][i - 1] + hh[i][i - 1] * hh[i][i - 1]);
        if (gam == 0.0) gam = 1.0e-15;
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
      float rsf[kRestart] = {};
      for (int k = i; k >= 1; --k) {
        double sum = rs[k - 1];
        for (int j = k + 1; j <= i; ++j) sum -= hh[k - 1][j - 1] * rs[j - 1];
        if (hh[k - 1][k - 1] == 0.0) return false;
        rs[k - 1] = sum / hh[k - 1][k - 1];
        rsf[k - 1] = static_cast<float>(rs[k - 1]);
        if (!finite(rsf[k - 1])) return false;
      }
      const float r0 = rsf[0], r1 = rsf[1], r2 = rsf[2];
      const float* b0 = zz[0];
      const float* b1 = zz[1];
      const float* b2 = zz[2];
      // phi + sum of r(k) z(k), the terms added in k order; a loop for each
      // number of steps, run in vector lanes.
      PARALLEL_REGION(n >= kParallelMinVector, [&] {
        if (i == 1) {
  #pragma omp for simd schedule(static)
          for (int q = 0; q < n; ++q) ph[q] = ph[q] + r0 * b0[q];
        } else if (i == 2) {
  #pragma omp for simd schedule(static)
          for (int q = 0; q < n; ++q) {
            float wq = r0 * b0[q];
            wq += r1 * b1[q];
            ph[q] = ph[q] + wq;
          }
        } else {
  #pragma omp for simd schedule(static)
          for (int q = 0; q < n; ++q) {
            float wq = r0 * b0[q];
            wq += r1 * b1[q];
            wq += r2 * b2[q];
            ph[q] = ph[q] + wq;
          }
        }
      });
      solver.iterations_done = cycle;
      if (ro <= eps1) {
        converged = true;
        return true;
      }
      if (cycle >= iters) return true;
    }
  }();
  ILU_SOLVED(fresh, solver.iterations_done, converged, ok);
  return ok;
}

}  // namespace

bool PBICGSTAB(int iters, const Array2<float>& acoef, const Array1<float>& ap,
               const Array1<float>& su, Array1<float>& phi) {
  CSR_PREPARE();
  return with_stencil(solver_detail::grid_view(),
                      [&](const auto& nb) { return pbicgstab(nb, iters, acoef, ap, su, phi); });
}

bool PGMRES(int iters, const Array2<float>& acoef, const Array1<float>& ap,
            const Array1<float>& su, Array1<float>& phi) {
  CSR_PREPARE();
  return with_stencil(solver_detail::grid_view(),
                      [&](const auto& nb) { return pgmres(nb, iters, acoef, ap, su, phi); });
}

}  // namespace vrx
