// Runs of the program that carry salinity, checked against physics: a salt
// front advected and diffused along a channel (erfc solution), salt kept in
// a closed sloshing basin, a uniform field kept uniform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "salinity/sal_test_util.h"

namespace vrx {
namespace {

using test::BoundaryGroup;

// A channel of nx x ny cells of dx m, depth h, with a flux boundary on its
// west column and a water-level boundary on its east column; its state at
// ic_hours (levels eta(x), velocity (u, 0), salinity sal(x)) stands in an
// initial-condition file.
struct Channel {
  int nx = 400, ny = 3;
  double dx = 50.0, h = 5.0;
};

void write_initial_state(const std::string& file, int nx, int ny, double dx, double t_hours,
                         const std::function<double(double)>& eta, double u,
                         const std::function<double(double)>& sal) {
  test::H5Fixture f(file);
  std::vector<float> e, uv, s;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const double x = (ix + 0.5) * dx;
      e.push_back(static_cast<float>(eta(x)));
      uv.push_back(static_cast<float>(u));
      uv.push_back(0.0f);
      s.push_back(static_cast<float>(sal(x)));
    }
  f.dataset("Datasets/Water_Elevation", 1, {t_hours}, {e}, {});
  f.dataset("Datasets/Current_Velocity", 2, {t_hours}, {uv}, {});
  f.dataset("Datasets/Salinity", 1, {t_hours}, {s}, {});
}

// The salt front of 15 erfc((x - x0 - U t) / (2 sqrt(K t))) carried by a
// steady current U = 0.1 m/s with the diffusivity K = nu_t / Sc.
// The channel is 8 km of 50 m cells, two cells wide: the front stays well
// inside it for the 3 h of the run.
void salt_front_case(const std::string& scheme, double schmidt, double tol, bool relative,
                     double* max_err = nullptr) {
  const std::string dir = test::make_temp_dir("saltfront");
  const int nx = 160, ny = 2;
  const double dx = 50.0, h = 5.0, U = 0.1, n = 0.02, x0 = 3000.0, L = nx * dx, hours = 3.0;
  const double Q = U * h * ny * dx;  // 75 m^3/s
  const double slope = n * n * U * U / std::pow(h, 4.0 / 3.0);
  test::write_file(dir + "/chan.cart", test::cart_text(nx, ny, dx, [&](int, int) { return h; }));
  test::write_boundary_h5(dir + "/chan_bnd.h5",
                          {{"Cellstrings/Cellstring (1)", test::column_ids(nx, ny, 0), {0.0f, 1000.0f}, {30.0f, 30.0f}},
                           {"Cellstrings/Cellstring (2)", test::column_ids(nx, ny, nx - 1), {0.0f, 1000.0f}, {0.0f, 0.0f}}});
  const double t0 = 2.0;
  write_initial_state(
      dir + "/ic.h5", nx, ny, dx, t0, [&](double x) { return slope * (L - dx / 2 - x); }, U,
      [&](double x) { return x < x0 ? 30.0 : 0.0; });
  std::ostringstream c;
  c << "GRID_FILE chan.cart\nHYDRO_TIMESTEP 30 sec\nDURATION_RUN " << t0 + hours << " hrs\nDURATION_RAMP 1 hrs\n"
    << "MANNINGS_N_CONSTANT 0.02\nUSE_WALL_FRICTION_TERMS OFF\nTURBULENCE_MODEL CONSTANT\n"
    << "EDDY_VISCOSITY_CONSTANT 10\nADVECTION_SCHEME " << scheme << "\n"
    << "INITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\n"
    << "CALC_SALINITY ON\nSALINITY_SCHMIDT_NUMBER " << schmidt << "\n"
    << "TIME_LIST_1 1 " << t0 + hours << " " << t0 + hours << " 1.0\nSALT_OUT_TIMES_LIST 1\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING chan_bnd.h5 \"Cellstrings/Cellstring (1)\"\n  FLUX_BEGIN\n    FLUX_VALUE "
    << Q << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING chan_bnd.h5 \"Cellstrings/Cellstring (2)\"\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n"
    << "  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  test::write_file(dir + "/chan.vxcards", c.str());
  const auto r = test::run_case(dir, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(0, 20000);
  const test::Solution s = test::read_solution(dir + "/chan_sol.h5", "Simulation/Salinity");
  ASSERT_FALSE(s.times.empty()) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
  const std::size_t last = s.times.size() - 1;
  EXPECT_NEAR(s.times[last], t0 + hours, 1e-6);
  const double t = hours * 3600.0, K = 10.0 / schmidt;
  const int row = 0;
  double worst = 0.0, cross = -1.0;
  for (int ix = 0; ix < nx; ++ix) {
    const double x = (ix + 0.5) * dx;
    const double want = 15.0 * std::erfc((x - x0 - U * t) / (2.0 * std::sqrt(K * t)));
    const double got = s.at(last, ix + 1 + nx * row);
    worst = std::max(worst, std::fabs(got - want));
    if (ix + 1 < nx) {
      const double g2 = s.at(last, ix + 2 + nx * row);
      if (got >= 15.0 && g2 < 15.0) cross = x + dx * (got - 15.0) / (got - g2);
    }
  }
  if (max_err) *max_err = worst;
  if (relative) EXPECT_LT(worst / 30.0, tol) << scheme << ", Sc " << schmidt;
  else EXPECT_LT(worst, tol) << scheme << ", Sc " << schmidt;
  EXPECT_NEAR(cross, x0 + U * t, 25.0) << scheme << ", Sc " << schmidt;
}

TEST(SalinityRuns, SaltFrontFollowsTheAdvectionDiffusionSolution) {
  struct Case {
    const char* scheme;
    double schmidt, tol;
    bool relative;
  };
  for (const Case& c : {Case{"HYBRID", 1.0, 0.6, false}, Case{"HYBRID", 2.0, 0.6, false},
                        Case{"EXPONENTIAL", 1.0, 0.03, true}}) {
    double err = 0.0;
    salt_front_case(c.scheme, c.schmidt, c.tol, c.relative, &err);
    std::printf("salt front, %s, Schmidt %.0f: largest error %.3f ppt\n", c.scheme, c.schmidt, err);
  }
  // Upwind adds numerical diffusion U dx / 2 = 2.5 m^2/s to K = 10 m^2/s:
  // its error is reported, not bounded.
  double err = 0.0;
  salt_front_case("UPWIND", 1.0, 30.0, false, &err);
  std::printf("salt front, UPWIND, Schmidt 1: largest error %.3f ppt\n", err);
  RecordProperty("upwind_error_ppt", std::to_string(err));
}


// A closed basin 2 km x 200 m, 5 m deep, sloshing from a tilted level
// eta = 0.1 cos(pi x / L) for ten periods 2 L / sqrt(g h), with 10 ppt in
// its west half and 30 ppt in its east half: the salt sum(area h S) keeps its
// start value within the accuracy of the step's linear solve, and the
// monotone schemes keep every value within [10, 30].
TEST(SalinityRuns, ClosedBasinKeepsItsSaltAndItsBounds) {
  const int nx = 20, ny = 2;
  const double dx = 100.0, h = 5.0, L = nx * dx;
  const double period = 2.0 * L / std::sqrt(9.81 * h);
  const double hours = 10.0 * period / 3600.0;
  for (const char* scheme : {"UPWIND", "HYBRID", "EXPONENTIAL", "HLPA"}) {
    const std::string dir = test::make_temp_dir("saltbasin");
    test::write_file(dir + "/basin.cart", test::cart_text(nx, ny, dx, [&](int, int) { return h; }));
    write_initial_state(
        dir + "/ic.h5", nx, ny, dx, 0.0, [&](double x) { return 0.1 * std::cos(3.14159265358979 * x / L); }, 0.0,
        [&](double x) { return x < L / 2 ? 10.0 : 30.0; });
    std::ostringstream c;
    c << "GRID_FILE basin.cart\nHYDRO_TIMESTEP 30 sec\nDURATION_RUN " << hours << " hrs\nDURATION_RAMP 0 hrs\n"
      << "MANNINGS_N_CONSTANT 0.01\nADVECTION_SCHEME " << scheme << "\nINITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\n"
      << "CALC_SALINITY ON\nTIME_LIST_1 1 0 " << hours << " 0.1\nSALT_OUT_TIMES_LIST 1\nWSE_OUT_TIMES_LIST 1\n"
      << "END_PARAMETERS\n";
    test::write_file(dir + "/basin.vxcards", c.str());
    const auto r = test::run_case(dir, "basin", 1);
    ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    const test::Solution S = test::read_solution(dir + "/basin_sol.h5", "Simulation/Salinity");
    const test::Solution E = test::read_solution(dir + "/basin_sol.h5", "Simulation/Water_Elevation");
    ASSERT_GE(S.times.size(), 5u) << scheme;
    ASSERT_EQ(E.times.size(), S.times.size());
    double salt0 = 0.0, vol0 = 0.0, worst_salt = 0.0, worst_vol = 0.0, lo = 1e30, hi = -1e30;
    for (std::size_t t = 0; t < S.times.size(); ++t) {
      double salt = 0.0, vol = 0.0;
      for (int c = 1; c <= nx * ny; ++c) {
        const double depth = h + E.at(t, c);
        salt += dx * dx * depth * S.at(t, c);
        vol += dx * dx * depth;
        lo = std::min(lo, static_cast<double>(S.at(t, c)));
        hi = std::max(hi, static_cast<double>(S.at(t, c)));
      }
      if (t == 0) salt0 = salt, vol0 = vol;
      worst_salt = std::max(worst_salt, std::fabs(salt / salt0 - 1.0));
      worst_vol = std::max(worst_vol, std::fabs(vol / vol0 - 1.0));
    }
    // The salt of the basin is kept to 1e-6 of itself, or to the drift of
    // its water where that is larger.
    EXPECT_LE(worst_salt, std::max(1.0e-6, worst_vol))
        << scheme << ": salt drift " << worst_salt << ", volume drift " << worst_vol;
    if (std::string(scheme) != "HLPA") {
      EXPECT_GE(lo, 10.0 - 1e-4) << scheme;
      EXPECT_LE(hi, 30.0 + 1e-4) << scheme;
    }
    std::printf("closed basin, %s: salt drift %.2e, volume drift %.2e, salinity %.5f .. %.5f ppt\n", scheme,
                worst_salt, worst_vol, lo, hi);
  }
}

// A mesh basin 600 m x 200 m of 100 m quads, its east column split in
// triangles.
std::string mesh_basin_text() {
  std::ostringstream s;
  s << "MESH2D\n";
  auto node = [](int ix, int iy) { return ix + 1 + 7 * iy; };
  for (int iy = 0; iy <= 2; ++iy)
    for (int ix = 0; ix <= 6; ++ix) s << "ND " << node(ix, iy) << " " << 100 * ix << " " << 100 * iy << " 4.0\n";
  int e = 0;
  for (int iy = 0; iy < 2; ++iy)
    for (int ix = 0; ix < 6; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      if (ix < 5) {
        s << "E4Q " << ++e << " " << a << " " << b << " " << c << " " << d << " 1\n";
      } else {
        s << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        s << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      }
    }
  return s.str();
}

// Water and boundaries at 35 ppt stay at 35 ppt for every convection scheme
// (ADVECTION_SCHEME codes 0-18): in a channel of 6 x 2 Cartesian cells and
// in the telescoping channel, each filled through a water-level boundary on
// its west side whose level rises over the ramp, and in the sloshing mesh
// basin (a closed basin: the mesh's boundaries come from node strings).
TEST(SalinityRuns, UniformSalinityStaysUniformForEveryScheme) {
  const char* schemes[19] = {"NONE", "UPWIND", "HYBRID", "POWERLAW", "EXPONENTIAL", "HLPA", "GAMMA",
                             "CUBISTA", "ALVSMART", "HOAB", "MINMOD", "MUSCL", "CHARM", "HCUS", "HQUICK",
                             "OSPRE", "KOREN", "VAN_ALBADA", "SMART"};
  const std::string dir = test::make_temp_dir("saltuniform");
  test::write_file(dir + "/chan.cart", test::cart_text(6, 2, 100.0, [](int, int) { return 4.0; }));
  test::write_file(dir + "/chan.tel", test::kTelChannel);
  test::write_file(dir + "/basin.2dm", mesh_basin_text());
  test::write_boundary_h5(dir + "/bnd.h5", {{"Cellstrings/Cellstring (1)", {7, 1}, {0.0f, 100.0f}, {35.0f, 35.0f}}});
  // The mesh basin starts tilted (levels at its 21 nodes).
  {
    test::H5Fixture f(dir + "/mesh_ic.h5");
    std::vector<float> e;
    for (int iy = 0; iy <= 2; ++iy)
      for (int ix = 0; ix <= 6; ++ix) e.push_back(static_cast<float>(0.05 * std::cos(3.14159265 * ix / 6.0)));
    f.dataset("Datasets/Water_Elevation", 1, {0.0}, {e}, {});
    f.dataset("Datasets/Salinity", 1, {0.0}, {std::vector<float>(21, 35.0f)}, {});
  }
  const std::string bnd =
      "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"Cellstrings/Cellstring (1)\"\n  WSE_BEGIN\n    WSE_CONSTANT 0.05\n"
      "  WSE_END\nBOUNDARY_END\n";
  struct Grid {
    const char* name;
    std::string cards;
  };
  const Grid grids[3] = {{"cart", "GRID_FILE chan.cart\n" + bnd},
                         {"tel", "TELESCOPING chan.tel\n" + bnd},
                         {"mesh", "GRID_FILE basin.2dm\nINITIAL_CONDITION_FILE mesh_ic.h5 \"Datasets/\"\n"}};
  for (const Grid& g : grids)
    for (int code = 0; code <= 18; ++code) {
      const std::string name = std::string(g.name) + std::to_string(code);
      test::write_file(dir + "/" + name + ".vxcards",
                       g.cards + "HYDRO_TIMESTEP 30 sec\nDURATION_RUN 0.25 hrs\nDURATION_RAMP 0.1 hrs\n"
                                 "MANNINGS_N_CONSTANT 0.02\nADVECTION_SCHEME " +
                           schemes[code] +
                           "\nCALC_SALINITY ON\nSALINITY_IC 35\nTIME_LIST_1 1 0.25 0.25 1.0\nSALT_OUT_TIMES_LIST 1\n"
                           "END_PARAMETERS\n");
      const auto r = test::run_case(dir, name, 1);
      ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      int lines = 0;
      for (const std::string& l : test::lines_of(r.out)) {
        if (l.find("salavg=") == std::string::npos) continue;
        ++lines;
        EXPECT_NE(l.find("salavg=35.000"), std::string::npos) << name << ": " << l;
        EXPECT_NE(l.find(")=35.000, salmin("), std::string::npos) << name << ": " << l;
        EXPECT_EQ(l.substr(l.size() - 6), "35.000") << name << ": " << l;
      }
      EXPECT_GE(lines, 30) << name;
      const test::Solution s = test::read_solution(dir + "/" + name + "_sol.h5", "Simulation/Salinity");
      ASSERT_FALSE(s.values.empty()) << name;
      for (float v : s.values) ASSERT_NEAR(v, 35.0f, 1e-4f) << name;
    }
}

// A channel of 20 x 3 cells of 40 m, 2 m deep, closed but for a fresh river
// (0 ppt) entering its west column; its east 12 columns start at 30 ppt. The
// river brings no salt and nothing leaves, so the channel's salt keeps its
// start value while the river pushes the front east and the level rises.
// What it may lose or gain is the rounding of the stored salinity: a cell at
// 30 ppt holds its value to 1.9e-6 ppt, and the diffusion across the front
// at rest already moves the total by 6e-7 over the 3 h. A step that stops
// short of its own solution leaves each step's change of salt a little
// unsolved, always the same way, and the total drifts by 1e-5.
TEST(SalinityRuns, ChannelFedByAFreshRiverKeepsItsSalt) {
  const int nx = 20, ny = 3;
  const double dx = 40.0, h = 2.0;
  struct Case {
    const char* scheme;
    int dt;
  };
  for (const Case& k : {Case{"UPWIND", 30}, Case{"EXPONENTIAL", 10}}) {
    const std::string dir = test::make_temp_dir("saltriver");
    test::write_file(dir + "/chan.cart", test::cart_text(nx, ny, dx, [&](int, int) { return h; }));
    test::write_boundary_h5(dir + "/bnd.h5",
                            {{"Cellstrings/River", test::column_ids(nx, ny, 0), {0.0f, 100.0f}, {0.0f, 0.0f}}});
    write_initial_state(
        dir + "/ic.h5", nx, ny, dx, 0.0, [](double) { return 0.0; }, 0.0,
        [&](double x) { return x < 8 * dx ? 0.0 : 30.0; });
    std::ostringstream c;
    c << "GRID_FILE chan.cart\nHYDRO_TIMESTEP " << k.dt << " sec\nDURATION_RUN 3 hrs\nDURATION_RAMP 0 hrs\n"
      << "MANNINGS_N_CONSTANT 0.02\nADVECTION_SCHEME " << k.scheme << "\nINITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\n"
      << "CALC_SALINITY ON\nTIME_LIST_1 1 0 3 0.25\nSALT_OUT_TIMES_LIST 1\nWSE_OUT_TIMES_LIST 1\n"
      << "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"Cellstrings/River\"\n  FLUX_BEGIN\n    FLUX_VALUE 3.0 m^3/s/boundary\n"
      << "  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
    test::write_file(dir + "/chan.vxcards", c.str());
    const auto r = test::run_case(dir, "chan", 1);
    ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    const test::Solution S = test::read_solution(dir + "/chan_sol.h5", "Simulation/Salinity");
    const test::Solution E = test::read_solution(dir + "/chan_sol.h5", "Simulation/Water_Elevation");
    ASSERT_EQ(S.times.size(), 13u) << k.scheme;
    ASSERT_EQ(E.times.size(), 13u) << k.scheme;
    const auto salt = [&](std::size_t t) {
      double v = 0.0;
      for (int id = 1; id <= nx * ny; ++id) v += dx * dx * (h + E.at(t, id)) * S.at(t, id);
      return v;
    };
    double worst = 0.0;
    for (std::size_t t = 1; t < S.times.size(); ++t) worst = std::max(worst, std::fabs(salt(t) / salt(0) - 1.0));
    EXPECT_LT(worst, 2.0e-6) << k.scheme << ", " << k.dt << " s";
    // The river water came in and pushed the front east.
    EXPECT_GT(E.at(12, nx), 0.1) << k.scheme;
    EXPECT_LT(S.at(12, 9), 20.0) << k.scheme;
    std::printf("fresh river, %s %d s: largest change of the channel's salt %.2e\n", k.scheme, k.dt, worst);
  }
}

}  // namespace
}  // namespace vrx
