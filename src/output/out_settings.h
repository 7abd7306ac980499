// The output settings: the dataset switches of the output cards, the
// simulation label, output path, compression and file kinds, and the names
// of the global output files.
#pragma once
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"

namespace vrx {

// Dataset switches of the output cards, one per row of the switch table.
enum OutSwitch : int {
  SW_PRESSURE, SW_TOTAL_DEPTH, SW_PRED_WATER_DEPTH, SW_PRED_WATER_LEVEL, SW_WATER_LEVEL_GRADIENT,
  SW_PRESSURE_GRADIENT, SW_PRESSURE_CORRECTION, SW_PRESSURE_CORRECTION_GRADIENT,
  SW_PRESSURE_RESIDUALS, SW_VOL_RES, SW_VEL_MAG, SW_TOTAL_VEL, SW_TOTAL_VEL_MAG, SW_PRED_CUR_VEL,
  SW_VELOCITY_GRADIENT, SW_VELOCITY_CURVATURE, SW_STREAMWISE_CURVATURE, SW_VELOCITY_RESIDUALS,
  SW_CONC, SW_CAPAC, SW_FRAC_SUSP, SW_CONC_FRAC, SW_ADAPTATION_COEF_TOTAL, SW_MORPH, SW_BED_FRAC,
  SW_THICKNESS, SW_WAVE_DISS, SW_WAVE_BREAK_INDEX, SW_WAVE_RAD, SW_WAVE_BOT_ORB_VEL, SW_WAVE_LENGTH,
  SW_WAVE_VELOCITY, SW_WAVE_VELOCITY_MAG, SW_ROLLER_ENERGY, SW_ROLLER_STRESS, SW_ROLLER_DISSIPATION,
  SW_WIND_MAG, SW_WIND_STRESS, SW_WIND_STRESS_MAG, SW_ATM_PRESS, SW_ATM_PRESS_GRAD,
  SW_MEAN_BED_SHEAR_STRESS, SW_NORM_BED_ROUGH, SW_NORM_APP_ROUGH, SW_ROUGHNESS_HEIGHT,
  SW_RIPPLE_ROUGHNESS, SW_MEGARIPPLE_ROUGHNESS, SW_DUNE_ROUGHNESS, SW_GRAIN_ROUGHNESS,
  SW_TRANSPORT_ROUGHNESS, SW_WAVE_DETAILS, SW_CELL_AREA, SW_CELL_TO_CELL, SW_CELL_TO_NODE,
  SW_NODE_TO_CELL, SW_GEOMETRY, SW_WAVE_FRAC_BREAK, SW_WAVE_DISSIP_COEF, SW_CONC_SUSP,
  SW_ADAPT_LENGTH_TOTAL, SW_ADAPT_LENGTH_SUSP, SW_ADAPT_LENGTH_BED, SW_SED_CORR_TOTAL,
  SW_SED_CORR_SUSP, SW_BEDLOAD_VELOCITY, SW_WIND_VELOCITY, SW_CELL_FROM_CELL, SW_WRITE_ASCII_INPUT,
  SW_MANNINGS, SW_COUNT
};

// One row of the switch table: the cards that set a switch and its default.
struct OUT_SWITCH_ROW {
  OutSwitch sw;
  bool default_on;
  std::vector<std::string_view> cards;
};
const std::vector<OUT_SWITCH_ROW>& out_switch_table();

struct OUT_SETTINGS {
  std::string sim_label = "Simulation";
  std::string out_path;
  int xmdf_compression = 0;  // 1 on, 0 off
  bool global_xmdf = true;
  bool super_files = false;
  bool tecplot = false;
  bool ascii_input = false;
  bool obs_on = false;     // observation cells present
  bool savept_on = false;  // save points present
  std::array<bool, SW_COUNT> sw{};
  double reftime = 0.0;    // Julian day of the start, written in every dataset
  std::string sol_file, diag_file, tecplot_dat, tecplot_his;  // global file names
  Array1<float> zb_start;  // the bed at the start of the run, for the morphology change
  // A continued run: the last time (h) each dataset of its XMDF output
  // files holds ("file\npath"); a time at or before it is not written to
  // that dataset again. A dataset not listed holds none.
  std::map<std::string, double> held_last;
  // The screen's announcement of an output time, made at the first dataset
  // written (null: the group being written announces nothing).
  bool* announce = nullptr;
};
inline OUT_SETTINGS out_settings;

inline bool out_on(OutSwitch s) { return out_settings.sw[s]; }

}  // namespace vrx
