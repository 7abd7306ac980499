// Cartesian grid from an XMDF grid file ("_grid.h5"): column and row
// coordinates, cell types and depths, handed to GRID_CART_SETUP.
#include <cmath>
#include <string>

#include "grid/grid.h"
#include "grid/grid_text.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

// The group that holds a property or dataset path: up to and including
// its last (or first) "/", the file's root when the path has none.
std::string group_of(const std::string& path, bool first) {
  const auto p = first ? path.find('/') : path.rfind('/');
  return p == std::string::npos ? std::string("/") : path.substr(0, p + 1);
}

}  // namespace

void GRID_XMDF_READ() {
  GRID_SIZES& gs = grid_sizes;
  GRID_SETTINGS& st = grid_settings;
  GRID_ARRAYS& g = grid;
  const std::string& file = st.grid_file;
  const std::string in_file = "  Grid file: " + file;
  if (st.celltypes_path.empty())
    DIAG_ERROR("No cell types for the XMDF grid: the GRID_CELL_TYPES card is missing", in_file);
  if (st.depth_path.empty())
    DIAG_ERROR("No depths for the XMDF grid: the BATHYMETRY_DATASET card is missing", in_file);

  int ierr = 0;
  hid_t fid = -1, types = -1, coords = -1, depth = -1;
  XMDF_LIB_INIT(ierr);
  if (XMDF_FILE_OPEN(file, fid, true, ierr) < 0) DIAG_ERROR("Could not open grid file: " + file);
  auto fail = [&](const std::string& what, const std::string& path) {
    XMDF_FILE_CLOSE(fid, ierr);
    DIAG_ERROR("Problem reading XMDF grid file: " + what, "  Path: " + path, in_file);
  };

  // Cell types: the property "CellTypes" in the group of the GRID_CELL_TYPES path.
  const std::string types_group = group_of(st.celltypes_path, false);
  if (XMDF_GROUP_OPEN(fid, types_group, types, ierr) < 0) fail("missing cell-type group", types_group);
  int nfull = 0;
  if (XMDF_PROP_COUNT(types, "CellTypes", nfull, ierr) < 0 || nfull <= 0)
    fail("missing property CellTypes", types_group + "CellTypes");

  // Column and row coordinates: properties of the grid group, the first
  // part of the depth dataset path.
  const std::string coords_group = group_of(st.depth_path, true);
  if (XMDF_GROUP_OPEN(fid, coords_group, coords, ierr) < 0) fail("missing grid group", coords_group);
  int ni = 0, nj = 0;
  if (XMDF_PROP_COUNT(coords, "CoordsI", ni, ierr) < 0 || ni <= 0)
    fail("missing property CoordsI", coords_group + "CoordsI");
  if (XMDF_PROP_COUNT(coords, "CoordsJ", nj, ierr) < 0 || nj <= 0)
    fail("missing property CoordsJ", coords_group + "CoordsJ");
  if (static_cast<long long>(ni) * nj != nfull) {
    XMDF_FILE_CLOSE(fid, ierr);
    DIAG_ERROR("Grid structure is not understood by this code",
               "  Cells in x: " + free_int(ni) + ", cells in y: " + free_int(nj) +
                   ", cell types: " + free_int(nfull),
               in_file);
  }
  st.NCELLS_X = ni;
  st.NCELLS_Y = nj;
  gs.NCELLS_FULL = nfull;
  g.CART_COORDS_I.assign(ni, 0.0f);
  g.CART_COORDS_J.assign(nj, 0.0f);
  g.CART_DEPTHS.assign(nfull, 0.0f);
  g.CART_TYPES.assign(nfull, 0);
  if (XMDF_PROP_READ_FLOAT(coords, "CoordsI", ni, g.CART_COORDS_I.vec(), ierr) < 0)
    fail("unreadable property CoordsI", coords_group + "CoordsI");
  if (XMDF_PROP_READ_FLOAT(coords, "CoordsJ", nj, g.CART_COORDS_J.vec(), ierr) < 0)
    fail("unreadable property CoordsJ", coords_group + "CoordsJ");
  if (XMDF_GROUP_OPEN(fid, st.depth_path, depth, ierr) < 0) fail("missing depth dataset", st.depth_path);
  if (XMDF_SCALAR_STEP_READ(depth, 1, nfull, g.CART_DEPTHS.vec(), ierr) < 0)
    fail("unreadable depths (time step 1)", st.depth_path);
  if (XMDF_PROP_READ_INT(types, "CellTypes", nfull, g.CART_TYPES.vec(), ierr) < 0)
    fail("unreadable property CellTypes", types_group + "CellTypes");
  for (int m = 1; m <= nfull; ++m)
    VALUE_RANGE_CHECK(g.CART_DEPTHS(m), gridtext::kGridDepth, file, st.depth_path, m, "cell");
  // The coordinates are the far edges of the columns and rows: each step is
  // a cell's width, held to the range of a .cart grid's widths (an edge of
  // 1e28 m would leave every cell but one with no room for the flow). A step
  // that is not positive is the edge check's, below.
  auto steps = [&](const Array1<float>& edge, const std::string& path) {
    for (int i = 1; i <= static_cast<int>(edge.size()); ++i) {
      const double w = static_cast<double>(edge(i)) - (i == 1 ? 0.0 : static_cast<double>(edge(i - 1)));
      if (w > 0.0 || !std::isfinite(w)) VALUE_RANGE_CHECK(w, gridtext::kCellWidth, file, path, i, "value");
    }
  };
  steps(g.CART_COORDS_I, coords_group + "CoordsI");
  steps(g.CART_COORDS_J, coords_group + "CoordsJ");
  XMDF_GROUP_CLOSE(depth, ierr);
  XMDF_GROUP_CLOSE(coords, ierr);
  XMDF_GROUP_CLOSE(types, ierr);
  XMDF_FILE_CLOSE(fid, ierr);

  const std::string not_understood = "Grid structure is not understood by this code";
  GRID_CART_CHECK_EDGES(not_understood, not_understood);
  GRID_CART_SETUP();
}

}  // namespace vrx
