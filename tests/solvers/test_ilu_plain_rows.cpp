// The incomplete factorisation against the plain row algorithm written out
// here with ordinary containers: the same kept entries in the same order
// within every row, the same reciprocal pivots and the same column
// permutation, bit for bit, whether the rows are read from the face
// coefficients or from the sparse-row copy, on one thread or on several,
// in one block or in several.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "solvers/solver_routines.h"
#include "solvers/solver_test_grids.h"

namespace vrx::test {
namespace {

class IluPlainRows : public ::testing::Test {
 protected:
  void SetUp() override { diag_to_temp(); }
};

// The selection as a plain quickselect (1-based, as a textbook writes it):
// each pass moves the entries larger than its first one to the front and
// puts the first one behind them, until it lands at ncut.
void plain_partial_sort(float* a, int* ind, int n, int ncut) {
  if (ncut < 1 || ncut > n) return;
  int first = 1, last = n;
  for (;;) {
    int mid = first;
    const float key = std::fabs(a[mid - 1]);
    for (int j = first + 1; j <= last; ++j) {
      if (std::fabs(a[j - 1]) > key) {
        ++mid;
        std::swap(a[mid - 1], a[j - 1]);
        std::swap(ind[mid - 1], ind[j - 1]);
      }
    }
    std::swap(a[mid - 1], a[first - 1]);
    std::swap(ind[mid - 1], ind[first - 1]);
    if (mid == ncut) return;
    if (mid > ncut)
      last = mid - 1;
    else
      first = mid + 1;
  }
}

std::vector<std::uint32_t> bits(const std::vector<float>& v) {
  std::vector<std::uint32_t> b;
  for (float x : v) b.push_back(std::bit_cast<std::uint32_t>(x));
  return b;
}

// The selection leaves the entries in the plain quickselect's order for
// every cut, with ties of magnitude, signed zeros, infinities and NaN.
TEST_F(IluPlainRows, SelectionLeavesThePlainOrder) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-4.0f, 4.0f);
  std::uniform_int_distribution<int> pick(0, 7);
  const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan, 2.5f};
  struct Kind {
    const char* name;
    bool specials;
  };
  for (const Kind& kind : {Kind{"random", false}, Kind{"ties and specials", true}}) {
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 40}) {
      for (int trial = 0; trial < 20; ++trial) {
        std::vector<float> a0(static_cast<std::size_t>(n));
        for (float& x : a0) x = kind.specials && pick(rng) < 5 ? special[pick(rng)] : u(rng);
        for (int ncut = 0; ncut <= n + 1; ++ncut) {
          SCOPED_TRACE(std::string(kind.name) + ", n " + std::to_string(n) + ", cut " +
                       std::to_string(ncut) + ", trial " + std::to_string(trial));
          std::vector<float> a = a0, b = a0;
          std::vector<int> ia(static_cast<std::size_t>(n)), ib;
          for (int j = 0; j < n; ++j) ia[static_cast<std::size_t>(j)] = 100 + j;
          ib = ia;
          ILU_PARTIAL_SORT(a.data(), ia.data(), n, ncut);
          plain_partial_sort(b.data(), ib.data(), n, ncut);
          ASSERT_EQ(bits(a), bits(b));
          ASSERT_EQ(ia, ib);
        }
      }
    }
  }
}

// Factors in modified sparse-row form, as ILU_FACTORS holds them.
struct Factors {
  std::vector<std::uint32_t> val;  // bits of iluval(1..end-1), those of position n + 1 zero
  std::vector<int> idx, ustart, perm;
  bool permuted = false;
};

Factors factors_of_solver() {
  const int n = grid_sizes.NCELLS;
  const ILU_FACTORS& f = solver.ilu;
  Factors r;
  const int end = f.iluidx(n + 1);
  for (int p = 1; p < end; ++p) r.val.push_back(std::bit_cast<std::uint32_t>(f.iluval(p)));
  r.val[static_cast<std::size_t>(n)] = 0;  // position n + 1 holds nothing
  r.idx.assign(f.iluidx.data(), f.iluidx.data() + end - 1);
  r.ustart.assign(f.iluustart.data(), f.iluustart.data() + n);
  r.perm.assign(f.iperm.data(), f.iperm.data() + 2 * n);
  r.permuted = f.permuted;
  return r;
}

// The plain row algorithm on the sparse-row copy (COEF2CSR's values): for
// each row in order, the row scattered (columns outside the row's block
// left out), its lower entries eliminated in ascending column order with
// fill joining them in order, multipliers at most droptol dropped, the
// largest fill multipliers kept, the upper entries above droptol times the
// row's mean magnitude kept up to fill - 1 largest, a column exchange where
// a kept upper entry exceeds the diagonal divided by permtol.
Factors plain_factors(int fill, float droptol, float permtol, int nblocks) {
  const CSR_MATRIX& m = solver.csr;
  const int n = grid_sizes.NCELLS;
  std::vector<int> ip(2 * static_cast<std::size_t>(n) + 1);  // ip[j], j 1-based
  for (int j = 1; j <= n; ++j) ip[static_cast<std::size_t>(j)] = ip[static_cast<std::size_t>(n + j)] = j;
  struct Row {
    std::vector<float> lv, uv;  // kept values, original columns
    std::vector<int> lc, uc;
  };
  std::vector<Row> rows(static_cast<std::size_t>(n) + 1);
  std::vector<float> rpiv(static_cast<std::size_t>(n) + 1);
  bool permuted = false;
  for (int b = 0; b < nblocks; ++b) {
    const int blo = static_cast<int>(static_cast<long>(n) * b / nblocks) + 1;
    const int bhi = static_cast<int>(static_cast<long>(n) * (b + 1) / nblocks);
    for (int ii = blo; ii <= bhi; ++ii) {
      std::vector<int> lcols;              // pending lower columns, ascending
      std::vector<float> lvals;            // their values (parallel to lcols)
      std::vector<int> ucols{ii};          // the diagonal, then upper columns by arrival
      std::vector<float> uvals{0.0f};
      float tnorm = 0.0f;
      const int k1 = m.csrstart(ii), k2 = m.csrstart(ii + 1) - 1;
      auto insert_lower = [&](int j, float v, std::size_t from) {
        std::size_t p = from;
        while (p < lcols.size() && lcols[p] < j) ++p;
        lcols.insert(lcols.begin() + static_cast<std::ptrdiff_t>(p), j);
        lvals.insert(lvals.begin() + static_cast<std::ptrdiff_t>(p), v);
      };
      for (int k = k1; k <= k2; ++k) {
        const float t = m.csrval(k);
        tnorm += std::fabs(t);
        const int col = m.csrcol(k);
        if (col < blo || col > bhi) continue;
        const int j = ip[static_cast<std::size_t>(n + col)];
        if (j < ii) {
          insert_lower(j, t, 0);
        } else if (j == ii) {
          uvals[0] = t;
        } else {
          ucols.push_back(j);
          uvals.push_back(t);
        }
      }
      tnorm /= static_cast<float>(k2 - k1 + 1);
      std::vector<int> mcol;
      std::vector<float> mval;
      for (std::size_t h = 0; h < lcols.size(); ++h) {
        const int jrow = lcols[h];
        const float fact = lvals[h] * rpiv[static_cast<std::size_t>(jrow)];
        if (std::fabs(fact) <= droptol) continue;
        const Row& rj = rows[static_cast<std::size_t>(jrow)];
        for (std::size_t k = 0; k < rj.uc.size(); ++k) {
          const float s = fact * rj.uv[k];
          const int j = ip[static_cast<std::size_t>(n) + static_cast<std::size_t>(rj.uc[k])];
          bool found = false;
          for (std::size_t q = 0; q < ucols.size() && !found; ++q)
            if (ucols[q] == j) {
              uvals[q] -= s;
              found = true;
            }
          for (std::size_t q = h + 1; q < lcols.size() && !found; ++q)
            if (lcols[q] == j) {
              lvals[q] -= s;
              found = true;
            }
          if (found) continue;
          if (j >= ii) {
            ucols.push_back(j);
            uvals.push_back(-s);
          } else {
            insert_lower(j, -s, h + 1);
          }
        }
        mcol.push_back(jrow);
        mval.push_back(fact);
      }
      Row& r = rows[static_cast<std::size_t>(ii)];
      const int len = static_cast<int>(mcol.size());
      int keep = std::min(len, fill);
      plain_partial_sort(mval.data(), mcol.data(), len, keep);
      for (int k = 0; k < keep; ++k) {
        r.lv.push_back(mval[static_cast<std::size_t>(k)]);
        r.lc.push_back(ip[static_cast<std::size_t>(mcol[static_cast<std::size_t>(k)])]);
      }
      std::vector<int> uc{ii};
      std::vector<float> uv{uvals[0]};
      for (std::size_t k = 1; k < ucols.size(); ++k)
        if (std::fabs(uvals[k]) > droptol * tnorm) {
          uc.push_back(ucols[k]);
          uv.push_back(uvals[k]);
        }
      const int mu = static_cast<int>(uc.size()) - 1;
      keep = std::min(mu + 1, fill);
      if (mu > 0) plain_partial_sort(uv.data() + 1, uc.data() + 1, mu, keep);
      const float t = uv[0];
      float xmax = std::fabs(t);
      const float xmax0 = xmax;
      int jpos = 0;
      for (int k = 1; k < keep; ++k) {
        const float a = std::fabs(uv[static_cast<std::size_t>(k)]);
        if (a > xmax && permtol * a > xmax0) {
          jpos = k;
          xmax = a;
        }
      }
      if (jpos != 0) {
        uv[0] = uv[static_cast<std::size_t>(jpos)];
        uv[static_cast<std::size_t>(jpos)] = t;
        const int j = uc[static_cast<std::size_t>(jpos)];
        std::swap(ip[static_cast<std::size_t>(ii)], ip[static_cast<std::size_t>(j)]);
        ip[static_cast<std::size_t>(n + ip[static_cast<std::size_t>(ii)])] = ii;
        ip[static_cast<std::size_t>(n + ip[static_cast<std::size_t>(j)])] = j;
        permuted = true;
      }
      for (int k = 1; k < keep; ++k) {
        r.uv.push_back(uv[static_cast<std::size_t>(k)]);
        r.uc.push_back(ip[static_cast<std::size_t>(uc[static_cast<std::size_t>(k)])]);
      }
      float piv = uv[0];
      if (piv == 0.0f) piv = (droptol + 0.0001f) * tnorm;
      if (piv == 0.0f) piv = 1.0f;
      rpiv[static_cast<std::size_t>(ii)] = 1.0f / piv;
    }
  }
  // Columns in the final numbering of the permuted matrix.
  Factors out;
  for (int i = 1; i <= n; ++i) out.val.push_back(std::bit_cast<std::uint32_t>(rpiv[static_cast<std::size_t>(i)]));
  out.val.push_back(0);  // position n + 1 holds nothing
  int p = n + 2;
  out.idx.resize(static_cast<std::size_t>(n) + 1);
  auto column = [&](int col) { return ip[static_cast<std::size_t>(n + col)]; };
  for (int i = 1; i <= n; ++i) {
    const Row& r = rows[static_cast<std::size_t>(i)];
    out.idx[static_cast<std::size_t>(i - 1)] = p;
    for (std::size_t k = 0; k < r.lv.size(); ++k, ++p) {
      out.val.push_back(std::bit_cast<std::uint32_t>(r.lv[k]));
      out.idx.push_back(column(r.lc[k]));
    }
    out.ustart.push_back(p);
    for (std::size_t k = 0; k < r.uv.size(); ++k, ++p) {
      out.val.push_back(std::bit_cast<std::uint32_t>(r.uv[k]));
      out.idx.push_back(column(r.uc[k]));
    }
  }
  out.idx[static_cast<std::size_t>(n)] = p;
  out.perm.assign(ip.begin() + 1, ip.end());
  out.permuted = permuted;
  return out;
}

void expect_same(const Factors& got, const Factors& want) {
  EXPECT_EQ(got.permuted, want.permuted);
  EXPECT_EQ(got.perm, want.perm);
  ASSERT_EQ(got.idx, want.idx);  // positions and columns, row by row in order
  EXPECT_EQ(got.ustart, want.ustart);
  EXPECT_EQ(got.val, want.val);  // reciprocal pivots and kept values, bitwise
}

// Every path of the factorisation gives the plain algorithm's factors:
// rows with a few entries and many drops (a triangle mesh at the default
// settings), long lists of lower entries with fill arriving out of order
// (a wide grid at a large fill), column exchanges, and fixed blocks of a
// transport equation; from the face coefficients (ILU_PREPARE) and from
// the sparse-row copy (ILUTP); rows in order on one thread and pipelined
// or by block on four.
TEST_F(IluPlainRows, FactorsAreThoseOfThePlainRowAlgorithm) {
  struct Case {
    const char* name;
    void (*grid)();
    int fill;
    float droptol;
    int equation;    // 1: one block; 2: fixed blocks of block_rows
    int block_rows;  // 0: one block
    bool exchange;   // strong couplings that want column exchanges
  };
  const std::vector<Case> cases = {
      {"triangles, default settings", [] { make_triangle_grid(14, 9); }, 8, 0.001f, 1, 0, false},
      {"wide grid, long lower lists", [] { make_cartesian_grid(31, 7); }, 40, 0.0f, 1, 0, false},
      {"triangles, column exchanges", [] { make_triangle_grid(14, 9); }, 8, 0.001f, 1, 0, true},
      {"wide grid, exchanges, large fill", [] { make_cartesian_grid(31, 7); }, 30, 0.0001f, 1, 0, true},
      {"triangles, four blocks", [] { make_triangle_grid(14, 9); }, 8, 0.001f, 2, 63, true},
      {"wide grid, three blocks", [] { make_cartesian_grid(31, 7); }, 20, 0.0f, 2, 80, false},
  };
  for (const Case& c : cases) {
    for (int nt : {1, 4}) {
      for (bool from_faces : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(nt) + " threads, " +
                     (from_faces ? "face coefficients" : "sparse-row copy"));
        with_threads(nt, [&] {
          c.grid();
          use_solver(4);
          solver.ILU_FILL = c.fill;
          solver.ILU_DROPTOL = c.droptol;
          solver.ilu.block_rows = c.block_rows;
          solver.ilu.min_block = 1;
          solver.ilu.pipeline = 1;  // pipelined wherever there are threads for it
          solver.equation = c.equation;
          const int n = grid_sizes.NCELLS, nmf = grid_sizes.NMAXFACES;
          Array2<float> a(static_cast<std::size_t>(nmf), static_cast<std::size_t>(n), 0.0f);
          Array1<float> ap(static_cast<std::size_t>(n), 0.0f);
          for (int i = 1; i <= n; ++i) {
            float sum = 0.0f;
            for (int k = 1; k <= grid.ncface(i); ++k) {
              // Unequal, non-symmetric couplings; some cells coupled to a
              // neighbour more strongly than to themselves.
              float v = 0.3f + 0.11f * static_cast<float>((i * 7 + k * 3) % 10);
              if (c.exchange && i % 9 == 4 && k == 2) v = 12.0f;
              a(static_cast<std::size_t>(k), static_cast<std::size_t>(i)) = v;
              sum += v;
            }
            ap(static_cast<std::size_t>(i)) = c.exchange && i % 9 == 4 ? 3.0f : sum + 0.05f;
          }
          Factors got;
          if (from_faces) {
            ASSERT_TRUE(ILU_PREPARE(n, a, ap));
            got = factors_of_solver();
          } else {
            COEF2CSR(a, ap);
            int ierr = -1;
            ILUTP(n, ierr);
            ASSERT_EQ(ierr, 0);
            got = factors_of_solver();
          }
          COEF2CSR(a, ap);
          const int nblocks = c.block_rows > 0 ? (n + c.block_rows - 1) / c.block_rows : 1;
          const Factors want = plain_factors(c.fill, c.droptol, solver.ILU_PERMTOL, nblocks);
          EXPECT_EQ(want.permuted, c.exchange);
          expect_same(got, want);
        });
      }
    }
  }
}

// A first factorisation in place on one thread, whose rows all keep the
// most a row may (2 fill - 1 entries): its storage grows to at most that
// bound, within room set aside once, not past it at the rate of the first
// rows and an eighth more, and holds the plain algorithm's factors.
TEST_F(IluPlainRows, FirstStorageStaysWithinTheFillBound) {
  with_threads(1, [] {
    make_cartesian_grid(60, 40);
    use_solver(4);
    const int fill = 3;
    solver.ILU_FILL = fill;
    solver.ILU_DROPTOL = 0.0f;
    solver.equation = 1;
    const int n = grid_sizes.NCELLS, nmf = grid_sizes.NMAXFACES;
    Array2<float> a(static_cast<std::size_t>(nmf), static_cast<std::size_t>(n), 0.0f);
    Array1<float> ap(static_cast<std::size_t>(n), 0.0f);
    for (int i = 1; i <= n; ++i) {
      for (int k = 1; k <= grid.ncface(i); ++k)
        a(static_cast<std::size_t>(k), static_cast<std::size_t>(i)) = 1.0f + 0.1f * static_cast<float>(k);
      ap(static_cast<std::size_t>(i)) = 6.0f;
    }
    ASSERT_EQ(solver.ilu.iluval.size(), 0u);  // nothing factorised yet
    ASSERT_TRUE(ILU_PREPARE(n, a, ap));
    const std::size_t bound = static_cast<std::size_t>(n) + 1 + static_cast<std::size_t>(n) * (2 * fill - 1);
    const int used = solver.ilu.iluidx(n + 1) - 1;
    EXPECT_GT(used, n + 1 + (2 * fill - 1) * (n - 200));  // nearly every row keeps the most
    EXPECT_LE(solver.ilu.iluval.size(), bound);
    EXPECT_LE(solver.ilu.iluidx.size(), bound);
    // Room for the bound is set aside at the first growth, so the later
    // growths of this factorisation never moved the rows stored before them.
    EXPECT_GE(solver.ilu.iluval.vec().capacity(), bound);
    EXPECT_GE(solver.ilu.iluidx.vec().capacity(), bound);
    const Factors got = factors_of_solver();
    COEF2CSR(a, ap);
    expect_same(got, plain_factors(fill, 0.0f, solver.ILU_PERMTOL, 1));
  });
}

}  // namespace
}  // namespace vrx::test
