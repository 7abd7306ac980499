// The physical ranges of the dredging cards: values real operations hold
// (and the -999 that says a placement limit is not given) are kept; values
// none holds stop naming the card and its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dredging/dredge_test_util.h"
#include "dredging/dredging.h"

namespace vrx {
namespace {

using test::DredgeTest;

const std::string kSource = "DREDGE_OPERATION_BEGIN\n DREDGE_BEGIN\n";  // lines 1-2
const std::string kPlacement = "DREDGE_OPERATION_BEGIN\n PLACEMENT_BEGIN\n";

TEST_F(DredgeTest, ValuesOfRealOperationsAreKept) {
  cards("DREDGE_UPDATE_INTERVAL 10\n" + kSource +
        "  DREDGE_RATE 25000\n  TRIGGER_METHOD PERCENT\n  TRIGGER_DEPTH 4.5 m\n  TRIGGER_PERCENT 40\n"
        " DREDGE_END\n PLACEMENT_BEGIN\n  DISTRIBUTION_PERCENTAGE -999\n  THICKNESS_LIMIT -999\n"
        "  DEPTH_LIMIT -999\n PLACEMENT_END\n PLACEMENT_BEGIN\n  DISTRIBUTION_PERCENTAGE 100\n"
        "  THICKNESS_LIMIT 1.5 m\n  DEPTH_LIMIT -2 m\n PLACEMENT_END\nDREDGE_OPERATION_END\n");
  const DREDGE_OP_TYPE& op = dredge_op(1);
  EXPECT_FLOAT_EQ(dredge_data.DREDGE_UPDATE_INTERVAL, 10.0f);
  // The rate is still the number on the card here; the conversion to a rate per second belongs to
  // DREDGE_INIT.
  EXPECT_FLOAT_EQ(op.DREDGE_RATE, 25000.0f);
  EXPECT_FLOAT_EQ(op.TRIGGER_DEPTH, 4.5f);
  EXPECT_FLOAT_EQ(op.TRIGGER_PERCENT, 40.0f);
  // Stops the test if the two placement blocks did not give two areas, since the checks below
  // index areas 1 and 2.
  ASSERT_EQ(op.NUM_AREAS, 2);
  for (const float v : {op.DISTRIBUTION_PERCENTAGE(1), op.THICKNESS_LIMIT(1), op.DEPTH_LIMIT(1)})
    EXPECT_FLOAT_EQ(v, -999.0f);
  EXPECT_FLOAT_EQ(op.DISTRIBUTION_PERCENTAGE(2), 100.0f);
  EXPECT_FLOAT_EQ(op.THICKNESS_LIMIT(2), 1.5f);
  // A negative depth limit is kept as it is: depths count downwards from the datum, so -2 is a
  // level 2 m above it.
  EXPECT_FLOAT_EQ(op.DEPTH_LIMIT(2), -2.0f);
}

TEST_F(DredgeTest, ValuesNoOperationHoldsStopNamingTheCard) {
  struct Case {
    std::string text;
    const char* regex;
  };
  const std::vector<Case> cases = {
      {"DREDGE_UPDATE_INTERVAL 1e30\n", "Value out of range for card: DREDGE_UPDATE_INTERVAL.*line 1"},
      {kSource + "  DREDGE_RATE 1e30\n", "Value out of range for card: DREDGE_RATE.*dredge rate.*line 3"},
      {kSource + "  TRIGGER_METHOD DEPTH\n  TRIGGER_DEPTH 1e30\n",
       "Value out of range for card: TRIGGER_DEPTH.*trigger depth.*line 4"},
      {kSource + "  TRIGGER_METHOD VOLUME\n  TRIGGER_VOLUME -5\n",
       "Value out of range for card: TRIGGER_VOLUME.*line 4"},
      {kSource + "  TRIGGER_METHOD PERCENT\n  TRIGGER_PERCENT 150\n",
       "Value out of range for card: TRIGGER_PERCENT.*between 0.0 and 100.0.*line 4"},
      {kSource + "  TRIGGER_METHOD TIME_PERIODS\n  TRIGGER_TIME_PERIODS 1 0 1e30\n",
       "Value out of range for card: TRIGGER_TIME_PERIODS.*line 4"},
      {kPlacement + "  DISTRIBUTION_PERCENTAGE 250\n",
       "Value out of range for card: DISTRIBUTION_PERCENTAGE.*line 3"},
      {kPlacement + "  THICKNESS_LIMIT -0.5\n", "Value out of range for card: THICKNESS_LIMIT.*line 3"},
      {kPlacement + "  DEPTH_LIMIT 1e30\n", "Value out of range for card: DEPTH_LIMIT.*line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The blocks are left open on purpose: the stop has to come at the bad card, before the reader
    // looks for the end of the block.
    EXPECT_FATAL(cards(c.text), c.regex);
  }
}

}  // namespace
}  // namespace vrx
