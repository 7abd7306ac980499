// The sparse-row copy of the system matrix: its pattern, built once from the
// grid connectivity, and its values, copied from the face coefficients for
// the factorisations that read them there (the kept-factor factorisations of
// the Krylov solves read the face coefficients through the pattern's face
// lists instead).
#include <algorithm>
#include <string>

#include "base/diag.h"
#include "solvers/solver_internal.h"
#include "solvers/solver_routines.h"

namespace vrx {

namespace {

using solver_detail::full_cell_id;

// Face-to-entry map from the entry-to-face lists.
void build_entry_map() {
  CSR_MATRIX& m = solver.csr;
  const int n = grid_sizes.NCELLS;
  int p = 0;
  for (int i = 1; i <= n; ++i) {
    const int nl = m.csrnlow(i), nu = m.csrnupp(i);
    for (int q = 1; q <= nl; ++q) m.csrentry(m.csrlowface(q, i) + 1, i) = p + q;
    m.csrentry(1, i) = p + nl + 1;
    for (int q = 1; q <= nu; ++q) m.csrentry(m.csrupface(q, i) + 1, i) = p + nl + 1 + q;
    p += nl + 1 + nu;
  }
}

}  // namespace

void CSR_PATTERN_SETUP() {
  const auto g = solver_detail::grid_view();
  CSR_MATRIX& m = solver.csr;
  const int n = g.n, nmf = g.nmf;
  const std::size_t cap = static_cast<std::size_t>(nmf + 1) * static_cast<std::size_t>(n);
  m.csrval.assign(cap, 0.0f);
  m.csrcol.assign(cap, 0);
  m.csrstart.assign(static_cast<std::size_t>(n) + 1, 0);
  m.csrnlow.assign(static_cast<std::size_t>(n), 0);
  m.csrnupp.assign(static_cast<std::size_t>(n), 0);
  m.csrlowface.assign(static_cast<std::size_t>(nmf), static_cast<std::size_t>(n), 0);
  m.csrupface.assign(static_cast<std::size_t>(nmf), static_cast<std::size_t>(n), 0);
  m.csrentry.assign(static_cast<std::size_t>(nmf + 1), static_cast<std::size_t>(n), 0);

  int e = 0;
  if (n > 0) m.csrstart(1) = 1;
  for (int i = 1; i <= n; ++i) {
    const int nf = grid.ncface(i);
    // The pattern holds one entry per neighbour: a cell met across two faces
    // would lose the coefficient of one of them.
    for (int k = 1; k <= nf; ++k)
      for (int k2 = k + 1; k2 <= nf; ++k2)
        if (grid.cell2cell(k, i) == grid.cell2cell(k2, i) && grid.cell2cell(k, i) <= n)
          DIAG_ERROR("Cell " + std::to_string(full_cell_id(i)) + " meets cell " +
                         std::to_string(full_cell_id(grid.cell2cell(k, i))) + " across two faces",
                     std::string("  The sparse-row matrix needs one face per neighbour"));
    // Entries of the neighbours numbered in (lo, hi), ascending (selection
    // over the faces): columns from position e+1 on, faces into `faces`.
    auto add_entries = [&](int lo, int hi, Array2<int>& faces) {
      int last = lo, cnt = 0;
      for (;;) {
        int best = 0, bestm = hi;
        for (int k = 1; k <= nf; ++k) {
          const int mm = grid.cell2cell(k, i);
          if (mm > last && mm < bestm) {
            best = k;
            bestm = mm;
          }
        }
        if (best == 0) return cnt;
        m.csrcol(++e) = bestm;
        faces(++cnt, i) = best;
        last = bestm;
      }
    };
    m.csrnlow(i) = add_entries(0, i, m.csrlowface);
    m.csrcol(++e) = i;
    m.csrnupp(i) = add_entries(i, n + 1, m.csrupface);  // ghost cells have no entry
    m.csrstart(i + 1) = e + 1;
  }
  build_entry_map();
  // Bandwidths: how far the lower and upper entries reach from the diagonal.
  m.bw_lower = m.bw_upper = 0;
  for (int i = 1; i <= n; ++i) {
    if (m.csrnlow(i) > 0) m.bw_lower = std::max(m.bw_lower, i - m.csrcol(m.csrstart(i)));
    if (m.csrnupp(i) > 0) m.bw_upper = std::max(m.bw_upper, m.csrcol(m.csrstart(i + 1) - 1) - i);
  }
  m.built = true;
  static long stamps = 0;  // a pattern never shares its stamp with an earlier one
  m.pattern = ++stamps;
}

void CSR_PATTERN_SETUP2() { build_entry_map(); }

void CSR_PATTERN_SETUP3(Array1<int>& diagpos) {
  const CSR_MATRIX& m = solver.csr;
  const int n = grid_sizes.NCELLS;
  diagpos.assign(static_cast<std::size_t>(n), -1);
  for (int i = 1; i <= n; ++i)
    for (int q = m.csrstart(i); q < m.csrstart(i + 1); ++q)
      if (m.csrcol(q) == i) diagpos(i) = q;
}

void CSR_PREPARE() {
  solver_detail::solver_prepare();
  if (!solver.csr.built) CSR_PATTERN_SETUP();
}

void COEF2CSR(const Array2<float>& acoef, const Array1<float>& ap) {
  CSR_MATRIX& m = solver.csr;
  const int n = grid_sizes.NCELLS;
  float* val = m.csrval.data();
  // A row's entries lie in the order of its lower faces, the diagonal, its
  // upper faces: position by position, from the face lists.
  const int* start = m.csrstart.data();
  const int* nlow = m.csrnlow.data();
  const int* nupp = m.csrnupp.data();
  const int* lowface = m.csrlowface.data();
  const int* upface = m.csrupface.data();
  const std::size_t nmf = m.csrlowface.n1();
  const std::size_t na = acoef.n1();
  const float* a = acoef.data();
  const float* d = ap.data();
  PARALLEL_REGION(n >= kParallelMinCells, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      const float* ai = a + static_cast<std::size_t>(i) * na;  // ai[k-1]: face k
      const int* lf = lowface + static_cast<std::size_t>(i) * nmf;
      const int* uf = upface + static_cast<std::size_t>(i) * nmf;
      float* v = val + (start[i] - 1);
      const int nl = nlow[i], nu = nupp[i];
      for (int q = 0; q < nl; ++q) v[q] = -ai[lf[q] - 1];
      v[nl] = d[i];
      for (int q = 0; q < nu; ++q) v[nl + 1 + q] = -ai[uf[q] - 1];
    }
  });
}

void COEF2CSR_BICG(const Array2<float>& acoef, const Array1<float>& ap) {
  CSR_MATRIX& m = solver.csr;
  const int n = grid_sizes.NCELLS;
  int q = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m.csrnlow(i); ++j) m.csrval(++q) = -acoef(m.csrlowface(j, i), i);
    m.csrval(++q) = ap(i);
    for (int j = 1; j <= m.csrnupp(i); ++j) m.csrval(++q) = -acoef(m.csrupface(j, i), i);
  }
}

}  // namespace vrx
