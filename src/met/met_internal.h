// Helpers shared by the files of the met area.
#pragma once
#include "base/arrays.h"

namespace vrx {

// passes of the flow-grid smoothing of a vector field: every active cell
// with a non-zero wet flag takes the mean of its own values and those of its
// wet active neighbours; other cells keep theirs. No allocation: the work
// arrays of the met forcing are used.
void met_smooth_vec(Array1<float>& a, Array1<float>& b, int passes);

}  // namespace vrx
