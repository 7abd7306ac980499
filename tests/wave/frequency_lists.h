// Frequency lists of the wave tests' spectra: evenly spaced and logarithmic.
#pragma once
#include <cmath>
#include <vector>

namespace vrx::test {

// lo, lo + step, ... hi (hi included when the span is a whole number of steps).
inline std::vector<double> linear_list(double lo, double hi, double step) {
  std::vector<double> f;
  const int n = static_cast<int>(std::lround((hi - lo) / step)) + 1;
  for (int k = 0; k < n; ++k) f.push_back(lo + step * k);
  return f;
}

// n frequencies from lo to hi, each the same factor above the one before.
inline std::vector<double> log_list(double lo, double hi, int n) {
  std::vector<double> f;
  for (int k = 0; k < n; ++k) f.push_back(lo * std::pow(hi / lo, k / (n - 1.0)));
  return f;
}

}  // namespace vrx::test
