// Input readers: every subsystem that takes input data reads it here.
//
//   time series      SERIES_XYS_READ (one curve of x-y pairs), SERIES_TSD_READ
//                    (a time column, value columns and a reference date) and
//                    its writer OUT_TS_CREATE / OUT_TS_APPEND,
//                    SERIES_XMDF_READ (a float property array of a group)
//   XMDF datasets    DATASET_XMDF_{SCAL,VEC}_{READ,STEP_READ,LAST_READ,TIME_READ}:
//                    step 1, a given step, the last step or the step nearest
//                    a time of a dataset on the grid, mapped onto the active
//                    cells (mean of the node values on a 2dm mesh)
//   ASCII datasets   DATASET_ASCII_READ: every dataset of a keyword-card file,
//                    all steps, unmapped (the initial-condition reader's input)
//   fort.14/63/64    ADCIRC_GRID_READ, ADCIRC_SUBGRID, ADCIRC_GRID_WRITE, and
//                    one time level per call of a fort.63 (water level) or
//                    fort.64 (velocity) solution file the caller holds open
//
// Every call stands alone: it opens its file, reads, closes it (through
// scoped objects) and keeps nothing, except the solution readers, which read
// a stream their caller owns. All text goes through the one free-format
// reader (readers/free_format.h). Failures of the series, ASCII and fort.*
// readers are fatal (DIAG_ERROR naming the file and the line); the XMDF
// dataset readers return a status as each one says. No reader may run inside
// a parallel region (the HDF5 library is not thread-safe).
//
// Spatial results are active-cell fields: entry a-1 of a span is active
// cell a; only entries 0..NCELLS-1 are written, ghost entries keep what they
// held. The readers need the grid sizes and maps (grid/grid_data.h).
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"
#include "readers/free_format.h"

namespace vrx {

// ---- Time-series files -----------------------------------------------------
// XYS: header "word integer n", then n pairs x y laid out in any way. n < 1
// gives n = 0 and empty arrays (one more line must follow the header).
void SERIES_XYS_READ(const std::string& file, int& n, Array1<float>& x, Array1<float>& y,
                     std::string_view card = {});
// TSD: an optional title line, then the header "TIME_SERIES name c n
// 'MM/DD/YYYY HH:MM:SS'" and n rows of c values (time first). A row count
// below 1 counts the rows: the lines after the header that hold a value.
// values(i, j) is value column j of row i; reftime the serial day (8 bytes)
// of the reference date.
void SERIES_TSD_READ(const std::string& file, std::string& keyword, std::string& name,
                     int& ncols, int& nrows, double& reftime, Array1<float>& times,
                     Array2<float>& values, std::string_view card = {});
// Writes a TSD file that SERIES_TSD_READ reads back: "TIME_SERIES" on the
// first line, then the quoted series name and units label, nvalues + 1
// columns, nrecords (0: the reader counts the rows) and the start date
// (a serial day) as "MM/DD/YYYY HH:MM:SS". Replaces an existing file.
void OUT_TS_CREATE(const std::string& file, std::string_view name, std::string_view label, int nvalues,
                   int nrecords, double start_day);
// Appends one record: the time (F13.3) and nvalues values (F11.4), 10000 to
// a line. A file that does not exist is fatal.
void OUT_TS_APPEND(const std::string& file, int nvalues, float time, std::span<const float> values);

// ---- XMDF datasets and property series ---------------------------------------
// A float property array of the group at path; a missing file, group or
// property is fatal. An array of length 0 gives count 0.
void SERIES_XMDF_READ(std::string_view file, std::string_view path, std::string_view prop,
                      int& count, Array1<float>& values);

// Why the group at path of an XMDF file cannot be opened, one sentence: no
// group at that path, an object there that is not a group, a header HDF5
// cannot read (a damaged file); empty when the group opens.
std::string DATASET_XMDF_GROUP_PROBLEM(std::string_view file, std::string_view path);

// Values per time step of the dataset group at path (the grid's locations
// when it belongs to this grid), and the grid's location count that the
// readers take; -1 when the group cannot be opened or holds no count. A
// file that cannot be opened is fatal.
int DATASET_XMDF_VALUE_COUNT(std::string_view file, std::string_view path);
int DATASET_GRID_LOCATIONS();

// Status of the dataset readers: 0 read; 3 the step could not be read (its
// values and time unchanged); 4 (step readers) the time could not be read,
// the time is -999 and the values are delivered; -2 the dataset group could
// not be opened (nothing changed). A file that cannot be opened is fatal.
void DATASET_XMDF_SCAL_READ(std::string_view file, std::string_view path, std::span<float> values,
                            int& status);
void DATASET_XMDF_SCAL_STEP_READ(std::string_view file, std::string_view path, int step,
                                 float& time, std::span<float> values, int& status);
void DATASET_XMDF_SCAL_LAST_READ(std::string_view file, std::string_view path, int& ntimes,
                                 std::span<float> values, double& reftime, float& time,
                                 int& status);
void DATASET_XMDF_SCAL_TIME_READ(std::string_view file, std::string_view path, float time,
                                 std::span<float> values, double& reftime, int& status);
void DATASET_XMDF_VEC_READ(std::string_view file, std::string_view path, std::span<float> u,
                           std::span<float> v, int& status);
void DATASET_XMDF_VEC_STEP_READ(std::string_view file, std::string_view path, int step,
                                float& time, std::span<float> u, std::span<float> v,
                                int& status);
void DATASET_XMDF_VEC_LAST_READ(std::string_view file, std::string_view path, int& ntimes,
                                std::span<float> u, std::span<float> v, double& reftime,
                                float& time, int& status);
void DATASET_XMDF_VEC_TIME_READ(std::string_view file, std::string_view path, float time,
                                std::span<float> u, std::span<float> v, double& reftime,
                                int& status);

// ---- ASCII dataset files --------------------------------------------------------
// One dataset of an ASCII dataset file, all its steps. vals[t-1] holds the
// nd values of step t in point order (vectors: the nd x components, then the
// nd y components); stat[t-1] its nd status flags, present when istat is 1.
// Steps are kept apart, so a file of many steps grows without copying.
struct DATASET_ASCII_SCAL_TYPE {
  std::string name;
  int objtype = 0;
  int nd = 0;
  int nc = 0;
  int ntimes = 0;
  bool reftime_given = false;
  double reftime = -1.0;  // Julian day
  int istat = 0;          // 1: every step carries status flags
  std::vector<float> times;
  std::string timeunits = "seconds";
  std::vector<std::vector<int>> stat;
  std::vector<std::vector<float>> vals;
  float val(int i, int t) const { return vals[t - 1][i - 1]; }
  int flag(int i, int t) const { return stat[t - 1][i - 1]; }
};
struct DATASET_ASCII_VEC_TYPE {
  std::string name;
  int objtype = 0;
  int nd = 0;
  int nc = 0;
  int ntimes = 0;
  bool reftime_given = false;
  double reftime = -1.0;
  int istat = 0;
  std::vector<float> times;
  std::string timeunits = "seconds";
  std::vector<std::vector<int>> stat;
  std::vector<std::vector<float>> vals;  // per step: nd first components, then nd second
  // Component c (1 x, 2 y) of point i at step t.
  float val(int i, int c, int t) const {
    return vals[t - 1][static_cast<std::size_t>(c - 1) * nd + (i - 1)];
  }
  int flag(int i, int t) const { return stat[t - 1][i - 1]; }
};
// Reads every dataset of the file, in file order. The caller has made sure
// the file exists.
void DATASET_ASCII_READ(const std::string& file, int& nscal,
                        std::vector<DATASET_ASCII_SCAL_TYPE>& scal, int& nvec,
                        std::vector<DATASET_ASCII_VEC_TYPE>& vec,
                        std::string_view card = {});

// ---- fort.14 grids and fort.63/fort.64 solutions ---------------------------------
// Node coordinates are world coordinates (8 bytes); conn(k, e) is node k of
// element e, counted from 1.
void ADCIRC_GRID_READ(const std::string& file, int& ne, int& np, Array1<double>& x,
                      Array1<double>& y, Array1<float>& z, Array2<int>& conn);
// The elements with a node inside the window (bounds included), with all
// their nodes, renumbered in the order of the full grid; node_map(k) is the
// full-grid number of node k.
void ADCIRC_SUBGRID(int ne, int np, const Array1<double>& x, const Array1<double>& y,
                    const Array1<float>& z, const Array2<int>& conn, double xmin, double xmax,
                    double ymin, double ymax, int& ne_sub, int& np_sub, Array1<double>& x_sub,
                    Array1<double>& y_sub, Array1<float>& z_sub, Array2<int>& conn_sub,
                    Array1<int>& node_map);
void ADCIRC_GRID_WRITE(const std::string& file, std::string_view title, int ne, int np,
                       const Array1<double>& x, const Array1<double>& y, const Array1<float>& z,
                       const Array2<int>& conn);
// The next time level of an open fort.63 (fort.64) file whose two header
// lines the caller has passed over. status is 0 (every failure is fatal).
void ADCIRC_FORT63_READ(FreeFormatFile& f, int np, float& time, std::span<float> wse,
                        int& status);
void ADCIRC_FORT64_READ(FreeFormatFile& f, int np, float& time, std::span<float> un,
                        std::span<float> vn, int& status);

}  // namespace vrx
