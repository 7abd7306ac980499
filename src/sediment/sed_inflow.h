// Sediment inflow series: time series of transport rate read at set-up for
// flux boundaries (SEDIMENT_FLUX_CELLSTRING entries and flow boundaries whose
// cell-string group holds "Sed_Times") and for sources, evaluated every step
// by SED_INFLOW_CHECK into the ghost capacities beyond the inflow faces.
//
// Series file layout (XMDF, one group per entry or boundary): "Sed_Times"
// (hours, n values, strictly increasing, n >= 2); "Sediment" (kg/s, n values,
// the total) or, in its place, "Sediment_1".."Sediment_<nsed>" (kg/s per
// class); for card entries "Cells" (full-grid ids of the boundary cells).
#pragma once
#include <string>
#include <vector>

#include "base/arrays.h"

namespace vrx {

// How the rates of a series are given.
inline constexpr int SED_BC_FLUX_TOTAL = 1, SED_BC_FLUX_CLASSES = 2, SED_BC_SOURCE_TOTAL = 3,
                     SED_BC_SOURCE_CLASSES = 4;

// One sediment series and the cells it enters through.
struct SED_BC_TYPE {
  int ncells = 0;
  Array1<int> cells;   // active cell ids
  Array1<int> faces;   // boundary face of each cell; cell2cell(face, cell) is a ghost
  int ntimes = 0;
  int itime = 0;       // current sample: 0 after set-up, only moves forward
  int kind = 0;        // SED_BC_* code
  Array1<float> times; // hours (ntimes), strictly increasing
  Array2<float> rates; // kg/s (ntimes, nsed); column 1 only for a total
  bool warned = false; // the run went outside the series (warned once)
  std::string file, path;  // where the series was read (for messages)
};

struct SED_BC_DATA {
  std::vector<SED_BC_TYPE> flux;    // SED_FLUX_BC: card entries first, then flow boundaries
  std::vector<SED_BC_TYPE> source;  // source entries (read, not applied)
  Array2<float> rate;               // SED_BC_RATE (SED_BOUND_COUNT, nsed), kg/s
  // Totals of the last step, per flux record (kg/s): specified and delivered.
  std::vector<float> specified, calculated;
  // By cell (NCELLS_D), set at each step: 1 at the ghost beyond an inflow
  // face whose load a given rate sets (Ctkstar of the ghost, kg/m^3, every
  // class), 0 where the inflow takes the capacity of its conditions.
  std::vector<char> given;
};
inline SED_BC_DATA sed_bc;

// The sample interval of a series at time t (hours) and the weight of its
// second sample: itime moves forward to the last sample at or before t;
// outside the series the end value holds (w 0 at the first or last sample).
// Returns false when t lies outside the series.
bool sed_series_locate(SED_BC_TYPE& r, float t, int& i0, float& w);

}  // namespace vrx
