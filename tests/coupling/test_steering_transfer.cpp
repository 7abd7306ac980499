// The transfers of a coupled run: the flow state to the wave grid (every
// bed, level and current rule, a dry strip, a wave grid overhanging the flow
// grid) and the wave model's results back to the flow cells (each quarter
// turn of the wave model's grid, the breaking mask, smoothing).
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "base/diag.h"
#include "boundary/boundary_data.h"
#include "coupling/coupling.h"
#include "coupling/steering_arrays.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/grid_transfer.h"
#include "support/test_support.h"
#include "wave/wave_grid_data.h"

namespace vrx {
namespace {

// Level, current and wave flux velocity as linear fields of the flow grid's
// own coordinates.
float level(float x, float y) { return 0.1f + 0.001f * x + 0.002f * y; }
float ucur(float x, float) { return 0.3f + 0.001f * x; }
float vcur(float, float y) { return -0.2f + 0.002f * y; }
constexpr float kUs = 0.01f, kVs = 0.02f;

class SetWave : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::make_temp_dir("setwave");
    diag_file_data = DIAG_FILE{};
    STEERING_DEFAULTS();
    GRID_DEFAULTS();
    grid = GRID_ARRAYS{};
    grid_sizes = GRID_SIZES{};
    bnd = BOUNDARY_DATA{};
    flow = FLOW_STATE{};
    flow_settings = FLOW_SETTINGS{};
    wave = WAVE_GRID_DATA{};
    // 40 x 20 cells of 10 m at 30 degrees; flat bed 3 m below the datum.
    std::ostringstream s;
    s << "GRID_VERSION 1.0\nGRID_ANGLE 30 'deg'\nGRID_ORIGIN_X 1000 'm'\nGRID_ORIGIN_Y 2000 'm'\n"
      << "GRID_NUMBER_CELLS_X 40\nGRID_NUMBER_CELLS_Y 20\nGRID_RESOLUTION_X 10 m\n"
      << "GRID_RESOLUTION_Y 10 m\nGRID_DEPTHS_BEGIN\n";
    for (int k = 0; k < 800; ++k) s << "3.0\n";
    s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
    for (int k = 0; k < 800; ++k) s << "1\n";
    s << "GRID_ACTIVITY_END\n";
    grid_settings.grid_file = dir + "/g.cart";
    test::write_file(grid_settings.grid_file, s.str());
    grid_settings.MESH_TYPE = MESH_CARTESIAN;
    GRID_CART_READ();
    GEO_INIT();
    const int nd = grid_sizes.NCELLS_D;
    // The west column is open.
    CELLSTRING_TYPE cs;
    for (int c = 1; c <= grid_sizes.NCELLS; ++c)
      if (grid.CELL_I(c) == 1) {
        ++cs.ncells;
        cs.cells.vec().push_back(c);
      }
    bnd.cellstrings.push_back(cs);
    // The flow state; a dry strip of columns 20 and 21 (ghosts follow
    // their cells).
    flow.p.assign(nd);
    flow.u.assign(nd);
    flow.v.assign(nd);
    flow.us.assign(nd, kUs);
    flow.vs.assign(nd, kVs);
    flow.iwet.assign(nd, 1);
    for (int c = 1; c <= nd; ++c) {
      flow.p(c) = flow_settings.GRAVITY * level(grid.x(c), grid.y(c));
      flow.u(c) = ucur(grid.x(c), grid.y(c));
      flow.v(c) = vcur(grid.x(c), grid.y(c));
    }
    for (int c = 1; c <= grid_sizes.NCELLS; ++c)
      if (grid.CELL_I(c) == 20 || grid.CELL_I(c) == 21) flow.iwet(c) = 0;
    // The bed rose 0.1 m since the start.
    bathy_update.zb0 = grid.zb;
    for (int c = 1; c <= nd; ++c) grid.zb(c) += 0.1f;
    // A wave grid of 7 m cells at 20 degrees reaching 2 cells beyond the
    // flow grid on every side, 5 m deep at start-up.
    STEERING_DATA& st = steering;
    st.wave_nx = 62;
    st.wave_ny = 36;
    st.wave_angle = 340.0f;
    // origin: the flow grid's local (-14, -14) turned back to global
    interp_detail::carry_between_frames(1000.0, 2000.0, 330.0f, 0.0, 0.0, 0.0f, -14.0f, -14.0f,
                                        ox, oy);
    st.wave_x0 = ox;
    st.wave_y0 = oy;
    STEERING_ALLOC_FLOW();
    STEERING_ALLOC_WAVE();
    STEERING_ALLOC_TOWAVE();
    STEERING_WAVE_ARRAYS& a = steering_wave;
    for (int i = 1; i <= st.wave_nx; ++i) {
      a.wg_dx(i) = 7.0f;
      a.wg_xc(i) = 7.0f * i - 3.5f;
    }
    for (int j = 1; j <= st.wave_ny; ++j) {
      a.wg_dy(j) = 7.0f;
      a.wg_yc(j) = 7.0f * j - 3.5f;
    }
    a.wg_dep0.assign(st.wave_nx, st.wave_ny, 5.0f);
    a.wg_dep = a.wg_h = a.wg_dep0;
    st.flwav_file = dir + "/Intpcoef_flwav.bin";
    st.wavfl_file = dir + "/Intpcoef_wavfl.bin";
    testing::internal::CaptureStdout();
    STEERING_INTPCOEF_FLWAV();
    testing::internal::GetCapturedStdout();
    wave.eta.assign(st.wave_nx, st.wave_ny, 0.0f);
    wave.ucur0.assign(st.wave_nx, st.wave_ny, 0.0f);
    wave.vcur0.assign(st.wave_nx, st.wave_ny, 0.0f);
    wave.dep0.assign(st.wave_nx, st.wave_ny, 5.0f);
    st.tide_flow_time = 0.25f;
    st.tide_wave_time = 0.40f;
  }
  void TearDown() override {
    grid = GRID_ARRAYS{};
    grid_sizes = GRID_SIZES{};
    bnd = BOUNDARY_DATA{};
    flow = FLOW_STATE{};
    wave = WAVE_GRID_DATA{};
    steering_wave = STEERING_WAVE_ARRAYS{};
    wave_forcing = WAVE_FORCING{};
    bathy_update = BATHY_UPDATE_DATA{};
    omp_set_num_threads(omp_get_num_procs());
  }
  std::string dir;
  float ox = 0, oy = 0;
};

TEST_F(SetWave, RulesOnAnOverhangingGridWithADryStrip) {
  const STEERING_DATA& st = steering;
  const STEERING_WAVE_ARRAYS& a = steering_wave;
  const int nx = st.wave_nx, ny = st.wave_ny;
  const float th = (grid_settings.GRID_ROTATION - st.wave_angle) * 0.0174532924f;
  for (int zb = 0; zb <= 3; ++zb)
    for (int wse = 0; wse <= 3; ++wse)
      for (int vel = 0; vel <= 1; ++vel) {
        SCOPED_TRACE("bed " + std::to_string(zb) + " level " + std::to_string(wse) + " current " +
                     std::to_string(vel));
        steering.zb_rule = zb;
        steering.wse_rule = wse;
        steering.vel_rule = vel;
        steering_wave.wg_dep = steering_wave.wg_dep0;
        wave.dep0.assign(nx, ny, 5.0f);
        testing::internal::CaptureStdout();
        SETWAVE();
        testing::internal::GetCapturedStdout();
        int all_wet = 0, dry = 0;
        for (int j = 1; j <= ny; ++j)
          for (int i = 1; i <= nx; ++i) {
            // Nothing the wave model receives is a fill value.
            for (float v : {wave.eta(i, j), wave.ucur0(i, j), wave.vcur0(i, j), wave.dep0(i, j)})
              ASSERT_TRUE(std::isfinite(v) && v > -900.0f) << i << "," << j;
            const std::size_t p = static_cast<std::size_t>(j - 1) * nx + i;
            const int k = a.flwav_idx(1, p);
            bool wet = k == 3 || k == 4;  // interpolating stencils
            for (int m = 1; m <= k; ++m) wet = wet && flow.iwet(a.flwav_idx(m + 1, p)) == 1;
            bool drystencil = k > 0;
            for (int m = 1; m <= k; ++m) drystencil = drystencil && flow.iwet(a.flwav_idx(m + 1, p)) == 0;
            if (drystencil) {
              ++dry;
              EXPECT_EQ(a.wg_h(i, j), 1.0e-5f);
              // No water over its bed (the still water stands above it).
              EXPECT_EQ(wave.eta(i, j), -5.0f);
              EXPECT_EQ(wave.ucur0(i, j), 0.0f);
              EXPECT_EQ(wave.dep0(i, j), 5.0f);  // not written
            }
            if (!wet) continue;
            ++all_wet;
            float xl, yl;
            interp_detail::carry_between_frames(st.wave_x0, st.wave_y0, st.wave_angle, 1000.0,
                                                2000.0, grid_settings.GRID_ROTATION, a.wg_xc(i),
                                                a.wg_yc(j), xl, yl);
            const float want_eta[4] = {0.0f, level(xl, yl), st.tide_wave_time,
                                       level(xl, yl) + st.tide_wave_time - st.tide_flow_time};
            EXPECT_NEAR(wave.eta(i, j), want_eta[wse], 1.0e-4f) << i << "," << j;
            const float u = ucur(xl, yl) - kUs, v = vcur(xl, yl) - kVs;
            const float wu = vel ? std::cos(th) * u - std::sin(th) * v : 0.0f;
            const float wv = vel ? std::sin(th) * u + std::cos(th) * v : 0.0f;
            EXPECT_NEAR(wave.ucur0(i, j), wu, 1.0e-4f) << i << "," << j;
            EXPECT_NEAR(wave.vcur0(i, j), wv, 1.0e-4f) << i << "," << j;
            const float want_dep[4] = {5.0f, 2.9f, 4.9f, 2.9f};
            EXPECT_NEAR(a.wg_dep(i, j), want_dep[zb], 1.0e-4f) << i << "," << j;
            EXPECT_NEAR(wave.dep0(i, j), want_dep[zb], 1.0e-4f) << i << "," << j;
            EXPECT_NEAR(a.wg_h(i, j), want_dep[zb] + want_eta[wse], 1.0e-4f);
          }
        EXPECT_GT(all_wet, nx * ny / 2);
        EXPECT_GT(dry, 0);
      }
}

// Outside the flow grid's reach: the level rules without a flow value (the
// still water, the mean level of the flow's wet cells, with the tide's
// change for rule 3), and no rescaled old value at a second call.
TEST_F(SetWave, CellsBeyondTheFlowGridTakeTheRuleWithoutFlowValue) {
  const int nx = steering.wave_nx, ny = steering.wave_ny;
  const STEERING_WAVE_ARRAYS& a = steering_wave;
  std::size_t p0 = 0;
  for (std::size_t p = 1; p <= a.flwav_idx.n2() && p0 == 0; ++p)
    if (a.flwav_idx(1, p) == -1) p0 = p;
  ASSERT_GT(p0, 0u);
  const int i = static_cast<int>((p0 - 1) % nx) + 1, j = static_cast<int>((p0 - 1) / nx) + 1;
  steering.vel_rule = 1;
  for (int wse : {1, 3}) {
    steering.wse_rule = wse;
    for (int call = 0; call < 2; ++call) {
      testing::internal::CaptureStdout();
      SETWAVE();
      testing::internal::GetCapturedStdout();
      // The still water: the mean level of the flow's wet cells.
      double sum = 0.0;
      int wet = 0;
      for (int c = 1; c <= grid_sizes.NCELLS; ++c)
        if (flow.iwet(c) == 1) sum += flow.p(c) * flow_settings.gravinv, ++wet;
      const float still = static_cast<float>(sum / wet);
      const float want = wse == 1 ? still : still + steering.tide_wave_time - steering.tide_flow_time;
      EXPECT_FLOAT_EQ(wave.eta(i, j), want) << "rule " << wse << " call " << call;
      EXPECT_EQ(wave.ucur0(i, j), 0.0f);
    }
  }
  (void)ny;
}

// SETWAVE gives the same fields at one and at several threads.
TEST_F(SetWave, SameAtAnyThreadCount) {
  steering.zb_rule = 1;
  steering.wse_rule = 3;
  steering.vel_rule = 1;
  Array2<float> ref[4];
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    steering_wave.wg_dep = steering_wave.wg_dep0;
    testing::internal::CaptureStdout();
    SETWAVE();
    testing::internal::GetCapturedStdout();
    const Array2<float>* now[4] = {&wave.eta, &wave.ucur0, &wave.vcur0, &steering_wave.wg_h};
    for (int k = 0; k < 4; ++k) {
      if (threads == 1) {
        ref[k] = *now[k];
      } else {
        EXPECT_EQ(std::memcmp(ref[k].data(), now[k]->data(), ref[k].n1() * ref[k].n2() * 4), 0);
      }
    }
  }
}

// The plain transfers: a linear wave-grid field to the flow cells and back
// (copy rule) keeps its values inside both grids.
TEST_F(SetWave, PlainTransfersRoundTrip) {
  testing::internal::CaptureStdout();
  STEERING_INTPCOEF_WAVFL();
  testing::internal::GetCapturedStdout();
  const STEERING_WAVE_ARRAYS& a = steering_wave;
  const int nx = steering.wave_nx, ny = steering.wave_ny, nd = grid_sizes.NCELLS_D;
  auto field = [](float x, float y) { return 2.0f + 0.01f * x - 0.02f * y; };
  Array2<float> wx(nx, ny), wy(nx, ny);
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      wx(i, j) = field(a.wg_xc(i), a.wg_yc(j));
      wy(i, j) = -wx(i, j);
    }
  Array1<float> fx(static_cast<std::size_t>(nd)), fy(static_cast<std::size_t>(nd));
  WAVE_TOFLOW_VEC(wx, wy, fx, fy);
  Array1<float> fs(static_cast<std::size_t>(nd));
  WAVE_TOFLOW_SCAL(wx, fs);
  flow.iwet.assign(nd, 1);
  Array2<float> back(nx, ny, -5.0f), bx(nx, ny, -5.0f), by(nx, ny, -5.0f);
  WAVE_FROMFLOW_SCAL(fs, back, 3);
  WAVE_FROMFLOW_VEC(fx, fy, bx, by, 3);
  int inner = 0;
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      const std::size_t p = static_cast<std::size_t>(j - 1) * nx + i;
      const int k = a.flwav_idx(1, p);
      // Points whose flow stencil lies well inside the wave grid's centres
      // (a flow cell in its outer half cells takes the edge value).
      if ((k != 3 && k != 4) || i < 4 || j < 4 || i > nx - 3 || j > ny - 3) continue;
      ++inner;
      EXPECT_NEAR(back(i, j), wx(i, j), 1.0e-4f) << i << "," << j;
      EXPECT_NEAR(bx(i, j), wx(i, j), 1.0e-4f);
      EXPECT_NEAR(by(i, j), wy(i, j), 1.0e-4f);
    }
  EXPECT_GT(inner, nx * ny / 3);
}

// ---- the wave model's results back to the flow cells -------------------------------

class GetWave : public testing::Test {
 protected:
  static constexpr int NX = 4, NY = 3;
  void SetUp() override {
    STEERING_DEFAULTS();
    flow_settings = FLOW_SETTINGS{};
    wave = WAVE_GRID_DATA{};
    grid_sizes = GRID_SIZES{};
    grid_sizes.NCELLS = grid_sizes.NCELLS_D = NX * NY;
    grid_settings.GRID_ROTATION = 330.0f;
    STEERING_DATA& st = steering;
    st.wave_nx = NX;
    st.wave_ny = NY;
    st.wave_angle = 15.0f;
    st.smooth_breaking = st.smooth_diss = st.smooth_stress = st.smooth_period = 0;
    STEERING_ALLOC_FLOW();
    STEERING_ALLOC_WAVE();
    STEERING_ALLOC_TOWAVE();
    steering_wave.wg_h.assign(NX, NY, 3.0f);
    // Flow cell i + NX (j-1) sits on wave cell (i, j).
    for (int j = 1; j <= NY; ++j)
      for (int i = 1; i <= NX; ++i) {
        const int c = i + NX * (j - 1);
        wave_forcing.wavfl_ij(1, c) = i;
        wave_forcing.wavfl_ij(2, c) = j;
        wave_forcing.wavfl_w(1, c) = 1.0f;
      }
  }
  void TearDown() override {
    wave = WAVE_GRID_DATA{};
    grid_sizes = GRID_SIZES{};
    steering_wave = STEERING_WAVE_ARRAYS{};
    wave_forcing = WAVE_FORCING{};
  }
  // Results on the turned grid of irot quarter turns: H = i' + 100 j',
  // direction 0, forcing (1, 0), breaking everywhere.
  void results(int irot, int brk = 1) {
    const int ni = irot % 2 ? NY : NX, nj = irot % 2 ? NX : NY;
    wave.irot = irot;
    wave.nis = ni;
    wave.njs = nj;
    for (Array2<float>* f : {&wave.hout_fld, &wave.tp_fld, &wave.dir_fld, &wave.dbrk_fld,
                             &wave.wfx, &wave.wfy})
      f->assign(ni, nj, 0.0f);
    wave.ibrk.assign(ni, nj, brk);
    for (int r = 1; r <= nj; ++r)
      for (int c = 1; c <= ni; ++c) {
        wave.hout_fld(c, r) = static_cast<float>(c + 100 * r);
        wave.tp_fld(c, r) = 8.0f;
        wave.wfx(c, r) = 1.0f;
        wave.dbrk_fld(c, r) = -0.01f;  // dissipation as the wave model signs it
      }
  }
  std::string get() {
    testing::internal::CaptureStdout();
    GETWAVE();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(GetWave, QuarterTurnsLandInTheirCellsAndTurnTheVectors) {
  for (int irot = 0; irot <= 3; ++irot) {
    SCOPED_TRACE(irot);
    results(irot);
    const std::string out = get();
    EXPECT_NE(out.find("  imod=" + std::string(irot < 10 ? "  " : " ") + std::to_string(irot)),
              std::string::npos)
        << out;
    const float q[4] = {0.0f, -90.0f, -180.0f, 90.0f};
    const float phi = (330.0f - 15.0f) * 0.0174532924f;
    const float phiq = (330.0f - 15.0f + q[irot]) * 0.0174532924f;
    for (int j = 1; j <= NY; ++j)
      for (int i = 1; i <= NX; ++i) {
        int ci, rj;  // the turned grid's cell of wave cell (i, j)
        switch (irot) {
          case 0: ci = i; rj = j; break;
          case 1: ci = j; rj = NX + 1 - i; break;
          case 2: ci = NX + 1 - i; rj = NY + 1 - j; break;
          default: ci = NY + 1 - j; rj = i; break;
        }
        const int c = i + NX * (j - 1);
        EXPECT_EQ(steering_wave.wg_hgt(i, j), static_cast<float>(ci + 100 * rj)) << i << "," << j;
        EXPECT_EQ(wave_forcing.Whgt_next(c), static_cast<float>(ci + 100 * rj));
        EXPECT_EQ(wave_forcing.Wper_next(c), 8.0f);
        EXPECT_FLOAT_EQ(wave_forcing.wdiss_next(c), 0.01f * 1025.0f);
        EXPECT_EQ(wave_forcing.wbrk_next(c), 1.0f);
        // Direction 0 of the wave grid's own axes, in the flow grid's axes.
        EXPECT_NEAR(wave_forcing.wunitx_next(c), std::cos(phi), 1e-6f);
        EXPECT_NEAR(wave_forcing.wunity_next(c), -std::sin(phi), 1e-6f);
        // Forcing along the turned grid's first axis.
        EXPECT_NEAR(wave_forcing.wavestrx_next(c), std::cos(phiq), 1e-6f);
        EXPECT_NEAR(wave_forcing.wavestry_next(c), -std::sin(phiq), 1e-6f);
      }
  }
}

TEST_F(GetWave, BreakingMaskAndSmoothing) {
  // Flag 0: no dissipation, no breaking, no forcing.
  results(0, 0);
  get();
  for (int c = 1; c <= NX * NY; ++c) {
    EXPECT_EQ(wave_forcing.wdiss_next(c), 0.0f);
    EXPECT_EQ(wave_forcing.wbrk_next(c), 0.0f);
    EXPECT_EQ(wave_forcing.wavestrx_next(c), 0.0f);
  }
  // One breaking cell with dissipation 6 smooths to 2 and four 1s.
  results(0, 0);
  wave.ibrk(2, 2) = 1;
  wave.dbrk_fld(2, 2) = -6.0f / 1025.0f;
  steering.smooth_diss = 1;
  get();
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) {
      const int d = std::abs(i - 2) + std::abs(j - 2);
      const float want = d == 0 ? 2.0f : d == 1 ? 1.0f : 0.0f;
      EXPECT_NEAR(wave_forcing.wdiss_next(i + NX * (j - 1)), want, 1e-5f) << i << "," << j;
    }
  // Dry wave cells count as breaking while the mask is smoothed.
  results(0, 0);
  steering.smooth_diss = 0;
  steering.smooth_breaking = 1;
  steering_wave.wg_h(4, 3) = 0.01f;
  get();
  EXPECT_NEAR(wave_forcing.wbrk_next(4 + NX * 2), 4.0f / 6.0f, 1e-6f);  // own twice, two outside
  EXPECT_NEAR(wave_forcing.wbrk_next(3 + NX * 2), 1.0f / 6.0f, 1e-6f);
  EXPECT_EQ(wave_forcing.wbrk_next(1), 0.0f);
}

}  // namespace
}  // namespace vrx
