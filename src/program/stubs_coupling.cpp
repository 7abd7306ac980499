// Stand-ins for the parts of the flow-wave coupling area (src/coupling) that
// are not built yet: roller, constant waves, steering start-up and the
// coupled step. The coupling area replaces this file.
#include "program/stubs.h"

namespace vrx {

void ROLLER_DEFAULTS() {}
void WAVE_CONST_DEFAULTS() {}
void ROLLER_CARDS(std::string_view, bool& found) { found = false; }
void WAVE_CONST_CARDS(std::string_view, bool& found) { found = false; }
void ROLLER_SUMMARY() {}
void STEERING_INIT() {}
void WAVE_EVAL() {}

}  // namespace vrx
