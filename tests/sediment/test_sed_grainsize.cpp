// Class fractions of log-normal grain-size distributions and percentile
// diameters of a sorted bed.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "sediment/sed_grainsize.h"

namespace vrx {
namespace {

// n classes evenly spaced on the logarithmic scale from lo to hi (bounds),
// each diameter the geometric mean of its bounds.
struct Classes {
  Array1<float> diam, bounds, logb;
  int n = 0;
  Classes(int count, float lo, float hi) : diam(count), bounds(count + 1), logb(count + 1), n(count) {
    for (int k = 1; k <= n + 1; ++k) {
      const float r = static_cast<float>(k - 1) / static_cast<float>(n);
      bounds(k) = lo * std::pow(hi / lo, r);
      logb(k) = std::log(bounds(k));
    }
    for (int k = 1; k <= n; ++k) diam(k) = std::sqrt(bounds(k) * bounds(k + 1));
  }
  // The class whose bounds hold d.
  int class_of(float d) const {
    for (int k = 1; k <= n; ++k)
      if (d < bounds(k + 1)) return k;
    return n;
  }
};

// D50 of each cell from its fractions.
float median_of(const Classes& c, const Array2<float>& frac, int i) {
  std::vector<float> f(static_cast<std::size_t>(c.n));
  for (int k = 1; k <= c.n; ++k) f[static_cast<std::size_t>(k - 1)] = frac(i, k);
  return SED_PERCENTILE_FN(c.n, c.diam, c.bounds, c.logb, f, 0.5f);
}

// Every class present and the fractions of every cell summing to 1, for
// spreads from none at all to enormous; a spread below 1 is the same
// distribution as its inverse; a distribution too narrow for the classes
// leaves the whole bed in the class of its median.
TEST(SedFractions, D50SigmaKeepsEveryClassAndSumsToOne) {
  const Classes c(8, 0.0625f, 4.0f);  // mm
  const int ncells = 4;
  Array1<float> d50(ncells);
  const float medians[ncells] = {0.07f, 0.2f, 0.9f, 3.5f};
  for (int i = 1; i <= ncells; ++i) d50(i) = medians[i - 1];
  for (float sigma : {1.0f, 1.001f, 1.1f, 1.5f, 4.0f, 100.0f, 1.0e10f, 1.0e30f, 0.5f}) {
    Array2<float> frac(ncells, c.n, -1.0f);
    SED_FRAC_D50SIGMA(c.n, c.diam, c.bounds, ncells, d50, sigma, frac);
    for (int i = 1; i <= ncells; ++i) {
      double sum = 0.0;
      for (int k = 1; k <= c.n; ++k) {
        EXPECT_GT(frac(i, k), 0.0f) << "sigma " << sigma << " cell " << i << " class " << k;
        EXPECT_TRUE(std::isfinite(frac(i, k)));
        sum += frac(i, k);
      }
      EXPECT_NEAR(sum, 1.0, 1.0e-6) << "sigma " << sigma << " cell " << i;
      if (sigma >= 1.0f && sigma <= 1.001f) {
        EXPECT_NEAR(frac(i, c.class_of(medians[i - 1])), 1.0f, 1.0e-6f) << "sigma " << sigma << " cell " << i;
      }
    }
    if (sigma == 0.5f) {
      Array2<float> twice(ncells, c.n);
      SED_FRAC_D50SIGMA(c.n, c.diam, c.bounds, ncells, d50, 2.0f, twice);
      for (int i = 1; i <= ncells; ++i)
        for (int k = 1; k <= c.n; ++k) EXPECT_FLOAT_EQ(frac(i, k), twice(i, k)) << i << " " << k;
    }
  }
  // A very large spread spreads the bed nearly evenly over the log-spaced
  // classes; a moderate one keeps its largest class at the median.
  Array2<float> wide(ncells, c.n), mid(ncells, c.n);
  SED_FRAC_D50SIGMA(c.n, c.diam, c.bounds, ncells, d50, 1.0e10f, wide);
  SED_FRAC_D50SIGMA(c.n, c.diam, c.bounds, ncells, d50, 1.5f, mid);
  for (int i = 1; i <= ncells; ++i) {
    int top = 1;
    for (int k = 1; k <= c.n; ++k) {
      EXPECT_NEAR(wide(i, k), 1.0f / c.n, 0.01f) << i << " " << k;
      if (mid(i, k) > mid(i, top)) top = k;
    }
    EXPECT_EQ(top, c.class_of(medians[i - 1])) << i;
  }
}

// D16, D50 and D84 of a log-normal give back the D50-and-sigma fractions;
// D35, D50 and D90 of a log-normal give fractions whose median lies in the
// median's class and close to the median.
TEST(SedFractions, ThreePercentileFitsReproduceTheirDistribution) {
  const Classes c(24, 0.05f, 8.0f);  // mm
  const int ncells = 5;
  const float sigma = 1.6f;
  const float z35 = -0.38532f, z90 = 1.28155f;  // standard normal quantiles
  Array1<float> d16(ncells), d35(ncells), d50(ncells), d84(ncells), d90(ncells);
  for (int i = 1; i <= ncells; ++i) {
    d50(i) = 0.15f * std::pow(2.1f, static_cast<float>(i - 1));
    d16(i) = d50(i) / sigma;
    d84(i) = d50(i) * sigma;
    d35(i) = d50(i) * std::exp(z35 * std::log(sigma));
    d90(i) = d50(i) * std::exp(z90 * std::log(sigma));
  }
  Array2<float> by_sigma(ncells, c.n), by_3pct(ncells, c.n), by_fit(ncells, c.n);
  SED_FRAC_D50SIGMA(c.n, c.diam, c.bounds, ncells, d50, sigma, by_sigma);
  SED_FRAC_3PCT(c.n, c.diam, c.bounds, ncells, d16, d50, d84, by_3pct);
  SED_FRAC_LOGNORMAL(c.n, c.diam, c.bounds, ncells, d35, d50, d90, by_fit);
  for (int i = 1; i <= ncells; ++i) {
    double sum = 0.0;
    int top = 1;
    for (int k = 1; k <= c.n; ++k) {
      EXPECT_NEAR(by_3pct(i, k), by_sigma(i, k), 1.0e-6f) << i << " " << k;
      sum += by_fit(i, k);
      if (by_fit(i, k) > by_fit(i, top)) top = k;
    }
    EXPECT_NEAR(sum, 1.0, 1.0e-6) << i;
    EXPECT_EQ(top, c.class_of(d50(i))) << i;
    // The fitted spread (0.61 ln(D90/D35)) is within 2 % of the true one,
    // so the recovered median is the median to a small part of a class.
    EXPECT_NEAR(median_of(c, by_fit, i) / d50(i), 1.0f, 0.03f) << i;
    EXPECT_NEAR(median_of(c, by_sigma, i) / d50(i), 1.0f, 0.03f) << i;
  }
}

// The percentile diameter: log interpolation within the class, the class
// diameter for a bed of one class, the top bound at or above the total,
// equal-diameter classes merged.
TEST(SedPercentile, InterpolatesOnTheLogarithmOfTheDiameter) {
  const Classes c(4, 0.1f, 1.6f);  // bounds 0.1, 0.2, 0.4, 0.8, 1.6
  struct Case {
    const char* what;
    std::vector<float> f;
    float p;
    float expect;
  };
  const std::vector<Case> cases = {
      {"half way into class 1", {0.5f, 0.5f, 0.0f, 0.0f}, 0.25f, std::sqrt(0.1f * 0.2f)},
      {"at the top of class 1", {0.5f, 0.5f, 0.0f, 0.0f}, 0.5f, 0.2f},
      {"a quarter into class 2", {0.2f, 0.4f, 0.4f, 0.0f}, 0.3f, std::exp(0.75f * std::log(0.2f) + 0.25f * std::log(0.4f))},
      {"all in class 1", {1.0f, 0.0f, 0.0f, 0.0f}, 0.5f, std::sqrt(0.1f * 0.2f)},
      {"all in class 2", {0.0f, 1.0f, 0.0f, 0.0f}, 0.5f, std::sqrt(0.2f * 0.4f)},
      {"all in class 3", {0.0f, 0.0f, 1.0f, 0.0f}, 0.5f, std::sqrt(0.4f * 0.8f)},
      {"all in class 4", {0.0f, 0.0f, 0.0f, 1.0f}, 0.5f, std::sqrt(0.8f * 1.6f)},
      {"p = 100 of a full bed", {0.25f, 0.25f, 0.25f, 0.25f}, 1.0f, 1.6f},
      {"p = 100 of a bed summing to 0.75", {0.25f, 0.25f, 0.25f, 0.0f}, 1.0f, 1.6f},
      {"p = 90 above a total of 0.8", {0.2f, 0.2f, 0.2f, 0.2f}, 0.9f, 1.6f},
      {"p = 1 in an empty first class", {0.0f, 0.5f, 0.5f, 0.0f}, 0.01f, std::exp(0.98f * std::log(0.2f) + 0.02f * std::log(0.4f))},
  };
  for (const Case& cs : cases)
    EXPECT_NEAR(SED_PERCENTILE_FN(c.n, c.diam, c.bounds, c.logb, cs.f, cs.p), cs.expect, 1.0e-5f * cs.expect)
        << cs.what;

  // Classes 2 and 3 of one diameter count as one class from 0.2 to 0.8.
  Classes twin = c;
  twin.diam(3) = twin.diam(2);
  const std::vector<float> f = {0.2f, 0.3f, 0.3f, 0.2f};
  EXPECT_NEAR(SED_PERCENTILE_FN(twin.n, twin.diam, twin.bounds, twin.logb, f, 0.5f), 0.4f, 1.0e-6f);
  EXPECT_NEAR(SED_PERCENTILE_FN(twin.n, twin.diam, twin.bounds, twin.logb, f, 0.35f),
              std::exp(0.75f * std::log(0.2f) + 0.25f * std::log(0.8f)), 1.0e-6f);
  EXPECT_NEAR(SED_PERCENTILE_FN(c.n, c.diam, c.bounds, c.logb, f, 0.5f), 0.4f, 1.0e-6f);  // distinct: the bound
  EXPECT_NEAR(SED_PERCENTILE_FN(c.n, c.diam, c.bounds, c.logb, f, 0.35f), std::sqrt(0.2f * 0.4f), 1.0e-6f);
  // Missing logarithms are taken from the bounds.
  EXPECT_NEAR(SED_PERCENTILE_FN(c.n, c.diam, c.bounds, Array1<float>{}, f, 0.35f), std::sqrt(0.2f * 0.4f), 1.0e-6f);
}

// Over the cells: each active cell gets its own percentile, rows beyond the
// active cells are left alone, and the thread count changes nothing.
TEST(SedPercentile, CellsInParallelMatchTheCellRoutine) {
  const Classes c(6, 0.1f, 6.4f);
  const int ncells = 301, nd = 310;
  Array1<float> d50(nd);
  for (int i = 1; i <= nd; ++i) d50(i) = 0.12f + 0.015f * static_cast<float>(i % 200);
  Array2<float> frac(nd, c.n, 0.0f);
  SED_FRAC_D50SIGMA(c.n, c.diam, c.bounds, nd, d50, 1.8f, frac);
  const int saved = omp_get_max_threads();
  std::vector<Array1<float>> out;
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    Array1<float> d(nd, -7.0f);
    SED_PERCENTILE_CELLS(90, c.n, c.diam, c.bounds, c.logb, ncells, frac, d);
    out.push_back(d);
  }
  omp_set_num_threads(saved);
  for (int i = 1; i <= nd; ++i) {
    if (i > ncells) {
      EXPECT_EQ(out[0](i), -7.0f) << i;
      continue;
    }
    std::vector<float> f(static_cast<std::size_t>(c.n));
    for (int k = 1; k <= c.n; ++k) f[static_cast<std::size_t>(k - 1)] = frac(i, k);
    EXPECT_EQ(out[0](i), SED_PERCENTILE_FN(c.n, c.diam, c.bounds, c.logb, f, 0.9f)) << i;
    EXPECT_EQ(out[0](i), out[1](i)) << i;
    EXPECT_GT(out[0](i), d50(i)) << i;
  }
}

}  // namespace
}  // namespace vrx
