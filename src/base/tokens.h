// The one tokenizer for control files and every free-format text file.
//
// Tokens end at blanks, tabs and commas; a token in single or double quotes
// may hold blanks and commas; a lone "/" ends the values of the line; a token
// that begins with "!" or "#" starts a comment and ends the values too.
// Slashes inside a token are ordinary characters (paths, units such as m/s).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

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
