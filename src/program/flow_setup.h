// The flow set-up: input version, defaults, card loop, grid, initialisation,
// settings summaries, start values and the first flow quantities.
#pragma once

namespace vrx {

// The whole set-up, in its fixed order; run once by FLOW_RUN.
void FLOW_SETUP();

// Its steps, on the control file in memory (base/cards.h `control`):
// the value of the VRX_VERSION card into the input version (0 without one);
void FLOW_READ_INPUT_VERSION();
// every card up to END_PARAMETERS offered to the card chain; a card that no
// reader owns is reported by its name followed by " not found";
void FLOW_CARD_LOOP();
// the first flow quantities once the start values are in place (wet and dry
// cells, previous wet flags, water elevation, bed slopes and face bed
// elevations, gradients, face fluxes, friction and eddy viscosity).
void FLOW_FIRST_QUANTITIES();

}  // namespace vrx
