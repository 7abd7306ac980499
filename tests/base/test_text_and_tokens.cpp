#include <gtest/gtest.h>

#include "base/text_format.h"
#include "base/tokens.h"

using namespace vrx;

TEST(TextFormat, EditDescriptors) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {fmt_I(42, 5), "   42"},
      {fmt_I(-42, 5), "  -42"},
      {fmt_I(7, 4, 3), " 007"},
      {fmt_I(52, 2, 2), "52"},
      {fmt_I(123456, 4), "****"},
      {fmt_F(3.14159, 8, 3), "   3.142"},
      {fmt_F(-0.5, 5, 2), "-0.50"},
      {fmt_F(0.5, 3, 2), ".50"},  // the optional leading zero gives way
      {fmt_F(1234.5, 5, 2), "*****"},
      {fmt_F(4.1f, 5, 2), " 4.10"},
      {fmt_E(1234.5, 12, 4), "  1.2345E+03"},
      {fmt_E(-0.00012346, 12, 3), "  -1.235E-04"},
      {fmt_E(1e150, 10, 3), " 1.000+150"},
      {fmt_E(1.0, 5, 3), "*****"},
      {fmt_X(3) + fmt_A("abc", 5) + "|", "   abc  |"},
      {summary_line("Debug Mode:", "ON"), "Debug Mode:                     ON"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(summary_line("Debug Mode:", "ON").find("ON"), 32u);  // column 33
  EXPECT_EQ(free_line("x"), " x");
  EXPECT_EQ(rtrim("  a b  "), "  a b");
}

TEST(Tokens, SeparatorsQuotesAndEnds) {
  struct Case {
    const char* line;
    std::vector<std::string> want;
    bool terminated;
  } cases[] = {
      {"GRID_FILE  runs/bay/bay_grid.h5 'A B' ,x", {"GRID_FILE", "runs/bay/bay_grid.h5", "A B", "x"}, false},
      {"SPEED 1.5 m/s", {"SPEED", "1.5", "m/s"}, false},
      {"CARD 1 / 2 3", {"CARD", "1"}, true},
      {"CARD 1 ! comment 2", {"CARD", "1"}, true},
      {"CARD 1 #2", {"CARD", "1"}, true},
      {"NAME \"with, comma\" tail", {"NAME", "with, comma", "tail"}, false},
      {"Q 'it''s'", {"Q", "it's"}, false},
      {"   \t  ", {}, false},
      {"A\tB\r", {"A", "B"}, false},
  };
  for (const auto& c : cases) {
    bool t = false;
    EXPECT_EQ(tokenize_ex(c.line, &t), c.want) << c.line;
    EXPECT_EQ(t, c.terminated) << c.line;
  }
}

TEST(Tokens, NumbersAsFreeFormatReadsThem) {
  float f;
  double d;
  int i;
  EXPECT_TRUE(parse_float("1.5d0", f));
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_TRUE(parse_double("-2.5E-3", d));
  EXPECT_DOUBLE_EQ(d, -2.5e-3);
  EXPECT_TRUE(parse_float("3", f));
  EXPECT_FALSE(parse_float("3x", f));
  EXPECT_FALSE(parse_float("nan", f));
  EXPECT_FALSE(parse_float("", f));
  EXPECT_FALSE(parse_float("1e40", f));   // overflows a 4-byte real
  EXPECT_TRUE(parse_double("1e40", d));
  EXPECT_FALSE(parse_double("1e400", d));  // overflows an 8-byte real
  EXPECT_TRUE(parse_int("-17", i));
  EXPECT_EQ(i, -17);
  EXPECT_FALSE(parse_int("3.0", i));
  EXPECT_FALSE(parse_int("99999999999", i));

  TokenReader r("CARD 2 abc");
  std::string s;
  EXPECT_EQ(r.next(s), 0);
  EXPECT_EQ(r.next(i), 0);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(r.next(i), 1);  // "abc" is not an integer
  EXPECT_EQ(r.next(i), -1);
}
