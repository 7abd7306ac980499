// Point relaxation solvers: Gauss-Seidel and SOR sweeps on the cell stencil.
//
// A sweep is a parallel loop with a static schedule: each thread updates its
// own contiguous block of cells in place, in the sweep's order, and a barrier
// ends the sweep. A neighbour in another thread's block may be read while
// that thread updates it; these reads and the writes of phi are relaxed
// atomic accesses, so the value seen is either the old or the new one. With
// one thread every member is the exact sequential method.
#include <atomic>

#include "solvers/solver_internal.h"
#include "solvers/solver_routines.h"

namespace vrx {

namespace {

using solver_detail::GridView;

struct PointUpdate {
  GridView g;
  const float* a;
  const float* rap;  // 1 / ap: the sweeps multiply, no division in the chain
  const float* su;
  float* phi;
  float omega;
  float om1;
  bool sor;

  static float load(float* p) { return std::atomic_ref<float>(*p).load(std::memory_order_relaxed); }

  void operator()(int i) const {
    const long o = static_cast<long>(i) * g.nmf;
    float s = 0.0f;
    for (int k = 0; k < g.nf[i]; ++k) s += a[o + k] * load(phi + g.c2c[o + k] - 1);
    float v = (s + su[i]) * rap[i];
    if (sor) v = om1 * load(phi + i) + omega * v;
    std::atomic_ref<float>(phi[i]).store(v, std::memory_order_relaxed);
  }
};

PointUpdate make_update(const Array2<float>& acoef, const Array1<float>& ap,
                        const Array1<float>& su, Array1<float>& phi, bool sor, float omega) {
  solver_detail::solver_prepare();
  const GridView g = solver_detail::grid_view();
  float* rap = solver_detail::work(0);
  const float* app = ap.data();
  const int n = g.n;
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for simd schedule(static)
    for (int i = 0; i < n; ++i) rap[i] = 1.0f / app[i];
  });
  return PointUpdate{g, acoef.data(), rap, su.data(), phi.data(), omega, 1.0f - omega, sor};
}

// nsweep ascending sweeps, or nsweep symmetric pairs.
void sweeps(int nsweep, bool symmetric, const PointUpdate& up) {
  const int n = up.g.n;
  if (nsweep <= 0) return;
  PARALLEL_REGION(n >= kParallelMinCells, [&] {
    for (int s = 0; s < nsweep; ++s) {
#pragma omp for schedule(static)
      for (int i = 0; i < n; ++i) up(i);
      if (symmetric) {
#pragma omp for schedule(static)
        for (int j = 0; j < n; ++j) up(n - 1 - j);
      }
    }
  });
}

// Sweeps whose first n mod 5 cells are done on one thread while the others
// share the rest in groups of five.
void grouped_sweeps(int nsweep, const PointUpdate& up) {
  const int n = up.g.n;
  const int m = n % 5;
  const int ngroups = (n - m) / 5;
  if (nsweep <= 0) return;
  PARALLEL_REGION(n >= kParallelMinCells, [&] {
    for (int s = 0; s < nsweep; ++s) {
#pragma omp single nowait
      for (int i = 0; i < m; ++i) up(i);
#pragma omp for schedule(static)
      for (int grp = 0; grp < ngroups; ++grp)
        for (int i = m + 5 * grp; i < m + 5 * grp + 5; ++i) up(i);
    }
  });
}

}  // namespace

bool GAUSS_SEIDEL(int n, const Array2<float>& acoef, const Array1<float>& ap,
                  const Array1<float>& su, Array1<float>& phi) {
  sweeps(n, false, make_update(acoef, ap, su, phi, false, 1.0f));
  solver.iterations_done = n > 0 ? n : 0;
  return true;
}

bool GAUSS_SEIDEL_SOR(int n, float omega, const Array2<float>& acoef, const Array1<float>& ap,
                      const Array1<float>& su, Array1<float>& phi) {
  sweeps(n, false, make_update(acoef, ap, su, phi, true, omega));
  solver.iterations_done = n > 0 ? n : 0;
  return true;
}

bool SOLV_SGS(int n, const Array2<float>& acoef, const Array1<float>& ap,
              const Array1<float>& su, Array1<float>& phi) {
  sweeps(n / 2, true, make_update(acoef, ap, su, phi, false, 1.0f));
  solver.iterations_done = n > 1 ? 2 * (n / 2) : 0;
  return true;
}

bool SOLV_SSOR(int n, float omega, const Array2<float>& acoef, const Array1<float>& ap,
               const Array1<float>& su, Array1<float>& phi) {
  sweeps(n / 2, true, make_update(acoef, ap, su, phi, true, omega));
  solver.iterations_done = n > 1 ? 2 * (n / 2) : 0;
  return true;
}

bool SOLV_GS(int n, const Array2<float>& acoef, const Array1<float>& ap,
             const Array1<float>& su, Array1<float>& phi) {
  grouped_sweeps(n, make_update(acoef, ap, su, phi, false, 1.0f));
  solver.iterations_done = n > 0 ? n : 0;
  return true;
}

bool SOLV_SOR(int n, float omega, const Array2<float>& acoef, const Array1<float>& ap,
              const Array1<float>& su, Array1<float>& phi) {
  grouped_sweeps(n, make_update(acoef, ap, su, phi, true, omega));
  solver.iterations_done = n > 0 ? n : 0;
  return true;
}

bool SOLV_SSORAC(int n, const Array2<float>& acoef, const Array1<float>& ap,
                 const Array1<float>& su, Array1<float>& phi) {
  // The factor grows from pair to pair: plain Gauss-Seidel first, towards 1.8.
  for (int j = 0; j < n / 2; ++j) {
    const float omega = 1.0f + 0.8f * std::tanh(0.3f * static_cast<float>(j));
    sweeps(1, true, make_update(acoef, ap, su, phi, true, omega));
  }
  solver.iterations_done = n > 1 ? 2 * (n / 2) : 0;
  return true;
}

}  // namespace vrx
