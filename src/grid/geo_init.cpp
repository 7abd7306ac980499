// Geometry initialisation: completes the metrics of the grid just read.
#include <string>

#include "grid/grid.h"
#include "run/diag.h"
#include "run/run_files.h"
#include "run/text_format.h"

namespace vrx {

std::string grid_run_stem() { return run_files.flow_path + run_files.flow_base; }

void GEO_PROJECTION_TEXTS() {
  GRID_SETTINGS& st = grid_settings;
  const PROJECTION_TYPE& p = st.GRID_PROJ;
  st.GRID_HPROJ_TEXT = "\"" + PROJ_NAME(PROJ_DATUM_NAMES, p.datum) + ", " +
                       PROJ_NAME(PROJ_SYSTEM_NAMES, p.system) + ", ZONE " + fmt_I(p.zone, 4) +
                       ", " + PROJ_NAME(PROJ_UNIT_NAMES, p.units) + "\"";
  st.GRID_VPROJ_TEXT = "\"" + PROJ_NAME(PROJ_VDATUM_NAMES, p.vdatum) + ", " +
                       PROJ_NAME(PROJ_VUNIT_NAMES, p.vunits) + "\"";
}

void GEO_INIT() {
  if (grid_sizes.NCELLS <= 0)
    DIAG_ERROR("No active cells in grid", "  Grid file: " + grid_settings.grid_file);
  if (grid_settings.MESH_TYPE <= MESH_TELESCOPING) GEO_METRICS();
  else GEO_STENCIL();
}

}  // namespace vrx
