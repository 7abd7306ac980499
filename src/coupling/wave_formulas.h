// Wave formulas of linear wave theory that the flow side evaluates cell by
// cell: near-bed orbital velocities, the wave number of a wave riding on a
// current, the fraction of breaking waves, a bore-model dissipation and the
// cnoidal wave of a given Ursell number.
// Single precision; no state; gravity and density from the flow settings.
#pragma once

namespace vrx {

// Near-bed orbital velocity amplitude (m/s) of a monochromatic wave of height
// H in depth h, period T and length L: the height is capped at 0.78 h, the
// period floored at 2 s and kh capped at 10.
float WAVE_ORBVEL_MONO(float h, float H, float T, float L);
// Representative near-bed orbital velocity (m/s) of a random sea.
float WAVE_TANH_PARAM(float g, float h, float H, float T);
// Wave number (rad/m) and length (m) of angular frequency w travelling in
// direction theta (radians from the x axis of the current's frame) on the
// current (u, v) in depth h; tol bounds the last Newton correction (rad/m).
float WAVE_NUMBER_CURRENT(float w, float theta, float h, float u, float v, float tol = 0.001f);
float WAVE_LENGTH_CURRENT(float w, float theta, float h, float u, float v, float tol = 0.001f);
// Fraction of waves (Rayleigh distribution of rms height Hrms) higher than
// the breaker height of depth h, length L and breaker index gamma.
void WAVE_BREAK_FRACTION(float h, float Hrms, float L, float gamma, float& Qb);
// Rms near-bed velocity of a JONSWAP spectrum (peak enhancement gamma) on a
// current and, when Tu is given, the mean period of the near-bed velocity.
void WAVE_ORBVEL_JONSWAP(float Hs, float Tp, float theta, float gamma, float h, float u, float v,
                         float& Urms, float* Tu = nullptr);
// Dissipation of breaking random waves of height H (W/m^2), bore model.
float WAVE_BREAK_DISS_C(float h, float H, float T, float L);
// Cnoidal wave of height H and period T in depth h: the elliptic parameter
// m of the wave is iterated (at most 10 Newton steps, each reported on the
// screen) until the Ursell number H L^2 / h^3 of its length settles to 0.1 %;
// out the Ursell number Ur, the length L (m), the celerity c (m/s) and the
// surface-elevation variance over H^2, at most 1/8 (the sinusoidal value).
void WAVE_CNOIDAL_M(float H, float h, float T, float& Ur, float& L, float& c, float& eta2);

}  // namespace vrx
