// Adaptation of the total load: the coefficient alphat = U h / (L ws) of the
// exchange between the water column and the bed, from an adaptation length L
// (or h / (T ws) from a time T), by the total-load method; methods 5 and 6
// combine a bed-load and a suspended-load length, each by its own method.
// Every computed bed or suspended length is at least Lmin = 5 DRYING_DEPTH.
#include <cmath>

#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_formulas.h"

namespace vrx {

namespace {
constexpr int kParCells = 2000;
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index
inline float wet(int i) { return static_cast<float>(flow.iwet(U(i))); }
inline float lmin() { return 5.0f * flow_settings.DRYING_DEPTH; }
// Erosion length where the bed is not rising (dzb = 0 included), else the deposition length.
inline float eros_depo(int i, float eros, float depo) { return sed_cell.dzb(U(i)) > 0.0f ? depo : eros; }
}  // namespace

void ADAPTLENBED() {
  const SED_PARAMS& p = sed_params;
  const int n = grid_sizes.NCELLS;
  const float lm = lmin();
  Array1<float>& L = sed_cell.vLbed;
  switch (p.ADAPTATION_METHOD_BED) {
    case 2: {  // CONSTANT_TIME: the distance the current covers in the adaptation time
      const float T = p.ADAPTATION_TIME_BED;
#pragma omp parallel for schedule(static) if (n > kParCells)
      for (int i = 1; i <= n; ++i) L(U(i)) = sed_floor(flow.uv(U(i)) * T, lm);
      break;
    }
    case 4:
#pragma omp parallel for schedule(static) if (n > kParCells)
      for (int i = 1; i <= n; ++i)
        L(U(i)) = sed_floor(eros_depo(i, p.ADAPTATION_EROS_LENGTH_BED, p.ADAPTATION_DEPO_LENGTH_BED), lm);
      break;
    case 5: {  // DEPTH_DEPENDANT
      const float fd = p.ADAPTATION_DEPTH_FACTOR_BED;
#pragma omp parallel for schedule(static) if (n > kParCells)
      for (int i = 1; i <= n; ++i) L(U(i)) = sed_floor(flow.h(U(i)) * fd, lm);
      break;
    }
    default: break;  // CONSTANT_LENGTH and SPATIAL_LENGTH keep their initial lengths
  }
}

void ADAPTLENSUS(const Array1<float>& ws) {
  const SED_PARAMS& p = sed_params;
  const int n = grid_sizes.NCELLS;
  const float lm = lmin(), sqrtg = std::sqrt(flow_settings.GRAVITY);
  const int method = p.ADAPTATION_METHOD_SUSPENDED;
  if (method < 2 || method > 8) return;
  Array1<float>& L = sed_cell.vLsus;
#pragma omp parallel for schedule(static) if (n > kParCells)
  for (int i = 1; i <= n; ++i) {
    const float h = flow.h(U(i)), uv = flow.uv(U(i)), w = ws(U(i)), us = fric.ustar(U(i));
    float l = 0.0f;
    switch (method) {
      case 2: l = uv * p.ADAPTATION_TIME_SUSPENDED; break;
      case 3: l = uv * h / (w * p.ADAPTATION_COEFFICIENT_SUSPENDED); break;
      case 4: l = eros_depo(i, p.ADAPTATION_EROS_LENGTH_SUSPENDED, p.ADAPTATION_DEPO_LENGTH_SUSPENDED); break;
      case 5: l = uv * h / (ADAPTCOEF_ARMANINI_FN(sqrtg, h, sed_cell.d90(U(i)), w, us) * w); break;
      case 6: l = uv * h / (ADAPTCOEF_LIN_FN(w, us) * w); break;
      case 7: l = ADAPTTIME_GALLAPPATTI_FN(h, uv, w, us) * uv; break;
      default: l = sed_floor(0.05f * h / w, 0.2f) * uv; break;  // 8: XBEACH
    }
    L(U(i)) = sed_floor(l, lm);
  }
}

void ADAPTCOEF() {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  // Settling velocity of each cell: the class's with one size, else that of
  // the cell's median grain.
  Array1<float>& ws = c.wscell;
  if (ws.size() != static_cast<uz>(nd)) ws.assign(static_cast<uz>(nd), 0.0f);
  if (p.singlesize) {
    const float w = sed_class.wsfall(1);
    for (int i = 1; i <= nd; ++i) ws(U(i)) = w;
  } else {
    const float nu = flow_settings.WATER_VISCOSITY_KINEMATIC, fac = p.DSTAR_FACTOR;
    const bool soulsby = p.ADAPTATION_FALL_VELOCITY_FORMULA == 1;
    const int nsed = p.nsed;
#pragma omp parallel for schedule(static) if (n > kParCells)
    for (int i = 1; i <= n; ++i) {
      const float d = c.d50(U(i));
      if (soulsby) {
        ws(U(i)) = FALLVEL_SOULSBY(nu, d, fac * d, 0.0f);
      } else {  // Wu with the fraction-weighted Corey factor of the mixing layer
        float sp = 0.0f;
        for (int k = 1; k <= nsed; ++k) sp += c.pbk[0](U(i), U(k)) * sed_class.corey(U(k));
        ws(U(i)) = FALLVEL_WU(nu, sp, d, fac * d);
      }
    }
  }
  const int method = p.ADAPTATION_METHOD_TOTAL;
  Array1<float>& a = c.alphat;
  switch (method) {
    case 1:
    case 2:
    case 3:
    case 4:
#pragma omp parallel for schedule(static) if (n > kParCells)
      for (int i = 1; i <= n; ++i) {
        const float h = flow.h(U(i)), uv = flow.uv(U(i)), w = ws(U(i));
        float v;
        if (method == 1) v = uv * h / (w * p.ADAPTATION_LENGTH_TOTAL);
        else if (method == 2) v = h / (w * p.ADAPTATION_TIME_TOTAL);
        else if (method == 3) v = uv * h / (c.vLtot(U(i)) * w);
        else v = uv * h / (w * eros_depo(i, p.ADAPTATION_EROS_LENGTH_TOTAL, p.ADAPTATION_DEPO_LENGTH_TOTAL));
        a(U(i)) = v * wet(i);
      }
      break;
    case 5:
    case 6: {
      ADAPTLENBED();
      ADAPTLENSUS(ws);
#pragma omp parallel for schedule(static) if (n > kParCells)
      for (int i = 1; i <= n; ++i) {
        const float lb = c.vLbed(U(i)), ls = c.vLsus(U(i));
        float lt;
        if (method == 5) {
          lt = lb > ls ? lb : ls;
        } else {
          const float rs = c.rs(U(i));
          lt = (1.0f - rs) * lb + rs * ls;
        }
        c.vLtot(U(i)) = lt;
        a(U(i)) = flow.uv(U(i)) * flow.h(U(i)) / (lt * ws(U(i))) * wet(i);
      }
      break;
    }
    default: break;
  }
}

}  // namespace vrx
