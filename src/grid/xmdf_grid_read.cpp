// Cartesian grid from an XMDF grid file ("_grid.h5").
#include "grid/grid.h"
#include "run/diag.h"

namespace vrx {

void GRID_XMDF_READ() {
  DIAG_ERROR("Grid file: " + grid_settings.grid_file,
             "  XMDF grid files cannot be read by this build.");
}

}  // namespace vrx
