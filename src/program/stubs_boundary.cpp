// Stand-in for the boundary initialisation and forcing (src/boundary), which
// turns the boundary records into cell strings, series and per-step values.
// Until it exists, a run that declares boundaries stops instead of running
// with closed boundaries.
#include "base/diag.h"
#include "program/stubs.h"

namespace vrx {

void BOUND_INIT() {
  if (bnd.nboundaries() > 0)
    DIAG_ERROR("Open boundaries are not built yet: the boundary initialisation and forcing",
               "  Remove the boundary cards to run with closed boundaries");
}

}  // namespace vrx
