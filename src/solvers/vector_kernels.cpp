// Parallel level-1 vector kernels of the solvers.
#include "solvers/vector_kernels.h"

#include <cmath>

namespace vrx {

double ADBK(int n, const float* x, const float* y) {
  // Widening x[i] first makes the product an 8-byte one, which holds the 48 significant bits of
  // two 4-byte factors without rounding.
  return solver_sum(n, [=](int i) { return static_cast<double>(x[i]) * y[i]; });
}

double ADAK(int n, const float* x) {
  return solver_sum(n, [=](int i) { return static_cast<double>(x[i]) * x[i]; });
}

double SUMABSK(int n, const float* a) {
  return solver_sum(n, [=](int i) { return std::fabs(static_cast<double>(a[i])); });
}

void AESMBPAK(int n, float s, const float* b, float* a) {
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for simd schedule(static)
    for (int i = 0; i < n; ++i) a[i] = s * b[i] + a[i];
  });
}

void AEAPBK(int n, float* a, const float* b) {
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for simd schedule(static)
    for (int i = 0; i < n; ++i) a[i] = a[i] + b[i];
  });
}

void AESMAK(int n, float s, float* a) {
  // A zero factor gives exact zeros, even where a holds an infinity or NaN.
  if (s == 0.0f) {
    for (int i = 0; i < n; ++i) a[i] = 0.0f;
    return;
  }
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for simd schedule(static)
    for (int i = 0; i < n; ++i) a[i] = s * a[i];
  });
}

void CEAMBK(int n, const float* a, const float* b, float* c) {
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for simd schedule(static)
    for (int i = 0; i < n; ++i) c[i] = a[i] * b[i];
  });
}

void AEAMBK(int n, float* a, const float* b) {
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for simd schedule(static)
    for (int i = 0; i < n; ++i) a[i] = a[i] * b[i];
  });
}

void AESMBK(int n, float s, const float* b, float* a) {
  // With s = 0 b is not read, so an infinity or NaN in it cannot reach a.
  if (s == 0.0f) {
    for (int i = 0; i < n; ++i) a[i] = 0.0f;
    return;
  }
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for simd schedule(static)
    for (int i = 0; i < n; ++i) a[i] = s * b[i];
  });
}

void AESUMBMCK(int n, int m, const float* B, const float* c, float* a) {
  // Without columns a keeps its old contents; it is not zeroed.
  if (m < 1) return;
  // The first column overwrites a, so the caller need not clear it; c[0] = 0 leaves zeros for the
  // later columns to add to.
  AESMBK(n, c[0], B, a);
  for (int j = 1; j < m; ++j) {
    if (c[j] == 0.0f) continue;
    // Column j starts j * n elements into B: with n = 5, column j = 2 starts at B[10].
    AESMBPAK(n, c[j], B + static_cast<long>(j) * n, a);
  }
}

void CEAAMBK(int n, const float* aval, const int* col, const int* start, const float* x,
             float* c) {
  PARALLEL_REGION(n >= kParallelMinCells, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      float s = 0.0f;
      // With start = {1, 3, 3}, row 0 sums aval[0] and aval[1], and row 1 is empty and gives 0.
      // start needs n + 1 entries.
      for (int k = start[i]; k < start[i + 1]; ++k) s += aval[k - 1] * x[col[k - 1] - 1];
      // c must not overlap x, which other rows may still be reading.
      c[i] = s;
    }
  });
}

}  // namespace vrx
