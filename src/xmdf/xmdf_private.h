// Private building blocks of the XMDF library: process-wide state, error
// list, quiet probes, attributes, string datasets, the dataset-creation
// record, group walks, and the portion readers, writers and appenders.
// Only the library's own sources include this header (and white-box tests).
#pragma once

#include "xmdf/xmdf.h"

#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// ---- Process-wide state --------------------------------------------------
void xfpTypesInit();
void xfpTypesSelect(bool big_endian);
bool xfpTypesReady();  // set once (start, first create or open, or a switch); cleared at shutdown
hid_t xfpFloatFileType();
hid_t xfpDoubleFileType();
void xfpErrListAdd(std::string_view text);
int xfpErrListCount(int& count);
int xfpErrListCopy(int count, std::vector<std::string>& messages);
void xfpInstallErrorHandler();
void xfpWriteSuppressSet(bool on, int value);
bool xfpWriteSuppressFlag();
int xfpWriteSuppressValue();
bool xfpWriteSuppressed();  // flag on with a nonzero value
std::int64_t xfpReadBlockSize();
// Optional trace of "text:number" lines; no trace while the path is empty.
void xfpDebugTracePath(std::string_view path);
void xfpDebugTrace(std::string_view text, int number);

// Switches HDF5's automatic error reporting off for its lifetime.
class XfpQuiet {
 public:
  XfpQuiet();
  ~XfpQuiet();
  XfpQuiet(const XfpQuiet&) = delete;
  XfpQuiet& operator=(const XfpQuiet&) = delete;

 private:
  H5E_auto2_t func_ = nullptr;
  void* data_ = nullptr;
};

// Closes an HDF5 identifier of any kind (nothing for an invalid one).
// Closes a handle of any kind; returns HDF5's status. A failed close is
// remembered until xfpTakeCloseFailure reads it.
int xfpClose(hid_t id);
bool xfpTakeCloseFailure();
bool xfpCloseFailed();  // the same, left for the file's close to take
// A file that could not be closed cleanly: the process ends with status 1
// without HDF5's own shutdown.
void xfpFileLost();
// Registers (once) the closing of every open HDF5 object at exit.
void xfpCloseAtExit();
// The file driver that writes with an undo journal (xmdf_journal.cpp).
hid_t xfpJournalDriver();

// Closes an HDF5 identifier of any kind when it goes out of scope.
class XfpHandle {
 public:
  XfpHandle() = default;
  explicit XfpHandle(hid_t id) : id_(id) {}
  ~XfpHandle() { reset(); }
  XfpHandle(const XfpHandle&) = delete;
  XfpHandle& operator=(const XfpHandle&) = delete;
  void reset(hid_t id = -1);
  hid_t get() const { return id_; }
  hid_t release() { hid_t h = id_; id_ = -1; return h; }
  bool ok() const { return id_ >= 0; }
  operator hid_t() const { return id_; }

 private:
  hid_t id_ = -1;
};

// Status of an HDF5 call that returns a handle or a herr_t, as an int.
inline int xfpStatus(long long v) { return v < 0 ? (v < -2147483647LL ? -1 : static_cast<int>(v)) : 1; }

// ---- Quiet probes (nothing reaches the error list) ------------------------
bool xfpLinkExists(hid_t location, std::string_view path);   // every component present
bool xfpGroupExists(hid_t location, std::string_view path);  // ... and a group
bool xfpDsetExists(hid_t location, std::string_view path);   // ... and a dataset
hid_t xfpGroupOpenQuiet(hid_t location, std::string_view path);  // -1 when absent
hid_t xfpDsetOpenQuiet(hid_t location, std::string_view path);

// ---- Groups ----------------------------------------------------------------
// Opens or creates the group at path and its missing ancestors; a created
// last group gets "Grouptype", an existing one must already carry it (-1
// otherwise). Never returns or closes location itself.
int xfpGroupByPath(hid_t location, std::string_view path, std::string_view grouptype, hid_t& group);
int xfpGroupClear(hid_t group);
// Opens the subgroup at path, creating it with Grouptype "PROPERTIES" when
// it is missing (the property groups of meshes and grids).
int xfpPropSubgroup(hid_t parent, std::string_view path, hid_t& group);
int xfpGrouptypeRead(hid_t object, std::string& grouptype);
bool xfpHasGrouptype(hid_t object, std::string_view grouptype);
int xfpObjPath(hid_t object, std::string& path);
int xfpGroupCount(hid_t location, std::string_view grouptype, int& count, int& width, bool descend);
int xfpGroupPaths(hid_t location, std::string_view grouptype, int count, int width,
                  std::vector<std::string>& paths, bool descend);

// ---- Attributes (rank 1, extent = count) ----------------------------------
int xfpAttrWriteStr(hid_t location, std::string_view name, std::string_view text);
int xfpAttrWriteInt(hid_t location, std::string_view name, int count, const int* values);
int xfpAttrWriteFloat(hid_t location, std::string_view name, int count, const float* values);
int xfpAttrWriteDouble(hid_t location, std::string_view name, int count, const double* values);
int xfpAttrExists(hid_t location, std::string_view name, bool& exists);
int xfpAttrReadStr(hid_t location, std::string_view name, std::string& text);
int xfpAttrReadInt(hid_t location, std::string_view name, int count, int* values);
int xfpAttrReadFloat(hid_t location, std::string_view name, int count, float* values);
int xfpAttrReadDouble(hid_t location, std::string_view name, int count, double* values);

// ---- String datasets -----------------------------------------------------
int xfpStrDsetWrite(hid_t location, std::string_view name, std::string_view text);
int xfpStrDsetRead(hid_t location, std::string_view name, std::string& text);
int xfpStrArrayWrite(hid_t location, std::string_view name, int count, int length, const char* strings);
// The texts of count slots of size bytes each (a text ends at its first NUL
// or at the end of its slot).
std::vector<std::string> xfpSlotTexts(const char* slots, int count, int size);
// Every text of a string property; one without texts gives -4304.
int xfpPropReadTexts(hid_t location, std::string_view name, std::vector<std::string>& texts);

// ---- Dataset-creation record ----------------------------------------------
inline constexpr hsize_t XFP_UNLIMITED = H5S_UNLIMITED;
// The longest fixed-length text an XMDF file may store (names, units, paths
// and file types run to a few hundred bytes). A damaged file's string type
// can claim gigabytes; a reader refuses it before sizing a buffer by it.
inline constexpr std::size_t XFP_MAX_STRING_BYTES = 65536;
struct XMDF_DSET_CREATE_TYPE {
  int rank = 0;
  std::vector<hsize_t> sizes, maxima, chunks;
  bool chunked = false;
  int level = -1;           // deflate level, -1 none
  unsigned filters = 0;     // 1 szip, 2 shuffle
  bool fill = false;
  hid_t fill_type = -1;
  const void* fill_value = nullptr;
};
void xfpDsetCreateInit(XMDF_DSET_CREATE_TYPE& rec, int rank, bool chunked, int level);
void xfpDsetCreateReinit(XMDF_DSET_CREATE_TYPE& rec, int rank, bool chunked, int level);
int xfpDsetCreateSetDim(XMDF_DSET_CREATE_TYPE& rec, int index, hsize_t size, hsize_t maximum, hsize_t chunk);
int xfpDsetCreateSetFill(XMDF_DSET_CREATE_TYPE& rec, hid_t type, const void* value);
int xfpDsetCreateSetSzip(XMDF_DSET_CREATE_TYPE& rec, bool on);
int xfpDsetCreateSetShuffle(XMDF_DSET_CREATE_TYPE& rec, bool on);
hid_t xfpDsetCreateSpace(const XMDF_DSET_CREATE_TYPE& rec);
hid_t xfpDsetCreatePlist(const XMDF_DSET_CREATE_TYPE& rec);
// Storage of a 1-D property of n values at level L.
void xfpPropertyRecord(XMDF_DSET_CREATE_TYPE& rec, hsize_t n, int level);
// 1 for a deflate level of 0 to 9 or -1 (no compression); otherwise a
// message on the error list and -1.
int xfpLevelCheck(int level);

// ---- Dataset creation ------------------------------------------------------
int xfpDsetCreate(hid_t location, std::string_view name, const XMDF_DSET_CREATE_TYPE& rec, hid_t file_type,
                  hid_t& dataset);
// Creates and writes every value (memory type mem_type); the float and double
// forms honour the write-suppress switch.
int xfpDsetCreateWriteAs(hid_t location, std::string_view name, const XMDF_DSET_CREATE_TYPE& rec,
                         hid_t file_type, hid_t mem_type, const void* values, bool honour_suppress);
int xfpDsetCreateWriteFloat(hid_t location, std::string_view name, const XMDF_DSET_CREATE_TYPE& rec,
                            const float* values);
int xfpDsetCreateWriteDouble(hid_t location, std::string_view name, const XMDF_DSET_CREATE_TYPE& rec,
                             const double* values);
int xfpDsetCreateWriteInt(hid_t location, std::string_view name, hid_t file_type,
                          const XMDF_DSET_CREATE_TYPE& rec, const int* values);

// ---- Shapes ----------------------------------------------------------------
struct XfpDims {
  int rank = 0;
  std::vector<hsize_t> dims, maxdims;
};
int xfpSpaceDims(hid_t space, XfpDims& d);   // rank, or a negative status
int xfpDsetDims(hid_t location, std::string_view name, XfpDims& d);
int xfpDsetClass(hid_t dataset, H5T_class_t& cls);

// ---- Readers ----------------------------------------------------------------
// False when a chunked dataset's layout or chunk index cannot be trusted
// (see XMDF_CHUNKS_CHECK): every read checks its dataset first.
bool xfpChunksSound(hid_t dset);
// Whole dataset of the given rank and extents (class checked when cls is not
// H5T_NO_CLASS, giving bad_class_status).
int xfpReadDsetWhole(hid_t location, std::string_view name, H5T_class_t cls, int bad_class_status,
                     hid_t mem_type, int rank, const hsize_t* dims, void* out);
int xfpReadDset1D(hid_t location, std::string_view name, int n, H5T_class_t cls, hid_t mem_type, void* out);
int xfpReadDset1DDouble(hid_t location, std::string_view name, int n, double* out);
int xfpReadDsetInt(hid_t location, std::string_view name, int rank, const hsize_t* dims, int* out);
// Whole dataset as doubles into an array of the given shape. With a
// dataset "Indices" beside it, stored value k goes to position
// "Indices"[k] (1-based, as in every reader); entries outside the array
// and empty slots (-1) are skipped.
int xfpReadDsetDoubleIndexed(hid_t location, std::string_view name, int rank, const hsize_t* dims, double* out);
int xfpReadDset1DFloat(hid_t location, std::string_view name, int n, float* out);
// One hyperslab of a rank-r dataset of class cls, read as mem_type. With
// clip_num_times the rank comes from the dataset group's logical shape.
// trace, when not null, names the reader in lines printed for each failure.
int xfpReadPortion(hid_t location, std::string_view name, H5T_class_t cls, hid_t mem_type, int rank,
                   const hsize_t* start, const hsize_t* count, void* out, const char* trace = nullptr);
// Union of k hyperslabs of a rank-r dataset (parallel arrays per dimension:
// start[d*k + i], count[d*k + i]); values in storage order.
int xfpPortionsIO(bool write, hid_t location, std::string_view name, hid_t mem_type, int rank, int k,
                  const hsize_t* start, const hsize_t* count, void* buffer);
// npoints points of a rank-r dataset (coords point after point), in list order.
int xfpElementsIO(bool write, hid_t location, std::string_view name, hid_t mem_type, int rank, int npoints,
                  const hsize_t* coords, void* buffer);

// ---- Writers ---------------------------------------------------------------
// Writes one hyperslab, first growing the first `grow` dimensions as far as
// needed (within the maximum extents). With class_check the dataset's class
// must equal the memory type's.
int xfpWritePortion(hid_t location, std::string_view name, hid_t mem_type, int rank, const hsize_t* start,
                    const hsize_t* count, const void* values, int grow, bool class_check);
int xfpWriteDset1DFloatPortion(hid_t location, std::string_view name, hsize_t start, hsize_t count,
                               const float* values);
int xfpWriteDset1DDoublePortion(hid_t location, std::string_view name, hsize_t start, hsize_t count,
                                const double* values);
int xfpWriteDset2DPortion(hid_t location, std::string_view name, hid_t mem_type, hsize_t start0,
                          hsize_t count0, hsize_t start1, hsize_t count1, const void* values);
int xfpWriteDset3DPortion(hid_t location, std::string_view name, hid_t mem_type, hsize_t start0,
                          hsize_t count0, hsize_t start1, hsize_t count1, hsize_t start2, hsize_t count2,
                          const void* values);
// Grows dimension `dim` by n and writes the new part; the other extents must
// equal `extents` (entries for every dimension; the grown one is ignored).
int xfpAppend(hid_t location, std::string_view name, H5T_class_t cls, hid_t mem_type, int rank, int dim,
              hsize_t n, const hsize_t* extents, const void* values, bool honour_suppress);
int xfpAppendDset1DDouble(hid_t location, std::string_view name, hsize_t n, const double* values);
int xfpAppendDset1DFloat(hid_t location, std::string_view name, hsize_t n, const float* values);
int xfpAppendDset2DFloatRows(hid_t location, std::string_view name, hsize_t rows, hsize_t columns,
                             const float* values);
int xfpAppendDset3DDouble(hid_t location, std::string_view name, hsize_t n, hsize_t e1, hsize_t e2,
                          const double* values);

// Grows a dataset to at least `dims` (never shrinks it).
int xfpExtendTo(hid_t dataset, const hsize_t* dims);

// ---- Model-side forms ------------------------------------------------------------
// Whether the caller's array of `size` elements holds count x per values (a
// count or a width below 1 asks for nothing).
inline bool xfpFits(long long count, std::size_t size, long long per = 1) {
  return count <= 0 || per <= 0 || static_cast<unsigned long long>(count * per) <= size;
}
// Leaves a model-side form with -9901, also stored in its ierr, when the
// caller's arrays are too small.
#define XFP_NEEDS(cond) \
  if (!(cond)) return ierr = XMDF_ERR_BUFFER

}  // namespace vrx
