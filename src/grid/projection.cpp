// Projection records: defaults and the two projection blocks of a control
// file.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "grid/projection.h"
#include "base/cards.h"
#include "base/diag.h"
#include "base/tokens.h"

namespace vrx {

// Fills a projection record with starting values and then overwrites single fields from the lines
// of a control file's horizontal or vertical block. Both block readers run the same loop: a shared
// helper fetches the next card with its first value, the card is matched against its accepted
// spellings, and names are turned into their index in a fixed table. The control file's read
// position is shared state, so a reader must be called while the block's opening card is the
// current line, and it leaves the position at the closing card. A field whose card is absent keeps
// what the caller put there, so defaults have to be set before a block is read. A bad value stops
// the run before it is stored.
void PROJ_DEFAULT(PROJECTION_TYPE& proj) {
  proj.datum = PROJ_LOCAL_DATUM;
  proj.system = PROJ_LOCAL_SYSTEM;
  proj.units = PROJ_METERS;
  proj.vdatum = 9;
  proj.vunits = PROJ_V_METERS;
  proj.voffset = 0.0f;
}

// The same number goes into the table indices and the offset: -1 gives indices that name no table
// entry and an offset of -1.0. The zone keeps what it held.
void PROJ_SET_ALL(int value, PROJECTION_TYPE& proj) {
  proj.datum = value;
  proj.system = value;
  proj.units = value;
  proj.vdatum = value;
  proj.vunits = value;
  proj.voffset = static_cast<float>(value);
}

namespace {

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (name == n) return true;
  return false;
}

// Index of name in a table (exact, case-sensitive), or -1.
template <std::size_t N>
int table_index(const std::array<std::string_view, N>& table, std::string_view name,
                std::size_t first = 0) {
  // The index returned counts from the start of the table even when the search begins later: with
  // `first` = 1, a match on the second entry gives 1, and a name found only in entry 0 gives -1.
  for (std::size_t i = first; i < N; ++i)
    if (table[i] == name) return static_cast<int>(i);
  return -1;
}

// One line of a block: its card name and first value ("" when absent).
struct BlockLine {
  std::string card, value;
};

// Reads the next line of a block that holds a card; false at the end of the
// control file. Blank and comment lines are passed over.
bool next_block_line(BlockLine& bl) {
  std::string line;
  while (control_next_line(line)) {
    const std::vector<std::string> tok = tokenize(line);
    if (tok.empty()) continue;
    bl.card = tok[0];
    // Cleared when the card stands alone, because the caller reuses one BlockLine and the value of
    // the line before would otherwise pass for this card's. Tokens after the second are dropped.
    bl.value = tok.size() > 1 ? tok[1] : std::string();
    return true;
  }
  return false;
}

[[noreturn]] void block_not_closed(std::string_view kind, std::string_view end_card,
                                   std::size_t open_line) {
  DIAG_ERROR(std::string(kind) + " projection block without its closing card " +
                 std::string(end_card),
             "  Control file: " + control.path + ", block opened at line " +
                 std::to_string(open_line));
}

}  // namespace

void PROJ_HORIZ_BLOCK(PROJECTION_TYPE& proj) {
  // Taken before the loop reads on, so that an unclosed block is reported at its opening line.
  const std::size_t open_line = card_line_number();
  const CARD_BLOCK b = card_block_start("Horizontal projection", card_name_of(card_line()), {"HORIZONTAL_PROJECTION_END"});
  BlockLine bl;
  for (;;) {
    // Tested ahead of the card names, so nothing below sees a line that was not read.
    if (!next_block_line(bl) || is_end_card(bl.card))
      block_not_closed("Horizontal", "HORIZONTAL_PROJECTION_END", open_line);
    const std::string& v = bl.value;
    if (!is_one_of(bl.card, {"HORIZONTAL_PROJECTION_END", "HORIZ_PROJ_END", "END"})) CARD_BLOCK_HEARD(b, bl.card);
    if (is_one_of(bl.card, {"COORDINATE_DATUM", "HORIZONTAL_DATUM", "DATUM"})) {
      // Five characters name the datum, so that realisations such as
      // NAD83_HARN count as NAD83.
      const int i = v.size() >= 5 ? table_index(PROJ_DATUM_NAMES, std::string_view(v).substr(0, 5)) : -1;
      // A value shorter than five characters skips the lookup and fails here like an unknown name.
      if (i < 0) DIAG_ERROR("Invalid Input Horizontal Coordinate Datum:", v, card_where());
      proj.datum = i;
    } else if (is_one_of(bl.card, {"COORDINATE_SYSTEM", "COORD_SYSTEM", "SYSTEM",
                                   "HORIZONTAL_COORDINATE_SYSTEM"})) {
      const int i = table_index(PROJ_SYSTEM_NAMES, v);
      if (i < 0) DIAG_ERROR("Invalid Input Horizontal Coordinate System:", v, card_where());
      proj.system = i;
    } else if (is_one_of(bl.card, {"COORDINATE_ZONE", "ZONE"})) {
      int zone = 0;
      if (!parse_int(v, zone)) DIAG_ERROR("Invalid Input Horizontal Coordinate Zone:", v, card_where());
      proj.zone = zone;
    } else if (is_one_of(bl.card, {"COORDINATE_UNITS", "HORIZONTAL_UNITS", "UNITS"})) {
      const int i = table_index(PROJ_UNIT_NAMES, v);
      if (i < 0) DIAG_ERROR("Invalid Input Horizontal Coordinate Units:", v, card_where());
      proj.units = i;
    } else if (is_one_of(bl.card, {"HORIZONTAL_PROJECTION_END", "HORIZ_PROJ_END", "END"})) {
      break;
    } else if (is_one_of(bl.card, {"HORIZONTAL_PROJECTION_BEGIN", "HORIZ_PROJ_BEGIN"})) {
      // No nesting depth is kept, so an inner block's closing card would end the outer block
      // early.
      DIAG_ERROR("Found a horizontal projection block within another",
                 "  horizontal projection block", card_where());
    } else {
      CARD_BLOCK_UNKNOWN(b, bl.card);
    }
  }
  // Checked only after the loop because the system and zone cards may come in either order. Zone 0
  // counts as not given.
  if (proj.system == PROJ_STATE_PLANE && proj.zone == 0)
    DIAG_ERROR("Invalid horizontal projection specified",
               "  Zone must be specified for State Plane Coordinate System", card_where());
}

// DATUM and UNITS are also horizontal cards; here they set the vertical fields, so which reader is
// running decides their meaning.
void PROJ_VERT_BLOCK(PROJECTION_TYPE& proj) {
  const std::size_t open_line = card_line_number();
  const CARD_BLOCK b = card_block_start("Vertical projection", card_name_of(card_line()), {"VERTICAL_PROJECTION_END"});
  BlockLine bl;
  for (;;) {
    if (!next_block_line(bl) || is_end_card(bl.card))
      block_not_closed("Vertical", "VERTICAL_PROJECTION_END", open_line);
    const std::string& v = bl.value;
    if (!is_one_of(bl.card, {"VERTICAL_PROJECTION_END", "VERT_PROJ_END", "END"})) CARD_BLOCK_HEARD(b, bl.card);
    if (is_one_of(bl.card, {"DATUM", "VERTICAL_DATUM"})) {
      // The whole name must match, unlike the horizontal datum, where a suffix after five
      // characters is ignored.
      const int i = table_index(PROJ_VDATUM_NAMES, v);
      if (i < 0) DIAG_ERROR("Invalid Input Vertical Coordinate Datum:", v, card_where());
      proj.vdatum = i;
    } else if (is_one_of(bl.card, {"UNITS", "VERTICAL_UNITS"})) {
      // The search starts at entry 1, so the name in entry 0 is refused as input.
      const int i = table_index(PROJ_VUNIT_NAMES, v, 1);
      if (i < 0) DIAG_ERROR("Invalid Input Vertical Coordinate Units:", v, card_where());
      proj.vunits = i;
    } else if (is_one_of(bl.card, {"OFFSET", "VERTICAL_OFFSET"})) {
      float off = 0.0f;
      if (!parse_float(v, off)) DIAG_ERROR("Invalid Input Vertical Coordinate Offset:", v, card_where());
      proj.voffset = off;
    } else if (is_one_of(bl.card, {"VERTICAL_PROJECTION_END", "VERT_PROJ_END", "END"})) {
      break;
    } else if (is_one_of(bl.card, {"VERTICAL_PROJECTION_BEGIN", "VERT_PROJ_BEGIN"})) {
      DIAG_ERROR("Found a vertical projection block within another",
                 "  vertical projection block", card_where());
    } else {
      CARD_BLOCK_UNKNOWN(b, bl.card);
    }
  }
}

}  // namespace vrx
