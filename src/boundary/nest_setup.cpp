// Nested boundaries at set-up: each boundary's cells and their centres, its
// zeroed window buffers and the table that carries parent values to its
// cells.
#include <algorithm>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "boundary/boundary.h"
#include "boundary/nest.h"
#include "boundary/nest_tables.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

// Prepares each nested boundary record: cell list, cell centres, zeroed buffers, then the
// interpolation table from its parent. The table step reads the centres and cell count that the
// buffer step leaves behind, so it must come second. Both record kinds go through the same
// templates, and the velocity kind adds its own time levels and component buffers.
constexpr float kMaxDistance = 1.0e6f;

template <class R>
void cells_and_buffers(R& r) {
  // A cell list that is already filled is kept; the cell string is read only when the list is
  // empty.
  if (r.cells.empty()) BOUND_CELLSTRING_GET(r.bidfile, r.bidpath, r.idtype, r.idnum, r.ncells, r.cells, r.faces);
  const auto n = static_cast<std::size_t>(std::max(r.ncells, 0));
  r.xbnd.assign(n, 0.0);
  r.ybnd.assign(n, 0.0);
  for (std::size_t k = 1; k <= n; ++k) {
    r.xbnd(k) = grid.xglob(r.cells(k));
    r.ybnd(k) = grid.yglob(r.cells(k));
  }
  // One more time level than nti is held: nti 2 gives three levels, while 5 is cut to 3 and gives
  // four.
  r.nti = std::clamp(r.nti, 1, 3);
  const auto levels = static_cast<std::size_t>(r.nti + 1);
  r.times.assign(levels, 0.0f);
  r.wsevals.assign(n, levels, 0.0f);
  r.wsebnd.assign(n, 0.0f);
  r.wsebnd0.assign(n, 0.0f);
  r.wse_started = false;
  r.unfilled_warned = false;
}

template <class R>
const BC_PARENT_TYPE& parent_of(const R& r) {
  // iparent counts from 1, so 0 or a number above the parent count must stop here, before it is
  // used as an index.
  if (r.iparent < 1 || r.iparent > bnd.nbcparent())
    DIAG_ERROR("Nested boundary " + free_int(r.idnum) + " has no parent simulation",
               "  Boundary-ID file: " + r.bidfile);
  return rec(bnd.bcparent, r.iparent);
}

template <class R>
void table(R& r, const BC_PARENT_TYPE& p) {
  const int n = std::max(r.ncells, 0);
  if (p.ptype == 1) {
    // Matches the rows of intpwgt: four weights per target here, three for a mesh triangle.
    r.nintp = 4;
    NEST_TABLE_CELLS(p, n, r.xbnd, r.ybnd, kMaxDistance, r.intpcell, r.intpwgt);
  } else {
    r.nintp = 3;
    NEST_TABLE_MESH(p, n, r.xbnd, r.ybnd, kMaxDistance, r.intpcell, r.intpwgt);
  }
}

}  // namespace

void NEST_INIT() {
  for (auto& r : bnd.bcnestwse) {
    cells_and_buffers(r);
    table(r, parent_of(r));
  }
  for (auto& r : bnd.bcnestwsevel) {
    cells_and_buffers(r);
    const BC_PARENT_TYPE& p = parent_of(r);
    const auto n = static_cast<std::size_t>(std::max(r.ncells, 0));
    // Limited separately from nti, so velocities may hold a different number of time levels than
    // the water level.
    r.ntivel = std::clamp(r.ntivel, 1, 3);
    const auto levels = static_cast<std::size_t>(r.ntivel + 1);
    r.veltimes.assign(levels, 0.0f);
    r.uvals.assign(n, levels, 0.0f);
    r.vvals.assign(n, levels, 0.0f);
    r.ubnd.assign(n, 0.0f);
    r.ubnd0.assign(n, 0.0f);
    r.vbnd.assign(n, 0.0f);
    r.vbnd0.assign(n, 0.0f);
    r.vel_started = false;
    table(r, p);
  }
}

}  // namespace vrx
