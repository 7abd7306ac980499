#include "base/tokens.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vrx {

namespace {
bool is_sep(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }
}  // namespace

std::vector<std::string> tokenize_ex(std::string_view line, bool* terminated) {
  std::vector<std::string> out;
  if (terminated) *terminated = false;
  std::size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && is_sep(line[i])) ++i;
    if (i >= n) break;
    char c = line[i];
    if (c == '"' || c == '\'') {
      // Quoted value: a doubled quote stands for the quote itself.
      std::string tok;
      ++i;
      while (i < n) {
        if (line[i] == c) {
          if (i + 1 < n && line[i + 1] == c) {
            tok += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        tok += line[i++];
      }
      out.push_back(std::move(tok));
      continue;
    }
    std::size_t j = i;
    while (j < n && !is_sep(line[j])) ++j;
    std::string_view tok = line.substr(i, j - i);
    if (tok == "/" || tok[0] == '!' || tok[0] == '#') {
      if (terminated) *terminated = true;
      break;
    }
    out.emplace_back(tok);
    i = j;
  }
  return out;
}

std::vector<std::string> tokenize(std::string_view line) { return tokenize_ex(line, nullptr); }

bool parse_double(std::string_view s, double& v) {
  if (s.empty() || s.size() > 64) return false;
  std::string t(s);
  for (auto& ch : t)
    if (ch == 'd' || ch == 'D') ch = 'e';
  // Only the forms a free-format read accepts: sign, digits, point, exponent.
  for (char ch : t)
    if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.' ||
          ch == 'e' || ch == 'E'))
      return false;
  char* end = nullptr;
  errno = 0;
  double r = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || end == t.c_str()) return false;
  // A value too large for the type is no number the model can use.
  if (!std::isfinite(r)) return false;
  v = r;
  return true;
}

bool parse_float(std::string_view s, float& v) {
  double d;
  if (!parse_double(s, d)) return false;
  if (!std::isfinite(static_cast<float>(d))) return false;
  v = static_cast<float>(d);
  return true;
}

bool parse_int(std::string_view s, int& v) {
  if (s.empty() || s.size() > 20) return false;
  std::string t(s);
  char* end = nullptr;
  errno = 0;
  long r = std::strtol(t.c_str(), &end, 10);
  if (end != t.c_str() + t.size() || errno == ERANGE || r > 2147483647L || r < -2147483648L)
    return false;
  v = static_cast<int>(r);
  return true;
}

TokenReader::TokenReader(std::string_view line) { tok_ = tokenize_ex(line, &terminated_); }

int TokenReader::next(std::string& s) {
  if (pos_ >= tok_.size()) return -1;
  s = tok_[pos_++];
  return 0;
}
int TokenReader::next(int& v) {
  if (pos_ >= tok_.size()) return -1;
  return parse_int(tok_[pos_++], v) ? 0 : 1;
}
int TokenReader::next(float& v) {
  if (pos_ >= tok_.size()) return -1;
  return parse_float(tok_[pos_++], v) ? 0 : 1;
}
int TokenReader::next(double& v) {
  if (pos_ >= tok_.size()) return -1;
  return parse_double(tok_[pos_++], v) ? 0 : 1;
}

}  // namespace vrx
