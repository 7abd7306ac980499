// The values of the boundary records that depend on the run's final start
// date: the nodal factors and equilibrium arguments of named tidal
// constituents, and the start of each parent simulation on the run's clock.
// The card readers keep names and the parent's start as given, so that a
// STARTING_DATE_TIME card anywhere in the control file applies.
#include <cmath>
#include <string>

#include "base/diag.h"
#include "boundary/boundary.h"
#include "boundary/boundary_internal.h"
#include "boundary/tidal_constituents.h"
#include "grid/grid_data.h"

namespace vrx {

void BOUND_TIDAL_YEAR_SET(int year, bool year_given) {
  bool named = false;
  for (const auto& t : bnd.bctidal) named = named || (t.tidecorr && t.ntc > 0);
  if (!named) return;
  if (!year_given)
    DIAG_WARNING("No starting date for the nodal factors of tidal constituents",
                 "  The factors of the year " + std::to_string(year) + " are used");
  if (!tidal_year_in_table(year))
    DIAG_WARNING("No nodal factors for the start year " + std::to_string(year),
                 "  Tidal constituents use nodal factor 1 and equilibrium argument 0");
  TIDAL_SET set;
  TIDAL_CONSTITUENTS_SET(year, set);
  for (auto& t : bnd.bctidal) {
    if (!t.tidecorr || t.ntc < 1) continue;
    t.fnodal.assign(t.ntc, 1.0f);
    t.eqarg.assign(t.ntc, 0.0f);
    for (int i = 1; i <= t.ntc && i <= static_cast<int>(t.names.size()); ++i) {
      const int k = tidal_constituent_index(t.names(i));
      if (k == 0) continue;
      t.fnodal(i) = set.fnodal[k - 1];
      t.eqarg(i) = set.eqarg[k - 1] * BND_D2R;
    }
  }
}

void BOUND_PARENT_START_SET(double run_start_day) {
  for (auto& p : bnd.bcparent) {
    if (std::fabs(p.startday + 999.0) >= 1.0e-4) {
      p.starthrs = static_cast<float>((p.startday - run_start_day) * 24.0);
    } else if (std::fabs(p.starthrs + 999.0f) >= 1.0e-4f) {
      p.startday = static_cast<double>(p.starthrs) / 24.0 + run_start_day;
    }
  }
}

void BOUND_CARD_ANGLE_CHECK() {
  const float final_angle = grid_settings.GRID_ROTATION;
  bool differs = false;
  // Angles are compared as directions: a grid angle of 0 read from the grid
  // file (a rotation of 360) is the rotation 0 that the cards were read with.
  auto check = [&](float cardangle) {
    differs = differs || (cardangle > -900.0f && std::fabs(std::remainder(cardangle - final_angle, 360.0f)) > 1.0e-3f);
  };
  for (const auto& r : bnd.bcflux) check(r.cardangle);
  for (const auto& r : bnd.bctidal) check(r.cardangle);
  for (const auto& r : bnd.bcwse) check(r.cardangle);
  if (differs)
    DIAG_WARNING("Boundary directions or gradients were read with another grid angle",
                 "  Place GRID_ANGLE before the boundary cards to use the grid's orientation");
}

}  // namespace vrx
