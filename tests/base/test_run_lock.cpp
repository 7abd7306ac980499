// The run locks of the files of a folder, held by two processes: each name
// is held exactly (names that differ never keep each other out, one name is
// held by one process), a folder held whole keeps out every name, a killed
// holder's locks go with it, and the lock file is left empty.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "support/test_support.h"

namespace {

using namespace vrx;

// A second process holding `names` in `dir` (a name "" the folder whole),
// started with "other.vxcards", until it is killed. Its id, once it holds
// them all.
pid_t run_lock_holder(const std::string& dir, const std::vector<std::string>& names) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    FILE_RUN_START("other.vxcards");
    char ok = '1';
    for (const std::string& n : names)
      if (!FILE_RUN_TRY_HOLD(dir, n).empty()) ok = '0';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = '0';
  const bool read = ::read(ready[0], &ok, 1) == 1;
  ::close(ready[0]);
  if (!read || ok != '1') {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

void run_lock_kill(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(RunLockFile, EachNameIsHeldExactly) {
  const std::string dir = test::make_temp_dir("run_lock") + "/";
  struct Case {
    const char* name;
    std::vector<std::string> other;  // what the other process holds
    std::string name_here;           // what this process asks for ("" the folder whole)
    bool taken;
  };
  const std::vector<Case> cases = {
      // Names whose locks once fell on one byte of the lock file.
      {"names that once shared a lock", {"run015393_hot.h5"}, "run018638_hot.h5", true},
      {"a name and its temporary", {"run_hot.h5"}, "run_hot.h5.tmp", true},
      {"names with a line break and a backslash", {"a\nb.h5", "c\\d.h5"}, "a\\nb.h5", true},
      {"one name", {"run_hot.h5"}, "run_hot.h5", false},
      {"one name with a line break", {"a\nb.h5"}, "a\nb.h5", false},
      {"the folder whole, a name held", {"run_hot.h5"}, "", false},
      {"a name, the folder held whole", {""}, "run_hot.h5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t other = run_lock_holder(dir, c.other);
    ASSERT_GT(other, 0);
    FILE_RUN_START("this.vxcards");
    const std::string why = FILE_RUN_TRY_HOLD(dir, c.name_here);
    EXPECT_EQ(why.empty(), c.taken) << why;
    if (!c.taken) {
      EXPECT_EQ(why, "Its lock is held: " + dir + "VRX_RUN.lock (process " + std::to_string(other) +
                         ", started with other.vxcards)");
    }
    // Asked again, a lock held is passed, one refused is refused again.
    EXPECT_EQ(FILE_RUN_TRY_HOLD(dir, c.name_here).empty(), c.taken);
    // The other process killed, its locks are gone and every name is free.
    run_lock_kill(other);
    EXPECT_EQ(FILE_RUN_TRY_HOLD(dir, c.name_here), "");
    for (const std::string& n : c.other) EXPECT_EQ(FILE_RUN_TRY_HOLD(dir, n), "") << n;
    // Given up (as at the end of the process), the lines of both go: the
    // lock file is left empty.
    FILE_RUN_START("");
    run_lock.started = false;
    EXPECT_EQ(std::filesystem::file_size(dir + "VRX_RUN.lock"), 0u);
  }
}

// A run started but holding nothing takes no lock file anywhere; a folder
// that is not there is named.
TEST(RunLockFile, NothingIsMadeBeforeAFileIsHeld) {
  const std::string dir = test::make_temp_dir("run_lock_none") + "/";
  FILE_RUN_START(dir + "c.vxcards");
  EXPECT_FALSE(std::filesystem::exists(dir + "VRX_RUN.lock"));
  EXPECT_NE(FILE_RUN_TRY_HOLD(dir + "missing/", "x.h5").find("The folder is not there: " + dir + "missing/"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "missing"));
  FILE_RUN_START("");
  run_lock.started = false;
}

}  // namespace
