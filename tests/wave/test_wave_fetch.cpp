// Wind seas along a fetch of constant depth, run as a user runs them
// ("vrx2d case.sim" on files written here): whatever frequency list the
// spectrum file gives, the sea grows steadily with fetch and its peak
// leaves the top of the list; a sea already there keeps growing under a
// following wind. And the wave-current relation near blocking in deep
// water.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frequency_lists.h"
#include "support/test_support.h"
#include "wave/wave_column.h"
#include "wave/wave_solver.h"

namespace vrx::test {
namespace wave_fetch_test {

// T 3 s in 20 m of water against a current close to blocking: the forward
// root lies at up to four times the still-water wave number (kh up to 36),
// and it is found, not replaced by the still-water waves.
double exact_forward_k(double omega, double h, double un) {
  const double g = 9.806;
  auto f = [&](double k) { return std::sqrt(g * k * std::tanh(k * h)) - (omega - k * un); };
  double lo = 1e-8, hi = lo;
  while (f(hi) < 0.0) {
    lo = hi;
    hi = hi * 1.01 + 1e-4;
  }
  for (int it = 0; it < 200; ++it) {
    const double k = 0.5 * (lo + hi);
    (f(k) > 0.0 ? hi : lo) = k;
  }
  return 0.5 * (lo + hi);
}

TEST(WaveFetch, DeepWaterRootNearBlockingIsFound) {
  const float omega = 2.0f * 3.14159265f / 3.0f, h = 20.0f;
  // blocking in deep water: U = -g/(4 omega), where cg + U = 0 at k = 4 omega^2/g
  const double ublock = -9.806 / (4.0 * omega);
  for (double frac : {0.5, 0.9, 0.99, 0.992, 0.995, 0.998, 0.999}) {
    const float u = static_cast<float>(frac * ublock);
    float cp, cg, s, k;
    WAVE_DISPERSION(0.0f, h, u, 0.0f, omega, cp, cg, s, k);
    const double ke = exact_forward_k(omega, h, u);
    EXPECT_NEAR(k / ke, 1.0, 2e-3) << frac << " of blocking, kh " << ke * h;
    EXPECT_NEAR(s / (omega - ke * u), 1.0, 2e-3) << frac << " of blocking";
    // against the current the intrinsic frequency rises (to 2 omega at blocking)
    EXPECT_GT(s, 1.1f * omega) << frac << " of blocking: the current shifts the waves";
    EXPECT_GT(cg + u, 0.0f) << frac << " of blocking";
  }
}

// The two dissipation formulas switch breaking on at a root-mean-square
// height that is a fixed share of the breaker height: just below it they
// give no breaking, just above it a finite rate.
TEST(WaveFetch, BreakingSwitchesOnAtTheOnsetHeight) {
  const float hb = 3.17f, fp = 0.26f, depth = 10.0f;
  for (bool second : {false, true}) {
    const float x = second ? wave_break_onset_b() : wave_break_onset_a();
    EXPECT_GT(x, 0.3f) << (second ? "B" : "A");
    EXPECT_LT(x, 0.9f) << (second ? "B" : "A");
    for (float f : {0.999f, 1.001f}) {
      float q = 0.0f, d = 0.0f, rate = 0.0f;
      int flag = -1;
      if (second)
        WAVE_BREAK_DISS_B(depth, hb, f * x * hb, fp, q, d, flag, rate);
      else
        WAVE_BREAK_DISS_A(hb, f * x * hb, fp, q, d, flag, rate);
      const bool above = f > 1.0f;
      EXPECT_EQ(flag, above ? 1 : 0) << (second ? "B" : "A") << " at " << f << " of the onset";
      if (above) {
        // the rate jumps from 0 to the formula's value at a fraction of 0.02
        const float h = x * hb;
        const float expect = second ? 0.8154944f * 2.601269f * fp * 0.02f * h / depth
                                    : 0.8154944f * 2.4525f * fp * 0.02f * (hb / h) * (hb / h);
        EXPECT_NEAR(q, 0.02f, 4e-4f) << (second ? "B" : "A");
        EXPECT_NEAR(rate / expect, 1.0f, 0.03f) << (second ? "B" : "A");
      } else {
        EXPECT_EQ(rate, 0.0f) << (second ? "B" : "A");
      }
    }
  }
}

// A case of ni columns of dx m and 3 rows over constant depth, with the
// frequency list `freqs`, a boundary sea of hs0 m peaked at fp0 Hz (none
// when hs0 is 0) and a wind along the grid.
struct FetchRun {
  std::vector<double> hs, tp;  // middle row, by column from 0
  std::string out;
};

FetchRun run_fetch(const std::vector<double>& freqs, double wind, double depth, int ni, double hs0 = 0.0,
                   double fp0 = 0.2, double dx = 100.0) {
  const int nj = 3, nd = 35;
  const std::string dir = make_temp_dir("wave_fetch");
  write_file(dir + "/case.sim", "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\nWAVE  wavfld\n");
  write_file(dir + "/case.opt", "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 0 0 0 0 0 0 0 0 1 0 0\n");
  std::string d = std::to_string(ni) + " " + std::to_string(nj) + " " + std::to_string(dx) + "\n";
  for (int j = 0; j < nj; ++j) {
    for (int i = 0; i < ni; ++i) d += " " + std::to_string(depth);
    d += "\n";
  }
  write_file(dir + "/case.dep", d);
  // boundary sea: a narrow peak, cos^2 about the grid's axis, scaled to hs0
  const double dth = M_PI / (nd + 1);
  const std::size_t nf = freqs.size();
  std::vector<double> table(nf * nd, 0.0);
  if (hs0 > 0.0) {
    double m0 = 0.0;
    for (std::size_t i = 0; i < nf; ++i) {
      const double lo = freqs[i > 0 ? i - 1 : 0], hi = freqs[std::min(i + 1, nf - 1)];
      const double width = (hi - lo) / ((i > 0 && i + 1 < nf) ? 2.0 : 1.0);
      for (int k = 1; k <= nd; ++k) {
        const double c = std::max(0.0, std::cos(k * dth - M_PI / 2));
        const double v = std::exp(-std::pow((freqs[i] - fp0) / (0.15 * fp0), 2)) * c * c;
        table[i * nd + k - 1] = v;
        m0 += v * width * dth;
      }
    }
    for (double& v : table) v *= (hs0 / 4.0) * (hs0 / 4.0) / m0;
  }
  std::string e = std::to_string(nf) + " " + std::to_string(nd) + "\n";
  for (double f : freqs) e += " " + std::to_string(f);
  e += "\n1 " + std::to_string(wind) + " 0.0 " + std::to_string(freqs[nf / 2]) + " 0.0\n";
  for (std::size_t i = 0; i < nf; ++i) {
    for (int k = 0; k < nd; ++k) e += " " + std::to_string(table[i * nd + k]);
    e += "\n";
  }
  write_file(dir + "/case.eng", e);
  FetchRun r;
  const RunResult rr = run_command(std::string("timeout 120 ") + VRX2D_EXE + " case.sim", dir);
  r.out = rr.out;
  EXPECT_EQ(rr.exit_code, 0) << rr.out.substr(0, 2000);
  if (rr.exit_code != 0) return r;
  // the field file: header, identifier, then the height block (fields of 7)
  // and the period block (fields of 5), each last row first
  const auto lines = lines_of(read_file(dir + "/wavfld"));
  std::size_t ln = 2;
  auto block = [&](std::size_t wd) {
    std::vector<double> mid(ni, 0.0);
    for (int j = nj; j >= 1; --j) {
      int i = 0;
      while (i < ni) {
        const std::string& l = lines.at(ln++);
        for (std::size_t p = 0; p + wd <= l.size() && i < ni; p += wd, ++i)
          if (j == 2) mid[i] = std::stod(l.substr(p, wd));
      }
    }
    return mid;
  };
  r.hs = block(7);
  r.tp = block(5);
  return r;
}

#ifdef VRX2D_EXE

TEST(WaveFetch, WindSeaGrowsWithFetchWhateverTheFrequencyList) {
  // 15 m/s along the grid over 10 m of water from a calm boundary, 3 km of
  // 100 m cells: lists from 0.04 Hz to tops of 0.3 to 1.0 Hz, linear and
  // logarithmic, 15 to 50 bins. The height never falls from one column to
  // the next by more than 1 %, and the peak leaves the top of the list:
  // 3 km on, the peak period is at least 2 s (a list that ends below
  // 0.5 Hz holds a peak that long only near its top). And at 20 m/s over
  // 12 and 20 km of 100 and 400 m cells, where the sea reaches the height at which
  // depth-induced breaking switches on (Hs about 2.3 m, peak 3.8 s): a cell
  // the waves cross in less time than breaking needs to bring them down to
  // that height must not take them below it. And with 25 bins spaced
  // evenly in log (kept as 7 bins half as far apart again) over 9 km of
  // 25 m cells, where the peak leaves its last deep-water bin at 8.2 km
  // for one in which depth-induced breaking acts: breaking comes in as the
  // energy moves over, never all at once on a sea already above its onset;
  // nor does it act while the peak bin is in deep water (35 log bins to
  // 0.5 Hz, whose peak sits at 3.4 s, k h 3.5, from 6 to 11 km). Nor does
  // the height drift down over many columns: it never falls more than 1 %
  // below the highest it reached upstream
  struct Case {
    const char* name;
    std::vector<double> freqs;
    double wind = 15.0;
    int ni = 31;
    double dx = 100.0;
  };
  const Case cases[] = {{"0.04-0.30 by 0.02", linear_list(0.04, 0.30, 0.02)},
                        {"0.04-0.46 by 0.02", linear_list(0.04, 0.46, 0.02)},
                        {"0.04-0.60 by 0.02", linear_list(0.04, 0.60, 0.02)},
                        {"0.04-0.82 by 0.02", linear_list(0.04, 0.82, 0.02)},
                        {"0.04-1.00 by 0.02", linear_list(0.04, 1.00, 0.02)},
                        {"0.10-0.82 by 0.06", linear_list(0.10, 0.82, 0.06)},
                        {"15 log 0.04-0.30", log_list(0.04, 0.30, 15)},
                        {"15 log 0.04-1.0", log_list(0.04, 1.0, 15)},
                        {"41 log 0.04-1.0", log_list(0.04, 1.0, 41)},
                        {"50 log 0.04-1.0", log_list(0.04, 1.0, 50)},
                        {"20 m/s, 0.04-1.00 by 0.02, 20 km of 100 m", linear_list(0.04, 1.00, 0.02), 20.0, 201},
                        {"20 m/s, 0.04-1.00 by 0.02, 20 km of 400 m", linear_list(0.04, 1.00, 0.02), 20.0, 51,
                         400.0},
                        {"20 m/s, 25 log 0.04-1.0, 12 km of 400 m", log_list(0.04, 1.0, 25), 20.0, 31, 400.0},
                        {"20 m/s, 25 log 0.04-1.0, 9 km of 25 m", log_list(0.04, 1.0, 25), 20.0, 361, 25.0},
                        {"20 m/s, 35 log 0.04-0.5, 12 km of 100 m", log_list(0.04, 0.5, 35), 20.0, 121}};
  for (const Case& c : cases) {
    const int ni = c.ni;
    const FetchRun r = run_fetch(c.freqs, c.wind, 10.0, ni, 0.0, 0.2, c.dx);
    ASSERT_EQ(static_cast<int>(r.hs.size()), ni) << c.name;
    // from the seaward column on: the seed sea that stands for the calm
    // boundary does not lose height in the first solved column, where the
    // wind's reach is still short
    double highest = r.hs[0];
    for (int i = 1; i < ni; ++i) {
      ASSERT_GE(r.hs[i], 0.99 * r.hs[i - 1]) << c.name << ": column " << i << " of " << c.dx << " m, Hs "
                                             << r.hs[i - 1] << " then " << r.hs[i];
      ASSERT_GE(r.hs[i], 0.99 * highest) << c.name << ": column " << i << " of " << c.dx << " m, Hs "
                                         << r.hs[i] << " after " << highest << " upstream";
      highest = std::max(highest, r.hs[i]);
    }
    EXPECT_GT(r.hs[ni - 1], 2.0 * r.hs[0]) << c.name;
    EXPECT_GE(r.tp[ni - 1], 2.0) << c.name << ": peak period at the end of the fetch";
    EXPECT_GE(r.tp[ni - 1], r.tp[10]) << c.name << ": peak period at the end against column 10";
  }
}

TEST(WaveFetch, LevelOffHeightDoesNotGrowWithTheCellSize) {
  // 20 m/s over 20 km of 10 m deep water: the sea levels off where
  // depth-induced breaking holds it against the wind. Cells of 200 and
  // 400 m are marched in sub-steps; breaking that brings a row down to its
  // onset height within a step also takes up the wind's input of the
  // sub-steps before the last, so the height reached is that of 100 m
  // cells, not the wind's growth over the whole step above it
  const std::vector<double> freqs = linear_list(0.04, 1.00, 0.02);
  double h100 = 0.0;
  for (double dx : {100.0, 200.0, 400.0}) {
    const int ni = static_cast<int>(std::lround(20000.0 / dx)) + 1;
    const FetchRun r = run_fetch(freqs, 20.0, 10.0, ni, 0.0, 0.2, dx);
    ASSERT_EQ(static_cast<int>(r.hs.size()), ni) << dx << " m cells";
    const double h = r.hs[ni - 1];
    // breaking holds the sea at the height its peak wave can carry in 10 m
    // of water, about 2.0 m
    EXPECT_GT(h, 1.9) << dx << " m cells";
    EXPECT_LT(h, 2.1) << dx << " m cells";
    if (dx == 100.0)
      h100 = h;
    else
      EXPECT_NEAR(h / h100, 1.0, 0.01) << dx << " m cells: Hs " << h << " at 20 km against " << h100
                                       << " with 100 m cells";
  }
}

TEST(WaveFetch, SeaUnderFollowingWindNeverLosesHeight) {
  // a 0.3 m sea from the boundary, peaked at 8, 5 or 3.3 s, under a
  // following 15 m/s wind over 10 m of water: it grows along the whole
  // fetch, with a list to 0.5 Hz and with one to 1.0 Hz, by a quarter at
  // least over 3 km (the wind sea under the 8 s swell grows slowest, to
  // about 0.24 m beside it)
  for (double top : {0.5, 1.0})
    for (double fp0 : {0.12, 0.2, 0.3}) {
      const FetchRun r = run_fetch(linear_list(0.04, top, 0.02), 15.0, 10.0, 31, 0.3, fp0);
      ASSERT_EQ(static_cast<int>(r.hs.size()), 31);
      EXPECT_NEAR(r.hs[0], 0.3, 0.01) << "top " << top << " Hz, peak " << fp0 << " Hz";
      for (int i = 1; i < 31; ++i)
        ASSERT_GE(r.hs[i], r.hs[i - 1]) << "top " << top << " Hz, peak " << fp0 << " Hz: column " << i
                                        << ", Hs " << r.hs[i - 1] << " then " << r.hs[i];
      EXPECT_GT(r.hs[30], 1.25 * r.hs[0]) << "top " << top << " Hz, peak " << fp0 << " Hz";
    }
}

#endif

}  // namespace wave_fetch_test
}  // namespace vrx::test
