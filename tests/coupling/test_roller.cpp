// The surface roller: its cards and summary, the run-mode check, the spans
// of its set-up, the solver against the analytic strip solution with every
// scheme, a diverging iteration, the j-fastest sweep against the plain one,
// the roller datasets in the wave XMDF file and the wave-forcing check.
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "boundary/boundary_data.h"
#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "output/out_settings.h"
#include "support/test_support.h"
#include "wave/wave_driver.h"
#include "wave/wave_grid_data.h"
#include "xmdf/xmdf.h"

namespace vrx {
namespace {

// Resets every data set the roller reads or writes.
void reset_all() {
  diag_file_data = DIAG_FILE{};
  diag_file_data.diag_file.clear();
  STEERING_DEFAULTS();
  ROLLER_DEFAULTS();
  steering_wave = STEERING_WAVE_ARRAYS{};
  wave_forcing = WAVE_FORCING{};
  roller_flow = ROLLER_FLOW_FIELDS{};
  flow_settings = FLOW_SETTINGS{};
  wave = WAVE_GRID_DATA{};
  grid_sizes = GRID_SIZES{};
  out_settings = OUT_SETTINGS{};
}

// A wave grid of nx x ny cells of width d; depth h, height 1 m, direction
// +x, no current, wave dissipation diss, no wave stress.
void wave_strip(int nx, int ny, float d, float h, float diss) {
  STEERING_DATA& s = steering;
  s.run_mode = 3;
  s.wave_nx = nx;
  s.wave_ny = ny;
  s.steering_counter = 1;
  s.steering_interval = 3600.0f;
  STEERING_WAVE_ARRAYS& a = steering_wave;
  a.wg_dx.assign(nx, d);
  a.wg_dy.assign(ny, d);
  a.wg_xc.assign(nx, 0.0f);
  a.wg_yc.assign(ny, 0.0f);
  for (int i = 1; i <= nx; ++i) a.wg_xc(i) = (i - 0.5f) * d;
  for (int j = 1; j <= ny; ++j) a.wg_yc(j) = (j - 0.5f) * d;
  for (Array2<float>* f : {&a.wg_strx, &a.wg_stry, &a.wg_u, &a.wg_v, &a.wg_diry})
    f->assign(nx, ny, 0.0f);
  a.wg_h.assign(nx, ny, h);
  a.wg_hgt.assign(nx, ny, 1.0f);
  a.wg_dirx.assign(nx, ny, 1.0f);
  a.wg_diss.assign(nx, ny, diss);
}

std::string solve_captured() {
  testing::internal::CaptureStdout();
  ROL_SOLVE();
  return testing::internal::GetCapturedStdout();
}

bool has_line(const std::string& out, const std::string& line) {
  for (const std::string& l : test::lines_of(out))
    if (l == line) return true;
  return false;
}

// ---- cards, summary, run mode, set-up --------------------------------------

std::string summary_after(const std::string& cards) {
  ROLLER_DEFAULTS();
  flow_settings = FLOW_SETTINGS{};
  control_set_text(cards);
  for (control.cur = 0; control.cur < control.lines.size(); ++control.cur) {
    bool found = false;
    const std::string name = card_name_of(control.lines[control.cur]);
    if (name == "ROLLER_MASS_FLUX") {
      flow_settings.ROLLER_MASS_FLUX = true;
      continue;
    }
    ROLLER_CARDS(name, found);
    EXPECT_TRUE(found) << name;
  }
  diag_file_data.diag_file.clear();
  testing::internal::CaptureStdout();
  ROLLER_SUMMARY();
  return testing::internal::GetCapturedStdout();
}

TEST(RollerCards, EveryNameSetsItsFieldAndTheSummaryShowsThem) {
  struct Case {
    std::string cards;
    int scheme;
    float courant, coef, eff, tol;
    bool on;
  };
  const std::vector<Case> cases = {
      {"", 1, 0.5f, 0.1f, 1.0f, 0.001f, false},
      {"ROLLER ON\nROLLER_COURANT 2.5\n", 1, 1.0f, 0.1f, 1.0f, 0.001f, true},
      {"SURFACE_ROLLER ON\nROLLER_COURANT_NUMBER -1\n", 1, 0.01f, 0.1f, 1.0f, 0.001f, true},
      {"CALC_ROLLER ON\nROLLER_COURANT 0\nROLLER_SCHEME LAX\n", 2, 0.01f, 0.1f, 1.0f, 0.001f, true},
      {"ROLLER ON\nROLLER_TRANSPORT_SCHEME LAXWENDROFF\nROLLER_COURANT 0.25\n", 2, 0.25f, 0.1f, 1.0f,
       0.001f, true},
      {"ROLLER ON\nROLLER_ADVECTION_SCHEME UPWIND2\n", 3, 0.5f, 0.1f, 1.0f, 0.001f, true},
      {"ROLLER ON\nROLLER_SCHEME UPWIND2ND\n", 3, 0.5f, 0.1f, 1.0f, 0.001f, true},
      {"ROLLER ON\nROLLER_SCHEME SOU\n", 3, 0.5f, 0.1f, 1.0f, 0.001f, true},
      {"ROLLER ON\nROLLER_SCHEME lax\n", 1, 0.5f, 0.1f, 1.0f, 0.001f, true},
      {"ROLLER ON\nROLLER_SCHEME UPWIND\n", 1, 0.5f, 0.1f, 1.0f, 0.001f, true},
      {"ROLLER ON\nROLLER_SCHEME UPWIND2\nROLLER_SCHEME UPWIND1\n", 1, 0.5f, 0.1f, 1.0f, 0.001f, true},
      {"ROLLER ON\nROLLER_DISSIPATION_COEFFICIENT 0.15\nROLLER_EFFICIENCY_COEF 0.8\n"
       "ROLLER_NORM_TOLERANCE 1e-5\n",
       1, 0.5f, 0.15f, 0.8f, 1e-5f, true},
      {"ROLLER ON\nROLLER_DISSIPATION_COEF 0.2\nROLLER_EFFICIENCY_COEFFICIENT 0.5\n", 1, 0.5f, 0.2f,
       0.5f, 0.001f, true},
  };
  for (const Case& c : cases) {
    const std::string out = summary_after(c.cards);
    const ROLLER_DATA& r = roller_data;
    EXPECT_EQ(r.roller_on, c.on) << c.cards;
    EXPECT_EQ(r.roller_scheme, c.scheme) << c.cards;
    EXPECT_FLOAT_EQ(r.roller_courant, c.courant) << c.cards;
    EXPECT_FLOAT_EQ(r.roller_diss_coef, c.coef) << c.cards;
    EXPECT_FLOAT_EQ(r.roller_efficiency, c.eff) << c.cards;
    EXPECT_FLOAT_EQ(r.roller_tol, c.tol) << c.cards;
    if (!c.on) {
      EXPECT_EQ(test::lines_of(out), (std::vector<std::string>{"", "Roller Model:                   OFF"}));
      continue;
    }
    EXPECT_TRUE(has_line(out, "Roller Model:                   ON")) << out;
    EXPECT_TRUE(has_line(out, "  Mass Flux:                    OFF")) << out;
    char courant[8];
    std::snprintf(courant, sizeof courant, "%6.2f", c.courant);
    EXPECT_TRUE(has_line(out, std::string("  Courant Number:              ") + courant)) << out;
    const char* names[] = {"", "UPWIND1", "LAX", "UPWIND2"};
    EXPECT_TRUE(has_line(out, std::string("  Transport Scheme:             ") + names[c.scheme])) << out;
  }
  // The whole summary of one case, as written.
  const std::string out = summary_after("ROLLER ON\nROLLER_MASS_FLUX\nROLLER_COURANT 2.5\n");
  EXPECT_EQ(test::lines_of(out),
            (std::vector<std::string>{"", "Roller Model:                   ON",
                                      "  Mass Flux:                    ON",
                                      "  Dissipation Coefficient:       0.10",
                                      "  Wave Breaking Efficiency:      1.00",
                                      "  Courant Number:                1.00",
                                      "  Transport Scheme:             UPWIND1"}));
  // Not a roller card; a real value that is not a number stops the run.
  bool found = true;
  ROLLER_CARDS("ROLLER_ENERGY_OUTPUT", found);
  EXPECT_FALSE(found);
  control_set_text("ROLLER_COURANT abc\n");
  control.cur = 0;
  EXPECT_FATAL(ROLLER_CARDS("ROLLER_COURANT", found), "Card value is not a number");
  ROLLER_DEFAULTS();
}

#ifdef VRX2D_EXE
// A flow-alone run that asks for the roller and its mass flux: the summary
// shows the cards, the start-up warns once, and the run goes on without it.
TEST(RollerSetUp, FlowAloneRunWarnsAndRunsWithoutTheRoller) {
  const std::string dir = test::make_temp_dir("roller_flow_alone");
  std::string cart = "GRID_VERSION 1.0\nGRID_ANGLE 0 'deg'\nGRID_ORIGIN_X 0 'm'\nGRID_ORIGIN_Y 0 'm'\n"
                     "GRID_NUMBER_CELLS_X 5\nGRID_NUMBER_CELLS_Y 4\nGRID_RESOLUTION_X 10 m\n"
                     "GRID_RESOLUTION_Y 10 m\nGRID_DEPTHS_BEGIN\n";
  for (int k = 0; k < 20; ++k) cart += "3.0\n";
  test::write_file(dir + "/b.cart", cart + "GRID_DEPTHS_END\n");
  test::write_file(dir + "/b.vxcards",
                   "GRID_FILE b.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nROLLER ON\n"
                   "ROLLER_MASS_FLUX ON\nROLLER_COURANT 2.5\nNUM_THREADS 1\nEND_PARAMETERS\n");
  const auto r = test::run_command(std::string(VRX2D_EXE) + " b.vxcards", dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
  for (const char* line : {"  Courant Number:                1.00", "  Transport Scheme:             UPWIND1",
                           "WARNING: Roller model needs inline wave runs - roller turned off",
                           "  Ignoring roller mass flux."})
    EXPECT_TRUE(has_line(diag, line)) << line << "\n" << diag;
  EXPECT_EQ(diag.find("Starting Roller"), std::string::npos);
}
#endif

TEST(RollerSetUp, RunModeCheckAndInitTurnOffWhatCannotRun) {
  struct Case {
    int run_mode;
    bool const_waves, roller, mass_flux;
    const char* warning;  // first warning line, empty for none
    bool roller_after, mass_flux_after;
  };
  const std::vector<Case> cases = {
      {3, false, true, true, "", true, true},
      {3, false, false, false, "", false, false},
      {2, false, true, false, "WARNING: Roller model needs inline wave runs - roller turned off", false, false},
      {4, false, true, true, "WARNING: Roller model needs inline wave runs - roller turned off", false, false},
      {3, true, true, false, "WARNING: Roller model needs inline wave runs - roller turned off", false, false},
      {4, false, false, true, "WARNING: Roller mass flux needs inline wave runs and the roller model", false,
       false},
      {5, false, false, false, "", false, false},
  };
  for (const Case& c : cases) {
    reset_all();
    steering.run_mode = c.run_mode;
    steering.const_wave_on = c.const_waves;
    roller_data.roller_on = c.roller;
    flow_settings.ROLLER_MASS_FLUX = c.mass_flux;
    testing::internal::CaptureStdout();
    ROLLER_RUN_MODE_CHECK();
    const std::string out = testing::internal::GetCapturedStdout();
    if (*c.warning) EXPECT_TRUE(has_line(out, c.warning)) << out;
    else EXPECT_EQ(out, "");
    EXPECT_EQ(roller_data.roller_on, c.roller_after) << c.run_mode;
    EXPECT_EQ(flow_settings.ROLLER_MASS_FLUX, c.mass_flux_after) << c.run_mode;
  }

  // Inline waves: mass flux without the roller warns once and is cleared;
  // the spans exist, the roller fields do not.
  reset_all();
  wave_strip(5, 2, 2.0f, 2.0f, 0.0f);
  flow_settings.ROLLER_MASS_FLUX = true;
  testing::internal::CaptureStdout();
  ROLLER_INIT();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has_line(out, "WARNING: Roller mass flux turned on but roller model turned off")) << out;
  EXPECT_TRUE(has_line(out, "  Ignoring roller mass flux.")) << out;
  EXPECT_FALSE(flow_settings.ROLLER_MASS_FLUX);
  EXPECT_TRUE(roller_data.roller_energy.empty());
  // Uniform spacing d: centred spans d at the ends and 2d inside, forward d
  // everywhere; two rows: both spans the one centre distance.
  const ROLLER_DATA& r = roller_data;
  const std::vector<float> dxc = {2, 4, 4, 4, 2}, dxf = {2, 2, 2, 2, 2};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(r.roller_dxc(i), dxc[i - 1]) << i;
    EXPECT_EQ(r.roller_dxf(i), dxf[i - 1]) << i;
  }
  for (int j = 1; j <= 2; ++j) {
    EXPECT_EQ(r.roller_dyc(j), 2.0f);
    EXPECT_EQ(r.roller_dyf(j), 2.0f);
  }
  // Uneven centres, roller on with its mass flux: no warning, fields zero.
  reset_all();
  wave_strip(4, 3, 1.0f, 2.0f, 0.0f);
  steering_wave.wg_xc = Array1<float>(4);
  const float xc[] = {0.0f, 1.0f, 3.0f, 7.0f};
  for (int i = 1; i <= 4; ++i) steering_wave.wg_xc(i) = xc[i - 1];
  roller_data.roller_on = true;
  flow_settings.ROLLER_MASS_FLUX = true;
  testing::internal::CaptureStdout();
  ROLLER_INIT();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(flow_settings.ROLLER_MASS_FLUX);
  const std::vector<float> cxc = {1, 3, 6, 4}, cxf = {1, 2, 4, 4};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(r.roller_dxc(i), cxc[i - 1]) << i;
    EXPECT_EQ(r.roller_dxf(i), cxf[i - 1]) << i;
  }
  for (const Array2<float>* f : {&r.roller_energy, &r.roller_diss, &r.roller_strx, &r.roller_stry}) {
    ASSERT_EQ(f->n1(), 4u);
    ASSERT_EQ(f->n2(), 3u);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(f->data()[k], 0.0f);
  }
}

// ---- solver -----------------------------------------------------------------

// The strip of 101 x 3 cells of 1 m, 2 m deep, waves towards +x feeding the
// roller with 0.05 everywhere: E balances c dE/dx = 0.05 - g 0.1 E / c, so
// E = 0.2258 (1 - exp(-x / 20 m)) from the seaward column.
TEST(RollerSolve, StripMatchesTheAnalyticBalanceWithEveryScheme) {
  for (int scheme : {1, 2, 3}) {
    reset_all();
    wave_strip(101, 3, 1.0f, 2.0f, 0.05f);
    ROLLER_DATA& r = roller_data;
    r.roller_on = true;
    r.roller_scheme = scheme;
    r.roller_tol = 1.0e-8f;
    ROLLER_INIT();
    const std::string out = solve_captured();
    EXPECT_FALSE(r.last_diverged) << out;
    EXPECT_TRUE(has_line(out, "*** Starting Roller ****")) << out;
    EXPECT_TRUE(has_line(out, "Iteration  Error")) << out;
    EXPECT_TRUE(has_line(out, "*** Roller Finished ****")) << out;
    const float c = std::sqrt(9.81f * 2.0f);
    const float einf = 0.05f * c / (9.81f * 0.1f);
    for (int x : {20, 40, 60}) {
      const float exact = einf * (1.0f - std::exp(-x / 20.0f));
      for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(r.roller_energy(x + 1, j), exact, 0.03f * exact) << "scheme " << scheme << " x " << x;
    }
    // Stress -w dE/dx / rho (w = 1 at 2 m), added to the wave forcing; the
    // roller dissipation added to the wave dissipation.
    const float rho = flow_settings.WATER_DENSITY;
    for (int i = 2; i <= 100; ++i)
      for (int j = 1; j <= 3; ++j) {
        const float s = -(r.roller_energy(i + 1, j) - r.roller_energy(i - 1, j)) / 2.0f;
        EXPECT_NEAR(r.roller_strx(i, j), s / rho, 1e-6f * std::fabs(s / rho) + 1e-12f) << i;
        EXPECT_EQ(steering_wave.wg_strx(i, j), r.roller_strx(i, j));
        EXPECT_EQ(r.roller_stry(i, j), 0.0f);
        EXPECT_EQ(steering_wave.wg_diss(i, j), 0.05f + r.roller_diss(i, j));
        EXPECT_NEAR(r.roller_diss(i, j), 9.81f * 0.1f * r.roller_energy(i, j) / c, 1e-3f);
      }
    // The seaward column is held: no roller there.
    EXPECT_EQ(r.roller_energy(1, 2), 0.0f);
  }
}

// Progress lines and the sweep that stops the iteration.
TEST(RollerSolve, StopsAndProgressLinesOfTheEdgeCases) {
  struct Case {
    const char* name;
    int nx;
    float h, hgt;
    int sweeps;
  };
  const std::vector<Case> cases = {
      {"two columns", 2, 2.0f, 1.0f, 20},
      {"no waves", 10, 2.0f, 0.0f, 20},
      {"all dry", 10, 0.05f, 1.0f, 20},
  };
  for (const Case& c : cases) {
    reset_all();
    wave_strip(c.nx, 3, 1.0f, c.h, 0.05f);
    steering_wave.wg_hgt.assign(c.nx, 3, c.hgt);
    roller_data.roller_on = true;
    ROLLER_INIT();
    const std::string out = solve_captured();
    EXPECT_EQ(roller_data.last_sweeps, c.sweeps) << c.name;
    EXPECT_TRUE(has_line(out, "      1     0.000E+00")) << c.name << out;
    EXPECT_TRUE(has_line(out, "     20     0.000E+00")) << c.name << out;
  }
  // First-order upwind takes no x flux at a cell whose x velocity is zero
  // (a current against the waves), so there the roller is in local balance,
  // E = efficiency x wg_diss x c / (g x coef); second-order upwind takes the
  // forward difference there and departs from it.
  for (int scheme : {1, 3}) {
    reset_all();
    wave_strip(20, 3, 1.0f, 2.0f, 0.05f);
    const float c = std::sqrt(9.81f * 2.0f);
    for (int j = 1; j <= 3; ++j) steering_wave.wg_u(10, j) = -c;
    roller_data.roller_on = true;
    roller_data.roller_scheme = scheme;
    roller_data.roller_tol = 1.0e-9f;
    roller_data.roller_courant = 1.0f;
    ROLLER_INIT();
    // Each wave run starts from the last one's roller: a few runs of the
    // same waves reach the steady state.
    for (int run = 0; run < 8; ++run) {
      steering_wave.wg_diss.assign(20, 3, 0.05f);
      solve_captured();
    }
    const float local = 0.05f * c / (9.81f * 0.1f);
    if (scheme == 1) EXPECT_NEAR(roller_data.roller_energy(10, 2), local, 1e-4f);
    else EXPECT_GT(std::fabs(roller_data.roller_energy(10, 2) - local), 0.01f);
  }

  // The same wave field met again: the change tests end it at sweep 20.
  reset_all();
  wave_strip(30, 3, 1.0f, 2.0f, 0.05f);
  roller_data.roller_on = true;
  roller_data.roller_tol = 1.0e-8f;
  ROLLER_INIT();
  solve_captured();
  const int first = roller_data.last_sweeps;
  EXPECT_GT(first, 50);
  steering_wave.wg_diss.assign(30, 3, 0.05f);
  steering_wave.wg_strx.assign(30, 3, 0.0f);
  solve_captured();
  EXPECT_EQ(roller_data.last_sweeps, 20);
}

// The depth taper of the stress, and the stress turned into the axes of the
// wave model's forcing when it ran on its grid turned by two quarter turns.
TEST(RollerSolve, StressTaperAndTurnedForcingAxes) {
  reset_all();
  wave_strip(40, 3, 1.0f, 2.0f, 0.05f);
  // Depths around the taper depth t = max(5 x 0.05, 0.05) = 0.25 m.
  const float h[] = {0.2f, 0.25f, 0.375f, 0.5f, 0.6f};
  for (int k = 0; k < 5; ++k)
    for (int j = 1; j <= 3; ++j) steering_wave.wg_h(20 + k, j) = h[k];
  wave.irot = 2;
  roller_data.roller_on = true;
  ROLLER_INIT();
  solve_captured();
  const ROLLER_DATA& r = roller_data;
  const float w[] = {0.0f, 0.0f, 0.5f, 1.0f, 1.0f};
  for (int k = 0; k < 5; ++k) {
    const int i = 20 + k;
    const float s = -(r.roller_energy(i + 1, 2) - r.roller_energy(i - 1, 2)) / 2.0f / 1025.0f;
    EXPECT_NEAR(r.roller_strx(i, 2), w[k] * s, 1e-5f * std::fabs(s) + 1e-12f) << h[k];
  }
  for (int i = 1; i <= 40; ++i) {
    EXPECT_EQ(steering_wave.wg_strx(i, 2), -r.roller_strx(i, 2)) << i;
    EXPECT_EQ(steering_wave.wg_stry(i, 2), -r.roller_stry(i, 2)) << i;
  }
}

// An iteration that blows up: the warning, and nothing of it reaches E, the
// roller dissipation, the stresses or the forcing.
TEST(RollerSolve, DivergedIterationLeavesEverythingAsOnEntry) {
  // Lax-Wendroff at Courant 50 ends in NaN, first-order upwind at Courant 3
  // overflows in its first sweep: neither error compares greater than the
  // reference, and both must count as diverged.
  struct Case {
    int scheme;
    float courant;
  };
  for (const Case& c : {Case{2, 50.0f}, Case{1, 3.0f}}) {
    reset_all();
    wave_strip(101, 3, 1.0f, 2.0f, 0.05f);
    ROLLER_DATA& r = roller_data;
    r.roller_on = true;
    ROLLER_INIT();
    solve_captured();  // a converged first wave run to start from
    ASSERT_FALSE(r.last_diverged);
    const Array2<float> e0 = r.roller_energy, d0 = r.roller_diss, sx0 = r.roller_strx;
    STEERING_WAVE_ARRAYS& a = steering_wave;
    a.wg_diss.assign(101, 3, 0.08f);
    a.wg_strx.assign(101, 3, 0.25f);
    a.wg_stry.assign(101, 3, -0.5f);
    r.roller_scheme = c.scheme;
    r.roller_courant = c.courant;
    const std::string out = solve_captured();
    ASSERT_TRUE(r.last_diverged) << out;
    EXPECT_EQ(r.last_sweeps, 50);
    EXPECT_TRUE(has_line(out, "WARNING: Roller Model Divergent")) << out;
    EXPECT_TRUE(has_line(out, "  Roller Stresses Ignored")) << out;
    EXPECT_TRUE(has_line(out, "*** Roller Finished ****")) << out;
    EXPECT_EQ(std::memcmp(r.roller_energy.data(), e0.data(), 303 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(r.roller_diss.data(), d0.data(), 303 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(r.roller_strx.data(), sx0.data(), 303 * sizeof(float)), 0);
    for (int k = 0; k < 303; ++k) {
      EXPECT_EQ(a.wg_diss.data()[k], 0.08f);
      EXPECT_EQ(a.wg_strx.data()[k], 0.25f);
      EXPECT_EQ(a.wg_stry.data()[k], -0.5f);
    }
  }
}

// A wave grid of 80 x 60 cells (enough for the parallel loops) with uneven
// spans, a sloping bed with a dry corner, turning waves, a current and a
// patchy dissipation: the j-fastest sweeps give the plain loop's bits with
// every scheme, at 1 and 4 threads.
TEST(RollerSolve, TransposedSweepIsBitwiseThePlainLoop) {
  const int nx = 80, ny = 60;
  auto setup = [&](int scheme, bool plain) {
    reset_all();
    wave_strip(nx, ny, 2.0f, 1.0f, 0.0f);
    STEERING_WAVE_ARRAYS& a = steering_wave;
    float x = 0.0f;
    for (int i = 1; i <= nx; ++i) a.wg_xc(i) = (x += 1.5f + 0.01f * (i % 7));
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) {
        a.wg_h(i, j) = 4.0f - 0.05f * i + 0.01f * j;
        const float th = 0.3f * std::sin(0.1f * j) - 0.2f;
        a.wg_dirx(i, j) = std::cos(th);
        a.wg_diry(i, j) = std::sin(th);
        a.wg_u(i, j) = 0.1f * std::cos(0.2f * i);
        a.wg_v(i, j) = -0.3f + 0.01f * j;
        a.wg_diss(i, j) = (i + 3 * j) % 5 == 0 ? 0.0f : 0.02f + 0.001f * (i % 11);
        a.wg_hgt(i, j) = (i + j) % 13 == 0 ? 0.0f : 1.0f;
      }
    ROLLER_DATA& r = roller_data;
    r.roller_on = true;
    r.roller_scheme = scheme;
    r.roller_tol = 1.0e-7f;
    r.sweep_plain = plain;
    ROLLER_INIT();
  };
  for (int scheme : {1, 2, 3}) {
    setup(scheme, true);
    omp_set_num_threads(1);
    solve_captured();
    const ROLLER_DATA ref = roller_data;
    const STEERING_WAVE_ARRAYS aref = steering_wave;
    ASSERT_FALSE(ref.last_diverged);
    ASSERT_GT(ref.last_sweeps, 20);
    for (int threads : {1, 4}) {
      setup(scheme, false);
      omp_set_num_threads(threads);
      solve_captured();
      const std::size_t bytes = nx * ny * sizeof(float);
      const ROLLER_DATA& r = roller_data;
      EXPECT_EQ(r.last_sweeps, ref.last_sweeps);
      EXPECT_EQ(std::memcmp(r.roller_energy.data(), ref.roller_energy.data(), bytes), 0) << scheme;
      EXPECT_EQ(std::memcmp(r.roller_diss.data(), ref.roller_diss.data(), bytes), 0) << scheme;
      EXPECT_EQ(std::memcmp(r.roller_strx.data(), ref.roller_strx.data(), bytes), 0) << scheme;
      EXPECT_EQ(std::memcmp(r.roller_stry.data(), ref.roller_stry.data(), bytes), 0) << scheme;
      EXPECT_EQ(std::memcmp(steering_wave.wg_strx.data(), aref.wg_strx.data(), bytes), 0);
      EXPECT_EQ(std::memcmp(steering_wave.wg_diss.data(), aref.wg_diss.data(), bytes), 0);
    }
  }
  omp_set_num_threads(1);
  reset_all();
}

// ---- datasets -----------------------------------------------------------------

TEST(RollerDatasets, OneStepPerWaveRunInTheWaveXmdfFile) {
  const std::string dir = test::make_temp_dir("roller_dsets");
  reset_all();
  wave_strip(12, 3, 1.0f, 2.0f, 0.05f);
  roller_data.roller_on = true;
  ROLLER_INIT();
  steering.steering_interval = 3.0f * 3600.0f;
  out_settings.reftime = 2460000.5;
  wave.files[18] = dir + "/beach_out.h5   ";

  // XMDF output off: no file.
  wave.ixmdf = 0;
  solve_captured();
  EXPECT_NE(::access((dir + "/beach_out.h5").c_str(), F_OK), 0);

  // First run creates the file, the group and the four datasets; the third
  // wave run writes hour 6.
  wave.ixmdf = 1;
  std::string out = solve_captured();
  EXPECT_TRUE(has_line(out, " BINARY FILE CREATED: " + dir + "/beach_out.h5")) << out;
  for (const char* d : {"Roller_Energy", "Roller_Stress_Mag", "Dissipation", "Roller_Stress"})
    EXPECT_TRUE(has_line(out, std::string(" CREATED DATASET - ") + d)) << out;
  steering.steering_counter = 3;
  steering_wave.wg_diss.assign(12, 3, 0.05f);
  out = solve_captured();
  EXPECT_EQ(out.find("CREATED"), std::string::npos) << out;

  const ROLLER_DATA& r = roller_data;
  hid_t f = -1, g = -1;
  ASSERT_GE(xfaFileOpen(dir + "/beach_out.h5", f, true), 0);
  for (const char* d : {"Roller_Energy", "Roller_Stress_Mag", "Dissipation", "Roller_Stress"}) {
    ASSERT_GE(xfaGroupOpen(f, std::string("Dataset/") + d, g), 0) << d;
    int nt = 0;
    xfaTimeCount(g, nt);
    ASSERT_EQ(nt, 2) << d;
    double t[2];
    xfaTimesRead(g, 2, t);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[1], 6.0);
    double rt = 0;
    xfaReftimeRead(g, rt);
    EXPECT_EQ(rt, 2460000.5);
    std::vector<float> v(72);
    if (std::string(d) == "Roller_Stress") {
      int li = 0, lj = 0;
      xfaDsetLocationIJRead(g, li, lj);
      EXPECT_EQ(li, 3);
      EXPECT_EQ(lj, 4);
      xfaVectorStepRead(g, 2, 36, 2, v.data());
      for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(v[2 * k], r.roller_strx.data()[k]);
        EXPECT_EQ(v[2 * k + 1], r.roller_stry.data()[k]);
      }
    } else {
      xfaScalarStepRead(g, 2, 36, v.data());
      for (int k = 0; k < 36; ++k) {
        const float sx = r.roller_strx.data()[k], sy = r.roller_stry.data()[k];
        const float want = std::string(d) == "Roller_Energy"   ? r.roller_energy.data()[k] / 2.0f
                           : std::string(d) == "Dissipation" ? steering_wave.wg_diss.data()[k]
                                                             : std::sqrt(sx * sx + sy * sy);
        EXPECT_EQ(v[k], want) << d << " " << k;
      }
    }
    xfaGroupClose(g);
  }
  xfaFileClose(f);
  EXPECT_GT(r.roller_energy(6, 2), 0.0f);

  // A file that cannot be created stops the run naming file and dataset.
  wave.files[18] = dir + "/missing/beach_out.h5";
  EXPECT_FATAL(ROL_SOLVE(), "Roller datasets: the XMDF file could not be opened or created(.|\n)*"
                            "File: +.*missing/beach_out.h5(.|\n)*Dataset: Dataset");
  reset_all();
}

// ---- start-up of a coupled run ---------------------------------------------

// A 1:50 beach, 3 m deep at the seaward column and dry from 150 m on, under a narrow 8 s swell:
// wave grid 120 x 30 cells of 2.5 m with XMDF output, flow grid 60 x 15
// cells of 5 m.
std::map<std::string, std::string> roller_beach_files() {
  std::map<std::string, std::string> f;
  std::string d = "120 30   2.5\n";
  for (int j = 30; j >= 1; --j) {
    for (int i = 1; i <= 120; ++i) d += " " + fmt_F(3.0 - (i - 1) * 2.5 / 50.0, 6, 2);
    d += "\n";
  }
  f["beach.dep"] = d;
  const int nf = 8, nd = 35;
  std::string s = "8 35\n";
  for (int i = 0; i < nf; ++i) s += " " + fmt_F(0.095 + 0.01 * i, 6, 3);
  s += "\n1 0.0 0.0 0.125 0.0\n";
  for (int i = 0; i < nf; ++i) {
    const double fr = 0.095 + 0.01 * i;
    for (int k = 1; k <= nd; ++k) {
      const double th = k * M_PI / (nd + 1) - M_PI / 2;
      const double c = std::max(0.0, std::cos(th));
      s += " " + fmt_F(2.0 * std::exp(-std::pow((fr - 0.125) / 0.008, 2)) * std::pow(c, 20), 8, 5);
    }
    s += "\n";
  }
  f["beach.eng"] = s;
  f["beach.sim"] = "VRX       0.0 0.0 0.0\nOPTS  beach.opt\nDEP   beach.dep\nSPECTR beach.eng\n"
                   "WAVE  wavfld\n";
  f["beach.opt"] = "0 0 1 2 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n";
  std::string cart = "GRID_TYPE REGULAR\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0.0 m\n"
                     "GRID_ORIGIN_Y 0.0 m\nGRID_NUMBER_CELLS_X 60\nGRID_NUMBER_CELLS_Y 15\n"
                     "GRID_RESOLUTION_X 5.0 m\nGRID_RESOLUTION_Y 5.0 m\nGRID_DEPTHS_BEGIN\n";
  for (int j = 0; j < 15; ++j)
    for (int i = 0; i < 60; ++i) cart += fmt_F(3.0 - (5.0 * i + 2.5) / 50.0, 8, 4) + "\n";
  cart += "GRID_DEPTHS_END\n";
  f["beach.cart"] = cart;
  return f;
}

// With the roller on, the start-up solves it after the first wave run: its
// datasets at hour 0 in the wave XMDF file, its stresses and dissipation on
// the flow cells, its energy and coefficients in the flow model's view.
TEST(RollerStartUp, FirstWaveRunCarriesTheRollerToTheFlowCells) {
  const std::string dir = test::make_temp_dir("roller_start");
  for (const auto& [name, text] : roller_beach_files()) test::write_file(dir + "/" + name, text);
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  reset_all();
  wave_run = WAVE_RUN_STATE{};
  wave_units = WAVE_UNITS{};
  flow = FLOW_STATE{};
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  flow_clock = FLOW_CLOCK{};
  bnd = BOUNDARY_DATA{};
  run_files = RUN_FILES{};
  run_files.flow_path = dir + "/";
  STEERING_DATA& st = steering;
  st.sim_file = "beach.sim";
  st.wave_base = "beach";
  st.wave_path = dir + "/";
  st.wave_present = st.flow_present = true;
  st.run_mode = 3;
  st.steering_interval = 3600.0f;
  roller_data.roller_on = true;
  roller_data.roller_efficiency = 0.8f;
  GRID_DEFAULTS();
  grid = GRID_ARRAYS{};
  grid_settings.grid_file = dir + "/beach.cart";
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  testing::internal::CaptureStdout();
  GRID_CART_READ();
  GEO_INIT();
  STEERING_INIT();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(st.wave_nx, 120) << out;
  EXPECT_TRUE(has_line(out, "*** Starting Roller ****")) << out;
  EXPECT_TRUE(has_line(out, "*** Roller Finished ****")) << out;
  EXPECT_FALSE(roller_data.last_diverged);
  // The roller grows in the surf zone.
  const ROLLER_DATA& r = roller_data;
  float emax = 0.0f;
  for (int k = 0; k < 120 * 30; ++k) emax = std::max(emax, r.roller_energy.data()[k]);
  EXPECT_GT(emax, 1.0f);
  hid_t f = -1, g = -1;
  // Beside the wave model's own datasets.
  ASSERT_GE(xfaFileOpen(wave.files[18], f, true), 0) << wave.files[18];
  for (const char* d : {"Height", "Roller_Energy", "Roller_Stress_Mag", "Dissipation", "Roller_Stress"}) {
    ASSERT_GE(xfaGroupOpen(f, std::string("Dataset/") + d, g), 0) << d;
    int nt = 0;
    xfaTimeCount(g, nt);
    EXPECT_EQ(nt, 1) << d;
    xfaGroupClose(g);
  }
  xfaFileClose(f);
  // On the flow cells: the roller's stress along x somewhere, and the
  // forcing the flow reads holds it.
  const int na = grid_sizes.NCELLS;
  ASSERT_EQ(static_cast<int>(roller_flow.rollstrx.size()), grid_sizes.NCELLS_D);
  float smax = 0.0f, dmax = 0.0f;
  for (int c = 1; c <= na; ++c) {
    smax = std::max(smax, std::fabs(roller_flow.rollstrx(c)));
    dmax = std::max(dmax, roller_flow.rolldiss(c));
  }
  EXPECT_GT(smax, 1.0e-5f);
  EXPECT_GT(dmax, 0.0f);
  const FLOW_WAVE_FIELDS v = coupling_wave_fields();
  EXPECT_EQ(v.Er, wave_forcing.roller.data());
  EXPECT_EQ(v.roller_alpha, 0.8f);
  EXPECT_EQ(v.roller_beta, 0.1f);
  ASSERT_EQ(::chdir(here), 0);
  grid = GRID_ARRAYS{};
  reset_all();
}

// ---- wave-forcing check -------------------------------------------------------

TEST(WaveNanCheck, CountsAndReportsTheBadCells) {
  const std::string dir = test::make_temp_dir("nan_check");
  reset_all();
  GRID_DEFAULTS();
  grid = GRID_ARRAYS{};
  std::ostringstream s;
  s << "GRID_VERSION 1.0\nGRID_ANGLE 0 'deg'\nGRID_ORIGIN_X 0 'm'\nGRID_ORIGIN_Y 0 'm'\n"
    << "GRID_NUMBER_CELLS_X 8\nGRID_NUMBER_CELLS_Y 4\nGRID_RESOLUTION_X 10 m\n"
    << "GRID_RESOLUTION_Y 10 m\nGRID_DEPTHS_BEGIN\n";
  for (int k = 0; k < 32; ++k) s << "3.0\n";
  s << "GRID_DEPTHS_END\n";
  grid_settings.grid_file = dir + "/g.cart";
  test::write_file(grid_settings.grid_file, s.str());
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  GRID_CART_READ();
  GEO_INIT();
  INTERP_INIT();
  const int nd = grid_sizes.NCELLS_D;
  flow = FLOW_STATE{};
  flow.iwet.assign(nd, 1);
  flow.h.assign(nd, 3.0f);
  DER_SETUP(flow.iwet, false);
  WAVE_FORCING_ALLOC();
  WAVE_FORCING& w = wave_forcing;
  auto uniform = [&] {
    for (int i = 1; i <= nd; ++i) {
      w.Whgt(i) = 1.0f;
      w.wunitx(i) = 1.0f;
      w.wunity(i) = 0.0f;
      w.Wlen(i) = 40.0f;
      w.Wper(i) = 8.0f;
    }
  };
  // Cell 10 lies inside the 8 x 4 grid: a bad value there spoils the
  // centred differences of its four neighbours.
  struct Case {
    const char* name;
    void (*change)(WAVE_FORCING&);
    int least, most;
    const char* cell_line;  // a report line expected, empty for none
  };
  const std::vector<Case> cases = {
      {"uniform waves", [](WAVE_FORCING&) {}, 0, 0, ""},
      {"a calm cell", [](WAVE_FORCING& f) { f.Whgt(10) = 0.0f; }, 0, 0, ""},
      {"deep water", [](WAVE_FORCING& f) { for (auto& l : f.Wlen.vec()) l = 0.5f; }, 0, 0, ""},
      {"a NaN height", [](WAVE_FORCING& f) { f.Whgt(10) = std::nanf(""); }, 4, 4, " i:          9"},
      {"a 40 m wave", [](WAVE_FORCING& f) { f.Whgt(10) = 40.0f; }, 4, 4, " i:          11"},
  };
  for (const Case& c : cases) {
    uniform();
    c.change(w);
    testing::internal::CaptureStdout();
    const int bad = WAVE_NAN_CHECK();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(bad, c.least) << c.name << out;
    EXPECT_LE(bad, c.most) << c.name << out;
    if (bad > 0) {
      EXPECT_TRUE(has_line(out, " ERROR: Found NaN")) << out;
      EXPECT_TRUE(has_line(out, c.cell_line)) << out;
      EXPECT_NE(out.find(" Syy(i):     "), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "") << c.name;
    }
  }
  reset_all();
  flow = FLOW_STATE{};
  grid = GRID_ARRAYS{};
  wave_forcing = WAVE_FORCING{};
}

}  // namespace
}  // namespace vrx
