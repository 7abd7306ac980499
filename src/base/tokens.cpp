#include "base/tokens.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vrx {

namespace {

// The code point of the UTF-8 sequence at s[i] and its length; length 0 when
// the bytes there are no UTF-8.
char32_t utf8_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const auto c0 = b(0);
  len = c0 < 0x80 ? 1 : c0 >= 0xF0 ? 4 : c0 >= 0xE0 ? 3 : c0 >= 0xC2 ? 2 : 0;
  if (len == 0 || i + len > s.size()) {
    len = 0;
    return 0;
  }
  char32_t cp = len == 1 ? c0 : len == 2 ? (c0 & 0x1Fu) : len == 3 ? (c0 & 0x0Fu) : (c0 & 0x07u);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0u) != 0x80u) {
      len = 0;
      return 0;
    }
    cp = (cp << 6) | (b(k) & 0x3Fu);
  }
  return cp;
}

bool unicode_blank(char32_t cp) {
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// The values of a line end at a comma or white space.
inline bool ends_token(std::string_view s, std::size_t i) { return s[i] == ',' || blank_bytes(s, i) > 0; }

// True when s[i] continues a whole UTF-8 sequence that begins before it (the
// 0xA0 of "\xC3\xA0", a letter, is no space).
bool inside_utf8(std::string_view s, std::size_t i) {
  for (std::size_t k = 1; k <= 3 && k <= i; ++k) {
    const auto c = static_cast<unsigned char>(s[i - k]);
    if ((c & 0xC0u) == 0x80u) continue;  // one more continuation byte: look further back
    std::size_t len = 0;
    utf8_at(s, i - k, len);
    return len > k;
  }
  return false;
}

}  // namespace

std::size_t wide_blank_bytes(std::string_view s, std::size_t i) {
  std::size_t len = 0;
  const char32_t cp = utf8_at(s, i, len);
  if (len > 1) return unicode_blank(cp) ? len : 0;
  // A no-break space written by a Latin-1 (or Windows) editor: the byte 0xA0
  // where no UTF-8 sequence holds it, however many stand in a row.
  return static_cast<unsigned char>(s[i]) == 0xA0 && !inside_utf8(s, i) ? 1 : 0;
}

std::string plain_blanks(std::string_view s) {
  std::size_t i = 0;
  // Most lines hold only blanks: they are returned as they stand.
  while (i < s.size() && (s[i] == ' ' || kBlankClass[static_cast<unsigned char>(s[i])] == 0)) ++i;
  if (i == s.size()) return std::string(s);
  std::string out(s.substr(0, i));
  out.reserve(s.size());
  while (i < s.size()) {
    const std::size_t b = blank_bytes(s, i);
    if (b > 0) {
      out += ' ';
      i += b;
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::string shown_text(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {  // a run of printable bytes, copied whole
      std::size_t j = i + 1;
      while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) < 0x7F) ++j;
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    std::size_t len = 0;
    const char32_t cp = c >= 0x80 ? utf8_at(s, i, len) : 0;
    if (len > 1 && !unicode_blank(cp)) {  // a letter or sign of another script shows
      out.append(s.substr(i, len));
    } else if (len > 1) {
      char buf[16];
      std::string code;
      for (int shift = cp > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) code += hex[(cp >> shift) & 0xFu];
      std::snprintf(buf, sizeof buf, "<U+%s>", code.c_str());
      out += buf;
    } else {
      len = 1;
      out += "<0x";
      out += hex[c >> 4];
      out += hex[c & 0xFu];
      out += '>';
    }
    i += len;
  }
  return out;
}

std::vector<std::string> tokenize_ex(std::string_view line, bool* terminated) {
  std::vector<std::string> out;
  if (terminated) *terminated = false;
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && ends_token(line, i)) i += std::max<std::size_t>(1, blank_bytes(line, i));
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
    while (j < n && !ends_token(line, j)) ++j;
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
