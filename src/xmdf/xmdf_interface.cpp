// Model-side XMDF interface: trims text arguments, checks array capacities,
// calls the library and hands its status back twice (result and ierr).
#include "xmdf/xmdf_interface.h"

#include "xmdf/xmdf_private.h"

#include <algorithm>

namespace vrx {

// Forwards model calls to the xfa and xfp library routines, keeping no state of its own: open
// files, groups and datasets are known only by the hid_t handles the caller passes back in. Text
// travels as views into the caller's memory, shortened by the function below, and arrays become
// bare pointers just after their size has been checked. Most functions are a single forwarded
// call; the string and activity-flag readers also convert through a temporary buffer. Some calls
// depend on earlier ones: a count or size query supplies the arguments of the matching read, and a
// reserve call supplies the step number for the portion writes. Families of identical wrappers are
// generated by two local macros.
std::string_view xmdf_trimmed(std::string_view text) {
  // Blanks alone are stripped, so a trailing tab, newline or NUL stops the trimming and is kept.
  // For "Depth  " (7 characters) the last non-blank is at index 4, and the view returned covers
  // the first 5 characters.
  std::size_t end = text.find_last_not_of(' ');
  // Empty or all-blank text gives npos, and the result is a default view of size 0 whose data() is
  // null. Otherwise the result points into the caller's characters and is valid only as long as
  // they are; it is not NUL-terminated at its new end.
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

namespace {
using sv = std::string_view;
// Short name for use inside the argument lists below. Every name, path, unit and guid must pass
// through it, otherwise a blank-padded text would name a different object than the same text
// without padding.
sv T(sv s) { return xmdf_trimmed(s); }
}  // namespace

// ---- Operations the model calls ----------------------------------------------
int XMDF_LIB_INIT(int& ierr) { return ierr = xfaLibraryStart(); }
int XMDF_LIB_CLOSE(int& ierr) { return ierr = xfaLibraryShutdown(); }
// The assignment is itself the returned expression, here and in the other wrappers, so the result
// and ierr cannot differ. The handle is filled by the library through the reference.
int XMDF_FILE_CREATE(sv path, hid_t& file, bool overwrite, int& ierr) {
  return ierr = xfaFileCreate(T(path), file, overwrite);
}
int XMDF_FILE_OPEN(sv path, hid_t& file, bool read_only, int& ierr) {
  return ierr = xfaFileOpen(T(path), file, read_only);
}
int XMDF_FILE_CLOSE(hid_t file, int& ierr) { return ierr = xfaFileClose(file); }
int XMDF_COORDS_GROUP_OPEN(hid_t file, hid_t& group, int& ierr) { return ierr = xfaCoordsGroupOpen(file, group); }
int XMDF_PROPS_GROUP_CREATE(hid_t group, hid_t& props, int& ierr) { return ierr = xfaPropsGroupCreate(group, props); }
int XMDF_PROP_WRITE_FLOAT(hid_t group, sv name, int count, std::span<const float> values, int level, int& ierr) {
  // This has to come before the library call, because values.data() hands over a pointer without
  // its length and the library cannot notice a short array. With count 5 and a span of 4 the
  // function leaves here and the library is not called.
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaPropWriteFloat(group, T(name), count, values.data(), level);
}
// Gives the count to size the array for XMDF_PROP_READ_INT, XMDF_PROP_READ_FLOAT or
// XMDF_PROP_READ_DOUBLE.
int XMDF_PROP_COUNT(hid_t group, sv name, int& count, int& ierr) { return ierr = xfaPropCount(group, T(name), count); }
int XMDF_PROP_READ_INT(hid_t group, sv name, int count, std::span<int> values, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaPropReadInt(group, T(name), count, values.data());
}
int XMDF_PROP_READ_FLOAT(hid_t group, sv name, int count, std::span<float> values, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaPropReadFloat(group, T(name), count, values.data());
}
int XMDF_GENERIC_GROUP_CREATE(hid_t parent, sv path, hid_t& group, int& ierr) {
  return ierr = xfaGenericGroupCreate(parent, T(path), group);
}
int XMDF_GROUP_OPEN(hid_t parent, sv path, hid_t& group, int& ierr) {
  return ierr = xfaGroupOpen(parent, T(path), group);
}
int XMDF_GROUP_CLOSE(hid_t group, int& ierr) { return ierr = xfaGroupClose(group); }
// The three texts are trimmed separately, so units given as blanks reach the library as an empty
// text rather than as blanks.
int XMDF_SCALAR_DSET_CREATE(hid_t parent, sv path, sv units, sv time_units, int level, hid_t& dset, int& ierr) {
  return ierr = xfaScalarDsetCreate(parent, T(path), T(units), T(time_units), level, dset);
}
int XMDF_VECTOR_DSET_CREATE(hid_t parent, sv path, sv units, sv time_units, int level, hid_t& dset, int& ierr) {
  return ierr = xfaVectorDsetCreate(parent, T(path), T(units), T(time_units), level, dset);
}
int XMDF_SCALAR_STEP_WRITE(hid_t dset, double time, int count, std::span<const float> values, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaScalarStepWrite(dset, time, count, values.data());
}
int XMDF_VECTOR_STEP_WRITE(hid_t dset, double time, int count, int components, std::span<const float> values,
                           int& ierr) {
  // For vectors the span must hold count x components floats, not count: 4 values of 2 components
  // need 8. Passing components to the check is what makes it cover the whole block.
  XFP_NEEDS(xfpFits(count, values.size(), components));
  return ierr = xfaVectorStepWrite(dset, time, count, components, values.data());
}
int XMDF_REFTIME_READ(hid_t dset, double& julian, int& ierr) { return ierr = xfaReftimeRead(dset, julian); }
int XMDF_REFTIME_WRITE(hid_t dset, double julian, int& ierr) { return ierr = xfaReftimeWrite(dset, julian); }
int XMDF_TIME_COUNT(hid_t dset, int& count, int& ierr) { return ierr = xfaTimeCount(dset, count); }
int XMDF_TIMES_READ(hid_t dset, int count, std::span<double> times, int& ierr) {
  // Only the room in the span is tested here. Whether count agrees with the number of stored times
  // is left to the library, so take it from XMDF_TIME_COUNT.
  XFP_NEEDS(xfpFits(count, times.size()));
  return ierr = xfaTimesRead(dset, count, times.data());
}
// The step number goes through unshifted, so the library counts steps as the caller does; do not
// subtract 1 here. A span longer than count is accepted, as only too little room is refused.
int XMDF_SCALAR_STEP_READ(hid_t dset, int step, int count, std::span<float> values, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaScalarStepRead(dset, step, count, values.data());
}
int XMDF_VECTOR_STEP_READ(hid_t dset, int step, int count, int components, std::span<float> values, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size(), components));
  return ierr = xfaVectorStepRead(dset, step, count, components, values.data());
}
int XMDF_LOCATION_WRITE(hid_t dset, int code, int& ierr) { return ierr = xfaDsetLocationWrite(dset, code); }
int XMDF_LOCATION_IJ_WRITE(hid_t dset, int i, int j, int& ierr) { return ierr = xfaDsetLocationIJWrite(dset, i, j); }
int XMDF_LOCAL_COORDS_WRITE(hid_t dset, int& ierr) { return ierr = xfaLocalCoordsWrite(dset); }
int XMDF_HORIZ_UNITS_READ(hid_t c, int& code, int& ierr) { return ierr = xfaHorizUnitsRead(c, code); }
int XMDF_VERT_DATUM_READ(hid_t c, int& code, int& ierr) { return ierr = xfaVertDatumRead(c, code); }
int XMDF_VERT_UNITS_READ(hid_t c, int& code, int& ierr) { return ierr = xfaVertUnitsRead(c, code); }
int XMDF_WKT_LENGTH(hid_t c, int& length, int& ierr) { return ierr = xfaWktLength(c, length); }
// The text is returned in a std::string, so the caller has no buffer to size and the length from
// XMDF_WKT_LENGTH is not needed as an argument.
int XMDF_WKT_READ(hid_t c, std::string& wkt, int& ierr) { return ierr = xfaWktRead(c, wkt); }
int XMDF_COORD_VERSION_READ(hid_t c, int& version, int& ierr) { return ierr = xfaCoordVersionRead(c, version); }
// The calendar fields are inputs and julian is the output; XMDF_JULIAN_TO_CAL does the reverse.
// The result is the kind of value that XMDF_REFTIME_WRITE takes.
int XMDF_CAL_TO_JULIAN(bool era_ad, int year, int month, int day, int hour, int minute, int second,
                       double& julian, int& ierr) {
  return ierr = xfaJulianFromCal(era_ad, year, month, day, hour, minute, second, julian);
}

// ---- Library, files and groups ------------------------------------------------
int XMDF_LIB_VERSION(float& version, int& ierr) { return ierr = xfaLibraryVersion(version); }
int XMDF_FILE_VERSION_READ(hid_t file, float& version, int& ierr) { return ierr = xfaFileVersionRead(file, version); }
int XMDF_OPEN_OBJECT_COUNT(hid_t file, int& count, int& ierr) {
  // Set first so that the caller finds 0, not an old value, if the library returns without storing
  // a count.
  count = 0;
  return ierr = xfaOpenObjectCount(file, count);
}
// Goes to an xfp helper rather than to an xfa routine, but the status is handed back in the same
// way. Handles the caller still holds for objects in this file should not be used after it.
int XMDF_FILE_CLOSE_ALL(hid_t file, int& ierr) { return ierr = xfpCloseAllObjects(file); }
int XMDF_MESH_GROUP_CREATE(hid_t parent, sv path, hid_t& group, int& ierr) {
  return ierr = xfaMeshGroupCreate(parent, T(path), group);
}
int XMDF_GRID_GROUP_CREATE(hid_t parent, sv path, hid_t& group, int& ierr) {
  return ierr = xfaGridGroupCreate(parent, T(path), group);
}
int XMDF_XSEC_GROUP_CREATE(hid_t parent, sv path, hid_t& group, int& ierr) {
  return ierr = xfaXsecGroupCreate(parent, T(path), group);
}
int XMDF_COORDS_GROUP_CREATE(hid_t file, hid_t& group, int& ierr) { return ierr = xfaCoordsGroupCreate(file, group); }
int XMDF_PROPS_GROUP_OPEN(hid_t group, hid_t& props, int& ierr) { return ierr = xfaPropGroupOpen(group, props); }
// The length query and the read below are independent calls: the path comes back in a std::string,
// so no length is passed on.
int XMDF_GROUP_PATH_LENGTH(hid_t object, int& length, int& ierr) { return ierr = xfaObjPathLength(object, length); }
int XMDF_GROUP_PATH_READ(hid_t object, std::string& path, int& ierr) { return ierr = xfaObjPathRead(object, path); }

// Each use defines two functions that are called in order. The count function fills count and
// width, and both are then passed unchanged to the paths function. No capacity check is needed,
// since the paths go into a vector instead of a caller-sized span.
#define XMDF_ENUMERATION(COUNT, PATHS, xCount, xPaths)                                      \
  int COUNT(hid_t location, int& count, int& width, int& ierr) {                          \
    return ierr = xCount(location, count, width);                                          \
  }                                                                                         \
  int PATHS(hid_t location, int count, int width, std::vector<std::string>& paths, int& ierr) { \
    return ierr = xPaths(location, count, width, paths);                                   \
  }
// The argument order matters: the two public names first, then the two library routines. All count
// routines share one signature, as do all path routines, so pairing the wrong ones would compile
// and list another kind of group.
XMDF_ENUMERATION(XMDF_MESH_GROUP_COUNT, XMDF_MESH_GROUP_PATHS, xfaMeshGroupCount, xfaMeshGroupPaths)
XMDF_ENUMERATION(XMDF_GRID_GROUP_COUNT, XMDF_GRID_GROUP_PATHS, xfaGridGroupCount, xfaGridGroupPaths)
XMDF_ENUMERATION(XMDF_XSEC_GROUP_COUNT, XMDF_XSEC_GROUP_PATHS, xfaXsecGroupCount, xfaXsecGroupPaths)
XMDF_ENUMERATION(XMDF_GEOMPATH_GROUP_COUNT, XMDF_GEOMPATH_GROUP_PATHS, xfaGeomPathGroupCount, xfaGeomPathGroupPaths)
XMDF_ENUMERATION(XMDF_SCALAR_DSET_COUNT, XMDF_SCALAR_DSET_PATHS, xfaScalarDsetCount, xfaScalarDsetPaths)
XMDF_ENUMERATION(XMDF_VECTOR_DSET_COUNT, XMDF_VECTOR_DSET_PATHS, xfaVectorDsetCount, xfaVectorDsetPaths)
XMDF_ENUMERATION(XMDF_MULTI_GROUP_COUNT, XMDF_MULTI_GROUP_PATHS, xfaMultiDsetCount, xfaMultiDsetPaths)
#undef XMDF_ENUMERATION

// ---- Properties and text datasets ---------------------------------------------
int XMDF_STRING_WRITE(hid_t group, sv name, sv value, int& ierr) {
  return ierr = xfpStrDsetWrite(group, T(name), T(value));
}
int XMDF_PROP_WRITE_INT(hid_t group, sv name, int count, std::span<const int> values, int level, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaPropWriteInt(group, T(name), count, values.data(), level);
}
int XMDF_PROP_WRITE_UINT(hid_t group, sv name, int count, std::span<const unsigned> values, int level, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaPropWriteUInt(group, T(name), count, values.data(), level);
}
int XMDF_PROP_WRITE_DOUBLE(hid_t group, sv name, int count, std::span<const double> values, int level, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaPropWriteDouble(group, T(name), count, values.data(), level);
}
int XMDF_PROP_EXISTS(hid_t group, sv name, bool& exists, int& ierr) {
  return ierr = xfaPropExists(group, T(name), exists);
}
// Supplies the count and size that XMDF_PROP_READ_STRING expects. That size includes one place
// beyond the longest text, so it must be passed on as it is, not reduced by 1.
int XMDF_PROP_STRING_SIZE(hid_t group, sv name, int& count, int& size, int& ierr) {
  return ierr = xfaPropStringInfo(group, T(name), count, size);
}
int XMDF_PROP_TYPE(hid_t group, sv name, int& code, int& ierr) { return ierr = xfaPropType(group, T(name), code); }
int XMDF_PROP_READ_STRING(hid_t group, sv name, int count, int size, std::vector<std::string>& values, int& ierr) {
  // There is no span to measure here, so the arguments themselves are tested. A zero or negative
  // count or size would give a meaningless buffer length in the next line; it is refused with the
  // same code as a short array, and values is left alone.
  if (count < 1 || size < 1) return ierr = XMDF_ERR_BUFFER;
  // One block of count slots of size characters each, plus a final zero byte. The cast comes
  // before the multiplication so that the product is formed in std::size_t and not in int. Three
  // texts of size 8 take 3 x 8 + 1 = 25 bytes.
  std::vector<char> buf(static_cast<std::size_t>(count) * size + 1, '\0');
  ierr = xfaPropReadString(group, T(name), count, size, buf.data());
  // The slots are turned into strings only after a successful read, so on failure the caller's
  // vector keeps its previous contents.
  if (ierr >= 0) values = xfpSlotTexts(buf.data(), count, size);
  return ierr;
}
int XMDF_PROP_READ_DOUBLE(hid_t group, sv name, int count, std::span<double> values, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaPropReadDouble(group, T(name), count, values.data());
}

// ---- Multi-dataset containers ---------------------------------------------------
int XMDF_MULTI_SETUP(sv file_path, sv container_path, sv dataset_path, sv guid, int mode, hid_t& file,
                     hid_t& group, int& ierr) {
  return ierr = xfaMultiDsetFileSetup(T(file_path), T(container_path), T(dataset_path), T(guid), mode, file, group);
}
int XMDF_MULTI_GROUP_CREATE(hid_t parent, sv path, sv guid, hid_t& group, int& ierr) {
  return ierr = xfaMultiDsetGroupCreate(parent, T(path), T(guid), group);
}
int XMDF_MULTI_GUID_READ(hid_t group, std::string& guid, int& ierr) { return ierr = xfaMultiDsetGuidRead(group, guid); }
int XMDF_MULTI_GROUP_OPEN(hid_t mesh_or_grid, hid_t& group, int& ierr) {
  return ierr = xfaDatasetsGroupOpen(mesh_or_grid, group);
}

// ---- Dataset groups and their attributes ------------------------------------------
int XMDF_SCALAR_DSET_CREATE_FILL(hid_t parent, sv path, sv units, sv time_units, int level, float fill,
                                 hid_t& dset, int& ierr) {
  // The library takes fill before level, while this interface takes level before fill. Keep the
  // swap: int and float convert to each other silently, so level -1 with fill -999.0 passed in the
  // public order would become fill -1.0 and level -999.
  return ierr = xfaScalarDsetCreateFill(parent, T(path), T(units), T(time_units), fill, level, dset);
}
int XMDF_DSET_VALUES_EXTEND(hid_t dset, int count, int& ierr) { return ierr = xfaDsetExtendColumns(dset, count); }
int XMDF_SCALAR_CHILD_OPEN(hid_t location, hid_t& group, int& ierr) {
  return ierr = xfaScalarDsetGroupOpen(location, group);
}
int XMDF_VECTOR_CHILD_OPEN(hid_t location, hid_t& group, int& ierr) {
  return ierr = xfaVectorDsetGroupOpen(location, group);
}
// This setter and the getter below call the same library routines as XMDF_REFTIME_WRITE and
// XMDF_REFTIME_READ, so the two pairs are interchangeable; a change to one pair should be made to
// the other.
int XMDF_REFTIME_SET(hid_t dset, double julian, int& ierr) { return ierr = xfaReftimeWrite(dset, julian); }
int XMDF_REFTIME_GET(hid_t dset, double& julian, int& ierr) { return ierr = xfaReftimeRead(dset, julian); }
int XMDF_REFTIME_EXISTS(hid_t dset, bool& exists, int& ierr) { return ierr = xfaReftimeExists(dset, exists); }
int XMDF_NUMTIMES_WRITE(hid_t dset, int count, int& ierr) { return ierr = xfaNumTimesWrite(dset, count); }
int XMDF_TIME_UNITS_READ(hid_t dset, std::string& units, int& ierr) { return ierr = xfaTimeUnitsRead(dset, units); }
int XMDF_LOCATION_IJK_WRITE(hid_t dset, int i, int j, int k, int& ierr) {
  return ierr = xfaDsetLocationIJKWrite(dset, i, j, k);
}
int XMDF_LOCATION_READ(hid_t dset, int& code, int& ierr) { return ierr = xfaDsetLocationRead(dset, code); }
int XMDF_LOCATION_IJ_READ(hid_t dset, int& i, int& j, int& ierr) { return ierr = xfaDsetLocationIJRead(dset, i, j); }
int XMDF_LOCATION_IJK_READ(hid_t dset, int& i, int& j, int& k, int& ierr) {
  return ierr = xfaDsetLocationIJKRead(dset, i, j, k);
}
int XMDF_LOCAL_COORDS_READ(hid_t dset, bool& local, int& ierr) { return ierr = xfaLocalCoordsRead(dset, local); }

// ---- Time-step writing --------------------------------------------------------------
int XMDF_SCALAR_STEP_WRITE_MINMAX(hid_t dset, double time, int count, std::span<const float> values, float min,
                                  float max, int& ierr) {
  // The minimum and maximum are taken from the caller and are not compared with the values here,
  // so they must describe the same count values.
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaScalarStepWriteMM(dset, time, count, values.data(), min, max);
}
int XMDF_VECTOR_STEP_WRITE_MINMAX(hid_t dset, double time, int count, int components,
                                  std::span<const float> values, float min, float max, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size(), components));
  return ierr = xfaVectorStepWriteMM(dset, time, count, components, values.data(), min, max);
}
// No values are passed, so there is nothing to check against a span. The step number returned must
// be kept, as the portion writes and XMDF_SCALAR_STEP_MINMAX_SET need it to find the step again.
int XMDF_SCALAR_STEP_RESERVE(hid_t dset, double time, int count, float min, float max, int& step, int& ierr) {
  return ierr = xfaScalarStepInit(dset, time, count, min, max, step);
}
int XMDF_VECTOR_STEP_RESERVE(hid_t dset, double time, int count, int components, float min, float max, int& step,
                             int& ierr) {
  return ierr = xfaVectorStepBegin(dset, time, count, components, min, max, step);
}
int XMDF_SCALAR_STEP_PORTION_WRITE(hid_t dset, int step, int count, int first, std::span<const float> values,
                                   int& ierr) {
  // Here count is the size of this portion, not of the whole step, and the pointer is not moved by
  // first. The span must therefore begin with the portion's own first value: for 100 values
  // starting at number 201, values[0] is value 201.
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaScalarStepPortionWrite(dset, step, count, first, values.data());
}
int XMDF_VECTOR_STEP_PORTION_WRITE(hid_t dset, int step, int count, int components, int first,
                                   int first_component, std::span<const float> values, int& ierr) {
  // The block is count x components floats, where components is the number in this portion,
  // beginning at first_component. Writing 50 values of 1 component needs 50 floats, even if the
  // dataset has 2 components.
  XFP_NEEDS(xfpFits(count, values.size(), components));
  return ierr = xfaVectorValuesWrite(dset, step, count, components, first, first_component, values.data());
}
// Replaces the bounds given when the step was reserved, for a caller that knows the real ones only
// after the last portion.
int XMDF_SCALAR_STEP_MINMAX_SET(hid_t dset, int step, float min, float max, int& ierr) {
  return ierr = xfaScalarStepMinMaxWrite(dset, step, min, max);
}
int XMDF_SCALAR_AT_INDICES_WRITE(hid_t dset, int step, int count, std::span<const int> value_numbers,
                                 std::span<const float> values, int& ierr) {
  // Both arrays are read up to count, so both must be long enough. They are matched by position:
  // numbers {3, 7} with values {0.5, 1.2} give 0.5 to value 3 and 1.2 to value 7.
  XFP_NEEDS(xfpFits(count, value_numbers.size()) && xfpFits(count, values.size()));
  return ierr = xfaScalarValuesAtIndicesWrite(dset, step, count, value_numbers.data(), values.data());
}
// Flags are written as bytes straight from the caller's array, with no conversion. The readers
// below use bool instead and need a temporary copy.
int XMDF_ACTIVE_WRITE(hid_t dset, int count, std::span<const unsigned char> flags, int& ierr) {
  XFP_NEEDS(xfpFits(count, flags.size()));
  return ierr = xfaActivityStepWrite(dset, count, flags.data());
}
// Step number for XMDF_ACTIVE_PORTION_WRITE, in the same way as for values, but no time or bounds
// are given.
int XMDF_ACTIVE_RESERVE(hid_t dset, int count, int& step, int& ierr) {
  return ierr = xfaActivityStepPrepare(dset, count, step);
}
int XMDF_ACTIVE_PORTION_WRITE(hid_t dset, int step, int count, int first, std::span<const unsigned char> flags,
                              int& ierr) {
  XFP_NEEDS(xfpFits(count, flags.size()));
  return ierr = xfaActivityValuesWrite(dset, step, count, first, flags.data());
}

// ---- Dataset reading --------------------------------------------------------------
int XMDF_VALUE_COUNT(hid_t dset, int& count, int& ierr) { return ierr = xfaValueCount(dset, count); }
int XMDF_ACTIVE_COUNT(hid_t dset, int& count, int& ierr) { return ierr = xfaActiveCount(dset, count); }
int XMDF_VECTOR_COMPONENTS(hid_t dset, int& count, int& ierr) { return ierr = xfaVectorComponentCount(dset, count); }
int XMDF_MINS_READ(hid_t dset, int count, std::span<float> values, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaMinsReadFloat(dset, count, values.data());
}
int XMDF_MAXS_READ(hid_t dset, int count, std::span<float> values, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaMaxsReadFloat(dset, count, values.data());
}
namespace {
// Activity flags come from the file as bytes; any nonzero byte is true.
int flags_out(int st, const std::vector<unsigned char>& bytes, std::span<bool> flags) {
  // On failure the caller's flags stay as they were. The loop runs over the byte buffer, so flags
  // must be at least that long, which both callers check beforehand; entries of a longer span
  // beyond it are not touched.
  if (st >= 0)
    for (std::size_t i = 0; i < bytes.size(); ++i) flags[i] = bytes[i] != 0;
  // The status passes through unchanged so that the callers can convert and report in one
  // expression.
  return st;
}
}  // namespace
int XMDF_ACTIVE_READ(hid_t dset, int step, int count, std::span<bool> flags, int& ierr) {
  XFP_NEEDS(xfpFits(count, flags.size()));
  // The library fills bytes, and a bool object must not be given a byte pattern other than its own
  // true and false, so the caller's array cannot be the target. A negative count is raised to 0
  // before the cast, because -1 as std::size_t would be an enormous length.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max(count, 0)));
  // The read is an argument of flags_out, so it is finished before the body of flags_out looks at
  // bytes, which is passed by reference and not copied beforehand.
  return ierr = flags_out(xfaActiveRead(dset, step, count, bytes.data()), bytes, flags);
}
int XMDF_ACTIVE_SERIES_READ(hid_t dset, int value, int first_step, int steps, std::span<bool> flags, int& ierr) {
  // A series follows one value through time, so the room needed depends on steps and not on the
  // number of values. Starting at step 5 with steps 3 gives three flags, for steps 5, 6 and 7.
  XFP_NEEDS(xfpFits(steps, flags.size()));
  std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max(steps, 0)));
  return ierr = flags_out(xfaActiveSeriesRead(dset, value, first_step, steps, bytes.data()), bytes, flags);
}
int XMDF_SCALAR_SERIES_READ(hid_t dset, int value, int first_step, int steps, std::span<float> values, int& ierr) {
  XFP_NEEDS(xfpFits(steps, values.size()));
  return ierr = xfaScalarValueSeriesRead(dset, value, first_step, steps, values.data());
}
int XMDF_VECTOR_SERIES_READ(hid_t dset, int value, int first_step, int steps, int components,
                            std::span<float> values, int& ierr) {
  // One vector is returned for each step, so 10 steps of 2 components need 20 floats.
  XFP_NEEDS(xfpFits(steps, values.size(), components));
  return ierr = xfaVectorValueSeriesRead(dset, value, first_step, steps, components, values.data());
}
int XMDF_SCALAR_AT_INDICES_READ(hid_t dset, int count, std::span<const int> value_numbers, int first_step,
                                int steps, std::span<float> values, int& ierr) {
  // The two spans have different sizes: one number for each value wanted, but count x steps
  // results, so 3 values over 4 steps need 12 floats. The product is formed in long long because
  // it can exceed int: 100000 x 50000 is 5000000000.
  XFP_NEEDS(xfpFits(count, value_numbers.size()) && xfpFits(static_cast<long long>(count) * steps, values.size()));
  return ierr = xfaScalarValuesAtIndicesRead(dset, count, value_numbers.data(), first_step, steps, values.data());
}

// ---- Coordinates ------------------------------------------------------------------
#define XMDF_COORD(NAME, type, call) \
  int NAME(hid_t c, type v, int& ierr) { return ierr = call(c, v); }
// The type argument decides the direction. With int& or double& the wrapper passes the caller's
// variable on to be filled; with plain int or double it passes a value to be written. Dropping the
// & from a read would no longer match the declaration in the header.
XMDF_COORD(XMDF_HORIZ_DATUM_READ, int&, xfaHorizDatumRead)
XMDF_COORD(XMDF_LATITUDE_READ, int&, xfaLatitudeCodeRead)
XMDF_COORD(XMDF_LONGITUDE_READ, int&, xfaLongitudeCodeRead)
XMDF_COORD(XMDF_UTM_ZONE_READ, int&, xfaUtmZoneRead)
XMDF_COORD(XMDF_SPC_ZONE_READ, int&, xfaSpcZoneRead)
XMDF_COORD(XMDF_HPGN_AREA_READ, int&, xfaHpgnAreaRead)
XMDF_COORD(XMDF_ELLIPSE_READ, int&, xfaEllipseRead)
XMDF_COORD(XMDF_LATITUDE_DBL_READ, double&, xfaLatitudeRead)
XMDF_COORD(XMDF_LONGITUDE_DBL_READ, double&, xfaLongitudeRead)
XMDF_COORD(XMDF_MAJOR_R_READ, double&, xfaMajorRRead)
XMDF_COORD(XMDF_MINOR_R_READ, double&, xfaMinorRRead)
XMDF_COORD(XMDF_HORIZ_DATUM_WRITE, int, xfaHorizDatumWrite)
XMDF_COORD(XMDF_HORIZ_UNITS_WRITE, int, xfaHorizUnitsWrite)
XMDF_COORD(XMDF_VERT_DATUM_WRITE, int, xfaVertDatumWrite)
XMDF_COORD(XMDF_VERT_UNITS_WRITE, int, xfaVertUnitsWrite)
XMDF_COORD(XMDF_LATITUDE_WRITE, int, xfaLatitudeCodeWrite)
XMDF_COORD(XMDF_LONGITUDE_WRITE, int, xfaLongitudeCodeWrite)
XMDF_COORD(XMDF_UTM_ZONE_WRITE, int, xfaUtmZoneWrite)
XMDF_COORD(XMDF_SPC_ZONE_WRITE, int, xfaSpcZoneWrite)
XMDF_COORD(XMDF_HPGN_AREA_WRITE, int, xfaHpgnAreaWrite)
XMDF_COORD(XMDF_ELLIPSE_WRITE, int, xfaEllipseWrite)
XMDF_COORD(XMDF_LATITUDE_DBL_WRITE, double, xfaLatitudeWrite)
XMDF_COORD(XMDF_LONGITUDE_DBL_WRITE, double, xfaLongitudeWrite)
XMDF_COORD(XMDF_MAJOR_R_WRITE, double, xfaMajorRWrite)
XMDF_COORD(XMDF_MINOR_R_WRITE, double, xfaMinorRWrite)
#undef XMDF_COORD

int XMDF_JULIAN_TO_CAL(bool& era_ad, int& year, int& month, int& day, int& hour, int& minute, int& second,
                       double julian, int& ierr) {
  // The seven calendar fields are outputs and julian, though last, is the input. The order follows
  // XMDF_CAL_TO_JULIAN, so the same variables can be listed in the same order in both calls.
  return ierr = xfaCalFromJulian(era_ad, year, month, day, hour, minute, second, julian);
}

}  // namespace vrx
