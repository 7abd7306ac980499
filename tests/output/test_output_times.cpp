// The times output records carry: every record holds the state of the time
// it is labelled with, the run's last output time is written, a continued
// run writes each time once, the save-point list names its files from its
// own folder, and a damaged hot start leaves every output file as it was.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "flow/flow.h"
#include "output/output.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace output_times_test {
namespace {

// The output-time test of one group over a run of steps of `dt` s from 0
// to `hours`: the label of each step that writes (the clock after the test),
// -1 for a step that writes nothing.
std::vector<double> labels_of(const std::vector<double>& times, double dt, double hours) {
  const OUT_TIMES saved = out_times;
  const FLOW_CLOCK clock = flow_clock;
  out_times = OUT_TIMES{};
  out_times.group[1].on = true;
  out_times.group[1].name = "WSE";
  out_times.group[1].times = times;
  FLOW_CLOCK& c = flow_clock;
  c.HYDRO_TIMESTEP = static_cast<float>(dt);
  std::vector<double> out;
  for (int n = 0; n * dt <= hours * 3600.0 + 1.0e-6; ++n) {
    c.FLOW_STEP = n;
    c.TIME_SEC8 = n * dt;
    c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
    c.TIME_HOURS = static_cast<float>(c.TIME_SEC8 / 3600.0);
    out.push_back(OUT_TIME_CHECK(1) ? double(c.TIME_HOURS) : -1.0);
  }
  out_times = saved;
  flow_clock = clock;
  return out;
}

std::vector<double> every(double step, double end) {
  std::vector<double> v;
  for (int k = 0; k * step <= end + 1.0e-9; ++k) v.push_back(k * step);
  return v;
}

// Lists finer than the step, coarser, and off the step's grid: each step
// that writes carries its own time, or a listed time within a third of a
// step where that is the one time it answers and no other listed time lies
// within a step of it.
TEST(OutputTimes, EveryStepThatWritesCarriesItsOwnTimeOrTheOneListedTimeItMeets) {
  struct Case {
    const char* what;
    std::vector<double> times;
    double dt, hours;
    std::vector<double> want;
  };
  const std::vector<Case> cases = {
      {"every 0.25 h, steps of 1 h", every(0.25, 3.0), 3600.0, 3.0, {0.0, 1.0, 2.0, 3.0}},
      {"every 0.25 h, steps of 0.5 h", every(0.25, 3.0), 1800.0, 3.0, {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0}},
      {"every 0.25 h, steps of 0.25 h", every(0.25, 1.0), 900.0, 1.0, {0.0, 0.25, 0.5, 0.75, 1.0}},
      // Off the step's grid and closer together than the step: the step's
      // own time, never 0.8 or 1.8.
      {"every 0.4 h, steps of 1 h", every(0.4, 2.0), 3600.0, 2.0, {0.0, 1.0, 2.0}},
      {"every 0.6 h, steps of 1 h", every(0.6, 2.4), 3600.0, 2.0, {0.0, 1.0, 2.0}},
      // Coarser than the step: a listed time within a third of a step.
      {"every 2 h from 0.9 h, steps of 1 h", {0.9, 2.9}, 3600.0, 3.0, {0.9, 2.9}},
  };
  for (const Case& k : cases) {
    std::vector<double> got;
    for (double l : labels_of(k.times, k.dt, k.hours))
      if (l >= 0.0) got.push_back(std::round(l * 1.0e4) / 1.0e4);
    EXPECT_EQ(got, k.want) << k.what;
  }
}

#ifdef VRX2D_EXE

// A closed channel of 60 x 4 cells of 20 m, 3 m deep, with a pump drawing
// 1 m^3/s at its east end: its level falls 1/96,000 m a second everywhere
// alike, so a record's mean level tells the time of its state.
constexpr int kNx = 60, kNy = 4;
constexpr double kFall = 1.0 / 96000.0;  // m/s

std::string channel_cards(double dt, double hours, const std::string& extra) {
  std::ostringstream s;
  s << "VRX_VERSION 5.0\nGRID_FILE c.cart\nHYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << hours
    << " hrs\nDURATION_RAMP 0.0 hrs\nMANNINGS_N_CONSTANT 0.025\nNUM_THREADS 1\n"
    << "TIME_LIST_1 1 0 " << hours << " 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nGLOBAL_SUPER_FILES ON\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING c.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE -1.0 m^3/s/boundary\n  FLUX_END\n"
    << "BOUNDARY_END\n"
    << extra << "END_PARAMETERS\n";
  return s.str();
}

void write_channel(const std::string& dir, double dt, double hours, const std::string& extra = "") {
  test::write_file(dir + "/c.cart", test::cart_text(kNx, kNy, 20.0, 3.0));
  test::write_file(dir + "/c.bid", test::bid_text({test::column_ids(kNx, kNy, kNx - 1)}));
  test::write_file(dir + "/c.vxcards", channel_cards(dt, hours, extra));
}

double mean(const float* v, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += v[i];
  return s / double(n);
}

// The time steps of a super file's dataset: (time, values) in file order.
std::vector<std::pair<double, std::vector<float>>> super_steps(const std::string& file) {
  std::vector<std::pair<double, std::vector<float>>> v;
  std::istringstream is(test::read_file(file));
  std::string line;
  while (std::getline(is, line)) {
    if (line.rfind("TS 0 ", 0) == 0) {
      v.push_back({std::strtod(line.c_str() + 5, nullptr), {}});
    } else if (!v.empty() && line != "ENDDS") {
      std::istringstream ls(line);
      float x = 0.0f;
      while (ls >> x) v.back().second.push_back(x);
    }
  }
  return v;
}

// Outputs every 0.25 h at steps of 0.25, 0.5 and 1 h: every record of the
// level, in the XMDF file and in the super file, holds the level of the
// time it is labelled with, the records are those of the steps, and the
// run's end (3 h) is among them. The statistics sample each step at its
// own time: the lowest level, at the end, is at 3 h in every cell.
TEST(OutputTimes, EveryRecordHoldsTheStateOfItsLabelAndTheLastTimeIsWritten) {
  for (const double dt : {900.0, 1800.0, 3600.0}) {
    SCOPED_TRACE("dt " + std::to_string(dt));
    const std::string dir = test::make_temp_dir("out_times");
    write_channel(dir, dt, 3.0, "FLOW_STATISTICS 0 3 3 hrs\n");
    const auto r = test::run_case(dir, "c", 1);
    ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
    std::vector<double> want;
    for (int n = 0; n * dt <= 3.0 * 3600.0 + 1.0e-6; ++n) want.push_back(n * dt / 3600.0);
    const test::Solution s = test::read_solution(dir + "/c_wse.h5", "Simulation/Water_Elevation");
    ASSERT_EQ(s.ncells, std::size_t(kNx * kNy));
    EXPECT_EQ(s.times, want);
    for (std::size_t k = 0; k < s.times.size(); ++k)
      EXPECT_NEAR(mean(&s.values[k * s.ncells], s.ncells), -kFall * s.times[k] * 3600.0, 2.0e-4)
          << "record labelled " << s.times[k] << " h";
    const test::Solution low = test::read_solution(dir + "/c_stat.h5", "Simulation/Water_Elevation_Min_Time");
    ASSERT_FALSE(low.times.empty());
    for (int c = 1; c <= kNx * kNy; ++c) ASSERT_EQ(low.at(low.times.size() - 1, c), 3.0f) << "cell " << c;
    const auto steps = super_steps(dir + "/c_eta.dat");
    ASSERT_EQ(steps.size(), want.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
      EXPECT_NEAR(steps[k].first, want[k], 1.0e-4);
      ASSERT_EQ(steps[k].second.size(), std::size_t(kNx * kNy));
      EXPECT_NEAR(mean(steps[k].second.data(), steps[k].second.size()), -kFall * steps[k].first * 3600.0, 2.0e-4)
          << "super file step labelled " << steps[k].first << " h";
    }
    // Outputs closer together than the step are said once, in the summary
    // and in the log.
    const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
    const bool crowded = dt > 900.0;
    EXPECT_EQ(diag.find("Output Times Within One Step: WSE, VEL") != std::string::npos, crowded) << diag;
    const auto said = diag.find("Output times fall closer together than the time step");
    EXPECT_EQ(said != std::string::npos, crowded);
    if (said != std::string::npos) {
      EXPECT_EQ(diag.find("Output times fall closer together than the time step", said + 1), std::string::npos);
    }
  }
}

// Every file of a folder (a copy of the run's output), name to bytes.
std::map<std::string, std::string> files_of(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) m[e.path().filename().string()] = test::read_file(e.path().string());
  return m;
}

// A run of 2 h at steps of 5 minutes with levels every 0.25 h, super files,
// plot files (a history zone every hour) and a save point, writing a hot
// start at 1 h, continued in its own folder from that hot start (by either
// card): each file holds every time once, in order, and every record
// equals the uninterrupted run's.
TEST(OutputTimes, ARunContinuedInItsOwnFolderWritesEachTimeOnce) {
  const std::string point =
      "SAVE_POINT East 0 1190.0 40.0 HYDRO\nHYDRO_OUTPUT_INTERVAL 900 sec\nGLOBAL_TECPLOT_FILES ON\n";
  for (const char* card : {"INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n", "INITIAL_STARTUP_FILE Hot_Start.h5\n"}) {
    SCOPED_TRACE(card);
    const std::string dir = test::make_temp_dir("out_times_cont");
    write_channel(dir, 300.0, 2.0, point + "HOT_START_TIME 1.0 hrs\n");
    auto r = test::run_case(dir, "c", 1);
    ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
    const auto whole = files_of(dir);
    write_channel(dir, 300.0, 2.0, point + card);
    r = test::run_case(dir, "c", 1);
    ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
    // The XMDF records: each time once, in order, each the uninterrupted
    // run's (its files kept aside under other names).
    for (const auto& [file, group] : {std::pair{"c_wse.h5", "Simulation/Water_Elevation"},
                                      std::pair{"c_vel.h5", "Simulation/Current_Velocity"}}) {
      test::write_file(dir + "/whole_" + file, whole.at(file));
      const test::Solution a = test::read_solution(dir + "/" + file, group);
      const test::Solution b = test::read_solution(dir + "/whole_" + file, group);
      EXPECT_EQ(a.times, every(0.25, 2.0)) << group;
      EXPECT_EQ(a.times, b.times) << group;
      EXPECT_TRUE(a.values == b.values) << group;
    }
    // The text outputs as the uninterrupted run left them (the super files'
    // steps and the save points' rows; a save-point header's creation date
    // is the first run's).
    for (const char* name : {"c_eta.dat", "c_vel.dat", "c_eta.sp", "c_uv.sp", "c_sol.sup", "c_tecplot.his"}) {
      ASSERT_TRUE(whole.count(name)) << name;
      EXPECT_TRUE(test::read_file(dir + "/" + name) == whole.at(name)) << name << " differs from the uninterrupted run's";
    }
    std::vector<double> times;
    for (const auto& [t, v] : super_steps(dir + "/c_eta.dat")) times.push_back(t);
    EXPECT_EQ(times, every(0.25, 2.0));
  }
}

// One case with a save point and super files, run from its folder, from
// the folder above it and from another folder: the save-point list and the
// super file name their files from their own folder, which holds them.
TEST(OutputTimes, TheSavePointListAndTheSuperFileNameTheirFilesFromTheirOwnFolder) {
  const std::string root = test::make_temp_dir("out_times_spx");
  const std::string cas = root + "/w3/case";
  std::filesystem::create_directories(cas);
  std::filesystem::create_directories(root + "/other");
  write_channel(cas, 900.0, 0.5, "SAVE_POINT East 0 1190.0 40.0 HYDRO\n");
  // The channel's cards have the super files on.
  const struct {
    std::string from, control;
  } starts[] = {{cas, "c.vxcards"}, {root + "/w3", "case/c.vxcards"}, {root + "/other", "../w3/case/c.vxcards"}};
  for (const auto& s : starts) {
    SCOPED_TRACE(s.from);
    const auto r = test::run_command("OMP_WAIT_POLICY=passive " + std::string(VRX2D_EXE) + " " + s.control + " < /dev/null",
                                     s.from);
    ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
    const auto spx = test::lines_of(test::read_file(cas + "/c.spx"));
    ASSERT_EQ(spx.size(), 6u);
    EXPECT_EQ(spx[2], "c_eta.sp");
    EXPECT_EQ(spx[5], "c_totdep.sp");
    for (std::size_t k = 2; k < spx.size(); ++k) EXPECT_TRUE(std::filesystem::exists(cas + "/" + spx[k])) << spx[k];
    const auto sup = test::lines_of(test::read_file(cas + "/c_sol.sup"));
    ASSERT_EQ(sup.size(), 4u);
    EXPECT_EQ(sup[1], "SCAT2D\t\"c.xy\"");
    EXPECT_EQ(sup[2], "DATA    \"c_eta.dat\"");
    EXPECT_EQ(sup[3], "DATA    \"c_vel.dat\"");
    for (std::size_t k = 1; k < sup.size(); ++k) {
      const std::size_t a = sup[k].find('"');
      EXPECT_TRUE(std::filesystem::exists(cas + "/" + sup[k].substr(a + 1, sup[k].size() - a - 2))) << sup[k];
    }
  }
}

// A value of the stored flow state set to NaN in the hot start of a run
// with save points and super files: the continued run stops naming the
// damage, and every file of the folder is left byte for byte.
TEST(OutputTimes, ADamagedHotStartLeavesEveryFileAsItWas) {
  const std::string point = "SAVE_POINT East 0 1190.0 40.0 HYDRO\nHYDRO_OUTPUT_INTERVAL 900 sec\n";
  const std::string dir = test::make_temp_dir("out_times_nan");
  write_channel(dir, 900.0, 1.0, point + "HOT_START_TIME 1.0 hrs\n");
  auto r = test::run_case(dir, "c", 1);
  ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
  {
    const hid_t f = H5Fopen((dir + "/Hot_Start.h5").c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    const hid_t d = H5Dopen2(f, "Restart/Flow/RESID_P", H5P_DEFAULT);
    ASSERT_GE(d, 0);
    const hid_t sp = H5Dget_space(d);
    std::vector<float> v(static_cast<std::size_t>(H5Sget_simple_extent_npoints(sp)));
    ASSERT_FALSE(v.empty());
    H5Dread(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
    v[v.size() / 2] = std::nanf("");
    H5Dwrite(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
    H5Sclose(sp);
    H5Dclose(d);
    H5Fclose(f);
  }
  write_channel(dir, 900.0, 2.0, point + "INITIAL_STARTUP_FILE Hot_Start.h5\n");
  auto before = files_of(dir);
  r = test::run_case(dir, "c", 1);
  EXPECT_EQ(r.exit_code, 1) << test::tail(r.out);
  EXPECT_NE(r.out.find("The hot-start file's stored state is damaged"), std::string::npos) << test::tail(r.out);
  EXPECT_NE(r.out.find("Restart/Flow/RESID_P"), std::string::npos) << test::tail(r.out);
  auto after = files_of(dir);
  // The run's report goes on in the diagnostic file.
  before.erase("VRX_DIAG.txt");
  after.erase("VRX_DIAG.txt");
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
  }
}

#endif

}  // namespace
}  // namespace output_times_test
}  // namespace vrx
