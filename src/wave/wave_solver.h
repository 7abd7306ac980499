// The spectral solver's entry points that the wave driver calls for every
// spectrum and view pass, in this order, on the data set of wave_grid_data.h:
//   WAVE_BOUNDARY_SPECTRUM   lays the incident table on the seaward rows
//   WAVE_SPECTRUM_SOLVE      marches the wave-action balance over the columns
//   WAVE_RADSTRESS_FORCE     the wave force from the radiation stresses (irs > 0)
#pragma once

namespace vrx {

void WAVE_BOUNDARY_SPECTRUM();
// iopen: the leading columns of open deep water, read only.
void WAVE_SPECTRUM_SOLVE(int& iopen);
void WAVE_RADSTRESS_FORCE();

}  // namespace vrx
