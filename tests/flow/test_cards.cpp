// The hydrodynamic and friction cards: every card name, aliases and
// misspellings included, writes its setting; the edge rows of conversions,
// clamps and order; bad values stop with the card named.
#include <omp.h>

#include <cmath>
#include <functional>
#include <set>

#include "base/run_files.h"
#include "flow/flow_test_util.h"

namespace vrx::test {
namespace {

// The check lambdas read the module state through these short names. As references they show what
// the readers have written by the time a check runs; as const they keep a check from changing a
// setting, for instance by = typed for ==.
const FLOW_SETTINGS& S = flow_settings;
const FLOW_CLOCK& C = flow_clock;
const FRICTION_STATE& F = fric;

// One row of the table: each spelling in names is offered with the same value and must pass the
// same check. A spelling that needs another value or result needs a row of its own. The lambdas
// capture nothing and look at the globals when called, so one check can serve several spellings in
// turn.
struct CardCase {
  std::vector<const char*> names;
  // The text after the card name, with its unit if it has one. An empty string offers the bare
  // card, as in the 2D_MODE row, whose check is constant: that row tests only that a reader
  // accepts the name.
  const char* value;
  std::function<bool()> check;
};

// The table is built on the first call and kept for the rest of the process, so the returned
// reference stays valid. Building it runs no check, which is why rows may refer to settings that
// no reader has written yet.
const std::vector<CardCase>& card_cases() {
  // Many values are chosen so that a conversion or clamp shows. HYDRO_TIMESTEP "2 min" must reach
  // four clock fields as 120 s. Without a unit, DURATION_RUN 3 means hours (TIME_END 3 * 3600 =
  // 10800), while DURATION_RAMP 1 means a day and is held as 24 hours. SPIN_UP_ITERATIONS -3 is
  // raised to 0, and VELOCITY_MAX -4 loses its sign. NUM_THREADS 64 is capped at the processor
  // count, so the check computes its bound: 8 on a machine with 8 processors.
  static const std::vector<CardCase> cases = {
      {{"PARAMS_FILE"}, "x_mp.h5", [] { const std::string& f = run_files.mp_file;
                                        // The reader may put a directory in front of the name, so
                                        // only the end of the path is compared. "/x_mp.h5" has 8
                                        // characters; the size test comes first because on a
                                        // shorter string size() - 8 would wrap round to a huge
                                        // position and substr would throw.
                                        return f.size() > 7 && f.substr(f.size() - 8) == "/x_mp.h5"; }},
      {{"2D_MODE"}, "", [] { return true; }},
      {{"GRAVITY", "GRAVITATIONAL_CONSTANT"}, "9.5", [] { return S.GRAVITY == 9.5f; }},
      {{"WATER_DENSITY"}, "1020", [] { return S.WATER_DENSITY == 1020.0f && S.DENSITY_SOURCE == 0; }},
      {{"WATER_TEMPERATURE"}, "20", [] { return S.WATER_TEMPERATURE == 20.0f; }},
      {{"WATER_VISCOSITY_KINEMATIC", "WATER_KINMATIC_VISCOSITY"}, "1.0e-6",
       [] { return S.WATER_VISCOSITY_KINEMATIC == 1.0e-6f && S.VISCOSITY_SOURCE == 0; }},
      {{"MIN_DEPTH", "MINIMUM_DEPTH", "MINIMUM_WATER_DEPTH"}, "0.02", [] { return S.MIN_DEPTH == 0.02f; }},
      {{"DRYING_DEPTH"}, "0.08", [] { return S.DRYING_DEPTH == 0.08f; }},
      {{"DRYING_DEPTH_ONE_CELL", "ONE_CELL_DRYING_DEPTH"}, "0.5", [] { return S.DRYING_DEPTH_ONE_CELL == 0.5f; }},
      {{"DRYING_DEPTH_TWO_CELL", "TWO_CELL_DRYING_DEPTH"}, "0.3", [] { return S.DRYING_DEPTH_TWO_CELL == 0.3f; }},
      {{"WATER_PONDING"}, "ON", [] { return S.WATER_PONDING; }},
      {{"ONE_CELL_WIDE_CHANNELS", "ONE-CELL-WIDE_CHANNELS", "NARROW_CHANNELS"}, "ON",
       [] { return S.NARROW_CHANNELS; }},
      {{"CORIOLIS_APPROXIMATION", "CORIOLIS_PLANE"}, "Beta", [] { return S.CORIOLIS_APPROXIMATION == 2; }},
      {{"HYDRO_TIMESTEP"}, "2 min",
       [] { return C.HYDRO_TIMESTEP == 120.0f && C.DT_CUR == 120.0 && C.DT_BASE == 120.0 &&
                   C.DT_PREV == 120.0f; }},
      {{"VARIABLE_TIMESTEP", "ADAPTATIVE_TIMESTEP"}, "OFF", [] { return !S.VARIABLE_TIMESTEP; }},
      {{"STARTING_DATE_TIME"}, "2010-01-15 06:30:00",
       [] { return C.START_YEAR == 2010 && C.START_MONTH == 1 && C.START_DAY == 15 &&
                   C.START_HOUR == 6 && C.START_MINUTE == 30 &&
                   std::fabs(C.START_SERIAL_DAY - (40193.0 + 6.5 / 24.0)) < 1e-9 &&
                   std::fabs(C.START_HOUR_OF_YEAR - (14 * 24 + 6.5)) < 1e-6; }},
      {{"STARTING_JDATE"}, "08123",
       [] { return C.START_YEAR == 2008 && C.START_JDAY == 123 && C.START_MONTH == 5 && C.START_DAY == 2; }},
      {{"STARTING_JDATE_HOUR"}, "7", [] { return C.START_HOUR == 7 && C.START_MINUTE == 0; }},
      {{"DURATION_RUN", "SIMULATION_DURATION"}, "3", [] { return C.DURATION_RUN == 3.0f && C.TIME_END == 10800.0f; }},
      {{"DURATION_RAMP", "RAMP_DURATION"}, "1", [] { return C.DURATION_RAMP == 24.0f; }},
      {{"SPIN_UP_ITERATIONS", "SPINUP_ITERATIONS"}, "-3", [] { return S.SPIN_UP_ITERATIONS == 0; }},
      {{"PREDICTOR_CORRECTOR_SCHEME", "PREDICTOR_CORRECTOR"}, "ON", [] { return S.PREDICTOR_CORRECTOR; }},
      {{"USE_ADVECTION_TERMS"}, "OFF", [] { return S.ADVECTION_SCHEME_CODE == 0; }},
      {{"USE_MIXING_TERMS"}, "OFF",
       [] { return S.TURBULENCE_MODEL == 0 && S.EDDY_VISCOSITY_CONSTANT == 0.0f; }},
      {{"TURBULENCE_MODEL"}, "FALCONER", [] { return S.TURBULENCE_MODEL == 1; }},
      {{"EDDY_VISCOSITY_CONSTANT"}, "0.01", [] { return S.EDDY_VISCOSITY_CONSTANT == 0.01f; }},
      {{"EDDY_VISCOSITY_BOTTOM"}, "0.1", [] { return S.EDDY_VISCOSITY_BOTTOM == 0.1f; }},
      {{"EDDY_VISCOSITY_HORIZONTAL", "EDDY_VISCOSITY_HORIZ"}, "0.3", [] { return S.EDDY_VISCOSITY_HORIZONTAL == 0.3f; }},
      {{"EDDY_VISCOSITY_WAVE"}, "0.4", [] { return S.EDDY_VISCOSITY_WAVE == 0.4f; }},
      {{"EDDY_VISCOSITY_BREAKING", "VISCOSITY_COEF_WAVE_BREAKING"}, "0.2", [] { return S.EDDY_VISCOSITY_BREAKING == 0.2f; }},
      {{"EDDY_VISCOSITY_MAX_LIMIT", "EDDY_VISCOSITY_MAX", "EDDY_VISCOSITY_MAXIMUM"}, "5",
       [] { return S.EDDY_VISCOSITY_MAX == 5.0f; }},
      {{"EDDY_VISCOSITY_CROSS_DIFFUSION", "CROSS_DIFFUSION"}, "ON", [] { return S.CROSS_DIFFUSION; }},
      {{"WAVE_FLUX", "WAVE_MASS_FLUX", "STOKES_VELOCITY", "STOKES_VELOCITIES", "WAVE_VOLUME_FLUX",
        "WAVE_TRANSPORT_VELOCITY"}, "ON", [] { return S.WAVE_FLUX; }},
      {{"ROLLER_MASS_FLUX", "ROLLER_VOLUME_FLUX", "ROLLER_FLUX_VELOCITY"}, "ON", [] { return S.ROLLER_MASS_FLUX; }},
      {{"SOLUTION_SCHEME"}, "SEMI_IMPLICIT", [] { return S.SOLUTION_SCHEME == 2; }},
      {{"RIEMANN_SOLVER"}, "HLLC", [] { return S.RIEMANN_SOLVER == 3; }},
      {{"EXPLICIT_ORDER", "EXPLICIT_SOLUTION_ORDER"}, "0", [] { return S.EXPLICIT_ORDER == 1; }},
      {{"HYDRO_MAX_ITERATIONS", "HYDRO_MAX_ITER", "SOLVER_MAX_ITER"}, "12",
       [] { return S.HYDRO_MAX_ITERATIONS == 12 && S.HYDRO_MAX_ITERATIONS_BASE == 12; }},
      {{"MATRIX_SOLVER", "SOLVER_TYPE"}, "BICGSTAB", [] { return solver.SOLVER_TYPE == 3; }},
      {{"PRESSURE_CORRECTION_FACTOR", "PRES_CORR_FAC", "PRES_COR_FAC"}, "0.3",
       [] { return S.PRESSURE_CORRECTION_FACTOR == 0.3f; }},
      {{"PRESSURE_RELAXATION", "PRESSURE_RELAX", "PRES_RELAX"}, "0.7", [] { return solver.RELAX_FACTORS[8] == 0.7f; }},
      {{"VELOCITY_RELAXATION", "VELOCITY_RELAX", "VEL_RELAX"}, "0.6",
       [] { return solver.RELAX_FACTORS[2] == 0.6f && solver.RELAX_FACTORS[3] == 0.6f; }},
      {{"SUCCESSIVE_OVER_RELAXATION_CONSTANT", "SOR_CONSTANT"}, "1.5", [] { return solver.SOR_CONSTANT == 1.5f; }},
      {{"PRESSURE_ITERATIONS", "PRESSURE_ITER", "PRES_ITER", "PRESS_ITER"}, "50",
       [] { return solver.SOLVER_ITERATIONS[1] == 50 && solver.SOLVER_ITERATIONS_BASE[1] == 50; }},
      {{"VELOCITY_ITERATIONS", "VELOCITY_ITER", "VEL_ITER"}, "9",
       [] { return solver.SOLVER_ITERATIONS[2] == 9 && solver.SOLVER_ITERATIONS[3] == 9 &&
                   solver.SOLVER_ITERATIONS_BASE[3] == 9; }},
      {{"PRESSURE_MAX_RESIDUAL", "PRES_MAX_RES"}, "0.002", [] { return S.PRESSURE_MAX_RESIDUAL == 0.002f; }},
      {{"PRESSURE_TARGET_RESIDUAL", "PRES_TARGET_RES"}, "0.0002", [] { return S.PRESSURE_TARGET_RESIDUAL == 0.0002f; }},
      {{"PRESSURE_MIN_RESIDUAL", "PRES_MIN_RES"}, "1e-9", [] { return S.PRESSURE_MIN_RESIDUAL == 1e-9f; }},
      {{"VELOCITY_MAX_RESIDUAL", "VEL_MAX_RES"}, "0.02", [] { return S.VELOCITY_MAX_RESIDUAL == 0.02f; }},
      {{"VELOCITY_TARGET_RESIDUAL", "VEL_TARGET_RES"}, "0.002", [] { return S.VELOCITY_TARGET_RESIDUAL == 0.002f; }},
      {{"VELOCITY_MIN_RESIDUAL", "VEL_MIN_RES"}, "1e-6", [] { return S.VELOCITY_MIN_RESIDUAL == 1e-6f; }},
      {{"VELOCITY_MAX", "VELOCITY_MAXIMUM"}, "-4", [] { return S.VELOCITY_MAX == 4.0f; }},
      {{"WSE_MAX", "WATER_SURFACE_ELEVATION_MAXIMUM", "WATER_LEVEL_MAX", "WATER_LEVEL_MAXIMUM"}, "5",
       [] { return S.WSE_MAX == 5.0f * 9.81f; }},
      {{"ADVECTION_SCHEME"}, "HLPA", [] { return S.ADVECTION_SCHEME_CODE == 5; }},
      {{"TEMPORAL_SCHEME", "IMPLICIT_SCHEME"}, "THREE-LEVEL", [] { return S.IMPLICIT_WEIGHTING_FACTOR == 1.0f; }},
      {{"IMPLICIT_WEIGHTING_FACTOR"}, "0.5", [] { return S.IMPLICIT_WEIGHTING_FACTOR == 0.5f; }},
      {{"NUM_THREADS", "OPENMP_THREADS"}, "64",
       [] { return S.MAX_THREADS == omp_get_num_procs() && S.NUM_THREADS == std::min(64, S.MAX_THREADS); }},
      {{"SKEWNESS_CORRECTION"}, "OFF", [] { return !S.SKEWNESS_CORRECTION; }},
      {{"VOLUME_CONSERVATION_CORRECTION", "VOLUME_CORRECTION", "WATER_VOLUME_CORRECTION"}, "ON",
       [] { return S.VOLUME_CORRECTION; }},
      {{"MAKE_FLOW_1D"}, "2", [] { return S.MAKE_FLOW_1D == 2; }},
      {{"WATER_BALANCE", "WATER_VOLUME_BALANCE"}, "ON", [] { return S.WATER_BALANCE; }},
      // friction
      {{"USE_WALL_FRICTION_TERMS", "USE_WALL_FRICTION"}, "OFF", [] { return !F.WALL_FRICTION_ON; }},
      {{"WALL_FRICTION_FACTOR"}, "0.5", [] { return F.WALL_FRICTION_FACTOR == 0.5f; }},
      {{"BOTTOM_ROUGHNESS_METHOD"}, "MANNINGS", [] { return F.FRIC_METHOD == 2; }},
      {{"RIPPPLE_METHOD", "RIPPLE_METHOD"}, "VAN_RIJN", [] { return F.RIPPLE_METHOD == 3 && F.BEDFORM_ON; }},
      // The transport roughness method card sets that method, not the ripple method.
      {{"TRANSPORT_ROUGHNESS_METHOD"}, "SOULSBY-WHITEHOUSE",
       [] { return F.TRANSPORT_ROUGH_METHOD == 2 && F.RIPPLE_METHOD == 1 && F.BEDFORM_ON; }},
      {{"RIPPLE_ROUGHNESS_SCALE_FACTOR", "RIPPLE_ROUGHNESS_SCALING_FACTOR", "RIPPLE_ROUGH_SCALE_FACTOR"}, "2",
       [] { return F.RIPPLE_ROUGHNESS_SCALE_FACTOR == 2.0f; }},
      {{"DUNE_ROUGHNESS_SCALE_FACTOR", "DUEN_ROUGHNESS_SCALING_FACTOR", "DUNE_ROUGH_SCALE_FACTOR"}, "3",
       [] { return F.DUNE_ROUGHNESS_SCALE_FACTOR == 3.0f; }},
      {{"GRAIN_ROUGHNESS_SCALE_FACTOR", "GRAIN_ROUGHNESS_SCALING_FACTOR", "GRAIN_ROUGH_SCALE_FACTOR"}, "4",
       [] { return F.GRAIN_ROUGHNESS_SCALE_FACTOR == 4.0f; }},
      {{"TRANSPORT_ROUGHNESS_SCALE_FACTOR", "TRANSPORT_ROUGHNESS_SCALING_FACTOR"}, "5",
       [] { return F.TRANSPORT_ROUGHNESS_SCALE_FACTOR == 5.0f; }},
      {{"MANNINGS_N_DATASET", "MANNING_N_DATASET", "MANNINGS_DATASET", "MANNNING_DATASET"}, "rough.h5 Datasets/n",
       [] { return F.FRIC_METHOD == 2 && !F.FRIC_CONSTANT_ON && F.FRIC_DATASET_PATH == "Datasets/n" &&
                   F.FRIC_DATASET_FILE.find("rough.h5") != std::string::npos; }},
      {{"MANNINGS_N_CONSTANT", "MANNINGS_N_VALUE"}, "0.025",
       [] { return F.FRIC_METHOD == 2 && F.FRIC_CONSTANT_ON && F.FRIC_CONSTANT == 0.025f; }},
      {{"BOTTOM_FRICTION_COEF_DATASET", "BOTTOM_FRICTION_DATASET", "FRICTION_COEFFICIENT_DATASET"}, "c.h5 Datasets/c",
       [] { return F.FRIC_METHOD == 1 && !F.FRIC_CONSTANT_ON && F.FRIC_DATASET_PATH == "Datasets/c"; }},
      {{"BOTTOM_FRICTION_COEF_CONSTANT", "BOTTOM_FRICTION_CONSTANT", "FRICTION_COEFFICIENT_CONSTANT",
        "BOTTOM_FRICTION_COEF_VALUE", "BOTTOM_FRICTION_VALUE", "FRICTION_COEFFICIENT_VALUE"}, "0.003",
       [] { return F.FRIC_METHOD == 1 && F.FRIC_CONSTANT_ON && F.FRIC_CONSTANT == 0.003f; }},
      {{"LINEAR_BOTTOM_FRICTION_COEF_CONSTANT", "LINEAR_FRICTION_COEF_CONSTANT"}, "0.001",
       [] { return F.FRIC_METHOD == 4 && F.FRIC_CONSTANT_ON && F.FRIC_CONSTANT == 0.001f; }},
      {{"ROUGHNESS_HEIGHT_DATASET", "ROUGHNESS_DATASET"}, "z.h5 Datasets/z",
       [] { return F.FRIC_METHOD == 3 && !F.FRIC_CONSTANT_ON && F.FRIC_DATASET_PATH == "Datasets/z"; }},
      {{"ROUGHNESS_HEIGHT_CONSTANT", "ROUGHNESS_CONSTANT", "ROUGHNESS_HEIGHT_VALUE", "ROUGHNESS_VALUE"}, "5 cm",
       [] { return F.FRIC_METHOD == 3 && F.FRIC_CONSTANT_ON && std::fabs(F.FRIC_CONSTANT - 0.05f) < 1e-7f; }},
      {{"BED_FRICTION_COEF"}, "7", [] { return F.FRIC_METHOD == 7; }},
      {{"BOTTOM_FRICTION_INPUT"}, "ROUGHNESS_HEIGHT", [] { return F.FRIC_METHOD == 3; }},
      {{"FLOW_BBL_STREAMING"}, "ON", [] { return F.FLOW_BBL_STREAMING; }},
      {{"WAVE_BOTTOM_FRICTION_COEFFICIENT", "WAVE_BOTTOM_FRICTION_COEF"}, "0.5",
       [] { return F.WAVE_BOTTOM_FRICTION_COEFFICIENT == 0.5f; }},
      {{"WAVE-CURRENT_MEAN_STRESS", "WAVE_CURRENT_MEAN_STRESS"}, "DSK88", [] { return F.WAVECURRENT_MODEL == 6; }},
      {{"BED_SLOPE_FRICTION_FACTOR", "BEDSLOPE_FRICTION_FACTOR"}, "ON", [] { return F.BED_SLOPE_FRICTION_ON; }},
  };
  return cases;
}

// No test here makes a grid: the readers are run on the defaults from SetUp and on card text
// alone.
class Cards : public FlowTest {};

// Offers each spelling on its own, from fresh defaults, and collects the names tried. The
// collected set is then compared with the names the two readers list, so a card added to a reader
// without a row here fails the test, and so does a row that no reader lists.
TEST_F(Cards, EveryNameWritesItsSetting) {
  // These are the names the dataset rows give. The files are empty because the checks look only at
  // the stored method, path and file name, not at any data.
  for (const char* f : {"rough.h5", "c.h5", "z.h5"}) write_file(dir + "/" + f, "");
  std::set<std::string> covered;
  for (const auto& c : card_cases())
    for (const char* name : c.names) {
      // Defaults come back before every spelling, not just every row. Otherwise
      // GRAVITATIONAL_CONSTANT could pass on the 9.5 that GRAVITY had just written, even if its
      // own reader branch did nothing.
      SOLVER_DEFAULTS();
      FLOW_DEFAULTS();
      FRIC_DEFAULTS();
      // Keeps what the readers print out of the test's output; the captured text is dropped, since
      // the check looks at settings only.
      testing::internal::CaptureStdout();
      cards(std::string(name) + " " + c.value + "\n");
      testing::internal::GetCapturedStdout();
      // EXPECT rather than ASSERT, so one broken spelling does not hide the others, and the name
      // goes into the message because a row's aliases share their value and check.
      EXPECT_TRUE(c.check()) << name << " " << c.value;
      covered.insert(name);
    }
  // The table above covers both readers' tables completely.
  std::set<std::string> all;
  // Both lists go into one set, so a name that stood in both readers' lists would count once and
  // make the total below fall short.
  for (const auto& n : flow_hydro_card_names()) all.insert(n);
  for (const auto& n : fric_card_names()) all.insert(n);
  // The sum is written as hydrodynamic plus friction names. It guards against a name vanishing
  // from a reader and from the table together, which the comparison of the two sets alone would
  // not notice. Adding or removing a card means changing the matching number as well as the rows.
  EXPECT_EQ(all.size(), 118u + 50u);
  EXPECT_EQ(covered, all);
}

// Covers what a single card from defaults cannot show: cards that affect one another by their
// order, limits at the other end of a range, and words a reader does not know, some of which leave
// the setting alone while others choose a fallback.
TEST_F(Cards, OrderClampsAndWordsThatChangeNothing) {
  write_file(dir + "/r.h5", "");
  // Cards in a row act in text order. WSE_MAX 5 is multiplied by the gravity in force when it is
  // read, so a later GRAVITY 10 leaves it at 5 * 9.81. Lower-case "implicit" does not undo an
  // earlier EXPLICIT, and the later of two roughness cards sets the method. STARTING_JDATE is a
  // two-digit year and a day of the year: 26123 is 3 May 2026, as January to April have 120 days,
  // while 08123 in the table above is 2 May because 2008 has a 29 February.
  struct Row {
    const char* text;
    std::function<bool()> check;
  } rows[] = {
      {"WSE_MAX 5\nGRAVITY 10\n", [] { return S.WSE_MAX == 5.0f * 9.81f && S.GRAVITY == 10.0f; }},
      {"DURATION_RAMP 6 hrs\n", [] { return C.DURATION_RAMP == 6.0f; }},
      {"TEMPORAL_SCHEME TWO-LEVEL\n", [] { return S.IMPLICIT_WEIGHTING_FACTOR == 0.0f; }},
      {"STARTING_JDATE 26123\n", [] { return C.START_YEAR == 2026 && C.START_MONTH == 5 && C.START_DAY == 3; }},
      {"STARTING_JDATE 95032\n", [] { return C.START_YEAR == 1995 && C.START_MONTH == 2 && C.START_DAY == 1; }},
      {"STARTING_JDATE 26123\nSTARTING_JDATE_HOUR 12\n",
       [] { return C.START_HOUR == 12 && std::fabs(C.START_SERIAL_DAY - (46145.0 + 0.5)) < 1e-9; }},
      {"SOLUTION_SCHEME implicit\n", [] { return S.SOLUTION_SCHEME == 0; }},
      {"SOLUTION_SCHEME EXPLICIT\nSOLUTION_SCHEME implicit\n", [] { return S.SOLUTION_SCHEME == 1; }},
      {"USE_ADVECTION_TERMS OFF\nADVECTION_SCHEME UPWIND\n", [] { return S.ADVECTION_SCHEME_CODE == 1; }},
      // Scheme and solver words are read whatever their case.
      {"ADVECTION_SCHEME upwind\n", [] { return S.ADVECTION_SCHEME_CODE == 1; }},
      {"ADVECTION_SCHEME Van_Albada\n", [] { return S.ADVECTION_SCHEME_CODE == 17; }},
      {"MATRIX_SOLVER bicgstab\n", [] { return solver.SOLVER_TYPE == 3; }},
      {"SOLVER_TYPE Gauss-Seidel-SOR\n", [] { return solver.SOLVER_TYPE == 2; }},
      {"RIEMANN_SOLVER XYZ\n", [] { return S.RIEMANN_SOLVER == 2; }},
      {"TURBULENCE_MODEL subgrid\n", [] { return S.TURBULENCE_MODEL == 5; }},
      {"TURBULENCE_MODEL MIXING\n", [] { return S.TURBULENCE_MODEL == 4; }},
      {"EXPLICIT_ORDER 5\n", [] { return S.EXPLICIT_ORDER == 2; }},
      {"WATER_PONDING MAYBE\n", [] { return !S.WATER_PONDING; }},
      {"CORIOLIS_APPROXIMATION f-plane\n", [] { return S.CORIOLIS_APPROXIMATION == 1; }},
      {"NUM_THREADS 1\n", [] { return S.NUM_THREADS == 1; }},
      {"MANNINGS_N_DATASET r.h5 Datasets/n\nROUGHNESS_HEIGHT_CONSTANT 0.05 m\n",
       [] { return F.FRIC_METHOD == 3 && F.FRIC_CONSTANT_ON; }},
      {"BOTTOM_FRICTION_INPUT MANNING_COEF\n", [] { return F.FRIC_METHOD == 2 && !F.FRIC_CONSTANT_ON; }},
      {"BOTTOM_FRICTION_INPUT XYZ\n", [] { return F.FRIC_METHOD == 0; }},
      {"WAVE-CURRENT_MEAN_STRESS DYNAMIC\n", [] { return F.WAVECURRENT_MODEL == 1; }},
  };
  for (const auto& r : rows) {
    // Each row starts from defaults again. The ROUGHNESS_HEIGHT_CONSTANT row turns
    // FRIC_CONSTANT_ON on, for example, and the BOTTOM_FRICTION_INPUT MANNING_COEF row right after
    // it expects the flag off.
    SOLVER_DEFAULTS();
    FLOW_DEFAULTS();
    FRIC_DEFAULTS();
    testing::internal::CaptureStdout();
    cards(r.text);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.check()) << r.text;
  }
  // Warnings keep their texts.
  FLOW_DEFAULTS();
  // Both cards are accepted with a warning, so the run of cards goes on and one text can raise the
  // two messages. The lower-case "subgrid" is the word that brings up the turbulence warning,
  // although the model chosen is the subgrid one, code 5 in the row above.
  cards("USE_ADVECTION_TERMS OFF\nTURBULENCE_MODEL subgrid\n");
  const std::string d = diag_text();
  // The expected strings match the program's wording letter for letter, including its spelling,
  // line breaks and the two-space indent of the following lines. A change to a message must be
  // made in both places.
  EXPECT_NE(d.find("WARNING: Turning off advection\n  Only recomended for testing or idealized cases"),
            std::string::npos);
  EXPECT_NE(d.find("WARNING: Invalid turbulence model\n  Check VRX-Flow Card File\n  Using Subgrid model"),
            std::string::npos);
}

// Here a bad value must end the run with a message that leads the user to the card, in contrast to
// the words above that only warn or fall back. RIEMANN_SOLVER XYZ is accepted there, for instance,
// while MATRIX_SOLVER gmers stops here.
TEST_F(Cards, BadValuesStopNamingTheCard) {
  const std::pair<const char*, const char*> bad[] = {
      {"HYDRO_TIMESTEP 0\n", "ERROR: Invalid time step:\n0.0"},
      {"VELOCITY_RELAXATION 0\n", "Invalid value for card: VELOCITY_RELAXATION"},
      {"PRESSURE_RELAXATION 1.5\n", "Invalid value for card: PRESSURE_RELAXATION"},
      {"DRYING_DEPTH 0\n", "Invalid value for card: DRYING_DEPTH"},
      // Values outside their physical range, named with the card and its line.
      {"IMPLICIT_WEIGHTING_FACTOR -0.5\n", "Value out of range for card: IMPLICIT_WEIGHTING_FACTOR.*line 1"},
      {"WATER_DENSITY 0\n", "Value out of range for card: WATER_DENSITY.*water density.*line 1"},
      {"GRAVITY nan\n", "Invalid Card Specification:.*not a number.*line 1"},
      {"HYDRO_MAX_ITERATIONS 0\n", "Invalid value for card: HYDRO_MAX_ITERATIONS"},
      {"NUM_THREADS 0\n", "Invalid value for card: NUM_THREADS"},
      {"GRAVITY abc\n", "Invalid Card Specification:.*GRAVITY abc.*not a number.*line 1"},
      {"EDDY_VISCOSITY_MAX\n", "Invalid Card Specification:.*Missing Card Value"},
      {"BOTTOM_ROUGHNESS_METHOD XYZ\n", "ERROR: Invalid bottom roughness method"},
      {"RIPPPLE_METHOD XYZ\n", "Invalid wave ripple method"},
      {"STARTING_JDATE 2x\n", "STARTING_JDATE needs a date YYDDD"},
      {"\nADVECTION_SCHEME upwnd\n",
       "ADVECTION_SCHEME upwnd.*Unknown advection scheme: upwnd.*Known names: NONE UPWIND.*line 2"},
      {"MATRIX_SOLVER gmers\n", "Unknown matrix solver: gmers.*ADI GAUSS-SEIDEL.*line 1"},
      // A run of no length, negative or endless.
      {"DURATION_RUN -1\n", "Invalid value for card: DURATION_RUN\n  Value must be a duration above 0.*line 1"},
      {"DURATION_RUN 0 days\n", "Invalid value for card: DURATION_RUN"},
      {"\n\nDURATION_RUN 3.4e38\n", "Invalid value for card: DURATION_RUN.*line 3"},
      {"SIMULATION_DURATION 1e37\n", "Invalid value for card: SIMULATION_DURATION"},
  };
  // The card text is added to a failure because several rows expect nearly the same message.
  for (const auto& [text, msg] : bad) EXPECT_FATAL(cards(text), msg) << text;
}

}  // namespace
}  // namespace vrx::test
