// Observation cells: per kind (water level, flow, transport rates, bed)
// the cells, their variables and files.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace vrx {

// One observation-cell kind.
struct OBSCELL_KIND {
  std::string name;
  bool on = false;
  float increment = 0.0f;  // s
  std::vector<std::string> vars;
  std::vector<int> cells;  // ids as read (full grid)
  std::vector<int> lines;  // control-file line of each id
  std::vector<int> act;    // active ids, set by OBSCELL_INIT
  std::vector<std::string> files;  // one per variable
  // A continued run: the files that lack the row of its start (a run
  // stopped after their header), written by OBSCELL_WRITE_MISSING.
  std::vector<bool> start_missing;
};
struct OBSCELL_SET {
  std::array<OBSCELL_KIND, 5> kind;  // 1..4
};
inline OBSCELL_SET obscells;

// Observation cells: files headed at set-up, rows at their increments.
void OBSCELL_INIT();
void OBSCELL_WRITE();
// A continued run starting at `hours`: drops the rows the first run wrote
// after that time (and at it when `write_now`, the continued run writing
// that time itself).
void OBSCELL_RESUME(double hours, bool write_now);
// The row of the continued run's start into the files that lack it.
void OBSCELL_WRITE_MISSING();

}  // namespace vrx
