// The control file and the card-reader protocol.
//
// The control file is read once into memory. The card loop offers the card
// name of the current line to the readers of the card chain; a reader that
// owns the card sets found and reads the card's values from card_line()
// (block cards read their following lines with control_next_line()).
//
// Card reader signature: void X_CARDS(std::string_view card, bool& found).
// found is true on return when the reader owns the card.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrx {

struct CONTROL_FILE {
  std::string path;                 // as given
  std::vector<std::string> lines;   // every line of the file
  std::size_t cur = 0;              // index of the line being read
};
inline CONTROL_FILE control;

// Reads the whole control file; false when it cannot be opened.
bool control_load(const std::string& path);
// Makes the control file from text (tests).
void control_set_text(std::string_view text, std::string path = "test.vxcards");
// The line of the card being offered.
const std::string& card_line();
// 1-based line number of the current line (for messages).
inline std::size_t card_line_number() { return control.cur + 1; }
// "  Control file: <path>, line <n>": the last line of a card's fatal error.
std::string card_where();
// The fatal error of a card (or keyword line) whose value is missing or
// unreadable: the message, the line, what is wrong, and where the line is.
[[noreturn]] void CARD_VALUE_FATAL(std::string_view line, std::string_view problem,
                                   std::string_view where);
// Stops, naming the card, when a value of it could not be read: missing
// (status < 0) or not a number (status > 0), the status of TokenReader::next.
void CARD_VALUE_STATUS(int status);
// Advances to the next line for block cards; false at the end of the file.
bool control_next_line(std::string& line);

// First token of a line ("" for a blank line).
std::string card_name_of(std::string_view line);
bool is_comment_token(std::string_view tok);
bool is_end_card(std::string_view tok);  // begins with END_PARAMETERS

// The physical range of a value read from a card or from a data file: what
// the value is (with its units, as stored) and the least and greatest value
// any real case could hold (both included). The ranges are generous; a value
// outside one (or one that is not a number) is a typing slip or a damaged
// file, and would surface only as a wrong or diverging run.
//
// Each area states the range of its cards once, in a table of CARD_RANGE
// rows beside the card reader; the same check serves the values of data
// files, each range stated beside the file's reader.
struct VALUE_RANGE {
  double lo, hi;
  const char* what;  // "run duration (hrs)"
};
// A direction in degrees read from a card or a file (wind, waves, currents):
// compass or Cartesian, wrapped or unwrapped by up to a turn either way.
inline constexpr VALUE_RANGE DIRECTION_RANGE{-720.0, 720.0, "direction (deg)"};
struct CARD_RANGE {
  const char* card;
  VALUE_RANGE range;
};
// The row of `card` in a table of card ranges; null when the card has none.
const VALUE_RANGE* card_range_of(const CARD_RANGE* table, std::size_t n, std::string_view card);
template <std::size_t N>
const VALUE_RANGE* card_range_of(const CARD_RANGE (&table)[N], std::string_view card) {
  return card_range_of(table, N, card);
}
// Stops, naming the current card and its line, when value is outside r.
void CARD_RANGE_CHECK(double value, const VALUE_RANGE& r);
// Stops, naming the file, the dataset or block in it (may be empty) and the
// line (or, with `item` = "cell", "node", "point", the entry counted from 1;
// 0: none), when value is outside r.
void VALUE_RANGE_CHECK(double value, const VALUE_RANGE& r, std::string_view file,
                       std::string_view dataset, long long line, std::string_view item = "line");

// Card-value helpers; each reads the current card line.
// A number with an optional units word, converted from the units given (or
// default_units) to target_units. status: 0 value and units read, -1 the line
// ended after the value. A missing value, or one that is not a number, is fatal.
// The value (after conversion) must be a finite number and, when `range`
// is given, lie within it: fatal otherwise, naming the card and its line.
void CARD_VALUE_UNITS(std::string_view default_units, std::string_view target_units,
                      float& value, int& status, const VALUE_RANGE* range = nullptr);
// ON/OFF switch. status: 0 read, -1 unreadable line, -2 a word other than ON/OFF.
void CARD_ONOFF(bool& value, int& status);
// Counted lists: a count, then that many values. A count is believed only
// once the values it announces are seen to be there, so that nothing is
// sized by a number the input does not back.
//
// The tokens of the control file from the current line on (the card name of
// the current line not counted): no count on the current card can announce
// more values than these.
std::size_t control_tokens_left();
// Checks a count read from the current card before anything is sized by it:
// below min_count, above max_count (what the run can hold), or, with
// values_follow, above the tokens the control file still holds, is fatal,
// naming the card and its line; `what` names what is counted. Returns n.
int CARD_COUNT(long long n, long long min_count, long long max_count, std::string_view what,
               bool values_follow = true);
// "NAME n v1 ... vn" on one line: the numbers after the count are read
// first, then the count is checked (CARD_COUNT) against them and against
// min_count and max_count. A missing or unreadable count or value, or a
// value that is not finite, is fatal; so are values after the n-th.
std::vector<float> CARD_COUNTED_LIST(int min_count, int max_count, std::string_view what);
// A units word of the current card that must convert to `to`: fatal,
// naming the card and its line, when it does not.
void CARD_UNITS_CHECK(std::string_view from, std::string_view to);
// A file with an optional dataset path (see cards.cpp); a relative name lies
// in `directory`. A value holding more than the file and its path stops (see
// CARD_FILE_NAME_END).
void CARD_DATASET(std::string_view default_file, std::string_view directory,
                  std::string& file, std::string& path);
// The file or folder a card names, where the run finds or writes it: a
// relative name, bare or with folders, lies in the control file's folder
// (whatever folder the run is started from); an absolute one as written.
std::string card_file_path(std::string_view name);
// A card that names a file or folder and takes `used` tokens (its name
// counted): any value left after them stops the run, naming the card and its
// line: a name cut at a space not in quotes (DIAGNOSTIC_FILE my run.txt)
// would otherwise name another file without a word.
void CARD_FILE_NAME_END(std::size_t used);
// The one reading rule of every card that names a file or folder, at the top
// level (kind "") or in a block of that kind (CARD_BLOCK::kind): a table
// beside this service gives each such card and the values it takes after
// the name (a dataset card: a file and a path in it, or a path alone). A
// value more than those, or a dataset card whose file stands in two values
// ("my areas.h5": the first names no file, the second does), stops the run naming the card and its line, and shows the
// line with its name, and each value after it, in double quotes, as it runs.
// The card loop calls it for every card, CARD_BLOCK_HEARD for every block
// card. True when the card names a file or folder.
bool CARD_FILE_NAME_HEARD(std::string_view kind, std::string_view card);
// The current line of such a card as it runs, its name and each value after
// it whole (what the stop shows); "" when its values are whole or the card
// names no file.
std::string CARD_FILE_NAME_SHOWN(std::string_view kind, std::string_view card);
// A row of that table: the card (a "#" stands for a digit, a "?" for any
// character), the kind of block it stands in, the values it takes after the
// name, and whether it is a dataset card.
struct FILE_NAME_CARD {
  std::string_view kind, card;
  std::size_t after;
  bool dataset;
};
std::span<const FILE_NAME_CARD> file_name_cards();
// YYYY-MM-DD HH:MM:SS after the card name.
void CARD_DATETIME(int& year, int& month, int& day, int& hour, int& minute, int& second);

// ---- Blocks ----------------------------------------------------------------
// Every block of cards (BEGIN card ... end card) is read through one cursor,
// so that each of its cards is heard: a card the block does not read is
// warned with its line and counted at the end of the run like an unknown
// card of the top level, and a block not ended stops naming where it began.
struct CARD_BLOCK {
  std::string kind;                    // what the block is, for messages ("Boundary", "Structure")
  std::string begin_card;              // the card that opened it
  std::size_t begin_line = 0;          // its line, from 1
  std::vector<std::string> end_cards;  // the cards that end it (the first is named in messages)
  std::vector<std::string> stoppers;   // opening cards that may not stand inside it
  // The cards met so far and their lines (for the warning of a card given twice).
  mutable std::vector<std::pair<std::string, std::size_t>> seen;
};
// Opens a block at the current card line.
CARD_BLOCK card_block_start(std::string_view kind, std::string_view begin_card,
                            std::initializer_list<std::string_view> end_cards,
                            std::initializer_list<std::string_view> stoppers = {});
// Advances to the next card of the block and gives its name: false at the
// block's end card. Blank and comment lines are passed over. The end of the
// file, END_PARAMETERS or one of the block's stoppers before its end card
// stops the run, naming the block, the line it began on and what was met.
// Each card it gives is heard by CARD_BLOCK_HEARD first.
bool card_block_next(const CARD_BLOCK& b, std::string& card);
// The checks every block card passes, by the block's kind (one table for
// all blocks, beside this service): a card that takes a known number of
// values and holds more stops the run naming the card and its line (the
// values after them would be dropped without a word); in a block whose
// cards each stand once, a card given again is warned with both lines (the
// later holds where the block keeps one value). Readers of blocks that do
// not go through card_block_next call it for each card they meet.
void CARD_BLOCK_HEARD(const CARD_BLOCK& b, std::string_view card);
[[noreturn]] void card_block_unended(const CARD_BLOCK& b, std::string_view met);
// "  Block <BEGIN> begins at line n of <control file>".
std::string card_block_where(const CARD_BLOCK& b);

// The cards of the control file that no reader owned, top level and blocks
// alike, with their lines (from 1), for the end-of-run count. The card loop
// empties it when it starts.
struct CARD_UNKNOWN_RECORD {
  std::vector<std::pair<std::string, std::size_t>> cards;
};
inline CARD_UNKNOWN_RECORD cards_unknown;
// A card of the current line that no reader owns: warned with its line
// (it is ignored) and counted.
void CARD_UNKNOWN(std::string_view card);
// A card of the current line that block b does not read: warned with its
// line and the block's, and counted.
void CARD_BLOCK_UNKNOWN(const CARD_BLOCK& b, std::string_view card);
// A word value of card `card` (current line) that must be one of `words`:
// the word itself or an abbreviation of at least three of its letters
// ("REG" for "REGULAR"). Returns the index of the word in the list; any
// other word stops the run naming the card, its line and the words allowed.
std::size_t CARD_WORD_CHOICE(std::string_view card, std::string_view word,
                             std::initializer_list<std::string_view> words);
// The same for a list of words given as a vector.
std::size_t CARD_WORD_CHOICE(std::string_view card, std::string_view word,
                             const std::vector<std::string_view>& words);
// The values of the current card line after the first `used` tokens (the
// card name counted): any left stop the run, naming the card and its line
// (`what` says what the values were counted by).
void CARD_NO_MORE_VALUES(std::size_t used, std::string_view what);

}  // namespace vrx
