// Stand-ins for the sediment transport area (src/sediment), which replaces
// this file with its cards, set-up, summary and transport step.
#include "program/stubs.h"

namespace vrx {

void SED_DEFAULTS() { sed_params = SED_PARAMS{}; }
void SED_CARDS(std::string_view, bool& found) { found = false; }
void SED_INIT() {}
void SED_SUMMARY() {}
void SED_IMP() {}

}  // namespace vrx
