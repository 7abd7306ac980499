// Dense LU, secant root search, Lagrange interpolation, Forchheimer
// coefficients and NaN tests.
#include "base/numerics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"

namespace vrx {

namespace {
// Holds independent numerical routines that keep no state between calls; what one passes to
// another travels through the caller's arrays and arguments. A linear solve factors the matrix
// once, then substitutes any number of right-hand sides with the same factors and pivot list.
// Table interpolation first fits weights at a point, then applies them to values, so the order and
// start index the fit returns must reach the evaluation unchanged. The constant below is both the
// smallest row maximum accepted and the smallest pivot kept.
constexpr float kTiny = 1.0e-8f;
}

void LU_DECOMPOSE(int n, std::span<float> a, std::span<int> indx, int& status) {
  status = 0;
  if (n < 1) return;
  const std::size_t nn = static_cast<std::size_t>(n);
  if (a.size() < nn * nn || indx.size() < nn) {
    status = -1;
    return;
  }
  auto A = [&](int i, int j) -> float& {
    return a[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)];
  };
  std::vector<float> vv(nn);
  // This pass only reads the matrix, so a rejected one is still intact. The inverse of each row's
  // largest entry is kept to make pivot candidates comparable between rows of different size.
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    for (int j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(A(i, j)));
    if (big < kTiny) {
      status = -1;
      return;
    }
    vv[i - 1] = 1.0f / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      float s = A(i, j);
      for (int k = 1; k < i; ++k) s -= A(i, k) * A(k, j);
      A(i, j) = s;
    }
    float big = 0.0f;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      float s = A(i, j);
      for (int k = 1; k < j; ++k) s -= A(i, k) * A(k, j);
      A(i, j) = s;
      // Scaled size decides the pivot: for rows (1, 100) and (0.5, 0.5) the scores in column 1 are
      // 0.01 and 1, so row 2 wins although its entry is smaller. Ties go to the later row.
      const float d = vv[i - 1] * std::fabs(s);
      if (d >= big) {
        big = d;
        imax = i;
      }
    }
    if (imax != j) {
      // The whole row moves, multipliers already stored on the left included, so that L and U stay
      // matched.
      for (int k = 1; k <= n; ++k) std::swap(A(imax, k), A(j, k));
      // Row j is finished as a pivot candidate, so only the displaced row's scale has to be kept.
      vv[imax - 1] = vv[j - 1];
    }
    indx[j - 1] = imax;
    // A vanishing pivot is replaced by a tiny one of the same sign, so the
    // factorisation stays that of the matrix given.
    if (std::fabs(A(j, j)) < kTiny) A(j, j) = std::signbit(A(j, j)) ? -kTiny : kTiny;
    if (j < n) {
      const float piv = A(j, j);
      for (int i = j + 1; i <= n; ++i) A(i, j) /= piv;
    }
  }
}

void LU_SUBSTITUTE(int n, std::span<const float> a, std::span<const int> indx, std::span<float> b) {
  if (n < 1) return;
  const std::size_t nn = static_cast<std::size_t>(n);
  if (a.size() < nn * nn || indx.size() < nn || b.size() < nn) return;
  auto A = [&](int i, int j) {
    return a[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)];
  };
  // First row with a nonzero right-hand side; 0 until one is met. Sums start there, since leading
  // zeros add nothing.
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[i - 1];
    if (ip < 1 || ip > n) return;  // not factors of LU_DECOMPOSE
    // Replays the row swaps in the order of the factorisation, interleaved with the forward step.
    float s = b[ip - 1];
    b[ip - 1] = b[i - 1];
    if (ii != 0) {
      for (int j = ii; j < i; ++j) s -= A(i, j) * b[j - 1];
    } else if (s != 0.0f) {
      ii = i;
    }
    b[i - 1] = s;
  }
  for (int i = n; i >= 1; --i) {
    float s = b[i - 1];
    for (int j = i + 1; j <= n; ++j) s -= A(i, j) * b[j - 1];
    b[i - 1] = s / A(i, i);
  }
}

void ROOT_SECANT(SecantFunction f, float target, float p, std::array<float, 3>& x,
                 std::array<float, 2>& r, float& xtol, float& ftol, int& maxit) {
  r[0] = target - f(p, x[0]);
  r[1] = target - f(p, x[1]);
  if (maxit < 1) {
    xtol = 0.0f;
    ftol = r[1];
    maxit = 1;
    return;
  }
  const float xtol_in = xtol, ftol_in = ftol;
  float step = 0.0f;
  int k = 1;
  for (; k <= maxit; ++k) {
    if (r[0] == r[1]) {
      // A flat secant gives no step: stay at the last point evaluated.
      x[2] = x[1];
      step = 0.0f;
      break;
    }
    // With f = x*x, target 4 and starts 1 and 3, the residuals are 3 and -5, and the new point is
    // 3 - (-2)(-5)/8 = 1.75.
    x[2] = x[1] - (x[0] - x[1]) * r[1] / (r[0] - r[1]);
    step = std::fabs(x[1] - x[2]);
    // Stops before evaluating f at x[2], so r still belongs to x[0] and x[1].
    if (step < xtol_in) break;
    x[0] = x[1];
    x[1] = x[2];
    r[0] = r[1];
    r[1] = target - f(p, x[1]);
    if (std::fabs(r[1]) < ftol_in) break;
  }
  maxit = k;
  xtol = step;
  ftol = r[1];
}

void plagr_fit(std::span<const float> xs, float xi, std::span<float> w, int mreq, int& m, int& ilo) {
  const int n = static_cast<int>(xs.size());
  const int nw = static_cast<int>(w.size());
  m = std::min(std::min(n - 1, nw - 1), mreq);
  if (m < 0) m = 0;
  if (n < 1 || nw < 1) {
    for (float& v : w) v = 0.0f;
    ilo = 1;
    return;
  }
  auto X = [&](int i) { return xs[static_cast<std::size_t>(i - 1)]; };
  auto W = [&](int j) -> float& { return w[static_cast<std::size_t>(j - 1)]; };

  if (xi < X(1)) {
    for (int j = 1; j <= nw; ++j) W(j) = 0.0f;
    W(1) = 1.0f;
    ilo = 1;
    return;
  }
  if (xi > X(n)) {
    for (int j = 1; j <= nw; ++j) W(j) = 0.0f;
    // Puts all weight on the last table value: with n = 5 and m = 2, ilo is 3 and W(3) picks point
    // 5.
    W(m + 1) = 1.0f;
    ilo = n - m;
    return;
  }

  // The stencil ilo..ilo+m brackets xi. A single-point stencil (order 0)
  // brackets the interval from its point up to the next table point, so a
  // step function needs no search warnings between table values.
  const int last = (m == 0) ? n : n - m;  // largest valid start index
  auto brackets = [&](int lo) {
    if (lo < 1 || lo > last) return false;
    if (m == 0) return X(lo) <= xi && (lo == n || xi < X(lo + 1));
    return X(lo) <= xi && xi <= X(lo + m);
  };

  bool found = false;
  // Starts from the caller's last stencil, which is cheap when successive xi lie close together.
  // For m of 2 or more several starts can bracket xi, and the one taken depends on this hint.
  if (ilo > 0) {
    int lo = std::min(ilo, last);
    if (m == 0) {
      while (lo < n && X(lo + 1) <= xi) ++lo;
    } else {
      while (lo < last && X(lo + m) < xi) ++lo;
    }
    if (brackets(lo)) {
      ilo = lo;
      found = true;
    } else {
      // The forward walk cannot reach an xi below the hinted stencil, so walk back from the same
      // start.
      lo = std::min(ilo, last);
      while (lo > 0 && X(lo) > xi) --lo;
      if (brackets(lo)) {
        ilo = lo;
        found = true;
      } else {
        screen_line(free_line("WARNING: Problem calculating starting location in plagr_fit"));
        screen_line(free_line("  Using Bisection search"));
      }
    }
  }
  if (!found) {
    // Finds the last valid start not above xi: for the table 0, 1, 2, 3 with m = 1 and xi = 1.5,
    // lo ends at 2.
    int lo = 1, hi = last + 1;
    while (hi > lo + 1) {
      const int mid = (lo + hi) / 2;
      if (X(mid) <= xi) lo = mid; else hi = mid;
    }
    ilo = lo;
    if (!brackets(ilo))
      screen_line(free_line("WARNING: Problem calculating starting location in plagr_fit"));
  }

  for (int j = m + 2; j <= nw; ++j) W(j) = 0.0f;
  for (int j = 1; j <= m + 1; ++j) {
    float wj = 1.0f;
    const float xj = X(ilo + j - 1);
    for (int k = 1; k <= m + 1; ++k) {
      if (k == j) continue;
      const float xk = X(ilo + k - 1);
      // Points of one stencil must differ, or this divides by zero.
      wj *= (xi - xk) / (xj - xk);
    }
    W(j) = wj;
  }
  // Lagrange weights sum to 1 in exact arithmetic; dividing by the sum removes rounding drift, so
  // a constant table gives back its constant.
  float s = 0.0f;
  for (int j = 1; j <= m + 1; ++j) s += W(j);
  for (int j = 1; j <= nw; ++j) W(j) /= s;
}

float plagr_eval(std::span<const float> y, std::span<const float> w, int m, int ilo) {
  float s = 0.0f;
  for (int j = 1; j <= m + 1; ++j) {
    const long iy = static_cast<long>(ilo) + j - 2;  // 0-based position in y
    // Ends the sum at the first position outside either array, keeping the terms added so far.
    if (iy < 0 || iy >= static_cast<long>(y.size()) || j > static_cast<int>(w.size())) break;
    s += w[static_cast<std::size_t>(j - 1)] * y[static_cast<std::size_t>(iy)];
  }
  return s;
}

float plagr_eval_within(std::span<const float> x, std::span<const float> y, std::span<const float> w, int m,
                        int ilo, float xi) {
  const float v = plagr_eval(y, w, m, ilo);
  if (m < 2) return v;
  const long n = static_cast<long>(std::min(x.size(), y.size()));
  // Looks only at intervals inside the stencil. An xi outside the table matches none and keeps the
  // end value.
  for (long j = std::max(0L, static_cast<long>(ilo) - 1); j + 1 < n && j < static_cast<long>(ilo) - 1 + m; ++j) {
    const std::size_t a = static_cast<std::size_t>(j), b = a + 1;
    if (x[a] <= xi && xi <= x[b]) return std::clamp(v, std::min(y[a], y[b]), std::max(y[a], y[b]));
  }
  return v;
}

// Takes no viscosity or gravity, so its fixed factors hold for one set of units only.
void FORCHHEIMER_POWER_LAW(float d, float n, float& a, float& b) {
  const float rs = 1.0f / std::sqrt(d);
  a = 0.00333f * (rs * rs * rs) * std::pow(n, 0.06f);
  b = 0.194f * std::pow(d, -1.265f) * std::pow(n, -1.14f);
}

// Needs n above 0; at n = 1 both coefficients vanish. For n = 0.5, b is 8 / (g d).
void FORCHHEIMER_POROSITY_LAW(float nu, float g, float d, float n, float& a, float& b) {
  a = 255.0f * nu * (1.0f - n) / (std::pow(n, 3.7f) * g * d * d);
  b = 2.0f * (1.0f - n) / (g * n * n * n * d);
}

// Relies on IEEE comparison; compiler options that assume no NaN can turn these tests into a
// constant false.
bool is_nan(float x) { return x != x; }
bool ISNAN_B(float x) { return x != x; }
bool ISNAN_DP(double x) { return x != x; }

}  // namespace vrx
