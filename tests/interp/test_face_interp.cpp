// Face weights and face values on every grid kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <omp.h>
#include <sstream>
#include <string>

#include "discretisation/discr_test_util.h"

namespace vrx::test {
namespace {

using FaceInterp = DiscrTest;

float lin(float x, float y) { return 3.0f * x - 2.0f * y + 5.0f; }

// Both sides of every face of every active cell carry the same value.
void expect_both_sides_agree(const Array2<float>& phik) {
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k)
      ASSERT_EQ(phik(k, i), phik(grid.FACE_BACK(k, i), grid.cell2cell(k, i))) << i << " " << k;
}

TEST_F(FaceInterp, WeightsFollowTheSizesAcrossTheFace) {
  cart({10, 20, 10}, {10, 10});
  const Array2<float>& w = interp_lib.FACE_WEIGHTS;
  // Cell 1 (10 m) east to cell 2 (20 m): a third of the distance on its side.
  EXPECT_FLOAT_EQ(w(2, 1), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(w(4, 2), 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(w(1, 1), 0.5f);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const int n = grid.cell2cell(k, i);
      if (n <= grid_sizes.NCELLS) {
        EXPECT_FLOAT_EQ(w(grid.FACE_BACK(k, i), n), 1.0f - w(k, i));
      }
    }
}

// With exact gradients, method 0 plus the skewness passes gives the linear
// field at every face midpoint on the telescoping grids and on a mesh.
TEST_F(FaceInterp, SkewCorrectedLinearValuesAreExactAtFaceMidpoints) {
  struct Case {
    Kind kind;
    std::string text;
  };
  const Case cases[] = {{Kind::Tel, data_file("grid_two_level.tel")},
                        {Kind::Tel, data_file("grid_two_level_fine_first.tel")},
                        {Kind::Mesh, data_file("grid_tri_quad.2dm")},
                        {Kind::Mesh, mesh_text(5, 4, 10.0f, 0.15f)}};
  for (const Case& c : cases) {
    SetUp();
    load(c.kind, c.text);
    const Array1<float> phi = field(lin);
    Array1<float> gx(grid_sizes.NCELLS_D, 3.0f), gy(grid_sizes.NCELLS_D, -2.0f);
    Array2<float> phik = face_zeros();
    INTERP_SCAL_CELL2FACE(phi, 0, phik, all_wet(), true, &gx, &gy);
    expect_both_sides_agree(phik);
    int checked = 0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      for (int k = 1; k <= grid.ncface(i); ++k) {
        const int n = grid.cell2cell(k, i);
        const float exact = lin(grid.x(i) + grid.rx(k, i), grid.y(i) + grid.ry(k, i));
        const float lo = std::min(phi(i), phi(n)), hi = std::max(phi(i), phi(n));
        if (exact < lo || exact > hi) continue;
        // Mesh ghosts carry the mirrored offset of the grid area's ghost
        // geometry; the interior faces are the ones this checks there.
        if (c.kind == Kind::Mesh && n > grid_sizes.NCELLS) continue;
        EXPECT_NEAR(phik(k, i), exact, 1e-5f * std::max(1.0f, std::fabs(exact))) << i << " " << k << " kind " << static_cast<int>(c.kind) << " n " << n;
        ++checked;
      }
    EXPECT_GT(checked, grid_sizes.NCELLS / 2);
  }
}

// The bed's face values carry no wet/dry rule: drying half of a mesh leaves
// them as they were.
TEST_F(FaceInterp, MeshLinearValuesIgnoreDryCells) {
  load(Kind::Mesh, mesh_text(4, 4, 10.0f, 0.2f));
  const Array1<float> phi = field([](float x, float y) { return 0.3f * x * x - y; });
  Array1<float> gx = field([](float x, float) { return 0.6f * x; });
  Array1<float> gy(grid_sizes.NCELLS_D, -1.0f);
  Array2<float> wet_k = face_zeros(), dry_k = face_zeros();
  INTERP_SCAL_CELL2FACE(phi, 0, wet_k, all_wet(), true, &gx, &gy);
  Array1<int> half = all_wet();
  for (int i = 1; i <= grid_sizes.NCELLS_D; i += 2) half(i) = 0;
  INTERP_SCAL_CELL2FACE(phi, 0, dry_k, half, true, &gx, &gy);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k) EXPECT_EQ(wet_k(k, i), dry_k(k, i)) << i;
}

// On a mesh with gradients, a wet/dry face keeps the one-sided value of
// method 1 moved along the face, and method 3's 0.
TEST_F(FaceInterp, MeshWetDryFacesWithGradients) {
  load(Kind::Mesh, data_file("grid_tri_quad.2dm"));
  const Array1<float> phi = field(lin);
  Array1<float> gx(grid_sizes.NCELLS_D, 3.0f), gy(grid_sizes.NCELLS_D, -2.0f);
  Array1<int> wet = all_wet();
  wet(4) = 0;
  Array2<float> one = face_zeros(), three = face_zeros();
  INTERP_SCAL_CELL2FACE(phi, 1, one, wet, true, &gx, &gy);
  INTERP_SCAL_CELL2FACE(phi, 3, three, wet, true, &gx, &gy);
  int faces = 0;
  for (int k = 1; k <= grid.ncface(3); ++k) {
    if (grid.cell2cell(k, 3) != 4) continue;
    ++faces;
    // The wet side's value moved along the face (its normal part is not
    // carried across): the linear field at the centre plus the along-face offset.
    EXPECT_NEAR(one(k, 3), lin(grid.x(3) + grid.rpx(k, 3), grid.y(3) + grid.rpy(k, 3)), 1e-5f);
    EXPECT_GT(std::fabs(3.0f * grid.rnx(k, 3) - 2.0f * grid.rny(k, 3)), 1e-3f);
    EXPECT_EQ(three(k, 3), 0.0f);
  }
  EXPECT_EQ(faces, 1);
}

// A wall's face takes the wet cell's level moved along the wall alone, held
// within the levels of the wet cells around the face's two nodes. A level
// tilted across the walls leaves every wall face at its cell's level
// however far the clipped offsets reach across; a level tilted along them
// moves each wall face by the gradient times its offset along the wall; a
// gradient that would carry a wall face beyond the levels around it (a
// front's thin water) stops at them.
TEST_F(FaceInterp, ShearedWallFacesMoveAlongTheWallWithinTheLevelsAround) {
  // A channel of parallelograms leaning 15 degrees off the walls' line (as
  // the drying sweep's sheared meshes): each cell's offset to its wall face,
  // moved from the centre, would leave the cell, and the geometry clips it.
  load(Kind::Mesh, sheared_mesh_text(8, 3, 20.0f, 15.0f));
  const int nc = grid_sizes.NCELLS;
  struct Case {
    const char* name;
    float ax, ay;     // the level's slope, also the cells' gradient
    float gx_scale;   // the cells' gradient along x over the level's
  };
  const Case cases[] = {{"across the walls", 0.0f, 0.01f, 1.0f},
                        {"along the walls", 0.01f, 0.0f, 1.0f},
                        {"gradient 50 times the level's", 0.01f, 0.0f, 50.0f}};
  for (const Case& c : cases) {
    const Array1<float> phi = field([&](float x, float y) { return c.ax * x + c.ay * y; });
    Array1<float> gx(grid_sizes.NCELLS_D, c.gx_scale * c.ax), gy(grid_sizes.NCELLS_D, c.ay);
    Array1<int> wet = all_wet();  // the ghosts behind the walls dry, as a run has them
    for (int i = nc + 1; i <= grid_sizes.NCELLS_D; ++i) wet(i) = 0;
    Array2<float> phik = face_zeros();
    INTERP_SCAL_CELL2FACE(phi, 1, phik, wet, true, &gx, &gy);
    int walls = 0, clipped = 0;
    for (int i = 1; i <= nc; ++i)
      for (int k = 1; k <= grid.ncface(i); ++k) {
        if (grid.cell2cell(k, i) <= nc || std::fabs(grid.fnx(k, i)) > 1e-3f) continue;  // the long walls
        ++walls;
        const float across = grid.rpy(k, i);
        if (std::fabs(across) > 1.0f) ++clipped;
        // The levels of the cells around the face's two nodes: the cell and
        // its neighbours along the wall.
        float lo = phi(i), hi = phi(i);
        for (int q = 1; q <= grid.ncface(i); ++q) {
          const int n = grid.cell2cell(q, i);
          if (n <= nc && std::fabs(grid.fnx(q, i)) > 1e-3f) lo = std::min(lo, phi(n)), hi = std::max(hi, phi(n));
        }
        const float moved = std::clamp(phi(i) + gx(i) * grid.rpx(k, i), lo, hi);
        EXPECT_NEAR(phik(k, i), moved, 1e-5f) << c.name << ": cell " << i << " face " << k;
        if (c.gx_scale > 1.0f) {
          EXPECT_GE(phik(k, i), lo - 1e-6f) << c.name;
          EXPECT_LE(phik(k, i), hi + 1e-6f) << c.name;
        }
      }
    EXPECT_EQ(walls, 16) << c.name;
    EXPECT_EQ(clipped, 16) << c.name;
  }
}

TEST_F(FaceInterp, WetDryRulesOfTheMethods) {
  cart({10, 10, 10}, {10});
  const Array1<float> phi = field([](float x, float) { return x; });  // 5, 15, 25
  Array1<int> wet = all_wet();
  wet(3) = 0;
  const int ghost_east = grid.cell2cell(2, 3);
  wet(ghost_east) = 0;
  struct Case {
    int method;
    float face12, face23, boundary_east;
  };
  // Faces: 1|2 both wet, 2|3 wet/dry, 3|ghost both dry.
  const float g = phi(ghost_east);
  const Case cases[] = {{0, 10.0f, 20.0f, 0.5f * (25.0f + g)},
                        {1, 10.0f, 15.0f, 0.5f * (25.0f + g)},
                        {2, 10.0f, 20.0f, 25.0f},
                        {3, 10.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    Array2<float> phik = face_zeros();
    INTERP_SCAL_CELL2FACE(phi, c.method, phik, wet, false);
    EXPECT_FLOAT_EQ(phik(2, 1), c.face12) << c.method;
    EXPECT_FLOAT_EQ(phik(4, 2), c.face12) << c.method;
    EXPECT_FLOAT_EQ(phik(2, 2), c.face23) << c.method;
    EXPECT_FLOAT_EQ(phik(4, 3), c.face23) << c.method;
    EXPECT_FLOAT_EQ(phik(2, 3), c.boundary_east) << c.method;
    expect_both_sides_agree(phik);
  }
}

TEST_F(FaceInterp, ExtrapolatedValuesAreClampedBetweenWetCells) {
  cart({10, 10, 10}, {10});
  const Array1<float> phi = field([](float x, float) { return x; });
  Array1<float> gx(grid_sizes.NCELLS_D, 3.0f), gy = zeros();
  gx(1) = 4.0f;   // extrapolates 1 to 25 and 2 to 35 at their face:
  gx(2) = -4.0f;  // beyond both cells' values
  Array1<int> wet = all_wet();
  wet(3) = 0;
  Array2<float> phik = face_zeros();
  INTERP_SCAL_CELL2FACE(phi, -1, phik, wet, false, &gx, &gy);
  EXPECT_FLOAT_EQ(phik(2, 1), 15.0f);              // clamped to [5, 15]
  EXPECT_FLOAT_EQ(phik(2, 2), 15.0f - 4.0f * 5.0f);  // only cell 2 wet
}

TEST_F(FaceInterp, ResultDoesNotDependOnThreadCount) {
  load(Kind::Tel, data_file("grid_two_level.tel"));
  const Array1<float> phi = field([](float x, float y) { return std::sin(0.1f * x) * y; });
  Array1<float> gx = field([](float x, float y) { return 0.1f * std::cos(0.1f * x) * y; });
  Array1<float> gy = field([](float x, float) { return std::sin(0.1f * x); });
  Array2<float> a = face_zeros(), b = face_zeros();
  omp_set_num_threads(1);
  INTERP_SCAL_CELL2FACE(phi, 1, a, all_wet(), true, &gx, &gy);
  omp_set_num_threads(8);
  INTERP_SCAL_CELL2FACE(phi, 1, b, all_wet(), true, &gx, &gy);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k) EXPECT_EQ(a(k, i), b(k, i));
}

}  // namespace
}  // namespace vrx::test
