// XMDF object families that no model code writes: geometric paths (moving
// points), unstructured meshes, structured grids, cross-section sets and
// metadata records; with their model-side forms (XMDF_..., status returned
// and stored in ierr, as in xmdf/xmdf_interface.h).
//
// Readers bound what they write by the caller's array: pointer-and-count
// readers require the stored count to equal the count given; the cross-section
// readers fill std::vector outputs. Missing datasets are failures.
#pragma once

#include "xmdf/xmdf.h"

#include <climits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// ---- Geometric paths ("GEOMETRIC PATHS") -------------------------------------
// Positions of p paths with d <= 3 coordinates each, one step at a time;
// paths may be added at later steps (earlier positions read as the null value).
int xfaGeomPathGroupCreate(hid_t location, std::string_view path, std::string_view guid, int level, hid_t& group,
                           double null_value);
// One call carries the positions of one time step: paths times dims doubles behind locations, so 4
// paths in 2 dimensions need 8. The bare pointer carries no length, so a buffer that is too short
// cannot be detected here.
int xfaGeomPathStepWrite(hid_t group, int dims, double time, int paths, const double* locations);
// This is the value given when the group was created. Compare positions against it before using
// them, because a path added at a later step has it as its position for the earlier ones.
int xfaGeomPathNullRead(hid_t group, double& null_value);
// Paths can still be added by a later step write, so fetch the count again after writing instead
// of keeping an old one.
int xfaGeomPathCount(hid_t group, int& paths);
int xfaGeomPathTimeCount(hid_t group, int& times);
// The number of coordinates per path is a factor in the buffer sizes of the three position readers
// below, so read it before allocating for them.
int xfaGeomPathDimCount(hid_t group, int& dims);
// Take count from xfaGeomPathTimeCount. It has to equal the stored number: with 5 stored steps, a
// count of 3 is a failure and not a request for the first three.
int xfaGeomPathTimesRead(hid_t group, int count, double* times);
// Reads a run of neighbouring paths at a single step. values needs count times the dimension
// count: 5 paths in 2 dimensions fill 10 doubles.
int xfaGeomPathsAtStep(hid_t group, int step, int first_path, int count, double* values);
// The other direction through the same data: one path followed over a run of steps. Here count is
// a number of steps, so 6 steps in 3 dimensions fill 18 doubles.
int xfaGeomPathOverSteps(hid_t group, int path, int first_step, int count, double* values);
// For paths that are not neighbours: paths holds count indices, and the step range applies to each
// of them. values needs count times steps times the dimension count, so 2 paths over 4 steps in 3
// dimensions take 24 doubles.
int xfaGeomPathsListed(hid_t group, int count, const int* paths, int first_step, int steps, double* values);

// ---- Meshes ("MESH", with "Nodes" and "Elements") ------------------------------
int xfaMeshNumElemsWrite(hid_t mesh, int n);
// Stores a single type for the whole mesh, so no per-element array is needed. The next function is
// the alternative for a mesh of mixed elements.
int xfaMeshElemTypeWrite(hid_t mesh, int type);
int xfaMeshElemTypesWrite(hid_t mesh, int n, const int* types, int level);
// The ids form an n by maxnodes table, where maxnodes is the largest node count of an element in
// the mesh: 100 elements with at most 4 nodes need 400 ints, also where some elements have only 3.
int xfaMeshElemNodeIdsWrite(hid_t mesh, int n, int maxnodes, const int* ids, int level);
int xfaMeshNumNodesWrite(hid_t mesh, int n);
int xfaMeshNodesXWrite(hid_t mesh, int n, const double* x, int level);
// Unlike the X form, the Y and Z forms take no level.
int xfaMeshNodesYWrite(hid_t mesh, int n, const double* y);
int xfaMeshNodesZWrite(hid_t mesh, int n, const double* z);
// Read this before the element arrays: n sizes the buffers for the types and node ids and must be
// passed back to their readers unchanged.
int xfaMeshNumElemsRead(hid_t mesh, int& n);
// Decides which type reader applies: when same is true one value describes the mesh and
// xfaMeshElemTypeRead fetches it, otherwise xfaMeshElemTypesRead needs room for one int per
// element.
int xfaMeshElemTypesSameRead(hid_t mesh, bool& same);
int xfaMeshElemTypeRead(hid_t mesh, int& type);
int xfaMeshElemTypesRead(hid_t mesh, int n, int* types);
// Gives the second factor of the id table, needed to allocate n times maxnodes ints before
// xfaMeshElemNodeIdsRead.
int xfaMeshMaxNodesRead(hid_t mesh, int& maxnodes);
int xfaMeshElemNodeIdsRead(hid_t mesh, int n, int maxnodes, int* ids);
// The node count sizes the three coordinate buffers. It is independent of the element count, so
// the two must not be swapped when calling the readers.
int xfaMeshNumNodesRead(hid_t mesh, int& n);
int xfaMeshNodesXRead(hid_t mesh, int n, double* x);
int xfaMeshNodesYRead(hid_t mesh, int n, double* y);
int xfaMeshNodesZRead(hid_t mesh, int n, double* z);
// Property subgroups, opened or created when missing (both forms alike).
int xfaMeshPropGroupCreate(hid_t mesh, hid_t& group);
// Because a missing group is created, a successful open does not show that the mesh had
// properties, and the call can change the file. The caller receives the HDF5 identifier in group
// and has to close it, as an open identifier can keep the file open.
int xfaMeshPropGroupOpen(hid_t mesh, hid_t& group);
int xfaMeshNodePropGroupCreate(hid_t mesh, hid_t& group);
int xfaMeshNodePropGroupOpen(hid_t mesh, hid_t& group);
int xfaMeshElemPropGroupCreate(hid_t mesh, hid_t& group);
int xfaMeshElemPropGroupOpen(hid_t mesh, hid_t& group);

// ---- Grids ("GRID") ---------------------------------------------------------------
// Integer attributes: name in code, attribute, accepted range, status when outside.
#define XMDF_GRID_INT_ATTRS(X)                                               \
  X(Type, TYPE, "Gridtype", 0, 3, XMDF_ERR_GRID_VALUE)                      \
  X(NumDims, DIMS, "Numdimensions", 2, 3, XMDF_ERR_GRID_DIMS)               \
  X(ExtrudeType, EXTRUDE_TYPE, "Extrudetype", 0, 3, XMDF_ERR_GRID_VALUE)    \
  X(Orientation, ORIENTATION, "Orientation", 0, 1, XMDF_ERR_GRID_VALUE)     \
  X(CompOrigin, COMP_ORIGIN, "CompOrigin", INT_MIN, INT_MAX, 0)             \
  X(Direction, DIRECTION, "Direction", INT_MIN, INT_MAX, 0)                 \
  X(NumI, NUMI, "NumI", INT_MIN, INT_MAX, 0)                                \
  X(NumJ, NUMJ, "NumJ", INT_MIN, INT_MAX, 0)                                \
  X(NumK, NUMK, "NumK", INT_MIN, INT_MAX, 0)
// Three columns only, with no range or status: the attributes are doubles that the table does not
// restrict. Each row yields a write, a read and an exists function, so a new row needs all three
// defined.
#define XMDF_GRID_DOUBLE_ATTRS(X) \
  X(Bearing, BEARING, "Bearing")  \
  X(Dip, DIP, "Dip")              \
  X(Roll, ROLL, "Roll")
// Each row is a coordinate array along one grid direction. The functions take their own n, so the
// three arrays may differ in length.
#define XMDF_GRID_COORDS(X) \
  X(CoordsI, COORDSI, "CoordsI") \
  X(CoordsJ, COORDSJ, "CoordsJ") \
  X(CoordsK, COORDSK, "CoordsK")
// Takes the first two columns of a row by name and lets the variadic part swallow the attribute,
// range and status, which a declaration does not need. XMDF_DECLARE is a scratch name: it is
// undefined after each use because redefining a macro with a different body is an error.
#define XMDF_DECLARE(Name, NAME, ...)       \
  int xfaGrid##Name##Write(hid_t grid, int v); \
  int xfaGrid##Name##Read(hid_t grid, int& v);
// The row NumDims becomes xfaGridNumDimsWrite and xfaGridNumDimsRead. Its range 2 to 3 means that
// 4 is outside and maps to XMDF_ERR_GRID_DIMS. Rows spanning INT_MIN to INT_MAX admit any int, so
// their status 0 is only a filler.
XMDF_GRID_INT_ATTRS(XMDF_DECLARE)
#undef XMDF_DECLARE
#define XMDF_DECLARE(Name, NAME, attr)            \
  int xfaGrid##Name##Write(hid_t grid, double v); \
  int xfaGrid##Name##Read(hid_t grid, double& v); \
  int xfaGrid##Name##Exists(hid_t grid, bool& exists);
XMDF_GRID_DOUBLE_ATTRS(XMDF_DECLARE)
#undef XMDF_DECLARE
#define XMDF_DECLARE(Name, NAME, dset)                              \
  int xfaGrid##Name##Write(hid_t grid, int n, const double* values); \
  int xfaGrid##Name##Read(hid_t grid, int n, double* values);
XMDF_GRID_COORDS(XMDF_DECLARE)
#undef XMDF_DECLARE
int xfaGridOriginWrite(hid_t grid, double x, double y, double z);
int xfaGridOriginRead(hid_t grid, double& x, double& y, double& z);
// Presence comes back through exists, which leaves the return value free for the status. A caller
// can thus tell an absent origin from a failed query.
int xfaGridOriginExists(hid_t grid, bool& exists);
// Declared by hand, as is the direction form below, because the integer table generates only write
// and read functions, while the double table also generates exists ones.
int xfaGridCompOriginExists(hid_t grid, bool& exists);
int xfaGridDirectionExists(hid_t grid, bool& exists);
// layers and count are separate: the first is stored as the number of layers, the second is the
// length of values. Neither can be taken for the other.
int xfaGridExtrudeValsWrite(hid_t grid, int layers, int count, const double* values);
// This gives the layers, not the length of the value array, so it is not by itself the n that the
// next reader must match.
int xfaGridExtrudeLayersRead(hid_t grid, int& layers);
int xfaGridExtrudeValsRead(hid_t grid, int n, double* values);
int xfaGridPropGroupCreate(hid_t grid, hid_t& group);
// Group access for the grid as a whole; the cell and node forms below have their own groups. The
// identifier returned in group is the caller's to close.
int xfaGridPropGroupOpen(hid_t grid, hid_t& group);
int xfaGridCellPropGroupCreate(hid_t grid, hid_t& group);
int xfaGridCellPropGroupOpen(hid_t grid, hid_t& group);
int xfaGridNodePropGroupCreate(hid_t grid, hid_t& group);
int xfaGridNodePropGroupOpen(hid_t grid, hid_t& group);

// ---- Cross sections ("XSECS") ---------------------------------------------------------
// The container made by xfaXsecGroupCreate (xmdf.h) holds the subgroups
// "XSECS", "CrossSectionGeometry", "LineProperties", "PointProperties" and
// "Profiles". Numbered subgroups are the parent's name followed by the index
// counted from 0 ("CrossSectionGeometry0"; enumeration sets "Material Enums0"
// inside "LineProperties"); xfaXsecCountWrite and xfaXsecEnumSetCountWrite
// create them. Every dataset is written once.
int xfaXsecCountWrite(hid_t xsecs, int count, int level);
int xfaXsecCountRead(hid_t xsecs, int& count);
int xfaXsecEnumSetCountWrite(hid_t xsecs, int count, int level);
// Counts the enumeration sets, which bounds the set argument of the functions below: a result of 2
// allows the sets 0 and 1.
int xfaXsecEnumSetCountRead(hid_t xsecs, int& count);
int xfaXsecEnumCountWrite(hid_t xsecs, int set, int count, int level);
// Counts the entries inside one set, in contrast to xfaXsecEnumSetCountRead, which counts the
// sets.
int xfaXsecEnumCountRead(hid_t xsecs, int set, int& count);

// Items: name in code, in the model-side names, element type, parent group,
// prefix of the numbered child (nullptr for the parent itself), dataset.
#define XMDF_XSEC_NUMERIC(X)                                                                      \
  X(Ids, IDS, int, "XSECS", nullptr, "CS ID")                                                    \
  X(Stations, STATIONS, double, "XSECS", nullptr, "Station")                                     \
  X(Types, TYPES, int, "XSECS", nullptr, "Type")                                                 \
  X(PTypes, PTYPES, int, "XSECS", nullptr, "pType")                                              \
  X(Links, LINKS, int, "XSECS", nullptr, "CSDBlink")                                             \
  X(LinePropIds, LINEPROP_IDS, int, "LineProperties", nullptr, "Line Prop. ID")                  \
  X(LinePropCats, LINEPROP_CATS, int, "LineProperties", nullptr, "Line Prop. Category")          \
  X(LinePropDefaults, LINEPROP_DEFAULTS, double, "LineProperties", nullptr, "Line Prop. F-Default") \
  X(LinePropExcl, LINEPROP_EXCL, int, "LineProperties", nullptr, "Line Prop. Exclusive")         \
  X(PointPropIds, POINTPROP_IDS, int, "PointProperties", nullptr, "Point Prop. ID")              \
  X(PointPropExcl, POINTPROP_EXCL, int, "PointProperties", nullptr, "Point Prop. Exclusive")
// Rows here add an index to the path. GeomX with index 2 lies at
// "CrossSectionGeometry/CrossSectionGeometry2/Geometry X", and EnumIds with set 0 at
// "LineProperties/Material Enums0/Line Prop. ID". The child groups come from the two count
// writers, so call those first. "Line Prop. ID" also names the dataset of LinePropIds; only the
// child group keeps them apart.
#define XMDF_XSEC_NUMBERED(X)                                                                         \
  X(GeomX, GEOM_X, double, "CrossSectionGeometry", "CrossSectionGeometry", "Geometry X")             \
  X(GeomY, GEOM_Y, double, "CrossSectionGeometry", "CrossSectionGeometry", "Geometry Y")             \
  X(GeomD, GEOM_D, double, "CrossSectionGeometry", "CrossSectionGeometry", "Geometry D")             \
  X(GeomZ, GEOM_Z, double, "CrossSectionGeometry", "CrossSectionGeometry", "Geometry Z")             \
  X(LineFrom, LINE_FROM, double, "LineProperties", "LineProperties", "Line Prop. From")              \
  X(LineTo, LINE_TO, double, "LineProperties", "LineProperties", "Line Prop. To")                    \
  X(LineType, LINE_TYPE, int, "LineProperties", "LineProperties", "Line Prop. Type")                 \
  X(LineIValue, LINE_IVALUE, int, "LineProperties", "LineProperties", "Line Prop. I-Value")          \
  X(LineFValue, LINE_FVALUE, double, "LineProperties", "LineProperties", "Line Prop. F-Value")       \
  X(PointMeasure, POINT_MEASURE, double, "PointProperties", "PointProperties", "Point Prop. Measure") \
  X(PointType, POINT_TYPE, int, "PointProperties", "PointProperties", "Point Prop. Type")            \
  X(EnumIds, ENUM_IDS, int, "LineProperties", "Material Enums", "Line Prop. ID")                      \
  X(EnumValues, ENUM_VALUES, int, "LineProperties", "Material Enums", "Line Prop. Enum")
// Text rows have no element type column, so the parent group stands third here and not fourth. A
// macro written for the numeric tables would take the group name for a type.
#define XMDF_XSEC_TEXT(X)                                                                      \
  X(Names, NAMES, "XSECS", nullptr, "CS Name")                                                \
  X(Reaches, REACHES, "XSECS", nullptr, "Reach Name")                                         \
  X(TopoIds, TOPO_IDS, "XSECS", nullptr, "Topo ID")                                           \
  X(Notes, NOTES, "XSECS", nullptr, "Note")                                                   \
  X(LinePropNames, LINEPROP_NAMES, "LineProperties", nullptr, "Line Prop. Name")              \
  X(LinePropDescs, LINEPROP_DESCS, "LineProperties", nullptr, "Line Prop. Description")       \
  X(PointPropNames, POINTPROP_NAMES, "PointProperties", nullptr, "Point Prop. Name")          \
  X(PointPropDescs, POINTPROP_DESCS, "PointProperties", nullptr, "Point Prop. Desc")          \
  X(TopoNames, TOPO_NAMES, "Profiles", nullptr, "Topo Name")                                  \
  X(TopoDescs, TOPO_DESCS, "Profiles", nullptr, "Topo Desc")
// A single row, kept as a table so that the same expansion pattern serves it. Its dataset name is
// shared with LinePropNames, which lies directly in "LineProperties", whereas this one lies in a
// numbered set.
#define XMDF_XSEC_NUMBERED_TEXT(X) X(EnumNames, ENUM_NAMES, "LineProperties", "Material Enums", "Line Prop. Name")

// T is named because it shapes the signature; parent, prefix and dataset fall into the variadic
// part and are dropped. The row Ids gives a writer taking std::span<const int> and a reader
// filling std::vector<int>.
#define XMDF_DECLARE(Name, NAME, T, ...)                                              \
  int xfaXsec##Name##Write(hid_t xsecs, std::span<const T> values, int level);        \
  int xfaXsec##Name##Read(hid_t xsecs, std::vector<T>& values);
// The table looks up XMDF_DECLARE at this point, so the definition in force here decides what is
// generated. Moving the expansion past the #undef would break it.
XMDF_XSEC_NUMERIC(XMDF_DECLARE)
#undef XMDF_DECLARE
#define XMDF_DECLARE(Name, NAME, T, ...)                                                \
  int xfaXsec##Name##Write(hid_t xsecs, int index, std::span<const T> values, int level); \
  int xfaXsec##Name##Read(hid_t xsecs, int index, std::vector<T>& values);
XMDF_XSEC_NUMBERED(XMDF_DECLARE)
#undef XMDF_DECLARE
// Texts are stored in slots of (longest + 1) bytes; Size gives count and slot size.
#define XMDF_DECLARE(Name, NAME, ...)                                                  \
  int xfaXsec##Name##Write(hid_t xsecs, std::span<const std::string> texts);           \
  int xfaXsec##Name##Read(hid_t xsecs, std::vector<std::string>& texts);               \
  int xfaXsec##Name##Size(hid_t xsecs, int& count, int& size);
XMDF_XSEC_TEXT(XMDF_DECLARE)
#undef XMDF_DECLARE
#define XMDF_DECLARE(Name, NAME, ...)                                                  \
  int xfaXsec##Name##Write(hid_t xsecs, int set, std::span<const std::string> texts);  \
  int xfaXsec##Name##Read(hid_t xsecs, int set, std::vector<std::string>& texts);      \
  int xfaXsec##Name##Size(hid_t xsecs, int set, int& count, int& size);
XMDF_XSEC_NUMBERED_TEXT(XMDF_DECLARE)
#undef XMDF_DECLARE

// ---- Metadata records ("Metadata") -------------------------------------------------------
// Render the record as one tagged text; the status is that of opening the
// group ("Metadata" below location, or "Profile"/"Source"/"Spatial" below a
// metadata group). Generated values are the text array "Generated Values"
// of "Source", rendered as <generatedvalue> elements.
int xfaMetadataText(hid_t location, std::string& text);
// Expects the opened metadata group, not the location that xfaMetadataText takes. Given the
// location, it would look for "Profile" one level too high.
int xfaMetadataProfileText(hid_t metadata, std::string& text);
int xfaMetadataSourceText(hid_t metadata, std::string& text);
int xfaMetadataSpatialText(hid_t metadata, std::string& text);

// ---- Model-side forms ------------------------------------------------------------------
int XMDF_GEOMPATH_GROUP_CREATE(hid_t parent, std::string_view path, std::string_view guid, int level,
                               hid_t& group, double null_value, int& ierr);
// locations replaces the bare pointer with a span, but dims and paths still give its shape: the
// step needs dims times paths values.
int XMDF_GEOMPATH_STEP_WRITE(hid_t group, int dims, double time, int paths, std::span<const double> locations,
                             int& ierr);
int XMDF_GEOMPATH_NULL_READ(hid_t group, double& null_value, int& ierr);
int XMDF_GEOMPATH_COUNT(hid_t group, int& paths, int& ierr);
int XMDF_GEOMPATH_TIME_COUNT(hid_t group, int& times, int& ierr);
int XMDF_GEOMPATH_DIMS(hid_t group, int& dims, int& ierr);
int XMDF_GEOMPATH_TIMES_READ(hid_t group, int count, std::span<double> times, int& ierr);
// Model-side form of xfaGeomPathsAtStep; count is in paths, so the span must hold count times the
// dimension count.
int XMDF_GEOMPATH_LOCS_AT_TIME(hid_t group, int step, int first_path, int count, std::span<double> values,
                               int& ierr);
// Here count is in steps, although the argument list has the same types as the form above.
// Swapping the two calls compiles and reads different data.
int XMDF_GEOMPATH_LOCS_OF_PATH(hid_t group, int path, int first_step, int count, std::span<double> values,
                               int& ierr);
// The span must hold count times steps times the dimension count, and paths must supply count
// indices.
int XMDF_GEOMPATH_LOCS_SELECT(hid_t group, int count, std::span<const int> paths, int first_step, int steps,
                              std::span<double> values, int& ierr);

int XMDF_MESH_ELEM_COUNT_WRITE(hid_t mesh, int n, int& ierr);
int XMDF_MESH_NODE_COUNT_WRITE(hid_t mesh, int n, int& ierr);
int XMDF_MESH_ELEM_TYPE_WRITE(hid_t mesh, int type, int& ierr);
int XMDF_MESH_ELEM_TYPES_WRITE(hid_t mesh, int n, std::span<const int> types, int level, int& ierr);
// ids must hold n times maxnodes values; the span's size does not replace the two factors, which
// describe the table's shape.
int XMDF_MESH_ELEM_NODES_WRITE(hid_t mesh, int n, int maxnodes, std::span<const int> ids, int level, int& ierr);
int XMDF_MESH_NODE_X_WRITE(hid_t mesh, int n, std::span<const double> x, int level, int& ierr);
int XMDF_MESH_NODE_Y_WRITE(hid_t mesh, int n, std::span<const double> y, int& ierr);
int XMDF_MESH_NODE_Z_WRITE(hid_t mesh, int n, std::span<const double> z, int& ierr);
int XMDF_MESH_ELEM_COUNT_READ(hid_t mesh, int& n, int& ierr);
int XMDF_MESH_NODE_COUNT_READ(hid_t mesh, int& n, int& ierr);
// Corresponds to xfaMeshElemTypesSameRead: single being true selects XMDF_MESH_ELEM_TYPE_READ,
// false the array form after it.
int XMDF_MESH_ELEM_TYPE_SINGLE(hid_t mesh, bool& single, int& ierr);
int XMDF_MESH_ELEM_TYPE_READ(hid_t mesh, int& type, int& ierr);
int XMDF_MESH_ELEM_TYPES_READ(hid_t mesh, int n, std::span<int> types, int& ierr);
// Call before XMDF_MESH_ELEM_NODES_READ, whose span is sized by this value times the element
// count.
int XMDF_MESH_ELEM_NODES_MAX(hid_t mesh, int& maxnodes, int& ierr);
int XMDF_MESH_ELEM_NODES_READ(hid_t mesh, int n, int maxnodes, std::span<int> ids, int& ierr);
int XMDF_MESH_NODE_X_READ(hid_t mesh, int n, std::span<double> x, int& ierr);
int XMDF_MESH_NODE_Y_READ(hid_t mesh, int n, std::span<double> y, int& ierr);
int XMDF_MESH_NODE_Z_READ(hid_t mesh, int n, std::span<double> z, int& ierr);
int XMDF_MESH_PROPS_CREATE(hid_t mesh, hid_t& group, int& ierr);
int XMDF_MESH_PROPS_OPEN(hid_t mesh, hid_t& group, int& ierr);
int XMDF_MESH_NODE_PROPS_CREATE(hid_t mesh, hid_t& group, int& ierr);
int XMDF_MESH_NODE_PROPS_OPEN(hid_t mesh, hid_t& group, int& ierr);
int XMDF_MESH_ELEM_PROPS_CREATE(hid_t mesh, hid_t& group, int& ierr);
int XMDF_MESH_ELEM_PROPS_OPEN(hid_t mesh, hid_t& group, int& ierr);

// Uses the second column, since model-side names differ from those in code: NumDims gives
// XMDF_GRID_DIMS_WRITE, not XMDF_GRID_NUMDIMS_WRITE. Changing a name in that column renames the
// function for its callers.
#define XMDF_DECLARE(Name, NAME, ...)                       \
  int XMDF_GRID_##NAME##_WRITE(hid_t grid, int v, int& ierr); \
  int XMDF_GRID_##NAME##_READ(hid_t grid, int& v, int& ierr);
// The same table as for the xfa forms feeds this expansion, so a new integer row declares both
// sets at once and needs definitions for both.
XMDF_GRID_INT_ATTRS(XMDF_DECLARE)
#undef XMDF_DECLARE
#define XMDF_DECLARE(Name, NAME, attr)                           \
  int XMDF_GRID_##NAME##_WRITE(hid_t grid, double v, int& ierr); \
  int XMDF_GRID_##NAME##_READ(hid_t grid, double& v, int& ierr); \
  int XMDF_GRID_##NAME##_EXISTS(hid_t grid, bool& exists, int& ierr);
XMDF_GRID_DOUBLE_ATTRS(XMDF_DECLARE)
#undef XMDF_DECLARE
#define XMDF_DECLARE(Name, NAME, dset)                                                     \
  int XMDF_GRID_##NAME##_WRITE(hid_t grid, int n, std::span<const double> values, int& ierr); \
  int XMDF_GRID_##NAME##_READ(hid_t grid, int n, std::span<double> values, int& ierr);
XMDF_GRID_COORDS(XMDF_DECLARE)
#undef XMDF_DECLARE
int XMDF_GRID_ORIGIN_WRITE(hid_t grid, double x, double y, double z, int& ierr);
int XMDF_GRID_ORIGIN_READ(hid_t grid, double& x, double& y, double& z, int& ierr);
int XMDF_GRID_ORIGIN_EXISTS(hid_t grid, bool& exists, int& ierr);
// As on the xfa side, these two integer attributes need their own exists declarations, as the
// integer expansion makes none.
int XMDF_GRID_COMP_ORIGIN_EXISTS(hid_t grid, bool& exists, int& ierr);
int XMDF_GRID_DIRECTION_EXISTS(hid_t grid, bool& exists, int& ierr);
int XMDF_GRID_EXTRUDE_WRITE(hid_t grid, int layers, int count, std::span<const double> values, int& ierr);
int XMDF_GRID_EXTRUDE_LAYERS_READ(hid_t grid, int& layers, int& ierr);
// n is the number of values to read, not the number of layers from the call above.
int XMDF_GRID_EXTRUDE_VALUES_READ(hid_t grid, int n, std::span<double> values, int& ierr);
int XMDF_GRID_PROPS_CREATE(hid_t grid, hid_t& group, int& ierr);
int XMDF_GRID_PROPS_OPEN(hid_t grid, hid_t& group, int& ierr);
int XMDF_GRID_CELL_PROPS_CREATE(hid_t grid, hid_t& group, int& ierr);
int XMDF_GRID_CELL_PROPS_OPEN(hid_t grid, hid_t& group, int& ierr);
int XMDF_GRID_NODE_PROPS_CREATE(hid_t grid, hid_t& group, int& ierr);
int XMDF_GRID_NODE_PROPS_OPEN(hid_t grid, hid_t& group, int& ierr);

// Comes before writes to the numbered geometry, line and point items, whose child groups it
// creates. A count of 3 gives the indices 0 to 2.
int XMDF_XSEC_COUNT_WRITE(hid_t xsecs, int count, int level, int& ierr);
int XMDF_XSEC_COUNT_READ(hid_t xsecs, int& count, int& ierr);
int XMDF_XSEC_ENUMSET_COUNT_WRITE(hid_t xsecs, int count, int level, int& ierr);
int XMDF_XSEC_ENUMSET_COUNT_READ(hid_t xsecs, int& count, int& ierr);
// ENUM_COUNT concerns the entries of one set, ENUMSET_COUNT the number of sets. The sets must
// exist before their entry counts are written.
int XMDF_XSEC_ENUM_COUNT_WRITE(hid_t xsecs, int set, int count, int level, int& ierr);
int XMDF_XSEC_ENUM_COUNT_READ(hid_t xsecs, int set, int& count, int& ierr);
// Numeric writers take a level, the text writers further down do not. Readers take a vector by
// reference and no count, so the caller need not ask for a length first.
#define XMDF_DECLARE(Name, NAME, T, ...)                                                  \
  int XMDF_XSEC_##NAME##_WRITE(hid_t xsecs, std::span<const T> values, int level, int& ierr); \
  int XMDF_XSEC_##NAME##_READ(hid_t xsecs, std::vector<T>& values, int& ierr);
// The row LinePropIds becomes XMDF_XSEC_LINEPROP_IDS_WRITE and XMDF_XSEC_LINEPROP_IDS_READ, both
// for int.
XMDF_XSEC_NUMERIC(XMDF_DECLARE)
#undef XMDF_DECLARE
#define XMDF_DECLARE(Name, NAME, T, ...)                                                             \
  int XMDF_XSEC_##NAME##_WRITE(hid_t xsecs, int index, std::span<const T> values, int level, int& ierr); \
  int XMDF_XSEC_##NAME##_READ(hid_t xsecs, int index, std::vector<T>& values, int& ierr);
XMDF_XSEC_NUMBERED(XMDF_DECLARE)
#undef XMDF_DECLARE
#define XMDF_DECLARE(Name, NAME, ...)                                                  \
  int XMDF_XSEC_##NAME##_WRITE(hid_t xsecs, std::span<const std::string> texts, int& ierr); \
  int XMDF_XSEC_##NAME##_READ(hid_t xsecs, std::vector<std::string>& texts, int& ierr);    \
  int XMDF_XSEC_##NAME##_SIZE(hid_t xsecs, int& count, int& size, int& ierr);
XMDF_XSEC_TEXT(XMDF_DECLARE)
#undef XMDF_DECLARE
#define XMDF_DECLARE(Name, NAME, ...)                                                            \
  int XMDF_XSEC_##NAME##_WRITE(hid_t xsecs, int set, std::span<const std::string> texts, int& ierr); \
  int XMDF_XSEC_##NAME##_READ(hid_t xsecs, int set, std::vector<std::string>& texts, int& ierr);    \
  int XMDF_XSEC_##NAME##_SIZE(hid_t xsecs, int set, int& count, int& size, int& ierr);
XMDF_XSEC_NUMBERED_TEXT(XMDF_DECLARE)
#undef XMDF_DECLARE

}  // namespace vrx
