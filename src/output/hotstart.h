// Initial-condition and hot-start settings, the hot-start file writer, the
// initial-condition reader and the hot-start initialisation; and the hooks
// through which the output side reaches the areas above it.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"

namespace vrx {

struct HOTSTART_SETTINGS {
  bool coldstart = true;
  std::string ic_file = "Initial_Cond_File.h5";
  std::string ic_path = "Datasets/";
  // The card that named ic_file and its line, as messages name it.
  std::string ic_card = "INITIAL_STARTUP_FILE";
  float ic_time = -999.0f;          // h
  bool hs_output = false;
  std::string hs_file = "Hot_Start.h5";
  std::string hs_path = "Datasets/";
  bool hs_time_given = false;
  float hs_time = 0.0f;             // h
  bool hs_time_done = false;        // the single time has been written
  bool hs_recurring = false;
  float hs_interval = 0.0f;         // h
  double hs_last_slot = -1.0;       // floor(t / interval) of the last write
  // The last hot-start file this run wrote whole (empty: none yet), and its
  // time, h: where the run continues from when a later one cannot be written.
  std::string hs_kept;
  float hs_kept_time = 0.0f;
  float last_output_time = -1.0f;   // h; output only after it
  // Per output group (1..13), the last step its file holds, h; -1 when
  // the file holds none or is missing.
  std::vector<double> group_last;
  bool wse_read = false, pres_read = false, flux_read = false, wet_read = false;
  bool clock_read = false;          // the file held the clock and step control
  bool stat_read = false;           // the file held the running statistics
  bool state_read = false;          // the file held the whole flow state of an exact continuation
  bool conc_missing = false;
  float start_time = 0.0f;          // h
  // Clock and step control of the file (when clock_read).
  double clock_sec8 = 0.0, dt_cur = 0.0;
  int dt_level = 0, steps_at_dt = 0, flow_step = 0;
  float dt_prev = 0.0f;
  // The file the run continues from, open (an HDF5 file id) from the first
  // read of it to the end of the set-up; -1 when not open.
  std::int64_t ic_fid = -1;
  std::string ic_fid_file;  // the name it was opened by
};
inline HOTSTART_SETTINGS hotstart;

// Services of the areas above the output side, filled by the top area. An
// empty hook: the service is absent.
// Fields of the areas above the output side that the output groups write.
enum class OutField : int {
  Salinity,                                        // sal, ppt
  WaveHeight, WavePeriod, WaveLength, WaveDirX, WaveDirY, WaveStrX, WaveStrY,
  WaveOrbVel, WaveDiss, WaveBreak, WaveAngle,      // the wave forcing on the flow grid
  WindX, WindY, WindStressX, WindStressY,          // wind of fields or met stations
  AtmPressure, AtmPressureGradX, AtmPressureGradY, // atmospheric pressure, Pa and Pa/m
  SedConc, SedCapacity, SedTransX, SedTransY,      // sediment totals over the classes
  SedFracSusp, SedAlphat, SedConcRes,
  SedD50,                                          // median grain size of the mixing layer, m
  SedD90,                                          // 90th-percentile grain size, m
  SedAdaptLenSusp, SedAdaptLenTotal,               // suspended- and total-load adaptation lengths
  Roller,                                          // the roller field of the wave forcing
  RollerStressX, RollerStressY, RollerDiss,        // roller stresses and dissipation on the flow cells
  SalinityResidual,                                // rsal, normalised residual of the salinity equation
  BedRemainder                                     // what the 4-byte bed could not take of its changes, m
};
// Per (cell, size class) sediment fields.
enum class OutClassField : int {
  Conc, Capacity,
  LayerThickness,  // (cell, layer)
  WaveSedTrans,    // wave-induced transport, m^2/s
  TotalLoadCorr,   // total-load correction factor
  SuspLoadCorr     // suspended-load correction factor
};
// What the sediment output needs to know of the sediment model.
struct OUT_SED_INFO {
  int nsed = 0;        // size classes
  int nlay = 0;        // bed layers
  bool exner = false;  // the EXNER transport model (no capacity output)
  bool d16_d50_d84 = false;  // the mixing layer's composition was given as D16, D50, D84
};
// Where the run's wind and pressure come from.
struct OUT_MET_SOURCES {
  bool wind_fields = false;   // spatially variable wind fields
  bool met_stations = false;  // wind of met stations
  bool stress_file = false;   // the met file holds the stress, not the wind
  bool wind_curve = false;    // spatially constant wind of curves
  float curve_u = 0.0f, curve_v = 0.0f;        // the curves' current wind, m/s
  float curve_taux = 0.0f, curve_tauy = 0.0f;  // and its stress
  bool pressure_fields = false, pressure_curve = false;
};
// The transported state a hot start saves and restores, writable; a null
// member: the run does not carry it.
struct OUT_HS_STATE {
  Array1<float>* sal = nullptr;                     // salinity, ppt
  Array1<float>* sal1 = nullptr;                    // its previous level
  Array1<float>* sal2 = nullptr;                    // the level before (three time levels)
  std::vector<Array1<float>*> sal_start;            // per salinity boundary, the salinity its ramp blends from
  Array2<float>* conc = nullptr;                    // concentration (cell, class), kg/m^3
  Array2<float>* conc1 = nullptr;                   // its previous level
  Array2<float>* conc_eq = nullptr;                 // equilibrium concentration (cell, class)
  Array2<float>* thickness = nullptr;               // bed-layer thickness (cell, layer), m
  Array2<float>* thickness1 = nullptr;              // its previous level
  std::vector<Array2<float>>* fractions = nullptr;  // per bed layer the class fractions (cell, class)
  Array2<float>* fractions1 = nullptr;              // previous level of the mixing layer's fractions
  Array1<float>* zb1 = nullptr;                     // the sediment model's previous-level bed elevation
  float max_thickness = 0.5f;                       // largest bed-layer thickness, m
  float mix_thickness = 0.01f;                      // mixing-layer thickness, m
  Array2<float>* capacity = nullptr;                // potential transport capacity (cell, class), kg/m^3
  const Array1<float>* diam = nullptr;              // class diameters, m
  const Array1<float>* bounds = nullptr;            // class bounds, m (classes + 1)
  Array1<float>* logbounds = nullptr;               // natural logarithms of the class bounds
  Array1<float>* d50 = nullptr;                     // median grain size of the mixing layer, m
  Array1<float>* d90 = nullptr;                     // its 90th-percentile grain size, m
  float sigma1 = -999.0f;                           // geometric standard deviation of the first bed layer
};
// One array of a carried state, stored raw in the hot-start file: exactly
// one of f, i and d points to its n values.
struct OUT_RAW_ARRAY {
  std::string name;
  float* f = nullptr;
  int* i = nullptr;
  double* d = nullptr;
  std::size_t n = 0;
};
// The bytes of raw arrays, kept while a computation works on them so that
// they can be put back as they were.
using OUT_RAW_KEPT = std::vector<std::vector<unsigned char>>;
OUT_RAW_KEPT OUT_RAW_KEEP(const std::vector<OUT_RAW_ARRAY>& arrays);
// Every array of `arrays` back as `kept` holds it (the two of one
// OUT_RAW_KEEP), but those whose float values `skip` points at.
void OUT_RAW_PUT_BACK(const std::vector<OUT_RAW_ARRAY>& arrays, const OUT_RAW_KEPT& kept,
                      std::initializer_list<const float*> skip = {});
struct OUT_HOOKS {
  bool (*group_served)(int group) = nullptr;  // the run computes the group's fields
  void (*point_outputs)() = nullptr;          // observation cells and save points
  // The field, or null when the run does not compute it.
  const Array1<float>* (*field)(OutField f) = nullptr;
  OUT_MET_SOURCES (*met_sources)() = nullptr;
  bool (*waves_inline)() = nullptr;  // the wave model runs inside the flow run
  bool (*roller_on)() = nullptr;     // the surface roller model runs
  const Array2<float>* (*class_field)(OutClassField f) = nullptr;
  OUT_SED_INFO (*sed_info)() = nullptr;
  // The class fractions (cell, class) of bed layer `layer` (1 = mixing layer).
  const Array2<float>* (*layer_fractions)(int layer) = nullptr;
  OUT_HS_STATE (*hs_state)() = nullptr;
  // The grain size (m) below which `percentile` per cent of the mixing
  // layer lies, into d; false when the sediment model does not use it.
  bool (*percentile)(int percentile, Array1<float>& d) = nullptr;
  // The same whether in use or not (the debug dump).
  void (*any_percentile)(int percentile, Array1<float>& d) = nullptr;
  // The hiding factors and the potential transport capacities of the
  // current state by the run's chosen formulas (a hot start without
  // concentrations starts from equilibrium).
  void (*sed_capacities)() = nullptr;
  // The cell totals over the classes (concentration, capacity, transport)
  // of the current concentrations.
  void (*sed_totals)() = nullptr;
  // Run-time state of an area above the output side that a continued run
  // needs (the dredge operations): written into the open hot-start file
  // (false when a write failed) and read back from the initial-condition
  // file. The argument is the HDF5 file handle.
  bool (*restart_write)(std::int64_t file) = nullptr;
  void (*restart_read)(std::int64_t file) = nullptr;
  // The sediment state a step carries into the next (levels, correction
  // factors, gradients, the bed and its composition), stored raw for an
  // exact continuation; `sed_carried_taken` after they were read back.
  std::vector<OUT_RAW_ARRAY> (*sed_carried)() = nullptr;
  void (*sed_carried_taken)() = nullptr;
  // What the sediment balance report of a continued run goes on from (its
  // cumulative sums and the bed its net line compares with), stored raw;
  // empty when the run reports no balance. `sed_balance_anew` when the file
  // does not hold it: the report starts at this run's start.
  std::vector<OUT_RAW_ARRAY> (*sed_balance_carried)() = nullptr;
  void (*sed_balance_anew)() = nullptr;
  // The wave coupling's state of an exact continuation (its counter, clock
  // and wave fields), stored raw; empty when the run has no wave forcing.
  std::vector<OUT_RAW_ARRAY> (*coupling_carried)() = nullptr;
  // The structures' state (gate flags, discharges; a culvert's discharge
  // relaxes from step to step) and the wave grid's bed that the coupling
  // rewrites under a moving bed; empty when the run carries none.
  std::vector<OUT_RAW_ARRAY> (*struct_carried)() = nullptr;
  std::vector<OUT_RAW_ARRAY> (*wave_bed_carried)() = nullptr;
};
inline OUT_HOOKS out_hooks;

void HOTSTART_DEFAULTS();
void HOTSTART_CARDS(std::string_view card, bool& found);
void HOTSTART_SUMMARY();
// Writes the hot-start file when a hot-start time is due.
void HOTSTART_WRITE();
// Writes the hot-start file now (to a temporary name, then renamed).
void HOTSTART_FILE_WRITE(float time_hours);
// True when `file` is a hot-start file: an HDF5 file holding the stored
// state of an exact continuation, or the water pressure and wet flags that
// only a hot-start writer adds to the levels and currents (an earlier
// version's file); false for any other file (an initial condition of levels
// and currents, a text file, none).
bool HOTSTART_FILE_IS_HOT_START(const std::string& file);
// The reference height (grid/level_datum.h) of the run a continued run
// continues: 1 the file keeps it (z set), -1 the file holds a stored state
// of a run that held its elevations above the user's datum (a file of an
// earlier writer), 0 it holds no stored state (a cold start, or a file of
// levels and currents alone).
int HOTSTART_DATUM_PEEK(double& z);
// The mean of the levels (m above the user's datum) of a file of levels
// and currents alone that the run starts from, its last time, the cells
// without a level left out; false for a cold start, a hot-start file, or a
// file without levels. Read once the grid's size is known.
bool HOTSTART_WATER_PEEK(double& mean);
// -1 when `file` exists, is named as an HDF5 file (".h5") and is not one
// that opens whole (cut short, damaged); 0 otherwise.
int HOTSTART_FILE_STATE(const std::string& file);
// Closes the file the run continued from, which the set-up's readers have
// read from one open: a file renamed into place at its name meanwhile (a
// running run's newer hot-start file) is never mixed with it.
void HOTSTART_FILE_RELEASE();
// Reads the initial condition (XMDF) into the flow state.
void INITCOND_READ();
// Sets the clock from the initial condition and re-derives what depends on it.
void HOTSTART_INIT();
// The clock and ramp alone from the initial condition (HOTSTART_INIT sets
// them again): for the set-up steps that run before HOTSTART_INIT.
void HOTSTART_CLOCK();
// Reads the wave coupling's arrays of an exact continuation from the
// initial-condition file when every one of them is there with this run's
// size: 1 all read, 0 some absent or of another size (nothing read); a read
// that fails stops the run.
int HOTSTART_COUPLING_READ(const std::vector<OUT_RAW_ARRAY>& arrays);
// After the set-up of a hot start: takes the whole flow state the file holds
// for an exact continuation (returns false, leaving the state of the set-up,
// when the file holds none).
bool HOTSTART_STATE_RESTORE();

}  // namespace vrx
