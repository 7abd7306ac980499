// Start-up of the wave forcing and the coupled step's entry.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "base/diag.h"
#include "base/files.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "wave/wave_grid_data.h"
#include "wave/wave_model.h"
#include "xmdf/xmdf.h"

namespace vrx {

void WAVE_FORCING_ALLOC() {
  WAVE_FORCING& w = wave_forcing;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  for (Array1<float>* a : {&w.Wlen, &w.Worb, &w.Worbrep, &w.Wang, &w.roller, &w.ucur, &w.vcur})
    if (a->size() != nd) a->assign(nd, 0.0f);
  for (const WAVE_BLENDED_FIELD& f : wave_blended_fields())
    for (Array1<float>* a : {f.cur, f.last, f.next})
      if (a->size() != nd) a->assign(nd, 0.0f);
  if (w.Wwet.size() != nd) w.Wwet.assign(nd, 1.0f);
}

FLOW_WAVE_FIELDS coupling_wave_fields() {
  WAVE_FORCING_ALLOC();
  const WAVE_FORCING& w = wave_forcing;
  FLOW_WAVE_FIELDS f;
  f.Whgt = w.Whgt.data();
  f.Wper = w.Wper.data();
  f.Wang = w.Wang.data();
  f.Worb = w.Worb.data();
  f.Worbrep = w.Worbrep.data();
  f.wdiss = w.wdiss.data();
  f.wunitx = w.wunitx.data();
  f.wunity = w.wunity.data();
  f.Wlen = w.Wlen.data();
  f.wavestrx = w.wavestrx.data();
  f.wavestry = w.wavestry.data();
  const ROLLER_DATA& r = roller_data;
  if (r.roller_on) {
    f.Er = w.roller.data();
    f.roller_alpha = r.roller_efficiency;
    f.roller_beta = r.roller_diss_coef;
  }
  return f;
}

float STEERING_STILL_LEVEL(const Array1<int>* wet_flags, float none) {
  const int n = grid_sizes.NCELLS;
  const FLOW_STATE& f = flow;
  if (n < 1 || f.p.size() < static_cast<std::size_t>(n) || grid.zb.size() < static_cast<std::size_t>(n))
    return none;
  if (wet_flags && wet_flags->size() < static_cast<std::size_t>(n)) return none;
  const float rg = flow_settings.gravinv, dry = flow_settings.DRYING_DEPTH;
  double sum = 0.0;
  int wet = 0;
  for (int c = 1; c <= n; ++c) {
    const float z = f.p(c) * rg;
    if (wet_flags ? (*wet_flags)(c) != 1 : z - grid.zb(c) < dry) continue;
    sum += z;
    ++wet;
  }
  return wet > 0 ? static_cast<float>(sum / wet) : none;
}

void STEERING_WAVE_SETTINGS() {
  const STEERING_DATA& s = steering;
  WAVE_RUN_SETTINGS& w = wave_settings;
  w.datum = level_datum.z;
  w.coupled = s.run_mode == 3;
  w.steering_interval = s.steering_interval;
  w.steering_counter = s.steering_counter;
  w.depth_dataset = s.zb_rule > 0;
  w.wave_path = s.wave_path;
  w.sim_file = s.sim_file;
  w.sim_named_by = s.sim_named_by;
}

// Once the wave model has set itself up, its grid sizes the coupling: the
// interpolation between the grids, the roller and the wave spans.
static void STEERING_AFTER_FIRST_WAVE_RUN() {
  STEERING_SETUP();
  STEERING_INTPCOEF_FLWAV();
  STEERING_INTPCOEF_WAVFL();
  ROLLER_INIT();
  WAVE_SPANS();
  STEERING_FREE();
}

void STEERING_INIT() {
  STEERING_DATA& s = steering;
  ROLLER_RUN_MODE_CHECK();
  if (s.const_wave_on) {
    // Constant waves take the run whatever the steering cards said; the
    // fields stay as set here for the whole run.
    if (s.wave_present)
      DIAG_WARNING("Constant waves are on: the wave simulation file, steering interval",
                   "  and wave datasets of this run are not used.");
    WAVE_CONST_FIELDS();
    return;
  }
  // The still water of the wave model's set-up: the mean level of the
  // flow's wet cells. A run continued from a later time keeps the datum
  // where the wave grid holds water there, as the run it continues stood
  // its set-up at the datum.
  if (s.run_mode == 3) {
    wave_settings.rest_level = STEERING_STILL_LEVEL(nullptr, 0.0f);
    wave_settings.rest_at_datum = flow_clock.TIME_SEC > 0.0f;
  }
  if (s.run_mode == 3 && s.continued) {
    // The wave model's set-up alone: its grid sizes the coupling, its
    // spectrum file goes on after the runs already made.
    STEERING_WAVE_SETTINGS();
    diag_hold_open(true);
    WAVE_MODEL_RESUME(s.steering_counter);
    diag_hold_open(false);
    // The wave file goes on after the wave run whose fields the hot start
    // holds (a record stamped with the steering time it stands for, ahead
    // of the flow): the records that the run continued here wrote after it
    // (up to where it stopped) are dropped.
    if (wave.ixmdf == 1 && file_exists(wave.files[18])) {
      const float last = static_cast<float>(s.steering_counter - 1) * s.steering_interval / 3600.0f;
      std::string problem;
      if (xfaFileStepsCut(wave.files[18], double(last), problem) < 0)
        DIAG_ERROR("Could not continue the wave file " + wave.files[18] + ": " + problem,
                   "  Move the file away to begin it anew, or continue from the start of the run.");
    }
    STEERING_AFTER_FIRST_WAVE_RUN();
    DIAG_MESSAGE("*** Continuing VRX-Flow Run after wave run " + std::to_string(s.steering_counter) +
                 " ***");
    return;
  }
  if (s.run_mode == 4 && s.continued) {
    STEERING_ALLOC_FLOW();
    return;
  }
  if (s.run_mode == 3) {
    // The first wave run sees the wave model's own input; its grid then
    // sizes the coupling. A hot start makes it at its own time with the
    // spectrum of that time, as if the runs before had been made.
    const float t0 = flow_clock.TIME_SEC;
    if (t0 > 0.0f && s.steering_interval > 0.0f) {
      s.steering_counter = static_cast<int>(t0 / s.steering_interval);
      WAVE_MODEL_SKIP_SPECTRA(s.steering_counter);
    }
    STEERING_WAVE_SETTINGS();
    ++s.steering_counter;
    diag_hold_open(true);
    WAVE_MODEL();
    diag_hold_open(false);
    STEERING_AFTER_FIRST_WAVE_RUN();
    GETWAVE();
    DIAG_MESSAGE("*** Finished VRX-Wave Run ***", " ", "*** Starting VRX-Flow Run ***");
    FLOW_CLOCK& c = flow_clock;
    const float t = c.TIME_SEC;
    c.TIME_HOURS = t / 3600.0f;
    c.RAMP_FACTOR = c.DURATION_RAMP > 0.0f ? std::min(c.TIME_HOURS / c.DURATION_RAMP, 1.0f) : 1.0f;
    s.last_steer_time = s.next_steer_time = t;
    s.tide_wave_time = WAVE_TIDE_LEVEL(s.next_steer_time);
    s.tide_flow_time = s.tide_wave_time;
    // The first wave run stands for both ends of the first interval; the
    // forcing the flow reads is blended and ramped as at every step.
    WAVE_BLENDED_NEXT_TO_LAST();
    WAVE_BLEND_RAMP();
    return;
  }
  if (s.run_mode == 4) {
    WAVE_DATASETS_START();
    WAVE_BLEND_RAMP();
  }
}

}  // namespace vrx
