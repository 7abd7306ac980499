// Every dataset and cell-list input of the sediment model on a 2dm mesh: a
// dataset of node values starts the run, a series naming mesh elements
// reaches them, and a bad value or element stops the run naming the
// element, never a crash.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// A closed basin of 4 x 2 squares of 50 m, each split in two triangles
// (16 elements, 15 nodes), 2 m deep; nodes numbered row by row, elements
// square by square. Element 4 (the second of square (1, 0)) has no side on
// the mesh's edge.
constexpr int kMeshNodes = 15;

std::string sed_mesh_text() {
  std::ostringstream m;
  m << "MESH2D\n";
  auto node = [](int i, int j) { return 1 + i + 5 * j; };
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 4; ++i) m << "ND " << node(i, j) << " " << 50 * i << " " << 50 * j << " 2\n";
  int e = 0;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) {
      m << "E3T " << ++e << " " << node(i, j) << " " << node(i + 1, j) << " " << node(i + 1, j + 1) << " 1\n";
      m << "E3T " << ++e << " " << node(i, j) << " " << node(i + 1, j + 1) << " " << node(i, j + 1) << " 1\n";
    }
  return m.str();
}

// Node datasets: layer thickness 0.4 m, median 0.2 mm (one node -1 in
// "Bed/D50Bad"), fractions 0.3/0.4/0.3, percentiles 0.12/0.2/0.35 mm, the
// hard bottom 2.5 m deep, adaptation lengths of 5 m; and sediment series
// (XMDF cell lists) naming element 4 and element 16.
void write_sed_mesh_inputs(const std::string& dir) {
  {
    test::H5Fixture f(dir + "/bed.h5");
    auto put = [&f](const std::string& path, float v) {
      f.dataset(path, 1, {0.0}, {std::vector<float>(kMeshNodes, v)}, {});
    };
    put("Bed/Thickness", 0.4f);
    put("Bed/D50", 0.2f);
    put("Bed/Frac_01", 0.3f), put("Bed/Frac_02", 0.4f), put("Bed/Frac_03", 0.3f);
    put("Bed/D16", 0.12f), put("Bed/D84", 0.35f);
    put("Bed/Hard", 2.5f);
    put("Bed/Adapt", 5.0f);
    std::vector<float> bad(kMeshNodes, 0.2f);
    bad[0] = -1.0f;  // the south-west node: elements 1 and 2 of mean -0.2
    f.dataset("Bed/D50Bad", 1, {0.0}, {bad}, {});
  }
  const hid_t f = test::h5_create_xmdf(dir + "/sed.h5");
  for (const auto& [path, cell] : {std::pair{"Sed/Inner", 4}, std::pair{"Sed/Edge", 16}}) {
    const hid_t g = test::h5_group(f, path);
    test::h5_floats(g, "Sed_Times", {0.0f, 1.0f});
    test::h5_floats(g, "Sediment", {0.5f, 0.5f});
    test::h5_ints(g, "Cells", {cell});
    H5Gclose(g);
  }
  H5Fclose(f);
}

TEST(SedimentMeshInputs, EveryDatasetAndCellListWorksOrStopsNamingTheElement) {
  const std::string graded =
      "MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nBED_LAYERS_MAX_NUMBER 3\nBED_LAYERS_CONSTANT_THICKNESS 0.4\n"
      "SEDIMENT_SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\n";
  const std::string one = "CONSTANT_GRAIN_SIZE 0.2 mm\n";
  const struct {
    std::string cards;
    std::string message;  // empty: the run completes
  } cases[] = {
      {"D50_DATASET bed.h5 Bed/D50\n", ""},
      {one + "HARDBOTTOM_DATASET bed.h5 Bed/Hard\n", ""},
      {one + "ADAPTATION_METHOD_TOTAL SPATIAL_LENGTH\nADAPTATION_LENGTH_DATASET bed.h5 Bed/Adapt\n", ""},
      {graded + "BED_LAYER_THICKNESS_DATASET bed.h5 Bed/Thickness\n", ""},
      {graded + "BED_FRACTIONAL_COMPOSITION_DATASET bed.h5 Bed/Frac\n", ""},
      {graded + "D50_DATASET bed.h5 Bed/D50\nSEDIMENT_STANDARD_DEVIATION 1.6\n", ""},
      {"MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nBED_LAYER_BEGIN\n  LAYER_ID 1\n"
       "  INITIAL_THICKNESS_DATASET bed.h5 Bed/Thickness\n  D16_DATASET bed.h5 Bed/D16\n"
       "  D50_DATASET bed.h5 Bed/D50\n  D84_DATASET bed.h5 Bed/D84\nBED_LAYER_END\n",
       ""},
      {"MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nBED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS 0.4\n"
       "  FRACTIONS_DATASET bed.h5 Bed/Frac\nBED_LAYER_END\n",
       ""},
      {one + "SEDIMENT_SOURCE_CELLSTRING sed.h5 \"Sed/Inner\"\n", ""},
      {one + "SEDIMENT_FLUX_CELLSTRING sed.h5 \"Sed/Inner\"\n", "  Cell 4 has no open face at the grid's edge"},
      {"D50_DATASET bed.h5 Bed/D50Bad\n", "  Cell: 1"},
      {graded + "D50_DATASET bed.h5 Bed/D50Bad\nSEDIMENT_STANDARD_DEVIATION 1.6\n", "  Cell: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    const std::string dir = test::make_temp_dir("sedmesh");
    test::write_file(dir + "/mesh.2dm", sed_mesh_text());
    write_sed_mesh_inputs(dir);
    test::write_file(dir + "/mesh.vxcards",
                     "GRID_FILE mesh.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nDURATION_RAMP 0 hrs\n"
                     "MANNINGS_N_CONSTANT 0.02\nTIME_LIST_1 1 0 0.1 0.1\nMORPH_OUT_TIMES_LIST 1\n"
                     "CALC_SEDIMENT_TRANSPORT ON\n" +
                         c.cards + "END_PARAMETERS\n");
    const test::RunResult r = test::run_case(dir, "mesh", 1);
    if (c.message.empty()) {
      EXPECT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
      const test::Solution dz = test::read_solution(dir + "/mesh_sol.h5", "Simulation/Morphology_Change");
      EXPECT_EQ(dz.ncells, std::size_t(kMeshNodes));
    } else {
      EXPECT_EQ(r.exit_code, 1) << r.out;
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
  }
}

}  // namespace
}  // namespace vrx
