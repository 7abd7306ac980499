// The "Hydrodynamics" block of the settings summaries.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "solvers/solve.h"

namespace vrx {

namespace {
// Reports the flow settings as lines of text sent one at a time to DIAG_MESSAGE. FLOW_SUMMARY
// reads the global settings, clock, grid, derivative and solver data and changes none of them, so
// it shows whatever they hold at the call and belongs after they are settled. Run mode, turbulence
// model and solution scheme decide which lines appear. Codes that index a name table are
// range-checked first and leave the name blank when outside it.
void out(const std::string& s) { DIAG_MESSAGE(s); }
std::string on_off(bool b) { return b ? "ON" : "OFF"; }
}  // namespace

void FLOW_SUMMARY() {
  const FLOW_SETTINGS& s = flow_settings;
  const FLOW_CLOCK& c = flow_clock;
  // Decides on the wave flux lines and, further down, the wave viscosity coefficients; both are
  // left out below run mode 3.
  const bool waves = flow_waves_present();

  out("");
  out("Hydrodynamics");
  out("  Water Properties:");
  out("    Temperature:             " + fmt_F(s.WATER_TEMPERATURE, 8, 2) + " deg C");
  if (s.DENSITY_SOURCE > 0 || s.VISCOSITY_SOURCE == 2) {
    out("    Salinity:                " + fmt_F(s.WATER_SALINITY, 8, 2) + " ppt");
    out("      Note: Used for constant viscosity and density if not specified");
  }
  out("    Density:                  " + fmt_F(s.WATER_DENSITY, 9, 2) + " kg/m^3");
  out("    Kinematic Viscosity:      " + fmt_E(s.WATER_VISCOSITY_KINEMATIC, 11, 3) + " m^2/s");
  out("  Timing");
  out("    Simulation Start Time:      " + fmt_I(c.START_YEAR, 4) + "-" + fmt_I(c.START_MONTH, 2, 2) +
      "-" + fmt_I(c.START_DAY, 2, 2) + " " + fmt_I(c.START_HOUR, 2, 2) + ":" +
      fmt_I(c.START_MINUTE, 2, 2) + ":" + fmt_I(c.START_SECOND, 2, 2) + " UTC");
  out("    Hydrodynamic time step:    " + fmt_F(c.HYDRO_TIMESTEP, 9, 3) + " sec");
  out(free_line("        Note: Same time step for sediment, morphology change and salinity"));
  out("    Simulation Duration:    " + fmt_F(c.DURATION_RUN, 11, 3) + " hours");
  // The run ends at its first step at or past the duration: where the step
  // does not divide it, later than the duration says.
  const double dt = double(c.HYDRO_TIMESTEP), end = double(c.TIME_END);
  // Skips the check when either figure is zero or negative, which also keeps the division below
  // from dividing by zero.
  if (dt > 0.0 && end > 0.0) {
    // The small subtraction keeps a ratio that rounding put just above a whole number from
    // counting an extra step. With 3600 s and a step of 7 s, 514.29 rounds up to 515 steps, ending
    // at 3605 s; with 600 s the ratio 6 stays at 6 steps.
    const double steps = std::ceil(end / dt - 1.0e-6);
    // An overshoot of up to a thousandth of a step is taken as rounding and not reported. In the 7
    // s example the 5 s overshoot is far above 0.007 s, so the note gives 1.0014 hours.
    if (steps * dt - end > 1.0e-3 * dt)
    {
      const std::string at = fmt_F(steps * dt / 3600.0, 12, 4);
      // The fixed-width number is padded on the left, so its leading blanks are cut before it goes
      // into the sentence.
      out(free_line("        Note: The time step does not divide the duration: the run ends at " +
                    at.substr(at.find_first_not_of(' ')) + " hours, its first step past it"));
    }
  }
  out("    Ramp Duration:          " + fmt_F(c.DURATION_RAMP, 10, 3) + " hours");
  out("  Wetting and Drying");
  out("    Drying Depth:            " + fmt_F(s.DRYING_DEPTH, 8, 3) + " m");
  out("    Water Ponding:              " + on_off(s.WATER_PONDING));
  if (s.NARROW_CHANNELS) {
    out("    Narrow Channels:            ON");
    out("    One-cell Drying Depth: " + fmt_F(s.DRYING_DEPTH_ONE_CELL, 8, 3) + " m");
    out("    Two-cell Drying Depth: " + fmt_F(s.DRYING_DEPTH_TWO_CELL, 8, 3) + " m");
  } else {
    out("    Narrow Channels:            OFF");
  }
  if (waves) {
    // The roller setting is shown only under an active wave flux, even if it is switched on by
    // itself.
    if (s.WAVE_FLUX) {
      out("  Wave Mass Flux:               ON");
      out("    Roller Mass Flux:           " + on_off(s.ROLLER_MASS_FLUX));
    } else {
      out("  Wave Mass Flux:               OFF");
    }
  }
  const float lat = grid_settings.avg_latitude;
  // Any code other than 1 is reported as BETA-PLANE. Both branches print the same CORIOLIS_F0, as
  // the constant value in one and the central value in the other.
  if (s.CORIOLIS_APPROXIMATION == 1) {
    out("  Coriolis Approximation:       F-PLANE");
    out("    Average Latitude:         " + fmt_F(lat, 8, 3) + " deg");
    out("    Constant Value:           " + fmt_E(s.CORIOLIS_F0, 11, 3) + " 1/s");
  } else {
    out("  Coriolis Approximation:       BETA-PLANE");
    out("    Average Latitude:         " + fmt_F(lat, 8, 3) + " deg");
    out("    Central Value:            " + fmt_E(s.CORIOLIS_F0, 12, 3) + " 1/s");
  }
  const int tm = s.TURBULENCE_MODEL;
  // The table has six names, so codes 0 to 5 are valid; 4, for example, prints MIXING-LENGTH.
  out(std::string("  Turbulence Model:             ") +
      (tm >= 0 && tm <= 5 ? TURBULENCE_MODEL_NAMES[tm] : ""));
  out("    Coefficients");
  out("    Constant:                  " + fmt_E(s.EDDY_VISCOSITY_CONSTANT, 10, 3));
  // The coefficients build up with the model code: 0 and 1 show the constant alone, 2 adds the
  // bottom shear, and 3 to 5 add the horizontal shear as well.
  if (tm >= 2) out("    Current Bottom Shear:      " + fmt_F(s.EDDY_VISCOSITY_BOTTOM, 6, 3));
  if (tm >= 3) out("    Current Horizontal Shear:  " + fmt_F(s.EDDY_VISCOSITY_HORIZONTAL, 6, 3));
  // These depend on the presence of waves and not on the turbulence model.
  if (waves) {
    out("    Wave Bottom Shear:         " + fmt_F(s.EDDY_VISCOSITY_WAVE, 6, 3));
    out("    Wave Breaking:             " + fmt_F(s.EDDY_VISCOSITY_BREAKING, 6, 3));
  }
  out("  Numerical Methods");
  // Looked up ahead of the scheme branch because both sides print the limiter and the derivative
  // method.
  const int lim = der_settings.SLOPE_LIMITER, der = der_settings.method;
  const std::string limiter = lim >= 0 && lim <= 8 ? SLOPE_LIMITER_NAMES[lim] : "";
  const std::string method = der >= 0 && der <= 8 ? DER_METHOD_NAMES[der] : "";
  if (s.SOLUTION_SCHEME == 0) {
    out("    Solution Scheme:            IMPLICIT");
    // A step of exactly 1 s gives no warning. The message is only printed; the time step stays as
    // it is.
    if (c.HYDRO_TIMESTEP < 1.0f) {
      out(free_line(""));
      out(free_line("WARNING: Extremely small time step for implicit scheme"));
    }
    // Any order other than 1 is shown as three-level, whereas FLOW_ALLOC creates the third level
    // for order 2 only. FLOW_UPDATE also needs a weighting factor above 1.0e-4 to shift it, so the
    // factor printed here matters.
    if (c.TIME_ORDER == 1) {
      out("    Temporal Scheme:            TWO-LEVEL");
    } else {
      out("    Temporal Scheme:            THREE-LEVEL");
      out("    Implicit Weighting Factor: " + fmt_F(s.IMPLICIT_WEIGHTING_FACTOR, 6, 3));
    }
    const int adv = s.ADVECTION_SCHEME_CODE;
    out(std::string("    Advection Scheme:           ") +
        (adv >= 0 && adv <= 18 ? ADVECTION_SCHEME_NAMES[adv] : ""));
    const int st = solver.SOLVER_TYPE;
    out("    Matrix Solver:              " + (st >= 0 && st <= 8 ? solver.SOLVER_NAMES[st] : ""));
    // The SOR constant is listed for solver codes 2 and 5 only.
    if (st == 2 || st == 5) out("    SOR Constant:           " + fmt_F(solver.SOR_CONSTANT, 9, 3));
    out("    Maximum Solver Iterations:  " + fmt_I(s.HYDRO_MAX_ITERATIONS, 3));
    out("    Pressure Iterations:        " + fmt_I(solver.SOLVER_ITERATIONS[1], 3));
    out("    Velocity Iterations:        " + fmt_I(solver.SOLVER_ITERATIONS[2], 3));
    // The solver arrays do not share an index: pressure is entry 1 of SOLVER_ITERATIONS but entry
    // 8 of RELAX_FACTORS, while velocity is entry 2 of both.
    out("    Pressure Relaxation:        " + fmt_F(solver.RELAX_FACTORS[8], 6, 3));
    out("    Velocity Relaxation:        " + fmt_F(solver.RELAX_FACTORS[2], 6, 3));
    out("    Pressure Max Residual:      " + fmt_E(s.PRESSURE_MAX_RESIDUAL, 9, 2));
    out("    Pressure Target Residual:   " + fmt_E(s.PRESSURE_TARGET_RESIDUAL, 9, 2));
    out("    Pressure Min Residual:      " + fmt_E(s.PRESSURE_MIN_RESIDUAL, 9, 2));
    out("    Velocity Max Residual:      " + fmt_E(s.VELOCITY_MAX_RESIDUAL, 9, 2));
    out("    Velocity Target Residual:   " + fmt_E(s.VELOCITY_TARGET_RESIDUAL, 9, 2));
    out("    Velocity Min Residual:      " + fmt_E(s.VELOCITY_MIN_RESIDUAL, 9, 2));
    // The limit is held multiplied by gravity, and gravinv brings it back to metres: with gravity
    // 9.81, a stored 98.1 prints as 10.000.
    out("    Water Level Max:            " + fmt_F(s.WSE_MAX * s.gravinv, 7, 3) + " m");
    out("    Velocity Max:               " + fmt_F(s.VELOCITY_MAX, 7, 3) + " m/s");
    out("    Skewness Correction:        " + on_off(s.SKEWNESS_CORRECTION));
    out("    Slope Limiter:              " + limiter);
    out("    Spatial Derivative Scheme:  " + method);
  } else {
    // The blank first entry lets codes 1 to 3 index the table directly, so 2 gives HLL.
    static const char* riemann[4] = {"", "ROE", "HLL", "HLLC"};
    // Scheme 0 was handled above, so every code except 1 is reported here as SEMI_IMPLICIT.
    out(s.SOLUTION_SCHEME == 1 ? "   Solution Scheme:             EXPLICIT"
                               : "   Solution Scheme:             SEMI_IMPLICIT");
    out("    Order Accuracy:            " + fmt_I(s.EXPLICIT_ORDER, 3));
    out(std::string("    Riemann Solver:             ") +
        (s.RIEMANN_SOLVER >= 1 && s.RIEMANN_SOLVER <= 3 ? riemann[s.RIEMANN_SOLVER] : ""));
    out("    Spatial Derivative Scheme:  " + method);
    out("    Slope Limiter:              " + limiter);
  }
  out("    Maximum Number of Threads:  " + fmt_I(s.MAX_THREADS, 3));
  // The team the run starts with: fewer than the count where other
  // programs hold some of this process's cores.
  const int team = s.THREADS_TEAM > 0 ? std::min(s.THREADS_TEAM, s.NUM_THREADS) : s.NUM_THREADS;
  // A THREADS_TEAM of 0 or less means no separate team size, and a larger one is capped at
  // NUM_THREADS: with 8 threads, a team of 6 prints 6, while 0 or 12 prints 8.
  out("    Number of Threads used:     " + fmt_I(team, 3));
  if (!s.THREADS_REASON.empty()) {
    std::string by = s.THREADS_REASON;
    // The full count is added only when the team is smaller, to explain the difference: 8 threads
    // with a team of 6 appends "(8; other programs hold the other cores)".
    if (team < s.NUM_THREADS)
      by += " (" + std::to_string(s.NUM_THREADS) + "; other programs hold the other cores)";
    out("    Threads Set By:             " + by);
  }
}

}  // namespace vrx
