// The bed around the formulas: the mixing-layer thickness, the hard bottom
// and the bed copied into the ghost cells.
#include <cmath>
#include <limits>
#include <span>

#include "base/diag.h"
#include "base/text_format.h"
#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "readers/readers.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"

namespace vrx {

namespace {
// Loops over this many cells or fewer stay on the calling thread.
constexpr int kBedParCells = 2000;
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index
// A null field reads as 0; cell i counts from 1, the pointer from 0.
inline float wf(const float* p, int i) { return p ? p[i - 1] : 0.0f; }
}  // namespace

// Writes layer 1 of db from d50 by one of three rules: a set thickness, grain size alone, or grain
// size with wave ripples. In each the cap dmax is applied last, so it wins even over the floor of
// two grain diameters.
void MIXING_LAYER(bool waves) {
  const SED_PARAMS& p = sed_params;
  const int n = grid_sizes.NCELLS;
  const float dmin = p.ACTIVE_LAYER_MIN_THICKNESS, dmax = p.dbmax;
  Array2<float>& db = sed_cell.db;
  const Array1<float>& d50 = sed_cell.d50;
  if (p.MIXING_LAYER_FORMULATION) {
    const float c = p.dbmix;
#pragma omp parallel for schedule(static) if (n > kBedParCells)
    for (int i = 1; i <= n; ++i) db(U(i), 1) = std::fmin(std::fmax(c, 2.0f * d50(U(i))), dmax);
  } else if (!waves || flow_run_mode() < 3 || !flow_hooks.wave_fields) {
#pragma omp parallel for schedule(static) if (n > kBedParCells)
    for (int i = 1; i <= n; ++i) {
      const float d = d50(U(i));
      // With d = 0.0002 m the first term gives 0.0143 m, which dmin may raise and dmax may cut.
      db(U(i), 1) = std::fmin(std::fmax(71.42857f * d, std::fmax(2.0f * d, dmin)), dmax);
    }
  } else {
    // The larger of half the wave-ripple height and the no-wave thickness.
    const FLOW_WAVE_FIELDS w = flow_hooks.wave_fields();
    const float sg = p.SUBMERGED_GRAVITY;
#pragma omp parallel for schedule(static) if (n > kBedParCells)
    for (int i = 1; i <= n; ++i) {
      // Without a wave field ub is 0, so eta is 0 and the result equals the no-wave thickness.
      const float d = d50(U(i)), ub = wf(w.Worb, i);
      // The tiny addend keeps the division defined for a zero grain size.
      const float psi = ub * ub / (sg * d + 1.0e-15f);
      const float A = ub * wf(w.Wper, i) / 6.2831855f;
      float eta = 0.0f;
      // The two branches nearly meet at psi = 10, where the second gives 0.223 A; it falls to 0 at
      // 250, beyond which eta stays 0.
      if (psi <= 10.0f) eta = 0.22f * A;
      else if (psi < 250.0f) eta = 2.8e-13f * std::pow(250.0f - psi, 5.0f) * A;
      // Half of 142.86 d is the 71.43 d of the no-wave rule.
      db(U(i), 1) = std::fmin(std::fmax(0.5f * std::fmax(eta, 142.85715f * d), std::fmax(2.0f * d, dmin)), dmax);
    }
  }
}

// Turns the depths read into bed levels in place and lists the cells that have a hard bottom.
// Minus infinity marks a cell without one, so comparisons against its level need no separate flag.
void SED_HARDBOTTOM_INIT() {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const int n = grid_sizes.NCELLS;
  const float none = -std::numeric_limits<float>::infinity();
  if (c.hardbot.size() != U(grid_sizes.NCELLS_D)) c.hardbot.assign(U(grid_sizes.NCELLS_D), none);
  int st = 0;
  DATASET_XMDF_SCAL_READ(p.HARDBOTTOM_DATASET_FILE, p.HARDBOTTOM_DATASET_PATH,
                         std::span<float>(c.hardbot.data(), c.hardbot.size()), st);
  if (st != 0)
    DIAG_ERROR("Could not open hardbottom dataset: ", " " + std::string("  File: ") + std::string(rtrim(p.HARDBOTTOM_DATASET_FILE)),
               " " + std::string("  Path: ") + std::string(rtrim(p.HARDBOTTOM_DATASET_PATH)));
  // Emptied first, so a repeated call does not list cells twice.
  c.hardbot_id.clear();
  c.hardbot_elev.clear();
  for (int i = 1; i <= n; ++i) {
    float& hb = c.hardbot(U(i));
    if (std::fabs(hb + 999.0f) <= 0.0001f) {
      hb = none;
      continue;
    }
    // A depth below the user's datum, held as the bed is.
    const float depth = hb, zb = grid.zb(U(i));
    // The sign turns a depth, positive downwards, into a level comparable with zb.
    hb = -DEPTH_IN(depth);
    c.hardbot_id.push_back(i);
    if (hb > zb + 0.001f)
      DIAG_WARNING("Specified hard bottom above bed elevation", "   Cell: " + free_int(grid.CELL_ACT2FULL.size() >= U(i) ? grid.CELL_ACT2FULL(U(i)) : i),
                   "   Hard bottom depth: " + free_real(depth) + " m", "   Water Depth: " + free_real(DEPTH_GIVEN(zb)) + " m",
                   "   Setting bed elevation as hard bottom");
    // Applied even below the 1 mm warning threshold: a level of -1.95 over a bed at -2.00 becomes
    // -2.00.
    hb = std::fmin(hb, zb);
  }
  // The read covers the ghost cells too, so their values are discarded here.
  for (int i = n + 1; i <= grid_sizes.NCELLS_D; ++i) c.hardbot(U(i)) = none;
  p.HARDBOTTOM_CELL_COUNT = static_cast<int>(c.hardbot_id.size());
  p.USE_HARDBOTTOM = p.HARDBOTTOM_CELL_COUNT > 0;
  // A hard bottom more than 900 m below the user's datum is taken for a
  // no-data mark that was not the mark itself.
  for (const int i : c.hardbot_id) {
    if (LEVEL_OUT(c.hardbot(U(i))) < -900.0)
      DIAG_ERROR("Could not calculate hard bottom ID", "   Cell: " + free_int(grid.CELL_ACT2FULL.size() >= U(i) ? grid.CELL_ACT2FULL(U(i)) : i),
                 "   Hard bottom: " + free_real(static_cast<float>(LEVEL_OUT(c.hardbot(U(i))))));
    // Pushed in the order of hardbot_id, so equal positions in both lists mean the same cell.
    c.hardbot_elev.push_back(c.hardbot(U(i)));
  }
}

// Where zb1 + dzb would fall below the hard bottom, cuts CtstarP of every class by 30 per cent.
// The bed itself is untouched, and repeated calls compound: two leave 0.49 of an unchanged start
// value.
void SED_HARDBOTTOM_LIMIT() {
  SED_CELL_DATA& c = sed_cell;
  const int nsed = sed_params.nsed;
  for (const int i : c.hardbot_id)
    if (c.hardbot(U(i)) > c.zb1(U(i)) + c.dzb(U(i)))
      for (int k = 1; k <= nsed; ++k) c.CtstarP(U(i), U(k)) *= 0.7f;
}

// Gives the cell across each boundary face the bed and bed change of the cell inside. The copy
// goes stale once either changes, so it must be repeated then.
void SED_BOUND_BEDCOPY() {
  for (const CELLSTRING_TYPE& s : bnd.cellstrings)
    for (int j = 1; j <= s.ncells; ++j) {
      const int c = s.cells(U(j)), g = grid.cell2cell(U(s.faces(U(j))), U(c));
      const float zb = grid.zb(U(c)), dzb = sed_cell.dzb(U(c));
      grid.zb(U(g)) = zb;
      sed_cell.dzb(U(g)) = dzb;
    }
}

}  // namespace vrx
