// Structure cards: the one-line cards TIDE_GATE, TIDE_GATE_OPERATION_SCHEDULE,
// WEIR, CULVERT and RUBBLE_MOUND, and the blocks TIDE_GATE_BEGIN (with its
// SCHEDULE_BEGIN sub-block), WEIR_BEGIN, CULVERT_BEGIN and RUBBLE_MOUND_BEGIN.
//
// Each block reads to its end card; the end of the control file, or another
// block's opening card, before it is fatal. Each kind is defined once. A
// card that needs a count or a list size refuses to come before the card
// that gives it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/cards.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "base/run_files.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "structures/struct_internal.h"
#include "structures/structures.h"

namespace vrx {

// ---- values of a card ----------------------------------------------------------
StructValues::StructValues() : r_(card_line()), card_line_(card_line()) {
  // Takes the card's own name off the reader, so that the tokens left on the line are its values.
  // token() later compares the kept name with the first word of a continuation line to tell a
  // repeated card from a different one.
  r_.next(card_);
}

namespace {
// The cards of the structure blocks and the one-line structure cards: a
// line that begins with one of them holds no value of the card before it.
bool structure_card_name(std::string_view w) {
  // A card added to one of the block readers belongs in this list too. Without it, a card that
  // ends short would take the new card's name as its next value, and the message would speak of a
  // bad number instead of naming the card that cut the values off. The match is exact, case
  // included.
  static constexpr std::string_view names[] = {
      "TIDE_GATE", "TIDE_GATE_OPERATION_SCHEDULE", "TIDE_GATE_BEGIN", "TIDE_GATE_END", "NUMBER_TIDE_GATE",
      "NUM_CELL_TIDE_GATE", "CELLS", "DISTRIBUTION_COEFFICIENT", "ORIENTATION", "FLOW_COEFFICIENT",
      "OPEN_HEIGHT", "BOTTOM_ELEVATION", "METH", "SCHEDULE_BEGIN", "SCHEDULE_END", "OPERATION_TYPE",
      "NUM_CONTROL_ELEMENT", "REG_START_TIME", "REG_OPEN_FREQUENCY", "REG_OPEN_DURATION", "DES_START_TIME",
      "DES_OPEN_DURATION", "WEIR", "WEIR_BEGIN", "WEIR_END", "NUMBER_WEIRS", "NUM_CELL_WEIRS", "TYPE",
      "CREST_ELEVATION", "CULVERT", "CULVERT_BEGIN", "CULVERT_END", "NUMBER_CULVERTS", "FLAP_GATE", "RADIUS",
      "WIDTH", "HEIGHT", "LENGTH", "DARCY_FRICTION_FACTOR", "MANNINGS_COEFFICIENT", "INVERT_ELEVATIONS",
      "ENTRY_HEAD_LOSSES", "EXIT_HEAD_LOSSES", "OUTFLOW_ANGLES", "RUBBLE_MOUND", "RUBBLE_MOUND_BEGIN",
      "RUBBLE_MOUND_END", "RUBBLE_MOUND_DATASET", "ROCK_DIAMETER_DATASET", "STRUCTURE_POROSITY_DATASET",
      "STRUCTURE_BASE_DEPTH_DATASET", "FORCHHEIMER_COEFF_METHOD_DATASET", "ROCK_DIAMETER_CONSTANT",
      "STRUCTURE_POROSITY_CONSTANT", "STRUCTURE_BASE_DEPTH_CONSTANT", "FORCHHEIMER_COEFF_METHOD", "END"};
  for (std::string_view n : names)
    if (w == n) return true;
  // A test for a prefix, not for the whole word: rfind with start position 0 can match only at the
  // beginning, so END_PARAMETERS with a tail attached counts as well.
  return w.rfind("END_PARAMETERS", 0) == 0;
}
}  // namespace

// Does not return. The readers below go on without a return or a fallback value after calling it,
// so it has to stay fatal. It shows the line kept by the constructor, the one that holds the
// card's name, even when the bad value stands on a continuation line.
void StructValues::fail(std::string_view problem) const {
  CARD_VALUE_FATAL(card_line_, problem, card_where());
}

// Gives the next value of the card, going on to further lines of the control file when the current
// one is used up. Each typed reader (get_int, get_float, get_word) comes through here, so the
// rules for continuation lines hold for every value.
std::string StructValues::token(std::string_view what) {
  std::string s;
  // The reader returns nonzero when its line has no token left. It is a loop because the line
  // fetched may hold no token either; such a line is passed over.
  while (r_.next(s) != 0) {
    // Tested before a new line is fetched, so a count or end position that is missing from the
    // card's line is reported without moving on in the control file.
    if (own_line_)
      fail("  The count and end positions must stand on the card's own line: " + std::string(what));
    std::string next;
    if (!control_next_line(next)) {
      --control.cur;  // report the last line of the file
      fail("  The control file ends before the card's values are complete: " + std::string(what));
    }
    r_ = TokenReader(next);
    // A card on the next line: the values of this card ended short. One
    // card holds the values of every structure of its block.
    if (std::string first; TokenReader(next).next(first) == 0 && structure_card_name(first)) {
      // The number of the line just fetched, where the unexpected card stands; fail() itself shows
      // the line on which the values began.
      const std::string line_no = std::to_string(card_line_number());
      // Many callers pass the card's own name as what they want. Repeating it as "Wanted" would
      // add nothing, so the hint is given only when it says more than the name.
      const std::string wanted = what == card_ ? std::string() : " Wanted: " + std::string(what) + ".";
      if (first == card_)
        fail("  " + card_ + " is given again on line " + line_no +
             " before its values are complete: one card holds the values of every structure of the block in "
             "turn, on one line or continued on the next lines." + wanted);
      fail("  The values of " + card_ + " end before the card " + first + " of line " + line_no +
           ": one card holds the values of every structure of the block in turn." + wanted);
    }
  }
  return s;
}

// Reads one whole number. The text as written is put in the message, so that a word or a decimal
// number in the wrong place can be recognised in the control file.
int StructValues::get_int(std::string_view what) {
  const std::string s = token(what);
  int v = 0;
  if (!parse_int(s, v))
    fail("  Card value is not a whole number: " + std::string(what) + " \"" + shown_text(s) + "\"");
  return v;
}

// Refuses infinities and NaN even where the text parses as one. The block readers fill required
// arrays with NaN to mean "not given", so a NaN that came from a card could not be told from a
// missing one.
float StructValues::get_float(std::string_view what) {
  const std::string s = token(what);
  float v = 0.0f;
  if (!parse_float(s, v) || !std::isfinite(v))
    fail("  Card value is not a number: " + std::string(what) + " \"" + shown_text(s) + "\"");
  return v;
}

std::string StructValues::get_word(std::string_view what) { return token(what); }

// Called after a card's last value, so that surplus values are refused and not silently dropped.
// It counts only what is left on the line being read; `by` names the card whose count fixed how
// many values were due. With 3 weirs and 4 crest elevations on the line, it reports 1 value more
// than NUMBER_WEIRS gives.
void StructValues::done(std::string_view by) {
  const std::size_t extra = r_.remaining();
  if (extra > 0)
    fail("  " + std::to_string(extra) + (extra == 1 ? " value" : " values") + " more than " + std::string(by) +
         " gives");
}

namespace {

// The mark for a required number that no card has given yet. It is unequal to everything, itself
// included, so test for it with isnan and not with ==.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Pi / 180 in single precision: an angle of 90 degrees becomes about 1.5708.
constexpr float kDegToRad = 0.017453292f;

// ---- shared checks ---------------------------------------------------------------
[[noreturn]] void card_fatal(std::string_view problem) {
  // For faults found outside the reading of a value, such as a card out of order. It shows the
  // current card line, where StructValues::fail shows the line its card began on.
  CARD_VALUE_FATAL(card_line(), problem, card_where());
}

// `card` and `line` keep the defining card and its control-file line.
void define_once(bool& defined, std::string_view kind, std::string_view card_name, std::string& card,
                 std::size_t& line) {
  // The block and the one-line card of a kind share one flag, so WEIR after WEIR_BEGIN is refused
  // just as a second WEIR is.
  if (defined)
    card_fatal("  " + std::string(kind) +
               " are already defined: each kind is defined once, by one block or one card");
  // Set before any value is read, so a card or block with a count of 0 also uses up the definition
  // of its kind.
  defined = true;
  card = card_name;
  line = card_line_number();
}

// A count of structures or cells. What it counts is given by values that
// follow in the control file, so it cannot exceed the tokens left there; it
// is checked against them before anything is sized by it.
int read_count(StructValues& v, std::string_view what) {
  // A negative count is tested first to get a message of its own; CARD_COUNT then applies the
  // upper limit. Zero is accepted and leaves the kind without members.
  const int n = v.get_int(what);
  if (n < 0) v.fail("  A count must not be negative: " + std::string(what));
  return CARD_COUNT(n, 0, std::numeric_limits<int>::max(), what);
}

// Per-structure counts turned into running end positions (element 0 = 0).
std::vector<int> read_counts_as_ends(StructValues& v, int n, std::string_view what) {
  // Counts 2 3 1 become the ends 0 2 5 6. The cells of structure i are then end[i-1]+1 to end[i],
  // so structure 2 has cells 3 to 5 of the list, and end[n] is the length of the whole list. The
  // leading 0 spares structure 1 a special case.
  std::vector<int> end(static_cast<std::size_t>(n) + 1, 0);
  // Each sum is formed in long long and checked before it is stored as an int, so large counts
  // cannot overflow on the way to the check.
  for (int i = 1; i <= n; ++i)
    end[i] = CARD_COUNT(static_cast<long long>(end[i - 1]) + read_count(v, what), 0,
                        std::numeric_limits<int>::max(), what);
  return end;
}

// End positions as they stand (one-line cards), on the card's own line; they
// must not fall.
std::vector<int> read_ends(StructValues& v, int n, std::string_view what) {
  // The one-line cards give the running ends directly: for two structures, 3 5 means cells 1 to 3
  // and 4 to 5. Two equal ends are accepted and give a structure without cells.
  std::vector<int> end(static_cast<std::size_t>(n) + 1, 0);
  v.own_line(true);
  for (int i = 1; i <= n; ++i) {
    end[i] = v.get_int(what);
    // Because end[0] is 0, this one comparison also refuses a negative first end.
    if (end[i] < end[i - 1])
      v.fail("  End positions must not fall (nor be negative): " + std::string(what));
  }
  // The lists that follow the end positions may run over several lines, so the restriction is
  // lifted again here.
  v.own_line(false);
  // The ends do not fall, so the last is the largest, and checking it covers them all. This
  // happens before the caller sizes any array by it.
  CARD_COUNT(end[n], 0, std::numeric_limits<int>::max(), what);
  return end;
}

// Sizes the array anew and fills elements 1 to n; Array1 is indexed from 1 with round brackets. A
// card given again in a block therefore replaces the earlier values.
void read_ints(StructValues& v, Array1<int>& a, int n, std::string_view what) {
  a.assign(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) a(i) = v.get_int(what);
}
// The physical ranges of the structures' number cards: a distribution
// coefficient shares a structure's flow among its cells; no crest or sill
// lies 10 km from the datum.
constexpr VALUE_RANGE kDistributionRange{0.0, 1.0, "distribution coefficient (a share from 0 to 1)"};
constexpr VALUE_RANGE kElevationRange{-1.0e4, 1.0e4, "elevation within 10 km of the datum (m)"};

void read_floats(StructValues& v, Array1<float>& a, int n, std::string_view what,
                 const VALUE_RANGE* range = nullptr) {
  // Without a range only the finite-number test of get_float applies. With one, each value is
  // checked as soon as it is read, while the line being read is still the one that holds it.
  a.assign(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    a(i) = v.get_float(what);
    if (range) CARD_RANGE_CHECK(a(i), *range);
  }
}

// The cells of a set of structures, each once: a cell listed twice would
// pass its structure's discharge twice.
void read_cells(StructValues& v, Array1<int>& a, int n, std::string_view what) {
  // The search for duplicates sorts a copy. The array itself must keep the order of the card,
  // since the end positions and the distribution coefficients refer to cells by their place in it.
  // For cells 12 7 12 the copy is 7 12 12, and the neighbouring pair gives away cell 12.
  read_ints(v, a, n, what);
  std::vector<int> sorted(a.data(), a.data() + a.size());
  std::sort(sorted.begin(), sorted.end());
  // The list holds the cells of all structures of the kind, so a cell shared by two different
  // weirs is refused as well as one repeated within a weir. An empty list finds nothing and
  // passes.
  const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
  if (twice != sorted.end())
    v.fail("  A cell stands twice in the structures' cell list: " + std::to_string(*twice));
}

// A weir's type and method codes: TYPE 1 (sharp-crested) or 2
// (broad-crested), METH 1 (discharge law) or 2 (added resistance).
int read_code(StructValues& v, std::string_view what) {
  // Neither code may be 0, which leaves 0 free as the starting value of the block's arrays,
  // meaning that no card has given the code.
  const int c = v.get_int(what);
  if (c != 1 && c != 2) v.fail("  " + std::string(what) + " must be 1 or 2: " + std::to_string(c));
  return c;
}

// A weir's flow coefficient: no flow law has a negative one.
float read_weir_coefficient(StructValues& v) {
  // Zero is allowed. NaN cannot arrive here, as get_float has already refused it, so a plain
  // comparison is enough.
  const float c = v.get_float("FLOW_COEFFICIENT");
  if (c < 0.0f) v.fail("  FLOW_COEFFICIENT must not be negative: " + free_real(c));
  return c;
}

int read_orientation(StructValues& v) {
  // Zero is refused like any other value outside 1 to 4. In the block forms an orientation of 0
  // therefore means that the ORIENTATION card was not given.
  const int o = v.get_int("ORIENTATION");
  if (o < 1 || o > 4) v.fail("  ORIENTATION must be a face direction 1 to 4 (north, east, south, west)");
  return o;
}

float read_open_height(StructValues& v) {
  // Zero is refused along with negative heights. The negated comparison would also catch a NaN,
  // which an h <= 0 test would let through.
  const float h = v.get_float("OPEN_HEIGHT");
  if (!(h > 0.0f)) v.fail("  OPEN_HEIGHT must be greater than 0");
  return h;
}

// Keeps both sides of each structure's face: the face as seen from the listed cell, and the
// opposite direction for the cell across it. The gate and weir readers call it last, when the
// orientations are final; it must run again if they change.
void derive_faces(const Array1<int>& orientation, Array1<int>& face, Array1<int>& back) {
  const int n = static_cast<int>(orientation.size());
  face.assign(static_cast<std::size_t>(n));
  back.assign(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    face(i) = orientation(i);
    back(i) = opposite_face(orientation(i));
  }
}

// The per-gate and per-cell arrays of the gates once their counts are known.
void size_gates(int n, int ncell) {
  // The block form comes here twice: with no cells when the number of gates is read, then with the
  // true total when NUM_CELL_TIDE_GATE is read. Each call empties the cell list and the
  // coefficients, so the cards that fill them have to come after the cell counts.
  STRUCTURE_SET& s = structures;
  s.NUMBER_TIDE_GATE = n;
  const auto N = static_cast<std::size_t>(ncell);
  s.tg_cells.assign(N);
  s.tg_distribution_coefficient.assign(N, kNaN);
  // The gate cells start closed and without flow. These arrays have one element for each cell of
  // the list, while TIDE_GATE_FLUX below has one for each gate.
  s.TIDE_GATE_CELL_OPEN.assign(N, 0);
  s.TIDE_GATE_CELL_FLUX.assign(N, 0.0f);
  s.TIDE_GATE_CELL_DFLUX_UP.assign(N, 0.0f);
  s.TIDE_GATE_CELL_DFLUX_DOWN.assign(N, 0.0f);
  s.TIDE_GATE_FLUX.assign(static_cast<std::size_t>(n), 0.0f);
}

// The counterpart of size_gates, called in the same two steps by the block and once by the
// one-line card. Weirs have no open or closed state, so there is no array for it.
void size_weirs(int n, int ncell) {
  STRUCTURE_SET& s = structures;
  s.NUMBER_WEIRS = n;
  const auto N = static_cast<std::size_t>(ncell);
  s.weir_cells.assign(N);
  s.weir_distribution_coefficient.assign(N, kNaN);
  s.WEIR_CELL_FLUX.assign(N, 0.0f);
  s.WEIR_CELL_DFLUX_UP.assign(N, 0.0f);
  s.WEIR_CELL_DFLUX_DOWN.assign(N, 0.0f);
  s.WEIR_FLUX.assign(static_cast<std::size_t>(n), 0.0f);
}

// Every culvert array with the defaults of the block form; the required
// values start undefined (NaN, cells 0) so that STRUCT_INIT can name a
// missing card.
void size_culverts(int n) {
  STRUCTURE_SET& s = structures;
  s.NUMBER_CULVERTS = n;
  const auto N = static_cast<std::size_t>(n);
  s.culv_cell_bay.assign(N, 0);
  s.culv_cell_sea.assign(N, 0);
  // Type 2 is the box culvert, which a block without a TYPE card therefore gets.
  s.culv_type.assign(N, 2);
  s.FLAP_GATE.assign(N, 0);
  for (Array1<float>* a : {&s.RADIUS, &s.WIDTH, &s.HEIGHT, &s.LENGTH, &s.INVERT_ELEVATION_BAY,
                           &s.INVERT_ELEVATION_SEA, &s.OUTFLOW_ANGLE_BAY, &s.OUTFLOW_ANGLE_SEA,
                           &s.CULVERT_VELOCITY})
    a->assign(N, kNaN);
  // The friction factors and the head losses below are the values a block may leave out. The
  // one-line card gives all of them itself, so there these defaults are overwritten.
  s.DARCY_FRICTION_FACTOR.assign(N, 0.04f);
  s.MANNINGS_COEFFICIENT.assign(N, 0.02f);
  for (Array1<float>* a : {&s.ENTRY_HEAD_LOSS_BAY, &s.ENTRY_HEAD_LOSS_SEA, &s.EXIT_HEAD_LOSS_BAY,
                           &s.EXIT_HEAD_LOSS_SEA})
    a->assign(N, 0.5f);
  for (Array1<float>* a : {&s.CULVERT_FLUX, &s.CULVERT_DFLUX_BAY, &s.CULVERT_DFLUX_SEA, &s.CULVERT_FLUX1,
                           &s.CULVERT_DFLUX_BAY1, &s.CULVERT_DFLUX_SEA1, &s.CULVERT_VELOCITY1})
    a->assign(N, 0.0f);
  // Has to stay after the NaN fill above, which also covers this array. No card gives a velocity,
  // so it starts at rest and not as a missing value.
  s.CULVERT_VELOCITY.assign(N, 0.0f);
  // Right for the one-line card. In a block the current line is that of NUMBER_CULVERTS, so
  // culvert_block replaces this with the line of the opening card.
  s.culvert_line = card_line_number();
}

// ---- block reading ---------------------------------------------------------------
// A structure block, read through the control file's block cursor: another
// structure block's opening card, a boundary block or the end of the card
// list before its end card is fatal. `inside` is an opening card the block
// itself takes (SCHEDULE_BEGIN in the tide-gate block).
CARD_BLOCK block_start(std::string_view begin, std::initializer_list<std::string_view> ends,
                       std::string_view inside = {}) {
  // The opening cards listed here are the ones that may not turn up before the end card. A new
  // kind of block needs its opening card in this list, or a forgotten end card before it would be
  // reported only as an unknown card of the unfinished block.
  CARD_BLOCK b = card_block_start("Structure", begin, ends,
                                  {"TIDE_GATE_BEGIN", "WEIR_BEGIN", "CULVERT_BEGIN", "RUBBLE_MOUND_BEGIN",
                                   "SCHEDULE_BEGIN", "BOUNDARY_BEGIN"});
  // Takes the block's own sub-block off the list; otherwise a tide-gate block would be stopped by
  // its own SCHEDULE_BEGIN.
  std::erase(b.stoppers, std::string(inside));
  return b;
}

// ---- tide gates -------------------------------------------------------------------
void need(bool have, std::string_view card, std::string_view before) {
  // Keeps the order of cards within a block. The later card reads as many values as the earlier
  // one counted and writes to arrays sized by it, so out of order there would be nothing to size
  // or stop the reading by.
  if (!have) card_fatal("  " + std::string(before) + " must come before " + std::string(card));
}

// The card that gives each schedule value of a regular or designated gate:
// a regular gate's three values are its start time, period and open
// duration; a designated gate's are pairs of start time and open duration.
std::string_view schedule_card_for(int type, int offset) {
  // `offset` counts from 1 within the values of one gate, not within the whole schedule. For a
  // regular gate, offset 2 is REG_OPEN_FREQUENCY; an offset past 3 has no card.
  if (type == 1) {
    static constexpr std::string_view reg[] = {"REG_START_TIME", "REG_OPEN_FREQUENCY", "REG_OPEN_DURATION"};
    return offset <= 3 ? reg[offset - 1] : std::string_view{};
  }
  // Odd offsets are start times and even ones durations, so a designated gate with two openings
  // holds start, duration, start, duration.
  if (type == 2) return offset % 2 == 1 ? "DES_START_TIME" : "DES_OPEN_DURATION";
  return {};
}

// At the end of the schedule block: every gate has its type, a regular gate
// three values and a designated gate pairs, each value given by its own
// card. A value not given would stay 0 (a gate that never opens, openings
// that last one step).
void schedule_check(const CARD_BLOCK& b, bool typed, bool sized, const std::vector<std::string>& filler) {
  // Works from `filler`, which runs parallel to SCHEDULE_VALUES and names the card that gave each
  // value. The values alone cannot show a gap, since a missing one and a 0 from a card look the
  // same.
  const STRUCTURE_SET& s = structures;
  const int n = s.NUMBER_TIDE_GATE;
  const auto stop = [&](const std::string& problem, const std::string& detail) {
    DIAG_ERROR("Tide gate schedule: " + problem, detail,
               "  Schedule block begins at line " + std::to_string(b.begin_line), "  Control file: " + control.path);
  };
  // Without gates there is nothing to check, and OPERATION_TYPE may then be absent.
  if (n == 0) return;
  if (!typed) stop("OPERATION_TYPE is missing", "  The block gives no type for the " + std::to_string(n) + " tide gates");
  static constexpr std::string_view type_word[] = {"", "REGULAR", "DESIGNATED", "EBB", "OPEN"};
  for (int g = 1; g <= n; ++g) {
    const int type = s.OPERATION_TYPE(g);
    // EBB and OPEN gates need no schedule values, so a block with only such gates can do without
    // NUM_CONTROL_ELEMENT.
    if (type != 1 && type != 2) continue;
    // e0 is the number of values that belong to the gates before this one. With counts 3 and 4 the
    // ends are 0 3 7, so gate 2 has e0 = 3 and count = 4 and owns values 4 to 7.
    const int e0 = sized ? s.CONTROL_ELEMENT_END[g - 1] : 0, count = sized ? s.CONTROL_ELEMENT_END[g] - e0 : 0;
    const std::string gate = "tide gate " + std::to_string(g) + " (" + std::string(type_word[type]) + ")";
    if (!sized)
      stop("NUM_CONTROL_ELEMENT is missing", "  It gives the number of schedule values of each gate; " + gate +
                                                 " needs " + (type == 1 ? "3" : "a pair for each opening"));
    const std::string counts = "  NUM_CONTROL_ELEMENT gives " + gate + " " + std::to_string(count) +
                               (count == 1 ? " schedule value" : " schedule values");
    // The count is checked before the single values, so that the loop below meets a regular gate
    // only with its three known positions.
    if (type == 1 && count != 3)
      stop("a regular gate takes 3 values", counts + ": start time, period (REG_OPEN_FREQUENCY) and open duration");
    // One opening takes 2 values, two openings take 4. An odd count would leave a start time
    // without a duration.
    if (type == 2 && (count < 2 || count % 2 != 0))
      stop("a designated gate takes pairs of values",
           counts + ": a start time and an open duration for each opening, an even count");
    // What is missing, or given by a card of another kind, card by card.
    std::string missing;
    // k counts from 1 within the gate, while `filler` is a vector counted from 0, hence e0 + k -
    // 1. For gate 2 with e0 = 3, k = 1 looks at filler[3], the card that gave value 4.
    for (int k = 1; k <= count; ++k) {
      const std::string_view want = schedule_card_for(type, k);
      const std::string& got = filler[static_cast<std::size_t>(e0 + k - 1)];
      if (got == want) continue;
      const std::string what = std::string(want) + " (value " + std::to_string(k) + ")";
      // A value from the wrong card is reported at once, because everything after it is likely to
      // be shifted too. Values not given at all are collected instead and reported together after
      // the loop.
      if (!got.empty())
        stop("a value is given by the wrong card",
             counts + "; value " + std::to_string(k) + " is given by " + got + ", where " + std::string(want) +
                 " belongs: each gate's cards follow in turn, the gates in the order of NUM_CONTROL_ELEMENT");
      // Each card is named once, with the first value it lacks. A designated gate of 4 values with
      // none given lists DES_START_TIME (value 1) and DES_OPEN_DURATION (value 2), and not values
      // 3 and 4 again.
      if (missing.find(std::string(want)) == std::string::npos) missing += (missing.empty() ? "" : ", ") + what;
    }
    if (!missing.empty()) stop("fewer values than NUM_CONTROL_ELEMENT counts", counts + "; missing: " + missing);
  }
}

// Reads the sub-block from its opening card to its end card and then returns to the loop of
// tide_gate_block, which goes on with the gate block. The caller has made sure that the number of
// gates is known.
void schedule_block() {
  STRUCTURE_SET& s = structures;
  const int n = s.NUMBER_TIDE_GATE;
  const CARD_BLOCK b = block_start("SCHEDULE_BEGIN", {"SCHEDULE_END", "END"});
  // The flag is shared with the one-line schedule card, so the gates get one schedule, from either
  // form.
  if (s.schedule_read) card_fatal("  The tide gates' operation schedule is already defined");
  s.schedule_read = true;
  s.OPERATION_TYPE.assign(static_cast<std::size_t>(n), 0);
  s.CONTROL_ELEMENT_END.assign(static_cast<std::size_t>(n) + 1, 0);
  bool sized = false, typed = false;
  // The last position filled in SCHEDULE_VALUES, counted from 1. It carries over from card to
  // card: where a value lands depends only on the order of the cards, which schedule_check
  // verifies afterwards.
  int p = 0;
  std::vector<std::string> filler;  // the card that gave each schedule value
  // Finds the gate whose stretch of values holds `pos`: the first whose end is not below it. With
  // ends 0 3 3 7, position 4 belongs to gate 3, and gate 2, which has no values, is passed over.
  const auto owner = [&](int pos) {
    int g = 1;
    while (g < n && s.CONTROL_ELEMENT_END[g] < pos) ++g;
    return g;
  };
  std::string name;
  while (card_block_next(b, name)) {
    // The choice is counted from 0 and stored plus 1, giving REGULAR 1, DESIGNATED 2, EBB 3 and
    // OPEN 4, the codes schedule_check works with. Changing the order of the words changes the
    // codes.
    if (name == "OPERATION_TYPE") {
      StructValues v;
      for (int g = 1; g <= n; ++g)
        s.OPERATION_TYPE(g) = static_cast<int>(
            CARD_WORD_CHOICE(name, v.get_word(name), {"REGULAR", "DESIGNATED", "EBB", "OPEN"}) + 1);
      v.done("NUMBER_TIDE_GATE");
      typed = true;
    } else if (name == "NUM_CONTROL_ELEMENT") {
      // Fixes the layout of the whole schedule, so it also clears the values, their record of
      // cards and the position. If the card is given again, filling starts over from the first
      // value.
      StructValues v;
      s.CONTROL_ELEMENT_END = read_counts_as_ends(v, n, "NUM_CONTROL_ELEMENT");
      v.done("NUMBER_TIDE_GATE");
      s.SCHEDULE_VALUES.assign(static_cast<std::size_t>(s.CONTROL_ELEMENT_END[n]), 0.0f);
      filler.assign(static_cast<std::size_t>(s.CONTROL_ELEMENT_END[n]), std::string());
      sized = true;
      p = 0;
    } else if (name == "REG_START_TIME" || name == "REG_OPEN_FREQUENCY" || name == "REG_OPEN_DURATION") {
      need(sized, name, "NUM_CONTROL_ELEMENT");
      StructValues v;
      // Tested before p moves, so that neither array is written past the total number of values.
      if (p + 1 > s.CONTROL_ELEMENT_END[n]) v.fail("  More schedule values than NUM_CONTROL_ELEMENT gives");
      // One card gives one value here, and it goes to the next free position whichever of the
      // three cards it is.
      s.SCHEDULE_VALUES(++p) = v.get_float(name);
      filler[static_cast<std::size_t>(p - 1)] = name;
    } else if (name == "DES_START_TIME" || name == "DES_OPEN_DURATION") {
      need(sized, name, "NUM_CONTROL_ELEMENT");
      StructValues v;
      // Only the first position needs this test. The loop below ends at the end of the gate's own
      // stretch, which is never beyond the total.
      if (p + 1 > s.CONTROL_ELEMENT_END[n]) v.fail("  More schedule values than NUM_CONTROL_ELEMENT gives");
      ++p;
      // Every second position of the stretch of the gate that owns p: all
      // the gate's start times on one card, all its durations on the next.
      const int stop = s.CONTROL_ELEMENT_END[owner(p)];
      // For a gate that owns values 4 to 7, the start times begin at p = 4: (7 - 4) / 2 + 1 = 2
      // values, at 4 and 6. The durations begin at p = 5: (7 - 5) / 2 + 1 = 2 values, at 5 and 7.
      const int count = (stop - p) / 2 + 1;
      const std::string what = name + " (" + std::to_string(count) +
                               (name == "DES_START_TIME" ? " start times" : " durations") +
                               ", one for each opening that NUM_CONTROL_ELEMENT gives the gate, all on this card)";
      for (int q = p; q <= stop; q += 2) {
        s.SCHEDULE_VALUES(q) = v.get_float(what);
        filler[static_cast<std::size_t>(q - 1)] = name;
      }
      v.done("NUM_CONTROL_ELEMENT");
      // After the start times p stays on the first of them, so the durations card begins one
      // position later and fills the gaps. Only after the durations does p jump to the end of the
      // gate. In the example it goes from 4 to 5 and then to 7, and the next gate begins at 8.
      if (name == "DES_OPEN_DURATION") p = stop;
    } else {
      CARD_BLOCK_UNKNOWN(b, name);
    }
  }
  // Waits until the end card, as the types and the values may come in either order within the
  // block.
  schedule_check(b, typed, sized, filler);
}

void tide_gate_block() {
  STRUCTURE_SET& s = structures;
  define_once(s.gates_defined, "Tide gates", "TIDE_GATE_BEGIN", s.gates_card, s.gates_line);
  const CARD_BLOCK b = block_start("TIDE_GATE_BEGIN", {"TIDE_GATE_END", "END"}, "SCHEDULE_BEGIN");
  bool have_n = false, have_cells = false;
  int n = 0;
  std::string name;
  while (card_block_next(b, name)) {
    if (name == "NUMBER_TIDE_GATE") {
      StructValues v;
      n = read_count(v, name);
      have_n = true;
      // The ends are all 0 until NUM_CELL_TIDE_GATE is read, which fits the empty cell arrays that
      // size_gates makes next.
      s.TIDE_GATE_CELL_END.assign(static_cast<std::size_t>(n) + 1, 0);
      size_gates(n, 0);
      // From here on 0 and NaN mean "not given". The cards below overwrite them for every gate at
      // once, in whatever order they come.
      s.tg_orientation.assign(static_cast<std::size_t>(n), 0);
      s.tg_meth.assign(static_cast<std::size_t>(n), 0);
      s.tg_flow_coef_fwd.assign(static_cast<std::size_t>(n), kNaN);
      s.tg_flow_coef_back.assign(static_cast<std::size_t>(n), kNaN);
      s.OPEN_HEIGHT.assign(static_cast<std::size_t>(n), kNaN);
      s.BOTTOM_ELEVATION.assign(static_cast<std::size_t>(n), kNaN);
      v.done(name);
    } else if (name == "NUM_CELL_TIDE_GATE") {
      need(have_n, name, "NUMBER_TIDE_GATE");
      StructValues v;
      s.TIDE_GATE_CELL_END = read_counts_as_ends(v, n, name);
      // Must follow the ends, whose last element is the total number of cells.
      size_gates(n, s.TIDE_GATE_CELL_END[n]);
      have_cells = true;
      v.done("NUMBER_TIDE_GATE");
    } else if (name == "CELLS" || name == "DISTRIBUTION_COEFFICIENT") {
      need(have_cells, name, "NUM_CELL_TIDE_GATE");
      StructValues v;
      const int N = s.TIDE_GATE_CELL_END[n];
      if (name == "CELLS") read_cells(v, s.tg_cells, N, name);
      else read_floats(v, s.tg_distribution_coefficient, N, name, &kDistributionRange);
      v.done("NUM_CELL_TIDE_GATE");
    } else if (name == "ORIENTATION") {
      need(have_n, name, "NUMBER_TIDE_GATE");
      StructValues v;
      for (int g = 1; g <= n; ++g) s.tg_orientation(g) = read_orientation(v);
      v.done("NUMBER_TIDE_GATE");
    } else if (name == "FLOW_COEFFICIENT") {
      need(have_n, name, "NUMBER_TIDE_GATE");
      StructValues v;
      for (int g = 1; g <= n; ++g) {
        // The values come in pairs, gate by gate: forward and backward for gate 1, then for gate
        // 2. Two gates take 4 values.
        s.tg_flow_coef_fwd(g) = v.get_float(name);
        s.tg_flow_coef_back(g) = v.get_float(name);
      }
      v.done("NUMBER_TIDE_GATE");
    } else if (name == "OPEN_HEIGHT") {
      need(have_n, name, "NUMBER_TIDE_GATE");
      StructValues v;
      for (int g = 1; g <= n; ++g) s.OPEN_HEIGHT(g) = read_open_height(v);
      v.done("NUMBER_TIDE_GATE");
    } else if (name == "BOTTOM_ELEVATION") {
      need(have_n, name, "NUMBER_TIDE_GATE");
      StructValues v;
      read_floats(v, s.BOTTOM_ELEVATION, n, name, &kElevationRange);
      v.done("NUMBER_TIDE_GATE");
    } else if (name == "METH") {
      need(have_n, name, "NUMBER_TIDE_GATE");
      StructValues v;
      read_ints(v, s.tg_meth, n, name);
      v.done("NUMBER_TIDE_GATE");
    } else if (name == "SCHEDULE_BEGIN") {
      // The schedule is sized by the number of gates and not by their cells, so it may stand
      // before NUM_CELL_TIDE_GATE.
      need(have_n, name, "NUMBER_TIDE_GATE");
      schedule_block();
    } else {
      CARD_BLOCK_UNKNOWN(b, name);
    }
  }
  // Among the cards of the block only the cell counts are demanded here, and only when there are
  // gates. Other values left out keep their 0 or NaN.
  if (n > 0 && !have_cells) card_fatal("  A tide-gate block needs NUM_CELL_TIDE_GATE");
  // Done after the loop, since ORIENTATION may stand anywhere after the number of gates.
  derive_faces(s.tg_orientation, s.TIDE_GATE_FACE, s.TIDE_GATE_FACE_BACK);
}

// TIDE_GATE n e(1..n) cells distribution-coefficients, then per gate
// ORIENTATION, FLOW_COEFFICIENT (2), OPEN_HEIGHT, BOTTOM_ELEVATION, METH.
void tide_gate_card() {
  // For TIDE_GATE 2 3 5 the card goes on with 5 cells, 5 distribution coefficients and 6 numbers
  // for each of the two gates. The block groups values by quantity, this card by gate, so the
  // order of the reads below is the format of the card.
  STRUCTURE_SET& s = structures;
  define_once(s.gates_defined, "Tide gates", "TIDE_GATE", s.gates_card, s.gates_line);
  StructValues v;
  v.own_line(true);
  const int n = read_count(v, "the number of tide gates");
  v.own_line(false);
  s.NUMBER_TIDE_GATE = n;
  // Leaves the arrays as they were. The gates still count as defined, so an operation schedule may
  // follow.
  if (n == 0) return;
  s.TIDE_GATE_CELL_END = read_ends(v, n, "TIDE_GATE end positions");
  size_gates(n, s.TIDE_GATE_CELL_END[n]);
  const int N = s.TIDE_GATE_CELL_END[n];
  read_cells(v, s.tg_cells, N, "CELLS");
  read_floats(v, s.tg_distribution_coefficient, N, "DISTRIBUTION_COEFFICIENT", &kDistributionRange);
  // No NaN marks are needed here: the loop below gives each element a value or ends the run.
  for (Array1<float>* a : {&s.tg_flow_coef_fwd, &s.tg_flow_coef_back, &s.OPEN_HEIGHT, &s.BOTTOM_ELEVATION})
    a->assign(static_cast<std::size_t>(n));
  s.tg_orientation.assign(static_cast<std::size_t>(n));
  s.tg_meth.assign(static_cast<std::size_t>(n));
  for (int g = 1; g <= n; ++g) {
    s.tg_orientation(g) = read_orientation(v);
    s.tg_flow_coef_fwd(g) = v.get_float("FLOW_COEFFICIENT");
    s.tg_flow_coef_back(g) = v.get_float("FLOW_COEFFICIENT");
    s.OPEN_HEIGHT(g) = read_open_height(v);
    s.BOTTOM_ELEVATION(g) = v.get_float("BOTTOM_ELEVATION");
    s.tg_meth(g) = v.get_int("METH");
  }
  derive_faces(s.tg_orientation, s.TIDE_GATE_FACE, s.TIDE_GATE_FACE_BACK);
}

// TIDE_GATE_OPERATION_SCHEDULE t(1..n) e(1..n) values, for the gates defined.
void schedule_card() {
  STRUCTURE_SET& s = structures;
  // The number of gates tells how many types and end positions to read. It may come from the
  // one-line card or from a block that had no schedule of its own.
  if (!s.gates_defined) card_fatal("  An operation schedule needs the tide gates defined before it");
  if (s.schedule_read) card_fatal("  The tide gates' operation schedule is already defined");
  s.schedule_read = true;
  const int n = s.NUMBER_TIDE_GATE;
  StructValues v;
  v.own_line(true);
  s.OPERATION_TYPE.assign(static_cast<std::size_t>(n));
  // This card gives the types as numbers, where the block takes words and turns them into codes.
  for (int g = 1; g <= n; ++g) s.OPERATION_TYPE(g) = v.get_int("OPERATION_TYPE codes");
  // read_ends holds its own values to the card's line again, so types and end positions both stand
  // there and only the schedule values may continue on further lines.
  v.own_line(false);
  s.CONTROL_ELEMENT_END = read_ends(v, n, "schedule end positions");
  read_floats(v, s.SCHEDULE_VALUES, s.CONTROL_ELEMENT_END[n], "schedule values");
}

// ---- weirs -----------------------------------------------------------------------------
void weir_block() {
  STRUCTURE_SET& s = structures;
  define_once(s.weirs_defined, "Weirs", "WEIR_BEGIN", s.weirs_card, s.weirs_line);
  const CARD_BLOCK b = block_start("WEIR_BEGIN", {"WEIR_END", "END"});
  bool have_n = false, have_cells = false;
  // The cards every weir needs, in the order of the block; each is ticked
  // off when read, so that a missing one is named before the run starts.
  std::vector<std::pair<std::string_view, bool>> needed = {
      {"CELLS", false},           {"DISTRIBUTION_COEFFICIENT", false}, {"ORIENTATION", false},
      {"FLOW_COEFFICIENT", false}, {"CREST_ELEVATION", false},         {"METH", false}};
  // Called after a card's values have been read. A card that is not in the list changes nothing;
  // TYPE is such a card, and weirs without it keep the type 0.
  const auto tick = [&](std::string_view card) {
    for (auto& [c, seen] : needed)
      if (c == card) seen = true;
  };
  int n = 0;
  std::string name;
  while (card_block_next(b, name)) {
    if (name == "NUMBER_WEIRS") {
      StructValues v;
      n = read_count(v, name);
      have_n = true;
      // As in the gate block: ends of 0 and empty cell arrays first, then the true sizes once the
      // cell counts are known.
      s.WEIR_CELL_END.assign(static_cast<std::size_t>(n) + 1, 0);
      size_weirs(n, 0);
      for (Array1<int>* a : {&s.weir_orientation, &s.weir_type, &s.weir_meth})
        a->assign(static_cast<std::size_t>(n), 0);
      for (Array1<float>* a : {&s.weir_flow_coef_fwd, &s.weir_flow_coef_back, &s.CREST_ELEVATION})
        a->assign(static_cast<std::size_t>(n), kNaN);
      v.done(name);
    } else if (name == "NUM_CELL_WEIRS") {
      need(have_n, name, "NUMBER_WEIRS");
      StructValues v;
      s.WEIR_CELL_END = read_counts_as_ends(v, n, name);
      // Empties the cell list and the coefficients, which is why CELLS and
      // DISTRIBUTION_COEFFICIENT are accepted only after this card.
      size_weirs(n, s.WEIR_CELL_END[n]);
      have_cells = true;
      v.done("NUMBER_WEIRS");
    } else if (name == "CELLS" || name == "DISTRIBUTION_COEFFICIENT") {
      need(have_cells, name, "NUM_CELL_WEIRS");
      StructValues v;
      const int N = s.WEIR_CELL_END[n];
      if (name == "CELLS") read_cells(v, s.weir_cells, N, name);
      else read_floats(v, s.weir_distribution_coefficient, N, name, &kDistributionRange);
      tick(name);
      v.done("NUM_CELL_WEIRS");
    } else if (name == "ORIENTATION") {
      need(have_n, name, "NUMBER_WEIRS");
      StructValues v;
      for (int w = 1; w <= n; ++w) s.weir_orientation(w) = read_orientation(v);
      tick(name);
      v.done("NUMBER_WEIRS");
    } else if (name == "TYPE") {
      need(have_n, name, "NUMBER_WEIRS");
      StructValues v;
      for (int w = 1; w <= n; ++w) s.weir_type(w) = read_code(v, name);
      v.done("NUMBER_WEIRS");
    } else if (name == "FLOW_COEFFICIENT") {
      need(have_n, name, "NUMBER_WEIRS");
      StructValues v;
      for (int w = 1; w <= n; ++w) {
        // Forward and backward coefficient in turn for each weir, so the card holds two values per
        // weir.
        s.weir_flow_coef_fwd(w) = read_weir_coefficient(v);
        s.weir_flow_coef_back(w) = read_weir_coefficient(v);
      }
      tick(name);
      v.done("NUMBER_WEIRS");
    } else if (name == "CREST_ELEVATION") {
      need(have_n, name, "NUMBER_WEIRS");
      StructValues v;
      read_floats(v, s.CREST_ELEVATION, n, name, &kElevationRange);
      tick(name);
      v.done("NUMBER_WEIRS");
    } else if (name == "METH") {
      need(have_n, name, "NUMBER_WEIRS");
      StructValues v;
      for (int w = 1; w <= n; ++w) s.weir_meth(w) = read_code(v, name);
      tick(name);
      v.done("NUMBER_WEIRS");
    } else {
      CARD_BLOCK_UNKNOWN(b, name);
    }
  }
  // A block that defines no weirs needs none of the cards.
  if (n > 0) {
    // Every missing card in one message: a weir without METH would pass no
    // water, one without cells would not be there at all.
    std::string missing = have_cells ? "" : "NUM_CELL_WEIRS";
    // The list is kept in a fixed order, so the message names the missing cards in the order of
    // the block, whatever order the others came in.
    for (const auto& [card, seen] : needed)
      if (!seen) missing += (missing.empty() ? "" : ", ") + std::string(card);
    if (!missing.empty())
      DIAG_ERROR("Weir block without " + missing, "  Block begins at line " + std::to_string(b.begin_line),
                 "  Control file: " + control.path);
  }
  derive_faces(s.weir_orientation, s.WEIR_FACE, s.WEIR_FACE_BACK);
}

// WEIR n e(1..n) cells distribution-coefficients, then per weir ORIENTATION,
// TYPE, FLOW_COEFFICIENT (2), CREST_ELEVATION, METH.
void weir_card() {
  // The layout is that of the tide-gate card: WEIR 2 3 5 goes on with 5 cells, 5 coefficients and
  // 6 numbers for each weir.
  STRUCTURE_SET& s = structures;
  define_once(s.weirs_defined, "Weirs", "WEIR", s.weirs_card, s.weirs_line);
  StructValues v;
  v.own_line(true);
  const int n = read_count(v, "the number of weirs");
  v.own_line(false);
  s.NUMBER_WEIRS = n;
  if (n == 0) return;
  s.WEIR_CELL_END = read_ends(v, n, "WEIR end positions");
  const int N = s.WEIR_CELL_END[n];
  // The total comes from the last end position, so the ends have to be read before the cell arrays
  // can be sized.
  size_weirs(n, N);
  read_cells(v, s.weir_cells, N, "CELLS");
  read_floats(v, s.weir_distribution_coefficient, N, "DISTRIBUTION_COEFFICIENT", &kDistributionRange);
  for (Array1<int>* a : {&s.weir_orientation, &s.weir_type, &s.weir_meth}) a->assign(static_cast<std::size_t>(n));
  for (Array1<float>* a : {&s.weir_flow_coef_fwd, &s.weir_flow_coef_back, &s.CREST_ELEVATION})
    a->assign(static_cast<std::size_t>(n));
  for (int w = 1; w <= n; ++w) {
    s.weir_orientation(w) = read_orientation(v);
    s.weir_type(w) = read_code(v, "TYPE");
    s.weir_flow_coef_fwd(w) = read_weir_coefficient(v);
    s.weir_flow_coef_back(w) = read_weir_coefficient(v);
    s.CREST_ELEVATION(w) = v.get_float("CREST_ELEVATION");
    s.weir_meth(w) = read_code(v, "METH");
  }
  derive_faces(s.weir_orientation, s.WEIR_FACE, s.WEIR_FACE_BACK);
}

// ---- culverts ------------------------------------------------------------------------
void culvert_block() {
  STRUCTURE_SET& s = structures;
  define_once(s.culverts_defined, "Culverts", "CULVERT_BEGIN", s.culverts_card, s.culverts_line);
  const CARD_BLOCK b = block_start("CULVERT_BEGIN", {"CULVERT_END", "END"});
  bool have_n = false;
  int n = 0;
  std::string name;
  while (card_block_next(b, name)) {
    // Decides which cards the loop further down may see. A new card needs both an entry here and a
    // branch there: without the entry it is reported as unknown, and without the branch its values
    // stay unread and done() reports them as surplus.
    const bool known =
        name == "NUMBER_CULVERTS" || name == "CELLS" || name == "TYPE" || name == "FLAP_GATE" ||
        name == "RADIUS" || name == "WIDTH" || name == "HEIGHT" || name == "LENGTH" ||
        name == "DARCY_FRICTION_FACTOR" || name == "MANNINGS_COEFFICIENT" || name == "INVERT_ELEVATIONS" ||
        name == "ENTRY_HEAD_LOSSES" || name == "EXIT_HEAD_LOSSES" || name == "OUTFLOW_ANGLES";
    if (!known) {
      CARD_BLOCK_UNKNOWN(b, name);
      continue;
    }
    if (name == "NUMBER_CULVERTS") {
      StructValues v;
      n = read_count(v, name);
      have_n = true;
      // Sets every culvert value back to its default, so the cards that give values have to come
      // after the count.
      size_culverts(n);
      s.culvert_line = b.begin_line;
      continue;
    }
    // All the arrays written below are sized by the number of culverts; none depends on a separate
    // cell count, as each culvert has exactly two cells.
    need(have_n, name, "NUMBER_CULVERTS");
    StructValues v;
    // One card serves all culverts, so the reader is made once and the loop takes each culvert's
    // share from it in turn. With no culverts it takes nothing, and done() refuses any value on
    // the card.
    for (int k = 1; k <= n; ++k) {
      if (name == "CELLS") {
        // Bay before sea, culvert by culvert: 10 11 20 21 joins cells 10 and 11 by culvert 1 and
        // cells 20 and 21 by culvert 2. The other paired cards keep this order.
        s.culv_cell_bay(k) = v.get_int(name);
        s.culv_cell_sea(k) = v.get_int(name);
      } else if (name == "TYPE") {
        // Three words for two codes: the first is type 1, and BOX and RECTANGULAR both give type
        // 2.
        s.culv_type(k) = CARD_WORD_CHOICE(name, v.get_word(name), {"CIRCULAR", "BOX", "RECTANGULAR"}) == 0 ? 1 : 2;
      } else if (name == "FLAP_GATE") {
        s.FLAP_GATE(k) = CARD_WORD_CHOICE(name, v.get_word(name), {"ON", "OFF"}) == 0 ? 1 : 0;
      } else if (name == "RADIUS") {
        // RADIUS and WIDTH each set the other, so the two always agree and the later card wins. A
        // radius of 0.6 gives a width of 1.2. HEIGHT is left alone.
        s.RADIUS(k) = v.get_float(name);
        s.WIDTH(k) = 2.0f * s.RADIUS(k);
      } else if (name == "WIDTH") {
        s.WIDTH(k) = v.get_float(name);
        s.RADIUS(k) = 0.5f * s.WIDTH(k);
      } else if (name == "HEIGHT") {
        s.HEIGHT(k) = v.get_float(name);
      } else if (name == "LENGTH") {
        s.LENGTH(k) = v.get_float(name);
      } else if (name == "DARCY_FRICTION_FACTOR") {
        // Values below 0.001, zero and negative ones included, are raised to 0.001 without a
        // message, so that friction never vanishes. The same holds for the Manning coefficient.
        s.DARCY_FRICTION_FACTOR(k) = std::max(0.001f, v.get_float(name));
      } else if (name == "MANNINGS_COEFFICIENT") {
        s.MANNINGS_COEFFICIENT(k) = std::max(0.001f, v.get_float(name));
      } else if (name == "INVERT_ELEVATIONS") {
        s.INVERT_ELEVATION_BAY(k) = v.get_float(name);
        s.INVERT_ELEVATION_SEA(k) = v.get_float(name);
      } else if (name == "ENTRY_HEAD_LOSSES") {
        // A negative loss is raised to 0, so it cannot add head to the flow.
        s.ENTRY_HEAD_LOSS_BAY(k) = std::max(0.0f, v.get_float(name));
        s.ENTRY_HEAD_LOSS_SEA(k) = std::max(0.0f, v.get_float(name));
      } else if (name == "EXIT_HEAD_LOSSES") {
        s.EXIT_HEAD_LOSS_BAY(k) = std::max(0.0f, v.get_float(name));
        s.EXIT_HEAD_LOSS_SEA(k) = std::max(0.0f, v.get_float(name));
      } else if (name == "OUTFLOW_ANGLES") {
        // The card gives degrees, the arrays hold radians.
        s.OUTFLOW_ANGLE_BAY(k) = v.get_float(name) * kDegToRad;
        s.OUTFLOW_ANGLE_SEA(k) = v.get_float(name) * kDegToRad;
      }
    }
    v.done("NUMBER_CULVERTS");
  }
}

// CULVERT n, then per culvert 17 values, every one as read.
void culvert_card() {
  STRUCTURE_SET& s = structures;
  define_once(s.culverts_defined, "Culverts", "CULVERT", s.culverts_card, s.culverts_line);
  StructValues v;
  v.own_line(true);
  const int n = read_count(v, "the number of culverts");
  v.own_line(false);
  s.NUMBER_CULVERTS = n;
  if (n == 0) return;
  // Every input array is overwritten below; the call is needed for the sizes and for the fluxes
  // and velocities, which start at 0.
  size_culverts(n);
  constexpr float pi = 3.1415927f;
  for (int k = 1; k <= n; ++k) {
    s.culv_cell_bay(k) = v.get_int("bay cell");
    s.culv_cell_sea(k) = v.get_int("sea cell");
    s.culv_type(k) = v.get_int("TYPE");
    // The code is a number here. The block takes words and needs no such test.
    if (s.culv_type(k) < 1 || s.culv_type(k) > 2)
      v.fail("  The culvert TYPE must be 1 (circular) or 2 (box)");
    s.FLAP_GATE(k) = v.get_int("FLAP_GATE");
    s.WIDTH(k) = v.get_float("WIDTH");
    s.HEIGHT(k) = v.get_float("HEIGHT");
    s.INVERT_ELEVATION_BAY(k) = v.get_float("INVERT_ELEVATIONS");
    s.INVERT_ELEVATION_SEA(k) = v.get_float("INVERT_ELEVATIONS");
    s.LENGTH(k) = v.get_float("LENGTH");
    // The order differs from the block's cards: here entry and exit loss of the bay side come
    // first, then those of the sea side, while in the block each card pairs bay and sea.
    s.ENTRY_HEAD_LOSS_BAY(k) = v.get_float("ENTRY_HEAD_LOSSES");
    s.EXIT_HEAD_LOSS_BAY(k) = v.get_float("EXIT_HEAD_LOSSES");
    s.ENTRY_HEAD_LOSS_SEA(k) = v.get_float("ENTRY_HEAD_LOSSES");
    s.EXIT_HEAD_LOSS_SEA(k) = v.get_float("EXIT_HEAD_LOSSES");
    s.DARCY_FRICTION_FACTOR(k) = v.get_float("DARCY_FRICTION_FACTOR");
    s.MANNINGS_COEFFICIENT(k) = v.get_float("MANNINGS_COEFFICIENT");
    s.OUTFLOW_ANGLE_BAY(k) = v.get_float("OUTFLOW_ANGLES") * pi / 180.0f;
    s.OUTFLOW_ANGLE_SEA(k) = v.get_float("OUTFLOW_ANGLES") * pi / 180.0f;
    // The card has no radius, so it follows from the width, which is the diameter of a circular
    // culvert.
    s.RADIUS(k) = 0.5f * s.WIDTH(k);
  }
}

// ---- rubble mounds -------------------------------------------------------------------
void check_mound(StructValues& v, float d, float n) {
  // Both tests are written as negations, so a NaN would fail them too. A porosity of 1 passes and
  // 0 does not.
  if (!(d > 0.0f)) v.fail("  The rock diameter must be greater than 0");
  if (!(n > 0.0f && n <= 1.0f)) v.fail("  The porosity must lie in (0, 1]");
}

// A dataset card: a file and a path in it (a path alone: in the grid
// file), the file found as given or in the control file's directory.
void read_dataset_pair(std::string& file, std::string& path) {
  CARD_DATASET(grid_settings.grid_file, run_files.flow_path, file, path);
}

void rubble_mound_block() {
  STRUCTURE_SET& s = structures;
  define_once(s.mounds_defined, "Rubble mounds", "RUBBLE_MOUND_BEGIN", s.mounds_card, s.mounds_line);
  // Tells the two forms apart later on. The block reads no mounds itself: it leaves behind only
  // dataset names and constants, while the one-line card fills the arrays of the mounds directly.
  s.RUBBLE_MOUND_BLOCK_READ = 1;
  const CARD_BLOCK b = block_start("RUBBLE_MOUND_BEGIN", {"RUBBLE_MOUND_END", "END"});
  std::string name;
  while (card_block_next(b, name)) {
    if (name == "RUBBLE_MOUND_DATASET") {
      read_dataset_pair(s.rm_file, s.rm_path);
    } else if (name == "ROCK_DIAMETER_DATASET") {
      read_dataset_pair(s.rm_diam_file, s.rm_diam_path);
    } else if (name == "STRUCTURE_POROSITY_DATASET") {
      read_dataset_pair(s.rm_poro_file, s.rm_poro_path);
    } else if (name == "STRUCTURE_BASE_DEPTH_DATASET") {
      read_dataset_pair(s.rm_base_file, s.rm_base_path);
    } else if (name == "FORCHHEIMER_COEFF_METHOD_DATASET") {
      read_dataset_pair(s.rm_meth_file, s.rm_meth_path);
    } else if (name == "ROCK_DIAMETER_CONSTANT") {
      StructValues v;
      s.rm_diam_const = v.get_float(name);
    } else if (name == "STRUCTURE_POROSITY_CONSTANT") {
      StructValues v;
      s.rm_poro_const = v.get_float(name);
      if (s.rm_poro_const > 1.0f) v.fail("  The porosity must lie in (0, 1]");
    } else if (name == "STRUCTURE_BASE_DEPTH_CONSTANT") {
      StructValues v;
      s.rm_base_const = v.get_float(name);
    } else if (name == "FORCHHEIMER_COEFF_METHOD") {
      StructValues v;
      s.rm_meth_const = v.get_float(name);
    } else {
      CARD_BLOCK_UNKNOWN(b, name);
    }
  }
  // Tested after the end card because the cards may come in any order. The other datasets and the
  // constants are optional here.
  if (s.rm_file.empty()) card_fatal("  A rubble-mound block needs RUBBLE_MOUND_DATASET");
}

// RUBBLE_MOUND N e(1..N) cells, then per mound ROCK_DIAMETER,
// STRUCTURE_POROSITY, FORCHHEIMER_COEFF_METHOD. The mounds keep the bed.
void rubble_mound_card() {
  STRUCTURE_SET& s = structures;
  define_once(s.mounds_defined, "Rubble mounds", "RUBBLE_MOUND", s.mounds_card, s.mounds_line);
  StructValues v;
  v.own_line(true);
  const int n = read_count(v, "the number of rubble mounds");
  v.own_line(false);
  s.NUMBER_RUBBLE_MOUNDS = n;
  if (n == 0) return;
  // As with gates and weirs, the cells of mound m are end[m-1]+1 to end[m] in the list that
  // follows.
  s.RUBBLE_MOUND_CELL_END = read_ends(v, n, "RUBBLE_MOUND end positions");
  read_ints(v, s.RUBBLE_MOUND_CELLS, s.RUBBLE_MOUND_CELL_END[n], "CELLS");
  const auto N = static_cast<std::size_t>(n);
  // The last three arrays are not read from the card: the two Forchheimer coefficients are worked
  // out in the loop below, and the base depth stays 0.
  for (Array1<float>* a : {&s.ROCK_DIAMETER, &s.STRUCTURE_POROSITY, &s.FORCHHEIMER_COEFF_METHOD, &s.FORCHHEIMER_A,
                           &s.FORCHHEIMER_B, &s.STRUCTURE_BASE_DEPTH})
    a->assign(N, 0.0f);
  // Says that the 0 in STRUCTURE_BASE_DEPTH is filling and not a depth somebody gave.
  s.mound_base_given = false;
  for (int m = 1; m <= n; ++m) {
    s.ROCK_DIAMETER(m) = v.get_float("ROCK_DIAMETER");
    s.STRUCTURE_POROSITY(m) = v.get_float("STRUCTURE_POROSITY");
    s.FORCHHEIMER_COEFF_METHOD(m) = v.get_float("FORCHHEIMER_COEFF_METHOD");
    // Comes before the coefficients are worked out, so that they are never computed from a
    // diameter or porosity outside its range.
    check_mound(v, s.ROCK_DIAMETER(m), s.STRUCTURE_POROSITY(m));
    // The code is kept as a float. Small whole numbers are exact in that type, so comparing with
    // == is sound, 2.5 is refused, and the cast below loses nothing. The coefficients use the
    // viscosity and gravity in force when this card is read.
    const float code = s.FORCHHEIMER_COEFF_METHOD(m);
    if (code != 1.0f && code != 2.0f && code != 3.0f && code != 4.0f)
      v.fail("  FORCHHEIMER_COEFF_METHOD must be 1, 2, 3 or 4");
    // The card's table: code 4 is the porous-medium form.
    STRUCT_FORCHHEIMER(static_cast<int>(code), s.ROCK_DIAMETER(m), s.STRUCTURE_POROSITY(m),
                       flow_settings.WATER_VISCOSITY_KINEMATIC, flow_settings.GRAVITY, s.FORCHHEIMER_A(m), s.FORCHHEIMER_B(m));
  }
}

}  // namespace

// Has to run before the cards of a new control file are read. The fresh set also clears the flags
// that a kind or a schedule is defined, without which the first card of the new file would be
// refused as a second one.
void STRUCT_DEFAULTS() {
  structures = STRUCTURE_SET{};
  STRUCT_CLOSE_FILES();
  VEG_DEFAULTS();
}

void STRUCT_CARDS(std::string_view card, bool& found) {
  // Set first, for the structure cards below. A name that is none of them goes on to VEG_CARDS,
  // which receives the same flag and settles it for the vegetation cards. Names must match
  // exactly, and a block's opening card returns only once the whole block has been read.
  found = true;
  if (card == "TIDE_GATE") tide_gate_card();
  else if (card == "TIDE_GATE_OPERATION_SCHEDULE") schedule_card();
  else if (card == "TIDE_GATE_BEGIN") tide_gate_block();
  else if (card == "WEIR") weir_card();
  else if (card == "WEIR_BEGIN") weir_block();
  else if (card == "CULVERT") culvert_card();
  else if (card == "CULVERT_BEGIN") culvert_block();
  else if (card == "RUBBLE_MOUND") rubble_mound_card();
  else if (card == "RUBBLE_MOUND_BEGIN") rubble_mound_block();
  else VEG_CARDS(card, found);
}

}  // namespace vrx
