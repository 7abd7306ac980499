#include "program/area_hooks.h"

#include "grid/grid_inputs.h"
#include "program/stubs.h"
#include "readers/readers.h"

namespace vrx {

namespace {
void flow_clock_now(float& hours, float& ramp) {
  hours = flow_clock.TIME_HOURS;
  ramp = flow_clock.RAMP_FACTOR;
}
}  // namespace

void AREA_HOOKS_SET() {
  grid_hooks.dataset_scal_step_read = DATASET_XMDF_SCAL_STEP_READ;
  grid_hooks.flow_clock = flow_clock_now;
}

}  // namespace vrx
