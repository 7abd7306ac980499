// Depth-induced breaking rate of one row of a stretch, five formulas chosen
// by the option iwvbk. All work on the row's peak wave (hpk_row, slope_row,
// lpk_row, cpk_row, sigpk_row of the corner kinematics, indexed by the row r
// of the stretch) and on the height the grid row j had in the column
// finished last (hcol_row). The two dissipation formulas (iwvbk 2 and 4) also
// record the cell's dissipation and breaking flag in the forward march.
#include <algorithm>
#include <cmath>

#include "wave/wave_column.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

// Share of depth-induced breaking that acts on row r, by the depth of its
// peak wave: 1 where the water is less than a quarter of the peak's
// wavelength deep (k h <= pi/2), 0 in deep water (k h >= pi: at least half
// a wavelength), and a smooth step in k h between. Every breaker height
// above tends to a steepness limit (about a seventh of the wavelength) in
// deep water, and a wind sea whose energy sits in its highest bins (a young
// sea, or a frequency list reaching 1 Hz) would be taken for a breaking sea
// and lose every frequency at once at a rate a hundred times its transport;
// the steepness of a deep-water sea is limited by whitecapping, bin by bin,
// in the column system and by the saturation and steepness limit of the
// march. The k h is that of the peak taken between the bins (khpk_row),
// which moves continuously as a growing sea shifts its energy to longer
// waves: with the peak bin's own k h, breaking would switch on in full where the peak
// jumps to a bin in shallower water (from k h 6.2 to 2.8 with bins half as
// far apart again), on a sea already above the height where breaking
// starts, and take that excess off within a hundred metres, a fall of
// height along the fetch under a steady wind. Taken between the bins, the
// peak lies halfway at that jump, still in deep water.
float peak_depth_share(const WaveWork& ww, int r) {
  const float kh = ww.khpk_row(r);
  constexpr float kh_full = 1.5707963f, kh_none = 3.1415927f;
  if (!(kh < kh_none)) return 0.0f;
  if (kh <= kh_full) return 1.0f;
  const float t = (kh_none - kh) / (kh_none - kh_full);
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

void WAVE_BREAK_HB_DEEP(const WaveWork& ww, float& b, int ctype, int /*i*/, int r, int j, float u, float v) {
  const WAVE_GRID_DATA& w = wave;
  b = 0.0f;
  const float s = ww.slope_row(r);
  if (s >= 0.04f) return;
  if (w.ibwd_brk == 1 || ctype >= 6 || s <= 0.0f) return;
  // opposing current: the breaker height shrinks with the current's strength
  float phi = 1.0f;
  if (u < 0.0f) {
    const float q = std::sqrt(u * u + v * v) / (96.15763f * w.TP * w.TP * w.TP) *
                    std::pow(s, 0.25f) * w.wlen0s;
    phi = q < 0.0005f ? 1.0f : (q < 0.0024f ? 1.13f - 260.0f * q : 0.506f);
  }
  const float a = 1.0f + 15.0f * std::pow(s, 1.333333f);
  const float e = std::exp(-4.712389f * ww.hpk_row(r) * a / w.wlen0s);
  const float hb = 0.17f * w.wlen0s * (1.0f - e) * phi;
  const float delta = 0.1275f * w.pi * w.xstep * a * s * e * phi;
  b = wave_exceedance_rate(hb, delta, w.hcol_row[j], ww.cpk_row(r), w.xstep);
}

void WAVE_BREAK_HB_LOCAL(const WaveWork& ww, float& b, int ctype, int /*i*/, int r, int j) {
  const WAVE_GRID_DATA& w = wave;
  b = 0.0f;
  const float len = ww.lpk_row(r), s = ww.slope_row(r);
  if (!(len > 0.0f) || w.ibwd_brk == 1 || ctype >= 6 || !(s > 0.0f && s < 0.04f)) return;
  const float gamma = 0.8f + 5.0f * s;
  const float z = std::min(10.0f, 7.14f * gamma * ww.hpk_row(r) / len);
  const float hb = 0.14f * len * std::tanh(z);
  const float cz = std::cosh(z);
  const float delta = 0.5f * s * w.xstep * gamma / (cz * cz);
  b = wave_exceedance_rate(hb, delta, w.hcol_row[j], ww.cpk_row(r), w.xstep);
}

void WAVE_BREAK_BORE(const WaveWork& ww, float& b, int ctype, int /*i*/, int r, int j) {
  const WAVE_GRID_DATA& w = wave;
  b = 0.0f;
  if (w.ibwd_brk == 1 || ctype >= 6 || ww.slope_row(r) >= 0.04f) return;
  const float k = w.twopi / ww.lpk_row(r);
  const float kk = k / std::tanh(k * ww.hpk_row(r));
  const float hr = w.hcol_row[j] / 1.414f;
  if (!(hr > 0.0f)) return;  // a calm row does not break
  const float x = hr * kk / 0.6f;
  // Hr^5 / Hr^2 formed as Hr^3: no underflow or 0/0 for a calm row
  b = 8.0f * 0.02116f * k * std::sqrt(9.806f * kk) * (kk / 0.6f) * (kk / 0.6f) *
      (1.0f - std::pow(1.0f + x * x, -2.5f)) * hr * hr * hr / ww.sigpk_row(r);
}

namespace {

void diss_eval(const WaveWork& ww, float& b, int ctype, int i, int r, int j, bool second, float& onset) {
  WAVE_GRID_DATA& w = wave;
  b = 0.0f;
  onset = 0.0f;
  const bool store = w.ibwd_run == 0 && ww.last_frequency;
  if (store) {
    w.dbrk_fld(i, j) = 0.0f;
    w.ibrk(i, j) = 0;
  }
  if (second && (w.ibwd_brk == 1 || ctype > 5)) return;
  const float share = peak_depth_share(ww, r);
  if (!(share > 0.0f)) return;
  const float k = w.twopi / ww.lpk_row(r);
  if (k < 1e-6f) return;
  const float hb = WAVE_BREAKER_HEIGHT(ww.hpk_row(r), ww.slope_row(r), k);
  float q = 0.0f, d = 0.0f;
  int flag = 0;
  const float hrms = w.hcol_row[j] / 1.4142135f;
  const float fp = ww.sigpk_row(r) / w.twopi;
  if (second)
    WAVE_BREAK_DISS_B(ww.hpk_row(r), hb, hrms, fp, q, d, flag, b);
  else
    WAVE_BREAK_DISS_A(hb, hrms, fp, q, d, flag, b);
  if (b > 0.0f) onset = 1.4142135f * hb * (second ? wave_break_onset_b() : wave_break_onset_a());
  b *= share;
  d *= share;
  if (store) {
    w.dbrk_fld(i, j) = d;
    w.ibrk(i, j) = flag;
  }
}

}  // namespace

void WAVE_BREAK_DISS_EVAL1(const WaveWork& ww, float& b, int ctype, int i, int r, int j) {
  float onset;
  diss_eval(ww, b, ctype, i, r, j, false, onset);
}

void WAVE_BREAK_DISS_EVAL2(const WaveWork& ww, float& b, int ctype, int i, int r, int j) {
  float onset;
  diss_eval(ww, b, ctype, i, r, j, true, onset);
}

float wave_break_rate(const WaveWork& ww, int iwvbk, int ctype, int i, int r, int j, float u, float v,
                      float& onset) {
  float b = 0.0f;
  onset = 0.0f;
  // the dissipation formulas record the cell's state and take the peak's
  // share themselves
  if (iwvbk == 2 || iwvbk == 4) {
    diss_eval(ww, b, ctype, i, r, j, iwvbk == 4, onset);
    return b;
  }
  const float share = peak_depth_share(ww, r);
  if (!(share > 0.0f)) return b;
  switch (iwvbk) {
    case 1: WAVE_BREAK_HB_LOCAL(ww, b, ctype, i, r, j); break;
    case 3: WAVE_BREAK_BORE(ww, b, ctype, i, r, j); break;
    default: WAVE_BREAK_HB_DEEP(ww, b, ctype, i, r, j, u, v); break;
  }
  return b * share;
}

}  // namespace vrx
