// Size classes at set-up: diameters and bounds from the class records, and
// the grain properties of every class.
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "sediment/sed_data.h"
#include "sediment/sed_formulas.h"
#include "sediment/sed_init.h"

namespace vrx {

namespace {
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index
// A positive, finite number (NaN and infinity are not).
inline bool positive(float v) { return v > 0.0f && std::isfinite(v); }
}  // namespace

// All diameters are set before the first bound, since the bound between two classes needs both of
// them. Two DIAMETER classes of 0.1 and 0.4 mm meet at sqrt(0.1 * 0.4) = 0.2 mm; the end bounds
// follow as 0.1 * 0.1 / 0.2 = 0.05 mm and 0.4 * 0.4 / 0.2 = 0.8 mm.
void SED_CLASS_DIAMS_FROM_RECORDS() {
  const int n = sed_params.nsed;
  SED_CLASS_DATA& c = sed_class;
  c.diam.assign(U(n), 0.0f);
  c.bounds.assign(U(n + 1), 0.0f);
  auto rec = [](int k) -> const SED_SIZECLASS_TYPE& { return sed_sizeclasses.at(U(k - 1)); };
  for (int k = 1; k <= n; ++k) {
    const SED_SIZECLASS_TYPE& r = rec(k);
    if (r.diameter_method == 1) c.diam(U(k)) = r.diameter;
    else if (r.diameter_method == 2) c.diam(U(k)) = std::sqrt(r.diameter_lower * r.diameter_upper);
    else DIAG_ERROR("Missing grain size for ", free_line("  Size class: " + free_int(k)));
    if (!positive(c.diam(U(k)))) DIAG_ERROR("Missing grain size for ", free_line("  Size class: " + free_int(k)));
  }
  // Bounds in this order, a later one overwriting an earlier one.
  for (int k = 2; k <= n; ++k) {
    const SED_SIZECLASS_TYPE& r = rec(k);
    // A DIAMETER class sets only its lower bound and leaves the upper one to the next class; a
    // class with limits writes both.
    if (r.diameter_method == 1) {
      c.bounds(U(k)) = std::sqrt(c.diam(U(k)) * c.diam(U(k - 1)));
    } else {
      c.bounds(U(k)) = r.diameter_lower;
      c.bounds(U(k + 1)) = r.diameter_upper;
    }
  }
  // Class 1 must follow the loop: its reflection reads bounds(2), which class 2 has set by then.
  const SED_SIZECLASS_TYPE& r1 = rec(1);
  if (r1.diameter_method == 1) {
    // A lone class has no neighbour to reflect from, so it spans d / sqrt(2) to d * sqrt(2).
    c.bounds(1) = n > 1 ? c.diam(1) * c.diam(1) / c.bounds(2) : c.diam(1) / std::sqrt(2.0f);
  } else {
    c.bounds(1) = r1.diameter_lower;
    c.bounds(2) = r1.diameter_upper;
  }
  const SED_SIZECLASS_TYPE& rn = rec(n);
  if (rn.diameter_method == 1) {
    c.bounds(U(n + 1)) = n > 1 ? c.diam(U(n)) * c.diam(U(n)) / c.bounds(U(n)) : c.diam(1) * std::sqrt(2.0f);
  } else {
    c.bounds(U(n)) = rn.diameter_lower;
    c.bounds(U(n + 1)) = rn.diameter_upper;
  }
  for (int k = 1; k <= n; ++k)
    if (!(c.bounds(U(k + 1)) > c.bounds(U(k))))
      DIAG_ERROR("Size class bounds are not increasing", free_line("  Size class: " + free_int(k)),
                 free_line("  Bounds (mm): " + free_real(c.bounds(U(k))) + " " + free_real(c.bounds(U(k + 1)))));
}

// Needs diam already in metres, so it runs after the single-size or layered set-up has converted
// it. Within a class, D* comes first because the fall velocity and Shields formulas take it as
// input.
void SED_CLASS_PROPERTIES() {
  const SED_PARAMS& p = sed_params;
  const int n = p.nsed;
  SED_CLASS_DATA& c = sed_class;
  const float nu = flow_settings.WATER_VISCOSITY_KINEMATIC;
  // Submerged weight per unit volume, the link tau = theta * G * d between the two critical
  // values. With a density difference of 1650 and gravity 9.81, G is about 16190; theta 0.05 and d
  // 0.0002 m then give tau of about 0.16.
  const float G = (p.SEDIMENT_DENSITY - flow_settings.WATER_DENSITY) * flow_settings.GRAVITY;
  for (Array1<float>* a : {&c.wsfall, &c.dstar, &c.thetacr, &c.taucr}) a->assign(U(n), 0.0f);
  c.corey.assign(U(n), p.SEDIMENT_COREY_SHAPE_FACTOR);
  for (int k = 1; k <= n; ++k) {
    const SED_SIZECLASS_TYPE r = U(k) <= sed_sizeclasses.size() ? sed_sizeclasses[U(k - 1)] : SED_SIZECLASS_TYPE{};
    const float d = c.diam(U(k));
    if (!positive(d)) DIAG_ERROR("Missing grain size for ", free_line("  Size class: " + free_int(k)));
    // A class without its own shape factor takes the module's.
    c.corey(U(k)) = r.corey_given ? r.corey_factor : p.SEDIMENT_COREY_SHAPE_FACTOR;
    // DSTAR_FACTOR is D* for a diameter of 1 m, and D* is linear in d.
    c.dstar(U(k)) = p.DSTAR_FACTOR * d;
    float& ws = c.wsfall(U(k));
    if (r.fallvel_method == 1) ws = r.fallvel;
    else if (r.fallvel_method == 3) ws = FALLVEL_WU(nu, c.corey(U(k)), d, c.dstar(U(k)));
    else ws = FALLVEL_SOULSBY(nu, d, c.dstar(U(k)), 0.0f);
    // Every transport formula divides by the fall velocity.
    if (!positive(ws)) DIAG_ERROR("Problem specifying sediment fall velocity", free_line("  Size class: " + free_int(k)));
    float& th = c.thetacr(U(k));
    float& tau = c.taucr(U(k));
    // Whichever critical value is given or computed, the other is derived from it, so thetacr and
    // taucr stay consistent.
    switch (r.critical_method) {
      case 1: th = r.critical_shields; tau = G * d * th; break;
      case 2: tau = r.critical_stress; th = tau / (G * d); break;
      case 4: th = SHIELDSCR_WU(c.dstar(U(k))); tau = G * th * d; break;
      default: th = SHIELDSCR_SOULSBY(c.dstar(U(k))); tau = G * th * d; break;
    }
    if (!positive(th) || !positive(tau))
      DIAG_ERROR("Problem specifying incipient motion", free_line("  Size class: " + free_int(k)));
  }
}

}  // namespace vrx
