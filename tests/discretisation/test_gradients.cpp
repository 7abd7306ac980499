// Gradient operators: exactness for linear fields on every grid kind and
// method, wet/dry stencils and their refresh, the least-squares fallback.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/cards.h"
#include "discretisation/discr_test_util.h"

namespace vrx::test {
namespace {

using Gradients = DiscrTest;

float lin(float x, float y) { return 3.0f * x - 2.0f * y + 5.0f; }

struct GradCase {
  const char* name;
  Kind kind;
  std::string text;
  int method;
  int power;
  int calls;  // repeated evaluations (method 2 iterates its reconstruction)
  int layers;  // cells this many face steps or more from the boundary are checked
};

// A band of cells 50 m wide across the grid at 55 % of its length falls dry
// and the gradient operator is refreshed: the stencils around the band
// shrink, the band's own empty.
void dry_band_refreshed() {
  Array1<int> wet(grid_sizes.NCELLS_D, 1);
  const float xa = grid.x(1) + 0.55f * (grid.x(grid_sizes.NCELLS) - grid.x(1));
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    if (std::fabs(grid.x(i) - xa) < 25.0f) wet(i) = 0;
  ASSERT_GT(DER_REFRESH(wet), 0);
}

std::vector<GradCase> grad_cases() {
  const std::string uni = cart_text({10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10});
  const std::string str = cart_text({5, 8, 12, 7, 10, 6}, {4, 9, 6, 11, 5});
  const std::string tel = data_file("grid_two_level.tel");
  const std::string tel2 = data_file("grid_two_level_fine_first.tel");
  const std::string mesh = mesh_text(6, 5, 10.0f, 0.15f);
  const std::string big = mesh_text(12, 12, 10.0f, 0.15f);
  const std::string triq = data_file("grid_tri_quad.2dm");
  std::vector<GradCase> v;
  for (const std::string* c : {&uni, &str}) {
    v.push_back({"cart CBGG", Kind::Cart, *c, 1, 1, 1, 0});
    for (int p = 0; p <= 2; ++p) v.push_back({"cart CBWLSFS", Kind::Cart, *c, 6, p, 1, 0});
    v.push_back({"cart CBFD", Kind::Cart, *c, 8, 1, 1, 0});
  }
  for (const std::string* c : {&tel, &tel2}) {
    v.push_back({"tel CBGGCR", Kind::Tel, *c, 2, 1, 10, 1});
    v.push_back({"tel CBWLSFS", Kind::Tel, *c, 6, 1, 1, 1});
  }
  for (const std::string* c : {&mesh, &triq}) v.push_back({"mesh CBWLSFS", Kind::Mesh, *c, 6, 1, 1, 1});
  // The reconstruction leaves boundary faces out, so a boundary cell of a
  // mesh keeps the error of its mirrored ghost; the fixed point is exact
  // from three cells in.
  v.push_back({"mesh CBGGCR", Kind::Mesh, big, 2, 1, 30, 3});
  return v;
}

TEST_F(Gradients, LinearFieldsAreExactAndConstantsHaveNoGradient) {
  for (const GradCase& c : grad_cases()) {
    SCOPED_TRACE(std::string(c.name) + " power " + std::to_string(c.power));
    SetUp();
    load(c.kind, c.text);
    der_settings.method = c.method;
    der_settings.idw_power = c.power;
    DER_SETUP(all_wet(), true);
    ASSERT_EQ(DER_OP_FLOW.imethod, c.method);
    const Array1<float> phi = field(lin);
    Array1<float> gx = zeros(), gy = zeros();
    for (int n = 0; n < c.calls; ++n) DER_GRAD_EVAL(DER_OP_FLOW, 0, phi, gx, gy);
    // Face steps from the boundary.
    std::vector<int> layer(grid_sizes.NCELLS + 1, 99);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      if (!interior(i)) layer[i] = 0;
    for (int L = 1; L < c.layers; ++L)
      for (int i = 1; i <= grid_sizes.NCELLS; ++i)
        for (int k = 1; k <= grid.ncface(i) && layer[i] == 99; ++k) {
          const int n = grid.cell2cell(k, i);
          if (n <= grid_sizes.NCELLS && layer[n] == L - 1) layer[i] = L;
        }
    int interior_cells = 0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      if (layer[i] < c.layers) continue;
      ++interior_cells;
      EXPECT_NEAR(gx(i), 3.0f, 3.6e-4f) << "cell " << i;
      EXPECT_NEAR(gy(i), -2.0f, 3.6e-4f) << "cell " << i;
      if (c.method != 2) {
        EXPECT_NEAR(DER_DX_CELL(DER_OP_FLOW, i, phi), gx(i), 1e-5f);
        EXPECT_NEAR(DER_DY_CELL(DER_OP_FLOW, i, phi), gy(i), 1e-5f);
      }
    }
    EXPECT_GT(interior_cells, 0);
    const Array1<float> cst(grid_sizes.NCELLS_D, 7.5f);
    gx = zeros();
    gy = zeros();
    for (int n = 0; n < c.calls; ++n) DER_GRAD_EVAL(DER_OP_BED, 0, cst, gx, gy);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      EXPECT_LE(std::hypot(gx(i), gy(i)), 1e-5f) << "cell " << i;
    // Ghost entries are left as they were.
    for (int i = grid_sizes.NCELLS + 1; i <= grid_sizes.NCELLS_D; ++i) EXPECT_EQ(gx(i), 0.0f);
  }
}

TEST_F(Gradients, CurvatureOfTheCoordinatesIsOne) {
  cart({10, 10, 10, 10, 10}, {10, 10, 10, 10});
  der_settings.method = 1;
  DER_SETUP(all_wet(), false);
  const Array1<float> fx = field([](float x, float) { return x; });
  const Array1<float> fy = field([](float, float y) { return y; });
  Array1<float> fxx(grid_sizes.NCELLS_D, -1.0f), fyy(grid_sizes.NCELLS_D, -1.0f);
  CURVXY(DER_OP_FLOW, fx, fy, fxx, fyy);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    EXPECT_FLOAT_EQ(fxx(i), 1.0f);
    EXPECT_FLOAT_EQ(fyy(i), 1.0f);
    float a = 0, b = 0;
    DER_GRADPAIR_EVAL(DER_OP_FLOW, i, fx, fy, a, b);
    EXPECT_EQ(a, fxx(i));
    EXPECT_EQ(b, fyy(i));
  }
  EXPECT_EQ(fxx(grid_sizes.NCELLS + 1), -1.0f);
}

TEST_F(Gradients, MethodTwoFallsBackWhereCentresLineUp) {
  cart({10, 10}, {10, 10});
  DER_SETUP(all_wet(), true);
  EXPECT_EQ(der_settings.method, 1);
  SetUp();
  load(Kind::Tel, data_file("grid_two_level.tel"));
  DER_SETUP(all_wet(), false);
  EXPECT_EQ(DER_OP_BED.imethod, 1);
  SetUp();
  load(Kind::Tel, data_file("grid_two_level.tel"));
  DER_SETUP(all_wet(), true);
  EXPECT_EQ(DER_OP_BED.imethod, 2);
}

// Cell id of column i, row j (from 1) of an all-active Cartesian grid.
int cid(int i, int j, int nx) { return i + nx * (j - 1); }

TEST_F(Gradients, DryColumnClosesTheFacesAndRefreshRestoresTheFullBuild) {
  cart(std::vector<float>(10, 10.0f), std::vector<float>(10, 10.0f));
  der_settings.method = 1;
  DER_SETUP(all_wet(), false);
  const DER_OP_TYPE full = DER_OP_FLOW;
  Array1<int> wet = all_wet();
  for (int j = 1; j <= 10; ++j) wet(cid(5, j, 10)) = 0;
  EXPECT_EQ(DER_REFRESH(wet), 10 * 3);  // the column and both neighbours
  const int c = cid(4, 6, 10), w = cid(3, 6, 10);
  ASSERT_EQ(DER_OP_FLOW.ncx(c), 2);
  EXPECT_EQ(DER_OP_FLOW.icx(1, c), c);
  EXPECT_FLOAT_EQ(DER_OP_FLOW.wcx(1, c), 1.0f / 20.0f);
  EXPECT_EQ(DER_OP_FLOW.icx(2, c), w);
  EXPECT_FLOAT_EQ(DER_OP_FLOW.wcx(2, c), -1.0f / 20.0f);
  EXPECT_EQ(DER_OP_FLOW.ncx(cid(5, 6, 10)), 0);  // a dry cell has no gradient
  EXPECT_EQ(DER_OP_BED.ncx(cid(5, 6, 10)), 2);   // the bed ignores wetness
  EXPECT_EQ(DER_REFRESH(wet), 0);                // nothing changed since
  EXPECT_GT(DER_REFRESH(all_wet()), 0);
  auto same = [](const DER_OP_TYPE& a, const DER_OP_TYPE& b) {
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      ASSERT_EQ(a.ncx(i), b.ncx(i)) << i;
      ASSERT_EQ(a.ncy(i), b.ncy(i)) << i;
      for (int j = 1; j <= a.ncx(i); ++j) {
        ASSERT_EQ(a.icx(j, i), b.icx(j, i));
        ASSERT_EQ(a.wcx(j, i), b.wcx(j, i));
      }
      for (int j = 1; j <= a.ncy(i); ++j) {
        ASSERT_EQ(a.icy(j, i), b.icy(j, i));
        ASSERT_EQ(a.wcy(j, i), b.wcy(j, i));
      }
    }
  };
  same(DER_OP_FLOW, full);
  // Built all dry (a basin that fills by ponding), then refreshed wet.
  DER_SETUP(Array1<int>(grid_sizes.NCELLS_D, 0), false);
  EXPECT_EQ(DER_OP_FLOW.ncx(c), 0);
  DER_REFRESH(all_wet());
  same(DER_OP_FLOW, full);
}

TEST_F(Gradients, LeastSquaresWithOneNeighbourFallsBackToGreenGauss) {
  cart({10, 10, 10}, {10, 10, 10});
  der_settings.method = 6;
  Array1<int> wet(grid_sizes.NCELLS_D, 0);
  wet(5) = 1;  // the centre cell and its east neighbour only
  wet(6) = 1;
  DER_SETUP(wet, false);
  const std::string diag = read_file(diag_file_data.diag_file);
  EXPECT_NE(diag.find("WARNING: Problem in Cell-based weighted least-squares method\n"
                      "  Ill conditioned matrix\n  Cell: 5\n  Calculating using CBGG"),
            std::string::npos)
      << diag;
  // Green-Gauss: the closed west face takes the cell's own value.
  ASSERT_EQ(DER_OP_FLOW.ncx(5), 2);
  EXPECT_FLOAT_EQ(DER_OP_FLOW.wcx(1, 5), -1.0f / 20.0f);
  EXPECT_EQ(DER_OP_FLOW.icx(2, 5), 6);
  EXPECT_FLOAT_EQ(DER_OP_FLOW.wcx(2, 5), 1.0f / 20.0f);
}

TEST_F(Gradients, FiniteDifferencesGoOneSidedAtDryNeighbours) {
  cart({10, 10, 10}, {10, 10, 10});
  der_settings.method = 8;
  Array1<int> wet = all_wet();
  wet(6) = 0;  // east of the centre cell
  DER_SETUP(wet, false);
  ASSERT_EQ(DER_OP_FLOW.ncx(5), 2);
  EXPECT_EQ(DER_OP_FLOW.icx(1, 5), 5);
  EXPECT_FLOAT_EQ(DER_OP_FLOW.wcx(1, 5), 0.1f);
  EXPECT_EQ(DER_OP_FLOW.icx(2, 5), 4);
  EXPECT_FLOAT_EQ(DER_OP_FLOW.wcx(2, 5), -0.1f);
  EXPECT_EQ(DER_OP_BED.ncx(5), 2);  // central, east and west
  EXPECT_EQ(DER_OP_BED.icx(1, 5), 6);
}

TEST_F(Gradients, FiniteDifferencesRefuseTelescopingGrids) {
  load(Kind::Tel, data_file("grid_two_level.tel"));
  der_settings.method = 8;
  EXPECT_FATAL(DER_SETUP(all_wet(), true),
               "ERROR: Cannot use CBFD scheme for Telescoping or Unstructured Grids");
}

TEST_F(Gradients, ReconstructedGradientsDoNotDependOnThreadCount) {
  load(Kind::Mesh, mesh_text(6, 6, 10.0f, 0.2f));
  der_settings.SLOPE_LIMITER = 6;
  DER_SETUP(all_wet(), true);
  const Array1<float> u = field([](float x, float y) { return std::sin(0.2f * x) + 0.01f * y * y; });
  const Array1<float> v = field([](float x, float y) { return std::cos(0.1f * y) * x; });
  Array1<float> r[2][4];
  for (int t = 0; t < 2; ++t) {
    omp_set_num_threads(t == 0 ? 1 : 8);
    for (auto& a : r[t]) a = zeros();
    for (int n = 0; n < 3; ++n)
      DER_GRADVEC_EVAL(DER_OP_FLOW, 6, u, v, r[t][0], r[t][1], r[t][2], r[t][3]);
  }
  for (int q = 0; q < 4; ++q)
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) ASSERT_EQ(r[0][q](i), r[1][q](i));
}

// On a mesh the evaluators (four cells at a time) give each cell its plain
// stencil sums bit for bit: the Green-Gauss sums of the field in stencil
// order, x and y from one list or from two, and the reconstruction from the
// gradient the arrays held; on irregular triangles and on triangles and
// quadrilaterals whose cell counts leave cells past the last block of four,
// after a band falls dry and the operator is refreshed (stencils shortened,
// empty, and with x and y lists apart), with one field, a pair and three
// fields, on 1 and 4 threads.
TEST_F(Gradients, MeshEvaluationsArePlainStencilSums) {
  struct GridCase {
    const char* name;
    std::string text;
    bool dry_band;
  } grids[] = {{"triangles", mesh_text(31, 17, 10.0f, 0.2f, true), false},
               {"triangles and quadrilaterals", mesh_text(9, 7, 10.0f, 0.2f), false},
               {"triangles, a dry band refreshed", mesh_text(31, 17, 10.0f, 0.2f, true), true}};
  for (const GridCase& gc : grids) {
    SetUp();
    load(Kind::Mesh, gc.text);
    ASSERT_NE(grid_sizes.NCELLS % 4, 0) << gc.name;
    DER_SETUP(all_wet(), true);
    if (gc.dry_band) {
      ASSERT_NO_FATAL_FAILURE(dry_band_refreshed()) << gc.name;
    }
    const DER_OP_TYPE& op = DER_OP_FLOW;
    const int nc = grid_sizes.NCELLS;
    const Array1<float> f[3] = {field([](float x, float y) { return std::sin(0.05f * x) * (1.0f + 0.02f * y); }),
                                field([](float x, float y) { return 0.3f * x * y - 4.0f; }),
                                field([](float x, float y) { return std::cos(0.07f * y) - 0.01f * x; })};
    // The gradients the arrays hold before the evaluation.
    const Array1<float> old_x = field([](float x, float y) { return 0.01f * x - 0.02f * y; });
    const Array1<float> old_y = field([](float x, float y) { return std::sin(0.03f * x * y); });
    auto want = [&](const Array1<float>& phi, Array1<float>& wx, Array1<float>& wy) {
      wx = old_x;
      wy = old_y;
      for (int i = 1; i <= nc; ++i) {
        float sx = 0.0f, sy = 0.0f, rx = 0.0f, ry = 0.0f;
        if (op.xy_shared(i)) {
          for (int j = 1; j <= op.ncx(i); ++j) {
            sy += op.wcy(j, i) * phi(op.icx(j, i));
            sx += op.wcx(j, i) * phi(op.icx(j, i));
          }
        } else {
          for (int j = 1; j <= op.ncy(i); ++j) sy += op.wcy(j, i) * phi(op.icy(j, i));
          for (int j = 1; j <= op.ncx(i); ++j) sx += op.wcx(j, i) * phi(op.icx(j, i));
        }
        for (int j = 1; j <= op.nry(i); ++j) {
          const int n = op.iry(j, i);
          ry += op.wryx(j, i) * old_x(n);
          ry += op.wryy(j, i) * old_y(n);
          rx += op.wrxx(j, i) * old_x(n);
          rx += op.wrxy(j, i) * old_y(n);
        }
        wx(i) = sx + rx;
        wy(i) = sy + ry;
      }
    };
    Array1<float> ex[3], ey[3];
    for (int q = 0; q < 3; ++q) want(f[q], ex[q], ey[q]);
    int apart = 0;
    for (int i = 1; i <= nc; ++i) apart += op.xy_shared(i) == 0 && op.ncx(i) > 0;
    if (gc.dry_band) {
      EXPECT_GT(apart, 0);
    }
    auto same = [&](const Array1<float>& got, const Array1<float>& exp, const char* what) {
      for (int i = 1; i <= nc; ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got(i)), std::bit_cast<std::uint32_t>(exp(i))) << what << " " << i;
    };
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::string(gc.name) + ", threads " + std::to_string(threads));
      omp_set_num_threads(threads);
      Array1<float> g[6];
      for (int q = 0; q < 3; ++q) {
        g[2 * q] = old_x;
        g[2 * q + 1] = old_y;
      }
      DER_GRAD_EVAL(DER_OP_FLOW, 0, f[0], g[0], g[1]);
      same(g[0], ex[0], "one field, x");
      same(g[1], ey[0], "one field, y");
      for (int q = 0; q < 2; ++q) {
        g[2 * q] = old_x;
        g[2 * q + 1] = old_y;
      }
      DER_GRADVEC_EVAL(DER_OP_FLOW, 0, f[0], f[1], g[0], g[1], g[2], g[3]);
      for (int q = 0; q < 2; ++q) {
        same(g[2 * q], ex[q], "pair, x");
        same(g[2 * q + 1], ey[q], "pair, y");
      }
      for (int q = 0; q < 3; ++q) {
        g[2 * q] = old_x;
        g[2 * q + 1] = old_y;
      }
      DER_GRADVEC_SCAL_EVAL(DER_OP_FLOW, 0, f[0], f[1], f[2], g[0], g[1], g[2], g[3], g[4], g[5]);
      for (int q = 0; q < 3; ++q) {
        same(g[2 * q], ex[q], "three fields, x");
        same(g[2 * q + 1], ey[q], "three fields, y");
      }
    }
  }
  omp_set_num_threads(1);
}

// The pair and a third field evaluated in one pass give bitwise the
// gradients of the pair and the scalar evaluated apart, through repeated
// reconstruction passes (each field corrects with its own previous
// gradient) and with and without a limiter, on 1 and 8 threads.
TEST_F(Gradients, PairAndScalarInOnePassEqualTheSeparateEvaluations) {
  load(Kind::Mesh, mesh_text(6, 6, 10.0f, 0.2f));
  const Array1<float> u = field([](float x, float y) { return std::sin(0.2f * x) + 0.01f * y * y; });
  const Array1<float> v = field([](float x, float y) { return std::cos(0.1f * y) * x; });
  const Array1<float> w = field([](float x, float y) { return 0.3f * x - 0.02f * x * y; });
  for (int lim : {0, 2, 6, 8})
    for (int threads : {1, 8}) {
      SCOPED_TRACE("limiter " + std::to_string(lim) + ", threads " + std::to_string(threads));
      omp_set_num_threads(threads);
      der_settings.SLOPE_LIMITER = lim;
      DER_SETUP(all_wet(), true);
      Array1<float> apart[6], fused[6];
      for (auto& a : apart) a = zeros();
      for (auto& a : fused) a = zeros();
      for (int n = 0; n < 3; ++n) {
        DER_GRADVEC_EVAL(DER_OP_FLOW, lim, u, v, apart[0], apart[1], apart[2], apart[3]);
        DER_GRAD_EVAL(DER_OP_FLOW, lim, w, apart[4], apart[5]);
        DER_GRADVEC_SCAL_EVAL(DER_OP_FLOW, lim, u, v, w, fused[0], fused[1], fused[2], fused[3],
                              fused[4], fused[5]);
      }
      for (int q = 0; q < 6; ++q)
        for (int i = 1; i <= grid_sizes.NCELLS; ++i) ASSERT_EQ(fused[q](i), apart[q](i)) << q;
    }
}

// The gradient of a new field (each outer iteration's pressure correction)
// is that of plain evaluations repeated from a zero estimate until a pass
// moves it by no more than a hundredth of its largest component (at most
// ten passes), then limited: bit for bit, where the field is zero over a
// patch as over dry land (cells there take no further pass), where it is
// zero everywhere, from arrays that held another field's gradient, with and
// without a limiter, on irregular triangles, on triangles and
// quadrilaterals and on a telescoping grid, on 1 and 4 threads.
TEST_F(Gradients, FreshFieldSettlesAsRepeatedPassesFromZero) {
  struct GridCase {
    const char* name;
    Kind kind;
    std::string text;
    bool dry_band;  // a band of cells then falls dry and the operator is refreshed
  } grids[] = {{"triangles", Kind::Mesh, mesh_text(24, 24, 10.0f, 0.2f, true), false},
               {"triangles and quadrilaterals", Kind::Mesh, mesh_text(28, 28, 10.0f, 0.2f), false},
               {"triangles, a dry band refreshed", Kind::Mesh, mesh_text(24, 24, 10.0f, 0.2f, true), true},
               {"telescoping", Kind::Tel, data_file("grid_two_level.tel"), false}};
  for (const GridCase& gc : grids) {
    SetUp();
    load(gc.kind, gc.text);
    DER_SETUP(all_wet(), true);
    if (gc.dry_band) {
      ASSERT_NO_FATAL_FAILURE(dry_band_refreshed()) << gc.name;
    }
    ASSERT_GT(DER_OP_FLOW.recon_cells, 0) << gc.name;
    const float x0 = grid.x(1) + 0.4f * (grid.x(grid_sizes.NCELLS) - grid.x(1));
    const Array1<float> patch =
        field([&](float x, float y) { return x < x0 ? 0.0f : std::sin(0.05f * x) * (1.0f + 0.02f * y); });
    const Array1<float> flat = zeros();
    const Array1<float> other = field([](float x, float y) { return 0.3f * x * y - 4.0f; });
    for (const Array1<float>* phi : {&patch, &flat})
      for (const int lim : {0, 6})
        for (const int threads : {1, 4}) {
          SCOPED_TRACE(std::string(gc.name) + (phi == &flat ? ", zero field" : ", zero patch") + ", limiter " +
                       std::to_string(lim) + ", threads " + std::to_string(threads));
          omp_set_num_threads(threads);
          Array1<float> want_x = zeros(), want_y = zeros();
          int passes = 0;
          for (int pass = 1; pass <= 10; ++pass) {
            const Array1<float> before_x = want_x, before_y = want_y;
            DER_GRAD_EVAL(DER_OP_FLOW, 0, *phi, want_x, want_y);
            ++passes;
            float change = 0.0f, size = 0.0f;
            for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
              change = std::max({change, std::fabs(want_x(i) - before_x(i)), std::fabs(want_y(i) - before_y(i))});
              size = std::max({size, std::fabs(want_x(i)), std::fabs(want_y(i))});
            }
            if (change <= 1.0e-2f * size) break;
          }
          if (phi == &patch) {
            EXPECT_GE(passes, 3);
          }
          DER_GRAD_LIMIT(*phi, lim, want_x, want_y);
          Array1<float> got_x = zeros(), got_y = zeros();
          for (int n = 0; n < 2; ++n) DER_GRAD_EVAL(DER_OP_FLOW, 0, other, got_x, got_y);
          DER_GRAD_EVAL_FRESH(DER_OP_FLOW, lim, *phi, got_x, got_y);
          for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got_x(i)), std::bit_cast<std::uint32_t>(want_x(i))) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got_y(i)), std::bit_cast<std::uint32_t>(want_y(i))) << i;
          }
        }
  }
  omp_set_num_threads(1);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// Routines the module offers beside the evaluators.
TEST_F(Gradients, OfferedSingleCellAndReconstructionForms) {
  // Face-normal derivative: plain difference across a Cartesian face,
  // corrected by the offsets on a telescoping one.
  cart({10, 10, 10}, {10, 10});
  DER_SETUP(all_wet(), false);
  const Array1<float> phi = field([](float x, float y) { return x * x + y; });
  Array1<float> gx(grid_sizes.NCELLS_D, 7.0f), gy(grid_sizes.NCELLS_D, 7.0f);
  EXPECT_FLOAT_EQ(DER_DN_FACE(2, 2, phi, gx, gy), (phi(3) - phi(2)) / 10.0f);
  // On a Cartesian grid the reconstruction-only form touches nothing.
  DER_GRAD_EVAL_RECON(DER_OP_FLOW, 1, phi, gx, gy);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) EXPECT_EQ(gx(i), 7.0f);
  float a = 0, b = 0;
  DER_GRAD_CELL(DER_OP_FLOW, 2, phi, a, b);
  EXPECT_FLOAT_EQ(a, (phi(3) - phi(1)) / 20.0f);

  SetUp();
  load(Kind::Tel, data_file("grid_two_level.tel"));
  der_settings.SLOPE_LIMITER = 1;
  DER_SETUP(all_wet(), true);
  const Array1<float> lin = field([](float x, float y) { return 3.0f * x - 2.0f * y; });
  // Across the face from coarse cell 2 to fine cell 4 the offsets move both
  // values to the face's normal line: a linear field's exact derivative.
  Array1<float> ex(grid_sizes.NCELLS_D, 3.0f), ey(grid_sizes.NCELLS_D, -2.0f);
  EXPECT_NEAR(DER_DN_FACE(2, 1, lin, ex, ey), -2.0f, 1e-5f);
  // The joint cells get the unlimited gradient, other cells keep theirs.
  const Array1<float> bump = field([](float x, float y) { return std::sin(0.2f * x) * y; });
  Array1<float> rx(grid_sizes.NCELLS_D, 9.0f), ry(grid_sizes.NCELLS_D, 9.0f);
  Array1<float> px(grid_sizes.NCELLS_D, 9.0f), py(grid_sizes.NCELLS_D, 9.0f);
  DER_GRAD_EVAL_RECON(DER_OP_FLOW, 1, bump, rx, ry);
  DER_GRAD_EVAL(DER_OP_FLOW, 0, bump, px, py);
  for (int m = 1; m <= grid_sizes.NCELLS_JOINT; ++m) {
    const int c = grid.CELL_JOINT_IDS(m);
    EXPECT_EQ(rx(c), px(c));
    EXPECT_EQ(ry(c), py(c));
  }
  for (int m = 1; m <= grid_sizes.NCELLS_SIMPLE; ++m) EXPECT_EQ(rx(grid.CELL_SIMPLE_IDS(m)), 9.0f);
}

}  // namespace
}  // namespace vrx::test
