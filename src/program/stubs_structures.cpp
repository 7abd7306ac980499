// Stand-ins for the hydraulic-structures area (src/structures), which
// replaces this file with its structure cards, set-up and summary.
#include "program/stubs.h"

namespace vrx {

void STRUCT_DEFAULTS() {}
void STRUCT_CARDS(std::string_view, bool& found) { found = false; }
void STRUCT_INIT() {}
void STRUCT_SUMMARY() {}

}  // namespace vrx
