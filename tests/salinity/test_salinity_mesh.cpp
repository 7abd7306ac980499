// The initial salinity of a run on a 2dm mesh: a dataset of node values
// gives each element the mean of its nodes, a bad value stops the run
// naming the element, and the scatter set and the constant start it too.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "salinity/sal_test_util.h"

namespace vrx {
namespace {

// A closed basin of 4 x 1 squares of 100 m, each split in two triangles
// (8 elements, 10 nodes), 5 m deep; nodes numbered row by row.
std::string sal_mesh_text() {
  std::ostringstream m;
  m << "MESH2D\n";
  auto node = [](int i, int j) { return 1 + i + 5 * j; };
  for (int j = 0; j <= 1; ++j)
    for (int i = 0; i <= 4; ++i) m << "ND " << node(i, j) << " " << 100 * i << " " << 100 * j << " 5\n";
  int e = 0;
  for (int i = 0; i < 4; ++i) {
    m << "E3T " << ++e << " " << node(i, 0) << " " << node(i + 1, 0) << " " << node(i + 1, 1) << " 1\n";
    m << "E3T " << ++e << " " << node(i, 0) << " " << node(i + 1, 1) << " " << node(i, 1) << " 1\n";
  }
  return m.str();
}

struct SalMeshRun {
  std::string dir;
  test::RunResult r;
};

SalMeshRun run_sal_mesh(const std::string& ic_cards, const std::vector<float>& nodes) {
  SalMeshRun m{test::make_temp_dir("salmesh"), {}};
  test::write_file(m.dir + "/mesh.2dm", sal_mesh_text());
  test::write_scalar_dataset(m.dir + "/ic.h5", "Datasets/Salinity", nodes);
  test::write_file(m.dir + "/scatter.txt", "x y sal\n50 20 12\n350 80 28\n");
  test::write_file(m.dir + "/mesh.vxcards",
                   "GRID_FILE mesh.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nDURATION_RAMP 0.05 hrs\n"
                   "MANNINGS_N_CONSTANT 0.02\nTIME_LIST_1 1 0 1 0.1\nSALT_OUT_TIMES_LIST 1\nCALC_SALINITY ON\n" +
                       ic_cards + "END_PARAMETERS\n");
  m.r = test::run_case(m.dir, "mesh", 1);
  return m;
}

// Node values rising from 10 ppt in the west to 30 in the east: each
// triangle starts at the mean of its three nodes, and the closed basin at
// rest keeps that field.
TEST(SalinityMesh, DatasetOfNodeValuesStartsEachElementAtItsNodesMean) {
  std::vector<float> nodes(10);
  for (int j = 0; j <= 1; ++j)
    for (int i = 0; i <= 4; ++i) nodes[static_cast<std::size_t>(i + 5 * j)] = 10.0f + 5.0f * static_cast<float>(i);
  const SalMeshRun m = run_sal_mesh("SALINITY_IC_DATASET ic.h5 \"Datasets/Salinity\"\n", nodes);
  ASSERT_EQ(m.r.exit_code, 0) << m.r.out;
  const test::Solution s = test::read_solution(m.dir + "/mesh_sol.h5", "Simulation/Salinity");
  ASSERT_GE(s.times.size(), 1u);
  ASSERT_EQ(s.ncells, 10u);
  // The output shows each node the mean of its elements: the south-west
  // node (elements 1 and 2 of means 40/3 and 35/3) 12.5, the node at
  // x = 200 m on the south side (elements 3, 5, 6) 190/9.
  EXPECT_NEAR(s.at(0, 1), 12.5f, 1e-4);
  EXPECT_NEAR(s.at(0, 3), 190.0f / 9.0f, 1e-4);
  EXPECT_NEAR(s.at(0, 5), 85.0f / 3.0f, 1e-4);
  for (int n = 1; n <= 10; ++n) EXPECT_NEAR(s.at(s.times.size() - 1, n), s.at(0, n), 1e-4) << "node " << n;
}

// A value outside the salinity range or not a number stops the run at
// set-up, naming the file, the dataset and the element; the constant and
// the scatter set start the mesh run.
TEST(SalinityMesh, BadDatasetValuesStopNamingTheElementAndOtherStartsRun) {
  std::vector<float> low(10, 20.0f), nan(10, 20.0f);
  low[9] = -200.0f;  // the north-east node: elements 7 and 8
  nan[4] = std::numeric_limits<float>::quiet_NaN();  // the south-east node: element 7
  struct Case {
    std::string cards;
    std::vector<float> nodes;
    int exit_code;
    std::string message;
  } cases[] = {
      {"SALINITY_IC_DATASET ic.h5 \"Datasets/Salinity\"\n", low, 1,
       "  File: ic.h5, Datasets/Salinity, cell 7"},
      {"SALINITY_IC_DATASET ic.h5 \"Datasets/Salinity\"\n", nan, 1,
       "ERROR: Salinity initial condition is not a number\n  File: ic.h5\n  Path: Datasets/Salinity\n  Cell 7: "},
      {"SALINITY_IC 20.0\n", low, 0, ""},
      {"SALINITY_IC_ASCII scatter.txt\n", low, 0, ""},
  };
  for (const Case& c : cases) {
    const SalMeshRun m = run_sal_mesh(c.cards, c.nodes);
    EXPECT_EQ(m.r.exit_code, c.exit_code) << c.cards << m.r.out;
    EXPECT_NE(m.r.out.find(c.message), std::string::npos) << c.cards << m.r.out;
    EXPECT_EQ(std::filesystem::exists(m.dir + "/mesh_sol.h5"), c.exit_code == 0) << c.cards;
  }
}

}  // namespace
}  // namespace vrx
