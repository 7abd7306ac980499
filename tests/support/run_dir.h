// The files of an in-process run for tests that call the model directly: the
// diagnostic file and a run named "case" in a test's own directory.
#pragma once
#include <string>

#include "base/diag.h"
#include "base/run_files.h"

namespace vrx::test {

// Diagnostics go to dir/VRX_DIAG.txt; the run "case" reads dir/case.vxcards
// and writes its outputs (and, with with_mp_file, its model parameters
// dir/case_mp.h5) in dir.
inline void run_in_dir(const std::string& dir, bool with_mp_file = true) {
  diag_file_data = DIAG_FILE{};
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  run_files = RUN_FILES{};
  run_files.flow_path = dir + "/";
  run_files.flow_base = "case";
  run_files.control_file = dir + "/case.vxcards";
  if (with_mp_file) run_files.mp_file = dir + "/case_mp.h5";
}

}  // namespace vrx::test
