// Whole runs with output cards that ask for derived datasets: the bundled
// tidal inlet with the volume error and the velocity curvatures, and a
// flume forced by wave datasets with the wave details.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

#ifdef VRX2D_EXE

test::RunResult python(const std::string& dir, const std::string& script) {
  test::write_file(dir + "/check.py", script);
  return test::run_command("/usr/bin/python3 check.py 2>&1", dir);
}

// The bundled inlet, one hour of its flood (the ramp hour) with output every
// half hour and the three derived velocity and volume datasets on.
TEST(OutputCardRuns, InletWritesTheVolumeErrorAndTheCurvatures) {
  const std::string dir = test::make_temp_dir("inlet_derived");
  const std::string src = std::string(VRX_SOURCE_DIR) + "/examples/inlet/";
  for (const char* f : {"inlet.bid", "inlet_grid.cart"}) test::write_file(dir + "/" + f, test::read_file(src + f));
  std::string cards = test::read_file(src + "inlet.vxcards");
  cards = std::regex_replace(cards, std::regex("DURATION_RUN +12.0 hrs"), "DURATION_RUN 1.0 hrs");
  cards = std::regex_replace(cards, std::regex("END_PARAMETERS"),
                             "VOL_RES_OUTPUT ON\nVELOCITY_CURVATURE_OUTPUT ON\n"
                             "STREAMWISE_CURVATURE_OUTPUT ON\nEND_PARAMETERS");
  ASSERT_NE(cards.find("DURATION_RUN 1.0 hrs"), std::string::npos);
  test::write_file(dir + "/inlet.vxcards", cards);
  const auto r = test::run_case(dir, "inlet", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The continuity of every wet cell holds to the solver's tolerance: the
  // volume error stays under a hundredth of a per cent. The curvatures
  // exist at every output time and are finite where the cells are wet.
  const auto py = python(dir, R"(
import h5py, numpy as np
w = h5py.File('inlet_wse.h5', 'r')['Simulation']
v = h5py.File('inlet_vel.h5', 'r')['Simulation']
assert list(w['Vol_Per_Err/Times'][:]) == [0.0, 0.5, 1.0], w['Vol_Per_Err/Times'][:]
e = w['Vol_Per_Err/Values'][-1]
wet = e != -999
assert wet.sum() > 200, wet.sum()
assert np.abs(e[wet]).max() < 0.01, np.abs(e[wet]).max()
for name in ('d2udx2', 'd2udy2', 'd2vdx2', 'd2vdy2', 'Streamwise_Curvature'):
    d = v[name + '/Values']
    assert d.shape == (3, 288), (name, d.shape)
    x = d[-1][wet]
    assert np.isfinite(x).all() and (x != -999).all(), name
assert np.abs(v['d2udx2/Values'][-1][wet]).max() > 0
assert np.abs(v['Streamwise_Curvature/Values'][-1][wet]).max() > 0
print('OK')
)");
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
}

// A closed flume of 20 x 3 cells forced by wave datasets for one hour: with
// OUTPUT_WAVE_DETAILS the wave group holds the dissipation, breaking index,
// radiation stress, orbital velocity and wave length besides the height and
// period; without it only the height, period and their vector.
TEST(OutputCardRuns, CoupledRunWithWaveDetailsWritesTheDetailDatasets) {
  const int nx = 20, ny = 3, n = nx * ny;
  for (const bool details : {true, false}) {
    SCOPED_TRACE(details ? "details" : "no details");
    const std::string dir = test::make_temp_dir("wave_details");
    test::write_file(dir + "/flume.cart", test::cart_text(nx, ny, 20.0, 2.0));
    {
      test::H5Fixture h5(dir + "/flume_waves.h5");
      auto scalar = [&](const char* path, float a) {
        h5.dataset(path, 1, {0.0, 1.0}, {std::vector<float>(n, a), std::vector<float>(n, a)}, {});
      };
      scalar("Waves/Height", 0.5f);
      scalar("Waves/Period", 6.0f);
      scalar("Waves/Direction", 0.0f);
      scalar("Waves/Dissipation", -0.01f);
      std::vector<float> s(2 * n, 0.0f);
      for (int k = 0; k < n; ++k) s[2 * k] = 1.0e-4f;
      h5.dataset("Waves/Stress", 2, {0.0, 1.0}, {s, s}, {});
    }
    test::write_file(dir + "/flume.vxcards",
                     "GRID_FILE flume.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 1.0 hrs\n"
                     "DURATION_RAMP 0.0 hrs\nMANNINGS_N_CONSTANT 0.025\nTIME_LIST_1 1 0 1 0.5\n"
                     "WSE_OUT_TIMES_LIST 1\nWAVE_OUT_TIMES_LIST 1\n"
                     "WAVE_HEIGHT_DATASET flume_waves.h5 Waves/Height\n"
                     "WAVE_PERIOD_DATASET flume_waves.h5 Waves/Period\n"
                     "WAVE_DIRECTION_DATASET flume_waves.h5 Waves/Direction\n"
                     "WAVE_DISS_DATASET flume_waves.h5 Waves/Dissipation\n"
                     "WAVE_RSTRESS_DATASET flume_waves.h5 Waves/Stress\n" +
                         std::string(details ? "OUTPUT_WAVE_DETAILS ON\n" : "") + "END_PARAMETERS\n");
    const auto r = test::run_case(dir, "flume", 1);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string want =
        details ? "['Wave_Bot_Orb_Vel', 'Wave_Breaking', 'Wave_Dissipation', 'Wave_Height', 'Wave_Height_Vec', "
                  "'Wave_Length', 'Wave_Period', 'Wave_Rad_Str', 'Wave_Rad_Str_Mag']"
                : "['Wave_Height', 'Wave_Height_Vec', 'Wave_Period']";
    const auto py = python(dir, R"(
import h5py, numpy as np
s = h5py.File('flume_sol.h5', 'r')['Simulation']
k = sorted(x for x in s.keys() if x.startswith('Wave'))
assert k == )" + want + R"(, k
if 'Wave_Length' in k:
    L = s['Wave_Length/Values'][-1]
    # 6 s waves in 2 m of water: k h from the dispersion relation
    kh = 0.5
    for _ in range(60): kh = (2 * np.pi / 6.0) ** 2 * 2.0 / 9.806 / np.tanh(kh)
    want = 2 * np.pi * 2.0 / kh
    assert np.abs(L[L != -999] - want).max() < 0.02 * want, (L, want)
    assert (s['Wave_Bot_Orb_Vel/Values'][-1] > 0).all()
    D = s['Wave_Dissipation/Values'][-1]
    assert np.isfinite(D).all() and (D != 0).all(), D
print('OK')
)");
    EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
  }
}

#endif  // VRX2D_EXE

}  // namespace
}  // namespace vrx
