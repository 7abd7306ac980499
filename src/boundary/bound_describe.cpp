// What open boundary holds a cell, for messages that point a user to the
// place where the flow went wrong.
#include <string>
#include <vector>

#include "base/text_format.h"
#include "boundary/boundary_data.h"
#include "boundary/bound_terms.h"

namespace vrx {

namespace {

template <class Records>
bool holds(const Records& list, int cell, const char* kind, std::string& found) {
  for (const auto& r : list)
    for (const int c : bound_cells(r))
      if (c == cell) {
        found = std::string(kind) + " boundary " + free_int(r.idnum) + " of " + r.bidfile;
        return true;
      }
  return false;
}

}  // namespace

std::string BOUND_CELL_OWNER(int cell) {
  std::string s;
  (void)(holds(bnd.bcflux, cell, "flux", s) || holds(bnd.bctidal, cell, "tidal", s) ||
         holds(bnd.bcwse, cell, "water-level", s) || holds(bnd.bcmultiwse, cell, "water-level", s) ||
         holds(bnd.bcmultiwsevel, cell, "water-level and velocity", s) || holds(bnd.bcxshore, cell, "cross-shore", s) ||
         holds(bnd.bcnestwse, cell, "nested water-level", s) ||
         holds(bnd.bcnestwsevel, cell, "nested water-level and velocity", s) ||
         holds(bnd.bctdbwse, cell, "tidal-database", s) || holds(bnd.bctdbwsevel, cell, "tidal-database", s));
  return s;
}

}  // namespace vrx
