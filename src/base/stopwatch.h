// Named stopwatches for timing parts of a run: each accumulates elapsed
// wall-clock time (monotonic clock) and processor time over any number of
// starts and stops; all of them are listed in a table.
//
// Not for concurrent use: start and stop watches from one thread at a time.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

struct WATCH_TYPE {
  bool active = false;   // started at least once
  bool running = false;  // started and not stopped since
  std::string name;      // at most 30 characters
  double cpu_start = 0, cpu_total = 0;      // s
  double clock_start = 0, clock_total = 0;  // s
};

inline constexpr int WATCH_MAX = 50;

struct WATCH_SET {
  int watch_count = 0;
  std::vector<WATCH_TYPE> watches;  // WATCH_MAX records once allocated
};
inline WATCH_SET watch_set;

void watch_defaults();
// Creates the WATCH_MAX records (afresh when they exist).
void watch_alloc();
void watch_free();
// Index (from 1) of the named watch, adding it when new; a 51st name is fatal.
int watch_index(std::string_view name);
// Starts the named watch; a running watch only gets a warning.
void watch_start(std::string_view name, int* index = nullptr);
// Stops a watch by index (when index > 0) or else by name. An index outside
// 1..WATCH_MAX or a watch never started is fatal; stopping a watch that is
// not running warns and changes nothing.
void watch_stop(std::string_view name, int index = 0);
void watch_stop(int index);
// Table of all watches through the diagnostics.
void watch_report();
void watch_summary();

}  // namespace vrx
