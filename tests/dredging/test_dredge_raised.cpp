// Dredging raised far above its datum (bed, levels, dredge depths, trigger
// and placement limits alike) dredges and places the volumes it does at the
// datum and leaves the same beds; a run continued from its hot-start file
// ends on the bed of the whole run, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dredging/dredge_test_util.h"
#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace dredge_raised {

// A closed basin of 10 x 10 cells of 10 m, 2 m deep; the source (3 x 3
// cells) is dredged to 4 m at 1 m^3/s once its bed is above 3 m, from the
// shallowest cells on. Its 1,800 m^3 go first to area 1 (3 x 3 cells, 6 m
// deep, filled up to 4.5 m: 1,350 m^3) and the rest to area 2 (3 x 3 cells,
// 6 m deep).
constexpr int kN = 10;
constexpr double kDx = 10.0;
bool in_source(int ix, int iy) { return ix >= 1 && ix <= 3 && iy >= 1 && iy <= 3; }
bool in_area1(int ix, int iy) { return ix >= 6 && ix <= 8 && iy >= 6 && iy <= 8; }
bool in_area2(int ix, int iy) { return ix >= 6 && ix <= 8 && iy >= 1 && iy <= 3; }
double depth_at(int ix, int iy) { return in_area1(ix, iy) || in_area2(ix, iy) ? 6.0 : 2.0; }

// The basin raised by `raise` m; the source dataset marks the cells
// outside it with `outside`.
void write_basin(const std::string& dir, double raise, float outside, const std::string& cards) {
  write_file(dir + "/basin.cart", cart_text(kN, kN, kDx, [raise](int ix, int iy) { return depth_at(ix, iy) - raise; }));
  write_area_datasets(dir + "/areas.h5",
                      {{"Datasets/Source", area_values(kN, kN, in_source, static_cast<float>(4.0 - raise), outside)},
                       {"Datasets/Area1", area_values(kN, kN, in_area1, 1.0f)},
                       {"Datasets/Area2", area_values(kN, kN, in_area2, 1.0f, 0.0f)}});
  {
    H5Fixture f(dir + "/start.h5");
    f.dataset("Datasets/Water_Elevation", 1, {0.0}, {std::vector<float>(kN * kN, static_cast<float>(raise))}, {});
    f.dataset("Datasets/Current_Velocity", 2, {0.0}, {std::vector<float>(2 * kN * kN, 0.0f)}, {});
  }
  std::ostringstream c;
  c.precision(17);
  c << "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\n"
    << "TIME_LIST_1 1 0 1 0.25\nMORPH_OUT_TIMES_LIST 1\n" << cards << "DREDGE_UPDATE_INTERVAL 10\n"
    << "DREDGE_OPERATION_BEGIN\n  NAME \"Cut\"\n  DREDGE_BEGIN\n    DEPTH_DATASET areas.h5 \"Datasets/Source\"\n"
    << "    START_METHOD SHALLOW\n    DREDGE_RATE 86400\n    TRIGGER_METHOD DEPTH\n    TRIGGER_DEPTH " << 3.0 - raise
    << " m\n    DISTRIBUTION SEQUENTIAL\n  DREDGE_END\n"
    << "  PLACEMENT_BEGIN\n    AREA areas.h5 \"Datasets/Area1\"\n    PLACEMENT_METHOD UNIFORM\n    DEPTH_LIMIT "
    << 4.5 - raise << " m\n  PLACEMENT_END\n"
    << "  PLACEMENT_BEGIN\n    AREA areas.h5 \"Datasets/Area2\"\n    PLACEMENT_METHOD UNIFORM\n  PLACEMENT_END\n"
    << "DREDGE_OPERATION_END\nEND_PARAMETERS\n";
  write_file(dir + "/case.vxcards", c.str());
}

std::string tail(const RunResult& r) { return r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0); }

// The last row of the operation's log, as numbers.
std::vector<double> last_row(const std::string& dir) {
  const std::vector<std::string> log = lines_of(read_file(dir + "/DredgeDetailsOpNum_1.csv"));
  std::vector<double> v;
  if (log.size() < 2) return v;
  for (const std::string& f : csv_fields(log.back())) v.push_back(std::stod(f));
  return v;
}
std::vector<float> last_depths(const std::string& file) {
  const Solution s = read_solution(file, "Simulation/Depth");
  if (s.times.empty()) return {};
  return std::vector<float>(s.values.end() - static_cast<long>(s.ncells), s.values.end());
}

// Raised 1,000 and 3,000 m (the second with its source dataset's other
// cells at 0, not -999), the operation dredges its 1,800 m^3, area 1 takes
// 1,350 m^3 up to its limit and area 2 the rest, as at the datum; the beds
// written are the datum's to the 4-byte step at the height. Held above the
// datum, the dredge depths, trigger and limit were read against a bed that
// stood 1,000 m higher (nothing was dredged, or the source was not found).
TEST(DredgeRaised, DredgesAndPlacesTheVolumesAndBedsOfTheDatum) {
  std::vector<float> bed0;
  std::vector<double> row0;
  for (double raise : {0.0, 1000.0, 3000.0}) {
    const std::string what = "raised " + std::to_string(static_cast<int>(raise)) + " m";
    const std::string dir = make_temp_dir("dredge_raised");
    write_basin(dir, raise, raise == 3000.0 ? 0.0f : -999.0f, "DURATION_RUN 1 hrs\nINITIAL_STARTUP_FILE start.h5\n");
    const RunResult r = run_case(dir, "case", 1);
    ASSERT_EQ(r.exit_code, 0) << what << "\n" << tail(r);
    const std::vector<double> row = last_row(dir);
    const std::vector<float> bed = last_depths(dir + "/case_sol.h5");
    ASSERT_EQ(row.size(), 13u) << what;
    ASSERT_EQ(bed.size(), static_cast<std::size_t>(kN * kN)) << what;
    std::printf("dredging raised %g m: dredged %.3f, placed %.3f (areas %.3f, %.3f), excess %.3f m3\n", raise, row[4],
                row[5], row[10], row[12], row[6]);
    EXPECT_NEAR(row[4], 1800.0, 1800.0 * 1e-5) << what;
    EXPECT_NEAR(row[10], 1350.0, 1800.0 * 1e-5) << what;
    EXPECT_NEAR(row[12], 450.0, 1800.0 * 1e-5) << what;
    const double step = 1.0e-5 + raise * std::ldexp(1.0, -23);
    for (int iy = 0; iy < kN; ++iy)
      for (int ix = 0; ix < kN; ++ix) {
        const double want = in_source(ix, iy) ? 4.0 : in_area1(ix, iy) ? 4.5 : in_area2(ix, iy) ? 5.5 : 2.0;
        EXPECT_NEAR(bed[static_cast<std::size_t>(iy * kN + ix)] + raise, want, 1e-4 + step)
            << what << ", cell " << ix << " " << iy;
      }
    if (raise == 0.0) {
      bed0 = bed, row0 = row;
      continue;
    }
    for (std::size_t k = 1; k < row.size(); ++k) EXPECT_NEAR(row[k], row0[k], 1800.0 * 1e-5) << what << ", column " << k;
    for (std::size_t i = 0; i < bed.size(); ++i) EXPECT_NEAR(bed[i] + raise, bed0[i], step) << what << ", cell " << i;
  }
}

// Raised 1,000 m, stopped at 0.25 h (between the second and third updates)
// and continued: the bed at the end is the whole run's bit for bit, though
// the hot start's "Depth" below the user's datum holds it only to 60
// micrometres.
TEST(DredgeRaised, ContinuedRunEndsOnTheBedOfTheWholeRun) {
  const double raise = 1000.0;
  const std::string whole = make_temp_dir("dredge_raised_whole"), part = make_temp_dir("dredge_raised_part"),
                    cont = make_temp_dir("dredge_raised_cont");
  write_basin(whole, raise, -999.0f, "DURATION_RUN 1 hrs\nINITIAL_STARTUP_FILE start.h5\n");
  write_basin(part, raise, -999.0f, "DURATION_RUN 0.25 hrs\nHOT_START_TIME 0.25 hrs\nINITIAL_STARTUP_FILE start.h5\n");
  write_basin(cont, raise, -999.0f, "DURATION_RUN 1 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n");
  RunResult r = run_case(whole, "case", 1);
  ASSERT_EQ(r.exit_code, 0) << tail(r);
  r = run_case(part, "case", 1);
  ASSERT_EQ(r.exit_code, 0) << tail(r);
  std::filesystem::copy_file(part + "/Hot_Start.h5", cont + "/Hot_Start.h5");
  r = run_case(cont, "case", 1);
  ASSERT_EQ(r.exit_code, 0) << tail(r);
  EXPECT_EQ(last_row(cont), last_row(whole));
  const std::vector<float> bed = last_depths(whole + "/case_sol.h5");
  ASSERT_EQ(bed.size(), static_cast<std::size_t>(kN * kN));
  EXPECT_EQ(last_depths(cont + "/case_sol.h5"), bed);
}

}  // namespace dredge_raised
}  // namespace vrx::test
