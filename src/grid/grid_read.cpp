// "Reading Grid": picks the reader for the grid kind and the grid file.
#include <string>

#include "grid/grid.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"

namespace vrx {

namespace {
bool ext_is_h5(const std::string& file) { return str_lower(FILE_EXT(file)).rfind("h5", 0) == 0; }
}  // namespace

void GRID_READ() {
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

}  // namespace vrx
