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

namespace {

[[noreturn]] void coupling_not_built() {
  DIAG_ERROR("The flow-wave coupling is not built in this version.",
             "  This control file asks for an inline wave model or wave datasets;",
             "  remove those cards, or give constant waves, to run without them.");
}

}  // namespace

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
    if (flow_settings.WAVE_FLUX || flow_settings.ROLLER_MASS_FLUX)
      DIAG_ERROR("The wave mass flux of the coupling is not built in this version.",
                 "  This control file switches on WAVE_FLUX or ROLLER_MASS_FLUX with an",
                 "  inline wave model; switch them off to run with inline waves.");
    // The first wave run sees the wave model's own input; its grid then
    // sizes the coupling.
    ++s.steering_counter;
    diag_hold_open(true);
    WAVE_MODEL();
    diag_hold_open(false);
    STEERING_SETUP();
    STEERING_INTPCOEF_FLWAV();
    STEERING_INTPCOEF_WAVFL();
    ROLLER_INIT();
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
    // forcing the flow reads is ramped like the boundary forcing.
    WAVE_FORCING& w = wave_forcing;
    const float r = c.RAMP_FACTOR, sr = std::sqrt(r);
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      w.Whgt_last(i) = w.Whgt_next(i);
      w.Wper_last(i) = w.Wper_next(i);
      w.wdiss_last(i) = w.wdiss_next(i);
      w.wbrk_last(i) = w.wbrk_next(i);
      w.wavestrx_last(i) = w.wavestrx_next(i);
      w.wavestry_last(i) = w.wavestry_next(i);
      w.wunitx_last(i) = w.wunitx_next(i);
      w.wunity_last(i) = w.wunity_next(i);
      w.wavestrx(i) = w.wavestrx_next(i) * r;
      w.wavestry(i) = w.wavestry_next(i) * r;
      w.wdiss(i) = w.wdiss_next(i) * r;
      w.Whgt(i) = w.Whgt_next(i) * sr;
      w.Wper(i) = w.Wper_next(i);
      w.wunitx(i) = w.wunitx_next(i);
      w.wunity(i) = w.wunity_next(i);
      w.wbrk(i) = w.wbrk_next(i);
    }
    return;
  }
  if (s.run_mode == 4) WAVE_DATASETS_START();
}

void WAVE_EVAL() {
  // Constant waves never change.
  if (steering.run_mode == 5) return;
  if (steering.run_mode == 3 || steering.run_mode == 4)
    DIAG_ERROR("The coupled time step of the flow-wave coupling is not built in this version.",
               "  The first wave forcing on the flow cells is ready; the run stops",
               "  before its first flow step.");
  if (steering.wave_present) coupling_not_built();
}

}  // namespace vrx
