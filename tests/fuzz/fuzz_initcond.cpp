// The ASCII initial-condition file of a hot start (a dataset file of water
// levels and current velocities, the last time step of each taken) on the
// 4 x 3 grid.
#include "fuzz/fuzz_small_grid.h"
#include "output/hotstart.h"

VRX_FUZZ_SMALL_GRID_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  const std::string f = fuzz::put(data, size, "ic.dat");
  fuzz::run([&] {
    fuzz::small_grid();
    HOTSTART_DEFAULTS();
    hotstart.ic_file = f;
    INITCOND_READ();
  });
  return 0;
}
