// The one-pass forms of the mesh face work give, to the bit, what the plain
// rules give face by face: gradients from their stencils, the skewness
// corrections stored on both sides of each owned face and summed per cell,
// the skew-corrected face values, and the hat-velocity face fluxes. Each
// rule is written out below in its plainest form, on a jittered mesh of
// triangles and quadrilaterals large enough for the passes to run on a team,
// with dry patches, at one thread and at four.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <limits>

#include "discr_test_util.h"
#include "discretisation/defcor.h"
#include "discretisation/face_flux.h"

namespace vrx::test {
namespace {

class MeshFacePasses : public DiscrTest {
 public:
  void SetUp() override {
    DiscrTest::SetUp();
    load(Kind::Mesh, mesh_text(36, 32, 10.0f, 0.25f));
    ASSERT_GE(grid_sizes.NCELLS_POLY, grid_sizes.NCELLS);
    ASSERT_GE(grid_sizes.NCELLS, kParallelMinHeavyCells);
  }
  void TearDown() override { omp_set_num_threads(1); }
  // Two dry patches, one of them touching the boundary.
  Array1<int> patchy_wet(int shift) const {
    Array1<int> w = all_wet();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      const float x = grid.x(i), y = grid.y(i);
      if ((x > 40.0f + shift && x < 120.0f + shift && y > 60.0f && y < 150.0f) || (x < 30.0f && y > 250.0f))
        w(i) = 0;
    }
    return w;
  }
  Array1<float> wavy(float a, float b) const {
    return field([a, b](float x, float y) { return std::sin(a * x + 0.3f) * std::cos(b * y) + 0.01f * x; });
  }
  Array2<float> face_field(float a) const {
    Array2<float> f = face_zeros();
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
      for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) f(k, i) = 1.0f + 0.5f * std::sin(a * i + 0.7f * k);
    return f;
  }
};

constexpr int kThreads[] = {1, 4};

// Gradient of phi from the operator's stencils, x and y lists read apart,
// plus the method-2 reconstruction from the previous gradient (px, py).
void plain_gradient(const DER_OP_TYPE& op, const Array1<float>& phi, const Array1<float>& px,
                    const Array1<float>& py, Array1<float>& gx, Array1<float>& gy) {
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    float sx = 0.0f, sy = 0.0f;
    for (int j = 1; j <= op.ncy(i); ++j) sy += op.wcy(j, i) * phi(op.icy(j, i));
    for (int j = 1; j <= op.ncx(i); ++j) sx += op.wcx(j, i) * phi(op.icx(j, i));
    float rx = 0.0f, ry = 0.0f;
    const bool direct = !op.wryy.empty();  // meshes: the direct terms too
    for (int j = 1; j <= op.nry(i); ++j) {
      ry += op.wryx(j, i) * px(op.iry(j, i));
      if (direct) ry += op.wryy(j, i) * py(op.iry(j, i));
    }
    for (int j = 1; j <= op.nrx(i); ++j) {
      if (direct) rx += op.wrxx(j, i) * px(op.irx(j, i));
      rx += op.wrxy(j, i) * py(op.irx(j, i));
    }
    gx(i) = sx;
    gy(i) = sy;
    gx(i) += rx;
    gy(i) += ry;
  }
}

TEST_F(MeshFacePasses, GradientsAreTheirStencilSums) {
  const Array1<int> wet = patchy_wet(0);
  DER_SETUP(wet, true);
  const DER_OP_TYPE& op = DER_OP_FLOW;
  ASSERT_EQ(op.imethod, DER_CBGGCR);
  // Both kinds of cell: one list for x and y (skewed faces), and lists that
  // differ (a boundary face along an axis has no weight in one of them).
  int shared = 0, apart = 0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    if (op.ncx(i) > 0) (op.xy_shared(i) ? shared : apart)++;
  ASSERT_GT(shared, 0);
  ASSERT_GT(apart, 0);

  const Array1<float> u = wavy(0.05f, 0.03f), v = wavy(0.02f, 0.07f);
  const Array1<float> ux0 = wavy(0.11f, 0.01f), uy0 = wavy(0.04f, 0.09f);
  const Array1<float> vx0 = wavy(0.06f, 0.05f), vy0 = wavy(0.08f, 0.02f);
  Array1<float> eux = zeros(), euy = zeros(), evx = zeros(), evy = zeros();
  plain_gradient(op, u, ux0, uy0, eux, euy);
  plain_gradient(op, v, vx0, vy0, evx, evy);
  for (int t : kThreads) {
    SCOPED_TRACE(t);
    omp_set_num_threads(t);
    Array1<float> ux = ux0, uy = uy0, vx = vx0, vy = vy0;
    DER_GRADVEC_EVAL(op, 0, u, v, ux, uy, vx, vy);
    Array1<float> sx = ux0, sy = uy0;
    DER_GRAD_EVAL(op, 0, u, sx, sy);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      ASSERT_EQ(ux(i), eux(i)) << i;
      ASSERT_EQ(uy(i), euy(i)) << i;
      ASSERT_EQ(vx(i), evx(i)) << i;
      ASSERT_EQ(vy(i), evy(i)) << i;
      ASSERT_EQ(sx(i), eux(i)) << i;
      ASSERT_EQ(sy(i), euy(i)) << i;
    }
  }
}

using ReconCells = DiscrTest;

// Method 2 adds its correction only where a wet cell has offsets across its
// faces: on a telescoping grid whose joint cells are all dry no cell has a
// reconstruction stencil, and the flow gradient is the plain stencil sum
// whatever the previous estimate; with the joint cells wet they correct.
TEST_F(ReconCells, WithoutStencilsGradientsAreThePlainSums) {
  load(Kind::Tel, data_file("grid_two_level.tel"));
  ASSERT_GT(grid_sizes.NCELLS_JOINT, 0);
  const Array1<float> phi = field([](float x, float y) { return std::sin(0.05f * x) * (y - 12.0f); });
  const Array1<float> prev = field([](float x, float y) { return 0.3f * x - 0.2f * y; });
  for (bool joints_wet : {true, false}) {
    SCOPED_TRACE(joints_wet);
    Array1<int> wet = all_wet();
    for (int m = 1; m <= grid_sizes.NCELLS_JOINT && !joints_wet; ++m) wet(grid.CELL_JOINT_IDS(m)) = 0;
    DER_SETUP(wet, true);
    const DER_OP_TYPE& op = DER_OP_FLOW;
    ASSERT_EQ(op.imethod, DER_CBGGCR);
    EXPECT_EQ(op.recon_cells > 0, joints_wet);
    Array1<float> ex = zeros(), ey = zeros();
    plain_gradient(op, phi, prev, prev, ex, ey);
    Array1<float> gx = prev, gy = prev;
    DER_GRAD_EVAL(op, 0, phi, gx, gy);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      ASSERT_EQ(gx(i), ex(i)) << i;
      ASSERT_EQ(gy(i), ey(i)) << i;
    }
  }
}

TEST_F(MeshFacePasses, SkewCorrectionsAreTheOwnedFacesSummed) {
  const Array2<float> flux = face_field(0.37f), acoef = face_field(0.11f);
  const Array1<float> ux = wavy(0.05f, 0.03f), uy = wavy(0.02f, 0.07f);
  const Array1<float> vx = wavy(0.09f, 0.04f), vy = wavy(0.03f, 0.06f);
  const Array1<float> su0 = wavy(0.01f, 0.02f), sv0 = wavy(0.03f, 0.01f);
  // Two wet patterns one after the other: nothing of the first call lingers.
  for (int shift : {0, 70}) {
    const Array1<int> wet = patchy_wet(shift);
    Array1<float> eu = su0, ev = sv0;
    const Array2<float> ew = plain_para(wet, flux, acoef, ux, uy, eu);
    plain_para(wet, flux, acoef, vx, vy, ev);
    for (int t : kThreads) {
      SCOPED_TRACE(testing::Message() << "shift " << shift << ", threads " << t);
      omp_set_num_threads(t);
      const DEFCOR_FLOW fl{wet, flux, acoef};
      Array1<float> su = su0, sv = sv0, s1 = su0;
      DEFCORPARAGRADVEC(fl, ux, uy, vx, vy, su, sv);
      DEFCORPARAGRAD(fl, ux, uy, s1);
      for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
        ASSERT_EQ(su(i), eu(i)) << i;
        ASSERT_EQ(sv(i), ev(i)) << i;
        ASSERT_EQ(s1(i), eu(i)) << i;
      }
      // The face corrections stay in the work array, c and -c by side.
      for (int i = 1; i <= grid_sizes.NCELLS; ++i)
        for (int k = 1; k <= grid.ncface(i); ++k) ASSERT_EQ(der_lib.work1(k, i), ew(k, i)) << k << " " << i;
    }
  }
}

// The face values by the method's rule, then the polygon correction along
// the face, held within the wet cells around the face's nodes (methods 1,
// 3) or the two cells (methods 0, 2); a level's face to a wall or to a dry
// cell of the mesh (method 1) is moved along the face alone, a front's only
// where the wet cell's offset to it was clipped.
Array2<float> plain_face_values(const Array1<float>& phi, int method, const Array1<int>& wet,
                                const Array1<float>& gx, const Array1<float>& gy, Array2<float> pk) {
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  auto W = [&](int c) { return wet(c) == 1; };
  for (int i = 1; i <= nc; ++i)
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
      const int k = g.FACE_OWN_LIST(m, i), n = g.cell2cell(k, i), b = g.FACE_BACK(k, i);
      const float w = fw(k, i), L = (1.0f - w) * phi(i) + w * phi(n);
      float v = L;
      if (method == 1) v = W(i) && W(n) ? L : W(i) ? phi(i) : W(n) ? phi(n) : 0.5f * (phi(i) + phi(n));
      if (method == 2 && n > nc && !W(n)) v = phi(i);
      if (method == 3 && !(W(i) && W(n))) v = 0.0f;
      pk(k, i) = v;
      pk(b, n) = v;
    }
  const bool two_sided = method == 0 || method == 2;
  std::vector<float> lo(grid_sizes.NNODES + 1, std::numeric_limits<float>::max());
  std::vector<float> hi(grid_sizes.NNODES + 1, std::numeric_limits<float>::lowest());
  for (int nd = 1; nd <= grid_sizes.NNODES; ++nd)
    for (int r = 1; r <= g.nncell(nd); ++r) {
      const int c = g.node2cell(r, nd);
      if (c > nc || !W(c)) continue;
      lo[nd] = std::min(lo[nd], phi(c));
      hi[nd] = std::max(hi[nd], phi(c));
    }
  for (int i = 1; i <= nc; ++i)
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
      const int k = g.FACE_OWN_LIST(m, i), n = g.cell2cell(k, i), b = g.FACE_BACK(k, i);
      const float w = fw(k, i);
      const bool wi = two_sided || W(i), wn = two_sided || W(n);
      float v = pk(k, i);
      if (wi && wn) {
        float l = std::min(phi(i), phi(n)), h = std::max(phi(i), phi(n));
        if (!two_sided) {
          const int a = g.cell2node(k, i), e = g.cell2node(k % g.ncface(i) + 1, i);
          l = std::min({l, lo[a], lo[e]});
          h = std::max({h, hi[a], hi[e]});
        }
        v = std::clamp(v + (1.0f - w) * (gx(i) * g.rpx(k, i) + gy(i) * g.rpy(k, i)) +
                           w * (gx(n) * g.rpx(b, n) + gy(n) * g.rpy(b, n)),
                       l, h);
      } else if (method == 1 && (wi || (wn && n <= nc))) {
        // A wall's face and a front's (a dry cell of the mesh): the wet
        // side's level moved along the face, held within the levels around
        // the face's nodes; a front's keeps the level unless the wet cell's
        // offset to it was clipped (it points across the face too).
        const int c = wi ? i : n, kc = wi ? k : b;
        float ax = g.rpx(kc, c), ay = g.rpy(kc, c);
        const float nx = g.fnx(kc, c), ny = g.fny(kc, c), across = ax * nx + ay * ny;
        const bool clipped = std::fabs(across) > 1e-3f * (std::fabs(ax) + std::fabs(ay));
        if (clipped) ax -= across * nx, ay -= across * ny;
        v = phi(c) + gx(c) * ax + gy(c) * ay;
        if (n <= nc && !clipped) {
          v = phi(c);
        } else {
          const int a = g.cell2node(k, i), e = g.cell2node(k % g.ncface(i) + 1, i);
          v = std::clamp(v, std::min({phi(c), lo[a], lo[e]}), std::max({phi(c), hi[a], hi[e]}));
        }
      } else if (method == 1 && wn) {
        // A dry cell beside a wet ghost keeps the ghost's level.
      } else if (wi && method != 3) {
        v = v + gx(i) * g.rpx(k, i) + gy(i) * g.rpy(k, i);
      } else if (wn && method != 3) {
        v = v + gx(n) * g.rpx(b, n) + gy(n) * g.rpy(b, n);
      }
      pk(k, i) = v;
      pk(b, n) = v;
    }
  return pk;
}

TEST_F(MeshFacePasses, SkewCorrectedFaceValuesFollowTheTwoPassRule) {
  const Array1<float> phi = wavy(0.04f, 0.05f);
  const Array1<float> gx = wavy(0.02f, 0.01f), gy = wavy(0.03f, 0.02f);
  const Array2<float> start = face_field(0.23f);  // faces no rule writes keep their values
  for (int method : {0, 1, 2, 3}) {
    for (int shift : {0, 70}) {
      const Array1<int> wet = patchy_wet(shift);
      const Array2<float> expect = plain_face_values(phi, method, wet, gx, gy, start);
      for (int t : kThreads) {
        SCOPED_TRACE(testing::Message() << "method " << method << ", shift " << shift << ", threads " << t);
        omp_set_num_threads(t);
        Array2<float> pk = start;
        INTERP_SCAL_CELL2FACE(phi, method, pk, wet, true, &gx, &gy);
        for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
          for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) ASSERT_EQ(pk(k, i), expect(k, i)) << k << " " << i;
      }
    }
  }
}

struct HatArrays {
  Array1<int> iwet;
  Array1<float> p, h, u, v, dux, duy, dvx, dvy, dpx, dpy, dcoef, uhat, vhat;
  Array1<float> duhx, duhy, dvhx, dvhy, dcoefx, dcoefy;
  Array2<float> hk, flux;
  float lean_held_depth = 0.0f;
  FACE_FLUX_FIELDS view() {
    return FACE_FLUX_FIELDS{iwet, p, h, u, v, dux, duy, dvx, dvy, dpx, dpy, dcoef, uhat, vhat,
                            hk, duhx, duhy, dvhx, dvhy, dcoefx, dcoefy, flux, lean_held_depth};
  }
};

// The hat-velocity flux of every owned face with both sides wet, stored
// with opposite signs; skew: the level difference moved along the face
// (on a face leaning more than 63.4 degrees in shallow water by no more
// than itself).
Array2<float> plain_hat_fluxes(HatArrays& a, bool skew) {
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  Array2<float> F = a.flux;
  for (int i = 1; i <= nc; ++i)
    for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
      const int k = g.FACE_OWN_LIST(m, i), j = g.cell2cell(k, i), kb = g.FACE_BACK(k, i);
      float f = 0.0f;
      if (a.iwet(i) * a.iwet(j) != 0) {
        const float w = fw(k, i), hk = a.hk(k, i), A = g.ds(k, i) * hk, dn = g.dn(k, i);
        const float fx = g.fnx(k, i), fy = g.fny(k, i);
        auto I = [&](const Array1<float>& q) { return w * q(j) + (1.0f - w) * q(i); };
        if (j > nc) {
          f = A * (a.uhat(i) * fx + a.vhat(i) * fy - a.dcoef(i) * hk * (a.p(j) - a.p(i)) / dn);
        } else if (skew) {
          float G = (a.p(j) + a.dpx(j) * g.rpx(kb, j) + a.dpy(j) * g.rpy(kb, j) - a.p(i) -
                     a.dpx(i) * g.rpx(k, i) - a.dpy(i) * g.rpy(k, i)) / dn;
          const float tx = g.rpx(kb, j) - g.rpx(k, i), ty = g.rpy(kb, j) - g.rpy(k, i);
          if (tx * tx + ty * ty > 4.0f * dn * dn && std::min(a.h(i), a.h(j)) < a.lean_held_depth) {
            // A face leaning more than 63.4 degrees in shallow water: the
            // level difference's correction held within the difference.
            const float dp = a.p(j) - a.p(i), held = std::fabs(dp);
            const float corr = a.dpx(j) * g.rpx(kb, j) + a.dpy(j) * g.rpy(kb, j) - a.dpx(i) * g.rpx(k, i) -
                               a.dpy(i) * g.rpy(k, i);
            G = (dp + std::clamp(corr, -held, held)) / dn;
          }
          const float Df = w * a.dcoef(j) + (1.0f - w) * a.dcoef(i);
          f = A * ((w * a.uhat(j) + (1.0f - w) * a.uhat(i)) * fx +
                   (w * a.vhat(j) + (1.0f - w) * a.vhat(i)) * fy - hk * Df * G);
        } else {
          f = A * (I(a.uhat) * fx + I(a.vhat) * fy - hk * I(a.dcoef) * (a.p(j) - a.p(i)) / dn);
        }
      }
      F(k, i) = f;
      F(kb, j) = -f;
    }
  return F;
}

// On the fixture's mesh and on parallelograms of 20 degrees, whose faces
// lean more than 63.4 degrees: there a shallow cell's faces hold their
// level difference's correction within the difference.
TEST_F(MeshFacePasses, HatFluxesFollowTheFaceRule) {
  for (const bool sheared : {false, true}) {
    if (sheared) load(Kind::Mesh, sheared_mesh_text(36, 32, 10.0f, 20.0f));
    const int nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
    ASSERT_EQ(interp_lib.LEANING_FACES.empty(), !sheared);
    HatArrays a;
    for (Array1<float>* q : {&a.h, &a.u, &a.v, &a.dux, &a.duy, &a.dvx, &a.dvy, &a.duhx, &a.duhy, &a.dvhx,
                             &a.dvhy, &a.dcoefx, &a.dcoefy})
      q->assign(nd, 0.0f);
    // Depths of 0, 0.4 and 0.8 m: the leaning faces of the shallower cells
    // hold their correction, the others keep it.
    for (int i = 1; i <= nd; ++i) a.h(i) = 0.4f * static_cast<float>(i % 3);
    a.lean_held_depth = 0.5f;
    a.p = wavy(0.03f, 0.02f);
    a.dpx = wavy(0.01f, 0.04f);
    a.dpy = wavy(0.05f, 0.01f);
    a.dcoef = field([](float x, float y) { return 0.5f + 0.001f * x + 0.0005f * y; });
    a.uhat = wavy(0.02f, 0.06f);
    a.vhat = wavy(0.07f, 0.02f);
    a.hk = face_field(0.19f);
    a.flux.assign(nf, nd, 0.0f);
    for (bool skew : {false, true}) {
      for (int shift : {0, 70}) {
        a.iwet = patchy_wet(shift);
        a.flux = face_field(0.41f);
        const Array2<float> expect = plain_hat_fluxes(a, skew);
        for (int t : kThreads) {
          SCOPED_TRACE(testing::Message() << "sheared " << sheared << ", skew " << skew << ", shift " << shift
                                          << ", threads " << t);
          omp_set_num_threads(t);
          a.flux = face_field(0.41f);
          FACE_FLUX_FIELDS f = a.view();
          if (skew) FLOW_IMP_FLUX_SKEW(f);
          else FLOW_IMP_FLUX_NOSKEW(f);
          for (int i = 1; i <= nd; ++i)
            for (int k = 1; k <= nf; ++k) ASSERT_EQ(a.flux(k, i), expect(k, i)) << k << " " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vrx::test
