// The boundary area: the control file's boundary vocabulary, the boundary-ID
// files, the forcing series and the boundary summary. The records it fills
// are in boundary/boundary_data.h; the tidal constituent table in
// boundary/tidal_constituents.h.
//
// Life of the area in a flow run:
//   BOUND_DEFAULTS            before the cards (empties BOUNDARY_DATA)
//   BOUND_CARDS               each card the readers before it did not claim;
//                             "BOUNDARY_BEGIN" hands the block to BOUND_BLOCK_READ
//   (boundary initialisation) after the grid: BOUND_CELLSTRINGS_READ (every
//                             record's cells and faces), the whole-series readers,
//                             BOUND_FLUX_UNIT_FACTOR, BOUND_TIDAL_YEAR_SET and
//                             BOUND_PARENT_START_SET with the final start date,
//                             BOUND_CARD_ANGLE_CHECK with the grid's final angle
//   BOUND_SUMMARY             in the settings summaries; writes the ".bid" copy
//   BOUND_WSE_FILE_READ /     each step, per parent record: the moving window of
//   BOUND_VEL_FILE_READ       parent solution levels
//
// Card time stores names and settings only; the one file read then is the
// tidal station database of a station sub-block. Directions and gradients
// are turned into the grid's frame with the grid angle held when their card
// is read; the record keeps that angle (cardangle) so that the
// initialisation can warn when the grid's final angle differs.
#pragma once
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/arrays.h"
#include "boundary/boundary_data.h"
#include "grid/projection.h"

namespace vrx {

// Output switches the boundary summary reads; the output area fills them
// from OUTPUT_ASCII_INPUT at its card and from its file prefix (output path
// plus the control file's base name) when it opens its files.
struct BOUND_OUTPUT_SETTINGS {
  bool ascii_input = false;  // write "<out_prefix>.bid"
  std::string out_prefix;
};
inline BOUND_OUTPUT_SETTINGS bound_output;

// The working set of one BOUNDARY_BEGIN block, reset at every block and
// handed to the sub-block readers; the block reader copies it into the one
// record the block appends.
struct BOUND_BLOCK_SETTINGS {
  int idnum = -999, idtype = -999;
  std::string bidfile, bidpath;
  std::string bname;
  int kind = -999;               // kind code chosen so far; -999 or 0 none
  // flux
  int iqtype = 2;
  std::string qfile, qpath;
  float qconst = 0.0f;
  int iunits = 0;
  float qangle = -999.0f;        // degrees, grid frame
  float conv = 0.667f;
  int qnti = 1, qntsi = 0, qntsw = 0;
  // water level
  bool tidecorr = true;
  std::string wsefile, wsepath;
  float wseconst = 0.0f, wseoffset = 0.0f;
  float dwsex = 0.0f, dwsey = 0.0f;
  int interpmethod = 1;
  int nti = 2, ntsi = 0, ntsw = 0, nssi = 0, nssw = 0;
  bool wseout = false, wsecorr = true;
  // velocity
  std::string velfile, velpath;
  int ntivel = 1, ntsivel = 0, ntswvel = 0, nssivel = 0, nsswvel = 0;
  bool velout = false;
  // tidal constituents, harmonics, station
  int ntc = 0;
  Array1<std::string> names;
  Array1<float> amp, phase, speed, fnodal, eqarg;
  bool harmonic_lists = false;   // the lists came from a harmonic sub-block
  float angle = -999.0f;         // incident direction, rad
  std::string station;
  // parent simulation
  std::string ctlfile, gridfile;
  std::string pwsefile, pwsepath, pvelfile, pvelpath;
  double startday = -999.0;      // serial day of a dated parent start
  float starthrs = -999.0f;      // relative parent start, h
  PROJECTION_TYPE pproj;
  // tidal database
  int ncon = 0;
  Array1<std::string> conname;
  std::string dbname, dbpath;
  PROJECTION_TYPE dbproj;
  int dbnssi = -999, dbnssw = -999;
  // sub-blocks met
  bool fluxblock = false, wseblock = false, velblock = false, parentblock = false,
       dbblock = false;
  bool gradients_given = false;
  float cardangle = -999.0f;     // grid angle (deg) used by a direction or gradient card
};

// ---- card time -----------------------------------------------------------------
void BOUND_CARDS(std::string_view card, bool& found);
void BOUND_TIDAL_CARDS();
void BOUND_HARMONIC_CARDS();
void BOUND_BLOCK_READ();
void BOUND_PARENT_FILES_CHECK(std::string& grid, std::string& control_name);
void BOUND_FLUX_BLOCK(BOUND_BLOCK_SETTINGS& s);
void BOUND_WSE_BLOCK(BOUND_BLOCK_SETTINGS& s);
void BOUND_VEL_BLOCK(BOUND_BLOCK_SETTINGS& s);
void BOUND_TIDAL_BLOCK(BOUND_BLOCK_SETTINGS& s);
void BOUND_HARMONIC_BLOCK(BOUND_BLOCK_SETTINGS& s);
void BOUND_STATION_BLOCK(BOUND_BLOCK_SETTINGS& s);
void BOUND_PARENT_BLOCK(BOUND_BLOCK_SETTINGS& s);
void BOUND_DATABASE_BLOCK(BOUND_BLOCK_SETTINGS& s);

// ---- boundary-ID files -------------------------------------------------------------
// Reads the current card line again: card name, file name, path or ID. A
// file named without a directory and not found is looked for in `directory`
// (the control file's); the record keeps the name found.
void BOUND_ID_FILE_READ(std::string_view directory, std::string& file, std::string& path,
                        int& idnum);
// The boundary ID inside an XMDF group path: the number after the last "#"
// or in the last parentheses of the last path component; 1 otherwise.
int BOUND_ID_PARSE(std::string_view text);
// The boundary cells and faces of one record (after the grid has been read).
void BOUND_CELLSTRING_GET(const std::string& file, const std::string& path, int idtype,
                          int& idnum, int& ncells, Array1<int>& cells, Array1<int>& faces);
void BOUND_ID_READ_ASCII(const std::string& file, int id, int& count, Array1<int>& ids);
void BOUND_ID_READ_XMDF(const std::string& file, const std::string& path, int& count,
                        Array1<int>& ids);
void BOUND_NODESTRING_NODES(int id, int& nnodes, Array1<int>& nodes);
void BOUND_NODESTRING_FACES(int nnodes, const Array1<int>& nodes, int& ncells, Array1<int>& cells,
                            Array1<int>& faces);
void BOUND_CELLSTRING_FACES(int& ncells, Array1<int>& cells, Array1<int>& faces);
// The cell string of every record of kinds 1..10 (the initialisation's
// first step), with the file and ID named in every failure.
void BOUND_CELLSTRINGS_READ();

// ---- values that depend on the final start date ---------------------------------
// Nodal factors and equilibrium arguments of every named-constituent tidal
// record for the start year; a year without a table row gets factors 1 and
// arguments 0 with a warning.
void BOUND_TIDAL_YEAR_SET(int year, bool year_given = true);
// Warns when a direction or gradient card was turned with a grid angle
// other than the grid's final one (an angle that only the grid file gives).
void BOUND_CARD_ANGLE_CHECK();
// Completes each parent's start: a dated start gives its hours from the run's
// start day, a relative start its date.
void BOUND_PARENT_START_SET(double run_start_day);

// ---- forcing series ----------------------------------------------------------------
void BOUND_FLUX_SERIES_READ(const std::string& file, const std::string& path, double run_start_day,
                            int& n, Array1<float>& times, Array1<float>& values);
void BOUND_WSE_SERIES_READ(const std::string& file, const std::string& path, double run_start_day,
                           int& n, Array1<float>& times, Array1<float>& values);
void BOUND_MULTIWSE_READ(const std::string& file, const std::string& path, int ncells,
                         const Array1<int>& cells, double run_start_day, int& n,
                         Array1<float>& times, Array2<float>& wse);
void BOUND_MULTIWSEVEL_READ(const std::string& file, const std::string& path, int ncells,
                            const Array1<int>& cells, double run_start_day, int& n,
                            Array1<float>& times, Array2<float>& u, Array2<float>& v);
// The moving window of a parent's solution: keeps nti + 1 levels so that the
// model time (h) lies before level max(nti, 2). Reads as many levels as the
// time has passed; the first call fills the window.
void BOUND_WSE_FILE_READ(BC_PARENT_TYPE& p, float time_hours);
void BOUND_VEL_FILE_READ(BC_PARENT_TYPE& p, float time_hours);
// Closes the open fort.63/fort.64 streams of the parents (end of run).
void BOUND_PARENT_STREAMS_CLOSE();

// Step k (from 1) of the scalar (vector) dataset group at `path`: its time
// and n values (first and second components). status: 0 read, -999 beyond
// the last step, negative for any other failure.
void NEST_WSE_XMDF_READ(const std::string& file, const std::string& path, int n, int k,
                        float& time, std::span<float> values, int& status);
void NEST_VEL_XMDF_READ(const std::string& file, const std::string& path, int n, int k,
                        float& time, std::span<float> u, std::span<float> v, int& status);

// ---- summary -----------------------------------------------------------------------
void BOUND_SUMMARY();
// The cell strings as a boundary-ID file (".bid" layout).
void BOUND_BID_WRITE(const std::string& path);

// Factor from a flux record's input units (iunits) to m^3/s through the
// whole boundary of ncells (cell, face) pairs: 0 m^3/s per cell, 1 m^3/s,
// 2 ft^3/s, 3 ft^3/s per cell.
float BOUND_FLUX_UNIT_FACTOR(int iunits, int ncells);

}  // namespace vrx
