// Runs of the program under wind, atmospheric pressure and rain, checked
// against their analytic balances: the wind set-up of a closed basin, the
// inverse barometer at a water-level boundary, the slope under a pressure
// gradient and the rise under rain; every wind source gives one wind; the
// results do not depend on the thread count or on a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "grid/projection.h"
#include "support/case_files.h"

namespace vrx {
namespace {

constexpr int kNx = 50, kNy = 10;
constexpr double kDx = 200.0, kDepth = 5.0;
// tau / (g h) of 10 m/s: 0.0012 Cd(10) 10^2 / (9.81 x 5).
constexpr double kSetupSlope = 0.0012 * 1.61455e-3 * 100.0 / (9.81 * 5.0);

std::string basin_cart(double angle = 0.0, double x0 = 0.0, double y0 = 0.0) {
  return test::cart_text(kNx, kNy, kDx, kDepth, angle, x0, y0);
}

// The same basin as a mesh of quadrilaterals, numbered row by row.
std::string basin_2dm() {
  std::ostringstream s;
  s << "MESH2D\n";
  auto id = [](int i, int j) { return j * (kNx + 1) + i + 1; };
  for (int j = 0; j <= kNy; ++j)
    for (int i = 0; i <= kNx; ++i) s << "ND " << id(i, j) << " " << i * kDx << " " << j * kDx << " " << kDepth << "\n";
  int e = 1;
  for (int j = 0; j < kNy; ++j)
    for (int i = 0; i < kNx; ++i)
      s << "E4Q " << e++ << " " << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1) << " " << id(i, j + 1)
        << " 1\n";
  return s.str();
}

using test::read_solution;
using test::run_case;
using test::Solution;

// Where the values of a solution stand: cell centres of the Cartesian grid,
// or the nodes of the mesh (which writes node values).
struct Layout {
  int nx = kNx, ny = kNy;
  double x0 = 0.5 * kDx;
};
const Layout kCells{}, kNodes{kNx + 1, kNy + 1, 0.0};

// Least-squares slope of the row-averaged level along x (or y) at step k.
double slope_along(const Solution& s, std::size_t k, bool along_y = false, const Layout& L = kCells) {
  const int n = along_y ? L.ny : L.nx, m = along_y ? L.nx : L.ny;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int a = 0; a < n; ++a) {
    double mean = 0.0;
    for (int b = 0; b < m; ++b) {
      const int i = along_y ? b : a, j = along_y ? a : b;
      mean += s.at(k, j * L.nx + i + 1);
    }
    mean /= m;
    const double x = L.x0 + a * kDx;
    sx += x;
    sy += mean;
    sxx += x * x;
    sxy += x * mean;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// Mean of the slopes of the last 3 h of output.
double late_slope(const Solution& s, bool along_y = false, const Layout& L = kCells) {
  double sum = 0.0;
  int n = 0;
  const double from = s.times.empty() ? 0.0 : s.times.back() - 3.0;
  for (std::size_t k = 0; k < s.times.size(); ++k)
    if (s.times[k] >= from - 1e-6) {
      sum += slope_along(s, k, along_y, L);
      ++n;
    }
  return n ? sum / n : 0.0;
}

const std::string kRun =
    "HYDRO_TIMESTEP 600 sec\nDURATION_RUN 24 hrs\nDURATION_RAMP 3 hrs\nMANNINGS_N_CONSTANT 0.02\n"
    "USE_WALL_FRICTION_TERMS OFF\nNUM_THREADS 1\nTIME_LIST_1 1 21 24 0.5\nWSE_OUT_TIMES_LIST 1\n";

std::string curve_files(const std::string& dir, double speed, double from) {
  std::ostringstream s, d;
  s << "XYS 1 2 speed\n0 " << speed << "\n100 " << speed << "\n";
  d << "XYS 1 2 dir\n0 " << from << "\n100 " << from << "\n";
  test::write_file(dir + "/speed.xys", s.str());
  test::write_file(dir + "/dir.xys", d.str());
  return "WIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n";
}

TEST(MetRuns, AClosedBasinTakesTheWindSetUpOfItsBalance) {
  const struct {
    const char* name;
    bool mesh;
    double angle, from;
    bool lagrangian;
  } cases[] = {{"cart", false, 0.0, 270.0, false},
               {"mesh", true, 0.0, 270.0, false},
               {"lagr", false, 0.0, 270.0, true},
               {"turned", false, 90.0, 0.0, false}};
  for (const auto& c : cases) {
    const std::string dir = test::make_temp_dir(std::string("setup_") + c.name);
    test::write_file(dir + "/basin.cart", basin_cart(c.angle));
    test::write_file(dir + "/basin.2dm", basin_2dm());
    const std::string cards = std::string("GRID_FILE ") + (c.mesh ? "basin.2dm\n" : "basin.cart\n") + kRun +
                              curve_files(dir, 10.0, c.from) +
                              (c.lagrangian ? "WIND_REFERENCE_FRAME LAGRANGIAN\n" : "") + "END_PARAMETERS\n";
    test::write_file(dir + "/b.vxcards", cards);
    const auto r = run_case(dir, "b");
    ASSERT_EQ(r.exit_code, 0) << c.name << r.out;
    const Solution s = read_solution(dir + "/b_sol.h5", "Simulation/Water_Elevation");
    ASSERT_EQ(s.times.size(), 7u) << c.name;
    const Layout& L = c.mesh ? kNodes : kCells;
    const double slope = late_slope(s, false, L);
    EXPECT_NEAR(slope / kSetupSlope, 1.0, 0.03) << c.name << ": slope " << slope;
    EXPECT_LT(s.at(6, 1), 0.0f) << c.name;  // low upwind
    EXPECT_GT(s.at(6, L.nx), 0.0f) << c.name;
    EXPECT_LT(std::fabs(late_slope(s, true, L)), 0.01 * kSetupSlope) << c.name;
  }
}

TEST(MetRuns, APressureCurveRaisesTheWaterLevelBoundaryByTheInverseBarometer) {
  const std::string dir = test::make_temp_dir("barometer");
  test::write_file(dir + "/basin.cart", basin_cart());
  test::write_file(dir + "/basin.bid", test::bid_text({test::column_ids(kNx, kNy, 0)}));
  // 100 Pa below an ambient of 1013.25 mb.
  test::write_file(dir + "/p.xys", "XYS 1 2 pressure\n0 101225\n100 101225\n");
  test::write_file(dir + "/b.vxcards",
                   "GRID_FILE basin.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 12 hrs\nDURATION_RAMP 3 hrs\n"
                   "MANNINGS_N_CONSTANT 0.02\nUSE_WALL_FRICTION_TERMS OFF\nNUM_THREADS 1\n"
                   "TIME_LIST_1 1 12 12 1\nWSE_OUT_TIMES_LIST 1\n"
                   "AMBIENT_ATM_PRESSURE 1013.25\nATM_PRESSURE_CURVE p.xys\n"
                   "BOUNDARY_BEGIN\n  CELLSTRING basin.bid 1\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\n"
                   "BOUNDARY_END\nEND_PARAMETERS\n");
  const auto r = run_case(dir, "b");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("  Pressure Curve:               p.xys\n  Ambient Atm Pressure:         101325.00 Pa"),
            std::string::npos) << r.out;
  const Solution s = read_solution(dir + "/b_sol.h5", "Simulation/Water_Elevation");
  ASSERT_EQ(s.times.size(), 1u);
  const double rise = 100.0 / (1025.0 * 9.81);
  for (int i = 1; i <= kNx * kNy; ++i) ASSERT_NEAR(s.at(0, i), rise, 2.0e-4) << "cell " << i;
}

// A single file of wind and pressure records on a met grid covering the
// basin, with the pressure p0 + dpdx x and the wind given.
void single_file(const std::string& file, int records, double u, double v, double dpdx) {
  std::ostringstream s;
  s.precision(10);
  // Rows from y = 2200 down to -200, columns from x = -200 to 10200, 400 m apart.
  const int nrow = 7, ncol = 27;
  for (int k = 0; k < records; ++k)
    for (int i = 0; i < nrow; ++i)
      for (int j = 0; j < ncol; ++j) {
        const double x = -200.0 + 400.0 * j;
        s << u << " " << v << " " << 100000.0 + dpdx * x << "\n";
      }
  test::write_file(file, s.str());
}

const std::string kSingleCards =
    "WIND_PRESSURE_SINGLE_FILE met.txt\nWIND_PRESSURE_GRID_PARAM 7 27 2200 -200 400 400\n"
    "WIND_PRESSURE_TIME_INCREMENT 6 hrs\n";

TEST(MetRuns, APressureGradientTiltsTheBasinAndKeepsItsVolume) {
  const std::string dir = test::make_temp_dir("pgrad");
  test::write_file(dir + "/basin.cart", basin_cart());
  single_file(dir + "/met.txt", 6, 0.0, 0.0, 0.01);
  test::write_file(dir + "/b.vxcards", "GRID_FILE basin.cart\n" + kRun + kSingleCards +
                                           "ATM_PRESS_GRAD_OUTPUT ON\nWIND_OUT_TIMES_LIST 1\n"
                                           "END_PARAMETERS\n");
  const auto r = run_case(dir, "b");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const Solution s = read_solution(dir + "/b_sol.h5", "Simulation/Water_Elevation");
  ASSERT_EQ(s.times.size(), 7u);
  const double want = -0.01 / (1025.0 * 9.81);
  EXPECT_NEAR(late_slope(s) / want, 1.0, 0.03) << late_slope(s);
  double vol = 0.0;
  for (int i = 1; i <= kNx * kNy; ++i) vol += s.at(6, i);
  EXPECT_LT(std::fabs(vol * kDx * kDx) / (kNx * kNy * kDx * kDx * kDepth), 1e-6);
  const Solution g = read_solution(dir + "/b_sol.h5", "Simulation/Atm_Pressure_GradX");
  ASSERT_FALSE(g.times.empty());
  for (int j = 2; j < kNy - 2; ++j)
    for (int i = 2; i < kNx - 2; ++i) EXPECT_NEAR(g.at(0, j * kNx + i + 1), 0.01, 1e-4);
  // The coefficient cache was written beside the control file, and a second
  // run reads it.
  const auto r2 = run_case(dir, "b");
  ASSERT_EQ(r2.exit_code, 0) << r2.out;
  EXPECT_NE(r2.out.find("Reading wind-to-flow interpolation coefficients"), std::string::npos);
}

TEST(MetRuns, RainRaisesTheBasinByItsRampedDepth) {
  const std::string dir = test::make_temp_dir("rain");
  test::write_file(dir + "/basin.cart", basin_cart());
  test::write_file(dir + "/b.vxcards",
                   "GRID_FILE basin.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RUN 10 hrs\nDURATION_RAMP 3 hrs\n"
                   "MANNINGS_N_CONSTANT 0.02\nNUM_THREADS 1\nTIME_LIST_1 1 10 10 1\nWSE_OUT_TIMES_LIST 1\n"
                   "RAIN 0.01\nEND_PARAMETERS\n");
  const auto r = run_case(dir, "b");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Precipitation/Evaporation:      ON"), std::string::npos) << r.out;
  const Solution s = read_solution(dir + "/b_sol.h5", "Simulation/Water_Elevation");
  ASSERT_EQ(s.times.size(), 1u);
  // Steps of 600 s; the ramp factor of step k (ending at k dt) rises as
  // 0.5 - 0.5 cos(pi t / 3 h) to 1.
  double want = 0.0;
  for (int k = 1; k <= 60; ++k) {
    const float a = std::min(static_cast<float>(k * 600.0 / 3600.0), 3.0f) / 3.0f;
    const float ramp = 0.5f - 0.5f * std::cos(3.1415927f * a);
    want += ramp * 0.01 * 600.0 / 3600.0;
  }
  for (int i = 1; i <= kNx * kNy; i += 37) EXPECT_NEAR(s.at(0, i), want, 1e-4 * want + 1e-6) << i;
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

// Records whose wind turns and strengthens, with a pressure gradient.
void turning_single_file(const std::string& file, int records) {
  std::ostringstream s;
  s.precision(10);
  for (int k = 0; k < records; ++k)
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j < 27; ++j) {
        const double x = -200.0 + 400.0 * j, y = 2200.0 - 400.0 * i;
        s << 6.0 + k + 0.0001 * x << " " << 3.0 - k + 0.0002 * y << " " << 100000.0 + 0.005 * x - 0.003 * k * y
          << "\n";
      }
  test::write_file(file, s.str());
}

TEST(MetRuns, AFieldRunIsTheSameAtAnyThreadCountAndAcrossARestart) {
  const std::string cards = "GRID_FILE basin.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RAMP 2 hrs\n"
                            "MANNINGS_N_CONSTANT 0.02\nTIME_LIST_1 1 0 12 2\nWSE_OUT_TIMES_LIST 1\n"
                            "VEL_OUT_TIMES_LIST 1\n" +
                            kSingleCards;
  auto make = [&](const std::string& tag, const std::string& extra) {
    const std::string dir = test::make_temp_dir(tag);
    test::write_file(dir + "/basin.cart", basin_cart());
    turning_single_file(dir + "/met.txt", 3);
    test::write_file(dir + "/b.vxcards", cards + extra + "END_PARAMETERS\n");
    return dir;
  };
  const std::string one = make("met_t1", "NUM_THREADS 1\nDURATION_RUN 12 hrs\n");
  const std::string four = make("met_t4", "NUM_THREADS 4\nDURATION_RUN 12 hrs\n");
  const std::string part = make("met_part", "NUM_THREADS 1\nDURATION_RUN 6 hrs\nHOT_START_TIME 6 hrs\n");
  for (const std::string& d : {one, four, part}) {
    const auto r = run_case(d, "b");
    ASSERT_EQ(r.exit_code, 0) << d << r.out;
  }
  const std::string cont = make("met_cont", "NUM_THREADS 1\nDURATION_RUN 12 hrs\n"
                                            "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\nHOT_START_TIME 6 hrs\n");
  ASSERT_EQ(test::run_command("cp " + part + "/Hot_Start.h5 " + cont + "/").exit_code, 0);
  const auto r = run_case(cont, "b");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (const char* ds : {"Simulation/Water_Elevation", "Simulation/Current_Velocity"}) {
    const Solution a = read_solution(one + "/b_sol.h5", ds);
    const Solution b = read_solution(four + "/b_sol.h5", ds);
    const Solution c = read_solution(cont + "/b_sol.h5", ds);
    ASSERT_EQ(a.times.size(), 7u) << ds;
    ASSERT_EQ(b.values.size(), a.values.size()) << ds;
    EXPECT_TRUE(a.values == b.values) << ds << ": 1 and 4 threads differ";
    ASSERT_FALSE(c.times.empty()) << ds;
    // The last step of the continued run equals the uninterrupted one: the
    // met records are held again as they were. (A restarted flow run is not
    // bit for bit today, with or without met forcing: its levels differ in
    // the last digit, about 1e-8 m here.)
    const std::size_t per = a.ncells * a.ncomp;
    EXPECT_EQ(c.times.back(), 12.0) << ds;
    double worst = 0.0;
    for (std::size_t k = 0; k < per; ++k)
      worst = std::max(worst, std::fabs(double(a.values[a.values.size() - per + k]) -
                                        c.values[c.values.size() - per + k]));
    EXPECT_LT(worst, 1.0e-6) << ds << ": the restart differs";
  }
}

// A run continued from a hot-start file into a folder of its own begins its
// met records at the file's time: each record holds the wind and pressure of
// its time, ramped as the uninterrupted run's record of that time, bit for
// bit. Curves that change in time and a turning met file, continued inside
// the ramp and after it.
TEST(MetRuns, AContinuedRunBeginsItsMetRecordsWithTheForcingOfItsTime) {
  const std::string base = "VRX_VERSION 5.0\nGRID_FILE basin.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RAMP 2 hrs\n"
                           "MANNINGS_N_CONSTANT 0.02\nNUM_THREADS 1\nTIME_LIST_1 1 0 6 1\n"
                           "WIND_OUT_TIMES_LIST 1\nATM_PRESS_OUTPUT ON\n";
  const struct {
    const char* name;
    std::string cards;
    std::vector<const char*> groups;
  } cases[] = {
      {"curves",
       "WIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\nAMBIENT_ATM_PRESSURE 1013.25\n"
       "ATM_PRESSURE_CURVE p.xys\n",
       {"Simulation/Wind_Velocity", "Simulation/Wind_Magnitude", "Simulation/Atm_Pressure"}},
      {"field", kSingleCards, {"Simulation/Wind_Velocity", "Simulation/Atm_Pressure"}},
  };
  for (const auto& c : cases) {
    auto make = [&](const std::string& tag, const std::string& extra) {
      const std::string dir = test::make_temp_dir(std::string("met_start_") + c.name + "_" + tag);
      test::write_file(dir + "/basin.cart", basin_cart());
      test::write_file(dir + "/speed.xys", "XYS 1 3 speed\n0 6\n6 15\n100 15\n");
      test::write_file(dir + "/dir.xys", "XYS 1 3 dir\n0 200\n6 290\n100 290\n");
      test::write_file(dir + "/p.xys", "XYS 1 3 pressure\n0 101000\n6 100400\n100 100400\n");
      turning_single_file(dir + "/met.txt", 3);
      test::write_file(dir + "/b.vxcards", base + c.cards + extra + "END_PARAMETERS\n");
      return dir;
    };
    const std::string whole = make("whole", "DURATION_RUN 6 hrs\n");
    auto r = run_case(whole, "b");
    ASSERT_EQ(r.exit_code, 0) << c.name << r.out;
    for (const int at : {1, 3}) {
      const std::string H = std::to_string(at);
      const std::string part = make("part" + H, "DURATION_RUN " + H + " hrs\nHOT_START_TIME " + H + " hrs\n");
      r = run_case(part, "b");
      ASSERT_EQ(r.exit_code, 0) << c.name << r.out;
      const std::string cont = make("cont" + H, "DURATION_RUN 6 hrs\nINITIAL_STARTUP_FILE Hot_Start.h5\n");
      ASSERT_EQ(test::run_command("cp " + part + "/Hot_Start.h5 " + cont + "/").exit_code, 0);
      r = run_case(cont, "b");
      ASSERT_EQ(r.exit_code, 0) << c.name << " from " << at << " h" << r.out;
      for (const char* g : c.groups) {
        const Solution a = read_solution(whole + "/b_met.h5", g);
        const Solution b = read_solution(cont + "/b_met.h5", g);
        const std::string what = std::string(c.name) + " from " + H + " h, " + g;
        ASSERT_EQ(a.times.size(), 7u) << what;
        ASSERT_EQ(b.times.size(), static_cast<std::size_t>(7 - at)) << what;
        EXPECT_EQ(b.times.front(), double(at)) << what;
        const std::size_t per = a.ncells * a.ncomp;
        ASSERT_EQ(b.values.size(), b.times.size() * per) << what;
        for (std::size_t k = 0; k < b.times.size(); ++k) {
          const auto from = a.values.begin() + static_cast<std::ptrdiff_t>((k + static_cast<std::size_t>(at)) * per);
          const std::vector<float> want(from, from + static_cast<std::ptrdiff_t>(per));
          const std::vector<float> got(b.values.begin() + static_cast<std::ptrdiff_t>(k * per),
                                       b.values.begin() + static_cast<std::ptrdiff_t>((k + 1) * per));
          EXPECT_TRUE(got == want) << what << ": the record at " << b.times[k] << " h differs, first cell "
                                   << got[0] << " against " << want[0];
        }
      }
    }
  }
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

// The basin turned by 30 degrees in UTM zone 15 (NAD83) under 12 m/s from
// 240, given as a curve, a met station's yearly file, a single file, a fleet
// file and an Oceanweather file: one wind, one stress, one set-up.
TEST(MetRuns, FiveSourcesOfOneWindGiveOneStressAndOneSetUp) {
  const std::string common =
      "GRID_FILE basin.cart\nHORIZONTAL_PROJECTION_BEGIN\nDATUM NAD83\nCOORDINATE_SYSTEM UTM\nZONE 15\n"
      "UNITS METERS\nHORIZONTAL_PROJECTION_END\nSTARTING_DATE_TIME 2015-01-01 00:00:00\n" + kRun +
      "WIND_STRESS_OUTPUT ON\nWIND_OUT_TIMES_LIST 1\nDURATION_RUN 12 hrs\nTIME_LIST_1 1 9 12 0.5\n";
  // The met grids of the single and fleet files, in the grid's projection.
  const std::string utm_grid = "WIND_PRESSURE_GRID_PARAM 13 15 3004000 498000 1000 1000\n";
  const double kD2R = 3.14159265358979 / 180.0;
  const double east = 12.0 * std::sin(60.0 * kD2R), north = 12.0 * std::cos(60.0 * kD2R);
  struct Source {
    std::string name, cards;
    std::function<void(const std::string&)> files;
  };
  const std::vector<Source> sources = {
      {"curve", "", [&](const std::string& d) { (void)curve_files(d, 12.0, 240.0); }},
      {"station", "MET_STATION_BEGIN\n  NAME S\n  MET_FILE S\n  COORDINATES 505000 2998000\nMET_STATION_END\n",
       [](const std::string& d) {
         std::string s = "#YY MM DD hh mm WDIR WSPD\n#yr mo dy hr mn degT m/s\n";
         for (int h = 0; h <= 36; h += 12) {
           char b[80];
           std::snprintf(b, sizeof b, "2015 01 %02d %02d 00 240 12.0 0 0 0 0 0 1013\n", 1 + h / 24, h % 24);
           s += b;
         }
         test::write_file(d + "/Sh2015.txt", s);
       }},
      {"single", "WIND_PRESSURE_SINGLE_FILE met.txt\n" + utm_grid + "WIND_PRESSURE_TIME_INCREMENT 24 hrs\n",
       [&](const std::string& d) {
         std::ostringstream s;
         s.precision(9);
         for (int k = 0; k < 3 * 13 * 15; ++k) s << east << " " << north << " 101325\n";
         test::write_file(d + "/met.txt", s.str());
       }},
      {"fleet", "WIND_FLEET_FILE fleet.txt\n" + utm_grid,
       [](const std::string& d) {
         std::string s;
         for (const char* date : {"2015010100", "2015010300"}) {
           s += std::string(date) + "\n";
           for (int k = 0; k < 13 * 15; ++k) s += "12.0\n";
           for (int k = 0; k < 13 * 15; ++k) s += "240.0\n";
         }
         test::write_file(d + "/fleet.txt", s);
       }},
      {"oceanweather", "OCEANWEATHER_WIND_FILE ow.win\n",
       [&](const std::string& d) {
         std::ostringstream s;
         s.precision(9);
         s << "Oceanweather WIN/PRE Format\n";
         for (const char* date : {"201501010000", "201501030000"}) {
           // 7 latitudes from 26.8, 6 longitudes from -93.2, 0.1 degrees apart.
           s << "iLat=   7iLong=   6DX=0.1000DY=0.1000SWLat=26.80000SWLon=-93.2000DT=" << date << "\n";
           for (int k = 0; k < 42; ++k) s << east << (k % 8 == 7 ? "\n" : " ");
           s << "\n";
           for (int k = 0; k < 42; ++k) s << north << (k % 8 == 7 ? "\n" : " ");
           s << "\n";
         }
         test::write_file(d + "/ow.win", s.str());
       }},
  };
  std::vector<Solution> stress;
  for (const Source& src : sources) {
    const std::string dir = test::make_temp_dir("five_" + src.name);
    test::write_file(dir + "/basin.cart", basin_cart(30.0, 500000.0, 3000000.0));
    src.files(dir);
    const std::string wind = src.name == "curve" ? "WIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n" : src.cards;
    test::write_file(dir + "/b.vxcards", common + wind + "END_PARAMETERS\n");
    const auto r = run_case(dir, "b");
    ASSERT_EQ(r.exit_code, 0) << src.name << r.out;
    const Solution s = read_solution(dir + "/b_sol.h5", "Simulation/Water_Elevation");
    ASSERT_EQ(s.times.size(), 7u) << src.name;
    const Solution w = read_solution(dir + "/b_sol.h5", "Simulation/Wind_Velocity");
    ASSERT_FALSE(w.times.empty()) << src.name;
    EXPECT_NEAR(w.at(w.times.size() - 1, 1, 0), 6.0, 1e-3) << src.name;
    EXPECT_NEAR(w.at(w.times.size() - 1, 1, 1), 12.0 * std::sin(60.0 * kD2R), 1e-3) << src.name;
    float tx = 0.0f, ty = 0.0f;
    {
      // Kinematic stress of the wind: 0.0012 Cd(12) 12 W.
      const float U = 12.0f, d = 14.56f - 2.0f * std::log(U), cd = (0.4f / d) * (0.4f / d);
      tx = 0.0012f * cd * U * 6.0f;
      ty = 0.0012f * cd * U * static_cast<float>(12.0 * std::sin(60.0 * kD2R));
    }
    const double sx = late_slope(s), sy = late_slope(s, true);
    EXPECT_NEAR(sx / (tx / (9.81 * kDepth)), 1.0, 0.03) << src.name;
    EXPECT_NEAR(sy / (ty / (9.81 * kDepth)), 1.0, 0.03) << src.name;
    if (src.name != "curve") {
      // N/m^2: the water density (from its temperature and salinity, about
      // 1026 kg/m^3) times the kinematic stress; every source the same.
      const Solution t = read_solution(dir + "/b_sol.h5", "Simulation/Wind_Stress");
      ASSERT_FALSE(t.times.empty()) << src.name;
      const std::size_t last = t.times.size() - 1;
      EXPECT_NEAR(t.at(last, 1, 0) / tx, 1026.0, 1.0) << src.name;
      if (stress.empty()) stress.push_back(t);
      for (int c : {0, 1})
        for (int i = 1; i <= kNx * kNy; i += 49)
          EXPECT_NEAR(t.at(last, i, c) / stress[0].at(stress[0].times.size() - 1, 1, c), 1.0, 1e-5)
              << src.name << " cell " << i;
    }
  }
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

// A met station given by latitude and longitude reads its longitude
// positive west and lands where its UTM coordinates put it; the settings
// summary shows a station's coordinates whole, however wide.
TEST(MetRuns, StationsByLatitudeAndLongitudeReadTheLongitudePositiveWest) {
  const std::string head =
      "GRID_FILE basin.cart\nHORIZONTAL_PROJECTION_BEGIN\nDATUM NAD83\nCOORDINATE_SYSTEM UTM\nZONE 15\n"
      "UNITS METERS\nHORIZONTAL_PROJECTION_END\nSTARTING_DATE_TIME 2015-01-01 00:00:00\nHYDRO_TIMESTEP 600 sec\n"
      "DURATION_RUN 1 hrs\nNUM_THREADS 1\n";
  // The point 505000 E, 2998000 N of UTM zone 15 (NAD83) in degrees, east positive.
  PROJECTION_TYPE utm, geo;
  utm.datum = geo.datum = PROJ_NAD83;
  utm.system = PROJ_UTM;
  utm.zone = 15;
  utm.units = PROJ_METERS;
  geo.system = PROJ_GEOGRAPHIC;
  geo.units = PROJ_DEGREES;
  double lon = 505000.0, lat = 2998000.0;
  PROJ_CONVERT(utm, geo, 1, &lon, &lat);
  ASSERT_LT(lon, -90.0);  // west of Greenwich
  std::ostringstream where;
  where.precision(12);
  where << "  LATITUDE_LONGITUDE " << lat << " " << -lon << "\n";  // the longitude positive west
  const auto station = [](const std::string& place) {
    return "MET_STATION_BEGIN\n  NAME S\n  MET_FILE S\n" + place + "MET_STATION_END\nEND_PARAMETERS\n";
  };
  std::string wind = "#YY MM DD hh mm WDIR WSPD\n#yr mo dy hr mn degT m/s\n";
  for (const char* day : {"01", "02"}) wind += std::string("2015 01 ") + day + " 00 00 240 12.0 0 0 0 0 0 1013\n";
  // Three places: by latitude and longitude, by its coordinates, and far off
  // the grid (as a station of a wide area may stand).
  const std::vector<std::pair<std::string, std::string>> places = {
      {where.str(), "     505000.000     2998000.000 m"},
      {"  COORDINATES 505000 2998000\n", "     505000.000     2998000.000 m"},
      {"  COORDINATES 150000000 2998000\n", "  150000000.000     2998000.000 m"}};
  for (const auto& [place, shown] : places) {
    SCOPED_TRACE(place);
    const std::string dir = test::make_temp_dir("station_place");
    test::write_file(dir + "/basin.cart", basin_cart(0.0, 500000.0, 2990000.0));
    test::write_file(dir + "/Sh2015.txt", wind);
    test::write_file(dir + "/b.vxcards", head + station(place));
    const auto r = run_case(dir, "b");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::size_t at = r.out.find("    Coordinates:             ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at + 29, r.out.find('\n', at) - at - 29);
    EXPECT_EQ(line.find('*'), std::string::npos) << line;
    std::istringstream v(line);
    double x = 0.0, y = 0.0;
    v >> x >> y;
    // a station's coordinates are held to the resolution of a 4-byte number
    EXPECT_NEAR(x, std::stod(shown.substr(0, 16)), 0.5) << line;
    EXPECT_NEAR(y, 2998000.0, 0.5) << line;
  }
}

// A station's MET_FILE named from the root, a stem of its yearly files or
// one of them, run from another folder: read as written; a missing one
// stops naming the file, the card and its line.
TEST(MetRuns, AStationFileNamedFromTheRootIsReadAsWrittenFromAnotherFolder) {
  const std::string top = test::make_temp_dir("met_absolute");
  for (const char* d : {"/case", "/met", "/other"}) std::filesystem::create_directories(top + d);
  const std::string head =
      "GRID_FILE basin.cart\nSTARTING_DATE_TIME 2015-01-01 00:00:00\nHYDRO_TIMESTEP 600 sec\n"
      "DURATION_RUN 1 hrs\nNUM_THREADS 1\nMET_STATION_BEGIN\n  NAME S\n";
  const std::string line = std::to_string(std::count(head.begin(), head.end(), '\n') + 1);
  std::string wind = "#YY MM DD hh mm WDIR WSPD\n#yr mo dy hr mn degT m/s\n";
  for (const char* day : {"01", "02"}) wind += std::string("2015 01 ") + day + " 00 00 240 12.0 0 0 0 0 0 1013\n";
  test::write_file(top + "/case/basin.cart", basin_cart());
  test::write_file(top + "/met/Sh2015.txt", wind);
  const std::string met = std::filesystem::canonical(top + "/met").string();
  const struct {
    std::string file, stop;
  } cases[] = {
      {met + "/S", ""},
      {met + "/Sh2015.txt", ""},
      {met + "/T", "Could not find Met Station File: " + met + "/Th2015.txt"},
      {met + "/Th2015.txt", "Could not Find Meteorological File: " + met + "/Th2015.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::write_file(top + "/case/b.vxcards",
                     head + "  MET_FILE " + c.file + "\n  COORDINATES 500 1000\nMET_STATION_END\nEND_PARAMETERS\n");
    const auto r = test::run_command(std::string(VRX2D_EXE) + " ../case/b.vxcards < /dev/null", top + "/other");
    if (c.stop.empty()) {
      EXPECT_EQ(r.exit_code, 0) << test::tail(r.out);
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << test::tail(r.out);
    EXPECT_NE(r.out.find(c.stop + "\n  Named by: MET_FILE, line " + line + " of ../case/b.vxcards"), std::string::npos)
        << test::tail(r.out);
  }
}

// Bad met input stops the run with a message naming the file (standard
// input at its end: no prompt waits), and the run writes no solution.
TEST(MetRuns, BadMetInputStopsTheRunNamingItsFile) {
  const struct {
    const char* tag;
    std::string cards, file, text, message;
  } cases[] = {
      {"nofile", "WIND_SPEED_CURVE none.xys\nWIND_DIRECTION_CURVE none.xys\n", "", "", "Could not find file: .*none.xys"},
      {"presonly", "OCEANWEATHER_PRES_FILE p.txt\n", "p.txt", "x\n",
       "Cannot have variable pressure field without variable wind field"},
      {"onegrid", "WIND_PRESSURE_SINGLE_FILE m.txt\nWIND_PRESSURE_GRID_PARAM 1 5 0 0 1 1\nWIND_TIME_INCREMENT 1 hrs\n",
       "m.txt", "1 1 100000\n", "The wind grid needs at least 2 points a side"},
      {"badsingle", "WIND_PRESSURE_SINGLE_FILE m.txt\nWIND_PRESSURE_GRID_PARAM 2 2 2200 -200 20000 20000\n"
       "WIND_TIME_INCREMENT 1 hrs\n", "m.txt", "1 1 100000\n1 1 100000\n1 x 100000\n",
       "Invalid format for Meteorologic Single File\n  File: .*m.txt, line 3"},
      {"station", "MET_STATION_BEGIN\n  NAME P\n  PRESSURE_INPUT_CURVE p.xys\nMET_STATION_END\n", "", "",
       "Met-station pressure is not supported\n  Station: P\n  Control file: .*b.vxcards, line 1[0-9]"},
      // An empty record file gives no wind at all.
      {"emptysingle", "WIND_PRESSURE_SINGLE_FILE m.txt\nWIND_PRESSURE_GRID_PARAM 2 2 2200 -200 20000 20000\n"
       "WIND_TIME_INCREMENT 1 hrs\n", "m.txt", "", "The wind/pressure file holds no record\n  File: .*m.txt"},
      // No wind on Earth blows at 1000 m/s, nor at 1e30.
      {"fastcurve", "WIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n", "speed.xys",
       "XYS 1 3 speed\n0 10\n10 1000\n100 10\n",
       "Wind speed below 0 or beyond 200.0 m/s in: .*speed.xys\n  Point 2 at 10.0 hours: speed 1000.0 m/s"},
      {"hugecurve", "WIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n", "speed.xys",
       "XYS 1 3 speed\n0 1e30\n10 10\n100 10\n",
       "Wind speed below 0 or beyond 200.0 m/s in: .*speed.xys\n  Point 1 at 0.0 hours: speed 1e\\+30 m/s"},
  };
  for (const auto& c : cases) {
    const std::string dir = test::make_temp_dir(std::string("badmet_") + c.tag);
    test::write_file(dir + "/basin.cart", basin_cart());
    test::write_file(dir + "/dir.xys", "XYS 1 3 dir\n0 90\n10 90\n100 90\n");
    if (!c.file.empty()) test::write_file(dir + "/" + c.file, c.text);
    test::write_file(dir + "/b.vxcards", "GRID_FILE basin.cart\n" + kRun + c.cards + "END_PARAMETERS\n");
    const auto r = run_case(dir, "b");
    EXPECT_NE(r.exit_code, 0) << c.tag << r.out;
    EXPECT_TRUE(::testing::internal::RE::PartialMatch(r.out, ::testing::internal::RE(c.message))) << c.tag << r.out;
    EXPECT_EQ(r.out.find("END OF SIMULATION"), std::string::npos) << c.tag;
  }
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

// A single file of wind stress: its stress drives the basin as it stands
// (the Lagrangian frame asked for is turned off), and no wind is written.
TEST(MetRuns, AStressFileDrivesTheBasinWithItsOwnStress) {
  const std::string dir = test::make_temp_dir("stressfile");
  test::write_file(dir + "/basin.cart", basin_cart());
  // The kinematic stress of 10 m/s along x, in every record.
  single_file(dir + "/met.txt", 6, 0.0012 * 1.61455e-3 * 100.0, 0.0, 0.0);
  test::write_file(dir + "/b.vxcards", "GRID_FILE basin.cart\n" + kRun +
                                           "STRESS_PRESSURE_SINGLE_FILE met.txt\n"
                                           "STRESS_PRESSURE_GRID_PARAMETERS 7 27 2200 -200 400 400\n"
                                           "STRESS_PRESSURE_TIME_INCREMENT 6 hrs\nWIND_REFERENCE_FRAME LAGRANGIAN\n"
                                           "WIND_OUT_TIMES_LIST 1\nOUTPUT_WIND_VELOCITY ON\nEND_PARAMETERS\n");
  const auto r = run_case(dir, "b");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("A met file of wind stress makes the wind reference frame Eulerian"), std::string::npos);
  EXPECT_NE(r.out.find("  Reference frame:              EULERIAN"), std::string::npos) << r.out;
  const Solution s = read_solution(dir + "/b_sol.h5", "Simulation/Water_Elevation");
  ASSERT_EQ(s.times.size(), 7u);
  EXPECT_NEAR(late_slope(s) / kSetupSlope, 1.0, 0.03) << late_slope(s);
  EXPECT_TRUE(read_solution(dir + "/b_sol.h5", "Simulation/Wind_Velocity").times.empty());
}

}  // namespace
}  // namespace vrx
