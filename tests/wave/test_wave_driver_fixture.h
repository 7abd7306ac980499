// A fresh working folder and a fresh wave data set for every driver test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "wave/wave_model.h"
#include "support/test_support.h"
#include "wave/wave_driver.h"

namespace vrx::test {

class WaveDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    old_dir_ = getcwd(buf, sizeof buf) ? buf : ".";
    dir_ = make_temp_dir("wave_driver");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    WAVE_DRIVER_DEFAULTS();
    wave_settings = WAVE_RUN_SETTINGS{};
  }
  void TearDown() override {
    WAVE_DRIVER_DEFAULTS();
    if (chdir(old_dir_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_dir_;
  }

  // A grid of ni x nj cells of size dx with depth d(i, j), as the set-up leaves it.
  static void grid(int ni, int nj, float dx, const std::function<float(int, int)>& d) {
    WAVE_GRID_DATA& w = wave;
    w.NI = ni;
    w.NJ = nj;
    w.dx = dx;
    WAVE_GRID_ALLOCATE(ni, nj);
    w.dmin = 10000;
    w.dmax = 0;
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i) {
        w.dep(i, j) = d(i, j);
        w.dmin = std::min(w.dmin, w.dep(i, j));
        w.dmax = std::max(w.dmax, w.dep(i, j));
      }
    w.dep0 = w.dep;
    for (int i = 1; i <= ni; ++i) w.dxs(i) = dx;
    for (int j = 1; j <= nj; ++j) w.dys(j) = dx;
    w.xlen = dx * ni;
    w.ylen = dx * nj;
  }

  // Working spectrum lists of nf frequencies f0 + k df and nd directions.
  static void spectrum_lists(int nf, float f0, float df, int nd, int iview = 0) {
    WAVE_GRID_DATA& w = wave;
    w.nf = w.nfw = nf;
    w.nd = w.ndw = nd;
    w.iview = iview;
    for (int i = 1; i <= nf; ++i) w.freq[i] = w.freqw[i] = f0 + (i - 1) * df;
    w.dth = (iview <= 0 ? 180.0f / (nd + 1) : 180.0f / nd) * w.deg2rad;
    const float b = iview <= 0 ? w.pi2 : w.pi2 + 0.5f * w.dth;
    for (int k = 1; k <= nd; ++k) {
      w.theta[k] = k * w.dth - b;
      w.costh[k] = std::cos(w.theta[k]);
      w.sinth[k] = std::sin(w.theta[k]);
    }
    w.mid = (nd + 1) / 2;
    if (w.spectrum.empty()) w.spectrum.assign(WAVE_MAX_FREQ, WAVE_MAX_DIR, 0.0f);
    wave_dfreq();
  }

  // Sum of S dtheta df over the working table.
  static double energy() {
    const WAVE_GRID_DATA& w = wave;
    double e = 0;
    for (int k = 1; k <= w.ndw; ++k)
      for (int i = 1; i <= w.nfw; ++i) e += double(w.spectrum(i, k)) * w.dfreq[i] * w.dth;
    return e;
  }

  std::string dir_, old_dir_;
};

}  // namespace vrx::test
