// Stand-ins for the parts of the flow-wave coupling area (src/coupling) that
// are not built yet: roller, constant waves, steering start-up and the
// coupled step. The coupling area replaces this file.
#include "coupling/steering.h"
#include "base/diag.h"
#include "program/stubs.h"

namespace vrx {

void ROLLER_DEFAULTS() {}
void WAVE_CONST_DEFAULTS() {}
void ROLLER_CARDS(std::string_view, bool& found) { found = false; }
void WAVE_CONST_CARDS(std::string_view, bool& found) { found = false; }
void ROLLER_SUMMARY() {}
namespace {
[[noreturn]] void coupling_not_built() {
  DIAG_ERROR("The flow-wave coupling is not built in this version.",
             "  This control file asks for waves (a wave simulation file, a steering",
             "  interval or wave datasets); remove those cards to run the flow model alone.");
}
}  // namespace

// A run with waves stops here: it must never go on as a flow-only run.
void STEERING_INIT() {
  if (steering.wave_present) coupling_not_built();
}
void WAVE_EVAL() {
  if (steering.wave_present) coupling_not_built();
}

}  // namespace vrx
