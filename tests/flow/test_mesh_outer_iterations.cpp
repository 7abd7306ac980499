// The outer iterations of a step on meshes whose faces lie off the line
// between the cell centres: a closed basin stirred by a wind that turns
// every 7.5 minutes, on irregular triangles and on a mesh of irregular
// triangles and quadrilaterals, converges its steps as a grid of squares
// does. The gradient of each outer iteration's pressure correction took
// the reconstruction of the last iteration's correction, and nearly every
// step of such a mesh ended at the iteration limit (364 of 366 at 60 s
// steps, 357 of 357 at 900 s, the step cut to 15 s). The sill basins, whose
// flat drains and floods, converge their steps on an irregular triangle
// mesh about as often as on a grid of squares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>

#include "flow/channel_grids.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

constexpr int kNx = 20, kNy = 6;
constexpr double kDx = 50.0;

// A fraction in [0, 1) that looks random, from two integers.
double scatter(int i, int j, double a, double b) {
  const double s = std::sin(a * i + b * j) * 43758.5453;
  return s - std::floor(s);
}

enum class Cells { Triangles, Mixed, Squares };

// The basin, 1,000 x 300 m and 3 m deep: the inner nodes moved by up to
// 15 m, each square cut by a diagonal at random (Triangles), two in five
// squares left whole and the others cut (Mixed), or squares alone.
std::string basin_mesh(Cells cells) {
  auto node = [](int i, int j) { return 1 + i + (kNx + 1) * j; };
  std::ostringstream m;
  m.precision(10);
  m << "MESH2D\n";
  for (int j = 0; j <= kNy; ++j)
    for (int i = 0; i <= kNx; ++i) {
      double x = kDx * i, y = kDx * j;
      if (cells != Cells::Squares) {
        if (i > 0 && i < kNx) x += 15.0 * (2.0 * scatter(i, j, 12.9898, 78.233) - 1.0);
        if (j > 0 && j < kNy) y += 15.0 * (2.0 * scatter(i, j, 39.346, 11.135) - 1.0);
      }
      m << "ND " << node(i, j) << " " << x << " " << y << " 3.0\n";
    }
  int e = 0;
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      const double r = scatter(ix, iy, 93.989, 67.345);
      if (cells == Cells::Squares || (cells == Cells::Mixed && r < 0.4)) {
        m << "E4Q " << ++e << " " << a << " " << b << " " << c << " " << d << " 1\n";
      } else if (r < (cells == Cells::Mixed ? 0.7 : 0.5)) {
        m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      } else {
        m << "E3T " << ++e << " " << a << " " << b << " " << d << " 1\n";
        m << "E3T " << ++e << " " << b << " " << c << " " << d << " 1\n";
      }
    }
  return m.str();
}

// The steps at the iteration limit and the steps the run took, from its
// summary ("Steps at the iteration limit: N of M"); -1 where it has none.
std::pair<int, int> steps_at_limit(const std::string& out) {
  const std::string key = "Steps at the iteration limit: ";
  const auto s = out.find(key);
  if (s == std::string::npos) return {-1, -1};
  std::istringstream in(out.substr(s + key.size()));
  int at = -1, of = -1;
  std::string word;
  in >> at >> word >> of;
  return {at, of};
}

// Each mesh at 60 s steps for 2 h and at 900 s steps for 3 h: at most one
// step in twenty ends at the limit, and none is cut shorter than the base
// step (the run takes its steps as asked). The squares are the measure:
// none of their steps ends at the limit.
TEST(MeshOuterIterations, WindStirredBasinConvergesItsStepsOnIrregularCells) {
  struct Case {
    Cells cells;
    const char* name;
    int dt;
    double hours;
  };
  const Case cases[] = {{Cells::Triangles, "triangles", 60, 2.0}, {Cells::Triangles, "triangles", 900, 3.0},
                        {Cells::Mixed, "mixed", 60, 2.0},         {Cells::Mixed, "mixed", 900, 3.0},
                        {Cells::Squares, "squares", 60, 2.0}};
  const std::string dir = make_temp_dir("mesh_outer_iterations");
  write_turning_wind(dir, 3.0, 0.125);
  for (const Case& c : cases) {
    const std::string name = std::string(c.name) + std::to_string(c.dt);
    write_file(dir + "/" + name + ".2dm", basin_mesh(c.cells));
    std::ostringstream k;
    k << "GRID_FILE " << name << ".2dm\nHYDRO_TIMESTEP " << c.dt << " sec\nDURATION_RUN " << c.hours
      << " hrs\nDURATION_RAMP 0.5 hrs\nMANNINGS_N_CONSTANT 0.025\nWIND_SPEED_CURVE speed.xys\n"
      << "WIND_DIRECTION_CURVE dir.xys\nEND_PARAMETERS\n";
    write_file(dir + "/" + name + ".vxcards", k.str());
    const RunResult r = run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << tail(r.out);
    const auto [at, of] = steps_at_limit(r.out);
    std::printf("wind-stirred basin, %s at %d s: %d of %d steps at the iteration limit\n", c.name, c.dt, at, of);
    const int asked = static_cast<int>(std::lround(c.hours * 3600.0 / c.dt));
    EXPECT_EQ(of, asked) << name;
    EXPECT_GE(at, 0) << name;
    EXPECT_LE(20 * at, of) << name;
    if (c.cells == Cells::Squares) {
      EXPECT_EQ(at, 0) << name;
    }
  }
}

// One run of the sill basins (see SillBasinsStepsAtTheLimit) on a grid kind
// at steps of dt s for `hours`: its screen output, its steps at the
// iteration limit and the steps it took.
struct SillRun {
  std::string out;
  int at = -1, of = -1;
};
SillRun run_sill_basins(channel::Kind kind, int dt, double hours) {
  constexpr double kPi = 3.14159265358979323846, kPeriod = 12.42, kTide = 2.0;
  auto depth = [](double x, double) {
    if (x < 540.0) return -0.1 + 0.6 * x / 540.0;
    if (x < 560.0) return 0.5;
    return x <= 640.0 ? 0.25 : 2.0;
  };
  // The tide every 6 minutes (m^3/s into the channel).
  std::ostringstream tide;
  tide.precision(8);
  tide << "XYS 1 131 tide\n";
  for (int k = 0; k <= 130; ++k) tide << 0.1 * k << " " << -kTide * std::sin(2.0 * kPi * 0.1 * k / kPeriod) << "\n";
  const std::string name = std::string(channel::kind_name(kind)) + std::to_string(dt);
  const std::string sub = make_temp_dir("mesh_sill_basins");
  write_file(sub + "/tide.xys", tide.str());
  const channel::Grid g = channel::write_channel(sub, kind, depth);
  std::ostringstream k;
  k << g.card << "HYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << hours
    << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\n"
    << "BOUNDARY_BEGIN\n  " << g.west << "\n  FLUX_BEGIN\n    FLUX_VALUE 0.2 m^3/s/boundary\n  FLUX_END\n"
    << "BOUNDARY_END\nBOUNDARY_BEGIN\n  " << g.east
    << "\n  FLUX_BEGIN\n    FLUX_UNITS m^3/s/boundary\n    FLUX_CURVE tide.xys\n  FLUX_END\nBOUNDARY_END\n"
    << "END_PARAMETERS\n";
  write_file(sub + "/" + name + ".vxcards", k.str());
  const RunResult r = run_case(sub, name, 1);
  EXPECT_EQ(r.exit_code, 0) << name << "\n" << tail(r.out);
  SillRun s;
  s.out = r.out;
  std::tie(s.at, s.of) = steps_at_limit(r.out);
  return s;
}

// The sill basins of the flow cost benchmark (tools/drying_cases.py) on
// the channel of 60 x 4 squares of 20 m and on triangle meshes of it: a
// flat west basin rising from 0.5 m below datum at x = 540 m to 0.1 m above
// it at the west wall, a sill 0.25 m below datum (x 560-640 m), an east
// basin 2 m deep; a tidal flux at the east end, 2 m^3/s amplitude and
// 12.42 h period, ebbing first, and a river of 0.2 m^3/s at the west end;
// 12.5 h, a whole tide: the flat drains and floods, the sill's crest falls
// dry and is drowned again. Every run completes, no step misses its water,
// and the share of steps at the iteration limit stays within the row's
// bound. The irregular mesh (inner nodes moved by up to 5 m, diagonals at
// random, faces up to 69 degrees off the line between the centres) left
// twice the share of the grid of squares: 31 of 169 steps at 300 s and 49
// of 137 at 1800 s, against 14 of 174 and 15 of 96. Its steps closed in on
// their solution by 0.6-0.8 an iteration where the squares' close by 0.2,
// the slow cells those with the faces farthest off the line between the
// centres: a face's level is moved along the face by the level gradient of
// the last round of its reconstruction, the gradient is formed from those
// face levels, and one round an outer iteration was all it took. With an
// extra round late in a step, 15 of 169 and 35 of 137 (alternating
// diagonals 15 of 107); at 1800 s (steps cut to 450 and 225 s) the
// correction, its equation nearly without storage, then left out the
// skewness terms of its own faces: solved again with them, 26 of 129
// (alternating 5 of 88). A step kept at the limit with its residuals above
// their targets and only the next step shortened carried its unsolved state
// on (irregular 10 of 178 at 300 s and 22 of 99 at 1800 s at the limit,
// Cartesian 11 of 167 and 13 of 73, alternating 5 of 60). Redone at half
// its length while the halving helps: irregular 9 of 164 and 5 of 114,
// Cartesian 7 of 177 and 1 of 87, alternating 2 of 67, every one of them
// within its targets.
TEST(MeshOuterIterations, SillBasinsStepsAtTheLimit) {
  using channel::Kind;
  constexpr double kHours = 12.5;
  struct Row {
    Kind kind;
    int dt;
    double most;  // the largest share of the steps at the limit
  };
  const Row rows[] = {{Kind::Cartesian, 300, 0.07},  {Kind::Irregular, 300, 0.09},   {Kind::Cartesian, 1800, 0.05},
                      {Kind::Alternating, 1800, 0.06}, {Kind::Irregular, 1800, 0.09}};
  for (const Row& row : rows) {
    const std::string name = std::string(channel::kind_name(row.kind)) + std::to_string(row.dt);
    const SillRun r = run_sill_basins(row.kind, row.dt, kHours);
    const auto above = r.out.find("above their residual targets: ");
    std::printf("sill basins, %s at %d s: %d of %d steps at the iteration limit; %s\n", channel::kind_name(row.kind),
                row.dt, r.at, r.of, above == std::string::npos ? "none above targets" : r.out.substr(above, 40).c_str());
    EXPECT_GE(r.at, 0) << name;
    EXPECT_GE(r.of, static_cast<int>(std::lround(kHours * 3600.0 / row.dt))) << name;
    EXPECT_LE(r.at, row.most * r.of) << name;
    EXPECT_EQ(r.out.find("Water balance of step"), std::string::npos) << name;
    EXPECT_EQ(above, std::string::npos) << name;
  }
}

// The river over the dry bed steps of the flow cost benchmark's cascade
// (tools/drying_cases.py) on its mesh of right triangles with alternating
// diagonals: the channel's bed in six steps of 200 m falling 1 m each from
// 2.5 m above datum to 2.5 m below, the level held at datum at the east end,
// 10 m^3/s at the west end for 2 h. The water runs 0.1 m deep over the
// brinks of the steps. The first outer iterations took a free step's depth
// whole, and on a mesh that depth carries the pressure force on the ledge's
// water as well as its outflow: the residuals of a step of 18.75 s grew 10
// to 40 times over its first five iterations, the step ran to the iteration
// limit or failed, and the run went back and forth between steps of 9.4 and
// 18.75 s, 38 of 542 steps at the limit. At most one step in forty ends
// there, and every step keeps its water.
TEST(MeshOuterIterations, RiverOverBedStepsOnAlternatingTriangles) {
  using channel::Kind;
  auto depth = [](double x, double) { return -(2.5 - std::min(5, static_cast<int>(x / 200.0))); };
  const std::string sub = make_temp_dir("mesh_cascade");
  const channel::Grid g = channel::write_channel(sub, Kind::Alternating, depth);
  std::ostringstream k;
  k << g.card << "HYDRO_TIMESTEP 300 sec\nDURATION_RUN 2 hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\n"
    << "BOUNDARY_BEGIN\n  " << g.west << "\n  FLUX_BEGIN\n    FLUX_VALUE 10 m^3/s/boundary\n  FLUX_END\n"
    << "BOUNDARY_END\nBOUNDARY_BEGIN\n  " << g.east << "\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\n"
    << "BOUNDARY_END\nEND_PARAMETERS\n";
  write_file(sub + "/cascade.vxcards", k.str());
  const RunResult r = run_case(sub, "cascade", 1);
  ASSERT_EQ(r.exit_code, 0) << tail(r.out);
  const auto [at, of] = steps_at_limit(r.out);
  std::printf("cascade, alternating at 300 s: %d of %d steps at the iteration limit\n", at, of);
  EXPECT_GE(at, 0);
  EXPECT_GE(of, 24);
  EXPECT_LE(40 * at, of);
  EXPECT_EQ(r.out.find("Water balance of step"), std::string::npos);
}

}  // namespace
}  // namespace vrx::test
