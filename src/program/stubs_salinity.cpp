// Stand-ins for the salinity transport area (src/salinity), which replaces
// this file with its cards, set-up, summary and transport step.
#include "program/stubs.h"

namespace vrx {

void SAL_DEFAULTS() { salinity = SALINITY_DATA{}; }
void SAL_CARDS(std::string_view, bool& found) { found = false; }
void SAL_INIT() {}
void SAL_SUMMARY() {}
void SAL_IMP() {}

}  // namespace vrx
