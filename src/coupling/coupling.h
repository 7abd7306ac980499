// The flow-wave coupling's services to the run: constant-wave cards, the
// start-up of the wave forcing, the coupled step and the wave fields that the
// flow model reads.
#pragma once
#include <string_view>

#include "coupling/steering.h"
#include "coupling/wave_forcing.h"
#include "flow/flow.h"

namespace vrx {

void WAVE_CONST_DEFAULTS();
// Card-chain reader of the three constant-wave cards (nine names).
void WAVE_CONST_CARDS(std::string_view card, bool& found);
// Prints the constant-wave settings (screen and diagnostic file).
void WAVE_CONST_SUMMARY();
// Constant-wave fields on the flow cells: run mode 5, every WAVE_FORCING
// array over NCELLS_D, the direction in the flow grid's axes, then
// WAVE_CONST_ORBITAL.
void WAVE_CONST_FIELDS();
// Wave length and near-bed orbital velocities of the constant wave at every
// active cell from the flow state's depth and current.
void WAVE_CONST_ORBITAL();

// Brings the wave forcing into its first state once per run, after the
// initial condition or hot start has been read.
void STEERING_INIT();
// The coupled step at every flow time step of a run with waves.
void WAVE_EVAL();

// Interpolation coefficients between the grids, read from their cache when
// it was made for the same grids and distance, else built and saved. They
// need the wave grid in STEERING_DATA and steering_wave (wg_dx, wg_dy,
// wg_xc, wg_yc) and the flow grid's geometry. A missing extrapolation
// distance gets its default first.
void STEERING_INTPCOEF_FLWAV();
void STEERING_INTPCOEF_WAVFL();

// Every WAVE_FORCING array sized NCELLS_D (new ones zero).
void WAVE_FORCING_ALLOC();
// The coupling's view of the wave forcing for the flow model.
FLOW_WAVE_FIELDS coupling_wave_fields();

}  // namespace vrx
