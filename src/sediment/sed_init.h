// Set-up services of the sediment area: the class diameters and bounds of
// the size-class records, and the class properties (D*, fall velocity,
// critical Shields parameter and stress) of every class.
#pragma once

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

}  // namespace vrx
