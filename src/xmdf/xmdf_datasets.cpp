// Writing side of dataset groups: creation, one time step at a time (times,
// values, minima and maxima), activity flags, reference time, and the
// multi-dataset containers.
#include "xmdf/xmdf_private.h"
#include "xmdf/xmdf_timestep.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace vrx {

namespace {

// Time steps are appended to a dataset group whose "Times", "Values", "Mins" and "Maxs" gain one
// row per step. A step has three stages: its extremes are computed or supplied, prepare_step grows
// the group and returns a 1-based step number, and the values then go into that row. The
// whole-step calls run these stages in order, while a caller writing in pieces uses a Prepare call
// first and passes the returned step to the value writers. Activity flags sit in "Active", which
// grows on its own count. The last part finds or makes containers that are matched by Guid,
// together with the file around them.
constexpr double kHuge = std::numeric_limits<double>::max();

// The type on disk and the type in memory are kept apart: doubles are stored in the library's
// chosen file type, and HDF5 converts from the native one on writing.
hid_t elem_type(int type) { return type == XMDF_FLOAT ? H5T_NATIVE_FLOAT : xfpDoubleFileType(); }
hid_t mem_type(int type) { return type == XMDF_FLOAT ? H5T_NATIVE_FLOAT : H5T_NATIVE_DOUBLE; }

// An existing dataset of the group must have the rank, the trailing extents
// and the float class that the step needs, and room to grow in its first
// dimension; checked before anything is changed.
bool shape_fits(hid_t group, const char* name, int rank, const hsize_t* tail, H5T_class_t cls) {
  XfpHandle dset(xfpDsetOpenQuiet(group, name));
  if (!dset.ok()) return false;
  XfpHandle space(H5Dget_space(dset));
  XfpDims d;
  if (!space.ok() || H5Sis_simple(space) <= 0 || xfpSpaceDims(space, d) < 0 || d.rank != rank) return false;
  if (d.maxdims[0] != H5S_UNLIMITED) return false;
  // The first dimension is the step and is left out. With rank 1 the loop does not run, so tail
  // may be null.
  for (int i = 1; i < rank; ++i)
    if (d.dims[i] != tail[i - 1]) return false;
  H5T_class_t c = H5T_NO_CLASS;
  // The class is compared but not the size, so double values may go on into a dataset stored as
  // float.
  return xfpDsetClass(dset, c) >= 0 && c == cls;
}

// The dataset starts with one row that already holds the value, so the first step needs no append.
// Later rows are stored in chunks of 10.
int create_growing_1d(hid_t group, const char* name, int level, hid_t file_type, hid_t mtype, const void* value) {
  XMDF_DSET_CREATE_TYPE rec;
  xfpDsetCreateInit(rec, 1, true, level);
  xfpDsetCreateSetDim(rec, 0, 1, XFP_UNLIMITED, 10);
  return xfpDsetCreateWriteAs(group, name, rec, file_type, mtype, value, false);
}

// The group's null value ("nullvalue" property), when it has one.
bool read_null(hid_t group, int type, double& null_value) {
  // A group without the property is normal and gives no null value, as does a property that cannot
  // be read.
  if (!xfpDsetExists(group, "PROPERTIES/nullvalue")) return false;
  XfpHandle props(xfpGroupOpenQuiet(group, "PROPERTIES"));
  if (!props.ok()) return false;
  XfpQuiet quiet;
  if (type == XMDF_FLOAT) {
    // Read in the type of the data. Widening a float to double and narrowing it again is exact, so
    // the equality test in the scans still finds the stored null.
    float f = 0;
    if (xfaPropReadFloat(props, "nullvalue", 1, &f) < 0) return false;
    null_value = f;
  } else {
    if (xfaPropReadDouble(props, "nullvalue", 1, &null_value) < 0) return false;
  }
  return true;
}

// Both ends start on the wrong side, so if nothing is counted min stays above max, and
// xfaScalarMinMax tests for that. With null -99, the values 3, -99, 5 give 3 and 5.
template <class T>
void scalar_extremes(const T* v, int count, bool has_null, T null_value, double& min, double& max) {
  min = kHuge;
  max = -kHuge;
  for (int i = 0; i < count; ++i) {
    T x = v[i];
    if (std::isnan(x) || (has_null && x == null_value)) continue;  // NaN would poison the maximum
    if (min >= x) min = x;
    if (!(max >= x)) max = x;
  }
}

// Works on the length of each vector: components (3, 4) add up to 25 and count as 5. Squares are
// compared throughout and the roots taken once at the end.
template <class T>
void vector_extremes(const T* v, int count, int components, bool has_null, T null_value, double& min,
                     double& max) {
  min = kHuge;
  max = -kHuge;
  for (int i = 0; i < count; ++i) {
    double s = 0.0;
    for (int c = 0; c < components; ++c) {
      T x = v[static_cast<std::size_t>(i) * components + c];
      // A null component is left out of the sum while the vector still counts, so (3, -99) with
      // null -99 has length 3.
      if (has_null && x == null_value) continue;
      s += static_cast<double>(x) * static_cast<double>(x);
    }
    // A NaN in a component that is not null makes the sum NaN, and the whole vector is then
    // skipped.
    if (std::isnan(s)) continue;
    if (min >= s) min = s;
    if (!(max >= s)) max = s;
  }
  min = std::sqrt(min);
  // With nothing counted max is still negative. Its root would be NaN and defeat the caller's min
  // > max test, so it is passed on as it is.
  max = max < 0 ? max : std::sqrt(max);
}

// Grows the group by one step: time, an empty row of values, minimum and
// maximum. components is 0 for a scalar group.
int prepare_step(hid_t group, double time, int count, int components, int type, double min, double max,
                 int& step) {
  // Stays -1 until a step number is known, so a refused step leaves no usable number behind.
  step = -1;
  if (count < 1 || (components != 0 && components < 1)) return XMDF_ERR_NO_VALUES;
  if (type != XMDF_FLOAT && type != XMDF_DOUBLE) return XMDF_ERR_GENERIC;
  hid_t etype = elem_type(type);
  bool has_values = xfpDsetExists(group, "Values");
  bool has_times = xfpDsetExists(group, "Times");
  bool has_mins = xfpDsetExists(group, "Mins");
  bool has_maxs = xfpDsetExists(group, "Maxs");
  int level = -1;
  // The level was stored when the group was created, because the datasets are first made here. A
  // group without it cannot take a step.
  int st = xfpAttrReadInt(group, "DatasetCompression", 1, &level);
  if (st < 0) return st;

  // Everything that could refuse the step is checked before the file grows.
  if (has_mins != has_maxs) return XMDF_ERR_BUFFER;
  if (has_times && !shape_fits(group, "Times", 1, nullptr, H5T_FLOAT)) return XMDF_ERR_DSET;
  if (has_mins && (!shape_fits(group, "Mins", 1, nullptr, H5T_FLOAT) ||
                   !shape_fits(group, "Maxs", 1, nullptr, H5T_FLOAT)))
    return XMDF_ERR_DSET;
  // A scalar group compares just the first entry, the number of values; a vector group compares
  // both.
  hsize_t tail[2] = {static_cast<hsize_t>(count), static_cast<hsize_t>(components)};
  if (has_values && !shape_fits(group, "Values", components ? 3 : 2, tail, H5T_FLOAT)) return XMDF_ERR_DSET;

  // The file changes from here on, so a check that may refuse the step belongs above this line.
  st = xftNumTimesIncrement(group);
  if (st < 0) return st;
  int num_times = -1;
  xftNumTimesRead(group, num_times);
  // A group that keeps "NumTimes" takes the step number from it. Otherwise step is still -1, and
  // the rows of "Times" decide below.
  if (num_times >= 0) step = num_times;

  if (!has_times) {
    st = create_growing_1d(group, "Times", level, xfpDoubleFileType(), H5T_NATIVE_DOUBLE, &time);
    if (st < 0) return st;
    if (step == -1) step = 1;
  } else {
    st = xftAppendDouble(group, "Times", 1, &time);
    if (st < 0) return st;
    XfpDims d;
    st = xftGetSimpleDataspaceInfoFromName(group, "Times", XftClip::minus_one, d);
    if (st < 0) return st;
    if (d.rank != 1) return XMDF_ERR_GENERIC;
    // Read after the append, so the row count is already the 1-based number of the new step.
    if (step == -1) step = static_cast<int>(d.dims[0]);
  }

  if (!has_values) {
    XMDF_DSET_CREATE_TYPE rec;
    float fill = 0.0f;
    double fill_d = 0.0;
    if (components == 0) {
      // A chunk covers one step, so writing a step does not touch the chunks of the others.
      xfpDsetCreateInit(rec, 2, true, level);
      xfpDsetCreateSetDim(rec, 0, 1, XFP_UNLIMITED, 1);
      bool has_fill = false;
      xfpAttrExists(group, "DatasetExtendFillValue", has_fill);
      // The fill attribute makes the columns growable as well, which xfaDsetExtendColumns relies
      // on, and cells not yet written read as the fill value. The column chunk is at most 50: 120
      // values use chunks of 50, and 20 values use one of 20.
      if (has_fill && xfpAttrReadFloat(group, "DatasetExtendFillValue", 1, &fill) >= 0) {
        xfpDsetCreateSetDim(rec, 1, count, XFP_UNLIMITED, std::min<hsize_t>(count, 50));
        fill_d = fill;
        if (type == XMDF_FLOAT)
          xfpDsetCreateSetFill(rec, H5T_NATIVE_FLOAT, &fill);
        else
          xfpDsetCreateSetFill(rec, H5T_NATIVE_DOUBLE, &fill_d);
      } else {
        // Without a fill value the width is fixed for good, and one chunk holds a whole row.
        xfpDsetCreateSetDim(rec, 1, count, count, count);
      }
    } else {
      xfpDsetCreateInit(rec, 3, true, level);
      xfpDsetCreateSetDim(rec, 0, 1, XFP_UNLIMITED, 1);
      xfpDsetCreateSetDim(rec, 1, count, count, count);
      xfpDsetCreateSetDim(rec, 2, components, components, components);
    }
    hid_t d = -1;
    st = xfpDsetCreate(group, "Values", rec, etype, d);
    if (st < 0) return st;
    xfpClose(d);
    // Rows before the logical end exist already when "NumTimes" put the
    // step further down.
    if (step > 1) {
      // The new dataset has one row. If the step is 4, it grows to 4 rows here, and the rows
      // before stay unwritten.
      hsize_t want[3] = {static_cast<hsize_t>(step), static_cast<hsize_t>(count), static_cast<hsize_t>(components)};
      XfpHandle v(H5Dopen2(group, "Values", H5P_DEFAULT));
      if (xfpExtendTo(v, want) < 0) return XMDF_ERR_DSET;
    }
    // Stored once, with the first "Values"; later steps do not change it.
    st = xfpAttrWriteInt(group, "Data Type", 1, &type);
    if (st < 0) return st;
  } else {
    // Adds the row without data. The values follow in a separate write, which is why the step
    // number goes back to the caller.
    st = components == 0 ? xftExtendRows(group, "Values", 1, count, etype)
                         : xftExtendRows3D(group, "Values", 1, count, components, etype);
    if (st < 0) return st;
  }

  if (!has_mins) {
    float fmin = static_cast<float>(min), fmax = static_cast<float>(max);
    // The pointer must match the memory type given to the create call: a float dataset needs the
    // narrowed copies, not the first bytes of the doubles.
    const void* pmin = type == XMDF_FLOAT ? static_cast<const void*>(&fmin) : &min;
    const void* pmax = type == XMDF_FLOAT ? static_cast<const void*>(&fmax) : &max;
    st = create_growing_1d(group, "Mins", level, etype, mem_type(type), pmin);
    if (st >= 0) st = create_growing_1d(group, "Maxs", level, etype, mem_type(type), pmax);
  } else if (type == XMDF_FLOAT) {
    // The append takes floats in memory, so the extremes are narrowed first.
    float fmin = static_cast<float>(min), fmax = static_cast<float>(max);
    st = xftAppendFloat(group, "Mins", 1, &fmin);
    if (st >= 0) st = xftAppendFloat(group, "Maxs", 1, &fmax);
  } else {
    st = xftAppendDouble(group, "Mins", 1, &min);
    if (st >= 0) st = xftAppendDouble(group, "Maxs", 1, &max);
  }
  return st < 0 ? st : 1;
}

int dset_group_create(hid_t parent, std::string_view path, std::string_view units, std::string_view time_units,
                      int level, const char* grouptype, hid_t& group) {
  group = -1;
  if (int st = xfpLevelCheck(level); st < 0) return st;  // before an old group is replaced
  // The old group is unlinked with all its steps, so the group made below starts empty and with
  // the new type.
  if (xfpGroupExists(parent, path)) {
    // A new dataset group replaces the old one at the same place.
    if (H5Ldelete(parent, std::string(path).c_str(), H5P_DEFAULT) < 0) return XMDF_ERR_GENERIC;
  }
  hid_t g = -1;
  int st = xfpGroupByPath(parent, path, grouptype, g);
  if (st < 0) return st;
  st = xfpAttrWriteStr(g, "TimeUnits", time_units);
  if (st >= 0) st = xfpAttrWriteStr(g, "DatasetUnits", units);
  // Kept on the group because the datasets do not exist yet; prepare_step and
  // xfaActivityStepPrepare read it when they make them.
  if (st >= 0) st = xfpAttrWriteInt(g, "DatasetCompression", 1, &level);
  if (st < 0) {
    xfpClose(g);
    return st;
  }
  group = g;
  return 1;
}

}  // namespace

// ---- Creation ---------------------------------------------------------------------
int xfaScalarDsetCreate(hid_t parent, std::string_view path, std::string_view units,
                        std::string_view time_units, int level, hid_t& group) {
  return dset_group_create(parent, path, units, time_units, level, "DATASET SCALAR", group);
}
int xfaVectorDsetCreate(hid_t parent, std::string_view path, std::string_view units,
                        std::string_view time_units, int level, hid_t& group) {
  return dset_group_create(parent, path, units, time_units, level, "DATASET VECTOR", group);
}
int xfaScalarDsetCreateFill(hid_t parent, std::string_view path, std::string_view units,
                            std::string_view time_units, float fill, int level, hid_t& group) {
  if (xfaScalarDsetCreate(parent, path, units, time_units, level, group) < 0) return XMDF_ERR_GENERIC;
  // This must be in place before the first step, because prepare_step looks at it just once, when
  // it creates "Values".
  if (xfpAttrWriteFloat(group, "DatasetExtendFillValue", 1, &fill) < 0) {
    xfpErrListAdd("Error: couldn't add the fill value to this data set");
    return XMDF_ERR_GENERIC;
  }
  return 1;
}

// Sets a new total width for every step at once; count is not an increment. Steps written
// afterwards must pass the new count, since prepare_step compares it with the width of "Values".
int xfaDsetExtendColumns(hid_t group, int count) {
  XfpHandle dset(xfpDsetOpenQuiet(group, "Values"));
  if (!dset.ok()) {
    xfpErrListAdd("Error: couldn't extend this data set");
    return XMDF_ERR_GENERIC;
  }
  XfpHandle space(H5Dget_space(dset));
  if (H5Sis_simple(space) <= 0) {
    xfpErrListAdd("Error-Dataset Values are not simple");
    return XMDF_ERR_GENERIC;
  }
  XfpDims d;
  // Scalar "Values" have rank 2, so vector groups are turned away here.
  if (xfpSpaceDims(space, d) < 0 || d.rank != 2) {
    xfpErrListAdd("Error-Can't get dataset info or rank is wrong");
    return XMDF_ERR_GENERIC;
  }
  hsize_t dims[2] = {d.dims[0], static_cast<hsize_t>(count)};
  // A negative count is caught first, before its converted form in dims[1] is used. The width may
  // stay or grow, never shrink, and growth needs columns created with a fill value or room below
  // their maximum.
  if (count < 0 || (d.maxdims[1] != H5S_UNLIMITED && dims[1] > d.maxdims[1]) || dims[1] < d.dims[1] ||
      H5Dset_extent(dset, dims) < 0) {
    xfpErrListAdd("Error-Can't extend the space of the Data Set");
    return XMDF_ERR_DSET;
  }
  return 1;
}

// ---- Minimum and maximum ------------------------------------------------------------
int xfaScalarMinMax(hid_t group, int count, const void* values, int type, double& min, double& max) {
  // With at least one value asked for, the min > max test below can only mean that all were null
  // or NaN.
  if (count < 1) return XMDF_ERR_NO_VALUES;
  double null_value = 0;
  bool has_null = read_null(group, type, null_value);
  if (type == XMDF_FLOAT)
    scalar_extremes(static_cast<const float*>(values), count, has_null, static_cast<float>(null_value), min, max);
  else if (type == XMDF_DOUBLE)
    scalar_extremes(static_cast<const double*>(values), count, has_null, null_value, min, max);
  else
    return XMDF_ERR_GENERIC;
  // A step without usable values stores the null value as both extremes, or 0 when the group has
  // none, and not the huge starting numbers.
  if (min > max) min = max = has_null ? null_value : 0.0;  // nothing counted
  return 1;
}

int xfaVectorMinMax(hid_t group, int count, int components, const void* values, int type, double& min,
                    double& max) {
  if (count < 1 || components < 1) return XMDF_ERR_NO_VALUES;
  double null_value = 0;
  bool has_null = read_null(group, type, null_value);
  if (type == XMDF_FLOAT)
    vector_extremes(static_cast<const float*>(values), count, components, has_null,
                    static_cast<float>(null_value), min, max);
  else if (type == XMDF_DOUBLE)
    vector_extremes(static_cast<const double*>(values), count, components, has_null, null_value, min, max);
  else
    return XMDF_ERR_GENERIC;
  // Lengths are not negative, so this happens only when every vector came out as NaN.
  if (min > max) min = max = has_null ? null_value : 0.0;
  return 1;
}

// ---- Steps -----------------------------------------------------------------------------
int xfaStepPrepare(hid_t group, double time, int count, int type, double min, double max, int& step) {
  // The type is checked here because prepare_step serves scalar and vector groups alike and does
  // not look at it.
  if (!xfpHasGrouptype(group, "DATASET SCALAR")) return XMDF_ERR_DSET;
  return prepare_step(group, time, count, 0, type, min, max, step);
}
int xfaVectorStepPrepare(hid_t group, double time, int count, int components, int type, double min,
                         double max, int& step) {
  if (!xfpHasGrouptype(group, "DATASET VECTOR")) return XMDF_ERR_DSET;
  return prepare_step(group, time, count, components, type, min, max, step);
}
int xfaVectorStepBegin(hid_t group, double time, int count, int components, float min, float max, int& step) {
  return xfaVectorStepPrepare(group, time, count, components, XMDF_FLOAT, min, max, step);
}

// Fills part or all of a row that a Prepare call has made; it does not grow the dataset. Step and
// first count from 1: step 3, first 11 and count 5 write row 2, columns 10 to 14, counted from 0.
int xfaScalarValuesWrite(hid_t group, int step, int count, int first, int type, const void* values) {
  if (step < 1 || first < 1) return XMDF_ERR_COUNT;
  if (count < 1) return XMDF_ERR_NO_VALUES;
  if (type != XMDF_FLOAT && type != XMDF_DOUBLE) return XMDF_ERR_GENERIC;
  return xfpWriteDset2DPortion(group, "Values", mem_type(type), step - 1, 1, first - 1, count, values);
}

// As for scalars, with a third range over the components: first_component 2 with components 1
// writes the second component of each vector and leaves the rest alone.
int xfaVectorValuesWriteTyped(hid_t group, int step, int count, int components, int first,
                              int first_component, int type, const void* values) {
  if (step < 1 || first < 1 || first_component < 1) return XMDF_ERR_COUNT;
  if (count < 1 || components < 1) return XMDF_ERR_NO_VALUES;
  if (type != XMDF_FLOAT && type != XMDF_DOUBLE) return XMDF_ERR_GENERIC;
  return xfpWriteDset3DPortion(group, "Values", mem_type(type), step - 1, 1, first - 1, count,
                               first_component - 1, components, values);
}
int xfaVectorValuesWrite(hid_t group, int step, int count, int components, int first, int first_component,
                         const float* values) {
  return xfaVectorValuesWriteTyped(group, step, count, components, first, first_component, XMDF_FLOAT, values);
}

// The given extremes are stored as they are and are not compared with the values.
int xfaScalarStepWriteTypedMM(hid_t group, double time, int count, const void* values, int type,
                              double min, double max) {
  int step = -1;
  int st = xfaStepPrepare(group, time, count, type, min, max, step);
  if (st < 0) return st;
  return xfaScalarValuesWrite(group, step, count, 1, type, values);
}
int xfaScalarStepWriteTyped(hid_t group, double time, int count, const void* values, int type) {
  double min = 0, max = 0;
  // Runs before the group grows, so a count below 1 or an unknown type is refused with the file
  // unchanged.
  int st = xfaScalarMinMax(group, count, values, type, min, max);
  if (st < 0) return st;
  return xfaScalarStepWriteTypedMM(group, time, count, values, type, min, max);
}
int xfaScalarStepWrite(hid_t group, double time, int count, const float* values) {
  return xfaScalarStepWriteTyped(group, time, count, values, XMDF_FLOAT);
}
int xfaScalarStepWriteF(hid_t group, double time, int count, const float* values) {
  return xfaScalarStepWriteTyped(group, time, count, values, XMDF_FLOAT);
}
int xfaScalarStepWriteMM(hid_t group, double time, int count, const float* values, float min, float max) {
  return xfaScalarStepWriteTypedMM(group, time, count, values, XMDF_FLOAT, min, max);
}
int xfaScalarStepWriteFMM(hid_t group, double time, int count, const float* values, float min, float max) {
  return xfaScalarStepWriteTypedMM(group, time, count, values, XMDF_FLOAT, min, max);
}
int xfaScalarStepWriteD(hid_t group, double time, int count, const double* values) {
  return xfaScalarStepWriteTyped(group, time, count, values, XMDF_DOUBLE);
}
int xfaScalarStepWriteDMM(hid_t group, double time, int count, const double* values, double min, double max) {
  return xfaScalarStepWriteTypedMM(group, time, count, values, XMDF_DOUBLE, min, max);
}

int xfaVectorStepWriteTypedMM(hid_t group, double time, int count, int components, const void* values,
                              int type, double min, double max) {
  int step = -1;
  int st = xfaVectorStepPrepare(group, time, count, components, type, min, max, step);
  if (st < 0) return st;
  // A whole step starts at value 1 and component 1.
  return xfaVectorValuesWriteTyped(group, step, count, components, 1, 1, type, values);
}
int xfaVectorStepWriteTyped(hid_t group, double time, int count, int components, const void* values, int type) {
  double min = 0, max = 0;
  // The extremes are vector lengths, so "Mins" and "Maxs" of a vector group hold lengths too, not
  // component values.
  int st = xfaVectorMinMax(group, count, components, values, type, min, max);
  if (st < 0) return st;
  return xfaVectorStepWriteTypedMM(group, time, count, components, values, type, min, max);
}
int xfaVectorStepWrite(hid_t group, double time, int count, int components, const float* values) {
  return xfaVectorStepWriteTyped(group, time, count, components, values, XMDF_FLOAT);
}
int xfaVectorStepWriteF(hid_t group, double time, int count, int components, const float* values) {
  return xfaVectorStepWriteTyped(group, time, count, components, values, XMDF_FLOAT);
}
int xfaVectorStepWriteMM(hid_t group, double time, int count, int components, const float* values, float min,
                         float max) {
  return xfaVectorStepWriteTypedMM(group, time, count, components, values, XMDF_FLOAT, min, max);
}
int xfaVectorStepWriteFMM(hid_t group, double time, int count, int components, const float* values,
                          double min, double max) {
  return xfaVectorStepWriteTypedMM(group, time, count, components, values, XMDF_FLOAT, min, max);
}
int xfaVectorStepWriteD(hid_t group, double time, int count, int components, const double* values) {
  return xfaVectorStepWriteTyped(group, time, count, components, values, XMDF_DOUBLE);
}
int xfaVectorStepWriteDMM(hid_t group, double time, int count, int components, const double* values,
                          double min, double max) {
  return xfaVectorStepWriteTypedMM(group, time, count, components, values, XMDF_DOUBLE, min, max);
}

// ---- Activity ---------------------------------------------------------------------------
int xfaActivityStepPrepare(hid_t group, int count, int& step) {
  // The step number comes from the rows of "Active" alone; "NumTimes" and "Times" are neither read
  // nor changed.
  step = -1;
  if (count < 1) return XMDF_ERR_NO_VALUES;
  if (!xfpDsetExists(group, "Active")) {
    int level = -1;
    int st = xfpAttrReadInt(group, "DatasetCompression", 1, &level);
    if (st < 0) return st;
    XMDF_DSET_CREATE_TYPE rec;
    xfpDsetCreateInit(rec, 2, true, level);
    xfpDsetCreateSetDim(rec, 0, 1, XFP_UNLIMITED, 1);
    // The first count fixes the number of flags per step, because the maximum equals the size.
    xfpDsetCreateSetDim(rec, 1, count, count, count);
    hid_t d = -1;
    st = xfpDsetCreate(group, "Active", rec, H5T_NATIVE_UCHAR, d);
    if (st < 0) return st;
    xfpClose(d);
    // The dataset is created with its first row, so no extension is needed for step 1.
    step = 1;
    return 1;
  }
  int st = xftExtendRows(group, "Active", 1, count, H5T_NATIVE_UCHAR);
  if (st < 0) return st;
  XfpDims d;
  st = xftGetSimpleDataspaceInfoFromName(group, "Active", XftClip::current, d);
  if (st < 0) return XMDF_ERR_DSET;
  if (d.rank != 2) return XMDF_ERR_GENERIC;
  // The new row is the last one: a dataset that had 4 rows now has 5, and the step is 5.
  step = static_cast<int>(d.dims[0]);
  return 1;
}

int xfaActivityValuesWrite(hid_t group, int step, int count, int first, const unsigned char* flags) {
  if (step < 1 || first < 1) return XMDF_ERR_COUNT;
  if (count < 1) return XMDF_ERR_NO_VALUES;
  // Positions from 1 become offsets from 0, as in xfaScalarValuesWrite.
  return xfpWriteDset2DPortion(group, "Active", H5T_NATIVE_UCHAR, step - 1, 1, first - 1, count, flags);
}

// Flags line up with the values by row number, so call this once for each step of values written.
int xfaActivityStepWrite(hid_t group, int count, const unsigned char* flags) {
  int step = -1;
  int st = xfaActivityStepPrepare(group, count, step);
  if (st < 0) return st;
  return xfaActivityValuesWrite(group, step, count, 1, flags);
}

// ---- Reference time -------------------------------------------------------------------------
int xfaReftimeWrite(hid_t group, double julian) { return xfpAttrWriteDouble(group, "Reftime", 1, &julian); }
int xfaReftimeExists(hid_t group, bool& exists) { return xfpAttrExists(group, "Reftime", exists); }
int xfaReftimeRead(hid_t group, double& julian) { return xfpAttrReadDouble(group, "Reftime", 1, &julian); }

// ---- Multi-dataset containers -----------------------------------------------------------------
int xfaMultiDsetGroupCreate(hid_t location, std::string_view path, std::string_view guid, hid_t& group) {
  int st = xfpGroupByPath(location, path, "MULTI DATASETS", group);
  if (st < 0) return st;
  // An existing container is taken over if its Guid is the same; another Guid, or one that cannot
  // be read, is an error.
  if (xfpDsetExists(group, "Guid")) {
    std::string stored;
    if (xfaMultiDsetGuidRead(group, stored) >= 0 && stored == guid) return 1;
    xfpClose(group);
    // The handle was already closed, so -1 keeps the caller from closing it again.
    group = -1;
    return XMDF_ERR_GENERIC;
  }
  st = xfpStrDsetWrite(group, "Guid", guid);
  if (st < 0) {
    xfpClose(group);
    group = -1;
    return st;
  }
  return 1;
}

namespace {
// A GUID text dataset (at most 36 characters).
int guid_read(hid_t location, std::string_view path, std::string& guid) {
  // Room for 36 characters and a terminator. It starts zeroed, and the bounded length below copes
  // with text that fills it completely.
  char buf[37] = {};
  int st = xfaPropReadString(location, path, 1, sizeof buf, buf);
  if (st < 0) return st;
  guid.assign(buf, ::strnlen(buf, sizeof buf));
  return st;
}
}  // namespace

int xfaMultiDsetGuidRead(hid_t group, std::string& guid) { return guid_read(group, "Guid", guid); }

int xfaDatasetsGroupOpen(hid_t mesh_or_grid, hid_t& group) {
  group = -1;
  // Only a mesh or a grid may own a "Datasets" group.
  if (!xfpHasGrouptype(mesh_or_grid, "MESH") && !xfpHasGrouptype(mesh_or_grid, "GRID")) return XMDF_ERR_GENERIC;
  group = xfpGroupOpenQuiet(mesh_or_grid, "Datasets");
  if (group >= 0) return 1;
  std::string guid;
  // A new container takes over the Guid of its mesh or grid. If the owner has none, the container
  // is made without one.
  if (xfpDsetExists(mesh_or_grid, "PROPERTIES/Guid") && guid_read(mesh_or_grid, "PROPERTIES/Guid", guid) >= 0)
    return xfaMultiDsetGroupCreate(mesh_or_grid, "Datasets", guid, group);
  return xfpGroupByPath(mesh_or_grid, "Datasets", "MULTI DATASETS", group);
}

int xfaMultiDsetFileSetupDriver(std::string_view file_path, std::string_view container_path,
                                std::string_view dataset_path, std::string_view guid, int mode, hid_t& file,
                                hid_t& group, bool in_memory) {
  // Mode 1 starts a new file. Mode 2 keeps the file but empties the target group. Other modes add
  // to what is there. A missing file is created whatever the mode.
  file = -1;
  group = -1;
  hid_t f = -1;
  bool created = false;
  std::error_code ec;
  // A file in memory never counts as existing, so it takes the creating branch.
  bool exists = !in_memory && std::filesystem::exists(std::string(file_path), ec);
  if (mode == 1 || !exists) {
    int st = xfaFileCreateDriver(file_path, f, true, in_memory);
    if (st < 0) return st;
    created = true;
  } else {
    // An existing file that does not open is reported, never overwritten.
    int st = xfaFileOpen(file_path, f, false);
    if (st < 0) return st;
  }
  hid_t container = -1;
  bool container_created = false;
  // Looked for only in an old file; in a new one it cannot be there.
  if (!created) container = xfpGroupOpenQuiet(f, container_path);
  if (container >= 0) {
    std::string stored;
    // An old container must have the right type and the same Guid, otherwise nothing is changed
    // and the call fails.
    if (!xfpHasGrouptype(container, "MULTI DATASETS") || xfaMultiDsetGuidRead(container, stored) < 0 ||
        stored != guid) {
      xfpClose(container);
      H5Fclose(f);
      return XMDF_ERR_GENERIC;
    }
  } else {
    if (xfaMultiDsetGroupCreate(f, container_path, guid, container) < 0) {
      H5Fclose(f);
      return XMDF_ERR_GENERIC;
    }
    container_created = true;
  }
  if (!dataset_path.empty()) {
    hid_t g = -1;
    // A group that did not exist has nothing to clear, so mode 2 matters only when all three tests
    // are false.
    bool fresh = created || container_created || !xfpGroupExists(container, dataset_path);
    int st;
    if (fresh) {
      // Made as "Generic", a type that the searches for datasets go into.
      st = xfaGenericGroupCreate(container, dataset_path, g);
    } else {
      st = xfaGroupOpen(container, dataset_path, g);
      if (st >= 0 && mode == 2) st = xfpGroupClear(g);
    }
    // Only the inner group is handed out, so the container is closed here whether or not the step
    // above worked.
    xfpClose(container);
    if (st < 0) {
      if (g >= 0) xfpClose(g);
      H5Fclose(f);
      return XMDF_ERR_GENERIC;
    }
    group = g;
  } else {
    // Without a dataset path the container itself is the target.
    if (mode == 2 && !container_created) {
      // The Guid is a dataset inside the container, so clearing removes it too. It is written back
      // at once, because later calls compare it.
      if (xfpGroupClear(container) < 0 || xfpStrDsetWrite(container, "Guid", guid) < 0) {
        xfpClose(container);
        H5Fclose(f);
        return XMDF_ERR_GENERIC;
      }
    }
    group = container;
  }
  // The file is handed out last, so after an error the caller's file is still -1 and there is
  // nothing to close.
  file = f;
  return 1;
}

int xfaMultiDsetFileSetup(std::string_view file_path, std::string_view container_path,
                          std::string_view dataset_path, std::string_view guid, int mode, hid_t& file,
                          hid_t& group) {
  return xfaMultiDsetFileSetupDriver(file_path, container_path, dataset_path, guid, mode, file, group, false);
}

}  // namespace vrx
