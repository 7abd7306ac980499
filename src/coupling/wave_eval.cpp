// The coupled step at every flow step of a run with waves: the steering step
// of an inline wave model (the wave model runs one interval ahead of the
// flow), the next record of the wave datasets, then the blend in time of the
// last and next wave fields, the roller field and the ramp.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "grid/grid_data.h"
#include "interp/grid_transfer.h"
#include "sediment/sed_data.h"
#include "wave/wave_model.h"

namespace vrx {

std::array<WAVE_BLENDED_FIELD, 8> wave_blended_fields() {
  WAVE_FORCING& w = wave_forcing;
  return {{{"Whgt", &w.Whgt, &w.Whgt_last, &w.Whgt_next},
           {"Wper", &w.Wper, &w.Wper_last, &w.Wper_next},
           {"wdiss", &w.wdiss, &w.wdiss_last, &w.wdiss_next},
           {"wbrk", &w.wbrk, &w.wbrk_last, &w.wbrk_next},
           {"wavestrx", &w.wavestrx, &w.wavestrx_last, &w.wavestrx_next},
           {"wavestry", &w.wavestry, &w.wavestry_last, &w.wavestry_next},
           {"wunitx", &w.wunitx, &w.wunitx_last, &w.wunitx_next},
           {"wunity", &w.wunity, &w.wunity_last, &w.wunity_next}}};
}

namespace {

// Every blended field's `from` copy into its `to` copy.
void copy_blended(Array1<float>* WAVE_BLENDED_FIELD::*from, Array1<float>* WAVE_BLENDED_FIELD::*to) {
  const auto f = wave_blended_fields();
  const int nd = grid_sizes.NCELLS_D;
  float* ct[8];
  const float* cf[8];
  for (int k = 0; k < 8; ++k) {
    ct[k] = (f[k].*to)->data();
    cf[k] = (f[k].*from)->data();
  }
#pragma omp parallel for schedule(static) if (nd >= kParallelMinVector)
  for (int i = 0; i < nd; ++i)
    for (int k = 0; k < 8; ++k) ct[k][i] = cf[k][i];
}

}  // namespace

void WAVE_BLENDED_NEXT_TO_LAST() { copy_blended(&WAVE_BLENDED_FIELD::next, &WAVE_BLENDED_FIELD::last); }
void WAVE_BLENDED_LAST_TO_NEXT() { copy_blended(&WAVE_BLENDED_FIELD::last, &WAVE_BLENDED_FIELD::next); }

namespace {

// One steering step of the inline wave model.
void steering_step(float t) {
  STEERING_DATA& s = steering;
  DIAG_MESSAGE(" ", "*** VRX-Flow run succesful ***");
  ++s.steering_counter;
  s.last_steer_time = s.next_steer_time;
  s.tide_flow_time = WAVE_TIDE_LEVEL(t);
  WAVE_BLENDED_NEXT_TO_LAST();
  s.next_steer_time = s.next_steer_time + s.steering_interval;
  s.tide_wave_time = WAVE_TIDE_LEVEL(s.next_steer_time);
  SETWAVE();
  DIAG_MESSAGE("*** Starting VRX-Wave run ***", " ");
  // The wave model writes its own lines to the diagnostic file as well.
  diag_hold_open(true);
  WAVE_MODEL();
  diag_hold_open(false);
  DIAG_MESSAGE(" ", "*** VRX-Wave run succesful ***");
  GETWAVE();
  if (sed_params.sedtrans) {
    Array1<float>& ww = wave_forcing.Wwet;
    std::fill(ww.vec().begin(), ww.vec().end(), 0.0f);
  }
  DIAG_MESSAGE(" ", "*** Starting VRX-Flow Run ***");
  if (s.last_steer_time > s.next_steer_time)
    DIAG_ERROR("Wave boundary input time series is wrong at: ",
               " " + free_int(s.steering_counter));
}

}  // namespace

void WAVE_BLEND(float t) {
  const STEERING_DATA& s = steering;
  WAVE_FORCING& wf = wave_forcing;
  const int nd = grid_sizes.NCELLS_D;
  const auto f = wave_blended_fields();
  float* cur[8];
  const float* last[8];
  const float* next[8];
  for (int k = 0; k < 8; ++k) {
    cur[k] = f[k].cur->data();
    last[k] = f[k].last->data();
    next[k] = f[k].next->data();
  }
  // 0: the last copies, 1: the next copies, 2: linear in time.
  int kind = 2;
  float w = 0.0f;
  if (t <= s.last_steer_time) {
    kind = 0;
  } else if (t >= s.next_steer_time) {
    kind = 1;
  } else if (s.temporal_interp) {
    w = (t - s.last_steer_time) / ((1.0e-15f - s.last_steer_time) + s.next_steer_time);
  }
  float* ux = wf.wunitx.data();
  float* uy = wf.wunity.data();
  float* ang = wf.Wang.data();
#pragma omp parallel for schedule(static) if (nd >= kParallelMinCells)
  for (int i = 0; i < nd; ++i) {
    if (kind == 0) {
      for (int k = 0; k < 8; ++k) cur[k][i] = last[k][i];
    } else if (kind == 1) {
      for (int k = 0; k < 8; ++k) cur[k][i] = next[k][i];
    } else {
      for (int k = 0; k < 8; ++k) cur[k][i] = last[k][i] + (next[k][i] - last[k][i]) * w;
    }
    // Opposite directions blend to a short vector: back to unit length.
    const float m = std::max(std::sqrt(ux[i] * ux[i] + uy[i] * uy[i]), 1.0e-5f);
    ux[i] = ux[i] / m;
    uy[i] = uy[i] / m;
    ang[i] = std::atan2(uy[i], ux[i]);
  }
}

void WAVE_ROLLER_TOFLOW() {
  const ROLLER_DATA& r = roller_data;
  const STEERING_DATA& s = steering;
  if (!r.roller_on) return;
  if (r.roller_energy.n1() != static_cast<std::size_t>(s.wave_nx) ||
      r.roller_energy.n2() != static_cast<std::size_t>(s.wave_ny) || s.wave_nx <= 0)
    return;
  Array2<int>& mask = steering_wave.wg_mask;
  if (mask.n1() != static_cast<std::size_t>(s.wave_nx) ||
      mask.n2() != static_cast<std::size_t>(s.wave_ny))
    mask.assign(s.wave_nx, s.wave_ny, 1);
  WAVE_FORCING& w = wave_forcing;
  INTERP_SCAL_CART2TEL(r.roller_energy, mask, w.wavfl_ij, w.wavfl_w, grid_sizes.NCELLS_D,
                       w.roller, -999.0f, 1);
}

void WAVE_RAMP(float r) {
  WAVE_FORCING& w = wave_forcing;
  const int n = grid_sizes.NCELLS;
  const float sr = r >= 1.0e-10f ? std::sqrt(r) : 0.0f;
  float* per = w.Wper.data();
  float* sx = w.wavestrx.data();
  float* sy = w.wavestry.data();
  float* hg = w.Whgt.data();
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int i = 0; i < n; ++i) {
    // A period below 1 s, or not a number, becomes 1 s.
    per[i] = per[i] >= 1.0f ? per[i] : 1.0f;
    sx[i] = r * sx[i];
    sy[i] = r * sy[i];
    hg[i] = sr * hg[i];
  }
  if (flow_settings.WAVE_FLUX && roller_data.roller_on && w.roller.size() >= std::size_t(n)) {
    float* ro = w.roller.data();
#pragma omp parallel for schedule(static) if (n >= kParallelMinVector)
    for (int i = 0; i < n; ++i) ro[i] = r * ro[i];
  }
}

void WAVE_BLEND_RAMP() {
  const FLOW_CLOCK& c = flow_clock;
  WAVE_BLEND(c.TIME_SEC);
  WAVE_ROLLER_TOFLOW();
  WAVE_RAMP(c.RAMP_FACTOR);
}

void WAVE_EVAL() {
  STEERING_DATA& s = steering;
  // Constant waves never change.
  if (s.run_mode != 3 && s.run_mode != 4) return;
  const FLOW_CLOCK& c = flow_clock;
  const float t = c.TIME_SEC;
  if (s.run_mode == 3 && t > s.next_steer_time) steering_step(t);
  // A record stamped at the flow time counts as reached; the test is made on
  // the 8-byte clock, where the tolerance survives at any time of the run.
  if (s.run_mode == 4 && c.TIME_SEC8 > double(s.next_steer_time) - 1.0e-6) WAVE_DATASETS_NEXT();
  WAVE_BLEND_RAMP();
}

}  // namespace vrx
