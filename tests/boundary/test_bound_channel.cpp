// The boundary terms inside the implicit flow step: a channel fed by a flux
// boundary and held at level 0 by a water-level boundary reaches the Manning
// slope and carries the specified flow through every cross-section; a basin
// under a uniform wave forcing along its open side comes to rest when that
// side's level takes the wind-wave correction.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "base/cards.h"
#include "boundary/bound_eval.h"
#include "boundary/boundary_test_util.h"
#include "boundary/terms_fixture.h"
#include "discretisation/discretisation.h"
#include "flow/flow_imp.h"
#include "interp/interp.h"
#include "solvers/solve.h"

namespace vrx::test {
namespace {

class ChannelTest : public TermsTest {
 public:
  void TearDown() override {
    flow_step_hooks = FLOW_STEP_HOOKS{};
    flow_conv = FLOW_CONV_DATA{};
    flow_step_maxima = FLOW_STEP_MAXIMA{};
    water_balance_totals = WATER_BALANCE_TOTALS{};
    flow_step_work = FLOW_STEP_WORK{};
    wall_faces = WALL_FACES{};
    TermsTest::TearDown();
  }
  // Flow and friction cards, then the set-up of a run with the records made
  // so far and every boundary hook of the step installed.
  void start(const std::string& text) {
    control_set_text(text, dir + "/case.vxcards");
    for (control.cur = 0; control.cur < control.lines.size(); ++control.cur) {
      const std::string name = card_name_of(control.lines[control.cur]);
      bool found = false;
      FLOW_HYDRO_CARDS(name, found);
      if (!found) FRIC_CARDS(name, found);
      ASSERT_TRUE(found) << name;
    }
    BOUND_CELLSTRINGS_REGISTER();
    SOLVER_INIT();
    INTERP_DEFAULTS();
    INTERP_INIT();
    BOUND_WALL_FACES();
    FLOW_INIT();
    FRIC_INIT();
    DER_SETUP(flow.iwet, flow_settings.SKEWNESS_CORRECTION);
    FLOW_STATE& f = flow;
    FLOW_WETDRY(0);
    f.iwet1 = f.iwet;
    DER_REFRESH(f.iwet);
    const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
    grid.dzbx.assign(nd, 0.0f);
    grid.dzby.assign(nd, 0.0f);
    grid.zbk.assign(static_cast<std::size_t>(grid_sizes.NMAXFACES), nd, 0.0f);
    DER_GRAD_EVAL_SETTLED(DER_OP_BED, grid.zb, grid.dzbx, grid.dzby);
    INTERP_SCAL_CELL2FACE(grid.zb, 0, grid.zbk, f.iwet, flow_settings.SKEWNESS_CORRECTION,
                          &grid.dzbx, &grid.dzby);
    connect_boundary_hooks();
    FLOW_STEP_WORK_INIT();
    FLOW_GRAD_INTERP();
    FLOW_CONVFLUX();
    FRIC_EVAL();
    FLOW_EDDYVIS();
  }
  // Steps to `hours`, the forcing ramped in over the first half hour.
  static void run(double hours) {
    FLOW_CLOCK& c = flow_clock;
    while (c.TIME_SEC8 < hours * 3600.0 - 1.0) {
      c.FLOW_STEP += 1;
      c.TIME_SEC8 += c.DT_CUR;
      c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
      c.TIME_HOURS = static_cast<float>(c.TIME_SEC8 / 3600.0);
      c.RAMP_FACTOR = std::min(1.0f, c.TIME_HOURS / 0.5f);
      FLOW_IMP();
      FLOW_UPDATE();
    }
  }
};

TEST_F(ChannelTest, FluxInLevelOutStandsAtTheManningSlope) {
  omp_set_num_threads(1);
  const int nx = 40, ny = 4;
  const float dx = 50.0f, depth = 5.0f, Q = 200.0f, n = 0.025f;
  SOLVER_DEFAULTS();
  basin(nx, ny, dx, depth);
  BOUND_FLUX_ADD();
  BC_FLUX_TYPE& q = bnd.bcflux[0];
  head(q, side(4), std::vector<int>(ny, 4));
  q.idnum = 1;
  q.iqtype = 1;
  q.qconst = Q;
  q.angle = 0.0f;
  BOUND_WSE_ADD();
  BC_WSE_TYPE& w = bnd.bcwse[0];
  head(w, side(2), std::vector<int>(ny, 2));
  w.wsecorr = false;
  for (Array1<float>* a : {&w.wsebnd0, &w.wsebnd, &w.wseadj, &w.wsebndc}) a->assign(ny, 0.0f);
  start("HYDRO_TIMESTEP 60\nDURATION_RUN 3\nMANNINGS_N_CONSTANT 0.025\nUSE_WALL_FRICTION_TERMS OFF\n");
  run(3.0);
  const FLOW_STATE& f = flow;
  // Manning: the level falls by n^2 U^2 / h^(4/3) per metre.
  const float U = Q / (ny * dx * depth);
  const float slope = n * n * U * U / std::pow(depth, 4.0f / 3.0f);
  const float drop = (f.eta(cell(0, 1)) - f.eta(cell(nx - 1, 1)));
  const float L = grid.x(cell(nx - 1, 1)) - grid.x(cell(0, 1));
  EXPECT_NEAR(drop / L, slope, 0.05f * slope) << drop;
  for (int ix = 0; ix < nx - 1; ++ix) {
    float s = 0.0f;
    for (int iy = 0; iy < ny; ++iy) s += f.flux(2, cell(ix, iy));
    EXPECT_NEAR(s, Q, 0.01f * Q) << ix;
  }
  EXPECT_EQ(diag_text().find("Problem distributing"), std::string::npos);
}

// Uniform forcing F along x over a basin open on its north side at level 0:
// at rest the surface slopes by F / (g h). With the correction the open side
// takes that slope and the water comes to rest; without it the flat open
// side drives a circulation.
class CorrectionRunTest : public ChannelTest, public ::testing::WithParamInterface<bool> {};

std::vector<float> wave_strx, wave_zero, wave_per;

TEST_P(CorrectionRunTest, OpenSideUnderAlongshoreForcing) {
  const bool corrected = GetParam();
  omp_set_num_threads(1);
  const int nx = 20, ny = 6;
  const float dx = 100.0f, depth = 5.0f, F = 1.0e-4f;
  SOLVER_DEFAULTS();
  basin(nx, ny, dx, depth);
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  wave_strx.assign(nd, F);
  wave_zero.assign(nd, 0.0f);
  wave_per.assign(nd, 8.0f);
  flow_hooks.run_mode = [] { return 3; };
  // The interior feels the same forcing through the momentum sources.
  flow_hooks.wave_fields = [] {
    FLOW_WAVE_FIELDS w;
    w.wavestrx = wave_strx.data();
    w.wavestry = w.wunitx = w.wunity = w.Worb = w.Worbrep = w.Wang = w.Wlen = w.Whgt = w.wdiss =
        wave_zero.data();
    w.Wper = wave_per.data();
    return w;
  };
  BOUND_WSE_ADD();
  BC_WSE_TYPE& w = bnd.bcwse[0];
  head(w, side(1), std::vector<int>(nx, 1));
  w.wsecorr = corrected;
  for (Array1<float>* a : {&w.wsebnd0, &w.wsebnd, &w.wseadj, &w.wsebndc}) a->assign(nx, 0.0f);
  start("HYDRO_TIMESTEP 60\nDURATION_RUN 3\nMANNINGS_N_CONSTANT 0.025\nUSE_WALL_FRICTION_TERMS OFF\n");
  run(3.0);
  const FLOW_STATE& f = flow;
  float vmax = 0.0f;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) vmax = std::max(vmax, std::hypot(f.u(i), f.v(i)));
  const int a = cell(1, ny - 1), b = cell(nx - 2, ny - 1);
  const float tilt = (f.eta(b) - f.eta(a)) / (grid.x(b) - grid.x(a));
  const float want = F / (flow_settings.GRAVITY * depth);
  if (corrected) {
    EXPECT_NEAR(tilt, want, 0.01f * want);
    EXPECT_LT(vmax, 0.002f);
  } else {
    EXPECT_LT(std::fabs(tilt), 0.5f * want);
    EXPECT_GT(vmax, 0.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(Correction, CorrectionRunTest, ::testing::Bool());

// A stretch of coast between two cross-shore boundaries (south and north,
// strings along x) under a uniform alongshore forcing: the boundaries carry
// the friction-balanced current sqrt(F / cfrict) through, and the interior
// runs at the same speed.
TEST_F(ChannelTest, CrossShoreBoundariesCarryTheAlongshoreCurrent) {
  omp_set_num_threads(1);
  const int nx = 6, ny = 16;
  const float dx = 100.0f, depth = 5.0f, F = 1.0e-4f;
  SOLVER_DEFAULTS();
  basin(nx, ny, dx, depth);
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  wave_strx.assign(nd, F);  // read as the y forcing below
  wave_zero.assign(nd, 0.0f);
  wave_per.assign(nd, 8.0f);
  flow_hooks.run_mode = [] { return 3; };
  flow_hooks.wave_fields = [] {
    FLOW_WAVE_FIELDS w;
    w.wavestry = wave_strx.data();
    w.wavestrx = w.wunitx = w.wunity = w.Worb = w.Worbrep = w.Wang = w.Wlen = w.Whgt = w.wdiss =
        wave_zero.data();
    w.Wper = wave_per.data();
    return w;
  };
  for (int d : {3, 1}) {
    BOUND_XSHORE_ADD();
    BC_XSHORE_TYPE& x = bnd.bcxshore.back();
    head(x, side(d), std::vector<int>(nx, d));
    for (Array1<float>* a : {&x.wsebnd, &x.ubnd, &x.vbnd}) a->assign(nx, 0.0f);
  }
  start("HYDRO_TIMESTEP 60\nDURATION_RUN 8\nMANNINGS_N_CONSTANT 0.025\nUSE_WALL_FRICTION_TERMS OFF\n");
  run(8.0);
  const FLOW_STATE& f = flow;
  for (const auto& x : bnd.bcxshore)
    for (int j = 1; j <= x.ncells; ++j) {
      const float want = std::sqrt(F / fric.cfrict(x.cells(j)));
      EXPECT_NEAR(x.vbnd(j), want, 1e-3f * want) << j;
      EXPECT_EQ(x.ubnd(j), 0.0f);
    }
  const float want = std::sqrt(F / fric.cfrict(cell(2, ny / 2)));
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) EXPECT_NEAR(f.v(cell(ix, iy)), want, 0.02f * want) << ix << " " << iy;
}

}  // namespace
}  // namespace vrx::test
