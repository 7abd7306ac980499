// Structures as users combine them: every pair of the four kinds (a weir, a
// tide gate under each of its schedules, a culvert, a rubble mound) in one
// tidal channel with a river. Each pair must give smooth levels within every
// reach, a water balance that closes and steps that are never cut below a
// tenth of the given step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "structures/struct_test_util.h"

namespace vrx {
namespace {
namespace pairs {

// The channel: 20 x 4 cells of 20 m, 2 m deep; 20 m^3/s from the west
// column, an M2 tide of 0.3 m on the east column.
constexpr int kNx = 20, kNy = 4;
constexpr double kDx = 20.0, kDt = 30.0, kHours = 1.0;

// One structure of a pair at column `col` (0-based) across the channel.
struct Placed {
  std::string cards;
  std::vector<int> blocking;  // cells that hold no water of the reach (gate, weir and mound cells)
};

std::string cells_of(int col) {
  std::ostringstream s;
  for (int id : test::column_ids(kNx, kNy, col)) s << " " << id;
  return s.str();
}

std::string ones() {
  std::string s;
  for (int i = 0; i < kNy; ++i) s += " 1.0";
  return s;
}

Placed weir(int col) {
  return {"WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS " + std::to_string(kNy) + "\n  CELLS" + cells_of(col) +
              "\n  DISTRIBUTION_COEFFICIENT" + ones() +
              "\n  ORIENTATION 2\n  TYPE 1\n  FLOW_COEFFICIENT 0.544 0.544\n  CREST_ELEVATION -1.0\n  METH 1\n"
              "WEIR_END\n",
          test::column_ids(kNx, kNy, col)};
}

// A tide gate under a schedule: its OPERATION_TYPE line and values.
Placed gate(int col, const std::string& schedule) {
  return {"TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 1\n  NUM_CELL_TIDE_GATE " + std::to_string(kNy) + "\n  CELLS" +
              cells_of(col) + "\n  DISTRIBUTION_COEFFICIENT" + ones() +
              "\n  ORIENTATION 2\n  FLOW_COEFFICIENT 0.6 0.6\n  OPEN_HEIGHT 1.0\n  BOTTOM_ELEVATION -2.0\n"
              "  METH 1\n  SCHEDULE_BEGIN\n" +
              schedule + "  SCHEDULE_END\nTIDE_GATE_END\n",
          test::column_ids(kNx, kNy, col)};
}
const std::string kRegular =
    "    OPERATION_TYPE REGULAR\n    NUM_CONTROL_ELEMENT 3\n    REG_START_TIME 0.0\n"
    "    REG_OPEN_FREQUENCY 12.0\n    REG_OPEN_DURATION 6.0\n";
// Open from 0.1 h to 0.6 h: the gate opens and closes during the run (the
// levels are judged from 0.15 h after each switch, when the surge it sends
// has left the channel).
const std::string kDesignated =
    "    OPERATION_TYPE DESIGNATED\n    NUM_CONTROL_ELEMENT 2\n    DES_START_TIME 0.1\n"
    "    DES_OPEN_DURATION 0.5\n";
const std::string kEbb = "    OPERATION_TYPE EBB\n    NUM_CONTROL_ELEMENT 0\n";
const std::string kOpen = "    OPERATION_TYPE OPEN\n    NUM_CONTROL_ELEMENT 0\n";

// A box culvert beside the channel from the second row of column col - 1 to
// that of column col + 1.
Placed culvert(int col) {
  const int bay = col + kNx + 0, sea = col + 2 + kNx;
  return {"CULVERT_BEGIN\n  NUMBER_CULVERTS 1\n  CELLS " + std::to_string(bay) + " " + std::to_string(sea) +
              "\n  TYPE RECTANGULAR\n  WIDTH 1.5\n  HEIGHT 1.0\n  LENGTH 30.0\n  INVERT_ELEVATIONS -1.8 -1.8\n"
              "  OUTFLOW_ANGLES 180 0\nCULVERT_END\n",
          {}};
}

// A rubble mound filling column col: its cells and the neighbours that
// carry half its drag hold the head the drag takes, and the water leaving
// the rock spreads again within the next column (a mound alone leaves a
// dip of 1.6 cm there in this channel).
Placed mound(int col) {
  std::ostringstream s;
  s << "RUBBLE_MOUND 1 " << kNy << cells_of(col) << " 0.5 0.4 3\n";
  std::vector<int> drag;
  for (int c = col - 2; c <= col + 2; ++c)
    for (int id : test::column_ids(kNx, kNy, c)) drag.push_back(id);
  return {s.str(), drag};
}

struct PairCase {
  const char* name;
  Placed first, second;  // at columns 6 and 14
};

std::vector<PairCase> pair_cases() {
  struct Kind {
    const char* name;
    Placed (*at)(int);
  };
  const std::vector<Kind> kinds = {
      {"weir", weir},
      {"gate_regular", [](int c) { return gate(c, kRegular); }},
      {"gate_designated", [](int c) { return gate(c, kDesignated); }},
      {"gate_ebb", [](int c) { return gate(c, kEbb); }},
      {"gate_open", [](int c) { return gate(c, kOpen); }},
      {"culvert", culvert},
      {"mound", mound},
  };
  const auto is_gate = [](const Kind& k) { return std::string(k.name).rfind("gate", 0) == 0; };
  std::vector<PairCase> cases;
  static std::vector<std::string> names;  // the case names outlive the table
  names.reserve(64);
  for (std::size_t a = 0; a < kinds.size(); ++a)
    for (std::size_t b = a + 1; b < kinds.size(); ++b) {
      // One block per kind: two gates stand in one block, which the gate
      // schedules' own tests cover.
      if (is_gate(kinds[a]) && is_gate(kinds[b])) continue;
      names.push_back(std::string(kinds[a].name) + "+" + kinds[b].name);
      cases.push_back({names.back().c_str(), kinds[a].at(6), kinds[b].at(14)});
    }
  return cases;
}

// The step lengths of a run's log ("dt=   30.000,").
std::vector<double> step_lengths(const std::string& out) {
  std::vector<double> dts;
  static const std::regex re("dt= *([0-9.]+),");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
    dts.push_back(std::stod((*it)[1].str()));
  return dts;
}

// The last cumulative water mass error of the run, percent.
double cumulative_mass_error(const std::string& out) {
  const std::string key = "Cumulative Water Percent Mass Error:";
  const auto p = out.rfind(key);
  if (p == std::string::npos) return NAN;
  return std::strtod(out.c_str() + p + key.size(), nullptr);
}

std::string pair_log_tail(const std::string& out) { return out.substr(out.size() > 4000 ? out.size() - 4000 : 0); }

}  // namespace pairs

TEST(StructurePairs, EveryPairRunsSmoothlyAndKeepsItsWater) {
  using namespace pairs;
  for (const PairCase& pc : pair_cases()) {
    SCOPED_TRACE(pc.name);
    const std::string dir = test::make_temp_dir(std::string("pair_") + pc.name);
    test::write_file(dir + "/chan.cart", test::cart_text(kNx, kNy, kDx, 2.0));
    test::write_file(dir + "/chan.bid",
                     test::bid_text({test::column_ids(kNx, kNy, 0), test::column_ids(kNx, kNy, kNx - 1)}));
    std::ostringstream s;
    s << "GRID_FILE chan.cart\nSTARTING_DATE_TIME 2015-06-01 00:00:00\nHYDRO_TIMESTEP " << kDt
      << " sec\nDURATION_RUN " << kHours << " hrs\nDURATION_RAMP 0.1 hrs\nMANNINGS_N_CONSTANT 0.025\n"
      << "WATER_BALANCE ON\nTIME_LIST_1 1 0.25 " << kHours << " 0.25\nWSE_OUT_TIMES_LIST 1\n"
      << "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 20.0 m^3/s/boundary\n"
      << "  FLUX_END\nBOUNDARY_END\n"
      << "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n"
      << "  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT M2 0.3 0.0\n  TIDAL_CONSTITUENTS_END\nBOUNDARY_END\n"
      << pc.first.cards << pc.second.cards << "END_PARAMETERS\n";
    test::write_file(dir + "/chan.vxcards", s.str());
    const auto r = test::run_case(dir, "chan", 1);
    if (r.exit_code != 0) {
      ADD_FAILURE() << "exit " << r.exit_code << "\n" << pair_log_tail(r.out);
      continue;
    }

    const auto dts = step_lengths(r.out);
    if (dts.empty()) {
      ADD_FAILURE() << "no steps in the log";
      continue;
    }
    EXPECT_GE(*std::min_element(dts.begin(), dts.end()), 0.1 * kDt - 1e-3);

    const double err = cumulative_mass_error(r.out);
    EXPECT_LT(std::fabs(err), 0.05) << "cumulative water mass error, percent";

    // Neighbouring cells of one reach (neither of them a gate, weir or mound
    // cell) differ by no more than the slope the channel's flows need: the
    // tide's and the river's surface slope is below 0.2 mm per metre here.
    const test::Solution sol = test::read_solution(dir + "/chan_sol.h5", "Simulation/Water_Elevation");
    if (sol.times.size() != 4u) {
      ADD_FAILURE() << "output times " << sol.times.size();
      continue;
    }
    std::set<int> blocking(pc.first.blocking.begin(), pc.first.blocking.end());
    blocking.insert(pc.second.blocking.begin(), pc.second.blocking.end());
    double worst = 0.0;
    for (std::size_t t = 0; t < sol.times.size(); ++t)
      for (int iy = 0; iy < kNy; ++iy)
        for (int ix = 0; ix < kNx; ++ix) {
          const int c = ix + 1 + kNx * iy;
          if (blocking.count(c)) continue;
          for (const int nb : {ix + 1 < kNx ? c + 1 : 0, iy + 1 < kNy ? c + kNx : 0}) {
            if (nb == 0 || blocking.count(nb)) continue;
            worst = std::max(worst, std::fabs(static_cast<double>(sol.at(t, c) - sol.at(t, nb))));
          }
        }
    EXPECT_LT(worst, 0.2e-3 * kDx * 2.0) << "largest level step between neighbouring cells of a reach";
    std::printf("%-26s smallest step %6.3f s, mass error %10.3e %%, largest neighbour step %.4f m\n", pc.name,
                *std::min_element(dts.begin(), dts.end()), err, worst);
  }
}

}  // namespace
}  // namespace vrx
