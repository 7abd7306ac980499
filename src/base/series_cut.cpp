// Cuts a text series file back to a time (see series_cut.h).
#include "base/series_cut.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vrx {

namespace {

// Binary mode keeps positions in the text equal to byte offsets in the file, which the cut relies
// on.
bool read_text(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

std::size_t series_after_line(const std::string& path, const std::string& marker) {
  std::string text;
  if (!read_text(path, text)) return std::string::npos;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // A last line without its newline does not count, even if it starts with the marker.
    if (end == std::string::npos) return std::string::npos;
    const std::size_t first = text.find_first_not_of(" \t", at);
    if (first < end && text.compare(first, marker.size(), marker) == 0) return end + 1;
    at = end + 1;
  }
  return std::string::npos;
}

// Walks the records from data_from and moves keep forward only past a whole, accepted record. With
// tokens = 3, limit = 10 and records at 9.5, 10 and 10.5, keep ends after the second, or after the
// first when keep_limit is false.
bool series_cut(const std::string& path, std::size_t data_from, std::size_t tokens, double limit, bool keep_limit) {
  if (access(path.c_str(), F_OK) != 0) return true;
  std::string text;
  if (!read_text(path, text)) return false;
  // An offset past the end, npos included, leaves nothing to scan, so the file keeps its full
  // length.
  if (data_from > text.size()) data_from = text.size();
  const double tol = 1.0e-12 * std::max(1.0, std::fabs(limit));
  std::size_t keep = data_from, at = data_from, count = 0;
  double time = 0.0;
  bool shaped = true;
  while (shaped && at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line written in part
    // Values are separated by blanks or commas.
    for (std::size_t p = at; shaped && p < end;) {
      p = text.find_first_not_of(" \t\r,", p);
      if (p >= end) break;
      std::size_t q = text.find_first_of(" \t\r,", p);
      if (q > end) q = end;
      // Only the first value of a record is parsed, as its time; the others are just counted.
      if (count == 0) {
        const std::string tok = text.substr(p, q - p);
        char* stop = nullptr;
        time = std::strtod(tok.c_str(), &stop);
        shaped = stop != tok.c_str() && std::isfinite(time);
      }
      ++count;
      p = q;
    }
    at = end + 1;
    // count carries over from line to line, so a record may span several, but it must end exactly
    // at a line end.
    if (!shaped || count > tokens) break;  // not a record of this file's shape
    if (count == tokens) {
      if (keep_limit ? time > limit + tol : time >= limit - tol) break;
      keep = at;
      count = 0;
    }
  }
  // Nothing to drop: the file is not touched.
  if (keep == text.size()) return true;
  return truncate(path.c_str(), static_cast<off_t>(keep)) == 0;
}

}  // namespace vrx
