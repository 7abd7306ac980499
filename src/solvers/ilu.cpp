// Incomplete LU factorisation of the sparse-row matrix with threshold
// dropping, a fill limit per row and column pivoting, and the triangular
// solves that apply it as the Krylov solvers' preconditioner.
//
// The factors approximate the matrix with its columns permuted. The
// permutation stays with the factors: the matrix keeps the grid's column
// numbering, every factorisation starts from it, and the triangular solve
// returns its result in that numbering.
//
// Each row depends only on rows before it, so the factorisation and both
// triangular sweeps run as pipelines over blocks of rows (row_pipeline.h) and
// give the serial result bitwise. Column exchanges are rare (a kept entry
// more than twice the diagonal): the pipelined pass makes none and notes the
// first row that wants one; the rows from there on are redone in order with
// the exchanges. Rows factorised out of order (several threads) go into fixed
// slots and are then compacted into the modified sparse-row form; rows
// factorised in order on one thread go straight into that form.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/diag.h"
#include "solvers/row_pipeline.h"
#include "solvers/solver_internal.h"
#include "solvers/solver_routines.h"

namespace vrx {

// The working row of one thread of the factorisation.
struct RowWork {
  std::vector<int> ind;   // (n+1) by column: 1 + position of its value in wval, 0 when absent
  // The columns of the L entries (below the diagonal) by ascending column,
  // those already eliminated first; its size is the room of the L values.
  std::vector<int> pend;
  std::vector<int> mcol;  // multipliers, in elimination order
  std::vector<float> mval;
  std::vector<int> ucol;  // the diagonal first, then the U entries in order of arrival
  // The values of the L entries (room for pend.size()), in order of arrival,
  // then those of the U
  // entries (room for ucol.size()): an update finds its value through ind
  // alone, whichever side of the diagonal its column lies.
  std::vector<float> wval;
  // The values of the row being factorised, in the order of its entries,
  // when they are read from the face coefficients.
  std::vector<float> rowv;
};

struct IluWork {
  int n = -1;
  std::vector<RowWork> rows;  // one per thread
  // Row slots: row r (0-based) keeps its L entries, then its U entries, from
  // position r * cap; the factors are compacted into ILU_FACTORS afterwards.
  int cap = 0;
  // Left unset: a slot is read only where its row has written it. Made
  // only when rows are factorised out of order (several threads): rows in
  // order on one thread go straight into the compact factors.
  std::unique_ptr<float[]> sval;
  std::unique_ptr<int[]> scol;
  std::size_t nslots = 0;
  std::vector<int> snl, snu;
  std::vector<long> rstart;  // (n+1) first position of each row in the compact factors
  solver_detail::RowPipeline fact;
  solver_detail::PipelineChooser fact_mode, solve_mode;
};

struct IluSchedule {
  int n = -1;
  // Fixed blocks of the factors (1: the whole matrix is one block); block b
  // holds the rows block_lo(n, nblocks, b) .. block_lo(n, nblocks, b+1)-1.
  int nblocks = 1;
  // The columns of the factors as offsets from their rows (off[p-1] for
  // position p), which the triangular solves read in place of the 4-byte
  // columns where every offset fits in 2 bytes (has_off).
  std::vector<std::int16_t> off;
  bool has_off = false;
  // For each row, in the order of its sweep, the latest row of an earlier
  // block it needs (-1: none). Found at the first solve that may run a
  // pipeline (needs_known), as one thread never does.
  std::vector<int> fneed, bneed;
  bool fpipe = false, bpipe = false;
  bool needs_known = false;
  solver_detail::RowPipeline fwd, bwd;
};

namespace {

using solver_detail::PipelineWaiter;
using solver_detail::RowPipeline;

// Number of fixed blocks of the factors of a matrix of order n (1 for a
// single block). Only the diagonally dominant transport equations (momentum,
// sediment, salinity) are factorised in blocks: their solves converge as
// fast with the couplings between blocks left out, while the pressure
// correction, whose errors span the whole domain, needs about twice the
// iterations with them left out.
int block_count(int n) {
  const int block_rows = solver.ilu.block_rows;
  if (solver.equation < 2 || solver.equation > 5) return 1;
  if (block_rows <= 0 || n <= block_rows) return 1;
  return static_cast<int>((static_cast<long>(n) + block_rows - 1) / block_rows);
}

// First row (0-based) of block b of nb nearly equal blocks of n rows.
inline int block_lo(int n, int nb, int b) {
  return static_cast<int>(static_cast<long>(n) * b / nb);
}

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


}  // namespace

namespace {

// Selection of the ncut entries of largest magnitude of a(0..n-1), ind
// moved with them: a(ncut-1) ends in its place in the order of magnitudes,
// the larger before it, the others after it. Each pass moves the entries
// larger than the pass's first entry to the front in their order of
// arrival and puts the first entry behind them, until it lands at ncut-1.
// Both the factors' order and the triangular solves' sums follow the order
// this leaves, so every form here leaves the same one: two entries are
// exchanged only when the second is strictly larger, and the passes move
// entries without branching on the comparisons (the rows hold a few
// entries, whose comparisons a branch would mostly guess wrong).
inline void partial_sort_of(float* a, int* ind, int n, int ncut) {
  if (ncut < 1 || ncut > n || n < 2) return;  // one entry is in its place
  if (n == 2) {
    // Either cut: the pair is exchanged when the second is the larger.
    if (std::fabs(a[1]) > std::fabs(a[0])) {
      std::swap(a[0], a[1]);
      std::swap(ind[0], ind[1]);
    }
    return;
  }
  const int cut = ncut - 1;
  int first = 0, last = n - 1;
  for (;;) {
    int mid = first;
    const float key = std::fabs(a[mid]);
    for (int j = first + 1; j <= last; ++j) {
      const float aj = a[j];
      const int ij = ind[j];
      const int gt = std::fabs(aj) > key;
      mid += gt;
      const float am = a[mid];
      const int im = ind[mid];
      // Exchanged when larger; else both stay (mid < j then).
      a[j] = gt ? am : aj;
      ind[j] = gt ? im : ij;
      a[mid] = gt ? aj : am;
      ind[mid] = gt ? ij : im;
    }
    std::swap(a[mid], a[first]);
    std::swap(ind[mid], ind[first]);
    if (mid == cut) return;
    if (mid > cut)
      last = mid - 1;
    else
      first = mid + 1;
  }
}

}  // namespace

void ILU_PARTIAL_SORT(float* a, int* ind, int n, int ncut) { partial_sort_of(a, ind, n, ncut); }

namespace {

// Doubles a working list (only while the first factorisations find longer
// rows); kept out of line so that the row loops stay tight.
template <class T>
[[gnu::noinline]] void grow(std::vector<int>& col, std::vector<T>& val) {
  col.resize(2 * col.size() + 16);
  val.resize(col.size());
}

// Doubles the room of the L list of a working row whose U list holds lenu
// entries: the U values move up behind it, their places in ind with them.
[[gnu::noinline]] void grow_l(RowWork& rw, int lenu) {
  const std::size_t lcap = rw.pend.size(), ucap = rw.ucol.size();
  const std::size_t lcap2 = 2 * lcap + 16;
  rw.pend.resize(lcap2);
  rw.wval.resize(lcap2 + ucap);
  const auto u0 = rw.wval.begin() + static_cast<std::ptrdiff_t>(lcap);
  std::copy_backward(u0, u0 + lenu, rw.wval.begin() + static_cast<std::ptrdiff_t>(lcap2) + lenu);
  const int shift = static_cast<int>(lcap2 - lcap);
  for (int k = 0; k < lenu; ++k) rw.ind[static_cast<std::size_t>(rw.ucol[k])] += shift;
}

// Doubles the room of the U list of a working row.
[[gnu::noinline]] void grow_u(RowWork& rw) {
  rw.ucol.resize(2 * rw.ucol.size() + 16);
  rw.wval.resize(rw.pend.size() + rw.ucol.size());
}

IluWork& ilu_work(int n, int fill) {
  ILU_FACTORS& f = solver.ilu;
  if (!f.work) f.work = std::make_shared<IluWork>();
  IluWork& wk = *f.work;
  const int nt = std::max(1, omp_get_max_threads());
  if (wk.n != n || static_cast<int>(wk.rows.size()) < nt) {
    wk.rows.resize(static_cast<std::size_t>(nt));
    for (RowWork& rw : wk.rows) {
      rw.ind.assign(static_cast<std::size_t>(n) + 1, 0);
      for (auto* v : {&rw.pend, &rw.mcol, &rw.ucol}) v->assign(64, 0);
      rw.mval.assign(64, 0.0f);
      rw.wval.assign(128, 0.0f);
    }
  }
  const int cap = 2 * fill - 1;
  const auto un = static_cast<std::size_t>(n);
  if (wk.n != n || wk.cap != cap) {
    wk.snl.assign(un, 0);
    wk.snu.assign(un, 0);
    wk.rstart.assign(un + 1, 0);
  }
  wk.n = n;
  wk.cap = cap;
  return wk;
}

// The row slots of the factorisation's work data, for rows factorised out
// of order.
void ensure_slots(IluWork& wk) {
  const std::size_t need = static_cast<std::size_t>(wk.n) * static_cast<std::size_t>(wk.cap);
  if (wk.nslots != need) {
    wk.sval.reset(new float[need]);
    wk.scol.reset(new int[need]);
    wk.nslots = need;
  }
}

// The face coefficients and diagonal of the matrix with the face lists of
// its sparse-row pattern: the rows' values read where they lie, without the
// copy into the sparse-row values first.
struct FaceSource {
  const float* a;  // acoef: face k of row i at a[i * na + k - 1]
  std::size_t na;
  const float* d;  // ap
  const int* nlow;
  const int* nupp;
  const int* lowface;  // face of the q-th lower entry of row i at lowface[i * nmf + q]
  const int* upface;
  std::size_t nmf;
};

// The values of row i (0-based) in the order of its sparse-row entries,
// into v: those of its lower faces, the diagonal, those of its upper faces,
// each entry as the sparse-row copy has it.
inline void gather_row(const FaceSource& s, int i, float* v) {
  const float* ai = s.a + static_cast<std::size_t>(i) * s.na;
  const int* lf = s.lowface + static_cast<std::size_t>(i) * s.nmf;
  const int* uf = s.upface + static_cast<std::size_t>(i) * s.nmf;
  const int nl = s.nlow[i], nu = s.nupp[i];
  for (int q = 0; q < nl; ++q) v[q] = -ai[lf[q] - 1];
  v[nl] = s.d[i];
  for (int q = 0; q < nu; ++q) v[nl + 1 + q] = -ai[uf[q] - 1];
}

// Everything one row of the factorisation reads.
struct RowContext {
  int n, fill;
  float droptol, permtol;
  const int* cstart;  // csrstart, 0-based pointer to 1-based positions
  const int* ccol;
  const float* cval;
  IluWork* wk;
  float* rpiv;  // iluval(1..n): reciprocal pivots (rows into slots)
  int* iperm;   // 2n, 1-based values
  ILU_FACTORS* f;  // rows written in place: the factors they go to
  IluSchedule* sc;  // and their schedule, whose column offsets they write
  int* wide;        // set when an offset does not fit in 2 bytes
  const FaceSource* faces;  // the rows' values from there, else from cval
};

// Makes room in the factors of order n for positions up to `need`
// (1-based), asked for by the row after the first `rows` rows, which were
// stored in order up to position `used`. No row keeps more than 2 fill - 1
// entries, which bounds the room any factorisation needs. While few rows
// are stored, room for twice the entries they hold or for 1024 rows at the
// most a row keeps, whichever is more; once a good many rows tell the rate,
// room for all rows at that rate and an eighth more. Never more than the
// bound: the arrays are zero-filled as they grow, so room that cannot be
// used costs time and memory. The arrays grow a few times in a
// factorisation, not at every row. Their capacity is reserved at the bound
// at the first growth: the address space costs nothing until a growth
// fills it, and no later growth moves what the rows stored before it (on a
// large grid each move copied and touched again most of the factors).
[[gnu::noinline]] void grow_factors(ILU_FACTORS& f, IluSchedule& sc, std::size_t need, int n,
                                   int fill, int rows, std::size_t used) {
  auto& v = f.iluval.vec();
  auto& x = f.iluidx.vec();
  const std::size_t base = static_cast<std::size_t>(n) + 1;
  const std::size_t row_most = 2 * static_cast<std::size_t>(fill) - 1;
  const std::size_t bound = base + static_cast<std::size_t>(n) * row_most;
  const std::size_t held = used > base ? used - base : 0;
  std::size_t want = base + 2 * std::max(held, 1024 * row_most);
  if (rows >= 1024 && held > 0) {
    const double per_row = static_cast<double>(held) / rows;
    want = std::max(want, base + static_cast<std::size_t>(1.125 * per_row * n));
  }
  want = std::max(need, std::min(want, bound));
  const std::size_t room = std::max(want, bound);
  auto enlarge = [want, room](auto& a) {
    if (a.size() >= want) return;
    if (a.capacity() < want) a.reserve(room);
    a.resize(want);
  };
  enlarge(v);
  enlarge(x);
  enlarge(sc.off);
}

// What factor_row did.
enum class RowResult { kDone, kExchange, kAbandoned };

// Factorises row ii (1-based) into its slot, or with kInPlace straight
// into the compact factors after the row stored last (rows in order on one
// thread; the rows it reads are found there). kPerm: column exchanges are
// made and columns mapped through iperm; otherwise iperm is the identity and
// a wanted exchange is only reported (kExchange). `ready(jrow)` returns true
// once row jrow of the factors is final, false when the pipeline is
// abandoned: the row then stops with its working row cleared and nothing
// stored (kAbandoned).
//
// Only the columns blo..bhi (1-based, before any column exchange) of the row
// take part: those of the row's own block of the factors.
template <bool kPerm, bool kInPlace = false, class Ready>
RowResult factor_row(int ii, const RowContext& c, RowWork& rw, Ready&& ready, int blo, int bhi) {
  const int n = c.n;
  auto ip = [&](int j) -> int& { return c.iperm[j - 1]; };
  const int k1 = c.cstart[ii - 1], k2 = c.cstart[ii] - 1;

  // The working lists as raw arrays with their room; the view is renewed
  // whenever a list grows.
  int *pend, *ucol, *mcol;
  float *lval, *uval, *mval;
  int lcap, ucap, mcap;
  // The L values from wval[0], the U values from wval[lcap]. Inlined, so
  // that the views stay in registers through the row's loops.
  auto view = [&]() __attribute__((always_inline)) {
    pend = rw.pend.data();
    lcap = static_cast<int>(rw.pend.size());
    ucol = rw.ucol.data();
    ucap = static_cast<int>(rw.ucol.size());
    lval = rw.wval.data();
    uval = lval + lcap;
    mcol = rw.mcol.data();
    mval = rw.mval.data();
    mcap = static_cast<int>(rw.mcol.size());
  };
  view();

  // Scatter the row into the working row, summing the magnitudes of all its
  // entries in their order on the way. Every L entry has its column in the
  // pending list at once (so lenl counts both).
  int* ind = rw.ind.data();
  int lenl = 0, lenu = 1;
  ucol[0] = ii;
  uval[0] = 0.0f;
  ind[ii] = lcap + 1;
  float tnorm = 0.0f;
  const float* cv = c.cval + (k1 - 1);  // cv[k - k1]: the value of position k
  if (c.faces) {
    gather_row(*c.faces, ii - 1, rw.rowv.data());
    cv = rw.rowv.data();
  }
  for (int k = k1; k <= k2; ++k) {
    const float t = cv[k - k1];
    tnorm += std::fabs(t);
    const int col = c.ccol[k - 1];
    if (col < blo || col > bhi) continue;  // a coupling to another block
    const int j = kPerm ? ip(n + col) : col;
    if (j < ii) {
      if (lenl >= lcap) [[unlikely]] {
        grow_l(rw, lenu);
        view();
      }
      lval[lenl] = t;
      ind[j] = lenl + 1;
      int q = lenl;
      while (q > 0 && pend[q - 1] > j) {
        pend[q] = pend[q - 1];
        --q;
      }
      pend[q] = j;
      ++lenl;
    } else if (j == ii) {
      uval[0] = t;
    } else {
      if (lenu >= ucap) [[unlikely]] {
        grow_u(rw);
        view();
      }
      ucol[lenu] = j;
      uval[lenu] = t;
      ind[j] = lcap + lenu + 1;
      ++lenu;
    }
  }
  tnorm /= static_cast<float>(k2 - k1 + 1);

  // Eliminate the lower entries in ascending column order; fill below the
  // diagonal joins the pending list in its place.
  IluWork& wk = *c.wk;
  const int cap = wk.cap;
  // Earlier rows: U part of row jrow at sval/scol + ubase(jrow), nu(jrow)
  // entries; in place, the factors themselves (0-based from position 1).
  const float* sval;
  const int* scol;
  const int* snl = wk.snl.data();
  const int* snu = wk.snu.data();
  const int* fidx = nullptr;
  const int* fus = nullptr;
  float* rpiv = c.rpiv;
  if constexpr (kInPlace) {
    rpiv = c.f->iluval.data();
    sval = rpiv;
    fidx = c.f->iluidx.data();
    fus = c.f->iluustart.data();
    scol = fidx;
  } else {
    sval = wk.sval.get();
    scol = wk.scol.get();
  }
  const float droptol = c.droptol;
  int len = 0;
  for (int h = 0; h < lenl; ++h) {
    const int jrow = pend[h];
    const int q = ind[jrow] - 1;
    ind[jrow] = 0;
    if (!ready(jrow)) {
      for (int k = h + 1; k < lenl; ++k) ind[pend[k]] = 0;
      for (int k = 0; k < lenu; ++k) ind[ucol[k]] = 0;
      return RowResult::kAbandoned;
    }
    const float fact = lval[q] * rpiv[jrow - 1];
    if (std::fabs(fact) <= droptol) continue;
    std::size_t base;
    int nu;
    if constexpr (kInPlace) {
      base = static_cast<std::size_t>(fus[jrow - 1] - 1);
      nu = fidx[jrow] - fus[jrow - 1];
    } else {
      base = static_cast<std::size_t>(jrow - 1) * cap + static_cast<std::size_t>(snl[jrow - 1]);
      nu = snu[jrow - 1];
    }
    const float* uv = sval + base;
    const int* uc = scol + base;
    // Room for every update to add a U entry, so that a hit and an added U
    // entry take the same path.
    while (lenu + nu > ucap) [[unlikely]] {
      grow_u(rw);
      view();
    }
    for (int k = 0; k < nu; ++k) {
      const float s = fact * uv[k];
      const int j = kPerm ? ip(n + uc[k]) : uc[k];
      const int qq = ind[j];
      const int add = qq == 0;
      // A new L entry: absent and left of the diagonal (j - ii < 0), as one
      // condition, the one branch of an update.
      const int add_l = add & static_cast<int>(static_cast<unsigned>(j - ii) >> 31);
      if (!add_l) {
        // An L or a U value updated, or a new U entry: one path without a
        // branch on which (the two come about about equally often, so that
        // a branch would often be guessed wrong). A new entry takes the slot
        // behind the U list, whose column is written in any case; its value
        // is -s, an update's v - s, picked by their bits.
        const int q = qq - 1 + (-add & (lcap + lenu + 1 - qq));
        const float v = lval[q];
        const std::uint32_t m = 0u - static_cast<std::uint32_t>(add);
        const std::uint32_t r =
            (std::bit_cast<std::uint32_t>(-s) & m) | (std::bit_cast<std::uint32_t>(v - s) & ~m);
        lval[q] = std::bit_cast<float>(r);
        ucol[lenu] = j;
        ind[j] = q + 1;
        lenu += add;
      } else {
        if (lenl >= lcap) [[unlikely]] {
          grow_l(rw, lenu);
          view();
        }
        ind[j] = lenl + 1;
        lval[lenl] = -s;
        int p = lenl;
        while (p > h + 1 && pend[p - 1] > j) {
          pend[p] = pend[p - 1];
          --p;
        }
        pend[p] = j;
        ++lenl;
      }
    }
    if (len >= mcap) [[unlikely]] {
      grow(rw.mcol, rw.mval);
      view();
    }
    mcol[len] = jrow;
    mval[len] = fact;
    ++len;
  }
  for (int k = 0; k < lenu; ++k) ind[ucol[k]] = 0;
  // Store the largest multipliers of L.
  const int r = ii - 1;
  int keep = std::min(len, c.fill);
  // (A list of one entry or none is in its order already: most rows of a
  // sparse matrix hold so few that the call is left out.)
  if (len > 1) partial_sort_of(mval, mcol, len, keep);
  float* sv;
  int* sc;
  int* fidx_out = nullptr;
  int pu = 0;  // in place: 1-based position of the row's first U entry
  // In place: the columns' offsets from the row, for the triangular solves
  // (valid without column exchanges; redone after any).
  std::int16_t* so = nullptr;
  int wide = 0;
  // In a matrix of order up to 32768 every offset fits.
  const bool may_be_wide = n > 32768;
  auto set_off = [&](int k, int col) {
    const int d = col - ii;
    so[k] = static_cast<std::int16_t>(d);
    if (may_be_wide) wide |= static_cast<unsigned>(d - INT16_MIN) > 65535u;
  };
  if constexpr (kInPlace) {
    // The row starts where the row before it ended; room for its L part and
    // the most U entries it may keep.
    ILU_FACTORS& f = *c.f;
    const int p0 = r == 0 ? n + 2 : f.iluidx.data()[r];
    const std::size_t need = static_cast<std::size_t>(p0 - 1 + keep + c.fill - 1);
    if (need > f.iluval.size() || need > c.sc->off.size()) [[unlikely]]
      grow_factors(f, *c.sc, need, n, c.fill, r, static_cast<std::size_t>(p0 - 1));
    rpiv = f.iluval.data();
    fidx_out = f.iluidx.data();
    fidx_out[r] = p0;
    sv = rpiv + (p0 - 1);
    sc = fidx_out + (p0 - 1);
    so = c.sc->off.data() + (p0 - 1);
    pu = p0 + keep;
    f.iluustart.data()[r] = pu;
  } else {
    sv = wk.sval.get() + static_cast<std::size_t>(r) * cap;
    sc = wk.scol.get() + static_cast<std::size_t>(r) * cap;
    wk.snl[r] = keep;
  }
  for (int k = 0; k < keep; ++k) {
    sv[k] = mval[k];
    sc[k] = kPerm ? ip(mcol[k]) : mcol[k];
    if constexpr (kInPlace) set_off(k, sc[k]);
  }
  sv += keep;
  sc += keep;
  if constexpr (kInPlace) so += keep;

  // Drop small U entries, keep the largest fill-1.
  int mu = 0;
  const float utol = droptol * tnorm;
  for (int k = 1; k <= lenu - 1; ++k) {
    if (std::fabs(uval[k]) > utol) {
      ++mu;
      uval[mu] = uval[k];
      ucol[mu] = ucol[k];
    }
  }
  keep = std::min(mu + 1, c.fill);
  if (mu > 1) partial_sort_of(uval + 1, ucol + 1, mu, keep);

  // Pivot: a kept U entry more than 1/permtol times the diagonal takes its place.
  const float t = uval[0];
  float xmax = std::fabs(t);
  const float xmax0 = xmax;
  int jpos = 0;
  for (int k = 1; k <= keep - 1; ++k) {
    if (std::fabs(uval[k]) > xmax && c.permtol * std::fabs(uval[k]) > xmax0) {
      jpos = k;
      xmax = std::fabs(uval[k]);
    }
  }
  if (kPerm && jpos != 0) {
    uval[0] = uval[jpos];
    uval[jpos] = t;
    const int j = ucol[jpos];
    std::swap(ip(ii), ip(j));
    ip(n + ip(ii)) = ii;
    ip(n + ip(j)) = j;
  }
  for (int k = 1; k <= keep - 1; ++k) {
    sv[k - 1] = uval[k];
    sc[k - 1] = kPerm ? ip(ucol[k]) : ucol[k];
    if constexpr (kInPlace) set_off(k - 1, sc[k - 1]);
  }
  if constexpr (kInPlace) {
    fidx_out[r + 1] = pu + std::max(keep - 1, 0);
    *c.wide |= wide;
  } else {
    wk.snu[r] = std::max(keep - 1, 0);
  }
  float piv = uval[0];
  if (piv == 0.0f) piv = (c.droptol + 0.0001f) * tnorm;
  if (piv == 0.0f) piv = 1.0f;  // an all-zero row: keep the factor finite
  rpiv[r] = 1.0f / piv;
  return jpos != 0 ? RowResult::kExchange : RowResult::kDone;
}

// The schedule of the factors of ILU_FACTORS, made when missing.
IluSchedule& schedule_of(ILU_FACTORS& f) {
  if (!f.schedule) f.schedule = std::make_shared<IluSchedule>();
  return *f.schedule;
}

// Moves the row slots into the compact factors (from_slots; else the rows
// are there already, with the columns' offsets), renumbers the columns
// through the final permutation, and sizes the pipelines of the triangular
// solves. wide_in_place (rows in place): some offset they wrote does not
// fit in 2 bytes.
void compact_factors(int n, IluWork& wk, bool permuted, int nblocks, bool from_slots = true,
                     bool wide_in_place = false) {
  ILU_FACTORS& f = solver.ilu;
  IluSchedule& sc = schedule_of(f);
  sc.n = n;
  sc.nblocks = nblocks;
  sc.needs_known = false;
  const CSR_MATRIX& m = solver.csr;
  const int bf = std::max(m.bw_lower, f.min_block), bb = std::max(m.bw_upper, f.min_block);
  sc.fwd.setup(n, bf);
  sc.bwd.setup(n, bb);
  if (!from_slots && !permuted) {
    sc.has_off = !wide_in_place;
    return;
  }
  const int cap = wk.cap;
  const int nt = n >= kParallelMinCells ? std::max(1, omp_get_max_threads()) : 1;
  long total;
  long* rs = nullptr;
  const int* snl = wk.snl.data();
  const int* snu = wk.snu.data();
  if (from_slots) {
    // Positions: a prefix sum of the row lengths, by thread chunks.
    std::vector<long> part(static_cast<std::size_t>(nt) + 1, 0);
    rs = wk.rstart.data();
    PARALLEL_REGION_OF(nt, [&] {
      const int t = omp_get_thread_num(), tn = omp_get_num_threads();
      const int lo = static_cast<int>(static_cast<long>(n) * t / tn);
      const int hi = static_cast<int>(static_cast<long>(n) * (t + 1) / tn);
      long sum = 0;
      for (int r = lo; r < hi; ++r) sum += snl[r] + snu[r];
      part[static_cast<std::size_t>(t) + 1] = sum;
#pragma omp barrier
#pragma omp single
      for (int k = 1; k <= tn; ++k) part[k] += part[k - 1];
      long pos = part[t];
      for (int r = lo; r < hi; ++r) {
        rs[r] = pos;
        pos += snl[r] + snu[r];
      }
    });
    total = part[static_cast<std::size_t>(nt)];
    rs[n] = total;
  } else {
    total = f.iluidx.data()[n] - (n + 2);
  }
  const std::size_t need = static_cast<std::size_t>(n) + 1 + static_cast<std::size_t>(total);
  if (f.iluval.size() < need) {
    f.iluval.vec().resize(need);
    f.iluidx.vec().resize(need);
  }
  float* val = f.iluval.data();  // val[p-1] is iluval(p)
  int* idx = f.iluidx.data();
  int* us = f.iluustart.data();
  const int* ip = f.iperm.data();
  const float* sval = wk.sval.get();
  const int* scol = wk.scol.get();
  if (sc.off.size() < need) sc.off.resize(need);
  std::int16_t* off = sc.off.data();
  int wide = 0;
  PARALLEL_REGION(n >= kParallelMinCells, [&] {
#pragma omp for schedule(static) reduction(| : wide)
    for (int r = 0; r < n; ++r) {
      long p0;  // 1-based position of the row's first entry
      int len;
      const float* sv = nullptr;
      const int* src;
      if (from_slots) {
        p0 = n + 2 + rs[r];
        len = snl[r] + snu[r];
        idx[r] = static_cast<int>(p0);
        us[r] = static_cast<int>(p0 + snl[r]);
        sv = sval + static_cast<std::size_t>(r) * cap;
        src = scol + static_cast<std::size_t>(r) * cap;
      } else {
        p0 = idx[r];
        len = idx[r + 1] - idx[r];
        src = idx + (p0 - 1);
      }
      for (int k = 0; k < len; ++k) {
        const int col = permuted ? ip[n + src[k] - 1] : src[k];
        if (from_slots) val[p0 + k - 1] = sv[k];
        idx[p0 + k - 1] = col;
        const int d0 = col - 1 - r;
        off[p0 + k - 1] = static_cast<std::int16_t>(d0);
        wide |= d0 < INT16_MIN || d0 > INT16_MAX;
      }
    }
  });
  idx[n] = static_cast<int>(n + 2 + total);
  sc.has_off = !wide;
}

// The rows of earlier blocks each row of the pipelined triangular sweeps
// needs, from the factors of ILU_FACTORS. A factor reaching beyond the
// block before its own (possible after column exchanges) is solved
// serially.
void find_needs(int n, IluSchedule& sc) {
  const ILU_FACTORS& f = solver.ilu;
  if (sc.fneed.size() != static_cast<std::size_t>(n)) {
    sc.fneed.assign(static_cast<std::size_t>(n), -1);
    sc.bneed.assign(static_cast<std::size_t>(n), -1);
  }
  const int* idx = f.iluidx.data();
  const int* us = f.iluustart.data();
  const int bf = sc.fwd.block, bb = sc.bwd.block;
  int* fneed = sc.fneed.data();
  int* bneed = sc.bneed.data();
  int fbad = 0, bbad = 0;
  PARALLEL_REGION(n >= kParallelMinCells, [&] {
#pragma omp for schedule(static) reduction(| : fbad, bbad)
    for (int r = 0; r < n; ++r) {
      const int flo = (r / bf) * bf;
      const int o = n - 1 - r, blo = (o / bb) * bb;
      int fn = -1, bn = -1;
      for (int p = idx[r]; p < us[r]; ++p) {
        const int d = idx[p - 1] - 1;  // forward order index of the row needed
        if (d < flo) {
          fn = std::max(fn, d);
          fbad |= d < flo - bf;
        }
      }
      for (int p = us[r]; p < idx[r + 1]; ++p) {
        const int d = n - idx[p - 1];  // backward order index of the row needed
        if (d < blo) {
          bn = std::max(bn, d);
          bbad |= d < blo - bb;
        }
      }
      fneed[r] = fn;
      bneed[o] = bn;
    }
  });
  sc.fpipe = !fbad && sc.nblocks == 1;
  sc.bpipe = !bbad && sc.nblocks == 1;
  sc.needs_known = true;
}

// The factors in ILU_FACTORS are about to be overwritten: those of an
// equation kept there are lost.
void forget_owner() {
  if (solver.ilu_owner >= 1)
    solver.ilu_kept[static_cast<std::size_t>(solver.ilu_owner)].valid = false;
  solver.ilu_owner = 0;
}

void ilutp(int n, int& ierr, int fill, const FaceSource* faces = nullptr);

}  // namespace

void ILUTP(int n, int& ierr) {
  forget_owner();
  ilutp(n, ierr, std::max(1, solver.ILU_FILL));
}

namespace {

// Factorises the matrix of the sparse-row copy, with its values from faces
// where given.
void ilutp(int n, int& ierr, int fill, const FaceSource* faces) {
  ierr = 0;
  ++solver.factorisations;
  ILU_FACTORS& f = solver.ilu;
  const CSR_MATRIX& m = solver.csr;
  const auto un = static_cast<std::size_t>(n);
  if (f.iluval.size() < un + 1) {
    f.iluval.assign(un + 1, 0.0f);
    f.iluidx.assign(un + 1, 0);
  }
  if (f.iluustart.size() != un) f.iluustart.assign(un, 0);
  if (f.iperm.size() != 2 * un) f.iperm.assign(2 * un, 0);
  if (f.xtmp.size() != un) f.xtmp.assign(un, 0.0f);
  IluWork& wk = ilu_work(n, fill);
  int* iperm = f.iperm.data();
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (int j = 0; j < n; ++j) iperm[j] = j + 1;
#pragma omp for schedule(static)
    for (int j = 0; j < n; ++j) iperm[n + j] = j + 1;
  });
  f.permuted = false;
  if (n == 0) {
    f.iluidx(1) = 2;
    if (f.schedule) {
      f.schedule->fpipe = f.schedule->bpipe = false;
      f.schedule->needs_known = true;
      f.schedule->nblocks = 1;
      f.schedule->has_off = false;
    }
    return;
  }

  int wide = 0;  // rows in place: some column offset does not fit in 2 bytes
  const RowContext c{n,
                     fill,
                     solver.ILU_DROPTOL,
                     solver.ILU_PERMTOL,
                     m.csrstart.data(),
                     m.csrcol.data(),
                     m.csrval.data(),
                     &wk,
                     f.iluval.data(),
                     iperm,
                     &f,
                     &schedule_of(f),
                     &wide,
                     faces};
  if (faces)
    for (RowWork& rw : wk.rows)
      if (rw.rowv.size() < faces->nmf + 1) rw.rowv.assign(faces->nmf + 1, 0.0f);
  auto serial_ready = [](int) { return true; };
  // Fixed blocks: each block factorised by one thread, in row order with
  // its column exchanges (which stay within the block).
  const int nblocks = block_count(n);
  if (nblocks > 1 && omp_get_max_threads() == 1) {
    // One thread: the blocks one after the other, in place.
    bool permuted = false;
    for (int b = 0; b < nblocks; ++b) {
      const int lo = block_lo(n, nblocks, b), hi = block_lo(n, nblocks, b + 1);
      for (int ii = lo + 1; ii <= hi; ++ii)
        permuted |= factor_row<true, true>(ii, c, wk.rows[0], serial_ready, lo + 1, hi) ==
                    RowResult::kExchange;
    }
    compact_factors(n, wk, permuted, nblocks, false, wide != 0);
    f.permuted = permuted;
    return;
  }
  if (nblocks > 1) {
    ensure_slots(wk);
    int permuted = 0;
    PARALLEL_REGION(true, [&] {
#pragma omp for schedule(dynamic, 1) reduction(| : permuted)
      for (int b = 0; b < nblocks; ++b) {
        RowWork& rw = wk.rows[static_cast<std::size_t>(omp_get_thread_num())];
        const int lo = block_lo(n, nblocks, b), hi = block_lo(n, nblocks, b + 1);
        for (int ii = lo + 1; ii <= hi; ++ii)
          permuted |= factor_row<true>(ii, c, rw, serial_ready, lo + 1, hi) == RowResult::kExchange;
      }
    });
    compact_factors(n, wk, permuted != 0, nblocks);
    f.permuted = permuted != 0;
    return;
  }

  // One block. First pass without column exchanges, pipelined over the
  // threads; the first row that wants an exchange is remembered.
  RowPipeline& pipe = wk.fact;
  pipe.setup(n, std::max(m.bw_lower, f.min_block));
  std::atomic<int> first_exchange{n + 1};
  auto note_exchange = [&](int ii) {
    int cur = first_exchange.load(std::memory_order_relaxed);
    while (ii < cur && !first_exchange.compare_exchange_weak(cur, ii)) {
    }
  };
  const int nt = omp_get_max_threads();
  const bool pipelined = pipe.worthwhile(nt) && wk.fact_mode.use_pipeline(f.pipeline);
  const double t0 = solver_detail::wall_seconds();
  if (!pipelined) {
    // The rows in order on this thread, in place; from the first row that
    // wants a column exchange on, again with the exchanges.
    int r0 = n + 1;
    for (int ii = 1; ii <= n; ++ii) {
      if (factor_row<false, true>(ii, c, wk.rows[0], serial_ready, 1, n) == RowResult::kExchange) {
        r0 = ii;
        break;
      }
    }
    bool permuted = false;
    for (int ii = r0; ii <= n; ++ii)
      permuted |= factor_row<true, true>(ii, c, wk.rows[0], serial_ready, 1, n) ==
                  RowResult::kExchange;
    if (pipe.worthwhile(nt)) wk.fact_mode.record(false, solver_detail::wall_seconds() - t0);
    compact_factors(n, wk, permuted, 1, false, wide != 0);
    f.permuted = permuted;
    return;
  }
  ensure_slots(wk);
  auto serial_row = [&](int o) {
    if (factor_row<false>(o + 1, c, wk.rows[0], serial_ready, 1, n) == RowResult::kExchange)
      note_exchange(o + 1);
  };
  const int blk = pipe.block;
  const bool whole = solver_detail::pipeline_run(pipe, 1, [&](int o, PipelineWaiter& waiter, int t) {
    const int lo = (o / blk) * blk;
    auto ready = [&](int jrow) { return jrow - 1 >= lo || waiter.wait_for(jrow - 1); };
    const RowResult res =
        factor_row<false>(o + 1, c, wk.rows[static_cast<std::size_t>(t)], ready, 1, n);
    if (res == RowResult::kExchange) note_exchange(o + 1);
    return res != RowResult::kAbandoned;
  });
  if (!whole) solver_detail::pipeline_finish(pipe, serial_row);
  // From the first exchange on, the rows are redone in order with the
  // exchanges made: rows before it never saw one, as in the serial loop.
  const int r0 = first_exchange.load();
  bool permuted = false;
  if (r0 <= n) {
    for (int ii = r0; ii <= n; ++ii)
      permuted |= factor_row<true>(ii, c, wk.rows[0], serial_ready, 1, n) == RowResult::kExchange;
  }
  wk.fact_mode.record(true, solver_detail::wall_seconds() - t0);
  compact_factors(n, wk, permuted, 1);
  f.permuted = permuted;
}

// Exchanges the factors of ILU_FACTORS with those kept in k.
void exchange(ILU_FACTORS& f, ILU_KEPT& k) {
  std::swap(f.iluval, k.iluval);
  std::swap(f.iluidx, k.iluidx);
  std::swap(f.iluustart, k.iluustart);
  std::swap(f.iperm, k.iperm);
  std::swap(f.permuted, k.permuted);
  std::swap(f.schedule, k.schedule);
}

// The largest change of a row of the matrix, given by its face
// coefficients acoef and its diagonal ap, from the kept ones, relative to
// the sum of the row's magnitudes, is at most tol. An exact answer, the
// same on any number of threads. The rows are looked at in spans, and the
// first span with a far row ends the search: on one thread short spans, so
// that a matrix that moved away is found after a few rows.
bool rows_close(const Array2<float>& acoef, const Array1<float>& ap, const ILU_KEPT& k,
                float tol) {
  const auto g = solver_detail::grid_view();
  const float* a = acoef.data();
  const float* d = ap.data();
  const float* ka = k.acoef.data();
  const float* kd = k.ap.data();
  // Whether a row of lo..hi is far. With the grid's face slots fixed at
  // kNmf, every row runs over all of them, a missing face adding an exact
  // zero (a sum of magnitudes plus +0 is that sum): a loop of fixed shape
  // over the rows, with each row's sums in the order of its faces. Where
  // every cell has all kNmf faces (kFull) no face is missing.
  auto far_in = [&]<int kNmf, bool kFull>(int lo, int hi) {
    int far = 0;
    PARALLEL_REGION(hi - lo >= kParallelMinCells, [&] {
      if constexpr (kNmf > 0) {
#pragma omp for schedule(static) reduction(| : far)
        for (int i = lo; i < hi; ++i) {
          const long o = static_cast<long>(i) * kNmf;
          const int nf = kFull ? kNmf : g.nf[i];
          float dv = std::fabs(d[i] - kd[i]);
          float sv = std::fabs(d[i]);
          for (int q = 0; q < kNmf; ++q) {
            dv += q < nf ? std::fabs(a[o + q] - ka[o + q]) : 0.0f;
            sv += q < nf ? std::fabs(a[o + q]) : 0.0f;
          }
          far |= !(dv <= tol * sv);  // a NaN is far
        }
      } else {
#pragma omp for schedule(static) reduction(| : far)
        for (int i = lo; i < hi; ++i) {
          const long o = static_cast<long>(i) * g.nmf;
          float dv = std::fabs(d[i] - kd[i]);
          float sv = std::fabs(d[i]);
          for (long q = o; q < o + g.nf[i]; ++q) {
            dv += std::fabs(a[q] - ka[q]);
            sv += std::fabs(a[q]);
          }
          far |= !(dv <= tol * sv);  // a NaN is far
        }
      }
    });
    return far != 0;
  };
  const bool full3 = solver.three_faces && g.nmf == 3;
  const bool full4 = solver.four_faces && g.nmf == 4;
  const int span = omp_get_max_threads() > 1 && g.n >= kParallelMinCells ? 16384 : 512;
  for (int lo = 0; lo < g.n; lo += span) {
    const int hi = std::min(g.n, lo + span);
    const bool far = full3        ? far_in.template operator()<3, true>(lo, hi)
                     : full4      ? far_in.template operator()<4, true>(lo, hi)
                     : g.nmf == 4 ? far_in.template operator()<4, false>(lo, hi)
                                  : far_in.template operator()<0, false>(lo, hi);
    if (far) return false;
  }
  return true;
}

}  // namespace

bool ILU_PREPARE(int n, const Array2<float>& acoef, const Array1<float>& ap) {
  const int e = solver.equation;
  int ierr = 0;
  if (e < 1 || e > 5 || solver.ilu_reuse < 0.0f) {
    COEF2CSR(acoef, ap);
    ILUTP(n, ierr);
    return true;
  }
  ILU_FACTORS& f = solver.ilu;
  const CSR_MATRIX& m = solver.csr;
  const auto g = solver_detail::grid_view();
  const std::size_t na = static_cast<std::size_t>(g.n) * static_cast<std::size_t>(g.nmf);
  const int fill = std::max(1, solver.ILU_FILL);
  auto usable = [&](const ILU_KEPT& q) {
    return q.valid && q.pattern == m.pattern && q.fill == fill &&
           q.droptol == solver.ILU_DROPTOL && q.permtol == solver.ILU_PERMTOL &&
           q.acoef.size() == na && q.ap.size() == static_cast<std::size_t>(n) &&
           rows_close(acoef, ap, q, solver.ilu_reuse);
  };
  // The equation's own kept factors, else those of the U equation for the
  // V equation, else a factorisation of its own.
  int slot = e;
  bool reuse = usable(solver.ilu_kept[static_cast<std::size_t>(e)]);
  if (!reuse && e == 3 && !solver.ilu_borrow_retired && usable(solver.ilu_kept[2])) {
    slot = 2;
    reuse = true;
  }
  if (solver.ilu_owner != slot) {
    if (solver.ilu_owner >= 1)
      exchange(f, solver.ilu_kept[static_cast<std::size_t>(solver.ilu_owner)]);
    exchange(f, solver.ilu_kept[static_cast<std::size_t>(slot)]);
    solver.ilu_owner = slot;
  }
  if (reuse) return false;
  ILU_KEPT& k = solver.ilu_kept[static_cast<std::size_t>(e)];
  // The rows read straight from the face coefficients: the sparse-row values
  // are not copied for this factorisation.
  const FaceSource faces{acoef.data(),         acoef.n1(),          ap.data(),
                         m.csrnlow.data(),     m.csrnupp.data(),    m.csrlowface.data(),
                         m.csrupface.data(),   m.csrlowface.n1()};
  ilutp(n, ierr, fill, &faces);
  if (k.acoef.size() != na) k.acoef.assign(na, 0.0f);
  if (k.ap.size() != static_cast<std::size_t>(n)) k.ap.assign(static_cast<std::size_t>(n), 0.0f);
  std::copy(acoef.data(), acoef.data() + na, k.acoef.data());
  std::copy(ap.data(), ap.data() + n, k.ap.data());
  k.valid = true;
  k.pattern = m.pattern;
  k.fill = fill;
  k.droptol = solver.ILU_DROPTOL;
  k.permtol = solver.ILU_PERMTOL;
  k.iterations = 0;
  return true;
}

void ILU_SOLVED(bool fresh, int iterations, bool converged, bool ok) {
  const int e = solver.equation;
  if (e == 3 && solver.ilu_owner == 2 && !fresh) {
    // The V equation with the U equation's factors: judged by the
    // iterations of U's first solve with them.
    const ILU_KEPT& k = solver.ilu_kept[2];
    if (!ok || iterations > k.iterations + (converged ? 1 : 0)) solver.ilu_borrow_retired = true;
    return;
  }
  if (e < 1 || e > 5 || solver.ilu_owner != e) return;
  ILU_KEPT& k = solver.ilu_kept[static_cast<std::size_t>(e)];
  if (fresh) {
    k.iterations = iterations;
    if (!ok) k.valid = false;
  } else if (!ok || iterations > k.iterations + (converged ? 1 : 0)) {
    k.valid = false;
  }
}

void SOLVER_SWAP_KEPT(int ieq, ILU_KEPT& other) {
  if (ieq < 1 || ieq > 5) return;
  ILU_KEPT& k = solver.ilu_kept[static_cast<std::size_t>(ieq)];
  // Factors of the equation that sit in ILU_FACTORS go back to its slot first.
  if (solver.ilu_owner == ieq) {
    exchange(solver.ilu, k);
    solver.ilu_owner = 0;
  }
  std::swap(k, other);
}

void SOLVER_KEPT_RESTORE() {
  if (solver.ilu_owner >= 1) {
    exchange(solver.ilu, solver.ilu_kept[static_cast<std::size_t>(solver.ilu_owner)]);
    solver.ilu_owner = 0;
  }
  CSR_PREPARE();
  const auto g = solver_detail::grid_view();
  const int n = g.n;
  const std::size_t na = static_cast<std::size_t>(n) * static_cast<std::size_t>(g.nmf);
  const int fill = std::max(1, solver.ILU_FILL);
  Array2<float> a;
  for (std::size_t e = 1; e < solver.ilu_kept.size(); ++e) {
    ILU_KEPT& k = solver.ilu_kept[e];
    if (!k.valid) continue;
    if (n <= 0 || k.acoef.size() != na || k.ap.size() != static_cast<std::size_t>(n)) {
      k.valid = false;
      continue;
    }
    // The factorisation is a function of the matrix and the settings alone:
    // the factors are those the stored matrix had in the run that wrote it.
    a.assign(static_cast<std::size_t>(g.nmf), static_cast<std::size_t>(n));
    std::copy(k.acoef.data(), k.acoef.data() + na, a.data());
    COEF2CSR(a, k.ap);
    int ierr = 0;
    ilutp(n, ierr, fill);
    exchange(solver.ilu, k);
    k.pattern = solver.csr.pattern;
    k.fill = fill;
    k.droptol = solver.ILU_DROPTOL;
    k.permtol = solver.ILU_PERMTOL;
  }
}

namespace {

// Both sweeps of the triangular solve x = (LU)^-1 y with the factors of
// ILU_FACTORS, in the permuted numbering; col(k, i) is the 0-based column of
// position k of row i. kScale: y is first scaled by s (not 0) in place,
// each element as the forward sweep reaches it.
template <bool kScale, class Col>
void ilu_sweeps(int n, float s, const float* y, float* yscaled, float* x, Col col) {
  const ILU_FACTORS& f = solver.ilu;
  const float* val = f.iluval.data();  // val[k-1] is iluval(k)
  const int* idx = f.iluidx.data();
  const int* us = f.iluustart.data();
  IluWork* wk = f.work.get();
  IluSchedule* sc = f.schedule.get();
  const int nt = omp_get_max_threads();
  const bool ready = wk != nullptr && sc != nullptr && sc->n == n;
  // The products of a row are summed in two interleaved chains, so that the
  // additions of one row do not all wait on the row just finished.
  auto row_sum = [=](int i, int b, int e) {
    float s0 = 0.0f, s1 = 0.0f;
    int k = b;
    for (; k + 1 < e; k += 2) {
      s0 += val[k - 1] * x[col(k, i)];
      s1 += val[k] * x[col(k + 1, i)];
    }
    if (k < e) s0 += val[k - 1] * x[col(k, i)];
    return s0 + s1;
  };
  auto forward_row = [=](int i) {  // 0-based row
    float yi = y[i];
    if constexpr (kScale) {
      yi = s * yi;
      yscaled[i] = yi;
    }
    x[i] = yi - row_sum(i, idx[i], us[i]);
  };
  auto backward_row = [=](int i) {
    x[i] = (x[i] - row_sum(i, us[i], idx[i + 1])) * val[i];
  };
  if (ready && sc->nblocks > 1) {
    // Fixed blocks: both sweeps of a block on one thread, the blocks in parallel.
    const int nb = sc->nblocks;
    PARALLEL_REGION(true, [&] {
#pragma omp for schedule(dynamic, 1)
      for (int b = 0; b < nb; ++b) {
        const int lo = block_lo(n, nb, b), hi = block_lo(n, nb, b + 1);
        for (int i = lo; i < hi; ++i) forward_row(i);
        for (int i = hi - 1; i >= lo; --i) backward_row(i);
      }
    });
  } else {
    if (ready && !sc->needs_known && (sc->fwd.worthwhile(nt) || sc->bwd.worthwhile(nt)))
      find_needs(n, *sc);
    const bool can_pipe = ready && ((sc->fpipe && sc->fwd.worthwhile(nt)) ||
                                     (sc->bpipe && sc->bwd.worthwhile(nt)));
    const bool pipelined = can_pipe && wk->solve_mode.use_pipeline(f.pipeline);
    const double t0 = can_pipe ? solver_detail::wall_seconds() : 0.0;
    if (pipelined && sc->fpipe && sc->fwd.worthwhile(nt)) {
      const int* need = sc->fneed.data();
      const bool whole = solver_detail::pipeline_run(sc->fwd, 16, [&](int o, PipelineWaiter& waiter, int) {
        if (need[o] >= 0 && !waiter.wait_for(need[o])) return false;
        forward_row(o);
        return true;
      });
      if (!whole) solver_detail::pipeline_finish(sc->fwd, forward_row);
    } else {
      for (int i = 0; i < n; ++i) forward_row(i);
    }
    if (pipelined && sc->bpipe && sc->bwd.worthwhile(nt)) {
      const int* need = sc->bneed.data();
      const bool whole = solver_detail::pipeline_run(sc->bwd, 16, [&](int o, PipelineWaiter& waiter, int) {
        if (need[o] >= 0 && !waiter.wait_for(need[o])) return false;
        backward_row(n - 1 - o);
        return true;
      });
      if (!whole) solver_detail::pipeline_finish(sc->bwd, [&](int o) { backward_row(n - 1 - o); });
    } else {
      for (int i = n - 1; i >= 0; --i) backward_row(i);
    }
    if (can_pipe) wk->solve_mode.record(pipelined, solver_detail::wall_seconds() - t0);
  }
}

// The column (0-based) of position k of row i: from the 2-byte offsets
// where the factors have them (less memory to stream), else from iluidx.
struct ByOffset {
  const std::int16_t* off;
  int operator()(int k, int i) const { return i + off[k - 1]; }
};
struct ByIndex {
  const int* idx;
  int operator()(int k, int) const { return idx[k - 1] - 1; }
};

template <bool kScale>
void ilu_trisolve(int n, float s, const float* y, float* yscaled, float* x) {
  const ILU_FACTORS& f = solver.ilu;
  const int* idx = f.iluidx.data();
  const IluSchedule* sc = f.schedule.get();
  const bool ready = f.work != nullptr && sc != nullptr && sc->n == n;
  const std::int16_t* off = ready && sc->has_off ? sc->off.data() : nullptr;
  // y scaled by 0 is exact zeros (whatever y held): they are set at once,
  // and the sweeps run unscaled on them. The test of s made once, not in
  // every row.
  if (kScale && s == 0.0f) {
    PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
      for (int i = 0; i < n; ++i) yscaled[i] = 0.0f;
    });
    if (off)
      ilu_sweeps<false>(n, 1.0f, yscaled, nullptr, x, ByOffset{off});
    else
      ilu_sweeps<false>(n, 1.0f, yscaled, nullptr, x, ByIndex{idx});
  } else if (off) {
    ilu_sweeps<kScale>(n, s, y, yscaled, x, ByOffset{off});
  } else {
    ilu_sweeps<kScale>(n, s, y, yscaled, x, ByIndex{idx});
  }
  if (f.permuted) {
    // Position j of the result belongs to the grid's column iperm(j).
    float* tmp = solver.ilu.xtmp.data();
    const int* iperm = f.iperm.data();
    PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
      for (int j = 0; j < n; ++j) tmp[j] = x[j];
    });
    PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
      for (int j = 0; j < n; ++j) x[iperm[j] - 1] = tmp[j];
    });
  }
}

}  // namespace

void ILU_TRISOLVE(int n, const float* y, float* x) {
  ilu_trisolve<false>(n, 1.0f, y, nullptr, x);
}

void ILU_TRISOLVE_SCALED(int n, float s, float* y, float* x) {
  ilu_trisolve<true>(n, s, y, y, x);
}

void ILU0(int n) {
  forget_owner();
  const CSR_MATRIX& m = solver.csr;
  const auto un = static_cast<std::size_t>(n);
  const std::size_t nnz = n > 0 ? static_cast<std::size_t>(m.csrstart(n + 1) - 1) : 0;
  ensure_ilu(n, un + 1 + nnz);
  ILU_FACTORS& f = solver.ilu;
  Array1<int>& iw = f.jw;
  Array1<float>& val = f.iluval;
  Array1<int>& idx = f.iluidx;
  Array1<int>& ustart = f.iluustart;
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (int j = 1; j <= n; ++j) iw(j) = 0;
  });
  f.permuted = false;
  if (f.schedule) {
    f.schedule->fpipe = f.schedule->bpipe = false;
    f.schedule->needs_known = true;
    f.schedule->nblocks = 1;
    f.schedule->has_off = false;
  }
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
