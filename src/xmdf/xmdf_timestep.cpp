// Time-step layer: appends at the logical end of a dataset group's datasets,
// row extensions, and the "NumTimes" attribute.
#include "xmdf/xmdf_timestep.h"

#include <cstdio>

namespace vrx {

// Returns 1 in every case; -1 in `num_times` tells that the attribute is missing or unreadable.
// Callers test the number, not the status.
int xftNumTimesRead(hid_t group, int& num_times) {
  num_times = -1;
  bool exists = false;
  xfpAttrExists(group, "NumTimes", exists);
  int v = -1;
  if (exists && xfpAttrReadInt(group, "NumTimes", 1, &v) >= 0) num_times = v;
  return 1;
}

// A group without "NumTimes" stays without it and reports success, its length then being the
// stored extent. In a group that has it, this call comes before the appends for the new step,
// because they take their position from the raised number.
int xftNumTimesIncrement(hid_t group) {
  int n = -1;
  xftNumTimesRead(group, n);
  if (n < 0) return 1;
  ++n;
  int st = xfpAttrWriteInt(group, "NumTimes", 1, &n);
  return st < 0 ? st : 1;
}

// Gives a dataset's shape with the first extent cut to the logical length. `current` is for
// reading existing steps, `minus_one` for finding where the next row goes. The other extents and
// the maximum sizes stay as stored.
int xftGetSimpleDataspaceInfoFromName(hid_t group, std::string_view name, XftClip clip, XfpDims& d) {
  XfpHandle dset(xfpDsetOpenQuiet(group, name));
  if (!dset.ok()) return XMDF_ERR_DSET;
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok()) return xfpStatus(space.get());
  int st = xfpSpaceDims(space, d);
  if (st < 0) return st;
  // A dataspace of rank 0 has no first extent to cut.
  if (d.rank < 1) return 0;
  int n = -1;
  xftNumTimesRead(group, n);
  if (n >= 0) {
    hsize_t e = d.dims[0];
    if (clip == XftClip::current) {
      // With 10 rows stored, a "NumTimes" of 7 gives 7. At 0, or at a number above the stored rows
      // such as 12, the extent stays 10.
      if (n > 0 && static_cast<hsize_t>(n) <= e) d.dims[0] = static_cast<hsize_t>(n);
    } else {
      // The step being appended goes to position n - 1 (counted from 0),
      // also when the group was logically empty ("NumTimes" was 0).
      if (n - 1 >= 0 && static_cast<hsize_t>(n - 1) <= e) d.dims[0] = static_cast<hsize_t>(n - 1);
    }
  }
  return 0;
}

namespace {

// Appends rows x (second x third) values at the logical end of a dataset of
// the given rank, growing the stored extent only when needed.
int append_rows(hid_t group, std::string_view name, H5T_class_t cls, hid_t mem_type, int rank, int rows,
                const hsize_t* tail, const void* values, bool honour_suppress, bool write) {
  if (rows < 0) return XMDF_ERR_DSET;
  XfpHandle dset(xfpDsetOpenQuiet(group, name));
  if (!dset.ok()) return XMDF_ERR_DSET;
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok() || H5Sis_simple(space) <= 0) return XMDF_ERR_DSET;
  XfpDims d;
  int st = xftGetSimpleDataspaceInfoFromName(group, name, XftClip::minus_one, d);
  if (st < 0) return st;
  if (d.rank != rank) return XMDF_ERR_DSET;
  // Rows can be added only if the other extents agree. With rank 1 the loop does not run, which is
  // why the 1-D appends may pass a null `tail`.
  for (int i = 1; i < rank; ++i)
    if (d.dims[i] != tail[i - 1]) return XMDF_ERR_DSET;
  hsize_t start0 = d.dims[0];
  // With the logical end at 7 and 10 rows stored, one row goes to position 7 and the total is 8,
  // so an old row is overwritten and no growth is needed.
  hsize_t total = start0 + static_cast<hsize_t>(rows);
  if (d.maxdims[0] != H5S_UNLIMITED && total > d.maxdims[0]) return XMDF_ERR_DSET;
  H5T_class_t c = H5T_NO_CLASS;
  // The class is compared before the extent is changed, so a mismatch leaves the dataset at its
  // old size.
  if (xfpDsetClass(dset, c) < 0 || c != cls) return XMDF_ERR_DSET;
  std::vector<hsize_t> want(d.dims);
  want[0] = total;
  if (xfpExtendTo(dset, want.data()) < 0) return XMDF_ERR_DSET;
  if (!write) return 1;
  // Comes after the extension on purpose of order: a suppressed write still leaves the dataset at
  // its new length and reports 0.
  if (honour_suppress && xfpWriteSuppressed()) return 0;
  if (rows == 0) return 0;
  // The dataspace opened above still describes the old extent, and a selection in the new rows
  // would lie outside it, so it is fetched again.
  space.reset(H5Dget_space(dset));
  std::vector<hsize_t> start(rank, 0), count(d.dims);
  start[0] = start0;
  count[0] = static_cast<hsize_t>(rows);
  st = H5Sselect_hyperslab(space, H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr);
  if (st < 0) return st;
  // The memory side is just the new rows, packed without gaps, so `values` starts with the first
  // appended row.
  XfpHandle mem(H5Screate_simple(rank, count.data(), nullptr));
  return H5Dwrite(dset, mem_type, mem, space, H5P_DEFAULT, values);
}

}  // namespace

// For datasets of one number per step, such as times. Only the two 1-D appends heed write
// suppression; the row appends below always write.
int xftAppendDouble(hid_t group, std::string_view name, int count, const double* values) {
  return append_rows(group, name, H5T_FLOAT, H5T_NATIVE_DOUBLE, 1, count, nullptr, values, true, true);
}
int xftAppendFloat(hid_t group, std::string_view name, int count, const float* values) {
  return append_rows(group, name, H5T_FLOAT, H5T_NATIVE_FLOAT, 1, count, nullptr, values, true, true);
}
// Makes room without writing values. The class of `elem_type` must match that of the dataset, and
// each failure is reported as XMDF_ERR_DSET, whatever its cause.
int xftExtendRows(hid_t group, std::string_view name, int rows, int columns, hid_t elem_type) {
  hsize_t tail[1] = {static_cast<hsize_t>(columns)};
  int st = append_rows(group, name, H5Tget_class(elem_type), elem_type, 2, rows, tail, nullptr, false, false);
  return st < 0 ? XMDF_ERR_DSET : st;
}
int xftExtendRows3D(hid_t group, std::string_view name, int rows, int second, int third, hid_t elem_type) {
  hsize_t tail[2] = {static_cast<hsize_t>(second), static_cast<hsize_t>(third)};
  return append_rows(group, name, H5Tget_class(elem_type), elem_type, 3, rows, tail, nullptr, false, false);
}
// `values` holds rows * columns numbers, row after row, and `columns` must equal the stored width.
int xftAppendRowsDouble(hid_t group, std::string_view name, int rows, int columns, const double* values) {
  hsize_t tail[1] = {static_cast<hsize_t>(columns)};
  return append_rows(group, name, H5T_FLOAT, H5T_NATIVE_DOUBLE, 2, rows, tail, values, false, true);
}
int xftAppendRowsFloat(hid_t group, std::string_view name, int rows, int columns, const float* values) {
  hsize_t tail[1] = {static_cast<hsize_t>(columns)};
  return append_rows(group, name, H5T_FLOAT, H5T_NATIVE_FLOAT, 2, rows, tail, values, false, true);
}
int xftAppendRowsUChar(hid_t group, std::string_view name, int rows, int columns, const unsigned char* values) {
  hsize_t tail[1] = {static_cast<hsize_t>(columns)};
  return append_rows(group, name, H5T_INTEGER, H5T_NATIVE_UCHAR, 2, rows, tail, values, false, true);
}
// The third extent varies fastest in `values`, so the components of one value lie side by side.
int xftAppendRows3DDouble(hid_t group, std::string_view name, int rows, int second, int third,
                          const double* values) {
  hsize_t tail[2] = {static_cast<hsize_t>(second), static_cast<hsize_t>(third)};
  return append_rows(group, name, H5T_FLOAT, H5T_NATIVE_DOUBLE, 3, rows, tail, values, false, true);
}
int xftAppendRows3DFloat(hid_t group, std::string_view name, int rows, int second, int third,
                         const float* values) {
  hsize_t tail[2] = {static_cast<hsize_t>(second), static_cast<hsize_t>(third)};
  return append_rows(group, name, H5T_FLOAT, H5T_NATIVE_FLOAT, 3, rows, tail, values, false, true);
}

int xftReadPortion(hid_t group, std::string_view name, H5T_class_t cls, hid_t mem_type, int rank,
                   const hsize_t* start, const hsize_t* count, void* out, const char* trace) {
  // Rows beyond the logical length ("NumTimes") are not steps of the group.
  XfpDims d;
  if (xftGetSimpleDataspaceInfoFromName(group, name, XftClip::current, d) < 0 || d.rank != rank) {
    // A string_view need not end in NUL, so the name is printed with its length.
    if (trace) std::printf("%s:%d: ERROR in %s: shape of %.*s\n", __FILE__, __LINE__, trace,
                           static_cast<int>(name.size()), name.data());
    return XMDF_ERR_DSET;
  }
  // Start and count are taken together: with 7 logical rows, 2 rows from 5 end at 7 and pass,
  // while 2 rows from 6 end at 8 and are refused. Only the first dimension is compared here.
  if (start[0] + count[0] > d.dims[0]) return XMDF_ERR_COUNT;
  return xfpReadPortion(group, name, cls, mem_type, rank, start, count, out, trace);
}

namespace {
// Reads a 1-D dataset over its logical length. `n` must match that length exactly, so a caller
// whose buffer was sized from an outdated count gets an error instead of part of the data.
int read_first_n(hid_t group, std::string_view name, int n, hid_t mem_type, void* out) {
  XfpDims d;
  if (xftGetSimpleDataspaceInfoFromName(group, name, XftClip::current, d) < 0) return XMDF_ERR_DSET;
  if (d.rank != 1 || n < 0 || d.dims[0] != static_cast<hsize_t>(n)) return XMDF_ERR_DSET;
  hsize_t start = 0, count = static_cast<hsize_t>(n);
  return xfpReadPortion(group, name, H5T_FLOAT, mem_type, 1, &start, &count, out);
}
}  // namespace

int xftReadDset1DDouble(hid_t group, std::string_view name, int n, double* out) {
  return read_first_n(group, name, n, H5T_NATIVE_DOUBLE, out);
}
int xftReadDset1DFloat(hid_t group, std::string_view name, int n, float* out) {
  return read_first_n(group, name, n, H5T_NATIVE_FLOAT, out);
}

}  // namespace vrx
