// The coupling's own arrays on the wave grid: its geometry, the fields sent
// to the wave model and received from it, and the flow-to-wave stencil.
// Wave-grid fields are (WAVE_NX, WAVE_NY), i fastest.
#pragma once
#include "base/arrays.h"

namespace vrx {

struct STEERING_WAVE_ARRAYS {
  // Column widths, row heights and the cell centres along the grid's own
  // axes from its origin (released once the coefficients exist).
  Array1<float> wg_dx, wg_dy, wg_xc, wg_yc;
  // Received from the wave model.
  Array2<float> wg_strx, wg_stry, wg_hgt, wg_per, wg_dirx, wg_diry, wg_brk, wg_diss;
  // Sent to the wave model: still-water depth, total depth, level, current.
  Array2<float> wg_dep, wg_h, wg_eta, wg_u, wg_v;
  Array2<float> wg_dep0;  // the wave model's still-water depth at start-up
  // Flow-to-wave stencil, (NMAXNODES+1, WAVE_NX*WAVE_NY) and
  // (NMAXNODES, WAVE_NX*WAVE_NY), point i + WAVE_NX (j-1): the kind, the
  // flow cells and their weights (see interp/grid_transfer.h).
  Array2<int> flwav_idx;
  Array2<float> flwav_w;
  // All ones: every wave cell may serve the wave-to-flow transfer.
  Array2<int> wg_mask;
};
inline STEERING_WAVE_ARRAYS steering_wave;

// Distance between the centres of each wave cell's two neighbours along
// each axis (at the first and last cell, the distance to the one
// neighbour); kept for the run, when the cell centres are released.
struct WAVE_GRID_SPANS {
  Array1<float> dx, dy;
};
inline WAVE_GRID_SPANS wave_spans;

}  // namespace vrx
