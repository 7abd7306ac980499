// Grid summary and the "_grid.cart" copy of a Cartesian grid.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "grid/grid.h"
#include "grid/level_datum.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"

namespace vrx {

namespace {

std::string label(std::string_view s, std::size_t w) {
  std::string r(s);
  r.resize(std::max(w, r.size()), ' ');
  return r;
}

// 1PEw.d with as many decimals as the value needs to be read back as the
// same number (from 4 decimals, 1PE13.4, up to the full precision of a 4-byte
// or an 8-byte real), in a field of d + 9 characters. A grid placed in
// projected coordinates (an origin of 4.4e6 m) thus reads back to the
// millimetre, while values that four decimals hold keep their usual form.
std::string fmt_E_exact(double v, bool four_byte) {
  const int dmax = four_byte ? 8 : 16;
  for (int d = 4; d < dmax; ++d) {
    const std::string s = fmt_E(v, d + 9, d);
    const double back = std::strtod(s.c_str(), nullptr);
    if (four_byte ? static_cast<float>(back) == static_cast<float>(v) : back == v) return s;
  }
  return fmt_E(v, dmax + 9, dmax);
}
std::string fmt_E_exact(float v) { return fmt_E_exact(v, true); }
std::string fmt_E_exact(double v) { return fmt_E_exact(v, false); }

}  // namespace

void GRID_SUMMARY() {
  const GRID_SETTINGS& st = grid_settings;
  const GRID_SIZES& gs = grid_sizes;
  std::string dir, base, ext;
  FILE_SPLIT_PATH(st.grid_file, dir, base, ext);
  const std::string shown = ext.empty() ? base : base + "." + ext;

  DIAG_MESSAGE("");
  DIAG_MESSAGE("Grid ");
  DIAG_MESSAGE(label("  Grid File:", 31) + " " + shown);
  if (st.MESH_TYPE <= MESH_TELESCOPING) {
    DIAG_MESSAGE(label("  Depth Dataset:", 31) + " " + st.depth_path);
    DIAG_MESSAGE(label("  Orientation:", 31) + fmt_F(st.GRID_ROTATION, 8, 3) + " deg");
    DIAG_MESSAGE(label("  x-Origin:", 31) + fmt_F(st.GRID_ORIGIN_X, 13, 3) + " m");
    DIAG_MESSAGE(label("  y-Origin:", 31) + fmt_F(st.GRID_ORIGIN_Y, 13, 3) + " m");
  }
  DIAG_MESSAGE(label("  Average Latitude:", 31) + fmt_F(st.avg_latitude, 6, 2) + " deg");
  DIAG_MESSAGE(label("  Total cells:", 31) + fmt_I(gs.NCELLS_D, 7));
  DIAG_MESSAGE(label("  Active cells:", 31) + fmt_I(gs.NCELLS, 7));
  if (st.MESH_TYPE == MESH_TELESCOPING) {
    DIAG_MESSAGE(label("  Telescoping:", 32) + "ON");
    DIAG_MESSAGE(label("  Regular cells:", 30) + fmt_I(gs.NCELLS_SIMPLE, 7));
    DIAG_MESSAGE(label("  Joint cells:", 30) + fmt_I(gs.NCELLS_JOINT, 7));
  } else {
    DIAG_MESSAGE(label("  Telescoping:", 32) + "OFF");
  }
  const PROJECTION_TYPE& p = st.GRID_PROJ;
  DIAG_MESSAGE("  Horizontal Projection");
  DIAG_MESSAGE(label("    Coordinate System:", 32) + PROJ_NAME(PROJ_SYSTEM_NAMES, p.system));
  if (p.system != PROJ_LOCAL_SYSTEM) {
    DIAG_MESSAGE(label("    Datum:", 32) + PROJ_NAME(PROJ_DATUM_NAMES, p.datum));
    DIAG_MESSAGE(label("    Zone:", 32) + fmt_I(p.zone, 4));
  }
  DIAG_MESSAGE(label("    Units:", 32) + PROJ_NAME(PROJ_UNIT_NAMES, p.units));

  if (grid_output.ascii_input) {
    DIAG_MESSAGE("Writing ASCII grid file");
    // Only a Cartesian grid has the columns and rows the file describes.
    if (st.MESH_TYPE == MESH_CARTESIAN) GRID_CART_WRITE();
  }
}

void GRID_CART_WRITE() {
  const std::string prefix = grid_output.out_prefix.empty() ? grid_run_stem() : grid_output.out_prefix;
  GRID_CART_WRITE(prefix + "_grid.cart");
}

void GRID_CART_WRITE(const std::string& path) {
  const GRID_SETTINGS& st = grid_settings;
  const GRID_ARRAYS& g = grid;
  const int ni = static_cast<int>(g.CART_COORDS_I.size());
  const int nj = static_cast<int>(g.CART_COORDS_J.size());

  // Regular when every column width and every row height (active or not)
  // equals the first within 0.001, so that the single-width form keeps
  // every cell where it is.
  auto uniform = [](const Array1<float>& c, int n) {
    for (int i = 2; i <= n; ++i)
      if (std::fabs((c(i) - c(i - 1)) - c(1)) > 0.001f) return false;
    return true;
  };
  const bool regular = uniform(g.CART_COORDS_I, ni) && uniform(g.CART_COORDS_J, nj);

  std::ofstream out(path, std::ios::trunc);
  if (!out) DIAG_ERROR("Could not create the grid file: " + path);
  out << label("GRID_TYPE", 25) << (regular ? "REGULAR" : "RECTILINEAR") << '\n';
  out << label("GRID_VERSION", 25) << fmt_F(1.0, 4, 1) << '\n';
  out << label("GRID_MODIFICATION_NUMBER", 27) << fmt_I(0, 5) << '\n';
  out << label("GRID_ANGLE", 21) << fmt_E_exact(360.0f - st.GRID_ROTATION) << " 'deg'\n";
  out << label("GRID_ORIGIN_X", 21) << fmt_E_exact(st.GRID_ORIGIN_X) << " 'm'\n";
  out << label("GRID_ORIGIN_Y", 21) << fmt_E_exact(st.GRID_ORIGIN_Y) << " 'm'\n";
  out << label("GRID_NUMBER_CELLS_X", 21) << fmt_I(st.NCELLS_X, 6) << '\n';
  out << label("GRID_NUMBER_CELLS_Y", 21) << fmt_I(st.NCELLS_Y, 6) << '\n';
  if (regular) {
    out << label("GRID_RESOLUTION_X", 21) << fmt_E_exact(ni > 0 ? g.CART_COORDS_I(1) : 0.0f) << " m\n";
    out << label("GRID_RESOLUTION_Y", 21) << fmt_E_exact(nj > 0 ? g.CART_COORDS_J(1) : 0.0f) << " m\n";
  } else {
    out << "GRID_RESOLUTION_X_BEGIN\n";
    for (int i = 1; i <= ni; ++i)
      out << fmt_E_exact(i == 1 ? g.CART_COORDS_I(1) : g.CART_COORDS_I(i) - g.CART_COORDS_I(i - 1)) << '\n';
    out << "GRID_RESOLUTION_X_END\n";
    out << "GRID_RESOLUTION_Y_BEGIN\n";
    for (int j = 1; j <= nj; ++j)
      out << fmt_E_exact(j == 1 ? g.CART_COORDS_J(1) : g.CART_COORDS_J(j) - g.CART_COORDS_J(j - 1)) << '\n';
    out << "GRID_RESOLUTION_Y_END\n";
  }
  const int nfull = std::min(grid_sizes.NCELLS_FULL, static_cast<int>(g.CELL_FULL2ACT.size()));
  out << "GRID_DEPTHS_BEGIN\n";
  for (int f = 1; f <= nfull; ++f) {
    const int a = g.CELL_FULL2ACT(f);
    out << fmt_E_exact(a != 0 ? DEPTH_GIVEN(g.zb(a)) : -999.0f) << '\n';
  }
  out << "GRID_DEPTHS_END\n";
  out << "GRID_ACTIVITY_BEGIN\n";
  for (int f = 1; f <= nfull; ++f) out << fmt_I(g.CELL_FULL2ACT(f) != 0 ? 1 : 0, 5) << '\n';
  out << "GRID_ACTIVITY_END\n";
}

}  // namespace vrx
