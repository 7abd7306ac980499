// The report of salinity steps whose iterations end above their tolerance,
// on a closed basin of mixed quadrilaterals and triangles whose columns
// widen from 20 to 140 m, fresh in its west half and at 35 ppt in its east
// half, stirred by a wind that turns every 7.5 minutes, with HLPA for 12
// hours. A third of the steps at dt 300 end their 30 iterations a little
// above the tolerance, still converging by a fifth an iteration: the first
// few are named with their residuals, the rest counted, and one line at the
// end of the run gives the count and the largest residual. Each step was
// named, and the log was flooded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "salinity/sal_test_util.h"
#include "support/test_support.h"

namespace vrx {
namespace sal_step_report {

double hash01(int i, int j, double a, double b) {
  const double s = std::sin(a * i + b * j) * 43758.5453;
  return s - std::floor(s);
}

// The mesh: 24 columns whose widths grow from 20 m by 8 % each, 6 rows of
// 40 m; each square a quadrilateral or two triangles (either diagonal) at
// random, the inner nodes moved by up to a quarter of the narrower side
// (those of the middle column only along y, so that the fresh and salt
// halves stay apart). The shores' node rows 3 m deep, the others 1 m. The
// nodes' x in node_x, the middle column's in half.
std::string mixed_mesh(std::vector<double>& node_x, double& half) {
  constexpr int nx = 24, ny = 6;
  constexpr double jit = 0.25;
  std::vector<double> xs{0.0};
  for (int i = 0; i < nx; ++i) xs.push_back(xs.back() + 20.0 * std::pow(1.08, i));
  half = xs[static_cast<std::size_t>(nx / 2)];
  std::ostringstream m;
  m.precision(10);
  m << "MESH2D\n";
  int id = 0;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      double x = xs[static_cast<std::size_t>(i)], y = 40.0 * j;
      if (i > 0 && i < nx && j > 0 && j < ny && i != nx / 2) {
        const double w = std::min(xs[i] - xs[i - 1], xs[i + 1] - xs[i]);
        x += jit * w * (2.0 * hash01(i, j, 12.9898, 78.233) - 1.0);
        y += jit * 40.0 * (2.0 * hash01(i, j, 39.346, 11.135) - 1.0);
      }
      m << "ND " << ++id << " " << x << " " << y << " " << (j == 0 || j == ny ? 3.0 : 1.0) << "\n";
      node_x.push_back(x);
    }
  auto node = [nx](int i, int j) { return 1 + i + (nx + 1) * j; };
  int e = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1), d = node(i, j + 1);
      if (hash01(i, j, 7.13, 3.71) < 0.5) {
        m << "E4Q " << ++e << " " << a << " " << b << " " << c << " " << d << " 1\n";
      } else if (hash01(i, j, 93.989, 67.345) < 0.5) {
        m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      } else {
        m << "E3T " << ++e << " " << a << " " << b << " " << d << " 1\n";
        m << "E3T " << ++e << " " << b << " " << c << " " << d << " 1\n";
      }
    }
  return m.str();
}

TEST(SalinityStepReport, MixedMeshBasinWithHlpa) {
  const std::string dir = test::make_temp_dir("sal_step_report");
  const double hours = 12.0;
  std::vector<double> node_x;
  double half = 0.0;
  test::write_file(dir + "/mesh.2dm", mixed_mesh(node_x, half));
  test::write_turning_wind(dir, hours, 0.125);
  std::vector<float> s0;
  for (double x : node_x) s0.push_back(x < half ? 0.0f : 35.0f);
  test::write_scalar_dataset(dir + "/ic.h5", "Datasets/Salinity", s0);
  for (int dt : {300, 900}) {
    const std::string name = "hlpa" + std::to_string(dt);
    std::ostringstream c;
    c << "GRID_FILE mesh.2dm\nHYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << hours
      << " hrs\nDURATION_RAMP 0.5 hrs\nMANNINGS_N_CONSTANT 0.025\nADVECTION_SCHEME HLPA\n"
      << "WIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n"
      << "CALC_SALINITY ON\nSALINITY_IC_DATASET ic.h5 \"Datasets/Salinity\"\nEND_PARAMETERS\n";
    test::write_file(dir + "/" + name + ".vxcards", c.str());
    const auto r = test::run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const std::vector<std::string> lines = test::lines_of(r.out);
    int warned = 0, end_lines = 0;
    double named_worst = 0.0;
    std::string end;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string& l = lines[k];
      if (l.find("Salinity steps not converged: ") != std::string::npos) {
        ++end_lines;
        end = l;
      }
      if (l.find("WARNING: Salinity of step") == std::string::npos) continue;
      ++warned;
      ASSERT_LT(k + 1, lines.size());
      const std::string& d = lines[k + 1];
      const auto at = d.find("Residual ");
      ASSERT_NE(at, std::string::npos) << d;
      named_worst = std::max(named_worst, std::stod(d.substr(at + 9)));
      EXPECT_NE(d.find("not converged: " + std::to_string(warned)), std::string::npos) << d;
    }
    std::printf("mixed mesh basin, HLPA at dt %d: %d steps named; %s\n", dt, warned, end.c_str());
    // A handful named; one line at the end with the count of the run's
    // steps (12 hours) and the largest residual.
    EXPECT_LE(warned, 5) << name;
    ASSERT_EQ(end_lines, 1) << name;
    const auto of = end.find(" of ");
    ASSERT_NE(of, std::string::npos) << end;
    const int count = std::stoi(end.substr(end.find(": ") + 2));
    EXPECT_EQ(std::stoi(end.substr(of + 4)), static_cast<int>(hours * 3600 / dt)) << end;
    EXPECT_GE(count, warned) << end;
    if (count > 0) {
      const auto lr = end.find("largest residual ");
      ASSERT_NE(lr, std::string::npos) << end;
      const double largest = std::stod(end.substr(lr + 17));
      EXPECT_GE(largest, named_worst) << end;
      EXPECT_GT(largest, 1.0e-5) << end;
      // The page's figures for HLPA on meshes: below 1e-3 ppt at steps of
      // five minutes, about 1e-3 ppt at a quarter of an hour.
      EXPECT_LT(largest, dt <= 300 ? 1.0e-3 : 2.0e-3) << end;
    }
    if (dt == 300) {
      EXPECT_GT(count, 5) << name;  // more than are named
    }
  }
}

}  // namespace sal_step_report
}  // namespace vrx
