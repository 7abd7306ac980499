// The same case raised by any height above its datum (bed and levels alike)
// keeps its water and gives the depths it gives at the datum: a river onto a
// dry plain at steps from 0.5 s to 300 s (a closed salty basin:
// tests/salinity/test_salinity_raised.cpp). A 4-byte level resolves 60 micrometres at 1,000 m: held above
// the datum, a step's rise of a slowly filling cell was rounded away (the
// plain at +1 m lost 0.4 % of its river at 0.5 s steps, raised 1,000 m 80 %
// at 5 s), thin water at a front took depths of that rounding (the first
// step diverged at 60 s).
// Also: a bed between +998 and +1,000 m is a bed, not the no-data mark.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"

namespace vrx::test {
namespace raised_datum {

// The model's gravity, a 4-byte 9.81: its levels are kinematic pressures.
constexpr double kG = static_cast<double>(9.81f);

// A Cartesian grid of nx x ny cells of dx whose beds (m above the datum)
// are written to the last digit.
std::string cart(int nx, int ny, double dx, const std::function<double(int, int)>& bed) {
  std::ostringstream s;
  s.precision(17);
  s << "GRID_VERSION 1.0\nGRID_ANGLE 0 'deg'\nGRID_ORIGIN_X 0 'm'\nGRID_ORIGIN_Y 0 'm'\nGRID_NUMBER_CELLS_X " << nx
    << "\nGRID_NUMBER_CELLS_Y " << ny << "\nGRID_RESOLUTION_X " << dx << " m\nGRID_RESOLUTION_Y " << dx
    << " m\nGRID_DEPTHS_BEGIN\n";
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) s << -bed(ix, iy) << "\n";
  s << "GRID_DEPTHS_END\n";
  return s.str();
}

// The state a run's hot-start file keeps: each cell's level in 8 bytes
// (m above the datum) and its wet flag.
struct End {
  RunResult r;
  std::vector<double> level;
  std::vector<float> wet;
};
End run(const std::string& dir, const std::string& name, const std::string& cards, std::size_t ncells) {
  End e;
  write_file(dir + "/" + name + ".vxcards", cards + "HOT_START_OUTPUT_FILE " + name + "_hs.h5\nEND_PARAMETERS\n");
  e.r = run_case(dir, name, 1);
  const std::string hs = dir + "/" + name + "_hs.h5";
  const std::vector<double> p8 = restart_array<double>(hs, "Restart/Level/p8");
  const std::vector<double> datum = restart_array<double>(hs, "Restart/Level/datum");
  if (p8.size() >= ncells && datum.size() == 1) {
    for (std::size_t i = 0; i < ncells; ++i) e.level.push_back(p8[i] / kG + datum[0]);
  } else {
    // A file without the 8-byte levels: its 4-byte ones (a dry cell's
    // level is its bed's).
    const Solution l = read_solution(hs, "Datasets/Water_Pressure");
    if (!l.times.empty() && l.ncells >= ncells)
      for (std::size_t i = 0; i < ncells; ++i) e.level.push_back(l.values[i] / kG);
  }
  const Solution w = read_solution(hs, "Datasets/Wet");
  if (!w.times.empty()) e.wet.assign(w.values.begin(), w.values.begin() + static_cast<long>(w.ncells));
  return e;
}
std::string tail(const RunResult& r) { return r.out.substr(r.out.size() > 2500 ? r.out.size() - 2500 : 0); }

// A river of 1 m^3/s onto a dry plain of 60 x 2 cells of 10 m falling
// 1:2048 from +2 m (beds on whole 1/1024 m, which a 4-byte value holds
// exactly up to 4,096 m), closed, for 20 minutes: the front runs some 400 m.
constexpr int kNx = 60, kNy = 2;
constexpr double kDx = 10.0, kRiver = 1.0, kMinutes = 20.0;
double plain_bed(double raise, int ix) { return raise + 2.0 - 5.0 * ix / 1024.0; }

TEST(RaisedDatum, RiverOntoADryPlainAtEveryHeightAndStep) {
  const std::string dir = make_temp_dir("raised_plain");
  write_file(dir + "/plain.bid", bid_text({column_ids(kNx, kNy, 0)}));
  const double brought = kRiver * kMinutes * 60.0;
  for (int dt : {300, 60, 5}) {  // the 0.5 s steps: see below
    End base;
    for (double raise : {0.0, 100.0, 1000.0, 3000.0}) {
      const std::string name = "r" + std::to_string(static_cast<int>(raise)) + "_dt" + std::to_string(dt);
      write_file(dir + "/" + name + ".cart", cart(kNx, kNy, kDx, [raise](int ix, int) { return plain_bed(raise, ix); }));
      std::ostringstream c;
      c << "GRID_FILE " << name << ".cart\nHYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << kMinutes / 60.0
        << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\nHOT_START_TIME " << kMinutes / 60.0
        << " hrs\nBOUNDARY_BEGIN\n  CELLSTRING plain.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
        << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
      End e = run(dir, name, c.str(), kNx * kNy);
      ASSERT_EQ(e.r.exit_code, 0) << name << "\n" << tail(e.r);
      ASSERT_EQ(e.level.size(), static_cast<std::size_t>(kNx * kNy)) << name;
      ASSERT_EQ(e.wet.size(), e.level.size()) << name;
      double held = 0.0, lowest = 1e9;
      std::vector<int> front(kNy, -1);
      for (int id = 1; id <= kNx * kNy; ++id) {
        const int ix = (id - 1) % kNx, iy = (id - 1) / kNx;
        const double d = e.level[static_cast<std::size_t>(id - 1)] - plain_bed(raise, ix);
        held += kDx * kDx * std::max(d, 0.0);
        lowest = std::min(lowest, d);
        if (e.wet[static_cast<std::size_t>(id - 1)] > 0.5f) front[static_cast<std::size_t>(iy)] = std::max(front[iy], ix);
      }
      std::printf("plain raised %g m, dt %d s: %.6f of %.0f m^3 held, front at column %d\n", raise, dt, held, brought,
                  front[0]);
      EXPECT_NEAR(held, brought, 1.0e-6 * brought) << name;
      EXPECT_GE(lowest, -1.0e-5) << name << ": a cell below its bed";
      if (raise == 0.0) {
        base = e;
        continue;
      }
      // Depths within 1 mm of the unraised run's on the cells wet in both,
      // and the front within one cell of it.
      double worst = 0.0;
      for (int id = 1; id <= kNx * kNy; ++id) {
        const std::size_t k = static_cast<std::size_t>(id - 1);
        if (e.wet[k] > 0.5f && base.wet[k] > 0.5f) worst = std::max(worst, std::fabs((e.level[k] - raise) - base.level[k]));
      }
      EXPECT_LE(worst, 1.0e-3) << name;
      for (int iy = 0; iy < kNy; ++iy) {
        int b = -1;
        for (int ix = 0; ix < kNx; ++ix)
          if (base.wet[static_cast<std::size_t>(iy * kNx + ix)] > 0.5f) b = ix;
        EXPECT_LE(std::abs(front[static_cast<std::size_t>(iy)] - b), 1) << name << " row " << iy;
      }
    }
  }
}

// At 0.5 s steps a cell far down the plain rises by less than the last
// place of its 4-byte level in a step: a shorter plain, 15 minutes, so that
// the 1,800 steps stay quick; the unraised run too.
TEST(RaisedDatum, ShortStepsKeepTheRiversWater) {
  const std::string dir = make_temp_dir("raised_plain_short");
  constexpr int nx = 30;
  write_file(dir + "/plain.bid", bid_text({column_ids(nx, kNy, 0)}));
  const double minutes = 15.0, brought = kRiver * minutes * 60.0;
  std::vector<double> base;
  for (double raise : {0.0, 1000.0}) {
    const std::string name = "r" + std::to_string(static_cast<int>(raise));
    write_file(dir + "/" + name + ".cart", cart(nx, kNy, kDx, [raise](int ix, int) { return plain_bed(raise, ix); }));
    std::ostringstream c;
    c << "GRID_FILE " << name << ".cart\nHYDRO_TIMESTEP 0.5 sec\nDURATION_RUN " << minutes / 60.0
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\nHOT_START_TIME " << minutes / 60.0
      << " hrs\nBOUNDARY_BEGIN\n  CELLSTRING plain.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
    End e = run(dir, name, c.str(), nx * kNy);
    ASSERT_EQ(e.r.exit_code, 0) << name << "\n" << tail(e.r);
    ASSERT_EQ(e.level.size(), static_cast<std::size_t>(nx * kNy)) << name;
    double held = 0.0;
    for (int id = 1; id <= nx * kNy; ++id)
      held += kDx * kDx * std::max(e.level[static_cast<std::size_t>(id - 1)] - plain_bed(raise, (id - 1) % nx), 0.0);
    std::printf("plain raised %g m, dt 0.5 s: %.6f of %.0f m^3 held\n", raise, held, brought);
    EXPECT_NEAR(held, brought, 1.0e-6 * brought) << name;
    if (raise == 0.0) {
      base = e.level;
      continue;
    }
    double worst = 0.0;
    for (std::size_t k = 0; k < base.size(); ++k) worst = std::max(worst, std::fabs(e.level[k] - raise - base[k]));
    EXPECT_LE(worst, 1.0e-3) << name;
  }
}

// A raised run continued from its hot-start file keeps its reference
// height and its 8-byte levels: it ends as the run taken whole, bit for bit.
// A file without them (an earlier writer's, whose run held its levels
// above the user's datum: here a plain standing within a metre of it)
// still continues, held above the user's datum as that writer did.
TEST(RaisedDatum, ContinuedRunKeepsItsReferenceAndLevels) {
  const std::string dir = make_temp_dir("raised_continued");
  constexpr int nx = 30;
  write_file(dir + "/plain.bid", bid_text({column_ids(nx, kNy, 0)}));
  for (double raise : {100.0, -1.5})
    write_file(dir + "/plain" + std::to_string(static_cast<int>(raise)) + ".cart",
               cart(nx, kNy, kDx, [raise](int ix, int) { return plain_bed(raise, ix); }));
  auto cards = [](double raise, double hours, const std::string& from) {
    std::ostringstream c;
    c << "GRID_FILE plain" << static_cast<int>(raise) << ".cart\nHYDRO_TIMESTEP 30 sec\nDURATION_RUN " << hours
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\nHOT_START_TIME " << hours
      << " hrs\nBOUNDARY_BEGIN\n  CELLSTRING plain.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 1.0 m^3/s/boundary\n  FLUX_END\n"
      << "BOUNDARY_END\n" << (from.empty() ? "" : "INITIAL_STARTUP_FILE " + from + "\n");
    return c.str();
  };
  const std::size_t n = nx * kNy;
  const End whole = run(dir, "whole", cards(100.0, 0.5, ""), n);
  const End first = run(dir, "first", cards(100.0, 0.25, ""), n);
  const End second = run(dir, "second", cards(100.0, 0.5, "first_hs.h5"), n);
  for (const End* e : {&whole, &first, &second}) ASSERT_EQ(e->r.exit_code, 0) << tail(e->r);
  EXPECT_EQ(restart_array<double>(dir + "/second_hs.h5", "Restart/Level/datum"), std::vector<double>{101.0});
  EXPECT_EQ(restart_array<double>(dir + "/second_hs.h5", "Restart/Level/p8"),
            restart_array<double>(dir + "/whole_hs.h5", "Restart/Level/p8"));

  const End low = run(dir, "low", cards(-1.5, 0.5, ""), n);
  const End low_first = run(dir, "low_first", cards(-1.5, 0.25, ""), n);
  ASSERT_EQ(low.r.exit_code, 0) << tail(low.r);
  ASSERT_EQ(low_first.r.exit_code, 0) << tail(low_first.r);
  // Its file without the 8-byte levels and the reference height, and
  // without them in its list of contents.
  const hid_t f = H5Fopen((dir + "/low_first_hs.h5").c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  ASSERT_GE(f, 0);
  EXPECT_GE(H5Ldelete(f, "Restart/Level", H5P_DEFAULT), 0);
  const std::vector<unsigned char> listed = [&] {
    const hid_t d = H5Dopen2(f, "Restart/Contents", H5P_DEFAULT);
    const hid_t sp = H5Dget_space(d);
    std::vector<unsigned char> v(static_cast<std::size_t>(H5Sget_simple_extent_npoints(sp)));
    H5Dread(d, H5T_NATIVE_UCHAR, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
    H5Sclose(sp);
    H5Dclose(d);
    return v;
  }();
  std::string kept;
  for (const std::string& line : lines_of(std::string(listed.begin(), listed.end())))
    if (line.rfind("Restart/Level/", 0) != 0 && !line.empty()) kept += line + "\n";
  EXPECT_GE(H5Ldelete(f, "Restart/Contents", H5P_DEFAULT), 0);
  const hsize_t len = kept.size();
  const hid_t sp = H5Screate_simple(1, &len, nullptr);
  const hid_t d = H5Dcreate2(f, "Restart/Contents", H5T_STD_U8LE, sp, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  EXPECT_GE(H5Dwrite(d, H5T_NATIVE_UCHAR, H5S_ALL, H5S_ALL, H5P_DEFAULT, kept.data()), 0);
  H5Dclose(d);
  H5Sclose(sp);
  H5Fclose(f);
  const End older = run(dir, "older", cards(-1.5, 0.5, "low_first_hs.h5"), n);
  ASSERT_EQ(older.r.exit_code, 0) << tail(older.r);
  EXPECT_EQ(restart_array<double>(dir + "/older_hs.h5", "Restart/Level/datum"), std::vector<double>{0.0});
  ASSERT_EQ(older.level.size(), n);
  ASSERT_EQ(low.level.size(), n);
  double worst = 0.0;
  for (std::size_t k = 0; k < n; ++k) worst = std::max(worst, std::fabs(older.level[k] - low.level[k]));
  EXPECT_LE(worst, 1.0e-4);
}

// A river of 2 m^3/s over a weir (crest 0.3 m below the water) into a reach
// held at its level by the sea, 30 x 2 cells of 20 m, 1.5 m deep above the
// weir and 3 m below it, started level from an initial-condition file, an
// hour at 60 s steps: raised 1,000 m (bed, crest, levels and the sea
// alike) the levels and currents are those at the datum.
TEST(RaisedDatum, WeirRaisedFlowsAsAtTheDatum) {
  const std::string dir = make_temp_dir("raised_weir");
  constexpr int nx = 30, ny = 2, weir = 15;
  constexpr double dx = 20.0;
  write_file(dir + "/chan.bid", bid_text({column_ids(nx, ny, 0), column_ids(nx, ny, nx - 1)}));
  struct State {
    std::vector<double> level;
    std::vector<float> vel;
  };
  State base;
  for (double raise : {0.0, 1000.0}) {
    const std::string name = "r" + std::to_string(static_cast<int>(raise));
    write_file(dir + "/" + name + ".cart", cart(nx, ny, dx, [raise](int ix, int) {
                 return raise + (ix < weir ? -1.5 : ix == weir ? -0.3 : -3.0);
               }));
    {
      H5Fixture f(dir + "/" + name + "_ic.h5");
      f.dataset("Datasets/Water_Elevation", 1, {0.0}, {std::vector<float>(nx * ny, static_cast<float>(raise))}, {});
      f.dataset("Datasets/Current_Velocity", 2, {0.0}, {std::vector<float>(2 * nx * ny, 0.0f)}, {});
    }
    std::ostringstream c;
    c.precision(10);
    c << "GRID_FILE " << name << ".cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\n"
      << "MANNINGS_N_CONSTANT 0.02\nINITIAL_STARTUP_FILE " << name << "_ic.h5\nHOT_START_TIME 1 hrs\n"
      << "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 2.0 m^3/s/boundary\n  FLUX_END\n"
      << "BOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n    WSE_CONSTANT " << raise
      << "\n  WSE_END\nBOUNDARY_END\nWEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS " << ny << "\n  CELLS";
    for (int id : column_ids(nx, ny, weir)) c << " " << id;
    c << "\n  DISTRIBUTION_COEFFICIENT 1.0 1.0\n  ORIENTATION 2\n  TYPE 1\n  FLOW_COEFFICIENT 0.544 0.544\n"
      << "  CREST_ELEVATION " << raise - 0.3 << "\n  METH 1\nWEIR_END\n";
    End e = run(dir, name, c.str(), nx * ny);
    ASSERT_EQ(e.r.exit_code, 0) << name << "\n" << tail(e.r);
    ASSERT_EQ(e.level.size(), static_cast<std::size_t>(nx * ny)) << name;
    const Solution v = read_solution(dir + "/" + name + "_hs.h5", "Datasets/Current_Velocity");
    ASSERT_FALSE(v.times.empty()) << name;
    State s{e.level, std::vector<float>(v.values.begin(), v.values.begin() + 2 * nx * ny)};
    // The upstream reach stands above the crest by the weir's head.
    const double head = s.level[0] - raise + 0.3;
    std::printf("weir raised %g m: head %.4f m, upstream current %.4f m/s\n", raise, head, s.vel[2]);
    EXPECT_GT(head, 0.05) << name;
    if (raise == 0.0) {
      base = s;
      continue;
    }
    double dl = 0.0, dv = 0.0;
    for (int id = 1; id <= nx * ny; ++id) {
      const std::size_t k = static_cast<std::size_t>(id - 1);
      if ((id - 1) % nx == weir) continue;  // a weir cell holds no water of its own
      dl = std::max(dl, std::fabs(s.level[k] - raise - base.level[k]));
      dv = std::max({dv, double(std::fabs(s.vel[2 * k] - base.vel[2 * k])),
                     double(std::fabs(s.vel[2 * k + 1] - base.vel[2 * k + 1]))});
    }
    EXPECT_LE(dl, 1.0e-3) << name;
    EXPECT_LE(dv, 1.0e-3) << name;
  }
}

// Beds between +998 and +1,000 m (a depth near the no-data mark -999) are
// beds: a river runs down a plain from +999.5 to +998.5 m and reaches its
// far end, every cell taking part and none written as no data.
TEST(RaisedDatum, BedsNearTheNoDataMarkAreBeds) {
  const std::string dir = make_temp_dir("raised_nodata");
  constexpr int nx = 20, ny = 2;
  write_file(dir + "/plain.cart", cart(nx, ny, kDx, [](int ix, int) { return 999.5 - ix / 19.0; }));
  write_file(dir + "/plain.bid", bid_text({column_ids(nx, ny, 0)}));
  const std::string cards =
      "GRID_FILE plain.cart\nHYDRO_TIMESTEP 5 sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\n"
      "MANNINGS_N_CONSTANT 0.025\nHOT_START_TIME 1 hrs\nBOUNDARY_BEGIN\n  CELLSTRING plain.bid 1\n  FLUX_BEGIN\n"
      "    FLUX_VALUE 0.5 m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
  End e = run(dir, "plain", cards, nx * ny);
  ASSERT_EQ(e.r.exit_code, 0) << tail(e.r);
  ASSERT_EQ(e.level.size(), static_cast<std::size_t>(nx * ny));
  double held = 0.0;
  for (int id = 1; id <= nx * ny; ++id) {
    const double d = e.level[static_cast<std::size_t>(id - 1)] - (999.5 - ((id - 1) % nx) / 19.0);
    held += kDx * kDx * std::max(d, 0.0);
    EXPECT_GT(e.wet[static_cast<std::size_t>(id - 1)], 0.5f) << "cell " << id;
  }
  EXPECT_NEAR(held, 1800.0, 1.0e-6 * 1800.0);
}

}  // namespace raised_datum
}  // namespace vrx::test
