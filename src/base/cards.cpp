/*
 * Holds the control file as a list of lines with a cursor, and turns the card under the cursor
 * into checked numbers, lists, words, dates and file names. A text is loaded first, by
 * control_load or control_set_text; control_next_line or card_block_next then moves the cursor,
 * and the value readers parse the line it stands on through card_line(), so they must be called
 * before the cursor moves on. Errors name that same line through card_where(), which makes the
 * shared cursor part of the messages as well. Inside a block, card_block_next tests a card against
 * the tables of file names, value counts and repeats before its caller sees it. Malformed values
 * are reported as errors, while unknown and repeated cards give a warning and the reading goes on.
 */
#include "base/cards.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "base/units.h"

namespace vrx {

namespace {
// Tokens of the control file from each line on (see control_tokens_left);
// emptied whenever a control file is read.
std::vector<std::size_t> tokens_from_line;
// Compared as an address and not read through: with the line count it tells control_tokens_left
// whether its table still belongs to the lines now held.
const std::string* tokens_counted_in = nullptr;  // the lines they were counted in

// Replaces what lines held. A carriage return before the line feed is dropped, so a file with
// Windows line ends gives the same lines as one without; a line feed at the very end of the file
// adds no empty line after it.
void split_lines(std::istream& in, std::vector<std::string>& lines) {
  lines.clear();
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(std::move(l));
  }
}
}  // namespace

// When the file does not open, the function returns before touching the control state, so the
// lines, path and cursor of an earlier load stay as they were.
bool control_load(const std::string& path) {
  INPUT_FILE in;
  if (!in.open(path, "the control file", input_bytes::control)) return false;
  control.path = path;
  split_lines(in, control.lines);
  // The table must be emptied by hand here: the new lines may lie at the same address and be as
  // many as the old ones, and then the test in control_tokens_left would take the old counts for
  // valid.
  tokens_from_line.clear();
  control.cur = 0;
  return true;
}

// The same start state as control_load, from a text in memory. The path is not opened here; it
// serves as the name that messages give for the text.
void control_set_text(std::string_view text, std::string path) {
  std::istringstream in{std::string(text)};
  control.path = std::move(path);
  split_lines(in, control.lines);
  tokens_from_line.clear();
  control.cur = 0;
}

// Returns a reference into the list of lines, or to a static empty string when the cursor stands
// past the end, so a caller may parse the result without asking first. The reference must not be
// kept over a new load, which replaces the lines.
const std::string& card_line() {
  static const std::string empty;
  return control.cur < control.lines.size() ? control.lines[control.cur] : empty;
}

// Steps first and reads after, so the first call after a load gives the second line; the first one
// is had from card_line(). At the end the cursor goes one past the last line, where card_line() is
// empty, and the caller's line is left alone: with 3 lines and the cursor at 2, 2 + 1 >= 3 puts
// the cursor at 3 and returns false. An empty list of lines takes the same way out.
bool control_next_line(std::string& line) {
  if (control.cur + 1 >= control.lines.size()) {
    control.cur = control.lines.size();
    return false;
  }
  ++control.cur;
  line = control.lines[control.cur];
  return true;
}

// The name is the first token where the line has one. A line of white space alone gives "", which
// the block loop takes as nothing to read.
std::string card_name_of(std::string_view line) {
  auto t = tokenize(line);
  if (!t.empty()) return t[0];
  // A line whose first token is a comment still has a name for the card loop
  // (its first word, after white space of any kind).
  std::size_t s = 0;
  while (s < line.size() && blank_bytes(line, s) > 0) s += blank_bytes(line, s);
  if (s == line.size()) return "";
  // A name found by hand ends at a comma or a blank. A blank may be more than one byte long, which
  // is why the skip above adds the length blank_bytes gives and not 1. The comment sign stays in
  // the name, so is_comment_token can still recognise it.
  std::size_t e = s;
  while (e < line.size() && line[e] != ',' && blank_bytes(line, e) == 0) ++e;
  return std::string(line.substr(s, e - s));
}

std::string card_where() {
  return "  Control file: " + control.path + ", line " + std::to_string(card_line_number());
}

// Callers count on this not coming back: CARD_WORD_CHOICE has no return after it, and
// CARD_VALUE_UNITS would go on to convert its -9999 placeholder.
void CARD_VALUE_FATAL(std::string_view line, std::string_view problem, std::string_view where) {
  DIAG_ERROR("Invalid Card Specification: ", line, problem, where);
}

// Looks at the first character alone, so "!GRID" with no space after the sign is a comment too. An
// empty token is not one.
bool is_comment_token(std::string_view tok) {
  return !tok.empty() && (tok[0] == '!' || tok[0] == '#');
}

// A match by beginning: whatever follows END_PARAMETERS in the same word does not matter. The case
// of the letters does.
bool is_end_card(std::string_view tok) { return tok.rfind("END_PARAMETERS", 0) == 0; }

// The first row with the card's name holds. The pointer leads into the caller's table, which has
// to outlive it; a card with no stated range gives nullptr, which CARD_VALUE_UNITS accepts as "no
// range to check".
const VALUE_RANGE* card_range_of(const CARD_RANGE* table, std::size_t n, std::string_view card) {
  for (std::size_t k = 0; k < n; ++k)
    if (card == table[k].card) return &table[k].range;
  return nullptr;
}

namespace {
// Both limits belong to the range. A NaN fails both comparisons and so counts as outside.
bool in_range(double value, const VALUE_RANGE& r) { return value >= r.lo && value <= r.hi; }
// The value and limits are narrowed to float for the text alone; the comparison itself is made in
// double. A value just past a limit can therefore print the same as the limit.
std::string range_text(double value, const VALUE_RANGE& r) {
  return "  " + free_real(static_cast<float>(value)) + " is not a " + r.what + ": it must lie between " +
         free_real(static_cast<float>(r.lo)) + " and " + free_real(static_cast<float>(r.hi));
}
}  // namespace

// The card and its line come from the cursor and not from an argument, so this is to be called
// while the cursor still stands on the card the value was read from.
void CARD_RANGE_CHECK(double value, const VALUE_RANGE& r) {
  if (in_range(value, r)) return;
  DIAG_ERROR("Value out of range for card: " + card_name_of(card_line()), "  " + card_line(),
             range_text(value, r), card_where());
}

void VALUE_RANGE_CHECK(double value, const VALUE_RANGE& r, std::string_view file, std::string_view dataset,
                       long long line, std::string_view item) {
  if (in_range(value, r)) return;
  std::string where = "  File: " + std::string(file);
  if (!dataset.empty()) where += ", " + std::string(dataset);
  if (line > 0) where += ", " + std::string(item) + " " + std::to_string(line);
  DIAG_ERROR("Value out of range in file: " + std::string(file), range_text(value, r), where);
}

// Reads name, value and an optional units word, and gives the value in target_units. A missing or
// unreadable number is an error; a missing units word is not: the default units are taken, and
// status is -1 only where the line simply ran out, 0 where a units word was read or a terminator
// closed the line. The token reader's results used here are 0 for a value read, -1 for none left
// and above 0 for one that does not parse.
void CARD_VALUE_UNITS(std::string_view default_units, std::string_view target_units, float& value,
                      int& status, const VALUE_RANGE* range) {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name, units;
  float v = -9999.0f;
  r.next(name);
  int sv = r.next(v);
  if (sv == -1) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
  // A value that is not a number would reach the model as -9999 converted:
  // stop here instead.
  if (sv > 0) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
  // Taken before status is worked out because the answer depends on both this result and on how
  // the line ended.
  int su = r.next(units);
  // A comment or "/" after the value is a complete line: no units word.
  status = (su == -1 && !r.terminated()) ? -1 : 0;
  // A failed read must leave no text behind, since an empty word is what selects the default units
  // below.
  if (su != 0) units.clear();
  value = v;
  std::string_view from = units.empty() ? default_units : std::string_view(units);
  // A units word that does not convert: the conversion's own report on the
  // screen, then the card and where it stands.
  CARD_UNITS_CHECK(from, target_units);
  // Converts in place, after CARD_UNITS_CHECK has reported a pair that does not convert.
  UNITCONV_SCAL(from, target_units, value);
  // Every number card read here is a finite number; a card with a stated
  // range lies within it.
  if (!std::isfinite(value)) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
  // Checked after the conversion, so the limits of a range are stated in the target units,
  // whatever units the card was written in.
  if (range) CARD_RANGE_CHECK(value, *range);
}

// Gives the number of tokens from the cursor's line to the end of the file, less the card's own
// name. It serves as an upper bound for a count read from a card, and the table makes repeated
// calls cheap. With three lines of 3, 0 and 2 tokens the table is 5, 2, 2, 0, and on the first
// line the answer is 5 - 1 = 4.
std::size_t control_tokens_left() {
  // Tokens from each line to the end of the file, counted once per file read.
  if (tokens_from_line.size() != control.lines.size() + 1 || tokens_counted_in != control.lines.data()) {
    tokens_counted_in = control.lines.data();
    // One entry more than there are lines: the last stays 0 and is both the start of the sum and
    // the answer for a cursor past the end.
    tokens_from_line.assign(control.lines.size() + 1, 0);
    // Runs from the last line back to the first, since an entry is built on the one after it. The
    // test before the decrement lets the unsigned index reach 0 without wrapping.
    for (std::size_t l = control.lines.size(); l-- > 0;)
      tokens_from_line[l] = tokens_from_line[l + 1] + tokenize(control.lines[l]).size();
  }
  // The cursor may stand at lines.size() after the end was reached; the min keeps the index on the
  // closing entry even if it went further.
  const std::size_t n = tokens_from_line[std::min(control.cur, control.lines.size())];
  return n > 0 ? n - 1 : 0;  // the current card's name
}

// Refuses a count before a caller sizes anything by it. With values_follow the count is also held
// against the tokens left in the file, so a mistyped 1000000 in a file of 40 tokens stops here and
// not in a huge allocation. That bound is a coarse one: the count's own token is among those left,
// and so are later cards. The result is narrowed to int, so max_count must fit in one.
int CARD_COUNT(long long n, long long min_count, long long max_count, std::string_view what,
               bool values_follow) {
  const std::string line = card_line();
  const std::string count = "  Count of " + std::string(what) + " " + std::to_string(n);
  if (n < min_count)
    CARD_VALUE_FATAL(line, count + ": must be at least " + std::to_string(min_count), card_where());
  if (n > max_count)
    CARD_VALUE_FATAL(line, count + ": must be at most " + std::to_string(max_count), card_where());
  // Comes after the test against min_count: a negative count would become a very large number in
  // this cast.
  if (values_follow && static_cast<unsigned long long>(n) > control_tokens_left())
    CARD_VALUE_FATAL(line, count + ": more than the values the control file holds after this line",
                     card_where());
  return static_cast<int>(n);
}

// Turns a token reader's result into an error: below 0 means the line held no value, above 0 that
// the word was there but did not parse. With 0 it does nothing.
void CARD_VALUE_STATUS(int status) {
  if (status != 0)
    CARD_VALUE_FATAL(card_line(), status < 0 ? "  Missing Card Value" : "  Card value is not a number",
                     card_where());
}

// Reads a count and then that many numbers from the same line, and returns exactly that many
// finite values. The list and the count must agree both ways: "3 1.0 2.0" is refused as 2 of 3
// given, and "2 1.0 2.0 5.0" because 1 value follows the two that were asked for.
std::vector<float> CARD_COUNTED_LIST(int min_count, int max_count, std::string_view what) {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name;
  r.next(name);
  int n = 0;
  int st = r.next(n);
  CARD_VALUE_STATUS(st);
  // The values first: every number that follows the count, up to the first
  // word that is not one.
  std::vector<float> v;
  float x = 0.0f;
  // Keeps apart the two ways the loop can end short, a word that is no number and a line that ran
  // out, so that the message further down names the right one.
  bool unreadable = false;
  // The max with 0 stops a negative count from turning into a very large size; such a count reads
  // nothing and is refused by CARD_COUNT below. A count that is far too large does no harm here
  // either, since the end of the line ends the loop.
  while (!r.at_end() && v.size() < static_cast<std::size_t>(std::max(n, 0))) {
    if (r.next(x) != 0) {
      unreadable = true;
      break;
    }
    if (!std::isfinite(x)) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
    v.push_back(x);
  }
  // No test against the rest of the file is asked for: the values must stand on this line, and the
  // comparison that follows is the exact one.
  CARD_COUNT(n, min_count, max_count, what, false);
  if (v.size() < static_cast<std::size_t>(n))
    CARD_VALUE_FATAL(line,
                     unreadable ? std::string("  Card value is not a number")
                                : "  Missing Card Value: " + std::to_string(v.size()) + " of " +
                                      std::to_string(n) + " " + std::string(what) + " given",
                     card_where());
  // Values after the n-th: the count and the list disagree, and one of them
  // is wrong.
  if (!r.at_end())
    CARD_VALUE_FATAL(line,
                     "  The count gives " + std::to_string(n) + " " + std::string(what) + ", but " +
                         std::to_string(r.remaining()) + (r.remaining() == 1 ? " value follows" : " values follow") +
                         " them",
                     card_where());
  return v;
}

// Does nothing for units that convert. Otherwise the whole report goes to the screen first, and
// its first line is repeated in the error beside the card; problem[0] exists because the list was
// just found not to be empty.
void CARD_UNITS_CHECK(std::string_view from, std::string_view to) {
  if (auto problem = unitconv_problem(from, to); !problem.empty()) {
    for (const auto& l : problem) screen_line(free_line(l));
    CARD_VALUE_FATAL(card_line(), "  " + problem[0], card_where());
  }
}

// The word is put in upper case and matched by its beginning, so "on", "ON" and "Only" all set
// true and "off" sets false. A word that is neither gives a warning and status -2 and leaves value
// as the caller set it, so the caller's default survives.
void CARD_ONOFF(bool& value, int& status) {
  status = 0;
  TokenReader r(card_line());
  std::string name, word;
  r.next(name);
  if (r.next(word) != 0) {
    status = -1;
    DIAG_WARNING("Could not read VRX-Flow Control file card: ", name);
  }
  STR_UPPER(word);
  if (word.rfind("ON", 0) == 0) {
    value = true;
  } else if (word.rfind("OFF", 0) == 0) {
    value = false;
  } else {
    status = -2;
    DIAG_WARNING("Invalid value for card: ", name, "  Value must be either ON or OFF");
  }
}

std::string card_file_path(std::string_view name) { return file_in_folder(run_files.flow_path, name); }

namespace {

// With h5_only the extension has to begin with h5, in either case, so "grid.H5" counts. Without it
// any extension will do.
bool has_ext(std::string_view value, bool h5_only) {
  std::string dir, base, ext;
  FILE_SPLIT_PATH(value, dir, base, ext);
  return !ext.empty() && (!h5_only || str_lower(ext).rfind("h5", 0) == 0);
}

// Used for the suggested line alone, where a number is shown without quotes.
bool is_number_text(std::string_view s) {
  double v = 0.0;
  return parse_double(s, v);
}

// Both ends are included, and from > to gives an empty string. Tokens are put back with one space
// between them, so a run of several spaces in the card's line comes out as one.
std::string joined(const std::vector<std::string>& t, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t k = from; k <= to; ++k) s += (k > from ? " " : "") + t[k];
  return s;
}

// The card line t (its tokens, the card name first) as it reads with its
// name, and each value after it, whole: the name in quotes, then the
// `after` values the card takes after it, each in quotes unless a number.
// The name ends at the last value that names an HDF5 file where values
// follow it; else, for a dataset card (a path that may stand alone or
// after its file), at the last value with an extension or, with none, at
// the last value (a path alone); else where `after` values are left.
std::string quoted_form(const std::vector<std::string>& t, std::size_t after, bool dataset) {
  // t must hold at least the card's name, or this subtraction wraps. n is then the number of
  // values and also the index of the last one. As an example, a dataset card with the values my,
  // file.h5 and Depth has n = 3; the last HDF5 name is at 2, so e = 2 and the form reads "my
  // file.h5" "Depth".
  const std::size_t n = t.size() - 1;
  // The last value that may still belong to the name. For a dataset card that is the last on the
  // line, as a path may stand alone; for others the final `after` values are kept free, but at
  // least one value is left to the name.
  const std::size_t lim = dataset ? n : (n > after ? n - after : 1);
  std::size_t e = 0;
  if (after == 0) {
    // Nothing follows the name on such a card, so the rest of the line is the name.
    e = n;
  } else {
    // No break on a hit: the last HDF5 name within the limit wins.
    for (std::size_t k = 1; k <= lim; ++k)
      if (has_ext(t[k], true)) e = k;
    if (e == 0 && dataset) {
      for (std::size_t k = 1; k <= n; ++k)
        if (has_ext(t[k], false)) e = k;
      if (e == 0) e = n;
    }
    if (e == 0) e = lim;
  }
  std::string form = t.front() + " \"" + joined(t, 1, e) + "\"";
  // Adds the tokens from..to as one value. Only a single token can go without quotes, since joined
  // tokens hold a space even if they are numbers.
  auto value = [&](std::size_t from, std::size_t to) {
    const std::string v = joined(t, from, to);
    form += " " + (from == to && is_number_text(v) ? v : "\"" + v + "\"");
  };
  if (e < n) {
    // One value is left to show, so whatever remains belongs to it, spaces included; a path inside
    // a file may hold them too.
    if (dataset || after <= 1) {
      value(e + 1, n);
    } else {
      std::size_t k = e + 1;
      // Gives one token to each value but the last, which takes the rest: with two values after
      // the name and a, b, c left, a stands alone and "b c" is the second. Stopping at k < n
      // leaves that last value at least one token.
      for (std::size_t i = 1; i < after && k < n; ++i, ++k) value(k, k);
      value(k, n);
    }
  }
  return form;
}

// The current card line as it runs with its name whole, where its values
// hold more than its name and what the card takes after it (`most` values
// in all) or where `cut` says the name stands in more than one value; ""
// when its values are whole. `what` gets what is wrong.
std::string file_name_form(std::size_t most, bool cut, std::size_t after, bool dataset, std::string* what) {
  // Both the form shown to a user and the error that stops a run are made from this one test, so
  // the two cannot disagree on which lines are whole.
  TokenReader r(card_line());
  const std::vector<std::string>& t = r.tokens();
  const std::size_t n = t.empty() ? 0 : t.size() - 1;
  // A line without tokens leaves here, so t.front() below has something to read; dataset_name_cut,
  // which can set cut, does so only on a line of three tokens.
  if (n <= most && !cut) return "";
  // Stays 0 when the number of values fits and only cut brought the line here, which selects the
  // second wording of the message.
  const std::size_t extra = n > most ? n - most : 0;
  if (what)
    *what = extra > 0 ? std::to_string(extra) + (extra == 1 ? " value" : " values") + " more than " + t.front() +
                            " takes"
                      : "the file name of " + t.front() + " stands in two values";
  return quoted_form(t, after, dataset);
}

// Stops, naming the card and its line, where file_name_form gives a form.
void file_name_stop_if(std::size_t most, bool cut, std::size_t after, bool dataset) {
  std::string what;
  // The form doubles as the verdict: an empty one means the card's values are whole.
  const std::string form = file_name_form(most, cut, after, dataset, &what);
  if (form.empty()) return;
  CARD_VALUE_FATAL(card_line(),
                   "  " + what + ": a file or folder name that holds a space is written in double quotes: " + form,
                   card_where());
}

// The cards that name a file or folder, by the kind of block they stand in
// ("" for the top level), with the values they take after the name: a
// dataset card takes a file and a path in it, or a path alone (in the
// card's default file). A "#" of a card stands for a digit, a "?" for any
// character (D50_DATASET and the other percentiles).
constexpr FILE_NAME_CARD kFileNameCards[] = {
    // grid, run files, output
    {"", "GRID_FILE", 0, false},
    {"", "TELESCOPING", 0, false},
    {"", "TELESCOPING_FILE", 0, false},
    {"", "PARAMS_FILE", 0, false},
    {"", "BATHYMETRY_DATASET", 1, true},
    {"", "BATHYMETRY_UPDATE_DATASET", 1, false},
    {"", "BATHYMETRY_DATASETS", 1, false},
    {"", "CELL_LATITUDES", 1, true},
    {"", "CELL_LONGITUDES", 1, true},
    {"", "DIAGNOSTIC_FILE", 0, false},
    {"", "OUTPUT_PATH", 0, false},
    {"", "INITIAL_STARTUP_FILE", 1, true},
    {"", "INITIAL_CONDITION_FILE", 1, true},
    {"", "HOT_START_OUTPUT_FILE", 0, false},
    {"", "HOT_START_FILE", 0, false},
    {"", "GLOBAL_WATER_LEVEL_OUTPUT", 0, false},
    {"", "WSE_OUT_FILE", 0, false},
    {"", "WSE_SOL_FILE", 0, false},
    {"", "GLOBAL_VELOCITY_OUTPUT", 0, false},
    {"", "VEL_OUT_FILE", 0, false},
    {"", "VEL_SOL_FILE", 0, false},
    {"", "GLOBAL_EDDY_VISCOSITY_OUTPUT", 0, false},
    {"", "EDDY_VISCOSITY_OUT_FILE", 0, false},
    {"", "EDDY_OUT_FILE", 0, false},
    {"", "VISC_OUT_FILE", 0, false},
    {"", "VISC_SOL_FILE", 0, false},
    {"", "SED_OUT_FILE", 0, false},
    {"", "SED_SOL_FILE", 0, false},
    {"", "SEDIMENT_OUTPUT_FILE", 0, false},
    {"", "GLOBAL_MORPHOLOGY_OUTPUT", 0, false},
    {"", "MORPH_OUT_FILE", 0, false},
    {"", "MORPHOLOGY_OUTPUT_FILE", 0, false},
    {"", "GLOBAL_SALINITY_OUTPUT", 0, false},
    {"", "SAL_OUT_FILE", 0, false},
    {"", "SALT_OUT_FILE", 0, false},
    {"", "SALINITY_OUTPUT_FILE", 0, false},
    {"", "GLOBAL_WAVES_OUTPUT", 0, false},
    {"", "GLOBAL_WAVE_OUTPUT", 0, false},
    {"", "WAVE_OUT_FILE", 0, false},
    {"", "WAVES_OUT_FILE", 0, false},
    {"", "WAVE_SOL_FILE", 0, false},
    {"", "GLOBAL_WIND_OUTPUT", 0, false},
    {"", "WIND_OUT_FILE", 0, false},
    {"", "WIND_SOL_FILE", 0, false},
    {"", "WIND_OUTPUT_FILE", 0, false},
    {"", "GLOBAL_TRANS_RATE_OUTPUT", 0, false},
    {"", "TRANS_OUT_FILE", 0, false},
    {"", "TRANSPORT_OUTPUT_FILE", 0, false},
    {"", "BED_OUT_FILE", 0, false},
    {"", "BED_SOL_FILE", 0, false},
    {"", "BEDCOMP_OUT_FILE", 0, false},
    {"", "BEDCOMP_SOL_FILE", 0, false},
    {"", "SEDMIX_OUT_FILE", 0, false},
    {"", "WAVEADV_OUT_FILE", 0, false},
    {"", "WAVEADV_OUTPUT_FILE", 0, false},
    {"", "BED_SHEAR_STRESS_OUT_FILE", 0, false},
    {"", "SHEAR_OUT_FILE", 0, false},
    {"", "ROUGHNESS_OUT_FILE", 0, false},
    {"", "ROUGHNESS_OUTPUT_FILE", 0, false},
    // friction, vegetation
    {"", "MANNINGS_N_DATASET", 1, true},
    {"", "MANNING_N_DATASET", 1, true},
    {"", "MANNINGS_DATASET", 1, true},
    {"", "MANNNING_DATASET", 1, true},
    {"", "BOTTOM_FRICTION_COEF_DATASET", 1, true},
    {"", "BOTTOM_FRICTION_DATASET", 1, true},
    {"", "FRICTION_COEFFICIENT_DATASET", 1, true},
    {"", "ROUGHNESS_HEIGHT_DATASET", 1, true},
    {"", "ROUGHNESS_DATASET", 1, true},
    {"", "VEGETATION_STEM_DENSITY", 1, true},
    // boundaries
    {"", "QDRIVER_CELLSTRING", 1, false},
    {"", "TIDAL_CELLSTRING", 1, false},
    {"", "HARMONIC_CELLSTRING", 1, false},
    {"", "HDRIVER_CELLSTRING", 1, false},
    {"", "MULTI_HDRIVER_CELLSTRING", 1, false},
    {"", "MULTI_VDRIVER_CELLSTRING", 1, false},
    {"", "MULTI_HVDRIVER_CELLSTRING", 1, false},
    {"", "CROSS_SHORE_CELLSTRING", 1, false},
    {"", "CROSS-SHORE_CELLSTRING", 1, false},
    {"Boundary", "CELLSTRING", 1, false},
    {"Boundary", "NODESTRING", 1, false},
    {"Boundary", "RATING_CURVE", 1, true},
    {"Boundary", "STAGE_FLOW_CURVE", 1, true},
    {"Boundary", "STAGE_FLUX_CURVE", 1, true},
    {"Boundary", "FLUX_CURVE", 1, true},
    {"Boundary", "FLUX_DATA", 1, true},
    {"Boundary", "FLUX_TIMESERIES", 1, true},
    {"Boundary", "CURVE", 1, true},
    {"Boundary", "WSE_CURVE", 1, true},
    {"Boundary", "WSE_DATA", 1, true},
    {"Boundary", "DATASET", 1, true},
    {"Boundary", "DATA", 1, true},
    {"Boundary", "CURVES", 1, true},
    {"Boundary", "VEL_DATA", 1, true},
    {"Boundary", "WSE_OUTPUT_FILE", 0, false},
    {"Boundary", "VEL_OUTPUT_FILE", 0, false},
    {"Boundary", "OUTPUT_FILE", 0, false},
    {"Boundary", "CONTROL_FILE", 0, false},
    {"Boundary", "PARENT_CONTROL_FILE", 0, false},
    {"Boundary", "PARENT_CTL_FILE", 0, false},
    {"Boundary", "CTL_FILE", 0, false},
    {"Boundary", "GRID_FILE", 0, false},
    {"Boundary", "PARENT_GRID_FILE", 0, false},
    {"Boundary", "PARAMS_FILE", 0, false},
    {"Boundary", "PARAMETERS_FILE", 0, false},
    {"Boundary", "PARENT_PARAMETERS_FILE", 0, false},
    {"Boundary", "SOL_FILE", 0, false},
    {"Boundary", "SOLUTION_FILE", 0, false},
    {"Boundary", "WSE_SOLUTION", 1, true},
    {"Boundary", "WSE_DATASET", 1, true},
    {"Boundary", "WSE_FILE", 1, true},
    {"Boundary", "PARENT_WSE_FILE", 1, true},
    {"Boundary", "WSE_OUT_FILE", 1, true},
    {"Boundary", "WSE_SOL_FILE", 1, true},
    {"Boundary", "VEL_SOLUTION", 1, true},
    {"Boundary", "VEL_DATASET", 1, true},
    {"Boundary", "VEL_FILE", 1, true},
    {"Boundary", "PARENT_VEL_FILE", 1, true},
    {"Boundary", "VEL_OUT_FILE", 1, true},
    {"Boundary", "VEL_SOL_FILE", 1, true},
    {"Boundary", "DATABASE_FILE", 0, false},
    {"Boundary", "DATABASE", 0, false},
    {"Boundary", "DATABASE_PATH", 0, false},
    {"Boundary", "TIDAL_DATABASE_PATH", 0, false},
    {"Boundary", "PATH", 0, false},
    // structures
    {"Structure", "RUBBLE_MOUND_DATASET", 1, true},
    {"Structure", "ROCK_DIAMETER_DATASET", 1, true},
    {"Structure", "STRUCTURE_POROSITY_DATASET", 1, true},
    {"Structure", "STRUCTURE_BASE_DEPTH_DATASET", 1, true},
    {"Structure", "FORCHHEIMER_COEFF_METHOD_DATASET", 1, true},
    // sediment
    {"", "HARDBOTTOM_DATASET", 1, true},
    {"", "ADAPTATION_LENGTH_DATASET", 1, true},
    {"", "SEDIMENT_SOURCE_CELLSTRING", 1, false},
    {"", "SEDIMENT_FLUX_CELLSTRING", 1, false},
    {"", "?##_DATASET", 1, true},
    {"", "CUSTOM_DATASET", 1, true},
    {"", "BED_LAYER_THICKNESS_DATASET", 1, true},
    {"", "BED_FRACTIONAL_COMPOSITION_DATASET", 1, true},
    {"Bed-layer", "INITIAL_THICKNESS_DATASET", 1, true},
    {"Bed-layer", "THICKNESS_DATASET", 1, true},
    {"Bed-layer", "FRACTIONS_DATASET", 1, true},
    {"Bed-layer", "SEDIMENT_FRACTIONS_DATASET", 1, true},
    {"Bed-layer", "?##_DATASET", 1, true},
    // salinity
    {"", "SALINITY_IC_DATASET", 1, true},
    {"", "SALINITY_IC_ASCII", 0, false},
    {"", "SALINITY_IC_SCATTERSET", 0, false},
    {"", "SALINITY_CELLSTRING", 1, false},
    {"Salinity boundary", "SALINITY_CURVE", 1, true},
    // dredging
    {"Dredge", "DEPTH_DATASET", 1, true},
    {"Dredge", "AREA", 1, true},
    // wind and pressure
    {"", "WIND_INPUT_CURVE", 1, true},
    {"", "WIND_SPEED_CURVE", 1, true},
    {"", "WIND_DIRECTION_CURVE", 1, true},
    {"", "ATM_PRESSURE_INPUT_CURVE", 1, true},
    {"", "ATM_PRESSURE_CURVE", 1, true},
    {"", "PRESSURE_INPUT_CURVE", 1, true},
    {"", "PRESSURE_CURVE", 1, true},
    {"", "OCEANWEATHER_WIND_FILE", 0, false},
    {"", "OCEANWEATHER_PRES_FILE", 0, false},
    {"", "OCEANWEATHER_PRESSURE_FILE", 0, false},
    {"", "OCEANWEATHER_XY_FILE", 0, false},
    {"", "WIND_FLEET_FILE", 0, false},
    {"", "WIND_PRESSURE_SINGLE_FILE", 0, false},
    {"", "WIND_PRESSURE_FLEET_FILE", 0, false},
    {"", "WIND_AND_PRESSURE_FILE", 0, false},
    {"", "STRESS_PRESSURE_SINGLE_FILE", 0, false},
    {"", "WIND_PRESSURE_XY_FILE", 0, false},
    {"", "WIND_PRES_XY_FILE", 0, false},
    {"", "WIND_PRESSURE_COORDINATES_FILE", 0, false},
    {"", "OUTPUT_WIND_PRESSURE_GRID_FILE", 0, false},
    {"", "RAIN_EVAP_INPUT_CURVE", 0, false},
    {"", "PRECIP_EVAP_INPUT_CURVE", 0, false},
    {"", "RAIN_EVAP_CURVE", 0, false},
    {"", "PRECIP_EVAP_CURVE", 0, false},
    {"", "RAIN_INPUT_CURVE", 0, false},
    {"", "PRECIPITATION_INPUT_CURVE", 0, false},
    {"", "RAIN_CURVE", 0, false},
    {"", "PRECIPITATION_CURVE", 0, false},
    {"", "EVAP_INPUT_CURVE", 0, false},
    {"", "EVAPORATION_INPUT_CURVE", 0, false},
    {"", "EVAP_CURVE", 0, false},
    {"", "EVAPORATION_CURVE", 0, false},
    {"Wind curve", "WIND_FILE", 1, true},
    {"Wind curve", "STATION_NAME", 0, false},
    {"Wind curve", "STATION_PATH", 0, false},
    {"Oceanweather", "WIND_FILE", 0, false},
    {"Oceanweather", "PRESSURE_FILE", 0, false},
    {"Oceanweather", "PRES_FILE", 0, false},
    {"Oceanweather", "PRESS_FILE", 0, false},
    {"Wind and pressure field", "FILE", 0, false},
    {"Wind and pressure field", "WIND_PRESSURE_FILE", 0, false},
    {"Wind and pressure field", "XY_FILE", 0, false},
    {"Wind and pressure field", "COORDINATES_FILE", 0, false},
    {"Wind and pressure field", "OUTPUT_GRID_FILE", 0, false},
    {"Met station", "MET_FILE", 0, false},
    {"Met station", "METEOROLOGICAL_FILE", 0, false},
    {"Met station", "FILE", 0, false},
    {"Met station", "WIND_DATASET", 0, false},
    {"Met station", "WIND_DATA", 0, false},
    {"Met station", "WIND_PATH", 0, false},
    {"Met station", "PATH", 0, false},
    {"Met station", "WIND_INPUT_CURVE", 1, true},
    {"Met station", "WIND_CURVE", 1, true},
    {"Met station", "WIND_SPEED_CURVE", 1, true},
    {"Met station", "WIND_DIRECTION_CURVE", 1, true},
    // waves
    {"", "WAVE_SIM_FILE", 0, false},
    {"", "VRX-WAVE_SIM_FILE", 0, false},
    {"", "VRX_WAVE_SIM_FILE", 0, false},
    {"", "VRXWAVE_SIM_FILE", 0, false},
    {"", "WAVE_RSTRESS_DATASET", 1, true},
    {"", "WAVE_HEIGHT_DATASET", 1, true},
    {"", "WAVE_PERIOD_DATASET", 1, true},
    {"", "WAVE_DIRECTION_DATASET", 1, true},
    {"", "WAVE_DISS_DATASET", 1, true},
};

// Lengths must agree, so each # stands for exactly one digit: "?##_DATASET" matches D50_DATASET
// but not D5_DATASET. The match takes note of case.
bool card_matches(std::string_view pattern, std::string_view card) {
  if (pattern.size() != card.size()) return false;
  for (std::size_t k = 0; k < card.size(); ++k) {
    const char p = pattern[k], c = card[k];
    if (p == '?' || p == c || (p == '#' && c >= '0' && c <= '9')) continue;
    return false;
  }
  return true;
}

}  // namespace

// For a card whose reader knows how many tokens it has used, the card's name included. With used =
// 2 the card takes its name and nothing after it; with used = 3 one value may follow the file
// name. The tests keep the unsigned subtractions from wrapping at 0 and 1.
void CARD_FILE_NAME_END(std::size_t used) {
  const std::size_t after = used >= 2 ? used - 2 : 0;
  file_name_stop_if(used >= 1 ? used - 1 : 0, false, after, false);
}

namespace {
// The kind has to match exactly, since the same card can take different values in different
// places: WIND_FILE takes one value after the name in a wind curve block and none in an
// Oceanweather block. The first fitting row holds; the pointer leads into the constant table, and
// nullptr means the card names no file.
const FILE_NAME_CARD* file_name_card_of(std::string_view kind, std::string_view card) {
  for (const FILE_NAME_CARD& f : kFileNameCards)
    if (f.kind == kind && card_matches(f.card, card)) return &f;
  return nullptr;
}

// A dataset card's two values are a file cut at a space where the first
// names no file and the second does ("my areas.h5", "my speed.xys").
bool dataset_name_cut(const FILE_NAME_CARD& f) {
  // Two values are a legal number for a dataset card, so the count cannot show that a name was
  // cut; the extensions have to. "areas.h5 Depth" passes because its first value already names a
  // file.
  if (!f.dataset) return false;
  const auto t = tokenize(card_line());
  return t.size() == 3 && !has_ext(t[1], false) && has_ext(t[2], false);
}
}  // namespace

// A view of a constant table, so it stays valid for the whole run.
std::span<const FILE_NAME_CARD> file_name_cards() { return kFileNameCards; }

// Reports where CARD_FILE_NAME_HEARD stops: it returns the line as it should be quoted, or "" both
// for a card that names no file and for one whose name is whole. The most values allowed are the
// name and the `after` values that may follow it.
std::string CARD_FILE_NAME_SHOWN(std::string_view kind, std::string_view card) {
  const FILE_NAME_CARD* f = file_name_card_of(kind, card);
  return f ? file_name_form(1 + f->after, dataset_name_cut(*f), f->after, f->dataset, nullptr) : std::string();
}

// The result says whether the card is one that names a file, not whether anything was wrong with
// it; a name cut at a space ends in the error instead.
bool CARD_FILE_NAME_HEARD(std::string_view kind, std::string_view card) {
  const FILE_NAME_CARD* f = file_name_card_of(kind, card);
  if (!f) return false;
  file_name_stop_if(1 + f->after, dataset_name_cut(*f), f->after, f->dataset);
  return true;
}

// Takes either a file with a path in it or a path alone, told apart by the extension of the first
// value. "Depth" gives that path in default_file, which is not looked for here; "areas.h5 Depth"
// gives the file in directory and the path Depth. Where a file comes without a path, path keeps
// what the caller put in it. The test for a name cut at a space comes before the file is looked
// for, so that mistake is not reported as a missing file.
void CARD_DATASET(std::string_view default_file, std::string_view directory, std::string& file,
                  std::string& path) {
  TokenReader r(card_line());
  std::string name, value;
  r.next(name);
  if (r.next(value) != 0) DIAG_ERROR("Could not read dataset card: ", name, card_where());
  std::string dir, base, ext;
  FILE_SPLIT_PATH(value, dir, base, ext);
  if (ext.empty()) {
    // A path alone, in the default file.
    file_name_stop_if(1, false, 1, true);
    path = value;
    file = std::string(default_file);
    return;
  }
  file = file_in_folder(rtrim(directory), rtrim(value));
  if (ext.rfind("h5", 0) == 0) {
    std::string p;
    if (r.next(p) == 0) {
      path = p;
    } else if (name.substr(0, 20) != "INITIAL_STARTUP_FILE") {
      DIAG_WARNING("Path not specified for dataset card: ", name);
    }
  }
  // A file and a path in it (one that is not HDF5 may stand with a path its
  // reader does not need).
  file_name_stop_if(2, false, 1, true);
  // A folder, a pipe or a device given as the file stops here, named as what it is.
  const std::string named = name + ", line " + std::to_string(card_line_number()) + " of " + control.path;
  // A file that passes ends the function here; the error below is for one that could not be found.
  if (input_check(file, named, input_bytes::hdf5)) return;
  DIAG_ERROR("Could not find file: ", file, card_where());
}

namespace {
// Reads width characters from pos. A field that runs past the end of the line or is all blank is
// refused, and blanks on either side of the digits are dropped, so " 5" reads as 5. The length
// test also keeps substr within the line.
bool read_fixed_int(std::string_view s, std::size_t pos, std::size_t width, int& v) {
  if (pos + width > s.size()) return false;
  std::string_view f = s.substr(pos, width);
  // Fixed-column integers: blanks around the digits are allowed.
  auto b = f.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  auto e = f.find_last_not_of(' ');
  return parse_int(f.substr(b, e - b + 1), v);
}
}  // namespace

// Finds the fields by their distance from the first dash and the first colon. In "X 2023-02-29
// 12:00:00" the dash is at 6, so the year is read at 2, the month at 7 and the day at 10; the
// colon is at 15, with the hour at 13, the minute at 16 and the second at 19. That line reads well
// but is still refused, as 2023 has no 29 February. Months, days and times below ten therefore
// need their full two columns.
void CARD_DATETIME(int& year, int& month, int& day, int& hour, int& minute, int& second) {
  const std::string& line = card_line();
  auto dash = line.find('-');
  if (dash == std::string::npos || dash < 4 || !read_fixed_int(line, dash - 4, 4, year) ||
      !read_fixed_int(line, dash + 1, 2, month) || !read_fixed_int(line, dash + 4, 2, day))
    DIAG_ERROR("Could not read date: ", line, card_where());
  auto colon = line.find(':');
  if (colon == std::string::npos || colon < 2 || !read_fixed_int(line, colon - 2, 2, hour) ||
      !read_fixed_int(line, colon + 1, 2, minute) || !read_fixed_int(line, colon + 4, 2, second))
    DIAG_ERROR("Could not read date: ", line, card_where());
  // A date that reads but does not exist would shift every time of the run.
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month is tested before it is used as an index, so kDays is not read outside its twelve
  // entries. The table gives February 29 days and the condition takes it down to 28 outside leap
  // years.
  const bool date_ok = month >= 1 && month <= 12 && day >= 1 &&
                       day <= (month == 2 && !leap ? 28 : kDays[month - 1]);
  // A midnight written as 24:00:00 is refused, and so is a leap second of 60.
  const bool time_ok = hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
                       second <= 59;
  // With both parts wrong the message speaks of the date, as it is chosen by date_ok alone.
  if (!date_ok || !time_ok)
    DIAG_ERROR("Could not read date: ", line,
               date_ok ? "  Hour, minute or second out of range" : "  Month or day out of range",
               card_where());
}

// ---- Blocks ----------------------------------------------------------------

CARD_BLOCK card_block_start(std::string_view kind, std::string_view begin_card,
                            std::initializer_list<std::string_view> end_cards,
                            std::initializer_list<std::string_view> stoppers) {
  // To be called while the cursor is still on the card that opens the block, because begin_line is
  // taken from it. The names are copied into strings, so the arguments need not outlive the call.
  CARD_BLOCK b;
  b.kind = std::string(kind);
  b.begin_card = std::string(begin_card);
  b.begin_line = card_line_number();
  for (auto e : end_cards) b.end_cards.emplace_back(e);
  for (auto o : stoppers) b.stoppers.emplace_back(o);
  return b;
}

std::string card_block_where(const CARD_BLOCK& b) {
  return "  Block " + b.begin_card + " begins at line " + std::to_string(b.begin_line) + " of " + control.path;
}

// Names the first of the end cards as the one expected, and does without it where the block has
// none. card_block_next counts on this not coming back, as it has no valid card to go on with.
void card_block_unended(const CARD_BLOCK& b, std::string_view met) {
  DIAG_ERROR(b.kind + " block not ended: " + b.begin_card, "  Block begins at line " + std::to_string(b.begin_line),
             "  Found " + std::string(met) + " before its end card" +
                 (b.end_cards.empty() ? std::string() : " " + b.end_cards.front()),
             "  Control file: " + control.path);
}

namespace {

// The most values (a units word counted) of the block cards that take a known
// number; "*" stands for every card of its kind (a line of cell ids holds its
// id as its card). The hint, when given, says how the values are written.
struct BLOCK_CARD_VALUES {
  std::string_view kind, card;
  // Counts the values after the card's name, so 0 means the card must stand alone on its line.
  std::size_t most;
  std::string_view hint;
};
constexpr BLOCK_CARD_VALUES kBlockCardValues[] = {
    {"Observation cell", "*", 0, "one cell id a line"},
    {"Save point", "NAME", 1, ""},
    {"Save point", "LABEL", 1, ""},
    {"Save point", "CELL", 1, ""},
    {"Save point", "COORDINATES", 2, ""},
    {"Save point", "GROUPS", 1, "several groups stand in one value, in quotes: GROUPS \"HYDRO WAVES\""},
    {"Horizontal projection", "*", 1, ""},
    {"Vertical projection", "*", 1, ""},
    {"Boundary", "FLUX_VALUE", 2, "the flux and its units"},
    {"Boundary", "CONSTITUENT", 3, "the constituent's name, amplitude and phase (or speed, amplitude and phase)"},
    {"Boundary", "HARMONIC", 3, "speed, amplitude and phase"},
    {"Boundary", "LATITUDE", 1, ""},
    {"Boundary", "LONGITUDE", 1, ""},
    {"Structure", "REG_START_TIME", 1, "one value a line, a line for each control element"},
    {"Structure", "REG_OPEN_FREQUENCY", 1, "one value a line, a line for each control element"},
    {"Structure", "REG_OPEN_DURATION", 1, "one value a line, a line for each control element"},
    {"Met station", "COORDINATES", 2, "x and y"},
    {"Met station", "LATITUDE_LONGITUDE", 2, "the latitude, then the longitude"},
    {"Met station", "LATITUDE", 1, ""},
    {"Met station", "LONGITUDE", 1, ""},
};

// The kinds of block whose cards each stand once, with the cards that may
// stand more than once in them (the lines of a list, a sub-block given per
// item, one schedule line per control element) and, where the block keeps
// every line rather than one value, what a repeated card does instead.
struct BLOCK_ONCE {
  std::string_view kind;
  std::array<std::string_view, 6> repeatable;  // "" for none
  std::string_view repeated = {};               // "" for "the later holds"
};
// A block of a kind without a row here is not tested for repeated cards. An empty list means that
// no card of that kind may be repeated without a warning.
constexpr BLOCK_ONCE kBlockOnce[] = {
    {"Boundary", {"CONSTITUENT", "HARMONIC"}},
    {"Save point", {"GROUPS"}},
    {"Size-class", {}},
    {"Bed-layer", {}},
    {"Horizontal projection", {}},
    {"Vertical projection", {}},
    {"Salinity boundary", {}},
    {"Dredge", {"PLACEMENT_BEGIN"}},
    {"Met station", {}},
    {"Wind curve", {}},
    {"Oceanweather", {}},
    {"Wind and pressure field", {}},
    // A second schedule is refused by the gates' reader itself.
    {"Structure",
     {"SCHEDULE_BEGIN", "REG_START_TIME", "REG_OPEN_FREQUENCY", "REG_OPEN_DURATION", "DES_START_TIME",
      "DES_OPEN_DURATION"}},
    {"Observation cell", {}, "The cell is observed twice: its values stand in two columns of each file."},
};

}  // namespace

// Runs on a block's card before its reader does: the file name first, then the number of values,
// then repeats. The first two end in an error, the last in a warning. The order lets a file name
// with an unquoted space get the message about quotes and not the one about too many values. The
// block is const, yet its record of cards seen is written here.
void CARD_BLOCK_HEARD(const CARD_BLOCK& b, std::string_view card) {
  CARD_FILE_NAME_HEARD(b.kind, card);
  for (const BLOCK_CARD_VALUES& r : kBlockCardValues) {
    if (r.kind != b.kind || (r.card != "*" && r.card != card)) continue;
    TokenReader t(card_line());
    // Nothing has been read yet, so remaining() still counts the card's name and one is taken off.
    // COORDINATES 1 2 3 in a save point gives 3 values against a most of 2 and is reported as 1
    // value more than it takes.
    const std::size_t values = t.remaining() > 0 ? t.remaining() - 1 : 0;
    if (values > r.most) {
      const std::size_t extra = values - r.most;
      std::string what = "  " + std::to_string(extra) + (extra == 1 ? " value" : " values") + " more than " +
                         (r.card == "*" ? std::string("a line of this block") : std::string(card)) + " takes (" +
                         std::to_string(r.most) + ")";
      if (!r.hint.empty()) what += ": " + std::string(r.hint);
      CARD_VALUE_FATAL(card_line(), what, card_where());
    }
    // The first row that fits settles the matter; a row further down for the same kind and card
    // would not be reached.
    break;
  }
  for (const BLOCK_ONCE& o : kBlockOnce) {
    if (o.kind != b.kind) continue;
    for (std::string_view r : o.repeatable)
      if (!r.empty() && r == card) return;
    const std::size_t line = card_line_number();
    // A repeatable card has returned before this and is not recorded. For the others the list
    // holds each name once, with the line it was last seen on.
    for (auto& [name, at] : b.seen) {
      if (name != card) continue;
      DIAG_WARNING(std::string(card) + " given twice in block " + b.begin_card + ": lines " + std::to_string(at) +
                       " and " + std::to_string(line) + " of " + control.path,
                   !o.repeated.empty() ? "  " + std::string(o.repeated)
                                       : "  The card of line " + std::to_string(line) +
                                             " is taken where the block keeps one value; the card of line " +
                                             std::to_string(at) + " is ignored.");
      // Moves the record on to the later line, so a third copy is reported against the second one
      // and not against the first.
      at = line;
      return;
    }
    b.seen.emplace_back(std::string(card), line);
    return;
  }
}

// Gives the block's next card and leaves the cursor on its line, ready for the value readers.
// Blank lines and comments are passed over. It returns false on one of the block's end cards; the
// end of the file, END_PARAMETERS or a stopper met before that is an error, since the block would
// otherwise swallow cards that belong outside it.
bool card_block_next(const CARD_BLOCK& b, std::string& card) {
  std::string line;
  for (;;) {
    if (!control_next_line(line)) {
      // control_next_line has left the cursor past the end, where there is no line to name. The
      // test for an empty list keeps the subtraction from wrapping.
      control.cur = control.lines.empty() ? 0 : control.lines.size() - 1;  // the last line, for messages
      card_block_unended(b, "the end of the file");
    }
    card = card_name_of(line);
    if (card.empty() || is_comment_token(card)) continue;
    // End cards are looked for before the stoppers and before the card is heard, so a name in both
    // lists closes the block, and the end card is not counted as one of its cards.
    for (const auto& e : b.end_cards)
      if (card == e) return false;
    if (is_end_card(card)) card_block_unended(b, card + " at line " + std::to_string(card_line_number()));
    for (const auto& o : b.stoppers)
      if (card == o) card_block_unended(b, card + " at line " + std::to_string(card_line_number()));
    // Must come before the return: the caller reads values from this line next, and by then the
    // file name and the number of values have been tested.
    CARD_BLOCK_HEARD(b, card);
    return true;
  }
}

void CARD_UNKNOWN(std::string_view card) {
  const std::size_t line = card_line_number();
  DIAG_WARNING(std::string(card) + " not found: line " + std::to_string(line) + " of " + control.path,
               "  No part of the program reads this card: it is ignored (is it misspelt?).");
  // Kept with its line in addition to the warning, in the same list that CARD_BLOCK_UNKNOWN adds
  // to, so unknown cards from inside and outside blocks stand together in the order they were met.
  cards_unknown.cards.emplace_back(std::string(card), line);
}

void CARD_BLOCK_UNKNOWN(const CARD_BLOCK& b, std::string_view card) {
  const std::size_t line = card_line_number();
  DIAG_WARNING(std::string(card) + " not found in block " + b.begin_card + ": line " + std::to_string(line) +
                   " of " + control.path,
               "  The block (begun at line " + std::to_string(b.begin_line) +
                   ") does not read this card: it is ignored (is it misspelt?).");
  cards_unknown.cards.emplace_back(std::string(card), line);
}

// Returns the index of the word meant. A full match is sought through the whole list first, so
// with the words LINEAR and LINE the word LINE gives 1 although it also begins LINEAR. After that
// a shortened word of three letters or more takes the first entry it begins, LIN giving 0, so the
// order of the list decides between entries that begin alike. Case counts.
std::size_t CARD_WORD_CHOICE(std::string_view card, std::string_view word,
                             const std::vector<std::string_view>& words) {
  for (std::size_t k = 0; k < words.size(); ++k)
    if (word == words[k]) return k;
  if (word.size() >= 3)
    for (std::size_t k = 0; k < words.size(); ++k)
      if (words[k].substr(0, word.size()) == word) return k;
  // Reached when neither search found a word; the full list goes into the message so the user can
  // choose from it.
  std::string allowed;
  for (std::size_t k = 0; k < words.size(); ++k) allowed += (k ? ", " : "") + std::string(words[k]);
  CARD_VALUE_FATAL(card_line(),
                   "  " + std::string(card) + " \"" + shown_text(word) + "\" is not one of the words allowed: " +
                       allowed,
                   card_where());
}

std::size_t CARD_WORD_CHOICE(std::string_view card, std::string_view word,
                             std::initializer_list<std::string_view> words) {
  // Building a vector here selects the other overload, which does the work.
  return CARD_WORD_CHOICE(card, word, std::vector<std::string_view>(words));
}

// `used` counts the card's name as well, because remaining() does so before anything is read. A
// line of a name and three values against used = 2 has 4 - 2 = 2 values too many. Fewer values
// than used are no error here.
void CARD_NO_MORE_VALUES(std::size_t used, std::string_view what) {
  TokenReader r(card_line());
  const std::size_t n = r.remaining();
  if (n <= used) return;
  const std::size_t extra = n - used;
  CARD_VALUE_FATAL(card_line(),
                   "  " + std::to_string(extra) + (extra == 1 ? " value" : " values") +
                       " more than " + std::string(what) + " gives",
                   card_where());
}

}  // namespace vrx
