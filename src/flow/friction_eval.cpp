// Friction formulas and the per-step friction evaluation: drag, Manning and
// roughness conversions, the bed-slope factor and the mean bed stress with
// or without waves.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kEvalTwoPi = 6.2831855f;

// a keeps its sign but is at least `floor` in magnitude (0 counts as
// positive).
inline float away_from_zero(float a, float floor) {
  if (std::fabs(a) >= floor) return a;
  return a < 0.0f ? -floor : floor;
}

// The depth that Manning's law reads: capped at hcap, and kept above a
// tenth of n so that the power stays finite.
inline float manning_depth(float n, float h, float hcap) { return std::max(std::min(h, hcap), 0.1f * n); }
// The drag coefficient of Manning's n at that depth.
inline float cd_of_manning_depth(float g, float n, float x) { return g * n * n / std::pow(x, 0.3333f); }
// h / z0 of the log law that has drag coefficient cd over depth h.
inline float log_law_depth_ratio(float cd) { return std::exp(1.0f + 0.4f / std::sqrt(cd)); }
}  // namespace

float FRIC_CD_FROM_Z0(float z0, float h) {
  const float z = std::max(std::min(z0, 0.5f * h), 1.0e-5f);
  // The log law has a pole where h / z = e: keep the denominator at least
  // 0.1 away from 0.
  const float den = away_from_zero(std::log(h / z) - 1.0f, 0.1f);
  const float r = 0.4f / den;
  return r * r;
}

float FRIC_MANNING_FROM_CD(float g, float cd, float h, float hcap) {
  return std::sqrt(cd * std::pow(std::min(h, hcap), 0.3333f) / g);
}

float FRIC_CD_FROM_MANNING(float g, float n, float h, float hcap) {
  return cd_of_manning_depth(g, n, manning_depth(n, h, hcap));
}

float FRIC_Z0_FROM_CD(float cd, float h) { return std::max(h / log_law_depth_ratio(cd), 1.0e-6f); }

float FRIC_CD_LOGLAW(float d, float z0) {
  // The roughness stays below the wall distance (ln(d / z) >= 0.1).
  const float z = std::min(std::max(z0, 1.0e-6f), d * 0.9048374f);
  const float den = std::max(std::log(d / z), 0.1f);
  const float r = 0.4f / den;
  return r * r;
}

float FRIC_COMBINED_SPEED(float a, float b, float t) {
  const float x = a + b * std::cos(t);
  const float y = b * std::sin(t);
  return std::sqrt(x * x + y * y);
}

float FRIC_Z0_RATIO(float a, float b, float c) {
  const float x = std::max(a * c / std::max(b, 1.0e-6f), 1.0e-5f);
  return std::min(std::exp(-1.0f - 0.4f / std::sqrt(x)), 0.01f);
}

float FRIC_WAVE_BED_LOSS(float rho, float /*z0*/, float ub, float t, float l) {
  const float fw = 3.6147f * std::pow(1.25e-5f / (std::max(ub, 1.0e-6f) * t), 0.52f);
  return 0.0637f * rho * fw * ub * ub * ub * l / t;
}

float FRIC_TABLE_LOOKUP(const std::array<float, 4>& table, float x) {
  // Abscissa clamped in floating point before it becomes a node index, so
  // infinities and NaN never reach the integer conversion.
  float xa = std::isnan(x) ? 2.0f : std::clamp(x, -1.0e6f, 1.0e6f);
  const int k = std::clamp(static_cast<int>(std::clamp(xa, 2.0f, 4.0f)), 2, 4);
  const float w = xa - static_cast<float>(k);
  return std::exp((1.0f - w) * table[k - 2] + w * table[k - 1]);
}

FRIC_STRESS FRIC_CURRENT_ONLY(float rho, float cd, float S) {
  FRIC_STRESS r;
  r.taub = rho * cd * S * S;
  r.uv = S;
  r.uelwc = S;
  return r;
}

float FRIC_MEAN_STRESS_FIT(const WAVECURRENT_COEF_SET& cs, float tau_c, float tau_w, float fw,
                           float cd, float u, float v, float wang) {
  if (tau_c < 1.0e-15f) return 1.0f;
  const float phi = std::fabs(wang - std::atan2(v, u));
  const float c = std::pow(std::fabs(std::cos(phi)), cs.J);
  const float L = std::log10(fw / cd);
  const float b = cs.b[0] + cs.b[1] * c + (cs.b[2] + cs.b[3] * c) * L;
  const float p = cs.p[0] + cs.p[1] * c + (cs.p[2] + cs.p[3] * c) * L;
  const float q = cs.q[0] + cs.q[1] * c + (cs.q[2] + cs.q[3] * c) * L;
  const float X = tau_c / (tau_c + tau_w);
  return 1.0f + b * std::pow(X, p) * std::pow(1.0f - X, q);
}

namespace {

// The wave-current law of one model at one cell.
template <int model>
inline FRIC_STRESS wave_current(const WAVECURRENT_COEF_SET& cs, float rho, float cw, float h,
                               float cd, float z0, float u, float v, float us, float vs, float ubq,
                               float ub, float T, float wang) {
  const float ur = std::sqrt((u - us) * (u - us) + (v - vs) * (v - vs));
  FRIC_STRESS r;
  if constexpr (model == 1) {  // QUAD
    r.uv = ur;
    r.uelwc = std::sqrt(cw * ubq * ubq + ur * ur);
    r.taub = cd * rho * ur * r.uelwc;
    return r;
  }
  const float speed = std::sqrt(u * u + v * v);
  const float A = ub * T / kEvalTwoPi;
  if constexpr (model == 4) {  // HT91: its own drag coefficient from h / z0
    const float cdh = FRIC_TABLE_LOOKUP(cs.C, std::log10(std::max(h, 1.0e-5f) / z0));
    if (ub <= 0.001f) return FRIC_CURRENT_ONLY(rho, cdh, speed);
    const float tau_c = rho * cdh * ur * ur;
    const float fw = std::min(FRIC_TABLE_LOOKUP(cs.F, std::log10(A / z0)), 0.3f);
    const float tau_w = 0.5f * rho * fw * ub * ub;
    const float F = FRIC_MEAN_STRESS_FIT(cs, tau_c, tau_w, fw, cdh, u, v, wang);
    r.taub = tau_c * F;
    r.uelwc = F * ur;
    r.uv = ur;
    return r;
  }
  if (ub <= 0.001f) return FRIC_CURRENT_ONLY(rho, cd, speed);
  const float tau_c = rho * cd * ur * ur;
  float fw;
  if constexpr (model == 2 || model == 3) fw = 0.237f * std::pow(std::max(A / (30.0f * z0), 0.3f), -0.52f);
  else fw = std::min(FRIC_TABLE_LOOKUP(cs.F, std::log10(A / z0)), 0.3f);
  const float tau_w = 0.5f * rho * fw * ub * ub;
  float F;
  if constexpr (model == 2) {  // DATA2
    const float x = tau_w / (tau_c + tau_w);
    F = 1.0f + 1.2f * std::pow(x, 3.2f);
  } else {
    F = FRIC_MEAN_STRESS_FIT(cs, tau_c, tau_w, fw, cd, u, v, wang);
  }
  r.taub = tau_c * F;
  r.uelwc = F * ur;
  r.uv = ur;
  return r;
}

}  // namespace

FRIC_STRESS FRIC_WAVE_CURRENT(int model, const WAVECURRENT_COEF_SET& cs, float rho, float cw,
                              float h, float cd, float z0, float u, float v, float us, float vs,
                              float ubq, float ub, float T, float wang) {
  switch (model) {
    case 1: return wave_current<1>(cs, rho, cw, h, cd, z0, u, v, us, vs, ubq, ub, T, wang);
    case 2: return wave_current<2>(cs, rho, cw, h, cd, z0, u, v, us, vs, ubq, ub, T, wang);
    case 3: return wave_current<3>(cs, rho, cw, h, cd, z0, u, v, us, vs, ubq, ub, T, wang);
    case 4: return wave_current<4>(cs, rho, cw, h, cd, z0, u, v, us, vs, ubq, ub, T, wang);
    case 5: return wave_current<5>(cs, rho, cw, h, cd, z0, u, v, us, vs, ubq, ub, T, wang);
    case 6: return wave_current<6>(cs, rho, cw, h, cd, z0, u, v, us, vs, ubq, ub, T, wang);
    default: return wave_current<7>(cs, rho, cw, h, cd, z0, u, v, us, vs, ubq, ub, T, wang);
  }
}

float FRIC_MEAN_STRESS(float h, float cd, float z0, float u, float v, float us, float vs, float ubq,
                       float ub, float T, float wang) {
  int model = fric.WAVECURRENT_MODEL;
  if (model < 1 || model > 6) model = 7;
  const float rho = flow_settings.WATER_DENSITY;
  const FRIC_STRESS r =
      FRIC_WAVE_CURRENT(model, fric.WAVECURRENT_COEFS, rho, fric.WAVE_BOTTOM_FRICTION_COEFFICIENT,
                        h, cd, z0, u, v, us, vs, ubq, ub, T, wang);
  return cd * r.uelwc;
}

namespace {

// One pass of the friction conversion of method Method over the active cells
// (Manning's law: manning_cells).
template <int Method>
void convert_cells(int n, float g, float C, const float* h, const float* u, const float* v,
                   float* cf, float* cm, float* z0) {
  static_assert(Method != FRIC_MANNINGS);
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      if constexpr (Method == FRIC_DYNAMIC || Method == FRIC_ROUGHNESS) {
        cf[i] = FRIC_CD_FROM_Z0(z0[i], h[i]);
        cm[i] = FRIC_MANNING_FROM_CD(g, cf[i], h[i], 10.0f);
      } else if constexpr (Method == FRIC_COEFFICIENT) {
        cm[i] = FRIC_MANNING_FROM_CD(g, cf[i], h[i], 10.0f);
        z0[i] = FRIC_Z0_FROM_CD(cf[i], h[i]);
      } else {
        // Linear friction: cfrict * uelwc = C h with the speed of this
        // evaluation (the bed-stress pass sets uelwc to the same speed).
        const float S = std::sqrt(u[i] * u[i] + v[i] * v[i]);
        cf[i] = C * h[i] / std::max(S, 1.0e-15f);
        cm[i] = FRIC_MANNING_FROM_CD(g, cf[i], h[i], h[i]);
        z0[i] = FRIC_Z0_FROM_CD(cf[i], h[i]);
      }
    }
  });
}

// Clears the mark of each cell whose n or capped depth differs in any bit
// from those of its last conversion. Work-sharing, called inside a parallel
// region; no array is another.
void manning_marks(int n, const float* __restrict cm, const float* __restrict h,
                   const std::uint32_t* __restrict kn, const std::uint32_t* __restrict kx,
                   unsigned char* __restrict ks) {
#pragma omp for schedule(static)
  for (int i = 0; i < n; ++i) {
    const float x = manning_depth(cm[i], h[i], 10.0f);
    const bool same = kn[i] == std::bit_cast<std::uint32_t>(cm[i]) && kx[i] == std::bit_cast<std::uint32_t>(x);
    ks[i] = static_cast<unsigned char>(ks[i] & static_cast<unsigned char>(same));
  }
}

// The drag coefficient and roughness of each cell from its conversion.
// Work-sharing, called inside a parallel region; no array is another.
void manning_results(int n, const float* __restrict h, const float* __restrict kcd,
                     const float* __restrict kr, float* __restrict cf, float* __restrict z0) {
#pragma omp for schedule(static)
  for (int i = 0; i < n; ++i) {
    cf[i] = kcd[i];
    z0[i] = std::max(h[i] / kr[i], 1.0e-6f);
  }
}

// Manning's law over the active cells. The drag coefficient and the log
// law's depth ratio are a power and an exponential of the cell's n and its
// depth capped at 10 m: in water deeper than the cap, in dry cells (held at
// the minimum depth) and wherever the outer iterations no longer move the
// depth in its last bit, neither changes from one iteration to the next.
// Each cell keeps the n and capped depth of its last conversion with
// the two results, and converts again only when either differs in any bit
// (or gravity does): the values are those the formulas give.
void manning_cells(int n, float g, const float* h, float* cf, const float* cm, float* z0) {
  MANNING_KEPT& kept = flow_step_work.manning;
  const std::size_t size = static_cast<std::size_t>(std::max(n, 0));
  if (kept.set.size() != size || kept.g != std::bit_cast<std::uint32_t>(g)) {
    kept.g = std::bit_cast<std::uint32_t>(g);
    kept.n.assign(size, 0);
    kept.x.assign(size, 0);
    kept.cd.assign(size, 0.0f);
    kept.ratio.assign(size, 0.0f);
    kept.set.assign(size, 0);
  }
  std::uint32_t *kn = kept.n.data(), *kx = kept.x.data();
  float *kcd = kept.cd.data(), *kr = kept.ratio.data();
  unsigned char* ks = kept.set.data();
  // Three passes: the cells whose n or capped depth moved lose their mark,
  // those converted again, then every cell takes its drag and roughness
  // (the first and last free to run in vector lanes).
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
    manning_marks(n, cm, h, kn, kx, ks);
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      if (ks[i]) continue;
      const float x = manning_depth(cm[i], h[i], 10.0f);
      kcd[i] = cd_of_manning_depth(g, cm[i], x);
      kr[i] = log_law_depth_ratio(kcd[i]);
      kn[i] = std::bit_cast<std::uint32_t>(cm[i]);
      kx[i] = std::bit_cast<std::uint32_t>(x);
      ks[i] = 1;
    }
    manning_results(n, h, kcd, kr, cf, z0);
  });
}

void conversions() {
  const int n = grid_sizes.NCELLS;
  const float g = flow_settings.GRAVITY, C = fric.FRIC_CONSTANT;
  const float *h = flow.h.data(), *u = flow.u.data(), *v = flow.v.data();
  float *cf = fric.cfrict.data(), *cm = fric.coefman.data(), *z0 = fric.z0.data();
  switch (fric.FRIC_METHOD) {
    case FRIC_DYNAMIC: convert_cells<FRIC_DYNAMIC>(n, g, C, h, u, v, cf, cm, z0); break;
    case FRIC_COEFFICIENT: convert_cells<FRIC_COEFFICIENT>(n, g, C, h, u, v, cf, cm, z0); break;
    case FRIC_MANNINGS: manning_cells(n, g, h, cf, cm, z0); break;
    case FRIC_ROUGHNESS: convert_cells<FRIC_ROUGHNESS>(n, g, C, h, u, v, cf, cm, z0); break;
    case FRIC_LINEAR: convert_cells<FRIC_LINEAR>(n, g, C, h, u, v, cf, cm, z0); break;
    default: break;  // another method converts nothing
  }
}

void bed_slope_factor() {
  if (!(fric.BED_SLOPE_FRICTION_ON && fric_sed.morph_active)) return;
  const int n = grid_sizes.NCELLS;
  if (grid.dzbx.size() < static_cast<std::size_t>(n)) return;
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i)
      fric.bsfactor(i) = std::sqrt(1.0f + grid.dzbx(i) * grid.dzbx(i) + grid.dzby(i) * grid.dzby(i));
  });
}

// The current-only law over the cells 0..n-1 (FRIC_CURRENT_ONLY), in a
// loop the compiler may run in vector lanes: no array is another.
// Work-sharing, called inside a parallel region.
void current_only_cells(int n, float rho, const float* __restrict u, const float* __restrict v,
                        const float* __restrict cf, float* __restrict uv, float* __restrict taub,
                        float* __restrict uelwc, float* __restrict ustar) {
#pragma omp for schedule(static)
  for (int i = 0; i < n; ++i) {
    const float S = std::sqrt(u[i] * u[i] + v[i] * v[i]);
    const float t = rho * cf[i] * S * S;
    taub[i] = t;
    uelwc[i] = S;
    uv[i] = S;
    ustar[i] = std::sqrt(t / rho + 1.0e-15f);
  }
}

// Model 0: the current-only law; 1..7 the wave-current models.
template <int Model>
void bed_stress(const FLOW_WAVE_FIELDS& wf) {
  const int n = grid_sizes.NCELLS;
  const float rho = flow_settings.WATER_DENSITY;
  const float cw = fric.WAVE_BOTTOM_FRICTION_COEFFICIENT;
  const WAVECURRENT_COEF_SET cs = fric.WAVECURRENT_COEFS;
  const float *u = flow.u.data(), *v = flow.v.data(), *h = flow.h.data();
  const float *us = flow.us.data(), *vs = flow.vs.data();
  float *uv = flow.uv.data(), *taub = fric.taub.data(), *uelwc = fric.uelwc.data();
  float* ustar = fric.ustar.data();
  const float *cf = fric.cfrict.data(), *z0 = fric.z0.data();
  if constexpr (Model == 0) {
    PARALLEL_REGION(n >= kParallelMinHeavyCells,
                    [&] { current_only_cells(n, rho, u, v, cf, uv, taub, uelwc, ustar); });
    return;
  }
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      FRIC_STRESS r;
      if constexpr (Model > 0) {
        r = wave_current<Model>(cs, rho, cw, h[i], cf[i], z0[i], u[i], v[i], us[i], vs[i],
                                wf.Worb[i], wf.Worbrep[i], wf.Wper[i], wf.Wang[i]);
      } else {
        r = FRIC_CURRENT_ONLY(rho, cf[i], std::sqrt(u[i] * u[i] + v[i] * v[i]));
      }
      taub[i] = r.taub;
      uelwc[i] = r.uelwc;
      uv[i] = r.uv;
      ustar[i] = std::sqrt(r.taub / rho + 1.0e-15f);
    }
  });
}

}  // namespace

void FRIC_EVAL() {
  if (fric.FRIC_METHOD == FRIC_DYNAMIC && fric.BEDFORM_ON) FRIC_BEDFORM_ROUGHNESS();
  conversions();
  bed_slope_factor();
  if (!flow_waves_present()) {
    bed_stress<0>(FLOW_WAVE_FIELDS{});
    return;
  }
  FLOW_WAVE_FIELDS wf;
  if (flow_hooks.wave_fields) wf = flow_hooks.wave_fields();
  if (!wf.Worb || !wf.Worbrep || !wf.Wper || !wf.Wang) {
    bed_stress<0>(wf);  // no wave fields: current only
    return;
  }
  switch (fric.WAVECURRENT_MODEL) {
    case 1: bed_stress<1>(wf); break;
    case 2: bed_stress<2>(wf); break;
    case 3: bed_stress<3>(wf); break;
    case 4: bed_stress<4>(wf); break;
    case 5: bed_stress<5>(wf); break;
    case 6: bed_stress<6>(wf); break;
    case 7: bed_stress<7>(wf); break;
    default: break;  // another model computes nothing
  }
}

// ---- formulas no run reaches ------------------------------------------------

float FRIC_MANNING_FROM_Z0(float z0, float h) {
  const float z = std::max(z0, 1.0e-6f);
  return std::pow(h, 1.0f / 6.0f) / (18.0f * std::log(0.4f * h / z));
}
float FRIC_FW_SWART(float r) { return 0.237f * std::pow(std::max(r, 0.3f), -0.52f); }
float FRIC_FW_NIELSEN(float r) { return std::min(std::exp(5.213f * std::pow(r, -0.194f) - 5.977f), 0.3f); }
float FRIC_FW_KAMPHUIS(float r) { return std::min(std::exp(5.5f * std::pow(r, -0.2f) - 6.3f), 0.3f); }
float FRIC_EXCURSION_RATIO(float ub, float T, float z0) { return ub * T / kEvalTwoPi / (30.0f * z0); }
float FRIC_WAVE_REYNOLDS(float ub, float T, float nu) {
  const float A = ub * T / kEvalTwoPi;
  return ub * A / std::max(nu, 1.0e-20f);
}

static_assert(kPi > 3.14f);

}  // namespace vrx
