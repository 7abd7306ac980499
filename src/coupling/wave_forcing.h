// The wave forcing of the flow model on the flow cells, and the surface
// roller's fields there.
#pragma once
#include "base/arrays.h"

namespace vrx {

// Every array has extent NCELLS_D once the coupling has started (run modes 3
// to 5); outside those runs they are empty.
struct WAVE_FORCING {
  Array1<float> Whgt, Wper, Wlen, wavestrx, wavestry, wunitx, wunity, Worb, Worbrep;
  Array1<float> wdiss, wbrk;  // wave-breaking dissipation and breaking index
  Array1<float> Wang;         // wave direction in the flow grid's axes, radians
  Array1<float> roller;       // roller field of the surface roller
  // The eight blended fields at the next and at the last wave run (or
  // dataset time); the plain fields are blended from them in time.
  Array1<float> Whgt_next, Wper_next, wdiss_next, wbrk_next, wavestrx_next, wavestry_next,
      wunitx_next, wunity_next;
  Array1<float> Whgt_last, Wper_last, wdiss_last, wbrk_last, wavestrx_last, wavestry_last,
      wunitx_last, wunity_last;
  Array1<float> Wwet;         // 1 where a cell has been wet since the last wave run
  Array1<float> ucur, vcur;   // current sent to the wave model (flow less wave flux)
  // Wave-to-flow stencil: lattice cell (i, j) of each flow cell, negative
  // for a cell outside the wave grid, (2, NCELLS_D); its four weights
  // (4, NCELLS_D).
  Array2<int> wavfl_ij;
  Array2<float> wavfl_w;
};
inline WAVE_FORCING wave_forcing;

// The surface roller's stresses and dissipation, carried from the wave grid
// to the flow cells (extent NCELLS_D; -999 where the wave grid gives none).
struct ROLLER_FLOW_FIELDS {
  Array1<float> rollstrx, rollstry, rolldiss;
};
inline ROLLER_FLOW_FIELDS roller_flow;

}  // namespace vrx
