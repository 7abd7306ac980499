// Wind growth along a fetch: the march over a flat bed of constant depth
// with a uniform wind along the march, held against an independent
// evaluation of its own along-fetch action balance. Without diffraction the
// direction bins of a flat bed do not exchange action, so every bin of every
// frequency follows a scalar recurrence from column to column: inflow from
// the upstream column (raised to the wind-sea seed), outflow through the
// downstream face, wind input and whitecapping, the per-frequency and
// per-column growth limiters, and the straight-line columns of the deep-water
// steps. The reference is written here from those formulas in double
// precision, with its own dispersion relation; it shares nothing with the
// solver but the inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "wave_numerics_fixture.h"

namespace vrx {
namespace {

constexpr double kWindG = 9.806;

struct Lin {
  double k, c, cg;
};

Lin linear_wave(double omega, double h) {
  double lo = 1e-8, hi = 50.0;
  for (int it = 0; it < 200; ++it) {
    const double k = 0.5 * (lo + hi);
    if (kWindG * k * std::tanh(k * h) > omega * omega) hi = k; else lo = k;
  }
  const double k = 0.5 * (lo + hi);
  const double c = omega / k;
  return {k, c, 0.5 * c * (1.0 + 2.0 * k * h / std::sinh(2.0 * k * h))};
}

struct FetchCase {
  double wind;   // m/s, along the march
  double depth;  // m
  double dx;     // m
  int ni;
  int ndir;      // direction bins over the half plane
};

// Frequencies, bins, wind-sea weights and the seed spectrum a wind-only run
// starts from: 0.10 to 0.46 Hz in steps of 0.03 Hz, direction bins over the
// half plane (35 bins of 180/36 degrees by default), and a wind sea of about
// 5 cm.
void setup_fetch(const FetchCase& fc) {
  test::WaveCase c;
  c.ni = fc.ni;
  c.nj = 5;
  c.dx = c.dy = static_cast<float>(fc.dx);
  const float d = static_cast<float>(fc.depth);
  c.depth = [d](int, int) { return d; };
  c.hs = 0.05f;
  c.period = 1.0f / 0.37f;
  const int nd = fc.ndir;
  c.ndir = nd;
  c.akap = 0.0f;
  test::wave_setup_case(c);
  WAVE_GRID_DATA& w = wave;
  w.dth = w.pi / (nd + 1.0f);
  for (int m = 1; m <= nd; ++m) {
    w.theta[m] = m * w.dth - w.pi2;
    w.costh[m] = std::cos(w.theta[m]);
    w.sinth[m] = std::sin(w.theta[m]);
  }
  w.nfw = 13;
  for (int f = 1; f <= w.nfw; ++f) {
    w.freqw[f] = 0.10f + 0.03f * (f - 1);
    w.dfreq[f] = 0.03f;
  }
  w.ipkf = 10;
  w.wnd_spd = static_cast<float>(fc.wind);
  w.wnd_dir = 0.0f;
  w.fpm = std::min(w.twopi, 0.9f * w.grav / w.wnd_spd);
  const float c2 = 0.0002666f * w.grav / w.pi;
  for (int m = 1; m <= nd; ++m) {
    const float cm = std::cos((m * w.dth - w.pi2) / 2.0f);
    w.wsw[m] = c2 * cm * cm * cm * cm;
  }
  // a cos^4 wind sea rising towards the high frequencies, 5 cm in all
  double total = 0.0;
  for (int f = 1; f <= w.nfw; ++f)
    for (int m = 1; m <= nd; ++m) {
      const double cm = std::cos(w.theta[m] / 2.0);
      w.spectrum(f, m) = static_cast<float>(f * f * std::pow(cm, 8));
      total += w.spectrum(f, m);
    }
  for (int f = 1; f <= w.nfw; ++f)
    for (int m = 1; m <= nd; ++m)
      w.spectrum(f, m) = static_cast<float>(w.spectrum(f, m) * (0.05 / 4) * (0.05 / 4) / total);
  w.hs_in = 0.05f;
  for (int j = 1; j <= c.nj; ++j) w.rowhs(j) = 0.05f;
}

struct FetchResult {
  std::vector<double> hs, tp;  // per column, 1-based
};

// The along-fetch balance of one row, evaluated from the source formulas.
FetchResult reference_march(const FetchCase& fc) {
  const WAVE_GRID_DATA& w = wave;
  const int nf = w.nfw, nd = w.ndw, ni = fc.ni;
  const double U = fc.wind, h = fc.depth, dx = fc.dx, dth = w.dth, thw = 0.0;
  const double hin = w.rowhs(3), hfac = 4.0;
  const double tp_in = 1.0 / w.freqw[nf];
  std::vector<std::vector<double>> e(nf + 1, std::vector<double>(nd + 1, 0.0));
  for (int f = 1; f <= nf; ++f)
    for (int m = 1; m <= nd; ++m) e[f][m] = w.spectrum(f, m);
  FetchResult r;
  r.hs.assign(ni + 1, 0.0);
  r.tp.assign(ni + 1, 0.0);
  auto total = [&](const std::vector<std::vector<double>>& s) {
    double t = 0.0;
    for (int f = 1; f <= nf; ++f)
      for (int m = 1; m <= nd; ++m) t += s[f][m];
    return t;
  };
  double dpeak = thw;
  // statistics of a column: height, peak period (capped while the sea is
  // young), peak direction
  auto stats = [&](int c, const std::vector<std::vector<double>>& s) {
    const double H = hfac * std::sqrt(std::max(total(s), 1e-15));
    r.hs[c] = H;
    double fpk = w.freqw[nf], emax = 0.0;
    for (int f = nf; f >= 1; --f) {
      double ef = 0.0;
      for (int m = 1; m <= nd; ++m) ef += s[f][m];
      if (w.freqw[f] >= 0.04f && ef > emax) {
        emax = ef;
        fpk = w.freqw[f];
      }
    }
    double tp = 1.0 / fpk;
    if (w.hs_in < 0.3f) tp = std::min(1.0 / fpk, std::max(1.0, 0.5 * (std::sqrt(H / 0.04) + tp_in)));
    r.tp[c] = tp;
    double dmax = 0.0;
    dpeak = thw;
    for (int m = 1; m <= nd; ++m) {
      double dm = 0.0;
      for (int f = 1; f <= nf; ++f) dm += s[f][m];
      if (dm > dmax) {
        dmax = dm;
        dpeak = w.theta[m];
      }
    }
  };
  stats(1, e);
  int I = 1;
  while (I < ni) {
    // step length over deep water: as many columns as fit in 250 m (ten at
    // most under wind), at most three under a strong wind and then only
    // from column 20 on; one column where two are not left ahead
    int k = I + 2 > ni ? 1 : std::min(10, ni - I);
    if (U >= 10.0) k = I < 20 ? 1 : std::min(k, 3);
    if (k > 1) {
      double xs = 0.0;
      for (int c = I; c <= I + k - 1; ++c) {
        xs += dx;
        if (xs > 250.0) {
          k = c - I;
          break;
        }
      }
    }
    k = std::min(k, ni - I);
    const int in = I + k;
    const double xs = k * dx;
    // a step longer than 100 m is taken in equal sub-steps
    const int nsub = xs > 100.0 ? static_cast<int>(std::ceil(xs / 100.0 - 1e-4)) : 1;
    std::vector<std::vector<double>> en(nf + 1, std::vector<double>(nd + 1, 0.0));
    for (int f = 1; f <= nf; ++f) {
      const double om = 2.0 * M_PI * w.freqw[f], df = w.dfreq[f];
      const Lin lw = linear_wave(om, h);
      const double g0 = 2e-5 * om * om / (kWindG * dth * 0.03);
      const double k0 = 0.01 * std::pow(om, 3.5) / (kWindG * dth * df);
      const double fpw = std::min(1.25, 3.0 * w.fpm) / om;
      const double psat = std::pow(om, 5) * std::exp(0.74 * std::min(10.0, std::pow(fpw, 4))) / (0.03 * dth);
      std::vector<double> nup(nd + 1), nnew(nd + 1);
      for (int m = 1; m <= nd; ++m) nnew[m] = e[f][m] / om;
      for (int sub = 1; sub <= nsub; ++sub) {
      nup = nnew;
      // the reach builds up over the first 200 m or so of fetch, counted
      // from the seaward column (column c lies (c - 1) dx from it), and is
      // taken at the middle of the sub-step
      const double xmid = (in - 1) * dx - (nsub - sub + 0.5) * xs / nsub;
      const double reach = U * std::tanh(xmid / 200.0);
      double sup = 0.0, snew = 0.0;
      for (int m = 1; m <= nd; ++m) {
        const double phi = -M_PI / 2 + m * dth;
        sup += nup[m];
        // whitecapping on the upstream action, eased by the incident height
        const double a = nup[m] > 0.0 ? 2.0 * std::sqrt(om * nup[m]) : 0.0;
        double wc = lw.cg * k0 *
                    std::min(2.0, (1.0 + 0.3 * U) / std::sqrt(U * U + 2.0 * U * lw.cg * std::cos(thw - phi) +
                                                              lw.cg * lw.cg + 0.1)) /
                    std::tanh(lw.k * h) * std::pow(a / lw.c, 1.5);
        wc /= 1.0 + 5.0 * std::tanh(hin);
        // wind input and the seed level
        const double s = std::max(0.0, reach * std::cos(thw - phi) - lw.cg);
        const double R = U > lw.cg ? U / lw.cg : 1.0;
        double gw = g0 * s * std::log10(R) / R;
        gw /= 0.5 * (1.0 - std::tanh(h / 5.0)) + 0.8 + 3.0 * std::tanh(hin);
        const double cc = std::cos((dpeak - thw) / 2.0) * std::cos((thw - phi) / 2.0);
        gw *= std::pow(cc, 10);
        const double seed = s * w.wsw[m] / R / psat;
        const double n0 = std::max(nup[m], seed);
        // along the ray the net growth over the sub-step is exponential
        const double rx = lw.cg * std::cos(w.theta[m]) / (xs / nsub);
        nnew[m] = gw > wc ? n0 * std::exp((gw - wc) / rx) : rx * n0 / (rx - gw + wc);
        snew += nnew[m];
      }
      // growth of a frequency's action over one sub-step is bounded, by a
      // factor per 25 m of march (the whole factor in a shorter sub-step)
      const double wsum = 1e-6 + sup;
      const double L = std::pow(1.0 + 0.5 * std::tanh(h / 5.0), std::max(1.0, xs / nsub / 25.0));
      if (wsum >= 1e-5 && snew / wsum > L)
        for (int m = 1; m <= nd; ++m) nnew[m] = nup[m] * L;
      else if (wsum >= 1e-5 && snew / wsum < 0.0)
        nnew = nup;
      }
      for (int m = 1; m <= nd; ++m) en[f][m] = std::max(0.0, nnew[m] * om);
    }
    // growth of the height over one single-column step is bounded, by a
    // factor per 25 m of march
    if (k == 1) {
      const double H = hfac * std::sqrt(total(en));
      const double hp = std::max(0.012, r.hs[I]);
      const double ex = std::max(1.0, xs / 25.0);
      if (total(en) >= 1e-5 && r.hs[I] / H <= 0.85 && H / hp >= std::pow(1.5, ex)) {
        const double sc = std::pow(2.0, ex) / ((H / hp) * (H / hp));
        for (int f = 1; f <= nf; ++f)
          for (int m = 1; m <= nd; ++m) en[f][m] *= sc;
      }
    }
    // a saturated wind sea: no frequency holds more than the density
    // alpha pi / (k^3 cg) (alpha 0.02) over its bin; and no sea more than
    // the height its peak wave and the depth allow, 0.6/kp tanh(0.45 kp h / 0.6),
    // the excess taken from each bin by its energy times the square of its
    // saturation
    {
      std::vector<double> eb(nf + 1, 0.0), sat(nf + 1, 0.0);
      double e0 = 0.0, emax = 0.0;
      int kp = 0;
      for (int f = nf; f >= 1; --f) {
        const Lin lw = linear_wave(2.0 * M_PI * w.freqw[f], h);
        sat[f] = 0.02 * M_PI / (lw.k * lw.k * lw.k * lw.cg) * w.dfreq[f];
        for (int m = 1; m <= nd; ++m) eb[f] += en[f][m];
        if (eb[f] > sat[f]) {
          for (int m = 1; m <= nd; ++m) en[f][m] *= sat[f] / eb[f];
          eb[f] = sat[f];
        }
        e0 += eb[f];
        if (w.freqw[f] >= 0.04f && eb[f] > emax) {
          emax = eb[f];
          kp = f;
        }
      }
      const double H = hfac * std::sqrt(e0);
      const double kpk = linear_wave(2.0 * M_PI * w.freqw[kp], h).k;
      const double hlim = 0.6 / kpk * std::tanh(0.45 * kpk * h / 0.6);
      if (kp > 0 && H > hlim) {
        double excess = e0 * (1.0 - (hlim / H) * (hlim / H));
        for (int pass = 0; pass < 4 && excess > 1e-6 * e0; ++pass) {
          double ws = 0.0;
          for (int f = 1; f <= nf; ++f) ws += eb[f] * (eb[f] / sat[f]) * (eb[f] / sat[f]);
          for (int f = 1; f <= nf; ++f) {
            const double q = 1.0 - std::min(1.0, excess / ws * (eb[f] / sat[f]) * (eb[f] / sat[f]));
            for (int m = 1; m <= nd; ++m) en[f][m] *= q;
            excess -= eb[f] * (1.0 - q);
            eb[f] *= q;
          }
        }
      }
    }
    for (int c = I + 1; c <= in; ++c) {
      std::vector<std::vector<double>> ec = e;
      const double t = double(c - I) / k;
      for (int f = 1; f <= nf; ++f)
        for (int m = 1; m <= nd; ++m) ec[f][m] = e[f][m] + (en[f][m] - e[f][m]) * t;
      stats(c, ec);
    }
    e = en;
    I = in;
  }
  return r;
}

TEST(WaveWind, FetchGrowthFollowsItsOwnSourceBalance) {
  // wind along the march over 30 m of water: the march's heights and periods
  // at every column equal the balance of its wind input, whitecapping, seed
  // and limiters evaluated independently, for a strong and a moderate wind
  // and for direction bins of 5 and of 10 degrees
  for (const FetchCase fc : {FetchCase{15.0, 30.0, 100.0, 201, 35}, FetchCase{10.0, 30.0, 100.0, 201, 35},
                             FetchCase{15.0, 30.0, 100.0, 201, 17}}) {
    setup_fetch(fc);
    test::wave_run_case();
    const FetchResult ref = reference_march(fc);
    for (int i = 2; i <= fc.ni; ++i) {
      ASSERT_NEAR(wave.hs_fld(i, 3) / ref.hs[i], 1.0, 0.01) << fc.wind << " m/s, column " << i;
      // the peak moves from bin to bin where two bins hold nearly the same
      // energy: such a move may come one column earlier or later
      auto tp_near = [&](int c) { return c >= 2 && c <= fc.ni && std::fabs(wave.tp_fld(i, 3) - ref.tp[c]) <= 0.01 * ref.tp[c]; };
      ASSERT_TRUE(tp_near(i) || tp_near(i - 1) || tp_near(i + 1))
          << fc.wind << " m/s, column " << i << ": Tp " << wave.tp_fld(i, 3) << " against " << ref.tp[i];
      for (int j = 1; j <= 5; ++j)
        ASSERT_NEAR(wave.hs_fld(i, j), wave.hs_fld(i, 3), 1e-4f * wave.hs_fld(i, 3)) << "row " << j;
    }
    // the sea grows along the whole fetch and its period lengthens
    for (int i : {51, 101, 201}) {
      EXPECT_GT(wave.hs_fld(i, 3), wave.hs_fld(i / 2 + 1, 3)) << fc.wind << " m/s, column " << i;
      EXPECT_GE(wave.tp_fld(i, 3), wave.tp_fld(i / 2 + 1, 3)) << fc.wind << " m/s, column " << i;
    }
    std::printf("%4.0f m/s, %d bins: Hs %.3f %.3f %.3f m, Tp %.2f %.2f %.2f s at 5, 10, 20 km (reference %.3f %.3f %.3f m)\n",
                fc.wind, fc.ndir, wave.hs_fld(51, 3), wave.hs_fld(101, 3), wave.hs_fld(201, 3), wave.tp_fld(51, 3),
                wave.tp_fld(101, 3), wave.tp_fld(201, 3), ref.hs[51], ref.hs[101], ref.hs[201]);
  }
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

TEST(WaveWind, FetchGrowthDoesNotDependOnTheCellSize) {
  // the same wind over the same 10 km of 30 m water in cells of 25 to
  // 200 m: the height reached at 2.5, 5 and 10 km of fetch is the same
  // within 5 % and the peak within one frequency bin, for a moderate and a
  // strong wind along the grid, a wind 60 degrees across it, and a start
  // from nearly calm water (1 mm instead of 5 cm). Fetch is counted from
  // the seaward column, centre to centre: column c lies (c - 1) dx from it.
  struct Wind {
    double speed, dir_deg, hs0;
  };
  for (const Wind wd : {Wind{10.0, 0.0, 0.05}, Wind{20.0, 0.0, 0.05}, Wind{15.0, 60.0, 0.05},
                        Wind{15.0, 0.0, 0.001}}) {
    const double fetch[3] = {2500.0, 5000.0, 10000.0};
    double hlo[3] = {1e9, 1e9, 1e9}, hhi[3] = {0.0, 0.0, 0.0};
    double flo[3] = {1e9, 1e9, 1e9}, fhi[3] = {0.0, 0.0, 0.0};
    for (double dx : {25.0, 50.0, 100.0, 200.0}) {
      const int ni = static_cast<int>(10000.0 / dx + 0.5) + 2;
      setup_fetch(FetchCase{wd.speed, 30.0, dx, ni, 35});
      WAVE_GRID_DATA& w = wave;
      w.wnd_dir = static_cast<float>(wd.dir_deg) * w.deg2rad;
      const double sc = (wd.hs0 / 0.05) * (wd.hs0 / 0.05);
      for (int f = 1; f <= w.nfw; ++f)
        for (int m = 1; m <= w.ndw; ++m) w.spectrum(f, m) = static_cast<float>(w.spectrum(f, m) * sc);
      w.hs_in = static_cast<float>(wd.hs0);
      for (int j = 1; j <= 5; ++j) w.rowhs(j) = w.hs_in;
      test::wave_run_case();
      std::printf("%4.0f m/s at %2.0f deg from %5.3f m, %3.0f m cells:", wd.speed, wd.dir_deg, wd.hs0, dx);
      for (int q = 0; q < 3; ++q) {
        // between columns the height and the peak period are read on the
        // straight line
        const double c = fetch[q] / dx + 1.0;
        const int i = static_cast<int>(c);
        const double t = c - i;
        auto at = [&](const Array2<float>& a) {
          return (1.0 - t) * a(i, 3) + (t > 0.0 ? t * a(i + 1, 3) : 0.0);
        };
        const double hs = at(w.hs_fld), fp = 1.0 / at(w.tp_fld);
        hlo[q] = std::min(hlo[q], hs);
        hhi[q] = std::max(hhi[q], hs);
        flo[q] = std::min(flo[q], fp);
        fhi[q] = std::max(fhi[q], fp);
        std::printf("  Hs %.3f m, Tp %.2f s", hs, 1.0 / fp);
      }
      std::printf(" at 2.5, 5, 10 km\n");
    }
    for (int q = 0; q < 3; ++q) {
      EXPECT_LT(hhi[q] / hlo[q], 1.05) << wd.speed << " m/s at " << wd.dir_deg << " degrees from " << wd.hs0
                                       << " m, fetch " << fetch[q] << " m";
      EXPECT_LE(fhi[q] - flo[q], 0.0301) << wd.speed << " m/s at " << wd.dir_deg << " degrees from " << wd.hs0
                                         << " m, fetch " << fetch[q] << " m";
    }
  }
}

}  // namespace
}  // namespace vrx
