// Readers of the meteorological files: a met station's yearly text files,
// Oceanweather wind and pressure files, fleet files, single files of wind
// (or stress) and pressure, and Blended Sea Winds files.
//
// The grid readers return a status instead of stopping the run: 0 for a
// record read, a negative value at the end of the file (after a warning and
// the closing of the file). A malformed file stops the run with its name and
// line. Record times are 8-byte hours after the start of the run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/time.h"
#include "base/tokens.h"
#include "flow/flow.h"
#include "met/met.h"

namespace vrx {

namespace {

// Reads a grid row by row (j fastest) as one free-format read.
int read_grid(FreeFormatFile& f, int nx, int ny, Array2<float>& g) {
  f.begin();
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) {
      const int st = f.get(g(i, j));
      if (st != 0) return st;
    }
  return 0;
}

// A fixed-column field (columns counted from 1); false when blank or short.
bool fixed_field(std::string_view line, std::size_t col, std::size_t width, std::string_view& f) {
  if (col - 1 >= line.size()) return false;
  f = line.substr(col - 1, width);
  const auto b = f.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  const auto e = f.find_last_not_of(" \r");
  f = f.substr(b, e - b + 1);
  return true;
}

bool reader_fixed_int(std::string_view line, std::size_t col, std::size_t width, int& v) {
  std::string_view f;
  return fixed_field(line, col, width, f) && parse_int(f, v);
}

double start_hours() { return flow_clock.START_HOURS; }

std::string where(const FreeFormatFile& f) {
  return "  File: " + f.name() + ", line " + free_int(f.line_number());
}

// A station's wind speed (m/s) within reason; a fatal error naming the file
// and line otherwise. (Gridded files mark missing values with numbers of
// their own, which their interpolation leaves out; the free-format reader
// takes no value that is not a finite number.)
void check_speed(const FreeFormatFile& f, std::string_view kind, float speed) {
  VALUE_RANGE_CHECK(speed, MET_WIND_SPEED_RANGE, f.name(), kind, f.line_number());
}

// A value that holds the file's mark of a missing value (WIND_UNDEFINED).
bool missing_mark(float c) {
  const float undef = wind_forcing.WIND_UNDEFINED;
  return std::fabs(c - undef) <= 1.0e-3f * std::max(1.0f, std::fabs(undef));
}

// The speeds of a gridded wind record just read (components u, v), each
// within reason; a point that holds the file's mark of a missing value in
// either component is left out, as the interpolation leaves it out.
void check_grid_speeds(const FreeFormatFile& f, std::string_view kind, const Array2<float>& u,
                       const Array2<float>& v) {
  const auto missing = [](float c) { return missing_mark(c); };
  const std::size_t n = std::min(u.n1() * u.n2(), v.n1() * v.n2());
  for (std::size_t k = 0; k < n; ++k) {
    const float a = u.data()[k], b = v.data()[k];
    if (missing(a) || missing(b)) continue;
    VALUE_RANGE_CHECK(std::hypot(a, b), MET_WIND_SPEED_RANGE, f.name(), std::string(kind) + " record ending",
                      f.line_number());
  }
}

// One free-format value of its own line.
int read_line_value(FreeFormatFile& f, float& v) {
  f.begin();
  return f.get(v);
}

}  // namespace

bool oceanweather_header_time(std::string_view line, double& hours) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (!reader_fixed_int(line, 69, 4, y) || !reader_fixed_int(line, 73, 2, mo) || !reader_fixed_int(line, 75, 2, d) ||
      !reader_fixed_int(line, 77, 2, h) || !reader_fixed_int(line, 79, 2, mi))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 24 || mi < 0 || mi > 59) return false;
  hours = 24.0 * time_cal2day(y, mo, d) + h + mi / 60.0 - start_hours();
  return true;
}

void MET_STATION_FILE_READ(const std::string& station, const std::string& dir, double start,
                           double end, int& count, std::vector<float>& times,
                           std::vector<float>& speeds, std::vector<float>& dirs,
                           std::vector<float>* pressures, std::string_view named_by) {
  int ys = 0, ye = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
  time_dayfrac2cal(start, ys, m, d, h, mi, s);
  time_dayfrac2cal(end, ye, m, d, h, mi, s);
  times.clear();
  speeds.clear();
  dirs.clear();
  if (pressures) pressures->clear();
  std::string folder = dir;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  const double lo = start - 0.041667, hi = end + 0.041667;
  std::string first_file, last_file;  // the files of the first and last records taken
  bool before = false;                 // a record before the window's start was met
  bool beyond = false;                 // a record past the window's end was met
  // What each file read held, for the stop of a station without data.
  std::vector<std::string> read_notes;
  for (int y = ys; y <= ye; ++y) {
    const std::string name = folder + station + "h" + fmt_I(y, 4, 4) + ".txt";
    FreeFormatFile f;
    if (!f.open(name, "MET_STATION block (station file)", input_bytes::series)) {
      if (named_by.empty()) DIAG_ERROR("Could not find Met Station File: " + name);
      DIAG_ERROR("Could not find Met Station File: " + name, named_by);
    }
    // The header lines (none, one, or the two of a buoy's file) are told
    // from the records by what they hold: a header line begins with a word
    // ("#YY  MM DD hh mm WDIR WSPD", "YYYY MM DD hh WD WSPD"), a record with
    // its year. From the first record on every line is read as a record. A
    // header line that holds numbers too (a mistyped record) is warned.
    bool in_records = false;
    int first_record = 0;  // the line of its first record (0: none)
    std::string_view text;
    while (f.next_line(text)) {
      const std::vector<std::string> tok = tokenize(text);
      if (tok.empty()) continue;  // a blank or comment line
      if (!in_records) {
        double x = 0.0;
        const auto number = [&](const std::string& t) { return parse_double(t, x); };
        if (!number(tok[0])) {
          if (std::any_of(tok.begin(), tok.end(), number))
            DIAG_WARNING("Line taken for a header line in Met Station File: " + name, where(f),
                         "  It begins with a word (\"" + shown_text(tok[0]) +
                             "\") but holds numbers too: a record begins with its year");
          continue;
        }
        in_records = true;
        first_record = f.line_number();
      }
      // One record a line: the date (year, month, day, hour, minute), the
      // wind direction and speed; the further columns of the buoy layout
      // are optional, the pressure (the eighth value after the date) read
      // only when asked for.
      const auto bad = [&](std::string_view why) {
        DIAG_ERROR("Invalid line in Met Station File: " + name, where(f), "  " + std::string(why));
      };
      const auto not_a_number = [&](std::size_t k) {
        bad("Value " + free_int(static_cast<long long>(k) + 1) + " (\"" + shown_text(tok[k]) + "\") is not a number");
      };
      if (tok.size() < 7)
        bad("The line holds " + free_int(static_cast<long long>(tok.size())) +
            " values; a record holds at least 7: year, month, day, hour, minute, wind direction and speed");
      int date[5] = {};
      for (std::size_t k = 0; k < 5; ++k)
        if (!parse_int(tok[k], date[k])) not_a_number(k);
      float dirv = 0.0f, spd = 0.0f, pres = 0.0f;
      if (!parse_float(tok[5], dirv)) not_a_number(5);
      if (!parse_float(tok[6], spd)) not_a_number(6);
      if (pressures) {
        if (tok.size() < 13) bad("The pressure, the 13th value of a record, is missing");
        if (!parse_float(tok[12], pres)) not_a_number(12);
      }
      // A direction of 999 or a speed of 99 marks a record without data.
      if (std::fabs(dirv - 999.0f) < 1.0e-4f || std::fabs(spd - 99.0f) < 1.0e-4f) continue;
      check_speed(f, "Met Station File", spd);
      VALUE_RANGE_CHECK(dirv, DIRECTION_RANGE, f.name(), "Met Station File wind direction", f.line_number());
      const int yy = date[0], mm = date[1], dd = date[2], hh = date[3], mn = date[4];
      // A four-digit year (as in the file's name) and a date of the calendar.
      if (yy < 0 || yy > 9999 || mm < 1 || mm > 12 || dd < 1 || dd > 31 || hh < 0 || hh > 24 || mn < 0 ||
          mn > 59)
        DIAG_ERROR("Invalid date in Met Station File: " + name, where(f));
      double t = 0.0;
      time_cal2dayfrac(yy, mm, dd, hh, mn, 0, t);
      if (t > hi) {
        beyond = true;
        break;
      }
      if (t < lo) {
        before = true;
        continue;
      }
      const float th = static_cast<float>((t - start) * 24.0);
      if (!times.empty() && !(th > times.back()))
        DIAG_ERROR("Met station times do not increase: " + name, where(f));
      times.push_back(th);
      speeds.push_back(spd);
      dirs.push_back(dirv);
      if (pressures) pressures->push_back(pres);
      if (first_file.empty()) first_file = name;
      last_file = name;
    }
    const std::string n = "  File: " + f.name();
    const int last = f.line_number();
    if (last == 0) read_notes.push_back(n + ": it is empty");
    else if (first_record == 0) read_notes.push_back(n + ": no record after its header (line " + free_int(last) + ")");
    else read_notes.push_back(n + ", lines " + free_int(first_record) + " to " + free_int(last) +
                              ": no record with data within the run's times");
  }
  count = static_cast<int>(times.size());
  if (count == 0) {
    // The files named (the first and last year's), with what each held:
    // nothing, its header alone, or records of other times or marked
    // without data.
    const std::string title = "No valid data found for Met Station: " + station;
    if (read_notes.size() > 1)
      DIAG_ERROR(title, read_notes.front(), read_notes.back(), " Remove station or replace with another");
    DIAG_ERROR(title, read_notes.empty() ? std::string() : read_notes.front(),
               " Remove station or replace with another");
  }
  // Records that begin after the run does, or end before it: the first
  // one is held from the start and the last one to the end, as a boundary
  // series' first and last values are; the user is told where and when they
  // begin or end (a second's rounding of the times aside).
  const std::string held = pressures ? "wind and pressure are held" : "wind is held";
  if (!before && times.front() > 1.0 / 3600.0)
    DIAG_WARNING("Met station records begin after the start of the run: " + station, "  File: " + first_file,
                 "  Records begin at " + free_real(times.front()) + " h; run starts at 0.0 h",
                 "  The first record's " + held + " from the start of the run");
  const double run_hours = (end - start) * 24.0;
  if (!beyond && times.back() < run_hours - 1.0 / 3600.0)
    DIAG_WARNING("Met station records end before the end of the run: " + station, "  File: " + last_file,
                 "  Records end at " + free_real(times.back()) + " h; run ends at " +
                     free_real(static_cast<float>(run_hours)) + " h",
                 "  The last record's " + held + " to the end of the run");
}

void MET_OCEANWEATHER_WIND_READ(FreeFormatFile& f, int nx, int ny, double& time,
                                Array2<float>& u, Array2<float>& v, int& status) {
  if (!f.is_open()) {
    status = -4;
    return;
  }
  std::string_view line;
  if (!f.next_line(line) || !oceanweather_header_time(line, time)) {
    const std::string name = f.name();
    f.close();
    DIAG_WARNING("End of Oceanweather Wind File Reached", "  File: " + name);
    status = -1;
    return;
  }
  if (read_grid(f, nx, ny, u) != 0) {
    DIAG_WARNING("Missing data in Oceanweather Wind File", where(f));
    f.close();
    status = -2;
    return;
  }
  if (read_grid(f, nx, ny, v) != 0) {
    DIAG_WARNING("Missing data in Oceanweather Wind File", where(f));
    f.close();
    status = -3;
    return;
  }
  check_grid_speeds(f, "Oceanweather wind", u, v);
  status = 0;
}

void MET_OCEANWEATHER_PRES_READ(FreeFormatFile& f, int nx, int ny, double& time,
                                Array2<float>& p, int& status) {
  if (!f.is_open()) {
    status = -4;
    return;
  }
  std::string_view line;
  if (!f.next_line(line) || !oceanweather_header_time(line, time)) {
    const std::string name = f.name();
    f.close();
    DIAG_WARNING("End of Oceanweather Pressure File Reached", "  File: " + name);
    status = -1;
    return;
  }
  const std::size_t n = static_cast<std::size_t>(nx) * ny;
  if (read_grid(f, nx, ny, p) != 0) {
    DIAG_WARNING("Missing data in Oceanweather Pressure File", where(f));
    f.close();
    status = -2;
    return;
  }
  for (std::size_t k = 0; k < n; ++k) p.data()[k] *= 100.0f;  // millibars to pascals
  status = 0;
}

namespace {
float& at(Array2<float>& a, int i, int j) { return a(i, j); }
}  // namespace

void MET_FLEET_READ(FreeFormatFile& f, int nx, int ny, double& time, Array2<float>& u,
                    Array2<float>& v, int& status) {
  if (!f.is_open()) {
    status = -4;
    return;
  }
  std::string_view line;
  bool blank = true;
  while (blank) {
    if (!f.next_line(line)) {
      const std::string name = f.name();
      f.close();
      DIAG_WARNING("End of Meteorologic Fleet File Reached", "  File: " + name);
      status = -1;
      return;
    }
    blank = line.find_first_not_of(" \t\r") == std::string_view::npos;
  }
  int y = 0, mo = 0, d = 0, h = 0;
  if (!reader_fixed_int(line, 1, 4, y) || !reader_fixed_int(line, 5, 2, mo) || !reader_fixed_int(line, 7, 2, d) ||
      !reader_fixed_int(line, 9, 2, h) || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 24)
    DIAG_ERROR("Invalid format for Meteorologic Fleet File", "  Unreadable date line", where(f));
  time = 24.0 * time_cal2day(y, mo, d) + h - start_hours();
  const double kD2R = 3.14159265358979 / 180.0;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) {
        float val = 0.0f;
        const int st = read_line_value(f, val);
        if (st < 0) {
          DIAG_ERROR("Invalid format for Meteorologic Fleet File", "  The file ends inside a record",
                     where(f));
        }
        if (st != 0) DIAG_ERROR("Invalid format for Meteorologic Fleet File", where(f));
        if (pass == 0) {
          // A speed, not a component: neither negative nor beyond reason.
          if (!missing_mark(val)) check_speed(f, "fleet wind speed", val);
          at(u, i, j) = val;
        } else {
          const float s = at(u, i, j);
          const float a = static_cast<float>(val * kD2R);
          at(u, i, j) = -s * std::sin(a);
          at(v, i, j) = -s * std::cos(a);
        }
      }
  status = 0;
}

void MET_SINGLE_READ(FreeFormatFile& f, int nx, int ny, double& time, Array2<float>& u,
                     Array2<float>& v, Array2<float>& p, float increment, int& status) {
  if (!f.is_open()) {
    status = -4;
    return;
  }
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) {
      f.begin();
      float x = 0, y = 0, q = 0;
      int st = f.get(x);
      if (st < 0 && i == 1 && j == 1) {
        const std::string name = f.name();
        f.close();
        DIAG_WARNING("End of Meteorologic Single File Reached", "  File: " + name);
        status = -1;
        return;
      }
      if (st == 0) st = f.get(y);
      if (st == 0) st = f.get(q);
      if (st < 0)
        DIAG_ERROR("Invalid format for Meteorologic Single File", "  The file ends inside a record",
                   where(f));
      if (st != 0) DIAG_ERROR("Invalid format for Meteorologic Single File", where(f));
      at(u, i, j) = x;
      at(v, i, j) = y;
      at(p, i, j) = q;
    }
  check_grid_speeds(f, "single-file wind", u, v);
  time += increment;
  status = 0;
}

// Blended Sea Winds: one big-endian unformatted file per day, stem + YYYYMMDD,
// up to four pairs of records (hours 0, 6, 12, 18) of 1440 x 719 reals each,
// longitude fastest. The grid holds them transposed: rows are latitudes
// (719 from 89.75 N southwards), columns longitudes (1440 from 0 E).
void MET_BSW_READ(const std::string& stem, double time, Array2<float>& u, Array2<float>& v,
                  int& status) {
  double day = flow_clock.START_SERIAL_DAY + time / 24.0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  time_dayfrac2cal(day + 1.0e-7, y, mo, d, h, mi, s);
  const std::string name = stem + fmt_I(y, 4, 4) + fmt_I(mo, 2, 2) + fmt_I(d, 2, 2);
  screen_line(" Reading Blended Sea Winds File: " + name);
  INPUT_FILE in;
  in.set_binary();
  if (!in.open(name, "WIND_BLENDED_FILE (Blended Sea Winds)", input_bytes::dataset)) DIAG_ERROR("Could not find Blended Sea Winds file: " + name);
  constexpr int NLON = 1440, NLAT = 719;
  std::vector<float> rec(static_cast<std::size_t>(NLON) * NLAT);
  auto read_record = [&](Array2<float>& g) {
    unsigned char m[4];
    in.read(reinterpret_cast<char*>(m), 4);
    const std::uint32_t len = (std::uint32_t(m[0]) << 24) | (std::uint32_t(m[1]) << 16) |
                              (std::uint32_t(m[2]) << 8) | m[3];
    if (!in || len != rec.size() * 4)
      DIAG_ERROR("Invalid format for Blended Sea Winds file: " + name);
    in.read(reinterpret_cast<char*>(rec.data()), static_cast<std::streamsize>(len));
    in.read(reinterpret_cast<char*>(m), 4);
    if (!in) DIAG_ERROR("Invalid format for Blended Sea Winds file: " + name);
    for (float& x : rec) {
      std::uint32_t b;
      std::memcpy(&b, &x, 4);
      b = __builtin_bswap32(b);
      std::memcpy(&x, &b, 4);
    }
    for (int lat = 1; lat <= NLAT; ++lat)
      for (int lon = 1; lon <= NLON; ++lon)
        g(lat, lon) = rec[static_cast<std::size_t>(lat - 1) * NLON + (lon - 1)];
  };
  for (int k = 1; k <= 4; ++k) {
    read_record(u);
    read_record(v);
    if (6 * (k - 1) >= h) break;
  }
  status = 0;
}

}  // namespace vrx
