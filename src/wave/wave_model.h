// The spectral wave model's entry: reads the simulation file of the steering
// data and computes the wave field for every input spectrum.
#pragma once

namespace vrx {

void WAVE_MODEL();

}  // namespace vrx
