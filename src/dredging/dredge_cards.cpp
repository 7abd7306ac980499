// Dredging input: the update interval and the dredge operation blocks, each
// with its name, one dredge block (source area, start, rate, trigger,
// distribution) and one placement block per placement area.
//
//   DREDGE_OPERATION_BEGIN
//     NAME "Channel"
//     DREDGE_BEGIN ... DREDGE_END
//     PLACEMENT_BEGIN ... PLACEMENT_END      (one per placement area)
//   DREDGE_OPERATION_END
//
// Each block reader reads at most 20 lines (comment lines count, blank lines
// do not, a nested block's opening line counts once); lines after a block cut
// off there go back to the reader that called it. Each card of a block
// stands once (a placement block once per placement area): a card given
// again is warned with both lines, and the later holds.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "base/units.h"
#include "dredging/dredging.h"

namespace vrx {

namespace {

constexpr int kBlockReads = 20;
constexpr std::size_t kNameLength = 32;

// The physical range of each number card of the dredging input, by card, in
// the units the card gives. A value outside stops the run naming the card and
// its line. The placement limits hold -999 when not given, and a card may
// give -999 to say so.
constexpr CARD_RANGE kDredgeRanges[] = {
    {"DREDGE_UPDATE_INTERVAL", {0.0, 6.0e7, "dredge update interval (minutes)"}},
    {"DREDGE_RATE", {0.0, 1.0e9, "dredge rate (m^3/day)"}},
    // Depths are positive below the datum; a river's bed and its trigger
    // stand above it.
    {"TRIGGER_DEPTH", {-1.0e5, 1.0e5, "trigger depth, positive below the datum (m)"}},
    {"TRIGGER_VOLUME", {0.0, 1.0e12, "trigger volume (m^3)"}},
    {"TRIGGER_PERCENT", {0.0, 100.0, "trigger percentage"}},
    {"TRIGGER_TIME_PERIODS", {-1.0e6, 1.0e6, "trigger time (hrs)"}},
    {"DISTRIBUTION_PERCENTAGE", {0.0, 100.0, "distribution percentage"}},
    {"THICKNESS_LIMIT", {0.0, 1.0e4, "placement thickness limit (m)"}},
    {"DEPTH_LIMIT", {-1.0e5, 1.0e5, "placement depth limit (m)"}},
};
const VALUE_RANGE* dredge_range(std::string_view card) { return card_range_of(kDredgeRanges, card); }
constexpr float kNotGiven = -999.0f;

// The next non-blank line of the control file and its first token; false at
// the end of the file.
bool block_line(std::string& line, std::string& word) {
  while (control_next_line(line)) {
    word = card_name_of(line);
    if (!word.empty()) return true;
  }
  return false;
}

// The end of the control file inside a block: the cards meant to follow
// the block are lost, so the run stops.
[[noreturn]] void block_not_closed(std::string_view end_card, const std::string& begin_where) {
  DIAG_ERROR("Dredge block not closed: the control file ends before " + std::string(end_card),
             "  The block begins at:", "  " + begin_where.substr(2));
}

// The values of a card line after its name.
TokenReader values_of(const std::string& line) {
  TokenReader r(line);
  std::string name;
  r.next(name);
  return r;
}
template <class T>
T card_number(TokenReader& r, const std::string& line) {
  T v{};
  const int st = r.next(v);
  if (st != 0)
    CARD_VALUE_FATAL(line, st < 0 ? "  Missing Card Value" : "  Card value is not a number", card_where());
  return v;
}
std::string card_word(TokenReader& r, const std::string& line) {
  std::string v;
  if (r.next(v) != 0) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
  return v;
}

// A method word that the module does not know: the message, the card line and
// where it stands; the run stops.
[[noreturn]] void method_word_fatal(std::string_view message, const std::string& line) {
  DIAG_ERROR(message, "  " + std::string(rtrim(line)), card_where());
}

void screen(std::string_view s) { screen_line(free_line(s)); }

DREDGE_OP_TYPE& current_op() { return dredge_data.DREDGE_OPS.back(); }

// The trigger value cards test the beginning of the method word.
bool method_word_begins(std::string_view w) { return dredge_data.METHOD_WORD.rfind(w, 0) == 0; }
void trigger_word_check(bool fits, const std::string& line) {
  if (!fits)
    DIAG_ERROR("Incorrect Card entered for Trigger method: " + std::string(rtrim(dredge_data.METHOD_WORD)),
               "  " + std::string(rtrim(line)), card_where());
}

// "TRIGGER_TIME_PERIODS n s1 e1 ... sn en [units]": the periods in hours. A
// second card of the operation replaces the periods of the first.
void read_time_periods(DREDGE_OP_TYPE& op, const std::string& line) {
  TokenReader r = values_of(line);
  const int n = card_number<int>(r, line);
  op.TRIGGER_METHOD = 4;
  const int np = CARD_COUNT(std::max(n, 0), 0, std::numeric_limits<int>::max(), "time periods");
  std::vector<float> start(static_cast<std::size_t>(np)), end(static_cast<std::size_t>(np));
  for (int i = 0; i < np; ++i) {
    float s = 0.0f, e = 0.0f;
    if (r.next(s) != 0 || r.next(e) != 0)
      CARD_VALUE_FATAL(line, "  Expected " + std::to_string(n) + " pairs of start and end times",
                       card_where());
    start[static_cast<std::size_t>(i)] = s;
    end[static_cast<std::size_t>(i)] = e;
  }
  std::string units;
  if (r.next(units) != 0) units = "hr";
  CARD_UNITS_CHECK(units, "hr");
  float factor = 1.0f, offset = 0.0f;
  UNITCONV_FACTORS(units, "hr", factor, offset);
  op.NUM_PERIODS = np;
  op.PERIOD_START.assign(static_cast<std::size_t>(np));
  op.PERIOD_END.assign(static_cast<std::size_t>(np));
  for (int i = 1; i <= np; ++i) {
    op.PERIOD_START(i) = start[static_cast<std::size_t>(i - 1)] * factor + offset;
    op.PERIOD_END(i) = end[static_cast<std::size_t>(i - 1)] * factor + offset;
    for (const float t : {op.PERIOD_START(i), op.PERIOD_END(i)}) CARD_RANGE_CHECK(t, *dredge_range("TRIGGER_TIME_PERIODS"));
  }
}

// Grows the card-filled per-area arrays of op to k elements, the new ones
// with the values of a new area.
void grow_areas(DREDGE_OP_TYPE& op, int k) {
  if (k <= 1) return;
  const std::size_t n = static_cast<std::size_t>(k);
  op.AREA_FILE.resize(n);
  op.AREA_PATH.resize(n);
  op.PLACEMENT_METHOD.vec().resize(n, 1);
  op.AREA_START_CELL.vec().resize(n, 1);
  op.THICKNESS_LIMIT.vec().resize(n, -999.0f);
  op.DEPTH_LIMIT.vec().resize(n, -999.0f);
  op.DISTRIBUTION_PERCENTAGE.vec().resize(n, -999.0f);
}

}  // namespace

void DREDGE_DEFAULTS() { dredge_data = DREDGE_DATA{}; }

void DREDGE_OP_ADD() {
  DREDGE_DATA& d = dredge_data;
  screen("ndredge_operations = " + free_int(d.ndredge_operations));
  d.DREDGE_OPS.resize(static_cast<std::size_t>(std::max(d.ndredge_operations, 0)));
  if (!d.DREDGE_OPS.empty()) d.DREDGE_OPS.back() = DREDGE_OP_TYPE{};
  d.NUM_AREAS_READ = 0;
}

void DREDGE_PLACEMENT_ADD() {
  if (dredge_data.DREDGE_OPS.empty()) return;
  grow_areas(current_op(), dredge_data.NUM_AREAS_READ);
}

void DREDGE_CARDS(std::string_view card, bool& found) {
  found = true;
  DREDGE_DATA& d = dredge_data;
  if (card == "DREDGE_UPDATE_INTERVAL") {
    const std::string line = card_line();
    TokenReader r = values_of(line);
    d.DREDGE_UPDATE_INTERVAL = card_number<float>(r, line);
    // The bed is updated every interval: none (or a negative one) never
    // comes round.
    if (!std::isfinite(d.DREDGE_UPDATE_INTERVAL) || !(d.DREDGE_UPDATE_INTERVAL > 0.0f))
      CARD_VALUE_FATAL(line, "  The dredge update interval must be greater than 0", card_where());
    CARD_RANGE_CHECK(d.DREDGE_UPDATE_INTERVAL, *dredge_range("DREDGE_UPDATE_INTERVAL"));
  } else if (card == "DREDGE_OPERATION_BEGIN") {
    d.ndredge_operations += 1;
    d.dredging = true;
    DREDGE_OP_ADD();
    DREDGE_OP_BLOCK();
  } else {
    // Every other card of the control file is offered here too: no report.
    found = false;
  }
}

void DREDGE_OP_BLOCK() {
  if (dredge_data.DREDGE_OPS.empty()) return;
  const std::string begin_where = card_where();
  const CARD_BLOCK b = card_block_start("Dredge", "DREDGE_OPERATION_BEGIN", {"DREDGE_OPERATION_END"});
  std::string line, word;
  for (int read = 0; read < kBlockReads; ++read) {
    if (!block_line(line, word)) block_not_closed("DREDGE_OPERATION_END", begin_where);
    if (is_comment_token(word)) continue;
    if (word != "DREDGE_OPERATION_END") CARD_BLOCK_HEARD(b, word);
    if (word == "NAME") {
      TokenReader r = values_of(line);
      std::string name = card_word(r, line);
      if (name.size() > kNameLength) name.resize(kNameLength);
      current_op().NAME = name;
    } else if (word == "DREDGE_BEGIN") {
      DREDGE_SOURCE_BLOCK();
    } else if (word == "PLACEMENT_BEGIN") {
      DREDGE_PLACEMENT_BLOCK();
    } else if (word == "DREDGE_OPERATION_END") {
      return;
    } else {
      CARD_BLOCK_UNKNOWN(b, word);
    }
  }
}

void DREDGE_SOURCE_BLOCK() {
  DREDGE_DATA& d = dredge_data;
  const std::string begin_where = card_where();
  const CARD_BLOCK b = card_block_start("Dredge", "DREDGE_BEGIN", {"DREDGE_END"});
  std::string line, word;
  for (int read = 0; read < kBlockReads; ++read) {
    if (!block_line(line, word)) block_not_closed("DREDGE_END", begin_where);
    if (is_comment_token(word)) continue;
    if (word != "DREDGE_END") CARD_BLOCK_HEARD(b, word);
    DREDGE_OP_TYPE& op = current_op();
    TokenReader r = values_of(line);
    int st = 0;
    if (word == "DEPTH_DATASET") {
      op.SOURCE_FILE = card_word(r, line);
      op.SOURCE_PATH = card_word(r, line);
      DIAG_MESSAGE("  Dredge file: " + op.SOURCE_FILE, "  Dredge path: " + op.SOURCE_PATH);
    } else if (word == "START_METHOD") {
      d.METHOD_WORD = card_word(r, line);
      if (d.METHOD_WORD == "CELL") op.START_METHOD = 2;
      else if (d.METHOD_WORD == "SHALLOW") op.START_METHOD = 1;
      else method_word_fatal("DREDGING_METHOD CARD INPUT NOT RECOGNIZED", line);
    } else if (word == "START_CELL") {
      op.START_CELL = card_number<int>(r, line);
    } else if (word == "DREDGE_RATE") {
      op.DREDGE_RATE = card_number<float>(r, line);
      // A negative rate would raise the source bed: a mistyped card.
      if (!std::isfinite(op.DREDGE_RATE) || op.DREDGE_RATE < 0.0f)
        CARD_VALUE_FATAL(line, "  The dredge rate must be a number of 0 or more", card_where());
      CARD_RANGE_CHECK(op.DREDGE_RATE, *dredge_range("DREDGE_RATE"));
    } else if (word == "TRIGGER_METHOD") {
      d.METHOD_WORD = card_word(r, line);
      // A word none of the trigger cards takes would leave the trigger at a
      // depth of 0: the operation would never dredge.
      if (!method_word_begins("DEPTH") && !method_word_begins("VOLUME") && !method_word_begins("PERCENT") &&
          !method_word_begins("TIME_PERIODS"))
        DIAG_ERROR("Unknown trigger method: " + d.METHOD_WORD, "  " + std::string(rtrim(line)),
                   "  Trigger methods: DEPTH, VOLUME, PERCENT, TIME_PERIODS", card_where());
    } else if (word == "TRIGGER_DEPTH") {
      trigger_word_check(method_word_begins("DEPTH") || method_word_begins("PERCENT"), line);
      CARD_VALUE_UNITS("m", "m", op.TRIGGER_DEPTH, st, dredge_range("TRIGGER_DEPTH"));
      op.TRIGGER_METHOD = 1;
    } else if (word == "TRIGGER_VOLUME") {
      trigger_word_check(method_word_begins("VOLUME"), line);
      CARD_VALUE_UNITS("m^3", "m^3", op.TRIGGER_VOLUME, st, dredge_range("TRIGGER_VOLUME"));
      op.TRIGGER_METHOD = 2;
    } else if (word == "TRIGGER_PERCENT") {
      trigger_word_check(method_word_begins("PERCENT"), line);
      op.TRIGGER_PERCENT = card_number<float>(r, line);
      CARD_RANGE_CHECK(op.TRIGGER_PERCENT, *dredge_range("TRIGGER_PERCENT"));
      op.TRIGGER_METHOD = 3;
    } else if (word == "TRIGGER_TIME_PERIODS") {
      trigger_word_check(method_word_begins("TIME_PERIODS"), line);
      read_time_periods(op, line);
    } else if (word == "DISTRIBUTION") {
      d.METHOD_WORD = card_word(r, line);
      if (d.METHOD_WORD == "SEQUENTIAL") op.DISTRIBUTION = 1;
      else if (d.METHOD_WORD == "PERCENT") op.DISTRIBUTION = 2;
      else method_word_fatal("DISTRIBUTION CARD INPUT NOT RECOGNIZED", line);
    } else if (word == "DREDGE_END") {
      return;
    } else {
      CARD_BLOCK_UNKNOWN(b, word);
    }
  }
}

void DREDGE_PLACEMENT_BLOCK() {
  DREDGE_DATA& d = dredge_data;
  const std::string begin_where = card_where();
  const CARD_BLOCK b = card_block_start("Dredge", "PLACEMENT_BEGIN", {"PLACEMENT_END"});
  screen("IN placement block num areas = " + free_int(d.NUM_AREAS_READ));
  d.NUM_AREAS_READ += 1;
  const int k = d.NUM_AREAS_READ;
  DREDGE_OP_TYPE& op = current_op();
  op.NUM_AREAS = k;
  grow_areas(op, k);
  screen("and updated to num areas = " + free_int(d.NUM_AREAS_READ));
  screen("num ar set to: " + free_int(op.NUM_AREAS));
  std::string line, word;
  for (int read = 0; read < kBlockReads; ++read) {
    if (!block_line(line, word)) block_not_closed("PLACEMENT_END", begin_where);
    if (is_comment_token(word)) continue;
    if (word != "PLACEMENT_END") CARD_BLOCK_HEARD(b, word);
    TokenReader r = values_of(line);
    int st = 0;
    if (word == "AREA") {
      op.AREA_FILE[static_cast<std::size_t>(k - 1)] = card_word(r, line);
      op.AREA_PATH[static_cast<std::size_t>(k - 1)] = card_word(r, line);
    } else if (word == "PLACEMENT_METHOD") {
      d.METHOD_WORD = card_word(r, line);
      if (d.METHOD_WORD == "UNIFORM") op.PLACEMENT_METHOD(k) = 1;
      else if (d.METHOD_WORD == "CELL") op.PLACEMENT_METHOD(k) = 2;
      else method_word_fatal("PLACEMENT_METHOD CARD INPUT NOT RECOGNIZED", line);
    } else if (word == "DISTRIBUTION_PERCENTAGE") {
      op.DISTRIBUTION_PERCENTAGE(k) = card_number<float>(r, line);
      if (op.DISTRIBUTION_PERCENTAGE(k) != kNotGiven)
        CARD_RANGE_CHECK(op.DISTRIBUTION_PERCENTAGE(k), *dredge_range("DISTRIBUTION_PERCENTAGE"));
    } else if (word == "START_CELL") {
      op.AREA_START_CELL(k) = card_number<int>(r, line);
    } else if (word == "THICKNESS_LIMIT") {
      CARD_VALUE_UNITS("m", "m", op.THICKNESS_LIMIT(k), st);
      if (op.THICKNESS_LIMIT(k) != kNotGiven) CARD_RANGE_CHECK(op.THICKNESS_LIMIT(k), *dredge_range("THICKNESS_LIMIT"));
    } else if (word == "DEPTH_LIMIT") {
      CARD_VALUE_UNITS("m", "m", op.DEPTH_LIMIT(k), st, dredge_range("DEPTH_LIMIT"));
    } else if (word == "PLACEMENT_END") {
      return;
    } else {
      CARD_BLOCK_UNKNOWN(b, word);
    }
  }
}

}  // namespace vrx
