// The global sediment balance of whole runs: a closed basin whose level
// starts tilted sloshes sediment about; every report has its lines, nothing
// leaves through a boundary, and the cumulative balance closes, for one
// grain size and for three classes; the masses of the outputs add up too.
// A river channel continued from its hot-start file goes on with the
// uninterrupted run's report lines.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// 2 km x 100 m, 2 m deep, cells of 50 m (a basin one cell wide would dry
// as a narrow channel); the level tilted by +-0.3 m along it.
const int kNx = 40, kNy = 2;
const double kDx = 50.0;

struct Basin {
  std::string cards;
  double hours = 2.0;
};

test::RunResult run_basin(const std::string& tag, const Basin& b, std::string* dir_out = nullptr) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, kDx, 2.0));
  {
    test::H5Fixture f(dir + "/ic.h5");
    std::vector<float> eta, uv(2 * kNx * kNy, 0.0f);
    for (int iy = 0; iy < kNy; ++iy)
      for (int ix = 0; ix < kNx; ++ix) eta.push_back(static_cast<float>(0.3 * (2.0 * (ix + 0.5) / kNx - 1.0)));
    f.dataset("Datasets/Water_Elevation", 1, {0.0}, {eta}, {});
    f.dataset("Datasets/Current_Velocity", 2, {0.0}, {uv}, {});
  }
  test::write_file(dir + "/basin.vxcards",
                   "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN " + std::to_string(b.hours) +
                       " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\n"
                       "WATER_PONDING ON\nINITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\n"
                       "CALC_SEDIMENT_TRANSPORT ON\nGLOBAL_SEDIMENT_BALANCE ON\n" +
                       b.cards + "END_PARAMETERS\n");
  if (dir_out) *dir_out = dir;
  return test::run_case(dir, "basin", 1);
}

// The reports of a run's output: each a list of its lines after the title.
std::vector<std::vector<std::string>> reports_of(const std::string& out) {
  std::vector<std::vector<std::string>> v;
  const auto lines = test::lines_of(out);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != " Sediment Balance Volumes, m^3 (Including Morphologic Acceleration Factor)") continue;
    std::vector<std::string> r;
    for (std::size_t j = i + 1; j < lines.size() && !lines[j].empty() && lines[j][0] == ' '; ++j) {
      if (lines[j].rfind(" Sediment", 0) == 0) break;
      r.push_back(lines[j]);
    }
    v.push_back(r);
  }
  return v;
}

TEST(SedimentBalanceRuns, ClosedBasinBalancesEveryClass) {
  const std::string graded =
      "MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\n"
      "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\n";
  const struct {
    std::string cards;
    int classes;
    double limit;     // cumulative % error
    std::size_t reports;  // one a step while the bed may change
  } cases[] = {
      {"CONSTANT_GRAIN_SIZE 0.2 mm\n", 1, 0.01, 120},
      {"CONSTANT_GRAIN_SIZE 0.2 mm\nTOTAL_LOAD_CORR_FACTOR_CONSTANT 1.0\n", 1, 0.01, 120},
      {"CONSTANT_GRAIN_SIZE 0.2 mm\nMORPH_ACCEL_FACTOR 10\n", 1, 0.01, 120},
      {"CONSTANT_GRAIN_SIZE 0.2 mm\nMORPH_START_TIME 0.26 hrs\n", 1, 0.01, 105},
      {"CONSTANT_GRAIN_SIZE 0.2 mm\nMORPH_ACCEL_FACTOR 0\n", 1, 0.01, 0},
      {graded, 3, 0.1, 120},
      {graded + "MORPH_ACCEL_FACTOR 0\n", 3, 0.1, 0},
  };
  for (const auto& c : cases) {
    const auto r = run_basin("sedbal", {c.cards});
    ASSERT_EQ(r.exit_code, 0) << c.cards << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const auto reports = reports_of(r.out);
    ASSERT_EQ(reports.size(), c.reports) << c.cards;
    if (c.reports == 0) continue;
    std::vector<std::string> labels = {"                 Storage, Net Efflux, Erosion, Deposition, Balance, % Error ",
                                       " Current       "};
    if (c.classes > 1)
      for (int k = 1; k <= c.classes; ++k) labels.push_back(" Current_0" + std::to_string(k) + "    ");
    labels.push_back(" Cumulative    ");
    if (c.classes > 1)
      for (int k = 1; k <= c.classes; ++k) labels.push_back(" Cummulative_0" + std::to_string(k));
    labels.push_back(" Net           ");
    double moved = 0.0;
    for (const auto& rep : reports) {
      ASSERT_EQ(rep.size(), labels.size()) << c.cards;
      EXPECT_EQ(rep[0], labels[0]);
      for (std::size_t k = 1; k < rep.size(); ++k) {
        EXPECT_EQ(rep[k].size(), 75u) << rep[k];
        EXPECT_EQ(rep[k].substr(0, 15), labels[k]) << rep[k];
        EXPECT_EQ(rep[k].substr(25, 10), "  0.00E+00") << rep[k];  // nothing leaves
      }
      // Cumulative lines: the total and every class.
      for (std::size_t k = 2 + (c.classes > 1 ? c.classes : 0); k + 1 < rep.size(); ++k)
        EXPECT_LE(std::fabs(test::balance_field(rep[k], 5)), c.limit) << c.cards << rep[k];
      moved = std::max(moved, test::balance_field(rep[2 + (c.classes > 1 ? c.classes : 0)], 3));
    }
    EXPECT_GT(moved, 1.0e-3) << "m^3 moved: " << c.cards;
  }
}

// With a total-load correction of 1 the outputs hold the whole account:
// the suspended mass h Ct and the bed's mass (1 - n) rho_s dz add up to
// what the basin started with, against the mass that went through the bed.
TEST(SedimentBalanceRuns, OutputsOfAClosedBasinKeepItsMass) {
  std::string dir;
  const auto r = run_basin("sedbalout",
                           {"CONSTANT_GRAIN_SIZE 0.2 mm\nTOTAL_LOAD_CORR_FACTOR_CONSTANT 1.0\n"
                            "TIME_LIST_1 1 0 2 0.25\nWSE_OUT_TIMES_LIST 1\nSED_OUT_TIMES_LIST 1\n"
                            "MORPH_OUT_TIMES_LIST 1\n"},
                           &dir);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  const std::string sol = dir + "/basin_sol.h5";
  const test::Solution eta = test::read_solution(sol, "Simulation/Water_Elevation");
  const test::Solution bed = test::read_solution(sol, "Simulation/Depth");
  const test::Solution C = test::read_solution(sol, "Simulation/Concentration");
  const test::Solution dz = test::read_solution(sol, "Simulation/Morphology_Change");
  ASSERT_EQ(eta.times.size(), 9u);
  ASSERT_EQ(C.times.size(), eta.times.size());
  ASSERT_EQ(dz.times.size(), eta.times.size());
  ASSERT_EQ(bed.times.size(), eta.times.size());
  const double A = kDx * kDx, bulk = 0.6 * 2650.0;
  auto mass = [&](std::size_t t, double& moved) {
    double m = 0.0;
    moved = 0.0;
    for (int i = 1; i <= kNx * kNy; ++i) {
      const double h = double(eta.at(t, i)) + bed.at(t, i);
      m += A * (h * C.at(t, i) + bulk * dz.at(t, i));
      moved += A * bulk * std::fabs(dz.at(t, i));
    }
    return m;
  };
  double moved0 = 0.0;
  const double m0 = mass(0, moved0);
  double largest = 0.0;
  for (std::size_t t = 1; t < eta.times.size(); ++t) {
    double moved = 0.0;
    const double m = mass(t, moved);
    EXPECT_LE(std::fabs(m - m0), 1.0e-3 * moved) << "at " << eta.times[t] << " h: " << m << " against " << m0;
    largest = std::max(largest, moved);
  }
  EXPECT_GT(largest, 100.0) << "kg through the bed";
}

// A 1.5 km river channel, 2 m deep with a hump 1.4 m deep over cells 12-19,
// 200 m^3/s in at the west end, the level held at the east end: sand leaves
// and enters through the boundaries while the hump erodes.
std::string balance_river_dir(const std::string& tag, const std::string& cards) {
  const int nx = 30, ny = 2;
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/chan.cart",
                   test::cart_text(nx, ny, 50.0, [](int ix, int) { return ix >= 12 && ix < 20 ? 1.4 : 2.0; }));
  test::write_file(dir + "/chan.bid", test::bid_text({test::column_ids(nx, ny, 0), test::column_ids(nx, ny, nx - 1)}));
  test::write_file(dir + "/chan.vxcards",
                   "GRID_FILE chan.cart\nHYDRO_TIMESTEP 120 sec\nDURATION_RAMP 0.1 hrs\n"
                   "MANNINGS_N_CONSTANT 0.025\nCALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\n" +
                       cards +
                       "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 200.0 m^3/s/boundary\n"
                       "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n"
                       "    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n");
  return dir;
}

// Continued from the hot-start file of its first hour, the channel's run
// reports the lines of the uninterrupted run's second hour: the current,
// cumulative and net lines alike. From a file without the balance's sums
// the run says so and its report starts at its own start: its first
// cumulative line is its first current line, and its net line counts the
// bed from where this run started (the file of a first hour run without
// the report).
TEST(SedimentBalanceRuns, ContinuedRunGoesOnWithTheUninterruptedRunsLines) {
  const std::string on = "GLOBAL_SEDIMENT_BALANCE ON\n";
  const std::string whole = balance_river_dir("sedbal_whole", on + "DURATION_RUN 2 hrs\n");
  const auto rw = test::run_case(whole, "chan", 1);
  ASSERT_EQ(rw.exit_code, 0) << rw.out;
  const std::string part = balance_river_dir("sedbal_part", on + "DURATION_RUN 1 hrs\nHOT_START_TIME 1 hrs\n");
  ASSERT_EQ(test::run_case(part, "chan", 1).exit_code, 0);
  const auto w = reports_of(rw.out);
  ASSERT_EQ(w.size(), 60u);
  const std::string cards = on + "DURATION_RUN 2 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n";
  const std::string cont = balance_river_dir("sedbal_cont", cards);
  std::filesystem::copy_file(part + "/Hot_Start.h5", cont + "/Hot_Start.h5");
  const auto rc = test::run_case(cont, "chan", 1);
  ASSERT_EQ(rc.exit_code, 0) << rc.out;
  const auto c = reports_of(rc.out);
  ASSERT_EQ(c.size(), 30u);
  for (std::size_t k = 0; k < c.size(); ++k) EXPECT_EQ(c[k], w[30 + k]) << "report " << k + 1;
  // Sand has entered, left and moved the bed.
  EXPECT_GT(std::fabs(test::balance_field(c.back()[2], 1)), 1.0e-2) << c.back()[2];
  EXPECT_GT(std::fabs(test::balance_field(c.back()[3], 2)), 1.0e-2) << c.back()[3];

  // The first hour of a run without the report writes no sums.
  const std::string quiet = balance_river_dir("sedbal_quiet", "DURATION_RUN 1 hrs\nHOT_START_TIME 1 hrs\n");
  ASSERT_EQ(test::run_case(quiet, "chan", 1).exit_code, 0);
  const std::string anew = balance_river_dir("sedbal_anew", cards);
  std::filesystem::copy_file(quiet + "/Hot_Start.h5", anew + "/Hot_Start.h5");
  const auto ra = test::run_case(anew, "chan", 1);
  ASSERT_EQ(ra.exit_code, 0) << ra.out;
  EXPECT_NE(ra.out.find("The hot-start file holds no sediment balance sums (Restart/SedimentBalance): "),
            std::string::npos)
      << ra.out;
  EXPECT_NE(ra.out.find("  The sediment balance report's lines start at this run's start."), std::string::npos);
  const auto a = reports_of(ra.out);
  ASSERT_EQ(a.size(), 30u);
  EXPECT_EQ(a[0][1], w[30][1]);  // the step itself is the uninterrupted run's
  EXPECT_EQ(a[0][2].substr(15), a[0][1].substr(15));
  // Its net bed change is the bed of its own hour: the uninterrupted run's
  // over the whole run less that of the first hour.
  const double bed_own = test::balance_field(a.back()[3], 3) + test::balance_field(a.back()[3], 2);
  const double bed_whole = test::balance_field(w.back()[3], 3) + test::balance_field(w.back()[3], 2);
  const double bed_first = test::balance_field(w[29][3], 3) + test::balance_field(w[29][3], 2);
  EXPECT_NEAR(bed_own, bed_whole - bed_first, 0.02 * std::fabs(bed_whole - bed_first) + 1e-3);
}

}  // namespace
}  // namespace vrx
