// The Cartesian grid file (".cart") and the set-up of its active cells.
#include "fuzz/fuzz_common.h"
#include "grid/grid.h"
#include "grid/grid_data.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  fuzz::run([&] {
    GRID_DEFAULTS();
    grid_settings.grid_file = fuzz::put(data, size, "g.cart");
    GRID_CART_READ();
  });
  return 0;
}
