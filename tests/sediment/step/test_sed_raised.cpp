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
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/run_files.h"
#include "coupling/steering.h"
#include "grid/grid_data.h"
#include "grid/grid_inputs.h"
#include "grid/level_datum.h"
#include "program/flow_setup.h"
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

// A 1.5 km sand channel, 2 m deep at the datum's level with a hump 1.375 m
// deep over columns 12-19 where the current speeds up and erodes down to a
// hard bottom 0.25 m under it (depths on whole 1/8 m, which a 4-byte value
// holds exactly at any height up to 4,096 m); 200 m^3/s come in at the west
// end, the level is held at the east end. Three size classes in a layered
// bed, avalanching on. Everything raised by `raise` m.
const char* kSand =
    "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nTRANSPORT_FORMULA VAN_RIJN\n"
    "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\n"
    "USE_AVALANCHING ON\nTHICKNESS_OUTPUT ON\nBED_FRAC_OUTPUT ON\n";
bool hump(int ix) { return ix >= 12 && ix < 20; }
std::string channel(const std::string& dir, double raise, const std::string& dt, const std::string& cards,
                    const std::string& every = "0.25") {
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
    << "TIME_LIST_1 1 0 2 " << every << "\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nSED_OUT_TIMES_LIST 1\n"
    << "MORPH_OUT_TIMES_LIST 1\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 200.0 m^3/s/boundary\n"
    << "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n    WSE_CONSTANT " << raise
    << "\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  write_file(dir + "/" + name + ".vxcards", c.str());
  return name;
}

// The largest sand a balance report's net lines say was made or lost (m^3),
// and the sand the bed took and gave over the run (its cumulative line).
struct Balance {
  double worst = 0.0, gross = 0.0;
  std::size_t lines = 0;
};
Balance balance_of(const std::string& out) {
  Balance b;
  std::string cumulative;
  for (const std::string& l : lines_of(out)) {
    if (l.rfind(" Net           ", 0) == 0) b.worst = std::max(b.worst, std::fabs(balance_field(l, 4))), ++b.lines;
    if (l.rfind(" Cumulative    ", 0) == 0) cumulative = l;
  }
  if (!cumulative.empty()) b.gross = balance_field(cumulative, 3) - balance_field(cumulative, 2);
  return b;
}

// Raised 1,000 and 3,000 m, at steps of 0.5 s to 300 s, the channel's bed
// change, currents, concentrations and surface grain size are those of the
// datum to round-off, the sand moved is the datum's and no sand is made or
// lost. The raised runs hold the same bits (their bed, levels and hard
// bottom stand alike above their reference heights); the datum's run
// differs in the last bits of a bed 2 m below its zero rather than at it,
// which the flow's iterations carry up to their tolerance (some 1e-5 of the
// currents at 300 s steps): held above the datum, the raised bed's change
// was off by 13 mm of 37 mm and the currents by 0.09 m/s. The depths and
// levels written above the user's datum are the datum's to their 4-byte
// step at the height.
TEST(SedimentRaised, SandChannelGivesTheBedChangeCurrentsAndSandOfTheDatum) {
  struct Steps {
    const char* dt;
    const char* hours;
    double moved;  // the largest bed change at the end, m, at least
  };
  for (const Steps& st : {Steps{"300", "1", 0.03}, Steps{"60", "1", 0.03}, Steps{"5", "0.5", 0.01}, Steps{"0.5", "0.1", 1.0e-4}}) {
    const char* dt = st.dt;
    const std::string dir = make_temp_dir("sed_raised");
    std::vector<float> change0, depth0, vel0, wse0, conc0, d500;
    double net0 = 0.0;
    // The raised runs hold the same bits at every height: the short steps
    // are run at 1,000 m only.
    const bool longer = std::stod(dt) >= 60.0;
    for (double raise : {0.0, 1000.0, 3000.0}) {
      if (raise == 3000.0 && !longer) continue;
      const std::string name = channel(dir, raise, dt,
                                       "DURATION_RUN " + std::string(st.hours) +
                                           " hrs\nGLOBAL_SEDIMENT_BALANCE ON\nINITIAL_STARTUP_FILE " +
                                           tag(raise) + "_start.h5\n",
                                       st.hours);
      const RunResult r = run_case(dir, name, 1);
      const std::string what = name + " dt " + dt;
      ASSERT_EQ(r.exit_code, 0) << what << "\n" << tail(r);
      const std::string sol = dir + "/" + name + "_sol.h5";
      const std::vector<float> change = last(sol, "Morphology_Change"), depth = last(sol, "Depth");
      const std::vector<float> vel = last(sol, "Current_Velocity"), wse = last(sol, "Water_Elevation");
      const std::vector<float> conc = last(sol, "Concentration"), d50 = last(sol, "D50");
      ASSERT_EQ(change.size(), static_cast<std::size_t>(kNx * kNy)) << what;
      double net = 0.0, gross = 0.0;
      for (float v : change) net += kDx * kDx * v, gross += kDx * kDx * std::fabs(v);
      const Balance b = balance_of(r.out);
      std::printf("sand channel raised %g m, dt %s s: bed moved %.6f m3 net, %.6f gross, largest change %.6f m, "
                  "sand made %.2e m3\n", raise, dt, net, gross, largest(change), b.worst);
      ASSERT_GT(b.lines, 10u) << what;
      EXPECT_LE(b.worst, 1.0e-5 * b.gross) << what;
      EXPECT_GT(largest(change), st.moved) << what;
      if (raise == 0.0) {
        change0 = change, depth0 = depth, vel0 = vel, wse0 = wse, conc0 = conc, d500 = d50, net0 = net;
        continue;
      }
      // One 4-byte step of a value written at the height.
      const double written = 1.0e-5 + raise * std::ldexp(1.0, -23);
      std::printf("  differences: change %.3g, depth %.3g, velocity %.3g, level %.3g, conc %.3g, d50 %.3g\n",
                  worst(change0, change), worst(depth0, depth, -raise), worst(vel0, vel), worst(wse0, wse, raise),
                  worst(conc0, conc), worst(d500, d50));
      EXPECT_LE(worst(change0, change), 1.0e-5) << what;
      EXPECT_NEAR(net, net0, 1.0e-5 * gross) << what;
      EXPECT_LE(worst(vel0, vel), 5.0e-5) << what;
      EXPECT_LE(worst(conc0, conc), 5.0e-5 * largest(conc0)) << what;
      EXPECT_LE(worst(d500, d50), 5.0e-5 * largest(d500)) << what;
      EXPECT_LE(worst(depth0, depth, -raise), written) << what;
      EXPECT_LE(worst(wse0, wse, raise), written) << what;
    }
  }
}

// Stopped at 0.5 h with a hot-start file and continued from it, the channel
// raised 1,000 m goes on as its run of 1 h, bit for bit: the file keeps the
// bed as the run held it (its "Depth" below the user's datum is rounded to
// the 4-byte step at the height, 60 micrometres), with the run's reference
// height.
TEST(SedimentRaised, ContinuedRunIsTheWholeRun) {
  const double raise = 1000.0;
  const std::string start = "INITIAL_STARTUP_FILE " + tag(raise) + "_start.h5\n";
  const std::string whole = make_temp_dir("sed_raised_whole"), part = make_temp_dir("sed_raised_part"),
                    cont = make_temp_dir("sed_raised_cont");
  const std::string name = channel(whole, raise, "60", "DURATION_RUN 1 hrs\n" + start);
  const RunResult rw = run_case(whole, name, 1);
  ASSERT_EQ(rw.exit_code, 0) << tail(rw);
  channel(part, raise, "60", "DURATION_RUN 0.5 hrs\nHOT_START_TIME 0.5 hrs\n" + start);
  const RunResult rp = run_case(part, name, 1);
  ASSERT_EQ(rp.exit_code, 0) << tail(rp);
  const std::vector<double> datum = restart_array<double>(part + "/Hot_Start.h5", "Restart/Level/datum");
  ASSERT_EQ(datum.size(), 1u);
  EXPECT_EQ(datum[0], raise);  // the whole metre at the mean level the run starts from
  channel(cont, raise, "60", "DURATION_RUN 1 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n");
  std::filesystem::copy_file(part + "/Hot_Start.h5", cont + "/Hot_Start.h5");
  const RunResult rc = run_case(cont, name, 1);
  ASSERT_EQ(rc.exit_code, 0) << tail(rc);
  // The hot start's depths are the whole run's at 0.5 h, below the datum.
  const Solution hs = read_solution(part + "/Hot_Start.h5", "Datasets/Depth");
  const Solution wd = read_solution(whole + "/" + name + "_sol.h5", "Simulation/Depth");
  ASSERT_FALSE(hs.times.empty());
  ASSERT_GE(wd.times.size(), 3u);
  const std::vector<float> at_half(wd.values.begin() + 2 * static_cast<long>(wd.ncells),
                                   wd.values.begin() + 3 * static_cast<long>(wd.ncells));
  EXPECT_NEAR(wd.times[2], 0.5, 1e-9);
  EXPECT_EQ(std::vector<float>(hs.values.end() - static_cast<long>(hs.ncells), hs.values.end()), at_half);
  EXPECT_NEAR(at_half[0], 2.0 - raise, 0.05);
  for (const char* ds : {"Morphology_Change", "Depth", "Current_Velocity", "Water_Elevation", "Concentration", "D50",
                         "Thickness (2)", "Fraction_01 (1)"}) {
    const Solution w = read_solution(whole + "/" + name + "_sol.h5", std::string("Simulation/") + ds);
    const Solution c = read_solution(cont + "/" + name + "_sol.h5", std::string("Simulation/") + ds);
    ASSERT_FALSE(w.times.empty()) << ds;
    ASSERT_FALSE(c.times.empty()) << ds;
    ASSERT_LE(c.times.size(), w.times.size()) << ds;
    const std::size_t skip = w.times.size() - c.times.size();
    EXPECT_NEAR(c.times.back(), 1.0, 1e-9) << ds;
    EXPECT_EQ(c.values, std::vector<float>(w.values.begin() + static_cast<long>(skip * w.ncells * w.ncomp),
                                           w.values.end()))
        << ds;
  }
}

// The channel without sand and a bathymetry-update dataset that deepens
// its bed by 1 m over 2 h (depths below the datum, raised alike).
std::string bed_update_case(const std::string& dir, double raise, const std::string& cards) {
  const std::string name = tag(raise);
  auto depth = [raise](int ix, double deeper) { return (hump(ix) ? 1.375 : 2.0) + deeper - raise; };
  write_file(dir + "/" + name + ".cart", cart_text(kNx, kNy, kDx, [&](int ix, int) { return depth(ix, 0.0); }));
  write_file(dir + "/chan.bid", bid_text({column_ids(kNx, kNy, 0), column_ids(kNx, kNy, kNx - 1)}));
  write_start(dir + "/" + name + "_start.h5", kNx * kNy, raise);
  {
    std::vector<float> now, later;
    for (int id = 1; id <= kNx * kNy; ++id) {
      now.push_back(static_cast<float>(depth((id - 1) % kNx, 0.0)));
      later.push_back(static_cast<float>(depth((id - 1) % kNx, 1.0)));
    }
    H5Fixture f(dir + "/bed.h5");
    f.dataset("Bed/Depth", 1, {0.0, 2.0}, {now, later}, {});
  }
  std::ostringstream c;
  c.precision(17);
  c << "GRID_FILE " << name << ".cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\n"
    << "MANNINGS_N_CONSTANT 0.025\nBATHYMETRY_UPDATE_DATASET bed.h5 \"Bed/Depth\"\n" << cards
    << "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 200.0 m^3/s/boundary\n"
    << "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n    WSE_CONSTANT " << raise
    << "\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  write_file(dir + "/" + name + ".vxcards", c.str());
  return name;
}

// Raised 1,000 m, the river over the channel whose bed follows the dataset
// gives the datum's currents and depths (held above the datum, a run with
// a bed-update dataset moved its water in steps of 60 micrometres).
TEST(BedUpdateRaised, RiverGivesTheCurrentsAndDepthsOfTheDatum) {
  std::vector<float> depth0, vel0;
  for (double raise : {0.0, 1000.0}) {
    const std::string dir = make_temp_dir("bupd_raised");
    const std::string name =
        bed_update_case(dir, raise, "INITIAL_STARTUP_FILE " + tag(raise) + "_start.h5\nTIME_LIST_1 1 0 1 0.5\n"
                                    "WSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nMORPH_OUT_TIMES_LIST 1\n");
    const RunResult r = run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << tail(r);
    const std::string sol = dir + "/" + name + "_sol.h5";
    const std::vector<float> depth = last(sol, "Depth"), vel = last(sol, "Current_Velocity");
    ASSERT_EQ(depth.size(), static_cast<std::size_t>(kNx * kNy)) << name;
    if (raise == 0.0) {
      depth0 = depth, vel0 = vel;
      continue;
    }
    std::printf("bed update raised %g m: depth %.3g, velocity %.3g of %.3g m/s\n", raise,
                worst(depth0, depth, -raise), worst(vel0, vel), largest(vel0));
    EXPECT_LE(worst(depth0, depth, -raise), 1.0e-5 + raise * std::ldexp(1.0, -23)) << name;
    EXPECT_LE(worst(vel0, vel), 1.0e-5) << name;
  }
}

// The depths the dataset hands on (to the wave model) at 1 h, the ramp
// done, are its depths at 1 h, 0.5 m below the grid's, held below the run's
// reference height as the bed is: at the datum and raised 1,000 m.
void clock_at_one_hour(float& hours, float& ramp) { hours = 1.0f, ramp = 1.0f; }
TEST(BedUpdateRaised, DatasetDepthsAreHeldAsTheBedIs) {
  for (double raise : {0.0, 1000.0}) {
    const std::string dir = make_temp_dir("bupd_held");
    const std::string name = bed_update_case(dir, raise, "");
    run_files = RUN_FILES{};
    run_files.flow_path = dir + "/";
    run_files.flow_base = name;
    run_files.control_file = dir + "/" + name + ".vxcards";
    run_files.mp_file = dir + "/" + name + "_mp.h5";
    diag_file_data = DIAG_FILE{};
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
    STEERING_DEFAULTS();
    steering.run_mode = 2;
    testing::internal::CaptureStdout();
    FLOW_SETUP();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(level_datum.z, raise == 0.0 ? 0.0 : raise - 2.0) << name;
    const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
    Array1<float> out(nd, 0.0f);
    const auto clock = grid_hooks.flow_clock;
    grid_hooks.flow_clock = clock_at_one_hour;
    GEO_BATHY_UPDATE(std::span<float>(out.data(), out.size()), 1);
    grid_hooks.flow_clock = clock;
    for (int id = 1; id <= kNx * kNy; ++id) {
      const std::size_t i = static_cast<std::size_t>(grid.CELL_FULL2ACT(static_cast<std::size_t>(id)));
      const double grid_depth = -grid.zb(i);  // held as the bed is
      EXPECT_NEAR(out(i), grid_depth + 0.5, 1e-5) << name << ", cell " << id;
      EXPECT_NEAR(DEPTH_OUT(out(i)), (hump((id - 1) % kNx) ? 1.375 : 2.0) + 0.5 - raise, 1e-5) << name << ", cell " << id;
    }
    level_datum = LEVEL_DATUM{};
    diag_file_data = DIAG_FILE{};
  }
}

}  // namespace sed_raised
}  // namespace vrx::test
