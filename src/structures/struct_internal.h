// Shared helpers of the structure readers and hooks.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"
#include "base/tokens.h"

namespace vrx {

// The values of a card read free-format from its own line on, continuing on
// the following lines when the line ends before the card's last value (the
// cursor of the control file follows). A missing or unreadable value is a
// fatal error naming the card's line and the value wanted.
class StructValues {
 public:
  StructValues();  // at the current line, the card name taken
  // While set, the values must stand on the card's own line.
  void own_line(bool on) { own_line_ = on; }
  int get_int(std::string_view what);
  float get_float(std::string_view what);
  std::string get_word(std::string_view what);
  // A block card's values end with those its counts announce: any left on
  // the line stop the run (a list one value too long is one the count does
  // not describe). `by` names the card that gives the count.
  void done(std::string_view by);
  // Fatal error about the card (its line and where the reading stands).
  [[noreturn]] void fail(std::string_view problem) const;

 private:
  std::string token(std::string_view what);
  TokenReader r_;
  std::string card_line_, card_;
  bool own_line_ = false;
};

// Ids of the cells of a structure (positions end[s-1]+1 .. end[s]).
inline int first_of(const std::vector<int>& end, int s) { return end[static_cast<std::size_t>(s - 1)] + 1; }
inline int last_of(const std::vector<int>& end, int s) { return end[static_cast<std::size_t>(s)]; }

// The opposite face direction (1 N, 2 E, 3 S, 4 W).
inline int opposite_face(int dir) { return dir <= 2 ? dir + 2 : dir - 2; }
// +1 for north and east faces, -1 for south and west.
inline float face_sign(int dir) { return dir <= 2 ? 1.0f : -1.0f; }
// East and west faces carry the U equation.
inline bool is_x_face(int dir) { return dir == 2 || dir == 4; }

// The depth a hook divides by: never below the minimum depth.
float struct_depth(int c);

}  // namespace vrx
