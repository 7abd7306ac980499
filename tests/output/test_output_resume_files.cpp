// A continued run finds where each of its outputs stands from that output
// itself: a removed file is a file with no records (begun anew from the
// continued run's start, every other file going on without a time twice),
// and a run stopped after its last hot start, written at its end, has its
// records' closing lines completed.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

const std::string kResumeOutput =
    "VRX_VERSION 5.0\nNUM_THREADS 1\nTIME_LIST_1 1 0 100 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
    "SAVE_POINT East 7 650.0 50.0 HYDRO\nHYDRO_OUTPUT_INTERVAL 0.25\n"
    "ELEV_OBS_CELLS_BEGIN\n  5\n  17\nELEV_OBS_CELLS_END\nTIME_SERIES_INCREMENT 900\n";

std::string resume_tail(const std::string& s) { return s.substr(s.size() > 4000 ? s.size() - 4000 : 0); }

std::vector<double> times_of(const std::string& file, const std::string& group) {
  std::vector<double> t;
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (f < 0) return t;
  const hid_t d = H5Dopen2(f, (group + "/Times").c_str(), H5P_DEFAULT);
  if (d >= 0) {
    const hid_t s = H5Dget_space(d);
    t.resize(static_cast<std::size_t>(H5Sget_simple_extent_npoints(s)));
    H5Dread(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, t.data());
    H5Sclose(s);
    H5Dclose(d);
  }
  H5Fclose(f);
  return t;
}

// The solution file removed before the continuation at 0.5 h: the velocity
// file goes on without the 0.5 h record twice, and the solution file is
// begun anew with the continued run's times from its start.
TEST(ResumedOutputs, ARemovedSolutionFileIsAFileWithNoRecords) {
  const std::string whole = test::tidal_flat_run("resume_removed_whole", kResumeOutput + "DURATION_RUN 1 hrs\n");
  ASSERT_EQ(test::run_flat(whole).exit_code, 0);
  const std::string dir =
      test::tidal_flat_run("resume_removed", kResumeOutput + "DURATION_RUN 0.5 hrs\nHOT_START_TIME 0.5 hrs\n");
  ASSERT_EQ(test::run_flat(dir).exit_code, 0);
  std::filesystem::remove(dir + "/flat_wse.h5");
  test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() + kResumeOutput +
                                              "DURATION_RUN 1 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"
                                              "END_PARAMETERS\n");
  const auto r = test::run_flat(dir);
  ASSERT_EQ(r.exit_code, 0) << resume_tail(r.out);
  const std::string vel = "Simulation/Current_Velocity", wse = "Simulation/Water_Elevation";
  EXPECT_EQ(times_of(dir + "/flat_vel.h5", vel), times_of(whole + "/flat_vel.h5", vel));
  EXPECT_EQ(times_of(dir + "/flat_wse.h5", wse), (std::vector<double>{0.5, 0.75, 1.0}));
  for (const char* f : {"flat_eta.sp", "flat_eta.txt", "flat_uv.sp"})
    EXPECT_EQ(test::read_file(dir + "/" + f).substr(200), test::read_file(whole + "/" + f).substr(200)) << f;
}

// A run whose last hot start is its end, stopped after writing it and
// before closing its save-point files (their end lines taken off here, as
// such a stop leaves them): continued from that hot start it takes no
// step, completes the files and ends; every record is the whole run's.
TEST(ResumedOutputs, AStopAfterTheLastHotStartAtTheEndIsCompleted) {
  const std::string dir = test::tidal_flat_run(
      "resume_at_end", kResumeOutput + "DURATION_RUN 0.5 hrs\nAUTO_HOT_START_INTERVAL 0.25\n");
  ASSERT_EQ(test::run_flat(dir).exit_code, 0);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with("flat_") &&
        (e.path().extension() == ".sp" || e.path().extension() == ".txt"))
      names.push_back(e.path().filename().string());
  std::vector<std::string> whole;
  for (const std::string& n : names) whole.push_back(test::read_file(dir + "/" + n));
  for (const char* sp : {"flat_eta.sp", "flat_uv.sp"}) {
    std::string text = test::read_file(dir + "/" + std::string(sp));
    const std::size_t end = text.rfind("_TS_END");
    ASSERT_NE(end, std::string::npos) << sp;
    text.erase(text.rfind('\n', end) + 1);
    test::write_file(dir + "/" + std::string(sp), text);
  }
  test::write_file(dir + "/flat.vxcards", test::tidal_flat_cards() + kResumeOutput +
                                              "DURATION_RUN 0.5 hrs\nAUTO_HOT_START_INTERVAL 0.25\n"
                                              "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\nEND_PARAMETERS\n");
  const auto r = test::run_flat(dir);
  ASSERT_EQ(r.exit_code, 0) << resume_tail(r.out);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string now = test::read_file(dir + "/" + names[k]);
    if (names[k].ends_with(".sp")) {
      // The header's creation date aside.
      EXPECT_EQ(now.substr(now.find("SCALAR_TS_BEGIN") == std::string::npos ? now.find("VECTOR_TS_BEGIN")
                                                                               : now.find("SCALAR_TS_BEGIN")),
                whole[k].substr(whole[k].find("_TS_BEGIN") - 6))
          << names[k];
    } else if (names[k].ends_with(".txt")) {
      EXPECT_EQ(now, whole[k]) << names[k];
    }
  }
  for (const char* h5 : {"flat_wse.h5", "flat_vel.h5"})
    EXPECT_EQ(times_of(dir + "/" + h5, std::string("Simulation/") +
                                           (h5[5] == 'w' ? "Water_Elevation" : "Current_Velocity")),
              (std::vector<double>{0.0, 0.25, 0.5}))
        << h5;
}

}  // namespace
}  // namespace vrx
