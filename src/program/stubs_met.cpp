// Stand-ins for the wind and atmospheric-pressure area (src/met), which
// replaces this file with its cards, forcing and summary.
#include "program/stubs.h"

namespace vrx {

void WIND_DEFAULTS() {}
void WIND_CARDS(std::string_view, bool& found) { found = false; }
void WIND_INIT() {}
void WIND_SUMMARY() {}

}  // namespace vrx
