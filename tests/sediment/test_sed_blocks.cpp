// The size-class block: the class record from its cards, the order of the
// classes, the line limit and the classes without a size.
#include <gtest/gtest.h>

#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "sediment/sed_blocks.h"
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
      {"FALL_VELOCITY SOLID", 2, 0, -1.0f, -1.0f, -1.0f, false},  // two characters count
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
               "Invalid Card:\ndiameter\n +Found in block:\n +SEDIMENT_SIZE_CLASS_BEGIN(.|\n)*No characteristic grain size");
  // A class at the end of the file is checked too.
  EXPECT_FATAL(read_blocks("SEDIMENT_SIZE_CLASS_BEGIN\n  NAME fines\n"), "No characteristic grain size");
  EXPECT_FATAL(read_blocks("SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER_LIMITS 0.1 fine\nEND\n"),
               "DIAMETER_LIMITS 0.1 fine\n +Card value is not a number");
}

}  // namespace
}  // namespace vrx
