// Output time lists and the output groups that follow them.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace vrx {

// A numbered list of output times (hours).
struct OUT_TIME_LIST {
  std::vector<double> times;
};
// An output group: its list, its own copy of the times, its current index and
// its file.
struct OUT_TIMELIST_TYPE {
  std::string name;
  bool on = false;
  int list = 0;        // 0 none, 1..4
  int cur = 1;         // index (from 1) of the next output time
  std::vector<double> times;
  std::string file;
  int written = 0;         // index of the last time written
  int true_step = -1;      // step (and time) of the last true answer
  double true_sec8 = -1.0;
  float true_label = 0.0f;  // and the time its records are labelled with, h
  bool warned_late = false;
};
struct OUT_TIMES {
  std::array<OUT_TIME_LIST, 5> list;       // 1..4
  std::array<OUT_TIMELIST_TYPE, 14> group;  // 1..13
  bool crowded_said = false;  // the log has said that output times fell between steps
};
inline OUT_TIMES out_times;

enum OutGroup : int {
  G_WSE = 1, G_VEL, G_EDDY, G_SED, G_MORPH, G_SALT, G_WAVE, G_MET, G_TRANS, G_BEDCOMP,
  G_SEDFRAC, G_WAVEADV, G_FRIC
};

// TIME_LIST_n of the current card line into list n.
void OUT_TIMELIST_READ(int n);
// TIME_SERIES_n of the current card line (its times may continue on the
// following lines) into list n.
void OUT_TIMESERIES_READ(int n);
// True when the present step answers one or more output times of group k:
// those not yet passed up to the step's time and a tolerance (a third of
// the step, or half with an explicit scheme); while the run goes on, a
// time ahead of the step at or after the group's last time within the run
// is left to a later step, so that the run's last state is written. The step's state is written
// once; the 4-byte clock is moved onto a listed time only where the step
// is that time, or where it is the one time the step answers, within the
// tolerance, and no other listed time lies within a step of it. Otherwise
// the records carry the step's own time: listed times closer together than
// the step are not all written, and the log says so once.
bool OUT_TIME_CHECK(int k);
// The clock's hours and 4-byte seconds back at the step's own time, after
// the list groups' writers moved them onto a listed time: the outputs
// written at fixed intervals (save points, observation cells, statistics)
// and everything after them carry the time of the state they hold.
void OUT_CLOCK_OF_STEP();
// True when the step that ended at the clock's time (it began DT_CUR
// before) reached a due time origin + k * period (s, k >= 0) that no
// earlier step reached: an output at a fixed interval is written at the
// first step at or past each due time, whatever the step. Before the
// run's first step, the start counts as a step from one step before it.
bool OUT_INTERVAL_DUE(double origin, double period);
// Whether group k's list holds two times closer together than a step of
// `dt_hours` (the settings summary says so).
bool OUT_TIMES_CROWDED(int k, double dt_hours);

}  // namespace vrx
