// Nesting: open boundaries driven by the saved solution of a coarser parent
// simulation, either a run of this model (a Cartesian or telescoping grid,
// values at cell centres) or a triangular-mesh model (a fort.14 mesh with
// fort.63 / fort.64 solutions, values at nodes).
//
// Data: the parent records (BC_PARENT_TYPE) and the nested records
// (BC_NESTWSE_TYPE, BC_NESTWSEVEL_TYPE) of boundary/boundary_data.h.
//
// Order in a run:
//   NEST_PARENT_INIT     boundary initialisation, after the cross-shore
//                        set-up: each parent's control file, grid, points in
//                        the child's projection and time mapping, and its
//                        zeroed window of time levels
//   NEST_INIT            then: each nested boundary's cells, positions,
//                        zeroed buffers and interpolation table from the
//                        parent grid (parents with their grids read first)
//   NEST_PARENT_RELEASE  after every boundary is set up: drops the parent
//                        grid tables only the interpolation tables needed
//   NEST_EVAL            each flow step, inside the boundary forcing after
//                        the single-point kinds: advances every parent's
//                        window, then interpolates every nested boundary in
//                        space and time and applies offset and ramp
//
// Parent time axis: a parent solution time t (hours for this model, seconds
// for fort.63/64) stands at t * timefac + starthrs hours of the child's run,
// starthrs being the parent's start minus the child's start, taken from the
// child's final start date at initialisation.
//
// Parent cell tables are face first, as the child grid's: cell2cell(s, k)
// is the neighbour of parent cell k in slot s (0 none), facedir(s, k) its
// side (1 north, 2 east, 3 south, 4 west); a Cartesian parent of ni columns
// numbers cell (i, j) as (j - 1) ni + i:
//
//          k+ni                slot 1 north
//   k-1 -- k -- k+1      slot 4 west    slot 2 east
//          k-ni                slot 3 south
//
// Interpolation table of a nested boundary (shared by its levels and
// velocities): column k belongs to boundary cell k; intpcell(1, k) = n, the
// number of parent points used (0: no parent data), intpcell(2..n+1, k) the
// parent cell or node numbers and intpwgt(1..n, k) their weights.
//
// Unset values: a parent value of -90 or less is not used in the spatial
// interpolation; -999 marks a buffered or boundary level that no parent
// data reached, left out of the time interpolation.
// Such a level never reaches the flow equations: wet cells take the value
// interpolated along the string between their nearest cells with a value,
// and a cell still without one keeps its own current water level.
//
// Levels: a parent's levels stand above the user's datum; each is taken to
// the run's reference height (grid/level_datum.h) as it is carried to the
// boundary cells, so the windows and wsebnd hold levels as the run holds
// them; the diagnostic series gives them back above the user's datum.
#pragma once
#include <span>
#include <string>

#include "base/arrays.h"
#include "boundary/boundary_data.h"
#include "grid/projection.h"

namespace vrx {

// ---- set-up ---------------------------------------------------------------------

// Every parent record in order: kind by the control file's extension
// ("vxcards" in any case: this model, else a fort.14 mesh), grid, projection,
// solution names, time mapping and zeroed windows. No start date and no time
// offset for a parent is fatal, naming it.
void NEST_PARENT_INIT();

// Every nested record (water level, then water level and velocity), in order:
// cell string (when not read yet), cell centres, zeroed buffers and the
// interpolation table.
void NEST_INIT();

// Drops the parent grid tables that only NEST_INIT uses (neighbours, sizes,
// cell types, mesh elements); points and windows stay.
void NEST_PARENT_RELEASE();

// Reads a parent control file (screen note "Reading parent VRX grid control
// file:" and its name). The whole file is read; the cards below replace what
// the boundary input gave; a malformed value of one of them is fatal naming
// the file and line. Card names are compared exactly.
//   SIMULATION_LABEL                      label of the default dataset paths
//   GRID_CELL_TYPES                       cell_types_path
//   GRID_FILE / TELESCOPING(_FILE)        grid_file (telescoping for the latter)
//   GRID_ANGLE, GRID_ORIENTATION          angle = 360 - value (degrees)
//   GRID_ORIGIN_X, GRID_ORIGIN_Y          origin (m)
//   STARTING_DATE_TIME, START_DATE_TIME,
//   STARTING_JDATE, STARTING_JDATE_HOUR   start_day (written only when read)
//   HORIZONTAL/VERTICAL_PROJECTION blocks proj
//   GLOBAL_WATER_LEVEL_OUTPUT, WSE_OUT_FILE   wse_file
//   GLOBAL_VELOCITY_OUTPUT, VEL_OUT_FILE      vel_file (only with vel_file given)
// A file named without a directory is taken from the control file's. Then:
// parent and child projections must be both local or both not local; blank
// solution names become <dir><base>_wse.h5 (else _sol.h5) and
// <label>/Water_Elevation, and, when the velocity names are passed,
// <dir><base>_vel.h5 (else _sol.h5) and <label>/Current_Velocity.
void NEST_PARENT_CARDS_READ(const std::string& control_file, std::string& grid_file,
                            PROJECTION_TYPE& proj, std::string& wse_file, std::string& wse_path,
                            std::string* vel_file, std::string* vel_path, double& start_day,
                            std::string& cell_types_path, double& origin_x, double& origin_y,
                            float& angle, bool& telescoping);

// A Cartesian parent grid from its XMDF grid file: "CellTypes" in the group
// of cell_types_path, "CoordsI" / "CoordsJ" in the group of its first path
// component. Fills npcells, nactive (cells of type 1), celltype (1 active,
// else the file's value), x, y (centres in the parent's frame), dx, dy and
// the tables with 4 slots. Every failure is fatal naming file and path.
void NEST_PARENT_GRID_XMDF_READ(const std::string& grid_file, const std::string& cell_types_path,
                                BC_PARENT_TYPE& p);
// A telescoping parent grid (".tel" layout): the same fields with 6 slots;
// celltype 0 where the depth is -999.
void NEST_PARENT_GRID_READ(const std::string& grid_file, BC_PARENT_TYPE& p);

// ---- run time ---------------------------------------------------------------------

// The nested part of the boundary forcing at the flow clock's time: each
// parent's windows advance (BOUND_WSE_FILE_READ, BOUND_VEL_FILE_READ), then
// each nested record gets wsebnd (and ubnd, vbnd):
//   wsebnd = r (level + wseoffset) + (1 - r) wsebnd0,  ubnd = r u + (1 - r) ubnd0
// with r the ramp factor; a cell without a level takes its own water level.
void NEST_EVAL();

// One nested record's water levels at the flow clock's time: starts the
// record's window at its first call (started), carries each parent level
// entering it to the cells once (appending it to the diagnostic series when
// output is on), interpolates in time and fills wet cells without a level
// along the string. Cells left without a level hold -999. parent_name names
// the parent in the fatal report of a window that cannot advance.
void NEST_WSE_INTERP(int parent_order, const Array1<float>& parent_times, int npoints,
                     const Array2<float>& parent_levels, int ncells, const Array1<int>& cells,
                     int npts_interp, const Array2<int>& interp_index, const Array2<float>& interp_coef,
                     int order, Array1<float>& times, Array2<float>& levels, Array1<float>& wse_bc,
                     bool output, const std::string& output_file, bool& started,
                     const std::string& parent_name);
// The same for velocities (no gap fill: a cell without parent data gets 0;
// one warning per call when a component exceeds 3 m/s).
void NEST_VEL_INTERP(int parent_order, const Array1<float>& parent_times, int npoints,
                     const Array2<float>& parent_u, const Array2<float>& parent_v, int ncells,
                     int npts_interp, const Array2<int>& interp_index, const Array2<float>& interp_coef,
                     int order, Array1<float>& times, Array2<float>& u_levels, Array2<float>& v_levels,
                     Array1<float>& u_bc, Array1<float>& v_bc, bool output, const std::string& output_file,
                     bool& started, const std::string& parent_name);

// One list of source values through an interpolation table: out(k) is the
// weighted mean over the valid (> -90) sources of column k, or dflt where
// their weights sum below 1e-4.
void NEST_SPATIAL_INTERP(int n, int nrows, const Array2<int>& interp_index,
                         const Array2<float>& interp_coef, float dflt, std::span<const float> source,
                         std::span<float> out);
// Fills the flagged entries (gap(k) = 1) of a list from their nearest
// unflagged entries with a value (not -999) on either side, linearly in
// position, or from the one side that has one; an entry with neither keeps
// its value and is reported ("Could not fill-in gap").
void NEST_GAP_FILL(int n, std::span<const int> gap, std::span<float> values);

// ---- stand-alone set-ups (no step of a run calls them) ------------------------------

// A fort.14 parent for n target points (x, y) in the child's projection, in
// one call: reads the mesh (nnodes), gives a mesh without a projection
// Geographic NAD83 degrees (warning), builds the tables (nper = 3, idx(4, n),
// wgt(3, n)) and checks the solution files: each must exist; a fort.63 /
// fort.64 file gets a blank path and must hold its two header lines; an
// XMDF file without a path gets "Datasets/Water Surface Elevation (63)" or
// "Datasets/Depth-averaged Velocity (64)" with a warning. With a velocity
// file, angle (when asked) receives the child grid's rotation in radians.
void NEST_ADCIRC_PARENT_SETUP(const std::string& grid_file, int& nnodes, PROJECTION_TYPE& proj, int n,
                              const Array1<double>& x, const Array1<double>& y, int& nper, Array2<int>& idx,
                              Array2<float>& wgt, std::string& wse_file, std::string& wse_path,
                              std::string* vel_file = nullptr, std::string* vel_path = nullptr,
                              float* angle = nullptr);
// A parent of this model given by its control file, in one call: the cards
// (start_day written when the file gives a start), the grid (ncells), the
// tables (nper = 4, idx(5, n), wgt(4, n)) and the solution names; the
// velocity names only when both are passed. angle (when asked) receives the
// child's rotation minus the parent's, in radians.
void NEST_PARENT_SETUP(const std::string& control_file, double& start_day, std::string& grid_file, int& ncells,
                       PROJECTION_TYPE& proj, int n, const Array1<double>& x, const Array1<double>& y, int& nper,
                       Array2<int>& idx, Array2<float>& wgt, std::string& wse_file, std::string& wse_path,
                       std::string* vel_file = nullptr, std::string* vel_path = nullptr, float* angle = nullptr);

}  // namespace vrx
