// Runs of the program that check the salinity set-up and reports: bad input
// stops with a message naming what is wrong, the scatter-set initial field
// is the Laplace solution between its measurements, the per-step report
// layout, the hot-start continuation and the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "salinity/sal_test_util.h"

namespace vrx {
namespace {

// A basin of 20 x 3 cells of 100 m, 5 m deep.
std::string basin_dir(const std::string& tag, double angle = 0.0, double x0 = 0.0, double y0 = 0.0) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/basin.cart", test::cart_text(20, 3, 100.0, [](int, int) { return 5.0; }, angle, x0, y0));
  return dir;
}
const char* kBasinCommon =
    "GRID_FILE basin.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 0.5 hrs\nDURATION_RAMP 0.25 hrs\n"
    "MANNINGS_N_CONSTANT 0.02\nTIME_LIST_1 1 0 1 0.5\nSALT_OUT_TIMES_LIST 1\nCALC_SALINITY ON\n";

std::string flux_boundary(const std::string& path) {
  return "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"" + path +
         "\"\n  FLUX_BEGIN\n    FLUX_VALUE 10.0 m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
}

TEST(SalinitySetup, BadInputStopsNamingWhatIsWrong) {
  struct Case {
    std::string cards, message;
  } cases[] = {
      {flux_boundary("NoTimes"), "ERROR: Salinity must be specified at multi-wse boundary conditions\n  File: "},
      {flux_boundary("Short"), "ERROR: Salinity boundary values must match the series times\n  File: "},
      {flux_boundary("Equal"), "ERROR: Salinity boundary times must increase strictly\n  File: "},
      {"SALINITY_IC_ASCII missing.txt\n",
       "ERROR: Salinity initial condition scatterset not found:\nmissing.txt\n  Check VRX-Flow card: SALINITY_IC_ASCII"},
      {"SALINITY_IC_ASCII empty.txt\n", "ERROR: Salinity initial condition scatterset has no points:\nempty.txt"},
      {"SALINITY_IC_ASCII outside.txt\n",
       "ERROR: Found salinity initial condition measurement point outside of computational grid\n  Point 2: "},
      {"SALINITY_IC_ASCII badline.txt\n", "ERROR: Could not read the salinity initial condition scatterset:\nbadline.txt\n  Line 3: 50 fifty 10"},
      {"SALINITY_IC_DATASET ic.h5 Datasets/Nothing\n", "ERROR: Could not open dataset from"},
      {"SALINITY_MAX_ITERATIONS 0\n",
       "ERROR: Invalid value for card: SALINITY_MAX_ITERATIONS\n  The salinity step needs at least 1 iteration: 0\n"
       "  Control file: basin.vxcards, line 9"},
  };
  for (const Case& c : cases) {
    const std::string dir = basin_dir("salbad");
    test::write_boundary_h5(dir + "/bnd.h5",
                            {{"NoTimes", test::column_ids(20, 3, 0), {}, {}, false, false},
                             {"Short", test::column_ids(20, 3, 0), {0.0f, 1.0f}, {30.0f}},
                             {"Equal", test::column_ids(20, 3, 0), {0.0f, 0.0f}, {30.0f, 31.0f}}});
    test::write_file(dir + "/empty.txt", "x y sal\n");
    test::write_file(dir + "/outside.txt", "x y sal\n50 50 10\n5000 50 20\n");
    test::write_file(dir + "/badline.txt", "x y sal\n50 50 10\n50 fifty 10\n");
    {
      test::H5Fixture f(dir + "/ic.h5");
      f.dataset("Datasets/Salinity", 1, {0.0}, {std::vector<float>(60, 20.0f)}, {});
    }
    test::write_file(dir + "/basin.vxcards", std::string(kBasinCommon) + c.cards + "END_PARAMETERS\n");
    const auto r = test::run_case(dir, "basin", 1);
    EXPECT_EQ(r.exit_code, 1) << c.cards << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.cards << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/basin_sol.h5")) << c.cards;
  }
}

// The scatter file of the basin: 10 ppt in the cells of column 3 and 30 ppt
// in those of column 13 (columns counted from 1), in the grid frame; the
// column-3 points lie on the edge shared with column 4, which the lower id
// (column 3) takes; x3 = 250 puts them on the cells' centres instead.
std::string scatter_text(const std::function<void(double&, double&)>& to_world, int repeat = 1,
                         const std::string& tail = "", double x3 = 300.0) {
  std::ostringstream s;
  s.precision(12);
  s << "x y salinity\n";
  for (int r = 0; r < repeat; ++r)
    for (int row = 0; row < 3; ++row)
      for (auto [x, v] : {std::pair<double, double>{x3, 10.0}, {1250.0, 30.0}}) {
        double px = x, py = 50.0 + 100.0 * row;
        to_world(px, py);
        s << px << ", " << py << ", " << v << "\n";
      }
  return s.str() + tail;
}

void expect_linear_between_the_points(const test::Solution& s, const std::string& what) {
  ASSERT_FALSE(s.times.empty()) << what;
  EXPECT_NEAR(s.times[0], 0.0, 1e-9);
  for (int row = 0; row < 3; ++row)
    for (int col = 1; col <= 20; ++col) {
      const double v = s.at(0, col + 20 * row);
      const double want = col <= 3 ? 10.0 : col >= 13 ? 30.0 : 10.0 + 2.0 * (col - 3);
      EXPECT_NEAR(v, want, 0.05) << what << ": column " << col << ", row " << row;
      EXPECT_GE(v, 10.0 - 1e-4) << what;
      EXPECT_LE(v, 30.0 + 1e-4) << what;
    }
}

TEST(SalinitySetup, ScatterSetSpreadsLinearlyBetweenItsMeasurements) {
  const std::string cards = "GRID_FILE basin.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 0.1 hrs\n"
                            "TIME_LIST_1 1 0 0 1\nSALT_OUT_TIMES_LIST 1\nCALC_SALINITY ON\n"
                            "SALINITY_MAX_ITERATIONS 300\nSALINITY_IC_SCATTERSET pts.txt\nEND_PARAMETERS\n";
  // The plain grid, and the grid turned by 30 degrees about an origin far
  // from 0: the points are given in the world frame.
  const double angle = 30.0, x0 = 512000.0, y0 = 4100000.0;
  const double th = (360.0 - angle) * 3.14159265358979323846 / 180.0;
  auto rotate = [&](double& x, double& y) {
    const double xl = x, yl = y;
    x = x0 + xl * std::cos(th) - yl * std::sin(th);
    y = y0 + xl * std::sin(th) + yl * std::cos(th);
  };
  struct Case {
    std::string what;
    double angle, x0, y0;
    std::string points;
  } cases[] = {
      {"plain", 0.0, 0.0, 0.0, scatter_text([](double&, double&) {})},
      {"rotated", angle, x0, y0, scatter_text(rotate, 1, "", 250.0)},
      // 1200 lines: the 200 after the first 1000 points are not read (one of
      // them would set column 18 to 0 ppt).
      {"1200 lines", 0.0, 0.0, 0.0,
       scatter_text([](double&, double&) {}, 166, "1250, 50, 30\n1250, 150, 30\n1250, 250, 30\n1250, 50, 30\n" +
                                                      [] {
                                                        std::string t;
                                                        for (int i = 0; i < 200; ++i) t += "1750 150 0\n";
                                                        return t;
                                                      }())},
  };
  for (const Case& c : cases) {
    const std::string dir = basin_dir("salscatter", c.angle, c.x0, c.y0);
    test::write_file(dir + "/pts.txt", c.points);
    test::write_file(dir + "/basin.vxcards", cards);
    const auto r = test::run_case(dir, "basin", 1);
    ASSERT_EQ(r.exit_code, 0) << c.what << r.out;
    expect_linear_between_the_points(test::read_solution(dir + "/basin_sol.h5", "Simulation/Salinity"), c.what);
    // The points of column 3 went to column 3 (cell 3 is written with its i and j).
    EXPECT_NE(r.out.find("\n 3 3 1\n"), std::string::npos) << c.what << r.out.substr(0, 6000);
  }
}

// On a mesh the points are found by containment in the cells: a point on
// the edge shared by quads 1 and 2 goes to quad 1, a point above the
// diagonal of the split east column to its upper triangle (cell 14).
TEST(SalinitySetup, ScatterPointsOnAMesh) {
  const std::string dir = test::make_temp_dir("salscattermesh");
  std::ostringstream m;
  m << "MESH2D\n";
  auto node = [](int ix, int iy) { return ix + 1 + 7 * iy; };
  for (int iy = 0; iy <= 2; ++iy)
    for (int ix = 0; ix <= 6; ++ix) m << "ND " << node(ix, iy) << " " << 100 * ix << " " << 100 * iy << " 4.0\n";
  int e = 0;
  for (int iy = 0; iy < 2; ++iy)
    for (int ix = 0; ix < 6; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      if (ix < 5) {
        m << "E4Q " << ++e << " " << a << " " << b << " " << c << " " << d << " 1\n";
      } else {
        m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      }
    }
  test::write_file(dir + "/basin.2dm", m.str());
  test::write_file(dir + "/pts.txt", "x y s\n100 50 10\n560 180 30\n");
  test::write_file(dir + "/m.vxcards", "GRID_FILE basin.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.05 hrs\n"
                                       "CALC_SALINITY ON\nSALINITY_MAX_ITERATIONS 100\nSALINITY_IC_ASCII pts.txt\n"
                                       "END_PARAMETERS\n");
  const auto r = test::run_case(dir, "m", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("salmax(    14)=30.000, salmin(     1)=10.000"), std::string::npos) << r.out;
}

// A channel between a flux inlet (its salinity falling from 30 to 20 ppt
// over 2 h) and a water-level outlet, starting at 10 ppt: 40 x 2 Cartesian
// cells of 50 m, or the telescoping channel.
std::string channel_dir(const std::string& tag, const std::string& extra, bool telescoping = false) {
  const std::string dir = test::make_temp_dir(tag);
  std::vector<int> west = test::column_ids(40, 2, 0), east = test::column_ids(40, 2, 39);
  std::string grid_card = "GRID_FILE chan.cart\n";
  if (telescoping) {
    test::write_file(dir + "/chan.tel", test::kTelChannel);
    west = {7, 1};
    east = {6, 13, 15};
    grid_card = "TELESCOPING chan.tel\n";
  } else {
    test::write_file(dir + "/chan.cart", test::cart_text(40, 2, 50.0, [](int, int) { return 3.0; }));
  }
  test::write_boundary_h5(dir + "/bnd.h5", {{"Cellstrings/Cellstring (1)", west, {0.0f, 2.0f}, {30.0f, 20.0f}},
                                            {"Cellstrings/Cellstring (2)", east, {0.0f, 2.0f}, {0.0f, 0.0f}}});
  test::write_file(dir + "/chan.vxcards",
                   "VRX_VERSION 5.0\n" + grid_card + "HYDRO_TIMESTEP 60 sec\nDURATION_RAMP 0.5 hrs\n"
                   "MANNINGS_N_CONSTANT 0.02\nADVECTION_SCHEME HLPA\n"
                   "TIME_LIST_1 1 0 2 0.5\nSALT_OUT_TIMES_LIST 1\nCALC_SALINITY ON\nSALINITY_IC 10\n"
                   "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"Cellstrings/Cellstring (1)\"\n  FLUX_BEGIN\n"
                   "    FLUX_VALUE 30.0 m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n"
                   "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"Cellstrings/Cellstring (2)\"\n  WSE_BEGIN\n"
                   "    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\n" +
                       extra + "END_PARAMETERS\n");
  return dir;
}

TEST(SalinitySetup, ThreadsAgree) {
  const std::string one = channel_dir("salthr_one", "TEMPORAL_SCHEME TWO-LEVEL\nDURATION_RUN 2 hrs\n");
  const auto r1 = test::run_case(one, "chan", 1);
  ASSERT_EQ(r1.exit_code, 0) << r1.out;
  const test::Solution w = test::read_solution(one + "/chan_salt.h5", "Simulation/Salinity");
  ASSERT_EQ(w.times.size(), 5u);
  EXPECT_NEAR(w.times[0], 0.0, 1e-9);
  for (float v : std::vector<float>(w.values.begin(), w.values.begin() + 80)) EXPECT_EQ(v, 10.0f);
  // The front has come in, its inflow ramped in from the cells' 10 ppt.
  EXPECT_GT(w.at(4, 1), 20.0f);

  const std::string eight = channel_dir("salthr_eight", "TEMPORAL_SCHEME TWO-LEVEL\nDURATION_RUN 2 hrs\n");
  ASSERT_EQ(test::run_case(eight, "chan", 8).exit_code, 0);
  const test::Solution w8 = test::read_solution(eight + "/chan_salt.h5", "Simulation/Salinity");
  EXPECT_EQ(w8.values, w.values);
}

// Stopped at 1 h (past the ramp) with a hot-start file and continued from
// it, a run goes on as the uninterrupted run bit for bit, its salinity
// statistics of the window 0-2 h included: on a Cartesian channel with two
// time levels and on the telescoping channel, whose salinity gradients read
// the ghost cells, with three, at 1 and 4 threads.
TEST(SalinitySetup, HotStartContinuesTheRunBitForBit) {
  struct Case {
    bool telescoping;
    const char* scheme;
  };
  for (const Case& k : {Case{false, "TWO-LEVEL"}, Case{true, "THREE-LEVEL"}})
    for (int threads : {1, 4}) {
      const std::string what = std::string(k.telescoping ? "telescoping, " : "Cartesian, ") + k.scheme + ", " +
                               std::to_string(threads) + " threads";
      const std::string scheme =
          std::string("TEMPORAL_SCHEME ") + k.scheme + "\nSALINITY_STATISTICS 0 2 0.25 hrs\n";
      const std::string whole = channel_dir("salhs_whole", scheme + "DURATION_RUN 2 hrs\n", k.telescoping);
      const auto rw = test::run_case(whole, "chan", threads);
      ASSERT_EQ(rw.exit_code, 0) << what << "\n" << rw.out;
      const std::string part =
          channel_dir("salhs_part", scheme + "DURATION_RUN 1 hrs\nHOT_START_TIME 1 hrs\n", k.telescoping);
      ASSERT_EQ(test::run_case(part, "chan", threads).exit_code, 0) << what;
      const std::string cont = channel_dir(
          "salhs_cont", scheme + "DURATION_RUN 2 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n", k.telescoping);
      std::filesystem::copy_file(part + "/Hot_Start.h5", cont + "/Hot_Start.h5");
      const auto rc = test::run_case(cont, "chan", threads);
      ASSERT_EQ(rc.exit_code, 0) << what << "\n" << rc.out;
      const test::Solution w = test::read_solution(whole + "/chan_salt.h5", "Simulation/Salinity");
      const test::Solution c = test::read_solution(cont + "/chan_salt.h5", "Simulation/Salinity");
      ASSERT_EQ(w.times.size(), 5u) << what;
      ASSERT_EQ(c.times, std::vector<double>(w.times.begin() + 2, w.times.end())) << what;
      ASSERT_EQ(c.ncells, w.ncells);
      const std::vector<float> tail(w.values.begin() + 2 * static_cast<long>(w.ncells), w.values.end());
      EXPECT_EQ(c.values, tail) << what;
      // The salt front is on its way along the channel.
      const auto [lo, hi] = std::minmax_element(tail.end() - static_cast<long>(w.ncells), tail.end());
      EXPECT_GT(*hi - *lo, 1.0f) << what;
      for (const char* name : {"Salinity_Max", "Salinity_Min", "Salinity_Avg", "Salinity_Norm_Res"}) {
        const test::Solution sw = test::read_solution(whole + "/chan_stat.h5", std::string("Simulation/") + name);
        const test::Solution sc = test::read_solution(cont + "/chan_stat.h5", std::string("Simulation/") + name);
        ASSERT_FALSE(sw.times.empty()) << what << ", " << name;
        ASSERT_EQ(sc.times, std::vector<double>{2.0}) << what << ", " << name;
        EXPECT_EQ(sw.times.back(), 2.0) << what << ", " << name;
        const std::vector<float> at2(sw.values.end() - static_cast<long>(sw.ncells), sw.values.end());
        EXPECT_EQ(sc.values, at2) << what << ", " << name;
      }
    }
}

// The per-step report: a step that converges at once still runs six
// iterations; the screen shows the lines of iterations 1 and 6, the
// diagnostic file the line of 6 only. WATER_SALINITY sets the salinity the
// hydrodynamics report.
TEST(SalinitySetup, ReportLinesOfAConvergedStep) {
  const std::string dir = basin_dir("salreport");
  test::write_file(dir + "/basin.vxcards",
                   std::string(kBasinCommon) + "SALINITY_IC 20\nWATER_SALINITY 20\nEND_PARAMETERS\n");
  const auto r = test::run_case(dir, "basin", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::regex line1("\n {13}1 {4}0\\.\\d{4}E[+-]\\d\\d\n");
  const std::regex line6("\n {13}6 {4}0\\.\\d{4}E[+-]\\d\\d\n");
  EXPECT_TRUE(std::regex_search(r.out, line1)) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, line6)) << r.out;
  const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
  EXPECT_FALSE(std::regex_search(diag, line1));
  EXPECT_TRUE(std::regex_search(diag, line6));
  EXPECT_NE(diag.find(" Salinity: iter     Sal_res\n"), std::string::npos);
  EXPECT_NE(diag.find("\n    Salinity:                   20.00 ppt\n"), std::string::npos) << diag;
  EXPECT_TRUE(std::regex_search(diag, std::regex("\n   salavg=20\\.000, salmax\\( *\\d+\\)=20\\.000, salmin\\( *\\d+\\)=20\\.000\n")))
      << diag;
}


// The salinity statistics of a uniform 35 ppt basin: extremes and mean 35 at
// every cell, and the mean residual of the salinity equation.
TEST(SalinitySetup, SalinityStatisticsOfTheWindow) {
  const std::string dir = basin_dir("salstat");
  test::write_file(dir + "/basin.vxcards", std::string(kBasinCommon) +
                                               "SALINITY_IC 35\nSALINITY_STATISTICS 0 0.5 0.25 hrs\nEND_PARAMETERS\n");
  const auto r = test::run_case(dir, "basin", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Writing Salinity Statistics at:    0.50 hrs"), std::string::npos) << r.out;
  for (const char* name : {"Salinity_Max", "Salinity_Min", "Salinity_Avg"}) {
    const test::Solution s = test::read_solution(dir + "/basin_stat.h5", std::string("Simulation/") + name);
    ASSERT_FALSE(s.times.empty()) << name;
    EXPECT_NEAR(s.times.back(), 0.5, 1e-6);
    for (float v : s.values) EXPECT_NEAR(v, 35.0f, 1e-4f) << name;
  }
  const test::Solution res = test::read_solution(dir + "/basin_stat.h5", "Simulation/Salinity_Norm_Res");
  ASSERT_EQ(res.values.size(), 60u * res.times.size());
  for (float v : res.values) EXPECT_LT(std::fabs(v), 1e-4f);
}

}  // namespace
}  // namespace vrx
