// Boundary set-up and per-step forcing of the open boundaries.
//
//   BOUND_INIT   once, after the grid and before the structures: drops the
//                multiple-WSE records that a WSE-and-velocity record repeats,
//                reads every record's cell string, sets up each kind (curves
//                read and conditioned, flux direction, gradient offsets, tide
//                lags, per-cell arrays; parents and nested boundaries through
//                boundary/nest.h, tidal databases through
//                boundary/tidal_database.h), registers the cell strings by kind
//                code in bnd.cellstrings, checks that every boundary face
//                leads to a ghost cell and builds the closed-face list
//                (WALL_FACES_BUILD with the ghosts of the strings cleared).
//   BOUND_EVAL   first action of every flow step (and of its re-entry after a
//                step reduction): the ramped flow of every flux boundary and
//                the ramped water levels and velocities of every water-level
//                boundary for the step's time (qbnd, wsebnd, ubnd, vbnd); the
//                parents' windows advance and the nested boundaries
//                interpolate them (NEST_EVAL).
//
// Per-cell arrays of a record have ncells entries, entry j belonging to
// cells(j); the ramp blends every imposed level and velocity from the
// record's start values (wsebnd0, ubnd0, vbnd0: zero from set-up, the
// restarted state after a hot start) towards the forcing.
#pragma once
#include <span>

#include "base/arrays.h"
#include "boundary/boundary_data.h"

namespace vrx {

// ---- set-up ------------------------------------------------------------------------
void BOUND_INIT();

// Reference position of a string of n cells: its middle, n/2 in integer
// division, and 1 for a one-cell string (its own reference cell).
inline int bound_mid(int n) { return n / 2 < 1 ? 1 : n / 2; }

// Removes every multiple-WSE record whose cell string (file and path) is also
// the string of a multiple-WSE-and-velocity record.
void BOUND_MULTIWSE_DEDUP();

// Kind set-ups, one record each, run by BOUND_INIT right after the record's
// cell string is read (ncells, cells, faces set).
//   flux: default inflow direction (the inward normal of the middle cell's
//     boundary face, or for a node string the direction from that face back
//     to the cell centre); a direction within 5 degrees of the boundary's
//     tangent is fatal; units factor (per cell, per boundary, ft^3/s) applied
//     to the constant or to the smoothed flow curve; stage-flux curve read.
void BOUND_FLUX_INIT(BC_FLUX_TYPE& r);
//   tidal/harmonic/station: WSE correction off below 3 cells; wsebnd0,
//     wsebnd, wseadj (gradient offsets from the reference cell), wsebndc
//     (correction on), lag (ncells, ntc): the incident tide's phase lag,
//     speed * distance along the incident direction / sqrt(g * mean depth).
void BOUND_TIDAL_INIT(BC_TIDAL_TYPE& r);
//   single WSE: curve read, order capped, time smoothing; per-cell arrays;
//     gradient offsets.
void BOUND_WSE_INIT(BC_WSE_TYPE& r);
//   multiple WSE: per-cell curves read, smoothed along the string and in time.
void BOUND_MULTIWSE_INIT(BC_MULTIWSE_TYPE& r);
//   multiple WSE and velocity: both sets of per-cell curves read and smoothed.
void BOUND_MULTIWSEVEL_INIT(BC_MULTIWSEVEL_TYPE& r);
//   cross-shore: string reordered to begin at its deeper end; wsebnd (the
//     level profile), ubnd, vbnd zeroed. Fewer than 2 cells is fatal.
void BOUND_XSHORE_INIT(BC_XSHORE_TYPE& r);

// Registers every record's string in bnd.cellstrings, by kind code 1..10 and
// record order within a kind.
void BOUND_CELLSTRINGS_REGISTER();
// Checks that every registered boundary face leads to a ghost cell (fatal with
// the cell's id otherwise) and builds the closed-boundary face list from the
// ghosts no string uses.
void BOUND_WALL_FACES();

// Seeds of the ponding flood fill: for every string cell c and its ghost g,
// W(c) = iwet(c) and W(g) = iwet(g).
void BOUND_POND_SEEDS(const Array1<int>& iwet, Array1<int>& W);

// Start values of the ramp after a hot start: the water level (p / g) and the
// velocities of each boundary cell in the restarted state. A cold start keeps
// them zero.
void BOUND_HOTSTART_FILL();

// ---- per step ----------------------------------------------------------------------
void BOUND_EVAL();

// Value at time t of a series (times ascending) with requested order nti;
// `inc` is the stencil start kept between calls. Clamped to the first and
// last values outside the series; an empty series gives 0.
float bound_series_value(std::span<const float> times, std::span<const float> values, int nti,
                         int& inc, float t);

// Per-kind parts of BOUND_EVAL for one record at time t (h since the run's
// start), ramp factor ramp and start hour of the year t0.
void BOUND_FLUX_EVAL(BC_FLUX_TYPE& r, float t, float ramp);
void BOUND_TIDAL_EVAL(BC_TIDAL_TYPE& r, float t, float ramp, float t0);
void BOUND_WSE_EVAL(BC_WSE_TYPE& r, float t, float ramp);
void BOUND_MULTIWSE_EVAL(BC_MULTIWSE_TYPE& r, float t, float ramp);
void BOUND_MULTIWSEVEL_EVAL(BC_MULTIWSEVEL_TYPE& r, float t, float ramp);
void BOUND_TDBWSE_EVAL(BC_TDBWSE_TYPE& r, float t, float ramp, float t0);
// The database's east/north velocities are turned into grid axes with the
// record's rotangle (the grid's stored angle, radians).
void BOUND_TDBWSEVEL_EVAL(BC_TDBWSEVEL_TYPE& r, float t, float ramp, float t0);

// The water level that a record's forcing gives its cell j at time t (h since
// the run's start; t0 the start hour of the year) before the ramp: the same
// formulas the evaluators above use, without changing the record (a series
// searches from a copy of its stencil start).
float BOUND_TIDAL_LEVEL(const BC_TIDAL_TYPE& r, int j, float t, float t0);
float BOUND_WSE_LEVEL(const BC_WSE_TYPE& r, int j, float t);
float BOUND_MULTIWSE_LEVEL(const BC_MULTIWSE_TYPE& r, int j, float t);
float BOUND_MULTIWSEVEL_LEVEL(const BC_MULTIWSEVEL_TYPE& r, int j, float t);
float BOUND_TDBWSE_LEVEL(const BC_TDBWSE_TYPE& r, int j, float t, float t0);
float BOUND_TDBWSEVEL_LEVEL(const BC_TDBWSEVEL_TYPE& r, int j, float t, float t0);

}  // namespace vrx
