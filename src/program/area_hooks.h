// The hooks through which lower areas reach the areas above them, all filled
// here: the grid's (dataset reader, flow clock), the flow set-up's and the
// flow step's (boundaries, structures, wind, waves, sediment, salinity), the
// boundaries', the sediment's, the salinity's and the output area's. Each
// area checks at its set-up that the hooks it needs are filled.
#pragma once

namespace vrx {

// Fills every hook table. Called once, before the flow set-up reads cards.
void AREA_HOOKS_INSTALL();

// The output area's table alone (part of AREA_HOOKS_INSTALL): for a caller
// that uses the output area without a flow run.
void OUT_HOOKS_INSTALL();

}  // namespace vrx
