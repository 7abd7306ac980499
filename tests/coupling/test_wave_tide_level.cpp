// The boundary water level that the wave grid's water level follows: the
// boundaries' own forcing at their middle cells, ramped, averaged.
#include <gtest/gtest.h>

#include <cmath>

#include "boundary/bound_eval.h"
#include "boundary/boundary_data.h"
#include "coupling/coupling.h"
#include "flow/flow.h"

namespace vrx {
namespace {

BC_TIDAL_TYPE tidal_record() {
  BC_TIDAL_TYPE r;
  r.ncells = 5;
  r.ntc = 2;
  r.amp.vec() = {0.5f, 0.2f};
  r.speed.vec() = {0.5058681f, 0.2625162f};
  r.phase.vec() = {0.3f, 1.1f};
  r.fnodal.vec() = {1.02f, 0.97f};
  r.eqarg.vec() = {0.4f, 2.0f};
  r.wseoffset = 0.05f;
  r.wsebnd0.assign(5, 0.1f);
  r.wsebnd.assign(5, 0.0f);
  return r;
}

class WaveTideLevel : public testing::Test {
 protected:
  void SetUp() override {
    bnd = BOUNDARY_DATA{};
    flow_clock = FLOW_CLOCK{};
  }
  void TearDown() override {
    bnd = BOUNDARY_DATA{};
    flow_clock = FLOW_CLOCK{};
  }
};

// A run starting 6 h after the tide's reference time: the level is the
// boundary forcing's own, nodal factors and start offset included.
TEST_F(WaveTideLevel, TidalBoundaryGivesItsOwnForcing) {
  bnd.bctidal.push_back(tidal_record());
  flow_clock.START_HOUR_OF_YEAR = 6.0;
  flow_clock.RAMP_FACTOR = 1.0f;
  for (float hours : {0.0f, 1.5f, 7.25f, 30.0f}) {
    BC_TIDAL_TYPE r = tidal_record();
    BOUND_TIDAL_EVAL(r, hours, 1.0f, 6.0f);
    const float got = WAVE_TIDE_LEVEL(hours * 3600.0f);
    EXPECT_NEAR(got, r.wsebnd(2), 1.0e-5f) << hours;
    double want = 0.05;
    const double T = hours + 6.0;
    want += 1.02 * 0.5 * std::cos(0.5058681 * T - 0.3 + 0.4);
    want += 0.97 * 0.2 * std::cos(0.2625162 * T - 1.1 + 2.0);
    EXPECT_NEAR(got, want, 1.0e-5) << hours;
  }
}

TEST_F(WaveTideLevel, RampMeanAndNoBoundaries) {
  EXPECT_EQ(WAVE_TIDE_LEVEL(3600.0f), 0.0f);
  BC_FLUX_TYPE q;
  q.ncells = 3;
  bnd.bcflux.push_back(q);
  EXPECT_EQ(WAVE_TIDE_LEVEL(3600.0f), 0.0f);  // flux boundaries take no part
  bnd.bctidal.push_back(tidal_record());
  // Ramp 0: the level the boundary starts from.
  flow_clock.RAMP_FACTOR = 0.0f;
  EXPECT_FLOAT_EQ(WAVE_TIDE_LEVEL(3600.0f), 0.1f);
  // A constant level of one cell (its only cell stands for it) and the
  // tidal record: their mean.
  BC_WSE_TYPE w;
  w.ncells = 1;
  w.wseconst = 0.7f;
  w.wseoffset = 0.1f;
  w.wsebnd0.assign(1, 0.0f);
  w.wsebnd.assign(1, 0.0f);
  bnd.bcwse.push_back(w);
  flow_clock.RAMP_FACTOR = 0.5f;
  BC_TIDAL_TYPE r = tidal_record();
  BOUND_TIDAL_EVAL(r, 2.0f, 0.5f, 0.0f);
  EXPECT_NEAR(WAVE_TIDE_LEVEL(7200.0f), 0.5f * (r.wsebnd(2) + 0.5f * 0.8f), 1.0e-6f);
}

}  // namespace
}  // namespace vrx
