// Stand-ins for the grid area (src/grid), which replaces this file with its
// grid cards, grid readers, geometry set-up and grid summary.
#include "grid/grid_data.h"
#include "run/driver/stubs.h"
#include "run/run_files.h"

namespace vrx {

void GRID_DEFAULTS() {
  grid_sizes = GRID_SIZES{};
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  grid_settings.grid_file = run_files.grid_file;
  grid_settings.tel_file = run_files.tel_file;
}
void GRID_CARDS(std::string_view, bool& found) { found = false; }
void GRID_SUMMARY() {}
// No grid reader yet: the grid stays empty, with arrays of consistent shape.
void GRID_READ() {
  const std::size_t nf = static_cast<std::size_t>(grid_sizes.NMAXFACES);
  grid.ncface.assign(0);
  grid.cell2cell.assign(nf, 0);
}
void GEO_INIT() {}

}  // namespace vrx
