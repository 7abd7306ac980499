// Clock readings, calendar dates and durations.
// Serial day numbers count days from 1899-12-30 (day 0) on the Gregorian
// calendar; a fractional serial day adds the time of day as a fraction.
#pragma once
#include <string>

namespace vrx {

double time_cpu();           // processor time of the process, s
double time_sysclock_sec();  // monotonic clock, s since an arbitrary origin

struct ClockReading {
  int year, month, day, utc_offset_min, hour, minute, second, millisecond;
};
ClockReading clock_now();                // local date and time
double time_clock_sec();                 // clock seconds of the current local time
double time_clock_sec(const ClockReading& c);

int time_cal2day(int year, int month, int day);
void time_day2cal(int serial, int& year, int& month, int& day);
// 8-byte fractional serial day (a 4-byte one resolves only minutes).
void time_cal2dayfrac(int year, int month, int day, int hour, int minute, int second, double& dayfrac);
void time_dayfrac2cal(double dayfrac, int& year, int& month, int& day, int& hour, int& minute,
                      int& second);
void time_doy2md(int year, int doy, int& month, int& day);
void time_code2cal(int code, int& year, int& month, int& day, int& hour, int& minute, int& second,
                   bool& is_index);

// "  YYYY-MM-DD", "  YYYY-MM-DD HH:MM:SS" or "  YYYY-MM-DD HH:MM:SS.mmm".
std::string time_cal2str(int year, int month, int day);
std::string time_cal2str(int year, int month, int day, int hour, int minute, int second);
std::string time_cal2str(int year, int month, int day, int hour, int minute, int second, int ms);

void time_sec2parts(double s, int& days, int& hours, int& minutes, int& seconds, int& ms);
// "d days, h hrs, m min, s.sss s" with the largest non-zero part first.
std::string time_sec2str(double s);

// Smooth start-up ramp: 0 at t = 0, 1 from t = T on.
float time_ramp(float t, float T);

}  // namespace vrx
