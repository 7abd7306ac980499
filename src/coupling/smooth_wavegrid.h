// Smoothing of scalar fields on the wave grid, and a not-a-number check of
// a wave-grid array.
#pragma once
#include <string_view>

#include "base/arrays.h"

namespace vrx {

// npass passes over an (nx, ny) field (first index the column, fastest).
// Method 0: each cell takes (2 own + four neighbours) / 6, a neighbour
// outside the grid replaced by the cell itself. Method 1: only cells with
// depth > dry_depth change, and a neighbour not deeper than dry_depth counts
// as the cell itself. Any other method leaves the field as it is.
void SMOOTH_WAVEGRID_SCAL(Array2<float>& phi, int npass, int method, const Array2<float>& depth,
                          float dry_depth);

// Every not-a-number element of a is reported (name, indices, value) and set
// to 0; status 0 when there was none, -1 otherwise.
void WAVE_DEBUG_ARRAY_WRITE(Array2<float>& a, std::string_view name, int& status);

}  // namespace vrx
