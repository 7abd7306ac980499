// Wind fields whose parts blow different ways, a squall in a calm field, an
// incident swell under iprp 2, and waves meeting an opposing current that
// blocks them, run as a user runs them ("vrx2d case.sim" on files written
// here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace vrx::test {
namespace wave_wind_parts_test {

using Field = std::function<std::pair<double, double>(int i, int j)>;
using Grid = std::vector<std::vector<double>>;  // [j - 1][i - 1]

struct Case {
  int ni = 0, nj = 0;
  double dx = 100.0, depth = 10.0;
  std::string opt = "0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 0 0 0 0 0 0 0 0 1 0 0";
  double speed = 0.0, dir = 0.0;  // the record's wind
  Field wind;                     // a WIND file of one record, when given
  Field current;                  // a CURR file of one record, when given
  // a swell of significant height hs0 (m) at fp (Hz), spread as cos^8 about
  // the x axis and as a Gaussian of width 0.1 fp in frequency; 0: calm
  double hs0 = 0.0, fp = 0.1;
  int nf = 25;
  double f0 = 0.04, df = 0.02;
};

// The text of a field file of one record (index 1) for an ni x nj grid.
std::string field_text(int ni, int nj, const Field& f) {
  std::string s = std::to_string(ni) + " " + std::to_string(nj) + "\n1\n";
  for (int j = nj; j >= 1; --j) {
    for (int i = 1; i <= ni; ++i) {
      const auto [u, v] = f(i, j);
      s += " " + std::to_string(u) + " " + std::to_string(v);
    }
    s += "\n";
  }
  return s;
}

// Writes the case's files into dir.
void write_case(const std::string& dir, const Case& c) {
  std::string sim = "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\nWAVE  wavfld\n";
  if (c.wind) sim += "WIND  case.wnd\n";
  if (c.current) sim += "CURR  case.cur\n";
  write_file(dir + "/case.sim", sim);
  write_file(dir + "/case.opt", c.opt + "\n");
  std::string d = std::to_string(c.ni) + " " + std::to_string(c.nj) + " " + std::to_string(c.dx) + "\n";
  for (int j = 0; j < c.nj; ++j) {
    for (int i = 0; i < c.ni; ++i) d += " " + std::to_string(c.depth);
    d += "\n";
  }
  write_file(dir + "/case.dep", d);
  const int nd = 35;
  const double dth = M_PI / (nd + 1);
  std::vector<double> table(static_cast<std::size_t>(c.nf) * nd, 0.0);
  if (c.hs0 > 0.0) {
    double m0 = 0.0;
    for (int i = 0; i < c.nf; ++i)
      for (int k = 1; k <= nd; ++k) {
        const double f = c.f0 + c.df * i;
        const double a = std::cos(k * dth - M_PI / 2);
        const double v = std::exp(-std::pow((f - c.fp) / (0.1 * c.fp), 2)) * std::pow(a, 8);
        table[static_cast<std::size_t>(i) * nd + k - 1] = v;
        m0 += v * c.df * dth;
      }
    for (double& v : table) v *= (c.hs0 / 4.0) * (c.hs0 / 4.0) / m0;
  }
  std::string e = std::to_string(c.nf) + " " + std::to_string(nd) + "\n";
  for (int i = 0; i < c.nf; ++i) e += " " + std::to_string(c.f0 + c.df * i);
  e += "\n1 " + std::to_string(c.speed) + " " + std::to_string(c.dir) + " " + std::to_string(c.fp) + " 0.0\n";
  for (int i = 0; i < c.nf; ++i) {
    for (int k = 0; k < nd; ++k) e += " " + std::to_string(table[static_cast<std::size_t>(i) * nd + k]);
    e += "\n";
  }
  write_file(dir + "/case.eng", e);
  if (c.wind) write_file(dir + "/case.wnd", field_text(c.ni, c.nj, c.wind));
  if (c.current) write_file(dir + "/case.cur", field_text(c.ni, c.nj, c.current));
}

struct Result {
  Grid hs;
  std::string log, wavfld;
};

// Runs the case in dir (its files written there already) and reads the
// written heights.
Result run_in(const std::string& dir, int ni, int nj) {
  Result r;
  const RunResult rr = run_command(std::string("timeout 120 ") + VRX2D_EXE + " case.sim", dir);
  r.log = rr.out;
  EXPECT_EQ(rr.exit_code, 0) << rr.out.substr(0, 2000);
  r.hs.assign(nj, std::vector<double>(ni, 0.0));
  if (rr.exit_code != 0) return r;
  r.wavfld = read_file(dir + "/wavfld");
  // the field file: its size line, the record's identifier, then the height
  // block (values of 7 columns), last row first
  const auto lines = lines_of(r.wavfld);
  std::size_t ln = 2;
  for (int j = nj; j >= 1; --j) {
    int i = 0;
    while (i < ni) {
      const std::string& l = lines.at(ln++);
      for (std::size_t p = 0; p + 7 <= l.size() && i < ni; p += 7, ++i) r.hs[j - 1][i] = std::stod(l.substr(p, 7));
    }
  }
  return r;
}

Result run(const Case& c) {
  const std::string dir = make_temp_dir("wave_wind_parts");
  write_case(dir, c);
  return run_in(dir, c.ni, c.nj);
}

Field uniform(double toward) {
  const double a = toward * M_PI / 180.0;
  return [a](int, int) { return std::pair<double, double>{20.0 * std::cos(a), 20.0 * std::sin(a)}; };
}

#ifdef VRX2D_EXE

TEST(WaveWindParts, EachPartOfATwoWayFieldGrowsItsSeaOrTheLogNamesIt) {
  // A calm-bounded basin of 21 x 21 cells of 200 m, 10 m deep, under
  // 20 m/s that blows two ways. Each part grows the sea of a uniform field
  // of its wind, within 5 % at cells of its own away from the other part
  // (the sea of a windy strip spreads into its neighbour at long fetch),
  // where the march carries it; a part the march cannot carry is named in
  // the log with its direction and share. (A grid turned by the field's
  // mean vector lost one part silently; a balanced field seeded every cell
  // from a wind along x that no cell has.)
  constexpr int ni = 21, nj = 21;
  struct Part {
    double toward;
    std::vector<std::pair<int, int>> cells;  // (i, j) samples
  };
  struct TwoWay {
    const char* name;
    Field wind;
    Part a, b;
  };
  const std::vector<TwoWay> cases = {
      {"columns 1-10 toward 90, 11-21 toward 270",
       [](int i, int) { return std::pair<double, double>{0.0, i <= 10 ? 20.0 : -20.0}; },
       {90.0, {{1, 11}, {1, 21}, {4, 21}}},
       {270.0, {{21, 11}, {21, 1}, {18, 1}}}},
      {"rows 1-10 toward 0, 12-21 toward 180",
       [](int, int j) { return std::pair<double, double>{j <= 10 ? 20.0 : j >= 12 ? -20.0 : 0.0, 0.0}; },
       {0.0, {{11, 1}, {21, 1}, {21, 3}}},
       {180.0, {{11, 21}, {1, 21}, {1, 19}}}},
      {"rows 1-10 toward 90, 12-21 toward 270, balanced",
       [](int, int j) { return std::pair<double, double>{0.0, j <= 10 ? 20.0 : j >= 12 ? -20.0 : 0.0}; },
       {90.0, {{11, 5}, {11, 10}, {3, 10}}},
       {270.0, {{11, 17}, {11, 12}, {3, 12}}}},
  };
  std::vector<std::pair<double, Grid>> uniforms;
  for (double toward : {0.0, 90.0, 180.0, 270.0}) {
    Case u;
    u.ni = ni;
    u.nj = nj;
    u.dx = 200.0;
    u.wind = uniform(toward);
    uniforms.emplace_back(toward, run(u).hs);
  }
  auto uniform_hs = [&](double toward, int i, int j) {
    for (const auto& [t, hs] : uniforms)
      if (t == toward) return hs[j - 1][i - 1];
    return 0.0;
  };
  for (const TwoWay& tw : cases) {
    Case c;
    c.ni = ni;
    c.nj = nj;
    c.dx = 200.0;
    c.wind = tw.wind;
    const Result r = run(c);
    int carried = 0;
    for (const Part* p : {&tw.a, &tw.b}) {
      bool near = true;
      std::string seen;
      for (auto [i, j] : p->cells) {
        const double want = uniform_hs(p->toward, i, j), got = r.hs[j - 1][i - 1];
        EXPECT_GT(want, 0.15) << tw.name << ": the uniform field toward " << p->toward << " at (" << i << ", " << j
                              << ")";
        if (!(std::fabs(got / want - 1.0) <= 0.05)) near = false;
        seen += " (" + std::to_string(i) + ", " + std::to_string(j) + "): " + std::to_string(got) + " m of " +
                std::to_string(want) + " m;";
      }
      char dir[96];
      std::snprintf(dir, sizeof dir, "toward %.1f deg, against the march", p->toward);
      const bool named = r.log.find(dir) != std::string::npos;
      EXPECT_TRUE(near || named) << tw.name << ": the part toward " << p->toward << " neither grows its sea ("
                                 << seen << ") nor is named in the log:\n"
                                 << r.log.substr(0, 3000);
      // a part the log names is not also grown: the log tells what the run did
      EXPECT_FALSE(near && named) << tw.name << ": part toward " << p->toward;
      if (named) {
        EXPECT_NE(r.log.find("% of its wind energy"), std::string::npos) << r.log.substr(0, 3000);
      }
      carried += near;
    }
    EXPECT_GE(carried, 1) << tw.name << ": the part of most wind carries the march";
  }
}

TEST(WaveWindParts, ASquallInACalmFieldGrowsItsSeaHoweverLargeTheGrid) {
  // 20 m/s over rows 10-12 and columns 1 to n of a calm field of 21 rows:
  // on a grid of 201 columns the field's mean speed falls below 0.1 m/s,
  // which switched the wind off (0.002 m at the patch's end). The sea at
  // the patch's end holds at least 90 % of that of the same squall on a
  // grid of n + 4 columns.
  for (int n : {3, 6}) {
    auto squall = [n](int i, int j) {
      return std::pair<double, double>{i <= n && j >= 10 && j <= 12 ? 20.0 : 0.0, 0.0};
    };
    double hs[2] = {0.0, 0.0};
    int k = 0;
    for (int ni : {201, n + 4}) {
      Case c;
      c.ni = ni;
      c.nj = 21;
      c.wind = squall;
      const Result r = run(c);
      hs[k++] = r.hs[10][n];  // row 11, column n + 1
    }
    EXPECT_GT(hs[1], 0.05) << "n = " << n;
    EXPECT_GE(hs[0], 0.9 * hs[1]) << "n = " << n << ": " << hs[0] << " m on 201 columns, " << hs[1]
                                  << " m on " << n + 4;
  }
}

TEST(WaveWindParts, APatchOfWindGrowsItsSeaDownwindOfItselfOnly) {
  // A calm-bounded basin of 41 x 11 cells of 100 m, 10 m deep, under a
  // field calm but for a patch blowing along x. The calm boundary's sea is
  // that of the wind at the boundary, none where it is calm: upwind of the
  // patch, in every row, the basin holds no more than under a calm field,
  // and so does the boundary column in the rows a squall from the boundary
  // does not touch. A 20 m/s patch grows a sea downwind of itself, the
  // squall from its own rows' seed. (The seed of the field's windiest part
  // laid on every row gave one windy cell's basin 0.09 m everywhere, and
  // 0.04 m under 0.3 m/s.)
  constexpr int ni = 41, nj = 11;
  struct Patch {
    const char* name;
    int i0, i1, j0, j1;  // the patch's columns and rows
    double speed;
    double downwind;  // least height just downwind of the patch, centre row (m)
  };
  const std::vector<Patch> patches = {
      {"one cell of 20 m/s", 11, 11, 6, 6, 20.0, 0.01},
      {"3 x 3 cells of 20 m/s", 10, 12, 5, 7, 20.0, 0.02},
      {"18 cells of 0.3 m/s", 11, 16, 5, 7, 0.3, 0.0},
      {"a squall of 20 m/s from the boundary", 1, 3, 5, 7, 20.0, 0.05},
  };
  auto basin = [](Field wind) {
    Case c;
    c.ni = ni;
    c.nj = nj;
    c.wind = std::move(wind);
    return run(c).hs;
  };
  const Grid calm = basin([](int, int) { return std::pair<double, double>{0.0, 0.0}; });
  double calm_max = 0.0;
  for (const auto& row : calm)
    for (double h : row) calm_max = std::max(calm_max, h);
  ASSERT_LT(calm_max, 0.005);
  for (const Patch& p : patches) {
    const Grid hs = basin([p](int i, int j) {
      const bool in = i >= p.i0 && i <= p.i1 && j >= p.j0 && j <= p.j1;
      return std::pair<double, double>{in ? p.speed : 0.0, 0.0};
    });
    for (int j = 1; j <= nj; ++j) {
      const bool touched = j >= p.j0 && j <= p.j1;
      for (int i = 1; i <= std::max(p.i0 - 1, touched ? 0 : 1); ++i)
        EXPECT_LE(hs[j - 1][i - 1], calm_max) << p.name << ": cell (" << i << ", " << j << ") holds "
                                             << hs[j - 1][i - 1] << " m, the calm field " << calm_max << " m";
    }
    const int jc = (p.j0 + p.j1) / 2;
    if (p.downwind > 0.0) {
      EXPECT_GT(hs[jc - 1][p.i1], p.downwind) << p.name << ": the sea downwind of the patch";
    }
  }
}

TEST(WaveWindParts, ASquallUnderABreezeAddsNothingUpwindOfItself) {
  // A calm-bounded basin of 31 x 21 cells of 100 m, 10 m deep, under a
  // breeze of 0.3 m/s toward 60 deg and a squall of 20 m/s along x over
  // columns 12-17 and rows 10-12. Each row's seed is that of its own
  // boundary wind: upwind of the squall every cell holds within 0.01 m of
  // the breeze alone, which raises no more than a few millimetres; downwind
  // the squall grows its sea. (The squall's part, of the most wind energy,
  // seeded every row whose boundary blew within 90 deg of it: 0.096 m at
  // the boundary, 0.04 m under the breeze alone.)
  constexpr int ni = 31, nj = 21;
  const double a = 60.0 * M_PI / 180.0;
  const std::pair<double, double> breeze{0.3 * std::cos(a), 0.3 * std::sin(a)};
  Case c;
  c.ni = ni;
  c.nj = nj;
  c.wind = [&](int, int) { return breeze; };
  const Grid alone = run(c).hs;
  c.wind = [&](int i, int j) {
    return i >= 12 && i <= 17 && j >= 10 && j <= 12 ? std::pair<double, double>{20.0, 0.0} : breeze;
  };
  const Grid squall = run(c).hs;
  for (int j = 1; j <= nj; ++j) {
    EXPECT_LT(alone[j - 1][0], 0.005) << "row " << j << ": the breeze alone";
    for (int i = 1; i <= 11; ++i)
      EXPECT_NEAR(squall[j - 1][i - 1], alone[j - 1][i - 1], 0.01) << "cell (" << i << ", " << j << ")";
  }
  EXPECT_GT(squall[10][18], 0.02) << "the sea just downwind of the squall";
}

TEST(WaveWindParts, EachBoundaryRowTakesTheSeedOfItsOwnWind) {
  // A calm-bounded basin of 6 columns whose wind along x grows by a step a
  // row (0 to 2 m/s by 0.05, 0 to 20 m/s by 1): the height at the boundary
  // column never falls as the wind rises and differs by at most 0.01 m
  // between neighbouring rows; the windiest row holds the seed a uniform
  // field of its wind gives. (The seed jumped from 0 to 0.043 m at 0.1 m/s
  // and stayed there up to 20 m/s.) Uniform fields of 10 and 20 m/s grow
  // the sea they grew before, within 1 % at 1 and 2.5 km.
  struct Ramp {
    int rows;
    double step;
  };
  for (const Ramp& r : {Ramp{41, 0.05}, Ramp{21, 1.0}}) {
    SCOPED_TRACE("by " + std::to_string(r.step) + " m/s");
    Case c;
    c.ni = 6;
    c.nj = r.rows;
    c.wind = [&](int, int j) { return std::pair<double, double>{(j - 1) * r.step, 0.0}; };
    const Grid hs = run(c).hs;
    for (int j = 2; j <= r.rows; ++j) {
      EXPECT_GE(hs[j - 1][0], hs[j - 2][0]) << "row " << j;
      EXPECT_LE(hs[j - 1][0] - hs[j - 2][0], 0.01) << "row " << j;
    }
    const double top = (r.rows - 1) * r.step;
    c.nj = 5;
    c.wind = [&](int, int) { return std::pair<double, double>{top, 0.0}; };
    EXPECT_NEAR(hs[r.rows - 1][0], run(c).hs[2][0], 0.002) << "the row of " << top << " m/s";
  }
  struct Uniform {
    double speed, at_1km, at_2500m;  // heights of the earlier seed (m)
  };
  for (const Uniform& u : {Uniform{10.0, 0.130, 0.412}, Uniform{20.0, 0.253, 0.618}}) {
    Case c;
    c.ni = 27;
    c.nj = 5;
    c.wind = [&](int, int) { return std::pair<double, double>{u.speed, 0.0}; };
    const Grid hs = run(c).hs;
    EXPECT_NEAR(hs[2][10], u.at_1km, 0.01 * u.at_1km) << u.speed << " m/s";
    EXPECT_NEAR(hs[2][25], u.at_2500m, 0.01 * u.at_2500m) << u.speed << " m/s";
  }
}

TEST(WaveWindParts, AGaleRowLeavesEveryOtherRowTheSeedOfItsOwnWind) {
  // A calm-bounded basin of 100 m cells, 10 m deep, under a wind along x of
  // 10 or 5 m/s with a gale of 20 m/s in its last row: the first row grows
  // the sea of a uniform field of its own wind, within 5 % at 0.5, 1 and
  // 5 km. (Each row took its own energy in the shape of the gale's seed,
  // its limit frequency 0.2 Hz where 10 m/s gives 0.33 Hz, and started at
  // the gale's incident height: 23 %, 50 % and 10 % below the uniform field
  // at 10 m/s, 8 %, 28 % and 29 % at 5 m/s.) The row lies 4 km from the
  // gale under 10 m/s and 6 km from it under 5 m/s: 4 km from it, the
  // gale's own sea, spreading sideways, adds 6 % at 5 km to the lighter
  // sea (3 % where the gale starts a column in from the boundary).
  struct Basin {
    double speed;
    int rows;
  };
  for (const Basin& b : {Basin{10.0, 41}, Basin{5.0, 61}}) {
    SCOPED_TRACE(std::to_string(b.speed) + " m/s");
    Case c;
    c.ni = 51;
    c.nj = 5;  // a uniform field grows every row alike
    c.wind = [&](int, int) { return std::pair<double, double>{b.speed, 0.0}; };
    const Grid uniform_hs = run(c).hs;
    c.nj = b.rows;
    c.wind = [&](int, int j) { return std::pair<double, double>{j == c.nj ? 20.0 : b.speed, 0.0}; };
    const Grid gale = run(c).hs;
    for (const int i : {6, 11, 51}) {
      const double want = uniform_hs[0][i - 1];
      EXPECT_GT(want, 0.02) << "column " << i;
      EXPECT_NEAR(gale[0][i - 1], want, 0.05 * want) << "row 1 at " << (i - 1) * 0.1 << " km";
    }
    EXPECT_GT(gale[c.nj - 1][10], uniform_hs[0][10]) << "the gale's own row";
  }
}

TEST(WaveWindParts, Iprp2KeepsAnIncidentSwellAsIprp0Does) {
  // A 0.5 m swell along x under 10 m/s toward 0, 90 and 180 deg: iprp 2
  // turned the grid as for a calm boundary, dropping the swell (0.29 m
  // everywhere at 90 deg, 0.04 m at the far end at 180 deg). Along the
  // middle row iprp 2 writes what iprp 0 writes, to 1 %.
  for (double dir : {0.0, 90.0, 180.0}) {
    Grid hs[2];
    for (int iprp : {0, 2}) {
      Case c;
      c.ni = 41;
      c.nj = 11;
      c.dx = 50.0;
      c.speed = 10.0;
      c.dir = dir;
      c.hs0 = 0.5;
      c.opt = std::to_string(iprp) + " 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 0 0 0 0 0 0 0 0 1 0 0";
      hs[iprp / 2] = run(c).hs;
    }
    for (int i : {1, 11, 21, 31, 41}) {
      EXPECT_GT(hs[0][5][i - 1], 0.45) << dir << " deg, column " << i;
      EXPECT_NEAR(hs[1][5][i - 1], hs[0][5][i - 1], 0.01 * hs[0][5][i - 1])
          << dir << " deg, column " << i << ": iprp 2 " << hs[1][5][i - 1] << " m, iprp 0 " << hs[0][5][i - 1];
    }
  }
}

// Wave action carried onto a current u along the waves (m/s) over deep
// water, for the height ratio of a swell of the given spectrum: each
// frequency's energy scales by (sigma/omega) cg0/(cg + u) (the direction of
// the bins taken along the current).
double action_height_ratio(const Case& c, double u) {
  const double g = 9.806;
  double e0 = 0.0, e1 = 0.0;
  for (int i = 0; i < c.nf; ++i) {
    const double f = c.f0 + c.df * i;
    const double w = std::exp(-std::pow((f - c.fp) / (0.1 * c.fp), 2));
    const double om = 2.0 * M_PI * f;
    e0 += w;
    // sqrt(g k) + k u = omega: the root below the wave number at which the
    // group speed matches the current; none where the current blocks
    double lo = 0.0, hi = u < 0.0 ? g / (4.0 * u * u) : 4.0 * om * om / g;
    auto G = [&](double k) { return std::sqrt(g * k) + k * u - om; };
    if (G(hi) < 0.0) continue;
    for (int it = 0; it < 200; ++it) (G(0.5 * (lo + hi)) < 0.0 ? lo : hi) = 0.5 * (lo + hi);
    const double k = 0.5 * (lo + hi), sig = om - k * u, cg0 = 0.5 * g / om, cg = 0.5 * sig / k;
    e1 += w * (sig / om) * cg0 / (cg + u);
  }
  return std::sqrt(e1 / e0);
}

TEST(WaveWindParts, AnOpposingCurrentThatBlocksTheWavesStopsTheirEnergy) {
  // 4 s waves of 0.26 m over 30 m of water, no wind, entering a current
  // that ramps against them from column 11 to column 30 (20 m cells) and
  // stays at U to column 60. Below blocking (U = -1.2 m/s) the height
  // follows wave action, as before; past the blocking speed of the 4 s
  // waves (-c0/4 = -1.56 m/s) no wave of theirs travels on: at U = -2.5 m/s
  // the stretch holds at most 0.05 H0 (2.7 H0 was written, the blocked
  // energy carried on by the still-water waves), and the log counts the
  // blocked cells and spectra once.
  for (double U : {-1.2, -2.5}) {
    Case c;
    c.ni = 60;
    c.nj = 5;
    c.dx = 20.0;
    c.depth = 30.0;
    c.hs0 = 0.26;
    c.fp = 0.25;
    c.nf = 30;
    c.f0 = 0.05;
    c.df = 0.01;
    c.opt = "0 1 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 0 0 0 0 0 0 0 0 1 0 0";
    c.current = [U](int i, int) {
      return std::pair<double, double>{i <= 10 ? 0.0 : i <= 30 ? U * (i - 10) / 20.0 : U, 0.0};
    };
    const Result r = run(c);
    const std::string report = "an opposing current blocks waves in";
    std::size_t reports = 0;
    for (std::size_t p = r.log.find(report); p != std::string::npos; p = r.log.find(report, p + 1)) ++reports;
    if (U > -1.5) {
      const double want = action_height_ratio(c, U);
      for (int i : {35, 45, 58})
        EXPECT_NEAR(r.hs[2][i - 1] / c.hs0, want, 0.05 * want) << "U " << U << ", column " << i;
      EXPECT_EQ(reports, 0u) << r.log.substr(0, 3000);
    } else {
      for (int i = 31; i <= 60; ++i)
        EXPECT_LE(r.hs[2][i - 1], 0.05 * c.hs0) << "U " << U << ", column " << i << ": " << r.hs[2][i - 1] << " m";
      EXPECT_EQ(reports, 1u) << r.log.substr(0, 3000);
      EXPECT_NE(r.log.find("of 1 spectrum"), std::string::npos) << r.log.substr(0, 3000);
    }
  }
}

TEST(WaveWindParts, CurrentAndWindRecordsReadWithTheLinesThePageAllows) {
  // A 3-column grid of two spectra, the CURR and WIND files of two records
  // each: blank and comment lines between and after the current records,
  // and wind index lines that carry a date and time after the index
  // ("2 2015 06 01 01 00", six numbers as a row of three wind pairs), read
  // as the plain files do: the same written fields.
  constexpr int ni = 3, nj = 5;
  auto pairs = [](double a, double b) {
    std::string row;
    for (int i = 0; i < ni; ++i) row += " " + std::to_string(a) + " " + std::to_string(b);
    return row + "\n";
  };
  auto records = [&](double a1, double a2, double b, const std::string& index1, const std::string& index2,
                     const std::string& between, const std::string& after) {
    std::string s = std::to_string(ni) + " " + std::to_string(nj) + "\n" + index1 + "\n";
    for (int j = 0; j < nj; ++j) s += pairs(a1, b);
    s += between + index2 + "\n";
    for (int j = 0; j < nj; ++j) s += pairs(a2, b);
    return s + after;
  };
  struct Layout {
    const char* name;
    std::string cur, wnd;
  };
  const std::string plain_cur = records(-0.3, -0.6, 0.0, "1", "2", "", "");
  const std::string plain_wnd = records(8.0, 12.0, 1.0, "1", "2", "", "");
  const std::vector<Layout> layouts = {
      {"plain", plain_cur, plain_wnd},
      {"current records parted by a blank and a comment line, a blank line after",
       records(-0.3, -0.6, 0.0, "1", "2", "\n! the second record\n", "\n"), plain_wnd},
      {"a comment line after the last current record",
       records(-0.3, -0.6, 0.0, "1", "2", "", "# end\n"), plain_wnd},
      {"wind index lines dated", plain_cur,
       records(8.0, 12.0, 1.0, "1 2015 06 01 00 00", "2 2015 06 01 01 00", "", "")},
  };
  std::string first;
  for (const Layout& l : layouts) {
    const std::string dir = make_temp_dir("wave_record_layouts");
    Case c;
    c.ni = ni;
    c.nj = nj;
    c.dx = 50.0;
    c.hs0 = 0.5;
    c.opt = "0 1 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 0 0 0 0 0 0 0 0 1 0 0";
    c.wind = uniform(0.0);
    c.current = c.wind;
    write_case(dir, c);
    // two spectra: the record of the spectrum file repeated
    const std::string eng = read_file(dir + "/case.eng");
    const auto lines = lines_of(eng);
    std::string twice = eng;
    for (std::size_t k = 2; k < lines.size(); ++k) twice += (k == 2 ? "2" + lines[k].substr(1) : lines[k]) + "\n";
    write_file(dir + "/case.eng", twice);
    write_file(dir + "/case.cur", l.cur);
    write_file(dir + "/case.wnd", l.wnd);
    const Result r = run_in(dir, ni, nj);
    ASSERT_FALSE(r.wavfld.empty()) << l.name << "\n" << r.log.substr(0, 3000);
    if (first.empty())
      first = r.wavfld;
    else
      EXPECT_EQ(r.wavfld, first) << l.name;
  }
}

#endif

}  // namespace wave_wind_parts_test
}  // namespace vrx::test
