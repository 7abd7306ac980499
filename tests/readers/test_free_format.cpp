// The free-format reader that every text reader stands on.
#include <cmath>
#include <string>
#include <vector>

#include "readers/free_format.h"
#include "readers/readers_test_util.h"

namespace vrx::test {
namespace {

using FreeFormat = ReaderTest;

TEST_F(FreeFormat, ReadsContinueOverLinesAndDropTheRestOfTheLast) {
  FreeFormatFile f;
  ASSERT_TRUE(f.open(put("a.txt", "1, 2\n\n   \n3 4 5\n6\n'a b', \"c,d\" 7 ! note\n8 / 9\n")));
  std::vector<int> v(3);
  f.begin();
  ASSERT_EQ(f.get(std::span<int>(v)), 0);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(f.line_number(), 4);
  int x = 0;
  f.begin();  // 4 and 5 stay unread
  ASSERT_EQ(f.get(x), 0);
  EXPECT_EQ(x, 6);
  std::string s;
  f.begin();
  ASSERT_EQ(f.get(s), 0);
  EXPECT_EQ(s, "a b");
  ASSERT_EQ(f.get(s), 0);
  EXPECT_EQ(s, "c,d");
  ASSERT_EQ(f.get(x), 0);
  EXPECT_EQ(x, 7);
  // A comment ends the values of its line; the read goes on below it.
  ASSERT_EQ(f.get(x), 0);
  EXPECT_EQ(x, 8);
  // A slash ends the read; the value behind it is never taken.
  x = -1;
  EXPECT_EQ(f.get(x), 2);
  EXPECT_EQ(x, -1);
  f.begin();
  EXPECT_EQ(f.get(x), -1);
}

// Values end at white space of any kind and number (no-break spaces after
// the last value, as a word processor leaves them, in UTF-8 or Latin-1); the
// text ends at a DOS end-of-file byte that only white space follows. One
// that text follows stops the read, naming the file and both lines.
TEST_F(FreeFormat, AnyWhiteSpaceSeparatesAndTheEndOfFileByteEnds) {
  FreeFormatFile f;
  ASSERT_TRUE(f.open(put("a.txt", "1\xC2\xA0\xC2\xA0" "2\xA0\xA0\n\xE2\x80\x83" "3\xC2\xA0\n\x1A\n\xA0\xA0\n")));
  std::vector<int> v(3);
  f.begin();
  ASSERT_EQ(f.get(std::span<int>(v)), 0);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(f.rest_of_line_blank());
  int x = -1;
  f.begin();
  EXPECT_EQ(f.get(x), -1);
  EXPECT_EQ(x, -1);
  EXPECT_FALSE(f.skip_line());

  ASSERT_TRUE(f.open(put("b.txt", "1 2\n3\n\x1A\n4\n"), "SOME_CARD"));
  EXPECT_FATAL(
      {
        while (f.skip_line()) {
        }
      },
      "Cannot read input file: .*b.txt\n  Named by: SOME_CARD\n  Line 3 holds an end-of-file byte .0x1A., and "
      "text follows it: line 4 begins \"4\"");
}

TEST_F(FreeFormat, NumbersAndFailures) {
  FreeFormatFile f;
  ASSERT_TRUE(f.open(put("n.txt", "1.5d0 +2 -3e-1 .25 7.\nabc 2.5 1e999\n")));
  float a = 0, b = 0, c = 0, d = 0, e = 0;
  f.begin();
  ASSERT_EQ(f.get(a) + f.get(b) + f.get(c) + f.get(d) + f.get(e), 0);
  EXPECT_EQ(a, 1.5f);
  EXPECT_EQ(b, 2.0f);
  EXPECT_EQ(c, -0.3f);
  EXPECT_EQ(d, 0.25f);
  EXPECT_EQ(e, 7.0f);
  int i = 42;
  f.begin();
  EXPECT_EQ(f.get(i), 1);  // a word where a number is expected
  EXPECT_EQ(i, 42);
  EXPECT_EQ(f.get(i), 1);  // a real is not an integer
  double big = 0;
  EXPECT_EQ(f.get(big), 1);  // too large for any real: no number
  EXPECT_EQ(big, 0.0);
}

TEST_F(FreeFormat, BackspaceRewindAndLongLines) {
  // A line far longer than the reader's buffer, then a short one.
  std::string text = "CARD";
  for (int k = 0; k < 300000; ++k) text += " " + std::to_string(k % 10);
  text += "\nlast 3\n";
  FreeFormatFile f;
  ASSERT_TRUE(f.open(put("l.txt", text)));
  std::string name;
  f.begin();
  ASSERT_EQ(f.get(name), 0);
  f.backspace();
  f.begin();
  ASSERT_EQ(f.get(name), 0);
  EXPECT_EQ(name, "CARD");
  std::vector<int> v(300000);
  ASSERT_EQ(f.get(std::span<int>(v)), 0);
  EXPECT_EQ(v[299999], 9);
  int n = 0;
  f.begin();
  ASSERT_EQ(f.get(name), 0);
  ASSERT_EQ(f.get(n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(f.line_number(), 2);
  f.rewind();
  std::string_view line;
  ASSERT_TRUE(f.next_line(line));
  EXPECT_EQ(line.substr(0, 6), "CARD 0");
  ASSERT_TRUE(f.skip_line());
  EXPECT_FALSE(f.skip_line());
}

}  // namespace
}  // namespace vrx::test
