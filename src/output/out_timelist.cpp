// Output time lists (TIME_SERIES_n, TIME_LIST_n) and the output-time test.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "base/units.h"
#include "flow/flow.h"
#include "output/output.h"

namespace vrx {

namespace {
// The most times one list may give.
constexpr long kMaxListTimes = 10000000;

[[noreturn]] void list_fatal(std::string_view problem) {
  CARD_VALUE_FATAL(card_line(), problem, card_where());
}
}  // namespace

void OUT_TIMESERIES_READ(int n) {
  TokenReader r(card_line());
  std::string name;
  int m = 0;
  r.next(name);
  if (r.next(m) != 0) list_fatal("  Missing Card Value: the number of times");
  CARD_COUNT(std::max(m, 0), 0, std::numeric_limits<int>::max(), "times");
  // The card's own line, for the warning below (the times may run on).
  const std::string where = card_where();
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(std::max(m, 0)));
  // The times may continue on the following lines.
  while (static_cast<int>(times.size()) < m) {
    double t = 0.0;
    const int st = r.next(t);
    if (st == 0) {
      if (!std::isfinite(t)) list_fatal("  A time of the list is not a number");
      times.push_back(t);
      continue;
    }
    if (st > 0) list_fatal("  A time of the list is not a number");
    std::string next;
    if (!control_next_line(next)) list_fatal("  The control file ends before the list's last time");
    r = TokenReader(next);
  }
  // The output test walks the times in increasing order: a time listed
  // after a later one would be passed by and never written. The list is
  // put in order, and the first time out of it named.
  const auto late = std::is_sorted_until(times.begin(), times.end());
  if (late != times.end()) {
    const std::size_t k = static_cast<std::size_t>(late - times.begin());
    DIAG_WARNING("TIME_SERIES_" + std::to_string(n) + ": the times are not in increasing order; they are put in order",
                 "  Time " + std::to_string(k + 1) + " (" + free_double(times[k]) + " hrs) follows time " +
                     std::to_string(k) + " (" + free_double(times[k - 1]) + " hrs).",
                 where);
    std::stable_sort(times.begin(), times.end());
  }
  out_times.list[n].times = std::move(times);
}

void OUT_TIMELIST_READ(int n) {
  TokenReader r(card_line());
  std::string name;
  int p = 0;
  r.next(name);
  if (r.next(p) != 0 || p < 0) list_fatal("  Missing Card Value: the number of ranges");
  CARD_COUNT(p, 0, std::numeric_limits<int>::max(), "time ranges");
  std::vector<double> start(p), end(p), inc(p);
  for (int j = 0; j < p; ++j) {
    if (r.next(start[j]) != 0 || r.next(end[j]) != 0 || r.next(inc[j]) != 0)
      list_fatal("  Each range needs three numbers: start, end and increment");
    if (!std::isfinite(start[j]) || !std::isfinite(end[j]) || !std::isfinite(inc[j]))
      list_fatal("  Card value is not a number");
    if (inc[j] > 0.0 && end[j] < start[j])
      list_fatal("  A range with a positive increment must not end before it starts");
    // An increment of 0 or less would give the range its start time only.
    if (!(inc[j] > 0.0) && end[j] != start[j])
      list_fatal("  The increment of range " + std::to_string(j + 1) + " must be greater than 0: " +
                 free_real(static_cast<float>(inc[j])) + " (only a range that starts and ends at one time may give 0)");
  }
  std::string units = "hrs";
  r.next(units);
  CARD_UNITS_CHECK(units, "hrs");
  float factor = 1.0f, offset = 0.0f;
  UNITCONV_FACTORS(units, "hrs", factor, offset);

  std::vector<long> count(p), ptr(p, 0);
  long total = 0;
  for (int j = 0; j < p; ++j) {
    const double c = inc[j] <= 0.0 ? 1.0 : std::floor((end[j] - start[j]) / inc[j]) + 1.0;
    // The times are stored: a range of more than a run could write is a
    // mistyped increment.
    if (!(c <= static_cast<double>(kMaxListTimes - total)))
      list_fatal("  The list gives more than " + std::to_string(kMaxListTimes) + " output times");
    count[j] = static_cast<long>(c);
    total += count[j];
  }
  // Merge the ranges into one ascending list without near-repeats; of equal
  // times the one of the last range is taken.
  std::vector<double> kept;
  kept.reserve(static_cast<std::size_t>(total));
  // The first time is always kept (a fixed "last" of -1 would drop a time 0
  // of any range whose repeat tolerance exceeds 1, such as seconds).
  double last = -1.0;
  bool any = false;
  for (long it = 0; it < total; ++it) {
    int best = -1;
    double tmin = 1.0e25;
    for (int j = 0; j < p; ++j) {
      if (ptr[j] >= count[j]) continue;
      const double t = start[j] + static_cast<double>(ptr[j]) * inc[j];
      if (t <= tmin) {
        tmin = t;
        best = j;
      }
    }
    if (best < 0) break;
    if (!any || std::fabs(tmin - last) > 0.01 * inc[best]) {
      kept.push_back(tmin);
      last = tmin;
      any = true;
    }
    ptr[best] += 1;
  }
  // The unit table holds 4-byte factors; 1/3600 and 1/60 are taken exactly so
  // that a list in seconds or minutes lands on whole hours.
  double f8 = factor;
  if (factor > 0.0f && factor < 1.0f) {
    const double inv = std::round(1.0 / double(factor));
    if (std::fabs(1.0 / double(factor) - inv) < 1.0e-4 * inv) f8 = 1.0 / inv;
  }
  for (double& t : kept) t = t * f8 + double(offset);
  out_times.list[n].times = std::move(kept);
}

namespace {
// Two listed times closer together than the step of `dt_hours`: the step
// cannot meet them both.
bool crowded(const std::vector<double>& times, int idx, double dt_hours) {
  const std::size_t i = static_cast<std::size_t>(idx - 1);
  return (i > 0 && times[i] - times[i - 1] < dt_hours) || (i + 1 < times.size() && times[i + 1] - times[i] < dt_hours);
}

// The clock as the step left it, before any group moved it onto a listed
// time.
void clock_of_step(FLOW_CLOCK& c) {
  c.TIME_HOURS = static_cast<float>(c.TIME_SEC8 / 3600.0);
  c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
}
}  // namespace

void OUT_CLOCK_OF_STEP() { clock_of_step(flow_clock); }

bool OUT_INTERVAL_DUE(double origin, double period) {
  const FLOW_CLOCK& c = flow_clock;
  if (!(period > 0.0)) return false;
  // The clock's rounding over many steps, well below any step.
  const double eps = std::min(1.0e-3, 1.0e-2 * std::max(c.DT_CUR, 0.0));
  const double t = c.TIME_SEC8, from = c.TIME_SEC8 - std::max(c.DT_CUR, 0.0);
  if (t + eps < origin) return false;
  if (from + eps < origin) return true;
  return std::floor((t - origin + eps) / period) > std::floor((from - origin + eps) / period);
}

bool OUT_TIMES_CROWDED(int k, double dt_hours) {
  const OUT_TIMELIST_TYPE& g = out_times.group[k];
  if (!g.on) return false;
  for (int idx = 1; idx <= static_cast<int>(g.times.size()); ++idx)
    if (crowded(g.times, idx, dt_hours)) return true;
  return false;
}

bool OUT_TIME_CHECK(int k) {
  OUT_TIMELIST_TYPE& g = out_times.group[k];
  if (!g.on || g.times.empty()) return false;
  FLOW_CLOCK& c = flow_clock;
  // A second writer of the same step gets the first one's answer, and its
  // time (another group may have moved the clock meanwhile).
  if (g.true_step == c.FLOW_STEP && g.true_sec8 == c.TIME_SEC8) {
    c.TIME_HOURS = g.true_label;
    c.TIME_SEC = 3600.0f * g.true_label;
    return true;
  }
  const float tol = c.HYDRO_TIMESTEP / (flow_settings.SOLUTION_SCHEME == 0 ? 10800.0f : 7200.0f);
  const double now = c.TIME_SEC8 / 3600.0;
  const int count = static_cast<int>(g.times.size());
  // The listed times this step answers: every one not yet passed that lies
  // before it, or within the tolerance after it. The index never passes the
  // last time: once past it, no output is due.
  // A listed time ahead of the step, at or after the group's last listed
  // time within the run, is left to a later step while the run goes on: the
  // step that ends the run writes it, and the run's last state is written.
  const double reach = 1.0e-3 / 3600.0;  // a millisecond of the clock's rounding, h
  const double end_hours = double(c.TIME_END) / 3600.0;
  const bool run_goes_on = double(c.TIME_END) - c.TIME_SEC8 > 1.0e-3 * std::max(c.DT_CUR, 0.0);
  const auto in_run = std::upper_bound(g.times.begin(), g.times.end(), end_hours + reach);
  const double last_in_run = in_run == g.times.begin() ? std::numeric_limits<double>::infinity() : *(in_run - 1);
  auto held = [&](double t) { return run_goes_on && t > now + reach && t >= last_in_run; };
  const int first = g.cur;
  while (g.cur <= count && g.times[g.cur - 1] <= now + double(tol) && !held(g.times[g.cur - 1])) g.cur += 1;
  const int last = g.cur - 1;
  if (last < first) return false;
  g.written = last;
  // The step's state is written once, labelled with the step's own time; a
  // listed time is the label only where it is that time (to the clock's
  // rounding), or where it is the one time the step answers, within the
  // tolerance, with no other listed time within a step of it.
  const double dt_hours = double(c.HYDRO_TIMESTEP) / 3600.0;
  double label = -1.0;
  for (int idx = first; idx <= last && label < 0.0; ++idx)
    if (std::fabs(now - g.times[idx - 1]) * 3600.0 < 1.0e-3) label = g.times[idx - 1];
  const bool close = first < last || crowded(g.times, last, dt_hours);
  if (label < 0.0 && !close && std::fabs(static_cast<float>(now) - static_cast<float>(g.times[last - 1])) < tol)
    label = g.times[last - 1];
  if (label >= 0.0) {
    c.TIME_HOURS = static_cast<float>(label);
    c.TIME_SEC = 3600.0f * c.TIME_HOURS;
  } else {
    clock_of_step(c);
  }
  if (close && (first < last || label < 0.0)) {
    if (!out_times.crowded_said) {
      out_times.crowded_said = true;
      DIAG_MESSAGE("Output times fall closer together than the time step: each step's state is written",
                   "  once, at the step's own time; the listed times between two steps are not written",
                   "  (first at group " + g.name + ", step of " + std::string(rtrim(fmt_F(c.TIME_HOURS, 12, 4))) +
                       " hrs).");
    }
  } else if (label < 0.0 && !g.warned_late) {
    // A listed time that no step met is written at the first step past it,
    // stamped with that step's time.
    g.warned_late = true;
    DIAG_WARNING("Output group " + g.name + ": no time step met a listed output time;",
                 "  it is written at the first step past it, at " +
                     std::string(rtrim(fmt_F(c.TIME_HOURS, 12, 4))) + " hrs.");
  }
  g.true_step = c.FLOW_STEP;
  g.true_sec8 = c.TIME_SEC8;
  g.true_label = c.TIME_HOURS;
  return true;
}

}  // namespace vrx
