// Set-up services of the sediment area: the class diameters and bounds of
// the size-class records, and the class properties (D*, fall velocity,
// critical Shields parameter and stress) of every class.
#pragma once
#include "base/arrays.h"

namespace vrx {

// Class diameters `diam` and bounds `bounds` (mm) of the nsed size-class
// records: a DIAMETER class's bounds lie halfway (in logarithm) to its
// neighbours, end bounds by reflection; DIAMETER_LIMITS gives the bounds
// themselves. A class with neither is fatal ("Missing grain size for ").
void SED_CLASS_DIAMS_FROM_RECORDS();
// Per class, in order: Corey factor, D*, fall velocity and critical values
// by the class record's methods (diam in m). A diameter, fall velocity or
// critical value that is not positive and finite is fatal.
void SED_CLASS_PROPERTIES();

// Class bounds and diameters (mm) from the grain-size datasets of bed layer
// 1 when no size-class record gives a size: a log-normal spread over the
// range of the layer's medians (D50 with sigma, D16-D50-D84 or D35-D50-D90);
// any other description is fatal.
void SED_CLASS_BOUNDS_FROM_LAYER1();
// The composition method of bed layer j detected from the data it gives
// (percentile datasets, a fraction list), stored in its record.
int SED_LAYER_DETECT(int j);
// The bed of several classes (class diameters and bounds in mm on entry, in
// m on return): the class fractions of every bed layer by its composition
// method (a layer without one takes the nearest layer above), D50 and D90
// of the mixing layer, the layer thicknesses and the split of input layer 1
// into the mixing layer and layer 2.
void SED_BED_LAYERS_INIT();

// Services of higher areas that the sediment set-up and step call, filled by the top
// area; an empty hook does nothing.
struct SED_HOOKS {
  // Raises the hard bottom at tide-gate cells to the gate's bottom.
  void (*STRUCT_HARDBOTTOM)() = nullptr;
  // The structure exchange of class k added to su and sp of the structure
  // cells, the links across the structure cut (the sediment step).
  void (*STRUCT_SED_TERMS)(int k) = nullptr;
  // The bed change zeroed at gates and weirs and scaled at rubble mounds.
  void (*STRUCT_SED_ZERO)() = nullptr;
  // The share of each cell's volume open to water (NCELLS_D): the pores of a
  // rubble mound, 1 elsewhere. The suspended load is stored where the water
  // is. Null or empty: every cell is open water.
  const Array1<float>* water_share = nullptr;
};
inline SED_HOOKS sed_hooks;

// The last stretch of the set-up, after the class properties: the run-time
// arrays and their first values, the settings resolved from others (hiding
// law and exponent, bed-slope code, iteration limit, wave-induced factors,
// Watanabe rate, capacity cap, Schmidt number, repose angle as its tangent),
// the hard bottom and the correction table.
void SED_INIT_RUNTIME();

}  // namespace vrx
