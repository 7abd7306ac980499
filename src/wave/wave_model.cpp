#include "wave/wave_model.h"

#include "coupling/steering.h"
#include "base/diag.h"

namespace vrx {

// The spectral wave model is not part of this build yet: a run that needs it
// stops with a clear message rather than producing no waves silently.
void WAVE_MODEL() {
  DIAG_ERROR("The wave model is not available in this build: ",
             steering.wave_path + steering.sim_file);
}

}  // namespace vrx
