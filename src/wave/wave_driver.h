// The wave model's driver steps and the files it keeps open.
//
// Order of one wave-alone run (WAVE_MODEL): simulation file, required files,
// options, depth grid and water level, structures, field files (the wind
// file read through), the rest of the options, the second wave file, the
// spectrum file and the current file read through; only then the cycle
// counters advanced and the output files begun; then per
// spectrum and view pass: reset, spectrum read and conditioning, local grid,
// fields, classification, hand-over, solve, outputs. A coupled call after the
// first starts at the loop top. Each step is a routine on the data set
// `wave` so that tests can fill the data set and call any step.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "base/cards.h"
#include "base/diag.h"
#include "wave/wave_grid_data.h"
#include "wave/wave_model.h"
#include "wave/wave_text.h"

namespace vrx {

// Files of a run, kept open between coupled calls. Unit numbers of the
// file formats are only names here.
struct WAVE_UNITS {
  WaveTextIn opt;     // options file
  WaveTextIn dep;     // depth file (set-up only)
  WaveTextIn spc;     // spectrum file (or "nest.dat")
  WaveTextIn spc2;    // second spectrum file
  WaveTextIn wl;      // water-level file
  WaveTextIn wind;    // wind file
  WaveTextIn strc;    // structure file
  WaveTextOut selspc;   // selected-point spectra
  WaveTextOut selhts;   // selected-point heights
  WaveTextOut nest;     // nest output
  WaveTextOut nst;      // "nst.dat"
  WaveTextOut wavfld;   // wave field
  WaveTextOut brk;      // breaking
  WaveTextOut rads;     // radiation stress
  WaveTextOut setup;    // set-up ("setup.wav")
  WaveTextOut total, swell, sea;
  WaveTextOut wavspc;   // "wav.spc"
};
inline WAVE_UNITS wave_units;

// Run state of the driver beyond the data set.
struct WAVE_RUN_STATE {
  bool setup_done = false;   // the set-up of the first call is in force
  bool spectra_done = false; // the spectrum file is exhausted
  bool eof_warned = false;   // a coupled run warned once about calm waves
  bool calm = false;         // the current pass is calm or not computed
  bool stop_run = false;     // the wave run ends (end of the spectra)
  int ncalls = 0;
  bool opt_fixed = false;    // the options file is in the fixed form
  int std_ibk = 0;           // lower bound of ibk from "std.dat"
  int nf2 = 0, nd2 = 0;      // counts of the second spectrum file
  // Set by the coupling before its first call: whether the flow run started
  // cold, and its time (s); a restart skips the spectra already used.
  bool cold_start = true;
  float flow_time = 0;
  // A coupled run continued from a hot-start file: the spectra its earlier
  // part used, skipped at the set-up (-1: none, the rule above holds).
  int spectra_used = -1;
  bool fresh_selhts = true;  // "selhts.out" starts afresh (not a later steering cycle)
  WaveTextOut wavepts;       // "wave.pts"
  WaveTextIn setup_in;       // "setup.dat" read back by a second pass
  Array2<float> wl_peak;     // peak water level of the last output
  Array2<float> mud_own, fric_own;  // mud and friction fields, parsed once (own orientation)
  Array2<float> wind_u_own, wind_v_own;  // the wind record of the current spectrum (own orientation)
  bool wind_pending = false;             // that record is read and not yet placed on the local grid
  WaveTextIn cur;            // current file
  double reftime = 0;        // reference time of a coupled run's XMDF datasets (Julian day)
  int steering_counter = 0;  // the steering step of the current coupled call (1: the first)
  int wind_record = 0;       // the record of the wind file read last (1: its first)
  int wind_records = 0;      // records of the wind file, once it has been read through (0: not yet)
  int wind_ni = 0, wind_nj = 0;  // the wind file's size line
  bool stopped_in_march = false;  // a stop signal ended the march of the current spectrum
  std::string wind_bad;          // why the wind file's first line is not its size line ("": it is)
  bool wave1_counted = false;    // the run reads and advances the second spectrum file's counter
  // Opposing currents that block waves: the cells of the current march
  // (local grid) where the energy of a frequency is stopped, and the run's
  // counts, reported once.
  Array2<int> blocked;
  long long blocked_cells = 0;
  int blocked_spectra = 0, blocked_last = 0;  // spectra counted, and the last one (its wave run)
  bool blocked_reported = false;
};
inline WAVE_RUN_STATE wave_run;

// One report line of several pieces, and the fatal error and warning of it.
template <class... A>
std::string wave_cat(const A&... a) {
  std::string s;
  ((s += std::string_view(a)), ...);
  return s;
}
template <class... A>
[[noreturn]] void wave_error(const A&... a) { DIAG_ERROR(wave_cat(a...)); }
template <class... A>
void wave_warning(const A&... a) { DIAG_WARNING(wave_cat(a...)); }

// What named an input file of the wave model, for its messages: the line
// and key of the simulation file (and the card or command line that named
// that), its default name, or its fixed name; the simulation file itself:
// the card and control-file line, or the command line.
std::string wave_named_by(const std::string& path);
// The fatal error and the warning of a fault in the input file `file`: the
// report line, then what named the file.
template <class... A>
[[noreturn]] void wave_file_error(const std::string& file, const A&... a) {
  DIAG_ERROR(wave_cat(a...), "  Named by: " + wave_named_by(file));
}
template <class... A>
void wave_file_warning(const std::string& file, const A&... a) {
  DIAG_WARNING(wave_cat(a...), "  Named by: " + wave_named_by(file));
}
// Stops when value lies outside r: the file, what the value is in it (its
// place: "frequency 3", "cell (2, 5)") and its line, and what named the file.
void wave_value_check(double value, const VALUE_RANGE& r, const std::string& file, std::string_view what, int line);

// Stops the run when a field of the solved pass holds a value that is not
// finite, naming the field, the cell and the spectrum.
void WAVE_FIELDS_FINITE();

// Screen line; in a coupled run also to the diagnostic file.
void wave_say(std::string_view line);
void wave_note(std::string_view line);
bool wave_coupled();

// Simulation file.
void WAVE_SIM_ARG(std::string& simname);
void WAVE_SIM_PATH(std::string& simname);
void WAVE_SIM_READ(const std::string& simname);
// The files a simulation file names, as WAVE_SIM_READ completes them (the
// wave state is left as it was): each with its key line and whether the
// wave model writes it (field, selected heights and spectra, nest, breaking,
// radiation stress, set-up and XMDF files) or reads it.
struct WAVE_SIM_FILE {
  std::string path;
  std::string key;
  bool written = false;
};
std::vector<WAVE_SIM_FILE> WAVE_SIM_FILES(const std::string& simname);
// The cycle counters of steering cycles, in the working folder: "wind1.dat"
// (the wind file's records), "wave1.dat" (the second spectrum file's
// spectra) and "nest1.dat" (the time blocks of "nest.dat"), each one whole
// number of 0 or more, the cycle run last. wave_counter_read gives -1 when
// the counter does not exist; both stop when a file at the counter's name
// is not a counter (more than one line, not one whole number), and never
// write over it.
int wave_counter_read(const std::string& name);
void wave_counter_write(const std::string& name, int cycle);
// Stops when a file the wave model reads or writes (a line of the
// simulation file as WAVE_SIM_READ left them, "wind.dat", "nest.dat") is
// one of the counters; the second form reads the simulation file first
// and leaves the wave state as it was (a coupled run's set-up).
void WAVE_COUNTERS_CHECK();
void WAVE_COUNTERS_CHECK(const std::string& simname);
// Writes each counter the run reads one higher (the wind file's, the second
// spectrum file's of a steering cycle, nest.dat's), once every input of the
// run has been read through and checked: a run stopped at its set-up leaves
// them as they were, and the next run takes the cycle this one would have.
void WAVE_CYCLES_ADVANCE();
// The counters a run of the simulation file would write, by the files
// there now, with what each is (for a coupled run's list of the files it
// writes).
struct WAVE_COUNTER_FILE {
  std::string path;
  std::string what;
};
std::vector<WAVE_COUNTER_FILE> WAVE_COUNTERS_WRITTEN(const std::string& simname);
// Steering-cycle tests of a simulation file's name.
bool wave_steer_name(const std::string& name, int& cycle);  // "...swsteer.ext"
bool wave_cycle1_name(const std::string& name);              // "...\1swsteer.ext" or "/1swsteer"

// Options.
void WAVE_OPTIONS_DEFAULTS();
void WAVE_OPTIONS_READ();          // first line(s), tagged form, "std.dat", threads, resets
void WAVE_OPTIONS_POINTS();        // fixed-form point lists
void WAVE_OPTIONS_CHECK_POINTS();  // every point inside the grid
void WAVE_OPTIONS_OUTPUT_RESETS();
void WAVE_OPTIONS_TABLE();

// Depth grid and water level.
void WAVE_DEPTH_HEADER();          // the header and the size limit
void WAVE_DEPTH_READ();            // grid, water level, cell sizes
void WAVE_DEPTH_RELOAD();          // per spectrum
// A level of a water-level file that marks a cell without one: the mark
// 999 (either sign) itself, not a level near it.
bool wave_level_missing(double z);
void wave_fill_levels(Array2<float>& wl, const Array2<float>& d);  // gaps in a water-level grid

// Structures, field files, wind and second wave file.
void WAVE_STRUCTURES();
void WAVE_FIELD_FILES();
void WAVE_WIND_DETECT();
// Stops when a field file that the simulation file names and the options
// read does not exist.
void WAVE_NAMED_INPUTS_CHECK();
// The current file of a wave run alone read through at the set-up: its size
// record and every record the runs take (with icur 1 each in turn, with 2
// and up the first), so that a fault in a later one stops the run before it
// begins an output.
void WAVE_CURRENT_CHECK();
void WAVE_SECOND_WAVE_FILE();

// Output files of the set-up.
void WAVE_OPEN_SELECTED();
void WAVE_OPEN_OUTPUTS();

// Spectrum file.
// Records 1 and 2 and the limits, then every spectrum record read through
// and checked (on a copy of the reader); the counter of nest.dat is read.
void WAVE_SPECTRUM_START();
// Once the inputs are checked: the nest files and "wav.spc" begun, and the
// spectra a continued coupled run used before skipped.
void WAVE_SPECTRUM_BEGIN();
bool WAVE_SPECTRUM_READ();         // one spectrum; false ends the wave run
void WAVE_SPECTRUM_DERIVED();
void WAVE_FAST_MODE();
void WAVE_CONDITION_SPECTRUM();    // truncation, regrouping, tail
void WAVE_WINDSEA_CHECK();
void WAVE_MULTIPOINT_ROWS();
bool wave_multipoint_reduce();     // points 2..npts; false ends the wave run
void wave_peak_index();
void wave_dfreq();
float wave_hs_of_spec();
void wave_index_split(double x, int& idate, int& itime);
std::string wave_index_text();     // "Wave Input Index =" line of idate, itime

// Local grid.
void WAVE_PASS_RESET();
bool WAVE_LOCAL_GRID();            // false: calm or not computed, go to output
void WAVE_DEPTH_CONDITION();
// The wind file's record of this spectrum (own orientation), whose mean
// speed and direction stand for the spectrum's wind.
void WAVE_WIND_RECORD();
void WAVE_PASS_FIELDS();           // friction, mud, current, wind
void WAVE_STRUCTURE_REFRESH();
void WAVE_CLASSIFY();
void WAVE_HANDOVER();
void wave_build_local(int irot);
void wave_child_rotation();
void wave_node_currents();
void WAVE_RESTORE_ORIENTATION();

// Helpers: an error function (a series, exactly 1 above 3), file names
// (directory with its separator, the name after it, a directory joined to
// a name, as fields of 180 characters), a console prompt that does not
// wait, and the elapsed-time line " CPU-TIME= hhhhhmmm" of t2 - t1 seconds.
float WAVE_ERF(float x);
bool WAVE_FILE_EXISTS(const std::string& name);
std::string WAVE_PATH_DIR(const std::string& path);
std::string WAVE_PATH_NAME(const std::string& s);
std::string WAVE_PATH_JOIN(const std::string& a, const std::string& s);
void WAVE_PAUSE_PROMPT();
std::string wave_elapsed_line(float t1, float t2);
void WAVE_ELAPSED_PRINT(float t1, float t2);

// Outputs.
// Identifier record of a spectrum: kind 0 wave field, breaking and radiation
// stress; 1 "total.wav", "swell.wav", "sea.wav"; 2 "setup.wav".
std::string wave_id_record(int kind);
void WAVE_OUT_ASCII();
// A direction in degrees wrapped to (-180, 180], and to [0, 360) with
// directions within a rounding of 360 read as 0.
float wave_wrap_degrees(float d);
float wave_compass_degrees(float d);
// The wave force of local cell (i, j) in the axes of the input grid.
std::pair<float, float> wave_force_own(int i, int j);
void WAVE_OUT_XMDF();

// Phases of WAVE_MODEL.
void WAVE_DRIVER_DEFAULTS();       // the data set, the files and the run state at program start
void WAVE_SETUP_RUN();
bool WAVE_ONE_SPECTRUM();          // false at the end of the spectra
void WAVE_END();

}  // namespace vrx
