// Dredging: dredge operations that take bed material from a source area and
// place it in placement areas while the flow runs.
//
// The area owns DREDGE_DATA with its operations (DREDGE_OP_TYPE) and runs,
// in a flow run whose control file holds dredge operation blocks:
//   DREDGE_DEFAULTS, DREDGE_CARDS   the update interval and the operation
//                                   blocks with their dredge and placement
//                                   blocks (dredge_cards.cpp)
//   DREDGE_INIT                     source and placement cell lists from the
//                                   XMDF area datasets, limit depths, unit
//                                   conversions, one CSV log per operation
//   DREDGE_SETUP_WRITE              the report "dredge_module_setup.txt"
//                                   (dredge_init.cpp)
//   each flow step, after the sediment step (the flow step without it):
//     DREDGE_STEP                   accumulates the step; once the update
//                                   interval has passed, DREDGE_UPDATE
//                                   (dredge_update.cpp): trigger, dredging
//                                   (DREDGE_SOURCE, dredge_source.cpp),
//                                   placement (DREDGE_PLACE, dredge_place.cpp),
//                                   the CSV row, the hard bottom
//     DREDGE_IMPLICIT_UPDATE        after an update: bed slopes, face beds,
//                                   depths, concentrations and ghost beds
//                                   follow the changed bed (dredge_bed.cpp)
//
// Units: the interval is given in minutes and the rate in m^3 per day;
// DREDGE_INIT turns them into seconds and m^3/s. Dredge depths and limits are
// depths below datum in metres (positive down, the negative of zb); -999
// marks a limit or percentage that was not given. Plan areas are the cells'
// areas `areap`.
//
// Read from other areas: the grid (full-to-active map, centres, areas, zb,
// the initial bed bathy_update.zb0), the flow state (h, p, wet flags), the
// flow settings (gravity, minimum depth), the clock (step, time in hours),
// and, when sediment transport is on, the sediment's concentrations Ctk, bed
// changes dzb and dzbk and its hard bottom (hardbot per cell, the listed
// cells hardbot_id with their elevations hardbot_elev).
#pragma once
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"

namespace vrx {

// One dredge operation. Per-area arrays have one element per placement area
// (the seven filled by cards hold one element before the first placement
// block); per source cell one element per source cell.
struct DREDGE_OP_TYPE {
  std::string NAME = "no_name";
  bool ACTIVE = false;                 // the operation is dredging
  std::string SOURCE_FILE, SOURCE_PATH;   // the source area's depth dataset
  std::vector<std::string> AREA_FILE = {""}, AREA_PATH = {""};  // per area
  int NCELLS_SOURCE = 0;
  Array1<int> SOURCE_CELLS;            // active ids
  Array1<float> SOURCE_DEPTH;          // dredge depth of each source cell, m below datum
  int TRIGGER_METHOD = 1;              // 1 depth, 2 volume, 3 percent, 4 time periods
  int NUM_PERIODS = 0;
  float TRIGGER_DEPTH = 0.0f;          // m; also the depth of the percent trigger
  float TRIGGER_VOLUME = 0.0f;         // m^3
  float TRIGGER_PERCENT = 0.0f;        // % of the source area
  Array1<float> PERIOD_START, PERIOD_END;  // h
  int START_METHOD = 1;                // 1 SHALLOW, 2 CELL
  float DREDGE_RATE = 0.0f;            // m^3/day as read, m^3/s after DREDGE_INIT
  int START_CELL = 1;                  // full id as read, active id after DREDGE_INIT (CELL)
  int SOURCE_INDEX = 1;                // CELL: where the march goes on
  Array1<int> PLACEMENT_METHOD = Array1<int>(1, 1);   // per area: 1 UNIFORM, 2 CELL
  Array1<int> AREA_INDEX;              // per area, CELL: where the filling goes on
  Array1<int> AREA_START_CELL = Array1<int>(1, 1);    // per area: full id, then active id (CELL)
  float DREDGED_VOL = 0.0f;            // m^3 at the current update
  float TOTAL_EXCESS_VOL = 0.0f;       // m^3 that found no room, since the start
  Array2<float> AREA_LIMIT_DEPTH = Array2<float>(1, 1, -999.0f);  // (area, area cell), m below datum
  Array1<float> AREA_SIZE;             // per area, m^2
  Array1<float> THICKNESS_LIMIT = Array1<float>(1, -999.0f);  // per area, m
  Array1<float> DEPTH_LIMIT = Array1<float>(1, -999.0f);      // per area, m below datum
  Array1<float> DISTRIBUTION_PERCENTAGE = Array1<float>(1, -999.0f);  // per area, %
  float TOTAL_DREDGED_VOL = 0.0f;      // m^3 since the start
  float TOTAL_PLACED_VOL = 0.0f;
  Array1<float> TOT_VOL_PA, VOL_PA;    // per area: since the start, at the latest placement
  int NUM_AREAS = 0;
  int DISTRIBUTION = 1;                // 1 SEQUENTIAL, 2 PERCENT
  Array2<int> AREA_CELLS;              // (area, area cell), active ids
  Array1<int> NCELLS_AREA;             // per area
};

// The columns of a row of DREDGE_VOLUMES (1-based, as the CSV log counts them).
inline constexpr int DV_DREDGED = 1, DV_PLACED = 2, DV_EXCESS = 3, DV_TOT_DREDGED = 4, DV_TOT_PLACED = 5,
                     DV_TOT_EXCESS = 6, DV_REMAINING = 7, DV_IN_SOURCE = 8, DV_TO_DREDGE = 9;

struct DREDGE_DATA {
  bool dredging = false;               // an operation block was read
  int ndredge_operations = 0;
  float DREDGE_UPDATE_INTERVAL = 5.0f; // minutes as read, seconds after DREDGE_INIT
  std::vector<DREDGE_OP_TYPE> DREDGE_OPS;  // operation k is DREDGE_OPS[k - 1]
  int NUM_AREAS_READ = 0;              // placement blocks of the operation being read
  std::string METHOD_WORD;             // the last word of any method card, any operation
  float DREDGE_ELAPSED_TIME = 0.0f;    // s since the last update
  std::vector<std::ofstream> DREDGE_LOG_FILES;  // CSV log of each operation
  std::vector<std::array<float, 10>> DREDGE_VOLUMES;  // per operation, columns 1..10 at [0..9]
  bool initialised = false;            // DREDGE_INIT has run
};
inline DREDGE_DATA dredge_data;

// Operation k (1-based).
inline DREDGE_OP_TYPE& dredge_op(int k) { return dredge_data.DREDGE_OPS[static_cast<std::size_t>(k - 1)]; }
// Column c (1..10) of operation k's row of DREDGE_VOLUMES.
inline float& dredge_volume(int k, int c) {
  return dredge_data.DREDGE_VOLUMES[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(c - 1)];
}

// ---- cards (dredge_cards.cpp) ----------------------------------------------------
// Every setting to its default and no operations; closes the logs.
void DREDGE_DEFAULTS();
// Owns "DREDGE_UPDATE_INTERVAL" and "DREDGE_OPERATION_BEGIN".
void DREDGE_CARDS(std::string_view card, bool& found);
// The operation-block loop on the current (last) operation.
void DREDGE_OP_BLOCK();
// A "DREDGE_BEGIN" block into the current operation.
void DREDGE_SOURCE_BLOCK();
// A new placement area of the current operation and its "PLACEMENT_BEGIN" block.
void DREDGE_PLACEMENT_BLOCK();
// Appends a new operation record (ndredge_operations raised first).
void DREDGE_OP_ADD();
// Grows the card-filled per-area arrays of the current operation to NUM_AREAS_READ.
void DREDGE_PLACEMENT_ADD();

// ---- set-up (dredge_init.cpp) ----------------------------------------------------
void DREDGE_INIT();
void DREDGE_SETUP_WRITE();
// Reorders keys ascending (Shell's method), each id moving with its key.
void DREDGE_SORT_CELLS(float* keys, int* ids, int n);
// The CSV header line of an operation with num_areas placement areas.
std::string dredge_csv_header(int num_areas);

// ---- update (dredge_update.cpp) --------------------------------------------------
// Once per flow step; true when a dredging update ran.
bool DREDGE_STEP();
void DREDGE_UPDATE();
void DREDGE_TRIGGER(int k);
void DREDGE_PERIOD_CHECK(int k);
void DREDGE_PLACEMENT_STEP(int k);
void DREDGE_CSV_WRITE(int k);
void DREDGE_HARDBOTTOM_UPDATE();
// The volume above the dredge depths of operation k's source cells, m^3.
float dredge_source_volume(int k);

// ---- source and placement (dredge_source.cpp, dredge_place.cpp) ------------------
void DREDGE_SOURCE(int k);
void DREDGE_PLACE(int k, int area, float volume, float& placed, float& excess);
// Shell sort of 8-byte keys ascending, values moving with them; the key
// being inserted is held in single precision.
void DREDGE_SORT(double* keys, int* values, int n);

// ---- bed update (dredge_bed.cpp) -------------------------------------------------
void DREDGE_IMPLICIT_UPDATE();

// ---- hot start (dredge_restart.cpp) ----------------------------------------------
// The state a continued run needs, into and out of the open HDF5 file of a
// hot start; nothing without dredge operations. Write: false on a failure.
bool DREDGE_RESTART_WRITE(std::int64_t file);
void DREDGE_RESTART_READ(std::int64_t file);

}  // namespace vrx
