/*
 * Reads the clocks and converts between calendar dates, serial days, packed date codes and text.
 * Serial days count from 1899-12-30, and the time of day is their fraction; the two integer date
 * conversions are inverses, and the fractional ones and the clock's seconds build on them.
 * Processor time and the monotonic clock serve to measure intervals, the system clock to give
 * local date and time. Nothing is remembered between calls.
 */
#include "base/time.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"

namespace vrx {

double time_cpu() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The zero point of this clock is arbitrary, so only the difference of two readings means
// anything.
double time_sysclock_sec() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ClockReading clock_now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t tt = system_clock::to_time_t(now);
  std::tm lt{};
  localtime_r(&tt, &lt);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // tm counts years from 1900 and months from 0. The offset from UTC goes from seconds to minutes:
  // two hours east is 7200 / 60 = 120.
  return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, static_cast<int>(lt.tm_gmtoff / 60),
          lt.tm_hour, lt.tm_min, lt.tm_sec, ms};
}

double time_clock_sec(const ClockReading& c) {
  // Local time since 1899-12-30; the UTC offset does not enter. The factor 86400.0 must stay a
  // double, as present-day dates exceed the range of int in seconds.
  return c.hour * 3600.0 + c.minute * 60.0 + c.second + c.millisecond * 0.001 +
         time_cal2day(c.year, c.month, c.day) * 86400.0;
}
double time_clock_sec() { return time_clock_sec(clock_now()); }

int time_cal2day(int year, int month, int day) {
  // Fliegel and Van Flandern, shifted so that 1899-12-30 is day 0; every
  // division truncates toward zero.
  int a = (month - 14) / 12;
  // Months are counted from March, so a leap day ends its year: r + 12 is 1 for March and 12 for
  // February, and a = -1 puts January and February in the year before. 1900-01-01 gives 1 +
  // 2446809 + 336 - 50 - 2447094 = 2.
  int r = (month - 14) % 12;
  return day + (1461 * (year + a) + 7012800) / 4 + (367 * r + 4404) / 12 -
         (3 * ((year + a + 4900) / 100)) / 4 - 2447094;
}

void time_day2cal(int serial, int& year, int& month, int& day) {
  long long L = serial + 2483588LL;
  long long n = 4 * L / 146097;
  L = L - (146097 * n + 3) / 4;
  long long i = 4000 * (L + 1) / 1461001;
  L = L - 1461 * i / 4 + 31;
  long long j = 80 * L / 2447;
  day = static_cast<int>(L - 2447 * j / 80);
  // j counts months from March, so L is 1 for January and February and moves them into the next
  // year. Serial 2 arrives here with j = 11 and day 1, which gives month 1 of 1900.
  L = j / 11;
  month = static_cast<int>(j + 2 - 12 * L);
  year = static_cast<int>(100 * (n - 49) + i + L);
}

void time_cal2dayfrac(int year, int month, int day, int hour, int minute, int second,
                      double& dayfrac) {
  dayfrac = time_cal2day(year, month, day) + hour / 24.0 + minute / 1440.0 + second / 86400.0;
}

void time_dayfrac2cal(double x, int& year, int& month, int& day, int& hour, int& minute,
                      int& second) {
  // Rounded to the millisecond first, so that 06:30 read back is 06:30 and a
  // carry from the rounding reaches the day, month and year.
  double total_ms = std::round(x * 86400000.0);
  // Floor, not truncation, keeps the time of day positive before day 0: x = -0.25 is day -1 at
  // 18:00.
  double d = std::floor(total_ms / 86400000.0);
  long long ms = static_cast<long long>(total_ms - d * 86400000.0);
  time_day2cal(static_cast<int>(d), year, month, day);
  long long s = ms / 1000;
  hour = static_cast<int>(s / 3600);
  minute = static_cast<int>((s % 3600) / 60);
  second = static_cast<int>(s % 60);
}

void time_doy2md(int year, int doy, int& month, int& day) {
  static const int ends[2][12] = {{31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                  {31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
  if (doy == 0)
    DIAG_ERROR("Invalid Julien Day: ",
               "Year: " + free_int(year) + ", Julein day: " + free_int(doy));
  // The first month whose end reaches doy is the one; December is left when none of the first
  // eleven does. Day 60 is March 1 (60 - 59) in a common year and February 29 (60 - 31) in a leap
  // year.
  const int* e = ends[year % 4 == 0 ? 1 : 0];
  int m = 12;
  for (int k = 0; k < 11; ++k)
    if (e[k] >= doy) {
      m = k + 1;
      break;
    }
  month = m;
  day = doy - (m > 1 ? e[m - 2] : 0);
}

void time_code2cal(int code, int& year, int& month, int& day, int& hour, int& minute, int& second,
                   bool& is_index) {
  minute = 0;
  second = 0;
  is_index = false;
  if (code < 9999) {
    year = code;
    month = day = 0;
    is_index = true;
    return;
  }
  std::string s = std::to_string(code);
  // Fields are read by position; a field beyond the last digit reads as 0.
  auto num = [&](std::size_t pos, std::size_t w) {
    int v = 0;
    for (std::size_t k = pos; k < pos + w && k < s.size(); ++k) v = 10 * v + (s[k] - '0');
    return v;
  };
  // The number of digits picks the layout, since an integer loses its leading zero: 31506 is March
  // 15, hour 6. Codes without a year get 2000.
  if (code <= 99998) {  // M DD HH
    year = 2000, month = num(0, 1), day = num(1, 2), hour = num(3, 2);
  } else if (code <= 999998) {  // MM DD HH
    year = 2000, month = num(0, 2), day = num(2, 2), hour = num(4, 2);
  } else if (code <= 9999998) {  // Y MM DD HH
    year = 2000 + num(0, 1), month = num(1, 2), day = num(3, 2), hour = num(5, 2);
  } else if (code <= 99999998) {  // YY MM DD HH
    int yy = num(0, 2);
    // Two-digit years up to 30 fall in the 2000s and later ones in the 1900s: 30 is 2030, 31 is
    // 1931.
    year = (2000 + yy <= 2030) ? 2000 + yy : 1900 + yy;
    month = num(2, 2), day = num(4, 2), hour = num(6, 2);
  } else {  // YYYY MM DD HH
    year = num(0, 4), month = num(4, 2), day = num(6, 2), hour = num(8, 2);
  }
}

std::string time_cal2str(int year, int month, int day) {
  return "  " + fmt_I(year, 4) + "-" + fmt_I(month, 2, 2) + "-" + fmt_I(day, 2, 2);
}
std::string time_cal2str(int year, int month, int day, int hour, int minute, int second) {
  return time_cal2str(year, month, day) + " " + fmt_I(hour, 2, 2) + ":" + fmt_I(minute, 2, 2) +
         ":" + fmt_I(second, 2, 2);
}
std::string time_cal2str(int year, int month, int day, int hour, int minute, int second, int ms) {
  return time_cal2str(year, month, day, hour, minute, second) + "." + fmt_I(ms, 3, 3);
}

void time_sec2parts(double s, int& days, int& hours, int& minutes, int& seconds, int& ms) {
  days = static_cast<int>(s / 86400.0);
  hours = static_cast<int>(s / 3600.0 - 24.0 * days);
  minutes = static_cast<int>(s / 60.0 - 1440.0 * days - 60.0 * hours);
  double r = s - 86400.0 * days - 3600.0 * hours - 60.0 * minutes;
  seconds = static_cast<int>(r);
  ms = static_cast<int>(std::lround((r - seconds) * 1000.0));
}

std::string time_sec2str(double s) {
  int d, h, m, sec, ms;
  time_sec2parts(s, d, h, m, sec, ms);
  // Adding the parts again absorbs a rounded-up millisecond count: 5.9996 s splits into 5 and 1000
  // and prints as 6.000.
  std::string ss = fmt_F(sec + ms * 0.001, 7, 3) + " s";
  if (d >= 1) return fmt_I(d, 5) + " days, " + fmt_I(h, 2) + " hrs, " + fmt_I(m, 2) + " min, " + ss;
  if (h >= 1) return fmt_I(h, 2) + " hrs, " + fmt_I(m, 2) + " min, " + ss;
  if (m >= 1) return fmt_I(m, 2) + " min, " + ss;
  return ss;
}

float time_ramp(float t, float T) {
  const float pi = 3.1415927f;
  if (!(T > 0.0f)) return 1.0f;  // no ramp
  // Capping t at T holds the factor at 1 after the ramp. The half cosine starts and ends with zero
  // slope: t = T / 4 gives about 0.146, T / 2 gives 0.5.
  float a = std::min(t, T) / T;
  return 0.5f - 0.5f * std::cos(pi * a);
}

}  // namespace vrx
