#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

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

// The exponent form agrees with C's %e, correctly rounded, over the whole
// range of a 4-byte real and beyond, at the widths the files use.
TEST(TextFormat, ExponentFormMatchesPrintfRounding) {
  auto reference = [](double v, int w, int d) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*e", d, v);
    std::string s = buf;
    const std::size_t e = s.find('e');
    const int ex = std::atoi(s.c_str() + e + 1);
    const int a = std::abs(ex);
    char es[16];
    if (a <= 99) std::snprintf(es, sizeof es, "E%c%02d", ex < 0 ? '-' : '+', a);
    else std::snprintf(es, sizeof es, "%c%03d", ex < 0 ? '-' : '+', a);
    s = s.substr(0, e) + es;
    return static_cast<int>(s.size()) > w ? std::string(static_cast<std::size_t>(w), '*')
                                          : std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
  };
  std::uint64_t state = 12345;
  for (int k = 0; k < 20000; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double mant = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    const int ex = static_cast<int>((state >> 3) % 78) - 40;  // finite as a 4-byte real
    const double v = (k % 2 ? -1.0 : 1.0) * mant * std::pow(10.0, ex);
    const float f = static_cast<float>(v);
    for (auto [w, d] : {std::pair{14, 6}, std::pair{12, 4}, std::pair{9, 2}}) {
      EXPECT_EQ(fmt_E(f, w, d), reference(f, w, d)) << v;
      EXPECT_EQ(fmt_E(v, w, d), reference(v, w, d)) << v;
    }
  }
  // Halfway cases, zero, and the special values.
  for (double v : {0.0, -0.0, 0.125, 2.5e-7, 9.9999995, 1.0e-300, 1.0e300})
    EXPECT_EQ(fmt_E(v, 14, 6), reference(v, 14, 6)) << v;
  EXPECT_EQ(fmt_E(std::nan(""), 6, 2), "   NaN");
  EXPECT_EQ(fmt_E(-HUGE_VAL, 10, 2), " -Infinity");
  char line[15] = {};
  fmt_E_to(line, 1.5, 14, 6);
  EXPECT_STREQ(line, "  1.500000E+00");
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
      // White space of every kind an editor writes: a no-break space in
      // UTF-8 or as a Latin-1 byte, a narrow no-break space, a form feed,
      // the byte-order mark before a file's first card.
      {"A\xC2\xA0" "B\xC2\xA0", {"A", "B"}, false},
      {"1.0 2.0\xA0", {"1.0", "2.0"}, false},
      {"X\xE2\x80\xAF\f", {"X"}, false},
      {"\xEF\xBB\xBFGRID_FILE x", {"GRID_FILE", "x"}, false},
      // A letter of another script keeps its bytes (0xA0 inside it too).
      {"NAME caf\xC3\xA0 x", {"NAME", "caf\xC3\xA0", "x"}, false},
      // White space in any number: Latin-1 no-break spaces in a row, after a
      // UTF-8 one, after a Latin-1 letter; a form feed or vertical tab alone.
      {"HYDRO_TIMESTEP\xA0\xA0" "30.0 sec", {"HYDRO_TIMESTEP", "30.0", "sec"}, false},
      {"A\xA0\xA0\xA0" "B\xA0\xA0", {"A", "B"}, false},
      {"A\xC2\xA0\xA0" "B", {"A", "B"}, false},
      {"caf\xE9\xA0" "1", {"caf\xE9", "1"}, false},
      {"A\xE2\x80\x83\xE2\x80\x83\xE3\x80\x80" "B", {"A", "B"}, false},
      {"\f", {}, false},
      {"\v 1 \f", {"1"}, false},
      // An end-of-file byte inside a line (the opener never hands one on) is
      // an ordinary byte: no value after it is dropped.
      {"1 2\x1A" "3", {"1", "2\x1A" "3"}, false},
      {"1 2 \x1A", {"1", "2", "\x1A"}, false},
  };
  for (const auto& c : cases) {
    bool t = false;
    EXPECT_EQ(tokenize_ex(c.line, &t), c.want) << c.line;
    EXPECT_EQ(t, c.terminated) << c.line;
  }
}

// A message shows a byte that would show as nothing by its code.
TEST(Tokens, ShownTextWritesInvisibleBytesByTheirCode) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"\x1A", "<0x1A>"},
      {"a\tb\x7F", "a<0x09>b<0x7F>"},
      {"\xC2\xA0", "<U+00A0>"},
      {"\xEF\xBB\xBFx", "<U+FEFF>x"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xA0", "<0xA0>"},
      {"\xC3", "<0xC3>"},  // a sequence cut short
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(shown_text(in), out) << out;
}

// Readers that split a line at blanks and count its columns see every white
// space as one blank.
TEST(Tokens, PlainBlanksWriteEveryWhiteSpaceAsOneBlank) {
  const std::pair<std::string, std::string> cases[] = {
      {"OPTS  beach.opt", "OPTS  beach.opt"},
      {"OPTS\xC2\xA0\xC2\xA0" "beach.opt", "OPTS  beach.opt"},
      {"A\tB\fC\vD\rE", "A B C D E"},
      {"A\xA0\xA0" "B\xE3\x80\x80", "A  B "},
      {"caf\xC3\xA0 \xE2\x80\x83x", "caf\xC3\xA0  x"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(plain_blanks(in), out) << shown_text(in);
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
