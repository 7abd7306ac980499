// Smoothing passes of cell fields over the wet active cells of the flow grid.
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {
namespace {

// An nx x ny lattice of active cells, row by row, four faces each; every
// boundary face leads to a ghost of its own.
void lattice(int nx, int ny) {
  const int n = nx * ny;
  int ghost = n;
  grid.ncface.assign(static_cast<std::size_t>(n) + 2 * (nx + ny), 0);
  grid.cell2cell.assign(4, static_cast<std::size_t>(n) + 2 * (nx + ny), 0);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int c = j * nx + i + 1;
      grid.ncface(c) = 4;
      grid.cell2cell(1, c) = j + 1 < ny ? c + nx : ++ghost;
      grid.cell2cell(2, c) = i + 1 < nx ? c + 1 : ++ghost;
      grid.cell2cell(3, c) = j > 0 ? c - nx : ++ghost;
      grid.cell2cell(4, c) = i > 0 ? c - 1 : ++ghost;
    }
  grid_sizes.NCELLS = n;
  grid_sizes.NCELLS_D = ghost;
}

TEST(SmoothFlowGrid, SpikeDryCellsAndGhosts) {
  lattice(3, 3);
  const int nd = grid_sizes.NCELLS_D;
  Array1<int> iwet(nd, 1);
  Array1<float> phi(nd, 0.0f);
  phi(5) = 5.0f;                          // the centre
  for (int g = 10; g <= nd; ++g) phi(g) = 100.0f;  // ghosts never count
  Array1<float> keep = phi;
  SMOOTH_FLOWGRID_SCAL(phi, 0, iwet);
  EXPECT_EQ(phi.vec(), keep.vec());
  SMOOTH_FLOWGRID_SCAL(phi, 1, iwet);
  EXPECT_FLOAT_EQ(phi(5), 1.0f);          // 5 over itself and four neighbours
  EXPECT_FLOAT_EQ(phi(2), 5.0f / 4.0f);   // edge cell: itself and three neighbours
  EXPECT_FLOAT_EQ(phi(1), 0.0f);          // corner: no neighbour held the spike
  for (int g = 10; g <= nd; ++g) EXPECT_EQ(phi(g), 100.0f);
  // A dry cell keeps its value and gives nothing to its neighbours; a wet
  // cell among dry ones keeps its own.
  phi.assign(nd, 0.0f);
  iwet.assign(nd, 0);
  iwet(1) = iwet(2) = 1;
  phi(1) = 2.0f;
  phi(2) = 4.0f;
  phi(5) = 9.0f;  // dry
  Array1<float> u = phi, v = phi;
  SMOOTH_FLOWGRID_SCAL(phi, 3, iwet);
  EXPECT_FLOAT_EQ(phi(1), 3.0f);
  EXPECT_FLOAT_EQ(phi(2), 3.0f);
  EXPECT_EQ(phi(5), 9.0f);
  // Both components of a vector take the same weights.
  for (int i = 1; i <= nd; ++i) v(i) = -2.0f * u(i);
  SMOOTH_FLOWGRID_VEC(u, v, 3, iwet);
  for (int i = 1; i <= nd; ++i) {
    EXPECT_EQ(u(i), phi(i)) << i;
    EXPECT_EQ(v(i), -2.0f * phi(i)) << i;
  }
}

TEST(SmoothFlowGrid, SameBitsOnOneAndSeveralThreads) {
  lattice(100, 50);  // large enough for the parallel loops
  const int nd = grid_sizes.NCELLS_D;
  Array1<int> iwet(nd, 1);
  Array1<float> a(nd, 0.0f), b(nd, 0.0f);
  for (int i = 1; i <= nd; ++i) {
    a(i) = static_cast<float>((i * 7919) % 101) * 0.37f;
    b(i) = static_cast<float>((i * 104729) % 53) * -1.3f;
    iwet(i) = i % 17 == 0 ? 0 : 1;
  }
  std::vector<Array1<float>> out;
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    Array1<float> x = a, y = b, s = a;
    SMOOTH_FLOWGRID_VEC(x, y, 4, iwet);
    SMOOTH_FLOWGRID_SCAL(s, 4, iwet);
    out.insert(out.end(), {x, y, s});
  }
  omp_set_num_threads(omp_get_num_procs());
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c].vec(), out[c + 3].vec()) << c;
  EXPECT_EQ(out[0].vec(), out[2].vec());  // the vector's first component is the scalar's
}

// A face without a neighbour (cell2cell 0, as on the edge of a grid without
// ghost cells) adds nothing; the forms with the caller's work arrays (the
// met forcing's) give the bits of those without (the wave coupling's).
TEST(SmoothFlowGrid, FacesWithoutNeighbourAndBothForms) {
  lattice(4, 3);
  const int n = grid_sizes.NCELLS;
  for (int c = 1; c <= n; ++c)
    for (int k = 1; k <= 4; ++k)
      if (grid.cell2cell(k, c) > n) grid.cell2cell(k, c) = 0;
  grid_sizes.NCELLS_D = n;
  Array1<int> iwet(n, 1);
  iwet(7) = 0;
  Array1<float> a(n), b(n);
  for (int i = 1; i <= n; ++i) a(i) = static_cast<float>(i * i % 11), b(i) = 0.5f * static_cast<float>(i);
  Array1<float> x = a, y = b, s = a, wx, wy, ws;
  SMOOTH_FLOWGRID_VEC(a, b, 2, iwet);
  SMOOTH_FLOWGRID_VEC(x, y, 2, iwet, wx, wy);
  SMOOTH_FLOWGRID_SCAL(s, 2, iwet, ws);
  EXPECT_EQ(a.vec(), x.vec());
  EXPECT_EQ(b.vec(), y.vec());
  EXPECT_EQ(a.vec(), s.vec());
  EXPECT_EQ(wx.size(), static_cast<std::size_t>(n));
  // Corner cell 1 after one pass: itself and its two neighbours 2 and 5.
  Array1<float> one(n);
  for (int i = 1; i <= n; ++i) one(i) = static_cast<float>(i);
  SMOOTH_FLOWGRID_SCAL(one, 1, iwet);
  EXPECT_FLOAT_EQ(one(1), (1.0f + 2.0f + 5.0f) / 3.0f);
  EXPECT_FLOAT_EQ(one(12), (12.0f + 11.0f + 8.0f) / 3.0f);
  EXPECT_EQ(one(7), 7.0f);  // dry
}

}  // namespace
}  // namespace vrx
