// Reading side of dataset groups: counts, units, times, minima and maxima,
// activity, the values of a step or of a value over steps (with the optional
// "Indices" map), and the few changes of an existing step in place.
#include "xmdf/xmdf_private.h"
#include "xmdf/xmdf_timestep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrx {

namespace {

// The kind of a dataset group is told by its group type string. The readers below test it first,
// so a scalar reader refuses a vector group and the reverse.
bool is_scalar(hid_t g) { return xfpHasGrouptype(g, "DATASET SCALAR"); }
bool is_vector(hid_t g) { return xfpHasGrouptype(g, "DATASET VECTOR"); }
bool is_dataset_group(hid_t g) { return is_scalar(g) || is_vector(g); }

// When "Indices" is present, the column of a value in "Values" is no longer its number less one,
// and the readers that consult the map take another path.
bool has_indices(hid_t g) { return xfpDsetExists(g, "Indices"); }

// Stored rank and extents of a member of a dataset group.
int member_dims(hid_t g, const char* name, XfpDims& d) {
  XfpHandle dset(xfpDsetOpenQuiet(g, name));
  if (!dset.ok()) return XMDF_ERR_DSET;
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok() || H5Sis_simple(space) <= 0 || xfpSpaceDims(space, d) < 0) return XMDF_ERR_DSET;
  return 1;
}

// Walks row `row` (counted from 0) of "Indices" in blocks of the read block
// size: visit(first slot, block length, entries) returns a negative status to
// stop with it, 0 to go on, or a positive value to stop early. With
// `logical` rows beyond "NumTimes" are refused. Returns the status of the
// last read, or 1 when there was nothing to read.
template <class Visit>
int walk_index_row(hid_t g, hsize_t row, hsize_t slots, bool logical, Visit visit) {
  hsize_t block = static_cast<hsize_t>(xfpReadBlockSize());
  // The buffer is no longer than the row needs and has at least one entry, also for a row without
  // slots.
  std::vector<int> index(static_cast<std::size_t>(std::min(block, std::max<hsize_t>(slots, 1))));
  int st = 1;
  for (hsize_t b0 = 0; b0 < slots; b0 += block) {
    // The last block is cut to what is left: 10 slots in blocks of 4 are read as 4, 4 and 2,
    // starting at 0, 4 and 8.
    hsize_t len = std::min(block, slots - b0);
    hsize_t start[2] = {row, b0}, count[2] = {1, len};
    // Both calls read the same cells; only the first compares the row with the logical length.
    st = logical ? xftReadPortion(g, "Indices", H5T_INTEGER, H5T_NATIVE_INT, 2, start, count, index.data())
                 : xfpReadPortion(g, "Indices", H5T_INTEGER, H5T_NATIVE_INT, 2, start, count, index.data());
    if (st < 0) return st;
    int v = visit(b0, len, index.data());
    if (v < 0) return v;
    if (v > 0) break;
  }
  return st;
}

// Reads row `step` of "Values" block by block beside its "Indices" and
// stores every slot whose 1-based entry lies in 1..n.
template <class T>
int read_step_indexed(hid_t g, int step, int n, int components, hid_t mem_type, T* out) {
  XfpDims d;
  if (xftGetSimpleDataspaceInfoFromName(g, "Values", XftClip::current, d) < 0) return XMDF_ERR_DSET;
  int rank = components ? 3 : 2;
  if (d.rank != rank) return XMDF_ERR_DSET;
  hsize_t slots = d.dims[1];
  if (slots == 0) return XMDF_ERR_GENERIC;
  int c = components ? components : 1;
  hsize_t block = static_cast<hsize_t>(xfpReadBlockSize());
  // One buffer serves all blocks; a slot takes `c` neighbouring elements in it.
  std::vector<T> values(static_cast<std::size_t>(std::min(block, slots)) * c);
  hsize_t row = static_cast<hsize_t>(step - 1);
  // The walk supplies the index entries and the lambda reads the same slots of "Values", so
  // position j means the same slot in both buffers.
  int st = walk_index_row(g, row, slots, true, [&](hsize_t b0, hsize_t len, const int* index) {
    hsize_t vstart[3] = {row, b0, 0};
    hsize_t vcount[3] = {1, len, static_cast<hsize_t>(c)};
    int rs = xftReadPortion(g, "Values", H5T_FLOAT, mem_type, rank, vstart, vcount, values.data());
    if (rs < 0) return rs;
    for (hsize_t j = 0; j < len; ++j) {
      int v = index[j];
      if (v < 1 || v > n) continue;  // empty slot (-1) or a value the caller did not ask for
      // Entries {3, -1, 1} beside values {7, 9, 5} with n = 3 give out[2] = 7 and out[0] = 5, and
      // out[1] is untouched. If a number occurs twice, the later slot wins.
      std::copy_n(values.data() + j * c, c, out + static_cast<std::size_t>(v - 1) * c);
    }
    return 0;
  });
  if (st < 0) return st;
  return components ? 1 : st;
}

// Reads one whole step for the float and double readers of both kinds. Steps count from 1. Without
// "Indices", the first n columns are the values 1 to n; with it, read_step_indexed puts them in
// that order.
template <class T>
int read_step(hid_t g, bool vector, int step, int n, int components, hid_t mem_type, T* out) {
  if (vector ? !is_vector(g) : !is_scalar(g)) return XMDF_ERR_DSET;
  if (step < 1 || n < 1) return XMDF_ERR_COUNT;
  if (vector && components < 1) return XMDF_ERR_COUNT;
  if (has_indices(g)) return read_step_indexed(g, step, n, vector ? components : 0, mem_type, out);
  hsize_t start[3] = {static_cast<hsize_t>(step - 1), 0, 0};
  // A scalar read passes rank 2, so the third entry, 0 for scalars, is not looked at.
  hsize_t count[3] = {1, static_cast<hsize_t>(n), static_cast<hsize_t>(components)};
  return xftReadPortion(g, "Values", H5T_FLOAT, mem_type, vector ? 3 : 2, start, count, out,
                        std::is_same_v<T, double> ? "xftReadDset2DDoublePortion" : nullptr);
}

// Column of value number v in row `step` of "Indices"; -1 when absent.
long long index_column(hid_t g, int step, int v) {
  XfpDims d;
  if (member_dims(g, "Indices", d) < 0 || d.rank != 2) return -1;
  long long column = -1;
  int st = walk_index_row(g, static_cast<hsize_t>(step - 1), d.dims[1], false,
                          [&](hsize_t b0, hsize_t len, const int* index) {
                            for (hsize_t j = 0; j < len; ++j)
                              if (index[j] == v) {
                                // `j` counts within the block, so the block's start is added: with
                                // blocks of 4, a match at j = 1 of the second block is column 5.
                                column = static_cast<long long>(b0 + j);
                                return 1;
                              }
                            return 0;
                          });
  return st < 0 ? -1 : column;
}

// Reads one value over `count` steps, a single column of "Values". Value 5 from step 3 over 4
// steps is column 4, rows 2 to 5, when there is no "Indices".
template <class T>
int read_series(hid_t g, bool vector, int value, int first, int count, int components, H5T_class_t cls,
                hid_t mem_type, T* out) {
  if (vector ? !is_vector(g) : !is_scalar(g)) return XMDF_ERR_DSET;
  if (value < 1 || first < 1 || count < 1 || (vector && components < 1)) return XMDF_ERR_COUNT;
  long long column = value - 1;
  if (has_indices(g)) {
    // The column is looked up at the first step only and used for all the rows, so the result
    // relies on the value keeping its slot throughout the series.
    column = index_column(g, first, value);
    if (column < 0) return XMDF_ERR_GENERIC;  // the value is not stored at that step
  }
  hsize_t start[3] = {static_cast<hsize_t>(first - 1), static_cast<hsize_t>(column), 0};
  hsize_t cnt[3] = {static_cast<hsize_t>(count), 1, static_cast<hsize_t>(components)};
  return xftReadPortion(g, "Values", cls, mem_type, vector ? 3 : 2, start, cnt, out);
}

// Reads or writes scattered values by listing each element's coordinates. The numbers are taken as
// columns directly, without "Indices". `values` runs by step, then by number, then by component,
// which is the order of the loops below.
int at_indices(bool write, hid_t g, bool vector, int count, const int* numbers, int first, int steps,
               int components, float* values) {
  if (vector ? !is_vector(g) : !is_scalar(g)) return XMDF_ERR_DSET;
  if (count < 1 || steps < 1 || first < 1 || (vector && components < 1)) return XMDF_ERR_COUNT;
  int rank = vector ? 3 : 2;
  int c = vector ? components : 1;
  std::vector<hsize_t> coords;
  coords.reserve(static_cast<std::size_t>(count) * steps * c * rank);
  for (int j = 0; j < steps; ++j)
    for (int i = 0; i < count; ++i) {
      // Tested while the list is built, before any transfer, so a bad number in the middle leaves
      // file and buffer unchanged.
      if (numbers[i] < 1) return XMDF_ERR_COUNT;
      for (int l = 0; l < c; ++l) {
        // For scalars, numbers {2, 5} from step 3 over 2 steps give the pairs (2,1), (2,4), (3,1),
        // (3,4). A vector adds the component as a third coordinate.
        coords.push_back(static_cast<hsize_t>(first - 1 + j));
        coords.push_back(static_cast<hsize_t>(numbers[i] - 1));
        if (vector) coords.push_back(static_cast<hsize_t>(l));
      }
    }
  return xfpElementsIO(write, g, "Values", H5T_NATIVE_FLOAT, rank, count * steps * c, coords.data(), values);
}

}  // namespace

// ---- Counts and units ----------------------------------------------------------------
int xfaTimeCount(hid_t g, int& count) {
  if (!is_dataset_group(g)) return XMDF_ERR_DSET;
  XfpDims d;
  if (member_dims(g, "Times", d) < 0 || d.rank != 1) return XMDF_ERR_DSET;
  int num_times = -1;
  xftNumTimesRead(g, num_times);
  // A negative number means that the attribute is absent or unreadable, and the stored extent
  // decides. A "NumTimes" of 0 is a valid answer and gives 0.
  count = num_times >= 0 ? num_times : static_cast<int>(d.dims[0]);
  return 1;
}

int xfaValueCount(hid_t g, int& count) {
  bool scalar = is_scalar(g);
  if (!scalar && !is_vector(g)) return XMDF_ERR_DSET;
  XfpDims d;
  if (member_dims(g, "Values", d) < 0 || d.rank != (scalar ? 2 : 3)) return XMDF_ERR_DSET;
  // A vector group reports its stored columns even if it has "Indices"; only scalar groups go on
  // to count used slots.
  if (!scalar || !has_indices(g)) {
    count = static_cast<int>(d.dims[1]);
    return 1;
  }
  // With "Indices", the values of a step are the used slots of its first row.
  XfpDims di;
  if (member_dims(g, "Indices", di) < 0 || di.rank != 2 || di.dims[0] < 1) return XMDF_ERR_DSET;
  int n = 0;
  int st = walk_index_row(g, 0, di.dims[1], false, [&](hsize_t, hsize_t len, const int* index) {
    // A first row of {4, -1, 9} counts as 2. Blocks add up in `n`, and `count` is set only once
    // the whole row has been read.
    n += static_cast<int>(std::count_if(index, index + len, [](int v) { return v != -1; }));
    return 0;
  });
  if (st < 0) return st;
  count = n;
  return 1;
}

int xfaVectorComponentCount(hid_t g, int& count) {
  if (!is_vector(g)) return XMDF_ERR_DSET;
  XfpDims d;
  if (member_dims(g, "Values", d) < 0 || d.rank != 3) return XMDF_ERR_DSET;
  count = static_cast<int>(d.dims[2]);
  return 1;
}

int xfaActiveCount(hid_t g, int& count) {
  if (!is_dataset_group(g)) return XMDF_ERR_DSET;
  count = 0;
  // A group without "Active" carries no activity flags; that is a success with a count of 0, not
  // an error.
  if (!xfpDsetExists(g, "Active")) return 1;
  XfpDims d;
  if (member_dims(g, "Active", d) < 0 || d.rank != 2) return XMDF_ERR_DSET;
  count = static_cast<int>(d.dims[1]);
  return 1;
}

namespace {
// `units` is replaced only after the text has passed the length limit, so a failure keeps the
// caller's string.
int units_read(hid_t g, const char* name, std::size_t limit, std::string& units) {
  if (!is_dataset_group(g)) return XMDF_ERR_DSET;
  std::string text;
  int st = xfpAttrReadStr(g, name, text);
  if (st < 0) return st;
  if (text.size() > limit) return XMDF_ERR_DSET;
  units = std::move(text);
  return st;
}
}  // namespace

// The limits are in characters: 25 for time units here and 100 for dataset units below.
int xfaTimeUnitsRead(hid_t g, std::string& units) { return units_read(g, "TimeUnits", 25, units); }
int xfaDsetUnitsRead(hid_t g, std::string& units) { return units_read(g, "DatasetUnits", 100, units); }

// ---- Times, minima, maxima, activity -------------------------------------------------------
int xfaTimesRead(hid_t g, int n, double* times) {
  if (!is_dataset_group(g)) return XMDF_ERR_DSET;
  return xftReadDset1DDouble(g, "Times", n, times);
}
// The four readers of minima and maxima share the exact-length rule of xfaTimesRead, and HDF5
// converts the stored reals to the width asked for.
int xfaMinsReadFloat(hid_t g, int n, float* v) {
  return is_dataset_group(g) ? xftReadDset1DFloat(g, "Mins", n, v) : XMDF_ERR_DSET;
}
int xfaMaxsReadFloat(hid_t g, int n, float* v) {
  return is_dataset_group(g) ? xftReadDset1DFloat(g, "Maxs", n, v) : XMDF_ERR_DSET;
}
int xfaMinsReadDouble(hid_t g, int n, double* v) {
  return is_dataset_group(g) ? xftReadDset1DDouble(g, "Mins", n, v) : XMDF_ERR_DSET;
}
int xfaMaxsReadDouble(hid_t g, int n, double* v) {
  return is_dataset_group(g) ? xftReadDset1DDouble(g, "Maxs", n, v) : XMDF_ERR_DSET;
}

// Reads the first n flags of one step: step 3 is row 2. A group without "Active" gives an error
// here, so xfaActiveCount should be asked first.
int xfaActiveRead(hid_t g, int step, int n, unsigned char* flags) {
  if (!is_dataset_group(g)) return XMDF_ERR_DSET;
  if (step < 1 || n < 1) return XMDF_ERR_COUNT;
  hsize_t start[2] = {static_cast<hsize_t>(step - 1), 0}, count[2] = {1, static_cast<hsize_t>(n)};
  return xftReadPortion(g, "Active", H5T_INTEGER, H5T_NATIVE_UCHAR, 2, start, count, flags);
}
// The same dataset read the other way: one column, `count` rows from `first_step`.
int xfaActiveSeriesRead(hid_t g, int value, int first_step, int count, unsigned char* flags) {
  if (!is_dataset_group(g)) return XMDF_ERR_DSET;
  if (value < 1 || first_step < 1 || count < 1) return XMDF_ERR_COUNT;
  hsize_t start[2] = {static_cast<hsize_t>(first_step - 1), static_cast<hsize_t>(value - 1)};
  hsize_t cnt[2] = {static_cast<hsize_t>(count), 1};
  return xftReadPortion(g, "Active", H5T_INTEGER, H5T_NATIVE_UCHAR, 2, start, cnt, flags);
}

// ---- Values ---------------------------------------------------------------------------------
int xfaScalarStepRead(hid_t g, int step, int n, float* values) {
  return read_step(g, false, step, n, 0, H5T_NATIVE_FLOAT, values);
}
int xfaScalarStepReadDouble(hid_t g, int step, int n, double* values) {
  return read_step(g, false, step, n, 0, H5T_NATIVE_DOUBLE, values);
}
// Does not go through read_step, which asks for real values. "Indices" is not consulted, so the
// integers come in the order of their stored columns.
int xfaScalarStepReadInt(hid_t g, int step, int n, int* values) {
  if (!is_scalar(g)) return XMDF_ERR_DSET;
  if (step < 1 || n < 1) return XMDF_ERR_COUNT;
  hsize_t start[2] = {static_cast<hsize_t>(step - 1), 0}, count[2] = {1, static_cast<hsize_t>(n)};
  return xftReadPortion(g, "Values", H5T_INTEGER, H5T_NATIVE_INT, 2, start, count, values);
}
int xfaVectorStepRead(hid_t g, int step, int n, int components, float* values) {
  return read_step(g, true, step, n, components, H5T_NATIVE_FLOAT, values);
}
int xfaVectorStepReadDouble(hid_t g, int step, int n, int components, double* values) {
  return read_step(g, true, step, n, components, H5T_NATIVE_DOUBLE, values);
}

// The component count of 1 only fills an entry that a rank 2 read does not use.
int xfaScalarValueSeriesRead(hid_t g, int value, int first, int count, float* v) {
  return read_series(g, false, value, first, count, 1, H5T_FLOAT, H5T_NATIVE_FLOAT, v);
}
int xfaScalarValueSeriesReadDouble(hid_t g, int value, int first, int count, double* v) {
  return read_series(g, false, value, first, count, 1, H5T_FLOAT, H5T_NATIVE_DOUBLE, v);
}
int xfaScalarValueSeriesReadInt(hid_t g, int value, int first, int count, int* v) {
  return read_series(g, false, value, first, count, 1, H5T_INTEGER, H5T_NATIVE_INT, v);
}
int xfaVectorValueSeriesRead(hid_t g, int value, int first, int count, int components, float* v) {
  return read_series(g, true, value, first, count, components, H5T_FLOAT, H5T_NATIVE_FLOAT, v);
}
int xfaVectorValueSeriesReadDouble(hid_t g, int value, int first, int count, int components, double* v) {
  return read_series(g, true, value, first, count, components, H5T_FLOAT, H5T_NATIVE_DOUBLE, v);
}

// The result holds count * steps floats, all the numbers of the first step before those of the
// next.
int xfaScalarValuesAtIndicesRead(hid_t g, int count, const int* numbers, int first, int steps, float* values) {
  return at_indices(false, g, false, count, numbers, first, steps, 1, values);
}
int xfaVectorValuesAtIndicesRead(hid_t g, int count, const int* numbers, int first, int steps, int components,
                                 float* values) {
  return at_indices(false, g, true, count, numbers, first, steps, components, values);
}

// ---- Changing an existing step ------------------------------------------------------------
int xfaScalarStepInit(hid_t g, double time, int count, float min, float max, int& step) {
  return xfaStepPrepare(g, time, count, XMDF_FLOAT, min, max, step);
}

// Step and first value count from 1 and become offsets from 0: step 2, first 4, count 3 is row 1,
// columns 3 to 5. Only "Values" is named here; the step's minimum and maximum are set through
// xfaStepMinMaxWrite.
int xfaScalarStepPortionWrite(hid_t g, int step, int count, int first, const float* values) {
  if (step < 1 || first < 1) return XMDF_ERR_COUNT;
  if (count < 1) return XMDF_ERR_NO_VALUES;
  // Native floats in memory, whatever the file's float type.
  return xfpWriteDset2DPortion(g, "Values", H5T_NATIVE_FLOAT, step - 1, 1, first - 1, count, values);
}

// `type` selects the memory type of the two numbers, and XMDF_FLOAT narrows them first. "Maxs" is
// written only after "Mins" succeeded, so a failure in between leaves the new minimum beside the
// old maximum.
int xfaStepMinMaxWrite(hid_t g, int step, int type, double min, double max) {
  if (step < 1) return XMDF_ERR_COUNT;
  int st;
  if (type == XMDF_FLOAT) {
    float fmin = static_cast<float>(min), fmax = static_cast<float>(max);
    st = xfpWriteDset1DFloatPortion(g, "Mins", step - 1, 1, &fmin);
    if (st >= 0) st = xfpWriteDset1DFloatPortion(g, "Maxs", step - 1, 1, &fmax);
  } else if (type == XMDF_DOUBLE) {
    st = xfpWriteDset1DDoublePortion(g, "Mins", step - 1, 1, &min);
    if (st >= 0) st = xfpWriteDset1DDoublePortion(g, "Maxs", step - 1, 1, &max);
  } else {
    return XMDF_ERR_GENERIC;  // an unknown value type is an error, not a silent no-op
  }
  return st;
}
int xfaScalarStepMinMaxWrite(hid_t g, int step, float min, float max) {
  return xfaStepMinMaxWrite(g, step, XMDF_FLOAT, min, max);
}

int xfaScalarValuesAtIndicesWrite(hid_t g, int step, int count, const int* numbers, const float* values) {
  // at_indices takes one pointer for both directions, hence the cast. The values are written
  // before the row is read back, because the new extremes have to include them.
  int st = at_indices(true, g, false, count, numbers, step, 1, 1, const_cast<float*>(values));
  if (st < 0) return st;
  int times = 0, n = 0;
  st = xfaTimeCount(g, times);
  if (st < 0) return st;
  st = xfaValueCount(g, n);
  if (st < 0) return st;
  std::vector<float> row(static_cast<std::size_t>(n));
  // The whole row is needed, not just the new values, since one of them may have replaced the old
  // extreme: writing 2 over the 9 in {1, 9, 4} lowers the maximum to 4.
  st = xfaScalarStepRead(g, step, n, row.data());
  if (st < 0) return st;
  double min = 0, max = 0;
  st = xfaScalarMinMax(g, n, row.data(), XMDF_FLOAT, min, max);
  if (st < 0) return st;
  bool mins = xfpDsetExists(g, "Mins"), maxs = xfpDsetExists(g, "Maxs");
  // The two datasets belong together. A group with just one of them is refused, though its values
  // have been written by then; a group with neither is complete as it stands.
  if (mins != maxs) return XMDF_ERR_BUFFER;
  if (!mins) return st;
  return xfaStepMinMaxWrite(g, step, XMDF_FLOAT, min, max);
}

// Sets the logical length without touching stored rows, and never raises it above the present
// count: with "NumTimes" at 7 and 10 rows stored, 5 is accepted and 8 refused.
int xfaNumTimesWrite(hid_t g, int count) {
  if (count < 0) return XMDF_ERR_GENERIC;
  int times = 0;
  if (xfaTimeCount(g, times) >= 0) {
    if (count > times) return XMDF_ERR_GENERIC;
  } else {
    // Without a readable time count, the rows of "Values" limit the number instead.
    XfpDims d;
    if (!xfpDsetExists(g, "Values")) return XMDF_ERR_DSET;
    if (member_dims(g, "Values", d) < 0) return XMDF_ERR_DSET;
    if (d.rank < 1 || d.dims[0] < static_cast<hsize_t>(count)) return XMDF_ERR_GENERIC;
  }
  return xfpAttrWriteInt(g, "NumTimes", 1, &count);
}

}  // namespace vrx
