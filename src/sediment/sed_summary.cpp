// The sediment settings summary: screen, then the diagnostic file.
#include <cmath>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "discretisation/discretisation.h"
#include "discretisation/schemes.h"
#include "flow/flow.h"
#include "sediment/sed_data.h"
#include "sediment/sediment.h"
#include "solvers/solve.h"

namespace vrx {

namespace {

using uz = std::size_t;

template <std::size_t N>
std::string name_of(const std::array<const char*, N>& table, int code, int first) {
  const int i = code - first;
  return i >= 0 && static_cast<uz>(i) < N ? table[static_cast<uz>(i)] : "";
}

std::string trimmed(const std::string& s) { return std::string(rtrim(s)); }

void adaptation_lines(std::vector<std::string>& L) {
  const SED_PARAMS& p = sed_params;
  const int mt = p.ADAPTATION_METHOD_TOTAL;
  L.push_back("  Total-load Adaptation Coefficient");
  L.push_back("    Method:                     " + name_of(SED_ADAPT_TOTAL_TABLE, mt, 1));
  switch (mt) {
    case 1: L.push_back("    Adaptation length:         " + fmt_F(p.ADAPTATION_LENGTH_TOTAL, 6, 2) + " m"); break;
    case 2: L.push_back("    Adaptation time:           " + fmt_F(p.ADAPTATION_TIME_TOTAL, 6, 2) + " sec"); break;
    case 3:
      L.push_back("    Adaptation length file:     " + trimmed(p.ADAPTATION_LENGTH_DATASET_FILE));
      L.push_back("    Adaptation length path:     " + trimmed(p.ADAPTATION_LENGTH_DATASET_PATH));
      break;
    case 4:
      L.push_back("    Erosion length:            " + fmt_F(p.ADAPTATION_EROS_LENGTH_TOTAL, 6, 2) + " m");
      L.push_back("    Deposition length:         " + fmt_F(p.ADAPTATION_DEPO_LENGTH_TOTAL, 6, 2) + " m");
      break;
    default: break;
  }
  if (mt != 5 && mt != 6) return;
  const int mb = p.ADAPTATION_METHOD_BED, ms = p.ADAPTATION_METHOD_SUSPENDED;
  L.push_back("  Bed-load Adaptation Coefficient");
  L.push_back("    Method:                     " + name_of(SED_ADAPT_BED_TABLE, mb, 1));
  if (mb == 1) L.push_back("    Adaptation length:         " + fmt_F(p.ADAPTATION_LENGTH_BED, 6, 2) + " m");
  if (mb == 2) L.push_back("    Adaptation time:           " + fmt_F(p.ADAPTATION_TIME_BED, 6, 2) + " sec");
  if (mb == 5) L.push_back("    Depth dependant factor:    " + fmt_F(p.ADAPTATION_DEPTH_FACTOR_BED, 6, 2));
  L.push_back("  Suspended-load Adaptation Coefficient ");
  L.push_back("    Method:                     " + name_of(SED_ADAPT_SUSP_TABLE, ms, 1));
  if (ms == 1) L.push_back("    Adaptation length:         " + fmt_F(p.ADAPTATION_LENGTH_SUSPENDED, 6, 2) + " m");
  if (ms == 2) L.push_back("    Adaptation time:           " + fmt_F(p.ADAPTATION_TIME_SUSPENDED, 6, 2) + " sec");
  if (ms == 3) L.push_back("    Adaptation coefficient:    " + fmt_F(p.ADAPTATION_COEFFICIENT_SUSPENDED, 6, 2));
}

std::vector<std::string> summary_lines() {
  const SED_PARAMS& p = sed_params;
  const SED_CLASS_DATA& c = sed_class;
  std::vector<std::string> L{""};
  if (!p.sedtrans) {
    L.push_back("Sediment Transport:             OFF");
    return L;
  }
  L.push_back("Sediment Transport:             ON");
  L.push_back("  Transport Model:              " + name_of(SED_MODEL_TABLE, p.SED_TRAN_FORMULATION, 1));
  if (p.SED_TRAN_FORMULATION == 1)
    L.push_back("  Max Total-load Conc. Capacity: " + fmt_F(p.CONCENTRATION_CAPACITY_MAX, 8, 2) + " kg/m^3");
  L.push_back("  Transport Capacity Formula:   " + name_of(SED_FORMULA_TABLE, p.TRANSPORT_FORMULA, 1));
  const float dt = flow_clock.HYDRO_TIMESTEP;
  L.push_back("  Timing");
  L.push_back("    Transport Time Step:       " + fmt_F(dt, 8, 2) + " sec");
  L.push_back("    Morphologic Time Step:     " + fmt_F(dt, 8, 2) + " sec");
  L.push_back("    Morphology Starting Time:  " + fmt_F(p.MORPH_START_TIME, 8, 2) + " hrs");
  if (p.nsed > 1) L.push_back("    Composition Starting Time: " + fmt_F(p.BED_COMPOSITION_START_TIME, 8, 2) + " hrs");
  L.push_back("  Sediment Properties");
  L.push_back("    Density:                   " + fmt_F(p.SEDIMENT_DENSITY, 8, 2) + " kg/m^3");
  L.push_back("    Porosity:                 " + fmt_F(p.SEDIMENT_POROSITY, 6, 2) + " ");
  const bool lt = p.TRANSPORT_FORMULA == SED_LUNDTOVA || p.TRANSPORT_FORMULA == SED_WATANABE;
  if (p.singlesize && !c.diam.empty()) {
    L.push_back("    Charactestic Diameter:    " + fmt_F(c.diam(1) * 1000.0f, 8, 3) + "   mm");
    L.push_back("    Fall Velocity:          " + fmt_F(c.wsfall(1), 10, 4) + " m/s");
    L.push_back("    Corey Shape Factor:     " + fmt_F(c.corey(1), 10, 4));
    if (lt) {
      L.push_back("    Shields Parameter:      " + fmt_F(c.thetacr(1), 10, 4));
      L.push_back("    Critical Shear Stress:  " + fmt_F(c.taucr(1), 10, 4) + " Pa");
    }
    if (p.GRAIN_SIZE_FROM_D50) {
      L.push_back("    Grain Size Determined from D50 Dataset");
    } else if (p.TRANSPORT_GRAIN_SIZE_GIVEN) {
      L.push_back("    Transport Grain Size Specified");
    } else if (p.CONSTANT_GRAIN_SIZE_GIVEN) {
      L.push_back("    Constant Grain Size Specified");
      if (p.USE_D50_DATASET) L.push_back("    WARNING: D50 Dataset will be Ignored");
    }
  }
  // A bed of several classes: the class table goes here (the set-up stops
  // such a run before the summary).
  adaptation_lines(L);
  if (p.USE_HARDBOTTOM) {
    L.push_back("  Hardbottom:                   ON");
    L.push_back("    Hardbottom file:           " + trimmed(p.HARDBOTTOM_DATASET_FILE));
    if (!trimmed(p.HARDBOTTOM_DATASET_PATH).empty())
      L.push_back("    Hardbottom path:           " + trimmed(p.HARDBOTTOM_DATASET_PATH));
  } else {
    L.push_back("  Hardbottom:                   OFF");
  }
  if (p.USE_AVALANCHING) {
    L.push_back("  Avalanching:                  ON");
    L.push_back("    Repose angle:               " + fmt_F(std::atan(p.REPOSE_ANGLE) / 0.017453292f, 6, 2) + " deg");
    L.push_back("    Relaxation coefficient:     " + fmt_F(p.AVALANCHE_RELAX, 6, 2));
    L.push_back("    Maximum iterations:         " + fmt_I(p.AVALANCHE_MAX_ITERATIONS, 3));
  } else {
    L.push_back("  Avalanching:                  OFF");
  }
  L.push_back("  Scaling factors ");
  L.push_back("    Suspended Load:           " + fmt_F(p.SUSP_LOAD_SCALE_FACTOR, 6, 2));
  L.push_back("    Bed Load:                 " + fmt_F(p.BED_LOAD_SCALE_FACTOR, 6, 2));
  L.push_back("    Morphologic:              " + fmt_F(p.MORPH_ACCEL_FACTOR, 6, 2));
  L.push_back("  Bed slope effects");
  L.push_back("    Diffusion coefficient:    " + fmt_F(p.BEDSLOPE_DIFFUSION_COEFFICIENT, 6, 2));
  L.push_back("    Transport Correction:       " + name_of(SED_BEDSLOPE_TABLE, p.BEDSLOPE_TRANSPORT_FORMULATION, 0));
  if (p.BEDSLOPE_TRANSPORT_FORMULATION == 2) {
    L.push_back("    Bed-load coefficient:     " + fmt_F(p.BEDSLOPE_BEDLOAD_COEFFICIENT, 6, 2));
    L.push_back("    Susp-load coefficient:    " + fmt_F(p.BEDSLOPE_SUSPENDED_COEFFICIENT, 6, 2));
  }
  if (p.USE_D50_DATASET || !p.singlesize) {
    L.push_back("  Hiding and Exposure");
    L.push_back("    Formulation                 " + name_of(SED_HIDEXP_TABLE, p.HIDING_EXPOSURE_FORMULA, 0));
    if (p.HIDING_EXPOSURE_FORMULA == HIDEXP_PARKER || p.HIDING_EXPOSURE_FORMULA == HIDEXP_WU)
      L.push_back("    Coefficient:              " + fmt_F(p.HIDING_EXPOSURE_COEFFICIENT, 6, 2));
  }
  const bool net = p.SED_TRAN_FORMULATION < 3;
  if (net) {
    if (p.SEDIMENT_CONSTANT_MIX)
      L.push_back("  Constant Mixing Coefficient:" + fmt_F(p.SEDIMENT_CONSTANT_MIX_COEFFICIENT, 6, 2));
    else
      L.push_back("  Schmidt Number:             " + fmt_F(p.SCHMIDT_NUMBER, 8, 2));
  }
  L.push_back("  Inflow Loading Factor:      " + fmt_F(p.SEDIMENT_INFLOW_LOADING_FACTOR, 6, 2));
  if (net) {
    if (p.TOTAL_LOAD_CORR_METHOD == 0) {
      L.push_back("  Constant Total Load Correction Factor: " + fmt_F(p.TOTAL_LOAD_CORR_FACTOR_CONSTANT, 6, 2));
    } else {
      L.push_back(p.TOTAL_LOAD_CORR_METHOD == 1 ? "  Concentration profile:        EXPONENTIAL"
                                                : "  Concentration profile:        ROUSE");
      L.push_back("   Note: Used for Total Load Correction Factor");
    }
  }
  if (p.singlesize) {
    if (p.USE_D50_DATASET) {
      const int s = p.PERCENTILE_SLOT[50];
      const bool have = !sed_layers.empty() && s >= 1;
      L.push_back("  Variable D50:                 ON");
      L.push_back("    D50 Dataset File:           " + (have ? trimmed(sed_layers[0].pct[uz(s - 1)].file) : ""));
      L.push_back("    D50 Dataset Path:           " + (have ? trimmed(sed_layers[0].pct[uz(s - 1)].path) : ""));
    } else {
      L.push_back("  Variable D50:                 OFF");
    }
  }
  // A bed of several classes: the mixing layer and the bed-layer report go here.
  L.push_back(p.GLOBAL_SEDIMENT_BALANCE ? "  Global Sediment Balance Log:  ON" : "  Global Sediment Balance Log:  OFF");
  L.push_back("  Numerical Methods");
  const int st = solver.SOLVER_TYPE;
  L.push_back("    Matrix Solver:              " +
              (st >= 0 && uz(st) < solver.SOLVER_NAMES.size() ? solver.SOLVER_NAMES[uz(st)] : std::string()));
  if (flow_settings.IMPLICIT_WEIGHTING_FACTOR > 1.0e-4f && flow_settings.SOLUTION_SCHEME == 0) {
    L.push_back("    Temporal Scheme:            THREE-LEVEL");
    L.push_back("    Implicit Weighting Factor:  " + fmt_F(flow_settings.IMPLICIT_WEIGHTING_FACTOR, 6, 2));
  } else {
    L.push_back("    Temporal Scheme:            TWO-LEVEL");
  }
  const int ac = flow_settings.ADVECTION_SCHEME_CODE;
  L.push_back("    Advection Scheme:           " +
              (ac >= 0 && uz(ac) < ADVECTION_SCHEME_NAMES.size() ? ADVECTION_SCHEME_NAMES[uz(ac)] : std::string()));
  const int dm = der_settings.method;
  L.push_back("    Spatial Derivative Scheme:  " +
              (dm >= 0 && uz(dm) < DER_METHOD_NAMES.size() ? DER_METHOD_NAMES[uz(dm)] : std::string()));
  L.push_back("    Maximum transport iterations:" + fmt_I(p.SEDIMENT_MAX_ITERATIONS, 3));
  if (!p.singlesize) L.push_back("    Maximum bed iterations:    " + fmt_I(p.BED_MAX_ITERATIONS, 3));
  return L;
}

}  // namespace

void SED_SUMMARY() {
  const std::vector<std::string> lines = summary_lines();
  std::string text;
  for (uz i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  DIAG_MESSAGE(text);
}

}  // namespace vrx
