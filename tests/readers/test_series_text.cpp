// XYS and TSD time-series files: layouts that must read alike, counting
// mode, the reference date and the fatal reports with their line numbers.
#include <cmath>
#include <string>
#include <vector>

#include "base/time.h"
#include "readers/readers.h"
#include "readers/readers_test_util.h"

namespace vrx::test {
namespace {

using SeriesText = ReaderTest;

std::vector<float> vec_of(const Array1<float>& a) { return a.vec(); }

TEST_F(SeriesText, XysLayoutsGiveTheSamePairs) {
  const std::vector<float> xs{0, 1, 2, 3}, ys{1, 2, 4, 8};
  for (const char* name : {"pairs_one_per_line.xys", "pairs_several_per_line.xys",
                           "pairs_one_number_per_line.xys"}) {
    SCOPED_TRACE(name);
    int n = -1;
    Array1<float> x, y;
    SERIES_XYS_READ(reader_fixture(name), n, x, y);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(vec_of(x), xs);
    EXPECT_EQ(vec_of(y), ys);
  }
}

TEST_F(SeriesText, XysWithoutPairsNeedsTheLineAfterTheHeader) {
  int n = -1;
  Array1<float> x(3), y(3);
  SERIES_XYS_READ(reader_fixture("empty_with_line.xys"), n, x, y);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(x.empty());
  EXPECT_TRUE(y.empty());
  EXPECT_FATAL(SERIES_XYS_READ(reader_fixture("empty_without_line.xys"), n, x, y),
               "ERROR: Problem reading data in XYS file:\n.*empty_without_line.xys");
}

TEST_F(SeriesText, XysFailuresNameFileAndLine) {
  int n = 0;
  Array1<float> x, y;
  EXPECT_FATAL(SERIES_XYS_READ(reader_fixture("text_in_data.xys"), n, x, y),
               "Problem reading data in XYS file:\n.*text_in_data.xys\n   at line           3");
  EXPECT_FATAL(SERIES_XYS_READ(dir + "/missing.xys", n, x, y),
               "ERROR:  Could not find file: .*missing.xys");
  EXPECT_FATAL(SERIES_XYS_READ(put("h.xys", "XYS 3\n"), n, x, y),
               "Problem reading header of XYS file:");
  // A line of text after the counted points (a second curve, a mistyped
  // point) stops naming its line; blank and comment lines may follow.
  EXPECT_FATAL(SERIES_XYS_READ(put("two.xys", "XYS 1 2 \"a\"\n0 1\n1 2\nXYS 2 2 \"b\"\n0 5\n1 6\n"), n, x, y),
               "Problem reading data in XYS file:\n.*two.xys\n  \"XYS\" follows the 2 points that the header "
               "\\(line 1\\) counts: an XYS file holds one curve, its header and its points only\n   at line           4");
  EXPECT_FATAL(SERIES_XYS_READ(put("typo.xys", "XYS 1 2 \"a\"\n0 1\n1 2\n\nl.5 3\n"), n, x, y),
               "\"l.5\" follows the 2 points.*\n   at line           5");
  SERIES_XYS_READ(put("tail.xys", "XYS 1 2 \"a\"\n0 1\n1 2 ! the last point\n\n# end of curve\n   \n"), n, x, y);
  EXPECT_EQ(n, 2);
  // A curve may end in a DOS end-of-file byte (after its last line or on
  // it) or in trailing white space of any kind; a byte that shows as
  // nothing is named by its code.
  for (const char* tail : {"\x1A", "\n\x1A", "\n\x1A\n", "\xC2\xA0\n", "\n\xC2\xA0\n", "\xA0\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(tail)));
    n = 0;
    SERIES_XYS_READ(put("dos.xys", std::string("XYS 1 2 a\n0 1\n1 2") + tail), n, x, y);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(vec_of(y), (std::vector<float>{1.0f, 2.0f}));
  }
  EXPECT_FATAL(SERIES_XYS_READ(put("ctrl.xys", "XYS 1 2 a\n0 1\n1 2\n\x7F\n"), n, x, y),
               "\"<0x7F>\" follows the 2 points.*\n   at line           4");
}

// Every valid TSD layout of one table: header on line 1 or 2, with a row
// count or 0 (the rows counted), trailing blank lines, either date layout.
TEST_F(SeriesText, TsdLayoutsGiveTheSameRows) {
  double want_ref = 40193.0 + 6.5 / 24.0;
  for (const char* name : {"header_line1.tsd", "header_line2.tsd", "count_header_line1.tsd",
                           "count_zero_dashes.tsd"}) {
    SCOPED_TRACE(name);
    std::string kw, nm;
    int nc = 0, nr = 0;
    double ref = 0.0;
    Array1<float> t;
    Array2<float> v;
    SERIES_TSD_READ(reader_fixture(name), kw, nm, nc, nr, ref, t, v);
    EXPECT_EQ(kw, "TIME_SERIES");
    EXPECT_EQ(nm, "tide A");
    EXPECT_EQ(nc, 2);
    ASSERT_EQ(nr, 3);
    EXPECT_DOUBLE_EQ(ref, want_ref);
    EXPECT_EQ(vec_of(t), (std::vector<float>{0, 1, 2}));
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(v(i, 1), 1.0f + 0.5f * static_cast<float>(i - 1));
      EXPECT_EQ(v(i, 2), 10.0f + 5.0f * static_cast<float>(i - 1));
    }
  }
}

TEST_F(SeriesText, TsdFailures) {
  std::string kw, nm;
  int nc = 0, nr = 0;
  double ref = 0.0;
  Array1<float> t;
  Array2<float> v;
  auto read = [&](const std::string& f) { SERIES_TSD_READ(f, kw, nm, nc, nr, ref, t, v); };
  EXPECT_FATAL(read(reader_fixture("one_column.tsd")),
               "ERROR: Invalid Number of Colums in TSD File:\n.*one_column.tsd\n  Must be equal "
               "or greater than 2");
  // Row 1 stands on the file's line 3 after a title line.
  EXPECT_FATAL(read(reader_fixture("text_in_row1.tsd")),
               "ERROR: Problem reading data in TSD file:\n.*text_in_row1.tsd\n   at line           3\n");
  EXPECT_FATAL(read(reader_fixture("too_few_rows.tsd")),
               "Problem reading data in TSD file:\n.*\n   at line           4\n");
  EXPECT_FATAL(read(reader_fixture("bad_date.tsd")),
               "ERROR: Problem reading header in TSD file:\n.*bad_date.tsd");
  EXPECT_FATAL(read(put("empty.tsd", "\n\n")), "ERROR: Problem reading file:");
  EXPECT_FATAL(read(put("short.tsd", "TIME_SERIES name 2\n")), "Problem reading header in TSD file:");
  // A negative row count is a damaged header, not a request to count the rows.
  EXPECT_FATAL(read(put("negative.tsd", "TIME_SERIES s 2 -3 '01/01/2000 00:00:00'\n0 1\n1 2\n")),
               "ERROR: Problem reading header in TSD file:\n.*negative.tsd\n  The number of rows must not be "
               "negative: -3 \\(give the number of rows, or 0 to have them counted\\)\n   at line           1");
}

// A header whose counts the file cannot hold stops at the file's end with
// its line, without sizing arrays from the counts (the child's address space
// is capped at 256 MB more than it uses: 888,888,880 pairs would need 7 GB).
TEST_F(SeriesText, HeaderCountsBeyondTheFileStopAtItsEnd) {
  constexpr std::size_t cap = std::size_t{256} << 20;
  int n = 0;
  Array1<float> x, y;
  EXPECT_FATAL((limit_address_space(cap), SERIES_XYS_READ(put("big.xys", "XYS 1 888888880\n0 1\n"), n, x, y)),
               "Problem reading data in XYS file:\n.*big.xys\n   at line           3");
  std::string kw, nm;
  int nc = 0, nr = 0;
  double ref = 0.0;
  Array1<float> t;
  Array2<float> v;
  for (const char* header : {"TIME_SERIES s 2000000000 2000000000 '01/01/2000 00:00:00'\n",
                             "TIME_SERIES s 3 888888880 '01/01/2000 00:00:00'\n"}) {
    SCOPED_TRACE(header);
    const std::string f = put("big.tsd", std::string(header) + "0 1 2\n");
    EXPECT_FATAL((limit_address_space(cap), SERIES_TSD_READ(f, kw, nm, nc, nr, ref, t, v)),
                 "Problem reading data in TSD file:\n.*big.tsd\n   at line           3");
  }
}

// A 4-byte serial day would turn 06:30 into 06:28; the reference keeps the
// second.
TEST_F(SeriesText, TsdReferenceKeepsSeconds) {
  std::string kw, nm;
  int nc = 0, nr = 0;
  double ref = 0.0;
  Array1<float> t;
  Array2<float> v;
  SERIES_TSD_READ(put("s.tsd", "TIME_SERIES s 2 1 '12/31/2021 23:59:59'\n0 1\n"), kw, nm, nc, nr,
                  ref, t, v);
  EXPECT_NEAR((ref - std::floor(ref)) * 86400.0, 86399.0, 1e-4);
}

// What the series writer writes, the series reader reads back: the name, the
// column count (the writer's label is passed over), the rows counted from a
// header row count of 0, the reference date to the second and the values
// within their 4 decimals; also with 10001 values, whose records run over a
// second line.
TEST_F(SeriesText, WrittenSeriesReadsBack) {
  struct Case {
    int nvalues;
    int rows;
  };
  for (const Case c : {Case{2, 3}, Case{1, 1}, Case{10001, 2}}) {
    SCOPED_TRACE(c.nvalues);
    const std::string f = put("written.tsd", "");
    double start = 0.0;
    time_cal2dayfrac(2008, 5, 1, 12, 30, 15, start);
    OUT_TS_CREATE(f, "Boundary WSE", "Unassigned", c.nvalues, 0, start);
    std::vector<float> vals(static_cast<std::size_t>(c.nvalues));
    for (int r = 1; r <= c.rows; ++r) {
      for (int i = 0; i < c.nvalues; ++i) vals[i] = 0.25f * r - 0.001f * (i % 100);
      OUT_TS_APPEND(f, c.nvalues, 3600.0f * r, vals);
    }
    std::string kw, nm;
    int nc = -1, nr = 0;
    double ref = 0.0;
    Array1<float> t;
    Array2<float> v;
    SERIES_TSD_READ(f, kw, nm, nc, nr, ref, t, v);
    EXPECT_EQ(kw, "TIME_SERIES");
    EXPECT_EQ(nm, "Boundary WSE");
    EXPECT_EQ(nc, c.nvalues);
    ASSERT_EQ(nr, c.rows);
    EXPECT_NEAR((ref - start) * 86400.0, 0.0, 1e-3);
    for (int r = 1; r <= c.rows; ++r) {
      EXPECT_EQ(t(r), 3600.0f * r);
      for (int i = 1; i <= c.nvalues; ++i)
        ASSERT_NEAR(v(r, i), 0.25f * r - 0.001f * ((i - 1) % 100), 5e-5f) << "row " << r << " value " << i;
    }
  }
}

}  // namespace
}  // namespace vrx::test
