// A wave run alone on a beach raised far above its datum (its depths and the
// levels of its water-level file alike) gives the waves of the same beach at
// the datum. Held
// against the datum, ground more than 20 m above it was taken 20 m above it
// (under 80 m of water at 100 m up) and levels of 900 m or more were taken
// for missing ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/text_format.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace wave_raised {

#ifdef VRX2D_EXE

// A 1:40 beach of 120 x 5 cells of 2.5 m from 6 m deep to 1.4 m above the
// datum (depths on whole 1/32 m), the sea 0.25 m above the datum; one 8 s
// swell from the marching direction; XMDF output.
constexpr int kNi = 120, kNj = 5;
double depth(int i) { return 6.0 - (i - 1) / 16.0; }

struct WaveRun {
  RunResult r;
  Solution height, period, direction, dissipation;
};

WaveRun run_beach(double raise) {
  const std::string dir = make_temp_dir("wave_raised_" + std::to_string(static_cast<int>(raise)));
  std::string d = std::to_string(kNi) + " " + std::to_string(kNj) + " 2.5\n";
  std::string l = "levels\n1.0\n";
  for (int j = kNj; j >= 1; --j) {
    for (int i = 1; i <= kNi; ++i) {
      d += " " + fmt_F(depth(i) - raise, 12, 5);
      l += " " + fmt_F(0.25 + raise, 12, 5);
    }
    d += "\n";
    l += "\n";
  }
  write_file(dir + "/case.dep", d);
  write_file(dir + "/case.eta", l);
  const int nf = 8, nd = 35;
  std::string s = std::to_string(nf) + " " + std::to_string(nd) + "\n";
  for (int i = 0; i < nf; ++i) s += " " + fmt_F(0.095 + 0.01 * i, 6, 3);
  s += "\n1 0.0 0.0 0.125 0.0\n";
  for (int i = 0; i < nf; ++i) {
    const double fr = 0.095 + 0.01 * i;
    for (int k = 1; k <= nd; ++k) {
      const double th = k * M_PI / (nd + 1) - M_PI / 2;
      const double c = std::max(0.0, std::cos(th));
      s += " " + fmt_F(2.0 * std::exp(-std::pow((fr - 0.125) / 0.008, 2)) * std::pow(c, 20), 8, 5);
    }
    s += "\n";
  }
  write_file(dir + "/case.eng", s);
  write_file(dir + "/case.opt", "0 0 1 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n");
  write_file(dir + "/case.sim",
             "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\nWAVE  wavfld\nETA   case.eta\n");
  WaveRun w;
  w.r = run_command(std::string("timeout 300 ") + VRX2D_EXE + " case.sim", dir);
  w.height = read_solution(dir + "/case_out.h5", "Dataset/Height");
  w.period = read_solution(dir + "/case_out.h5", "Dataset/Period");
  w.direction = read_solution(dir + "/case_out.h5", "Dataset/Direction");
  w.dissipation = read_solution(dir + "/case_out.h5", "Dataset/Breaking_Dissipation");
  return w;
}

// Raised 100 and 1,000 m: the same heights, periods, directions and
// breaking dissipation, to the last bit (the depths and levels held against
// the run's own reference height are those of the datum run).
TEST(WaveRaisedRun, RaisedBeachGivesTheWavesOfTheDatumRun) {
  const WaveRun base = run_beach(0.0);
  ASSERT_EQ(base.r.exit_code, 0) << base.r.out.substr(0, 3000);
  ASSERT_EQ(base.height.times.size(), 1u);
  ASSERT_EQ(base.height.values.size(), static_cast<std::size_t>(kNi * kNj));
  float hmax = 0.0f;
  for (float h : base.height.values) hmax = std::max(hmax, h);
  EXPECT_GT(hmax, 0.3f);  // the swell reaches the beach
  for (double raise : {100.0, 1000.0}) {
    const WaveRun w = run_beach(raise);
    ASSERT_EQ(w.r.exit_code, 0) << raise << "\n" << w.r.out.substr(0, 3000);
    EXPECT_EQ(w.height.values, base.height.values) << raise;
    EXPECT_EQ(w.period.values, base.period.values) << raise;
    EXPECT_EQ(w.direction.values, base.direction.values) << raise;
    EXPECT_EQ(w.dissipation.values, base.dissipation.values) << raise;
  }
}

#endif

}  // namespace wave_raised
}  // namespace vrx::test
