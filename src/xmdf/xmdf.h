// XMDF data-file library: the layout of groups, datasets and attributes that
// every ".h5" file of the system follows, over the HDF5 C library.
//
// Conventions of every operation:
// - handles are HDF5 identifiers (hid_t, 64-bit); a valid handle is positive.
//   Create and open operations hand the new handle back through an out
//   argument and return 1 (a handle is never squeezed into the status);
// - the status is an int: negative on failure (a code below or the HDF5
//   call's own negative result), zero or positive on success;
// - time steps and value numbers count from 1;
// - arrays belong to the caller and hold the counts passed with them;
// - HDF5 failures are collected in the library's error list
//   (xfaErrorCount / xfaErrorMessages); probes for objects that may be absent
//   leave nothing there. Nothing is thrown.
//
// The library keeps a little process-wide state (file types, error list,
// read block size) and is used from one thread at a time.
// Files are written so that readers of the HDF5 1.8 series can open them.
// The library calls nothing of the model. The model reaches it through the
// model-side interface of xmdf/xmdf_interface.h; the object families that no
// model code writes (geometric paths, meshes, grids, cross sections, metadata)
// are declared in xmdf/xmdf_families.h.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// ---- Status codes --------------------------------------------------------
inline constexpr int XMDF_ERR_GENERIC = -1;        // missing or inconsistent piece
inline constexpr int XMDF_ERR_BUSY = -5;           // a writer of another process holds the file
inline constexpr int XMDF_ERR_OBJ_COUNT = -2;      // open-object count failed or changed
inline constexpr int XMDF_ERR_OBJ_TYPE = -3;       // open object of invalid kind
inline constexpr int XMDF_ERR_NOT_HDF5 = -4001;    // not an HDF5 file
inline constexpr int XMDF_ERR_NOT_XMDF = -4002;    // unreadable, or "File Type" not "Xmdf"
inline constexpr int XMDF_ERR_SPACE = -4101;       // dataspace not simple / wrong shape
inline constexpr int XMDF_ERR_TYPE_CLASS = -4201;  // stored datatype class differs
inline constexpr int XMDF_ERR_COUNT = -4301;       // count or index outside the stored extent
inline constexpr int XMDF_ERR_NO_VALUES = -4302;   // a step with fewer than one value
inline constexpr int XMDF_ERR_DSET = -4304;        // dataset missing, wrong shape/class, wrong Grouptype
inline constexpr int XMDF_ERR_ELEM_COUNT = -4501;  // mesh element count differs from "NumElems"
inline constexpr int XMDF_ERR_NODE_COUNT = -4502;  // mesh node count differs from "NumNodes"
inline constexpr int XMDF_ERR_NOT_MESH = -4503;    // group is not a "MESH"
inline constexpr int XMDF_ERR_ELEM_TYPES = -4505;  // mesh dataset missing or malformed
inline constexpr int XMDF_ERR_GRID_VALUE = -4601;  // grid attribute value out of range
inline constexpr int XMDF_ERR_GRID_DIMS = -4602;   // grid dimension count not 2 or 3
inline constexpr int XMDF_ERR_EXTRUDE_TYPE = -4603;
inline constexpr int XMDF_ERR_EXTRUDE_COUNT = -4604;
inline constexpr int XMDF_ERR_BUFFER = -9901;      // caller's array too small; Mins/Maxs unpaired

// Value type of a time step.
inline constexpr int XMDF_FLOAT = 0;
inline constexpr int XMDF_DOUBLE = 1;

// ---- Library state -------------------------------------------------------
int xfaLibraryStart();      // opens HDF5 and sets the file types; 0
int xfaLibraryShutdown();   // shuts HDF5 down (closing what is left open); 0
int xfaLibraryVersion(float& version);  // 2.0; 1
int xfaErrorCount(int& count);          // messages held; returns the count
// Copies the held messages (each at most 255 characters); -1 when count is
// not the number held.
int xfaErrorMessages(int count, std::vector<std::string>& messages);
void xfpErrListFree();
// Float and double file types (little-endian IEEE unless switched).
hid_t xfaFloatFileType();
hid_t xfaDoubleFileType();
void xfaFileTypesBigEndian(bool big_endian);
// Values per block of the blockwise "Indices" readers (initially 2,000,000).
std::int64_t xfaReadBlockSizeGet();
void xfaReadBlockSizeSet(std::int64_t count);

// ---- Files ---------------------------------------------------------------
// Creates a file with the root datasets "File Type" = "Xmdf" and
// "File Version" = 2.0. Without overwrite an existing file is an error.
int xfaFileCreate(std::string_view path, hid_t& file, bool overwrite);
int xfaFileCreateInMemory(std::string_view path, hid_t& file);
int xfaFileCreateDriver(std::string_view path, hid_t& file, bool overwrite, bool in_memory);
// Opens an XMDF file: -4001 when not HDF5 (or missing), -4002 when the root
// "File Type" is missing or not "Xmdf" (the file is then closed again).
int xfaFileOpen(std::string_view path, hid_t& file, bool read_only);
// 1 when an open file's root "File Type" is "Xmdf", 0 otherwise.
int xfaFileIsXmdf(hid_t file);
// Puts back a file that a process stopped part-way through writing (its
// undo journal "<file>.undo" left behind) as its last close left it: 0
// when there was nothing to put back, 1 when it was put back, negative when
// the journal or the file could not be read or written. Every open of a
// file by this library does this first; the files this library writes are
// written with the journal, so each open-write-close of them is whole.
// A journal that does not belong to the file now at its name (another file
// copied there since, or a journal of an earlier format) is set aside as
// "<file>.undo.unmatched" with a notice naming both, never applied; a
// file at the journal's name that is not a journal is left as it is; a
// file that a writer of another process holds (its lock) is not touched:
// XMDF_ERR_BUSY.
int xfaFileRecover(std::string_view path);
// What lies at the journal's name of a file: 0 nothing, 1 an undo journal,
// -1 something else (an empty file or one of a few bytes too).
int xfaJournalKind(std::string_view path);
// Where the library's notices go (a journal set aside): one call per
// notice with its lines; by default they go to standard error.
using XfaNoticeFn = void (*)(const std::vector<std::string>& lines);
void xfaNoticeSet(XfaNoticeFn fn);
// Called once where the library ends the process at its exit without the
// exit handlers that follow (files that a full disk kept from closing):
// what the caller must still give up (its run locks).
void xfaLastExitSet(void (*fn)());
void xfaLastExit();
// Cuts the time steps of a dataset group back: keeps the leading steps at
// or before `limit` (before it when not keep_limit) that every dataset of
// the group growing by steps holds, and drops the rest. 1 when steps were
// dropped, 0 when none, negative when the group's steps cannot be read.
int xfaStepsCut(hid_t group, double limit, bool keep_limit);
// The same for every dataset group of a file (steps at or before `limit`
// kept); on failure `problem` says why, in words.
int xfaFileStepsCut(std::string_view path, double limit, std::string& problem);
// Closes the file and every object still open in it.
int xfaFileClose(hid_t file);
// A file whose writing failed part-way and that must not be flushed: it is
// left as its last close left it, and the process ends (status 1) without
// HDF5's own shutdown touching it.
void xfaFileAbandon(hid_t file);
// True when a write of data (the close of a dataset, which writes its
// cached values) failed since the last file close; that close reports it.
bool xfaWriteFailed();
int xfaFileVersionRead(hid_t file, float& version);

struct XMDF_OPEN_OBJECT {
  hid_t id = -1;
  int kind = 0;      // H5I_type_t: 1 file, 2 group, 3 datatype, 4 dataspace, 5 dataset, 6 attribute
  std::string path;  // at most 511 characters
};
int xfaOpenObjectCount(hid_t file, int& count);  // file may be H5F_OBJ_ALL
int xfaOpenObjectList(hid_t file, int count, std::vector<XMDF_OPEN_OBJECT>& objects);
int xfpCloseAllObjects(hid_t file);  // closes every open object of the file

// ---- Groups --------------------------------------------------------------
int xfaGroupOpen(hid_t location, std::string_view path, hid_t& group);
int xfaGroupClose(hid_t group);
// Typed creators: create (or open, when it has the same "Grouptype") the
// group at path below location with its missing ancestors.
int xfaGenericGroupCreate(hid_t location, std::string_view path, hid_t& group);
int xfaMaterialSimGroupCreate(hid_t location, std::string_view path, hid_t& group);
int xfaStationGroupCreate(hid_t location, std::string_view path, hid_t& group);
int xfaGridGroupCreate(hid_t location, std::string_view path, hid_t& group);
int xfaMeshGroupCreate(hid_t location, std::string_view path, hid_t& group);
int xfaXsecGroupCreate(hid_t location, std::string_view path, hid_t& group);
int xfaPropsGroupCreate(hid_t location, hid_t& group);   // "PROPERTIES"
int xfaPropGroupOpen(hid_t group, hid_t& props);          // plain open of "PROPERTIES"
int xfaCoordsGroupCreate(hid_t location, hid_t& group);  // "Coordinates", "Version" = 2
int xfaCoordsGroupOpen(hid_t location, hid_t& group);
// Full HDF5 path of an object: its length, and the path without the leading
// "/" (-1 for the root).
int xfaObjPathLength(hid_t object, int& length);
int xfaObjPathRead(hid_t object, std::string& path);

// Typed-group finders: count (and longest path + 1), then list the paths
// relative to location. A list that does not fit count entries of width - 1
// characters gives -9901. Groups of the searched type are not entered.
int xfaScalarDsetCount(hid_t location, int& count, int& width);
int xfaScalarDsetPaths(hid_t location, int count, int width, std::vector<std::string>& paths);
int xfaVectorDsetCount(hid_t location, int& count, int& width);
int xfaVectorDsetPaths(hid_t location, int count, int width, std::vector<std::string>& paths);
int xfaStationCount(hid_t location, int& count, int& width);
int xfaStationPaths(hid_t location, int count, int width, std::vector<std::string>& paths);
int xfaMeshGroupCount(hid_t location, int& count, int& width);
int xfaMeshGroupPaths(hid_t location, int count, int width, std::vector<std::string>& paths);
int xfaGridGroupCount(hid_t location, int& count, int& width);
int xfaGridGroupPaths(hid_t location, int count, int width, std::vector<std::string>& paths);
int xfaXsecGroupCount(hid_t location, int& count, int& width);
int xfaXsecGroupPaths(hid_t location, int count, int width, std::vector<std::string>& paths);
int xfaGeomPathGroupCount(hid_t location, int& count, int& width);
int xfaGeomPathGroupPaths(hid_t location, int count, int width, std::vector<std::string>& paths);
int xfaMultiDsetCount(hid_t location, int& count, int& width);
int xfaMultiDsetPaths(hid_t location, int count, int width, std::vector<std::string>& paths);
// Open the child named "DATASET SCALAR" / "DATASET VECTOR" of location.
int xfaScalarDsetGroupOpen(hid_t location, hid_t& group);
int xfaVectorDsetGroupOpen(hid_t location, hid_t& group);

// ---- Properties (datasets of a "PROPERTIES" group) -----------------------
// level: -1 none, 1..9 deflate (used from 50 values on), 0 stores plainly.
int xfaPropWriteInt(hid_t location, std::string_view name, int count, const int* values, int level);
int xfaPropWriteUInt(hid_t location, std::string_view name, int count, const unsigned* values, int level);
int xfaPropWriteFloat(hid_t location, std::string_view name, int count, const float* values, int level);
int xfaPropWriteDouble(hid_t location, std::string_view name, int count, const double* values, int level);
// count texts of length + 1 bytes each (NUL-terminated within the slot).
int xfaPropWriteStringArray(hid_t location, std::string_view name, int count, int length, const char* strings);
int xfaPropExists(hid_t location, std::string_view name, bool& exists);
int xfaPropCount(hid_t location, std::string_view name, int& count);
int xfaPropStringInfo(hid_t location, std::string_view name, int& count, int& size);
// Type codes: 1 signed int, 5 unsigned int, 2 float, 3 double, 4 string, 11 other.
int xfaPropType(hid_t location, std::string_view name, int& code);
// Reads count texts, each in a slot of size bytes (buffer of count * size).
int xfaPropReadString(hid_t location, std::string_view name, int count, int size, char* buffer);
int xfaPropReadStringAlloc(hid_t location, std::string_view name, int& count, int& size, std::vector<char>& buffer);
int xfaPropReadInt(hid_t location, std::string_view name, int count, int* values);
int xfaPropReadUInt(hid_t location, std::string_view name, int count, unsigned* values);
int xfaPropReadFloat(hid_t location, std::string_view name, int count, float* values);
int xfaPropReadDouble(hid_t location, std::string_view name, int count, double* values);

// ---- Dataset groups: creation and time steps -----------------------------
// Creates (replacing what stands at path) a dataset group with "TimeUnits",
// "DatasetUnits" and "DatasetCompression" (-1 none, 0..9 deflate).
int xfaScalarDsetCreate(hid_t parent, std::string_view path, std::string_view units,
                        std::string_view time_units, int level, hid_t& group);
int xfaVectorDsetCreate(hid_t parent, std::string_view path, std::string_view units,
                        std::string_view time_units, int level, hid_t& group);
int xfaScalarDsetCreateFill(hid_t parent, std::string_view path, std::string_view units,
                            std::string_view time_units, float fill, int level, hid_t& group);
int xfaDsetExtendColumns(hid_t group, int count);

// Appends one step: its time, one row of values and the row's minimum and
// maximum (values equal to the "nullvalue" property and NaN left out; for
// vectors the magnitudes). A step of another size than the stored rows fails
// with -4304 before anything is written.
int xfaScalarStepWrite(hid_t group, double time, int count, const float* values);
int xfaScalarStepWriteF(hid_t group, double time, int count, const float* values);
int xfaScalarStepWriteMM(hid_t group, double time, int count, const float* values, float min, float max);
int xfaScalarStepWriteFMM(hid_t group, double time, int count, const float* values, float min, float max);
int xfaScalarStepWriteD(hid_t group, double time, int count, const double* values);
int xfaScalarStepWriteDMM(hid_t group, double time, int count, const double* values, double min, double max);
int xfaScalarStepWriteTyped(hid_t group, double time, int count, const void* values, int type);
int xfaScalarStepWriteTypedMM(hid_t group, double time, int count, const void* values, int type,
                              double min, double max);
int xfaVectorStepWrite(hid_t group, double time, int count, int components, const float* values);
int xfaVectorStepWriteF(hid_t group, double time, int count, int components, const float* values);
int xfaVectorStepWriteMM(hid_t group, double time, int count, int components, const float* values,
                         float min, float max);
int xfaVectorStepWriteFMM(hid_t group, double time, int count, int components, const float* values,
                          double min, double max);
int xfaVectorStepWriteD(hid_t group, double time, int count, int components, const double* values);
int xfaVectorStepWriteDMM(hid_t group, double time, int count, int components, const double* values,
                          double min, double max);
int xfaVectorStepWriteTyped(hid_t group, double time, int count, int components, const void* values, int type);
int xfaVectorStepWriteTypedMM(hid_t group, double time, int count, int components, const void* values,
                              int type, double min, double max);
// Step pieces: grow by one step without values, then write values in parts.
int xfaStepPrepare(hid_t group, double time, int count, int type, double min, double max, int& step);
int xfaVectorStepPrepare(hid_t group, double time, int count, int components, int type, double min,
                         double max, int& step);
int xfaVectorStepBegin(hid_t group, double time, int count, int components, float min, float max, int& step);
int xfaScalarValuesWrite(hid_t group, int step, int count, int first, int type, const void* values);
int xfaVectorValuesWriteTyped(hid_t group, int step, int count, int components, int first,
                              int first_component, int type, const void* values);
int xfaVectorValuesWrite(hid_t group, int step, int count, int components, int first,
                         int first_component, const float* values);
int xfaScalarMinMax(hid_t group, int count, const void* values, int type, double& min, double& max);
int xfaVectorMinMax(hid_t group, int count, int components, const void* values, int type, double& min,
                    double& max);
// Activity flags per step ("Active").
int xfaActivityStepWrite(hid_t group, int count, const unsigned char* flags);
int xfaActivityStepPrepare(hid_t group, int count, int& step);
int xfaActivityValuesWrite(hid_t group, int step, int count, int first, const unsigned char* flags);
// Reference time (Julian day) of a dataset group or any object.
int xfaReftimeWrite(hid_t group, double julian);
int xfaReftimeExists(hid_t group, bool& exists);
int xfaReftimeRead(hid_t group, double& julian);

// Multi-dataset containers.
int xfaMultiDsetGroupCreate(hid_t location, std::string_view path, std::string_view guid, hid_t& group);
int xfaMultiDsetGuidRead(hid_t group, std::string& guid);  // at most 36 characters
int xfaDatasetsGroupOpen(hid_t mesh_or_grid, hid_t& group);
// mode 1 new file, 2 reuse and clear, other: open, or create when missing.
int xfaMultiDsetFileSetup(std::string_view file_path, std::string_view container_path,
                          std::string_view dataset_path, std::string_view guid, int mode,
                          hid_t& file, hid_t& group);
int xfaMultiDsetFileSetupDriver(std::string_view file_path, std::string_view container_path,
                                std::string_view dataset_path, std::string_view guid, int mode,
                                hid_t& file, hid_t& group, bool in_memory);

// ---- Dataset groups: reading ---------------------------------------------
// Time count: "NumTimes" when present, else the length of "Times".
int xfaTimeCount(hid_t group, int& count);
int xfaValueCount(hid_t group, int& count);
int xfaVectorComponentCount(hid_t group, int& count);
int xfaActiveCount(hid_t group, int& count);           // 0 when there is no "Active"
int xfaTimeUnitsRead(hid_t group, std::string& units);  // at most 25 characters, else -4304
int xfaDsetUnitsRead(hid_t group, std::string& units);  // at most 100 characters
// n must equal the stored length (clipped to "NumTimes").
int xfaTimesRead(hid_t group, int n, double* times);
int xfaMinsReadFloat(hid_t group, int n, float* mins);
int xfaMaxsReadFloat(hid_t group, int n, float* maxs);
int xfaMinsReadDouble(hid_t group, int n, double* mins);
int xfaMaxsReadDouble(hid_t group, int n, double* maxs);
int xfaActiveRead(hid_t group, int step, int n, unsigned char* flags);
int xfaActiveSeriesRead(hid_t group, int value, int first_step, int count, unsigned char* flags);
// Values 1..n of a step. With an "Indices" dataset only the positions that
// the step's index row names (1-based, within 1..n) are written.
int xfaScalarStepRead(hid_t group, int step, int n, float* values);
int xfaScalarStepReadDouble(hid_t group, int step, int n, double* values);
int xfaScalarStepReadInt(hid_t group, int step, int n, int* values);
int xfaVectorStepRead(hid_t group, int step, int n, int components, float* values);
int xfaVectorStepReadDouble(hid_t group, int step, int n, int components, double* values);
int xfaScalarValueSeriesRead(hid_t group, int value, int first_step, int count, float* values);
int xfaScalarValueSeriesReadDouble(hid_t group, int value, int first_step, int count, double* values);
int xfaScalarValueSeriesReadInt(hid_t group, int value, int first_step, int count, int* values);
int xfaVectorValueSeriesRead(hid_t group, int value, int first_step, int count, int components, float* values);
int xfaVectorValueSeriesReadDouble(hid_t group, int value, int first_step, int count, int components,
                                   double* values);
int xfaScalarValuesAtIndicesRead(hid_t group, int count, const int* value_numbers, int first_step,
                                 int steps, float* values);
int xfaVectorValuesAtIndicesRead(hid_t group, int count, const int* value_numbers, int first_step,
                                 int steps, int components, float* values);
// Changing an existing step.
int xfaScalarStepInit(hid_t group, double time, int count, float min, float max, int& step);
int xfaScalarStepPortionWrite(hid_t group, int step, int count, int first, const float* values);
int xfaScalarValuesAtIndicesWrite(hid_t group, int step, int count, const int* value_numbers,
                                  const float* values);
int xfaScalarStepMinMaxWrite(hid_t group, int step, float min, float max);
int xfaStepMinMaxWrite(hid_t group, int step, int type, double min, double max);  // -1 for another type
int xfaNumTimesWrite(hid_t group, int count);

// ---- Locations, coordinates, reference time, calendar ---------------------
int xfaDsetLocationWrite(hid_t group, int code);
int xfaDsetLocationIJWrite(hid_t group, int i, int j);
int xfaDsetLocationIJKWrite(hid_t group, int i, int j, int k);
int xfaDsetLocationRead(hid_t group, int& code);
int xfaDsetLocationIJRead(hid_t group, int& i, int& j);
int xfaDsetLocationIJKRead(hid_t group, int& i, int& j, int& k);
int xfaLocalCoordsWrite(hid_t group);
int xfaLocalCoordsRead(hid_t group, bool& local);

int xfaCoordVersionRead(hid_t coords, int& version);  // 1 (status 0) when absent
int xfaCoordLocalRead(hid_t coords, bool& local);
int xfaCoordLocalWrite(hid_t coords, bool local);
int xfaWktWrite(hid_t coords, std::string_view wkt);
int xfaWktLength(hid_t coords, int& length);
int xfaWktRead(hid_t coords, std::string& wkt);
int xfaHorizDatumRead(hid_t coords, int& v);
int xfaHorizUnitsRead(hid_t coords, int& v);
int xfaVertDatumRead(hid_t coords, int& v);
int xfaVertUnitsRead(hid_t coords, int& v);
int xfaLatitudeCodeRead(hid_t coords, int& v);
int xfaLongitudeCodeRead(hid_t coords, int& v);
int xfaUtmZoneRead(hid_t coords, int& v);
int xfaSpcZoneRead(hid_t coords, int& v);
int xfaHpgnAreaRead(hid_t coords, int& v);
int xfaEllipseRead(hid_t coords, int& v);
int xfaHorizDatumWrite(hid_t coords, int v);
int xfaHorizUnitsWrite(hid_t coords, int v);
int xfaVertDatumWrite(hid_t coords, int v);
int xfaVertUnitsWrite(hid_t coords, int v);
int xfaLatitudeCodeWrite(hid_t coords, int v);
int xfaLongitudeCodeWrite(hid_t coords, int v);
int xfaUtmZoneWrite(hid_t coords, int v);
int xfaSpcZoneWrite(hid_t coords, int v);
int xfaHpgnAreaWrite(hid_t coords, int v);
int xfaEllipseWrite(hid_t coords, int v);
int xfaLatitudeRead(hid_t coords, double& v);
int xfaLongitudeRead(hid_t coords, double& v);
int xfaMajorRRead(hid_t coords, double& v);
int xfaMinorRRead(hid_t coords, double& v);
int xfaLatitudeWrite(hid_t coords, double v);
int xfaLongitudeWrite(hid_t coords, double v);
int xfaMajorRWrite(hid_t coords, double v);
int xfaMinorRWrite(hid_t coords, double v);
int xfaCoordReftimeWrite(hid_t object, double julian);
int xfaCoordReftimeExists(hid_t object, bool& exists);
int xfaCoordReftimeRead(hid_t object, double& julian);

// Julian day (integer part changes at noon) from a calendar date: Julian
// calendar to 4 October 1582, Gregorian from 15 October 1582; era_ad false
// for years before Christ. -1 for year 0 and 5..14 October 1582.
int xfaJulianFromCal(bool era_ad, int year, int month, int day, int hour, int minute, int second,
                     double& julian);
// The inverse, rounded to the nearest second (a carry reaches the year).
int xfaCalFromJulian(bool& era_ad, int& year, int& month, int& day, int& hour, int& minute,
                     int& second, double julian);

}  // namespace vrx
