// The structures' state a step carries into the next, for an exact
// continuation from a hot-start file: the gates' open flags (a gate's
// schedule and its cells' wet flags decide them at the step's start, and a
// culvert's discharge is relaxed halfway towards the value of the new
// levels each step, so it remembers every step before), and the discharges
// and derivatives of gates, weirs and culverts as the last step left them.
#include "structures/structures.h"

namespace vrx {

std::vector<STRUCT_RAW> STRUCT_CARRIED() {
  STRUCTURE_SET& s = structures;
  std::vector<STRUCT_RAW> v;
  auto addf = [&v](const char* name, Array1<float>& a) {
    if (!a.empty()) v.push_back({name, a.data(), nullptr, a.size()});
  };
  auto addi = [&v](const char* name, Array1<int>& a) {
    if (!a.empty()) v.push_back({name, nullptr, a.data(), a.size()});
  };
  if (s.NUMBER_TIDE_GATE > 0) {
    addi("gate_cell_open", s.TIDE_GATE_CELL_OPEN);
    addf("gate_cell_flux", s.TIDE_GATE_CELL_FLUX), addf("gate_cell_dflux_up", s.TIDE_GATE_CELL_DFLUX_UP);
    addf("gate_cell_dflux_down", s.TIDE_GATE_CELL_DFLUX_DOWN), addf("gate_flux", s.TIDE_GATE_FLUX);
  }
  if (s.NUMBER_WEIRS > 0) {
    addf("weir_cell_flux", s.WEIR_CELL_FLUX), addf("weir_cell_dflux_up", s.WEIR_CELL_DFLUX_UP);
    addf("weir_cell_dflux_down", s.WEIR_CELL_DFLUX_DOWN), addf("weir_flux", s.WEIR_FLUX);
  }
  if (s.NUMBER_CULVERTS > 0) {
    addf("culvert_flux", s.CULVERT_FLUX), addf("culvert_dflux_bay", s.CULVERT_DFLUX_BAY);
    addf("culvert_dflux_sea", s.CULVERT_DFLUX_SEA), addf("culvert_velocity", s.CULVERT_VELOCITY);
  }
  return v;
}

}  // namespace vrx
