// The wave forcing of every flow step: the blend in time of the last and
// next wave fields with the ramp, the fields fitted to the flow's depth and
// wet cells with the wave mass-flux velocity, the mass flux's momentum on
// the wave grid, and the wave stresses in the momentum sources.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <string>
#include <vector>

#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "support/test_support.h"
#include "wave/wave_grid_data.h"
#include "wave/wave_solver.h"

namespace vrx {
namespace {

// Four active cells and two ghosts.
void small_grid() {
  STEERING_DEFAULTS();
  flow_settings = FLOW_SETTINGS{};
  flow_clock = FLOW_CLOCK{};
  grid_sizes = GRID_SIZES{};
  grid_sizes.NCELLS = 4;
  grid_sizes.NCELLS_D = 6;
  wave_forcing = WAVE_FORCING{};
  roller_data = ROLLER_DATA{};
  sed_params = SED_PARAMS{};
  WAVE_FORCING_ALLOC();
}

struct Copy {
  float H, T, D, B, Fx, Fy, ux, uy;
};

void set_copies(const Copy& last, const Copy& next) {
  WAVE_FORCING& w = wave_forcing;
  for (int i = 1; i <= 6; ++i) {
    w.Whgt_last(i) = last.H, w.Whgt_next(i) = next.H;
    w.Wper_last(i) = last.T, w.Wper_next(i) = next.T;
    w.wdiss_last(i) = last.D, w.wdiss_next(i) = next.D;
    w.wbrk_last(i) = last.B, w.wbrk_next(i) = next.B;
    w.wavestrx_last(i) = last.Fx, w.wavestrx_next(i) = next.Fx;
    w.wavestry_last(i) = last.Fy, w.wavestry_next(i) = next.Fy;
    w.wunitx_last(i) = last.ux, w.wunitx_next(i) = next.ux;
    w.wunity_last(i) = last.uy, w.wunity_next(i) = next.uy;
  }
}

// The one list of the eight blended fields: eight distinct fields of the
// wave forcing with their own last and next copies, all sized by the
// allocation, and the copies between the ends go through it for every one.
TEST(WaveBlendRamp, OneListOfTheBlendedFields) {
  small_grid();
  WAVE_FORCING& w = wave_forcing;
  const auto list = wave_blended_fields();
  const Array1<float>* expected[8][3] = {
      {&w.Whgt, &w.Whgt_last, &w.Whgt_next},         {&w.Wper, &w.Wper_last, &w.Wper_next},
      {&w.wdiss, &w.wdiss_last, &w.wdiss_next},      {&w.wbrk, &w.wbrk_last, &w.wbrk_next},
      {&w.wavestrx, &w.wavestrx_last, &w.wavestrx_next}, {&w.wavestry, &w.wavestry_last, &w.wavestry_next},
      {&w.wunitx, &w.wunitx_last, &w.wunitx_next},   {&w.wunity, &w.wunity_last, &w.wunity_next}};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(list[k].cur, expected[k][0]) << list[k].name;
    EXPECT_EQ(list[k].last, expected[k][1]) << list[k].name;
    EXPECT_EQ(list[k].next, expected[k][2]) << list[k].name;
    for (const Array1<float>* a : expected[k]) EXPECT_EQ(a->size(), 6u) << list[k].name;
    for (int m = 0; m < k; ++m) EXPECT_STRNE(list[k].name, list[m].name);
  }
  for (int k = 0; k < 8; ++k)
    for (int i = 1; i <= 6; ++i) (*list[k].last)(i) = 10.0f * k + i, (*list[k].next)(i) = -1.0f;
  WAVE_BLENDED_LAST_TO_NEXT();
  for (int k = 0; k < 8; ++k)
    for (int i = 1; i <= 6; ++i) EXPECT_EQ((*list[k].next)(i), 10.0f * k + i) << list[k].name << " " << i;
  for (int k = 0; k < 8; ++k)
    for (int i = 1; i <= 6; ++i) (*list[k].next)(i) = 100.0f + k * i, (*list[k].last)(i) = 0.0f;
  WAVE_BLENDED_NEXT_TO_LAST();
  for (int k = 0; k < 8; ++k)
    for (int i = 1; i <= 6; ++i) EXPECT_EQ((*list[k].last)(i), 100.0f + k * i) << list[k].name << " " << i;
}

TEST(WaveBlendRamp, TableOfTimesRampsAndSwitches) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Copy A{1.0f, 6.0f, 10.0f, 1.0f, 1e-4f, 2e-4f, 1.0f, 0.0f};
  const Copy B{2.0f, 10.0f, 20.0f, 0.0f, 3e-4f, 0.0f, 0.0f, 1.0f};
  const Copy opposite{1.0f, 8.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f};
  const Copy short_period{1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  const Copy no_period{1.0f, nan, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  struct Case {
    const char* what;
    Copy last, next;
    float t, r;
    bool interp;
    // Expected on active cells (H, T, D, B, Fx, Fy, ux, uy) and Wang.
    Copy want;
    float wang;
  };
  const float s45 = std::sqrt(0.5f);
  const Case cases[] = {
      {"at the last time: last copies", A, B, 1000.0f, 1.0f, true, A, 0.0f},
      {"at the next time: next copies", A, B, 4600.0f, 1.0f, true, B, 1.5707964f},
      {"past the next time: next copies", A, B, 9000.0f, 1.0f, true, B, 1.5707964f},
      {"half way: the mean, direction renormalised", A, B, 2800.0f, 1.0f, true,
       {1.5f, 8.0f, 15.0f, 0.5f, 2e-4f, 1e-4f, s45, s45}, 0.7853982f},
      {"switch off: last copies until the next time", A, B, 4599.0f, 1.0f, false, A, 0.0f},
      {"switch off: next copies at the next time", A, B, 4600.0f, 1.0f, false, B, 1.5707964f},
      {"opposite directions cancel", A, opposite, 2800.0f, 1.0f, true,
       {1.0f, 7.0f, 5.0f, 0.5f, 0.5e-4f, 1e-4f, 0.0f, 0.0f}, 0.0f},
      {"ramp 0: no height nor stress, dissipation and breaking kept", A, B, 1000.0f, 0.0f, true,
       {0.0f, 6.0f, 10.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f}, 0.0f},
      {"ramp 1e-11: heights 0, stresses scaled", A, B, 1000.0f, 1e-11f, true,
       {0.0f, 6.0f, 10.0f, 1.0f, 1e-15f, 2e-15f, 1.0f, 0.0f}, 0.0f},
      {"ramp 0.25: heights by 0.5, stresses by 0.25", A, B, 1000.0f, 0.25f, true,
       {0.5f, 6.0f, 10.0f, 1.0f, 0.25e-4f, 0.5e-4f, 1.0f, 0.0f}, 0.0f},
      {"period under 1 s floored", short_period, short_period, 1000.0f, 1.0f, true,
       {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f}, 0.0f},
      {"period not a number becomes 1 s", no_period, no_period, 1000.0f, 1.0f, true,
       {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    small_grid();
    steering.last_steer_time = 1000.0f;
    steering.next_steer_time = 4600.0f;
    steering.temporal_interp = c.interp;
    set_copies(c.last, c.next);
    WAVE_BLEND(c.t);
    WAVE_RAMP(c.r);
    const WAVE_FORCING& w = wave_forcing;
    for (int i = 1; i <= 4; ++i) {
      const float got[8] = {w.Whgt(i),     w.Wper(i),     w.wdiss(i),  w.wbrk(i),
                            w.wavestrx(i), w.wavestry(i), w.wunitx(i), w.wunity(i)};
      const float want[8] = {c.want.H,  c.want.T,  c.want.D,  c.want.B,
                             c.want.Fx, c.want.Fy, c.want.ux, c.want.uy};
      for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-6f * std::fabs(want[k]) + 1e-20f)
            << c.what << ", field " << k << ", cell " << i;
      EXPECT_NEAR(w.Wang(i), c.wang, 1e-6f) << c.what;
    }
    // Ghosts are blended but neither ramped nor floored.
    const Copy& g = c.t <= 1000.0f ? c.last : (c.t >= 4600.0f ? c.next : c.last);
    if (c.t <= 1000.0f || c.t >= 4600.0f) {
      if (std::isnan(g.T))
        EXPECT_TRUE(std::isnan(w.Wper(6))) << c.what;
      else
        EXPECT_EQ(w.Wper(6), g.T) << c.what;
      EXPECT_EQ(w.Whgt(6), g.H) << c.what;
      EXPECT_EQ(w.wavestrx(6), g.Fx) << c.what;
    }
  }
}

// The blend weight as the coupling forms it, in single precision.
TEST(WaveBlendRamp, WeightInSinglePrecisionAndThreadCount) {
  small_grid();
  steering.last_steer_time = 3600.0f;
  steering.next_steer_time = 7200.0f;
  set_copies({1, 6, 0, 0, 0, 0, 1, 0}, {2, 10, 0, 0, 0, 0, 1, 0});
  const float t = 4000.0f;
  WAVE_BLEND(t);
  const float w = (t - 3600.0f) / ((1.0e-15f - 3600.0f) + 7200.0f);
  EXPECT_EQ(wave_forcing.Whgt(1), 1.0f + (2.0f - 1.0f) * w);
  // Large enough to run in parallel: bitwise the same at 1 and 4 threads.
  grid_sizes.NCELLS = 50000;
  grid_sizes.NCELLS_D = 50010;
  wave_forcing = WAVE_FORCING{};
  WAVE_FORCING_ALLOC();
  WAVE_FORCING& f = wave_forcing;
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    f.Whgt_last(i) = 0.001f * (i % 997), f.Whgt_next(i) = 0.002f * (i % 991);
    f.wunitx_last(i) = std::cos(0.01f * i), f.wunity_last(i) = std::sin(0.01f * i);
    f.wunitx_next(i) = std::cos(0.02f * i), f.wunity_next(i) = std::sin(0.02f * i);
    f.Wper_last(i) = f.Wper_next(i) = 8.0f;
  }
  std::vector<float> one, four;
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    WAVE_BLEND(t);
    WAVE_RAMP(0.3f);
    std::vector<float>& out = threads == 1 ? one : four;
    out = f.Whgt.vec();
    out.insert(out.end(), f.Wang.vec().begin(), f.Wang.vec().end());
  }
  omp_set_num_threads(2);
  EXPECT_EQ(one, four);
}

// The roller's wave-grid energy reaches every flow cell at every step (the
// stencil's bilinear weights); it is ramped, on active cells only, when it
// feeds the wave mass flux; with the roller off the field is left alone.
TEST(WaveBlendRamp, RollerFieldToTheFlowCells) {
  small_grid();
  steering.wave_nx = 3;
  steering.wave_ny = 2;
  roller_data.roller_energy.assign(3, 2, 0.0f);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) roller_data.roller_energy(i, j) = 10.0f * i + j;
  WAVE_FORCING& w = wave_forcing;
  w.wavfl_ij.assign(2, 6, 1);
  w.wavfl_w.assign(4, 6, 0.0f);
  for (int c = 1; c <= 6; ++c) {
    w.wavfl_ij(1, c) = 1 + c % 2;  // columns 1 and 2, row 1
    w.wavfl_w(1, c) = 0.5f;        // half way to the next column
    w.wavfl_w(2, c) = 0.5f;
  }
  w.roller.assign(6, 7.0f);
  WAVE_ROLLER_TOFLOW();  // roller off
  WAVE_RAMP(0.5f);
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(w.roller(c), 7.0f);
  roller_data.roller_on = true;
  for (bool flux : {false, true}) {
    flow_settings.WAVE_FLUX = flux;
    WAVE_ROLLER_TOFLOW();
    WAVE_RAMP(0.5f);
    for (int c = 1; c <= 6; ++c) {
      const float e = c % 2 ? 26.0f : 16.0f;  // between (2,1)-(3,1) or (1,1)-(2,1)
      EXPECT_FLOAT_EQ(w.roller(c), flux && c <= 4 ? 0.5f * e : e) << c << " flux " << flux;
    }
    const FLOW_WAVE_FIELDS f = coupling_wave_fields();
    EXPECT_EQ(f.Er, w.roller.data());
    EXPECT_EQ(f.roller_alpha, roller_data.roller_efficiency);
    EXPECT_EQ(f.roller_beta, roller_data.roller_diss_coef);
  }
  roller_data = ROLLER_DATA{};
  steering_wave = STEERING_WAVE_ARRAYS{};
}

// Wave length, orbital velocities, depth limit, dry cells and the mass-flux
// velocity (no current, g 9.81).
TEST(WaveWetDry, TableOfCells) {
  small_grid();
  steering.run_mode = 4;
  flow_settings.GRAVITY = 9.81f;
  flow_settings.WAVE_FLUX = true;
  FLOW_STATE& f = flow;
  f = FLOW_STATE{};
  for (Array1<float>* a : {&f.h, &f.u, &f.v, &f.us, &f.vs}) a->assign(6, 0.0f);
  f.iwet.assign(6, 1);
  struct Cell {
    float h, H, T;
    int wet;
  } cells[4] = {{5.0f, 1.0f, 8.0f, 1}, {10.0f, 9.5f, 8.0f, 1}, {5.0f, 1.0f, 8.0f, 0},
                {20.0f, 1.0f, 1.5f, 1}};
  WAVE_FORCING& w = wave_forcing;
  const float dir = 0.5f;
  for (int i = 1; i <= 4; ++i) {
    f.h(i) = cells[i - 1].h;
    f.iwet(i) = cells[i - 1].wet;
    w.Whgt(i) = cells[i - 1].H;
    w.Wper(i) = cells[i - 1].T;
    w.wavestrx(i) = 1e-3f;
    w.wavestry(i) = -1e-3f;
    w.Wang(i) = dir;
    w.wunitx(i) = std::cos(dir);
    w.wunity(i) = std::sin(dir);
    f.us(i) = f.vs(i) = 7.0f;
  }
  WAVE_WETDRY();
  // 8 s in 5 m: linear dispersion gives 53.07 m, pi H / (T sinh kh) 0.626 m/s.
  EXPECT_NEAR(w.Wlen(1), 53.07f, 0.03f);
  EXPECT_NEAR(w.Worb(1), 0.626f, 0.002f);
  EXPECT_NEAR(w.Worbrep(1), 0.418f, 0.002f);
  EXPECT_EQ(w.Whgt(1), 1.0f);
  EXPECT_NEAR(w.Whgt(2), 8.8f, 1e-5f);
  // Dry: no waves, no forcing, no orbital velocity, no flux; length kept.
  for (float v : {w.Whgt(3), w.wavestrx(3), w.wavestry(3), w.Worb(3), w.Worbrep(3), f.us(3), f.vs(3)})
    EXPECT_EQ(v, 0.0f);
  EXPECT_NEAR(w.Wlen(3), w.Wlen(1), 1e-4f);
  EXPECT_EQ(w.wavestrx(1), 1e-3f);
  // A period under 2 s counts as 2 s in the orbital velocity only; here the
  // deep water caps kh at 10 as well.
  EXPECT_NEAR(w.Wlen(4), 9.81f * 1.5f * 1.5f / 6.2831855f, 0.01f);
  EXPECT_NEAR(w.Worb(4), 3.1415927f / (2.0f * std::sinh(10.0f)), 1e-6f);
  for (int i : {1, 2, 4}) {
    const float c = w.Wlen(i) / w.Wper(i);
    const float q = 9.81f / 16.0f * w.Whgt(i) * w.Whgt(i) / (f.h(i) * c);
    EXPECT_NEAR(f.us(i), std::cos(dir) * q, 2e-7f * std::fabs(q) + 1e-9f) << i;
    EXPECT_NEAR(f.vs(i), std::sin(dir) * q, 2e-7f * std::fabs(q) + 1e-9f) << i;
  }
  // The wave flux off leaves the velocities; the roller's share needs the
  // roller on.
  flow_settings.WAVE_FLUX = false;
  f.us(1) = 5.0f;
  WAVE_WETDRY();
  EXPECT_EQ(f.us(1), 5.0f);
  flow_settings.WAVE_FLUX = true;
  flow_settings.ROLLER_MASS_FLUX = true;
  roller_data.roller_on = true;
  w.roller.assign(6, 2.0f);
  WAVE_WETDRY();
  const float c1 = w.Wlen(1) / w.Wper(1);
  const float q1 = (9.81f / 16.0f + 2.0f / flow_settings.WATER_DENSITY) / (5.0f * c1);
  EXPECT_NEAR(f.us(1), std::cos(dir) * q1, 1e-6f * q1);
  EXPECT_EQ(w.roller(3), 0.0f);  // dry
  // Wet record with sediment transport; constant waves leave all alone.
  sed_params.sedtrans = true;
  w.Wwet.assign(6, 0.0f);
  WAVE_WETDRY();
  EXPECT_EQ(w.Wwet(1), 1.0f);
  EXPECT_EQ(w.Wwet(3), 0.0f);
  steering.run_mode = 5;
  w.Whgt(2) = 9.5f;
  WAVE_WETDRY();
  EXPECT_EQ(w.Whgt(2), 9.5f);
  flow = FLOW_STATE{};
  sed_params = SED_PARAMS{};
  roller_data = ROLLER_DATA{};
}

// The mass flux's momentum on a wave grid of nx x ny cells of 10 m, 4 m
// deep, waves along the first axis with height H(i).
struct MassFluxGrid {
  int nx, ny;
  explicit MassFluxGrid(int nx_, int ny_, float (*height)(int)) : nx(nx_), ny(ny_) {
    STEERING_DEFAULTS();
    flow_settings = FLOW_SETTINGS{};
    steering.wave_nx = nx;
    steering.wave_ny = ny;
    wave = WAVE_GRID_DATA{};
    STEERING_WAVE_ARRAYS& a = steering_wave;
    a = STEERING_WAVE_ARRAYS{};
    for (Array2<float>* f : {&a.wg_h, &a.wg_u, &a.wg_v, &a.wg_hgt, &a.wg_per, &a.wg_dirx, &a.wg_diry,
                             &a.wg_strx, &a.wg_stry})
      f->assign(nx, ny, 0.0f);
    a.wg_xc.assign(nx, 0.0f);
    a.wg_yc.assign(ny, 0.0f);
    for (int i = 1; i <= nx; ++i) a.wg_xc(i) = 10.0f * i - 5.0f;
    for (int j = 1; j <= ny; ++j) a.wg_yc(j) = 10.0f * j - 5.0f;
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) {
        a.wg_h(i, j) = 4.0f;
        a.wg_hgt(i, j) = height(i);
        a.wg_per(i, j) = 8.0f;
        a.wg_dirx(i, j) = 1.0f;
        a.wg_strx(i, j) = 1e-3f;
        a.wg_stry(i, j) = 2e-3f;
      }
    WAVE_SPANS();
  }
};

TEST(WaveMassFlux, MomentumOfTheStokesTransport) {
  auto uniform = [](int) { return 1.0f; };
  auto rising = [](int i) { return 0.2f * static_cast<float>(i); };
  // Under three columns or rows, or uniform fields: forcing unchanged.
  for (auto [nx, ny, h] : {std::tuple{2, 5, +rising}, std::tuple{6, 2, +rising},
                           std::tuple{6, 5, +uniform}}) {
    MassFluxGrid g(nx, ny, h);
    WAVE_MASS_FLUX();
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) {
        EXPECT_EQ(steering_wave.wg_strx(i, j), 1e-3f) << nx << "x" << ny;
        EXPECT_EQ(steering_wave.wg_stry(i, j), 2e-3f);
      }
  }
  // Waves along the first axis: only Fx changes, by -d(D us^2)/dx; the
  // edges keep their forcing; a dry cell adds nothing to its neighbours.
  MassFluxGrid g(6, 5, rising);
  STEERING_WAVE_ARRAYS& a = steering_wave;
  a.wg_h(5, 3) = 0.005f;
  WAVE_MASS_FLUX();
  const float rho = flow_settings.WATER_DENSITY, grav = flow_settings.GRAVITY;
  auto T = [&](int i, int j) {
    if (a.wg_h(i, j) < 0.01f) return 0.0f;
    float cp, cg, sig, k;
    WAVE_DISPERSION(0.0f, 4.0f, 0.0f, 0.0f, 6.2831855f / 8.0f, cp, cg, sig, k);
    const float H = a.wg_hgt(i, j);
    const float c = (6.2831855f / k) / 8.0f;
    const float us = rho * grav * H * H / 16.0f / (rho * c * 4.0f);
    return 4.0f * us * us;
  };
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 5; ++j) {
      const bool edge = i == 1 || i == 6 || j == 1 || j == 5;
      const float want = edge ? 1e-3f : 1e-3f - (T(i + 1, j) - T(i - 1, j)) / 20.0f;
      EXPECT_NEAR(a.wg_strx(i, j), want, 1e-9f) << i << "," << j;
      EXPECT_EQ(a.wg_stry(i, j), 2e-3f);
    }
  EXPECT_LT(a.wg_strx(3, 2), 1e-3f);  // the flux grows shoreward: a push back
  steering_wave = STEERING_WAVE_ARRAYS{};
  wave_spans = WAVE_GRID_SPANS{};
}

// The wave stress enters the momentum sources of a run with waves, times
// the cell area; a flow-alone run adds none.
TEST(WaveStressSources, AddedTimesAreaOnlyWithWaves) {
  grid_sizes = GRID_SIZES{};
  grid_sizes.NCELLS = 3;
  grid_sizes.NCELLS_D = 4;
  FLOW_STATE& f = flow;
  f = FLOW_STATE{};
  for (Array1<float>* a : {&f.h1, &f.u1, &f.v1, &f.p1, &f.su0u, &f.su0v, &f.sp0uv, &f.su0pp, &f.sp0pp})
    a->assign(4, 0.0f);
  grid.areap.assign(4, 100.0f);
  flow_clock = FLOW_CLOCK{};
  flow_clock.HYDRO_TIMESTEP = 60.0f;
  flow_clock.TIME_ORDER = 1;
  static std::vector<float> sx{1e-4f, 2e-4f, 3e-4f, 9.0f}, sy{-1e-4f, 0.0f, 5e-4f, 9.0f};
  flow_hooks = FLOW_HOOKS{};
  flow_hooks.wave_fields = [] {
    FLOW_WAVE_FIELDS w;
    w.wavestrx = sx.data();
    w.wavestry = sy.data();
    return w;
  };
  for (int mode : {2, 3}) {
    static int m;
    m = mode;
    flow_hooks.run_mode = [] { return m; };
    FLOW_SRCSNK_STATIC();
    for (int i = 1; i <= 3; ++i) {
      EXPECT_FLOAT_EQ(f.su0u(i), mode == 3 ? sx[i - 1] * 100.0f : 0.0f) << mode;
      EXPECT_FLOAT_EQ(f.su0v(i), mode == 3 ? sy[i - 1] * 100.0f : 0.0f) << mode;
    }
  }
  flow_hooks = FLOW_HOOKS{};
  flow = FLOW_STATE{};
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
}

}  // namespace
}  // namespace vrx
