// Stand-ins for the surface roller (src/coupling), which is not built yet.
#include "coupling/roller.h"

namespace vrx {

void ROLLER_DEFAULTS() {}
void ROLLER_CARDS(std::string_view, bool& found) { found = false; }
void ROLLER_SUMMARY() {}

}  // namespace vrx
