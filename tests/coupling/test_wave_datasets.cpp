// Start-up from wave datasets: the first two records, their times in
// seconds whatever units the file keeps them in, the dissipation's sign and
// the breaking mask, and a dataset that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "coupling/coupling.h"
#include "coupling/steering.h"
#include "coupling/roller.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "readers/h5_fixture.h"
#include "support/test_support.h"

namespace vrx {
namespace {

class WaveDatasets : public testing::Test {
 protected:
  static constexpr int N = 12;  // 4 x 3 cells
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir = test::make_temp_dir("wavedsets");
    diag_file_data = DIAG_FILE{};
    STEERING_DEFAULTS();
    flow_settings = FLOW_SETTINGS{};
    flow_clock = FLOW_CLOCK{};
    flow = FLOW_STATE{};
    run_files = RUN_FILES{};
    run_files.flow_path = dir + "/";
    GRID_DEFAULTS();
    grid = GRID_ARRAYS{};
    grid_sizes = GRID_SIZES{};
    std::ostringstream s;
    s << "GRID_VERSION 1.0\nGRID_ANGLE 30 'deg'\nGRID_ORIGIN_X 0 'm'\nGRID_ORIGIN_Y 0 'm'\n"
      << "GRID_NUMBER_CELLS_X 4\nGRID_NUMBER_CELLS_Y 3\nGRID_RESOLUTION_X 10 m\n"
      << "GRID_RESOLUTION_Y 10 m\nGRID_DEPTHS_BEGIN\n";
    for (int k = 0; k < N; ++k) s << "3.0\n";
    s << "GRID_DEPTHS_END\n";
    grid_settings.grid_file = dir + "/g.cart";
    test::write_file(grid_settings.grid_file, s.str());
    grid_settings.MESH_TYPE = MESH_CARTESIAN;
    GRID_CART_READ();
    GEO_INIT();
    // Records at 0 and 1 hours.
    test::H5Fixture h5(dir + "/waves.h5");
    auto scalar = [&](const char* path, float a, float b) {
      h5.dataset(path, 1, {0.0, 1.0}, {std::vector<float>(N, a), std::vector<float>(N, b)}, {});
    };
    scalar("Datasets/Hs", 1.0f, 1.5f);
    scalar("Datasets/Tp", 8.0f, 9.0f);
    scalar("Datasets/Dir", 330.0f, 300.0f);
    scalar("Datasets/Diss", -0.002f, -0.004f);
    std::vector<float> s1, s2;
    for (int k = 0; k < N; ++k) {
      s1.insert(s1.end(), {0.1f, 0.2f});
      s2.insert(s2.end(), {0.3f, 0.4f});
    }
    h5.dataset("Datasets/Stress", 2, {0.0, 1.0}, {s1, s2}, {});
    STEERING_DATA& st = steering;
    st.run_mode = 4;
    st.wave_present = true;
    st.dset_height_file = st.dset_period_file = st.dset_direction_file = st.dset_diss_file =
        st.dset_rstress_file = "waves.h5";
    st.dset_height = "Datasets/Hs";
    st.dset_period = "Datasets/Tp";
    st.dset_direction = "Datasets/Dir";
    st.dset_diss = "Datasets/Diss";
    st.dset_rstress = "Datasets/Stress";
    st.smooth_breaking = st.smooth_diss = st.smooth_stress = st.smooth_period = 0;
  }
  void TearDown() override {
    grid = GRID_ARRAYS{};
    grid_sizes = GRID_SIZES{};
    wave_forcing = WAVE_FORCING{};
    flow = FLOW_STATE{};
  }
  std::string dir;
};

TEST_F(WaveDatasets, FirstTwoRecordsInSeconds) {
  testing::internal::CaptureStdout();
  STEERING_INIT();
  testing::internal::GetCapturedStdout();
  const STEERING_DATA& st = steering;
  const WAVE_FORCING& w = wave_forcing;
  EXPECT_EQ(st.steering_counter, 2);
  EXPECT_EQ(st.last_steer_time, 0.0f);
  EXPECT_EQ(st.next_steer_time, 3600.0f);
  const float rho = flow_settings.WATER_DENSITY;
  const float a1 = (330.0f - grid_settings.GRID_ROTATION) * 0.017453292f;
  const float a2 = (300.0f - grid_settings.GRID_ROTATION) * 0.017453292f;
  for (int c = 1; c <= grid_sizes.NCELLS; ++c) {
    EXPECT_EQ(w.Whgt_last(c), 1.0f);
    EXPECT_EQ(w.Whgt_next(c), 1.5f);
    EXPECT_EQ(w.Wper_last(c), 8.0f);
    EXPECT_EQ(w.Wper_next(c), 9.0f);
    EXPECT_FLOAT_EQ(w.wdiss_last(c), 0.002f * rho);
    EXPECT_FLOAT_EQ(w.wdiss_next(c), 0.004f * rho);
    EXPECT_EQ(w.wbrk_last(c), 1.0f);
    EXPECT_NEAR(w.wunitx_last(c), std::cos(a1), 1e-6f);
    EXPECT_NEAR(w.wunity_last(c), std::sin(a1), 1e-6f);
    EXPECT_NEAR(w.wunitx_next(c), std::cos(a2), 1e-6f);
    EXPECT_FLOAT_EQ(w.wavestrx_last(c), 0.1f);
    EXPECT_FLOAT_EQ(w.wavestry_next(c), 0.4f);
    // No ramp: the flow reads the first record.
    EXPECT_EQ(w.Whgt(c), 1.0f);
    EXPECT_FLOAT_EQ(w.wdiss(c), 0.002f * rho);
  }
}

// Past the last record its waves hold to the end of the run: one warning,
// no second conversion of the dissipation, no more reads.
TEST_F(WaveDatasets, LastRecordHoldsAfterOneWarning) {
  testing::internal::CaptureStdout();
  STEERING_INIT();
  FLOW_CLOCK& c = flow_clock;
  const float rho = flow_settings.WATER_DENSITY;
  auto at = [&](double t) {
    c.TIME_SEC8 = t;
    c.TIME_SEC = static_cast<float>(t);
    c.RAMP_FACTOR = 1.0f;
    WAVE_EVAL();
  };
  at(1800.0);
  const WAVE_FORCING& w = wave_forcing;
  EXPECT_FLOAT_EQ(w.Whgt(1), 1.25f);
  EXPECT_FLOAT_EQ(w.Wper(1), 8.5f);
  for (double t : {3600.0, 3660.0, 7200.0, 36000.0}) {
    at(t);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      EXPECT_EQ(w.Whgt(i), 1.5f) << t;
      EXPECT_EQ(w.Wper(i), 9.0f) << t;
      EXPECT_FLOAT_EQ(w.wdiss(i), 0.004f * rho) << t;
      EXPECT_FLOAT_EQ(w.wavestry(i), 0.4f) << t;
    }
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(steering.steering_counter, 3);
  std::size_t n = 0;
  for (std::size_t p = out.find("WARNING"); p != std::string::npos; p = out.find("WARNING", p + 1)) ++n;
  EXPECT_EQ(n, 1u) << out;
  EXPECT_NE(out.find("WARNING: The wave datasets end at record 2: its waves hold to the end "
                     "of the run."),
            std::string::npos)
      << out;
}

// Without a height dataset the first dataset given keeps the records'
// clock (the stress acts where the dissipation marks breaking); a dataset of
// one record holds it for the whole run, said once.
TEST_F(WaveDatasets, StressAndDissipationKeepTheClockAndOneRecordHolds) {
  STEERING_DATA& st = steering;
  st.dset_height = st.dset_period = st.dset_direction = "";
  FLOW_CLOCK& c = flow_clock;
  auto at = [&](double t) {
    c.TIME_SEC8 = t;
    c.TIME_SEC = static_cast<float>(t);
    c.RAMP_FACTOR = 1.0f;
    WAVE_EVAL();
  };
  testing::internal::CaptureStdout();
  STEERING_INIT();
  at(1800.0);
  const float next = st.next_steer_time, fx = wave_forcing.wavestrx(1), fy = wave_forcing.wavestry(1);
  {
    test::H5Fixture h5(dir + "/one.h5");
    h5.dataset("Datasets/Hs", 1, {0.0}, {std::vector<float>(N, 0.7f)}, {});
  }
  wave_forcing = WAVE_FORCING{};
  STEERING_DEFAULTS();
  st.run_mode = 4;
  st.wave_present = true;
  st.dset_height_file = "one.h5";
  st.dset_height = "Datasets/Hs";
  c = FLOW_CLOCK{};
  STEERING_INIT();
  at(600.0);
  const float h1 = wave_forcing.Whgt(1);
  at(7200.0);
  const float h2 = wave_forcing.Whgt(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(next, 3600.0f);
  EXPECT_FLOAT_EQ(fx, 0.2f);
  EXPECT_FLOAT_EQ(fy, 0.3f);
  EXPECT_FLOAT_EQ(h1, 0.7f);
  EXPECT_FLOAT_EQ(h2, 0.7f);
  EXPECT_EQ(out.find("WARNING"), out.rfind("WARNING")) << out;
  EXPECT_NE(out.find("WARNING: The wave datasets hold one record: its waves hold for the whole run."),
            std::string::npos)
      << out;
}

// The roller lives on an inline wave model's grid: with wave datasets it and
// its mass flux are switched off, with a warning.
TEST_F(WaveDatasets, RollerNeedsInlineWaves) {
  roller_data = ROLLER_DATA{};
  roller_data.roller_on = true;
  flow_settings.ROLLER_MASS_FLUX = true;
  testing::internal::CaptureStdout();
  STEERING_INIT();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Roller model needs inline wave runs - roller turned off"),
            std::string::npos)
      << out;
  EXPECT_FALSE(roller_data.roller_on);
  EXPECT_FALSE(flow_settings.ROLLER_MASS_FLUX);
  EXPECT_EQ(coupling_wave_fields().Er, nullptr);
}

TEST_F(WaveDatasets, UnreadableDatasetStopsNamingFileAndPath) {
  steering.dset_period = "Datasets/Tpp";
  EXPECT_FATAL(STEERING_INIT(),
               "Could not read the wave dataset\n  File: .*waves.h5\n  Path: Datasets/Tpp");
}

// A dataset is read from the file its card names when that file holds its
// path, else from the flow grid's XMDF file (files prepared for the grid's
// file name any file on the card); the summary says which file each came
// from, and a path that neither holds stops naming both.
TEST_F(WaveDatasets, DatasetFromTheNamedFileElseTheGridFile) {
  const std::string grid_h5 = dir + "/grid.h5";
  {
    test::H5Fixture h5(grid_h5);
    h5.dataset("Datasets/Hs", 1, {0.0, 1.0}, {std::vector<float>(N, 2.0f), std::vector<float>(N, 2.5f)}, {});
    h5.dataset("Datasets/Tp", 1, {0.0, 1.0}, {std::vector<float>(N, 8.0f), std::vector<float>(N, 9.0f)}, {});
    h5.dataset("Grid/Hs_only_here", 1, {0.0, 1.0}, {std::vector<float>(N, 3.0f), std::vector<float>(N, 3.5f)}, {});
  }
  const std::string waves = dir + "/waves.h5";
  struct Case {
    const char* file;  // on the card
    const char* path;
    std::string source;
    float first;  // the height of the first record
  } cases[] = {
      {"waves.h5", "Datasets/Hs", waves, 1.0f},           // both hold it: the named file
      {"missing.h5", "Datasets/Hs", grid_h5, 2.0f},       // no such file: the grid's
      {"waves.h5", "Grid/Hs_only_here", grid_h5, 3.0f},   // the named file lacks the path
      {"g.cart", "Datasets/Hs", grid_h5, 2.0f},           // the card names a text file
  };
  for (const Case& c : cases) {
    STEERING_DATA& st = steering;
    grid_settings.grid_file = grid_h5;
    st.dset_height_file = c.file;
    st.dset_height = c.path;
    st.steering_counter = 0;
    EXPECT_EQ(WAVE_DATASET_SOURCE(c.file, c.path), c.source) << c.file << " " << c.path;
    testing::internal::CaptureStdout();
    STEERING_INIT();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(wave_forcing.Whgt_last(1), c.first) << c.file << " " << c.path;
    EXPECT_FLOAT_EQ(wave_forcing.Whgt_next(1), c.first + 0.5f) << c.file << " " << c.path;
  }
  steering.dset_height_file = "waves.h5";
  steering.dset_height = "Datasets/Nowhere";
  steering.steering_counter = 0;
  EXPECT_FATAL(STEERING_INIT(), "Could not read the wave dataset\n  File: .*waves.h5\n  Path: Datasets/Nowhere\n"
                                "  Time step: 1\n  The flow grid's file does not hold it either: .*grid.h5");
}

// A dataset card must name its file and the dataset's path in it: without
// them the run would go on with no waves.
TEST_F(WaveDatasets, DatasetCardWithoutFileOrPathStopsNamingTheLine) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"WAVE_HEIGHT_DATASET\n", "Missing Card Value: the XMDF file and dataset path"},
      {"WAVE_HEIGHT_DATASET waves.h5\n", "Missing Card Value: the dataset path in file waves.h5"},
      {"WAVE_RSTRESS_DATASET   \n", "Missing Card Value: the XMDF file and dataset path"},
  };
  for (const Case& c : cases) {
    control_set_text(std::string("! waves\n") + c.text, "cards.vxcards");
    control.cur = 1;
    const std::string name = card_name_of(control.lines[1]);
    EXPECT_FATAL(STEERING_CARDS(name), std::string("Invalid Card Specification:.*") + c.expected +
                                           ".*\n *Control file: cards.vxcards, line 2")
        << c.text;
  }
}

// A record holding a value that is not a finite number stops the run naming
// the file, the dataset, the record and the cell.
TEST_F(WaveDatasets, NonFiniteValueStopsNamingFilePathRecordAndCell) {
  struct Case {
    const char* path;
    int record;  // 1 or 2
    float bad;
    bool vector;
    const char* expected;
  };
  const Case cases[] = {
      {"Datasets/BadHs", 1, NAN, false, "Path: Datasets/BadHs\n  Time step: 1\n  Cell: 6,"},
      {"Datasets/BadTp", 2, INFINITY, false, "Path: Datasets/BadTp\n  Time step: 2\n  Cell: 6,"},
      {"Datasets/BadStress", 1, NAN, true, "Path: Datasets/BadStress\n  Time step: 1\n  Cell: 6,"},
  };
  for (const Case& c : cases) {
    SetUp();
    {
      test::H5Fixture h5(dir + "/bad.h5");
      const int comps = c.vector ? 2 : 1;
      std::vector<float> good(static_cast<std::size_t>(N * comps), 5.0f), bad = good;
      bad[static_cast<std::size_t>(5 * comps + comps - 1)] = c.bad;  // cell 6
      h5.dataset(c.path, comps, {0.0, 1.0}, c.record == 1 ? std::vector{bad, good} : std::vector{good, bad},
                 {});
    }
    STEERING_DATA& st = steering;
    std::string& file = c.vector ? st.dset_rstress_file : c.record == 1 ? st.dset_height_file : st.dset_period_file;
    std::string& path = c.vector ? st.dset_rstress : c.record == 1 ? st.dset_height : st.dset_period;
    file = "bad.h5";
    path = c.path;
    EXPECT_FATAL(STEERING_INIT(), std::string("not a finite number\n  File: .*bad.h5\n  ") + c.expected)
        << c.path;
  }
}

}  // namespace
}  // namespace vrx
