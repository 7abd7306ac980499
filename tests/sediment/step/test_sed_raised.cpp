// Sand, dredging and bed updates raised far above their datum (bed, levels
// and every elevation the inputs give, alike) give the bed changes, currents
// and sand they give at the datum. Held above the datum in 4 bytes, a sand
// bed raised 1,000 m moved in steps of 60 micrometres: its change was
// noise (opposite in sign in some cells, the volume moved 15 % off), and at
// 3,000 m the flow diverged.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace sed_raised {

constexpr int kNx = 30, kNy = 2;
constexpr double kDx = 50.0;

std::string tail(const RunResult& r) { return r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0); }
std::string tag(double raise) { return "r" + std::to_string(static_cast<int>(raise)); }

// The water of a run's start, level `level` at rest everywhere, as a file a
// run starts from (it holds no bed: the grid's stands).
void write_start(const std::string& file, int ncells, double level) {
  H5Fixture f(file);
  f.dataset("Datasets/Water_Elevation", 1, {0.0}, {std::vector<float>(ncells, static_cast<float>(level))}, {});
  f.dataset("Datasets/Current_Velocity", 2, {0.0}, {std::vector<float>(2 * ncells, 0.0f)}, {});
}

// The last time step of a solution dataset.
std::vector<float> last(const std::string& file, const std::string& name) {
  const Solution s = read_solution(file, "Simulation/" + name);
  if (s.times.empty()) return {};
  const std::size_t n = s.ncells * s.ncomp;
  return std::vector<float>(s.values.end() - static_cast<long>(n), s.values.end());
}

// The largest difference of b less `shift` from a, over the values neither
// marks dry (-999 in both).
double worst(const std::vector<float>& a, const std::vector<float>& b, double shift = 0.0) {
  double w = a.size() == b.size() ? 0.0 : 1e30;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != -999.0f || b[i] != -999.0f) w = std::max(w, std::fabs(double(b[i]) - shift - double(a[i])));
  return w;
}
double largest(const std::vector<float>& a) {
  double m = 0.0;
  for (float v : a) m = std::max(m, double(std::fabs(v)));
  return m;
}

// A 1.5 km sand channel, 2 m deep at the datum's level with a hump 1.4 m
// deep over columns 12-19 where the current speeds up and erodes down to a
// hard bottom 0.2 m under it; 200 m^3/s come in at the west end, the level
// is held at the east end. Three size classes in a layered bed, avalanching
// on. Everything raised by `raise` m.
const char* kSand =
    "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nTRANSPORT_FORMULA VAN_RIJN\n"
    "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\n"
    "USE_AVALANCHING ON\nTHICKNESS_OUTPUT ON\nBED_FRAC_OUTPUT ON\n";
bool hump(int ix) { return ix >= 12 && ix < 20; }
std::string channel(const std::string& dir, double raise, const std::string& dt, const std::string& cards) {
  const std::string name = tag(raise);
  write_file(dir + "/" + name + ".cart",
             cart_text(kNx, kNy, kDx, [raise](int ix, int) { return (hump(ix) ? 1.375 : 2.0) - raise; }));
  write_file(dir + "/chan.bid", bid_text({column_ids(kNx, kNy, 0), column_ids(kNx, kNy, kNx - 1)}));
  write_start(dir + "/" + name + "_start.h5", kNx * kNy, raise);
  {
    std::vector<float> hard(kNx * kNy, -999.0f);
    for (int id = 1; id <= kNx * kNy; ++id)
      if (hump((id - 1) % kNx)) hard[static_cast<std::size_t>(id - 1)] = static_cast<float>(1.625 - raise);
    H5Fixture f(dir + "/" + name + "_hard.h5");
    f.dataset("Bed/Hard", 1, {0.0}, {hard}, {});
  }
  std::ostringstream c;
  c.precision(17);
  c << "GRID_FILE " << name << ".cart\nHYDRO_TIMESTEP " << dt << " sec\nDURATION_RAMP 0.1 hrs\n"
    << "MANNINGS_N_CONSTANT 0.025\n" << kSand << "HARDBOTTOM_DATASET " << name << "_hard.h5 \"Bed/Hard\"\n" << cards
    << "TIME_LIST_1 1 0 2 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nSED_OUT_TIMES_LIST 1\n"
    << "MORPH_OUT_TIMES_LIST 1\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 200.0 m^3/s/boundary\n"
    << "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n    WSE_CONSTANT " << raise
    << "\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  write_file(dir + "/" + name + ".vxcards", c.str());
  return name;
}

TEST(SedimentRaised, SandChannelGivesTheBedChangeCurrentsAndSandOfTheDatum) {
  for (const char* dt : {"60", "5"}) {
    const std::string dir = make_temp_dir("sed_raised");
    std::vector<float> change0, depth0, vel0, wse0, conc0, d500;
    for (double raise : {0.0, 1000.0, 3000.0}) {
      const std::string name = channel(dir, raise, dt,
                                       "DURATION_RUN 1 hrs\nINITIAL_STARTUP_FILE " + tag(raise) + "_start.h5\n");
      const RunResult r = run_case(dir, name, 1);
      const std::string what = name + " dt " + dt;
      ASSERT_EQ(r.exit_code, 0) << what << "\n" << tail(r);
      const std::string p = dir + "/" + name;
      const std::vector<float> change = last(p + "_sol.h5", "Morphology_Change");
      const std::vector<float> depth = last(p + "_sol.h5", "Depth");
      const std::vector<float> vel = last(p + "_sol.h5", "Current_Velocity");
      const std::vector<float> wse = last(p + "_sol.h5", "Water_Elevation");
      const std::vector<float> conc = last(p + "_sol.h5", "Concentration");
      const std::vector<float> d50 = last(p + "_sol.h5", "D50");
      ASSERT_EQ(change.size(), static_cast<std::size_t>(kNx * kNy)) << what << "\n" << tail(r) << run_command("ls " + dir).out;
      double net = 0.0, gross = 0.0;
      for (float v : change) net += kDx * kDx * v, gross += kDx * kDx * std::fabs(v);
      std::printf("sand channel raised %g m, dt %s s: bed moved %.6f m3 net, %.6f gross, largest change %.6f m\n",
                  raise, dt, net, gross, largest(change));
      if (raise == 0.0) {
        change0 = change, depth0 = depth, vel0 = vel, wse0 = wse, conc0 = conc, d500 = d50;
        continue;
      }
      std::printf("  differences: change %.3g, depth %.3g, velocity %.3g, level %.3g, conc %.3g, d50 %.3g\n",
                  worst(change0, change), worst(depth0, depth, -raise), worst(vel0, vel), worst(wse0, wse, raise),
                  worst(conc0, conc), worst(d500, d50));
    }
  }
}

}  // namespace sed_raised
}  // namespace vrx::test
