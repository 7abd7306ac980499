// The card side of the stand-ins for areas not built in this version.
//
// Each stand-in claims every card of its area, so that none of them is taken
// for an unknown card and passed over. A card on which the area would act
// (a forcing file, a structure, the area's on-switch) stops the run with a
// message that names the card and where it stands; a card that only tunes
// the area, or switches it off, changes nothing while the area is off, and
// the run goes on as the area itself would let it.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace vrx {

// True when card is one of names (exact, case-sensitive).
bool card_among(std::string_view card, std::initializer_list<std::string_view> names);

// A card that asked for an area that is not built: the card, and where it
// stands in the control file ("  Control file: <path>, line <n>").
struct STANDIN_CARD_AT {
  std::string card;
  std::string where;
};
// The current card and its line.
STANDIN_CARD_AT standin_card_here(std::string_view card);

// Stops the run: "<what> not built in this version.", the card, where it
// stands, and what to do about it.
[[noreturn]] void AREA_NOT_BUILT(std::string_view what, const STANDIN_CARD_AT& at,
                                 std::string_view remedy);

// Passes over the lines of a block whose begin card is the current line: up
// to its end card (one of end_cards), the end of the control file or
// max_lines lines (blank lines do not count), whichever comes first. The
// lines after a cut-off block go back to the card loop.
void STANDIN_BLOCK_SKIP(std::initializer_list<std::string_view> end_cards, int max_lines);

// The integer after the card name; a missing or unreadable value is fatal.
int standin_int_value();

}  // namespace vrx
