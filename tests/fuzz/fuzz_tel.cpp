// The telescoping grid file (".tel") and its geometry.
#include "fuzz/fuzz_common.h"
#include "grid/grid.h"
#include "grid/grid_data.h"

VRX_FUZZ_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  fuzz::run([&] {
    // grid_settings outlives one input in this process, so the defaults are restored before the
    // file name and mesh type are set.
    GRID_DEFAULTS();
    grid_settings.tel_file = fuzz::put(data, size, "g.tel");
    grid_settings.MESH_TYPE = MESH_TELESCOPING;
    GRID_TEL_READ();
    GEO_INIT();
  });
  return 0;
}
