// Version data and the flow-side run files, fixed by the command line.
#pragma once
#include <string>

namespace vrx {

struct BUILD_INFO {
  float version = 4.1f;
  int revision = 52;
  bool release = true;
  std::string build_date = "09/01/2015";
};
inline BUILD_INFO build_info;

struct RUN_FILES {
  std::string control_file;  // control file (with the flow path)
  std::string flow_path;     // directory of the control file, with its separator
  std::string flow_base;     // control file name without directory and extension
  std::string mp_file;       // model-parameter file "<path><base>_mp.h5"
  std::string grid_file;     // default grid file "<path><base>_grid.h5"
  std::string tel_file;      // default telescoping file "<path><base>.tel"
  float input_version = 0;   // value of the VRX_VERSION card
};
inline RUN_FILES run_files;

}  // namespace vrx
