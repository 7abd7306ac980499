// Stopping a run on request: SIGTERM (a batch scheduler's end of wall time,
// `kill`) and SIGINT (Ctrl-C) end the run between two steps, not inside one.
//
// The handler only notes the signal; the run loops ask `run_stop_signal()`
// between steps (flow steps, and wave runs of a wave-alone run) and end the
// run there: the step's records whole, the files closed, a report of where
// the run stood and the exit status 128 + the signal's number, as a shell
// reports a process ended by that signal. The handler is taken back to the
// system's at the first signal: a second one, of either kind, ends the
// process at once by that second signal.
#pragma once
#include <string>

namespace vrx {

// Takes SIGTERM and SIGINT for the run (from the start of its writing).
void RUN_STOP_SIGNALS();
// The signal that asked the run to stop, 0 while none has.
int run_stop_signal();
// "SIGTERM", "SIGINT" (or "signal N").
std::string run_stop_signal_name(int sig);
// The signal that ended the run before its end (0: the run was not ended
// so), set by the loop that ended it.
inline int run_stopped_by = 0;
// The exit status of a run stopped by `sig`: 128 + its number.
inline int run_stop_exit_status(int sig) { return 128 + sig; }

}  // namespace vrx
