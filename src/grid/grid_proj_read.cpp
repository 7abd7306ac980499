// The projection of the flow grid from the coordinate metadata of an XMDF
// grid file: units and vertical datum attributes and the well-known text of
// the horizontal projection.
#include <string>
#include <string_view>

#include "grid/grid.h"
#include "grid/grid_inputs.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

constexpr std::size_t WKT_MAX = 1000;  // characters of the WKT that are parsed

// Text of a path up to (not including) its last "/"; empty without one.
std::string parent_of(std::string_view path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

// The quoted name that follows key[ in the WKT, e.g. PROJCS["name", ...];
// blank when the key or its quotes are missing.
std::string quoted_name_after(std::string_view wkt, std::string_view key) {
  const auto p = wkt.find(key);
  if (p == std::string_view::npos) return {};
  const auto q1 = wkt.find('"', p + key.size());
  if (q1 == std::string_view::npos) return {};
  const auto q2 = wkt.find('"', q1 + 1);
  if (q2 == std::string_view::npos) return {};
  return std::string(wkt.substr(q1 + 1, q2 - q1 - 1));
}

// An integer of at most four digit columns at the start of text (blanks
// ignored); false when it holds no digit or something else.
bool four_columns(std::string_view text, int& v) {
  const std::string_view t = text.substr(0, 4);
  int r = 0;
  bool any = false;
  for (char c : t) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return false;
    r = 10 * r + (c - '0');
    any = true;
  }
  if (any) v = r;
  return any;
}

}  // namespace

void GRID_XMDF_PROJ_READ() {
  GRID_SETTINGS& st = grid_settings;
  PROJECTION_TYPE& pr = st.GRID_PROJ;
  const std::string grid_group = parent_of(st.celltypes_path);
  std::string parent = parent_of(grid_group);
  if (parent.empty()) parent = "/";

  int ierr = 0;
  hid_t fid = -1, pid = -1, cid = -1;
  bool ok = XMDF_FILE_OPEN(st.grid_file, fid, true, ierr) >= 0;
  if (ok) ok = XMDF_GROUP_OPEN(fid, parent, pid, ierr) >= 0;
  if (ok) ok = XMDF_COORDS_GROUP_OPEN(pid, cid, ierr) >= 0;
  auto close_all = [&] {
    if (cid >= 0) XMDF_GROUP_CLOSE(cid, ierr);
    if (pid >= 0) XMDF_GROUP_CLOSE(pid, ierr);
    if (fid >= 0) XMDF_FILE_CLOSE(fid, ierr);
  };
  if (!ok) {
    st.GRID_HPROJ_TEXT = "\"Local, m\"";
    st.GRID_VPROJ_TEXT = "\"Local, m\"";
    close_all();
    return;
  }

  std::string datum_label, system_label, zone_label, hunit_label, vdatum_label, vunit_label;
  int v = -1;
  if (XMDF_HORIZ_UNITS_READ(cid, v, ierr) < 0) v = -1;
  if (v == 0 || v == 1) {
    hunit_label = v == 0 ? "US ft" : "Intl ft";
    pr.units = PROJ_FEET;
  } else {
    hunit_label = "m";
    pr.units = PROJ_METERS;
  }
  v = -1;
  if (XMDF_VERT_UNITS_READ(cid, v, ierr) < 0) v = -1;
  if (v == 0) vunit_label = "US ft", pr.vunits = PROJ_V_FEET;
  else if (v == 1) vunit_label = "Intl ft", pr.vunits = PROJ_V_FEET;
  else if (v == 2) vunit_label = "m", pr.vunits = PROJ_V_METERS;
  v = -1;
  if (XMDF_VERT_DATUM_READ(cid, v, ierr) < 0) v = -1;
  if (v == 0) vdatum_label = "Local", pr.vdatum = 9;
  else if (v == 1) vdatum_label = "NGVD29", pr.vdatum = 8;
  else if (v == 2) vdatum_label = "NAVD88", pr.vdatum = 7;
  int version = 1;
  XMDF_COORD_VERSION_READ(cid, version, ierr);

  int length = 0;
  std::string wkt;
  if (XMDF_WKT_LENGTH(cid, length, ierr) >= 0 && XMDF_WKT_READ(cid, wkt, ierr) >= 0) {
    if (wkt.size() > WKT_MAX) wkt.resize(WKT_MAX);
    // The PROJCS name: the system before its first "_", the zone after it.
    const std::string name = quoted_name_after(wkt, "PROJCS[");
    const auto us = name.find('_');
    system_label = name.substr(0, us);
    zone_label = us == std::string::npos ? std::string() : name.substr(us + 1);
    if (system_label.rfind("UTM", 0) == 0) {
      pr.system = PROJ_UTM;
      // "Zone_15_N...": the number from the sixth character to the next "_".
      if (zone_label.size() > 5) {
        std::string_view digits = std::string_view(zone_label).substr(5);
        digits = digits.substr(0, digits.find('_'));
        four_columns(digits, pr.zone);
      }
    } else if (system_label.rfind("NAD83", 0) == 0 || system_label.rfind("NAD27", 0) == 0) {
      system_label = "State Plane";
      pr.system = PROJ_STATE_PLANE;
      std::string code;
      if (STPLANE_ZONE_FIND(zone_label, code)) four_columns(code, pr.zone);
    }
    datum_label = quoted_name_after(wkt, "DATUM[");
    if (datum_label == "NAD83" || datum_label == "D_NORTH_AMERICAN_1983") {
      pr.datum = PROJ_NAD83;
      datum_label = "NAD83";
    } else if (datum_label == "NAD27" || datum_label == "D_NORTH_AMERICAN_1927") {
      pr.datum = PROJ_NAD27;
      datum_label = "NAD27";
    }
  }
  close_all();
  st.GRID_HPROJ_TEXT = "\"" + datum_label + ", " + system_label + ", " + zone_label + ", " + hunit_label + "\"";
  st.GRID_VPROJ_TEXT = "\"" + vdatum_label + ", " + vunit_label + "\"";
}

}  // namespace vrx
