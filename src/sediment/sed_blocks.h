// Block readers of the sediment cards.
#pragma once

namespace vrx {

// Reads one size-class block after its opening card: a new class record
// filled from the block's cards (10 card lines at most, comment and blank
// lines not counted), then all records sorted by characteristic diameter.
// A class with neither a diameter nor limits is fatal.
void SED_SIZECLASS_BLOCK();

}  // namespace vrx
