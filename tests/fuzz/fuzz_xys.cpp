// The XYS curve file.
#include "fuzz/fuzz_common.h"
#include "readers/readers.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  fuzz::run([&] {
    // Count and curves start empty for each input, so nothing carries over from an earlier file.
    int n = 0;
    Array1<float> x, y;
    SERIES_XYS_READ(fuzz::put(data, size, "s.xys"), n, x, y);
  });
  return 0;
}
