#include "base/threads.h"
#include "program/main_program.h"

int main(int argc, char** argv) {
  // Before the parallel run-time does any work: waiting threads sleep unless
  // the user chose a wait policy.
  vrx::THREAD_WAIT_POLICY_START(argv);
  return vrx::MAIN__(argc, argv);
}
