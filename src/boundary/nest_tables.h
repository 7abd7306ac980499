// Interpolation tables from a parent's points to target points, shared by
// the nested-boundary set-up and the stand-alone parent set-ups. Internal to
// the boundary area.
#pragma once
#include "base/arrays.h"
#include "boundary/boundary_data.h"
#include "grid/projection.h"

namespace vrx {

// A parent of this model (p.ptype 1): targets (x, y) in the child grid's
// projection; idx(5, n), wgt(4, n). The parent's active cells alone are
// candidates, hosts and neighbours, whatever their place in the parent's
// numbering; the table names cells by the parent's own numbers.
void NEST_TABLE_CELLS(const BC_PARENT_TYPE& p, int n, const Array1<double>& x, const Array1<double>& y,
                      float dmax, Array2<int>& idx, Array2<float>& wgt);
// A fort.14 parent (p.ptype 2, nodes already in the child's projection):
// idx(4, n), wgt(3, n).
void NEST_TABLE_MESH(const BC_PARENT_TYPE& p, int n, const Array1<double>& x, const Array1<double>& y,
                     float dmax, Array2<int>& idx, Array2<float>& wgt);

// A fort.14 parent without a horizontal projection (LOCAL datum or system)
// is taken as Geographic NAD83 degrees, with a warning.
void NEST_MESH_PROJECTION_DEFAULT(PROJECTION_TYPE& proj);

}  // namespace vrx
