// Steps of the march that share its state (internal to src/wave).
#pragma once

namespace vrx {

// Everything that happens to column c once its spectrum is known, in order:
// structures, point spectra, progress message, heights and breaking flags,
// average height, per-row statistics, incident-height update, radiation
// stresses, set-up and automatic run-up, run-up cells, energy fluxes.
void wave_process_column(int c);
// Structures of column c (transmission through breakwaters and mounds).
void wave_structures(int c);
// Set-up of the march and the automatic run-up of column c (irs >= 2).
void wave_setup_column(int c);
// Run-up cells of the structure file ahead of column c.
void wave_runup_cells(int c);
// The backward reflection sweep over the mirrored grid.
void wave_backward_sweep(int icap);

}  // namespace vrx
