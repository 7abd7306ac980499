// ASCII Cartesian grid file (".cart"): keyword lines and value blocks for the
// grid's placement, column and row coordinates, depths and cell activity.
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/grid_text.h"
#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/units.h"

namespace vrx {

namespace {

const std::string kResX = "Problem reading grid resolution in x-direction";
const std::string kResY = "Problem reading grid resolution in y-direction";
const std::string kDepths = "Problem reading water depths";
const std::string kActivity = "Problem reading cell activity";
// The narrowest column or row a grid may have: below it face lengths and
// areas lose their meaning in 4-byte reals.
constexpr float kMinWidth = 1.0e-6f;
constexpr float kDepthMax = 1.0e5f;  // m: 100 km

struct CartReader {
  gridtext::LineFile& in;
  const std::string& file;

  std::string at() const { return "  File: " + file + ", line " + free_int(in.line_number()); }

  // A value with an optional units word on a keyword line.
  float value_units(const std::vector<std::string>& tok, const std::string& line,
                    std::string_view units) {
    float v;
    if (tok.size() < 2) CARD_VALUE_FATAL(line, "  Missing Card Value", at());
    if (!parse_float(tok[1], v)) CARD_VALUE_FATAL(line, "  Card value is not a number", at());
    std::string from = tok.size() >= 3 ? tok[2] : std::string(units);
    // A units word that does not convert: the conversion's report, then the
    // line that holds it (in the diagnostic file as well as on the screen).
    if (auto p = unitconv_problem(from, units); !p.empty()) {
      if (p.size() == 1) DIAG_ERROR(p[0], "  " + line, at());
      DIAG_ERROR(p[0], p[1], p[2], "  " + line, at());
    }
    UNITCONV_SCAL(from, units, v);
    return v;
  }

  // An origin coordinate in metres, 8-byte (projected coordinates reach
  // 1e7 m): checked as every keyword value, then read in full precision.
  double origin_value(const std::vector<std::string>& tok, const std::string& line) {
    value_units(tok, line, "m");
    double v = 0.0;
    parse_double(tok[1], v);
    return gridtext::length_in_metres(v, tok.size() >= 3 ? std::string_view(tok[2]) : "m");
  }

  int count(const std::vector<std::string>& tok, const std::string& what) {
    int n;
    if (tok.size() < 2 || !parse_int(tok[1], n) || n <= 0)
      DIAG_ERROR("Problem reading the number of cells in " + what, at());
    return n;
  }

  // A closing line that holds a number means the block has more values
  // than its count.
  void close_block(const std::string& what) {
    std::string closing;
    in.next(closing);
    const auto tok = tokenize(closing);
    float v;
    if (!tok.empty() && parse_float(tok[0], v))
      DIAG_ERROR(what, "  More values than the number of cells", at());
  }

  // n values in free format over as many lines as needed, then the closing line.
  template <class T>
  bool values(int n, Array1<T>& a, const std::string& what) {
    std::vector<std::string> v;
    std::size_t extra = 0;
    if (!in.record(static_cast<std::size_t>(n), v, &extra)) return false;
    if (extra > 0) DIAG_ERROR(what, "  More values than the number of cells", at());
    a.assign(n, T());
    for (int m = 1; m <= n; ++m) {
      bool ok;
      if constexpr (std::is_same_v<T, int>) ok = parse_int(v[m - 1], a(m));
      else ok = parse_float(v[m - 1], a(m));
      if (!ok) return false;
    }
    close_block(what);
    return true;
  }

  // n lines each starting with a width; the coordinates are their sums.
  // They are stored as they are read: a count the file cannot hold ends at
  // the file's end, never sizes the array.
  bool widths(int n, Array1<float>& a, const std::string& what) {
    std::vector<float> sums;
    std::string line;
    float sum = 0.0f;
    for (int m = 1; m <= n; ++m) {
      if (!in.next(line)) return false;
      auto tok = tokenize(line);
      float w;
      if (tok.empty() || !parse_float(tok[0], w)) return false;
      // A width of 0 or less is named with its column or row below.
      if (w > 0.0f)
        VALUE_RANGE_CHECK(w, gridtext::kCellWidth, file, what == kResX ? "GRID_RESOLUTION_X_BEGIN" : "GRID_RESOLUTION_Y_BEGIN",
                          in.line_number());
      sum += w;
      sums.push_back(sum);
    }
    a.assign(sums.size(), 0.0f);
    std::copy(sums.begin(), sums.end(), a.data());
    close_block(what);
    return true;
  }
};

}  // namespace

void GRID_CART_READ() {
  GRID_SIZES& gs = grid_sizes;
  GRID_SETTINGS& st = grid_settings;
  GRID_ARRAYS& g = grid;
  const std::string file = st.grid_file;
  gridtext::LineFile in(file, "GRID_FILE");
  if (!in.ok()) DIAG_ERROR("Grid file: " + file, "  not found.");
  CartReader rd{in, file};

  st.NCELLS_X = st.NCELLS_Y = 0;
  g.CART_COORDS_I.clear();
  g.CART_COORDS_J.clear();
  g.CART_DEPTHS.clear();
  g.CART_TYPES.clear();
  bool have_i = false, have_j = false, have_depths = false, have_types = false;
  float width_x = 0.0f, width_y = 0.0f;  // single-line REGULAR resolutions
  bool single_x = false, single_y = false;

  // A block may come only once, and only after the sizes it needs.
  auto need = [&](bool& have, const char* block, bool x, bool y) {
    if (have) DIAG_ERROR("Grid file: block " + std::string(block) + " given twice", rd.at());
    if ((x && st.NCELLS_X <= 0) || (y && st.NCELLS_Y <= 0))
      DIAG_ERROR("Grid file: block " + std::string(block) +
                     " comes before the number of cells it needs (GRID_NUMBER_CELLS_X and "
                     "GRID_NUMBER_CELLS_Y)",
                 rd.at());
    have = true;
  };

  // The cells with their ring of ghost cells are counted in 4-byte integers
  // throughout the model: refuse a grid whose count does not fit.
  auto fits = [&] {
    if (st.NCELLS_X <= 0 || st.NCELLS_Y <= 0) return;
    const long long n = (static_cast<long long>(st.NCELLS_X) + 2) * (static_cast<long long>(st.NCELLS_Y) + 2);
    if (n > std::numeric_limits<int>::max())
      DIAG_ERROR("Grid file: " + std::to_string(st.NCELLS_X) + " x " + std::to_string(st.NCELLS_Y) +
                     " cells are more than the model can number (at most " +
                     std::to_string(std::numeric_limits<int>::max()) + " with the ghost cells)",
                 rd.at());
  };

  std::string line;
  while (in.next(line)) {
    const auto tok = tokenize(line);
    if (tok.empty()) continue;
    const std::string& key = tok[0];
    if (key == "GRID_ANGLE") {
      st.GRID_ROTATION = 360.0f - gridtext::grid_angle_checked(rd.value_units(tok, line, "deg"), line, rd.at());
    } else if (key == "GRID_ORIGIN_X") {
      st.GRID_ORIGIN_X = rd.origin_value(tok, line);
    } else if (key == "GRID_ORIGIN_Y") {
      st.GRID_ORIGIN_Y = rd.origin_value(tok, line);
    } else if (key == "GRID_NUMBER_CELLS_X") {
      st.NCELLS_X = rd.count(tok, "x-direction");
      fits();
    } else if (key == "GRID_NUMBER_CELLS_Y") {
      st.NCELLS_Y = rd.count(tok, "y-direction");
      fits();
    } else if (key == "GRID_RESOLUTION_X_BEGIN") {
      need(have_i, "GRID_RESOLUTION_X_BEGIN", true, false);
      if (!rd.widths(st.NCELLS_X, g.CART_COORDS_I, kResX))
        DIAG_ERROR(kResX, rd.at());
    } else if (key == "GRID_RESOLUTION_Y_BEGIN") {
      need(have_j, "GRID_RESOLUTION_Y_BEGIN", false, true);
      if (!rd.widths(st.NCELLS_Y, g.CART_COORDS_J, kResY))
        DIAG_ERROR(kResY, rd.at());
    } else if (key == "GRID_COORDSI_BEGIN" || key == "GRID_COORDS_I_BEGIN") {
      need(have_i, "GRID_COORDS_I_BEGIN", true, false);
      if (!rd.values(st.NCELLS_X, g.CART_COORDS_I, kResX))
        DIAG_ERROR(kResX, rd.at());
    } else if (key == "GRID_COORDSJ_BEGIN" || key == "GRID_COORDS_J_BEGIN") {
      need(have_j, "GRID_COORDS_J_BEGIN", false, true);
      if (!rd.values(st.NCELLS_Y, g.CART_COORDS_J, kResY))
        DIAG_ERROR(kResY, rd.at());
    } else if (key == "GRID_RESOLUTION_X") {
      // A regular grid's spacing on one line: every column that wide.
      if (have_i) DIAG_ERROR("Grid file: resolution in x-direction given twice", rd.at());
      have_i = single_x = true;
      width_x = rd.value_units(tok, line, "m");
      if (!(width_x >= kMinWidth)) DIAG_ERROR(kResX, "  " + line, "  The width must be at least 1e-6 m", rd.at());
      VALUE_RANGE_CHECK(width_x, gridtext::kCellWidth, file, "GRID_RESOLUTION_X", in.line_number());
    } else if (key == "GRID_RESOLUTION_Y") {
      if (have_j) DIAG_ERROR("Grid file: resolution in y-direction given twice", rd.at());
      have_j = single_y = true;
      width_y = rd.value_units(tok, line, "m");
      if (!(width_y >= kMinWidth)) DIAG_ERROR(kResY, "  " + line, "  The width must be at least 1e-6 m", rd.at());
      VALUE_RANGE_CHECK(width_y, gridtext::kCellWidth, file, "GRID_RESOLUTION_Y", in.line_number());
    } else if (key == "GRID_DEPTHS_BEGIN") {
      need(have_depths, "GRID_DEPTHS_BEGIN", true, true);
      if (!rd.values(st.NCELLS_X * st.NCELLS_Y, g.CART_DEPTHS, kDepths))
        DIAG_ERROR(kDepths, rd.at());
      // No bed lies 100 km from the datum: a depth beyond that (or one that
      // is not a number) is a damaged value, and would only surface as a
      // diverging flow.
      for (int m = 1; m <= st.NCELLS_X * st.NCELLS_Y; ++m)
        if (!(std::fabs(g.CART_DEPTHS(m)) <= kDepthMax))
          DIAG_ERROR(kDepths,
                     "  Cell " + std::to_string(m) + ": " + free_real(g.CART_DEPTHS(m)) +
                         " is not a depth within 100 km of the datum",
                     rd.at());
    } else if (key == "GRID_ACTIVITY_BEGIN" || key == "GRID_ACTIVE_BEGIN") {
      need(have_types, "GRID_ACTIVITY_BEGIN", true, true);
      if (!rd.values(st.NCELLS_X * st.NCELLS_Y, g.CART_TYPES, kActivity))
        DIAG_ERROR(kActivity, rd.at());
    }
    // GRID_TYPE, GRID_VERSION, GRID_MODIFICATION_NUMBER and any other line: skipped.
  }

  const std::string f = "  Grid file: " + file;
  if (st.NCELLS_X <= 0) DIAG_ERROR("Grid file without GRID_NUMBER_CELLS_X", f);
  if (st.NCELLS_Y <= 0) DIAG_ERROR("Grid file without GRID_NUMBER_CELLS_Y", f);
  if (single_x) {
    g.CART_COORDS_I.assign(st.NCELLS_X, 0.0f);
    for (int i = 1; i <= st.NCELLS_X; ++i) g.CART_COORDS_I(i) = width_x * static_cast<float>(i);
  }
  if (single_y) {
    g.CART_COORDS_J.assign(st.NCELLS_Y, 0.0f);
    for (int j = 1; j <= st.NCELLS_Y; ++j) g.CART_COORDS_J(j) = width_y * static_cast<float>(j);
  }
  if (!have_i) DIAG_ERROR("Grid file without column widths or coordinates in x-direction", f);
  if (!have_j) DIAG_ERROR("Grid file without row heights or coordinates in y-direction", f);
  if (!have_depths) DIAG_ERROR("Grid file without water depths (GRID_DEPTHS_BEGIN)", f);
  const long long nfull = static_cast<long long>(st.NCELLS_X) * st.NCELLS_Y;
  if (static_cast<int>(g.CART_COORDS_I.size()) != st.NCELLS_X ||
      static_cast<int>(g.CART_COORDS_J.size()) != st.NCELLS_Y ||
      static_cast<long long>(g.CART_DEPTHS.size()) != nfull ||
      (have_types && static_cast<long long>(g.CART_TYPES.size()) != nfull))
    DIAG_ERROR("Grid file: the numbers of cells changed after a block that used them", f);
  GRID_CART_CHECK_EDGES(kResX, kResY);
  gs.NCELLS_FULL = static_cast<int>(nfull);
  if (!have_types) {
    g.CART_TYPES.assign(gs.NCELLS_FULL, 1);
    // Only the no-data mark itself (to the rounding of a 4-byte value) is
    // no data: a bed of +998.5 m is a bed.
    for (int c = 1; c <= gs.NCELLS_FULL; ++c)
      if (std::fabs(g.CART_DEPTHS(c) + 999.0f) <= 1.0e-4f) g.CART_TYPES(c) = 0;
  }
  GRID_CART_SETUP();
}

}  // namespace vrx
