// The boundary initialisation: from the records the cards left to boundaries
// with cells, faces, conditioned forcing and registered cell strings, and the
// closed-boundary face list of the grid.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "boundary/bound_eval.h"
#include "boundary/boundary.h"
#include "boundary/boundary_internal.h"
#include "boundary/nest.h"
#include "boundary/tidal_database.h"
#include "boundary/bound_terms.h"
#include "boundary/bound_terms_internal.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"

namespace vrx {

int bnd_full_id(int c) {
  if (c >= 1 && static_cast<std::size_t>(c) <= grid.CELL_ACT2FULL.size() && grid.CELL_ACT2FULL(c) > 0)
    return grid.CELL_ACT2FULL(c);
  return c;
}

std::string bnd_where(const BND_HEAD& r) {
  return "  Boundary ID: " + std::to_string(r.idnum) + "  File: " + r.bidfile +
         (r.bidpath.empty() ? std::string() : "  Path: " + r.bidpath);
}

namespace {

void read_string(BND_HEAD& r) {
  BOUND_CELLSTRING_GET(r.bidfile, r.bidpath, r.idtype, r.idnum, r.ncells, r.cells, r.faces);
  if (r.ncells < 1) {
    r.ncells = 0;
    r.cells.clear();
    r.faces.clear();
    DIAG_WARNING("Boundary has no active cells", bnd_where(r), "  The boundary is not used");
  }
}

template <class T>
void register_kind(int& count, int kind, const std::vector<T>& records) {
  for (const T& r : records) BOUND_CELLSTRING_ADD(count, kind, r.ncells, r.cells, r.faces);
}

}  // namespace

void BOUND_MULTIWSE_DEDUP() {
  for (const auto& mv : bnd.bcmultiwsevel) {
    auto& m = bnd.bcmultiwse;
    m.erase(std::remove_if(m.begin(), m.end(),
                           [&](const BC_MULTIWSE_TYPE& r) {
                             return r.bidfile == mv.bidfile && r.bidpath == mv.bidpath;
                           }),
            m.end());
  }
}

void BOUND_CELLSTRINGS_REGISTER() {
  bnd.ncellstrings = bnd.nboundaries();
  bnd.cellstrings.assign(static_cast<std::size_t>(bnd.ncellstrings), CELLSTRING_TYPE{});
  int count = 0;
  register_kind(count, BND_FLUX, bnd.bcflux);
  register_kind(count, BND_TIDAL, bnd.bctidal);
  register_kind(count, BND_WSE, bnd.bcwse);
  register_kind(count, BND_MULTIWSE, bnd.bcmultiwse);
  register_kind(count, BND_MULTIWSEVEL, bnd.bcmultiwsevel);
  register_kind(count, BND_XSHORE, bnd.bcxshore);
  register_kind(count, BND_NESTWSE, bnd.bcnestwse);
  register_kind(count, BND_NESTWSEVEL, bnd.bcnestwsevel);
  register_kind(count, BND_TDBWSE, bnd.bctdbwse);
  register_kind(count, BND_TDBWSEVEL, bnd.bctdbwsevel);
}

void BOUND_WALL_FACES() {
  const int ncells = grid_sizes.NCELLS;
  const int nd = std::max(grid_sizes.NCELLS_D, 0);
  Array1<int> ghost_free(static_cast<std::size_t>(nd), 1);
  for (const CELLSTRING_TYPE& s : bnd.cellstrings) {
    for (int j = 1; j <= s.ncells; ++j) {
      const int c = s.cells(j);
      const int g = grid.cell2cell(s.faces(j), c);
      // A boundary face must open onto a ghost cell: an interior neighbour
      // would have its state overwritten as if it lay outside the grid.
      if (g <= ncells || g > nd)
        DIAG_ERROR(free_line("Problem at boundary cell: " + std::to_string(bnd_full_id(c))),
                   g == 0 ? "  The boundary face has no neighbour"
                          : "  The boundary face leads to an active cell, not outside the grid");
      ghost_free(g) = 0;
    }
  }
  WALL_FACES_BUILD(ghost_free);
}

void BOUND_POND_SEEDS(const Array1<int>& iwet, Array1<int>& W) {
  for (const CELLSTRING_TYPE& s : bnd.cellstrings) {
    for (int j = 1; j <= s.ncells; ++j) {
      const int c = s.cells(j);
      const int g = grid.cell2cell(s.faces(j), c);
      W(c) = iwet(c);
      W(g) = iwet(g);
    }
  }
  // A pump drains the water that runs to it: the wet water beside a pump's
  // cell that holds water, drawn below the drying depth and dry at the
  // step's start, is no pond (BOUND_WET_INFLOW opens the cell). Held as a
  // pond once the pump's cells and their neighbours started a step below
  // the drying depth, a closed basin kept what it held then (a channel
  // 0.5 m deep, 48,000 m^3, drained by a pump of 20 or 50 m^3/s: 11,800 to
  // 16,400 m^3 held at 2 h), and a larger pump, reaching that state sooner,
  // drew less than a smaller one.
  bterms::each_wet_beside_dry_pump_cell(iwet, [&](int, int J) { W(J) = 1; });
}

void BOUND_HOTSTART_FILL() {
  const float gi = flow_settings.gravinv;
  const FLOW_STATE& f = flow;
  auto levels = [&](const BND_HEAD& r, Array1<float>& wse0) {
    if (wse0.size() != static_cast<std::size_t>(r.ncells)) return;
    for (int j = 1; j <= r.ncells; ++j) wse0(j) = f.p(r.cells(j)) * gi;
  };
  auto velocities = [&](const BND_HEAD& r, Array1<float>& u0, Array1<float>& v0) {
    if (u0.size() != static_cast<std::size_t>(r.ncells) || v0.size() != u0.size()) return;
    for (int j = 1; j <= r.ncells; ++j) {
      u0(j) = f.u(r.cells(j));
      v0(j) = f.v(r.cells(j));
    }
  };
  for (auto& r : bnd.bctidal) levels(r, r.wsebnd0);
  for (auto& r : bnd.bcwse) levels(r, r.wsebnd0);
  for (auto& r : bnd.bcmultiwse) levels(r, r.wsebnd0);
  for (auto& r : bnd.bcmultiwsevel) {
    levels(r, r.wsebnd0);
    velocities(r, r.ubnd0, r.vbnd0);
  }
  for (auto& r : bnd.bcnestwse) levels(r, r.wsebnd0);
  for (auto& r : bnd.bcnestwsevel) {
    levels(r, r.wsebnd0);
    velocities(r, r.ubnd0, r.vbnd0);
  }
  for (auto& r : bnd.bctdbwse) levels(r, r.wsebnd0);
  for (auto& r : bnd.bctdbwsevel) {
    levels(r, r.wsebnd0);
    velocities(r, r.ubnd0, r.vbnd0);
  }
}

namespace {

// The open boundaries act on the flow step only through hooks the top area
// fills: a row left empty would drop a boundary's forcing silently.
void bound_check_hooks() {
  const FLOW_STEP_HOOKS& s = flow_step_hooks;
  const FLOW_HOOKS& f = flow_hooks;
  const bool rows = s.BOUND_EVAL && s.BOUND_FLUX_DISTRIB && s.BOUND_FLUX_FACES && s.BOUND_UV_RECORDS &&
                    s.BOUND_UV_AFTER && s.BOUND_PP_RECORDS && s.BOUND_PVFC_GHOSTS && s.BOUND_PVFC_LEVELS &&
                    s.BOUND_SUMP_FACES &&
                    s.BOUND_FLUX_REPORT && s.BOUND_OUTFLOW && f.BOUND_GHOST_COPY && f.BOUND_POND_SEEDS &&
                    f.BOUND_WET_INFLOW;
  if (!rows)
    DIAG_ERROR("The open boundaries are not connected to the flow step in this build",
               "  A hook of the flow or step table is empty.");
}

}  // namespace

void BOUND_INIT() {
  bound_check_hooks();
  // 1. A multiple-WSE record repeated by a WSE-and-velocity record goes.
  BOUND_MULTIWSE_DEDUP();

  // 2. Older tidal cards left unpaired.
  if (bnd.Tread && !bnd.Tide_read) {
    DIAG_ERROR("Missing tidal constituents for cell string", free_line("Tread= T  Tide_read= F"));
  } else if (!bnd.Tread && bnd.Tide_read) {
    // Only the constituent block still waiting for its cell string is dropped.
    if (!bnd.bctidal.empty()) bnd.bctidal.pop_back();
    bnd.Tide_read = false;
    DIAG_WARNING("Missing cell string for tidal constituents",
                 "  The last tidal constituent block has no cell string and will be ignored");
  }

  // Values fixed by the final cards: nodal factors of the start year, the
  // parents' starts on the run's clock, directions read with another angle.
  const FLOW_CLOCK& clk = flow_clock;
  BOUND_TIDAL_YEAR_SET(clk.START_YEAR, clk.START_YEAR != 0);
  BOUND_PARENT_START_SET(clk.START_SERIAL_DAY);
  BOUND_CARD_ANGLE_CHECK();

  // 3. Kind after kind: cell string, then the kind's own set-up.
  for (auto& r : bnd.bcflux) {
    read_string(r);
    BOUND_FLUX_INIT(r);
  }
  for (auto& r : bnd.bctidal) {
    read_string(r);
    BOUND_TIDAL_INIT(r);
  }
  for (auto& r : bnd.bcwse) {
    read_string(r);
    BOUND_WSE_INIT(r);
  }
  for (auto& r : bnd.bcmultiwse) {
    read_string(r);
    BOUND_MULTIWSE_INIT(r);
  }
  for (auto& r : bnd.bcmultiwsevel) {
    read_string(r);
    BOUND_MULTIWSEVEL_INIT(r);
  }
  if (!bnd.bcxshore.empty() && grid_sizes.NCELLS_POLY > 0)
    DIAG_ERROR("Cross-shore boundary condition not supported");
  for (auto& r : bnd.bcxshore) {
    read_string(r);
    BOUND_XSHORE_INIT(r);
  }
  // Parent simulations, then the nested boundaries they drive.
  NEST_PARENT_INIT();
  for (auto& r : bnd.bcnestwse) read_string(r);
  for (auto& r : bnd.bcnestwsevel) read_string(r);
  NEST_INIT();
  // Tidal-database boundaries.
  for (auto& r : bnd.bctdbwse) {
    read_string(r);
    BOUND_TDBWSE_INIT(r);
  }
  for (auto& r : bnd.bctdbwsevel) {
    read_string(r);
    BOUND_TDBWSEVEL_INIT(r);
  }
  // 4. The parents' grid tables served only the nested set-up.
  NEST_PARENT_RELEASE();

  // 5-6. Registration by kind code, then the ghost check and wall faces.
  BOUND_CELLSTRINGS_REGISTER();
  BOUND_WALL_FACES();
}

}  // namespace vrx
