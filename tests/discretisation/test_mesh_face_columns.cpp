// Mesh passes set against their plain rules, bit for bit, on a mesh of
// triangles alone and on a mesh of triangles and quadrilaterals, with walls
// all round, dry cells and patches, at one thread and several:
// - the Green-Gauss gradients (with and without the reconstruction) from
//   stencils stored at the length of a cell and its faces are those of the
//   same stencils stored at the length of the extended neighbours, also
//   after a refresh for new wet flags;
// - the skewness corrections of the polygons, each face's correction made by
//   its owner and stored on both sides, fill every slot of the work array
//   (none left from an earlier call) and are summed per wet cell.
#include <omp.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "discr_test_util.h"
#include "discretisation/defcor.h"

namespace vrx::test {
namespace {

struct ColumnMesh {
  const char* name;
  bool triangles_only;
};

class MeshFaceColumns : public DiscrTest, public ::testing::WithParamInterface<ColumnMesh> {
 public:
  void SetUp() override {
    DiscrTest::SetUp();
    load(Kind::Mesh, GetParam().triangles_only ? mesh_text(24, 22, 10.0f, 0.25f, true)
                                              : mesh_text(30, 28, 10.0f, 0.25f));
    ASSERT_GE(grid_sizes.NCELLS_POLY, grid_sizes.NCELLS);
    ASSERT_GE(grid_sizes.NCELLS, kParallelMinHeavyCells);
  }
  void TearDown() override { omp_set_num_threads(1); }
  Array1<float> wavy(float a, float b) const {
    return field([a, b](float x, float y) { return std::sin(a * x + 0.3f) * std::cos(b * y) + 0.01f * x; });
  }
  // Face values of both signs, some exact zeros (a face whose correction is
  // +0 gives its other side -0).
  Array2<float> face_field(float a) const {
    Array2<float> f = face_zeros();
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
      for (int k = 1; k <= grid_sizes.NMAXFACES; ++k)
        f(k, i) = (i + k) % 17 == 0 ? 0.0f : 0.2f + std::sin(a * i + 0.7f * k);
    return f;
  }
  // Wet patterns: all wet; a dry band across the middle; every fifth cell
  // dry (a dry owner beside wet cells and a wet owner beside dry ones).
  Array1<int> wet_pattern(int kind) const {
    Array1<int> w = all_wet();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      if (kind == 1 && grid.y(i) > 80.0f && grid.y(i) < 130.0f) w(i) = 0;
      if (kind == 2 && i % 5 == 0) w(i) = 0;
    }
    return w;
  }
};

TEST_P(MeshFaceColumns, SkewCorrectionsMatchTheOwnersTwoPassRule) {
  const Array2<float> flux = face_field(0.37f), acoef = face_field(0.11f);
  Array1<float> ux = wavy(0.05f, 0.03f), uy = wavy(0.02f, 0.07f);
  const Array1<float> vx = wavy(0.09f, 0.04f), vy = wavy(0.03f, 0.06f);
  // A zero gradient in one cell: its faces' corrections may be signed zeros.
  ux(7) = 0.0f;
  uy(7) = 0.0f;
  const Array1<float> su0 = wavy(0.01f, 0.02f), sv0 = wavy(0.03f, 0.01f);
  const float stale = std::numeric_limits<float>::quiet_NaN();
  for (int kind : {0, 1, 2}) {
    const Array1<int> wet = wet_pattern(kind);
    Array1<float> eu = su0, ev = sv0;
    const Array2<float> ew1 = plain_para(wet, flux, acoef, ux, uy, eu);
    const Array2<float> ew2 = plain_para(wet, flux, acoef, vx, vy, ev);
    for (int t : {1, 3, 4}) {
      SCOPED_TRACE(testing::Message() << "wet pattern " << kind << ", threads " << t);
      omp_set_num_threads(t);
      DER_WORK_INIT();
      der_lib.work1.assign(grid_sizes.NMAXFACES, grid_sizes.NCELLS_D, stale);
      der_lib.work2.assign(grid_sizes.NMAXFACES, grid_sizes.NCELLS_D, stale);
      const DEFCOR_FLOW fl{wet, flux, acoef};
      Array1<float> su = su0, sv = sv0, s1 = sv0;
      DEFCORPARAGRADVEC(fl, ux, uy, vx, vy, su, sv);
      for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
        // Bit patterns: the sums keep the sign of a zero.
        ASSERT_EQ(std::signbit(su(i)), std::signbit(eu(i))) << i;
        ASSERT_EQ(su(i), eu(i)) << i;
        ASSERT_EQ(sv(i), ev(i)) << i;
      }
      for (int i = 1; i <= grid_sizes.NCELLS; ++i)
        for (int k = 1; k <= grid.ncface(i); ++k) {
          ASSERT_EQ(std::signbit(der_lib.work1(k, i)), std::signbit(ew1(k, i))) << k << " " << i;
          ASSERT_EQ(der_lib.work1(k, i), ew1(k, i)) << k << " " << i;
          ASSERT_EQ(der_lib.work2(k, i), ew2(k, i)) << k << " " << i;
        }
      // The single field takes the same rule.
      DEFCORPARAGRAD(fl, vx, vy, s1);
      for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) ASSERT_EQ(s1(i), ev(i)) << i;
    }
  }
}

// An operator of the same method built for the wet flags DER_OP_FLOW was
// last built with, its stencils stored at the extended neighbours' length.
DER_OP_TYPE wide_operator() {
  DER_OP_TYPE op;
  op.iwetdry = DER_OP_FLOW.iwetdry;
  op.imethod = DER_OP_FLOW.imethod;
  op.ncells = DER_OP_FLOW.ncells;
  op.nsten = grid_sizes.NMAXFACES + grid_sizes.NMAXEXT + 1;
  DER_OP_INIT(op);
  Array1<int> all(grid_sizes.NCELLS_D, 0);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) all(i) = i;
  DER_COEF_CBGG(op, grid_sizes.NCELLS_D, grid_sizes.NCELLS, all);
  if (op.imethod == DER_CBGGCR) DER_COEF_RECON(op, grid_sizes.NCELLS_D, grid_sizes.NCELLS, all);
  return op;
}

TEST_P(MeshFaceColumns, GreenGaussGradientsDoNotDependOnTheStencilStorage) {
  const Array1<float> u = wavy(0.05f, 0.03f), v = wavy(0.02f, 0.07f), w = wavy(0.04f, 0.05f);
  const Array1<float> gx0 = wavy(0.11f, 0.01f), gy0 = wavy(0.04f, 0.09f);
  for (int method : {DER_CBGG, DER_CBGGCR}) {
    der_settings.method = method;
    DER_SETUP(wet_pattern(1), true);
    ASSERT_EQ(DER_OP_FLOW.imethod, method);
    ASSERT_LT(DER_OP_FLOW.nsten, grid_sizes.NMAXFACES + grid_sizes.NMAXEXT + 1);
    for (int refresh : {0, 1}) {
      // The refresh dries every fifth cell and wets the band again.
      if (refresh == 1) {
        ASSERT_GT(DER_REFRESH(wet_pattern(2)), 0);
      }
      const DER_OP_TYPE wide = wide_operator();
      for (int t : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "method " << method << ", refresh " << refresh << ", threads " << t);
        omp_set_num_threads(t);
        Array1<float> a[6] = {gx0, gy0, gy0, gx0, gx0, gx0};
        Array1<float> b[6] = {gx0, gy0, gy0, gx0, gx0, gx0};
        DER_GRADVEC_SCAL_EVAL(DER_OP_FLOW, 0, u, v, w, a[0], a[1], a[2], a[3], a[4], a[5]);
        DER_GRADVEC_SCAL_EVAL(wide, 0, u, v, w, b[0], b[1], b[2], b[3], b[4], b[5]);
        Array1<float> sa[2] = {gx0, gy0}, sb[2] = {gx0, gy0};
        DER_GRAD_EVAL(DER_OP_FLOW, 0, w, sa[0], sa[1]);
        DER_GRAD_EVAL(wide, 0, w, sb[0], sb[1]);
        Array1<float> va[4] = {gy0, gx0, gx0, gy0}, vb[4] = {gy0, gx0, gx0, gy0};
        DER_GRADVEC_EVAL(DER_OP_FLOW, 0, v, u, va[0], va[1], va[2], va[3]);
        DER_GRADVEC_EVAL(wide, 0, v, u, vb[0], vb[1], vb[2], vb[3]);
        for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
          for (int q = 0; q < 6; ++q) ASSERT_EQ(a[q](i), b[q](i)) << q << " " << i;
          for (int q = 0; q < 2; ++q) ASSERT_EQ(sa[q](i), sb[q](i)) << q << " " << i;
          for (int q = 0; q < 4; ++q) ASSERT_EQ(va[q](i), vb[q](i)) << q << " " << i;
        }
      }
    }
  }
  der_settings.method = DER_CBGGCR;
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshFaceColumns,
                         ::testing::Values(ColumnMesh{"triangles", true}, ColumnMesh{"mixed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrx::test
