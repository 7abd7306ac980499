#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/diag.h"
#include "base/files.h"
#include "base/time.h"
#include "support/test_support.h"

using namespace vrx;

TEST(Calendar, SerialDaysAndRoundTrip) {
  EXPECT_EQ(time_cal2day(1899, 12, 30), 0);
  EXPECT_EQ(time_cal2day(1900, 1, 1), 2);
  EXPECT_EQ(time_cal2day(2000, 1, 1), 36526);
  int y, m, d;
  time_day2cal(-1, y, m, d);
  EXPECT_EQ(std::make_tuple(y, m, d), std::make_tuple(1899, 12, 29));
  // Every day from 1600 to 2400 maps back to itself, one day apart.
  int prev = time_cal2day(1600, 1, 1) - 1;
  for (int s = prev + 1; s < time_cal2day(2400, 12, 31); s += 1) {
    time_day2cal(s, y, m, d);
    ASSERT_EQ(time_cal2day(y, m, d), s) << s;
  }
}

TEST(Calendar, FractionalDays) {
  double x;
  time_cal2dayfrac(2010, 6, 15, 12, 0, 0, x);
  EXPECT_EQ(x, 40344.5);
  int y, mo, d, h, mi, s;
  time_dayfrac2cal(40344.75, y, mo, d, h, mi, s);
  EXPECT_EQ(std::make_tuple(y, mo, d, h, mi, s), std::make_tuple(2010, 6, 15, 18, 0, 0));
  // 06:30 comes back as 06:30, and a time a hair before midnight carries into
  // the next day, month and year.
  time_cal2dayfrac(2015, 9, 1, 6, 30, 0, x);
  time_dayfrac2cal(x, y, mo, d, h, mi, s);
  EXPECT_EQ(std::make_tuple(h, mi, s), std::make_tuple(6, 30, 0));
  time_dayfrac2cal(time_cal2day(2001, 1, 1) - 1e-9, y, mo, d, h, mi, s);
  EXPECT_EQ(std::make_tuple(y, mo, d, h, mi, s), std::make_tuple(2001, 1, 1, 0, 0, 0));
}

TEST(Calendar, DayOfYearAndDateCodes) {
  struct Doy {
    int year, doy, month, day;
  } doys[] = {{2009, 60, 3, 1}, {2008, 60, 2, 29}, {1900, 60, 2, 29}, {2009, 400, 12, 66},
              {2009, 1, 1, 1},  {2009, 365, 12, 31}};
  for (auto c : doys) {
    int m, d;
    time_doy2md(c.year, c.doy, m, d);
    EXPECT_EQ(std::make_pair(m, d), std::make_pair(c.month, c.day)) << c.year << " " << c.doy;
  }
  struct Code {
    int code, y, m, d, h;
    bool index;
  } codes[] = {{9998, 9998, 0, 0, -1, true},   {123, 123, 0, 0, -1, true},
               {11523, 2000, 1, 15, 23, false}, {12345, 2000, 1, 23, 45, false},
               {1061512, 2001, 6, 15, 12, false}, {99061512, 1999, 6, 15, 12, false},
               {30061512, 2030, 6, 15, 12, false}, {2010061512, 2010, 6, 15, 12, false},
               {99999999, 9999, 99, 99, 0, false}};  // no hour digits left: hour 0
  for (auto c : codes) {
    int y, m, d, h = -1, mi, s;
    bool idx;
    time_code2cal(c.code, y, m, d, h, mi, s, idx);
    EXPECT_EQ(std::make_tuple(y, m, d, h, idx), std::make_tuple(c.y, c.m, c.d, c.h, c.index))
        << c.code;
  }
}

TEST(CalendarDeathTest, DayOfYearZeroStops) {
  int m, d;
  EXPECT_FATAL(time_doy2md(2009, 0, m, d), "Invalid Julien Day:.*Year: 2009, Julein day: 0");
}

TEST(Durations, Texts) {
  EXPECT_EQ(time_cal2str(2010, 6, 5, 7, 8, 9, 10), "  2010-06-05 07:08:09.010");
  EXPECT_EQ(time_cal2str(2010, 6, 5, 7, 8, 9), "  2010-06-05 07:08:09");
  EXPECT_EQ(time_cal2str(2010, 6, 5), "  2010-06-05");
  EXPECT_EQ(time_sec2str(90061.5), "    1 days,  1 hrs,  1 min,   1.500 s");
  EXPECT_EQ(time_sec2str(3600), " 1 hrs,  0 min,   0.000 s");
  EXPECT_EQ(time_sec2str(125.25), " 2 min,   5.250 s");
  EXPECT_EQ(time_sec2str(59.9996), " 60.000 s");
  EXPECT_EQ(time_sec2str(0), "  0.000 s");
  int d, h, m, s, ms;
  time_sec2parts(90061.5, d, h, m, s, ms);
  EXPECT_EQ(std::make_tuple(d, h, m, s, ms), std::make_tuple(1, 1, 1, 1, 500));
}

TEST(Durations, Ramp) {
  EXPECT_EQ(time_ramp(0.0f, 2.0f), 0.0f);
  EXPECT_NEAR(time_ramp(1.0f, 2.0f), 0.5f, 1e-6f);
  EXPECT_EQ(time_ramp(2.0f, 2.0f), 1.0f);
  EXPECT_EQ(time_ramp(5.0f, 2.0f), 1.0f);
  EXPECT_EQ(time_ramp(1.0f, 0.0f), 1.0f);  // no ramp duration: full forcing
}

TEST(FileNames, SplitAndExtensions) {
  struct Case {
    const char *path, *dir, *base, *ext;
  } cases[] = {
      {"D:\\runs\\inlet\\grid.h5", "D:\\runs\\inlet\\", "grid", "h5"},
      {"grid.tel", "", "grid", "tel"},
      {"a/b.c/d", "a/b.c/", "d", ""},
      {"runs/", "runs/", "", ""},
      {"archive.tar.gz", "", "archive.tar", "gz"},
      {"a\\b/c.x", "a\\b/", "c", "x"},
      {"d/m.vxcards  ", "d/", "m", "vxcards"},
  };
  for (auto c : cases) {
    std::string dir, base, ext;
    FILE_SPLIT_PATH(c.path, dir, base, ext);
    EXPECT_EQ(std::make_tuple(dir, base, ext), std::make_tuple(c.dir, c.base, c.ext)) << c.path;
  }
  EXPECT_EQ(FILE_EXT("..\\run.2\\grid"), "");
  EXPECT_EQ(FILE_EXT("grid.cart"), "cart");
  EXPECT_EQ(FILE_DIR("x/y/z.h5"), "x/y/");
  EXPECT_EQ(FILE_DIR("z.h5"), "");
}

TEST(Strings, CaseQuotesAndDelete) {
  std::string s = "mm/s ºc";
  STR_UPPER(s);
  EXPECT_EQ(s, "MM/S ºC");
  STR_LOWER(s);
  EXPECT_EQ(s, "mm/s ºc");
  s = "A_B_C";
  STR_UNDERSCORE_TO_BLANK(s);
  EXPECT_EQ(s, "A B C");
  s = "name \"abc\" more \"x\"";
  STR_UNQUOTE(s);
  EXPECT_EQ(s, "abc");
  s = "only \" one";
  STR_UNQUOTE(s);
  EXPECT_EQ(s, "only \" one");
  EXPECT_EQ(STR_LEN_TRIM("ab  "), 2);

  std::string dir = test::make_temp_dir("files");
  test::write_file(dir + "/f.txt", "x");
  EXPECT_TRUE(file_exists(dir + "/f.txt"));
  EXPECT_FALSE(file_exists(dir));  // a directory is not a file
  FILE_DELETE(dir + "/f.txt");
  EXPECT_FALSE(file_exists(dir + "/f.txt"));
  FILE_DELETE(dir + "/none.txt");  // nothing happens
}

// Why a file cannot be opened: each reason names what the user must change.
TEST(FileNames, OpenProblemNamesTheReason) {
  const std::string dir = test::make_temp_dir("open_problem");
  test::write_file(dir + "/f.h5", "not hdf5");
  EXPECT_EQ(file_open_problem(dir + "/none.h5"), "  No such file");
  EXPECT_EQ(file_open_problem(dir), "  It is a directory");
  EXPECT_EQ(file_open_problem(dir + "/f.h5"), "  The file is not in the format expected");
  // Held under an exclusive lock, as a program writing it holds it.
  const int fd = ::open((dir + "/f.h5").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_NE(file_open_problem(dir + "/f.h5").find("locked by another program"), std::string::npos);
  ::close(fd);
  EXPECT_EQ(file_open_problem(dir + "/f.h5"), "  The file is not in the format expected");
}

// A text ends at a DOS end-of-file byte, as older editors write it after the
// last line, where nothing but white space (and more such bytes) follows it;
// a byte-order mark before its first byte is nothing. A binary file is read
// to its last byte, marks and 0x1A bytes and all.
TEST(InputFiles, TextEndsAtAnEndOfFileByteThatOnlyWhiteSpaceFollows) {
  const std::string dir = test::make_temp_dir("dos_eof");
  const struct {
    const char* tag;
    std::string bytes, text;
  } cases[] = {
      {"at_the_end", std::string("XYS 1 2 a\n0 1\n1 2\n\x1A"), "XYS 1 2 a\n0 1\n1 2\n"},
      {"line_end_after", std::string("0 1\n1 2\n\x1A\r\n"), "0 1\n1 2\n"},
      {"on_the_last_line", std::string("0 1\n1 2\x1A"), "0 1\n1 2"},
      {"padding_and_blanks", std::string("0 1\x1A \x1A\x1A\n\t\f\xC2\xA0\xA0\xA0\n\n"), "0 1"},
      {"byte_order_mark", std::string("\xEF\xBB\xBF" "0 1\n"), "0 1\n"},
      {"byte_order_mark_only", std::string("\xEF\xBB\xBF"), ""},
      {"mark_and_end_byte", std::string("\xEF\xBB\xBF\x1A\n"), ""},
      {"no_end_byte", std::string("0 1\n"), "0 1\n"},
  };
  const auto read = [&](const std::string& path, bool binary) {
    INPUT_FILE in;
    if (binary) in.set_binary();
    EXPECT_TRUE(in.open(path, "test"));
    std::string got;
    for (char c; in.get(c);) got += c;
    // Read again from the start: the end stands where it stood.
    in.rewind_file();
    std::string again(64, '\0');
    again.resize(in.read_some_bytes(again.data(), again.size()));
    EXPECT_EQ(again, got.substr(0, again.size()));
    return got;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string path = dir + "/" + c.tag + ".txt";
    test::write_file(path, c.bytes);
    EXPECT_EQ(read(path, false), c.text);
    EXPECT_EQ(read(path, true), c.bytes);
    std::string all;
    ASSERT_TRUE(input_read_all(path, "test", input_bytes::series, all));
    EXPECT_EQ(all, c.text);
  }
}

// An end-of-file byte that text follows would drop that text without a word:
// the file is refused, naming the byte's line and the line of the text.
TEST(InputFilesDeathTest, TextAfterAnEndOfFileByteStopsNamingBothLines) {
  const std::string dir = test::make_temp_dir("dos_eof_text");
  diag_file_data = DIAG_FILE{};
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  std::string far(20000 * 4, ' ');  // 80 KB of lines, then the byte, then 60 KB of blank lines
  for (std::size_t k = 3; k < far.size(); k += 4) far[k] = '\n';
  const struct {
    const char* tag;
    std::string bytes, message;
  } cases[] = {
      {"records_after", std::string("XYS 1 2 a\n0 1\n\x1A" "1 2\n"),
       "Line 3 holds an end-of-file byte .0x1A., and text follows it: line 3 begins \"1 2\""},
      {"after_blank_lines", std::string("0 1\n\x1A\n\r\n \xC2\xA0\xA0junk after it\n"),
       "Line 2 holds an end-of-file byte .0x1A., and text follows it: line 4 begins \"junk after it\""},
      {"a_latin1_letter", std::string("0 1\x1A\xA0\xE9\n"),
       "Line 1 holds an end-of-file byte .0x1A., and text follows it: line 1 begins \"<0xE9>\""},
      {"far_apart", far + "\x1A" + std::string(60000, '\n') + "x\n",
       "Line 20001 holds an end-of-file byte .0x1A., and text follows it: line 80001 begins \"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string path = dir + "/" + c.tag + ".txt";
    test::write_file(path, c.bytes);
    const auto read_all = [&] {
      INPUT_FILE in(path, "TEST_CARD");
      std::string line;
      while (std::getline(in, line)) {
      }
    };
    EXPECT_FATAL(read_all(), "Cannot read input file: .*" + std::string(c.tag) + ".txt\n  Named by: TEST_CARD\n  " +
                                 c.message);
    // A caller that goes on after a fatal report (the input fuzzers) gets
    // it, not a stream that seems to end at the byte.
    struct Stop {};
    diag_settings.fatal_hook = [] { throw Stop{}; };
    testing::internal::CaptureStdout();
    EXPECT_THROW(read_all(), Stop);
    testing::internal::GetCapturedStdout();
    diag_settings.fatal_hook = nullptr;
  }
}
