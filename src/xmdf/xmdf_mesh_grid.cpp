// Mesh groups (nodes and elements of an unstructured mesh) and grid groups
// (attributes, coordinates and extrusion of a structured grid).
#include "xmdf/xmdf_families.h"
#include "xmdf/xmdf_private.h"

namespace vrx {

// A group that already exists at the path is returned as it is, and only a failed quiet open goes
// on to xfpGroupByPath. The Create and Open functions for property groups below all pass through
// here, so Create on an existing group hands that group back instead of failing. The id returned
// is a bare hid_t that no handle closes here, so the caller has to close it.
int xfpPropSubgroup(hid_t parent, std::string_view path, hid_t& group) {
  group = xfpGroupOpenQuiet(parent, path);
  if (group >= 0) return 1;
  return xfpGroupByPath(parent, path, "PROPERTIES", group);
}

// ---- Meshes ---------------------------------------------------------------------
namespace {

// Storage of a per-element or per-node dataset of n rows: plain for small
// compressed ones, else chunked (min(n, 1000) rows) when a level is given.
void mesh_record(XMDF_DSET_CREATE_TYPE& rec, int rank, hsize_t n, hsize_t columns, int level) {
  // Compression is dropped for fewer than 50 rows: n = 49 with level 5 becomes level -1 and plain
  // storage, while n = 50 keeps level 5. Level 0 does not enter this branch, so it stays chunked
  // for small n too.
  if (level > 0 && n < 50) level = -1;
  bool chunked = level >= 0;
  xfpDsetCreateInit(rec, rank, chunked, level);
  // The inner max keeps the chunk at one row or more when n is 0, because HDF5 refuses a chunk
  // dimension of zero. With n = 2500 the chunk is 1000 rows, so the data spans three chunks.
  xfpDsetCreateSetDim(rec, 0, n, n, std::min<hsize_t>(std::max<hsize_t>(n, 1), 1000));
  // A chunk is as wide as the dataset, so each row lies whole in one chunk. Rank 1 callers pass 0
  // for columns, which is not used.
  if (rank == 2) xfpDsetCreateSetDim(rec, 1, columns, columns, columns);
}

// Opens "Elements" or "Nodes" and checks the stored count against n.
int open_counted(hid_t mesh, const char* sub, const char* attr, int n, int err, XfpHandle& group) {
  // The opened group stays in the caller's handle, which closes it, so the caller can go on to
  // create datasets in it.
  group.reset(xfpGroupOpenQuiet(mesh, sub));
  if (!group.ok()) return XMDF_ERR_GENERIC;
  int stored = -1;
  bool exists = false;
  xfpAttrExists(group, attr, exists);
  // A missing attribute, a failed read and a different count all give the caller's err. The count
  // therefore has to be written before the data it describes.
  if (!exists || xfpAttrReadInt(group, attr, 1, &stored) < 0 || stored != n) return err;
  return 1;
}

// The subgroup must exist already, since it is only opened here. Unlike read_count, this does not
// look at the Grouptype.
int write_count(hid_t mesh, const char* sub, const char* attr, int n) {
  XfpHandle g(xfpGroupOpenQuiet(mesh, sub));
  if (!g.ok()) return XMDF_ERR_GENERIC;
  return xfpAttrWriteInt(g, attr, 1, &n);
}

// The Grouptype is tested first, so a group that is no mesh gives XMDF_ERR_NOT_MESH rather than
// the generic error of a missing subgroup.
int read_count(hid_t mesh, const char* sub, const char* attr, int& n) {
  if (!xfpHasGrouptype(mesh, "MESH")) return XMDF_ERR_NOT_MESH;
  XfpHandle g(xfpGroupOpenQuiet(mesh, sub));
  if (!g.ok()) return XMDF_ERR_GENERIC;
  return xfpAttrReadInt(g, attr, 1, &n);
}

// Reads or writes column `col` of "Nodes/NodeLocs" ([n, 3]).
int node_column(bool write, hid_t mesh, int col, int n, double* values) {
  // One routine serves the three coordinates in both directions. A write checks n against the
  // stored NumNodes, a read checks the Grouptype, and then both require the dataset to be exactly
  // n by 3.
  XfpHandle nodes;
  if (write) {
    int st = open_counted(mesh, "Nodes", "NumNodes", n, XMDF_ERR_NODE_COUNT, nodes);
    if (st < 0) return st;
  } else {
    if (!xfpHasGrouptype(mesh, "MESH")) return XMDF_ERR_NOT_MESH;
    nodes.reset(xfpGroupOpenQuiet(mesh, "Nodes"));
    if (!nodes.ok()) return XMDF_ERR_GENERIC;
  }
  XfpHandle dset(xfpDsetOpenQuiet(nodes, "NodeLocs"));
  if (!dset.ok()) return XMDF_ERR_ELEM_TYPES;
  XfpHandle space(H5Dget_space(dset));
  XfpDims d;
  if (!space.ok() || H5Sis_simple(space) <= 0 || xfpSpaceDims(space, d) < 0 || d.rank != 2 ||
      d.dims[0] != static_cast<hsize_t>(n) || d.dims[1] != 3)
    return XMDF_ERR_ELEM_TYPES;
  // This comes after the shape check, so an empty mesh still needs a NodeLocs dataset of 0 by 3 to
  // succeed.
  if (n == 0) return 1;
  if (!write && !xfpChunksSound(dset)) return XMDF_ERR_ELEM_TYPES;
  // For col = 1 and n = 4 the start is {0, 1} and the count {4, 1}, which picks the second value
  // of each of the four rows.
  hsize_t start[2] = {0, static_cast<hsize_t>(col)}, count[2] = {static_cast<hsize_t>(n), 1};
  H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr);
  hsize_t m = static_cast<hsize_t>(n);
  // The memory side is a flat run of n values, so the caller's array holds one coordinate without
  // gaps although the file interleaves x, y and z.
  XfpHandle mem(H5Screate_simple(1, &m, nullptr));
  // The result is the HDF5 status, which is 0 or more on success, so callers should test for a
  // negative value and not for 1.
  return write ? H5Dwrite(dset, H5T_NATIVE_DOUBLE, mem, space, H5P_DEFAULT, values)
               : H5Dread(dset, H5T_NATIVE_DOUBLE, mem, space, H5P_DEFAULT, values);
}

// Shape of "Elements/Types" or "Elements/Nodeids" after the Grouptype check.
int elem_dims(hid_t mesh, const char* name, XfpDims& d) {
  // The rank is not judged here: callers check that Types has rank 1 and Nodeids rank 2 before
  // they use d.dims.
  if (!xfpHasGrouptype(mesh, "MESH")) return XMDF_ERR_NOT_MESH;
  std::string path = std::string("Elements/") + name;
  XfpHandle dset(xfpDsetOpenQuiet(mesh, path));
  if (!dset.ok()) return XMDF_ERR_ELEM_TYPES;
  XfpHandle space(H5Dget_space(dset));
  if (!space.ok() || H5Sis_simple(space) <= 0 || xfpSpaceDims(space, d) < 0) return XMDF_ERR_ELEM_TYPES;
  return 1;
}

}  // namespace

// These counts come first in the writing order, because the array writers below compare their n
// with the stored value and refuse to go on when it differs.
int xfaMeshNumElemsWrite(hid_t mesh, int n) { return write_count(mesh, "Elements", "NumElems", n); }
int xfaMeshNumNodesWrite(hid_t mesh, int n) { return write_count(mesh, "Nodes", "NumNodes", n); }
int xfaMeshNumElemsRead(hid_t mesh, int& n) { return read_count(mesh, "Elements", "NumElems", n); }
int xfaMeshNumNodesRead(hid_t mesh, int& n) { return read_count(mesh, "Nodes", "NumNodes", n); }

// Stores a single row that stands for the whole mesh. The readers recognise this form by the
// length 1, so no element count is needed or checked here.
int xfaMeshElemTypeWrite(hid_t mesh, int type) {
  XfpHandle elems(xfpGroupOpenQuiet(mesh, "Elements"));
  if (!elems.ok()) return XMDF_ERR_GENERIC;
  XMDF_DSET_CREATE_TYPE rec;
  mesh_record(rec, 1, 1, 0, -1);
  return xfpDsetCreateWriteInt(elems, "Types", H5T_NATIVE_INT, rec, &type);
}

// Writes one type per element once n agrees with the stored NumElems. A mesh of one element gives
// a dataset of one row, the same form as the shared type, and both read back alike.
int xfaMeshElemTypesWrite(hid_t mesh, int n, const int* types, int level) {
  if (int st = xfpLevelCheck(level); st < 0) return st;
  XfpHandle elems;
  int st = open_counted(mesh, "Elements", "NumElems", n, XMDF_ERR_ELEM_COUNT, elems);
  if (st < 0) return st;
  if (n < 1) return XMDF_ERR_NO_VALUES;
  XMDF_DSET_CREATE_TYPE rec;
  mesh_record(rec, 1, static_cast<hsize_t>(n), 0, level);
  return xfpDsetCreateWriteInt(elems, "Types", H5T_NATIVE_INT, rec, types);
}

// The ids form a table of n rows by maxnodes columns, stored row by row, so ids must hold n *
// maxnodes values.
int xfaMeshElemNodeIdsWrite(hid_t mesh, int n, int maxnodes, const int* ids, int level) {
  if (int st = xfpLevelCheck(level); st < 0) return st;
  XfpHandle elems;
  int st = open_counted(mesh, "Elements", "NumElems", n, XMDF_ERR_ELEM_COUNT, elems);
  // Zero elements is a success that creates no dataset, whereas xfaMeshElemTypesWrite reports
  // XMDF_ERR_NO_VALUES for the same n.
  if (st < 0 || n == 0) return st;
  if (maxnodes < 1) return XMDF_ERR_NO_VALUES;
  XMDF_DSET_CREATE_TYPE rec;
  mesh_record(rec, 2, static_cast<hsize_t>(n), static_cast<hsize_t>(maxnodes), level);
  return xfpDsetCreateWriteInt(elems, "Nodeids", H5T_NATIVE_INT, rec, ids);
}

// Creates NodeLocs with room for all three coordinates and fills only the first column. It must
// run before the Y and Z writers, which open the dataset and never create it.
int xfaMeshNodesXWrite(hid_t mesh, int n, const double* x, int level) {
  if (int st = xfpLevelCheck(level); st < 0) return st;
  XfpHandle nodes;
  int st = open_counted(mesh, "Nodes", "NumNodes", n, XMDF_ERR_NODE_COUNT, nodes);
  if (st < 0) return st;
  if (n < 1) return XMDF_ERR_NO_VALUES;
  XMDF_DSET_CREATE_TYPE rec;
  mesh_record(rec, 2, static_cast<hsize_t>(n), 3, level);
  hid_t d = -1;
  st = xfpDsetCreate(nodes, "NodeLocs", rec, xfpDoubleFileType(), d);
  if (st < 0) return st;
  // xfpDsetCreate hands back a bare id, so it is closed by hand before node_column opens the
  // dataset again by name.
  xfpClose(d);
  // The cast is needed because node_column takes one buffer type for both directions. With write
  // set, the buffer only goes to H5Dwrite, which does not change it.
  return node_column(true, mesh, 0, n, const_cast<double*>(x));
}
// Without an earlier X write this gives XMDF_ERR_ELEM_TYPES, the status node_column uses for a
// missing or misshapen NodeLocs.
int xfaMeshNodesYWrite(hid_t mesh, int n, const double* y) { return node_column(true, mesh, 1, n, const_cast<double*>(y)); }
int xfaMeshNodesZWrite(hid_t mesh, int n, const double* z) { return node_column(true, mesh, 2, n, const_cast<double*>(z)); }
int xfaMeshNodesXRead(hid_t mesh, int n, double* x) { return node_column(false, mesh, 0, n, x); }
int xfaMeshNodesYRead(hid_t mesh, int n, double* y) { return node_column(false, mesh, 1, n, y); }
int xfaMeshNodesZRead(hid_t mesh, int n, double* z) { return node_column(false, mesh, 2, n, z); }

// Tells the shared form from the array form by the length alone, so a mesh with one element also
// reports true. On an error same keeps its old value.
int xfaMeshElemTypesSameRead(hid_t mesh, bool& same) {
  XfpDims d;
  int st = elem_dims(mesh, "Types", d);
  if (st < 0) return st;
  if (d.rank != 1) return XMDF_ERR_ELEM_TYPES;
  same = d.dims[0] == 1;
  return 1;
}

// Serves only the one-row form and refuses a longer Types dataset, which has to be read with
// xfaMeshElemTypesRead.
int xfaMeshElemTypeRead(hid_t mesh, int& type) {
  XfpDims d;
  int st = elem_dims(mesh, "Types", d);
  if (st < 0) return st;
  if (d.rank != 1 || d.dims[0] != 1) return XMDF_ERR_ELEM_TYPES;
  // The stored extents are passed back as the expected ones, so the shape test inside passes and
  // what remains is the check for an integer class.
  return xfpReadDsetWhole(mesh, "Elements/Types", H5T_INTEGER, XMDF_ERR_ELEM_TYPES, H5T_NATIVE_INT, 1,
                          d.dims.data(), &type);
}

int xfaMeshElemTypesRead(hid_t mesh, int n, int* types) {
  XfpDims d;
  int st = elem_dims(mesh, "Types", d);
  if (st < 0) return st;
  if (d.rank != 1) return XMDF_ERR_ELEM_TYPES;
  if (d.dims[0] == 1) {  // one type shared by every element
    int t = 0;
    st = xfaMeshElemTypeRead(mesh, t);
    // The max keeps the range empty for a negative n, which would otherwise put the end of the
    // fill before its start.
    if (st >= 0) std::fill(types, types + std::max(n, 0), t);
    return st;
  }
  // In the array form n must equal the stored length exactly, so a caller cannot read just the
  // first few types.
  if (d.dims[0] != static_cast<hsize_t>(n)) return XMDF_ERR_ELEM_TYPES;
  return xfpReadDsetWhole(mesh, "Elements/Types", H5T_INTEGER, XMDF_ERR_ELEM_TYPES, H5T_NATIVE_INT, 1,
                          d.dims.data(), types);
}

// The column count of Nodeids is the width the caller needs to size the ids array for
// xfaMeshElemNodeIdsRead.
int xfaMeshMaxNodesRead(hid_t mesh, int& maxnodes) {
  XfpDims d;
  int st = elem_dims(mesh, "Nodeids", d);
  if (st < 0) return st;
  if (d.rank != 2) return XMDF_ERR_ELEM_TYPES;
  maxnodes = static_cast<int>(d.dims[1]);
  return 1;
}

int xfaMeshElemNodeIdsRead(hid_t mesh, int n, int maxnodes, int* ids) {
  if (!xfpHasGrouptype(mesh, "MESH")) return XMDF_ERR_NOT_MESH;
  // The writer creates no Nodeids dataset for zero elements, so the read succeeds here before it
  // would look for one.
  if (n <= 0) return 1;
  hsize_t dims[2] = {static_cast<hsize_t>(n), static_cast<hsize_t>(maxnodes)};
  int st = xfpReadDsetWhole(mesh, "Elements/Nodeids", H5T_INTEGER, XMDF_ERR_ELEM_TYPES, H5T_NATIVE_INT, 2, dims,
                            ids);
  // xfpReadDsetWhole reports a missing dataset or wrong extents as XMDF_ERR_DSET. It is mapped so
  // that these cases give the same status as a wrong number class.
  return st == XMDF_ERR_DSET ? XMDF_ERR_ELEM_TYPES : st;
}

int xfaMeshPropGroupCreate(hid_t mesh, hid_t& g) { return xfpPropSubgroup(mesh, "PROPERTIES", g); }
int xfaMeshPropGroupOpen(hid_t mesh, hid_t& g) { return xfpPropSubgroup(mesh, "PROPERTIES", g); }
int xfaMeshNodePropGroupCreate(hid_t mesh, hid_t& g) { return xfpPropSubgroup(mesh, "Nodes/PROPERTIES", g); }
int xfaMeshNodePropGroupOpen(hid_t mesh, hid_t& g) { return xfpPropSubgroup(mesh, "Nodes/PROPERTIES", g); }
int xfaMeshElemPropGroupCreate(hid_t mesh, hid_t& g) { return xfpPropSubgroup(mesh, "Elements/PROPERTIES", g); }
int xfaMeshElemPropGroupOpen(hid_t mesh, hid_t& g) { return xfpPropSubgroup(mesh, "Elements/PROPERTIES", g); }

// ---- Grids ----------------------------------------------------------------------
#define XMDF_DEFINE(Name, NAME, attr, lo, hi, err)                   \
  int xfaGrid##Name##Write(hid_t grid, int v) {                      \
    if (v < (lo) || v > (hi)) return err;                            \
    return xfpAttrWriteInt(grid, attr, 1, &v);                       \
  }                                                                  \
  int xfaGrid##Name##Read(hid_t grid, int& v) { return xfpAttrReadInt(grid, attr, 1, &v); }
// Each entry of the list becomes a Write and a Read. The Write refuses a value outside lo to hi,
// both ends allowed, before it touches the file. The Read does not test the range, so a stored
// value comes back as it is.
XMDF_GRID_INT_ATTRS(XMDF_DEFINE)
#undef XMDF_DEFINE

#define XMDF_DEFINE(Name, NAME, attr)                                                           \
  int xfaGrid##Name##Write(hid_t grid, double v) { return xfpAttrWriteDouble(grid, attr, 1, &v); } \
  int xfaGrid##Name##Read(hid_t grid, double& v) { return xfpAttrReadDouble(grid, attr, 1, &v); }  \
  int xfaGrid##Name##Exists(hid_t grid, bool& exists) { return xfpAttrExists(grid, attr, exists); }
XMDF_GRID_DOUBLE_ATTRS(XMDF_DEFINE)
#undef XMDF_DEFINE

namespace {
// Values are stored plain, without chunks or compression. An empty array is refused instead of
// leaving a dataset of length zero.
int write_doubles(hid_t grid, const char* name, int n, const double* values) {
  if (n < 1) return XMDF_ERR_NO_VALUES;
  XMDF_DSET_CREATE_TYPE rec;
  xfpDsetCreateInit(rec, 1, false, -1);
  xfpDsetCreateSetDim(rec, 0, n, n, n);
  return xfpDsetCreateWriteDouble(grid, name, rec, values);
}
}  // namespace

int xfaGridCoordsIWrite(hid_t grid, int n, const double* v) { return write_doubles(grid, "CoordsI", n, v); }
int xfaGridCoordsJWrite(hid_t grid, int n, const double* v) { return write_doubles(grid, "CoordsJ", n, v); }
// The number of dimensions must be stored before this call, since K coordinates are accepted only
// for a grid of three dimensions.
int xfaGridCoordsKWrite(hid_t grid, int n, const double* v) {
  int dims = 0;
  int st = xfaGridNumDimsRead(grid, dims);
  if (st < 0) return st;
  if (dims != 3) return XMDF_ERR_GRID_DIMS;
  return write_doubles(grid, "CoordsK", n, v);
}
// n must equal the stored length. No number class is asked for, so HDF5 converts integers or
// floats to double as needed.
int xfaGridCoordsIRead(hid_t grid, int n, double* v) { return xfpReadDset1DDouble(grid, "CoordsI", n, v); }
int xfaGridCoordsJRead(hid_t grid, int n, double* v) { return xfpReadDset1DDouble(grid, "CoordsJ", n, v); }
int xfaGridCoordsKRead(hid_t grid, int n, double* v) { return xfpReadDset1DDouble(grid, "CoordsK", n, v); }

int xfaGridOriginWrite(hid_t grid, double x, double y, double z) {
  double v[3] = {x, y, z};
  return xfpAttrWriteDouble(grid, "Origin", 3, v);
}
// The values are read into a local array first, so x, y and z keep their old values when the read
// fails.
int xfaGridOriginRead(hid_t grid, double& x, double& y, double& z) {
  double v[3];
  int st = xfpAttrReadDouble(grid, "Origin", 3, v);
  if (st >= 0) {
    x = v[0];
    y = v[1];
    z = v[2];
  }
  return st;
}
int xfaGridOriginExists(hid_t grid, bool& e) { return xfpAttrExists(grid, "Origin", e); }
int xfaGridCompOriginExists(hid_t grid, bool& e) { return xfpAttrExists(grid, "CompOrigin", e); }
int xfaGridDirectionExists(hid_t grid, bool& e) { return xfpAttrExists(grid, "Direction", e); }

int xfaGridExtrudeValsWrite(hid_t grid, int layers, int count, const double* values) {
  int type = 0;
  int st = xfaGridExtrudeTypeRead(grid, type);
  if (st < 0) return st;
  long long expected = 0;
  if (type == 0) {
    expected = layers;
  } else if (type == 2 || type == 3) {
    int ni = 0, nj = 0;
    if ((st = xfaGridNumIRead(grid, ni)) < 0) return st;
    if ((st = xfaGridNumJRead(grid, nj)) < 0) return st;
    // Type 2 takes a value per corner and layer, type 3 one per cell and layer. With ni = 3, nj =
    // 2 and 4 layers that is 4 * 3 * 4 = 48 against 3 * 2 * 4 = 24. The multiplication runs in
    // long long because the product can pass the range of int.
    expected = type == 2 ? static_cast<long long>(ni + 1) * (nj + 1) * layers : static_cast<long long>(ni) * nj * layers;
  } else {
    return XMDF_ERR_EXTRUDE_TYPE;
  }
  // The count is compared before the first write, so a mismatch leaves both the layer attribute
  // and the values untouched.
  if (count != expected) return XMDF_ERR_EXTRUDE_COUNT;
  st = xfpAttrWriteInt(grid, "Extrudelayers", 1, &layers);
  if (st < 0) return st;
  return write_doubles(grid, "Extrudevals", count, values);
}
int xfaGridExtrudeLayersRead(hid_t grid, int& layers) { return xfpAttrReadInt(grid, "Extrudelayers", 1, &layers); }
int xfaGridExtrudeValsRead(hid_t grid, int n, double* v) { return xfpReadDset1DDouble(grid, "Extrudevals", n, v); }

int xfaGridPropGroupCreate(hid_t grid, hid_t& g) { return xfpPropSubgroup(grid, "PROPERTIES", g); }
int xfaGridPropGroupOpen(hid_t grid, hid_t& g) { return xfpPropSubgroup(grid, "PROPERTIES", g); }
// Cell and node properties of a grid sit in groups directly below it, while those of a mesh lie
// under Elements and Nodes.
int xfaGridCellPropGroupCreate(hid_t grid, hid_t& g) { return xfpPropSubgroup(grid, "GridCellProps", g); }
int xfaGridCellPropGroupOpen(hid_t grid, hid_t& g) { return xfpPropSubgroup(grid, "GridCellProps", g); }
int xfaGridNodePropGroupCreate(hid_t grid, hid_t& g) { return xfpPropSubgroup(grid, "GridNodeProps", g); }
int xfaGridNodePropGroupOpen(hid_t grid, hid_t& g) { return xfpPropSubgroup(grid, "GridNodeProps", g); }

}  // namespace vrx
