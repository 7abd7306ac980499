#include "run/driver/flow_run.h"

#include "run/diag.h"

namespace vrx {

// Placeholder until the flow run driver lands.
void FLOW_RUN() { DIAG_MESSAGE("Flow run driver not built yet."); }
void RUN_START_REPORT() {}
void RUN_END_REPORT() {}

}  // namespace vrx
