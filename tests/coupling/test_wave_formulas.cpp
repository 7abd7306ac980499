// Wave formulas on the flow grid: orbital velocities, the wave number on a
// current, breaking fraction and bore dissipation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "coupling/wave_formulas.h"
#include "flow/flow.h"

namespace vrx {
namespace {

constexpr float kTwoPi = 6.2831855f;

class WaveFormulas : public ::testing::Test {
 protected:
  void SetUp() override { flow_settings = FLOW_SETTINGS{}; }
};

TEST_F(WaveFormulas, OrbitalVelocityLimits) {
  // Height capped at 0.78 h, period floored at 2 s, kh capped at 10.
  struct Case {
    float h, H, T, L, expect;
  } cases[] = {
      {5.0f, 1.0f, 8.0f, 53.08f, 3.1415927f * 1.0f / (8.0f * std::sinh(kTwoPi * 5.0f / 53.08f))},
      {1.0f, 2.0f, 8.0f, 20.0f, 3.1415927f * 0.78f / (8.0f * std::sinh(kTwoPi / 20.0f))},
      {5.0f, 1.0f, 1.0f, 53.08f, 3.1415927f / (2.0f * std::sinh(kTwoPi * 5.0f / 53.08f))},
      {50.0f, 1.0f, 8.0f, 10.0f, 3.1415927f / (8.0f * std::sinh(10.0f))},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(WAVE_ORBVEL_MONO(c.h, c.H, c.T, c.L), c.expect, 1e-6f * (1 + c.expect)) << c.h;
  EXPECT_NEAR(WAVE_ORBVEL_MONO(5.0f, 1.0f, 8.0f, 53.08f), 0.626f, 0.002f);
  EXPECT_NEAR(WAVE_TANH_PARAM(9.81f, 5.0f, 1.0f, 8.0f), 0.42f, 0.01f);
}

TEST_F(WaveFormulas, WaveNumberOnACurrent) {
  const float w = kTwoPi / 8.0f, h = 5.0f;
  const float k = WAVE_NUMBER_CURRENT(w, 0.0f, h, 0.0f, 0.0f);
  // Still water: the dispersion relation itself.
  EXPECT_NEAR(9.81f * k * std::tanh(k * h), w * w, 1e-3f * w * w);
  EXPECT_NEAR(WAVE_LENGTH_CURRENT(w, 0.0f, h, 0.0f, 0.0f), 53.08f, 0.3f);
  // A following current lengthens the wave, an opposing one shortens it;
  // the direction turns which component counts.
  const float with = WAVE_LENGTH_CURRENT(w, 0.0f, h, 0.5f, 0.0f);
  const float against = WAVE_LENGTH_CURRENT(w, 3.1415927f, h, 0.5f, 0.0f);
  const float across = WAVE_LENGTH_CURRENT(w, 1.5707964f, h, 0.0f, 0.5f);
  EXPECT_GT(with, 53.08f);
  EXPECT_LT(against, 53.08f);
  EXPECT_NEAR(across, with, 1e-3f * with);
  for (float kk : {WAVE_NUMBER_CURRENT(w, 0.0f, h, 0.5f, 0.0f, 1e-7f)}) {
    const float s = w - kk * 0.5f;
    EXPECT_NEAR(9.81f * kk * std::tanh(kk * h), s * s, 1e-4f);
  }
  // A current that blocks the wave gives twice the still-water estimate.
  const float x = w * std::sqrt(h / 9.81f);
  const float k0 = x * x / (h * std::pow(1.0f - std::exp(-std::pow(x, 2.4908f)), 0.4015f));
  EXPECT_FLOAT_EQ(WAVE_NUMBER_CURRENT(w, 0.0f, h, -20.0f, 0.0f), 2.0f * k0);
}

TEST_F(WaveFormulas, BreakingFractionAndBoreDissipation) {
  float small = 1, large = 0;
  WAVE_BREAK_FRACTION(2.0f, 1e-3f, 40.0f, 0.78f, small);
  WAVE_BREAK_FRACTION(2.0f, 100.0f, 40.0f, 0.78f, large);
  EXPECT_NEAR(small, 0.0f, 1e-6f);
  EXPECT_NEAR(large, 1.0f, 1e-3f);
  EXPECT_EQ(WAVE_BREAK_DISS_C(5.0f, 0.2f, 8.0f, 50.0f), 0.0f);  // far from breaking
  EXPECT_GT(WAVE_BREAK_DISS_C(1.0f, 1.5f, 8.0f, 25.0f), 0.0f);
  float urms = 0, tu = 0, urms_only = 0;
  WAVE_ORBVEL_JONSWAP(1.0f, 8.0f, 0.0f, 3.3f, 5.0f, 0.0f, 0.0f, urms, &tu);
  WAVE_ORBVEL_JONSWAP(1.0f, 8.0f, 0.0f, 3.3f, 5.0f, 0.0f, 0.0f, urms_only);
  EXPECT_EQ(urms, urms_only);
  // Of the order of the monochromatic amplitude over sqrt 2, and a period
  // near the peak's.
  EXPECT_GT(urms, 0.2f);
  EXPECT_LT(urms, 0.6f);
  EXPECT_GT(tu, 6.0f);
  EXPECT_LT(tu, 10.0f);
}

// The cnoidal wave against the same theory in double precision with the
// complete elliptic integrals themselves: the parameter m that satisfies
// Ur = 16 m K(m)^2 / 3 at the Ursell number of the length it gives.
struct Cnoidal {
  double Ur, L, c, eta2;
};
Cnoidal cnoidal_reference(double H, double h, double T, double g) {
  const double L0 = T * std::sqrt(g * h);
  auto at = [&](double m, Cnoidal& r) {
    const double K = std::comp_ellint_1(std::sqrt(m)), E = std::comp_ellint_2(std::sqrt(m));
    const double v = (H / h) * (2.0 / m - 1.0 - 3.0 * E / (m * K));
    r.L = std::sqrt(1.0 + v) * L0;
    r.Ur = H * r.L * r.L / (h * h * h);
    r.c = r.L / T;
    const double ek = E / K, a = 1.0 - m - ek;
    r.eta2 = std::min((((3.0 * m - 5.0) * m + 2.0 + (4.0 * m - 2.0) * ek) / 3.0 - a * a) / (m * m), 0.125);
    return 16.0 / 3.0 * m * K * K - r.Ur;
  };
  // The residual rises with m (the Ursell number of the length varies
  // slowly): bisection on m from a sinusoidal-like to a solitary-like wave.
  double lo = 0.05, hi = 1.0 - 1e-12;
  Cnoidal r{};
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (at(mid, r) > 0.0 ? hi : lo) = mid;
  }
  at(0.5 * (lo + hi), r);
  return r;
}

TEST_F(WaveFormulas, CnoidalWaveOfItsUrsellNumber) {
  struct Case {
    float H, h, T;
  } cases[] = {
      {0.5f, 3.0f, 8.0f},    // Ursell number about 40
      {1.0f, 2.0f, 10.0f},   // about 400: long, steep shallow-water wave
      {0.2f, 1.0f, 6.0f},    // about 73
      {2.0f, 6.0f, 14.0f},   // about 120
  };
  for (const Case& k : cases) {
    float Ur = 0, L = 0, c = 0, eta2 = 0;
    WAVE_CNOIDAL_M(k.H, k.h, k.T, Ur, L, c, eta2);
    const Cnoidal r = cnoidal_reference(k.H, k.h, k.T, flow_settings.GRAVITY);
    EXPECT_NEAR(Ur, r.Ur, 0.005 * r.Ur) << k.H << " " << k.h << " " << k.T;
    EXPECT_NEAR(L, r.L, 0.002 * r.L) << k.H << " " << k.h << " " << k.T;
    EXPECT_NEAR(c, r.c, 0.002 * r.c) << k.H << " " << k.h << " " << k.T;
    EXPECT_NEAR(eta2, r.eta2, 0.005 * r.eta2) << k.H << " " << k.h << " " << k.T;
    EXPECT_FLOAT_EQ(c, L / k.T);
    EXPECT_LT(eta2, 0.125f);  // below the sinusoid's 1/8
  }
  // A low wave of small Ursell number is nearly the sinusoid of linear
  // theory: its variance 1/8, its length the linear one.
  float Ur = 0, L = 0, c = 0, eta2 = 0;
  WAVE_CNOIDAL_M(0.002f, 1.0f, 10.0f, Ur, L, c, eta2);
  EXPECT_LT(Ur, 3.0f);
  EXPECT_NEAR(eta2, 0.125f, 0.001f);
  const float linear = WAVE_LENGTH_CURRENT(kTwoPi / 10.0f, 0.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(L, linear, 0.01f * linear);
}

}  // namespace
}  // namespace vrx
