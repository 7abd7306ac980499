// Class bounds from a median-diameter range, and class fractions from
// percentile and per-class datasets written with the project's XMDF library.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/special_functions.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_grainsize.h"
#include "sediment/sed_init.h"
#include "support/test_support.h"
#include "xmdf/xmdf.h"

namespace vrx {
namespace {

using uz = std::size_t;

class SedGrainDatasets : public ::testing::Test {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process per death test
    dir = test::make_temp_dir("sed_grain_datasets");
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
    file = dir + "/bed.h5";
    // Six active cells of a 3 x 2 grid (no inactive ones), two ghosts.
    grid_sizes = GRID_SIZES{};
    grid = GRID_ARRAYS{};
    grid_sizes.NCELLS = grid_sizes.NCELLS_FULL = 6;
    grid_sizes.NCELLS_D = 8;
    grid.CELL_ACT2FULL.assign(8, 0);
    grid.CELL_FULL2ACT.assign(6, 0);
    for (int i = 1; i <= 6; ++i) grid.CELL_ACT2FULL(uz(i)) = grid.CELL_FULL2ACT(uz(i)) = i;
  }
  // Writes scalar datasets of one step, each value per full cell.
  void write(const std::vector<std::pair<std::string, std::vector<float>>>& sets) {
    hid_t f = -1;
    ASSERT_GE(xfaFileCreate(file, f, true), 0);
    for (const auto& [path, v] : sets) {
      hid_t g = -1;
      ASSERT_GE(xfaScalarDsetCreate(f, path, "", "Hours", -1, g), 0);
      ASSERT_GE(xfaScalarStepWrite(g, 0.0, static_cast<int>(v.size()), v.data()), 0);
      xfaGroupClose(g);
    }
    xfaFileClose(f);
  }
  // n classes, `layers` bed layers of fractions -1.
  void classes(int n, int layers) {
    sed_params = SED_PARAMS{};
    sed_params.nsed = n;
    sed_cell = SED_CELL_DATA{};
    sed_cell.pbk.assign(uz(layers), Array2<float>(8, uz(n), -1.0f));
  }
  std::string dir, file;
};

TEST_F(SedGrainDatasets, ClassBoundsFromAMedianRange) {
  Array1<float> d50(8, 0.2f), b(6, 0.0f);
  SED_CLASS_LIMITS_RANGE(5, 6, d50, 1.5f, b);
  const float want[6] = {0.044f, 0.074f, 0.125f, 0.210f, 0.354f, 0.597f};
  // (the log-normal percentile of the run control inverts erf in closed
  // form, which puts the top bound at 0.5957 mm)
  for (uz k = 1; k <= 6; ++k) EXPECT_NEAR(b(k), want[k - 1], 0.002f) << k;
  // The class diameters run from the 0.1 % point of the smallest median to
  // the 98 % point of the largest.
  Array1<float> diam(5, 0.0f);
  SED_CLASS_DIAMS(5, b, diam);
  EXPECT_NEAR(diam(1), MATH_LOGNORMAL_PERCENTILE(0.001f, std::log(0.2f), std::log(1.5f)), 1e-5f);
  EXPECT_NEAR(diam(5), MATH_LOGNORMAL_PERCENTILE(0.98f, std::log(0.2f), std::log(1.5f)), 1e-5f);
  // A 0.01 mm bed: the lower end is raised to 0.05 mm.
  Array1<float> fine(8, 0.01f);
  SED_CLASS_LIMITS_RANGE(5, 6, fine, 1.5f, b);
  EXPECT_NEAR(std::sqrt(b(1) * b(2)), 0.05f, 1e-5f);
  // The neighbour rule inverts the diameters.
  Array1<float> back(6, 0.0f);
  SED_CLASS_DIAMS(5, b, diam);
  SED_DIAMS_NEIGHBOUR(5, diam, back);
  for (uz k = 1; k <= 6; ++k) EXPECT_NEAR(back(k), b(k), 1e-5f * b(k));
}

// Without class sizes the classes come from bed layer 1: its medians with
// the spread of its D16 and D84 (or D35 and D90, or its own sigma); a layer
// given by a fraction list cannot size them.
TEST_F(SedGrainDatasets, ClassBoundsFromTheFirstLayersDatasets) {
  const std::vector<float> d16 = {0.10f, 0.12f, 0.1f, 0.1f, 0.1f, 0.1f}, d50 = {0.2f, 0.25f, 0.3f, 0.2f, 0.2f, 0.2f},
                           d84 = {0.40f, 0.45f, 0.5f, 0.4f, 0.4f, 0.4f};
  write({{"D16", d16}, {"D50", d50}, {"D84", d84}, {"D35", d16}, {"D90", d84}});
  Array1<float> med(8, 0.0f);
  for (uz i = 1; i <= 6; ++i) med(i) = d50[i - 1];
  const struct {
    std::vector<std::pair<int, const char*>> slots;
    float sigma_in, sigma_want;
  } cases[] = {
      {{{8, "D50"}}, 1.6f, 1.6f},
      {{{3, "D16"}, {8, "D50"}, {11, "D84"}}, -999.0f, std::sqrt(2.55f / 0.62f)},
      {{{6, "D35"}, {8, "D50"}, {12, "D90"}}, -999.0f, std::pow(2.55f / 0.62f, 0.61f)},
  };
  for (const auto& c : cases) {
    classes(4, 1);
    SED_DEFAULTS();  // the percentile slots
    sed_params.nsed = 4;
    sed_layers.assign(1, SED_BEDLAYER_TYPE{});
    sed_layers[0].specified = true;
    sed_layers[0].sigma = c.sigma_in;
    for (auto [slot, path] : c.slots) {
      sed_layers[0].pct[uz(slot - 1)].file = file;
      sed_layers[0].pct[uz(slot - 1)].path = path;
      sed_layers[0].pct[uz(slot - 1)].given = true;
    }
    SED_CLASS_BOUNDS_FROM_LAYER1();
    EXPECT_NEAR(sed_layers[0].sigma, c.sigma_want, 1e-5f);
    Array1<float> b(5, 0.0f), d(4, 0.0f);
    SED_CLASS_LIMITS_RANGE(4, 6, med, c.sigma_want, b);
    SED_CLASS_DIAMS(4, b, d);
    for (uz k = 1; k <= 5; ++k) EXPECT_NEAR(sed_class.bounds(k), b(k), 1e-6f * b(k)) << k;
    for (uz k = 1; k <= 4; ++k) EXPECT_NEAR(sed_class.diam(k), d(k), 1e-6f * d(k)) << k;
  }
  sed_layers.assign(1, SED_BEDLAYER_TYPE{});
  sed_layers[0].specified = true;
  sed_layers[0].fractions = {1, 1, 1, 1};
  sed_layers[0].composition = 4;
  EXPECT_FATAL(SED_CLASS_BOUNDS_FROM_LAYER1(), "ERROR: Cannot determine sediment size class diameters");
  sed_layers.clear();
}

TEST_F(SedGrainDatasets, FractionDatasetsWithTheLayerFallback) {
  classes(7, 12);
  EXPECT_EQ(sed_fraction_path("Fraction  ", 7, 12), "Fraction_07(12)");
  EXPECT_EQ(sed_fraction_path("Fraction", 3, 2), "Fraction_03(2)");
  std::vector<std::pair<std::string, std::vector<float>>> sets;
  for (int k = 1; k <= 6; ++k) sets.push_back({sed_fraction_path("Fraction", k, 12), std::vector<float>(6, float(k))});
  sets.push_back({"Fraction_07", {7, 7, 7, 7, 7, 0}});  // the layer-less name
  write(sets);
  SED_FRACTION_DATASET_READ(12, file, "Fraction");
  const Array2<float>& f = sed_cell.pbk[11];
  EXPECT_NEAR(f(1, 7), 7.0f / 28.0f, 1e-6f);
  EXPECT_NEAR(f(1, 2), 2.0f / 28.0f, 1e-6f);
  EXPECT_NEAR(f(6, 7), 1e-20f / 21.0f, 1e-26f);  // floored, never 0
  EXPECT_EQ(f(7, 1), -1.0f);                     // ghosts untouched
}

TEST_F(SedGrainDatasets, AClassWithNeitherNameStops) {
  classes(2, 1);
  write({{"Fraction_01(1)", std::vector<float>(6, 1.0f)}});
  EXPECT_FATAL(SED_FRACTION_DATASET_READ(1, file, "Fraction"),
               "ERROR: Could not find percentile dataset\n +File: .*bed.h5\n +Path: Fraction_02\\(1\\)\n"
               " Check input files and restart\n Press <RETURN> to continue");
}

TEST_F(SedGrainDatasets, FractionsFromPercentileDatasets) {
  classes(3, 1);
  sed_class.bounds.assign(4, 0.0f);
  const float b[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (uz k = 1; k <= 4; ++k) sed_class.bounds(k) = b[k - 1];
  write({{"D16", std::vector<float>(6, 0.05f)}, {"D50", std::vector<float>(6, 0.25f)}, {"D84", std::vector<float>(6, 0.5f)}});
  sed_layers.assign(1, SED_BEDLAYER_TYPE{});
  for (auto [slot, path] : {std::pair{3, "D16"}, std::pair{8, "D50"}, std::pair{11, "D84"}}) {
    sed_layers[0].pct[uz(slot - 1)].file = file;
    sed_layers[0].pct[uz(slot - 1)].path = path;
    sed_layers[0].pct[uz(slot - 1)].given = true;
  }
  EXPECT_EQ(SED_FRAC_PERCENTILES(1), 3);
  // Per cent finer at the bounds, linear in diameter between the percentiles.
  auto pf = [](float d) { return d <= 0.25f ? 16 + 34 * (d - 0.05f) / 0.2f : 50 + 34 * (d - 0.25f) / 0.25f; };
  const float raw[3] = {pf(0.2f) - pf(0.1f), pf(0.3f) - pf(0.2f), pf(0.4f) - pf(0.3f)};
  const float sum = (raw[0] + raw[1] + raw[2]);
  for (uz k = 1; k <= 3; ++k) EXPECT_NEAR(sed_cell.pbk[0](1, k), raw[k - 1] / sum, 1e-5f) << k;
  // The bounds hold less than 80 % of the distribution: one warning per cell.
  const std::string diag = test::read_file(diag_file_data.diag_file);
  std::size_t count = 0;
  for (std::size_t p = 0; (p = diag.find("Sum of fractions is less than 0.8", p)) != std::string::npos; ++p) ++count;
  EXPECT_EQ(count, 6u);
  EXPECT_NE(diag.find("  Cell: 6"), std::string::npos);
  // A named percentile dataset that is absent stops the run.
  sed_layers[0].pct[7].path = "D55";
  EXPECT_FATAL(SED_FRAC_PERCENTILES(1), "Could not find percentile dataset\n +File: .*\n +Path: D55\n");
  sed_layers.clear();
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

TEST_F(SedGrainDatasets, HardBottomFromDepths) {
  classes(1, 1);
  grid.zb.assign(8, -5.0f);
  grid.zb(6) = -940.0f;
  write({{"Hard", {-999.0f, 3.0f, 6.0f, -999.00005f, 4.9995f, -999.0f}},
         {"Deep", {-999.0f, -999.0f, -999.0f, -999.0f, -999.0f, 950.0f}},
         {"None", std::vector<float>(6, -999.0f)}});
  sed_params.HARDBOTTOM_DATASET_FILE = file;
  sed_params.HARDBOTTOM_DATASET_PATH = "Hard";
  testing::internal::CaptureStdout();
  SED_HARDBOTTOM_INIT();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(sed_params.HARDBOTTOM_CELL_COUNT, 3);
  EXPECT_TRUE(sed_params.USE_HARDBOTTOM);
  EXPECT_EQ(sed_cell.hardbot_id, (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(sed_cell.hardbot(2), -5.0f);  // 2 m above the bed: lowered to it, with a warning
  EXPECT_EQ(sed_cell.hardbot(3), -6.0f);
  EXPECT_EQ(sed_cell.hardbot(5), -5.0f);  // half a millimetre above: lowered, no warning
  EXPECT_TRUE(std::isinf(sed_cell.hardbot(1)) && sed_cell.hardbot(1) < 0.0f);
  EXPECT_TRUE(std::isinf(sed_cell.hardbot(4)));
  EXPECT_EQ(test::lines_of(out).size(), 7u);  // one five-line warning between blank lines
  EXPECT_NE(out.find("WARNING: Specified hard bottom above bed elevation\n   Cell: 2\n   Hard bottom depth: 3.0 m\n"
                     "   Water Depth: 5.0 m\n   Setting bed elevation as hard bottom"),
            std::string::npos)
      << out;
  sed_params.HARDBOTTOM_DATASET_PATH = "None";
  SED_HARDBOTTOM_INIT();
  EXPECT_EQ(sed_params.HARDBOTTOM_CELL_COUNT, 0);
  EXPECT_FALSE(sed_params.USE_HARDBOTTOM);
  sed_params.HARDBOTTOM_DATASET_PATH = "Deep";
  EXPECT_FATAL(SED_HARDBOTTOM_INIT(), "Could not calculate hard bottom ID\n   Cell: 6\n   Hard bottom: -950.0");
}

}  // namespace
}  // namespace vrx
