// A river entering a closed channel delivers all of its water at every time
// step the flow takes: the channel's volume rises by what the river brings,
// on a Cartesian grid, on a telescoping grid and on a mesh, at steps from
// 60 s to 1200 s. At long steps the storage of the pressure correction is
// small beside its face coefficients, and a solve that cannot carry a level
// rise along the whole channel left the river's water in the face fluxes
// while the level stood still.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace river_arrives {

// A channel of 1,200 x 80 m, 2 m deep, closed but for a river of 10 m^3/s
// on its west side, run for 3 h: 108,000 m^3 arrive, the level rises by
// 1.125 m.
constexpr int kNx = 60, kNy = 4;
constexpr double kDx = 20.0, kDepth = 2.0, kRiver = 10.0, kHours = 3.0;
constexpr double kArea = kNx * kNy * kDx * kDx;

// The channel as a telescoping grid: cells of 20 m, those of columns 24-35
// (from 0) split in four cells of 10 m. Neighbours per side N, E, S, W, each
// side's pair clockwise around the cell. Returns the text and each cell's
// area by full id; column[ix] holds the full ids of the cells of column ix,
// south to north, where its cells are of 20 m (empty where they are split).
std::string tel_channel(std::vector<double>& area, std::vector<std::vector<int>>& column) {
  column.assign(kNx, {});
  struct Cell {
    double x, y, d;
  };
  std::vector<Cell> cells;
  // Slots of 10 m: the cell that covers each.
  std::vector<int> slot(static_cast<std::size_t>(2 * kNx * 2 * kNy), 0);
  auto at = [&](int sx, int sy) -> int& { return slot[static_cast<std::size_t>(sy * 2 * kNx + sx)]; };
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      if (ix >= 24 && ix <= 35) {
        for (int fy = 0; fy < 2; ++fy)
          for (int fx = 0; fx < 2; ++fx) {
            cells.push_back({kDx * ix + 5.0 + 10.0 * fx, kDx * iy + 5.0 + 10.0 * fy, 10.0});
            at(2 * ix + fx, 2 * iy + fy) = static_cast<int>(cells.size());
          }
      } else {
        cells.push_back({kDx * ix + 10.0, kDx * iy + 10.0, 20.0});
        const int id = static_cast<int>(cells.size());
        for (int fy = 0; fy < 2; ++fy)
          for (int fx = 0; fx < 2; ++fx) at(2 * ix + fx, 2 * iy + fy) = id;
        column[static_cast<std::size_t>(ix)].push_back(id);
      }
    }
  std::ostringstream s;
  s << "Telescoping channel\n0.0 0.0 0.0 " << cells.size() << "\n";
  area.assign(cells.size() + 1, 0.0);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const Cell& k = cells[c];
    area[c + 1] = k.d * k.d;
    const int sx0 = static_cast<int>(std::lround((k.x - k.d / 2) / 10.0));
    const int sy0 = static_cast<int>(std::lround((k.y - k.d / 2) / 10.0));
    const int ns = static_cast<int>(std::lround(k.d / 10.0));
    // The neighbours along one side, in the order given by the slots.
    auto side = [&](std::vector<std::pair<int, int>> slots) {
      std::vector<int> ids;
      for (auto [sx, sy] : slots) {
        if (sx < 0 || sy < 0 || sx >= 2 * kNx || sy >= 2 * kNy) continue;
        const int id = at(sx, sy);
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
      ids.resize(2, 0);
      return ids;
    };
    std::vector<std::pair<int, int>> n, e, so, w;
    for (int j = 0; j < ns; ++j) {
      n.push_back({sx0 + j, sy0 + ns});
      e.push_back({sx0 + ns, sy0 + ns - 1 - j});
      so.push_back({sx0 + ns - 1 - j, sy0 - 1});
      w.push_back({sx0 - 1, sy0 + j});
    }
    s << c + 1 << " " << k.x << " " << k.y << " " << k.d << " " << k.d;
    for (const auto& sd : {n, e, so, w})
      for (int id : side(sd)) s << " " << id;
    s << " " << kDepth << "\n";
  }
  return s.str();
}

// The channel as a mesh of right triangles, two to a square of 20 m, the
// diagonals alternating; node string 1 on the west side, 2 on the east.
int mesh_node(int i, int j) { return 1 + i + (kNx + 1) * j; }
std::string mesh_channel() {
  std::ostringstream m;
  m << "MESH2D\n";
  const auto node = mesh_node;
  for (int j = 0; j <= kNy; ++j)
    for (int i = 0; i <= kNx; ++i) m << "ND " << node(i, j) << " " << kDx * i << " " << kDx * j << " " << kDepth << "\n";
  int e = 0;
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx; ++ix) {
      const int a = node(ix, iy), b = node(ix + 1, iy), c = node(ix + 1, iy + 1), d = node(ix, iy + 1);
      if ((ix + iy) % 2 == 0) {
        m << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
        m << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
      } else {
        m << "E3T " << ++e << " " << a << " " << b << " " << d << " 1\n";
        m << "E3T " << ++e << " " << b << " " << c << " " << d << " 1\n";
      }
    }
  for (int i : {0, kNx}) {
    m << "NS";
    for (int j = 0; j <= kNy; ++j) m << " " << (j == kNy ? -node(i, j) : node(i, j));
    m << "\n";
  }
  return m.str();
}

// The water the channel holds above its start, from the levels written at
// the end of the run: cell levels by area, or on the mesh the nodes' levels
// by the share of the channel each node's trapezoid weight stands for (the
// level is all but flat across a channel this slow).
struct Grid {
  const char* name;
  std::string grid_card, boundary;
};

TEST(RiverArrives, EveryStepTakesTheRiversWater) {
  const std::string dir = test::make_temp_dir("river_arrives");
  test::write_file(dir + "/chan.cart", test::cart_text(kNx, kNy, kDx, kDepth));
  test::write_file(dir + "/chan.bid", test::bid_text({test::column_ids(kNx, kNy, 0)}));
  std::vector<double> tel_area;
  std::vector<std::vector<int>> tel_column;
  test::write_file(dir + "/chan.tel", tel_channel(tel_area, tel_column));
  test::write_file(dir + "/tel.bid", test::bid_text({tel_column[0]}));
  test::write_file(dir + "/chan.2dm", mesh_channel());
  auto flux_block = [](const std::string& where) {
    std::ostringstream b;
    b << "BOUNDARY_BEGIN\n  " << where << "\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n";
    return b.str();
  };
  const Grid grids[3] = {{"cart", "GRID_FILE chan.cart\n", flux_block("CELLSTRING chan.bid 1")},
                         {"tel", "TELESCOPING chan.tel\n", flux_block("CELLSTRING tel.bid 1")},
                         {"mesh", "GRID_FILE chan.2dm\n", flux_block("NODESTRING chan.2dm 1")}};
  for (const Grid& g : grids)
    for (int dt : {60, 200, 300, 600, 1200}) {
      const std::string name = std::string(g.name) + std::to_string(dt);
      std::ostringstream c;
      c << g.grid_card << "HYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << kHours
        << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nTIME_LIST_1 1 " << kHours << " " << kHours
        << " 1.0\nWSE_OUT_TIMES_LIST 1\n"
        << g.boundary << "END_PARAMETERS\n";
      test::write_file(dir + "/" + name + ".vxcards", c.str());
      const auto r = test::run_case(dir, name, 1);
      ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      EXPECT_EQ(r.out.find("Water balance of step"), std::string::npos) << name;
      EXPECT_NE(r.out.find("Steps at the iteration limit: 0 of"), std::string::npos) << name;
      const test::Solution e = test::read_solution(dir + "/" + name + "_sol.h5", "Simulation/Water_Elevation");
      ASSERT_EQ(e.times.size(), 1u) << name;
      double held = 0.0;
      if (std::string(g.name) == "cart") {
        for (int id = 1; id <= kNx * kNy; ++id) held += kDx * kDx * e.at(0, id);
      } else if (std::string(g.name) == "tel") {
        ASSERT_EQ(e.ncells + 1, tel_area.size()) << name;
        for (std::size_t id = 1; id < tel_area.size(); ++id) held += tel_area[id] * e.at(0, static_cast<int>(id));
      } else {
        ASSERT_EQ(e.ncells, static_cast<std::size_t>((kNx + 1) * (kNy + 1))) << name;
        double wsum = 0.0, lsum = 0.0;
        for (int j = 0; j <= kNy; ++j)
          for (int i = 0; i <= kNx; ++i) {
            const double w = (i == 0 || i == kNx ? 0.5 : 1.0) * (j == 0 || j == kNy ? 0.5 : 1.0);
            wsum += w;
            lsum += w * e.at(0, 1 + i + (kNx + 1) * j);
          }
        held = kArea * lsum / wsum;
      }
      const double brought = kRiver * kHours * 3600.0;
      std::printf("river channel, %s, dt %d s: %.1f of %.1f m^3 arrived\n", g.name, dt, held, brought);
      EXPECT_GE(held, 0.999 * brought) << name;
      EXPECT_LE(held, 1.001 * brought) << name;
    }
}

// A step that ends with less water than its river brought is named with the
// water it misses and counted with the steps at the iteration limit: here
// the pressure correction moves the levels by a fifth of the correction the
// fluxes take, and six outer iterations at 600 s steps leave a share of each
// step's inflow out of the levels.
TEST(RiverArrives, StepShortOfItsWaterIsNamedAndCounted) {
  const std::string dir = test::make_temp_dir("river_short");
  test::write_file(dir + "/chan.cart", test::cart_text(kNx, kNy, kDx, kDepth));
  test::write_file(dir + "/chan.bid", test::bid_text({test::column_ids(kNx, kNy, 0)}));
  std::ostringstream c;
  c << "GRID_FILE chan.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\n"
    << "MANNINGS_N_CONSTANT 0.02\nPRESSURE_RELAXATION 0.2\nHYDRO_MAX_ITERATIONS 6\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
    << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  test::write_file(dir + "/chan.vxcards", c.str());
  const auto r = test::run_case(dir, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  const auto w = r.out.find("WARNING: Water balance of step 1 not closed");
  ASSERT_NE(w, std::string::npos) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  // The water it misses: a share of the 6,000 m^3 the river brought.
  const auto m = r.out.find("The step misses ", w);
  ASSERT_NE(m, std::string::npos);
  const double missed = std::stod(r.out.substr(m + 16));
  EXPECT_GT(missed, 10.0);
  EXPECT_LT(missed, 6000.0);
  EXPECT_NE(r.out.find("m^3 of the water its boundaries and sources bring", m), std::string::npos);
  // Counted in the summary, with the share of the run's hour those steps
  // span: every step of this run ends short of its water, so all of it.
  const auto s = r.out.find("Steps at the iteration limit: ");
  ASSERT_NE(s, std::string::npos);
  const int capped = std::stoi(r.out.substr(s + 30));
  EXPECT_GT(capped, 0) << r.out.substr(s, 60);
  const std::string all = std::to_string(capped) + " of " + std::to_string(capped) +
                          " (100.0 % of the simulated time)";
  EXPECT_EQ(r.out.substr(s + 30, all.size()), all) << r.out.substr(s, 90);
}

// The steps a run's screen lists: the end time (s) and length (s) of each
// step it kept (not one it redid shorter), and how many ran their outer
// iterations to the run's limit.
struct StepList {
  std::vector<std::pair<double, double>> kept;
  int at_limit = 0;
};
StepList listed_steps(const std::string& out) {
  StepList s;
  int limit = 0, last_iter = 0;
  bool open = false;
  auto close = [&] {
    if (open && last_iter == limit) ++s.at_limit;
    open = false;
  };
  for (const std::string& l : test::lines_of(out)) {
    if (const auto m = l.find("Maximum Solver Iterations:"); m != std::string::npos)
      limit = std::stoi(l.substr(m + 26));
    if (l.rfind("ntime=", 0) == 0) {
      close();
      const auto d = l.find("dt="), t = l.find("time=", d);
      s.kept.emplace_back(std::stod(l.substr(t + 5)), std::stod(l.substr(d + 3)));
      open = true, last_iter = 0;
    } else if (l.find("Time Step Reduced. Recalculating") != std::string::npos) {
      // The step is redone shorter; a step that ends at the iteration limit
      // with the next one shorter ("Time Step Reduced" alone) is kept.
      if (open) s.kept.pop_back();
      open = false;
    } else if (open && l.find('E') != std::string::npos) {
      // A residual line: the iteration and its three residuals.
      std::istringstream in(l);
      int it = 0;
      double rp = 0.0, ru = 0.0, rv = 0.0;
      if (in >> it >> rp >> ru >> rv) last_iter = it;
    }
  }
  close();
  return s;
}

// The river with the channel's east side held at a tidal level of 0.5 m
// amplitude and a 12 h period, over the level's rise and fall (6 h), the
// levels and velocities written at every step. Each step's water is
// reckoned from them: the change of the water west of a section one column
// (on the mesh one node line) from the east side against the river and the
// flow out through the section, from the depth-integrated velocities of the
// two columns beside it (of its node line). It closes to a small share of
// the water the step moves, and no step is named for its water or counted
// at the iteration limit but those whose iterations ran to it. The level
// boundary's faces kept their flux from before the pressure correction
// while the levels took the corrected flux, and the step check named a
// sixth to a half of the steps although their water had all arrived.
TEST(RiverArrives, StepsUnderATidalLevelCloseTheirWaterUnwarned) {
  constexpr double kTideHours = 12.0, kHoursRun = 6.0, kAmp = 0.5;
  const std::string dir = test::make_temp_dir("river_tide");
  test::write_file(dir + "/chan.cart", test::cart_text(kNx, kNy, kDx, kDepth));
  test::write_file(dir + "/chan.bid",
                   test::bid_text({test::column_ids(kNx, kNy, 0), test::column_ids(kNx, kNy, kNx - 1)}));
  std::vector<double> tel_area;
  std::vector<std::vector<int>> tel_column;
  test::write_file(dir + "/chan.tel", tel_channel(tel_area, tel_column));
  test::write_file(dir + "/tel.bid", test::bid_text({tel_column[0], tel_column[kNx - 1]}));
  test::write_file(dir + "/chan.2dm", mesh_channel());
  std::ostringstream tide;
  tide << "XYS 1 " << 4 * kTideHours + 1 << " tide\n";
  for (int q = 0; q <= 4 * kTideHours; ++q)
    tide << q / 4.0 << " " << kAmp * std::sin(2.0 * std::acos(-1.0) * (q / 4.0) / kTideHours) << "\n";
  test::write_file(dir + "/tide.xys", tide.str());
  auto blocks = [&](const std::string& kind, const std::string& file) {
    std::ostringstream b;
    b << "BOUNDARY_BEGIN\n  " << kind << " " << file << " 1\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  " << kind << " " << file
      << " 2\n  WSE_BEGIN\n    WSE_CURVE tide.xys\n  WSE_END\nBOUNDARY_END\n";
    return b.str();
  };
  const Grid grids[3] = {{"cart", "GRID_FILE chan.cart\n", blocks("CELLSTRING", "chan.bid")},
                         {"tel", "TELESCOPING chan.tel\n", blocks("CELLSTRING", "tel.bid")},
                         {"mesh", "GRID_FILE chan.2dm\n", blocks("NODESTRING", "chan.2dm")}};
  // The cells of the cell grids west of the section (all but the east
  // column) and those of the two columns beside it.
  std::vector<std::pair<int, double>> west_cells[2];
  std::vector<int> beside[2];
  for (int iy = 0; iy < kNy; ++iy)
    for (int ix = 0; ix < kNx - 1; ++ix) west_cells[0].emplace_back(ix + 1 + kNx * iy, kDx * kDx);
  for (std::size_t id = 1; id < tel_area.size(); ++id)
    if (std::find(tel_column[kNx - 1].begin(), tel_column[kNx - 1].end(), static_cast<int>(id)) ==
        tel_column[kNx - 1].end())
      west_cells[1].emplace_back(static_cast<int>(id), tel_area[id]);
  for (int ix : {kNx - 2, kNx - 1}) {
    for (int id : test::column_ids(kNx, kNy, ix)) beside[0].push_back(id);
    for (int id : tel_column[static_cast<std::size_t>(ix)]) beside[1].push_back(id);
  }

  struct Case {
    int grid, dt;
  };
  for (const Case k : {Case{0, 1200}, Case{0, 1800}, Case{0, 3600}, Case{1, 1200}, Case{1, 3600}, Case{2, 1800},
                       Case{2, 3600}}) {
    const Grid& g = grids[k.grid];
    const bool mesh = k.grid == 2;
    const std::string name = std::string(g.name) + std::to_string(k.dt);
    std::ostringstream c;
    c << g.grid_card << "HYDRO_TIMESTEP " << k.dt << " sec\nDURATION_RUN " << kHoursRun
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nTIME_LIST_1 1 0 " << kHoursRun << " "
      << k.dt / 3600.0 << "\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
      << g.boundary << "END_PARAMETERS\n";
    test::write_file(dir + "/" + name + ".vxcards", c.str());
    const auto r = test::run_case(dir, name, 1);
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const auto w = r.out.find("Water balance of step");
    EXPECT_EQ(w, std::string::npos) << name << ": " << r.out.substr(w == std::string::npos ? 0 : w, 160);
    const StepList steps = listed_steps(r.out);
    const auto s = r.out.find("Steps at the iteration limit: ");
    ASSERT_NE(s, std::string::npos) << name;
    // The screen shows the iterations a step ran, not whether its last one
    // converged: a step that converges at the limit's own iteration is
    // listed at the limit and not counted by the run.
    std::istringstream counted(r.out.substr(s + 30));
    int at = -1, of = -1;
    std::string word;
    counted >> at >> word >> of;
    EXPECT_EQ(of, static_cast<int>(steps.kept.size())) << name;
    EXPECT_GE(at, 0) << name;
    EXPECT_LE(at, steps.at_limit) << name;

    const test::Solution e = test::read_solution(dir + "/" + name + "_sol.h5", "Simulation/Water_Elevation");
    const test::Solution v = test::read_solution(dir + "/" + name + "_sol.h5", "Simulation/Current_Velocity");
    const std::size_t nt = static_cast<std::size_t>(std::lround(kHoursRun * 3600.0 / k.dt)) + 1;
    ASSERT_EQ(e.times.size(), nt) << name;
    ASSERT_EQ(v.times.size(), nt) << name;
    // Node weights of the trapezoidal rule west of the mesh's section (node
    // line kNx - 1) and along it.
    auto wx = [](int i) { return i == 0 || i == kNx - 1 ? 0.5 : 1.0; };
    auto wy = [](int j) { return j == 0 || j == kNy ? 0.5 : 1.0; };
    auto held = [&](std::size_t t) {
      double sum = 0.0;
      if (mesh) {
        for (int j = 0; j <= kNy; ++j)
          for (int i = 0; i < kNx; ++i) sum += wx(i) * wy(j) * kDx * kDx * e.at(t, mesh_node(i, j));
      } else {
        for (auto [id, area] : west_cells[k.grid]) sum += area * e.at(t, id);
      }
      return sum;
    };
    auto outflow = [&](std::size_t t) {
      double q = 0.0;
      if (mesh) {
        for (int j = 0; j <= kNy; ++j) {
          const int n = mesh_node(kNx - 1, j);
          q += wy(j) * kDx * v.at(t, n, 0) * (e.at(t, n) + kDepth);
        }
      } else {
        for (int id : beside[k.grid]) q += 0.5 * kDx * v.at(t, id, 0) * (e.at(t, id) + kDepth);
      }
      return q;
    };
    // Each interval between outputs that one kept step spans: its water
    // arrives with the flows at its end.
    double worst = 0.0, moved_all = 0.0, missed_all = 0.0;
    int judged = 0;
    for (std::size_t t = 1; t < nt; ++t) {
      const double t0 = e.times[t - 1] * 3600.0, t1 = e.times[t] * 3600.0;
      if (std::none_of(steps.kept.begin(), steps.kept.end(), [&](const std::pair<double, double>& p) {
            return std::fabs(p.first - t1) < 1.0 && std::fabs(p.second - (t1 - t0)) < 1.0;
          }))
        continue;
      ++judged;
      const double change = held(t) - held(t - 1), q = outflow(t);
      const double missed = change - (t1 - t0) * (kRiver - q);
      const double moved = std::fabs(change) + (t1 - t0) * (kRiver + std::fabs(q));
      worst = std::max(worst, std::fabs(missed) / moved);
      moved_all += moved, missed_all += missed;
    }
    std::printf("river under a tide, %s, dt %d s: %d of %zu steps judged, each closes its water to %.1e of "
                "what it moves, all to %.0f of %.0f m^3\n",
                g.name, k.dt, judged, nt - 1, worst, missed_all, moved_all);
    // Only the first steps from rest at 3600 s are redone shorter; on the
    // mesh the steps stay cut until the pressure residual lets them grow
    // again (to 3 h, its cells' levels closed on their fluxes at the steps'
    // ends; to 2 h before).
    EXPECT_GE(judged, static_cast<int>(nt) - (mesh ? 4 : 3)) << name;
    EXPECT_LT(worst, 5.0e-3) << name;
  }
}

// A step redone shorter starts from the state its first attempt started
// from. The mesh under a tide and the river, from rest at 3600 s, held to
// 8 outer iterations and a velocity residual of 1 mm/s, fails its first
// step and takes it again at 1800 s: the redone step and the one after it
// iterate exactly as the same channel run at 1800 s from the start. (With
// the cards' own limits the first step failed too until the correction at
// long steps took the skewness terms of its own faces; it now converges at
// 3600 s in 14 iterations.) The velocity gradients of a mesh are reconstructed from their last
// values; the redo started from the failed attempt's, and its eddy
// viscosity and advection with them.
TEST(RiverArrives, AStepRedoneShorterIteratesAsTheShorterStepFromTheStart) {
  const std::string dir = test::make_temp_dir("river_redo");
  test::write_file(dir + "/chan.2dm", mesh_channel());
  test::write_file(dir + "/tide.xys", "XYS 1 3 tide\n0 0\n3 0.5\n6 0\n");
  auto run = [&](int dt) {
    std::ostringstream c;
    c << "GRID_FILE chan.2dm\nHYDRO_TIMESTEP " << dt
      << " sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\n"
      << "HYDRO_MAX_ITERATIONS 8\nVELOCITY_MAX_RESIDUAL 0.001\n"
      << "BOUNDARY_BEGIN\n  NODESTRING chan.2dm 1\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  NODESTRING chan.2dm 2\n  WSE_BEGIN\n"
      << "    WSE_CURVE tide.xys\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n";
    const std::string name = "redo" + std::to_string(dt);
    test::write_file(dir + "/" + name + ".vxcards", c.str());
    const auto r = test::run_case(dir, name, 1);
    EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    return r.out;
  };
  const std::string redone = run(3600), direct = run(1800);
  // From the header of the step at 1800 s to the end of the run's steps.
  const std::string head = "ntime=       1,  dt=1800.000";
  auto steps_from = [&](const std::string& out) {
    const auto a = out.find(head), b = out.find("END OF SIMULATION");
    return a == std::string::npos || b == std::string::npos || b < a ? std::string() : out.substr(a, b - a);
  };
  ASSERT_NE(redone.find("Time Step Reduced. Recalculating"), std::string::npos) << redone;
  const std::string x = steps_from(redone), y = steps_from(direct);
  ASSERT_NE(y.find("ntime=       2"), std::string::npos) << direct;
  EXPECT_EQ(x, y);
}

}  // namespace river_arrives
}  // namespace vrx
