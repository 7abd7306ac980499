// The sediment set-up: derived constants, the single grain size with its
// median and 90th-percentile diameters, the class properties and the
// run-time arrays, in this order; a bed of several size classes takes its
// class bounds, its layers with their composition and the mixing layer.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "readers/readers.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_balance.h"
#include "sediment/sed_blocks.h"
#include "sediment/sed_cards.h"
#include "sediment/sed_data.h"
#include "sediment/sed_formulas.h"
#include "sediment/sed_grainsize.h"
#include "sediment/sed_init.h"
#include "sediment/sediment.h"

namespace vrx {

namespace {

using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

// One grain size: pbk (one class, one layer) = 1, the class diameter, d50
// (given, or from a D50 dataset of the first layer) and d90 = 2.5 d50.
void single_size_init() {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const uz nd = U(grid_sizes.NCELLS_D);
  c.pbk.assign(1, Array2<float>{});
  c.pbk[0].assign(nd, 1, 1.0f);
  const int d50slot = p.PERCENTILE_SLOT[50];
  auto d50_file = [&]() -> std::string {
    if (sed_layers.empty() || d50slot < 1) return {};
    return std::string(rtrim(sed_layers[0].pct[U(d50slot - 1)].file));
  };
  if (p.nlay == 1 && !d50_file().empty()) p.USE_D50_DATASET = true;
  if (p.CONSTANT_GRAIN_SIZE_GIVEN) p.USE_D50_DATASET = false;
  if (p.USE_D50_DATASET) {
    if (d50_file().empty()) {
      DIAG_WARNING("Missing D50 dataset for variable D50", "  Using transport grain size as D50");
      p.USE_D50_DATASET = false;
    } else {
      const SED_PCT_SLOT& s = sed_layers[0].pct[U(d50slot - 1)];
      sed_read_grain_dataset(s.file, s.path, std::span<float>(c.d50.data(), nd));
      for (uz i = 1; i <= nd; ++i) c.d50(i) /= 1000.0f;
    }
  }
  if (sed_sizeclasses.empty()) {
    // The grain size of the D50 dataset: its mean over the active cells.
    if (!p.USE_D50_DATASET) DIAG_ERROR("No grain size specified for sediment transport");
    double sum = 0.0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) sum += c.d50(U(i));
    p.GRAIN_SIZE_FROM_D50 = true;
    p.nsed = 1;
    p.nlay = 1;
    SED_SIZECLASS_ALLOC();
    SED_BEDLAYER_ALLOC();
    sed_sizeclasses[0].diameter = static_cast<float>(1000.0 * sum / std::max(grid_sizes.NCELLS, 1));
  }
  p.nsed = 1;
  const float d = sed_sizeclasses[0].diameter;
  if (!(d > 0.0f) || !std::isfinite(d)) DIAG_ERROR("No grain size specified for sediment transport");
  sed_class.diam.assign(1, d / 1000.0f);
  if (!p.USE_D50_DATASET)
    for (uz i = 1; i <= nd; ++i) c.d50(i) = sed_class.diam(1);
  for (uz i = 1; i <= nd; ++i) c.d90(i) = 2.5f * c.d50(i);
}

// Several size classes: class diameters and bounds (mm), then the bed
// layers, which convert the sizes to metres.
void graded_init() {
  SED_PARAMS& p = sed_params;
  if (p.nsed <= 1) p.nsed = 5;
  SED_SIZECLASS_ALLOC();
  if (p.nlay < 5) {
    p.nlay = 5;
    SED_BEDLAYER_ALLOC();
  }
  p.dbmax = std::max(p.dbmax, 5.0f * p.BED_LAYERS_MIN_THICKNESS);
  if (p.MIXING_LAYER_FORMULATION) p.dbmix = std::max(p.dbmix, p.ACTIVE_LAYER_MIN_THICKNESS);
  bool any_size = false;
  for (const SED_SIZECLASS_TYPE& r : sed_sizeclasses) any_size = any_size || r.diameter_method != 0;
  if (any_size) SED_CLASS_DIAMS_FROM_RECORDS();
  else SED_CLASS_BOUNDS_FROM_LAYER1();
  SED_BED_LAYERS_INIT();
}

}  // namespace

namespace {

// The sediment acts on the flow step and meets the structures only through
// hooks the top area fills: a row left empty would drop a term silently.
void sed_check_hooks() {
  const bool rows = sed_hooks.STRUCT_HARDBOTTOM && sed_hooks.STRUCT_SED_TERMS && sed_hooks.STRUCT_SED_ZERO &&
                    flow_step_hooks.SED_UPDATE && flow_step_hooks.SED_RESTORE;
  if (!rows)
    DIAG_ERROR("Sediment transport is not connected to the flow step in this build",
               "  A hook of the sediment or step table is empty.");
}

}  // namespace

void SED_INIT() {
  sed_check_hooks();
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const FLOW_SETTINGS& fs = flow_settings;
  const uz nd = U(grid_sizes.NCELLS_D);
  // Derived constants.
  p.SPECIFIC_GRAVITY = p.SEDIMENT_DENSITY / fs.WATER_DENSITY;
  p.ONE_MINUS_POROSITY = 1.0f - p.SEDIMENT_POROSITY;
  p.SUBMERGED_GRAVITY = (p.SPECIFIC_GRAVITY - 1.0f) * fs.GRAVITY;
  p.DSTAR_FACTOR = SED_DSTAR(fs.GRAVITY, fs.WATER_VISCOSITY_KINEMATIC, p.SPECIFIC_GRAVITY, 1.0f);
  c.d50.assign(nd, 0.0f);
  c.d90.assign(nd, 0.0f);
  if (p.nsed > 1) p.singlesize = false;
  if (p.singlesize) single_size_init();
  else graded_init();
  SED_CLASS_PROPERTIES();
  SED_INIT_RUNTIME();
  SED_BED_WORK_RESET();
  if (!p.singlesize) {
    c.dzbk.assign(nd, U(p.nsed), 0.0f);
    c.pbkex = c.pbk1;
    p.pbk_err = 0.0f;
  }
  SED_BOUND_INIT();
  if (p.GLOBAL_SEDIMENT_BALANCE) SED_BALANCE_INIT();
  sed_step = SED_STEP_STATE{};
  SED_STEP_WORK_INIT();
  // The bed friction reads the grain sizes of the sediment.
  fric_sed.d50 = c.d50;
  fric_sed.d90 = c.d90;
}

}  // namespace vrx
