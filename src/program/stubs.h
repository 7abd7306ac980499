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

namespace vrx {

// ---- hydrodynamics (src/flow) -------------------------------------------------
// The flow area (flow/flow.h, flow/friction.h, flow/flow_imp.h) owns the
// flow settings, clock and state, friction, wet/dry, eddy viscosity and the
// implicit step.
// Fills the flow area's hooks with the services of the areas above it (or
// their stand-ins).
void FLOW_HOOKS_INSTALL();

// ---- hydraulic structures (src/structures) ----------------------------------
void STRUCT_DEFAULTS();
void STRUCT_CARDS(std::string_view card, bool& found);
void STRUCT_INIT();
void STRUCT_SUMMARY();

// ---- output, statistics and hot start (src/output) ---------------------------
// The output area (output/output.h, output/hotstart.h) owns the output cards
// and XMDF solution files, point outputs, statistics, the hot-start file and
// the initial condition.
// Fills the output area's hooks with what this build computes.
void OUT_HOOKS_INSTALL();

// ---- flow-wave coupling and surface roller (src/coupling) --------------------
struct WAVE_FORCING {
  Array1<float> Whgt, Wper, Wlen, wavestrx, wavestry, wunitx, wunity, Worb, Worbrep;
  Array1<float> wdiss, wbrk;  // wave-breaking dissipation and breaking index
  Array1<float> Wang;         // wave direction, radians
  Array1<float> roller;       // roller field of the surface roller
};
inline WAVE_FORCING wave_forcing;

// The surface roller's stresses and dissipation, carried from the wave grid
// to the flow cells (extent NCELLS_D; -999 where the wave grid gives none).
struct ROLLER_FLOW_FIELDS {
  Array1<float> rollstrx, rollstry, rolldiss;
};
inline ROLLER_FLOW_FIELDS roller_flow;

void ROLLER_DEFAULTS();
void WAVE_CONST_DEFAULTS();
void ROLLER_CARDS(std::string_view card, bool& found);
void WAVE_CONST_CARDS(std::string_view card, bool& found);
void ROLLER_SUMMARY();
void STEERING_INIT();
void WAVE_EVAL();

// ---- wind and atmospheric pressure: src/met (met/met.h) ----------------------

// ---- sediment transport (src/sediment) ----------------------------------------
// The sediment area (sediment/sed_data.h, sediment/sed_drivers.h) owns the
// data sets, the defaults and the formula library; its cards, set-up,
// summary and step are still stand-ins.
void SED_CARDS(std::string_view card, bool& found);
void SED_INIT();
void SED_SUMMARY();
void SED_IMP();

// ---- salinity (src/salinity) ---------------------------------------------------
struct SALINITY_DATA {
  bool saltrans = false;  // salinity on
  Array1<float> sal;      // salinity of the cells, ppt (extent NCELLS_D)
};
inline SALINITY_DATA salinity;

void SAL_DEFAULTS();
void SAL_CARDS(std::string_view card, bool& found);
void SAL_INIT();
void SAL_SUMMARY();
void SAL_IMP();

}  // namespace vrx
