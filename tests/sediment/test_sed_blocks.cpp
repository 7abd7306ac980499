// The size-class block: the class record from its cards, the order of the
// classes, the line limit and the classes without a size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "sediment/sed_blocks.h"
#include "sediment/sed_cards.h"
#include "sediment/sed_data.h"
#include "sediment/sed_formulas.h"
#include "support/test_support.h"

namespace vrx {
namespace {

class SedSizeClassBlock : public ::testing::Test {
 public:
  void SetUp() override {
    diag_file_data.diag_file = test::make_temp_dir("sed_blocks") + "/VRX_DIAG.txt";
    SED_DEFAULTS();
    sed_params.nsed = 0;
    sed_sizeclasses.clear();
  }
  void TearDown() override { sed_sizeclasses.clear(); }
};

// Reads the blocks of a control file whose every block opener is offered;
// returns the reports written.
void read_blocks(const std::string& text) {
  control_set_text(text);
  for (control.cur = 0; control.cur < control.lines.size(); ++control.cur)
    if (card_name_of(control.lines[control.cur]) == "SEDIMENT_SIZE_CLASS_BEGIN") SED_SIZECLASS_BLOCK();
}
std::string blocks(const std::string& text) {
  testing::internal::CaptureStdout();
  read_blocks(text);
  return testing::internal::GetCapturedStdout();
}

// Two set-ups in one process: the second starts without the first's size
// classes and bed layers, as a run of its own would.
TEST_F(SedSizeClassBlock, SecondSetUpStartsAfresh) {
  blocks("SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.5\nSEDIMENT_SIZE_CLASS_END\n");
  sed_layers.resize(2);
  ASSERT_EQ(sed_sizeclasses.size(), 1u);
  SED_DEFAULTS();
  EXPECT_TRUE(sed_sizeclasses.empty());
  EXPECT_TRUE(sed_layers.empty());
  EXPECT_EQ(sed_params.PERCENTILE_SLOT[50], 8);
  blocks("SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.3\nSEDIMENT_SIZE_CLASS_END\n");
  ASSERT_EQ(sed_sizeclasses.size(), 1u);
  EXPECT_FLOAT_EQ(sed_sizeclasses[0].diameter, 0.3f);
}

TEST_F(SedSizeClassBlock, ClassesInOrderOfDiameter) {
  blocks("SEDIMENT_SIZE_CLASS_BEGIN\n  NAME coarse\n  DIAMETER 0.5\nSEDIMENT_SIZE_CLASS_END\n"
         "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 100 um\n  DIAMETER_LIMITS 0.08 0.12\nEND\n"
         "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER_BOUNDS 0.25 0.36\nEND\n"
         "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER_LIMITS 0.15 0.25\n  CHARACTERISTIC_DIAMETER 0.2 mm\nEND\n");
  ASSERT_EQ(sed_params.nsed, 4);
  const auto& r = sed_sizeclasses;
  EXPECT_EQ(r[0].diameter_method, 2);  // the later card decides
  EXPECT_FLOAT_EQ(r[0].diameter, 0.1f);
  EXPECT_FLOAT_EQ(r[0].diameter_upper, 0.12f);
  EXPECT_EQ(r[1].diameter_method, 1);
  EXPECT_FLOAT_EQ(r[1].diameter_lower, 0.15f);  // the limits stay stored
  // A class given by its limits alone is ordered by their geometric mean.
  EXPECT_EQ(r[2].diameter_method, 2);
  EXPECT_FLOAT_EQ(r[2].diameter_lower, 0.25f);
  EXPECT_EQ(r[3].name, "coarse");
  EXPECT_FLOAT_EQ(r[3].diameter, 0.5f);
  // A second class of the same size stops at its block.
  SetUp();
  EXPECT_FATAL(read_blocks("SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.2\nEND\n"
                      "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 200 um\nEND\n"),
               "Size class of the block at line 4 \\(0.2 mm\\) has the size of a class given before it\n"
               ".*\n  Control file: .*, line 4");
}

TEST_F(SedSizeClassBlock, FallVelocityAndIncipientMotion) {
  struct Case {
    const char* card;
    int fall, critical;
    float fallvel, stress, shields;
    bool warns;
  } cases[] = {
      {"FALL_VELOCITY SOULSBY", 2, 0, -1.0f, -1.0f, -1.0f, false},
      {"FALL_VELOCITY WU", 3, 0, -1.0f, -1.0f, -1.0f, false},
      {"FALL_VELOCITY SO", 2, 0, -1.0f, -1.0f, -1.0f, false},  // the name's first letters
      {"FALL_VELOCITY SOULSBY-VAN_RIJN", 2, 0, -1.0f, -1.0f, -1.0f, false},
      {"FALL_VELOCITY_FORMULA SOULSBYX", 2, 0, -1.0f, -1.0f, -1.0f, true},  // no name: warned
      {"FALL_VELOCITY 0.02", 1, 0, 0.02f, -1.0f, -1.0f, false},
      {"FALL_VELOCITY 2 cm/s", 1, 0, 0.02f, -1.0f, -1.0f, false},
      {"FALL_VELOCITY_FORMULA soulsby", 2, 0, -1.0f, -1.0f, -1.0f, true},
      {"CRITICAL_SHEAR_STRESS 0.2", 0, 2, -1.0f, 0.2f, -1.0f, false},
      {"CRITICAL_STRESS WU", 0, 4, -1.0f, -1.0f, -1.0f, false},
      {"CRITICAL_STRESS_FORMULA VAN_RIJN", 0, 3, -1.0f, -1.0f, -1.0f, true},
      {"CRITICAL_SHIELDS 0.05", 0, 1, -1.0f, -1.0f, 0.05f, false},
  };
  for (const auto& c : cases) {
    SetUp();
    const std::string out =
        blocks(std::string("SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.2\n  ") + c.card + "\nEND\n");
    const auto& r = sed_sizeclasses.at(0);
    EXPECT_EQ(r.fallvel_method, c.fall) << c.card;
    EXPECT_EQ(r.critical_method, c.critical) << c.card;
    EXPECT_FLOAT_EQ(r.fallvel, c.fallvel) << c.card;
    EXPECT_FLOAT_EQ(r.critical_stress, c.stress) << c.card;
    EXPECT_FLOAT_EQ(r.critical_shields, c.shields) << c.card;
    EXPECT_EQ(out.find("  Using SOULSBY") != std::string::npos, c.warns) << c.card << out;
  }
}

TEST_F(SedSizeClassBlock, LineLimitWithoutCommentLines) {
  std::string text = "SEDIMENT_SIZE_CLASS_BEGIN\n! the sand\n\n";
  for (int i = 0; i < 9; ++i) text += "  SHAPE 0.6\n";
  text += "# still the sand\n  DIAMETER 0.2\nAFTER_THE_BLOCK 1\n";
  control_set_text(text);
  control.cur = 0;
  testing::internal::CaptureStdout();
  SED_SIZECLASS_BLOCK();
  const std::string out = testing::internal::GetCapturedStdout();
  // The tenth card line ends the block; the next line is the card loop's.
  EXPECT_EQ(card_name_of(control.lines[control.cur + 1]), "AFTER_THE_BLOCK");
  EXPECT_FLOAT_EQ(sed_sizeclasses.at(0).diameter, 0.2f);
  EXPECT_NE(out.find("WARNING: Size-class block not closed within 10 card lines\n  The block begins at:\n"
                     "  Control file: test.vxcards, line 1"),
            std::string::npos)
      << out;
}

TEST_F(SedSizeClassBlock, ClassesWithoutASizeStop) {
  EXPECT_FATAL(read_blocks("SEDIMENT_SIZE_CLASS_BEGIN\n  SHAPE 0.6\nEND\n"),
               "ERROR: No characteristic grain size specified for sediment size class\n +Control file: .*line 1");
  // A lower-case card is not one of the block: reported, then no size.
  EXPECT_FATAL(read_blocks("SEDIMENT_SIZE_CLASS_BEGIN\n  diameter 0.2\nEND\n"),
               "diameter not found in block SEDIMENT_SIZE_CLASS_BEGIN: line 2(.|\n)*No characteristic grain size");
  // A class at the end of the file is checked too.
  EXPECT_FATAL(read_blocks("SEDIMENT_SIZE_CLASS_BEGIN\n  NAME fines\n"), "No characteristic grain size");
  EXPECT_FATAL(read_blocks("SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER_LIMITS 0.1 fine\nEND\n"),
               "DIAMETER_LIMITS 0.1 fine\n +Card value is not a number");
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

using uz = std::size_t;

class SedBedLayerBlock : public ::testing::Test {
 public:
  void SetUp() override {
    const std::string dir = test::make_temp_dir("sed_layer_blocks");
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
    // Dataset files are looked for beside the control file.
    test::write_file(dir + "/hard.h5", "");
    run_files.flow_path = dir + "/";
    SED_DEFAULTS();
    sed_params.nsed = 3;
    sed_params.nlay = 0;
    sed_params.BED_LAYERS_NUMBER = 0;
    sed_layers.clear();
  }
  void TearDown() override { sed_layers.clear(); }
};

void read_layers(const std::string& text) {
  control_set_text(text);
  for (control.cur = 0; control.cur < control.lines.size(); ++control.cur)
    if (card_name_of(control.lines[control.cur]) == "BED_LAYER_BEGIN") SED_BEDLAYER_BLOCK();
}
std::string layers(const std::string& text) {
  testing::internal::CaptureStdout();
  read_layers(text);
  return testing::internal::GetCapturedStdout();
}

TEST_F(SedBedLayerBlock, LayersInTurnOrByNumber) {
  const std::string out = layers(
      "BED_LAYER_BEGIN\n  THICKNESS 20 cm\n  COMPOSITION SIZ\n  FRACTIONS 3 2 1 1\n  FRACTIONS 3 1 1 2\n"
      "BED_LAYER_END\n"
      "BED_LAYER_BEGIN\n  ! the substrate\n  COMPOSITION D16\n  SIGMA 0.5\n  D05_DATASET hard.h5 P05\n"
      "  D15_DATASET hard.h5 P15\n  THICKNESS_DATASET grid.h5 Thick\nEND\n"
      "BED_LAYER_BEGIN\n  LAYER_ID 5\n  COMPOSITION D50_SIGMA\n  SIGMA 25\n  thickness 1\nEND\n");
  ASSERT_EQ(sed_params.nlay, 5);
  ASSERT_EQ(sed_layers.size(), 5u);
  const auto& a = sed_layers[0];
  EXPECT_FLOAT_EQ(a.thickness, 0.2f);
  EXPECT_EQ(a.thickness_method, 1);
  EXPECT_EQ(a.composition, 4);
  // The second list replaces the first.
  EXPECT_FLOAT_EQ(a.fractions.at(0), 0.25f);
  EXPECT_FLOAT_EQ(a.fractions.at(2), 0.5f);
  const auto& b = sed_layers[1];
  EXPECT_EQ(b.composition, 2);
  EXPECT_FLOAT_EQ(b.sigma, 1.1f);
  EXPECT_TRUE(b.pct[0].given);
  EXPECT_EQ(b.pct[0].path, "P05");
  EXPECT_EQ(b.thickness_method, 3);
  EXPECT_EQ(b.thick_path, "Thick");
  for (uz k = 1; k < 13; ++k) EXPECT_FALSE(b.pct[k].given) << k;
  EXPECT_NE(out.find("Grain-size percentile not available: D15_DATASET"), std::string::npos) << out;
  EXPECT_FALSE(sed_layers[2].specified);
  EXPECT_FALSE(sed_layers[3].specified);
  EXPECT_EQ(sed_layers[2].thickness, -999.0f);
  const auto& e = sed_layers[4];
  EXPECT_TRUE(e.specified);
  EXPECT_EQ(e.composition, 1);
  // Fractions that do not sum to 1 are taken as shares of their sum, and the user is told.
  EXPECT_NE(out.find("WARNING: Sediment size class fractions of bed layer 1 sum to 4.0\n  Each is taken as its share"),
            std::string::npos)
      << out;
  EXPECT_FLOAT_EQ(e.sigma, 10.0f);
  EXPECT_NE(out.find("WARNING: thickness not found in block BED_LAYER_BEGIN: line"), std::string::npos)
      << out;
}

TEST_F(SedBedLayerBlock, BadLayersStop) {
  struct Case {
    const char* text;
    const char* report;
  } cases[] = {
      {"BED_LAYER_BEGIN\nEND\nBED_LAYER_BEGIN\n  LAYER_ID 1\nEND\n",
       "ERROR: Problem specify sediment bed layers\nBed layer 1 already specified"},
      {"BED_LAYER_BEGIN\n  LAYER 0\nEND\n", "Bed layer numbers begin at 1"},
      {"BED_LAYER_BEGIN\n  FRACTIONS 2 1 1\nEND\n", "Number of sediment classes is defined incorrectly"},
      {"BED_LAYER_BEGIN\n  FRACTIONS 3 1 1\nEND\n", "Could not read sediment size class fractions\n for bed layer 1"},
      {"BED_LAYER_BEGIN\n  FRACTIONS 3 0 0 0\nEND\n", "Sediment size class fractions sum to zero"},
      // A composition word that is none of the methods (lower case included) names them.
      {"BED_LAYER_BEGIN\n  COMPOSITION d50_sigma\nEND\n",
       "COMPOSITION d50_sigma\n  Unknown bed composition \"d50_sigma\": D50_SIGMA, D16_D50_D84, D35_D50_D90, "
       "SIZE_CLASS_FRACTIONS, FRACTIONS_DATASET, PERCENTILES\n  Control file: .*, line 2"},
  };
  for (const auto& c : cases) {
    EXPECT_FATAL(read_layers(c.text), c.report) << c.text;
  }
}

// A percentile dataset outside the blocks names every layer's slot: by the
// card name, or for CUSTOM_DATASET by the last two characters of its path.
// Only the named D50 card marks the median as given by a dataset.
TEST_F(SedBedLayerBlock, PercentileDatasetsByCardOrPathEnding) {
  struct Case {
    const char* line;
    int slot;  // 1-based, 0: ignored with a warning
    bool d50_flag;
  } cases[] = {
      {"CUSTOM_DATASET hard.h5 Sed/Dia50", 8, false},
      {"D50_DATASET hard.h5 Sed/Median", 8, true},
      {"CUSTOM_DATASET hard.h5 Sed/Dia84", 11, false},
      {"CUSTOM_DATASET hard.h5 Sed/Dia45", 0, false},
      {"CUSTOM_DATASET hard.h5 Sed/Dxx", 0, false},
  };
  for (const Case& c : cases) {
    SED_DEFAULTS();
    sed_layers.clear();
    control_set_text(std::string(c.line) + "\n");
    control.cur = 0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SED_CLASS_CARD(card_name_of(c.line))) << c.line;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sed_params.USE_D50_DATASET, c.d50_flag) << c.line;
    if (c.slot == 0) {
      EXPECT_NE(out.find("Grain-size percentile not available: CUSTOM_DATASET"), std::string::npos) << out;
      for (const SED_BEDLAYER_TYPE& L : sed_layers)
        for (const auto& sl : L.pct) EXPECT_FALSE(sl.given) << c.line;
      continue;
    }
    ASSERT_FALSE(sed_layers.empty()) << c.line;
    for (uz k = 0; k < 13; ++k) EXPECT_EQ(sed_layers[0].pct[k].given, k + 1 == uz(c.slot)) << c.line << " slot " << k + 1;
    EXPECT_NE(sed_layers[0].pct[uz(c.slot - 1)].file.find("hard.h5"), std::string::npos) << c.line;
  }
}

// The layer cards outside the blocks write the records that exist when they
// are read: a composition keyword spreads layer 1's method (an unknown word
// stops the run, naming the methods), a thickness list fills the layers below its last value
// with it, a thickness keyword reaches only existing layers.
TEST_F(SedBedLayerBlock, LayerCardsOutsideBlocksWriteTheExistingRecords) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<int> composition, thickness_method;
    std::vector<float> thickness;  // empty: not checked
  } cases[] = {
      {{"BED_LAYERS_MAX_NUMBER 3", "BED_COMPOSITION_INPUT D16_D50_D84"}, {2, 2, 2}, {0, 0, 0}, {}},
      {{"BED_LAYERS_MAX_NUMBER 2", "BED_COMPOSITION_INPUT PERCENTILES"}, {6, 6}, {0, 0}, {}},
      {{"SEDIMENT_SIZE_CLASS_FRACTIONS 3 1 2 1", "BED_LAYERS_MAX_NUMBER 3"}, {4, 0, 0}, {0, 0, 0}, {}},
      {{"BED_LAYERS_MAX_NUMBER 5", "BED_LAYER_THICKNESSES 2 0.3 0.7"}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1},
       {0.3f, 0.7f, 0.7f, 0.7f, 0.7f}},
      {{"BED_LAYER_THICKNESS 3 0.1 0.2 0.3"}, {0, 0, 0}, {1, 1, 1}, {0.1f, 0.2f, 0.3f}},
      {{"BED_LAYERS_MAX_NUMBER 2", "BED_LAYER_THICKNESS_INPUT LAYER_DATASET", "BED_LAYERS_MAX_NUMBER 3",
        "BED_LAYER_THICKNESS_INPUT LAYER"},
       {0, 0, 0}, {3, 3, 0}, {}},
      {{"BED_LAYERS_MAX_NUMBER 2", "BED_LAYER_CONSTANT_THICKNESS 0.25", "SEDIMENT_STANDARD_DEVIATION 20"},
       {1, 1}, {1, 1}, {0.25f, 0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    SED_DEFAULTS();
    sed_params.nsed = 3;
    sed_layers.clear();
    for (const std::string& l : c.lines) {
      control_set_text(l + "\n");
      control.cur = 0;
      EXPECT_TRUE(SED_CLASS_CARD(card_name_of(l))) << l;
    }
    ASSERT_EQ(sed_layers.size(), c.composition.size());
    for (uz j = 0; j < sed_layers.size(); ++j) {
      const SED_BEDLAYER_TYPE& L = sed_layers[j];
      EXPECT_EQ(L.composition, c.composition[j]) << "layer " << j + 1;
      EXPECT_EQ(L.specified, c.composition[j] != 0) << "layer " << j + 1;
      EXPECT_EQ(L.thickness_method, c.thickness_method[j]) << "layer " << j + 1;
      if (!c.thickness.empty()) {
        EXPECT_FLOAT_EQ(L.thickness, c.thickness[j]) << "layer " << j + 1;
      }
      if (c.composition[j] == 1) {
        EXPECT_FLOAT_EQ(L.sigma, 10.0f);
      }
    }
  }
  // A fraction list shorter than the classes stops; a longer one adds classes.
  SED_DEFAULTS();
  sed_params.nsed = 3;
  sed_layers.clear();
  control_set_text("SEDIMENT_SIZE_CLASS_FRACTIONS 4 1 1 1 1\n");
  control.cur = 0;
  SED_CLASS_CARD("SEDIMENT_SIZE_CLASS_FRACTIONS");
  EXPECT_EQ(sed_params.nsed, 4);
  EXPECT_EQ(sed_layers.at(0).fractions.size(), 4u);
  control_set_text("SEDIMENT_SIZE_CLASS_FRACTIONS 2 1 1\n");
  control.cur = 0;
  EXPECT_FATAL(SED_CLASS_CARD("SEDIMENT_SIZE_CLASS_FRACTIONS"),
               "Number of sediment classes is defined incorrectly\n  Check card: SEDIMENT_SIZE_CLASS_DIAMETER");
  // A composition word that is none of the methods, or a fall-velocity
  // formula that is neither, would leave the bed or the classes as they
  // stood: the run stops at the card.
  for (const auto& [line, report] :
       {std::pair<std::string, std::string>{"BED_COMPOSITION_INPUT OTHER",
                                            "BED_COMPOSITION_INPUT OTHER\n  Unknown bed composition \"OTHER\": "
                                            "D50_SIGMA, .*PERCENTILES\n  Control file: .*, line 1"},
        {"SEDIMENT_FALL_VELOCITY_FORMULA STOKES",
         "SEDIMENT_FALL_VELOCITY_FORMULA STOKES\n  Unknown fall-velocity formula \"STOKES\": SOULSBY or WU"},
        // A word that only begins like a formula's name names none.
        {"SEDIMENT_FALL_VELOCITY_FORMULA SOULSBYX",
         "SEDIMENT_FALL_VELOCITY_FORMULA SOULSBYX\n  Unknown fall-velocity formula \"SOULSBYX\": SOULSBY or WU\n"
         "  Control file: .*, line 1"},
        // Sizes given twice or out of order put the fractions on other sizes.
        {"MULTIPLE_GRAIN_SIZES 3 0.1 0.2 0.2",
         "MULTIPLE_GRAIN_SIZES 3 0.1 0.2 0.2\n  0.2 mm is given twice \\(values 2 and 3\\): each size must be coarser "
         "than the one before it\n  Control file: .*, line 1"},
        {"SEDIMENT_SIZE_CLASS_LIMITS 4 0.1 0.3 0.3 0.5",
         "SEDIMENT_SIZE_CLASS_LIMITS 4 0.1 0.3 0.3 0.5\n  0.3 mm is given twice \\(values 2 and 3\\)"}}) {
    SED_DEFAULTS();
    sed_params.nsed = 3;
    control_set_text(line + "\n");
    control.cur = 0;
    EXPECT_FATAL(SED_CLASS_CARD(card_name_of(line)), report) << line;
  }
}

}  // namespace
}  // namespace vrx
