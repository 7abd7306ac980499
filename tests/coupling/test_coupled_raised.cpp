// A beach coupled with the inline wave model, raised far above its datum
// (the flow's bed, the wave grid's depths, the initial and boundary levels
// alike), gives the waves, depths and currents it gives at the datum. The
// wave set-up judged its depths against the datum (a beach 20 m up had no
// water under the wave grid and the run stopped), and its first wave run
// stood in still water at the datum whatever the flow's level was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace coupled_raised {

#ifdef VRX2D_EXE

// The model's gravity, a 4-byte 9.81: its levels are kinematic pressures.
constexpr double kG = static_cast<double>(9.81f);

// A 1:40 beach 300 m across and 60 m alongshore, from 4 m deep offshore
// (west) to 3.5 m above the sea at the east edge: flow grid of 60 x 3 cells
// of 5 m x 20 m, wave grid of 120 x 3 cells of 2.5 m x 20 m (beds on whole
// 32nds of a metre, which a 4-byte value holds exactly at any of the
// heights below). The sea stands at the west column; the other edges are
// closed. An 8 s swell of about 1 m from 10 degrees off the shore normal at
// every wave run (0, 0.5 and 1 h).
constexpr int kNx = 60, kNy = 3, kNxw = 120;
double bed_depth(double x) { return 4.0 - x / 40.0; }  // m below the sea

struct BeachRun {
  RunResult r;
  std::vector<double> level;  // end level of every cell (8-byte, m above the datum)
  Solution height, velocity, wave_level, wave_depth;
};

BeachRun run_beach(const std::string& dir, double raise) {
  const std::string name = "beach";
  std::string d = std::to_string(kNxw) + " " + std::to_string(kNy) + " 2.5 20.0\n";
  for (int j = kNy; j >= 1; --j) {
    for (int i = 1; i <= kNxw; ++i) d += " " + fmt_F(bed_depth(2.5 * (i - 0.5)) - raise, 12, 5);
    d += "\n";
  }
  write_file(dir + "/beach.dep", d);
  const int nf = 8, nd = 35;
  std::string s = "8 35\n";
  for (int i = 0; i < nf; ++i) s += " " + fmt_F(0.095 + 0.01 * i, 6, 3);
  s += "\n";
  const double th0 = 10.0 * M_PI / 180.0;
  for (int rec = 1; rec <= 3; ++rec) {
    s += std::to_string(rec) + " 0.0 0.0 0.125 0.0\n";
    for (int i = 0; i < nf; ++i) {
      const double fr = 0.095 + 0.01 * i;
      for (int k = 1; k <= nd; ++k) {
        const double th = k * M_PI / (nd + 1) - M_PI / 2;
        const double c = std::max(0.0, std::cos(th - th0));
        s += " " + fmt_F(8.0 * std::exp(-std::pow((fr - 0.125) / 0.008, 2)) * std::pow(c, 20), 8, 5);
      }
      s += "\n";
    }
  }
  write_file(dir + "/beach.eng", s);
  write_file(dir + "/beach.sim",
             "VRX       0.0 0.0 0.0\nOPTS  beach.opt\nDEP   beach.dep\nSPECTR beach.eng\nWAVE  wavfld.dat\n");
  // Currents on, XMDF output on.
  write_file(dir + "/beach.opt", "0 1 1 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n");
  write_file(dir + "/beach.cart",
             cart_text(kNx, kNy, 5.0, [raise](int ix, int) { return bed_depth(5.0 * ix + 2.5) - raise; }));
  // The flow grid's cells are 5 m x 20 m: the y spacing is given on its own.
  {
    std::string c = read_file(dir + "/beach.cart");
    const std::string key = "GRID_RESOLUTION_Y";
    const std::size_t p = c.find(key);
    c.replace(p, c.find('\n', p) - p, key + " 20.0 m");
    write_file(dir + "/beach.cart", c);
  }
  write_file(dir + "/sea.bid", bid_text({column_ids(kNx, kNy, 0)}));
  {
    H5Fixture f(dir + "/ic.h5");
    f.dataset("Datasets/Water_Elevation", 1, {0.0}, {std::vector<float>(kNx * kNy, static_cast<float>(raise))}, {});
    f.dataset("Datasets/Current_Velocity", 2, {0.0}, {std::vector<float>(2 * kNx * kNy, 0.0f)}, {});
  }
  std::ostringstream c;
  c.precision(17);
  c << "GRID_FILE beach.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 1.0 hrs\nDURATION_RAMP 0.5 hrs\n"
       "MANNINGS_N_CONSTANT 0.025\nINITIAL_STARTUP_FILE ic.h5\nWAVE_SIM_FILE beach.sim\nSTEERING_INTERVAL 0.5 hrs\n"
       "TIME_LIST_1 1 0 1 0.5\nVEL_OUT_TIMES_LIST 1\nWAVE_OUT_TIMES_LIST 1\n"
       "HOT_START_TIME 1.0 hrs\nHOT_START_OUTPUT_FILE beach_hs.h5\n"
       "BOUNDARY_BEGIN\n  CELLSTRING sea.bid 1\n  WSE_BEGIN\n    WSE_CONSTANT "
    << raise << "\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  write_file(dir + "/" + name + ".vxcards", c.str());
  BeachRun e;
  e.r = run_case(dir, name, 1);
  const std::string hs = dir + "/beach_hs.h5";
  const std::vector<double> p8 = restart_array<double>(hs, "Restart/Level/p8");
  const std::vector<double> datum = restart_array<double>(hs, "Restart/Level/datum");
  if (p8.size() >= static_cast<std::size_t>(kNx * kNy) && datum.size() == 1)
    for (int k = 0; k < kNx * kNy; ++k) e.level.push_back(p8[static_cast<std::size_t>(k)] / kG + datum[0]);
  e.height = read_solution(dir + "/beach_sol.h5", "Simulation/Wave_Height");
  e.velocity = read_solution(dir + "/beach_sol.h5", "Simulation/Current_Velocity");
  e.wave_level = read_solution(dir + "/wavfld_out.h5", "Dataset/Water_Level");
  e.wave_depth = read_solution(dir + "/wavfld_out.h5", "Dataset/Depth");
  return e;
}

std::string tail(const RunResult& r) { return r.out.substr(r.out.size() > 2500 ? r.out.size() - 2500 : 0); }

// Raised 100 and 1,000 m: every wave height and current of the run's
// output that of the datum run, and every end depth within 1e-9 m. The run
// starts from levels a whole number of metres up, and holds them above that
// height as the datum run holds its own above the datum: the same numbers,
// rounded and converged alike. Held above the whole metre below the lowest
// bed (the sea some 4 m above it), the levels were rounded more coarsely,
// the residuals' rounding floors were larger, and the currents came out
// 0.11 mm/s and the heights 0.04 mm off. The wave model's own output of
// levels and depths is the datum run's moved by the height raised (within
// 0.2 mm: a 4-byte level 1,000 m up is rounded to 0.06 mm).
TEST(CoupledRaised, RaisedBeachGivesTheWavesDepthsAndCurrentsOfTheDatumRun) {
  BeachRun base;
  for (double raise : {0.0, 100.0, 1000.0}) {
    const std::string dir = make_temp_dir("coupled_raised_" + std::to_string(static_cast<int>(raise)));
    BeachRun e = run_beach(dir, raise);
    ASSERT_EQ(e.r.exit_code, 0) << "raised " << raise << "\n" << tail(e.r);
    ASSERT_EQ(e.level.size(), static_cast<std::size_t>(kNx * kNy)) << raise;
    ASSERT_EQ(e.height.times.size(), 3u) << raise;
    ASSERT_EQ(e.velocity.times.size(), 3u) << raise;
    ASSERT_EQ(e.wave_level.times.size(), 3u) << raise;
    ASSERT_EQ(e.wave_depth.times.size(), 3u) << raise;
    if (raise == 0.0) {
      base = e;
      // The waves reach the shore and break there: a field worth comparing.
      float hmax = 0.0f;
      for (float h : e.height.values) hmax = std::max(hmax, h);
      EXPECT_GT(hmax, 0.3f);
      continue;
    }
    double dh = 0.0, dv = 0.0, dd = 0.0, dwl = 0.0, dwd = 0.0;
    for (std::size_t k = 0; k < base.height.values.size(); ++k)
      dh = std::max(dh, std::fabs(double(e.height.values[k]) - base.height.values[k]));
    for (std::size_t k = 0; k < base.velocity.values.size(); ++k)
      dv = std::max(dv, std::fabs(double(e.velocity.values[k]) - base.velocity.values[k]));
    for (int id = 1; id <= kNx * kNy; ++id) {
      const std::size_t k = static_cast<std::size_t>(id - 1);
      const double bed = -bed_depth(5.0 * ((id - 1) % kNx) + 2.5);
      const double d0 = base.level[k] - bed, d1 = e.level[k] - (bed + raise);
      if (d0 > 0.05 || d1 > 0.05) dd = std::max(dd, std::fabs(d1 - d0));
    }
    for (std::size_t k = 0; k < base.wave_level.values.size(); ++k) {
      dwl = std::max(dwl, std::fabs(double(e.wave_level.values[k]) - raise - base.wave_level.values[k]));
      dwd = std::max(dwd, std::fabs(double(e.wave_depth.values[k]) + raise - base.wave_depth.values[k]));
    }
    std::printf("beach raised %g m: heights %.2e m, currents %.2e m/s, depths %.2e m, wave levels %.2e m, "
                "wave depths %.2e m\n", raise, dh, dv, dd, dwl, dwd);
    EXPECT_LE(dh, 1.0e-6) << raise;
    EXPECT_LE(dv, 1.0e-6) << raise;
    EXPECT_LE(dd, 1.0e-9) << raise;
    EXPECT_LE(dwl, 2.0e-4) << raise;
    EXPECT_LE(dwd, 2.0e-4) << raise;
  }
}

#endif

}  // namespace coupled_raised
}  // namespace vrx::test
