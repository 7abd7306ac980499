// The constant eddy viscosity skips a pass that would find the cells'
// values, wet flags and grid as the last pass found and left them. Every
// pass, skipped or not, is held bit for bit to a pass that keeps nothing
// from the last, on a mesh of triangles, a Cartesian grid and a telescoping
// grid with dry cells and walls, at one and at four threads, through outer
// iterations that change nothing and after a cell dries, the constant
// changes or a value of a cell the pass does not write is changed.
#include <omp.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "flow/flow_imp.h"
#include "flow/flow_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

// nx by ny squares of 10 m, each cut into two triangles.
std::string triangle_mesh(int nx, int ny) {
  std::string s = "MESH2D\n";
  auto node = [&](int i, int j) { return 1 + i + (nx + 1) * j; };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i)
      s += "ND " + std::to_string(node(i, j)) + " " + std::to_string(10.0 * i) + " " +
           std::to_string(10.0 * j) + " 2.0\n";
  int e = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1), d = node(i, j + 1);
      s += "E3T " + std::to_string(++e) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
           std::to_string(c) + " 1\n";
      s += "E3T " + std::to_string(++e) + " " + std::to_string(a) + " " + std::to_string(c) + " " +
           std::to_string(d) + " 1\n";
    }
  return s;
}

std::vector<std::uint32_t> bits(const float* a, std::size_t n) {
  std::vector<std::uint32_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::bit_cast<std::uint32_t>(a[i]);
  return b;
}

enum class Kind { Triangles, Cartesian, Telescoping };

class ViscosityKept : public FlowTest {
 protected:
  void build(Kind kind) {
    if (kind == Kind::Triangles) {
      grid_settings.grid_file = dir + "/mesh.2dm";
      write_file(grid_settings.grid_file, triangle_mesh(24, 24));
      grid_settings.MESH_TYPE = MESH_2DM;
      GRID_2DM_READ();
      GEO_INIT();
    } else if (kind == Kind::Cartesian) {
      make_basin(40, 40, 10.0f, [](int, int) { return 2.0f; });
    } else {
      make_tel(read_file(std::string(VRX_TEST_DATA) + "/grid_two_level.tel"));
    }
    testing::internal::CaptureStdout();
    init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nTURBULENCE_MODEL CONSTANT\nEDDY_VISCOSITY_CONSTANT 3.5\n");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(flow_settings.TURBULENCE_MODEL, 0);
    // Dry cells in a band and scattered; every value some earlier state's.
    const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
    for (int i = 1; i <= nd; ++i) {
      flow.iwet(i) = i > n ? 0 : (i % 11 == 0 || (i / 7) % 9 == 4) ? 0 : 1;
      flow.vis(i) = 7.0f + 0.25f * static_cast<float>(i % 13);
    }
    for (int i = 1; i <= n && flow.iwetedge.size() >= static_cast<std::size_t>(n); ++i) {
      int dry = 0;
      for (int k = 1; k <= grid.ncface(i); ++k) dry += flow.iwet(grid.cell2cell(k, i)) == 0;
      flow.iwetedge(i) = flow.iwet(i) == 1 && dry >= 2 ? 1 : 0;
    }
  }

  // One pass as the step makes it, held to a pass that keeps nothing from
  // the last, run from the same values; the kept state stays the step's.
  void expect_pass_as_plain(const std::string& what) {
    const std::size_t nvis = flow.vis.size(), nk = flow.visk.n1() * flow.visk.n2();
    const std::vector<float> vis0(flow.vis.data(), flow.vis.data() + nvis);
    const std::vector<float> visk0(flow.visk.data(), flow.visk.data() + nk);
    FLOW_EDDYVIS();
    const auto vis_kept = bits(flow.vis.data(), nvis), visk_kept = bits(flow.visk.data(), nk);
    const FLOW_STEP_WORK work = flow_step_work;
    std::copy(vis0.begin(), vis0.end(), flow.vis.data());
    std::copy(visk0.begin(), visk0.end(), flow.visk.data());
    flow_step_work.cell_viscosity = CELL_VISCOSITY_KEPT{};
    flow_step_work.face_viscosity = FACE_VISCOSITY_KEPT{};
    FLOW_EDDYVIS();
    EXPECT_TRUE(vis_kept == bits(flow.vis.data(), nvis)) << what << ": cell values";
    EXPECT_TRUE(visk_kept == bits(flow.visk.data(), nk)) << what << ": face values";
    flow_step_work = work;
  }
};

TEST_F(ViscosityKept, EveryPassAsThePlainPass) {
  const struct {
    Kind kind;
    const char* name;
  } grids[] = {{Kind::Triangles, "triangles"}, {Kind::Cartesian, "Cartesian"}, {Kind::Telescoping, "telescoping"}};
  for (const auto& gr : grids) {
    std::vector<std::uint32_t> first;
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::string(gr.name) + ", threads " + std::to_string(threads));
      TearDown();
      SetUp();
      build(gr.kind);
      omp_set_num_threads(threads);
      if (gr.kind != Kind::Telescoping) {
        ASSERT_GT(grid_sizes.NCELLS, kParallelMinHeavyCells);
      }
      // Outer iterations that change nothing: from the second pass on the
      // values stand, and the passes are skipped.
      for (int it = 1; it <= 3; ++it) expect_pass_as_plain("iteration " + std::to_string(it));
      EXPECT_TRUE(flow_step_work.cell_viscosity.fixed);
      // A cell dries next to wet ones.
      int c = 1;
      while (flow.iwet(c) == 0) ++c;
      flow.iwet(c) = 0;
      expect_pass_as_plain("a cell dried");
      expect_pass_as_plain("after the drying");
      // A new constant.
      flow_settings.EDDY_VISCOSITY_CONSTANT = 4.25f;
      expect_pass_as_plain("new constant");
      expect_pass_as_plain("after the new constant");
      // A value the pass sets (a wet cell's) changed by another pass: the
      // next pass sets it again.
      int w = grid_sizes.NCELLS;
      while (flow.iwet(w) == 0) --w;
      flow.vis(w) = 99.0f;
      expect_pass_as_plain("a value the pass sets changed elsewhere");
      EXPECT_NE(flow.vis(w), 99.0f);
      expect_pass_as_plain("after that change");
      // A value the pass does not write (a ghost cell beside no wet cell)
      // changed by another pass.
      const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
      std::vector<char> beside_wet(static_cast<std::size_t>(nd) + 1, 0);
      for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= grid.ncface(i) && flow.iwet(i) == 1; ++k) beside_wet[grid.cell2cell(k, i)] = 1;
      int away = 0;
      for (int j = n + 1; j <= nd && away == 0; ++j)
        if (!beside_wet[j]) away = j;
      ASSERT_GT(away, 0);
      flow.vis(away) = 99.0f;
      expect_pass_as_plain("a value changed elsewhere");
      EXPECT_EQ(flow.vis(away), 99.0f);
      expect_pass_as_plain("after the change");
      EXPECT_TRUE(flow_step_work.cell_viscosity.fixed);

      const auto now = bits(flow.vis.data(), flow.vis.size());
      if (first.empty()) first = now;
      else EXPECT_TRUE(now == first) << "differs from one thread";
    }
  }
  omp_set_num_threads(1);
}

}  // namespace
}  // namespace vrx::test
