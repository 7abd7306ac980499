// The sediment card reader's table of scalar settings.
#pragma once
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

}  // namespace vrx
