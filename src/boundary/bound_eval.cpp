// Per-step boundary forcing: the flow of every flux boundary and the water
// levels and velocities of every water-level boundary at the step's time,
// blended by the ramp from the records' start values.
//
// Tidal arguments are formed in 8-byte reals: after a year of hours the
// argument of a semidiurnal constituent is some 4400 radians, where a 4-byte
// real keeps only about 0.03 degrees.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "base/numerics.h"
#include "base/series.h"
#include "boundary/bound_eval.h"
#include "boundary/boundary.h"
#include "boundary/boundary_internal.h"
#include "boundary/nest.h"
#include "flow/flow.h"
#include "grid/level_datum.h"

namespace vrx {

namespace {

// A boundary's level as the model holds it, above the run's reference
// height: `level` formed in 8 bytes above the user's datum; a run held at
// the datum keeps `at_datum`, the same level formed in 4 bytes.
float level_held(double level, float at_datum) { return level_datum.z == 0.0 ? at_datum : LEVEL_IN(level); }

// Weights of a series at time t (at most four, orders 0 to 3); the values
// are held within the two that bracket t.
struct SeriesWeights {
  std::array<float, 4> w{};
  int m = 0;    // effective order
  int ilo = 1;  // first point of the stencil
  std::span<const float> times;
  float t = 0.0f;
};

SeriesWeights series_weights(std::span<const float> times, int nti, int& inc, float t) {
  SeriesWeights s;
  if (times.empty()) return s;
  int ilo = inc;
  plagr_fit(times, t, s.w, nti, s.m, ilo);
  inc = ilo;
  s.ilo = ilo;
  s.times = times;
  s.t = t;
  return s;
}

// Sum of the weights times the values of column j (time fastest) of a
// (times, cells) array.
float column_value(const SeriesWeights& s, const Array2<float>& a, int j) {
  if (a.n1() == 0) return 0.0f;
  const std::span<const float> col(&a(1, static_cast<std::size_t>(j)), a.n1());
  return plagr_eval_within(s.times, col, s.w, s.m, s.ilo, s.t);
}

std::span<const float> cspan(const Array1<float>& a, int n) {
  return {a.data(), static_cast<std::size_t>(std::max(0, std::min<int>(n, static_cast<int>(a.size()))))};
}

float blend(float ramp, float start, float forced) { return (1.0f - ramp) * start + ramp * forced; }

}  // namespace

float bound_series_value(std::span<const float> times, std::span<const float> values, int nti,
                         int& inc, float t) {
  if (times.empty() || values.size() < times.size()) return 0.0f;
  const SeriesWeights s = series_weights(times, nti, inc, t);
  return plagr_eval_within(times, values.first(times.size()), s.w, s.m, s.ilo, t);
}

void BOUND_FLUX_EVAL(BC_FLUX_TYPE& r, float t, float ramp) {
  float q = 0.0f;
  if (r.iqtype == 1) {
    q = r.qconst;
  } else if (r.iqtype == 2) {
    q = bound_series_value(cspan(r.times, r.ntimes), cspan(r.qcurve, r.ntimes), r.nti, r.inc, t);
  } else if (r.iqtype == 3 && r.ncells > 0) {
    // The stage of a rating curve is the mean total depth of the boundary cells.
    float hsum = 0.0f;
    for (int j = 1; j <= r.ncells; ++j) hsum += flow.h(r.cells(j));
    const float hm = hsum / static_cast<float>(r.ncells);
    int start = 1;
    q = bound_series_value(cspan(r.stage, r.nstage), cspan(r.qstage, r.nstage), 1, start, hm);
  }
  r.qbnd = ramp * q;
  // Each attempt at a step (a step redone shorter too) spreads its inflow
  // by the conveyance of the water it starts from.
  r.share.clear();
}

float BOUND_TIDAL_LEVEL(const BC_TIDAL_TYPE& r, int j, float t, float t0) {
  const bool named = r.tidecorr;
  const double T = named ? static_cast<double>(t) + static_cast<double>(t0) : static_cast<double>(t);
  const bool lags = r.lag.n1() == static_cast<std::size_t>(r.ncells) && r.lag.n2() >= static_cast<std::size_t>(r.ntc);
  const bool factors = named && r.fnodal.size() >= static_cast<std::size_t>(r.ntc) &&
                       r.eqarg.size() >= static_cast<std::size_t>(r.ntc);
  double s = 0.0;
  for (int i = 1; i <= r.ntc; ++i) {
    double arg = static_cast<double>(r.speed(i)) * T - static_cast<double>(r.phase(i));
    if (lags) arg += r.lag(j, i);
    double a = r.amp(i);
    if (factors) {
      arg += r.eqarg(i);
      a *= r.fnodal(i);
    }
    s += a * std::cos(arg);
  }
  const float adj = r.wseadj.size() >= static_cast<std::size_t>(j) ? r.wseadj(j) : 0.0f;
  return level_held(static_cast<double>(r.wseoffset) + adj + s, r.wseoffset + adj + static_cast<float>(s));
}

void BOUND_TIDAL_EVAL(BC_TIDAL_TYPE& r, float t, float ramp, float t0) {
  for (int j = 1; j <= r.ncells; ++j)
    r.wsebnd(j) = blend(ramp, r.wsebnd0(j), BOUND_TIDAL_LEVEL(r, j, t, t0));
}

namespace {

// The level of a single water-level record before the cells' adjustments;
// `inc` is the series stencil start (the record's own, or a copy).
float wse_record_level(const BC_WSE_TYPE& r, float t, int& inc) {
  float level = r.wseconst;
  if (r.ntimes > 0)
    level = bound_series_value(cspan(r.times, r.ntimes), cspan(r.wsevals, r.ntimes), r.nti, inc, t);
  return level_held(static_cast<double>(level) + r.wseoffset, level + r.wseoffset);
}

float wse_cell_level(const BC_WSE_TYPE& r, int j, float level) {
  const float adj = r.wseadj.size() >= static_cast<std::size_t>(j) ? r.wseadj(j) : 0.0f;
  return level + adj;
}

float multiwse_cell_level(const BC_MULTIWSE_TYPE& r, const SeriesWeights& s, int j) {
  const float v = column_value(s, r.wsevals, j);
  return level_held(static_cast<double>(r.wseoffset) + v, r.wseoffset + v);
}

float multiwsevel_cell_level(const BC_MULTIWSEVEL_TYPE& r, const SeriesWeights& s, int j) {
  const float v = column_value(s, r.wsevals, j);
  return level_held(static_cast<double>(v) + r.wseoffset, v + r.wseoffset);
}

}  // namespace

float BOUND_WSE_LEVEL(const BC_WSE_TYPE& r, int j, float t) {
  int inc = r.inc;
  return wse_cell_level(r, j, wse_record_level(r, t, inc));
}

float BOUND_MULTIWSE_LEVEL(const BC_MULTIWSE_TYPE& r, int j, float t) {
  int inc = r.inc;
  return multiwse_cell_level(r, series_weights(cspan(r.times, r.ntimes), r.nti, inc, t), j);
}

float BOUND_MULTIWSEVEL_LEVEL(const BC_MULTIWSEVEL_TYPE& r, int j, float t) {
  int inc = r.inc;
  return multiwsevel_cell_level(r, series_weights(cspan(r.times, r.ntimes), r.nti, inc, t), j);
}

void BOUND_WSE_EVAL(BC_WSE_TYPE& r, float t, float ramp) {
  const float level = wse_record_level(r, t, r.inc);
  for (int j = 1; j <= r.ncells; ++j) r.wsebnd(j) = blend(ramp, r.wsebnd0(j), wse_cell_level(r, j, level));
}

void BOUND_MULTIWSE_EVAL(BC_MULTIWSE_TYPE& r, float t, float ramp) {
  if (r.ncells < 1) return;
  const SeriesWeights s = series_weights(cspan(r.times, r.ntimes), r.nti, r.inc, t);
  for (int j = 1; j <= r.ncells; ++j)
    r.wsebnd(j) = blend(ramp, r.wsebnd0(j), multiwse_cell_level(r, s, j));
}

void BOUND_MULTIWSEVEL_EVAL(BC_MULTIWSEVEL_TYPE& r, float t, float ramp) {
  if (r.ncells < 1) return;
  // Each series on its own time axis; the velocities with their own order.
  const SeriesWeights sl = series_weights(cspan(r.times, r.ntimes), r.nti, r.inc, t);
  const SeriesWeights sv = series_weights(cspan(r.veltimes, r.nveltimes), r.ntivel, r.incvel, t);
  for (int j = 1; j <= r.ncells; ++j) {
    r.wsebnd(j) = blend(ramp, r.wsebnd0(j), multiwsevel_cell_level(r, sl, j));
    r.ubnd(j) = blend(ramp, r.ubnd0(j), column_value(sv, r.uvals, j));
    r.vbnd(j) = blend(ramp, r.vbnd0(j), column_value(sv, r.vvals, j));
  }
}

namespace {

// Sum over the constituents of amp(j, i) f cos(speed T + eqarg - phase(j, i)).
double database_sum(const Array2<float>& amp, const Array2<float>& phase, const Array1<float>& fnodal,
                    const Array1<float>& eqarg, const Array1<float>& speed, int ntc, int j, double T) {
  double s = 0.0;
  for (int i = 1; i <= ntc; ++i) {
    const double arg = static_cast<double>(speed(i)) * T + eqarg(i) - phase(j, i);
    s += static_cast<double>(amp(j, i)) * fnodal(i) * std::cos(arg);
  }
  return s;
}

}  // namespace

float BOUND_TDBWSE_LEVEL(const BC_TDBWSE_TYPE& r, int j, float t, float t0) {
  const double T = static_cast<double>(t) + static_cast<double>(t0);
  const double sum = database_sum(r.amp, r.phase, r.fnodal, r.eqarg, r.speed, r.ntc, j, T);
  return level_held(r.wseoffset + sum, r.wseoffset + static_cast<float>(sum));
}

float BOUND_TDBWSEVEL_LEVEL(const BC_TDBWSEVEL_TYPE& r, int j, float t, float t0) {
  const double T = static_cast<double>(t) + static_cast<double>(t0);
  const double sum = database_sum(r.amp, r.phase, r.fnodal, r.eqarg, r.speed, r.ntc, j, T);
  return level_held(r.wseoffset + sum, r.wseoffset + static_cast<float>(sum));
}

void BOUND_TDBWSE_EVAL(BC_TDBWSE_TYPE& r, float t, float ramp, float t0) {
  for (int j = 1; j <= r.ncells; ++j)
    r.wsebnd(j) = blend(ramp, r.wsebnd0(j), BOUND_TDBWSE_LEVEL(r, j, t, t0));
}

void BOUND_TDBWSEVEL_EVAL(BC_TDBWSEVEL_TYPE& r, float t, float ramp, float t0) {
  const double T = static_cast<double>(t) + static_cast<double>(t0);
  for (int j = 1; j <= r.ncells; ++j) {
    r.wsebnd(j) = BOUND_TDBWSEVEL_LEVEL(r, j, t, t0);
    r.ubnd(j) = static_cast<float>(database_sum(r.ampu, r.phaseu, r.fnodal, r.eqarg, r.speed, r.ntc, j, T));
    r.vbnd(j) = static_cast<float>(database_sum(r.ampv, r.phasev, r.fnodal, r.eqarg, r.speed, r.ntc, j, T));
  }
  // East/north velocities of the database into the grid's axes.
  ROTATE_VECTOR(r.ncells, r.rotangle * BND_R2D, std::span<float>(r.ubnd.data(), r.ubnd.size()),
                std::span<float>(r.vbnd.data(), r.vbnd.size()));
  for (int j = 1; j <= r.ncells; ++j) {
    r.wsebnd(j) = blend(ramp, r.wsebnd0(j), r.wsebnd(j));
    r.ubnd(j) = blend(ramp, r.ubnd0(j), r.ubnd(j));
    r.vbnd(j) = blend(ramp, r.vbnd0(j), r.vbnd(j));
  }
}

void BOUND_EVAL() {
  const FLOW_CLOCK& c = flow_clock;
  const float t = c.TIME_HOURS;
  const float ramp = c.RAMP_FACTOR;
  const float t0 = static_cast<float>(c.START_HOUR_OF_YEAR);
  for (auto& r : bnd.bcflux) BOUND_FLUX_EVAL(r, t, ramp);
  for (auto& r : bnd.bctidal) BOUND_TIDAL_EVAL(r, t, ramp, t0);
  for (auto& r : bnd.bcwse) BOUND_WSE_EVAL(r, t, ramp);
  for (auto& r : bnd.bcmultiwse) BOUND_MULTIWSE_EVAL(r, t, ramp);
  for (auto& r : bnd.bcmultiwsevel) BOUND_MULTIWSEVEL_EVAL(r, t, ramp);
  // The parents' windows advance, then the nested boundaries interpolate them.
  NEST_EVAL();
  for (auto& r : bnd.bctdbwse) BOUND_TDBWSE_EVAL(r, t, ramp, t0);
  for (auto& r : bnd.bctdbwsevel) BOUND_TDBWSEVEL_EVAL(r, t, ramp, t0);
}

}  // namespace vrx
