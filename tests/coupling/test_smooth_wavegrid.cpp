// Smoothing on the wave grid and the not-a-number check of its arrays.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "coupling/smooth_wavegrid.h"

namespace vrx {
namespace {

std::vector<float> values(const Array2<float>& a) {
  return std::vector<float>(a.data(), a.data() + a.n1() * a.n2());
}

TEST(SmoothWaveGrid, SpikeEdgesAndMethods) {
  Array2<float> depth(5, 5, 3.0f);
  Array2<float> phi(5, 5, 0.0f);
  phi(3, 3) = 6.0f;
  Array2<float> plain = phi;
  SMOOTH_WAVEGRID_SCAL(plain, 1, 0, depth, 0.05f);
  EXPECT_FLOAT_EQ(plain(3, 3), 2.0f);
  for (auto [i, j] : {std::pair{2, 3}, {4, 3}, {3, 2}, {3, 4}}) EXPECT_FLOAT_EQ(plain(i, j), 1.0f);
  EXPECT_FLOAT_EQ(plain(2, 2), 0.0f);
  // Unknown method or no passes: unchanged.
  for (auto [n, m] : {std::pair{0, 0}, {2, 2}, {2, -1}}) {
    Array2<float> same = phi;
    SMOOTH_WAVEGRID_SCAL(same, n, m, depth, 0.05f);
    EXPECT_EQ(values(same), values(phi));
  }
  // A corner counts itself twice more: a uniform field stays uniform on
  // every method, and a 1 x 1 grid keeps its value.
  Array2<float> uni(5, 5, 1.25f);
  for (int m : {0, 1}) {
    SMOOTH_WAVEGRID_SCAL(uni, 3, m, depth, 0.05f);
    for (float x : values(uni)) EXPECT_FLOAT_EQ(x, 1.25f);
  }
  Array2<float> one(1, 1, 7.0f), d1(1, 1, 1.0f);
  SMOOTH_WAVEGRID_SCAL(one, 4, 0, d1, 0.05f);
  EXPECT_FLOAT_EQ(one(1, 1), 7.0f);
  // Depth-aware: a dry cell keeps its value and a wet cell beside it takes
  // its own value in place of the dry one's.
  Array2<float> edge(5, 5, 1.0f);
  for (int j = 1; j <= 5; ++j) {
    depth(5, j) = 0.01f;
    edge(5, j) = 50.0f;
  }
  Array2<float> aware = edge;
  SMOOTH_WAVEGRID_SCAL(aware, 2, 1, depth, 0.05f);
  for (int j = 1; j <= 5; ++j) {
    EXPECT_FLOAT_EQ(aware(4, j), 1.0f);
    EXPECT_EQ(aware(5, j), 50.0f);
  }
  SMOOTH_WAVEGRID_SCAL(edge, 1, 0, depth, 0.05f);
  EXPECT_FLOAT_EQ(edge(4, 3), (2.0f + 3.0f + 50.0f) / 6.0f);  // the plain pass does not know
}

TEST(SmoothWaveGrid, SameBitsOnOneAndSeveralThreads) {
  Array2<float> depth(120, 60), phi(120, 60);
  for (int j = 1; j <= 60; ++j)
    for (int i = 1; i <= 120; ++i) {
      depth(i, j) = static_cast<float>((i * 31 + j * 17) % 23) * 0.01f;
      phi(i, j) = static_cast<float>((i * 7919 + j * 104729) % 97) * 0.13f;
    }
  for (int m : {0, 1}) {
    Array2<float> a = phi, b = phi;
    omp_set_num_threads(1);
    SMOOTH_WAVEGRID_SCAL(a, 3, m, depth, 0.05f);
    omp_set_num_threads(4);
    SMOOTH_WAVEGRID_SCAL(b, 3, m, depth, 0.05f);
    EXPECT_EQ(values(a), values(b)) << m;
  }
  omp_set_num_threads(omp_get_num_procs());
}

TEST(WaveDebugArray, NotANumberIsReportedAndZeroed) {
  Array2<float> a(3, 2, 1.0f);
  int status = 5;
  WAVE_DEBUG_ARRAY_WRITE(a, "H", status);
  EXPECT_EQ(status, 0);
  a(2, 1) = std::numeric_limits<float>::quiet_NaN();
  testing::internal::CaptureStdout();
  WAVE_DEBUG_ARRAY_WRITE(a, "H", status);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, -1);
  EXPECT_EQ(a(2, 1), 0.0f);
  EXPECT_EQ(a(1, 1), 1.0f);
  EXPECT_NE(out.find("H(    2    1)="), std::string::npos) << out;
}

}  // namespace
}  // namespace vrx
