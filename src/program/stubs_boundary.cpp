// Stand-in for the boundary initialisation and forcing (src/boundary), which
// turn the boundary records into cell strings, series and per-step values.
// Until they exist, a run that declares boundaries stops instead of running
// with closed boundaries; without boundaries every face of an active cell
// towards a ghost cell is a closed (wall) face.
#include <algorithm>

#include "base/diag.h"
#include "grid/grid_data.h"
#include "program/stubs.h"

namespace vrx {

void BOUND_INIT() {
  if (bnd.nboundaries() > 0)
    DIAG_ERROR("Open boundaries are not built yet: the boundary initialisation and forcing",
               "  Remove the boundary cards to run with closed boundaries");
  Array1<int> ghost_free(static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0)), 1);
  WALL_FACES_BUILD(ghost_free);
}

}  // namespace vrx
