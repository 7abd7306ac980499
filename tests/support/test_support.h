// Helpers shared by the test executables.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace vrx::test {

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the test process ends (kept when the
// environment has VRX_KEEP_TEST_DIRS).
std::string make_temp_dir(const std::string& tag);
std::string read_file(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);
void write_file(const std::string& path, const std::string& text);

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output and standard error
};
// The last 3,000 characters of a run's output (all of a shorter one): what
// a failed expectation shows of the run.
inline std::string tail(const std::string& out) { return out.substr(out.size() > 3000 ? out.size() - 3000 : 0); }
// Runs a shell command (in `dir` when not empty) with standard input from
// `input` (or /dev/null when empty) and collects its output.
RunResult run_command(const std::string& cmd, const std::string& dir = "",
                      const std::string& input = "");

// Runs the program on `control` in `dir` on one passive thread, stopped
// after a minute, with its address space capped at 1 GiB outside the
// sanitizer build: a bad input must stop, not hang or take the machine's
// memory.
RunResult run_bounded(const std::string& control, const std::string& dir);

// Caps the address space of this process at its present size plus `extra`
// bytes, so that a reader that sizes its arrays from a header's count fails
// at once instead of taking the machine's memory. For death-test children
// only. Does nothing in the sanitizer build, whose shadow memory already
// reserves far more address space than any cap would allow.
void limit_address_space(std::size_t extra);

}  // namespace vrx::test

#include <unistd.h>

// Expects `stmt` to stop the program with exit status 1 and a report matching
// `regex`. Reports go to standard output, which the death test does not see:
// it is pointed at standard error first.
#define EXPECT_FATAL(stmt, regex)                                               \
  EXPECT_EXIT(                                                                  \
      {                                                                         \
        ::dup2(2, 1);                                                           \
        stmt;                                                                   \
      },                                                                        \
      ::testing::ExitedWithCode(1), regex)
