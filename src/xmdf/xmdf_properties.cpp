// Property datasets: a group's properties stored as small 1-D datasets,
// normally in its "PROPERTIES" subgroup.
#include "xmdf/xmdf_private.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vrx {

namespace {

// Shared by the four numeric writers, which differ only in the element types they pass. The count
// and the level are checked before anything is created, so a bad argument leaves the file
// unchanged. `file_type` is what the dataset stores, `mem_type` describes the caller's array, and
// HDF5 converts between them.
int prop_write(hid_t location, std::string_view name, int count, hid_t file_type, hid_t mem_type,
               const void* values, int level) {
  if (count < 1) return XMDF_ERR_NO_VALUES;
  if (int st = xfpLevelCheck(level); st < 0) return st;
  XMDF_DSET_CREATE_TYPE rec;
  xfpPropertyRecord(rec, static_cast<hsize_t>(count), level);
  return xfpDsetCreateWriteAs(location, name, rec, file_type, mem_type, values, false);
}

// A property's values as the file stores them: numbers of at most 8 bytes
// each (XMDF stores 4-byte integers and 4- or 8-byte reals), no more values
// than an int counts, and no more bytes than the file can hold (a deflated
// array at most some thousand times its stored size). A damaged type or
// extent would otherwise size the reader's arrays, and HDF5's conversion
// buffer, by gigabytes before a value is read.
bool extent_sound(hid_t dset, hsize_t count) {
  XfpHandle type(H5Dget_type(dset));
  const std::size_t size = type.ok() ? H5Tget_size(type) : 0;
  const H5T_class_t cls = type.ok() ? H5Tget_class(type) : H5T_NO_CLASS;
  // The 8-byte limit applies to numbers only; a string element may be longer, and its size then
  // enters the division at the end.
  if (size == 0 || ((cls == H5T_INTEGER || cls == H5T_FLOAT) && size > 8)) return false;
  // Callers cast the extent to int after this test, so the cast cannot lose digits.
  if (count > static_cast<hsize_t>(std::numeric_limits<int>::max())) return false;
  hsize_t file_size = 0;
  XfpHandle file(H5Iget_file_id(dset));
  if (!file.ok() || H5Fget_filesize(file, &file_size) < 0) return false;
  XfpHandle dcpl(H5Dget_create_plist(dset));
  const bool filtered = dcpl.ok() && H5Pget_layout(dcpl) == H5D_CHUNKED && H5Pget_nfilters(dcpl) > 0;
  // Only a chunked dataset with a filter can hold more bytes than the file. For a file of 2000
  // bytes and 4-byte values, plain storage allows 2000 / 4 = 500 values and filtered storage 1100
  // * 2000 / 4 = 550000.
  const hsize_t room = filtered ? 1100 * file_size : file_size;
  // Dividing the room, rather than multiplying count by size, keeps a huge count from wrapping
  // round and passing.
  return count <= room / size;
}

// Opens a property dataset and checks class, rank 1 and extent.
int prop_read(hid_t location, std::string_view name, H5T_class_t cls, hid_t mem_type, int count, void* values) {
  XfpHandle dset(H5Dopen2(location, std::string(name).c_str(), H5P_DEFAULT));
  if (!dset.ok()) return XMDF_ERR_DSET;
  H5T_class_t c = H5T_NO_CLASS;
  int st = xfpDsetClass(dset, c);
  if (st < 0) return st;
  // HDF5 would convert between integers and reals without complaint, so the class has to be
  // compared here to refuse a property of the other kind.
  if (c != cls) return XMDF_ERR_TYPE_CLASS;
  XfpHandle space(H5Dget_space(dset));
  XfpDims d;
  // The stored extent must equal `count` exactly, because H5S_ALL below reads the whole dataset
  // into `values`. A negative count turns into a huge unsigned number and matches no extent.
  if (!space.ok() || H5Sis_simple(space) <= 0 || xfpSpaceDims(space, d) < 0 || d.rank != 1 ||
      d.dims[0] != static_cast<hsize_t>(count) || !extent_sound(dset, d.dims[0]) ||
      !xfpChunksSound(dset))
    return XMDF_ERR_DSET;
  return H5Dread(dset, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
}

}  // namespace

int xfaPropWriteInt(hid_t location, std::string_view name, int count, const int* values, int level) {
  return prop_write(location, name, count, H5T_NATIVE_INT, H5T_NATIVE_INT, values, level);
}
int xfaPropWriteUInt(hid_t location, std::string_view name, int count, const unsigned* values, int level) {
  return prop_write(location, name, count, H5T_NATIVE_UINT, H5T_NATIVE_UINT, values, level);
}
int xfaPropWriteFloat(hid_t location, std::string_view name, int count, const float* values, int level) {
  return prop_write(location, name, count, H5T_NATIVE_FLOAT, H5T_NATIVE_FLOAT, values, level);
}
// Unlike its three siblings, this writer takes the file type from xfpDoubleFileType(), so the
// stored real may differ from the native double in memory.
int xfaPropWriteDouble(hid_t location, std::string_view name, int count, const double* values, int level) {
  return prop_write(location, name, count, xfpDoubleFileType(), H5T_NATIVE_DOUBLE, values, level);
}
int xfaPropWriteStringArray(hid_t location, std::string_view name, int count, int length, const char* strings) {
  return xfpStrArrayWrite(location, name, count, length, strings);
}

// The return value is 1 whether or not the dataset is there; the answer is in `exists` alone.
int xfaPropExists(hid_t location, std::string_view name, bool& exists) {
  exists = xfpDsetExists(location, name);
  return 1;
}

// Gives the first extent, the number to pass to the readers, which demand an exact match. `count`
// is set only on success.
int xfaPropCount(hid_t location, std::string_view name, int& count) {
  XfpDims d;
  if (!xfpDsetExists(location, name)) return XMDF_ERR_DSET;
  if (xfpDsetDims(location, name, d) <= 0 || d.rank < 1) return XMDF_ERR_SPACE;
  XfpHandle dset(H5Dopen2(location, std::string(name).c_str(), H5P_DEFAULT));
  if (!dset.ok() || !extent_sound(dset, d.dims[0])) return XMDF_ERR_SPACE;
  count = static_cast<int>(d.dims[0]);
  return 1;
}

// Tells the caller how large a buffer xfaPropReadString needs: `count` slots of `size` bytes.
// `size` is already set when a later check of the extent fails, so both results count only after a
// non-negative status.
int xfaPropStringInfo(hid_t location, std::string_view name, int& count, int& size) {
  if (!xfpDsetExists(location, name)) return XMDF_ERR_DSET;
  XfpHandle dset(H5Dopen2(location, std::string(name).c_str(), H5P_DEFAULT));
  XfpHandle type(H5Dget_type(dset));
  if (H5Tget_class(type) != H5T_STRING) return XMDF_ERR_TYPE_CLASS;
  const std::size_t stored = H5Tget_size(type);
  // The stored size comes from the file and multiplies the count in xfaPropReadStringAlloc, so it
  // is bounded before it is used.
  if (stored == 0 || stored > XFP_MAX_STRING_BYTES) return XMDF_ERR_TYPE_CLASS;
  size = static_cast<int>(stored);
  XfpHandle space(H5Dget_space(dset));
  XfpDims d;
  if (xfpSpaceDims(space, d) < 0 || d.rank != 1) return XMDF_ERR_SPACE;
  if (!extent_sound(dset, d.dims[0])) return XMDF_ERR_COUNT;
  count = static_cast<int>(d.dims[0]);
  return 1;
}

// Codes by stored type: 1 signed integer, 5 unsigned integer, 2 real of 4 bytes, 3 real of 8
// bytes, 4 string, 11 for the rest. A type without a code still returns 1; a missing dataset
// returns an error with `code` at 11.
int xfaPropType(hid_t location, std::string_view name, int& code) {
  code = 11;
  if (!xfpDsetExists(location, name)) return XMDF_ERR_DSET;
  XfpHandle dset(H5Dopen2(location, std::string(name).c_str(), H5P_DEFAULT));
  XfpHandle type(H5Dget_type(dset));
  switch (H5Tget_class(type)) {
    case H5T_INTEGER: {
      H5T_sign_t sign = H5Tget_sign(type);
      code = sign == H5T_SGN_2 ? 1 : sign == H5T_SGN_NONE ? 5 : 11;
      break;
    }
    case H5T_FLOAT: {
      std::size_t size = H5Tget_size(type);
      code = size == 4 ? 2 : size == 8 ? 3 : 11;
      break;
    }
    case H5T_STRING: code = 4; break;
    default: code = 11; break;
  }
  return 1;
}

// `buffer` must hold count * size bytes, and text i starts at byte i * size. The slot may be wider
// than the stored text but not narrower: 8 stored bytes fit a `size` of 8 or 12, while 6 is
// refused.
int xfaPropReadString(hid_t location, std::string_view name, int count, int size, char* buffer) {
  if (!xfpDsetExists(location, name)) return XMDF_ERR_DSET;
  XfpHandle dset(H5Dopen2(location, std::string(name).c_str(), H5P_DEFAULT));
  XfpHandle type(H5Dget_type(dset));
  // Variable-length strings are refused because HDF5 would deliver pointers for them instead of
  // characters in fixed slots.
  if (H5Tget_class(type) != H5T_STRING || H5Tis_variable_str(type) > 0) return XMDF_ERR_TYPE_CLASS;
  int stored = static_cast<int>(H5Tget_size(type));
  if (size < 1 || stored > size) return XMDF_ERR_DSET;
  XfpHandle space(H5Dget_space(dset));
  XfpDims d;
  if (xfpSpaceDims(space, d) < 0 || d.rank != 1 || d.dims[0] != static_cast<hsize_t>(count) ||
      !xfpChunksSound(dset))
    return XMDF_ERR_DSET;
  // Each text is read into a slot of `size` bytes, NUL-terminated within it.
  XfpHandle mem(H5Tcopy(H5T_C_S1));
  H5Tset_size(mem, static_cast<size_t>(size));
  H5Tset_strpad(mem, H5T_STR_NULLTERM);
  return H5Dread(dset, mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer);
}

int xfaPropReadStringAlloc(hid_t location, std::string_view name, int& count, int& size,
                           std::vector<char>& buffer) {
  int st = xfaPropStringInfo(location, name, count, size);
  if (st < 0) return st;
  // An empty property is a success that leaves `buffer` as it was, so callers look at `count`
  // before using it.
  if (count <= 0 || size <= 0) return st;
  // Texts in slots of the stored size, as the dataset holds them.
  buffer.assign(static_cast<std::size_t>(count) * size + 1, '\0');
  return xfaPropReadString(location, name, count, size, buffer.data());
}

// Cuts a block of fixed slots into strings. A negative count gives an empty list.
std::vector<std::string> xfpSlotTexts(const char* slots, int count, int size) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const char* s = slots + static_cast<std::size_t>(i) * size;
    // The length is bounded by the slot, so a text that fills it has no need of a NUL: with a size
    // of 4, "abcd" gives four characters and does not run on into the next slot.
    texts.emplace_back(s, ::strnlen(s, static_cast<std::size_t>(size)));
  }
  return texts;
}

// Here an empty property is an error, unlike in xfaPropReadStringAlloc. `texts` is replaced only
// when the read succeeded.
int xfpPropReadTexts(hid_t location, std::string_view name, std::vector<std::string>& texts) {
  int count = 0, size = 0;
  std::vector<char> buffer;
  int st = xfaPropReadStringAlloc(location, name, count, size, buffer);
  if (st < 0) return st;
  if (count < 1 || size < 1) return XMDF_ERR_DSET;
  texts = xfpSlotTexts(buffer.data(), count, size);
  return st;
}

int xfaPropReadInt(hid_t location, std::string_view name, int count, int* values) {
  return prop_read(location, name, H5T_INTEGER, H5T_NATIVE_INT, count, values);
}
// HDF5's integer class covers signed and unsigned types alike, so a property stored as signed is
// accepted too and converted to unsigned.
int xfaPropReadUInt(hid_t location, std::string_view name, int count, unsigned* values) {
  return prop_read(location, name, H5T_INTEGER, H5T_NATIVE_UINT, count, values);
}
// Reals of either stored width are accepted; reading an 8-byte property through this function
// rounds it to float.
int xfaPropReadFloat(hid_t location, std::string_view name, int count, float* values) {
  return prop_read(location, name, H5T_FLOAT, H5T_NATIVE_FLOAT, count, values);
}
int xfaPropReadDouble(hid_t location, std::string_view name, int count, double* values) {
  return prop_read(location, name, H5T_FLOAT, H5T_NATIVE_DOUBLE, count, values);
}

}  // namespace vrx
