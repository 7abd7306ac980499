// Stand-ins for the statistics and the point outputs (observation cells and
// save points) of the output area, and the hooks through which the output
// area asks what this build computes.
#include "program/stubs.h"

#include "base/diag.h"

namespace vrx {

void STAT_DEFAULTS() {}
void STAT_CARDS(std::string_view, bool& found) { found = false; }
void STAT_INIT() {}
void STAT_SUMMARY() {}
void STAT_UPDATE() {}

namespace {
// The sediment, salinity, wave, wind and bed writers are not built: their
// groups stay off.
bool group_served(int) { return false; }
}  // namespace

void OUT_HOOKS_INSTALL() {
  out_hooks = OUT_HOOKS{};
  out_hooks.group_served = group_served;
}

}  // namespace vrx
