// The wave simulation file (".sim").
#include "fuzz/fuzz_common.h"
#include "wave/wave_driver.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  fuzz::run([&] {
    // Driver state is global and survives between inputs, so each one starts from the defaults.
    WAVE_DRIVER_DEFAULTS();
    WAVE_SIM_READ(fuzz::put(data, size, "w.sim"));
  });
  return 0;
}
