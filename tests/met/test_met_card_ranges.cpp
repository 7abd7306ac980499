// The physical ranges of the met cards, at the top level and in the blocks:
// values of real cases are kept, values none holds stop naming the card and
// its line, and the range of one card never reaches the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "met/met.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

class MetRanges : public ::testing::Test {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir = make_temp_dir("met_ranges");
    diag_file_data = DIAG_FILE{};
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
    WIND_DEFAULTS();
  }
  // Offers every card of the text to the met reader, as the card loop does.
  void read_cards(const std::string& text) {
    control_set_text(text, dir + "/m.vxcards");
    for (std::size_t i = 0; i < control.lines.size(); ++i) {
      control.cur = i;
      const std::string card = card_name_of(control.lines[i]);
      if (card.empty() || is_comment_token(card)) continue;
      bool found = false;
      WIND_CARDS(card, found);
      i = std::max(i, control.cur);
    }
  }
  std::string dir;
};

TEST_F(MetRanges, ValuesOfRealCasesAreKeptAndNoRangeReachesTheNextCard) {
  read_cards(
      "ATMOSPHERIC_PRESSURE 1013 mb\nANEMOMETER_HEIGHT 10 m\nWIND_FACTOR 1.1\nRAIN_VALUE 0.05\n"
      "EVAPORATION_VALUE 0.001 m/hr\n"
      "MET_STATION_BEGIN\n  NAME A\n  LATITUDE_LONGITUDE 29.3 94.8\n  WIND_FACTOR 0.9\n"
      "  TIME_SMOOTH_ITER 3\nMET_STATION_END\n"
      // No range of its own: clamped as before, whatever card came last.
      "WIND_SPATIAL_SMOOTHING_ITERATIONS 500\n"
      "WIND_PRESSURE_BEGIN\n  TIME_INCREMENT 3 hrs\n  UNDEFINED_VELOCITY -99999\nWIND_PRESSURE_END\n");
  const WIND_FORCING& w = wind_forcing;
  EXPECT_NEAR(w.ATM_PRESSURE_AMBIENT, 101300.0f, 0.1f);
  EXPECT_FLOAT_EQ(w.WIND_ANEMOMETER_HEIGHT, 10.0f);
  EXPECT_FLOAT_EQ(w.WIND_SPEED_FACTOR, 1.1f);
  EXPECT_FLOAT_EQ(w.RAIN_RATE, 0.05f);
  EXPECT_EQ(w.WIND_SMOOTH_ITER, 100);
  EXPECT_FLOAT_EQ(w.WIND_TIME_INCREMENT, 3.0f);
  EXPECT_FLOAT_EQ(w.WIND_UNDEFINED, -99999.0f);
  ASSERT_EQ(met_stations.size(), 1u);
  EXPECT_FLOAT_EQ(met_stations[0].windfactor, 0.9f);
  EXPECT_FLOAT_EQ(static_cast<float>(met_stations[0].latsta), 29.3f);
}

TEST_F(MetRanges, ValuesNoCaseHoldsStopNamingTheCardAndLine) {
  const std::string station = "MET_STATION_BEGIN\n  NAME A\n";  // lines 1-2
  struct Case {
    std::string text;
    const char* regex;
  };
  const std::vector<Case> cases = {
      {"ATMOSPHERIC_PRESSURE 101325 mb\n", "Value out of range for card: ATMOSPHERIC_PRESSURE.*m.vxcards, line 1"},
      {"ANEMOMETER_HEIGHT 0\n", "Value out of range for card: ANEMOMETER_HEIGHT.*anemometer height"},
      {"WIND_DRAG_COEFFICIENT 1e30\n", "Value out of range for card: WIND_DRAG_COEFFICIENT"},
      {"RAIN_VALUE -0.1\n", "Value out of range for card: RAIN_VALUE.*rain rate"},
      {"EVAPORATION 1e6\n", "Value out of range for card: EVAPORATION.*evaporation rate"},
      {"WIND_PRESSURE_TIME_INCREMENT -1 hrs\n", "Value out of range for card: WIND_PRESSURE_TIME_INCREMENT"},
      {"WIND_PRESSURE_BEGIN\n  DEFAULT_VELOCITY 1e6\nWIND_PRESSURE_END\n",
       "Value out of range for card: DEFAULT_VELOCITY.*line 2"},
      {"WIND_CURVE_BEGIN\n  WIND_FACTOR -2\nWIND_CURVE_END\n", "Value out of range for card: WIND_FACTOR.*line 2"},
      {station + "  LATITUDE_LONGITUDE 29.3 1e30\nMET_STATION_END\n",
       "Value out of range for card: LATITUDE_LONGITUDE.*longitude.*line 3"},
      {station + "  LONGITUDE 400\nMET_STATION_END\n", "Value out of range for card: LONGITUDE.*line 3"},
      {station + "  COORDINATES 1e30 0\nMET_STATION_END\n", "Value out of range for card: COORDINATES.*line 3"},
      {station + "  TIME_SMOOTH_WIDTH -5\nMET_STATION_END\n", "Value out of range for card: TIME_SMOOTH_WIDTH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FATAL(read_cards(c.text), c.regex);
  }
}

}  // namespace
}  // namespace vrx::test
