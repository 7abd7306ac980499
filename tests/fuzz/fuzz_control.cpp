// The control file through the tokenizer and the whole card chain.
#include "fuzz/fuzz_cards.h"
#include "fuzz/fuzz_common.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::run([&] {
    fuzz::offer_cards(text);
  });
  return 0;
}
