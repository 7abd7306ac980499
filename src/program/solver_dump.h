// Solver-failure report: the complete local state of one cell whose
// equation could not be solved, to the screen and the diagnostic file.
#pragma once

namespace vrx {

// cell: active cell id (from 1); code: equation (1 pressure correction,
// 2 U momentum, 3 V momentum, 4 sediment, 5 salinity). The report returns;
// the caller decides what follows. Safe from parallel loops: each report is
// written whole.
void DIAG_SOLVER_DUMP(int cell, int code);
// The same, printing the sediment step's own iteration count after
// "Sediment Iteration:" (the form above prints the flow iteration there).
void DIAG_SOLVER_DUMP(int cell, int code, int sed_iteration);

}  // namespace vrx
