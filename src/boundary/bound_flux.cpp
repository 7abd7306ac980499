// Flux boundaries at run time: the specified flow spread over the boundary
// cells by conveyance, the boundary face fluxes, the end-of-step flow check,
// and the ghost values of flux and cross-shore cells around the pressure
// correction.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "boundary/bound_terms.h"
#include "boundary/bound_terms_internal.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid_data.h"

namespace vrx {

using namespace bterms;

namespace {
inline void call(void (*hook)()) {
  if (hook) hook();
}
inline float wet(int i) { return flow.iwet(i) != 0 ? 1.0f : 0.0f; }
}  // namespace

void BOUND_FLUX_DISTRIB() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  for (const auto& r : bnd.bcflux) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    const float th = r.angle * std::numbers::pi_v<float> / 180.0f;
    const float s = std::sin(th), c = std::cos(th);
    float S = 0.0f;
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const int i = cells[j], k = faces[j], gh = ghost_of(i, k);
      const float W = std::pow(f.hk(k, i), r.conv) * wet(i) * wet(gh) /
                      std::max(fric.coefman(i), 1.0e-5f);
      f.u(gh) = W * c;
      f.v(gh) = W * s;
      S += g.ds(k, i) * f.hk(k, i) * (g.fnx(k, i) * f.u(gh) + g.fny(k, i) * f.v(gh));
    }
    const float alpha = r.qbnd / std::max(std::fabs(S), 1.0e-6f);
    float Qd = 0.0f;
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const int i = cells[j], k = faces[j], gh = ghost_of(i, k);
      f.u(gh) = alpha * f.u(gh);
      f.v(gh) = alpha * f.v(gh);
      const float F = g.ds(k, i) * f.hk(k, i) * wet(i) * wet(gh) *
                      (g.fnx(k, i) * f.u(gh) + g.fny(k, i) * f.v(gh));
      f.flux(k, i) = F;
      f.flux(g.FACE_BACK(k, i), gh) = -F;
      Qd -= F;
    }
    FLOW_FLUX_BOUNDARY_CHECK(r.idnum, r.qbnd, Qd);
  }
}

// A flux boundary that brings water in feeds its cells whether or not they
// hold water yet: they and their ghosts are opened to the flow, and the
// inflow fills them (a river running onto a dry bed).
void BOUND_WET_INFLOW(Array1<int>& iwet) {
  for (const auto& r : bnd.bcflux) {
    if (!(r.qbnd > 0.0f)) continue;
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    for (std::size_t j = 0; j < cells.size(); ++j) {
      iwet(cells[j]) = 1;
      iwet(ghost_of(cells[j], faces[j])) = 1;
    }
  }
}

void BOUND_FACE_FLUX_SET(std::span<const int> cells, std::span<const int> faces) {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const std::size_t n = std::min(cells.size(), faces.size());
  for (std::size_t j = 0; j < n; ++j) {
    const int i = cells[j], k = faces[j], gh = ghost_of(i, k);
    const float F = wet(i) * g.ds(k, i) * f.hk(k, i) * (g.fnx(k, i) * f.u(gh) + g.fny(k, i) * f.v(gh));
    f.flux(k, i) = F;
    f.flux(g.FACE_BACK(k, i), gh) = -F;
  }
}

void BOUND_FLUX_FACES() {
  for (const auto& r : bnd.bcflux) BOUND_FACE_FLUX_SET(bound_cells(r), bound_faces(r));
  for (const auto& r : bnd.bcxshore) BOUND_FACE_FLUX_SET(bound_cells(r), bound_faces(r));
  call(bound_terms_hooks.STRUCT_FLUX);
}

void BOUND_FLUX_REPORT() {
  for (const auto& r : bnd.bcflux) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    float q = 0.0f;
    for (std::size_t j = 0; j < cells.size(); ++j) q -= flow.flux(faces[j], cells[j]);
    FLOW_FLUX_BOUNDARY_CHECK(r.idnum, r.qbnd, q);
    // Inflow the boundary could not place (beyond the rounding the check
    // allows) goes into the water balance.
    if (r.qbnd > 0.0f && q < 0.999f * r.qbnd)
      water_balance_totals.undelivered_step +=
          static_cast<double>(r.qbnd - std::max(q, 0.0f)) * flow_clock.HYDRO_TIMESTEP;
  }
}

double BOUND_OUTFLOW() {
  double s = 0.0;
  const int ns = std::min(bnd.ncellstrings, static_cast<int>(bnd.cellstrings.size()));
  for (int m = 0; m < ns; ++m) {
    const CELLSTRING_TYPE& cs = bnd.cellstrings[static_cast<std::size_t>(m)];
    const int n = std::min({cs.ncells, static_cast<int>(cs.cells.size()), static_cast<int>(cs.faces.size())});
    for (int j = 1; j <= n; ++j) s += flow.flux(cs.faces(j), cs.cells(j));
  }
  return s;
}

void BOUND_PVFC_GHOSTS() {
  FLOW_STATE& f = flow;
  auto copy = [&f](const BND_HEAD& r) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    for (std::size_t j = 0; j < cells.size(); ++j) f.pp(ghost_of(cells[j], faces[j])) = f.pp(cells[j]);
  };
  for (const auto& r : bnd.bcflux) copy(r);
  for (const auto& r : bnd.bcxshore) copy(r);
  BOUND_PVFC_LEVEL_FACES();
}

void BOUND_PVFC_LEVELS() {
  FLOW_STATE& f = flow;
  const float mind = flow_settings.MIN_DEPTH, gi = flow_settings.gravinv;
  auto level = [&](const BND_HEAD& r, bool outflow_keeps) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const int c = cells[j], k = faces[j], G = ghost_of(c, k);
      if (outflow_keeps && f.flux(k, c) > 0.0f) continue;
      f.p(G) = f.p(c);
      f.h(G) = std::max(mind, f.p(G) * gi - grid.zb(G));
    }
  };
  for (const auto& r : bnd.bcflux) level(r, false);
  for (const auto& r : bnd.bcxshore) level(r, true);
}

}  // namespace vrx
