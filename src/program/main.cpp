#include "base/threads.h"
#include "program/main_program.h"

int main(int argc, char** argv) {
  // Before the parallel run-time does any work: waiting threads spin only
  // briefly unless the user chose a wait policy.
  vrx::THREAD_WAIT_POLICY_START(argv);
  // The team of the parallel loops gives way to other programs' work.
  vrx::THREAD_TEAM_FOLLOWS_LOAD(true);
  return vrx::MAIN__(argc, argv);
}
