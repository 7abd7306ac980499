// The tidal constituent table: its yearly tables against the astronomical
// rule that generated them, the published rows, years outside the table, and
// the Gregorian calendar behind the day count.
#include <gtest/gtest.h>

#include <cmath>

#include "base/diag.h"
#include "boundary/boundary_test_util.h"
#include "boundary/tidal_constituents.h"

namespace vrx {
namespace {

// Difference of two angles in degrees, taken the short way round.
double angle_diff(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

TEST(TidalTable, EveryYearEqualsTheAstronomicalRuleAtTheStartOfTheYear) {
  for (int y = TIDAL_TABLE_FIRST_YEAR; y <= TIDAL_TABLE_LAST_YEAR; ++y) {
    TIDAL_SET set;
    TIDAL_CONSTITUENTS_SET(y, set);
    TIDAL_FACTORS_RESULT r;
    TIDAL_FACTORS(y, 1, 1, 0.0f, 0.0f, r);
    for (int k = 0; k < NTIDAL_CONSTITUENTS; ++k) {
      EXPECT_NEAR(set.fnodal[k], r.fnodal[k], 0.001 + 1e-6) << y << " " << set.names[k];
      EXPECT_LE(angle_diff(set.eqarg[k], r.eqarg[k]), 0.02) << y << " " << set.names[k];
      // Regenerated: the rows are the rule's values rounded to three
      // decimals, except the published rows of 2000 and 2015.
      if (y != 2000 && y != 2015) {
        EXPECT_NEAR(set.fnodal[k], std::round(r.fnodal[k] * 1000.0) / 1000.0, 1e-5) << y;
        EXPECT_LE(angle_diff(set.eqarg[k], std::round(r.eqarg[k] * 1000.0) / 1000.0), 1e-4) << y;
      }
      EXPECT_GE(set.eqarg[k], 0.0f);
      EXPECT_LT(set.eqarg[k], 360.0f);
    }
    // Constituents whose values follow from the others in every year.
    for (const char* solar : {"S2", "S4", "S6"}) {
      const int k = tidal_constituent_index(solar) - 1;
      EXPECT_EQ(set.fnodal[k], 1.0f);
      EXPECT_EQ(set.eqarg[k], 0.0f);
    }
    EXPECT_EQ(set.eqarg[tidal_constituent_index("S1") - 1], 180.0f);
    EXPECT_EQ(set.fnodal[tidal_constituent_index("M1") - 1], 1.0f);
    EXPECT_EQ(set.fnodal[tidal_constituent_index("L2") - 1], 1.0f);
    const int m2 = tidal_constituent_index("M2") - 1, ms4 = tidal_constituent_index("MS4") - 1;
    EXPECT_EQ(set.fnodal[m2], set.fnodal[ms4]);
    EXPECT_EQ(set.eqarg[m2], set.eqarg[ms4]);
  }
}

struct PublishedRow {
  const char* name;
  float f2000, v2000, f2015, v2015;
};
const PublishedRow kPublished[] = {
      {"M2", 1.022f, 134.705f, 1.036f, 110.781f},
      {"S2", 1.000f, 0.000f, 1.000f, 0.000f},
      {"N2", 1.022f, 6.267f, 1.036f, 39.247f},
      {"K1", 0.944f, 2.060f, 0.887f, 13.016f},
      {"M4", 1.044f, 269.410f, 1.074f, 221.561f},
      {"O1", 0.908f, 136.610f, 0.815f, 96.274f},
      {"M6", 1.066f, 44.115f, 1.114f, 332.341f},
      {"MK3", 0.964f, 136.765f, 0.919f, 123.797f},
      {"S4", 1.000f, 0.000f, 1.000f, 0.000f},
      {"MN4", 1.044f, 140.972f, 1.074f, 150.028f},
      {"NU2", 1.022f, 39.604f, 1.036f, 292.543f},
      {"S6", 1.000f, 0.000f, 1.000f, 0.000f},
      {"MU2", 1.022f, 271.166f, 1.036f, 221.010f},
      {"2N2", 1.022f, 237.828f, 1.036f, 327.714f},
      {"OO1", 0.716f, 39.582f, 0.502f, 112.738f},
      {"LDA2", 1.022f, 49.806f, 1.036f, 109.018f},
      {"S1", 1.000f, 180.000f, 1.000f, 180.000f},
      {"M1", 1.000f, 214.117f, 1.000f, 313.967f},
      {"J1", 0.924f, 126.534f, 0.835f, 86.039f},
      {"MM", 1.074f, 128.438f, 1.127f, 71.533f},
      {"SSA", 1.000f, 199.945f, 1.000f, 200.669f},
      {"SA", 1.000f, 279.973f, 1.000f, 280.334f},
      {"MSF", 1.022f, 223.539f, 1.036f, 249.771f},
      {"MF", 0.807f, 41.486f, 0.640f, 98.232f},
      {"RHO1", 0.908f, 41.509f, 0.815f, 278.036f},
      {"Q1", 0.908f, 8.171f, 0.815f, 24.741f},
      {"T2", 1.000f, 2.967f, 1.000f, 2.863f},
      {"R2", 1.000f, 177.033f, 1.000f, 177.137f},
      {"2Q1", 0.908f, 239.733f, 0.815f, 313.208f},
      {"P1", 1.000f, 350.027f, 1.000f, 349.666f},
      {"2SM2", 1.022f, 225.295f, 1.036f, 249.219f},
      {"M3", 1.033f, 22.058f, 1.055f, 166.171f},
      {"L2", 1.000f, 77.357f, 1.000f, 9.545f},
      {"2MK3", 0.985f, 267.350f, 0.953f, 208.545f},
      {"K2", 0.855f, 184.777f, 0.755f, 205.523f},
      {"M8", 1.090f, 178.820f, 1.154f, 83.122f},
      {"MS4", 1.022f, 134.705f, 1.036f, 110.781f},
};

TEST(TidalTable, RowsOf2000And2015AreThePublishedValues) {
  TIDAL_SET a, b;
  TIDAL_CONSTITUENTS_SET(2000, a);
  TIDAL_CONSTITUENTS_SET(2015, b);
  for (int k = 0; k < NTIDAL_CONSTITUENTS; ++k) {
    EXPECT_EQ(a.names[k], kPublished[k].name);
    EXPECT_FLOAT_EQ(a.fnodal[k], kPublished[k].f2000) << a.names[k];
    EXPECT_FLOAT_EQ(a.eqarg[k], kPublished[k].v2000) << a.names[k];
    EXPECT_FLOAT_EQ(b.fnodal[k], kPublished[k].f2015) << b.names[k];
    EXPECT_FLOAT_EQ(b.eqarg[k], kPublished[k].v2015) << b.names[k];
  }
  EXPECT_FLOAT_EQ(a.speed[0], 28.984104f);
  EXPECT_EQ(a.species[3], 1);
}

TEST(TidalTable, NamedConstituentsOfTheAstronomicalRule) {
  std::vector<std::string> names = {"LAMBDA2", "K1"};
  std::vector<float> speed, f, v;
  TIDAL_FACTORS(2015, 1, 1, 0.0f, 0.0f, names, speed, f, v);
  EXPECT_FLOAT_EQ(speed[0], 29.455626f);
  EXPECT_NEAR(f[1], 0.887f, 0.0005);
  EXPECT_NEAR(v[1], 13.016f, 0.02);
  std::vector<std::string> bad = {"LDA2"};
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  diag_file_data.diag_file.clear();  // screen only
  EXPECT_FATAL(TIDAL_FACTORS(2015, 1, 1, 0.0f, 0.0f, bad, speed, f, v), "Constituent not found");
}

TEST(TidalTable, YearsOutsideTheTableGiveUnitFactorsAndZeroArguments) {
  for (int y : {1849, 2051}) {
    TIDAL_SET set;
    TIDAL_CONSTITUENTS_SET(y, set);
    for (int k = 0; k < NTIDAL_CONSTITUENTS; ++k) {
      EXPECT_EQ(set.fnodal[k], 1.0f);
      EXPECT_EQ(set.eqarg[k], 0.0f);
      EXPECT_EQ(set.names[k], TIDAL_CONSTITUENT_TABLE[k].name);
      EXPECT_EQ(set.speed[k], TIDAL_CONSTITUENT_TABLE[k].speed);
    }
  }
  EXPECT_EQ(tidal_constituent_index("LDA2"), 16);
  EXPECT_EQ(tidal_constituent_index("XX"), 0);
  EXPECT_EQ(tidal_constituent_index("m2"), 0);  // names compare exactly
}

// The mean longitudes run on continuously through the calendar: midnight at
// the end of a day equals 0 h of the next, across year ends around 1900 (no
// leap year on the Gregorian calendar) and across 1 March 1900. A day lost
// or doubled would move the Moon by 13 degrees; the formulas' own rounding
// leaves a few thousandths.
TEST(TidalTable, DayCountFollowsTheGregorianCalendar) {
  struct Pair {
    int y1, m1, d1, y2, m2, d2;
  };
  const Pair pairs[] = {{1896, 12, 31, 1897, 1, 1}, {1900, 2, 28, 1900, 3, 1},
                        {1900, 12, 31, 1901, 1, 1}, {1852, 12, 31, 1853, 1, 1},
                        {2000, 2, 29, 2000, 3, 1},  {2015, 6, 30, 2015, 7, 1}};
  for (const auto& p : pairs) {
    TIDAL_FACTORS_RESULT a, b;
    TIDAL_FACTORS(p.y1, p.m1, p.d1, 24.0f, 0.0f, a);
    TIDAL_FACTORS(p.y2, p.m2, p.d2, 0.0f, 0.0f, b);
    for (int k = 0; k < NTIDAL_CONSTITUENTS; ++k) {
      EXPECT_NEAR(a.fnodal[k], b.fnodal[k], 1e-5) << p.y2 << "-" << p.m2 << " " << k;
      EXPECT_LE(angle_diff(a.eqarg[k], b.eqarg[k]), 0.01) << p.y2 << "-" << p.m2 << " " << k;
    }
  }
}

}  // namespace
}  // namespace vrx
