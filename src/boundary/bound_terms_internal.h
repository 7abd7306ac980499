// Helpers shared by the boundary-term routines: the forcing of a cell with
// the wave fields fetched once per pass, the ghost cell of a boundary face,
// the face-normal velocity of a face flux and the depth-scaled extrapolation.
#pragma once
#include <algorithm>
#include <span>

#include "boundary/bound_terms.h"
#include "discretisation/face_operators.h"
#include "flow/flow.h"
#include "grid/grid_data.h"

namespace vrx::bterms {

// The momentum forcing per unit water density of a cell. The wave fields are
// fetched when the object is made, so one pass over many cells asks the
// coupling once.
class Forcing {
 public:
  Forcing();
  float x(int i) const { return component(i, false); }
  float y(int i) const { return component(i, true); }
  bool waves() const { return waves_; }
  const FLOW_WAVE_FIELDS& fields() const { return w_; }

 private:
  float component(int i, bool ydir) const;
  bool waves_ = false;
  FLOW_WAVE_FIELDS w_;
};

// Water-level steps between cells b and a balancing the forcing along x or
// y; 0 over a (nearly) dry pair.
float step_x(const Forcing& F, int a, int b);
float step_y(const Forcing& F, int a, int b);

inline int ghost_of(int c, int k) { return grid.cell2cell(k, c); }

// Normal velocity of the flux through face k of cell c (0 across a dry face).
inline float face_normal_velocity(int c, int k) {
  const float den = flow.hk(k, c) * grid.ds(k, c);
  if (flow.iwet(c) == 0 || !(den > 0.0f)) return 0.0f;
  return flow.flux(k, c) / den;
}

// Ghost value of a cell field carrying the cell's unit discharge across the
// face: w phi(c) h(c) / h(g), with the ghost depth floored at MIN_DEPTH.
inline float extrapolated(float phi_c, int c, int gh) {
  const float w = flow.iwet(c) != 0 ? 1.0f : 0.0f;
  return w * phi_c * flow.h(c) / std::max(flow.h(gh), flow_settings.MIN_DEPTH);
}

// A level-type row's boundary faces take the correction their row's
// coefficients (ppcoef) put on the pressure equation, so that each face's
// flux moves with its cell's level; each coefficient is spent as it is used.
// With wet_only a dry cell's face keeps its flux (the coefficient is still
// spent).
void correct_row_faces(BND_HEAD& r, bool wet_only);

// The first n entries of a record's per-cell array (n = its ncells, no more
// than the array holds).
inline std::span<const float> first(const Array1<float>& a, std::size_t n) {
  return {a.data(), std::min(n, a.size())};
}
inline std::span<float> first(Array1<float>& a, std::size_t n) {
  return {a.data(), std::min(n, a.size())};
}

// Whether active cell i holds water above the film (kFilmFraction of the
// minimum depth); false for a ghost or no cell.
inline bool holds_water(int i) {
  return i >= 1 && i <= grid_sizes.NCELLS &&
         flow.p(i) * flow_settings.gravinv - grid.zb(i) > kFilmFraction * flow_settings.MIN_DEPTH;
}

// Calls each(c, J) for every active neighbour J flagged wet in iwet of each
// cell c of a drawing flux boundary (a pump) that iwet flags dry though it
// holds water: the water beside it runs into it within the step.
template <class F>
void each_wet_beside_dry_pump_cell(const Array1<int>& iwet, F&& each) {
  for (const auto& r : bnd.bcflux) {
    if (!(r.qbnd < 0.0f)) continue;
    for (const int c : bound_cells(r)) {
      if (iwet(c) != 0 || !holds_water(c)) continue;
      for (int k = 1; k <= grid.ncface(c); ++k) {
        const int J = grid.cell2cell(k, c);
        if (J >= 1 && J <= grid_sizes.NCELLS && iwet(J) == 1) each(c, J);
      }
    }
  }
}

}  // namespace vrx::bterms
