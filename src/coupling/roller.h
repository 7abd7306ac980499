// The surface roller: settings, its arrays on the wave grid and its routines.
// The roller carries the energy of breaking wave fronts across the wave grid
// after every inline wave run and returns an extra stress and dissipation.
#pragma once
#include <string_view>

#include "base/arrays.h"

namespace vrx {

struct ROLLER_DATA {
  bool roller_on = false;          // roller model on
  int roller_scheme = 1;           // 1 UPWIND1, 2 LAX, 3 UPWIND2
  float roller_diss_coef = 0.1f;   // roller dissipation coefficient
  float roller_efficiency = 1.0f;  // fraction of the wave dissipation feeding the roller
  float roller_tol = 0.001f;       // convergence tolerance of the solver's iteration
  float roller_courant = 0.5f;     // Courant number of the pseudo-time step, 0.01 to 1
  // Spans on the wave grid (exist whenever the roller set-up has run).
  Array1<float> roller_dxc, roller_dyc, roller_dxf, roller_dyf;
  // Fields on the wave grid (WAVE_NX x WAVE_NY, x fastest; only with the
  // roller on). They keep their values from one wave run to the next.
  Array2<float> roller_energy, roller_diss, roller_strx, roller_stry;
};
inline ROLLER_DATA roller_data;

// Defaults, control-file cards and settings summary of the roller.
void ROLLER_DEFAULTS();
void ROLLER_CARDS(std::string_view card, bool& found);
void ROLLER_SUMMARY();

}  // namespace vrx
