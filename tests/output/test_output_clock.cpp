// The clocks of the outputs written at fixed intervals: save points,
// observation cells and statistics write at the first step at or past each
// due time, whatever the step, labelled with the time of the state they
// hold (never with a listed time another group's records took); the run's
// last state is written; a time list given out of order is put in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace output_clock_test {
namespace {

#ifdef VRX2D_EXE

// A closed channel of 40 x 3 cells of 20 m, 3 m deep, with a pump drawing
// 0.5 m^3/s at its east end: its level falls 1/96,000 m a second everywhere
// alike, so a record's level tells the time of its state.
constexpr int kNx = 40, kNy = 3;
constexpr double kFall = 0.5 / (kNx * kNy * 400.0);  // m/s

void write_channel(const std::string& dir, double dt, double hours, const std::string& extra) {
  test::write_file(dir + "/c.cart", test::cart_text(kNx, kNy, 20.0, 3.0));
  test::write_file(dir + "/c.bid", test::bid_text({test::column_ids(kNx, kNy, kNx - 1)}));
  std::ostringstream s;
  s << "VRX_VERSION 5.0\nGRID_FILE c.cart\nHYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << hours
    << " hrs\nDURATION_RAMP 0.0 hrs\nMANNINGS_N_CONSTANT 0.025\nNUM_THREADS 1\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING c.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE -0.5 m^3/s/boundary\n  FLUX_END\n"
    << "BOUNDARY_END\n"
    << extra << "END_PARAMETERS\n";
  test::write_file(dir + "/c.vxcards", s.str());
}

// Levels every 0.25 h, a save point every 900 s, an observation cell every
// 300 s and flow statistics over 0 to 2 h.
const std::string kOutputs =
    "TIME_LIST_1 1 0 2 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nGLOBAL_SUPER_FILES ON\n"
    "SAVE_POINT East 0 590.0 30.0 HYDRO\nHYDRO_OUTPUT_INTERVAL 900 sec\n"
    "TIME_SERIES_INCREMENT 300\nELEV_OBS_CELLS_BEGIN\n  61\nELEV_OBS_CELLS_END\n"
    "FLOW_STATISTICS 0 2 2 hrs\n";

// The rows of a text series: (time, first value) of each line that begins
// with a time, between the lines `from` and `to` (an empty `from`: every
// line not beginning with "%").
std::vector<std::pair<double, double>> rows_of(const std::string& file, const std::string& from = "",
                                               const std::string& to = "") {
  std::vector<std::pair<double, double>> v;
  bool in = from.empty();
  for (const std::string& line : test::lines_of(test::read_file(file))) {
    if (!from.empty() && line.rfind(from, 0) == 0) {
      in = true;
      continue;
    }
    if (!to.empty() && line.rfind(to, 0) == 0) in = false;
    if (!in || line.find('%') != std::string::npos) continue;
    std::istringstream ls(line);
    double t = 0.0, x = 0.0;
    if (ls >> t >> x) v.push_back({t, x});
  }
  return v;
}

// The steps of a run of `dt` s to `hours` (the run ends at its first step
// at or past its duration), and of them those that reach a multiple of
// `every` s that no earlier step reached: the first step at or past it.
std::vector<double> steps_of(double dt, double hours) {
  std::vector<double> v{0.0};
  while (v.back() < hours * 3600.0 - 1.0e-6) v.push_back(v.back() + dt);
  return v;
}
std::vector<double> due_steps(const std::vector<double>& steps, double every) {
  std::vector<double> v;
  for (double due = 0.0; due <= steps.back() + 1.0e-6; due += every) {
    double first = -1.0;
    for (double t : steps)
      if (t >= due - 1.0e-6) {
        first = t;
        break;
      }
    if (first >= 0.0 && (v.empty() || v.back() != first)) v.push_back(first);
  }
  return v;
}

// Rows as hours to 4 decimals, the form of the text files' times.
std::vector<double> hours_of(const std::vector<double>& seconds) {
  std::vector<double> v;
  for (double s : seconds) v.push_back(std::round(s / 3600.0 * 1.0e4) / 1.0e4);
  return v;
}

// Steps of 7, 700, 1,000 and 5,400 s, none dividing 900 s or the statistics'
// window of 2 h evenly but the first: the save point writes a row at the
// first step at or past each 900 s, the observation cell at the first step
// at or past each 300 s (each step where the step is longer), and the
// statistics close their window at the first step at or past 2 h. Every
// row and record is labelled with the time of the state it holds: its level
// is the level of that time (the levels' list takes 0.25 h at steps of 700 s
// ahead of the step, and its label is its own).
TEST(OutputClock, IntervalOutputsWriteAtTheFirstStepAtOrPastEachDueTime) {
  for (const double dt : {7.0, 700.0, 1000.0, 5400.0}) {
    SCOPED_TRACE("dt " + std::to_string(dt));
    const std::string dir = test::make_temp_dir("out_clock");
    write_channel(dir, dt, 2.0, kOutputs);
    const auto r = test::run_case(dir, "c", 1);
    ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
    const std::vector<double> steps = steps_of(dt, 2.0);
    // The level of the state at t s; a label off by a step misses it.
    const double tol = 2.0e-4;
    struct Series {
      const char* what;
      std::vector<std::pair<double, double>> rows;
      double every;
    };
    const Series series[] = {
        {"save point", rows_of(dir + "/c_eta.sp", "SCALAR_TS_BEGIN", "SCALAR_TS_END"), 900.0},
        {"observation cell", rows_of(dir + "/c_eta.txt"), std::max(300.0, dt)},
    };
    for (const Series& s : series) {
      const std::vector<double> want = hours_of(due_steps(steps, s.every));
      ASSERT_EQ(s.rows.size(), want.size()) << s.what;
      for (std::size_t j = 0; j < want.size(); ++j) {
        const double t = s.rows[j].first;
        EXPECT_NEAR(t, want[j], 1.0e-4) << s.what << " row " << j;
        EXPECT_NEAR(s.rows[j].second, -kFall * t * 3600.0, tol) << s.what << " row labelled " << t << " h";
      }
    }
    // The statistics: the window's start, and its end at the run's last
    // step, where the level is lowest everywhere.
    const test::Solution low = test::read_solution(dir + "/c_stat.h5", "Simulation/Water_Elevation_Min_Time");
    const double last = steps.back() / 3600.0;
    ASSERT_EQ(low.times.size(), 2u);
    EXPECT_EQ(low.times[0], 0.0);
    EXPECT_NEAR(low.times[1], last, 1.0e-5);
    for (int c = 1; c <= kNx * kNy; ++c) ASSERT_NEAR(low.at(1, c), last, 1.0e-5) << "cell " << c;
    const test::Solution min = test::read_solution(dir + "/c_stat.h5", "Simulation/Water_Elevation_Min");
    EXPECT_NEAR(min.at(1, 61), -kFall * steps.back(), tol);
    // The levels' last record is the run's last state.
    const test::Solution s = test::read_solution(dir + "/c_wse.h5", "Simulation/Water_Elevation");
    ASSERT_FALSE(s.times.empty());
    EXPECT_NEAR(s.times.back(), last, 1.0e-5);
    EXPECT_NEAR(s.at(s.times.size() - 1, 61), -kFall * steps.back(), tol);
  }
}

// A level list 5 s ahead of the hour moves the level file's label of the
// step at 1 h to 1.0014 h; the save point, the observation cell and the
// statistics written at that step carry the step's own time.
TEST(OutputClock, AListedTimeLabelsOnlyItsOwnGroupsRecords) {
  const std::string dir = test::make_temp_dir("out_clock_moved");
  write_channel(dir, 600.0, 1.0,
                "TIME_SERIES_1 2 0 1.0013889\nWSE_OUT_TIMES_LIST 1\n"
                "SAVE_POINT East 0 590.0 30.0 HYDRO\nHYDRO_OUTPUT_INTERVAL 1800 sec\n"
                "TIME_SERIES_INCREMENT 1800\nELEV_OBS_CELLS_BEGIN\n  61\nELEV_OBS_CELLS_END\n"
                "FLOW_STATISTICS 0 1 1 hrs\n");
  const auto r = test::run_case(dir, "c", 1);
  ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
  const test::Solution s = test::read_solution(dir + "/c_wse.h5", "Simulation/Water_Elevation");
  ASSERT_EQ(s.times.size(), 2u);
  EXPECT_NEAR(s.times[1], 1.0013889, 1.0e-6);  // the list's own label
  const std::vector<double> want{0.0, 0.5, 1.0};
  std::vector<double> got;
  for (const auto& [t, eta] : rows_of(dir + "/c_eta.sp", "SCALAR_TS_BEGIN", "SCALAR_TS_END")) got.push_back(t);
  EXPECT_EQ(got, want) << "save point";
  got.clear();
  for (const auto& [t, eta] : rows_of(dir + "/c_eta.txt")) got.push_back(t);
  EXPECT_EQ(got, want) << "observation cell";
  const test::Solution low = test::read_solution(dir + "/c_stat.h5", "Simulation/Water_Elevation_Min_Time");
  ASSERT_EQ(low.times.size(), 2u);
  EXPECT_FLOAT_EQ(static_cast<float>(low.times[1]), 1.0f);
  EXPECT_FLOAT_EQ(low.at(1, 61), 1.0f);
}

// Outputs every 0.25 h: at steps of 5,400 s over 2 h the run ends at 3 h,
// its last state written to the level files under its own time; at steps of
// 700 s it ends at 7,700 s. The settings summary names that end.
TEST(OutputClock, TheRunsLastStateIsWrittenAndItsEndNamed) {
  struct Case {
    double dt;
    std::vector<double> tail;  // the last records' labels, h
    const char* end;           // the end the summary names; "" none
  };
  const Case cases[] = {
      {5400.0, {0.0, 1.5, 3.0}, "the run ends at 3.0000 hours"},
      {700.0, {1.5, 1.75, 7700.0 / 3600.0}, "the run ends at 2.1389 hours"},
      {900.0, {1.5, 1.75, 2.0}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("dt " + std::to_string(k.dt));
    const std::string dir = test::make_temp_dir("out_clock_end");
    write_channel(dir, k.dt, 2.0, "TIME_LIST_1 1 0 2 0.25\nWSE_OUT_TIMES_LIST 1\nGLOBAL_SUPER_FILES ON\n");
    const auto r = test::run_case(dir, "c", 1);
    ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
    const test::Solution s = test::read_solution(dir + "/c_wse.h5", "Simulation/Water_Elevation");
    ASSERT_GE(s.times.size(), 3u);
    const std::vector<double> tail(s.times.end() - 3, s.times.end());
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(tail[j], k.tail[j], 1.0e-5) << j;
    EXPECT_NEAR(s.at(s.times.size() - 1, 61), -kFall * k.tail.back() * 3600.0, 2.0e-4);
    // The super file ends with the same state.
    const auto lines = test::lines_of(test::read_file(dir + "/c_eta.dat"));
    std::string last_ts;
    for (const std::string& l : lines)
      if (l.rfind("TS 0 ", 0) == 0) last_ts = l;
    EXPECT_NEAR(std::strtod(last_ts.c_str() + 5, nullptr), k.tail.back(), 1.0e-4) << last_ts;
    const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
    if (*k.end) {
      EXPECT_NE(diag.find(k.end), std::string::npos) << diag;
    } else {
      EXPECT_EQ(diag.find("does not divide the duration"), std::string::npos);
    }
  }
}

// A run of 2 h at steps of 700 s with the outputs above, its hot start at
// the first step past 1 h, continued from it: every file holds what the
// uninterrupted run's holds.
TEST(OutputClock, AContinuedRunAtAStepThatDividesNoIntervalEqualsTheWholeRun) {
  const std::string dir = test::make_temp_dir("out_clock_cont");
  write_channel(dir, 700.0, 2.0, kOutputs + "HOT_START_TIME 1.0 hrs\n");
  auto r = test::run_case(dir, "c", 1);
  ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
  std::map<std::string, std::string> whole;
  for (const char* f : {"c_eta.sp", "c_eta.txt", "c_eta.dat", "c_wse.h5", "c_stat.h5"})
    whole[f] = test::read_file(dir + "/" + f);
  write_channel(dir, 700.0, 2.0, kOutputs + "INITIAL_STARTUP_FILE Hot_Start.h5\n");
  r = test::run_case(dir, "c", 1);
  ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
  for (const char* f : {"c_eta.sp", "c_eta.txt", "c_eta.dat"})
    EXPECT_TRUE(test::read_file(dir + "/" + f) == whole.at(f)) << f << " differs from the uninterrupted run's";
  for (const auto& [file, group] : {std::pair{"c_wse.h5", "Simulation/Water_Elevation"},
                                    std::pair{"c_stat.h5", "Simulation/Water_Elevation_Min"},
                                    std::pair{"c_stat.h5", "Simulation/Water_Elevation_Avg"}}) {
    test::write_file(dir + "/whole_" + file, whole.at(file));
    const test::Solution a = test::read_solution(dir + "/" + file, group);
    const test::Solution b = test::read_solution(dir + "/whole_" + file, group);
    ASSERT_FALSE(a.times.empty()) << group;
    EXPECT_EQ(a.times, b.times) << group;
    EXPECT_TRUE(a.values == b.values) << group;
  }
}

// A run of 2 h at steps of 700 s, its statistics' window closed at its last
// step (7,700 s), extended to 3 h with the window widened from its
// hot-start file: its statistics at the new end (11,200 s) are those of a
// run of 3 h with the wide window from the start.
TEST(OutputClock, ARunExtendedWithAWiderWindowGoesOnFromTheWindowItsLastStepClosed) {
  const std::string wide = test::make_temp_dir("out_clock_wide");
  write_channel(wide, 700.0, 3.0, "FLOW_STATISTICS 0 3 3 hrs\n");
  auto r = test::run_case(wide, "c", 1);
  ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
  const std::string dir = test::make_temp_dir("out_clock_extended");
  write_channel(dir, 700.0, 2.0, "FLOW_STATISTICS 0 2 2 hrs\nHOT_START_TIME 2.0 hrs\n");
  r = test::run_case(dir, "c", 1);
  ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
  write_channel(dir, 700.0, 3.0, "FLOW_STATISTICS 0 3 3 hrs\nINITIAL_STARTUP_FILE Hot_Start.h5\n");
  r = test::run_case(dir, "c", 1);
  ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
  EXPECT_EQ(r.out.find("statistics' window differs"), std::string::npos) << test::tail(r.out);
  for (const char* name : {"Water_Elevation_Avg", "Water_Elevation_Max", "Hydroperiod"}) {
    const test::Solution a = test::read_solution(dir + "/c_stat.h5", std::string("Simulation/") + name);
    const test::Solution b = test::read_solution(wide + "/c_stat.h5", std::string("Simulation/") + name);
    ASSERT_FALSE(a.times.empty()) << name;
    ASSERT_EQ(b.times.size(), 2u) << name;
    EXPECT_NEAR(a.times.back(), 11200.0 / 3600.0, 1.0e-5) << name;
    EXPECT_NEAR(b.times.back(), 11200.0 / 3600.0, 1.0e-5) << name;
    const std::vector<float> va(a.values.end() - long(a.ncells), a.values.end());
    const std::vector<float> vb(b.values.end() - long(b.ncells), b.values.end());
    EXPECT_TRUE(va == vb) << name;
  }
}

// A time series out of order: each of its times is written, in order, and
// a warning names the card's line.
TEST(OutputClock, ATimeSeriesOutOfOrderIsPutInOrderWithAWarning) {
  const std::string dir = test::make_temp_dir("out_clock_unsorted");
  write_channel(dir, 900.0, 2.0, "TIME_SERIES_1 3 1.5 0.5 1.0\nWSE_OUT_TIMES_LIST 1\n");
  const auto r = test::run_case(dir, "c", 1);
  ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
  const test::Solution s = test::read_solution(dir + "/c_wse.h5", "Simulation/Water_Elevation");
  EXPECT_EQ(s.times, (std::vector<double>{0.5, 1.0, 1.5}));
  for (std::size_t j = 0; j < s.times.size(); ++j)
    EXPECT_NEAR(s.at(j, 61), -kFall * s.times[j] * 3600.0, 2.0e-4) << s.times[j];
  const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
  const auto at = diag.find("TIME_SERIES_1: the times are not in increasing order");
  ASSERT_NE(at, std::string::npos) << diag;
  EXPECT_NE(diag.find("Time 2 (0.5 hrs) follows time 1 (1.5 hrs)", at), std::string::npos) << diag;
  EXPECT_NE(diag.find("c.vxcards, line 14", at), std::string::npos) << diag;
}

#endif

}  // namespace
}  // namespace output_clock_test
}  // namespace vrx
