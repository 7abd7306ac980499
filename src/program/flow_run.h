// The flow run driver: set-up, start report, time loop with the coupled
// steps, output and the end of the run; the start of each flow step; the
// start and end reports of every run and the run settings summary.
#pragma once

namespace vrx {

// Run timing, set by the start report (or the start of a wave-alone run).
// Elapsed times come from the monotonic clock; the local date and time are
// only printed.
struct RUN_TIMING {
  double cpu_start = 0;    // process CPU time at the start, s
  double clock_start = 0;  // monotonic clock at the start, s
  double clock_last = 0;   // monotonic clock at the last progress report, s
  double sim_start = 0;    // model time at the start, s
  double sim_last = 0;     // model time at the last progress report, s
};
inline RUN_TIMING run_timing;

// The calls of one flow step after its start, in order. FLOW_TIME_LOOP uses
// FLOW_STEP_CALLS; a caller may pass its own (tests drive the loop so).
struct FLOW_STEP_CALLS_TYPE {
  void (*wave_eval)();       // when waves are present
  void (*flow_imp)();        // the implicit hydrodynamic step
  void (*sed_imp)();         // when sediment transport is on
  void (*sal_imp)();         // when salinity is on
  void (*dredge_step)();     // when dredge operations were read
  void (*hotstart_write)();  // when hot-start output is on
  void (*out_write_step)();  // output, after the last output time of a hot start
  void (*stat_update)();     // statistics, likewise
  void (*flow_update)();     // the new time level becomes the old one
};
extern const FLOW_STEP_CALLS_TYPE FLOW_STEP_CALLS;

void FLOW_RUN();
// Steps while the model time is below the end time (compared in 8 bytes,
// with a tolerance of a thousandth of the time step).
void FLOW_TIME_LOOP(const FLOW_STEP_CALLS_TYPE& calls = FLOW_STEP_CALLS);
// True while another step is due.
bool flow_time_remaining();
// Start of a flow step: counter, progress report, time-step halving and
// restoring, clock, ramp and number of time levels.
void FLOW_STEP_ADVANCE();
// Releases the hydrodynamic arrays.
void FLOW_RUN_END();
// Start block (date and time of the start) and end-of-run report.
void RUN_START_REPORT();
void RUN_END_REPORT();
// Run and coupling settings, first of the settings summaries.
void RUN_SETTINGS_SUMMARY();

}  // namespace vrx
