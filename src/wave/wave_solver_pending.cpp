// Weak stand-ins for the spectral solver's entry points: the solver's own
// definitions replace them at link time. Until then a run that reaches the
// solve stops with a clear message instead of writing an empty wave field.
#include "base/diag.h"
#include "wave/wave_solver.h"

namespace vrx {

[[gnu::weak]] void WAVE_BOUNDARY_SPECTRUM() {
  DIAG_ERROR("The spectral wave solver is not available in this build");
}
[[gnu::weak]] void WAVE_SPECTRUM_SOLVE(int&) {
  DIAG_ERROR("The spectral wave solver is not available in this build");
}
[[gnu::weak]] void WAVE_RADSTRESS_FORCE() {
  DIAG_ERROR("The spectral wave solver is not available in this build");
}

}  // namespace vrx
