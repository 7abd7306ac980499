#include "base/threads.h"
#include "program/main_program.h"

namespace {

// Waiting threads spin only briefly unless the user chose a wait policy. An
// initialiser of high priority: it runs before the parallel run-time, linked
// into the program, reads its settings in an initialiser of its own.
[[gnu::constructor(101)]] void wait_policy() { vrx::THREAD_WAIT_POLICY_SET(); }

}  // namespace

int main(int argc, char** argv) {
  // The team of the parallel loops gives way to other programs' work.
  vrx::THREAD_TEAM_FOLLOWS_LOAD(true);
  return vrx::MAIN__(argc, argv);
}
