// Block readers of the sediment cards.
#pragma once

namespace vrx {

// What a run can hold: size classes and bed layers. Every cell carries a
// fraction per class and layer, so a count beyond these is a mistyped card.
constexpr int SED_MAX_SIZE_CLASSES = 100;
constexpr int SED_MAX_BED_LAYERS = 100;

// Reads one size-class block after its opening card: a new class record
// filled from the block's cards (10 card lines at most, comment and blank
// lines not counted), then all records sorted by characteristic diameter.
// A class with neither a diameter nor limits is fatal.
void SED_SIZECLASS_BLOCK();

// Grows the bed-layer records to BED_LAYERS_MAX_NUMBER (at least 1); the
// records held keep their contents.
void SED_BEDLAYER_ALLOC();
// Reads one bed-layer block after its opening card: the next layer, or the
// one its layer card names (30 card lines at most, comment and blank lines
// not counted). A layer given twice, a layer number below 1, a fraction
// list of the wrong length or summing to zero are fatal.
void SED_BEDLAYER_BLOCK();

}  // namespace vrx
