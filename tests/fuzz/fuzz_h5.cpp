// The HDF5 (XMDF) inputs of a run besides the plain datasets, one chosen by
// the first byte of the input, the rest being the file: the XMDF grid file
// (with its projection), the cell latitudes, a boundary cell string, a
// nesting parent's grid, the bathymetry-update dataset, the initial
// condition (hot start), the wave datasets of a run driven by them, and a
// salinity boundary series. All but the grid file stand on a 4 x 3 grid.
#include <string>

#include "base/run_files.h"
#include "boundary/boundary.h"
#include "boundary/nest.h"
#include "coupling/coupling.h"
#include "coupling/steering.h"
#include "flow/flow.h"
#include "fuzz/fuzz_common.h"
#include "fuzz/fuzz_small_grid.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "grid/grid_inputs.h"
#include "output/hotstart.h"
#include "readers/readers.h"
#include "salinity/salinity.h"

namespace {

void scalar_step_read(std::string_view file, std::string_view path, int step, float& time,
                      std::span<float> values, int& status) {
  vrx::DATASET_XMDF_SCAL_STEP_READ(file, path, step, time, values, status);
}

void no_clock(float& hours, float& ramp) { hours = ramp = 0.0f; }

// The 4 x 3 grid of 10 m cells, set up as a run sets it up.
void small_grid() {
  using namespace vrx;
  GRID_DEFAULTS();
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
  grid_settings.grid_file = "g.cart";
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  GRID_CART_READ();
  GEO_INIT();
  flow_settings = FLOW_SETTINGS{};
  flow = FLOW_STATE{};
  FLOW_ALLOC();
}

}  // namespace

// HDF5 sizes some metadata buffers from the file and takes a malloc that
// fails as a failure to open the object, which the readers report: under the
// sanitizer such a malloc returns null as it does in a run. The program's own
// allocations (operator new) still end the process when too big.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vrx::fuzz::setup();
  vrx::fuzz::write_small_grid();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  if (size < 1) return 0;
  const int kind = data[0] % 8;
  data += 1;
  size -= 1;
  fuzz::run([&] {
    if (kind == 0) {
      GRID_DEFAULTS();
      grid = GRID_ARRAYS{};
      grid_sizes = GRID_SIZES{};
      GRID_SETTINGS& st = grid_settings;
      st.grid_file = fuzz::put(data, size, "g_grid.h5");
      st.depth_path = "Grid/Datasets/Depth";
      st.celltypes_path = "Grid/PROPERTIES/CellTypes";
      GRID_READ();
      GEO_INIT();
      GRID_XMDF_PROJ_READ();
      return;
    }
    small_grid();
    const std::string f = fuzz::put(data, size, "d.h5");
    switch (kind) {
      case 1: {
        grid_settings.lat_file = f;
        grid_settings.lat_path = "PROPERTIES/Model Params/Lats";
        Array1<float> lat(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0.0f);
        GEO_READ_LATS(lat);
        break;
      }
      case 2: {
        int id = 0, n = 0;
        Array1<int> cells, faces;
        BOUND_CELLSTRING_GET(f, "Cellstrings/Cellstring (1)", 1, id, n, cells, faces);
        break;
      }
      case 3: {
        BC_PARENT_TYPE p;
        p.ptype = 1;
        p.maxfaces = 4;
        NEST_PARENT_GRID_XMDF_READ(f, "Grid/PROPERTIES/CellTypes", p);
        break;
      }
      case 4:
        grid_hooks.dataset_scal_step_read = scalar_step_read;
        grid_hooks.flow_clock = no_clock;
        bathy_update = BATHY_UPDATE_DATA{};
        bathy_update.bupd_on = true;
        bathy_update.bupd_file = f;
        bathy_update.bupd_path = "Bathy/Depth";
        GEO_INIT_BATHYDATA();
        break;
      case 5:
        HOTSTART_DEFAULTS();
        hotstart.ic_file = f;
        hotstart.ic_path = "Datasets/";
        INITCOND_READ();
        break;
      case 6: {
        STEERING_DEFAULTS();
        flow_clock = FLOW_CLOCK{};
        run_files = RUN_FILES{};
        STEERING_DATA& st = steering;
        st.run_mode = 4;
        st.wave_present = true;
        st.dset_height_file = st.dset_period_file = st.dset_direction_file = st.dset_diss_file =
            st.dset_rstress_file = f;
        st.dset_height = "Datasets/Hs";
        st.dset_period = "Datasets/Tp";
        st.dset_direction = "Datasets/Dir";
        st.dset_diss = "Datasets/Diss";
        st.dset_rstress = "Datasets/Stress";
        STEERING_INIT();
        break;
      }
      default: {
        Array1<int> cells(1, 1), faces(1, 4);
        int k = 0;
        SAL_BC_XMDF_READ(f, "Boundary", 1, cells, faces, k);
        break;
      }
    }
  });
  return 0;
}
