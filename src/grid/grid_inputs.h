// Bed and grid data from files: the time-varying bathymetry of the
// BATHYMETRY_UPDATE_DATASET card (set up by GEO_INIT, stepped for the wave
// coupling by GEO_BATHY_UPDATE), the cell latitudes of the CELL_LATITUDES
// card (read by the flow initialisation), and two services no run calls
// yet: the projection kept in an XMDF grid file and flow depths that follow
// a changed bed.
//
// The grid area sits below the input readers and the flow model, so what it
// needs of them arrives through GRID_HOOKS, which the top area fills before
// the set-up (src/program/area_hooks.cpp), and as arguments.
#pragma once
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/arrays.h"
#include "grid/grid_data.h"

namespace vrx {

struct GRID_HOOKS {
  // One step of a scalar dataset mapped onto the active cells, with its
  // time (status 0 read, 3 no such step, 4 time unreadable, -2 no dataset).
  void (*dataset_scal_step_read)(std::string_view file, std::string_view path, int step,
                                 float& time, std::span<float> values, int& status) = nullptr;
  // Model time in hours and ramp factor of the flow clock (0 and 0 when
  // not set: the clock before the flow set-up).
  void (*flow_clock)(float& hours, float& ramp) = nullptr;
};
inline GRID_HOOKS grid_hooks;

// Boundary cell strings as the grid reads them: the active cells of each
// string and, for each cell, the face that leads to its ghost cell. The
// boundary initialisation fills them.
struct CELLSTRING_VIEW {
  std::vector<int> cells;
  std::vector<int> faces;
};
struct GRID_CELLSTRINGS {
  std::vector<CELLSTRING_VIEW> strings;
};
inline GRID_CELLSTRINGS grid_cellstrings;

// Sets up the bathymetry update and puts the bed of the current time into
// zb (active cells, and every ghost cell takes its active cell's bed).
void GEO_INIT_BATHYDATA();
// n times the depth (positive down) of the updated bed at the current time,
// into out (NCELLS_D entries; every ghost takes its active cell's value).
// zb is not changed.
void GEO_BATHY_UPDATE(std::span<float> out, int n);

// The latitude (degrees) of every active cell from the float property
// "Lats" of the CELL_LATITUDES file and group; false, after a warning naming
// file, group and "Lats", when they cannot be read (CELL_LAT unchanged).
bool GEO_READ_LATS(Array1<float>& CELL_LAT);

// GRID_PROJ and its texts GRID_HPROJ_TEXT, GRID_VPROJ_TEXT from the
// "Coordinates" group beside the grid of an XMDF grid file.
void GRID_XMDF_PROJ_READ();

// The flow fields and settings that GEO_FLOWDEPTH_UPDATE changes or reads.
struct FLOWDEPTH_FIELDS {
  Array1<float>& p;  // kinematic pressure, g times the water level
  Array1<float>& h;  // total depth
  Array1<float>& u;
  Array1<float>& v;
  float DRYING_DEPTH;
  float MIN_DEPTH;
  float gravinv;
};
// Brings the flow depths into line with a changed zb: bed_operators
// recomputes dzbx, dzby and zbk from zb; active depths follow the bed with
// the unit discharges u h and v h kept (zero velocity where the depth stops
// at DRYING_DEPTH); ghost cells of the cell strings take their own depth.
void GEO_FLOWDEPTH_UPDATE(const FLOWDEPTH_FIELDS& f, const std::function<void()>& bed_operators);

}  // namespace vrx
