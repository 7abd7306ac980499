// Flux boundaries at run time: the specified flow spread over the boundary
// cells by conveyance, the boundary face fluxes, the end-of-step flow check,
// and the ghost values of flux and cross-shore cells around the pressure
// correction.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "boundary/bound_terms.h"
#include "boundary/bound_terms_internal.h"
#include "base/diag.h"
#include "base/text_format.h"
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
  for (auto& r : bnd.bcflux) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    const float th = r.angle * std::numbers::pi_v<float> / 180.0f;
    const float s = std::sin(th), c = std::cos(th);
    // An inflow is spread by the conveyance its cells had at the step's
    // start, held through the iterations: a cell that the iterations deepen
    // would otherwise take a larger share and deepen further, and where the
    // section's cells are not joined by water (triangles that meet the
    // boundary only at a corner, a river onto dry land) one cell takes the
    // whole river. An outflow follows its cells' depths as they drain.
    const bool inflow = r.qbnd > 0.0f;
    const bool take = inflow && r.share.size() != cells.size();
    if (take) r.share.assign(cells.size(), 0.0f);
    float S = 0.0f;
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const int i = cells[j], k = faces[j], gh = ghost_of(i, k);
      const float wetface = wet(i) * wet(gh);
      float W = std::pow(f.hk(k, i), r.conv) * wetface / std::max(fric.coefman(i), 1.0e-5f);
      if (inflow) {
        // The velocity that carries the cell's held share at its depth now.
        if (take) r.share(j + 1) = g.ds(k, i) * f.hk(k, i) * W;
        const float a = g.ds(k, i) * f.hk(k, i);
        W = a > 0.0f ? wetface * r.share(j + 1) / a : 0.0f;
      }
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
    // An outflow whose cells hold no water draws none: the end of the step
    // says that it ran dry (BOUND_FLUX_REPORT).
    if (!(r.qbnd < 0.0f)) FLOW_FLUX_BOUNDARY_CHECK(r.idnum, r.qbnd, Qd);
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

namespace {
// The steps of a run in which a pump's running dry is written out; later
// ones are counted at the end of the run.
constexpr long kDryStepsWritten = 3;
}  // namespace

void BOUND_FLUX_REPORT() {
  for (auto& r : bnd.bcflux) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    float q = 0.0f;
    for (std::size_t j = 0; j < cells.size(); ++j) q -= flow.flux(faces[j], cells[j]);
    // An outflow that drew less than asked: its cells ran dry (dry at the
    // step's start, or drained to their beds within it and the outflow cut
    // to the water they held, FLOW_DRAINED_CELLS).
    if (r.qbnd < 0.0f && q > r.qbnd + 0.001f * std::fabs(r.qbnd)) {
      ++r.dry_steps;
      const std::string drew = "  Its cells hold no more water: it drew " + free_real(std::max(0.0f, -q)) +
                               " of the " + free_real(-r.qbnd) + " m^3/s asked";
      if (r.dry_steps < kDryStepsWritten)
        DIAG_WARNING("Flux boundary " + free_int(r.idnum) + " ran dry in step " + free_int(flow_clock.FLOW_STEP),
                     drew);
      else if (r.dry_steps == kDryStepsWritten)
        DIAG_WARNING("Flux boundary " + free_int(r.idnum) + " ran dry in step " + free_int(flow_clock.FLOW_STEP),
                     drew, "  Further steps in which it runs dry are counted at the end of the run");
      continue;
    }
    FLOW_FLUX_BOUNDARY_CHECK(r.idnum, r.qbnd, q);
    // Inflow the boundary could not place (beyond the rounding the check
    // allows) goes into the water balance.
    if (r.qbnd > 0.0f && q < 0.999f * r.qbnd)
      water_balance_totals.undelivered_step +=
          static_cast<double>(r.qbnd - std::max(q, 0.0f)) * flow_clock.HYDRO_TIMESTEP;
  }
}

std::vector<std::string> BOUND_DRY_LINES() {
  std::vector<std::string> lines;
  for (const auto& r : bnd.bcflux)
    if (r.dry_steps > 0)
      lines.push_back("  - Steps flux boundary " + free_int(r.idnum) + " ran dry: " + free_int(r.dry_steps) + " of " +
                      free_int(flow_conv.steps_done));
  return lines;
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
