// Per-step boundary forcing: ramped flows, harmonic and tidal sums, series
// interpolation on each record's own time axes, database velocities turned
// into grid axes, and the hot-start start values of the ramp.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>

#include "boundary/bound_eval.h"
#include "boundary/boundary.h"
#include "boundary/tidal_constituents.h"
#include "flow/flow.h"

namespace vrx {
namespace {

constexpr double kD2R = 3.14159265358979323846 / 180.0;

// Array1 is indexed from 1, so the first listed value lands at a(1).
Array1<float> vals(std::initializer_list<float> v) {
  Array1<float> a(v.size());
  std::size_t i = 1;
  for (float x : v) a(i++) = x;
  return a;
}

// Speed and phase are given in degrees and stored in radians. Start values, gradient offsets and
// lags are zero, so at time 0 with phase 0 and full ramp the level equals the amplitude.
BC_TIDAL_TYPE one_constituent(int ncells, float amp, float speed_deg_h, float phase_deg) {
  BC_TIDAL_TYPE r;
  r.ncells = ncells;
  r.ntc = 1;
  r.amp = vals({amp});
  r.speed = vals({speed_deg_h * static_cast<float>(kD2R)});
  r.phase = vals({phase_deg * static_cast<float>(kD2R)});
  r.wsebnd0.assign(ncells, 0.0f);
  r.wsebnd.assign(ncells, 0.0f);
  r.wseadj.assign(ncells, 0.0f);
  r.lag.assign(ncells, 1, 0.0f);
  return r;
}

TEST(BoundEval, HarmonicBoundaryRampsFromItsStartValues) {
  BC_TIDAL_TYPE r = one_constituent(2, 0.7f, 28.984104f, 0.0f);
  r.tidecorr = false;
  // Only the second cell has a start value. At ramp 0.5 it gets 0.5 * 0.7 + 0.5 * 0.2 = 0.45,
  // while the first gets 0.35; at ramp 0 each cell stands at its start value.
  r.wsebnd0(2) = 0.2f;
  struct Case {
    float ramp, want1, want2;
  };
  for (const Case& c : {Case{1.0f, 0.7f, 0.7f}, Case{0.5f, 0.35f, 0.45f}, Case{0.0f, 0.0f, 0.2f}}) {
    BOUND_TIDAL_EVAL(r, 0.0f, c.ramp, 1234.0f);  // harmonics ignore the start date
    EXPECT_FLOAT_EQ(r.wsebnd(1), c.want1) << c.ramp;
    EXPECT_FLOAT_EQ(r.wsebnd(2), c.want2) << c.ramp;
  }
  // Offset, per-cell gradient offset and lag.
  r.wseoffset = 0.1f;
  r.wseadj(2) = 0.05f;
  // A lag of a quarter cycle brings the cosine to zero, which leaves just the two offsets in the
  // second cell: 0.1 + 0.05.
  r.lag(2, 1) = static_cast<float>(3.14159265358979 / 2);
  BOUND_TIDAL_EVAL(r, 0.0f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 0.8f);
  EXPECT_NEAR(r.wsebnd(2), 0.15f, 1e-6f);
}

TEST(BoundEval, TidalConstituentUsesTheStartYearsFactorAndArgument) {
  BOUND_DEFAULTS();
  BOUND_TIDAL_ADD();
  BC_TIDAL_TYPE& r = bnd.bctidal.back();
  // The record has to sit in bnd and carry its constituent name before the year is set, because
  // BOUND_TIDAL_YEAR_SET is given only the year. Assigning through the reference replaces the
  // record in the list.
  r = one_constituent(1, 0.5f, 28.984104f, 40.0f);
  r.tidecorr = true;
  r.names.assign(1, "M2");
  BOUND_TIDAL_YEAR_SET(2015);
  BOUND_TIDAL_EVAL(r, 0.0f, 1.0f, 0.0f);
  // The expected level is amplitude times nodal factor times the cosine of argument minus phase:
  // 0.518 * cos(70.781 deg), about 0.1705.
  EXPECT_NEAR(r.wsebnd(1), 0.5 * 1.036 * std::cos((110.781 - 40.0) * kD2R), 2e-5);
  // Six hours later, from a start 10 h into the year.
  BOUND_TIDAL_EVAL(r, 6.0f, 1.0f, 10.0f);
  // The harmonic time is the run time plus the start's offset into the year, 6 + 10 = 16 h. The
  // looser tolerance allows for the larger angle in single precision.
  EXPECT_NEAR(r.wsebnd(1), 0.5 * 1.036 * std::cos((28.984104 * 16.0 + 110.781 - 40.0) * kD2R), 5e-5);
}

TEST(BoundEval, FlowCurveClampsAtBothEndsAndRamps) {
  BC_FLUX_TYPE r;
  r.iqtype = 2;
  r.ntimes = 3;
  r.times = vals({1.0f, 2.0f, 4.0f});
  r.qcurve = vals({10.0f, 20.0f, 40.0f});
  r.nti = 1;
  struct Case {
    float t, ramp, q;
  };
  // Times before 1 h hold the first flow and times after 4 h the last, so at 9 h the ramp gives
  // 0.25 * 40 = 10. The final case goes back from 9 h to 0.5 h on the same record, so the lookup
  // must also work when time runs backwards.
  for (const Case& c : {Case{0.0f, 0.5f, 5.0f}, Case{1.5f, 1.0f, 15.0f}, Case{3.0f, 1.0f, 30.0f},
                        Case{9.0f, 0.25f, 10.0f}, Case{0.5f, 1.0f, 10.0f}}) {
    BOUND_FLUX_EVAL(r, c.t, c.ramp);
    EXPECT_FLOAT_EQ(r.qbnd, c.q) << c.t;
  }
  r.iqtype = 1;
  r.qconst = 20.0f;
  BOUND_FLUX_EVAL(r, 0.0f, 0.3f);
  EXPECT_FLOAT_EQ(r.qbnd, 6.0f);
}

TEST(BoundEval, RatingCurveIsReadAtTheMeanDepthOfTheBoundaryCells) {
  flow = FLOW_STATE{};
  // The third cell is not in the record and must not enter the mean: with it the mean would be
  // 13/3 instead of (1 + 3) / 2 = 2.
  flow.h = vals({1.0f, 3.0f, 9.0f});
  BC_FLUX_TYPE r;
  r.iqtype = 3;
  r.ncells = 2;
  r.cells.assign(2);
  r.cells(1) = 1;
  r.cells(2) = 2;
  r.nstage = 3;
  r.stage = vals({0.0f, 2.0f, 4.0f});
  r.qstage = vals({0.0f, 100.0f, 300.0f});
  BOUND_FLUX_EVAL(r, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(r.qbnd, 100.0f);  // mean depth 2
  flow.h(1) = 3.0f;                 // mean depth 3
  // A mean depth of 3 lies halfway between the stages 2 and 4, which gives 200, and the half ramp
  // brings that to 100.
  BOUND_FLUX_EVAL(r, 0.0f, 0.5f);
  EXPECT_FLOAT_EQ(r.qbnd, 100.0f);
}

TEST(BoundEval, SingleWseConstantOrCurvePlusOffsets) {
  BC_WSE_TYPE r;
  r.ncells = 2;
  r.wsebnd0.assign(2, 0.0f);
  r.wsebnd.assign(2, 0.0f);
  r.wseadj = vals({0.0f, 0.01f});
  r.wseconst = 0.5f;
  r.wseoffset = 0.25f;
  // With no series set the constant is the level: 0.5 + 0.25, plus 0.01 for the second cell's
  // gradient offset.
  BOUND_WSE_EVAL(r, 3.0f, 1.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 0.75f);
  EXPECT_FLOAT_EQ(r.wsebnd(2), 0.76f);
  r.ntimes = 3;
  r.times = vals({0.0f, 1.0f, 2.0f});
  r.wsevals = vals({0.0f, 1.0f, 4.0f});
  // nti is the order of the interpolation in time. The points lie on t squared, so order 2 gives
  // 2.25 at 1.5 h, where order 1 would give 2.5.
  r.nti = 2;
  BOUND_WSE_EVAL(r, 1.5f, 1.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 2.25f + 0.25f);  // quadratic through the three points
  // A time before the series holds its first value, 0, so only the offset remains.
  BOUND_WSE_EVAL(r, -1.0f, 1.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 0.25f);
}

TEST(BoundEval, MultiWseAndVelocitySeriesUseTheirOwnTimeAxes) {
  BC_MULTIWSEVEL_TYPE r;
  r.ncells = 2;
  for (auto* a : {&r.wsebnd, &r.wsebnd0, &r.ubnd, &r.ubnd0, &r.vbnd, &r.vbnd0}) a->assign(2, 0.0f);
  r.nti = 1;
  r.ntivel = 1;
  r.ntimes = 3;
  r.times = vals({0.0f, 1.0f, 2.0f});
  r.wsevals.assign(3, 2);
  r.nveltimes = 2;
  r.veltimes = vals({0.0f, 4.0f});
  r.uvals.assign(2, 2);
  r.vvals.assign(2, 2);
  for (int j = 1; j <= 2; ++j) {
    // Level values are indexed by time, then cell. Hour 1 is the second entry, so the cells read 2
    // and 4 before the 0.5 offset is added.
    for (int t = 1; t <= 3; ++t) r.wsevals(t, j) = static_cast<float>(j * t);
    r.uvals(2, j) = 4.0f * j;
    r.vvals(2, j) = -8.0f;
  }
  r.wseoffset = 0.5f;
  r.ubnd0(2) = 1.0f;
  BOUND_MULTIWSEVEL_EVAL(r, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 2.5f);
  EXPECT_FLOAT_EQ(r.wsebnd(2), 4.5f);
  EXPECT_FLOAT_EQ(r.ubnd(1), 1.0f);  // a quarter of the way along the velocity axis
  EXPECT_FLOAT_EQ(r.ubnd(2), 2.0f);
  EXPECT_FLOAT_EQ(r.vbnd(2), -2.0f);
  BOUND_MULTIWSEVEL_EVAL(r, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(r.ubnd(2), 1.5f);  // halfway from its start value 1

  BC_MULTIWSE_TYPE m;
  m.ncells = 2;
  m.wsebnd.assign(2, 0.0f);
  m.wsebnd0.assign(2, 0.0f);
  m.ntimes = 3;
  m.times = r.times;
  m.wsevals = r.wsevals;
  m.nti = 1;
  // The second cell lies halfway between 4 and 6 at 1.5 h. No offset was set on this record, so
  // the result is exactly 5.
  BOUND_MULTIWSE_EVAL(m, 1.5f, 1.0f);
  EXPECT_FLOAT_EQ(m.wsebnd(2), 5.0f);
}

BC_TDBWSEVEL_TYPE database_record(int n) {
  BC_TDBWSEVEL_TYPE r;
  r.ncells = n;
  r.ntc = 1;
  r.amp.assign(n, 1, 0.5f);
  r.phase.assign(n, 1, 0.0f);
  r.ampu.assign(n, 1, 1.0f);
  r.phaseu.assign(n, 1, 0.0f);
  r.ampv.assign(n, 1, 0.0f);
  r.phasev.assign(n, 1, 0.0f);
  // Amplitudes differ from cell to cell, so a value computed for the wrong cell shows up in a
  // comparison.
  for (int j = 1; j <= n; ++j) {
    r.ampu(j, 1) = 1.0f + 0.001f * j;
    r.ampv(j, 1) = 0.5f - 0.0007f * j;
  }
  r.fnodal = vals({1.0f});
  r.eqarg = vals({0.0f});
  r.speed = vals({0.5f});
  for (auto* a : {&r.wsebnd, &r.wsebnd0, &r.ubnd, &r.ubnd0, &r.vbnd, &r.vbnd0}) a->assign(n, 0.0f);
  return r;
}

TEST(BoundEval, DatabaseVelocitiesAreTurnedIntoGridAxes) {
  BC_TDBWSEVEL_TYPE r = database_record(1);
  r.ampu(1, 1) = 1.0f;
  r.ampv(1, 1) = 0.0f;
  BOUND_TDBWSEVEL_EVAL(r, 0.0f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(r.ubnd(1), 1.0f);
  EXPECT_FLOAT_EQ(r.vbnd(1), 0.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 0.5f);
  // Turning the axes by 90 degrees makes a velocity of 1 along the old x axis point along the
  // negative new y axis, hence (0, -1).
  r.rotangle = static_cast<float>(90.0 * kD2R);
  BOUND_TDBWSEVEL_EVAL(r, 0.0f, 1.0f, 0.0f);
  EXPECT_NEAR(r.ubnd(1), 0.0f, 1e-6f);
  EXPECT_NEAR(r.vbnd(1), -1.0f, 1e-6f);
  // The same record is evaluated again at half ramp. The result is -0.5 because each call starts
  // from the amplitudes and the start values, not from the velocity left by the previous call.
  BOUND_TDBWSEVEL_EVAL(r, 0.0f, 0.5f, 0.0f);
  EXPECT_NEAR(r.vbnd(1), -0.5f, 1e-6f);

  BC_TDBWSE_TYPE w;
  w.ncells = 1;
  w.ntc = 1;
  w.amp = r.amp;
  w.phase.assign(1, 1, static_cast<float>(60.0 * kD2R));
  w.fnodal = vals({0.9f});
  w.eqarg = vals({static_cast<float>(20.0 * kD2R)});
  w.speed = vals({static_cast<float>(30.0 * kD2R)});
  w.wsebnd.assign(1, 0.0f);
  w.wsebnd0.assign(1, 0.0f);
  w.wseoffset = 0.1f;
  BOUND_TDBWSE_EVAL(w, 1.0f, 1.0f, 0.0f);
  // The angle is speed times 1 h plus argument minus phase, 30 + 20 - 60 = -10 degrees, so the
  // level is 0.1 + 0.45 * cos(10 deg), about 0.543.
  EXPECT_NEAR(w.wsebnd(1), 0.1 + 0.5 * 0.9 * std::cos((30.0 + 20.0 - 60.0) * kD2R), 1e-6);
}

TEST(BoundEval, DatabaseVelocitiesAreTheSameAtAnyThreadCount) {
  const int n = 2000;
  BC_TDBWSEVEL_TYPE a = database_record(n), b = database_record(n);
  a.rotangle = b.rotangle = 0.61f;
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  BOUND_TDBWSEVEL_EVAL(a, 3.7f, 0.8f, 100.0f);
  // At least two threads are requested even on a single-processor machine; otherwise both runs
  // could be serial and the comparison would prove nothing.
  omp_set_num_threads(std::max(2, omp_get_num_procs()));
  BOUND_TDBWSEVEL_EVAL(b, 3.7f, 0.8f, 100.0f);
  omp_set_num_threads(saved);
  for (int j = 1; j <= n; ++j) {
    // Exact equality is intended: a tolerance would hide results that depend on how the cells are
    // shared among threads.
    ASSERT_EQ(a.ubnd(j), b.ubnd(j)) << j;
    ASSERT_EQ(a.vbnd(j), b.vbnd(j)) << j;
  }
}

TEST(BoundEval, AHotStartFillsTheRampStartValuesFromTheRestartedState) {
  BOUND_DEFAULTS();
  flow_settings = FLOW_SETTINGS{};
  flow = FLOW_STATE{};
  flow.p = vals({9.81f, 19.62f, 0.0f});
  flow.u = vals({0.1f, 0.2f, 0.0f});
  flow.v = vals({-0.1f, -0.2f, 0.0f});
  BOUND_MULTIWSEVEL_ADD();
  BC_MULTIWSEVEL_TYPE& r = bnd.bcmultiwsevel.back();
  r.ncells = 2;
  r.cells = Array1<int>(2);
  // The record lists its cells in reverse, so the start values must follow the record's order. Its
  // first entry is cell 2, whose 19.62 divided by gravity gives a level of 2.
  r.cells(1) = 2;
  r.cells(2) = 1;
  for (auto* a : {&r.wsebnd, &r.wsebnd0, &r.ubnd, &r.ubnd0, &r.vbnd, &r.vbnd0}) a->assign(2, 0.0f);
  BOUND_HOTSTART_FILL();
  EXPECT_NEAR(r.wsebnd0(1), 2.0f, 1e-6f);
  EXPECT_NEAR(r.wsebnd0(2), 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(r.ubnd0(1), 0.2f);
  EXPECT_FLOAT_EQ(r.vbnd0(2), -0.1f);
}

TEST(BoundEval, BoundEvalUsesTheStepsClockAndRamp) {
  BOUND_DEFAULTS();
  flow_clock = FLOW_CLOCK{};
  flow_clock.TIME_HOURS = 2.0f;
  flow_clock.RAMP_FACTOR = 0.5f;
  BOUND_FLUX_ADD();
  BC_FLUX_TYPE& q = bnd.bcflux.back();
  q.iqtype = 2;
  q.ntimes = 2;
  q.times = vals({0.0f, 4.0f});
  q.qcurve = vals({0.0f, 100.0f});
  BOUND_WSE_ADD();
  BC_WSE_TYPE& w = bnd.bcwse.back();
  w.ncells = 1;
  w.wsebnd.assign(1, 0.0f);
  w.wsebnd0.assign(1, 0.0f);
  w.wseadj.assign(1, 0.0f);
  w.wseconst = 1.0f;
  // No record or time is passed: BOUND_EVAL takes both from the globals. At 2 h the curve gives 50
  // and the ramp halves it to 25; the constant level of 1 becomes 0.5.
  BOUND_EVAL();
  EXPECT_FLOAT_EQ(bnd.bcflux[0].qbnd, 25.0f);
  EXPECT_FLOAT_EQ(bnd.bcwse[0].wsebnd(1), 0.5f);
}

}  // namespace
}  // namespace vrx
