#include "readers/readers_messages.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text_format.h"

namespace vrx {

std::string list_int(long long v) { return fmt_I(v, 12); }

std::string list_real(float v) {
  if (std::isnan(v)) return fmt_A("            NaN", 15);
  if (std::isinf(v)) return v < 0 ? "      -Infinity" : "       Infinity";
  const double a = std::fabs(static_cast<double>(v));
  if (a == 0.0) return fmt_F(0.0, 11, 6) + "    ";
  // The decimal exponent after rounding to 7 significant digits decides:
  // fixed point for [0.1, 1e7), the form 0.ddddddd E+ee otherwise.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6e", a);
  const int ex = std::atoi(std::strchr(buf, 'e') + 1);  // a = d.dddddd x 10^ex
  const int k = ex + 1;                                  // digits before the point
  if (k >= 0 && k <= 7) return fmt_F(v, 11, 7 - k) + "    ";
  std::string mant(buf, buf + 1);
  mant += std::string(buf + 2, buf + 8);  // the 7 digits
  std::snprintf(buf, sizeof buf, "%s0.%sE%+03d", v < 0 ? "-" : "", mant.c_str(), k);
  std::string s(buf);
  return s.size() < 15 ? std::string(15 - s.size(), ' ') + s : s;
}

bool reader_file_exists(const std::string& file) {
  struct stat st {};
  return !file.empty() && ::stat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace vrx
