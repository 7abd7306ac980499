// Grid defaults and the grid cards of the control file.
#include <charconv>
#include <cmath>
#include <string>

#include "grid/grid.h"
#include "grid/grid_text.h"
#include "grid/grid_inputs.h"
#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/tokens.h"
#include "base/units.h"

namespace vrx {

double gridtext::length_in_metres(double value, std::string_view units) {
  const float f = UNITCONV_FACTOR(units, "m");
  if (f == 1.0f) return value;
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);  // shortest decimal of f
  double fd = f;
  std::from_chars(buf, r.ptr, fd);
  return value * fd;
}

float gridtext::grid_angle_checked(float deg, std::string_view line, std::string_view where) {
  // A turn of more than a full circle either way is a mistyped angle.
  if (!(std::fabs(deg) <= 360.0f))
    CARD_VALUE_FATAL(line, "  The grid angle must lie from -360 to 360 degrees: " + free_real(deg), where);
  return deg;
}

double gridtext::card_origin() {
  float f = 0.0f;
  int status = 0;
  CARD_VALUE_UNITS("m", "m", f, status);
  TokenReader r(card_line());
  std::string name, units;
  double v = 0.0;
  r.next(name);
  r.next(v);
  if (r.next(units) != 0) units = "m";
  return length_in_metres(v, units);
}

namespace {

[[noreturn]] void bad_card_value(const std::string& line) {
  CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
}

// The n-th value (1 = first after the card name) of the card line as text.
std::string card_text(int n) {
  TokenReader r(card_line());
  std::string s;
  for (int m = 0; m <= n; ++m)
    if (r.next(s) != 0) bad_card_value(card_line());
  return s;
}

// A number with an optional units word.
float card_number(std::string_view default_units, std::string_view target_units) {
  float v = 0.0f;
  int status = 0;
  CARD_VALUE_UNITS(default_units, target_units, v, status);
  return v;
}

// The file a card names (its one value): a relative name lies in the control
// file's folder; a name cut at an unquoted space stops.
std::string card_file_value() {
  const std::string name = card_text(1);
  CARD_FILE_NAME_END(2);
  return card_file_path(name);
}

}  // namespace

void GRID_DEFAULTS() {
  grid_sizes = GRID_SIZES{};
  grid = GRID_ARRAYS{};
  grid_settings = GRID_SETTINGS{};  // zone 0: no projection zone
  PROJ_DEFAULT(grid_settings.GRID_PROJ);
  grid_settings.grid_file = run_files.grid_file;
  grid_settings.tel_file = run_files.tel_file;
  bathy_update = BATHY_UPDATE_DATA{};
  grid_cellstrings = GRID_CELLSTRINGS{};
  grid_output = GRID_OUTPUT_SWITCHES{};
}

void GRID_CARDS(std::string_view card, bool& found) {
  GRID_SETTINGS& st = grid_settings;
  found = true;
  if (card == "GRID_MODIFICATION_NUMBER") {
    if (!parse_int(card_text(1), st.mod_number)) bad_card_value(card_line());
  } else if (card == "GRID_FILE") {
    st.grid_file = card_file_value();
    const std::string ext = str_lower(FILE_EXT(st.grid_file));
    if (ext.rfind("2dm", 0) == 0) st.MESH_TYPE = MESH_2DM;
  } else if (card == "TELESCOPING" || card == "TELESCOPING_FILE") {
    st.tel_file = card_file_value();
  } else if (card == "BATHYMETRY_DATASET") {
    // The first word names the grid file; the depths are read from the grid
    // file itself at the path that follows.
    st.depth_path = card_text(2);
  } else if (card == "BATHYMETRY_UPDATE_DATASET" || card == "BATHYMETRY_DATASETS") {
    bathy_update.bupd_file = card_file_path(card_text(1));
    bathy_update.bupd_path = card_text(2);
    CARD_FILE_NAME_END(3);
    bathy_update.bupd_on = true;
  } else if (card == "GRID_CELL_TYPES") {
    st.celltypes_path = card_text(1);
  } else if (card == "GRID_ANGLE") {
    st.GRID_ROTATION = 360.0f - gridtext::grid_angle_checked(card_number("deg", "deg"), card_line(), card_where());
  } else if (card == "GRID_ORIGIN_X") {
    st.GRID_ORIGIN_X = gridtext::card_origin();
  } else if (card == "GRID_ORIGIN_Y") {
    st.GRID_ORIGIN_Y = gridtext::card_origin();
  } else if (card == "CELL_LATITUDES") {
    CARD_DATASET(run_files.mp_file, run_files.flow_path, st.lat_file, st.lat_path);
  } else if (card == "CELL_LONGITUDES") {
    CARD_DATASET(run_files.mp_file, run_files.flow_path, st.lon_file, st.lon_path);
  } else if (card == "AVERAGE_LATITUDE" || card == "LATITUDE_AVERAGE") {
    st.avg_latitude = card_number("deg", "deg");
  } else if (card == "AVERAGE_LONGITUDE") {
    // Accepted; no part of the model uses an average longitude.
  } else if (card == "HORIZONTAL_PROJECTION_BEGIN" || card == "HORIZ_PROJ_BEGIN") {
    PROJ_HORIZ_BLOCK(st.GRID_PROJ);
  } else if (card == "VERTICAL_PROJECTION_BEGIN" || card == "VERT_PROJ_BEGIN") {
    PROJ_VERT_BLOCK(st.GRID_PROJ);
  } else {
    found = false;
  }
}

}  // namespace vrx
