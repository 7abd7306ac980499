// "Reading Grid": picks the reader for the grid kind and the grid file.
#include <algorithm>
#include <string>

#include "grid/grid.h"
#include "grid/level_datum.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"

namespace vrx {

namespace {
bool ext_is_h5(const std::string& file) { return str_lower(FILE_EXT(file)).rfind("h5", 0) == 0; }
}  // namespace

namespace {

void grid_read_file() {
  GRID_SETTINGS& st = grid_settings;
  // A telescoping file that exists makes the grid telescoping.
  if (!st.tel_file.empty() && input_check(st.tel_file, "TELESCOPING", input_bytes::grid)) {
    st.MESH_TYPE = MESH_TELESCOPING;
    GRID_TEL_READ();
    return;
  }
  if (st.MESH_TYPE == MESH_2DM) {
    GRID_2DM_READ();
    return;
  }
  if (st.MESH_TYPE != MESH_CARTESIAN) DIAG_ERROR("Unsupported Input Grid Type");
  // No GRID_FILE card and no grid file by the run's name: no grid at all.
  const bool there = input_check(st.grid_file, "GRID_FILE", ext_is_h5(st.grid_file) ? input_bytes::hdf5 : input_bytes::grid);
  if (st.grid_file == run_files.grid_file && !there)
    DIAG_ERROR("No grid is given: the control file has no GRID_FILE card",
               "  and there is no grid file by the run's name: " + st.grid_file,
               "  Control file: " + run_files.control_file);
  const std::string ext = str_lower(FILE_EXT(st.grid_file));
  if (ext.rfind("h5", 0) == 0) {
    GRID_XMDF_READ();
  } else if (ext.rfind("cart", 0) == 0) {
    GRID_CART_READ();
  } else {
    DIAG_ERROR("Unsupported grid file extension: " + FILE_EXT(st.grid_file),
               "  Grid file: " + st.grid_file,
               "  Grid files end in .h5 or .cart (Cartesian), .tel (telescoping) or .2dm (mesh).");
  }
}

// The reference height of the run (grid/level_datum.h), chosen from the
// bed as read (on a mesh its nodes), unless a continued run keeps its own;
// the bed is then held above it.
void grid_datum_apply() {
  GRID_ARRAYS& g = grid;
  const GRID_SIZES& s = grid_sizes;
  const bool mesh = s.NNODES > 0 && g.zbnode.size() >= static_cast<std::size_t>(s.NNODES);
  if (!level_datum.kept) {
    double lo = 0.0, hi = 0.0;
    bool any = false;
    const int n = mesh ? s.NNODES : std::min<int>(s.NCELLS, static_cast<int>(g.zb.size()));
    for (int i = 1; i <= n; ++i) {
      const double z = mesh ? g.zbnode(i) : g.zb(i);
      lo = any ? std::min(lo, z) : z;
      hi = any ? std::max(hi, z) : z;
      any = true;
    }
    level_datum.z = level_datum.allowed && any ? LEVEL_DATUM_CHOOSE(lo, hi) : 0.0;
    double water = 0.0;
    if (level_datum.z != 0.0 && level_datum.start_water && level_datum.start_water(water))
      level_datum.z = LEVEL_DATUM_NEAR_WATER(level_datum.z, water);
  }
  if (level_datum.z == 0.0) return;
  for (std::size_t i = 1; i <= g.zb.size(); ++i) g.zb(i) = LEVEL_IN(g.zb(i));
  if (mesh)
    for (std::size_t i = 1; i <= g.zbnode.size(); ++i) g.zbnode(i) = LEVEL_IN(g.zbnode(i));
}

}  // namespace

void GRID_READ() {
  grid_read_file();
  grid_datum_apply();
}

}  // namespace vrx
