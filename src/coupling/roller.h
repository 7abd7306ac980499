// The surface roller: settings, its arrays on the wave grid and its routines.
// The roller carries the energy of breaking wave fronts across the wave grid
// after every inline wave run and returns an extra stress and dissipation.
//
// Life in a run: ROLLER_DEFAULTS, ROLLER_CARDS and ROLLER_SUMMARY in the flow
// set-up (card chain); ROLLER_RUN_MODE_CHECK at the coupling start-up (the
// roller needs inline wave runs); in run mode 3 ROLLER_INIT once after the
// first wave run and the coefficient caches; then ROL_SOLVE inside every
// GETWAVE while the roller is on. The roller's share of the wave mass flux
// is switched by flow_settings.ROLLER_MASS_FLUX (a hydrodynamics card);
// ROLLER_INIT clears it when the roller is off.
//
// The solver marches the steady balance of E (twice the roller energy per
// unit area) in pseudo-time,
//   dE/ds + d(cx E)/dx + d(cy E)/dy = efficiency wg_diss - g coef E / c,
// by Gauss-Seidel sweeps, columns i outer and rows j inner, each cell taking
// the values already updated in the same sweep. The sweeps run on copies of
// the fields stored with j fastest, so that the inner loop walks contiguous
// memory; the plain i-fastest loop gives bitwise the same result and is kept
// as the reference (sweep_plain).
#pragma once
#include <string_view>
#include <vector>

#include "base/arrays.h"

namespace vrx {

// Work fields of the solver, allocated once per run (the wave grid never
// changes). During the sweeps they hold, in the sweep layout, E, the roller
// dissipation, the wave dissipation, the celerity, the propagation velocity
// and the active flags; afterwards cel, cx and cy hold the momentum fluxes
// Sxx, Sxy and Syy on the plain layout.
struct ROLLER_WORK {
  std::vector<float> E, D, Q, cel, cx, cy;
  std::vector<unsigned char> active;
};

struct ROLLER_DATA {
  bool roller_on = false;          // roller model on
  int roller_scheme = 1;           // 1 UPWIND1, 2 LAX, 3 UPWIND2
  float roller_diss_coef = 0.1f;   // roller dissipation coefficient
  float roller_efficiency = 1.0f;  // fraction of the wave dissipation feeding the roller
  float roller_tol = 0.001f;       // convergence tolerance of the solver's iteration
  float roller_courant = 0.5f;     // Courant number of the pseudo-time step, 0.01 to 1
  // Spans on the wave grid (exist whenever the roller set-up has run):
  // centred (centre i-1 to i+1, one-sided at the ends) and forward (centre
  // i to i+1, the last repeating the one before).
  Array1<float> roller_dxc, roller_dyc, roller_dxf, roller_dyf;
  // Fields on the wave grid (WAVE_NX x WAVE_NY, x fastest; only with the
  // roller on). They keep their values from one wave run to the next; the
  // stresses are divided by the water density, in the wave grid's axes.
  Array2<float> roller_energy, roller_diss, roller_strx, roller_stry;
  ROLLER_WORK work;
  // Sweeps on the plain i-fastest fields (the reference the tests and the
  // benchmark compare the j-fastest sweep with).
  bool sweep_plain = false;
  // Sweeps done by the last ROL_SOLVE (1001 when all 1000 ran) and whether
  // it diverged.
  int last_sweeps = 0;
  bool last_diverged = false;
};
inline ROLLER_DATA roller_data;

// Defaults, control-file cards and settings summary of the roller.
void ROLLER_DEFAULTS();
void ROLLER_CARDS(std::string_view card, bool& found);
void ROLLER_SUMMARY();

// Outside inline wave runs (run modes other than 3, constant waves) the
// roller has no wave grid: a roller or roller mass-flux switch left on is
// reported and turned off.
void ROLLER_RUN_MODE_CHECK();
// Spans from the wave grid's cell centres (steering_wave.wg_xc, wg_yc), the
// roller fields and work arrays when the roller is on, the roller fields on
// the flow cells; clears the roller mass flux when the roller is off.
void ROLLER_INIT();
// The roller on the wave grid after a wave run: solves for E, adds the
// roller stresses (over the water density) to wg_strx, wg_stry and the
// roller dissipation to wg_diss, writes the roller datasets and refreshes
// roller_flow. A diverged iteration changes nothing but warns.
void ROL_SOLVE();
// Appends the roller results as one time step to the wave model's XMDF
// output file (when its XMDF option is 1).
void ROLLER_DATASETS_WRITE();

// Check of the wave forcing on the flow cells: recomputes it from height,
// direction, length and period by linear wave theory and reports every
// active cell where it is not a number or above 10 in magnitude. Returns
// the number of cells reported. No run calls it.
int WAVE_NAN_CHECK();

}  // namespace vrx
