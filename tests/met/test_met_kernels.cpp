// The met forcing's parts on their own: drag law, cards and blocks, curve
// and station series, the met-file readers, the met grid and its
// coefficient cache, and the time blending of held records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/time.h"
#include "boundary/bound_eval.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "met/met.h"
#include "support/test_support.h"
#include "xmdf/xmdf_interface.h"

namespace vrx::test {
namespace {

// Sets up the global state that the met routines read and write, so that a test can call one of
// them on its own: it puts values into wind_forcing, flow_clock, grid_settings or a small file,
// calls the routine, and checks the globals, the returned arrays or the diagnostic text. SetUp
// gives each test a temporary folder and resets settings, clock and grid sizes. The arrays of grid
// and flow are not reset there, so a test sizes those it needs, partly through cells(). Order
// matters in the tests: a file is written and a clock started before the reader runs, and a reader
// or an INIT runs before its EVAL.
class Met : public ::testing::Test {
 public:
  void SetUp() override {
    // In this style the child process of a death test starts the test program again and runs the
    // test from its beginning up to the statement that dies. SetUp and the lines before that
    // statement therefore run in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir = make_temp_dir("met");
    // A new DIAG_FILE first, then the path: what diag_text() returns is then what this test wrote,
    // in its own folder.
    diag_file_data = DIAG_FILE{};
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
    WIND_DEFAULTS();
    flow_clock = FLOW_CLOCK{};
    flow_settings = FLOW_SETTINGS{};
    grid_settings = GRID_SETTINGS{};
    grid_settings.GRID_ROTATION = 360.0f;  // GRID_ANGLE 0
    grid_sizes = GRID_SIZES{};
    // No cards, but a path: messages that name the control file, and a curve block that falls back
    // on the control file's folder, need one even where a test reads no card.
    control_set_text("", dir + "/m.vxcards");
  }
  std::string diag_text() const { return read_file(diag_file_data.diag_file); }
  // Reads cards as the card loop does; returns the cards nobody owned.
  std::vector<std::string> read_cards(const std::string& text) {
    control_set_text(text, dir + "/m.vxcards");
    std::vector<std::string> missed;
    for (std::size_t i = 0; i < control.lines.size(); ++i) {
      // WIND_CARDS is handed just the card's name, so the position has to be set before the call
      // for it to find the rest of the line, and the block lines after it.
      control.cur = i;
      const std::string card = card_name_of(control.lines[i]);
      if (card.empty() || is_comment_token(card)) continue;
      bool found = false;
      WIND_CARDS(card, found);
      if (!found) missed.push_back(card);
      i = std::max(i, control.cur);
    }
    return missed;
  }
  // The flow clock of a run starting at the given date.
  void start_at(int y, int mo, int d, int h, float duration_h) {
    FLOW_CLOCK& c = flow_clock;
    time_cal2dayfrac(y, mo, d, h, 0, 0, c.START_SERIAL_DAY);
    // The same instant as START_SERIAL_DAY, in hours instead of days; the two have to be changed
    // together.
    c.START_HOURS = 24.0 * c.START_SERIAL_DAY;
    c.DURATION_RUN = duration_h;
    c.RAMP_FACTOR = 1.0f;
  }
  // A Cartesian row of cells with global centres (x, y).
  void cells(const std::vector<std::pair<double, double>>& xy) {
    const std::size_t n = xy.size();
    // Equal counts mean no ghost cells. Neighbours, areas and the wind arrays are left to the
    // test.
    grid_sizes.NCELLS = grid_sizes.NCELLS_D = static_cast<int>(n);
    grid.xglob.assign(n);
    grid.yglob.assign(n);
    for (std::size_t k = 0; k < n; ++k) {
      // The arrays count from 1 and the vector from 0, hence the k + 1.
      grid.xglob(k + 1) = xy[k].first;
      grid.yglob(k + 1) = xy[k].second;
    }
  }
  std::string dir;
};

TEST_F(Met, DragLawHeightFactorAndStressGiveTheTabulatedValues) {
  // The speeds sit on both sides of each change of the law. 0 and 0.01 share one value, so the
  // logarithm is held at the low end. Up to 30 m/s the logarithmic branch holds; above it the
  // values lie on 3.86e-3 - 4e-5 U: 2.26e-3 at 40 and 1.5e-3 at 59. At 80 that line would give
  // 6.6e-4, but the value stays at 1.5e-3.
  const struct {
    float U, Cd;
  } cd[] = {{0.0f, 2.83171e-4f}, {0.01f, 2.83171e-4f}, {10.0f, 1.61455e-3f}, {30.0f, 2.65867e-3f},
            {30.001f, 2.65996e-3f}, {40.0f, 2.26e-3f}, {59.0f, 1.5e-3f}, {80.0f, 1.5e-3f}};
  // Ratios, not differences: the coefficients are near 1e-3, where an absolute tolerance loose
  // enough to be useful would hide a wrong digit.
  for (const auto& c : cd) EXPECT_NEAR(WIND_DRAG_COEF(c.U) / c.Cd, 1.0, 2e-5) << c.U;
  // The factors follow (10 / z)^(1/7): for z = 2, 5^(1/7) = 1.2585. Heights below 0.01 are held
  // there, so 0.005 gives the same 2.6827 as 0.01.
  const struct {
    float z, f;
  } hf[] = {{10.0f, 1.0f}, {2.0f, 1.2585f}, {20.0f, 0.90572f}, {0.005f, 2.6827f}, {0.01f, 2.6827f}};
  for (const auto& h : hf) EXPECT_NEAR(WIND_HEIGHT_FACTOR(h.z), h.f, 1e-4) << h.z;
  EXPECT_NEAR(WIND_DRAG_FACTOR(0, 0) / 1.29e-10, 1.0, 0.01);
  // Components 6 and 8 make a speed of 10. The case before it shows that the factor without wind
  // is tiny but not zero.
  EXPECT_NEAR(WIND_DRAG_FACTOR(6, 8) / 1.29e-4, 1.0, 0.01);
  EXPECT_NEAR(WIND_DRAG_FACTOR(60, 0) / 8.89e-5, 1.0, 0.01);
  // ty starts at 1 so that the zero expected below shows that the call wrote it. tx is 0.0012 *
  // 1.61455e-3 * 10 * 10 = 1.93746e-4.
  float tx = 0, ty = 1;
  wind_stress(10.0f, 0.0f, tx, ty);
  EXPECT_NEAR(tx / 1.93746e-4f, 1.0, 1e-5);
  EXPECT_EQ(ty, 0.0f);
  // kappa 0.44 raises the logarithmic branch by 1.21 and leaves the linear one.
  const float low = WIND_DRAG_COEF(10.0f), high = WIND_DRAG_COEF(40.0f);
  // The logarithmic coefficient goes with the square of kappa, whose default is 0.4: (0.44 /
  // 0.4)^2 = 1.21. The linear branch has no kappa in it, hence the exact comparison at 40 m/s.
  wind_forcing.WIND_DRAG_KAPPA = 0.44f;
  EXPECT_NEAR(WIND_DRAG_COEF(10.0f) / low, 1.21, 1e-5);
  EXPECT_EQ(WIND_DRAG_COEF(40.0f), high);
  // The drag laws no card selects.
  EXPECT_NEAR(WIND_DRAG_COEF_LIN1(10.0f), 1.42e-3f, 1e-7);
  EXPECT_NEAR(WIND_DRAG_COEF_LIN2(40.0f), 2.64e-3f, 1e-7);
  EXPECT_NEAR(WIND_DRAG_COEF_LIN1(0.0f), 7.5e-4f, 1e-9);
  // 15 is halfway between the speeds 10 and 20, so the result is the mean of the two coefficients;
  // 25 lies past the upper speed and gets the upper coefficient, not an extrapolated one.
  EXPECT_NEAR(WIND_DRAG_COEF_RAMP(15.0f, 10.0f, 20.0f, 1e-3f, 2e-3f), 1.5e-3f, 1e-9);
  EXPECT_EQ(WIND_DRAG_COEF_RAMP(25.0f, 10.0f, 20.0f, 1e-3f, 2e-3f), 2e-3f);
  const float d = 16.11f - 2.48f * std::log(10.0f);
  EXPECT_NEAR(WIND_DRAG_COEF_LOG2(10.0f, 1.0f), (0.4f / d) * (0.4f / d), 1e-8);
}

TEST_F(Met, CardsFillTheSettingsAndBlocksReadToTheirEnd) {
  // The notes about held values go to standard output, so the capture has to begin before the
  // cards are read. It ends before the first check, as a failed check prints to the same stream.
  testing::internal::CaptureStdout();
  const auto missed = read_cards(
      "ANEMOMETER_HEIGHT 10\nATMOSPHERIC_PRESSURE 1000\nWIND_PRESSURE_TIME_INCREMENT 3600\n"
      "WIND_DRAG_SCALE_FACTOR 1.5\nWIND_REFERENCE_FRAME LAGRANGIAN\nWIND_SPATIAL_SMOOTH_ITER -3\n"
      "ATM_PRES_SPATIAL_SMOOTH_ITER 250\nOCEANWEATHER_PRES_FILE p.txt\nWIND_FLEET_FILE f.txt\n"
      "RAIN 0.01\nEVAPORATION 0.002 m/hr\n"
      "MET_STATION_BEGIN\n  NAME A\n  LONGITUDE 80\n  TIME_SMOOTH_WIDTH 6\n  POWER_PARAMETER 0\n"
      "MET_STATION_END\n"
      "MET_STATION_BEGIN\n  NAME B\n  LONGITUDE 280\n  TIME_SMOOTH_WIDTH 5\n  POWER_PARAMETER 9\n"
      "  COORDINATES 100 200\nMET_STATION_END\n"
      "MET_STATION_BEGIN\nMET_STATION_END\n"
      "WIND_PRESSURE_BEGIN\n  FILE a.txt\n  GRID_PARAMETERS 3 4 10 20 5 6\n  TIME_INCREMENT 1 hrs\n"
      "  XY_FILE xy.txt\n  DEFAULT_PRESSURE 101000\nWIND_PRESSURE_END\n");
  const std::string out = testing::internal::GetCapturedStdout();
  // The text after << is evaluated only when the check fails, which is when missed has a front
  // element.
  EXPECT_TRUE(missed.empty()) << missed.front();
  // The held counts and powers are said with their line and what was taken.
  for (const char* said :
       {"Smoothing iterations outside 0 to 100: taken as 0\n  WIND_SPATIAL_SMOOTH_ITER -3",
        "Smoothing iterations outside 0 to 100: taken as 100\n  ATM_PRES_SPATIAL_SMOOTH_ITER 250",
        "POWER_PARAMETER outside 1 to 5: taken as 1.0\n  POWER_PARAMETER 0",
        "POWER_PARAMETER outside 1 to 5: taken as 5.0\n  POWER_PARAMETER 9"})
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  const WIND_FORCING& w = wind_forcing;
  EXPECT_EQ(w.WIND_ANEMOMETER_HEIGHT, 10.0f);
  // A pressure without a unit is in millibars and is stored in pascals: 1000 becomes 100000.
  EXPECT_NEAR(w.ATM_PRESSURE_AMBIENT, 100000.0f, 0.01f);
  EXPECT_NEAR(w.WIND_TIME_INCREMENT, 1.0f, 1e-6f);  // the block's 1 hrs
  // The scale factor multiplies the default kappa: 1.5 * 0.4 = 0.6.
  EXPECT_NEAR(w.WIND_DRAG_KAPPA, 0.6f, 1e-6f);
  EXPECT_EQ(w.WIND_LAGRANGIAN, 1);
  EXPECT_EQ(w.WIND_SMOOTH_ITER, 0);
  EXPECT_EQ(w.PRES_SMOOTH_ITER, 100);
  // Several cards set the file type and the last one read wins, so the order of the cards in the
  // text matters: the fleet card before the block would have left 3, as the second half of this
  // test shows.
  EXPECT_EQ(w.MET_FILE_TYPE, 6);  // the block came last
  EXPECT_TRUE(w.RAINEVAP_ON);
  EXPECT_NEAR(w.RAIN_RATE, 0.01f, 1e-7f);
  EXPECT_NEAR(w.EVAP_RATE, 0.002f, 1e-7f);
  ASSERT_EQ(met_stations.size(), 3u);
  EXPECT_EQ(met_stations[0].staname, "A");
  // The card's 80 is stored as -80, while the 280 of station B stays 280. Code that compares
  // station and cell longitudes has to expect both forms.
  EXPECT_EQ(met_stations[0].lonsta, -80.0);
  // An even width is raised to the next odd one, 6 to 7, so that the window has a middle record;
  // the 5 of station B stays.
  EXPECT_EQ(met_stations[0].smoothwidth, 7);
  EXPECT_EQ(met_stations[0].power, 1.0f);
  EXPECT_EQ(met_stations[1].lonsta, 280.0);
  EXPECT_EQ(met_stations[1].smoothwidth, 5);
  EXPECT_EQ(met_stations[1].power, 5.0f);
  EXPECT_EQ(met_stations[1].xsta, 100.0);
  // An empty block still adds a station, with the height filled in.
  EXPECT_EQ(met_stations[2].anemheight, 10.0f);
  // GRID_PARAMETERS gives the two counts first and then the four values of WIND_GRID_PARAM, so the
  // last number, 6, lands at index 3.
  EXPECT_EQ(w.WIND_GRID_NX, 3);
  EXPECT_EQ(w.WIND_GRID_NY, 4);
  EXPECT_EQ(w.WIND_GRID_PARAM[3], 6.0f);
  EXPECT_TRUE(w.WIND_XY_ON);
  EXPECT_TRUE(w.PRES_DEFAULT_GIVEN);

  // Fleet after an Oceanweather pressure file leaves the pressure field off.
  WIND_DEFAULTS();
  // The frame's value is compared with its case: lagrangian in small letters is unknown, is
  // reported, and leaves WIND_LAGRANGIAN at 0. WIND_DRAG_COEFFICIENT sets kappa itself, where the
  // scale factor multiplied it.
  read_cards("OCEANWEATHER_PRES_FILE p.txt\nWIND_FLEET_FILE f.txt\nWIND_DRAG_COEFFICIENT 0.41\n"
             "WIND_REFERENCE_FRAME lagrangian\n");
  EXPECT_FALSE(wind_forcing.PRES_FIELD_ON);
  EXPECT_EQ(wind_forcing.MET_FILE_TYPE, 3);
  EXPECT_EQ(wind_forcing.WIND_DRAG_KAPPA, 0.41f);
  EXPECT_EQ(wind_forcing.WIND_LAGRANGIAN, 0);
  const std::string text = diag_text();
  EXPECT_NE(text.find("Unknown wind reference frame: lagrangian"), std::string::npos) << text;
}

TEST_F(Met, ALineABlockDoesNotOwnEndsItAndGoesBackToTheCardLoop) {
  // The block's fifth line is a card of the card loop; the end card is then
  // a card nobody owns.
  const auto missed = read_cards(
      "WIND_PRESSURE_BEGIN\n  FILE a.txt\n  TIME_INCREMENT 2 hrs\n  WIND_SPATIAL_SMOOTH_ITER 4\n"
      "  TIME_INCREMENT 3 hrs\nWIND_PRESSURE_END\n"
      "WIND_CURVE_BEGIN\n  STATION_NAME S1\n");
  EXPECT_EQ(wind_forcing.WIND_SMOOTH_ITER, 4);
  // The 3 hrs stand after the line that ended the block. They reach the card loop as a card of
  // their own, are missed there, and leave the block's 2 hrs in place.
  EXPECT_NEAR(wind_forcing.WIND_TIME_INCREMENT, 2.0f, 1e-6f);
  ASSERT_EQ(missed.size(), 2u);
  EXPECT_EQ(missed[0], "TIME_INCREMENT");
  EXPECT_EQ(missed[1], "WIND_PRESSURE_END");
  // A curve block with only a station name: the control file's folder.
  EXPECT_EQ(wind_forcing.WIND_FILE_NAME, "S1");
  EXPECT_EQ(wind_forcing.WIND_FILE_PATH, dir + "/");
  const std::string text = diag_text();
  EXPECT_NE(text.find("Wind and pressure field block ended by a line it does not own:   WIND_SPATIAL"),
            std::string::npos) << text;
  EXPECT_NE(text.find("Control file: " + dir + "/m.vxcards, line 4"), std::string::npos) << text;
  EXPECT_NE(text.find("Wind curve block ends at the end of the control file"), std::string::npos);
}

// Speed and direction series of one wind in every curve format agree.
class MetCurves : public Met {
 public:
  void write_station_year(const std::string& file, int year, const std::vector<std::string>& rows) {
    std::ofstream o(file);
    o << "#YY  MM DD hh mm WDIR WSPD GST  WVHT   DPD   APD MWD   PRES\n#yr  mo dy hr mn degT m/s  m/s\n";
    (void)year;
    for (const auto& r : rows) o << r << "\n";
  }
};

TEST_F(MetCurves, WindFromEachCurveFormatGivesTheSameComponents) {
  // 24 hours from noon on 31 December run into 2006, so the station forms need the files of both
  // years; the one for 2006 holds headers alone.
  start_at(2005, 12, 31, 12, 24.0f);
  // 10 m/s from 90 at hour 0, from 0 at hour 1 (station file in minutes).
  write_file(dir + "/s.xys", "XYS 1 2 speed\n0 10\n1 10\n");
  write_file(dir + "/d.xys", "XYS 1 2 dir\n0 90\n1 0\n");
  // The times of this format are in seconds and those of the XYS files in hours: 3600 here is the
  // 1 there.
  write_file(dir + "/w.tsd", "TIME_SERIES wind 3 2 '12/31/2005 12:00:00'\n0 10 90\n3600 10 0\n");
  write_station_year(dir + "/STAh2005.txt", 2005,
                     {"2005 12 31 12 00 90 10.0 0 0 0 0 0 1010.0", "2005 12 31 13 00 0 10.0 0 0 0 0 0 1010.0"});
  write_station_year(dir + "/STAh2006.txt", 2006, {});
  {
    int ierr = 0;
    hid_t f = -1, g = -1;
    ASSERT_GE(XMDF_FILE_CREATE(dir + "/w.h5", f, true, ierr), 0);
    ASSERT_GE(XMDF_GENERIC_GROUP_CREATE(f, "Wind", g, ierr), 0);
    const std::vector<float> t = {0, 1}, m = {10, 10}, d = {90, 0};
    ASSERT_GE(XMDF_PROP_WRITE_FLOAT(g, "Times", 2, t, -1, ierr), 0);
    ASSERT_GE(XMDF_PROP_WRITE_FLOAT(g, "Magnitude", 2, m, -1, ierr), 0);
    ASSERT_GE(XMDF_PROP_WRITE_FLOAT(g, "Direction", 2, d, -1, ierr), 0);
    // The group is closed before the file, since HDF5 keeps a file open while an object in it is
    // open, and WIND_CURVE_READ opens this file again below.
    XMDF_GROUP_CLOSE(g, ierr);
    XMDF_FILE_CLOSE(f, ierr);
  }
  // What name and path mean depends on the form: a speed file and a direction file; one file with
  // both columns; an HDF5 file and the group in it; the start of a station's file names and their
  // folder; or one yearly file by its full name.
  const struct {
    std::string name, path;
  } forms[] = {{dir + "/s.xys", dir + "/d.xys"},
               {dir + "/w.tsd", ""},
               {dir + "/w.h5", "Wind"},
               {"STA", dir},
               {dir + "/STAh2005.txt", dir}};
  for (const auto& f : forms) {
    wind_forcing.WIND_FILE_NAME = f.name;
    wind_forcing.WIND_FILE_PATH = f.path;
    WIND_CURVE_READ();
    const WIND_FORCING& w = wind_forcing;
    // Each read replaces the curve of the form before it; points that piled up would make this
    // count 4 at the second form.
    ASSERT_EQ(w.WIND_CURVE_NPTS, 2) << f.name;
    EXPECT_NEAR(w.WIND_CURVE_TIME[1], 1.0f, 1e-4f) << f.name;
    // Directions say where the wind comes from, hence the minus signs: u = -10 sin(90) = -10 and v
    // = -10 cos(90) = 0.
    EXPECT_NEAR(w.WIND_CURVE_U[0], -10.0f, 1e-4f) << f.name;  // from 90: toward -x
    EXPECT_NEAR(w.WIND_CURVE_V[0], 0.0f, 1e-4f) << f.name;
    EXPECT_NEAR(w.WIND_CURVE_U[1], 0.0f, 1e-4f) << f.name;  // from 0: toward -y
    EXPECT_NEAR(w.WIND_CURVE_V[1], -10.0f, 1e-4f) << f.name;
  }
  // Orientation 90: from 90 blows toward -y.
  grid_settings.GRID_ROTATION = 270.0f;
  wind_forcing.WIND_FILE_NAME = dir + "/s.xys";
  wind_forcing.WIND_FILE_PATH = dir + "/d.xys";
  WIND_CURVE_READ();
  EXPECT_NEAR(wind_forcing.WIND_CURVE_U[0], 0.0f, 1e-4f);
  EXPECT_NEAR(wind_forcing.WIND_CURVE_V[0], -10.0f, 1e-4f);
  // Evaluated at half an hour with ramp 0.5: the stress of the mean wind.
  flow_clock.TIME_HOURS = 0.5f;
  flow_clock.RAMP_FACTOR = 0.5f;
  WIND_CURVE_EVAL();
  float tx = 0, ty = 0;
  wind_stress(wind_forcing.WIND_CONST_U, wind_forcing.WIND_CONST_V, tx, ty);
  // The ramp acts on the stress, not on the wind. WIND_CONST_U and WIND_CONST_V hold the full
  // wind; were they halved instead, the stress would fall by more than half, as it grows with the
  // square of the speed.
  EXPECT_NEAR(wind_forcing.WIND_CONST_TAUX, 0.5f * tx, 1e-9f);
  EXPECT_NEAR(wind_forcing.WIND_CONST_TAUY, 0.5f * ty, 1e-9f);
}

TEST_F(MetCurves, InterpolatedValuesStayBetweenTheTwoThatBracketThem) {
  // Order-3 interpolation of a wind curve and of a boundary series: next to
  // a step a value stays within the two curve values that bracket its time;
  // a smooth curve (a cubic, which the interpolation reproduces) keeps its
  // exact values.
  auto cubic = [](float t) { return 2.0f + t - 0.05f * t * t + 0.001f * t * t * t; };
  // For the last case u and v are left empty in the table and filled from cubic() in the loop,
  // which is why the loop takes each case by copy.
  struct Case {
    const char* name;
    std::vector<float> t, u, v;
    bool exact;
  };
  const Case cases[] = {
      {"wind that drops to calm", {0, 1.5f, 1.6f, 100}, {25, 25, 0, 0}, {-5, -5, 0, 0}, false},
      {"calm that rises to a gale", {0, 10, 10.2f, 11, 30}, {0, 0, 20, 20, 20}, {0, 0, -20, -20, -20}, false},
      {"one gust", {0, 5, 5.1f, 5.2f, 12}, {3, 3, 30, 3, 3}, {1, 1, 1, 1, 1}, false},
      {"smooth cubic", {0, 1, 2.5f, 4, 7, 8, 12, 16, 20}, {}, {}, true}};
  for (Case c : cases) {
    if (c.exact) {
      for (float t : c.t) c.u.push_back(cubic(t));
      c.v = c.u;
    }
    WIND_FORCING& w = wind_forcing;
    w.WIND_CURVE_TIME = c.t;
    w.WIND_CURVE_U = c.u;
    w.WIND_CURVE_V = c.v;
    w.WIND_CURVE_NPTS = static_cast<int>(c.t.size());
    // The place in the curve is kept from one evaluation to the next, so a new curve starts again
    // at 1; inc does the same for the boundary series.
    w.WIND_CURVE_INDEX = 1;
    int inc = 1;
    for (float th = c.t.front(); th <= c.t.back(); th += 0.01f) {
      flow_clock.TIME_HOURS = th;
      WIND_CURVE_EVAL();
      const float series = bound_series_value(c.t, c.u, 3, inc, th);
      // Finds the interval that holds th, stopping at the last one. For the gust at 5.05 h, i goes
      // to 1 because 5 < 5.05 and stops as 5.1 is not below it: the bounds are 3 and 30. A time on
      // a point stays in the earlier interval, whose range includes that point's value.
      std::size_t i = 0;
      while (i + 2 < c.t.size() && c.t[i + 1] < th) ++i;
      const float lo = std::min(c.u[i], c.u[i + 1]), hi = std::max(c.u[i], c.u[i + 1]);
      const float vlo = std::min(c.v[i], c.v[i + 1]), vhi = std::max(c.v[i], c.v[i + 1]);
      if (c.exact) {
        ASSERT_NEAR(w.WIND_CONST_U, cubic(th), 1e-4f) << c.name << " at " << th << " h";
        ASSERT_NEAR(series, cubic(th), 1e-4f) << c.name << " at " << th << " h";
      } else {
        // No tolerance here: a cubic that overshoots by one bit fails. Where both ends are equal,
        // as after a drop to calm, the value has to be exactly theirs.
        ASSERT_GE(w.WIND_CONST_U, lo) << c.name << " at " << th << " h";
        ASSERT_LE(w.WIND_CONST_U, hi) << c.name << " at " << th << " h";
        ASSERT_GE(w.WIND_CONST_V, vlo) << c.name << " at " << th << " h";
        ASSERT_LE(w.WIND_CONST_V, vhi) << c.name << " at " << th << " h";
        ASSERT_GE(series, lo) << c.name << " at " << th << " h";
        ASSERT_LE(series, hi) << c.name << " at " << th << " h";
      }
    }
  }
  // between 1.6 and 100 h the wind that dropped to calm stays calm
  wind_forcing.WIND_CURVE_TIME = {0, 1.5f, 1.6f, 100};
  wind_forcing.WIND_CURVE_U = {25, 25, 0, 0};
  wind_forcing.WIND_CURVE_V = {0, 0, 0, 0};
  wind_forcing.WIND_CURVE_INDEX = 1;
  flow_clock.TIME_HOURS = 50.0f;
  WIND_CURVE_EVAL();
  EXPECT_EQ(wind_forcing.WIND_CONST_U, 0.0f);
}

TEST_F(MetCurves, StationYearlyFilesKeepTheRunsWindowAndEveryRecord) {
  start_at(2005, 12, 31, 12, 24.0f);
  write_station_year(dir + "/Xh2005.txt", 2005,
                     {"2005 12 31 09 30 10 5.0 0 0 0 0 0 1000",    // 2.5 h early: out
                      "2005 12 31 11 30 20 6.0 0 0 0 0 0 1001",    // half an hour early: kept
                      "2005 12 31 12 00 999 6.0 0 0 0 0 0 1000",   // missing direction
                      "2005 12 31 12 10 30 99.0 0 0 0 0 0 1000",   // missing speed
                      "2005 12 31 12 20 40 98.9 0 0 0 0 0 1000"});
  write_station_year(dir + "/Xh2006.txt", 2006,
                     {"2006 01 01 12 00 50 7.0 0 0 0 0 0 1000", "2006 01 01 13 00 60 7.0 0 0 0 0 0 1000",
                      "2006 01 01 13 10 70 7.0 0 0 0 0 0 1000"});  // past the window
  int n = 0;
  std::vector<float> t, s, d, p;
  const double start = flow_clock.START_SERIAL_DAY;
  MET_STATION_FILE_READ("X", dir + "/", start, start + 1.0, n, t, s, d, &p);
  // The window reaches one hour past the run at both ends. 11:30, 12:20, noon and 13:00 of the
  // next day are kept; 09:30 and 13:10 fall outside. A direction of 999 or a speed of 99.0 marks
  // missing data, while 98.9 is still a speed.
  ASSERT_EQ(n, 4);
  EXPECT_NEAR(t[0], -0.5f, 1e-5f);  // its true time, before the start
  EXPECT_EQ(p[0], 1001.0f);
  EXPECT_NEAR(t[1], 20.0f / 60.0f, 1e-5f);
  EXPECT_NEAR(s[1], 98.9f, 1e-5f);
  EXPECT_NEAR(t[2], 24.0f, 1e-5f);
  EXPECT_NEAR(t[3], 25.0f, 1e-5f);

  // Ten-minute data: the window's records stand past line 9000 of the year.
  std::vector<std::string> rows;
  // 68 days of 144 records make about 9800 rows, and those of the run's window are the last ones
  // in the file. A reader that stopped at a fixed number of lines would miss them.
  for (double day = time_cal2day(2005, 10, 25); day < start + 0.5; day += 1.0 / 144.0) {
    int y, mo, dd, h, mi, sec;
    // The small addition, under a hundredth of a second, keeps the rounding of the summed steps
    // from turning a time such as 12:10:00 into 12:09:59, which would print the wrong minute.
    time_dayfrac2cal(day + 1.0e-7, y, mo, dd, h, mi, sec);
    char b[96];
    std::snprintf(b, sizeof b, "%d %02d %02d %02d %02d 90 7.0 0 0 0 0 0 1000", y, mo, dd, h, mi);
    rows.push_back(b);
  }
  ASSERT_GT(rows.size(), 9000u);
  write_station_year(dir + "/Yh2005.txt", 2005, rows);
  write_station_year(dir + "/Yh2006.txt", 2006, {});
  MET_STATION_FILE_READ("Y", dir + "/", start, start + 1.0, n, t, s, d);
  // 11:00 to 23:50 of 31 December, every ten minutes.
  EXPECT_EQ(n, 78);
  EXPECT_NEAR(t.front(), -1.0f, 1e-4f);
  EXPECT_NEAR(t.back(), 11.0f + 50.0f / 60.0f, 1e-4f);
}

// One record a line: the seven columns of the guide's layout, the thirteen
// of the buoy layout and anything between read the same records; a line
// without the date, the direction and the speed stops naming its line.
TEST_F(MetCurves, StationFilesHoldOneRecordALineOfSevenColumnsOrMore) {
  start_at(2015, 6, 1, 0, 3.0f);
  const double start = flow_clock.START_SERIAL_DAY;
  const std::vector<std::string> seven = {"2015 06 01 00 00 90 5.0", "2015 06 01 01 00 0 10.0",
                                          "2015 06 01 02 00 180 7.5", "2015 06 01 03 00 270 3.0"};
  // Adds the same columns to each of the four records: six more values turn seven into the buoy
  // layout's thirteen, with the pressure last.
  const auto with = [&](const std::string& more) {
    std::vector<std::string> rows;
    for (const std::string& r : seven) rows.push_back(r + more);
    return rows;
  };
  const struct {
    const char* tag;
    std::vector<std::string> rows;
  } layouts[] = {{"seven", seven},
                 {"thirteen", with(" 0 0 0 0 0 1012.5")},
                 {"nine", with(" 12.0 0.5")},
                 // the missing-data marks between the records
                 {"marks", {seven[0], "2015 06 01 00 30 999 4.0", seven[1], "2015 06 01 01 30 45 99.0", seven[2],
                            "", "# a comment line", seven[3]}}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.tag);
    write_station_year(dir + "/Ph2015.txt", 2015, l.rows);
    int n = 0;
    std::vector<float> t, sp, d;
    MET_STATION_FILE_READ("P", dir + "/", start, start + 3.0 / 24.0, n, t, sp, d);
    // Four records in each layout: in the last one the two marked as missing, the blank line and
    // the comment line are passed over without ending the file or shifting the others.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(sp, (std::vector<float>{5.0f, 10.0f, 7.5f, 3.0f}));
    EXPECT_EQ(d, (std::vector<float>{90.0f, 0.0f, 180.0f, 270.0f}));
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(t[k], float(k), 1e-4f);
  }
  // The pressure is the thirteenth value.
  write_station_year(dir + "/Ph2015.txt", 2015, with(" 0 0 0 0 0 1012.5"));
  int n = 0;
  std::vector<float> t, sp, d, p;
  MET_STATION_FILE_READ("P", dir + "/", start, start + 3.0 / 24.0, n, t, sp, d, &p);
  EXPECT_EQ(p, (std::vector<float>(4, 1012.5f)));
  // The station file of the guide: every record, each as it stands.
  write_file(dir + "/pierh2015.txt", read_file(std::string(VRX_SOURCE_DIR) + "/docs/cards/pierh2015.txt"));
  MET_STATION_FILE_READ("pier", dir + "/", start, start + 1.0 / 24.0, n, t, sp, d);
  // For a run of one hour the window is -1 h to 2 h, and the first and last records stand exactly
  // on its ends, so both ends are included.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(sp, (std::vector<float>{8.0f, 8.0f, 9.0f, 9.0f}));
  EXPECT_EQ(d, (std::vector<float>{240.0f, 240.0f, 250.0f, 250.0f}));
  EXPECT_NEAR(t[0], -1.0f, 1e-4f);
  EXPECT_NEAR(t[3], 2.0f, 1e-4f);

  const auto stops = [&](const std::string& bad_row, bool pressure, const std::string& message) {
    SCOPED_TRACE(bad_row);
    const std::vector<std::string> good = pressure ? with(" 0 0 0 0 0 1012.5") : seven;
    write_station_year(dir + "/Qh2015.txt", 2015, {good[0], bad_row, good[2]});
    std::vector<float> pp;
    EXPECT_FATAL(MET_STATION_FILE_READ("Q", dir + "/", start, start + 3.0 / 24.0, n, t, sp, d,
                                       pressure ? &pp : nullptr),
                 message);
  };
  stops("2015 06 01 01 00 0", false,
        "Invalid line in Met Station File: .*Qh2015.txt\n  File: .*Qh2015.txt, line 4\n  The line holds 6 "
        "values; a record holds at least 7: year, month, day, hour, minute, wind direction and speed");
  stops("2015 06 01 01 00 0 MM", false, "line 4\n  Value 7 ..MM.. is not a number");
  stops("2015 06 01 01 00 0 10.0", true, "line 4\n  The pressure, the 13th value of a record, is missing");
  // Directions within a turn or two either way, as a curve's.
  stops("2015 06 01 01 00 1e30 10.0", false,
        "Value out of range in file: .*Qh2015.txt\n.*direction .deg..*\n  File: .*Qh2015.txt, Met Station "
        "File wind direction, line 4");
  // One degree past two full turns, 720, on the negative side.
  stops("2015 06 01 01 00 -721 10.0", false, "Value out of range in file: .*Qh2015.txt");

  // A file without a record the run can take names itself and what it holds.
  const struct {
    const char* text;
    std::string held;
  } empty_files[] = {
      {"", "Eh2015.txt: it is empty"},
      {"#YY  MM DD hh mm WDIR WSPD\n#yr  mo dy hr mn degT m/s\n", "Eh2015.txt: no record after its header .line 2."},
      {"#YY  MM DD hh mm WDIR WSPD\n2015 06 01 01 00 999 5.0\n2015 06 01 02 00 90 99.0\n",
       "Eh2015.txt, lines 2 to 3: no record with data within the run's times"},
  };
  for (const auto& e : empty_files) {
    SCOPED_TRACE(e.held);
    write_file(dir + "/Eh2015.txt", e.text);
    EXPECT_FATAL(MET_STATION_FILE_READ("E", dir + "/", start, start + 3.0 / 24.0, n, t, sp, d),
                 "No valid data found for Met Station: E\n  File: .*/" + e.held);
  }
}

// A station file's header lines are told from its records by what they
// hold: none, one or two lines that begin with a word read the same
// records; such a line that holds numbers too (a title, a mistyped record)
// is taken for a header with a warning, never without a word.
TEST_F(MetCurves, StationHeaderLinesAreToldFromTheRecordsByWhatTheyHold) {
  start_at(2015, 6, 1, 0, 3.0f);
  const double start = flow_clock.START_SERIAL_DAY;
  const std::string records =
      "2015 06 01 00 00 90 5.0\n2015 06 01 01 00 0 10.0\n2015 06 01 02 00 180 7.5\n2015 06 01 03 00 270 3.0\n";
  const struct {
    const char* tag;
    std::string header;
    bool warned;
  } headers[] = {
      {"none", "", false},
      {"one_line", "YYYY MM DD hh mm WD WSPD\n", false},
      {"one_comment_line", "#YY  MM DD hh mm WDIR WSPD\n", false},
      {"two_lines_of_words", "YY MM DD hh mm WDIR WSPD\nyr mo dy hr mn degT m/s\n", false},
      {"three_lines", "Station pier\n#YY  MM DD hh mm WDIR WSPD\n#yr  mo dy hr mn degT m/s\n", false},
      {"a_title_with_numbers", "Station 42035 at 27.9 N\n#YY  MM DD hh mm WDIR WSPD\n", true},
      {"a_mistyped_record", "2O15 05 31 23 00 90 5.0\n", true},
  };
  for (const auto& h : headers) {
    SCOPED_TRACE(h.tag);
    write_file(dir + "/Hh2015.txt", h.header + records);
    // Emptied for each case, or the warning of an earlier one would still be found in the text.
    write_file(diag_file_data.diag_file, "");
    int n = 0;
    std::vector<float> t, sp, d;
    MET_STATION_FILE_READ("H", dir + "/", start, start + 3.0 / 24.0, n, t, sp, d);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(sp, (std::vector<float>{5.0f, 10.0f, 7.5f, 3.0f}));
    const std::string text = diag_text();
    const std::string warning = "Line taken for a header line in Met Station File: " + dir + "/Hh2015.txt\n  File: " +
                                dir + "/Hh2015.txt, line 1\n";
    EXPECT_EQ(text.find(h.warned ? warning : "Line taken") != std::string::npos, h.warned) << text;
  }
  // After the first record every line is a record: a line of words there stops.
  write_file(dir + "/Hh2015.txt", "2015 06 01 00 00 90 5.0\nYY MM DD hh mm WDIR WSPD\n2015 06 01 01 00 0 10.0\n");
  int n = 0;
  std::vector<float> t, sp, d;
  EXPECT_FATAL(MET_STATION_FILE_READ("H", dir + "/", start, start + 3.0 / 24.0, n, t, sp, d),
               "Invalid line in Met Station File: .*Hh2015.txt\n  File: .*Hh2015.txt, line 2\n  Value 1 ..YY.. is not");
}

TEST_F(MetCurves, BadSeriesStopTheRunNamingTheFile) {
  start_at(2005, 1, 1, 0, 24.0f);
  // Three speeds against two directions: the second number of the header is the count of points.
  write_file(dir + "/s.xys", "XYS 1 3 speed\n0 10\n1 10\n2 10\n");
  write_file(dir + "/d.xys", "XYS 1 2 dir\n0 90\n1 0\n");
  write_file(dir + "/one.tsd", "TIME_SERIES wind 2 2 '01/01/2005 00:00:00'\n0 10\n3600 10\n");
  write_file(dir + "/rep.xys", "XYS 1 2 speed\n1 10\n1 10\n");
  write_file(dir + "/w.dat", "1 2\n");
  auto curve = [&](const std::string& a, const std::string& b) {
    wind_forcing.WIND_FILE_NAME = a;
    wind_forcing.WIND_FILE_PATH = b;
    WIND_CURVE_READ();
  };
  EXPECT_FATAL(curve(dir + "/s.xys", dir + "/d.xys"), "Time series length in wind speed and direction");
  EXPECT_FATAL(curve(dir + "/one.tsd", ""), "Wind TSD file needs speed and direction columns: .*one.tsd");
  EXPECT_FATAL(curve(dir + "/rep.xys", dir + "/rep.xys"),
               "Problem reading data in XYS file:\n.*rep.xys\n  The times must rise: point 2 at 1.0 follows 1.0\n"
               "   at line           3");
  EXPECT_FATAL(curve(dir + "/w.dat", ""), "Invalid file format for wind curve: .*w.dat");
  EXPECT_FATAL(curve("NOSTA", dir), "Could not find Met Station File: .*NOSTAh2005.txt");
  write_file(dir + "/EMPTYh2005.txt", "h1\nh2\n");
  EXPECT_FATAL(curve("EMPTY", dir), "No valid data found for Met Station: EMPTY");
  // This year and the month 13 below are readable numbers, so the check of the values as numbers
  // passes them; it is the date they form that is refused.
  write_file(dir + "/DATEh2005.txt", "h1\nh2\n20002000 01 01 00 00 90 5.0 0 0 0 0 0 1000\n");
  EXPECT_FATAL(curve("DATE", dir), "Invalid date in Met Station File: .*DATEh2005.txt");
  write_file(dir + "/MONTHh2005.txt", "h1\nh2\n2005 13 01 00 00 90 5.0 0 0 0 0 0 1000\n");
  EXPECT_FATAL(curve("MONTH", dir), "Invalid date in Met Station File: .*MONTHh2005.txt");
}

TEST_F(Met, StationsSpreadByInverseDistanceAndRejectPressure) {
  // A cell at the origin, stations 1000 m and 3000 m away.
  cells({{0.0, 0.0}});
  write_file(dir + "/a.xys", "XYS 1 1 speed\n0 10\n");
  write_file(dir + "/ad.xys", "XYS 1 1 dir\n0 90\n");
  write_file(dir + "/b.xys", "XYS 1 1 speed\n0 10\n");
  write_file(dir + "/bd.xys", "XYS 1 1 dir\n0 0\n");
  for (float power : {1.0f, 2.0f}) {
    WIND_DEFAULTS();
    met_stations.resize(2);
    met_stations[0].stafile = dir + "/a.xys";
    met_stations[0].stapath = dir + "/ad.xys";
    met_stations[0].xsta = 1000.0;
    met_stations[0].ysta = 0.0;
    met_stations[1].stafile = dir + "/b.xys";
    met_stations[1].stapath = dir + "/bd.xys";
    met_stations[1].xsta = 0.0;
    met_stations[1].ysta = -3000.0;
    met_stations[0].power = met_stations[1].power = power;
    wind_forcing.METSTA_WIND_ON = true;
    wind_forcing.uwind.assign(1);
    wind_forcing.vwind.assign(1);
    wind_forcing.tauwindx.assign(1);
    wind_forcing.tauwindy.assign(1);
    METSTA_INIT();
    // Weights are 1 / distance^power over their sum. For 1000 m and 3000 m, power 1 gives 1 / (1 +
    // 1/3) = 0.75 and power 2 gives 1 / (1 + 1/9) = 0.9. The first station blows along x and the
    // second along y, so each wind component below shows one weight.
    const float w1 = power == 1.0f ? 0.75f : 0.9f;
    EXPECT_NEAR(wind_forcing.METSTA_WEIGHT(1, 1), w1, 1e-6f);
    EXPECT_NEAR(wind_forcing.METSTA_WEIGHT(2, 1), 1.0f - w1, 1e-6f);
    flow_clock.RAMP_FACTOR = 1.0f;
    METSTA_EVAL();
    EXPECT_NEAR(wind_forcing.uwind(1), -10.0f * w1, 1e-4f);
    EXPECT_NEAR(wind_forcing.vwind(1), -10.0f * (1.0f - w1), 1e-4f);
    float tx = 0, ty = 0;
    wind_stress(wind_forcing.uwind(1), wind_forcing.vwind(1), tx, ty);
    // The stress is taken from the blended wind, not blended from the stations' stresses; since
    // the law is not linear the two differ. With a ramp of 1 the match is exact.
    EXPECT_EQ(wind_forcing.tauwindx(1), tx);
  }
  // The radial-basis path takes the station values at the stations.
  WIND_DEFAULTS();
  cells({{0.0, 0.0}, {1000.0, 0.0}, {0.0, 1000.0}});
  met_stations.resize(3);
  const double xs[3] = {0.0, 1000.0, 0.0}, ys[3] = {0.0, 0.0, 1000.0};
  for (int k = 0; k < 3; ++k) {
    met_stations[k].stafile = dir + "/a.xys";
    met_stations[k].stapath = dir + "/ad.xys";
    met_stations[k].xsta = xs[k];
    met_stations[k].ysta = ys[k];
  }
  wind_forcing.METSTA_INTERP_METHOD = 2;
  wind_forcing.WIND_LAGRANGIAN = 1;
  wind_forcing.uwind.assign(3);
  wind_forcing.vwind.assign(3);
  METSTA_INIT();
  METSTA_EVAL();
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(wind_forcing.uwind(i), -10.0f, 1e-3f);
  // A station pressure curve stops the set-up.
  WIND_DEFAULTS();
  met_stations.resize(1);
  met_stations[0].staname = "P1";
  met_stations[0].pressure = true;
  // No block is read here, so the line the message has to name is set by hand.
  met_stations[0].block_line = 7;
  EXPECT_FATAL(METSTA_INIT(), "Met-station pressure is not supported\n  Station: P1\n  Control file: .*line 7");
}

// ---- met files --------------------------------------------------------------------
// A snapshot header with every field at its columns (counted from 1).
std::string ow_header(int nlat, int nlon, float dx, float dy, float swlat, float swlon, int y, int mo,
                      int d, int h) {
  std::string s(80, ' ');
  // Overwrites exactly as many characters as it prints, so the line stays 80 long. Columns count
  // from 1 here and from 0 in the replace calls for the labels: iLat= fills positions 0 to 4, and
  // put(6) starts right after it at position 5.
  auto put = [&](std::size_t col, const char* fmt, auto v) {
    char b[32];
    const int n = std::snprintf(b, sizeof b, fmt, v);
    s.replace(col - 1, static_cast<std::size_t>(n), b);
  };
  s.replace(0, 5, "iLat=");
  put(6, "%4d", nlat);
  s.replace(9, 6, "iLong=");
  put(16, "%4d", nlon);
  s.replace(19, 3, "DX=");
  put(23, "%6.4f", dx);
  s.replace(28, 3, "DY=");
  put(32, "%6.4f", dy);
  s.replace(37, 6, "SWLat=");
  put(44, "%6.2f", swlat);
  s.replace(50, 6, "SWLon=");
  put(58, "%6.1f", swlon);
  s.replace(64, 4, " DT=");
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d%02d00", y, mo, d, h);
  s.replace(68, 12, b);
  return s;
}

TEST_F(Met, OceanweatherHeaderAndRecordsAndSingleFileEnd) {
  start_at(2005, 8, 28, 0, 24.0f);
  const std::string h = ow_header(57, 71, 0.25f, 0.25f, 20.0f, -98.0f, 2005, 8, 28, 12);
  ASSERT_EQ(h.size(), 80u) << h;
  double t = 0;
  ASSERT_TRUE(oceanweather_header_time(h, t));
  EXPECT_DOUBLE_EQ(t, 12.0);
  std::string file = "Oceanweather WIN/PRE\n" + h + "\n";
  for (int k = 0; k < 57 * 71; ++k) file += "1000.0 ";
  file += "\n";
  write_file(dir + "/ow.pre", file);
  wind_forcing.MET_FILE_TYPE = 0;
  wind_forcing.WIND_FILE_NAME = dir + "/ow.pre";
  grid_sizes.NCELLS = grid_sizes.NCELLS_D = 0;
  grid_settings.GRID_PROJ.datum = PROJ_NAD83;
  grid_settings.GRID_PROJ.system = PROJ_GEOGRAPHIC;
  grid_settings.GRID_PROJ.units = PROJ_DEGREES;
  WIND_GRID_READ();
  const WIND_FORCING& w = wind_forcing;
  EXPECT_EQ(w.WIND_GRID_NX, 57);
  EXPECT_EQ(w.WIND_GRID_NY, 71);
  // The header gives the south-west corner, the parameters the top row: 20 + (57 - 1) * 0.25 = 34.
  EXPECT_FLOAT_EQ(w.WIND_GRID_PARAM[0], 34.0f);
  EXPECT_FLOAT_EQ(w.WIND_GRID_PARAM[1], -98.0f);
  EXPECT_FLOAT_EQ(w.WIND_GRID_PARAM[2], 0.25f);
  EXPECT_FLOAT_EQ(w.WIND_GRID_PARAM[3], 0.25f);
  EXPECT_EQ(w.WIND_PROJECTION.system, PROJ_GEOGRAPHIC);
  FreeFormatFile f;
  ASSERT_TRUE(f.open(dir + "/ow.pre"));
  // The title line is passed here; the reader expects to stand at a snapshot header.
  f.skip_line();
  Array2<float> p(57, 71);
  int st = 1;
  MET_OCEANWEATHER_PRES_READ(f, 57, 71, t, p, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(p(57, 71), 100000.0f);
  // The file holds one snapshot. The first read past it reports the end as -1, and a further one
  // gives -4, so callers should test for a negative status, not for one value.
  MET_OCEANWEATHER_PRES_READ(f, 57, 71, t, p, st);
  EXPECT_EQ(st, -1);
  MET_OCEANWEATHER_PRES_READ(f, 57, 71, t, p, st);
  EXPECT_EQ(st, -4);

  // A fleet point: speed 10 from 90 and from 0.
  write_file(dir + "/fleet.txt", "2005082812\n10\n10\n90\n0\n");
  ASSERT_TRUE(f.open(dir + "/fleet.txt"));
  Array2<float> u(1, 2), v(1, 2);
  MET_FLEET_READ(f, 1, 2, t, u, v, st);
  EXPECT_EQ(st, 0);
  EXPECT_DOUBLE_EQ(t, 12.0);
  EXPECT_NEAR(u(1, 1), -10.0f, 1e-5f);
  EXPECT_NEAR(v(1, 1), 0.0f, 1e-5f);
  EXPECT_NEAR(v(1, 2), -10.0f, 1e-5f);
  MET_FLEET_READ(f, 1, 2, t, u, v, st);
  EXPECT_LT(st, 0);

  // Three single-file records at 1 h: the fourth read meets the end.
  write_file(dir + "/single.txt", "1 2 100000\n3 4 100100\n5 6 100200\n");
  ASSERT_TRUE(f.open(dir + "/single.txt"));
  Array2<float> q(1, 1), a(1, 1), b(1, 1);
  // Each read adds the increment to t, and the records carry no time of their own. Starting one
  // increment early puts the first record at hour 0.
  t = -1.0;
  for (int k = 0; k < 3; ++k) {
    MET_SINGLE_READ(f, 1, 1, t, a, b, q, 1.0f, st);
    EXPECT_EQ(st, 0);
    EXPECT_DOUBLE_EQ(t, k);
  }
  MET_SINGLE_READ(f, 1, 1, t, a, b, q, 1.0f, st);
  EXPECT_LT(st, 0);
  // The failed read leaves time and fields at the third record, so a caller can go on holding the
  // last values.
  EXPECT_DOUBLE_EQ(t, 2.0);
  EXPECT_EQ(a(1, 1), 5.0f);
  EXPECT_NE(diag_text().find("End of Meteorologic Single File Reached"), std::string::npos);

  write_file(dir + "/bad.txt", "1 2 100000\n3 x 100100\n");
  ASSERT_TRUE(f.open(dir + "/bad.txt"));
  Array2<float> g(2, 1), gv(2, 1), gp(2, 1);
  EXPECT_FATAL(MET_SINGLE_READ(f, 2, 1, t, g, gv, gp, 1.0f, st),
               "Invalid format for Meteorologic Single File\n  File: .*bad.txt, line 2");
  write_file(dir + "/badfleet.txt", "20050828xx\n10\n");
  ASSERT_TRUE(f.open(dir + "/badfleet.txt"));
  EXPECT_FATAL(MET_FLEET_READ(f, 1, 1, t, g, gv, st), "Invalid format for Meteorologic Fleet File");
  write_file(dir + "/badow.txt", "header\nnot a header\n");
  wind_forcing.WIND_FILE_NAME = dir + "/badow.txt";
  EXPECT_FATAL(WIND_GRID_READ(), "Problem reading wind grid from Oceanweather file");
}

TEST_F(Met, HeldRecordsBlendInTimeAndAStormCoreIsKept) {
  Array1<float> out(1), a(1, 10.0f), b(1, 20.0f), o2(1), a2(1, 0.0f), b2(1, 2.0f);
  INTERP_MET2HR(0.5, 0.0, 1.0, 1.0f, 1, out, a, b, &o2, &a2, &b2);
  EXPECT_NEAR(out(1), 15.0f, 1e-3f);
  EXPECT_NEAR(o2(1), 1.0f, 1e-5f);
  // Past the second record its value is held, 20, and the ramp of 0.5 makes it 10. The 10 of the
  // next call is another one: before the first record, that record's value is held with full ramp.
  INTERP_MET2HR(1.5, 0.0, 1.0, 0.5f, 1, out, a, b);
  EXPECT_EQ(out(1), 10.0f);
  INTERP_MET2HR(-1.0, 0.0, 1.0, 1.0f, 1, out, a, b);
  EXPECT_EQ(out(1), 10.0f);
  // A 950 hPa core on a 2 x 2 met grid reaches the cell; without a valid
  // corner the cell gets the ambient pressure.
  Array2<int> ij(2, 2, 1);
  Array2<float> wgt(4, 2, 0.25f), P(2, 2, 95000.0f);
  // Cell 2 gets index 0, which stands for no met cell. Cell 1 takes four corners of weight 0.25,
  // so 95000 comes out exactly unless the limits cut it.
  ij(1, 2) = ij(2, 2) = 0;
  Array1<float> p(2);
  const WIND_FORCING& w = wind_forcing;
  INTERP_SCAL_CURV2TEL(2, 2, 2, 2, ij, wgt, w.PRES_UNDEFINED, w.PRES_MIN, w.PRES_MAX, w.ATM_PRESSURE_AMBIENT, P, p);
  EXPECT_EQ(p(1), 95000.0f);
  EXPECT_EQ(p(2), 101325.0f);
}

// The coefficient cache: written once, read by the next run, rebuilt byte
// for byte when damaged or when the grid has moved.
TEST_F(Met, TheCoefficientCacheIsReadAgainAndRebuiltWhenItDoesNotFit) {
  cells({{5.0, 5.0}, {15.0, 5.0}, {25.0, 15.0}, {100.0, 100.0}});
  grid_settings.GRID_ROTATION = 360.0f;
  WIND_FORCING& w = wind_forcing;
  w.MET_FILE_TYPE = 6;
  w.WIND_GRID_NX = 3;
  w.WIND_GRID_NY = 4;
  // Top 20, left 0 and spacing 10: the rows lie at y = 20, 10 and 0, the columns at x = 0 to 30.
  // The cell at (5, 5) lies between rows 2 and 3, hence its index 2.
  w.WIND_GRID_PARAM = {20.0f, 0.0f, 10.0f, 10.0f};
  w.WIND_COEF_FILE_NAME = dir + "/Intpcoef_wndfl.bin";
  WIND_GRID_READ();
  WIND_INTPCOEF();
  const std::string good = read_file(w.WIND_COEF_FILE_NAME);
  EXPECT_EQ(good.size(), 36u + 40u * 4u + 8u + 24u);
  EXPECT_EQ(w.WIND_COEF_INDEX(1, 1), 2);  // row 2 (y 10) above it... the cell holding y = 5
  const std::string text = diag_text();
  EXPECT_NE(text.find("Calculating wind-to-flow"), std::string::npos);
  // The cell off the grid takes the nearest node, (1, 4), with weight 1.
  EXPECT_EQ(w.WIND_COEF_INDEX(1, 4), 1);
  EXPECT_EQ(w.WIND_COEF_INDEX(2, 4), 3);
  // The index names the cell's first corner, (1, 3), and corner (1, 2) of that cell is one column
  // on: node (1, 4), at x = 30 and y = 20.
  EXPECT_EQ(w.WIND_COEF_WEIGHT(curv_slot(1, 2), 4), 1.0f);

  // Removed so that the text checked next comes from the second call alone.
  std::filesystem::remove(diag_file_data.diag_file);
  WIND_INTPCOEF();
  EXPECT_NE(diag_text().find("Reading wind-to-flow"), std::string::npos);
  EXPECT_EQ(diag_text().find("Calculating"), std::string::npos);

  // Each damaged file has to be recognised, recomputed and written again; the comparison with good
  // covers every byte, so a run after damage leaves the same cache as a first run.
  auto damaged = [&](const std::string& bytes) {
    write_file(w.WIND_COEF_FILE_NAME, bytes);
    WIND_INTPCOEF();
    EXPECT_EQ(read_file(w.WIND_COEF_FILE_NAME), good);
  };
  damaged(good.substr(0, good.size() - 50));  // truncated
  std::string three = good;
  three[4] = 3;  // first record 3
  damaged(three);
  // A moved origin with the same counts: the fingerprint differs.
  grid.xglob(1) += 1.0;
  // Comparing counts would not be enough here, as moving one cell changes none of them. Moving it
  // back has to bring back the original bytes.
  WIND_INTPCOEF();
  EXPECT_NE(read_file(w.WIND_COEF_FILE_NAME), good);
  grid.xglob(1) -= 1.0;
  WIND_INTPCOEF();
  EXPECT_EQ(read_file(w.WIND_COEF_FILE_NAME), good);

  // An unwritable folder warns.
  w.WIND_COEF_FILE_NAME = dir + "/no/such/folder/Intpcoef_wndfl.bin";
  WIND_INTPCOEF();
  EXPECT_NE(diag_text().find("Could not save the wind-to-flow interpolation coefficients"), std::string::npos);
  // A grid under 2 points a side is refused.
  w.WIND_GRID_NX = 1;
  EXPECT_FATAL(WIND_GRID_READ(), "The wind grid needs at least 2 points a side");
  w.WIND_GRID_NX = 0;
  EXPECT_FATAL(WIND_GRID_READ(), "Must specify wind grid size");
}

// The drag of the wind relative to the water, and what the flow reads of it.
TEST_F(Met, TheLagrangianDragFollowsTheWindRelativeToTheWater) {
  cells({{0.0, 0.0}, {10.0, 0.0}, {20.0, 0.0}, {30.0, 0.0}});
  const std::size_t n = 4;
  grid.areap.assign(n, 100.0f);
  flow.u.assign(n, 0.0f);
  flow.v.assign(n, 0.0f);
  flow.us.assign(n, 0.0f);
  flow.vs.assign(n, 0.0f);
  flow.u(2) = 10.0f;  // moving with the wind
  flow.u(3) = 1.0f;   // 1 m/s along it
  flow.us(4) = 0.5f;  // drift adds to the relative wind
  WIND_FORCING& w = wind_forcing;
  w.WIND_CURVE_ON = true;
  w.WIND_LAGRANGIAN = 1;
  w.WIND_CONST_U = 10.0f;
  w.winddragrel.assign(n, 0.0f);
  flow_clock.RAMP_FACTOR = 1.0f;
  WIND_LAGRANGIAN_UPDATE();
  // The drag is 0.0012 * speed * coefficient * area, the speed being that relative to the water:
  // 0.0012 * 10 * 1.61455e-3 * 100 = 0.00193746. Cell 3 has 10 - 1 = 9 m/s and cell 4 has 10 + 0.5
  // = 10.5.
  EXPECT_NEAR(w.winddragrel(1), 0.00193746f, 1e-8f);
  EXPECT_EQ(w.winddragrel(2), 0.0f);
  EXPECT_NEAR(w.winddragrel(3), 0.0012f * 9.0f * WIND_DRAG_COEF(9.0f) * 100.0f, 1e-9f);
  EXPECT_NEAR(w.winddragrel(4), 0.0012f * 10.5f * WIND_DRAG_COEF(10.5f) * 100.0f, 1e-9f);
  flow_clock.RAMP_FACTOR = 0.0f;
  WIND_LAGRANGIAN_UPDATE();
  for (std::size_t i = 1; i <= n; ++i) EXPECT_EQ(w.winddragrel(i), 0.0f);

  // The surface stress of the vertical profile is in N/m^2.
  w.WIND_LAGRANGIAN = 0;
  w.WIND_CONST_TAUX = 1.0e-4f;
  w.WIND_CONST_TAUY = -2.0e-4f;
  // tx starts at 0.5 to show that the call adds to what is there: 0.5 + 1025 * 1e-4 = 0.6025.
  // Callers therefore have to set both values first.
  float tx = 0.5f, ty = 0.0f;
  MET_SURFACE_STRESS(1, tx, ty);
  EXPECT_NEAR(tx, 0.5f + 1025.0f * 1.0e-4f, 1e-6f);
  EXPECT_NEAR(ty, -1025.0f * 2.0e-4f, 1e-6f);
  EXPECT_NEAR(MET_DRAG_FACTOR(1), WIND_DRAG_FACTOR(10.0f, 0.0f), 1e-12f);
  // Rain and evaporation rates reach the flow step.
  w.RAINEVAP_ON = true;
  w.RAIN_RATE = 0.01f;
  w.EVAP_RATE = 0.002f;
  float P = 0, E = 0;
  ASSERT_TRUE(MET_PRECIP_EVAP(P, E));
  EXPECT_EQ(P, 0.01f);
  EXPECT_EQ(E, 0.002f);
}

// The neighbour mean over the flow grid takes wet neighbours only and
// leaves dry cells as they are.
TEST_F(Met, FlowGridSmoothingAveragesWetNeighbours) {
  cells({{0.0, 0.0}, {10.0, 0.0}, {20.0, 0.0}});
  grid.ncface.assign(3, 2);
  // 0 is a face without a neighbour; the second faces of cells 1 and 3 keep it.
  grid.cell2cell.assign(2, 3, 0);
  grid.cell2cell(1, 1) = 2;
  grid.cell2cell(1, 2) = 1;
  grid.cell2cell(2, 2) = 3;
  grid.cell2cell(1, 3) = 2;
  Array1<int> iwet(3, 1);
  iwet(3) = 0;
  Array1<float> a(3), b(3), wa, wb;
  a(1) = 0.0f, a(2) = 3.0f, a(3) = 6.0f;
  b(1) = 1.0f, b(2) = 1.0f, b(3) = 1.0f;
  SMOOTH_FLOWGRID_VEC(a, b, 0, iwet, wa, wb);
  EXPECT_EQ(a(2), 3.0f);
  SMOOTH_FLOWGRID_VEC(a, b, 1, iwet, wa, wb);
  EXPECT_EQ(a(1), 1.5f);
  // Cell 3 is dry and left out, so this is (3 + 0) / 2. A pass reads the values from before it:
  // with cell 1 already updated to 1.5 the result would be 2.25.
  EXPECT_EQ(a(2), 1.5f);
  EXPECT_EQ(a(3), 6.0f);
  EXPECT_EQ(b(2), 1.0f);
  // Both wet cells hold 1.5 by now, so further passes change nothing. The work array is sized by
  // the call, not by the caller.
  SMOOTH_FLOWGRID_SCAL(a, 2, iwet, wa);
  EXPECT_EQ(a(1), 1.5f);
  EXPECT_EQ(wa.size(), 3u);
}

// Blended Sea Winds: one big-endian file per day, records of 1440 x 719
// reals (longitude fastest) put on 719 rows of latitude by 1440 columns.
TEST_F(Met, BlendedSeaWindsRecordsAreTransposedToRowsOfLatitude) {
  start_at(2010, 3, 4, 0, 24.0f);
  const std::string stem = dir + "/uv";
  {
    // The stream lives in a block of its own, so the file is flushed and closed before
    // MET_BSW_READ opens it.
    std::ofstream o(stem + "20100304", std::ios::binary);
    const std::uint32_t len = 1440u * 719u * 4u;
    // Shifts give the high byte first whatever the byte order of the machine. The record's length
    // is written before and after its data, as in Fortran sequential files.
    auto put_be = [&](std::uint32_t x) {
      const unsigned char b[4] = {static_cast<unsigned char>(x >> 24), static_cast<unsigned char>(x >> 16),
                                  static_cast<unsigned char>(x >> 8), static_cast<unsigned char>(x)};
      o.write(reinterpret_cast<const char*>(b), 4);
    };
    std::vector<unsigned char> rec(len);
    for (int pair = 0; pair < 2; ++pair)
      for (int comp = 0; comp < 2; ++comp) {
        for (std::size_t k = 0; k < 1440u * 719u; ++k) {
          // value = record + longitude index / 10000 + latitude index
          const std::size_t lon = k % 1440, lat = k / 1440;
          const float v = static_cast<float>(10 * pair + comp) + static_cast<float>(lat) + lon * 1e-4f;
          std::uint32_t b;
          std::memcpy(&b, &v, 4);
          rec[4 * k] = static_cast<unsigned char>(b >> 24);
          rec[4 * k + 1] = static_cast<unsigned char>(b >> 16);
          rec[4 * k + 2] = static_cast<unsigned char>(b >> 8);
          rec[4 * k + 3] = static_cast<unsigned char>(b);
        }
        put_be(len);
        o.write(reinterpret_cast<const char*>(rec.data()), len);
        put_be(len);
      }
  }
  Array2<float> u(719, 1440), v(719, 1440);
  int st = 1;
  MET_BSW_READ(stem, 0.0, u, v, st);  // hour 0: the first pair
  EXPECT_EQ(st, 0);
  EXPECT_FLOAT_EQ(u(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(v(1, 1), 1.0f);
  // Row 3, column 2 is latitude index 2 and longitude index 1: 2 + 1e-4. With the two indices
  // swapped it would be 1 + 2e-4.
  EXPECT_FLOAT_EQ(u(3, 2), 2.0f + 1e-4f);
  MET_BSW_READ(stem, 5.0, u, v, st);  // hour 5: the pair of hour 6
  EXPECT_FLOAT_EQ(u(1, 1), 10.0f);
  // The last node shows that the whole record was read: second pair, second component gives 11,
  // latitude index 718, and longitude index 1439 adds 0.1439.
  EXPECT_FLOAT_EQ(v(719, 1440), 11.0f + 718.0f + 0.1439f);
}

}  // namespace
}  // namespace vrx::test
