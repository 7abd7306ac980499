// Cell latitudes from the float property "Lats" of an XMDF file.
#include <algorithm>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "grid/grid.h"
#include "grid/grid_inputs.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

bool GEO_READ_LATS(Array1<float>& CELL_LAT) {
  const GRID_SETTINGS& st = grid_settings;
  // The group is the latitude path up to its last "/" (the property's own
  // name is always "Lats"); a path without one names the file's root.
  const std::string& path = st.lat_path;
  const auto cut = path.find_last_of('/');
  std::string group = cut == std::string::npos ? std::string("/") : path.substr(0, cut + 1);
  if (group.size() > 1 && group.back() == '/') group.pop_back();

  const int n = grid_sizes.NCELLS_FULL;
  std::vector<float> lats(static_cast<std::size_t>(n > 0 ? n : 0));
  int ierr = 0;
  hid_t fid = -1, gid = -1;
  bool ok = n > 0 && XMDF_FILE_OPEN(st.lat_file, fid, true, ierr) >= 0;
  if (ok) ok = XMDF_GROUP_OPEN(fid, group, gid, ierr) >= 0;
  if (ok) ok = XMDF_PROP_READ_FLOAT(gid, "Lats", n, lats, ierr) >= 0;
  if (gid >= 0) XMDF_GROUP_CLOSE(gid, ierr);
  if (fid >= 0) XMDF_FILE_CLOSE(fid, ierr);
  if (!ok) {
    DIAG_WARNING("Could not read cell latitudes", "  File: " + st.lat_file, "  Group: " + group,
                 "  Property: Lats", "  Average latitude kept: " + fmt_F(st.avg_latitude, 8, 3) + " deg");
    return false;
  }
  const GRID_ARRAYS& g = grid;
  const int nmap = std::min(n, static_cast<int>(g.CELL_FULL2ACT.size()));
  for (int j = 1; j <= nmap; ++j) {
    const int a = g.CELL_FULL2ACT(j);
    if (a >= 1 && a <= static_cast<int>(CELL_LAT.size())) CELL_LAT(a) = lats[static_cast<std::size_t>(j - 1)];
  }
  return true;
}

}  // namespace vrx
