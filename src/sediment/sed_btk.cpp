// Total-load correction: btk, the ratio of the depth-averaged velocity of the
// moving sediment to that of the water, from the bed-load share (its
// velocity over the current) and the suspended share (the tabulated ratio of
// a concentration profile over a logarithmic velocity profile).
#include <cmath>

#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_formulas.h"

namespace vrx {

namespace {
constexpr int kParWork = 2000;
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

// Concentration-weighted mean velocity over the depth-averaged velocity of a
// logarithmic profile over roughness x = z0/h, on 100 even points from the
// reference level 30 x to the surface; y is A (exponential) or R (Rouse).
double profile_ratio(bool rouse, double x, double y) {
  const double a = 30.0 * x;
  double su = 0.0, sc = 0.0;
  for (int k = 1; k <= 100; ++k) {
    const double s = a + (1.0 - a) * (k - 1) / 99.0;
    const double u = std::log(s / x);
    const double c = rouse ? std::pow((1.0 - s) / s * a / (1.0 - a), y) : std::exp(-y * s);
    su += u * c;
    sc += c;
  }
  const double r = su / ((std::log(1.0 / x) - 1.0) * sc);
  return r > 1.0 ? 1.0 : r;
}

// Bilinear lookup with the positions held inside the axes, so the edges saturate.
float lookup(float x, float y) {
  const BTK_TABLE& t = btk_table;
  const float px = sed_clamp((x - t.x0) / t.dx + 1.0f, 1.0f, static_cast<float>(t.nx));
  const float py = sed_clamp((y - t.y0) / t.dy + 1.0f, 1.0f, static_cast<float>(t.ny));
  const int i = std::min(static_cast<int>(px), t.nx - 1), j = std::min(static_cast<int>(py), t.ny - 1);
  const float fx = px - static_cast<float>(i), fy = py - static_cast<float>(j);
  const Array2<float>& T = t.table;
  return (T(U(i), U(j)) * (1.0f - fx) + T(U(i + 1), U(j)) * fx) * (1.0f - fy) +
         (T(U(i), U(j + 1)) * (1.0f - fx) + T(U(i + 1), U(j + 1)) * fx) * fy;
}

template <bool Rouse>
void btk_update() {
  const int n = grid_sizes.NCELLS, nsed = sed_params.nsed;
  const float g = flow_settings.GRAVITY, s = sed_params.SEDIMENT_DENSITY / flow_settings.WATER_DENSITY;
  SED_CELL_DATA& c = sed_cell;
  const SED_CLASS_DATA& cl = sed_class;
#pragma omp parallel for schedule(static) if (n * nsed > kParWork)
  for (int i = 1; i <= n; ++i) {
    if (flow.iwet(U(i)) == 0) {
      for (int k = 1; k <= nsed; ++k) {
        c.btk(U(i), U(k)) = 1.0f;
        c.bsk(U(i), U(k)) = 1.0f;
        c.ubk(U(i), U(k)) = 0.0f;
      }
      continue;
    }
    const float uv = flow.uv(U(i)), h = flow.h(U(i));
    const float x = FRIC_Z0_RATIO(fric.uelwc(U(i)), uv, fric.cfrict(U(i)));
    const float r = sed_cap(0.05f * std::pow(c.d50(U(i)), 1.0f / 6.0f) / fric.coefman(U(i)), 1.0f);
    const float taup = fric.taub(U(i)) * r * std::sqrt(r);
    const float uvs = std::fmax(uv, 1.0e-6f);
    for (int k = 1; k <= nsed; ++k) {
      const float ws = cl.wsfall(U(k));
      float bs, ub = SED_BEDLOAD_VELOCITY(g, taup, cl.taucr(U(k)), s, cl.diam(U(k)));
      if constexpr (Rouse) {
        bs = lookup(x, ws / (0.4f * fric.ustar(U(i))));
        ub = sed_floor(sed_cap(ub, uv), 1.0e-20f);
      } else {
        bs = lookup(x, h * ws / std::fmax(c.epsvk(U(i), U(k)), 1.0e-6f));
      }
      c.bsk(U(i), U(k)) = bs;
      c.ubk(U(i), U(k)) = ub;
      const float bb = sed_floor(sed_cap(ub / uvs, 1.0f), 0.2f);
      const float rs = c.rsk(U(i), U(k));
      c.btk(U(i), U(k)) = sed_cap(sed_floor(1.0f / (rs / bs + (1.0f - rs) / bb), 0.1f), 1.0f);
    }
  }
}
}  // namespace

void BTK_TABLES_INIT(int mode) {
  BTK_TABLE& t = btk_table;
  t = BTK_TABLE{};
  const bool rouse = mode != 1;
  t.mode = rouse ? 2 : 1;
  t.y0 = rouse ? 0.001f : 0.01f;
  t.dy = rouse ? 0.05f : 1.01f;
  t.table.assign(U(t.nx), U(t.ny), 0.0f);
  for (int j = 1; j <= t.ny; ++j)
    for (int i = 1; i <= t.nx; ++i) {
      const double x = 0.0001 * i, y = static_cast<double>(t.y0) + (j - 1) * static_cast<double>(t.dy);
      t.table(U(i), U(j)) = static_cast<float>(std::round(profile_ratio(rouse, x, y) * 1000.0) / 1000.0);
    }
}
void BTK_TABLES_FREE() { btk_table = BTK_TABLE{}; }
bool btk_table_ready() { return !btk_table.table.empty(); }
float btk_table_entry(int i, int j) { return btk_table.table(U(i), U(j)); }
float BTK_TABLE_EXP(float x, float A) { return lookup(x, A); }
float BTK_TABLE_ROUSE(float x, float R) { return lookup(x, R); }

void BTKLOGEXP() { btk_update<false>(); }
void BTKLOGROUSE() { btk_update<true>(); }

}  // namespace vrx
