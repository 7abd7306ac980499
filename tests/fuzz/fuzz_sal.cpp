// The salinity initial conditions, one chosen by the first byte of the
// input: the scatter set of measurements (x, y and salinity a line, spread
// over the grid by the smoothing solve) or the XMDF initial-condition
// dataset, on the 4 x 3 grid.
#include "fuzz/fuzz_small_grid.h"
#include "salinity/salinity.h"

VRX_FUZZ_SMALL_GRID_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  if (size < 1) return 0;
  const int kind = data[0] % 2;
  data += 1;
  size -= 1;
  fuzz::run([&] {
    fuzz::small_grid();
    salinity = SALINITY_DATA{};
    SALINITY_DATA& s = salinity;
    s.saltrans = true;
    if (kind == 0) {
      s.SAL_IC_KIND = 3;
      s.SAL_IC_SCATTER_FILE = fuzz::put(data, size, "sal.txt");
    } else {
      s.SAL_IC_KIND = 2;
      s.SAL_IC_FILE = fuzz::put(data, size, "sal.h5");
      s.SAL_IC_PATH = "Datasets/Salinity";
    }
    SAL_INIT();
  });
  return 0;
}
