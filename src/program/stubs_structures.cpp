// Stand-ins for the hydraulic-structures area (src/structures), which
// replaces this file with its structure cards, set-up and summary.
//
// The stand-in claims every structure card. A card or block that places
// structures on the grid stops the run: the flow would otherwise pass
// through gates, weirs, culverts and mounds as if they were not there. A
// one-line card with a count of 0 places none and is passed over, as is an
// operation schedule while no tide gate exists.
#include "base/cards.h"
#include "base/diag.h"
#include "program/standin_cards.h"
#include "program/stubs.h"

namespace vrx {

void STRUCT_DEFAULTS() {}

void STRUCT_CARDS(std::string_view card, bool& found) {
  found = true;
  if (card_among(card, {"TIDE_GATE", "WEIR", "CULVERT", "RUBBLE_MOUND"})) {
    if (standin_int_value() <= 0) return;  // no structures of this kind
  } else if (card == "TIDE_GATE_OPERATION_SCHEDULE") {
    return;  // schedules of the tide gates defined so far: none
  } else if (!card_among(card, {"TIDE_GATE_BEGIN", "WEIR_BEGIN", "CULVERT_BEGIN",
                                "RUBBLE_MOUND_BEGIN"})) {
    found = false;
    return;
  }
  AREA_NOT_BUILT("Hydraulic structures are", standin_card_here(card),
                 "  Remove the structure cards to run the flow model without them.");
}

void STRUCT_INIT() {}
void STRUCT_SUMMARY() {}

}  // namespace vrx
