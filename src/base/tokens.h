// The one tokenizer for control files and every free-format text file.
//
// Tokens end at white space and commas; a token in single or double quotes
// may hold blanks and commas; a lone "/" ends the values of the line; a token
// that begins with "!" or "#" starts a comment and ends the values too.
// Slashes inside a token are ordinary characters (paths, units such as m/s).
// White space is every kind an editor may write: blanks, tabs, line ends,
// form feeds, and the Unicode spaces (a no-break space, in UTF-8 or as a
// lone Latin-1 byte; the byte-order mark). A DOS end-of-file byte (0x1A),
// which older editors write after the last line, ends the text.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// The DOS end-of-file byte: a text file ends at it (INPUT_FILE reads no
// further), and a line ends at it.
inline constexpr char kDosEndOfFile = '\x1A';

// Bytes of a Unicode space or a lone Latin-1 no-break space at s[i]; 0 when
// s[i] starts none (bytes of 0x80 and above only).
std::size_t wide_blank_bytes(std::string_view s, std::size_t i);

// What a byte may be, for the readers' inner loops: 1 one-byte white space,
// 2 a byte of 0x80 or above (it may begin a Unicode space), 0 anything else.
inline constexpr std::array<unsigned char, 256> kBlankClass = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'}) t[c] = 1;
  for (int c = 0x80; c < 256; ++c) t[static_cast<std::size_t>(c)] = 2;
  return t;
}();

// Bytes of the white-space character that starts at s[i] (i < s.size()); 0
// when s[i] starts none.
inline std::size_t blank_bytes(std::string_view s, std::size_t i) {
  const unsigned k = kBlankClass[static_cast<unsigned char>(s[i])];
  return k < 2 ? k : wide_blank_bytes(s, i);
}

// `s` as a message shows it: every byte that would show as nothing (control
// bytes, Unicode spaces, bytes that are no UTF-8) written by its code, as
// <0x1A> or <U+00A0>; everything else as it stands.
std::string shown_text(std::string_view s);

std::vector<std::string> tokenize(std::string_view line);
// The same; *terminated tells whether a "/" or a comment ended the values.
std::vector<std::string> tokenize_ex(std::string_view line, bool* terminated);

// Numbers as a free-format read takes them ("1", "-2.5", "1e3", "1.5d0").
bool parse_int(std::string_view s, int& v);
bool parse_float(std::string_view s, float& v);
bool parse_double(std::string_view s, double& v);

// Reads the values of one line in order, as a free-format read does.
// Each getter returns 0 on success, -1 when the line has no more values
// (the target is left unchanged) and 1 when the value does not read as the
// type asked for.
class TokenReader {
 public:
  explicit TokenReader(std::string_view line);
  int next(std::string& s);
  int next(int& v);
  int next(float& v);
  int next(double& v);
  bool at_end() const { return pos_ >= tok_.size(); }
  std::size_t remaining() const { return tok_.size() - pos_; }
  const std::vector<std::string>& tokens() const { return tok_; }
  // True when a "/" or a comment ended the values before the end of the line.
  bool terminated() const { return terminated_; }

 private:
  std::vector<std::string> tok_;
  std::size_t pos_ = 0;
  bool terminated_ = false;
};

}  // namespace vrx
