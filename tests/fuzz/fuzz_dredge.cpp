// The dredge area datasets (XMDF) of one dredge operation on the 4 x 3 grid,
// read as the set-up reads them: the source area ("Datasets/Source",
// dredged outward from a start cell) and two placement areas
// ("Datasets/Area1" filled uniformly, "Datasets/Area2" outward from a
// start cell), all in the one file of the input.
#include "dredging/dredging.h"
#include "fuzz/fuzz_cards.h"
#include "fuzz/fuzz_small_grid.h"

namespace {

const char* const kCards =
    "DREDGE_UPDATE_INTERVAL 5\nDREDGE_OPERATION_BEGIN\n NAME cut\n DREDGE_BEGIN\n"
    "  DEPTH_DATASET areas.h5 \"Datasets/Source\"\n  DREDGE_RATE 86400\n  START_METHOD CELL\n  START_CELL 6\n"
    "  TRIGGER_METHOD DEPTH\n  TRIGGER_DEPTH 4 m\n  DISTRIBUTION PERCENT\n DREDGE_END\n"
    " PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/Area1\"\n  PLACEMENT_METHOD UNIFORM\n"
    "  DISTRIBUTION_PERCENTAGE 40\n  THICKNESS_LIMIT 1\n PLACEMENT_END\n"
    " PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/Area2\"\n  PLACEMENT_METHOD CELL\n  START_CELL 12\n"
    "  DISTRIBUTION_PERCENTAGE 60\n  DEPTH_LIMIT 1\n PLACEMENT_END\nDREDGE_OPERATION_END\n";

}  // namespace

VRX_FUZZ_SMALL_GRID_SETUP

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  fuzz::put(data, size, "areas.h5");
  fuzz::run([&] {
    bathy_update = BATHY_UPDATE_DATA{};
    dredge_data = DREDGE_DATA{};
    fuzz::offer_cards(kCards);
    fuzz::small_grid();
    DREDGE_INIT();
  });
  return 0;
}
