// Wave-grid fields the coupling can form from the wave model's results by
// itself: radiation stresses and their forcing, the energy flux and the
// dissipation it implies at breaking cells; the breaking dissipation of
// every flow cell; and a wave-current dispersion solver that reports wave
// blocking. No step of a run calls them.
#include <algorithm>
#include <cmath>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "coupling/coupling.h"
#include "coupling/wave_formulas.h"
#include "grid/grid_data.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

std::string labelled(const char* label, float v) { return std::string(label) + " " + free_real(v); }

// The wave grid's spans, present for every cell.
bool spans_fit(int nx, int ny) {
  // Spans not yet filled fail this test, and the callers then return with their results untouched
  // instead of indexing outside the arrays.
  return wave_spans.dx.size() == static_cast<std::size_t>(nx) &&
         wave_spans.dy.size() == static_cast<std::size_t>(ny);
}

}  // namespace

// Solves (omega - U k)^2 = g k tanh(k h) for k by Newton steps, with U the current along the wave
// direction. The depth h must be above zero, as it is a divisor. The speeds returned are relative
// to the moving water.
void wavenumber(float theta, float h, float u, float v, float omega, float& c, float& cg,
                float& sigma, float& k) {
  const float g = 9.806f;
  const float x = omega * std::sqrt(h / g);
  // Explicit estimate for still water that meets both limits: omega^2/g in deep water and
  // omega/sqrt(g h) in shallow water.
  const float k0 = x * x / (h * std::pow(1.0f - std::exp(-std::pow(x, 2.4908f)), 0.4015f));
  const float U = u * std::cos(theta) + v * std::sin(theta);
  const float kb = 2.5f * k0;
  auto lines = [&](auto report, const char* text) {
    report(text, labelled("wa=", omega), labelled("wd=", theta), labelled("h=", h),
           labelled("u=", u), labelled("v=", v));
  };
  // Moves the estimate towards the current's effect; with U = 0 it stays close to k0.
  float kk = 0.7f * (omega - k0 * U) * (omega - k0 * U) / (g * std::tanh(k0 * h)) + 0.3f * k0;
  for (int it = 1; it <= 10; ++it) {
    sigma = omega - U * kk;
    const float Tk = std::tanh(kk * h);
    const float F = g * kk * Tk - sigma * sigma;
    const float dF = 2.0f * U * sigma + g * (Tk + (1.0f - Tk * Tk) * kk * h);
    const float kn = kk - F / dF;
    // An opposing current that is too strong leaves no usable root and the step runs out of range.
    // The loop then stops with 2.5 times the still-water estimate.
    if (kn < 1e-6f || kn > 1e6f) {
      kk = kb;
      lines([](const auto&... l) { DIAG_WARNING(l...); }, "Wave blocking detected in wavenumber");
      break;
    }
    k = kn;
    if (std::isnan(kn)) {
      k = kb;
      lines([](const auto&... l) { DIAG_ERROR(l...); }, "Calculated NaN value for wk in wavenumber");
    }
    if (std::fabs(kn - kk) < 1e-4f) {
      kk = kn;
      break;
    }
    kk = kn;
  }
  k = kk;
  // Formed again from the final k, because the loop's value belongs to the iterate before it.
  sigma = omega - U * k;
  c = sigma / k;
  // The cap keeps sinh finite; at k h = 10 the added term is already negligible.
  cg = c * (0.5f + k * h / std::sinh(2.0f * std::min(k * h, 10.0f)));
}

// Overwrites the stress forcing received in wg_strx and wg_stry. It works in two passes, stresses
// and then their gradients; the barrier that ends the first parallel loop is needed because the
// second reads neighbouring cells. Cells at least 0.01 deep need a nonzero period.
void WAVE_RAD_STRESS() {
  const STEERING_DATA& s = steering;
  STEERING_WAVE_ARRAYS& a = steering_wave;
  const int nx = s.wave_nx, ny = s.wave_ny;
  if (nx <= 0 || ny <= 0 || !spans_fit(nx, ny)) return;
  const float g = flow_settings.GRAVITY, rho = flow_settings.WATER_DENSITY;
  Array2<float> sxx(nx, ny, 0.0f), syy(nx, ny, 0.0f), sxy(nx, ny, 0.0f);
  const long nw = static_cast<long>(nx) * ny;
#pragma omp parallel if (nw >= kParallelMinHeavyCells)
  {
#pragma omp for schedule(static)
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) {
        const float D = a.wg_h(i, j);
        // Shallower cells keep zero stress, which their neighbours' differences then see.
        if (D < 0.01f) continue;
        const float ex = a.wg_dirx(i, j), ey = a.wg_diry(i, j);
        float cp, cg, sig, k;
        WAVE_DISPERSION(std::atan2(ey, ex), D, a.wg_u(i, j), a.wg_v(i, j),
                        6.2831855f / a.wg_per(i, j), cp, cg, sig, k);
        const float kh = std::min(k * D, 10.0f);
        // Ratio of group to phase speed, from 1/2 in deep water to 1 in shallow water.
        const float n = 0.5f + kh / std::sinh(2.0f * kh);
        const float H = a.wg_hgt(i, j);
        const float E = rho * g * H * H / 16.0f;
        // For a wave along the first axis in shallow water (ex = 1, ey = 0, n = 1) this gives sxx
        // = 1.5 E and syy = 0.5 E.
        sxx(i, j) = E * (n * (1.0f + ex * ex) - 0.5f);
        syy(i, j) = E * (n * (1.0f + ey * ey) - 0.5f);
        sxy(i, j) = E * n * ex * ey;
      }
#pragma omp for schedule(static)
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) {
        // At an edge the cell itself replaces the missing neighbour, which matches the
        // one-neighbour distance held in wave_spans.
        const int im = std::max(i - 1, 1), ip = std::min(i + 1, nx);
        const int jm = std::max(j - 1, 1), jp = std::min(j + 1, ny);
        const float dx = wave_spans.dx(i), dy = wave_spans.dy(j);
        a.wg_strx(i, j) = -((sxx(ip, j) - sxx(im, j)) / dx + (sxy(i, jp) - sxy(i, jm)) / dy) / rho;
        a.wg_stry(i, j) = -((sxy(ip, j) - sxy(im, j)) / dx + (syy(i, jp) - syy(i, jm)) / dy) / rho;
      }
  }
}

// Forms the energy flux of every cell first, then takes the size of its change across neighbours
// as the dissipation. Periods must be nonzero where the depth is 0.01 or more.
void WAVE_DISSIPATION() {
  const STEERING_DATA& s = steering;
  STEERING_WAVE_ARRAYS& a = steering_wave;
  const int nx = s.wave_nx, ny = s.wave_ny;
  if (nx <= 0 || ny <= 0 || !spans_fit(nx, ny)) return;
  const float g = flow_settings.GRAVITY, rho = flow_settings.WATER_DENSITY;
  Array2<float> flux(nx, ny, 0.0f);
  const long nw = static_cast<long>(nx) * ny;
#pragma omp parallel if (nw >= kParallelMinHeavyCells)
  {
#pragma omp for schedule(static)
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) {
        const float D = a.wg_h(i, j);
        if (D < 0.01f) continue;
        const float T = a.wg_per(i, j);
        float cp, cg, sig, k;
        WAVE_DISPERSION(std::atan2(a.wg_diry(i, j), a.wg_dirx(i, j)), D, a.wg_u(i, j),
                        a.wg_v(i, j), 6.2831855f / T, cp, cg, sig, k);
        const float kh = k * D;
        const float H = a.wg_hgt(i, j);
        // Wavelength over period is the phase speed; times the group ratio and the energy density
        // it gives the flux.
        flux(i, j) = ((6.2831855f / k) / T) * (0.5f + kh / std::sinh(2.0f * kh)) * rho * g * H * H /
                     16.0f;
      }
#pragma omp for schedule(static)
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) {
        const int im = std::max(i - 1, 1), ip = std::min(i + 1, nx);
        const int jm = std::max(j - 1, 1), jp = std::min(j + 1, ny);
        const float q = -((flux(ip, j) - flux(im, j)) / wave_spans.dx(i) +
                          (flux(i, jp) - flux(i, jm)) / wave_spans.dy(j));
        // Keeps the larger of the received and the implied value. The factor wg_brk applies to
        // both, so a cell where it is 0 loses its received dissipation too.
        a.wg_diss(i, j) = std::max(a.wg_diss(i, j), std::fabs(q)) * a.wg_brk(i, j);
      }
  }
}

// Fills D1 and D2 for cells 1 to NCELLS and leaves later entries alone. Each input needs at least
// that many entries, with nonzero periods.
void WAVE_BREAK_DISS_CELLS(const Array1<float>& H, const Array1<float>& T, const Array1<float>& theta,
                           const Array1<float>& h, const Array1<float>& u, const Array1<float>& v,
                           Array1<float>& D1, Array1<float>& D2) {
  // Division by sqrt(2) turns a significant height into a root-mean-square one, and division by
  // the root of the ramp undoes a ramp of that form. At a ramp of 0.25, s is 0.707, so a height of
  // 1 goes in as 1.414. The floor avoids division by zero when the ramp is 0.
  const float s = 1.4142135f * std::sqrt(std::max(flow_clock.RAMP_FACTOR, 1e-5f));
  const int n = grid_sizes.NCELLS;
  for (int i = 1; i <= n; ++i) {
    const float omega = 6.2831855f / T(i);
    const float k = WAVE_NUMBER_CURRENT(omega, theta(i), h(i), u(i), v(i));
    const float hb = WAVE_BREAKER_HEIGHT(h(i), 0.0f, k);
    float q, d, rate;
    int flag;
    WAVE_BREAK_DISS_A(hb, H(i) / s, 1.0f / T(i), q, d, flag, rate);
    D1(i) = d;
    D2(i) = rate;
  }
}

}  // namespace vrx
