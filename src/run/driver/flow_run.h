// The flow run driver: set-up, start report, time loop and end of the run.
#pragma once

namespace vrx {

void FLOW_RUN();
// Start block (date and time of the start) and end-of-run report.
void RUN_START_REPORT();
void RUN_END_REPORT();

}  // namespace vrx
