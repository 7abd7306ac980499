// The size-class block of the control file: one class per block, its cards
// read into a new class record; the records kept in ascending order of
// characteristic diameter.
#include <cmath>
#include <string>
#include <utility>

#include "base/cards.h"
#include "base/diag.h"
#include "base/tokens.h"
#include "sediment/sed_blocks.h"
#include "sediment/sed_data.h"

namespace vrx {

namespace {

// Lines of a block, comment and blank lines not counted.
constexpr int SIZECLASS_BLOCK_LINES = 10;

bool among(std::string_view name, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (name == n) return true;
  return false;
}

// The n numbers after the card name; missing or unreadable: fatal.
void block_reals(float* v, int n) {
  const std::string& line = card_line();
  TokenReader r(line);
  std::string name;
  r.next(name);
  for (int k = 0; k < n; ++k) {
    int st = r.next(v[k]);
    if (st == -1) CARD_VALUE_FATAL(line, "  Missing Card Value", card_where());
    if (st > 0) CARD_VALUE_FATAL(line, "  Card value is not a number", card_where());
  }
}

// First two characters of the word after the card name, as written.
std::string formula_word() {
  TokenReader r(card_line());
  std::string name, w;
  r.next(name);
  r.next(w);
  return w.substr(0, 2);
}

// The diameter a class is ordered by: given, or the geometric mean of its
// limits.
float characteristic_diameter(const SED_SIZECLASS_TYPE& c) {
  if (c.diameter_method == 2) return std::sqrt(c.diameter_lower * c.diameter_upper);
  return c.diameter;
}

// One card of the block; false for the closing card.
bool sizeclass_card(const std::string& name, SED_SIZECLASS_TYPE& c) {
  int st = 0;
  if (among(name, {"SEDIMENT_SIZE_CLASS_END", "END"})) return false;
  if (name == "NAME") {
    TokenReader r(card_line());
    std::string n;
    r.next(n);
    if (r.next(n) != 0) CARD_VALUE_FATAL(card_line(), "  Missing Card Value", card_where());
    c.name = n;
  } else if (among(name, {"DIAMETER", "CHARACTERISTIC_DIAMETER"})) {
    CARD_VALUE_UNITS("mm", "mm", c.diameter, st);
    c.diameter_method = 1;
  } else if (among(name, {"DIAMETER_LIMITS", "DIAMETER_BOUNDS"})) {
    float v[2];
    block_reals(v, 2);
    c.diameter_lower = v[0];
    c.diameter_upper = v[1];
    c.diameter_method = 2;
  } else if (among(name, {"COREY_SHAPE_FACTOR", "SHAPE_FACTOR", "SHAPE"})) {
    block_reals(&c.corey_factor, 1);
  } else if (name == "FALL_VELOCITY") {
    const std::string w = formula_word();
    if (w == "SO") {
      c.fallvel_method = 2;
    } else if (w == "WU") {
      c.fallvel_method = 3;
    } else {
      CARD_VALUE_UNITS("m/s", "m/s", c.fallvel, st);
      c.fallvel_method = 1;
    }
  } else if (name == "FALL_VELOCITY_FORMULA") {
    const std::string w = formula_word();
    if (w == "WU") {
      c.fallvel_method = 3;
    } else {
      if (w != "SO") DIAG_WARNING("Invalid Sediment Fall Velocity Formula", "  Using SOULSBY");
      c.fallvel_method = 2;
    }
  } else if (among(name, {"SHIELDS_PARAMETER", "SHIELDS", "CRITICAL_SHIELDS", "CRITICAL_SHIELDS_PARAMETER"})) {
    block_reals(&c.critical_shields, 1);
    c.critical_method = 1;
  } else if (among(name, {"CRITICAL_SHEAR_FORMULA", "CRITICAL_STRESS_FORMULA"})) {
    const std::string w = formula_word();
    if (w == "WU") {
      c.critical_method = 4;
    } else {
      if (w != "SO") DIAG_WARNING("Invalid Sediment Critical Shear Stress Formula", "  Using SOULSBY");
      c.critical_method = 3;
    }
  } else if (among(name, {"CRITICAL_SHEAR_STRESS", "CRITICAL_STRESS", "CRITICAL_SHEAR"})) {
    const std::string w = formula_word();
    if (w == "SO") {
      c.critical_method = 3;
    } else if (w == "WU") {
      c.critical_method = 4;
    } else {
      CARD_VALUE_UNITS("Pa", "Pa", c.critical_stress, st);
      c.critical_method = 2;
    }
  } else {
    DIAG_WARNING("Invalid Card: ", name, "  Found in block: ", "    SEDIMENT_SIZE_CLASS_BEGIN");
  }
  return true;
}

}  // namespace

void SED_SIZECLASS_BLOCK() {
  SED_PARAMS& p = sed_params;
  const std::string begin_where = card_where();
  p.nsed += 1;
  sed_sizeclasses.resize(static_cast<std::size_t>(p.nsed));
  SED_SIZECLASS_TYPE& c = sed_sizeclasses.back();
  std::string line;
  int counted = 0;
  bool closed = false;
  while (counted < SIZECLASS_BLOCK_LINES && control_next_line(line)) {
    const std::string name = card_name_of(line);
    if (name.empty() || is_comment_token(name)) continue;
    ++counted;
    if (!sizeclass_card(name, c)) {
      closed = true;
      break;
    }
  }
  if (!closed && counted == SIZECLASS_BLOCK_LINES)
    DIAG_WARNING("Size-class block not closed within 10 card lines", "  The block begins at:",
                 "  " + begin_where.substr(2));
  if (c.diameter_method == 0 || (c.diameter_method == 1 && c.diameter < 0.0f))
    DIAG_ERROR("No characteristic grain size specified for sediment size class", begin_where);
  // Ascending characteristic diameter, by selection.
  auto& r = sed_sizeclasses;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    std::size_t j = i;
    for (std::size_t k = i + 1; k < r.size(); ++k)
      if (characteristic_diameter(r[k]) < characteristic_diameter(r[j])) j = k;
    if (j != i) std::swap(r[i], r[j]);
  }
}

}  // namespace vrx
