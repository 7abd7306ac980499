// Model-side forms of the geometric-path, mesh, grid and cross-section
// operations: trimmed text, caller capacities checked, status returned and
// stored in ierr. The grid and cross-section forms are generated from the
// item tables of xmdf_families.h.
#include "xmdf/xmdf_families.h"
#include "xmdf/xmdf_interface.h"
#include "xmdf/xmdf_private.h"

namespace vrx {

// ---- Geometric paths -------------------------------------------------------------
int XMDF_GEOMPATH_GROUP_CREATE(hid_t parent, std::string_view path, std::string_view guid, int level,
                               hid_t& group, double null_value, int& ierr) {
  // The worker sets group to -1 before it looks at level, so a refused level leaves no valid
  // handle here. Both texts are trimmed because padding would otherwise become part of the group
  // name and of the stored Guid.
  return ierr = xfaGeomPathGroupCreate(parent, xmdf_trimmed(path), xmdf_trimmed(guid), level, group, null_value);
}
// The first step fixes dims for the group, and each later step must pass the same value. The
// number of paths may stay the same or grow from step to step, but not shrink.
int XMDF_GEOMPATH_STEP_WRITE(hid_t group, int dims, double time, int paths, std::span<const double> locations,
                             int& ierr) {
  // The worker gets a bare pointer and reads paths * dims doubles from it, so the capacity is
  // checked while the span still carries its length. With 5 paths in 3 dimensions, 15 values are
  // needed, the coordinates of one path lying side by side.
  XFP_NEEDS(xfpFits(paths, locations.size(), dims));
  return ierr = xfaGeomPathStepWrite(group, dims, time, paths, locations.data());
}
// This is the value given at group creation. It also fills positions that were never written, so
// compare against it to recognise a path that did not exist yet at a step.
int XMDF_GEOMPATH_NULL_READ(hid_t group, double& v, int& ierr) { return ierr = xfaGeomPathNullRead(group, v); }
// The count is the current width of the stored positions, so it covers the largest set written so
// far. Before the first step there are no positions, and the call returns an error instead of a
// count of zero.
int XMDF_GEOMPATH_COUNT(hid_t group, int& n, int& ierr) { return ierr = xfaGeomPathCount(group, n); }
// This is the length of the stored time list and gives the count to size times for
// XMDF_GEOMPATH_TIMES_READ. Like the path count, it fails on a group without steps.
int XMDF_GEOMPATH_TIME_COUNT(hid_t group, int& n, int& ierr) { return ierr = xfaGeomPathTimeCount(group, n); }
int XMDF_GEOMPATH_DIMS(hid_t group, int& n, int& ierr) { return ierr = xfaGeomPathDimCount(group, n); }
int XMDF_GEOMPATH_TIMES_READ(hid_t group, int count, std::span<double> times, int& ierr) {
  XFP_NEEDS(xfpFits(count, times.size()));
  return ierr = xfaGeomPathTimesRead(group, count, times.data());
}
namespace {
// Positions hold d coordinates each; the capacity check needs d first.
int dims_of(hid_t group) {
  // If the dimension can't be read, 3 is assumed. That is the largest dimension a step may be
  // written with, so the capacity check errs on the strict side, and a read that passes it still
  // meets the failed query in the worker and returns an error.
  int d = 0;
  return xfaGeomPathDimCount(group, d) < 0 ? 3 : d;
}
}  // namespace
int XMDF_GEOMPATH_LOCS_AT_TIME(hid_t group, int step, int first_path, int count, std::span<double> values,
                               int& ierr) {
  // Here count is a number of paths at one step. Reading 4 paths in 2 dimensions needs room for 8
  // doubles. Both step and first_path are counted from 1.
  XFP_NEEDS(xfpFits(count, values.size(), dims_of(group)));
  return ierr = xfaGeomPathsAtStep(group, step, first_path, count, values.data());
}
int XMDF_GEOMPATH_LOCS_OF_PATH(hid_t group, int path, int first_step, int count, std::span<double> values,
                               int& ierr) {
  // Here count is a number of steps for one path, so 10 steps in 3 dimensions need room for 30
  // doubles. Swapping path and first_step would still compile, as both are plain ints counted from
  // 1.
  XFP_NEEDS(xfpFits(count, values.size(), dims_of(group)));
  return ierr = xfaGeomPathOverSteps(group, path, first_step, count, values.data());
}
int XMDF_GEOMPATH_LOCS_SELECT(hid_t group, int count, std::span<const int> paths, int first_step, int steps,
                              std::span<double> values, int& ierr) {
  // Two capacities matter: the list must hold count path numbers, and values must hold one
  // position per listed path and step. The product is widened before multiplying, since 50000
  // paths times 50000 steps gives 2500000000, which overflows a 32-bit int. Two paths over 5 steps
  // in 3 dimensions need 30 doubles.
  XFP_NEEDS(xfpFits(count, paths.size()) &&
            xfpFits(static_cast<long long>(count) * steps, values.size(), dims_of(group)));
  return ierr = xfaGeomPathsListed(group, count, paths.data(), first_step, steps, values.data());
}

// ---- Meshes -------------------------------------------------------------------------
int XMDF_MESH_ELEM_COUNT_WRITE(hid_t mesh, int n, int& ierr) { return ierr = xfaMeshNumElemsWrite(mesh, n); }
// This count is passed separately from the n of the coordinate writers below, and nothing in this
// layer compares the two, so the caller has to keep them equal.
int XMDF_MESH_NODE_COUNT_WRITE(hid_t mesh, int n, int& ierr) { return ierr = xfaMeshNumNodesWrite(mesh, n); }
int XMDF_MESH_ELEM_TYPE_WRITE(hid_t mesh, int type, int& ierr) { return ierr = xfaMeshElemTypeWrite(mesh, type); }
// This form takes one type per element, while the form above takes a single type and no count.
int XMDF_MESH_ELEM_TYPES_WRITE(hid_t mesh, int n, std::span<const int> types, int level, int& ierr) {
  XFP_NEEDS(xfpFits(n, types.size()));
  return ierr = xfaMeshElemTypesWrite(mesh, n, types.data(), level);
}
int XMDF_MESH_ELEM_NODES_WRITE(hid_t mesh, int n, int maxnodes, std::span<const int> ids, int level, int& ierr) {
  // The ids form a block of n rows with maxnodes entries each, so elements with fewer nodes still
  // take a full row. For 100 elements and a maximum of 8 nodes, the span must hold 800 ids.
  XFP_NEEDS(xfpFits(n, ids.size(), maxnodes));
  return ierr = xfaMeshElemNodeIdsWrite(mesh, n, maxnodes, ids.data(), level);
}
// Only the X form takes a level; the Y and Z forms have no such argument to pass on.
int XMDF_MESH_NODE_X_WRITE(hid_t mesh, int n, std::span<const double> x, int level, int& ierr) {
  XFP_NEEDS(xfpFits(n, x.size()));
  return ierr = xfaMeshNodesXWrite(mesh, n, x.data(), level);
}
int XMDF_MESH_NODE_Y_WRITE(hid_t mesh, int n, std::span<const double> y, int& ierr) {
  XFP_NEEDS(xfpFits(n, y.size()));
  return ierr = xfaMeshNodesYWrite(mesh, n, y.data());
}
int XMDF_MESH_NODE_Z_WRITE(hid_t mesh, int n, std::span<const double> z, int& ierr) {
  XFP_NEEDS(xfpFits(n, z.size()));
  return ierr = xfaMeshNodesZWrite(mesh, n, z.data());
}
int XMDF_MESH_ELEM_COUNT_READ(hid_t mesh, int& n, int& ierr) { return ierr = xfaMeshNumElemsRead(mesh, n); }
int XMDF_MESH_NODE_COUNT_READ(hid_t mesh, int& n, int& ierr) { return ierr = xfaMeshNumNodesRead(mesh, n); }
// The answer goes into single, while the return value is the status, as in the other forms.
// Testing the return value as if it were the answer would mistake success for true.
int XMDF_MESH_ELEM_TYPE_SINGLE(hid_t mesh, bool& single, int& ierr) {
  return ierr = xfaMeshElemTypesSameRead(mesh, single);
}
int XMDF_MESH_ELEM_TYPE_READ(hid_t mesh, int& type, int& ierr) { return ierr = xfaMeshElemTypeRead(mesh, type); }
// Size types from the element count before calling. The span's own length is used only for the
// check; n alone tells the worker how many entries to read.
int XMDF_MESH_ELEM_TYPES_READ(hid_t mesh, int n, std::span<int> types, int& ierr) {
  XFP_NEEDS(xfpFits(n, types.size()));
  return ierr = xfaMeshElemTypesRead(mesh, n, types.data());
}
// Call this and the element count query before XMDF_MESH_ELEM_NODES_READ, because their product is
// the room that ids needs: 100 elements with a maximum of 4 make 400 entries.
int XMDF_MESH_ELEM_NODES_MAX(hid_t mesh, int& maxnodes, int& ierr) { return ierr = xfaMeshMaxNodesRead(mesh, maxnodes); }
int XMDF_MESH_ELEM_NODES_READ(hid_t mesh, int n, int maxnodes, std::span<int> ids, int& ierr) {
  XFP_NEEDS(xfpFits(n, ids.size(), maxnodes));
  return ierr = xfaMeshElemNodeIdsRead(mesh, n, maxnodes, ids.data());
}
int XMDF_MESH_NODE_X_READ(hid_t mesh, int n, std::span<double> x, int& ierr) {
  XFP_NEEDS(xfpFits(n, x.size()));
  return ierr = xfaMeshNodesXRead(mesh, n, x.data());
}
int XMDF_MESH_NODE_Y_READ(hid_t mesh, int n, std::span<double> y, int& ierr) {
  XFP_NEEDS(xfpFits(n, y.size()));
  return ierr = xfaMeshNodesYRead(mesh, n, y.data());
}
int XMDF_MESH_NODE_Z_READ(hid_t mesh, int n, std::span<double> z, int& ierr) {
  XFP_NEEDS(xfpFits(n, z.size()));
  return ierr = xfaMeshNodesZRead(mesh, n, z.data());
}
// The handle comes back through g and is not closed in this layer, so it stays with the caller.
// The same holds for the other property group forms of meshes and grids.
int XMDF_MESH_PROPS_CREATE(hid_t mesh, hid_t& g, int& ierr) { return ierr = xfaMeshPropGroupCreate(mesh, g); }
int XMDF_MESH_PROPS_OPEN(hid_t mesh, hid_t& g, int& ierr) { return ierr = xfaMeshPropGroupOpen(mesh, g); }
int XMDF_MESH_NODE_PROPS_CREATE(hid_t mesh, hid_t& g, int& ierr) { return ierr = xfaMeshNodePropGroupCreate(mesh, g); }
int XMDF_MESH_NODE_PROPS_OPEN(hid_t mesh, hid_t& g, int& ierr) { return ierr = xfaMeshNodePropGroupOpen(mesh, g); }
int XMDF_MESH_ELEM_PROPS_CREATE(hid_t mesh, hid_t& g, int& ierr) { return ierr = xfaMeshElemPropGroupCreate(mesh, g); }
int XMDF_MESH_ELEM_PROPS_OPEN(hid_t mesh, hid_t& g, int& ierr) { return ierr = xfaMeshElemPropGroupOpen(mesh, g); }

// ---- Grids ----------------------------------------------------------------------------
#define XMDF_DEFINE(Name, NAME, ...)                                                                    \
  int XMDF_GRID_##NAME##_WRITE(hid_t grid, int v, int& ierr) { return ierr = xfaGrid##Name##Write(grid, v); } \
  int XMDF_GRID_##NAME##_READ(hid_t grid, int& v, int& ierr) { return ierr = xfaGrid##Name##Read(grid, v); }
// The table expands XMDF_DEFINE once per row. Name selects the worker and NAME the public
// function, so a row with Foo and FOO would define XMDF_GRID_FOO_WRITE calling xfaGridFooWrite. A
// new row therefore needs matching workers and declarations. The macro is undefined after each
// table because the next one gives the same name a different body.
XMDF_GRID_INT_ATTRS(XMDF_DEFINE)
#undef XMDF_DEFINE
#define XMDF_DEFINE(Name, NAME, attr)                                                                          \
  int XMDF_GRID_##NAME##_WRITE(hid_t grid, double v, int& ierr) { return ierr = xfaGrid##Name##Write(grid, v); } \
  int XMDF_GRID_##NAME##_READ(hid_t grid, double& v, int& ierr) { return ierr = xfaGrid##Name##Read(grid, v); }   \
  int XMDF_GRID_##NAME##_EXISTS(hid_t grid, bool& e, int& ierr) { return ierr = xfaGrid##Name##Exists(grid, e); }
XMDF_GRID_DOUBLE_ATTRS(XMDF_DEFINE)
#undef XMDF_DEFINE
#define XMDF_DEFINE(Name, NAME, dset)                                                          \
  int XMDF_GRID_##NAME##_WRITE(hid_t grid, int n, std::span<const double> values, int& ierr) { \
    XFP_NEEDS(xfpFits(n, values.size()));                                                        \
    return ierr = xfaGrid##Name##Write(grid, n, values.data());                                \
  }                                                                                            \
  int XMDF_GRID_##NAME##_READ(hid_t grid, int n, std::span<double> values, int& ierr) {        \
    XFP_NEEDS(xfpFits(n, values.size()));                                                        \
    return ierr = xfaGrid##Name##Read(grid, n, values.data());                                 \
  }
XMDF_GRID_COORDS(XMDF_DEFINE)
#undef XMDF_DEFINE
int XMDF_GRID_ORIGIN_WRITE(hid_t grid, double x, double y, double z, int& ierr) {
  return ierr = xfaGridOriginWrite(grid, x, y, z);
}
int XMDF_GRID_ORIGIN_READ(hid_t grid, double& x, double& y, double& z, int& ierr) {
  return ierr = xfaGridOriginRead(grid, x, y, z);
}
// As with the generated EXISTS forms, the answer is stored in e and the status only tells how the
// query went, so check the status before using e.
int XMDF_GRID_ORIGIN_EXISTS(hid_t grid, bool& e, int& ierr) { return ierr = xfaGridOriginExists(grid, e); }
int XMDF_GRID_COMP_ORIGIN_EXISTS(hid_t grid, bool& e, int& ierr) { return ierr = xfaGridCompOriginExists(grid, e); }
int XMDF_GRID_DIRECTION_EXISTS(hid_t grid, bool& e, int& ierr) { return ierr = xfaGridDirectionExists(grid, e); }
// The capacity check uses count alone. The number of layers is passed on as given and does not
// scale the room needed in values.
int XMDF_GRID_EXTRUDE_WRITE(hid_t grid, int layers, int count, std::span<const double> values, int& ierr) {
  XFP_NEEDS(xfpFits(count, values.size()));
  return ierr = xfaGridExtrudeValsWrite(grid, layers, count, values.data());
}
int XMDF_GRID_EXTRUDE_LAYERS_READ(hid_t grid, int& layers, int& ierr) {
  return ierr = xfaGridExtrudeLayersRead(grid, layers);
}
// n is the number of values and not the number of layers; the layers come from the separate query
// above.
int XMDF_GRID_EXTRUDE_VALUES_READ(hid_t grid, int n, std::span<double> values, int& ierr) {
  XFP_NEEDS(xfpFits(n, values.size()));
  return ierr = xfaGridExtrudeValsRead(grid, n, values.data());
}
int XMDF_GRID_PROPS_CREATE(hid_t grid, hid_t& g, int& ierr) { return ierr = xfaGridPropGroupCreate(grid, g); }
int XMDF_GRID_PROPS_OPEN(hid_t grid, hid_t& g, int& ierr) { return ierr = xfaGridPropGroupOpen(grid, g); }
int XMDF_GRID_CELL_PROPS_CREATE(hid_t grid, hid_t& g, int& ierr) { return ierr = xfaGridCellPropGroupCreate(grid, g); }
int XMDF_GRID_CELL_PROPS_OPEN(hid_t grid, hid_t& g, int& ierr) { return ierr = xfaGridCellPropGroupOpen(grid, g); }
int XMDF_GRID_NODE_PROPS_CREATE(hid_t grid, hid_t& g, int& ierr) { return ierr = xfaGridNodePropGroupCreate(grid, g); }
int XMDF_GRID_NODE_PROPS_OPEN(hid_t grid, hid_t& g, int& ierr) { return ierr = xfaGridNodePropGroupOpen(grid, g); }

// ---- Cross sections --------------------------------------------------------------------
int XMDF_XSEC_COUNT_WRITE(hid_t x, int count, int level, int& ierr) { return ierr = xfaXsecCountWrite(x, count, level); }
int XMDF_XSEC_COUNT_READ(hid_t x, int& count, int& ierr) { return ierr = xfaXsecCountRead(x, count); }
int XMDF_XSEC_ENUMSET_COUNT_WRITE(hid_t x, int count, int level, int& ierr) {
  return ierr = xfaXsecEnumSetCountWrite(x, count, level);
}
int XMDF_XSEC_ENUMSET_COUNT_READ(hid_t x, int& count, int& ierr) { return ierr = xfaXsecEnumSetCountRead(x, count); }
// The count belongs to one set, picked by the set argument, whereas the form above writes how many
// sets there are.
int XMDF_XSEC_ENUM_COUNT_WRITE(hid_t x, int set, int count, int level, int& ierr) {
  return ierr = xfaXsecEnumCountWrite(x, set, count, level);
}
int XMDF_XSEC_ENUM_COUNT_READ(hid_t x, int set, int& count, int& ierr) {
  return ierr = xfaXsecEnumCountRead(x, set, count);
}
// These forms have no capacity check because the worker receives the span itself, length included,
// and a read fills a vector instead of a buffer of fixed size. The element type T comes from the
// table row, and the trailing dots absorb columns not needed here.
#define XMDF_DEFINE(Name, NAME, T, ...)                                                       \
  int XMDF_XSEC_##NAME##_WRITE(hid_t x, std::span<const T> values, int level, int& ierr) {    \
    return ierr = xfaXsec##Name##Write(x, values, level);                                     \
  }                                                                                           \
  int XMDF_XSEC_##NAME##_READ(hid_t x, std::vector<T>& values, int& ierr) {                   \
    return ierr = xfaXsec##Name##Read(x, values);                                             \
  }
// The tables that follow repeat this pattern. The numbered ones put an index or a set after x, and
// the text ones add a SIZE form that reports count and size without handing over the texts.
XMDF_XSEC_NUMERIC(XMDF_DEFINE)
#undef XMDF_DEFINE
#define XMDF_DEFINE(Name, NAME, T, ...)                                                                  \
  int XMDF_XSEC_##NAME##_WRITE(hid_t x, int index, std::span<const T> values, int level, int& ierr) {    \
    return ierr = xfaXsec##Name##Write(x, index, values, level);                                         \
  }                                                                                                      \
  int XMDF_XSEC_##NAME##_READ(hid_t x, int index, std::vector<T>& values, int& ierr) {                   \
    return ierr = xfaXsec##Name##Read(x, index, values);                                                 \
  }
XMDF_XSEC_NUMBERED(XMDF_DEFINE)
#undef XMDF_DEFINE
#define XMDF_DEFINE(Name, NAME, ...)                                                           \
  int XMDF_XSEC_##NAME##_WRITE(hid_t x, std::span<const std::string> texts, int& ierr) {       \
    return ierr = xfaXsec##Name##Write(x, texts);                                              \
  }                                                                                            \
  int XMDF_XSEC_##NAME##_READ(hid_t x, std::vector<std::string>& texts, int& ierr) {           \
    return ierr = xfaXsec##Name##Read(x, texts);                                               \
  }                                                                                            \
  int XMDF_XSEC_##NAME##_SIZE(hid_t x, int& count, int& size, int& ierr) {                     \
    return ierr = xfaXsec##Name##Size(x, count, size);                                         \
  }
XMDF_XSEC_TEXT(XMDF_DEFINE)
#undef XMDF_DEFINE
#define XMDF_DEFINE(Name, NAME, ...)                                                                  \
  int XMDF_XSEC_##NAME##_WRITE(hid_t x, int set, std::span<const std::string> texts, int& ierr) {     \
    return ierr = xfaXsec##Name##Write(x, set, texts);                                                \
  }                                                                                                   \
  int XMDF_XSEC_##NAME##_READ(hid_t x, int set, std::vector<std::string>& texts, int& ierr) {         \
    return ierr = xfaXsec##Name##Read(x, set, texts);                                                 \
  }                                                                                                   \
  int XMDF_XSEC_##NAME##_SIZE(hid_t x, int set, int& count, int& size, int& ierr) {                   \
    return ierr = xfaXsec##Name##Size(x, set, count, size);                                           \
  }
XMDF_XSEC_NUMBERED_TEXT(XMDF_DEFINE)
#undef XMDF_DEFINE

}  // namespace vrx
