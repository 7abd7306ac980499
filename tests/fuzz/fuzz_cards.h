// The cards of a control text offered to the card chain one line at a time,
// each line through the tokenizer first, as the control file's reader does.
#pragma once
#include <string>

#include "base/cards.h"
#include "base/tokens.h"
#include "program/card_chain.h"

namespace vrx::fuzz {

inline void offer_cards(const std::string& text) {
  control_set_text(text, "fuzz.vxcards");
  CHAIN_DEFAULTS();
  for (control.cur = 0; control.cur < control.lines.size(); ++control.cur) {
    bool terminated = false;
    tokenize_ex(control.lines[control.cur], &terminated);
    const std::string name = card_name_of(control.lines[control.cur]);
    if (name.empty() || is_comment_token(name) || is_end_card(name)) continue;
    CHAIN_OFFER_CARD(name);
  }
}

}  // namespace vrx::fuzz
