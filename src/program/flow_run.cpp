// The flow run driver, the start of each flow step and the run reports.
#include "program/flow_run.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "coupling/steering.h"
#include "base/diag.h"
#include "boundary/bound_terms.h"
#include "dredging/dredging.h"
#include "flow/flow_imp.h"
#include "flow/step_control.h"
#include "program/flow_setup.h"
#include "program/run_guard.h"
#include "program/program_areas.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/run_stop.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "base/time.h"
#include "solvers/solve.h"

namespace vrx {

namespace {
// A dredging update changes the bed; the fields that depend on it follow.
void dredge_step() {
  if (DREDGE_STEP()) DREDGE_IMPLICIT_UPDATE();
}
}  // namespace

const FLOW_STEP_CALLS_TYPE FLOW_STEP_CALLS = {WAVE_EVAL,      FLOW_IMP,       SED_IMP,
                                              SAL_IMP,        dredge_step,    HOTSTART_WRITE,
                                              OUT_WRITE_STEP, STAT_UPDATE,    FLOW_UPDATE};

namespace {

// Clock intervals shorter than this give no speed.
constexpr double kMinClockInterval = 1.0e-3;

// A speed in simulated seconds a clock second, in its field of w characters
// with d decimals, the field widened for a speed too large for it: a small
// grid runs a day in a fraction of a second, and the line says how fast.
std::string speed_field(double v, int w, int d) {
  std::string s = fmt_F(v, w, d);
  for (int wide = w + 1; s.find('*') != std::string::npos && wide <= 40; ++wide) s = fmt_F(v, wide, d);
  return s;
}

std::string date_now() {
  const ClockReading c = clock_now();
  return time_cal2str(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

void progress_report() {
  const FLOW_CLOCK& c = flow_clock;
  const double now = time_sysclock_sec();
  const double elapsed = now - run_timing.clock_start;
  const double dclock = now - run_timing.clock_last;
  const double dsim = c.TIME_SEC8 - run_timing.sim_last;
  run_timing.sim_last = c.TIME_SEC8;
  run_timing.clock_last = now;
  std::string speed_text = "       n/a", remaining_text = "n/a";
  if (dclock >= kMinClockInterval) {
    const double speed = dsim / dclock;
    speed_text = speed_field(speed, 10, 3);
    if (speed > 0.0) remaining_text = time_sec2str((double(c.TIME_END) - c.TIME_SEC8) / speed);
  }
  DIAG_MESSAGE(" ", "Elapsed Simulation Time:  " + time_sec2str(c.TIME_SEC8));
  DIAG_MESSAGE("Elapsed Clock Time:       " + time_sec2str(elapsed));
  DIAG_MESSAGE("Computational Speed:      " + speed_text);
  DIAG_MESSAGE("Remaining Clock Time:     " + remaining_text);
}

}  // namespace

bool flow_time_remaining() {
  const FLOW_CLOCK& c = flow_clock;
  const double tol = 1.0e-3 * std::max(c.DT_CUR, 0.0);
  return double(c.TIME_END) - c.TIME_SEC8 > tol;
}

void FLOW_STEP_ADVANCE() {
  FLOW_CLOCK& c = flow_clock;
  c.FLOW_STEP += 1;
  if (c.FLOW_STEP == 11 || (c.PROGRESS_INTERVAL > 0 && c.FLOW_STEP % c.PROGRESS_INTERVAL == 0))
    progress_report();

  // The step's length (step_control.cpp).
  STEP_LENGTH_NEXT();

  c.TIME_SEC8 += c.DT_CUR;
  c.TIME_SEC = static_cast<float>(c.TIME_SEC8);
  c.TIME_HOURS = static_cast<float>(c.TIME_SEC8 / 3600.0);
  // Ramped over the base step's length when no ramp was asked for, a tide
  // at 900 s steps whose first step was cut to 450 s brought 1,390 m^3 less
  // than its curve gave, in the steps that ended before 900 s.
  c.RAMP_FACTOR = FLOW_RAMP_NOW(c);
  c.TIME_ORDER = (c.FLOW_STEP > 1 && flow_settings.IMPLICIT_WEIGHTING_FACTOR > 1.0e-4f &&
                  std::fabs(c.HYDRO_TIMESTEP - c.DT_PREV) < 1.0e-4f)
                     ? 2
                     : 1;
}

void FLOW_TIME_LOOP(const FLOW_STEP_CALLS_TYPE& calls) {
  if (flow_time_remaining() && !(flow_clock.DT_CUR > 0.0))
    DIAG_ERROR("Invalid time step: " + free_double(flow_clock.DT_CUR),
               "  A flow run needs a positive time step (card HYDRO_TIMESTEP).");
  // A stop asked for during the set-up: no step is taken.
  if (run_stop_signal() != 0) return;
  while (flow_time_remaining()) {
    THREAD_TEAM_ADAPT(flow_settings.NUM_THREADS);
    FLOW_STEP_ADVANCE();
    if (steering.wave_present) calls.wave_eval();
    calls.flow_imp();
    if (sed_params.sedtrans) calls.sed_imp();
    if (salinity.saltrans) calls.sal_imp();
    // Dredging after the transport steps, which see the depths of their own
    // flow step; the output then shows the dredged bed.
    if (dredge_data.dredging) calls.dredge_step();
    if (flow_clock.TIME_HOURS > hotstart.last_output_time) {
      calls.out_write_step();
      calls.stat_update();
    }
    // After the statistics of this time: a run continued from the file
    // goes on with them as they stand after the step.
    if (hotstart.hs_output) calls.hotstart_write();
    // A stop signal ends the run here, with the step's records written
    // (unless this was the last step anyway).
    if (run_stop_signal() != 0 && flow_time_remaining()) break;
    calls.flow_update();
  }
}

void FLOW_RUN() {
  FLOW_SETUP();
  // A file of an exact continuation holds the statistics after the update
  // of its time; an older file holds them before it.
  const bool exact = HOTSTART_STATE_RESTORE();
  HOTSTART_FILE_RELEASE();  // everything the run takes from it is read
  const bool stats_done = exact && hotstart.stat_read;
  RUN_START_REPORT();
  if (!hotstart.coldstart && out_settings.obs_on)
    // The continued run writes again only after the first run's last
    // output; the rows up to it are the first run's and stay.
    OBSCELL_RESUME(std::max(flow_clock.TIME_SEC8 / 3600.0, static_cast<double>(hotstart.last_output_time)),
                   flow_clock.TIME_HOURS > hotstart.last_output_time);
  if (flow_clock.TIME_HOURS > hotstart.last_output_time) {
    OUT_WRITE_STEP();
    if (!stats_done) STAT_UPDATE();
  } else {
    // A group whose file holds no step of the start's time (a file begun
    // anew) takes it; the others hold it already.
    bool announced = false;
    if (!hotstart.coldstart && out_settings.global_xmdf) OUT_XMDF_GLOBAL(announced);
    OUT_CLOCK_OF_STEP();
    if (!hotstart.coldstart && out_settings.obs_on) OBSCELL_WRITE_MISSING();
    if (hotstart.stat_read && !exact) STAT_UPDATE_RESUME();
    // Statistics that start anew here (a file without them: a spin-up's, an
    // earlier writer's) take the start's update as the run that wrote no
    // output yet did; a write of it that the file holds is not made again.
    else if (!hotstart.stat_read && !hotstart.coldstart) STAT_UPDATE();
  }
  FLOW_TIME_LOOP();
  if (out_settings.savept_on) SAVEPT_CLOSE();
  if (flow_time_remaining() && run_stop_signal() != 0) {
    run_stopped_by = run_stop_signal();
    FLOW_RUN_STOPPED(run_stopped_by);
  } else {
    RUN_END_REPORT();
  }
  FLOW_RUN_END();
}

void FLOW_RUN_END() { FLOW_DEALLOC(); }

void RUN_START_REPORT() {
  run_timing.cpu_start = time_cpu();
  flow_conv.steps_done = flow_conv.steps_at_cap = flow_conv.steps_held = flow_conv.steps_above_targets = 0;
  flow_conv.time_at_cap = 0.0;
  run_timing.clock_start = run_timing.clock_last = time_sysclock_sec();
  run_timing.sim_start = run_timing.sim_last = flow_clock.TIME_SEC8;
  const std::string stars(25, '*');
  DIAG_MESSAGE("", stars, "  START OF SIMULATION ", "  " + std::string(rtrim(date_now())), stars);
}

void RUN_END_REPORT() {
  // Salinity steps whose iterations ended above their tolerance.
  SAL_RUN_REPORT();
  const double elapsed = time_sysclock_sec() - run_timing.clock_start;
  const double cpu = time_cpu() - run_timing.cpu_start;
  const std::string stars(33, '*');
  const int lo = THREAD_TEAM_LOWEST(), hi = THREAD_TEAM_HIGHEST();
  if (steering.flow_present && lo > 0 && lo < flow_settings.NUM_THREADS)
    DIAG_MESSAGE("  Parallel loops ran on " + std::to_string(lo) + " to " + std::to_string(hi) + " of " +
                 std::to_string(flow_settings.NUM_THREADS) +
                 " threads: other programs held the remaining cores");
  const std::string date = "  " + std::string(rtrim(date_now()));
  const std::string clock = "  - Clock time: " + std::string(rtrim(time_sec2str(elapsed)));
  const std::string cpu_text = "  - CPU time:   " + std::string(rtrim(time_sec2str(cpu)));
  if (steering.flow_present) {
    // Speed over the simulated span of this run (a hot start begins late).
    std::string speed = "n/a";
    if (elapsed >= kMinClockInterval)
      speed = speed_field((flow_clock.TIME_SEC8 - run_timing.sim_start) / elapsed, 8, 2);
    // Steps whose outer iterations ran to the limit without converging, and
    // steps whose levels did not take the water their face fluxes brought
    // (warned "Water balance of step N not closed" by FLOW_IMP), with the
    // share of the run's simulated time they span: a few long steps left
    // unsolved weigh more than many short ones.
    std::string capped = "  - Steps at the iteration limit: " + std::to_string(flow_conv.steps_at_cap) +
                         " of " + std::to_string(flow_conv.steps_done);
    const double span = flow_clock.TIME_SEC8 - run_timing.sim_start;
    if (flow_conv.steps_at_cap > 0 && span > 0.0) {
      const std::string share = fmt_F(100.0 * std::min(1.0, flow_conv.time_at_cap / span), 5, 1);
      capped += " (" + share.substr(share.find_first_not_of(' ')) + " % of the simulated time)";
    }
    std::vector<std::string> lines = {"", stars, "  END OF SIMULATION ", date, clock,
                                      "  - Computational Speed: " + speed, cpu_text, capped};
    // Of them, steps whose residuals still stood above their targets, kept
    // where a halving of the step no longer helped or no shorter step was
    // left: their equations were not solved.
    if (flow_conv.steps_above_targets > 0)
      lines.push_back("  - Steps kept at the iteration limit above their residual targets: " +
                      std::to_string(flow_conv.steps_above_targets) + " of " + std::to_string(flow_conv.steps_done));
    // Steps whose iterations failed once they had opened dry land within
    // the step, taken again with the front held as it stood at their start.
    if (flow_conv.steps_held > 0)
      lines.push_back("  - Steps taken again with their flood front held: " + std::to_string(flow_conv.steps_held) +
                      " of " + std::to_string(flow_conv.steps_done));
    // Pumps that ran dry (the first steps were written as they happened).
    for (std::string& l : BOUND_DRY_LINES()) lines.push_back(std::move(l));
    lines.push_back(stars);
    for (const std::string& l : lines) DIAG_MESSAGE(l);
  } else {
    DIAG_MESSAGE("", stars, "  END OF SIMULATION ", date, clock, cpu_text, stars);
  }
}

namespace {
std::string file_name_of(const std::string& path) {
  std::string dir, base, ext;
  FILE_SPLIT_PATH(path, dir, base, ext);
  return ext.empty() ? base : base + "." + ext;
}
}  // namespace

void RUN_SETTINGS_SUMMARY() {
  const STEERING_DATA& s = steering;
  std::vector<std::string> lines;
  auto line = [&lines](std::string_view l) { lines.emplace_back(rtrim(l)); };
  auto value = [](std::string_view v) { return " " + std::string(rtrim(v)); };
  const int mode = s.run_mode;
  if (mode >= 2) {
    line("");
    line("VRX-Flow Path:                 " + value(run_files.flow_path));
    line("VRX-Flow Card File:            " + value(file_name_of(run_files.control_file)));
    line("Input Version:                 " + fmt_F(run_files.input_version, 5, 2));
  }
  if (mode == 1 || mode == 3) {
    line("");
    line("VRX-Wave Path:                 " + value(s.wave_path));
    line("VRX-Wave Sim File:             " + value(file_name_of(s.sim_file)));
  }
  if (mode == 3) {
    line("");
    line("Steering Mode:                  ON");
    line("Steering Interval:           " + fmt_F(s.steering_interval / 3600.0f, 8, 3) + " hrs");
    line("Wave-to-Flow Coupling:");
    line("  Temporal Interpolation:       LINEAR");
    line("");
    line("Wave-to-Flow Coupling:");
    line("  Temporal Extrapolation: ");
    line("    Water Level: ");
    switch (s.wse_rule) {
      case 0: line("      wse(wave_time,wave_grid) = 0.0"); break;
      case 1: line("      wse(wave_time,wave_grid) = wse(flow_time,flow_grid)"); break;
      case 2: line("      wse(wave_time,wave_grid) = tide(wave_time,flow_grid)"); break;
      case 3:
        line("      wse(wave_time,wave_grid) = wse(flow_time,flow_grid) ");
        line("             + tide(wave_time) - tide(flow_time)");
        break;
      default: break;
    }
    line("    Current Velocities:");
    switch (s.vel_rule) {
      case 0: line("      vel(wave_time,wave_grid) = 0.0"); break;
      case 1: line("      vel(wave_time,wave_grid) = vel(flow_time,flow_grid)"); break;
      default: break;
    }
    line("    Bed Elevation: ");
    switch (s.zb_rule) {
      case 0: line("      zb(wave_grid) = zb(wave_grid)"); break;
      case 1: line("      zb(wave_time,wave_grid) = zb(flow_time,flow_grid)"); break;
      case 2:
        line("      zb(wave_time,wave_grid) = zb(start_time,wave_grid) ");
        line("           + zb(flow_time,flow_grid) - zb(start_time,flow_grid)");
        break;
      default: break;
    }
  }
  if (mode == 4) {
    // Each dataset with the file it is read from.
    auto dataset = [&](const char* label, const std::string& path, const std::string& file) {
      line(label + value(path));
      if (!path.empty()) line("  From File:                   " + value(WAVE_DATASET_SOURCE(file, path)));
    };
    dataset("Wave Height Dataset:           ", s.dset_height, s.dset_height_file);
    dataset("Wave Period Dataset:           ", s.dset_period, s.dset_period_file);
    dataset("Wave Direction Dataset:        ", s.dset_direction, s.dset_direction_file);
    dataset("Wave Dissipation Dataset:      ", s.dset_diss, s.dset_diss_file);
    dataset("Radiation Stress Dataset:      ", s.dset_rstress, s.dset_rstress_file);
  }
  // One report, so the block stays together in the diagnostic file.
  if (lines.empty()) return;
  std::string text = lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) text += "\n" + lines[i];
  DIAG_MESSAGE(text);
}

}  // namespace vrx
