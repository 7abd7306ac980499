// Bedform roughness predictor of the DYNAMIC friction method: the roughness
// height of a sandy bed is the sum of the grain roughness, the roughness of
// the sediment in transport and the form roughness of the bedforms the flow
// builds (dunes, megaripples, ripples), each times its scale factor card;
// z0 = ks / 30. Bedforms are taken at equilibrium with the present flow.
//
// Sources of the formulas (quartz sand, relative density s = 2.65):
//   grain         ks = 2.5 D50                                (Soulsby 1997)
//   Shields       theta = CD U^2 / ((s-1) g D50), critical theta of the
//                 Soulsby-Whitehouse curve of D* = D50 ((s-1) g / nu^2)^(1/3)
//   dunes         height 0.11 h (D50/h)^0.3 (1 - e^(-0.5 T)) (25 - T), length
//                 7.3 h, T = theta/theta_cr - 1; ks = 1.1 * 0.7 H (1 - e^(-25 H/L))
//                                                              (van Rijn 1984)
//   megaripples   ks = 2e-5 min(D50/1.5 mm, 1) h (1 - e^(-0.05 psi)) (550 - psi),
//                 psi = U^2 / ((s-1) g D50), at most 0.2 m     (van Rijn 2007)
//   ripples       method 1 (SOULSBY): length 1000 D50, height length/7;
//                 method 2 (RAUDKIVI): length 245 D50^0.35 (mm), height length/7;
//                 method 3: none; method 4 (SOULSBY_WHITEHOUSE): wave ripples of
//                 the orbital excursion A, length A / (1 + 1.87e-3 X (1 - e^(-(2e-4 X)^1.5))),
//                 height 0.15 length (1 - e^(-(5000/X)^3.5)), X = A / D50
//                 (current ripples of method 1 without waves); ripples stand while
//                 theta_cr < theta < 0.8 (washed out above) and D50 < 0.8 mm;
//                 ks = 30 * 0.3 H^2 / L                         (Soulsby 1997)
//   transport     ks = 5 theta D50 for theta above critical (Wilson 1989):
//                 method 1 the current Shields number, method 2 the largest
//                 wave-current Shields number
#include <algorithm>
#include <cmath>

#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {
constexpr float kS = 2.65f;          // relative density of quartz
constexpr float kTwoPi = 6.2831855f;
constexpr float kRippleWashout = 0.8f;
}  // namespace

float FRIC_SHIELDS_CRITICAL(float dstar) {
  return 0.30f / (1.0f + 1.2f * dstar) + 0.055f * (1.0f - std::exp(-0.020f * dstar));
}

float FRIC_FW_SOULSBY(float r) { return 0.00278f * std::exp(4.65f * std::pow(std::max(r, 1.0e-6f), -0.22f)); }

float FRIC_CD_LOGLAW_ITER(float U, float h, float ks, float nu) {
  const float hh = std::max(h, 1.0e-3f);
  float cd = FRIC_CD_FROM_Z0(ks / 30.0f, hh);
  for (int it = 0; it < 10; ++it) {
    const float ustar = std::max(std::sqrt(cd) * std::fabs(U), 1.0e-8f);
    const float z0 = ks / 30.0f + nu / (9.0f * ustar);
    const float next = FRIC_CD_FROM_Z0(z0, hh);
    const bool done = std::fabs(next - cd) <= 0.001f * cd;
    cd = next;
    if (done) break;
  }
  return cd;
}

FRIC_BEDFORM FRIC_BEDFORM_CELL(float h, float U, float ub, float T, float phi, float d50) {
  const FRICTION_STATE& f = fric;
  const float g = flow_settings.GRAVITY, nu = flow_settings.WATER_VISCOSITY_KINEMATIC;
  FRIC_BEDFORM r;
  d50 = std::max(d50, 1.0e-6f);
  h = std::max(h, 1.0e-3f);
  const float sg = (kS - 1.0f) * g * d50;
  const float ksg = 2.5f * d50;
  r.ksgrain = f.GRAIN_ROUGHNESS_SCALE_FACTOR * ksg;
  // Skin friction Shields numbers of the current and of the waves.
  const float cdg = FRIC_CD_FROM_Z0(ksg / 30.0f, h);
  const float theta_c = cdg * U * U / sg;
  const bool waves = ub > 1.0e-3f && T > 0.0f;
  const float A = waves ? ub * T / kTwoPi : 0.0f;
  const float theta_w = waves ? 0.5f * FRIC_FW_SWART(A / ksg) * ub * ub / sg : 0.0f;
  const float theta_max = FRIC_COMBINED_SPEED(theta_c, theta_w, phi);
  const float dstar = d50 * std::cbrt((kS - 1.0f) * g / (nu * nu));
  const float theta_cr = FRIC_SHIELDS_CRITICAL(dstar);

  // Dunes (current transport stage).
  const float stage = std::max(theta_c / theta_cr - 1.0f, 0.0f);
  const float hd = std::max(0.11f * h * std::pow(d50 / h, 0.3f) * (1.0f - std::exp(-0.5f * stage)) * (25.0f - stage), 0.0f);
  const float ld = 7.3f * h;
  r.ksdune = f.DUNE_ROUGHNESS_SCALE_FACTOR * 1.1f * 0.7f * hd * (1.0f - std::exp(-25.0f * hd / ld));
  // Megaripples (current mobility).
  const float psi = U * U / sg;
  if (psi > 0.0f && psi < 550.0f) {
    const float ffs = std::min(d50 / 1.5e-3f, 1.0f);
    r.ksmegaripple = f.MEGARIPPLE_SCALE *
                     std::min(2.0e-5f * ffs * h * (1.0f - std::exp(-0.05f * psi)) * (550.0f - psi), 0.2f);
  }
  // Ripples.
  const float theta_r = waves ? theta_max : theta_c;
  if (theta_r > theta_cr && theta_r < kRippleWashout && d50 < 0.8e-3f && f.RIPPLE_METHOD != 3) {
    float len = 1000.0f * d50, ht = len / 7.0f;
    if (f.RIPPLE_METHOD == 2) {
      len = 1.0e-3f * 245.0f * std::pow(d50 * 1000.0f, 0.35f);
      ht = len / 7.0f;
    } else if (f.RIPPLE_METHOD == 4 && waves) {
      const float X = A / d50;
      len = A / (1.0f + 1.87e-3f * X * (1.0f - std::exp(-std::pow(2.0e-4f * X, 1.5f))));
      ht = 0.15f * len * (1.0f - std::exp(-std::pow(5000.0f / X, 3.5f)));
    }
    r.ksripple = f.RIPPLE_ROUGHNESS_SCALE_FACTOR * 30.0f * 0.3f * ht * ht / std::max(len, 1.0e-6f);
  }
  // Sediment in transport.
  const float theta_t = f.TRANSPORT_ROUGH_METHOD == 2 ? theta_max : theta_c;
  if (theta_t > theta_cr) r.kstransport = f.TRANSPORT_ROUGHNESS_SCALE_FACTOR * 5.0f * theta_t * d50;

  r.total = r.ksgrain + r.kstransport +
            std::sqrt(r.ksdune * r.ksdune + r.ksmegaripple * r.ksmegaripple + r.ksripple * r.ksripple);
  return r;
}

void FRIC_BEDFORM_ROUGHNESS() {
  FRICTION_STATE& f = fric;
  const FLOW_STATE& fl = flow;
  const int n = grid_sizes.NCELLS;
  if (fric_sed.d50.size() < static_cast<std::size_t>(n) || f.ksgrain.size() < static_cast<std::size_t>(n))
    return;
  FLOW_WAVE_FIELDS wf;
  if (flow_waves_present() && flow_hooks.wave_fields) wf = flow_hooks.wave_fields();
  const bool waves = wf.Worbrep && wf.Wper && wf.Wang;
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      const float u = fl.u(i), v = fl.v(i);
      const float U = std::sqrt(u * u + v * v);
      const float ub = waves ? wf.Worbrep[i - 1] : 0.0f, T = waves ? wf.Wper[i - 1] : 0.0f;
      const float phi = waves ? wf.Wang[i - 1] - std::atan2(v, u) : 0.0f;
      const FRIC_BEDFORM b = FRIC_BEDFORM_CELL(fl.h(i), U, ub, T, phi, fric_sed.d50(i));
      f.ksgrain(i) = b.ksgrain;
      f.ksdune(i) = b.ksdune;
      f.ksmegaripple(i) = b.ksmegaripple;
      f.ksripple(i) = b.ksripple;
      f.kstransport(i) = b.kstransport;
      f.z0(i) = std::max(b.total / 30.0f, 1.0e-6f);
    }
  });
}

}  // namespace vrx
