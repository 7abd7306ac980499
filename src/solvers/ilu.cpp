// Incomplete LU factorisation of the sparse-row matrix with threshold
// dropping, a fill limit per row and column pivoting, and the triangular
// solves that apply it as the Krylov solvers' preconditioner.
//
// The factors approximate the matrix with its columns permuted. The
// permutation stays with the factors: the matrix keeps the grid's column
// numbering, every factorisation starts from it, and the triangular solve
// returns its result in that numbering.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/diag.h"
#include "solvers/solver_internal.h"
#include "solvers/solver_routines.h"

namespace vrx {

namespace {

// Sizes the factor arrays for order n and at most `cap` positions.
void ensure_ilu(int n, std::size_t cap) {
  ILU_FACTORS& f = solver.ilu;
  if (f.iluval.size() < cap) {
    f.iluval.assign(cap, 0.0f);
    f.iluidx.assign(cap, 0);
  }
  const auto un = static_cast<std::size_t>(n);
  if (f.iluustart.size() != un) f.iluustart.assign(un, 0);
  if (f.iperm.size() != 2 * un) f.iperm.assign(2 * un, 0);
  if (f.w.size() != un + 1) f.w.assign(un + 1, 0.0f);
  if (f.jw.size() != 2 * un) f.jw.assign(2 * un, 0);
  if (f.xtmp.size() != un) f.xtmp.assign(un, 0.0f);
}

[[noreturn]] void capacity_error() {
  DIAG_ERROR("Incomplete LU factorisation: factor storage exhausted");
}

}  // namespace

void ILU_PARTIAL_SORT(float* a, int* ind, int n, int ncut) {
  if (ncut < 1 || ncut > n) return;
  int first = 1, last = n;
  auto A = [a](int k) -> float& { return a[k - 1]; };
  auto I = [ind](int k) -> int& { return ind[k - 1]; };
  for (;;) {
    int mid = first;
    const float key = std::fabs(A(mid));
    for (int j = first + 1; j <= last; ++j) {
      if (std::fabs(A(j)) > key) {
        ++mid;
        std::swap(A(mid), A(j));
        std::swap(I(mid), I(j));
      }
    }
    std::swap(A(mid), A(first));
    std::swap(I(mid), I(first));
    if (mid == ncut) return;
    if (mid > ncut)
      last = mid - 1;
    else
      first = mid + 1;
  }
}

void ILUTP(int n, int& ierr) {
  ierr = 0;
  const int fill = std::max(1, solver.ILU_FILL);
  const float droptol = solver.ILU_DROPTOL;
  const float permtol = solver.ILU_PERMTOL;
  const auto un = static_cast<std::size_t>(n);
  // Every row keeps at most `fill` L entries and fill-1 off-diagonal U entries.
  const std::size_t cap = un + 1 + un * static_cast<std::size_t>(2 * fill - 1);
  ensure_ilu(n, cap);
  ILU_FACTORS& f = solver.ilu;
  const CSR_MATRIX& m = solver.csr;
  Array1<float>& w = f.w;
  Array1<int>& jw = f.jw;
  Array1<int>& iperm = f.iperm;
  Array1<float>& val = f.iluval;
  Array1<int>& idx = f.iluidx;
  Array1<int>& ustart = f.iluustart;

#pragma omp parallel for schedule(static)
  for (int j = 1; j <= n; ++j) {
    jw(n + j) = 0;
    iperm(j) = j;
    iperm(n + j) = j;
  }
  if (n == 0) {
    f.permuted = false;
    return;
  }
  idx(1) = n + 2;
  std::size_t p = un + 2;
  bool permuted = false;

  for (int ii = 1; ii <= n; ++ii) {
    const int k1 = m.csrstart(ii), k2 = m.csrstart(ii + 1) - 1;
    float tnorm = 0.0f;
    for (int k = k1; k <= k2; ++k) tnorm += std::fabs(m.csrval(k));
    tnorm /= static_cast<float>(k2 - k1 + 1);

    // Scatter the row into the working row.
    int lenl = 0, lenu = 1;
    jw(ii) = ii;
    w(ii) = 0.0f;
    jw(n + ii) = ii;
    for (int k = k1; k <= k2; ++k) {
      const int j = iperm(n + m.csrcol(k));
      const float t = m.csrval(k);
      if (j < ii) {
        ++lenl;
        jw(lenl) = j;
        w(lenl) = t;
        jw(n + j) = lenl;
      } else if (j == ii) {
        w(ii) = t;
      } else {
        ++lenu;
        const int q = ii + lenu - 1;
        jw(q) = j;
        w(q) = t;
        jw(n + j) = q;
      }
    }

    // Eliminate the lower entries in ascending column order.
    int jj = 0, len = 0;
    while (jj < lenl) {
      ++jj;
      int jrow = jw(jj), kk = jj;
      for (int j = jj + 1; j <= lenl; ++j)
        if (jw(j) < jrow) {
          jrow = jw(j);
          kk = j;
        }
      if (kk != jj) {
        const int moved = jw(jj);
        jw(jj) = jw(kk);
        jw(kk) = moved;
        jw(n + jrow) = jj;
        jw(n + moved) = kk;
        std::swap(w(jj), w(kk));
      }
      jw(n + jrow) = 0;
      const float fact = w(jj) * val(jrow);
      if (std::fabs(fact) <= droptol) continue;
      for (int k = ustart(jrow); k < idx(jrow + 1); ++k) {
        const float s = fact * val(k);
        const int j = iperm(n + idx(k));
        const int q = jw(n + j);
        if (j >= ii) {
          if (q == 0) {
            ++lenu;
            const int qn = ii + lenu - 1;
            jw(qn) = j;
            jw(n + j) = qn;
            w(qn) = -s;
          } else {
            w(q) -= s;
          }
        } else {
          if (q == 0) {
            ++lenl;
            jw(lenl) = j;
            jw(n + j) = lenl;
            w(lenl) = -s;
          } else {
            w(q) -= s;
          }
        }
      }
      ++len;
      w(len) = fact;
      jw(len) = jrow;
    }
    for (int k = 0; k < lenu; ++k) jw(n + jw(ii + k)) = 0;

    // Store the largest multipliers of L.
    int keep = std::min(len, fill);
    ILU_PARTIAL_SORT(&w(1), &jw(1), len, keep);
    if (p + static_cast<std::size_t>(keep) > cap + 1) capacity_error();
    for (int k = 1; k <= keep; ++k) {
      val(p) = w(k);
      idx(p) = iperm(jw(k));
      ++p;
    }
    ustart(ii) = static_cast<int>(p);

    // Drop small U entries, keep the largest fill-1.
    int mu = 0;
    for (int k = 1; k <= lenu - 1; ++k) {
      if (std::fabs(w(ii + k)) > droptol * tnorm) {
        ++mu;
        w(ii + mu) = w(ii + k);
        jw(ii + mu) = jw(ii + k);
      }
    }
    keep = std::min(mu + 1, fill);
    if (mu > 0) ILU_PARTIAL_SORT(&w(ii + 1), &jw(ii + 1), mu, keep);

    // Pivot: a kept U entry more than 1/permtol times the diagonal takes its place.
    const float t = w(ii);
    float xmax = std::fabs(t);
    const float xmax0 = xmax;
    int jpos = ii;
    for (int k = ii + 1; k <= ii + keep - 1; ++k) {
      if (std::fabs(w(k)) > xmax && permtol * std::fabs(w(k)) > xmax0) {
        jpos = k;
        xmax = std::fabs(w(k));
      }
    }
    w(ii) = w(jpos);
    w(jpos) = t;
    if (jpos != ii) {
      permuted = true;
      const int j = jw(jpos);
      std::swap(iperm(ii), iperm(j));
      iperm(n + iperm(ii)) = ii;
      iperm(n + iperm(j)) = j;
    }

    if (p + static_cast<std::size_t>(std::max(keep - 1, 0)) > cap + 1) capacity_error();
    for (int k = ii + 1; k <= ii + keep - 1; ++k) {
      idx(p) = iperm(jw(k));
      val(p) = w(k);
      ++p;
    }
    if (w(ii) == 0.0f) w(ii) = (droptol + 0.0001f) * tnorm;
    if (w(ii) == 0.0f) w(ii) = 1.0f;  // an all-zero row: keep the factor finite
    val(ii) = 1.0f / w(ii);
    idx(ii + 1) = static_cast<int>(p);
  }

  // Stored columns: incoming numbers during the factorisation, final
  // positions afterwards.
  for (int q = idx(1); q < idx(n + 1); ++q) idx(q) = iperm(n + idx(q));
  f.permuted = permuted;
}

void ILU_TRISOLVE(int n, const float* y, float* x) {
  const ILU_FACTORS& f = solver.ilu;
  const float* val = f.iluval.data();  // val[k-1] is iluval(k)
  const int* idx = f.iluidx.data();
  const int* us = f.iluustart.data();
  for (int i = 1; i <= n; ++i) {
    float xi = y[i - 1];
    for (int k = idx[i - 1]; k < us[i - 1]; ++k) xi -= val[k - 1] * x[idx[k - 1] - 1];
    x[i - 1] = xi;
  }
  for (int i = n; i >= 1; --i) {
    float xi = x[i - 1];
    for (int k = us[i - 1]; k < idx[i]; ++k) xi -= val[k - 1] * x[idx[k - 1] - 1];
    x[i - 1] = xi * val[i - 1];
  }
  if (f.permuted) {
    // Position j of the result belongs to the grid's column iperm(j).
    float* tmp = solver.ilu.xtmp.data();
    const int* iperm = f.iperm.data();
    for (int j = 0; j < n; ++j) tmp[j] = x[j];
    for (int j = 0; j < n; ++j) x[iperm[j] - 1] = tmp[j];
  }
}

void ILU0(int n) {
  const CSR_MATRIX& m = solver.csr;
  const auto un = static_cast<std::size_t>(n);
  const std::size_t nnz = n > 0 ? static_cast<std::size_t>(m.csrstart(n + 1) - 1) : 0;
  ensure_ilu(n, un + 1 + nnz);
  ILU_FACTORS& f = solver.ilu;
  Array1<int>& iw = f.jw;
  Array1<float>& val = f.iluval;
  Array1<int>& idx = f.iluidx;
  Array1<int>& ustart = f.iluustart;
#pragma omp parallel for schedule(static)
  for (int j = 1; j <= n; ++j) iw(j) = 0;
  f.permuted = false;
  if (n == 0) return;
  int p = n + 2;
  idx(1) = p;
  for (int ii = 1; ii <= n; ++ii) {
    const int js = p;
    for (int q = m.csrstart(ii); q < m.csrstart(ii + 1); ++q) {
      const int k = m.csrcol(q);
      if (k == ii) {
        val(ii) = m.csrval(q);
        iw(k) = ii;
        ustart(ii) = p;
      } else {
        val(p) = m.csrval(q);
        idx(p) = k;
        iw(k) = p;
        ++p;
      }
    }
    idx(ii + 1) = p;
    for (int j = js; j < ustart(ii); ++j) {
      const int jrow = idx(j);
      const float tl = val(j) * val(jrow);
      val(j) = tl;
      for (int q = ustart(jrow); q < idx(jrow + 1); ++q) {
        const int pos = iw(idx(q));
        if (pos != 0) val(pos) -= tl * val(q);
      }
    }
    val(ii) = 1.0f / val(ii);
    iw(ii) = 0;
    for (int q = js; q < p; ++q) iw(idx(q)) = 0;
  }
}

}  // namespace vrx
