// The hooks through which the output area asks what this build computes.
#include "program/stubs.h"

#include "base/diag.h"

namespace vrx {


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
