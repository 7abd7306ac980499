// The XMDF dataset readers: a file of any bytes read as a scalar and a
// vector dataset (first, given, last and nearest-time steps) on a 4 x 3 grid.
#include <vector>

#include "fuzz/fuzz_common.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "readers/readers.h"

// HDF5 sizes some metadata buffers from the file (an object header's
// continuation, say) and takes a malloc that fails as a failure to open the
// object, which the reader then reports. Under the sanitizer such a malloc
// must return null as it does in a run instead of ending the process; the
// program's own allocations (operator new) still end it when too big.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace vrx;
  fuzz::setup();
  std::string cart = "GRID_NUMBER_CELLS_X 4\nGRID_NUMBER_CELLS_Y 3\nGRID_RESOLUTION_X 10\nGRID_RESOLUTION_Y 10\n"
                     "GRID_DEPTHS_BEGIN\n1 2 3 4 5 6 7 8 9 10 11 12\nGRID_DEPTHS_END\n";
  GRID_DEFAULTS();
  grid_settings.grid_file = fuzz::put(reinterpret_cast<const uint8_t*>(cart.data()), cart.size(), "g.cart");
  GRID_CART_READ();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  const std::string f = fuzz::put(data, size, "d.h5");
  const std::size_t n = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  std::vector<float> a(n), u(n), v(n);
  int st = 0, nt = 0;
  float t = 0.0f;
  double ref = 0.0;
  for (const char* path : {"Datasets/Depth", "Datasets/Velocity"}) {
    fuzz::run([&] { DATASET_XMDF_SCAL_READ(f, path, a, st); });
    fuzz::run([&] { DATASET_XMDF_SCAL_STEP_READ(f, path, 2, t, a, st); });
    fuzz::run([&] { DATASET_XMDF_SCAL_LAST_READ(f, path, nt, a, ref, t, st); });
    fuzz::run([&] { DATASET_XMDF_SCAL_TIME_READ(f, path, 1.5f, a, ref, st); });
    fuzz::run([&] { DATASET_XMDF_VEC_STEP_READ(f, path, 1, t, u, v, st); });
  }
  fuzz::run([&] {
    int count = 0;
    Array1<float> s;
    SERIES_XMDF_READ(f, "Series", "Flow", count, s);
  });
  return 0;
}
