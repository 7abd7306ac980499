// Erosion of a dry bank beside eroding water: a wet cell that erodes hands a
// share of its erosion to each dry neighbour whose bed rises steeply from
// it, so the bank retreats with the cell at its foot. Cells are visited in
// order, each seeing the bed as the earlier visits left it; a dry cell
// beside several eroding cells takes every share.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"

namespace vrx {

namespace {
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index
}  // namespace

void SED_DRYEROSION_REDIST() {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS, nf = grid_sizes.NMAXFACES;
  if (n <= 0) return;
  std::vector<char>& flag = sed_bed_work.dry_flag;
  flag.assign(U(n) + 1, 0);
  // Taken neighbours of the cell being treated and their weights.
  std::vector<int> taken(U(std::max(nf, 1)));
  std::vector<float> weight(U(std::max(nf, 1)));
  const float smin = p.DRY_EROSION_SLOPE_MIN, smax = p.DRY_EROSION_SLOPE_MAX;
  int reduced = 0;
  for (int i = 1; i <= n; ++i) {
    if (!(c.dzb(U(i)) <= -1.0e-15f) || flow.iwet(U(i)) == 0) continue;
    int nt = 0;
    for (int k = 1; k <= g.ncface(U(i)); ++k) {
      const int j = g.cell2cell(U(k), U(i));
      if (j > n || flow.iwet(U(j)) != 0) continue;
      const float s = (g.zb(U(j)) - g.zb(U(i))) / g.dcc(U(k), U(i));
      if (!(s > 0.05f)) continue;
      taken[U(nt)] = j;
      weight[U(nt)] = std::clamp((s - smin) / (smax - smin), 0.0f, 1.0f);
      ++nt;
    }
    if (nt == 0) continue;
    ++reduced;
    float W = 0.0f;
    for (int m = 0; m < nt; ++m) {
      weight[U(m)] = p.DRY_EROSION_SHARE * weight[U(m)] / static_cast<float>(nt);
      W += weight[U(m)];
    }
    const float volorig = c.dzb(U(i)) * g.areap(U(i));
    c.dzb(U(i)) *= 1.0f - W;
    g.zb(U(i)) = c.zb1(U(i)) + c.dzb(U(i));
    const float volnew = c.dzb(U(i)) * g.areap(U(i));
    float volsum = 0.0f;
    for (int m = 0; m < nt; ++m) {
      const int j = taken[U(m)];
      const float share = weight[U(m)] * volorig;
      c.dzb(U(j)) += share / g.areap(U(j));
      g.zb(U(j)) = c.zb1(U(j)) + c.dzb(U(j));
      flag[U(j)] = 1;
      volsum += share;
    }
    const float volbal = volnew - volorig + volsum;
    if (std::fabs(volbal) > 1.0e-6f * std::fabs(volorig)) {
      const bool mapped = g.CELL_ACT2FULL.size() >= U(i) && g.CELL_ACT2FULL(U(i)) > 0;
      DIAG_WARNING("Problem distributing erosion at dry cells",
                   free_line(" i = " + free_int(mapped ? g.CELL_ACT2FULL(U(i)) : i)),
                   free_line("volorig,volnew,volsum,volbal = " + free_real(volorig) + " " + free_real(volnew) + " " +
                             free_real(volsum) + " " + free_real(volbal)));
    }
  }
  if (reduced == 0) return;
  int ndry = 0;
  float dmin = 0.0f;
  for (int i = 1; i <= n; ++i)
    if (flag[U(i)]) {
      ++ndry;
      dmin = std::fmin(dmin, c.dzb(U(i)));
    }
  DIAG_MESSAGE("  Erosion of dry cells:", "    Number of wet cells with reduced erosion: " + fmt_I(reduced, 6),
               "    Number of dry cells with erosion:         " + fmt_I(ndry, 6),
               "    Maximum erosion of dry cell:             " + fmt_E(dmin, 13, 2) + " m");
}

}  // namespace vrx
