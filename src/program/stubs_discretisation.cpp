// Stand-ins for the spatial discretisation area (src/discretisation), which
// replaces this file with its gradient operators and derivative cards.
#include "program/stubs.h"

namespace vrx {

void DER_DEFAULTS() {}
void DER_CARDS(std::string_view, bool& found) { found = false; }
void DER_SETUP() {}
void DER_GRAD_EVAL(const DER_OPERATOR&, int, const Array1<float>&, Array1<float>&,
                   Array1<float>&) {}

}  // namespace vrx
