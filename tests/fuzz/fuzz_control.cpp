// The control file through the tokenizer and the whole card chain.
#include "base/cards.h"
#include "base/tokens.h"
#include "fuzz/fuzz_common.h"
#include "program/card_chain.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::run([&] {
    control_set_text(text, "fuzz.vxcards");
    CHAIN_DEFAULTS();
    for (control.cur = 0; control.cur < control.lines.size(); ++control.cur) {
      bool terminated = false;
      tokenize_ex(control.lines[control.cur], &terminated);
      const std::string name = card_name_of(control.lines[control.cur]);
      if (name.empty() || is_comment_token(name) || is_end_card(name)) continue;
      CHAIN_OFFER_CARD(name);
    }
  });
  return 0;
}
