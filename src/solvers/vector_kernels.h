// Parallel level-1 kernels on 4-byte real vectors, used by the Krylov solvers
// and by the residual norm of SOLVE.
//
// Every kernel takes its length n and pointers to the first element of its
// vectors (element 1 of the model's 1-based arrays). Updates are parallel
// loops with static schedules. Sums are formed by solver_sum: fixed blocks
// whose bounds depend on n only, each summed on one thread, and the block
// sums added in block order, so a sum is the same for every thread count.
// The terms are 4-byte values; they are accumulated in 8 bytes, so a norm or
// a dot product of a million cells keeps the precision of its terms.
#pragma once
#include <algorithm>

#include "base/threads.h"

namespace vrx {

namespace solver_detail {
constexpr int kSumMaxBlocks = 1024;
constexpr int kSumMinBlock = 1024;
}  // namespace solver_detail

// How the terms of a block are added. lanes: the compiler may add them in
// vector lanes (SIMD reduction), an order of its choosing for a given body.
// in_order: one after another in index order, as a loop whose body it cannot
// vectorise adds them: a pass over a stencil of fixed length sums its terms
// as the same pass over a stencil of any length, term for term.
enum class SumOrder { lanes, in_order };

// Sum of term(i) over i = 0 .. n-1 (term may also write element i of its own
// vectors: one call per i, in no particular order within a block). The
// blocks run on several threads only from min_parallel terms on (a light
// vector term by default; a stencil term passes kParallelMinCells).
//
// solver_sum_prepared: the same sum whose blocks are prepared first:
// prepare(lo, hi) runs before the sum of the block of terms lo .. hi-1, on
// the thread that sums it, and may write elements lo .. hi-1 of the vectors
// term reads (a block is then summed from the cache). A term that prepare
// forms and term reads back is summed as the term solver_sum forms in its
// pass: the same blocks, the same partial sums. The same holds for
// solver_sum2_prepared and solver_sum3_prepared.
template <SumOrder Order = SumOrder::lanes, class Prep, class F>
double solver_sum_prepared(int n, Prep&& prepare, F&& term,
                           int min_parallel = kParallelMinVector) {
  using namespace solver_detail;
  if (n <= 0) return 0.0;
  const int bs = std::max(kSumMinBlock, (n + kSumMaxBlocks - 1) / kSumMaxBlocks);
  const int nb = (n + bs - 1) / bs;
  double part[kSumMaxBlocks];
  PARALLEL_REGION(nb > 1 && n >= min_parallel, [&] {
#pragma omp for schedule(static)
    for (int b = 0; b < nb; ++b) {
      const int lo = b * bs;
      const int hi = std::min(n, lo + bs);
      prepare(lo, hi);
      auto f = term;  // a local copy lets the compiler keep its captures in registers
      // Four interleaved partial sums over the quarters of the block keep
      // four independent chains of additions in flight.
      const int q = (hi - lo) / 4;
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      if constexpr (Order == SumOrder::lanes) {
  #pragma omp simd reduction(+ : s0, s1, s2, s3)
        for (int j = 0; j < q; ++j) {
          s0 += f(lo + j);
          s1 += f(lo + q + j);
          s2 += f(lo + 2 * q + j);
          s3 += f(lo + 3 * q + j);
        }
      } else {
        for (int j = 0; j < q; ++j) {
          s0 += f(lo + j);
          s1 += f(lo + q + j);
          s2 += f(lo + 2 * q + j);
          s3 += f(lo + 3 * q + j);
        }
      }
      for (int i = lo + 4 * q; i < hi; ++i) s0 += f(i);
      part[b] = (s0 + s1) + (s2 + s3);
    }
  });
  double t = 0.0;
  for (int b = 0; b < nb; ++b) t += part[b];
  return t;
}

template <SumOrder Order = SumOrder::lanes, class F>
double solver_sum(int n, F&& term, int min_parallel = kParallelMinVector) {
  return solver_sum_prepared<Order>(n, [](int, int) {}, term, min_parallel);
}

// Two sums in one pass: term(i, s1, s2) adds its contributions to s1 and s2.
template <SumOrder Order = SumOrder::lanes, class Prep, class F>
void solver_sum2_prepared(int n, double& out1, double& out2, Prep&& prepare, F&& term,
                          int min_parallel = kParallelMinVector) {
  using namespace solver_detail;
  out1 = out2 = 0.0;
  if (n <= 0) return;
  const int bs = std::max(kSumMinBlock, (n + kSumMaxBlocks - 1) / kSumMaxBlocks);
  const int nb = (n + bs - 1) / bs;
  double p1[kSumMaxBlocks], p2[kSumMaxBlocks];
  PARALLEL_REGION(nb > 1 && n >= min_parallel, [&] {
#pragma omp for schedule(static)
    for (int b = 0; b < nb; ++b) {
      const int lo = b * bs;
      const int hi = std::min(n, lo + bs);
      prepare(lo, hi);
      auto f = term;
      double s1 = 0.0, s2 = 0.0;
      if constexpr (Order == SumOrder::lanes) {
  #pragma omp simd reduction(+ : s1, s2)
        for (int i = lo; i < hi; ++i) f(i, s1, s2);
      } else {
        for (int i = lo; i < hi; ++i) f(i, s1, s2);
      }
      p1[b] = s1;
      p2[b] = s2;
    }
  });
  for (int b = 0; b < nb; ++b) {
    out1 += p1[b];
    out2 += p2[b];
  }
}

template <SumOrder Order = SumOrder::lanes, class F>
void solver_sum2(int n, double& out1, double& out2, F&& term,
                 int min_parallel = kParallelMinVector) {
  solver_sum2_prepared<Order>(n, out1, out2, [](int, int) {}, term, min_parallel);
}

// Three sums in one pass: term(i, s1, s2, s3) adds its contributions.
template <SumOrder Order = SumOrder::lanes, class Prep, class F>
void solver_sum3_prepared(int n, double& out1, double& out2, double& out3, Prep&& prepare,
                          F&& term, int min_parallel = kParallelMinVector) {
  using namespace solver_detail;
  out1 = out2 = out3 = 0.0;
  if (n <= 0) return;
  const int bs = std::max(kSumMinBlock, (n + kSumMaxBlocks - 1) / kSumMaxBlocks);
  const int nb = (n + bs - 1) / bs;
  double p1[kSumMaxBlocks], p2[kSumMaxBlocks], p3[kSumMaxBlocks];
  PARALLEL_REGION(nb > 1 && n >= min_parallel, [&] {
#pragma omp for schedule(static)
    for (int b = 0; b < nb; ++b) {
      const int lo = b * bs;
      const int hi = std::min(n, lo + bs);
      prepare(lo, hi);
      auto f = term;
      double s1 = 0.0, s2 = 0.0, s3 = 0.0;
      if constexpr (Order == SumOrder::lanes) {
  #pragma omp simd reduction(+ : s1, s2, s3)
        for (int i = lo; i < hi; ++i) f(i, s1, s2, s3);
      } else {
        for (int i = lo; i < hi; ++i) f(i, s1, s2, s3);
      }
      p1[b] = s1;
      p2[b] = s2;
      p3[b] = s3;
    }
  });
  for (int b = 0; b < nb; ++b) {
    out1 += p1[b];
    out2 += p2[b];
    out3 += p3[b];
  }
}

template <SumOrder Order = SumOrder::lanes, class F>
void solver_sum3(int n, double& out1, double& out2, double& out3, F&& term,
                 int min_parallel = kParallelMinVector) {
  solver_sum3_prepared<Order>(n, out1, out2, out3, [](int, int) {}, term, min_parallel);
}

// The K sums of solver_sum2 or solver_sum3 in index order (in_order), their
// terms formed ahead a chunk of at most kSumChunk indices at a time:
// form(lo, hi, t) sets t[k][i - lo] to the k-th term of index i for
// i = lo .. hi-1, in loops of its choosing (the terms' arithmetic in vector
// lanes, say); they are then added one after the other in index order, the
// additions of the plain loop.
namespace solver_detail {
constexpr int kSumChunk = 256;
}
template <int K, class Form>
void solver_sums_in_order(int n, double (&out)[K], Form&& form,
                          int min_parallel = kParallelMinVector) {
  using namespace solver_detail;
  for (double& o : out) o = 0.0;
  if (n <= 0) return;
  const int bs = std::max(kSumMinBlock, (n + kSumMaxBlocks - 1) / kSumMaxBlocks);
  const int nb = (n + bs - 1) / bs;
  double p[K][kSumMaxBlocks];
  PARALLEL_REGION(nb > 1 && n >= min_parallel, [&] {
#pragma omp for schedule(static)
    for (int b = 0; b < nb; ++b) {
      const int lo = b * bs;
      const int hi = std::min(n, lo + bs);
      double s[K] = {};
      double t[K][kSumChunk];
      for (int c = lo; c < hi; c += kSumChunk) {
        const int m = std::min(kSumChunk, hi - c);
        form(c, c + m, t);
        for (int i = 0; i < m; ++i)
          for (int k = 0; k < K; ++k) s[k] += t[k][i];
      }
      for (int k = 0; k < K; ++k) p[k][b] = s[k];
    }
  });
  for (int b = 0; b < nb; ++b)
    for (int k = 0; k < K; ++k) out[k] += p[k][b];
}

// Four sums in one pass: term(i, s1, s2, s3, s4) adds its contributions.
template <class F>
void solver_sum4(int n, double& out1, double& out2, double& out3, double& out4, F&& term,
                 int min_parallel = kParallelMinVector) {
  using namespace solver_detail;
  out1 = out2 = out3 = out4 = 0.0;
  if (n <= 0) return;
  const int bs = std::max(kSumMinBlock, (n + kSumMaxBlocks - 1) / kSumMaxBlocks);
  const int nb = (n + bs - 1) / bs;
  double p1[kSumMaxBlocks], p2[kSumMaxBlocks], p3[kSumMaxBlocks], p4[kSumMaxBlocks];
  PARALLEL_REGION(nb > 1 && n >= min_parallel, [&] {
#pragma omp for schedule(static)
    for (int b = 0; b < nb; ++b) {
      const int lo = b * bs;
      const int hi = std::min(n, lo + bs);
      auto f = term;
      double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
  #pragma omp simd reduction(+ : s1, s2, s3, s4)
      for (int i = lo; i < hi; ++i) f(i, s1, s2, s3, s4);
      p1[b] = s1;
      p2[b] = s2;
      p3[b] = s3;
      p4[b] = s4;
    }
  });
  for (int b = 0; b < nb; ++b) {
    out1 += p1[b];
    out2 += p2[b];
    out3 += p3[b];
    out4 += p4[b];
  }
}

// Kernels of the solvers (x, y, a, b, c vectors of at least n elements).
// GMRES fuses its updates with its products in passes of its own (the same
// sums as ADBK and ADAK, term for term).
double ADBK(int n, const float* x, const float* y);        // sum x(i) y(i)
double ADAK(int n, const float* x);                        // sum x(i)^2
// Members of the family that the solvers do not use.
void AESMBPAK(int n, float s, const float* b, float* a);   // a = s b + a
void AEAPBK(int n, float* a, const float* b);              // a = a + b
void AESMAK(int n, float s, float* a);                     // a = s a (0 when s = 0)
void CEAMBK(int n, const float* a, const float* b, float* c);  // c = a b
void AEAMBK(int n, float* a, const float* b);                  // a = a b
void AESMBK(int n, float s, const float* b, float* a);         // a = s b (0 when s = 0)
double SUMABSK(int n, const float* a);                         // sum abs(a(i))
// a = sum over j = 1..m of c(j) B(:,j); B holds m columns of n rows each.
void AESUMBMCK(int n, int m, const float* B, const float* c, float* a);
// Sparse-row product c(i) = sum aval(k) x(col(k)), k = start(i)..start(i+1)-1;
// start and col hold 1-based positions and columns.
void CEAAMBK(int n, const float* aval, const int* col, const int* start, const float* x,
             float* c);

}  // namespace vrx
