// Linear solvers of the wave column system: GSR (block Gauss-Seidel, the only
// parallel routine of the wave model), GSM (its one-thread twin) and ADI
// (alternating tridiagonal line solves along directions and along cells).
//
// The system of one stretch lo..hi and one frequency has one row p per
// (cell j, direction m), directions fastest: p = (j - lo) nd + m. Five slots
// per row: 1 diagonal, 2 cell j-1, 3 cell j+1, 4 direction m-1, 5 direction
// m+1 (wcoef, wcol; a slot whose row lies outside 1..n is no neighbour).
// On success the solution goes, capped, into wdir(j, m); on failure ierr is
// set (1 a diagonal slot naming another row, 2 the iteration limit) and wdir
// keeps what it held.
//
// GSR's blocks are fixed by the system size, never by the thread count: each
// block is swept in ascending order in place, rows of other blocks are read
// as they stood after the previous sweep, so the result is the same on any
// number of threads. A system of one block is plain Gauss-Seidel.
#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "wave/wave_column.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

// tolerance and iteration limit by the grid spacing
void solver_limits(float& tol, int& limit, int coarse_limit, int fine_limit) {
  if (wave.dx <= 0.5f) {
    tol = 1e-6f;
    limit = fine_limit;
  } else {
    tol = 1e-3f;
    limit = coarse_limit;
  }
}

// initial guess rhs/diagonal; returns whether any value exceeds 1e-20
bool initial_guess(const WaveWork& ww, int n, float& xmax) {
  bool any = false;
  xmax = 0.0f;
  for (int p = 1; p <= n; ++p) {
    const float d = ww.wave_wcoef(1, p);
    const float x = std::fabs(d) >= 1e-4f ? ww.wrhs(p) / d : 0.0f;
    ww.wsol(p) = x;
    xmax = std::max(xmax, std::fabs(x));
    if (x > 1e-20f) any = true;
  }
  return any;
}

// copy of the solution into wdir: values above 5000 become 0 (signed cap)
void copy_solution(const WaveWork& ww, int lo, int hi) {
  const int nd = wave_nd();
  int p = 1;
  for (int j = lo; j <= hi; ++j)
    for (int m = 1; m <= nd; ++m, ++p) {
      if (ww.wsol(p) > 5000.0f) ww.wsol(p) = 0.0f;
      ww.wave_wdir(j, m) = ww.wsol(p);
    }
}

// One ascending Gauss-Seidel pass over rows p0..p1 in place; rows of other
// blocks are read from xprev, the previous sweep's values. err gathers the
// largest relative change of rows not below thr; bad is raised by a
// diagonal slot naming another row.
void gsr_sweep_block(int p0, int p1, int /*n*/, float* x, const float* xprev, const float* coef,
                     const int* col, const float* rhs, float thr, float& err, bool& bad) {
  for (int p = p0; p <= p1; ++p) {
    const float* a = coef + 5 * (p - 1);
    const int* c = col + 5 * (p - 1);
    const float dg = a[0];
    if (std::fabs(dg) < 1e-4f) continue;
    if (c[0] != p) bad = true;
    float s = 0.0f;
    for (int k = 1; k < 5; ++k) {
      // absent slots name row 0, whose value is 0 (see gsr_mark_absent)
      const int q = c[k];
      const float xv = (q >= p0 && q <= p1) ? x[q] : xprev[q];
      if (xv <= 1e-18f) continue;
      if (std::fabs(s) > 100.0f) s = 0.0f;
      s += a[k] * xv;
    }
    const float xn = (rhs[p] - s) / dg;
    const float xo = x[p];
    x[p] = xn;
    if (std::fabs(xo) >= thr) err = std::max(err, std::fabs((xn - xo) / xo));
  }
}

// Marks the slots that take no part in a sweep (a coupling below 1e-4, the
// row itself, a row outside 1..n) as naming row 0, and gives row 0 the value
// 0 in the iterate and the previous sweep: the sweep then needs no tests
// beyond the value's own.
void gsr_mark_absent(int n, int* col, const float* coef, float* x, float* xprev) {
  for (int p = 1; p <= n; ++p)
    for (int k = 1; k < 5; ++k) {
      int& q = col[5 * (p - 1) + k];
      if (std::fabs(coef[5 * (p - 1) + k]) < 1e-4f || q == p || q < 1 || q > n) q = 0;
    }
  x[0] = 0.0f;
  xprev[0] = 0.0f;
}

// rows per GSR block: systems below 4096 rows are one block (plain
// Gauss-Seidel); larger ones are cut into at most 64 blocks
int gsr_block_count(int n) { return std::clamp(n / 2048, 1, 64); }

}  // namespace

void GSR(const WaveWork& ww, int i, int lo, int hi, int n, int& ierr) {
  float tol;
  int limit;
  solver_limits(tol, limit, 1000, 10000);
  float xmax;
  const bool any = n > 0 && initial_guess(ww, n, xmax);
  if (!any) {
    if (n > 0) copy_solution(ww, lo, hi);
    return;
  }
  const float thr = xmax / 1000.0f;
  const int nblocks = gsr_block_count(n);
  float* const x = ww.wsol_base();
  float* const xprev = ww.wprev_base();
  const float* const coef = ww.wcoef_base();
  const int* const col = ww.wcol_base();
  const float* const rhs = ww.wrhs_base();
  gsr_mark_absent(n, ww.wcol_base(), coef, x, xprev);

  float err = 100.0f;
  int sweeps = 0;
  int fail = 0;
  bool stop = false;
  bool bad = false;
  // the loop's exits: a diagonal slot naming another row (after the sweep
  // that met it), the tolerance (a tolerance met on the last permitted sweep
  // still counts as failure), the sweep limit
  auto next_sweep = [&]() {
    if (bad) {
      fail = 1;
      stop = true;
    } else if (err <= tol) {
      if (sweeps >= limit) fail = 2;
      stop = true;
    } else if (sweeps >= limit) {
      fail = 2;
      stop = true;
    } else {
      ++sweeps;
      err = 0.0f;
    }
  };
  if (nblocks == 1) {
    // one block: plain Gauss-Seidel on the calling thread
    while (next_sweep(), !stop) gsr_sweep_block(1, n, n, x, x, coef, col, rhs, thr, err, bad);
  } else {
    // no more threads than blocks
    const int nthreads = std::max(1, std::min(nblocks, omp_get_max_threads()));
#pragma omp parallel num_threads(nthreads) default(none) \
    shared(err, sweeps, fail, stop, bad, n, nblocks, thr, x, xprev, coef, col, rhs, next_sweep)
    for (;;) {
#pragma omp single
      next_sweep();
      if (stop) break;
#pragma omp for schedule(static)
      for (int p = 1; p <= n; ++p) xprev[p] = x[p];
#pragma omp for schedule(static) reduction(max : err) reduction(|| : bad)
      for (int b = 0; b < nblocks; ++b) {
        const int p0 = 1 + static_cast<int>(static_cast<long long>(n) * b / nblocks);
        const int p1 = static_cast<int>(static_cast<long long>(n) * (b + 1) / nblocks);
        gsr_sweep_block(p0, p1, n, x, xprev, coef, col, rhs, thr, err, bad);
      }
    }
  }
  if (fail == 1) {
    ierr = 1;
    screen_line(free_line("GSR TYPE 1: " + free_int(i)));
    return;
  }
  if (fail == 2) {
    ierr = 2;
    screen_line(free_line("GSR TYPE 2: " + free_int(i) + " " + free_int(sweeps) + " " +
                          free_real(err)));
    return;
  }
  copy_solution(ww, lo, hi);
}

void GSM(const WaveWork& ww, int i, int lo, int hi, int n, int& ierr) {
  float tol;
  int limit;
  solver_limits(tol, limit, 1000, 10000);
  float xmax;
  const bool any = n > 0 && initial_guess(ww, n, xmax);
  if (!any) {
    if (n > 0) copy_solution(ww, lo, hi);
    return;
  }
  const float thr = xmax / 1000.0f;
  float* const x = ww.wsol_base();
  gsr_mark_absent(n, ww.wcol_base(), ww.wcoef_base(), x, ww.wprev_base());
  int sweeps = 0;
  float err;
  for (;;) {
    ++sweeps;
    err = 0.0f;
    // the row update of GSR's single block, in place
    bool bad = false;
    gsr_sweep_block(1, n, n, x, x, ww.wcoef_base(), ww.wcol_base(), ww.wrhs_base(), thr, err, bad);
    if (bad) {
      ierr = 1;
      screen_line(free_line("GSM TYPE 1: " + free_int(i)));
      return;
    }
    if (sweeps > limit) {
      ierr = 2;
      screen_line(free_line("GSM TYPE 2: " + free_int(i) + " " + free_int(sweeps) + " " +
                            free_real(err)));
      return;
    }
    if (!(err > tol)) break;
  }
  copy_solution(ww, lo, hi);
}

void ADI(const WaveWork& ww, int i, int lo, int hi, int n, int& ierr) {
  float tol;
  int limit;
  solver_limits(tol, limit, 500, 5000);
  const int nd = wave_nd();
  const int ncell = hi - lo + 1;
  if (n <= 0 || ncell <= 0) return;
  WAVE_GRID_DATA& w = wave;
  // cells are numbered c = 0..ncell+1 (0 and ncell+1 the zero ghosts), directions
  // m = 0..nd+1 likewise; X(c, m) at c * (nd + 2) + m
  const int ldm = nd + 2;
  const std::size_t nx = static_cast<std::size_t>(ncell + 2) * ldm;
  if (w.adi_x.size() < nx) {
    w.adi_x.resize(nx);
    w.adi_xold.resize(nx);
  }
  if (w.adi_d.size() < static_cast<std::size_t>(n) + 1) {
    for (auto* v : {&w.adi_d, &w.adi_sjm, &w.adi_sjp, &w.adi_smm, &w.adi_smp, &w.adi_r}) v->resize(n + 1);
    w.adi_link.resize(n + 1);
  }
  if (w.adi_p.size() < static_cast<std::size_t>(std::max(ncell, nd)) + 2) {
    w.adi_p.resize(std::max(ncell, nd) + 2);
    w.adi_q.resize(std::max(ncell, nd) + 2);
  }
  std::fill(w.adi_x.begin(), w.adi_x.begin() + nx, 0.0f);
  auto X = [&](int c, int m) -> float& { return w.adi_x[static_cast<std::size_t>(c) * ldm + m]; };
  auto XOLD = [&](int c, int m) -> float& { return w.adi_xold[static_cast<std::size_t>(c) * ldm + m]; };

  bool any = false;
  for (int c = 1, p = 1; c <= ncell; ++c)
    for (int m = 1; m <= nd; ++m, ++p) {
      w.adi_d[p] = ww.wave_wcoef(1, p);
      w.adi_sjm[p] = -ww.wave_wcoef(2, p);
      w.adi_sjp[p] = -ww.wave_wcoef(3, p);
      w.adi_smm[p] = -ww.wave_wcoef(4, p);
      w.adi_smp[p] = -ww.wave_wcoef(5, p);
      w.adi_r[p] = ww.wrhs(p);
      w.adi_link[p] = -1;
      if (ww.wave_wcoef(1, p) > 1e-4f) X(c, m) = ww.wrhs(p) / ww.wave_wcoef(1, p);
      if (X(c, m) > 1e-20f) any = true;
    }
  // lateral boundary links of the first and last cell: the linked row's
  // position (cell, direction) as an index into X; a row outside the
  // stretch is no neighbour (the zero ghost)
  auto link_of = [&](int row) {
    if (row < 1 || row > n) return -1;
    const int c = 1 + (row - 1) / nd;
    const int m = 1 + (row - 1) % nd;
    return c * ldm + m;
  };
  for (int m = 1; m <= nd; ++m) {
    const int plast = (ncell - 1) * nd + m;
    w.adi_link[plast] = link_of(ww.wave_wcol(3, plast));
  }
  std::vector<int>& first_link = w.adi_first;
  first_link.assign(nd + 1, -1);
  for (int m = 1; m <= nd; ++m) first_link[m] = link_of(ww.wave_wcol(2, m));
  // a cell both first and last keeps the slot-2 target for the lower side;
  // its upper side link comes from slot 3 as above
  if (!any) {
    // nothing to solve: the start values are the result
  } else {
    int it = 0;
    bool done = false;
    float err = 0.0f;
    float* P = w.adi_p.data();
    float* Q = w.adi_q.data();
    while (it < limit) {
      ++it;
      err = 0.0f;
      // direction lines, one per cell
      for (int c = 1; c <= ncell; ++c) {
        for (int m = 0; m <= nd + 1; ++m) XOLD(c, m) = X(c, m);
        P[0] = Q[0] = 0.0f;
        for (int m = 1; m <= nd; ++m) {
          const int p = (c - 1) * nd + m;
          float xm = X(c - 1, m), xp = X(c + 1, m);
          if (c == 1 && first_link[m] >= 0) xm = w.adi_x[first_link[m]];
          if (c == ncell && w.adi_link[p] >= 0) xp = w.adi_x[w.adi_link[p]];
          const float den = 1e-10f - P[m - 1] * w.adi_smm[p] + w.adi_d[p];
          P[m] = w.adi_smp[p] / den;
          Q[m] = (w.adi_smm[p] * Q[m - 1] + w.adi_sjm[p] * xm + w.adi_sjp[p] * xp + w.adi_r[p]) / den;
        }
        for (int m = nd; m >= 1; --m) X(c, m) = P[m] * X(c, m + 1) + Q[m];
      }
      // cell lines, one per direction
      for (int m = 1; m <= nd; ++m) {
        P[0] = 0.0f;
        Q[0] = first_link[m] >= 0 ? w.adi_x[first_link[m]] : 0.0f;
        for (int c = 1; c <= ncell; ++c) {
          const int p = (c - 1) * nd + m;
          const float den = 1e-10f - P[c - 1] * w.adi_sjm[p] + w.adi_d[p];
          P[c] = w.adi_sjp[p] / den;
          Q[c] = (w.adi_smm[p] * X(c, m - 1) + w.adi_smp[p] * X(c, m + 1) + w.adi_r[p] + w.adi_sjm[p] * Q[c - 1]) /
                 den;
        }
        const int plast = (ncell - 1) * nd + m;
        float above = w.adi_link[plast] >= 0 ? w.adi_x[w.adi_link[plast]] : 0.0f;
        for (int c = ncell; c >= 1; --c) {
          float v = P[c] * above + Q[c];
          if (std::fabs(v) > 5000.0f) v = 0.0f;
          X(c, m) = v;
          err = std::max(err, std::fabs((v - XOLD(c, m)) / (XOLD(c, m) + 1e-20f)));
          above = v;
        }
      }
      if (err < tol) {
        done = true;
        break;
      }
    }
    if (!done) {
      ierr = 2;
      screen_line(free_line("ADI TYPE 2 " + free_int(i) + " " + free_int(it) + " " +
                            free_real(err)));
      return;
    }
  }
  for (int m = 1; m <= nd; ++m)
    for (int c = 1; c <= ncell; ++c) {
      if (X(c, m) > 5000.0f) X(c, m) = 0.0f;
      ww.wave_wdir(lo + c - 1, m) = X(c, m);
    }
}

}  // namespace vrx
