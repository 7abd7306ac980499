// A closed basin whose west half is fresh and east half at 35 ppt, stirred
// by a strong wind that turns about every 7.5 minutes: on every grid kind
// (Cartesian, telescoping, a mesh of alternating triangles and an irregular
// mesh), at short and long steps and for each bounded convection scheme the
// salinity stays within 0 to 35 ppt and the basin keeps its salt. A
// correction for the offset of face centres from the line between cell
// centres, explicit and unlimited, made new extremes and salt on the grids
// whose faces are offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <hdf5.h>

#include "readers/h5_fixture.h"
#include "salinity/sal_test_util.h"

namespace vrx {
namespace basin_range {

constexpr int kNx = 20, kNy = 3;
constexpr double kDx = 100.0, kHours = 6.0;
// Rows 3 m, 1 m and 3 m deep.
double row_depth(int iy) { return iy == 1 ? 1.0 : 3.0; }

struct Cell {
  double x, y, area, depth;
  int nodes[3] = {-1, -1, -1};  // a mesh element's nodes, from 0
};

// The basin as a telescoping grid, columns 8-11 split in four cells of 50 m
// (neighbours per side N, E, S, W, clockwise within a side).
std::string tel_basin(std::vector<Cell>& cells) {
  const int fx = 2 * kNx, fy = 2 * kNy;
  std::vector<int> slot(static_cast<std::size_t>(fx * fy), 0);
  std::vector<double> size;
  auto at = [&](int sx, int sy) -> int& { return slot[static_cast<std::size_t>(sy * fx + sx)]; };
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      if (ix >= 8 && ix <= 11) {
        for (int b = 0; b < 2; ++b)
          for (int a = 0; a < 2; ++a) {
            cells.push_back({kDx * ix + 25.0 + 50.0 * a, kDx * iy + 25.0 + 50.0 * b, 2500.0, row_depth(iy)});
            size.push_back(50.0);
            at(2 * ix + a, 2 * iy + b) = static_cast<int>(cells.size());
          }
      } else {
        cells.push_back({kDx * ix + 50.0, kDx * iy + 50.0, 10000.0, row_depth(iy)});
        size.push_back(100.0);
        for (int b = 0; b < 2; ++b)
          for (int a = 0; a < 2; ++a) at(2 * ix + a, 2 * iy + b) = static_cast<int>(cells.size());
      }
    }
  std::ostringstream s;
  s << "Telescoping basin\n0.0 0.0 0.0 " << cells.size() << "\n";
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const double d = size[c];
    const int sx0 = static_cast<int>(std::lround((cells[c].x - d / 2) / 50.0));
    const int sy0 = static_cast<int>(std::lround((cells[c].y - d / 2) / 50.0));
    const int ns = static_cast<int>(std::lround(d / 50.0));
    auto side = [&](int dx0, int dy0, int ddx, int ddy) {
      std::vector<int> ids;
      for (int j = 0; j < ns; ++j) {
        const int sx = dx0 + ddx * j, sy = dy0 + ddy * j;
        if (sx < 0 || sy < 0 || sx >= fx || sy >= fy) continue;
        const int id = at(sx, sy);
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
      ids.resize(2, 0);
      return ids;
    };
    s << c + 1 << " " << cells[c].x << " " << cells[c].y << " " << d << " " << d;
    for (const auto& ids : {side(sx0, sy0 + ns, 1, 0), side(sx0 + ns, sy0 + ns - 1, 0, -1),
                            side(sx0 + ns - 1, sy0 - 1, -1, 0), side(sx0 - 1, sy0, 0, 1)})
      for (int id : ids) s << " " << id;
    s << " " << cells[c].depth << "\n";
  }
  return s.str();
}

// A basin of nx x ny squares of dx metres as a mesh of triangles, two to a
// square; the node rows at its north and south shores 3 m deep, the others
// 1 m. The diagonals alternate, or run either way at random; jitter moves
// the inner nodes by up to that share of dx, the nodes of the middle column
// (x = nx dx / 2) only along y, so that the fresh and salt halves stay
// apart.
struct MeshSpec {
  int nx = kNx, ny = kNy;
  double dx = kDx;
  double jitter = 0.0;
  bool random_diagonals = false;
};

std::string mesh_basin(const MeshSpec& sp, std::vector<Cell>& cells, std::vector<double>& nx) {
  std::vector<double> ny, nz;
  auto hash = [](double u, double v, double a, double b, double c) {
    const double h = std::sin(a * u + b * v) * c;
    return h - std::floor(h);
  };
  for (int j = 0; j <= sp.ny; ++j)
    for (int i = 0; i <= sp.nx; ++i) {
      double x = sp.dx * i, y = sp.dx * j;
      if (sp.jitter > 0.0 && j > 0 && j < sp.ny && i > 0 && i < sp.nx) {
        const double a = hash(i, j, 12.9898, 78.233, 43758.5453), b = hash(i, j, 39.346, 11.135, 24634.6345);
        if (i != sp.nx / 2) x += sp.jitter * sp.dx * (2.0 * a - 1.0);
        y += sp.jitter * sp.dx * (2.0 * b - 1.0);
      }
      nx.push_back(x);
      ny.push_back(y);
      nz.push_back(j == 0 || j == sp.ny ? 3.0 : 1.0);
    }
  auto node = [&sp](int i, int j) { return i + (sp.nx + 1) * j; };
  std::ostringstream m;
  m.precision(10);
  m << "MESH2D\n";
  for (std::size_t k = 0; k < nx.size(); ++k) m << "ND " << k + 1 << " " << nx[k] << " " << ny[k] << " " << nz[k] << "\n";
  int e = 0;
  auto tri = [&](int a, int b, int c) {
    m << "E3T " << ++e << " " << a + 1 << " " << b + 1 << " " << c + 1 << " 1\n";
    const double x = (nx[a] + nx[b] + nx[c]) / 3.0, y = (ny[a] + ny[b] + ny[c]) / 3.0;
    const double area = 0.5 * std::fabs((nx[b] - nx[a]) * (ny[c] - ny[a]) - (nx[c] - nx[a]) * (ny[b] - ny[a]));
    cells.push_back({x, y, area, (nz[a] + nz[b] + nz[c]) / 3.0, {a, b, c}});
  };
  for (int iy = 0; iy < sp.ny; ++iy)
    for (int ix = 0; ix < sp.nx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      const bool rising = sp.random_diagonals ? hash(ix, iy, 93.989, 67.345, 51234.123) < 0.5 : (ix + iy) % 2 == 0;
      if (rising) {
        tri(a, b, c);
        tri(a, c, d);
      } else {
        tri(a, b, d);
        tri(b, c, d);
      }
    }
  return m.str();
}

struct Grid {
  std::string name, card;
  std::vector<Cell> cells;
  // A mesh's nodes' x, where its datasets stand (empty on a grid of cells).
  std::vector<double> node_x;
};

// One grid kind a test (0 Cartesian, 1 telescoping, 2 alternating, 3
// irregular), so that the kinds run side by side.
class SalinityBasinRange : public ::testing::TestWithParam<int> {};

TEST_P(SalinityBasinRange, WindStirredBasinKeepsItsRangeAndSaltOnEveryGrid) {
  const std::string dir = test::make_temp_dir("salt_basin_range");
  std::vector<Grid> grids(4);
  grids[0].name = "cart";
  grids[0].card = "GRID_FILE basin.cart\n";
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix)
      grids[0].cells.push_back({kDx * ix + 50.0, kDx * iy + 50.0, kDx * kDx, row_depth(iy)});
  test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, kDx, [](int, int iy) { return row_depth(iy); }));
  grids[1].name = "tel";
  grids[1].card = "TELESCOPING basin.tel\n";
  test::write_file(dir + "/basin.tel", tel_basin(grids[1].cells));
  grids[2].name = "alternating";
  grids[2].card = "GRID_FILE alternating.2dm\n";
  test::write_file(dir + "/alternating.2dm", mesh_basin(MeshSpec{}, grids[2].cells, grids[2].node_x));
  grids[3].name = "irregular";
  grids[3].card = "GRID_FILE irregular.2dm\n";
  test::write_file(dir + "/irregular.2dm", mesh_basin(MeshSpec{.jitter = 0.3}, grids[3].cells, grids[3].node_x));
  test::write_turning_wind(dir, kHours, 0.125);
  for (Grid& g : grids) {
    std::vector<float> s0;
    if (g.node_x.empty())
      for (const Cell& c : g.cells) s0.push_back(c.x < 1000.0 ? 0.0f : 35.0f);
    else
      for (double x : g.node_x) s0.push_back(x < 1000.0 ? 0.0f : 35.0f);
    test::write_scalar_dataset(dir + "/" + g.name + "_ic.h5", "Datasets/Salinity", s0);
  }
  for (const Grid& g : grids) {
    if (&g - grids.data() != GetParam()) continue;
    for (int dt : {30, 300})
      for (const char* scheme : {"UPWIND", "HYBRID", "EXPONENTIAL", "HLPA", "GAMMA"}) {
        const std::string name = g.name + std::to_string(dt) + scheme;
        std::ostringstream c;
        c << g.card << "HYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << kHours
          << " hrs\nDURATION_RAMP 0.5 hrs\nMANNINGS_N_CONSTANT 0.025\nADVECTION_SCHEME " << scheme
          << "\nWIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n"
          << "CALC_SALINITY ON\nSALINITY_IC_DATASET " << g.name << "_ic.h5 \"Datasets/Salinity\"\n"
          << "TIME_LIST_1 1 0 " << kHours << " 0.5\nSALT_OUT_TIMES_LIST 1\nWSE_OUT_TIMES_LIST 1\n"
          << "HOT_START_TIME " << kHours << " hrs\nHOT_START_OUTPUT_FILE " << name << "_hs.h5\nEND_PARAMETERS\n";
        test::write_file(dir + "/" + name + ".vxcards", c.str());
        const auto r = test::run_case(dir, name, 1);
        ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
        // Every grid takes its initial salinity whole, with no warning.
        EXPECT_EQ(r.out.find("differs from the grid"), std::string::npos) << name;
        // The extremes of every step, from its report line.
        double lo = 1e30, hi = -1e30;
        for (const std::string& l : test::lines_of(r.out)) {
          const auto a = l.find("salmax("), b = l.find("salmin(");
          if (a == std::string::npos || b == std::string::npos) continue;
          hi = std::max(hi, std::stod(l.substr(l.find(")=", a) + 2)));
          lo = std::min(lo, std::stod(l.substr(l.find(")=", b) + 2)));
        }
        ASSERT_LT(lo, 1e29) << name;
        const test::Solution S = test::read_solution(dir + "/" + name + "_sol.h5", "Simulation/Salinity");
        const test::Solution E = test::read_solution(dir + "/" + name + "_sol.h5", "Simulation/Water_Elevation");
        ASSERT_GE(S.times.size(), 2u) << name;
        // A mesh writes its nodes: its range is that of the cells' report
        // lines, its salt at the end that of the hot-start file's cells.
        if (S.ncells != g.cells.size() || E.ncells != g.cells.size()) {
          const std::vector<float> Sh = test::restart_array<float>(dir + "/" + name + "_hs.h5", "Restart/Salinity/sal");
          const std::vector<float> Eh = test::restart_array<float>(dir + "/" + name + "_hs.h5", "Restart/Flow/eta");
          ASSERT_GE(Sh.size(), g.cells.size()) << name;
          ASSERT_GE(Eh.size(), g.cells.size()) << name;
          // The start: the hot start of the run's first step.
          std::string first = c.str();
          first.replace(first.find("HOT_START_TIME"), first.find(" hrs", first.find("HOT_START_TIME")) - first.find("HOT_START_TIME"),
                        "HOT_START_TIME " + std::to_string(dt / 3600.0));
          test::write_file(dir + "/" + name + "_0.vxcards", first);
          const auto r0 = test::run_case(dir, name + "_0", 1);
          ASSERT_EQ(r0.exit_code, 0) << name;
          const std::vector<float> S0 = test::restart_array<float>(dir + "/" + name + "_hs.h5", "Restart/Salinity/sal");
          const std::vector<float> E0 = test::restart_array<float>(dir + "/" + name + "_hs.h5", "Restart/Flow/eta");
          ASSERT_GE(S0.size(), g.cells.size()) << name;
          ASSERT_GE(E0.size(), g.cells.size()) << name;
          double salt0 = 0.0, vol0 = 0.0, salt = 0.0, vol = 0.0;
          for (std::size_t k = 0; k < g.cells.size(); ++k) {
            const Cell& c = g.cells[k];
            salt0 += c.area * (c.depth + E0[k]) * S0[k];
            vol0 += c.area * (c.depth + E0[k]);
            const double depth = c.depth + Eh[k];
            salt += c.area * depth * Sh[k];
            vol += c.area * depth;
          }
          const double dsalt = std::fabs(salt / salt0 - 1.0), dvol = std::fabs(vol / vol0 - 1.0);
          std::printf("wind-stirred basin, %s: %.3f .. %.3f ppt, salt %.1e, water %.1e\n", name.c_str(), lo, hi,
                      dsalt, dvol);
          EXPECT_GE(lo, -0.01) << name;
          EXPECT_LE(hi, 35.01) << name;
          EXPECT_LE(dsalt, 1.0e-5 + dvol) << name;
          continue;
        }
        double salt0 = 0.0, vol0 = 0.0, worst_salt = 0.0, worst_vol = 0.0;
        for (std::size_t t = 0; t < S.times.size(); ++t) {
          double salt = 0.0, vol = 0.0;
          for (std::size_t k = 0; k < g.cells.size(); ++k) {
            const double depth = g.cells[k].depth + E.at(t, static_cast<int>(k + 1));
            salt += g.cells[k].area * depth * S.at(t, static_cast<int>(k + 1));
            vol += g.cells[k].area * depth;
            lo = std::min(lo, static_cast<double>(S.at(t, static_cast<int>(k + 1))));
            hi = std::max(hi, static_cast<double>(S.at(t, static_cast<int>(k + 1))));
          }
          if (t == 0) salt0 = salt, vol0 = vol;
          worst_salt = std::max(worst_salt, std::fabs(salt / salt0 - 1.0));
          worst_vol = std::max(worst_vol, std::fabs(vol / vol0 - 1.0));
        }
        std::printf("wind-stirred basin, %s: %.3f .. %.3f ppt, salt %.1e, water %.1e\n", name.c_str(), lo, hi,
                    worst_salt, worst_vol);
        EXPECT_GE(lo, -0.01) << name;
        EXPECT_LE(hi, 35.01) << name;
        EXPECT_LE(worst_salt, 1.0e-5 + worst_vol) << name;
      }
  }
}

// The salt of a closed basin on a finer irregular mesh, its diagonals at
// random, stirred for two hours: every scheme keeps the salt of the fresh
// and salt halves to 2e-7 (beside the drift of the water). The flow's
// fluxes close each cell's water balance only to its solver's tolerance,
// and a cell whose faces missed some 1e-4 of its water gained or lost its
// own salinity times the miss: across the front that did not cancel, and
// the bounded schemes, whose salinity follows the mesh's cells more
// closely, lost 2.6e-5 of the salt at dt 300 (upwind 4e-6).
TEST(SalinityBasinSalt, EverySchemeKeepsTheSaltOfABasinOnAnIrregularMesh) {
  const std::string dir = test::make_temp_dir("salt_basin_salt");
  const double hours = 2.0;
  const MeshSpec sp{.nx = 40, .ny = 6, .dx = 50.0, .jitter = 0.3, .random_diagonals = true};
  std::vector<Cell> cells;
  std::vector<double> node_x;
  test::write_file(dir + "/mesh.2dm", mesh_basin(sp, cells, node_x));
  test::write_turning_wind(dir, hours, 0.125);
  const double half = sp.nx * sp.dx / 2.0;
  std::vector<float> s0;
  for (double x : node_x) s0.push_back(x < half ? 0.0f : 35.0f);
  test::write_scalar_dataset(dir + "/ic.h5", "Datasets/Salinity", s0);
  struct Case {
    const char* scheme;
    int dt;
  };
  for (const Case& cs : {Case{"HLPA", 300}, Case{"HLPA", 900}, Case{"GAMMA", 300}, Case{"GAMMA", 900},
                         Case{"UPWIND", 300}}) {
    const std::string name = std::string(cs.scheme) + std::to_string(cs.dt);
    std::ostringstream c;
    c << "GRID_FILE mesh.2dm\nHYDRO_TIMESTEP " << cs.dt << " sec\nDURATION_RUN " << hours
      << " hrs\nDURATION_RAMP 0.5 hrs\nMANNINGS_N_CONSTANT 0.025\nADVECTION_SCHEME " << cs.scheme
      << "\nWIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n"
      << "CALC_SALINITY ON\nSALINITY_IC_DATASET ic.h5 \"Datasets/Salinity\"\n"
      << "HOT_START_TIME " << hours << " hrs\nHOT_START_OUTPUT_FILE " << name << "_hs.h5\nEND_PARAMETERS\n";
    test::write_file(dir + "/" + name + ".vxcards", c.str());
    const auto r = test::run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const std::vector<float> S = test::restart_array<float>(dir + "/" + name + "_hs.h5", "Restart/Salinity/sal");
    const std::vector<float> E = test::restart_array<float>(dir + "/" + name + "_hs.h5", "Restart/Flow/eta");
    ASSERT_GE(S.size(), cells.size()) << name;
    ASSERT_GE(E.size(), cells.size()) << name;
    // At the start the water stands level at the datum and each element
    // holds the mean of its nodes' salinity.
    double salt0 = 0.0, vol0 = 0.0, salt = 0.0, vol = 0.0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const Cell& e = cells[k];
      const float mean = (s0[static_cast<std::size_t>(e.nodes[0])] + s0[static_cast<std::size_t>(e.nodes[1])] +
                          s0[static_cast<std::size_t>(e.nodes[2])]) / 3.0f;
      salt0 += e.area * e.depth * mean;
      vol0 += e.area * e.depth;
      salt += e.area * (e.depth + E[k]) * S[k];
      vol += e.area * (e.depth + E[k]);
    }
    const double dsalt = std::fabs(salt / salt0 - 1.0), dvol = std::fabs(vol / vol0 - 1.0);
    std::printf("salt basin on an irregular mesh, %s: salt %.1e, water %.1e\n", name.c_str(), dsalt, dvol);
    EXPECT_LE(dsalt, 2.0e-7 + dvol) << name;
  }
}

// A step whose salinity iterations end at their limit above the tolerance
// is named in a warning with the residual it reached, and the warnings count
// the run's such steps, the first five of them; the end of the run gives
// their count; a step that converges gives none. A small stirred mesh
// basin, one hour at dt 300 (12 steps).
TEST(SalinityBasinSalt, StepsEndingAboveTheToleranceAreReported) {
  const std::string dir = test::make_temp_dir("salt_short");
  const MeshSpec sp{.nx = 8, .ny = 2, .dx = 50.0, .jitter = 0.3, .random_diagonals = true};
  std::vector<Cell> cells;
  std::vector<double> node_x;
  test::write_file(dir + "/mesh.2dm", mesh_basin(sp, cells, node_x));
  test::write_turning_wind(dir, 1.0, 0.125);
  std::vector<float> s0;
  for (double x : node_x) s0.push_back(x < sp.nx * sp.dx / 2.0 ? 0.0f : 35.0f);
  test::write_scalar_dataset(dir + "/ic.h5", "Datasets/Salinity", s0);
  struct Case {
    const char* name;
    const char* cards;
    bool short_steps;  // every step ends above the tolerance
  };
  for (const Case& cs : {Case{"two", "ADVECTION_SCHEME HLPA\nSALINITY_MAX_ITERATIONS 2\n", true},
                         Case{"upwind", "ADVECTION_SCHEME UPWIND\n", false}}) {
    test::write_file(dir + "/" + cs.name + ".vxcards",
                     std::string("GRID_FILE mesh.2dm\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0.5 hrs\n"
                                 "MANNINGS_N_CONSTANT 0.025\nWIND_SPEED_CURVE speed.xys\nWIND_DIRECTION_CURVE dir.xys\n"
                                 "CALC_SALINITY ON\nSALINITY_IC_DATASET ic.h5 \"Datasets/Salinity\"\n") +
                         cs.cards + "END_PARAMETERS\n");
    const auto r = test::run_case(dir, cs.name, 1);
    ASSERT_EQ(r.exit_code, 0) << cs.name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const std::vector<std::string> lines = test::lines_of(r.out);
    int warned = 0;
    std::string last_iter;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string& l = lines[k];
      // The iteration lines: 4 blanks, the iteration in 10 columns, the
      // residual in 0.dddd form.
      if (l.size() == 28 && l.compare(0, 4, "    ") == 0 && l.find("E") != std::string::npos) last_iter = l;
      if (l.find("WARNING: Salinity of step") == std::string::npos) continue;
      ++warned;
      EXPECT_NE(l.find("step " + std::to_string(warned) + " not converged"), std::string::npos) << cs.name << ": " << l;
      ASSERT_LT(k + 1, lines.size());
      const std::string& d = lines[k + 1];
      ASSERT_NE(d.find("Residual "), std::string::npos) << d;
      // The residual of the step's last iteration line.
      const std::string res = d.substr(d.find("Residual ") + 9, d.find(" ppt") - d.find("Residual ") - 9);
      ASSERT_FALSE(last_iter.empty()) << cs.name;
      EXPECT_EQ(res, last_iter.substr(last_iter.find_last_of(' ') + 1)) << cs.name << ": " << d << " / " << last_iter;
      EXPECT_GT(std::stod(res), 1.0e-5) << cs.name;
      EXPECT_NE(d.find("after 2 iterations"), std::string::npos) << d;
      EXPECT_NE(d.find("not converged: " + std::to_string(warned)), std::string::npos) << d;
    }
    EXPECT_EQ(warned, cs.short_steps ? 5 : 0) << cs.name;
    int end_lines = 0;
    for (const std::string& l : lines)
      if (l.find("Salinity steps not converged: " + std::string(cs.short_steps ? "12" : "0") + " of 12") !=
          std::string::npos)
        ++end_lines;
    EXPECT_EQ(end_lines, 1) << cs.name;
  }
}

// HLPA's steps converge on irregular triangles where a face's limited
// correction swings between its higher-order value and upwind. A closed
// basin of 2,000 x 300 m, 3 m deep, fresh in its west part and at 35 ppt in
// its east part, nodes moved by up to 0.35 of a cell and diagonals either
// way at random, a 25 m/s wind from the west that turns to the east after
// an hour, at dt 300 with 200 iterations a step: on these meshes the step
// at the turn settled into a swing of a face from one iteration to the
// next and ended at 1.8e-3 to 9.1e-3 ppt after 200 iterations (the residual
// unchanged in its third digit from about the 130th on); every step
// converges.
TEST(SalinityBasinSalt, HlpaStepsConvergeOnIrregularTriangles) {
  struct Mesh {
    int nx, ny;
    unsigned long long seed;
  };
  for (const Mesh& ms : {Mesh{33, 5, 17}, Mesh{33, 5, 24}, Mesh{40, 6, 3}}) {
    const std::string name = "hlpa" + std::to_string(ms.nx) + "_" + std::to_string(ms.seed);
    const std::string dir = test::make_temp_dir("salt_hlpa_" + name);
    const double dx = 2000.0 / ms.nx, dy = 300.0 / ms.ny, jitter = 0.35;
    // The meshes' own random numbers (a linear congruential sequence), the
    // same on every platform.
    unsigned long long st = ms.seed * 0x9E3779B97F4A7C15ull + 1;
    auto unit = [&st] {
      st = st * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(st >> 11) * 0x1.0p-53;
    };
    std::vector<double> x, y;
    for (int j = 0; j <= ms.ny; ++j)
      for (int i = 0; i <= ms.nx; ++i) {
        double X = dx * i, Y = dy * j;
        if (i > 0 && i < ms.nx && i != ms.nx / 2) X += jitter * dx * (2.0 * unit() - 1.0);
        if (j > 0 && j < ms.ny && i > 0 && i < ms.nx) Y += jitter * dy * (2.0 * unit() - 1.0);
        x.push_back(X);
        y.push_back(Y);
      }
    std::ostringstream m;
    m.precision(10);
    m << "MESH2D\n";
    for (std::size_t k = 0; k < x.size(); ++k) m << "ND " << k + 1 << " " << x[k] << " " << y[k] << " 3\n";
    int e = 0;
    auto tri = [&](int a, int b, int c) { m << "E3T " << ++e << " " << a + 1 << " " << b + 1 << " " << c + 1 << " 1\n"; };
    for (int j = 0; j < ms.ny; ++j)
      for (int i = 0; i < ms.nx; ++i) {
        const int a = i + (ms.nx + 1) * j, b = a + 1, c = b + ms.nx + 1, d = a + ms.nx + 1;
        if (unit() < 0.5) {
          tri(a, b, c);
          tri(a, c, d);
        } else {
          tri(a, b, d);
          tri(b, c, d);
        }
      }
    test::write_file(dir + "/mesh.2dm", m.str());
    std::vector<float> s0;
    for (double X : x) s0.push_back(X < 1000.0 ? 0.0f : 35.0f);
    test::write_scalar_dataset(dir + "/ic.h5", "Datasets/Salinity", s0);
    test::write_file(dir + "/dir.xys", "XYS 1 4 direction\n0 270\n0.99 270\n1 90\n1.99 90\n");
    test::write_file(dir + "/speed.xys", "XYS 1 4 speed\n0 25\n0.99 25\n1 25\n1.99 25\n");
    test::write_file(dir + "/" + name + ".vxcards",
                     "GRID_FILE mesh.2dm\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 1.0 hrs\nDURATION_RAMP 0.5 hrs\n"
                     "MANNINGS_N_CONSTANT 0.025\nADVECTION_SCHEME HLPA\nWIND_SPEED_CURVE speed.xys\n"
                     "WIND_DIRECTION_CURVE dir.xys\nCALC_SALINITY ON\nSALINITY_IC_DATASET ic.h5 \"Datasets/Salinity\"\n"
                     "SALINITY_MAX_ITERATIONS 200\nEND_PARAMETERS\n");
    const auto r = test::run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const auto at = r.out.find("Salinity steps not converged: ");
    ASSERT_NE(at, std::string::npos) << name;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    std::printf("irregular basin %s, HLPA at dt 300: %s\n", name.c_str(), line.c_str());
    EXPECT_NE(line.find("not converged: 0 of "), std::string::npos) << name << ": " << line;
  }
}

std::string grid_kind(const ::testing::TestParamInfo<int>& i) {
  static const char* const names[] = {"Cartesian", "Telescoping", "Alternating", "Irregular"};
  return names[i.param];
}
INSTANTIATE_TEST_SUITE_P(Grids, SalinityBasinRange, ::testing::Values(0, 1, 2, 3), grid_kind);

}  // namespace basin_range
}  // namespace vrx
