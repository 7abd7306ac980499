// The shape of the cells' faces (every active cell with the largest face
// count, or not) that a step looks up once for the passes of its outer
// iterations: while the step runs it is what the cells say, on a grid whose
// cells all have four faces and on a telescoping grid whose cells have four
// to six; outside a step nothing is kept, also after a service the step
// calls has failed, so that passes called on a grid built afterwards look
// at its cells anew.
#include <stdexcept>
#include <string>

#include "flow/flow_imp.h"
#include "flow/step_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

int kept_inside = -2;
bool cells_inside = false;
void record_shape() {
  kept_inside = flow_step_work.faces_fill;
  cells_inside = FLOW_FACES_FILL_ARRAYS();
}
void fail_in_step() { throw std::runtime_error("meteorological service failed"); }

class StepFaceShape : public StepTest {
 protected:
  void TearDown() override {
    flow_step_hooks.MET_EVAL = nullptr;
    StepTest::TearDown();
  }
};

TEST_F(StepFaceShape, KeptWhileAStepRunsOnly) {
  const std::string tel = read_file(std::string(VRX_TEST_DATA) + "/grid_two_level.tel");
  for (const bool telescoping : {false, true}) {
    SCOPED_TRACE(telescoping ? "telescoping" : "Cartesian");
    TearDown();
    SetUp();
    if (telescoping)
      make_tel(tel);
    else
      make_basin(12, 10, 10.0f, [](int ix, int) { return 2.0f + 0.1f * ix; });
    testing::internal::CaptureStdout();
    start("HYDRO_TIMESTEP 30\nDURATION_RUN 1\n", [](int i) { return 0.01f * (i % 5); });
    EXPECT_EQ(flow_step_work.faces_fill, -1);
    kept_inside = -2;
    flow_step_hooks.MET_EVAL = record_shape;
    step();
    EXPECT_EQ(cells_inside, !telescoping);
    EXPECT_EQ(kept_inside, telescoping ? 0 : 1);
    EXPECT_EQ(flow_step_work.faces_fill, -1);
    // A step left by a failing service keeps nothing either.
    flow_step_hooks.MET_EVAL = fail_in_step;
    EXPECT_THROW(FLOW_IMP(), std::runtime_error);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(flow_step_work.faces_fill, -1);
  }
}

}  // namespace
}  // namespace vrx::test
