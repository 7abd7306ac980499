// Momentum boundary terms of every kind, the damped local balance of single
// water-level boundaries, and the alongshore current of cross-shore
// boundaries with its terms.
#include <cmath>

#include "boundary/terms_fixture.h"
#include "discretisation/discretisation.h"
#include "flow/flow_imp.h"
#include "interp/interp.h"

namespace vrx::test {
namespace {

// A face of one boundary cell with a set state: velocities u, v in the cell,
// depth h, ghost depth hg, face flux, visk 1 (D = hk dsxy = hk on square
// cells).
struct FaceState {
  float u = 0.3f, v = 0.2f, h = 2.0f, hg = 4.0f, flux = 5.0f;
};

class UvTest : public TermsTest {
 public:
  void set(int c, int k, const FaceState& s) {
    FLOW_STATE& f = flow;
    f.u(c) = s.u;
    f.v(c) = s.v;
    f.h(c) = s.h;
    f.h(ghost(c, k)) = s.hg;
    f.flux(k, c) = s.flux;
    f.visk(k, c) = 1.0f;
    f.acoef(k, c) = 11.0f;
    f.su(c) = f.sv(c) = 0.0f;
    f.sp(c) = -1.0f;
  }
  static float coef(int c, int k) {  // D + max(0, -flux)
    return flow.hk(k, c) * grid.dsxy(k, c) + std::max(0.0f, -flow.flux(k, c));
  }
};

TEST_F(UvTest, LevelFaceImposesTheFaceFluxVelocityAndExtrapolatesTheOther) {
  basin(4, 4, 10.0f, 2.0f);
  const int cn = cell(1, 3), ce = cell(3, 1);
  set(cn, 1, FaceState{});
  FaceState se;
  se.flux = -5.0f;
  set(ce, 2, se);
  BOUND_UV_LEVEL(std::vector<int>{cn, ce}, std::vector<int>{1, 2});
  FLOW_STATE& f = flow;
  // North face (normal along y): v from the face flux, u extrapolated.
  const int gn = ghost(cn, 1);
  EXPECT_FLOAT_EQ(f.u(gn), 0.3f * 2.0f / 4.0f);
  EXPECT_FLOAT_EQ(f.v(gn), 5.0f / (2.0f * 10.0f));
  EXPECT_FLOAT_EQ(f.sv(cn), coef(cn, 1) * 0.25f);
  EXPECT_EQ(f.su(cn), 0.0f);
  EXPECT_FLOAT_EQ(f.sp(cn), -1.0f - 2.0f);
  EXPECT_EQ(f.acoef(1, cn), 0.0f);
  // East face with inflow: u from the face flux, upwind coefficient D + 5.
  const int ge = ghost(ce, 2);
  EXPECT_FLOAT_EQ(f.u(ge), -5.0f / 20.0f);
  EXPECT_FLOAT_EQ(f.v(ge), 0.2f * 2.0f / 4.0f);
  EXPECT_FLOAT_EQ(f.su(ce), 7.0f * -0.25f);
  EXPECT_FLOAT_EQ(f.sp(ce), -1.0f - 7.0f);
}

TEST_F(UvTest, ZeroGhostDepthAndDryCellsGiveFiniteGhosts) {
  basin(4, 4, 10.0f, 2.0f);
  const int c = cell(1, 3), d = cell(2, 3);
  FaceState s;
  s.hg = 0.0f;
  set(c, 1, s);
  set(d, 1, s);
  flow.iwet(d) = 0;
  BOUND_UV_LEVEL(std::vector<int>{c, d}, std::vector<int>{1, 1});
  EXPECT_FLOAT_EQ(flow.u(ghost(c, 1)), 0.3f * 2.0f / flow_settings.MIN_DEPTH);
  EXPECT_EQ(flow.u(ghost(d, 1)), 0.0f);
  EXPECT_EQ(flow.v(ghost(d, 1)), 0.0f);
}

TEST_F(UvTest, LevelAndVelocityImposesOnInflowOnly) {
  basin(4, 4, 10.0f, 2.0f);
  const std::vector<int> cells{cell(0, 3), cell(1, 3), cell(2, 3)};
  const float fl[3] = {-3.0f, 3.0f, 0.0f};  // inflow, outflow, none
  for (int j = 0; j < 3; ++j) {
    FaceState s;
    s.flux = fl[j];
    set(cells[static_cast<std::size_t>(j)], 1, s);
  }
  const std::vector<float> ub{0.5f, 0.6f, 0.7f}, vb{-0.1f, -0.2f, -0.3f};
  BOUND_UV_LEVELVEL(cells, std::vector<int>{1, 1, 1}, ub, vb);
  FLOW_STATE& f = flow;
  const int c0 = cells[0], g0 = ghost(c0, 1);
  EXPECT_EQ(f.u(g0), 0.5f);
  EXPECT_EQ(f.v(g0), -0.1f);
  EXPECT_FLOAT_EQ(f.su(c0), 5.0f * 0.5f);
  EXPECT_FLOAT_EQ(f.sv(c0), 5.0f * -0.1f);
  EXPECT_FLOAT_EQ(f.sp(c0), -6.0f);
  for (int j = 1; j < 3; ++j) {
    const int c = cells[static_cast<std::size_t>(j)], gc = ghost(c, 1);
    EXPECT_FLOAT_EQ(f.u(gc), 0.15f);
    EXPECT_FLOAT_EQ(f.v(gc), 0.1f);
    EXPECT_EQ(f.su(c), 0.0f);
    EXPECT_EQ(f.sv(c), 0.0f);
    EXPECT_EQ(f.sp(c), -1.0f);  // zero gradient
    EXPECT_EQ(f.acoef(1, c), 0.0f);
  }
}

TEST_F(UvTest, FluxFaceImposesBothGhostVelocities) {
  basin(4, 4, 10.0f, 2.0f);
  const int c = cell(0, 1), gc = ghost(c, 4);
  FaceState s;
  s.flux = -4.0f;
  set(c, 4, s);
  flow.u(gc) = 0.4f;
  flow.v(gc) = 0.1f;
  BOUND_UV_FLUX(std::vector<int>{c}, std::vector<int>{4});
  EXPECT_FLOAT_EQ(flow.su(c), 6.0f * 0.4f);
  EXPECT_FLOAT_EQ(flow.sv(c), 6.0f * 0.1f);
  EXPECT_FLOAT_EQ(flow.sp(c), -7.0f);
  EXPECT_EQ(flow.acoef(4, c), 0.0f);
}

TEST_F(UvTest, DampedLevelBoundaryTakesTheLocalBalance) {
  basin(4, 4, 10.0f, 2.0f);
  INTERP_DEFAULTS();
  INTERP_INIT();
  DER_SETUP(flow.iwet, flow_settings.SKEWNESS_CORRECTION);
  const std::vector<int> cells{cell(3, 1), cell(3, 2), cell(1, 3)};
  const std::vector<int> faces{2, 2, 1};
  const float fl[3] = {-2.0f, 2.0f, 0.0f};  // inflow, outflow, none (north face)
  FLOW_STATE& f = flow;
  for (int j = 0; j < 3; ++j) {
    const int c = cells[static_cast<std::size_t>(j)];
    FaceState s;
    s.flux = fl[j];
    set(c, faces[static_cast<std::size_t>(j)], s);
    f.dpx(c) = -2.0e-3f;
    f.dpy(c) = 1.0e-3f;
    f.uv(c) = 0.5f;
  }
  bound_met.wind_curves = true;
  bound_met.taucx = 1.0e-4f;
  bound_met.taucy = 2.0e-4f;
  // No damping: exactly the tidal kind's treatment.
  BOUND_UV_WSE(cells, faces);
  const FLOW_STATE undamped = f;
  for (int j = 0; j < 3; ++j) set(cells[static_cast<std::size_t>(j)], faces[static_cast<std::size_t>(j)], [&] {
      FaceState s;
      s.flux = fl[j];
      return s;
    }());
  BOUND_UV_LEVEL(cells, faces);
  for (int c : cells) {
    EXPECT_EQ(f.su(c), undamped.su(c));
    EXPECT_EQ(f.sv(c), undamped.sv(c));
  }
  // Damping 0.1 m/s.
  for (int j = 0; j < 3; ++j) {
    FaceState s;
    s.flux = fl[j];
    set(cells[static_cast<std::size_t>(j)], faces[static_cast<std::size_t>(j)], s);
  }
  bnd.veldamp = 0.1f;
  BOUND_UV_WSE(cells, faces);
  const float den = 0.003f * 0.5f + 0.1f;
  const int c0 = cells[0], c1 = cells[1], c2 = cells[2];
  EXPECT_NEAR(f.u(ghost(c0, 2)), (1.0e-4f + 2.0f * 2.0e-3f) / den, 1e-6f);       // inflow: balance
  EXPECT_FLOAT_EQ(f.u(ghost(c1, 2)), 2.0f / 20.0f);                              // outflow: face flux
  EXPECT_NEAR(f.v(ghost(c2, 1)), (2.0e-4f + 2.0f * -1.0e-3f) / den, 1e-6f);      // zero flux: balance
  EXPECT_NEAR(f.su(c0), coef(c0, 2) * f.u(ghost(c0, 2)), 1e-6f);
  // A mesh of polygon cells has no damping.
  for (int j = 0; j < 3; ++j) {
    FaceState s;
    s.flux = fl[j];
    set(cells[static_cast<std::size_t>(j)], faces[static_cast<std::size_t>(j)], s);
  }
  grid_sizes.NCELLS_POLY = 1;
  BOUND_UV_WSE(cells, faces);
  grid_sizes.NCELLS_POLY = 0;
  EXPECT_FLOAT_EQ(f.u(ghost(c0, 2)), -2.0f / 20.0f);
}

// Lateral mixing in the damped balance is diffusive along the boundary. On
// a manufactured profile u = a y^2, v = a x^2 (gradients stored exactly) the
// balance takes + vis * 2a: d2u/dy2 on the east face, d2v/dx2 on the north
// face. The other gradients hold fields whose derivatives differ, so a
// mixed derivative or the opposite sign would show.
TEST_F(UvTest, DampedBalanceMixesAlongTheBoundaryOnAQuadraticProfile) {
  basin(4, 4, 10.0f, 2.0f);
  INTERP_DEFAULTS();
  INTERP_INIT();
  DER_SETUP(flow.iwet, flow_settings.SKEWNESS_CORRECTION);
  FLOW_STATE& f = flow;
  const float a = 2.0e-4f, nu = 3.0f;
  for (std::size_t i = 1; i <= f.duy.size() && i <= grid.x.size(); ++i) {
    const float x = grid.x(i), y = grid.y(i);
    f.duy(i) = 2.0f * a * y;  // du/dy of u = a y^2
    f.dvx(i) = 2.0f * a * x;  // dv/dx of v = a x^2
    f.dux(i) = 7.0f * a * y;  // d/dy of du/dx: 7a, not the along-boundary term
    f.dvy(i) = 5.0f * a * x;
  }
  const std::vector<int> cells{cell(3, 1), cell(1, 3)};
  const std::vector<int> faces{2, 1};  // east (x-face), north (y-face)
  for (std::size_t j = 0; j < 2; ++j) {
    FaceState s;
    s.flux = 0.0f;
    set(cells[j], faces[j], s);
    f.dpx(cells[j]) = f.dpy(cells[j]) = 0.0f;
    f.uv(cells[j]) = 0.5f;
    f.vis(cells[j]) = nu;
  }
  bnd.veldamp = 0.1f;
  BOUND_UV_WSE(cells, faces);
  const float den = 0.003f * 0.5f + 0.1f;
  const float want = 2.0f * nu * 2.0f * a / den;  // h vis 2a / den
  EXPECT_NEAR(f.u(ghost(cells[0], 2)), want, 1e-5f * want);
  EXPECT_NEAR(f.v(ghost(cells[1], 1)), want, 1e-5f * want);
}

// ---- cross-shore ---------------------------------------------------------------
class XshoreTest : public TermsTest {
 public:
  // A string along side d of n cells, vis 0, forcing S along the normal.
  BC_XSHORE_TYPE& string(int d, float S) {
    BOUND_XSHORE_ADD();
    BC_XSHORE_TYPE& r = bnd.bcxshore.back();
    const std::vector<int> cells = side(d);
    head(r, cells, std::vector<int>(cells.size(), d));
    r.wsebnd.assign(cells.size(), 0.0f);
    r.ubnd.assign(cells.size(), 1.0f);
    r.vbnd.assign(cells.size(), 1.0f);
    bound_met.wind_curves = true;
    (d % 2 == 0 ? bound_met.taucx : bound_met.taucy) = S;
    return r;
  }
};

TEST_F(XshoreTest, StillStringConvergesToTheFrictionBalance) {
  basin(4, 10, 50.0f, 2.0f);
  const float S = 3.0e-4f;
  BC_XSHORE_TYPE& r = string(4, S);  // west side: u computed
  flow.iwet(r.cells(4)) = 0;
  flow_clock.FLOW_ITER = 1;
  for (int call = 0; call < 4; ++call) BOUND_XSHORE_UV();
  const float want = std::sqrt(S / 0.003f);
  for (int j = 1; j <= r.ncells; ++j) {
    EXPECT_EQ(r.vbnd(j), 0.0f);
    if (j == 4)
      EXPECT_EQ(r.ubnd(j), 0.0f);
    else
      EXPECT_NEAR(r.ubnd(j), want, 1e-4f * want) << j;
  }
}

// With waves acting, the friction is the wave-current law's; without
// orbital motion it is again drag times speed, and the wave forcing drives
// the current.
TEST_F(XshoreTest, WaveForcingWithoutOrbitalMotionGivesTheSameBalance) {
  basin(4, 10, 50.0f, 2.0f);
  const float S = 3.0e-4f;
  BC_XSHORE_TYPE& r = string(4, 0.0f);
  static std::vector<float> strx, zero, per;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  strx.assign(nd, S);
  zero.assign(nd, 0.0f);
  per.assign(nd, 8.0f);
  flow_hooks.run_mode = [] { return 3; };
  flow_hooks.wave_fields = [] {
    FLOW_WAVE_FIELDS w;
    w.wavestrx = strx.data();
    w.wavestry = zero.data();
    w.wunitx = w.wunity = w.Worb = w.Worbrep = w.Wang = w.Wlen = zero.data();
    w.Wper = per.data();
    return w;
  };
  flow_clock.FLOW_ITER = 1;
  for (int call = 0; call < 4; ++call) BOUND_XSHORE_UV();
  for (int j = 1; j <= r.ncells; ++j) EXPECT_NEAR(r.ubnd(j), std::sqrt(S / 0.003f), 1e-4f) << j;
}

TEST_F(XshoreTest, NorthStringComputesVAndMixingSmoothsAlongIt) {
  basin(8, 4, 50.0f, 2.0f);
  BC_XSHORE_TYPE& r = string(1, -2.0e-4f);  // north side: v computed
  for (int j = 1; j <= r.ncells; ++j) flow.vis(r.cells(j)) = 1.0f;
  flow_clock.FLOW_ITER = 5;  // 5 sweeps a call
  for (int call = 0; call < 40; ++call) BOUND_XSHORE_UV();
  for (int j = 1; j <= r.ncells; ++j) {
    EXPECT_EQ(r.ubnd(j), 0.0f);
    EXPECT_NEAR(r.vbnd(j), -std::sqrt(2.0e-4f / 0.003f), 1e-4f);
  }
}

TEST_F(XshoreTest, TermsImposeOnInflowFacesOfWetCellsOnly) {
  basin(4, 6, 50.0f, 2.0f);
  BC_XSHORE_TYPE& r = string(4, 0.0f);
  FLOW_STATE& f = flow;
  const int n = r.ncells;
  for (int j = 1; j <= n; ++j) {
    const int c = r.cells(j);
    f.flux(4, c) = j % 2 == 1 ? -1.0f : 1.0f;
    f.visk(4, c) = 1.0f;
    f.acoef(4, c) = 9.0f;
    f.su(c) = f.sv(c) = 0.0f;
    f.u(c) = 0.2f;
    f.v(c) = 0.1f;
  }
  f.iwet(r.cells(3)) = 0;
  fric.WALL_FRICTION_ON = false;
  // Zero forcing keeps the computed current 0: sweeps of a still string.
  BOUND_UV_WETDRY();
  BOUND_UV_AFTER();
  for (int j = 1; j <= n; ++j) {
    const int c = r.cells(j), gc = ghost(c, 4);
    if (j == 3) {
      EXPECT_EQ(f.acoef(4, c), 9.0f);  // a dry cell is skipped
      continue;
    }
    EXPECT_EQ(f.acoef(4, c), 0.0f);
    EXPECT_EQ(f.u(gc), j % 2 == 1 ? r.ubnd(j) : 0.2f);
    EXPECT_EQ(f.v(gc), 0.1f);
    if (j % 2 == 1) {
      EXPECT_EQ(f.spu(c), f.sp(c) - 2.0f * 1.0f - 1.0f);
      EXPECT_EQ(f.spv(c), f.sp(c));
    } else {
      EXPECT_EQ(f.spu(c), f.sp(c));
    }
  }
}

TEST_F(XshoreTest, StructureHookRunsAfterTheCrossShoreTerms) {
  basin(3, 3, 10.0f, 2.0f);
  static int calls;
  calls = 0;
  bound_terms_hooks.STRUCT_BOUND_UV = [] { ++calls; };
  BOUND_UV_AFTER();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vrx::test
