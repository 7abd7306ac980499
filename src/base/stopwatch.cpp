// Named stopwatches.
#include "base/stopwatch.h"

#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/time.h"

namespace vrx {

namespace {
constexpr std::size_t kNameLength = 30;

// Names are stored and looked up in this form, so two names that agree in their first 30
// characters share one watch.
std::string watch_name(std::string_view name) {
  return std::string(rtrim(name.substr(0, std::min(name.size(), kNameLength))));
}

// Allocating also sets the count to zero, so it happens only when the table does not have its full
// size.
void ensure_records() {
  if (watch_set.watches.size() != static_cast<std::size_t>(WATCH_MAX)) watch_alloc();
}
}  // namespace

void watch_defaults() { watch_set.watch_count = 0; }

void watch_alloc() {
  watch_set.watches.assign(WATCH_MAX, WATCH_TYPE{});
  watch_set.watch_count = 0;
}

void watch_free() {
  watch_set.watches.clear();
  watch_set.watch_count = 0;
}

// Returns a 1-based index, hence the i - 1 on each access. A name not found is registered in the
// next slot, so a lookup can grow the set.
int watch_index(std::string_view name) {
  ensure_records();
  const std::string n = watch_name(name);
  for (int i = 1; i <= watch_set.watch_count; ++i)
    if (watch_set.watches[i - 1].name == n) return i;
  if (watch_set.watch_count + 1 > WATCH_MAX)
    DIAG_ERROR("Maximum size of watches " + free_int(WATCH_MAX) + " exceeded");
  watch_set.watch_count += 1;
  watch_set.watches[watch_set.watch_count - 1].name = n;
  return watch_set.watch_count;
}

void watch_start(std::string_view name, int* index) {
  const int i = watch_index(name);
  // The index is handed back even when the watch turns out to be running already.
  if (index) *index = i;
  WATCH_TYPE& w = watch_set.watches[i - 1];
  if (w.running) {
    DIAG_WARNING("Trying to starts running watch: ", name);
    return;
  }
  w.cpu_start = time_cpu();
  w.clock_start = time_sysclock_sec();
  // active stays set after a stop while running is cleared, which lets watch_stop tell a watch
  // never started from one stopped twice.
  w.active = w.running = true;
}

void watch_stop(int index) {
  ensure_records();
  if (index < 1 || index > WATCH_MAX)
    DIAG_ERROR("Invalid watch index: " + free_int(index) + " > " + free_int(WATCH_MAX));
  WATCH_TYPE& w = watch_set.watches[index - 1];
  if (!w.active) DIAG_ERROR("Trying to stop inactive watch: " + free_int(index));
  if (!w.running) {
    // A second stop would count the last interval twice.
    DIAG_WARNING("Trying to stop a watch that is not running: ", w.name);
    return;
  }
  // Totals add up over start and stop pairs: intervals of 2 s and 3 s report 5 s.
  w.cpu_total += time_cpu() - w.cpu_start;
  w.clock_total += time_sysclock_sec() - w.clock_start;
  w.running = false;
}

// A positive index takes precedence and the name is then ignored; zero or a negative index falls
// back to the name.
void watch_stop(std::string_view name, int index) {
  if (index > 0) {
    watch_stop(index);
    return;
  }
  if (rtrim(name).empty()) DIAG_ERROR("Call to watch_stop requires a watch name or index");
  watch_stop(watch_index(name));
}

void watch_report() {
  DIAG_MESSAGE("");
  DIAG_MESSAGE(" Watch Name                    Clock Time (sec)   CPU Time (sec)");
  // The second bound keeps the loop inside the table, which is not allocated here. A watch still
  // running shows only its finished intervals.
  for (int i = 1; i <= watch_set.watch_count && i <= static_cast<int>(watch_set.watches.size()); ++i) {
    const WATCH_TYPE& w = watch_set.watches[i - 1];
    DIAG_MESSAGE(" " + fmt_A(w.name, 30) + fmt_F(w.clock_total, 10, 4) + fmt_X(6) +
                 fmt_F(w.cpu_total, 10, 4));
  }
}

void watch_summary() { DIAG_MESSAGE(summary_line("Watches", "ON")); }

}  // namespace vrx
