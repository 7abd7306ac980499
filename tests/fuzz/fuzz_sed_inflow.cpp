// The sediment inflow series file (XMDF) on the 4 x 3 grid of two size
// classes: the group of a flux entry ("Flux": times, rates, cells), the
// group of a source entry ("Source"), and the cell-string group of a flow
// boundary that carries a series ("Boundary", west edge), all in the one
// file of the input.
#include "boundary/boundary_data.h"
#include "fuzz/fuzz_small_grid.h"
#include "sediment/sed_data.h"
#include "sediment/sed_inflow.h"
#include "sediment/sediment.h"

VRX_FUZZ_SMALL_GRID_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  const std::string f = fuzz::put(data, size, "sed.h5");
  fuzz::run([&] {
    fuzz::small_grid();
    bnd = BOUNDARY_DATA{};
    BC_FLUX_TYPE b;
    b.bidfile = f;
    b.bidpath = "Boundary";
    b.ncells = 1;
    b.cells.assign(1, 1);
    b.faces.assign(1, 4);
    bnd.bcflux.push_back(b);
    sed_params = SED_PARAMS{};
    SED_PARAMS& p = sed_params;
    p.nsed = 2;
    p.SED_FLUX_COUNT = 1;
    p.SEDIMENT_FLUX_FILE = f;
    p.SED_FLUX_PATHS = {"Flux"};
    p.SED_SOURCE_COUNT = 1;
    p.SEDIMENT_SOURCE_FILE = f;
    p.SED_SOURCE_PATHS = {"Source"};
    SED_BOUND_INIT();
  });
  return 0;
}
