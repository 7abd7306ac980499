#include "base/run_stop.h"

#include <csignal>

namespace vrx {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

// Async-signal-safe: a store to a flag of type sig_atomic_t; a second
// signal of the other kind (the first's own was handed back to the system)
// takes the system's action again and is raised anew, so that it ends the
// process at once as a second signal of the same kind does.
extern "C" void note_stop(int sig) {
  if (stop_signal != 0) {
    struct sigaction d {};
    d.sa_handler = SIG_DFL;
    sigemptyset(&d.sa_mask);
    sigaction(sig, &d, nullptr);
    raise(sig);  // delivered as the handler returns
    return;
  }
  stop_signal = sig;
}

}  // namespace

void RUN_STOP_SIGNALS() {
  stop_signal = 0;
  run_stopped_by = 0;
  struct sigaction sa {};
  sa.sa_handler = note_stop;
  sigemptyset(&sa.sa_mask);
  // The system calls a signal interrupts go on (a write of a record is not
  // cut short); the second signal finds the system's action again and ends
  // the process at once.
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

int run_stop_signal() { return static_cast<int>(stop_signal); }

std::string run_stop_signal_name(int sig) {
  if (sig == SIGTERM) return "SIGTERM";
  if (sig == SIGINT) return "SIGINT";
  return "signal " + std::to_string(sig);
}

}  // namespace vrx
