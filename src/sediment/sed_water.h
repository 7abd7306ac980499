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
