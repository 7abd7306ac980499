// Transport capacity drivers: per active cell and class the potential
// capacity CtstarP (kg/m^3, as if the bed held that class alone) and its
// suspended share rsk, by the formula of TRANSPORT_FORMULA, in the wave form
// from run mode 3 on and the current form otherwise.
#include <cmath>
#include <numbers>

#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_formulas.h"

namespace vrx {

namespace {

// The test on this bound is strict, so 400 cells with 5 classes, exactly 2000 pairs, still run on
// one thread.
constexpr int kCapacityParWork = 2000;  // (cell, class) pairs below which a loop runs on one thread

// What every driver reads once per call.
struct CapCtx {
  int n = 0, nsed = 0;
  float g = 9.81f, rhow = 1025.0f, rhos = 2650.0f, s = 0.0f;
  float sb = 1.0f, ss = 1.0f, cmax = 200.0f;
  bool parallel = false;
  // Holds pointers to the coupling's wave arrays. They stay at their defaults in the current form,
  // where the passes do not read them.
  FLOW_WAVE_FIELDS w;
};
// Gathers the settings before the parallel loops start, so that all cells of one call work with
// the same densities, scale factors and cap.
CapCtx cap_ctx() {
  CapCtx c;
  c.n = grid_sizes.NCELLS;
  c.nsed = sed_params.nsed;
  c.g = flow_settings.GRAVITY;
  c.rhow = flow_settings.WATER_DENSITY;
  c.rhos = sed_params.SEDIMENT_DENSITY;
  c.s = c.rhos / c.rhow;
  c.sb = sed_params.BED_LOAD_SCALE_FACTOR;
  c.ss = sed_params.SUSP_LOAD_SCALE_FACTOR;
  c.cmax = sed_params.CONCENTRATION_CAPACITY_MAX;
  c.parallel = c.n * c.nsed > kCapacityParWork;
  // The hook is optional. Without it a wave run still goes through the wave form, with capacity_wf
  // giving 0 for the null fields.
  if (flow_run_mode() >= 3 && flow_hooks.wave_fields) c.w = flow_hooks.wave_fields();
  return c;
}
// A wave field at cell i; a field the coupling does not give reads as 0.
inline float capacity_wf(const float* p, int i) { return p ? p[i - 1] : 0.0f; }

using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

// The contract's capacity and share from scaled loads.
inline void store(const CapCtx& c, int i, int k, float qb, float qs, float eps) {
  // The scale factors act on the volume loads before the cap and the share are formed, so rsk is
  // the share of the scaled loads.
  const float qbs = c.sb * qb, qss = c.ss * qs;
  // Load over unit discharge gives a concentration: with rhos = 2650, scaled loads summing to 1e-4
  // m^2/s, and 0.5 m/s over 2 m of water, 2650 * 1e-4 / 1 = 0.265 kg/m^3. The floor eps keeps
  // still water from dividing by zero, and cmax bounds what nearly still water would give.
  sed_cell.CtstarP(U(i), U(k)) = sed_cap(c.rhos * (qbs + qss) / std::fmax(flow.uv(U(i)) * flow.h(U(i)), eps), c.cmax);
  // The small term avoids 0/0. A wet cell with no load at all gets share 0, whereas a dry cell
  // gets 1 from store_dry.
  sed_cell.rsk(U(i), U(k)) = qss / (qbs + qss + 1.0e-15f);
}
inline void store_dry(const CapCtx& c, int i) {
  for (int k = 1; k <= c.nsed; ++k) {
    sed_cell.CtstarP(U(i), U(k)) = 0.0f;
    sed_cell.rsk(U(i), U(k)) = 1.0f;
  }
}

// Wave picks the form at compile time, so the loop over cells carries no run-mode test. Each cell
// writes only its own row, which is what lets the loop run in parallel.
template <bool Wave>
void soulsby_pass(const CapCtx& c) {
  const SED_CLASS_DATA& cl = sed_class;
#pragma omp parallel for schedule(static) if (c.parallel)
  for (int i = 1; i <= c.n; ++i) {
    if (flow.iwet(U(i)) == 0) {
      store_dry(c, i);
      continue;
    }
    const float h = flow.h(U(i)), uv = flow.uv(U(i));
    float cd = 0.0f, urms = 0.0f;
    if constexpr (Wave) {
      // Drag coefficient of a logarithmic profile over a roughness of 0.0006 m: for h = 2,
      // ln(3333) - 1 = 7.11, t = 0.0562 and cd = 0.0032.
      const float t = 0.4f / (std::log(h / std::fmin(0.0006f, h)) - 1.0f);
      cd = t * t;
      urms = capacity_wf(c.w.Worbrep, i) / std::numbers::sqrt2_v<float>;
    }
    for (int k = 1; k <= c.nsed; ++k) {
      // The class diameter fills both grain-size arguments below. The bed's d50 is left out
      // because the potential capacity is that of a bed made of this class alone.
      const float d = cl.diam(U(k)), xi = sed_cell.varsigma(U(i), U(k));
      const SED_LOADS q = Wave ? SVR_WAVECUR_FN(c.g, h, uv, cd, urms, c.s, d, d, cl.dstar(U(k)), xi)
                               : SVR_CUR_FN(c.g, h, uv, c.s, d, d, cl.dstar(U(k)), xi);
      store(c, i, k, q.qb, q.qs, 1.0e-5f);
    }
  }
}

// Kept apart from the pass because watanabe_pass also needs these loads, to split its total load
// into bed and suspended parts.
template <bool Wave>
inline SED_LOADS vanrijn_loads(const CapCtx& c, int i, int k, float xi) {
  const SED_CLASS_DATA& cl = sed_class;
  const float d = cl.diam(U(k));
  if constexpr (Wave)
    return VR07_WAVECUR_FN(c.g, flow.h(U(i)), flow.uv(U(i)), capacity_wf(c.w.Worb, i), capacity_wf(c.w.Wper, i), c.s, d, d,
                           cl.dstar(U(k)), xi);
  else
    return VR07_CUR_FN(c.g, flow.h(U(i)), flow.uv(U(i)), c.s, d, d, cl.dstar(U(k)), xi);
}

template <bool Wave>
void vanrijn_pass(const CapCtx& c) {
#pragma omp parallel for schedule(static) if (c.parallel)
  for (int i = 1; i <= c.n; ++i) {
    if (flow.iwet(U(i)) == 0) {
      store_dry(c, i);
      continue;
    }
    for (int k = 1; k <= c.nsed; ++k) {
      const SED_LOADS q = vanrijn_loads<Wave>(c, i, k, sed_cell.varsigma(U(i), U(k)));
      store(c, i, k, q.qb, q.qs, 1.0e-15f);
    }
  }
}

template <bool Wave>
void watanabe_pass(const CapCtx& c) {
  const SED_CLASS_DATA& cl = sed_class;
  // Dividing by rhow * g here, once per call, leaves WATANABE_FN a coefficient ready to use for
  // each class.
  const float aprime = sed_params.A_COEFFICIENT_WATANABE / (c.rhow * c.g);
#pragma omp parallel for schedule(static) if (c.parallel)
  for (int i = 1; i <= c.n; ++i) {
    const float uv = flow.uv(U(i));
    // A wet cell slower than 1e-4 m/s is treated as dry too. Written as a negated "greater than",
    // the test also sends a NaN speed to the dry branch.
    if (!(static_cast<float>(flow.iwet(U(i))) * uv > 1.0e-4f)) {
      store_dry(c, i);
      continue;
    }
    // In the current form the bed stress itself drives transport; the wave form replaces it with
    // the combined maximum, from the angle between waves and current.
    float taumax = fric.taub(U(i));
    if constexpr (Wave) {
      const float phi = std::fabs(capacity_wf(c.w.Wang, i) - std::atan2(flow.v(U(i)), flow.u(U(i))));
      taumax = WATANABE_WAVESHEAR_FN(c.rhow, sed_cell.d50(U(i)), taumax, phi, capacity_wf(c.w.Worb, i), capacity_wf(c.w.Wper, i));
    }
    const float disch = std::fmax(uv * flow.h(U(i)), 1.0e-15f);
    for (int k = 1; k <= c.nsed; ++k) {
      const float xi = sed_cell.varsigma(U(i), U(k));
      // The formula gives one total load with no split, so cw is the whole concentration before
      // scale factors and cap.
      const float cw = c.rhos * WATANABE_FN(uv, taumax, cl.taucr(U(k)), xi, aprime) / disch;
      const SED_LOADS q = vanrijn_loads<Wave>(c, i, k, xi);
      const float r = q.qs / std::fmax(q.qb + q.qs, 1.0e-15f);
      sed_cell.rsk(U(i), U(k)) = r;
      // The factors are blended by the van Rijn share: with sb = 1, ss = 2 and r = 0.25 the total
      // is multiplied by 0.75 + 0.5 = 1.25. The stored rsk is the share before scaling, unlike in
      // store.
      sed_cell.CtstarP(U(i), U(k)) = sed_cap(cw * (c.sb * (1.0f - r) + c.ss * r), c.cmax);
    }
  }
}

template <bool Wave>
void lundtova_pass(const CapCtx& c) {
  const SED_CLASS_DATA& cl = sed_class;
  SED_CELL_DATA& sc = sed_cell;
  // QwsP must be allocated as well as the option set; otherwise the surf-zone terms are skipped
  // and the array is not touched.
  const bool induced = Wave && sed_params.WAVE_INDUCED_SED_TRANS && !sc.QwsP.empty();
  const float hmin = flow_settings.MIN_DEPTH;
  const auto& f = sed_params.WAVE_TRANS_FACTORS;  // asymmetry, roller, undertow suspended, undertow bed
  constexpr float kPi = std::numbers::pi_v<float>;
#pragma omp parallel for schedule(static) if (c.parallel)
  for (int i = 1; i <= c.n; ++i) {
    if (flow.iwet(U(i)) == 0) {
      store_dry(c, i);
      continue;
    }
    const float h = flow.h(U(i)), uv = flow.uv(U(i)), d50 = sc.d50(U(i));
    // These values stand in the current form: no orbital velocity and no breaking, with a nonzero
    // period still handed to the stress function.
    float uw = 0.0f, T = 10.0f, phi = 0.0f, db = 0.0f;
    if constexpr (Wave) {
      uw = capacity_wf(c.w.Worb, i);
      T = capacity_wf(c.w.Wper, i);
      phi = std::fabs(capacity_wf(c.w.Wang, i) - std::atan2(flow.v(U(i)), flow.u(U(i))));
      db = capacity_wf(c.w.wdiss, i);
    }
    // The stresses depend on the bed's d50 and not on the class, so they are computed once per
    // cell and shared by all classes.
    const LT_STRESSES t = LUNDTOVA_STRESSES(c.g, h, uv, uw, T, phi, c.rhos, c.rhow, d50);
    // Surf-zone quantities of the wave-induced rates.
    float hrms = 0.0f, qbreak = 0.0f, fsurf = 0.0f, H = 0.0f;
    bool surf = false;
    if (induced) {
      H = capacity_wf(c.w.Whgt, i);
      // Both wave height and depth must clear multiples of the minimum depth, which keeps the
      // breaking and undertow formulas out of very thin water.
      surf = H > 2.0f * hmin && h > 3.0f * hmin;
      hrms = H / std::numbers::sqrt2_v<float>;
      if (surf) qbreak = LT_BREAK_FRACTION(h, hrms, capacity_wf(c.w.Wlen, i), 0.78f);
      // Cosine taper on h/H: 1 where the depth is at most the wave height, 0.5 at h/H = 2, and 0
      // from h/H = 3 on. The floor of 0.01 guards against a zero wave height.
      fsurf = 0.5f + 0.5f * std::cos(kPi * sed_cap(0.5f * std::fmax(0.0f, h / std::fmax(H, 0.01f) - 1.0f), 1.0f));
    }
    const float disch = Wave ? uv * h + 1.0e-15f : std::fmax(uv * h, 1.0e-15f);
    for (int k = 1; k <= c.nsed; ++k) {
      const float d = cl.diam(U(k)), ws = cl.wsfall(U(k)), taucr = cl.taucr(U(k));
      const LT_SUSPENDED s = LUNDTOVA_SUSPENDED(c.g, h, uv, uw, c.rhos, c.rhow, d, ws, cl.dstar(U(k)), t, db, taucr);
      // The mixing coefficient is kept for later use: the exponential form of the btk update reads
      // epsvk.
      sc.epsvk(U(i), U(k)) = s.eps;
      sc.Crefk(U(i), U(k)) = s.cR;
      const float qb = LUNDTOVA_BEDLOAD(c.g, c.rhos, c.rhow, t.taucp, t.taucwmp, t.taucwp, taucr);
      const float xi = sc.varsigma(U(i), U(k));
      // Here the correction divides the loads instead of entering the formula, so xi = 2 halves
      // both. It must not be zero.
      const float qbs = c.sb * qb / xi, qss = c.ss * s.qs / xi;
      sc.CtstarP(U(i), U(k)) = sed_cap(c.rhos * (qbs + qss) / disch, c.cmax);
      // With no load both floors apply and the share is 1, where store would give 0.
      sc.rsk(U(i), U(k)) = std::fmax(qss, 1.0e-15f) / std::fmax(qbs + qss, 1.0e-15f);
      if (surf) {
        const LT_UNDERTOW u = LUNDTOVA_UNDERTOW(h, H, capacity_wf(c.w.Wper, i), capacity_wf(c.w.Wlen, i), qbreak, c.rhos, c.rhow, d, ws,
                                                t.fc, taucr, t.taucwmp, t.taucwp, s.cR, s.eps);
        const float qab = LUNDTOVA_ASYMMETRY(c.g, h, hrms, capacity_wf(c.w.Wper, i), capacity_wf(c.w.Worbrep, i), c.rhos, c.rhow, d,
                                             t.fw, taucr, t.taucwmp, t.taucwp);
        // Asymmetry and roller transport count as positive and both undertow parts as negative.
        // The taper weights roller and undertow but not asymmetry.
        sc.QwsP(U(i), U(k)) = c.rhos * (f[0] * qab + fsurf * (f[1] * u.qrs - f[2] * u.qus - f[3] * u.qub));
      }
    }
  }
}

template <bool Wave>
void wu_pass(const CapCtx& c) {
  const SED_CLASS_DATA& cl = sed_class;
  const float hmin3 = 3.0f * flow_settings.MIN_DEPTH;
  constexpr float kPi = std::numbers::pi_v<float>;
#pragma omp parallel for schedule(static) if (c.parallel)
  for (int i = 1; i <= c.n; ++i) {
    // The wet flag multiplies both loads: a dry cell gets 0 and 0.
    const float w = static_cast<float>(flow.iwet(U(i)));
    const float h = flow.h(U(i)), uv = flow.uv(U(i)), taub = fric.taub(U(i)), d50 = sed_cell.d50(U(i));
    const float man = fric.coefman(U(i));
    // Grain over total Manning coefficient; a cell without a Manning
    // coefficient counts all of its stress as grain stress.
    const float r = man > 0.0f ? std::pow(d50, 1.0f / 6.0f) / 20.0f / man : 1.0f;
    // The depth is held at three times the minimum depth, so a thin film of water does not produce
    // a huge concentration.
    const float disch = std::fmax(h, hmin3) * uv + 1.0e-15f;
    WU_WAVE_STRESSES t;
    if constexpr (Wave) {
      float phi = capacity_wf(c.w.Wang, i) - std::atan2(flow.v(U(i)), flow.u(U(i)));
      // Brings a negative angle up by one full turn: -1 becomes about 5.28.
      if (phi < 0.0f) phi += 2.0f * kPi;
      t = WU_WAVE_STRESSES_FN(c.rhow, uv, capacity_wf(c.w.Worbrep, i), capacity_wf(c.w.Wper, i), phi, d50, sed_cell.d90(U(i)), r,
                              fric.cfrict(U(i)));
    }
    for (int k = 1; k <= c.nsed; ++k) {
      const float d = cl.diam(U(k));
      // Critical stress from a Shields number of 0.03, not from taucr: for a 1 mm grain, densities
      // 2650 and 1025, g = 9.81 and a correction of 1 it is about 0.48 Pa.
      const float tck = sed_cell.varsigma(U(i), U(k)) * 0.03f * (c.rhos - c.rhow) * c.g * d;
      const SED_LOADS q = Wave ? WU_WAVECUR_FN(c.g, uv, t, tck, c.s, d, cl.wsfall(U(k)))
                               : WU_CUR_FN(c.g, uv, taub, r, tck, c.s, d, cl.wsfall(U(k)));
      const float qb = c.sb * q.qb * w, qs = c.ss * q.qs * w;
      sed_cell.CtstarP(U(i), U(k)) = sed_cap(c.rhos * (qb + qs) / disch, c.cmax);
      sed_cell.rsk(U(i), U(k)) = qs / (qb + qs + 1.0e-15f);
    }
  }
}

}  // namespace

// The run-mode test here must agree with the one in cap_ctx, which fetches the wave fields only
// from mode 3 on. The same holds for the four drivers below.
void SEDCAPAC_SOULSBY() {
  const CapCtx c = cap_ctx();
  if (flow_run_mode() >= 3) soulsby_pass<true>(c);
  else soulsby_pass<false>(c);
}
void SEDCAPAC_VANRIJN() {
  const CapCtx c = cap_ctx();
  if (flow_run_mode() >= 3) vanrijn_pass<true>(c);
  else vanrijn_pass<false>(c);
}
void SEDCAPAC_WATANABE() {
  const CapCtx c = cap_ctx();
  if (flow_run_mode() >= 3) watanabe_pass<true>(c);
  else watanabe_pass<false>(c);
}
void SEDCAPAC_LUNDTOVA() {
  const CapCtx c = cap_ctx();
  if (flow_run_mode() >= 3) lundtova_pass<true>(c);
  else lundtova_pass<false>(c);
}
void SEDCAPAC_WU() {
  const CapCtx c = cap_ctx();
  if (flow_run_mode() >= 3) wu_pass<true>(c);
  else wu_pass<false>(c);
}

// A formula value outside the five cases leaves CtstarP and rsk as they were.
void SED_CAPACITY() {
  switch (sed_params.TRANSPORT_FORMULA) {
    case SED_LUNDTOVA: SEDCAPAC_LUNDTOVA(); break;
    case SED_VANRIJN: SEDCAPAC_VANRIJN(); break;
    case SED_WATANABE: SEDCAPAC_WATANABE(); break;
    case SED_SOULSBY: SEDCAPAC_SOULSBY(); break;
    case SED_WU: SEDCAPAC_WU(); break;
    default: break;
  }
}

// The order matters: all the capacity passes read the varsigma correction, so hiding is computed
// first.
void SED_HOTSTART_CAPACITIES() {
  SED_HIDING();
  SED_CAPACITY();
}

}  // namespace vrx
