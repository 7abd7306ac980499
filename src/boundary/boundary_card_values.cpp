// Block cursors, card values and number formats of the boundary readers.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/cards.h"
#include "base/diag.h"
#include "base/tokens.h"
#include "boundary/boundary_internal.h"
#include "grid/grid_data.h"

namespace vrx {

// The getters fetch the k-th value of the current card line through value_token and stop the run
// when it is missing or malformed. bnd_card_has only reports, so callers use it first for an
// optional value. No position is kept between calls, so values can be read in any order.
CARD_BLOCK bnd_block_start(std::string_view begin_card, std::initializer_list<std::string_view> end_cards,
                           bool sub_block) {
  return sub_block ? card_block_start("Boundary", begin_card, end_cards, {"BOUNDARY_BEGIN", "BOUNDARY_END"})
                   : card_block_start("Boundary", begin_card, end_cards, {"BOUNDARY_BEGIN"});
}

namespace {
// Splits the line afresh on each call; k counts from 1 after the card name, and k = 0 returns the
// name itself.
std::string value_token(int k, bool& present) {
  TokenReader r(card_line());
  std::string s;
  r.next(s);  // card name
  for (int i = 1; i <= k; ++i) {
    if (r.next(s) != 0) {
      present = false;
      return {};
    }
  }
  present = true;
  return s;
}
[[noreturn]] void missing() {
  CARD_VALUE_FATAL(card_line(), "  Missing Card Value", card_where());
}
[[noreturn]] void not_a_number() {
  CARD_VALUE_FATAL(card_line(), "  Card value is not a number", card_where());
}
}  // namespace

bool bnd_card_has(int k) {
  bool present = false;
  value_token(k, present);
  return present;
}

int bnd_card_int(int k) {
  bool present = false;
  const std::string s = value_token(k, present);
  if (!present) missing();
  int v = 0;
  if (!parse_int(s, v)) not_a_number();
  return v;
}

float bnd_card_float(int k) {
  bool present = false;
  const std::string s = value_token(k, present);
  if (!present) missing();
  float v = 0.0f;
  // Infinity and NaN are refused even if they parse.
  if (!parse_float(s, v) || !std::isfinite(v)) not_a_number();
  return v;
}

float bnd_card_float(int k, const VALUE_RANGE& range) {
  const float v = bnd_card_float(k);
  CARD_RANGE_CHECK(v, range);
  return v;
}

std::string bnd_card_word(int k) {
  bool present = false;
  std::string s = value_token(k, present);
  if (!present) missing();
  return s;
}

float bnd_grid_angle() { return grid_settings.GRID_ROTATION; }

float bnd_grid_direction(float d) {
  // With rotation 20, d = 270 gives -200, then 160. At most one turn is corrected, and exactly 360
  // stays.
  float t = 90.0f - bnd_grid_angle() - d;
  if (t < 0.0f) t += 360.0f;
  else if (t > 360.0f) t -= 360.0f;
  return t;
}


}  // namespace vrx
