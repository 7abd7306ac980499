// Pressure-correction boundary terms: imposed levels, the wind-wave
// correction of the boundary level, the momentum forcing it integrates,
// closed flux faces, the cross-shore profile and its terms, and the
// alternative pressure and ghost-level passes.
#include <cmath>

#include "boundary/terms_fixture.h"

namespace vrx::test {
namespace {

constexpr float g = 9.81f;

// Parentheses select the count-and-value constructor, so faces_of(4, 3) is {4, 4, 4}: one face
// direction repeated for each cell of a string.
std::vector<int> faces_of(int d, std::size_t n) { return std::vector<int>(n, d); }

// With a the link coefficient, the pass moves the link into the source terms: su gains a * pp and
// sp loses a. For the first cell a = 2 and pp = 9.81 * 0.1 - 3 = -2.019, so su goes from 1 to
// -3.038 and sp from -5 to -7.
TEST_F(TermsTest, ImposedLevelMovesTheGhostLinkOntoTheDiagonal) {
  basin(4, 3, 10.0f, 2.0f);
  const std::vector<int> cells = side(4);
  const std::vector<float> level{0.1f, 0.2f, 0.3f};
  FLOW_STATE& f = flow;
  for (std::size_t j = 0; j < 3; ++j) {
    const int c = cells[j];
    f.acoef(4, c) = 2.0f + static_cast<float>(j);
    f.acoef(2, c) = 7.0f;
    f.su(c) = 1.0f;
    f.sp(c) = -5.0f;
    // A non-zero ghost pressure shows that pp is the change still needed to reach the level, g *
    // level - p, and not g * level itself.
    f.p(ghost(c, 4)) = 3.0f;
  }
  BOUND_PP_WSE(cells, faces_of(4, 3), level);
  for (std::size_t j = 0; j < 3; ++j) {
    const int c = cells[j], gc = ghost(c, 4);
    const float a = 2.0f + static_cast<float>(j);
    const float pp = g * level[j] - 3.0f;
    EXPECT_FLOAT_EQ(f.pp(gc), pp);
    EXPECT_FLOAT_EQ(f.su(c), 1.0f + a * pp);
    EXPECT_FLOAT_EQ(f.sp(c), -5.0f - a);
    EXPECT_EQ(f.acoef(4, c), 0.0f);
    EXPECT_EQ(f.acoef(2, c), 7.0f);  // interior faces untouched
    // ap = sum acoef - sp is unchanged.
    EXPECT_FLOAT_EQ(f.acoef(2, c) - f.sp(c), 7.0f + a + 5.0f);
  }
}

// A closed flux face has a zero coefficient, so a level imposed on it afterwards adds 0 * pp to su
// and takes 0 from sp. Only the ghost correction is written.
TEST_F(TermsTest, FluxFaceClosedFirstLeavesLaterLevelOnlyTheGhost) {
  basin(4, 3, 10.0f, 2.0f);
  const std::vector<int> cells = side(4);
  BOUND_FLUX_ADD();
  head(bnd.bcflux[0], cells, faces_of(4, 3));
  BOUND_MULTIWSE_ADD();
  BC_MULTIWSE_TYPE& w = bnd.bcmultiwse[0];
  head(w, cells, faces_of(4, 3));
  w.wsebnd.assign(3, 0.5f);
  for (int c : cells) {
    flow.acoef(4, c) = 3.0f;
    flow.su(c) = 1.0f;
    flow.sp(c) = -2.0f;
  }
  // The result depends on flux records being handled before level records. With the level first,
  // su would become 1 + 3 * 4.905 = 15.715 and sp would become -5 before the face was closed.
  BOUND_PP_RECORDS();
  for (int c : cells) {
    EXPECT_EQ(flow.acoef(4, c), 0.0f);
    EXPECT_EQ(flow.su(c), 1.0f);
    EXPECT_EQ(flow.sp(c), -2.0f);
    EXPECT_FLOAT_EQ(flow.pp(ghost(c, 4)), g * 0.5f);
  }
}

// A string of n cells along a side under a uniform forcing F along the
// string: the corrected level is wse_bc + F (s - s_ref) / (g h), the
// reference cell being cell n/2 of the string.
struct CorrectionCase {
  int kind;     // record kind
  int side;     // 1 north (string along x), 2 east (string along y)
  int n;        // cells
  // Integer division gives n/2, so strings of 3, 4 and 5 cells have reference cells 1, 2 and 2.
  int ref;      // reference cell (from 1)
};

class CorrectionTest : public TermsTest, public ::testing::WithParamInterface<CorrectionCase> {};

// One cell step changes the level by F * 100 / (g * 4) = 5.1e-4. On a string of 4 with reference
// cell 2, cell 1 lies one step below 0.5 and cell 4 two steps above it.
TEST_P(CorrectionTest, UniformForcingGivesLinearSetUpFromTheReferenceCell) {
  const CorrectionCase cs = GetParam();
  const float h = 4.0f, F = 2.0e-4f, base = 0.5f;
  basin(8, 8, 100.0f, h);
  bound_met.wind_curves = true;
  (cs.side == 1 ? bound_met.taucx : bound_met.taucy) = F;
  const std::vector<int> cells = side(cs.side, cs.n);
  const std::size_t n = cells.size();
  // These let one set of checks serve three record types. They point into the stored record, so
  // they are set only after its ADD call.
  BND_HEAD* r = nullptr;
  Array1<float>* wc = nullptr;
  if (cs.kind == BND_TIDAL) {
    BOUND_TIDAL_ADD();
    auto& t = bnd.bctidal[0];
    t.wsebnd.assign(n, base);
    // BOUND_INIT is not run here, so the test must size the corrected-level array itself before
    // the pass fills it.
    t.wsebndc.assign(n, 0.0f);
    r = &t;
    wc = &t.wsebndc;
  } else if (cs.kind == BND_WSE) {
    BOUND_WSE_ADD();
    auto& t = bnd.bcwse[0];
    t.wsebnd.assign(n, base);
    t.wsebndc.assign(n, 0.0f);
    r = &t;
    wc = &t.wsebndc;
  } else {
    BOUND_TDBWSE_ADD();
    auto& t = bnd.bctdbwse[0];
    // This kind has the correction switched on explicitly; the tidal and WSE branches rely on
    // their default.
    t.wsecorr = true;
    t.wsebnd.assign(n, base);
    t.wsebndc.assign(n, 0.0f);
    r = &t;
    wc = &t.wsebndc;
  }
  head(*r, cells, faces_of(cs.side, n));
  BOUND_PP_RECORDS();
  const int ref = cells[static_cast<std::size_t>(cs.ref - 1)];
  // The reference cell receives no step, so its level must equal the base exactly. Array1 counts
  // from 1 with parentheses, while the cells vector counts from 0, hence the ref - 1 above.
  EXPECT_EQ((*wc)(static_cast<std::size_t>(cs.ref)), base);
  for (std::size_t j = 0; j < n; ++j) {
    const int c = cells[j];
    const float s = cs.side == 1 ? grid.x(c) - grid.x(ref) : grid.y(c) - grid.y(ref);
    const float want = base + F * s / (g * h);
    EXPECT_NEAR((*wc)(j + 1), want, 1.0e-7f) << "cell " << j + 1;
    EXPECT_FLOAT_EQ(flow.pp(ghost(c, cs.side)), g * (*wc)(j + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Strings, CorrectionTest,
                         ::testing::Values(CorrectionCase{BND_TIDAL, 1, 3, 1},
                                           CorrectionCase{BND_TIDAL, 1, 4, 2},
                                           CorrectionCase{BND_TIDAL, 1, 5, 2},
                                           CorrectionCase{BND_WSE, 2, 5, 2},
                                           CorrectionCase{BND_TDBWSE, 2, 4, 2}));

// A string of 2 has the correction on but is too short for it; a string of 5 is long enough but
// has it off. Both must impose the plain 0.25 despite the wind stress.
TEST_F(TermsTest, CorrectionOffOrShortStringImposesTheForcingLevel) {
  basin(6, 6, 100.0f, 4.0f);
  bound_met.wind_curves = true;
  bound_met.taucx = 1.0e-3f;
  for (int n : {2, 5}) {
    BOUND_DEFAULTS();
    BOUND_TIDAL_ADD();
    auto& t = bnd.bctidal[0];
    const std::vector<int> cells = side(1, n);
    head(t, cells, faces_of(1, cells.size()));
    t.wsebnd.assign(cells.size(), 0.25f);
    // The value -7 is a marker: if the pass took its level from the corrected array, pp would be g
    // * -7 or a newly corrected value instead of g * 0.25.
    t.wsebndc.assign(cells.size(), -7.0f);
    t.wsecorr = n == 2;  // on but too short, or off
    BOUND_PP_RECORDS();
    for (int c : cells) EXPECT_FLOAT_EQ(flow.pp(ghost(c, 1)), g * 0.25f) << n;
  }
}

TEST_F(TermsTest, CorrectionStepOverADryPairIsZero) {
  basin(4, 4, 100.0f, 4.0f);
  bound_met.wind_curves = true;
  bound_met.taucx = 1.0e-3f;
  const int a = cell(1, 3), b = cell(0, 3);
  // The step divides by the mean depth of the pair: 2.0e-3 is twice the stress and 8 is the sum of
  // the two depths, giving about 2.55e-3. It is positive because a lies on the +x side of b.
  EXPECT_NEAR(BOUND_STEP_X(a, b), 2.0e-3f * 100.0f / 8.0f / g, 1e-9f);
  // At 0.4 of MIN_DEPTH each, even the sum of the two depths stays below MIN_DEPTH. The step must
  // then be exactly zero, as dividing by so small a depth would give a huge level change.
  flow.h(a) = flow.h(b) = 0.4f * flow_settings.MIN_DEPTH;
  EXPECT_EQ(BOUND_STEP_X(a, b), 0.0f);
  EXPECT_EQ(BOUND_STEP_Y(a, b), 0.0f);
}

TEST_F(TermsTest, StepsEqualTheCorrectionsSteps) {
  basin(6, 6, 100.0f, 3.0f);
  bound_met.wind_curves = true;
  bound_met.taucx = 3.0e-4f;
  bound_met.taucy = -2.0e-4f;
  for (int d : {1, 2}) {
    const std::vector<int> cells = side(d, 4);
    // With zero base levels each neighbour of the reference cell holds just its own step, so the
    // comparisons below can be exact.
    std::vector<float> bc(4, 0.0f), q(4, 0.0f);
    BOUND_WSE_CORRECTION(cells, faces_of(d, 4), bc, q);
    // Reference cell 2: cell 3 steps from cell 2, cell 1 from cell 2.
    const float s3 = d == 1 ? BOUND_STEP_X(cells[2], cells[1]) : BOUND_STEP_Y(cells[2], cells[1]);
    // The reference cell is the second argument on both sides of it, so under uniform forcing this
    // step has the opposite sign to s3.
    const float s1 = d == 1 ? BOUND_STEP_X(cells[0], cells[1]) : BOUND_STEP_Y(cells[0], cells[1]);
    EXPECT_EQ(q[2], s3);
    EXPECT_EQ(q[0], s1);
    // Without this check the equalities above would also pass if both routes returned zero.
    EXPECT_NE(s3, 0.0f);
  }
}

TEST_F(TermsTest, ForcingAddsEveryTermThatIsOn) {
  basin(3, 3, 10.0f, 2.0f);
  const int i = cell(1, 1);
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  // Static storage lets the captureless wave_fields lambda use these arrays, and keeps the raw
  // pointers stored in bound_met valid after the test body returns.
  static std::vector<float> strx, stry, unx, uny, orb, per, len, Wx, Wy, tx, ty, lag, Px, Py;
  auto fill = [nd](std::vector<float>& v, float x) { v.assign(nd, x); };
  fill(strx, 1e-3f), fill(stry, -2e-3f), fill(unx, 0.6f), fill(uny, 0.8f), fill(orb, 0.5f);
  fill(per, 8.0f), fill(len, 60.0f), fill(Wx, 10.0f), fill(Wy, -5.0f), fill(tx, 2e-4f);
  fill(ty, 3e-4f), fill(lag, 0.02f), fill(Px, 1e-3f), fill(Py, -2e-3f);
  flow_hooks.run_mode = [] { return 3; };
  flow_hooks.wave_fields = [] {
    FLOW_WAVE_FIELDS w;
    w.wavestrx = strx.data();
    w.wavestry = stry.data();
    w.wunitx = unx.data();
    w.wunity = uny.data();
    w.Worbrep = orb.data();
    w.Wper = per.data();
    w.Wlen = len.data();
    return w;
  };
  fric.FLOW_BBL_STREAMING = true;
  flow_settings.WAVE_FLUX = true;
  // This term is spfric times us or vs over the cell area: 40 * 0.05 / 100 = 0.02 in x and 40 *
  // -0.02 / 100 = -0.008 in y.
  fric.spfric(i) = 40.0f;
  flow.us(i) = 0.05f;
  flow.vs(i) = -0.02f;
  flow.u(i) = 0.3f;
  flow.v(i) = 0.1f;
  const float rho = flow_settings.WATER_DENSITY, A = grid.areap(i);
  // The expected loss comes from the same friction function, so the test covers how the loss is
  // projected on the wave direction and divided by density, not the loss formula.
  const float loss = FRIC_WAVE_BED_LOSS(rho, fric.z0(i), 0.5f, 8.0f, 60.0f);
  const float wave_x = 1e-3f + loss * 0.6f / rho + 40.0f * 0.05f / A;
  const float wave_y = -2e-3f + loss * 0.8f / rho + 40.0f * -0.02f / A;
  EXPECT_FLOAT_EQ(BOUND_FORCING_X(i), wave_x);
  EXPECT_FLOAT_EQ(BOUND_FORCING_Y(i), wave_y);
  BOUND_MET_LINK& m = bound_met;
  m.wind_curves = m.wind_spatial = m.pressure_spatial = true;
  m.taucx = 1e-4f;
  m.taucy = -1e-4f;
  m.Wcx = 4.0f;
  m.Wcy = 3.0f;
  m.Wx = Wx.data();
  m.Wy = Wy.data();
  m.tauwindx = tx.data();
  m.tauwindy = ty.data();
  m.wlagcoef = lag.data();
  m.Pax = Px.data();
  m.Pay = Py.data();
  const float px = 1e-3f * 2.0f / rho, py = -2e-3f * 2.0f / rho;
  // The uniform and the spatial stress add up instead of one replacing the other, and the pressure
  // gradient times depth over density is subtracted.
  EXPECT_NEAR(BOUND_FORCING_X(i), wave_x + 1e-4f + 2e-4f - px, 1e-9f);
  EXPECT_NEAR(BOUND_FORCING_Y(i), wave_y - 1e-4f + 3e-4f - py, 1e-9f);
  // In this frame the two prescribed stresses drop out. Each wind is taken relative to u - us and
  // multiplied by wlagcoef over the cell area: in x (3.75 + 9.75) * 0.02 / 100 = 2.7e-3, in y
  // (2.88 - 5.12) * 0.02 / 100 = -4.48e-4.
  m.WIND_REFERENCE_FRAME = 1;
  const float lx = ((4.0f - 0.3f + 0.05f) + (10.0f - 0.3f + 0.05f)) * 0.02f / A;
  const float ly = ((3.0f - 0.1f - 0.02f) + (-5.0f - 0.1f - 0.02f)) * 0.02f / A;
  EXPECT_NEAR(BOUND_FORCING_X(i), wave_x + lx - px, 1e-8f);
  EXPECT_NEAR(BOUND_FORCING_Y(i), wave_y + ly - py, 1e-8f);
  // Flow alone: only wind and pressure remain.
  flow_hooks.run_mode = [] { return 2; };
  // The wave terms vanish in this mode, but lx still contains us = 0.05, so the relative wind
  // keeps using it.
  EXPECT_NEAR(BOUND_FORCING_X(i), lx - px, 1e-8f);
}

// The profile starts from the first cell's own pressure, p / g = 0.2, and gains 6e-4 * 100 / (g *
// 3) = 2.04e-3 per cell. The boundary link is cut on every cell, but only cells with outflow get
// source terms.
TEST_F(TermsTest, CrossShoreProfileAndOutflowTerms) {
  basin(6, 4, 100.0f, 3.0f);
  bound_met.wind_curves = true;
  bound_met.taucx = 6.0e-4f;
  BOUND_XSHORE_ADD();
  BC_XSHORE_TYPE& r = bnd.bcxshore[0];
  const std::vector<int> cells = side(1, 4);  // along x, north faces
  head(r, cells, faces_of(1, 4));
  r.wsebnd.assign(4, 0.0f);
  FLOW_STATE& f = flow;
  f.p(cells[0]) = g * 0.2f;
  for (std::size_t j = 0; j < 4; ++j) {
    const int c = cells[j];
    f.acoef(1, c) = 9.0f;
    // The source terms use this coefficient, not the boundary face's own 9. An outflow cell
    // therefore gets su = 4 * pp and sp = -1 - 4 = -5.
    f.acoef(3, c) = 4.0f;  // the face opposite the boundary face
    f.su(c) = 0.0f;
    f.sp(c) = -1.0f;
    f.flux(1, c) = j % 2 == 0 ? 2.0f : -2.0f;  // out, in, out, in
  }
  BOUND_PP_RECORDS();
  EXPECT_FLOAT_EQ(r.wsebnd(1), 0.2f);
  for (std::size_t j = 1; j < 4; ++j)
    EXPECT_NEAR(r.wsebnd(j + 1), 0.2f + 6e-4f * 100.0f * static_cast<float>(j) / (g * 3.0f), 1e-7f);
  for (std::size_t j = 0; j < 4; ++j) {
    const int c = cells[j], gc = ghost(c, 1);
    EXPECT_EQ(f.acoef(1, c), 0.0f);
    if (j % 2 == 0) {
      const float pp = g * r.wsebnd(j + 1) - f.p(gc);
      EXPECT_FLOAT_EQ(f.pp(gc), pp);
      EXPECT_FLOAT_EQ(f.su(c), 4.0f * pp);
      EXPECT_FLOAT_EQ(f.sp(c), -5.0f);
    } else {
      EXPECT_EQ(f.su(c), 0.0f);
      EXPECT_EQ(f.sp(c), -1.0f);
    }
  }
}

TEST_F(TermsTest, StructureHookRunsLastInThePressureCorrection) {
  basin(3, 3, 10.0f, 2.0f);
  static int calls;
  // The counter is static so the captureless hook can reach it, and it therefore needs a reset
  // when the test is repeated in one process.
  calls = 0;
  bound_terms_hooks.STRUCT_BOUND_PP = [] { ++calls; };
  BOUND_PP_RECORDS();
  EXPECT_EQ(calls, 1);
}

// ---- alternative passes ----------------------------------------------------------
TEST_F(TermsTest, PressureFormImposesTheLevelItself) {
  basin(4, 3, 10.0f, 2.0f);
  const std::vector<int> cells = side(2);
  FLOW_STATE& f = flow;
  for (int c : cells) {
    f.acoef(2, c) = 3.0f;
    f.su(c) = 1.0f;
    f.sp(c) = -1.0f;
  }
  const std::vector<float> level{0.3f, 0.4f, 0.5f};
  // Here the ghost value is the full pressure with nothing subtracted: for the first cell su = 1 +
  // 9.81 * 0.3 * 3 = 9.829, and sp = -1 - 3 = -4.
  BOUND_P_WSE(cells, faces_of(2, 3), level);
  for (std::size_t j = 0; j < 3; ++j) {
    const int c = cells[j], gc = ghost(c, 2);
    EXPECT_FLOAT_EQ(f.p(gc), g * level[j]);
    EXPECT_FLOAT_EQ(f.h(gc), level[j] - grid.zb(gc));
    EXPECT_FLOAT_EQ(f.su(c), 1.0f + g * level[j] * 3.0f);
    EXPECT_FLOAT_EQ(f.sp(c), -4.0f);
    EXPECT_EQ(f.acoef(2, c), 0.0f);
  }
}

TEST_F(TermsTest, GhostLevelFormWritesLevelDepthAndFaceVelocity) {
  basin(4, 3, 10.0f, 2.0f);
  const std::vector<int> cells = side(2);
  FLOW_STATE& f = flow;
  for (int c : cells) {
    f.flux(2, c) = 6.0f;
    f.acoef(2, c) = 3.0f;
  }
  f.iwet(cells[2]) = 0;  // dry: no face velocity
  const std::vector<float> level{0.3f, 0.4f, 0.5f};
  BOUND_GHOST_WSE(cells, faces_of(2, 3), level);
  for (std::size_t j = 0; j < 3; ++j) {
    const int c = cells[j], gc = ghost(c, 2);
    EXPECT_FLOAT_EQ(f.eta(gc), level[j]);
    EXPECT_FLOAT_EQ(f.p(gc), g * level[j]);
    EXPECT_FLOAT_EQ(f.h(gc), level[j] - grid.zb(gc));
    // The face velocity is flux over depth times width, 6 / (2 * 10) = 0.3, using the basin depth
    // of 2 and not the ghost depth just set from the level.
    EXPECT_FLOAT_EQ(f.u(gc), j < 2 ? 6.0f / (2.0f * 10.0f) : 0.0f);
    EXPECT_EQ(f.v(gc), 0.0f);
    EXPECT_EQ(f.acoef(2, c), 3.0f);  // the system is left alone
  }
}

TEST_F(TermsTest, AlternativePassesWalkTheRecords) {
  basin(5, 4, 10.0f, 2.0f);
  BOUND_FLUX_ADD();
  head(bnd.bcflux[0], side(4), faces_of(4, 4));
  BOUND_WSE_ADD();
  head(bnd.bcwse[0], side(2), faces_of(2, 4));
  bnd.bcwse[0].wsebnd.assign(4, 0.7f);
  // With the correction off the pass imposes wsebnd directly, so wsebndc can stay unsized.
  bnd.bcwse[0].wsecorr = false;
  FLOW_STATE& f = flow;
  for (int c : side(4)) f.acoef(4, c) = 2.0f;
  for (int c : side(2)) f.acoef(2, c) = 2.0f;
  // A depth other than the basin's 2 shows that a flux ghost copies the present depth of its cell,
  // and that its level is that depth plus the ghost's bed.
  for (int c : side(4)) f.h(c) = 1.5f;
  BOUND_GHOST_LEVELS();
  for (int c : side(4)) {
    EXPECT_EQ(f.h(ghost(c, 4)), 1.5f);
    EXPECT_FLOAT_EQ(f.eta(ghost(c, 4)), 1.5f + grid.zb(ghost(c, 4)));
    EXPECT_EQ(f.acoef(4, c), 2.0f);
  }
  for (int c : side(2)) EXPECT_FLOAT_EQ(f.eta(ghost(c, 2)), 0.7f);
  // The ghost pass left the coefficients at 2; this pass is the one that clears them, on flux and
  // level faces alike.
  BOUND_PP_PRESSURE();
  for (int c : side(4)) EXPECT_EQ(f.acoef(4, c), 0.0f);
  for (int c : side(2)) {
    EXPECT_EQ(f.acoef(2, c), 0.0f);
    EXPECT_FLOAT_EQ(f.p(ghost(c, 2)), g * 0.7f);
  }
}

}  // namespace
}  // namespace vrx::test
