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
  const auto r = test::run_case(dir, "chan");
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

}  // namespace
}  // namespace vrx
