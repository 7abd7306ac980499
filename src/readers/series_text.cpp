// Time-series text files: XYS curves and TSD tables.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/time.h"
#include "base/tokens.h"
#include "readers/readers.h"
#include "readers/readers_messages.h"

namespace vrx {

namespace {

[[noreturn]] void file_not_found(const std::string& file) {
  DIAG_ERROR(free_line("Could not find file: " + std::string(rtrim(file))));
}

// Line of a failed value: its own line, or the line after the last one when
// the file ended first.
int series_failed_line(const FreeFormatFile& f, int status) {
  return status == -1 ? f.line_number() + 1 : f.line_number();
}

// One number field of the reference date, columns [c0, c1] (1-based) of the
// blank-padded text; blanks inside the field are ignored, a blank field is 0.
bool date_field(const std::string& t, int c0, int c1, int& v) {
  v = 0;
  bool neg = false, sign_seen = false;
  for (int c = c0; c <= c1; ++c) {
    const char ch = t[static_cast<std::size_t>(c - 1)];
    if (ch == ' ') continue;
    if ((ch == '-' || ch == '+') && !sign_seen && v == 0) {
      neg = ch == '-';
      sign_seen = true;
      continue;
    }
    if (ch < '0' || ch > '9') return false;
    v = 10 * v + (ch - '0');
  }
  if (neg) v = -v;
  return true;
}

// A series is interpolated between its times: a time that is not a number,
// or one at or before the time ahead of it, has no interval to interpolate
// in (a repeat divides by zero).
void check_series_time(const std::string& head, const std::string& file, int point, float t,
                       const std::vector<float>& before, int line) {
  if (std::isfinite(t) && (before.empty() || t > before.back())) return;
  const std::string what =
      !std::isfinite(t) ? "  The time of point " + std::to_string(point) + " is not a number: " + free_real(t)
                        : "  The times must rise: point " + std::to_string(point) + " at " + free_real(t) +
                              " follows " + free_real(before.back());
  DIAG_ERROR(head, file, what, at_line(line));
}

// Lines of values after the last point the header of an XYS file counts: a
// count that disagrees with the records would drop the points after it (or,
// with a count of 0, all of them). The rest of the last point's line is not
// read (a note may follow the values there).
void xys_nothing_after(FreeFormatFile& f, const std::string& file, int count, int header_line,
                       bool passed_line = false) {
  const std::string head = "  The header (line " + std::to_string(header_line) + ") counts " +
                           std::to_string(count) + (count == 1 ? " point" : " points") +
                           ", but more values follow: the count must be the number of (time, value) pairs";
  std::string tok;
  f.begin();
  if (f.get(tok) != 0) return;  // the file ends (blank and comment lines pass)
  double v = 0.0;
  // The line a curve of no points passes over may hold a word (a note).
  if (passed_line && f.line_number() == header_line + 1 && !parse_double(tok, v)) {
    f.begin();
    if (f.get(tok) != 0) return;
  }
  if (parse_double(tok, v))
    DIAG_ERROR("Problem reading data in XYS file: ", file, head, at_line(f.line_number()));
  // A word after the points: a second curve's header, or a point whose value
  // is mistyped; either way values the curve would drop without a word.
  DIAG_ERROR("Problem reading data in XYS file: ", file,
             "  \"" + shown_text(tok) + "\" follows the " + std::to_string(count) + (count == 1 ? " point" : " points") +
                 " that the header (line " + std::to_string(header_line) +
                 ") counts: an XYS file holds one curve, its header and its points only",
             at_line(f.line_number()));
}

}  // namespace

void SERIES_XYS_READ(const std::string& file, int& n, Array1<float>& x, Array1<float>& y,
                     std::string_view card) {
  FreeFormatFile f;
  if (!f.open(file, card, input_bytes::series)) file_not_found(file);
  std::string word;
  int ignored = 0, count = 0;
  f.begin();
  if (f.get(word) != 0 || f.get(ignored) != 0 || f.get(count) != 0)
    DIAG_ERROR("Problem reading header of XYS file: ", file);
  if (count < 0)
    DIAG_ERROR("Problem reading header of XYS file: ", file,
               "  The number of points must not be negative: " + std::to_string(count),
               at_line(f.line_number()));
  n = count;
  const int header_line = f.line_number();
  if (n == 0) {
    x.assign(0);
    y.assign(0);
    // A read of no values still passes over one line.
    if (!f.skip_line())
      DIAG_ERROR("Problem reading data in XYS file: ", file, at_line(f.line_number() + 1));
    f.backspace();  // the line passed over may hold a point: it is looked at too
    xys_nothing_after(f, file, 0, header_line, true);
    return;
  }
  // The pairs are stored as they are read: a header whose count the file
  // cannot hold ends at the file's end with its line, never sizes the arrays.
  // The pairs are read as one free-format list, so they may stand one to a
  // line, several to a line or one number to a line; but a line that holds
  // more than one number must hold whole pairs: a line whose numbers split a
  // pair (a stray figure, a decimal comma) would shift every later point.
  std::vector<float> xs, ys;
  int line_of_first = 0, first_index = 0, on_line = 0;  // the numbers read from the current line
  const auto check_line = [&]() {
    if (on_line > 1 && (first_index % 2 != 0 || on_line % 2 != 0))
      DIAG_ERROR("Problem reading data in XYS file: ", file,
                 "  The line holds " + std::to_string(on_line) +
                     " numbers that do not make whole pairs (time, value): one pair, whole pairs, or one number a line",
                 at_line(line_of_first));
  };
  f.begin();
  for (int i = 1; i <= n; ++i) {
    float v[2] = {0.0f, 0.0f};
    for (int k = 0; k < 2; ++k) {
      const int st = f.get(v[k]);
      if (st != 0) DIAG_ERROR("Problem reading data in XYS file: ", file, at_line(series_failed_line(f, st)));
      if (f.line_number() != line_of_first) {
        check_line();
        line_of_first = f.line_number();
        first_index = 2 * (i - 1) + k;
        on_line = 0;
      }
      ++on_line;
    }
    const float xv = v[0], yv = v[1];
    check_series_time("Problem reading data in XYS file: ", file, i, xv, xs, f.line_number());
    xs.push_back(xv);
    ys.push_back(yv);
  }
  check_line();  // the last line
  xys_nothing_after(f, file, n, header_line);
  x.assign(xs.size());
  y.assign(ys.size());
  std::copy(xs.begin(), xs.end(), x.data());
  std::copy(ys.begin(), ys.end(), y.data());
}

void SERIES_TSD_READ(const std::string& file, std::string& keyword, std::string& name, int& ncols,
                     int& nrows, double& reftime, Array1<float>& times, Array2<float>& values,
                     std::string_view card) {
  FreeFormatFile f;
  if (!f.open(file, card, input_bytes::series)) file_not_found(file);

  // The header is the first line that holds a value when that value begins
  // with TIME_SERIES, else the next line that holds a value (a title line
  // may stand before it).
  std::string first;
  f.begin();
  if (f.get(first) != 0) DIAG_ERROR("Problem reading file: ", file);
  if (first.compare(0, 11, "TIME_SERIES") == 0) f.backspace();

  // Header values: keyword, series name, an optional units label (a value
  // that is not a number), column count, row count, reference date. The
  // series writer puts the keyword alone on the first line and the rest,
  // label included, on the second; one read takes both lines.
  std::string kw, nm, ref, third;
  int c = 0, n = 0;
  f.begin();
  int st = f.get(kw);
  if (st == 0) st = f.get(nm);
  if (st == 0) st = f.get(third);
  if (st == 0 && !parse_int(third, c)) st = f.get(c);
  if (st == 0) st = f.get(n);
  if (st == 0) st = f.get(ref);
  if (st != 0) DIAG_ERROR("Problem reading header in TSD file: ", file, at_line(series_failed_line(f, st)));
  const int header_line = f.line_number();

  if (c < 2)
    DIAG_ERROR("Invalid Number of Colums in TSD File: ", file, "  Must be equal or greater than 2");
  // A row count of 0 has the rows counted (the series writer writes 0); a
  // negative count is a damaged header.
  if (n < 0)
    DIAG_ERROR("Problem reading header in TSD file: ", file,
               "  The number of rows must not be negative: " + std::to_string(n) +
                   " (give the number of rows, or 0 to have them counted)",
               at_line(header_line));
  if (n == 0) {
    // Count the rows: the reads of c values after the header that find a
    // first value (a row may run over several lines, as the series writer's
    // rows of more than 10000 values do). Then read again from the line
    // after the header.
    n = 0;
    std::string v;
    for (;;) {
      f.begin();
      if (f.get(v) == -1) break;
      ++n;
      int rs = 0;
      for (int j = 2; j <= c && rs != -1; ++j) rs = f.get(v);
      if (rs == -1) break;
    }
    f.rewind();
    for (int l = 1; l <= header_line; ++l) f.skip_line();
  }

  // Reference date and time by fixed columns MM/DD/YYYY HH:MM:SS; the
  // separator columns are not tested.
  std::string t = ref.substr(0, 19);
  t.resize(19, ' ');
  int mon = 0, day = 0, year = 0, hour = 0, minute = 0, sec = 0;
  const bool ok = date_field(t, 1, 2, mon) && date_field(t, 4, 5, day) &&
                  date_field(t, 7, 10, year) && date_field(t, 12, 13, hour) &&
                  date_field(t, 15, 16, minute) && date_field(t, 18, 19, sec);
  if (!ok)
    DIAG_ERROR("Problem reading header in TSD file: ", file,
               "  Reference date and time not MM/DD/YYYY HH:MM:SS: " + ref, at_line(header_line));
  // A date that reads but does not exist (June 31, February 30, 24:59)
  // would move every time of the series; 24:00:00 is the end of its day.
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const bool date_ok = mon >= 1 && mon <= 12 && day >= 1 && day <= (mon == 2 && !leap ? 28 : kDays[mon - 1]);
  const bool time_ok = (hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && sec >= 0 && sec <= 59) ||
                       (hour == 24 && minute == 0 && sec == 0);
  if (!date_ok || !time_ok)
    DIAG_ERROR("Problem reading header in TSD file: ", file,
               "  Reference date and time do not exist: " + ref +
                   (date_ok ? " (hour, minute or second out of range)" : " (month or day out of range)"),
               at_line(header_line));
  time_cal2dayfrac(year, mon, day, hour, minute, sec, reftime);

  keyword = kw;
  name = nm;
  ncols = c - 1;
  nrows = n;
  // Rows are stored as they are read (a row count or column count from a
  // damaged header never sizes the arrays before the values are there).
  std::vector<float> tv, rows;
  for (int i = 1; i <= n; ++i) {
    f.begin();
    float t = 0.0f;
    st = f.get(t);
    tv.push_back(t);
    for (int j = 1; j <= ncols && st == 0; ++j) {
      float v = 0.0f;
      st = f.get(v);
      rows.push_back(v);
    }
    if (st != 0)
      DIAG_ERROR("Problem reading data in TSD file: ", file, at_line(series_failed_line(f, st)));
    tv.pop_back();
    check_series_time("Problem reading data in TSD file: ", file, i, t, tv, f.line_number());
    tv.push_back(t);
  }
  times.assign(tv.size());
  std::copy(tv.begin(), tv.end(), times.data());
  values.assign(static_cast<std::size_t>(n), static_cast<std::size_t>(ncols));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= ncols; ++j)
      values(i, j) = rows[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(ncols) +
                          static_cast<std::size_t>(j - 1)];
}

}  // namespace vrx
