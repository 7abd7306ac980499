// Start-up of the wave forcing and the coupled step's entry.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "base/diag.h"
#include "grid/grid_data.h"
#include "wave/wave_model.h"

namespace vrx {

void WAVE_FORCING_ALLOC() {
  WAVE_FORCING& w = wave_forcing;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  for (Array1<float>* a : {&w.Whgt, &w.Wper, &w.Wlen, &w.wavestrx, &w.wavestry, &w.wunitx,
                           &w.wunity, &w.Worb, &w.Worbrep, &w.wdiss, &w.wbrk, &w.Wang, &w.roller,
                           &w.Whgt_next, &w.Wper_next, &w.wdiss_next, &w.wbrk_next,
                           &w.wavestrx_next, &w.wavestry_next, &w.wunitx_next, &w.wunity_next,
                           &w.Whgt_last, &w.Wper_last, &w.wdiss_last, &w.wbrk_last,
                           &w.wavestrx_last, &w.wavestry_last, &w.wunitx_last, &w.wunity_last,
                           &w.ucur, &w.vcur})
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

void STEERING_WAVE_SETTINGS() {
  const STEERING_DATA& s = steering;
  WAVE_RUN_SETTINGS& w = wave_settings;
  w.coupled = s.run_mode == 3;
  w.steering_interval = s.steering_interval;
  w.steering_counter = s.steering_counter;
  w.depth_dataset = s.zb_rule > 0;
  w.wave_path = s.wave_path;
  w.sim_file = s.sim_file;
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
  if (s.run_mode == 3) {
    // The first wave run sees the wave model's own input; its grid then
    // sizes the coupling.
    STEERING_WAVE_SETTINGS();
    ++s.steering_counter;
    diag_hold_open(true);
    WAVE_MODEL();
    diag_hold_open(false);
    STEERING_SETUP();
    STEERING_INTPCOEF_FLWAV();
    STEERING_INTPCOEF_WAVFL();
    ROLLER_INIT();
    WAVE_SPANS();
    STEERING_FREE();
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
    WAVE_FORCING& w = wave_forcing;
    w.Whgt_last = w.Whgt_next;
    w.Wper_last = w.Wper_next;
    w.wdiss_last = w.wdiss_next;
    w.wbrk_last = w.wbrk_next;
    w.wavestrx_last = w.wavestrx_next;
    w.wavestry_last = w.wavestry_next;
    w.wunitx_last = w.wunitx_next;
    w.wunity_last = w.wunity_next;
    WAVE_BLEND_RAMP();
    return;
  }
  if (s.run_mode == 4) {
    WAVE_DATASETS_START();
    WAVE_BLEND_RAMP();
  }
}

}  // namespace vrx
