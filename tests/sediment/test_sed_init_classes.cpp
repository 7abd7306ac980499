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

SED_SIZECLASS_TYPE diameter(float d) {
  SED_SIZECLASS_TYPE r;
  r.diameter_method = 1;
  r.diameter = d;
  return r;
}
SED_SIZECLASS_TYPE limits(float lo, float hi) {
  SED_SIZECLASS_TYPE r;
  r.diameter_method = 2;
  r.diameter_lower = lo;
  r.diameter_upper = hi;
  return r;
}

class SedInitClasses : public ::testing::Test {
 public:
  void SetUp() override {
    diag_file_data.diag_file = test::make_temp_dir("sed_init_classes") + "/VRX_DIAG.txt";
    flow_settings = FLOW_SETTINGS{};
    flow_settings.WATER_VISCOSITY_KINEMATIC = 1e-6f;
    SED_DEFAULTS();
    sed_params.SPECIFIC_GRAVITY = 2650.0f / 1025.0f;
    sed_params.DSTAR_FACTOR = SED_DSTAR(9.81f, 1e-6f, sed_params.SPECIFIC_GRAVITY, 1.0f);
  }
  void TearDown() override { sed_sizeclasses.clear(); }
  void classes(std::vector<SED_SIZECLASS_TYPE> r) {
    sed_sizeclasses = std::move(r);
    sed_params.nsed = static_cast<int>(sed_sizeclasses.size());
  }
};

TEST_F(SedInitClasses, BoundsOfDiametersAndLimits) {
  classes({diameter(0.1f), diameter(0.2f), diameter(0.4f)});
  SED_CLASS_DIAMS_FROM_RECORDS();
  const float want[4] = {0.0707107f, 0.141421f, 0.282843f, 0.565685f};
  for (uz k = 1; k <= 4; ++k) EXPECT_NEAR(sed_class.bounds(k), want[k - 1], 1e-6f) << k;
  // A limits class sets its own bounds; the next diameter class overwrites its upper one.
  classes({diameter(0.1f), limits(0.15f, 0.4f), diameter(1.0f)});
  SED_CLASS_DIAMS_FROM_RECORDS();
  const float d2 = std::sqrt(0.06f), b3 = std::sqrt(d2);
  EXPECT_NEAR(sed_class.diam(2), d2, 1e-7f);
  const float want2[4] = {0.1f * 0.1f / 0.15f, 0.15f, b3, 1.0f / b3};
  for (uz k = 1; k <= 4; ++k) EXPECT_NEAR(sed_class.bounds(k), want2[k - 1], 1e-6f) << k;
}

TEST_F(SedInitClasses, ZeroWidthClassesStop) {
  // The lower bound of class 1 reflects onto the lower limit of class 2.
  classes({diameter(0.1f), limits(0.1f, 0.4f), diameter(1.0f)});
  EXPECT_FATAL(SED_CLASS_DIAMS_FROM_RECORDS(), "ERROR: Size class bounds are not increasing\n +Size class: 1");
  classes({diameter(0.2f), diameter(0.2f)});
  EXPECT_FATAL(SED_CLASS_DIAMS_FROM_RECORDS(), "ERROR: Size class bounds are not increasing");
}

TEST_F(SedInitClasses, BadClassesStop) {
  classes({diameter(0.1f), SED_SIZECLASS_TYPE{}});
  EXPECT_FATAL(SED_CLASS_DIAMS_FROM_RECORDS(), "ERROR: Missing grain size for\n +Size class: 2");
  classes({diameter(0.1f), diameter(0.0f)});
  EXPECT_FATAL(SED_CLASS_DIAMS_FROM_RECORDS(), "Missing grain size for\n +Size class: 2");
}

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
  for (uz k = 1; k <= 3; ++k) sed_class.diam(k) *= 0.001f;
  SED_CLASS_PROPERTIES();
  EXPECT_NEAR(sed_class.dstar(1), 4.992f, 0.0005f);
  EXPECT_NEAR(sed_class.wsfall(1), 0.02531f, 0.000005f);
  EXPECT_NEAR(sed_class.thetacr(1), 0.0481f, 0.00005f);
  const float G = (2650.0f - 1025.0f) * 9.81f;
  EXPECT_NEAR(sed_class.taucr(1), sed_class.thetacr(1) * G * 0.2e-3f, 1e-6f);
  EXPECT_NEAR(sed_class.wsfall(2), FALLVEL_WU(1e-6f, 0.7f, 0.4e-3f, sed_class.dstar(2)), 1e-7f);
  EXPECT_NEAR(sed_class.thetacr(2), 0.3f / (G * 0.4e-3f), 1e-6f);  // doubling d halves it
  EXPECT_EQ(sed_class.wsfall(3), 0.05f);
  EXPECT_NEAR(sed_class.taucr(3), 0.05f * G * 0.4e-3f, 1e-6f);
}

TEST_F(SedInitClasses, PropertiesThatWouldDivideByZeroStop) {
  SED_SIZECLASS_TYPE a = diameter(0.2f);
  a.fallvel_method = 1;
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
