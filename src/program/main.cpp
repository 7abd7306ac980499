#include <exception>
#include <new>
#include <string>

#include "base/diag.h"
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
  // Nothing the run meets ends it without a report: a failure no reader
  // foresaw stops here with its message and exit status 1.
  try {
    return vrx::MAIN__(argc, argv);
  } catch (const std::bad_alloc&) {
    vrx::DIAG_ERROR("Not enough memory for the run", "  An input may be far larger than it should be.");
  } catch (const std::exception& e) {
    vrx::DIAG_ERROR("The run stopped on an unexpected failure:", "  " + std::string(e.what()));
  } catch (...) {
    vrx::DIAG_ERROR("The run stopped on an unexpected failure");
  }
}
