// Stand-alone parent set-ups: one parent simulation prepared for one list of
// target points in a single call (grid, projection, tables, solution
// files). They build exactly the tables of the nested-boundary set-up.
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/files.h"
#include "boundary/nest.h"
#include "boundary/nest_tables.h"
#include "grid/grid_data.h"
#include "readers/free_format.h"
#include "readers/readers.h"

namespace vrx {

namespace {

// Builds the interpolation table from one parent to a list of target points, using a temporary
// parent record and handing the results back through the reference arguments. For a mesh parent
// the nodes are read, brought into the child's projection and tabulated before the solution files
// are checked. For a parent of this model the control file comes first, because it decides which
// grid reader runs and what that reader is given.
constexpr float kStandaloneMaxDistance = 1.0e6f;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// A mesh model's solution file: it must exist; a fort.63 / fort.64 file has
// no dataset path and must hold its two header lines; an XMDF file without
// a path takes the mesh model's default dataset.
void mesh_solution(std::string& file, std::string& path, const char* what, const char* fort_ext,
                   const char* default_path, const char* path_warning) {
  if (!file_exists(file)) DIAG_ERROR(std::string("Could not find parent ") + what + " solution file: ", file);
  const std::string ext = str_lower(FILE_EXT(file));
  // Searching from position 0 makes this a prefix test. An extension that matches neither this nor
  // h5 leaves the path as given.
  if (ext.rfind(fort_ext, 0) == 0) {
    path.clear();
    FreeFormatFile f;
    if (!f.open(file, "PARENT block (parent solution)", input_bytes::dataset) || !f.skip_line() || !f.skip_line())
      DIAG_ERROR("Could not read the header of parent solution file: ", file);
  } else if (ext.rfind("h5", 0) == 0 && path.empty()) {
    path = default_path;
    DIAG_WARNING(path_warning, "  Setting path to default: ", path);
  }
}

}  // namespace

// The nodes are moved to the child's projection, so the targets x and y go to the table
// unconverted. proj, wse_path and vel_path may come back changed.
void NEST_ADCIRC_PARENT_SETUP(const std::string& grid_file, int& nnodes, PROJECTION_TYPE& proj, int n,
                              const Array1<double>& x, const Array1<double>& y, int& nper, Array2<int>& idx,
                              Array2<float>& wgt, std::string& wse_file, std::string& wse_path,
                              std::string* vel_file, std::string* vel_path, float* angle) {
  BC_PARENT_TYPE p;
  p.ptype = 2;
  Array1<float> depth;
  ADCIRC_GRID_READ(grid_file, p.nelem, p.npcells, p.x, p.y, depth, p.elem2node);
  nnodes = p.npcells;
  // Must precede the conversion, which needs a real horizontal projection to start from.
  NEST_MESH_PROJECTION_DEFAULT(proj);
  if (p.npcells > 0) PROJ_CONVERT(proj, grid_settings.GRID_PROJ, p.npcells, p.x.data(), p.y.data());
  nper = 3;
  NEST_TABLE_MESH(p, n, x, y, kStandaloneMaxDistance, idx, wgt);
  mesh_solution(wse_file, wse_path, "water level", "63", "Datasets/Water Surface Elevation (63)",
                "Path not specified for water surface elevation in XMDF file");
  // Without both velocity arguments the set-up ends here and angle keeps the caller's value.
  if (!vel_file || !vel_path) return;
  mesh_solution(*vel_file, *vel_path, "current velocity", "64", "Datasets/Depth-averaged Velocity (64)",
                "Path not specified for depth-averaged current velocity in XMDF file");
  // Only the child grid's rotation counts for a mesh parent: 30 degrees gives about 0.524.
  if (angle) *angle = static_cast<float>(grid_settings.GRID_ROTATION * kDegToRad);
}

void NEST_PARENT_SETUP(const std::string& control_file, double& start_day, std::string& grid_file, int& ncells,
                       PROJECTION_TYPE& proj, int n, const Array1<double>& x, const Array1<double>& y, int& nper,
                       Array2<int>& idx, Array2<float>& wgt, std::string& wse_file, std::string& wse_path,
                       std::string* vel_file, std::string* vel_path, float* angle) {
  BC_PARENT_TYPE p;
  p.ptype = 1;
  // The caller's projection goes in as the starting value for the card reader, and the outcome is
  // handed back after the call.
  p.proj = proj;
  // Velocity needs both pointers; if one is null, the reader gets null for both.
  const bool vel = vel_file && vel_path;
  NEST_PARENT_CARDS_READ(control_file, grid_file, p.proj, wse_file, wse_path, vel ? vel_file : nullptr,
                         vel ? vel_path : nullptr, start_day, p.celltypepath, p.xorigin, p.yorigin, p.gridangle,
                         p.telescoping);
  proj = p.proj;
  // Rotation of the child relative to the parent: 30 against 10 degrees gives about 0.349 rad.
  // Unlike the mesh set-up, this is set even without velocity arguments.
  if (angle) *angle = static_cast<float>((grid_settings.GRID_ROTATION - p.gridangle) * kDegToRad);
  if (p.telescoping) {
    // Must be set before the table is built, which sizes and loops over its neighbour arrays by
    // this count.
    p.maxfaces = 6;
    NEST_PARENT_GRID_READ(grid_file, p);
  } else {
    p.maxfaces = 4;
    NEST_PARENT_GRID_XMDF_READ(grid_file, p.celltypepath, p);
  }
  ncells = p.npcells;
  nper = 4;
  NEST_TABLE_CELLS(p, n, x, y, kStandaloneMaxDistance, idx, wgt);
}

}  // namespace vrx
