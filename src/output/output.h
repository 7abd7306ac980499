// The output side of a flow run: the output settings and cards, the output
// time lists and groups, the XMDF dataset writers, the output file set and
// the global XMDF output step.
//
// Life in a flow run: OUT_DEFAULTS, OUT_CARDS for every card, OUT_FILES_INIT
// (file names, groups, removal of an earlier run's files), OUT_SUMMARY; then
// OUT_WRITE_STEP once before the time loop and after every step.
#pragma once
#include <array>
#include <span>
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

// One observation-cell kind.
struct OBSCELL_KIND {
  std::string name;
  bool on = false;
  float increment = 0.0f;  // s
  std::vector<std::string> vars;
  std::vector<int> cells;  // ids as read (full grid)
  std::vector<int> lines;  // control-file line of each id
  std::vector<int> act;    // active ids, set by OBSCELL_INIT
  std::vector<std::string> files;  // one per variable
};
struct OBSCELL_SET {
  std::array<OBSCELL_KIND, 5> kind;  // 1..4
};
inline OBSCELL_SET obscells;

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
};
inline OUT_SETTINGS out_settings;

inline bool out_on(OutSwitch s) { return out_settings.sw[s]; }

// A numbered list of output times (hours).
struct OUT_TIME_LIST {
  std::vector<double> times;
};
// An output group: its list, its own copy of the times, its current index and
// its file.
struct OUT_TIMELIST_TYPE {
  std::string name;
  bool on = false;
  int list = 0;        // 0 none, 1..4
  int cur = 1;         // index (from 1) of the next output time
  std::vector<double> times;
  std::string file;
  int written = 0;         // index of the last time written
  int true_step = -1;      // step (and time) of the last true answer
  double true_sec8 = -1.0;
  bool warned_late = false;
};
struct OUT_TIMES {
  std::array<OUT_TIME_LIST, 5> list;       // 1..4
  std::array<OUT_TIMELIST_TYPE, 14> group;  // 1..13
};
inline OUT_TIMES out_times;

enum OutGroup : int {
  G_WSE = 1, G_VEL, G_EDDY, G_SED, G_MORPH, G_SALT, G_WAVE, G_MET, G_TRANS, G_BEDCOMP,
  G_SEDFRAC, G_WAVEADV, G_FRIC
};

// Save points: five groups of series, each point with a name, a cell and
// coordinates.
struct SAVEPT_SERIES {
  std::string suffix, units;
  int kind = 1;  // 1 scalar, 2 vector
  std::string file;
};
struct SAVEPT_GROUP {
  std::string title;
  bool on = false;
  float interval = 0.0f;  // s
  std::vector<SAVEPT_SERIES> series;
  std::vector<int> cells;  // given full id; the nearest active cell after SAVEPT_INIT
  std::vector<std::string> names;  // in double quotes
  std::vector<float> x, y;
};
struct SAVEPT_SET {
  std::string label;
  std::array<SAVEPT_GROUP, 6> group;  // 1..5
  std::string list_file;
};
inline SAVEPT_SET savepts;

void OUT_DEFAULTS();
void SAVEPT_DEFAULTS();
// Files a point under every group its words name.
void SAVEPT_ADD(const std::string& name, int cell, float x, float y, std::vector<std::string> words);
void SAVEPT_BLOCK();
void SAVEPT_INIT();
void SAVEPT_WRITE();
void SAVEPT_CLOSE();
void OUT_CARDS(std::string_view card, bool& found);
// TIME_LIST_n of the current card line into list n.
void OUT_TIMELIST_READ(int n);
// TIME_SERIES_n of the current card line (its times may continue on the
// following lines) into list n.
void OUT_TIMESERIES_READ(int n);
// True when the present step is an output time of group k; then snaps the
// 4-byte clock onto that time.
bool OUT_TIME_CHECK(int k);

// One time step of one dataset: the file and the dataset are created when
// absent. mask 1: every active cell carries its value; otherwise only wet
// cells, dry ones -999.
void OUT_XMDF_SCAL(const std::string& file, std::string_view group_path, std::string_view name,
                   const Array1<float>& values, std::string_view units, float time_hours, int mask);
void OUT_XMDF_VEC(const std::string& file, std::string_view group_path, std::string_view name,
                  const Array1<float>& vx, const Array1<float>& vy, std::string_view units,
                  float time_hours, int mask);

void OUT_FILES_INIT();
// A continued run: every group skips the times already past at `hours` and
// those its files already hold (up to last_output, hours).
void OUT_GROUPS_RESUME(double hours, float last_output);
void OUT_SUMMARY();
void OUT_ANNOUNCE(bool& announced);
void OUT_XMDF_GLOBAL(bool& announced);
void OUT_WRITE_STEP();

// ASCII super-file sets. The prefix is the control file's directory and base
// name; the super file is prefix + "_sol.sup", the cell-centre point file
// prefix + ".xy" and each dataset prefix + "_" + short name + ".dat". A dataset
// file is created with its header (and listed in the super file) at its first
// output of a cold-started run or whenever it is missing; every later call
// appends one "TS" block before the closing "ENDDS".
std::string OUT_ASCII_PREFIX();
void OUT_ASCII_RESET();
void OUT_SUPER_CREATE(const std::string& prefix);
void OUT_XY_WRITE(const std::string& prefix, const std::string& base);
void OUT_ASCII_SCAL(const std::string& prefix, std::string_view name, std::string_view shortname,
                    const Array1<float>& values);
void OUT_ASCII_VEC(const std::string& prefix, std::string_view name, std::string_view shortname,
                   const Array1<float>& vx, const Array1<float>& vy);
void OUT_SUPER_ASCII(bool& announced);

// Point-block plot files: the block file (rewritten at every even step) and
// the history file (one zone every 12th step).
void OUT_TECPLOT_DAT();
void OUT_TECPLOT_HIS();
void OUT_TECPLOT_RESET();

// Appends the fields of a failed step as "_Debug" datasets to the
// diagnostic XMDF file (one time step per dump); never stops the run.
void DEBUG_DUMP();
// The ASCII part of the dump (meshes of polygonal cells with super files on).
void DEBUG_DUMP_ASCII();

// Observation cells: files headed at set-up, rows at their increments.
void OBSCELL_INIT();
void OBSCELL_WRITE();

}  // namespace vrx
