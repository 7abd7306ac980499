// The default thread count: a thread card or OMP_NUM_THREADS rules; without
// them the cores this process may use, capped by the size of the grid.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/threads.h"

namespace vrx {
namespace {

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ThreadPolicy, CountFromCardEnvironmentOrWork) {
  const int avail = THREADS_AVAILABLE();
  ASSERT_GE(avail, 1);
  {
    ScopedEnv env("OMP_NUM_THREADS", nullptr);
    // A card rules, capped by the cores available.
    THREAD_CHOICE c = THREAD_COUNT_CHOOSE(3, 100);
    EXPECT_EQ(c.count, std::min(3, avail));
    EXPECT_EQ(c.reason, "thread card");
    c = THREAD_COUNT_CHOOSE(1000, 100);
    EXPECT_EQ(c.count, avail);
    // Without one: a small grid takes one thread, a grid of two threads'
    // work two (where there are two cores), a large grid every core.
    c = THREAD_COUNT_CHOOSE(0, 1000);
    EXPECT_EQ(c.count, 1);
    if (avail > 1) {
      EXPECT_EQ(c.reason, "grid size (1000 cells)");
    }
    c = THREAD_COUNT_CHOOSE(0, 2 * kCellsPerThread + 1);
    EXPECT_EQ(c.count, std::min(2, avail));
    c = THREAD_COUNT_CHOOSE(0, 100000000L);
    EXPECT_EQ(c.count, avail);
    EXPECT_EQ(c.reason, "cores available");
  }
  {
    // OMP_NUM_THREADS is the run-time's own count (read when it started).
    ScopedEnv env("OMP_NUM_THREADS", "2");
    const THREAD_CHOICE c = THREAD_COUNT_CHOOSE(0, 1000);
    EXPECT_EQ(c.count, omp_get_max_threads());
    EXPECT_EQ(c.reason, "OMP_NUM_THREADS");
    EXPECT_EQ(THREAD_COUNT_CHOOSE(1, 1000).reason, "thread card");
  }
}

TEST(ThreadPolicy, WaitPolicyChosenByTheUserIsKept) {
  // With a policy in the environment nothing changes and the call returns.
  ScopedEnv env("OMP_WAIT_POLICY", "ACTIVE");
  char arg0[] = "no-such-program";
  char* argv[] = {arg0, nullptr};
  THREAD_WAIT_POLICY_START(argv);
  EXPECT_STREQ(std::getenv("OMP_WAIT_POLICY"), "ACTIVE");
  ScopedEnv env2("OMP_WAIT_POLICY", nullptr);
  ScopedEnv env3("GOMP_SPINCOUNT", "1000");
  THREAD_WAIT_POLICY_START(argv);
  EXPECT_EQ(std::getenv("OMP_WAIT_POLICY"), nullptr);
}

}  // namespace
}  // namespace vrx
