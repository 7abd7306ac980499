// Transfers between mesh cells and mesh nodes.
#include <gtest/gtest.h>

#include "discretisation/discr_test_util.h"

namespace vrx::test {
namespace {

using NodeTransfer = DiscrTest;

TEST_F(NodeTransfer, SmallCellsWeighMoreAtTheirNodes) {
  // Node 1 between active cells 1 (area 1) and 2 (area 3); node 2 touches a
  // ghost (cell 3) only besides cell 2; node 3 has no active cell.
  Array1<int> nncell(3, 0);
  nncell(1) = 2; nncell(2) = 2; nncell(3) = 1;
  Array2<int> n2c(2, 3, 0);
  n2c(1, 1) = 1; n2c(2, 1) = 2; n2c(1, 2) = 2; n2c(2, 2) = 3; n2c(1, 3) = 3;
  Array1<float> area(3, 1.0f);
  area(2) = 3.0f;
  Array2<float> w(2, 3, -1.0f);
  INTERP_NODE_WEIGHTS(3, nncell, 2, n2c, 2, area, w);
  EXPECT_FLOAT_EQ(w(1, 1), 0.75f);
  EXPECT_FLOAT_EQ(w(2, 1), 0.25f);
  EXPECT_FLOAT_EQ(w(1, 2), 1.0f);
  EXPECT_FLOAT_EQ(w(2, 2), 0.0f);
  EXPECT_FLOAT_EQ(w(1, 3), 0.0f);  // no active cell: weights 0, no division
}

TEST_F(NodeTransfer, CellValuesAreTheMeanOfNodesWithData) {
  load(Kind::Mesh, data_file("grid_tri_quad.2dm"));
  Array1<float> phin(grid_sizes.NNODES, 4.0f), phi = zeros();
  // Cell 3 is the triangle 2-3-6; cell 1 the quadrilateral 1-2-5-4.
  phin(2) = 1.0f; phin(3) = 2.0f; phin(6) = 6.0f;
  phin(1) = -999.0f; phin(5) = 8.0f;
  INTERP_NODE2CELL_SCAL(phin, phi);
  EXPECT_FLOAT_EQ(phi(3), 3.0f);
  EXPECT_FLOAT_EQ(phi(1), (1.0f + 8.0f + 4.0f) / 3.0f);
  phin.assign(grid_sizes.NNODES, -999.0f);
  INTERP_NODE2CELL_SCAL(phin, phi);
  EXPECT_FLOAT_EQ(phi(1), -999.0f);
}

TEST_F(NodeTransfer, NodesTakeWetCellsOnlyUnlessAskedForAll) {
  load(Kind::Mesh, data_file("grid_tri_quad.2dm"));
  Array1<float> phi = field([](float x, float) { return x; });
  Array1<int> wet = all_wet();
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) wet(i) = 0;
  wet(3) = 1;  // the triangle 2-3-6 alone is wet
  Array1<float> phin(grid_sizes.NNODES, 0.0f);
  INTERP_CELL2NODE_SCAL(phi, phin, 0, wet);
  EXPECT_FLOAT_EQ(phin(3), phi(3));  // node 3 has cell 3 only
  EXPECT_FLOAT_EQ(phin(2), phi(3));  // the wet cell's value exactly
  EXPECT_FLOAT_EQ(phin(7), -999.0f);
  Array2<float> uvn(2, grid_sizes.NNODES, 0.0f);
  INTERP_CELL2NODE_VEC(phi, phi, uvn, 0, wet);
  EXPECT_FLOAT_EQ(uvn(1, 7), -999.0f);
  EXPECT_FLOAT_EQ(uvn(2, 7), -999.0f);
  // Mode 1: every cell takes part; a constant field stays constant.
  const Array1<float> c(grid_sizes.NCELLS_D, 2.5f);
  INTERP_CELL2NODE_SCAL(c, phin, 1, wet);
  for (int n = 1; n <= grid_sizes.NNODES; ++n) EXPECT_NEAR(phin(n), 2.5f, 1e-6f);
}

// A cell holding the no-data fill (-999) never enters a node's mean, even
// when its flag says wet or every cell takes part (mode 1): the node takes
// the mean of the cells with data, or the fill when none has any.
TEST_F(NodeTransfer, FillsNeverEnterANodesMean) {
  load(Kind::Mesh, data_file("grid_tri_quad.2dm"));
  const Array1<int> wet = all_wet();
  Array1<float> phin(grid_sizes.NNODES, 0.0f), with(grid_sizes.NNODES, 0.0f);
  Array1<float> phi(grid_sizes.NCELLS_D, 1.5f);
  INTERP_CELL2NODE_SCAL(phi, with, 0, wet);
  phi(3) = -999.0f;  // the triangle 2-3-6
  for (int mode : {0, 1}) {
    INTERP_CELL2NODE_SCAL(phi, phin, mode, wet);
    for (int n = 1; n <= grid_sizes.NNODES; ++n) {
      if (n == 3) EXPECT_FLOAT_EQ(phin(n), -999.0f) << mode;  // cell 3 is its only cell
      else EXPECT_NEAR(phin(n), 1.5f, 1e-6f) << "mode " << mode << ", node " << n;
    }
    Array2<float> uvn(2, grid_sizes.NNODES, 0.0f);
    INTERP_CELL2NODE_VEC(phi, phi, uvn, mode, wet);
    EXPECT_NEAR(uvn(1, 2), 1.5f, 1e-6f) << mode;
    EXPECT_NEAR(uvn(2, 6), 1.5f, 1e-6f) << mode;
    EXPECT_FLOAT_EQ(uvn(1, 3), -999.0f) << mode;
  }
  EXPECT_NEAR(with(2), 1.5f, 1e-6f);
}

TEST_F(NodeTransfer, OfferedKernels) {
  // Node-weight variants: weights of a node sum to 1; a nearer cell weighs more.
  load(Kind::Mesh, data_file("grid_tri_quad.2dm"));
  const GRID_SIZES& gs = grid_sizes;
  for (int variant = 0; variant < 2; ++variant) {
    Array2<float> w(gs.NMAXNODES, gs.NNODES, 0.0f);
    if (variant == 0)
      INTERP_NODE_WEIGHTS_IDW(gs.NNODES, grid.nncell, gs.NMAXNODES, grid.node2cell, grid.xnode,
                              grid.ynode, gs.NCELLS, grid.xglob, grid.yglob, 2.0f, w);
    else
      INTERP_NODE_WEIGHTS_LSQ(gs.NNODES, grid.nncell, gs.NMAXNODES, grid.node2cell, grid.xnode,
                              grid.ynode, gs.NCELLS, grid.xglob, grid.yglob, w);
    for (int n = 1; n <= gs.NNODES; ++n) {
      float s = 0.0f;
      for (int j = 1; j <= gs.NMAXNODES; ++j) s += w(j, n);
      EXPECT_NEAR(s, 1.0f, 1e-5f) << variant << " " << n;
    }
  }
  Array2<float> phik = face_zeros();
  Array1<float> phin(gs.NNODES, 0.0f);
  for (int n = 1; n <= gs.NNODES; ++n) phin(n) = static_cast<float>(n);
  INTERP_NODE2FACE_SCAL(phin, phik);
  EXPECT_FLOAT_EQ(phik(3, 3), 0.5f * (6.0f + 2.0f));  // triangle 2-3-6, closing face
  const float x[4] = {0, 2, 2, 0}, y[4] = {0, 0, 1, 1};
  float a[4], b[4], wq[4];
  INTERP_BILINEAR_COEF(x, y, a, b);
  INTERP_BILINEAR_WEIGHTS(a, b, 0.5f, 0.25f, wq);
  EXPECT_NEAR(wq[0], 0.75f * 0.75f, 1e-6f);
  EXPECT_NEAR(wq[1], 0.25f * 0.75f, 1e-6f);
  EXPECT_NEAR(wq[2], 0.25f * 0.25f, 1e-6f);
  INTERP_BILINEAR_WEIGHTS(a, b, 3.0f, 0.5f, wq);
  EXPECT_EQ(wq[0] + wq[1] + wq[2] + wq[3], 0.0f);
  EXPECT_FLOAT_EQ(INTERP_COSINE_TAPER(0.0f, 10.0f), 1.0f);
  EXPECT_NEAR(INTERP_COSINE_TAPER(5.0f, 10.0f), 0.5f, 1e-6f);
  EXPECT_NEAR(INTERP_COSINE_TAPER(20.0f, 10.0f), 0.0f, 1e-6f);
}

}  // namespace
}  // namespace vrx::test
