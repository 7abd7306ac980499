/*
 * Checks unit conversion between words such as "ft" and "m": the factor and offset found for a
 * pair, the lookup of a single word, the conversion of a vector, and the fatal stops for pairs
 * that cannot be converted. A converted value is value * factor + offset, so 100 c becomes 100 *
 * 1.8 + 32 = 212 f.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"
#include <omp.h>

#include <vector>

#include "base/units.h"

using namespace vrx;

TEST(Units, FactorsAcrossClasses) {
  // "\xC2\xBA" "C" is written as two literals because C is also a hex digit and would otherwise be
  // read as part of the escape.
  struct Case {
    const char *from, *to;
    float factor, offset;
  } cases[] = {
      {"ft", "m", 0.3048f, 0},          {"FT", "m", 0.3048f, 0},
      {"m", "ft", 3.28084f, 0},         {"knots", "m/s", 0.5144444f, 0},
      {"deg", "rad", 0.01745329f, 0},   {"\xC2\xBA", "rad", 0.01745329f, 0},
      {"hrs", "sec", 3600, 0},          {"minutes", "s", 60, 0},
      {"psi", "pa", 6894.76f, 0},       {"lb/yd^3", "kg/m^3", 0.5932764f, 0},
      {"cu m/s", "cfs", 1 / 0.02831685f, 0},
      {"ppt", "kg/kg", 0.001f, 0},      {"gal", "l", 3.78541f, 0},
      {"ft/s^2", "m/s^2", 0.3048f, 0},  {"ft^2/s", "m^2/s", 0.09290304f, 0},
      {"lb/ft^2/s^2", "kg/m^2/s^2", 4.882428f, 0},
      {"ton", "kg", 1016.047f, 0},      {"hpa", "mb", 1, 0},
      {"c", "f", 1.8f, 32},             {"\xC2\xBA" "C", "k", 1, 273.15f},
      {"k", "r", 1.8f, 0},              {"f", "c", 0.5555556f, -17.77778f},
      {"-", "-", 1, 0},                 {"", "", 1, 0},
  };
  for (const auto& c : cases) {
    float f, o;
    UNITCONV_FACTORS(c.from, c.to, f, o);
    // The tolerance is relative above 1 and absolute below: psi to pa may be off by about 0.0069,
    // ft to m by 1e-6.
    EXPECT_NEAR(f, c.factor, 1e-6f * std::max(1.0f, c.factor)) << c.from << " -> " << c.to;
    EXPECT_NEAR(o, c.offset, 1e-4f) << c.from << " -> " << c.to;
  }
  float v = 100;
  UNITCONV_SCAL("c", "f", v);
  EXPECT_FLOAT_EQ(v, 212.0f);
  v = 32;
  UNITCONV_SCAL("f", "c", v);
  EXPECT_NEAR(v, 0.0f, 1e-4f);
}

TEST(Units, LookupRules) {
  EXPECT_EQ(UNITCONV_LOOKUP("Ft").uclass, 3);
  EXPECT_EQ(UNITCONV_LOOKUP("ft").index, 7);
  EXPECT_EQ(UNITCONV_LOOKUP("cu m/s").uclass, 10);
  EXPECT_EQ(UNITCONV_LOOKUP(" m").unknown, -1);  // leading blanks count
  EXPECT_EQ(UNITCONV_LOOKUP("m  ").uclass, 3);   // trailing blanks do not
  EXPECT_EQ(UNITCONV_LOOKUP("!").unknown, 0);
  EXPECT_EQ(UNITCONV_LOOKUP("furlong").unknown, -1);
}

TEST(Units, VectorSerialAndParallelAgree) {
  for (int n : {5000, 5001, 20000}) {
    std::vector<float> a(n);
    for (int i = 0; i < n; ++i) a[i] = 0.25f * i;
    // The conversion works in place, so the second run needs its own copy of the input.
    std::vector<float> b = a;
    omp_set_num_threads(1);
    UNITCONV_VEC("c", "f", n, a.data());
    omp_set_num_threads(4);
    UNITCONV_VEC("c", "f", n, b.data());
    // Compared exactly, not within a tolerance: the thread count may not change a single element.
    EXPECT_EQ(a, b);
    EXPECT_FLOAT_EQ(a[4], 1.0f * 1.8f + 32.0f);
  }
  UNITCONV_VEC("m", "ft", 0, nullptr);  // nothing to convert, words still checked
}

// With both words unknown the "from" word is the one reported, so it is checked first; the classes
// are compared only once both words are known.
TEST(UnitsDeathTest, UnknownAndMismatchedWordsStop) {
  float v = 1;
  EXPECT_FATAL(UNITCONV_SCAL("furlong", "xyz", v), "Unknown \"from\" unit type: furlong");
  EXPECT_FATAL(UNITCONV_SCAL("m", "xyz", v), "Unknown \"to\" unit type: xyz");
  EXPECT_FATAL(UNITCONV_SCAL("m", "s", v), "do not match.*\"To\" Units: s.*\"From\" Units: m");
  EXPECT_FATAL(UNITCONV_SCAL("", "m", v), "do not match");
}
