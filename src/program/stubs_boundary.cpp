// Stand-ins for the boundary-condition area (src/boundary), which replaces
// this file with its boundary cards, records, evaluation and summary.
#include "program/stubs.h"

namespace vrx {

void BOUND_DEFAULTS() {}
void BOUND_CARDS(std::string_view, bool& found) { found = false; }
void BOUND_INIT() {}
void BOUND_SUMMARY() {}

}  // namespace vrx
