// The wave spectrum file (".eng"): its first records and up to three spectra.
#include "fuzz/fuzz_common.h"
#include "wave/wave_driver.h"
#include "wave/wave_grid_data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vrx::fuzz::setup();
  const std::string dep = "3 3 10.0\n  5.00  5.00  5.00\n  4.00  4.00  4.00\n  3.00  3.00  3.00\n";
  // Written once per process; later inputs reopen it by its relative name, so the working
  // directory must not change in between.
  vrx::fuzz::put(reinterpret_cast<const uint8_t*>(dep.data()), dep.size(), "grid.dep");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  fuzz::run([&] {
    WAVE_DRIVER_DEFAULTS();
    WAVE_OPTIONS_DEFAULTS();
    wave_units.dep.open("grid.dep");
    WAVE_DEPTH_HEADER();
    WAVE_DEPTH_READ();
    wave_units.spc.open(fuzz::put(data, size, "w.eng"));
    WAVE_SPECTRUM_START();
    // Stops at the first read that returns false, and after three spectra however long the file
    // is.
    for (int k = 0; k < 3 && WAVE_SPECTRUM_READ(); ++k) {
    }
  });
  return 0;
}
