#include "readers/free_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/tokens.h"

namespace vrx {

namespace {

constexpr std::size_t BUFFER_BYTES = std::size_t{1} << 20;

// Values end at commas and white space of any kind (base/tokens.h): the
// one-byte separators all lie at or below ',' (a bit mask), a byte of 0x80
// or above may begin a Unicode space.
constexpr std::uint64_t kSepMask = (1ull << ' ') | (1ull << '\t') | (1ull << '\r') | (1ull << '\n') |
                                   (1ull << '\v') | (1ull << '\f') | (1ull << ',');
// Bytes of the separator at b[i] of the line b[0, n); 0 inside a value.
inline std::size_t sep_bytes(const char* b, std::size_t i, std::size_t n) {
  const auto c = static_cast<unsigned char>(b[i]);
  if (c <= ',') return (kSepMask >> c) & 1u;
  return c < 0x80 ? 0 : wide_blank_bytes(std::string_view(b, n), i);
}

// A number token: the fast path takes plain decimal forms, the project's
// parser the rest ("+1", "1.5d0") and rejects what is not a number.
inline bool starts_number(std::string_view t) {
  const char c = t[0];
  return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool to_double(std::string_view t, double& v) {
  if (starts_number(t)) {
    double r;
    auto res = std::from_chars(t.data(), t.data() + t.size(), r);
    if (res.ec == std::errc() && res.ptr == t.data() + t.size() && std::isfinite(r)) {
      v = r;
      return true;
    }
  }
  return parse_double(t, v);
}

bool to_int(std::string_view t, int& v) {
  int r;
  auto res = std::from_chars(t.data(), t.data() + t.size(), r);
  if (res.ec == std::errc() && res.ptr == t.data() + t.size()) {
    v = r;
    return true;
  }
  return parse_int(t, v);
}

}  // namespace

bool FreeFormatFile::open(const std::string& path, std::string_view card, std::uintmax_t max_bytes) {
  close();
  name_ = path;
  auto f = std::make_unique<INPUT_FILE>();
  if (!f->open(path, card, max_bytes)) return false;
  f_ = std::move(f);
  // A small file takes a buffer of its own size (a line longer than the
  // buffer grows it): opening many small files stays cheap.
  const auto bytes = f_->size();
  buf_.assign(std::clamp<std::size_t>(static_cast<std::size_t>(std::min<std::uintmax_t>(bytes, BUFFER_BYTES)) + 1, 4096,
                                      BUFFER_BYTES),
              '\0');
  rewind();
  return true;
}

void FreeFormatFile::close() {
  f_.reset();
  buf_.clear();
  buf_.shrink_to_fit();
}

void FreeFormatFile::rewind() {
  if (f_) f_->rewind_file();
  next_ = hi_ = ls_ = le_ = cur_ = 0;
  eof_ = !f_;
  have_line_ = false;
  need_line_ = true;
  back_ = false;
  slash_ = false;
  line_no_ = 0;
}

bool FreeFormatFile::fill() {
  if (next_ > 0) {
    std::memmove(buf_.data(), buf_.data() + next_, hi_ - next_);
    hi_ -= next_;
    next_ = 0;
  }
  if (hi_ == buf_.size()) buf_.resize(buf_.size() * 2);  // a line longer than the buffer
  const std::size_t got = f_ ? f_->read_some_bytes(buf_.data() + hi_, buf_.size() - hi_) : 0;
  hi_ += got;
  if (got == 0) eof_ = true;
  return got > 0;
}

bool FreeFormatFile::fetch_line() {
  for (;;) {
    const void* p = hi_ > next_ ? std::memchr(buf_.data() + next_, '\n', hi_ - next_) : nullptr;
    if (p) {
      ls_ = next_;
      le_ = static_cast<std::size_t>(static_cast<const char*>(p) - buf_.data());
      next_ = le_ + 1;
      break;
    }
    if (eof_) {
      if (next_ < hi_) {  // a last line without its line end
        ls_ = next_;
        le_ = next_ = hi_;
        break;
      }
      have_line_ = false;
      ls_ = le_ = cur_ = next_;
      return false;
    }
    fill();
  }
  cur_ = ls_;
  have_line_ = true;
  ++line_no_;
  return true;
}

void FreeFormatFile::begin() {
  slash_ = false;
  if (back_) {
    back_ = false;
    cur_ = ls_;
    need_line_ = !have_line_;
  } else {
    need_line_ = true;
  }
}

void FreeFormatFile::backspace() { back_ = have_line_; }

int FreeFormatFile::token(std::string_view& tok, bool& quoted) {
  if (slash_) return 2;
  for (;;) {
    if (need_line_) {
      if (!fetch_line()) return -1;
      need_line_ = false;
    }
    const char* b = buf_.data();
    for (std::size_t w; cur_ < le_ && (w = sep_bytes(b, cur_, le_)) > 0;) cur_ += w;
    if (cur_ >= le_) {
      need_line_ = true;
      continue;
    }
    const char c = b[cur_];
    if (c == '"' || c == '\'') {
      // Quoted value; a doubled quote stands for the quote itself.
      quoted_.clear();
      std::size_t i = cur_ + 1;
      while (i < le_) {
        if (b[i] == c) {
          if (i + 1 < le_ && b[i + 1] == c) {
            quoted_ += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        quoted_ += b[i++];
      }
      cur_ = i;
      tok = quoted_;
      quoted = true;
      return 0;
    }
    std::size_t j = cur_;
    while (j < le_ && sep_bytes(b, j, le_) == 0) ++j;
    tok = std::string_view(b + cur_, j - cur_);
    if (tok == "/") {
      cur_ = j;
      slash_ = true;
      return 2;
    }
    if (c == '!' || c == '#') {  // a comment ends the values of its line
      cur_ = le_;
      need_line_ = true;
      continue;
    }
    cur_ = j;
    quoted = false;
    return 0;
  }
}

int FreeFormatFile::get(std::string& v) {
  std::string_view t;
  bool q = false;
  const int st = token(t, q);
  if (st == 0) v.assign(t);
  return st;
}

int FreeFormatFile::get(int& v) {
  std::string_view t;
  bool q = false;
  const int st = token(t, q);
  if (st != 0) return st;
  return (!q && to_int(t, v)) ? 0 : 1;
}

int FreeFormatFile::get(double& v) {
  std::string_view t;
  bool q = false;
  const int st = token(t, q);
  if (st != 0) return st;
  return (!q && to_double(t, v)) ? 0 : 1;
}

int FreeFormatFile::get(float& v) {
  double d;
  const int st = get(d);
  if (st != 0) return st;
  if (!std::isfinite(static_cast<float>(d))) return 1;  // too large for a 4-byte real
  v = static_cast<float>(d);
  return 0;
}

int FreeFormatFile::get(std::span<float> v) {
  for (float& x : v)
    if (const int st = get(x); st != 0) return st;
  return 0;
}

int FreeFormatFile::get(std::span<int> v) {
  for (int& x : v)
    if (const int st = get(x); st != 0) return st;
  return 0;
}

bool FreeFormatFile::skip_line() {
  std::string_view l;
  return next_line(l);
}

bool FreeFormatFile::next_line(std::string_view& line) {
  slash_ = false;
  if (back_) {
    back_ = false;
  } else if (!fetch_line()) {
    need_line_ = true;
    return false;
  }
  line = std::string_view(buf_.data() + ls_, le_ - ls_);
  cur_ = le_;
  need_line_ = true;
  return true;
}

bool FreeFormatFile::rest_of_line_blank() {
  if (need_line_ || !have_line_) return true;
  std::size_t i = cur_;
  for (std::size_t w; i < le_ && (w = sep_bytes(buf_.data(), i, le_)) > 0;) i += w;
  return i >= le_ || buf_[i] == '!' || buf_[i] == '#';
}

}  // namespace vrx
