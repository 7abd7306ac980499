// Coupling of the flow and wave models ("steering"): run mode, steering
// interval, flow-to-wave rules and the wave run files.
#pragma once
#include <string>
#include <string_view>

namespace vrx {

struct STEERING_DATA {
  int run_mode = 3;  // 1 wave alone, 2 flow alone, 3 inline waves, 4 wave datasets, 5 constant waves
  bool flow_present = false;
  bool wave_present = false;
  float steering_interval = -1.0f;  // s; negative: not set
  int steering_counter = 0;
  int wse_rule = 3, vel_rule = 1, zb_rule = 1;
  bool temporal_interp = true;
  float extrap_dist_flwav = 0, extrap_dist_wavfl = 0;
  int extrap_status_flwav = 2, extrap_status_wavfl = 2;  // 2 compute at start-up, 1 given
  int smooth_breaking = 3, smooth_diss = 3, smooth_stress = 1, smooth_period = 4;
  float wave_dry_threshold = 0.001f;
  std::string sim_file, wave_path, wave_base;
  std::string sim_named_by;  // the card and control-file line that named the simulation file
  std::string dset_rstress, dset_height, dset_period, dset_direction, dset_diss;
  // The XMDF files the dataset cards name (as written on the card).
  std::string dset_rstress_file, dset_height_file, dset_period_file, dset_direction_file,
      dset_diss_file;
  // Constant waves (run mode 5 at start-up): height (m), period (s) and
  // direction (degrees, the grid projection's frame).
  bool const_wave_on = false;
  float const_wave_height = 0.08f, const_wave_period = 1.5f, const_wave_direction = 0.0f;
  // Coupling clock (flow times of the last and the next wave run, s) and the
  // boundary water level at the flow time and at the next wave run (m).
  float last_steer_time = 0, next_steer_time = 0;
  float tide_flow_time = 0, tide_wave_time = 0;
  // The run continues one that wrote a hot-start file: the counter and the
  // clock above came from it, and so do the wave fields after the start-up.
  bool continued = false;
  // The wave grid as the wave model read it: columns, rows, origin (global
  // frame, 8-byte) and orientation (degrees counterclockwise).
  int wave_nx = 0, wave_ny = 0;
  double wave_x0 = 0, wave_y0 = 0;
  float wave_angle = 0;
  // Interpolation-coefficient caches: flow to wave (control file's folder)
  // and wave to flow (sim file's folder).
  std::string flwav_file, wavfl_file;
};
inline STEERING_DATA steering;

// Whether the run keeps the coefficient cache `file`: only where its folder
// can be written. A run whose folder takes no files (a read-only control
// folder) computes the coefficients and keeps none.
bool STEERING_CACHE_KEPT(const std::string& file);

void STEERING_DEFAULTS();
// Hands the wave model what it takes of the run (its settings) before its first call.
void STEERING_WAVE_SETTINGS();
// Reads a steering card of the control file's current line (pre-scan).
void STEERING_CARDS(std::string_view card);
// Card-chain reader: claims VRX_VERSION and the steering cards without reading them.
void STEERING_CARDS_SKIP(std::string_view card, bool& found);
bool steering_owns_card(std::string_view card);

}  // namespace vrx
