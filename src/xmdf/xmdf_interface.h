// Model-side XMDF interface: the only way the model's subsystems read and
// write ".h5" files.
//
// Every operation returns the library's status (negative on failure) and also
// stores it in its last argument `ierr`. Names, paths and units are
// std::string_view; trailing blanks are ignored (leading and embedded blanks
// are kept). Handles are hid_t. Arrays are spans: a count larger than the
// span's size fails with XMDF_ERR_BUFFER (-9901) before anything is read or
// written. Time steps and value numbers count from 1.
//
// Operations the model calls, by use:
//   set-up      XMDF_LIB_INIT, XMDF_FILE_CREATE, XMDF_FILE_OPEN, XMDF_FILE_CLOSE,
//               XMDF_GROUP_OPEN, XMDF_GROUP_CLOSE, XMDF_GENERIC_GROUP_CREATE
//   writing     XMDF_SCALAR_DSET_CREATE, XMDF_VECTOR_DSET_CREATE,
//               XMDF_SCALAR_STEP_WRITE, XMDF_VECTOR_STEP_WRITE, XMDF_REFTIME_WRITE,
//               XMDF_LOCATION_WRITE, XMDF_LOCATION_IJ_WRITE, XMDF_LOCAL_COORDS_WRITE,
//               XMDF_PROPS_GROUP_CREATE, XMDF_PROP_WRITE_FLOAT, XMDF_CAL_TO_JULIAN
//   reading     XMDF_TIME_COUNT, XMDF_TIMES_READ, XMDF_SCALAR_STEP_READ,
//               XMDF_VECTOR_STEP_READ, XMDF_REFTIME_READ, XMDF_PROP_COUNT,
//               XMDF_PROP_READ_INT, XMDF_PROP_READ_FLOAT
//   projection  XMDF_COORDS_GROUP_OPEN, XMDF_COORD_VERSION_READ, XMDF_HORIZ_UNITS_READ,
//               XMDF_VERT_DATUM_READ, XMDF_VERT_UNITS_READ, XMDF_WKT_LENGTH, XMDF_WKT_READ
// A typical output dataset:
//   XMDF_FILE_CREATE(path, file, true, ierr);
//   XMDF_SCALAR_DSET_CREATE(file, "Datasets/Depth", "m", "Hours", -1, dset, ierr);
//   XMDF_REFTIME_WRITE(dset, julian, ierr);           // once
//   XMDF_SCALAR_STEP_WRITE(dset, hours, n, values, ierr);  // per output time
//   XMDF_GROUP_CLOSE(dset, ierr); XMDF_FILE_CLOSE(file, ierr);
// and reading one back:
//   XMDF_FILE_OPEN(path, file, true, ierr); XMDF_GROUP_OPEN(file, "Datasets/Depth", dset, ierr);
//   XMDF_TIME_COUNT(dset, nt, ierr); XMDF_TIMES_READ(dset, nt, times, ierr);
//   XMDF_SCALAR_STEP_READ(dset, step, n, values, ierr);
// The other operations below give the rest of the library; the object
// families that no model code uses are in xmdf/xmdf_families.h.
#pragma once

#include "xmdf/xmdf.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// ---- Operations the model calls ----------------------------------------------
int XMDF_LIB_INIT(int& ierr);   // always 0
int XMDF_LIB_CLOSE(int& ierr);  // always 0; closes whatever is still open
int XMDF_FILE_CREATE(std::string_view path, hid_t& file, bool overwrite, int& ierr);
int XMDF_FILE_OPEN(std::string_view path, hid_t& file, bool read_only, int& ierr);
int XMDF_FILE_CLOSE(hid_t file, int& ierr);
int XMDF_COORDS_GROUP_OPEN(hid_t file, hid_t& group, int& ierr);
int XMDF_PROPS_GROUP_CREATE(hid_t group, hid_t& props, int& ierr);
int XMDF_PROP_WRITE_FLOAT(hid_t group, std::string_view name, int count, std::span<const float> values,
                          int level, int& ierr);
int XMDF_PROP_COUNT(hid_t group, std::string_view name, int& count, int& ierr);
int XMDF_PROP_READ_INT(hid_t group, std::string_view name, int count, std::span<int> values, int& ierr);
int XMDF_PROP_READ_FLOAT(hid_t group, std::string_view name, int count, std::span<float> values, int& ierr);
int XMDF_GENERIC_GROUP_CREATE(hid_t parent, std::string_view path, hid_t& group, int& ierr);
int XMDF_GROUP_OPEN(hid_t parent, std::string_view path, hid_t& group, int& ierr);
int XMDF_GROUP_CLOSE(hid_t group, int& ierr);
// Checks every dataset within the group (at any depth) before it is read: a
// chunked dataset whose chunks exceed a fixed dimension of the dataset, or
// whose chunk index gives a chunk outside the file or of the wrong size (a
// damaged file), fails with its path below the group in `bad` and what is
// wrong in `fault`; 0 when all are sound, negative when the group cannot be
// walked.
int XMDF_CHUNKS_CHECK(hid_t group, std::string& bad, int& ierr, std::string* fault = nullptr);
int XMDF_SCALAR_DSET_CREATE(hid_t parent, std::string_view path, std::string_view units,
                            std::string_view time_units, int level, hid_t& dset, int& ierr);
int XMDF_VECTOR_DSET_CREATE(hid_t parent, std::string_view path, std::string_view units,
                            std::string_view time_units, int level, hid_t& dset, int& ierr);
// Appends a step: time, count values (count x components for vectors).
int XMDF_SCALAR_STEP_WRITE(hid_t dset, double time, int count, std::span<const float> values, int& ierr);
int XMDF_VECTOR_STEP_WRITE(hid_t dset, double time, int count, int components, std::span<const float> values,
                           int& ierr);
int XMDF_REFTIME_READ(hid_t dset, double& julian, int& ierr);
int XMDF_REFTIME_WRITE(hid_t dset, double julian, int& ierr);
int XMDF_TIME_COUNT(hid_t dset, int& count, int& ierr);  // "NumTimes" when set
// count must equal the time count (no more than the stored times).
int XMDF_TIMES_READ(hid_t dset, int count, std::span<double> times, int& ierr);
// Values 1..count of a step; with "Indices" only the values stored at that
// step are written into `values`, the others keep what the caller put there.
int XMDF_SCALAR_STEP_READ(hid_t dset, int step, int count, std::span<float> values, int& ierr);
int XMDF_VECTOR_STEP_READ(hid_t dset, int step, int count, int components, std::span<float> values, int& ierr);
int XMDF_LOCATION_WRITE(hid_t dset, int code, int& ierr);
int XMDF_LOCATION_IJ_WRITE(hid_t dset, int i, int j, int& ierr);
int XMDF_LOCAL_COORDS_WRITE(hid_t dset, int& ierr);
int XMDF_HORIZ_UNITS_READ(hid_t coords, int& code, int& ierr);
int XMDF_VERT_DATUM_READ(hid_t coords, int& code, int& ierr);
int XMDF_VERT_UNITS_READ(hid_t coords, int& code, int& ierr);
int XMDF_WKT_LENGTH(hid_t coords, int& length, int& ierr);
int XMDF_WKT_READ(hid_t coords, std::string& wkt, int& ierr);
int XMDF_COORD_VERSION_READ(hid_t coords, int& version, int& ierr);  // 1 when absent
int XMDF_CAL_TO_JULIAN(bool era_ad, int year, int month, int day, int hour, int minute, int second,
                       double& julian, int& ierr);

// ---- Library, files and groups ------------------------------------------------
int XMDF_LIB_VERSION(float& version, int& ierr);
int XMDF_FILE_VERSION_READ(hid_t file, float& version, int& ierr);
int XMDF_OPEN_OBJECT_COUNT(hid_t file, int& count, int& ierr);
int XMDF_FILE_CLOSE_ALL(hid_t file, int& ierr);
int XMDF_MESH_GROUP_CREATE(hid_t parent, std::string_view path, hid_t& group, int& ierr);
int XMDF_GRID_GROUP_CREATE(hid_t parent, std::string_view path, hid_t& group, int& ierr);
int XMDF_XSEC_GROUP_CREATE(hid_t parent, std::string_view path, hid_t& group, int& ierr);
int XMDF_COORDS_GROUP_CREATE(hid_t file, hid_t& group, int& ierr);
int XMDF_PROPS_GROUP_OPEN(hid_t group, hid_t& props, int& ierr);
int XMDF_GROUP_PATH_LENGTH(hid_t object, int& length, int& ierr);
int XMDF_GROUP_PATH_READ(hid_t object, std::string& path, int& ierr);

// Group enumeration: count (and longest path + 1), then the paths.
#define XMDF_ENUMERATION(COUNT, PATHS)                                                      \
  int COUNT(hid_t location, int& count, int& width, int& ierr);                           \
  int PATHS(hid_t location, int count, int width, std::vector<std::string>& paths, int& ierr);
XMDF_ENUMERATION(XMDF_MESH_GROUP_COUNT, XMDF_MESH_GROUP_PATHS)
XMDF_ENUMERATION(XMDF_GRID_GROUP_COUNT, XMDF_GRID_GROUP_PATHS)
XMDF_ENUMERATION(XMDF_XSEC_GROUP_COUNT, XMDF_XSEC_GROUP_PATHS)
XMDF_ENUMERATION(XMDF_GEOMPATH_GROUP_COUNT, XMDF_GEOMPATH_GROUP_PATHS)
XMDF_ENUMERATION(XMDF_SCALAR_DSET_COUNT, XMDF_SCALAR_DSET_PATHS)
XMDF_ENUMERATION(XMDF_VECTOR_DSET_COUNT, XMDF_VECTOR_DSET_PATHS)
XMDF_ENUMERATION(XMDF_MULTI_GROUP_COUNT, XMDF_MULTI_GROUP_PATHS)
#undef XMDF_ENUMERATION

// ---- Properties and text datasets ---------------------------------------------
int XMDF_STRING_WRITE(hid_t group, std::string_view name, std::string_view value, int& ierr);
int XMDF_PROP_WRITE_INT(hid_t group, std::string_view name, int count, std::span<const int> values, int level,
                        int& ierr);
int XMDF_PROP_WRITE_UINT(hid_t group, std::string_view name, int count, std::span<const unsigned> values,
                         int level, int& ierr);
int XMDF_PROP_WRITE_DOUBLE(hid_t group, std::string_view name, int count, std::span<const double> values,
                           int level, int& ierr);
int XMDF_PROP_EXISTS(hid_t group, std::string_view name, bool& exists, int& ierr);
int XMDF_PROP_STRING_SIZE(hid_t group, std::string_view name, int& count, int& size, int& ierr);
int XMDF_PROP_TYPE(hid_t group, std::string_view name, int& code, int& ierr);
// count texts, each at most size - 1 characters in the file.
int XMDF_PROP_READ_STRING(hid_t group, std::string_view name, int count, int size,
                          std::vector<std::string>& values, int& ierr);
int XMDF_PROP_READ_DOUBLE(hid_t group, std::string_view name, int count, std::span<double> values, int& ierr);

// ---- Multi-dataset containers ---------------------------------------------------
int XMDF_MULTI_SETUP(std::string_view file_path, std::string_view container_path, std::string_view dataset_path,
                     std::string_view guid, int mode, hid_t& file, hid_t& group, int& ierr);
int XMDF_MULTI_GROUP_CREATE(hid_t parent, std::string_view path, std::string_view guid, hid_t& group, int& ierr);
int XMDF_MULTI_GUID_READ(hid_t group, std::string& guid, int& ierr);
int XMDF_MULTI_GROUP_OPEN(hid_t mesh_or_grid, hid_t& group, int& ierr);

// ---- Dataset groups and their attributes ------------------------------------------
int XMDF_SCALAR_DSET_CREATE_FILL(hid_t parent, std::string_view path, std::string_view units,
                                 std::string_view time_units, int level, float fill, hid_t& dset, int& ierr);
int XMDF_DSET_VALUES_EXTEND(hid_t dset, int count, int& ierr);
int XMDF_SCALAR_CHILD_OPEN(hid_t location, hid_t& group, int& ierr);
int XMDF_VECTOR_CHILD_OPEN(hid_t location, hid_t& group, int& ierr);
int XMDF_REFTIME_SET(hid_t dset, double julian, int& ierr);
int XMDF_REFTIME_GET(hid_t dset, double& julian, int& ierr);
int XMDF_REFTIME_EXISTS(hid_t dset, bool& exists, int& ierr);
int XMDF_NUMTIMES_WRITE(hid_t dset, int count, int& ierr);
int XMDF_TIME_UNITS_READ(hid_t dset, std::string& units, int& ierr);
int XMDF_LOCATION_IJK_WRITE(hid_t dset, int i, int j, int k, int& ierr);
int XMDF_LOCATION_READ(hid_t dset, int& code, int& ierr);
int XMDF_LOCATION_IJ_READ(hid_t dset, int& i, int& j, int& ierr);
int XMDF_LOCATION_IJK_READ(hid_t dset, int& i, int& j, int& k, int& ierr);
int XMDF_LOCAL_COORDS_READ(hid_t dset, bool& local, int& ierr);

// ---- Time-step writing --------------------------------------------------------------
int XMDF_SCALAR_STEP_WRITE_MINMAX(hid_t dset, double time, int count, std::span<const float> values, float min,
                                  float max, int& ierr);
int XMDF_VECTOR_STEP_WRITE_MINMAX(hid_t dset, double time, int count, int components,
                                  std::span<const float> values, float min, float max, int& ierr);
// Reserve a step (its time, minimum and maximum) whose values follow in portions.
int XMDF_SCALAR_STEP_RESERVE(hid_t dset, double time, int count, float min, float max, int& step, int& ierr);
int XMDF_VECTOR_STEP_RESERVE(hid_t dset, double time, int count, int components, float min, float max, int& step,
                             int& ierr);
int XMDF_SCALAR_STEP_PORTION_WRITE(hid_t dset, int step, int count, int first, std::span<const float> values,
                                   int& ierr);
int XMDF_VECTOR_STEP_PORTION_WRITE(hid_t dset, int step, int count, int components, int first,
                                   int first_component, std::span<const float> values, int& ierr);
int XMDF_SCALAR_STEP_MINMAX_SET(hid_t dset, int step, float min, float max, int& ierr);
int XMDF_SCALAR_AT_INDICES_WRITE(hid_t dset, int step, int count, std::span<const int> value_numbers,
                                 std::span<const float> values, int& ierr);
int XMDF_ACTIVE_WRITE(hid_t dset, int count, std::span<const unsigned char> flags, int& ierr);
int XMDF_ACTIVE_RESERVE(hid_t dset, int count, int& step, int& ierr);
int XMDF_ACTIVE_PORTION_WRITE(hid_t dset, int step, int count, int first, std::span<const unsigned char> flags,
                              int& ierr);

// ---- Dataset reading --------------------------------------------------------------
int XMDF_VALUE_COUNT(hid_t dset, int& count, int& ierr);
int XMDF_ACTIVE_COUNT(hid_t dset, int& count, int& ierr);
int XMDF_VECTOR_COMPONENTS(hid_t dset, int& count, int& ierr);
int XMDF_MINS_READ(hid_t dset, int count, std::span<float> values, int& ierr);
int XMDF_MAXS_READ(hid_t dset, int count, std::span<float> values, int& ierr);
int XMDF_ACTIVE_READ(hid_t dset, int step, int count, std::span<bool> flags, int& ierr);
int XMDF_ACTIVE_SERIES_READ(hid_t dset, int value, int first_step, int steps, std::span<bool> flags, int& ierr);
int XMDF_SCALAR_SERIES_READ(hid_t dset, int value, int first_step, int steps, std::span<float> values,
                            int& ierr);
int XMDF_VECTOR_SERIES_READ(hid_t dset, int value, int first_step, int steps, int components,
                            std::span<float> values, int& ierr);
int XMDF_SCALAR_AT_INDICES_READ(hid_t dset, int count, std::span<const int> value_numbers, int first_step,
                                int steps, std::span<float> values, int& ierr);

// ---- Coordinates ------------------------------------------------------------------
int XMDF_HORIZ_DATUM_READ(hid_t coords, int& v, int& ierr);
int XMDF_LATITUDE_READ(hid_t coords, int& v, int& ierr);
int XMDF_LONGITUDE_READ(hid_t coords, int& v, int& ierr);
int XMDF_UTM_ZONE_READ(hid_t coords, int& v, int& ierr);
int XMDF_SPC_ZONE_READ(hid_t coords, int& v, int& ierr);
int XMDF_HPGN_AREA_READ(hid_t coords, int& v, int& ierr);
int XMDF_ELLIPSE_READ(hid_t coords, int& v, int& ierr);
int XMDF_LATITUDE_DBL_READ(hid_t coords, double& v, int& ierr);
int XMDF_LONGITUDE_DBL_READ(hid_t coords, double& v, int& ierr);
int XMDF_MAJOR_R_READ(hid_t coords, double& v, int& ierr);
int XMDF_MINOR_R_READ(hid_t coords, double& v, int& ierr);
int XMDF_HORIZ_DATUM_WRITE(hid_t coords, int v, int& ierr);
int XMDF_HORIZ_UNITS_WRITE(hid_t coords, int v, int& ierr);
int XMDF_VERT_DATUM_WRITE(hid_t coords, int v, int& ierr);
int XMDF_VERT_UNITS_WRITE(hid_t coords, int v, int& ierr);
int XMDF_LATITUDE_WRITE(hid_t coords, int v, int& ierr);
int XMDF_LONGITUDE_WRITE(hid_t coords, int v, int& ierr);
int XMDF_UTM_ZONE_WRITE(hid_t coords, int v, int& ierr);
int XMDF_SPC_ZONE_WRITE(hid_t coords, int v, int& ierr);
int XMDF_HPGN_AREA_WRITE(hid_t coords, int v, int& ierr);
int XMDF_ELLIPSE_WRITE(hid_t coords, int v, int& ierr);
int XMDF_LATITUDE_DBL_WRITE(hid_t coords, double v, int& ierr);
int XMDF_LONGITUDE_DBL_WRITE(hid_t coords, double v, int& ierr);
int XMDF_MAJOR_R_WRITE(hid_t coords, double v, int& ierr);
int XMDF_MINOR_R_WRITE(hid_t coords, double v, int& ierr);
int XMDF_JULIAN_TO_CAL(bool& era_ad, int& year, int& month, int& day, int& hour, int& minute, int& second,
                       double julian, int& ierr);

// Text as the library sees it: trailing blanks removed.
std::string_view xmdf_trimmed(std::string_view text);

}  // namespace vrx
