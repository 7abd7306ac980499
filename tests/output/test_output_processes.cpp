// The outputs of the processes above the flow: a basin run with sediment of
// three size classes, salinity, constant waves and a wind curve whose
// observation-cell files and save-point series hold, at every output time,
// the values of the same cells in its XMDF files; the morphology group of a
// run whose bed follows a bathymetry-update dataset; and the sediment and
// wave statistics of a steady field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_files.h"
#include "flow/flow.h"
#include "flow/flow_test_util.h"
#include "grid/grid_data.h"
#include "output/hotstart.h"
#include "output/output.h"
#include "output/stats.h"
#include "readers/h5_fixture.h"
#include "support/case_files.h"

namespace vrx {
namespace output_processes_test {
namespace {

constexpr int kNx = 10, kNy = 3;  // cells of 20 m; full id = iy * 10 + ix + 1

// The numbers of a text file's lines that do not start with a comment or a
// key: one vector per line.
std::vector<std::vector<double>> number_rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  for (const std::string& l : test::lines_of(text)) {
    std::istringstream s(l);
    std::vector<double> v;
    for (double x; s >> x;) v.push_back(x);
    if (!v.empty() && s.eof()) rows.push_back(v);
  }
  return rows;
}

// The rows of a save-point series file: between its BEGIN and END markers.
std::vector<std::vector<double>> series_rows(const std::string& text) {
  const auto b = text.find("_TS_BEGIN");
  const auto e = text.find("_TS_END");
  if (b == std::string::npos || e == std::string::npos) return {};
  const auto start = text.find('\n', b) + 1;
  return number_rows(text.substr(start, text.rfind('\n', e) - start + 1));
}

bool close(double a, double b) { return std::fabs(a - b) <= 2.0e-4 * std::max(std::fabs(b), 1.0e-6) + 1.0e-9; }

// The basin: a closed 200 m x 60 m box whose bed rises from 4 m below datum
// in the west to 1 m in the east, sand of 0.1, 0.3 and 1.0 mm in layers of
// 0.1, 0.2 and 0.3 m, 30 ppt of salt, waves of 0.8 m and 6 s from the west and a wind
// of 12 m/s from the south.
const char* kBasinCards =
    "VRX_VERSION 5.0\nGRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.5 hrs\nDURATION_RAMP 0.1 hrs\n"
    "STARTING_DATE_TIME 2020-01-02 06:00:00\nMANNINGS_N_CONSTANT 0.025\nNUM_THREADS 1\n"
    "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nBED_LAYERS_MAX_NUMBER 3\n"
    "BED_LAYERS_THICKNESS 3 0.1 0.2 0.3\n"
    "BED_LAYER_BEGIN\n  LAYER_ID 1\n  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\n"
    "CALC_SALINITY ON\nSALINITY_IC 30\n"
    "CONSTANT_WAVE_HEIGHT 0.8 m\nCONSTANT_WAVE_PERIOD 6\nCONSTANT_WAVE_DIRECTION 0\n"
    "WIND_SPEED_CURVE wind_speed.xys\nWIND_DIRECTION_CURVE wind_dir.xys\n"
    "TIME_LIST_1 1 0 0.5 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nSED_OUT_TIMES_LIST 1\n"
    "MORPH_OUT_TIMES_LIST 1\nSALT_OUT_TIMES_LIST 1\nWAVE_OUT_TIMES_LIST 1\nBEDCOMP_OUT_TIMES_LIST 1\n"
    "FRAC_SUSP_OUTPUT ON\nBED_FRAC_OUTPUT ON\nWAVE_DISS_OUTPUT ON\nTOTAL_DEPTH_OUTPUT ON\n"
    "GLOBAL_SUPER_FILES ON\nGLOBAL_TECPLOT_FILES ON\n"
    "TIME_SERIES_INCREMENT 900\nFLOW_RATE_INCREMENT 900\nQ_TRANS_RATE_INCREMENT 900\n"
    "BED_COMPOSITION_INCREMENT 900\n"
    "ELEV_OBS_CELLS_BEGIN\n  7\n  13\nELEV_OBS_CELLS_END\n"
    "FLOW_OBS_CELLS_BEGIN\n  7\n  13\nFLOW_OBS_CELLS_END\n"
    "Q_TRANS_OBS_CELLS_BEGIN\n  7\n  13\nQ_TRANS_OBS_CELLS_END\n"
    "BED_OBS_CELLS_BEGIN\n  7\n  13\nBED_OBS_CELLS_END\n"
    "HYDRO_OUTPUT_INTERVAL 0.25\nSEDIMENT_OUTPUT_INTERVAL 15 minutes\nSALINITY_OUTPUT_INTERVAL 0.25\n"
    "WAVE_OUTPUT_INTERVAL 0.25\nMORPH_OUTPUT_INTERVAL 0.25\n"
    // Cell 7 (130, 10) in every group; cell 13 (50, 30) in two; a third
    // point names no group.
    "SAVE_POINT_BEGIN\n  NAME East\n  CELL 7\n  COORDINATES 130.0 10.0\n"
    "  GROUPS \"HYDRO SED SALT WAVE MORPH\"\nSAVE_POINT_END\n"
    "SAVE_POINT West 13 50.0 30.0 SED WAVE\n"
    "SAVE_POINT_BEGIN\n  NAME Nowhere\n  COORDINATES 10.0 10.0\nSAVE_POINT_END\n";

class OutputProcesses : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = test::make_temp_dir("out_processes");
    test::write_file(dir_ + "/basin.cart",
                     test::cart_text(kNx, kNy, 20.0, [](int ix, int) { return 4.0 - 3.0 * (ix + 0.5) / kNx; }));
    test::write_file(dir_ + "/wind_speed.xys", "XYS 1 2 speed\n0 12.0\n100 12.0\n");
    test::write_file(dir_ + "/wind_dir.xys", "XYS 1 2 dir\n0 180.0\n100 180.0\n");
    test::write_file(dir_ + "/basin.vxcards", std::string(kBasinCards) + "END_PARAMETERS\n");
    run_ = new test::RunResult(test::run_case(dir_, "basin", 1));
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(run_->exit_code, 0) << run_->out; }
  static std::string file(const std::string& name) { return test::read_file(dir_ + "/" + name); }
  static test::Solution xmdf(const std::string& group, const std::string& name) {
    return test::read_solution(dir_ + "/basin_" + group + ".h5", "Simulation/" + name);
  }
  static std::string dir_;
  static test::RunResult* run_;
};
std::string OutputProcesses::dir_;
test::RunResult* OutputProcesses::run_ = nullptr;

// Every file of the four kinds, each with its header; the rows at 0, 0.25 and
// 0.5 h of each quantity hold the values of the cells in the XMDF files (the
// bed kind one row per size class).
TEST_F(OutputProcesses, ObservationCellsOfAllFourKinds) {
  const std::vector<double> times = {0.0, 0.25, 0.5};
  const test::Solution eta = xmdf("wse", "Water_Elevation"), vel = xmdf("vel", "Current_Velocity");
  const test::Solution h = xmdf("wse", "Total_Water_Depth");
  const test::Solution ct = xmdf("sed", "Concentration"), rs = xmdf("sed", "Fraction_Suspended");
  const test::Solution q = xmdf("sed", "Total_Sediment_Transport"), sal = xmdf("salt", "Salinity");
  ASSERT_EQ(eta.times, times);
  ASSERT_EQ(ct.times, times);
  ASSERT_EQ(sal.times, times);
  struct File {
    const char* var;
    std::function<double(std::size_t t, int cell)> value;  // empty: header only
    int rows_per_time = 1;
  };
  const std::vector<File> files = {
      {"u", [&](std::size_t t, int c) { return vel.at(t, c, 0); }},
      {"v", [&](std::size_t t, int c) { return vel.at(t, c, 1); }},
      {"eta", [&](std::size_t t, int c) { return eta.at(t, c); }},
      {"velpro", nullptr},
      {"Qx", [&](std::size_t t, int c) { return double(vel.at(t, c, 0)) * h.at(t, c); }},
      {"Qy", [&](std::size_t t, int c) { return double(vel.at(t, c, 1)) * h.at(t, c); }},
      {"Csus", [&](std::size_t t, int c) { return double(ct.at(t, c)) * rs.at(t, c); }},
      {"qtx", [&](std::size_t t, int c) { return q.at(t, c, 0); }},
      {"qty", [&](std::size_t t, int c) { return q.at(t, c, 1); }},
      {"sal", [&](std::size_t t, int c) { return sal.at(t, c); }},
      {"Csuspro", nullptr},
  };
  const int cells[2] = {7, 13};
  for (const File& f : files) {
    SCOPED_TRACE(f.var);
    const std::string text = file(std::string("basin_") + f.var + ".txt");
    ASSERT_EQ(test::lines_of(text).at(0), "% time(hrs)         7        13");
    const auto rows = number_rows(text);
    if (!f.value) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), times.size());
    for (std::size_t t = 0; t < times.size(); ++t) {
      ASSERT_EQ(rows[t].size(), 3u);
      EXPECT_EQ(rows[t][0], times[t]);
      for (int j = 0; j < 2; ++j) {
        const double want = f.value(t, cells[j]);
        EXPECT_TRUE(close(rows[t][1 + j], want))
            << "time " << times[t] << ", cell " << cells[j] << ": " << rows[t][1 + j] << " against " << want;
      }
    }
  }
  // The sediment moves: the transport at the cells is not zero.
  EXPECT_NE(q.at(2, 7, 1), 0.0f);
  // The bed kind: three rows per time, class by class, the mixing layer's
  // fractions of the bed-composition file.
  const auto bed = number_rows(file("basin_bed.txt"));
  ASSERT_EQ(bed.size(), 9u);
  for (std::size_t t = 0; t < times.size(); ++t)
    for (int k = 1; k <= 3; ++k) {
      const auto& row = bed[t * 3 + std::size_t(k - 1)];
      EXPECT_EQ(row[0], times[t]);
      const test::Solution frac = xmdf("bedcomp", "Fraction_0" + std::to_string(k) + " (1)");
      ASSERT_EQ(frac.times, times);
      for (int j = 0; j < 2; ++j) EXPECT_TRUE(close(row[1 + j], frac.at(t, cells[j]))) << row[1 + j];
    }
}

// The five groups write their series at every output time with the values
// of the XMDF files (vectors on the world's axes, here the grid's); the list
// file names each series; the point of no group is warned of.
TEST_F(OutputProcesses, SavePointsInAllFiveGroups) {
  const std::vector<double> times = {0.0, 0.25, 0.5};
  const test::Solution eta = xmdf("wse", "Water_Elevation"), ct = xmdf("sed", "Concentration");
  const test::Solution rs = xmdf("sed", "Fraction_Suspended"), q = xmdf("sed", "Total_Sediment_Transport");
  const test::Solution sal = xmdf("salt", "Salinity"), hs = xmdf("wave", "Wave_Height");
  const test::Solution tp = xmdf("wave", "Wave_Period"), hv = xmdf("wave", "Wave_Height_Vec");
  const test::Solution diss = xmdf("wave", "Wave_Dissipation"), dep = xmdf("morph", "Depth");
  const test::Solution dzb = xmdf("morph", "Morphology_Change");
  ASSERT_EQ(dzb.times, times);
  using Value = std::function<std::vector<double>(std::size_t t, int cell)>;
  auto one = [](const test::Solution& s) -> Value {
    return [&s](std::size_t t, int c) { return std::vector<double>{s.at(t, c)}; };
  };
  auto two = [](const test::Solution& s) -> Value {
    return [&s](std::size_t t, int c) { return std::vector<double>{s.at(t, c, 0), s.at(t, c, 1)}; };
  };
  struct Series {
    const char* suffix;
    std::vector<int> cells;
    Value value;  // empty: values checked for being numbers only
  };
  const std::vector<Series> series = {
      {"eta", {7}, one(eta)},
      {"susp_conc", {7, 13}, [&](std::size_t t, int c) { return std::vector<double>{double(ct.at(t, c)) * rs.at(t, c)}; }},
      {"trans", {7, 13}, two(q)},
      {"susp_epsv", {7, 13}, nullptr},
      {"susp_beta", {7, 13}, nullptr},
      {"salt", {7}, one(sal)},
      {"height", {7, 13}, one(hs)},
      {"period", {7, 13}, one(tp)},
      {"hgt-vec", {7, 13}, two(hv)},
      {"diss", {7, 13}, one(diss)},
      {"depth", {7}, one(dep)},
      {"morph", {7}, one(dzb)},
  };
  for (const Series& s : series) {
    SCOPED_TRACE(s.suffix);
    const std::string text = file(std::string("basin_") + s.suffix + ".sp");
    ASSERT_EQ(test::lines_of(text).at(0), std::string("SAVE_POINT_OUTPUT   ") + s.suffix);
    const auto rows = series_rows(text);
    ASSERT_EQ(rows.size(), times.size());
    for (std::size_t t = 0; t < times.size(); ++t) {
      EXPECT_NEAR(rows[t][0], times[t], 1e-6);
      std::vector<double> want;
      for (int c : s.cells) {
        if (!s.value) continue;
        for (double v : s.value(t, c)) want.push_back(v);
      }
      if (!s.value) {
        ASSERT_EQ(rows[t].size(), 1 + s.cells.size());
        for (std::size_t j = 1; j < rows[t].size(); ++j) EXPECT_TRUE(std::isfinite(rows[t][j]));
        continue;
      }
      ASSERT_EQ(rows[t].size(), 1 + want.size());
      // A vector is turned to the world's axes by the grid's angle (here 0
      // or 360 degrees, within 4-byte precision): each component to within
      // the precision of the vector's larger one.
      const std::size_t width = want.size() / s.cells.size();
      for (std::size_t j = 0; j < want.size(); ++j) {
        const std::size_t p = j - j % width;
        double scale = 0.0;
        for (std::size_t k = p; k < p + width; ++k) scale = std::max(scale, std::fabs(want[k]));
        EXPECT_NEAR(rows[t][1 + j], want[j], 2.0e-4 * scale + 1.0e-9)
            << "time " << times[t] << ", value " << j + 1;
      }
    }
  }
  // The bed has moved at cell 7 by the end.
  EXPECT_NE(dzb.at(2, 7), 0.0f);
  const auto spx = test::lines_of(file("basin.spx"));
  ASSERT_EQ(spx.size(), 2u + 4 + 4 + 1 + 4 + 2);
  EXPECT_EQ(spx[6], "basin_susp_conc.sp");
  EXPECT_EQ(spx[16], "basin_morph.sp");
  EXPECT_NE(run_->out.find("WARNING: Save point Nowhere names no group: it writes nothing\n"
                           "  Control file: basin.vxcards, block beginning at line "),
            std::string::npos)
      << run_->out;
}

// The summary names each solution file the run writes and the thickness of
// each bed layer; the super files hold the morphology change; the plot file
// carries the wind stress of the curve.
TEST_F(OutputProcesses, SummarySuperFilesAndPlotFile) {
  // A file line: the label in 31 characters, a blank, the file's name.
  auto file_line = [](std::string label, const std::string& name) {
    label.resize(31, ' ');
    return label + " " + name + "\n";
  };
  for (const std::string& line :
       {file_line("  Water Level File:", "basin_wse.h5"), file_line("  Current Velocity File:", "basin_vel.h5"),
        file_line("  Sediment File:", "basin_sed.h5"), file_line("  Salinity File:", "basin_salt.h5"),
        file_line("  Morphology Change File:", "basin_morph.h5"), file_line("  Wave File:", "basin_wave.h5"),
        file_line("  Bed Composition File:", "basin_bedcomp.h5"),
        std::string("  Transport increment:       ") + "  900.00 sec\n",
        std::string("  Bed increment:             ") + "  900.00 sec\n",
        // The bed's layers as the thickness list builds them.
        std::string("    Layer Thicknesses:          0.10  0.20  0.30  0.30  0.30 m\n")})
    EXPECT_NE(run_->out.find(line), std::string::npos) << line << run_->out;
  // No group writes into the transport file.
  EXPECT_EQ(run_->out.find("Transport File:"), std::string::npos);
  const std::string dat = file("basin_dzb.dat");
  EXPECT_NE(dat.find("NAME \"Morphology_Change\"\n"), std::string::npos);
  EXPECT_NE(file("basin_sol.sup").find("DATA    \"basin_dzb.dat\""), std::string::npos);
  const auto lines = test::lines_of(dat);
  const test::Solution dzb = xmdf("morph", "Morphology_Change");
  // The last step's block: "TS 0 0.5000", one value per cell, "ENDDS".
  ASSERT_GE(lines.size(), std::size_t(kNx * kNy + 2));
  ASSERT_EQ(lines[lines.size() - kNx * kNy - 2], "TS 0       0.5000");
  for (int c = 1; c <= kNx * kNy; ++c)
    EXPECT_TRUE(close(std::stod(lines[lines.size() - kNx * kNy - 2 + c]), dzb.at(2, c))) << c;
  // The plot file: the stress of a 12 m/s wind, the same in every cell.
  const std::string plot = file("basin_tecplot.dat");
  ASSERT_NE(plot.find(",\"tauwindx\",\"tauwindy\"\n"), std::string::npos);
  const auto body = plot.substr(plot.find("i = "));
  std::istringstream s(body.substr(body.find('\n') + 1));
  std::vector<double> v;
  for (std::string w; s >> w;) v.push_back(std::stod(w));
  // 11 flow variables, sediment, salinity, the two wind stresses.
  ASSERT_EQ(v.size() % 15, 0u);
  const std::size_t nd = v.size() / 15;
  const double mag0 = std::hypot(v[13 * nd], v[14 * nd]);
  EXPECT_GT(mag0, 0.1);  // about 0.25 N/m^2
  EXPECT_LT(mag0, 0.5);
  for (int c = 0; c < kNx * kNy; ++c) {
    EXPECT_EQ(v[13 * nd + std::size_t(c)], v[13 * nd]) << c;
    EXPECT_EQ(v[14 * nd + std::size_t(c)], v[14 * nd]) << c;
  }
}

// A run without sediment whose bed follows a bathymetry-update dataset
// writes its morphology group (the depth and its change); the point outputs of the
// processes it does not compute are warned of and write no files.
TEST(OutputBathymetryUpdate, MorphologyGroupWithoutSediment) {
  const std::string dir = test::make_temp_dir("out_bathy");
  test::write_file(dir + "/basin.cart", test::cart_text(4, 3, 20.0, 3.0));
  {
    test::H5Fixture h(dir + "/bathy.h5");
    h.dataset("Bathy/Depth", 1, {0.0, 2.0}, {std::vector<float>(12, 3.0f), std::vector<float>(12, 2.0f)},
              test::H5Fixture::DatasetOptions{});
  }
  test::write_file(dir + "/basin.vxcards",
                   "VRX_VERSION 5.0\nGRID_FILE basin.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 0.5 hrs\n"
                   "BATHYMETRY_UPDATE_DATASET bathy.h5 Bathy/Depth\n"
                   "TIME_LIST_1 1 0 0.5 0.25\nMORPH_OUT_TIMES_LIST 1\nWSE_OUT_TIMES_LIST 1\n"
                   "HYDRO_OUTPUT_INTERVAL 0.25\nMORPH_OUTPUT_INTERVAL 0.25\n"
                   "Q_TRANS_OBS_CELLS_BEGIN\n  5\nQ_TRANS_OBS_CELLS_END\n"
                   "SAVE_POINT P 5 10.0 30.0 HYDRO SED MORPH\nEND_PARAMETERS\n");
  const auto r = test::run_case(dir, "basin", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const test::Solution depth = test::read_solution(dir + "/basin_morph.h5", "Simulation/Depth");
  EXPECT_EQ(depth.times, (std::vector<double>{0.0, 0.25, 0.5}));
  // The bed change since the start: the flow bed takes the dataset only at
  // start-up, where a cold start's ramp keeps the grid's bed.
  const test::Solution change = test::read_solution(dir + "/basin_morph.h5", "Simulation/Morphology_Change");
  EXPECT_EQ(change.times, depth.times);
  ASSERT_EQ(change.values.size(), 3u * 12u);
  for (float v : change.values) EXPECT_EQ(v, 0.0f);
  EXPECT_NE(r.out.find("  Morphology Change File:       basin_morph.h5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("WARNING: Observation cells of kind Transport write no rows:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("WARNING: Save-point group SEDIMENT writes nothing:\n"
                       "  The run computes no sediment transport."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(test::run_command("test -e basin_Csus.txt || test -e basin_susp_conc.sp || test -e basin_morph.sp", dir)
                .exit_code,
            1);
  EXPECT_EQ(series_rows(test::read_file(dir + "/basin_depth.sp")).size(), 3u);
}

// Sediment and wave statistics of a steady field over a window of 1 h
// updated at every step of 10 minutes (their interval 30 minutes): at cells
// wet throughout, the net and gross
// transport and the mean wave height and period are the field itself; a
// cell dry at half the updates and at the write takes half of them; no
// statistic exceeds the range of what it averages.
using StatisticsOfASteadyField = test::FlowTest;

float g_qx = 0.3f, g_qy = -0.1f;
Array1<float> s_qx, s_qy, s_res;
std::vector<float> w_h, w_t, w_l, w_d, w_ux, w_uy;

TEST_F(StatisticsOfASteadyField, MeansEqualTheFieldAndStayInItsRange) {
  make_basin(4, 2, 10.0f, [](int, int) { return 2.0f; });
  init("HYDRO_TIMESTEP 600\nDURATION_RUN 1\n");
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  s_qx.assign(std::size_t(nd), g_qx);
  s_qy.assign(std::size_t(nd), g_qy);
  s_res.assign(std::size_t(nd), 0.0f);
  w_h.assign(std::size_t(nd), 1.2f), w_t.assign(std::size_t(nd), 8.0f), w_l.assign(std::size_t(nd), 50.0f);
  w_d.assign(std::size_t(nd), 5.0f), w_ux.assign(std::size_t(nd), 0.6f), w_uy.assign(std::size_t(nd), 0.8f);
  OUT_DEFAULTS();
  hotstart = HOTSTART_SETTINGS{};
  out_hooks = OUT_HOOKS{};
  out_hooks.group_served = [](int g) { return g == G_SED; };
  out_hooks.field = [](OutField f) -> const Array1<float>* {
    if (f == OutField::SedTransX) return &s_qx;
    if (f == OutField::SedTransY) return &s_qy;
    if (f == OutField::SedConcRes) return &s_res;
    return nullptr;
  };
  flow_hooks.run_mode = [] { return 5; };
  flow_hooks.wave_fields = [] {
    FLOW_WAVE_FIELDS w;
    w.Whgt = w_h.data(), w.Wper = w_t.data(), w.Wlen = w_l.data(), w.wdiss = w_d.data();
    w.wunitx = w_ux.data(), w.wunity = w_uy.data();
    return w;
  };
  STAT_DEFAULTS();
  // Updated at every 10-minute step; an interval of 30 minutes.
  for (int k : {2, 4}) stat_settings.rec[std::size_t(k)] = STAT_RECORD{true, 0, 0.0f, 3600.0f, 1800.0f};
  STAT_INIT();
  ASSERT_TRUE(stat_settings.rec[2].on && stat_settings.rec[4].on);
  const int dry = 3;  // dry at 20, 40 and 60 minutes
  testing::internal::CaptureStdout();
  for (int step = 0; step <= 6; ++step) {
    for (int i = 1; i <= nd; ++i) flow.iwet(std::size_t(i)) = i <= n ? 1 : 0;
    if (step % 2 == 0 && step > 0) flow.iwet(std::size_t(dry)) = 0;
    flow_clock.TIME_SEC8 = 600.0 * step;
    flow_clock.TIME_SEC = static_cast<float>(flow_clock.TIME_SEC8);
    flow_clock.TIME_HOURS = static_cast<float>(flow_clock.TIME_SEC8 / 3600.0);
    STAT_UDATE_SED();
    STAT_UPDATE_WAVE();
  }
  testing::internal::GetCapturedStdout();
  auto stat = [&](const char* name) { return test::read_solution(stat_settings.file, std::string("Simulation/") + name); };
  const test::Solution net = stat("Sed_Transp_Net"), net_mag = stat("Sed_Transp_Net_Mag");
  const test::Solution gross = stat("Sed_Transp_Gross_Mag"), max_mag = stat("Sed_Transp_Max_Mag");
  const test::Solution hmean = stat("Wave_Height_Mean"), hvec = stat("Wave_Height_Mean_Vec");
  const test::Solution tmean = stat("Wave_Period_Mean"), hmax = stat("Wave_Height_Max");
  ASSERT_EQ(net.times, (std::vector<double>{0.0, 1.0}));
  ASSERT_EQ(tmean.times, (std::vector<double>{0.0, 1.0}));
  const double speed = std::hypot(g_qx, g_qy);
  for (int c = 1; c <= n; ++c) {
    SCOPED_TRACE(c);
    const double share = c == dry ? 0.5 : 1.0;  // of the six updates of the window
    for (std::size_t t = 0; t < 2; ++t) {
      const double s = t == 0 ? 1.0 : share;  // the write at the start holds its one update
      EXPECT_NEAR(net.at(t, c, 0), s * g_qx, 1e-6);
      EXPECT_NEAR(net.at(t, c, 1), s * g_qy, 1e-6);
      EXPECT_NEAR(net_mag.at(t, c), s * speed, 1e-6);
      EXPECT_NEAR(gross.at(t, c), s * speed, 1e-6);
      EXPECT_NEAR(hmean.at(t, c), s * 1.2, 1e-6);
      EXPECT_NEAR(hvec.at(t, c, 0), s * 0.72, 1e-6);
      EXPECT_NEAR(hvec.at(t, c, 1), s * 0.96, 1e-6);
      EXPECT_NEAR(tmean.at(t, c), s * 8.0, 1e-5);
      EXPECT_LE(gross.at(t, c), max_mag.at(t, c) * (1.0f + 1e-6f));
      EXPECT_LE(net_mag.at(t, c), gross.at(t, c) * (1.0f + 1e-6f));
      EXPECT_LE(hmean.at(t, c), hmax.at(t, c) * (1.0f + 1e-6f));
      EXPECT_LE(tmean.at(t, c), 8.0f * (1.0f + 1e-6f));
    }
  }
  out_hooks = OUT_HOOKS{};
}

}  // namespace
}  // namespace output_processes_test
}  // namespace vrx
