// The boundary data set: defaults, the appenders of every record kind and
// the uniform cell-string list.
#include "boundary/boundary_data.h"

namespace vrx {

int BOUNDARY_DATA::nboundaries() const {
  return nbcflux() + nbctidal() + nbcwse() + nbcmultiwse() + nbcmultiwsevel() + nbcxshore() +
         nbcnestwse() + nbcnestwsevel() + nbctdbwse() + nbctdbwsevel();
}

void BOUND_DEFAULTS() { bnd = BOUNDARY_DATA{}; }

// A new record is its type's default record (the member initialisers hold the
// non-zero defaults of each kind); earlier records keep their contents.
void BOUND_FLUX_ADD() { bnd.bcflux.emplace_back(); }
void BOUND_TIDAL_ADD() { bnd.bctidal.emplace_back(); }
void BOUND_WSE_ADD() { bnd.bcwse.emplace_back(); }
void BOUND_MULTIWSE_ADD() { bnd.bcmultiwse.emplace_back(); }
void BOUND_MULTIWSEVEL_ADD() { bnd.bcmultiwsevel.emplace_back(); }
void BOUND_XSHORE_ADD() { bnd.bcxshore.emplace_back(); }
void BOUND_PARENT_ADD() { bnd.bcparent.emplace_back(); }
void BOUND_NESTWSE_ADD() { bnd.bcnestwse.emplace_back(); }
void BOUND_NESTWSEVEL_ADD() { bnd.bcnestwsevel.emplace_back(); }
void BOUND_TDBWSE_ADD() { bnd.bctdbwse.emplace_back(); }
void BOUND_TDBWSEVEL_ADD() { bnd.bctdbwsevel.emplace_back(); }

void BOUND_CELLSTRING_ADD(int& counter, int kind, int ncells, const Array1<int>& cells,
                          const Array1<int>& faces) {
  ++counter;
  CELLSTRING_TYPE& cs = rec(bnd.cellstrings, counter);
  cs.id = kind;
  cs.ncells = ncells;
  cs.cells.assign(static_cast<std::size_t>(ncells > 0 ? ncells : 0));
  cs.faces.assign(static_cast<std::size_t>(ncells > 0 ? ncells : 0));
  for (int j = 1; j <= ncells; ++j) {
    cs.cells(j) = cells(j);
    cs.faces(j) = faces(j);
  }
}

}  // namespace vrx
