// Process-wide state of the XMDF library, its error list, quiet probes,
// attributes, string datasets and the dataset-creation record.
#include "xmdf/xmdf_private.h"
#include "xmdf/xmdf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>

namespace vrx {

namespace {

// The library's process-wide state (one thread uses the library).
struct XmdfState {
  // Both file types stay -1 until xfpTypesSelect runs. They then hold HDF5's predefined ids, which
  // belong to the library and must not be closed.
  hid_t float_type = -1;
  hid_t double_type = -1;
  bool types_ready = false;
  std::vector<std::string> errors;  // at most kMaxErrors messages
  bool handler_installed = false;
  bool suppress_flag = false;
  int suppress_value = 0;
  // Stays at 1 or more, because xfaReadBlockSizeSet raises smaller values.
  std::int64_t read_block_size = 2000000;
  std::string trace_path;
  bool close_failed = false;  // a close (the flush of its data) failed since the last file close
  bool file_lost = false;     // a file could not be written to the end
  bool exit_hook = false;     // the closing of files at exit is registered
};
XmdfState state;

// When the list is full, xfpErrListAdd drops new messages, so the earliest 256 are the ones kept.
constexpr std::size_t kMaxErrors = 256;
constexpr std::size_t kMaxErrorLength = 255;

// H5Ewalk2 calls this once per entry of the error stack, and each call adds up to three messages:
// a stack of five entries takes 15 of the 256 places. Returning 0 lets the walk go on to the next
// entry.
herr_t walk_handler(unsigned n, const H5E_error2_t* e, void*) {
  char buf[1024];
  // Both texts start empty so that they are still valid strings if H5Eget_msg cannot supply one.
  char maj[256] = "";
  char min[256] = "";
  H5Eget_msg(e->maj_num, nullptr, maj, sizeof maj);
  H5Eget_msg(e->min_num, nullptr, min, sizeof min);
  // A width of 2 with an empty string prints two blanks, and entry 0 appears as "#000". snprintf
  // cuts a long line at the buffer's size, and the list then cuts it again to 255 bytes.
  std::snprintf(buf, sizeof buf, "%*s#%03u: %s line %u in %s(): %s\n", 2, "", n, e->file_name, e->line,
                e->func_name, e->desc ? e->desc : "");
  xfpErrListAdd(buf);
  // HDF5 identifies its major and minor errors by handles, not by error
  // numbers, so the two lines give the texts alone, as HDF5's own report does.
  std::snprintf(buf, sizeof buf, "%*smajor: %s\n", 4, "", maj);
  xfpErrListAdd(buf);
  std::snprintf(buf, sizeof buf, "%*sminor: %s\n", 4, "", min);
  xfpErrListAdd(buf);
  return 0;
}

// HDF5's automatic error handler: every failure's stack goes to the list.
herr_t auto_handler(hid_t stack, void*) {
  // Walking upward starts at the innermost function that detected the error and ends at the API
  // call, so the root cause enters the list first and is the part kept when space runs out.
  H5Ewalk2(stack, H5E_WALK_UPWARD, walk_handler, nullptr);
  return 0;
}

}  // namespace

// ---- State -----------------------------------------------------------------
void xfpTypesInit() { xfpTypesSelect(false); }

// Sets the types in which later floats and doubles are stored; data already in a file is
// untouched. Memory types stay native, and HDF5 swaps bytes on the way. A choice made before
// xfaLibraryStart holds, since the start and the getters pick little-endian only while types_ready
// is false.
void xfpTypesSelect(bool big_endian) {
  state.float_type = big_endian ? H5T_IEEE_F32BE : H5T_IEEE_F32LE;
  state.double_type = big_endian ? H5T_IEEE_F64BE : H5T_IEEE_F64LE;
  state.types_ready = true;
}

bool xfpTypesReady() { return state.types_ready; }

// Falls back to the little-endian default on first use, so a caller needs no earlier call to
// xfpTypesInit.
hid_t xfpFloatFileType() {
  if (!state.types_ready) xfpTypesInit();
  return state.float_type;
}
hid_t xfpDoubleFileType() {
  if (!state.types_ready) xfpTypesInit();
  return state.double_type;
}
hid_t xfaFloatFileType() { return xfpFloatFileType(); }
hid_t xfaDoubleFileType() { return xfpDoubleFileType(); }
// The choice lasts until xfaLibraryShutdown clears types_ready; after that the little-endian
// default returns unless this is called again.
void xfaFileTypesBigEndian(bool big_endian) { xfpTypesSelect(big_endian); }

void xfpErrListAdd(std::string_view text) {
  if (state.errors.size() >= kMaxErrors) return;
  state.errors.emplace_back(text.substr(0, kMaxErrorLength));
}
int xfpErrListCount(int& count) {
  count = static_cast<int>(state.errors.size());
  return count;
}
// The count must equal the current number of messages, so ask xfpErrListCount just before. If it
// gave 3 and another failure has since raised the list to 6, the result is -1 and messages stays
// as it was. An empty list also gives -1.
int xfpErrListCopy(int count, std::vector<std::string>& messages) {
  if (count != static_cast<int>(state.errors.size()) || state.errors.empty()) return -1;
  messages = state.errors;
  return 1;
}
void xfpErrListFree() { state.errors.clear(); }
int xfaErrorCount(int& count) { return xfpErrListCount(count); }
int xfaErrorMessages(int count, std::vector<std::string>& messages) { return xfpErrListCopy(count, messages); }

// Replaces HDF5's own handler, which prints to stderr, so that failures collect in the list
// instead. An XfpQuiet alive at this moment would put the earlier handler back when it ends.
void xfpInstallErrorHandler() {
  H5Eset_auto2(H5E_DEFAULT, auto_handler, nullptr);
  state.handler_installed = true;
}

void xfpWriteSuppressSet(bool on, int value) {
  state.suppress_flag = on;
  state.suppress_value = value;
}
bool xfpWriteSuppressFlag() { return state.suppress_flag; }
int xfpWriteSuppressValue() { return state.suppress_value; }
// Both settings count: the flag on with a value of 0 still lets values be written.
bool xfpWriteSuppressed() { return state.suppress_flag && state.suppress_value != 0; }

std::int64_t xfpReadBlockSize() { return state.read_block_size; }
std::int64_t xfaReadBlockSizeGet() { return state.read_block_size; }
// Zero and negative counts become 1, so a reader working in blocks of this size can make progress.
void xfaReadBlockSizeSet(std::int64_t count) { state.read_block_size = std::max<std::int64_t>(1, count); }

void xfpDebugTracePath(std::string_view path) { state.trace_path = path; }
// The file is opened and closed for each line, so lines already traced survive a later crash. If
// it cannot be opened, the line is dropped without an error. The precision in the format is needed
// because a string_view may lack a terminating NUL.
void xfpDebugTrace(std::string_view text, int number) {
  if (state.trace_path.empty()) return;
  if (FILE* f = std::fopen(state.trace_path.c_str(), "a")) {
    std::fprintf(f, "%.*s:%d\n", static_cast<int>(text.size()), text.data(), number);
    std::fclose(f);
  }
}

// Can be called again: byte order already selected is kept and the error handler is simply set
// anew.
int xfaLibraryStart() {
  H5open();
  if (!state.types_ready) xfpTypesInit();
  xfpInstallErrorHandler();
  return 0;
}
// HDF5 identifiers still held elsewhere are dead after this call. The error list, the suppress
// switch, the read block size and the trace path are not reset and carry over to the next start.
int xfaLibraryShutdown() {
  H5close();
  // HDF5's predefined types are registered anew when it starts again, and
  // the next start chooses the file types afresh.
  state.float_type = -1;
  state.double_type = -1;
  state.types_ready = false;
  state.handler_installed = false;
  return 0;
}
int xfaLibraryVersion(float& version) {
  version = 2.0f;
  return 1;
}

// ---- Quiet probes ------------------------------------------------------------
XfpQuiet::XfpQuiet() {
  // Saving the current handler makes these objects nest: an inner one saves the null handler of
  // the outer one and restores it, so reporting stays off until the outermost ends. They must
  // therefore end in the reverse order of their creation, as locals do.
  H5Eget_auto2(H5E_DEFAULT, &func_, &data_);
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}
XfpQuiet::~XfpQuiet() { H5Eset_auto2(H5E_DEFAULT, func_, data_); }

// Picks the close call by the kind of identifier, since HDF5 has a separate one for each. The
// callers in this file hold an XfpQuiet around it, so that a stale handle adds nothing to the
// error list.
int xfpClose(hid_t id) {
  herr_t st = 0;
  switch (H5Iget_type(id)) {
    case H5I_FILE: st = H5Fclose(id); break;
    case H5I_GROUP: st = H5Gclose(id); break;
    case H5I_DATATYPE: st = H5Tclose(id); break;
    case H5I_DATASPACE: st = H5Sclose(id); break;
    case H5I_DATASET: st = H5Dclose(id); break;
    case H5I_ATTR: st = H5Aclose(id); break;
    case H5I_GENPROP_LST: st = H5Pclose(id); break;
    default: return 0;  // a handle already taken by its file's close
  }
  // Closing a dataset or attribute writes its cached data: a failure there
  // (a full disk) loses values, so the file's close reports it.
  if (st < 0) state.close_failed = true;
  return st;
}

// Nothing clears this flag once set. It takes effect at exit, where close_open_objects_at_exit
// reads it first.
void xfpFileLost() { state.file_lost = true; }

namespace {
// Runs at exit, before HDF5's own shutdown: closes what a stopping run left
// open. A file that could not be written (a full disk) cannot be closed
// cleanly, and HDF5's shutdown would try again and again or crash; the
// process then ends here, with the failure status, leaving the file as the
// last good write left it.
void close_open_objects_at_exit() {
  if (state.file_lost) {
    // HDF5 itself may crash on a file whose writes failed: touch nothing.
    std::fflush(nullptr);
    xfaLastExit();
    // _Exit runs no further exit handlers, which is what keeps HDF5's shutdown from starting. It
    // need not flush C streams either, hence the fflush before it.
    std::_Exit(1);
  }
  XfpQuiet quiet;
  const ssize_t n = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL);
  // A negative count is taken as 0, and the spare slot keeps the vector from being empty.
  std::vector<hid_t> ids(static_cast<std::size_t>(std::max<ssize_t>(n, 0)) + 1);
  const ssize_t got = n > 0 ? H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_ALL, static_cast<size_t>(n), ids.data()) : 0;
  bool failed = false;
  // The first pass closes datasets, groups, attributes and other objects, the second the files, so
  // that cached values are written while their file is still open.
  for (int pass = 0; pass < 2; ++pass)
    for (ssize_t i = 0; i < got; ++i) {
      const bool file = H5Iget_type(ids[static_cast<std::size_t>(i)]) == H5I_FILE;
      // Skips objects that belong to the other pass and identifiers that are no longer valid
      // because an earlier close took them along.
      if (file != (pass == 1) || H5Iis_valid(ids[static_cast<std::size_t>(i)]) <= 0) continue;
      // xfpClose stands on the left of the "or" so that it runs even after an earlier failure; the
      // other way round, the first failure would leave the remaining objects open.
      failed = xfpClose(ids[static_cast<std::size_t>(i)]) < 0 || failed;
    }
  // The remembered flag also covers a close that failed earlier in the run and that nobody has
  // taken since.
  if (xfpTakeCloseFailure() || failed) {
    std::fflush(nullptr);
    xfaLastExit();
    std::_Exit(1);
  }
}
}  // namespace

void xfpCloseAtExit() {
  // A second registration would run the exit handler twice.
  if (state.exit_hook) return;
  state.exit_hook = true;
  H5open();  // HDF5's shutdown is registered first, so it runs after this one
  std::atexit(close_open_objects_at_exit);
}

bool xfpCloseFailed() { return state.close_failed; }

// Reading clears the flag, so one failure is reported once: after a failed close the first call
// gives true and the next false, unless another close has failed in between.
bool xfpTakeCloseFailure() {
  const bool failed = state.close_failed;
  state.close_failed = false;
  return failed;
}

// Closes the handle held so far and then takes ownership of id. The argument is already open by
// then, so id must not be the handle currently held. A failed close is not returned here; xfpClose
// remembers it for the file's close.
void XfpHandle::reset(hid_t id) {
  if (id_ >= 0) {
    XfpQuiet quiet;  // closing a handle that the file's close already took is harmless
    xfpClose(id_);
  }
  id_ = id;
}

namespace {
// Object type at path (H5O_TYPE_UNKNOWN when any component is missing).
H5O_type_t object_type(hid_t location, std::string_view path) {
  XfpQuiet quiet;
  std::string p(path);
  if (p.empty()) return H5O_TYPE_UNKNOWN;
  // Walk the components so that a missing ancestor is a plain "no".
  std::size_t pos = p[0] == '/' ? 1 : 0;
  while (true) {
    std::size_t next = p.find('/', pos);
    std::string prefix = p.substr(0, next);
    // Catches the path "/" alone and doubled slashes: "a//b" yields the prefix "a/" in its second
    // round. Both count as unknown.
    if (prefix.empty() || prefix.back() == '/') return H5O_TYPE_UNKNOWN;
    if (H5Lexists(location, prefix.c_str(), H5P_DEFAULT) <= 0) return H5O_TYPE_UNKNOWN;
    H5O_info_t info;
    // A link can exist without leading anywhere, as a dangling soft link does. Asking for the
    // object itself turns that into "unknown" too.
    if (H5Oget_info_by_name(location, prefix.c_str(), &info, H5P_DEFAULT) < 0) return H5O_TYPE_UNKNOWN;
    // The second test accepts one trailing slash: for "a/" the slash is at 1 and the size is 2, so
    // the type of "a" is the answer.
    if (next == std::string::npos || next + 1 == p.size()) return info.type;
    if (info.type != H5O_TYPE_GROUP) return H5O_TYPE_UNKNOWN;
    pos = next + 1;
  }
}
}  // namespace

// True means that the path leads to an object, not merely that a link of that name is there.
bool xfpLinkExists(hid_t location, std::string_view path) {
  return object_type(location, path) != H5O_TYPE_UNKNOWN;
}
bool xfpGroupExists(hid_t location, std::string_view path) {
  return object_type(location, path) == H5O_TYPE_GROUP;
}
bool xfpDsetExists(hid_t location, std::string_view path) {
  return object_type(location, path) == H5O_TYPE_DATASET;
}
// Also gives -1 when the path holds something other than a group. The caller owns the returned
// handle and must close it.
hid_t xfpGroupOpenQuiet(hid_t location, std::string_view path) {
  if (!xfpGroupExists(location, path)) return -1;
  XfpQuiet quiet;
  return H5Gopen2(location, std::string(path).c_str(), H5P_DEFAULT);
}
hid_t xfpDsetOpenQuiet(hid_t location, std::string_view path) {
  if (!xfpDsetExists(location, path)) return -1;
  XfpQuiet quiet;
  return H5Dopen2(location, std::string(path).c_str(), H5P_DEFAULT);
}

// ---- Attributes ----------------------------------------------------------------
namespace {
// The size must include the terminating NUL. HDF5 refuses a string type of size 0, so 1 is the
// least. The caller closes the result.
hid_t string_type(std::size_t size) {
  hid_t t = H5Tcopy(H5T_C_S1);
  H5Tset_size(t, std::max<std::size_t>(size, 1));
  H5Tset_strpad(t, H5T_STR_NULLTERM);
  return t;
}

// Creates the attribute, so it fails when the name is already taken. A count below 1 still makes
// an extent of 1, so values must point to at least one element. Success is H5Awrite's status, not
// a count.
int attr_write_new(hid_t location, std::string_view name, hid_t file_type, hid_t mem_type, int count,
                   const void* values) {
  hsize_t dim = static_cast<hsize_t>(std::max(count, 1));
  XfpHandle space(H5Screate_simple(1, &dim, nullptr));
  if (!space.ok()) return xfpStatus(space.get());
  XfpHandle attr(H5Acreate2(location, std::string(name).c_str(), file_type, space, H5P_DEFAULT, H5P_DEFAULT));
  if (!attr.ok()) return xfpStatus(attr.get());
  return H5Awrite(attr, mem_type, values);
}

// Opens an attribute, checks class, simple rank-1 shape and extent.
int attr_open_checked(hid_t location, std::string_view name, H5T_class_t cls, int count, XfpHandle& attr) {
  attr.reset(H5Aopen(location, std::string(name).c_str(), H5P_DEFAULT));
  if (!attr.ok()) return xfpStatus(attr.get());
  XfpHandle type(H5Aget_type(attr));
  if (!type.ok()) return xfpStatus(type.get());
  if (H5Tget_class(type) != cls) return XMDF_ERR_TYPE_CLASS;
  XfpHandle space(H5Aget_space(attr));
  if (!space.ok() || H5Sis_simple(space) <= 0) return XMDF_ERR_SPACE;
  hsize_t dim = 0;
  // The rank is tested first because the second call writes one extent per dimension, and dim has
  // room for just one.
  if (H5Sget_simple_extent_ndims(space) != 1 || H5Sget_simple_extent_dims(space, &dim, nullptr) != 1)
    return XMDF_ERR_SPACE;
  // The extent must match exactly, so the read that follows fills the caller's array of count
  // values and no more.
  if (static_cast<hsize_t>(count) != dim) return XMDF_ERR_COUNT;
  return 1;
}
}  // namespace

// An error during the probe counts as "absent". The answer is in exists; the return value is 1 in
// both cases.
int xfpAttrExists(hid_t location, std::string_view name, bool& exists) {
  XfpQuiet quiet;
  exists = H5Aexists(location, std::string(name).c_str()) > 0;
  return 1;
}

// The stored size has room for the NUL: "abc" takes 4 bytes. The copy in buf supplies that NUL,
// which a string_view need not have.
int xfpAttrWriteStr(hid_t location, std::string_view name, std::string_view text) {
  XfpHandle type(string_type(text.size() + 1));
  std::string buf(text);
  return attr_write_new(location, name, type, type, 1, buf.c_str());
}

// An attribute of the same extent is overwritten in place and keeps its stored type, with HDF5
// converting the values. A missing one is created, and one of another shape is replaced.
int xfpAttrWriteInt(hid_t location, std::string_view name, int count, const int* values) {
  bool exists = false;
  xfpAttrExists(location, name, exists);
  if (!exists) return attr_write_new(location, name, H5T_NATIVE_INT, H5T_NATIVE_INT, count, values);
  XfpHandle attr(H5Aopen(location, std::string(name).c_str(), H5P_DEFAULT));
  if (!attr.ok()) return xfpStatus(attr.get());
  XfpHandle space(H5Aget_space(attr));
  hsize_t dim = 0;
  if (H5Sget_simple_extent_ndims(space) != 1 || H5Sget_simple_extent_dims(space, &dim, nullptr) != 1 ||
      dim != static_cast<hsize_t>(count)) {
    // A rewrite of another size replaces the attribute.
    attr.reset();
    // The deletion has to come first, since attr_write_new cannot create a name that exists.
    if (H5Adelete(location, std::string(name).c_str()) < 0) return XMDF_ERR_GENERIC;
    return attr_write_new(location, name, H5T_NATIVE_INT, H5T_NATIVE_INT, count, values);
  }
  return H5Awrite(attr, H5T_NATIVE_INT, values);
}

// Stores in the selected byte order. Unlike xfpAttrWriteInt it does not rewrite: an existing
// attribute of this name makes the creation fail.
int xfpAttrWriteFloat(hid_t location, std::string_view name, int count, const float* values) {
  return attr_write_new(location, name, xfpFloatFileType(), H5T_NATIVE_FLOAT, count, values);
}
int xfpAttrWriteDouble(hid_t location, std::string_view name, int count, const double* values) {
  return attr_write_new(location, name, xfpDoubleFileType(), H5T_NATIVE_DOUBLE, count, values);
}

// The probe comes first so that a missing attribute returns an error status without filling the
// error list.
int xfpAttrReadStr(hid_t location, std::string_view name, std::string& text) {
  bool exists = false;
  xfpAttrExists(location, name, exists);
  if (!exists) return XMDF_ERR_GENERIC;
  XfpHandle attr(H5Aopen(location, std::string(name).c_str(), H5P_DEFAULT));
  if (!attr.ok()) return xfpStatus(attr.get());
  XfpHandle type(H5Aget_type(attr));
  if (H5Tget_class(type) != H5T_STRING) return XMDF_ERR_TYPE_CLASS;
  if (H5Tis_variable_str(type) > 0) return XMDF_ERR_TYPE_CLASS;
  XfpHandle space(H5Aget_space(attr));
  if (H5Sis_simple(space) <= 0) return XMDF_ERR_SPACE;
  int rank = H5Sget_simple_extent_ndims(space);
  hssize_t npoints = H5Sget_simple_extent_npoints(space);
  if (rank < 0) return XMDF_ERR_SPACE;
  // Accepts a scalar (rank 0) as well as a rank-1 attribute of one element, since both hold
  // exactly one text.
  if (rank > 1 || npoints != 1) return XMDF_ERR_COUNT;
  std::size_t size = H5Tget_size(type);
  if (size == 0 || size > XFP_MAX_STRING_BYTES) return XMDF_ERR_TYPE_CLASS;
  // The memory type is one byte wider than the stored one, so a text that fills its field still
  // gets a NUL: 4 stored bytes "abcd" are read into 5.
  XfpHandle mem(string_type(size + 1));
  std::vector<char> buf(size + 1, '\0');
  int st = H5Aread(attr, mem, buf.data());
  if (st < 0) return st;
  // Takes the text up to its first NUL, which drops the padding of the field.
  text.assign(buf.data());
  return st;
}

// Opens without a probe, so a missing attribute goes to the error list unless the caller holds an
// XfpQuiet; xfpAttrReadFloat probes first and stays silent.
int xfpAttrReadInt(hid_t location, std::string_view name, int count, int* values) {
  XfpHandle attr;
  int st = attr_open_checked(location, name, H5T_INTEGER, count, attr);
  if (st < 0) return st;
  return H5Aread(attr, H5T_NATIVE_INT, values);
}

int xfpAttrReadFloat(hid_t location, std::string_view name, int count, float* values) {
  bool exists = false;
  xfpAttrExists(location, name, exists);
  if (!exists) return XMDF_ERR_GENERIC;
  XfpHandle attr;
  int st = attr_open_checked(location, name, H5T_FLOAT, count, attr);
  if (st < 0) return st;
  return H5Aread(attr, H5T_NATIVE_FLOAT, values);
}

// The class test accepts attributes stored as floats as well as doubles, and HDF5 widens the
// values while reading.
int xfpAttrReadDouble(hid_t location, std::string_view name, int count, double* values) {
  XfpHandle attr;
  int st = attr_open_checked(location, name, H5T_FLOAT, count, attr);
  if (st < 0) return st;
  return H5Aread(attr, H5T_NATIVE_DOUBLE, values);
}

// ---- String datasets -------------------------------------------------------------
int xfpStrDsetWrite(hid_t location, std::string_view name, std::string_view text) {
  XfpHandle type(string_type(text.size() + 1));
  hsize_t dim = 1;
  XfpHandle space(H5Screate_simple(1, &dim, nullptr));
  XfpHandle dset(H5Dcreate2(location, std::string(name).c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT,
                            H5P_DEFAULT));
  if (!dset.ok()) return xfpStatus(dset.get());
  std::string buf(text);
  return H5Dwrite(dset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf.c_str());
}

int xfpStrDsetRead(hid_t location, std::string_view name, std::string& text) {
  XfpHandle dset(H5Dopen2(location, std::string(name).c_str(), H5P_DEFAULT));
  if (!dset.ok()) return xfpStatus(dset.get());
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok() || H5Sis_simple(space) <= 0) return XMDF_ERR_SPACE;
  hsize_t dim = 0;
  // The rank must be 1 before the extents are fetched into the single dim. A scalar dataset is
  // therefore refused, although xfpAttrReadStr accepts a scalar attribute.
  if (H5Sget_simple_extent_ndims(space) != 1) return XMDF_ERR_SPACE;
  H5Sget_simple_extent_dims(space, &dim, nullptr);
  if (dim != 1) return XMDF_ERR_COUNT;
  XfpHandle type(H5Dget_type(dset));
  if (H5Tget_class(type) != H5T_STRING || H5Tis_variable_str(type) > 0) return XMDF_ERR_TYPE_CLASS;
  std::size_t size = H5Tget_size(type);
  if (size == 0 || size > XFP_MAX_STRING_BYTES) return XMDF_ERR_TYPE_CLASS;
  // As for attributes, the extra byte guarantees a terminated text when the stored field has no
  // NUL.
  XfpHandle mem(string_type(size + 1));
  std::vector<char> buf(size + 1, '\0');
  int st = H5Dread(dset, mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf.data());
  if (st < 0) return st;
  text.assign(buf.data());
  return st;
}

// Expects count slots of length + 1 bytes each, laid end to end: with count 3 and length 4,
// strings holds 15 bytes and the second text starts at byte 5. The whole array forms one chunk,
// and the write-suppress switch does not apply.
int xfpStrArrayWrite(hid_t location, std::string_view name, int count, int length, const char* strings) {
  if (count < 1 || length < 0) return XMDF_ERR_NO_VALUES;
  XfpHandle type(string_type(static_cast<std::size_t>(length) + 1));
  XMDF_DSET_CREATE_TYPE rec;
  xfpDsetCreateInit(rec, 1, true, 9);
  xfpDsetCreateSetDim(rec, 0, count, count, count);
  return xfpDsetCreateWriteAs(location, name, rec, type, type, strings, false);
}

// ---- Dataset-creation record -------------------------------------------------------
void xfpDsetCreateInit(XMDF_DSET_CREATE_TYPE& rec, int rank, bool chunked, int level) {
  rec = XMDF_DSET_CREATE_TYPE{};
  rec.rank = rank;
  rec.sizes.assign(rank, static_cast<hsize_t>(-1));
  rec.maxima.assign(rank, static_cast<hsize_t>(-1));
  rec.chunked = chunked;
  if (chunked) rec.chunks.assign(rank, static_cast<hsize_t>(-1));
  rec.level = level;
}

// Unlike xfpDsetCreateInit, keeps the filter bits, and with an unchanged rank also the sizes,
// maxima and existing chunks. A new rank resets the extents, so the dimensions must be set again.
void xfpDsetCreateReinit(XMDF_DSET_CREATE_TYPE& rec, int rank, bool chunked, int level) {
  if (rank != rec.rank) {
    rec.rank = rank;
    rec.sizes.assign(rank, static_cast<hsize_t>(-1));
    rec.maxima.assign(rank, static_cast<hsize_t>(-1));
    if (rec.chunked) rec.chunks.assign(rank, static_cast<hsize_t>(-1));
  }
  if (chunked && !rec.chunked) rec.chunks.assign(rank, static_cast<hsize_t>(-1));
  if (!chunked) rec.chunks.clear();
  rec.chunked = chunked;
  rec.fill = false;
  rec.fill_value = nullptr;
  rec.level = level;
}

// The chunk extent is ignored for a record that is not chunked. Choose the chunking first, through
// Init or Reinit.
int xfpDsetCreateSetDim(XMDF_DSET_CREATE_TYPE& rec, int index, hsize_t size, hsize_t maximum, hsize_t chunk) {
  if (index < 0 || index >= rec.rank) return XMDF_ERR_COUNT;
  rec.sizes[index] = size;
  rec.maxima[index] = maximum;
  if (rec.chunked) rec.chunks[index] = chunk;
  return 1;
}

// Stores the pointer, not the value, so value and type must stay valid until xfpDsetCreatePlist
// has used them.
int xfpDsetCreateSetFill(XMDF_DSET_CREATE_TYPE& rec, hid_t type, const void* value) {
  rec.fill = true;
  rec.fill_type = type;
  rec.fill_value = value;
  return 1;
}
// Changes its own bit and leaves the shuffle bit alone, so the two switches can be set in either
// order.
int xfpDsetCreateSetSzip(XMDF_DSET_CREATE_TYPE& rec, bool on) {
  rec.filters = on ? (rec.filters | 1u) : (rec.filters & ~1u);
  return 1;
}
int xfpDsetCreateSetShuffle(XMDF_DSET_CREATE_TYPE& rec, bool on) {
  rec.filters = on ? (rec.filters | 2u) : (rec.filters & ~2u);
  return 1;
}

// HDF5 wants chunked storage when a maximum exceeds its size, so a growing dataset needs a chunked
// record. The caller closes the space.
hid_t xfpDsetCreateSpace(const XMDF_DSET_CREATE_TYPE& rec) {
  return H5Screate_simple(rec.rank, rec.sizes.data(), rec.maxima.data());
}

// HDF5 applies filters in the order they are added, so shuffle must come before deflate and szip
// to rearrange the bytes they compress. The caller owns the list returned.
hid_t xfpDsetCreatePlist(const XMDF_DSET_CREATE_TYPE& rec) {
  hid_t plist = H5Pcreate(H5P_DATASET_CREATE);
  if (plist < 0) return plist;
  if (rec.chunked && H5Pset_chunk(plist, rec.rank, rec.chunks.data()) < 0) {
    H5Pclose(plist);
    return -1;
  }
  // A filter or fill value that cannot be set fails the creation rather
  // than leaving a dataset stored otherwise than asked.
  bool ok = xfpLevelCheck(rec.level) >= 0;
  // Shuffle by itself saves no space, so it is added only when a compressor follows: with filters
  // 2 and level -1 it is left out, with level 5 it goes in.
  if (ok && (rec.filters & 2u) && (rec.level != -1 || (rec.filters & 1u))) ok = H5Pset_shuffle(plist) >= 0;
  if (ok && rec.level != -1) ok = H5Pset_deflate(plist, static_cast<unsigned>(rec.level)) >= 0;
  if (ok && rec.fill) ok = H5Pset_fill_value(plist, rec.fill_type, rec.fill_value) >= 0;
  if (ok && (rec.filters & 1u)) ok = H5Pset_szip(plist, 33, 16) >= 0;
  if (!ok) {
    H5Pclose(plist);
    return -1;
  }
  return plist;
}

int xfpLevelCheck(int level) {
  if (level >= -1 && level <= 9) return 1;
  // Goes straight to the list, so an XfpQuiet does not hold this message back.
  xfpErrListAdd("Error: compression level " + std::to_string(level) +
                " is not a deflate level of 0 to 9 or -1 for none");
  return XMDF_ERR_GENERIC;
}

void xfpPropertyRecord(XMDF_DSET_CREATE_TYPE& rec, hsize_t n, int level) {
  // Level 0 (and small properties) are stored plainly; deflate needs chunks.
  if (level <= 0 || n < 50) {
    xfpDsetCreateInit(rec, 1, false, -1);
    xfpDsetCreateSetDim(rec, 0, n, n, n);
    return;
  }
  xfpDsetCreateInit(rec, 1, true, level);
  // Aims at about 100 chunks, within 10 to 1000 values each: 200 values give 2, raised to 10; 5000
  // give 50; 1000000 give 10000, cut to 1000.
  hsize_t c = std::clamp<hsize_t>(n / 100, 10, 1000);
  xfpDsetCreateSetDim(rec, 0, n, n, std::min(n, c));
}

// ---- Dataset creation ---------------------------------------------------------------
int xfpDsetCreate(hid_t location, std::string_view name, const XMDF_DSET_CREATE_TYPE& rec, hid_t file_type,
                  hid_t& dataset) {
  dataset = -1;
  XfpHandle space(xfpDsetCreateSpace(rec));
  if (!space.ok()) return XMDF_ERR_GENERIC;
  XfpHandle plist(xfpDsetCreatePlist(rec));
  if (!plist.ok()) return XMDF_ERR_GENERIC;
  dataset = H5Dcreate2(location, std::string(name).c_str(), file_type, space, H5P_DEFAULT, plist, H5P_DEFAULT);
  return dataset < 0 ? xfpStatus(dataset) : 1;
}

int xfpDsetCreateWriteAs(hid_t location, std::string_view name, const XMDF_DSET_CREATE_TYPE& rec,
                         hid_t file_type, hid_t mem_type, const void* values, bool honour_suppress) {
  hid_t d = -1;
  int st = xfpDsetCreate(location, name, rec, file_type, d);
  if (st < 0) return st;
  // Takes ownership at once, so the dataset is closed on each return below.
  XfpHandle dset(d);
  // With writing suppressed the dataset still exists with its full shape and type, but its values
  // are not written. The result 0 equals the status of a successful H5Dwrite, so callers cannot
  // tell the two apart.
  if (honour_suppress && xfpWriteSuppressed()) return 0;
  return H5Dwrite(dset, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
}

int xfpDsetCreateWriteFloat(hid_t location, std::string_view name, const XMDF_DSET_CREATE_TYPE& rec,
                            const float* values) {
  return xfpDsetCreateWriteAs(location, name, rec, H5T_NATIVE_FLOAT, H5T_NATIVE_FLOAT, values, true);
}
// The file type follows the selected byte order, and HDF5 converts from the native doubles in
// memory.
int xfpDsetCreateWriteDouble(hid_t location, std::string_view name, const XMDF_DSET_CREATE_TYPE& rec,
                             const double* values) {
  return xfpDsetCreateWriteAs(location, name, rec, xfpDoubleFileType(), H5T_NATIVE_DOUBLE, values, true);
}
// The caller chooses the stored type and HDF5 converts from native int. Values are written even
// while the suppress switch is on.
int xfpDsetCreateWriteInt(hid_t location, std::string_view name, hid_t file_type,
                          const XMDF_DSET_CREATE_TYPE& rec, const int* values) {
  return xfpDsetCreateWriteAs(location, name, rec, file_type, H5T_NATIVE_INT, values, false);
}

}  // namespace vrx
