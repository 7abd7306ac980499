// Services of the neighbouring areas that the flow set-up, the time loop and
// the solver-failure report call, declared here until each area provides
// them itself. Each area's stand-ins live in src/program/stubs_<area>.cpp
// (doing nothing, or as little as a flow run needs to go through its
// motions); an area plugs in by providing these functions and data, deleting
// its stub file and moving its part of this header into its own header.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/bound_eval.h"
#include "boundary/boundary.h"
#include "coupling/coupling.h"
#include "discretisation/discretisation.h"
#include "grid/grid.h"
#include "interp/interp.h"
#include "met/met.h"
#include "base/arrays.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "output/hotstart.h"
#include "output/output.h"
#include "output/stats.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_init.h"
#include "sediment/sediment.h"
#include "salinity/salinity.h"
#include "structures/structures.h"

#include "coupling/roller.h"

namespace vrx {

// ---- hydrodynamics (src/flow) -------------------------------------------------
// The flow area (flow/flow.h, flow/friction.h, flow/flow_imp.h) owns the
// flow settings, clock and state, friction, wet/dry, eddy viscosity and the
// implicit step.
// Fills the flow area's hooks with the services of the areas above it (or
// their stand-ins).
void FLOW_HOOKS_INSTALL();

// ---- hydraulic structures (src/structures) ----------------------------------
// The structures area (structures/structures.h) owns the structure set and
// the vegetation drag.

// ---- output, statistics and hot start (src/output) ---------------------------
// The output area (output/output.h, output/hotstart.h) owns the output cards
// and XMDF solution files, point outputs, statistics, the hot-start file and
// the initial condition.
// Fills the output area's hooks with what this build computes.
void OUT_HOOKS_INSTALL();
// The run has a wave coupling whose state a hot-start file carries (inline
// waves or wave datasets), and that state as raw arrays of the file.
bool coupling_carries_state();
std::vector<OUT_RAW_ARRAY> coupling_raw(const std::vector<STEERING_RAW>& list);

// ---- flow-wave coupling and surface roller (src/coupling) --------------------
// The coupling (coupling/coupling.h, coupling/roller.h) owns the wave forcing,
// constant waves, the steering start-up and the roller's settings.

// ---- wind and atmospheric pressure: src/met (met/met.h) ----------------------

// ---- sediment transport: src/sediment (sediment/sediment.h) ----------------


}  // namespace vrx
