// Readers and writers that move values between XMDF datasets and caller
// arrays: whole datasets, hyperslab portions, unions of hyperslabs, point
// lists, portion writers that grow a dataset first, and appenders.
#include "xmdf/xmdf_private.h"

#include <cstdio>

namespace vrx {

// Returns the rank on success. A scalar dataspace gives 0 with empty extents, which is no negative
// status, so callers that need a given rank must compare d.rank as well.
int xfpSpaceDims(hid_t space, XfpDims& d) {
  d = XfpDims{};
  int rank = H5Sget_simple_extent_ndims(space);
  if (rank <= 0) return rank;
  d.rank = rank;
  d.dims.assign(rank, 0);
  d.maxdims.assign(rank, 0);
  return H5Sget_simple_extent_dims(space, d.dims.data(), d.maxdims.data());
}

// Returns the rank or a negative status. The name is copied to a std::string because HDF5 wants a
// terminated string, which a string_view does not promise.
int xfpDsetDims(hid_t location, std::string_view name, XfpDims& d) {
  XfpHandle dset(H5Dopen2(location, std::string(name).c_str(), H5P_DEFAULT));
  if (!dset.ok()) return XMDF_ERR_GENERIC;
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok()) return XMDF_ERR_GENERIC;
  return xfpSpaceDims(space, d);
}

int xfpDsetClass(hid_t dataset, H5T_class_t& cls) {
  XfpHandle type(H5Dget_type(dataset));
  if (!type.ok()) return xfpStatus(type.get());
  cls = H5Tget_class(type);
  // XMDF numbers are 1 to 8 bytes each. A wider one is a damaged type: HDF5
  // would size its conversion buffer by it (up to gigabytes a value), so it
  // is of no class a reader asks for.
  const std::size_t size = H5Tget_size(type);
  // A 16-byte float, for example, is reported as H5T_NO_CLASS while the call still returns 1, so
  // it is the class comparison in the caller that turns it away.
  if ((cls == H5T_INTEGER || cls == H5T_FLOAT) && (size == 0 || size > 8)) cls = H5T_NO_CLASS;
  return 1;
}

// dims must have one entry for each dimension of the dataset. Each extent becomes the larger of
// the stored and the wanted one: stored {10, 4} with dims {6, 5} gives {10, 5}.
int xfpExtendTo(hid_t dataset, const hsize_t* dims) {
  XfpHandle space(H5Dget_space(dataset));
  XfpDims d;
  if (xfpSpaceDims(space, d) < 0) return XMDF_ERR_DSET;
  bool grow = false;
  for (int i = 0; i < d.rank; ++i) {
    if (dims[i] > d.dims[i]) {
      d.dims[i] = dims[i];
      grow = true;
    }
  }
  // Never shrink: rows beyond a logical length stay stored.
  if (!grow) return 1;
  return H5Dset_extent(dataset, d.dims.data()) < 0 ? XMDF_ERR_DSET : 1;
}

// ---- Readers ---------------------------------------------------------------------
int xfpReadDsetWhole(hid_t location, std::string_view name, H5T_class_t cls, int bad_class_status,
                     hid_t mem_type, int rank, const hsize_t* dims, void* out) {
  XfpHandle dset(H5Dopen2(location, std::string(name).c_str(), H5P_DEFAULT));
  if (!dset.ok()) return XMDF_ERR_DSET;
  // H5T_NO_CLASS means that the caller accepts any class and leaves the conversion to HDF5. With
  // another class, a mismatch gives the caller's own status, apart from the XMDF_ERR_DSET used for
  // other faults of the dataset.
  if (cls != H5T_NO_CLASS) {
    H5T_class_t c = H5T_NO_CLASS;
    int st = xfpDsetClass(dset, c);
    if (st < 0) return st;
    if (c != cls) return bad_class_status;
  }
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok() || H5Sis_simple(space) <= 0) return XMDF_ERR_DSET;
  XfpDims d;
  if (xfpSpaceDims(space, d) < 0 || d.rank != rank) return XMDF_ERR_DSET;
  // The read below fills out with the whole dataset, so the extents must match exactly: a larger
  // dataset would run past the caller's array.
  for (int i = 0; i < rank; ++i)
    if (d.dims[i] != dims[i]) return XMDF_ERR_DSET;
  if (!xfpChunksSound(dset)) return XMDF_ERR_DSET;
  return H5Dread(dset, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, out);
}

// A negative n turns into a huge extent in the cast, matches no stored length and ends as
// XMDF_ERR_DSET.
int xfpReadDset1D(hid_t location, std::string_view name, int n, H5T_class_t cls, hid_t mem_type, void* out) {
  hsize_t dim = static_cast<hsize_t>(n);
  return xfpReadDsetWhole(location, name, cls, XMDF_ERR_TYPE_CLASS, mem_type, 1, &dim, out);
}

int xfpReadDsetInt(hid_t location, std::string_view name, int rank, const hsize_t* dims, int* out) {
  return xfpReadDsetWhole(location, name, H5T_INTEGER, XMDF_ERR_DSET, H5T_NATIVE_INT, rank, dims, out);
}

// When an Indices dataset lies beside the values, they are a sparse list to be scattered over out,
// and dims gives the shape of the full array. Without it the values are read directly.
int xfpReadDsetDoubleIndexed(hid_t location, std::string_view name, int rank, const hsize_t* dims, double* out) {
  if (!xfpDsetExists(location, "Indices"))
    return xfpReadDsetWhole(location, name, H5T_FLOAT, XMDF_ERR_DSET, H5T_NATIVE_DOUBLE, rank, dims, out);
  XfpDims dv, di;
  if (xfpDsetDims(location, name, dv) < 0 || xfpDsetDims(location, "Indices", di) < 0) return XMDF_ERR_DSET;
  hsize_t nv = 1, ni = 1, n = 1;
  // The totals are compared and not the shapes, so values and indices may be laid out differently
  // as long as they pair up one to one.
  for (hsize_t e : dv.dims) nv *= e;
  for (hsize_t e : di.dims) ni *= e;
  for (int i = 0; i < rank; ++i) n *= dims[i];
  if (nv != ni) return XMDF_ERR_DSET;
  std::vector<double> values(nv), index(ni);
  int st = xfpReadDsetWhole(location, name, H5T_FLOAT, XMDF_ERR_DSET, H5T_NATIVE_DOUBLE, dv.rank, dv.dims.data(),
                            values.data());
  if (st < 0) return st;
  // Indices are read as double whatever their stored class, so both integer and float index lists
  // work.
  st = xfpReadDsetWhole(location, "Indices", H5T_NO_CLASS, XMDF_ERR_DSET, H5T_NATIVE_DOUBLE, di.rank,
                        di.dims.data(), index.data());
  if (st < 0) return st;
  for (hsize_t k = 0; k < nv; ++k) {
    double e = index[k];
    // Indices count from 1, and those outside 1 to n are skipped. The negated test also drops a
    // NaN, which fails every comparison.
    if (!(e >= 1.0) || e > static_cast<double>(n)) continue;
    // With n = 4, values {5, 7, 9} and indices {2, 4, 1}, out becomes {9, 5, unchanged, 7}. Places
    // without an index are not written, so the caller must fill out beforehand, and for a repeated
    // index the last value wins.
    out[static_cast<hsize_t>(e) - 1] = values[k];
  }
  return st;
}

int xfpReadDset1DDouble(hid_t location, std::string_view name, int n, double* out) {
  hsize_t dim = static_cast<hsize_t>(n);
  return xfpReadDsetWhole(location, name, H5T_NO_CLASS, XMDF_ERR_DSET, H5T_NATIVE_DOUBLE, 1, &dim, out);
}
int xfpReadDset1DFloat(hid_t location, std::string_view name, int n, float* out) {
  hsize_t dim = static_cast<hsize_t>(n);
  return xfpReadDsetWhole(location, name, H5T_NO_CLASS, XMDF_ERR_DSET, H5T_NATIVE_FLOAT, 1, &dim, out);
}

// Relies on a variable named trace in the function that uses it: null keeps it silent, otherwise
// it names the caller in the message. The do-while makes it a single statement, so it can stand
// under an if without braces.
#define XFP_TRACE(...)                                   \
  do {                                                    \
    if (trace) {                                          \
      std::printf("%s:%d: ERROR in %s: ", __FILE__, __LINE__, trace); \
      std::printf(__VA_ARGS__);                           \
      std::printf("\n");                                  \
    }                                                     \
  } while (0)

// Reads one block given by start and count, one entry per dimension. The values arrive packed in
// row order, so out must have room for the product of the counts.
int xfpReadPortion(hid_t location, std::string_view name, H5T_class_t cls, hid_t mem_type, int rank,
                   const hsize_t* start, const hsize_t* count, void* out, const char* trace) {
  XfpHandle dset(xfpDsetOpenQuiet(location, name));
  if (!dset.ok()) {
    XFP_TRACE("H5Dopen %.*s failed", static_cast<int>(name.size()), name.data());
    return XMDF_ERR_DSET;
  }
  H5T_class_t c = H5T_NO_CLASS;
  int st = xfpDsetClass(dset, c);
  if (st < 0) {
    XFP_TRACE("H5Dget_type = %d", st);
    return st;
  }
  if (c != cls) {
    XFP_TRACE("Classtype %d != %d", static_cast<int>(c), static_cast<int>(cls));
    return XMDF_ERR_DSET;
  }
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok() || H5Sis_simple(space) <= 0) {
    XFP_TRACE("NOT H5Sis_simple!");
    return XMDF_ERR_DSET;
  }
  XfpDims d;
  if (xfpSpaceDims(space, d) < 0 || d.rank != rank) {
    XFP_TRACE("rank %d != %d", d.rank, rank);
    return XMDF_ERR_DSET;
  }
  // A selection reaching past the stored extents is refused before HDF5 sees it.
  hsize_t npoints = 1;
  for (int i = 0; i < rank; ++i) {
    // With a stored extent of 10, start 8 and count 2 pass while start 8 and count 3 are refused.
    // XMDF_ERR_COUNT lets the caller tell this from a fault of the dataset itself.
    if (start[i] + count[i] > d.dims[i]) {
      XFP_TRACE("H5Sselect_valid < 0");
      return XMDF_ERR_COUNT;
    }
    npoints *= count[i];
  }
  // A block with a zero count is a success that leaves out untouched.
  if (npoints == 0) return 0;
  if (!xfpChunksSound(dset)) {
    XFP_TRACE("damaged chunk layout or index");
    return XMDF_ERR_DSET;
  }
  st = H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr);
  if (st < 0) {
    XFP_TRACE("H5Sselect_hyperslab %d < 0", st);
    return st;
  }
  XfpHandle mem(H5Screate_simple(1, &npoints, nullptr));
  if (!mem.ok()) return xfpStatus(mem.get());
  st = H5Dread(dset, mem_type, mem, space, H5P_DEFAULT, out);
  if (st < 0) XFP_TRACE("H5Dread %d < 0", st);
  return st;
}

namespace {

// Opens a dataset of floating-point class and the given rank, with its
// dataspace and extents.
int open_float(hid_t location, std::string_view name, int rank, XfpHandle& dset, XfpHandle& space, XfpDims& d) {
  // The handles belong to the caller and must outlive the transfer, which works on the same
  // dataset and on the selection made in this dataspace.
  dset.reset(xfpDsetOpenQuiet(location, name));
  if (!dset.ok()) return XMDF_ERR_DSET;
  H5T_class_t c = H5T_NO_CLASS;
  if (xfpDsetClass(dset, c) < 0 || c != H5T_FLOAT) return XMDF_ERR_DSET;
  space.reset(H5Dget_space(dset));
  if (!space.ok() || xfpSpaceDims(space, d) < 0 || d.rank != rank) return XMDF_ERR_DSET;
  return 1;
}

// Moves the n points selected in the file dataspace to or from a buffer.
int transfer(bool write, hid_t dset, hid_t mem_type, hid_t space, hsize_t n, void* buffer) {
  // Only a read needs the chunk check here. The buffer is one flat run of n values, and n must
  // equal the number of points selected in space.
  if (!write && !xfpChunksSound(dset)) return XMDF_ERR_DSET;
  XfpHandle mem(H5Screate_simple(1, &n, nullptr));
  return write ? H5Dwrite(dset, mem_type, mem, space, H5P_DEFAULT, buffer)
               : H5Dread(dset, mem_type, mem, space, H5P_DEFAULT, buffer);
}

}  // namespace

// The arrays are grouped by dimension and not by portion. With k = 2 and rank 2, start {0, 5, 1,
// 1} puts the first portion at (0, 1) and the second at (5, 1).
int xfpPortionsIO(bool write, hid_t location, std::string_view name, hid_t mem_type, int rank, int k,
                  const hsize_t* start, const hsize_t* count, void* buffer) {
  if (k < 1) return XMDF_ERR_COUNT;
  XfpHandle dset, space;
  XfpDims d;
  int st = open_float(location, name, rank, dset, space, d);
  if (st < 0) return st;
  // A new dataspace has everything selected, so without this reset the OR below would keep
  // selecting the whole dataset.
  H5Sselect_none(space);
  std::vector<hsize_t> s(rank), n(rank);  // sized by the rank: no fixed bound on it
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < rank; ++j) {
      s[j] = start[j * k + i];
      n[j] = count[j * k + i];
      if (s[j] + n[j] > d.dims[j]) return XMDF_ERR_COUNT;
    }
    st = H5Sselect_hyperslab(space, H5S_SELECT_OR, s.data(), nullptr, n.data(), nullptr);
    if (st < 0) return st;
  }
  // The points are counted from the union, where an overlap counts once: rows 0 to 4 and 3 to 7
  // give 8 values, not 10. The buffer follows the order of the dataset and not the order of the
  // portions.
  return transfer(write, dset, mem_type, space, static_cast<hsize_t>(H5Sget_select_npoints(space)), buffer);
}

// Here the coordinates are grouped by point, with rank entries for each, the other way round from
// xfpPortionsIO. Value i of the buffer belongs to point i, in the order given.
int xfpElementsIO(bool write, hid_t location, std::string_view name, hid_t mem_type, int rank, int npoints,
                  const hsize_t* coords, void* buffer) {
  if (npoints < 1) return XMDF_ERR_COUNT;
  XfpHandle dset, space;
  XfpDims d;
  int st = open_float(location, name, rank, dset, space, d);
  if (st < 0) return st;
  for (int i = 0; i < npoints; ++i)
    for (int j = 0; j < rank; ++j)
      if (coords[static_cast<std::size_t>(i) * rank + j] >= d.dims[j]) return XMDF_ERR_COUNT;
  st = H5Sselect_elements(space, H5S_SELECT_SET, static_cast<size_t>(npoints), coords);
  if (st < 0) return st;
  return transfer(write, dset, mem_type, space, static_cast<hsize_t>(npoints), buffer);
}

// ---- Portion writers -------------------------------------------------------------
int xfpWritePortion(hid_t location, std::string_view name, hid_t mem_type, int rank, const hsize_t* start,
                    const hsize_t* count, const void* values, int grow, bool class_check) {
  XfpHandle dset(xfpDsetOpenQuiet(location, name));
  if (!dset.ok()) return XMDF_ERR_DSET;
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok() || H5Sis_simple(space) <= 0) return XMDF_ERR_DSET;
  XfpDims d;
  if (xfpSpaceDims(space, d) < 0 || d.rank != rank) return XMDF_ERR_DSET;
  // Starts from the stored extents so that a growing dimension can only get larger. With extents
  // {10, 4}, start {9, 0}, count {3, 4} and grow 1, want becomes {12, 4}.
  std::vector<hsize_t> want(d.dims);
  for (int i = 0; i < rank; ++i) {
    hsize_t end = start[i] + count[i];
    if (i < grow) {
      if (end > want[i]) want[i] = end;
      // A dataset of fixed size has its maximum equal to its extents, so a write past its end is
      // refused here and not later in HDF5.
      if (d.maxdims[i] != H5S_UNLIMITED && want[i] > d.maxdims[i]) return XMDF_ERR_DSET;
    } else if (end > d.dims[i]) {
      return XMDF_ERR_DSET;
    }
  }
  if (class_check) {
    H5T_class_t c = H5T_NO_CLASS;
    if (xfpDsetClass(dset, c) < 0 || c != H5Tget_class(mem_type)) return XMDF_ERR_DSET;
  }
  // The dataset grows only after the rank, limits and class have passed, so a refused write does
  // not leave it longer.
  if (xfpExtendTo(dset, want.data()) < 0) return XMDF_ERR_DSET;
  // The earlier dataspace still has the old extents, and a block in the new rows would lie outside
  // it, so it is fetched again.
  space.reset(H5Dget_space(dset));
  XfpHandle mem(H5Screate_simple(rank, count, nullptr));
  int st = H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr);
  if (st < 0) return st;
  return H5Dwrite(dset, mem_type, mem, space, H5P_DEFAULT, values);
}

// The class check is off, so floats may go into a dataset of another number class, with HDF5
// converting them.
int xfpWriteDset1DFloatPortion(hid_t location, std::string_view name, hsize_t start, hsize_t count,
                               const float* values) {
  return xfpWritePortion(location, name, H5T_NATIVE_FLOAT, 1, &start, &count, values, 1, false);
}
int xfpWriteDset1DDoublePortion(hid_t location, std::string_view name, hsize_t start, hsize_t count,
                                const double* values) {
  return xfpWritePortion(location, name, H5T_NATIVE_DOUBLE, 1, &start, &count, values, 1, false);
}
// Both dimensions may grow, and the class of mem_type must match that of the dataset.
int xfpWriteDset2DPortion(hid_t location, std::string_view name, hid_t mem_type, hsize_t start0,
                          hsize_t count0, hsize_t start1, hsize_t count1, const void* values) {
  hsize_t s[2] = {start0, start1}, n[2] = {count0, count1};
  return xfpWritePortion(location, name, mem_type, 2, s, n, values, 2, true);
}
// Only the first two dimensions may grow. The third must fit within its stored extent, or the
// write is refused.
int xfpWriteDset3DPortion(hid_t location, std::string_view name, hid_t mem_type, hsize_t start0,
                          hsize_t count0, hsize_t start1, hsize_t count1, hsize_t start2, hsize_t count2,
                          const void* values) {
  hsize_t s[3] = {start0, start1, start2}, n[3] = {count0, count1, count2};
  return xfpWritePortion(location, name, mem_type, 3, s, n, values, 2, true);
}

// ---- Appenders --------------------------------------------------------------------
int xfpAppend(hid_t location, std::string_view name, H5T_class_t cls, hid_t mem_type, int rank, int dim,
              hsize_t n, const hsize_t* extents, const void* values, bool honour_suppress) {
  XfpHandle dset(xfpDsetOpenQuiet(location, name));
  if (!dset.ok()) return XMDF_ERR_DSET;
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok() || H5Sis_simple(space) <= 0) return XMDF_ERR_DSET;
  XfpDims d;
  int st = xfpSpaceDims(space, d);
  if (st < 0) return st;
  if (d.rank != rank) return XMDF_ERR_DSET;
  // The other dimensions must agree exactly, since the new slab spans them in full. The entry for
  // dim itself is ignored, which is why the wrappers below pass 0 there.
  for (int i = 0; i < rank; ++i)
    if (i != dim && d.dims[i] != extents[i]) return XMDF_ERR_DSET;
  if (d.maxdims[dim] != H5S_UNLIMITED && d.dims[dim] + n > d.maxdims[dim]) return XMDF_ERR_DSET;
  H5T_class_t c = H5T_NO_CLASS;
  if (xfpDsetClass(dset, c) < 0 || c != cls) return XMDF_ERR_DSET;
  std::vector<hsize_t> start(rank, 0), count(d.dims), grown(d.dims);
  // The slab starts at the old end. With extents {5, 3}, dim 0 and n = 2, start is {5, 0}, count
  // {2, 3} and the dataset grows to {7, 3}.
  start[dim] = d.dims[dim];
  count[dim] = n;
  grown[dim] += n;
  if (H5Dset_extent(dset, grown.data()) < 0) return XMDF_ERR_DSET;
  // The test comes after the extension on purpose of order: a suppressed append still makes the
  // dataset longer and returns 0, but the given values are not written.
  if (honour_suppress && xfpWriteSuppressed()) return 0;
  // The selection lies in the new rows, which the dataspace fetched before the extension does not
  // contain.
  space.reset(H5Dget_space(dset));
  st = H5Sselect_hyperslab(space, H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr);
  if (st < 0) return st;
  XfpHandle mem(H5Screate_simple(rank, count.data(), nullptr));
  if (!mem.ok()) return xfpStatus(mem.get());
  return H5Dwrite(dset, mem_type, mem, space, H5P_DEFAULT, values);
}

// The one-dimensional appenders honour write suppression, while the 2D and 3D ones below write
// their values regardless.
int xfpAppendDset1DDouble(hid_t location, std::string_view name, hsize_t n, const double* values) {
  hsize_t e = 0;
  return xfpAppend(location, name, H5T_FLOAT, H5T_NATIVE_DOUBLE, 1, 0, n, &e, values, true);
}
int xfpAppendDset1DFloat(hid_t location, std::string_view name, hsize_t n, const float* values) {
  hsize_t e = 0;
  return xfpAppend(location, name, H5T_FLOAT, H5T_NATIVE_FLOAT, 1, 0, n, &e, values, true);
}
int xfpAppendDset2DFloatRows(hid_t location, std::string_view name, hsize_t rows, hsize_t columns,
                             const float* values) {
  hsize_t e[2] = {0, columns};
  return xfpAppend(location, name, H5T_FLOAT, H5T_NATIVE_FLOAT, 2, 0, rows, e, values, false);
}
// Adds n slabs of e1 by e2 along the first dimension, so values must hold n * e1 * e2 doubles in
// row order.
int xfpAppendDset3DDouble(hid_t location, std::string_view name, hsize_t n, hsize_t e1, hsize_t e2,
                          const double* values) {
  hsize_t e[3] = {0, e1, e2};
  return xfpAppend(location, name, H5T_FLOAT, H5T_NATIVE_DOUBLE, 3, 0, n, e, values, false);
}

}  // namespace vrx
