// The wave model's main routine: the set-up of a run, one spectrum with its
// view passes, and the end. A wave-alone run does the set-up and then every
// spectrum of the file; a coupled run does the set-up at its first call and
// one spectrum per call.
#include "wave/wave_model.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/files.h"
#include "base/run_stop.h"
#include "base/text_format.h"
#include "wave/wave_driver.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

void require_file(WaveTextIn& f, const std::string& name, int entry) {
  const std::string what = wave_named_by(name);
  const std::uintmax_t most = entry == 0 ? input_bytes::small_text : input_bytes::wave_field;
  if (!input_check(name, what, most)) {
    wave_say("ERROR: Could not find file: " + std::string(rtrim(name)));
    DIAG_ERROR("Could not find the wave input file: " + name, "  Named by: " + what);
  }
  if (!f.open(name, what, most)) DIAG_ERROR("Could not open the wave input file: " + name, "  Named by: " + what);
}

}  // namespace

// The fields a solved pass leaves for the writers and the coupling: a value
// that is not a number or is infinite stops the run before any of it is
// written, naming the field, the cell of the grid and the spectrum.
void WAVE_FIELDS_FINITE() {
  const WAVE_GRID_DATA& w = wave;
  const struct {
    const Array2<float>* a;
    const char* name;
  } fields[] = {{&w.hs_fld, "wave height"},
                {&w.tp_fld, "wave period"},
                {&w.dir_fld, "wave direction"},
                {&w.dbrk_fld, "breaking dissipation"},
                {&w.wsxx, "radiation stress Sxx"},
                {&w.wsyy, "radiation stress Syy"},
                {&w.wsxy, "radiation stress Sxy"},
                {&w.wfx, "wave force along x"},
                {&w.wfy, "wave force along y"},
                {&w.setup_fld, "wave set-up"}};
  for (const auto& f : fields) {
    const Array2<float>& a = *f.a;
    const int ni = std::min(w.NI, static_cast<int>(a.n1())), nj = std::min(w.NJ, static_cast<int>(a.n2()));
    for (int r = 1; r <= nj; ++r)
      for (int c = 1; c <= ni; ++c) {
        if (std::isfinite(a(c, r))) continue;
        // the cell of the grid's own orientation that lies at (c, r)
        int ic = c, jc = r;
        const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
        for (int j = 1; j <= nj0; ++j)
          for (int i = 1; i <= ni0; ++i) {
            int lc, lr;
            wave_local_of(w.irot, w.NI, w.NJ, i, j, lc, lr);
            if (lc == c && lr == r) ic = i, jc = j;
          }
        wave_error("The wave model's ", f.name, " is ", free_real(a(c, r)), " in cell (", std::to_string(ic), ", ",
                   std::to_string(jc), ") of spectrum ", std::to_string(w.itms),
                   w.ipass > 0 ? " (view pass " + std::to_string(w.ipass) + ")" : std::string(),
                   ": no wave field is written with a value that is not a number");
      }
  }
}

void WAVE_DRIVER_DEFAULTS() {
  WAVE_GRID_DEFAULTS();
  wave_units = WAVE_UNITS();
  wave_run = WAVE_RUN_STATE();
}

void WAVE_SETUP_RUN() {
  WAVE_GRID_DATA& w = wave;
  // Constants and defaults of a full set-up.
  w.nestfile = false;
  w.grav = 9.806f;
  w.pi = 3.14159265f;
  w.pi2 = w.pi / 2;
  w.twopi = 2 * w.pi;
  w.deg2rad = w.pi / 180.0f;
  w.idate = 0;
  w.iidate = 0;
  std::string simname;
  if (!wave_coupled()) {
    wave_say("VRX-Wave V-3.2, last update 15 Feb 2015");
    wave_say(std::string(39, '*'));
    wave_say(std::string(39, '*'));
    wave_say("");
    WAVE_SIM_ARG(simname);
    WAVE_SIM_READ(simname);
  } else {
    WAVE_SIM_PATH(simname);
  }
  // No file of the run is one of the cycle counters the run rewrites.
  WAVE_COUNTERS_CHECK();
  // Required files.
  require_file(wave_units.opt, w.files[0], 0);
  require_file(wave_units.spc, w.files[3], 3);
  require_file(wave_units.dep, w.files[1], 1);
  {
    // A structure file that is there is read, an empty one too (it stops
    // the run: its first line holds the count of structure lines).
    WaveTextIn& s = wave_units.strc;
    if (!s.open(w.files[10], wave_named_by(w.files[10]))) s.close();
    if (file_exists("struct.dat")) {
      wave_note(" *** struct.dat FILE FOUND ***");
      wave_note("     Read struct.dat file");
      wave_note(" ");
      s.open("struct.dat", wave_named_by("struct.dat"));
    }
  }
  WAVE_WIND_DETECT();
  WAVE_OPTIONS_READ();
  WAVE_NAMED_INPUTS_CHECK();
  WAVE_DEPTH_HEADER();
  WAVE_DEPTH_READ();
  WAVE_STRUCTURES();
  WAVE_FIELD_FILES();
  WAVE_OPTIONS_POINTS();
  WAVE_OPTIONS_CHECK_POINTS();
  WAVE_SECOND_WAVE_FILE();
  WAVE_SPECTRUM_START();
  WAVE_CURRENT_CHECK();
  // Every input is read through and checked: only now does the run advance
  // its cycle counters and begin its outputs, so that a run stopped at its
  // set-up leaves the next run's cycle and the results of the run before.
  WAVE_CYCLES_ADVANCE();
  int cycle = 0;
  const bool later_cycle = wave_steer_name(w.sim_name, cycle) && !wave_cycle1_name(w.sim_name);
  wave_run.fresh_selhts = !later_cycle;
  WAVE_OPEN_SELECTED();
  WAVE_OPEN_OUTPUTS();
  WAVE_SPECTRUM_BEGIN();
  w.itms = 0;
  w.irot = 0;
  if ((w.iprp == -2 || w.iprp == 1) && w.windflag) {
    w.windflag = 0;
    wave_units.wind.close();
  }
  if (w.iwnd == 1 && w.windflag) {
    w.windflag = 0;
    wave_units.wind.close();
  }
  if (w.iwvbk != 2 && w.iwvbk != 4) w.iwvbk = 2;
  wave_run.setup_done = true;
}

// One spectrum with its view passes. False at the end of the spectra.
bool WAVE_ONE_SPECTRUM() {
  WAVE_GRID_DATA& w = wave;
  if (wave_run.spectra_done) return false;
  // A wave-alone run ends quietly when no spectrum follows.
  if (!wave_coupled() && !w.nestfile && !wave_units.spc.more_data()) {
    wave_run.spectra_done = true;
    return false;
  }
  if (w.iwvbk != 2 && w.iwvbk != 4) w.iwvbk = 2;
  if (wave_coupled() && w.irs < 1) w.irs = 1;
  WAVE_OPTIONS_TABLE();
  w.irot = 0;
  w.itms += 1;
  if (w.nestfile && w.itms == 2) {
    wave_say("");
    wave_say(" inside time loop, itms = " + free_int(w.itms));
    wave_say("");
    if (w.isteer == 1) {
      wave_say(" One time of nest.dat is done for this steering cycle: the run ends");
      return false;
    }
  }
  const int npass = w.iview <= 0 ? 1 : 2;
  for (int pass = 1; pass <= npass; ++pass) {
    w.ipass = w.iview <= 0 ? 0 : pass;
    if (w.ipass == 2) {
      // The wind as seen from the opposite side.
      float wd = w.wnd_dir / w.deg2rad;
      if (wd < 0) wd += 360;
      w.wnd_dir = wd - 180;
    }
    WAVE_PASS_RESET();
    wave_say("");
    wave_say(" inside time loop, itms = " + free_int(w.itms));
    wave_say("");
    if (wave_coupled()) DIAG_MESSAGE(" inside time loop, itms = " + free_int(w.itms));
    if (w.ipass != 2) WAVE_DEPTH_RELOAD();
    if (!WAVE_SPECTRUM_READ()) {
      wave_run.spectra_done = true;
      return false;
    }
    WAVE_WIND_RECORD();
    WAVE_SPECTRUM_DERIVED();
    if (w.ibnd > 0) {
      if (!wave_multipoint_reduce()) {
        wave_run.spectra_done = true;
        return false;
      }
      WAVE_MULTIPOINT_ROWS();
    }
    bool solve = WAVE_LOCAL_GRID();
    if (solve) {
      WAVE_DEPTH_CONDITION();
      WAVE_PASS_FIELDS();
      WAVE_STRUCTURE_REFRESH();
      WAVE_CLASSIFY();
      wave_node_currents();
      WAVE_CONDITION_SPECTRUM();
      WAVE_WINDSEA_CHECK();
      wave_peak_index();
      if (w.ipass == 2 && w.hs_in < 0.001f && (std::fabs(w.wnd_dir) >= 2.1f || w.wnd_spd < 0.1f)) {
        solve = false;
        wave_run.calm = true;
      }
      WAVE_HANDOVER();
    }
    if (solve) {
      WAVE_BOUNDARY_SPECTRUM();
      WAVE_SPECTRUM_SOLVE(w.iopen);
      if (wave_run.stopped_in_march) {
        run_stopped_by = run_stop_signal();
        wave_run.spectra_done = true;
        return false;
      }
      if (w.irs > 0) WAVE_RADSTRESS_FORCE();
      WAVE_FIELDS_FINITE();
    }
    WAVE_OUT_ASCII();
    if (w.ipass == 1 && (w.iwet == -1 || w.iwet == -3)) {
      // The first pass's swell and sea fields continue in the second pass's frame.
      for (Array2<float>* a : {&w.hsw_fld, &w.tsw_fld, &w.dsw_fld, &w.hsea_fld, &w.tsea_fld, &w.dsea_fld}) {
        Array2<float>& f = *a;
        const int ni = w.nis, nj = w.njs;
        for (int j = 1; j <= (nj + 1) / 2; ++j)
          for (int i = 1; i <= ni; ++i) {
            const int i2 = ni + 1 - i, j2 = nj + 1 - j;
            if (j < j2 || (j == j2 && i < i2)) std::swap(f(i, j), f(i2, j2));
          }
      }
    }
  }
  if (w.ixmdf > 0) WAVE_OUT_XMDF();
  return true;
}

void WAVE_END() {
  WAVE_GRID_DATA& w = wave;
  if (wave_run.blocked_spectra > 0 && !wave_run.blocked_reported) {
    // once a run: the count of cells (over every wave run and pass) and of
    // spectra in which an opposing current stopped waves
    wave_run.blocked_reported = true;
    wave_warning("Wave model: an opposing current blocks waves in ", std::to_string(wave_run.blocked_cells),
                 wave_run.blocked_cells == 1 ? " cell" : " cells", " of ", std::to_string(wave_run.blocked_spectra),
                 wave_run.blocked_spectra == 1 ? " spectrum" : " spectra",
                 " (no wave of the blocked frequencies and directions travels on against it): their energy "
                 "breaks where the current stops them");
  }
  if (wave_run.spectra_done) wave_units.spc2.close();
  wave_units.opt.close();
  WAVE_RESTORE_ORIENTATION();
  w.NI = static_cast<int>(w.dep.n1());
  w.NJ = static_cast<int>(w.dep.n2());
}

std::string wave_stop_place() {
  const int n = wave.itms;
  if (wave_run.stopped_in_march)
    return "within the march of wave run " + std::to_string(n) + ", which is not written";
  return "between wave runs " + std::to_string(n) + " and " + std::to_string(n + 1);
}

void WAVE_MODEL_SKIP_SPECTRA(int n) { wave_run.spectra_used = n; }

void WAVE_MODEL_RESUME(int runs_done) {
  WAVE_MODEL_SKIP_SPECTRA(runs_done);
  WAVE_SETUP_RUN();
  // The next spectrum is the one after those the earlier part used; its
  // output goes on in the files of that part.
  wave.itms = runs_done;
  wave_run.steering_counter = runs_done;
  wave.irot = 0;
  WAVE_END();
}

void WAVE_MODEL() {
  // each coupled call is the next steering step
  if (wave_coupled())
    wave_run.steering_counter =
        (wave_run.setup_done ? wave_run.steering_counter : wave_settings.steering_counter) + 1;
  // A coupled call after the first starts at the loop top: the set-up of
  // the first call (options, grid, structures, files) stays in force.
  if (!(wave_coupled() && wave_run.setup_done)) WAVE_SETUP_RUN();
  wave.irot = 0;
  if (wave_coupled()) {
    WAVE_ONE_SPECTRUM();
    WAVE_END();
    return;
  }
  while (WAVE_ONE_SPECTRUM()) {
    WAVE_RESTORE_ORIENTATION();
    wave.irot = 0;
    // A stop signal ends the run between two wave runs.
    if (run_stop_signal() != 0) {
      run_stopped_by = run_stop_signal();
      break;
    }
  }
  WAVE_END();
}

}  // namespace vrx
