// The wave depth file (".dep"): header and grid.
#include "fuzz/fuzz_common.h"
#include "wave/wave_driver.h"
#include "wave/wave_grid_data.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  fuzz::run([&] {
    WAVE_DRIVER_DEFAULTS();
    WAVE_OPTIONS_DEFAULTS();
    wave_units.dep.open(fuzz::put(data, size, "w.dep"));
    // The header read comes first: both calls work on the same open unit, and the depths follow
    // the header in the file.
    WAVE_DEPTH_HEADER();
    WAVE_DEPTH_READ();
  });
  return 0;
}
