// Size classes at set-up: diameters and bounds from the class records and
// the grain properties of each class.
#include <gtest/gtest.h>

#include <cmath>

#include "base/diag.h"
#include "flow/flow.h"
#include "sediment/sed_data.h"
#include "sediment/sed_formulas.h"
#include "sediment/sed_init.h"
#include "support/test_support.h"

namespace vrx {
namespace {

using uz = std::size_t;

// Makes a record for a class given by its diameter alone: method 1, in millimetres. The other
// fields keep their defaults, so tests that need a fall velocity or a critical value set those on
// the returned record.
SED_SIZECLASS_TYPE diameter(float d) {
  SED_SIZECLASS_TYPE r;
  r.diameter_method = 1;
  r.diameter = d;
  return r;
}
// Makes a record for a class given by its two size limits in millimetres. No diameter is stored,
// because the set-up derives it as the geometric mean: limits of 0.15 and 0.4 give sqrt(0.06),
// about 0.245.
SED_SIZECLASS_TYPE limits(float lo, float hi) {
  SED_SIZECLASS_TYPE r;
  r.diameter_method = 2;
  r.diameter_lower = lo;
  r.diameter_upper = hi;
  return r;
}

// Base fixture for the whole file. It resets the global sediment and flow settings, and the
// fixtures for run-time set-up and bed layers build on it by calling its SetUp first and its
// TearDown last.
class SedInitClasses : public ::testing::Test {
 public:
  void SetUp() override {
    // Some stops come after parallel loops: a fresh process per death test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    diag_file_data.diag_file = test::make_temp_dir("sed_init_classes") + "/VRX_DIAG.txt";
    flow_settings = FLOW_SETTINGS{};
    flow_settings.WATER_VISCOSITY_KINEMATIC = 1e-6f;
    // The defaults must come before the specific gravity and the factor below, which are written
    // over them.
    SED_DEFAULTS();
    sed_params.SPECIFIC_GRAVITY = 2650.0f / 1025.0f;
    // The dimensionless diameter is linear in grain size, so its value for a 1 m grain serves as a
    // factor per metre. Here it is about 24961, and a 0.2 mm grain gets 24961 * 0.0002 = 4.992,
    // the value GrainPropertiesByMethod expects.
    sed_params.DSTAR_FACTOR = SED_DSTAR(9.81f, 1e-6f, sed_params.SPECIFIC_GRAVITY, 1.0f);
  }
  void TearDown() override { sed_sizeclasses.clear(); }
  // Installs the records and keeps nsed equal to their number. It computes nothing: a test must
  // still call SED_CLASS_DIAMS_FROM_RECORDS to fill the diameters and bounds.
  void classes(std::vector<SED_SIZECLASS_TYPE> r) {
    sed_sizeclasses = std::move(r);
    sed_params.nsed = static_cast<int>(sed_sizeclasses.size());
  }
};

TEST_F(SedInitClasses, BoundsOfDiametersAndLimits) {
  classes({diameter(0.1f), diameter(0.2f), diameter(0.4f)});
  SED_CLASS_DIAMS_FROM_RECORDS();
  // Inner bounds are geometric means of neighbouring diameters, such as sqrt(0.1 * 0.2) = 0.1414.
  // The outer ones reflect the inner bound about the end diameter: 0.1 * 0.1 / 0.1414 = 0.0707
  // below and 0.4 * 0.4 / 0.2828 = 0.5657 above.
  const float want[4] = {0.0707107f, 0.141421f, 0.282843f, 0.565685f};
  for (uz k = 1; k <= 4; ++k) EXPECT_NEAR(sed_class.bounds(k), want[k - 1], 1e-6f) << k;
  // A limits class sets its own bounds; the next diameter class overwrites its upper one.
  classes({diameter(0.1f), limits(0.15f, 0.4f), diameter(1.0f)});
  SED_CLASS_DIAMS_FROM_RECORDS();
  // The third bound is the mean of d2 = 0.245 and the next diameter 1.0, about 0.495, and it
  // replaces the 0.4 given as upper limit. The diameter of class 2 still comes from the limits as
  // given, 0.15 and 0.4.
  const float d2 = std::sqrt(0.06f), b3 = std::sqrt(d2);
  EXPECT_NEAR(sed_class.diam(2), d2, 1e-7f);
  const float want2[4] = {0.1f * 0.1f / 0.15f, 0.15f, b3, 1.0f / b3};
  for (uz k = 1; k <= 4; ++k) EXPECT_NEAR(sed_class.bounds(k), want2[k - 1], 1e-6f) << k;
}

TEST_F(SedInitClasses, ZeroWidthClassesStop) {
  // The lower bound of class 1 reflects onto the lower limit of class 2.
  classes({diameter(0.1f), limits(0.1f, 0.4f), diameter(1.0f)});
  // The bound between classes 1 and 2 is 0.1, and its reflection about the diameter 0.1 is 0.1 *
  // 0.1 / 0.1 = 0.1 again, so class 1 would have no width.
  EXPECT_FATAL(SED_CLASS_DIAMS_FROM_RECORDS(), "ERROR: Size class bounds are not increasing\n +Size class: 1");
  classes({diameter(0.2f), diameter(0.2f)});
  // Two equal diameters put all three bounds at 0.2.
  EXPECT_FATAL(SED_CLASS_DIAMS_FROM_RECORDS(), "ERROR: Size class bounds are not increasing");
}

TEST_F(SedInitClasses, BadClassesStop) {
  classes({diameter(0.1f), SED_SIZECLASS_TYPE{}});
  // A record left at its defaults names no way to get a diameter. The message counts classes from
  // 1.
  EXPECT_FATAL(SED_CLASS_DIAMS_FROM_RECORDS(), "ERROR: Missing grain size for\n +Size class: 2");
  classes({diameter(0.1f), diameter(0.0f)});
  EXPECT_FATAL(SED_CLASS_DIAMS_FROM_RECORDS(), "Missing grain size for\n +Size class: 2");
}

// One class for each route: a keeps the default methods, b takes a formula fall velocity and a
// critical stress, and c takes a given fall velocity and a given Shields number. Classes b and c
// share a diameter, so their results differ through the methods alone.
TEST_F(SedInitClasses, GrainPropertiesByMethod) {
  SED_SIZECLASS_TYPE a = diameter(0.2f), b = diameter(0.4f), c = diameter(0.4f);
  b.fallvel_method = 3;
  b.critical_method = 2;
  b.critical_stress = 0.3f;
  c.fallvel_method = 1;
  c.fallvel = 0.05f;
  c.critical_method = 1;
  c.critical_shields = 0.05f;
  classes({a, b, c});
  SED_CLASS_DIAMS_FROM_RECORDS();
  // The records leave diameters in millimetres, while the grain properties need metres. Without
  // this step the dimensionless diameters would come out a thousand times too large.
  for (uz k = 1; k <= 3; ++k) sed_class.diam(k) *= 0.001f;
  SED_CLASS_PROPERTIES();
  EXPECT_NEAR(sed_class.dstar(1), 4.992f, 0.0005f);
  EXPECT_NEAR(sed_class.wsfall(1), 0.02531f, 0.000005f);
  EXPECT_NEAR(sed_class.thetacr(1), 0.0481f, 0.00005f);
  // Submerged specific weight of the grains, about 15941 N/m3. Multiplied by a diameter it turns a
  // Shields number into a stress: 0.05 * 15941 * 0.0004 = 0.319 Pa for class 3.
  const float G = (2650.0f - 1025.0f) * 9.81f;
  EXPECT_NEAR(sed_class.taucr(1), sed_class.thetacr(1) * G * 0.2e-3f, 1e-6f);
  EXPECT_NEAR(sed_class.wsfall(2), FALLVEL_WU(1e-6f, 0.7f, 0.4e-3f, sed_class.dstar(2)), 1e-7f);
  // The reverse conversion for a given stress: 0.3 / (15941 * 0.0004) = 0.047.
  EXPECT_NEAR(sed_class.thetacr(2), 0.3f / (G * 0.4e-3f), 1e-6f);  // doubling d halves it
  EXPECT_EQ(sed_class.wsfall(3), 0.05f);
  EXPECT_NEAR(sed_class.taucr(3), 0.05f * G * 0.4e-3f, 1e-6f);
}

TEST_F(SedInitClasses, PropertiesThatWouldDivideByZeroStop) {
  SED_SIZECLASS_TYPE a = diameter(0.2f);
  a.fallvel_method = 1;
  // Zero must stop the run as well as a negative value, so both sides of the limit are tried.
  for (float ws : {-0.001f, 0.0f}) {
    a.fallvel = ws;
    classes({a});
    SED_CLASS_DIAMS_FROM_RECORDS();
    sed_class.diam(1) *= 0.001f;
    EXPECT_FATAL(SED_CLASS_PROPERTIES(), "ERROR: Problem specifying sediment fall velocity");
  }
  SED_SIZECLASS_TYPE b = diameter(0.2f);
  b.critical_method = 2;
  b.critical_stress = 0.0f;
  classes({b});
  SED_CLASS_DIAMS_FROM_RECORDS();
  sed_class.diam(1) *= 0.001f;
  EXPECT_FATAL(SED_CLASS_PROPERTIES(), "ERROR: Problem specifying incipient motion");
}

}  // namespace
}  // namespace vrx

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_drivers.h"

namespace vrx {
namespace {

// Run mode handed to the set-up through flow_hooks. With 2 the flow runs alone and wave-induced
// transport is switched off; with 3 that transport stays on. SetUp restores 2 before each test.
int mode_value = 2;
int mode() { return mode_value; }
// Counts calls of the structure hook, so that a test can check it runs exactly once per set-up.
int struct_calls = 0;
void struct_hardbottom() { ++struct_calls; }

// Fixture for SED_INIT_RUNTIME: 10000 active cells and 400 more rows up to NCELLS_D, on a flat bed
// at -3 m, with hooks that point at the two stubs above.
class SedInitRuntime : public SedInitClasses {
 public:
  void SetUp() override {
    SedInitClasses::SetUp();
    grid_sizes = GRID_SIZES{};
    grid = GRID_ARRAYS{};
    grid_sizes.NCELLS = 10000;
    grid_sizes.NCELLS_D = 10400;
    grid.zb.assign(10400, -3.0f);
    flow_hooks = FLOW_HOOKS{};
    flow_hooks.run_mode = mode;
    mode_value = 2;
    sed_hooks.STRUCT_HARDBOTTOM = struct_hardbottom;
    struct_calls = 0;
    sed_params.nsed = 3;
  }
  void TearDown() override {
    sed_hooks = SED_HOOKS{};
    // The correction table outlives a test unless it is freed here, and ChoicesLeftToTheSettings
    // checks that no table is ready.
    BTK_TABLES_FREE();
    SedInitClasses::TearDown();
  }
};

TEST_F(SedInitRuntime, DerivedSettings) {
  sed_params.CONCENTRATION_CAPACITY_MAX = 2000.0f;
  sed_params.WAVE_INDUCED_SED_TRANS = true;
  sed_params.SEDIMENT_CONSTANT_MIX = true;
  sed_params.SCHMIDT_NUMBER = 0.7f;
  // No bed change during the ramp: the start follows the ramp length as the
  // cards left it, whichever card came first.
  sed_params.MORPH_START_AFTER_RAMP = true;
  // The fixture does not reset flow_clock, so the ramp length is saved and put back by hand to
  // keep it from reaching later tests.
  const float ramp = flow_clock.DURATION_RAMP;
  flow_clock.DURATION_RAMP = 3.0f;
  SED_INIT_RUNTIME();
  flow_clock.DURATION_RAMP = ramp;
  EXPECT_EQ(sed_params.MORPH_START_TIME, 3.0f);
  EXPECT_FLOAT_EQ(sed_params.REPOSE_ANGLE, std::tan(32.0f * 0.01745329f));
  EXPECT_EQ(sed_params.SEDIMENT_MAX_ITERATIONS, 19);
  EXPECT_EQ(sed_params.SEDIMENT_MAX_ITERATIONS_USED, 19);
  // The 2000 set above exceeds the ceiling and is cut to 1590.
  EXPECT_FLOAT_EQ(sed_params.CONCENTRATION_CAPACITY_MAX, 1590.0f);
  EXPECT_EQ(sed_params.SCHMIDT_NUMBER, 1.0e25f);
  EXPECT_FALSE(sed_params.WAVE_INDUCED_SED_TRANS);  // flow alone
  EXPECT_TRUE(sed_cell.QwsP.empty());
  EXPECT_EQ(sed_params.BEDSLOPE_TRANSPORT_FORMULATION, 0);
  EXPECT_EQ(sed_params.HIDING_EXPOSURE_FORMULA, HIDEXP_WU);
  EXPECT_FLOAT_EQ(sed_params.HIDING_EXPOSURE_COEFFICIENT, 1.0f);  // LUND-TOVA
  EXPECT_EQ(sed_cell.varsigma(1, 3), 1.0f);
  EXPECT_EQ(sed_cell.rsk(1, 1), 1.0f);
  EXPECT_EQ(sed_cell.btk(1, 2), 0.3f);
  // The last row lies beyond the active cells, so this shows that the array is sized and filled to
  // NCELLS_D.
  EXPECT_EQ(sed_cell.alphat(10400), 1.0f);
  EXPECT_EQ(sed_cell.zb1(5), -3.0f);
  EXPECT_EQ(bathy_update.zb0(5), -3.0f);
  EXPECT_TRUE(std::isinf(sed_cell.hardbot(7)));
  EXPECT_EQ(struct_calls, 1);
  EXPECT_TRUE(btk_table_ready());
  EXPECT_NEAR(sed_params.WATANABE_RATE_FACTOR, 0.5f / (1025.0f * 9.81f), 1e-10f);
}

TEST_F(SedInitRuntime, ChoicesLeftToTheSettings) {
  struct Case { int nsed; bool d50; int formula; float coef; int iters; int law; float m; int iters_out; };
  // Case 1, a single class with a D50 dataset, picks the Parker law with 0.6 and raises 2
  // iterations to 5. Case 2 has no dataset, so it gets the Wu law with 0.3, and its -1 becomes 18
  // iterations. Case 3 has two classes, so the dataset does not bring in Parker; its coefficient
  // of 0 counts as given, since only a negative one is replaced, and its 40 iterations stand.
  for (const Case& c : {Case{1, true, SED_WU, -1.0f, 2, HIDEXP_PARKER, 0.6f, 5},
                        Case{1, false, SED_VANRIJN, -1.0f, -1, HIDEXP_WU, 0.3f, 18},
                        Case{2, true, SED_WATANABE, 0.0f, 40, HIDEXP_WU, 0.0f, 40}}) {
    // Set-up writes its derived values back into sed_params, so each case starts again from the
    // defaults.
    SED_DEFAULTS();
    sed_params.nsed = c.nsed;
    sed_params.USE_D50_DATASET = c.d50;
    sed_params.TRANSPORT_FORMULA = c.formula;
    sed_params.HIDING_EXPOSURE_COEFFICIENT = c.coef;
    sed_params.SEDIMENT_MAX_ITERATIONS = c.iters;
    sed_params.TOTAL_LOAD_CORR_METHOD = 0;
    sed_params.WAVE_INDUCED_SED_TRANS = true;
    mode_value = 3;
    SED_INIT_RUNTIME();
    EXPECT_EQ(sed_params.HIDING_EXPOSURE_FORMULA, c.law);
    EXPECT_FLOAT_EQ(sed_params.HIDING_EXPOSURE_COEFFICIENT, c.m);
    EXPECT_EQ(sed_params.SEDIMENT_MAX_ITERATIONS, c.iters_out);
    EXPECT_FALSE(btk_table_ready());  // a constant correction builds no table
    EXPECT_TRUE(sed_params.WAVE_INDUCED_SED_TRANS);
    EXPECT_EQ(sed_cell.QwsP.n2(), uz(c.nsed));
  }
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

// Three classes of 0.1, 0.2 and 0.4 mm on a grid of 4 cells and 5 layers
// described by fraction lists and constant thicknesses.
class SedInitLayers : public SedInitClasses {
 public:
  // The class bounds must exist before the layers are set up. They are still in millimetres here;
  // SED_BED_LAYERS_INIT converts them to metres.
  void SetUp() override {
    SedInitClasses::SetUp();
    grid_sizes = GRID_SIZES{};
    grid_sizes.NCELLS = 4;
    grid_sizes.NCELLS_D = 6;
    flow_hooks = FLOW_HOOKS{};
    classes({diameter(0.1f), diameter(0.2f), diameter(0.4f)});
    SED_CLASS_DIAMS_FROM_RECORDS();
    sed_params.singlesize = false;
    sed_params.nlay = 5;
    sed_layers.assign(5, SED_BEDLAYER_TYPE{});
    sed_cell = SED_CELL_DATA{};
  }
  void TearDown() override {
    sed_layers.clear();
    SedInitClasses::TearDown();
  }
  SED_BEDLAYER_TYPE& layer(int j) { return sed_layers[uz(j - 1)]; }
  // Fraction of class k in layer j at cell i, all counted from 1. Layers sit in a zero-based
  // vector, hence the shift, while cell and class index a one-based array.
  float f(int j, int k, int i = 1) { return sed_cell.pbk[uz(j - 1)](uz(i), uz(k)); }
};

TEST_F(SedInitLayers, FractionListsThicknessesAndTheFirstLayerSplit) {
  layer(1) = {};
  layer(1).specified = true;
  layer(1).fractions = {2, 1, 1};
  layer(1).thickness_method = 1;
  layer(1).thickness = 0.3f;
  layer(2).specified = true;
  layer(2).fractions = {1, 1, 2};
  layer(2).thickness_method = 1;
  layer(2).thickness = 0.5f;
  layer(4).specified = true;
  layer(4).fractions = {1, 3, 0};  // an empty class gets the floor
  layer(5).specified = true;
  layer(5).fractions = {1, 1, 1};
  sed_params.MIXING_LAYER_FORMULATION = true;
  sed_params.dbmix = 0.05f;
  SED_BED_LAYERS_INIT();
  // The mixing layer takes 0.05 m off input layer 1 and leaves 0.25 m as layer 2, which moves the
  // other inputs down by one. Input layers 3 to 5 inherit 0.5 m from layer 2. Six layers do not
  // fit in five, so the last two merge into 0.5 + 0.5 = 1.0 m.
  const float want[5] = {0.05f, 0.25f, 0.5f, 0.5f, 1.0f};
  for (int j = 1; j <= 5; ++j) EXPECT_NEAR(sed_cell.db(1, uz(j)), want[j - 1], 1e-6f) << j;
  EXPECT_NEAR(f(1, 1), 0.5f, 1e-6f);
  EXPECT_NEAR(f(1, 2), 0.25f, 1e-6f);
  EXPECT_NEAR(f(2, 1), 0.5f, 1e-6f);   // the rest of input layer 1
  EXPECT_NEAR(f(3, 3), 0.5f, 1e-6f);   // input layer 2
  EXPECT_NEAR(f(4, 3), 0.5f, 1e-6f);   // input layer 3, which took layer 2's fractions
  // Equal thicknesses give equal weights: 0.5 * (3/4 + 1/3) = 0.542.
  EXPECT_NEAR(f(5, 2), 0.5f * (0.75f + 1.0f / 3.0f), 1e-6f);  // input layers 4 and 5 mixed
  EXPECT_GT(f(5, 3), 0.0f);
  for (int j = 1; j <= 5; ++j) {
    float s = 0.0f;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_GT(f(j, k), 0.0f);
      s += f(j, k);
    }
    EXPECT_NEAR(s, 1.0f, 1e-6f);
  }
  // Sizes in metres from here on, and the mixing layer's median.
  EXPECT_NEAR(sed_class.bounds(4), 0.565685e-3f, 1e-9f);
  EXPECT_NEAR(sed_cell.d50(1), sed_class.bounds(2), 1e-9f);  // half the bed below 0.141 mm
  // Slot 8, at index 7, is D50.
  EXPECT_TRUE(sed_params.pcents_used[7]);
}

TEST_F(SedInitLayers, AThinFirstLayerMixesWhole) {
  layer(1).specified = true;
  layer(1).fractions = {1, 1, 1};
  layer(1).thickness_method = 1;
  layer(1).thickness = 0.09f;
  sed_params.MIXING_LAYER_FORMULATION = true;
  sed_params.dbmix = 0.05f;  // would leave a layer 2 of 0.04 m, below the 0.05 m minimum
  SED_BED_LAYERS_INIT();
  EXPECT_NEAR(sed_cell.db(1, 1), 0.09f, 1e-7f);
  EXPECT_NEAR(sed_cell.db(1, 2), 0.09f, 1e-7f);  // layer 2 as input (it inherited layer 1's thickness)
}

TEST_F(SedInitLayers, DetectionAndBadLayersStop) {
  SED_BEDLAYER_TYPE L;
  L.specified = true;
  for (int s : {3, 8, 11}) L.pct[uz(s - 1)].given = true;
  sed_layers[0] = L;
  // Slots 3, 8 and 11 are D16, D50 and D84, the set that selects composition 2.
  EXPECT_EQ(SED_LAYER_DETECT(1), 2);
  L.pct[2].given = L.pct[10].given = false;
  L.pct[5].given = L.pct[11].given = true;  // D35, D50, D90
  sed_layers[0] = L;
  EXPECT_EQ(SED_LAYER_DETECT(1), 3);
  L.pct[0].given = true;
  sed_layers[0] = L;
  // Slot 1 makes a fourth percentile, so the three-point fits give way to composition 6, the
  // general percentile route.
  EXPECT_EQ(SED_LAYER_DETECT(1), 6);
  sed_layers[0] = SED_BEDLAYER_TYPE{};
  sed_layers[0].specified = true;
  sed_layers[0].pct[7].given = sed_layers[0].pct[11].given = true;
  // D50 and D90 alone are two percentiles, too few for a fit.
  EXPECT_FATAL(SED_LAYER_DETECT(1), "Invalid number of input percentile diameter datasets for\n +Bed Layer: 1");
  // D50_SIGMA without a spread, by whatever route.
  sed_layers[0] = SED_BEDLAYER_TYPE{};
  sed_layers[0].specified = true;
  sed_layers[0].composition = 1;
  sed_layers[0].pct[7].given = true;
  EXPECT_FATAL(SED_BED_LAYERS_INIT(), "Could not determine bed layer composition mode for\n +Bed Layer: 1");
  // A fraction list of the wrong length; a thickness never given.
  sed_layers[0] = SED_BEDLAYER_TYPE{};
  sed_layers[0].specified = true;
  sed_layers[0].fractions = {1, 1};
  // Two fractions were listed for three classes.
  EXPECT_FATAL(SED_BED_LAYERS_INIT(), "Number of sediment classes is defined incorrectly");
  sed_layers[0].fractions = {1, 1, 1};
  sed_layers[0].thickness_method = 1;
  // Method 1 expects a constant thickness, and none was set; method 2 below stops in the same way.
  EXPECT_FATAL(SED_BED_LAYERS_INIT(), "Thickness not given for bed layer\n +Bed Layer: 1");
  sed_layers[0].thickness_method = 2;
  EXPECT_FATAL(SED_BED_LAYERS_INIT(), "Thickness not given for bed layer");
  sed_layers[0] = SED_BEDLAYER_TYPE{};
  sed_layers[0].specified = true;
  EXPECT_FATAL(SED_BED_LAYERS_INIT(), "Bed composition for first layer must be specified");
}

}  // namespace
}  // namespace vrx
