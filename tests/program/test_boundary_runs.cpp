// Runs of the program driven through open boundaries, checked against
// physics: a tidal standing wave in a closed channel, a basin filled through
// a flux boundary (volume balance), and a steady channel between a flux inlet
// and a water-level outlet (Manning slope, continuity).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_files.h"

namespace vrx {
namespace {

constexpr double kPi = 3.14159265358979323846;

using test::bid_text;
using test::cart_text;
using test::read_solution;
using test::run_case;
using test::Solution;

// Amplitude and phase of a + b cos(w t) + c sin(w t) fitted by least squares
// (t in hours, w in rad/h); the series is then A cos(w t - phase).
void fit_harmonic(const std::vector<double>& t, const std::vector<double>& y, double w, double& amp,
                  double& phase) {
  double M[3][3] = {}, r[3] = {};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double b[3] = {1.0, std::cos(w * t[i]), std::sin(w * t[i])};
    for (int p = 0; p < 3; ++p) {
      r[p] += b[p] * y[i];
      for (int q = 0; q < 3; ++q) M[p][q] += b[p] * b[q];
    }
  }
  // Gaussian elimination of the 3 x 3 normal equations.
  for (int p = 0; p < 3; ++p)
    for (int q = p + 1; q < 3; ++q) {
      const double m = M[q][p] / M[p][p];
      for (int k = p; k < 3; ++k) M[q][k] -= m * M[p][k];
      r[q] -= m * r[p];
    }
  double c[3];
  for (int p = 2; p >= 0; --p) {
    double s = r[p];
    for (int k = p + 1; k < 3; ++k) s -= M[p][k] * c[k];
    c[p] = s / M[p][p];
  }
  amp = std::hypot(c[1], c[2]);
  phase = std::atan2(c[2], c[1]);
}

// A closed channel 40 km long and 10 m deep, forced at its open west end by
// M2 of 0.5 m on a tidal-constituent boundary, stands as
// eta = A f cos(k (L - x)) / cos(k L) cos(w T + V - phi), k = w / sqrt(g h).
// The wave does not vary across the channel, so 1 km of width (4 cells)
// shows it as well as a wider channel and keeps the run short; the 20 min
// step still resolves the tide with some 37 steps per period.
TEST(BoundaryRuns, TidalStandingWaveInAClosedChannel) {
  const std::string dir = test::make_temp_dir("standing");
  const int nx = 160, ny = 4;
  const double dx = 250.0, h = 10.0;
  test::write_file(dir + "/chan.cart", cart_text(nx, ny, dx, h));
  test::write_file(dir + "/chan.bid", bid_text({test::column_ids(nx, ny, 0)}));
  test::write_file(dir + "/chan.vxcards",
                   "GRID_FILE chan.cart\nHYDRO_TIMESTEP 1200 sec\nDURATION_RUN 120 hrs\nDURATION_RAMP 24 hrs\n"
                   "STARTING_DATE_TIME 2015-01-01 00:00:00\nMANNINGS_N_CONSTANT 0.005\n"
                   "USE_WALL_FRICTION_TERMS OFF\nNUM_THREADS 1\n"
                   "TIME_LIST_1 1 72 120 1.0\nWSE_OUT_TIMES_LIST 1\n"
                   "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n"
                   "  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT M2 0.5 0.0\n  TIDAL_CONSTITUENTS_END\n"
                   "BOUNDARY_END\nEND_PARAMETERS\n");
  const auto r = run_case(dir, "chan");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const Solution s = read_solution(dir + "/chan_sol.h5", "Simulation/Water_Elevation");
  ASSERT_GE(s.times.size(), 49u);

  const double w = 28.984104 * kPi / 180.0;              // rad/h
  const double A = 0.5 * 1.036;                          // amplitude times the 2015 nodal factor
  const double V = 110.781 * kPi / 180.0;                // 2015 equilibrium argument
  const double L = nx * dx, k = w / 3600.0 / std::sqrt(9.81 * h);
  const int row = ny / 2;
  for (int q = 0; q <= 4; ++q) {
    const int ix = std::min(q * nx / 4, nx - 1);
    const double x = (ix + 0.5) * dx;  // from the boundary face
    std::vector<double> t, y;
    for (std::size_t n = 0; n < s.times.size(); ++n) {
      if (s.times[n] < 72.0 - 1e-6) continue;
      t.push_back(s.times[n]);
      y.push_back(s.at(n, ix + 1 + nx * row));
    }
    double amp = 0.0, phase = 0.0;
    fit_harmonic(t, y, w, amp, phase);
    const double want = A * std::cos(k * (L - x)) / std::cos(k * L);
    EXPECT_NEAR(amp / want, 1.0, 0.03) << "x = " << x << ": amplitude " << amp << ", expected " << want;
    if (q == 0) {
      // A cos(w t - phase) = A cos(w t + V - phi) with phi = 0.
      double dphase = std::remainder(-phase - V, 2.0 * kPi) * 180.0 / kPi;
      EXPECT_LT(std::fabs(dphase), 3.0) << "phase " << -phase * 180.0 / kPi << " deg";
    }
  }
}

// The standing-wave channel placed in UTM zone 18 (about 75 W, 40.6 N) and
// driven once by a TIDAL_CONSTITUENTS block (M2, 0.5 m, 30 degrees) and once
// by a hand-made global tidal database holding that same tide everywhere:
// the two runs give the same water levels.
TEST(BoundaryRuns, UniformTidalDatabaseDrivesTheChannelAsItsConstituentsDo) {
  const std::string dir = test::make_temp_dir("tdbrun");
  const int nx = 160, ny = 4;
  test::write_file(dir + "/chan.cart", cart_text(nx, ny, 250.0, 10.0, 0.0, 500000.0, 4500000.0));
  test::write_file(dir + "/chan.bid", bid_text({test::column_ids(nx, ny, 0)}));
  // M2 of 50 cm at 30 degrees on 30 longitudes 12 degrees apart (the whole
  // globe) and latitudes 40 to 42.
  std::ostringstream legi;
  legi << "0 348\n40 42\n12 1\n30 3\n9999 9999\n";
  for (int j = 0; j < 3; ++j)
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < 30; ++i) legi << (pass == 0 ? "50" : "30") << (i % 10 == 9 ? "\n" : " ");
  std::filesystem::create_directories(dir + "/db");
  test::write_file(dir + "/db/M2.legi", legi.str());
  const std::string common =
      "GRID_FILE chan.cart\nHORIZONTAL_PROJECTION_BEGIN\nDATUM NAD83\nCOORDINATE_SYSTEM UTM\nZONE 18\n"
      "UNITS METERS\nHORIZONTAL_PROJECTION_END\n"
      "HYDRO_TIMESTEP 1200 sec\nDURATION_RUN 12 hrs\nDURATION_RAMP 3 hrs\n"
      "STARTING_DATE_TIME 2015-03-01 06:00:00\nMANNINGS_N_CONSTANT 0.005\n"
      "USE_WALL_FRICTION_TERMS OFF\nNUM_THREADS 1\nTIME_LIST_1 1 0 12 1.0\nWSE_OUT_TIMES_LIST 1\n";
  test::write_file(dir + "/table.vxcards",
                   common + "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n"
                            "  WSE_END\n  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT M2 0.5 30.0\n"
                            "  TIDAL_CONSTITUENTS_END\nBOUNDARY_END\nEND_PARAMETERS\n");
  test::write_file(dir + "/database.vxcards",
                   common + "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  WSE_BEGIN\n"
                            "    WSE_CONSTITUENTS TIDAL_DATABASE\n  WSE_END\n  TIDAL_DATABASE_BEGIN\n"
                            "    NAME LEPROVOST\n    PATH db/\n    CONSTITUENTS 1 M2\n  TIDAL_DATABASE_END\n"
                            "BOUNDARY_END\nEND_PARAMETERS\n");
  const auto a = run_case(dir, "table");
  ASSERT_EQ(a.exit_code, 0) << a.out;
  const auto b = run_case(dir, "database");
  ASSERT_EQ(b.exit_code, 0) << b.out;
  const Solution sa = read_solution(dir + "/table_sol.h5", "Simulation/Water_Elevation");
  const Solution sb = read_solution(dir + "/database_sol.h5", "Simulation/Water_Elevation");
  ASSERT_EQ(sa.times.size(), 13u);
  ASSERT_EQ(sb.times.size(), sa.times.size());
  ASSERT_EQ(sb.values.size(), sa.values.size());
  double worst = 0.0, largest = 0.0;
  for (std::size_t k = 0; k < sa.values.size(); ++k) {
    worst = std::max(worst, std::fabs(static_cast<double>(sa.values[k]) - sb.values[k]));
    largest = std::max(largest, std::fabs(static_cast<double>(sa.values[k])));
  }
  EXPECT_LT(worst, 1e-5);
  EXPECT_GT(largest, 0.3);  // the tide did reach the channel
}

// The ramp factor of the run at time t (h) for a ramp of T hours, as the
// program's clock forms it in 4-byte reals.
float ramp_of(float t, float T) {
  const float a = std::min(t, T) / T;
  return 0.5f - 0.5f * std::cos(3.1415927f * a);
}

// A closed basin filled through a flux boundary on its west side: the
// storage gained, from the written water levels, equals the volume of the
// ramped flow of every step.
TEST(BoundaryRuns, FluxFilledBasinKeepsItsVolumeBalance) {
  const std::string dir = test::make_temp_dir("fill");
  const int nx = 20, ny = 10;
  const double dx = 100.0;
  const float dt = 300.0f, q = 100.0f;
  test::write_file(dir + "/basin.cart", cart_text(nx, ny, dx, 5.0));
  test::write_file(dir + "/basin.bid", bid_text({test::column_ids(nx, ny, 0)}));
  test::write_file(dir + "/basin.vxcards",
                   "GRID_FILE basin.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 12 hrs\nDURATION_RAMP 1 hrs\n"
                   "MANNINGS_N_CONSTANT 0.025\nNUM_THREADS 1\n"
                   "TIME_LIST_1 1 0 12 1.0\nWSE_OUT_TIMES_LIST 1\n"
                   "BOUNDARY_BEGIN\n  CELLSTRING basin.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 100.0 m^3/s/boundary\n"
                   "  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n");
  const auto r = run_case(dir, "basin");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Problem distributing flow"), std::string::npos) << r.out;
  const Solution s = read_solution(dir + "/basin_sol.h5", "Simulation/Water_Elevation");
  ASSERT_EQ(s.times.size(), 13u);
  ASSERT_EQ(s.ncells, static_cast<std::size_t>(nx * ny));
  double storage = 0.0;
  for (int c = 1; c <= nx * ny; ++c)
    storage += dx * dx * (static_cast<double>(s.at(12, c)) - static_cast<double>(s.at(0, c)));
  double inflow = 0.0;
  const int steps = static_cast<int>(12.0f * 3600.0f / dt);
  for (int n = 1; n <= steps; ++n) {
    const float t = static_cast<float>(static_cast<double>(n) * dt / 3600.0);
    inflow += static_cast<double>(q * ramp_of(t, 1.0f)) * dt;
  }
  EXPECT_NEAR(storage / inflow, 1.0, 1e-6) << "storage " << storage << " m^3, inflow " << inflow << " m^3";
}

// A channel 10 km x 200 m, 5 m deep, n = 0.025, with 200 m^3/s entering at
// the west and the level held at 0 at the east: in the steady state the
// level falls along the channel with the Manning slope n^2 U^2 / h^(4/3) and
// every cross-section carries the inflow.
TEST(BoundaryRuns, ChannelBetweenAFluxInletAndALevelOutlet) {
  const std::string dir = test::make_temp_dir("chan");
  const int nx = 200, ny = 4;
  const double dx = 50.0, depth = 5.0, n = 0.025, Q = 200.0;
  test::write_file(dir + "/chan.cart", cart_text(nx, ny, dx, depth));
  test::write_file(dir + "/chan.bid", bid_text({test::column_ids(nx, ny, 0), test::column_ids(nx, ny, nx - 1)}));
  test::write_file(dir + "/chan.vxcards",
                   "GRID_FILE chan.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 12 hrs\nDURATION_RAMP 1 hrs\n"
                   "MANNINGS_N_CONSTANT 0.025\nNUM_THREADS 1\n"
                   "TIME_LIST_1 1 12 12 1.0\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
                   "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 200.0 m^3/s/boundary\n"
                   "  FLUX_END\nBOUNDARY_END\n"
                   "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\n"
                   "BOUNDARY_END\nEND_PARAMETERS\n");
  const auto r = run_case(dir, "chan");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Problem distributing flow"), std::string::npos) << r.out;
  const Solution eta = read_solution(dir + "/chan_sol.h5", "Simulation/Water_Elevation");
  const Solution vel = read_solution(dir + "/chan_sol.h5", "Simulation/Current_Velocity");
  ASSERT_FALSE(eta.times.empty());
  ASSERT_FALSE(vel.times.empty());
  ASSERT_EQ(vel.ncomp, 2u);
  const std::size_t last = eta.times.size() - 1, vlast = vel.times.size() - 1;
  EXPECT_NEAR(eta.times[last], 12.0, 1e-6);

  auto mean_level = [&](int ix) {
    double m = 0.0;
    for (int iy = 0; iy < ny; ++iy) m += eta.at(last, ix + 1 + nx * iy);
    return m / ny;
  };
  const double up = mean_level(0), down = mean_level(nx - 1);
  const double h = depth + 0.5 * (up + down);
  const double U = Q / (ny * dx * h);
  const double slope = n * n * U * U / std::pow(h, 4.0 / 3.0);
  const double want = slope * (nx - 1) * dx;
  EXPECT_NEAR((up - down) / want, 1.0, 0.05) << "rise " << up - down << " m, Manning " << want << " m";
  // The flow through the cross-section at each face between two columns,
  // from the unit discharges of the cells on either side.
  auto column_flow = [&](int ix) {
    double flow = 0.0;
    for (int iy = 0; iy < ny; ++iy) {
      const int c = ix + 1 + nx * iy;
      flow += vel.at(vlast, c, 0) * (depth + eta.at(last, c)) * dx;
    }
    return flow;
  };
  for (int ix = 0; ix + 1 < nx; ++ix) {
    const double flow = 0.5 * (column_flow(ix) + column_flow(ix + 1));
    EXPECT_NEAR(flow / Q, 1.0, 0.01) << "cross-section at x = " << (ix + 1) * dx << " m";
  }
}

// A river of 20 m^3/s running onto a dry bed: a basin of 20 x 6 cells of
// 50 m whose bed lies 0.5 m above the initial level, fed through its west
// column for 2 hours. The inflow wets the cells it feeds and spreads; the
// water on the grid at the end is the water delivered, and nothing is
// reported as undelivered.
TEST(BoundaryRuns, AFluxBoundaryOntoADryBedDeliversItsWater) {
  const std::string dir = test::make_temp_dir("river");
  const int nx = 20, ny = 6;
  const double dx = 50.0, q = 20.0;
  test::write_file(dir + "/basin.cart", cart_text(nx, ny, dx, -0.5));
  test::write_file(dir + "/basin.bid", bid_text({test::column_ids(nx, ny, 0)}));
  test::write_file(dir + "/basin.vxcards",
                   "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 2 hrs\nDURATION_RAMP 0 hrs\n"
                   "MANNINGS_N_CONSTANT 0.025\nNUM_THREADS 1\nWATER_BALANCE ON\n"
                   "TIME_LIST_1 1 2 2 1.0\nWSE_OUT_TIMES_LIST 1\n"
                   "BOUNDARY_BEGIN\n  CELLSTRING basin.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 20.0 m^3/s/boundary\n"
                   "  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n");
  const auto r = run_case(dir, "basin");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Boundary Inflow Not Delivered"), std::string::npos) << r.out;
  const Solution s = read_solution(dir + "/basin_sol.h5", "Simulation/Water_Elevation");
  ASSERT_EQ(s.times.size(), 1u);
  // Wet cells hold their level above the bed (+0.5 m); a dry cell holds
  // less than the drying depth, 0.05 m.
  double stored = 0.0;
  int dry = 0;
  for (int c = 1; c <= nx * ny; ++c) {
    const float eta = s.at(0, c);
    if (eta < -900.0f) ++dry;
    else stored += dx * dx * (static_cast<double>(eta) - 0.5);
  }
  const double inflow = q * 7200.0;
  EXPECT_LT(dry, nx * ny);
  EXPECT_LE(stored, inflow * (1.0 + 1e-5));
  EXPECT_GE(stored, inflow * (1.0 - 1e-5) - dry * dx * dx * 0.05) << dry << " dry cells";
}

// A quarter annulus of 96 triangles (8 rings from 300 m to 3 km, 6 sectors of
// 15 degrees, 20 m deep), open to an M2 tide of 0.3 m on its outer arc and
// closed on its straight sides and inner arc. The quads are split so that
// each outer corner triangle has a face on the open arc and one on a wall,
// and each inner corner triangle has two wall faces. With the skewness
// correction on, the currents must not depend on the time step beyond what
// the time discretisation gives: the peak speed and the corner levels at
// dt 30 s and 60 s agree with those at dt 300 s.
std::string quarter_annulus_2dm() {
  const int nr = 8, nt = 6;
  const double rin = 300.0, rout = 3000.0, depth = 20.0;
  std::ostringstream m;
  m << "MESH2D\n";
  m.precision(10);
  auto id = [&](int i, int j) { return j * (nr + 1) + i + 1; };
  for (int j = 0; j <= nt; ++j)
    for (int i = 0; i <= nr; ++i) {
      const double th = 0.5 * kPi * j / nt, r = rin + (rout - rin) * i / nr;
      m << "ND " << id(i, j) << " " << r * std::cos(th) << " " << r * std::sin(th) << " " << depth << "\n";
    }
  int e = 0;
  for (int j = 0; j < nt; ++j)
    for (int i = 0; i < nr; ++i) {
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      if ((i + j) % 2 == 1) {
        m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      } else {
        m << "E3T " << ++e << " " << a << " " << b << " " << d << " 1\n";
        m << "E3T " << ++e << " " << b << " " << c << " " << d << " 1\n";
      }
    }
  m << "NS";
  for (int j = 0; j <= nt; ++j) m << " " << (j < nt ? 1 : -1) * id(nr, j);
  m << " arc\n";
  return m.str();
}

TEST(BoundaryRuns, SkewCorrectedCurrentsAtBoundaryCornersDoNotDependOnTheTimeStep) {
  const std::string dir = test::make_temp_dir("annulus");
  test::write_file(dir + "/ann.2dm", quarter_annulus_2dm());
  struct Outcome {
    double peak = 0.0;          // largest speed of any cell, hours 3 to 8
    std::vector<double> range;  // level range of the corner cells, hours 3 to 8
  };
  // The corner triangles: inner (two walls) and outer (open arc and a wall).
  const std::vector<int> corners = {1, 15, 82, 96};
  // Rows of an observation-cell file: time in hours, then one value per cell.
  auto rows = [&](const std::string& name) {
    std::vector<std::vector<double>> out;
    for (const std::string& line : test::lines_of(test::read_file(dir + "/" + name))) {
      if (line.find('%') != std::string::npos) continue;
      std::istringstream l(line);
      std::vector<double> r;
      double v;
      while (l >> v) r.push_back(v);
      if (r.size() == 97 && r[0] >= 3.0 - 1e-6) out.push_back(r);
    }
    return out;
  };
  std::string cells;
  for (int c = 1; c <= 96; ++c) cells += std::to_string(c) + "\n";
  auto run = [&](int dt) {
    test::write_file(dir + "/ann.vxcards",
                     "GRID_FILE ann.2dm\nHYDRO_TIMESTEP " + std::to_string(dt) +
                         " sec\nDURATION_RUN 8 hrs\nDURATION_RAMP 3 hrs\n"
                         "STARTING_DATE_TIME 2015-01-01 00:00:00\nMANNINGS_N_CONSTANT 0.025\n"
                         "NUM_THREADS 1\nSKEWNESS_CORRECTION ON\nTIME_SERIES_INCREMENT 300\n"
                         "TIME_SERIES_OBS_CELLS_BEGIN\n" + cells + "TIME_SERIES_OBS_CELLS_END\n"
                         "BOUNDARY_BEGIN\n  NODESTRING ann.2dm 1\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n"
                         "  WSE_END\n  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT M2 0.3 0.0\n"
                         "  TIDAL_CONSTITUENTS_END\nBOUNDARY_END\nEND_PARAMETERS\n");
    Outcome o;
    const auto r = run_case(dir, "ann");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const auto eta = rows("ann_eta.txt"), u = rows("ann_u.txt"), v = rows("ann_v.txt");
    EXPECT_GE(eta.size(), 50u);
    if (u.size() != eta.size() || v.size() != eta.size()) {
      ADD_FAILURE() << "dt " << dt << ": " << eta.size() << " level rows, " << u.size() << " and " << v.size()
                    << " current rows";
      return o;
    }
    for (std::size_t n = 0; n < u.size(); ++n)
      for (int c = 1; c <= 96; ++c) o.peak = std::max(o.peak, std::hypot(u[n][c], v[n][c]));
    for (int c : corners) {
      double lo = 1e9, hi = -1e9;
      for (const auto& row : eta) {
        lo = std::min(lo, row[c]);
        hi = std::max(hi, row[c]);
      }
      o.range.push_back(hi - lo);
    }
    return o;
  };
  const Outcome ref = run(300);
  ASSERT_EQ(ref.range.size(), corners.size());
  EXPECT_GT(ref.peak, 1e-3);
  for (int dt : {60, 30}) {
    const Outcome o = run(dt);
    ASSERT_EQ(o.range.size(), corners.size());
    EXPECT_NEAR(o.peak / ref.peak, 1.0, 0.05) << "dt " << dt << ": peak " << o.peak << " m/s, at 300 s " << ref.peak;
    for (std::size_t q = 0; q < corners.size(); ++q)
      EXPECT_NEAR(o.range[q] / ref.range[q], 1.0, 0.02)
          << "dt " << dt << ", cell " << corners[q] << ": level range " << o.range[q] << " m, at 300 s "
          << ref.range[q];
  }
}

}  // namespace
}  // namespace vrx
