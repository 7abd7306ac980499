// Start-up of a run with an inline wave model on a 1:50 beach: the first
// wave run, both coefficient caches built then read back, and the first wave
// forcing on the flow cells.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <string>

#include "base/diag.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "boundary/boundary_data.h"
#include "coupling/coupling.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "support/test_support.h"
#include "wave/wave_grid_data.h"
#include "wave/wave_model.h"

namespace vrx {
namespace {

// The wave grid: 120 x 30 cells of 2.5 m, 10 m deep at the seaward column,
// rising 1 in 50; one spectrum of a narrow 8 s swell.
std::map<std::string, std::string> beach_files() {
  std::map<std::string, std::string> f;
  std::string d = "120 30   2.5\n";
  // Rows go out from j = 30 down to 1, with i running fastest inside a row. Every row is the same;
  // depth falls from 10.00 m at i = 1 to 10 - 119 x 2.5 / 50 = 4.05 m at i = 120, so the whole
  // grid stays wet.
  for (int j = 30; j >= 1; --j) {
    for (int i = 1; i <= 120; ++i) d += " " + fmt_F(10.0 - (i - 1) * 2.5 / 50.0, 6, 2);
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
      // The 35 directions lie 5 degrees apart: k = 1 gives -85, k = 18 gives 0 and k = 35 gives
      // +85 degrees. Dividing by nd + 1 leaves out the two ends at 90 degrees.
      const double th = k * M_PI / (nd + 1) - M_PI / 2;
      const double c = std::max(0.0, std::cos(th));
      // The peak of 2.0 sits at i = 3 (0.125 Hz) and k = 18. One frequency step away the Gaussian
      // has dropped to exp(-1.5625), about 0.21, which makes the swell narrow.
      s += " " + fmt_F(2.0 * std::exp(-std::pow((fr - 0.125) / 0.008, 2)) * std::pow(c, 20), 8, 5);
    }
    s += "\n";
  }
  f["beach.eng"] = s;
  f["beach.sim"] = "VRX       0.0 0.0 0.0\nOPTS  beach.opt\nDEP   beach.dep\nSPECTR beach.eng\n"
                   "WAVE  wavfld\n";
  f["beach.opt"] = "0 0 1 2 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0\n";
  // The flow grid: 60 x 15 cells of 5 m over the same beach.
  std::string cart = "GRID_TYPE REGULAR\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0.0 m\n"
                     "GRID_ORIGIN_Y 0.0 m\nGRID_NUMBER_CELLS_X 60\nGRID_NUMBER_CELLS_Y 15\n"
                     "GRID_RESOLUTION_X 5.0 m\nGRID_RESOLUTION_Y 5.0 m\nGRID_DEPTHS_BEGIN\n";
  // One depth per line, i fastest, taken at the cell centre 5 i + 2.5 m: 9.95 m in the first
  // column and 4.05 m in the last.
  for (int j = 0; j < 15; ++j)
    for (int i = 0; i < 60; ++i) cart += fmt_F(10.0 - (5.0 * i + 2.5) / 50.0, 8, 4) + "\n";
  cart += "GRID_DEPTHS_END\n";
  f["beach.cart"] = cart;
  f["beach.vxcards"] =
      "GRID_FILE beach.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 1.0 hrs\nEND_PARAMETERS\n";
  return f;
}

#ifdef VRX2D_EXE
TEST(InlineWaveStart, BuildsThenReadsBothCaches) {
  const std::string dir = test::make_temp_dir("inline_start");
  for (const auto& [name, text] : beach_files()) test::write_file(dir + "/" + name, text);
  // The leading assignment sets the thread count for this one command. The file arguments are bare
  // names, so the command has to run inside dir.
  const std::string cmd = "OMP_NUM_THREADS=2 " + std::string(VRX2D_EXE) + " beach.vxcards beach.sim 1";
  const auto first = test::run_command(cmd, dir);
  EXPECT_EQ(first.exit_code, 0) << first.out;
  for (const char* line :
       {"Calculating flow-to-wave interpolation coefficients",
        "Saving flow-to-wave interpolation coefficients",
        "Calculating wave-to-flow interpolation coefficients",
        "Saving wave-to-flow interpolation coefficients", " Wave-to-flow interpolation complete",
        "END OF SIMULATION"})
    EXPECT_NE(first.out.find(line), std::string::npos) << line << "\n" << first.out;
  // Same command, same folder, nothing removed in between: the cache files left by the first run
  // are what the second one must pick up.
  const auto second = test::run_command(cmd, dir);
  EXPECT_NE(second.out.find("Reading flow-to-wave interpolation coefficients"), std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("Reading wave-to-flow interpolation coefficients"), std::string::npos);
  // Both build messages start with this word, so one search rules out a rebuild of either cache.
  EXPECT_EQ(second.out.find("Calculating"), std::string::npos);
  EXPECT_EQ(second.exit_code, 0);
}
#endif

// In process: the first wave forcing is the wave height interpolated
// bilinearly from the wave grid.
TEST(InlineWaveStart, FirstForcingIsTheBilinearWaveHeight) {
  const std::string dir = test::make_temp_dir("inline_start");
  for (const auto& [name, text] : beach_files()) test::write_file(dir + "/" + name, text);
  char here[4096];
  // The simulation file is given as a bare name, so the process moves into the folder for the
  // test. The old directory is kept to return to at the end.
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  // The model state is global. It is reset before this test's own settings are written, so nothing
  // carries over from tests run earlier in the same process.
  diag_file_data = DIAG_FILE{};
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  STEERING_DEFAULTS();
  flow_settings = FLOW_SETTINGS{};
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
  GRID_DEFAULTS();
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
  grid_settings.grid_file = dir + "/beach.cart";
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  testing::internal::CaptureStdout();
  // The flow grid and its geometry must exist before the coupling starts, because the wave results
  // are interpolated to the flow cell centres.
  GRID_CART_READ();
  GEO_INIT();
  STEERING_INIT();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(st.wave_nx, 120) << out;
  // The comparison below looks up wave cells by (i, j) directly, which holds only while the wave
  // model ran on an unturned grid.
  ASSERT_EQ(wave.irot, 0);
  EXPECT_EQ(st.steering_counter, 1);
  int checked = 0;
  for (int c = 1; c <= grid_sizes.NCELLS; ++c) {
    // wave cell centres at 2.5 (i - 0.5)
    const float fi = grid.x(c) / 2.5f + 0.5f, fj = grid.y(c) / 2.5f + 0.5f;
    // Truncation acts as floor because fi and fj are positive. A centre at x = 2.5 gives fi = 1.5,
    // so i = 1 and a = 0.5. The last one, x = 297.5, gives i = 119, so i + 1 stays within the 120
    // columns.
    const int i = static_cast<int>(fi), j = static_cast<int>(fj);
    const float a = fi - i, b = fj - j;
    const float h = (1 - a) * (1 - b) * wave.hout_fld(i, j) + a * (1 - b) * wave.hout_fld(i + 1, j) +
                    a * b * wave.hout_fld(i + 1, j + 1) + (1 - a) * b * wave.hout_fld(i, j + 1);
    EXPECT_NEAR(wave_forcing.Whgt_next(c), h, 1.0e-4f) << "cell " << c;
    // No ramp: the last copy and the forcing the flow reads are the first run's.
    EXPECT_EQ(wave_forcing.Whgt_last(c), wave_forcing.Whgt_next(c));
    EXPECT_EQ(wave_forcing.Whgt(c), wave_forcing.Whgt_next(c));
    ++checked;
  }
  // 60 x 15 cells: the loop cannot pass by covering too few of them.
  EXPECT_EQ(checked, 900);
  // Without this, a field of zeros on both grids would satisfy every comparison above.
  EXPECT_GT(wave_forcing.Whgt_next(1), 0.1f);
  ASSERT_EQ(::chdir(here), 0);
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
  wave = WAVE_GRID_DATA{};
  steering_wave = STEERING_WAVE_ARRAYS{};
  wave_forcing = WAVE_FORCING{};
}

}  // namespace
}  // namespace vrx
