// Stand-ins for the grid-to-grid interpolation area (src/interp), which
// replaces this file with its interpolation weights and operators.
#include "program/stubs.h"

namespace vrx {

void INTERP_INIT() {}
void INTERP_SCAL_CELL2FACE(const Array1<float>&, int, Array2<float>&, const Array1<float>&,
                           const Array1<float>&) {}

}  // namespace vrx
