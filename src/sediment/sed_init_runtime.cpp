// The run-time arrays of the sediment model and the settings that follow
// from other settings, at the end of the set-up.
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "readers/readers.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_init.h"

namespace vrx {

namespace {
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

// Exponent of the hiding laws by transport formula.
float default_hiding_exponent(int formula) {
  switch (formula) {
    case SED_LUNDTOVA: return 1.0f;
    case SED_VANRIJN: return 0.3f;
    case SED_WATANABE: return 0.5f;
    case SED_SOULSBY: return 0.3f;
    default: return 0.6f;
  }
}
}  // namespace

void SED_INIT_RUNTIME() {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const uz nd = U(grid_sizes.NCELLS_D), ns = U(p.nsed);
  const bool three_levels = flow_clock.TIME_ORDER == 2;
  // No bed change during the ramp: the start follows the ramp length as the
  // cards left it, whatever their order.
  if (p.MORPH_START_AFTER_RAMP) p.MORPH_START_TIME = flow_clock.DURATION_RAMP;
  for (Array2<float>* a : {&c.Ctk, &c.Ctk1, &c.Ctkstar, &c.CtstarP, &c.Crefk, &c.epsvk, &c.dCtkx, &c.dCtky, &c.Sb,
                           &c.qbk, &c.ubk})
    a->assign(nd, ns, 0.0f);
  if (three_levels) c.Ctk2.assign(nd, ns, 0.0f);
  c.rsk.assign(nd, ns, 1.0f);
  for (Array1<float>* a : {&c.Ct, &c.Ctstar, &c.Ctkres, &c.Ctres, &c.qtx, &c.qty, &c.dzb}) a->assign(nd, 0.0f);
  c.rs.assign(nd, 1.0f);
  // The bed at the start of the step, and as it stood before any change.
  if (grid.zb.size() == nd) {
    c.zb1.vec() = grid.zb.vec();
    bathy_update.zb0.vec() = grid.zb.vec();
  } else {
    c.zb1.assign(nd, 0.0f);
    bathy_update.zb0.assign(nd, 0.0f);
  }
  c.alphat.assign(nd, 1.0f);
  c.wscell.assign(nd, 0.0f);
  // Adaptation lengths.
  const int mt = p.ADAPTATION_METHOD_TOTAL;
  c.vLtot.clear();
  c.vLbed.clear();
  c.vLsus.clear();
  if (mt == 5 || mt == 6) {
    c.vLbed.assign(nd, p.ADAPTATION_LENGTH_BED);
    c.vLsus.assign(nd, p.ADAPTATION_LENGTH_SUSPENDED);
    c.vLtot.assign(nd, p.ADAPTATION_LENGTH_TOTAL);
  } else if (mt == 3) {
    c.vLtot.assign(nd, p.ADAPTATION_LENGTH_TOTAL);
    int st = 0;
    DATASET_XMDF_SCAL_READ(p.ADAPTATION_LENGTH_DATASET_FILE, p.ADAPTATION_LENGTH_DATASET_PATH,
                           std::span<float>(c.vLtot.data(), nd), st);
    if (st != 0)
      DIAG_ERROR("Could not read adaptation length dataset",
                 free_line("  File: " + std::string(rtrim(p.ADAPTATION_LENGTH_DATASET_FILE))),
                 free_line("  Path: " + std::string(rtrim(p.ADAPTATION_LENGTH_DATASET_PATH))));
    // A length that is not a positive number would divide by zero.
    int raised = 0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      if (!(c.vLtot(U(i)) >= 0.1f)) {
        c.vLtot(U(i)) = 0.1f;
        ++raised;
      }
    if (raised > 0)
      DIAG_WARNING("Adaptation lengths below 0.1 m raised to 0.1 m", free_line("  Cells: " + free_int(raised)));
  }
  p.REPOSE_ANGLE = std::tan(p.REPOSE_ANGLE * 0.01745329f);
  if (p.BEDSLOPE_TRANSPORT_FORMULATION < 1) p.BEDSLOPE_TRANSPORT_FORMULATION = 0;
  // Hiding and exposure: every law, NONE included, starts from 1.
  if (p.HIDING_EXPOSURE_FORMULA < 0) p.HIDING_EXPOSURE_FORMULA = p.nsed == 1 && p.USE_D50_DATASET ? HIDEXP_PARKER : HIDEXP_WU;
  c.varsigma.assign(nd, ns, 1.0f);
  if (p.HIDING_EXPOSURE_COEFFICIENT < 0.0f) p.HIDING_EXPOSURE_COEFFICIENT = default_hiding_exponent(p.TRANSPORT_FORMULA);
  // Hard bottom: none is minus infinity.
  c.hardbot.assign(nd, -std::numeric_limits<float>::infinity());
  c.hardbot_id.clear();
  c.hardbot_elev.clear();
  if (p.USE_HARDBOTTOM) SED_HARDBOTTOM_INIT();
  if (sed_hooks.STRUCT_HARDBOTTOM) sed_hooks.STRUCT_HARDBOTTOM();
  // Iteration limit.
  if (p.SEDIMENT_MAX_ITERATIONS < 0)
    p.SEDIMENT_MAX_ITERATIONS =
        static_cast<int>(0.15f * std::sqrt(static_cast<float>(grid_sizes.NCELLS) / 1000.0f) *
                         std::pow(static_cast<float>(p.nsed), 1.2f) * std::pow(p.MORPH_ACCEL_FACTOR, 0.8f)) +
        18;
  if (p.SEDIMENT_MAX_ITERATIONS < 5) p.SEDIMENT_MAX_ITERATIONS = 5;
  p.SEDIMENT_MAX_ITERATIONS_USED = p.SEDIMENT_MAX_ITERATIONS;
  // Wave-induced transport needs waves.
  if (flow_run_mode() < 3) p.WAVE_INDUCED_SED_TRANS = false;
  c.Qws.clear();
  c.QwsP.clear();
  if (p.WAVE_INDUCED_SED_TRANS) {
    p.WAVE_TRANS_FACTORS = {p.WAVE_ASYM_SED_TRANS_SCALE_FACTOR * p.ONSHORE_SED_TRANS_SCALE_FACTOR * p.BED_LOAD_SCALE_FACTOR,
                            p.ROLLER_SED_TRANS_SCALE_FACTOR * p.SUSP_LOAD_SCALE_FACTOR * p.ONSHORE_SED_TRANS_SCALE_FACTOR,
                            p.SUSP_LOAD_SCALE_FACTOR * p.OFFSHORE_SED_TRANS_SCALE_FACTOR * p.UNDERTOW_SED_TRANS_SCALE_FACTOR,
                            p.OFFSHORE_SED_TRANS_SCALE_FACTOR * p.BED_LOAD_SCALE_FACTOR * p.UNDERTOW_SED_TRANS_SCALE_FACTOR};
    c.Qws.assign(nd, ns, 0.0f);
    c.QwsP.assign(nd, ns, 0.0f);
  }
  p.WATANABE_RATE_FACTOR = p.A_COEFFICIENT_WATANABE / flow_settings.WATER_DENSITY * flow_settings.gravinv;
  // Total-load correction.
  const float b0 = p.TOTAL_LOAD_CORR_FACTOR_CONSTANT;
  c.btk.assign(nd, ns, b0);
  c.btk1.assign(nd, ns, b0);
  if (three_levels) c.btk2.assign(nd, ns, b0);
  BTK_TABLES_FREE();
  if (p.TOTAL_LOAD_CORR_METHOD > 0) BTK_TABLES_INIT(p.TOTAL_LOAD_CORR_METHOD);
  c.bsk.assign(nd, ns, b0);
  // Mixing: a constant coefficient alone, or eddy viscosity over the Schmidt number.
  if (p.SEDIMENT_CONSTANT_MIX) p.SCHMIDT_NUMBER = 1.0e25f;
  else p.SEDIMENT_CONSTANT_MIX_COEFFICIENT = 0.0f;
  p.CONCENTRATION_CAPACITY_MAX = std::fmin(p.CONCENTRATION_CAPACITY_MAX, (1.0f - p.SEDIMENT_POROSITY) * p.SEDIMENT_DENSITY);
}

}  // namespace vrx
