// Named stopwatches: accumulation, repeated starts and stops, limits, report.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/diag.h"
#include "base/stopwatch.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// Drives the named stopwatches through the global watch_set, which the fixture sets up before each
// test and frees after it. A name is registered on first use and gets an index counted from one,
// so index 1 is watches[0]. Start and stop accept the name, and stop also the index; each finished
// interval adds to the watch's totals. The tests read those totals directly, and the report test
// overwrites them.
class Stopwatch : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::make_temp_dir("stopwatch");
    diag_file_data.diag_file = dir_ + "/VRX_DIAG.txt";
    watch_defaults();
    watch_alloc();
  }
  void TearDown() override {
    watch_free();
    // The setting is global and outlives the fixture, so the default name is put back.
    diag_file_data.diag_file = "VRX_DIAG.txt";
  }
  static void nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  std::string dir_;
};

TEST_F(Stopwatch, AccumulatesIntervals) {
  int idx = 0;
  watch_start("flow step", &idx);
  EXPECT_EQ(idx, 1);
  nap(20);
  watch_stop("flow step");
  const double first = watch_set.watches[0].clock_total;
  // One millisecond less than the nap, as slack for the clocks.
  EXPECT_GE(first, 0.019);
  nap(30);  // not counted: the watch is stopped
  // The second interval, bracketed by the test's own clock: on a loaded
  // machine a nap can last longer than asked, so the bound is what passed.
  const auto t0 = std::chrono::steady_clock::now();
  watch_start("flow step");
  nap(20);
  watch_stop(idx);
  const double second = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double total = watch_set.watches[0].clock_total;
  EXPECT_GE(total, first + 0.019);
  // Counting the 30 ms pause would break this bound, as only 1 ms is spare.
  EXPECT_LE(total, first + second + 0.001);
  // The second start reused the entry of the same name.
  EXPECT_EQ(watch_set.watch_count, 1);
}

TEST_F(Stopwatch, RepeatedStartWarnsAndKeepsTheFirstStart) {
  testing::internal::CaptureStdout();
  watch_start("w");
  const double t0 = watch_set.watches[0].clock_start;
  nap(5);
  watch_start("w");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Trying to starts running watch:\nw\n"), std::string::npos);
  EXPECT_EQ(watch_set.watches[0].clock_start, t0);
  // A stop of a stopped watch warns and does not count anything twice.
  watch_stop("w");
  const double total = watch_set.watches[0].clock_total;
  testing::internal::CaptureStdout();
  nap(5);
  watch_stop("w");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("WARNING"), std::string::npos);
  EXPECT_EQ(watch_set.watches[0].clock_total, total);
}

TEST_F(Stopwatch, NamesAreCutToThirtyCharacters) {
  const std::string base(30, 'a');
  EXPECT_EQ(watch_index(base + "XYZ"), watch_index(base + "123"));
  // The two long names above share one entry, so the next new name is second.
  EXPECT_EQ(watch_index("b"), 2);
  EXPECT_EQ(watch_index("b  "), 2);  // trailing blanks do not count
}

TEST_F(Stopwatch, FatalMisuse) {
  watch_index("a");
  watch_index("b");
  watch_index("c");
  EXPECT_FATAL(watch_stop(7), "Trying to stop inactive watch: 7");
  // 51 lies outside the table of 50, while 7 above is a valid index with no running watch.
  EXPECT_FATAL(watch_stop(51), "Invalid watch index: 51");
  EXPECT_FATAL(watch_stop(0), "Invalid watch index: 0");
  EXPECT_FATAL(watch_stop(""), "requires a watch name or index");
  // Looking up the name registers it, so after a, b and c it is reported as index 4.
  EXPECT_FATAL(watch_stop("never started"), "Trying to stop inactive watch: 4");
  EXPECT_FATAL(
      {
        for (int i = 0; i < 51; ++i) watch_index("w" + std::to_string(i));
      },
      "Maximum size of watches 50 exceeded");
}

TEST_F(Stopwatch, ReportTable) {
  testing::internal::CaptureStdout();
  watch_report();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n Watch Name                    Clock Time (sec)   CPU Time (sec)\n");
  watch_start("solver");
  watch_stop("solver");
  // Fixed totals replace the measured ones, so the printed columns can be compared as text.
  watch_set.watches[0].clock_total = 12.5;
  watch_set.watches[0].cpu_total = 3.25;
  testing::internal::CaptureStdout();
  watch_report();
  watch_summary();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\n solver                           12.5000          3.2500\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Watches                         ON"), std::string::npos);
  EXPECT_NE(test::read_file(dir_ + "/VRX_DIAG.txt").find(" solver    "), std::string::npos);
}

}  // namespace
}  // namespace vrx
