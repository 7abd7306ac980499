// Tidal flats on a graded mesh of quadrilaterals and triangles mixed, and on
// its Cartesian twin: a basin 3 m deep in its west 400 m whose bed then
// rises as a gentle flat to 1.5 m above datum at its east end, a tide let in
// through its west side (a flux that raises the level about 1 m over 3 h and
// then lowers it) and a river of 1 m^3/s onto the dry top of the flat at its
// east end, for 4.5 h. The flood runs some 400 m up the flat, its upper edge
// dries again as the tide turns, and the film the river spreads down the
// dry flat cuts the steps (a step of 900 s is redone at 450 s, and the run
// goes on at 56-112 s). Each run must reach its end, keep the water its
// boundaries brought, hold no wet cell below its bed, and, on the twin
// (whose cell strings carry salinity: 35 ppt from the sea, fresh from the
// river), keep its salinity within 0..35 ppt.
//
// No ramp is asked for. A first step cut short (900 s redone at 450 s) took
// the full tide, and the steps after it that ended within the first 900 s
// were ramped over that step's length: at dt 900 the mesh runs held
// 1,370-1,390 m^3 less than the boundaries were given, the twin 4,150 m^3,
// with no word. With a ramp of 1 h, the step redone at 450 s took the ramp
// of 900 s, and 1,960 m^3 more than the ramp gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "flow/channel_grids.h"
#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test::mixed_flats {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHours = 4.5, kPeriod = 12.0;  // h
constexpr double kTide = 36.0;                    // m^3/s at its peak
constexpr double kRiver = 1.0;                    // m^3/s

// A fraction in [0, 1) that looks random, from two integers.
double scatter(int i, int j, double a, double b) {
  const double s = std::sin(a * i + b * j) * 43758.5453;
  return s - std::floor(s);
}

// Depth below datum at x: 3 m to x = 400 m, then rising linearly to 1.5 m
// above datum at x = length.
double depth_at(double x, double length) { return x <= 400.0 ? 3.0 : 3.0 - 4.5 * (x - 400.0) / (length - 400.0); }

struct Basin {
  std::string card;
  std::vector<double> area, bed;  // by cell id from 1
  std::string sea, river;         // the location lines of the two boundaries
  // Cell strings that carry salinity series (those of an XMDF file); a
  // mesh's node strings carry none, so the mesh runs without salinity.
  std::vector<int> west, east;
  bool salinity = false;
};

double polygon_area(const std::vector<double>& x, const std::vector<double>& y) {
  double a = 0.0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    const std::size_t n = (k + 1) % x.size();
    a += x[k] * y[n] - x[n] * y[k];
  }
  return 0.5 * a;
}

// The mesh: 24 columns whose widths grow from 20 m by 8 % each (1,335 m in
// all), 6 rows of 40 m; each square a quadrilateral or two triangles
// (either diagonal) at random, the inner nodes moved by up to a quarter of
// the narrower side. A cell's bed is the mean of its nodes'.
Basin mixed_mesh(const std::string& dir) {
  constexpr int nx = 24, ny = 6;
  std::vector<double> xs{0.0};
  for (int i = 0; i < nx; ++i) xs.push_back(xs.back() + 20.0 * std::pow(1.08, i));
  const double length = xs.back();
  std::vector<double> nxp, nyp, nz;
  std::ostringstream m;
  m.precision(10);
  m << "MESH2D\n";
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      const double x0 = xs[static_cast<std::size_t>(i)];
      double x = x0, y = 40.0 * j;
      if (i > 0 && i < nx && j > 0 && j < ny) {
        const double w = std::min(xs[i] - xs[i - 1], xs[i + 1] - xs[i]);
        x += 0.25 * w * (2.0 * scatter(i, j, 12.9898, 78.233) - 1.0);
        y += 0.25 * 40.0 * (2.0 * scatter(i, j, 39.346, 11.135) - 1.0);
      }
      const double d = depth_at(x0, length);
      nxp.push_back(x), nyp.push_back(y), nz.push_back(-d);
      m << "ND " << nxp.size() << " " << x << " " << y << " " << d << "\n";
    }
  Basin b;
  b.card = "GRID_FILE basin.2dm\n";
  b.area.assign(1, 0.0);
  b.bed.assign(1, 0.0);
  auto node = [](int i, int j) { return 1 + i + (nx + 1) * j; };
  auto cell = [&](const std::vector<int>& nodes) {
    std::vector<double> x, y;
    double z = 0.0;
    for (int n : nodes) {
      x.push_back(nxp[n - 1]), y.push_back(nyp[n - 1]);
      z += nz[n - 1];
    }
    m << (nodes.size() == 4 ? "E4Q " : "E3T ") << b.area.size();
    for (int n : nodes) m << " " << n;
    m << " 1\n";
    b.area.push_back(polygon_area(x, y));
    b.bed.push_back(z / static_cast<double>(nodes.size()));
  };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = node(i, j), c = node(i + 1, j), e = node(i + 1, j + 1), d = node(i, j + 1);
      std::vector<std::vector<int>> cells;
      if (scatter(i, j, 7.13, 3.71) < 0.5) {
        cells = {{a, c, e, d}};
      } else if (scatter(i, j, 93.989, 67.345) < 0.5) {
        cells = {{a, c, e}, {a, e, d}};
      } else {
        cells = {{a, c, d}, {c, e, d}};
      }
      for (const auto& k : cells) cell(k);
    }
  // Node string 1 on the west side, 2 on the east side.
  for (int i : {0, nx}) {
    m << "NS";
    for (int j = 0; j <= ny; ++j) m << " " << (j == ny ? -node(i, j) : node(i, j));
    m << "\n";
  }
  b.sea = "NODESTRING basin.2dm 1";
  b.river = "NODESTRING basin.2dm 2";
  write_file(dir + "/basin.2dm", m.str());
  return b;
}

// The Cartesian twin: 33 x 6 cells of 40 m (1,320 m), the bed at each
// cell's centre.
Basin cartesian(const std::string& dir) {
  constexpr int nx = 33, ny = 6;
  constexpr double dx = 40.0, length = nx * dx;
  auto depth = [&](int ix, int) { return depth_at(dx * (ix + 0.5), length); };
  write_file(dir + "/basin.cart", cart_text(nx, ny, dx, depth));
  Basin b;
  b.card = "GRID_FILE basin.cart\n";
  b.area.assign(nx * ny + 1, dx * dx);
  b.area[0] = 0.0;
  b.bed.assign(nx * ny + 1, 0.0);
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) b.bed[static_cast<std::size_t>(1 + ix + nx * iy)] = -depth(ix, iy);
  b.west = column_ids(nx, ny, 0);
  b.east = column_ids(nx, ny, nx - 1);
  b.sea = "CELLSTRING bnd.h5 \"Cellstrings/Sea\"";
  b.river = "CELLSTRING bnd.h5 \"Cellstrings/River\"";
  b.salinity = true;
  return b;
}

// The boundaries' cell strings with their salinity: the sea at 35 ppt, the
// river fresh.
void write_boundaries(const std::string& file, const Basin& b) {
  H5Fixture f(file);
  auto group = [&](const std::string& path, const std::vector<int>& cells, float ppt) {
    hid_t g = f.group(path);
    h5_ints(g, "Cells", cells);
    h5_floats(g, "Sal_Times", {0.0f, 100.0f});
    h5_floats(g, "Salinity", {ppt, ppt});
    H5Gclose(g);
  };
  group("Cellstrings/Sea", b.west, 35.0f);
  group("Cellstrings/River", b.east, 0.0f);
}

// The tide every 5 minutes (hours, m^3/s into the basin).
constexpr int kTidePoints = static_cast<int>(12 * kPeriod) + 1;
double tide_point(int k) { return kTide * std::cos(2.0 * kPi * k / (kTidePoints - 1)); }

void write_tide(const std::string& file) {
  std::ostringstream t;
  t.precision(10);
  t << "XYS 1 " << kTidePoints << " tide\n";
  for (int k = 0; k < kTidePoints; ++k) t << k / 12.0 << " " << tide_point(k) << "\n";
  write_file(file, t.str());
}

// The water the boundaries brought over the steps taken, and the water they
// moved (in and out): each step takes the tide of its end, as the curve
// gives it, and the river, both times the ramp at the step's end (a ramp
// of `ramp` hours from 0 to 1 along half a cosine; none when 0).
struct Moved {
  double net = 0.0, gross = 0.0;
};
Moved brought(const std::vector<double>& steps, double ramp) {
  Moved m;
  double t = 0.0;
  for (double dt : steps) {
    t += dt;
    const double r = ramp > 0.0 ? 0.5 - 0.5 * std::cos(kPi * std::min(t / 3600.0, ramp) / ramp) : 1.0;
    const double at = t / 3600.0 * 12.0;
    const int k = std::min(static_cast<int>(at), kTidePoints - 2);
    const double a = tide_point(k), b = tide_point(k + 1), q = a + (at - k) * (b - a);
    m.net += dt * r * (q + kRiver);
    m.gross += dt * r * (std::fabs(q) + kRiver);
  }
  return m;
}


struct FlatsRun {
  bool mesh;
  const char* scheme;
  int dt;
  double ramp = 0.0;  // h
};

TEST(MixedMeshFlats, TideOverDryingFlatsKeepsWaterBedAndSalinity) {
  const FlatsRun runs[] = {{true, "UPWIND", 900}, {true, "EXPONENTIAL", 900},  {true, "HLPA", 900},
                           {true, "GAMMA", 900},  {true, "EXPONENTIAL", 300},  {false, "EXPONENTIAL", 900},
                           {true, "EXPONENTIAL", 900, 1.0}};
  for (const FlatsRun& run : runs) {
    const std::string name = std::string(run.mesh ? "mixed_" : "cart_") + run.scheme + std::to_string(run.dt) +
                             (run.ramp > 0.0 ? "_ramp" : "");
    const std::string dir = make_temp_dir("mixed_flats");
    const Basin b = run.mesh ? mixed_mesh(dir) : cartesian(dir);
    if (b.salinity) write_boundaries(dir + "/bnd.h5", b);
    write_tide(dir + "/tide.xys");
    std::ostringstream c;
    c << b.card << "HYDRO_TIMESTEP " << run.dt << " sec\nDURATION_RUN " << kHours
      << " hrs\nDURATION_RAMP " << run.ramp << " hrs\nMANNINGS_N_CONSTANT 0.025\nADVECTION_SCHEME " << run.scheme
      << "\nHOT_START_TIME " << kHours << " hrs\n";
    if (b.salinity)
      c << "CALC_SALINITY ON\nSALINITY_IC 35\nTIME_LIST_1 1 0.0 " << kHours << " 0.5\nSALT_OUT_TIMES_LIST 1\n";
    c << "BOUNDARY_BEGIN\n  " << b.sea << "\n  FLUX_BEGIN\n    FLUX_UNITS m^3/s/boundary\n"
      << "    FLUX_CURVE tide.xys\n  FLUX_END\nBOUNDARY_END\n"
      << "BOUNDARY_BEGIN\n  " << b.river << "\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
    write_file(dir + "/" + name + ".vxcards", c.str());
    const auto r = run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << tail(r.out);
    const std::size_t ncells = b.area.size() - 1;
    const channel::State s = channel::read_hot_start(dir + "/Hot_Start.h5", ncells);
    ASSERT_EQ(s.level.size(), b.area.size()) << name;
    double water = 0.0, start = 0.0, below = 0.0, worst = 0.0;
    int worst_cell = 0;
    for (std::size_t i = 1; i <= ncells; ++i) {
      const double d = s.level[i] - b.bed[i];
      water += b.area[i] * d;
      start += b.area[i] * std::max(0.0, -b.bed[i]);
      if (d < 0.0) below += b.area[i] * d;
      if (s.wet[i] == 1 && d < worst) worst = d, worst_cell = static_cast<int>(i);
    }
    const std::vector<double> steps = channel::steps_taken(r.out);
    const Moved m = brought(steps, run.ramp);
    const double want = m.net, moved = m.gross;
    float lo = 0.0f, hi = 0.0f;
    if (b.salinity) {
      const Solution sal = read_solution(dir + "/" + name + "_sol.h5", "Simulation/Salinity");
      ASSERT_FALSE(sal.values.empty()) << name;
      // Dry cells are written -999.
      lo = 35.0f;
      for (float v : sal.values)
        if (v != -999.0f) lo = std::min(lo, v), hi = std::max(hi, v);
    }
    std::printf("%s: %zu steps, %.1f m^3 held of %.1f (%.0f moved), %.1f below the beds, lowest wet cell %d at %.4f m",
                name.c_str(), steps.size(), water - start, want, moved, below, worst_cell, worst);
    if (b.salinity) std::printf(", salinity %.4f..%.4f", lo, hi);
    std::printf("\n");
    EXPECT_NEAR(water - start, want, 1.0e-4 * moved) << name;
    EXPECT_GT(below, -1.0e-4 * moved) << name;
    EXPECT_GE(worst, -1.0e-4) << name << " cell " << worst_cell;
    EXPECT_GE(lo, -0.01f) << name;
    EXPECT_LE(hi, 35.01f) << name;
  }
}

// The first step of the tide onto the mixed mesh fails at 1800 s and is
// redone at 900 s (and shorter): it must iterate exactly as the run at
// 900 s from the start does. The gradients of this mesh (of the velocities,
// the hat velocities and the face-flux coefficient) are reconstructed from
// their last values, the face levels take the level gradients of the
// iteration before, and the viscosity of a cell its pass does not reach
// stays as the last iteration left it: the redone step went on from its
// failed attempt's values of them. Compared over the first two steps: the
// steps after them are cut by a rule that reads the base step.
TEST(MixedMeshFlats, AStepRedoneShorterIteratesAsTheShorterStepFromTheStart) {
  const std::string dir = make_temp_dir("mixed_redo");
  const Basin b = mixed_mesh(dir);
  write_tide(dir + "/tide.xys");
  auto run = [&](int dt) {
    std::ostringstream c;
    c << b.card << "HYDRO_TIMESTEP " << dt
      << " sec\nDURATION_RUN 0.5 hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\nADVECTION_SCHEME EXPONENTIAL\n"
      << "BOUNDARY_BEGIN\n  " << b.sea << "\n  FLUX_BEGIN\n    FLUX_UNITS m^3/s/boundary\n"
      << "    FLUX_CURVE tide.xys\n  FLUX_END\nBOUNDARY_END\n"
      << "BOUNDARY_BEGIN\n  " << b.river << "\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
    const std::string name = "redo" + std::to_string(dt);
    write_file(dir + "/" + name + ".vxcards", c.str());
    const auto r = run_case(dir, name, 1);
    EXPECT_EQ(r.exit_code, 0) << name << "\n" << tail(r.out);
    return r.out;
  };
  const std::string redone = run(1800), direct = run(900);
  // To the opening of the third step or the cut that rule makes before it.
  auto first_steps = [](const std::string& out) {
    const auto a = out.find("ntime=       1,  dt= 900.000");
    const auto z = std::min(out.find("ntime=       3"), out.find("Time Step Reduced\n", a));
    return a == std::string::npos || z == std::string::npos || z < a ? std::string() : out.substr(a, z - a);
  };
  ASSERT_NE(redone.find("Time Step Reduced. Recalculating"), std::string::npos) << tail(redone);
  const std::string x = first_steps(redone), y = first_steps(direct);
  ASSERT_FALSE(y.empty()) << tail(direct);
  EXPECT_EQ(x, y);
}

}  // namespace
}  // namespace vrx::test::mixed_flats
