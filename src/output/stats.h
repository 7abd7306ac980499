// Running statistics of a flow run: settings, cards, set-up, summary, the
// per-step update and the statistics file "_stat.h5".
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"

namespace vrx {

// One record per kind: 0 global, 1 flow, 2 sediment, 3 salinity, 4 waves.
struct STAT_RECORD {
  bool on = false;
  int count = 0;          // updates since the last write
  float start = -1.0f;    // s
  float end = -1.0f;      // s
  float interval = -1.0f; // s
};
// A window's sums as they stood at its last write, before they were taken
// to means and cleared: a run continued with a wider window goes on from
// them (kinds 1 flow, 2 sediment, 3 salinity).
struct STAT_CLOSED {
  double at = -1.0;      // s, the write's time; -1 none
  double opened = -1.0;  // s, the window's write before it; -1 none
  int count = 0;
  std::vector<Array1<float>> f;
  Array1<int> wet;  // the flow's cells seen wet
};
struct STAT_SETTINGS {
  std::array<STAT_RECORD, 5> rec;
  std::array<STAT_CLOSED, 4> closed;
  std::array<double, 4> last_write{-1.0, -1.0, -1.0, -1.0};  // s, each kind's last write; -1 none
  std::string file;
  std::string group_path;
};
inline STAT_SETTINGS stat_settings;

// The flow statistics' running fields, in the order they are written.
enum StatField : int {
  ST_WSE_MAX, ST_WSE_MIN, ST_WSE_MAX_TIME, ST_WSE_MIN_TIME, ST_WSE_AVG, ST_HYDROPERIOD, ST_WSE_GRAD_MAX,
  ST_VEL_MAX_X, ST_VEL_MAX_Y, ST_VEL_MAX_MAG, ST_VEL_MAX_TIME, ST_RES_X, ST_RES_Y, ST_RES_MAG,
  ST_CURVATURE, ST_CUR_GRAD_MAX, ST_SMOOTHNESS, ST_GQ_COURANT_X, ST_GQ_COURANT_Y, ST_GQ_FROUDE_X,
  ST_GQ_FROUDE_Y, ST_VX_RES_AVG, ST_VY_RES_AVG, ST_P_RES_AVG, ST_VX_RES_MAX, ST_VY_RES_MAX, ST_P_RES_MAX,
  ST_COURANT_X, ST_COURANT_Y, ST_FROUDE_X, ST_FROUDE_Y, ST_DUDX_MAX, ST_DUDY_MAX, ST_DVDX_MAX, ST_DVDY_MAX,
  ST_COUNT
};
struct STAT_FLOW_FIELDS {
  std::array<Array1<float>, ST_COUNT> f;
  Array1<int> wet_seen;  // the cell was wet at an update of the window
};
inline STAT_FLOW_FIELDS stat_flow;

// The salinity statistics' running fields, in the order they are written:
// maximum, minimum, sum (mean at the write) and residual sum.
enum StatSalField : int { SS_MAX, SS_MIN, SS_AVG, SS_NORM_RES, SS_COUNT };
struct STAT_SAL_FIELDS {
  std::array<Array1<float>, SS_COUNT> f;
};
inline STAT_SAL_FIELDS stat_sal;

// The wave statistics' running fields, in the order they are written:
// maxima of height, dissipation and Ursell number, the mean height (from the
// mean height vector at the write), the height vector's sums and the
// period's sum.
enum StatWaveField : int { SWV_HGT_MAX, SWV_BRK_MAX, SWV_URSELL_MAX, SWV_HGT_MEAN, SWV_HGT_VX, SWV_HGT_VY,
                           SWV_PER_MEAN, SWV_COUNT };
struct STAT_WAVE_FIELDS {
  std::array<Array1<float>, SWV_COUNT> f;
};
inline STAT_WAVE_FIELDS stat_wave;
// The sediment statistics' running fields: the signed largest transport
// components and their magnitude, the summed transport (net, its magnitude)
// and its summed magnitude (gross), and the summed concentration residual.
enum StatSedField : int { SD_MAX_X, SD_MAX_Y, SD_MAX_MAG, SD_NET_X, SD_NET_Y, SD_NET_MAG, SD_GROSS, SD_RES, SD_COUNT };
struct STAT_SED_FIELDS {
  std::array<Array1<float>, SD_COUNT> f;
};
inline STAT_SED_FIELDS stat_sed;

void STAT_DEFAULTS();
// The statistics file: "<control file name>_stat.h5" where OUTPUT_PATH puts
// the run's other outputs (beside the control file without the card).
std::string STAT_FILE_NAME();
void STAT_CARDS(std::string_view card, bool& found);
void STAT_INIT();
void STAT_SUMMARY();
void STAT_UPDATE();
// write false: the update of a time whose write a continued run's file
// already holds (the fields are reset as after a write, nothing is written).
void STAT_UDATE_FLOW(bool write = true);
// The salinity statistics (the salinity and its residual through out_hooks).
void STAT_INIT_SAL();
void STAT_UDATE_SAL(bool write = true);
// The wave statistics (the wave fields through flow_hooks.wave_fields; runs
// with waves only).
void STAT_INIT_WAVE();
void STAT_UPDATE_WAVE(bool write = true);
// The sediment statistics (the total-load transport and the concentration
// residual through out_hooks).
void STAT_INIT_SED();
void STAT_UDATE_SED(bool write = true);
// A continued run: the update of its first time, which the first run's
// hot-start file holds the state before.
void STAT_UPDATE_RESUME();
// The running statistics in the hot-start file, raw; read back true when
// the file held them.
bool STAT_STATE_WRITE(long long file);  // false when a write failed
bool STAT_STATE_READ(long long file);

}  // namespace vrx
