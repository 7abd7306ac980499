#include "program/standin_cards.h"

#include <algorithm>

#include "base/cards.h"
#include "base/diag.h"
#include "base/tokens.h"

namespace vrx {

bool card_among(std::string_view card, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), card) != names.end();
}

STANDIN_CARD_AT standin_card_here(std::string_view card) {
  // Owned copies, since a switch card is reported only later, at set-up.
  return {std::string(card), card_where()};
}

void AREA_NOT_BUILT(std::string_view what, const STANDIN_CARD_AT& at, std::string_view remedy) {
  DIAG_ERROR(std::string(what) + " not built in this version.", "  Card: " + at.card, at.where,
             remedy);
}

void STANDIN_BLOCK_SKIP(std::initializer_list<std::string_view> end_cards, int max_lines) {
  std::string line;
  int read = 0;
  while (read < max_lines && control_next_line(line)) {
    const std::string name = card_name_of(line);
    if (name.empty()) continue;  // blank lines are passed over
    // Counted before the end-card test: with a limit of 10, an end card on the tenth line still
    // closes the block.
    ++read;
    if (card_among(name, end_cards)) break;
  }
}

int standin_int_value() {
  TokenReader r(card_line());
  std::string name;
  int v = 0;
  r.next(name);
  const int st = r.next(v);
  if (st != 0)
    CARD_VALUE_FATAL(card_line(), st < 0 ? "  Missing Card Value" : "  Invalid Card Value", card_where());
  return v;
}

}  // namespace vrx
