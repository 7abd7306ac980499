// Geometric paths: positions of a growing set of moving points (tracked
// particles), one step at a time, with per-coordinate extremes.
#include "xmdf/xmdf_families.h"
#include "xmdf/xmdf_private.h"

#include <limits>

namespace vrx {

// Creates the group with the settings that later steps depend on. Times and Locations are not made
// here, because their shape is known only once the first step arrives.
int xfaGeomPathGroupCreate(hid_t location, std::string_view path, std::string_view guid, int level, hid_t& group,
                           double null_value) {
  group = -1;
  int st = xfpLevelCheck(level);
  if (st < 0) return st;
  st = xfpGroupByPath(location, path, "GEOMETRIC PATHS", group);
  if (st < 0) {
    xfpErrListAdd("Failure creating Geometric Path Group");
    return st;
  }
  if ((st = xfpStrDsetWrite(group, "Guid", guid)) < 0) {
    xfpErrListAdd("Failure writing GUID for Geometric Path Group");
    return st;
  }
  // The level is stored because steps take no level of their own; xfaGeomPathStepWrite reads it
  // back when it creates its datasets.
  if ((st = xfpAttrWriteInt(group, "GeompathCompression", 1, &level)) < 0) {
    xfpErrListAdd("Failure writing compression type for Geometric Path Group");
    return st;
  }
  if ((st = xfpAttrWriteDouble(group, "GeompathNullvalue", 1, &null_value)) < 0) {
    xfpErrListAdd("Failure writing NULLVALUE for Geometric Path Group");
    return st;
  }
  return st;
}

// Appends one step in a fixed order: checks, time, positions, extremes. A failure after the time
// is written is not rolled back, so Times may then be one entry longer than Locations.
int xfaGeomPathStepWrite(hid_t group, int dims, double time, int paths, const double* locations) {
  if (paths < 1) {
    xfpErrListAdd("Error-Trying to save a timestep with 0 Geometric Paths");
    return XMDF_ERR_GENERIC;
  }
  if (dims < 1 || dims > 3) return XMDF_ERR_GENERIC;
  int level = -1;
  int st = xfpAttrReadInt(group, "GeompathCompression", 1, &level);
  if (st < 0) return st;
  bool has_times = xfpDsetExists(group, "Times");
  bool has_locs = xfpDsetExists(group, "Locations");

  // Check the stored positions first, so that a refused step adds no time.
  XfpDims d;
  // Stored positions have the axes step, path and coordinate. The coordinate count must match
  // exactly and the path count may only grow: with 10 paths stored, 12 are accepted and 8 are
  // refused.
  if (has_locs) {
    XfpHandle dset(H5Dopen2(group, "Locations", H5P_DEFAULT));
    XfpHandle space(H5Dget_space(dset));
    if (H5Sis_simple(space) <= 0) {
      xfpErrListAdd("Error-Geometric Paths data is not simple");
      return XMDF_ERR_GENERIC;
    }
    if (xfpSpaceDims(space, d) < 0 || d.rank != 3 || d.dims[2] != static_cast<hsize_t>(dims)) {
      xfpErrListAdd("Error-Can't get Geometric Paths data info");
      return XMDF_ERR_GENERIC;
    }
    if (static_cast<hsize_t>(paths) < d.dims[1]) {
      xfpErrListAdd("Error-Can't reduce the number of Geometric Paths");
      return XMDF_ERR_GENERIC;
    }
  }
  bool has_min = false, has_max = false;
  xfpAttrExists(group, "GeompathMins", has_min);
  xfpAttrExists(group, "GeompathMaxs", has_max);
  // Both attributes must be present or both absent, because has_min alone decides further down
  // whether the pair is read and rewritten or created.
  if (has_min != has_max) {
    xfpErrListAdd("Error-Inconsistent mins and maxes of Geometric Paths");
    return XMDF_ERR_GENERIC;
  }

  if (!has_times) {
    XMDF_DSET_CREATE_TYPE rec;
    xfpDsetCreateInit(rec, 1, true, level);
    xfpDsetCreateSetDim(rec, 0, 1, XFP_UNLIMITED, 10);
    st = xfpDsetCreateWriteAs(group, "Times", rec, xfpDoubleFileType(), H5T_NATIVE_DOUBLE, &time, false);
    if (st < 0) {
      xfpErrListAdd("Error-Unable to write Geometric Path times");
      return st;
    }
  } else if ((st = xfpAppendDset1DDouble(group, "Times", 1, &time)) < 0) {
    return st;
  }

  if (!has_locs) {
    // The null value becomes the fill value of Locations. If two steps hold 3 paths and the third
    // brings 5, paths 4 and 5 read back as this value at the first two steps.
    double null_value = 0;
    if ((st = xfpAttrReadDouble(group, "GeompathNullvalue", 1, &null_value)) < 0) {
      xfpErrListAdd("Error-Unable to read Geometric Path NullValue");
      return st;
    }
    XMDF_DSET_CREATE_TYPE rec;
    xfpDsetCreateInit(rec, 3, true, level);
    xfpDsetCreateSetDim(rec, 0, 1, XFP_UNLIMITED, 1);
    xfpDsetCreateSetDim(rec, 1, paths, XFP_UNLIMITED, 20);
    // The coordinate axis gets the same size and maximum, so it can't grow; steps and paths are
    // unlimited.
    xfpDsetCreateSetDim(rec, 2, dims, dims, dims);
    xfpDsetCreateSetFill(rec, H5T_NATIVE_DOUBLE, &null_value);
    st = xfpDsetCreateWriteAs(group, "Locations", rec, xfpDoubleFileType(), H5T_NATIVE_DOUBLE, locations, false);
  } else {
    if (static_cast<hsize_t>(paths) > d.dims[1]) {
      XfpHandle dset(H5Dopen2(group, "Locations", H5P_DEFAULT));
      // Widen the path axis before appending, keeping the step count, so the new step fits. Going
      // from 3 to 5 paths after two steps in 3 dimensions turns {2, 3, 3} into {2, 5, 3}, and the
      // append then adds the third step.
      hsize_t want[3] = {d.dims[0], static_cast<hsize_t>(paths), static_cast<hsize_t>(dims)};
      if (xfpExtendTo(dset, want) < 0) {
        xfpErrListAdd("Error-Can't extend the space of the Geometric Paths");
        return XMDF_ERR_GENERIC;
      }
    }
    st = xfpAppendDset3DDouble(group, "Locations", 1, paths, dims, locations);
  }
  if (st < 0) return st;

  // Per-coordinate extremes over every value written so far.
  double mins[3], maxs[3];
  if (has_min) {
    if (xfpAttrReadDouble(group, "GeompathMins", dims, mins) < 0 ||
        xfpAttrReadDouble(group, "GeompathMaxs", dims, maxs) < 0)
      return XMDF_ERR_GENERIC;
  } else {
    // Starting from the opposite ends of the range lets the first ordinary value replace both
    // limits.
    for (int c = 0; c < 3; ++c) {
      mins[c] = std::numeric_limits<double>::max();
      maxs[c] = -std::numeric_limits<double>::max();
    }
  }
  for (int k = 0; k < paths * dims; ++k) {
    // Coordinates alternate within a path, so the remainder picks the axis: with 3 dimensions, k =
    // 4 gives c = 1, the second coordinate of the second path. A NaN fails both comparisons and
    // leaves the extremes alone.
    int c = k % dims;
    if (mins[c] > locations[k]) mins[c] = locations[k];
    if (locations[k] > maxs[c]) maxs[c] = locations[k];
  }
  if (has_min) {
    XfpHandle a(H5Aopen(group, "GeompathMins", H5P_DEFAULT)), b(H5Aopen(group, "GeompathMaxs", H5P_DEFAULT));
    if (H5Awrite(a, H5T_NATIVE_DOUBLE, mins) < 0 || H5Awrite(b, H5T_NATIVE_DOUBLE, maxs) < 0) return XMDF_ERR_GENERIC;
  } else if (xfpAttrWriteDouble(group, "GeompathMins", dims, mins) < 0 ||
             xfpAttrWriteDouble(group, "GeompathMaxs", dims, maxs) < 0) {
    xfpErrListAdd("Error-Can't setup mins and maxes of Geometric Paths");
    return XMDF_ERR_GENERIC;
  }
  return st;
}

int xfaGeomPathNullRead(hid_t group, double& v) { return xfpAttrReadDouble(group, "GeompathNullvalue", 1, &v); }

namespace {
// Reads the size of one axis and returns 1 on success. The rank must match before dim is used as
// an index, and out stays untouched on failure.
int extent(hid_t group, const char* name, int rank, int dim, int& out) {
  XfpHandle dset(xfpDsetOpenQuiet(group, name));
  if (!dset.ok()) return XMDF_ERR_GENERIC;
  XfpHandle space(H5Dget_space(dset));
  if (H5Sis_simple(space) <= 0) return XMDF_ERR_SPACE;
  XfpDims d;
  if (xfpSpaceDims(space, d) < 0 || d.rank != rank) return XMDF_ERR_GENERIC;
  out = static_cast<int>(d.dims[dim]);
  return 1;
}
int dims_or_message(hid_t group, int& dims) {
  int st = xfaGeomPathDimCount(group, dims);
  if (st < 0) {
    xfpErrListAdd("Error-Unable to get particle dimensionality");
    return XMDF_ERR_GENERIC;
  }
  return st;
}

// Positions of paths first_path.. (paths of them) at steps first_step..
// (steps of them), counted from 1, step after step.
int locations_block(hid_t group, int first_step, int steps, int first_path, int paths, double* values) {
  int dims = 0;
  int st = dims_or_message(group, dims);
  if (st < 0) return st;
  if (first_step < 1 || steps < 1 || first_path < 1 || paths < 1) return XMDF_ERR_COUNT;
  // HDF5 offsets start at 0, hence the subtraction. Step 3 with paths 2 to 5 in 2 dimensions gives
  // start {2, 1, 0} and cnt {1, 4, 2}, which fills 8 doubles.
  hsize_t start[3] = {static_cast<hsize_t>(first_step - 1), static_cast<hsize_t>(first_path - 1), 0};
  hsize_t cnt[3] = {static_cast<hsize_t>(steps), static_cast<hsize_t>(paths), static_cast<hsize_t>(dims)};
  return xfpReadPortion(group, "Locations", H5T_FLOAT, H5T_NATIVE_DOUBLE, 3, start, cnt, values);
}
}  // namespace

int xfaGeomPathCount(hid_t group, int& paths) { return extent(group, "Locations", 3, 1, paths); }
int xfaGeomPathTimeCount(hid_t group, int& times) { return extent(group, "Times", 1, 0, times); }
int xfaGeomPathDimCount(hid_t group, int& dims) { return extent(group, "Locations", 3, 2, dims); }
int xfaGeomPathTimesRead(hid_t group, int count, double* times) {
  return xfpReadDset1DDouble(group, "Times", count, times);
}

int xfaGeomPathsAtStep(hid_t group, int step, int first_path, int count, double* values) {
  return locations_block(group, step, 1, first_path, count, values);
}

int xfaGeomPathOverSteps(hid_t group, int path, int first_step, int count, double* values) {
  return locations_block(group, first_step, count, path, 1, values);
}

int xfaGeomPathsListed(hid_t group, int count, const int* paths, int first_step, int steps, double* values) {
  int dims = 0;
  int st = dims_or_message(group, dims);
  if (st < 0) return st;
  if (count < 1 || steps < 1 || first_step < 1) return XMDF_ERR_COUNT;
  // Both arrays are laid out axis by axis, with count entries for steps, then paths, then
  // coordinates. Paths 4 and 7 over steps 1 to 5 in 3 dimensions give start {0, 0, 3, 6, 0, 0} and
  // cnt {5, 5, 1, 1, 3, 3}.
  std::vector<hsize_t> start(3 * static_cast<std::size_t>(count)), cnt(3 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // A path number below 1 would wrap to a huge unsigned offset, so the whole request is refused
    // before anything is read.
    if (paths[i] < 1) return XMDF_ERR_COUNT;
    start[i] = static_cast<hsize_t>(first_step - 1);
    cnt[i] = static_cast<hsize_t>(steps);
    start[count + i] = static_cast<hsize_t>(paths[i] - 1);
    cnt[count + i] = 1;
    start[2 * count + i] = 0;
    cnt[2 * count + i] = static_cast<hsize_t>(dims);
  }
  return xfpPortionsIO(false, group, "Locations", H5T_NATIVE_DOUBLE, 3, count, start.data(), cnt.data(), values);
}

}  // namespace vrx
