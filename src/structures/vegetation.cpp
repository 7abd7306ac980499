// Vegetation drag: the stem density of emergent or submerged vegetation and
// the linearised drag 0.5 Cd D N h_v (h_v / h) |U| per unit bed area that it
// adds to both momentum equations.
#include <cmath>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "readers/readers.h"
#include "structures/struct_internal.h"
#include "structures/structures.h"

namespace vrx {

// Cards fill one shared record with the switch, the stem dimensions and the name of the density
// dataset; the density is then read per cell, and the momentum step turns it into a sink in the
// flow's sp. The defaults replace the whole record, so they must run before the cards, and the
// density must be read before the first drag, which indexes it for every active cell.
void VEG_DEFAULTS() { vegetation = VEGETATION_DATA{}; }

// Claims the card first and gives it up only in the last branch, so found is false when the name
// matches none of them.
void VEG_CARDS(std::string_view card, bool& found) {
  found = true;
  VEGETATION_DATA& v = vegetation;
  if (card == "INCLUDE_VEGETATION") {
    StructValues r;
    const std::string w = r.get_word("ON or OFF");
    if (w == "ON") v.VEG_ON = true;
    else if (w == "OFF") v.VEG_ON = false;
    else r.fail("  Value must be either ON or OFF");
  } else if (card == "VEGETATION_STEM_DENSITY") {
    CARD_DATASET(grid_settings.grid_file, run_files.flow_path, v.VEG_DENSITY_FILE, v.VEG_DENSITY_PATH);
  } else if (card == "VEGETATION_DIAMETER") {
    StructValues r;
    v.VEG_DIAMETER = r.get_float(card);
  } else if (card == "VEGETATION_HEIGHT") {
    StructValues r;
    v.VEG_HEIGHT = r.get_float(card);
  } else {
    found = false;
  }
}

void VEG_SUMMARY() {
  DIAG_MESSAGE("", vegetation.VEG_ON ? "Vegetation Flow Drag:           ON" : "Vegetation Flow Drag:           OFF");
}

void VEG_READ() {
  VEGETATION_DATA& v = vegetation;
  if (v.VEG_DENSITY_FILE.empty())
    DIAG_ERROR("Vegetation drag is on without a stem density", "  Give the card VEGETATION_STEM_DENSITY.",
               "  Control file: " + control.path);
  // Sized before the read, because the reader gets a span over this storage and cannot enlarge it.
  v.VEG_STEM_DENSITY.assign(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0.0f);
  int status = 0;
  DATASET_XMDF_SCAL_READ(v.VEG_DENSITY_FILE, v.VEG_DENSITY_PATH,
                         std::span<float>(v.VEG_STEM_DENSITY.data(), v.VEG_STEM_DENSITY.size()), status);
  if (status != 0)
    DIAG_ERROR("Could not read the vegetation stem density", "  File: " + v.VEG_DENSITY_FILE,
               "  Path: " + v.VEG_DENSITY_PATH);
}

void VEG_DRAG(Array1<float>& sp) {
  const VEGETATION_DATA& v = vegetation;
  const float K = 0.5f * v.VEG_DRAG_COEFFICIENT * v.VEG_DRAG_FACTOR * v.VEG_DIAMETER;
  const int n = grid_sizes.NCELLS;
  for (int i = 1; i <= n; ++i) {
    const float N = v.VEG_STEM_DENSITY(i);
    if (N == 0.0f) continue;
    const float h = struct_depth(i);
    const float hv = std::min(v.VEG_HEIGHT, h);
    // With the default coefficients K is 0.0024, so 100 stems per m^2 of height 1 in a depth of 4
    // give 0.0024 * 1 * 100 / 4 = 0.06, times speed and area. Emergent stems have hv = h, which
    // leaves K h N.
    sp(i) -= K * hv * hv * N / h * flow.uv(i) * grid.areap(i);
  }
}

void VEG_DRAG_STEP() {
  if (vegetation.VEG_ON) VEG_DRAG(flow.sp);
}

}  // namespace vrx
