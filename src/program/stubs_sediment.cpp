// Stand-ins for the sediment transport area (src/sediment), which replaces
// this file with its cards, set-up, summary and transport step.
//
// The scalar settings and the two blocks are read by the sediment area. The
// stand-in claims the remaining cards of the area (size-class lists, bed
// layers and bed composition outside the blocks, percentile datasets): they only
// describe the sediment and the bed, and with transport off they change
// nothing, so the run goes on. Sediment transport acts only when
// CALC_SEDIMENT_TRANSPORT is ON: then the set-up stops, naming that card,
// instead of running the flow alone. The single grain size is read also
// with transport off, for the bedform roughness of the friction.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/cards.h"
#include "base/diag.h"
#include "program/standin_cards.h"
#include "program/stubs.h"
#include "sediment/sed_blocks.h"
#include "sediment/sed_cards.h"

namespace vrx {

namespace {

STANDIN_CARD_AT sed_switch_card;  // the card that switched transport on

// The cards of size classes, bed layers and bed composition, which only
// describe the sediment and the bed.
bool sed_class_layer_card(std::string_view card) {
  return card_among(card, {
      "SEDIMENT_FALL_VELOCITY",
      "SEDIMENT_FALL_VELOCITIES", "SEDIMENT_FALL_VELOCITY_FORMULA", "SEDIMENT_FALL_VEL_FORM",
      "FALL_VELOCITY_FORMULA", "SEDIMENT_SIZE_CLASS_NUMBER", "MULTIPLE_GRAIN_SIZES",
      "SEDIMENT_SIZE_CLASS_DIAMETERS", "SEDIMENT_SIZE_CLASS_LIMITS", "SEDIMENT_SIZE_CLASS_FRACTIONS",
      "BED_COMPOSITION_INPUT", "BED_FRACTIONAL_COMPOSITION_DATASET", "SEDIMENT_STANDARD_DEVIATION",
      "BED_LAYER_THICKNESS_INPUT", "BED_LAYER_THICKNESS_DATASET", "BED_LAYERS_MAX_NUMBER",
      "BED_LAYER_MAX_NUMBER", "BED_LAYERS_NUMBER", "BED_LAYERS_CONSTANT_THICKNESS",
      "BED_LAYER_CONSTANT_THICKNESS", "BED_LAYERS_THICKNESS_CONSTANT", "BED_LAYER_THICKNESS_CONSTANT",
      "BED_LAYERS_THICKNESS", "BED_LAYER_THICKNESSES", "BED_LAYER_THICKNESS",
      "BED_LAYER_THICKNESS_LIST", "CUSTOM_DATASET"});
}

// A grain-size percentile dataset card: "D50_DATASET" and the like, the
// percentile in the second and third characters.
bool sed_percentile_card(std::string_view card) {
  return card.size() >= 11 && card.substr(3, 8) == "_DATASET" &&
         std::isdigit(static_cast<unsigned char>(card[1])) &&
         std::isdigit(static_cast<unsigned char>(card[2]));
}

}  // namespace

void SED_CARDS(std::string_view card, bool& found) {
  found = true;
  if (SED_SETTING_CARD(card)) {
    if (card == "CALC_SEDIMENT_TRANSPORT") sed_switch_card = standin_card_here(card);
  } else if (card_among(card, {"CONSTANT_GRAIN_SIZE", "SEDIMENT_GRAIN_SIZE", "TRANSPORT_GRAIN_SIZE"})) {
    float d = 0.0f;
    int st = 0;
    CARD_VALUE_UNITS("mm", "mm", d, st);
    fric_sed.constant_grain_size = d;
  } else if (card == "SEDIMENT_SIZE_CLASS_BEGIN") {
    SED_SIZECLASS_BLOCK();
  } else if (card == "BED_LAYER_BEGIN") {
    SED_BEDLAYER_BLOCK();
  } else if (!sed_class_layer_card(card) && !sed_percentile_card(card)) {
    found = false;
  }
}

// Called only when transport is on.
void SED_INIT() {
  AREA_NOT_BUILT("Sediment transport is", sed_switch_card,
                 "  Set CALC_SEDIMENT_TRANSPORT OFF to run the flow model without it.");
}
void SED_SUMMARY() {}

void SED_IMP() {}

}  // namespace vrx
