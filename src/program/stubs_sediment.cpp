// Stand-ins for the sediment transport area (src/sediment), which replaces
// this file with its cards, set-up, summary and transport step.
//
// The stand-in claims every card of the area. Sediment transport acts only
// when CALC_SEDIMENT_TRANSPORT is ON: then the set-up stops, naming that
// card, instead of running the flow alone. Every other sediment card only
// describes the sediment and the bed (and the two blocks are passed over as a
// whole); with transport off they change nothing, so the run goes on. The
// one exception is the single grain size, which the bedform roughness of the
// friction uses with or without transport.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/cards.h"
#include "base/diag.h"
#include "program/standin_cards.h"
#include "program/stubs.h"
#include "sediment/sed_grainsize.h"

namespace vrx {

namespace {

STANDIN_CARD_AT sed_switch_card;  // the card that switched transport on

bool sed_setting_card(std::string_view card) {
  return card_among(card, {
      // scalar settings
      "SED_TRAN_FORMULATION", "SED_TRANS_FORMULATION", "SED_TRAN_CALC_INTERVAL",
      "MORPH_UPDATE_INTERVAL", "HARDBOTTOM_DATASET", "BED_LOAD_SCALE_FACTOR",
      "SUSP_LOAD_SCALE_FACTOR", "A_COEFFICIENT_WATANABE", "MORPH_ACCEL_FACTOR",
      "NET_TRANSPORT_CAPACITY", "TRANSPORT_FORMULA", "CONCENTRATION_CAPACITY_MAX",
      "CONCENTRATION_CAPACITY_MAX_TOTAL", "CAPACITY_MAX_TOTAL", "BED_CHANGE_MAX",
      "BED_CHANGE_MAXIMUM", "MAXIMUM_BED_CHANGE", "MAX_BED_CHANGE", "SEDIMENT_DENSITY",
      "SEDIMENT_POROSITY", "SEDIMENT_COREY_SHAPE_FACTOR", "TOTAL_LOAD_CORR_FACTOR_CONSTANT",
      "TOTAL_LOAD_CORRECTION_FACTOR_CONSTANT", "CONCENTRATION_PROFILE", "USE_AVALANCHING",
      "REPOSE_ANGLE", "AVALANCHE_CRITICAL_BEDSLOPE", "AVALANCHE_MAXIMUM_ITERATIONS",
      "AVALANCHE_MAX_ITERATIONS", "AVALANCHING_MAX_ITERATIONS", "AVALANCHE_RELAX",
      "AVALANCHE_RELAX_COEF", "AVALANCHE_RELAX_COEFFICIENT", "AVALANCHE_RELAXATION_COEFFICIENT",
      "SLOPE_COEFFICIENT", "BEDSLOPE_COEFFICIENT", "BEDSLOPE_DIFFUSION_COEF",
      "BEDSLOPE_DIFFUSION_COEFFICIENT", "BEDSLOPE_TRANSPORT_FORMULATION",
      "BEDSLOPE_CAPACITY_FORMULATION", "BEDSLOPE_BEDLOAD_COEFFICIENT",
      "BEDSLOPE_SUSPENDED_COEFFICIENT", "SCHMIDT_NUMBER", "SEDIMENT_CONSTANT_MIX_COEFF",
      "SEDIMENT_CONSTANT_MIX_COEFFICIENT", "BEDLOAD_DISPERSION_PARAMETER", "SEDIMENT_INFLOW_BC",
      "SEDIMENT_INFLOW_TRANSPORT_RATE", "SEDIMENT_INFLOW_LOADING_FACTOR", "WAVE_INDUCED_SED_TRANS",
      "WAVE-INDUCED_SED_TRANS", "ONSHORE_SED_TRANS_SCALE_FACTOR", "OFFSHORE_SED_TRANS_SCALE_FACTOR",
      "ROLLER_SED_TRANS_SCALE_FACTOR", "UNDERTOW_SED_TRANS_SCALE_FACTOR",
      "WAVE_ASYM_SED_TRANS_SCALE_FACTOR", "CALC_MORPH_DURING_RAMP", "MORPH_DURING_RAMP_CALC",
      "MORPH_START_TIME", "BED_CHANGE_START_TIME", "CALC_BED_COMPOSITION", "BED_COMPOSITION_CALC",
      "BED_COMPOSITION_START_TIME", "BED_COMP_START_TIME", "GLOBAL_SEDIMENT_BUDGET",
      "GLOBAL_SEDIMENT_BALANCE", "HIDING_EXPOSURE_FORMULA", "HIDING_EXPOSURE_FORMULATION",
      "HIDING_EXPOSURE_COEFFICIENT", "HIDING_EXPOSURE_COEFF", "HIDING_EXPOSURE_COEF",
      "HIDING_EXPOSURE_MINIMUM", "HIDING_EXPOSURE_CORRECTION_MINIMUM", "HID_EXP_COR_MIN",
      "HIDING_EXPOSURE_MAXIMUM", "HIDING_EXPOSURE_CORRECTION_MAXIMUM", "HID_EXP_COR_MAX",
      "MIXING_LAYER_FORMULATION", "ACTIVE_LAYER_FORMULATION", "MIXING_LAYER_CONSTANT_THICKNESS",
      "MIXING_LAYER_THICKNESS", "MIXING_LAYER_THICKNESS_CONSTANT", "ACTIVE_LAYER_CONSTANT_THICKNESS",
      "ACTIVE_LAYER_THICKNESS_CONSTANT", "BED_LAYERS_MIN_THICKNESS", "BED_LAYER_MIN_THICKNESS",
      "INACTIVE_LAYER_MIN_THICKNESS", "ACTIVE_LAYER_MIN_THICKNESS", "BED_LAYERS_MAX_THICKNESS",
      "BED_LAYER_MAX_THICKNESS", "ADAPTATION_METHOD_TOTAL", "ADAPTATION_LENGTH_TOTAL",
      "ADAPTATION_TIME_TOTAL", "ADAPTATION_EROS_LENGTH_TOTAL", "ADAPTATION_LENGTH_TOTAL_EROSION",
      "ADAPTATION_DEPO_LENGTH_TOTAL", "ADAPTATION_DEPOS_LENGTH_TOTAL",
      "ADAPTATION_DEPOSITION_LENGTH_TOTAL", "ADAPTATION_LENGTH_TOTAL_DEPOSITION",
      "ADAPTATION_LENGTH_DATASET", "ADAPTATION_METHOD_SUSPENDED", "ADAPTATION_COEFF_SUSPENDED",
      "ADAPTATION_COEFF_METHOD_SUSP", "ADAPTATION_LENGTH_SUSPENDED", "ADAPTATION_TIME_SUSPENDED",
      "ADAPTATION_COEFFICIENT_SUSPENDED", "ADAPTATION_EROS_LENGTH_SUSPENDED",
      "ADAPTATION_DEPO_LENGTH_SUSPENDED", "ADAPTATION_DEPOS_LENGTH_SUSPENDED",
      "ADAPTATION_METHOD_BED", "ADAPTATION_LENGTH_BED", "ADAPTATION_TIME_BED",
      "ADAPTATION_DEPTH_FACTOR_BED", "ADAPTATION_EROS_LENGTH_BED", "ADAPTATION_DEPO_LENGTH_BED",
      "SEDIMENT_MAX_ITERATIONS", "SEDIMENT_MAX_ITER", "SEDIMENT_CONCENTRATION_ITERATIONS",
      "SEDIMENT_TRANSPORT_ITERATIONS", "SEDIMENT_COUPLING", "COHESIVE_SEDIMENT",
      "COHESIVE_SEDIMENT_SIMPLE", "BED_CONSOLIDATION", "SEDIMENT_SOURCE_CELLSTRING",
      "SEDIMENT_FLUX_CELLSTRING",
      // size classes, bed layers and bed composition
      "SEDIMENT_FALL_VELOCITY",
      "SEDIMENT_FALL_VELOCITIES", "SEDIMENT_FALL_VELOCITY_FORMULA", "SEDIMENT_FALL_VEL_FORM",
      "FALL_VELOCITY_FORMULA", "SEDIMENT_SIZE_CLASS_NUMBER", "MULTIPLE_GRAIN_SIZES",
      "SEDIMENT_SIZE_CLASS_DIAMETERS", "SEDIMENT_SIZE_CLASS_LIMITS", "SEDIMENT_SIZE_CLASS_FRACTIONS",
      "BED_COMPOSITION_INPUT", "BED_FRACTIONAL_COMPOSITION_DATASET", "SEDIMENT_STANDARD_DEVIATION",
      "BED_LAYER_THICKNESS_INPUT", "BED_LAYER_THICKNESS_DATASET", "BED_LAYERS_MAX_NUMBER",
      "BED_LAYER_MAX_NUMBER", "BED_LAYERS_NUMBER", "BED_LAYERS_CONSTANT_THICKNESS",
      "BED_LAYER_CONSTANT_THICKNESS", "BED_LAYERS_THICKNESS_CONSTANT", "BED_LAYER_THICKNESS_CONSTANT",
      "BED_LAYERS_THICKNESS", "BED_LAYER_THICKNESSES", "BED_LAYER_THICKNESS",
      "BED_LAYER_THICKNESS_LIST", "CUSTOM_DATASET"});
}

// A grain-size percentile dataset card: "D50_DATASET" and the like, the
// percentile in the second and third characters.
bool sed_percentile_card(std::string_view card) {
  return card.size() >= 11 && card.substr(3, 8) == "_DATASET" &&
         std::isdigit(static_cast<unsigned char>(card[1])) &&
         std::isdigit(static_cast<unsigned char>(card[2]));
}

}  // namespace

void SED_DEFAULTS() {
  sed_params = SED_PARAMS{};
  sed_switch_card = {};
}

void SED_CARDS(std::string_view card, bool& found) {
  found = true;
  if (card == "CALC_SEDIMENT_TRANSPORT") {
    int st = 0;
    CARD_ONOFF(sed_params.sedtrans, st);
    sed_switch_card = standin_card_here(card);
  } else if (card_among(card, {"CONSTANT_GRAIN_SIZE", "SEDIMENT_GRAIN_SIZE", "TRANSPORT_GRAIN_SIZE"})) {
    float d = 0.0f;
    int st = 0;
    CARD_VALUE_UNITS("mm", "mm", d, st);
    fric_sed.constant_grain_size = d;
  } else if (card == "SEDIMENT_SIZE_CLASS_BEGIN") {
    STANDIN_BLOCK_SKIP({"SEDIMENT_SIZE_CLASS_END", "END"}, 10);
  } else if (card == "BED_LAYER_BEGIN") {
    STANDIN_BLOCK_SKIP({"BED_LAYER_END", "END"}, 30);
  } else if (!sed_setting_card(card) && !sed_percentile_card(card)) {
    found = false;
  }
}

// Called only when transport is on.
void SED_INIT() {
  AREA_NOT_BUILT("Sediment transport is", sed_switch_card,
                 "  Set CALC_SEDIMENT_TRANSPORT OFF to run the flow model without it.");
}
void SED_SUMMARY() {}

// A hot start without concentrations needs the transport capacities.
void SED_HOTSTART_CAPACITIES() {
  AREA_NOT_BUILT("Sediment transport capacity is", sed_switch_card,
                 "  Set CALC_SEDIMENT_TRANSPORT OFF to run the flow model without it.");
}

void SEDPERCENTILE(int percentile, Array1<float>& diameter) {
  if (sed_cell.pbk.empty()) return;
  const SED_CLASS_DATA& c = sed_class;
  SED_PERCENTILE_CELLS(percentile, sed_params.nsed, c.diam, c.bounds, c.logdiamlim, grid_sizes.NCELLS,
                       sed_cell.pbk[0], diameter);
}
void SED_IMP() {}

}  // namespace vrx
