// Constant waves: the cards, the fields on the flow cells, and a whole run
// whose solution file carries them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/cards.h"
#include "coupling/coupling.h"
#include "grid/grid_data.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// Checks constant waves at three levels: the card parser called directly, the field builder on a
// six-cell grid filled by hand, and the whole program run in a temporary folder with its solution
// file read back through h5py. The in-process tests share global state (steering, wave_forcing,
// flow and the grid settings), so each first calls STEERING_DEFAULTS and WAVE_CONST_DEFAULTS and
// then sets its own values. This helper makes one card the whole control text, passes its name to
// the parser, and fails the test if the parser does not claim it.
void offer(const std::string& text) {
  control_set_text(text);
  bool found = false;
  WAVE_CONST_CARDS(card_name_of(card_line()), found);
  EXPECT_TRUE(found) << text;
}

TEST(ConstantWaveCards, NamesUnitsAndDefaults) {
  STEERING_DEFAULTS();
  WAVE_CONST_DEFAULTS();
  // A period card alone switches constant waves on with the other defaults.
  offer("CONSTANT_WAVE_PERIOD 8\n");
  EXPECT_TRUE(steering.const_wave_on);
  EXPECT_FLOAT_EQ(steering.const_wave_height, 0.08f);
  EXPECT_FLOAT_EQ(steering.const_wave_period, 8.0f);
  EXPECT_FLOAT_EQ(steering.const_wave_direction, 0.0f);
  // The pointer to member lets one loop check three different fields. The 2 ft case shows the unit
  // conversion: 2 x 0.3048 = 0.6096 m.
  struct Case {
    const char* line;
    float STEERING_DATA::*field;
    float expect;
  } cases[] = {
      {"WAVE_HEIGHT_CONSTANT 1.5\n", &STEERING_DATA::const_wave_height, 1.5f},
      {"SIGNIFICANT_WAVE_HEIGHT_CONSTANT 2 ft\n", &STEERING_DATA::const_wave_height, 0.6096f},
      {"CONSTANT_WAVE_HEIGHT 0.5 m\n", &STEERING_DATA::const_wave_height, 0.5f},
      {"WAVE_PERIOD_CONSTANT 6\n", &STEERING_DATA::const_wave_period, 6.0f},
      {"PEAK_WAVE_PERIOD_CONSTANT 12 s\n", &STEERING_DATA::const_wave_period, 12.0f},
      {"CONSTANT_WAVE_DIRECTION 270\n", &STEERING_DATA::const_wave_direction, 270.0f},
      {"WAVE_DIRECTION_CONSTANT 45 deg\n", &STEERING_DATA::const_wave_direction, 45.0f},
      {"MEAN_WAVE_DIRECTION_CONSTANT 10\n", &STEERING_DATA::const_wave_direction, 10.0f},
  };
  // The defaults are not restored between cases, so a later card for the same field must overwrite
  // the value an earlier one left.
  for (const auto& c : cases) {
    offer(c.line);
    EXPECT_NEAR(steering.*c.field, c.expect, 1e-4f) << c.line;
  }
  control_set_text("WAVE_HEIGHT 1\n");
  // Starts true so that the check below passes only if the parser itself clears the flag for a
  // card that is not its own.
  bool found = true;
  WAVE_CONST_CARDS("WAVE_HEIGHT", found);
  EXPECT_FALSE(found);
  // A card without a value must stop the run, not leave the default height in place.
  control_set_text("CONSTANT_WAVE_HEIGHT\n");
  EXPECT_FATAL(WAVE_CONST_CARDS("CONSTANT_WAVE_HEIGHT", found), "Missing Card Value");
}

// Four active cells and two ghosts; cell 3 nearly dry, cell 4 dry.
class ConstantWaveFields : public ::testing::Test {
 protected:
  void SetUp() override {
    STEERING_DEFAULTS();
    WAVE_CONST_DEFAULTS();
    flow_settings = FLOW_SETTINGS{};
    // Cells are numbered from 1: 1 to 4 are active, 5 and 6 are ghosts. The flow arrays below have
    // all six entries.
    grid_sizes.NCELLS = 4;
    grid_sizes.NCELLS_D = 6;
    grid_settings.GRID_ROTATION = 330.0f;
    wave_forcing = WAVE_FORCING{};
    flow.h.assign(6, 5.0f);
    flow.h(3) = 0.01f;
    flow.h(4) = 0.0f;
    flow.u.assign(6, 0.0f);
    flow.v.assign(6, 0.0f);
    steering.const_wave_on = true;
    steering.const_wave_height = 1.0f;
    steering.const_wave_period = 8.0f;
    // Equal to GRID_ROTATION, so the angle relative to the grid is 0 and the unit vector is (1,
    // 0).
    steering.const_wave_direction = 330.0f;
  }
};

TEST_F(ConstantWaveFields, DirectionInGridAxesAndShallowCells) {
  WAVE_CONST_FIELDS();
  const WAVE_FORCING& w = wave_forcing;
  EXPECT_EQ(steering.run_mode, 5);
  // Each array must cover NCELLS_D, ghosts included, not just the four active cells.
  for (const Array1<float>* a : {&w.Whgt, &w.Wper, &w.Wlen, &w.wavestrx, &w.wavestry, &w.wunitx,
                                 &w.wunity, &w.Worb, &w.Worbrep, &w.wdiss, &w.wbrk, &w.Wang,
                                 &w.roller})
    EXPECT_EQ(a->size(), 6u);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(w.Whgt(i), 1.0f);
    EXPECT_EQ(w.Wper(i), 8.0f);
    EXPECT_FLOAT_EQ(w.wunitx(i), 1.0f);  // the direction of the grid's own x axis
    EXPECT_NEAR(w.wunity(i), 0.0f, 1e-7f);
    EXPECT_NEAR(w.Wang(i), 0.0f, 1e-7f);
    EXPECT_EQ(w.wdiss(i), 0.0f);
    EXPECT_EQ(w.wavestrx(i), 0.0f);
  }
  for (int i : {1, 2}) {
    // Linear wave theory with T = 8 s and h = 5 m: L = g T^2 / (2 pi) x tanh(2 pi h / L), about
    // 99.9 x 0.531 = 53.1 m.
    EXPECT_NEAR(w.Wlen(i), 53.08f, 0.3f);
    // pi H / (T sinh(kh)) with H = 1 m and kh = 0.592 gives 0.393 / 0.627 = 0.626 m/s.
    EXPECT_NEAR(w.Worb(i), 0.626f, 0.01f);
    EXPECT_NEAR(w.Worbrep(i), 0.42f, 0.01f);
  }
  for (int i : {3, 4}) {  // no depth: no wave length of its own, no orbital motion
    // 10 is the fallback length; the 0.01 m deep cell gets it just as the dry one does.
    EXPECT_EQ(w.Wlen(i), 10.0f) << i;
    EXPECT_EQ(w.Worb(i), 0.0f) << i;
    EXPECT_EQ(w.Worbrep(i), 0.0f) << i;
  }
}

TEST_F(ConstantWaveFields, ZeroHeightAndTurnedDirection) {
  steering.const_wave_height = 0.0f;
  // 60 - 330 = -270, the same direction as 90 degrees; Wang must come out as pi/2, not -3 pi/2.
  steering.const_wave_direction = 60.0f;  // 90 degrees from the grid's x axis
  WAVE_CONST_FIELDS();
  const WAVE_FORCING& w = wave_forcing;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(w.Whgt(i), 0.0f);
    EXPECT_EQ(w.Wper(i), 8.0f);
    // With no wave height the length falls back to 10 even in the 5 m deep cells 1 and 2, while
    // period and direction keep their values.
    EXPECT_EQ(w.Wlen(i), 10.0f);
    EXPECT_EQ(w.Worb(i), 0.0f);
    EXPECT_EQ(w.Worbrep(i), 0.0f);
    EXPECT_NEAR(w.wunitx(i), 0.0f, 1e-6f);
    EXPECT_NEAR(w.wunity(i), 1.0f, 1e-6f);
    EXPECT_NEAR(w.Wang(i), 1.5707964f, 1e-5f);
  }
  // The flow model reads the same arrays.
  const FLOW_WAVE_FIELDS f = coupling_wave_fields();
  // Compares addresses, not values: the flow model must be handed the arrays' own storage.
  EXPECT_EQ(f.Wang, w.Wang.data());
  EXPECT_EQ(f.Wlen, w.Wlen.data());
  EXPECT_EQ(f.wdiss, w.wdiss.data());
}

TEST(ConstantWaveSummary, PrintsTheThreeValues) {
  STEERING_DEFAULTS();
  WAVE_CONST_DEFAULTS();
  testing::internal::CaptureStdout();
  WAVE_CONST_SUMMARY();  // constant waves off: nothing
  steering.const_wave_on = true;
  steering.const_wave_height = 1.0f;
  steering.const_wave_period = 8.0f;
  steering.const_wave_direction = 330.0f;
  WAVE_CONST_SUMMARY();
  const std::string out = testing::internal::GetCapturedStdout();
  // A heading followed by other text on its line would be found earlier than the full one and make
  // the positions differ. If neither is found both sides are npos, which the next check catches.
  EXPECT_EQ(out.find("Constant Waves:"), out.find("Constant Waves:\n"));
  EXPECT_NE(out.find("Constant Waves:\n"
                     "  Significant wave height:       1.00 m\n"
                     "  Peak wave period:              8.00 s\n"
                     "  Mean wave direction:         330.00 deg\n"),
            std::string::npos)
      << out;
}

// A 20 x 5 grid at 30 degrees, 5 m deep with a dry top row, under constant
// waves from 330 degrees: the waves run along the grid's x axis.
TEST(ConstantWaveRun, SolutionFileCarriesTheWaveFields) {
  const std::string dir = test::make_temp_dir("const_waves");
  std::string cart =
      "GRID_TYPE REGULAR\nGRID_ANGLE 30.0 'deg'\nGRID_ORIGIN_X 1000.0 m\nGRID_ORIGIN_Y 2000.0 m\n"
      "GRID_NUMBER_CELLS_X 20\nGRID_NUMBER_CELLS_Y 5\n"
      "GRID_RESOLUTION_X 20.0 m\nGRID_RESOLUTION_Y 20.0 m\nGRID_DEPTHS_BEGIN\n";
  // Rows hold 20 cells, so indices 80 to 99 are the fifth row; its depth of -2 puts the bed 2 m
  // above the datum and keeps it dry.
  for (int c = 0; c < 100; ++c) cart += c >= 80 ? "-2.0\n" : "5.0\n";
  cart += "GRID_DEPTHS_END\n";
  test::write_file(dir + "/beach.cart", cart);
  // The time list runs from 0 to 1 h in steps of 0.5 h, which gives the three records the script
  // expects.
  test::write_file(dir + "/cw.vxcards",
                   "GRID_FILE beach.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RUN 1.0 hrs\n"
                   "TIME_LIST_1 1 0 1 0.5\nWSE_OUT_TIMES_LIST 1\nWAVE_OUT_TIMES_LIST 1\n"
                   "WAVE_LENGTH_OUTPUT ON\nWAVE_BOT_ORB_VEL_OUTPUT ON\n"
                   "CONSTANT_WAVE_HEIGHT 1.0 m\nCONSTANT_WAVE_PERIOD 8\n"
                   "CONSTANT_WAVE_DIRECTION 330\nEND_PARAMETERS\n");
  const auto r = test::run_command("OMP_NUM_THREADS=2 " + std::string(VRX2D_EXE) + " cw.vxcards", dir);
  // Stops here on failure, as the script below needs the solution file.
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos);
  // Dry cells hold -999 in the water elevation, so that dataset supplies the mask for all the wave
  // fields. The height vector must be (1, 0): the full 1 m along the grid's x axis.
  test::write_file(dir + "/check.py", R"(
import h5py, numpy as np
s = h5py.File('cw_sol.h5', 'r')['Simulation']
eta = s['Water_Elevation/Values'][:]
wet = eta != -999
assert wet.shape == (3, 100) and wet[:, :80].all() and not wet[:, 80:].any(), wet
def at_wet(name):
    v = s[name + '/Values'][:]
    assert v.shape[0] == 3, (name, v.shape)
    return v[wet]
assert (abs(at_wet('Wave_Height') - 1) < 1e-6).all()
assert (abs(at_wet('Wave_Period') - 8) < 1e-6).all()
assert (abs(at_wet('Wave_Length') - 53.08) < 0.3).all(), at_wet('Wave_Length')
assert (abs(at_wet('Wave_Bot_Orb_Vel') - 0.626) < 0.01).all()
vec = at_wet('Wave_Height_Vec')
assert (abs(vec[:, 0] - 1) < 1e-5).all() and (abs(vec[:, 1]) < 1e-5).all(), vec
print('OK')
)");
  // OK is printed only after every assert has passed; stderr is merged in so that a failed
  // assert's traceback shows in the test message.
  const auto py = test::run_command("/usr/bin/python3 check.py 2>&1", dir);
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
  // Constant waves take over a run that also names a wave simulation file:
  // the wave model does not run, and the run says so.
  test::write_file(dir + "/both.vxcards",
                   "WAVE_SIM_FILE missing.sim\nGRID_FILE beach.cart\nHYDRO_TIMESTEP 600 sec\n"
                   "DURATION_RUN 0.5 hrs\nCONSTANT_WAVE_HEIGHT 1.0 m\nEND_PARAMETERS\n");
  // missing.sim is never written, so a normal exit shows that the run does not depend on it. Only
  // the height card is given, which is enough to switch constant waves on.
  const auto both =
      test::run_command("OMP_NUM_THREADS=1 " + std::string(VRX2D_EXE) + " both.vxcards", dir);
  EXPECT_EQ(both.exit_code, 0) << both.out;
  EXPECT_NE(both.out.find("WARNING: Constant waves are on"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find("END OF SIMULATION"), std::string::npos);
}

}  // namespace
}  // namespace vrx
