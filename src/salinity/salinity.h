// Salinity transport: depth-averaged salinity (ppt) carried by the flow as a
// passive scalar.
//
// The area owns SALINITY_DATA (settings, the salinity boundaries and the
// salinity fields) and runs, in a flow run with CALC_SALINITY ON:
//   SAL_DEFAULTS, SAL_CARDS          settings and boundary blocks (cards.cpp)
//   SAL_INIT                         boundaries from the flow boundaries with
//                                    their XMDF series (sal_boundary.cpp), the
//                                    initial field (sal_init.cpp)
//   SAL_SUMMARY                      settings summary
//   each time step, after the flow (and sediment) step:
//     SAL_IMP                        series at the step's time, the face
//                                    fluxes (SAL_FLUX_CLOSE), assembly,
//                                    BOUND_SAL, outer iterations, reports
//                                    (a warning for a step that ends above
//                                    its tolerance)
//     SAL_UPDATE (end of FLOW_UPDATE)    sal2 := sal1, sal1 := sal
//     SAL_RESTORE (a step redone)        sal := sal1
//   after a hot start: SAL_HOTSTART_FILL   boundary start salinity from sal.
//
// Read from other areas: the grid (cells, faces, dsxy, areap), the flow
// state of the step just computed (flux, hk, the face viscosity copy
// viskflow, h1, h2, iwet), the flow clock (time, step, ramp, time levels),
// the boundary records (cells, faces and the XMDF file and group of each
// boundary's cell string), the discretisation's scheme functions and
// deferred corrections, and SOLVE with equation code 5.
//
// Every open flow boundary (all kinds but parent-simulation boundaries) has
// one salinity boundary; its series "Sal_Times" (hours) and "Salinity" (ppt)
// lie in the group of the boundary's cell string in its XMDF file. Water
// entering through a boundary face brings the series salinity, ramped in
// from the cell's starting salinity; water leaving takes the cell's own
// salinity (zero gradient).
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"

namespace vrx {

// One salinity boundary.
struct SAL_BC_TYPE {
  int ncells = 0;
  Array1<int> cells;      // active ids of the boundary cells, in cell-string order
  Array1<int> faces;      // boundary face of each cell; cell2cell(face, cell) is its ghost
  int ntimes = 0;         // points of the series (0: no series, sal_bc stays)
  int itime = 1;          // current interval of the series, from 1
  float sal_bc = 0.0f;    // boundary salinity at the current time, ppt
  Array1<float> sal_times;  // hours
  Array1<float> sal_vals;   // ppt
  Array1<float> sal_start;  // salinity of each boundary cell at the start of the run
  std::string curve_file;   // SALINITY_CURVE of a boundary block
  std::string curve_path;
  std::string file, path;   // XMDF file and group the series came from (messages)
};

// The most salt water can hold, ppt: beyond the saltiest brines, so that a
// salinity above it (or below 0) is a mistyped or damaged value.
constexpr float SAL_MAX_PPT = 500.0f;

struct SALINITY_DATA {
  // Settings.
  bool saltrans = false;               // CALC_SALINITY
  int SAL_IC_KIND = 1;                 // 1 constant, 2 dataset, 3 scatter set
  float SAL_IC_VALUE = 35.0f;          // ppt
  int SALINITY_MAX_ITERATIONS = 30;
  float SAL_TOLERANCE = 1.0e-5f;
  float SALINITY_SCHMIDT_NUMBER = 1.0f;
  std::string SAL_IC_FILE, SAL_IC_PATH;
  std::string SAL_IC_SCATTER_FILE;
  // Where the cards that matter for messages stood ("  Control file: ..., line n").
  std::string max_iter_where;
  std::string ic_where;  // the initial-condition card (dataset or scatter set)

  // Salinity boundaries: exactly SAL_BC_COUNT records.
  int SAL_BC_COUNT = 0;
  std::vector<SAL_BC_TYPE> SAL_BC_LIST;
  // Names of SALINITY_CELLSTRING cards, with their own count.
  int SAL_CELLSTRING_COUNT = 0;
  std::vector<std::string> SAL_CELLSTRING_NAMES;

  // Scatter points of the initial condition: x', y' (local frame), salinity,
  // containing active cell.
  int SAL_IC_NPOINTS = 0;
  struct ScatterPoint {
    float x = 0.0f, y = 0.0f, sal = 0.0f;
    int cell = -1;
  };
  std::vector<ScatterPoint> sal_ic_points;

  int iterations = 0;  // outer iterations of the last step
  int steps_short = 0;  // steps of this run whose iterations ended above the tolerance
  long steps_solved = 0;      // salinity steps of this run
  float worst_short = 0.0f;   // the largest residual such a step ended at, ppt

  // Fields, extent NCELLS_D (sal2 only under the three-level scheme).
  Array1<float> sal, sal1, sal2, dsalx, dsaly, susal, rsal;
  // The step solves for the change of salinity over the step rather than
  // for salinity itself: salbase holds sal as the solve starts (ghosts with
  // their boundary values), salinc the change (0 in the ghosts), and
  // susalinc the source of the equation of the change, the residual of the
  // step's system at salbase formed term by term. Extent NCELLS_D.
  Array1<float> salbase, salinc, susalinc;
  // The deferred correction of each face (NMAXFACES, NCELLS) as the source
  // took it in the last outer iteration, the change towards the face's own
  // correction that iteration found, and the share of that change each
  // iteration takes (see SAL_IMP). A face's two sides hold opposite values.
  Array2<float> dcface, dcgap, dcshare;
  // The face fluxes the step carries salinity by (NMAXFACES, NCELLS_D): the
  // flow's, with each wet cell's water balance closed (SAL_FLUX_CLOSE), and
  // the potential of their correction (NCELLS_D). Where the flow's fluxes
  // close every balance already they are taken as they are.
  Array2<float> flux;
  Array1<float> fluxpot;
  bool flux_closed = false;  // flux holds the step's fluxes (else the flow's serve)
};
inline SALINITY_DATA salinity;

// Services of areas above this one, filled by the top area.
struct SAL_HOOKS {
  // Structure terms of the salinity system (reads sal; adds to susal, sp,
  // acoef, and to susalinc its terms at the first guess: a coefficient a
  // towards a salinity S adds a (S - sal(i)) there).
  void (*STRUCT_BOUND_SAL)() = nullptr;
  // Terms between cells that share no face (the ends of a culvert), added
  // to the source su of the equation of the change before every solve of
  // the step, from the change salinc so far.
  void (*STRUCT_SAL_LINKS)() = nullptr;
  // The share of each cell's volume open to water (NCELLS_D): the pores of a
  // rubble mound, 1 elsewhere. Salt is stored where the water is. Null or
  // empty: every cell is open water.
  const Array1<float>* water_share = nullptr;
};
inline SAL_HOOKS sal_hooks;

// ---- entry points of the run control ------------------------------------------
void SAL_DEFAULTS();
void SAL_CARDS(std::string_view card, bool& found);
void SAL_INIT();
void SAL_SUMMARY();
void SAL_IMP();

// Level shift at the end of a step, restore before a redone step, and the
// boundary start salinity after a hot start.
void SAL_UPDATE();
void SAL_RESTORE();
void SAL_HOTSTART_FILL();

// ---- cards ------------------------------------------------------------------------
void SAL_BC_ADD();
void SAL_BC_BLOCK_READ();

// ---- boundaries --------------------------------------------------------------------
void SAL_BC_INIT();
// Fills record k + 1 from the group `path` of `file` and returns it in k.
void SAL_BC_XMDF_READ(const std::string& file, const std::string& path, int ncells,
                      const Array1<int>& cells, const Array1<int>& faces, int& k);
void SAL_BC_TIME_ADVANCE();

// ---- initial condition ---------------------------------------------------------------
void SAL_INIT_SCATTER();
void SAL_DRY_RESET();

// ---- the step ------------------------------------------------------------------------
// The water a cell holds, m: its level above its bed at the end of the step
// (level 0), at its start (1) or a step earlier (2), none where the level
// stands at or below the bed. Dry cells count too: thin water left where a
// front passed or an edge fell dry is water of the basin and keeps its salt,
// and a dry cell whose level stands at its bed holds neither water nor salt,
// whatever salinity it stores. The flow keeps this water, over every cell.
struct SAL_HELD {
  const float* level = nullptr;  // kinematic pressure (g times the level)
  const float* bed = nullptr;
  const float* depth = nullptr;  // without the level of that time: the depth
  float gravinv = 0.0f;
  float operator()(int i) const {
    if (level) return std::max(level[i - 1] * gravinv - bed[i - 1], 0.0f);
    return depth ? std::max(depth[i - 1], 0.0f) : 0.0f;
  }
};
SAL_HELD SAL_WATER(int level);
// The step's face fluxes in salinity.flux: the flow's, corrected so that
// every wet cell's water balance closes.
void SAL_FLUX_CLOSE();
void COEFFSOURCESINK_SAL();
void BOUND_SAL();
void SAL_STATS_REPORT();
// The end-of-run line of the steps whose iterations ended above the
// tolerance: how many of the run's salinity steps, and the largest residual.
void SAL_RUN_REPORT();
// Steps named in a warning when their iterations end above the tolerance;
// later ones are counted for the end-of-run line.
inline constexpr int kSalNamedSteps = 5;
// The iteration line: 4 blanks, I10, 1 blank, E13.4 (0.dddd form).
std::string sal_iter_line(int it, float residual);

}  // namespace vrx
