// The sediment card reader's table of scalar settings.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// Applies a card that sets one of the sediment model's scalar settings (the
// transport model, scale factors, adaptation, avalanching, hiding, mixing
// layer, inflow, cohesive values, cell strings and the like) from the
// current card line; false when the name is not one of them.
bool SED_SETTING_CARD(std::string_view card);
// Every card name of the settings table, in table order.
std::vector<std::string> sed_setting_card_names();

// Applies a card that gives the grain sizes outside the blocks (single
// grain size, fall velocities, class count and lists, percentile datasets)
// or the layering of a bed of several classes; false when it is none.
bool SED_CLASS_CARD(std::string_view card);
// A percentile-dataset card name: "D50_DATASET" and the like.
bool sed_percentile_card(std::string_view card);
// Makes the size-class records hold exactly nsed records (new ones unset).
void SED_SIZECLASS_ALLOC();
// Stops at the current card: its bed-composition word is none of the
// methods (the accepted words are listed).
[[noreturn]] void sed_unknown_composition(const std::string& word);
// Class fractions of a bed layer are taken as shares of their sum: a sum
// other than 1 (a list in percent, a typing slip) is told at its card.
void sed_fractions_sum_warning(double sum, int layer);

// 1-based code of the name in `names` that a card's word gives; 0 when it
// gives none. A word gives a name when it is the name, or the name written
// with "-" for "_" or without them (VAN-RIJN, VANRIJN), or its leading part
// of at least `n` characters (VA for VAN_RIJN), or a name the formula also
// goes by (LUND-CIRP for LUND-TOVA, SOULSBY-VAN_RIJN for SOULSBY). A word
// that merely begins like a name (SOULSBYX, WATER) gives none.
int sed_name_code(std::string_view word, std::span<const char* const> names, std::size_t n);

}  // namespace vrx
