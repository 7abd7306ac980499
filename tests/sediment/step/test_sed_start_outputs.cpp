// The outputs at the start of a run whose suspended sediment comes from an
// initial-condition file: the concentration written at the start time is
// the field read, and the capacity is that of the starting flow, as a run
// started at equilibrium from the same flow writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// A closed basin 1 km x 100 m, 2 m deep, cells of 50 m, its water moving
// east at 0.8 m/s at the start.
const int kNx = 20, kNy = 2;

// The concentration of class k (1..) read in cell id (1..), kg/m^3.
float class_conc(int k, int id) { return 0.02f * static_cast<float>(k) + 0.003f * static_cast<float>(id); }

// Runs the basin for 0.1 h with the sediment cards `cards`; the initial
// condition holds the concentration datasets `conc` (name, class of the
// values; none: the run starts at equilibrium). The solution file of the
// run, empty when the run failed.
std::string run_basin(const std::string& tag, const std::string& cards,
                      const std::vector<std::pair<std::string, int>>& conc, std::string& out) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, 50.0, 2.0));
  {
    test::H5Fixture f(dir + "/ic.h5");
    const std::size_t n = kNx * kNy;
    std::vector<float> uv(2 * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) uv[2 * i] = 0.8f;
    f.dataset("Datasets/Water_Elevation", 1, {0.0}, {std::vector<float>(n, 0.0f)}, {});
    f.dataset("Datasets/Current_Velocity", 2, {0.0}, {uv}, {});
    for (const auto& [name, k] : conc) {
      std::vector<float> c;
      for (int id = 1; id <= static_cast<int>(n); ++id) c.push_back(class_conc(k, id));
      f.dataset("Datasets/" + name, 1, {0.0}, {c}, {});
    }
  }
  test::write_file(dir + "/basin.vxcards",
                   "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nDURATION_RAMP 0 hrs\n"
                   "MANNINGS_N_CONSTANT 0.02\nINITIAL_CONDITION_FILE ic.h5 \"Datasets/\"\n"
                   "CALC_SEDIMENT_TRANSPORT ON\n" +
                       cards + "TIME_LIST_1 1 0 0.1 0.05\nSED_OUT_TIMES_LIST 1\nCONC_FRAC_OUTPUT ON\nEND_PARAMETERS\n");
  const test::RunResult r = test::run_case(dir, "basin", 1);
  out = r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  return r.exit_code == 0 ? dir + "/basin_sol.h5" : std::string();
}

TEST(SedimentStartOutputs, ConcentrationsReadAreWrittenAtTheStart) {
  const std::string graded =
      "MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\n"
      "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\n";
  const float kMix[3] = {0.3f, 0.4f, 0.3f};  // the mixing layer's fractions of the graded bed
  const struct {
    const char* what;
    std::string cards;
    int classes;
    std::vector<std::pair<std::string, int>> conc;  // datasets of the initial condition
  } cases[] = {
      {"one grain size", "CONSTANT_GRAIN_SIZE 0.2 mm\n", 1, {{"Concentration", 1}}},
      {"three classes", graded, 3, {{"Concentration_01", 1}, {"Concentration_02", 2}, {"Concentration_03", 3}}},
      {"three classes, a total split by the mixing layer", graded, 3, {{"Concentration", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    const std::string sol = run_basin("sedstart", c.cards, c.conc, out);
    ASSERT_FALSE(sol.empty()) << out;
    // The same basin started at equilibrium with the same flow.
    const std::string eq = run_basin("sedstart_eq", c.cards, {}, out);
    ASSERT_FALSE(eq.empty()) << out;
    const test::Solution C = test::read_solution(sol, "Simulation/Concentration");
    const test::Solution K = test::read_solution(sol, "Simulation/Capacity");
    const test::Solution Keq = test::read_solution(eq, "Simulation/Capacity");
    ASSERT_EQ(C.times.size(), 3u);
    ASSERT_EQ(K.times.size(), 3u);
    ASSERT_FALSE(Keq.times.empty());
    EXPECT_EQ(C.times[0], 0.0);
    const bool split = c.conc.size() == 1 && c.classes > 1;
    std::vector<test::Solution> Ck;
    for (int k = 1; k <= c.classes; ++k)
      Ck.push_back(test::read_solution(sol, "Simulation/Concentration_0" + std::to_string(k)));
    for (int id = 1; id <= kNx * kNy; ++id) {
      float total = 0.0f;
      for (int k = 1; k <= c.classes; ++k) {
        const float ck = split ? class_conc(1, id) * kMix[k - 1] : class_conc(k, id);
        total += ck;
        if (c.classes > 1) {
          EXPECT_FLOAT_EQ(Ck[std::size_t(k - 1)].at(0, id), ck) << "class " << k << ", cell " << id;
        }
      }
      EXPECT_FLOAT_EQ(C.at(0, id), total) << "cell " << id;
      // The capacity of the starting flow.
      EXPECT_GT(K.at(0, id), 1.0e-3f) << "cell " << id;
      EXPECT_EQ(K.at(0, id), Keq.at(0, id)) << "cell " << id;
    }
  }
}

}  // namespace
}  // namespace vrx
