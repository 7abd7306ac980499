// Flux boundaries at run time, the boundary face fluxes and ghost values
// around the pressure correction, the ghost-cell copies, and the agreement of
// the whole boundary pass at 1 and 8 threads.
#include <omp.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "boundary/terms_fixture.h"
#include "flow/flow_imp.h"

namespace vrx::test {
namespace {

// Supplies flux records on the west side, where flow entering the basin runs along positive x at
// angle 0. The specified flow is written straight to qbnd, so no time evaluation is needed before
// the distribution.
class FluxTest : public TermsTest {
 public:
  // A flux record over the first n cells of the west side (face 4).
  BC_FLUX_TYPE& west(int n, float q, float angle) {
    BOUND_FLUX_ADD();
    BC_FLUX_TYPE& r = bnd.bcflux.back();
    r.idnum = 7;
    head(r, side(4, n), std::vector<int>(static_cast<std::size_t>(n), 4));
    r.qbnd = q;
    r.angle = angle;
    return r;
  }
  // Face fluxes are positive out of the cell, so the sign is turned to make inflow positive.
  static float face_flow(const BC_FLUX_TYPE& r, int j) { return -flow.flux(4, r.cells(j)); }
};

TEST_F(FluxTest, StraightBoundarySplitsTheFlowEqually) {
  basin(5, 4, 10.0f, 2.0f);
  BC_FLUX_TYPE& r = west(4, 8.0f, 0.0f);
  BOUND_FLUX_DISTRIB();
  for (int j = 1; j <= 4; ++j) {
    const int c = r.cells(j), gc = ghost(c, 4);
    EXPECT_FLOAT_EQ(face_flow(r, j), 2.0f);
    EXPECT_FLOAT_EQ(flow.u(gc), 8.0f / (4 * 10.0f * 2.0f));
    EXPECT_NEAR(flow.v(gc), 0.0f, 1e-9f);
    // Each face flux is stored twice, once from either side. FACE_BACK gives the ghost's number
    // for the shared face, and the two entries must be exact opposites.
    EXPECT_EQ(flow.flux(grid.FACE_BACK(4, c), gc), -flow.flux(4, c));
  }
  EXPECT_EQ(diag_text().find("Problem distributing"), std::string::npos);
}

TEST_F(FluxTest, DoubledDepthTakesTwoToThePowerOnePointSixSixSeven) {
  basin(5, 4, 10.0f, 2.0f);
  BC_FLUX_TYPE& r = west(2, 10.0f, 0.0f);
  // Only the face depth is changed and the cell's own depth stays at 2, so the split must be
  // weighted by the face value. The faces then carry about 2.39 and 7.61 of the 10.
  flow.hk(4, r.cells(2)) = 4.0f;
  BOUND_FLUX_DISTRIB();
  EXPECT_NEAR(face_flow(r, 2) / face_flow(r, 1), std::pow(2.0f, 1.667f), 1e-5f);
  EXPECT_FLOAT_EQ(face_flow(r, 1) + face_flow(r, 2), 10.0f);
}

TEST_F(FluxTest, ObliqueDirectionStillDeliversTheFlow) {
  basin(5, 4, 10.0f, 2.0f);
  BC_FLUX_TYPE& r = west(4, 8.0f, 60.0f);
  BOUND_FLUX_DISTRIB();
  float q = 0.0f;
  for (int j = 1; j <= 4; ++j) {
    q += face_flow(r, j);
    const int gc = ghost(r.cells(j), 4);
    // Only the component normal to the face carries flow. That component must stay at 8 / (4 * 10
    // * 2) = 0.1, so at 60 degrees the speed has to rise to 0.1 / cos(60 deg) = 0.2.
    const float speed = std::hypot(flow.u(gc), flow.v(gc));
    EXPECT_NEAR(speed, 0.1f / std::cos(std::numbers::pi_v<float> / 3.0f), 1e-6f);
    EXPECT_NEAR(std::atan2(flow.v(gc), flow.u(gc)), std::numbers::pi_v<float> / 3.0f, 1e-6f);
  }
  EXPECT_NEAR(q, 8.0f, 1e-5f);
  EXPECT_EQ(diag_text().find("Problem distributing"), std::string::npos);
}

TEST_F(FluxTest, DryBoundaryWarnsAndZeroFlowDoesNot) {
  basin(5, 4, 10.0f, 2.0f);
  BC_FLUX_TYPE& r = west(4, 0.0f, 0.0f);
  // With all the cells dry there is no face to carry flow. A zero request is still met exactly, so
  // it is tried first, while the diagnostic file holds no warning.
  for (int j = 1; j <= 4; ++j) flow.iwet(r.cells(j)) = 0;
  BOUND_FLUX_DISTRIB();
  EXPECT_EQ(diag_text().find("Problem distributing"), std::string::npos);
  r.qbnd = 5.0f;
  BOUND_FLUX_DISTRIB();
  const std::string t = diag_text();
  EXPECT_NE(t.find("WARNING: Problem distributing flow at flux boundary"), std::string::npos) << t;
  EXPECT_NE(t.find("  Flux Boundary:   "), std::string::npos);
  EXPECT_NE(t.find("  Specified Flux:  "), std::string::npos);
  EXPECT_NE(t.find(" m^3/s"), std::string::npos);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(flow.flux(4, r.cells(j)), 0.0f);
}

TEST_F(FluxTest, ManningFloorWeighsAZeroCoefficient) {
  basin(5, 4, 10.0f, 2.0f);
  BC_FLUX_TYPE& r = west(2, 3.0f, 0.0f);
  fric.coefman(r.cells(1)) = 0.0f;
  // The coefficients 0 and 1.0e-5 must weigh the same, so the floor is at least 1.0e-5. Without a
  // floor, dividing by the zero coefficient would spoil the weights and the ghost velocities.
  fric.coefman(r.cells(2)) = 1.0e-5f;
  BOUND_FLUX_DISTRIB();
  EXPECT_FLOAT_EQ(face_flow(r, 1), face_flow(r, 2));
  EXPECT_TRUE(std::isfinite(flow.u(ghost(r.cells(1), 4))));
}

TEST_F(FluxTest, FacesReportOutflowAndGhostValues) {
  basin(5, 4, 10.0f, 2.0f);
  BC_FLUX_TYPE& r = west(4, 8.0f, 0.0f);
  // Both records are registered because the face, outflow and ghost passes are called without a
  // record and find their cells through the strings.
  register_string(BND_FLUX, r);
  BOUND_XSHORE_ADD();
  BC_XSHORE_TYPE& x = bnd.bcxshore[0];
  head(x, side(2), std::vector<int>(4, 2));
  register_string(BND_XSHORE, x);
  FLOW_STATE& f = flow;
  for (int j = 1; j <= 4; ++j) {
    f.u(ghost(x.cells(j), 2)) = 0.5f;
    // This component runs along the east face, so it must add nothing to the flux: each wet face
    // carries 0.5 * 10 * 2 = 10.
    f.v(ghost(x.cells(j), 2)) = 0.3f;
  }
  f.iwet(x.cells(2)) = 0;
  BOUND_FLUX_DISTRIB();
  // This must follow the distribution. It leaves the distributed fluxes of the flux string as they
  // are and derives those of the cross-shore string from the ghost velocities, with zero at the
  // dry cell.
  BOUND_FLUX_FACES();
  for (int j = 1; j <= 4; ++j) {
    EXPECT_FLOAT_EQ(face_flow(r, j), 2.0f);
    const int c = x.cells(j), gc = ghost(c, 2);
    EXPECT_FLOAT_EQ(f.flux(2, c), j == 2 ? 0.0f : 0.5f * 10.0f * 2.0f);
    EXPECT_EQ(f.flux(grid.FACE_BACK(2, c), gc), -f.flux(2, c));
  }
  // 8 in through the flux string, 3 x 10 out through the cross-shore one.
  EXPECT_NEAR(BOUND_OUTFLOW(), -8.0 + 30.0, 1e-5);
  BOUND_FLUX_REPORT();
  EXPECT_EQ(diag_text().find("Problem distributing"), std::string::npos);
  f.flux(4, r.cells(1)) = 0.0f;  // a quarter of the flow lost
  BOUND_FLUX_REPORT();
  EXPECT_NE(diag_text().find("Problem distributing"), std::string::npos);

  // Ghost correction and levels: flux cells always, cross-shore cells unless
  // the flow leaves through the face.
  for (int j = 1; j <= 4; ++j) {
    f.pp(r.cells(j)) = 0.1f * static_cast<float>(j);
    f.pp(x.cells(j)) = 0.2f * static_cast<float>(j);
    f.p(r.cells(j)) = 9.81f * 0.5f;
    f.p(x.cells(j)) = 9.81f * 0.25f;
    // The value -1 is a marker: where it survives, the level pass has left the ghost alone.
    f.p(ghost(x.cells(j), 2)) = -1.0f;
  }
  f.flux(2, x.cells(1)) = -1.0f;  // inflow at the first cross-shore cell
  // The correction is copied to the ghosts of both strings whatever the flow direction, unlike the
  // levels.
  BOUND_PVFC_GHOSTS();
  BOUND_PVFC_LEVELS();
  for (int j = 1; j <= 4; ++j) {
    const int gr = ghost(r.cells(j), 4), gx = ghost(x.cells(j), 2);
    EXPECT_EQ(f.pp(gr), f.pp(r.cells(j)));
    EXPECT_EQ(f.pp(gx), f.pp(x.cells(j)));
    EXPECT_EQ(f.p(gr), f.p(r.cells(j)));
    // A level of 0.5 over a bed at -2 gives a ghost depth of 2.5.
    EXPECT_FLOAT_EQ(f.h(gr), 0.5f + 2.0f);
    // The dry second cell has zero flux, which does not count as outflow, so its ghost takes the
    // cell's level just as the inflow cell's does. Only the third and fourth ghosts keep the
    // marker.
    const bool outflow = f.flux(2, x.cells(j)) > 0.0f;
    EXPECT_EQ(f.p(gx), outflow ? -1.0f : f.p(x.cells(j))) << j;
  }
}

TEST_F(FluxTest, StructureDischargesFollowTheFaceFluxes) {
  basin(3, 3, 10.0f, 2.0f);
  // A static variable can be used in the lambda without a capture. It is set to zero separately
  // because its value would survive a repeated run of the test.
  static int calls;
  calls = 0;
  bound_terms_hooks.STRUCT_FLUX = [] { ++calls; };
  BOUND_FLUX_FACES();
  EXPECT_EQ(calls, 1);
}

// ---- ghost cells -------------------------------------------------------------------
TEST_F(TermsTest, GhostCopyGivesZeroGradientAcrossEveryString) {
  basin(5, 4, 10.0f, 2.0f);
  Array1<float> phi(static_cast<std::size_t>(grid_sizes.NCELLS_D));
  // Each cell holds its own id, so a copied value tells which cell it came from.
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) phi(i) = static_cast<float>(i);
  const Array1<float> before = phi;
  BOUND_GHOST_COPY(phi);  // no strings: nothing changes
  EXPECT_EQ(phi.vec(), before.vec());
  BC_FLUX_TYPE a;
  head(a, side(4), std::vector<int>(4, 4));
  register_string(BND_FLUX, a);
  BC_FLUX_TYPE b;
  head(b, side(1), std::vector<int>(5, 1));
  // The string is entered as a water-level kind although its head was filled in a flux record: the
  // copy needs nothing but cells and faces.
  register_string(BND_WSE, b);
  BOUND_GHOST_COPY(phi);
  for (int c : side(4)) EXPECT_EQ(phi(ghost(c, 4)), phi(c));
  for (int c : side(1)) EXPECT_EQ(phi(ghost(c, 1)), phi(c));
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) EXPECT_EQ(phi(i), before(i));
  // The corner cell belongs to the west string, yet only the ghost beyond its listed face may
  // change; the one to the south keeps its value.
  EXPECT_EQ(phi(ghost(cell(0, 0), 3)), before(ghost(cell(0, 0), 3)));  // a wall ghost
}

TEST_F(TermsTest, GhostLevelAndDischargeCopies) {
  basin(5, 4, 10.0f, 2.0f);
  const std::vector<int> cells = side(2);
  const std::vector<int> faces(4, 2);
  FLOW_STATE& f = flow;
  for (int c : cells) {
    f.p(c) = 9.81f * 0.5f;
    f.u(c) = 0.4f;
    f.v(c) = -0.2f;
    f.h(c) = 2.5f;
  }
  // Only the first ghost's bed is raised. Its depth would be 0.5 - 1.0 = -0.5, so it is held at
  // the minimum depth, while the others get 0.5 + 2.0 = 2.5.
  grid.zb(ghost(cells[0], 2)) = 1.0f;  // bed above the level
  BOUND_GHOST_LEVEL_COPY(cells, faces);
  EXPECT_EQ(f.h(ghost(cells[0], 2)), flow_settings.MIN_DEPTH);
  for (std::size_t j = 1; j < 4; ++j) {
    const int gc = ghost(cells[j], 2);
    EXPECT_EQ(f.p(gc), f.p(cells[j]));
    EXPECT_FLOAT_EQ(f.h(gc), 0.5f - grid.zb(gc));
  }
  f.iwet(cells[1]) = 0;
  // The ghost velocity is scaled by the ratio of cell depth to ghost depth so that the discharge
  // per width is kept. It therefore relies on the ghost depths set by the level copy above. A dry
  // cell gives its ghost zero velocity.
  BOUND_GHOST_DISCHARGE_COPY(cells, faces);
  EXPECT_FLOAT_EQ(f.u(ghost(cells[0], 2)), 0.4f * 2.5f / flow_settings.MIN_DEPTH);
  EXPECT_EQ(f.u(ghost(cells[1], 2)), 0.0f);
  EXPECT_EQ(f.v(ghost(cells[1], 2)), 0.0f);
  EXPECT_FLOAT_EQ(f.v(ghost(cells[2], 2)), -0.2f * 2.5f / 2.5f);
  for (int c : cells) f.u(ghost(c, 2)) = 1.0f;
  for (int c : cells) f.v(ghost(c, 2)) = 0.0f;
  BOUND_FACE_FLUX_SET(cells, faces);
  // The flux uses the face depth, still 2 from the basin, and not the cell depth of 2.5 set above:
  // 1 * 10 * 2 = 20.
  EXPECT_FLOAT_EQ(f.flux(2, cells[0]), 10.0f * 2.0f);
  EXPECT_EQ(f.flux(2, cells[1]), 0.0f);  // dry interior cell
}

// ---- thread count ----------------------------------------------------------------------
// The whole boundary pass (flux distribution, momentum and pressure-correction
// terms with the flow model's dry-cell and wet/dry passes) on a basin with
// dry cells and a record of every kind gives the same bits at 1 and 8 threads.
TEST_F(TermsTest, BoundaryPassesAgreeBitwiseAtOneAndEightThreads) {
  const int n = 24;
  auto run = [&](int threads) {
    // Old records are dropped first, because each run appends its own and fills them by index 0.
    BOUND_DEFAULTS();
    basin(n, n, 50.0f, 3.0f);
    omp_set_num_threads(threads);
    FLOW_STATE& f = flow;
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      // The pattern repeats every 17 ids while a row has 24 cells, so neighbours differ in both
      // directions, yet both runs start from identical values.
      const float s = static_cast<float>(i % 17) / 17.0f;
      f.u(i) = 0.3f * s;
      f.v(i) = -0.2f * s;
      f.p(i) = 9.81f * 0.1f * s;
      f.h(i) = 3.0f + s;
      f.vis(i) = 0.5f + s;
      f.uv(i) = 0.4f;
      f.su(i) = s;
      f.sv(i) = -s;
      f.sp(i) = -1.0f - s;
      for (int k = 1; k <= 4; ++k) {
        f.acoef(k, i) = 1.0f + s * static_cast<float>(k);
        f.visk(k, i) = 0.7f;
        f.flux(k, i) = (k % 2 == 0 ? 1.0f : -1.0f) * s;
      }
    }
    for (int ix = 8; ix < 12; ++ix) f.iwet(cell(ix, 10)) = 0;
    // This dry cell lies within the flux record below, which covers rows 2 to 9 of the west side,
    // so the distribution has to pass over it. The four dry cells above lie in the interior.
    f.iwet(cell(0, 5)) = 0;
    bound_met.wind_curves = true;
    bound_met.taucx = 2.0e-4f;
    bound_met.taucy = 1.0e-4f;
    // Cuts a run of cells out of a side. The ranges used below do not overlap: the west side holds
    // rows 2 to 9 and 12 to 19, the north side columns 2 to 7 and 10 to 15. No two records
    // therefore write the same ghost.
    auto cells = [&](int d, int from, int count) {
      std::vector<int> c = side(d);
      return std::vector<int>(c.begin() + from, c.begin() + from + count);
    };
    BOUND_FLUX_ADD();
    head(bnd.bcflux[0], cells(4, 2, 8), std::vector<int>(8, 4));
    bnd.bcflux[0].qbnd = 40.0f;
    bnd.bcflux[0].angle = 0.0f;
    BOUND_TIDAL_ADD();
    head(bnd.bctidal[0], cells(2, 2, 8), std::vector<int>(8, 2));
    bnd.bctidal[0].wsebnd.assign(8, 0.3f);
    bnd.bctidal[0].wsebndc.assign(8, 0.0f);
    BOUND_WSE_ADD();
    head(bnd.bcwse[0], cells(1, 2, 6), std::vector<int>(6, 1));
    bnd.bcwse[0].wsebnd.assign(6, 0.2f);
    bnd.bcwse[0].wsebndc.assign(6, 0.0f);
    BOUND_MULTIWSEVEL_ADD();
    head(bnd.bcmultiwsevel[0], cells(1, 10, 6), std::vector<int>(6, 1));
    for (Array1<float>* a : {&bnd.bcmultiwsevel[0].wsebnd, &bnd.bcmultiwsevel[0].ubnd,
                             &bnd.bcmultiwsevel[0].vbnd})
      a->assign(6, 0.1f);
    BOUND_XSHORE_ADD();
    head(bnd.bcxshore[0], cells(3, 2, 10), std::vector<int>(10, 3));
    for (Array1<float>* a : {&bnd.bcxshore[0].wsebnd, &bnd.bcxshore[0].ubnd, &bnd.bcxshore[0].vbnd})
      a->assign(10, 0.0f);
    BOUND_TDBWSEVEL_ADD();
    head(bnd.bctdbwsevel[0], cells(4, 12, 8), std::vector<int>(8, 4));
    // Turns on the level correction for this record; its corrected levels are among the compared
    // results.
    bnd.bctdbwsevel[0].wsecorr = true;
    for (Array1<float>* a : {&bnd.bctdbwsevel[0].wsebnd, &bnd.bctdbwsevel[0].wsebndc,
                             &bnd.bctdbwsevel[0].ubnd, &bnd.bctdbwsevel[0].vbnd})
      a->assign(8, 0.05f);
    flow_step_hooks = FLOW_STEP_HOOKS{};
    flow_step_hooks.BOUND_UV_RECORDS = BOUND_UV_RECORDS;
    flow_step_hooks.BOUND_UV_AFTER = BOUND_UV_AFTER;
    flow_step_hooks.BOUND_PP_RECORDS = BOUND_PP_RECORDS;
    flow_clock.FLOW_ITER = 1;
    BOUND_FLUX_DISTRIB();
    BOUND_UV();
    BOUND_PP();
    BOUND_FLUX_FACES();
    // The fixture's TearDown does not reset these hooks, so they are cleared here to keep them out
    // of later tests.
    flow_step_hooks = FLOW_STEP_HOOKS{};
    std::vector<std::vector<float>> out;
    for (const Array1<float>* a : {&f.u, &f.v, &f.su, &f.sv, &f.sp, &f.spu, &f.spv, &f.pp})
      out.push_back(a->vec());
    // The face arrays are copied as one block of four faces per cell, ghosts included.
    out.push_back(std::vector<float>(f.acoef.data(), f.acoef.data() + 4 * grid_sizes.NCELLS_D));
    out.push_back(std::vector<float>(f.flux.data(), f.flux.data() + 4 * grid_sizes.NCELLS_D));
    out.push_back(bnd.bcxshore[0].ubnd.vec());
    out.push_back(bnd.bctdbwsevel[0].wsebndc.vec());
    return out;
  };
  const auto one = run(1);
  const auto eight = run(8);
  ASSERT_EQ(one.size(), eight.size());
  for (std::size_t a = 0; a < one.size(); ++a) {
    // The sizes must match before the bytes are compared, since the length is taken from the first
    // run alone. A byte comparison also tells 0.0 from -0.0, which float equality would not.
    ASSERT_EQ(one[a].size(), eight[a].size());
    EXPECT_EQ(0, std::memcmp(one[a].data(), eight[a].data(), one[a].size() * sizeof(float))) << a;
  }
}

}  // namespace
}  // namespace vrx::test
