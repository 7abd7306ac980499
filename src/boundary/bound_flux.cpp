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

namespace {
// A pump draws from a cell its share of the flow asked while the cell holds
// at least the drying depth of water, and below that in proportion to the
// water above the bed, nothing at the bed: the share of the share it takes.
float pump_take(float depth) {
  const float full = flow_settings.DRYING_DEPTH;
  return full > 0.0f ? std::clamp(depth / full, 0.0f, 1.0f) : 1.0f;
}
}  // namespace

void BOUND_FLUX_DISTRIB() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const float gi = flow_settings.gravinv;
  for (auto& r : bnd.bcflux) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    const float th = r.angle * std::numbers::pi_v<float> / 180.0f;
    const float s = std::sin(th), c = std::cos(th);
    // The flow is spread by the conveyance the cells had at the step's
    // start, held through the iterations. A cell that the iterations deepen
    // would otherwise take a larger share of an inflow and deepen further,
    // and where the section's cells are not joined by water (triangles that
    // meet the boundary only at a corner, a river onto dry land) one cell
    // takes the whole river. An outflow's shares, taken again from the
    // iteration's depths, swung between the cells of a few centimetres by
    // a pump from one iteration to the next, each swing larger (on an
    // irregular mesh at 2 s steps, a cell's share of 20 m^3/s between 3.8
    // and 5.3 m^3/s in 15 iterations): the depths a share follows are those
    // the step starts from, and within the step a cell's draw falls with
    // its water (pump_take, BOUND_PUMP_PP).
    //
    // A pump's face is open while its cell is wet: the ghost beyond it holds
    // no water of the grid's, and the water drawn is what the cell holds and
    // what flows into it within the step. Its shares are the conveyance of
    // its cells whatever their flags at the step's start: a cell that starts
    // the step thinner than the drying depth, opened by its neighbours'
    // water, takes its share of the draw as that water runs in (with the
    // ghost's flag, taken at the step's start from the level the last step
    // left, a share of nothing: the pump drew nothing in every such step).
    const bool outflow = r.qbnd < 0.0f;
    const bool take = r.share.size() != cells.size();
    if (take) r.share.assign(cells.size(), 0.0f);
    float S = 0.0f;
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const int i = cells[j], k = faces[j], gh = ghost_of(i, k);
      const float wetface = outflow ? wet(i) : wet(i) * wet(gh);
      const float a = g.ds(k, i) * f.hk(k, i);
      if (take)
        r.share(j + 1) =
            a * (std::pow(f.hk(k, i), r.conv) * (outflow ? 1.0f : wetface) / std::max(fric.coefman(i), 1.0e-5f));
      // The velocity that carries the cell's held share at its depth now.
      const float W = a > 0.0f ? wetface * r.share(j + 1) / a : 0.0f;
      f.u(gh) = W * c;
      f.v(gh) = W * s;
      S += g.ds(k, i) * f.hk(k, i) * (g.fnx(k, i) * f.u(gh) + g.fny(k, i) * f.v(gh));
    }
    const float alpha = r.qbnd / std::max(std::fabs(S), 1.0e-6f);
    if (outflow && r.draw_asked.size() != cells.size()) {
      r.draw_asked.assign(cells.size(), 0.0f);
      r.draw_model.assign(cells.size(), 0.0f);
      r.draw_slope.assign(cells.size(), 0.0f);
    }
    float Qd = 0.0f;
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const int i = cells[j], k = faces[j], gh = ghost_of(i, k);
      f.u(gh) = alpha * f.u(gh);
      f.v(gh) = alpha * f.v(gh);
      const float wetface = outflow ? wet(i) : wet(i) * wet(gh);
      float F = g.ds(k, i) * f.hk(k, i) * wetface * (g.fnx(k, i) * f.u(gh) + g.fny(k, i) * f.v(gh));
      if (outflow) {
        // The share asked, and what the cell's water gives of it.
        r.draw_asked(j + 1) = std::max(F, 0.0f);
        const float take = F > 0.0f ? pump_take(f.p(i) * gi - g.zb(i)) : 1.0f;
        f.u(gh) *= take;
        f.v(gh) *= take;
        F *= take;
      }
      f.flux(k, i) = F;
      f.flux(g.FACE_BACK(k, i), gh) = -F;
      Qd -= F;
    }
    // An outflow draws what reaches its cells: the end of the step says when
    // that fell short of what it asked (BOUND_FLUX_REPORT).
    if (!outflow) FLOW_FLUX_BOUNDARY_CHECK(r.idnum, r.qbnd, Qd);
  }
}

// A flux boundary that brings water in feeds its cells whether or not they
// hold water yet: they and their ghosts are opened to the flow, and the
// inflow fills them (a river running onto a dry bed).
//
// A pump's cell that holds water beside a wet cell is opened whatever its
// depth: the water running into it within the step is there to be drawn
// (BOUND_PUMP_PP lets no draw take it below its bed). Drawn below the
// drying depth, with a neighbour whose level stood less than the drying
// depth above its bed, it was left dry, its face shut, and the pump drew
// nothing until water piled up beside it: step after step in turn, a
// larger pump, holding its cells thinner, more often than a smaller one.
void BOUND_WET_INFLOW(Array1<int>& iwet) {
  each_wet_beside_dry_pump_cell(iwet, [&](int c, int J) {
    if (holds_water(J)) iwet(c) = 1;
  });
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
  for (const auto& r : bnd.bcxshore)
    if (!r.faces_corrected) BOUND_FACE_FLUX_SET(bound_cells(r), bound_faces(r));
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
    // An outflow that drew less than asked: less water reached its cells
    // (their draw falls with their water below the drying depth,
    // BOUND_PUMP_PP; dry at the step's start; or drained to their beds by
    // their other faces and the outflow cut to the water they held,
    // FLOW_DRAINED_CELLS).
    if (r.qbnd < 0.0f && q > r.qbnd + 0.001f * std::fabs(r.qbnd)) {
      ++r.dry_steps;
      const std::string drew = "  Less water reaches its cells than it asks: it drew " +
                               free_real(std::max(0.0f, -q)) + " of the " + free_real(-r.qbnd) + " m^3/s asked";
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

// A pump's draw enters the pressure correction as a function of its cell's
// level, so that the water a step draws is what flows into the cell and
// what it held, and the step's balance closes. A draw held fixed through
// the correction took from a cell of a few centimetres the whole flow asked
// over a long step, metres below its bed; a cap applied after the
// correction left the step's levels and fluxes apart.
//
// The draw (pump_take) is the whole share above the drying depth and a
// line through nothing at the bed below it. The cell's row takes one of
// the two lines, its slope on the diagonal and its value at the level now
// in place of the face flux in the source: the whole share where the row
// alone, drawing it, keeps the drying depth (its own correction with its
// neighbours' held), else the line through the bed. That line lies above
// the draw at every level, so the level it gives is no higher than the one
// where draw and inflow meet, and no lower than the bed while water flows
// in. The whole share, taken from a cell of a few centimetres whose faces
// bring little water, put it metres below its bed, and the next iteration,
// drawing nothing there, metres above it again.
void BOUND_PUMP_PP() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const float full = flow_settings.DRYING_DEPTH, grav = flow_settings.GRAVITY, gi = flow_settings.gravinv;
  for (auto& r : bnd.bcflux) {
    if (!(r.qbnd < 0.0f)) continue;
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    const std::size_t n = std::min({cells.size(), r.draw_asked.size(), r.draw_model.size(), r.draw_slope.size()});
    for (std::size_t j = 0; j < n; ++j) {
      const int c = cells[j], k = faces[j];
      const float asked = r.draw_asked(j + 1), now = f.flux(k, c);
      float model = now, slope = 0.0f;
      if (f.iwet(c) != 0 && asked > 0.0f && full > 0.0f) {
        float ap = -f.sp(c);
        for (int m = 1; m <= g.ncface(c); ++m) ap += f.acoef(m, c);
        const float depth = f.p(c) * gi - g.zb(c);
        const bool whole = ap > 0.0f && depth + gi * (f.su(c) + now - asked) / ap >= full;
        if (whole) {
          model = asked;
        } else {
          model = asked * depth / full;
          slope = asked / (full * grav);
        }
        f.su(c) -= model - now;
        f.sp(c) -= slope;
      }
      r.draw_model(j + 1) = model;
      r.draw_slope(j + 1) = slope;
    }
  }
}

// Water running into a cell a pump draws down falls into it as over a
// brink: the face it crosses holds the critical depth of the water coming
// in, two thirds of its energy over the face's bed, however far the cell
// beyond is drawn down. The face depth between a cell and its neighbour
// (FACE_DEPTH) follows the mean of their levels, and with it the pump's
// drawn-down cell: the inflow then fell the further a pump drew its cells
// down, and a larger pump, holding them thinner, drew less than a smaller
// one (on a telescoping grid at 60 s steps, a cell 0.013 m deep beside one
// of 0.244 m: a face of 0.129 m where the water coming in passes 0.163 m).
// Faces into cells that hold a third or more of their neighbour's water
// are left as they are.
void BOUND_SUMP_FACES() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  const float gi = flow_settings.gravinv, half_gi = 0.5f * flow_settings.gravinv;
  for (const auto& r : bnd.bcflux) {
    if (!(r.qbnd < 0.0f)) continue;
    for (const int c : bound_cells(r)) {
      if (f.iwet(c) == 0) continue;
      const float ec = f.p(c) * gi;
      for (int k = 1; k <= g.ncface(c); ++k) {
        const int J = g.cell2cell(k, c);
        if (J < 1 || J > nc || f.iwet(J) == 0) continue;
        const float ej = f.p(J) * gi;
        if (!(ej > ec)) continue;
        const float held = ej - g.zbk(k, c);
        const float energy = held + half_gi * (f.u(J) * f.u(J) + f.v(J) * f.v(J));
        const float brink = std::min(held, energy * (2.0f / 3.0f));
        if (!(f.hk(k, c) < brink)) continue;
        f.hk(k, c) = brink;
        f.hk(g.FACE_BACK(k, c), J) = brink;
      }
    }
  }
}

void BOUND_PVFC_GHOSTS() {
  FLOW_STATE& f = flow;
  // A pump's face flux follows the cell's correction along the line its
  // row took (BOUND_PUMP_PP), as the faces between cells follow theirs: the
  // corrected fluxes close the cell's water.
  for (auto& r : bnd.bcflux) {
    if (!(r.qbnd < 0.0f)) continue;
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    const std::size_t n = std::min({cells.size(), r.draw_slope.size(), r.draw_model.size()});
    for (std::size_t j = 0; j < n; ++j) {
      const int c = cells[j], k = faces[j];
      if (f.iwet(c) == 0) continue;
      const float q = r.draw_model(j + 1) + r.draw_slope(j + 1) * f.pp(c);
      f.flux(k, c) = q;
      f.flux(grid.FACE_BACK(k, c), ghost_of(c, k)) = -q;
    }
  }
  auto copy = [&f](const BND_HEAD& r) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    for (std::size_t j = 0; j < cells.size(); ++j) f.pp(ghost_of(cells[j], faces[j])) = f.pp(cells[j]);
  };
  for (const auto& r : bnd.bcflux) copy(r);
  // A cross-shore face where the flow leaves takes the correction of the
  // profile level its row held (xshore_pp_terms), before its ghost takes
  // the cell's: its flux and its cell's level move together.
  for (auto& r : bnd.bcxshore) {
    bterms::correct_row_faces(r, true);
    r.faces_corrected = true;
    copy(r);
  }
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
