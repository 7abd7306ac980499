// The wave options file (".opt").
#include "fuzz/fuzz_common.h"
#include "wave/wave_driver.h"
#include "wave/wave_grid_data.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  fuzz::run([&] {
    WAVE_DRIVER_DEFAULTS();
    // The unit is opened after the defaults are set, and WAVE_OPTIONS_READ, which takes no
    // arguments, reads from it.
    wave_units.opt.open(fuzz::put(data, size, "w.opt"));
    WAVE_OPTIONS_READ();
  });
  return 0;
}
