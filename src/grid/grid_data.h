// The flow model's grid: sizes, settings, cell and face arrays, and the maps
// between full-grid ids (as in files, cards and messages) and active ids.
// Every subsystem reads these in place; only the grid readers and the
// geometry set-up (grid/grid.h) write them.
//
// Numbering: full ids 1..NCELLS_FULL (Cartesian: column i, row j has full id
// i + NCELLS_X*(j-1); telescoping: the cells of the file; 2dm: the nodes);
// active ids 1..NCELLS (the bound of every cell loop); ghost ids
// NCELLS+1..NCELLS_D, one beyond each boundary face, numbered after the
// active cells in the order the reader makes them (the extent of every cell
// array). Face arrays are indexed (k, i) with the face k = 1..NMAXFACES
// fastest, so the faces of one cell are contiguous.
//
// Invariants: for every active cell i and face k <= ncface(i),
// cell2cell(k,i) >= 1; when it is <= NCELLS the neighbour sees the face back,
// cell2cell(FACE_BACK(k,i), cell2cell(k,i)) == i, with the same ds and the
// opposite normal. A ghost cell has exactly one neighbour, its active cell.
// Face entries beyond ncface(i), and the faces of a ghost cell other than the
// one back to its active cell, are 0.
//
// Faces: Cartesian cells have four faces, face k on side k (1 north (+y),
// 2 east (+x), 3 south (-y), 4 west (-x)). Telescoping cells have up to six,
// numbered in the order of the file's neighbour slots (north pair west then
// east, east pair north then south, south pair east then west, west pair
// south then north), FACE_DIR giving the side. On a 2dm mesh face k joins
// nodes k and k+1 of the cell (the last face closes on node 1); a ghost cell
// has one face.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "grid/projection.h"
#include "base/arrays.h"

namespace vrx {

struct GRID_SIZES {
  int NCELLS_FULL = 0;    // cells of the grid file (2dm: nodes)
  int NCELLS = 0;         // active cells
  int NCELLS_D = 0;       // active plus ghost cells
  int NNODES = 0;         // nodes of a 2dm mesh
  int NCELLS_SIMPLE = 0;  // simple cells (2dm while reading: E4R records)
  int NCELLS_JOINT = 0;   // joint cells (2dm while reading: E5J records)
  int NCELLS_POLY = 0;    // polygon cells of a 2dm mesh (NCELLS after the geometry)
  int NMAXFACES = 4;      // first extent of every face array
  int NMAXFACES_HALF = 2; // first extent of the owned x-face and y-face lists
  int NMAXNODES = 4;      // first extent of node2cell (2dm: the most cells at a node, at least 8)
  int NMAXEXT = 12;       // first extent of cell2ext (2dm: the longest extended stencil, at least 12)
};
inline GRID_SIZES grid_sizes;

// Grid kinds of GRID_SETTINGS::MESH_TYPE.
inline constexpr int MESH_CARTESIAN = 0;
inline constexpr int MESH_TELESCOPING = 1;
inline constexpr int MESH_2DM = 2;

// The grid cards' settings and the grid's placement.
struct GRID_SETTINGS {
  std::string grid_file;        // GRID_FILE (default: control file's name + "_grid.h5")
  std::string tel_file;         // TELESCOPING (default: control file's name + ".tel")
  std::string depth_path;       // BATHYMETRY_DATASET: depth dataset inside the grid file
  std::string celltypes_path;   // GRID_CELL_TYPES: path of the "CellTypes" property
  std::string lat_file, lat_path;  // CELL_LATITUDES
  std::string lon_file, lon_path;  // CELL_LONGITUDES (kept, not used)
  int mod_number = 0;           // GRID_MODIFICATION_NUMBER
  int MESH_TYPE = MESH_CARTESIAN;
  float GRID_ROTATION = 0.0f;   // 360 - GRID_ANGLE, degrees counter-clockwise
  // Global position of the local origin (m), 8-byte: projected coordinates
  // reach 1e7 m. On a 2dm mesh the reader sets it to the lower-left corner
  // of the nodes (the mesh is given in global coordinates) and the rotation
  // to 0, so that every grid kind has global = origin + rotated local.
  double GRID_ORIGIN_X = 0.0;
  double GRID_ORIGIN_Y = 0.0;
  int NCELLS_X = 0;             // columns and rows of a Cartesian grid
  int NCELLS_Y = 0;
  float avg_latitude = 0.0f;    // AVERAGE_LATITUDE, degrees
  PROJECTION_TYPE GRID_PROJ;    // horizontal and vertical projection of the grid
  std::string GRID_HPROJ_TEXT;  // e.g. "LOCAL, LOCAL, ZONE    0, METERS" in quotes
  std::string GRID_VPROJ_TEXT;  // e.g. "LOCAL, METERS" in quotes
  float AREA_MEAN = 0.0f, AREA_MIN = 0.0f, AREA_MAX = 0.0f;  // over active cells
};
inline GRID_SETTINGS grid_settings;

// Time-varying bathymetry named by the BATHYMETRY_UPDATE_DATASET card: a
// scalar dataset of depths (positive down, times in seconds) whose first
// step stands at model time 0. Two steps are held, the older in bupd_dep1
// and the newer (step bupd_step) in bupd_dep2; model times are in hours.
struct BATHY_UPDATE_DATA {
  bool bupd_on = false;
  std::string bupd_file;
  std::string bupd_path;
  int bupd_step = 0;            // dataset step held in bupd_dep2
  int bupd_laststep = 0;        // last step of the dataset, once met
  float bupd_tref = 0.0f;       // time of step 1, hours
  float bupd_t1 = 0.0f;         // model time of bupd_dep1, hours
  float bupd_t2 = 0.0f;         // model time of bupd_dep2, hours
  float bupd_tend = 3.4028235e38f;  // model time of the last step, once met
  float bupd_tdiv = 3600.0f;    // dataset time units (its "TimeUnits") in one hour
  Array1<float> bupd_dep1, bupd_dep2;  // depths, NCELLS_D
  Array1<float> zb0;            // the bed as it stood before the first update
};
inline BATHY_UPDATE_DATA bathy_update;

// One node string of a 2dm mesh: its node ids in file order (all positive).
struct NODESTRING_TYPE {
  int nsegs = 0;          // number of segments, nodes.size() - 1
  std::vector<int> nodes;
};

struct GRID_ARRAYS {
  // Mesh only: the line of each element in the grid file, by cell id (for
  // messages about a cell).
  std::vector<int> cell_lines;
  // Cell arrays, extent NCELLS_D.
  Array1<float> x, y;            // centre, local grid coordinates (m)
  Array1<float> CELL_DX, CELL_DY;  // size along local x and y
  Array1<float> areap;           // area
  Array1<float> zb;              // bed elevation, positive up
  Array1<int> ncface;            // faces of the cell
  Array1<double> xglob, yglob;   // centre in the grid projection (8-byte)
  Array1<int> CELL_ACT2FULL;     // full id of each active cell (0 for ghosts)
  Array1<int> CELL_FULL2ACT;     // extent NCELLS_FULL; 0 for an inactive cell
  Array1<int> CELL_I, CELL_J;    // column and row of a Cartesian active cell
  Array1<int> CELL_SIMPLE_IDS;   // extent NCELLS_SIMPLE
  Array1<int> CELL_JOINT_IDS;    // extent NCELLS_JOINT
  Array1<int> FACE_OWN_COUNT, FACE_OWN_COUNT_X, FACE_OWN_COUNT_Y;
  Array1<float> dzbx, dzby;      // bed slopes (filled by the gradient operators)

  // Face arrays, extent (NMAXFACES, NCELLS_D).
  Array2<int> cell2cell;   // neighbour across the face (active or ghost id)
  Array2<int> FACE_DIR;    // side of the face: 1 N, 2 E, 3 S, 4 W (not on meshes)
  Array2<int> FACE_BACK;   // number of the same face seen from the neighbour
  Array2<int> FACE_OWN_LIST;
  Array2<int> FACE_OWN_LIST_X, FACE_OWN_LIST_Y;  // (NMAXFACES_HALF, NCELLS_D)
  Array2<float> ds;        // face length
  Array2<float> fnx, fny;  // outward unit normal
  Array2<float> dsx, dsy;  // ds * normal
  Array2<float> dn;        // normal distance between the centres through the face
  Array2<float> dnx, dny;  // dn * normal
  Array2<float> dcc;       // straight distance between the centres
  Array2<float> dsxy;      // ds / dn
  Array2<float> rx, ry;    // from the cell centre to the face midpoint
  Array2<float> rnx, rny;  // normal part of (rx, ry)
  Array2<float> rpx, rpy;  // tangential part of (rx, ry)
  Array2<float> zbk;       // bed elevation at the face

  // Cartesian readers' full-grid input, consumed by GRID_CART_SETUP.
  Array1<int> CART_TYPES;        // cell type per full cell; > 0 is active
  Array1<float> CART_DEPTHS;     // depth per full cell, positive down
  Array1<float> CART_COORDS_I;   // x of the east edge of each column (kept)
  Array1<float> CART_COORDS_J;   // y of the north edge of each row (kept)

  // 2dm meshes.
  Array2<int> cell2node;   // (NMAXFACES, NCELLS_D); a ghost holds its face's two nodes
  Array2<int> node2cell;   // (NMAXNODES, NNODES), cells in increasing order
  Array1<int> nncell;      // cells around each node
  Array1<double> xnode, ynode;  // node coordinates as in the file (global, 8-byte)
  Array1<float> zbnode;         // zbnode = -depth
  std::vector<NODESTRING_TYPE> NODESTRINGS;
  Array1<int> ncext;       // extended (node-only) neighbours of each cell
  Array2<int> cell2ext;    // (NMAXEXT, NCELLS_D)
};
inline GRID_ARRAYS grid;

}  // namespace vrx
