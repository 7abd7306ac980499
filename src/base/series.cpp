// Series smoothing, vector averaging and rotation, principal-axis statistics.
#include "base/series.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vrx {

namespace {
constexpr float kSeriesPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSeriesDeg2Rad = 0.017453292f;

// One moving-average pass of half-width h0 from `in` into `out`.
void moving_average_pass(const std::vector<float>& in, std::vector<float>& out, long h0) {
  const long n = static_cast<long>(in.size());
  // For n = 5 and h0 = 2 the half-widths are 0, 1, 2, 1, 0, so the end values pass through
  // unchanged.
  for (long i = 1; i <= n; ++i) {
    // Symmetric window, narrowed near the ends so it never leaves the series.
    const long h = std::min({i - 1, n - i, h0});
    float s = 0.0f;
    for (long k = i - h; k <= i + h; ++k) s += in[static_cast<std::size_t>(k - 1)];
    out[static_cast<std::size_t>(i - 1)] = s / static_cast<float>(2 * h + 1);
  }
}

// The caller's width is changed here: 4 becomes 5, giving h0 = 2. A width of zero or less ends up
// with h0 = 0, which leaves the series as it is.
void moving_average(int passes, int& width, std::vector<float>& y) {
  if (width % 2 == 0) width += 1;
  const long h0 = std::max(0L, static_cast<long>(width - 1) / 2);
  std::vector<float> tmp(y.size());
  for (int p = 0; p < passes; ++p) {
    moving_average_pass(y, tmp, h0);
    // Each pass reads only values of the pass before; the swap puts the result back in y, and the
    // next pass overwrites tmp.
    y.swap(tmp);
  }
}
}  // namespace

void SERIES_FILTER(std::span<const float> k, std::span<float> y) {
  const long m = static_cast<long>(k.size());
  const long n = static_cast<long>(y.size());
  if (m < 1 || n < 1) return;
  // Offset that places the window: m = 5 and m = 4 both give o = 2, so the window covers p-2..p+2
  // for the first and p-1..p+2 for the second.
  const long o = (m % 2 == 1) ? (m - 1) / 2 : m / 2;
  // Results go to a separate array because later windows still need the unfiltered y.
  std::vector<float> c(static_cast<std::size_t>(n));
  for (long p = 1; p <= n; ++p) {
    const long i = o + p;  // position in the full convolution
    // These bounds keep i - j inside 0..n-1. With m = 3, n = 5 and p = 1, i is 2 and j runs 1..2,
    // so only y[1] and y[0] enter and s is the sum of their two weights.
    const long jlo = std::max(1L, i - n + 1), jhi = std::min(m, i);
    float s = 0.0f;
    for (long j = jlo; j <= jhi; ++j) s += k[static_cast<std::size_t>(j - 1)];
    // When s is zero the divisions below give no usable number; v is then discarded for the old
    // value.
    float v = 0.0f;
    for (long j = jlo; j <= jhi; ++j)
      v += (k[static_cast<std::size_t>(j - 1)] / s) * y[static_cast<std::size_t>(i - j)];
    // A window whose covered weights are all zero leaves the value as it is.
    c[static_cast<std::size_t>(p - 1)] = (s != 0.0f) ? v : y[static_cast<std::size_t>(p - 1)];
  }
  std::copy(c.begin(), c.end(), y.begin());
}

void SERIES_SMOOTH(int passes, int m, std::span<float> y) {
  if (m < 1) return;
  const std::vector<float> k(static_cast<std::size_t>(m), 1.0f / static_cast<float>(m));
  for (int p = 0; p < passes; ++p) SERIES_FILTER(k, y);
}

void MOVING_AVERAGE(int passes, int& width, std::span<float> y) {
  std::vector<float> v(y.begin(), y.end());
  moving_average(passes, width, v);
  std::copy(v.begin(), v.end(), y.begin());
}

// Averaging components avoids the jump at a full turn: directions 0.1 and 6.18 lie close together,
// yet their plain mean, 3.14, points the opposite way.
void SERIES_SMOOTH_VEC(int passes, int& width, std::span<float> mag, std::span<float> dir) {
  const std::size_t n = std::min(mag.size(), dir.size());
  std::vector<float> a(n), b(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = mag[i] * std::sin(dir[i]);
    b[i] = mag[i] * std::cos(dir[i]);
  }
  moving_average(passes, width, a);
  // The first call has already made width odd, so both components get the same window.
  moving_average(passes, width, b);
  for (std::size_t i = 0; i < n; ++i) {
    mag[i] = std::sqrt(a[i] * a[i] + b[i] * b[i]);
    dir[i] = std::atan2(a[i], b[i]);
  }
}

void VECTOR_MEAN_DIR(std::span<const float> mag, std::span<const float> dir, float& mean_mag,
                     float& mean_dir) {
  const std::size_t n = std::min(mag.size(), dir.size());
  if (n == 0) {
    mean_mag = 0.0f;
    mean_dir = 0.0f;
    return;
  }
  float ssum = 0.0f, csum = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    ssum += mag[i] * std::sin(dir[i]);
    csum += mag[i] * std::cos(dir[i]);
  }
  const float sm = ssum / static_cast<float>(n), cm = csum / static_cast<float>(n);
  mean_mag = std::sqrt(sm * sm + cm * cm);
  const float th = std::atan2(sm, cm);
  // atan2 gives negative angles for half the circle; -1.57 becomes 4.71.
  mean_dir = th < 0.0f ? th + kTwoPi : th;
}

// An angle of 90 turns (1, 0) into (0, -1).
void ROTATE_VECTOR(int n, float angle, std::span<float> u, std::span<float> v) {
  if (std::fabs(angle) < 1.0e-4f) return;
  const long nn = std::min({static_cast<long>(n), static_cast<long>(u.size()),
                            static_cast<long>(v.size())});
  const float th = kSeriesDeg2Rad * angle;
  const float c = std::cos(th), s = std::sin(th);
  float* pu = u.data();
  float* pv = v.data();
#pragma omp parallel for schedule(static) if (nn > 4096)
  for (long i = 0; i < nn; ++i) {
    // The old u is kept because v needs it after pu[i] is overwritten. Each iteration touches only
    // its own pair, which lets the loop run in parallel.
    const float ui = pu[i];
    pu[i] = c * ui + s * pv[i];
    pv[i] = c * pv[i] - s * ui;
  }
}

// Takes the eigenvalues of the 2 x 2 covariance matrix as the principal variances. For x = y = {1,
// 2, 3} all three moments are 1, so theta is pi/4, d is 2, major 2, minor 0 and corr 1.
void SERIES_STATS2(std::span<const float> x, std::span<const float> y, float& theta,
                   float& theta2, float& major, float& minor, float& corr) {
  const std::size_t n = std::min(x.size(), y.size());
  theta = 0.0f;
  theta2 = kSeriesPi;
  major = minor = corr = 0.0f;
  if (n < 2) return;
  const float fn = static_cast<float>(n);
  float xm = 0.0f, ym = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    xm += x[i];
    ym += y[i];
  }
  xm /= fn;
  ym /= fn;
  float sxx = 0.0f, syy = 0.0f, sxy = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float dx = x[i] - xm, dy = y[i] - ym;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  // The divisor n - 1 is why fewer than two pairs return early.
  sxx /= fn - 1.0f;
  syy /= fn - 1.0f;
  sxy /= fn - 1.0f;
  theta = std::atan2(2.0f * sxy, sxx - syy) / 2.0f;
  theta2 = theta + kSeriesPi;
  const float d = std::sqrt((sxx - syy) * (sxx - syy) + 4.0f * sxy * sxy);
  major = (sxx + syy + d) / 2.0f;
  minor = (sxx + syy - d) / 2.0f;
  const float den = std::sqrt(sxx) * std::sqrt(syy);
  corr = den > 0.0f ? sxy / den : 0.0f;
}

}  // namespace vrx
