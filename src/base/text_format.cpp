/*
 * Turns numbers and texts into fixed-width fields or free-format words. Integers and fixed-point
 * numbers are built as digits first, then go through one shared step that right-aligns them or
 * fills a field that is too narrow with asterisks; the two exponent forms apply that rule
 * themselves. No state is kept between calls, and the functions that return views point into the
 * caller's text, which must outlive them.
 */
#include "base/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vrx {

namespace {
std::string stars(int w) { return std::string(w > 0 ? w : 0, '*'); }
// A negative w is caught by the width test too, so the unsigned subtraction after it cannot wrap.
std::string right(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(w - s.size(), ' ') + s;
}
}  // namespace

std::string fmt_I(long long v, int w, int m) {
  // Negating as unsigned gives the magnitude even of the smallest long long. The sign goes on last
  // and is not one of the m digits: v = -5, w = 4, m = 2 gives one blank and -05.
  std::string digits = std::to_string(v < 0 ? -(unsigned long long)v : (unsigned long long)v);
  if (m > 0 && static_cast<int>(digits.size()) < m) digits = std::string(m - digits.size(), '0') + digits;
  if (m == 0 && v == 0 && w > 0) digits = "0";
  return right(v < 0 ? "-" + digits : digits, w);
}

std::string fmt_F(double v, int w, int d) {
  if (std::isnan(v)) return right("NaN", w);
  if (std::isinf(v)) return right(v < 0 ? "-Infinity" : "Infinity", w);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  std::string s = buf;
  if (static_cast<int>(s.size()) > w) {
    // The optional zero before the decimal point goes first.
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  }
  return right(s, w);
}

void fmt_E_to(char* out, double v, int w, int d) {
  // With at most 100 decimals the longest text has 108 characters, so buf cannot run out of room.
  d = std::clamp(d, 0, 100);
  char buf[128];
  int len = 0;
  if (std::isnan(v) || std::isinf(v)) {
    const char* t = std::isnan(v) ? "NaN" : v < 0 ? "-Infinity" : "Infinity";
    while (t[len]) buf[len] = t[len], ++len;
  } else {
    // m.mmmme+XX; the exponent keeps its E up to two digits and drops it
    // for three.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, d);
    const int all = static_cast<int>(r.ptr - buf);
    int e = all - 1;
    while (buf[e] != 'e') --e;
    // all - e - 2 counts the exponent digits. 1.5e-120 has e = 3 and all = 8, hence three: the
    // sign overwrites the e, the digits move one place left and len becomes 7, giving 1.5-120.
    if (all - e - 2 == 3) {
      buf[e] = buf[e + 1];  // the sign takes the place of the E
      for (int k = 0; k < 3; ++k) buf[e + 1 + k] = buf[e + 2 + k];
      len = e + 4;
    } else {
      buf[e] = 'E';
      len = all;
    }
  }
  if (len > w) {
    for (int k = 0; k < w; ++k) out[k] = '*';
    return;
  }
  for (int k = 0; k < w - len; ++k) out[k] = ' ';
  for (int k = 0; k < len; ++k) out[w - len + k] = buf[k];
}

std::string fmt_E(double v, int w, int d) {
  std::string s(static_cast<std::size_t>(std::max(w, 0)), ' ');
  fmt_E_to(s.data(), v, w, d);
  return s;
}

std::string fmt_A(std::string_view s, int w) {
  std::string r(s.substr(0, std::min<std::size_t>(s.size(), w > 0 ? w : 0)));
  r.resize(w > 0 ? w : 0, ' ');
  return r;
}

std::string free_int(long long v) { return std::to_string(v); }

namespace {
// The conversion must run in the value's own type: 0.1f gives 0.1, but widened to double it would
// print as 0.10000000149011612.
template <class T>
std::string shortest(T v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // A real always shows its decimal point.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}
}  // namespace

std::string free_real(float v) { return shortest(v); }
std::string free_double(double v) { return shortest(v); }

std::string summary_line(std::string_view label, std::string_view value) {
  std::string s(label);
  if (s.size() < 32) s.resize(32, ' ');
  s += value;
  return s;
}

std::string_view rtrim(std::string_view s) {
  auto n = s.find_last_not_of(' ');
  return n == std::string_view::npos ? std::string_view() : s.substr(0, n + 1);
}

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string fmt_E0(double v, int w, int d) {
  if (!std::isfinite(v)) return std::string(w > 0 ? w : 0, '*');
  // Mantissa in [0.1, 1): one decimal exponent more than the scientific form.
  int ex = 0;
  double m = 0.0;
  if (v != 0.0) {
    char buf[64];
    // d - 1 decimals make d significant digits, so a carry from rounding is already in the
    // exponent: 9.996 with d = 3 prints as 1.00e+01, hence ex = 2 and the result 0.100E+02.
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(v));
    // buf = "d.ddde+xx": digits and exponent after rounding to d digits.
    std::string s = buf;
    const auto e = s.find('e');
    ex = std::atoi(s.c_str() + e + 1) + 1;
    std::string digits;
    for (char c : s.substr(0, e))
      if (c != '.') digits += c;
    m = std::atof(("0." + digits).c_str());
  }
  char mb[64];
  std::snprintf(mb, sizeof mb, "%.*f", d, m);
  std::string mant = mb;  // "0.250"
  const int a = std::abs(ex);
  // The exponent has room for two digits, so a longer one gives asterisks however wide the field
  // is.
  if (a > 99) return std::string(w > 0 ? w : 0, '*');
  std::string es = std::string("E") + (ex < 0 ? '-' : '+') + (a < 10 ? "0" : "") + std::to_string(a);
  std::string s = (v < 0 ? "-" : "") + mant + es;
  if (static_cast<int>(s.size()) > w) {
    // The leading zero goes first.
    const auto z = s.find("0.");
    if (z != std::string::npos && z <= 1) s.erase(z, 1);
  }
  if (static_cast<int>(s.size()) > w) return std::string(w > 0 ? w : 0, '*');
  return std::string(w - s.size(), ' ') + s;
}

}  // namespace vrx
