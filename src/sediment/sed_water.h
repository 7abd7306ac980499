// The water that holds a cell's suspended load.
//
// The flow keeps its water by its levels: a step's face fluxes change the
// level of each cell, and the water a cell holds is its level above its bed.
// Its depth h is that water, but where a cell holds a film thinner than the
// flow's least depth (the edge of a front running onto a flat, a flat
// draining) h stays at that least depth while the film fills or drains. The
// load is carried with the water, so it is held by the water the level
// gives: a film that fills takes the load its inflow brings into the water
// it has, and not into a depth that did not change.
//
// A cell that is dry at the start of a step holds no load: the sand of its
// water settled on its bed when it fell dry (BEDCHANGE, BEDCHANGESORT).
#pragma once
#include <algorithm>
#include <cstddef>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"

namespace vrx {

// The water (m) of a cell of depth h, level p and bed zb.
inline float sed_water(float h, float p, float zb) {
  return h > flow_settings.MIN_DEPTH ? h : std::max(p * flow_settings.gravinv - zb, 0.0f);
}

// The water of cell i at the step's new level over the bed the step started
// from (the bed of the flow step).
inline float sed_water_new(std::size_t i) {
  const FLOW_STATE& f = flow;
  return f.p.size() >= i && grid.zb.size() >= i ? sed_water(f.h(i), f.p(i), grid.zb(i)) : f.h(i);
}

// The water of cell i at the step's old level (and, with three time levels,
// at the older one), over the bed the step started from.
inline float sed_water_old(std::size_t i) {
  const FLOW_STATE& f = flow;
  const Array1<float>& zb1 = sed_cell.zb1;
  return f.p1.size() >= i && zb1.size() >= i ? sed_water(f.h1(i), f.p1(i), zb1(i)) : f.h1(i);
}
inline float sed_water_older(std::size_t i) {
  const FLOW_STATE& f = flow;
  const Array1<float>& zb1 = sed_cell.zb1;
  return f.p2.size() >= i && zb1.size() >= i ? sed_water(f.h2(i), f.p2(i), zb1(i)) : f.h2(i);
}

// Whether cell i held water with a load at the start of the step.
inline bool sed_wet_before(std::size_t i) { return flow.iwet1.size() < i || flow.iwet1(i) != 0; }

// The water (m) that the step's face fluxes bring into wet cell i beyond
// what the storage term of its load gains; negative where the storage term
// gains more water than the fluxes bring. The two differ where the flow's
// levels do not follow its fluxes: a level left below the bed fills to it
// without raising the water, a level that falls below the bed leaves no
// water while the fluxes take more, a step that stops at its iteration
// limit leaves levels its fluxes do not close. The concentration equation
// carries the load with the fluxes and keeps it with the change of the
// water only through this difference: water that comes without storage
// leaves the sand it brings on the bed (BEDCHANGE, BEDCHANGESORT_CLOSE),
// storage that comes without water dilutes the load (the assembly's
// diagonal), so that the sand the water and the bed hold is the sand the
// fluxes moved.
//
// The water of a structure (a weir, a tide gate, a culvert) passes between
// its cells outside the face fluxes, and its sand with it (the structures'
// sediment terms): those cells and their neighbours are left out, as are
// the cells of a rubble mound.
inline Array1<int> sed_structure_cells;  // nonzero: a structure's cell or its neighbour

// Marks sed_structure_cells for the step.
inline void sed_mark_structure_cells() {
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  sed_structure_cells.assign(nd, 0);
  if (!flow_hooks.STRUCT_COPY_VALUES || nd == 0) return;
  const Array1<int> every(nd, 1);
  flow_hooks.STRUCT_COPY_VALUES(every, sed_structure_cells);
}

inline float sed_water_unheld(std::size_t i) {
  const FLOW_STATE& f = flow;
  if (f.iwet(i) == 0 || f.flux.n2() < i || grid.areap.size() < i) return 0.0f;
  if (sed_structure_cells.size() >= i && sed_structure_cells(i) != 0) return 0.0f;
  // A rubble mound's cell holds its water and load in its pores, whose
  // share of the area its own terms carry: left out as well.
  const Array1<float>* share = sed_hooks.water_share;
  if (share && share->size() >= i && (*share)(i) != 1.0f) return 0.0f;
  double q = 0.0;
  for (int k = 1; k <= grid.ncface(i); ++k) q += f.flux(static_cast<std::size_t>(k), i);
  const FLOW_CLOCK& clk = flow_clock;
  const SED_CELL_DATA& c = sed_cell;
  // The storage term's water: the new level's against the old ones' that
  // its diagonal takes (the assembly of the concentration equation).
  const double gain = clk.TIME_ORDER == 2 && !c.Ctk2.empty() && !c.btk2.empty() && !f.h2.empty()
                          ? clk.TIME_COEF_NEW * double(sed_water_new(i)) -
                                clk.TIME_COEF_OLD * double(sed_water_old(i)) +
                                clk.TIME_COEF_OLDER * double(sed_water_older(i))
                          : double(sed_water_new(i)) - double(sed_water_old(i));
  const double in = -double(clk.HYDRO_TIMESTEP) * q / double(grid.areap(i));
  return static_cast<float>(in - gain);
}

// The load (kg/m^2) of class k that settles on the bed of cell i over the
// step: the load its water held at the start of the step, where the cell
// falls dry within the step (nothing elsewhere). With three time levels it
// is the part of the old levels' load that the storage term of the step
// takes, so that the sand the water loses is the sand the bed gains.
inline float sed_settling_load(std::size_t i, std::size_t k) {
  const FLOW_STATE& f = flow;
  const SED_CELL_DATA& c = sed_cell;
  if (f.iwet(i) != 0 || !sed_wet_before(i)) return 0.0f;
  const FLOW_CLOCK& clk = flow_clock;
  const float old = sed_water_old(i) * c.Ctk1(i, k) / c.btk1(i, k);
  if (clk.TIME_ORDER == 2 && !c.Ctk2.empty() && !c.btk2.empty() && !f.h2.empty()) {
    const float older = sed_water_older(i) * c.Ctk2(i, k) / c.btk2(i, k);
    return std::max(clk.TIME_COEF_OLD * old - clk.TIME_COEF_OLDER * older, 0.0f);
  }
  return old;
}

}  // namespace vrx
