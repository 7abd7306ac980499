// The sediment area's data: the scalar settings (SED_PARAMS), the size-class
// properties (SED_CLASS_DATA) and the per-cell fields (SED_CELL_DATA), with
// the keyword tables through which cards name model options.
//
// Life of the data: SED_DEFAULTS before the cards; the card and block readers
// write the settings; the sediment set-up allocates the arrays and gives each
// its first value; the sediment step, output, hot start and the bed friction
// read and write them in place. Per (cell, class) arrays are (NCELLS_D, nsed)
// with the cell index fastest, so one class is a contiguous cell vector; the
// class fractions `pbk` are one such (cell, class) table per bed layer, layer
// 1 the mixing layer.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "base/arrays.h"

namespace vrx {

// Keyword tables; a code is the 1-based position (0-based where a name for 0
// exists: composition, thickness, bed slope, hiding).
inline constexpr std::array<const char*, 5> SED_MODEL_TABLE = {"NET", "A-D", "EXNER", "WATANABE",
                                                               "LUND_TOVA"};
inline constexpr std::array<const char*, 5> SED_FORMULA_TABLE = {"LUND-TOVA", "VAN_RIJN", "WATANABE",
                                                                 "SOULSBY", "WU"};
inline constexpr std::array<const char*, 4> SED_PROFILE_TABLE = {"EXPONENTIAL", "ROUSE", "LUND-TOVA",
                                                                 "VAN_RIJN"};
inline constexpr std::array<const char*, 6> SED_ADAPT_TOTAL_TABLE = {
    "CONSTANT_LENGTH", "CONSTANT_TIME", "SPATIAL_LENGTH", "CONSTANT_EROS_DEPO_LENGTH",
    "MAX_BED_SUSP_LENGTH", "WGHT_AVG_BED_SUSP_LENGTH"};
inline constexpr std::array<const char*, 8> SED_ADAPT_SUSP_TABLE = {
    "CONSTANT_LENGTH", "CONSTANT_TIME", "CONSTANT_ALPHA", "CONSTANT_EROS_DEPO_LENGTH",
    "ARMANINI_DISILVIO", "LIN", "GALLAPPATTI", "XBEACH"};
inline constexpr std::array<const char*, 5> SED_ADAPT_BED_TABLE = {
    "CONSTANT_LENGTH", "CONSTANT_TIME", "SPATIAL_LENGTH", "CONSTANT_EROS_DEPO_LENGTH", "DEPTH_DEPENDANT"};
inline constexpr std::array<const char*, 7> SED_COMPOSITION_METHOD_TABLE = {
    "NONE", "D50_SIGMA", "D16_D50_D84", "D35_D50_D90", "SIZE_CLASS_FRACTIONS", "FRACTIONS_DATASET",
    "PERCENTILES"};
inline constexpr std::array<const char*, 4> SED_THICKNESS_METHOD_TABLE = {"NONE", "CONSTANT",
                                                                          "LAYER_THICKNESS", "LAYER_DATASET"};
inline constexpr std::array<const char*, 4> SED_BEDSLOPE_TABLE = {"NONE", "DEY", "BAILARD", "WU"};
inline constexpr std::array<const char*, 6> SED_HIDEXP_TABLE = {"NONE", "EGIAZAROFF", "PARKER", "WU",
                                                                "ASHIDA_MICHIUE", "HAYASHI"};
// The percentiles a dataset may give; a slot is the position in this list.
inline constexpr std::array<int, 13> SED_PERCENTILE_LIST = {5, 10, 16, 20, 30, 35, 40, 50, 65, 75, 84, 90, 95};

// Codes of the capacity formulas and hiding laws.
inline constexpr int SED_LUNDTOVA = 1, SED_VANRIJN = 2, SED_WATANABE = 3, SED_SOULSBY = 4, SED_WU = 5;
inline constexpr int HIDEXP_NONE = 0, HIDEXP_EGIAZAROFF = 1, HIDEXP_PARKER = 2, HIDEXP_WU = 3,
                     HIDEXP_ASHIDA_MICHIUE = 4, HIDEXP_HAYASHI = 5;

struct SED_PARAMS {
  // Model switches and transport scaling.
  bool sedtrans = false;                  // CALC_SEDIMENT_TRANSPORT
  int SED_TRAN_FORMULATION = 1;           // transport model: 1 NET, 3 EXNER
  float BED_LOAD_SCALE_FACTOR = 1.0f;
  float SUSP_LOAD_SCALE_FACTOR = 1.0f;
  float MORPH_ACCEL_FACTOR = 1.0f;
  // Avalanching.
  bool USE_AVALANCHING = false;
  int AVALANCHE_MAX_ITERATIONS = 200;
  float REPOSE_ANGLE = 32.0f;             // degrees; its tangent after the set-up
  float AVALANCHE_RELAX = 0.1f;
  // Size classes and grain properties.
  int nsed = 0;                           // size classes
  int ADAPTATION_FALL_VELOCITY_FORMULA = 1;  // 1 SOULSBY, else WU (no card)
  bool singlesize = true;                 // SINGLE_SIZE_BED: one grain size, no sorting
  float CONSTANT_GRAIN_SIZE = -1.0f;      // mm; negative: not given
  float SEDIMENT_COREY_SHAPE_FACTOR = 0.7f;
  float SEDIMENT_DENSITY = 2650.0f;       // kg/m^3
  float SEDIMENT_POROSITY = 0.4f;
  float ONE_MINUS_POROSITY = 0.6f;        // derived
  float SUBMERGED_GRAVITY = 0.0f;         // (s - 1) g, derived
  float DSTAR_FACTOR = 0.0f;              // ((s - 1) g / nu^2)^(1/3), 1/m, derived
  float SPECIFIC_GRAVITY = 0.0f;          // s = sediment density / water density, derived
  // Hiding and exposure.
  int HIDING_EXPOSURE_FORMULA = -1;       // -1 unset; SED_HIDEXP_TABLE code
  float HIDING_EXPOSURE_COEFFICIENT = -1.0f;  // exponent m; negative: unset
  float HIDING_EXPOSURE_MINIMUM = 0.01f;
  float HIDING_EXPOSURE_MAXIMUM = 100.0f;
  // Capacity formula, mixing and profile.
  float A_COEFFICIENT_WATANABE = 0.5f;
  float WATANABE_RATE_FACTOR = 0.0f;      // A / (rho_w g), derived
  int TRANSPORT_FORMULA = 1;              // SED_FORMULA_TABLE code
  bool SEDIMENT_CONSTANT_MIX = false;
  float SCHMIDT_NUMBER = 1.0f;
  float SEDIMENT_CONSTANT_MIX_COEFFICIENT = 0.0f;
  float BEDLOAD_DISPERSION_PARAMETER = 0.0f;
  int CONCENTRATION_PROFILE = 1;
  float CONCENTRATION_CAPACITY_MAX = 200.0f;  // kg/m^3
  int TOTAL_LOAD_CORR_METHOD = 1;         // 0 constant, 1 exponential, 2 Rouse
  float TOTAL_LOAD_CORR_FACTOR_CONSTANT = 0.3f;
  // Adaptation.
  int ADAPTATION_METHOD_TOTAL = 1, ADAPTATION_METHOD_SUSPENDED = 1, ADAPTATION_METHOD_BED = 1;
  float ADAPTATION_LENGTH_TOTAL = 10.0f, ADAPTATION_EROS_LENGTH_TOTAL = 10.0f;
  float ADAPTATION_DEPO_LENGTH_TOTAL = 5.0f, ADAPTATION_TIME_TOTAL = 2.0f;
  float ADAPTATION_LENGTH_BED = 10.0f, ADAPTATION_EROS_LENGTH_BED = 10.0f;
  float ADAPTATION_DEPO_LENGTH_BED = 5.0f, ADAPTATION_TIME_BED = 2.0f;
  float ADAPTATION_DEPTH_FACTOR_BED = 10.0f;
  float ADAPTATION_LENGTH_SUSPENDED = 10.0f, ADAPTATION_EROS_LENGTH_SUSPENDED = 10.0f;
  float ADAPTATION_DEPO_LENGTH_SUSPENDED = 5.0f, ADAPTATION_TIME_SUSPENDED = 2.0f;
  float ADAPTATION_COEFFICIENT_SUSPENDED = 2.0f;
  std::string ADAPTATION_LENGTH_DATASET_FILE, ADAPTATION_LENGTH_DATASET_PATH;
  // Timing of bed change and composition.
  bool MORPH_ACTIVE = false;
  float MORPH_START_TIME = 0.0f;          // hours
  bool MORPH_START_AFTER_RAMP = false;    // CALC_MORPH_DURING_RAMP OFF, no later start card
  float BED_CHANGE_MAX = 0.5f;            // m
  bool CALC_BED_COMPOSITION = true;
  float BED_COMPOSITION_START_TIME = 0.0f;  // hours
  std::string BED_FRACTIONAL_COMPOSITION_DATASET_FILE, BED_FRACTIONAL_COMPOSITION_DATASET_PATH;
  // Bed layers and mixing layer.
  int nlay = 0;                           // BED_LAYERS_MAX_NUMBER (1 is the mixing layer)
  int BED_LAYERS_NUMBER = 0;
  bool MIXING_LAYER_FORMULATION = false;  // true: constant thickness
  float dbmix = 0.01f;                    // MIXING_LAYER_CONSTANT_THICKNESS, m
  float ACTIVE_LAYER_MIN_THICKNESS = 1.0e-4f;
  float BED_LAYERS_MIN_THICKNESS = 0.05f;
  float dbmax = 0.5f;                     // BED_LAYERS_MAX_THICKNESS, m
  // Bed slope.
  int BEDSLOPE_TRANSPORT_FORMULATION = -1;  // -1 unset; SED_BEDSLOPE_TABLE code
  float BEDSLOPE_BEDLOAD_COEFFICIENT = 1.6f;
  float BEDSLOPE_SUSPENDED_COEFFICIENT = 0.02f;
  bool BEDSLOPE_DIFFUSION = true;
  float BEDSLOPE_DIFFUSION_COEFFICIENT = 0.1f;
  // Hard bottom.
  bool USE_HARDBOTTOM = false;
  int HARDBOTTOM_CELL_COUNT = 0;
  std::string HARDBOTTOM_DATASET_FILE, HARDBOTTOM_DATASET_PATH;
  // Inflow, boundary fluxes and sources.
  int SEDIMENT_INFLOW_BC = 1;
  int SED_FLUX_COUNT = 0, SED_SOURCE_COUNT = 0, SED_BOUND_COUNT = 0;
  float SEDIMENT_INFLOW_TRANSPORT_RATE = 0.0f;  // kg/s
  float SEDIMENT_INFLOW_LOADING_FACTOR = 1.0f;
  std::string SEDIMENT_FLUX_FILE, SEDIMENT_SOURCE_FILE;
  std::vector<std::string> SED_FLUX_PATHS, SED_SOURCE_PATHS;
  // Grain-size input flags and percentiles.
  int PERCENTILE_COUNT = 0;
  bool USE_D50_DATASET = false;
  bool TRANSPORT_GRAIN_SIZE_GIVEN = false;
  bool GRAIN_SIZE_FROM_D50 = false;
  bool CONSTANT_GRAIN_SIZE_GIVEN = false;
  static constexpr std::array<int, 13> pcents = SED_PERCENTILE_LIST;
  std::array<bool, 13> pcents_used{};     // PERCENTILE_GIVEN
  std::array<int, 100> PERCENTILE_SLOT{}; // (1..99): slot of a percentile, or 0
  int layer1_input = 0;                   // composition method of the first bed layer
  float layer1_sigma = -999.0f;           // its geometric standard deviation (unset -999)
  // Global balance and wave-induced transport.
  bool GLOBAL_SEDIMENT_BALANCE = false;
  bool WAVE_INDUCED_SED_TRANS = false;
  float ONSHORE_SED_TRANS_SCALE_FACTOR = 1.0f, OFFSHORE_SED_TRANS_SCALE_FACTOR = 1.0f;
  float WAVE_ASYM_SED_TRANS_SCALE_FACTOR = 1.0f, ROLLER_SED_TRANS_SCALE_FACTOR = 1.0f;
  float UNDERTOW_SED_TRANS_SCALE_FACTOR = 1.0f;
  // Asymmetry, roller, undertow-suspended and undertow-bed factor products.
  std::array<float, 4> WAVE_TRANS_FACTORS{1.0f, 1.0f, 1.0f, 1.0f};
  // Iteration control.
  bool SEDIMENT_COUPLING = true;
  int SEDIMENT_MAX_ITERATIONS = -1;
  int BED_MAX_ITERATIONS = 10;
  int SEDIMENT_MAX_ITERATIONS_USED = 0;
  float SED_RESIDUAL_TOLERANCE = 1.0e-8f;
  float SED_FRACTION_TOLERANCE = 1.0e-8f;
  float pbk_err = 0.0f;                   // largest mixing-layer fraction change of the iteration
  // Dry-cell erosion redistribution.
  float DRY_EROSION_SHARE = 0.5f, DRY_EROSION_SLOPE_MIN = 0.2f, DRY_EROSION_SLOPE_MAX = 0.5f;
  // Cohesive sediment and consolidation (stored only).
  bool COHESIVE_SEDIMENT = false, BED_CONSOLIDATION = false;
  std::array<float, 19> COHESIVE_PARAMETERS{};
  std::array<float, 11> CONSOLIDATION_PARAMETERS{};
  std::vector<std::vector<float>> CONSOLIDATION_LAYER_LISTS;
};
inline SED_PARAMS sed_params;

// Per-class properties (extent nsed; the bounds nsed + 1). Diameters and
// bounds are in mm while the bed composition is set up, in m afterwards.
struct SED_CLASS_DATA {
  Array1<float> diam;        // characteristic diameter, m (geometric mean of its bounds)
  Array1<float> bounds;      // diamlim: class bounds, m (nsed + 1, increasing)
  Array1<float> logdiamlim;  // natural logarithms of the class bounds (nsed + 1)
  Array1<float> wsfall;      // fall velocity, m/s
  Array1<float> dstar;       // dimensionless grain size D*
  Array1<float> thetacr;     // critical Shields parameter
  Array1<float> taucr;       // critical bed shear stress, Pa
  Array1<float> corey;       // Corey shape factor
};
inline SED_CLASS_DATA sed_class;

struct SED_CELL_DATA {
  // Per cell (NCELLS_D).
  Array1<float> d50, d90;                         // mixing layer, m
  Array1<float> Ct, Ctstar, rs, qtx, qty, Ctkres, Ctres;
  Array1<float> dzb, zb1, alphat;
  Array1<float> vLtot, vLbed, vLsus;              // adaptation lengths, m
  Array1<float> hardbot;                          // non-erodible level, m; -inf: none
  Array1<float> wscell;                           // settling velocity of the adaptation, m/s
  // Work rows of the Wu hiding law, nsed values per thread (sized at the
  // first step, so later steps allocate nothing).
  std::vector<float> hide_work;
  // Per (cell, class) (NCELLS_D, nsed).
  Array2<float> Ctk, Ctk1, Ctk2, Ctkstar, CtstarP, rsk, epsvk, Crefk, dCtkx, dCtky;
  Array2<float> btk, btk1, btk2, bsk, ubk, Sb, qbk, varsigma, Qws, QwsP, dzbk, pbk1, pbkex;
  // Class fractions, one (cell, class) table per bed layer; (cell, layer) thicknesses.
  std::vector<Array2<float>> pbk;
  Array2<float> db, db1;
  // Hard-bottom cells.
  std::vector<int> hardbot_id;
  std::vector<float> hardbot_elev;
};
inline SED_CELL_DATA sed_cell;

// A size class as the input describes it (sizes in mm).
struct SED_SIZECLASS_TYPE {
  std::string name;
  int diameter_method = 0;  // 0 not given, 1 DIAMETER, 2 DIAMETER_LIMITS
  float diameter = -1.0f, diameter_lower = -1.0f, diameter_upper = -1.0f;
  int fallvel_method = 0;   // 0 not given, 1 value, 2 SOULSBY, 3 WU
  float fallvel = -1.0f;    // m/s
  int critical_method = 0;  // 0 not given, 1 Shields parameter, 2 stress, 3 SOULSBY, 4 WU
  float critical_shields = -1.0f, critical_stress = -1.0f;
  float corey_factor = 0.7f;
  bool corey_given = false;  // the class's own factor; otherwise the module's
};
inline std::vector<SED_SIZECLASS_TYPE> sed_sizeclasses;

// A percentile dataset of a bed layer.
struct SED_PCT_SLOT {
  std::string file, path;
  Array1<float> values;  // per cell (NCELLS_D), once read
  bool given = false;    // the cards named it
};
// A bed layer as the input describes it.
struct SED_BEDLAYER_TYPE {
  bool specified = false;   // the input describes this layer
  int composition = 0;      // SED_COMPOSITION_METHOD_TABLE code
  bool inherited = false;   // composition taken from the nearest layer above
  float sigma = -999.0f;    // geometric standard deviation; -999 not given
  std::array<SED_PCT_SLOT, 13> pct;  // in SED_PERCENTILE_LIST order
  std::string frac_file, frac_path;  // one fraction dataset per class
  std::vector<float> fractions;      // SIZE_CLASS_FRACTIONS
  int thickness_method = 0;          // SED_THICKNESS_METHOD_TABLE code
  float thickness = -999.0f;         // m
  std::string thick_file, thick_path;
};
inline std::vector<SED_BEDLAYER_TYPE> sed_layers;

// The total-load correction table of the profile in use: suspended-load
// correction factors T(i, j) at the relative roughness x_i = x0 + (i-1) dx
// and the profile parameter y_j = y0 + (j-1) dy (A = h ws / eps of the
// exponential profile, or the Rouse number). Filled once by BTK_TABLES_INIT.
struct BTK_TABLE {
  int mode = 0;  // 1 exponential, 2 Rouse; 0 none
  int nx = 120, ny = 100;
  float x0 = 0.0001f, dx = 0.0001f, y0 = 0.0f, dy = 0.0f;
  Array2<float> table;  // (nx, ny)
};
inline BTK_TABLE btk_table;

// Every setting to its default; PERCENTILE_SLOT rebuilt; the size-class and
// bed-layer records emptied (each set-up reads its own). The class and cell
// arrays and the cell-string path lists are left alone.
void SED_DEFAULTS();

}  // namespace vrx
