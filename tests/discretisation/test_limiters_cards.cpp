// Slope limiters, the derivative cards and the scheme functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "base/cards.h"
#include "discretisation/discr_test_util.h"
#include "discretisation/limiters.h"
#include "discretisation/schemes.h"

namespace vrx::test {
namespace {

using Limiters = DiscrTest;

// After Barth-Jespersen and face-difference limiting, the extrapolation of
// a random field to every face of every cell stays within the values of the
// cell and its face neighbours.
TEST_F(Limiters, ExtrapolationsToEveryFaceStayInRange) {
  // Each text pairs by index with the kind in kinds, so a new grid needs an entry in both arrays
  // and a higher bound on g.
  const std::string texts[] = {cart_text({10, 12, 9, 10, 11}, {8, 10, 12, 10}),
                               data_file("grid_two_level.tel"), mesh_text(5, 5, 10.0f, 0.2f)};
  const Kind kinds[] = {Kind::Cart, Kind::Tel, Kind::Mesh};
  for (int g = 0; g < 3; ++g)
    for (int code : {5, 7}) {
      SCOPED_TRACE("grid " + std::to_string(g) + " code " + std::to_string(code));
      // Runs again for every grid and code, on top of the call the framework makes before the test
      // body.
      SetUp();
      load(kinds[g], texts[g]);
      der_settings.method = 1;
      der_settings.SLOPE_LIMITER = code;
      DER_SETUP(all_wet(), false);
      // The seed depends on the grid alone, so both limiter codes meet the same phi and psi, and a
      // failure can be repeated.
      std::mt19937 rng(7 + g);
      std::uniform_real_distribution<float> U(0.0f, 1.0f);
      Array1<float> phi = zeros();
      // Ghost cells beyond NCELLS get values too, because cell2cell can point to them and they
      // then count in a boundary cell's range.
      for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) phi(i) = U(rng);
      Array1<float> psi = zeros();
      for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) psi(i) = U(rng);
      // The scalar form on phi, the pair form on (phi, psi).
      Array1<float> gx = zeros(), gy = zeros();
      DER_GRAD_EVAL(DER_OP_FLOW, code, phi, gx, gy);
      Array1<float> ux = zeros(), uy = zeros(), vx = zeros(), vy = zeros();
      DER_GRADVEC_EVAL(DER_OP_FLOW, code, phi, psi, ux, uy, vx, vy);
      auto check = [&](const Array1<float>& f, const Array1<float>& fx, const Array1<float>& fy) {
        for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
          // The range starts from the cell's own value. At a local maximum hi stays f(i), so no
          // face may be extrapolated above the cell itself.
          float lo = f(i), hi = f(i);
          for (int k = 1; k <= grid.ncface(i); ++k) {
            lo = std::min(lo, f(grid.cell2cell(k, i)));
            hi = std::max(hi, f(grid.cell2cell(k, i)));
          }
          for (int k = 1; k <= grid.ncface(i); ++k) {
            const float e = f(i) + fx(i) * grid.rx(k, i) + fy(i) * grid.ry(k, i);
            EXPECT_GE(e, lo - 1e-5f) << i << " " << k;
            EXPECT_LE(e, hi + 1e-5f) << i << " " << k;
          }
        }
      };
      check(phi, gx, gy);
      check(phi, ux, uy);
      check(psi, vx, vy);
    }
}

TEST_F(Limiters, LinearFieldsAndNoLimiterLeaveGradientsUnchanged) {
  cart({5, 8, 12, 7, 10, 6}, {4, 9, 6, 11, 5});
  der_settings.method = 1;
  der_settings.SLOPE_LIMITER = 1;
  DER_SETUP(all_wet(), false);
  const Array1<float> phi = field([](float x, float y) { return 3.0f * x - 2.0f * y; });
  Array1<float> gx0 = zeros(), gy0 = zeros();
  // Code 0 gives the unlimited gradient that every code below is compared with.
  DER_GRAD_EVAL(DER_OP_FLOW, 0, phi, gx0, gy0);
  // Codes 1 to 4 must keep the slopes because the field is linear; 0, 9 and -1 must keep them
  // because they select no limiter.
  for (int code : {1, 2, 3, 4, 0, 9, -1}) {
    // DER_GRAD_LIMIT works in place, so each code starts from a fresh copy of the unlimited
    // gradient.
    Array1<float> gx = gx0, gy = gy0;
    DER_GRAD_LIMIT(phi, code, gx, gy);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      EXPECT_NEAR(gx(i), gx0(i), 1e-5f) << code;
      EXPECT_NEAR(gy(i), gy0(i), 1e-5f) << code;
    }
  }
  // A local extremum along x loses its x slope under the ratio limiters.
  Array1<float> bump = field([](float x, float) { return -std::fabs(x - 22.0f); });
  Array1<float> gx = zeros(), gy = zeros();
  DER_GRAD_EVAL(DER_OP_FLOW, 0, bump, gx, gy);
  // The bump is -3 here, against -13 at x = 9 and -6.5 at x = 28.5, so the slopes on the two sides
  // have opposite signs. Setting the slope to 1 makes sure that a zero afterwards comes from the
  // limiter.
  gx(15) = 1.0f;  // column 3 holds the peak (x = 19)
  DER_GRAD_LIMIT(bump, 1, gx, gy);
  EXPECT_EQ(gx(15), 0.0f);
}

TEST(LimiterFunctions, Values) {
  // This limiter keeps a small positive value, about 0.0005, at ratio 0.
  EXPECT_FLOAT_EQ(SLOPELIM_SMOOTH(0.0f), 0.001f / 2.001f);
  EXPECT_FLOAT_EQ(SLOPELIM_SMOOTH(2.0f), 1.0f);
  // A ratio of 1 means equal slopes on both sides, which must pass in full; a negative ratio marks
  // an extremum and must give exactly zero.
  for (auto f : {SLOPELIM_MINMOD, SLOPELIM_VAN_LEER, SLOPELIM_VAN_ALBADA, SLOPELIM_MUSCL}) {
    EXPECT_FLOAT_EQ(f(1.0f), 1.0f);
    EXPECT_EQ(f(-0.5f), 0.0f);
  }
}

// ---- cards -----------------------------------------------------------------------
class DerCards : public DiscrTest {
 public:
  // Makes the line the whole control text, sets the position back to 0 so that a second call in
  // one test starts at its own line, and hands the card's name to DER_CARDS. found starts false,
  // so the check passes only if DER_CARDS claims the card.
  void card(const std::string& line) {
    control_set_text(line + "\n", run_files.control_file);
    control.cur = 0;
    bool found = false;
    DER_CARDS(card_name_of(line), found);
    EXPECT_TRUE(found) << line;
  }
};

TEST_F(DerCards, NamesAndValues) {
  struct Case {
    const char* line;
    int method, power, limiter;
  };
  // Columns a card does not touch show the defaults: method 2, power 1, limiter 0. The power is
  // held within 0 to 2, so 5 gives 2 and -1 gives 0.
  const Case cases[] = {
      {"SPATIAL_DERIVATIVE CELL_BASED_GREEN_GAUSS", 1, 1, 0},
      {"SPATIAL_DERIVATIVES CBGG", 1, 1, 0},
      {"SPATIAL_DERIVATIVE_METHOD CELL-BASED_WEIGHTED-LEAST-SQUARES", 6, 1, 0},
      {"SPATIAL_DERIVATIVE_SCHEME CBWLSFS", 6, 1, 0},
      {"SPATIAL_DERIVATIVE_SCHEME CELL-BASED_FINITE-DIFFERENCE", 8, 1, 0},
      {"SPATIAL_DERIVATIVE CBGGCR", 2, 1, 0},
      {"INVERSE_DISTANCE_POWER 5", 2, 2, 0},
      {"INVERSE_DISTANCE_POWER -1", 2, 0, 0},
      {"SLOPE_LIMITER BJV", 2, 1, 6},
      {"SLOPE_LIMITER LCDV", 2, 1, 8},
  };
  for (const Case& c : cases) {
    // Without this reset, a method set by an earlier row would still show in the power and limiter
    // rows, which expect the default 2.
    DER_DEFAULTS();
    card(c.line);
    EXPECT_EQ(der_settings.method, c.method) << c.line;
    EXPECT_EQ(der_settings.idw_power, c.power) << c.line;
    EXPECT_EQ(der_settings.SLOPE_LIMITER, c.limiter) << c.line;
  }
  // Starts true, so DER_CARDS has to clear it for a card that is not its own.
  bool found = true;
  DER_CARDS("GRID_FILE", found);
  EXPECT_FALSE(found);
}

TEST_F(DerCards, UnbuiltMethodsRunAsGreenGaussWithAWarning) {
  card("SPATIAL_DERIVATIVE NBGG");
  EXPECT_EQ(der_settings.method, 1);
  EXPECT_NE(read_file(diag_file_data.diag_file)
                .find("WARNING: Spatial derivative method not available: NBGG\n  Using CBGG"),
            std::string::npos);
}

TEST_F(DerCards, UnknownLimiterKeepsTheCodeWithAWarning) {
  // A first valid card moves the code from its default 0 to 5, which tells keeping the code apart
  // from falling back to the default.
  card("SLOPE_LIMITER BJ");
  card("SLOPE_LIMITER SUPERBEE");
  EXPECT_EQ(der_settings.SLOPE_LIMITER, 5);
  EXPECT_NE(read_file(diag_file_data.diag_file).find("WARNING: Invalid slope limiter: SUPERBEE"),
            std::string::npos);
}

TEST_F(DerCards, UnknownMethodStopsTheRun) {
  // Names are case-sensitive: CBGG is accepted, its lower-case form is fatal.
  EXPECT_FATAL(card("SPATIAL_DERIVATIVE cbgg"), "ERROR: Invalid spatial derivative method or scheme");
}

// ---- scheme functions ---------------------------------------------------------------
TEST(SchemeFunctions, BaseFunctionsTable) {
  struct Case {
    float D, F, none, upwind, hybrid, power, expo;
  };
  const float e1 = 1.0f / (std::exp(1.0f) - 1.0f);
  const float c5 = 0.5f * 0.5f * 0.5f * 0.5f * 0.5f;
  const float ex5 = 0.5f / std::expm1(0.5f);
  // Each coefficient is D times a weight of |F| / D, plus -F when F is negative. For D = 1, F =
  // -0.5 upwind gives 1 + 0.5 = 1.5 and hybrid (1 - 0.25) + 0.5 = 1.25. At |F| = 3 the hybrid and
  // power weights are cut off at 0, leaving 0 or 3. The row with D = 0 must give 0 and not the NaN
  // of 0 / 0.
  const Case cases[] = {
      {1, 0, 0, 1, 1, 1, 1},
      {1, 0.5f, 0, 1, 0.75f, 1 - c5, ex5},
      {1, -0.5f, 0, 1.5f, 1.25f, 1.5f - c5, ex5 + 0.5f},
      {1, 3, 0, 1, 0, 0, e1},
      {1, -3, 0, 4, 3, 3, e1 + 3},
      {0, 0, 0, 0, 0, 0, 0},
      {1e-3f, 1e-9f, 0, 1e-3f, 1e-3f, 1e-3f, 1e-3f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SCHEME_NONE(c.D, c.F), c.none);
    EXPECT_NEAR(SCHEME_UPWIND(c.D, c.F), c.upwind, 1e-6f) << c.D << " " << c.F;
    EXPECT_NEAR(SCHEME_HYBRID(c.D, c.F), c.hybrid, 1e-6f) << c.D << " " << c.F;
    EXPECT_NEAR(SCHEME_POWERLAW(c.D, c.F), c.power, 1e-6f) << c.D << " " << c.F;
    EXPECT_NEAR(SCHEME_EXPONENTIAL(c.D, c.F), c.expo, 1e-6f) << c.D << " " << c.F;
  }
}

// The exponential scheme's weight c / (exp(c) - 1) over the whole range of
// c = |F| / D it sees (0 to 1), against the double-precision function, for
// inflow and outflow faces.
TEST(SchemeFunctions, ExponentialWeightMatchesTheBernoulliFunction) {
  double worst = 0.0;
  for (int k = 0; k <= 4000; ++k) {
    const double c = k / 4000.0;
    // At c = 0 the quotient is 0 / 0, so its limit 1 is used.
    const double want = c > 0.0 ? c / std::expm1(c) : 1.0;
    for (const float sign : {1.0f, -1.0f}) {
      const float D = 2.5f, F = sign * static_cast<float>(c) * D;
      // Taking off the part added for negative F leaves D times the weight, so both signs are
      // compared with the same value.
      const double got = SCHEME_EXPONENTIAL(D, F) - std::max(0.0f, -F);
      worst = std::max(worst, std::fabs(got / D - want) / want);
    }
  }
  EXPECT_LT(worst, 2.5e-7);
  // Beyond |F| = D the weight holds its value at c = 1.
  EXPECT_FLOAT_EQ(SCHEME_EXPONENTIAL(1.0f, 40.0f), SCHEME_EXPONENTIAL(1.0f, 1.0f));
}

TEST(SchemeFunctions, NvdBreakpointsAndSchemeCodes) {
  EXPECT_FLOAT_EQ(NVD_CUBISTA(0.375f), 0.9f);
  // The next float above a breakpoint falls on the following branch, so this checks that the two
  // pieces meet without a jump.
  EXPECT_NEAR(NVD_CUBISTA(std::nextafter(0.375f, 1.0f)), 0.9f, 1e-5f);
  EXPECT_FLOAT_EQ(NVD_CUBISTA(0.75f), 1.5f);
  EXPECT_NEAR(NVD_ALVSMART(0.25f), 0.8333333f, 1e-6f);
  EXPECT_NEAR(NVD_ALVSMART(std::nextafter(0.25f, 1.0f)), 0.8333333f, 1e-5f);
  EXPECT_FLOAT_EQ(NVD_GAMMA(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(NVD_GAMMA(1.0f), 1.0f);
  EXPECT_EQ(NVD_GAMMA(0.0f), 0.0f);
  // The value drops from 1 to 0 just above 1, so the upper bound itself belongs to the scheme's
  // range.
  EXPECT_EQ(NVD_GAMMA(std::nextafter(1.0f, 2.0f)), 0.0f);
  // A NaN fails every ordered comparison and has to end in the zero branch.
  EXPECT_EQ(NVD_GAMMA(std::nanf("")), 0.0f);
  for (float x : {0.76f, 0.9f, 1.0f}) EXPECT_EQ(NVD_HOAB(x), 2.0f);
  // Codes 10 to 18 assemble as code 1 and have no correction.
  for (int code = 10; code <= 18; ++code) {
    // The arguments (1, -0.5) identify the chosen function: only upwind gives 1.5, while hybrid
    // gives 1.25 and no scheme 0.
    EXPECT_EQ(with_base_scheme(code, true, [](auto f) { return f(1.0f, -0.5f); }), 1.5f);
    EXPECT_EQ(nvd_of_scheme(code), nullptr);
  }
  // For code 0 the flag decides: true selects the function that returns 0, false selects upwind.
  EXPECT_EQ(with_base_scheme(0, true, [](auto f) { return f(1.0f, -0.5f); }), 0.0f);
  EXPECT_EQ(with_base_scheme(0, false, [](auto f) { return f(1.0f, -0.5f); }), 1.5f);
}

TEST(SchemeFunctions, OfferedLimitersAndFluxes) {
  EXPECT_FLOAT_EQ(TVD_SUPERBEE(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(TVD_KOREN(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(TVD_VANLEER(1.0f), 1.0f);
  EXPECT_EQ(SLOPE2_MINMOD(1.0f, -1.0f), 0.0f);
  EXPECT_FLOAT_EQ(SLOPE2_MC(1.0f, 3.0f), 2.0f);
  float f[3];
  RIEMANN_ROE(0, 0, 0, 0, 1, 1, 0, 0, 1, 0, f, 9.81f);
  EXPECT_EQ(f[0], 0.0f);
  // A depth of 0.05 at velocity 1 would carry 0.05, but a depth equal to the dry limit passed last
  // counts as dry and carries nothing.
  RIEMANN_HLL(0.05f, 0.05f, 0, 0, 1, 1, 0, 0, 1, 0, f, 9.81f, 0.05f);
  EXPECT_EQ(f[0], 0.0f);
  // A uniform flow is carried by every solver at its own flux.
  for (int s = 0; s < 3; ++s) {
    if (s == 0) RIEMANN_HLL(2, 2, 2, 2, 1, 1, 0, 0, 1, 0, f, 9.81f, 0.05f);
    if (s == 1) RIEMANN_HLLC(2, 2, 2, 2, 1, 1, 0, 0, 1, 0, f, 9.81f, 0.05f);
    if (s == 2) RIEMANN_ROE(2, 2, 2, 2, 1, 1, 0, 0, 1, 0, f, 9.81f);
    EXPECT_NEAR(f[0], 2.0f, 1e-5f) << s;
    // Depth 2 at velocity 1 gives 2 * 1 * 1 = 2, so the momentum flux holds no pressure term,
    // which would add 0.5 * 9.81 * 4 = 19.62.
    EXPECT_NEAR(f[1], 2.0f, 1e-5f) << s;
  }
}

}  // namespace
}  // namespace vrx::test
