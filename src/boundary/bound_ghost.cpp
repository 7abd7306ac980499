// Ghost cells of the open boundaries: a zero-gradient copy of a cell field
// over every registered cell string, and the per-list
// copies of level, depth and unit discharge.
#include <algorithm>

#include "boundary/bound_terms.h"
#include "boundary/bound_terms_internal.h"
#include "flow/flow.h"
#include "grid/grid_data.h"

namespace vrx {

using namespace bterms;

namespace {
// Calls fn(cell, ghost) for every cell of every registered cell string, in
// registration and string order.
template <class Fn>
void each_string_cell(Fn fn) {
  const int ns = std::min(bnd.ncellstrings, static_cast<int>(bnd.cellstrings.size()));
  for (int m = 0; m < ns; ++m) {
    const CELLSTRING_TYPE& cs = bnd.cellstrings[static_cast<std::size_t>(m)];
    const int n = std::min({cs.ncells, static_cast<int>(cs.cells.size()), static_cast<int>(cs.faces.size())});
    for (int j = 1; j <= n; ++j) fn(cs.cells(j), ghost_of(cs.cells(j), cs.faces(j)));
  }
}
}  // namespace

void BOUND_GHOST_COPY(Array1<float>& field) {
  each_string_cell([&field](int c, int g) { field(g) = field(c); });
}

void BOUND_GHOST_LEVEL_COPY(std::span<const int> cells, std::span<const int> faces) {
  FLOW_STATE& f = flow;
  const float mind = flow_settings.MIN_DEPTH, gi = flow_settings.gravinv;
  const std::size_t n = std::min(cells.size(), faces.size());
  for (std::size_t j = 0; j < n; ++j) {
    const int c = cells[j], gh = ghost_of(c, faces[j]);
    f.p(gh) = f.p(c);
    f.h(gh) = std::max(mind, f.p(c) * gi - grid.zb(gh));
  }
}

void BOUND_GHOST_DISCHARGE_COPY(std::span<const int> cells, std::span<const int> faces) {
  FLOW_STATE& f = flow;
  const std::size_t n = std::min(cells.size(), faces.size());
  for (std::size_t j = 0; j < n; ++j) {
    const int c = cells[j], gh = ghost_of(c, faces[j]);
    f.u(gh) = extrapolated(f.u(c), c, gh);
    f.v(gh) = extrapolated(f.v(c), c, gh);
  }
}

}  // namespace vrx
