// The one tokenizer for control files and every free-format text file.
//
// Tokens end at white space and commas; a token in single or double quotes
// may hold blanks and commas; a lone "/" ends the values of the line; a token
// that begins with "!" or "#" starts a comment and ends the values too.
// Slashes inside a token are ordinary characters (paths, units such as m/s).
// White space is every kind an editor may write, in any number: blanks,
// tabs, line ends (CR, LF), form feeds, vertical tabs, and the Unicode
// spaces (see wide_blank_bytes); a no-break space may stand in UTF-8 or as a
// lone Latin-1 byte 0xA0. The byte-order mark (U+FEFF) is a blank here too;
// before the first byte of a file the opener takes it as nothing
// (base/files.h), as it ends a text at a DOS end-of-file byte (0x1A) that
// only white space follows. A 0x1A byte the tokenizer meets is an ordinary
// byte: the value that holds it reads as no number, and a message shows it
// as <0x1A>.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// The DOS end-of-file byte: a text file ends at it where nothing but white
// space follows it (INPUT_FILE).
inline constexpr char kDosEndOfFile = '\x1A';

// Bytes of a Unicode space at s[i]; 0 when s[i] starts none (bytes of 0x80
// and above only). The Unicode spaces: U+0085 (next line), U+00A0 (no-break
// space), U+1680, U+2000 to U+200A (the typographic spaces), U+200B (zero
// width space), U+2028 and U+2029 (line and paragraph separators), U+202F
// (narrow no-break space), U+205F, U+3000 (ideographic space) and U+FEFF
// (byte-order mark), each in UTF-8; and the byte 0xA0 where no whole UTF-8
// sequence holds it (a no-break space of a Latin-1 or Windows editor), any
// number of them in a row.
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

// `s` with every white-space character (see blank_bytes) written as one
// ASCII blank: for readers that split their lines at blanks and columns.
std::string plain_blanks(std::string_view s);

// The one routine that renders a line for a message (every report line goes
// through it, base/diag.h): `s` as a message shows it: every byte that would show as nothing (control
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
