// Line and record reading for the grid's text files (".cart", ".tel", ".2dm"):
// free-format values split by the program's tokenizer, with the line number
// kept for messages. Internal to the grid module.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/cards.h"
#include "base/files.h"
#include "base/tokens.h"

namespace vrx::gridtext {

// The ranges of the values of every grid file (.cart, .tel, .2dm, XMDF
// grids). No bed lies 100 km from the datum, and no cell is wider than
// 100 km: a value beyond (or one that is not a number) is damaged or
// mistyped, and would only surface as a diverging flow.
inline constexpr VALUE_RANGE kGridDepth{-1.0e5, 1.0e5, "depth within 100 km of the datum (m)"};
inline constexpr VALUE_RANGE kCellWidth{1.0e-6, 1.0e5, "cell width (m)"};

// A length in 8 bytes: the value as written times the factor from its units
// word to metres. The factor is taken as the decimal that the unit table's
// 4-byte factor stands for (0.3048 for feet), so that a projected coordinate
// of 1e7 m keeps its millimetres. The units word must already have been
// checked (an unknown word stops the run in the unit conversion).
double length_in_metres(double value, std::string_view units);
// The current card's value as an origin coordinate in metres, 8-byte: the
// card is checked as every number card is, then its value is read again in
// full precision with its units word (metres when none).
double card_origin();
// A grid angle in degrees as read from `line`: fatal, naming the line and
// `where`, beyond a full turn either way (or not a number).
float grid_angle_checked(float deg, std::string_view line, std::string_view where);

class LineFile {
 public:
  // Opened through the one opener: `card` names the card that gave the file.
  LineFile(const std::string& path, std::string_view card, std::uintmax_t max_bytes = input_bytes::grid)
      : path_(path), in_(path, card, max_bytes) {}
  bool ok() const { return in_.is_open() && static_cast<bool>(in_); }
  const std::string& path() const { return path_; }
  // Next line; false at the end of the file.
  bool next(std::string& line) {
    if (!std::getline(in_, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lineno_;
    return true;
  }
  long line_number() const { return lineno_; }

  // A free-format record of n values: starts on a new line and continues on
  // the following lines until n values are read; values left on its last
  // line are dropped (their number in *extra). False when the file ends
  // first (vals then holds what was read).
  bool record(std::size_t n, std::vector<std::string>& vals, std::size_t* extra = nullptr) {
    vals.clear();
    if (extra) *extra = 0;
    std::string line;
    while (vals.size() < n) {
      if (!next(line)) return false;
      for (auto& t : tokenize(line)) {
        if (vals.size() < n) vals.push_back(std::move(t));
        else if (extra) ++*extra;
      }
    }
    return true;
  }

 private:
  std::string path_;
  INPUT_FILE in_;
  long lineno_ = 0;
};

}  // namespace vrx::gridtext
