// A run stopped by a signal whose stop hot-start file does not fit on the
// disk: the run says that file could not be written, and names the
// hot-start file it wrote whole before, with its time, as the file to
// continue from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// Runs `command` (through sh) in `dir` and sends the process it becomes
// SIGTERM once its report shows a step after its first hot-start file.
std::string run_and_stop_after_hot_start(const std::string& dir, const std::string& command, int& status) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::setenv("OMP_WAIT_POLICY", "passive", 1);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  bool sent = false;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
    out.append(buf, static_cast<std::size_t>(n));
    const std::size_t written = out.find("Writing Hotstart File at:");
    if (!sent && written != std::string::npos && out.find("Elapsed Simulation Time", written) != std::string::npos) {
      ::kill(pid, SIGTERM);
      sent = true;
    }
  }
  ::close(fds[0]);
  ::waitpid(pid, &status, 0);
  return out;
}

// The hot-start folder is a file system of 300 KB (a tmpfs mounted in a user
// namespace, where the machine allows one) holding the hot-start file of
// half an hour (some 195 KB): the stop's file of the same size does not fit.
TEST(StopOnAFullDisk, TheMessageNamesTheHotStartFileToContinueFrom) {
  if (test::run_command("unshare -rm true").exit_code != 0) GTEST_SKIP() << "no user namespaces here";
  const std::string dir = test::tidal_flat_run(
      "stop_full", "VRX_VERSION 5.0\nNUM_THREADS 1\nDURATION_RUN 10000 hrs\nTIME_LIST_1 1 0 10000 0.25\n"
                   "WSE_OUT_TIMES_LIST 1\nHOT_START_OUTPUT_FILE hs/run1.h5\nHOT_START_TIME 0.5 hrs\n");
  test::run_command("mkdir hs", dir);
  int status = -1;
  const std::string out = run_and_stop_after_hot_start(
      dir,
      "exec unshare -rm sh -c 'mount -t tmpfs -o size=300k tmpfs hs && exec " + std::string(VRX2D_EXE) +
          " flat.vxcards'",
      status);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  for (const std::string& line : {
           std::string("ERROR: Could not write the hot-start file: hs/run1_Stop_Hot_Start.h5.tmp\n  The disk may be full"),
           std::string("  The hot-start file of 0.5 hrs is kept: hs/run1.h5\n"
                       "  To continue from it: INITIAL_STARTUP_FILE hs/run1.h5\n"),
       })
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("no hot-start file of an earlier time"), std::string::npos) << out;
  EXPECT_EQ(out.find("RUN STOPPED"), std::string::npos) << out;
}

}  // namespace
}  // namespace vrx
