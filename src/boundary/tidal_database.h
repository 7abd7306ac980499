// Tidal databases: harmonic constants of the water level (and currents) at
// the points of a tidal-database boundary.
//
//   unstructured   ENPAC2003, EC2001: a triangle mesh "<name>.grd" (fort.14
//                  layout) and "<name>.tdb" with, per mesh node, amplitude and
//                  phase of every constituent for the level and for the two
//                  current components. Only the part of the mesh around the
//                  boundary is kept, and only its nodes are parsed.
//   global         LEPROVOST ".legi", FES95.2 ".fes95.2", FES2004
//                  "_fes2004.asc": one longitude-latitude grid file per
//                  constituent (amplitude in cm, phase in degrees).
//
// Life in a run: BOUND_INIT reads each tidal-database record's cell string,
// then calls BOUND_TDBWSE_INIT / BOUND_TDBWSEVEL_INIT for it. They place the
// boundary cells, convert them to the database's coordinates, read the
// database there, fill points the database does not cover from the nearest
// covered point, and complete every constituent from the constituent table
// for the start year. Afterwards the record holds (per cell j, constituent k):
//   amp(j,k) [m], phase(j,k) [rad], speed(k) [rad/h], fnodal(k), eqarg(k)
//   [rad], and for the velocity kind ampu/phaseu/ampv/phasev (east and north
//   components) and rotangle, the grid's rotation [rad];
// so that the level at hours T since 0 h on 1 January of the start year is
//   wseoffset + sum_k amp(j,k) fnodal(k) cos(speed(k) T + eqarg(k) - phase(j,k)).
//
// A point that no database value reaches is marked -999 by the readers.
#pragma once
#include <string>

#include "base/arrays.h"
#include "boundary/boundary_data.h"
#include "grid/projection.h"

namespace vrx {

// Harmonic constants at a set of points as a database delivers them.
struct TDB_CONSTITUENTS {
  int ncons = 0;
  Array1<std::string> con_name;  // names as the database gives them (6 characters)
  Array1<float> con_speed;       // degrees per hour; -1 when the database gives none
  // (points, ncons): amplitude as stored (global grids: m) and phase in
  // degrees [0, 360); -999 at points without data.
  Array2<float> con_amp, con_phase;
  // The same for the east and north current components (velocity kind only).
  Array2<float> con_u_amp, con_u_phase, con_v_amp, con_v_phase;
};

// Most constituents a ".tdb" may hold.
inline constexpr int TDB_MAX_CONSTITUENTS = 38;

// ---- unstructured databases (ENPAC2003, EC2001) ---------------------------------------
// Points (x, y) in the mesh's coordinates; names requested (count 0: every
// constituent of the file, in file order), else those names in the order
// requested, a name the file lacks being skipped with a warning. Velocities
// are read only when `velocities` is set.
void TIDAL_DB_UNSTRUCT_READ(const std::string& name, const std::string& path, int npts,
                            const Array1<double>& x, const Array1<double>& y, int con_req_count,
                            const Array1<std::string>& con_req_names, bool velocities,
                            TDB_CONSTITUENTS& out);
// Constituents of the wanted mesh nodes: node_map(m) is the mesh node number
// of wanted node m, increasing. Fills `out` per wanted node.
void TIDAL_DB_TDB_READ(const std::string& file, int nsub, const Array1<int>& node_map,
                       int con_req_count, const Array1<std::string>& con_req_names,
                       bool velocities, TDB_CONSTITUENTS& out);
// Complex (A e^{i phi}) interpolation of node constants to points by mesh
// recipes idx(4, npts), wgt(3, npts); a point of kind 0 gets -999.
void TIDAL_DB_INTERP_PTS(int npts, const Array2<int>& idx, const Array2<float>& wgt,
                         const TDB_CONSTITUENTS& nodes, TDB_CONSTITUENTS& pts);

// ---- global grids (LEPROVOST, FES95.2, FES2004) --------------------------------------
// Points as longitude and latitude in degrees. Requested names (count 0: the
// database's default list). Amplitudes in m.
void TIDAL_DB_READ(const std::string& name, const std::string& path, int npts,
                   const Array1<double>& x, const Array1<double>& y, int con_req_count,
                   const Array1<std::string>& con_req_names, TDB_CONSTITUENTS& out);
// Reads one grid file per constituent into out.con_amp / con_phase, which
// the caller has sized (npts, ncons).
void TIDAL_DB_GLOBAL_READ(const std::string& path, const std::string& name, int npts,
                          const Array1<double>& x, const Array1<double>& y, int ncons,
                          const Array1<std::string>& con_name, Array2<float>& con_amp,
                          Array2<float>& con_phase);

// ---- boundary set-up --------------------------------------------------------------------
// One record, after BOUND_INIT has read its cell string (ncells, cells, faces).
void BOUND_TDBWSE_INIT(BC_TDBWSE_TYPE& r);
void BOUND_TDBWSEVEL_INIT(BC_TDBWSEVEL_TYPE& r);

// The harmonic description of one boundary's points (xbnd, ybnd in the grid's
// projection): database read in its own projection `proj` (a LOCAL datum is
// replaced by geographic NAD83 degrees, with a warning), points without data
// filled from the nearest point with data, constituents completed from the
// table of the start year, everything in radians, smoothing along the string
// (an even width is raised by one). `vel` (velocity kind) receives the
// current constants. `where` names the boundary in messages, `cells` (the
// record's cells) its points.
struct TDB_SETUP_RESULT {
  int ntc = 0;
  Array1<std::string> names;
  Array1<float> speed, fnodal, eqarg;      // rad/h, -, rad
  Array2<float> amp, phase;                 // (ncells, ntc): m, rad
  Array2<float> ampu, phaseu, ampv, phasev;
};
void BOUND_TIDAL_SETUP(const std::string& dbname, const std::string& dbpath,
                       PROJECTION_TYPE& proj, int ncells, const Array1<double>& xbnd,
                       const Array1<double>& ybnd, int smooth_iter, int& smooth_width,
                       int con_req_count, const Array1<std::string>& con_req_names,
                       bool velocities, const std::string& where, TDB_SETUP_RESULT& out,
                       const Array1<int>* cells = nullptr);

// Fills every point whose first-constituent amplitude is below -900 with all
// constants of the nearest point with data (x, y: database coordinates; the
// lower index on equal distances; points filled earlier count as having
// data). Returns the filled points (1-based, string order); stops when no
// point has data. The warning names each point by its place along the string
// and, when `cells` is given, by its cell's id in the grid file.
std::vector<int> TDB_FILL_MISSING(int npts, const Array1<double>& x, const Array1<double>& y,
                                  TDB_CONSTITUENTS& c, const std::string& where,
                                  const Array1<int>* cells = nullptr);

}  // namespace vrx
