// A wind sea over shallow and intermediate water from a calm boundary, run
// in-process from the files a user writes: over constant depth under a steady
// wind the height never falls along the fetch, never exceeds what the depth
// lets a sea carry, nor a steepness that waves can stand, whatever the
// frequency list and the cell size; and the seed sea that stands for the
// calm boundary is the same whatever the widths of the list's bins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frequency_lists.h"
#include "test_wave_driver_fixture.h"
#include "wave/wave_model.h"

namespace vrx::test {
namespace wave_shallow_sea_test {

struct List {
  const char* name;
  std::vector<double> freqs;
};

const std::vector<List>& lists() {
  static const std::vector<List> l = {{"0.04-0.40 by 0.02", linear_list(0.04, 0.40, 0.02)},
                                      {"0.04-1.00 by 0.02", linear_list(0.04, 1.00, 0.02)},
                                      {"25 log 0.04-1.0", log_list(0.04, 1.0, 25)},
                                      {"35 log 0.04-0.5", log_list(0.04, 0.5, 35)}};
  return l;
}

// Wave length (m) of period t (s) in depth d (m), linear dispersion.
double wave_length(double t, double d) {
  const double g = 9.806, om = 2.0 * M_PI / t;
  double lo = 1e-8, hi = 1e3;
  for (int it = 0; it < 200; ++it) {
    const double k = 0.5 * (lo + hi);
    (g * k * std::tanh(k * d) > om * om ? hi : lo) = k;
  }
  return 2.0 * M_PI / (0.5 * (lo + hi));
}

struct SeaRun {
  std::vector<double> hs, tp;  // middle row, by column from the seaward one
};

class WaveShallowSea : public WaveDriverTest, public ::testing::WithParamInterface<double> {
 protected:
  // 3 rows of constant depth, ni columns of dx m, a calm boundary and the
  // wind along the grid: the wave model as a run of "vrx2d case.sim" runs it
  SeaRun run(const std::vector<double>& freqs, double wind, double depth, double dx, int ni) {
    const int nj = 3, nd = 35;
    write_file(dir_ + "/case.sim", "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\nWAVE  wavfld\n");
    write_file(dir_ + "/case.opt", "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 0 0 0 0 0 0 0 0 1 0 0\n");
    std::string d = std::to_string(ni) + " " + std::to_string(nj) + " " + std::to_string(dx) + "\n";
    for (int j = 0; j < nj; ++j) {
      for (int i = 0; i < ni; ++i) d += " " + std::to_string(depth);
      d += "\n";
    }
    write_file(dir_ + "/case.dep", d);
    std::string e = std::to_string(freqs.size()) + " " + std::to_string(nd) + "\n";
    for (double f : freqs) e += " " + std::to_string(f);
    e += "\n1 " + std::to_string(wind) + " 0.0 " + std::to_string(freqs[freqs.size() / 2]) + " 0.0\n";
    for (std::size_t i = 0; i < freqs.size(); ++i) {
      for (int k = 0; k < nd; ++k) e += " 0";
      e += "\n";
    }
    write_file(dir_ + "/case.eng", e);
    WAVE_DRIVER_DEFAULTS();
    wave_settings = WAVE_RUN_SETTINGS{};
    wave_settings.wave_path = dir_ + "/";
    wave_settings.sim_file = "case.sim";
    testing::internal::CaptureStdout();
    WAVE_MODEL();
    testing::internal::GetCapturedStdout();
    SeaRun r;
    const WAVE_GRID_DATA& w = wave;
    EXPECT_EQ(w.NI, ni);
    for (int i = 1; i <= std::min(ni, w.NI); ++i) {
      r.hs.push_back(w.hs_fld(i, 2));
      r.tp.push_back(w.tp_fld(i, 2));
    }
    return r;
  }
};

double at(const std::vector<double>& v, double dx, double x) {
  const double c = x / dx;
  const std::size_t i = static_cast<std::size_t>(c);
  if (i + 1 >= v.size()) return v.back();
  const double t = c - static_cast<double>(i);
  return (1.0 - t) * v[i] + t * v[i + 1];
}

TEST_P(WaveShallowSea, SeaGrowsUpToItsDepthAndSteepnessLimits) {
  // 5 km of fetch in water up to 3 m deep, 20 km at 5 and 10 m; winds of
  // 15, 20 and 30 m/s; four frequency lists; cells of 25, 100 and 400 m.
  // Along the fetch the height never falls more than 1 % below the highest
  // it reached upstream; it stays within 0.6 of the depth, and from 1 km on
  // within a significant steepness Hs/Lp of 0.10 (Lp the length of the peak
  // period at the depth); from 2.5 km on the three cell sizes agree within
  // 5 %. The first column (the seed of the calm boundary) stays within 0.6
  // of the depth and does not depend on the width of the list's top bin:
  // 0.04-1.00 Hz by 0.02 and 25 bins spaced evenly in log over the same
  // span agree within 10 %.
  const double depth = GetParam();
  const double length = depth >= 5.0 ? 20000.0 : 5000.0;
  for (double wind : {15.0, 20.0, 30.0}) {
    double first[4] = {0, 0, 0, 0};
    for (std::size_t li = 0; li < lists().size(); ++li) {
      const List& l = lists()[li];
      std::vector<std::vector<double>> along;  // Hs every 500 m from 2.5 km, by cell size
      for (double dx : {25.0, 100.0, 400.0}) {
        const int ni = static_cast<int>(std::lround(length / dx)) + 1;
        const SeaRun r = run(l.freqs, wind, depth, dx, ni);
        ASSERT_EQ(static_cast<int>(r.hs.size()), ni);
        const std::string what = std::to_string(depth) + " m, " + std::to_string(wind) + " m/s, " + l.name +
                                 ", " + std::to_string(dx) + " m cells";
        double highest = 0.0;
        for (int i = 0; i < ni; ++i) {
          const double x = i * dx, h = r.hs[i];
          ASSERT_GE(h, 0.99 * highest) << what << ": Hs " << h << " at " << x << " m after " << highest;
          highest = std::max(highest, h);
          ASSERT_LE(h, 0.6 * depth) << what << ": at " << x << " m";
          if (x >= 1000.0) {
            const double lp = wave_length(r.tp[i], depth);
            ASSERT_LE(h / lp, 0.10) << what << ": Hs " << h << ", Tp " << r.tp[i] << " at " << x << " m";
          }
        }
        if (dx == 100.0) first[li] = r.hs[0];
        std::vector<double> v;
        for (double x = 2500.0; x <= (ni - 1) * dx + 1.0; x += 500.0) v.push_back(at(r.hs, dx, x));
        along.push_back(v);
      }
      std::size_t n = along[0].size();
      for (const auto& v : along) n = std::min(n, v.size());
      for (std::size_t q = 0; q < n; ++q) {
        double lo = 1e9, hi = 0.0;
        for (const auto& v : along) {
          lo = std::min(lo, v[q]);
          hi = std::max(hi, v[q]);
        }
        EXPECT_LE(hi / lo, 1.05) << depth << " m, " << wind << " m/s, " << l.name << ": cells of 25, 100 and "
                                 << "400 m give " << lo << " to " << hi << " m at " << 2500 + 500 * q << " m";
      }
    }
    EXPECT_GT(first[1], 0.0);
    EXPECT_NEAR(first[2] / first[1], 1.0, 0.10) << depth << " m, " << wind << " m/s: first column Hs "
                                                << first[1] << " (0.02 Hz bins) and " << first[2] << " (log bins)";
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, WaveShallowSea, ::testing::Values(0.5, 1.0, 2.0, 3.0, 5.0, 10.0),
                         [](const auto& info) {
                           const double d = info.param;
                           return "Depth" + std::to_string(static_cast<int>(d)) + "m" +
                                  (d < 1.0 ? std::string("5") : std::string());
                         });

}  // namespace wave_shallow_sea_test
}  // namespace vrx::test
