// Class fractions of log-normal grain-size distributions and percentile
// diameters of a sorted bed.
#include "sediment/sed_grainsize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "base/special_functions.h"

namespace vrx {

namespace {

constexpr float kFracFloor = 1.0e-20f;  // no class ever vanishes

// The usable extent of the inputs: no loop reads past an array.
int classes_of(int n, const Array1<float>& diam, const Array1<float>& bounds, const Array2<float>& frac) {
  const std::size_t m = std::min({static_cast<std::size_t>(std::max(n, 0)), diam.size(),
                                  bounds.size() > 0 ? bounds.size() - 1 : 0, frac.n2()});
  return static_cast<int>(m);
}
int cells_of(int ncells, const Array2<float>& frac, std::initializer_list<const Array1<float>*> per_cell) {
  std::size_t m = std::min(static_cast<std::size_t>(std::max(ncells, 0)), frac.n1());
  for (const Array1<float>* a : per_cell) m = std::min(m, a->size());
  return static_cast<int>(m);
}

// Fractions of cell i for a log-normal with log-median mu and log-spread s:
// the density at each class diameter times the class width, floored and
// scaled to sum 1. The spread of ln d is |s|. A distribution too narrow for
// the classes to resolve (no spread, or every class below the floor) puts
// the cell's bed into the class that holds its median.
void lognormal_cell(int n, const Array1<float>& diam, const Array1<float>& bounds, float mu, float s,
                    Array2<float>& frac, std::size_t i) {
  s = std::fabs(s);
  bool resolved = std::isfinite(mu) && std::isfinite(s) && s > 0.0f;
  float sum = 0.0f;
  if (resolved) {
    resolved = false;
    for (int k = 1; k <= n; ++k) {
      const std::size_t kk = static_cast<std::size_t>(k);
      const float v = MATH_LOGNORMAL_PDF(diam(kk), mu, s) * (bounds(kk + 1) - bounds(kk));
      if (v > kFracFloor) resolved = true;
      frac(i, kk) = v > kFracFloor ? v : kFracFloor;  // a value that is not a number takes the floor
      sum += frac(i, kk);
    }
  }
  if (!resolved) {
    const float median = std::exp(mu);
    int kin = 1;
    while (kin < n && !(median < bounds(static_cast<std::size_t>(kin + 1)))) ++kin;
    sum = 0.0f;
    for (int k = 1; k <= n; ++k) {
      frac(i, static_cast<std::size_t>(k)) = k == kin ? 1.0f : kFracFloor;
      sum += frac(i, static_cast<std::size_t>(k));
    }
  }
  for (int k = 1; k <= n; ++k) frac(i, static_cast<std::size_t>(k)) /= sum;
}

// The percentile core over fractions given by an accessor f(k), k = 1 .. n.
template <class Frac>
float percentile_of(int n, const Array1<float>& diam, const Array1<float>& bounds, const Array1<float>& logb,
                    Frac f, float q) {
  auto lnb = [&](int k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    return logb.size() >= static_cast<std::size_t>(n + 1) ? logb(kk) : std::log(bounds(kk));
  };
  float total = 0.0f;
  for (int k = 1; k <= n; ++k) total += f(k);
  if (!(q < total)) return bounds(static_cast<std::size_t>(n + 1));
  // First class with F(k-1) < q <= F(k).
  float below = 0.0f, upto = 0.0f;
  int k = 1;
  for (; k <= n; ++k) {
    upto = below + f(k);
    if (upto >= q && q > below) break;
    below = upto;
  }
  if (k > n) return bounds(static_cast<std::size_t>(n + 1));  // fractions that are not numbers
  // Classes of the same diameter as class k count as one.
  int k1 = k, k2 = k;
  if (diam.size() >= static_cast<std::size_t>(n)) {
    const float dk = diam(static_cast<std::size_t>(k));
    while (k1 > 1 && std::fabs(diam(static_cast<std::size_t>(k1 - 1)) - dk) < 1.0e-6f) {
      --k1;
      below -= f(k1);
    }
    while (k2 < n && std::fabs(diam(static_cast<std::size_t>(k2 + 1)) - dk) < 1.0e-6f) {
      ++k2;
      upto += f(k2);
    }
  }
  const float span = upto - below;
  const float w = span > 0.0f ? std::clamp((upto - q) / span, 0.0f, 1.0f) : 0.5f;
  return std::exp(w * lnb(k1) + (1.0f - w) * lnb(k2 + 1));
}

}  // namespace

void SED_FRAC_D50SIGMA(int n, const Array1<float>& diam, const Array1<float>& bounds, int ncells,
                       const Array1<float>& d50, float sigma, Array2<float>& frac) {
  n = classes_of(n, diam, bounds, frac);
  ncells = cells_of(ncells, frac, {&d50});
  const float s = std::log(sigma);
  for (int i = 1; i <= ncells; ++i) {
    const std::size_t ii = static_cast<std::size_t>(i);
    lognormal_cell(n, diam, bounds, std::log(d50(ii)), s, frac, ii);
  }
}

void SED_FRAC_3PCT(int n, const Array1<float>& diam, const Array1<float>& bounds, int ncells,
                   const Array1<float>& d16, const Array1<float>& d50, const Array1<float>& d84,
                   Array2<float>& frac) {
  n = classes_of(n, diam, bounds, frac);
  ncells = cells_of(ncells, frac, {&d16, &d50, &d84});
  for (int i = 1; i <= ncells; ++i) {
    const std::size_t ii = static_cast<std::size_t>(i);
    const float s = std::log(std::sqrt(d84(ii) / d16(ii)));
    lognormal_cell(n, diam, bounds, std::log(d50(ii)), s, frac, ii);
  }
}

void SED_FRAC_LOGNORMAL(int n, const Array1<float>& diam, const Array1<float>& bounds, int ncells,
                        const Array1<float>& d35, const Array1<float>& d50, const Array1<float>& d90,
                        Array2<float>& frac) {
  n = classes_of(n, diam, bounds, frac);
  ncells = cells_of(ncells, frac, {&d35, &d50, &d90});
  for (int i = 1; i <= ncells; ++i) {
    const std::size_t ii = static_cast<std::size_t>(i);
    const float s = std::log(std::pow(d90(ii) / d35(ii), 0.61f));
    lognormal_cell(n, diam, bounds, std::log(d50(ii)), s, frac, ii);
  }
}

float SED_PERCENTILE_FN(int n, const Array1<float>& diam, const Array1<float>& bounds,
                        const Array1<float>& logb, std::span<const float> f, float p) {
  n = std::min({n, static_cast<int>(f.size()), static_cast<int>(bounds.size()) - 1});
  if (n < 1) return 0.0f;
  return percentile_of(n, diam, bounds, logb, [&f](int k) { return f[static_cast<std::size_t>(k - 1)]; }, p);
}

void SED_PERCENTILE_CELLS(int p, int n, const Array1<float>& diam, const Array1<float>& bounds,
                          const Array1<float>& logb, int ncells, const Array2<float>& frac,
                          Array1<float>& dout) {
  n = std::min({n, static_cast<int>(frac.n2()), static_cast<int>(bounds.size()) - 1});
  ncells = std::min({ncells, static_cast<int>(frac.n1()), static_cast<int>(dout.size())});
  if (n < 1) return;
  const float q = 0.01f * static_cast<float>(p);
#pragma omp parallel for schedule(static) if (ncells * n > 2000)
  for (int i = 1; i <= ncells; ++i) {
    const std::size_t ii = static_cast<std::size_t>(i);
    dout(ii) = percentile_of(n, diam, bounds, logb,
                             [&frac, ii](int k) { return frac(ii, static_cast<std::size_t>(k)); }, q);
  }
}

}  // namespace vrx
