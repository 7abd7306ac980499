// Sediment entering through the open boundaries: the inflow rule at every
// boundary face with inflow, and the set-up of the inflow series.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "sediment/sediment.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

using uz = std::size_t;
inline uz U(int i) { return static_cast<uz>(i); }

// True when the XMDF group of a flow boundary holds a sediment series.
bool group_has_sediment_series(const std::string& file, const std::string& path) {
  if (str_lower(FILE_EXT(file)) != "h5") return false;
  int ierr = 0;
  hid_t f = -1, g = -1;
  if (XMDF_FILE_OPEN(file, f, true, ierr) < 0) return false;
  bool has = false;
  if (XMDF_GROUP_OPEN(f, path, g, ierr) >= 0) {
    int n = 0;
    has = XMDF_PROP_COUNT(g, "Sed_Times", n, ierr) >= 0 && n > 0;
    XMDF_GROUP_CLOSE(g, ierr);
  }
  XMDF_FILE_CLOSE(f, ierr);
  return has;
}

}  // namespace

void SED_BOUND_INIT() {
  SED_PARAMS& p = sed_params;
  // Series of transport rate (flux cell strings, sources, or a "Sed_Times"
  // series in a flow boundary's group) are not read by this version: a run
  // that gives one stops rather than running without its inflow.
  std::string where;
  if (p.SED_FLUX_COUNT > 0) where = "  Card: SEDIMENT_FLUX_CELLSTRING";
  else if (p.SED_SOURCE_COUNT > 0) where = "  Card: SEDIMENT_SOURCE_CELLSTRING";
  auto scan = [&](const auto& records) {
    for (const auto& r : records)
      if (where.empty() && group_has_sediment_series(r.bidfile, r.bidpath))
        where = "  Boundary file: " + r.bidfile + ", group: " + r.bidpath;
  };
  scan(bnd.bcflux);
  scan(bnd.bctidal);
  scan(bnd.bcwse);
  scan(bnd.bcmultiwse);
  if (!where.empty())
    DIAG_ERROR("Sediment inflow series not built in this version.", where,
               "  Use SEDIMENT_INFLOW_BC (CAPACITY, CLEAR_WATER or INFLOW_RATE) for the boundary inflow.");
  p.SED_BOUND_COUNT = 0;
}

void SED_INFLOW_CHECK() {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const FLOW_STATE& f = flow;
  const int ns = p.nsed;
  if (p.SEDIMENT_INFLOW_BC == 1) {
    // The capacity of the boundary cell, scaled (0: clear water).
    const float a = p.SEDIMENT_INFLOW_LOADING_FACTOR;
    for (const CELLSTRING_TYPE& s : bnd.cellstrings)
      for (int j = 1; j <= s.ncells; ++j) {
        const int i = s.cells(U(j)), k = s.faces(U(j));
        if (!(f.flux(U(k), U(i)) < 0.0f)) continue;
        const int g = grid.cell2cell(U(k), U(i));
        for (int m = 1; m <= ns; ++m) c.CtstarP(U(g), U(m)) = a * c.CtstarP(U(i), U(m));
      }
  } else if (p.SEDIMENT_INFLOW_BC == 2) {
    // A given rate (kg/s) spread over the wet inflow faces by their flow:
    // every face brings rate / sum|flux| kg/m^3, so the faces together
    // bring the rate.
    double q = 0.0;
    for (const CELLSTRING_TYPE& s : bnd.cellstrings)
      for (int j = 1; j <= s.ncells; ++j) {
        const int i = s.cells(U(j)), k = s.faces(U(j));
        const float F = f.flux(U(k), U(i));
        if (F < 0.0f && f.iwet(U(i)) != 0) q -= F;
      }
    const float C = q > 0.0 ? static_cast<float>(p.SEDIMENT_INFLOW_TRANSPORT_RATE / q) : 0.0f;
    for (const CELLSTRING_TYPE& s : bnd.cellstrings)
      for (int j = 1; j <= s.ncells; ++j) {
        const int i = s.cells(U(j)), k = s.faces(U(j));
        if (!(f.flux(U(k), U(i)) < 0.0f)) continue;
        const int g = grid.cell2cell(U(k), U(i));
        for (int m = 1; m <= ns; ++m)
          c.CtstarP(U(g), U(m)) = C / std::max(c.pbk[0](U(i), U(m)), 1.0e-20f);
      }
  }
}

}  // namespace vrx
