// The open boundaries of the flow model: one record per boundary, in one
// growable array per boundary kind, plus the parent simulations that nested
// boundaries share.
//
// A record is appended with its kind's defaults when the control file declares
// a boundary (single-line cell-string cards or a BOUNDARY_BEGIN block), and is
// then filled in three stages:
//   input   the card readers write the settings into the record just appended;
//   init    the boundary initialisation reads the cell string (cells, faces),
//           the forcing series, and derives the per-cell values;
//   step    the per-step boundary forcing rewrites wsebnd, qbnd, ubnd, vbnd.
//
// Records are numbered from 1 in their array and refer to one another by that
// number (a nested record names its parent record by `iparent`), never by
// address: an append may move every record of its array.
//
// Kind codes (CELLSTRING_TYPE::id and the block reader's decision):
//   1 flux            2 tidal constituents, harmonics or tidal station
//   3 single WSE      4 multiple WSE (one series per cell)
//   5 multiple WSE and velocity           6 cross-shore
//   7 nested WSE      8 nested WSE and velocity
//   9 tidal-database WSE                 10 tidal-database WSE and velocity
//
// Units held: times in hours on the run's clock (hour 0 the start date);
// tidal phases, equilibrium arguments and incident directions in radians,
// speeds in radians per hour; flux directions in degrees in the grid's frame.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "grid/projection.h"

namespace vrx {

inline constexpr int BND_FLUX = 1;
inline constexpr int BND_TIDAL = 2;
inline constexpr int BND_WSE = 3;
inline constexpr int BND_MULTIWSE = 4;
inline constexpr int BND_MULTIWSEVEL = 5;
inline constexpr int BND_XSHORE = 6;
inline constexpr int BND_NESTWSE = 7;
inline constexpr int BND_NESTWSEVEL = 8;
inline constexpr int BND_TDBWSE = 9;
inline constexpr int BND_TDBWSEVEL = 10;

// One boundary's cells in the uniform form the flow terms loop over.
struct CELLSTRING_TYPE {
  int id = 0;               // kind code (1..10) of the owning record
  int ncells = 0;
  Array1<int> cells;        // active cell ids
  Array1<int> faces;        // boundary face of each entry; cell2cell(face, cell) is a ghost
};

// The boundary reference every record starts with.
struct BND_HEAD {
  int idnum = 0;            // boundary ID inside the boundary-ID file
  int idtype = 0;           // 1 cell string, 2 node string
  std::string bidfile;      // boundary-ID file (".h5", ".bid", ".2dm")
  std::string bidpath;      // cell-string group path, or the ID as text
  int ncells = 0;           // boundary (cell, face) pairs, from the cell string
  Array1<int> cells;
  Array1<int> faces;
  // Water-level records: the pressure-correction coefficient of each face
  // that its cell's row took onto the diagonal this iteration (BOUND_PP_WSE),
  // until the face's flux has taken its correction (BOUND_PVFC_LEVEL_FACES).
  Array1<float> ppcoef;
};

struct BC_FLUX_TYPE : BND_HEAD {
  int iqtype = 2;           // 1 constant, 2 flow time series, 3 stage-flow curve
  int ntimes = 0;
  int inc = 1;              // interpolation cursor into times
  float conv = 0.667f;      // conveyance exponent, 0.5..1
  float angle = -999.0f;    // inflow direction, degrees in the grid's frame; < -900 unset
  float qbnd = 0.0f;        // flow through the boundary this step, m^3/s
  float qconst = 0.0f;      // constant flow, in the units of iunits until init
  Array1<float> times;      // h
  int nstage = 0;
  Array1<float> stage;      // m
  Array1<float> qcurve;     // flows of the time series
  Array1<float> qstage;     // flows of the stage-flow curve, m^3/s
  int iunits = 0;           // 0 m^3/s/cell, 1 m^3/s, 2 ft^3/s, 3 ft^3/s/cell
  int nti = 1;              // temporal interpolation order 1..3
  int ntsw = 0;             // time smoothing width 0..9
  int ntsi = 0;             // time smoothing iterations 0..3
  std::string qfile, qpath;
  float cardangle = -999.0f; // grid angle (deg) held when its direction or gradient card was read
  long dry_steps = 0;       // steps in which an outflow drew less than asked: its cells ran dry
  // An inflow's share of each cell, by the conveyance its cells had at the
  // step's start, held through the step's iterations; cleared when the
  // step's forcing is evaluated (empty: taken at the next distribution).
  Array1<float> share;
  // An outflow's draw of each cell as the pressure correction takes it
  // (BOUND_FLUX_DISTRIB, BOUND_PUMP_PP): the cell's share of the flow asked
  // (m^3/s), the line of the draw by the cell's level that the correction's
  // row holds, at the level now (m^3/s), and its slope (m^3/s per unit of g
  // times the level). Sized once.
  Array1<float> draw_asked;
  Array1<float> draw_model;
  Array1<float> draw_slope;
};

struct BC_TIDAL_TYPE : BND_HEAD {
  bool tidecorr = true;     // named constituents with nodal factors; false: free harmonics
  std::string station;      // tidal station name (blank for other tidal boundaries)
  int ntc = 0;
  Array1<float> amp;        // m
  Array1<float> speed;      // rad/h
  Array1<float> phase;      // rad
  Array1<float> fnodal;     // nodal factors (named constituents)
  Array1<float> eqarg;      // equilibrium arguments, rad (named constituents)
  Array1<std::string> names;
  float angle = -999.0f;    // incident direction, rad in the grid's frame; < -900 none
  Array2<float> lag;        // (ncells, ntc) phase lag, rad
  float dwsex = 0.0f, dwsey = 0.0f;  // water-level gradient along grid x and y
  float wseoffset = 0.0f;
  Array1<float> wsebnd0, wsebnd, wseadj, wsebndc;
  bool wsecorr = true;      // wind and wave correction of the boundary water level
  float cardangle = -999.0f; // grid angle (deg) held when its direction or gradient card was read
};

struct BC_WSE_TYPE : BND_HEAD {
  int ntimes = 0;           // 0: the constant wseconst
  int inc = 1;
  float wseconst = 0.0f;
  float wseoffset = 0.0f;
  float dwsex = 0.0f, dwsey = 0.0f;
  Array1<float> wsebnd0, wsebnd, wseadj, wsebndc;
  Array1<float> times;      // h
  Array1<float> wsevals;    // m
  int interpmethod = 0;     // 1 piecewise polynomial, 2 cubic spline
  int nti = 2;
  int ntsw = 0;
  int ntsi = 0;
  std::string wsefile, wsepath;
  bool wsecorr = true;
  float cardangle = -999.0f; // grid angle (deg) held when its direction or gradient card was read
};

struct BC_MULTIWSE_TYPE : BND_HEAD {
  int ntimes = 0;
  int inc = 1;
  float wseoffset = 0.0f;
  Array1<float> wsebnd, wsebnd0;
  Array1<float> times;      // h
  Array2<float> wsevals;    // (ntimes, ncells), m
  int nti = 2;
  int ntsi = 0, ntsw = 0;
  int nssi = 0, nssw = 0;
  std::string wsefile, wsepath;
};

struct BC_MULTIWSEVEL_TYPE : BND_HEAD {
  int ntimes = 0;
  int inc = 1;
  float wseoffset = 0.0f;
  Array1<float> wsebnd, wsebnd0;
  int nveltimes = 0;
  int incvel = 1;
  Array1<float> ubnd, ubnd0, vbnd, vbnd0;
  Array1<float> times;      // h
  Array2<float> wsevals;    // (ntimes, ncells)
  Array1<float> veltimes;   // h
  Array2<float> uvals, vvals;  // (nveltimes, ncells)
  int nti = 2, ntivel = 2;
  int ntsw = 0, ntsi = 0, ntswvel = 0, ntsivel = 0;
  int nssi = 0, nssw = 0, nssivel = 0, nsswvel = 0;
  std::string wsefile, wsepath, velfile, velpath;
};

struct BC_XSHORE_TYPE : BND_HEAD {
  Array1<float> wsebnd, ubnd, vbnd;
  // Whether the faces' fluxes hold the pressure correction of this outer
  // iteration (BOUND_PVFC_GHOSTS): they stay as corrected, as the faces
  // between cells do, until the velocities are solved again (BOUND_UV).
  bool faces_corrected = false;
};

// A parent simulation (a coarser run of this model, or a triangular-mesh
// model's fort.63/fort.64 solution) whose solution drives nested boundaries.
// One record per distinct parent grid file.
struct PARENT_STREAM;  // an open parent solution file (boundary series readers)

struct BC_PARENT_TYPE {
  int ptype = 0;            // 1 this model (".vxcards" control file), 2 fort.14/63/64
  bool usevel = false;      // velocities are read as well
  int nti = 1, ntivel = 1;  // largest orders of the nested boundaries using it
  int irecwse = 0, irecvel = 0;  // levels read so far
  float timefac = 0.0f;     // parent time unit to hours
  double startday = -999.0; // parent start, serial day; -999 not given
  float starthrs = -999.0f; // parent time zero on the run's clock, h; -999 not given
  Array1<float> times, veltimes;     // held time levels, h
  Array2<float> wsevals, uvals, vvals;  // (npcells, levels)
  int npcells = 0;
  Array1<int> celltype;
  std::string ctlfile, gridfile, wsefile, wsepath, velfile, velpath, celltypepath;
  bool telescoping = false;
  PROJECTION_TYPE proj;
  int nactive = 0, maxfaces = 0;
  double xorigin = 0.0, yorigin = 0.0;
  float gridangle = 0.0f;
  Array2<int> cell2cell, facedir;
  Array1<int> ncface;
  int nelem = 0;
  Array2<int> elem2node;
  Array1<float> dx, dy;
  Array1<double> x, y;
  Array1<float> depth;
  // The open fort.63 / fort.64 solution files of this parent (one stream per
  // parent, kept from the first level to the end of the run).
  std::shared_ptr<PARENT_STREAM> wsestream, velstream;
};

struct BND_NEST_HEAD : BND_HEAD {
  Array1<double> xbnd, ybnd;  // boundary cell centres, global coordinates
};

struct BC_NESTWSE_TYPE : BND_NEST_HEAD {
  int nti = 1;
  Array1<float> times;
  float wseoffset = 0.0f;
  Array1<float> wsebnd0, wsebnd;
  Array2<float> wsevals;    // (ncells, nti + 1)
  int nintp = 0;
  Array2<int> intpcell;     // (nintp + 1, ncells); row 1 holds the count
  Array2<float> intpwgt;    // (nintp, ncells)
  bool wseout = false;
  std::string wseoutfile;
  int iparent = 0;          // number of the driving parent record
  // Nesting at run time: the window of parent levels has started; cells
  // without a level have been reported once.
  bool wse_started = false;
  bool unfilled_warned = false;
};

struct BC_NESTWSEVEL_TYPE : BND_NEST_HEAD {
  int nti = 1, ntivel = 1;
  float wseoffset = 0.0f;
  Array1<float> wsebnd0, wsebnd;
  Array2<float> wsevals;
  Array1<float> ubnd0, ubnd, vbnd0, vbnd;
  Array2<float> uvals, vvals;
  Array1<float> times, veltimes;
  int nintp = 0;
  Array2<int> intpcell;
  Array2<float> intpwgt;
  bool wseout = false, velout = false;
  std::string wseoutfile, veloutfile;
  int iparent = 0;
  // Nesting at run time: the windows of parent levels have started; cells
  // without a level have been reported once.
  bool wse_started = false, vel_started = false;
  bool unfilled_warned = false;
};

struct BC_TDBWSE_TYPE : BND_NEST_HEAD {
  float wseoffset = 0.0f;
  Array1<float> wsebnd, wsebndc, wsebnd0;
  int ncon = 0;
  Array1<std::string> conname;
  int ntc = 0;
  Array2<float> amp, phase; // (ncells, ntc)
  Array1<float> fnodal, eqarg, speed;
  Array1<std::string> names;
  std::string dbname, dbpath;
  PROJECTION_TYPE proj;
  bool wseout = false;
  int nssi = 0, nssw = 0;   // -999 not given
  bool wsecorr = false;
};

struct BC_TDBWSEVEL_TYPE : BND_NEST_HEAD {
  float wseoffset = 0.0f;
  Array1<float> wsebnd0, wsebndc, wsebnd;
  Array1<float> ubnd0, ubnd, vbnd0, vbnd;
  int ncon = 0;
  Array1<std::string> conname;
  int ntc = 0;
  Array2<float> amp, ampu, ampv, phase, phaseu, phasev;  // (ncells, ntc)
  Array1<float> fnodal, eqarg, speed;
  Array1<std::string> names;
  std::string dbname, dbpath;
  PROJECTION_TYPE proj;
  bool wseout = false, velout = false;
  int nssi = 0, nssw = 0;
  float rotangle = 0.0f;
  bool wsecorr = false;
};

struct BOUNDARY_DATA {
  float veldamp = 0.0f;     // open-boundary velocity damping, 0..100
  int ncellstrings = 0;
  std::vector<CELLSTRING_TYPE> cellstrings;
  int nnodestrings = 0;     // node strings of a 2dm mesh (the grid holds them)
  std::vector<BC_FLUX_TYPE> bcflux;
  std::vector<BC_TIDAL_TYPE> bctidal;
  std::vector<BC_WSE_TYPE> bcwse;
  std::vector<BC_MULTIWSE_TYPE> bcmultiwse;
  std::vector<BC_MULTIWSEVEL_TYPE> bcmultiwsevel;
  std::vector<BC_XSHORE_TYPE> bcxshore;
  std::vector<BC_NESTWSE_TYPE> bcnestwse;
  std::vector<BC_NESTWSEVEL_TYPE> bcnestwsevel;
  std::vector<BC_TDBWSE_TYPE> bctdbwse;
  std::vector<BC_TDBWSEVEL_TYPE> bctdbwsevel;
  std::vector<BC_PARENT_TYPE> bcparent;
  bool Tread = false;       // an old-style cell-string card waits for its constituents
  bool Tide_read = false;   // an old-style constituent block waits for its cell string

  int nbcflux() const { return static_cast<int>(bcflux.size()); }
  int nbctidal() const { return static_cast<int>(bctidal.size()); }
  int nbcwse() const { return static_cast<int>(bcwse.size()); }
  int nbcmultiwse() const { return static_cast<int>(bcmultiwse.size()); }
  int nbcmultiwsevel() const { return static_cast<int>(bcmultiwsevel.size()); }
  int nbcxshore() const { return static_cast<int>(bcxshore.size()); }
  int nbcnestwse() const { return static_cast<int>(bcnestwse.size()); }
  int nbcnestwsevel() const { return static_cast<int>(bcnestwsevel.size()); }
  int nbctdbwse() const { return static_cast<int>(bctdbwse.size()); }
  int nbctdbwsevel() const { return static_cast<int>(bctdbwsevel.size()); }
  int nbcparent() const { return static_cast<int>(bcparent.size()); }
  // Number of boundary records of kinds 1..10 (parent records do not count).
  int nboundaries() const;
};
inline BOUNDARY_DATA bnd;

// Record number i (from 1) of a record array; a number outside the array is
// a programming error and throws.
template <class T>
T& rec(std::vector<T>& v, int i) {
  return v.at(static_cast<std::size_t>(i - 1));
}
template <class T>
const T& rec(const std::vector<T>& v, int i) {
  return v.at(static_cast<std::size_t>(i - 1));
}

// Empties the data set (before the card loop).
void BOUND_DEFAULTS();

// Appenders: each appends one record with its kind's defaults as the new
// last record (its number is the new count); earlier records are unchanged.
void BOUND_FLUX_ADD();
void BOUND_TIDAL_ADD();
void BOUND_WSE_ADD();
void BOUND_MULTIWSE_ADD();
void BOUND_MULTIWSEVEL_ADD();
void BOUND_XSHORE_ADD();
void BOUND_PARENT_ADD();
void BOUND_NESTWSE_ADD();
void BOUND_NESTWSEVEL_ADD();
void BOUND_TDBWSE_ADD();
void BOUND_TDBWSEVEL_ADD();

// Increases counter by one and fills cellstrings(counter) with the kind code
// and copies of the first ncells entries of the two lists; cellstrings must
// already hold at least counter entries.
void BOUND_CELLSTRING_ADD(int& counter, int kind, int ncells, const Array1<int>& cells,
                          const Array1<int>& faces);

}  // namespace vrx
