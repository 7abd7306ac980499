// Geometry initialisation: completes the metrics of the grid just read.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/grid_inputs.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "base/text_format.h"

namespace vrx {

std::string grid_run_stem() { return run_files.flow_path + run_files.flow_base; }

namespace {

// The one-line descriptions GRID_HPROJ_TEXT and GRID_VPROJ_TEXT of the grid
// projection, e.g. "LOCAL, LOCAL, ZONE    0, METERS" (with the quotes).
void projection_texts() {
  GRID_SETTINGS& st = grid_settings;
  const PROJECTION_TYPE& p = st.GRID_PROJ;
  st.GRID_HPROJ_TEXT = "\"" + PROJ_NAME(PROJ_DATUM_NAMES, p.datum) + ", " +
                       PROJ_NAME(PROJ_SYSTEM_NAMES, p.system) + ", ZONE " + fmt_I(p.zone, 4) +
                       ", " + PROJ_NAME(PROJ_UNIT_NAMES, p.units) + "\"";
  st.GRID_VPROJ_TEXT = "\"" + PROJ_NAME(PROJ_VDATUM_NAMES, p.vdatum) + ", " +
                       PROJ_NAME(PROJ_VUNIT_NAMES, p.vunits) + "\"";
}

// Mean, largest and smallest area of the active cells.
void area_statistics() {
  GRID_SETTINGS& st = grid_settings;
  const int nc = grid_sizes.NCELLS;
  float asum = 0.0f, amax = -std::numeric_limits<float>::max(), amin = std::numeric_limits<float>::max();
  for (int i = 1; i <= nc; ++i) {
    asum += grid.areap(i);
    amax = std::max(amax, grid.areap(i));
    amin = std::min(amin, grid.areap(i));
  }
  st.AREA_MEAN = nc > 0 ? asum / static_cast<float>(nc) : 0.0f;
  st.AREA_MAX = amax;
  st.AREA_MIN = amin;
}

}  // namespace

void GEO_OWN_FACES() {
  GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
  g.FACE_OWN_COUNT.assign(nd, 0);
  g.FACE_OWN_LIST.assign(nf, nd, 0);
  // A face still open when its cell comes is owned by it; the same face seen
  // from the neighbour is closed then.
  std::vector<char> open(static_cast<std::size_t>(nf) * (nd + 1), 1);
  auto flag = [&](int k, int i) -> char& { return open[static_cast<std::size_t>(i) * nf + (k - 1)]; };
  for (int i = 1; i <= nc; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      if (!flag(k, i)) continue;
      flag(g.FACE_BACK(k, i), g.cell2cell(k, i)) = 0;
      g.FACE_OWN_LIST(++g.FACE_OWN_COUNT(i), i) = k;
    }
}

void GEO_INIT() {
  if (grid_sizes.NCELLS <= 0)
    DIAG_ERROR("No active cells in grid", "  Grid file: " + grid_settings.grid_file);
  if (grid_settings.MESH_TYPE <= MESH_TELESCOPING) GEO_METRICS();
  else GEO_STENCIL();
  area_statistics();
  projection_texts();
  if (bathy_update.bupd_on) GEO_INIT_BATHYDATA();
}

}  // namespace vrx
