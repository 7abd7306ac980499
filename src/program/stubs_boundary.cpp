// Stand-ins for the boundary-condition area (src/boundary), which replaces
// this file with its boundary cards, records, evaluation and summary.
#include <algorithm>

#include "grid/grid_data.h"
#include "program/stubs.h"

namespace vrx {

void BOUND_DEFAULTS() {}
void BOUND_CARDS(std::string_view, bool& found) { found = false; }
// No boundary records yet: every face of an active cell towards a ghost cell
// is a closed (wall) face.
void BOUND_INIT() {
  Array1<int> ghost_free(static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0)), 1);
  WALL_FACES_BUILD(ghost_free);
}
void BOUND_SUMMARY() {}

}  // namespace vrx
