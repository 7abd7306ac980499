// Save points and their time-series files.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// Save points: five groups of series, each point with a name, a cell and
// coordinates.
struct SAVEPT_SERIES {
  std::string suffix, units;
  int kind = 1;  // 1 scalar, 2 vector
  std::string file;
};
struct SAVEPT_GROUP {
  std::string title;
  bool on = false;
  float interval = 0.0f;  // s
  std::vector<SAVEPT_SERIES> series;
  std::vector<int> cells;  // given full id; the nearest active cell after SAVEPT_INIT
  std::vector<std::string> names;  // in double quotes
  std::vector<double> x, y;  // global coordinates (8-byte: projected positions reach 1e7 m)
  std::vector<std::string> where;  // the block or card that gave each point (messages)
};
struct SAVEPT_SET {
  std::string label;
  std::array<SAVEPT_GROUP, 6> group;  // 1..5
  std::string list_file;
};
inline SAVEPT_SET savepts;

void SAVEPT_DEFAULTS();
// Files a point under every group its words name; `where` says which block
// or card of the control file gave it. A cell id of 0 gives none: the point's
// cell is found from its coordinates.
void SAVEPT_ADD(const std::string& name, int cell, double x, double y, std::vector<std::string> words,
                const std::string& where = "");
// A given cell id below 0 stops the run at the card's line.
void SAVEPT_CELL_CHECK(int cell);
// A group word that names no group stops the run at the card's line (the
// line's text is `line`).
void SAVEPT_WORDS_CHECK(const std::vector<std::string>& words, std::string_view line);
// A point whose words name no group is filed nowhere: warned, with `where`.
void SAVEPT_NO_GROUP_WARN(const std::string& name, const std::vector<std::string>& words, const std::string& where);
void SAVEPT_BLOCK();
void SAVEPT_INIT();
void SAVEPT_WRITE();
void SAVEPT_CLOSE();
// A continued run's save-point files cut back to their last whole rows at or
// before `hours` (the time it goes on from), to be gone on with.
void SAVEPT_RESUME(double hours);

}  // namespace vrx
